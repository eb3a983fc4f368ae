// Smoke tests of the vocabulary editors' windows on Qt's offscreen
// platform over a small vocabulary: each window fills its list, takes typed
// keys through its fields and buttons, and changes the vocabulary on OK.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "store/TVXDictManFile.h"
#include "store/TVXDictManGate.h"
#include "store/TVXDictManWords.h"
#include "tests/ui/fixtures/EditorFixture.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/AppreviationsView.h"
#include "ui/widgets/MyWordsMainView.h"
#include "ui/widgets/PronunciationExceptionView.h"

namespace {

// Text of the latest speak call. It is global because recordSpeech goes into the link table as a
// plain function pointer, which cannot carry a test's own state.
std::u16string g_spoken;
// Copies the text up to its terminating zero, so the caller must pass zero-terminated text; the
// second argument is ignored. Null is recorded as an empty string.
int recordSpeech(const unsigned short *text, int) {
    g_spoken = text != nullptr ? std::u16string(reinterpret_cast<const char16_t *>(text)) : u"";
    return 1;
}

// Describes the list that a window owns, in the format of the fixture's rows(), which reads only
// the fixture's own list. A row with no text gives just its word, so "bee" and "zebra|stripes" can
// stand side by side.
std::string rowsOf(const WordListView2 *list) {
    std::string out;
    for (const EditorRow &row : EdList_Rows(list))
        out += (out.empty() ? "" : " ") + EditorNarrow(row.word) +
               (row.text.empty() ? "" : "|" + EditorNarrow(row.text));
    return out;
}

class EditorViews : public EditorFixture {};

TEST_F(EditorViews, MyWordsWindow) {
    MyWordsMainView view;
    view.show();
    QApplication::processEvents();  // the deferred part of showing
    EXPECT_EQ(view.windowTitle(), Loc_Text("myWordsMain"));
    EXPECT_EQ(view.minimumSize(), QSize(400, 500));
    EXPECT_EQ(view.maximumSize(), QSize(1200, 1000));
    EXPECT_TRUE(view.usageExampleButton()->isChecked());
    // The order disregards case: Yak stands between cat and zebra, not ahead of the lowercase
    // words.
    EXPECT_EQ(rowsOf(view.list()), "apple|an apple a day bee cat Yak zebra|stripes");

    // Typing searches, Return adds and moves on to the example.
    QTest::keyClicks(view.newWordField(), "do");
    // No word begins with "do", so the selection lands on the first word sorted after it: cat < do
    // < Yak.
    EXPECT_EQ(EdList_Selected(view.list()), EdList_Find(view.list(), u"Yak"));
    // The field still holds "do" from the search, so this one key completes "dog" before Return
    // adds it.
    QTest::keyClicks(view.newWordField(), "g");
    QTest::keyClick(view.newWordField(), Qt::Key_Return);
    EXPECT_TRUE(view.newWordField()->text().isEmpty());
    const int dog = EdList_Find(view.list(), u"dog");
    // An assertion that ends the test, because dog serves as a row index in the checks below.
    ASSERT_GE(dog, 0);
    EXPECT_EQ(EdList_Selected(view.list()), dog);
    QTest::keyClicks(view.exampleField(), "woof, bark");
    // The button is checked after typing but before Return, since Return is what stores the text;
    // as a synonym list it gets a leading "#".
    view.synonymsButton()->setChecked(true);
    QTest::keyClick(view.exampleField(), Qt::Key_Return);
    EXPECT_EQ(EditorNarrow(EdList_TextAt(view.list(), dog)), "#woof, bark");

    // Selecting a synonym list shows it without its "#".
    view.usageExampleButton()->setChecked(true);
    // Leaving dog and coming back forces the field and the buttons to be filled again from the
    // row. The usage example button was checked just before, so a checked synonyms button
    // afterwards can only come from the selection.
    EdList_Select(view.list(), EdList_Find(view.list(), u"apple"));
    EdList_Select(view.list(), dog);
    EXPECT_EQ(view.exampleField()->text(), QStringLiteral("woof, bark"));
    EXPECT_TRUE(view.synonymsButton()->isChecked());

    // The import after its mode panel, from a scripted open panel.
    ASSERT_TRUE(TestWriteFile(path("w.csv"), "newt,small\n"));
    // Must be in place before the import opens its panel, or there would be no scripted path to
    // return. The fixture's TearDown removes it.
    FilePanel_InstallScript({file("w.csv")});
    EXPECT_TRUE(view.importWithMode(kMyWordsWordsOnly));
    // at(0) throws when no panel was asked for, so an import that bypassed the panel fails here
    // too.
    EXPECT_EQ(FilePanel_Asked().at(0).suffixes, QStringList{QStringLiteral("csv")});
    EXPECT_GE(EdList_Find(view.list(), u"newt"), 0);

    QTest::mouseClick(view.button("OK"), Qt::LeftButton);
    EXPECT_EQ(view.result(), QDialog::Accepted);
    // The five loaded words plus the typed dog and the imported newt, each in its sorted place.
    EXPECT_EQ(inVocab(), "apple bee cat dog newt Yak zebra");
    // The "#" is hidden only in the field; the vocabulary keeps it, as the mark that tells
    // synonyms from an example.
    EXPECT_EQ(FixtureNarrow(TVXDictMan_GetExampleForID(id(u"dog"))), "#woof, bark");
}

TEST_F(EditorViews, AbbreviationWindow) {
    // Added before the window is built, so that the window finds it when it fills its list.
    ASSERT_EQ(TVXDictMan_AbbvExAdd(TestWide(u"addr"), TestWide(u"1 Main St<ENTER>Town")), 1);
    // Zeroed first, so every entry but speak stays null. The table is local to this test, which is
    // why it is uninstalled again below.
    UILinkCalls calls = {};
    calls.speak = recordSpeech;
    UIL_Install(&calls);
    AppreviationsView view;
    view.show();
    EXPECT_EQ(rowsOf(view.list()), "addr|1 Main St<ENTER>Town");
    EXPECT_FALSE(view.expansionField()->isEnabled()) << "no row selected";

    EdList_Select(view.list(), 0);
    // The stored <ENTER> mark becomes a real line break in the field.
    EXPECT_EQ(view.expansionField()->toPlainText(), QStringLiteral("1 Main St\nTown"));
    // Counts the text as shown, with the line break as one character: 9 for "1 Main St", 1 for the
    // break and 4 for "Town" make 14.
    EXPECT_EQ(view.counter()->text(), QStringLiteral("14/500"));
    EXPECT_FALSE(view.model().Dirty()) << "showing a row is no typing";

    // Calls the list's speech handler directly, without a mouse click. The abbreviation is spoken,
    // not its expansion.
    view.wordListViewSpeechAt(view.list(), 0, 0);
    EXPECT_EQ(EditorNarrow(g_spoken), "addr");
    UIL_Install(nullptr);

    // A new abbreviation, its expansion typed with Shift-Return, applied
    // with Return.
    QTest::keyClicks(view.abbreviationField(), "brb");
    QTest::keyClick(view.abbreviationField(), Qt::Key_Return);
    const int brb = EdList_Find(view.list(), u"brb");
    ASSERT_GE(brb, 0);
    EXPECT_EQ(EdList_Selected(view.list()), brb);
    QTest::keyClicks(view.expansionField(), "be right");
    // Shift-Return breaks the line inside the expansion, while the plain Return further down
    // applies it.
    QTest::keyClick(view.expansionField(), Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(view.expansionField(), "back");
    EXPECT_TRUE(view.model().Dirty());
    // 8 for "be right", 1 for the break and 4 for "back".
    EXPECT_EQ(view.counter()->text(), QStringLiteral("13/500"));
    QTest::keyClick(view.expansionField(), Qt::Key_Return);
    EXPECT_EQ(EditorNarrow(EdList_TextAt(view.list(), brb)), "be right<ENTER>back");

    QTest::mouseClick(view.button("OK"), Qt::LeftButton);
    EXPECT_EQ(view.result(), QDialog::Accepted);
    // The abbreviation added at the start and brb. It ends the test on failure, since the next
    // check looks brb up by index.
    ASSERT_EQ(TVXDictMan_AbbvExGetAbbvCount(), 2);
    EXPECT_EQ(FixtureNarrow(TVXDictMan_AbbvExGetExpAt(TVXDictMan_AbbvExFind(TestWide(u"brb"), 1))),
              "be right<ENTER>back");
}

TEST_F(EditorViews, PronunciationWindow) {
    PronunciationExceptionView view;
    view.show();
    EXPECT_EQ(view.windowTitle(), Loc_Text("pronunciationExceptions"));
    EXPECT_EQ(view.minimumSize(), QSize(400, 300));
    EXPECT_FALSE(view.button("prncApply")->isEnabled());

    QTest::keyClicks(view.newWordField(), "Nguyen");
    QTest::keyClick(view.newWordField(), Qt::Key_Return);
    EXPECT_EQ(view.wordDisplay()->text(), QStringLiteral("Nguyen"));
    EXPECT_TRUE(view.button("prncApply")->isEnabled());
    QTest::keyClicks(view.pronunciationField(), "win");
    QTest::keyClick(view.pronunciationField(), Qt::Key_Return);
    // Return in the field applies the pronunciation just as the button would, and with nothing
    // left to apply the button is disabled again.
    EXPECT_FALSE(view.button("prncApply")->isEnabled());
    EXPECT_EQ(rowsOf(view.list()), "Nguyen|win");

    QTest::mouseClick(view.button("OK"), Qt::LeftButton);
    EXPECT_EQ(view.result(), QDialog::Accepted);
    ASSERT_EQ(TVXDictMan_PrncExItemCount(1), 1);
    EXPECT_EQ(FixtureNarrow(TVXDictMan_PrncExGetPrncStrAt(0, 1)), "win");
}

// In each window an entry is added to the list before Cancel, so the test shows that edits stay in
// the window until OK. The windows are never shown; the keys go straight to their fields.
TEST_F(EditorViews, CancelChangesNothing) {
    // Compared with its own earlier value, so the test does not depend on the state that loading
    // leaves behind.
    const int before = TVXDictMan_IsChanged();
    {
        // Each window lives in its own block and is destroyed before the next one is built.
        MyWordsMainView words;
        QTest::keyClicks(words.newWordField(), "dog");
        QTest::keyClick(words.newWordField(), Qt::Key_Return);
        QTest::mouseClick(words.button("Cancel"), Qt::LeftButton);
        EXPECT_EQ(words.result(), QDialog::Rejected);
    }
    {
        AppreviationsView abbreviations;
        QTest::keyClicks(abbreviations.abbreviationField(), "brb");
        QTest::keyClick(abbreviations.abbreviationField(), Qt::Key_Return);
        QTest::mouseClick(abbreviations.button("Cancel"), Qt::LeftButton);
    }
    {
        PronunciationExceptionView pronunciations;
        QTest::keyClicks(pronunciations.newWordField(), "Nguyen");
        QTest::keyClick(pronunciations.newWordField(), Qt::Key_Return);
        QTest::mouseClick(pronunciations.button("Cancel"), Qt::LeftButton);
    }
    EXPECT_EQ(TVXDictMan_IsChanged(), before);
    EXPECT_EQ(inVocab(), "apple bee cat Yak zebra");
    EXPECT_EQ(TVXDictMan_AbbvExGetAbbvCount(), 0);
    EXPECT_EQ(TVXDictMan_PrncExItemCount(1), 0);
}

}  // namespace
