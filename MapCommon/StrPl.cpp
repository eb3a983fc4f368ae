// Sorted string pool: the handle functions and the STRING_POOL stream. See
// StrPl.h for the design, the pool order and the stream layout.
#include "MapCommon/StrPl.h"

#include <time.h>

#include <cstdlib>
#include <cstring>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/StrPlInt.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Map.h"

// A run of free units in the character buffer.
struct StrPlFreeBlock {
    unsigned int nOffset;  // first free unit
    int nUnits;            // free units from there
};

struct _StrPool {
    unsigned int *pEntries;         // one entry per string, in pool order (see StrPl.h)
    int nCount;                     // strings
    int nEntryCapacity;             // entries allocated
    unsigned short *pChars;         // the strings, each with its 0 unit
    unsigned int nCapacity;         // units allocated in pChars
    unsigned int nUsed;             // units in use from offset 0 (strings and free blocks)
    unsigned int nGarbage;          // units in free blocks
    unsigned short *pScratch;       // the lowered key of the running lookup
    unsigned int nScratchCapacity;  // units allocated in pScratch
    StrPlFreeBlock *pBlocks;        // free blocks, ascending by length
    int nBlockCount;                // free blocks
    int nBlockCapacity;             // free blocks allocated
    unsigned short name[kStrPlNameCapacity];            // file last saved to or loaded from
    unsigned short timeStamp[kStrPlTimeStampCapacity];  // "%d-%m-%Y %H:%M:%S"
    int bMutable;                                       // 0: every change fails
    int bChanged;     // set by changes, cleared by writing or reading
    int bAutoDefrag;  // defragment after removals that leave much garbage
};

// Automatic defragmentation thresholds (see StrPl_Remove).
enum {
    kAutoDefragMinBlocks = 10,
    kAutoDefragGarbagePercent = 29,  // garbage × 100 / used must exceed this
    kAutoDefragBlockPercent = 30,    // blocks × 100 / count must reach this
};

// Longest prefix of a wild-card pattern used to narrow the scan, and texts
// of the longest-prefix search that still fit the stack buffer.
enum { kWildPrefixMaxUnits = 255, kLongestStackUnits = 255 };

static const char kDefaultStreamName[] = "STRING_POOL";

// ---------------------------------------------------------------------------
// Small helpers

static unsigned int entryOffset(unsigned int entry) { return entry & STRPL_OFFSET_MASK; }

static int isCapital(unsigned int entry) { return (entry & STRPL_CAPITAL_FLAG) != 0; }

static const unsigned short *entryText(const _StrPool *h, int i) {
    return h->pChars + entryOffset(h->pEntries[i]);
}

static unsigned int unitCount(const unsigned short *wsz) {
    unsigned int n = 0;
    while (wsz[n] != 0) ++n;
    return n;
}

static int hasUpper(const unsigned short *wsz) {
    for (; *wsz != 0; ++wsz)
        if (UCS2Map_IsUpper(*wsz)) return 1;
    return 0;
}

static int isLittleEndianHost() {
    const unsigned short probe = 1;
    unsigned char first;
    memcpy(&first, &probe, 1);
    return first == 1;
}

static unsigned short swapUnit(unsigned short u) { return (unsigned short)((u >> 8) | (u << 8)); }

// The current local time in the stamp form into out (kStrPlTimeStampCapacity
// units); an empty stamp when the clock cannot be read.
static void setCurrentStamp(unsigned short *out) {
    char sz[kStrPlTimeStampCapacity];
    time_t now = time(nullptr);
    struct tm local;
    size_t nBytes = 0;
    if (localtime_r(&now, &local) != nullptr)
        nBytes = strftime(sz, sizeof sz, "%d-%m-%Y %H:%M:%S", &local);
    for (size_t i = 0; i < nBytes; ++i) out[i] = (unsigned char)sz[i];
    out[nBytes] = 0;
}

// Resizes a malloc'd array to exactly nItems items of nItemBytes (0 frees
// it). Returns 1, or 0 with *pp unchanged.
static int resizeArray(void **pp, size_t nItems, size_t nItemBytes) {
    if (nItems == 0) {
        free(*pp);
        *pp = nullptr;
        return 1;
    }
    void *p = realloc(*pp, nItems * nItemBytes);
    if (p == nullptr) return 0;
    *pp = p;
    return 1;
}

// ---------------------------------------------------------------------------
// Comparisons in pool order

// Compares a lowered key with an entry's lower-case form (the entry is
// lowered unit by unit only when capital-flagged). With bPrefix, an entry
// that begins with the key counts as equal. <0 key first, 0 equal, >0 entry
// first.
static int compareLow(const unsigned short *lowKey, const unsigned short *entry, int bCapital,
                      int bPrefix) {
    for (;; ++lowKey, ++entry) {
        unsigned short k = *lowKey;
        unsigned short e = bCapital ? UCS2Map_ToLower(*entry) : *entry;
        if (k == 0) return (bPrefix || e == 0) ? 0 : -1;
        if (k != e) return k < e ? -1 : 1;
    }
}

// Exact unit comparison; with bPrefix an entry that begins with key counts
// as equal.
static int compareExact(const unsigned short *key, const unsigned short *entry, int bPrefix) {
    for (;; ++key, ++entry) {
        if (*key == 0) return (bPrefix || *entry == 0) ? 0 : -1;
        if (*key != *entry) return *key < *entry ? -1 : 1;
    }
}

// Pool order of two entries as the lookups see them: their lower-case forms
// (capital-flagged entries lowered), then their exact units.
static int compareEntries(const _StrPool *h, int a, int b) {
    const unsigned short *pa = entryText(h, a);
    const unsigned short *pb = entryText(h, b);
    int bCapA = isCapital(h->pEntries[a]);
    int bCapB = isCapital(h->pEntries[b]);
    for (int i = 0;; ++i) {
        unsigned short ua = bCapA ? UCS2Map_ToLower(pa[i]) : pa[i];
        unsigned short ub = bCapB ? UCS2Map_ToLower(pb[i]) : pb[i];
        if (ua != ub) return ua < ub ? -1 : 1;
        if (ua == 0) break;
    }
    return compareExact(pa, pb, 0);
}

// The key with every unit lowered: the key itself when it has no upper-case
// unit, else a copy in the pool's scratch buffer lowered from its first
// upper-case unit on. Null when the scratch buffer cannot grow.
static const unsigned short *lowerKey(_StrPool *h, const unsigned short *key, int *pbKeyHasUpper) {
    unsigned int iFirst = 0;
    while (key[iFirst] != 0 && !UCS2Map_IsUpper(key[iFirst])) ++iFirst;
    if (pbKeyHasUpper != nullptr) *pbKeyHasUpper = key[iFirst] != 0;
    if (key[iFirst] == 0) return key;
    unsigned int nUnits = iFirst + unitCount(key + iFirst);
    if (h->nScratchCapacity < nUnits + 1) {
        unsigned int nWanted = nUnits + 33;
        void *p = h->pScratch;
        if (!resizeArray(&p, nWanted, sizeof(unsigned short))) return nullptr;
        h->pScratch = static_cast<unsigned short *>(p);
        h->nScratchCapacity = nWanted;
    }
    memcpy(h->pScratch, key, (size_t)(nUnits + 1) * sizeof(unsigned short));
    for (unsigned int i = iFirst; i < nUnits; ++i) h->pScratch[i] = UCS2Map_ToLower(h->pScratch[i]);
    return h->pScratch;
}

// Full pool-order comparison of a key (as given and lowered) with entry i.
static int compareKeyFull(const _StrPool *h, const unsigned short *key,
                          const unsigned short *lowKey, int i) {
    int c = compareLow(lowKey, entryText(h, i), isCapital(h->pEntries[i]), 0);
    return c != 0 ? c : compareExact(key, entryText(h, i), 0);
}

// Case-insensitive comparison of a lowered key with entry i (whole or prefix).
static int compareKeyLow(const _StrPool *h, const unsigned short *lowKey, int i, int bWhole) {
    return compareLow(lowKey, entryText(h, i), isCapital(h->pEntries[i]), !bWhole);
}

// First index in [lo, hi) whose entry does not sort before the lowered key
// (case-insensitively, whole or prefix).
static int lowerBoundLow(const _StrPool *h, const unsigned short *lowKey, int bWhole, int lo,
                         int hi) {
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (compareKeyLow(h, lowKey, mid, bWhole) > 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// First index in [lo, hi) whose entry sorts after the lowered key.
static int upperBoundLow(const _StrPool *h, const unsigned short *lowKey, int bWhole, int lo,
                         int hi) {
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (compareKeyLow(h, lowKey, mid, bWhole) >= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The insertion point of key: the index where it stands or belongs; *pbFound
// 1 when the exact string stands there.
static int insertionPoint(const _StrPool *h, const unsigned short *key,
                          const unsigned short *lowKey, int *pbFound) {
    int lo = 0, hi = h->nCount;
    *pbFound = 0;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        int c = compareKeyFull(h, key, lowKey, mid);
        if (c == 0) {
            *pbFound = 1;
            return mid;
        }
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// ---------------------------------------------------------------------------
// Life and properties

_StrPool *StrPl_CreateNewStringPoolHandle() {
    _StrPool *h = static_cast<_StrPool *>(calloc(1, sizeof(_StrPool)));
    if (h == nullptr) return nullptr;
    h->bMutable = 1;
    setCurrentStamp(h->timeStamp);
    return h;
}

_StrPool *StrPl_CreateNewStringPoolHandleWithCapacity(int n) {
    _StrPool *h = StrPl_CreateNewStringPoolHandle();
    if (h == nullptr || n <= 0) return h;
    h->pChars = static_cast<unsigned short *>(malloc((size_t)n * sizeof(unsigned short)));
    int nEntries = n / 6;
    if (nEntries > 0)
        h->pEntries = static_cast<unsigned int *>(malloc((size_t)nEntries * sizeof(unsigned int)));
    if (h->pChars == nullptr || (nEntries > 0 && h->pEntries == nullptr)) {
        StrPl_DisposeStringPoolHandle(&h);
        return nullptr;
    }
    h->nCapacity = (unsigned int)n;
    h->nEntryCapacity = nEntries;
    return h;
}

_StrPool *StrPl_Copy(_StrPool *h) {
    if (h == nullptr) return nullptr;
    _StrPool *c = static_cast<_StrPool *>(calloc(1, sizeof(_StrPool)));
    if (c == nullptr) return nullptr;
    int ok = 1;
    if (h->nCount > 0) {
        c->pEntries = static_cast<unsigned int *>(malloc((size_t)h->nCount * sizeof(unsigned int)));
        ok = c->pEntries != nullptr;
        if (ok) {
            memcpy(c->pEntries, h->pEntries, (size_t)h->nCount * sizeof(unsigned int));
            c->nEntryCapacity = c->nCount = h->nCount;
        }
    }
    if (ok && h->nUsed > 0) {
        c->pChars =
            static_cast<unsigned short *>(malloc((size_t)h->nUsed * sizeof(unsigned short)));
        ok = c->pChars != nullptr;
        if (ok) {
            memcpy(c->pChars, h->pChars, (size_t)h->nUsed * sizeof(unsigned short));
            c->nCapacity = c->nUsed = h->nUsed;
            c->nGarbage = h->nGarbage;
        }
    }
    if (ok && h->nBlockCount > 0) {
        c->pBlocks =
            static_cast<StrPlFreeBlock *>(malloc((size_t)h->nBlockCount * sizeof(StrPlFreeBlock)));
        ok = c->pBlocks != nullptr;
        if (ok) {
            memcpy(c->pBlocks, h->pBlocks, (size_t)h->nBlockCount * sizeof(StrPlFreeBlock));
            c->nBlockCapacity = c->nBlockCount = h->nBlockCount;
        }
    }
    if (!ok) {
        StrPl_DisposeStringPoolHandle(&c);
        return nullptr;
    }
    memcpy(c->name, h->name, sizeof c->name);
    memcpy(c->timeStamp, h->timeStamp, sizeof c->timeStamp);
    c->bMutable = h->bMutable;
    if (c->bMutable) StrPl_Defrag(c);
    return c;
}

void StrPl_DisposeStringPoolHandle(_StrPool **ph) {
    if (ph == nullptr || *ph == nullptr) return;
    _StrPool *h = *ph;
    free(h->pEntries);
    free(h->pChars);
    free(h->pScratch);
    free(h->pBlocks);
    free(h);
    *ph = nullptr;
}

int StrPl_GetItemCount(_StrPool *h) { return h != nullptr ? h->nCount : 0; }

unsigned short *StrPl_GetName(_StrPool *h) { return h != nullptr ? h->name : nullptr; }

unsigned short *StrPl_GetTimeStamp(_StrPool *h) { return h != nullptr ? h->timeStamp : nullptr; }

int StrPl_IsMutable(_StrPool *h) { return h != nullptr && h->bMutable; }

int StrPl_SetMutable(_StrPool *h, int bMutable) {
    if (h == nullptr) return 0;
    h->bMutable = bMutable != 0;
    return 1;
}

int StrPl_IsChanged(_StrPool *h) { return h != nullptr && h->bChanged; }

int StrPl_ClearChangeFlag(_StrPool *h) {
    if (h == nullptr) return 0;
    h->bChanged = 0;
    return 1;
}

void StrPl_RestoreChangeFlag(_StrPool *h, int bChanged) {
    if (h != nullptr) h->bChanged = bChanged != 0;
}

int StrPl_SetAutoDefrag(_StrPool *h, int bOn) {
    if (h == nullptr) return 0;
    h->bAutoDefrag = bOn != 0;
    return 1;
}

int StrPl_IsAutoDefragActive(_StrPool *h) { return h != nullptr && h->bAutoDefrag; }

const unsigned short *StrPl_GetStringAt(_StrPool *h, int index) {
    if (h == nullptr || h->pChars == nullptr || index < 0 || index >= h->nCount) return nullptr;
    return entryText(h, index);
}

int StrPl_HasCapitalCharAt(_StrPool *h, int index) {
    if (h == nullptr || index < 0 || index >= h->nCount) return 0;
    return isCapital(h->pEntries[index]);
}

// ---------------------------------------------------------------------------
// Free blocks

// Index of the first block whose length is at least nUnits.
static int firstBlockOfLength(const _StrPool *h, int nUnits) {
    int lo = 0, hi = h->nBlockCount;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (h->pBlocks[mid].nUnits < nUnits)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// Makes room for one more block. 1, or 0 when the list cannot grow.
static int reserveBlock(_StrPool *h) {
    if (h->nBlockCount < h->nBlockCapacity) return 1;
    void *p = h->pBlocks;
    if (!resizeArray(&p, (size_t)h->nBlockCapacity + kStrPlBlockStep, sizeof(StrPlFreeBlock)))
        return 0;
    h->pBlocks = static_cast<StrPlFreeBlock *>(p);
    h->nBlockCapacity += kStrPlBlockStep;
    return 1;
}

// Inserts a block at its place in the length order (room reserved).
static void insertBlock(_StrPool *h, StrPlFreeBlock block) {
    int i = firstBlockOfLength(h, block.nUnits + 1);
    memmove(h->pBlocks + i + 1, h->pBlocks + i,
            (size_t)(h->nBlockCount - i) * sizeof(StrPlFreeBlock));
    h->pBlocks[i] = block;
    ++h->nBlockCount;
}

static void removeBlockAt(_StrPool *h, int i) {
    memmove(h->pBlocks + i, h->pBlocks + i + 1,
            (size_t)(h->nBlockCount - i - 1) * sizeof(StrPlFreeBlock));
    --h->nBlockCount;
}

// Takes nUnits from the best-fitting free block: one of exactly that length,
// else the shortest longer one, whose remainder stays free. Returns 1 with
// *pnOffset, or 0 when no block is long enough.
static int takeFreeBlock(_StrPool *h, unsigned int nUnits, unsigned int *pnOffset) {
    if (nUnits > h->nGarbage) return 0;
    int i = firstBlockOfLength(h, (int)nUnits);
    if (i >= h->nBlockCount) return 0;
    StrPlFreeBlock block = h->pBlocks[i];
    *pnOffset = block.nOffset;
    removeBlockAt(h, i);
    if ((unsigned int)block.nUnits > nUnits) {
        StrPlFreeBlock rest = {block.nOffset + nUnits, block.nUnits - (int)nUnits};
        insertBlock(h, rest);  // the slot just freed takes it
    }
    h->nGarbage -= nUnits;
    return 1;
}

// ---------------------------------------------------------------------------
// Changes

int StrPl_Insert(_StrPool *h, const unsigned short *text, int *index, int *existed) {
    if (index != nullptr) *index = -1;
    if (existed != nullptr) *existed = 0;
    if (h == nullptr || text == nullptr || !h->bMutable || h->nUsed > kStrPlMaxUsedUnits) return 0;
    unsigned long long nUnits = (unsigned long long)unitCount(text) + 1;
    // n < 0x0FFFFFFF - used keeps every offset within bits 0-27.
    if (nUnits <= 1 || nUnits >= 0x0FFFFFFFull - h->nUsed) return 0;
    unsigned int n = (unsigned int)nUnits;

    int bFound = 0;
    const unsigned short *lowKey = lowerKey(h, text, nullptr);
    if (lowKey == nullptr) return 0;
    int at = insertionPoint(h, text, lowKey, &bFound);
    if (bFound) {
        if (index != nullptr) *index = at;
        if (existed != nullptr) *existed = 1;
        return 1;
    }

    if (h->nCount == h->nEntryCapacity) {
        void *p = h->pEntries;
        if (!resizeArray(&p, (size_t)h->nEntryCapacity + kStrPlEntryStep, sizeof(unsigned int)))
            return 0;
        h->pEntries = static_cast<unsigned int *>(p);
        h->nEntryCapacity += kStrPlEntryStep;
    }

    unsigned int nOffset = 0;
    if (!takeFreeBlock(h, n, &nOffset)) {
        if (h->nCapacity - h->nUsed < n) {
            unsigned int nShort = n - (h->nCapacity - h->nUsed);
            unsigned int nGrow = (nShort + kStrPlCharStep - 1) / kStrPlCharStep * kStrPlCharStep;
            // A text inside the buffer (a suffix of a stored string) follows it.
            const unsigned short *pOld = h->pChars;
            int bInside = pOld != nullptr && text >= pOld && text < pOld + h->nCapacity;
            size_t nTextAt = bInside ? (size_t)(text - pOld) : 0;
            void *p = h->pChars;
            if (!resizeArray(&p, (size_t)h->nCapacity + nGrow, sizeof(unsigned short))) return 0;
            h->pChars = static_cast<unsigned short *>(p);
            h->nCapacity += nGrow;
            if (bInside) text = h->pChars + nTextAt;
        }
        nOffset = h->nUsed;
        h->nUsed += n;
    }
    memmove(h->pChars + nOffset, text, (size_t)n * sizeof(unsigned short));

    unsigned int entry = nOffset | (hasUpper(text) ? STRPL_CAPITAL_FLAG : 0u);
    memmove(h->pEntries + at + 1, h->pEntries + at,
            (size_t)(h->nCount - at) * sizeof(unsigned int));
    h->pEntries[at] = entry;
    ++h->nCount;
    h->bChanged = 1;
    if (index != nullptr) *index = at;
    return 1;
}

// The automatic defragmentation test after a removal. The percentages are
// taken in 64 bits (garbage × 100 passes 32 bits for large pools), and a
// pool left without strings or used units counts as all garbage rather than
// dividing by zero.
static int wantsAutoDefrag(const _StrPool *h) {
    if (!h->bAutoDefrag || h->nBlockCount < kAutoDefragMinBlocks) return 0;
    if (h->nUsed == 0 || h->nCount == 0) return 1;
    if ((unsigned long long)h->nGarbage * 100 / h->nUsed > kAutoDefragGarbagePercent) return 1;
    return (long long)h->nBlockCount * 100 / h->nCount >= kAutoDefragBlockPercent;
}

int StrPl_Remove(_StrPool *h, int index) {
    if (h == nullptr || !h->bMutable || h->pChars == nullptr || index < 0 || index >= h->nCount)
        return 0;
    unsigned int nOffset = entryOffset(h->pEntries[index]);
    unsigned int n = unitCount(h->pChars + nOffset) + 1;
    if (nOffset + n == h->nUsed) {
        h->nUsed = nOffset;
    } else {
        if (!reserveBlock(h)) return 0;
        StrPlFreeBlock block = {nOffset, (int)n};
        insertBlock(h, block);
        h->nGarbage += n;
    }
    memmove(h->pEntries + index, h->pEntries + index + 1,
            (size_t)(h->nCount - index - 1) * sizeof(unsigned int));
    --h->nCount;
    h->bChanged = 1;
    if (wantsAutoDefrag(h)) return StrPl_Defrag(h);
    return 1;
}

int StrPl_RemoveAll(_StrPool *h) {
    if (h == nullptr || !h->bMutable) return 0;
    if (h->nCount > 0) h->bChanged = 1;
    h->nCount = 0;
    h->nUsed = 0;
    h->nGarbage = 0;
    h->nBlockCount = 0;
    return 1;
}

static int compareBlockOffsets(const void *a, const void *b) {
    unsigned int oa = static_cast<const StrPlFreeBlock *>(a)->nOffset;
    unsigned int ob = static_cast<const StrPlFreeBlock *>(b)->nOffset;
    return oa < ob ? -1 : (oa > ob ? 1 : 0);
}

// Closes all free blocks in one pass. The result is that of closing them one
// by one from the highest offset down (each block's following units move
// down by its length and every entry above it drops by that length), done
// in O((count + blocks) log blocks + used): the blocks are sorted by offset,
// their lengths turned into running totals, the units between blocks moved
// down by the total below them, and each entry lowered by the total of the
// blocks below its offset.
int StrPl_Defrag(_StrPool *h) {
    if (h == nullptr || !h->bMutable) return 0;
    if (h->nBlockCount == 0) return 1;
    StrPlFreeBlock *b = h->pBlocks;
    int nBlocks = h->nBlockCount;
    qsort(b, (size_t)nBlocks, sizeof(StrPlFreeBlock), compareBlockOffsets);

    unsigned int nTotal = 0;
    for (int i = 0; i < nBlocks; ++i) {
        unsigned int nFrom = b[i].nOffset + (unsigned int)b[i].nUnits;
        unsigned int nTo = i + 1 < nBlocks ? b[i + 1].nOffset : h->nUsed;
        nTotal += (unsigned int)b[i].nUnits;
        if (nTo > nFrom)
            memmove(h->pChars + nFrom - nTotal, h->pChars + nFrom,
                    (size_t)(nTo - nFrom) * sizeof(unsigned short));
        b[i].nUnits = (int)nTotal;  // from here on: units freed at or below this block
    }
    for (int e = 0; e < h->nCount; ++e) {
        unsigned int nOffset = entryOffset(h->pEntries[e]);
        // Number of blocks whose offset lies below the entry's.
        int lo = 0, hi = nBlocks;
        while (lo < hi) {
            int mid = lo + (hi - lo) / 2;
            if (b[mid].nOffset < nOffset)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo > 0)
            h->pEntries[e] =
                (h->pEntries[e] & STRPL_FLAG_MASK) | (nOffset - (unsigned int)b[lo - 1].nUnits);
    }
    h->nUsed -= nTotal;
    h->nGarbage -= nTotal < h->nGarbage ? nTotal : h->nGarbage;
    h->nBlockCount = 0;
    return 1;
}

int StrPl_FreeUnusedSpaces(_StrPool *h) {
    if (h == nullptr) return 0;
    if (h->nCount == 0) {
        free(h->pEntries);
        free(h->pChars);
        free(h->pBlocks);
        h->pEntries = nullptr;
        h->pChars = nullptr;
        h->pBlocks = nullptr;
        h->nEntryCapacity = h->nBlockCapacity = h->nBlockCount = 0;
        h->nCapacity = h->nUsed = h->nGarbage = 0;
        return 1;
    }
    // A failed shrink keeps the larger block, which is still valid.
    void *p = h->pEntries;
    if (h->nCount < h->nEntryCapacity && resizeArray(&p, (size_t)h->nCount, sizeof(unsigned int))) {
        h->pEntries = static_cast<unsigned int *>(p);
        h->nEntryCapacity = h->nCount;
    }
    p = h->pChars;
    if (h->nUsed < h->nCapacity && resizeArray(&p, h->nUsed, sizeof(unsigned short))) {
        h->pChars = static_cast<unsigned short *>(p);
        h->nCapacity = h->nUsed;
    }
    p = h->pBlocks;
    if (h->nBlockCount < h->nBlockCapacity &&
        resizeArray(&p, (size_t)h->nBlockCount, sizeof(StrPlFreeBlock))) {
        h->pBlocks = static_cast<StrPlFreeBlock *>(p);
        h->nBlockCapacity = h->nBlockCount;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Lookups

int StrPl_FindIndexInRange(_StrPool *h, const unsigned short *key, int start, int end, int first,
                           int caseSensitive, int whole, int *index) {
    if (index != nullptr) *index = -1;
    if (h == nullptr || key == nullptr || index == nullptr) return 0;
    if (h->nCount == 0) return 1;
    if (start < 0 || start >= h->nCount || (end >= 0 && end < start)) return 0;
    if (end < 0 || end > h->nCount) end = h->nCount;

    int bKeyHasUpper = 0;
    const unsigned short *lowKey = lowerKey(h, key, &bKeyHasUpper);
    if (lowKey == nullptr) return 0;

    if (caseSensitive && whole) {
        int lo = start, hi = end;
        while (lo < hi) {
            int mid = lo + (hi - lo) / 2;
            int c = compareKeyFull(h, key, lowKey, mid);
            if (c == 0) {
                *index = mid;
                return 1;
            }
            if (c < 0)
                hi = mid;
            else
                lo = mid + 1;
        }
        return 1;
    }

    if (!caseSensitive) {
        int lo = start, hi = end, found = -1;
        while (lo < hi) {
            int mid = lo + (hi - lo) / 2;
            int c = compareKeyLow(h, lowKey, mid, whole);
            if (c == 0) {
                found = mid;
                break;
            }
            if (c < 0)
                hi = mid;
            else
                lo = mid + 1;
        }
        if (found >= 0 && first) found = lowerBoundLow(h, lowKey, whole, start, found);
        *index = found;
        return 1;
    }

    // Case-sensitive prefix: the run beginning with the key ignoring case,
    // scanned for the first entry whose exact units begin with the key. A
    // key with an upper-case unit can only begin a capital-flagged entry.
    int runStart = lowerBoundLow(h, lowKey, 0, start, end);
    int runEnd = upperBoundLow(h, lowKey, 0, runStart, end);
    for (int i = runStart; i < runEnd; ++i) {
        if (bKeyHasUpper && !isCapital(h->pEntries[i])) continue;
        if (compareExact(key, entryText(h, i), 1) == 0) {
            *index = i;
            break;
        }
    }
    return 1;
}

int StrPl_FindIndex(_StrPool *h, const unsigned short *key, int caseSensitive, int whole) {
    int index = -1;
    StrPl_FindIndexInRange(h, key, 0, -1, 1, caseSensitive, whole, &index);
    return index;
}

int StrPl_FindIndexExact(_StrPool *h, const unsigned short *key) {
    return StrPl_FindIndex(h, key, 1, 1);
}

int StrPl_IsInStringPool(_StrPool *h, const unsigned short *key) {
    return StrPl_FindIndex(h, key, 1, 1) >= 0;
}

int StrPl_IsInStrPoolNoCase(_StrPool *h, const unsigned short *key) {
    return StrPl_FindIndex(h, key, 0, 1) >= 0;
}

// An 8-bit key widened with UCS2_A2U: on the stack when short, else
// allocated. units() is null when the allocation failed or key is null.
class WideKey {
public:
    explicit WideKey(const char *key) : m_pUnits(nullptr) {
        if (key == nullptr) return;
        size_t nBytes = strlen(key);
        m_pUnits =
            nBytes < sizeof m_stack / sizeof m_stack[0]
                ? m_stack
                : static_cast<unsigned short *>(malloc((nBytes + 1) * sizeof(unsigned short)));
        if (m_pUnits != nullptr) UCS2_A2U(key, m_pUnits);
    }
    ~WideKey() {
        if (m_pUnits != m_stack) free(m_pUnits);
    }
    WideKey(const WideKey &) = delete;
    WideKey &operator=(const WideKey &) = delete;
    const unsigned short *units() const { return m_pUnits; }

private:
    unsigned short m_stack[256];  // short keys
    unsigned short *m_pUnits;     // m_stack or a malloc'd buffer, or null
};

int StrPl_IsInStringPoolA(_StrPool *h, const char *key) {
    WideKey wide(key);
    return wide.units() != nullptr && StrPl_IsInStringPool(h, wide.units());
}

int StrPl_IsInStrPoolNoCaseA(_StrPool *h, const char *key) {
    WideKey wide(key);
    return wide.units() != nullptr && StrPl_IsInStrPoolNoCase(h, wide.units());
}

int StrPl_FindIndexNext(_StrPool *h, const unsigned short *key, int index, int caseSensitive,
                        int whole, int *next) {
    if (next != nullptr) *next = -1;
    if (h == nullptr || key == nullptr || next == nullptr || h->nCount == 0 || index < 0 ||
        index >= h->nCount)
        return 0;
    const unsigned short *lowKey = lowerKey(h, key, nullptr);
    if (lowKey == nullptr) return 0;
    if (!caseSensitive) {
        // Entries equal ignoring case are contiguous: only the next one can be.
        if (index + 1 < h->nCount && compareKeyLow(h, lowKey, index + 1, whole) == 0)
            *next = index + 1;
        return 1;
    }
    for (int i = index + 1; i < h->nCount && compareKeyLow(h, lowKey, i, whole) == 0; ++i) {
        if (compareExact(key, entryText(h, i), !whole) == 0) {
            *next = i;
            break;
        }
    }
    return 1;
}

int StrPl_FindIndexBestCase(_StrPool *h, const unsigned short *key, int *exactFound,
                            int *lowerFound) {
    if (exactFound != nullptr) *exactFound = 0;
    if (lowerFound != nullptr) *lowerFound = 0;
    int a = -1;
    if (!StrPl_FindIndexInRange(h, key, 0, -1, 1, 0, 1, &a) || a < 0) return -1;

    int exact = compareExact(key, entryText(h, a), 0) == 0 ? a : -1;
    if (exact < 0) StrPl_FindIndexNext(h, key, a, 1, 1, &exact);
    if (exact >= 0) {
        if (exactFound != nullptr) *exactFound = 1;
        if (lowerFound != nullptr) *lowerFound = !isCapital(h->pEntries[exact]);
        return exact;
    }
    if (!isCapital(h->pEntries[a])) {
        if (lowerFound != nullptr) *lowerFound = 1;
        return a;
    }
    // The all-lower-case spelling, which sorts after every capitalised one.
    int lower = -1;
    const unsigned short *lowKey = lowerKey(h, key, nullptr);
    if (lowKey != nullptr) StrPl_FindIndexNext(h, lowKey, a, 1, 1, &lower);
    if (lower >= 0) {
        if (lowerFound != nullptr) *lowerFound = 1;
        return lower;
    }
    return a;
}

// Longest prefix: the work buffer holds the text's first k units and a 0.
int StrPl_FindIndexLongest(_StrPool *h, const unsigned short *text, int caseSensitive, int whole,
                           int *index, int *length) {
    if (index != nullptr) *index = -1;
    if (length != nullptr) *length = 0;
    if (h == nullptr || text == nullptr || index == nullptr) return 0;
    unsigned int nTextUnits = unitCount(text);
    unsigned short stack[kLongestStackUnits + 1];
    unsigned short *prefix = stack;
    if (nTextUnits >= kLongestStackUnits) {
        prefix = static_cast<unsigned short *>(
            malloc(((size_t)nTextUnits + 1) * sizeof(unsigned short)));
        if (prefix == nullptr) return 0;
    }
    int ok = 1, nMatched = 0;
    for (unsigned int k = 1; k <= nTextUnits; ++k) {
        prefix[k - 1] = text[k - 1];
        prefix[k] = 0;
        int found = -1;
        if (!StrPl_FindIndexInRange(h, prefix, 0, -1, 0, caseSensitive, 0, &found)) {
            ok = 0;
            break;
        }
        if (found < 0) break;
        if (whole) {
            // The entry of exactly k units in the run, wherever the prefix
            // search landed.
            if (!StrPl_FindIndexInRange(h, prefix, 0, -1, 1, caseSensitive, 1, &found)) {
                ok = 0;
                break;
            }
            if (found < 0) continue;
        }
        *index = found;
        nMatched = (int)k;
    }
    if (prefix != stack) free(prefix);
    if (!ok) {
        *index = -1;
        return 0;
    }
    if (length != nullptr && *index >= 0) *length = nMatched;
    return 1;
}

static int wildCardPosition(const unsigned short *pattern) {
    int p = 0;
    while (pattern[p] != 0 && pattern[p] != '*' && pattern[p] != '?') ++p;
    return pattern[p] == 0 ? -1 : p;
}

int StrPl_FindIndexWildSlow(_StrPool *h, const unsigned short *pattern, int caseSensitive,
                            int *index) {
    if (index != nullptr) *index = -1;
    if (h == nullptr || pattern == nullptr || index == nullptr) return 0;
    int p = wildCardPosition(pattern);
    if (p < 0) return StrPl_FindIndexInRange(h, pattern, 0, -1, 1, caseSensitive, 1, index);
    int from = 0;
    if (p > 0) {
        unsigned short prefix[kWildPrefixMaxUnits + 1];
        int nPrefix = p < kWildPrefixMaxUnits ? p : kWildPrefixMaxUnits;
        memcpy(prefix, pattern, (size_t)nPrefix * sizeof(unsigned short));
        prefix[nPrefix] = 0;
        if (!StrPl_FindIndexInRange(h, prefix, 0, -1, 1, caseSensitive, 0, &from)) return 0;
        if (from < 0) return 1;
    }
    for (int i = from; i < h->nCount; ++i) {
        if (UCS2_WildCmp(entryText(h, i), pattern, caseSensitive)) {
            *index = i;
            break;
        }
    }
    return 1;
}

int StrPl_FindNextWildSlow(_StrPool *h, const unsigned short *pattern, int index, int caseSensitive,
                           int *next) {
    if (next != nullptr) *next = -1;
    if (h == nullptr || pattern == nullptr || next == nullptr || index < 0 || index >= h->nCount)
        return 0;
    for (int i = index + 1; i < h->nCount; ++i) {
        if (UCS2_WildCmp(entryText(h, i), pattern, caseSensitive)) {
            *next = i;
            break;
        }
    }
    return 1;
}

int StrPl_FindIndexForScroll(_StrPool *h, const unsigned short *key, int *found) {
    if (found != nullptr) *found = 0;
    if (h == nullptr || key == nullptr) return 0;
    const unsigned short *lowKey = lowerKey(h, key, nullptr);
    if (lowKey == nullptr) return 0;
    int bFound = 0;
    int at = insertionPoint(h, key, lowKey, &bFound);
    if (found != nullptr) *found = bFound;
    return at;
}

// ---------------------------------------------------------------------------
// Set operations

int StrPl_Merge(_StrPool *h, _StrPool *other, int caseSensitive) {
    if (h == nullptr || !h->bMutable) return 0;
    if (other == nullptr || other == h) return 1;
    for (int i = 0; i < other->nCount; ++i) {
        const unsigned short *s = entryText(other, i);
        if (!caseSensitive && StrPl_IsInStrPoolNoCase(h, s)) continue;
        if (!StrPl_Insert(h, s, nullptr, nullptr)) return 0;
    }
    return 1;
}

int StrPl_Substract(_StrPool *h, _StrPool *other, int caseSensitive) {
    if (h == nullptr || !h->bMutable) return 0;
    if (other == nullptr) return 1;
    if (other == h) return StrPl_RemoveAll(h);
    for (int i = 0; i < other->nCount; ++i) {
        const unsigned short *s = entryText(other, i);
        for (;;) {
            int at = StrPl_FindIndex(h, s, caseSensitive, 1);
            if (at < 0) break;
            if (!StrPl_Remove(h, at)) return 0;
            if (caseSensitive) break;
        }
    }
    return 1;
}

int StrPl_Intersection(_StrPool *h, _StrPool *other, int caseSensitive) {
    if (h == nullptr || !h->bMutable) return 0;
    if (other == nullptr) return StrPl_RemoveAll(h);
    if (other == h) return 1;
    for (int i = h->nCount - 1; i >= 0; --i) {
        if (StrPl_FindIndex(other, entryText(h, i), caseSensitive, 1) >= 0) continue;
        if (!StrPl_Remove(h, i)) return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Streams

// Writes n units little-endian.
static int writeUnits(CFSStreamBuffer &buffer, const unsigned short *p, unsigned int n) {
    if (isLittleEndianHost()) return buffer.WriteBlock(p, n * (unsigned)sizeof(unsigned short));
    unsigned short chunk[512];
    while (n > 0) {
        unsigned int nNow = n < 512 ? n : 512;
        for (unsigned int i = 0; i < nNow; ++i) chunk[i] = swapUnit(p[i]);
        int rc = buffer.WriteBlock(chunk, nNow * (unsigned)sizeof(unsigned short));
        if (rc != kCFSOk) return rc;
        p += nNow;
        n -= nNow;
    }
    return kCFSOk;
}

int StrPl_Serialize(CFSStreamBuffer &buffer, _StrPool *h) {
    int rc = kCFSErrWrite;
    if (h != nullptr && buffer.IsWritable()) {
        // The character count is the strings' own total (used − garbage in
        // a sound pool), so that the stream always describes what follows.
        unsigned long long nChars = 0;
        for (int i = 0; i < h->nCount; ++i) nChars += unitCount(entryText(h, i)) + 1;
        rc = buffer.WriteInt(h->nCount);
        if (rc == kCFSOk) rc = buffer.WriteInt((int)nChars);
        if (rc == kCFSOk) rc = buffer.WriteByte(2);
        unsigned char flags[512];
        for (int i = 0; rc == kCFSOk && i < h->nCount;) {
            int nNow = 0;
            for (; nNow < (int)sizeof flags && i < h->nCount; ++nNow, ++i)
                flags[nNow] = (unsigned char)(h->pEntries[i] >> 28);
            rc = buffer.WriteBlock(flags, (unsigned)nNow);
        }
        for (int i = 0; rc == kCFSOk && i < h->nCount; ++i) {
            const unsigned short *s = entryText(h, i);
            rc = writeUnits(buffer, s, unitCount(s) + 1);
        }
    }
    if (rc != kCFSOk) {
        Dbg1("[Failed] StrPl_Serialize: can not serialize to stream buffer!\n");
        return rc;
    }
    h->bChanged = 0;
    Dbg1("StrPl_Serialize: %d strings have been serialized to stream buffer.\n", h->nCount);
    return kCFSOk;
}

// Reads the stream body into an emptied pool. 1, or 0 for damaged data.
static int readPool(CFSStreamBuffer &buffer, _StrPool *h) {
    int nCount = 0, nChars = 0;
    unsigned char width = 0;
    if (!buffer.ReadInt(&nCount) || !buffer.ReadInt(&nChars) || !buffer.ReadByte(&width)) return 0;
    if (width != 2 || nCount < 0 || nChars < 0 || (unsigned)nChars > kStrPlMaxUsedUnits) return 0;
    // Every string has at least one unit and its terminator; the flags and
    // the units must all be in the buffer before anything is allocated.
    if ((long long)nCount * 2 > nChars) return 0;
    if ((unsigned long long)nCount + 2ull * (unsigned)nChars > buffer.GetUnreadSize()) return 0;

    void *p = h->pEntries;
    if (!resizeArray(&p, (size_t)nCount, sizeof(unsigned int))) return 0;
    h->pEntries = static_cast<unsigned int *>(p);
    h->nEntryCapacity = nCount;
    p = h->pChars;
    if (!resizeArray(&p, (size_t)nChars, sizeof(unsigned short))) return 0;
    h->pChars = static_cast<unsigned short *>(p);
    h->nCapacity = (unsigned)nChars;

    unsigned char flags[512];
    for (int i = 0; i < nCount;) {
        int nNow = nCount - i < (int)sizeof flags ? nCount - i : (int)sizeof flags;
        if (!buffer.ReadBlock(flags, (unsigned)nNow)) return 0;
        for (int k = 0; k < nNow; ++k, ++i) h->pEntries[i] = (unsigned int)(flags[k] & 0x0F) << 28;
    }
    if (nChars > 0 && !buffer.ReadBlock(h->pChars, (unsigned)nChars * sizeof(unsigned short)))
        return 0;
    if (!isLittleEndianHost())
        for (int i = 0; i < nChars; ++i) h->pChars[i] = swapUnit(h->pChars[i]);

    // Each terminator ends the next string; every string must be non-empty
    // and the last terminator must be the last unit.
    unsigned int nPos = 0;
    int nFound = 0;
    while (nFound < nCount && nPos < (unsigned)nChars) {
        unsigned int nStart = nPos;
        while (nPos < (unsigned)nChars && h->pChars[nPos] != 0) ++nPos;
        if (nPos == (unsigned)nChars || nPos == nStart) return 0;
        // The lookups lower only capital-flagged entries, so the flag must
        // say truly whether the string has an upper-case unit.
        if (isCapital(h->pEntries[nFound]) != hasUpper(h->pChars + nStart)) return 0;
        h->pEntries[nFound++] |= nStart;
        ++nPos;
    }
    if (nFound != nCount || nPos != (unsigned)nChars) return 0;
    h->nCount = nCount;
    h->nUsed = (unsigned)nChars;
    h->nGarbage = 0;
    h->nBlockCount = 0;

    // The stream is used as stored, so the lookups' binary searches are
    // sound only when it stands in strict pool order (which also rules out
    // duplicates); the order is compared exactly as the lookups compare.
    for (int i = 1; i < nCount; ++i)
        if (compareEntries(h, i - 1, i) >= 0) return 0;
    return 1;
}

int StrPl_Deserialize(CFSStreamBuffer &buffer, _StrPool *h) {
    int ok = h != nullptr && h->bMutable && StrPl_RemoveAll(h);
    if (ok) ok = readPool(buffer, h);
    if (!ok) {
        if (h != nullptr && h->bMutable) StrPl_RemoveAll(h);
        Dbg1("[Failed] StrPl_Deserialize: can not deserialize string pool from stream buffer!\n");
        return 0;
    }
    h->bChanged = 0;
    Dbg1("StrPl_Deserialize: %d strings have been deserialized from stream buffer.\n", h->nCount);
    return 1;
}

int StrPl_ReadStringPoolStream(CFSFile *file, const char *name, _StrPool *h) {
    if (name == nullptr) name = kDefaultStreamName;
    CFSStream *s = nullptr;
    int ok = file != nullptr && h != nullptr && file->IsOpened() && file->OpenStreamA(&s, name);
    if (ok) {
        {
            CFSStreamBuffer buffer(s);
            ok = StrPl_Deserialize(buffer, h);
            buffer.DetachStream();
        }
        if (!file->CloseStream(s)) ok = 0;
    }
    if (!ok) {
        Dbg1("[Failed] StrPl_ReadStringPoolStream: can not read '%s' stream!\n", name);
        return 0;
    }
    return 1;
}

int StrPl_AppendStringPoolStream(CFSFile *file, const char *name, _StrPool *h) {
    if (name == nullptr) name = kDefaultStreamName;
    int rc = kCFSErrWrite;
    CFSStream *s = nullptr;
    if (file != nullptr && h != nullptr && file->IsWritable()) {
        rc = file->AppendNewStreamA(&s, name, 0);
        if (rc == kCFSOk && s == nullptr) rc = kCFSErrWrite;
        if (rc == kCFSOk) {
            CFSStreamBuffer buffer(s);
            rc = StrPl_Serialize(buffer, h);
            if (rc == kCFSOk) rc = buffer.FlushBuffer();
            if (!buffer.DetachStream() && rc == kCFSOk) rc = kCFSErrWrite;
        }
        if (s != nullptr && s->IsOpened() && !file->CloseStream(s) && rc == kCFSOk)
            rc = kCFSErrWrite;
    }
    if (rc != kCFSOk) {
        Dbg1("[Failed] StrPl_AppendStringPoolStream: can not append '%s' stream!\n", name);
        return rc;
    }
    return kCFSOk;
}

// ---------------------------------------------------------------------------
// Checking

int StrPl_GetUsage(_StrPool *h, unsigned *pnUsedUnits, unsigned *pnGarbageUnits,
                   int *pnFreeBlocks) {
    if (pnUsedUnits != nullptr) *pnUsedUnits = h != nullptr ? h->nUsed : 0;
    if (pnGarbageUnits != nullptr) *pnGarbageUnits = h != nullptr ? h->nGarbage : 0;
    if (pnFreeBlocks != nullptr) *pnFreeBlocks = h != nullptr ? h->nBlockCount : 0;
    return h != nullptr;
}

int StrPl_CheckIntegrity(_StrPool *h) {
    if (h == nullptr) return 0;
    if (h->nCount < 0 || h->nCount > h->nEntryCapacity || h->nUsed > h->nCapacity ||
        h->nGarbage > h->nUsed || h->nUsed > kStrPlMaxUsedUnits || h->nBlockCount < 0 ||
        h->nBlockCount > h->nBlockCapacity)
        return 0;
    if (h->nCount > 0 && h->pChars == nullptr) return 0;
    unsigned long long nStringUnits = 0;
    for (int i = 0; i < h->nCount; ++i) {
        unsigned int nOffset = entryOffset(h->pEntries[i]);
        unsigned int nEnd = nOffset;
        while (nEnd < h->nUsed && h->pChars[nEnd] != 0) ++nEnd;
        if (nEnd >= h->nUsed || nEnd == nOffset) return 0;
        if (isCapital(h->pEntries[i]) != hasUpper(h->pChars + nOffset)) return 0;
        nStringUnits += nEnd - nOffset + 1;
        if (i > 0 && compareEntries(h, i - 1, i) >= 0) return 0;
    }
    unsigned long long nFree = 0;
    for (int i = 0; i < h->nBlockCount; ++i) {
        const StrPlFreeBlock &b = h->pBlocks[i];
        if (b.nUnits < 1 || (unsigned long long)b.nOffset + (unsigned)b.nUnits > h->nUsed) return 0;
        if (i > 0 && h->pBlocks[i - 1].nUnits > b.nUnits) return 0;
        nFree += (unsigned)b.nUnits;
    }
    if (nFree != h->nGarbage) return 0;
    // Every used unit belongs to exactly one string or free block.
    return nStringUnits + nFree == h->nUsed;
}
