// Tests of the text navigator base over a fake navigator: characters
// through the window, words and sentences, the highlight steps, the word at
// the caret, and hosts that fail or report ranges that do not hold.
#include "host/navigator/TextNavigator.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "controller/LgkCtrl.h"
#include "store/TVXDictManWords.h"
#include "tests/host/navigator/FakeTextNavigator.h"
#include "tests/store/TVXDictManFixture.h"
#include "tests/support/TestText.h"

namespace {

// The delimiter sets the navigator factory gives every navigator.
const std::u16string kSentenceSet = u".!?\r\n";
// The hyphen is listed as a delimiter, yet the word search treats it as part of a word when it
// stands between letters. The apostrophe is not listed at all.
const std::u16string kWordSet = u" ,.!-\r\n";

std::u16string textOf(const CFlexStr<unsigned short> &s) { return TestText(s); }

// A navigator over document, with the factory's delimiters, bound as a
// concrete navigator binds (limits and selection read).
struct Nav : FakeTextNavigator {
    // Delimiters go in first, then Init reads the limits and selection while the failure switches
    // are still off. Tests set a switch afterwards, so a failure they see comes from the later
    // call and not from binding.
    explicit Nav(const std::u16string &document) : FakeTextNavigator(document) {
        SetDelimiters(TestWide(kSentenceSet), TestWide(kWordSet));
        Init();
    }
};

// "[start,end)" or "fail", so that a table row reads in one line.
typedef int (CTextNavigatorW::*FindOp)(int, int *, int *);

std::string rangeOf(CTextNavigatorW &nav, FindOp op, int position) {
    // The start values show up in the result if an operation reports success without writing its
    // outputs: the row would then read "[-7,-7)".
    int start = -7, end = -7;
    if (!(nav.*op)(position, &start, &end)) return "fail";
    return "[" + std::to_string(start) + "," + std::to_string(end) + ")";
}

struct FindCase {
    const char *what;
    std::u16string document;
    int position;
    std::string expected;
};

// A new navigator for each row keeps one row's text window from serving the next.
void runFindTable(FindOp op, const std::vector<FindCase> &cases) {
    for (const FindCase &c : cases) {
        SCOPED_TRACE(c.what);
        Nav nav(c.document);
        EXPECT_EQ(c.expected, rangeOf(nav, op, c.position));
    }
}

// A document of n letters a..z repeated, so that every unit tells its
// position modulo 26.
std::u16string letters(int n) {
    std::u16string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char16_t>(u'a' + i % 26));
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// Words

TEST(TextNavigator, FindCurrentWord) {
    // A delimiter right after a word counts as that word, so a caret behind "ab" in "ab cd" gives
    // [0,2). A delimiter with no word directly before it gives an empty range at the position, as
    // [3,3) between two spaces. Positions outside the document are clamped to its first or last
    // unit: 99 in the five units of "ab cd" becomes 4, inside "cd".
    runFindTable(&CTextNavigatorW::FindCurrentWord,
                 {
                     {"inside a word", u"ab cd", 4, "[3,5)"},
                     {"on the delimiter right after a word", u"ab cd", 2, "[0,2)"},
                     {"between two spaces", u"ab  cd", 3, "[3,3)"},
                     {"first unit of the document", u"ab cd", 0, "[0,2)"},
                     {"document starts with a space", u" ab", 0, "[0,0)"},
                     {"word after a leading space", u" ab", 2, "[1,3)"},
                     {"beyond the end clamps onto the last unit", u"ab cd", 99, "[3,5)"},
                     {"before the start clamps onto the first", u"ab cd", -5, "[0,2)"},
                     {"apostrophes inside a word join it", u"rock'n'roll on", 5, "[0,11)"},
                     {"leading apostrophe belongs to the word", u"'tis so", 2, "[0,4)"},
                     {"a hyphen between letters joins", u"well-known fact", 2, "[0,10)"},
                     {"a hyphen after a space delimits", u"a -b", 3, "[3,4)"},
                     {"typographic apostrophe is an apostrophe", u"it\u2019s ok", 1, "[0,4)"},
                     {"empty document", u"", 0, "fail"},
                 });
}

TEST(TextNavigator, FindPreviousWord) {
    // The search goes back to the start of the current word and then over the delimiters before
    // it, however many there are: from 6 in "one, two" it crosses the space and the comma to
    // [0,3). When no word precedes, the call fails and gives no empty range.
    runFindTable(&CTextNavigatorW::FindPreviousWord,
                 {
                     {"inside the second word", u"one two", 5, "[0,3)"},
                     {"first unit of the second word", u"one two", 4, "[0,3)"},
                     {"on the space after the first", u"one two", 3, "[0,3)"},
                     {"third word", u"one two six", 9, "[4,7)"},
                     {"one-letter first word", u"a b", 2, "[0,1)"},
                     {"at the document start", u"one two", 0, "fail"},
                     // The backward scan runs off the start inside the first
                     // word: there is no word before it (not "o").
                     {"inside the first word", u"one two", 1, "fail"},
                     {"only delimiters before", u"  b", 2, "fail"},
                     // The leading space is no part of the word before.
                     {"document starts with a space", u" ab cd", 4, "[1,3)"},
                     {"after a comma", u"one, two", 6, "[0,3)"},
                     {"empty document", u"", 0, "fail"},
                 });
}

TEST(TextNavigator, FindNextWord) {
    // Running out of words is not a failure here, unlike in the backward search. The call succeeds
    // with an empty range at the document's end, [7,7) for "one two", so a caller has to test for
    // an empty range as well as for the return value.
    runFindTable(&CTextNavigatorW::FindNextWord,
                 {
                     {"from the first word", u"one two", 0, "[4,7)"},
                     {"across a comma and a space", u"one, two", 1, "[5,8)"},
                     {"from a delimiter", u"one  two", 3, "[5,8)"},
                     {"from the last word", u"one two", 5, "[7,7)"},
                     {"beyond the end", u"ab", 99, "[2,2)"},
                     {"empty document", u"", 0, "fail"},
                 });
}

// ---------------------------------------------------------------------------
// Sentences (no vocabulary is loaded: no word counts as an abbreviation)

TEST(TextNavigator, FindCurrentSentence) {
    // A sentence includes its closing mark but not the space behind it: "One. Two." splits into
    // [0,4) and [5,9), and the space at 4 counts towards the sentence that follows. If nothing but
    // delimiters follows, the sentence before is taken, so 9 in "Hi. Bye.  " gives [4,8). A period
    // ends a sentence when no letter comes directly after it.
    runFindTable(&CTextNavigatorW::FindCurrentSentence,
                 {
                     {"first sentence", u"One. Two.", 1, "[0,4)"},
                     {"second sentence", u"One. Two.", 6, "[5,9)"},
                     {"on the space after a period", u"One. Two.", 4, "[5,9)"},
                     {"text before a line feed ends before it", u"abc\nDef", 1, "[0,3)"},
                     {"a blank line keeps the first line feed", u"abc\n\nDef", 1, "[0,4)"},
                     {"CR LF ends before the CR", u"abc\r\nDef", 1, "[0,3)"},
                     {"sentence after a line feed", u"abc\nDef", 5, "[4,7)"},
                     {"a period followed by a letter ends nothing", u"end.Next word", 1, "[0,13)"},
                     {"question and exclamation marks", u"Why? Yes! No", 6, "[5,9)"},
                     {"only delimiters after: the sentence before", u"Hi. Bye.  ", 9, "[4,8)"},
                     {"one-letter sentence at the start", u"A.  ", 3, "[0,2)"},
                     {"no delimiter at all", u"just words", 3, "[0,10)"},
                     {"empty document", u"", 0, "fail"},
                 });
}

TEST(TextNavigator, FindNextSentence) {
    // From the space at 4 the next sentence is [5,9), the same range that the current-sentence
    // search gives there. From the last sentence the result is a success with an empty range at
    // the document's end, as with words.
    runFindTable(&CTextNavigatorW::FindNextSentence,
                 {
                     {"from inside the first", u"One. Two. Three.", 1, "[5,9)"},
                     {"from between sentences", u"One. Two.", 4, "[5,9)"},
                     {"from inside the second", u"One. Two. Three.", 6, "[10,16)"},
                     {"over a line break", u"abc\nDef", 1, "[4,7)"},
                     {"from the last sentence", u"One. Two.", 6, "[9,9)"},
                     {"empty document", u"", 0, "fail"},
                 });
}

TEST(TextNavigator, FindPreviousSentence) {
    // With no sentence before, the call fails, as the backward word search does. A lone period
    // does not make a sentence: in ". Two" there is nothing before "Two".
    runFindTable(&CTextNavigatorW::FindPreviousSentence,
                 {
                     {"from the second", u"One. Two.", 6, "[0,4)"},
                     {"from the third", u"One. Two. Three.", 12, "[5,9)"},
                     {"from the first", u"One. Two.", 1, "fail"},
                     // The first sentence ends one unit after the document
                     // start; it is still a sentence before.
                     {"one-letter first sentence", u"A. Two.", 4, "[0,2)"},
                     {"only a period before", u". Two", 3, "fail"},
                     {"over a line break", u"abc\nDef", 5, "[0,3)"},
                     {"empty document", u"", 0, "fail"},
                 });
}

// The controller's abbreviation test asks the loaded vocabulary: "Mr." as an
// entry keeps its period from ending the sentence.
class TextNavigatorVocabulary : public TVXDictManFixture {
protected:
    void SetUp() override {
        TVXDictManFixture::SetUp();
        // The test function is set on the class, not on one navigator, so it applies to navigators
        // created afterwards too. It asks the vocabulary, which the fixture has to set up first.
        CTextNavigatorW::SetAbbreviationTest(LgkCtrl_IsValidAbbreviation);
    }
    void TearDown() override {
        // Removed before the fixture is torn down, so that no navigator can ask a vocabulary that
        // is gone. Left in place, it would also reach later tests that count on no word being an
        // abbreviation.
        CTextNavigatorW::SetAbbreviationTest(nullptr);
        TVXDictManFixture::TearDown();
    }
};

TEST_F(TextNavigatorVocabulary, AbbreviationDoesNotEndSentence) {
    const std::u16string document = u"Mr. Smith went home. He slept.";
    {
        // The vocabulary does not hold "Mr." yet, so its period ends a sentence of its own and the
        // one at position 5 starts at "Smith", unit 4.
        Nav nav(document);
        EXPECT_EQ("[4,20)", rangeOf(nav, &CTextNavigatorW::FindCurrentSentence, 5));
    }
    DictPosition pos = kNoDictPosition;
    int existed = 0;
    ASSERT_EQ(1, TVXDictMan_AddWord(TestWide(u"Mr."), &pos, &existed));
    Nav nav(document);
    EXPECT_EQ("[0,20)", rangeOf(nav, &CTextNavigatorW::FindCurrentSentence, 5));
    EXPECT_EQ("[21,30)", rangeOf(nav, &CTextNavigatorW::FindNextSentence, 5));
    // The backward search must respect the abbreviation as well. From inside "He slept." it has to
    // pass over the period at unit 2 and go back to 0, where a plain period would have stopped it
    // at 4.
    EXPECT_EQ("[0,20)", rangeOf(nav, &CTextNavigatorW::FindPreviousSentence, 22));
}

// ---------------------------------------------------------------------------
// Highlight steps

TEST(TextNavigator, HighlightSteps) {
    typedef int (CTextNavigatorW::*Step)();
    const std::u16string words = u"one two three";
    const std::u16string sentences = u"One two. Six.";
    struct Case {
        const char *what;
        // A reference, so the strings have to outlive the table; both are locals declared above
        // it.
        const std::u16string &document;
        Step step;
        int selStart, selEnd;
        // The expected return value. A 0 means that there was nowhere to step, and the selection
        // then stays as it was.
        int rc;
        int newStart, newEnd;  // the selection afterwards
    } cases[] = {
        {"next word from the first", words, &CTextNavigatorW::HighlightNextWord, 0, 3, 1, 4, 7},
        {"next word from the second", words, &CTextNavigatorW::HighlightNextWord, 4, 7, 1, 8, 13},
        {"previous word from the third", words, &CTextNavigatorW::HighlightPreviousWord, 8, 13, 1,
         4, 7},
        {"previous word from the first", words, &CTextNavigatorW::HighlightPreviousWord, 0, 3, 0, 0,
         3},
        {"current word at a caret", words, &CTextNavigatorW::HighlightCurrentWord, 5, 5, 1, 4, 7},
        {"next sentence", sentences, &CTextNavigatorW::HighlightNextSentence, 0, 8, 1, 9, 13},
        {"previous sentence", sentences, &CTextNavigatorW::HighlightPreviousSentence, 9, 13, 1, 0,
         8},
        {"previous sentence from the first", sentences, &CTextNavigatorW::HighlightPreviousSentence,
         2, 2, 0, 2, 2},
        {"current sentence", sentences, &CTextNavigatorW::HighlightCurrentSentence, 10, 10, 1, 9,
         13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Nav nav(c.document);
        nav.selStart = c.selStart;
        nav.selEnd = c.selEnd;
        EXPECT_EQ(c.rc, (nav.*c.step)());
        EXPECT_EQ(c.newStart, nav.selStart);
        EXPECT_EQ(c.newEnd, nav.selEnd);
        // The unchanged selection alone would not prove this, since writing the old range back
        // looks the same. The call log shows that the host was not asked at all.
        if (c.rc == 0) {
            EXPECT_TRUE(nav.setHighlightCalls.empty());
        }
    }
}

TEST(TextNavigator, HighlightStepsReportHostFailures) {
    Nav nav(u"one two");
    nav.selStart = nav.selEnd = 0;
    nav.failHighlight = true;
    EXPECT_EQ(0, nav.HighlightNextWord());
    // Without a known selection there is no place to step from, so nothing may be highlighted.
    EXPECT_TRUE(nav.setHighlightCalls.empty());

    nav.failHighlight = false;
    nav.failSetHighlight = true;
    EXPECT_EQ(0, nav.HighlightNextWord());
    // The refusal is passed on after a single attempt. The range asked for was the right one, so
    // the 0 comes from the host and not from the search.
    ASSERT_EQ(1u, nav.setHighlightCalls.size());
    EXPECT_EQ(std::make_pair(4, 7), nav.setHighlightCalls[0]);
}

// ---------------------------------------------------------------------------
// The word at the caret

TEST(TextNavigator, GetClosestWord) {
    struct Case {
        const char *what;
        std::u16string document;
        int caret;
        // The previous word is given just when a single delimiter separates it from the current
        // one: "one two" has one, while "one  two" and "one, two" have none. A missing previous
        // word is an empty range at the start of the current word, such as [5,5).
        std::u16string word, previous;
        int wordStart, wordEnd, prevStart, prevEnd;
        // This is the unit at the end of the word, not at the caret: with the caret at 5 in "one
        // two six" it is the space at 7. If the word ends with the document there is no such unit,
        // and the variable is left untouched.
        unsigned short charAfter;  // 0xFFFF: not set
    } cases[] = {
        {"caret at the end", u"one two", 7, u"two", u"one", 4, 7, 0, 3, 0xFFFF},
        {"two spaces: no previous word", u"one  two", 8, u"two", u"", 5, 8, 5, 5, 0xFFFF},
        {"trailing space: clamped onto it", u"one two ", 8, u"two", u"one", 4, 7, 0, 3, u' '},
        {"caret inside a word", u"one two six", 5, u"two", u"one", 4, 7, 0, 3, u' '},
        {"caret right after the first word", u"one two", 3, u"one", u"", 0, 3, 0, 0, u' '},
        {"caret at the start", u"one two", 0, u"one", u"", 0, 3, 0, 0, u' '},
        {"one-letter document", u"a", 1, u"a", u"", 0, 1, 0, 0, 0xFFFF},
        // A leading space belongs to neither word.
        {"leading space", u" one two", 8, u"two", u"one", 5, 8, 1, 4, 0xFFFF},
        {"leading space, one word", u" ab", 3, u"ab", u"", 1, 3, 1, 1, 0xFFFF},
        {"after a comma: no previous word", u"one, two", 8, u"two", u"", 5, 8, 5, 5, 0xFFFF},
        {"between two spaces", u"a  b", 2, u"", u"a", 2, 2, 0, 1, u' '},
        {"typographic apostrophe read as ASCII", u"it\u2019s", 4, u"it's", u"", 0, 4, 0, 0, 0xFFFF},
        {"no-break space separates words", u"one\u00A0two", 7, u"two", u"one", 4, 7, 0, 3, 0xFFFF},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Nav nav(c.document);
        int ws = -1, we = -1, ps = -1, pe = -1;
        // The old contents make sure that an empty result is really written. Rows that expect no
        // word or no previous word would otherwise pass on strings that were empty from the start.
        CFlexStr<unsigned short> word("stale"), previous("stale");
        unsigned short after = 0xFFFF;
        ASSERT_EQ(1, nav.GetClosestWord(c.caret, &ws, &we, &ps, &pe, word, previous, &after));
        EXPECT_EQ(c.word, textOf(word));
        EXPECT_EQ(c.previous, textOf(previous));
        EXPECT_EQ(c.wordStart, ws);
        EXPECT_EQ(c.wordEnd, we);
        EXPECT_EQ(c.prevStart, ps);
        EXPECT_EQ(c.prevEnd, pe);
        EXPECT_EQ(c.charAfter, after);
    }
}

TEST(TextNavigator, GetClosestWordEmptyDocumentAndFailures) {
    Nav empty(u"");
    int ws = -1, we = -1, ps = -1, pe = -1;
    CFlexStr<unsigned short> word, previous;
    // In an empty document this call succeeds with an empty word at 0, whereas the Find operations
    // fail. The character output may be null.
    EXPECT_EQ(1, empty.GetClosestWord(0, &ws, &we, &ps, &pe, word, previous, nullptr));
    EXPECT_EQ(0, ws);
    EXPECT_EQ(0, we);
    EXPECT_TRUE(word.IsEmpty());

    Nav nav(u"one two");
    // The navigator has already read valid limits when it was built. The failure below shows that
    // the call asks the host for them again and does not fall back on the stored ones.
    nav.failLimits = true;
    EXPECT_EQ(0, nav.GetClosestWord(7, &ws, &we, &ps, &pe, word, previous, nullptr));
    nav.failLimits = false;
    // With good limits but unreadable text the result is 0, which keeps a failing host apart from
    // a caret that has no word.
    nav.failSubRange = true;
    EXPECT_EQ(0, nav.GetClosestWord(7, &ws, &we, &ps, &pe, word, previous, nullptr));
}

// ---------------------------------------------------------------------------
// The window

TEST(TextNavigator, TextAcrossWindowsInBothDirections) {
    // The document is nearly three times the window of 700 units, so reading it through forces
    // refills.
    const std::u16string document = letters(2000);
    Nav nav(document);
    CFlexStr<unsigned short> text;
    ASSERT_EQ(1, nav.GetDocumentText(text, 0, 2000));
    EXPECT_EQ(document, textOf(text));
    // Forward reading gets half a window of new text per host call.
    EXPECT_LE(nav.subRangeRequests.size(), 7u);
    for (const auto &r : nav.subRangeRequests) EXPECT_LE(r.second - r.first, 700);

    // The log and the window are both emptied so that the backward pass starts with no text from
    // the forward one.
    nav.subRangeRequests.clear();
    nav.ClearInternalBuffer();
    // Going down one unit at a time, a window that began at the requested position would need a
    // host call for nearly every step. The bound below holds only if a refill also brings text
    // from before the position.
    for (int p = 1999; p >= 0; --p) ASSERT_EQ(document[p], nav.GetCharInPosition(p)) << p;
    EXPECT_LE(nav.subRangeRequests.size(), 7u);

    // Ranges that start and end inside different windows.
    for (auto r :
         {std::make_pair(340, 360), std::make_pair(690, 1410), std::make_pair(1999, 2000)}) {
        // The pair 690 to 1410 spans 720 units, more than one window can hold, so the text has to
        // be pieced together from several refills.
        ASSERT_EQ(1, nav.GetDocumentText(text, r.first, r.second));
        EXPECT_EQ(document.substr(r.first, r.second - r.first), textOf(text));
    }
}

TEST(TextNavigator, CaretReadsSwitchToShortWindowsForGood) {
    const std::u16string document = letters(1000);
    Nav nav(document);
    EXPECT_EQ(700, nav.windowUnits());
    CFlexStr<unsigned short> text;
    // The refresh variant both drops the held text and shortens the window, from 700 units to 46.
    ASSERT_EQ(1, nav.GetDocumentTextWithRefresh(text, 500, 510));
    EXPECT_EQ(document.substr(500, 10), textOf(text));
    // The refresh asks the host for the text at the start at once.
    ASSERT_FALSE(nav.subRangeRequests.empty());
    // The request runs forward from the start of the range, 500 + 46 = 546, and is not centred on
    // it. It is also longer than the ten units wanted.
    EXPECT_EQ(std::make_pair(500, 546), nav.subRangeRequests.front());
    EXPECT_EQ(46, nav.windowUnits());

    nav.subRangeRequests.clear();
    // This is the plain read without refresh, which used the long window before. It must now fetch
    // the 1000 units in pieces of at most 46, because the short window stays in force for the life
    // of the navigator.
    ASSERT_EQ(1, nav.GetDocumentText(text, 0, 1000));
    EXPECT_EQ(document, textOf(text));
    for (const auto &r : nav.subRangeRequests) EXPECT_LE(r.second - r.first, 46);

    Nav other(document);
    CFlexStr<unsigned short> word, previous;
    // The four position outputs and the character output may be null when a caller wants just the
    // words.
    ASSERT_EQ(1,
              other.GetClosestWord(3, nullptr, nullptr, nullptr, nullptr, word, previous, nullptr));
    EXPECT_EQ(46, other.windowUnits());
}

TEST(TextNavigator, RefreshChecksTheRange) {
    Nav nav(u"abc");
    CFlexStr<unsigned short> text;
    // The end 4 lies past the three units of the document, and the range is refused as a whole,
    // not shortened to "c".
    EXPECT_EQ(0, nav.GetDocumentTextWithRefresh(text, 2, 4));
    EXPECT_EQ(0, nav.GetDocumentTextWithRefresh(text, -1, 2));
    // An empty range at the very end is valid and gives an empty text, so a caret behind the last
    // character is no error.
    EXPECT_EQ(1, nav.GetDocumentTextWithRefresh(text, 3, 3));
    EXPECT_TRUE(text.IsEmpty());
    nav.failSubRange = true;
    EXPECT_EQ(0, nav.GetDocumentTextWithRefresh(text, 0, 2));
}

// A host that delivers fewer units than the range it reports: the missing
// positions read as 0, and everything that reads through them fails.
TEST(TextNavigator, ShortDeliveryReadsAsZero) {
    const std::u16string document = u"one two three four";
    Nav nav(document);
    nav.dropUnits = 1;
    // Emptying the window makes the next read go to the host, now that it drops a unit.
    nav.ClearInternalBuffer();
    // The first refill for position 0 asks for [0, 18) and gets 17 units.
    EXPECT_EQ(u'o', nav.GetCharInPosition(0));
    // Position 17 lies inside the reported range but behind the 17 delivered units, so its index
    // has to be checked against the length of the text and not just against the range.
    EXPECT_EQ(0, nav.GetCharInPosition(17));
    CFlexStr<unsigned short> text;
    EXPECT_EQ(1, nav.GetDocumentText(text, 0, 5));
    // This range touches the missing unit 17, while the one before ends well ahead of it. One
    // unreadable unit fails the whole read.
    EXPECT_EQ(0, nav.GetDocumentText(text, 14, 18));
    // The word "four" would end at unit 17. Its end cannot be confirmed, so the search fails and
    // does not return a shortened [14,17).
    EXPECT_EQ("fail", rangeOf(nav, &CTextNavigatorW::FindCurrentWord, 16));
}

// Delivered ranges that do not describe the delivered text never let a
// position be read from outside the buffer.
TEST(TextNavigator, MisreportedDeliveredRange) {
    struct Case {
        const char *what;
        // The first row is chosen for its arithmetic: the length of the range, or a position minus
        // INT_MIN, does not fit in an int, so a bounds check built on such a subtraction would
        // overflow.
        int gotStart, gotEnd;
        int position;
        // In the last row the reported start is believed: position 5 minus start 1 is index 4,
        // which holds 'e'. That is the wrong letter, but still one from inside the delivered text.
        unsigned short expected;
    } cases[] = {
        {"whole int range", INT_MIN, INT_MAX, 5, 0},       {"inverted", 8, 2, 5, 0},
        {"starts after the position", 6, 20, 5, 0},        {"ends before the position", 0, 5, 5, 0},
        {"claims more than delivered", 0, INT_MAX, 15, 0}, {"shifted by one", 1, 12, 5, u'e'},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Nav nav(u"abcdefghijkl");
        nav.fakeGotRange = true;
        nav.fakeGotStart = c.gotStart;
        nav.fakeGotEnd = c.gotEnd;
        nav.ClearInternalBuffer();
        EXPECT_EQ(c.expected, nav.GetCharInPosition(c.position));
        CFlexStr<unsigned short> text;
        // The return value differs from row to row and is not checked. What must hold is that no
        // more than the twelve units asked for come back.
        nav.GetDocumentText(text, 0, 12);
        EXPECT_LE(text.GetLength(), 12);
    }
}

TEST(TextNavigator, FailedRefillEmptiesTheWindow) {
    Nav nav(u"abcdef");
    // One read loads the window, and as the document is shorter than the window it then holds all
    // six units.
    EXPECT_EQ(u'a', nav.GetCharInPosition(0));
    CFlexStr<unsigned short> buffer;
    int start = -1, end = -1;
    nav.GetCurrentBuffer(buffer, &start, &end);
    EXPECT_EQ(u"abcdef", textOf(buffer));
    EXPECT_EQ(0, start);
    EXPECT_EQ(6, end);

    nav.ClearInternalBuffer();
    nav.GetCurrentBuffer(buffer, &start, &end);
    EXPECT_TRUE(buffer.IsEmpty());
    EXPECT_EQ(0, end);

    nav.failSubRange = true;
    // The document limits are still known here, so the 0 stems from the failed refill, and the
    // window must not serve old text in its place.
    EXPECT_EQ(0, nav.GetCharInPosition(3));
    EXPECT_EQ("fail", rangeOf(nav, &CTextNavigatorW::FindCurrentWord, 3));
    // A failure is not remembered: once the host answers again, the same navigator refills and
    // finds the word without being bound anew.
    nav.failSubRange = false;
    EXPECT_EQ("[0,6)", rangeOf(nav, &CTextNavigatorW::FindCurrentWord, 3));
}

TEST(TextNavigator, RefillNormalisesApostrophesAndSpaces) {
    // The replacement is unit for unit, ten in and ten out, so that positions in the window keep
    // matching those in the host's document. U+00D5 becomes an apostrophe as well.
    Nav nav(u"a\u2019b`c\u00A0d\u00B4e\u00D5");
    CFlexStr<unsigned short> text;
    ASSERT_EQ(1, nav.GetDocumentText(text, 0, 10));
    EXPECT_EQ(u"a'b'c d'e'", textOf(text));
}

TEST(TextNavigator, NulUnitInTheDocumentFailsReads) {
    // The NUL is put in by index because a string built from a literal with a NUL inside would end
    // there.
    std::u16string document = u"ab cd";
    document[1] = 0;
    Nav nav(document);
    CFlexStr<unsigned short> text;
    EXPECT_EQ(0, nav.GetDocumentText(text, 0, 3));
    // A failed read can leave a partial text behind, here the one unit before the NUL. The return
    // value decides whether the text may be used.
    EXPECT_EQ(u"a", textOf(text));
    EXPECT_EQ("fail", rangeOf(nav, &CTextNavigatorW::FindCurrentWord, 2));
    // The word "cd" is closed off by the space at 2 and by the end of the document, so its search
    // does not get as far as the NUL at 1. The failure above is tied to the units a search has to
    // read, not to the document as a whole.
    EXPECT_EQ("[3,5)", rangeOf(nav, &CTextNavigatorW::FindCurrentWord, 4));
}

// ---------------------------------------------------------------------------
// Document limits and ranges

TEST(TextNavigator, EmptyDocument) {
    Nav nav(u"");
    for (FindOp op : {&CTextNavigatorW::FindPreviousWord, &CTextNavigatorW::FindCurrentWord,
                      &CTextNavigatorW::FindNextWord, &CTextNavigatorW::FindPreviousSentence,
                      &CTextNavigatorW::FindCurrentSentence, &CTextNavigatorW::FindNextSentence})
        EXPECT_EQ("fail", rangeOf(nav, op, 0));
    CFlexStr<unsigned short> text("stale");
    // An empty range is valid even in an empty document, and the old contents of the output are
    // cleared.
    EXPECT_EQ(1, nav.GetDocumentText(text, 0, 0));
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(0, nav.GetDocumentText(text, 0, 1));
    EXPECT_EQ(0, nav.GetCharInPosition(0));
    EXPECT_EQ(0, nav.HighlightCurrentSentence());
    EXPECT_EQ(0, nav.HighlightNextWord());
    // Neither step may turn an empty document into a request to highlight an empty range.
    EXPECT_TRUE(nav.setHighlightCalls.empty());
}

TEST(TextNavigator, GetDocumentTextRange) {
    // The bounds are checked even if there is nothing to read: in the five units of "hello", [5,5)
    // succeeds and [6,6) fails. An inverted range inside the document, 3 to 1, counts as empty and
    // succeeds. A range that runs past the end gives no text at all, not the part that exists.
    struct Case {
        int start, end, rc;
        std::u16string text;
    } cases[] = {
        {0, 5, 1, u"hello"}, {1, 3, 1, u"el"}, {5, 5, 1, u""}, {3, 1, 1, u""},
        {0, 6, 0, u""},      {-1, 2, 0, u""},  {6, 6, 0, u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "," + std::to_string(c.end));
        Nav nav(u"hello");
        CFlexStr<unsigned short> text;
        EXPECT_EQ(c.rc, nav.GetDocumentText(text, c.start, c.end));
        EXPECT_EQ(c.text, textOf(text));
    }
    Nav nav(u"hello");
    // The limits were read once at construction, so this failure shows that a plain text read also
    // asks for them afresh.
    nav.failLimits = true;
    CFlexStr<unsigned short> text;
    EXPECT_EQ(0, nav.GetDocumentText(text, 0, 1));
}

// Limits that are no document (negative, inverted) are refused; limits
// beyond the real text or near the end of the int range are survived.
TEST(TextNavigator, UntrustedDocumentLimits) {
    struct Case {
        const char *what;
        int docStart, docEnd;
        int refresh;  // UpdateDocumentRanges
    } cases[] = {
        {"negative start", -5, 5, 0},
        {"inverted", 5, 2, 0},
        {"both at the int minimum", INT_MIN, INT_MIN, 0},
        {"end beyond the text", 0, 100, 1},
        {"end at the int maximum", 0, INT_MAX, 1},
        {"start and end at the int maximum", INT_MAX, INT_MAX, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Built with honest limits and falsified afterwards, so that the refused rows can also
        // show whether the earlier, valid limits are still in use.
        Nav nav(u"one two");
        nav.fakeLimits = true;
        nav.fakeDocStart = c.docStart;
        nav.fakeDocEnd = c.docEnd;
        EXPECT_EQ(c.refresh, nav.UpdateDocumentRanges());
        // The extremes of int are included because a search that steps one unit before or behind
        // such a position would overflow.
        for (int p : {0, 5, c.docStart, c.docEnd, INT_MAX, INT_MIN}) {
            // The results are dropped on purpose in this loop: the point is that each search
            // returns at all, even if the claimed document is two thousand million units long.
            for (FindOp op :
                 {&CTextNavigatorW::FindPreviousWord, &CTextNavigatorW::FindCurrentWord,
                  &CTextNavigatorW::FindNextWord, &CTextNavigatorW::FindPreviousSentence,
                  &CTextNavigatorW::FindCurrentSentence, &CTextNavigatorW::FindNextSentence})
                rangeOf(nav, op, p);
            CFlexStr<unsigned short> word, previous, text;
            nav.GetClosestWord(p, nullptr, nullptr, nullptr, nullptr, word, previous, nullptr);
            nav.GetDocumentTextWithRefresh(text, p, p);
            // The real document has seven units, so a longer word could not have come from it.
            EXPECT_LE(word.GetLength(), 7);
        }
        if (!c.refresh) {
            // Refused limits leave no document to read. Position 1 was readable under the limits
            // taken at construction, so success here would mean that those had been kept.
            EXPECT_EQ("fail", rangeOf(nav, &CTextNavigatorW::FindCurrentWord, 1));
            EXPECT_EQ(0, nav.GetCharInPosition(1));
        }
    }
    // A claimed end beyond the text: the text that exists reads, the rest
    // fails.
    Nav nav(u"one two");
    nav.fakeLimits = true;
    nav.fakeDocEnd = 100;
    CFlexStr<unsigned short> text;
    EXPECT_EQ(1, nav.GetDocumentText(text, 0, 7));
    // The eighth unit is within the claimed limits, so the range check lets it pass, and the read
    // fails when the host has no text for it.
    EXPECT_EQ(0, nav.GetDocumentText(text, 0, 8));
    EXPECT_EQ("[0,3)", rangeOf(nav, &CTextNavigatorW::FindCurrentWord, 1));
    // The word "two" has no delimiter behind it, so the search for its end reads unit 7 and gets
    // nothing. With the true limit of 7 the document's end would have closed the word. The word
    // "one" is closed by the space at 3 and is not affected.
    EXPECT_EQ("fail", rangeOf(nav, &CTextNavigatorW::FindCurrentWord, 5));
}

// ---------------------------------------------------------------------------
// The selection

TEST(TextNavigator, GetSelectedText) {
    // The selection is clipped to the document, where a plain range read would refuse it: 4 to 50
    // gives "two". A collapsed or inverted selection is a success with an empty text.
    struct Case {
        const char *what;
        int selStart, selEnd;
        std::u16string text;
    } cases[] = {
        {"a word", 4, 7, u"two"},
        {"collapsed", 3, 3, u""},
        {"inverted", 5, 2, u""},
        {"past the end", 4, 50, u"two"},
        {"the whole int range", INT_MIN, INT_MAX, u"one two"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Nav nav(u"one two");
        nav.selStart = c.selStart;
        nav.selEnd = c.selEnd;
        CFlexStr<unsigned short> text("stale");
        int start = -1, end = -1;
        EXPECT_EQ(1, nav.GetSelectedText(text, &start, &end));
        EXPECT_EQ(c.text, textOf(text));
        // The indexes come back as the host gave them, not clipped, so for the row "past the end"
        // the end is 50 although the text has three units. They must not be used as the length of
        // the text.
        EXPECT_EQ(c.selStart, start);
        EXPECT_EQ(c.selEnd, end);
        EXPECT_EQ(1, nav.GetSelectedTextNoIndex(text));
        EXPECT_EQ(c.text, textOf(text));
    }
    Nav nav(u"one two");
    nav.failHighlight = true;
    CFlexStr<unsigned short> text;
    // Both index outputs may be null, and an unknown selection is a failure, unlike an empty one.
    EXPECT_EQ(0, nav.GetSelectedText(text, nullptr, nullptr));
}

// ---------------------------------------------------------------------------
// Delimiter sets and the base's answers

TEST(TextNavigator, DelimiterSets) {
    // The fake is used directly because the Nav helper would already have set delimiters, and the
    // state before that is what the first two checks look at.
    FakeTextNavigator nav(u"x");
    EXPECT_FALSE(nav.IsDelimiter(1, u'.'));
    EXPECT_FALSE(nav.IsDelimiter(0, u' '));
    EXPECT_EQ(1, nav.SetDelimiters(TestWide(u".!?"), TestWide(u" ,")));
    EXPECT_TRUE(nav.IsDelimiter(1, u'.'));
    EXPECT_FALSE(nav.IsDelimiter(1, u','));
    EXPECT_TRUE(nav.IsDelimiter(0, u','));
    // Selector 1 picks the sentence set, while 0 and 2 both pick the word set.
    EXPECT_TRUE(nav.IsDelimiter(2, u' '));
    EXPECT_FALSE(nav.IsDelimiter(2, u'.'));
    // A C string search also finds the terminating NUL, so a test built on one has to rule out 0
    // first. Otherwise an unreadable unit, which reads as 0, would pass for a delimiter.
    EXPECT_FALSE(nav.IsDelimiter(1, 0));
    // Null sets are accepted and clear the old ones; they do not mean "leave unchanged".
    EXPECT_EQ(1, nav.SetDelimiters(nullptr, nullptr));
    EXPECT_FALSE(nav.IsDelimiter(1, u'.'));
    EXPECT_FALSE(nav.IsDelimiter(0, u' '));
}

TEST(TextNavigator, BaseAnswers) {
    FakeTextNavigator nav(u"x");
    EXPECT_EQ(1, nav.IsWritable());
    EXPECT_EQ(0, nav.IsSelectedTextMutable());
    EXPECT_EQ(0, nav.IsUsingAccessibility());
    // The base reports itself writable but cannot replace text: the call returns 0 and the
    // document keeps its "x". A navigator that can edit has to override this.
    EXPECT_EQ(0, nav.ReplaceSelectedText(TestWide(u"y")));
    EXPECT_EQ(1, nav.SendStartReadModeNotification());
    nav.SendFinishReadModeNotification();
    EXPECT_EQ(u"x", nav.text);
}

TEST(TextNavigator, UpdateDocumentRangesReadsLimitsThenSelection) {
    FakeTextNavigator nav(u"one two");
    nav.selStart = 2;
    nav.selEnd = 5;
    EXPECT_EQ(1, nav.UpdateDocumentRanges());
    nav.failHighlight = true;
    // The selection is part of a successful update, so its failure makes the result 0 even though
    // the limits were taken over. A 0 therefore does not mean that nothing has changed.
    EXPECT_EQ(0, nav.UpdateDocumentRanges());
    // The limits were read even so: characters can be read.
    EXPECT_EQ(u'w', nav.GetCharInPosition(5));
    nav.failLimits = true;
    EXPECT_EQ(0, nav.UpdateDocumentRanges());
}
