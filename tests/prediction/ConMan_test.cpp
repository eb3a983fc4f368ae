// Tests of the typing context: typed key sequences against the partial word,
// the previous word and its delimiter, the previous-word run, the last
// sentence and the keystroke flags; the ring's wrap-around, the block table's
// limits and the batch refill.
#include "prediction/ConMan.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/TestText.h"

namespace {

const char16_t kBksp = 0x08;

// The five sentence delimiters the logic controller gives.
const std::u16string kSentenceDelims = u".?!\r\n";

void typeText(const std::u16string &keys) {
    for (char16_t ch : keys) ConMan_NewCharacter(ch);
}

// Every query result is read into a heap buffer of exactly the documented
// size, so that a write past it shows under the address sanitizer.
std::u16string context(int *nUnitsOut = nullptr) {
    std::vector<unsigned short> dest(kConManWordBufferUnits, 0xEEEE);
    int nUnits = ConMan_GetContext(dest.data());
    if (nUnitsOut) *nUnitsOut = nUnits;
    return TestText(dest.data());
}

std::u16string contextWithPeriods() {
    std::vector<unsigned short> dest(kConManWordBufferUnits, 0xEEEE);
    ConMan_GetContextIncludingPeriods(dest.data());
    return TestText(dest.data());
}

std::u16string previousWord(char16_t *delimiterOut = nullptr, int *nUnitsOut = nullptr) {
    std::vector<unsigned short> dest(kConManWordBufferUnits, 0xEEEE);
    unsigned short delimiter = 0;
    int nUnits = ConMan_GetPreviousWord(dest.data(), &delimiter);
    if (delimiterOut) *delimiterOut = delimiter;
    if (nUnitsOut) *nUnitsOut = nUnits;
    EXPECT_EQ(static_cast<size_t>(nUnits), TestText(dest.data()).size());
    return TestText(dest.data());
}

// The previous-word run, or "<none>" when the call fails.
std::u16string previousRun(int wordsBack, int capacity = 500) {
    std::vector<unsigned short> dest(capacity > 0 ? capacity : 1, 0xEEEE);
    if (!ConMan_GetLongestPossiblePrevWordString(wordsBack, dest.data(), capacity)) {
        EXPECT_EQ(0, capacity > 0 ? dest[0] : 0);
        return u"<none>";
    }
    return TestText(dest.data());
}

// Blocks older..newer, or "<fail>".
std::u16string blocks(int older, int newer, int capacity = 500) {
    std::vector<unsigned short> dest(capacity, 0xEEEE);
    if (!ConMan_GetStringContainingBlocks(older, newer, dest.data(), capacity)) {
        EXPECT_EQ(0, dest[0]);
        return u"<fail>";
    }
    return TestText(dest.data());
}

std::u16string keystrokeBuffer() {
    std::vector<unsigned short> dest(kConManRingUnits, 0xEEEE);
    EXPECT_EQ(1, ConMan_GetKeystrokeBuffer(dest.data(), kConManRingUnits));
    return TestText(dest.data());
}

std::u16string sentence(int maxLength, int *flagOut, int *nUnitsOut) {
    std::vector<unsigned short> dest(maxLength > 0 ? maxLength : 1, maxLength > 0 ? 0xEEEE : 0);
    *nUnitsOut = ConMan_GetPreviousSentence(dest.data(), maxLength, flagOut);
    return TestText(dest.data());
}

class ConMan : public ::testing::Test {
protected:
    void SetUp() override {
        ConMan_Init(TestWide(kSentenceDelims));
        ConMan_MarkBufferLocationW(1);  // no mark left over from an earlier test
    }
};

// ---- Words -------------------------------------------------------------------

struct WordCase {
    std::u16string keys;
    std::u16string context;
    std::u16string previousWord;
    char16_t delimiter;  // 0: not checked
    std::u16string run;  // ConMan_GetLongestPossiblePrevWordString(0, ...)
};

TEST_F(ConMan, WordsBeforeTheCaret) {
    const std::u16string x45(45, u'x');
    const std::u16string x46(46, u'x');
    const WordCase cases[] = {
        {u"", u"", u"", 0, u"<none>"},
        {u"ca", u"ca", u"", 0, u"<none>"},
        {u"the big dog ca", u"ca", u"dog", u' ', u"the big dog"},
        {u"the, big dog ca", u"ca", u"dog", u' ', u"big dog"},
        {u"the big dog ", u"", u"dog", u' ', u"the big dog"},
        {u"Hello, wor", u"wor", u"Hello", u',', u"<none>"},
        {u"one  two", u"two", u"one", u' ', u"<none>"},
        {u"one\ttwo", u"two", u"one", u'\t', u"<none>"},
        {u"123 4", u"4", u"123", u' ', u"123"},
        // Hyphens join words only between two word characters.
        {u"well-known", u"well-known", u"", 0, u"<none>"},
        {u"a well-known fa", u"fa", u"well-known", u' ', u"a well-known"},
        {u"well-", u"well-", u"", 0, u"<none>"},
        {u"well- ", u"", u"well", u'-', u"<none>"},
        {u"-known", u"known", u"", 0, u"<none>"},
        {u"x -y", u"y", u"x", u' ', u"<none>"},
        // Apostrophes in every form are word characters, stored as U+0027.
        {u"don't", u"don't", u"", 0, u"<none>"},
        {u"don\u2019t", u"don't", u"", 0, u"<none>"},
        {u"rock`n", u"rock'n", u"", 0, u"<none>"},
        {u"l\u00B4a", u"l'a", u"", 0, u"<none>"},
        {u"'quoted' wo", u"wo", u"'quoted'", u' ', u"'quoted'"},
        // A no-break space is a space.
        {u"big\u00A0dog", u"dog", u"big", u' ', u"big"},
        // Backspace.
        {u"abc\b\bx", u"ax", u"", 0, u"<none>"},
        {u"the dog \b", u"dog", u"the", u' ', u"the"},
        {u"the dog\b\b\b", u"", u"the", u' ', u"the"},
        {u"\b\bab", u"ab", u"", 0, u"<none>"},
        // Words of 45 units are words; longer runs are none.
        {x45, x45, u"", 0, u"<none>"},
        {x46, u"", u"", 0, u"<none>"},
        {x45 + u" ab", u"ab", x45, u' ', x45},
        {x46 + u" ab", u"ab", u"", 0, x46},
    };
    for (const WordCase &c : cases) {
        SCOPED_TRACE(std::string(c.keys.begin(), c.keys.end()));
        ConMan_Clear();
        typeText(c.keys);
        int nUnits = -1;
        EXPECT_EQ(c.context, context(&nUnits));
        EXPECT_EQ(c.context.size(), static_cast<size_t>(nUnits));
        char16_t delimiter = 0;
        EXPECT_EQ(c.previousWord, previousWord(&delimiter));
        if (c.delimiter != 0) {
            EXPECT_EQ(c.delimiter, delimiter);
        }
        EXPECT_EQ(c.run, previousRun(0));
    }
}

TEST_F(ConMan, PreviousWordRunEndsWordsBack) {
    struct Case {
        std::u16string keys;
        int wordsBack;
        std::u16string run;
    } const cases[] = {
        // After a completed word (the controller's call) the run ends
        // before that word.
        {u"the big dog ", 1, u"the big"},
        {u"the big dog", 1, u"the"},
        {u"the big dog ca", 1, u"the big"},
        {u"the big dog ca", 2, u"the"},
        {u"the big dog ca", 3, u"<none>"},
        {u"the big dog ca", -1, u"<none>"},
        {u"the big dog ca", 1000000, u"<none>"},
        // Sixteen recorded blocks: seven words of a run inside a word,
        // eight after a delimiter.
        {u"a b c d e f g h i j ca", 0, u"d e f g h i j"},
        {u"a b c d e f g h i j ", 0, u"c d e f g h i j"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.keys.begin(), c.keys.end()) + " back " +
                     std::to_string(c.wordsBack));
        ConMan_Clear();
        typeText(c.keys);
        EXPECT_EQ(c.run, previousRun(c.wordsBack));
    }
    ConMan_Clear();
    typeText(u"the big dog ca");
    EXPECT_EQ(u"<none>", previousRun(0, 11));  // "the big dog" needs 12 units
    EXPECT_EQ(u"the big dog", previousRun(0, 12));
    EXPECT_EQ(u"<none>", previousRun(0, 0));
    EXPECT_EQ(0, ConMan_GetLongestPossiblePrevWordString(0, nullptr, 100));
}

TEST_F(ConMan, ContextIncludingPeriods) {
    const struct {
        std::u16string keys, context, withPeriods;
    } cases[] = {
        {u"e.g", u"g", u"e.g"},
        {u"see e.g.", u"", u"e.g."},
        {u"end. ", u"", u""},
        {u"a,b.c", u"c", u"b.c"},
        {std::u16string(40, u'x') + u"......", u"", u""},  // 46 units
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.keys.begin(), c.keys.end()));
        ConMan_Clear();
        typeText(c.keys);
        EXPECT_EQ(c.context, context());
        EXPECT_EQ(c.withPeriods, contextWithPeriods());
    }
}

// ---- Keystroke flags -------------------------------------------------------------

TEST_F(ConMan, FlagsOfTheLastKeystroke) {
    const std::u16string x45(45, u'x');
    const struct {
        std::u16string keys;
        int word, sentence, dblSpace;
    } cases[] = {
        {u"Hi", 0, 0, 0},
        {u"Hi ", 1, 0, 0},
        {u"Hi,", 1, 0, 0},
        {u"Hi.", 1, 0, 0},
        {u"Hi. ", 0, 1, 0},
        {u"Hi.  ", 0, 0, 1},
        {u"Hi.   ", 0, 0, 0},
        {u"Hi.\n", 0, 1, 0},
        {u"Hi?\r", 0, 1, 0},
        {u"Hi!\t", 0, 1, 0},
        {u"Hi\n", 1, 0, 0},
        {u"Hi  ", 0, 0, 0},
        {u" ", 0, 0, 0},
        {u".", 0, 0, 0},
        // Backspace clears every flag, so does an ignored control character.
        {u"Hi. \b", 0, 0, 0},
        {u"Hi. \x01", 0, 0, 0},
        // A no-break space is white space.
        {u"Hi.\u00A0", 0, 1, 0},
        // Apostrophes do not end words.
        {u"don'", 0, 0, 0},
        {u"don\u2019", 0, 0, 0},
        // A hyphen right after a word goes on with it ("well-known").
        {u"well-", 0, 0, 0},
        {u"well-k", 0, 0, 0},
        {u"well- ", 1, 0, 0},
        {u"well--", 1, 0, 0},
        {u"a -", 0, 0, 0},
        // 46 units are no word.
        {x45 + u" ", 1, 0, 0},
        {x45 + u"x ", 0, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.keys.begin(), c.keys.end()));
        ConMan_Clear();
        typeText(c.keys);
        EXPECT_EQ(c.word, ConMan_IsCompleteWord());
        EXPECT_EQ(c.sentence, ConMan_IsCompleteSentence());
        EXPECT_EQ(c.dblSpace, ConMan_IsDblSpaceCompleteSentence());
    }
}

// When a keystroke completes a word, the logic controller reads that word as
// block 1 and the delimiter run before it as block 2.
TEST_F(ConMan, CompletedWordIsBlockOne) {
    const struct {
        std::u16string keys, word, before;
    } cases[] = {
        {u"the big ", u"big", u" "},  {u"so, don't.", u"don't", u", "},
        {u"a well- ", u"well", u" "}, {u"a well-known ", u"well-known", u" "},
        {u"a well--", u"well", u" "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.keys.begin(), c.keys.end()));
        ConMan_Clear();
        for (char16_t ch : c.keys) {
            ConMan_NewCharacter(ch);
            if (ConMan_IsCompleteWord()) {
                EXPECT_EQ(0, IsBlockWordDelimiter(1));
                EXPECT_EQ(1, IsBlockWordDelimiter(0));
            }
        }
        ASSERT_EQ(1, ConMan_IsCompleteWord());
        EXPECT_EQ(c.word, blocks(1, 1));
        EXPECT_EQ(c.before, blocks(2, 2));
    }
}

// ---- Characters stored -------------------------------------------------------------

TEST_F(ConMan, MapsAndIgnoresCharacters) {
    typeText(u"a`b\u2019c\u00B4d\u02BCe\u0092f\u00D5g\u00A0h");
    EXPECT_EQ(u"a'b'c'd'e'f'g h", keystrokeBuffer());

    ConMan_Clear();
    for (unsigned ch = 0; ch < 0x20; ++ch) ConMan_NewCharacter(static_cast<unsigned short>(ch));
    ConMan_NewCharacter(0x7F);
    // Backspace removed nothing from the empty ring; TAB, LF and CR stay.
    EXPECT_EQ(u"\t\n\r", keystrokeBuffer());

    std::set<unsigned> ignored;
    for (unsigned ch = 0; ch <= 0xFFFF; ++ch) {
        if (ConMan_ShouldIgnoreW(static_cast<unsigned short>(ch))) ignored.insert(ch);
    }
    std::set<unsigned> expected = {0x0B, 0x0C, 0x7F};
    for (unsigned ch = 0; ch <= 0x07; ++ch) expected.insert(ch);
    for (unsigned ch = 0x0E; ch <= 0x1F; ++ch) expected.insert(ch);
    EXPECT_EQ(expected, ignored);
}

TEST_F(ConMan, PunctuationSet) {
    std::set<unsigned> found;
    for (unsigned ch = 0; ch <= 0xFFFF; ++ch) {
        if (ConMan_IsPunctuationW(static_cast<unsigned short>(ch))) found.insert(ch);
    }
    const std::u16string list = u"$%#@^+.,;:\"\u00AB\u00BB/?[]{}\\|()*&!\n\f\t";
    EXPECT_EQ(std::set<unsigned>(list.begin(), list.end()), found);
    EXPECT_EQ(29u, found.size());
}

// ---- Sentences -------------------------------------------------------------------

TEST_F(ConMan, PreviousSentence) {
    const struct {
        std::u16string keys;
        int maxLength;
        std::u16string text;
        int boundary;
    } cases[] = {
        {u"", 298, u"", 0},
        {u"One. Two three. ", 298, u"Two three.", 1},
        {u"One. Two three.  ", 298, u"Two three.", 1},
        {u"One. Two three.\n", 298, u"Two three.", 1},
        {u"Two three", 298, u"Two three", 0},
        {u"Hi.", 298, u"Hi.", 0},
        {u"One. Two", 298, u"Two", 1},
        {u"One.  Two", 298, u"Two", 1},
        {u"One.\nTwo", 298, u"Two", 1},
        {u"One.\r\nTwo", 298, u"Two", 1},
        {u"One? Two! Three", 298, u"Three", 1},
        {u"One.Two", 298, u"One.Two", 0},
        {u"One. Two ", 298, u"Two ", 1},
        // Nothing after the boundary: an empty sentence, never a wrap round
        // the ring.
        {u"Hi.\n\n", 298, u"", 1},
        {u"Hi.\n\n", 1000, u"", 1},
        {u"Hi. \n", 298, u"\n", 1},
        // The sentence must be shorter than maxLength.
        {u"One. Two three", 10, u"Two three", 1},
        {u"One. Two three", 9, u"", 1},
        {u"Two", 0, u"", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.keys.begin(), c.keys.end()) + " max " +
                     std::to_string(c.maxLength));
        ConMan_Clear();
        typeText(c.keys);
        int flag = -1, nUnits = -1;
        EXPECT_EQ(c.text, sentence(c.maxLength, &flag, &nUnits));
        EXPECT_EQ(c.text.size(), static_cast<size_t>(nUnits));
        EXPECT_EQ(c.boundary, flag);
    }
}

TEST_F(ConMan, BeginningOfSentence) {
    const struct {
        std::u16string keys;
        int atBeginning;
    } cases[] = {
        {u"", 0},    {u"Hi. ", 1}, {u"Hi.\n", 1}, {u"Hi.  \t", 1}, {u"Hi.", 0},
        {u"Hi ", 0}, {u"   ", 0},  {u"\n", 0},    {u"Hi. x", 0},   {u"Hi, ", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.keys.begin(), c.keys.end()));
        ConMan_Clear();
        typeText(c.keys);
        EXPECT_EQ(c.atBeginning, ConMan_AtBeginningOfSentence());
    }
    EXPECT_EQ(1, ConMan_IsSentenceDelimiter(TestWide(u". x")));
    EXPECT_EQ(1, ConMan_IsSentenceDelimiter(TestWide(u"?\n")));
    EXPECT_EQ(0, ConMan_IsSentenceDelimiter(TestWide(u".x")));
    EXPECT_EQ(0, ConMan_IsSentenceDelimiter(TestWide(u".")));
    EXPECT_EQ(0, ConMan_IsSentenceDelimiter(TestWide(u", ")));
    EXPECT_EQ(1, ConMan_IsDblSpaceSentenceDelimiter(TestWide(u"!  ")));
    EXPECT_EQ(0, ConMan_IsDblSpaceSentenceDelimiter(TestWide(u". x")));
    EXPECT_EQ(0, ConMan_IsDblSpaceSentenceDelimiter(TestWide(u". ")));
    EXPECT_EQ(0, ConMan_IsDblSpaceSentenceDelimiter(TestWide(u".")));
}

// The sentence delimiters are those given to ConMan_Init, at most twenty.
TEST_F(ConMan, SentenceDelimitersFromInit) {
    ConMan_Init(TestWide(u";"));
    typeText(u"a. ");
    EXPECT_EQ(0, ConMan_IsCompleteSentence());
    typeText(u"b; ");
    EXPECT_EQ(1, ConMan_IsCompleteSentence());

    // Twenty-one characters: the last one is not kept.
    ConMan_Init(TestWide(u"abcdefghijklmnopqrst."));
    typeText(u"x. ");
    EXPECT_EQ(0, ConMan_IsCompleteSentence());
    typeText(u"t ");
    EXPECT_EQ(1, ConMan_IsCompleteSentence());

    ConMan_Init(nullptr);
    typeText(u"x. ");
    EXPECT_EQ(0, ConMan_IsCompleteSentence());
}

// ---- Context loss and the batch refill ---------------------------------------------

TEST_F(ConMan, ClearLosesTheTextButKeepsTheDelimiters) {
    typeText(u"the big dog ca");
    ConMan_Clear();
    EXPECT_EQ(u"", keystrokeBuffer());
    EXPECT_EQ(u"", context());
    EXPECT_EQ(u"", previousWord());
    EXPECT_EQ(1, IsBlockWordDelimiter(0));  // the empty ring's one block, start -1
    EXPECT_EQ(0, IsBlockWordDelimiter(1));
    unsigned short last = 0;
    EXPECT_EQ(0, ConMan_GetLastCharacterInBuffer(&last));
    typeText(u"Hi. ");
    EXPECT_EQ(1, ConMan_IsCompleteSentence());
    ASSERT_EQ(1, ConMan_GetLastCharacterInBuffer(&last));
    EXPECT_EQ(u' ', last);
}

// A refill in one batch answers every query as the same text typed key by
// key does.
TEST_F(ConMan, BatchRefillMatchesTyping) {
    const std::u16string texts[] = {
        u"the big dog ca",      u"a well-known fact. ",
        u"One. Two three",      u"well-",
        u"so, don't stop  now", std::u16string(300, u'z') + u" a b c d e f g h i j k",
    };
    for (const std::u16string &text : texts) {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        ConMan_Clear();
        typeText(text);
        const std::u16string ctx = context(), word = previousWord(), run0 = previousRun(0),
                             run1 = previousRun(1), all = blocks(15, 0, 500);
        int flag = 0, nUnits = 0;
        const std::u16string sent = sentence(298, &flag, &nUnits);

        ConMan_Clear();
        ConMan_BeginBatchBuffering();
        typeText(text);
        EXPECT_EQ(1, ConMan_EndBatchBuffering());
        EXPECT_EQ(ctx, context());
        EXPECT_EQ(word, previousWord());
        EXPECT_EQ(run0, previousRun(0));
        EXPECT_EQ(run1, previousRun(1));
        EXPECT_EQ(all, blocks(15, 0, 500));
        int flag2 = 0;
        EXPECT_EQ(sent, sentence(298, &flag2, &nUnits));
        EXPECT_EQ(flag, flag2);
    }
}

// While a batch is loading, and after the raw ring primitives, the block
// table is stale; block queries must fail rather than copy from a start of
// -1 or beyond.
TEST_F(ConMan, StaleBlockTableIsNeverFollowed) {
    ConMan_BeginBatchBuffering();
    typeText(u"the dog");
    EXPECT_EQ(u"<fail>", blocks(0, 0));
    EXPECT_EQ(u"", previousWord());
    EXPECT_EQ(u"<none>", previousRun(0));
    EXPECT_EQ(u"dog", context());  // the partial word does not use the table
    ConMan_EndBatchBuffering();
    EXPECT_EQ(u"dog", blocks(0, 0));

    ConMan_Clear();
    ConMan_qAddTail(u'a');
    ConMan_qAddTail(u' ');
    EXPECT_EQ(u"<fail>", blocks(0, 0));
    EXPECT_EQ(u"", previousWord());
}

// ---- Blocks ------------------------------------------------------------------

TEST_F(ConMan, StringContainingBlocks) {
    EXPECT_EQ(u"", blocks(0, 0));  // an empty ring: success, empty
    EXPECT_EQ(0, ConMan_GetStringContainingBlocks(0, 0, nullptr, 10));

    typeText(u"ab, cd ef");  // blocks: 0 "ef", 1 " ", 2 "cd", 3 ", ", 4 "ab"
    EXPECT_EQ(u"ef", blocks(0, 0));
    EXPECT_EQ(u"cd ef", blocks(2, 0));
    EXPECT_EQ(u"ab, cd", blocks(4, 2));
    EXPECT_EQ(u"ab, cd ef", blocks(4, 0));
    EXPECT_EQ(u"ab, cd ef", blocks(4, 0, 10));
    EXPECT_EQ(u"<fail>", blocks(4, 0, 9));  // the terminator needs a unit
    EXPECT_EQ(u"<fail>", blocks(5, 0));     // not recorded
    EXPECT_EQ(u"<fail>", blocks(-1, 0));
    EXPECT_EQ(u"<fail>", blocks(2, -1));  // no block before block 0
    EXPECT_EQ(u"<fail>", blocks(0, 2));   // older must not be newer
    EXPECT_EQ(u"<fail>", blocks(2, 3));

    EXPECT_EQ(0, IsBlockWordDelimiter(0));
    EXPECT_EQ(1, IsBlockWordDelimiter(3));
    EXPECT_EQ(0, IsBlockWordDelimiter(4));
    EXPECT_EQ(0, IsBlockWordDelimiter(5));
    EXPECT_EQ(0, IsBlockWordDelimiter(-1));

    // Twenty words: only the sixteen newest blocks are recorded.
    ConMan_Clear();
    typeText(u"a b c d e f g h i j k l m n o p q r s t");
    EXPECT_EQ(u" m n o p q r s t", blocks(15, 0));
    EXPECT_EQ(u"<fail>", blocks(16, 0));
}

// ---- The ring ----------------------------------------------------------------

TEST_F(ConMan, RingHoldsTheNewest499Characters) {
    std::u16string typed;
    for (int i = 0; i < 499; ++i) typed.push_back(static_cast<char16_t>(u'a' + i % 26));
    typeText(typed);
    EXPECT_EQ(typed, keystrokeBuffer());
    EXPECT_EQ(0, ConMan_qGetFirst());
    EXPECT_EQ(498, ConMan_qGetLast());

    typeText(u"Z");  // the 500th drops the oldest
    typed = typed.substr(1) + u"Z";
    EXPECT_EQ(typed, keystrokeBuffer());
    EXPECT_EQ(1, ConMan_qGetFirst());
    EXPECT_EQ(499, ConMan_qGetLast());
    std::vector<unsigned short> dest(499, 0xEEEE);
    EXPECT_EQ(0, ConMan_GetKeystrokeBuffer(dest.data(), 499));
    EXPECT_EQ(0, dest[0]);
    EXPECT_EQ(0, ConMan_GetKeystrokeBuffer(nullptr, 500));
    EXPECT_EQ(0, ConMan_GetKeystrokeBuffer(dest.data(), 0));

    // One block of 499 letters filling the whole ring.
    ConMan_Clear();
    const std::u16string letters(700, u'q');
    typeText(letters);
    EXPECT_EQ(letters.substr(0, 499), blocks(0, 0));
    EXPECT_EQ(u"", context());
}

// Words and sentences read across the ring's end (index 499 to 0) and
// after the oldest characters were dropped.
TEST_F(ConMan, WordsAndSentencesAcrossTheWrap) {
    std::u16string filler;
    while (filler.size() < 492) filler += u"zz, ";
    filler += u"zz,";  // 495 units: the words below cross index 499
    typeText(filler + u" the big dog ca");
    EXPECT_EQ(u"ca", context());
    char16_t delimiter = 0;
    EXPECT_EQ(u"dog", previousWord(&delimiter));
    EXPECT_EQ(u' ', delimiter);
    EXPECT_EQ(u"the big dog", previousRun(0));
    EXPECT_EQ(u"the big dog ca", blocks(6, 0));

    ConMan_Clear();
    typeText(filler + u" End. Next one");
    int flag = 0, nUnits = 0;
    EXPECT_EQ(u"Next one", sentence(298, &flag, &nUnits));
    EXPECT_EQ(1, flag);

    // No boundary in the ring: the sentence runs from the oldest character
    // and is too long for the controller's 298 units.
    ConMan_Clear();
    typeText(filler + u" no end");
    EXPECT_EQ(u"", sentence(298, &flag, &nUnits));
    EXPECT_EQ(0, nUnits);
    EXPECT_EQ(0, flag);
    EXPECT_EQ(499u, sentence(500, &flag, &nUnits).size());
}

TEST_F(ConMan, RingPrimitives) {
    EXPECT_EQ(-1, ConMan_qGetFirst());
    EXPECT_EQ(-1, ConMan_qGetLast());
    EXPECT_EQ(-1, ConMan_qGetNext(-1));
    EXPECT_EQ(-1, ConMan_qGetPrev(-1));
    EXPECT_EQ(-1, ConMan_qGetNext(0));
    unsigned short out = 0;
    EXPECT_EQ(0, ConMan_qRemoveTail(&out));

    ConMan_qAddTail(0x01);  // stored as it is
    ConMan_qAddTail(u'b');
    ConMan_qAddTail(u'c');
    EXPECT_EQ(0, ConMan_qGetFirst());
    EXPECT_EQ(2, ConMan_qGetLast());
    EXPECT_EQ(0, ConMan_qGetNext(-5));
    EXPECT_EQ(1, ConMan_qGetNext(0));
    EXPECT_EQ(-1, ConMan_qGetNext(2));
    EXPECT_EQ(-1, ConMan_qGetNext(500));
    EXPECT_EQ(2, ConMan_qGetPrev(-1));
    EXPECT_EQ(1, ConMan_qGetPrev(2));
    EXPECT_EQ(-1, ConMan_qGetPrev(0));
    EXPECT_EQ(-1, ConMan_qGetPrev(500));
    ASSERT_EQ(1, ConMan_qRemoveTail(&out));
    EXPECT_EQ(u'c', out);
    ASSERT_EQ(1, ConMan_qRemoveTail(&out));
    ASSERT_EQ(1, ConMan_qRemoveTail(&out));
    EXPECT_EQ(0x01, out);
    EXPECT_EQ(0, ConMan_qRemoveTail(&out));

    EXPECT_EQ(3, ConMan_qNumChars(0, 2));
    EXPECT_EQ(4, ConMan_qNumChars(498, 1));
    EXPECT_EQ(1, ConMan_qNumChars(7, 7));
    EXPECT_EQ(0, ConMan_inch(499));
    EXPECT_EQ(1, ConMan_inch(0));
    EXPECT_EQ(499, ConMan_dech(0));
    EXPECT_EQ(498, ConMan_dech(499));

    EXPECT_EQ(1, ConMan_SimulateKeystroke(u'x'));
    EXPECT_EQ(u"x", keystrokeBuffer());
}

TEST_F(ConMan, BufferFromMark) {
    auto fromMark = [](int capacity = 100) -> std::u16string {
        std::vector<unsigned short> dest(capacity > 0 ? capacity : 1, 0xEEEE);
        if (!ConMan_GetBufferFromMark(dest.data(), capacity)) return u"<fail>";
        return TestText(dest.data());
    };
    typeText(u"hello");
    const struct {
        int n;
        std::u16string text;
    } marks[] = {{1, u"o"}, {3, u"llo"}, {5, u"hello"}, {6, u""}, {0, u""}, {-2, u""}};
    for (const auto &m : marks) {
        SCOPED_TRACE(m.n);
        EXPECT_EQ(1, ConMan_MarkBufferLocationW(m.n));
        EXPECT_EQ(m.text, fromMark());
    }
    ConMan_MarkBufferLocationW(3);
    typeText(u" you");
    EXPECT_EQ(u"llo you", fromMark());
    EXPECT_EQ(u"<fail>", fromMark(7));
    EXPECT_EQ(u"llo you", fromMark(8));
    // Characters removed from under the mark leave nothing after it.
    typeText(std::u16string(7, kBksp));
    EXPECT_EQ(u"", fromMark());
    typeText(u"p");
    ConMan_MarkBufferLocationW(1);
    ConMan_Clear();
    EXPECT_EQ(u"", fromMark());
}

}  // namespace
