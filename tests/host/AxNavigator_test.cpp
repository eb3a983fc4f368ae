// Tests of the accessibility text navigator against the GTK and Qt host
// editors, in their single-line and multi-line widgets: binding to the
// focused element, the document limits, the highlight read and set, the
// text of sub-ranges, and the base's word and sentence work over real text.
// What the editors hold is checked independently through the test driver.
#include "host/AxNavigator.h"
#include "host/AxWebEditorNavigators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskWait.h"
#include "tests/support/TestText.h"

namespace {

struct EditorCase {
    const char *name;     // test name suffix
    const char *program;  // host editor
    const char *focus;    // widget with the focus
    bool multiLine;       // the widget keeps line breaks
};

const EditorCase kEditors[] = {
    {"GtkEntry", GTK_EDITOR_PATH, "entry", false},
    {"GtkView", GTK_EDITOR_PATH, "view", true},
    {"QtEntry", QT_EDITOR_PATH, "entry", false},
    {"QtView", QT_EDITOR_PATH, "view", true},
};

// The delimiter sets the navigator factory gives every navigator.
const std::u16string kSentenceSet = u".!?\r\n";
const std::u16string kWordSet = u" ,.!-\r\n";

// "Mr." is the one abbreviation of these tests.
int isAbbreviation(const unsigned short *word) { return TestText(word) == u"Mr." ? 1 : 0; }

std::u16string textOf(const CFlexStr<unsigned short> &s) { return TestText(s); }

std::string describe(const DeskTextState &state) {
    return "text \"" + state.text + "\", caret " + std::to_string(state.caret) + ", selection " +
           std::to_string(state.selStart) + ".." + std::to_string(state.selEnd);
}

class AxNavigatorTest : public testing::TestWithParam<EditorCase> {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        PlatAccess_InstallFrontProvider();
        CTextNavigatorW::SetAbbreviationTest(isAbbreviation);
    }
    void TearDown() override { CTextNavigatorW::SetAbbreviationTest(nullptr); }

    // Starts the editor of this case with `initial` (UTF-8) in its focused
    // widget and waits until it reads back there and the editor's widget is
    // the focused element. entryKind as DeskHostOptions takes it.
    void startEditor(const std::string &initial, const char *entryKind = "plain") {
        DeskHostOptions options;
        options.focus = GetParam().focus;
        options.entryKind = entryKind;
        (options.focus == std::string("view") ? options.viewText : options.entryText) = initial;
        ASSERT_TRUE(host.start(GetParam().program, options)) << host.error();
        DeskTextState state;
        ASSERT_TRUE(DeskWaitForText(host.pid(), initial, -1, &state)) << describe(state);
        ASSERT_TRUE(DeskWaitUntil([&]() {
            PlatAccessElement *focused = PlatAccess_CopyFocusedElement();
            int pid = -1;
            bool ours = focused != nullptr && PlatAccess_GetPid(focused, &pid) && pid == host.pid();
            PlatAccess_Release(&focused);
            return ours;
        }));
    }

    // A navigator bound to the focused widget, with the factory's delimiters.
    bool bind(CAxTextNavigatorW &nav) {
        nav.SetDelimiters(TestWide(kSentenceSet), TestWide(kWordSet));
        return nav.Init() == 1;
    }

    // Waits until the editor shows the selection [start, end) (code points,
    // which equal units in these ASCII-only texts where they are used).
    bool waitForSelection(int start, int end, DeskTextState *state) {
        return DeskWaitUntil([&]() {
            return DeskReadFocusedText(host.pid(), state) && state->selStart == start &&
                   state->selEnd == end;
        });
    }

    DeskHost host;
};

// Limits, highlight and sub-ranges in UTF-16 units: a character outside the
// BMP counts two units, and a range that runs past the end is cut to it.
TEST_P(AxNavigatorTest, LimitsHighlightAndSubRangesInUnits) {
    startEditor("\U0001F600 caf\u00E9 au lait");
    CAxTextNavigatorW nav;
    ASSERT_TRUE(bind(nav));
    EXPECT_EQ(nav.IsTargetValid(), 1);
    EXPECT_EQ(nav.IsLiner(), 1);
    EXPECT_EQ(nav.IsShorterByOne(), 0);
    EXPECT_EQ(nav.IsInOfficeWebFrame(), 0);
    const std::u16string whole = u"\U0001F600 caf\u00E9 au lait";

    int start = -1, end = -1;
    ASSERT_TRUE(nav.GetDocumentLimits(&start, &end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, (int)whole.size());

    struct {
        int start, end, maxLength;
        int ok, gotStart, gotEnd;
        const char16_t *text;
    } const ranges[] = {
        {0, 2, 2000, 1, 0, 2, u"\U0001F600"},
        {3, 8, 2000, 1, 3, 8, u"caf\u00E9 "},
        {3, 8, 2, 1, 3, 5, u"ca"},
        {11, 99, 2000, 1, 11, 15, u"lait"},
        {15, 16, 2000, 0, 0, 0, u""},
        {-1, 3, 2000, 0, 0, 0, u""},
    };
    for (const auto &r : ranges) {
        SCOPED_TRACE(std::to_string(r.start) + ".." + std::to_string(r.end));
        CFlexStr<unsigned short> text;
        int gotStart = -7, gotEnd = -7;
        ASSERT_EQ(
            nav.GetDocumentSubRangeText(r.start, r.end, text, r.maxLength, &gotStart, &gotEnd),
            r.ok);
        if (!r.ok) continue;
        EXPECT_EQ(gotStart, r.gotStart);
        EXPECT_EQ(gotEnd, r.gotEnd);
        EXPECT_EQ(textOf(text), std::u16string(r.text));
    }

    // Selecting in units: the host shows the same range in characters (the
    // pair is one character on the accessibility bus, except in Qt).
    ASSERT_TRUE(nav.SetHighlightRange(3, 7));
    DeskTextState state;
    bool countsUnits = std::strcmp(GetParam().program, QT_EDITOR_PATH) == 0;
    int shift = countsUnits ? 0 : 1;
    EXPECT_TRUE(waitForSelection(3 - shift, 7 - shift, &state)) << describe(state);
    ASSERT_TRUE(nav.GetHighlightRange(&start, &end));
    EXPECT_EQ(start, 3);
    EXPECT_EQ(end, 7);
    CFlexStr<unsigned short> selected;
    ASSERT_TRUE(nav.GetSelectedTextNoIndex(selected));
    EXPECT_EQ(textOf(selected), u"caf\u00E9");
    ASSERT_TRUE(nav.GetSelectedText(selected, &start, &end));
    EXPECT_EQ(textOf(selected), u"caf\u00E9");

    // An empty range puts the caret there and drops the selection.
    ASSERT_TRUE(nav.SetHighlightRange(9, 9));
    EXPECT_TRUE(waitForSelection(9 - shift, 9 - shift, &state)) << describe(state);
    EXPECT_EQ(state.caret, 9 - shift);
    ASSERT_TRUE(nav.GetHighlightRange(&start, &end));
    EXPECT_EQ(start, 9);
    EXPECT_EQ(end, 9);
    // A range beyond the text is refused and changes nothing.
    EXPECT_FALSE(nav.SetHighlightRange(10, 40));
    ASSERT_TRUE(nav.GetHighlightRange(&start, &end));
    EXPECT_EQ(start, 9);

    // After Close nothing is held and every host read fails.
    EXPECT_EQ(nav.Close(), 1);
    EXPECT_EQ(nav.IsTargetValid(), 0);
    EXPECT_FALSE(nav.GetDocumentLimits(&start, &end));
    EXPECT_FALSE(nav.GetHighlightRange(&start, &end));
    EXPECT_FALSE(nav.SetHighlightRange(0, 1));
}

// The base's word and sentence work over the host's real text: the current
// sentence keeps an abbreviation inside, the highlight steps move through
// the host's selection, and the word at the caret comes with the word
// before it.
TEST_P(AxNavigatorTest, WordsAndSentencesOverHostText) {
    startEditor("Mr. Smith went home. He slept well.");
    CAxTextNavigatorW nav;
    ASSERT_TRUE(bind(nav));
    DeskTextState state;

    // The current sentence at "Smith" runs from "Mr." through the period
    // after "home".
    int start = -1, end = -1;
    ASSERT_TRUE(nav.FindCurrentSentence(5, &start, &end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 20);

    // Highlight steps go through the host: the current word, the next
    // word, the next sentence.
    ASSERT_TRUE(nav.SetHighlightRange(11, 11));
    ASSERT_TRUE(waitForSelection(11, 11, &state)) << describe(state);
    ASSERT_TRUE(nav.HighlightCurrentWord());
    EXPECT_TRUE(waitForSelection(10, 14, &state)) << describe(state);
    ASSERT_TRUE(nav.HighlightNextWord());
    EXPECT_TRUE(waitForSelection(15, 19, &state)) << describe(state);
    ASSERT_TRUE(nav.HighlightNextSentence());
    EXPECT_TRUE(waitForSelection(21, 35, &state)) << describe(state);
    CFlexStr<unsigned short> text;
    ASSERT_TRUE(nav.GetSelectedText(text, &start, &end));
    EXPECT_EQ(textOf(text), u"He slept well.");
    ASSERT_TRUE(nav.HighlightPreviousSentence());
    EXPECT_TRUE(waitForSelection(0, 20, &state)) << describe(state);

    // The word at the caret at the end of "slept", and "He" before it.
    int wordStart = -1, wordEnd = -1, prevStart = -1, prevEnd = -1;
    CFlexStr<unsigned short> word, prevWord;
    unsigned short charAfter = 0;
    ASSERT_TRUE(nav.GetClosestWord(29, &wordStart, &wordEnd, &prevStart, &prevEnd, word, prevWord,
                                   &charAfter));
    EXPECT_EQ(textOf(word), u"slept");
    EXPECT_EQ(textOf(prevWord), u"He");
    EXPECT_EQ(charAfter, u' ');
    ASSERT_TRUE(nav.GetDocumentText(text, 10, 19));
    EXPECT_EQ(textOf(text), u"went home");
}

// Sentences across line breaks in the multi-line widgets: a line break
// followed by text ends the sentence before it.
TEST_P(AxNavigatorTest, SentenceEndsAtLineBreak) {
    if (!GetParam().multiLine) GTEST_SKIP() << "single-line widget";
    startEditor("first line\nsecond line. third");
    CAxTextNavigatorW nav;
    ASSERT_TRUE(bind(nav));
    int start = -1, end = -1;
    ASSERT_TRUE(nav.FindCurrentSentence(3, &start, &end));
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 10);
    ASSERT_TRUE(nav.FindNextSentence(3, &start, &end));
    EXPECT_EQ(start, 11);
    EXPECT_EQ(end, 23);
    CFlexStr<unsigned short> text;
    ASSERT_TRUE(nav.GetDocumentText(text, start, end));
    EXPECT_EQ(textOf(text), u"second line.");
}

// A text that cannot be changed is no text to navigate: Init fails and the
// navigator holds nothing.
TEST_P(AxNavigatorTest, ReadOnlyFieldIsRefused) {
    if (GetParam().multiLine) GTEST_SKIP() << "the editors' read-only widget is the entry";
    startEditor("fixed", "read-only");
    PlatAccessElement *focused = PlatAccess_CopyFocusedElement();
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(CAxTextNavigatorW::IsMutableAXText(focused), 0);
    PlatAccess_Release(&focused);
    CAxTextNavigatorW nav;
    EXPECT_FALSE(bind(nav));
    EXPECT_EQ(nav.IsTargetValid(), 0);
}

// The web editors' navigators: selecting reads the selection back within
// a bounded number of polls, and read mode starts and ends with the
// selection as it was (the Home key between does not lose it).
TEST_P(AxNavigatorTest, WebEditorSelectsWithReadBackAndKeepsTheSelection) {
    startEditor("hello world");
    CWACTextNavigatorW nav;
    ASSERT_TRUE(bind(nav));
    DeskTextState state;
    EXPECT_EQ(nav.SetHighlightRange(2, 5), 1);
    EXPECT_TRUE(waitForSelection(2, 5, &state)) << describe(state);
    // A range the host refuses never shows: 0 after the polls, not later
    // than their bound.
    double before = DeskNow();
    EXPECT_EQ(nav.SetHighlightRange(3, 99), 0);
    EXPECT_LT(DeskNow() - before, 2.0);

    // Read mode with the caret alone leaves it where it is.
    ASSERT_EQ(nav.SetHighlightRange(4, 4), 1);
    EXPECT_EQ(nav.SendStartReadModeNotification(), 1);
    EXPECT_TRUE(waitForSelection(4, 4, &state)) << describe(state);
    // With a selection it comes back after the Home key, and again when
    // read mode ends.
    ASSERT_EQ(nav.SetHighlightRange(6, 11), 1);
    EXPECT_EQ(nav.SendStartReadModeNotification(), 1);
    EXPECT_TRUE(waitForSelection(6, 11, &state)) << describe(state);
    ASSERT_EQ(nav.SetHighlightRange(0, 1), 1);
    nav.SendFinishReadModeNotification();
    EXPECT_TRUE(waitForSelection(6, 11, &state)) << describe(state);

    // The second kind: the Home key collapses the selection within the
    // polls, then the range is selected again.
    PlatAccessElement *focused = PlatAccess_CopyFocusedElement();
    CBACTextNavigatorW other(focused);
    PlatAccess_Release(&focused);
    ASSERT_TRUE(bind(other));
    ASSERT_EQ(other.SetHighlightRange(1, 4), 1);
    EXPECT_EQ(other.SendStartReadModeNotification(), 1);
    EXPECT_TRUE(waitForSelection(1, 4, &state)) << describe(state);
}

INSTANTIATE_TEST_SUITE_P(Editors, AxNavigatorTest, testing::ValuesIn(kEditors),
                         [](const testing::TestParamInfo<EditorCase> &info) {
                             return std::string(info.param.name);
                         });

// Without an element every class test answers 0.
TEST(AxNavigator, NullElements) {
    EXPECT_EQ(CAxNavigatorW::IsElementOfRole(nullptr, kPlatAccessRoleTextField), 0);
    EXPECT_EQ(CAxTextNavigatorW::IsMutableAXText(nullptr), 0);
    EXPECT_EQ(AxNav_IsInOfficeWebFrame(nullptr), 0);
    CAxTextNavigatorW nav;
    EXPECT_EQ(nav.IsTargetValid(), 0);
    EXPECT_EQ(nav.ReplaceSelectedText(nullptr), 0);
    int start = 0, end = 0;
    EXPECT_EQ(nav.GetDocumentLimits(&start, &end), 0);
}

}  // namespace
