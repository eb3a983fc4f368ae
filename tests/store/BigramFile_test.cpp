// Tests of the bigram files (store/BigramFile.cpp): the byte forms of a main
// file, its index file and an adapted file against the tables of the file
// format; in-place and appended adapted blocks; permanent blocks at the
// dwMaxNodes boundary; loading with, without and with a damaged index file;
// refused versions, signatures and counts; a table of damaged files that
// must fail cleanly; why an open failed; blocks out of word-id order; and
// failed writes that leave the previous main file as it was.
#include "store/BigramFile.h"

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "platform/PlatFile.h"
#include "store/BigramBuffer.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestContainer.h"
#include "tests/support/TestText.h"

namespace {

// Packs a node word: the id in bits 0-22 and 31, the frequency in the eight bits between. The id
// must have bits 23-30 clear and freq must not exceed 255, or the two run into each other; node(1,
// 200) is 0x64000001.
unsigned int node(unsigned int id, unsigned int freq) { return id | (freq << kBigramFreqShift); }

// Writes each word as four bytes, lowest first, with nothing between them, so a braced list in a
// test reads like the stream itself.
std::string le(const std::vector<unsigned int> &words) {
    std::string s;
    for (unsigned int w : words) s += TestLE32(w);
    return s;
}

// ---------------------------------------------------------------------------
// Streams of container files

void writeContainer(const std::string &path, const std::string &bytes, unsigned version = 1,
                    const char *streamName = BIGRAM_DATA_STREAM,
                    const char *signature = BIGRAM_FILE_SIGN) {
    // The signature goes in through the constructor, before the file is created. A failed ASSERT
    // returns from this function only, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as
    // well.
    CFSFile file(signature);
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
    ASSERT_EQ(1, file.SetVersion(version));
    ASSERT_NO_FATAL_FAILURE(TestAppendStream(file, streamName, bytes));
    ASSERT_EQ(1, file.Close());
}

// The bytes of the named stream of a bigram container, "<missing>" when the
// file or the stream is not there; *pVersion receives the version.
std::string readStream(const std::string &path, const char *streamName,
                       unsigned *pVersion = nullptr) {
    CFSFile file(BIGRAM_FILE_SIGN);
    if (file.OpenA(path.c_str(), kCFSFileModeRead) != 0) return "<missing>";
    if (pVersion != nullptr) file.GetVersion(pVersion);
    CFSStream *stream = nullptr;
    if (!file.OpenStreamA(&stream, streamName)) return "<missing>";
    unsigned nBytes = 0;
    stream->GetDataSize(&nBytes);
    std::string data(nBytes, '\0');
    // An empty stream gives an empty string, which a caller can tell from "<missing>"; no read of
    // zero bytes is asked for.
    if (nBytes > 0) {
        EXPECT_EQ(1, stream->ReadBlock(&data[0], nBytes));
    }
    file.CloseStream(stream);
    file.Close();
    return data;
}

// ---------------------------------------------------------------------------
// Stream forms built by hand

struct MainBlock {
    unsigned int id;
    std::vector<unsigned int> nodes;
};

// A block is three head words (marker, id, node count) and then one word per node, so a block of 2
// nodes takes 12 + 8 = 20 bytes. A block without nodes is its head alone.
std::string mainBlockBytes(const MainBlock &b) {
    return le({kBigramBlockMarker, b.id, (unsigned int)b.nodes.size()}) + le(b.nodes);
}

// NWPDATA of a main file with its header worked out.
std::string mainData(unsigned int maxNodes, const std::vector<MainBlock> &blocks) {
    // A block is permanent when it has more than maxNodes nodes, not when it has just as many. For
    // kMainBlocks and maxNodes 3 the blocks of 4 and 6 nodes count, which gives 2 permanent blocks
    // with 10 nodes.
    unsigned int nPermanent = 0, nPermanentNodes = 0;
    std::string body;
    for (const MainBlock &b : blocks) {
        if (b.nodes.size() > maxNodes) {
            ++nPermanent;
            nPermanentNodes += (unsigned int)b.nodes.size();
        }
        body += mainBlockBytes(b);
    }
    // The header goes first in the stream but can only be put together after the loop has the
    // totals. Its fourth word is the kind of file, 0 here and 1 in adaptedData.
    return le({(unsigned int)blocks.size(), nPermanent, nPermanentNodes, 0, maxNodes}) + body;
}

// The offsets of the blocks of mainData.
std::vector<unsigned int> mainOffsets(const std::vector<MainBlock> &blocks) {
    std::vector<unsigned int> offsets;
    // Offsets count from the start of the stream, header included. For kMainBlocks they come to
    // 20, 40, 68, 84 and 120, and the stream ends at 132.
    unsigned int at = kBigramHeaderBytes;
    for (const MainBlock &b : blocks) {
        offsets.push_back(at);
        at += 12 + 4 * (unsigned int)b.nodes.size();
    }
    return offsets;
}

// One entry of the index stream: the block's id, the offset of its marker word in the main stream,
// and its node count.
struct Entry {
    unsigned int id, offset, count;
};

std::string indexData(const std::vector<Entry> &entries, int count = -1) {
    // A count of zero or more replaces the real number of entries, so that a stream can claim 6
    // entries while it carries 5.
    std::string s = TestLE32(count >= 0 ? (unsigned)count : (unsigned)entries.size());
    for (const Entry &e : entries) s += le({e.id, e.offset, e.count});
    return s;
}

// Entries keep the order of the blocks. They match what the writer puts in its index file only if
// the blocks are given in ascending id order.
std::vector<Entry> mainIndex(const std::vector<MainBlock> &blocks) {
    std::vector<Entry> entries;
    std::vector<unsigned int> offsets = mainOffsets(blocks);
    for (size_t i = 0; i < blocks.size(); ++i)
        entries.push_back({blocks[i].id, offsets[i], (unsigned int)blocks[i].nodes.size()});
    return entries;
}

// Unlike a main block, an adapted block has a fixed size of 12 + 5 × dwMaxNodes bytes whatever its
// count says, which is why it can be rewritten in place. The count is kept apart from the vector
// sizes so that a test can make it disagree with them.
struct AdaptedBlock {
    unsigned int id, count;
    std::vector<unsigned int> nodes;     // dwMaxNodes slots
    std::vector<unsigned char> recency;  // dwMaxNodes bytes
};

// Both vectors are written whole, unused slots too. They must already have dwMaxNodes elements, or
// each following block would lie at the wrong offset.
std::string adaptedBlockBytes(const AdaptedBlock &b) {
    return le({kBigramBlockMarker, b.id, b.count}) + le(b.nodes) +
           std::string(b.recency.begin(), b.recency.end());
}

// The two words about permanent blocks are 0, for an adapted file has none; the 1 after them marks
// the file as adapted.
std::string adaptedData(unsigned int maxNodes, const std::vector<AdaptedBlock> &blocks) {
    std::string s = le({(unsigned int)blocks.size(), 0, 0, 1, maxNodes});
    for (const AdaptedBlock &b : blocks) s += adaptedBlockBytes(b);
    return s;
}

// An adapted block of maxNodes slots holding the given nodes first.
AdaptedBlock adapted(unsigned int maxNodes, unsigned int id, std::vector<unsigned int> nodes,
                     std::vector<unsigned char> recency) {
    // The count is taken before the vectors are padded with zeros: two nodes with maxNodes 4 give
    // count 2 and four slots. No more than maxNodes nodes may be passed, since resize would cut
    // them while the count kept the larger number.
    AdaptedBlock b{id, (unsigned int)nodes.size(), nodes, recency};
    b.nodes.resize(maxNodes, 0);
    b.recency.resize(maxNodes, 0);
    return b;
}

// ---------------------------------------------------------------------------
// What a loaded file holds, as text

std::string nodesText(const unsigned int *nodes, unsigned int n) {
    // Ids are printed as unsigned decimals, so the user-dictionary id 0x80000001 shows up in the
    // expected texts as 2147483649.
    std::string s;
    for (unsigned int i = 0; i < n; ++i)
        s += " " + std::to_string(CBigramBuffer::GetIDHelper(nodes[i])) + ":" +
             std::to_string(CBigramBuffer::GetFreqHelper(nodes[i]));
    return s;
}

// A main file: the cache's blocks, the index and every block read through it.
std::string describeMain(CBigramFile &file, CBigramBuffer &cache) {
    std::string s = "max=" + std::to_string(file.GetMaxNodes()) +
                    " blocks=" + std::to_string(cache.GetBlockCount()) +
                    " perTemp=" + std::to_string(cache.GetNodesPerTemporaryBlock()) + "\n";
    for (int h = 0; h < cache.GetBlockCount(); ++h) {
        // Blocks that are neither occupied nor permanent are left out, yet the total in the first
        // line counts them: after opening a file with one permanent block it says 51 while one
        // cache line follows.
        if (!cache.IsOccupied(h) && !cache.IsPermanent(h)) continue;
        unsigned int id = 0, location = 0, n = 0;
        unsigned int *p = nullptr;
        // The location counts nodes, not bytes: in the text for kMainBlocks the second permanent
        // block stands at 4, just behind the four nodes of the first.
        cache.GetBlockInfo(h, &id, &location, &n);
        cache.GetBlockPointer(h, &p);
        s += "cache " + std::to_string(h) + (cache.IsPermanent(h) ? " perm" : "") +
             " id=" + std::to_string(id) + " at=" + std::to_string(location) + ":" +
             nodesText(p, n) + "\n";
    }
    for (int i = 0; i < file.GetIndexSize(); ++i) {
        const CBigramIndexEntry *e = file.GetIndexEntry(i);
        s += "index " + std::to_string(e->GetID()) + "@" + std::to_string(e->GetStreamOffset()) +
             "#" + std::to_string(e->GetNumUsedNodes());
        // Reading each indexed block back shows that the offsets lead to the right places, which
        // the index lines alone would not. The capacity of 1000 goes along with the call, so a
        // larger block comes back as an error code rather than overrunning the vector.
        std::vector<unsigned int> nodes(1000);
        unsigned int n = 0;
        int rc = file.ReadBGMBlock(e->GetID(), nodes.data(), 1000, &n);
        // After a failed read the nodes and n mean nothing, so only the code is printed.
        s += " rc=" + std::to_string(rc) + (rc == 0 ? nodesText(nodes.data(), n) : "") + "\n";
    }
    return s;
}

// Each test works in its own temporary folder, and the load helpers turn an opened file into text,
// so one string comparison covers header, cache, index and blocks at once.
class BigramFileTest : public ::testing::Test {
protected:
    std::string path(const std::string &name) const { return m_folder.file(name); }
    std::string folder() const { return m_folder.path(); }
    // An ASSERT that fails between arming a fault and clearing it leaves the test early; without
    // this the armed fault would strike in the next test.
    void TearDown() override { PlatFile_ClearFaults(); }

    // Opens a main file; the description, or "<failed n>" with the reason.
    std::string loadMain(const std::string &p) {
        // File and cache are new on every call, so two texts can be compared without anything
        // carried over from an earlier open.
        CBigramFile file;
        CBigramBuffer cache;
        if (!file.InitReadOnly(TestWidePath(p), &cache)) {
            // A failed open must leave nothing half loaded: the cache is uninitialized and the
            // index empty. In the text, 1 stands for a file that could not be reached and 2 for
            // one whose content was refused.
            EXPECT_EQ(0, cache.IsInitialized());
            EXPECT_EQ(0, file.GetIndexSize());
            return "<failed " + std::to_string(file.GetOpenFailure()) + ">";
        }
        EXPECT_EQ(kBigramOpenOk, file.GetOpenFailure());
        // Any file that opens must also give a consistent cache. The damage tests lean on this
        // check, as they accept some altered files as loadable.
        EXPECT_EQ(1, cache.CheckIntegrity());
        return describeMain(file, cache);
    }

    // Opens an adapted file; the index and every block, or "<failed n>".
    std::string loadAdapted(const std::string &p) {
        CBigramFile file;
        CBigramBuffer cache;
        if (!file.InitExistingReadWrite(TestWidePath(p), &cache)) {
            EXPECT_EQ(0, cache.IsInitialized());
            return "<failed " + std::to_string(file.GetOpenFailure()) + ">";
        }
        EXPECT_EQ(1, cache.CheckIntegrity());
        // An adapted file has no permanent blocks, so the cache consists of the fixed number of
        // temporary ones.
        EXPECT_EQ((int)kBigramAdaptedTempBlocks, cache.GetBlockCount());
        std::string s = "max=" + std::to_string(file.GetMaxNodes()) + "\n";
        // ReadBGABlock is given no capacity, so both destination arrays need dwMaxNodes elements,
        // whatever count the block holds.
        const unsigned int m = file.GetMaxNodes();
        for (int i = 0; i < file.GetIndexSize(); ++i) {
            const CBigramIndexEntry *e = file.GetIndexEntry(i);
            std::vector<unsigned int> nodes(m);
            std::vector<unsigned char> recency(m);
            unsigned int n = 0;
            int rc = file.ReadBGABlock(e->GetID(), nodes.data(), &n, recency.data());
            // Each line reads id@offset, the read code, then id:frequency/recency for each used
            // node. Slots beyond the count are not shown.
            s += std::to_string(e->GetID()) + "@" + std::to_string(e->GetStreamOffset()) +
                 " rc=" + std::to_string(rc);
            if (rc == 0)
                for (unsigned int k = 0; k < n; ++k)
                    s += " " + std::to_string(CBigramBuffer::GetIDHelper(nodes[k])) + ":" +
                         std::to_string(CBigramBuffer::GetFreqHelper(nodes[k])) + "/" +
                         std::to_string(recency[k]);
            s += "\n";
        }
        return s;
    }

    // Declared in the fixture, so the folder is made anew for each test and outlives the file
    // objects local to the test body.
    TestTempFolder m_folder;
};

// Blocks of a main file with dwMaxNodes 3: two temporary, two permanent and
// a user-dictionary id last.
const std::vector<MainBlock> kMainBlocks = {
    {2, {node(1, 5), node(7, 1)}},
    {5, {node(1, 1), node(2, 2), node(3, 3), node(4, 4)}},
    {9, {node(8, 200)}},
    {11, {node(1, 1), node(3, 1), node(5, 1), node(7, 1), node(9, 1), node(0x80000001u, 9)}},
    {0x80000004u, {}},
};

// Writes kMainBlocks as base + ".bgm" (and its index file) through the writer.
void writeMain(const std::string &base, unsigned int maxNodes,
               const std::vector<MainBlock> &blocks) {
    // The calls must come in this order: create, append the blocks by ascending id, finish.
    // Without FinishMainFile neither file would appear under its name. A block without nodes is
    // passed as a null pointer with count 0.
    CBigramFile f;
    ASSERT_EQ(1, f.InitCreateMode(TestWidePath(base), maxNodes, 1));
    for (const MainBlock &b : blocks)
        ASSERT_EQ(1, f.AppendMainBlock(b.id, (unsigned int)b.nodes.size(),
                                       b.nodes.empty() ? nullptr : b.nodes.data()));
    ASSERT_EQ(1, f.FinishMainFile());
    f.DeInit();
}

// ---------------------------------------------------------------------------
// Byte forms

TEST_F(BigramFileTest, MainFileAndIndexFileBytes) {
    ASSERT_NO_FATAL_FAILURE(writeMain(path("m"), 3, kMainBlocks));
    // Exactly the two finished files may be there; a working file left by the writer would show up
    // as a third name.
    EXPECT_EQ(std::set<std::string>({"m.bgm", "m.bgi"}), TestFilesIn(folder()));
    unsigned version = 0;
    const std::string data = readStream(path("m.bgm"), BIGRAM_DATA_STREAM, &version);
    EXPECT_EQ(1u, version);
    // Header: 5 blocks, 2 permanent with 4 + 6 nodes, kind 0, dwMaxNodes 3.
    std::string expected = le({5, 2, 10, 0, 3});
    expected += le({0xAAAAAAAAu, 2, 2, node(1, 5), node(7, 1)});                          // 20
    expected += le({0xAAAAAAAAu, 5, 4, node(1, 1), node(2, 2), node(3, 3), node(4, 4)});  // 40
    expected += le({0xAAAAAAAAu, 9, 1, node(8, 200)});                                    // 68
    expected += le({0xAAAAAAAAu, 11, 6, node(1, 1), node(3, 1), node(5, 1), node(7, 1), node(9, 1),
                    node(0x80000001u, 9)});         // 84
    expected += le({0xAAAAAAAAu, 0x80000004u, 0});  // 120
    EXPECT_EQ(expected, data);
    // Ties the hand-made form to the writer's own output, so the tests that damage the result of
    // mainData start from a stream the writer would have produced.
    EXPECT_EQ(mainData(3, kMainBlocks), data);
    version = 0;
    // The index stream is the number of entries followed by id, offset and node count of each. The
    // third triple, 9, 68, 1, points at the block marked 68 above.
    EXPECT_EQ(le({5, 2, 20, 2, 5, 40, 4, 9, 68, 1, 11, 84, 6, 0x80000004u, 120, 0}),
              readStream(path("m.bgi"), BIGRAM_INDEX_STREAM, &version));
    EXPECT_EQ(1u, version);
    // Node words: id in bits 0-22 and 31, frequency in bits 23-30.
    EXPECT_EQ(TestLE32(0x80000001u | (9u << 23)), TestLE32(node(0x80000001u, 9)));
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    // 200 << 23 is 0x64000000, so the frequency shows in the top byte.
    EXPECT_EQ(std::string("\x01\x00\x00\x64", 4), TestLE32(node(1, 200)));
}

TEST_F(BigramFileTest, AppendMainBlockRefusesDisorder) {
    CBigramFile f;
    ASSERT_EQ(1, f.InitCreateMode(TestWidePath(path("m")), 3, 1));
    // Ids are ordered as unsigned numbers, so 0x80000000 comes after 1; a signed comparison would
    // turn both of these arrays round.
    const unsigned int ordered[] = {node(1, 1), node(0x80000000u, 1)};
    const unsigned int unordered[] = {node(0x80000000u, 1), node(1, 1)};
    const unsigned int twice[] = {node(4, 1), node(4, 2)};
    EXPECT_EQ(1, f.AppendMainBlock(5, 2, ordered));
    EXPECT_EQ(0, f.AppendMainBlock(5, 0, nullptr));  // the same id
    EXPECT_EQ(0, f.AppendMainBlock(4, 0, nullptr));  // a lower id
    // Refused appends leave the writer usable and its index unchanged: after all the refusals here
    // the next valid block is still taken, and two entries remain.
    EXPECT_EQ(0, f.AppendMainBlock(6, 2, unordered));
    EXPECT_EQ(0, f.AppendMainBlock(6, 2, twice));
    // A null pointer is accepted only together with a count of 0.
    EXPECT_EQ(0, f.AppendMainBlock(6, 1, nullptr));
    EXPECT_EQ(1, f.AppendMainBlock(0x80000000u, 0, nullptr));  // user ids after main ids
    EXPECT_EQ(0, f.AppendMainBlock(7, 0, nullptr));
    EXPECT_EQ(2, f.GetIndexSize());
    // Not finished: nothing is left behind.
    f.DeInit();
    // InitCreateMode and the appends worked on the disk, but a main file comes into being only
    // when it is finished, so the folder is empty again.
    EXPECT_EQ(std::set<std::string>(), TestFilesIn(folder()));
}

TEST_F(BigramFileTest, NewAdaptedFileAndItsBlocks) {
    const std::string p = path("v.bga");
    const unsigned int m = 4;
    CBigramFile f;
    ASSERT_EQ(1, f.InitNewReadWrite(TestWidePath(p), m));
    EXPECT_EQ(0, f.IsReadOnly());
    EXPECT_EQ(m, f.GetMaxNodes());
    EXPECT_EQ(0, f.GetIndexSize());
    // The higher id is written first, so that the order in the stream (9, 3) differs from the
    // order in the index (3, 9).
    AdaptedBlock b9 = adapted(m, 9, {node(2, 3), node(0x80000001u, 1)}, {1, 0});
    AdaptedBlock b3 = adapted(m, 3, {node(5, 1)}, {0});
    b3.nodes[3] = 0x12345678u;  // slots beyond the count are written as they are
    b3.recency[3] = 0x77;
    ASSERT_EQ(0, f.WriteBGABlock(9, b9.nodes.data(), b9.recency.data(), b9.count));
    ASSERT_EQ(0, f.WriteBGABlock(3, b3.nodes.data(), b3.recency.data(), b3.count));
    // The second new block lies after the first: 20 + 1 × (12 + 5 × 4).
    ASSERT_EQ(2, f.GetIndexSize());
    EXPECT_EQ(3u, f.GetIndexEntry(0)->GetID());
    EXPECT_EQ(52u, f.GetIndexEntry(0)->GetStreamOffset());
    // Index entries of an adapted file carry no node count; the count stands in the head of the
    // block, where rewriting in place keeps it current.
    EXPECT_EQ(0u, f.GetIndexEntry(0)->GetNumUsedNodes());
    EXPECT_EQ(20u, f.GetIndexEntry(1)->GetStreamOffset());
    // An indexed id is written in place.
    b9 = adapted(m, 9, {node(2, 4), node(6, 1), node(0x80000001u, 1)}, {1, 0, 2});
    ASSERT_EQ(0, f.WriteBGABlock(9, b9.nodes.data(), b9.recency.data(), b9.count));
    EXPECT_EQ(2, f.GetIndexSize());
    // A count above dwMaxNodes is refused.
    EXPECT_EQ(kCFSErrWrite, f.WriteBGABlock(10, b9.nodes.data(), b9.recency.data(), m + 1));
    // dwBlocks is brought up to date only on request.
    ASSERT_EQ(1, f.UpdateBlockCountInFile());
    f.DeInit();
    const std::string data = readStream(p, BIGRAM_DATA_STREAM);
    // The blocks appear in the order they were first written, and block 9 holds its second
    // content. Block 3 keeps the odd values in its unused slot, so whole slots are compared, not
    // just the used ones.
    EXPECT_EQ(adaptedData(m, {b9, b3}), data);
    // The first 32 bytes are the 20-byte header and the head of the first block, spelled out here
    // without the helpers.
    EXPECT_EQ(le({2, 0, 0, 1, m}) + le({0xAAAAAAAAu, 9, 3}), data.substr(0, 32));
    // Reopened: the same blocks at the same places.
    EXPECT_EQ("max=4\n3@52 rc=0 5:1/0\n9@20 rc=0 2:4/1 6:1/0 2147483649:1/2\n", loadAdapted(p));
    // A new block after reopening goes after the last one.
    CBigramBuffer cache;
    // The same object is opened again after DeInit, this time on an existing file, and must take
    // its place for new blocks from what is already in the stream.
    ASSERT_EQ(1, f.InitExistingReadWrite(TestWidePath(p), &cache));
    EXPECT_EQ((int)kBigramAdaptedTempBlocks, cache.GetBlockCount());
    EXPECT_EQ(m, cache.GetNodesPerTemporaryBlock());
    AdaptedBlock b1 = adapted(m, 1, {node(1, 1)}, {0});
    ASSERT_EQ(0, f.WriteBGABlock(1, b1.nodes.data(), b1.recency.data(), 1));
    // With dwMaxNodes 4 a block takes 12 + 5 × 4 = 32 bytes, so the third one lies at 20 + 2 × 32
    // = 84, although its id sorts first in the index.
    EXPECT_EQ(84u, f.GetIndexEntry(f.FindIndexEntry(1))->GetStreamOffset());
}

TEST_F(BigramFileTest, NewAdaptedFileHeaderAndRoom) {
    const std::string p = path("v.bga");
    CBigramFile f;
    ASSERT_EQ(1, f.InitNewReadWrite(TestWidePath(p), 100));
    f.DeInit();
    // The stream itself holds just the header; the room made in the container does not count
    // towards its data size.
    EXPECT_EQ(le({0, 0, 0, 1, 100}), readStream(p, BIGRAM_DATA_STREAM));
    // Room for 2000 blocks was allocated: 100 × 10000 + 24020 bytes.
    struct stat st;
    ASSERT_EQ(0, stat(p.c_str(), &st));
    // A block of 100 slots takes 12 + 500 = 512 bytes; 2000 of them and the 20-byte header make
    // 1024020. The container may add bytes of its own, hence "at least".
    EXPECT_GE((long long)st.st_size, 1024020LL);
    // The allocated room must not be taken for blocks when the file is opened again.
    EXPECT_EQ("max=100\n", loadAdapted(p));
    // A bad dwMaxNodes is refused.
    EXPECT_EQ(0, f.InitNewReadWrite(TestWidePath(path("w.bga")), 0));
    EXPECT_EQ(0, f.InitNewReadWrite(TestWidePath(path("w.bga")), kBigramMaxNodesLimit + 1));
}

TEST_F(BigramFileTest, TemporaryFileIsReusedAndItsBlocksForgotten) {
    const std::string p = path("v.bgt");
    const unsigned int m = 2;
    AdaptedBlock a = adapted(m, 4, {node(1, 1)}, {0});
    AdaptedBlock b = adapted(m, 6, {node(2, 2), node(3, 3)}, {1, 0});
    {
        // The braces close the file: f goes out of scope before the same path is opened a second
        // time.
        CBigramFile f;
        ASSERT_EQ(1, f.InitTemp(TestWidePath(p), m));  // made anew
        ASSERT_EQ(0, f.WriteBGABlock(4, a.nodes.data(), a.recency.data(), a.count));
        ASSERT_EQ(0, f.WriteBGABlock(6, b.nodes.data(), b.recency.data(), b.count));
    }
    {
        CBigramFile f;
        ASSERT_EQ(1, f.InitTemp(TestWidePath(p), m));  // reused
        // Reuse keeps the file but not its blocks. Their bytes may still lie in the stream, yet
        // with an empty index no id leads to them, so the read of block 4 below is refused.
        EXPECT_EQ(0, f.GetIndexSize());
        unsigned int nodes[2];
        unsigned char recency[2];
        unsigned int n = 0;
        EXPECT_EQ(2, f.ReadBGABlock(4, nodes, &n, recency));
        // The next block overwrites the first old one.
        ASSERT_EQ(0, f.WriteBGABlock(6, b.nodes.data(), b.recency.data(), b.count));
        // In the first run block 6 lay second, at 20 + 22 = 42. Now it is the first block written
        // and takes offset 20, where block 4 used to be.
        EXPECT_EQ(20u, f.GetIndexEntry(0)->GetStreamOffset());
        ASSERT_EQ(0, f.ReadBGABlock(6, nodes, &n, recency));
        EXPECT_EQ(2u, n);
        EXPECT_EQ(node(3, 3), nodes[1]);
    }
    // A file that is not a bigram container is made anew.
    ASSERT_TRUE(TestWriteFile(p, "garbage"));
    CBigramFile f;
    ASSERT_EQ(1, f.InitTemp(TestWidePath(p), m));
    f.DeInit();
    // Unlike the other ways to open an existing file, InitTemp does not fail on bad content; it
    // replaces the file by an empty one.
    EXPECT_EQ(le({0, 0, 0, 1, m}), readStream(p, BIGRAM_DATA_STREAM));
}

// ---------------------------------------------------------------------------
// Permanent blocks and the index file

TEST_F(BigramFileTest, PermanentBlocksAtTheBoundary) {
    // Three nodes just fill dwMaxNodes 3 and stay temporary; a fourth makes the block permanent.
    // The two cases differ in that node alone.
    const std::vector<MainBlock> exact = {{3, {node(1, 1), node(2, 1), node(3, 1)}}};
    const std::vector<MainBlock> oneMore = {{3, {node(1, 1), node(2, 1), node(3, 1), node(4, 7)}}};
    ASSERT_NO_FATAL_FAILURE(writeMain(path("exact"), 3, exact));
    ASSERT_NO_FATAL_FAILURE(writeMain(path("more"), 3, oneMore));
    // The first 20 bytes are the header alone. Its second and third words, permanent blocks and
    // their nodes, are 0 and 0 here and 1 and 4 for the larger block.
    EXPECT_EQ(le({1, 0, 0, 0, 3}), readStream(path("exact.bgm"), BIGRAM_DATA_STREAM).substr(0, 20));
    EXPECT_EQ(le({1, 1, 4, 0, 3}), readStream(path("more.bgm"), BIGRAM_DATA_STREAM).substr(0, 20));
    EXPECT_EQ(0, CBigramFile::IsPermanent(3, 3));
    EXPECT_EQ(1, CBigramFile::IsPermanent(4, 3));
    EXPECT_EQ("max=3 blocks=50 perTemp=3\nindex 3@20#3 rc=0 1:1 2:1 3:1\n",
              loadMain(path("exact.bgm")));
    // The permanent block is loaded at open and stays first in the cache.
    EXPECT_EQ(
        "max=3 blocks=51 perTemp=3\ncache 0 perm id=3 at=0: 1:1 2:1 3:1 4:7\n"
        "index 3@20#4 rc=0 1:1 2:1 3:1 4:7\n",
        loadMain(path("more.bgm")));
}

TEST_F(BigramFileTest, LoadsTheSameWithWithoutAndWithADamagedIndexFile) {
    ASSERT_NO_FATAL_FAILURE(writeMain(path("m"), 3, kMainBlocks));
    // The text obtained with the writer's own index file is the yardstick: each row below must
    // load to exactly the same text.
    const std::string withIndex = loadMain(path("m.bgm"));
    EXPECT_EQ(
        "max=3 blocks=52 perTemp=3\n"
        "cache 0 perm id=5 at=0: 1:1 2:2 3:3 4:4\n"
        "cache 1 perm id=11 at=4: 1:1 3:1 5:1 7:1 9:1 2147483649:9\n"
        "index 2@20#2 rc=0 1:5 7:1\n"
        "index 5@40#4 rc=0 1:1 2:2 3:3 4:4\n"
        "index 9@68#1 rc=0 8:200\n"
        "index 11@84#6 rc=0 1:1 3:1 5:1 7:1 9:1 2147483649:9\n"
        "index 2147483652@120#0 rc=0\n",
        withIndex);
    const std::string index = readStream(path("m.bgi"), BIGRAM_INDEX_STREAM);
    std::vector<Entry> entries = mainIndex(kMainBlocks);
    // Makes sure the hand-made entries equal the real index before they are altered, so that each
    // altered copy differs from it just by the damage intended.
    ASSERT_EQ(indexData(entries), index);

    struct Row {
        const char *what;
        std::string bytes;  // the NWPINDEX stream; "<none>" for no index file
        const char *signature;
    };
    std::vector<Entry> duplicate = entries;
    // Two entries now have id 2 and none has id 5, while the number of entries still fits the
    // header.
    duplicate[1].id = duplicate[0].id;
    std::vector<Entry> outside = entries;
    outside[2].offset = 124;  // 124 + 12 + 4 > 132
    std::vector<Entry> beforeHeader = entries;
    // Offset 8 lies inside the 20-byte header, where no block can begin.
    beforeHeader[0].offset = 8;
    std::vector<Entry> hugeCount = entries;
    // Four bytes for each of 0x40000000 nodes make 2^32, which is 0 in 32-bit arithmetic. A size
    // worked out that way would seem to fit into the stream, so this row catches a bounds check
    // that overflows.
    hugeCount[3].count = 0x40000000u;
    // The four entries kept are correct in themselves, but the main file's header speaks of 5
    // blocks; taking this index would lose the last block.
    std::vector<Entry> fewer(entries.begin(), entries.begin() + 4);
    std::vector<Entry> unordered = entries;
    // The entries still describe real blocks, but 0x80000004 now comes before 5, which breaks the
    // ascending order a search by id depends on.
    std::swap(unordered[0], unordered[4]);
    const Row rows[] = {
        {"no index file", "<none>", BIGRAM_FILE_SIGN},
        {"duplicate id", indexData(duplicate), BIGRAM_FILE_SIGN},
        {"entry outside the stream", indexData(outside), BIGRAM_FILE_SIGN},
        {"entry inside the header", indexData(beforeHeader), BIGRAM_FILE_SIGN},
        {"huge node count", indexData(hugeCount), BIGRAM_FILE_SIGN},
        {"fewer entries than blocks", indexData(fewer), BIGRAM_FILE_SIGN},
        {"count above the entries", indexData(entries, 6), BIGRAM_FILE_SIGN},
        {"negative count", indexData(entries, -2), BIGRAM_FILE_SIGN},
        {"truncated entry", index.substr(0, index.size() - 3), BIGRAM_FILE_SIGN},
        {"empty stream", "", BIGRAM_FILE_SIGN},
        {"user id first", indexData(unordered), BIGRAM_FILE_SIGN},
        {"another signature", index, "TAVIXNWQ"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // Takes away the index file of the row before, or the writer's in the first round, so that
        // the row without an index file really has none.
        remove(path("m.bgi").c_str());
        if (row.bytes != "<none>") {
            ASSERT_NO_FATAL_FAILURE(
                writeContainer(path("m.bgi"), row.bytes, 1, BIGRAM_INDEX_STREAM, row.signature));
        }
        // A refused or absent index file is no reason to refuse the main file. The index is worked
        // out from the blocks of the main stream, and so agrees down to offsets and node counts.
        EXPECT_EQ(withIndex, loadMain(path("m.bgm")));
    }
}

TEST_F(BigramFileTest, IndexEntryPointingAtAnotherBlock) {
    ASSERT_NO_FATAL_FAILURE(writeMain(path("m"), 3, kMainBlocks));
    std::vector<Entry> entries = mainIndex(kMainBlocks);
    // Offset and count are swapped together, so each entry lies inside the stream and fits the
    // size of the block it points at. Only the id in the block's head disagrees, and the open does
    // not notice; the read does.
    std::swap(entries[0].offset, entries[2].offset);  // ids 2 and 9 swap places
    std::swap(entries[0].count, entries[2].count);
    ASSERT_NO_FATAL_FAILURE(
        writeContainer(path("m.bgi"), indexData(entries), 1, BIGRAM_INDEX_STREAM));
    CBigramFile file;
    CBigramBuffer cache;
    ASSERT_EQ(1, file.InitReadOnly(TestWidePath(path("m.bgm")), &cache));
    unsigned int nodes[8];
    // A recognisable value: it must still be there after both refused reads, which shows that n is
    // not touched on failure.
    unsigned int n = 77;
    EXPECT_EQ(2, file.ReadBGMBlock(2, nodes, 8, &n));
    EXPECT_EQ(2, file.ReadBGMBlock(9, nodes, 8, &n));
    EXPECT_EQ(77u, n);
    // The wrong entries spoil just their own blocks; block 5 can still be read through the same
    // open file.
    EXPECT_EQ(0, file.ReadBGMBlock(5, nodes, 8, &n));
    EXPECT_EQ(4u, n);
    // Too small a destination, an unknown id, missing arguments.
    EXPECT_EQ(2, file.ReadBGMBlock(5, nodes, 3, &n));
    EXPECT_EQ(2, file.ReadBGMBlock(6, nodes, 8, &n));
    EXPECT_EQ(2, file.ReadBGMBlock(5, nullptr, 8, &n));
    EXPECT_EQ(2, file.ReadBGMBlock(5, nodes, 8, nullptr));
    EXPECT_EQ(1, cache.CheckIntegrity());
}

// ---------------------------------------------------------------------------
// Refused files

TEST_F(BigramFileTest, VersionsAndSignatures) {
    // The data is valid in every row, so a refusal can come only from the version or the signature
    // of the container.
    const std::string data = mainData(3, kMainBlocks);
    struct Row {
        unsigned version;
        const char *signature;
        int ok;
    } rows[] = {{1, BIGRAM_FILE_SIGN, 1},
                {0, BIGRAM_FILE_SIGN, 0},
                {2, BIGRAM_FILE_SIGN, 0},
                {1, "Tavix", 0},
                {1, "TAVIXNWQ", 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::to_string(row.version) + " " + row.signature);
        ASSERT_NO_FATAL_FAILURE(
            writeContainer(path("m.bgm"), data, row.version, BIGRAM_DATA_STREAM, row.signature));
        std::string text = loadMain(path("m.bgm"));
        EXPECT_EQ(row.ok, text.find("<failed") == std::string::npos) << text;
        if (!row.ok) {
            // A wrong version or signature counts as bad content, not as a file that could not be
            // reached.
            EXPECT_EQ("<failed 2>", text);
        }
        // The same rows are run against an adapted file without blocks, whose text is just its
        // first line when it loads.
        ASSERT_NO_FATAL_FAILURE(writeContainer(path("v.bga"), adaptedData(2, {}), row.version,
                                               BIGRAM_DATA_STREAM, row.signature));
        text = loadAdapted(path("v.bga"));
        EXPECT_EQ(row.ok ? "max=2\n" : "<failed 2>", text);
    }
    // No NWPDATA stream.
    ASSERT_NO_FATAL_FAILURE(writeContainer(path("m.bgm"), data, 1, "NWPDATB"));
    // A container that opens but lacks the data stream under its proper name is invalid, not
    // missing.
    EXPECT_EQ("<failed 2>", loadMain(path("m.bgm")));
}

TEST_F(BigramFileTest, AdaptedBlockCountAboveMaxNodesIsRefused) {
    const unsigned int m = 2;
    AdaptedBlock good = adapted(m, 4, {node(1, 1), node(2, 1)}, {0, 1});
    AdaptedBlock bad = good;
    bad.count = 3;
    ASSERT_NO_FATAL_FAILURE(writeContainer(path("v.bga"), adaptedData(m, {good})));
    // A count equal to dwMaxNodes is still allowed; both slots are used here.
    EXPECT_EQ("max=2\n4@20 rc=0 1:1/0 2:1/1\n", loadAdapted(path("v.bga")));
    ASSERT_NO_FATAL_FAILURE(writeContainer(path("v.bga"), adaptedData(m, {good, bad})));
    EXPECT_EQ("<failed 2>", loadAdapted(path("v.bga")));

    // Changed behind the open file's back: the block read refuses it. Blocks
    // of 1512 bytes, so that the first one is no longer in the file's buffer.
    const unsigned int big = 300;
    ASSERT_NO_FATAL_FAILURE(
        writeContainer(path("w.bga"), adaptedData(big, {adapted(big, 4, {node(1, 1)}, {0}),
                                                        adapted(big, 6, {node(1, 1)}, {0})})));
    CBigramFile f;
    CBigramBuffer cache;
    ASSERT_EQ(1, f.InitExistingReadWrite(TestWidePath(path("w.bga")), &cache));
    std::string bytes = TestReadFile(path("w.bga"));
    // The place of the stream inside the container file is not worked out but found, by searching
    // the raw bytes for the whole head of block 4: marker, id and count.
    const std::string head = le({kBigramBlockMarker, 4, 1});
    size_t at = bytes.find(head);
    ASSERT_NE(std::string::npos, at);
    FILE *raw = fopen(path("w.bga").c_str(), "r+b");
    ASSERT_NE(nullptr, raw);
    // Steps over marker and id, four bytes each, to the count word of the block.
    ASSERT_EQ(0, fseek(raw, (long)at + 8, SEEK_SET));
    // 301 is one more than the 300 slots there are. It is written through a separate handle, so
    // the open file object learns nothing of the change.
    ASSERT_EQ(4u, fwrite(TestLE32(big + 1).data(), 1, 4, raw));
    // Closing pushes the bytes out of the C library's buffer; before that the read below might
    // still find the old count.
    ASSERT_EQ(0, fclose(raw));
    std::vector<unsigned int> nodes(big);
    std::vector<unsigned char> recency(big);
    // Set to a value that no block here holds, to show that a refused read leaves the count alone.
    unsigned int n = 99;
    EXPECT_EQ(2, f.ReadBGABlock(4, nodes.data(), &n, recency.data()));
    EXPECT_EQ(99u, n);
    // The refusal concerns one block only: block 6 reads normally from the same object afterwards.
    EXPECT_EQ(0, f.ReadBGABlock(6, nodes.data(), &n, recency.data()));
    EXPECT_EQ(1u, n);
}

TEST_F(BigramFileTest, DuplicateAdaptedBlockIsRefused) {
    const unsigned int m = 2;
    // Both copies are well formed and the header rightly says 2 blocks. The repeated id alone
    // makes the file invalid, since the index can hold an id just once.
    AdaptedBlock a = adapted(m, 4, {node(1, 1)}, {0});
    ASSERT_NO_FATAL_FAILURE(writeContainer(path("v.bga"), adaptedData(m, {a, a})));
    EXPECT_EQ("<failed 2>", loadAdapted(path("v.bga")));
}

// Every damage of a main and an adapted file fails cleanly (invalid) or
// loads a cache that holds together; none crashes.
TEST_F(BigramFileTest, DamagedFilesFailCleanly) {
    const std::string mainBytes = mainData(3, kMainBlocks);
    const unsigned int m = 2;
    // Two blocks of 12 + 5 × 2 = 22 bytes after the header, at offsets 20 and 42, the second with
    // a user-dictionary id.
    const std::string adaptedBytes =
        adaptedData(m, {adapted(m, 4, {node(1, 1)}, {0}),
                        adapted(m, 0x80000001u, {node(1, 1), node(9, 2)}, {1, 0})});
    struct Damage {
        std::string what;
        std::string bytes;
        bool adapted;
    };
    std::vector<Damage> damages;
    // Cuts at every length from 0 to one byte short, so the end falls within the header, within
    // block heads, within nodes and exactly between blocks.
    for (size_t n = 0; n < mainBytes.size(); ++n)
        damages.push_back({"main cut at " + std::to_string(n), mainBytes.substr(0, n), false});
    for (size_t n = 0; n < adaptedBytes.size(); ++n)
        damages.push_back({"adapted cut at " + std::to_string(n), adaptedBytes.substr(0, n), true});
    // Takes the string by value, so the intact bytes stay as they are for the next case. The four
    // bytes at the given place must lie inside the string, or its length would change.
    auto patched = [](std::string s, size_t at, unsigned int v) {
        s.replace(at, 4, TestLE32(v));
        return s;
    };
    // The values cover none, one, one more than the 5 blocks of the main file, the largest signed
    // number and the largest unsigned one; the last two are there for counts that overflow when
    // multiplied or read as signed.
    for (unsigned int v : {0u, 1u, 6u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        for (size_t field = 0; field < 5; ++field)
            damages.push_back({"main header " + std::to_string(field) + "=" + std::to_string(v),
                               patched(mainBytes, 4 * field, v), false});
        for (size_t field = 0; field < 5; ++field)
            damages.push_back({"adapted header " + std::to_string(field) + "=" + std::to_string(v),
                               patched(adaptedBytes, 4 * field, v), true});
        // The three words are marker, id and node count of each block.
        for (unsigned int offset : mainOffsets(kMainBlocks))
            for (size_t word = 0; word < 3; ++word)
                damages.push_back({"main block@" + std::to_string(offset) + " word " +
                                       std::to_string(word) + "=" + std::to_string(v),
                                   patched(mainBytes, offset + 4 * word, v), false});
        for (unsigned int offset : {20u, 42u})
            for (size_t word = 0; word < 3; ++word)
                damages.push_back({"adapted block@" + std::to_string(offset) + " word " +
                                       std::to_string(word) + "=" + std::to_string(v),
                                   patched(adaptedBytes, offset + 4 * word, v), true});
    }
    for (const Damage &d : damages) {
        SCOPED_TRACE(d.what);
        const std::string p = path(d.adapted ? "d.bga" : "d.bgm");
        ASSERT_NO_FATAL_FAILURE(writeContainer(p, d.bytes));
        // A case that loads is tested as well: the helpers check the cache's integrity and read
        // every indexed block, so a bad offset or count that got past the open would show there.
        std::string text = d.adapted ? loadAdapted(p) : loadMain(p);
        // Some patches write the value that was there already or change an id to another valid
        // one, so loading is allowed. If the open does fail, the reason must be the content.
        if (text.compare(0, 7, "<failed") == 0) {
            EXPECT_EQ("<failed 2>", text);
        }
    }
    // A few are not damage at all; the cut ones all fail.
    for (size_t n = 0; n < mainBytes.size(); ++n) {
        // The header promises 5 blocks, and even a cut of one byte breaks the last block's head,
        // so no shortened stream may load.
        ASSERT_NO_FATAL_FAILURE(writeContainer(path("d.bgm"), mainBytes.substr(0, n)));
        EXPECT_EQ("<failed 2>", loadMain(path("d.bgm"))) << n;
    }
    // Not a container at all.
    for (const std::string &bytes :
         {std::string(), std::string("TAVIXNWP"), mainBytes, std::string(100, '\xAA')}) {
        // Here the bytes are the whole file, with no container around them, so even a correct main
        // stream has to be refused.
        ASSERT_TRUE(TestWriteFile(path("r.bgm"), bytes));
        EXPECT_EQ("<failed 2>", loadMain(path("r.bgm")));
        ASSERT_TRUE(TestWriteFile(path("r.bga"), bytes));
        EXPECT_EQ("<failed 2>", loadAdapted(path("r.bga")));
    }
}

// ---------------------------------------------------------------------------
// Why an open failed

TEST_F(BigramFileTest, OpenFailureTellsMissingFromInvalid) {
    EXPECT_EQ("<failed 1>", loadMain(path("missing.bgm")));
    EXPECT_EQ("<failed 1>", loadAdapted(path("missing.bga")));
    // A folder where the file should be cannot be opened: not its content's fault.
    ASSERT_EQ(0, mkdir(path("dir.bga").c_str(), 0700));
    // What is at the path cannot be opened as a file, so nothing is known of its content and the
    // answer is the same as for a missing one.
    EXPECT_EQ("<failed 1>", loadAdapted(path("dir.bga")));
    ASSERT_EQ(0, mkdir(path("dir.bgm").c_str(), 0700));
    EXPECT_EQ("<failed 1>", loadMain(path("dir.bgm")));
    // An empty file is there to be read: invalid.
    ASSERT_TRUE(TestWriteFile(path("empty.bga"), ""));
    EXPECT_EQ("<failed 2>", loadAdapted(path("empty.bga")));
    ASSERT_TRUE(TestWriteFile(path("bad.bga"), "not a bigram file"));
    EXPECT_EQ("<failed 2>", loadAdapted(path("bad.bga")));
    ASSERT_TRUE(TestWriteFile(path("bad.bgm"), "not a bigram file"));
    EXPECT_EQ("<failed 2>", loadMain(path("bad.bgm")));
    // Unreadable for this user (root reads everything).
    if (geteuid() != 0) {
        ASSERT_NO_FATAL_FAILURE(writeContainer(path("locked.bga"), adaptedData(2, {})));
        ASSERT_EQ(0, chmod(path("locked.bga").c_str(), 0));
        EXPECT_EQ("<failed 1>", loadAdapted(path("locked.bga")));
        chmod(path("locked.bga").c_str(), 0600);
    }
    // A cache in use is released by a failed open too.
    CBigramFile f;
    CBigramBuffer cache;
    // Puts the cache to use first, so that the check after the failed open shows it was released
    // and not merely never set up.
    ASSERT_EQ(1, cache.Init(0, 0, 1, 1));
    EXPECT_EQ(0, f.InitExistingReadWrite(TestWidePath(path("missing.bga")), &cache));
    EXPECT_EQ(0, cache.IsInitialized());
    // A null path or cache.
    EXPECT_EQ(0, f.InitReadOnly(nullptr, &cache));
    EXPECT_EQ(kBigramOpenUnreachable, f.GetOpenFailure());
    // The file named here has bad content, yet the reason given is unreachable: the missing cache
    // decides before the content is judged.
    EXPECT_EQ(0, f.InitExistingReadWrite(TestWidePath(path("bad.bga")), nullptr));
    EXPECT_EQ(kBigramOpenUnreachable, f.GetOpenFailure());
}

// A read error while a valid file is opened must never make it look invalid:
// the manager would delete it.
TEST_F(BigramFileTest, ReadErrorsNeverMakeAValidFileInvalid) {
    const unsigned int m = 2;
    ASSERT_NO_FATAL_FAILURE(writeContainer(
        path("v.bga"), adaptedData(m, {adapted(m, 4, {node(1, 1)}, {0}),
                                       adapted(m, 7, {node(1, 1), node(2, 2)}, {1, 0})})));
    ASSERT_NO_FATAL_FAILURE(writeMain(path("m"), 3, kMainBlocks));
    // Both texts are taken before any fault is armed and serve as the truth for every round below.
    const std::string adaptedText = loadAdapted(path("v.bga"));
    const std::string mainText = loadMain(path("m.bgm"));
    for (PlatFileOp op : {kPlatFileOpOpen, kPlatFileOpRead, kPlatFileOpSeek}) {
        // Both kinds of file are tried because they open by different paths: the main file brings
        // its index file and permanent blocks with it, the adapted file is walked block by block.
        for (int isMain = 0; isMain <= 1; ++isMain) {
            int nFailed = 0;
            // Beyond the calls an open makes the fault never fires.
            for (int nth = 1; nth <= 150; ++nth) {
                SCOPED_TRACE("op " + std::to_string((int)op) + (isMain ? " main" : " adapted") +
                             " call " + std::to_string(nth));
                CBigramFile f;
                CBigramBuffer cache;
                // Makes the nth call of this operation fail. It is armed after the objects are set
                // up and cleared right after the open, so the fault can strike nowhere but in the
                // open.
                PlatFile_InjectFault(op, nth, EIO);
                int ok = isMain ? f.InitReadOnly(TestWidePath(path("m.bgm")), &cache)
                                : f.InitExistingReadWrite(TestWidePath(path("v.bga")), &cache);
                PlatFile_ClearFaults();
                if (!ok) {
                    ++nFailed;
                    // Checked for each failure by itself, so that a wrong reason is reported with
                    // the operation and call that caused it.
                    EXPECT_EQ(kBigramOpenUnreachable, f.GetOpenFailure());
                    continue;
                }
                // Closes the file before the helper opens the same path again.
                f.DeInit();
                std::string text = isMain ? loadMain(path("m.bgm")) : loadAdapted(path("v.bga"));
                // An open that succeeds in spite of the fault must not have changed the file on
                // the disk, for instance by rebuilding it from a partial read.
                EXPECT_EQ(isMain ? mainText : adaptedText, text);
            }
            // A single passing fault is overcome by reading the file again.
            EXPECT_EQ(0, nFailed);
        }
    }
}

// ---------------------------------------------------------------------------
// Blocks out of word-id order

TEST_F(BigramFileTest, BlocksOutOfOrderAreReordered) {
    // A main file written by hand: a temporary block out of order with a
    // repeated id, a permanent one with user ids first (the old order).
    const std::vector<MainBlock> blocks = {
        {2, {node(7, 1), node(1, 5), node(7, 9), node(3, 2)}},
        {5, {node(0x80000002u, 1), node(0x80000001u, 2), node(1, 3), node(2, 4), node(3, 5)}},
    };
    // With dwMaxNodes 4 the first block, of 4 nodes, is temporary and is sorted when it is read;
    // the second, of 5, is permanent and must already be sorted in the cache after the open.
    ASSERT_NO_FATAL_FAILURE(writeContainer(path("m.bgm"), mainData(4, blocks)));
    // Where an id is repeated its first node wins: 7:1 stays and 7:9 is dropped. The index still
    // says 4 nodes, the number in the file, although the read returns 3.
    EXPECT_EQ(
        "max=4 blocks=51 perTemp=4\n"
        "cache 0 perm id=5 at=0: 1:3 2:4 3:5 2147483649:2 2147483650:1\n"
        "index 2@20#4 rc=0 1:5 3:2 7:1\n"
        "index 5@48#5 rc=0 1:3 2:4 3:5 2147483649:2 2147483650:1\n",
        loadMain(path("m.bgm")));
    // A permanent block with a repeated id holds one node less.
    const std::vector<MainBlock> twice = {
        {5, {node(9, 1), node(1, 1), node(9, 2), node(4, 1), node(2, 1)}}};
    ASSERT_NO_FATAL_FAILURE(writeContainer(path("t.bgm"), mainData(3, twice)));
    // The first node for id 9 is kept again. The cache holds 4 nodes while the index keeps the
    // file's count of 5, so the two numbers may differ for a block with repeats.
    EXPECT_EQ(
        "max=3 blocks=51 perTemp=3\n"
        "cache 0 perm id=5 at=0: 1:1 2:1 4:1 9:1\n"
        "index 5@20#5 rc=0 1:1 2:1 4:1 9:1\n",
        loadMain(path("t.bgm")));
    // An adapted block: the recency bytes move with their nodes.
    const unsigned int m = 4;
    ASSERT_NO_FATAL_FAILURE(writeContainer(
        path("v.bga"),
        adaptedData(m, {adapted(m, 3, {node(0x80000001u, 1), node(6, 2), node(2, 3), node(6, 4)},
                                {0, 1, 2, 3})})));
    // Node 2:3 stood third and keeps its recency byte 2 after moving to the front. Of the two
    // nodes for id 6 the first stays, with its own byte 1.
    EXPECT_EQ("max=4\n3@20 rc=0 2:3/2 6:2/1 2147483649:1/0\n", loadAdapted(path("v.bga")));
}

// ---------------------------------------------------------------------------
// Index members

TEST_F(BigramFileTest, IndexMembers) {
    CBigramFile f;
    // The entries are inserted in mixed order and must come out sorted by unsigned id, which puts
    // 0x80000001 last. FindIndexEntry then returns the position in that order.
    EXPECT_EQ(1, f.InsertIndexEntry(new CBigramIndexEntry(0x80000001u, 100)));
    EXPECT_EQ(1, f.InsertIndexEntry(new CBigramIndexEntry(5, 40)));
    EXPECT_EQ(1, f.InsertIndexEntry(new CBigramIndexEntry(0x7FFFFFu, 60)));
    EXPECT_EQ(1, f.InsertIndexEntry(new CBigramIndexEntry(1, 20)));
    EXPECT_EQ(0, f.InsertIndexEntry(new CBigramIndexEntry(5, 80)));
    EXPECT_EQ(0, f.InsertIndexEntry(nullptr));
    ASSERT_EQ(4, f.GetIndexSize());
    const unsigned int ids[] = {1, 5, 0x7FFFFFu, 0x80000001u};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ids[i], f.GetIndexEntry(i)->GetID());
        EXPECT_EQ(i, f.FindIndexEntry(ids[i]));
    }
    // The refused second entry for id 5 had offset 80; the offset 40 shows that the first entry
    // was not replaced.
    EXPECT_EQ(40u, f.GetIndexEntry(1)->GetStreamOffset());
    EXPECT_EQ(-1, f.FindIndexEntry(2));
    EXPECT_EQ(-1, f.FindIndexEntry(0x80000000u));
    // Position 4 is one past the last entry. Positions out of range on either side give null, so a
    // caller may test the result instead of the bounds.
    EXPECT_EQ(nullptr, f.GetIndexEntry(4));
    EXPECT_EQ(nullptr, f.GetIndexEntry(-1));
    f.DumpIndex();
    EXPECT_EQ(1, f.ClearAll());
    EXPECT_EQ(0, f.GetIndexSize());
    // Nothing open: block members refuse.
    unsigned int nodes[2] = {0, 0};
    unsigned char recency[2] = {0, 0};
    unsigned int n = 0;
    // With nothing open each member refuses in its own way: the block reads return 2, the block
    // write returns a stream error code, and the members that answer yes or no return 0.
    EXPECT_EQ(2, f.ReadBGMBlock(1, nodes, 2, &n));
    EXPECT_EQ(2, f.ReadBGABlock(1, nodes, &n, recency));
    EXPECT_EQ(kCFSErrWrite, f.WriteBGABlock(1, nodes, recency, 1));
    EXPECT_EQ(0, f.WriteNWPHeader(0, 0, 0));
    EXPECT_EQ(0, f.UpdateBlockCountInFile());
    EXPECT_EQ(0, f.AttachStreamBuffer());
    EXPECT_EQ(0, f.CloseStreamBuffer());
    EXPECT_EQ(0, f.AppendNextWordBlockToStream(1, 0, nullptr));
    EXPECT_EQ(0, f.FinishMainFile());
    // Closing an object that never opened anything counts as success.
    EXPECT_EQ(1, f.DeInit());
}

TEST_F(BigramFileTest, StreamBufferRules) {
    const unsigned int m = 2;
    ASSERT_NO_FATAL_FAILURE(writeContainer(
        path("v.bga"), adaptedData(m, {adapted(m, 4, {node(3, 1), node(1, 2)}, {0, 1}),
                                       adapted(m, 6, {node(2, 2)}, {0})})));
    CBigramFile f;
    CBigramBuffer cache;
    ASSERT_EQ(1, f.InitExistingReadWrite(TestWidePath(path("v.bga")), &cache));
    // While the buffer is attached the stream is read through it in order: the header first, then
    // block after block. A second attach and a header write are refused until CloseStreamBuffer.
    ASSERT_EQ(1, f.AttachStreamBuffer());
    EXPECT_EQ(0, f.AttachStreamBuffer());
    EXPECT_EQ(0, f.WriteNWPHeader(1, 0, 0));
    unsigned int header[5];
    ASSERT_EQ(1, f.ReadHeaderFromBuffer(header));
    EXPECT_EQ(2u, header[0]);
    EXPECT_EQ(m, header[4]);
    unsigned int id = 0, n = 0, nodes[2];
    unsigned char recency[2];
    ASSERT_EQ(1, f.ReadNextBGABlockFromBuffer(&id, nodes, &n, recency));
    EXPECT_EQ(4u, id);
    ASSERT_EQ(2u, n);
    EXPECT_EQ(node(1, 2), nodes[0]);  // reordered with its recency byte
    EXPECT_EQ(1, recency[0]);
    ASSERT_EQ(1, f.ReadNextBGABlockFromBuffer(&id, nodes, &n, recency));
    EXPECT_EQ(6u, id);
    // After the last of the two blocks the next read reports the end with 0.
    EXPECT_EQ(0, f.ReadNextBGABlockFromBuffer(&id, nodes, &n, recency));
    EXPECT_EQ(1, f.CloseStreamBuffer());
    // The header write that was refused above is accepted once the buffer is closed.
    EXPECT_EQ(1, f.WriteNWPHeader(2, 0, 0));
}

// ---------------------------------------------------------------------------
// Failed writes

TEST_F(BigramFileTest, FailedMainFileWritesLeaveThePreviousFile) {
    const std::vector<MainBlock> older = {{3, {node(1, 1)}}};
    ASSERT_NO_FATAL_FAILURE(writeMain(path("m"), 3, older));
    const std::string oldMain = TestReadFile(path("m.bgm"));
    const std::string oldIndex = TestReadFile(path("m.bgi"));
    // An undisturbed run under another name supplies the bytes a successful write must give. Its
    // files are then removed, so that the folder check below sees only what belongs to m.
    ASSERT_NO_FATAL_FAILURE(writeMain(path("new"), 3, kMainBlocks));
    const std::string newMain = TestReadFile(path("new.bgm"));
    const std::string newIndex = TestReadFile(path("new.bgi"));
    remove(path("new.bgm").c_str());
    remove(path("new.bgi").c_str());
    const PlatFileOp ops[] = {kPlatFileOpOpen,  kPlatFileOpWrite, kPlatFileOpSeek,
                              kPlatFileOpFlush, kPlatFileOpClose, kPlatFileOpRename,
                              kPlatFileOpRead};
    for (PlatFileOp op : ops) {
        int nFailed = 0;
        bool done = false;
        // Each round fails a later call, until a run succeeds because the fault was overcome or
        // never reached. If no run succeeds before 500, done stays false and the test fails.
        for (int nth = 1; nth < 500 && !done; ++nth) {
            SCOPED_TRACE("op " + std::to_string((int)op) + " call " + std::to_string(nth));
            // Put the older files back.
            ASSERT_TRUE(TestWriteFile(path("m.bgm"), oldMain));
            ASSERT_TRUE(TestWriteFile(path("m.bgi"), oldIndex));
            PlatFile_InjectFault(op, nth, op == kPlatFileOpWrite ? ENOSPC : EIO);
            int ok = 0;
            {
                // The braces end the writer's life while the fault is still armed, so its own
                // cleaning up is put to the test as well.
                CBigramFile f;
                ok = f.InitCreateMode(TestWidePath(path("m")), 3, 1);
                for (size_t i = 0; ok && i < kMainBlocks.size(); ++i)
                    ok = f.AppendMainBlock(
                        kMainBlocks[i].id, (unsigned int)kMainBlocks[i].nodes.size(),
                        kMainBlocks[i].nodes.empty() ? nullptr : kMainBlocks[i].nodes.data());
                ok = ok && f.FinishMainFile();
            }
            // Must come before the files are read back, or the fault could strike the check
            // instead of the writer.
            PlatFile_ClearFaults();
            const std::string main = TestReadFile(path("m.bgm"));
            const std::string index = TestReadFile(path("m.bgi"));
            // Any leftover working file would appear here as an extra name. The index file is
            // taken out of the comparison because it may rightly be absent; its content is judged
            // further down.
            EXPECT_EQ(std::set<std::string>({"m.bgm"}), [&] {
                std::set<std::string> s = TestFilesIn(folder());
                s.erase("m.bgi");
                return s;
            }());
            if (ok) {
                EXPECT_EQ(newMain, main);
                EXPECT_EQ(newIndex, index);
                done = true;
                continue;
            }
            ++nFailed;
            if (main == oldMain) {
                // If the old main file is still in place its old index file must be too, since the
                // pair belongs together.
                EXPECT_EQ(oldIndex, index);
            } else {
                // The main file was replaced, its index file could not be:
                // no stale index file is left.
                EXPECT_EQ(newMain, main);
                EXPECT_EQ("<missing>", index);
            }
        }
        EXPECT_TRUE(done);
        // These two operations are certain to matter to writing a file, so at least one round must
        // have failed; otherwise the checks on failure would have proved nothing. For the other
        // operations no failure is demanded.
        if (op == kPlatFileOpWrite || op == kPlatFileOpRename) {
            EXPECT_GT(nFailed, 0);
        }
    }
}

TEST_F(BigramFileTest, FailedBlockWriteReturnsTheStreamCode) {
    CBigramFile f;
    ASSERT_EQ(1, f.InitNewReadWrite(TestWidePath(path("v.bga")), 2));
    const unsigned int nodes[2] = {node(1, 1), 0};
    const unsigned char recency[2] = {0, 0};
    // The block is written through the file's buffer: a failed write shows
    // at once or when the buffer is flushed; either way the code comes back.
    int nFailed = 0;
    // Every round uses a new id, so each write appends a block and none is rewritten in place, and
    // each round waits one write call longer before the fault strikes.
    for (int nth = 1; nth <= 5; ++nth) {
        PlatFile_InjectFault(kPlatFileOpWrite, nth, ENOSPC);
        int rc = f.WriteBGABlock(100 + nth, nodes, recency, 1);
        PlatFile_ClearFaults();
        if (rc != 0) {
            ++nFailed;
            // A full disk must be told apart from other write errors, so the exact code is
            // compared and not just its being nonzero.
            EXPECT_EQ(kCFSErrDiskFull, rc) << nth;
        }
    }
    // Buffering may let single rounds pass without touching the disk, but if none failed the code
    // would never have been checked.
    EXPECT_GT(nFailed, 0);
}

}  // namespace
