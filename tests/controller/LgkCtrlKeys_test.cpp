// Tests of controller/LgkCtrlKeys.cpp: what typed characters are echoed,
// what is learned from completed words, abbreviation expansion, the
// corrections after a chosen prediction (auto-punctuation and
// auto-capitals), the sentence read back from the host, and the keys the
// program types itself. The fakes are described in LgkTypingFixture.h.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "controller/speech/Synth.h"
#include "platform/RunLoop.h"
#include "platform/speech/PlatSpeech.h"
#include "store/BigramManager.h"
#include "store/TVXDictManGate.h"
#include "store/TVXDictManInt.h"  // stands in for the adaptation manager
#include "store/TVXDictManWords.h"
#include "tests/controller/LgkTypingFixture.h"

namespace {

using Strings = std::vector<std::u16string>;

std::u16string bksp(int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s += u"<bksp>";
    return s;
}

class LgkKeys : public LgkTypingFixture {};

// Letters, words and sentences spoken as they are completed, by the echo
// settings; a known "Mr." ends no sentence; nothing in a password field or
// with speech off.
TEST_F(LgkKeys, EchoesLettersWordsAndSentences) {
    DictPosition mr = kNoDictPosition;
    int existed = 0;
    ASSERT_EQ(1, TVXDictMan_AddWord(TestWide(u"Mr."), &mr, &existed));
    struct Row {
        const char16_t *typed;
        int letters, words, sentences, spaces, password, speech;
        Strings spoken;
    } rows[] = {
        {u"cat ", 0, 1, 1, 1, 0, 1, {u"cat"}},
        {u"ab1 ", 1, 0, 0, 1, 0, 1, {u"a", u"b"}},
        {u"\u00e9t\u00e9", 1, 0, 0, 1, 0, 1, {u"\u00e9", u"t", u"\u00e9"}},
        {u"The cat. ", 0, 1, 1, 1, 0, 1, {u"The", u"cat", u"The cat."}},
        {u"The cat. ", 0, 0, 1, 2, 0, 1, {}},
        {u"The cat.  ", 0, 0, 1, 2, 0, 1, {u"The cat."}},
        {u"The cat. ", 0, 0, 1, 3, 0, 1, {}},
        {u"Mr. ", 0, 1, 1, 1, 0, 1, {u"Mr"}},
        {u"Dr. ", 0, 1, 1, 1, 0, 1, {u"Dr", u"Dr."}},
        {u"The cat. ", 1, 1, 1, 1, 1, 1, {}},
        {u"The cat. ", 1, 1, 1, 1, 0, 0, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(FixtureNarrow(TestWide(row.typed)));
        ConMan_Clear();
        LgkCtrlState &s = LgkCtrl_State();
        s.g_bEchoLetters = row.letters;
        s.g_bEchoWords = row.words;
        s.g_bEchoSentences = row.sentences;
        s.g_nAutoPunctNumSpaces = row.spaces;
        s.g_bInPasswordMode = row.password;
        s.g_bSpeechEnabled = row.speech;
        spoken.clear();
        type(row.typed);
        EXPECT_EQ(row.spoken, spoken);
    }
}

// After a switch to another application the user types "We go. ", a key
// at a time, while the sound output is slow to stop each echo for the next
// (the engine takes a stop and carries it out late): every key is handled
// at once, and its echo is handed to the voice and taken, none refused.
TEST_F(LgkKeys, KeysAfterASwitchAreHandledAndEchoedWithoutWaitingForTheVoice) {
    static SynthInfo *voice = nullptr;
    static std::vector<std::pair<std::u16string, int>> handed;  // text, taken
    struct Voice {
        bool started = false;
        Voice() {
            RunLoop_SetMain(RunLoop_Current());
            started = PlatSpeech_Start(kPlatSpeechSilent) && Synth_Init();
            voice = started ? Synth_CreateSynthHandleByName(nullptr) : nullptr;
        }
        ~Voice() {
            PlatSpeech_SetSilentEngineStuck(0);
            Synth_DisposeSynthHandle(&voice);
            Synth_Deinit();
            PlatSpeech_Stop();
        }
    } engine;
    ASSERT_NE(voice, nullptr);
    handed.clear();
    LgkCtrlSpeechCalls calls = {};
    calls.speak = [](const unsigned short *text) -> unsigned char {
        const int taken = Synth_SpeakTextW2A(voice, text, -1);
        handed.emplace_back(LgkText(text), taken);
        return (unsigned char)taken;
    };
    calls.cancel = []() -> unsigned char {
        return (unsigned char)Synth_StopSpeechImmediate(voice);
    };
    calls.pause = []() -> unsigned char { return 1; };
    LgkCtrl_SetSpeechCalls(&calls);
    LgkCtrlState &s = LgkCtrl_State();
    s.g_bEchoLetters = s.g_bEchoWords = s.g_bEchoSentences = 1;
    s.g_nAutoPunctNumSpaces = 1;
    s.g_bSpeechEnabled = 1;
    PlatSpeech_SetSilentEngineStuck(1);

    LgkCtrl_NewWindowActivation(0, 0, 0);
    LgkCtrl_FocusChange(1, 0);
    for (char16_t key : std::u16string(u"We go. ")) {
        SCOPED_TRACE(std::string(1, (char)key));
        auto start = std::chrono::steady_clock::now();
        LgkCtrl_NewKeystroke((unsigned)key);
        double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_LT(took, 0.1);
    }
    const std::vector<std::pair<std::u16string, int>> expected = {
        {u"W", 1}, {u"e", 1}, {u"We", 1}, {u"g", 1}, {u"o", 1}, {u"go", 1}, {u"We go.", 1}};
    EXPECT_EQ(handed, expected);
}

// The sentence began before the typing context: it is read back from the
// host's text in front of the caret, which also refills the context.
TEST_F(LgkKeys, SentenceReadBackFromTheHost) {
    navDocument = u"The big cat. ";
    navCaret = (int)navDocument.size();
    LgkCtrl_State().g_bEchoWords = 0;
    ConMan_Clear();
    type(u"cat. ");
    ASSERT_FALSE(spoken.empty());
    EXPECT_EQ(u"The big cat.", spoken.back());
    EXPECT_EQ(1, navCreated);
    EXPECT_EQ(1, TestNav::deleted);

    // A host that cannot be read leaves the context's own sentence.
    navAvailable = false;
    ConMan_Clear();
    spoken.clear();
    type(u"dog. ");
    EXPECT_EQ(Strings{u"dog."}, spoken);
}

// Known words: a vocabulary word gains one use, a main word outside the
// vocabulary joins it when new words are added, a filler stays as it is.
TEST_F(LgkKeys, LearnsKnownWords) {
    struct Row {
        const char16_t *typed, *word;
        int addNew;
        int inVocab, userFreq;
    } rows[] = {
        {u"apple ", u"apple", 1, 1, 6},   {u"Apple ", u"apple", 1, 1, 6},
        {u"banana ", u"banana", 1, 1, 1}, {u"banana ", u"banana", 0, 0, 0},
        {u"the ", u"the", 1, 1, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(FixtureNarrow(TestWide(row.typed)) + " addNew=" + std::to_string(row.addNew));
        ASSERT_NO_FATAL_FAILURE(reload());
        TVXDictInfo *main = TVXDictMan_GetMainDict();
        for (const char16_t *w : {u"apple", u"banana", u"the"})
            TVXDict_SetBaseFreqToItem(main, FixtureIndexOf(main, w), 100);
        ConMan_Clear();
        LgkCtrl_State().g_bAddNewWords = row.addNew;
        type(row.typed);
        EXPECT_EQ(row.inVocab, TVXDictMan_IsInCurVocab(pos(row.word)));
        EXPECT_EQ(row.userFreq, TVXDictMan_GetUserFreq(pos(row.word)));
    }
}

// New words are added as spelling words in the form the user meant: a
// capitalised name as typed, anything else in lower case; never an invalid
// word, an abbreviation, or when adding is off or locked.
TEST_F(LgkKeys, AddsNewWordsInTheirForm) {
    struct Row {
        const char16_t *typed;
        int addNew, locked;
        const char16_t *added;  // null: nothing added
    } rows[] = {
        {u"Paris ", 1, 0, u"Paris"}, {u"PARIS ", 1, 0, u"paris"}, {u"iPhone ", 1, 0, u"iphone"},
        {u"gizmo ", 1, 0, u"gizmo"}, {u"x1 ", 1, 0, nullptr},     {u"Paris ", 0, 0, nullptr},
        {u"Paris ", 1, 1, nullptr},  {u"btw,", 1, 0, nullptr},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(FixtureNarrow(TestWide(row.typed)));
        ASSERT_NO_FATAL_FAILURE(reload());
        ASSERT_EQ(1, TVXDictMan_AbbvExAdd(TestWide(u"btw"), TestWide(u"by the way")));
        if (row.locked) {
            KXR_BeginEditing();
            KXR_SetAllowed(1, 0);
            KXR_EndEditing();
            KXR_SetLocked(1);
        }
        const int before = TVXDict_GetItemCount(TVXDictMan_GetUserDict());
        ConMan_Clear();
        LgkCtrl_State().g_bAddNewWords = row.addNew;
        type(row.typed);
        KXR_BeginEditing();
        KXR_ClearAll();
        KXR_EndEditing();
        KXR_SetLocked(0);
        const int after = TVXDict_GetItemCount(TVXDictMan_GetUserDict());
        if (row.added == nullptr) {
            EXPECT_EQ(before, after);
            continue;
        }
        EXPECT_EQ(before + 1, after);
        DictPosition p = kNoDictPosition;
        ASSERT_EQ(1, TVXDictMan_FindWord(TestWide(row.added), &p, 0, 1, 1));
        ASSERT_NE(kNoDictPosition, p);
        EXPECT_EQ(1, TVXDictMan_IsSpelling(p));
    }
}

// A word pair is learned only for two known, non-spelling words that one
// space separates, and only while pair learning is on.
TEST_F(LgkKeys, LearnsWordPairs) {
    CBigramManager pairs;
    ASSERT_EQ(1, pairs.Init(TestWidePath(m_folder.file("pairs")), 0));
    ASSERT_EQ(1, pairs.EnableAdaptation(1));
    CBigramManager *const saved = g_poBigramAdaptationManager;
    g_poBigramAdaptationManager = &pairs;
    // The followers learned for word and their counts: "cat=1 ...".
    auto followers = [&](const std::u16string &word) {
        std::string out;
        CBigramIterator it;
        EXPECT_EQ(1, it.Init(nullptr, &pairs, id(word)));
        for (int n = 0; n < 100; ++n) {
            int end = -1;
            unsigned next = 0, mainFreq = 0, userFreq = 0;
            it.Next(&end, &next, &mainFreq, &userFreq);
            if (end) break;
            out += (out.empty() ? "" : " ") +
                   FixtureNarrow(TVXDictMan_GetString(TVXDictMan_GetPosOfId(next))) + "=" +
                   std::to_string(userFreq);
        }
        it.DeInit();
        return out;
    };
    struct Row {
        const char16_t *typed;
        int learn;
        const char16_t *first;
        std::string followers;
    } rows[] = {
        {u"bee cat ", 1, u"bee", "cat=1"},           {u"bee cat ", 0, u"bee", "cat=1"},
        {u"bee  cat ", 1, u"bee", "cat=1"},          {u"bee, cat ", 1, u"bee", "cat=1"},
        {u"bee apple ", 1, u"bee", "apple=1 cat=1"}, {u"apple quokka ", 1, u"apple", ""},
        {u"apple gizmo ", 1, u"apple", ""},          {u"apple apple ", 1, u"apple", "apple=1"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(FixtureNarrow(TestWide(row.typed)) + " learn=" + std::to_string(row.learn));
        ConMan_Clear();
        LgkCtrl_State().g_bLearnCombinations = row.learn;
        type(row.typed);
        EXPECT_EQ(row.followers, followers(row.first));
    }
    g_poBigramAdaptationManager = saved;
}

// An abbreviation followed by a space is replaced by its expansion and the
// space; the abbreviation itself is not spoken; the end of that insertion
// offers Esc, which deletes exactly what was typed.
TEST_F(LgkKeys, ExpandsAbbreviations) {
    ASSERT_EQ(1, TVXDictMan_AbbvExAdd(TestWide(u"lt"), TestWide(u"a<b")));
    struct Row {
        const char16_t *typed;
        int abbex;
        Strings sent;
    } rows[] = {
        {u"btw ", 1, {bksp(4) + u"by the way "}},
        {u"BTW ", 1, {bksp(4) + u"by the way "}},
        {u"lt ", 1, {bksp(3) + u"a<<b "}},
        {u"btw ", 0, {}},
        {u"btw,", 1, {}},
        {u"cat ", 1, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(FixtureNarrow(TestWide(row.typed)));
        ConMan_Clear();
        LgkCtrl_State().g_bUseAbbex = row.abbex;
        LgkCtrl_State().g_bEchoWords = 1;
        sent.clear();
        spoken.clear();
        type(row.typed);
        EXPECT_EQ(row.sent, sent);
        if (!row.sent.empty()) {
            EXPECT_TRUE(spoken.empty());
        }
        // The program's keys come back while the insertion runs.
        LgkCtrl_SendStringStart();
        LgkCtrl_SendStringEnd();
        EXPECT_EQ(0, LgkCtrl_State().g_bSendingExpansion);
    }

    ConMan_Clear();
    LgkCtrl_State().g_bUseAbbex = 1;
    type(u"btw ");
    EXPECT_FALSE(hotKeys().count(kLgkKeyEsc));
    LgkCtrl_SendStringStart();
    LgkCtrl_SendStringEnd();
    EXPECT_EQ(11, LgkCtrl_State().g_nNumUndoBackspaces);
    EXPECT_TRUE(hotKeys().count(kLgkKeyEsc));
    sent.clear();
    RunEscUndo();
    EXPECT_EQ(Strings{bksp(11)}, sent);
    EXPECT_FALSE(hotKeys().count(kLgkKeyEsc));
}

// After a chosen prediction (which typed the word and a space) a
// punctuation mark takes the space's place, a sentence mark arms the
// capital of the next letter, and a backspace cancels that capital. The
// input method is told whether the next key may be corrected (it then holds
// the keys after it) and whether the program typed the space a Space key
// would add (it then drops that key). A character without a capital form
// is not retyped.
TEST_F(LgkKeys, CorrectsPunctuationAndCapitalsAfterAChoice) {
    struct Row {
        const char16_t *typed;
        int spaces, autoCaps;
        Strings sent;
        int capitalNext;
        int hold, drop;  // the arms after the keys
    } rows[] = {
        {u",", 1, 1, {u"\b\b, "}, 0, 0, 1},    {u"'", 1, 1, {u"\b\b'"}, 0, 0, 0},
        {u"-", 1, 1, {u"\b\b-"}, 0, 0, 0},     {u"x", 1, 1, {}, 0, 0, 0},
        {u".", 1, 1, {u"\b\b. "}, 1, 1, 1},    {u".", 2, 1, {u"\b\b.  "}, 1, 1, 1},
        {u".", 2, 0, {u"\b\b.  "}, 0, 0, 1},   {u"?n", 2, 1, {u"\b\b?  ", u"\bN"}, 0, 0, 0},
        {u".1", 1, 1, {u"\b\b. "}, 0, 0, 0},   {u"!n", 1, 0, {u"\b\b! "}, 0, 0, 0},
        {u".\bn", 1, 1, {u"\b\b. "}, 0, 0, 0}, {u",n", 1, 1, {u"\b\b, "}, 0, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(FixtureNarrow(TestWide(row.typed)));
        ConMan_Clear();
        LgkCtrlState &s = LgkCtrl_State();
        s.g_nAutoPunctNumSpaces = row.spaces;
        s.g_bDoAutoCaps = row.autoCaps;
        s.g_bWaitingToAutoCap = 0;
        type(u"cat ");
        s.g_bWaitingForPunct = 1;
        sent.clear();
        type(row.typed);
        EXPECT_EQ(row.sent, sent);
        EXPECT_EQ(row.capitalNext, s.g_bWaitingToAutoCap);
        EXPECT_EQ(0, s.g_bWaitingForPunct);
        EXPECT_EQ(row.hold, armHold);
        EXPECT_EQ(row.drop, armDrop);
    }
}

// Choosing a word arms the hold for the key after it; a command key of the
// host (Control+A) is no letter: it ends the Esc offer and the corrections
// waiting for the next key.
TEST_F(LgkKeys, ShortcutEndsPendingCorrections) {
    LgkCtrlState &s = LgkCtrl_State();
    s.g_bUseAutoPunct = 1;
    s.g_bDoAutoCaps = 1;
    s.g_nAutoPunctNumSpaces = 1;
    type(u"ap");
    ASSERT_EQ("apple", listWords());
    ASSERT_EQ(1, LgkCtrl_SelectPrediction(0));
    EXPECT_EQ(1, armHold);
    EXPECT_EQ(0, armDrop);
    ASSERT_TRUE(hotKeys().count(kLgkKeyEsc));
    LgkCtrl_SendStringStart();
    type(u"ple ");
    LgkCtrl_SendStringEnd();
    EXPECT_EQ(1, LgkCtrl_ShortcutKey());
    EXPECT_FALSE(hotKeys().count(kLgkKeyEsc));
    EXPECT_EQ(0, s.g_bWaitingForPunct);
    EXPECT_EQ(0, armHold);
    sent.clear();
    type(u".");
    EXPECT_TRUE(sent.empty());

    // After a sentence mark's correction the capital waits; a shortcut ends
    // that too, and the letter typed after it stays as typed.
    type(u" cat ");
    s.g_bWaitingForPunct = 1;
    type(u".");
    ASSERT_EQ(1, s.g_bWaitingToAutoCap);
    ASSERT_EQ(1, armHold);
    sent.clear();
    EXPECT_EQ(1, LgkCtrl_ShortcutKey());
    EXPECT_EQ(0, s.g_bWaitingToAutoCap);
    EXPECT_EQ(0, armHold);
    EXPECT_EQ(0, armDrop);
    type(u"x");
    EXPECT_TRUE(sent.empty());
}

// Keys the program types itself only update the typing context: no echo,
// no learning, no prediction, no correction; the Esc offer stands.
TEST_F(LgkKeys, OwnKeysOnlyUpdateTheContext) {
    LgkCtrlState &s = LgkCtrl_State();
    s.g_bEchoLetters = 1;
    type(u"ap");
    ASSERT_EQ("apple", listWords());
    LgkCtrl_InjectText(TestWide(u"apple"));
    ASSERT_TRUE(hotKeys().count(kLgkKeyEsc));
    const int users = TVXDictMan_GetUserFreq(pos(u"apple"));
    LgkCtrl_SendStringStart();
    s.g_bWaitingForPunct = 1;
    spoken.clear();
    sent.clear();
    PWL_Clear();
    type(u"ple, ");
    EXPECT_TRUE(spoken.empty());
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ("", listWords());
    EXPECT_EQ(users, TVXDictMan_GetUserFreq(pos(u"apple")));
    EXPECT_EQ(1, s.g_bWaitingForPunct);
    EXPECT_TRUE(hotKeys().count(kLgkKeyEsc));
    unsigned short last = 0;
    ASSERT_EQ(1, ConMan_GetLastCharacterInBuffer(&last));
    EXPECT_EQ(' ', last);

    // The user's next key withdraws the offer.
    LgkCtrl_SendStringEnd();
    type(u"x");
    EXPECT_FALSE(hotKeys().count(kLgkKeyEsc));
    EXPECT_EQ(0, s.g_bWaitingForUndo);
}

TEST_F(LgkKeys, SpeechEntryPoints) {
    struct Row {
        const char16_t *text;
        int speech, password;
        Strings spoken;
        int control;
    } rows[] = {
        {u"\u00e0", 1, 0, {u"a"}, 2},           {u"y", 1, 0, {u"y"}, 1},
        {u"hello", 1, 0, {u"hello"}, 0},        {u"hello", 0, 0, {}, kLgkSpeechNobody},
        {u"hello", 1, 1, {}, kLgkSpeechNobody},
    };
    for (const Row &row : rows) {
        LgkCtrlState &s = LgkCtrl_State();
        s.g_bSpeechEnabled = row.speech;
        s.g_bInPasswordMode = row.password;
        s.g_nHighlightControl = kLgkSpeechNobody;
        spoken.clear();
        EXPECT_EQ(1, LgkCtrl_Speak(TestWide(row.text), row.control));
        EXPECT_EQ(row.spoken, spoken);
        EXPECT_EQ(row.control, s.g_nHighlightControl);
    }
    LgkCtrl_State().g_bInPasswordMode = 0;
    EXPECT_EQ(0, LgkCtrl_Speak(nullptr, 0));
}

// Learning without the typing events: the characters go into the context
// and a completed word is learned.
TEST_F(LgkKeys, SimulatedKeystrokesLearn) {
    const int before = TVXDictMan_GetUserFreq(pos(u"apple"));
    for (char16_t ch : std::u16string(u"apple ")) LgkCtrl_SimulateKeystrokeForLearnFunction(ch);
    EXPECT_EQ(before + 1, TVXDictMan_GetUserFreq(pos(u"apple")));
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(spoken.empty());
}

}  // namespace
