// Tests of controller/LgkCtrlPred.cpp: the list filled from a prediction
// (order, colours' flags, attached texts, number keys), the hot keys that
// follow the list's highlight state, choosing an entry, the key string
// that types a chosen word with and without a navigator, Esc undo, and the
// end of an insertion. The fakes are described in LgkTypingFixture.h.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "controller/settings/LgkCtrlSettings.h"
#include "store/TVXDictManWords.h"
#include "tests/controller/LgkTypingFixture.h"

namespace {

using Strings = std::vector<std::u16string>;
using Keys = std::set<int>;

const int kL = kLgkKeyLeft, kR = kLgkKeyRight, kU = kLgkKeyUp, kD = kLgkKeyDown,
          kRet = kLgkKeyReturn, kEnt = kLgkKeyEnter, kEsc = kLgkKeyEsc;

std::u16string repeat(const std::u16string &token, int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s += token;
    return s;
}

class LgkPred : public LgkTypingFixture {
protected:
    // Withdraws the undo offer an injection made.
    static void withdrawUndo() {
        LgkCtrlState &s = LgkCtrl_State();
        if (s.g_bWaitingForUndo) TVXHK_EnableEscHotKey(0);
        s.g_bWaitingForUndo = 0;
    }
};

// Without a navigator the key string follows the typing context: what the
// user typed of the word is kept, a wrong tail is deleted, a punctuation
// entry replaces the space before it; Esc then deletes what was typed.
TEST_F(LgkPred, InjectionWithoutNavigator) {
    struct Row {
        const char16_t *typed, *word;
        int autoPunct;
        const char16_t *keys;
        int undo;
    } rows[] = {
        {u"hel", u"hello", 1, u"lo ", 3},
        {u"hel", u"hello", 0, u"lo", 2},
        {u"helo", u"hello", 1, u"<bksp>lo ", 3},
        {u"helo", u"hello", 0, u"<bksp>lo", 2},
        {u"hello", u"hello", 1, u" ", 1},
        {u"xy", u"apple", 1, u"<bksp><bksp>apple ", 6},
        {u"cat ", u"apple", 1, u"apple ", 6},
        {u"cat ", u",", 1, u"<bksp>, ", 2},
        {u"cat", u",", 0, u"<bksp><bksp><bksp>,", 1},
        // Nothing known before the caret: no character of the host goes.
        {u"", u",", 1, u", ", 2},
        // A "<" of the word is typed, not read as a key token.
        {u"a", u"a<b", 0, u"<<b", 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(FixtureNarrow(TestWide(row.typed)) + " -> " +
                     FixtureNarrow(TestWide(row.word)));
        ConMan_Clear();
        typeIntoContext(row.typed);
        LgkCtrl_State().g_bUseAutoPunct = row.autoPunct;
        sent.clear();
        EXPECT_EQ(1, LgkCtrl_InjectText(TestWide(row.word)));
        EXPECT_EQ(Strings{row.keys}, sent);
        EXPECT_EQ(std::u16string(row.word), LgkText(LgkCtrl_State().g_wstrSelectedWord));
        EXPECT_TRUE(hotKeys().count(kEsc));
        RunEscUndo();
        EXPECT_EQ((Strings{row.keys, repeat(u"<bksp>", row.undo)}), sent);
        EXPECT_FALSE(hotKeys().count(kEsc));
    }
    EXPECT_EQ(0, LgkCtrl_InjectText(nullptr));
}

// With a linear navigator: the tail is typed when the caret stands after
// the typed part of the word; otherwise (a selection, the replace flag, a
// word that does not continue what was typed) the whole word at the caret
// is replaced. Before a space or punctuation (after the caret, or after
// the replaced word) the trailing space is dropped and an existing space
// is stepped over at the end; before a letter or a line end it stays.
TEST_F(LgkPred, InjectionWithNavigator) {
    const std::u16string bk = u"<BKSP>", right = u"<RIGHT>";
    struct Row {
        const char16_t *document;
        int selStart, selEnd;
        const char16_t *typed, *after;
        int replace;
        const char16_t *word;
        std::u16string keys;
        int stepOver;
    } rows[] = {
        {u"hel", 3, 3, u"hel", u"", 0, u"hello", u"lo ", 0},
        {u"hel world", 3, 3, u"hel", u" world", 0, u"hello", u"lo", 1},
        {u"hel, x", 3, 3, u"hel", u", x", 0, u"hello", u"lo", 0},
        {u"helium", 3, 3, u"hel", u"ium", 0, u"hello", u"lo ", 0},
        {u"hel\nnext", 3, 3, u"hel", u"\nnext", 0, u"hello", u"lo ", 0},
        {u"the helo world", 8, 8, u"helo", u" world", 0, u"hello", repeat(bk, 4) + u"hello", 1},
        {u"the helo world", 7, 7, u"hel", u"o world", 1, u"hello", right + repeat(bk, 4) + u"hello",
         1},
        {u"helo\nnext", 4, 4, u"helo", u"\nnext", 1, u"hello", repeat(bk, 4) + u"hello ", 0},
        {u"one two three", 4, 7, u"", u" three", 0, u"twin", right + repeat(bk, 3) + u"twin", 1},
        {u"hello world", 2, 2, u"he", u"llo world", 1, u"help",
         repeat(right, 3) + repeat(bk, 5) + u"help", 1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(FixtureNarrow(TestWide(row.document)) + " -> " +
                     FixtureNarrow(TestWide(row.word)));
        navDocument = row.document;
        TestNav *nav = installNav();
        ASSERT_NE(nullptr, nav);
        nav->selStart = row.selStart;
        nav->selEnd = row.selEnd;
        CSelectionInfo &info = LgkCtrl_State().g_oSelectionInfo;
        info.strAfter = TestWide(row.after);
        info.nStart = row.selStart;
        info.nEnd = row.selEnd;
        info.bReplaceExistingWord = row.replace;
        ConMan_Clear();
        typeIntoContext(row.typed);
        sent.clear();
        EXPECT_EQ(1, LgkCtrl_InjectText(TestWide(row.word)));
        EXPECT_EQ(Strings{row.keys}, sent);
        EXPECT_EQ(row.stepOver, LgkCtrl_State().g_bWaitingToSendRightArrow);
        LgkCtrl_State().g_bWaitingToSendRightArrow = 0;
        withdrawUndo();
    }

    // The word at the caret cannot be read: nothing is typed.
    navDocument = u"the helo world";
    TestNav *nav = installNav();
    nav->selStart = nav->selEnd = 8;
    nav->failHighlight = true;
    LgkCtrl_State().g_oSelectionInfo.bReplaceExistingWord = 1;
    sent.clear();
    EXPECT_EQ(0, LgkCtrl_InjectText(TestWide(u"hello")));
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(hotKeys().count(kEsc));
}

// Esc after a replacement selects the replaced range (moved by what the
// insertion added) and types the old word back; a snapshot the document
// no longer fits types nothing.
TEST_F(LgkPred, EscUndoRestoresTheReplacedWord) {
    struct Row {
        const char16_t *documentAfter;
        std::pair<int, int> selected;  // (-1, -1): nothing selected
        Strings undoKeys;
    } rows[] = {
        {u"the hello world", {4, 9}, {u"helo"}},
        {u"the hello there world", {4, 15}, {u"helo"}},
        {u"x", {-1, -1}, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(FixtureNarrow(TestWide(row.documentAfter)));
        navDocument = u"the helo world";
        TestNav *nav = installNav();
        nav->selStart = nav->selEnd = 8;
        LgkCtrl_State().g_oSelectionInfo.strAfter = TestWide(u" world");
        ConMan_Clear();
        typeIntoContext(u"helo");
        sent.clear();
        ASSERT_EQ(1, LgkCtrl_InjectText(TestWide(u"hello")));
        ASSERT_EQ(1, LgkCtrl_State().g_oUndoBuffer.bValid);
        nav->text = row.documentAfter;
        nav->setHighlightCalls.clear();
        sent.clear();
        RunEscUndo();
        EXPECT_EQ(row.undoKeys, sent);
        if (row.selected.first >= 0) {
            ASSERT_EQ(1u, nav->setHighlightCalls.size());
            EXPECT_EQ(row.selected, nav->setHighlightCalls[0]);
        }
        EXPECT_FALSE(hotKeys().count(kEsc));
        EXPECT_EQ(0, LgkCtrl_State().g_bWaitingForUndo);
        LgkCtrl_State().g_bWaitingToSendRightArrow = 0;
    }
}

// The list's keys are registered exactly while the list can use them: the
// key that enters the list, then the two arrows along it with Return,
// Enter and Esc; the list's Esc and the undo offer's Esc are counted apart.
TEST_F(LgkPred, HotKeysFollowTheHighlightState) {
    struct Row {
        int horizontal, state;
        Keys keys;
    } rows[] = {
        {0, kLgkHiliteList, {kD}},
        {0, kLgkHiliteEntry, {kU, kD, kRet, kEnt, kEsc}},
        {0, kLgkHiliteList, {kD}},
        {0, kLgkHiliteNoList, {}},
        {0, kLgkHiliteEntry, {kU, kD, kRet, kEnt, kEsc}},
        {0, kLgkHiliteNoList, {}},
        {1, kLgkHiliteList, {kR}},
        {1, kLgkHiliteEntry, {kL, kR, kRet, kEnt, kEsc}},
        {1, kLgkHiliteNoList, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.horizontal) + "/" + std::to_string(row.state));
        LgkCtrl_State().g_bDispHorizontal = row.horizontal;
        SetHighlightState(row.state);
        EXPECT_EQ(row.keys, hotKeys());
        EXPECT_EQ(row.state, LgkCtrl_State().g_nHighlightState);
    }

    typeIntoContext(u"hel");
    LgkCtrl_InjectText(TestWide(u"hello"));
    SetHighlightState(kLgkHiliteEntry);
    SetHighlightState(kLgkHiliteNoList);
    EXPECT_EQ(Keys{kEsc}, hotKeys());
    RunEscUndo();
    EXPECT_EQ(Keys{}, hotKeys());
}

// A prediction fills the list in the chosen order, with the flags the
// colours go by and the attached texts shown, tells the update callback,
// and arms exactly the number keys 1 to n.
TEST_F(LgkPred, FillsTheListAndArmsTheNumberKeys) {
    TVXDictInfo *main = TVXDictMan_GetMainDict();
    ASSERT_EQ(1, TVXDict_SetBaseFreqToItem(main, FixtureIndexOf(main, u"bee"), 450));
    static std::u16string updated;
    updated = u"<none>";
    ASSERT_EQ(1, LgkCtrl_SetPredictionUpdateCallback(
                     [](const unsigned short *words, int) { updated = LgkText(words); }));
    struct Row {
        const char16_t *typed;
        unsigned order;
        int numbers, examples, topic;
        const char *words;
        int numKeys, flags0;
        const char *attached0;
        Keys keys;
    } rows[] = {
        {u"b", 0, 1, 1, -1, "bee|banana", 2, 0, "", {kD}},
        {u"b", 1, 1, 1, -1, "banana|bee", 2, 0, "", {kD}},
        {u"b", 0, 0, 1, -1, "bee|banana", 0, 0, "", {kD}},
        {u"a", 0, 1, 1, 1, "apple", 1, kPWLFlagTopicWord, "an apple a day", {kD}},
        {u"a", 0, 1, 0, -1, "apple", 1, 0, "", {kD}},
        {u"q", 0, 1, 1, -1, "", 0, 0, "", {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(FixtureNarrow(TestWide(row.typed)) + " order " + std::to_string(row.order));
        LgkCtrlState &s = LgkCtrl_State();
        s.g_dwDispOrderBy = row.order;
        s.g_bNumberSelection = row.numbers;
        s.g_bShowExamples = row.examples;
        s.g_bShowSynonyms = row.examples;
        s.g_bUseFlexibleSpelling = 0;
        ASSERT_EQ(1, LgkCtrl_TopicChange(row.topic) || row.topic < 0);
        ConMan_Clear();
        type(row.typed);
        EXPECT_EQ(row.words, listWords());
        EXPECT_EQ(row.numKeys, numKeyCount());
        EXPECT_EQ(row.keys, hotKeys());
        std::u16string expected;
        for (const char *w = row.words; *w; ++w)
            expected.push_back(*w == '|' ? u'\t' : (char16_t)*w);
        if (!expected.empty()) expected.push_back(u'\t');
        EXPECT_EQ(expected, updated);
        if (PWL_GetCount() > 0) {
            int flags = -1;
            ASSERT_EQ(1, PWL_GetFlagsAt(&flags, 0));
            EXPECT_EQ(row.flags0, flags);
            EXPECT_EQ(row.attached0, FixtureNarrow(PWL_GetAttTxtAt(0)));
        }
    }
}

// Choosing by number types that entry, clears the list and its keys, arms
// the punctuation correction and cancels a pending capital; a number
// beyond the list types nothing. A sub-list entry is typed as a word.
TEST_F(LgkPred, ChoosingAnEntry) {
    TVXDictInfo *main = TVXDictMan_GetMainDict();
    ASSERT_EQ(1, TVXDict_SetBaseFreqToItem(main, FixtureIndexOf(main, u"bee"), 450));
    LgkCtrlState &s = LgkCtrl_State();
    type(u"b");
    ASSERT_EQ("bee|banana", listWords());
    s.g_bWaitingToAutoCap = 1;
    sent.clear();
    EXPECT_EQ(1, LgkCtrl_ValidNumKey(2));
    EXPECT_EQ(Strings{u"anana "}, sent);
    EXPECT_EQ("", listWords());
    EXPECT_EQ(0, s.g_bWaitingToAutoCap);
    EXPECT_EQ(1, s.g_bWaitingForPunct);
    EXPECT_EQ(kLgkHiliteNoList, s.g_nHighlightState);
    EXPECT_EQ(Keys{kEsc}, hotKeys());
    EXPECT_EQ(u"banana", LgkText(s.g_wstrSelectedWord));

    EXPECT_EQ(0, numKeyCount()) << "no list, no number keys";

    // A number key that was still armed when the list went is typed as
    // the digit, not swallowed.
    sent.clear();
    EXPECT_EQ(1, LgkCtrl_ValidNumKey(9));
    EXPECT_EQ(Strings{u"9"}, sent);

    sent.clear();
    s.g_bWaitingForPunct = 0;
    EXPECT_EQ(1, LgkCtrl_SelectSubListText(TestWide(u"fig")));
    EXPECT_EQ(Strings{u"<bksp>fig "}, sent);
    EXPECT_EQ(1, s.g_bWaitingForPunct);
    EXPECT_EQ(0, LgkCtrl_SelectSubListText(nullptr));
}

// The chosen word is spoken once after its insertion, also when the user's
// next key comes before the context detection that follows the insertion
// (a quick typist); the next key does not speak it again.
TEST_F(LgkPred, ChosenWordIsSpokenOnceEvenWhenTheNextKeyComesFirst) {
    LgkCtrlState &s = LgkCtrl_State();
    s.g_bEchoWords = 1;
    s.g_bEchoLetters = 0;
    for (bool keyFirst : {false, true}) {
        SCOPED_TRACE(keyFirst ? "key first" : "detection first");
        ConMan_Clear();
        type(u" b");
        int number = 0;
        for (int i = 0; i < PWL_GetCount(); ++i)
            if (FixtureNarrow(PWL_GetWordAt(i)) == "banana") number = i + 1;
        ASSERT_GT(number, 0) << listWords();
        sent.clear();
        ASSERT_EQ(1, LgkCtrl_ValidNumKey(number));
        ASSERT_EQ(Strings{u"anana "}, sent);
        // The insertion's keys come back while it runs.
        LgkCtrl_SendStringStart();
        type(u"anana ");
        LgkCtrl_SendStringEnd();
        spoken.clear();
        if (!keyFirst) tick(2);
        type(u"c");
        tick(3);
        type(u"at ");
        tick(3);
        EXPECT_EQ(std::count(spoken.begin(), spoken.end(), u"banana"), 1);
        EXPECT_EQ(std::count(spoken.begin(), spoken.end(), u"cat"), 1);
    }
}

// Highlighting an entry speaks it and registers the arrow that opens its
// attached text; an entry without one gets no such key.
TEST_F(LgkPred, HighlightSpeaksAndOffersTheAttachedText) {
    struct Row {
        const char16_t *typed;
        int horizontal;
        Keys keys;
    } rows[] = {
        {u"a", 0, {kU, kD, kR, kRet, kEnt, kEsc}},
        {u"a", 1, {kL, kR, kD, kRet, kEnt, kEsc}},
        {u"c", 0, {kU, kD, kRet, kEnt, kEsc}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(FixtureNarrow(TestWide(row.typed)) + std::to_string(row.horizontal));
        LgkCtrl_State().g_bDispHorizontal = row.horizontal;
        ConMan_Clear();
        type(row.typed);
        ASSERT_GT(PWL_GetCount(), 0);
        spoken.clear();
        PWL_HiliteAt(0, 0);
        EXPECT_EQ(1, LgkCtrl_PredictionHighlighted(0, 0));
        EXPECT_EQ(row.keys, hotKeys());
        EXPECT_EQ(Strings{LgkText(PWL_GetWordAt(0))}, spoken);
        PWL_ClearHilite();
        EXPECT_EQ(1, LgkCtrl_PredictionHighlighted(-1, 0));
        EXPECT_EQ(Keys{row.horizontal ? kR : kD}, hotKeys());
        SetHighlightState(kLgkHiliteNoList);
    }
    EXPECT_EQ(0, LgkCtrl_SpeakPrediction(7));
}

// The end of an insertion steps over the space the word was typed before,
// marks the last input as an insertion and re-arms the context check.
TEST_F(LgkPred, InsertionEnd) {
    navDocument = u"hello world";
    navCaret = 5;
    TestNav *nav = installNav();
    LgkCtrlState &s = LgkCtrl_State();
    s.g_bWaitingToSendRightArrow = 1;
    EXPECT_EQ(1, LgkCtrl_SendStringStart());
    EXPECT_EQ(1, s.g_bInSendString);
    EXPECT_EQ(1, LgkCtrl_SendStringEnd());
    EXPECT_EQ(0, s.g_bInSendString);
    EXPECT_EQ(6, nav->selStart);
    EXPECT_EQ(6, nav->selEnd);
    EXPECT_EQ(0, s.g_bWaitingToSendRightArrow);
    EXPECT_EQ(1, s.g_bLastInputWasSendString);
    EXPECT_EQ(1, s.g_bWaitingToCheckCaret);
    EXPECT_EQ(1, s.g_bShouldDetectContext);
}

TEST_F(LgkPred, ListWindowPositionIsStored) {
    EXPECT_EQ(1, LgkCtrl_PredWndMovedByUser());
    unsigned x = 0, y = 0;
    EXPECT_EQ(1, LgkCtrl_GetPropertyDWord(29, &x, 0));
    EXPECT_EQ(1, LgkCtrl_GetPropertyDWord(30, &y, 0));
    EXPECT_EQ(100u, x);
    EXPECT_EQ(200u, y);
}

}  // namespace

// Another application (or field) taking the focus takes the list with it,
// whether or not its text can be read: no empty panel stays on screen, and
// no number key is armed without a list, so a digit reaches the host.
TEST_F(LgkPred, AFocusChangeTakesTheListAndItsNumberKeys) {
    struct Row {
        const char *what;
        void (*change)();
    } rows[] = {
        {"another application in front",
         [] {
             LgkCtrl_NewWindowActivation(0, 0, 0);
             LgkCtrl_FocusChange(1, 0);
         }},
        {"another application without a readable text field",
         [] {
             LgkCtrl_NewWindowActivation(0, 0, 0);
             LgkCtrl_FocusChange(0, 1);
         }},
        {"another text field", [] { LgkCtrl_FocusChange(1, 0); }},
    };
    LgkCtrlState &s = LgkCtrl_State();
    s.g_bNumberSelection = 1;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        ConMan_Clear();
        type(u"b");
        ASSERT_EQ("bee|banana", listWords());
        ASSERT_EQ(1, PWL_IsVisible());
        ASSERT_EQ(2, numKeyCount());
        row.change();
        EXPECT_EQ(0, PWL_GetCount());
        EXPECT_EQ(0, PWL_IsVisible()) << "an empty panel is not on screen";
        EXPECT_EQ(0, numKeyCount());
        sent.clear();
        EXPECT_EQ(1, LgkCtrl_ValidNumKey(1));
        EXPECT_EQ(Strings{u"1"}, sent);
    }
}
