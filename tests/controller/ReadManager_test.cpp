// Tests of controller/ReadManager.cpp through the controller's read mode:
// chunks of a long sentence, word highlighting from the word callback, the
// stepping keys, pause and resume, and the end callbacks that must be
// absorbed. The fakes are described in ReadModeFixture.h.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/controller/ReadModeFixture.h"

namespace {

// Three sentences: [0,17) [18,37) [38,53).
const std::u16string kThree = u"Alpha beta gamma. Delta epsilon zeta. Eta theta iota.";

// One sentence of 650 units: 64 words of nine letters and a space, and a
// last word of nine letters and the period.
std::u16string longSentence() {
    std::u16string s;
    for (int i = 0; i < 64; ++i) s += u"abcdefghi ";
    return s + u"abcdefghi.";
}

using ReadManager = ReadModeFixture;

// The caret's sentence is selected and waits for Space; each chunk ends
// before the word that would cross 300 units from its start, the unit
// between two chunks is skipped, and after the last chunk the sentence is
// selected again with nothing spoken.
TEST_F(ReadManager, LongSentenceIsReadInChunksUnder300Units) {
    const std::u16string doc = longSentence();
    ASSERT_EQ(doc.size(), 650u);
    ASSERT_EQ(startOn(doc, 400, 400), 1);
    EXPECT_TRUE(spoken.empty());
    EXPECT_EQ(selection(), std::make_pair(0, 650));
    EXPECT_EQ(status(), kReadNoBuffer);
    EXPECT_EQ(type(), kReadSentences);

    key(kReadKeySpace);
    const std::pair<int, int> chunks[] = {{0, 289}, {290, 579}, {580, 650}};
    for (const auto &chunk : chunks) {
        SCOPED_TRACE(chunk.first);
        ASSERT_EQ(spoken.size(), size_t(&chunk - chunks + 1));
        EXPECT_EQ(spoken.back(), (Spoken{doc.substr(chunk.first, chunk.second - chunk.first),
                                         kLgkSpeechReadMode}));
        EXPECT_LT(chunk.second - chunk.first, kReadChunkUnits);
        EXPECT_EQ(status(), kReadSpeaking);
        end();
    }
    EXPECT_EQ(spoken.size(), 3u);
    EXPECT_EQ(status(), kReadNoBuffer);
    EXPECT_EQ(selection(), std::make_pair(0, 650));
    EXPECT_EQ(LgkCtrl_State().g_bReadMode, 1);
}

// The chunk end alone: a sentence end near enough, a word crossing the
// limit, the region's end, and nothing after start.
TEST_F(ReadManager, ChunkEndPoint) {
    ASSERT_EQ(startOn(longSentence() + u" Short one.", 0, 0), 1);
    struct Case {
        const char *what;
        int limit, start;
        int expected;  // -1: fails
    } const cases[] = {
        {"sentence end under the limit", 9999, 580, 650},
        {"stops before the crossing word", 9999, 0, 289},
        {"from inside a word", 9999, 3, 299},
        {"the region ends first", 100, 0, 100},
        {"next sentence", 9999, 651, 661},
        {"limit at start", 580, 580, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int end = -1;
        int ok = manager()->FindReadBufferEndPoint(c.limit, c.start, &end);
        EXPECT_EQ(ok ? end : -1, c.expected);
    }
}

// Each word callback selects the word at the chunk's start plus the
// position; positions outside the chunk change nothing.
TEST_F(ReadManager, WordCallbackHighlightsTheWordInTheHost) {
    const std::u16string doc = longSentence();
    ASSERT_EQ(startOn(doc, 0, 0), 1);
    key(kReadKeySpace);
    end();  // the second chunk starts at 290
    struct Case {
        int position;
        std::pair<int, int> selection;
    } const cases[] = {
        {0, {290, 299}}, {15, {300, 309}}, {288, {570, 579}}, {-1, {570, 579}}, {289, {570, 579}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        word(c.position);
        EXPECT_EQ(selection(), c.selection);
    }
}

// A selection is widened to whole words and spoken at once; when it has
// been spoken without a key, the widened selection comes back, read mode
// ends and gives back its keys.
TEST_F(ReadManager, SelectionReadWithoutKeysEndsReadMode) {
    ASSERT_EQ(startOn(kThree, 8, 13), 1);  // "ta ga"
    EXPECT_EQ(selection(), std::make_pair(6, 16));
    ASSERT_EQ(spoken.size(), 1u);
    EXPECT_EQ(spoken[0], (Spoken{u"beta gamma", kLgkSpeechReadMode}));
    EXPECT_EQ(readKeys(), "SULRD");
    EXPECT_TRUE(hasHotKey(kLgkKeyEsc));
    EXPECT_EQ(blockAll(), 1);

    word(5);
    EXPECT_EQ(selection(), std::make_pair(11, 16));
    end();
    EXPECT_EQ(LgkCtrl_State().g_bReadMode, 0);
    EXPECT_EQ(selection(), std::make_pair(6, 16));
    EXPECT_EQ(readKeys(), "");
    EXPECT_FALSE(hasHotKey(kLgkKeyEsc));
    EXPECT_EQ(blockAll(), 0);
    EXPECT_EQ(LgkCtrl_State().g_bWordPredictionActive, 1);
}

// The host's selection moving is the user's sign that read mode is on: by
// then Space, the arrows and Escape are in the input method's table, so a
// key pressed at once reaches read mode instead of being held by the
// blocking and lost. From the caret and from a selection that is widened.
TEST_F(ReadManager, KeysAreHeldBeforeTheHostSelectionMoves) {
    for (const std::pair<int, int> &sel : {std::make_pair(20, 20), std::make_pair(8, 13)}) {
        SCOPED_TRACE(sel.first);
        std::vector<std::string> keysAtSelect;
        onSelect = [&]() {
            keysAtSelect.push_back(readKeys() + (hasHotKey(kLgkKeyEsc) ? "E" : ""));
        };
        ASSERT_EQ(startOn(kThree, sel.first, sel.second), 1);
        ASSERT_FALSE(keysAtSelect.empty());
        EXPECT_EQ(keysAtSelect[0], "SULRDE");
        onSelect = nullptr;
        LgkCtrl_FinishReadMode(0);
        EXPECT_EQ(readKeys(), "");
    }
}

// Read mode that cannot start after it took its keys (the region cannot be
// read) gives them back.
TEST_F(ReadManager, FailedStartGivesTheKeysBack) {
    onSelect = []() {
        nav->failSubRange = true;
        nav->ClearInternalBuffer();
    };
    EXPECT_EQ(startOn(kThree, 20, 20), 0);
    EXPECT_EQ(readKeys(), "");
    EXPECT_FALSE(hasHotKey(kLgkKeyEsc));
    EXPECT_EQ(blockAll(), 0);
    EXPECT_EQ(LgkCtrl_State().g_bReadMode, 0);
}

// The stepping keys, one sequence from the caret in "Delta": each step's
// selection, what was spoken last and the status after it. After each step
// the ends of the speeches it stopped arrive, and a single word spoken on
// request completes; none of them hands over a chunk.
TEST_F(ReadManager, SteppingByWordAndSentence) {
    ASSERT_EQ(startOn(kThree, 20, 20), 1);
    struct Step {
        const char *what;
        unsigned key;  // 0: a word callback at position `at` instead
        int at;
        std::pair<int, int> selection;
        std::u16string lastSpoken;
        int status;
        bool completes;  // the step's own speech is spoken to its end
    } const steps[] = {
        {"caret: the sentence waits", 0, -1, {18, 37}, u"", kReadNoBuffer, false},
        {"Right: its first word", kReadKeyRight, 0, {18, 23}, u"Delta", kReadStepped, true},
        {"Right: the next word", kReadKeyRight, 0, {24, 31}, u"epsilon", kReadStepped, true},
        {"Left: the previous word", kReadKeyLeft, 0, {18, 23}, u"Delta", kReadStepped, true},
        {"Up: the current sentence", kReadKeyUp, 0, {18, 37}, u"Delta", kReadNoBuffer, false},
        {"Space: reads it",
         kReadKeySpace,
         0,
         {18, 37},
         u"Delta epsilon zeta.",
         kReadSpeaking,
         false},
        {"word callback", 0, 6, {24, 31}, u"Delta epsilon zeta.", kReadSpeaking, false},
        {"Up while speaking: back to the sentence",
         kReadKeyUp,
         0,
         {18, 37},
         u"Delta epsilon zeta.",
         kReadNoBuffer,
         false},
        {"Up again: the previous sentence",
         kReadKeyUp,
         0,
         {0, 17},
         u"Delta epsilon zeta.",
         kReadNoBuffer,
         false},
        {"Down: the next sentence",
         kReadKeyDown,
         0,
         {18, 37},
         u"Delta epsilon zeta.",
         kReadNoBuffer,
         false},
        {"Down again", kReadKeyDown, 0, {38, 53}, u"Delta epsilon zeta.", kReadNoBuffer, false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        size_t before = spoken.size();
        if (s.key != 0) key(s.key);
        if (s.key == 0 && s.at >= 0) word(s.at);
        size_t after = spoken.size();
        settle();
        if (s.completes) end();
        EXPECT_EQ(spoken.size(), after);
        EXPECT_LE(after, before + 1);
        EXPECT_EQ(manager()->GetNumEndOfSpeechToIgnore(), 0);
        EXPECT_EQ(selection(), s.selection);
        EXPECT_EQ(lastSpoken(), s.lastSpoken);
        EXPECT_EQ(status(), s.status);
    }

    // Finishing after stepping leaves the caret after the last region.
    key(kLgkKeyEsc);
    EXPECT_EQ(LgkCtrl_State().g_bReadMode, 0);
    EXPECT_EQ(selection(), std::make_pair(53, 53));
    EXPECT_EQ(readKeys(), "");
}

// Space while speaking pauses at the next word; Space again resumes from
// the word highlighted last. A pause asked for on the last word holds when
// the speech ends before another word.
TEST_F(ReadManager, PauseFallsOnTheNextWordAndSpaceResumes) {
    struct Case {
        const char *what;
        bool wordAfterSpace;  // the engine reaches another word after Space
    } const cases[] = {{"another word follows", true}, {"the speech ends first", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(startOn(kThree, 20, 20), 1);
        key(kReadKeySpace);
        word(6);  // "epsilon"
        ASSERT_EQ(selection(), std::make_pair(24, 31));
        int cancelsBefore = cancels;
        key(kReadKeySpace);
        EXPECT_EQ(status(), kReadPausing);
        if (c.wordAfterSpace) {
            word(14);
            EXPECT_EQ(cancels, cancelsBefore + 1);
            settle();
        } else {
            end();
        }
        EXPECT_EQ(status(), kReadStepped);
        EXPECT_EQ(selection(), std::make_pair(24, 31));
        EXPECT_EQ(manager()->GetNumEndOfSpeechToIgnore(), 0);
        size_t before = spoken.size();

        key(kReadKeySpace);
        ASSERT_EQ(spoken.size(), before + 1);
        EXPECT_EQ(lastSpoken(), u"epsilon zeta.");
        EXPECT_EQ(status(), kReadSpeaking);
        LgkCtrl_FinishReadMode(0);
    }
}

// A single step spoken on request is followed by its own end callback and,
// when it cut a speech short, by that speech's end too: both are absorbed
// and do not hand over a chunk.
TEST_F(ReadManager, StepEndCallbacksAreIgnored) {
    struct Case {
        const char *what;
        bool speaking;  // automatic speech in progress at the key
        unsigned key;
        int ignored;
    } const cases[] = {
        {"Right while speaking", true, kReadKeyRight, 2},
        {"Right when quiet", false, kReadKeyRight, 1},
        {"Left while speaking", true, kReadKeyLeft, 2},
        {"Left when quiet", false, kReadKeyLeft, 1},
    };
    const std::u16string doc = longSentence();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(startOn(doc, 100, 100), 1);
        if (c.speaking) {
            key(kReadKeySpace);
            word(100);
        } else {
            // A word to step back from.
            nav->selStart = 100, nav->selEnd = 109;
        }
        key(c.key);
        EXPECT_EQ(manager()->GetNumEndOfSpeechToIgnore(), c.ignored);
        size_t before = spoken.size();
        settle();
        end();
        EXPECT_EQ(spoken.size(), before);
        EXPECT_EQ(manager()->GetNumEndOfSpeechToIgnore(), 0);
        EXPECT_EQ(status(), kReadStepped);
        EXPECT_EQ(LgkCtrl_State().g_bReadMode, 1);
        LgkCtrl_FinishReadMode(0);
    }
}

// A chunk that cannot be read stops the reading where it is; Space then
// tries again from the word highlighted last instead of waiting for a
// speech that never comes.
TEST_F(ReadManager, UnreadableChunkStopsAndSpaceRetries) {
    const std::u16string doc = longSentence();
    ASSERT_EQ(startOn(doc, 0, 0), 1);
    key(kReadKeySpace);
    word(100);
    nav->failSubRange = true;
    nav->ClearInternalBuffer();
    end();
    EXPECT_EQ(status(), kReadStepped);
    size_t before = spoken.size();
    key(kReadKeySpace);  // still unreadable: nothing spoken, still stepped
    EXPECT_EQ(spoken.size(), before);
    EXPECT_EQ(status(), kReadStepped);
    nav->failSubRange = false;
    key(kReadKeySpace);
    ASSERT_EQ(spoken.size(), before + 1);
    EXPECT_EQ(lastSpoken(), doc.substr(100, 289));
    EXPECT_EQ(status(), kReadSpeaking);
}

}  // namespace
