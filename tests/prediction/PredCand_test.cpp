// Tests of candidate generation (prediction/PredCand.cpp) over the fixture
// vocabulary: tables of (previous words, context, options) -> ranked words
// for next words, completions, the vocabulary options, the lock mode and
// the current topic; the hyphen split of English text; the limits; the
// main-dictionary index against the literal walks; the companion weight
// without overflow; and the helpers (phrase starts, accent removal, word
// info).
#include "prediction/PredCand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapCommon/CFSStamp.h"
#include "prediction/WordIndex.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManTopics.h"
#include "store/TVXDictManWords.h"
#include "tests/prediction/PredFixture.h"

namespace {

typedef PREDICTIONRESULTS Rec;

class PredCand : public PredFixture {
public:
    static const unsigned int kListCapacity = kCapacity;
};

struct PredictCase {
    const char16_t *prev;
    const char16_t *context;
    unsigned int options;
    const char *expected;  // words joined by "|"
};

TEST_F(PredCand, RankedWordsBySource) {
    const PredictCase cases[] = {
        // Completions: the filler first, words with a user frequency, the
        // user's word, then the words outside the vocabulary by base
        // frequency; deleted (theft), spelling-only (thee, thug) and too
        // long words never appear.
        {u"", u"th", 0x06, "the|they|then|thermos|them|there|these"},
        {u"", u"t", 0x04, "the|they|then|thermos"},
        {u"", u"th", 0x02, "them|there|these"},
        // Next words of "the" by bigram frequency (theft is deleted).
        {u"the", u"", 0x01, "new|phone|tea|news"},
        // Next words first, then completions; duplicates dropped; the
        // prefix test ignores case (New Orleans).
        {u"the", u"n", 0x07, "new|news|new york|New Orleans"},
        // Capitals typed are copied onto the words.
        {u"", u"Th", 0x06, "The|They|Then|Thermos|Them|There|These"},
        // Without options nothing is made; an empty context makes no
        // completions.
        {u"", u"th", 0x00, ""},
        {u"", u"", 0x06, ""},
    };
    for (const PredictCase &c : cases) {
        EXPECT_EQ(c.expected, predict(c.prev, c.context, c.options))
            << PredNarrow(TestWide(c.prev)) << " | " << PredNarrow(TestWide(c.context)) << " 0x"
            << std::hex << c.options;
    }
}

TEST_F(PredCand, RecordsCarryTheirSource) {
    predict(u"the", u"n", 0x07);
    const Rec *news = find("news");
    ASSERT_NE(nullptr, news);
    EXPECT_EQ((unsigned)Rec::NW, news->flags);
    EXPECT_EQ(10, news->NB);
    EXPECT_EQ(1, news->NPW);
    EXPECT_EQ(id(u"news"), news->ID);
    const Rec *york = find("new york");
    ASSERT_NE(nullptr, york);
    EXPECT_EQ((unsigned)Rec::BackDict, york->flags);
    EXPECT_EQ(2000, york->B);
    EXPECT_EQ(pos(u"new york"), york->position);
}

TEST_F(PredCand, LockModeFeatures) {
    PredLock({kKXRNextWordPrediction});
    EXPECT_EQ("", predict(u"the", u"", 0x01));
    EXPECT_EQ("new|news", predict(u"the", u"ne", 0x01));  // a context: still made
    PredUnlock();
    PredLock({kKXRUserAddedWords});
    EXPECT_EQ("the|they|then|them|there|these", predict(u"", u"th", 0x06));
    PredUnlock();
    PredLock({kKXRMainPhrases});
    EXPECT_EQ("new|news", predict(u"", u"new", 0x06));
}

TEST_F(PredCand, CurrentTopicWeighsCompletions) {
    EXPECT_EQ("ten|tea|tech", predict(u"", u"te", 0x06));
    EXPECT_EQ("", predict(u"", u"zz", 0x06));
    ASSERT_EQ(1, TVXDictMan_SetCurrentTopicAt(0));
    // Outside the topic 60 percent: ten 1800, tech 600; tea keeps 2500.
    EXPECT_EQ("tea|ten|tech", predict(u"", u"te", 0x06));
    EXPECT_EQ(1800, find("ten")->B);
    // A topic word without a base frequency gets 300.
    EXPECT_EQ("zzzz", predict(u"", u"zz", 0x06));
    EXPECT_EQ(300, m_list[0].B);
    // Next words outside the topic: B 60 and NB 80 percent.
    predict(u"the", u"", 0x01);
    EXPECT_EQ(48, find("phone")->NB);
    EXPECT_EQ(20, find("tea")->NB);
}

TEST_F(PredCand, HyphenSplitsEnglishText) {
    // "well" is the previous word of "kn": its next word "known" comes back
    // as "well-known", marked AfterHyphen, in place of the spelling
    // suggestions of the whole text.
    predict(u"", u"well-kn", 0x1F);
    const Rec *known = find("well-known");
    ASSERT_NE(nullptr, known) << PredWords(m_list, m_count);
    EXPECT_EQ((unsigned)(Rec::NW | Rec::AfterHyphen), known->flags);
    EXPECT_EQ("well-known", PredNarrow(m_list[0].word)) << PredWords(m_list, m_count);
    for (unsigned int i = 0; i < m_count; ++i) {
        EXPECT_NE(0u, m_list[i].flags & Rec::AfterHyphen) << PredNarrow(m_list[i].word);
    }
    // A spelling suggestion of the whole text (phones for fone-kn) is
    // overwritten by the first prediction after the hyphen, its id cleared.
    predict(u"", u"fone-kn", 0x1F);
    EXPECT_EQ(nullptr, find("phones")) << PredWords(m_list, m_count);
    const Rec *fone = find("fone-known");
    ASSERT_NE(nullptr, fone) << PredWords(m_list, m_count);
    EXPECT_EQ((unsigned)(Rec::BackDict | Rec::AfterHyphen), fone->flags);
    EXPECT_EQ(0u, fone->ID);
    EXPECT_NE(nullptr, find("fone-knife"));
    // With the hyphen last the second list counts as empty and the
    // spelling suggestions of the whole text go.
    ASSERT_NE("<failed>", predict(u"", u"well-", 0x1F));
    for (unsigned int i = 0; i < m_count; ++i) {
        EXPECT_EQ(0u, m_list[i].flags & Rec::SpellSug) << PredNarrow(m_list[i].word);
    }
    // A hyphen first is no split.
    predict(u"", u"-th", 0x06);
    for (unsigned int i = 0; i < m_count; ++i) EXPECT_EQ(0u, m_list[i].flags & Rec::AfterHyphen);
}

TEST_F(PredCand, Limits) {
    m_count = 7;
    const std::u16string longContext(46, u't');
    EXPECT_EQ(0, pred_GetPredictions(TestWide(u""), TestWide(longContext), m_list, sizeof(Rec),
                                     kCapacity, 0x1F, &m_count));
    EXPECT_EQ(0u, m_count);
    m_count = 7;
    EXPECT_EQ(0, pred_GetPredictions(TestWide(u""), TestWide(u"th"), m_list, sizeof(Rec) - 1,
                                     kCapacity, 0x1F, &m_count));
    EXPECT_EQ(0u, m_count);
    EXPECT_EQ(0, pred_GetPredictions(TestWide(u""), nullptr, m_list, sizeof(Rec), kCapacity, 0x1F,
                                     &m_count));
    // 45 units are fine; a smaller capacity bounds the list.
    EXPECT_EQ(1, pred_GetPredictions(TestWide(u""), TestWide(std::u16string(45, u'q')), m_list,
                                     sizeof(Rec), kCapacity, 0x1F, &m_count));
    EXPECT_EQ(1, pred_GetPredictions(TestWide(u""), TestWide(u"th"), m_list, sizeof(Rec), 2, 0x06,
                                     &m_count));
    EXPECT_EQ("the|they", PredWords(m_list, m_count));
}

// Predicts once with the index and its shortcuts and once with the literal
// walks; the results must agree, records byte for byte.
void ExpectIndexMatchesLiteral(const char16_t *prev, const char16_t *context, unsigned int options,
                               unsigned int capacity) {
    Rec indexed[PredCand::kListCapacity], literal[PredCand::kListCapacity];
    ASSERT_LE(capacity, (unsigned int)PredCand::kListCapacity);
    memset(indexed, 0xA5, sizeof(indexed));
    memset(literal, 0xA5, sizeof(literal));
    unsigned int nIndexed = 0, nLiteral = 0;
    const int rcIndexed = pred_GetPredictions(TestWide(prev), TestWide(context), indexed,
                                              sizeof(Rec), capacity, options, &nIndexed);
    CWordIndex::SetEnabled(0);
    const int rcLiteral = pred_GetPredictions(TestWide(prev), TestWide(context), literal,
                                              sizeof(Rec), capacity, options, &nLiteral);
    CWordIndex::SetEnabled(1);
    EXPECT_EQ(rcLiteral, rcIndexed);
    ASSERT_EQ(nLiteral, nIndexed) << PredNarrow(TestWide(context));
    EXPECT_EQ(0, memcmp(indexed, literal, nLiteral * sizeof(Rec)))
        << PredNarrow(TestWide(prev)) << " | " << PredNarrow(TestWide(context)) << " 0x" << std::hex
        << options << " capacity " << std::dec << capacity << ": " << PredWords(indexed, nIndexed)
        << " / " << PredWords(literal, nLiteral);
}

// The main-dictionary index gives the lists of the literal walks. The
// small capacities fill the list with spelling suggestions, so that the
// early tests against its worst record decide: by distance bands,
// next-word marks and frequencies (after "the"), filler marks, user
// frequencies and base frequencies, with more than 8 distinct typed letters
// too.
TEST_F(PredCand, IndexMatchesTheLiteralWalks) {
    const char16_t *contexts[] = {
        u"",           u"t",     u"th",    u"teh",   u"fone",     u"fon",     u"kn",
        u"n",          u"Ne",    u"zzzx",  u"qqqq",  u"thuf",     u"phonesx", u"x",
        u"well-kn",    u"ther",  u"tehn",  u"fnoe",  u"nwe",      u"thx",     u"tae",
        u"phonetiqsy", u"an",    u"tehm",  u"fonts", u"ane",      u"nae",     u"tha",
        u"hte",        u"ehn",   u"htex",  u"tyhe",  u"phonenes", u"thethe",  u"kwnon",
        u"fonfonx",    u"htexz", u"tyhze", u"thxn"};
    for (unsigned int capacity : {(unsigned int)kCapacity, 4u, 2u, 1u}) {
        for (const char16_t *prev : {u"", u"the", u"well"}) {
            for (const char16_t *context : contexts) {
                for (unsigned int options : {0x1Fu, 0x18u, 0x10u, 0x07u}) {
                    ExpectIndexMatchesLiteral(prev, context, options, capacity);
                }
            }
        }
    }
}

// The index keeps no frequencies: changed in the loaded main dictionary,
// they order the suggestions as in the literal walk. Typed "tex", "teq" and
// "tez", the words ten, tea and tech (ids ascending) tie in their bands;
// with equal base frequencies the user frequency and then the base
// frequency decide, in either order of ids, and after "the" the next-word
// mark of tea.
TEST_F(PredCand, IndexFollowsChangedFrequencies) {
    TVXDictInfo *dict = TVXDictMan_GetMainDict();
    ASSERT_NE(nullptr, dict);
    auto item = [&](const char16_t *word) {
        int index = -1;
        TVXDict_FindItemWord(dict, TestWide(word), &index, 1);
        return index;
    };
    struct Change {
        const char16_t *word;
        unsigned short base;
        int userFreq;  // -1: not in the vocabulary
    };
    const std::vector<std::vector<Change>> setups = {
        {},                                        // equal base frequencies
        {{u"tea", 1000, 7}},                       // a later user frequency
        {{u"ten", 1000, 3}, {u"tech", 1000, 5}},   // earlier and later ones
        {{u"tech", 1200, -1}, {u"ten", 1000, 3}},  // base against user frequency
        {{u"ten", 900, -1}, {u"tea", 1100, -1}},   // base frequencies
    };
    for (const auto &setup : setups) {
        for (const char16_t *word : {u"ten", u"tea", u"tech"}) {
            TVXDict_SetBaseFreqToItem(dict, item(word), 1000);
            TVXDict_SetUserFreqToItem(dict, item(word), 0);
            TVXDict_SetItemToCurVocab(dict, item(word), 0);
        }
        for (const Change &c : setup) {
            const int index = item(c.word);
            ASSERT_GE(index, 0);
            TVXDict_SetBaseFreqToItem(dict, index, c.base);
            if (c.userFreq >= 0) {
                TVXDict_SetItemToCurVocab(dict, index, 1);
                TVXDict_SetUserFreqToItem(dict, index, (unsigned char)c.userFreq);
            }
        }
        for (const char16_t *context : {u"tex", u"teq", u"tez", u"tae", u"tne", u"etc"}) {
            for (unsigned int capacity : {1u, 2u, 3u, 5u}) {
                for (const char16_t *prev : {u"", u"the"}) {
                    ExpectIndexMatchesLiteral(prev, context, 0x1F, capacity);
                    ExpectIndexMatchesLiteral(prev, context, 0x10, capacity);
                }
            }
        }
    }
}

// Another main dictionary at the same handle rebuilds the index.
TEST_F(PredCand, IndexFollowsAReloadedVocabulary) {
    EXPECT_EQ("the|they|then|thermos|them|there|these", predict(u"", u"th", 0x06));
    TVXDictMan_Unload();
    {
        TVXDictInfo *h = TVXDict_CreateNewDictHandle();
        ASSERT_NE(nullptr, h);
        TVXDict_SetDictInfo(h, 0, 1, TestWide(u"USEnglish"), nullptr, nullptr, 0, nullptr);
        for (const char16_t *w : {u"thorn", u"thumb", u"tiger"}) {
            int index = -1;
            TVXDict_InsertItem(h, TestWide(w), &index, nullptr);
            TVXDict_SetBaseFreqToItem(h, index, 100);
        }
        ASSERT_EQ(0, TVXDiskMan_SaveDictionary(TestWidePath(m_folder.file("main.dct")), h));
        TVXDict_DisposeDictHandle(&h);
    }
    // The vocabulary names its main dictionary by the stamp of its save
    // (to the second); the replacement takes over that stamp so the test
    // does not depend on both saves falling in one second.
    unsigned short stamp[kCFSStampTimeCapacity];
    ASSERT_EQ(
        0, TVXDiskMan_ReadDependentFileInfo(TestWidePath(m_folder.file("v.vxv")), nullptr, stamp));
    ASSERT_EQ(0, TVXDiskMan_WriteFileInfo(TestWidePath(m_folder.file("main.dct")), nullptr, stamp));
    ASSERT_EQ(0,
              TVXDictMan_Load(TestWidePath(m_folder.file("v.vxv")), TestWidePath(m_folder.path())));
    const std::string after = predict(u"", u"th", 0x06);
    EXPECT_EQ(std::string::npos, after.find("they")) << after;
    EXPECT_NE(std::string::npos, after.find("thorn")) << after;
}

TEST(PredCandHelpers, CompanionWeightNeverWraps) {
    struct {
        unsigned int total, f, matching;
        unsigned short base;
        unsigned short expected;
    } cases[] = {
        {1000, 10, 20, 0, 250},          // 1000 x 10 x 50 / 20 / 100
        {1000, 10, 20, 101, 300},        // plus 101 / 2
        {7, 3, 2, 0, 5},                 // 21 x 50 / 2 = 525, / 100 = 5
        {100000, 100000, 1, 0, 0xFFFF},  // 5 x 10^9: past 32 bits once times 50
        {0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0, 0xFFFF},
        {131070, 1, 1, 0, 0xFFFF},  // exactly 65535 plus one half: held
        {131070, 1, 1, 2, 0xFFFF},
        {131068, 1, 1, 2, 65535},  // 65534 + 1
        {5, 5, 0, 9, 0},           // no matching frequency
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.expected, CompanionWeightedFreq(c.total, c.f, c.matching, c.base))
            << c.total << " " << c.f << " " << c.matching << " " << c.base;
    }
}

TEST(PredCandHelpers, ParsePrevWordString) {
    struct {
        const char16_t *text;
        std::vector<int> starts;
    } cases[] = {
        {u"the quick  brown", {0, 4, 11}},
        {u"don't stop", {0, 6}},
        {u"self-made man", {0, 10}},
        {u" -well", {2}},
        {u"", {}},
        {u"a b c d e f g h i j k l m n o p q r",
         {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30}},
    };
    for (const auto &c : cases) {
        TestWide text(c.text);
        const unsigned short *starts[kPredMaxPrevWordStarts];
        int n = -1;
        ASSERT_EQ(1, ParsePrevWordString(text, starts, &n));
        std::vector<int> got;
        for (int k = 0; k < n; ++k) got.push_back((int)(starts[k] - (const unsigned short *)text));
        EXPECT_EQ(c.starts, got) << PredNarrow(text);
    }
    int n = 5;
    EXPECT_EQ(0, ParsePrevWordString(nullptr, nullptr, &n));
    EXPECT_EQ(0, n);
}

TEST(PredCandHelpers, ChangeToLowerCaseAndRemoveAccents) {
    unsigned short out[8];
    ASSERT_EQ(1, ChangeToLowerCaseAndRemoveAccents(TestWide(u"\u00C9t\u00C9"), 3, 1, out, 8));
    EXPECT_EQ(u"ete", TestText(out));
    ASSERT_EQ(1, ChangeToLowerCaseAndRemoveAccents(TestWide(u"\u00C9t\u00C9x"), 3, 0, out, 8));
    EXPECT_EQ(u"EtE", TestText(out));
    ASSERT_EQ(1, ChangeToLowerCaseAndRemoveAccents(TestWide(u"abcdefg"), 7, 1, out, 8));
    EXPECT_EQ(0, ChangeToLowerCaseAndRemoveAccents(TestWide(u"abcdefgh"), 8, 1, out, 8));
    EXPECT_EQ(0, ChangeToLowerCaseAndRemoveAccents(nullptr, 3, 1, out, 8));
    EXPECT_EQ(0, ChangeToLowerCaseAndRemoveAccents(TestWide(u"abc"), 3, 1, nullptr, 8));
    EXPECT_EQ(0, ChangeToLowerCaseAndRemoveAccents(TestWide(u"abc"), 0, 1, out, 8));
    EXPECT_EQ(0, ChangeToLowerCaseAndRemoveAccents(TestWide(u"abc"), 3, 1, out, 0));
}

TEST_F(PredCand, GetWordInfo) {
    unsigned int wordId = 7;
    int deleted = 7, spelling = 7;
    EXPECT_EQ(1, GetWordInfo(TestWide(u"The"), &wordId, &deleted, &spelling));
    EXPECT_EQ(id(u"the"), wordId);
    EXPECT_EQ(0, deleted);
    EXPECT_EQ(0, spelling);
    EXPECT_EQ(1, GetWordInfo(TestWide(u"thug"), &wordId, &deleted, &spelling));
    EXPECT_EQ(1, spelling);
    EXPECT_EQ(0, GetWordInfo(TestWide(u"nothing"), &wordId, &deleted, &spelling));
    EXPECT_EQ(0u, wordId);
    PredLock({kKXRUserAddedWords});
    EXPECT_EQ(0, GetWordInfo(TestWide(u"thermos"), &wordId, nullptr, nullptr));
}

}  // namespace
