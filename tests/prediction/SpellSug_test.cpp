// Tests of the spelling suggestions (prediction/SpellSug.cpp) over the
// fixture vocabulary: common misspellings (fone, teh), the words never
// suggested (completions, words two units shorter, main words without a
// base frequency, user spelling-only words), next words among the
// suggestions, the distance bands in the final order, and the 50-unit word
// that must never reach the 46-unit working buffers (indexed and literal
// walks alike).
#include "prediction/SpellSug.h"

#include <gtest/gtest.h>

#include <string>

#include "prediction/WordIndex.h"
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
