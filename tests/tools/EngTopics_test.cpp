// The topic database generator's reading of text words as WordNet lemmas.
#include "tools/EngTopics.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "MapCommon/StrPl.h"
#include "MapCommon/StringPool.h"
#include "store/MRVDbMan.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

TEST(EngTopics, LemmaOfTextWords) {
    const std::unordered_set<std::string> lemmas = {"volcano", "box",   "church", "man",
                                                    "city",    "erupt", "flow",   "bake",
                                                    "great",   "earth", "mouse",  "lava"};
    const std::unordered_map<std::string, std::string> exceptions = {{"mice", "mouse"},
                                                                     {"went", "go"}};
    const struct {
        const char *word;
        const char *lemma;
    } cases[] = {
        {"Volcano", "volcano"},   // lower-cased
        {"volcanos", "volcano"},  // plain plural
        {"boxes", "box"},
        {"churches", "church"},
        {"men", "man"},
        {"cities", "city"},
        {"erupted", "erupt"},
        {"baked", "bake"},
        {"flowing", "flow"},
        {"baking", "bake"},
        {"greatest", "great"},
        {"earth's", "earth"},  // possessive
        {"'lava'", "lava"},    // quotes around a word
        {"mice", "mouse"},     // irregular form
        {"went", ""},          // an exception whose base is not a lemma
        {"mountains", ""},     // no base form is a lemma
        {"s", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.lemma, EngTopics_Lemma(c.word, lemmas, exceptions)) << c.word;
}

// Which senses of a word carry its title. The fixtures are the senses of
// one noun in WordNet's order with their tag counts.
TEST(EngTopics, SenseRolesShareOutTheTitle) {
    const EngTopicsRole T = kEngTopicsTitled, P = kEngTopicsPlain, D = kEngTopicsDrop;
    const struct {
        const char *what;
        std::vector<EngTopicsSense> senses;
        std::vector<EngTopicsRole> roles;
    } cases[] = {
        // "ward": a person, a district, a hospital ward, then people named
        // Ward. The people go; only the most tagged sense keeps the title.
        {"common word with namesakes",
         {{3, false}, {2, false}, {1, false}, {0, true}, {0, true}},
         {T, P, P, D, D}},
        // The most tagged sense need not come first; a tie goes to the first.
        {"most tagged later", {{1, false}, {5, false}, {5, false}}, {P, T, P}},
        // Nothing tagged: the first sense.
        {"untagged", {{0, false}, {0, false}}, {T, P}},
        // Only instances ("Jupiter": the planet and the god): they stay.
        {"names only", {{0, true}, {2, true}}, {P, T}},
        // Namesakes go before the count is taken: a tagged namesake does
        // not take the title from the common sense.
        {"tagged namesake", {{0, false}, {4, true}}, {T, D}},
        {"one sense", {{0, false}}, {T}},
        {"none", {}, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.roles, EngTopics_SenseRoles(c.senses, kEngTopicsAllRules)) << c.what;
}

TEST(EngTopics, SenseRulesCanBeLeftOut) {
    const std::vector<EngTopicsSense> ward = {{3, false}, {1, false}, {0, true}};
    const EngTopicsRole T = kEngTopicsTitled, P = kEngTopicsPlain, D = kEngTopicsDrop;
    EXPECT_EQ((std::vector<EngTopicsRole>{T, T, T}), EngTopics_SenseRoles(ward, 0));
    EXPECT_EQ((std::vector<EngTopicsRole>{T, T, D}),
              EngTopics_SenseRoles(ward, kEngTopicsNoNamesake));
    EXPECT_EQ((std::vector<EngTopicsRole>{T, P, P}),
              EngTopics_SenseRoles(ward, kEngTopicsCommonSenses));
}

// A multi-word member adds its head: "registered nurse" is about nurses,
// and "registered" on its own would be a topic word of every document
// naming a registered thing. A hyphenated title is no one-word title.
TEST(EngTopics, MultiWordMembersAddTheirHead) {
    const struct {
        const char *member;
        const char *text;
        bool oneWord;
    } cases[] = {
        {"nurse", "nurse", true},           {"registered_nurse", "nurse", false},
        {"by-election", "election", false}, {"alimentary_paste", "paste", false},
        {"high-rise", "rise", false},       {"Earth's_crust", "crust", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.text, EngTopics_MemberText(c.member, kEngTopicsAllRules)) << c.member;
        EXPECT_EQ(c.oneWord, EngTopics_IsOneWord(c.member)) << c.member;
    }
    EXPECT_EQ("registered nurse", EngTopics_MemberText("registered_nurse", 0));
}

TEST(EngTopics, ParticipleAdjectivesReadAsTheirVerb) {
    const uint32_t noun = kMRVItemNoun, verb = kMRVItemVerb, adj = kMRVItemAdj;
    const std::unordered_map<std::string, uint32_t> pos = {
        {"written", adj}, {"write", verb},        {"heated", adj}, {"heat", noun | verb},
        {"chopped", adj}, {"chop", verb},         {"baked", adj},  {"bake", verb},
        {"dried", adj},   {"dry", verb | adj},    {"red", adj},    {"naked", adj},
        {"wicked", adj},  {"filled", adj | noun}, {"fill", verb},  {"hundred", adj},
    };
    const std::unordered_map<std::string, std::string> exceptions = {{"written", "write"}};
    const struct {
        const char *adjective;
        const char *verb;
    } cases[] = {
        {"written", "write"}, {"heated", "heat"}, {"chopped", "chop"},
        {"baked", "bake"},    {"dried", "dry"},   {"red", ""},  // too short to be a participle
        {"naked", ""},                                          // no verb "nak" or "nake"
        {"wicked", ""},                                         // no verb "wick" in this fixture
        {"filled", ""},                                         // also a noun: kept as it is
        {"hundred", ""},                                        // not an "-ed" form of any verb
        {"unknown", ""},                                        // not a lemma
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.verb, EngTopics_ParticipleVerb(c.adjective, pos, exceptions)) << c.adjective;
}

TEST(EngTopics, GenericWordsAreCommonButInFewDocuments) {
    const struct {
        double perMillion;
        int nDocs;
        bool generic;
    } cases[] = {
        {67.6, 6, true},     // "tomorrow"
        {280.2, 21, true},   // "week"
        {267.7, 88, false},  // "money": common and in many documents
        {32.5, 1, false},    // "interview": not common enough to be generic
        {50, 12, true},      // at the rate threshold
        {50, 13, false},     // rate / 4 documents or more
        {0, 0, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.generic, EngTopics_IsGeneric(c.perMillion, c.nDocs))
            << c.perMillion << " " << c.nDocs;
}

// Company: words that share blocks of running text far more often than
// chance, with enough blocks to trust it.
TEST(EngTopics, CompanyNeedsSharedBlocksAndLift) {
    const int blocks = 10000;
    // "hospital" in 50 blocks, "patient" in 40, both in 20: lift 100.
    const double strong = EngTopics_CompanyScore(20, 50, 40, blocks);
    EXPECT_NEAR(20 * std::log(100.0), strong, 1e-9);
    // Fewer shared blocks, same lift: weaker.
    EXPECT_LT(EngTopics_CompanyScore(5, 50, 4 * 10, blocks / 4), strong);
    // Too few shared blocks, however specific.
    EXPECT_EQ(0, EngTopics_CompanyScore(kEngTopicsCompanyMinBlocks - 1, 5, 5, blocks));
    // A common word meets everything about as often as chance has it.
    EXPECT_EQ(0, EngTopics_CompanyScore(30, 50, 3000, blocks));
    // Just at and just under the lift threshold.
    const int nFirst = 100, nSecond = 100;
    const int atLift = kEngTopicsCompanyMinLift * nFirst * nSecond / blocks;
    EXPECT_GT(EngTopics_CompanyScore(atLift, nFirst, nSecond, blocks), 0);
    EXPECT_EQ(0, EngTopics_CompanyScore(atLift - 1, nFirst, nSecond, blocks));
    EXPECT_EQ(0, EngTopics_CompanyScore(10, 0, 10, blocks));
}

// The whole generator on a small WordNet and Brown fixture, read back with
// the store's own reader: which documents exist and which carry a title.
class EngTopicsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(m_folder.path().empty());
        ASSERT_EQ(0, mkdir(path("wordnet").c_str(), 0700));
        ASSERT_EQ(0, mkdir(path("brown").c_str(), 0700));
        ASSERT_EQ(0, mkdir(path("en_std").c_str(), 0700));
        // "ward": a person in custody (tagged 3 times), a hospital ward
        // (tagged once) and a woman named Ward (an instance). "high-rise"
        // is a building; "rise" is an increase.
        write("wordnet/data.noun",
              "  1 licence text\n"
              "00000101 18 n 01 ward 0 001 @ 00000707 n 0000 | a person in custody; a minor\n"
              "00000202 06 n 02 ward 0 hospital_ward 0 001 @ 00000808 n 0000 | a room in a "
              "hospital for patients\n"
              "00000303 18 n 02 Ward 0 Barbara_Ward 0 001 @i 00000909 n 0000 | a British "
              "economist and writer\n"
              "00000404 06 n 01 high-rise 0 001 @ 00000808 n 0000 | a tall building with "
              "many storeys\n"
              "00000606 11 n 01 rise 0 000 | an increase in salary or price\n"
              "00000707 18 n 01 minor 0 000 | a young person\n"
              "00000808 06 n 01 building 0 000 | a structure with walls\n"
              "00000909 18 n 01 economist 0 000 | an expert in economics\n"
              "00001010 18 n 02 nurse 0 registered_nurse 0 000 | someone who cares for "
              "patients in a hospital\n");
        write("wordnet/index.noun",
              "  1 licence text\n"
              "ward n 3 1 @ 3 2 00000101 00000202 00000303\n"
              "rise n 1 0 1 0 00000606\n"
              "minor n 1 1 @ 1 0 00000707\n"
              "building n 1 0 1 0 00000808\n"
              "economist n 1 0 1 0 00000909\n"
              "nurse n 1 0 1 0 00001010\n"
              "person n 1 0 1 0 00000707\n"
              "custody n 1 0 1 0 00000707\n"
              "room n 1 0 1 0 00000808\n"
              "hospital n 1 0 1 0 00000808\n"
              "patient n 1 0 1 0 00000808\n"
              "storey n 1 0 1 0 00000808\n"
              "increase n 1 0 1 0 00000606\n"
              "salary n 1 0 1 0 00000606\n"
              "price n 1 0 1 0 00000606\n"
              "structure n 1 0 1 0 00000808\n"
              "wall n 1 0 1 0 00000808\n"
              "expert n 1 0 1 0 00000909\n"
              "economics n 1 0 1 0 00000909\n"
              "writer n 1 0 1 0 00000909\n");
        write("wordnet/index.verb", "");
        write("wordnet/index.adj", "registered a 1 0 1 0 00000001\ntall a 1 0 1 0 00000002\n");
        write("wordnet/data.verb", "");
        write("wordnet/data.adj", "");
        for (const char *exc : {"noun.exc", "verb.exc", "adj.exc"})
            write(std::string("wordnet/") + exc, "");
        write("wordnet/cntlist.rev",
              "ward%1:18:00:: 1 3\nward%1:06:00:: 2 1\nnurse%1:18:00:: 1 4\n");
        // Running text of words that are no keywords here (in so small a
        // sample every word is common enough to be filler).
        write("brown/ca01", "\tThe/AT cat/NN sat/VBD on/IN a/AT mat/NN ./.\n");

        _StrPool *allowed = StrPl_CreateNewStringPoolHandle();
        ASSERT_NE(nullptr, allowed);
        for (const char *w :
             {"ward",       "rise",      "minor",   "building", "economist", "nurse",
              "registered", "person",    "custody", "room",     "hospital",  "patient",
              "storey",     "increase",  "salary",  "price",    "structure", "wall",
              "expert",     "economics", "writer",  "tall",     "high"})
            ASSERT_NE(0, StrPl_Insert(allowed, TestWide(std::u16string(w, w + strlen(w))), nullptr,
                                      nullptr));
        ASSERT_EQ(0, StrPl_SaveStringPool(TestWidePath(path("allow.str")), nullptr, 0, allowed));
        StrPl_DisposeStringPoolHandle(&allowed);

        m_options.wordnetFolder = path("wordnet");
        m_options.corpusFolder = path("brown");
        m_options.allowPath = path("allow.str");
        m_options.outFolder = path("en_std");
    }
    void TearDown() override { MRVDbMan_Unload(); }

    std::string path(const std::string &name) const { return m_folder.file(name); }
    void write(const std::string &name, const std::string &text) {
        std::ofstream out(path(name), std::ios::binary);
        out << text;
    }
    bool load() {
        const std::string base = path("en_std/MRVDB");
        return MRVDbMan_Load(TestWidePath(base + ".dix"), TestWidePath(base + ".kix")) == 1;
    }
    // The documents whose rows list the keyword, by the synset offset of
    // their description, each with whether the keyword is their title.
    std::map<std::string, bool> docsOf(const char *keyword) {
        std::map<std::string, bool> docs;
        const uint32_t id =
            MRVDbMan_FindKwdId(TestWide(std::u16string(keyword, keyword + strlen(keyword))));
        const uint32_t *row = id != 0 ? MRVDbMan_GetDocEnumForKwd((int32_t)id) : nullptr;
        for (uint32_t k = 0; row != nullptr && k < row[1]; ++k) {
            const uint32_t item = row[2 + k];
            const unsigned short *d = MRVDbMan_GetDocDescription(item & kMRVItemIdMask);
            std::string description;
            for (; d != nullptr && *d != 0; ++d) description.push_back((char)*d);
            // "wordnet/noun/<offset>/<title>.txt"
            const size_t start = description.find('/', description.find('/') + 1) + 1;
            docs[description.substr(start, 8)] = (item & kMRVItemTitle) != 0;
        }
        return docs;
    }

    TestTempFolder m_folder;
    EngTopicsOptions m_options;
};

TEST_F(EngTopicsFixture, OneTitledSensePerWordAndNoNamesakes) {
    EngTopicsFigures f = {};
    std::string message;
    ASSERT_EQ(0, EngTopics_Generate(m_options, &f, &message)) << message;
    ASSERT_TRUE(load());
    // The most tagged sense of "ward" carries the title; the hospital ward
    // stays a document without it; the economist named Ward is none. The
    // minor's document names the ward, whose definition calls it a minor.
    EXPECT_EQ(
        (std::map<std::string, bool>{{"00000101", true}, {"00000202", false}, {"00000707", false}}),
        docsOf("ward"));
    EXPECT_EQ(0u, docsOf("economist").count("00000303"));
    // "high-rise" is no one-word title: "rise" titles only its own synset.
    EXPECT_EQ((std::map<std::string, bool>{{"00000404", false}, {"00000606", true}}),
              docsOf("rise"));
    // "registered nurse" adds "nurse", not "registered".
    EXPECT_EQ(0u, MRVDbMan_FindKwdId(TestWide(u"registered")));
    EXPECT_EQ(1u, docsOf("nurse").size());
}

// A titled document names the words whose definitions name its title
// ("ward" in the minor's document, above); none with the rule off.
TEST_F(EngTopicsFixture, TitlesNameTheWordsTheyDefineOnlyUnderTheRule) {
    m_options.rules &= ~kEngTopicsDefinedBy;
    EngTopicsFigures f = {};
    std::string message;
    ASSERT_EQ(0, EngTopics_Generate(m_options, &f, &message)) << message;
    ASSERT_TRUE(load());
    EXPECT_EQ((std::map<std::string, bool>{{"00000101", true}, {"00000202", false}}),
              docsOf("ward"));
}

TEST(EngTopics, DefinedByListsTheMostUsedWordsFirst) {
    const std::vector<EngTopicsDefinition> definitions = {
        {"puppy", 12, {"dog"}},          {"kennel", 30, {"dog", "shelter"}},
        {"leash", 12, {"dog"}},          {"puppy", 12, {"dog"}},  // a second sense: listed once
        {"dog", 200, {"dog", "animal"}},  // a definition naming its own word
        {"hound", 0, {"dog"}},
    };
    const auto definedBy = EngTopics_DefinedBy(definitions);
    EXPECT_EQ((std::vector<std::string>{"kennel", "leash", "puppy", "hound"}), definedBy.at("dog"));
    EXPECT_EQ((std::vector<std::string>{"kennel"}), definedBy.at("shelter"));
    EXPECT_EQ((std::vector<std::string>{"dog"}), definedBy.at("animal"));
    EXPECT_EQ(0u, definedBy.count("puppy"));
    EXPECT_TRUE(EngTopics_DefinedBy({}).empty());
}
