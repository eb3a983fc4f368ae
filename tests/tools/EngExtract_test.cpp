// Tests of the English language folder generator: the Canadian spelling
// rule, and a folder made from small fixtures that the system's own readers
// (the topic word extractor, the dialect map, the string pool) load back.
#include "tools/EngExtract.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "Common/TopicWordExtractor.h"
#include "MapCommon/DialectMap.h"
#include "MapCommon/StrPl.h"
#include "MapCommon/StringPool.h"
#include "store/TVXDict.h"
#include "store/TVXDiskMan.h"
#include "tests/Common/CommonVocab.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

// The US spelling is expected only where s against z is the sole difference between the pair, as
// in organize/organise. In all other cases the UK one is: defense/defence differ by s against c,
// so defence wins.
TEST(EngExtract, DerivesCanadianSpellings) {
    const struct {
        const char16_t *us, *uk, *canadian;
    } cases[] = {
        {u"color", u"colour", u"colour"},
        {u"center", u"centre", u"centre"},
        {u"organize", u"organise", u"organize"},
        {u"analyze", u"analyse", u"analyze"},
        {u"realization", u"realisation", u"realization"},
        {u"traveled", u"travelled", u"travelled"},
        {u"defense", u"defence", u"defence"},
        // s against z beside another difference: the UK spelling.
        {u"ozonize", u"ozonise", u"ozonize"},
        {u"cozy", u"cosey", u"cosey"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(std::u16string(c.canadian), EngExtract_CanadianOf(c.us, c.uk))
            << CommonNarrow(TestWide(c.us));
}

// Builds a complete set of valid inputs in a temporary folder and points m_options at them.
// Googletest makes a new fixture object for each test, so one test's changes to the options don't
// reach the next.
class EngExtractFolder : public ::testing::Test {
protected:
    // A failed ASSERT here is fatal, and googletest then skips the test body, so no test runs on
    // half-made inputs.
    void SetUp() override {
        // The UK spelling comes first in each row. Only the first four rows add to the pair count;
        // the capitalised repeat, the equal pair, the single field, the quoted comma and the words
        // with digits add nothing.
        CommonWriteFile(path("uk_us.csv"),
                        "\"colour\",\"color\"\n\"centre\",\"center\"\n"
                        "\"organise\",\"organize\"\n\"travelled\",\"traveled\"\n"
                        "\"Colour\",\"Color\"\nsame,same\nonefield\n"
                        "\"a,b\",c\nx1,x2\n");
        // Here the US spelling comes first. The colour pair repeats one from the other file and is
        // counted once, so this file adds only humour.
        CommonWriteFile(path("us_uk.csv"), "color,colour\nhumor,humour\n");
        TVXDictInfo *h = TVXDict_CreateNewDictHandle();
        ASSERT_NE(nullptr, h);
        for (const char16_t *w : {u"color", u"center", u"organize", u"the", u"Paris", u"ice cream",
                                  u"traveled", u"zebra", u"humor"})
            ASSERT_EQ(1, TVXDict_InsertItem(h, TestWide(w), nullptr, nullptr));
        // The index is looked up again before each setter, since the filler mark and the frequency
        // go to different words. The 60 given to "color" is read back from the word lists later.
        int index = -1;
        TVXDict_FindItemWord(h, TestWide(u"the"), &index, 1);
        TVXDict_SetFillerToItem(h, index, 1);
        TVXDict_FindItemWord(h, TestWide(u"color"), &index, 1);
        TVXDict_SetBaseFreqToItem(h, index, 60);
        // The result is kept until the handle is disposed of, because a failing ASSERT returns at
        // once and would leak the dictionary.
        int rc = TVXDiskMan_SaveDictionary(TestWidePath(path("USEnglish.dct")), h);
        TVXDict_DisposeDictHandle(&h);
        ASSERT_EQ(0, rc);
        ASSERT_EQ(0, mkdir(path("wordnet").c_str(), 0700));
        // The indented licence line is not read as a lemma. With "organize" from the verb file
        // there are six entries, but "ice_cream" is a multi-word one, which leaves the five lemmas
        // the test counts.
        CommonWriteFile(path("wordnet/index.noun"),
                        "  1 licence text color n\ncolor n 1 0\n"
                        "center n 1 0\nzebra n 1 0\nice_cream n 1 0\n"
                        "humor n 1 0\n");
        CommonWriteFile(path("wordnet/index.verb"), "organize v 1 0\n");
        CommonWriteFile(path("wordnet/index.adj"), "");
        CommonWriteFile(path("wordnet/index.adv"), "");
        // The generator does not create its output folder: a missing one is an error, so it has to
        // exist beforehand.
        ASSERT_EQ(0, mkdir(path("en_std").c_str(), 0700));
        m_options.ukUsPairFiles = {path("uk_us.csv")};
        m_options.usUkPairFiles = {path("us_uk.csv")};
        m_options.dictPath = path("USEnglish.dct");
        m_options.wordnetFolder = path("wordnet");
        m_options.outFolder = path("en_std");
    }
    // The extractor's state and dictionaryWords are static and outlive the fixture, so they are
    // reset here to keep one test's words out of the next.
    void TearDown() override {
        TWE_DeinitInTavix();
        CTopicWordExtractor::dictionaryWords = Jnull;
    }
    std::string path(const std::string &name) const { return m_folder.file(name); }

    TestTempFolder m_folder;
    EngExtractOptions m_options;
};

TEST_F(EngExtractFolder, WritesWhatTheReadersLoad) {
    EngExtractFigures f = {};
    std::string message;
    ASSERT_EQ(0, EngExtract_Generate(m_options, &f, &message)) << message;
    EXPECT_EQ(5, f.nPairs);  // colour, centre, organise, travelled, humour
    // Only organise/organize differs by s against z alone, so it is the one pair of five where
    // Canadian keeps the US form.
    EXPECT_EQ(1, f.nCanadianAsUS);
    EXPECT_EQ(5, f.nWordnetLemmas);

    // The word maps: the extractor initialises on them.
    std::string folder = path("en_std");
    ASSERT_EQ(1, TWE_initInTavix(folder.c_str(), "en-ca"));
    const struct {
        const char *word;
        // The target dialect: 0 is Canadian, 1 US and 2 UK. A word already spelled the target's
        // way has no mapping and comes back as "<null>", such as "organize" for 0.
        int language;
        const char *mapped;
    } maps[] = {
        {"color", 0, "colour"},      {"organise", 0, "organize"}, {"organize", 0, "<null>"},
        {"colour", 1, "color"},      {"organise", 1, "organize"}, {"travelled", 1, "traveled"},
        {"organize", 2, "organise"}, {"color", 2, "colour"},      {"colour", 2, "<null>"}};
    for (const auto &m : maps)
        EXPECT_EQ(m.mapped,
                  CommonNarrow(CTopicWordExtractor::mapEnglishWordTo(JString(m.word), m.language)))
            << m.word << " " << m.language;

    // The dialect maps convert both ways.
    const struct {
        // The file name gives the source dialects, then the target. One text may mix both sources:
        // "color organise" has a US and a UK word, and both become Canadian. The capital of
        // "Colour" survives the change.
        const char *file;
        const char16_t *text, *expected;
    } dialects[] = {{"map_UKCA_to_US.csv", u"Colour centre organise", u"Color center organize"},
                    {"map_USUK_to_CA.csv", u"color organise", u"colour organize"},
                    {"map_USCA_to_UK.csv", u"color organize", u"colour organise"}};
    for (const auto &d : dialects) {
        CDialectMap map;
        ASSERT_EQ(1, map.init(TestWidePath(folder + "/" + d.file))) << d.file;
        const unsigned short *out = map.mapTmp(TestWide(d.text));
        ASSERT_NE(nullptr, out) << d.file;
        EXPECT_EQ(std::u16string(d.expected), TestText(out)) << d.file;
    }

    // The allowed list: lower-case content words WordNet knows.
    _StrPool *allowed = nullptr;
    ASSERT_EQ(0, StrPl_LoadStringPool(TestWidePath(folder + "/extract_allow.str"), nullptr, 100,
                                      &allowed));
    std::string words;
    for (int i = 0; i < StrPl_GetItemCount(allowed); ++i)
        words += (i > 0 ? " " : "") + CommonNarrow(StrPl_GetStringAt(allowed, i));
    StrPl_DisposeStringPoolHandle(&allowed);
    // Of the nine dictionary words, "Paris" has a capital, "ice cream" a space, "the" is a filler,
    // and "traveled" is no lemma in the fixture. The other five are expected in alphabetical
    // order.
    EXPECT_EQ("center color humor organize zebra", words);
    EXPECT_EQ(5, f.nAllowed);

    // The command-line word lists, in each dialect's spelling.
    JStrIntHashtable us =
        CTopicWordExtractor::loadWordList((folder + "/en-us_dictionary-UTF-16.txt").c_str());
    JStrIntHashtable uk =
        CTopicWordExtractor::loadWordList((folder + "/en-uk_dictionary-UTF-16.txt").c_str());
    JStrIntHashtable ca =
        CTopicWordExtractor::loadWordList((folder + "/en-ca_dictionary-UTF-16.txt").c_str());
    // Unlike the allowed list, the word list is unfiltered: all nine dictionary words are there,
    // fillers, names and phrases included.
    EXPECT_EQ(9, us.size());
    EXPECT_EQ(60, us.get("color").toInt());
    EXPECT_EQ(1, us.containsKey("ice cream"));
    // The frequency set on "color" follows the word to its UK spelling.
    EXPECT_EQ(60, uk.get("colour").toInt());
    EXPECT_EQ(1, uk.containsKey("organise"));
    EXPECT_EQ(60, ca.get("colour").toInt());
    EXPECT_EQ(1, ca.containsKey("organize"));
    // The dialect's spelling replaces the US one instead of being listed beside it.
    EXPECT_EQ(0, ca.containsKey("color"));
}

TEST_F(EngExtractFolder, FailsOnAMissingInput) {
    const struct {
        const char *what;
        // Breaks one option, given the fixture folder's path. The lambdas capture nothing, so they
        // convert to plain function pointers. The WordNet case names a folder that exists but has
        // no index files directly in it.
        void (*spoil)(EngExtractOptions &, const std::string &);
    } cases[] = {
        {"pair file", [](EngExtractOptions &o,
                         const std::string &d) { o.ukUsPairFiles.push_back(d + "/none.csv"); }},
        {"main dictionary",
         [](EngExtractOptions &o, const std::string &d) { o.dictPath = d + "/none.dct"; }},
        {"WordNet", [](EngExtractOptions &o, const std::string &d) { o.wordnetFolder = d; }},
        {"output folder",
         [](EngExtractOptions &o, const std::string &d) { o.outFolder = d + "/none"; }},
    };
    for (const auto &c : cases) {
        // Each case starts from a fresh copy of the valid options, so a failure can only come from
        // its own change.
        EngExtractOptions options = m_options;
        c.spoil(options, m_folder.path());
        std::string message;
        // The figures pointer may be null on these failing runs; the error text still has to be
        // filled in.
        EXPECT_EQ(1, EngExtract_Generate(options, nullptr, &message)) << c.what;
        EXPECT_FALSE(message.empty()) << c.what;
    }
}

}  // namespace
