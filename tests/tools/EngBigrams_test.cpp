// The English word-pair generator: which pairs count, which samples are
// read, how counts become node frequencies, and the main bigram file as the
// store reads it back.
#include "tools/EngBigrams.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "store/BigramBuffer.h"
#include "store/BigramFile.h"
#include "store/TVXDict.h"
#include "store/TVXDiskMan.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"
#include "tools/EngVocab.h"
#include "tools/TaggedCorpus.h"

namespace {

// The fixture dictionary's words; word k has id k + 1.
const char16_t *const kWords[] = {u"the", u"cat", u"sat", u"on", u"mat", u"Paris", u"I"};
enum { kThe = 1, kCat, kSat, kOn, kMat, kParis, kI };

TVXDictInfo *makeDict() {
    std::vector<EngVocabWord> words;
    unsigned long long count = 100;
    for (const char16_t *w : kWords)
        words.push_back(EngVocabWord{CFlexStr<unsigned short>(TestWide(w).units.data()), count--});
    return EngVocab_BuildMainDict(words, nullptr);
}

// The pairs counted, as "prev>next=count" in key order.
std::string pairsOf(const EngBigrams *h) {
    std::string out;
    for (unsigned a = 1; a <= kI; ++a)
        for (unsigned b = 1; b <= kI; ++b)
            if (unsigned long long c = EngBigrams_Count(h, a, b))
                out += std::to_string(a) + ">" + std::to_string(b) + "=" + std::to_string(c) + " ";
    return out;
}

}  // namespace

class EngBigramsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_main = makeDict();
        ASSERT_NE(nullptr, m_main);
        m_counts = EngBigrams_Create(m_main);
        ASSERT_NE(nullptr, m_counts);
    }
    void TearDown() override {
        EngBigrams_Dispose(&m_counts);
        EXPECT_EQ(nullptr, m_counts);
        TVXDict_DisposeDictHandle(&m_main);
    }
    void addLines(const std::vector<std::u16string> &lines) {
        for (const std::u16string &line : lines)
            ASSERT_EQ(1, EngBigrams_AddLine(m_counts, TestWide(line)));
    }

    TVXDictInfo *m_main = nullptr;
    EngBigrams *m_counts = nullptr;
};

// Pairs only between known words next to each other on one line: any token
// between them, an unknown word or a line end breaks them. Case is matched
// exactly first, then through the best case match.
TEST_F(EngBigramsTest, PairsAreCountedWithinSentencesBetweenKnownWords) {
    struct Case {
        const char *what;
        std::vector<std::u16string> lines;
        std::string expected;
    } cases[] = {
        {"sentence",
         {u"\tThe/at cat/nn sat/vbd on/in the/at mat/nn ./."},
         "1>2=1 1>5=1 2>3=1 3>4=1 4>1=1 "},
        {"comma breaks", {u"the/at cat/nn ,/, the/at mat/nn"}, "1>2=1 1>5=1 "},
        {"sentence end breaks", {u"the/at cat/nn ./. The/at mat/nn"}, "1>2=1 1>5=1 "},
        {"quote breaks", {u"cat/nn ``/`` sat/vbd ''/'' on/in"}, ""},
        {"unknown word breaks", {u"the/at dog/nn sat/vbd on/in"}, "3>4=1 "},
        {"no pair across lines", {u"the/at", u"cat/nn"}, ""},
        {"case", {u"PARIS/np-hl SAT/vbd-hl ON/in-hl paris/np"}, "3>4=1 4>6=1 6>3=1 "},
        {"untagged and repeated", {u"the cat the cat", u"the/at cat/nn"}, "1>2=3 2>1=1 "},
        {"empty and blank", {u"", u"  \t "}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EngBigrams_Dispose(&m_counts);
        m_counts = EngBigrams_Create(m_main);
        ASSERT_NE(nullptr, m_counts);
        addLines(c.lines);
        EXPECT_EQ(c.expected, pairsOf(m_counts));
    }
    EXPECT_EQ(0, EngBigrams_AddLine(nullptr, TestWide(u"the cat")));
    EXPECT_EQ(0, EngBigrams_AddLine(m_counts, nullptr));
    EXPECT_EQ(nullptr, EngBigrams_Create(nullptr));
}

TEST(TaggedCorpus, TrainingSamplesAreThoseNotDivisibleByFive) {
    struct Case {
        const char *name;
        int expected;
    } cases[] = {{"ca01", 1}, {"ca04", 1},  {"ca05", 0}, {"ca10", 0}, {"ca00", 0},
                 {"cr09", 1}, {"cb50", 0},  {"cp99", 1}, {"cs01", 0}, {"Ca01", 0},
                 {"ca1", 0},  {"ca011", 0}, {"da01", 0}, {"ca0x", 0}};
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, TaggedCorpus_IsTrainingSample(c.name)) << c.name;
    EXPECT_EQ(0, TaggedCorpus_IsTrainingSample(nullptr));
}

TEST_F(EngBigramsTest, ReadFolderReadsOnlyTheTrainingSamples) {
    TestTempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    ASSERT_TRUE(TestWriteFile(folder.file("ca01"), "\n\n\tthe/at cat/nn\n"));
    ASSERT_TRUE(TestWriteFile(folder.file("cb11"), "\tthe/at cat/nn sat/vbd\r\n"));
    // Held out: must never be counted.
    ASSERT_TRUE(TestWriteFile(folder.file("ca05"), "\ton/in the/at mat/nn\n"));
    ASSERT_TRUE(TestWriteFile(folder.file("cb10"), "\tI/ppss sat/vbd\n"));
    ASSERT_TRUE(TestWriteFile(folder.file("notes"), "the cat\n"));
    int nFiles = 0;
    ASSERT_EQ(1, EngBigrams_ReadFolder(m_counts, folder.path().c_str(), &nFiles));
    EXPECT_EQ(2, nFiles);
    EXPECT_EQ("1>2=2 2>3=1 ", pairsOf(m_counts));

    TestTempFolder heldOutOnly;
    ASSERT_TRUE(TestWriteFile(heldOutOnly.file("ca05"), "the/at cat/nn\n"));
    EXPECT_EQ(0, EngBigrams_ReadFolder(m_counts, heldOutOnly.path().c_str(), &nFiles));
    EXPECT_EQ(0, nFiles);
}

// Large blocks scale by the power 0.8 of the share: 255 * (c / M)^0.8,
// rounded, at least 1, so that small counts of a large block stay apart.
TEST(EngBigrams, ScaleCountKeepsSmallCountsAndScalesLargeBlocks) {
    struct Case {
        unsigned long long count, blockMax;
        unsigned expected;
    } cases[] = {{1, 1, 1},          {7, 200, 7},      {255, 255, 255},   {256, 256, 255},
                 {1, 1000, 1},       {500, 1000, 146}, {1000, 1000, 255}, {2, 1000, 2},
                 {4, 1000, 3},       {6, 1000, 4},     {299, 300, 254},   {1, 100000, 1},
                 {1, 1ULL << 40, 1}, {0, 10, 0},       {11, 10, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(c.expected, EngBigrams_ScaleCount(c.count, c.blockMax))
            << c.count << " of " << c.blockMax;
}

// The written file opens read-only through the store: blocks in id order,
// followers with their scaled frequencies, the block above dwMaxNodes
// permanent and in the cache, the index file beside it.
TEST_F(EngBigramsTest, WrittenFileOpensWithTheExpectedFollowers) {
    std::vector<std::u16string> lines(300, u"the/at cat/nn");
    lines.push_back(u"the/at mat/nn");
    lines.push_back(u"the/at on/in sat/vbd");
    lines.push_back(u"I/ppss sat/vbd on/in the/at mat/nn");
    addLines(lines);

    TestTempFolder folder;
    std::string base = folder.file("USEnglish");
    EngBigramsFigures f = {};
    std::string message;
    ASSERT_EQ(1, EngBigrams_WriteFile(m_counts, TestWidePath(base), 2, &f, &message)) << message;
    EXPECT_EQ(4u, f.nBlocks);  // the, sat, on, I
    EXPECT_EQ(1u, f.nPermanentBlocks);
    EXPECT_EQ(3u, f.nPermanentNodes);
    EXPECT_EQ(3u, f.nLargestBlock);
    EXPECT_NE("<missing>", TestReadFile(base + ".bgi"));

    CBigramBuffer cache;
    CBigramFile file;
    ASSERT_EQ(1, file.InitReadOnly(TestWidePath(base + ".bgm"), &cache));
    EXPECT_EQ(2u, file.GetMaxNodes());
    EXPECT_EQ(4, file.GetIndexSize());

    // "the": followed by cat 300 times, mat twice, on once -> scaled, the
    // two rare followers still apart.
    int handle = -1;
    ASSERT_EQ(1, cache.FindBlock(kThe, &handle));
    EXPECT_EQ(1, cache.IsPermanent(handle));
    unsigned nodes[8] = {0}, count = 0;
    ASSERT_EQ(0, file.ReadBGMBlock(kThe, nodes, 8, &count));
    ASSERT_EQ(3u, count);
    unsigned expected[][2] = {{kCat, 255}, {kOn, 3}, {kMat, 5}};
    for (unsigned k = 0; k < count; ++k) {
        EXPECT_EQ(expected[k][0], CBigramBuffer::GetIDHelper(nodes[k])) << k;
        EXPECT_EQ(expected[k][1], CBigramBuffer::GetFreqHelper(nodes[k])) << k;
    }
    // "sat": followed by on once; a small block keeps its count.
    ASSERT_EQ(0, file.ReadBGMBlock(kSat, nodes, 8, &count));
    ASSERT_EQ(1u, count);
    EXPECT_EQ(unsigned(kOn), CBigramBuffer::GetIDHelper(nodes[0]));
    EXPECT_EQ(1u, CBigramBuffer::GetFreqHelper(nodes[0]));
    EXPECT_EQ(2, file.ReadBGMBlock(kCat, nodes, 8, &count));  // no follower
    file.DeInit();
}

// Over a dictionary holding the phrase "the cat", the word after those two
// words is also counted as a follower of the phrase (any case, any place on
// the line), and the phrase's block keeps only the followers seen at least
// twice; the single words' blocks stay as they were counted.
TEST(EngBigrams, PhraseFollowersSeenTwiceGetABlockOfTheirOwn) {
    std::vector<EngVocabWord> words;
    unsigned long long count = 100;
    for (const char16_t *w : kWords)
        words.push_back(EngVocabWord{CFlexStr<unsigned short>(TestWide(w).units.data()), count--});
    EngVocabWord phrase{CFlexStr<unsigned short>(TestWide(u"the cat").units.data()), 9};
    phrase.phrase = 1;
    words.push_back(phrase);
    const unsigned kTheCat = kI + 1;
    TVXDictInfo *main = EngVocab_BuildMainDict(words, nullptr);
    ASSERT_NE(nullptr, main);
    EngBigrams *h = EngBigrams_Create(main);
    ASSERT_NE(nullptr, h);
    for (const char16_t *line :
         {u"\tThe/at cat/nn sat/vbd ./.", u"I/ppss sat/vbd on/in THE/at-hl CAT/nn-hl sat/vbd",
          u"the/at cat/nn on/in", u"the/at cat/nn ,/, sat/vbd", u"the/at cat/nn"})
        ASSERT_EQ(1, EngBigrams_AddLine(h, TestWide(line)));
    EXPECT_EQ(5u, EngBigrams_Count(h, kThe, kCat));
    EXPECT_EQ(2u, EngBigrams_Count(h, kCat, kSat));

    TestTempFolder folder;
    std::string base = folder.file("USEnglish");
    EngBigramsFigures f = {};
    std::string message;
    ASSERT_EQ(1, EngBigrams_WriteFile(h, TestWidePath(base), 100, &f, &message)) << message;
    CBigramBuffer cache;
    CBigramFile file;
    ASSERT_EQ(1, file.InitReadOnly(TestWidePath(base + ".bgm"), &cache));
    unsigned nodes[8] = {0}, n = 0;
    ASSERT_EQ(0, file.ReadBGMBlock(kTheCat, nodes, 8, &n));
    ASSERT_EQ(1u, n);  // "on" was seen once after the phrase
    EXPECT_EQ(unsigned(kSat), CBigramBuffer::GetIDHelper(nodes[0]));
    EXPECT_EQ(2u, CBigramBuffer::GetFreqHelper(nodes[0]));
    ASSERT_EQ(0, file.ReadBGMBlock(kCat, nodes, 8, &n));
    EXPECT_EQ(2u, n);  // sat, on
    file.DeInit();
    EngBigrams_Dispose(&h);
    TVXDict_DisposeDictHandle(&main);
}

// A follower whose id cannot be stored in a node fails the write and
// leaves the previous file as it was.
TEST(EngBigrams, UnstorableIdFailsAndKeepsThePreviousFile) {
    TVXDictInfo *main = TVXDict_CreateNewDictHandle();
    ASSERT_NE(nullptr, main);
    unsigned idOut = 0;
    int idUsed = 0, existed = 0, index = -1;
    ASSERT_EQ(1, TVXDict_InsertItemWithID(main, TestWide(u"small"), 5, &idOut, &idUsed, &existed,
                                          &index));
    ASSERT_EQ(1, TVXDict_InsertItemWithID(main, TestWide(u"big"), 0x00800000u, &idOut, &idUsed,
                                          &existed, &index));
    TestTempFolder folder;
    std::string base = folder.file("USEnglish");

    EngBigrams *good = EngBigrams_Create(main);
    ASSERT_EQ(1, EngBigrams_AddLine(good, TestWide(u"small small")));
    ASSERT_EQ(1, EngBigrams_WriteFile(good, TestWidePath(base), 100, nullptr, nullptr));
    EngBigrams_Dispose(&good);
    std::string before = TestReadFile(base + ".bgm");

    EngBigrams *bad = EngBigrams_Create(main);
    ASSERT_EQ(1, EngBigrams_AddLine(bad, TestWide(u"small big")));
    std::string message;
    EXPECT_EQ(0, EngBigrams_WriteFile(bad, TestWidePath(base), 100, nullptr, &message));
    EXPECT_NE(std::string::npos, message.find("8388608")) << message;
    EXPECT_EQ(before, TestReadFile(base + ".bgm"));
    EngBigrams_Dispose(&bad);
    TVXDict_DisposeDictHandle(&main);
}

// The whole run: the dictionary file is loaded, the files land beside it.
TEST(EngBigrams, GenerateWritesBesideTheMainDictionary) {
    TestTempFolder folder;
    ASSERT_EQ(0, ::mkdir(folder.file("corpus").c_str(), 0700));
    ASSERT_TRUE(TestWriteFile(folder.file("corpus/cc02"), "\tThe/at cat/nn sat/vbd ./.\n"));
    TVXDictInfo *main = makeDict();
    ASSERT_NE(nullptr, main);
    std::string dictPath = folder.file("USEnglish.dct");
    ASSERT_EQ(0, TVXDiskMan_SaveDictionary(TestWidePath(dictPath), main));
    TVXDict_DisposeDictHandle(&main);

    std::string corpus = folder.file("corpus");
    EngBigramsOptions options = {dictPath.c_str(), corpus.c_str()};
    EngBigramsFigures f = {};
    std::string message;
    ASSERT_EQ(0, EngBigrams_Generate(options, &f, &message)) << message;
    EXPECT_EQ(1, f.nCorpusFiles);
    EXPECT_EQ(4u, f.nTokens);
    EXPECT_EQ(3u, f.nKnownTokens);
    EXPECT_EQ(2u, f.nPairTokens);
    EXPECT_EQ(2u, f.nPairs);
    CBigramBuffer cache;
    CBigramFile file;
    EXPECT_EQ(1, file.InitReadOnly(TestWidePath(folder.file("USEnglish.bgm")), &cache));
    EXPECT_EQ(2, file.GetIndexSize());
    file.DeInit();
    EXPECT_NE("<missing>", TestReadFile(folder.file("USEnglish.bgi")));

    // Failures: no dictionary, no training sample, no pair.
    std::string missing = folder.file("none.dct");
    EngBigramsOptions noDict = {missing.c_str(), corpus.c_str()};
    EXPECT_EQ(1, EngBigrams_Generate(noDict, &f, &message));
    EXPECT_NE(std::string::npos, message.find("none.dct")) << message;
    std::string empty = folder.path();
    EngBigramsOptions noCorpus = {dictPath.c_str(), empty.c_str()};
    EXPECT_EQ(1, EngBigrams_Generate(noCorpus, &f, &message));
    ASSERT_TRUE(TestWriteFile(folder.file("corpus/cc02"), "\tdog/nn ./.\n"));
    EXPECT_EQ(2, EngBigrams_Generate(options, &f, &message));
}

// A line longer than the reader takes is cut before the token that would be
// read in part: "satin" cut to "sat" must not count as the word "sat".
TEST_F(EngBigramsTest, OverlongLineDropsTheCutToken) {
    TestTempFolder folder;
    std::string line;
    for (int k = 0; k < 4095; ++k) line += "cat ";
    ASSERT_EQ(size_t(kTaggedCorpusMaxLineUnits - 4), line.size());
    line += "satin on the mat\n";
    ASSERT_TRUE(TestWriteFile(folder.file("ca01"), line + "the cat\n"));
    ASSERT_EQ(1, EngBigrams_ReadFolder(m_counts, folder.path().c_str(), nullptr));
    EXPECT_EQ("1>2=1 2>2=4094 ", pairsOf(m_counts));
}
