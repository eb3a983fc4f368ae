// String-pair table: sources in a sorted string pool, destinations in a
// string heap, one pair word per source. See Trans.h for the design and the
// stream and file forms.
#include "MapCommon/Trans.h"

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/FlexStr.h"
#include "MapCommon/StrHeap.h"
#include "MapCommon/StrPl.h"
#include "MapCommon/TFIO.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Fields.h"

struct _StrTrans {
    _StrPool *pSources;       // the sources in pool order; owned, never null
    _StrHeap *pDestinations;  // the destination strings; owned, never null
    unsigned *pPairWords;     // one word per source index; owned, null while capacity 0
    int nPairCapacity;        // words allocated
    int bChanged;             // set by every change of a pair
};

static const unsigned kOffsetMask = kTransOffsetMask;
static const unsigned kNoDestination = kTransNoDestination;
static const unsigned kRemoveMark = kTransRemoveMark;
// Width byte of the compact destination form and of the empty pool form.
static const unsigned char kUnitWidth = 2;

// ---------------------------------------------------------------------------
// Pair words

static int pairCount(_StrTrans *h) { return StrPl_GetItemCount(h->pSources); }

static int isPairIndex(_StrTrans *h, int index) {
    return h != nullptr && index >= 0 && index < pairCount(h);
}

// The destination a pair word names, or null for a pair without one.
static const unsigned short *destinationOf(_StrTrans *h, unsigned word) {
    unsigned offset = word & kOffsetMask;
    if (offset == kNoDestination) return nullptr;
    return StrHp_GetStrAt(h->pDestinations, offset);
}

// Gives the word array exactly nCapacity words. 1, or 0 when it cannot be
// allocated (the array is then unchanged).
static int resizeWords(_StrTrans *h, int nCapacity) {
    if (nCapacity <= 0) {
        free(h->pPairWords);
        h->pPairWords = nullptr;
        h->nPairCapacity = 0;
        return 1;
    }
    unsigned *p =
        static_cast<unsigned *>(realloc(h->pPairWords, (size_t)nCapacity * sizeof(unsigned)));
    if (p == nullptr) return 0;
    h->pPairWords = p;
    h->nPairCapacity = nCapacity;
    return 1;
}

// Makes room for one more pair word, growing by kTransPairStep words when
// the pairs fill the array. 1 or 0.
static int reserveOneWord(_StrTrans *h) {
    int n = pairCount(h);
    if (n < h->nPairCapacity) return 1;
    if (n > INT_MAX - kTransPairStep) return 0;
    return resizeWords(h, n + kTransPairStep);
}

// Inserts word at index among nWords words (room reserved by the caller).
static void insertWord(_StrTrans *h, int index, int nWords, unsigned word) {
    memmove(h->pPairWords + index + 1, h->pPairWords + index,
            (size_t)(nWords - index) * sizeof(unsigned));
    h->pPairWords[index] = word;
}

// Removes the word at index among nWords words.
static void removeWord(_StrTrans *h, int index, int nWords) {
    memmove(h->pPairWords + index, h->pPairWords + index + 1,
            (size_t)(nWords - index - 1) * sizeof(unsigned));
}

// Lets a destination string go. A heap that cannot take the freed block
// back (out of memory) keeps the string as unused space, which a later
// read or copy of the table drops; the pairs are right either way.
static void releaseDestination(_StrTrans *h, unsigned offset) {
    if (offset != kNoDestination) StrHp_RemoveAt(h->pDestinations, offset);
}

// 1 when text lies in the table's heap buffer. Such a text moves when the
// heap grows, so a source taken from the table's own destinations is copied
// before a destination is stored.
static int liesInHeap(_StrTrans *h, const unsigned short *text) {
    const unsigned short *base = StrHp_GetStrAt(h->pDestinations, 0);
    unsigned nCapacityUnits = 0;
    if (base == nullptr || !StrHp_GetMemUsage(h->pDestinations, &nCapacityUnits, nullptr, nullptr))
        return 0;
    uintptr_t p = reinterpret_cast<uintptr_t>(text);
    uintptr_t b = reinterpret_cast<uintptr_t>(base);
    return p >= b && p - b < (uintptr_t)nCapacityUnits * sizeof(unsigned short);
}

// Points *pSource at a private copy (held by copy) when it lies in the
// heap. 1, or 0 when the copy cannot be made.
static int detachFromHeap(_StrTrans *h, const unsigned short **pSource,
                          CFlexStr<unsigned short> &copy) {
    if (!liesInHeap(h, *pSource)) return 1;
    copy = *pSource;
    if (copy.GetLength() != FlexStr_LenW(*pSource)) return 0;
    *pSource = copy.GetBufferPtr();
    return 1;
}

// Empties the pool and the heap without touching the changed flag.
static void emptyTable(_StrTrans *h) {
    StrPl_RemoveAll(h->pSources);
    StrHp_RemoveAll(h->pDestinations);
}

// ---------------------------------------------------------------------------
// Life

_StrTrans *Trans_CreateNewStrTransHandle() {
    _StrTrans *h = static_cast<_StrTrans *>(calloc(1, sizeof(_StrTrans)));
    if (h == nullptr) return nullptr;
    h->pSources = StrPl_CreateNewStringPoolHandle();
    h->pDestinations = StrHp_CreateNewStrHeapHandle();
    if (h->pSources == nullptr || h->pDestinations == nullptr) Trans_DisposeStrTransHandle(&h);
    return h;
}

_StrTrans *Trans_Copy(_StrTrans *h) {
    if (h == nullptr) return nullptr;
    _StrTrans *copy = static_cast<_StrTrans *>(calloc(1, sizeof(_StrTrans)));
    if (copy == nullptr) return nullptr;
    int n = pairCount(h);
    copy->pSources = StrPl_Copy(h->pSources);
    copy->pDestinations = StrHp_Copy(h->pDestinations);
    int ok = copy->pSources != nullptr && copy->pDestinations != nullptr &&
             StrPl_GetItemCount(copy->pSources) == n && resizeWords(copy, n);
    if (!ok) {
        Trans_DisposeStrTransHandle(&copy);
        return nullptr;
    }
    if (n > 0) memcpy(copy->pPairWords, h->pPairWords, (size_t)n * sizeof(unsigned));
    copy->bChanged = 0;
    return copy;
}

void Trans_DisposeStrTransHandle(_StrTrans **ph) {
    if (ph == nullptr || *ph == nullptr) return;
    _StrTrans *h = *ph;
    StrPl_DisposeStringPoolHandle(&h->pSources);
    StrHp_DisposeStrHeapHandle(&h->pDestinations);
    free(h->pPairWords);
    free(h);
    *ph = nullptr;
}

void Trans_Unload(_StrTrans **ph) { Trans_DisposeStrTransHandle(ph); }

// ---------------------------------------------------------------------------
// Reading pairs

int Trans_ItemCount(_StrTrans *h) { return h != nullptr ? pairCount(h) : 0; }

const unsigned short *Trans_GetSrcStrAt(_StrTrans *h, int index) {
    if (!isPairIndex(h, index)) return nullptr;
    return StrPl_GetStringAt(h->pSources, index);
}

const unsigned short *Trans_GetDestStrAt(_StrTrans *h, int index) {
    if (!isPairIndex(h, index)) return nullptr;
    return destinationOf(h, h->pPairWords[index]);
}

// ---------------------------------------------------------------------------
// Changing pairs

int Trans_Add(_StrTrans *h, const unsigned short *source, const unsigned short *destination,
              int replace) {
    if (h == nullptr || source == nullptr || destination == nullptr || source[0] == 0) return -1;
    CFlexStr<unsigned short> sourceCopy;
    if (!detachFromHeap(h, &source, sourceCopy)) return -1;
    int n = pairCount(h);
    // Everything that can fail comes before the pairs change: room for the
    // word, the destination string, then the source.
    if (!reserveOneWord(h)) return -1;
    unsigned offset = 0;
    if (!StrHp_AddStr(h->pDestinations, destination, &offset)) return -1;
    if (offset >= kNoDestination) {
        releaseDestination(h, offset);
        return -1;
    }
    int index = -1, existed = 0;
    if (!StrPl_Insert(h->pSources, source, &index, &existed) || index < 0) {
        releaseDestination(h, offset);
        return -1;
    }
    if (!existed) {
        if (StrPl_GetItemCount(h->pSources) != n + 1 || index > n) {
            // Cannot happen with a sound pool; keep the words in step.
            MC_ASSERT(StrPl_GetItemCount(h->pSources) == n + 1);
            StrPl_Remove(h->pSources, index);
            releaseDestination(h, offset);
            return -1;
        }
        insertWord(h, index, n, offset);
        h->bChanged = 1;
        return index;
    }
    // The source was there: compare with the stored copy of the new
    // destination (the caller's pointer may have pointed into the heap).
    unsigned oldWord = h->pPairWords[index];
    const unsigned short *current = destinationOf(h, oldWord);
    const unsigned short *stored = StrHp_GetStrAt(h->pDestinations, offset);
    if (current != nullptr && stored != nullptr && UCS2_StrCmp(current, stored) == 0) {
        releaseDestination(h, offset);
        return index;
    }
    if (!replace) {
        releaseDestination(h, offset);
        return -1;
    }
    h->pPairWords[index] = offset;
    releaseDestination(h, oldWord & kOffsetMask);
    h->bChanged = 1;
    return index;
}

int Trans_SetDestStrAt(_StrTrans *h, int index, const unsigned short *destination) {
    if (!isPairIndex(h, index) || destination == nullptr) return 0;
    unsigned offset = 0;
    if (!StrHp_AddStr(h->pDestinations, destination, &offset)) return 0;
    if (offset >= kNoDestination) {
        releaseDestination(h, offset);
        return 0;
    }
    unsigned oldWord = h->pPairWords[index];
    h->pPairWords[index] = offset;
    releaseDestination(h, oldWord & kOffsetMask);
    h->bChanged = 1;
    return 1;
}

int Trans_ReplaceAt(_StrTrans *h, int index, const unsigned short *source,
                    const unsigned short *destination, int *newIndex) {
    if (!isPairIndex(h, index) || source == nullptr) return 0;
    CFlexStr<unsigned short> sourceCopy;
    if (!detachFromHeap(h, &source, sourceCopy)) return 0;
    int found = StrPl_FindIndex(h->pSources, source, 1, 1);
    if (found >= 0 && found != index) return 0;

    const unsigned oldWord = h->pPairWords[index];
    const unsigned short *current = destinationOf(h, oldWord);
    const int bNewDestination =
        destination != nullptr && (current == nullptr || UCS2_StrCmp(current, destination) != 0);
    unsigned offset = oldWord & kOffsetMask;
    if (bNewDestination) {
        if (!StrHp_AddStr(h->pDestinations, destination, &offset)) return 0;
        if (offset >= kNoDestination) {
            releaseDestination(h, offset);
            return 0;
        }
    }

    int n = pairCount(h);
    int inserted = -1, existed = 0;
    int bSameSource = found == index;
    if (!bSameSource) {
        // Room for a word, in case the old source cannot be removed.
        if (!reserveOneWord(h)) {
            if (bNewDestination) releaseDestination(h, offset);
            return 0;
        }
        // The new source goes in before the old one leaves, so that a failure
        // can be undone without allocating.
        if (!StrPl_Insert(h->pSources, source, &inserted, &existed) || inserted < 0 ||
            (existed && inserted != index)) {
            if (bNewDestination) releaseDestination(h, offset);
            return 0;
        }
        // A lookup that failed for want of memory may have missed the pair's
        // own source.
        bSameSource = existed;
    }

    if (bSameSource) {
        if (bNewDestination) {
            // A new destination drops the remove mark.
            h->pPairWords[index] = offset;
            releaseDestination(h, oldWord & kOffsetMask);
            h->bChanged = 1;
        }
        if (newIndex != nullptr) *newIndex = index;
        return 1;
    }

    int oldIndex = inserted <= index ? index + 1 : index;
    StrPl_Remove(h->pSources, oldIndex);
    if (StrPl_GetItemCount(h->pSources) != n) {
        // The old source stayed: take the new one out again.
        StrPl_Remove(h->pSources, inserted);
        if (StrPl_GetItemCount(h->pSources) == n) {
            if (bNewDestination) releaseDestination(h, offset);
            return 0;
        }
        // Memory ran out twice: the new source stays as a pair of its own
        // (with the new destination, if one was stored), so that the words
        // stay in step with the sources.
        insertWord(h, inserted, n, bNewDestination ? offset : kNoDestination);
        h->bChanged = 1;
        return 0;
    }
    int target = inserted > oldIndex ? inserted - 1 : inserted;
    // The pair keeps the remove mark it had before the call.
    unsigned word = offset | (oldWord & kRemoveMark);
    removeWord(h, index, n);
    insertWord(h, target, n - 1, word);
    if (bNewDestination) releaseDestination(h, oldWord & kOffsetMask);
    h->bChanged = 1;
    if (newIndex != nullptr) *newIndex = target;
    return 1;
}

int Trans_RemoveAt(_StrTrans *h, int index) {
    if (!isPairIndex(h, index)) return 0;
    int n = pairCount(h);
    unsigned word = h->pPairWords[index];
    StrPl_Remove(h->pSources, index);
    // The count tells whether the source went (an auto-defragmentation's
    // result is not the removal's).
    if (StrPl_GetItemCount(h->pSources) != n - 1) return 0;
    releaseDestination(h, word & kOffsetMask);
    removeWord(h, index, n);
    h->bChanged = 1;
    return 1;
}

int Trans_RemoveAll(_StrTrans *h) {
    if (h == nullptr) return 0;
    if (pairCount(h) == 0) return 1;
    int okSources = StrPl_RemoveAll(h->pSources);
    int okDestinations = StrHp_RemoveAll(h->pDestinations);
    h->bChanged = 1;
    return okSources && okDestinations;
}

int Trans_RmvAllWithFlag(_StrTrans *h) {
    if (h == nullptr) return 0;
    int index = 0;
    while (index < pairCount(h)) {
        if ((h->pPairWords[index] & kRemoveMark) == 0) {
            ++index;
            continue;
        }
        // The walk stays at the index: the next pair moved into it.
        int rc = Trans_RemoveAt(h, index);
        if (!rc) return rc;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Marks and the changed flag

int Trans_SetFlagAt(_StrTrans *h, int index, int on) {
    if (!isPairIndex(h, index)) return 0;
    if (on)
        h->pPairWords[index] |= kRemoveMark;
    else
        h->pPairWords[index] &= ~kRemoveMark;
    return 1;
}

int Trans_IsFlagSetAt(_StrTrans *h, int index) {
    if (!isPairIndex(h, index)) return 0;
    return (h->pPairWords[index] & kRemoveMark) != 0;
}

int Trans_SetFlagAll(_StrTrans *h) {
    if (h == nullptr) return 0;
    for (int i = 0, n = pairCount(h); i < n; ++i) h->pPairWords[i] |= kRemoveMark;
    return 1;
}

int Trans_ClearFlagAll(_StrTrans *h) {
    if (h == nullptr) return 0;
    for (int i = 0, n = pairCount(h); i < n; ++i) h->pPairWords[i] &= ~kRemoveMark;
    return 1;
}

int Trans_IsChanged(_StrTrans *h) { return h != nullptr ? h->bChanged : 0; }

int Trans_ClearChangeFlag(_StrTrans *h) {
    if (h == nullptr) return 0;
    h->bChanged = 0;
    return 1;
}

int Trans_SetChangeFlag(_StrTrans *h) {
    if (h == nullptr) return 0;
    h->bChanged = 1;
    return 1;
}

// ---------------------------------------------------------------------------
// Lookups

int Trans_FindSrcStrIndex(_StrTrans *h, const unsigned short *key, int caseSensitive, int whole) {
    if (h == nullptr || key == nullptr) return -1;
    return StrPl_FindIndex(h->pSources, key, caseSensitive, whole);
}

int Trans_FindNextSrcStrIndex(_StrTrans *h, const unsigned short *key, int index, int caseSensitive,
                              int whole) {
    if (h == nullptr || key == nullptr) return -1;
    int next = -1;
    if (!StrPl_FindIndexNext(h->pSources, key, index, caseSensitive, whole, &next)) return -1;
    return next;
}

int Trans_FindIndexBestCase(_StrTrans *h, const unsigned short *key, int *exactFound,
                            int *lowerFound) {
    if (exactFound != nullptr) *exactFound = 0;
    if (h == nullptr || key == nullptr) return -1;
    return StrPl_FindIndexBestCase(h->pSources, key, exactFound, lowerFound);
}

int Trans_FindSrcIndexForScroll(_StrTrans *h, const unsigned short *key, int *found) {
    if (found != nullptr) *found = 0;
    if (h == nullptr) return 0;
    return StrPl_FindIndexForScroll(h->pSources, key, found);
}

int Trans_FindIndexByDestStrSlow(_StrTrans *h, const unsigned short *text, int caseSensitive) {
    if (h == nullptr || text == nullptr) return -1;
    for (int i = 0, n = pairCount(h); i < n; ++i) {
        const unsigned short *destination = destinationOf(h, h->pPairWords[i]);
        if (destination == nullptr) continue;
        int cmp =
            caseSensitive ? UCS2_StrCmp(destination, text) : UCS2_StrCaseCmp(destination, text);
        if (cmp == 0) return i;
    }
    return -1;
}

const unsigned short *Trans_GetDestStrForSrcStr(_StrTrans *h, const unsigned short *source,
                                                int caseSensitive) {
    int index = Trans_FindSrcStrIndex(h, source, caseSensitive, 1);
    return Trans_GetDestStrAt(h, index);
}

// ---------------------------------------------------------------------------
// Whole tables

int Trans_Merge(_StrTrans *h, _StrTrans *other) {
    if (h == nullptr || other == nullptr) return 0;
    // Every pair of a table is already its own.
    if (h == other) return 1;
    for (int i = 0, n = pairCount(other); i < n; ++i) {
        if (Trans_Add(h, Trans_GetSrcStrAt(other, i), Trans_GetDestStrAt(other, i), 1) < 0)
            return 0;
    }
    return 1;
}

// Heap defragmentation callback: a block of length characters at offset was
// closed; every destination above it moved down by the length.
static int Trans_DefragCallback(unsigned int offset, int length, void *user) {
    _StrTrans *h = static_cast<_StrTrans *>(user);
    for (int i = 0, n = pairCount(h); i < n; ++i) {
        unsigned word = h->pPairWords[i];
        unsigned wordOffset = word & kOffsetMask;
        if (wordOffset != kNoDestination && wordOffset > offset)
            h->pPairWords[i] = (word & kRemoveMark) | (wordOffset - (unsigned)length);
    }
    return 1;
}

int Trans_Defrag(_StrTrans *h) {
    if (h == nullptr) return 0;
    if (!StrPl_Defrag(h->pSources)) return 0;
    return StrHp_Defrag(h->pDestinations, Trans_DefragCallback, h);
}

int Trans_FreeUnusedSpaces(_StrTrans *h) {
    if (h == nullptr) return 0;
    StrPl_FreeUnusedSpaces(h->pSources);
    StrHp_FreeUnusedSpaces(h->pDestinations);
    int n = pairCount(h);
    // A failed shrink keeps the larger array, which stays valid.
    if (n == 0 || h->nPairCapacity > n) resizeWords(h, n);
    return 1;
}

// ---------------------------------------------------------------------------
// Text files

int Trans_ImportFromTextFileW(_StrTrans *h, const unsigned short *path) {
    if (h == nullptr || path == nullptr) return 0;
    TFIOHandle *file = TFIO_OpenForRead(path, nullptr);
    if (file == nullptr) return 0;
    Trans_RemoveAll(h);

    int rc = 1;
    int nLines = 0;  // lines read and split so far
    unsigned short line[kTransImportLineUnits];
    for (;;) {
        int end = 0;
        if (!TFIO_ReadLine(file, line, kTransImportLineUnits, nullptr, &end)) {
            Dbg1("[Failed] Trans_ImportFromTextFile > Failed in reading line %d of file '%lS'\n",
                 nLines, path);
            rc = 0;
            break;
        }
        if (end) break;
        ++nLines;
        unsigned short *fields[3];
        int nFields = 0;
        if (!UCS2_SplitLine(line, ',', fields, 3, &nFields)) {
            Dbg1(
                "[Failed] Trans_ImportFromTextFile > Failed in parsing line No. %d in file "
                "'%lS'!\n",
                nLines, path);
            rc = 0;
            break;
        }
        if (nFields == 2 && Trans_Add(h, fields[0], fields[1], 1) < 0) {
            Dbg1(
                "[Failed] Trans_ImportFromTextFile > Faild to add string pair at line %d in file "
                "'%lS'\n",
                nLines, path);
            rc = 0;
            break;
        }
    }
    TFIO_Close(&file);
    return rc;
}

int Trans_ImportFromTextFile(_StrTrans *h, const char *path) {
    if (h == nullptr || path == nullptr) return 0;
    unsigned short *widePath = UCS2_AUTF82UCS2(path);
    if (widePath == nullptr) return 0;
    int rc = Trans_ImportFromTextFileW(h, widePath);
    free(widePath);
    return rc;
}

int Trans_ExportToTextFileW(_StrTrans *h, const unsigned short *path, int encoding) {
    if (h == nullptr || path == nullptr) return 0;
    TFIOHandle *file = TFIO_OpenForWrite(path, (unsigned int)encoding);
    if (file == nullptr) return 0;

    int rc = 1;
    unsigned short lineUnits[kTransExportLineUnits];
    unsigned short *line = lineUnits;
    long long nLineCapacity = kTransExportLineUnits;
    int n = pairCount(h);
    for (int i = 0; i < n; ++i) {
        const unsigned short *fields[2] = {Trans_GetSrcStrAt(h, i), Trans_GetDestStrAt(h, i)};
        if (fields[0] == nullptr || fields[1] == nullptr) continue;
        // Quoting at most doubles every unit and adds two quotes a field;
        // a comma and the terminator follow.
        long long nNeeded =
            2LL * ((long long)FlexStr_LenW(fields[0]) + FlexStr_LenW(fields[1])) + 6;
        int ok = 1;
        if (nNeeded > nLineCapacity) {
            unsigned short *bigger = nNeeded <= INT_MAX
                                         ? static_cast<unsigned short *>(
                                               malloc((size_t)nNeeded * sizeof(unsigned short)))
                                         : nullptr;
            if (bigger == nullptr) {
                ok = 0;
            } else {
                if (line != lineUnits) free(line);
                line = bigger;
                nLineCapacity = nNeeded;
            }
        }
        if (ok) ok = UCS2_AssembleLine(fields, 2, ',', line, (int)nLineCapacity, nullptr);
        if (!ok) {
            Dbg1(
                "[Failed] Trans_ExportToTextFile > Failed in making line %d with string pair "
                "'%lS' '%lS'\n",
                i, fields[0], fields[1]);
            rc = 0;
            break;
        }
        if (!TFIO_WriteLine(file, line)) {
            Dbg1("[Failed] Trans_ExportToTextFile > Failed in writing line %d to file '%lS'\n", i,
                 path);
            rc = 0;
            break;
        }
    }
    if (line != lineUnits) free(line);
    // Buffered text reaches the file only here: a failed close loses lines.
    if (!TFIO_Close(&file) && rc) {
        Dbg1("[Failed] Trans_ExportToTextFile > Failed in writing line %d to file '%lS'\n", n,
             path);
        rc = 0;
    }
    return rc;
}

int Trans_ExportToTextFile(_StrTrans *h, const char *path, int encoding) {
    if (h == nullptr || path == nullptr) return 0;
    unsigned short *widePath = UCS2_AUTF82UCS2(path);
    if (widePath == nullptr) return 0;
    int rc = Trans_ExportToTextFileW(h, widePath, encoding);
    free(widePath);
    return rc;
}

// ---------------------------------------------------------------------------
// The STRING_TRANSLATE form

namespace {
// State of one compact write of the destinations.
struct SerializeContext {
    _StrTrans *h;  // the table written
    int bMissing;  // 1 when a pair without destination stopped the write
};
// State of one compact read of the destinations.
struct DeserializeContext {
    _StrTrans *h;  // the table read
    int nPairs;    // sources read
    int nFilled;   // destinations received so far
};
}  // namespace

// Names, for ordinal i, the destination of pair i. A pair without
// destination has no form in the stream: it stops the write, which then
// fails, instead of naming an offset that is none.
static int Trans_SerialzeCallBack(unsigned int *offset, int ordinal, void *user) {
    SerializeContext *ctx = static_cast<SerializeContext *>(user);
    if (ordinal < 0 || ordinal >= pairCount(ctx->h)) return 0;
    unsigned word = ctx->h->pPairWords[ordinal] & kOffsetMask;
    if (word == kNoDestination) {
        ctx->bMissing = 1;
        return 0;
    }
    *offset = word;
    return 1;
}

// Receives the destination with each ordinal in order; more destinations
// than sources fail the read.
static int Trans_DeserializeCallback(unsigned int offset, int ordinal, void *user) {
    DeserializeContext *ctx = static_cast<DeserializeContext *>(user);
    if (ordinal != ctx->nFilled || ordinal >= ctx->nPairs || offset >= kNoDestination) return 0;
    ctx->h->pPairWords[ordinal] = offset;
    ++ctx->nFilled;
    return 1;
}

// The form of an empty table: an empty pool and an empty destination block.
static int writeEmptyTable(CFSStreamBuffer &buffer) {
    int rc = buffer.WriteInt(0);                // string count
    if (rc == kCFSOk) rc = buffer.WriteInt(0);  // character count
    if (rc == kCFSOk) rc = buffer.WriteByte(kUnitWidth);
    if (rc == kCFSOk) rc = buffer.WriteInt(0);  // destination characters
    if (rc == kCFSOk) rc = buffer.WriteByte(kUnitWidth);
    return rc;
}

int Trans_Serialize(CFSStreamBuffer &buffer, _StrTrans *h) {
    int rc = kCFSOk;
    if (!buffer.IsWritable()) {
        rc = kCFSErrWrite;
    } else if (h == nullptr) {
        rc = writeEmptyTable(buffer);
    } else {
        rc = StrPl_Serialize(buffer, h->pSources);
        if (rc == kCFSOk) {
            SerializeContext ctx = {h, 0};
            rc = StrHp_Serialize(&buffer, h->pDestinations, Trans_SerialzeCallBack, &ctx, 0);
            if (rc == kCFSOk && ctx.bMissing) rc = kCFSErrWrite;
        }
    }
    if (rc != kCFSOk) {
        Dbg1("[Failed] Trans_Serialize: can not serialize to stream buffer!\n");
        return rc;
    }
    int n = 0;
    if (h != nullptr) {
        h->bChanged = 0;
        n = pairCount(h);
    }
    Dbg1("Trans_Serialize: %d strings pairs have been serialized to stream buffer.\n", n);
    return kCFSOk;
}

int Trans_Deserialize(CFSStreamBuffer &buffer, _StrTrans *h) {
    int ok = h != nullptr;
    if (ok) {
        Trans_RemoveAll(h);
        ok = StrPl_Deserialize(buffer, h->pSources);
    }
    DeserializeContext ctx = {h, 0, 0};
    if (ok) {
        ctx.nPairs = pairCount(h);
        // The pool's reader checked its counts against the bytes left, so
        // the words of its sources are no more than those bytes.
        ok = h->nPairCapacity >= ctx.nPairs || resizeWords(h, ctx.nPairs);
    }
    if (ok) {
        // Words not filled by the read name no destination, never garbage.
        for (int i = 0; i < ctx.nPairs; ++i) h->pPairWords[i] = kNoDestination;
        ok = StrHp_Deserialize(&buffer, h->pDestinations, Trans_DeserializeCallback, &ctx, 0);
    }
    // Exactly one destination per source, each a terminated string of the
    // heap.
    if (ok) ok = ctx.nFilled == ctx.nPairs;
    for (int i = 0; ok && i < ctx.nPairs; ++i) ok = destinationOf(h, h->pPairWords[i]) != nullptr;
    if (!ok) {
        if (h != nullptr) emptyTable(h);
        Dbg1("[Failed] Trans_Deserialize: can not deserialize from stream buffer!\n");
        return 0;
    }
    h->bChanged = 0;
    Dbg1("Trans_Deserialize: %d string pairs have been deserialized from stream buffer.\n",
         ctx.nPairs);
    return 1;
}

// ---------------------------------------------------------------------------
// Streams in a container and the "StrTrans" file

int Trans_ReadStrTransStream(CFSFile *file, const char *name, _StrTrans *h) {
    if (name == nullptr) name = TRANS_DEFAULT_STREAM_NAME;
    int ok = file != nullptr && h != nullptr && file->IsOpened();
    CFSStream *stream = nullptr;
    if (ok) ok = file->OpenStreamA(&stream, name);
    if (ok) {
        {
            CFSStreamBuffer buffer(stream);
            ok = Trans_Deserialize(buffer, h);
        }
        if (!file->CloseStream(stream) && ok) {
            emptyTable(h);
            ok = 0;
        }
    }
    if (!ok) {
        Dbg1("[Failed] Trans_ReadStringPoolStream: can not read '%s' stream!\n", name);
        return 0;
    }
    return 1;
}

int Trans_AppendStrTransStream(CFSFile *file, const char *name, _StrTrans *h) {
    if (name == nullptr) name = TRANS_DEFAULT_STREAM_NAME;
    int rc = kCFSErrWrite;
    if (file != nullptr && file->IsWritable()) {
        CFSStream *stream = nullptr;
        rc = file->AppendNewStreamA(&stream, name, 0);
        if (rc == kCFSOk) {
            CFSStreamBuffer buffer(stream);
            rc = Trans_Serialize(buffer, h);
            // Bytes still in the buffer must reach the stream.
            if (!buffer.DetachStream() && rc == kCFSOk) rc = kCFSErrWrite;
        }
        if (stream != nullptr && stream->IsOpened() && !file->CloseStream(stream) && rc == kCFSOk)
            rc = kCFSErrWrite;
        if (rc == kCFSOk && stream == nullptr) rc = kCFSErrWrite;
    }
    if (rc != kCFSOk) {
        Dbg1("[Failed] Trans_AppendStringPoolStream: can not append '%s' stream!\n", name);
        return rc;
    }
    return kCFSOk;
}

static const char *fileSignature(const char *signature) {
    return (signature != nullptr && signature[0] != '\0') ? signature : TRANS_DEFAULT_FILE_SIGN;
}

static const unsigned short kNoPath[] = {0};

int Trans_Save(const unsigned short *path, const char *signature, unsigned int version,
               _StrTrans *h) {
    int rc = kCFSErrWrite;
    CFSFile file;
    if (path != nullptr && h != nullptr && file.SetSignature(fileSignature(signature))) {
        rc = file.OpenW(path, kCFSFileModeCreate);
        if (rc == kCFSOk && !file.SetVersion(version != 0 ? version : 100)) rc = kCFSErrWrite;
        if (rc == kCFSOk) rc = Trans_AppendStrTransStream(&file, TRANS_DEFAULT_STREAM_NAME, h);
        // A failed close deletes the side file and keeps the previous one.
        if (rc == kCFSOk && !file.Close()) rc = kCFSErrWrite;
        if (rc != kCFSOk) file.CloseOnFailure();
    }
    if (rc != kCFSOk) {
        Dbg1(
            "[Failed] Trans_SaveStrTrans: could not save string translate handle to file: "
            "'%lS'!\n",
            path != nullptr ? path : kNoPath);
        return rc;
    }
    Dbg1("Trans_SaveStrTrans: string translate handle saved to file: '%lS'.\n", path);
    return kCFSOk;
}

int Trans_Load(const unsigned short *path, const char *signature, unsigned int version,
               _StrTrans **ph) {
    CFSFile file;
    if (path == nullptr || ph == nullptr || !file.SetSignature(fileSignature(signature))) {
        Dbg1(
            "[Failed] Trans_LoadStrTrans: could not load string translate handle from file: "
            "'%lS'!\n",
            path != nullptr ? path : kNoPath);
        return kCFSErrRead;
    }
    int rc = file.OpenW(path, kCFSFileModeRead);
    if (rc == kCFSOk && version != 0) {
        unsigned fileVersion = 0;
        if (!file.GetVersion(&fileVersion) || fileVersion != version) rc = kCFSErrRead;
    }
    if (rc == kCFSOk && *ph == nullptr) {
        *ph = Trans_CreateNewStrTransHandle();
        if (*ph == nullptr) rc = kCFSErrNoMemory;
    }
    if (rc == kCFSOk && !Trans_ReadStrTransStream(&file, TRANS_DEFAULT_STREAM_NAME, *ph))
        rc = kCFSErrRead;
    if (rc == kCFSOk && !file.Close()) rc = kCFSErrRead;
    if (rc != kCFSOk) {
        file.CloseOnFailure();
        Trans_DisposeStrTransHandle(ph);
        Dbg1(
            "[Failed] Trans_LoadStrTrans: could not load string translate handle from file: "
            "'%lS'!\n",
            path);
        return rc;
    }
    Dbg1("Trans_LoadStrTrans: string translate handle loaded from file: '%lS'.\n", path);
    return kCFSOk;
}
