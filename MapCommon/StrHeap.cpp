// String heap: UTF-16 strings in one buffer addressed by character offset,
// with best-fit reuse of free blocks and defragmentation that reports every
// move. See StrHeap.h.
#include "MapCommon/StrHeap.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStreamBuffer.h"

namespace {

// One free block, in characters.
struct FreeBlock {
    unsigned int offset;  // first free character
    int length;           // free characters from offset on (>= 1)
};

}  // namespace

struct _StrHeap {
    unsigned short *buffer;  // the characters, or null until the first growth
    unsigned int capacity;   // characters allocated in buffer
    unsigned int used;       // high-water mark: strings and free blocks lie below it
    unsigned int garbage;    // total characters in free blocks
    FreeBlock *blocks;       // free blocks in ascending length order, or null
    int nBlocks;             // blocks in use
    int blockCapacity;       // blocks allocated
    unsigned int isMutable;  // 1: adding and removing allowed
    int changed;             // set by add and remove; cleared as documented
};

// Units converted per block when writing characters little-endian.
enum { kUnitsPerChunk = 2048 };

// ---------------------------------------------------------------------------
// Helpers

// Length of a terminated text, stopping once it cannot fit a heap.
static unsigned long long textUnits(const unsigned short *text) {
    unsigned long long n = 0;
    while (text[n] != 0 && n < (unsigned long long)kStrHpMaxUnits) ++n;
    return n;
}

// Characters from offset up to and including the next NUL below `used`;
// 0 when no NUL follows (never the case while the heap is consistent).
static unsigned int stringSpan(const _StrHeap *h, unsigned int offset) {
    for (unsigned int i = offset; i < h->used; ++i)
        if (h->buffer[i] == 0) return i - offset + 1;
    return 0;
}

static void emptyHeap(_StrHeap *h) {
    h->used = 0;
    h->garbage = 0;
    h->nBlocks = 0;
}

static bool byLength(const FreeBlock &a, const FreeBlock &b) {
    return a.length != b.length ? a.length < b.length : a.offset < b.offset;
}

static bool byOffset(const FreeBlock &a, const FreeBlock &b) { return a.offset < b.offset; }

// Index of the first block at least nUnits long (nBlocks when none).
static int firstBlockOfLength(const _StrHeap *h, long long nUnits) {
    int lo = 0, hi = h->nBlocks;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (h->blocks[mid].length < nUnits)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

static void removeBlockAt(_StrHeap *h, int i) {
    memmove(h->blocks + i, h->blocks + i + 1, (size_t)(h->nBlocks - i - 1) * sizeof(FreeBlock));
    --h->nBlocks;
}

// Inserts at its place in the length order; the room must be there.
static void insertBlock(_StrHeap *h, FreeBlock block) {
    int i = firstBlockOfLength(h, block.length);
    memmove(h->blocks + i + 1, h->blocks + i, (size_t)(h->nBlocks - i) * sizeof(FreeBlock));
    h->blocks[i] = block;
    ++h->nBlocks;
}

// Room for one more block; 0 when the list cannot grow.
static int reserveBlock(_StrHeap *h) {
    if (h->nBlocks < h->blockCapacity) return 1;
    if (h->blockCapacity > INT_MAX - kStrHpBlockStep) return 0;
    int nNew = h->blockCapacity + kStrHpBlockStep;
    FreeBlock *p = static_cast<FreeBlock *>(realloc(h->blocks, (size_t)nNew * sizeof(FreeBlock)));
    if (p == nullptr) return 0;
    h->blocks = p;
    h->blockCapacity = nNew;
    return 1;
}

// The block holding offset, or -1.
static int blockContaining(const _StrHeap *h, unsigned int offset) {
    for (int i = 0; i < h->nBlocks; ++i) {
        const FreeBlock &b = h->blocks[i];
        if (offset >= b.offset && offset - b.offset < (unsigned)b.length) return i;
    }
    return -1;
}

// Makes room for nUnits more characters after `used`: the buffer grows by
// the shortfall rounded up to kStrHpGrowUnits. 0 when it cannot grow.
static int growFor(_StrHeap *h, unsigned int nUnits) {
    unsigned long long nNeeded = (unsigned long long)h->used + nUnits;
    if (nNeeded <= h->capacity) return 1;
    unsigned long long nShort = nNeeded - h->capacity;
    unsigned long long nGrow = (nShort + kStrHpGrowUnits - 1) / kStrHpGrowUnits * kStrHpGrowUnits;
    unsigned long long nNew = h->capacity + nGrow;
    if (nNew > UINT_MAX) return 0;
    unsigned short *p =
        static_cast<unsigned short *>(realloc(h->buffer, (size_t)nNew * sizeof(unsigned short)));
    if (p == nullptr) return 0;
    h->buffer = p;
    h->capacity = (unsigned int)nNew;
    return 1;
}

// Replaces the buffer by one of exactly nUnits characters and empties the
// heap. 0 when it cannot be allocated (the heap is then empty without
// buffer).
static int replaceBuffer(_StrHeap *h, unsigned int nUnits) {
    free(h->buffer);
    h->buffer = nullptr;
    h->capacity = 0;
    emptyHeap(h);
    h->changed = 0;
    if (nUnits == 0) return 1;
    h->buffer = static_cast<unsigned short *>(malloc((size_t)nUnits * sizeof(unsigned short)));
    if (h->buffer == nullptr) return 0;
    h->capacity = nUnits;
    return 1;
}

// Reads the count (and the width byte) of a stream form; checks both and
// the count against the bytes left. 1 and *pnUnits, or 0.
static int readHeader(CFSStreamBuffer *buffer, int omitWidth, unsigned int *pnUnits) {
    int nUnits = 0;
    if (!buffer->ReadInt(&nUnits) || nUnits < 0) return 0;
    if (!omitWidth) {
        unsigned char nWidth = 0;
        if (!buffer->ReadByte(&nWidth) || nWidth != 2) return 0;
    }
    if ((unsigned long long)nUnits * 2 > buffer->GetUnreadSize()) return 0;
    *pnUnits = (unsigned int)nUnits;
    return 1;
}

// Reads nUnits little-endian characters into the buffer from offset 0 and
// checks that a non-empty block ends with a NUL.
static int readUnits(CFSStreamBuffer *buffer, _StrHeap *h, unsigned int nUnits) {
    if (nUnits == 0) return 1;
    unsigned char *bytes = reinterpret_cast<unsigned char *>(h->buffer);
    if (!buffer->ReadBlock(bytes, nUnits * 2)) return 0;
    // In place: unit i occupies exactly bytes 2i and 2i + 1.
    for (unsigned int i = 0; i < nUnits; ++i)
        h->buffer[i] = (unsigned short)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    return h->buffer[nUnits - 1] == 0;
}

// Writes nUnits characters little-endian. 0 or the buffer's code.
static int writeUnits(CFSStreamBuffer *buffer, const unsigned short *units, unsigned int nUnits) {
    unsigned char chunk[2 * kUnitsPerChunk];
    int rc = kCFSOk;
    for (unsigned int nDone = 0; rc == kCFSOk && nDone < nUnits;) {
        unsigned int nNow =
            nUnits - nDone < (unsigned)kUnitsPerChunk ? nUnits - nDone : (unsigned)kUnitsPerChunk;
        for (unsigned int i = 0; i < nNow; ++i) {
            chunk[2 * i] = (unsigned char)(units[nDone + i] & 0xFF);
            chunk[2 * i + 1] = (unsigned char)(units[nDone + i] >> 8);
        }
        rc = buffer->WriteBlock(chunk, nNow * 2);
        nDone += nNow;
    }
    return rc;
}

// ---------------------------------------------------------------------------
// Life cycle and flags

_StrHeap *StrHp_CreateNewStrHeapHandle() {
    _StrHeap *h = static_cast<_StrHeap *>(malloc(sizeof(_StrHeap)));
    if (h == nullptr) return nullptr;
    memset(h, 0, sizeof *h);
    h->isMutable = 1;
    return h;
}

_StrHeap *StrHp_CreateNewStrHeapHandleWithCapacity(int n) {
    _StrHeap *h = StrHp_CreateNewStrHeapHandle();
    if (h != nullptr && n > 0) {
        h->buffer = static_cast<unsigned short *>(malloc((size_t)n * sizeof(unsigned short)));
        if (h->buffer != nullptr) h->capacity = (unsigned int)n;
    }
    return h;
}

_StrHeap *StrHp_Copy(const _StrHeap *h) {
    if (h == nullptr) return nullptr;
    _StrHeap *copy = static_cast<_StrHeap *>(malloc(sizeof(_StrHeap)));
    if (copy == nullptr) return nullptr;
    *copy = *h;
    copy->buffer = nullptr;
    copy->blocks = nullptr;
    copy->changed = 0;
    bool ok = true;
    if (h->capacity > 0) {
        copy->buffer =
            static_cast<unsigned short *>(malloc((size_t)h->capacity * sizeof(unsigned short)));
        ok = copy->buffer != nullptr;
        if (ok && h->used > 0)
            memcpy(copy->buffer, h->buffer, (size_t)h->used * sizeof(unsigned short));
    }
    if (ok && h->blockCapacity > 0) {
        copy->blocks =
            static_cast<FreeBlock *>(malloc((size_t)h->blockCapacity * sizeof(FreeBlock)));
        ok = copy->blocks != nullptr;
        if (ok && h->nBlocks > 0)
            memcpy(copy->blocks, h->blocks, (size_t)h->nBlocks * sizeof(FreeBlock));
    }
    if (!ok) StrHp_DisposeStrHeapHandle(&copy);
    return copy;
}

void StrHp_DisposeStrHeapHandle(_StrHeap **ph) {
    if (ph == nullptr || *ph == nullptr) return;
    free((*ph)->buffer);
    free((*ph)->blocks);
    free(*ph);
    *ph = nullptr;
}

int StrHp_IsMutable(const _StrHeap *h) { return h != nullptr && h->isMutable != 0; }

int StrHp_SetMutable(_StrHeap *h, int isMutable) {
    if (h == nullptr) return 0;
    h->isMutable = isMutable ? 1 : 0;
    return 1;
}

int StrHp_IsChanged(const _StrHeap *h) { return h != nullptr && h->changed != 0; }

int StrHp_ClearChangeFlag(_StrHeap *h) {
    if (h == nullptr) return 0;
    h->changed = 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Adding, removing, reading

int StrHp_AddStr(_StrHeap *h, const unsigned short *text, unsigned int *offset) {
    if (h == nullptr || text == nullptr || offset == nullptr || !h->isMutable) return 0;
    unsigned long long nUnits = textUnits(text) + 1;
    if (nUnits > (unsigned long long)kStrHpMaxUnits) return 0;
    unsigned int n = (unsigned int)nUnits;

    // Best fit: a block of exactly n characters, else the shortest longer.
    if (n <= h->garbage) {
        int i = firstBlockOfLength(h, n);
        if (i < h->nBlocks) {
            FreeBlock block = h->blocks[i];
            // memmove: a stale text inside this free block may overlap it.
            memmove(h->buffer + block.offset, text, (size_t)n * sizeof(unsigned short));
            removeBlockAt(h, i);
            if ((unsigned)block.length > n) {
                // The list just lost an entry, so the remainder has room.
                insertBlock(h, FreeBlock{block.offset + n, block.length - (int)n});
            }
            h->garbage -= n;
            h->changed = 1;
            *offset = block.offset;
            return 1;
        }
    }

    if ((unsigned long long)h->used + n > (unsigned long long)kStrHpMaxUnits) return 0;
    // A text that lies in this heap's own buffer is found again after the
    // buffer moved.
    const unsigned short *source = text;
    bool bInside = h->buffer != nullptr && text >= h->buffer && text < h->buffer + h->capacity;
    size_t nInside = bInside ? (size_t)(text - h->buffer) : 0;
    if (!growFor(h, n)) return 0;
    if (bInside) source = h->buffer + nInside;
    memmove(h->buffer + h->used, source, (size_t)n * sizeof(unsigned short));
    *offset = h->used;
    h->used += n;
    h->changed = 1;
    return 1;
}

int StrHp_RemoveAt(_StrHeap *h, unsigned int offset) {
    if (h == nullptr || !h->isMutable) return 0;
    if (offset >= h->used) {
        if (h->used != h->garbage) return 0;
        // No live string is left: the heap is emptied.
        emptyHeap(h);
        h->changed = 1;
        return 1;
    }
    // Only the start of a live string is removed: a second removal would
    // count its characters twice and break the free list, and freeing the
    // tail of a string would leave its head without a NUL.
    if (blockContaining(h, offset) >= 0) return 0;
    if (offset > 0 && h->buffer[offset - 1] != 0) return 0;
    unsigned int d = stringSpan(h, offset);
    if (d == 0) return 0;

    if (offset + d == h->used) {
        // Free blocks that now end at `used` stay in the list.
        h->used = offset;
        h->changed = 1;
        return 1;
    }
    if (d == h->used - h->garbage) {
        emptyHeap(h);
        h->changed = 1;
        return 1;
    }
    if (!reserveBlock(h)) return 0;
    h->garbage += d;

    // Merge with free neighbours until none touches the new block; the
    // merged block then goes to its place in the length order.
    FreeBlock block = {offset, (int)d};
    for (;;) {
        int iBefore = -1, iAfter = -1;
        for (int i = 0; i < h->nBlocks; ++i) {
            const FreeBlock &b = h->blocks[i];
            if ((unsigned long long)b.offset + (unsigned)b.length == block.offset) iBefore = i;
            if (b.offset == (unsigned long long)block.offset + (unsigned)block.length) iAfter = i;
        }
        if (iBefore < 0 && iAfter < 0) break;
        if (iBefore >= 0) {
            block.offset = h->blocks[iBefore].offset;
            block.length += h->blocks[iBefore].length;
        }
        if (iAfter >= 0) block.length += h->blocks[iAfter].length;
        // The higher index first, so the lower one stays valid.
        int iHigh = std::max(iBefore, iAfter), iLow = std::min(iBefore, iAfter);
        removeBlockAt(h, iHigh);
        if (iLow >= 0) removeBlockAt(h, iLow);
    }
    insertBlock(h, block);
    h->changed = 1;
    return 1;
}

int StrHp_RemoveAll(_StrHeap *h) {
    if (h == nullptr || !h->isMutable) return 0;
    emptyHeap(h);
    h->changed = 0;
    return 1;
}

unsigned short *StrHp_GetStrAt(const _StrHeap *h, unsigned int offset) {
    if (h == nullptr || offset >= h->used) return nullptr;
    return h->buffer + offset;
}

// ---------------------------------------------------------------------------
// Defragmentation and trimming

int StrHp_Defrag(_StrHeap *h, StrHpDefragProc callback, void *user) {
    if (h == nullptr || callback == nullptr) return 0;
    if (h->nBlocks == 0) return 1;
    std::sort(h->blocks, h->blocks + h->nBlocks, byOffset);
    while (h->nBlocks > 0) {
        FreeBlock block = h->blocks[h->nBlocks - 1];
        --h->nBlocks;
        unsigned int nEnd = block.offset + (unsigned)block.length;
        int goOn = 1;
        if (nEnd != h->used) {
            memmove(h->buffer + block.offset, h->buffer + nEnd,
                    (size_t)(h->used - nEnd) * sizeof(unsigned short));
            goOn = callback(block.offset, block.length, user);
        }
        h->used -= (unsigned)block.length;
        h->garbage -= (unsigned)block.length;
        if (!goOn) {
            // The blocks left keep the list's length order.
            std::sort(h->blocks, h->blocks + h->nBlocks, byLength);
            return 0;
        }
    }
    return 1;
}

int StrHp_FreeUnusedSpaces(_StrHeap *h) {
    if (h == nullptr) return 0;
    if (h->used == h->garbage) {
        free(h->buffer);
        free(h->blocks);
        h->buffer = nullptr;
        h->blocks = nullptr;
        h->capacity = 0;
        h->blockCapacity = 0;
        emptyHeap(h);
        return 1;
    }
    // A failed shrink keeps the larger block, which is still valid.
    if (h->used < h->capacity) {
        void *p = realloc(h->buffer, (size_t)h->used * sizeof(unsigned short));
        if (p != nullptr) {
            h->buffer = static_cast<unsigned short *>(p);
            h->capacity = h->used;
        }
    }
    if (h->nBlocks < h->blockCapacity) {
        if (h->nBlocks == 0) {
            free(h->blocks);
            h->blocks = nullptr;
            h->blockCapacity = 0;
        } else {
            void *p = realloc(h->blocks, (size_t)h->nBlocks * sizeof(FreeBlock));
            if (p != nullptr) {
                h->blocks = static_cast<FreeBlock *>(p);
                h->blockCapacity = h->nBlocks;
            }
        }
    }
    return 1;
}

int StrHp_GetMemUsage(const _StrHeap *h, unsigned int *capacity, unsigned int *second,
                      unsigned int *garbage) {
    (void)second;  // kept for callers that pass three counters
    if (h == nullptr) return 0;
    if (capacity != nullptr) *capacity = h->capacity;
    if (garbage != nullptr) *garbage = h->garbage;
    return 1;
}

// ---------------------------------------------------------------------------
// Stream forms

int StrHp_Serialize(CFSStreamBuffer *buffer, _StrHeap *h, StrHpGetProc get, void *user,
                    int omitWidth) {
    if (buffer == nullptr || h == nullptr || get == nullptr || !buffer->IsWritable())
        return kCFSErrWrite;
    unsigned int nCountPos = buffer->GetWriteOffset();
    int rc = buffer->WriteInt((int)(h->used - h->garbage));
    if (rc == kCFSOk && !omitWidth) rc = buffer->WriteByte(2);

    unsigned long long nTotal = 0;
    unsigned int offset = 0;
    for (int ordinal = 0; rc == kCFSOk && ordinal < INT_MAX && get(&offset, ordinal, user);
         ++ordinal) {
        unsigned int n = offset < h->used ? stringSpan(h, offset) : 0;
        nTotal += n;
        if (n == 0 || nTotal > (unsigned long long)kStrHpMaxUnits)
            rc = kCFSErrWrite;
        else
            rc = writeUnits(buffer, h->buffer + offset, n);
    }
    if (rc != kCFSOk) return rc;

    unsigned int nEndPos = buffer->GetWriteOffset();
    if (!buffer->SetWriteOffset(nCountPos)) return kCFSErrWrite;
    rc = buffer->WriteInt((int)nTotal);
    if (rc == kCFSOk && buffer->IsFile()) rc = buffer->FlushBuffer();
    if (rc != kCFSOk) return rc;
    if (!buffer->SetWriteOffset(nEndPos)) return kCFSErrWrite;
    h->changed = 0;
    return kCFSOk;
}

int StrHp_Deserialize(CFSStreamBuffer *buffer, _StrHeap *h, StrHpPutProc put, void *user,
                      int omitWidth) {
    if (buffer == nullptr || h == nullptr || put == nullptr) return 0;
    unsigned int nUnits = 0;
    if (!readHeader(buffer, omitWidth, &nUnits)) return 0;
    if (!replaceBuffer(h, nUnits)) return 0;
    if (nUnits == 0) return 1;
    if (!readUnits(buffer, h, nUnits)) {
        emptyHeap(h);
        return 0;
    }
    h->used = nUnits;

    int rc = 1;
    unsigned int nStart = 0;
    int ordinal = 0;
    for (unsigned int i = 0; i < nUnits; ++i) {
        if (h->buffer[i] != 0) continue;
        rc = put(nStart, ordinal++, user);
        if (rc == 0) return 0;
        nStart = i + 1;
    }
    return rc;
}

int StrHp_SerializeAsIs(CFSStreamBuffer *buffer, _StrHeap *h, int omitWidth) {
    if (buffer == nullptr || h == nullptr || h->garbage != 0 || !buffer->IsWritable())
        return kCFSErrWrite;
    int rc = buffer->WriteInt((int)h->used);
    if (rc == kCFSOk && !omitWidth) rc = buffer->WriteByte(2);
    if (rc == kCFSOk) rc = writeUnits(buffer, h->buffer, h->used);
    return rc;
}

int StrHp_DeserializeAsIs(CFSStreamBuffer *buffer, _StrHeap *h, int omitWidth) {
    if (buffer == nullptr || h == nullptr) return 0;
    unsigned int nUnits = 0;
    int ok = readHeader(buffer, omitWidth, &nUnits) && replaceBuffer(h, nUnits) &&
             readUnits(buffer, h, nUnits);
    if (!ok) {
        emptyHeap(h);
        h->changed = 0;
        return 0;
    }
    h->used = nUnits;
    return 1;
}

// ---------------------------------------------------------------------------
// Invariants

int StrHp_IsConsistent(const _StrHeap *h) {
    if (h == nullptr) return 1;
    if (h->used > h->capacity || h->used > (unsigned)kStrHpMaxUnits || h->garbage > h->used)
        return 0;
    if (h->nBlocks < 0 || h->nBlocks > h->blockCapacity) return 0;
    if (h->used > 0 && h->buffer[h->used - 1] != 0) return 0;
    unsigned long long nFree = 0;
    for (int i = 0; i < h->nBlocks; ++i) {
        const FreeBlock &b = h->blocks[i];
        if (b.length < 1 || (unsigned long long)b.offset + (unsigned)b.length > h->used) return 0;
        if (i > 0 && h->blocks[i - 1].length > b.length) return 0;
        nFree += (unsigned)b.length;
    }
    if (nFree != h->garbage) return 0;
    // No two blocks overlap: sorted by offset, each ends before the next.
    FreeBlock *sorted = nullptr;
    if (h->nBlocks > 1) {
        sorted = static_cast<FreeBlock *>(malloc((size_t)h->nBlocks * sizeof(FreeBlock)));
        if (sorted == nullptr) return 1;  // cannot check further; nothing seen wrong
        memcpy(sorted, h->blocks, (size_t)h->nBlocks * sizeof(FreeBlock));
        std::sort(sorted, sorted + h->nBlocks, byOffset);
    }
    int ok = 1;
    for (int i = 1; ok && i < h->nBlocks; ++i)
        ok = (unsigned long long)sorted[i - 1].offset + (unsigned)sorted[i - 1].length <=
             sorted[i].offset;
    free(sorted);
    return ok;
}

// ---------------------------------------------------------------------------
// CStrHeap

CStrHeap::CStrHeap() : m_pHeap(StrHp_CreateNewStrHeapHandle()) {}

CStrHeap::CStrHeap(int capacity) : m_pHeap(StrHp_CreateNewStrHeapHandleWithCapacity(capacity)) {}

CStrHeap::CStrHeap(const CStrHeap &other)
    : CClassObject(other), m_pHeap(StrHp_Copy(other.m_pHeap)) {}

CStrHeap::CStrHeap(const CStrHeap *other)
    : m_pHeap(other != nullptr ? StrHp_Copy(other->m_pHeap) : StrHp_CreateNewStrHeapHandle()) {}

CStrHeap &CStrHeap::operator=(const CStrHeap &other) {
    if (&other == this) return *this;
    StrHp_DisposeStrHeapHandle(&m_pHeap);
    m_pHeap = StrHp_Copy(other.m_pHeap);
    return *this;
}

CStrHeap::~CStrHeap() { StrHp_DisposeStrHeapHandle(&m_pHeap); }
