// Bigram cache: the in-memory block cache of word-pair (bigram) statistics
// for one bigram file (BigramFile.h). A block holds, for one preceding word,
// the words that have followed it, each with a frequency and (in adapted
// files) a recency byte. The cache also carries the adaptation rule by which
// a word pair the user has just written is learned (AdaptBigram). It does
// no file input or output: the bigram file fills its slots, the bigram
// manager (BigramManager.h) decides which block goes where and when changed
// blocks are written back.
//
// Design. Three arrays sized once by Init: the node area, a recency area
// parallel to it (one byte per node slot, 0 = most recently adapted) and the
// block table. Nodes are committed from the start of the area and never
// released one by one: first the permanent blocks, each exactly as long as
// its node list (loaded once, never evicted), then the temporary slots,
// each GetNodesPerTemporaryBlock() nodes long, filled on demand and recycled
// least recently used first. A block's nodes lie contiguously at its
// location; a temporary block never holds more nodes than its slot. A
// block handle is an index into the block table. No allocation happens
// after Init.
//
// Node word (32 bits, little-endian on disk; stored as such in the bigram
// files):
//   bits        meaning
//   0-22, 31    word id of the following word (mask 0x807FFFFF); bit 31
//               set marks a user-dictionary id
//   23-30       frequency 0-255 (mask 0x7F800000)
// A word id with any of bits 23-30 set cannot be stored in a node.
//
// Word-id order: the nodes of a block lie in strictly ascending word-id
// order, the ids compared as unsigned 32-bit numbers (CompareIDs). Main ids
// (bit 31 clear) thus come before user ids (bit 31 set); among ids of one
// kind this is plain ascending order. Every binary search here uses it.
//
// Block record flags: bit 0 permanent, bit 1 occupied, bit 2 changed
// (dirty: the block differs from what the adapted file holds). A slot with
// neither bit 0 nor bit 1 set is free.
//
// Results: members return 1 on success and 0 on failure unless said
// otherwise; out-parameters are left unchanged on failure unless said
// otherwise. Failures are traced on channel 1, the dumps on channel 5.
//
// Concurrency: main thread only; no locking.
#pragma once

// Node word masks and limits.
enum : unsigned int {
    kBigramIdMask = 0x807FFFFFu,    // id bits of a node word
    kBigramFreqMask = 0x7F800000u,  // frequency bits of a node word
    kBigramFreqShift = 23,          // first frequency bit
    kBigramMaxFreq = 255,           // highest frequency
    kBigramMaxRecency = 255,        // highest recency byte
};

// Block record flag bits.
enum : unsigned int {
    kBigramBlockPermanent = 0x1,
    kBigramBlockOccupied = 0x2,
    kBigramBlockDirty = 0x4,
};

// Largest node area Init accepts, in nodes (permanent and temporary
// together); a request beyond it fails as an allocation problem.
enum : unsigned int { kBigramCacheMaxNodes = 1u << 28 };
// Largest block table Init accepts, in records.
enum : unsigned int { kBigramCacheMaxBlocks = 1u << 24 };

// One block slot of the cache.
struct NWP_CACHE_BLOCK_INFO {
    unsigned int dwID;            // word id of the preceding word the block belongs to
    unsigned int dwLocation;      // index in the node area of the block's first node
    unsigned int dwNumUsedNodes;  // nodes in use
    unsigned int dwFlags;         // kBigramBlock... bits
    unsigned char ucStamp;        // use counter when the block was last used
};

class CBigramBuffer {
public:
    // Empty and uninitialized; nothing allocated.
    CBigramBuffer();
    // Releases the arrays (DeInit).
    virtual ~CBigramBuffer();
    CBigramBuffer(const CBigramBuffer &) = delete;
    CBigramBuffer &operator=(const CBigramBuffer &) = delete;

    // ---- Set-up ---------------------------------------------------------------

    // Releases any previous arrays, then allocates a node area and a
    // recency area of permanentNodes + temporaryBlocks ×
    // nodesPerTemporaryBlock slots and permanentBlocks + temporaryBlocks
    // block records; nothing committed, no records in use. On an
    // allocation failure (or sizes beyond kBigramCacheMaxNodes /
    // kBigramCacheMaxBlocks) traces "CBigramBuffer::AllocateNWMemory> Memory
    // allocation problem\n", is left released and returns 0.
    int Init(unsigned int permanentBlocks, unsigned int permanentNodes,
             unsigned int temporaryBlocks, unsigned int nodesPerTemporaryBlock);
    // Releases the arrays; the cache is empty and uninitialized. Returns 1.
    // Harmless without Init.
    int DeInit();
    int IsInitialized() const { return m_bInitialized; }

    // Reserves count nodes after the committed ones; *pStart receives the
    // first one's index. 0 when the node area would overflow.
    int CommitSpace(unsigned int count, unsigned int *pStart);
    // Appends a permanent, occupied block record; *pnHandle receives its
    // handle. 0 when the table is full or the nodes are not committed.
    int AddPermanentCacheNode(unsigned int dwID, unsigned int location, unsigned int dwNumUsedNodes,
                              int *pnHandle);
    // Appends a copy of info; *pnHandle receives its handle. 0 when the
    // table is full, or the record's nodes would not lie inside the
    // committed nodes (a temporary record: location + the slot size, and a
    // used count within the slot; a permanent one: location + its count).
    int AddTemporaryCacheNode(const NWP_CACHE_BLOCK_INFO &info, int *pnHandle);
    // Commits and appends the free temporary slots; call once, after the
    // permanent blocks. 0 when the node area or the table is too small.
    int InitializeTemporaryCache();

    // ---- Blocks ---------------------------------------------------------------

    // The block's first node / first recency byte, owned by the cache and
    // valid until DeInit or Init. 0 for a handle out of range.
    int GetBlockPointer(int nHandle, unsigned int **ppNodes);
    int GetRecencyPointer(int nHandle, unsigned char **ppRecency);
    // The block's id, location and used count. 0 for a null out-parameter
    // or a handle out of range.
    int GetBlockInfo(int nHandle, unsigned int *pdwID, unsigned int *pLocation,
                     unsigned int *pdwNumUsedNodes) const;
    // Sets a slot's id and used count and marks it occupied; the changed
    // flag is untouched. 0 for a handle out of range or a count above the
    // nodes per temporary block (for a permanent block: above its present
    // count, since it was committed exactly that long).
    int SetBlockInfo(int nHandle, unsigned int dwID, unsigned int dwNumUsedNodes);
    // Flag bits 1 (occupied) and 2 (changed). Out of range: reads 0, a set
    // is refused (0).
    int IsOccupied(int nHandle) const;
    int SetOccupied(int nHandle, int flag);
    int IsDirty(int nHandle) const;
    int SetDirty(int nHandle, int flag);
    int IsPermanent(int nHandle) const;
    // First occupied block (table order) of that id; *pnHandle is set to -1
    // first. 0 when there is none.
    int FindBlock(unsigned int dwID, int *pnHandle) const;
    // First free slot; 0 when none.
    int GetNextAvailableSpace(int *pnHandle) const;
    // The occupied temporary block of the greatest age (use counter − stamp,
    // 8-bit); the later one on equal ages. 0 when there is none.
    int FindLeastRecentlyUsed(int *pnHandle) const;
    // A temporary block gets the next use-counter value as its stamp; a
    // permanent one is unchanged. 0 for a handle out of range.
    int MarkMostRecentlyUsedBlock(int nHandle);

    // Number of block records in use, and the nodes of one temporary slot.
    int GetBlockCount() const { return (int)m_nBlocksUsed; }
    unsigned int GetNodesPerTemporaryBlock() const { return m_nNodesPerTempBlock; }

    // ---- Nodes ----------------------------------------------------------------

    // Id and frequency of the node at an absolute node index; 0 for an index
    // not below the committed count.
    unsigned int GetIDAtLocation(unsigned int location) const;
    unsigned int GetFreqAtLocation(unsigned int location) const;
    // Changes one part of a node and keeps the other. Refused (0) for an
    // index not below the committed count, an id with any of bits 23-30 set
    // (traced "CBigramBuffer::SetID> Attempt to set dwID too high: %x\n") or
    // a frequency above 255.
    int SetIDAtLocation(unsigned int location, unsigned int id);
    int SetFreqAtLocation(unsigned int location, unsigned int frequency);

    // The same on one node word. The setters refuse as above and leave
    // *pNode unchanged.
    static unsigned int GetIDHelper(unsigned int node) { return node & kBigramIdMask; }
    static unsigned int GetFreqHelper(unsigned int node) {
        return (node & kBigramFreqMask) >> kBigramFreqShift;
    }
    static int SetIDHelper(unsigned int *pNode, unsigned int id);
    static int SetFreqHelper(unsigned int *pNode, unsigned int frequency);
    // Word-id order: -1, 0 or 1 as a comes before, equals or comes after b,
    // compared as unsigned 32-bit numbers.
    static int CompareIDs(unsigned int a, unsigned int b) { return a < b ? -1 : (a > b ? 1 : 0); }

    // ---- Learning -------------------------------------------------------------

    // Learns the pair (prevId, nextId) in the occupied block of prevId: an
    // existing follower is reinforced (the block halved first when it
    // reaches the top), a new one is inserted with frequency 1, evicting
    // the follower with the highest recency byte when the block is full.
    // The block is marked changed. 0, with nothing changed, when either id
    // is 0, nextId cannot be stored in a node, the cache is not initialized
    // or prevId has no block.
    int AdaptBigram(unsigned int prevId, unsigned int nextId);

    // ---- Diagnostics ------------------------------------------------------------

    // Channel 5: the block's nodes, and the occupied blocks.
    void DumpBlock(int nHandle) const;
    void DumpBuffer() const;
    // 1 when the layout rules hold: records inside the committed nodes,
    // temporary counts within their slots, nodes of occupied blocks in
    // strictly ascending order. For tests.
    int CheckIntegrity() const;

private:
    int AllocateNWMemory(unsigned int nNodes, unsigned int nBlocks);
    void DeallocateNWMemory();
    int validHandle(int nHandle) const { return nHandle >= 0 && (unsigned)nHandle < m_nBlocksUsed; }
    // The node capacity of a block: its own length for a permanent block,
    // the slot size otherwise.
    unsigned int capacityOf(const NWP_CACHE_BLOCK_INFO &info) const;

    int m_bInitialized;                 // set by a successful Init
    unsigned int m_nNodesPerTempBlock;  // node capacity of every temporary slot
    unsigned int m_nTempBlocks;         // number of temporary slots
    unsigned int *m_pNodes;             // node area, m_nNodeCapacity words
    unsigned char *m_pRecency;          // recency area, parallel to the node area
    unsigned int m_nNodesCommitted;     // nodes committed from the start of the area
    unsigned int m_nNodeCapacity;       // nodes allocated
    NWP_CACHE_BLOCK_INFO *m_pBlocks;    // block table
    unsigned int m_nBlocksUsed;         // records in use
    unsigned int m_nBlocksMax;          // records allocated
    unsigned char m_ucUseCounter;       // use counter, wraps from 255 to 0
};
