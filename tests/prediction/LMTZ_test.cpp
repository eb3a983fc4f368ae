// Tests of the lemmatizer (prediction/LMTZ.cpp): regular and irregular
// base forms and inflected forms over tiny exception lists compiled by the
// module itself, the result limits, the life cycle, the compiler's
// failures, and a table of damaged lemma data files written by hand.
#include "prediction/LMTZ.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/ClassObject.h"
#include "MapCommon/StringPool.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

void writeText(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::vector<std::u16string> resultsOf(const _LmtzEnum &r) {
    std::vector<std::u16string> out;
    for (int i = 0; i < r.count; ++i) out.push_back(TestText(r.results[i]));
    return out;
}

typedef std::vector<std::u16string> Forms;

class LMTZTest : public ::testing::Test {
protected:
    TestTempFolder folder;
    std::string data = folder.file("lemma.lma");

    void SetUp() override { LMTZ_Deinit(); }
    void TearDown() override { LMTZ_Deinit(); }

    // Compiles the four exception lists into the data file.
    int compile(const std::string &noun, const std::string &verb, const std::string &adj,
                const std::string &adv) {
        writeText(folder.file("noun.exc"), noun);
        writeText(folder.file("verb.exc"), verb);
        writeText(folder.file("adj.exc"), adj);
        writeText(folder.file("adv.exc"), adv);
        return LMTZ_MakeFileFromWordNetExcFiles(
            folder.file("noun.exc").c_str(), folder.file("verb.exc").c_str(),
            folder.file("adj.exc").c_str(), folder.file("adv.exc").c_str(), data.c_str());
    }

    void compileAndLoad() {
        ASSERT_EQ(1, compile("geese goose\nmice mouse\naxes axis axe\n",
                             "ran run\nrunning run\nwent go\nbetter better\n",
                             "better good well\nworse bad\n", "better well\nbest well\n"));
        ASSERT_EQ(1, LMTZ_Init(data.c_str()));
    }

    Forms lemmas(const std::u16string &word, int pos) {
        _LmtzEnum r;
        EXPECT_EQ(1, LMTZ_Lemmatize(TestWide(word), pos, &r))
            << std::string(word.begin(), word.end());
        return resultsOf(r);
    }
    Forms inflections(const std::u16string &word, int pos, int rules) {
        _LmtzEnum r;
        EXPECT_EQ(1, LMTZ_Delemmatize(TestWide(word), pos, &r, rules));
        return resultsOf(r);
    }
};

TEST_F(LMTZTest, BaseFormsByRulesAndExceptions) {
    ASSERT_NO_FATAL_FAILURE(compileAndLoad());
    const int NV = kLmtzNoun | kLmtzVerb;
    struct {
        const char16_t *word;
        int pos;
        Forms expected;
    } cases[] = {
        // Rule s, then rule xes; the verb rules only make them again.
        {u"boxes", kLmtzNoun, {u"boxe", u"box"}},
        {u"boxes", NV, {u"boxe", u"box"}},
        // An exception record gives only its listed forms.
        {u"geese", kLmtzNoun, {u"goose"}},
        {u"axes", kLmtzNoun, {u"axe", u"axis"}},
        {u"ran", kLmtzVerb, {u"run"}},
        {u"better", kLmtzAdjective | kLmtzAdverb, {u"good", u"well", u"well"}},
        // Nouns: "ss" has no base, "ful" is its own, one letter has none.
        {u"glass", kLmtzNoun, {}},
        {u"careful", kLmtzNoun, {u"careful"}},
        {u"s", kLmtzNoun, {}},
        {u"ladies", kLmtzNoun, {u"lady", u"ladie"}},
        {u"walked", kLmtzVerb, {u"walk", u"walke"}},
        {u"taller", kLmtzAdjective, {u"tall", u"talle"}},
        // Adverbs have no rules.
        {u"quickly", kLmtzAdverb, {}},
        // No verb record, and no verb rule ends "geese"; "trees" has two.
        {u"geese", kLmtzVerb, {}},
        {u"trees", kLmtzVerb, {u"tre", u"tree"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.expected, lemmas(c.word, c.pos))
            << std::string(c.word, c.word + std::char_traits<char16_t>::length(c.word));
    }
}

// The word test decides which rule-made candidates count.
const char16_t *const kKnownWords[] = {u"walk", u"box", u"bake", nullptr};
int knownWord(const unsigned short *candidate, int) {
    for (const char16_t *const *w = kKnownWords; *w != nullptr; ++w)
        if (TestText(candidate) == *w) return 1;
    return 0;
}
int lastFlag = 0;
int recordFlag(const unsigned short *candidate, int flag) {
    lastFlag = flag;
    return candidate[0] != 0;
}

TEST_F(LMTZTest, WordTestFiltersRuleCandidates) {
    ASSERT_NO_FATAL_FAILURE(compileAndLoad());
    LMTZ_SetIsWordCallBack(knownWord);
    EXPECT_EQ(Forms({u"walk"}), lemmas(u"walked", kLmtzVerb));
    EXPECT_EQ(Forms({u"box"}), lemmas(u"boxes", kLmtzNoun | kLmtzVerb));
    // Exceptions do not go through the test.
    EXPECT_EQ(Forms({u"goose"}), lemmas(u"geese", kLmtzNoun));
    LMTZ_SetIsWordCallBack(nullptr);
    EXPECT_EQ(Forms(), lemmas(u"walked", kLmtzVerb));
}

TEST_F(LMTZTest, InflectedForms) {
    ASSERT_NO_FATAL_FAILURE(compileAndLoad());
    EXPECT_EQ(Forms({u"geese"}), inflections(u"goose", kLmtzNoun, 0));
    EXPECT_EQ(Forms({u"ran", u"running"}), inflections(u"run", kLmtzVerb, 0));
    EXPECT_EQ(Forms({u"best", u"better"}), inflections(u"well", kLmtzAdverb, 0));
    // Each suffix once, with the longest ending it replaces.
    EXPECT_EQ(Forms({u"baked", u"bakes", u"baking"}), inflections(u"bake", kLmtzVerb, 1));
    EXPECT_EQ(Forms({u"boxs", u"boxes"}), inflections(u"box", kLmtzNoun, 1));
    EXPECT_EQ(Forms({u"ran", u"running", u"runed", u"runes", u"runing", u"runs"}),
              inflections(u"run", kLmtzVerb, 1));
    // The word test is asked with the adverb flag for every rule form.
    LMTZ_SetIsWordCallBack(recordFlag);
    lastFlag = 0;
    inflections(u"box", kLmtzNoun, 1);
    EXPECT_EQ(kLmtzAdverb, lastFlag);
}

TEST_F(LMTZTest, ResultLimitsFailTheCall) {
    // 15 base forms as a noun and 2 as a verb make 17 results.
    std::string many = "many";
    for (int i = 0; i < 15; ++i) many += " b" + std::to_string(i);
    std::string longForms = "long";
    for (int i = 0; i < 5; ++i) longForms += " " + std::string(60, (char)('a' + i));
    ASSERT_EQ(1, compile(many + "\n" + longForms + "\n", "many v1 v2\n", "", ""));
    ASSERT_EQ(1, LMTZ_Init(data.c_str()));
    _LmtzEnum r;
    EXPECT_EQ(1, LMTZ_Lemmatize(TestWide(u"many"), kLmtzNoun, &r));
    EXPECT_EQ(15, r.count);
    EXPECT_EQ(0, LMTZ_Lemmatize(TestWide(u"many"), kLmtzNoun | kLmtzVerb, &r));
    EXPECT_EQ(0, r.count);
    // Five forms of 61 units need 305 units of the 256.
    EXPECT_EQ(0, LMTZ_Lemmatize(TestWide(u"long"), kLmtzNoun, &r));
    EXPECT_EQ(0, r.count);
    EXPECT_EQ(0, LMTZ_Lemmatize(TestWide(u""), kLmtzNoun, &r));
    EXPECT_EQ(0, LMTZ_Lemmatize(nullptr, kLmtzNoun, &r));
    EXPECT_EQ(0, LMTZ_Lemmatize(TestWide(u"many"), kLmtzNoun, nullptr));
}

TEST_F(LMTZTest, LifeCycle) {
    _LmtzEnum r;
    EXPECT_EQ(0, LMTZ_Lemmatize(TestWide(u"boxes"), kLmtzNoun, &r));
    ASSERT_NO_FATAL_FAILURE(compileAndLoad());
    EXPECT_EQ(1, LMTZ_IsInitialized());
    // A second Init releases the module and fails.
    EXPECT_EQ(0, LMTZ_Init(data.c_str()));
    EXPECT_EQ(0, LMTZ_IsInitialized());
    EXPECT_EQ(1, LMTZ_Init(data.c_str()));
    // Compiling while initialised releases the module and fails.
    EXPECT_EQ(0, compile("a b\n", "", "", ""));
    EXPECT_EQ(0, LMTZ_IsInitialized());
    LMTZ_Deinit();
    LMTZ_Deinit();
    EXPECT_EQ(0, LMTZ_Init(nullptr));
    EXPECT_EQ(0, LMTZ_Init(folder.file("missing").c_str()));
}

TEST_F(LMTZTest, CompilerFailures) {
    ASSERT_EQ(1, compile("a b\n", "", "", ""));
    std::string noun = folder.file("noun.exc");
    EXPECT_EQ(0, LMTZ_MakeFileFromWordNetExcFiles(nullptr, noun.c_str(), noun.c_str(), noun.c_str(),
                                                  data.c_str()));
    EXPECT_EQ(0, LMTZ_MakeFileFromWordNetExcFiles(folder.file("none").c_str(), noun.c_str(),
                                                  noun.c_str(), noun.c_str(), data.c_str()));
    EXPECT_EQ(0, LMTZ_MakeFileFromWordNetExcFiles(folder.path().c_str(), noun.c_str(), noun.c_str(),
                                                  noun.c_str(), data.c_str()));
    // A folder as the output: nothing written, the module stays clean.
    EXPECT_EQ(0, LMTZ_MakeFileFromWordNetExcFiles(noun.c_str(), noun.c_str(), noun.c_str(),
                                                  noun.c_str(), folder.path().c_str()));
    EXPECT_EQ(0, LMTZ_IsInitialized());
    // Lines of one field, empty lines and doubled spaces are passed over.
    ASSERT_EQ(1, compile("lonely\n\nmice  mouse\n", "", "", ""));
    ASSERT_EQ(1, LMTZ_Init(data.c_str()));
    EXPECT_EQ(Forms({u"mouse"}), lemmas(u"mice", kLmtzNoun));
}

// ---------------------------------------------------------------------------
// Damaged files: written by hand with a pool and sixteen arrays.

struct Arrays {
    std::vector<unsigned short> a[16];
};

void writeLemmaFile(const std::string &path, const char *signature, const char *stream,
                    const std::vector<std::u16string> &words, const Arrays &arrays, int nArrays) {
    CStringPool pool(256);
    for (const std::u16string &w : words) {
        int index = 0, existed = 0;
        ASSERT_EQ(1, pool.Insert(TestWide(w), &index, &existed));
    }
    CFSFile file(signature);
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
    CFSStream *s = nullptr;
    ASSERT_EQ(0, file.AppendNewStreamA(&s, stream, 0));
    {
        CFSStreamBuffer buffer;
        ASSERT_EQ(1, buffer.AttachStream(s));
        ASSERT_EQ(1, buffer.SetStoring(1));
        ASSERT_EQ(0, pool.Serialize(buffer));
        for (int i = 0; i < nArrays; ++i) {
            TCArray<unsigned short> array;
            for (unsigned short u : arrays.a[i]) array.Add(u);
            ASSERT_EQ(1, array.Serialize(buffer, nullptr));
        }
        ASSERT_EQ(1, buffer.DetachStream());
    }
    ASSERT_EQ(1, file.CloseStream(s));
    ASSERT_EQ(1, file.Close());
}

TEST_F(LMTZTest, DamagedFilesFailTheLoad) {
    // Pool: "geese" 0, "goose" 1 (sorted). Noun forward record at 0:
    // (0, 1, 1); reverse record at 0: (1, 1, 0).
    Arrays good;
    good.a[0] = {0, 1, 1};
    good.a[1] = {0};
    good.a[2] = {1, 1, 0};
    good.a[3] = {0};
    const std::vector<std::u16string> words = {u"geese", u"goose"};
    ASSERT_NO_FATAL_FAILURE(writeLemmaFile(data, "LMA", "LEMMA_DATA", words, good, 16));
    ASSERT_EQ(1, LMTZ_Init(data.c_str()));
    EXPECT_EQ(Forms({u"goose"}), lemmas(u"geese", kLmtzNoun));
    LMTZ_Deinit();

    struct {
        const char *name;
        int slot;  // the array changed
        std::vector<unsigned short> value;
        const char *signature;
        const char *stream;
        int nArrays;
    } cases[] = {
        {"index past the map", 1, {3}, "LMA", "LEMMA_DATA", 16},
        {"record count past the map", 0, {0, 5, 1}, "LMA", "LEMMA_DATA", 16},
        {"form index past the pool", 0, {0, 1, 2}, "LMA", "LEMMA_DATA", 16},
        {"word index past the pool", 2, {7, 1, 0}, "LMA", "LEMMA_DATA", 16},
        {"record header cut", 0, {0}, "LMA", "LEMMA_DATA", 16},
        {"index not sorted", 0, {1, 1, 1, 0, 1, 1}, "LMA", "LEMMA_DATA", 16},
        {"arrays missing", 0, {0, 1, 1}, "LMA", "LEMMA_DATA", 9},
        {"other signature", 0, {0, 1, 1}, "LMX", "LEMMA_DATA", 16},
        {"other stream", 0, {0, 1, 1}, "LMA", "LEMMA", 16},
    };
    for (const auto &c : cases) {
        Arrays damaged = good;
        damaged.a[c.slot] = c.value;
        if (std::string(c.name) == "index not sorted") damaged.a[1] = {0, 3};
        ASSERT_NO_FATAL_FAILURE(
            writeLemmaFile(data, c.signature, c.stream, words, damaged, c.nArrays));
        EXPECT_EQ(0, LMTZ_Init(data.c_str())) << c.name;
        EXPECT_EQ(0, LMTZ_IsInitialized()) << c.name;
        LMTZ_Deinit();
    }
    // Not a container at all.
    writeText(data, "LMA but not a container");
    EXPECT_EQ(0, LMTZ_Init(data.c_str()));
}

}  // namespace
