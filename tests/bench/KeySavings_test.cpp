// Tests of the keystroke counting: what choosing a word costs and saves,
// what the space after it and other characters cost, and that every
// character is handed on as typed.
#include "bench/KeySavings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "tests/support/TestText.h"

namespace {

// A fake list: word -> units that must be typed before it is shown (0:
// shown before its first letter); words not in the map are never shown.
struct Oracle {
    std::map<std::u16string, size_t> shownAfter;
    std::u16string typedSoFar;  // every character handed on
    std::u16string asked;       // the words asked about, "|"-separated
};

int shown(void *context, const unsigned short *word) {
    Oracle *o = static_cast<Oracle *>(context);
    const std::u16string w = TestText(word);
    o->asked += w + u"|";
    // The letters of the word typed so far: the tail of the typed text.
    size_t typedLetters = 0;
    while (typedLetters < o->typedSoFar.size() &&
           o->typedSoFar[o->typedSoFar.size() - 1 - typedLetters] != u' ' &&
           o->typedSoFar[o->typedSoFar.size() - 1 - typedLetters] != u',')
        ++typedLetters;
    auto it = o->shownAfter.find(w);
    return it != o->shownAfter.end() && typedLetters >= it->second ? 1 : 0;
}

void typed(void *context, unsigned short ch) {
    static_cast<Oracle *>(context)->typedSoFar.push_back((char16_t)ch);
}

KeySavingsFigures count(const std::u16string &text, Oracle *o) {
    KeySavingsFigures f = {};
    const std::vector<unsigned short> units(text.begin(), text.end());
    KeySavings_Type(units.data(), units.size(), shown, typed, o, &f);
    return f;
}

TEST(KeySavings, CountsTheKeysOfTheProtocol) {
    struct Row {
        std::u16string text;
        std::map<std::u16string, size_t> shownAfter;
        unsigned long long keys, chosen;
    };
    const Row rows[] = {
        // Nothing shown: every character is a key.
        {u"ab cd", {}, 5, 0},
        // Shown before the first letter: one key for "ab ", the space free.
        {u"ab cd", {{u"ab", 0}}, 1 + 2, 1},
        // Shown after two letters of "house": 2 + 1 keys, the space free.
        {u"house cd", {{u"house", 2}}, 3 + 2, 1},
        // Shown only before the last letter: as many keys as typing it.
        {u"house", {{u"house", 4}}, 5, 1},
        // A comma after a chosen word still costs its key; the space after
        // the comma too.
        {u"ab, cd", {{u"ab", 0}}, 1 + 2 + 2, 1},
        // A hyphenated word is one word.
        {u"well-known x", {{u"well-known", 1}}, 2 + 1, 1},
        // Two spaces: the second one costs a key.
        {u"ab  cd", {{u"ab", 0}, {u"cd", 0}}, 1 + 1 + 1, 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.text.begin(), row.text.end()));
        Oracle o;
        o.shownAfter = row.shownAfter;
        const KeySavingsFigures f = count(row.text, &o);
        EXPECT_EQ(row.keys, f.nKeys);
        EXPECT_EQ(row.chosen, f.nWordsChosen);
        EXPECT_EQ(row.text.size(), f.nChars);
        // Whatever was chosen, the whole text was handed on as typed.
        EXPECT_EQ(row.text, o.typedSoFar);
    }
}

TEST(KeySavings, AsksBeforeEachLetterUntilChosenAndNeverForOverlongWords) {
    Oracle o;
    o.shownAfter = {{u"abc", 2}};
    const std::u16string overlong(46, u'x');
    const KeySavingsFigures f = count(u"abc " + overlong + u" d", &o);
    EXPECT_EQ(u"abc|abc|abc|d|", o.asked);
    EXPECT_EQ(3u, f.nWords);
    EXPECT_EQ(3u + 46 + 1 + 1, f.nKeys);  // "ab" + choice, the overlong word, space, "d"
}

TEST(KeySavings, SplittingCompoundsCountsEachPartAndTheHyphen) {
    struct Row {
        std::u16string text;
        std::map<std::u16string, size_t> shownAfter;
        unsigned long long keys, chosen, words;
        std::u16string asked;
    };
    const Row rows[] = {
        // "full" chosen after "f" (no free space: a hyphen follows), the
        // hyphen a key, the second part asked about as the whole compound
        // and chosen after "full-t", its space free, "job" typed.
        {u"full-time job",
         {{u"full", 1}, {u"full-time", 6}},
         2 + 1 + 2 + 3,
         2,
         3,
         u"full|full|full-time|full-time|job|job|job|"},
        // Offered whole before the first letter, the compound still costs
        // one choice per part and its hyphen.
        {u"well-known", {{u"well-known", 0}}, 4 + 1 + 1, 1, 2, u"well|well|well|well|well-known|"},
        // A hyphen between words is no compound: nothing changes there.
        {u"a - b", {}, 5, 0, 2, u"a|b|"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.text.begin(), row.text.end()));
        Oracle o;
        o.shownAfter = row.shownAfter;
        KeySavingsFigures f = {};
        const std::vector<unsigned short> units(row.text.begin(), row.text.end());
        KeySavings_TypeSplittingCompounds(units.data(), units.size(), shown, typed, &o, &f);
        EXPECT_EQ(row.keys, f.nKeys);
        EXPECT_EQ(row.chosen, f.nWordsChosen);
        EXPECT_EQ(row.words, f.nWords);
        EXPECT_EQ(row.asked, o.asked);
        EXPECT_EQ(row.text, o.typedSoFar);
    }
}

TEST(KeySavings, PercentAndNullArguments) {
    KeySavingsFigures f = {};
    EXPECT_EQ(0.0, KeySavings_Percent(f));
    f.nChars = 200;
    f.nKeys = 150;
    EXPECT_DOUBLE_EQ(25.0, KeySavings_Percent(f));
    const unsigned short text[] = {'a'};
    KeySavings_Type(text, 1, nullptr, typed, nullptr, &f);
    KeySavings_Type(text, 1, shown, typed, nullptr, nullptr);
    EXPECT_EQ(200u, f.nChars);
}

}  // namespace
