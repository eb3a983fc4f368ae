// Tests of the bigram cache (store/BigramBuffer.cpp): geometry and its
// failures, block slots and their flags, the least-recently-used choice and
// the 8-bit use counter, the node accessors, and the adaptation rule as
// tables: reinforcing (254, 255, the 199 rule), halving, inserting,
// evicting, recency bytes, refused pairs that change nothing, and mixed main
// and user ids in unsigned order.
#include "store/BigramBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Packs a follower the way the cache stores it: the id in bits 0 to 22 and bit 31, the frequency
// in the eight bits between. Nothing is masked here, so freq must be at most 255 (256 would spill
// into bit 31) and id must have bits 23 to 30 clear.
unsigned int node(unsigned int id, unsigned int freq) { return id | (freq << kBigramFreqShift); }

// A cache of tempBlocks temporary slots of perBlock nodes and no permanent
// blocks.
void initTemp(CBigramBuffer &c, unsigned int tempBlocks, unsigned int perBlock) {
    ASSERT_EQ(1, c.Init(0, 0, tempBlocks, perBlock));
    ASSERT_EQ(1, c.InitializeTemporaryCache());
}

// Puts a block with the given nodes and recency bytes into slot h.
void fill(CBigramBuffer &c, int h, unsigned int id, const std::vector<unsigned int> &nodes,
          const std::vector<unsigned char> &recency) {
    unsigned int *p = nullptr;
    unsigned char *r = nullptr;
    ASSERT_EQ(1, c.GetBlockPointer(h, &p));
    ASSERT_EQ(1, c.GetRecencyPointer(h, &r));
    ASSERT_EQ(nodes.size(), recency.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        p[i] = nodes[i];
        r[i] = recency[i];
    }
    // Sets the id and the used count and marks the slot occupied, but leaves the changed flag
    // alone. A "dirty" seen later in a test therefore comes from AdaptBigram and not from this
    // set-up.
    ASSERT_EQ(1, c.SetBlockInfo(h, id, (unsigned int)nodes.size()));
}

// The block in slot h as "id:freq/recency ..." plus its flags.
std::string describe(CBigramBuffer &c, int h) {
    unsigned int id = 0, location = 0, n = 0;
    if (!c.GetBlockInfo(h, &id, &location, &n)) return "<none>";
    unsigned int *p = nullptr;
    unsigned char *r = nullptr;
    c.GetBlockPointer(h, &p);
    c.GetRecencyPointer(h, &r);
    std::string s = "[" + std::to_string(id) + (c.IsDirty(h) ? " dirty" : "") + "]";
    for (unsigned int i = 0; i < n; ++i)
        s += " " + std::to_string(CBigramBuffer::GetIDHelper(p[i])) + ":" +
             std::to_string(CBigramBuffer::GetFreqHelper(p[i])) + "/" + std::to_string(r[i]);
    return s;
}

// The whole node and recency areas of every slot, for before/after checks.
std::string snapshot(CBigramBuffer &c) {
    std::string s;
    for (int h = 0; h < c.GetBlockCount(); ++h) {
        unsigned int id = 0, location = 0, n = 0;
        c.GetBlockInfo(h, &id, &location, &n);
        s += std::to_string(h) + ":" + std::to_string(id) + "," + std::to_string(location) + "," +
             std::to_string(n) + "," + std::to_string(c.IsOccupied(h)) +
             std::to_string(c.IsDirty(h)) + std::to_string(c.IsPermanent(h)) + "|";
        unsigned int *p = nullptr;
        unsigned char *r = nullptr;
        c.GetBlockPointer(h, &p);
        c.GetRecencyPointer(h, &r);
        // A temporary slot is read to its full size, so a stray write behind the used nodes shows
        // up too. A permanent block is read only up to its used count, because the nodes behind it
        // can belong to the next block.
        unsigned int cap = c.IsPermanent(h) ? n : c.GetNodesPerTemporaryBlock();
        for (unsigned int i = 0; i < cap; ++i)
            s += std::to_string(p[i]) + "/" + std::to_string(r[i]) + " ";
        s += "\n";
    }
    return s;
}

// ---------------------------------------------------------------------------
// Set-up

TEST(BigramBuffer, StartsEmptyAndUninitialized) {
    CBigramBuffer c;
    EXPECT_EQ(0, c.IsInitialized());
    EXPECT_EQ(0, c.GetBlockCount());
    // A value other than -1, to prove that a failed FindBlock writes -1 itself.
    int h = 7;
    EXPECT_EQ(0, c.FindBlock(1, &h));
    EXPECT_EQ(-1, h);
    EXPECT_EQ(0, c.AdaptBigram(1, 2));
    EXPECT_EQ(0, c.InitializeTemporaryCache());
    unsigned int start = 0;
    EXPECT_EQ(0, c.CommitSpace(1, &start));
    EXPECT_EQ(1, c.DeInit());
    EXPECT_EQ(1, c.CheckIntegrity());
}

TEST(BigramBuffer, GeometryOfPermanentAndTemporaryBlocks) {
    CBigramBuffer c;
    // Two permanent blocks with 7 nodes together, then three temporary slots of 4 nodes: 5 records
    // and 7 + 3 * 4 = 19 nodes in all.
    ASSERT_EQ(1, c.Init(2, 7, 3, 4));
    EXPECT_EQ(1, c.IsInitialized());
    EXPECT_EQ(4u, c.GetNodesPerTemporaryBlock());
    unsigned int a = 99, b = 99;
    // Space is handed out front to back, so the second request starts where the first one of 5
    // nodes ended.
    ASSERT_EQ(1, c.CommitSpace(5, &a));
    ASSERT_EQ(1, c.CommitSpace(2, &b));
    EXPECT_EQ(0u, a);
    EXPECT_EQ(5u, b);
    int ha = -1, hb = -1;
    ASSERT_EQ(1, c.AddPermanentCacheNode(10, a, 5, &ha));
    ASSERT_EQ(1, c.AddPermanentCacheNode(20, b, 2, &hb));
    EXPECT_EQ(0, ha);
    EXPECT_EQ(1, hb);
    // The temporary slots come after the permanent blocks in both table and node area, so the
    // permanent ones are committed and added first.
    ASSERT_EQ(1, c.InitializeTemporaryCache());
    ASSERT_EQ(5, c.GetBlockCount());
    // Gives the first block the ids 1 to 5 and the second 1 and 2. CheckIntegrity below needs ids
    // that rise strictly within each occupied block; equal ids would fail it.
    for (unsigned int i = 0; i < 7; ++i) ASSERT_EQ(1, c.SetIDAtLocation(i, i % 5 + 1));
    // Each row is id, location and used count. The free slots start at 7, 11 and 15, four nodes
    // apart, and the last one ends at 19, the end of the node area.
    const unsigned int expected[5][3] = {{10, 0, 5}, {20, 5, 2}, {0, 7, 0}, {0, 11, 0}, {0, 15, 0}};
    for (int h = 0; h < 5; ++h) {
        unsigned int id = 1, location = 1, n = 1;
        ASSERT_EQ(1, c.GetBlockInfo(h, &id, &location, &n));
        EXPECT_EQ(expected[h][0], id) << h;
        EXPECT_EQ(expected[h][1], location) << h;
        EXPECT_EQ(expected[h][2], n) << h;
        EXPECT_EQ(h < 2 ? 1 : 0, c.IsPermanent(h));
        EXPECT_EQ(h < 2 ? 1 : 0, c.IsOccupied(h));
    }
    // The node area is used up: nothing more to commit.
    unsigned int s = 0;
    // All 19 nodes are committed by now, so one more is refused, while a request for none still
    // succeeds.
    EXPECT_EQ(0, c.CommitSpace(1, &s));
    EXPECT_EQ(1, c.CommitSpace(0, &s));
    EXPECT_EQ(1, c.CheckIntegrity());
    // Pointers follow the locations.
    unsigned int *p0 = nullptr, *p3 = nullptr;
    unsigned char *r0 = nullptr, *r3 = nullptr;
    ASSERT_EQ(1, c.GetBlockPointer(0, &p0));
    ASSERT_EQ(1, c.GetBlockPointer(3, &p3));
    ASSERT_EQ(1, c.GetRecencyPointer(0, &r0));
    ASSERT_EQ(1, c.GetRecencyPointer(3, &r3));
    // Slot 3 is the second temporary one, at location 7 + 4 = 11. Nodes and recency bytes share
    // the same index, hence the same distance in both areas.
    EXPECT_EQ(11, p3 - p0);
    EXPECT_EQ(11, r3 - r0);
    EXPECT_EQ(1, c.DeInit());
    EXPECT_EQ(0, c.IsInitialized());
    EXPECT_EQ(0, c.GetBlockCount());
}

TEST(BigramBuffer, InitFailures) {
    CBigramBuffer c;
    // Sizes beyond the limits are refused as an allocation problem.
    EXPECT_EQ(0, c.Init(0, kBigramCacheMaxNodes, 1, 1));
    EXPECT_EQ(0, c.IsInitialized());
    EXPECT_EQ(0, c.Init(kBigramCacheMaxBlocks, 0, 1, 0));
    // Multiplied in 32 bits, these two sizes would wrap round to 1 and look harmless, so the
    // limits must hold without relying on such a product.
    EXPECT_EQ(0, c.Init(0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu));
    // A new Init releases the previous cache.
    ASSERT_EQ(1, c.Init(0, 0, 2, 3));
    ASSERT_EQ(1, c.InitializeTemporaryCache());
    ASSERT_EQ(1, c.Init(0, 0, 1, 1));
    // The two slots of the earlier cache are gone, and the new one has none until
    // InitializeTemporaryCache is called.
    EXPECT_EQ(0, c.GetBlockCount());
    // An empty cache is still a cache.
    ASSERT_EQ(1, c.Init(0, 0, 0, 0));
    EXPECT_EQ(1, c.InitializeTemporaryCache());
    EXPECT_EQ(0, c.GetBlockCount());
}

TEST(BigramBuffer, TableFullAndNodeAreaTooSmall) {
    {
        // Table full: the permanent record takes the only temporary record's place.
        CBigramBuffer c;
        // Room for a single record, planned as a temporary one, and for 3 + 2 = 5 nodes. After the
        // permanent block 2 nodes are still free, so only the table can be the reason for the
        // refusal below.
        ASSERT_EQ(1, c.Init(0, 3, 1, 2));
        unsigned int at = 0;
        int h = -1;
        ASSERT_EQ(1, c.CommitSpace(3, &at));
        ASSERT_EQ(1, c.AddPermanentCacheNode(5, at, 3, &h));
        const std::string before = snapshot(c);
        EXPECT_EQ(0, c.InitializeTemporaryCache());
        EXPECT_EQ(before, snapshot(c));
        EXPECT_EQ(1, c.GetBlockCount());
        int h2 = -1;
        // Asks for no nodes at all, so that the full table is what stops it.
        EXPECT_EQ(0, c.AddPermanentCacheNode(6, at, 0, &h2));
        NWP_CACHE_BLOCK_INFO info = {0, 0, 0, 0, 0};
        EXPECT_EQ(0, c.AddTemporaryCacheNode(info, &h2));
        EXPECT_EQ(-1, h2);
    }
    {
        // Node area too small: permanent nodes beyond what Init was told.
        CBigramBuffer c;
        // The node area holds 3 + 2 * 4 = 11 nodes. The permanent block takes 6 instead of 3,
        // which leaves 5 where the two slots need 8.
        ASSERT_EQ(1, c.Init(1, 3, 2, 4));
        unsigned int at = 0;
        int h = -1;
        ASSERT_EQ(1, c.CommitSpace(6, &at));
        ASSERT_EQ(1, c.AddPermanentCacheNode(5, at, 6, &h));
        const std::string before = snapshot(c);
        EXPECT_EQ(0, c.InitializeTemporaryCache());
        // One slot of 4 would still have fitted into the 5 nodes left, yet none is added: the
        // temporary slots are set up all together or not at all.
        EXPECT_EQ(before, snapshot(c));
        EXPECT_EQ(1, c.GetBlockCount());
        // A permanent record for nodes not committed is refused.
        EXPECT_EQ(0, c.AddPermanentCacheNode(7, 4, 3, &h));
    }
}

TEST(BigramBuffer, AddTemporaryCacheNodeRefusesASlotOutsideTheNodeArea) {
    CBigramBuffer c;
    ASSERT_EQ(1, c.Init(0, 0, 3, 4));
    unsigned int at = 0;
    // Only 8 of the 12 nodes are committed, and the check goes by the committed ones: a slot at 6
    // would end at 10, inside the area but beyond what was handed out.
    ASSERT_EQ(1, c.CommitSpace(8, &at));
    int h = -1;
    NWP_CACHE_BLOCK_INFO outside = {1, 6, 0, kBigramBlockOccupied, 0};  // 6 + 4 > 8
    EXPECT_EQ(0, c.AddTemporaryCacheNode(outside, &h));
    NWP_CACHE_BLOCK_INFO tooMany = {1, 0, 5, kBigramBlockOccupied, 0};  // 5 > 4 nodes
    EXPECT_EQ(0, c.AddTemporaryCacheNode(tooMany, &h));
    NWP_CACHE_BLOCK_INFO fits = {1, 4, 4, kBigramBlockOccupied, 0};
    // The record below claims four used nodes, so they need rising ids before CheckIntegrity looks
    // at them.
    for (unsigned int i = 4; i < 8; ++i) ASSERT_EQ(1, c.SetIDAtLocation(i, i));
    EXPECT_EQ(1, c.AddTemporaryCacheNode(fits, &h));
    EXPECT_EQ(0, h);
    EXPECT_EQ(1, c.CheckIntegrity());
}

TEST(BigramBuffer, HandlesOutOfRange) {
    CBigramBuffer c;
    ASSERT_NO_FATAL_FAILURE(initTemp(c, 2, 3));
    unsigned int *p = nullptr;
    unsigned char *r = nullptr;
    unsigned int id = 5, location = 5, n = 5;
    // With two slots the valid handles are 0 and 1; 2 is the first one past the end.
    for (int h : {-1, 2, 1000}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(0, c.GetBlockPointer(h, &p));
        EXPECT_EQ(nullptr, p);
        EXPECT_EQ(0, c.GetRecencyPointer(h, &r));
        EXPECT_EQ(nullptr, r);
        EXPECT_EQ(0, c.GetBlockInfo(h, &id, &location, &n));
        // A refused call leaves the caller's variables as they were.
        EXPECT_EQ(5u, id);
        EXPECT_EQ(0, c.SetBlockInfo(h, 1, 1));
        EXPECT_EQ(0, c.IsOccupied(h));
        EXPECT_EQ(0, c.SetOccupied(h, 1));
        EXPECT_EQ(0, c.IsDirty(h));
        EXPECT_EQ(0, c.SetDirty(h, 1));
        EXPECT_EQ(0, c.IsPermanent(h));
        EXPECT_EQ(0, c.MarkMostRecentlyUsedBlock(h));
    }
    // Missing out-parameters.
    EXPECT_EQ(0, c.GetBlockInfo(0, nullptr, &location, &n));
    EXPECT_EQ(0, c.GetBlockInfo(0, &id, nullptr, &n));
    EXPECT_EQ(0, c.GetBlockInfo(0, &id, &location, nullptr));
    // A used count above the slot is refused.
    EXPECT_EQ(0, c.SetBlockInfo(0, 1, 4));
    EXPECT_EQ(1, c.SetBlockInfo(0, 1, 3));
}

TEST(BigramBuffer, FlagsOccupiedAndDirty) {
    CBigramBuffer c;
    ASSERT_NO_FATAL_FAILURE(initTemp(c, 2, 3));
    EXPECT_EQ(0, c.IsOccupied(0));
    // Storing the block is enough to make the slot occupied; no separate SetOccupied is needed.
    ASSERT_EQ(1, c.SetBlockInfo(0, 9, 2));
    EXPECT_EQ(1, c.IsOccupied(0));
    EXPECT_EQ(0, c.IsDirty(0));
    ASSERT_EQ(1, c.SetDirty(0, 1));
    EXPECT_EQ(1, c.IsDirty(0));
    // SetBlockInfo does not touch the changed flag.
    ASSERT_EQ(1, c.SetBlockInfo(0, 10, 1));
    EXPECT_EQ(1, c.IsDirty(0));
    ASSERT_EQ(1, c.SetOccupied(0, 0));
    EXPECT_EQ(0, c.IsOccupied(0));
    EXPECT_EQ(1, c.IsDirty(0));
    ASSERT_EQ(1, c.SetDirty(0, 0));
    EXPECT_EQ(0, c.IsDirty(0));
}

// ---------------------------------------------------------------------------
// Finding blocks

TEST(BigramBuffer, FindBlockAndNextAvailableSpace) {
    CBigramBuffer c;
    // Slot 0 becomes the permanent block and slots 1 to 3 the temporary ones.
    ASSERT_EQ(1, c.Init(1, 5, 3, 2));
    unsigned int at = 0;
    int h = -1;
    ASSERT_EQ(1, c.CommitSpace(5, &at));
    ASSERT_EQ(1, c.AddPermanentCacheNode(40, at, 5, &h));
    ASSERT_EQ(1, c.InitializeTemporaryCache());
    // The permanent block is found, and is never a free slot.
    ASSERT_EQ(1, c.FindBlock(40, &h));
    EXPECT_EQ(0, h);
    ASSERT_EQ(1, c.GetNextAvailableSpace(&h));
    EXPECT_EQ(1, h);
    // A block without nodes still counts as occupied. Using slots 1 and 3 leaves a gap at 2, which
    // the search for a free slot has to find.
    ASSERT_EQ(1, c.SetBlockInfo(1, 7, 0));
    ASSERT_EQ(1, c.SetBlockInfo(3, 7, 0));
    ASSERT_EQ(1, c.GetNextAvailableSpace(&h));
    EXPECT_EQ(2, h);
    // The first occupied block of the id, in table order.
    ASSERT_EQ(1, c.FindBlock(7, &h));
    EXPECT_EQ(1, h);
    ASSERT_EQ(1, c.SetOccupied(1, 0));
    ASSERT_EQ(1, c.FindBlock(7, &h));
    EXPECT_EQ(3, h);
    // A free slot's old id is not found.
    h = 5;
    ASSERT_EQ(1, c.SetOccupied(3, 0));
    EXPECT_EQ(0, c.FindBlock(7, &h));
    EXPECT_EQ(-1, h);
    // No free slot left.
    for (int k = 1; k <= 3; ++k) ASSERT_EQ(1, c.SetBlockInfo(k, 100 + k, 0));
    // Unlike FindBlock, which writes -1 when it fails, GetNextAvailableSpace leaves the handle
    // untouched.
    h = 77;
    EXPECT_EQ(0, c.GetNextAvailableSpace(&h));
    EXPECT_EQ(77, h);
}

TEST(BigramBuffer, LeastRecentlyUsedIsNeverPermanentOrFree) {
    CBigramBuffer c;
    ASSERT_EQ(1, c.Init(1, 3, 3, 2));
    unsigned int at = 0;
    int h = -1;
    ASSERT_EQ(1, c.CommitSpace(3, &at));
    ASSERT_EQ(1, c.AddPermanentCacheNode(40, at, 3, &h));
    ASSERT_EQ(1, c.InitializeTemporaryCache());
    // Only a permanent block and free slots: none qualifies.
    h = 9;
    EXPECT_EQ(0, c.FindLeastRecentlyUsed(&h));
    EXPECT_EQ(9, h);
    // The permanent block keeps its stamp: marking it changes nothing.
    EXPECT_EQ(1, c.MarkMostRecentlyUsedBlock(0));
    // Slot 2 is now the only occupied temporary block. It is the choice even though it has just
    // been marked, since neither the permanent block nor the free slots 1 and 3 compete.
    ASSERT_EQ(1, c.SetBlockInfo(2, 5, 0));
    ASSERT_EQ(1, c.MarkMostRecentlyUsedBlock(2));
    ASSERT_EQ(1, c.FindLeastRecentlyUsed(&h));
    EXPECT_EQ(2, h);
}

TEST(BigramBuffer, LeastRecentlyUsedOrderAndEqualAges) {
    CBigramBuffer c;
    ASSERT_NO_FATAL_FAILURE(initTemp(c, 4, 2));
    // Never marked: all of age 0, the last one wins.
    for (int k = 0; k < 4; ++k) ASSERT_EQ(1, c.SetBlockInfo(k, 10 + k, 0));
    int h = -1;
    ASSERT_EQ(1, c.FindLeastRecentlyUsed(&h));
    EXPECT_EQ(3, h);
    // Marked in the order 2, 0, 3, 1: slot 2 is the oldest.
    for (int k : {2, 0, 3, 1}) ASSERT_EQ(1, c.MarkMostRecentlyUsedBlock(k));
    ASSERT_EQ(1, c.FindLeastRecentlyUsed(&h));
    EXPECT_EQ(2, h);
    // Slot 2 gets stamp 5 and age 0, which leaves slot 0, with stamp 2 and age 3, as the oldest.
    ASSERT_EQ(1, c.MarkMostRecentlyUsedBlock(2));
    ASSERT_EQ(1, c.FindLeastRecentlyUsed(&h));
    EXPECT_EQ(0, h);
}

// Ages are the counter minus the stamp, modulo 256. The order therefore holds only while a block
// is fewer than 256 marks old; the last step here pins down what happens at exactly 256.
TEST(BigramBuffer, UseCounterWrapsAtEightBits) {
    CBigramBuffer c;
    ASSERT_NO_FATAL_FAILURE(initTemp(c, 2, 2));
    ASSERT_EQ(1, c.SetBlockInfo(0, 1, 0));
    ASSERT_EQ(1, c.SetBlockInfo(1, 2, 0));
    ASSERT_EQ(1, c.MarkMostRecentlyUsedBlock(0));  // counter 1, stamp 1
    for (int i = 0; i < 254; ++i) ASSERT_EQ(1, c.MarkMostRecentlyUsedBlock(1));  // counter 255
    int h = -1;
    ASSERT_EQ(1, c.FindLeastRecentlyUsed(&h));
    EXPECT_EQ(0, h);                               // age 254 against 0
    ASSERT_EQ(1, c.MarkMostRecentlyUsedBlock(1));  // counter wraps to 0
    ASSERT_EQ(1, c.FindLeastRecentlyUsed(&h));
    EXPECT_EQ(0, h);                               // age (0 - 1) & 255 = 255
    ASSERT_EQ(1, c.MarkMostRecentlyUsedBlock(1));  // counter 1: block 0 looks new again
    ASSERT_EQ(1, c.FindLeastRecentlyUsed(&h));
    EXPECT_EQ(1, h);  // both of age 0: the later one
}

// ---------------------------------------------------------------------------
// Nodes

TEST(BigramBuffer, NodeHelpers) {
    unsigned int n = node(0x12345, 77);
    EXPECT_EQ(0x12345u, CBigramBuffer::GetIDHelper(n));
    EXPECT_EQ(77u, CBigramBuffer::GetFreqHelper(n));
    // A user id keeps bit 31.
    ASSERT_EQ(1, CBigramBuffer::SetIDHelper(&n, 0x80000005u));
    EXPECT_EQ(0x80000005u, CBigramBuffer::GetIDHelper(n));
    EXPECT_EQ(77u, CBigramBuffer::GetFreqHelper(n));
    ASSERT_EQ(1, CBigramBuffer::SetFreqHelper(&n, 255));
    EXPECT_EQ(0x80000005u, CBigramBuffer::GetIDHelper(n));
    EXPECT_EQ(255u, CBigramBuffer::GetFreqHelper(n));
    // Refused, node unchanged.
    const unsigned int before = n;
    // Each of these ids has at least one bit in the frequency field, bits 23 to 30: the lowest bit
    // alone, the highest alone, all eight, and all eight together with bit 31.
    for (unsigned int id : {0x00800000u, 0x40000000u, 0x7F800000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(0, CBigramBuffer::SetIDHelper(&n, id)) << std::hex << id;
        EXPECT_EQ(before, n);
    }
    // 256 needs a ninth bit, which would land in bit 31 and turn a main id into a user id.
    EXPECT_EQ(0, CBigramBuffer::SetFreqHelper(&n, 256));
    EXPECT_EQ(before, n);
    EXPECT_EQ(0, CBigramBuffer::SetIDHelper(nullptr, 1));
    EXPECT_EQ(0, CBigramBuffer::SetFreqHelper(nullptr, 1));
    // Unsigned order: main ids before user ids.
    EXPECT_EQ(-1, CBigramBuffer::CompareIDs(5, 6));
    EXPECT_EQ(0, CBigramBuffer::CompareIDs(6, 6));
    EXPECT_EQ(1, CBigramBuffer::CompareIDs(7, 6));
    // A signed comparison would reverse this pair, as 0x80000000 would be negative. Blocks are
    // kept and searched in this order, so both must use the same unsigned rule.
    EXPECT_EQ(-1, CBigramBuffer::CompareIDs(0x007FFFFFu, 0x80000000u));
    EXPECT_EQ(1, CBigramBuffer::CompareIDs(0x80000001u, 0x80000000u));
}

TEST(BigramBuffer, NodeAccessorsAtLocations) {
    CBigramBuffer c;
    ASSERT_NO_FATAL_FAILURE(initTemp(c, 2, 2));  // 4 committed nodes
    ASSERT_EQ(1, c.SetIDAtLocation(3, 0x80000009u));
    ASSERT_EQ(1, c.SetFreqAtLocation(3, 200));
    EXPECT_EQ(0x80000009u, c.GetIDAtLocation(3));
    EXPECT_EQ(200u, c.GetFreqAtLocation(3));
    // The id too high is refused and the node is kept whole.
    EXPECT_EQ(0, c.SetIDAtLocation(3, 0x00800001u));
    EXPECT_EQ(0x80000009u, c.GetIDAtLocation(3));
    EXPECT_EQ(200u, c.GetFreqAtLocation(3));
    // Changing the frequency keeps the id and the other way round.
    ASSERT_EQ(1, c.SetFreqAtLocation(3, 1));
    EXPECT_EQ(0x80000009u, c.GetIDAtLocation(3));
    ASSERT_EQ(1, c.SetIDAtLocation(3, 4));
    EXPECT_EQ(1u, c.GetFreqAtLocation(3));
    // Beyond the committed nodes.
    EXPECT_EQ(0u, c.GetIDAtLocation(4));
    EXPECT_EQ(0u, c.GetFreqAtLocation(4));
    EXPECT_EQ(0, c.SetIDAtLocation(4, 1));
    EXPECT_EQ(0, c.SetFreqAtLocation(4, 1));
    EXPECT_EQ(0, c.SetFreqAtLocation(0, 256));
}

// ---------------------------------------------------------------------------
// Adapting

struct AdaptRow {
    const char *what;
    std::vector<unsigned int> nodes;     // the block before
    std::vector<unsigned char> recency;  // its recency bytes
    unsigned int next;                   // the follower learned
    const char *after;                   // describe() afterwards
    // Comes last with a default so that most rows can leave it out; a struct with such a default
    // can still be brace-initialized from C++14 on.
    unsigned int perBlock = 0;           // slot size; 0 for two more than the nodes
};

TEST(BigramBuffer, AdaptTable) {
    // Nine and eight followers at 200 or more besides node 5 at 199.
    std::vector<unsigned int> nine, eight;
    std::vector<unsigned char> r10(10, 0), r9(9, 0);
    for (unsigned int i = 0; i < 9; ++i) nine.push_back(node(10 + i, 200 + i));
    // Id 5 goes in front because it is below 10, which keeps the order. The block then has ten
    // nodes: 5 at 199 and nine others at 200 to 208.
    nine.insert(nine.begin(), node(5, 199));
    for (unsigned int i = 0; i < 8; ++i) eight.push_back(node(10 + i, 200 + i));
    eight.insert(eight.begin(), node(5, 199));
    // Recency 0 is the newest. Reinforcing a follower raises only the bytes below its old one:
    // with 0, 3, 1, 255 and the second node reinforced, 0 and 1 become 1 and 2, its own 3 becomes
    // 0, and 255 stays. Inserting raises all the others by one, up to 255. In a full block the
    // node with the highest byte makes room first: of 3, 9, 9, 1 the first 9 goes and the rest
    // become 4, 10, 2. Halving rounds down but not below 1, so 9 gives 4 and 0 gives 1.
    const AdaptRow rows[] = {
        {"254 becomes 255 without halving",
         {node(3, 2), node(5, 254)},
         {0, 1},
         5,
         "[1 dirty] 3:2/1 5:255/0"},
        {"255 halves the block, then 128",
         {node(3, 2), node(5, 255)},
         {0, 1},
         5,
         "[1 dirty] 3:1/1 5:128/0"},
        {"halving: 0 and 1 give 1, 3 gives 1, 9 gives 4",
         {node(2, 0), node(3, 1), node(4, 3), node(6, 9), node(7, 255)},
         {4, 3, 2, 1, 0},
         7,
         "[1 dirty] 2:1/4 3:1/3 4:1/2 6:4/1 7:128/0"},
        {"199 with nine others at 200 or more: halved, 100", nine, r10, 5,
         "[1 dirty] 5:100/0 10:100/0 11:100/0 12:101/0 13:101/0 14:102/0 15:102/0 16:103/0 "
         "17:103/0 18:104/0"},
        {"199 with eight others at 200 or more: 200, not halved", eight, r9, 5,
         "[1 dirty] 5:200/0 10:200/0 11:201/0 12:202/0 13:203/0 14:204/0 15:205/0 16:206/0 "
         "17:207/0"},
        {"198 is never halved",
         {node(5, 198), node(6, 255)},
         {1, 0},
         5,
         "[1 dirty] 5:199/0 6:255/1"},
        {"reinforcing raises only the recency bytes below its own",
         {node(2, 1), node(3, 1), node(4, 1), node(5, 1)},
         {0, 3, 1, 255},
         3,
         "[1 dirty] 2:1/1 3:2/0 4:1/2 5:1/255"},
        {"a new follower in order, frequency 1, recency 0",
         {node(2, 9), node(8, 9)},
         {0, 1},
         5,
         "[1 dirty] 2:9/1 5:1/0 8:9/2"},
        {"a new follower first", {node(2, 9)}, {7}, 1, "[1 dirty] 1:1/0 2:9/8"},
        {"a new follower last", {node(2, 9)}, {7}, 3, "[1 dirty] 2:9/8 3:1/0"},
        {"into an empty block", {}, {}, 4, "[1 dirty] 4:1/0"},
        {"recency saturates at 255",
         {node(2, 1), node(8, 1)},
         {255, 254},
         5,
         "[1 dirty] 2:1/255 5:1/0 8:1/255"},
        {"full: the highest recency goes, first of equals",
         {node(2, 1), node(4, 7), node(6, 1), node(8, 1)},
         {3, 9, 9, 1},
         5,
         "[1 dirty] 2:1/4 5:1/0 6:1/10 8:1/2",
         4},
        {"full: the newcomer may take the evicted node's place",
         {node(2, 1), node(4, 7), node(6, 1), node(8, 1)},
         {3, 9, 2, 1},
         3,
         "[1 dirty] 2:1/4 3:1/0 6:1/3 8:1/2",
         4},
        {"full, all recency 0: position 0 goes",
         {node(2, 1), node(4, 7), node(6, 1), node(8, 1)},
         {0, 0, 0, 0},
         9,
         "[1 dirty] 4:7/1 6:1/1 8:1/1 9:1/0",
         4},
        {"full of one node", {node(2, 1)}, {0}, 3, "[1 dirty] 3:1/0", 1},
        {"full: an existing follower is reinforced, nothing evicted",
         {node(2, 1), node(4, 7)},
         {0, 1},
         4,
         "[1 dirty] 2:1/1 4:8/0",
         2},
    };
    for (const AdaptRow &row : rows) {
        SCOPED_TRACE(row.what);
        // Two spare nodes make sure that a row without its own size tests a plain insertion; the
        // eviction rows set the size to the number of their nodes.
        const unsigned int perBlock =
            row.perBlock != 0 ? row.perBlock : (unsigned int)row.nodes.size() + 2;
        CBigramBuffer c;
        ASSERT_NO_FATAL_FAILURE(initTemp(c, 3, perBlock));
        // An occupied neighbour without nodes. Its description must stay the same, so adapting
        // slot 1 may change neither its id nor its changed flag.
        ASSERT_EQ(1, c.SetBlockInfo(0, 77, 0));  // another block before it
        ASSERT_NO_FATAL_FAILURE(fill(c, 1, 1, row.nodes, row.recency));
        const std::string other = describe(c, 0);
        EXPECT_EQ(1, c.AdaptBigram(1, row.next));
        EXPECT_EQ(row.after, describe(c, 1));
        EXPECT_EQ(other, describe(c, 0));
        EXPECT_EQ(1, c.CheckIntegrity());
    }
}

TEST(BigramBuffer, AdaptAtTheTopTwice) {
    CBigramBuffer c;
    ASSERT_NO_FATAL_FAILURE(initTemp(c, 1, 4));
    // The first call takes 254 to 255 and the second halves: 5 ends at 128 and 3 goes from 10 to
    // 5. The recency of 3 rises only once, because 5 already has recency 0 at the second call.
    ASSERT_NO_FATAL_FAILURE(fill(c, 0, 1, {node(3, 10), node(5, 254)}, {0, 1}));
    ASSERT_EQ(1, c.AdaptBigram(1, 5));
    EXPECT_EQ("[1 dirty] 3:10/1 5:255/0", describe(c, 0));
    ASSERT_EQ(1, c.AdaptBigram(1, 5));
    EXPECT_EQ("[1 dirty] 3:5/1 5:128/0", describe(c, 0));
}

TEST(BigramBuffer, RefusedAdaptationChangesNothing) {
    struct Row {
        const char *what;
        unsigned int prev, next;
    } rows[] = {
        {"prev 0", 0, 5},
        {"next 0", 1, 0},
        {"no block", 2, 5},
        {"next with bit 23", 1, 0x00800005u},
        {"next with bit 30", 1, 0x40000000u},
        {"next with bits 23-30 and 31", 1, 0xFF800001u},
    };
    // In the full block an insertion needs an eviction, so the id must be refused before a node is
    // dropped to make room.
    for (unsigned int perBlock : {2u, 4u}) {  // a full block and one with room
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(row.what) + " perBlock " + std::to_string(perBlock));
            CBigramBuffer c;
            ASSERT_NO_FATAL_FAILURE(initTemp(c, 2, perBlock));
            ASSERT_NO_FATAL_FAILURE(fill(c, 0, 1, {node(3, 4), node(9, 6)}, {1, 0}));
            // Without this block, prev 0 would fail simply because no block has that id. With it,
            // the row shows that 0 itself is refused.
            ASSERT_EQ(1, c.SetBlockInfo(1, 0, 0));  // an occupied block of id 0
            const std::string before = snapshot(c);
            EXPECT_EQ(0, c.AdaptBigram(row.prev, row.next));
            EXPECT_EQ(before, snapshot(c));
            EXPECT_EQ(0, c.IsDirty(0));
        }
    }
    // A free slot's old id has no block either.
    CBigramBuffer c;
    ASSERT_NO_FATAL_FAILURE(initTemp(c, 1, 2));
    ASSERT_NO_FATAL_FAILURE(fill(c, 0, 1, {node(3, 4)}, {0}));
    // The record keeps id 1 and its node 3, so the pair would match if free slots were searched.
    ASSERT_EQ(1, c.SetOccupied(0, 0));
    const std::string before = snapshot(c);
    EXPECT_EQ(0, c.AdaptBigram(1, 3));
    EXPECT_EQ(before, snapshot(c));
}

TEST(BigramBuffer, AdaptsTheFirstBlockOfTheId) {
    CBigramBuffer c;
    ASSERT_NO_FATAL_FAILURE(initTemp(c, 3, 2));
    // Slot 0 stays free, so the first match is not simply the first slot. Both blocks start out
    // the same, which makes it plain which one was changed.
    ASSERT_NO_FATAL_FAILURE(fill(c, 1, 4, {node(3, 1)}, {0}));
    ASSERT_NO_FATAL_FAILURE(fill(c, 2, 4, {node(3, 1)}, {0}));
    ASSERT_EQ(1, c.AdaptBigram(4, 3));
    EXPECT_EQ("[4 dirty] 3:2/0", describe(c, 1));
    EXPECT_EQ("[4] 3:1/0", describe(c, 2));
}

TEST(BigramBuffer, MixedMainAndUserIdsStayInUnsignedOrder) {
    CBigramBuffer c;
    // Six nodes for six ids: the block is exactly full after the first round, so a follower missed
    // by the search in the second round would push another one out.
    ASSERT_NO_FATAL_FAILURE(initTemp(c, 1, 6));
    ASSERT_EQ(1, c.SetBlockInfo(0, 0x80000001u, 0));
    // Learned in a mixed order; user ids (bit 31) go after main ids.
    const unsigned int ids[] = {0x80000002u, 5, 0x80000001u, 0x007FFFFFu, 1, 0x80000000u};
    for (unsigned int id : ids) {
        ASSERT_EQ(1, c.AdaptBigram(0x80000001u, id)) << std::hex << id;
        ASSERT_EQ(1, c.CheckIntegrity());
    }
    // The recency bytes give the order of learning backwards: 0x80000002 came first and has 5,
    // 0x80000000 came last and has 0.
    EXPECT_EQ(
        "[2147483649 dirty] 1:1/1 5:1/4 8388607:1/2 2147483648:1/0 2147483649:1/3 "
        "2147483650:1/5",
        describe(c, 0));
    // Each is found again by the binary search, not inserted twice.
    for (unsigned int id : ids) ASSERT_EQ(1, c.AdaptBigram(0x80000001u, id));
    EXPECT_EQ(
        "[2147483649 dirty] 1:2/1 5:2/4 8388607:2/2 2147483648:2/0 2147483649:2/3 "
        "2147483650:2/5",
        describe(c, 0));
    EXPECT_EQ(1, c.CheckIntegrity());
    // A full block keeps the order when it evicts.
    ASSERT_EQ(1, c.AdaptBigram(0x80000001u, 0x80000003u));
    EXPECT_EQ(1, c.CheckIntegrity());
}

TEST(BigramBuffer, PermanentBlocksAreAdaptedInPlace) {
    CBigramBuffer c;
    ASSERT_EQ(1, c.Init(1, 3, 1, 2));
    unsigned int at = 0;
    int h = -1;
    ASSERT_EQ(1, c.CommitSpace(3, &at));
    ASSERT_EQ(1, c.AddPermanentCacheNode(8, at, 3, &h));
    ASSERT_EQ(1, c.InitializeTemporaryCache());
    ASSERT_EQ(1, c.SetIDAtLocation(0, 2));
    ASSERT_EQ(1, c.SetIDAtLocation(1, 4));
    ASSERT_EQ(1, c.SetIDAtLocation(2, 6));
    const std::string temporary = describe(c, 1);
    // A permanent block never grows: a new follower evicts one.
    ASSERT_EQ(1, c.AdaptBigram(8, 5));
    // All three nodes began with frequency 0 and recency 0, so the one at position 0, id 2, is
    // evicted. The other two keep their frequency and age by one, and 5 enters between them.
    EXPECT_EQ("[8 dirty] 4:0/1 5:1/0 6:0/1", describe(c, 0));
    EXPECT_EQ(temporary, describe(c, 1));
    EXPECT_EQ(1, c.CheckIntegrity());
}

TEST(BigramBuffer, SetBlockInfoNeverGrowsAPermanentBlock) {
    // A permanent block of one node before slots of three.
    CBigramBuffer c;
    ASSERT_EQ(1, c.Init(1, 1, 1, 3));
    unsigned int at = 0;
    int h = -1;
    ASSERT_EQ(1, c.CommitSpace(1, &at));
    ASSERT_EQ(1, c.AddPermanentCacheNode(8, at, 1, &h));
    ASSERT_EQ(1, c.InitializeTemporaryCache());
    // Two nodes would fit a temporary slot of three, but this block owns only one. The second
    // would be location 1, the first node of the temporary slot. Lowering the count, as below, is
    // allowed.
    EXPECT_EQ(0, c.SetBlockInfo(0, 8, 2));
    EXPECT_EQ(1, c.CheckIntegrity());
    EXPECT_EQ(1, c.SetBlockInfo(0, 8, 0));
    EXPECT_EQ(1, c.CheckIntegrity());
}

TEST(BigramBuffer, CheckIntegrityFindsDisorder) {
    CBigramBuffer c;
    ASSERT_NO_FATAL_FAILURE(initTemp(c, 1, 3));
    // The same id twice is disorder too: ids must rise strictly.
    ASSERT_NO_FATAL_FAILURE(fill(c, 0, 1, {node(3, 1), node(3, 2)}, {0, 0}));
    EXPECT_EQ(0, c.CheckIntegrity());
    // As signed numbers these two would be in order; as unsigned ones the user id has to follow
    // the main id 3.
    ASSERT_NO_FATAL_FAILURE(fill(c, 0, 1, {node(0x80000000u, 1), node(3, 2)}, {0, 0}));
    EXPECT_EQ(0, c.CheckIntegrity());
    // The nodes are still out of order, but the blocks checked are the occupied ones, so freeing
    // the slot is enough to pass.
    ASSERT_EQ(1, c.SetOccupied(0, 0));
    EXPECT_EQ(1, c.CheckIntegrity());
    // The output is not compared; these calls only have to return, including the one for handle 5
    // in a table with a single slot.
    c.DumpBuffer();
    c.DumpBlock(0);
    c.DumpBlock(5);
}

}  // namespace
