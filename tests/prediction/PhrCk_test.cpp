// Tests of the phrase chunker (prediction/PhrCk.cpp): the worked sentence
// of the block rules, segments at punctuation, kept expressions, the
// partition and its choice of the number of parts, the output limits, the
// 100-block limit, the caller's word ranges, the data builder's failures
// and a table of damaged and foreign data files.
#include "prediction/PhrCk.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/StringPool.h"
#include "prediction/PhrCkInt.h"
#include "tests/prediction/ChunkFixture.h"
#include "tests/support/TestContainer.h"

namespace {

// Runs the chunker end to end: raw expression and tag files are built into a data file, the file
// is loaded, and texts are parsed into phrases that are compared as strings. PhrCk_Init and
// PhrCk_Parse pass no handle between them, so the loaded data is state shared by the whole
// process. Each test therefore starts from a fresh load and drops it at the end, and a test that
// unloads early does not disturb the next one.
class PhrCkTest : public ::testing::Test {
protected:
    ChunkFolder files;

    void SetUp() override {
        PhrCk_Deinit();
        ASSERT_EQ(1, PhrCk_CreateDataFromRawFiles(files.expressions().c_str(),
                                                  files.tagged().c_str(), files.data().c_str()));
        ASSERT_EQ(1, PhrCk_Init(files.data().c_str()));
    }
    void TearDown() override { PhrCk_Deinit(); }

    // The count starts at -1 and is read as 0 when it stays negative, so a refused parse gives an
    // empty list besides the reported failure. EXPECT is used because the ASSERT macros can't
    // stand in a function that returns a value.
    Phrases parse(const std::u16string &text, int target, int caseOption = 0, int max = 200) {
        std::vector<PhrCkRng> phrases((size_t)max);
        int count = -1;
        EXPECT_EQ(1, PhrCk_Parse(TestWide(text), target, caseOption, phrases.data(), max, &count));
        return ChunkPhraseTexts(text, phrases.data(), count < 0 ? 0 : count);
    }
};

TEST_F(PhrCkTest, WorkedSentence) {
    // Tags DT NN VB IN DT NN give the blocks 2, 1, 1, 2; for a wanted size
    // of 2 the split into three parts sums to 0 against 4, 2 and 2.
    EXPECT_EQ(Phrases({u"the cat", u"sat on", u"the mat"}), parse(u"the cat sat on the mat", 2));
    // One part of 6 words misses the wanted size by 0, while two parts of 3 would miss it by 3 + 3
    // = 6, so nothing is cut.
    EXPECT_EQ(Phrases({u"the cat sat on the mat"}), parse(u"the cat sat on the mat", 6));
    // Lookups ignore case with case option 0 only.
    EXPECT_EQ(Phrases({u"THE CAT", u"SAT ON", u"THE MAT"}), parse(u"THE CAT SAT ON THE MAT", 2));
    // With case option 1 the capitals are not found, so all six words are unknown and form a
    // single block. A block can't be divided, whatever size is wanted.
    EXPECT_EQ(Phrases({u"THE CAT SAT ON THE MAT"}), parse(u"THE CAT SAT ON THE MAT", 2, 1));
}

// The wanted size of 10 is larger than any segment here, so each cut comes from punctuation alone.
// A comma between two letters doesn't cut, but one with a space on either side does. Text of
// punctuation only is a successful parse with no phrases.
TEST_F(PhrCkTest, SegmentsEndAtPunctuation) {
    // Unknown words form one block per segment, so one phrase each.
    struct {
        const char16_t *text;
        Phrases expected;
    } cases[] = {
        {u"one,two", {u"one,two"}},
        {u"one, two", {u"one", u"two"}},
        {u"one ,two", {u"one", u"two"}},
        {u"one - two", {u"one", u"two"}},
        {u"one two. three", {u"one two", u"three"}},
        {u"I saw J. He left.", {u"I saw J", u"He left"}},
        {u"  one two", {u"one two"}},
        {u" ,. ", {}},
    };
    int i = 0;
    for (const auto &c : cases) EXPECT_EQ(c.expected, parse(c.text, 10)) << "case " << i++;
}

// The counter-example also shows that the wanted size is no upper limit: "spite at dogs" stays
// three words long though 1 was asked for, because unknown words share one block.
TEST_F(PhrCkTest, KeptExpressionIsNeverCutInside) {
    // "in spite of" with wanted size 1: "in" would start a block and end
    // one, "of" would be cut after; the expression stays whole.
    EXPECT_EQ(Phrases({u"cats", u"in spite of", u"dogs"}), parse(u"cats in spite of dogs", 1));
    // Not an expression: "in" stands alone.
    EXPECT_EQ(Phrases({u"cats", u"in", u"spite at dogs"}), parse(u"cats in spite at dogs", 1));
}

TEST_F(PhrCkTest, OutputLimits) {
    std::vector<PhrCkRng> phrases(1);
    int count = -1;
    std::u16string text = u"the cat sat on the mat";
    // The sentence has three phrases but room for one: the call still succeeds, keeps the first
    // and reports the number stored, not the number found.
    ASSERT_EQ(1, PhrCk_Parse(TestWide(text), 2, 0, phrases.data(), 1, &count));
    EXPECT_EQ(1, count);
    EXPECT_EQ(Phrases({u"the cat"}), ChunkPhraseTexts(text, phrases.data(), count));
    // Room beyond the number of words costs nothing: no buffer of that size.
    std::vector<PhrCkRng> six(6);
    // Six entries are enough despite the INT_MAX limit, since six words can't give more than six
    // phrases.
    ASSERT_EQ(1, PhrCk_Parse(TestWide(text), 2, 0, six.data(), INT_MAX, &count));
    EXPECT_EQ(3, count);
    EXPECT_EQ(0, PhrCk_Parse(TestWide(text), 2, 0, phrases.data(), 0, &count));
    EXPECT_EQ(0, PhrCk_Parse(nullptr, 2, 0, phrases.data(), 1, &count));
    EXPECT_EQ(0, PhrCk_Parse(TestWide(text), 2, 0, nullptr, 1, &count));
    PhrCk_Deinit();
    EXPECT_EQ(0, PhrCk_IsInitialized());
    // Reset because the calls above have already written the count; only then does the -1 below
    // show that a parse without data leaves it alone.
    count = -1;
    EXPECT_EQ(0, PhrCk_Parse(TestWide(text), 2, 0, phrases.data(), 1, &count));
    EXPECT_EQ(-1, count);
}

TEST_F(PhrCkTest, MoreThanHundredBlocksAreRefused) {
    // Each "and" (CC) is a block of its own with a wanted size of 1.
    auto ands = [](int n) {
        std::u16string text;
        for (int i = 0; i < n; ++i) text += i == 0 ? u"and" : u" and";
        return text;
    };
    // Exactly 100 blocks still pass, and as each has the wanted size of 1, each becomes its own
    // phrase.
    EXPECT_EQ(100u, parse(ands(100), 1).size());
    std::vector<PhrCkRng> phrases(200);
    int count = -1;
    // One block more fails the whole call; no shortened list is reported and the count stays
    // untouched.
    EXPECT_EQ(0, PhrCk_Parse(TestWide(ands(101)), 1, 0, phrases.data(), 200, &count));
    EXPECT_EQ(-1, count);
    // The limit is per segment.
    EXPECT_EQ(101u, parse(ands(60) + u", " + ands(41), 1).size());
}

TEST_F(PhrCkTest, CallersWordRangesAreChecked) {
    TestWide text(u"one two three");
    int sizes[4], n = -1;
    // Ranges are half-open: {8, 13} is "three" and ends exactly at the text length of 13, so the
    // 14 in the first bad case is one past it.
    PhrCkRng good[] = {{0, 3}, {4, 7}, {8, 13}};
    ASSERT_EQ(1, PhrCk_ParseWithWords(text, 10, 0, good, 3, sizes, 4, &n));
    EXPECT_EQ(1, n);
    // Sizes count words, not characters: the three unknown words make one phrase of size 3.
    EXPECT_EQ(3, sizes[0]);
    struct {
        const char *name;
        std::vector<PhrCkRng> words;
    } bad[] = {
        {"past the text", {{0, 3}, {8, 14}}},
        {"overlapping", {{0, 5}, {4, 7}}},
        {"empty", {{0, 3}, {4, 4}}},
        {"backwards", {{4, 7}, {0, 3}}},
        {"negative", {{-2, 3}}},
    };
    for (const auto &c : bad)
        EXPECT_EQ(
            0, PhrCk_ParseWithWords(text, 10, 0, c.words.data(), (int)c.words.size(), sizes, 4, &n))
            << c.name;
    EXPECT_EQ(0, PhrCk_ParseWithWords(text, 10, 0, good, -1, sizes, 4, &n));
    // A null array is refused even with a count of 0, while a valid array with no words succeeds
    // and gives no phrases.
    EXPECT_EQ(0, PhrCk_ParseWithWords(text, 10, 0, nullptr, 0, sizes, 4, &n));
    EXPECT_EQ(1, PhrCk_ParseWithWords(text, 10, 0, good, 0, sizes, 4, &n));
    EXPECT_EQ(0, n);
}

TEST(PhrCkPartition, LinearPartitionAndChoice) {
    auto totals = [](const PhrCkIntArrayPtrs &parts) {
        std::vector<std::vector<int>> out;
        for (const PhrCkIntArray *p : parts) out.push_back(*p);
        return out;
    };
    typedef std::vector<std::vector<int>> Split;
    // A split is scored by the sum over its parts of the distance from the target. For {2, 1, 1,
    // 2} and 2, the splits into one to four parts score 4, 2, 0 and 2, so three parts win. A lone
    // block of 5 stays whole, and no blocks give no parts but still succeed.
    struct {
        std::vector<int> blocks;
        int target;
        Split expected;
    } choices[] = {
        // Sums 2 (one part), 2 (two parts) and 6: fewer parts win the tie.
        {{2, 2, 2}, 4, {{2, 2, 2}}},
        {{2, 1, 1, 2}, 2, {{2}, {1, 1}, {2}}},
        {{1, 1, 1, 1}, 1, {{1}, {1}, {1}, {1}}},
        {{5}, 2, {{5}}},
        {{}, 3, {}},
    };
    for (const auto &c : choices) {
        PhrCkIntArrayPtrs parts;
        ASSERT_EQ(1, PhrCkInt_PartitionSize(c.blocks, c.target, parts));
        EXPECT_EQ(c.expected, totals(parts));
        clear_intArrayPtrs(parts);
        EXPECT_TRUE(parts.empty());
    }
    // With the number of parts fixed, the expected split has the smallest possible largest sum.
    // For 1 to 9 in three parts the sums are 15, 13 and 17; with a limit of 16 the last part would
    // not fit.
    struct {
        std::vector<int> blocks;
        int k;
        Split expected;
    } fixed[] = {
        {{2, 1, 1, 2}, 2, {{2, 1}, {1, 2}}},
        {{3, 1, 1, 1}, 2, {{3}, {1, 1, 1}}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 3, {{1, 2, 3, 4, 5}, {6, 7}, {8, 9}}},
    };
    for (const auto &c : fixed) {
        PhrCkIntArrayPtrs parts;
        ASSERT_EQ(1, PhrCkInt_PartitionNum(c.blocks, c.k, parts));
        EXPECT_EQ(c.expected, totals(parts));
        clear_intArrayPtrs(parts);
    }
    PhrCkIntArrayPtrs parts;
    // Two blocks can't fill three parts, and 101 blocks exceed the limit here too; neither refusal
    // leaves anything in the output.
    EXPECT_EQ(0, PhrCkInt_PartitionNum({1, 2}, 3, parts));
    EXPECT_EQ(0, PhrCkInt_PartitionSize(std::vector<int>(101, 1), 1, parts));
    EXPECT_TRUE(parts.empty());
    // Positions count from 1 and both ends are included: 2 to 3 picks 5 and 6, and 4 lies past the
    // end. The caller owns the returned array.
    PhrCkIntArray *one = get_partition({4, 5, 6}, 2, 3);
    ASSERT_NE(nullptr, one);
    EXPECT_EQ(std::vector<int>({5, 6}), *one);
    delete one;
    EXPECT_EQ(nullptr, get_partition({4, 5, 6}, 2, 4));
}

// ---------------------------------------------------------------------------
// The data builder and damaged files

TEST(PhrCkData, BuilderRefusesBadLines) {
    ChunkFolder files;
    // Two kinds of bad line are told apart: some are skipped and the rest is still built, others
    // fail the whole build.
    struct {
        const char *name;
        std::string tagged;
        int expected;
    } cases[] = {
        {"good", "cat\tNN\ndog\tNN\n", 1},
        {"one field lines skipped", "cat\tNN\nlonely\n\n", 1},
        {"long line skipped", std::string(511, 'x') + "\tNN\ncat\tNN\n", 1},
        {"three fields", "cat\tNN\tJJ\n", 0},
        {"word twice", "cat\tNN\ncat\tVB\n", 0},
        {"unknown tag", "cat\tNOUN\n", 0},
    };
    for (const auto &c : cases) {
        ChunkWriteText(files.tagged(), c.tagged);
        // A file left by an earlier successful case would otherwise make a refused build look as
        // if it had written one.
        std::remove(files.data().c_str());
        EXPECT_EQ(c.expected,
                  PhrCk_CreateDataFromRawFiles(files.expressions().c_str(), files.tagged().c_str(),
                                               files.data().c_str()))
            << c.name;
        // The data file must exist exactly when the builder returned 1, so a refused build leaves
        // none behind.
        FILE *f = fopen(files.data().c_str(), "rb");
        EXPECT_EQ(c.expected == 1, f != nullptr) << c.name;
        if (f != nullptr) fclose(f);
    }
    EXPECT_EQ(0, PhrCk_CreateDataFromRawFiles(files.file("none").c_str(), files.tagged().c_str(),
                                              files.data().c_str()));
    EXPECT_EQ(0,
              PhrCk_CreateDataFromRawFiles(nullptr, files.tagged().c_str(), files.data().c_str()));
}

// The stream form of a pool of words.
std::string poolBytes(const std::vector<std::u16string> &words) {
    CStringPool pool(64);
    for (const std::u16string &w : words) {
        int index = 0, existed = 0;
        EXPECT_EQ(1, pool.Insert(TestWide(w), &index, &existed));
    }
    // Success codes differ between these calls: Insert returns 1, Serialize returns 0.
    CFSStreamBuffer buffer;
    EXPECT_EQ(0, pool.Serialize(buffer));
    return TestBufferBytes(buffer);
}

// A fatal assertion ends only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
// as well.
void writeData(const std::string &path, const char *signature, const char *stream,
               const std::string &bytes) {
    CFSFile file(signature);
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
    ASSERT_NO_FATAL_FAILURE(TestAppendStream(file, stream, bytes));
    ASSERT_EQ(1, file.Close());
}

TEST(PhrCkData, DamagedAndForeignFilesFailTheLoad) {
    ChunkFolder files;
    std::string exprs = poolBytes({u"ice cream"});
    std::string words = poolBytes({u"cat", u"sat"});
    std::string tags = TestLE32(8) + TestLE32(18);
    // The layout is the expression pool, the word pool, the tag count and then one 32-bit tag per
    // word, here 2 for "cat" and "sat".
    std::string good = exprs + words + TestLE32(2) + tags;
    ASSERT_NO_FATAL_FAILURE(writeData(files.data(), "PHRCK", "PHRASE_CHUNK_DATA", good));
    // The undamaged bytes must load first; otherwise the failures below could come from the way
    // the file is put together here.
    ASSERT_EQ(1, PhrCk_Init(files.data().c_str()));
    PhrCk_Deinit();
    // A French file: five more pools before the tagged words.
    std::string french = exprs + poolBytes({u"et"}) + poolBytes({u"que"}) + poolBytes({u"tres"}) +
                         poolBytes({u"qui"}) + words + TestLE32(2) + tags;
    struct {
        const char *name;
        const char *signature;
        const char *stream;
        std::string bytes;
    } cases[] = {
        {"other signature", "PHRCX", "PHRASE_CHUNK_DATA", good},
        {"other stream", "PHRCK", "PHRASE_DATA", good},
        {"cut in the pools", "PHRCK", "PHRASE_CHUNK_DATA", exprs + words.substr(0, 6)},
        {"no tag count", "PHRCK", "PHRASE_CHUNK_DATA", exprs + words},
        {"tag count past the end", "PHRCK", "PHRASE_CHUNK_DATA",
         exprs + words + TestLE32(3) + tags},
        {"bytes after the tags", "PHRCK", "PHRASE_CHUNK_DATA", good + TestLE32(0)},
        {"tags short of the words", "PHRCK", "PHRASE_CHUNK_DATA",
         exprs + words + TestLE32(1) + TestLE32(8)},
        {"negative tag count", "PHRCK", "PHRASE_CHUNK_DATA", exprs + words + TestLE32(0xFFFFFFFF)},
        {"a French file", "PHRCK", "PHRASE_CHUNK_DATA", french},
    };
    // Every case overwrites the same path, and a failed load must also leave the chunker
    // uninitialized, not holding part of the data.
    for (const auto &c : cases) {
        ASSERT_NO_FATAL_FAILURE(writeData(files.data(), c.signature, c.stream, c.bytes));
        EXPECT_EQ(0, PhrCk_Init(files.data().c_str())) << c.name;
        EXPECT_EQ(0, PhrCk_IsInitialized()) << c.name;
    }
    EXPECT_EQ(0, PhrCk_Init(nullptr));
    EXPECT_EQ(0, PhrCk_Init(files.file("missing").c_str()));
}

}  // namespace
