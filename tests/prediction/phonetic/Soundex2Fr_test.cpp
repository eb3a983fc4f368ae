// Tests of the French Soundex2 key: words whose keys show each step, the
// 4-byte key layout the vocabulary store keeps, unusable words, long input,
// the two replacement functions, the command-line driver and StripAccent.
#include "prediction/phonetic/Soundex2Fr.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

struct KeyCase {
    const char *word;
    const char *key;
};

// The 4 key bytes as a string (up to the first NUL), after checking that
// every byte after the key is NUL.
std::string keyBytes(const char key[4]) {
    size_t nChars = 0;
    while (nChars < 4 && key[nChars] != 0) ++nChars;
    for (size_t i = nChars; i < 4; ++i) EXPECT_EQ(0, key[i]) << "byte " << i;
    return std::string(key, nChars);
}

void expectKeys(const KeyCase *cases, size_t nCases) {
    for (size_t i = 0; i < nCases; ++i) {
        SCOPED_TRACE(cases[i].word);
        char key[4] = {'#', '#', '#', '#'};
        EXPECT_EQ(1, soundex2_fr(cases[i].word, key));
        EXPECT_EQ(cases[i].key, keyBytes(key));
    }
}

TEST(Soundex2Fr, KnownWords) {
    const KeyCase cases[] = {
        {"guerre", "KR"}, {"philosophe", "FLSP"}, {"quatre", "KTR"}, {"maison", "MSN"},
        {"yeux", "AX"},   {"quai", "K"},          {"Lyon", "LN"},
    };
    expectKeys(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(Soundex2Fr, StepRules) {
    const KeyCase cases[] = {
        // Sounds of K, in the order GUI, GUE, GA, GO, GU, CA, CO, CU, Q, CC, CK.
        {"guide", "KD"},
        {"gare", "KR"},
        {"gomme", "KM"},
        {"gustave", "KSTV"},
        {"canard", "KNR"},
        {"coco", "K"},
        {"cube", "KB"},
        {"bacchus", "BK"},
        {"jackson", "JKSN"},
        // A silent initial H.
        {"hiver", "IVR"},
        // An initial Y: before a consonant it sounds I; alone it goes.
        {"yves", "IV"},
        {"y", ""},
        // Prefixes MAC, SCH (three equal letters then leave two), ASA, PF, KN.
        {"machin", "MCHN"},
        {"schmidt", "SSMD"},
        {"asie", "AZ"},
        {"pfister", "FSTR"},
        {"knut", "N"},
        // Silent H except after C and S, silent Y except after A; the letter
        // moved into a removed one's place is not examined.
        {"rhum", "RM"},
        {"chat", "CH"},
        {"payer", "PYR"},
        {"ahh", "AH"},
        {"ryy", "RY"},
        // A final A, D, S or T goes, once.
        {"nord", "NR"},
        {"ouest", "OS"},
        // Spaces, apostrophes and hyphens are ignored; case does not matter.
        {"l'homme", "LM"},
        {"porte-monnaie", "PRTM"},
        {" GUERRE ", "KR"},
    };
    expectKeys(cases, sizeof(cases) / sizeof(cases[0]));
}

TEST(Soundex2Fr, UnusableWordsGiveEmptyKey) {
    const char *const cases[] = {"", "r2d2", "caf\xE9", "a.b", "' -", "\xC9t\xE9"};
    for (const char *word : cases) {
        SCOPED_TRACE(word);
        char key[4] = {'#', '#', '#', '#'};
        EXPECT_EQ(0, soundex2_fr(word, key));
        EXPECT_EQ("", keyBytes(key));
    }
    char key[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(0, soundex2_fr(nullptr, key));
    EXPECT_EQ("", keyBytes(key));
    EXPECT_EQ(0, soundex2_fr("guerre", nullptr));
}

// Only the first 255 characters are read, whatever follows.
TEST(Soundex2Fr, LongWordsAreCut) {
    char key[4];
    const std::string bees(255, 'b');
    EXPECT_EQ(1, soundex2_fr((bees + "1").c_str(), key));
    EXPECT_EQ("BBBB", keyBytes(key));
    EXPECT_EQ(0, soundex2_fr((std::string(254, 'b') + "1").c_str(), key));
    const std::string letters(5000, 'm');
    EXPECT_EQ(1, soundex2_fr(("r" + letters).c_str(), key));
    EXPECT_EQ("RMMM", keyBytes(key));
}

TEST(Soundex2Fr, WideWordsKeepAsciiLetters) {
    struct Case {
        std::u16string word;
        int result;
        const char *key;
    };
    const Case cases[] = {
        {u"th\u00E9\u00E2tre", 1, "TR"},
        {u"Guerre", 1, "KR"},
        {u"l'homme", 1, "LM"},
        {u"Lyon2", 1, "LN"},
        {u"\u00E9\u00E8 2", 0, ""},
        {u"", 0, ""},
        {std::u16string(1000, u'p') + u"1", 1, "PPPP"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.word.begin(), c.word.end()));
        std::vector<unsigned short> units = TestUnits(c.word);
        char key[4] = {'#', '#', '#', '#'};
        EXPECT_EQ(c.result, soundex2_frW(units.data(), key));
        EXPECT_EQ(c.key, keyBytes(key));
    }
    char key[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(0, soundex2_frW(nullptr, key));
    EXPECT_EQ("", keyBytes(key));
}

struct ReplaceCase {
    const char *from;
    const char *to;
    const char *text;
    const char *expected;
};

TEST(Soundex2Fr, ReplaceGoesOnAfterInsertedText) {
    const ReplaceCase cases[] = {
        {"GU", "K", "GUGU", "KK"},
        {"AA", "A", "AAAA", "AA"},
        {"GUI", "KI", "AGUIGUIX", "AKIKIX"},
        {"Q", "K", "QQ", "KK"},
        {"BBA", "AB", "BBABA", "ABBA"},
        {"A", "", "BANANA", "BNN"},
        // Nothing happens for equal strings, an empty from, a longer to.
        {"AB", "AB", "ABAB", "ABAB"},
        {"", "", "ABC", "ABC"},
        {"", "X", "ABC", "ABC"},
        {"A", "XY", "ABA", "ABA"},
        {"X", "Y", "", ""},
    };
    for (const ReplaceCase &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " > " + c.to + " in " + c.text);
        char text[16];
        strcpy(text, c.text);
        soundex2_replace(c.from, c.to, text);
        EXPECT_STREQ(c.expected, text);
    }
    char text[] = "GUGU";
    soundex2_replace(nullptr, "K", text);
    soundex2_replace("GU", nullptr, text);
    soundex2_replace("GU", "K", nullptr);
    EXPECT_STREQ("GUGU", text);
}

TEST(Soundex2Fr, ReplaceOriginalGoesOnInsideInsertedText) {
    const ReplaceCase cases[] = {
        {"GU", "K", "GUGU", "KK"}, {"BBA", "AB", "BBABA", "AAB"}, {"AB", "XY", "ABAB", "XYXY"},
        {"A", "", "AAA", "A"},     {"A", "XY", "ABA", "ABA"},     {"", "", "ABC", "ABC"},
    };
    for (const ReplaceCase &c : cases) {
        SCOPED_TRACE(std::string(c.from) + " > " + c.to + " in " + c.text);
        char text[16];
        strcpy(text, c.text);
        EXPECT_EQ(static_cast<int>(strlen(c.expected)), replace_original(c.from, c.to, text));
        EXPECT_STREQ(c.expected, text);
    }
    char text[] = "GUGU";
    EXPECT_EQ(4, replace_original(nullptr, "K", text));
    EXPECT_EQ(4, replace_original("GU", nullptr, text));
    EXPECT_EQ(0, replace_original("GU", "K", nullptr));
    EXPECT_STREQ("GUGU", text);
}

// Runs the driver in a child process with input as its standard input;
// returns its exit status, or -1 when it does not end within 10 s. What it
// writes to standard output lands in *output.
int runDriver(const std::string &input, std::string *output) {
    TestTempFolder folder;
    const std::string inPath = folder.file("in.txt");
    const std::string outPath = folder.file("out.txt");
    if (!TestWriteFile(inPath, input)) return -2;
    fflush(stdout);
    fflush(stderr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (freopen(inPath.c_str(), "r", stdin) == nullptr) _exit(3);
        if (freopen(outPath.c_str(), "w", stdout) == nullptr) _exit(4);
        french_soundex_main();
    }
    TestChild child;
    child.adopt(pid);
    const int status = child.waitExit(10);
    *output = TestReadFile(outPath);
    return status;
}

TEST(Soundex2Fr, DriverEndsAtEmptyLineOrEndOfInput) {
    const std::string longLine(1000, 'x');
    const std::string inputs[] = {
        "guerre\r\nmaison\n\nnever read\n",
        "guerre\nmaison",
        longLine + "\n" + longLine + "\r\n",
        "",
        "\r\n",
    };
    for (const std::string &input : inputs) {
        SCOPED_TRACE(input.substr(0, 20));
        std::string output;
        EXPECT_EQ(0, runDriver(input, &output));
        EXPECT_EQ("", output);
    }
}

TEST(Soundex2Fr, StripAccent) {
    const char *const accented =
        "\xC0\xC1\xC2\xC3\xC4\xC5\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD1\xD2\xD3\xD4\xD5\xD6"
        "\xD9\xDA\xDB\xDC\xDD\xDF"
        "\xE0\xE1\xE2\xE3\xE4\xE5\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF\xF0\xF1\xF2\xF3\xF4\xF5"
        "\xF6\xF9\xFA\xFB\xFC\xFD\xFF";
    const std::string plain = "AAAAAASEEEEIIIINOOOOOUUUUYSaaaaaaseeeeiiiionooooouuuuyy";
    ASSERT_EQ(plain.size(), strlen(accented));
    for (size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(plain[i], StripAccent(accented[i]));
    }
    // Plain letters, digits and the Latin-1 characters outside the table
    // come back as they are.
    const char unchanged[] = {'A',    'z',    'm',    '5',    ' ',    '\'',
                              '\xC6', '\xD0', '\xD7', '\xD8', '\xDE', '\xE6',
                              '\xF7', '\xF8', '\xFE', '\xA9', '\x80', '\x01'};
    for (char ch : unchanged) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(ch)));
        EXPECT_EQ(ch, StripAccent(ch));
    }
}

}  // namespace
