// Id string pool: strings with stable ids over a sorted string pool. See
// IdStrPl.h for the design, the stream forms and the file.
#include "MapCommon/IdStrPl.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStamp.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/FlexStr.h"
#include "MapCommon/IdStrPlInt.h"
#include "MapCommon/StrPl.h"
#include "MapCommon/StrPlInt.h"
#include "MapCommon/TFIO.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Fields.h"
#include "MapCommon/UCS2Int.h"

struct _IdStrPool {
    _StrPool *hStrPool;  // the strings, their name, time stamp and flags; owned
    unsigned *pIds;      // ids[string index], nCapacity entries, or null
    unsigned *pIdOrder;  // string indexes by ascending id, nCapacity entries, or null
    int nCount;          // ids in use; equals the string pool's count
    int nCapacity;       // entries allocated in each array
    unsigned nNextId;    // 0: recycling; else the id the next new string gets
    int nReserved1;      // kept as read, written back
    int nReserved2;      // kept as read, written back
};

// Stream names of the "IDStrPl" file.
static const char kFileInfoStream[] = "FILE_INFO";
static const char kIdStringPoolStream[] = "ID_STRING_POOL";
static const char kStringPoolIdsStream[] = "STRING_POOL_IDS";
static const char kStringPoolStream[] = "STRING_POOL";
// Traced in place of a missing path.
static const unsigned short kNoPath[] = {0};

// Ids moved through the serialisation buffer per block.
enum { kIdChunkWords = 1024 };
// Version of a saved file when the caller gives none.
enum { kIdStrPlDefaultVersion = 100 };

// ---------------------------------------------------------------------------
// Helpers

// Ids order as signed 32-bit numbers.
static int idLess(unsigned a, unsigned b) { return (int)a < (int)b; }

static int isMutable(_IdStrPool *h) { return h != nullptr && StrPl_IsMutable(h->hStrPool); }

// ids[strIndex], 0 outside the ids (also when the string pool holds more
// strings than there are ids).
static unsigned idAt(const _IdStrPool *h, int strIndex) {
    return (strIndex >= 0 && strIndex < h->nCount) ? h->pIds[strIndex] : 0;
}

// The first id index whose id is not below id (signed), 0 to count.
static int lowerBound(const _IdStrPool *h, unsigned id) {
    int lo = 0, hi = h->nCount;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (idLess(h->pIds[h->pIdOrder[mid]], id)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// Reallocates both arrays to nCapacity entries. 1, or 0 with the pool as it
// was (a first array already grown stays so, unused).
static int resizeArrays(_IdStrPool *h, int nCapacity) {
    if (nCapacity == 0) {
        free(h->pIds);
        free(h->pIdOrder);
        h->pIds = nullptr;
        h->pIdOrder = nullptr;
        h->nCapacity = 0;
        return 1;
    }
    size_t nBytes = (size_t)nCapacity * sizeof(unsigned);
    unsigned *pIds = (unsigned *)realloc(h->pIds, nBytes);
    if (pIds == nullptr) return 0;
    h->pIds = pIds;
    unsigned *pIdOrder = (unsigned *)realloc(h->pIdOrder, nBytes);
    if (pIdOrder == nullptr) {
        // A shrink that half happened keeps the old capacity for both.
        if (nCapacity < h->nCapacity) h->nCapacity = nCapacity;
        return 0;
    }
    h->pIdOrder = pIdOrder;
    h->nCapacity = nCapacity;
    return 1;
}

// Room for one more id: the arrays grow by kIdStrPlGrowStep when full.
static int ensureRoom(_IdStrPool *h) {
    if (h->nCount < h->nCapacity) return 1;
    if (h->nCapacity > INT_MAX - kIdStrPlGrowStep) return 0;
    return resizeArrays(h, h->nCapacity + kIdStrPlGrowStep);
}

// Chooses the id of a new string and its id index, without changing
// anything. 1, or 0 when no id can be handed out.
static int chooseNewId(const _IdStrPool *h, unsigned *pId, int *pIdIndex) {
    int n = h->nCount;
    if (h->nNextId != 0) {
        // Counter: the next id must lie above the largest id in use, and it
        // needs a successor, since next id 0 would switch recycling on.
        unsigned id = h->nNextId;
        if (id == 0xFFFFFFFFu) return 0;
        if (n > 0 && id <= h->pIds[h->pIdOrder[n - 1]]) return 0;
        int k = lowerBound(h, id);
        if (k < n && h->pIds[h->pIdOrder[k]] == id) return 0;
        *pId = id;
        *pIdIndex = k;
        return 1;
    }
    if (n == 0) {
        *pId = 1;
        *pIdIndex = 0;
        return 1;
    }
    // Recycling, in signed arithmetic: the ids from the smallest on are
    // contiguous when hi - lo < n; the new id is then hi + 1. Otherwise the
    // first id index k whose id is not lo + k holds the gap.
    long long lo = (int)h->pIds[h->pIdOrder[0]];
    long long hi = (int)h->pIds[h->pIdOrder[n - 1]];
    long long id;
    int k;
    if (hi - lo < n) {
        id = hi + 1;
        k = n;
    } else {
        int a = 1, b = n - 1;  // id index 0 always holds lo; some k <= n - 1 differs
        while (a < b) {
            int mid = a + (b - a) / 2;
            if ((long long)(int)h->pIds[h->pIdOrder[mid]] - lo == mid) {
                a = mid + 1;
            } else {
                b = mid;
            }
        }
        k = a;
        id = lo + k;
    }
    // Past the top of the signed range the order would break, and 0 is no id.
    if (id > INT_MAX || id == 0) return 0;
    *pId = (unsigned)(int)id;
    *pIdIndex = k;
    return 1;
}

// Enters id for the string just inserted at string index s, at id index k.
// The arrays have room (ensureRoom).
static void placeId(_IdStrPool *h, int s, int k, unsigned id) {
    int n = h->nCount;
    for (int j = 0; j < n; ++j) {
        if (h->pIdOrder[j] >= (unsigned)s) ++h->pIdOrder[j];
    }
    memmove(h->pIdOrder + k + 1, h->pIdOrder + k, (size_t)(n - k) * sizeof(unsigned));
    h->pIdOrder[k] = (unsigned)s;
    memmove(h->pIds + s + 1, h->pIds + s, (size_t)(n - s) * sizeof(unsigned));
    h->pIds[s] = id;
    h->nCount = n + 1;
}

// Removes the string at s, whose id stands at id index k, with its id.
// The string pool's result; 0 when it removed nothing.
static int removeAt(_IdStrPool *h, int k, int s) {
    int nStrings = StrPl_GetItemCount(h->hStrPool);
    int rc = StrPl_Remove(h->hStrPool, s);
    // A removal that went through and then failed to defragment still
    // removed the string: the ids follow the string pool, never the result.
    if (StrPl_GetItemCount(h->hStrPool) == nStrings) return 0;
    int n = h->nCount;
    memmove(h->pIds + s, h->pIds + s + 1, (size_t)(n - s - 1) * sizeof(unsigned));
    memmove(h->pIdOrder + k, h->pIdOrder + k + 1, (size_t)(n - k - 1) * sizeof(unsigned));
    h->nCount = --n;
    for (int j = 0; j < n; ++j) {
        if (h->pIdOrder[j] > (unsigned)s) --h->pIdOrder[j];
    }
    return rc;
}

// Checks that order (n entries) is a permutation of [0, n) along which the
// ids (n entries) are nonzero and strictly increase. A repeated entry would
// repeat its id, so strictly increasing ids also rule out repeats.
static int idArraysAgree(const unsigned *ids, const unsigned *order, int n) {
    for (int k = 0; k < n; ++k) {
        if (order[k] >= (unsigned)n) return 0;
        unsigned id = ids[order[k]];
        if (id == 0) return 0;
        if (k > 0 && !idLess(ids[order[k - 1]], id)) return 0;
    }
    return 1;
}

// Checks the ids as SetIdMaskAll (bSet) or UnsetIdMackAll would leave them.
static int maskKeepsOrder(const _IdStrPool *h, unsigned mask, int bSet) {
    unsigned nMax = 0;
    for (int k = 0; k < h->nCount; ++k) {
        unsigned raw = h->pIds[h->pIdOrder[k]];
        unsigned id = bSet ? (raw | mask) : (raw & ~mask);
        if (id == 0) return 0;
        if (k > 0) {
            unsigned rawPrev = h->pIds[h->pIdOrder[k - 1]];
            unsigned prev = bSet ? (rawPrev | mask) : (rawPrev & ~mask);
            if (!idLess(prev, id)) return 0;
        }
        if (id > nMax) nMax = id;
    }
    if (h->nNextId != 0) {
        unsigned next = bSet ? (h->nNextId | mask) : (h->nNextId & ~mask);
        if (next == 0 || (h->nCount > 0 && next <= nMax)) return 0;
    }
    return 1;
}

// Writes n ids as little-endian words. 0 or the buffer's code.
static int writeWords(CFSStreamBuffer &buffer, const unsigned *pWords, int n) {
    unsigned char bytes[kIdChunkWords * 4];
    for (int i = 0; i < n;) {
        int nChunk = (n - i < kIdChunkWords) ? n - i : kIdChunkWords;
        for (int j = 0; j < nChunk; ++j) {
            unsigned w = pWords[i + j];
            bytes[4 * j] = (unsigned char)w;
            bytes[4 * j + 1] = (unsigned char)(w >> 8);
            bytes[4 * j + 2] = (unsigned char)(w >> 16);
            bytes[4 * j + 3] = (unsigned char)(w >> 24);
        }
        int rc = buffer.WriteBlock(bytes, (unsigned)nChunk * 4);
        if (rc != 0) return rc;
        i += nChunk;
    }
    return 0;
}

// Reads n little-endian words. 1 or 0.
static int readWords(CFSStreamBuffer &buffer, unsigned *pWords, int n) {
    unsigned char bytes[kIdChunkWords * 4];
    for (int i = 0; i < n;) {
        int nChunk = (n - i < kIdChunkWords) ? n - i : kIdChunkWords;
        if (!buffer.ReadBlock(bytes, (unsigned)nChunk * 4)) return 0;
        for (int j = 0; j < nChunk; ++j) {
            pWords[i + j] = (unsigned)bytes[4 * j] | ((unsigned)bytes[4 * j + 1] << 8) |
                            ((unsigned)bytes[4 * j + 2] << 16) | ((unsigned)bytes[4 * j + 3] << 24);
        }
        i += nChunk;
    }
    return 1;
}

// Widens a UTF-8 path into out (kIdStrPlPathUnits units). 1, or 0 for a
// null, invalid or too long path.
static int widenPath(const char *utf8Path, unsigned short *out) {
    // A UTF-8 path never has more units than bytes.
    if (utf8Path == nullptr || strlen(utf8Path) >= (size_t)kIdStrPlPathUnits) return 0;
    return UCS2_UTF82UCS2(utf8Path, out) >= 0;
}

// 1 when text must be quoted to read back as one field of a comma line.
static int needsQuotes(const unsigned short *text) {
    for (; *text != 0; ++text) {
        if (*text == ',' || *text == '"') return 1;
    }
    return 0;
}

// Writes one line "<id>,<text>". 1 or 0.
static int writeExportLine(TFIOHandle *file, unsigned id, const unsigned short *text) {
    char szId[16];
    unsigned short wszId[16];
    snprintf(szId, sizeof szId, "%d,", (int)id);
    UCS2_A2U(szId, wszId);
    if (!TFIO_WriteString(file, wszId)) return 0;
    if (!needsQuotes(text)) return TFIO_WriteLine(file, text);
    size_t nUnits = UCS2_StrLen(text);
    if (nUnits > (size_t)(INT_MAX - 3) / 2) return 0;
    int nCapacity = (int)(2 * nUnits + 3);  // every unit a doubled quote, two quotes, terminator
    unsigned short *quoted = (unsigned short *)malloc((size_t)nCapacity * sizeof(unsigned short));
    if (quoted == nullptr) return 0;
    int ok = UCS2_AssembleLine(&text, 1, ',', quoted, nCapacity, nullptr) &&
             TFIO_WriteLine(file, quoted);
    free(quoted);
    return ok;
}

// A zero-filled record, or null.
static _IdStrPool *newRecord() {
    _IdStrPool *h = (_IdStrPool *)malloc(sizeof(_IdStrPool));
    if (h != nullptr) memset(h, 0, sizeof(_IdStrPool));
    return h;
}

// ---------------------------------------------------------------------------
// Life and properties

_IdStrPool *IdStrPl_CreateNewIdStrPoolHandle() {
    return IdStrPl_CreateNewIdStrPoolHandleWithCapacity(0);
}

_IdStrPool *IdStrPl_CreateNewIdStrPoolHandleWithCapacity(int n) {
    _IdStrPool *h = newRecord();
    if (h == nullptr) return nullptr;
    h->hStrPool =
        n > 0 ? StrPl_CreateNewStringPoolHandleWithCapacity(n) : StrPl_CreateNewStringPoolHandle();
    if (h->hStrPool == nullptr) {
        free(h);
        return nullptr;
    }
    if (n / 6 > 0 && !resizeArrays(h, n / 6)) resizeArrays(h, 0);
    return h;
}

_IdStrPool *IdStrPl_Copy(_IdStrPool *h) {
    if (h == nullptr) return nullptr;
    _IdStrPool *copy = newRecord();
    if (copy == nullptr) return nullptr;
    copy->hStrPool = StrPl_Copy(h->hStrPool);
    if (copy->hStrPool == nullptr || (h->nCapacity > 0 && !resizeArrays(copy, h->nCapacity))) {
        IdStrPl_DisposeIdStrPoolHandle(&copy);
        return nullptr;
    }
    if (h->nCount > 0) {
        memcpy(copy->pIds, h->pIds, (size_t)h->nCount * sizeof(unsigned));
        memcpy(copy->pIdOrder, h->pIdOrder, (size_t)h->nCount * sizeof(unsigned));
    }
    copy->nCount = h->nCount;
    copy->nNextId = h->nNextId;
    copy->nReserved1 = h->nReserved1;
    copy->nReserved2 = h->nReserved2;
    return copy;
}

void IdStrPl_DisposeIdStrPoolHandle(_IdStrPool **ph) {
    if (ph == nullptr || *ph == nullptr) return;
    _IdStrPool *h = *ph;
    StrPl_DisposeStringPoolHandle(&h->hStrPool);
    free(h->pIds);
    free(h->pIdOrder);
    free(h);
    *ph = nullptr;
}

void IdStrPl_UnloadIdStrPool(_IdStrPool **ph) { IdStrPl_DisposeIdStrPoolHandle(ph); }

int IdStrPl_GetItemCount(_IdStrPool *h) { return h != nullptr ? h->nCount : 0; }

unsigned short *IdStrPl_GetName(_IdStrPool *h) {
    return h != nullptr ? StrPl_GetName(h->hStrPool) : nullptr;
}

unsigned short *IdStrPl_GetTimeStamp(_IdStrPool *h) {
    return h != nullptr ? StrPl_GetTimeStamp(h->hStrPool) : nullptr;
}

int IdStrPl_IsMutable(_IdStrPool *h) { return isMutable(h); }

int IdStrPl_SetMutable(_IdStrPool *h, int bMutable) {
    return h != nullptr ? StrPl_SetMutable(h->hStrPool, bMutable) : 0;
}

int IdStrPl_IsChanged(_IdStrPool *h) { return h != nullptr ? StrPl_IsChanged(h->hStrPool) : 0; }

int IdStrPl_ClearChangeFlag(_IdStrPool *h) {
    return h != nullptr ? StrPl_ClearChangeFlag(h->hStrPool) : 0;
}

int IdStrPl_SetAutoDefrag(_IdStrPool *h, int bOn) {
    return h != nullptr ? StrPl_SetAutoDefrag(h->hStrPool, bOn) : 0;
}

int IdStrPl_IsAutoDefragActive(_IdStrPool *h) {
    return h != nullptr ? StrPl_IsAutoDefragActive(h->hStrPool) : 0;
}

int IdStrPl_SetIDRecyclable(_IdStrPool *h, int bOn) {
    if (h == nullptr) return 0;
    if (bOn) {
        h->nNextId = 0;
        return 1;
    }
    unsigned nLargest = h->nCount > 0 ? h->pIds[h->pIdOrder[h->nCount - 1]] : 0;
    if (nLargest == 0xFFFFFFFFu) return 0;
    h->nNextId = nLargest + 1;
    return 1;
}

int IdStrPl_IsIDRecyclable(_IdStrPool *h) { return h != nullptr && h->nNextId == 0; }

_StrPool *IdStrPl_GetStringPool(_IdStrPool *h) { return h != nullptr ? h->hStrPool : nullptr; }

// ---------------------------------------------------------------------------
// Plain accessors

const unsigned short *IdStrPl_GetStringAtStrIndex(_IdStrPool *h, int strIndex) {
    return h != nullptr ? StrPl_GetStringAt(h->hStrPool, strIndex) : nullptr;
}

unsigned IdStrPl_GetIDAtStrIndex(_IdStrPool *h, int strIndex) {
    return h != nullptr ? idAt(h, strIndex) : 0;
}

unsigned IdStrPl_GetIDAtIDIndex(_IdStrPool *h, int idIndex) {
    if (h == nullptr || idIndex < 0 || idIndex >= h->nCount) return 0;
    return h->pIds[h->pIdOrder[idIndex]];
}

int IdStrPl_GetStrIndexAtIDIndex(_IdStrPool *h, int idIndex) {
    if (h == nullptr || idIndex < 0 || idIndex >= h->nCount) return -1;
    return (int)h->pIdOrder[idIndex];
}

int IdStrPl_FindIDIndexByID(_IdStrPool *h, unsigned id) {
    if (h == nullptr || id == 0) return -1;
    int k = lowerBound(h, id);
    return (k < h->nCount && h->pIds[h->pIdOrder[k]] == id) ? k : -1;
}

int IdStrPl_FindIDIndexAtStrIndex(_IdStrPool *h, int strIndex) {
    if (h == nullptr || strIndex < 0 || strIndex >= h->nCount) return -1;
    return IdStrPl_FindIDIndexByID(h, h->pIds[strIndex]);
}

int IdStrPl_FindStrIndexByID(_IdStrPool *h, unsigned id) {
    int k = IdStrPl_FindIDIndexByID(h, id);
    return k >= 0 ? (int)h->pIdOrder[k] : -1;
}

const unsigned short *IdStrPl_GetStringByID(_IdStrPool *h, unsigned id) {
    int s = IdStrPl_FindStrIndexByID(h, id);
    return s >= 0 ? StrPl_GetStringAt(h->hStrPool, s) : nullptr;
}

int IdStrPl_HasCapitalChar(_IdStrPool *h, unsigned id) {
    int s = IdStrPl_FindStrIndexByID(h, id);
    return s >= 0 ? StrPl_HasCapitalCharAt(h->hStrPool, s) : 0;
}

int IdStrPl_HasCapCharAtStrIndex(_IdStrPool *h, int strIndex) {
    return h != nullptr ? StrPl_HasCapitalCharAt(h->hStrPool, strIndex) : 0;
}

// ---------------------------------------------------------------------------
// Lookups by string

int IdStrPl_FindStrIndexInRange(_IdStrPool *h, const unsigned short *key, int start, int end,
                                int first, int caseSensitive, int whole, int *strIndex,
                                unsigned *id) {
    if (id != nullptr) *id = 0;
    if (h == nullptr) {
        if (strIndex != nullptr) *strIndex = -1;
        return 0;
    }
    int rc =
        StrPl_FindIndexInRange(h->hStrPool, key, start, end, first, caseSensitive, whole, strIndex);
    if (id != nullptr && strIndex != nullptr) *id = idAt(h, *strIndex);
    return rc;
}

int IdStrPl_FindStrIndexNext(_IdStrPool *h, const unsigned short *key, int index, int caseSensitive,
                             int whole, int *next, unsigned *id) {
    if (id != nullptr) *id = 0;
    if (h == nullptr) {
        if (next != nullptr) *next = -1;
        return 0;
    }
    int rc = StrPl_FindIndexNext(h->hStrPool, key, index, caseSensitive, whole, next);
    if (id != nullptr && next != nullptr) *id = idAt(h, *next);
    return rc;
}

unsigned IdStrPl_FindIDExact(_IdStrPool *h, const unsigned short *key) {
    if (h == nullptr || key == nullptr) return 0;
    return idAt(h, StrPl_FindIndexExact(h->hStrPool, key));
}

int IdStrPl_FindIDBestCase(_IdStrPool *h, const unsigned short *key, int *strIndex, unsigned *id,
                           int *exactFound, int *lowerFound) {
    int bExact = 0, bLower = 0;
    if (id != nullptr) *id = 0;
    if (exactFound != nullptr) *exactFound = 0;
    if (lowerFound != nullptr) *lowerFound = 0;
    if (strIndex != nullptr) *strIndex = -1;
    if (h == nullptr || key == nullptr || strIndex == nullptr) return 0;
    *strIndex = StrPl_FindIndexBestCase(h->hStrPool, key, &bExact, &bLower);
    if (id != nullptr) *id = idAt(h, *strIndex);
    if (exactFound != nullptr) *exactFound = bExact;
    if (lowerFound != nullptr) *lowerFound = bLower;
    return 1;
}

int IdStrPl_IsInStringPool(_IdStrPool *h, const unsigned short *key) {
    return h != nullptr ? StrPl_IsInStringPool(h->hStrPool, key) : 0;
}

int IdStrPl_IsInStringPoolA(_IdStrPool *h, const char *key) {
    return h != nullptr ? StrPl_IsInStringPoolA(h->hStrPool, key) : 0;
}

int IdStrPl_IsInStrPoolNoCase(_IdStrPool *h, const unsigned short *key) {
    return h != nullptr ? StrPl_IsInStrPoolNoCase(h->hStrPool, key) : 0;
}

int IdStrPl_IsInStrPoolNoCaseA(_IdStrPool *h, const char *key) {
    return h != nullptr ? StrPl_IsInStrPoolNoCaseA(h->hStrPool, key) : 0;
}

int IdStrPl_FindIndexForScroll(_IdStrPool *h, const unsigned short *key, int *found) {
    if (found != nullptr) *found = 0;
    return h != nullptr ? StrPl_FindIndexForScroll(h->hStrPool, key, found) : 0;
}

// ---------------------------------------------------------------------------
// Changes

int IdStrPl_Insert(_IdStrPool *h, const unsigned short *text, unsigned *id, int *strIndex,
                   int *existed) {
    if (id != nullptr) *id = 0;
    if (strIndex != nullptr) *strIndex = -1;
    if (existed != nullptr) *existed = 0;
    if (text == nullptr || !isMutable(h)) return 0;

    // The id and the room for it come first, so that nothing can fail once
    // the string is in the string pool and the two counts never part.
    unsigned newId = 0;
    int k = 0;
    if (!chooseNewId(h, &newId, &k) || !ensureRoom(h)) {
        // No new string can be taken; one already present still answers.
        int found = 0;
        int s = StrPl_FindIndexForScroll(h->hStrPool, text, &found);
        if (!found || s >= h->nCount) return 0;
        if (id != nullptr) *id = idAt(h, s);
        if (strIndex != nullptr) *strIndex = s;
        if (existed != nullptr) *existed = 1;
        return 1;
    }
    int s = -1, bExisted = 0;
    if (!StrPl_Insert(h->hStrPool, text, &s, &bExisted)) return 0;
    if (bExisted) {
        if (id != nullptr) *id = idAt(h, s);
        if (strIndex != nullptr) *strIndex = s;
        if (existed != nullptr) *existed = 1;
        return 1;
    }
    placeId(h, s, k, newId);
    if (h->nNextId != 0) h->nNextId = newId + 1;
    if (id != nullptr) *id = newId;
    if (strIndex != nullptr) *strIndex = s;
    return 1;
}

int IdStrPl_InsertWithId(_IdStrPool *h, const unsigned short *text, unsigned id, unsigned *outId,
                         int *strIndex, int *idExists, int *strExists) {
    unsigned nOutId = 0;
    int nStrIndex = -1, bIdExists = 0, bStrExists = 0;
    int rc = 0;
    if (id != 0 && text != nullptr && isMutable(h)) {
        if (IdStrPl_FindIDIndexByID(h, id) >= 0) {
            bIdExists = 1;
            nOutId = id;
        }
        int s = StrPl_FindIndexExact(h->hStrPool, text);
        if (s >= 0) {
            bStrExists = 1;
            nOutId = idAt(h, s);
            nStrIndex = s;
        }
        if (bIdExists || bStrExists) {
            rc = (bStrExists && nOutId == id) ? 1 : 0;
        } else if (h->nNextId != 0 && id < h->nNextId) {
            bIdExists = 1;
        } else if (h->nNextId != 0 && id == 0xFFFFFFFFu) {
            // The counter would wrap to 0, which means recycling.
        } else if (ensureRoom(h)) {
            int k = lowerBound(h, id);
            int bExisted = 0;
            if (StrPl_Insert(h->hStrPool, text, &s, &bExisted)) {
                if (bExisted) {
                    // Present after all (the lookup above could not run).
                    bStrExists = 1;
                    nOutId = idAt(h, s);
                    nStrIndex = s;
                    rc = nOutId == id ? 1 : 0;
                } else {
                    placeId(h, s, k, id);
                    if (h->nNextId != 0) h->nNextId = id + 1;
                    nOutId = id;
                    nStrIndex = s;
                    rc = 1;
                }
            }
        }
    }
    if (outId != nullptr) *outId = nOutId;
    if (strIndex != nullptr) *strIndex = nStrIndex;
    if (idExists != nullptr) *idExists = bIdExists;
    if (strExists != nullptr) *strExists = bStrExists;
    return rc;
}

int IdStrPl_Remove(_IdStrPool *h, unsigned id) {
    if (id == 0 || !isMutable(h)) return 0;
    int k = IdStrPl_FindIDIndexByID(h, id);
    if (k < 0) return 0;
    return removeAt(h, k, (int)h->pIdOrder[k]);
}

int IdStrPl_RemoveAtStrIndex(_IdStrPool *h, int strIndex) {
    if (!isMutable(h)) return 0;
    int k = IdStrPl_FindIDIndexAtStrIndex(h, strIndex);
    if (k < 0 || h->pIdOrder[k] != (unsigned)strIndex) return 0;
    return removeAt(h, k, strIndex);
}

int IdStrPl_RemoveAll(_IdStrPool *h) {
    if (h == nullptr || !StrPl_RemoveAll(h->hStrPool)) return 0;
    h->nCount = 0;
    return 1;
}

int IdStrPl_SetIdMaskAll(_IdStrPool *h, unsigned mask) {
    if (!isMutable(h) || !maskKeepsOrder(h, mask, 1)) return 0;
    for (int s = 0; s < h->nCount; ++s) h->pIds[s] |= mask;
    if (h->nNextId != 0) h->nNextId |= mask;
    return 1;
}

int IdStrPl_UnsetIdMackAll(_IdStrPool *h, unsigned mask) {
    if (!isMutable(h) || !maskKeepsOrder(h, mask, 0)) return 0;
    for (int s = 0; s < h->nCount; ++s) h->pIds[s] &= ~mask;
    if (h->nNextId != 0) h->nNextId &= ~mask;
    return 1;
}

int IdStrPl_FreeUnusedSpaces(_IdStrPool *h) {
    if (h == nullptr) return 0;
    int ok = 1;
    if (h->nCapacity > h->nCount) ok = resizeArrays(h, h->nCount);
    return StrPl_FreeUnusedSpaces(h->hStrPool) && ok;
}

int IdStrPl_Defrag(_IdStrPool *h) { return h != nullptr ? StrPl_Defrag(h->hStrPool) : 0; }

// ---------------------------------------------------------------------------
// Text files

int IdStrPl_ImportFromTextFileW(_IdStrPool *h, const unsigned short *path) {
    if (!isMutable(h) || path == nullptr) return 0;
    TFIOHandle *file = TFIO_OpenForRead(path, nullptr);
    if (file == nullptr) return 0;
    int rc = IdStrPl_RemoveAll(h);
    unsigned short line[kIdStrPlImportLineUnits];
    int nLine = 0;
    while (rc) {
        int nUnits = 0, bEnd = 0;
        if (!TFIO_ReadLine(file, line, kIdStrPlImportLineUnits, &nUnits, &bEnd)) {
            rc = 0;
            break;
        }
        if (bEnd) break;
        if (nUnits == 0) continue;
        ++nLine;
        unsigned short *fields[2] = {nullptr, nullptr};
        int nFields = 0;
        if (!UCS2_SplitLine(line, ',', fields, 2, &nFields) || nFields < 1) {
            rc = 0;
            break;
        }
        int ok;
        if (nFields == 1) {
            ok = IdStrPl_Insert(h, fields[0], nullptr, nullptr, nullptr);
        } else {
            // The id as C atoi reads it (glibc: strtol cut to int), in the
            // "C" locale.
            char szId[kIdStrPlImportLineUnits];
            UCS2_U2Alossy(fields[0], szId);
            long value;
            {
                CLocaleScope cLocale;
                value = strtol(szId, nullptr, 10);
            }
            unsigned id = (unsigned)(int)value;
            ok = IdStrPl_InsertWithId(h, fields[1], id, nullptr, nullptr, nullptr, nullptr);
        }
        if (!ok) {
            Dbg1(
                "[Failed] IdStrPl_ImportFromTextFile>Failed in adding string at line %d of file "
                "'%lS'\n",
                nLine, path);
            rc = 0;
        }
    }
    TFIO_Close(&file);
    return rc;
}

int IdStrPl_ImportFromTextFile(_IdStrPool *h, const char *utf8Path) {
    unsigned short path[kIdStrPlPathUnits];
    if (!widenPath(utf8Path, path)) return 0;
    return IdStrPl_ImportFromTextFileW(h, path);
}

int IdStrPl_ExportToTextFileW(_IdStrPool *h, const unsigned short *path, int encoding,
                              int inIdOrder) {
    if (h == nullptr || path == nullptr) return 0;
    TFIOHandle *file = TFIO_OpenForWrite(path, (unsigned)encoding);
    if (file == nullptr) return 0;
    int ok = 1;
    int nStrings = StrPl_GetItemCount(h->hStrPool);
    int n = h->nCount < nStrings ? h->nCount : nStrings;
    for (int i = 0; i < n && ok; ++i) {
        int s = inIdOrder ? (int)h->pIdOrder[i] : i;
        const unsigned short *text = StrPl_GetStringAt(h->hStrPool, s);
        if (text != nullptr) ok = writeExportLine(file, h->pIds[s], text);
    }
    if (!TFIO_Close(&file)) ok = 0;
    return ok;
}

int IdStrPl_ExportToTextFile(_IdStrPool *h, const char *utf8Path, int encoding, int inIdOrder) {
    unsigned short path[kIdStrPlPathUnits];
    if (!widenPath(utf8Path, path)) return 0;
    return IdStrPl_ExportToTextFileW(h, path, encoding, inIdOrder);
}

// ---------------------------------------------------------------------------
// Streams

int IdStrPl_SerializeIds(CFSStreamBuffer &buffer, _IdStrPool *h) {
    int rc = kCFSErrWrite;
    if (h != nullptr && buffer.IsWritable()) {
        if (h->nCount <= 0 || h->pIds == nullptr || h->pIdOrder == nullptr) {
            // No ids: four zero words, next id not kept.
            rc = buffer.WriteInt(0);
            for (int i = 0; i < 3 && rc == 0; ++i) rc = buffer.WriteInt(0);
        } else {
            rc = buffer.WriteInt(h->nCount);
            if (rc == 0) rc = buffer.WriteDWord(h->nNextId);
            if (rc == 0) rc = buffer.WriteInt(h->nReserved1);
            if (rc == 0) rc = buffer.WriteInt(h->nReserved2);
            if (rc == 0) rc = writeWords(buffer, h->pIds, h->nCount);
            if (rc == 0) rc = writeWords(buffer, h->pIdOrder, h->nCount);
        }
    }
    if (rc != 0) {
        Dbg1("[Failed] IdStrPl_Serialize: can not serialize ID indecs to stream buffer!\n");
        return rc;
    }
    Dbg1("IdStrPl_Serialize: %d items have been serialized to stream buffer.\n", h->nCount);
    return 0;
}

int IdStrPl_DeserializeIds(CFSStreamBuffer &buffer, _IdStrPool *h) {
    int ok = 0;
    if (isMutable(h)) {
        int nCount = 0, nReserved1 = 0, nReserved2 = 0;
        unsigned nNextId = 0;
        unsigned *pIds = nullptr, *pIdOrder = nullptr;
        // The count is checked against the bytes left before anything is
        // allocated: three more words and two words per id.
        if (buffer.ReadInt(&nCount) && nCount >= 0 &&
            (unsigned long long)nCount * 8 + 12 <= buffer.GetUnreadSize() &&
            buffer.ReadDWord(&nNextId) && buffer.ReadInt(&nReserved1) &&
            buffer.ReadInt(&nReserved2)) {
            ok = 1;
            if (nCount > 0) {
                pIds = (unsigned *)malloc((size_t)nCount * sizeof(unsigned));
                pIdOrder = (unsigned *)malloc((size_t)nCount * sizeof(unsigned));
                ok = pIds != nullptr && pIdOrder != nullptr && readWords(buffer, pIds, nCount) &&
                     readWords(buffer, pIdOrder, nCount) && idArraysAgree(pIds, pIdOrder, nCount);
            }
        }
        if (ok) {
            if (nCount > 0) {
                free(h->pIds);
                free(h->pIdOrder);
                h->pIds = pIds;
                h->pIdOrder = pIdOrder;
                h->nCapacity = nCount;
            }
            h->nCount = nCount;
            h->nNextId = nNextId;
            h->nReserved1 = nReserved1;
            h->nReserved2 = nReserved2;
        } else {
            free(pIds);
            free(pIdOrder);
        }
    }
    if (!ok) {
        IdStrPl_RemoveAll(h);
        Dbg1("[Failed] IdStrPl_DeserializeIds: can not deserialize from stream buffer!\n");
        return 0;
    }
    Dbg1("IdStrPl_DeserializeIds: %d IDs have been deserialized from stream buffer.\n", h->nCount);
    return 1;
}

int IdStrPl_Serialize(CFSStreamBuffer &buffer, _IdStrPool *h) {
    if (h == nullptr) return kCFSErrWrite;
    int rc = StrPl_Serialize(buffer, h->hStrPool);
    return rc != 0 ? rc : IdStrPl_SerializeIds(buffer, h);
}

int IdStrPl_Deserialize(CFSStreamBuffer &buffer, _IdStrPool *h) {
    if (h == nullptr) return 0;
    if (!StrPl_Deserialize(buffer, h->hStrPool)) {
        // The strings are gone; the ids go with them.
        IdStrPl_RemoveAll(h);
        return 0;
    }
    if (!IdStrPl_DeserializeIds(buffer, h)) return 0;
    int nStrings = StrPl_GetItemCount(h->hStrPool);
    if (h->nCount != nStrings) {
        Dbg1("[Failed] IdStrPl_Deserialize: %d IDs for %d strings!\n", h->nCount, nStrings);
        IdStrPl_RemoveAll(h);
        return 0;
    }
    return 1;
}

// Reads the named stream of file with reader. 1 or 0.
static int readStream(CFSFile *file, const char *name, _IdStrPool *h,
                      int (*reader)(CFSStreamBuffer &, _IdStrPool *)) {
    CFSStream *stream = nullptr;
    if (file == nullptr || name == nullptr || name[0] == '\0' || h == nullptr ||
        !file->OpenStreamA(&stream, name)) {
        return 0;
    }
    int ok;
    {
        CFSStreamBuffer buffer;
        ok = buffer.AttachStream(stream) && reader(buffer, h);
        buffer.DetachStream();
    }
    if (!file->CloseStream(stream)) ok = 0;
    return ok;
}

// Appends the named stream to file and writes it with writer. 0 or a code.
static int appendStream(CFSFile *file, const char *name, _IdStrPool *h,
                        int (*writer)(CFSStreamBuffer &, _IdStrPool *)) {
    if (file == nullptr || !file->IsWritable() || name == nullptr || name[0] == '\0' ||
        h == nullptr) {
        return kCFSErrWrite;
    }
    CFSStream *stream = nullptr;
    int rc = file->AppendNewStreamA(&stream, name, 0);
    if (rc != 0) return rc;
    {
        CFSStreamBuffer buffer;
        rc = buffer.AttachStream(stream) ? writer(buffer, h) : kCFSErrWrite;
        // Detaching flushes the last bytes; a failed flush loses them.
        if (!buffer.DetachStream() && rc == 0) rc = kCFSErrWrite;
    }
    if (!file->CloseStream(stream) && rc == 0) rc = kCFSErrWrite;
    return rc;
}

static const char *nameText(const char *name) { return name != nullptr ? name : ""; }

int IdStrPl_ReadStrPoolStream(CFSFile *file, const char *name, _IdStrPool *h) {
    if (readStream(file, name, h, IdStrPl_Deserialize)) return 1;
    IdStrPl_RemoveAll(h);
    Dbg1("[Failed] IdStrPl_ReadStrPoolStream: can not read '%s' stream!\n", nameText(name));
    return 0;
}

int IdStrPl_AppendStrPoolStream(CFSFile *file, const char *name, _IdStrPool *h) {
    int rc = appendStream(file, name, h, IdStrPl_Serialize);
    if (rc != 0) {
        Dbg1("[Failed] IdStrPl_AppendStrPoolStream: can not append '%s' stream!\n", nameText(name));
    }
    return rc;
}

int IdStrPl_ReadStrPoolIdsStream(CFSFile *file, const char *name, _IdStrPool *h) {
    if (readStream(file, name, h, IdStrPl_DeserializeIds)) return 1;
    IdStrPl_RemoveAll(h);
    Dbg1("[Failed] IdStrPl_ReadStrPoolIdsStream: can not read '%s' stream!\n", nameText(name));
    return 0;
}

int IdStrPl_AppendStrPoolIdsStream(CFSFile *file, const char *name, _IdStrPool *h) {
    int rc = appendStream(file, name, h, IdStrPl_SerializeIds);
    if (rc != 0) {
        Dbg1("[Failed] IdStrPl_AppendStrPoolIdsStream: can not append '%s' stream!\n",
             nameText(name));
    }
    return rc;
}

int IdStrPl_ReadSubStrPoolStream(CFSFile *file, const char *name, _IdStrPool *h) {
    return h != nullptr ? StrPl_ReadStringPoolStream(file, name, h->hStrPool) : 0;
}

int IdStrPl_AppendSubStrPoolStream(CFSFile *file, const char *name, _IdStrPool *h) {
    return h != nullptr ? StrPl_AppendStringPoolStream(file, name, h->hStrPool) : kCFSErrWrite;
}

// ---------------------------------------------------------------------------
// Container files

// A null or empty signature means the default one.
static const char *signatureOrDefault(const char *signature) {
    return (signature != nullptr && signature[0] != '\0') ? signature : IDSTRPL_DEFAULT_FILE_SIGN;
}

int IdStrPl_SaveIdStrPool(const unsigned short *path, const char *signature, unsigned version,
                          _IdStrPool *h) {
    if (path == nullptr || h == nullptr) return kCFSErrWrite;
    if (h->nCount > 0 && (h->hStrPool == nullptr || StrPl_GetItemCount(h->hStrPool) != h->nCount)) {
        return kCFSErrWrite;
    }
    CFSFile file;
    int bChanged = StrPl_IsChanged(h->hStrPool);
    unsigned short name[kCFSStampNameCapacity];
    unsigned short stamp[kCFSStampTimeCapacity];
    int rc = file.SetSignature(signatureOrDefault(signature)) ? 0 : kCFSErrWrite;
    if (rc == 0) rc = file.OpenW(path, kCFSFileModeCreate);
    if (rc == 0 && !file.SetVersion(version != 0 ? version : (unsigned)kIdStrPlDefaultVersion)) {
        rc = kCFSErrWrite;
    }
    if (rc == 0) rc = CFS_AppendFileStampStream(&file, kFileInfoStream, path, name, stamp);
    if (rc == 0) rc = IdStrPl_AppendStrPoolStream(&file, kIdStringPoolStream, h);
    if (rc == 0 && !file.Close()) rc = kCFSErrWrite;
    if (rc != 0) {
        file.CloseOnFailure();
        // The pool still differs from any file on disk.
        StrPl_RestoreChangeFlag(h->hStrPool, bChanged);
        Dbg1(
            "[Failed] IdStrPl_SaveIdStrPool: can not save ID-based string pool to file: "
            "'%lS'!\n",
            path);
        return rc;
    }
    // The name and stamp of the file now on disk.
    unsigned short *poolName = StrPl_GetName(h->hStrPool);
    unsigned short *poolStamp = StrPl_GetTimeStamp(h->hStrPool);
    if (poolName != nullptr) UCS2_wcscpylen(poolName, kStrPlNameCapacity, name);
    if (poolStamp != nullptr) UCS2_wcscpylen(poolStamp, kStrPlTimeStampCapacity, stamp);
    Dbg1("IdStrPl_SaveIdStrPool: ID-based string pool saved to file: '%lS'.\n", path);
    return 0;
}

int IdStrPl_LoadIdStrPool(const unsigned short *path, const char *signature, unsigned version,
                          _IdStrPool **ph) {
    if (ph == nullptr) return kCFSErrRead;
    CFSFile file;
    int rc = path == nullptr ? kCFSErrRead : 0;
    if (rc == 0) rc = file.SetSignature(signatureOrDefault(signature)) ? 0 : kCFSErrRead;
    if (rc == 0) rc = file.OpenW(path, kCFSFileModeRead);
    if (rc == 0 && version != 0) {
        unsigned nFileVersion = 0;
        if (!file.GetVersion(&nFileVersion) || nFileVersion != version) rc = kCFSErrRead;
    }
    if (rc == 0 && *ph == nullptr) {
        *ph = IdStrPl_CreateNewIdStrPoolHandle();
        if (*ph == nullptr) rc = kCFSErrNoMemory;
    }
    if (rc == 0 && !CFS_ReadFileInfoStream(&file, kFileInfoStream, StrPl_GetName((*ph)->hStrPool),
                                           StrPl_GetTimeStamp((*ph)->hStrPool))) {
        rc = kCFSErrRead;
    }
    if (rc == 0) {
        int ok;
        if (file.HasStreamA(kStringPoolIdsStream)) {
            ok = IdStrPl_ReadStrPoolIdsStream(&file, kStringPoolIdsStream, *ph) &&
                 IdStrPl_ReadSubStrPoolStream(&file, kStringPoolStream, *ph);
        } else {
            ok = IdStrPl_ReadStrPoolStream(&file, kIdStringPoolStream, *ph);
        }
        if (!ok) rc = kCFSErrRead;
    }
    if (rc == 0 && !file.Close()) rc = kCFSErrRead;
    if (rc == 0 && (*ph)->nCount != StrPl_GetItemCount((*ph)->hStrPool)) rc = kCFSErrRead;
    if (rc != 0) {
        file.CloseOnFailure();
        IdStrPl_DisposeIdStrPoolHandle(ph);
        Dbg1(
            "[Failed] IdStrPl_LoadIdStrPool: can not load ID-based string pool from file: "
            "'%lS'!\n",
            path != nullptr ? path : kNoPath);
        return rc;
    }
    Dbg1("IdStrPl_LoadIdStrPool: ID-based string pool loaded from file: '%lS'.\n", path);
    return 0;
}

// ---------------------------------------------------------------------------
// Checking

int IdStrPl_CheckIntegrity(_IdStrPool *h) {
    if (h == nullptr || !StrPl_CheckIntegrity(h->hStrPool)) return 0;
    if (h->nCount < 0 || h->nCount > h->nCapacity || h->nCount != StrPl_GetItemCount(h->hStrPool)) {
        return 0;
    }
    if (h->nCount > 0 && (h->pIds == nullptr || h->pIdOrder == nullptr)) return 0;
    return idArraysAgree(h->pIds, h->pIdOrder, h->nCount);
}
