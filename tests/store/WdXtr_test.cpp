// Tests of the word extractor and keyword counter (store/WdXtr.cpp): word
// splitting with hyphens and apostrophes, dialect normalisation, the three
// modes over an allowed list with and without the case flag, the positions
// reported, and the counter's value text.
#include "store/WdXtr.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MapCommon/StrTranslate.h"
#include "MapCommon/StringPool.h"
#include "tests/store/TopicDbFixture.h"
#include "tests/support/TestText.h"

namespace {

// Runs texts through the word extractor and compares the resulting counter, turned into a map from
// word to count, with the expected one. The extractor works with a normaliser and an allowed list
// that are set beforehand and stay in force between calls, so a test sets them before it extracts
// and the fixture drops them afterwards. Extraction replaces what the counter held. Where places
// are checked, a callback gathers the words and their starts. The last test uses the counter
// alone, for its text form.
typedef TopicDbCounts Counts;

Counts countsOf(const KWCounter &counter) { return TopicDbCountsOf(counter); }

// Checks that every entry was accepted, so a wrong count later cannot come from an incomplete
// list. The checks are EXPECT because ASSERT cannot be used in a constructor.
struct Lists {
    CStrTranslate normalizer;
    CStringPool allowed;
    Lists(std::vector<std::pair<std::u16string, std::u16string>> pairs,
          std::vector<std::u16string> words) {
        for (auto &p : pairs)
            EXPECT_GE(normalizer.Add(TestWide(p.first), TestWide(p.second), 1), 0);
        for (auto &w : words) EXPECT_EQ(1, allowed.Insert(TestWide(w), nullptr, nullptr));
    }
};

class WdXtrTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends a test early; otherwise that test's lists would carry over
    // into the next one.
    void TearDown() override {
        WdXtr_setup(nullptr, nullptr);
        WdXtr_reset(1);
    }
};

TEST_F(WdXtrTest, EveryWordWithoutLists) {
    WdXtr_setup(nullptr, nullptr);
    // A hyphen or apostrophe belongs to a word only when it stands singly between letters: "a--b"
    // gives two words and 'q' loses its quotes. The Unicode hyphen, minus and right quote are
    // counted as their ASCII forms. Case is kept, so "The" and "the" are separate words.
    const struct {
        std::u16string text;
        Counts counts;
    } cases[] = {
        {u"The cat, the CAT.", {{u"The", 1}, {u"cat", 1}, {u"the", 1}, {u"CAT", 1}}},
        {u"well-known don't", {{u"well-known", 1}, {u"don't", 1}}},
        {u"well- known", {{u"well", 1}, {u"known", 1}}},
        {u"well\u2010known re\u2212enter it\u2019s",
         {{u"well-known", 1}, {u"re-enter", 1}, {u"it's", 1}}},
        {u"-lead trail- 'q' a--b", {{u"lead", 1}, {u"trail", 1}, {u"q", 1}, {u"a", 1}, {u"b", 1}}},
        {u"", {}},
        {u"cat cat cat", {{u"cat", 3}}},
    };
    for (const auto &c : cases) {
        // Copying the units into a char string keeps just the low byte of those above 0xFF; it
        // serves only as a label.
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        KWCounter counter;
        EXPECT_EQ(1, WdXtr_extract(TestWide(c.text), counter, kWdXtrWords, 0, nullptr, nullptr));
        EXPECT_EQ(c.counts, countsOf(counter));
    }
    KWCounter counter;
    // Gives the counter old words, to show that a null text returns 0 and still empties it.
    counter += TestWide(u"left over");
    EXPECT_EQ(0, WdXtr_extract(nullptr, counter, kWdXtrWords, 0, nullptr, nullptr));
    EXPECT_EQ(Counts(), countsOf(counter));
}

TEST_F(WdXtrTest, ModesOverAnAllowedList) {
    // A word is counted under the spelling of the list entry: "paris" without the case flag counts
    // as "Paris". With the flag, a capital in the entry needs a capital in the text, so "paris"
    // fails and "PARIS" passes, while a small letter in the entry accepts either. The
    // longest-phrase mode drops the shorter match "ice" inside "ice cream"; two spaces break the
    // phrase and leave "ice".
    const struct {
        std::vector<std::u16string> allowed;
        std::u16string text;
        WdXtrMode mode;
        int caseFlag;
        Counts counts;
    } cases[] = {
        {{u"ice", u"ice cream"}, u"ice cream", kWdXtrWords, 0, {{u"ice", 1}}},
        {{u"ice", u"ice cream"},
         u"ice cream",
         kWdXtrAllPhrases,
         0,
         {{u"ice", 1}, {u"ice cream", 1}}},
        {{u"ice", u"ice cream"}, u"ice cream", kWdXtrLongestPhrase, 0, {{u"ice cream", 1}}},
        {{u"ice", u"ice cream"}, u"ice  cream", kWdXtrLongestPhrase, 0, {{u"ice", 1}}},
        {{u"ice", u"ice cream"},
         u"Ice cream and ice",
         kWdXtrLongestPhrase,
         0,
         {{u"ice cream", 1}, {u"ice", 1}}},
        {{u"new york"}, u"New York", kWdXtrLongestPhrase, 1, {{u"new york", 1}}},
        {{u"new york"}, u"new york", kWdXtrLongestPhrase, 1, {{u"new york", 1}}},
        {{u"Paris"}, u"paris", kWdXtrLongestPhrase, 1, {}},
        {{u"Paris"}, u"paris", kWdXtrLongestPhrase, 0, {{u"Paris", 1}}},
        {{u"Paris"}, u"paris", kWdXtrWords, 1, {}},
        {{u"Paris"}, u"PARIS", kWdXtrWords, 1, {{u"Paris", 1}}},
        // A phrase is tried only at word starts: "cream" inside "icecream"
        // is not.
        {{u"cream"}, u"icecream cream", kWdXtrLongestPhrase, 0, {{u"cream", 1}}},
        // The scan goes on past a word while some entry begins with the text.
        {{u"a b c", u"a"}, u"a b c d", kWdXtrLongestPhrase, 0, {{u"a b c", 1}}},
        {{u"a b c", u"a"}, u"a b x", kWdXtrLongestPhrase, 0, {{u"a", 1}}},
        {{u"well-known"}, u"a well-known fact", kWdXtrLongestPhrase, 0, {{u"well-known", 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()) + " mode " + std::to_string(c.mode) +
                     " case " + std::to_string(c.caseFlag));
        Lists lists({}, c.allowed);
        WdXtr_setup(nullptr, &lists.allowed);
        KWCounter counter;
        EXPECT_EQ(1,
                  WdXtr_extract(TestWide(c.text), counter, c.mode, c.caseFlag, nullptr, nullptr));
        EXPECT_EQ(c.counts, countsOf(counter));
    }
}

typedef std::vector<std::pair<std::u16string, int>> Places;

// Copies the word during the call, so the result does not depend on the buffer afterwards. The
// start is counted in UTF-16 units, and userData has to point to a Places.
void collect(const unsigned short *buffer, int start, int nUnits, void *userData) {
    static_cast<Places *>(userData)->push_back(
        {std::u16string(buffer + start, buffer + start + nUnits), start});
}

TEST_F(WdXtrTest, NormalisesDialectFormsAndReportsPlacesInTheNormalisedText) {
    Lists lists({{u"colour", u"color"}, {u"favourite", u"favorite"}}, {u"color", u"my", u"red"});
    EXPECT_NE(nullptr, WdXtr_setup(&lists.normalizer, &lists.allowed));
    EXPECT_EQ(1, WdXtr_IsInitialized());
    KWCounter counter;
    Places places;
    ASSERT_EQ(1, WdXtr_extract(TestWide(u"my favourite Colour, red"), counter, kWdXtrWords, 0,
                               collect, &places));
    // The count goes under the entry "color", while the callback sees "Color" as it stands in the
    // normalised text. "favorite" is not in the list, so it is neither counted nor reported.
    EXPECT_EQ(Counts({{u"color", 1}, {u"my", 1}, {u"red", 1}}), countsOf(counter));
    // "favourite" became "favorite" (8 units): "Color" stands at 12, "red"
    // at 19.
    EXPECT_EQ(Places({{u"my", 0}, {u"Color", 12}, {u"red", 19}}), places);

    // Without an allowed list every normalised word counts.
    WdXtr_setup(&lists.normalizer, nullptr);
    EXPECT_EQ(1, WdXtr_IsInitialized());
    // Reuses the filled counter: "my" and "red" are gone afterwards. The replacement follows the
    // first letter's case, so "Colour" becomes "Color".
    ASSERT_EQ(1, WdXtr_extract(TestWide(u"Colour colour"), counter, kWdXtrLongestPhrase, 0, nullptr,
                               nullptr));
    EXPECT_EQ(Counts({{u"Color", 1}, {u"color", 1}}), countsOf(counter));
    WdXtr_reset(1);
    EXPECT_EQ(0, WdXtr_IsInitialized());
}

TEST_F(WdXtrTest, ReplacementsLongerThanTheBufferWasSizedFor) {
    // Each one-letter word becomes 3000 units: far more than the work buffer
    // (twice the text and 1024 units) holds.
    const std::u16string longForm(3000, u'z');
    // For the 5 units of "a b a" the buffer size comes to 2 * 5 + 1024 = 1034 units, while the
    // normalised text needs 3000 + 3 + 3000 = 6003.
    Lists lists({{u"a", longForm}}, {});
    WdXtr_setup(&lists.normalizer, nullptr);
    KWCounter counter;
    Places places;
    ASSERT_EQ(1, WdXtr_extract(TestWide(u"a b a"), counter, kWdXtrWords, 0, collect, &places));
    EXPECT_EQ(2, counter.CountOf(TestWide(longForm)));
    EXPECT_EQ(1, counter.CountOf(TestWide(u"b")));
    ASSERT_EQ(3u, places.size());
    // The first long word fills 0 to 2999 and a space follows, so "b" stands at 3001 and the
    // second long word at 3003.
    EXPECT_EQ(3001, places[1].second);
    EXPECT_EQ(3003, places[2].second);
}

TEST_F(WdXtrTest, CounterValueText) {
    KWCounter counter;
    int value = 42;
    // The longest int text, "-2147483648", takes 11 units and its terminator, so 16 are enough.
    unsigned short out[16];
    ASSERT_EQ(1, counter.ValueCallback(kKVTActionFormatText, &value, out));
    EXPECT_EQ(u"42", TestText(out));
    value = -7;
    ASSERT_EQ(1, counter.ValueCallback(kKVTActionFormatText, &value, out));
    EXPECT_EQ(u"-7", TestText(out));
    EXPECT_EQ(0, counter.ValueCallback(kKVTActionFormatText, nullptr, out));

    // Parsing stops at the first character that is not a digit, but needs at least one digit.
    // Numbers outside the int range are refused, not clipped. The length limit is 31 units: 29
    // zeros and "11" give 11, while 32 zeros are refused although their value would fit.
    const struct {
        std::u16string text;
        int ok;
        int value;
    } cases[] = {{u"42abc", 1, 42},
                 {u"-12", 1, -12},
                 {u"abc", 0, 0},
                 {u"", 0, 0},
                 {std::u16string(31, u'1').replace(0, 29, 29, u'0'), 1, 11},
                 {std::u16string(32, u'0'), 0, 0},
                 {u"2147483647", 1, 2147483647},
                 {u"2147483648", 0, 0},
                 {u"-2147483649", 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
        // Reset so that a number from an earlier row cannot pass for this row's result.
        value = 0;
        EXPECT_EQ(c.ok, counter.ValueCallback(kKVTActionParseText, &value, TestWide(c.text)));
        EXPECT_EQ(c.value, value);
    }
    // The serialised counter reads back.
    counter += TestWide(u"apple");
    counter += TestWide(u"apple");
    counter += TestWide(u"Apple");
    EXPECT_EQ(2, counter.CountOf(TestWide(u"apple")));
    EXPECT_EQ(1, counter.CountOf(TestWide(u"Apple")));
    counter += nullptr;
    // Adding null creates no entry, so the items are still "apple" and "Apple".
    EXPECT_EQ(2, KVT_GetItemCount(counter.GetKVTableHandle()));
}

}  // namespace
