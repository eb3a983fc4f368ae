// Tests of the spelling suggestions (prediction/SpellSug.cpp) over the
// fixture vocabulary: common misspellings (fone, teh), the keys of slips at
// the word's start and the length allowed after a repeated syllable, the
// words never
// suggested (completions, words two units shorter, main words without a
// base frequency, user spelling-only words), next words among the
// suggestions, the distance bands in the final order, and the 50-unit word
// that must never reach the 46-unit working buffers (indexed and literal
// walks alike).
#include "prediction/SpellSug.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "prediction/WordIndex.h"
#include "store/TVXDictManFile.h"
#include "tests/prediction/PredFixture.h"

namespace {

typedef PREDICTIONRESULTS Rec;

class SpellSug : public PredFixture {};

TEST(SpellSugTests, FirstLetterTests) {
    struct {
        const char *typed, *word;
        int expected;
    } keys[] = {{"FN", "FNT", 1}, {"T", "0", 0}, {"WL", "RL", 1}, {"KN", "NF", 1},
                {"RL", "WL", 0},  {"", "T", 0},  {"T", "", 0},    {"NT", "KN", 0}};
    for (const auto &k : keys) EXPECT_EQ(k.expected, MetaphoneMatch(k.typed, k.word)) << k.typed;
    EXPECT_EQ(1, AsciiSumMatch(TestWide(u"teh"), TestWide(u"the"), 3, 3));
    EXPECT_EQ(1, AsciiSumMatch(TestWide(u"teh"), TestWide(u"thermos"), 3, 7));
    EXPECT_EQ(0, AsciiSumMatch(TestWide(u"teh"), TestWide(u"ten"), 3, 3));
    EXPECT_EQ(1, AsciiSumMatch(TestWide(u"ab"), TestWide(u"ac"), 1, 2));  // only min(1, 2) units
}

// The keys of two slips at the start beside the typed key, each only when
// its first letter is new; the first letters of the keys in order.
TEST(SpellSugTests, FirstLetterKeysOfSlipsAtTheStart) {
    struct {
        const char16_t *typed;
        const char *firsts;
    } cases[] = {
        {u"htikn", "H0"},  // swapped: "think"; struck: "hikn" adds nothing
        {u"tyhat", "T0"},  // swapped: "ythat" adds nothing; struck: "that"
        {u"ahev", "AHE"},  // swapped: "have"; struck: "aev"
        {u"tehm", "TE0"},  // swapped: "ethm"; struck: "thm"
        {u"teh", "T"},     // three letters: too few for the slips
        {u"t", "T"},      {u"", ""},
    };
    for (const auto &c : cases) {
        char keys[3][5];
        memset(keys, 0x7F, sizeof(keys));
        const int n = FirstLetterKeys(TestWide(c.typed), keys);
        std::string firsts;
        for (int k = 0; k < n; ++k) {
            firsts.push_back(keys[k][0]);
            EXPECT_LE(strlen(keys[k]), 4u) << PredNarrow(TestWide(c.typed));
        }
        EXPECT_EQ(c.firsts, firsts) << PredNarrow(TestWide(c.typed));
    }
    char keys[3][5];
    EXPECT_EQ(0, FirstLetterKeys(nullptr, keys));
    EXPECT_EQ(0, FirstLetterKeys(TestWide(std::u16string(46, u'a')), keys));
}

// A syllable typed twice lets the word it belongs to through although it
// is two or more letters shorter; a single doubled letter does not.
TEST(SpellSugTests, ShortestOfferedAfterRepeatedLetters) {
    struct {
        const char16_t *typed;
        int shortest;
    } cases[] = {
        {u"admininistrative", 13},  // "in" twice: administrative (14)
        {u"cumulatative", 9},       // "at" twice: cumulative (10)
        {u"approproximate", 10},    // "pro" twice: approximate (11)
        {u"cententenial", 8},       // "ten" twice: centennial (10)
        {u"thethe", 2},
        {u"tommorrow", 8},  // doubled letters only
        {u"phonesx", 6},
        {u"a", 0},
        {u"", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.shortest, ShortestOffered(TestWide(c.typed))) << PredNarrow(TestWide(c.typed));
    EXPECT_EQ(0, ShortestOffered(nullptr));
}

// The slips above reach words the first-letter and length tests refused
// before, within two edits of the typed text; the same walk still refuses
// a word two letters shorter when the extra letters repeat nothing.
TEST_F(SpellSug, SlipsAtTheStartAndRepeatedSyllables) {
    struct {
        const char16_t *typed;
        const char *present;
        int O;
        const char *absent;
    } cases[] = {
        {u"htex", "they", 2, nullptr},        // swapped, then one letter wrong
        {u"htexz", nullptr, 0, "they"},       // swapped and two more edits: too far
        {u"tyhze", nullptr, 0, "them"},       // struck and two more edits: too far
        {u"thxn", "ten", 2, nullptr},         // struck: "txn"
        {u"then", nullptr, 0, "ten"},         // begins a word: taken as typed
        {u"tyhe", "the", 1, nullptr},         // a letter struck after the first
        {u"phonenes", "phones", 2, nullptr},  // "ne" twice
        {u"phonexes", nullptr, 0, "phones"},  // two extra letters, no repeat
    };
    for (const auto &c : cases) {
        predict(u"", c.typed, 0x10);
        const std::string words = PredWords(m_list, m_count);
        if (c.present != nullptr) {
            const Rec *r = find(c.present);
            ASSERT_NE(nullptr, r) << c.present << ": " << words;
            EXPECT_EQ(c.O, r->O) << c.present << ": " << words;
            EXPECT_NE(0u, r->flags & Rec::SpellSug) << c.present;
        }
        if (c.absent != nullptr) EXPECT_EQ(nullptr, find(c.absent)) << c.absent << ": " << words;
    }
}

TEST_F(SpellSug, CommonMisspellings) {
    // fone: phone shares the key FN; the text distance is 2 (f -> ph).
    predict(u"", u"fone", 0x10);
    const Rec *phone = find("phone");
    ASSERT_NE(nullptr, phone) << PredWords(m_list, m_count);
    EXPECT_EQ((unsigned)Rec::SpellSug, phone->flags);
    EXPECT_EQ(2, phone->O);
    EXPECT_EQ(0, phone->M);
    EXPECT_EQ(u"FN", TestText(phone->key));
    // The words one edit away come first, by base frequency.
    EXPECT_EQ(0, PredWords(m_list, m_count).find("fine|font|fond|fore|foe"))
        << PredWords(m_list, m_count);
    // teh: the keys T and 0 differ but the letter sums agree; an exchange
    // of two letters is one edit, and the filler word leads its band.
    predict(u"", u"teh", 0x10);
    const Rec *the = find("the");
    ASSERT_NE(nullptr, the) << PredWords(m_list, m_count);
    EXPECT_EQ(1, the->O);
    EXPECT_EQ(1, the->M);
    EXPECT_EQ(0, PredWords(m_list, m_count).find("the|ten|tea|tech")) << PredWords(m_list, m_count);
}

TEST_F(SpellSug, WordsNeverSuggested) {
    struct {
        const char16_t *typed;
        const char *absent;
        const char *present;  // a suggestion of the same walk
    } cases[] = {
        {u"fon", "fond", "fine"},         // begins with the typed text
        {u"phonesx", "phone", "phones"},  // two units shorter
        {u"zzzx", "zzzz", nullptr},       // main word of base frequency 0
        {u"thuf", "thug", "thermos"},     // user spelling-only word
    };
    for (const auto &c : cases) {
        predict(u"", c.typed, 0x10);
        EXPECT_EQ(nullptr, find(c.absent)) << c.absent << ": " << PredWords(m_list, m_count);
        if (c.present != nullptr) {
            EXPECT_NE(nullptr, find(c.present)) << c.present << ": " << PredWords(m_list, m_count);
        }
    }
}

TEST_F(SpellSug, NextWordsAmongSuggestions) {
    predict(u"the", u"fone", 0x18);
    const Rec *phone = find("phone");
    ASSERT_NE(nullptr, phone) << PredWords(m_list, m_count);
    EXPECT_EQ((unsigned)(Rec::SpellSug | Rec::NW), phone->flags);
    EXPECT_EQ(1, phone->NPW);
    EXPECT_EQ(60, phone->NB);
    // Without option 0x08 the previous word is not used.
    predict(u"the", u"fone", 0x10);
    EXPECT_EQ((unsigned)Rec::SpellSug, find("phone")->flags);
}

// A main word of 50 units passes the letter-sum test of "teh"; it is passed
// over, never copied into a 46-unit buffer (the sanitizer build checks the
// buffers), by the indexed and the literal walk.
TEST_F(SpellSug, LongWordsArePassedOver) {
    for (int indexed : {1, 0}) {
        CWordIndex::SetEnabled(indexed);
        m_count = 0;
        EXPECT_EQ(
            1, GenerateSpellingSuggestions(0, TestWide(u"teh"), 0, 1, m_list, kCapacity, &m_count));
        for (unsigned int i = 0; i < m_count; ++i)
            EXPECT_LT(UCS2_StrLen(m_list[i].word), 46u) << indexed;
        EXPECT_NE(nullptr, find("the"));
    }
    CWordIndex::SetEnabled(1);
}

TEST_F(SpellSug, SetUpFailures) {
    m_count = 3;
    EXPECT_EQ(0, GenerateSpellingSuggestions(0, TestWide(u""), 0, 1, m_list, kCapacity, &m_count));
    EXPECT_EQ(0, GenerateSpellingSuggestions(0, TestWide(std::u16string(46, u'a')), 0, 1, m_list,
                                             kCapacity, &m_count));
    EXPECT_EQ(0, GenerateSpellingSuggestions(0, nullptr, 0, 1, m_list, kCapacity, &m_count));
    EXPECT_EQ(3u, m_count);
    TVXDictMan_Unload();
    EXPECT_EQ(0,
              GenerateSpellingSuggestions(0, TestWide(u"teh"), 0, 1, m_list, kCapacity, &m_count));
}

}  // namespace
