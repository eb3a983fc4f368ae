// Topic word extractor lists (see TopicWordExtractorUW.h).
#include "Common/TopicWordExtractorUW.h"

#include <cstdlib>
#include <cstring>

#include "Common/TopicWordExtractor.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/JValues.h"
#include "MapCommon/StrPl.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Fields.h"

// Module state.
static _StrPool *g_hInDict = nullptr;    // in-dictionary words, sorted
static _StrPool *g_hOutDict = nullptr;   // out-of-dictionary words, sorted
static int g_nMovingSessionType = 0;     // 0 none, 1 in -> out, 2 out -> in
static unsigned char g_bCommitted = 0;   // the open session was committed
static int *g_pnMovingIndecs = nullptr;  // marked (then moved) indices, ascending
static int g_nNumMovingIndecs = 0;       // entries in use
static int g_nAllocNumMovingIndecs = 0;  // entries allocated

// Returns the session state to the form the rest of the module starts from: type 0 lets
// openSession succeed, and a null array with capacity 0 makes the next mark allocate afresh.
// Calling it with no session open is harmless, since free accepts null, so Clear, Deinit and
// Extract call it unconditionally.
static void closeSession() {
    std::free(g_pnMovingIndecs);
    g_pnMovingIndecs = nullptr;
    g_nNumMovingIndecs = 0;
    g_nAllocNumMovingIndecs = 0;
    g_nMovingSessionType = 0;
    g_bCommitted = 0;
}

int TWEUW_Init(const char *folder, const char *languageCode) {
    // A running mode keeps its language and maps: the extractor is not entered a second time, and
    // the caller has to call TWEUW_Deinit before choosing another language.
    if (TWE_isInitializedInTavix()) return 0;
    int rc = TWE_initInTavix(folder, languageCode);
    if (rc) {
        Dbg1("TWEUW_Init > initialized.\n");
    } else {
        Dbg1("[Failed] TWEUW_Init > Initialization failed (maybe due to missing data files).\n");
    }
    return rc;
}

void TWEUW_Deinit() {
    closeSession();
    StrPl_DisposeStringPoolHandle(&g_hInDict);
    StrPl_DisposeStringPoolHandle(&g_hOutDict);
    TWE_DeinitInTavix();
    Dbg1("TWEUW_Deinit > Deinitialized.\n");
}

int TWEUW_IsInitialized() { return TWE_isInitializedInTavix(); }

void TWEUW_Clear() {
    closeSession();
    if (g_hInDict != nullptr) StrPl_RemoveAll(g_hInDict);
    if (g_hOutDict != nullptr) StrPl_RemoveAll(g_hOutDict);
}

// A new pool holding the comma-separated words of buffer (at most nFields);
// empty fields (an empty list) add nothing. Null when out of memory.
static _StrPool *poolOfFields(unsigned short *buffer, unsigned short **fields, int nFields) {
    _StrPool *pool = StrPl_CreateNewStringPoolHandle();
    if (pool == nullptr) return nullptr;
    int nCount = 0;
    // The fields point into buffer itself, so buffer must outlive the loop below. For "cat,dog"
    // the loop sees two fields, "cat" and "dog".
    UCS2_SplitLine(buffer, ',', fields, nFields, &nCount);
    for (int k = 0; k < nCount; ++k) {
        if (fields[k][0] == 0) continue;
        if (!StrPl_Insert(pool, fields[k], nullptr, nullptr)) {
            // A half-filled pool is dropped rather than returned, so that TWEUW_Extract sees null,
            // fails as a whole and keeps the previous lists.
            StrPl_DisposeStringPoolHandle(&pool);
            return nullptr;
        }
    }
    return pool;
}

// Builds both new pools completely before touching the globals. Any failure on the way leaves rc
// at 0, and the old lists, their session and their marks survive.
int TWEUW_Extract(const unsigned short *text) {
    int rc = 0;
    unsigned short *area = nullptr;
    unsigned short **fieldArea = nullptr;
    _StrPool *inPool = nullptr, *outPool = nullptr;
    if (TWE_isInitializedInTavix() && text != nullptr) {
        int n = (int)UCS2_StrLen(text);
        // Two zeroed text buffers of n + 1 units, and two tables of n field
        // pointers (at least one each) in a block of their own, so that
        // the pointers are aligned.
        int nFields = n > 0 ? n : 1;
        // TWE_Extract writes up to size + 1 units per buffer, hence the 2n + 2. With n = 5 the
        // block has 12 units: the first list uses 0 to 5 and the second starts at area + 6.
        area = (unsigned short *)std::calloc(2 * (size_t)n + 2, sizeof(unsigned short));
        fieldArea = (unsigned short **)std::calloc(2 * (size_t)nFields, sizeof(unsigned short *));
        if (area != nullptr && fieldArea != nullptr) {
            unsigned short *inBuffer = area;
            unsigned short *outBuffer = area + n + 1;
            if (TWE_Extract(text, inBuffer, n, outBuffer, n)) {
                inPool = poolOfFields(inBuffer, fieldArea, nFields);
                outPool = poolOfFields(outBuffer, fieldArea + nFields, nFields);
                // Both pools are needed; if just one was built, rc is 0 and the cleanup below
                // disposes of it.
                rc = inPool != nullptr && outPool != nullptr;
            }
        }
    }
    // The scratch blocks are finished with on success and failure alike: the lists own their
    // strings, and free accepts the null left by a failed or skipped allocation.
    std::free(fieldArea);
    std::free(area);
    if (!rc) {
        StrPl_DisposeStringPoolHandle(&inPool);
        StrPl_DisposeStringPoolHandle(&outPool);
        Dbg1("[Failed] TWEUW_Extract > Failed to extract topic words.\n");
        return 0;
    }
    // The marked indices refer to the lists being replaced.
    closeSession();
    StrPl_DisposeStringPoolHandle(&g_hInDict);
    StrPl_DisposeStringPoolHandle(&g_hOutDict);
    g_hInDict = inPool;
    g_hOutDict = outPool;
    Dbg1("TWEUW_Extract > %d words found in dictionary and %d words found out of dictionary.\n",
         StrPl_GetItemCount(g_hInDict), StrPl_GetItemCount(g_hOutDict));
    return 1;
}

// ---------------------------------------------------------------------------
// The lists

static int countOf(_StrPool *pool) { return pool != nullptr ? StrPl_GetItemCount(pool) : 0; }

// The range check makes any index acceptable, including one from a list that has since shrunk;
// commit relies on the null result to skip a word it cannot fetch.
static const unsigned short *wordAt(_StrPool *pool, int i) {
    if (pool == nullptr || i < 0 || i >= StrPl_GetItemCount(pool)) return nullptr;
    return StrPl_GetStringAt(pool, i);
}

static int addWord(_StrPool *pool, const unsigned short *word, int *existed) {
    int index = -1, bExisted = 0;
    // Cleared before anything can fail, so the caller's flag is defined even when the result is
    // -1.
    if (existed != nullptr) *existed = 0;
    if (pool == nullptr || word == nullptr || !StrPl_Insert(pool, word, &index, &bExisted))
        return -1;
    if (existed != nullptr) *existed = bExisted;
    return index;
}

int TWEUW_GetInDictWordCount() { return countOf(g_hInDict); }
const unsigned short *TWEUW_GetInDictWordAt(int i) { return wordAt(g_hInDict, i); }
int TWEUW_AddInDictWord(const unsigned short *word, int *existed) {
    return addWord(g_hInDict, word, existed);
}
// The && skips the pool call while there is no list and reduces the result to 0 or 1.
int TWEUW_RemoveInDictWordAt(int i) { return g_hInDict != nullptr && StrPl_Remove(g_hInDict, i); }
int TWEUW_RemoveAllInDictWords() { return g_hInDict != nullptr && StrPl_RemoveAll(g_hInDict); }

int TWEUW_GetOutDictWordCount() { return countOf(g_hOutDict); }
const unsigned short *TWEUW_GetOutDictWordAt(int i) { return wordAt(g_hOutDict, i); }
int TWEUW_AddOutDictWord(const unsigned short *word, int *existed) {
    return addWord(g_hOutDict, word, existed);
}
int TWEUW_RemoveOutDictWordAt(int i) {
    return g_hOutDict != nullptr && StrPl_Remove(g_hOutDict, i);
}
int TWEUW_RemoveAllOutDictWords() { return g_hOutDict != nullptr && StrPl_RemoveAll(g_hOutDict); }

// ---------------------------------------------------------------------------
// Sessions

// The position of index in the array, or -1.
static int findMark(int index) {
    // Without a session the array is null, so it must not be searched. The binary search below
    // needs ascending entries, which mark, unmark and the sort in commit maintain. In {2, 5, 9},
    // looking for 7 compares 5, then 9, and ends with low above high: -1.
    if (g_nMovingSessionType == 0 || index < 0) return -1;
    int low = 0, high = g_nNumMovingIndecs - 1;
    while (low <= high) {
        int mid = low + (high - low) / 2;
        if (g_pnMovingIndecs[mid] == index) return mid;
        if (g_pnMovingIndecs[mid] < index) {
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return -1;
}

static int openSession(int type, const char *failure) {
    if (!TWE_isInitializedInTavix() || g_nMovingSessionType != 0) {
        Dbg1(failure);
        return 0;
    }
    // No array is allocated here; the first mark does that, so a session without marks can still
    // be committed and moves nothing.
    g_nMovingSessionType = type;
    g_bCommitted = 0;
    return 1;
}

// The list words move out of in a session of the type.
static _StrPool *sourceOf(int type) { return type == 1 ? g_hInDict : g_hOutDict; }
static _StrPool *destinationOf(int type) { return type == 1 ? g_hOutDict : g_hInDict; }

static int mark(int type, int index) {
    if (g_nMovingSessionType != type || g_bCommitted || index < 0) return 0;
    // An index past the source list could not be moved at the commit.
    if (index >= countOf(sourceOf(type))) return 0;
    // Marking twice succeeds without a second entry. A duplicate would make commit move the
    // neighbouring word as well, because the first move shifts it into the place of the marked
    // one.
    if (findMark(index) >= 0) return 1;
    if (g_nNumMovingIndecs == g_nAllocNumMovingIndecs) {
        // The capacity runs 256, 288, 320 and so on. The result goes to a separate pointer first,
        // so when realloc fails the existing marks and their capacity stay valid.
        int nAlloc = g_pnMovingIndecs == nullptr ? (int)kTWEUWFirstMarks
                                                 : g_nAllocNumMovingIndecs + kTWEUWMoreMarks;
        int *grown = (int *)std::realloc(g_pnMovingIndecs, sizeof(int) * (size_t)nAlloc);
        if (grown == nullptr) return 0;
        g_pnMovingIndecs = grown;
        g_nAllocNumMovingIndecs = nAlloc;
    }
    // Finds the first entry above index and opens a gap there, keeping the order without a sort.
    // Adding 7 to {2, 5, 9} stops at position 2, moves the 9 up and gives {2, 5, 7, 9}.
    int at = 0;
    while (at < g_nNumMovingIndecs && g_pnMovingIndecs[at] < index) ++at;
    std::memmove(g_pnMovingIndecs + at + 1, g_pnMovingIndecs + at,
                 sizeof(int) * (size_t)(g_nNumMovingIndecs - at));
    g_pnMovingIndecs[at] = index;
    ++g_nNumMovingIndecs;
    return 1;
}

static int unmark(int type, int index) {
    if (g_nMovingSessionType != type || g_bCommitted) return 0;
    int at = findMark(index);
    if (at < 0) return 0;
    // Closes the gap over the removed entry, so the rest stays ascending; the capacity is kept for
    // later marks.
    std::memmove(g_pnMovingIndecs + at, g_pnMovingIndecs + at + 1,
                 sizeof(int) * (size_t)(g_nNumMovingIndecs - at - 1));
    --g_nNumMovingIndecs;
    return 1;
}

static int isMarked(int type, int index) {
    return g_nMovingSessionType == type && !g_bCommitted && findMark(index) >= 0;
}

// Searches the same array as isMarked, but after the commit, when its entries are destination
// indices. The committed flag is what keeps the two meanings apart.
static int isAdded(int type, int index) {
    return g_nMovingSessionType == type && g_bCommitted && findMark(index) >= 0;
}

// Compares instead of subtracting, so the result cannot overflow.
static int compareIndex(const void *a, const void *b) {
    int x = *(const int *)a, y = *(const int *)b;
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Rewrites the array in place from source to destination indices. nMoved never exceeds k, so an
// entry is overwritten only after it has been read. Marks {0, 2} on ant, bee, cat, dog: ant leaves
// from 0, then cat from 2 - 1 = 1, leaving bee and dog. A skipped word does not raise nMoved, as
// it shifts nothing.
static int commit(int type) {
    if (!TWE_isInitializedInTavix() || g_nMovingSessionType != type || g_bCommitted) return 0;
    _StrPool *source = sourceOf(type);
    _StrPool *destination = destinationOf(type);
    int nMoved = 0;
    for (int k = 0; k < g_nNumMovingIndecs; ++k) {
        // The earlier moves each shifted this word down by one.
        int from = g_pnMovingIndecs[k] - nMoved;
        // A copy: the source pool's text is not used across changes.
        JString word(wordAt(source, from));
        // When the destination already holds the word, existed is set and nothing there shifts;
        // the word still leaves the source and counts as arrived. A new word at 1 turns a recorded
        // 3 into 4.
        int to = -1, existed = 0;
        if (word.isNull() || destination == nullptr ||
            !StrPl_Insert(destination, word, &to, &existed))
            continue;  // stays where it is; its entry is dropped below
        // A new word shifts the destination entries recorded before it.
        if (!existed)
            for (int e = 0; e < nMoved; ++e)
                if (g_pnMovingIndecs[e] >= to) ++g_pnMovingIndecs[e];
        // Removal comes only after a successful insertion, so a failed one loses no word.
        StrPl_Remove(source, from);
        g_pnMovingIndecs[nMoved++] = to;
    }
    // Entries past nMoved are leftover source indices and must not be searched as destination
    // ones.
    g_nNumMovingIndecs = nMoved;
    if (nMoved > 1) std::qsort(g_pnMovingIndecs, (size_t)nMoved, sizeof(int), compareIndex);
    g_bCommitted = 1;
    return 1;
}

int TWEUW_OpenBatchMoveSessionFromInDictWords() {
    return openSession(1,
                       "[Failed] TWEUW_OpenBatchMoveSessionFromInDictWords >Not initialized "
                       "or attempt to open nested session.\n");
}
int TWEUW_MarkInDictWordForMoveAt(int i) { return mark(1, i); }
int TWEUW_UnmarkInDictWordForMoveAt(int i) { return unmark(1, i); }
int TWEUW_IsInDictWordMarkedForMoveAt(int i) { return isMarked(1, i); }
int TWEUW_CommitMoveFromInDictWords() { return commit(1); }
// Session 1 fills the out-of-dictionary list, so a question about that list asks for type 1;
// TWEUW_IsInDictWordMarkedAsAdded mirrors this with type 2.
int TWEUW_IsOutDictWordMarkedAsAdded(int i) { return isAdded(1, i); }
void TWEUW_CloseBatchMoveSessionFromInDictWords() {
    // The type test keeps this call from discarding an open session of the other direction.
    if (g_nMovingSessionType == 1) closeSession();
}

int TWEUW_OpenBatchMoveSessionFromOutDictWords() {
    return openSession(2,
                       "[Failed] TWEUW_OpenBatchMoveSessionFromOutDictWords >Not initialized "
                       "or attempt to open nested session.\n");
}
int TWEUW_MarkOutDictWordForMoveAt(int i) { return mark(2, i); }
int TWEUW_UnmarkOutDictWordForMoveAt(int i) { return unmark(2, i); }
int TWEUW_IsOutDictWordMarkedForMoveAt(int i) { return isMarked(2, i); }
int TWEUW_CommitMoveFromOutDictWords() { return commit(2); }
int TWEUW_IsInDictWordMarkedAsAdded(int i) { return isAdded(2, i); }
void TWEUW_CloseBatchMoveSessionFromOutDictWords() {
    if (g_nMovingSessionType == 2) closeSession();
}

// Before the commit this counts the marks, afterwards the words that arrived, which can be fewer
// if an insertion failed.
int TWEUW_GetMarkCount() { return g_nNumMovingIndecs; }
int TWEUW_GetMarkCapacity() { return g_nAllocNumMovingIndecs; }
