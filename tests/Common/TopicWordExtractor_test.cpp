// Tests of the topic word extractor: its extraction rules on short texts
// over a small vocabulary, the text cleaning, the cut of the C buffers, the
// initialisation (also on damaged and missing word maps) and the
// command-line mode with its own word list.
#include "Common/TopicWordExtractor.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "store/TVXDictManFile.h"
#include "tests/Common/CommonVocab.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

// The three word maps of a language folder: Canadian, US, UK (value,key).
const char kMapCanadian[] = "colour,color\ncentre,center\n";
// The value stands before the key: the row color,colour makes the key colour answer color. The
// colour lookups further down depend on this order.
const char kMapUS[] = "color,colour\ncenter,centre\n";
const char kMapUK[] = "colour,color\ncentre,center\n";

// All three files are needed even when one language is asked for. The tests below damage or delete
// just the UK map, and a start for en-us fails with it.
void writeMaps(const std::string &folder) {
    CommonWriteFile(folder + "/spellC_AB-UTF-16.csv", kMapCanadian);
    CommonWriteFile(folder + "/spellA_BC-UTF-16.csv", kMapUS);
    CommonWriteFile(folder + "/spellB_AC-UTF-16.csv", kMapUK);
}

// 200 letter-only dictionary words "zqaa", "zqab", ... with frequencies
// 1 to 200.
std::u16string rankWord(int k) {
    // Two letters count in base 26: 199 / 26 = 7 and 199 % 26 = 17 give "zqhr", and 50 gives
    // "zqby". The names stay letters and unique up to k = 675; 676 would put the character after z
    // in the third place.
    return std::u16string(u"zq") + (char16_t)(u'a' + k / 26) + (char16_t)(u'a' + k % 26);
}

// The numbers decide the order of words with equal counts, so a changed frequency changes expected
// lists below. Words the tests want treated as unknown, such as zorbo, blip and quux, must stay
// out of this list.
std::vector<CommonWord> fixtureWords() {
    std::vector<CommonWord> words = {
        {u"apple", 100, false}, {u"banana", 90, false}, {u"cherry", 80, false},
        {u"pear", 95, false},   {u"plum", 85, false},   {u"Paris", 70, false},
        {u"color", 60, false},  {u"center", 25, false}, {u"river", 50, false},
        {u"cat", 40, false},    {u"dog", 40, false},    {u"garden", 30, false}};
    // The true flag makes these function words. Texts can use them to build sentences without
    // their turning up in either result list, in spite of a frequency far above the other words.
    for (const char16_t *filler : {u"the", u"by", u"saw", u"is", u"of", u"and", u"sat", u"near"})
        words.push_back({filler, 5000, true});
    for (int k = 0; k < 200; ++k) words.push_back({rankWord(k), (unsigned short)(k + 1), false});
    return words;
}

std::string narrow(const JString &s) { return CommonNarrow(s); }

// The extractor and the dictionary keep their state in statics and globals, so each test builds
// its vocabulary and session anew and must take both down again.
class TopicWordExtractorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT inside the loader returns from the loader alone; the wrapper makes it
        // end SetUp as well, so that no session starts over a missing vocabulary. The word zebra
        // goes in separately, as a user word.
        ASSERT_NO_FATAL_FAILURE(CommonLoadVocabulary(m_folder.path(), fixtureWords(), {u"zebra"}));
        writeMaps(m_folder.path());
        ASSERT_EQ(1, TWE_initInTavix(m_folder.path().c_str(), "en-us"));
    }
    // The session ends before the dictionary under it is unloaded. The static word table is
    // dropped too, since it would otherwise live on into the next test.
    void TearDown() override {
        TWE_DeinitInTavix();
        CTopicWordExtractor::dictionaryWords = Jnull;
        TVXDictMan_Unload();
    }

    // The two lists of an extraction, as "in | out".
    static std::string extract(const std::u16string &text) {
        // An extraction that fails gives "<failed>", which differs from " | ", the result of a
        // successful extraction that found nothing.
        JString in, out;
        if (!CTopicWordExtractor::extractInTavix(JString(TestWide(text)), in, out))
            return "<failed>";
        return narrow(in) + " | " + narrow(out);
    }

    TestTempFolder m_folder;
};

struct ExtractCase {
    const char *what;
    std::u16string text;
    const char *expected;  // "in | out"
};

TEST_F(TopicWordExtractorTest, ExtractsByTheWordRules) {
    // A word counts once a mark follows it, which is why the texts end in a space, a line end or a
    // period: "apple banana" yields just apple. Ranking goes by count, then by dictionary
    // frequency. In "cat river pear " the counts are equal, so 95, 50 and 40 give pear, river,
    // cat; in the Paris text river comes first, because its count of 2 beats the higher frequency
    // of Paris.
    const ExtractCase cases[] = {
        {"counted and ranked", u"cat dog dog cat cat river ", "cat,dog,river | "},
        {"equal counts: higher frequency first", u"cat river pear ", "pear,river,cat | "},
        {"a last word without a following mark is dropped", u"apple banana", "apple | "},
        {"digits, apostrophes, other symbols end a word unseen", u"cat2 dog's #pear apple ",
         "apple | "},
        {"a word broken at a line end by a hyphen", u"gar-\nden apple ", "apple | "},
        {"an unknown word after a split ligature", u"signi\uFB01 cant apple ", "apple | "},
        {"a known word after a split ligature", u"signi\uFB01 cat apple ", "apple,cat | "},
        {"an unknown word ending in a ligature pair", u"blorst apple ", "apple | "},
        {"single letters, function words, Roman numerals", u"a the XIV xl apple I ", "apple | "},
        {"capitalised inside a sentence: a proper noun", u"the cat saw Zorbo by the river.",
         "river,cat | Zorbo"},
        {"capitalised in a line without a sentence end", u"the cat saw Zorbo by the river\napple.",
         "apple,river,cat | zorbo"},
        {"sentence starts take the dictionary's case", u"Cat by the river. Paris by the river.",
         "river,Paris,cat | "},
        {"an abbreviation's period does not start a sentence",
         u"the cat saw Dr. Zorbo by the river.", "river,cat | Zorbo"},
        {"another period does", u"the cat saw Qx. Zorbo by the river.", "river,cat | Qx,zorbo"},
        {"after an opening bracket", u"the cat (Zorbo) by the river.", "river,cat | zorbo"},
        {"first on its line after spaces", u"apple\n  Zorbo by the river.", "apple,river | zorbo"},
        {"a bracket inside a word drops it; the bracketed word counts", u"cat(dog) apple ",
         "apple,dog | "},
        {"unknown capitals and hyphenated words reach no list",
         u"the NASA cat by the well-known river.", "river,cat | "},
        {"unknown words keep their first-seen order", u"zorbo blip quux zorbo ",
         " | zorbo,blip,quux"},
        {"a user word is in the dictionary", u"the zebra by the river.", "river,zebra | "},
        {"the language's spelling", u"the colour of the centre.", "color,center | "},
        {"an empty text", u"", " | "},
    };
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the row's
    // description names the rule that broke.
    for (const ExtractCase &c : cases) EXPECT_EQ(c.expected, extract(c.text)) << c.what;
}

TEST_F(TopicWordExtractorTest, KeepsAtMost150InDictionaryWords) {
    std::u16string text;
    // Each word occurs once, so frequency alone ranks them. The space after the last word matters:
    // without it zqhr, the most frequent one, would be dropped as unfinished.
    for (int k = 0; k < 200; ++k) text += rankWord(k) + u" ";
    JStringList in = (new JStringList())->exuviate();
    JStringList out = (new JStringList())->exuviate();
    ASSERT_EQ(1, CTopicWordExtractor::getWords(JString(TestWide(text)), in, out));
    ASSERT_EQ(150, in.size());
    EXPECT_EQ("zqhr", narrow(in.get(0)));    // frequency 200
    // Frequencies run down from 200 at index 0, so the last kept index holds 200 - 149 = 51.
    EXPECT_EQ("zqby", narrow(in.get(149)));  // frequency 51
    // The 50 words beyond the limit are dropped; they do not spill over into the list of unknown
    // words.
    EXPECT_EQ(0, out.size());
}

TEST_F(TopicWordExtractorTest, GetWordsRefusesNullAndFilledLists) {
    // Lists must exist and be empty before the call. A null text is refused with 0 as well, unlike
    // an empty text, which succeeds with two empty lists.
    JStringList empty = (new JStringList())->exuviate();
    JStringList filled = (new JStringList())->exuviate();
    filled.add("x");
    // Left without a list object behind it, unlike the others, which are made with new.
    JStringList null;
    JStringList other = (new JStringList())->exuviate();
    EXPECT_EQ(0, CTopicWordExtractor::getWords(JString(), empty, other));
    EXPECT_EQ(0, CTopicWordExtractor::getWords(JString("cat "), null, other));
    EXPECT_EQ(0, CTopicWordExtractor::getWords(JString("cat "), filled, other));
    // This list went into the refused call with the null text, and must come back untouched.
    EXPECT_EQ(0, empty.size());
    JString in, out;
    EXPECT_EQ(0, CTopicWordExtractor::extractInTavix(JString(), in, out));
}

TEST_F(TopicWordExtractorTest, AnswersDictionaryQuestionsFromTheVocabulary) {
    EXPECT_EQ(100, CTopicWordExtractor::getFrequencyCaseSensitive(JString("apple")).toInt());
    // A word that is not found answers with a null object, not with the number 0, so callers have
    // to test isNull before toInt.
    EXPECT_TRUE(CTopicWordExtractor::getFrequencyCaseSensitive(JString("Apple")).isNull());
    EXPECT_EQ(100, CTopicWordExtractor::getFrequencyCaseInsensitive(JString("Apple")).toInt());
    // Through the language's map: colour -> color.
    EXPECT_EQ(60, CTopicWordExtractor::getFrequencyCaseSensitive(JString("colour")).toInt());
    EXPECT_EQ(1, CTopicWordExtractor::isFunctionWord(JString("The")));
    EXPECT_EQ(0, CTopicWordExtractor::isFunctionWord(JString("cat")));
    EXPECT_EQ(1, CTopicWordExtractor::inVocabulary(JString("CAT")));
    EXPECT_EQ(0, CTopicWordExtractor::inVocabulary(JString("zorbo")));
    EXPECT_EQ("color", narrow(CTopicWordExtractor::mapEnglishWordTo(JString("colour"), 1)));
    // The index picks one of the three spelling maps, 0 to 2. Indexes on either side of that range
    // give null instead of reading outside the maps.
    EXPECT_TRUE(CTopicWordExtractor::mapEnglishWordTo(JString("colour"), 3).isNull());
    EXPECT_TRUE(CTopicWordExtractor::mapEnglishWordTo(JString("colour"), -1).isNull());
}

// The language is the number kept in selectedLang: 1 is what en-us selects and 4 what fr selects.
struct CleanCase {
    int language;
    std::u16string text;
    std::u16string expected;
};

TEST_F(TopicWordExtractorTest, CleansTypographyLigaturesAndAbbreviations) {
    // A known abbreviation shrinks to its first letter and loses its period, so "Prof. Dr. X"
    // becomes "P D X". It has to start a word and have text after it: "xMr. y" and a lone "Mr."
    // stay as they are. The last row repeats a French text under language 1 to show that the
    // spaces inside quotes and before ! and ? go away for French but stay for English.
    const CleanCase cases[] = {
        {1, u"\u201CHi\u201D \u2018x\u2019 \u00ABq\u00BB", u"\"Hi\" 'x' \"q\""},
        {1, u"\u00C6sop \uFB03ce \u0153uvre \u1D6B \u0132 \uFB06", u"AEsop ffice oeuvre ue IJ st"},
        {1, u"a\u2014b a\u2011b\u00A0c\u2003d\u00BFe", u"a - b a-b c d e"},
        {1, u"Mr. Smith", u"M Smith"},
        {1, u"MM. Dupont", u"M Dupont"},
        {1, u"D\u00F1a. Ana", u"D Ana"},
        {1, u"Prof. Dr. X", u"P D X"},
        {1, u"so.\nMr. X", u"so.\nM X"},
        {1, u"E. T. Go", u"E T Go"},
        {1, u"xMr. y", u"xMr. y"},
        {1, u"End. Next", u"End. Next"},
        {1, u"Mr.", u"Mr."},
        {4, u"\u00AB Bonjour \u00BB ! Oui ?", u"\"Bonjour\"! Oui?"},
        {4, u"\u00AB\u00A0non\u00A0\u00BB", u"\"non\""},
        {1, u"\u00AB Bonjour \u00BB ! Oui ?", u"\" Bonjour \" ! Oui ?"},
    };
    for (const CleanCase &c : cases) {
        // The cleaning takes its language from this static, so setting it is enough to switch
        // rules without a new start. The deinitialisation in TearDown resets it.
        CTopicWordExtractor::selectedLang = c.language;
        JString cleaned = CTopicWordExtractor::cleanText(JString(TestWide(c.text)));
        ASSERT_FALSE(cleaned.isNull());
        EXPECT_EQ(c.expected, TestText(cleaned)) << CommonNarrow(TestWide(c.text));
    }
    EXPECT_TRUE(CTopicWordExtractor::cleanText(JString()).isNull());
}

// The size counts the units before the terminator, so a caller's buffer must have room for size +
// 1.
struct CutCase {
    int size;
    const char *expected;
};

TEST_F(TopicWordExtractorTest, ExtractCutsTheBuffersAtWholeWords) {
    // In-dictionary result "apple,pear,plum" (15 units).
    const CutCase cases[] = {
        {100, "apple,pear,plum"},
        {15, "apple,pear,plum"},
        {14, "apple,pear"},
        {12, "apple,pear"},
        {10, "apple"},
        {6, "apple"},
        {5, ""},
        {3, ""},
        {1, ""},
        {0, ""},
    };
    for (const CutCase &c : cases) {
        // One unit for the terminator and eight guard units follow the stated size. The fill value
        // shows a write beyond the allowed part, and also a missing terminator.
        std::vector<unsigned short> in(c.size + 1 + 8, 0xEEEE), out(c.size + 1 + 8, 0xEEEE);
        ASSERT_EQ(1, TWE_Extract(TestWide(u"apple pear plum zorbo. "), in.data(), c.size,
                                 out.data(), c.size))
            << c.size;
        EXPECT_EQ(c.expected, CommonNarrow(in.data())) << c.size;
        // Nothing is written past size + 1 units.
        for (size_t k = c.size + 1; k < in.size(); ++k) {
            ASSERT_EQ(0xEEEE, in[k]) << c.size;
            ASSERT_EQ(0xEEEE, out[k]) << c.size;
        }
    }
    // One buffer can stand for both outputs here, because each of the three calls must be refused:
    // for a null text, a null buffer and a negative size.
    unsigned short buffer[8];
    EXPECT_EQ(0, TWE_Extract(nullptr, buffer, 7, buffer, 7));
    EXPECT_EQ(0, TWE_Extract(TestWide(u"a"), nullptr, 7, buffer, 7));
    EXPECT_EQ(0, TWE_Extract(TestWide(u"a"), buffer, -1, buffer, 7));

    // This form takes growing strings and no sizes, so both lists arrive uncut.
    CFlexStr<unsigned short> inCpp, outCpp;
    ASSERT_EQ(1, TWE_ExtractCPP(TestWide(u"apple pear plum zorbo. "), inCpp, outCpp));
    EXPECT_EQ("apple,pear,plum", CommonNarrow(inCpp));
    EXPECT_EQ("zorbo", CommonNarrow(outCpp));
}

TEST(TopicWordExtractorSort, SortsRowsByColumnsInTurn) {
    // Column 1 falls first, then column 2 falls, then column 0 rises. Rows 1 and 3 tie on 3 and 1,
    // so column 0 puts 1 before 3; row 4 follows with 2; rows 2 and 0 tie on 1, and 9 comes before
    // 5.
    int rows[5][3] = {{0, 1, 5}, {1, 3, 1}, {2, 1, 9}, {3, 3, 1}, {4, 2, 0}};
    // The sort rearranges this array of row pointers, so the result is read through it and not
    // from the rows.
    int *order[5] = {rows[0], rows[1], rows[2], rows[3], rows[4]};
    const int columns[3] = {1, 2, 0};
    const int directions[3] = {-1, -1, 1};
    CTopicWordExtractor::arraySort2DMultiColumn(order, columns, directions, 5, 3);
    std::vector<int> firsts;
    for (int *row : order) firsts.push_back(row[0]);
    EXPECT_EQ((std::vector<int>{1, 3, 4, 2, 0}), firsts);
}

// ---------------------------------------------------------------------------
// Initialisation

class TopicWordExtractorInit : public ::testing::Test {
protected:
    void TearDown() override { TWE_DeinitInTavix(); }
    TestTempFolder m_folder;
};

TEST_F(TopicWordExtractorInit, SelectsTheLastLanguageTheCodeBegins) {
    writeMaps(m_folder.path());
    // Upper and lower case do not matter. A short code takes the last entry that it begins: plain
    // en gives 2 although 0 and 1 are English too, and plain fr gives 4 although fr-ca is 3.
    const struct {
        const char *code;
        int language;
    } cases[] = {{"en-ca", 0}, {"EN-US", 1}, {"en", 2}, {"fr", 4}, {"fr-ca", 3}, {"es", 5}};
    for (const auto &c : cases) {
        ASSERT_EQ(1, TWE_initInTavix(m_folder.path().c_str(), c.code)) << c.code;
        EXPECT_EQ(c.language, CTopicWordExtractor::selectedLang) << c.code;
        EXPECT_EQ(1, TWE_isInitializedInTavix());
        // Each round must end its session so that the next code starts from nothing; -1 then means
        // that no language is selected.
        TWE_DeinitInTavix();
        EXPECT_EQ(0, TWE_isInitializedInTavix());
        EXPECT_EQ(-1, CTopicWordExtractor::selectedLang);
    }
}

struct DamagedMap {
    const char *what;
    std::string bytes;
};

TEST_F(TopicWordExtractorInit, FailsCleanlyAndCanBeRetried) {
    writeMaps(m_folder.path());
    // Only this map is damaged while en-us is requested, so the test also shows that a fault in a
    // map of another language stops the start.
    const std::string uk = m_folder.file("spellB_AC-UTF-16.csv");
    // Bytes with zeros in them need the explicit length, or the string would end at the first
    // zero. The odd tail is FF FE 63 00 2C: the mark, a whole letter c, and half a unit.
    const DamagedMap damaged[] = {
        {"empty", ""},
        {"single fields only", "colour\ncentre\n\n"},
        {"empty fields", ",,,\n,\n"},
        {"a byte-order mark only", "\xFF\xFE"},
        {"an odd UTF-16 tail", std::string("\xFF\xFE", 2) + std::string("c\0,", 3)},
        {"a line longer than a line is read", std::string(2000, 'a') + ",b\n"},
        {"control bytes", std::string("\x01\x02\x00\x03", 4)},
    };
    // No deinitialisation stands between the rounds: a failed start has to leave things so that
    // the next call can begin again by itself.
    for (const DamagedMap &d : damaged) {
        CommonWriteFile(uk, d.bytes);
        EXPECT_EQ(0, TWE_initInTavix(m_folder.path().c_str(), "en-us")) << d.what;
        // A failed initialisation is not recorded as done.
        EXPECT_EQ(0, TWE_isInitializedInTavix()) << d.what;
        EXPECT_EQ(-1, CTopicWordExtractor::selectedLang) << d.what;
    }
    unlink(uk.c_str());
    EXPECT_EQ(0, TWE_initInTavix(m_folder.path().c_str(), "en-us"));
    EXPECT_EQ(0, TWE_isInitializedInTavix());
    // Once the file is there, a later call succeeds.
    CommonWriteFile(uk, kMapUK);
    EXPECT_EQ(1, TWE_initInTavix(m_folder.path().c_str(), "en-us"));
    EXPECT_EQ(1, TWE_isInitializedInTavix());
    // Map 2 is the file that was broken and then written again, so this shows that the new
    // contents were read.
    EXPECT_EQ("colour", narrow(CTopicWordExtractor::mapEnglishWordTo(JString("color"), 2)));
}

TEST_F(TopicWordExtractorInit, RefusesMissingArgumentsFoldersAndLanguages) {
    writeMaps(m_folder.path());
    EXPECT_EQ(0, TWE_initInTavix(nullptr, "en"));
    EXPECT_EQ(0, TWE_initInTavix(m_folder.path().c_str(), nullptr));
    EXPECT_EQ(0, TWE_initInTavix(m_folder.path().c_str(), "de"));
    EXPECT_EQ(0, TWE_initInTavix(m_folder.file("fr_std").c_str(), "fr"));
    // A folder path of more than 300 characters must be turned down with 0 like the other bad
    // arguments.
    std::string longFolder = m_folder.path() + "/" + std::string(300, 'x');
    EXPECT_EQ(0, TWE_initInTavix(longFolder.c_str(), "en"));
    EXPECT_EQ(0, TWE_isInitializedInTavix());
}

// ---------------------------------------------------------------------------
// Command-line mode

// Runs in a folder of its own and comes back to the test's folder.
class TopicWordExtractorMain : public ::testing::Test {
protected:
    // The working folder belongs to the whole process, so it is saved first and changed last. From
    // then on relative names such as input.txt and the word list lead into the temporary folder.
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
        m_cwd = cwd;
        writeMaps(m_folder.path());
        ASSERT_EQ(0, chdir(m_folder.path().c_str()));
    }
    void TearDown() override {
        TWE_DeinitInTavix();
        CTopicWordExtractor::dictionaryWords = Jnull;
        // Going back happens here, while m_folder still exists, since the fixture's members are
        // destroyed after TearDown.
        EXPECT_EQ(0, chdir(m_cwd.c_str()));
    }
    // Puts a program name in front, as argv[0] has it, so an empty list arrives as an argument
    // count of 1.
    static int run(std::vector<const char *> args) {
        args.insert(args.begin(), "TopicWordExtractor");
        return TWE_Main((int)args.size(), args.data());
    }
    TestTempFolder m_folder;
    std::string m_cwd;
};

TEST_F(TopicWordExtractorMain, ReadsItsWordListAndRanksByIt) {
    // Each line is a word, a TAB and a number. Reading skips a leading space and stops at the
    // first character that is no digit: " 12ab" gives 12, "x9" gives 0. The 70 zeros fill the 63
    // digits that are read, so the final 7 is never seen.
    CommonWriteFile("en-us_dictionary-UTF-16.txt",
                    "apple\t900\ncolor\t500\nthe\t90000\nriver\t450\nnotab\n\t77\n"
                    "pear\tx9\nplum\t" +
                        std::string(70, '0') +
                        "7\nfig\t99999999999999999999\nkiwi\t-5\n"
                        "lime\t 12ab\n");
    CommonWriteFile("input.txt", "the apple by the colour river.\n");
    // The word table and the language stay in place after the run, and the checks below use them.
    ASSERT_EQ(1, run({"en-us", "input.txt"}));
    EXPECT_EQ(1, CTopicWordExtractor::selectedLang);
    JStrIntHashtable &words = CTopicWordExtractor::dictionaryWords;
    EXPECT_EQ(900, words.get("apple").toInt());
    EXPECT_EQ(0, words.containsKey("notab"));  // a line without a TAB adds nothing
    EXPECT_EQ(0, words.get("pear").toInt());
    EXPECT_EQ(0, words.get("plum").toInt());       // only 63 digits are read
    EXPECT_EQ(INT_MAX, words.get("fig").toInt());  // no overflow
    EXPECT_EQ(0, words.get("kiwi").toInt());
    EXPECT_EQ(12, words.get("lime").toInt());

    // The list answers the dictionary questions of this mode.
    EXPECT_EQ(1, CTopicWordExtractor::isFunctionWord(JString("The")));
    EXPECT_EQ(1, CTopicWordExtractor::inVocabulary(JString("river")));  // above 432
    EXPECT_EQ(0, CTopicWordExtractor::inVocabulary(JString("pear")));
    JStringList in = (new JStringList())->exuviate();
    JStringList out = (new JStringList())->exuviate();
    JString text = CTopicWordExtractor::readFile("input.txt");
    ASSERT_FALSE(text.isNull());
    ASSERT_EQ(1, CTopicWordExtractor::getWords(text, in, out));
    EXPECT_EQ("[apple, color, river]", narrow(in.toString()));
    // Nothing but the file's own list is known here. It lacks "by", which therefore counts as
    // unknown, while "the" is left out as a function word.
    EXPECT_EQ("[by]", narrow(out.toString()));
}

TEST_F(TopicWordExtractorMain, RefusesBadArgumentsAndTheInProgramMode) {
    CommonWriteFile("input.txt", "apple pear.\n");
    // Exactly two arguments are accepted, a language and a text file; none, one and three are
    // refused.
    EXPECT_EQ(0, run({}));
    EXPECT_EQ(0, run({"en-us"}));
    EXPECT_EQ(0, run({"en-us", "input.txt", "extra"}));
    EXPECT_EQ(0, run({"xx", "input.txt"}));
    EXPECT_EQ(0, run({"en-us", "missing.txt"}));
    EXPECT_EQ(0, TWE_Main(0, nullptr));
    // Without its word list the harness still runs (nothing is known).
    EXPECT_EQ(1, run({"en-us", "input.txt"}));
    EXPECT_EQ(0, CTopicWordExtractor::dictionaryWords.size());
    // The harness never runs over an in-program session.
    ASSERT_EQ(1, TWE_initInTavix(m_folder.path().c_str(), "en-ca"));
    EXPECT_EQ(0, run({"en-us", "input.txt"}));
    // Still 0, the en-ca session. A harness run that had started would have left 1 for en-us.
    EXPECT_EQ(0, CTopicWordExtractor::selectedLang);
}

}  // namespace
