// The topic database generator's reading of text words as WordNet lemmas.
#include "tools/EngTopics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "store/MRVDbMan.h"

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
