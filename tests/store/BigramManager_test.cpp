// Tests of the bigram manager and iterator (store/BigramManager.cpp): the
// merge of the main and user lists, learning and its switch, the first save
// creating the adapted file, changed blocks travelling through the
// temporary file and back, saves whose temporary file cannot be read back,
// saves killed or failing in the middle, damaged adapted files kept aside
// and reported, unreachable adapted files, failed block reads, and the
// read-only manager.
#include "store/BigramManager.h"

#include <errno.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSFunctions.h"
#include "MapCommon/CFSStream.h"
#include "platform/MsgPort.h"
#include "platform/PlatFile.h"
#include "platform/RunLoop.h"
#include "store/BigramBuffer.h"
#include "store/BigramFile.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestContainer.h"
#include "tests/support/TestFault.h"
#include "tests/support/TestText.h"

namespace {

const unsigned int kUser = 0x80000000u;  // bit 31: a user-dictionary id

// Follower id and frequency.
typedef std::vector<std::pair<unsigned int, unsigned int>> Followers;
// Preceding word → its followers, in ascending id order.
typedef std::map<unsigned int, Followers> Blocks;

unsigned int nodeOf(unsigned int id, unsigned int freq) {
    unsigned int node = 0;
    EXPECT_EQ(1, CBigramBuffer::SetIDHelper(&node, id));
    EXPECT_EQ(1, CBigramBuffer::SetFreqHelper(&node, freq));
    return node;
}

// Writes base + ".bgm" (and its index file) holding blocks.
void writeMain(const std::string &base, const Blocks &blocks, unsigned int dwMaxNodes = 8) {
    CBigramFile file;
    ASSERT_EQ(1, file.InitCreateMode(TestWidePath(base), dwMaxNodes, 1));
    for (const auto &block : blocks) {
        std::vector<unsigned int> nodes;
        for (const auto &f : block.second) nodes.push_back(nodeOf(f.first, f.second));
        ASSERT_EQ(1, file.AppendMainBlock(block.first, (unsigned int)nodes.size(),
                                          nodes.empty() ? nullptr : nodes.data()));
    }
    ASSERT_EQ(1, file.FinishMainFile());
    file.DeInit();
}

// The followers of dwID in one manager, as its cache holds them after the
// lookup; "<none>" marks a failed lookup.
Followers followersOf(CBigramManager &manager, unsigned int dwID, bool *found = nullptr) {
    int nHandle = -1;
    unsigned int dwBlockID = 0, location = 0, count = 0;
    Followers followers;
    const bool ok = manager.GetNextWordInfo(dwID, &nHandle) == 1 &&
                    manager.GetBlockInfo(nHandle, &dwBlockID, &location, &count) == 1;
    if (found != nullptr) *found = ok;
    if (!ok) return followers;
    EXPECT_EQ(dwID, dwBlockID);
    for (unsigned int i = 0; i < count; ++i)
        followers.emplace_back(manager.GetIDAtLocation(location + i),
                               manager.GetFreqAtLocation(location + i));
    return followers;
}

// The walk of the iterator: id, main frequency, user frequency.
typedef std::vector<std::tuple<unsigned int, unsigned int, unsigned int>> Walk;

Walk walkOf(CBigramManager *mainManager, CBigramManager *userManager, unsigned int dwID) {
    CBigramIterator it;
    Walk walk;
    EXPECT_EQ(1, it.Init(mainManager, userManager, dwID));
    for (int n = 0; n < 1000; ++n) {
        int end = -1;
        unsigned int id = 0, mainFreq = 0, userFreq = 0;
        EXPECT_EQ(1, it.Next(&end, &id, &mainFreq, &userFreq));
        if (end) break;
        walk.emplace_back(id, mainFreq, userFreq);
    }
    EXPECT_EQ(1, it.DeInit());
    return walk;
}

// The five header words of a bigram file's data stream; empty when it
// cannot be read.
std::vector<unsigned int> headerOf(const std::string &path) {
    std::vector<unsigned int> header;
    CFSFile file(BIGRAM_FILE_SIGN);
    CFSStream *stream = nullptr;
    if (file.OpenA(path.c_str(), kCFSFileModeRead) != kCFSOk) return header;
    if (file.OpenStreamA(&stream, BIGRAM_DATA_STREAM)) {
        for (int i = 0; i < 5; ++i) {
            unsigned int word = 0;
            if (!stream->ReadDWord(&word)) break;
            header.push_back(word);
        }
        file.CloseStream(stream);
    }
    file.Close();
    return header;
}

bool exists(const std::string &path) { return TestReadFile(path) != "<missing>"; }

// An adaptation manager on base with learning on.
void openLearning(CBigramManager &manager, const std::string &base) {
    ASSERT_EQ(1, manager.Init(TestWidePath(base), 0));
    ASSERT_EQ(1, manager.EnableAdaptation(1));
    ASSERT_EQ(1, manager.IsTempFileOpen());
}

// The pair each word of a learning round gets: word w is followed by w + 5000.
void learnWords(CBigramManager &manager, unsigned int first, unsigned int count) {
    for (unsigned int w = first; w < first + count; ++w)
        ASSERT_EQ(1, manager.Adapt(w, w + 5000)) << "word " << w;
}

// Every word of the round has its pair, in a fresh manager on base.
void expectWordsLearned(const std::string &base, unsigned int first, unsigned int count,
                        unsigned int freq = 1) {
    CBigramManager manager;
    ASSERT_EQ(1, manager.Init(TestWidePath(base), 0));
    for (unsigned int w = first; w < first + count; ++w)
        EXPECT_EQ((Followers{{w + 5000, freq}}), followersOf(manager, w)) << "word " << w;
}

// Rounds of learning whose saved states tell each other apart: round r
// learns the pair (w, w + 5000) of nWords new words from firstWordOf(r),
// and the pair (1, 5001) once more, so that word 1's block changes in every
// save.
unsigned int firstWordOf(int round, unsigned int nWords) {
    return 100 + (unsigned int)(round - 1) * nWords;
}

// Learns round r: true when every pair was learned. Used in child
// processes too, so it makes no test assertions.
bool learnRound(CBigramManager &manager, int round, unsigned int nWords) {
    if (manager.Adapt(1, 5001) != 1) return false;
    for (unsigned int w = firstWordOf(round, nWords); w < firstWordOf(round + 1, nWords); ++w)
        if (manager.Adapt(w, w + 5000) != 1) return false;
    return true;
}

// The frequency of (1, 5001) after r rounds (frequencies are halved at the
// top of their range).
unsigned int word1FreqAfter(int round) {
    CBigramBuffer cache;
    if (cache.Init(0, 0, 1, 4) != 1 || cache.InitializeTemporaryCache() != 1 ||
        cache.SetBlockInfo(0, 1, 0) != 1)
        return 0;
    for (int r = 0; r < round; ++r) cache.AdaptBigram(1, 5001);
    unsigned int dwID = 0, location = 0, count = 0;
    if (cache.GetBlockInfo(0, &dwID, &location, &count) != 1 || count != 1) return 0;
    return cache.GetFreqAtLocation(location);
}

// The rounds an open manager holds, -1 when it holds anything else: the
// pairs of rounds 1 to r, none of round r + 1, and word 1's pair as often
// as r rounds learn it. No test assertions either.
int roundsIn(CBigramManager &manager, unsigned int nWords) {
    unsigned int w = firstWordOf(1, nWords);
    while (followersOf(manager, w) == Followers{{w + 5000, 1}}) ++w;
    if ((w - firstWordOf(1, nWords)) % nWords != 0 || !followersOf(manager, w).empty()) return -1;
    const int round = (int)((w - firstWordOf(1, nWords)) / nWords);
    const Followers word1 = followersOf(manager, 1);
    const Followers expected = round == 0 ? Followers{} : Followers{{5001, word1FreqAfter(round)}};
    return word1 == expected ? round : -1;
}

// The rounds base's adapted file holds (see roundsIn); -1 and a test
// failure when it holds anything else or does not open.
int savedRound(const std::string &base, unsigned int nWords) {
    CBigramManager manager;
    if (manager.Init(TestWidePath(base), 0) != 1) {
        ADD_FAILURE() << "the adapted file does not open";
        return -1;
    }
    const int round = roundsIn(manager, nWords);
    if (round < 0) ADD_FAILURE() << "the adapted file holds no round's pairs exactly";
    return round;
}

// In a child process: saves round after round on top of the rounds base
// holds, writing 0 to fd once open, then each round's number once its save
// is complete (-1 when something failed). Never returns.
[[noreturn]] void saveRoundsForever(const std::string &base, unsigned int nWords, int round,
                                    int fd) {
    CBigramManager manager;
    if (manager.Init(TestWidePath(base), 0) != 1 || manager.EnableAdaptation(1) != 1) round = -1;
    const int ready = 0;
    if (write(fd, &ready, sizeof ready) != (ssize_t)sizeof ready) _exit(1);
    while (round >= 0 && round < 100000) {
        ++round;
        if (!learnRound(manager, round, nWords) || manager.Save() != 0) break;
        if (write(fd, &round, sizeof round) != (ssize_t)sizeof round) _exit(1);
    }
    const int failed = -1;
    if (write(fd, &failed, sizeof failed) != (ssize_t)sizeof failed) _exit(1);
    _exit(1);
}

class BigramManagerTest : public ::testing::Test {
protected:
    void TearDown() override { PlatFile_ClearFaults(); }

    TestTempFolder folder;
    const std::string base = folder.file("vocab");
    const std::string bga = base + ".bga";
    const std::string bgt = base + ".bgt";
};

// ---------------------------------------------------------------------------
// The iterator

TEST_F(BigramManagerTest, WordWithoutBlockEndsAtOnceThenLearnsFirstFollower) {
    ASSERT_NO_FATAL_FAILURE(writeMain(base, {{10, {{2, 30}}}}));
    CBigramManager mainManager, userManager;
    ASSERT_EQ(1, mainManager.Init(TestWidePath(base), 1));
    ASSERT_EQ(1, userManager.Init(TestWidePath(base), 0));

    EXPECT_EQ(Walk{}, walkOf(&mainManager, &userManager, 99));
    // The adaptation manager now holds an empty block for the word.
    int nHandle = -1;
    ASSERT_EQ(1, userManager.GetCache()->FindBlock(99, &nHandle));
    unsigned int dwID = 0, location = 0, count = 7;
    ASSERT_EQ(1, userManager.GetBlockInfo(nHandle, &dwID, &location, &count));
    EXPECT_EQ(0u, count);
    EXPECT_EQ(0, userManager.GetCache()->IsDirty(nHandle));

    ASSERT_EQ(1, userManager.EnableAdaptation(1));
    EXPECT_EQ(1, userManager.Adapt(99, 5));
    EXPECT_EQ((Walk{{5, 0, 1}}), walkOf(&mainManager, &userManager, 99));
}

TEST_F(BigramManagerTest, IteratorMergesBothListsInUnsignedIdOrder) {
    // Main ids from both ends of the main range; user ids whose distance to
    // some main ids exceeds 2^31, so that a signed difference would misplace
    // them. Word 10's main block is permanent (more than 3 nodes), word 11's
    // is read on demand.
    ASSERT_NO_FATAL_FAILURE(writeMain(
        base, {{10, {{2, 30}, {5, 40}, {9, 50}, {0x7FFFF0, 60}}}, {11, {{3, 7}, {8, 9}}}}, 3));
    CBigramManager mainManager, userManager;
    ASSERT_EQ(1, mainManager.Init(TestWidePath(base), 1));
    ASSERT_NO_FATAL_FAILURE(openLearning(userManager, base));
    for (unsigned int next : {5u, 7u, kUser | 0x7FFFFF, kUser | 0x600000, 5u})
        ASSERT_EQ(1, userManager.Adapt(10, next));

    const Walk expected = {{2, 30, 0},
                           {5, 40, 2},
                           {7, 0, 1},
                           {9, 50, 0},
                           {0x7FFFF0, 60, 0},
                           {kUser | 0x600000, 0, 1},
                           {kUser | 0x7FFFFF, 0, 1}};
    EXPECT_EQ(expected, walkOf(&mainManager, &userManager, 10));

    // Either manager alone, or neither.
    EXPECT_EQ((Walk{{2, 30, 0}, {5, 40, 0}, {9, 50, 0}, {0x7FFFF0, 60, 0}}),
              walkOf(&mainManager, nullptr, 10));
    EXPECT_EQ((Walk{{5, 0, 2}, {7, 0, 1}, {kUser | 0x600000, 0, 1}, {kUser | 0x7FFFFF, 0, 1}}),
              walkOf(nullptr, &userManager, 10));
    EXPECT_EQ(Walk{}, walkOf(nullptr, nullptr, 10));

    ASSERT_EQ(1, userManager.Adapt(11, 4));
    EXPECT_EQ((Walk{{3, 7, 0}, {4, 0, 1}, {8, 9, 0}}), walkOf(&mainManager, &userManager, 11));
}

TEST_F(BigramManagerTest, IteratorRefusesSecondInitUntilDeInit) {
    ASSERT_NO_FATAL_FAILURE(writeMain(base, {{10, {{2, 30}}}}));
    CBigramManager mainManager;
    ASSERT_EQ(1, mainManager.Init(TestWidePath(base), 1));
    CBigramIterator it;
    ASSERT_EQ(1, it.Init(&mainManager, nullptr, 10));
    EXPECT_EQ(0, it.Init(&mainManager, nullptr, 10));
    int end = -1;
    unsigned int id = 0, mainFreq = 0, userFreq = 9;
    EXPECT_EQ(1, it.Next(&end, &id, &mainFreq, &userFreq));
    EXPECT_EQ(0, end);
    EXPECT_EQ(2u, id);
    EXPECT_EQ(0u, userFreq);
    EXPECT_EQ(1, it.Next(&end, &id, &mainFreq, &userFreq));
    EXPECT_EQ(1, end);
    EXPECT_EQ(1, it.DeInit());
    EXPECT_EQ(1, it.Init(&mainManager, nullptr, 10));
}

// ---------------------------------------------------------------------------
// Learning and its switch

// The temporary word-pair file is reopened in place when learning starts.
// A link planted at its name (in a folder another user can write to) must
// not make learning write into the file it points to, whether that is any
// file or a valid temporary file: the link is replaced by a new temporary
// file of the user's own.
TEST_F(BigramManagerTest, ALinkAtTheTemporaryFilesNameIsNeverWrittenThrough) {
    // A valid temporary file, made by learning in another folder.
    TestTempFolder other;
    const std::string otherBase = other.file("vocab");
    {
        CBigramManager manager;
        ASSERT_EQ(1, manager.Init(TestWidePath(otherBase), 0));
        ASSERT_EQ(1, manager.EnableAdaptation(1));
        ASSERT_EQ(1, manager.Adapt(1, 2));
        manager.DeInit();
    }
    const std::string validTemp = otherBase + ".bgt";
    ASSERT_TRUE(exists(validTemp));
    const std::string plainVictim = other.file("victim");
    ASSERT_TRUE(TestWriteFile(plainVictim, "precious"));
    for (const std::string &victim : {plainVictim, validTemp}) {
        SCOPED_TRACE(victim);
        const std::string before = TestReadFile(victim);
        unlink(bgt.c_str());
        ASSERT_EQ(0, symlink(victim.c_str(), bgt.c_str()));
        {
            CBigramManager manager;
            ASSERT_EQ(1, manager.Init(TestWidePath(base), 0));
            ASSERT_EQ(1, manager.EnableAdaptation(1));
            for (unsigned int next = 2; next < 40; ++next) manager.Adapt(1, next);
            manager.DeInit();
        }
        EXPECT_EQ(before, TestReadFile(victim));
        struct stat st;
        if (lstat(bgt.c_str(), &st) == 0) {
            EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link is replaced";
            EXPECT_EQ(0600u, st.st_mode & 07777);
        }
    }
}

TEST_F(BigramManagerTest, AdaptOnlyWhileLearningIsOn) {
    CBigramManager manager;
    ASSERT_EQ(1, manager.Init(TestWidePath(base), 0));
    EXPECT_EQ(0, manager.Adapt(1, 2));
    EXPECT_EQ(Followers{}, followersOf(manager, 1));
    EXPECT_FALSE(exists(bgt));

    ASSERT_EQ(1, manager.EnableAdaptation(1));
    EXPECT_TRUE(exists(bgt));
    EXPECT_EQ(1, manager.Adapt(1, 2));
    EXPECT_EQ((Followers{{2, 1}}), followersOf(manager, 1));

    ASSERT_EQ(1, manager.EnableAdaptation(0));
    EXPECT_EQ(1, manager.IsTempFileOpen());
    EXPECT_EQ(0, manager.Adapt(1, 2));
    EXPECT_EQ(0, manager.Adapt(1, 3));
    EXPECT_EQ((Followers{{2, 1}}), followersOf(manager, 1));

    // On again: the temporary file is still the open one.
    ASSERT_EQ(1, manager.EnableAdaptation(1));
    EXPECT_EQ(1, manager.Adapt(1, 2));
    EXPECT_EQ((Followers{{2, 2}}), followersOf(manager, 1));
}

TEST_F(BigramManagerTest, ReadOnlyManagerNeverLearnsOrSaves) {
    ASSERT_NO_FATAL_FAILURE(writeMain(base, {{10, {{2, 30}}}}));
    const std::set<std::string> before = TestFilesIn(folder.path());
    const std::string mainBytes = TestReadFile(base + ".bgm");
    CBigramManager manager;
    ASSERT_EQ(1, manager.Init(TestWidePath(base), 1));
    EXPECT_EQ(0, manager.EnableAdaptation(1));
    EXPECT_EQ(0, manager.Adapt(10, 3));
    EXPECT_EQ(0, manager.Save());
    EXPECT_EQ((Followers{{2, 30}}), followersOf(manager, 10));
    // A word the main file does not know has no block.
    bool found = true;
    followersOf(manager, 11, &found);
    EXPECT_FALSE(found);
    manager.DeInit();
    EXPECT_EQ(before, TestFilesIn(folder.path()));
    EXPECT_EQ(mainBytes, TestReadFile(base + ".bgm"));
}

TEST_F(BigramManagerTest, SaveWithoutLearningEverOnWritesNothing) {
    CBigramManager manager;
    ASSERT_EQ(1, manager.Init(TestWidePath(base), 0));
    followersOf(manager, 4);
    EXPECT_EQ(0, manager.Save());
    manager.DeInit();
    EXPECT_EQ(std::set<std::string>{}, TestFilesIn(folder.path()));
}

// ---------------------------------------------------------------------------
// Saving

TEST_F(BigramManagerTest, FirstSaveCreatesAdaptedFileWithEveryChangedBlock) {
    {
        CBigramManager manager;
        ASSERT_EQ(1, manager.Init(TestWidePath(base), 0));
        EXPECT_EQ(kBigramNewMaxNodes, manager.GetMaxNodes());
        ASSERT_EQ(1, manager.EnableAdaptation(1));
        ASSERT_EQ(1, manager.Adapt(1, 2));
        ASSERT_EQ(1, manager.Adapt(1, kUser | 4));
        ASSERT_EQ(1, manager.Adapt(1, 2));
        ASSERT_EQ(1, manager.Adapt(3, 1));
        followersOf(manager, 8);  // an empty block, never changed
        EXPECT_FALSE(exists(bga));
        EXPECT_EQ(0, manager.Save());
        EXPECT_EQ(0, manager.Save());  // nothing changed since: harmless
    }
    EXPECT_EQ((std::vector<unsigned int>{2, 0, 0, 1, 100}), headerOf(bga));

    CBigramManager manager;
    ASSERT_EQ(1, manager.Init(TestWidePath(base), 0));
    EXPECT_EQ(100u, manager.GetMaxNodes());
    EXPECT_EQ((Followers{{2, 2}, {kUser | 4, 1}}), followersOf(manager, 1));
    EXPECT_EQ((Followers{{1, 1}}), followersOf(manager, 3));
    EXPECT_EQ(Followers{}, followersOf(manager, 8));

    // Learning goes on from the saved state; a second save rewrites in place.
    ASSERT_EQ(1, manager.EnableAdaptation(1));
    ASSERT_EQ(1, manager.Adapt(1, 2));
    EXPECT_EQ(0, manager.Save());
    manager.DeInit();
    EXPECT_EQ((std::vector<unsigned int>{2, 0, 0, 1, 100}), headerOf(bga));
    CBigramManager reopened;
    ASSERT_EQ(1, reopened.Init(TestWidePath(base), 0));
    EXPECT_EQ((Followers{{2, 3}, {kUser | 4, 1}}), followersOf(reopened, 1));
}

// A save is complete on disk at once: a byte copy of the adapted file taken
// while the manager stays open (as a backup is made) holds every saved pair,
// first when the save creates the file and again when it grows.
TEST_F(BigramManagerTest, SavedPairsAreOnDiskBeforeTheManagerCloses) {
    const std::string copyBase = folder.file("copy");
    CBigramManager manager;
    ASSERT_NO_FATAL_FAILURE(openLearning(manager, base));
    for (unsigned int round = 0; round < 2; ++round) {
        ASSERT_NO_FATAL_FAILURE(learnWords(manager, 1 + 30 * round, 30));
        ASSERT_EQ(0, manager.Save());
        ASSERT_EQ(1, CFS_CopyFileW(TestWidePath(bga), TestWidePath(copyBase + ".bga")));
        ASSERT_NO_FATAL_FAILURE(expectWordsLearned(copyBase, 1, 30 * (round + 1)));
    }
}

TEST_F(BigramManagerTest, EvictedChangedBlocksTravelThroughTempFile) {
    const unsigned int kWords = 160;  // more than the 100 slots
    {
        CBigramManager manager;
        ASSERT_NO_FATAL_FAILURE(openLearning(manager, base));
        ASSERT_NO_FATAL_FAILURE(learnWords(manager, 1, kWords));
        EXPECT_EQ((int)(kWords - kBigramAdaptedTempBlocks), manager.GetTempFile()->GetIndexSize());

        // An evicted word comes back from the temporary file, still changed.
        ASSERT_GE(manager.GetTempFile()->FindIndexEntry(1), 0);
        EXPECT_EQ((Followers{{5001, 1}}), followersOf(manager, 1));
        int nHandle = -1;
        ASSERT_EQ(1, manager.GetCache()->FindBlock(1, &nHandle));
        EXPECT_EQ(1, manager.GetCache()->IsDirty(nHandle));
        // Learned again there, and evicted again: overwritten in place.
        ASSERT_EQ(1, manager.Adapt(1, 5001));
        ASSERT_NO_FATAL_FAILURE(learnWords(manager, 1000, kBigramAdaptedTempBlocks));

        EXPECT_EQ(0, manager.Save());
        EXPECT_EQ(0, manager.GetTempFile()->GetIndexSize());
        for (int h = 0; h < manager.GetCache()->GetBlockCount(); ++h)
            EXPECT_EQ(0, manager.GetCache()->IsDirty(h)) << "slot " << h;
    }
    EXPECT_EQ(kWords + kBigramAdaptedTempBlocks, headerOf(bga).at(0));
    {
        CBigramManager manager;
        ASSERT_EQ(1, manager.Init(TestWidePath(base), 0));
        EXPECT_EQ((Followers{{5001, 2}}), followersOf(manager, 1));
    }
    ASSERT_NO_FATAL_FAILURE(expectWordsLearned(base, 2, kWords - 1));
    ASSERT_NO_FATAL_FAILURE(expectWordsLearned(base, 1000, kBigramAdaptedTempBlocks));

    // After the save the temporary file starts over: a second round of
    // evictions and a save keep every pair.
    {
        CBigramManager manager;
        ASSERT_NO_FATAL_FAILURE(openLearning(manager, base));
        ASSERT_NO_FATAL_FAILURE(learnWords(manager, 2000, 2 * kBigramAdaptedTempBlocks));
        EXPECT_EQ((int)kBigramAdaptedTempBlocks, manager.GetTempFile()->GetIndexSize());
        EXPECT_EQ(0, manager.Save());
    }
    ASSERT_NO_FATAL_FAILURE(expectWordsLearned(base, 2, kWords - 1));
    ASSERT_NO_FATAL_FAILURE(expectWordsLearned(base, 2000, 2 * kBigramAdaptedTempBlocks));
}

TEST_F(BigramManagerTest, PairsLearnedBeforeLearningIsTurnedOffSurviveEviction) {
    {
        CBigramManager manager;
        ASSERT_NO_FATAL_FAILURE(openLearning(manager, base));
        ASSERT_NO_FATAL_FAILURE(learnWords(manager, 1, kBigramAdaptedTempBlocks));
        ASSERT_EQ(1, manager.EnableAdaptation(0));
        // Prediction looks up other words: every changed block is evicted.
        for (unsigned int w = 1000; w < 1000 + kBigramAdaptedTempBlocks; ++w)
            followersOf(manager, w);
        EXPECT_EQ((int)kBigramAdaptedTempBlocks, manager.GetTempFile()->GetIndexSize());
        EXPECT_EQ(0, manager.Save());
    }
    ASSERT_NO_FATAL_FAILURE(expectWordsLearned(base, 1, kBigramAdaptedTempBlocks));
}

// A save meets a failed read: nth is the read from the start of the save
// that fails (reopening a new adapted file, or reading back the temporary
// file at its header or after some of its blocks were copied).
struct ReadFailure {
    const char *what;
    bool bAdaptedFileExists;
    int nth;
};

void PrintTo(const ReadFailure &failure, std::ostream *os) { *os << failure.what; }

class BigramManagerReadBackTest : public BigramManagerTest,
                                  public ::testing::WithParamInterface<ReadFailure> {};

TEST_P(BigramManagerReadBackTest, FailedSaveKeepsTempFileForTheNextSave) {
    const unsigned int kWords = 160;
    if (GetParam().bAdaptedFileExists) {
        CBigramManager manager;
        ASSERT_NO_FATAL_FAILURE(openLearning(manager, base));
        ASSERT_EQ(1, manager.Adapt(9999, 1));
        ASSERT_EQ(0, manager.Save());
    }
    {
        CBigramManager manager;
        ASSERT_NO_FATAL_FAILURE(openLearning(manager, base));
        ASSERT_EQ(GetParam().bAdaptedFileExists, exists(bga));
        ASSERT_NO_FATAL_FAILURE(learnWords(manager, 1, kWords));
        // Word 1 comes back from the temporary file and is learned again:
        // the cache now holds a newer block than the temporary file's copy.
        ASSERT_EQ(1, manager.Adapt(1, 5001));
        const int nTempBlocks = manager.GetTempFile()->GetIndexSize();
        ASSERT_GT(nTempBlocks, 40);

        PlatFile_InjectFault(kPlatFileOpRead, GetParam().nth, EIO);
        EXPECT_EQ(7, manager.Save());
        PlatFile_ClearFaults();
        EXPECT_EQ(nTempBlocks, manager.GetTempFile()->GetIndexSize());
        // Midway, the first blocks of the temporary file (word 2 among them,
        // evicted early and not cached) were copied before the failure. The
        // changed cache blocks were saved all the same (word kWords is one),
        // unless there was no adapted file to save them into.
        int nHandle = -1;
        ASSERT_EQ(1, manager.GetCache()->FindBlock(kWords, &nHandle));
        if (GetParam().bAdaptedFileExists) {
            EXPECT_EQ(GetParam().nth == 2, manager.GetDataFile()->FindIndexEntry(2) >= 0);
            EXPECT_GE(manager.GetDataFile()->FindIndexEntry(kWords), 0);
            EXPECT_EQ(0, manager.GetCache()->IsDirty(nHandle));
        } else {
            EXPECT_EQ(1, manager.GetCache()->IsDirty(nHandle));
        }
        ASSERT_EQ(1, manager.GetCache()->FindBlock(1, &nHandle));
        EXPECT_EQ(1, manager.GetCache()->IsDirty(nHandle));

        // Word 1 is evicted again before the next save: its newer block must
        // replace the older copy in the temporary file.
        for (unsigned int w = 3000; w < 3000 + kBigramAdaptedTempBlocks; ++w)
            followersOf(manager, w);
        EXPECT_EQ(0, manager.Save());
        EXPECT_EQ(0, manager.GetTempFile()->GetIndexSize());
    }
    {
        CBigramManager manager;
        ASSERT_EQ(1, manager.Init(TestWidePath(base), 0));
        EXPECT_EQ((Followers{{5001, 2}}), followersOf(manager, 1));
        if (GetParam().bAdaptedFileExists) {
            EXPECT_EQ((Followers{{1, 1}}), followersOf(manager, 9999));
        }
    }
    ASSERT_NO_FATAL_FAILURE(expectWordsLearned(base, 2, kWords - 1));
}

INSTANTIATE_TEST_SUITE_P(Reads, BigramManagerReadBackTest,
                         ::testing::Values(ReadFailure{"creating the adapted file", false, 1},
                                           ReadFailure{"temp header", true, 1},
                                           ReadFailure{"temp midway", true, 2}),
                         [](const ::testing::TestParamInfo<ReadFailure> &info) {
                             std::string name;
                             for (const char *p = info.param.what; *p != 0; ++p)
                                 if (*p != ' ') name.push_back(*p);
                             return name;
                         });

// ---------------------------------------------------------------------------
// Saves that stop in the middle

// A child process saves round after round and reports each completed save
// on a pipe; it is killed (SIGKILL) at a random moment of its second round,
// mostly in the middle of its save. Whatever the moment, the
// adapted file must open and hold exactly the pairs of the last round
// reported, or of the round after it (saved, but killed before it could
// report).
TEST_F(BigramManagerTest, SaveKilledAtAnyMomentKeepsThePreviousOrTheNewPairs) {
    const unsigned int kRoundWords = 2;
    const int kKills = 100;
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> share(0.0, 1.0);
    int confirmed = 0;  // the last round on disk
    int nNewerThanReported = 0;
    // Up to kKills kills, and no more than a few seconds once 40 are done
    // (slower builds, such as those with sanitizers).
    const double started = TestNow();
    int nKill = 0;
    for (; nKill < kKills && (nKill < 40 || TestNow() - started < 5); ++nKill) {
        SCOPED_TRACE("kill " + std::to_string(nKill));
        int fds[2];
        ASSERT_EQ(0, pipe(fds));
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            saveRoundsForever(base, kRoundWords, confirmed, fds[1]);
        }
        close(fds[1]);
        TestChild child;
        child.adopt(pid);
        // Open, then the first round saved: the kill falls within about as
        // long as that round took.
        int report = 0, reported = confirmed;
        double readyAt = 0;
        for (int n = 0; n < 2; ++n) {
            pollfd ready = {fds[0], POLLIN, 0};
            if (poll(&ready, 1, 20000) != 1 ||
                read(fds[0], &report, sizeof report) != (ssize_t)sizeof report)
                report = -2;
            if (report < 0) break;
            if (n == 0) readyAt = TestNow();
            reported = report > 0 ? report : reported;
        }
        if (report >= 0) usleep((useconds_t)(share(random) * (TestNow() - readyAt) * 1e6));
        child.kill();
        while (report >= 0 && read(fds[0], &report, sizeof report) == (ssize_t)sizeof report)
            reported = report > 0 ? report : reported;
        close(fds[0]);
        ASSERT_GE(report, 0) << "the child's open, learning or save failed, or it never reported";
        ASSERT_GT(reported, confirmed);
        const int onDisk = savedRound(base, kRoundWords);
        ASSERT_TRUE(onDisk == reported || onDisk == reported + 1)
            << "reported " << reported << ", on disk " << onDisk;
        if (onDisk > reported) ++nNewerThanReported;
        confirmed = onDisk;
    }
    // No damaged file was ever found.
    for (const std::string &name : TestFilesIn(folder.path()))
        EXPECT_EQ(std::string::npos, name.find("damaged")) << name;
    printf("%d kills, %d rounds saved; %d kills after a save that was not yet reported\n", nKill,
           confirmed, nNewerThanReported);
}

// Every write, flush, close and move of a save fails in turn (the temporary
// file takes part: more words than cache slots). The save reports it and
// the adapted file holds exactly the previous pairs; the next save, with
// nothing failing, saves every pair of the round: none was taken for
// saved.
TEST_F(BigramManagerTest, FailedSaveLeavesThePreviousPairsAndLosesNone) {
    const unsigned int kRoundWords = kBigramAdaptedTempBlocks + 20;
    {
        CBigramManager manager;
        ASSERT_NO_FATAL_FAILURE(openLearning(manager, base));
        ASSERT_TRUE(learnRound(manager, 1, kRoundWords));
        ASSERT_EQ(0, manager.Save());
    }
    const std::string previous = TestReadFile(bga);
    const TestFileFault faults[] = {
        {"write", kPlatFileOpWrite, 0, ENOSPC},
        {"flush", kPlatFileOpFlush, 0, ENOSPC},
        {"close", kPlatFileOpClose, 0, EIO},
        {"move", kPlatFileOpRename, 0, EIO},
    };
    for (const TestFileFault &fault : faults) {
        int nFailed = 0;
        bool done = false;
        for (int nth = 1; nth < 1000 && !done; ++nth) {
            SCOPED_TRACE(std::string(fault.what) + " call " + std::to_string(nth));
            ASSERT_TRUE(TestWriteFile(bga, previous));
            TestRemoveTree(bgt);
            CBigramManager manager;
            ASSERT_NO_FATAL_FAILURE(openLearning(manager, base));
            ASSERT_TRUE(learnRound(manager, 2, kRoundWords));
            ASSERT_GT(manager.GetTempFile()->GetIndexSize(), 0);
            PlatFile_InjectFault(fault.op, nth, fault.err);
            const int rc = manager.Save();
            PlatFile_ClearFaults();
            if (rc == 0) {
                EXPECT_EQ(2, savedRound(base, kRoundWords));
                done = true;
                continue;
            }
            ++nFailed;
            ASSERT_EQ(1, savedRound(base, kRoundWords));
            EXPECT_EQ(0, manager.Save());
            manager.DeInit();
            ASSERT_EQ(2, savedRound(base, kRoundWords));
        }
        EXPECT_TRUE(done) << fault.what;
        if (fault.op == kPlatFileOpWrite || fault.op == kPlatFileOpRename) {
            EXPECT_GT(nFailed, 0) << fault.what;
        }
    }
}

// ---------------------------------------------------------------------------
// Opening the adapted file

TEST_F(BigramManagerTest, InvalidAdaptedFileIsReplacedByEmptyOne) {
    std::string wrongVersion;
    {
        CFSFile file(BIGRAM_FILE_SIGN);
        const std::string path = folder.file("v2.bga");
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        ASSERT_EQ(1, file.SetVersion(2));
        TestAppendStream(file, BIGRAM_DATA_STREAM,
                         TestLE32(0) + TestLE32(0) + TestLE32(0) + TestLE32(1) + TestLE32(100));
        ASSERT_EQ(1, file.Close());
        wrongVersion = TestReadFile(path);
    }
    const struct {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"not a container", "TAVIXNWP but nothing else of a bigram file"},
        {"wrong version", wrongVersion},
        {"empty file", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(TestWriteFile(bga, c.bytes));
        CBigramManager manager;
        ASSERT_EQ(1, manager.Init(TestWidePath(base), 0));
        EXPECT_FALSE(exists(bga));
        EXPECT_EQ(Followers{}, followersOf(manager, 1));
        ASSERT_EQ(1, manager.EnableAdaptation(1));
        ASSERT_EQ(1, manager.Adapt(1, 2));
        EXPECT_EQ(0, manager.Save());
        manager.DeInit();
        EXPECT_EQ((std::vector<unsigned int>{1, 0, 0, 1, 100}), headerOf(bga));
    }
}

// A damaged adapted file is moved aside, never deleted, each time under a
// name of its own; the open goes on with an empty cache. One that cannot be
// moved aside stays where it is and fails the open, as an unreachable one
// does.
TEST_F(BigramManagerTest, DamagedAdaptedFileIsKeptAside) {
    ASSERT_TRUE(TestWriteFile(bga + ".damaged", "kept from before"));
    const struct {
        const char *bytes;
        const char *keptAs;
    } cases[] = {
        {"TAVIXNWP but nothing else of a bigram file", ".damaged-2"},
        {"", ".damaged-3"},
        {"TAVIXNWP\x01", ".damaged-4"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.keptAs);
        ASSERT_TRUE(TestWriteFile(bga, c.bytes));
        CBigramManager manager;
        ASSERT_EQ(1, manager.Init(TestWidePath(base), 0));
        EXPECT_FALSE(exists(bga));
        EXPECT_EQ(c.bytes, TestReadFile(bga + c.keptAs));
        EXPECT_EQ(Followers{}, followersOf(manager, 1));
    }
    EXPECT_EQ("kept from before", TestReadFile(bga + ".damaged"));

    ASSERT_TRUE(TestWriteFile(bga, "damaged"));
    const std::set<std::string> before = TestFilesIn(folder.path());
    CBigramManager manager;
    PlatFile_InjectFault(kPlatFileOpRename, 1, EIO);
    EXPECT_EQ(0, manager.Init(TestWidePath(base), 0));
    PlatFile_ClearFaults();
    EXPECT_EQ("damaged", TestReadFile(bga));
    EXPECT_EQ(before, TestFilesIn(folder.path()));
}

void collectTraceLine(MsgLocalPort *, int32_t, const void *data, size_t nBytes, int, void **,
                      size_t *, void *userData) {
    // U+FEFF, then the line's UTF-16 units in host order.
    std::string line;
    for (size_t at = 2; at + 2 <= nBytes; at += 2) {
        unsigned short unit = 0;
        memcpy(&unit, static_cast<const unsigned char *>(data) + at, 2);
        line.push_back(unit < 128 ? (char)unit : '?');
    }
    static_cast<std::vector<std::string> *>(userData)->push_back(line);
}

// The open that moves a damaged adapted file aside says so on the trace,
// naming where the file went. The open runs in a process of its own, which
// finds the trace window this test owns at its first trace line.
TEST_F(BigramManagerTest, DamagedAdaptedFileIsReportedWithItsNewName) {
    TestPortFolder ports;
    std::vector<std::string> lines;
    MsgLocalPort *window =
        MsgPort_CreateLocal("com.ZETTREL.DBG", collectTraceLine, &lines, nullptr, nullptr);
    ASSERT_NE(nullptr, window);
    ASSERT_TRUE(TestWriteFile(bga, "TAVIXNWP but nothing else of a bigram file"));
    TestChild probe;
    ASSERT_TRUE(probe.start(BIGRAM_OPEN_PROBE_PATH, {base}));
    std::string result;
    EXPECT_TRUE(probe.readLine(&result, 20, true));
    EXPECT_EQ("init=1", result);
    EXPECT_EQ(0, probe.waitExit(20));
    const std::string aside = bga + ".damaged";
    EXPECT_EQ("TAVIXNWP but nothing else of a bigram file", TestReadFile(aside));
    // Served until the report is in (the probe sent it before it answered).
    auto reported = [&] {
        for (const std::string &line : lines)
            if (line.rfind("[Failed] ", 0) == 0 &&
                line.find("'" + aside + "'") != std::string::npos)
                return true;
        return false;
    };
    for (double end = TestNow() + 20; !reported() && TestNow() < end;)
        RunLoop_RunInMode(nullptr, nullptr, 0.01, false);
    EXPECT_TRUE(reported()) << lines.size() << " lines traced";
    MsgPort_DisposeLocal(&window);
}

TEST_F(BigramManagerTest, UnreachableAdaptedFileIsKeptAndFailsInit) {
    {
        CBigramManager manager;
        ASSERT_NO_FATAL_FAILURE(openLearning(manager, base));
        ASSERT_EQ(1, manager.Adapt(1, 2));
        ASSERT_EQ(0, manager.Save());
    }
    const std::string bytes = TestReadFile(bga);
    ASSERT_NE("<missing>", bytes);
    for (int err : {EACCES, EBUSY, ENOMEM}) {
        SCOPED_TRACE(err);
        CBigramManager manager;
        PlatFile_InjectFault(kPlatFileOpOpen, 1, err);
        EXPECT_EQ(0, manager.Init(TestWidePath(base), 0));
        PlatFile_ClearFaults();
        EXPECT_EQ(0, manager.IsInitialized());
        EXPECT_EQ(bytes, TestReadFile(bga));
    }
    CBigramManager manager;
    ASSERT_EQ(1, manager.Init(TestWidePath(base), 0));
    EXPECT_EQ((Followers{{2, 1}}), followersOf(manager, 1));
}

TEST_F(BigramManagerTest, DamagedMainFileFailsInit) {
    const struct {
        const char *what;
        std::string bytes;  // "<missing>" for no file
    } cases[] = {
        {"missing", "<missing>"},
        {"not a container", "TAVIXNWP but nothing else of a bigram file"},
        {"empty", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TestRemoveTree(base + ".bgm");
        if (c.bytes != "<missing>") {
            ASSERT_TRUE(TestWriteFile(base + ".bgm", c.bytes));
        }
        CBigramManager manager;
        EXPECT_EQ(0, manager.Init(TestWidePath(base), 1));
        EXPECT_EQ(0, manager.IsInitialized());
        EXPECT_EQ(nullptr, manager.GetCache());
        int nHandle = 5;
        EXPECT_EQ(0, manager.GetNextWordInfo(1, &nHandle));
    }
}

TEST_F(BigramManagerTest, SecondInitIsRefused) {
    CBigramManager manager;
    ASSERT_EQ(1, manager.Init(TestWidePath(base), 0));
    EXPECT_EQ(0, manager.Init(TestWidePath(base), 1));
    EXPECT_EQ(0, manager.IsReadOnly());
    EXPECT_EQ(1, manager.DeInit());
    EXPECT_EQ(0, manager.IsInitialized());
}

// ---------------------------------------------------------------------------
// Failed block reads

TEST_F(BigramManagerTest, FailedMainBlockReadFreesTheSlot) {
    Blocks blocks;
    for (unsigned int w = 1; w <= kBigramMainTempBlocks + 1; ++w) blocks[w] = {{w + 100, 3}};
    ASSERT_NO_FATAL_FAILURE(writeMain(base, blocks));
    CBigramManager manager;
    ASSERT_EQ(1, manager.Init(TestWidePath(base), 1));
    for (unsigned int w = 1; w <= kBigramMainTempBlocks; ++w) followersOf(manager, w);

    // The read into word 1's slot (the least recently used) fails.
    PlatFile_InjectFault(kPlatFileOpRead, 1, EIO);
    bool found = true;
    followersOf(manager, kBigramMainTempBlocks + 1, &found);
    PlatFile_ClearFaults();
    EXPECT_FALSE(found);
    int nHandle = -1;
    EXPECT_EQ(0, manager.GetCache()->FindBlock(1, &nHandle));
    EXPECT_EQ(0, manager.GetCache()->FindBlock(kBigramMainTempBlocks + 1, &nHandle));

    EXPECT_EQ((Followers{{101, 3}}), followersOf(manager, 1));
    EXPECT_EQ((Followers{{kBigramMainTempBlocks + 101, 3}}),
              followersOf(manager, kBigramMainTempBlocks + 1));
}

TEST_F(BigramManagerTest, FailedAdaptedBlockReadKeepsTheEvictedChangesInTempFile) {
    {
        CBigramManager manager;
        ASSERT_NO_FATAL_FAILURE(openLearning(manager, base));
        ASSERT_EQ(1, manager.Adapt(500, 501));
        ASSERT_EQ(0, manager.Save());
    }
    CBigramManager manager;
    ASSERT_NO_FATAL_FAILURE(openLearning(manager, base));
    ASSERT_NO_FATAL_FAILURE(learnWords(manager, 1, kBigramAdaptedTempBlocks));

    // Word 1's changed block gives way to word 500, whose read fails.
    PlatFile_InjectFault(kPlatFileOpRead, 1, EIO);
    bool found = true;
    followersOf(manager, 500, &found);
    PlatFile_ClearFaults();
    EXPECT_FALSE(found);
    int nHandle = -1;
    EXPECT_EQ(0, manager.GetCache()->FindBlock(1, &nHandle));
    EXPECT_EQ(0, manager.GetCache()->FindBlock(500, &nHandle));
    EXPECT_GE(manager.GetTempFile()->FindIndexEntry(1), 0);

    EXPECT_EQ((Followers{{5001, 1}}), followersOf(manager, 1));
    EXPECT_EQ((Followers{{501, 1}}), followersOf(manager, 500));
    EXPECT_EQ(0, manager.Save());
    manager.DeInit();
    ASSERT_NO_FATAL_FAILURE(expectWordsLearned(base, 1, kBigramAdaptedTempBlocks));
    CBigramManager reopened;
    ASSERT_EQ(1, reopened.Init(TestWidePath(base), 0));
    EXPECT_EQ((Followers{{501, 1}}), followersOf(reopened, 500));
}

// ---------------------------------------------------------------------------
// Diagnostics

TEST(BigramManagerDiagnostics, CopyAndCompareBlocks) {
    CBigramBuffer source, target, small;
    ASSERT_EQ(1, source.Init(0, 0, 2, 4));
    ASSERT_EQ(1, source.InitializeTemporaryCache());
    ASSERT_EQ(1, target.Init(1, 5, 2, 4));  // one permanent block, then the slots
    unsigned int location = 0;
    int nPermanent = -1;
    ASSERT_EQ(1, target.CommitSpace(5, &location));
    ASSERT_EQ(1, target.AddPermanentCacheNode(77, location, 5, &nPermanent));
    ASSERT_EQ(1, target.InitializeTemporaryCache());
    ASSERT_EQ(1, small.Init(0, 0, 1, 2));
    ASSERT_EQ(1, small.InitializeTemporaryCache());

    ASSERT_EQ(1, source.SetBlockInfo(1, 40, 0));
    ASSERT_EQ(1, source.AdaptBigram(40, 3));
    ASSERT_EQ(1, source.AdaptBigram(40, 9));
    ASSERT_EQ(1, source.AdaptBigram(40, 6));
    ASSERT_EQ(1, source.AdaptBigram(40, 3));

    CBigramManager manager;
    EXPECT_EQ(1, manager.CopyTemporaryBlock(&source, 1, &target, 2));
    EXPECT_EQ(1, manager.CompareBlocks(&source, 1, &target, 2));
    EXPECT_EQ(0, manager.CompareBlocks(&source, 1, &target, nPermanent));
    ASSERT_EQ(1, target.AdaptBigram(40, 9));
    EXPECT_EQ(0, manager.CompareBlocks(&source, 1, &target, 2));

    // Refused: a permanent target, a slot too small, a bad handle.
    EXPECT_EQ(0, manager.CopyTemporaryBlock(&source, 1, &target, nPermanent));
    EXPECT_EQ(0, manager.CopyTemporaryBlock(&source, 1, &small, 0));
    EXPECT_EQ(0, manager.CopyTemporaryBlock(&source, 5, &target, 2));
    EXPECT_EQ(0, manager.CopyTemporaryBlock(&source, 1, nullptr, 2));
    unsigned int dwID = 0, count = 0;
    ASSERT_EQ(1, target.GetBlockInfo(nPermanent, &dwID, &location, &count));
    EXPECT_EQ(77u, dwID);
    EXPECT_EQ(5u, count);
    ASSERT_EQ(1, small.GetBlockInfo(0, &dwID, &location, &count));
    EXPECT_EQ(0u, count);
}

}  // namespace
