// Tests of the topic network (store/MRVTN.cpp) and its results
// (store/MRVTNResults.cpp) on small databases whose scores are worked out
// by hand in the comments: the seeds, the document order, duplicates,
// title matches, the keyword scores and their ties, the topic-word filter
// and the read-outs.
#include "store/MRVTN.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "MapCommon/DialectMap.h"
#include "store/MRVDbMan.h"
#include "store/WdXtr.h"
#include "tests/store/TopicDbFixture.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

const double kInvLn2 = 1.0 / std::log(2.0);
const double kInvLn3 = 1.0 / std::log(3.0);

struct Kwd {
    std::u16string word;
    int nFreq;
    unsigned nDocCount;
    double dScore;
};

class MRVTNTest : public ::testing::Test {
protected:
    TestTempFolder folder;
    TopicDbFixture f;
    std::string base() const { return folder.file("MRVDB"); }

    void SetUp() override { WdXtr_setup(nullptr, nullptr); }
    void TearDown() override {
        MRVTN_SetLocalizationMap(nullptr);
        MRVTN_Deinit();
        WdXtr_reset(1);
    }
    void init() {
        ASSERT_TRUE(f.write(base()));
        ASSERT_EQ(1, MRVTN_Init(TestWidePath(base()), WdXtr_extract));
    }
    int search(const std::u16string &seed) {
        MRVTN_Reset();
        MRVTN_SetParams(10, 30, 1000, 2000);
        return MRVTN_FeedSeedText(TestWide(seed), -1);
    }
    static std::vector<Kwd> finals() {
        std::vector<Kwd> out;
        MRVKwdArray *a = MRVTN_GetKwdArrayPtr();
        for (int i = 0; i < a->GetItemCount(); ++i) {
            const MRVIAKwdItem it = (*a)[i];
            out.push_back({TestText(MRVDbMan_GetKwdString((uint32_t)it.nKwdId)), it.nFreq,
                           it.nDocCount, it.dScore});
        }
        return out;
    }
    static void expectFinals(const std::vector<Kwd> &expected) {
        const std::vector<Kwd> got = finals();
        ASSERT_EQ(expected.size(), got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(expected[i].word, got[i].word);
            EXPECT_EQ(expected[i].nFreq, got[i].nFreq);
            EXPECT_EQ(expected[i].nDocCount, got[i].nDocCount);
            EXPECT_NEAR(expected[i].dScore, got[i].dScore, 1e-9);
        }
    }
    static std::vector<int32_t> docOrder() {
        std::vector<int32_t> ids;
        MRVDocArray *a = MRVTN_GetDocArrayPtr();
        for (int i = 0; i < a->GetItemCount(); ++i) ids.push_back((*a)[i].nDocId);
        return ids;
    }
    static std::u16string csv(int byScore) {
        CFlexStr<unsigned short> out;
        int count = -1;
        EXPECT_EQ(1, MRVTN_MakeTopicWordCSVListW(byScore, 100, out, &count));
        return TestText(out.GetBufferPtr());
    }
    static std::vector<std::u16string> alphabetical() {
        std::vector<std::u16string> words;
        for (int n = 0;; ++n) {
            const int32_t id = MRVTN_GetMatchingKeywordInPosition(n);
            if (id < 0) break;
            words.push_back(TestText(MRVDbMan_GetKwdString((uint32_t)id)));
        }
        return words;
    }

    // Two seeds, apple and pear (each in documents 1 and 2), D = 4.
    void orchard() {
        f.docs = {{u"/d/Orchard.txt", {{u"apple", 4}, {u"pear", 2}, {u"tree", 3}}},
                  {u"/d/Fruit bowl.txt", {{u"apple", 1}, {u"pear", 1}, {u"fruit", 5}}},
                  {u"/d/Forest.txt", {{u"tree", 6}, {u"leaf", 4}}},
                  {u"/d/Quarry.txt", {{u"stone", 7}}}};
    }
};

// Both documents hold both seeds (bAllSeeds), are selected with score 1
// and have the same average similarity (cosine 6 / sqrt(29 * 102) with
// idf ln 2 for apple, pear and tree and ln 4 for fruit). Document 1 ranks
// first by weight (4*9/(2*3) + 2*9/(sqrt 2 * 3) against 7/3 + 7/3) and
// keeps its place by its max-average flag. Keyword scores: document 1 at
// rank 0 weighs 1/ln 2, document 2 at rank 1 weighs 1/ln 3.
TEST_F(MRVTNTest, TwoSeedsScoresOrderAndTies) {
    orchard();
    ASSERT_NO_FATAL_FAILURE(init());
    ASSERT_EQ(1, search(u"apple and pear"));
    MRVKwdArray *seeds = MRVTN_GetSeedArrayPtr();
    ASSERT_EQ(2, seeds->GetItemCount());
    EXPECT_EQ((int32_t)f.kwdId(u"apple"), (*seeds)[0].nKwdId);
    EXPECT_EQ(std::vector<int32_t>({1, 2}), docOrder());
    EXPECT_EQ(2, GetUsedFinalDocCount());
    const MRVIADocItem d1 = (*MRVTN_GetDocArrayPtr())[0];
    EXPECT_NEAR(6.0 / std::sqrt(29.0 * 102.0), d1.dAvg, 1e-12);
    EXPECT_EQ(1, d1.bAllSeeds);
    EXPECT_EQ(1.0, d1.dSelScore);
    EXPECT_NEAR(4.0 * 9 / (2 * 3) + 2.0 * 9 / (std::sqrt(2.0) * 3), d1.dWeight, 1e-12);
    // apple and pear tie; the tie keeps id order.
    expectFinals({{u"apple", 2, 2, kInvLn2 + kInvLn3},
                  {u"pear", 2, 2, kInvLn2 + kInvLn3},
                  {u"tree", 1, 2, kInvLn2},
                  {u"fruit", 1, 1, kInvLn3}});
    int min = -1, max = -1;
    MRVTN_GetMinMaxDocCount(&min, &max);
    EXPECT_EQ(1, min);
    EXPECT_EQ(2, max);

    int count = -1;
    ASSERT_EQ(1, MRVTN_FilterResults(75, 50, &count));
    EXPECT_EQ(4, count);
    EXPECT_EQ(u"apple,2,fruit,1,pear,2,tree,1,", csv(0));
    EXPECT_EQ(u"apple,2,pear,2,tree,1,fruit,1,", csv(1));
    CFlexStr<char> utf8;
    ASSERT_EQ(1, MRVTN_MakeTopicWordCSVList(1, 2, utf8));
    EXPECT_STREQ("apple,2,pear,2,", utf8.GetBufferPtr());
}

TEST_F(MRVTNTest, FilterByWordLimitAndGenerality) {
    orchard();
    ASSERT_NO_FATAL_FAILURE(init());
    ASSERT_EQ(1, search(u"apple pear"));
    const struct {
        int topN, pct, count;
        std::vector<std::u16string> words;
    } cases[] = {
        // Ceiling 2 - (2 - 1) * pct / 100, truncated.
        {75, 0, 4, {u"apple", u"fruit", u"pear", u"tree"}},
        {75, 99, 4, {u"apple", u"fruit", u"pear", u"tree"}},
        {75, 100, 1, {u"fruit"}},
        // The two best scored; the best (apple) still reads out first.
        {2, 50, 2, {u"apple", u"pear"}},
        // tree (1/ln 2) is the third; fruit would follow it.
        {3, 50, 3, {u"apple", u"pear", u"tree"}},
        {0, 50, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.topN << " " << c.pct);
        int count = -1;
        ASSERT_EQ(1, MRVTN_FilterResults(c.topN, c.pct, &count));
        EXPECT_EQ(c.count, count);
        EXPECT_EQ(c.words, alphabetical());
    }
    EXPECT_EQ(-1, MRVTN_GetMatchingKeywordInPosition(-1));
}

// One seed, kiwi, in all three documents; documents 1 and 2 hold the same
// keywords (cosine 1), so the later one is a duplicate. kiwi is in every
// document: its idf is 0, so document 3 shares nothing with the others.
TEST_F(MRVTNTest, DuplicateDocumentsAndTitleMatches) {
    f.docs = {{u"/d/A.txt", {{u"kiwi", 2}, {u"melon", 3}}},
              {u"/d/B.txt", {{u"kiwi", 2}, {u"melon", 3}}},
              {u"/d/C.txt", {{u"kiwi", 1}, {u"grape", 5}}}};
    ASSERT_NO_FATAL_FAILURE(init());
    ASSERT_EQ(1, search(u"kiwi"));
    EXPECT_EQ(std::vector<int32_t>({1, 3, 2}), docOrder());
    EXPECT_EQ(1, (*MRVTN_GetDocArrayPtr())[2].bDuplicate);
    EXPECT_EQ(1, (*MRVTN_GetDocArrayPtr())[2].bRemoved);
    EXPECT_EQ(2, MRVTN_GetKeptDocCount());
    expectFinals(
        {{u"kiwi", 2, 3, kInvLn2 + kInvLn3}, {u"melon", 1, 2, kInvLn2}, {u"grape", 1, 1, kInvLn3}});
    MRVTN_Deinit();

    // Document 2 is titled "Kiwi" and lists kiwi as a title word: its title
    // is exactly the seed, so document 1 becomes the duplicate, and
    // document 2 leads.
    f.docs[1].path = u"/d/Kiwi.txt";
    f.docs[1].items[0].title = true;
    ASSERT_NO_FATAL_FAILURE(init());
    ASSERT_EQ(1, search(u"kiwi"));
    EXPECT_EQ(std::vector<int32_t>({2, 3, 1}), docOrder());
    EXPECT_EQ(1, (*MRVTN_GetDocArrayPtr())[0].bTitleMatch);
    EXPECT_EQ(1, (*MRVTN_GetDocArrayPtr())[2].bDuplicate);
    expectFinals(
        {{u"kiwi", 2, 3, kInvLn2 + kInvLn3}, {u"melon", 1, 2, kInvLn2}, {u"grape", 1, 1, kInvLn3}});
}

// One seed, lime, in four documents (idf 0). Document 1 holds it twice
// among keywords worth 500 in all: a super-frequency hit, the only one
// selected, so the documents of the two highest averages join it (2 and 3,
// both 3 / (3 sqrt 13) from their cosine 3 / sqrt 13; the last of them,
// 3, counts). Scores against the selection: 1, 0.416 (document 2), 1, 0;
// their mean without the ones of 1.0 is 0.208, below which document 4 is
// removed. Order: the selected by score, a max-average one first (3, 1),
// then 2.
TEST_F(MRVTNTest, OneSeedSuperFrequencySelectsTheBestAveragesToo) {
    f.docs = {
        {u"/d/Big.txt",
         {{u"lime", 2}, {u"k1", 100}, {u"k2", 100}, {u"k3", 100}, {u"k4", 100}, {u"k5", 100}}},
        {u"/d/P.txt", {{u"lime", 5}, {u"a", 3}}},
        {u"/d/Q.txt", {{u"lime", 5}, {u"a", 3}, {u"b", 1}}},
        {u"/d/R.txt", {{u"lime", 5}, {u"c", 4}}}};
    ASSERT_NO_FATAL_FAILURE(init());
    ASSERT_EQ(1, search(u"lime"));
    EXPECT_EQ(std::vector<int32_t>({3, 1, 2, 4}), docOrder());
    MRVDocArray &docs = *MRVTN_GetDocArrayPtr();
    EXPECT_EQ(1, docs[1].bSuperFreq);
    EXPECT_EQ(1u, docs[1].nNumSuper);
    EXPECT_EQ(1, docs[0].bSelected);
    EXPECT_EQ(0, docs[2].bSelected);
    EXPECT_NEAR((0 + 3 / std::sqrt(13.0)) / 2, docs[2].dSelScore, 1e-12);
    EXPECT_NEAR(1 / std::sqrt(13.0), docs[0].dAvg, 1e-12);
    EXPECT_EQ(1, docs[3].bRemoved);
    EXPECT_EQ(3, MRVTN_GetKeptDocCount());
    const double w0 = kInvLn2, w1 = kInvLn3, w2 = 1 / std::log(4.0);
    expectFinals({{u"lime", 3, 4, w0 + w1 + w2},
                  {u"a", 2, 2, w0 + w2},
                  {u"b", 1, 1, w0},
                  {u"k1", 1, 1, w1},
                  {u"k2", 1, 1, w1},
                  {u"k3", 1, 1, w1},
                  {u"k4", 1, 1, w1},
                  {u"k5", 1, 1, w1}});
}

TEST_F(MRVTNTest, OneSeedQuotaFollowsTitleHits) {
    // Of the documents ranked first, those with a title hit set how many
    // take part: 12 up to 4 hits, 15 up to 10, 18 up to 15, else 20.
    const struct {
        int nDocs, nTitled, nTaking;
    } cases[] = {{16, 4, 12},  {16, 5, 15},  {16, 10, 15}, {21, 11, 18},
                 {21, 15, 18}, {21, 16, 20}, {8, 8, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.nDocs << " documents, " << c.nTitled << " titled");
        f.docs.clear();
        f.kwdIds.clear();
        for (int d = 0; d < c.nDocs; ++d) {
            std::u16string unique = u"u";
            for (char ch : std::to_string(d)) unique.push_back((char16_t)ch);
            f.docs.push_back(
                {u"/d/" + unique + u".txt", {{u"plum", 5, d < c.nTitled}, {unique, 1 + d}}});
        }
        ASSERT_NO_FATAL_FAILURE(init());
        ASSERT_EQ(1, search(u"plum"));
        EXPECT_EQ(c.nTaking, MRVTN_GetDocArrayPtr()->GetItemCount());
        MRVTN_Deinit();
    }
}

TEST_F(MRVTNTest, TitlesAreDecodedAsTheTextTheyAre) {
    // A non-ASCII title matches its seed: the description is not taken
    // apart into one unit per UTF-8 byte.
    f.docs = {{u"/d/Caf\u00e9.txt", {{u"caf\u00e9", 2, true}, {u"menu", 1}}},
              {u"/d/Bar.txt", {{u"caf\u00e9", 1}, {u"beer", 4}}}};
    ASSERT_NO_FATAL_FAILURE(init());
    ASSERT_EQ(1, search(u"caf\u00e9"));
    ASSERT_EQ(2, MRVTN_GetDocArrayPtr()->GetItemCount());
    const MRVIADocItem first = (*MRVTN_GetDocArrayPtr())[0];
    EXPECT_EQ(1, first.nDocId);
    EXPECT_EQ(u"Caf\u00e9", TestText(first.wszTitle));
    EXPECT_EQ(1, first.bTitleMatch);
    char name[64];
    EXPECT_EQ(12, MRVTN_GetDocName(1, name, sizeof name));
    EXPECT_STREQ("/d/Caf\xc3\xa9.txt", name);
    EXPECT_EQ(-1, MRVTN_GetDocName(1, name, 12));
}

TEST_F(MRVTNTest, SeedsAreTheRarestKeywordsInIdOrder) {
    // rare1 and rare2 are in one document each, common in three.
    f.docs = {{u"/d/1.txt", {{u"common", 1}, {u"rare2", 1}}},
              {u"/d/2.txt", {{u"common", 1}, {u"rare1", 1}}},
              {u"/d/3.txt", {{u"common", 1}}}};
    f.kwdIds = {{u"rare1", 3}, {u"rare2", 5}, {u"common", 1}};
    ASSERT_NO_FATAL_FAILURE(init());
    MRVTN_Reset();
    MRVTN_SetParams(2, 30, 1000, 2000);
    ASSERT_EQ(1, MRVTN_FeedSeedText(TestWide(u"common rare2 rare1"), -1));
    MRVKwdArray *seeds = MRVTN_GetSeedArrayPtr();
    ASSERT_EQ(3, seeds->GetItemCount());
    EXPECT_EQ(3, (*seeds)[0].nKwdId);
    EXPECT_EQ(5, (*seeds)[1].nKwdId);
    EXPECT_EQ(1, (*seeds)[0].nFreq);
    // A further search needs a reset; a seed without keywords succeeds
    // with nothing found.
    EXPECT_EQ(0, MRVTN_FeedSeedText(TestWide(u"common"), -1));
    ASSERT_EQ(1, search(u"nothing here"));
    EXPECT_EQ(0, MRVTN_GetKwdArrayPtr()->GetItemCount());
    EXPECT_EQ(0, MRVTN_GetDocArrayPtr()->GetItemCount());
    EXPECT_EQ(-1, MRVTN_GetMatchingKeywordInPosition(0));
    // The length bounds the seed.
    MRVTN_Reset();
    ASSERT_EQ(1, MRVTN_FeedSeedText(TestWide(u"rare1 common"), 5));
    EXPECT_EQ(1, MRVTN_GetSeedArrayPtr()->GetItemCount());
}

TEST_F(MRVTNTest, KeywordWithUnreadableRowIsSkipped) {
    // fruit (one document) would be the first seed; its keyword row is
    // damaged, so the search goes on with apple and pear alone and finds
    // what it finds without fruit as a seed.
    orchard();
    ASSERT_TRUE(f.write(base()));
    unsigned version = 0;
    TopicDbStreams streams = TopicDbReadStreams(base() + ".ktb", &version);
    ASSERT_EQ("TOPIC_DB_TABLE", streams[1].first);
    // Keyword rows in id order: apple (2 docs, 16 bytes), pear (16), tree
    // (16), fruit at 48: its count word at 52.
    ASSERT_EQ(f.kwdId(u"fruit"), (uint32_t)(unsigned char)streams[1].second[48]);
    streams[1].second[52] = 7;
    TopicDbWriteStreams(base() + ".ktb", streams, version);
    ASSERT_EQ(1, MRVTN_Init(TestWidePath(base()), WdXtr_extract));
    ASSERT_EQ(1, search(u"fruit apple pear"));
    EXPECT_EQ(2, MRVTN_GetSeedArrayPtr()->GetItemCount());
    EXPECT_EQ(std::vector<int32_t>({1, 2}), docOrder());
    expectFinals({{u"apple", 2, 2, kInvLn2 + kInvLn3},
                  {u"pear", 2, 2, kInvLn2 + kInvLn3},
                  {u"tree", 1, 2, kInvLn2},
                  {u"fruit", 1, 1, kInvLn3}});
}

TEST_F(MRVTNTest, LocalisedWordsKeepTheirFormWhenMappingFails) {
    orchard();
    ASSERT_NO_FATAL_FAILURE(init());
    // pear maps to a word too long for the read-out's buffer; tree maps.
    const std::string mapPath = folder.file("map.csv");
    {
        std::ofstream out(mapPath);
        out << "tree,TREE\npear," << std::string(600, 'p') << "\n";
    }
    CDialectMap map;
    ASSERT_EQ(1, map.init(TestWidePath(mapPath)));
    MRVTN_SetLocalizationMap(&map);
    ASSERT_EQ(1, search(u"apple pear"));
    int count = 0;
    ASSERT_EQ(1, MRVTN_FilterResults(75, 0, &count));
    EXPECT_EQ(u"apple,2,fruit,1,pear,2,TREE,1,", csv(0));
}

TEST_F(MRVTNTest, InitNeedsTheWholeDatabase) {
    EXPECT_EQ(0, MRVTN_Init(TestWidePath(base()), WdXtr_extract));
    orchard();
    ASSERT_TRUE(f.write(base()));
    EXPECT_EQ(0, MRVTN_Init(nullptr, WdXtr_extract));
    EXPECT_EQ(0, MRVTN_Init(TestWidePath(base()), nullptr));
    EXPECT_EQ(0, MRVTN_FeedSeedText(TestWide(u"apple"), -1));
    ASSERT_EQ(1, MRVTN_Init(TestWidePath(base()), WdXtr_extract));
    MRVTN_Deinit();
    EXPECT_EQ(0, MRVDbMan_IsOpen());
    MRVTN_Deinit();
}

}  // namespace
