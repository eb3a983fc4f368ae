// The spelling window over a small vocabulary: filling the list from the
// spelling-marked user words, moving words out with their decision, and
// what OK and Cancel do to the vocabulary's marks.
#include "ui/logic/Spelling.h"

#include <QApplication>
#include <QPushButton>

#include "store/TVXDictManFile.h"
#include "store/TVXDictManWords.h"
#include "tests/store/TVXDictManFixture.h"
#include "ui/widgets/SpellingView.h"
#include "ui/widgets/WordListView.h"

namespace {

class Spelling : public TVXDictManFixture {
protected:
    void SetUp() override {
        TVXDictManFixture::SetUp();
        // More spelling words than the fixture's quokka and xylo, so that
        // rows 2 and 5 exist.
        for (const char16_t *w : {u"gnu", u"ibex", u"okapi", u"tapir"}) {
            DictPosition p = kNoDictPosition;
            int existed = 0;
            ASSERT_EQ(1, TVXDictMan_AddWord(TestWide(w), &p, &existed));
            ASSERT_EQ(1, TVXDictMan_SetIsSpelling(p, 1));
        }
    }
    static bool spelling(const char16_t *w) { return TVXDictMan_IsSpelling(pos(w)) != 0; }
    static bool inVocabulary(const char16_t *w) { return TVXDictMan_IsInCurVocab(pos(w)) != 0; }
    static std::string listed(const WordList &list) {
        std::string out;
        for (int64_t i = 0; i < list.NumberOfWords(); ++i)
            out += (i ? " " : "") + list.WordAtIndex(i).toStdString();
        return out;
    }
};

// The list holds the spelling-marked user words in the list's order.
TEST_F(Spelling, FillListsTheSpellingWords) {
    WordList list;
    EXPECT_EQ(6, Spelling_Fill(list));
    EXPECT_EQ("gnu ibex okapi quokka tapir xylo", listed(list));

    // Without spelling words the list is empty; without a vocabulary the
    // fill fails.
    for (const char16_t *w : {u"gnu", u"ibex", u"okapi", u"quokka", u"tapir", u"xylo"})
        ASSERT_EQ(1, TVXDictMan_SetIsSpelling(pos(w), 0));
    WordList none;
    EXPECT_EQ(0, Spelling_Fill(none));
    EXPECT_EQ(0, none.NumberOfWords());
    TVXDictMan_Unload();
    WordList unloaded;
    EXPECT_EQ(-1, Spelling_Fill(unloaded));
}

// Rows 2 and 5 deleted: both leave the list tagged for deletion, highest
// row first; OK takes them out of the vocabulary: a user word is in the
// vocabulary while it has no spelling mark, so it leaves the user
// dictionary; a main word loses its marks and stays.
TEST_F(Spelling, DeletedRowsLeaveTheVocabularyOnOk) {
    WordList list;
    ASSERT_EQ(6, Spelling_Fill(list));
    Spelling_MoveOut(list, {2, 5, 9}, kSpellingTagDelete);
    EXPECT_EQ("gnu ibex quokka tapir", listed(list));
    ASSERT_EQ(2, list.NumberOfRemovedWords());
    EXPECT_EQ("xylo", list.RemovedWordAtIndex(0).toStdString());
    EXPECT_EQ("okapi", list.RemovedWordAtIndex(1).toStdString());
    EXPECT_EQ(kSpellingTagDelete, list.GetTagAtRemovedIndex(0));
    EXPECT_EQ(kSpellingTagDelete, list.GetTagAtRemovedIndex(1));
    EXPECT_TRUE(spelling(u"okapi"));  // nothing applied yet

    Spelling_Apply(list);
    EXPECT_EQ(kNoDictPosition, pos(u"okapi"));
    EXPECT_EQ(kNoDictPosition, pos(u"xylo"));
    EXPECT_TRUE(spelling(u"gnu"));
    EXPECT_FALSE(inVocabulary(u"gnu"));

    // A main word (the list never shows one, as main words carry no
    // spelling mark; moved out by hand here) only leaves the vocabulary.
    WordList mainWord;
    mainWord.AddWord(QStringLiteral("bee"));
    ASSERT_TRUE(inVocabulary(u"bee"));
    Spelling_MoveOut(mainWord, {0}, kSpellingTagDelete);
    Spelling_Apply(mainWord);
    EXPECT_NE(kNoDictPosition, pos(u"bee"));
    EXPECT_FALSE(inVocabulary(u"bee"));
}

// Added words become ordinary vocabulary words; words left in the list or
// moved out with another tag keep their marks.
TEST_F(Spelling, AddedWordsBecomeVocabularyWords) {
    WordList list;
    ASSERT_EQ(6, Spelling_Fill(list));
    Spelling_MoveOut(list, {0, 3}, kSpellingTagAdd);  // gnu, quokka
    Spelling_MoveOut(list, {}, kSpellingTagDelete);   // nothing selected
    list.SetTag(7, 0);
    list.RemoveAtIndex(0);  // ibex with a tag of no meaning
    Spelling_Apply(list);
    for (const char16_t *w : {u"gnu", u"quokka"}) {
        SCOPED_TRACE(FixtureNarrow(TestWide(w)));
        EXPECT_TRUE(inVocabulary(w));
        EXPECT_FALSE(spelling(w));
    }
    for (const char16_t *w : {u"ibex", u"okapi"}) {
        SCOPED_TRACE(FixtureNarrow(TestWide(w)));
        EXPECT_FALSE(inVocabulary(w));
        EXPECT_TRUE(spelling(w));
    }
}

// A word the vocabulary no longer holds is added back by Add.
TEST_F(Spelling, AddPutsBackAWordRemovedMeanwhile) {
    WordList list;
    ASSERT_EQ(6, Spelling_Fill(list));
    Spelling_MoveOut(list, {1}, kSpellingTagAdd);  // ibex
    ASSERT_EQ(1, TVXDictMan_Remove(pos(u"ibex")));
    ASSERT_EQ(kNoDictPosition, pos(u"ibex"));
    Spelling_Apply(list);
    EXPECT_NE(kNoDictPosition, pos(u"ibex"));
    EXPECT_TRUE(inVocabulary(u"ibex"));
    EXPECT_FALSE(spelling(u"ibex"));
}

// The window: its buttons move the selected rows, OK applies, Cancel
// leaves every mark as it was.
TEST_F(Spelling, WindowButtonsApplyOnlyOnOk) {
    {
        SpellingView view;
        WordListView *list = view.listView();
        ASSERT_EQ(6, list->NumberOfWords());
        list->selectRow(0);
        list->selectRow(4);
        view.deleteButton()->click();
        EXPECT_EQ(4, list->NumberOfWords());
        view.selectAllButton()->click();
        EXPECT_EQ(4u, list->getSelectedRows().size());
        view.addButton()->click();
        EXPECT_EQ(0, list->NumberOfWords());
        view.cancelButton()->click();
        EXPECT_EQ(QDialog::Rejected, view.result());
    }
    for (const char16_t *w : {u"gnu", u"ibex", u"okapi", u"quokka", u"tapir", u"xylo"})
        EXPECT_TRUE(spelling(w));

    SpellingView view;
    WordListView *list = view.listView();
    list->selectRow(0);  // gnu
    view.deleteButton()->click();
    list->selectRow(0);  // ibex
    view.addButton()->click();
    view.okButton()->click();
    EXPECT_EQ(QDialog::Accepted, view.result());
    EXPECT_EQ(kNoDictPosition, pos(u"gnu"));
    EXPECT_FALSE(spelling(u"ibex"));
    EXPECT_TRUE(inVocabulary(u"ibex"));
    EXPECT_TRUE(spelling(u"okapi"));
}

}  // namespace
