// Tests of ui/widgets/MyWordsMain.cpp over a small vocabulary: filling, Add's
// rules, the example field and its synonym mode, OK's changes to the
// vocabulary and Cancel's lack of them, the three import modes and the
// export's bytes.
#include "ui/widgets/MyWordsMain.h"

#include <gtest/gtest.h>

#include <QDir>

#include "store/TVXDictManFile.h"
#include "store/TVXDictManWords.h"
#include "tests/ui/fixtures/EditorFixture.h"

namespace {

class MyWordsMain : public EditorFixture {
protected:
    void SetUp() override {
        EditorFixture::SetUp();
        // The model works on the fixture's list through a plain pointer, so it is made after the
        // base SetUp and released before the base TearDown. Fill then gives each test the rows of
        // kFilled to start from.
        model = std::make_unique<MyWordsModel>(list.get());
        model->Fill();
    }
    void TearDown() override {
        model.reset();
        EditorFixture::TearDown();
    }

    // Writes a word-list file and imports it in mode.
    int import(const std::string &bytes, int mode) {
        EXPECT_TRUE(TestWriteFile(path("in.csv"), bytes));
        return model->Import(file("in.csv"), mode);
    }

    static std::string example(const std::u16string &word) {
        const unsigned short *text = TVXDictMan_GetExampleForID(id(word));
        return text != nullptr ? FixtureNarrow(text) : "<none>";
    }
    static bool inVocabulary(const std::u16string &word) {
        // The position is checked first, so a word the dictionary does not hold answers false
        // without its missing position being passed on.
        return pos(word) != kNoDictPosition && TVXDictMan_IsInCurVocab(pos(word));
    }

    std::unique_ptr<MyWordsModel> model;
};

// Rows are joined by spaces, with a bar between a word and its example; an example may hold spaces
// itself, as apple's does. The order ignores case, hence Yak between cat and zebra.
const char kFilled[] = "apple|an apple a day bee cat Yak zebra|stripes";

TEST_F(MyWordsMain, FillListsTheWordsInTheVocabularyWithTheirExamples) {
    EXPECT_EQ(rows(), kFilled);
    EXPECT_FALSE(model->ExampleDirty());
}

TEST_F(MyWordsMain, AddRules) {
    // The longest word accepted: 100 units are added, 101 are refused with the same alert as an
    // empty word.
    const std::u16string longest(100, u'w');
    const struct {
        std::u16string typed;
        std::string alerts;
        int added;  // words more in the list afterwards
        // An empty text here means that the word is refused and no row is selected. A word already
        // listed raises an alert too, but its existing row is selected and returned. "Apple"
        // beside "apple" is a new word, so duplicates are compared with case. White space around a
        // word is removed before it is added.
        std::u16string selected;
    } cases[] = {
        {u"", "myWord6", 0, u""},      {std::u16string(101, u'w'), "myWord6", 0, u""},
        {longest, "", 1, longest},     {std::u16string(50, u'v'), "", 1, std::u16string(50, u'v')},
        {u" \tdog\n", "", 1, u"dog"},  {u"apple", "myWord4", 0, u"apple"},
        {u"Apple", "", 1, u"Apple"},   {u"r2d2", "myWord3", 0, u""},
        {u"-dash", "myWord2", 0, u""},
    };
    // The alert shows the text with its limit filled in, so the finished text is built here and
    // turned back into its key below, to be compared like the others.
    const std::string wordTooLong = Loc_Text("myWord6").replace("%d", "100").toStdString();
    for (const auto &c : cases) {
        const int before = EdList_Count(list.get());
        // Without this, the row selected by the case before could pass for a selection made by a
        // refused word.
        list->deselectAll();
        answer({});
        const int row = model->Add(c.typed);
        std::string shown = alerts();
        if (shown == wordTooLong) shown = "myWord6";
        EXPECT_EQ(shown, c.alerts) << EditorNarrow(c.typed);
        // Words accepted by earlier cases stay in the list, so the growth is compared and not the
        // total.
        EXPECT_EQ(EdList_Count(list.get()) - before, c.added) << EditorNarrow(c.typed);
        if (c.selected.empty()) {
            EXPECT_EQ(row, kMyWordsAddRejected) << EditorNarrow(c.typed);
            EXPECT_EQ(EdList_Selected(list.get()), -1) << EditorNarrow(c.typed);
        } else {
            EXPECT_EQ(row, rowOf(c.selected)) << EditorNarrow(c.typed);
            EXPECT_EQ(EdList_Selected(list.get()), row) << EditorNarrow(c.typed);
        }
    }
    // If the text had no %d, the replacement would change nothing and the cases above would still
    // pass.
    EXPECT_NE(wordTooLong.find("100"), std::string::npos) << "the format receives 100";
}

TEST_F(MyWordsMain, ShowingARowAndItsSynonymList) {
    std::u16string field = u"unchanged";
    bool synonyms = false;
    EXPECT_TRUE(model->ShowRow(0, &field, &synonyms)) << "the first selection shows its row";
    EXPECT_EQ(EditorNarrow(field), "an apple a day");
    EXPECT_FALSE(synonyms);
    EXPECT_FALSE(model->ShowRow(0, &field, &synonyms)) << "the same row again changes nothing";

    // A leading # in the example column marks a synonym list. ShowRow takes it off for the field
    // and reports it through the flag.
    ASSERT_TRUE(EdList_SetText(list.get(), rowOf(u"zebra"), u"#horse,donkey"));
    EXPECT_TRUE(model->ShowRow(rowOf(u"zebra"), &field, &synonyms));
    EXPECT_EQ(EditorNarrow(field), "horse,donkey");
    EXPECT_TRUE(synonyms);
    EXPECT_EQ(EditorNarrow(EdList_TextAt(list.get(), rowOf(u"zebra"))), "#horse,donkey")
        << "the column keeps the #";

    // A row without example leaves the mode buttons alone.
    EXPECT_TRUE(model->ShowRow(rowOf(u"bee"), &field, &synonyms));
    EXPECT_EQ(field, u"");
    // Still true from zebra's row, because an empty example clears the field but does not touch
    // the flag.
    EXPECT_TRUE(synonyms);
    EXPECT_TRUE(model->ShowRow(-1, &field, &synonyms));
    EXPECT_EQ(model->PreviousRow(), -1);
}

TEST_F(MyWordsMain, ApplyStoresTheFieldOnlyWhenEditedAndARowIsSelected) {
    const int bee = rowOf(u"bee");
    EdList_Select(list.get(), bee);
    // The flag set by ExampleEdited decides, not the text: without it even a text that differs
    // from the row's is ignored.
    model->Apply(u"not typed", false);
    EXPECT_EQ(EdList_TextAt(list.get(), bee), u"") << "an untouched field is not applied";

    model->ExampleEdited();
    model->Apply(u"", true);
    // The # is stored even without text behind it, so the row stays a synonym list; in the plain
    // mode below an empty text leaves an empty column.
    EXPECT_EQ(EditorNarrow(EdList_TextAt(list.get(), bee)), "#") << "synonyms with empty field";
    EXPECT_FALSE(model->ExampleDirty());

    model->ExampleEdited();
    model->Apply(u"buzz", false);
    EXPECT_EQ(EditorNarrow(EdList_TextAt(list.get(), bee)), "buzz");

    model->ExampleEdited();
    model->Apply(u"", false);
    EXPECT_EQ(EdList_TextAt(list.get(), bee), u"") << "an empty text removes the example";

    // With no row selected the flag stays, and the row shown last is
    // selected again.
    std::u16string field;
    bool synonyms = false;
    // ShowRow makes bee the row shown last, which is the one Apply selects again after the
    // selection is lost.
    model->ShowRow(bee, &field, &synonyms);
    list->deselectAll();
    model->ExampleEdited();
    model->Apply(u"lost?", false);
    EXPECT_TRUE(model->ExampleDirty());
    EXPECT_EQ(EdList_Selected(list.get()), bee);
    EXPECT_EQ(EdList_TextAt(list.get(), bee), u"");
}

TEST_F(MyWordsMain, TypingANewWordAsksAboutAnUnappliedExampleAndSearches) {
    const int cat = rowOf(u"cat");
    const struct {
        // Yes stores the field's text in the selected row and No drops it; both clear the flag, so
        // the user is asked once for each edit.
        int button;  // 0 Yes, 1 No
        std::string stored;
    } cases[] = {{0, "meow"}, {1, ""}};
    for (const auto &c : cases) {
        // Empties what the Yes case stored, so that the No case can show that nothing was written.
        EdList_SetText(list.get(), cat, u"");
        EdList_Select(list.get(), cat);
        model->ExampleEdited();
        answer({c.button});
        const int found = model->NewWordEdited(u"ch", u"meow", false);
        EXPECT_EQ(alerts(), "UnappliedUsage");
        EXPECT_EQ(EditorNarrow(EdList_TextAt(list.get(), cat)), c.stored) << c.button;
        EXPECT_FALSE(model->ExampleDirty());
        // "ch" sorts after "cat", and the next word without regard to case is "Yak".
        EXPECT_EQ(found, rowOf(u"Yak")) << "the first word not sorting before \"ch\"";
    }
    answer({});
    // The flag is clear by now, so no question is asked and the call does nothing but search.
    EXPECT_EQ(model->NewWordEdited(u"zz", u"", false), -1) << "past the last word";
    EXPECT_EQ(alerts(), "");
}

TEST_F(MyWordsMain, DeleteWithoutSelectionOnlyClearsTheFlag) {
    list->deselectAll();
    model->ExampleEdited();
    model->Delete();
    EXPECT_EQ(rows(), kFilled);
    EXPECT_FALSE(model->ExampleDirty());
    EXPECT_EQ(list->NumberOfRemovedWords(), 0);
}

TEST_F(MyWordsMain, OkWritesTheListIntoTheVocabulary) {
    ASSERT_GE(model->Add(u"dog"), 0);     // main word outside the vocabulary
    ASSERT_GE(model->Add(u"newt"), 0);    // a new word
    ASSERT_GE(model->Add(u"quokka"), 0);  // a user spelling word
    EdList_Select(list.get(), rowOf(u"newt"));
    model->ExampleEdited();  // applied by OK
    EdList_SetText(list.get(), rowOf(u"zebra"), u"#horse");
    EdList_SetText(list.get(), rowOf(u"apple"), u"");
    EdList_Select(list.get(), rowOf(u"bee"));
    model->Delete();  // main word
    EdList_Select(list.get(), rowOf(u"Yak"));
    model->Delete();  // user word
    // Deleting clears the edited flag and the selection has moved since, so newt is selected and
    // marked again. Ok then stores the field's text in its row.
    EdList_Select(list.get(), rowOf(u"newt"));
    model->ExampleEdited();

    EXPECT_TRUE(model->Ok(u"a small amphibian", false));
    // bee and Yak were deleted and are gone, while the three added words are in, whether they came
    // from the main dictionary, were new or were known to the spelling list.
    EXPECT_EQ(inVocab(), "apple cat dog newt quokka zebra");
    EXPECT_FALSE(TVXDictMan_IsSpelling(pos(u"quokka")));
    EXPECT_NE(pos(u"bee"), kNoDictPosition) << "a main word stays in the dictionary";
    EXPECT_EQ(pos(u"Yak"), kNoDictPosition) << "a user word leaves the vocabulary";
    EXPECT_FALSE(TVXDictMan_IsInMainDict(pos(u"newt")));
    EXPECT_EQ(example(u"newt"), "a small amphibian");
    EXPECT_EQ(example(u"zebra"), "#horse");
    EXPECT_EQ(example(u"apple"), "<none>") << "an emptied example hides the dictionary's";
    EXPECT_EQ(example(u"dog"), "<none>");

    // What OK wrote is what the next window lists.
    WordListView2 again;
    MyWordsModel reopened(&again);
    reopened.Fill();
    // Six rows for the six words checked above, read through a second model and list that share
    // nothing with the first but the vocabulary.
    EXPECT_EQ(EdList_Rows(&again).size(), 6u);
}

TEST_F(MyWordsMain, OkWithoutChangesChangesNothingAndCancelKeepsTheVocabulary) {
    ASSERT_EQ(TVXDictMan_IsChanged(), 0);
    EXPECT_TRUE(model->Ok(u"", false));
    EXPECT_EQ(TVXDictMan_IsChanged(), 0) << "no example is rewritten, no mark set";
    EXPECT_EQ(inVocab(), "apple bee cat Yak zebra");

    // Cancel: the window is dropped after edits; the vocabulary is as it was.
    {
        // The list is declared before the model, so the model that points to it is destroyed
        // first. Ok is not called, and its absence is all that Cancel amounts to here.
        WordListView2 other;
        MyWordsModel edited(&other);
        edited.Fill();
        edited.Add(u"dog");
        EdList_Select(&other, EdList_Find(&other, u"zebra"));
        edited.Delete();
        EdList_SetText(&other, EdList_Find(&other, u"apple"), u"changed");
    }
    EXPECT_EQ(TVXDictMan_IsChanged(), 0);
    EXPECT_EQ(inVocab(), "apple bee cat Yak zebra");
    EXPECT_EQ(example(u"apple"), "an apple a day");
}

TEST_F(MyWordsMain, ImportModes) {
    // The lines cover a listed word with another example, a word not yet listed, a word without a
    // second field, one with an empty second field, and r2d2, which Add refuses with an alert but
    // an import passes over silently.
    const std::string file = "apple,red fruit\ndog,woof\nzebra\nnewt,\nbee,buzz\nr2d2,droid\n";
    const struct {
        int mode;
        std::string rows;
    } cases[] = {
        {kMyWordsWordsOnly, "apple|an apple a day bee cat dog|woof newt Yak zebra|stripes"},
        {kMyWordsExamplesOnly, "apple|red fruit bee|buzz cat Yak zebra|stripes"},
        {kMyWordsWordsAndExamples, "apple|red fruit bee|buzz dog|woof newt zebra"},
    };
    for (const auto &c : cases) {
        EdList_Clear(list.get());
        model->Fill();
        answer({});
        EXPECT_EQ(import(file, c.mode), 1) << c.mode;
        EXPECT_EQ(rows(), c.rows) << c.mode;
        EXPECT_EQ(alerts(), "") << c.mode;
    }
    EXPECT_EQ(list->NumberOfRemovedWords(), 0) << "replacing empties the removed words too";

    // A word on several lines keeps the last second field.
    EXPECT_EQ(import("fig,one\nfig\nfig,two\nkiwi,a\nkiwi\n", kMyWordsWordsAndExamples), 1);
    // A later line without a second field does not take away what an earlier line gave: kiwi keeps
    // "a".
    EXPECT_EQ(rows(), "fig|two kiwi|a");
    // Four fields end the import at that line.
    EXPECT_EQ(import("lime,x\nplum,a,b,c\npear,y\n", kMyWordsWordsOnly), 1);
    // The import still counts as done and the line before the bad one is kept; neither plum nor
    // the pear after it is added.
    EXPECT_EQ(rows(), "fig|two kiwi|a lime|x");
}

TEST_F(MyWordsMain, ReplacingTheListKeepsUnlistedWordsInTheVocabularyAtOk) {
    EXPECT_EQ(import("apple,pie\ndog,woof\n", kMyWordsWordsAndExamples), 1);
    EXPECT_TRUE(model->Ok(u"", false));
    // Words that vanish because an import replaces the list are not counted as removed, so bee,
    // cat, Yak and zebra stay in the vocabulary and only dog joins it.
    EXPECT_EQ(inVocab(), "apple bee cat dog Yak zebra") << "nothing was deleted in the window";
    EXPECT_EQ(example(u"apple"), "pie");
}

TEST_F(MyWordsMain, ImportRefusesWhatIsNoReadableFile) {
    EXPECT_EQ(model->Import(file("missing.csv"), kMyWordsWordsOnly), 0);
    // A folder exists but cannot be read as a file, so it gets another alert than the missing
    // file. Neither attempt changes the list.
    EXPECT_EQ(model->Import(QString::fromStdString(m_folder.path()), kMyWordsWordsOnly), 0);
    EXPECT_EQ(alerts(), "File1 File2");
    EXPECT_EQ(rows(), kFilled);
}

TEST_F(MyWordsMain, ExportWritesTheListAndReadsBackTheSame) {
    EdList_SetText(list.get(), rowOf(u"cat"), u"a \"quiet\", small cat");
    ASSERT_EQ(model->Export(file("out.csv")), 1);
    // Both fields are quoted in each row, a quote inside is doubled, and a word without an example
    // still gets an empty second field. That lets the comma and the quotes in cat's example
    // survive the import below, which replaces the whole list.
    EXPECT_EQ(TestReadFile(path("out.csv")),
              "\"apple\",\"an apple a day\"\n\"bee\",\"\"\n\"cat\",\"a \"\"quiet\"\", small cat\"\n"
              "\"Yak\",\"\"\n\"zebra\",\"stripes\"\n");
    const std::string before = rows();
    EXPECT_EQ(model->Import(file("out.csv"), kMyWordsWordsAndExamples), 1);
    EXPECT_EQ(rows(), before);

    answer({});
    EXPECT_EQ(model->Export(QString::fromStdString(m_folder.path())), 0);
    EXPECT_EQ(alerts(), "File2");
}

}  // namespace
