// Tests of phonetic prediction (prediction/Phon.cpp, PhonData.cpp,
// PhonSearch.cpp): the module's states, a table of damaged data files,
// chunk groupings, scores worked out by hand over a tiny data file, the
// result list and ranks, the search budget, and the candidate pipeline's
// phonetic step over the prediction fixture's vocabulary.
//
// The tiny data: super phonemes f n k t, vowels o e. Chunks f ph o n on
// k c b a ba bac ck ff of s h i p sh hi ip; super-sound chunks f ph n k c.
// Pronunciations "fon" (phone fone foan) and "kat" (cat).
//
// Worked example, "fon" against "fon": phoneme weights 1000 o 800 1000
// (f and n are super phonemes), total 2800. Grouping f/o/n: every chunk
// matches its phoneme exactly; the super chunks cost 0, "o" 20: distance
// 20, deletion sum 2800, ratio 20 x 2000 / 5600 = 7, score 993. Grouping
// f/on: distance 20 (f 0, "on" 20), deletion sum 1800, ratio 40000 / 4600
// = 8, score 992. The pronunciation keeps 993. "kat" shares no super
// phoneme with the typed chunks and fails the prefilter.
#include "prediction/Phon.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "prediction/PhonInt.h"
#include "prediction/PredRecord.h"
#include "store/TVXDictManProps.h"
#include "tests/prediction/PredFixture.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"
#include "tools/SpellingPws.h"

struct PhonTestAccess {
    static void add(PhoneticPrediction &p, int score, int entry) { p.addNewScore(score, entry); }
    static std::vector<std::pair<int, int>> results(const PhoneticPrediction &p) {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < p.m_nResults; ++i)
            out.push_back({p.m_resultEntries[i], p.m_resultScores[i]});
        return out;
    }
    static void setLanguage(PhoneticPrediction &p, int language) { p.m_nLanguage = language; }
    static void setShortcuts(PhoneticPrediction &p, int on) { p.m_bShortcuts = on; }
    static void setStripes(PhoneticPrediction &p, int n) { p.m_nStripes = n; }
};

namespace {

SpellingPwsData tinyData() {
    SpellingPwsData d;
    d.superPhonemes = u"fnkt";
    d.vowels = u"oe";
    d.mapping = {{u"f", u"f"},     {u"ph", u"f"},  {u"o", u"o"},  {u"n", u"n"},   {u"on", u"on"},
                 {u"k", u"k"},     {u"c", u"k|s"}, {u"b", u"b"},  {u"a", u"a"},   {u"ba", u"ba"},
                 {u"bac", u"bak"}, {u"ck", u"k"},  {u"ff", u"f"}, {u"of", u"of"}, {u"s", u"s"},
                 {u"h", u"h"},     {u"i", u"i"},   {u"p", u"p"},  {u"sh", u"S"},  {u"hi", u"hi"},
                 {u"ip", u"ip"},   {u"t", u"t"}};
    d.super = {{u"f", u"f"}, {u"ph", u"f"}, {u"n", u"n"}, {u"k", u"k"}, {u"c", u"k"}};
    d.pronunciations = {{u"fon", {u"phone", u"fone", u"foan"}}, {u"kat", {u"cat"}}};
    return d;
}

std::string narrow(const unsigned short *s) { return PredNarrow(s); }

class PhonFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(1, Phon_Init()); }
    void TearDown() override {
        Phon_Unload();
        Phon_DeInit();
        Phon_SetClock(nullptr);
        Phon_SetSearchBudget(0);
        Phon_SetWorkBudget(0);
    }
    // Writes data as folder/en_std/Spelling.pws.
    void write(const SpellingPwsData &data, const SpellingPwsFaults &faults = SpellingPwsFaults()) {
        ::mkdir(m_folder.file("en_std").c_str(), 0700);
        std::string message;
        ASSERT_EQ(1, SpellingPws_Write(file(), data, &message, faults)) << message;
    }
    std::string file() const { return m_folder.file("en_std/Spelling.pws"); }
    int load() { return Phon_Load(1, 1, m_folder.path().c_str()); }

    // The words and scores of a search for word, "w:s w:s".
    std::string search(const char16_t *word, int ambiguous = 0) {
        PhoneticPrediction *p = Phon_GetLoaded();
        if (p == nullptr) return "<none>";
        p->FindWordsWithSimilarPhonemes(TestWide(word), 1 << 20, ambiguous);
        unsigned short words[kPhonMaxScored * kPhonResultUnits];
        int scores[kPhonMaxScored];
        int n = 0;
        if (!p->PopulateWordsAndScoresList(words, scores, kPhonResultUnits, &n, kPhonMaxScored))
            return "<failed>";
        std::string out;
        for (int i = 0; i < n; ++i)
            out += (i ? " " : "") + narrow(words + i * kPhonResultUnits) + ":" +
                   std::to_string(scores[i]);
        return out;
    }

    TestTempFolder m_folder;
};

TEST_F(PhonFiles, States) {
    write(tinyData());
    EXPECT_EQ(0, Phon_IsAvailable());
    ASSERT_EQ(1, load());
    EXPECT_EQ(1, Phon_IsAvailable());
    // A second load replaces the data.
    SpellingPwsData other = tinyData();
    other.pronunciations = {{u"kat", {u"cat"}}};
    write(other);
    ASSERT_EQ(1, load());
    EXPECT_EQ(1, Phon_GetLoaded()->EntryCount());
    // A failed load leaves nothing loaded.
    EXPECT_EQ(0, Phon_Load(1, 1, "/nonexistent-folder"));
    EXPECT_EQ(0, Phon_IsAvailable());
    EXPECT_EQ(nullptr, Phon_GetLoaded());
    // Without the started state the data is not offered.
    ASSERT_EQ(1, load());
    Phon_DeInit();
    EXPECT_EQ(0, Phon_IsAvailable());
    int count = -1;
    EXPECT_EQ(1, Phon_GetPhoneticPredictions(TestWide(u"fon"), 0, 3, &count, 1));
    EXPECT_EQ(0, count);
    EXPECT_EQ(1, Phon_Init());
    EXPECT_EQ(1, Phon_IsAvailable());
    Phon_Unload();
    EXPECT_EQ(0, Phon_IsAvailable());
    Phon_DeInit();
    Phon_DeInit();  // harmless twice
    EXPECT_EQ(1, Phon_Init());
}

TEST_F(PhonFiles, LanguageFolders) {
    write(tinyData());
    // Language 2 looks in fr_std, which does not exist; another language
    // reads the folder itself.
    EXPECT_EQ(0, Phon_Load(2, 4, m_folder.path().c_str()));
    EXPECT_EQ(0, Phon_Load(0, 0, m_folder.path().c_str()));
    EXPECT_EQ(1, Phon_Load(0, 0, m_folder.file("en_std").c_str()));
}

TEST_F(PhonFiles, DamagedFilesAreRefused) {
    struct Case {
        const char *name;
        SpellingPwsData data;
        SpellingPwsFaults faults;
    };
    std::vector<Case> cases;
    auto add = [&](const char *name, void (*change)(SpellingPwsData &, SpellingPwsFaults &)) {
        Case c{name, tinyData(), SpellingPwsFaults()};
        change(c.data, c.faults);
        cases.push_back(c);
    };
    add("other signature",
        [](SpellingPwsData &, SpellingPwsFaults &f) { f.signature = "KVTable"; });
    add("version 1", [](SpellingPwsData &, SpellingPwsFaults &f) { f.version = 1; });
    add("list offsets shifted", [](SpellingPwsData &, SpellingPwsFaults &f) { f.offsetShift = 1; });
    add("one list missing", [](SpellingPwsData &, SpellingPwsFaults &f) { f.dropLastList = 1; });
    for (const char *stream : {"KVTABLE", "STRHEAP", "MAPPINGTABLE", "WEAKSOUNDS", "SUPERSOUNDS",
                               "SUPERPHONEMES", "VOWELSOUNDS"}) {
        Case c{stream, tinyData(), SpellingPwsFaults()};
        c.faults.skipStreams = {stream};
        cases.push_back(c);
    }
    add("pronunciation symbol 256", [](SpellingPwsData &d, SpellingPwsFaults &) {
        d.pronunciations.push_back({u"f\u0100n", {u"x"}});
    });
    add("mapping symbol 256", [](SpellingPwsData &d, SpellingPwsFaults &) {
        d.mapping.push_back({u"x", u"k|\u0100"});
    });
    add("super phoneme 256",
        [](SpellingPwsData &d, SpellingPwsFaults &) { d.superPhonemes += u"\u0100"; });
    add("33 super phonemes", [](SpellingPwsData &d, SpellingPwsFaults &) {
        d.superPhonemes = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefg";
    });
    add("pronunciation of 36", [](SpellingPwsData &d, SpellingPwsFaults &) {
        d.pronunciations.push_back({std::u16string(36, u'o'), {u"x"}});
    });
    add("26 super phonemes in one", [](SpellingPwsData &d, SpellingPwsFaults &) {
        d.pronunciations.push_back({std::u16string(26, u'k'), {u"x"}});
    });
    add("21 words in a list", [](SpellingPwsData &d, SpellingPwsFaults &) {
        std::vector<std::u16string> words;
        for (int i = 0; i < 21; ++i) words.push_back(std::u16string(1, (char16_t)(u'a' + i)));
        d.pronunciations.push_back({u"ok", words});
    });
    add("list of 700 units", [](SpellingPwsData &d, SpellingPwsFaults &) {
        d.pronunciations.push_back({u"ok", {std::u16string(700, u'a')}});
    });
    add("26 strings for a chunk", [](SpellingPwsData &d, SpellingPwsFaults &) {
        std::u16string dest = u"a";
        for (int i = 0; i < 25; ++i) dest += u"|a";
        d.mapping.push_back({u"x", dest});
    });
    add("marked string too long for its buffer", [](SpellingPwsData &d, SpellingPwsFaults &) {
        d.mapping.push_back({u"x", u"k|abcdefghij^"});
    });
    add("empty phoneme string", [](SpellingPwsData &d, SpellingPwsFaults &) {
        d.mapping.push_back({u"x", u"k||s"});
    });
    add("weak sounds of 35 units", [](SpellingPwsData &d, SpellingPwsFaults &) {
        d.weak.push_back({u"o", std::u16string(35, u'o')});
    });
    for (const Case &c : cases) {
        write(c.data, c.faults);
        EXPECT_EQ(0, load()) << c.name;
        EXPECT_EQ(0, Phon_IsAvailable()) << c.name;
    }

    // Cut files: every length short of the whole is refused or, when the
    // cut only removes trailing bytes the reader never needs, read whole.
    write(tinyData());
    std::ifstream in(file(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (size_t n = 0; n + 1 < bytes.size(); n += 7) {
        std::ofstream(file(), std::ios::binary | std::ios::trunc).write(bytes.data(), (long)n);
        EXPECT_EQ(0, load()) << "cut at " << n;
    }
    // Flipped bytes never crash the reader; whatever loads can be searched.
    for (size_t at = 0; at < bytes.size(); at += 3) {
        std::string damaged = bytes;
        damaged[at] = (char)(damaged[at] ^ 0x5A);
        std::ofstream(file(), std::ios::binary | std::ios::trunc)
            .write(damaged.data(), (long)damaged.size());
        if (load()) search(u"fon");
    }
}

TEST_F(PhonFiles, ChunkGroupings) {
    write(tinyData());
    ASSERT_EQ(1, load());
    PhoneticPrediction *p = Phon_GetLoaded();
    // Grouping bit i cuts between letter i and i + 1.
    const struct {
        const char16_t *word;
        unsigned grouping;
        int valid;
    } cases[] = {
        {u"back", 6, 0},  // ba/c/k: a lone c before k
        {u"back", 7, 0},  // b/a/c/k
        {u"back", 4, 1},  // bac/k
        {u"back", 5, 1},  // b/ac/k needs "ac", unknown
        {u"off", 3, 0},   // o/f/f: a lone f before f
        {u"off", 1, 1},   // o/ff
        {u"off", 2, 1},   // of/f
        {u"ship", 1, 0},  // s/hip: a lone s before h
        {u"ship", 7, 0},  // s/h/i/p
        {u"ship", 2, 1},  // sh/ip
        {u"ship", 6, 1},  // sh/i/p
        {u"fon", 0, 0},   // "fon" is no chunk
        {u"fon", 3, 1},
    };
    for (const auto &c : cases) {
        const int valid = p->SetGrouping(TestWide(c.word), c.grouping);
        if (std::u16string(c.word) == u"back" && c.grouping == 5) {
            EXPECT_EQ(0, valid);
            continue;
        }
        EXPECT_EQ(c.valid, valid) << PredNarrow(TestWide(c.word)) << " " << c.grouping;
    }
    // The "c before k" rule is English only.
    PhonTestAccess::setLanguage(*p, 2);
    EXPECT_EQ(1, p->SetGrouping(TestWide(u"back"), 7));
}

TEST_F(PhonFiles, ScoresWorkedByHand) {
    write(tinyData());
    ASSERT_EQ(1, load());
    // Three homophones fill three slots with the pronunciation's score;
    // "kat" is filtered out.
    EXPECT_EQ("phone:993 fone:993 foan:993", search(u"fon"));
    // Case, white space and other characters are normalised away.
    EXPECT_EQ("phone:993 fone:993 foan:993", search(u" F-o N "));
    // A word that normalises to nothing lists nothing.
    EXPECT_EQ("", search(u"--"));
    // A chunk the mapping does not know rejects every grouping.
    EXPECT_EQ("", search(u"fox"));
}

TEST_F(PhonFiles, ResultListKeepsTheBest) {
    write(tinyData());
    ASSERT_EQ(1, load());
    PhoneticPrediction &p = *Phon_GetLoaded();
    p.FindWordsWithSimilarPhonemes(TestWide(u"--"), 100, 0);  // empties the list
    PhonTestAccess::add(p, 500, 1);
    PhonTestAccess::add(p, 700, 2);
    PhonTestAccess::add(p, 700, 3);  // equal scores keep the older first
    PhonTestAccess::add(p, 600, 1);  // raised: moves up past 500 only
    PhonTestAccess::add(p, 550, 2);  // lower: unchanged
    EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 700}, {3, 700}, {1, 600}}),
              PhonTestAccess::results(p));
    for (int e = 10; e < 30; ++e) PhonTestAccess::add(p, 400 + e, e);
    const auto full = PhonTestAccess::results(p);
    ASSERT_EQ(20u, full.size());
    // 700 700 600, then 429 down to 413: 410 to 412 and 500 dropped out.
    EXPECT_EQ(413, full.back().second);
    PhonTestAccess::add(p, 413, 99);  // not above the last: stays out
    EXPECT_EQ(full, PhonTestAccess::results(p));
    PhonTestAccess::add(p, 414, 99);
    // After the older entry of the same score.
    EXPECT_EQ((std::pair<int, int>{99, 414}), PhonTestAccess::results(p).back());
    EXPECT_EQ((std::pair<int, int>{14, 414}), PhonTestAccess::results(p)[18]);
}

TEST(PhonRanks, ScoresWithinTenShareARank) {
    const struct {
        std::vector<int> scores;
        int topRanks;
        std::vector<int> ranks;
        int count;
    } cases[] = {
        {{990, 985, 979, 960}, 3, {1, 1, 2, 3}, 4},
        {{990, 985, 970, 950, 930, 925}, 3, {1, 1, 2, 3, 4, 4}, 4},
        {{990, 985, 970, 950, 930, 925}, 1, {1, 1, 2, 3, 4, 4}, 2},
        {{800}, 3, {1}, 1},
    };
    for (const auto &c : cases) {
        const int n = (int)c.scores.size();
        std::vector<unsigned short> words((size_t)n * kPhonResultUnits, 0);
        for (int i = 0; i < n; ++i) words[(size_t)i * kPhonResultUnits] = (unsigned short)('a' + i);
        PREDICTIONRESULTS records[kPhonMaxResults];
        int count = -1;
        ASSERT_EQ(1,
                  Phon_RankWords(words.data(), c.scores.data(), n, c.topRanks, 1, records, &count));
        EXPECT_EQ(c.count, count);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(c.ranks[(size_t)i], records[i].rank) << i;
            EXPECT_EQ(c.scores[(size_t)i], records[i].S);
        }
    }
}

unsigned long long g_ticks = 0;
unsigned long long tickingClock() { return ++g_ticks; }

TEST_F(PhonFiles, BudgetKeepsWhatWasFound) {
    write(tinyData());
    ASSERT_EQ(1, load());
    Phon_SetClock(&tickingClock);
    // One millisecond per reading of the clock: small budgets stop the
    // search early. Some budget stops it after f/on (992) and before
    // f/o/n (993); a search cut short still lists what it found.
    int sawPartial = 0;
    int finished = 0;
    for (int budget = 1; budget < 400 && !finished; ++budget) {
        Phon_SetSearchBudget(budget);
        int count = 0;
        ASSERT_EQ(1, Phon_GetPhoneticPredictions(TestWide(u"fon"), 0, 3, &count, 1));
        if (!Phon_LastSearchTimedOut()) {
            finished = 1;
            ASSERT_EQ(3, count);
            EXPECT_EQ(993, g_poPhoneticPredictionResults[0].S);
        } else if (count > 0) {
            EXPECT_EQ(992, g_poPhoneticPredictionResults[0].S);
            sawPartial = 1;
        }
    }
    EXPECT_EQ(1, finished);
    EXPECT_EQ(1, sawPartial);
}

unsigned long long frozenClock() { return 7; }

TEST_F(PhonFiles, WorkBudgetCutsTheSameSearchTheSameWay) {
    write(tinyData());
    ASSERT_EQ(1, load());
    // A clock that never moves: only the work bound can stop a search.
    Phon_SetClock(&frozenClock);
    Phon_SetWorkBudget(-1);
    int count = 0;
    ASSERT_EQ(1, Phon_GetPhoneticPredictions(TestWide(u"fon"), 0, 3, &count, 1));
    ASSERT_EQ(0, Phon_LastSearchTimedOut());
    const long long whole = Phon_LastSearchWork();
    ASSERT_GT(whole, 0);
    ASSERT_EQ(3, count);
    ASSERT_EQ(993, g_poPhoneticPredictionResults[0].S);

    // Every budget below the whole search's work cuts it, at the same
    // point on every run; a cut search lists what it found by then (f/on
    // scores 992 before f/o/n scores 993), a larger budget never finds
    // less, and a search never spends more than one step past its budget.
    int sawPartial = 0;
    int best = 0;
    for (long long budget = 1; budget < whole; ++budget) {
        Phon_SetWorkBudget(budget);
        std::vector<int> runs;
        for (int run = 0; run < 2; ++run) {
            ASSERT_EQ(1, Phon_GetPhoneticPredictions(TestWide(u"fon"), 0, 3, &count, 1));
            ASSERT_EQ(1, Phon_LastSearchTimedOut()) << budget;
            EXPECT_LE(Phon_LastSearchWork(), budget + kPhonWorkScore) << budget;
            runs.push_back(count > 0 ? g_poPhoneticPredictionResults[0].S * 100 + count : 0);
        }
        EXPECT_EQ(runs[0], runs[1]) << budget;
        const int top = count > 0 ? g_poPhoneticPredictionResults[0].S : 0;
        EXPECT_GE(top, best) << budget;
        best = top;
        sawPartial |= top == 992;
    }
    EXPECT_EQ(1, sawPartial);
    Phon_SetWorkBudget(whole);
    ASSERT_EQ(1, Phon_GetPhoneticPredictions(TestWide(u"fon"), 0, 3, &count, 1));
    EXPECT_EQ(0, Phon_LastSearchTimedOut());
    EXPECT_EQ(3, count);
}

// The folder of the generated data, when it is there (tools/build_data.sh).
std::string dataFolder() {
    const char *dir = std::getenv("TAVIX_DATA_DIR");
    return dir != nullptr && *dir != 0 ? dir : TAVIX_DEFAULT_DATA_DIR;
}

// Loads the generated English data with a clock that never moves (only
// the work bound then stops a search): "", or why the data is not there.
std::string loadGenerated() {
    const std::string folder = dataFolder();
    struct stat st;
    if (::stat((folder + "/en_std/Spelling.pws").c_str(), &st) != 0)
        return "no " + folder + "/en_std/Spelling.pws (tools/build_data.sh makes it)";
    EXPECT_EQ(1, Phon_Load(1, 0, folder.c_str()));
    Phon_SetClock(&frozenClock);
    return "";
}

// The search leaves out entries the super-phoneme filter must refuse and
// distances that can no longer enter the results; over the real data, for
// words short and long, typed right and wrong, with and without the
// first-letter flag, it lists the same pronunciations with the same
// scores and counts the same work as the search that works everything out,
// whole or cut by the work budget.
TEST_F(PhonFiles, ShortcutsListWhatTheWholeSearchLists) {
    const std::string missing = loadGenerated();
    if (!missing.empty()) GTEST_SKIP() << missing;
    PhoneticPrediction *p = Phon_GetLoaded();
    ASSERT_NE(nullptr, p);
    const char16_t *words[] = {u"fon",       u"wich",       u"becuase",  u"nite",
                               u"sychology", u"rythm",      u"perphas",  u"Celcius",
                               u"enuff",     u"acommodate", u"momento",  u"thru",
                               u"pneumonia", u"kwestion",   u"xylofone", u"definately"};
    const long long budgets[] = {-1, 150000};
    int listed = 0, cut = 0;
    for (long long budget : budgets) {
        for (const char16_t *word : words) {
            for (int ambiguous = 0; ambiguous < 2; ++ambiguous) {
                std::vector<std::pair<int, int>> results[2];
                long long work[2] = {0, 0};
                for (int shortcuts = 0; shortcuts < 2; ++shortcuts) {
                    PhonTestAccess::setShortcuts(*p, shortcuts);
                    p->SetWorkBudget(budget);
                    ASSERT_EQ(1,
                              p->FindWordsWithSimilarPhonemes(TestWide(word), 100000, ambiguous));
                    results[shortcuts] = PhonTestAccess::results(*p);
                    work[shortcuts] = p->WorkSpent();
                }
                const std::string name = narrow(TestWide(word));
                EXPECT_EQ(results[0], results[1]) << name << " " << ambiguous << " " << budget;
                EXPECT_EQ(work[0], work[1]) << name << " " << ambiguous << " " << budget;
                listed += !results[1].empty();
                cut += p->TimedOut();
            }
        }
    }
    PhonTestAccess::setShortcuts(*p, 1);
    // The table reaches words with results and searches the budget cuts.
    EXPECT_GT(listed, 40);
    EXPECT_GT(cut, 0);
}

// A search over the real data is split into stripes searched on threads
// at once. Unbounded, it finds the scores one whole search finds, and the
// same pronunciations above the last score (at the last score, equal
// scores may be listed in another order and so cut differently). Bounded
// by its work, each stripe spends at most its share and one step more,
// and the same word is cut the same way on every run, whatever the
// threads' timing.
TEST_F(PhonFiles, StripedSearchFindsWhatOneWholeSearchFinds) {
    const std::string missing = loadGenerated();
    if (!missing.empty()) GTEST_SKIP() << missing;
    PhoneticPrediction *p = Phon_GetLoaded();
    ASSERT_NE(nullptr, p);
    ASSERT_GE(p->EntryCount(), (int)kPhonStripeMinEntries);
    const char16_t *words[] = {u"fon",      u"becuase", u"sychology",  u"rythm", u"acommodate",
                               u"kwestion", u"thru",    u"definately", u"nite",  u"xylofone"};
    int listed = 0;
    for (const char16_t *word : words) {
        const std::string name = narrow(TestWide(word));
        for (int ambiguous = 0; ambiguous < 2; ++ambiguous) {
            std::vector<std::pair<int, int>> results[2];
            for (int striped = 0; striped < 2; ++striped) {
                PhonTestAccess::setStripes(*p, striped ? kPhonStripes : 1);
                p->SetWorkBudget(-1);
                ASSERT_EQ(1, p->FindWordsWithSimilarPhonemes(TestWide(word), 100000, ambiguous));
                EXPECT_EQ(0, p->TimedOut()) << name;
                results[striped] = PhonTestAccess::results(*p);
            }
            ASSERT_EQ(results[0].size(), results[1].size()) << name << " " << ambiguous;
            if (results[0].empty()) continue;
            ++listed;
            const int last = results[0].back().second;
            std::vector<std::pair<int, int>> above[2];
            for (int k = 0; k < 2; ++k) {
                for (size_t i = 0; i < results[k].size(); ++i) {
                    EXPECT_EQ(results[0][i].second, results[k][i].second) << name << " " << i;
                    if (results[k][i].second > last) above[k].push_back(results[k][i]);
                }
                std::sort(above[k].begin(), above[k].end());
            }
            EXPECT_EQ(above[0], above[1]) << name << " " << ambiguous;

            // Bounded: each stripe stops at its share of the budget.
            const long long budget = 80000;
            std::vector<std::pair<int, int>> runs[2];
            for (int run = 0; run < 2; ++run) {
                p->SetWorkBudget(budget);
                ASSERT_EQ(1, p->FindWordsWithSimilarPhonemes(TestWide(word), 100000, ambiguous));
                EXPECT_LE(p->WorkSpent(), budget + kPhonStripes * (long long)kPhonWorkScore)
                    << name;
                runs[run] = PhonTestAccess::results(*p);
            }
            EXPECT_EQ(runs[0], runs[1]) << name << " " << ambiguous;
        }
    }
    PhonTestAccess::setStripes(*p, kPhonStripes);
    EXPECT_GT(listed, 10);
}

// Exact readings: every reading of every grouping is looked up whole.
TEST_F(PhonFiles, ExactReadings) {
    SpellingPwsData d = tinyData();
    d.mapping.push_back({u"x", u"ks$|z"});
    std::vector<std::u16string> many;
    for (int i = 0; i < 15; ++i) many.push_back(u"w" + std::u16string(1, (char16_t)(u'a' + i)));
    d.pronunciations = {{u"kat", {u"cat"}},
                        {u"sat", {u"cat", u"sat"}},
                        {u"ksa", {u"never"}},
                        {u"za", {u"zap"}},
                        {u"ba", many}};
    write(d);
    ASSERT_EQ(1, load());
    PhoneticPrediction *p = Phon_GetLoaded();
    auto readings = [&](const char16_t *word, int max) {
        std::vector<unsigned short> words((size_t)max * kPhonResultUnits, 0);
        int count = 0;
        if (!p->GetMatchWordsForUserInput(TestWide(word), words.data(), max, &count, 1 << 20))
            return std::string("<failed>");
        std::string out;
        for (int i = 0; i < count; ++i)
            out += (i ? " " : "") + narrow(&words[(size_t)i * kPhonResultUnits]);
        return out;
    };
    // k-a-t and s-a-t; "cat" is reached twice and listed once.
    EXPECT_EQ("cat sat", readings(u"cat", 20));
    EXPECT_EQ("cat", readings(u"cat", 1));
    // "ks$" is valid only at the end: "ksa" is never looked up.
    EXPECT_EQ("zap", readings(u"xa", 20));
    // A list of 15 words is listed whole.
    const std::string ba = readings(u"ba", 20);
    EXPECT_EQ(14, std::count(ba.begin(), ba.end(), ' ')) << ba;
    int found = 0;
    ASSERT_EQ(1, p->CheckWordInStrTable(TestWide(u"sat"), &found));
    EXPECT_EQ(1, found);
    ASSERT_EQ(1, p->CheckWordInStrTable(TestWide(u"dog"), &found));
    EXPECT_EQ(0, found);
}

// The monotonic score of one pronunciation against the current grouping.
TEST_F(PhonFiles, MonotonicScore) {
    write(tinyData());
    ASSERT_EQ(1, load());
    PhoneticPrediction *p = Phon_GetLoaded();
    const struct {
        const char16_t *word;
        unsigned grouping;
        const char16_t *pronunciation;
        float score;
    } cases[] = {
        // Plain vowels matching in order: 2 x 3 / (3 + 3).
        {u"oai", 3, u"oai", 1.0f},
        // f and n are consonant chunks sounding as themselves: s = 1.3 + 1
        // + 1.3 = 3.6, t = 3, m = 3: 7.2 / 6.
        {u"fon", 3, u"fon", 1.2f},
        // "i" is not in "oa": s = 2 - 0.5, t = 3: 3 / 5.
        {u"oai", 3, u"oa", 0.6f},
        // "a" matches one phoneme late: the skipped "i" costs 0.5; s = 1 -
        // 0.5 + 1 = 1.5 over t 2 + m 3: 0.6.
        {u"oa", 1, u"oia", 0.6f},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(1, p->SetGrouping(TestWide(c.word), c.grouping));
        float score = -1;
        ASSERT_EQ(1, p->GetScoreByMonotonicLogic(TestWide(c.pronunciation), &score, 0));
        EXPECT_NEAR(c.score, score, 1e-5)
            << PredNarrow(TestWide(c.word)) << " / " << PredNarrow(TestWide(c.pronunciation));
    }
}

// The score's steps and the accessors over the chunk state, on "phon" cut
// as ph|o|n.
TEST_F(PhonFiles, ScoreStepsAndChunkAccessors) {
    SpellingPwsData d = tinyData();
    d.weak = {{u"o", u"a|oo"}};
    write(d);
    ASSERT_EQ(1, load());
    PhoneticPrediction *p = Phon_GetLoaded();
    ASSERT_EQ(1, p->SetGrouping(TestWide(u"phon"), 6));
    unsigned short letters[kPhonMaxWordUnits + 1];
    const char *chunks[] = {"ph", "o", "n", ""};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ((int)strlen(chunks[i]), p->GetChunkByChunkIdx(letters, i));
        EXPECT_EQ(chunks[i], narrow(letters));
    }

    const struct {
        const char16_t *phonemes;
        const char16_t *chunk;
        int index;
        int super;  // the chunk's super-sound strings hold the phonemes
    } supers[] = {{u"f", u"ph", 0, 1}, {u"k", u"ph", 0, 0}, {u"o", u"o", 1, 0}, {u"n", u"n", 2, 1}};
    for (const auto &c : supers) {
        SCOPED_TRACE(PredNarrow(TestWide(c.chunk)));
        int found = -1, isSuper = -1;
        EXPECT_EQ(1, p->bSuperPhonemeForChunk(TestWide(c.phonemes), &found, TestWide(c.chunk)));
        EXPECT_EQ(c.super, found);
        EXPECT_EQ(1, p->CheckSuperPhoneme(TestWide(c.phonemes), &isSuper, c.index));
        EXPECT_EQ(c.super, isSuper);
    }
    EXPECT_EQ(1, p->bSuperChunk(TestWide(u"ph")));
    EXPECT_EQ(0, p->bSuperChunk(TestWide(u"o")));

    // Weak strings of "o" that "fan" continues with at q.
    int weak = -1;
    EXPECT_EQ(1, p->bMatchWeakPhonemes(1, TestWide(u"fan"), 3, 1, &weak));
    EXPECT_EQ(1, weak);
    EXPECT_EQ(1, p->bMatchWeakPhonemes(1, TestWide(u"fan"), 3, 0, &weak));
    EXPECT_EQ(0, weak);
    EXPECT_EQ(1, p->bMatchWeakPhonemes(2, TestWide(u"fan"), 3, 2, &weak));  // no weak sounds
    EXPECT_EQ(0, weak);

    // The earliest candidate wins; one more than a phoneme past e does not
    // count.
    const unsigned short oak[] = {'o', 'a', 'k', 0}, a[] = {'a', 0}, o[] = {'o', 0}, k[] = {'k', 0};
    const unsigned short *cands[] = {a, o};
    int start = -1, length = -1;
    EXPECT_EQ(1, PhoneticPrediction::FindEarliestMatchingSubstring(oak, 3, 0, 0, cands, 2, &start,
                                                                   &length));
    EXPECT_EQ(0, start);
    EXPECT_EQ(1, length);
    const unsigned short *late[] = {k};
    EXPECT_EQ(-1, PhoneticPrediction::FindEarliestMatchingSubstring(oak, 3, 0, 0, late, 1, &start,
                                                                    &length));

    EXPECT_NEAR(1.8f, calculateDecreasedValue(p->m_superPhonemes, TestWide(u"fox"), 0, 3), 1e-5);
    unsigned short out[kPhonMaxSuperInPron + 1];
    int n = 0;
    EXPECT_EQ(6, p->PopulateSuperPhonemesForSourcePhoneme(out, TestWide(u"fonkat"), &n));
    EXPECT_EQ("fnkt", narrow(out));
    EXPECT_EQ(2, p->PopulateSuperPhonemesForSourcePhoneme(out, TestWide(u"to"), &n));
    EXPECT_EQ("fnktt", narrow(out));
    EXPECT_EQ(5, n);
    int costs[3] = {0, 0, 0};
    p->GetPhonemesCostForDBWord(costs, TestWide(u"foa"), 2);
    EXPECT_EQ(1000, costs[0]);
    EXPECT_EQ(800, costs[1]);
    EXPECT_EQ(0, costs[2]);

    p->clearNumOfChunks();
    EXPECT_EQ(0, p->NumChunks());
    EXPECT_EQ(0, p->GetChunkByChunkIdx(letters, 0));
}

// The pipeline's phonetic step over the prediction fixture's vocabulary.
class PhonPipeline : public PredFixture {
protected:
    void SetUp() override {
        PredFixture::SetUp();
        ASSERT_EQ(1, Phon_Init());
        SpellingPwsData d = tinyData();
        d.pronunciations = {{u"fon", {u"phone"}},
                            {u"fonz", {u"phones"}},
                            {u"nOn", {u"known"}},
                            {u"fond", {u"fond"}}};
        std::string message;
        ASSERT_EQ(1, SpellingPws_Write(m_folder.file("Spelling.pws"), d, &message)) << message;
        ASSERT_EQ(1, Phon_Load(0, 0, m_folder.path().c_str()));
    }
    void TearDown() override {
        Phon_Unload();
        Phon_DeInit();
        PredFixture::TearDown();
    }
};

TEST_F(PhonPipeline, PhoneticCandidatesJoinTheList) {
    // Without the phonetic option the completions alone.
    const std::string plain = predict(u"", u"fon", 0x06);
    EXPECT_EQ(std::string::npos, plain.find("phone")) << plain;
    const std::string withPhon = predict(u"", u"fon", 0x26);
    EXPECT_NE(std::string::npos, withPhon.find("phone")) << withPhon;
    // The completion fond is listed once, whichever source offered it.
    EXPECT_EQ(withPhon.find("fond"), withPhon.rfind("fond")) << withPhon;
    const PREDICTIONRESULTS *phone = find("phone");
    ASSERT_NE(nullptr, phone);
    EXPECT_EQ(993, phone->S);
    EXPECT_EQ(1, phone->rank);
    EXPECT_EQ(id(u"phone"), phone->ID);
    EXPECT_EQ(3000, phone->B);
    EXPECT_EQ(0, phone->NB);
    EXPECT_TRUE(phone->flags & PREDICTIONRESULTS::fromPhonetic);
    EXPECT_TRUE(phone->flags & PREDICTIONRESULTS::BackDict);
    // Edit distance between "fon" and "phone": p->f, insert h, append e.
    EXPECT_EQ(3, phone->O);
    // Words outside the vocabulary need option 0x02.
    EXPECT_EQ(nullptr, (predict(u"", u"fon", 0x24), find("phone")));
}

TEST_F(PhonPipeline, PreviousWordsBoostPhoneticCandidates) {
    predict(u"the", u"fon", 0x27);
    const PREDICTIONRESULTS *phone = find("phone");
    ASSERT_NE(nullptr, phone);
    // "the" -> phone 60 in the word pairs.
    EXPECT_EQ(60, phone->NB);
    EXPECT_EQ(1, phone->NPW);
    EXPECT_TRUE(phone->flags & PREDICTIONRESULTS::NW);
    EXPECT_TRUE(phone->flags & PREDICTIONRESULTS::fromPhonetic);
}

TEST_F(PhonPipeline, NoSearchWhenTheShownWordsStayAsTheyAre) {
    // "the": the, they, then and the user's thermos are completions in the
    // vocabulary, which every sound match ranks after; them, there and
    // these are outside it.
    auto searches = [] {
        long long n = 0;
        Phon_GetSearchCounts(&n, nullptr);
        return n;
    };
    auto shown = [&](unsigned int nShown) {
        m_count = 0;
        EXPECT_EQ(1, pred_GetPredictionsShown(TestWide(u""), TestWide(u"the"), m_list,
                                              sizeof(PREDICTIONRESULTS), kCapacity, 0x26, nShown,
                                              &m_count));
        return PredWords(m_list, std::min(m_count, nShown));
    };
    long long before = searches();
    EXPECT_EQ("the|they|then|thermos", shown(4));
    EXPECT_EQ(before, searches());
    // A fifth shown word could be a sound match: the search runs.
    shown(5);
    EXPECT_EQ(before + 1, searches());
    // The whole list is shown by the plain entry.
    before = searches();
    predict(u"", u"the", 0x26);
    EXPECT_EQ(before + 1, searches());
}

// The same with "fonder" in the vocabulary: the typed letters "fon" begin
// a word of it.
class PhonPipelineVocabularyWord : public PhonPipeline {
protected:
    std::vector<MainWord> extraWords() const override { return {{u"fonder", 500, 0, 1}}; }
};

TEST_F(PhonPipelineVocabularyWord, SoundMatchesKnowWhetherTheLettersBeginAVocabularyWord) {
    predict(u"", u"fon", 0x26);
    const PREDICTIONRESULTS *phone = find("phone");
    ASSERT_NE(nullptr, phone);
    EXPECT_TRUE(phone->flags & PREDICTIONRESULTS::LettersGiveWord);
}

TEST_F(PhonPipeline, SoundMatchesKnowWhetherTheLettersBeginAVocabularyWord) {
    // Without "fonder" no completion of "fon" is in the vocabulary.
    predict(u"", u"fon", 0x26);
    const PREDICTIONRESULTS *phone = find("phone");
    ASSERT_NE(nullptr, phone);
    EXPECT_FALSE(phone->flags & PREDICTIONRESULTS::LettersGiveWord);
}

TEST_F(PhonPipeline, SoundMatchesKnowWhetherTheLettersBeginAMainWord) {
    // "fon" begins fond and font, main words outside the vocabulary.
    predict(u"", u"fon", 0x26);
    const PREDICTIONRESULTS *phone = find("phone");
    ASSERT_NE(nullptr, phone);
    EXPECT_TRUE(phone->flags & PREDICTIONRESULTS::LettersBeginMainWord);
    // "foan" begins no word.
    predict(u"", u"foan", 0x26);
    phone = find("phone");
    ASSERT_NE(nullptr, phone);
    EXPECT_FALSE(phone->flags & PREDICTIONRESULTS::LettersBeginMainWord);
}

// "fohn", a vocabulary word, sounds like "fon" and is one letter from it;
// fond and font are completions of "fon" outside the vocabulary.
class PhonPipelineSoundAlike : public PhonPipeline {
protected:
    void SetUp() override {
        PhonPipeline::SetUp();
        SpellingPwsData d = tinyData();
        d.pronunciations = {{u"fon", {u"phone", u"fon", u"fohn"}}, {u"fond", {u"fond"}}};
        std::string message;
        ASSERT_EQ(1, SpellingPws_Write(m_folder.file("Spelling.pws"), d, &message)) << message;
        ASSERT_EQ(1, Phon_Load(0, 0, m_folder.path().c_str()));
    }
    std::vector<MainWord> extraWords() const override { return {{u"fohn", 200, 0, 1}}; }
    // The place of word in the last list; -1 when it is not listed.
    int place(const std::string &word) const {
        const PREDICTIONRESULTS *r = find(word);
        return r == nullptr ? -1 : (int)(r - m_list);
    }
};

// The same with "fon" itself a main word.
class PhonPipelineTypedWord : public PhonPipelineSoundAlike {
protected:
    std::vector<MainWord> extraWords() const override {
        return {{u"fohn", 200, 0, 1}, {u"fon", 50, 0, -1}};
    }
};

TEST_F(PhonPipelineSoundAlike, ASlipOfTheBestSoundRankGoesFirst) {
    const std::string words = predict(u"", u"fon", 0x26);
    ASSERT_GE(place("fohn"), 0) << words;
    ASSERT_GE(place("font"), 0) << words;
    EXPECT_LT(place("fohn"), place("font")) << words;
    EXPECT_FALSE(find("fohn")->flags & PREDICTIONRESULTS::NoBetterThanLetters);
}

TEST_F(PhonPipelineTypedWord, ASoundMatchNoBetterThanTheTypedWordGoesAfterTheCompletions) {
    const std::string words = predict(u"", u"fon", 0x26);
    ASSERT_GE(place("fohn"), 0) << words;
    EXPECT_TRUE(find("fohn")->flags & PREDICTIONRESULTS::NoBetterThanLetters) << words;
    for (const char *completion : {"fon", "font", "fond"}) {
        ASSERT_GE(place(completion), 0) << completion << ": " << words;
        EXPECT_LT(place(completion), place("fohn")) << completion << ": " << words;
    }
}

TEST_F(PhonPipeline, ShortAndLongContextsMakeNoSearch) {
    // "fo" is too short for the phonetic step.
    predict(u"", u"fo", 0x26);
    EXPECT_EQ(nullptr, find("phone"));
}

// A Canadian English vocabulary converts the word lists through the
// dialect table; a list longer than 128 units is converted whole.
class PhonCanadian : public PredFixture {
protected:
    std::u16string userLanguage() const override { return u"CdnEnglish"; }
    void TearDown() override {
        Phon_Unload();
        Phon_DeInit();
        PredFixture::TearDown();
    }
};

TEST_F(PhonCanadian, WordListsFollowTheDialect) {
    int dialect = 0;
    ASSERT_EQ(1, TVXDictMan_GetLangAndDialectCodes(&dialect));
    ASSERT_EQ(2, dialect);
    ::mkdir(m_folder.file("en_std").c_str(), 0700);
    std::ofstream(m_folder.file("en_std/map_USUK_to_CA.csv")) << "color,colour\ncenter,centre\n";
    SpellingPwsData d = tinyData();
    std::vector<std::u16string> longList;
    for (int i = 0; i < 14; ++i)
        longList.push_back(u"colorimeter" + std::u16string(1, (char16_t)(u'a' + i)));
    longList.push_back(u"color");
    longList.push_back(u"center");
    d.pronunciations = {{u"kat", {u"color"}}, {u"fon", longList}};
    std::string message;
    ASSERT_EQ(1, SpellingPws_Write(m_folder.file("en_std/Spelling.pws"), d, &message)) << message;
    ASSERT_EQ(1, Phon_Init());
    ASSERT_EQ(1, Phon_Load(1, 2, m_folder.path().c_str()));
    PhoneticPrediction *p = Phon_GetLoaded();
    int found = 0;
    for (const char16_t *w : {u"colour", u"centre", u"colorimetera", u"colorimetern"}) {
        ASSERT_EQ(1, p->CheckWordInStrTable(TestWide(w), &found));
        EXPECT_EQ(1, found) << PredNarrow(TestWide(w));
    }
    ASSERT_EQ(1, p->CheckWordInStrTable(TestWide(u"color"), &found));
    EXPECT_EQ(0, found);
    // A Canadian vocabulary without its table file: the load fails.
    remove(m_folder.file("en_std/map_USUK_to_CA.csv").c_str());
    EXPECT_EQ(0, Phon_Load(1, 2, m_folder.path().c_str()));
}

}  // namespace
