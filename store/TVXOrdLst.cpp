// Ordinal word list: see TVXOrdLst.h.
#include "store/TVXOrdLst.h"

#include <limits.h>
#include <stdlib.h>

#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2.h"
#include "store/TVXDict.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManTopics.h"
#include "store/TVXDictManWords.h"

// ---------------------------------------------------------------------------
// Module state

static struct {
    // The list: positions in alphabetical order (ignoring case, then exact);
    // null while uninitialised (malloc'd).
    DictPosition *pdwOrdinalList = nullptr;
    // Entries allocated / in use.
    int nAllocOrdinalListLength = 0;
    // Entries from this index up to the allocated length are leftovers. Emptying the list only
    // sets this to 0, so the memory is reused by the next build and freed only by
    // TVXOrdLst_Deinit.
    int nUsedOrdinalListLength = 0;
    // Flag bits tested and the values they must have (always within the mask).
    unsigned char FlagTestMasks = 0;
    unsigned char FlagsPattern = 0;
    // List main-dictionary words / user-dictionary words.
    int bMainDict = 1;
    int bUserDict = 1;
    // The caller's extra test, or null.
    TVXOrdLstCallback fnCallback = nullptr;
} s_ordlst;

// Bit 31 of a DictPosition: the index is one of the user dictionary.
static const DictPosition kUserPosBit = 0x80000000u;

static void storeFilter(unsigned char mask, unsigned char pattern, int useMain, int useUser,
                        TVXOrdLstCallback callback) {
    s_ordlst.FlagTestMasks = mask;
    // Pattern bits outside the mask are dropped, so a bit that is not tested cannot be demanded:
    // mask 0x05 with pattern 0x06 stores 0x04.
    s_ordlst.FlagsPattern = (unsigned char)(pattern & mask);
    s_ordlst.bMainDict = useMain;
    s_ordlst.bUserDict = useUser;
    s_ordlst.fnCallback = callback;
}

// Also covers the list not yet allocated, because the used length is then 0 and every index fails.
static int isInList(int i) { return i >= 0 && i < s_ordlst.nUsedOrdinalListLength; }

// Appends pos, growing the list by kTVXOrdLstGrowEntries when it is
// missing or full. 1, or 0 when it cannot grow.
static int append(DictPosition pos) {
    if (s_ordlst.pdwOrdinalList == nullptr ||
        s_ordlst.nUsedOrdinalListLength >= s_ordlst.nAllocOrdinalListLength) {
        // The limit is tested by subtraction before the addition below, so neither the new entry
        // count nor its size in bytes can exceed INT_MAX.
        if (s_ordlst.nAllocOrdinalListLength >
            INT_MAX / (int)sizeof(DictPosition) - kTVXOrdLstGrowEntries)
            return 0;
        int nAlloc = s_ordlst.nAllocOrdinalListLength + kTVXOrdLstGrowEntries;
        // The result goes into a separate pointer because a failed realloc leaves the old block
        // allocated; it must stay reachable for TVXOrdLst_Deinit to free. With no list yet,
        // realloc acts as malloc.
        DictPosition *grown =
            (DictPosition *)realloc(s_ordlst.pdwOrdinalList, (size_t)nAlloc * sizeof(DictPosition));
        if (grown == nullptr) return 0;
        s_ordlst.pdwOrdinalList = grown;
        s_ordlst.nAllocOrdinalListLength = nAlloc;
    }
    s_ordlst.pdwOrdinalList[s_ordlst.nUsedOrdinalListLength++] = pos;
    return 1;
}

// Whether the walk's position pos belongs in the list.
static int isWanted(DictPosition pos) {
    int bUser = (pos & kUserPosBit) != 0;
    // The dictionary choice comes first, so the callback is not called for words of a dictionary
    // that is switched off.
    if (bUser ? !s_ordlst.bUserDict : !s_ordlst.bMainDict) return 0;
    return s_ordlst.fnCallback == nullptr || s_ordlst.fnCallback(pos) != 0;
}

// Ends a change: the list reads as empty after a failure.
static int finishChange(int ok) {
    // Only the list is emptied: steps already made in the dictionaries are not undone, and the
    // filter stays for a later TVXOrdLst_Refresh.
    if (!ok) {
        s_ordlst.nUsedOrdinalListLength = 0;
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Lifecycle

int TVXOrdLst_Init(unsigned char mask, unsigned char pattern, int useMain, int useUser,
                   TVXOrdLstCallback callback) {
    if (s_ordlst.pdwOrdinalList != nullptr || !TVXDictMan_IsLoaded()) return 0;
    storeFilter(mask, pattern, useMain, useUser, callback);
    if (!TVXOrdLst_BuildOrdinalList()) {
        // Releases a partly built list and clears the stored flags and callback, so that a later
        // TVXOrdLst_Init is not refused because of a leftover list.
        TVXOrdLst_Deinit();
        return 0;
    }
    return 1;
}

int TVXOrdLst_SetDesirableFlags(unsigned char mask, unsigned char pattern, int useMain, int useUser,
                                TVXOrdLstCallback callback) {
    // The new filter replaces the old one even when the rebuild fails; the list is then empty and
    // TVXOrdLst_Refresh tries again with the new filter.
    storeFilter(mask, pattern, useMain, useUser, callback);
    return TVXOrdLst_BuildOrdinalList();
}

void TVXOrdLst_Deinit() {
    free(s_ordlst.pdwOrdinalList);
    s_ordlst.pdwOrdinalList = nullptr;
    s_ordlst.nAllocOrdinalListLength = 0;
    s_ordlst.nUsedOrdinalListLength = 0;
    s_ordlst.FlagTestMasks = 0;
    s_ordlst.FlagsPattern = 0;
    s_ordlst.fnCallback = nullptr;
}

int TVXOrdLst_IsInitialized() { return s_ordlst.pdwOrdinalList != nullptr; }

int TVXOrdLst_Refresh() { return TVXOrdLst_BuildOrdinalList(); }

int TVXOrdLst_BuildOrdinalList() {
    s_ordlst.nUsedOrdinalListLength = 0;
    OrdinalContext ctx;
    // The flag test is handed to the dictionary walk through the context, while isWanted adds the
    // dictionary choice and the callback. The list keeps the order in which the walk delivers
    // words, and the binary search below depends on that order being the one of compareWords.
    int ok = TVXDictMan_ResetOrdinalContext(&ctx, s_ordlst.FlagTestMasks, s_ordlst.FlagsPattern);
    while (ok) {
        DictPosition pos = kNoDictPosition;
        if (!TVXDictMan_GetNextOrdinalItem(&pos, &ctx)) {
            ok = 0;
            break;
        }
        // A step that yields no position is skipped without ending the walk; only a failed append
        // turns it into a failure.
        if (pos != kNoDictPosition && isWanted(pos) && !append(pos)) ok = 0;
        // Tested after the item has been handled, so the item that exhausts the context is still
        // listed.
        if (TVXDictMan_IsEmptyOrdinalContext(&ctx)) break;
    }
    if (!ok) {
        s_ordlst.nUsedOrdinalListLength = 0;
        Dbg1("[Failed] ");
        Dbg1("TVXOrdLst_BuildOrdinalList: ");
        Dbg1("cannot build the ordinal list!\n");
        return 0;
    }
    Dbg1("TVXOrdLst_BuildOrdinalList: ");
    Dbg1("%d items added into ordinal list.\n", s_ordlst.nUsedOrdinalListLength);
    return 1;
}

void TVXOrdLst_Empty() { s_ordlst.nUsedOrdinalListLength = 0; }

// ---------------------------------------------------------------------------
// Reading

int TVXOrdLst_GetItemCount() { return s_ordlst.nUsedOrdinalListLength; }

DictPosition TVXOrdLst_GetItemAt(int i) {
    return isInList(i) ? s_ordlst.pdwOrdinalList[i] : kNoDictPosition;
}

const unsigned short *TVXOrdLst_GetStringAt(int i) {
    return isInList(i) ? TVXDictMan_GetString(s_ordlst.pdwOrdinalList[i]) : nullptr;
}

const unsigned short *TVXOrdLst_GetExampleAt(int i) {
    if (!isInList(i)) return nullptr;
    // Examples are keyed by word id, so the position is translated first. An empty text is
    // reported as null, which leaves callers a single case for no example.
    const unsigned short *example =
        TVXDictMan_GetExampleForID(TVXDictMan_GetIdOfPos(s_ordlst.pdwOrdinalList[i]));
    return example != nullptr && example[0] != 0 ? example : nullptr;
}

int TVXOrdLst_SetUserExampleAt(const unsigned short *text, int i) {
    if (!isInList(i)) return 0;
    return TVXDictMan_SetExampleToID(text, TVXDictMan_GetIdOfPos(s_ordlst.pdwOrdinalList[i]));
}

int TVXOrdLst_IsUserAddedItemAt(int i) {
    return isInList(i) && (s_ordlst.pdwOrdinalList[i] & kUserPosBit) != 0;
}

// The list's order: ignoring case, then exact.
static int compareWords(const unsigned short *a, const unsigned short *b) {
    static const unsigned short kEmpty[1] = {0};
    if (b == nullptr) b = kEmpty;
    // Words that differ only in case tie here and are ordered by the exact comparison, so "Polish"
    // and "polish" stay two distinct entries with a fixed order.
    int c = UCS2_StrCaseCmp(a, b);
    return c != 0 ? c : UCS2_StrCmp(a, b);
}

int TVXOrdLst_FindIndexForInsertString(const unsigned short *word, int *found) {
    int bFound = 0;
    if (found == nullptr) found = &bFound;
    // This exit comes before found is written, so a caller that reads it must preset it, as
    // TVXOrdLst_FindIndexOfString does.
    if (word == nullptr || s_ordlst.pdwOrdinalList == nullptr) return -1;
    *found = 0;
    int lo = 0;
    // The search range is lo up to but not including hi. With apple, cat, dog and the word bird,
    // mid 1 (cat) sets hi to 1, mid 0 (apple) sets lo to 1, and 1 is returned as the place to
    // insert.
    int hi = s_ordlst.nUsedOrdinalListLength;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        int c = compareWords(word, TVXDictMan_GetString(s_ordlst.pdwOrdinalList[mid]));
        if (c == 0) {
            *found = 1;
            return mid;
        }
        if (c < 0)
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

int TVXOrdLst_FindIndexOfString(const unsigned short *word) {
    int found = 0;
    int i = TVXOrdLst_FindIndexForInsertString(word, &found);
    return found ? i : -1;
}

// ---------------------------------------------------------------------------
// Changes

// Collects the word ids of the n entries at indexes into a new array
// (malloc'd, the caller frees it; null for n 0). 1, or 0 for a null or
// invalid index, n < 0 or no memory.
static int collectIds(const int *indexes, int n, unsigned **ids) {
    *ids = nullptr;
    if (n < 0 || (n > 0 && indexes == nullptr)) return 0;
    if (n == 0) return 1;
    unsigned *collected = (unsigned *)malloc((size_t)n * sizeof(unsigned));
    if (collected == nullptr) return 0;
    // All indexes are checked and turned into ids before the caller changes anything, so one bad
    // index fails the whole request with the dictionaries untouched.
    for (int k = 0; k < n; ++k) {
        if (!isInList(indexes[k])) {
            free(collected);
            return 0;
        }
        collected[k] = TVXDictMan_GetIdOfPos(s_ordlst.pdwOrdinalList[indexes[k]]);
    }
    *ids = collected;
    return 1;
}

// Rebuilds and, when index is given, finds word in the new list.
static int rebuildAndFind(const unsigned short *word, int *index) {
    if (!TVXOrdLst_BuildOrdinalList()) return 0;
    // A word that the current filter keeps out of the list gives index -1, yet the change still
    // counts as successful.
    if (index != nullptr) *index = TVXOrdLst_FindIndexOfString(word);
    return 1;
}

int TVXOrdLst_Main_Add(const unsigned short *word, int *index) {
    if (index != nullptr) *index = -1;
    DictPosition pos = kNoDictPosition;
    int existed = 0;
    int ok = TVXDictMan_AddWord(word, &pos, &existed) && TVXDictMan_SetIsCurVocab(pos, 1) &&
             rebuildAndFind(word, index);
    return finishChange(ok);
}

int TVXOrdLst_Main_Delete(int i) {
    int ok = isInList(i);
    if (ok) {
        DictPosition pos = s_ordlst.pdwOrdinalList[i];
        // The mark is cleared while the position is still valid. A main dictionary word merely
        // leaves the vocabulary, whereas a user word is then removed from its dictionary as well.
        ok = TVXDictMan_SetIsCurVocab(pos, 0);
        if (ok && !TVXDictMan_IsInMainDict(pos)) ok = TVXDictMan_Remove(pos);
    }
    return finishChange(ok && TVXOrdLst_BuildOrdinalList());
}

int TVXOrdLst_Spelling_AddToMain(const int *indexes, int n) {
    int ok = n >= 0 && (n == 0 || indexes != nullptr);
    for (int k = 0; ok && k < n; ++k) {
        ok = isInList(indexes[k]);
        if (!ok) break;
        DictPosition pos = s_ordlst.pdwOrdinalList[indexes[k]];
        // Only flags change here, so the listed positions stay usable through the loop and no ids
        // are needed. Words handled before a bad index keep their new flags.
        ok = TVXDictMan_SetIsCurVocab(pos, 1) && TVXDictMan_SetIsSpelling(pos, 0);
    }
    return finishChange(ok && TVXOrdLst_BuildOrdinalList());
}

int TVXOrdLst_Spelling_Delete(const int *indexes, int n) {
    unsigned *ids = nullptr;
    int ok = collectIds(indexes, n, &ids);
    for (int k = 0; ok && k < n; ++k) {
        // Removing a user word shifts the positions after it: look each one
        // up again by its id.
        DictPosition pos = TVXDictMan_GetPosOfId(ids[k]);
        ok = TVXDictMan_SetIsSpelling(pos, 0);
        if (ok && !TVXDictMan_IsInMainDict(pos)) ok = TVXDictMan_Remove(pos);
    }
    // Reached on failure too; collectIds leaves ids null when it fails, and free accepts null.
    free(ids);
    return finishChange(ok && TVXOrdLst_BuildOrdinalList());
}

int TVXOrdLst_Topics_AddWord(const unsigned short *word, int *index) {
    if (index != nullptr) *index = -1;
    DictPosition pos = kNoDictPosition;
    int existed = 0;
    // The steps run left to right and stop at the first failure, since each later one needs the
    // position set by TVXDictMan_AddWord. Topic membership is recorded twice, by id in the topic
    // and as a flag on the word, and both must agree.
    int ok = TVXDictMan_AddWord(word, &pos, &existed) &&
             TVXDictMan_AddWordToCurrentTopic(TVXDictMan_GetIdOfPos(pos)) &&
             TVXDictMan_SetIsCurTopic(pos, 1) && TVXDictMan_SetIsCurVocab(pos, 1) &&
             rebuildAndFind(word, index);
    return finishChange(ok);
}

int TVXOrdLst_Topics_Delete(const int *indexes, int n) {
    unsigned *ids = nullptr;
    int ok = collectIds(indexes, n, &ids);
    for (int k = 0; ok && k < n; ++k) {
        // Undoes both records of topic membership but leaves the word in its dictionary and its
        // vocabulary mark alone.
        ok = TVXDictMan_SetIsCurTopic(TVXDictMan_GetPosOfId(ids[k]), 0) &&
             TVXDictMan_RemoveWordFromCurrentTopic(ids[k]);
    }
    free(ids);
    return finishChange(ok && TVXOrdLst_BuildOrdinalList());
}
