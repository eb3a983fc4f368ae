// Tests of the Metaphone key: words whose keys show each rule, the key
// length and termination the vocabulary store relies on, and the words that
// give no key.
#include "prediction/phonetic/Metaphone.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/TestText.h"

namespace {

struct KeyCase {
    std::u16string word;
    const char *key;
};

// The key of word with maxLength, checked to be 1 and terminated.
std::string keyOf(const std::u16string &word, int maxLength = 4) {
    std::vector<unsigned short> units = TestUnits(word);
    std::vector<char> key(maxLength + 1, 0);
    EXPECT_EQ(1, metaphoneW(maxLength, units.data(), key.data()));
    return std::string(key.data());
}

void expectKeys(const KeyCase *cases, size_t nCases, int maxLength) {
    for (size_t i = 0; i < nCases; ++i) {
        SCOPED_TRACE(std::string(cases[i].word.begin(), cases[i].word.end()));
        EXPECT_EQ(cases[i].key, keyOf(cases[i].word, maxLength));
    }
}

TEST(Metaphone, KnownWords) {
    const KeyCase cases[] = {
        {u"thumb", "0M"}, {u"knight", "NFT"}, {u"night", "NT"},   {u"laugh", "LF"},
        {u"bough", "B"},  {u"which", "WX"},   {u"chrome", "KRM"}, {u"science", "SNS"},
        {u"judge", "JJ"}, {u"sign", "SN"},    {u"signed", "SNT"}, {u"xylophone", "SLFN"},
        {u"box", "BKS"},
    };
    expectKeys(cases, sizeof(cases) / sizeof(cases[0]), 4);
}

// Dropped initial letters leave an empty position; WH becomes W; X becomes S.
TEST(Metaphone, InitialLetters) {
    const KeyCase cases[] = {
        {u"aerial", "ERL"},
        {u"gnome", "NM"},
        {u"knee", "N"},
        {u"pneumonia", "NMN"},
        {u"psalm", "SLM"},
        {u"wrong", "RNK"},
        {u"white", "WT"},
        {u"xenon", "SNN"},
        // Only the first letters count, not a later AE or KN.
        {u"maestro", "MSTR"},
        {u"acknowledge", "AKNLJ"},
    };
    expectKeys(cases, sizeof(cases) / sizeof(cases[0]), 8);
}

TEST(Metaphone, LetterRules) {
    const KeyCase cases[] = {
        // Doubled letters count once, except C.
        {u"bitter", "BTR"},
        {u"accept", "AKSPT"},
        // Vowels only at the start.
        {u"oak", "OK"},
        {u"eel", "EL"},
        {u"banana", "BNN"},
        // B.
        {u"number", "NMBR"},
        {u"lamb", "LM"},
        // C.
        {u"special", "SPXL"},
        {u"city", "ST"},
        {u"scene", "SN"},
        {u"disc", "TSK"},
        {u"cat", "KT"},
        {u"character", "XRKTR"},
        {u"school", "SKL"},
        {u"church", "XRX"},
        {u"cycle", "SKL"},
        // D.
        {u"edge", "EJ"},
        {u"dog", "TK"},
        {u"edgar", "ETKR"},
        // G.
        {u"ghost", "KST"},
        {u"gem", "JM"},
        {u"gig", "KK"},
        {u"bag", "BK"},
        {u"hugh", "H"},
        {u"tough", "TF"},
        {u"daughter", "TTR"},
        {u"gnaw", "N"},
        {u"reigned", "RNT"},
        {u"magnet", "MKNT"},
        {u"bigger", "BKR"},
        // H.
        {u"hat", "HT"},
        {u"ahead", "AHT"},
        {u"ohm", "OM"},
        {u"rhino", "RHN"},
        // K.
        {u"back", "BK"},
        {u"kick", "KK"},
        // P.
        {u"phone", "FN"},
        {u"pop", "PP"},
        // Q, V, Z.
        {u"queen", "KN"},
        {u"very", "FR"},
        {u"zoo", "S"},
        // S.
        {u"ship", "XP"},
        {u"asia", "AX"},
        {u"sun", "SN"},
        {u"mission", "MSN"},
        // T.
        {u"match", "MX"},
        {u"nation", "NXN"},
        {u"tap", "TP"},
        {u"path", "P0"},
        // W and Y.
        {u"water", "WTR"},
        {u"bow", "B"},
        {u"yes", "YS"},
        {u"by", "B"},
        // X.
        {u"xerox", "SRKS"},
        {u"taxi", "TKS"},
        // F, J, L, M, N, R.
        {u"fjlmnr", "FJLMNR"},
    };
    expectKeys(cases, sizeof(cases) / sizeof(cases[0]), 8);
}

// Only ASCII letters count, upper or lower case; everything else is skipped
// before any rule looks at the letters.
TEST(Metaphone, OnlyAsciiLettersCount) {
    const KeyCase cases[] = {
        {u"KNIGHT", "NFT"},
        {u"k-night", "NFT"},
        // The skipped accented letter takes no position: G is no longer fourth.
        {u"kn\u00EFght", "NT"},
        {u"th\u00E9", "0"},
        {u"t 3 h", "0"},
    };
    expectKeys(cases, sizeof(cases) / sizeof(cases[0]), 4);
}

// The store keeps 4 bytes per word: a shorter key is NUL-terminated inside
// them, a key of maxLength characters writes no terminator, and nothing is
// ever written past maxLength bytes.
TEST(Metaphone, KeyLengthAndTermination) {
    struct Case {
        std::u16string word;
        int maxLength;
        const char *bytes;  // expected bytes, then untouched fill ('#')
    };
    const Case cases[] = {
        {u"xylophone", 4, "SLFN####"},
        {u"knight", 4, "NFT\0####"},
        {u"bough", 4, "B\0######"},
        {u"box", 4, "BKS\0####"},
        // A KS that would end past maxLength keeps its K.
        {u"box", 2, "BK######"},
        {u"taxi", 2, "TK######"},
        {u"box", 3, "BKS#####"},
        {u"box", 1, "B#######"},
        // A word whose letters give nothing: result 1, empty key.
        {u"w", 4, "\0#######"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.word.begin(), c.word.end()));
        std::vector<unsigned short> units = TestUnits(c.word);
        char key[8];
        memset(key, '#', sizeof(key));
        EXPECT_EQ(1, metaphoneW(c.maxLength, units.data(), key));
        EXPECT_EQ(0, memcmp(c.bytes, key, sizeof(key)));
    }
}

TEST(Metaphone, UnusableWordsGiveEmptyKey) {
    const std::u16string cases[] = {
        u"",
        u"1234",
        u"\u00E9\u00E8\u0141",
        u"- '",
        std::u16string(501, u'a'),
        std::u16string(500, u'-') + u"a",
    };
    for (const std::u16string &word : cases) {
        SCOPED_TRACE(word.size());
        std::vector<unsigned short> units = TestUnits(word);
        char key[4] = {'#', '#', '#', '#'};
        EXPECT_EQ(0, metaphoneW(4, units.data(), key));
        EXPECT_EQ(0, key[0]);
    }
    char key[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(0, metaphoneW(4, nullptr, key));
    EXPECT_EQ(0, key[0]);
    // No room for a key: nothing is written.
    key[0] = '#';
    std::vector<unsigned short> box = TestUnits(u"box");
    EXPECT_EQ(0, metaphoneW(0, box.data(), key));
    EXPECT_EQ('#', key[0]);
    EXPECT_EQ(0, metaphoneW(4, box.data(), nullptr));
}

TEST(Metaphone, FiveHundredUnitsAreAccepted) {
    std::u16string word;
    for (int i = 0; i < 250; ++i) word += u"ab";
    EXPECT_EQ("ABBB", keyOf(word));
    EXPECT_EQ("A", keyOf(u"a" + std::u16string(499, u'.')));
    // The whole working string of 500 letters is walked for a long key.
    EXPECT_EQ(std::string(250, 'B'), keyOf(u"b" + word.substr(0, 498) + u"b", 250));
}

}  // namespace
