// Bigram cache: block slots, node accessors and the adaptation rule. See
// BigramBuffer.h.
#include "store/BigramBuffer.h"

#include <cstdlib>
#include <cstring>

#include "MapCommon/Dbg.h"

// A reinforced follower at this frequency halves the block when more than
// kBigramCrowdedNodes other followers have reached kBigramHighFreq.
enum : unsigned int {
    // Both thresholds are tested before the increment, so a follower at 199 is the one about to
    // join the group counted from 200 up. It is not in that count itself, and at least nine others
    // must be.
    kBigramNearTopFreq = 199,
    kBigramHighFreq = 200,
    kBigramCrowdedNodes = 8,
};

// With no records in use validHandle refuses every handle, and with nothing committed the location
// accessors refuse every index, so the null arrays are not read before Init succeeds.
CBigramBuffer::CBigramBuffer()
    : m_bInitialized(0),
      m_nNodesPerTempBlock(0),
      m_nTempBlocks(0),
      m_pNodes(nullptr),
      m_pRecency(nullptr),
      m_nNodesCommitted(0),
      m_nNodeCapacity(0),
      m_pBlocks(nullptr),
      m_nBlocksUsed(0),
      m_nBlocksMax(0),
      m_ucUseCounter(0) {}

CBigramBuffer::~CBigramBuffer() { DeInit(); }

// ---------------------------------------------------------------------------
// Set-up

int CBigramBuffer::AllocateNWMemory(unsigned int nNodes, unsigned int nBlocks) {
    // At least one element each, so that an empty cache still has arrays.
    m_pNodes = static_cast<unsigned int *>(calloc(nNodes > 0 ? nNodes : 1, sizeof(unsigned int)));
    m_pRecency = static_cast<unsigned char *>(calloc(nNodes > 0 ? nNodes : 1, 1));
    m_pBlocks = static_cast<NWP_CACHE_BLOCK_INFO *>(
        calloc(nBlocks > 0 ? nBlocks : 1, sizeof(NWP_CACHE_BLOCK_INFO)));
    // The three results are tested together because DeallocateNWMemory copes with any mix of null
    // and allocated pointers.
    if (m_pNodes == nullptr || m_pRecency == nullptr || m_pBlocks == nullptr) {
        Dbg1("CBigramBuffer::AllocateNWMemory> Memory allocation problem\n");
        DeallocateNWMemory();
        return 0;
    }
    // The requested sizes are stored, not the padded ones: with nNodes 0 one word is allocated but
    // the capacity stays 0, so CommitSpace still refuses the first node.
    m_nNodeCapacity = nNodes;
    m_nBlocksMax = nBlocks;
    return 1;
}

// free ignores null, and the pointers are cleared afterwards, so this may run on a partly
// allocated set or twice in a row.
void CBigramBuffer::DeallocateNWMemory() {
    free(m_pNodes);
    free(m_pRecency);
    free(m_pBlocks);
    m_pNodes = nullptr;
    m_pRecency = nullptr;
    m_pBlocks = nullptr;
    m_nNodeCapacity = 0;
    m_nBlocksMax = 0;
}

int CBigramBuffer::Init(unsigned int permanentBlocks, unsigned int permanentNodes,
                        unsigned int temporaryBlocks, unsigned int nodesPerTemporaryBlock) {
    // Releasing first prevents a leak on a second Init and also resets the counters, so a failure
    // further down leaves an empty, uninitialized cache.
    DeInit();
    // The sizes are computed in 64 bits because a 32-bit product could wrap past the limit check:
    // 65536 slots of 65536 nodes would come out as 0. The limits below then make the narrowing
    // casts lossless.
    unsigned long long nNodes =
        permanentNodes + (unsigned long long)temporaryBlocks * nodesPerTemporaryBlock;
    unsigned long long nBlocks = (unsigned long long)permanentBlocks + temporaryBlocks;
    if (nNodes > kBigramCacheMaxNodes || nBlocks > kBigramCacheMaxBlocks) {
        // Sizes no file of ours needs; refused like a failed allocation.
        Dbg1("CBigramBuffer::AllocateNWMemory> Memory allocation problem\n");
        return 0;
    }
    if (!AllocateNWMemory((unsigned int)nNodes, (unsigned int)nBlocks)) return 0;
    m_nNodesPerTempBlock = nodesPerTemporaryBlock;
    m_nTempBlocks = temporaryBlocks;
    // Set only after the arrays and the slot sizes are in place, since the set-up members and
    // AdaptBigram take this flag as leave to use them.
    m_bInitialized = 1;
    return 1;
}

int CBigramBuffer::DeInit() {
    DeallocateNWMemory();
    m_bInitialized = 0;
    m_nNodesPerTempBlock = 0;
    m_nTempBlocks = 0;
    m_nNodesCommitted = 0;
    m_nBlocksUsed = 0;
    m_ucUseCounter = 0;
    return 1;
}

int CBigramBuffer::CommitSpace(unsigned int count, unsigned int *pStart) {
    // The 64-bit sum matters for huge counts: 100 committed plus 0xFFFFFFFF would wrap to 99 and
    // seem to fit. A count of 0 succeeds even when the area is full.
    if (!m_bInitialized || pStart == nullptr ||
        (unsigned long long)m_nNodesCommitted + count > m_nNodeCapacity) {
        Dbg1("CBigramBuffer::CommitSpace> not enough space in block array\n");
        return 0;
    }
    *pStart = m_nNodesCommitted;
    m_nNodesCommitted += count;
    return 1;
}

int CBigramBuffer::AddPermanentCacheNode(unsigned int dwID, unsigned int location,
                                         unsigned int dwNumUsedNodes, int *pnHandle) {
    if (!m_bInitialized || pnHandle == nullptr || m_nBlocksUsed >= m_nBlocksMax) {
        Dbg1("AddPermanentCacheNode> No additional cache spaces\n");
        return 0;
    }
    // The nodes must have been committed for this block.
    if ((unsigned long long)location + dwNumUsedNodes > m_nNodesCommitted) return 0;
    // Only the record is written here. The node words at the location are left alone, and whoever
    // fills them must keep them in ascending id order for lowerBound.
    NWP_CACHE_BLOCK_INFO &info = m_pBlocks[m_nBlocksUsed];
    info.dwID = dwID;
    info.dwLocation = location;
    info.dwNumUsedNodes = dwNumUsedNodes;
    info.dwFlags = kBigramBlockPermanent | kBigramBlockOccupied;
    info.ucStamp = 0;
    *pnHandle = (int)m_nBlocksUsed++;
    return 1;
}

int CBigramBuffer::AddTemporaryCacheNode(const NWP_CACHE_BLOCK_INFO &info, int *pnHandle) {
    if (!m_bInitialized || pnHandle == nullptr || m_nBlocksUsed >= m_nBlocksMax) {
        Dbg1("AddTemporaryCacheNode> No additional cache spaces\n");
        return 0;
    }
    // The slot must lie in the committed nodes and its nodes in the slot; a
    // record beyond them would let AdaptBigram write past the node area.
    const int permanent = (info.dwFlags & kBigramBlockPermanent) != 0;
    // Both tests are needed for a temporary record: the first keeps its count inside the slot, the
    // second keeps the whole slot, not just the used part, inside the committed nodes, because
    // AdaptBigram may later grow the block to the slot size.
    if ((!permanent && info.dwNumUsedNodes > m_nNodesPerTempBlock) ||
        (unsigned long long)info.dwLocation + capacityOf(info) > m_nNodesCommitted) {
        Dbg1("AddTemporaryCacheNode> slot at %u for %u nodes lies outside the node area\n",
             info.dwLocation, info.dwNumUsedNodes);
        return 0;
    }
    m_pBlocks[m_nBlocksUsed] = info;
    *pnHandle = (int)m_nBlocksUsed++;
    return 1;
}

int CBigramBuffer::InitializeTemporaryCache() {
    if (!m_bInitialized) return 0;
    // A failure leaves the cache as it was.
    const unsigned int nCommittedBefore = m_nNodesCommitted;
    const unsigned int nBlocksBefore = m_nBlocksUsed;
    // Each pass commits a slot's nodes before adding its record, because AddTemporaryCacheNode
    // refuses a slot beyond the committed nodes. With 120 permanent nodes and three slots of 50,
    // the locations are 120, 170 and 220, and 270 nodes end up committed.
    for (unsigned int i = 0; i < m_nTempBlocks; ++i) {
        // Zero flags make the slot free, so GetNextAvailableSpace can hand it out.
        NWP_CACHE_BLOCK_INFO info = {0, 0, 0, 0, 0};
        int nHandle = -1;
        if (!CommitSpace(m_nNodesPerTempBlock, &info.dwLocation)) {
            Dbg1("nwbInitializeTemporaryCache> Couldn't commit temporary space\n");
            // Putting the two counters back is enough to undo the earlier passes: records past
            // m_nBlocksUsed can't be reached through a handle and are overwritten by the next
            // append.
            m_nNodesCommitted = nCommittedBefore;
            m_nBlocksUsed = nBlocksBefore;
            return 0;
        }
        if (!AddTemporaryCacheNode(info, &nHandle)) {
            m_nNodesCommitted = nCommittedBefore;
            m_nBlocksUsed = nBlocksBefore;
            return 0;
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Blocks

unsigned int CBigramBuffer::capacityOf(const NWP_CACHE_BLOCK_INFO &info) const {
    // A permanent block was committed exactly as long as its node list.
    return (info.dwFlags & kBigramBlockPermanent) ? info.dwNumUsedNodes : m_nNodesPerTempBlock;
}

// The slot need not be occupied, so a caller can fill a free slot through this pointer before
// SetBlockInfo makes it visible to FindBlock.
int CBigramBuffer::GetBlockPointer(int nHandle, unsigned int **ppNodes) {
    if (!validHandle(nHandle)) {
        Dbg1("CBigramBuffer::GetBlockPointer: nHandle=%d is out of range (max is %d)\n", nHandle,
             (int)m_nBlocksUsed);
        return 0;
    }
    if (ppNodes == nullptr) return 0;
    *ppNodes = m_pNodes + m_pBlocks[nHandle].dwLocation;
    return 1;
}

// Uses the same location as GetBlockPointer, so byte i here belongs to node i there. Code that
// moves or removes a node must do the same to its byte.
int CBigramBuffer::GetRecencyPointer(int nHandle, unsigned char **ppRecency) {
    if (!validHandle(nHandle)) {
        Dbg1("CBigramBuffer::GetRecencyPointer: nHandle=%d is out of range (max is %d)\n", nHandle,
             (int)m_nBlocksUsed);
        return 0;
    }
    if (ppRecency == nullptr) return 0;
    *ppRecency = m_pRecency + m_pBlocks[nHandle].dwLocation;
    return 1;
}

int CBigramBuffer::GetBlockInfo(int nHandle, unsigned int *pdwID, unsigned int *pLocation,
                                unsigned int *pdwNumUsedNodes) const {
    if (pdwID == nullptr || pLocation == nullptr || pdwNumUsedNodes == nullptr) return 0;
    if (!validHandle(nHandle)) {
        Dbg1("CBigramBuffer::GetBlockInfo> nHandle (%d) is invalid - there are only %d spaces.\n",
             nHandle, (int)m_nBlocksUsed);
        return 0;
    }
    const NWP_CACHE_BLOCK_INFO &info = m_pBlocks[nHandle];
    *pdwID = info.dwID;
    *pLocation = info.dwLocation;
    *pdwNumUsedNodes = info.dwNumUsedNodes;
    return 1;
}

// Changes the record only: nodes and recency bytes stay as they are, and the caller must see that
// the first dwNumUsedNodes nodes are valid and sorted.
int CBigramBuffer::SetBlockInfo(int nHandle, unsigned int dwID, unsigned int dwNumUsedNodes) {
    if (!validHandle(nHandle)) return 0;
    NWP_CACHE_BLOCK_INFO &info = m_pBlocks[nHandle];
    // A permanent block was committed exactly as long as its nodes: it may
    // shrink, never grow.
    if (dwNumUsedNodes > capacityOf(info)) return 0;
    info.dwID = dwID;
    info.dwNumUsedNodes = dwNumUsedNodes;
    info.dwFlags |= kBigramBlockOccupied;
    return 1;
}

int CBigramBuffer::IsOccupied(int nHandle) const {
    return validHandle(nHandle) && (m_pBlocks[nHandle].dwFlags & kBigramBlockOccupied) != 0;
}

// Clearing the flag leaves the id, the count and the changed flag in the record. A temporary slot
// becomes free again, while a permanent one is merely hidden from FindBlock and is not offered for
// reuse.
int CBigramBuffer::SetOccupied(int nHandle, int flag) {
    if (!validHandle(nHandle)) return 0;
    if (flag)
        m_pBlocks[nHandle].dwFlags |= kBigramBlockOccupied;
    else
        m_pBlocks[nHandle].dwFlags &= ~(unsigned int)kBigramBlockOccupied;
    return 1;
}

int CBigramBuffer::IsDirty(int nHandle) const {
    return validHandle(nHandle) && (m_pBlocks[nHandle].dwFlags & kBigramBlockDirty) != 0;
}

int CBigramBuffer::SetDirty(int nHandle, int flag) {
    if (!validHandle(nHandle)) return 0;
    if (flag)
        m_pBlocks[nHandle].dwFlags |= kBigramBlockDirty;
    else
        m_pBlocks[nHandle].dwFlags &= ~(unsigned int)kBigramBlockDirty;
    return 1;
}

int CBigramBuffer::IsPermanent(int nHandle) const {
    return validHandle(nHandle) && (m_pBlocks[nHandle].dwFlags & kBigramBlockPermanent) != 0;
}

int CBigramBuffer::FindBlock(unsigned int dwID, int *pnHandle) const {
    if (pnHandle == nullptr) return 0;
    *pnHandle = -1;
    for (unsigned int i = 0; i < m_nBlocksUsed; ++i) {
        // The occupied test comes with the id test because a released slot keeps its old id and
        // would otherwise still match.
        if ((m_pBlocks[i].dwFlags & kBigramBlockOccupied) && m_pBlocks[i].dwID == dwID) {
            *pnHandle = (int)i;
            return 1;
        }
    }
    return 0;
}

// The slot is not reserved: until SetBlockInfo or SetOccupied marks it, a second call returns the
// same handle. On failure *pnHandle keeps its value, whereas FindBlock sets it to -1.
int CBigramBuffer::GetNextAvailableSpace(int *pnHandle) const {
    if (pnHandle == nullptr) return 0;
    for (unsigned int i = 0; i < m_nBlocksUsed; ++i) {
        if ((m_pBlocks[i].dwFlags & (kBigramBlockPermanent | kBigramBlockOccupied)) == 0) {
            *pnHandle = (int)i;
            return 1;
        }
    }
    return 0;
}

// Only picks a block and changes nothing. Changed blocks are candidates too, so the caller has to
// check IsDirty before refilling the slot, or the pairs learned in it are lost.
int CBigramBuffer::FindLeastRecentlyUsed(int *pnHandle) const {
    if (pnHandle == nullptr) return 0;
    int nBest = -1;
    unsigned int nBestAge = 0;
    for (unsigned int i = 0; i < m_nBlocksUsed; ++i) {
        const NWP_CACHE_BLOCK_INFO &info = m_pBlocks[i];
        if (!(info.dwFlags & kBigramBlockOccupied) || (info.dwFlags & kBigramBlockPermanent))
            continue;
        // The cast back to 8 bits keeps ages right when the counter has wrapped: counter 3 and
        // stamp 250 give 3 - 250 = -247, which becomes 9. Without it the negative difference would
        // turn into a huge unsigned age.
        unsigned int nAge = (unsigned char)(m_ucUseCounter - info.ucStamp);
        // ">=": on equal ages the later block wins.
        if (nBest < 0 || nAge >= nBestAge) {
            nBest = (int)i;
            nBestAge = nAge;
        }
    }
    if (nBest < 0) return 0;
    Dbg5("Find LRU: entry %d id=%d\n", nBest, (int)m_pBlocks[nBest].dwID);
    *pnHandle = nBest;
    return 1;
}

int CBigramBuffer::MarkMostRecentlyUsedBlock(int nHandle) {
    if (!validHandle(nHandle)) return 0;
    NWP_CACHE_BLOCK_INFO &info = m_pBlocks[nHandle];
    // Permanent blocks are never eviction candidates, so they need no stamp, and not advancing the
    // counter for them saves its 8-bit range for the temporary ones.
    if (info.dwFlags & kBigramBlockPermanent) return 1;
    // Incrementing before stamping gives this block age 0 and makes the other temporary blocks one
    // step older.
    ++m_ucUseCounter;
    info.ucStamp = m_ucUseCounter;
    return 1;
}

// ---------------------------------------------------------------------------
// Nodes

unsigned int CBigramBuffer::GetIDAtLocation(unsigned int location) const {
    if (location >= m_nNodesCommitted) return 0;
    return GetIDHelper(m_pNodes[location]);
}

unsigned int CBigramBuffer::GetFreqAtLocation(unsigned int location) const {
    if (location >= m_nNodesCommitted) return 0;
    return GetFreqHelper(m_pNodes[location]);
}

// Nothing is re-sorted here. The caller must choose an id that keeps the block strictly ascending,
// or the binary search in AdaptBigram will miss followers.
int CBigramBuffer::SetIDAtLocation(unsigned int location, unsigned int id) {
    if (location >= m_nNodesCommitted) return 0;
    return SetIDHelper(&m_pNodes[location], id);
}

int CBigramBuffer::SetFreqAtLocation(unsigned int location, unsigned int frequency) {
    if (location >= m_nNodesCommitted) return 0;
    return SetFreqHelper(&m_pNodes[location], frequency);
}

int CBigramBuffer::SetIDHelper(unsigned int *pNode, unsigned int id) {
    if (pNode == nullptr) return 0;
    // An id with frequency bits would be mixed into the stored frequency: 0x00800000 would set its
    // lowest bit. A user id such as 0x80000005 passes, since bit 31 belongs to the id.
    if (id & kBigramFreqMask) {
        Dbg1("CBigramBuffer::SetID> Attempt to set dwID too high: %x\n", id);
        return 0;
    }
    *pNode = (*pNode & kBigramFreqMask) | id;
    return 1;
}

int CBigramBuffer::SetFreqHelper(unsigned int *pNode, unsigned int frequency) {
    // The upper limit protects the id: 256 shifted by 23 is 0x80000000, which would set bit 31 and
    // turn a main id into a user id.
    if (pNode == nullptr || frequency > kBigramMaxFreq) return 0;
    *pNode = (*pNode & kBigramIdMask) | (frequency << kBigramFreqShift);
    return 1;
}

// ---------------------------------------------------------------------------
// Learning

// Index of the first node whose id does not come before id (the node of id
// itself when present).
static unsigned int lowerBound(const unsigned int *nodes, unsigned int n, unsigned int id) {
    // Positions below lo hold smaller ids, and those from hi on hold ids not smaller. For id 25 in
    // 10, 20, 30, 40: mid 2 (30) sets hi to 2, mid 0 + 2 / 2 = 1 (20) sets lo to 2, and 2 is
    // returned. The result is n when every id is smaller, so callers must test it before reading a
    // node.
    unsigned int lo = 0, hi = n;
    while (lo < hi) {
        unsigned int mid = lo + (hi - lo) / 2;
        if (CBigramBuffer::CompareIDs(CBigramBuffer::GetIDHelper(nodes[mid]), id) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int CBigramBuffer::AdaptBigram(unsigned int prevId, unsigned int nextId) {
    if (prevId == 0 || nextId == 0 || !m_bInitialized) return 0;
    // Checked before anything moves: a refused follower leaves the block as
    // it was.
    if (nextId & kBigramFreqMask) {
        Dbg1("CBigramBuffer::SetID> Attempt to set dwID too high: %x\n", nextId);
        return 0;
    }
    int nHandle = -1;
    if (!FindBlock(prevId, &nHandle)) return 0;
    NWP_CACHE_BLOCK_INFO &info = m_pBlocks[nHandle];
    unsigned int *nodes = m_pNodes + info.dwLocation;
    unsigned char *recency = m_pRecency + info.dwLocation;
    unsigned int n = info.dwNumUsedNodes;
    // A permanent block's capacity equals its used count, so it counts as full on every call: a
    // new follower there always replaces an old one and the length stays the same.
    const unsigned int nCapacity = capacityOf(info);
    unsigned int p = lowerBound(nodes, n, nextId);
    const int found = p < n && GetIDHelper(nodes[p]) == nextId;
    // A slot without room cannot take a new follower.
    if (!found && nCapacity == 0) return 0;

    Dbg5("CBigramBuffer::AdaptBigram> (%d,%d)\n", (int)prevId, (int)nextId);
    Dbg5("Before:\n");
    DumpBlock(nHandle);
    // Set only after the last refusal, so a rejected pair doesn't mark the block as changed. The
    // use stamp is not touched here; that is left to MarkMostRecentlyUsedBlock.
    info.dwFlags |= kBigramBlockDirty;

    if (found) {
        unsigned int f = GetFreqHelper(nodes[p]);
        unsigned int nHigh = 0;
        for (unsigned int i = 0; i < n; ++i)
            if (GetFreqHelper(nodes[i]) >= kBigramHighFreq) ++nHigh;
        // Halving makes room while roughly keeping the proportions. At 255 it is required, since
        // SetFreqHelper would refuse 256 and the reinforcement would be lost. At 199 without
        // crowding the follower simply goes on to 200.
        if (f == kBigramMaxFreq || (f == kBigramNearTopFreq && nHigh > kBigramCrowdedNodes)) {
            for (unsigned int i = 0; i < n; ++i) {
                unsigned int fi = GetFreqHelper(nodes[i]);
                // Frequencies 0 and 1 both become 1, so halving never drops a follower to 0. The
                // reinforced one ends up at 255 / 2 + 1 = 128, or at 199 / 2 + 1 = 100.
                fi = (fi >= 2 || i == p) ? fi / 2 : 1;
                SetFreqHelper(&nodes[i], fi);
            }
        }
        SetFreqHelper(&nodes[p], GetFreqHelper(nodes[p]) + 1);
        // Move to front: only followers more recent than this one age by a step, so the relative
        // order of the others is kept. Recencies 2, 0, 1 with the first node reinforced become 0,
        // 1, 2. No byte can overflow, because only values below r are raised.
        const unsigned char r = recency[p];
        for (unsigned int i = 0; i < n; ++i)
            if (recency[i] < r) ++recency[i];
        recency[p] = 0;
    } else {
        if (n >= nCapacity) {
            // Full: the follower adapted longest ago (the first of equals) goes.
            unsigned int nOldest = 0;
            for (unsigned int i = 1; i < n; ++i)
                if (recency[i] > recency[nOldest]) nOldest = i;
            // Nodes and recency bytes close the gap together to stay parallel. n is at least 1
            // here, as a capacity of 0 was refused above.
            memmove(nodes + nOldest, nodes + nOldest + 1, (n - nOldest - 1) * sizeof(unsigned int));
            memmove(recency + nOldest, recency + nOldest + 1, n - nOldest - 1);
            --n;
            // The removal may have shifted the insertion point. With 10, 20, 30 and new id 25, p
            // was 2; once 10 is evicted it must be 1.
            p = lowerBound(nodes, n, nextId);
        }
        // There is room for one more node, because a full block has just given one up. When p
        // equals n nothing is moved and the follower is appended.
        memmove(nodes + p + 1, nodes + p, (n - p) * sizeof(unsigned int));
        memmove(recency + p + 1, recency + p, n - p);
        nodes[p] = nextId | (1u << kBigramFreqShift);
        ++n;
        // Everyone ages by one, stopping at 255 so that the oldest byte doesn't wrap to 0 and look
        // newest. The byte at p is a leftover of the shift and is overwritten just below.
        for (unsigned int i = 0; i < n; ++i)
            if (recency[i] < kBigramMaxRecency) ++recency[i];
        recency[p] = 0;
        info.dwNumUsedNodes = n;
    }

    Dbg5("After:\n");
    DumpBlock(nHandle);
    return 1;
}

// ---------------------------------------------------------------------------
// Diagnostics

void CBigramBuffer::DumpBlock(int nHandle) const {
    if (!validHandle(nHandle)) return;
    const NWP_CACHE_BLOCK_INFO &info = m_pBlocks[nHandle];
    const unsigned int *nodes = m_pNodes + info.dwLocation;
    const unsigned char *recency = m_pRecency + info.dwLocation;
    Dbg5("NumUsedNodes=%d\n", (int)info.dwNumUsedNodes);
    for (unsigned int i = 0; i < info.dwNumUsedNodes; ++i) {
        Dbg5("%d id=%d freq=%d recency=%d\n", (int)i, (int)GetIDHelper(nodes[i]),
             (int)GetFreqHelper(nodes[i]), (int)recency[i]);
        // Equal neighbours are reported as well as descending ones, because an id may occur only
        // once in a block.
        if (i > 0 && CompareIDs(GetIDHelper(nodes[i - 1]), GetIDHelper(nodes[i])) >= 0)
            Dbg5("***** Ordering problem above\n");
    }
}

void CBigramBuffer::DumpBuffer() const {
    Dbg5("*** CBigramBuffer Dump: %d blocks\n", (int)m_nBlocksUsed);
    for (unsigned int i = 0; i < m_nBlocksUsed; ++i) {
        const NWP_CACHE_BLOCK_INFO &info = m_pBlocks[i];
        if (!(info.dwFlags & kBigramBlockOccupied)) continue;
        Dbg5("%d id=%d num=%d Occ=%d Dirty=%d\n", (int)i, (int)info.dwID, (int)info.dwNumUsedNodes,
             1, (info.dwFlags & kBigramBlockDirty) ? 1 : 0);
    }
    Dbg5("\n");
}

int CBigramBuffer::CheckIntegrity() const {
    // Checked first because the loop relies on these bounds to read the block table and the nodes.
    if (m_nNodesCommitted > m_nNodeCapacity || m_nBlocksUsed > m_nBlocksMax) return 0;
    for (unsigned int i = 0; i < m_nBlocksUsed; ++i) {
        const NWP_CACHE_BLOCK_INFO &info = m_pBlocks[i];
        const int permanent = (info.dwFlags & kBigramBlockPermanent) != 0;
        if (!permanent && info.dwNumUsedNodes > m_nNodesPerTempBlock) return 0;
        // Applies to free slots too, and must come before the nodes are read below.
        if ((unsigned long long)info.dwLocation + capacityOf(info) > m_nNodesCommitted) return 0;
        // The nodes of a free slot may be left over from an earlier block, so their order means
        // nothing.
        if (!(info.dwFlags & (kBigramBlockOccupied | kBigramBlockPermanent))) continue;
        const unsigned int *nodes = m_pNodes + info.dwLocation;
        for (unsigned int k = 1; k < info.dwNumUsedNodes; ++k)
            if (CompareIDs(GetIDHelper(nodes[k - 1]), GetIDHelper(nodes[k])) >= 0) return 0;
    }
    return 1;
}
