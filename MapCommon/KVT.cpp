// Key-value table: keys in a sorted string pool, value records in a
// parallel array, an optional value index. See KVT.h for the forms.
//
// Design. Invariants kept by every function:
// - the record array holds nCapacity >= key count records; the records past
//   the key count are zero;
// - the value index array, when present, has nCapacity entries, of which
//   the first key-count entries name every key index exactly once (also
//   after a damaged stream: the reader refuses an index that does not);
// - the index array is present only while the index is enabled; an enabled
//   index without an array (an empty table, or one whose index was dropped)
//   is rebuilt before the next insertion.
// The order of the index follows the comparator only while a callback is
// set; without one the index is still kept a permutation (new keys are
// appended), so the key indices it gives stay within the table.
#include "MapCommon/KVT.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStamp.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/StrPl.h"
#include "MapCommon/TFIO.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Fields.h"
#include "MapCommon/UCS2Int.h"
#include "MapCommon/UCS2Printf.h"

struct _KVTable {
    _StrPool *pKeys;                                     // the keys in pool order; owned
    unsigned nValueBytes;                                // bytes per record, > 0
    unsigned char *pValues;                              // nCapacity records in key order; owned
    int nCapacity;                                       // records allocated
    int bChanged;                                        // set by changes, cleared by writing
    KVTValueCallback callback;                           // null: built-in 32-bit integers
    void *pUserData;                                     // passed to the callback
    unsigned short wszName[kKVTNameCapacity];            // FILE_INFO file name, terminated
    unsigned short wszTimeStamp[kKVTTimeStampCapacity];  // pool's or FILE_INFO time stamp
    int *pValueIndex;        // nCapacity key indices in value order; owned
    int bValueIndexEnabled;  // nonzero while the index is kept
    int bAscending;          // order of the index
};

static const char kDefaultSignature[] = "KVTable";
static const char kTableStream[] = "KVT_ABLE";
static const char kFileInfoStream[] = "FILE_INFO";
// The built-in text form of an integer.
static const unsigned short kDecimalFormat[] = {'%', 'd', 0};
// Longest text the built-in parser takes, in units.
enum { kBuiltinTextMaxUnits = 31 };
// Keys of the UTF-8 forms up to this many units are widened on the stack.
enum { kStackKeyUnits = 256 };

static const unsigned short kEmptyText[] = {0};

// ---------------------------------------------------------------------------
// Records and values

static int keyCount(const _KVTable *t) { return StrPl_GetItemCount(t->pKeys); }

static unsigned char *recordAt(const _KVTable *t, int nIndex) {
    return t->pValues + (size_t)nIndex * t->nValueBytes;
}

// The failure result of an action: actions 1, 3, 5, 6 and 7 fail with 0,
// a write (4) with a code, a release (2) never fails.
static int actionFailure(KVTAction action) {
    if (action == kKVTActionRelease) return 1;
    return action == kKVTActionSerialize ? kCFSErrWrite : 0;
}

// Parses the built-in decimal text: at most 31 units, narrowed to their low
// bytes, leading white space and a sign, digits up to the first other
// character. 1 with the number truncated to 32 bits, 0 without a digit or
// when it overflows 64 bits.
static int parseDecimal(const unsigned short *wszText, int *pnValue) {
    char szText[kBuiltinTextMaxUnits + 1];
    int n = 0;
    for (; wszText[n] != 0; ++n) {
        if (n == kBuiltinTextMaxUnits) return 0;
        szText[n] = (char)(wszText[n] & 0xFF);
    }
    szText[n] = '\0';
    CLocaleScope cLocale;
    char *pEnd = nullptr;
    errno = 0;
    long long v = strtoll(szText, &pEnd, 10);
    if (pEnd == szText || errno == ERANGE) return 0;
    *pnValue = (int)(uint32_t)(unsigned long long)v;
    return 1;
}

// The handling of a table without callback: a signed 32-bit integer in the
// first four bytes of the record. A table with records shorter than four
// bytes has no built-in handling (every action fails).
static int builtinValue(const _KVTable *t, KVTAction action, void *pValue, const void *pOther) {
    if (action == kKVTActionRelease) return 1;
    if (pValue == nullptr || pOther == nullptr || t->nValueBytes < 4) return actionFailure(action);
    int v = 0;
    switch (action) {
        case kKVTActionSet:
            memmove(pValue, pOther, 4);
            return 1;
        case kKVTActionCompare: {
            int w = 0;
            memcpy(&v, pValue, 4);
            memcpy(&w, pOther, 4);
            return v > w ? 1 : (v < w ? -1 : 0);
        }
        case kKVTActionSerialize:
            memcpy(&v, pValue, 4);
            return static_cast<CFSStreamBuffer *>(const_cast<void *>(pOther))->WriteInt(v);
        case kKVTActionDeserialize:
            if (!static_cast<CFSStreamBuffer *>(const_cast<void *>(pOther))->ReadInt(&v)) return 0;
            memcpy(pValue, &v, 4);
            return 1;
        case kKVTActionParseText:
            if (!parseDecimal(static_cast<const unsigned short *>(pOther), &v)) return 0;
            memcpy(pValue, &v, 4);
            return 1;
        case kKVTActionFormatText:
            memcpy(&v, pValue, 4);
            UCS2_sprintf(static_cast<unsigned short *>(const_cast<void *>(pOther)), kDecimalFormat,
                         v);
            return 1;
        default:
            return 0;
    }
}

static int callValue(const _KVTable *t, KVTAction action, void *pValue, const void *pOther) {
    if (t->callback != nullptr) return t->callback(action, pValue, pOther, t->pUserData);
    return builtinValue(t, action, pValue, pOther);
}

// Gives the record array, and the index array when bIndex is set, exactly
// nRecords records; new records are zero. 1, or 0 when an allocation fails
// (the capacity is then unchanged; an array already grown only has more
// room). Growing an absent index array allocates it (the caller fills it).
static int setCapacity(_KVTable *t, int nRecords, int bIndex) {
    if (nRecords <= 0) {
        free(t->pValues);
        free(t->pValueIndex);
        t->pValues = nullptr;
        t->pValueIndex = nullptr;
        t->nCapacity = 0;
        return 1;
    }
    if ((size_t)nRecords > SIZE_MAX / t->nValueBytes) return 0;
    size_t nOldBytes = (size_t)t->nCapacity * t->nValueBytes;
    size_t nNewBytes = (size_t)nRecords * t->nValueBytes;
    unsigned char *pValues = static_cast<unsigned char *>(realloc(t->pValues, nNewBytes));
    if (pValues == nullptr) return 0;
    t->pValues = pValues;
    if (nNewBytes > nOldBytes) memset(pValues + nOldBytes, 0, nNewBytes - nOldBytes);
    if (bIndex) {
        int *pIndex = static_cast<int *>(realloc(t->pValueIndex, (size_t)nRecords * sizeof(int)));
        // A failed shrink keeps the larger index block, which still covers
        // every record.
        if (pIndex == nullptr && (t->pValueIndex == nullptr || nRecords > t->nCapacity)) return 0;
        if (pIndex != nullptr) t->pValueIndex = pIndex;
    }
    t->nCapacity = nRecords;
    return 1;
}

// ---------------------------------------------------------------------------
// Value index

// Compares key indices a and b by value, equal values by key index, in the
// table's direction. Needs a callback.
static int compareKeys(const _KVTable *t, int a, int b) {
    int r = t->callback(kKVTActionCompare, recordAt(t, a), recordAt(t, b), t->pUserData);
    r = r > 0 ? 1 : (r < 0 ? -1 : 0);
    if (r == 0) r = a < b ? -1 : (a > b ? 1 : 0);
    return t->bAscending ? r : -r;
}

// Sorts the first n entries of the index by value: a merge sort, which
// stays within the arrays whatever the callback answers. 1, or 0 when the
// scratch array cannot be allocated.
static int sortIndex(_KVTable *t, int n) {
    if (n < 2 || t->callback == nullptr) return 1;
    int *pScratch = static_cast<int *>(malloc((size_t)n * sizeof(int)));
    if (pScratch == nullptr) return 0;
    int *pFrom = t->pValueIndex;
    int *pTo = pScratch;
    for (int nWidth = 1; nWidth < n; nWidth *= 2) {
        for (int nLow = 0; nLow < n; nLow += 2 * nWidth) {
            int nMid = nLow + nWidth < n ? nLow + nWidth : n;
            int nHigh = nMid + nWidth < n ? nMid + nWidth : n;
            int i = nLow, j = nMid, k = nLow;
            while (i < nMid && j < nHigh)
                pTo[k++] = compareKeys(t, pFrom[j], pFrom[i]) < 0 ? pFrom[j++] : pFrom[i++];
            while (i < nMid) pTo[k++] = pFrom[i++];
            while (j < nHigh) pTo[k++] = pFrom[j++];
        }
        int *pSwap = pFrom;
        pFrom = pTo;
        pTo = pSwap;
    }
    if (pFrom != t->pValueIndex) memcpy(t->pValueIndex, pFrom, (size_t)n * sizeof(int));
    free(pScratch);
    return 1;
}

// Fills the first n entries with 0..n-1 and sorts them.
static int buildIndex(_KVTable *t, int n) {
    for (int i = 0; i < n; ++i) t->pValueIndex[i] = i;
    return sortIndex(t, n);
}

// The position of key index k among the first n entries: a binary search by
// value, then a scan (the order may not be the comparator's, for example
// after a stream written in the other direction). -1 when absent.
static int findPosition(const _KVTable *t, int k, int n) {
    const int *pIndex = t->pValueIndex;
    if (t->callback != nullptr) {
        int nLow = 0, nHigh = n;
        while (nLow < nHigh) {
            int nMid = nLow + (nHigh - nLow) / 2;
            int c = compareKeys(t, pIndex[nMid], k);
            if (c == 0 && pIndex[nMid] == k) return nMid;
            if (c < 0)
                nLow = nMid + 1;
            else
                nHigh = nMid;
        }
    }
    for (int i = 0; i < n; ++i)
        if (pIndex[i] == k) return i;
    return -1;
}

// Moves key index k to its place in value order after its value changed.
static void replaceEntry(_KVTable *t, int k) {
    int n = keyCount(t);
    if (t->pValueIndex == nullptr || t->callback == nullptr || n < 2) return;
    int *pIndex = t->pValueIndex;
    int nPos = findPosition(t, k, n);
    if (nPos < 0) return;
    memmove(pIndex + nPos, pIndex + nPos + 1, (size_t)(n - 1 - nPos) * sizeof(int));
    int nLow = 0, nHigh = n - 1;
    while (nLow < nHigh) {
        int nMid = nLow + (nHigh - nLow) / 2;
        if (compareKeys(t, pIndex[nMid], k) > 0)
            nHigh = nMid;
        else
            nLow = nMid + 1;
    }
    memmove(pIndex + nLow + 1, pIndex + nLow, (size_t)(n - 1 - nLow) * sizeof(int));
    pIndex[nLow] = k;
}

static void dropIndex(_KVTable *t) {
    free(t->pValueIndex);
    t->pValueIndex = nullptr;
}

// ---------------------------------------------------------------------------
// UTF-8 keys and paths

// A UTF-16 copy of a UTF-8 key: in pStack (kStackKeyUnits units) when it
// fits, else malloc'd. Null for a null key or when out of memory; free the
// result with freeWideKey.
static unsigned short *wideKey(const char *szKey, unsigned short *pStack) {
    if (szKey == nullptr) return nullptr;
    int nUnits = UCS2_UTF8ToUTF16(szKey, nullptr);
    if (nUnits < 0) return nullptr;
    unsigned short *p = pStack;
    if (nUnits >= kStackKeyUnits) {
        p = static_cast<unsigned short *>(malloc(((size_t)nUnits + 1) * sizeof(unsigned short)));
        if (p == nullptr) return nullptr;
    }
    UCS2_UTF8ToUTF16(szKey, p);
    return p;
}

static void freeWideKey(unsigned short *p, const unsigned short *pStack) {
    if (p != pStack) free(p);
}

// ---------------------------------------------------------------------------
// Lifetime and properties

_KVTable *KVT_CreateNewKVTableHandle(unsigned nValueBytes) {
    return KVT_CreateNewKVTableHandleWithCapacity(nValueBytes, 0);
}

_KVTable *KVT_CreateNewKVTableHandleWithCapacity(unsigned nValueBytes, int nCapacity) {
    if (nValueBytes == 0 || nCapacity < 0) return nullptr;
    _KVTable *t = static_cast<_KVTable *>(malloc(sizeof(_KVTable)));
    if (t == nullptr) return nullptr;
    memset(static_cast<void *>(t), 0, sizeof(_KVTable));
    t->nValueBytes = nValueBytes;
    t->bAscending = 1;
    t->pKeys = nCapacity > 0 ? StrPl_CreateNewStringPoolHandleWithCapacity(nCapacity)
                             : StrPl_CreateNewStringPoolHandle();
    if (t->pKeys == nullptr || (nCapacity > 0 && !setCapacity(t, nCapacity, 0))) {
        KVT_DisposeKVTableHandle(&t);
        return nullptr;
    }
    const unsigned short *wszStamp = StrPl_GetTimeStamp(t->pKeys);
    if (wszStamp != nullptr) UCS2_wcscpylen(t->wszTimeStamp, kKVTTimeStampCapacity, wszStamp);
    return t;
}

void KVT_DisposeKVTableHandle(_KVTable **phTable) {
    if (phTable == nullptr || *phTable == nullptr) return;
    _KVTable *t = *phTable;
    free(t->pValues);
    free(t->pValueIndex);
    StrPl_DisposeStringPoolHandle(&t->pKeys);
    free(t);
    *phTable = nullptr;
}

void KVT_UnloadKVTable(_KVTable **phTable) { KVT_DisposeKVTableHandle(phTable); }

_KVTable *KVT_Copy(_KVTable *hTable) {
    if (hTable == nullptr) return nullptr;
    int n = keyCount(hTable);
    _KVTable *c = KVT_CreateNewKVTableHandleWithCapacity(hTable->nValueBytes, n);
    if (c == nullptr) return nullptr;
    int ok = n == 0 || StrPl_Merge(c->pKeys, hTable->pKeys, 1);
    ok = ok && keyCount(c) == n;
    c->callback = hTable->callback;
    c->pUserData = hTable->pUserData;
    // Each value goes to its key's place in the copy, found by lookup, so a
    // value can never follow the wrong key.
    for (int i = 0; ok && i < n; ++i) {
        int j = StrPl_FindIndexExact(c->pKeys, StrPl_GetStringAt(hTable->pKeys, i));
        ok = j >= 0 && callValue(c, kKVTActionSet, recordAt(c, j), recordAt(hTable, i)) != 0;
    }
    if (!ok) {
        KVT_DisposeKVTableHandle(&c);
        return nullptr;
    }
    c->bChanged = 0;
    StrPl_ClearChangeFlag(c->pKeys);
    return c;
}

int KVT_SetValueCallback(_KVTable *hTable, KVTValueCallback callback, void *pUserData) {
    if (hTable == nullptr) return 0;
    hTable->callback = callback;
    hTable->pUserData = callback != nullptr ? pUserData : nullptr;
    return 1;
}

unsigned short *KVT_GetName(_KVTable *hTable) {
    return hTable != nullptr ? hTable->wszName : nullptr;
}

unsigned short *KVT_GetTimeStamp(_KVTable *hTable) {
    return hTable != nullptr ? hTable->wszTimeStamp : nullptr;
}

int KVT_SetMutable(_KVTable *hTable, int bMutable) {
    if (hTable == nullptr) return 0;
    StrPl_SetMutable(hTable->pKeys, bMutable);
    return 1;
}

int KVT_IsMutable(_KVTable *hTable) {
    return hTable != nullptr ? StrPl_IsMutable(hTable->pKeys) : 0;
}

int KVT_HasCapitalCharAt(_KVTable *hTable, int nIndex) {
    return hTable != nullptr ? StrPl_HasCapitalCharAt(hTable->pKeys, nIndex) : 0;
}

int KVT_GetItemCount(_KVTable *hTable) { return hTable != nullptr ? keyCount(hTable) : 0; }

const unsigned short *KVT_GetKeyAt(_KVTable *hTable, int nIndex) {
    return hTable != nullptr ? StrPl_GetStringAt(hTable->pKeys, nIndex) : nullptr;
}

int KVT_HasKey(_KVTable *hTable, const unsigned short *wszKey) {
    return hTable != nullptr ? StrPl_IsInStringPool(hTable->pKeys, wszKey) : 0;
}

int KVT_HasKeyA(_KVTable *hTable, const char *szKey) {
    return hTable != nullptr ? StrPl_IsInStringPoolA(hTable->pKeys, szKey) : 0;
}

int KVT_HasKeyNoCase(_KVTable *hTable, const unsigned short *wszKey) {
    return hTable != nullptr ? StrPl_IsInStrPoolNoCase(hTable->pKeys, wszKey) : 0;
}

int KVT_HasKeyNoCaseA(_KVTable *hTable, const char *szKey) {
    return hTable != nullptr ? StrPl_IsInStrPoolNoCaseA(hTable->pKeys, szKey) : 0;
}

int KVT_SetAutoDefrag(_KVTable *hTable, int bAutoDefrag) {
    return hTable != nullptr ? StrPl_SetAutoDefrag(hTable->pKeys, bAutoDefrag) : 0;
}

int KVT_IsAutoDefragActive(_KVTable *hTable) {
    return hTable != nullptr ? StrPl_IsAutoDefragActive(hTable->pKeys) : 0;
}

int KVT_Defrag(_KVTable *hTable) {
    if (hTable == nullptr || !StrPl_IsMutable(hTable->pKeys)) return 0;
    return StrPl_Defrag(hTable->pKeys);
}

int KVT_IsChanged(_KVTable *hTable) {
    if (hTable == nullptr) return 0;
    return hTable->bChanged || StrPl_IsChanged(hTable->pKeys) ? 1 : 0;
}

int KVT_ClearChangeFlag(_KVTable *hTable) {
    if (hTable == nullptr) return 0;
    hTable->bChanged = 0;
    StrPl_ClearChangeFlag(hTable->pKeys);
    return 1;
}

int KVT_FreeUnusedSpaces(_KVTable *hTable) {
    if (hTable == nullptr) return 0;
    StrPl_FreeUnusedSpaces(hTable->pKeys);
    int n = keyCount(hTable);
    if (n == 0)
        setCapacity(hTable, 0, 0);
    else if (n < hTable->nCapacity)
        setCapacity(hTable, n, hTable->pValueIndex != nullptr);
    return 1;
}

// ---------------------------------------------------------------------------
// Lookups

int KVT_FindIndex(_KVTable *hTable, const unsigned short *wszKey, int bCaseSensitive, int bWhole) {
    return hTable != nullptr ? StrPl_FindIndex(hTable->pKeys, wszKey, bCaseSensitive, bWhole) : -1;
}

int KVT_FindIndexExact(_KVTable *hTable, const unsigned short *wszKey) {
    return hTable != nullptr ? StrPl_FindIndexExact(hTable->pKeys, wszKey) : -1;
}

int KVT_FindIndexBestCase(_KVTable *hTable, const unsigned short *wszKey, int *pbExactFound,
                          int *pbLowerFound) {
    if (hTable == nullptr) {
        if (pbExactFound != nullptr) *pbExactFound = 0;
        if (pbLowerFound != nullptr) *pbLowerFound = 0;
        return -1;
    }
    return StrPl_FindIndexBestCase(hTable->pKeys, wszKey, pbExactFound, pbLowerFound);
}

int KVT_FindIndexForScroll(_KVTable *hTable, const unsigned short *wszKey, int *pbFound) {
    if (hTable == nullptr) {
        if (pbFound != nullptr) *pbFound = 0;
        return -1;
    }
    return StrPl_FindIndexForScroll(hTable->pKeys, wszKey, pbFound);
}

// Without a table the out-parameter is -1 and the search fails.
static int noTable(int *pnOut) {
    if (pnOut != nullptr) *pnOut = -1;
    return 0;
}

int KVT_FindIndexInRange(_KVTable *hTable, const unsigned short *wszKey, int nStart, int nEnd,
                         int bFirst, int bCaseSensitive, int bWhole, int *pnIndex) {
    if (hTable == nullptr) return noTable(pnIndex);
    return StrPl_FindIndexInRange(hTable->pKeys, wszKey, nStart, nEnd, bFirst, bCaseSensitive,
                                  bWhole, pnIndex) != 0;
}

int KVT_FindIndexNext(_KVTable *hTable, const unsigned short *wszKey, int nIndex,
                      int bCaseSensitive, int bWhole, int *pnNext) {
    if (hTable == nullptr) return noTable(pnNext);
    return StrPl_FindIndexNext(hTable->pKeys, wszKey, nIndex, bCaseSensitive, bWhole, pnNext) != 0;
}

int KVT_FindIndexLongest(_KVTable *hTable, const unsigned short *wszText, int bCaseSensitive,
                         int bWhole, int *pnIndex, int *pnUnits) {
    if (hTable == nullptr) {
        if (pnUnits != nullptr) *pnUnits = 0;
        return noTable(pnIndex);
    }
    return StrPl_FindIndexLongest(hTable->pKeys, wszText, bCaseSensitive, bWhole, pnIndex,
                                  pnUnits) != 0;
}

int KVT_FindIndexWildSlow(_KVTable *hTable, const unsigned short *wszPattern, int bCaseSensitive,
                          int *pnIndex) {
    if (hTable == nullptr) return noTable(pnIndex);
    return StrPl_FindIndexWildSlow(hTable->pKeys, wszPattern, bCaseSensitive, pnIndex) != 0;
}

int KVT_FindNextWildSlow(_KVTable *hTable, const unsigned short *wszPattern, int nIndex,
                         int bCaseSensitive, int *pnNext) {
    if (hTable == nullptr) return noTable(pnNext);
    return StrPl_FindNextWildSlow(hTable->pKeys, wszPattern, nIndex, bCaseSensitive, pnNext) != 0;
}

void *KVT_GetValueAt(_KVTable *hTable, int nIndex) {
    if (hTable == nullptr || nIndex < 0 || nIndex >= keyCount(hTable)) return nullptr;
    return recordAt(hTable, nIndex);
}

void *KVT_GetValueForKey(_KVTable *hTable, const unsigned short *wszKey) {
    if (hTable == nullptr || wszKey == nullptr) return nullptr;
    return KVT_GetValueAt(hTable, StrPl_FindIndexExact(hTable->pKeys, wszKey));
}

void *KVT_GetValueForKeyA(_KVTable *hTable, const char *szKey) {
    unsigned short stack[kStackKeyUnits];
    unsigned short *wszKey = wideKey(szKey, stack);
    void *pValue = KVT_GetValueForKey(hTable, wszKey);
    freeWideKey(wszKey, stack);
    return pValue;
}

int KVT_GetKeyIndexByValueIndex(_KVTable *hTable, int nPos) {
    if (hTable == nullptr || nPos < 0 || nPos >= keyCount(hTable)) return -1;
    if (hTable->bValueIndexEnabled && hTable->pValueIndex != nullptr)
        return hTable->pValueIndex[nPos];
    return nPos;
}

int KVT_IsValueIndexEnabled(_KVTable *hTable) {
    return hTable != nullptr && hTable->bValueIndexEnabled ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Changes

// Makes room for nKeys keys (nKeysBefore of them already with records).
// The index array is grown with the records while the index is enabled; an
// enabled index without an array is rebuilt over the existing records.
static int prepareRoom(_KVTable *t, int nKeys, int nKeysBefore) {
    int bIndex = t->bValueIndexEnabled;
    int bRebuild = bIndex && t->pValueIndex == nullptr;
    if (nKeys <= t->nCapacity && !bRebuild) return 1;
    int nRecords = t->nCapacity;
    if (nKeys > nRecords) {
        if (nKeys > INT_MAX - kKVTGrowRecords) return 0;
        nRecords = nKeys + kKVTGrowRecords;
    }
    if (!setCapacity(t, nRecords, bIndex)) {
        // A half-made index array must not be taken for a built one.
        if (bRebuild) dropIndex(t);
        return 0;
    }
    if (bRebuild && !buildIndex(t, nKeysBefore)) {
        dropIndex(t);
        return 0;
    }
    return 1;
}

int KVT_Insert(_KVTable *hTable, const unsigned short *wszKey, const void *pValue, int *pnIndex,
               int *pbExisted) {
    if (pnIndex != nullptr) *pnIndex = -1;
    if (pbExisted != nullptr) *pbExisted = 0;
    if (hTable == nullptr || wszKey == nullptr) return 0;
    _KVTable *t = hTable;
    size_t nValueBytes = t->nValueBytes;

    // A value that lies in the table's own records moves when they do.
    unsigned char stackValue[64];
    unsigned char *pOwnCopy = nullptr;
    uintptr_t nAt = (uintptr_t)pValue;
    uintptr_t nStart = (uintptr_t)t->pValues;
    if (pValue != nullptr && t->pValues != nullptr && nAt >= nStart &&
        nAt < nStart + (uintptr_t)t->nCapacity * nValueBytes) {
        pOwnCopy = nValueBytes <= sizeof stackValue
                       ? stackValue
                       : static_cast<unsigned char *>(malloc(nValueBytes));
        if (pOwnCopy == nullptr) return 0;
        size_t nAvailable = nStart + (size_t)t->nCapacity * nValueBytes - nAt;
        memset(pOwnCopy, 0, nValueBytes);
        memcpy(pOwnCopy, pValue, nAvailable < nValueBytes ? nAvailable : nValueBytes);
        pValue = pOwnCopy;
    }

    int ok = 0;
    int nBefore = keyCount(t);
    int k = -1, bExisted = 0;
    if (!StrPl_Insert(t->pKeys, wszKey, &k, &bExisted) || k < 0) {
        // refused by the pool
    } else if (bExisted) {
        if (pnIndex != nullptr) *pnIndex = k;
        if (pbExisted != nullptr) *pbExisted = 1;
    } else if (!prepareRoom(t, nBefore + 1, nBefore)) {
        // Every key must keep a record: the key goes out again.
        StrPl_Remove(t->pKeys, k);
    } else {
        unsigned char *pRecord = recordAt(t, k);
        memmove(pRecord + nValueBytes, pRecord, (size_t)(nBefore - k) * nValueBytes);
        memset(pRecord, 0, nValueBytes);
        t->bChanged = 1;
        ok = pValue == nullptr || callValue(t, kKVTActionSet, pRecord, pValue) != 0;
        if (t->pValueIndex != nullptr) {
            for (int i = 0; i < nBefore; ++i)
                if (t->pValueIndex[i] >= k) ++t->pValueIndex[i];
            t->pValueIndex[nBefore] = k;
            replaceEntry(t, k);
        }
        if (pnIndex != nullptr) *pnIndex = k;
    }
    if (pOwnCopy != nullptr && pOwnCopy != stackValue) free(pOwnCopy);
    return ok;
}

int KVT_InsertA(_KVTable *hTable, const char *szKey, const void *pValue, int *pnIndex,
                int *pbExisted) {
    unsigned short stack[kStackKeyUnits];
    unsigned short *wszKey = wideKey(szKey, stack);
    int ok = KVT_Insert(hTable, wszKey, pValue, pnIndex, pbExisted);
    freeWideKey(wszKey, stack);
    return ok;
}

int KVT_SetValueAt(_KVTable *hTable, int nIndex, const void *pValue) {
    if (hTable == nullptr || pValue == nullptr || nIndex < 0 || nIndex >= keyCount(hTable) ||
        !StrPl_IsMutable(hTable->pKeys))
        return 0;
    int ok = callValue(hTable, kKVTActionSet, recordAt(hTable, nIndex), pValue);
    hTable->bChanged = 1;
    replaceEntry(hTable, nIndex);
    return ok;
}

int KVT_SetValueForKey(_KVTable *hTable, const unsigned short *wszKey, const void *pValue) {
    if (hTable == nullptr || wszKey == nullptr || pValue == nullptr) return 0;
    int nIndex = StrPl_FindIndexExact(hTable->pKeys, wszKey);
    if (nIndex < 0) return 1;
    return KVT_SetValueAt(hTable, nIndex, pValue);
}

int KVT_SetValueForKeyA(_KVTable *hTable, const char *szKey, const void *pValue) {
    unsigned short stack[kStackKeyUnits];
    unsigned short *wszKey = wideKey(szKey, stack);
    int ok = KVT_SetValueForKey(hTable, wszKey, pValue);
    freeWideKey(wszKey, stack);
    return ok;
}

int KVT_Remove(_KVTable *hTable, int nIndex) {
    if (hTable == nullptr) return 0;
    _KVTable *t = hTable;
    int n = keyCount(t);
    if (nIndex < 0 || nIndex >= n || !StrPl_IsMutable(t->pKeys)) return 0;
    // The entry is found by its value before the record goes.
    int nPos = t->pValueIndex != nullptr ? findPosition(t, nIndex, n) : -1;
    int rc = StrPl_Remove(t->pKeys, nIndex);
    // The pool may report a failed defragmentation after removing the key;
    // the records follow the keys.
    if (keyCount(t) != n - 1) return 0;
    unsigned char *pRecord = recordAt(t, nIndex);
    if (t->callback != nullptr) t->callback(kKVTActionRelease, pRecord, nullptr, t->pUserData);
    size_t nValueBytes = t->nValueBytes;
    memmove(pRecord, pRecord + nValueBytes, (size_t)(n - 1 - nIndex) * nValueBytes);
    memset(recordAt(t, n - 1), 0, nValueBytes);
    t->bChanged = 1;
    if (t->pValueIndex != nullptr && nPos >= 0) {
        int *pIndex = t->pValueIndex;
        memmove(pIndex + nPos, pIndex + nPos + 1, (size_t)(n - 1 - nPos) * sizeof(int));
        for (int i = 0; i < n - 1; ++i)
            if (pIndex[i] > nIndex) --pIndex[i];
    }
    return rc;
}

int KVT_RemoveAll(_KVTable *hTable) {
    // Checked first: an immutable table must not lose its records' contents
    // while keeping its keys.
    if (hTable == nullptr || !StrPl_IsMutable(hTable->pKeys)) return 0;
    int n = keyCount(hTable);
    if (hTable->callback != nullptr)
        for (int i = 0; i < n; ++i)
            hTable->callback(kKVTActionRelease, recordAt(hTable, i), nullptr, hTable->pUserData);
    if (hTable->pValues != nullptr)
        memset(hTable->pValues, 0, (size_t)hTable->nCapacity * hTable->nValueBytes);
    hTable->bChanged = 1;
    return StrPl_RemoveAll(hTable->pKeys);
}

int KVT_SetEnableValueIndex(_KVTable *hTable, int bEnable, int bAscending) {
    if (hTable == nullptr) return 0;
    if (!bEnable) {
        dropIndex(hTable);
        hTable->bValueIndexEnabled = 0;
        hTable->bAscending = bAscending != 0;
        return 1;
    }
    if (hTable->callback == nullptr) return 0;
    dropIndex(hTable);
    hTable->bValueIndexEnabled = 0;
    hTable->bAscending = bAscending != 0;
    if (hTable->nCapacity > 0) {
        hTable->pValueIndex = static_cast<int *>(malloc((size_t)hTable->nCapacity * sizeof(int)));
        if (hTable->pValueIndex == nullptr) return 0;
        if (!buildIndex(hTable, keyCount(hTable))) {
            dropIndex(hTable);
            return 0;
        }
    }
    hTable->bValueIndexEnabled = 1;
    return 1;
}

// ---------------------------------------------------------------------------
// Serialised form

int KVT_Serialize(CFSStreamBuffer &buffer, _KVTable *hTable) {
    int rc = kCFSErrWrite;
    int n = 0;
    if (buffer.IsWritable() && hTable != nullptr) {
        n = keyCount(hTable);
        rc = StrPl_Serialize(buffer, hTable->pKeys);
        for (int i = 0; rc == kCFSOk && i < n; ++i)
            rc = callValue(hTable, kKVTActionSerialize, recordAt(hTable, i), &buffer);
        if (rc == kCFSOk && hTable->bValueIndexEnabled && hTable->pValueIndex != nullptr)
            for (int i = 0; rc == kCFSOk && i < n; ++i)
                rc = buffer.WriteInt(hTable->pValueIndex[i]);
    }
    if (rc != kCFSOk) {
        Dbg1("[Failed] KVT_Serialize: can not serialize key-value table to stream buffer!\n");
        return rc;
    }
    hTable->bChanged = 0;
    Dbg1("KVT_Serialize: %d key-value pairs have been serialized to stream buffer.\n", n);
    return kCFSOk;
}

// Reads n key indices into a new index array of the table's capacity and
// checks that they name every key index once. 1, or 0 (nothing kept).
static int readValueIndex(CFSStreamBuffer &buffer, _KVTable *t, int n) {
    if (t->nCapacity == 0) return 1;
    int *pIndex = static_cast<int *>(malloc((size_t)t->nCapacity * sizeof(int)));
    unsigned char *pSeen = static_cast<unsigned char *>(malloc((size_t)n + 1));
    int ok = pIndex != nullptr && pSeen != nullptr;
    if (pSeen != nullptr) memset(pSeen, 0, (size_t)n + 1);
    for (int i = 0; ok && i < n; ++i) {
        int k = -1;
        ok = buffer.ReadInt(&k) && k >= 0 && k < n && !pSeen[k];
        if (ok) {
            pSeen[k] = 1;
            pIndex[i] = k;
        }
    }
    free(pSeen);
    if (!ok) {
        free(pIndex);
        return 0;
    }
    t->pValueIndex = pIndex;
    return 1;
}

int KVT_Deserialize(CFSStreamBuffer &buffer, _KVTable *hTable) {
    if (hTable == nullptr) {
        Dbg1("[Failed] KVT_Deserialize: can not deserialize key-value table from stream buffer!\n");
        return 0;
    }
    _KVTable *t = hTable;
    // An immutable table refuses at once and stays as it is.
    if (!KVT_RemoveAll(t)) {
        Dbg1("[Failed] KVT_Deserialize: can not deserialize key-value table from stream buffer!\n");
        return 0;
    }
    int ok = StrPl_Deserialize(buffer, t->pKeys);
    int n = ok ? keyCount(t) : 0;
    if (ok) {
        // The index is read anew below; the records are grown alone.
        dropIndex(t);
        // The built-in records are four bytes each: a count the buffer
        // cannot hold fails before anything is allocated.
        if (t->callback == nullptr && buffer.GetUnreadSize() < 4ull * (unsigned)n) ok = 0;
        if (ok && n > t->nCapacity) ok = setCapacity(t, n, 0);
    }
    for (int i = 0; ok && i < n; ++i)
        ok = callValue(t, kKVTActionDeserialize, recordAt(t, i), &buffer) != 0;
    if (ok) {
        t->bChanged = 0;
        t->bValueIndexEnabled = 0;
        // What remains counts across the whole stream, not only the block
        // the serialisation buffer holds at the moment.
        if (buffer.GetUnreadSize() >= 4ull * (unsigned)n) {
            ok = readValueIndex(buffer, t, n);
            t->bValueIndexEnabled = ok;
        }
    }
    if (!ok) {
        dropIndex(t);
        KVT_RemoveAll(t);
        Dbg1("[Failed] KVT_Deserialize: can not deserialize key-value table from stream buffer!\n");
        return 0;
    }
    Dbg1("KVT_Deserialize: %d key-value pairs have been deserialized from stream buffer.\n", n);
    return 1;
}

int KVT_ReadBlock(CFSStreamBuffer *pBuffer, void *pData, unsigned nBytes) {
    if (pBuffer == nullptr || pData == nullptr) return 0;
    return pBuffer->ReadBlock(pData, nBytes);
}

int KVT_WriteBlock(CFSStreamBuffer *pBuffer, const void *pData, unsigned nBytes) {
    if (pBuffer == nullptr || pData == nullptr) return kCFSErrNotOpen;
    return pBuffer->WriteBlock(pData, nBytes);
}

// ---------------------------------------------------------------------------
// Streams and files

int KVT_ReadKVTableStream(CFSFile *pFile, const char *szName, _KVTable *hTable) {
    const char *szStream = szName != nullptr ? szName : kTableStream;
    CFSStream *pStream = nullptr;
    int ok = pFile != nullptr && pFile->IsOpened() && hTable != nullptr &&
             pFile->OpenStreamA(&pStream, szStream);
    if (ok) {
        CFSStreamBuffer buffer;
        ok = buffer.AttachStream(pStream) && KVT_Deserialize(buffer, hTable);
        buffer.DetachStream();
        if (!pFile->CloseStream(pStream)) ok = 0;
    }
    if (!ok) {
        Dbg1("[Failed] KVT_ReadKVTableStream: can not read '%s' stream!\n", szStream);
        return 0;
    }
    return 1;
}

int KVT_AppendKVTableStream(CFSFile *pFile, const char *szName, _KVTable *hTable) {
    const char *szStream = szName != nullptr ? szName : kTableStream;
    int rc = kCFSErrWrite;
    CFSStream *pStream = nullptr;
    if (pFile != nullptr && pFile->IsWritable() && hTable != nullptr)
        rc = pFile->AppendNewStreamA(&pStream, szStream, 0);
    if (rc == kCFSOk && pStream == nullptr) rc = kCFSErrWrite;
    if (rc == kCFSOk) {
        CFSStreamBuffer buffer;
        rc = buffer.AttachStream(pStream) ? KVT_Serialize(buffer, hTable) : kCFSErrWrite;
        if (!buffer.DetachStream() && rc == kCFSOk) rc = kCFSErrWrite;
    }
    if (pStream != nullptr && pStream->IsOpened() && !pFile->CloseStream(pStream) && rc == kCFSOk)
        rc = kCFSErrWrite;
    if (rc != kCFSOk) {
        Dbg1("[Failed] KVT_AppendKVTableStream: can not append '%s' stream!\n", szStream);
        return rc;
    }
    return kCFSOk;
}

static const char *signatureOrDefault(const char *szSignature) {
    return szSignature != nullptr && szSignature[0] != '\0' ? szSignature : kDefaultSignature;
}

int KVT_SaveKVTable(const unsigned short *wszPath, const char *szSignature, unsigned nVersion,
                    _KVTable *hTable) {
    int rc = kCFSErrWrite;
    CFSFile file;
    if (wszPath != nullptr && hTable != nullptr &&
        file.SetSignature(signatureOrDefault(szSignature)))
        rc = file.OpenW(wszPath, kCFSFileModeCreate);
    if (rc == kCFSOk && !file.SetVersion(nVersion != 0 ? nVersion : 100)) rc = kCFSErrWrite;
    if (rc == kCFSOk)
        rc = CFS_AppendFileStampStream(&file, kFileInfoStream, wszPath, hTable->wszName,
                                       hTable->wszTimeStamp);
    if (rc == kCFSOk) rc = KVT_AppendKVTableStream(&file, kTableStream, hTable);
    // A close that cannot finish the file (flush, close or move) loses the
    // save, so it fails it.
    if (rc == kCFSOk && !file.Close()) rc = kCFSErrWrite;
    if (rc != kCFSOk) {
        file.CloseOnFailure();
        Dbg1("[Failed] KVT_SaveKVTable: can not save key-value table to file: '%lS'!\n",
             wszPath != nullptr ? wszPath : kEmptyText);
        return rc;
    }
    Dbg1("KVT_SaveKVTable: key-value table saved to file: '%lS'.\n", wszPath);
    return kCFSOk;
}

int KVT_LoadKVTable(const unsigned short *wszPath, const char *szSignature, unsigned nVersion,
                    _KVTable **phTable, unsigned nValueBytes) {
    int rc = kCFSErrRead;
    CFSFile file;
    if (wszPath != nullptr && phTable != nullptr &&
        file.SetSignature(signatureOrDefault(szSignature)))
        rc = file.OpenW(wszPath, kCFSFileModeRead);
    if (rc == kCFSOk && nVersion != 0) {
        unsigned nFileVersion = 0;
        if (!file.GetVersion(&nFileVersion) || nFileVersion != nVersion) rc = kCFSErrRead;
    }
    if (rc == kCFSOk && *phTable == nullptr) {
        if (nValueBytes == 0)
            rc = kCFSErrRead;
        else if ((*phTable = KVT_CreateNewKVTableHandle(nValueBytes)) == nullptr)
            rc = kCFSErrNoMemory;
    }
    if (rc == kCFSOk && (!KVT_ReadKVTableStream(&file, kTableStream, *phTable) ||
                         !CFS_ReadFileInfoStream(&file, kFileInfoStream, (*phTable)->wszName,
                                                 (*phTable)->wszTimeStamp)))
        rc = kCFSErrRead;
    if (rc == kCFSOk && !file.Close()) rc = kCFSErrRead;
    if (rc != kCFSOk) {
        file.CloseOnFailure();
        if (phTable != nullptr) KVT_DisposeKVTableHandle(phTable);
        Dbg1("[Failed] KVT_LoadKVTable: can not load key-value table from file: '%lS'!\n",
             wszPath != nullptr ? wszPath : kEmptyText);
        return rc;
    }
    Dbg1("KVT_LoadKVTable: key-value table loaded from file: '%lS'.\n", wszPath);
    return kCFSOk;
}

// ---------------------------------------------------------------------------
// Text files

// Finds the separator of an import line, deleting double quotes as it goes:
// a quote is deleted; when the unit that moved into its place is a quote
// too, that one stays as a literal and is stepped over, otherwise the
// in-quotes state toggles. Returns the separator's position, or -1 when the
// line ends first.
static int findSeparator(unsigned short *wszLine) {
    int bInQuotes = 0;
    int i = 0;
    for (;;) {
        unsigned short u = wszLine[i];
        if (u == 0) return -1;
        if (u == '"') {
            int nRest = (int)UCS2_StrLen(wszLine + i + 1);
            memmove(wszLine + i, wszLine + i + 1, ((size_t)nRest + 1) * sizeof(unsigned short));
            if (wszLine[i] == '"')
                ++i;
            else
                bInQuotes = !bInQuotes;
        } else if (u == ',' && !bInQuotes) {
            return i;
        } else {
            ++i;
        }
    }
}

int KVT_ImportFromTextFileW(_KVTable *hTable, const unsigned short *wszPath) {
    if (hTable == nullptr || wszPath == nullptr || !StrPl_IsMutable(hTable->pKeys)) return 0;
    TFIOHandle *pText = TFIO_OpenForRead(wszPath, nullptr);
    if (pText == nullptr) return 0;
    unsigned char *pRecord = static_cast<unsigned char *>(malloc(hTable->nValueBytes));
    int ok = pRecord != nullptr && KVT_RemoveAll(hTable);
    unsigned short wszLine[kKVTImportLineCapacity];
    while (ok) {
        int nUnits = 0, bEnd = 0;
        if (!TFIO_ReadLine(pText, wszLine, kKVTImportLineCapacity, &nUnits, &bEnd)) ok = 0;
        if (!ok || bEnd) break;
        if (nUnits == 0) continue;
        int nSeparator = findSeparator(wszLine);
        if (nSeparator <= 0 || wszLine[nSeparator + 1] == 0) continue;
        wszLine[nSeparator] = 0;
        memset(pRecord, 0, hTable->nValueBytes);
        if (!callValue(hTable, kKVTActionParseText, pRecord, wszLine + nSeparator + 1)) continue;
        if (!KVT_Insert(hTable, wszLine, pRecord, nullptr, nullptr)) ok = 0;
    }
    if (ok) {
        dropIndex(hTable);
        hTable->bValueIndexEnabled = 0;
    }
    TFIO_Close(&pText);
    free(pRecord);
    return ok;
}

int KVT_ImportFromTextFile(_KVTable *hTable, const char *szPath) {
    unsigned short wszPath[kKVTPathCapacity];
    if (!ucs2WidenPath(szPath, wszPath, kKVTPathCapacity)) return 0;
    return KVT_ImportFromTextFileW(hTable, wszPath);
}

int KVT_ExportToTextFileW(_KVTable *hTable, const unsigned short *wszPath, unsigned nEncoding) {
    if (hTable == nullptr || wszPath == nullptr) return 0;
    TFIOHandle *pText = TFIO_OpenForWrite(wszPath, nEncoding);
    if (pText == nullptr) return 0;
    // The value text goes to its own buffer first: a callback cannot know
    // how much of the line is left. Room for the hexadecimal form of any
    // record and more.
    size_t nValueUnits = 2 * (size_t)hTable->nValueBytes + 64;
    if (nValueUnits < kKVTExportLineCapacity) nValueUnits = kKVTExportLineCapacity;
    unsigned short *wszValue =
        static_cast<unsigned short *>(malloc(nValueUnits * sizeof(unsigned short)));
    unsigned short wszLine[kKVTExportLineCapacity];
    int ok = wszValue != nullptr;
    int n = keyCount(hTable);
    for (int i = 0; ok && i < n; ++i) {
        const unsigned short *fields[2] = {StrPl_GetStringAt(hTable->pKeys, i), kEmptyText};
        int nLineUnits = 0;
        ok = fields[0] != nullptr &&
             UCS2_AssembleLine(fields, 2, ',', wszLine, kKVTExportLineCapacity, &nLineUnits);
        if (ok) {
            memset(wszValue, 0, nValueUnits * sizeof(unsigned short));
            ok = callValue(hTable, kKVTActionFormatText, recordAt(hTable, i), wszValue) != 0 &&
                 wszValue[nValueUnits - 1] == 0;
        }
        if (ok) {
            size_t nTextUnits = UCS2_StrLen(wszValue);
            ok = (size_t)nLineUnits + nTextUnits < (size_t)kKVTExportLineCapacity;
            if (ok) {
                memcpy(wszLine + nLineUnits, wszValue, (nTextUnits + 1) * sizeof(unsigned short));
                // A key or value with a line break would be cut at it and
                // its pair lost on import.
                for (size_t j = 0; ok && wszLine[j] != 0; ++j)
                    ok = wszLine[j] != '\r' && wszLine[j] != '\n';
            }
        }
        if (ok) ok = TFIO_WriteLine(pText, wszLine);
    }
    if (!TFIO_Close(&pText)) ok = 0;
    free(wszValue);
    return ok;
}

int KVT_ExportToTextFile(_KVTable *hTable, const char *szPath, unsigned nEncoding) {
    unsigned short wszPath[kKVTPathCapacity];
    if (!ucs2WidenPath(szPath, wszPath, kKVTPathCapacity)) return 0;
    return KVT_ExportToTextFileW(hTable, wszPath, nEncoding);
}
