// Topic database in memory: the open database and its queries. See
// MRVDbMan.h.
#include "store/MRVDbMan.h"

#include <cstdlib>

#include "MapCommon/IdStrPl.h"
#include "MapCommon/UCS2.h"
#include "store/MRVDiskMan.h"

// ---------------------------------------------------------------------------
// Module state

static struct {
    // The two sides mirror each other: one lists the keywords of a document, the other the
    // documents of a keyword. An id is looked up in a side's sorted index, which gives the byte
    // range of its row; the row is then read from the table in memory or copied from an open table
    // file. Queries made through MRVDbMan_IsOpen need both sides and the frequency sums, and
    // answer 0, -1 or null without them. Id 0 stands for no id.
    MRVDb *hDocKwdsDb;         // document side: rows are documents, strings descriptions
    MRVDb *hKwdDocsDb;         // keyword side: rows are keywords, strings keywords
    int *pdwFreqSumArray;      // frequency sum per document-side index position
    int nFreqSums;             // entries of pdwFreqSumArray
    // Opened and closed by MRVDbMan_OpenDbTable and MRVDbMan_CloseDbTable alone. Unloading the
    // database does not touch them.
    MRVDbTableRows *pDocRows;  // the open document table, or null
    MRVDbTableRows *pKwdRows;  // the open keyword table, or null
} s_db = {nullptr, nullptr, nullptr, 0, nullptr, nullptr};

// ---------------------------------------------------------------------------
// Handles

MRVDb *MRVDbMan_CreateNewMrvDbHandle() { return (MRVDb *)calloc(1, sizeof(MRVDb)); }

// Frees the parts before the handle that points to them. Handles start zeroed from calloc, so one
// that was filled partway can be passed too: free ignores null. The caller's pointer is set to
// null, which makes a repeated call do nothing.
void MRVDbMan_DisposeMrvDbHandle(MRVDb **h) {
    if (h == nullptr || *h == nullptr) return;
    free((*h)->pIndex);
    IdStrPl_DisposeIdStrPoolHandle(&(*h)->hPool);
    free((*h)->pTable);
    free(*h);
    *h = nullptr;
}

// ---------------------------------------------------------------------------
// Opening and closing

static void unloadAll() {
    // Works on whatever is there, so it serves both to close a database and to clean up after a
    // failed load. Pointers to rows in memory and to the handles are invalid afterwards.
    MRVDbMan_DisposeMrvDbHandle(&s_db.hDocKwdsDb);
    MRVDbMan_DisposeMrvDbHandle(&s_db.hKwdDocsDb);
    free(s_db.pdwFreqSumArray);
    s_db.pdwFreqSumArray = nullptr;
    s_db.nFreqSums = 0;
}

// All or nothing: either both sides and the frequency sums are in place or none of them is.
// withTable decides whether the rows are read into memory as well.
static int loadParts(const unsigned short *docIndexPath, const unsigned short *kwdIndexPath,
                     int withTable) {
    unloadAll();
    int *sums = nullptr;
    int nSums = 0;
    // The sums are loaded from the document index path because they run parallel to that index.
    // They go into local variables first and reach the state once all three loads have worked, so
    // MRVDbMan_IsOpen cannot report a partly loaded database as open.
    if (MRVDiskMan_LoadTopicDatabase(docIndexPath, &s_db.hDocKwdsDb, 1, withTable) &&
        MRVDiskMan_LoadTopicDatabase(kwdIndexPath, &s_db.hKwdDocsDb, 1, withTable) &&
        _MRVDiskMan_LoadFreqSumArray(docIndexPath, &sums, &nSums)) {
        s_db.pdwFreqSumArray = sums;
        s_db.nFreqSums = nSums;
        return 1;
    }
    free(sums);
    unloadAll();
    return 0;
}

int MRVDbMan_Open(const unsigned short *docIndexPath, const unsigned short *kwdIndexPath) {
    if (docIndexPath == nullptr || kwdIndexPath == nullptr) return 0;
    if (s_db.hDocKwdsDb != nullptr || s_db.hKwdDocsDb != nullptr || s_db.pdwFreqSumArray != nullptr)
        return 0;
    // Without the tables in memory, rows have to come from files through MRVDbMan_OpenDbTable and
    // the copying functions. MRVDbMan_GetTableRowById returns null in this mode.
    return loadParts(docIndexPath, kwdIndexPath, 0);
}

int MRVDbMan_Load(const unsigned short *docIndexPath, const unsigned short *kwdIndexPath) {
    // An open database is not replaced: the call returns 0 and leaves it as it was, so it has to
    // be closed first.
    if (docIndexPath == nullptr || kwdIndexPath == nullptr || MRVDbMan_IsOpen()) return 0;
    return loadParts(docIndexPath, kwdIndexPath, 1);
}

int MRVDbMan_IsOpen() {
    return s_db.hDocKwdsDb != nullptr && s_db.hKwdDocsDb != nullptr &&
           s_db.pdwFreqSumArray != nullptr;
}

int MRVDbMan_IsLoaded() {
    // MRVDbMan_IsOpen comes first because it makes sure that both handles can be followed.
    return MRVDbMan_IsOpen() && s_db.hDocKwdsDb->pTable != nullptr &&
           s_db.hKwdDocsDb->pTable != nullptr;
}

int MRVDbMan_DummyOpenDbTable() { return MRVDbMan_IsLoaded(); }

void MRVDbMan_Unload() { unloadAll(); }

void MRVDbMan_Close() { unloadAll(); }

int MRVDbMan_OpenDbTable(const unsigned short *docTablePath, const unsigned short *kwdTablePath) {
    // Closing first releases the files of an earlier call. If the second table cannot be opened,
    // the first is closed again, so the tables are open as a pair or not at all.
    MRVDbMan_CloseDbTable();
    if (_MRVDiskMan_OpenTableRows(docTablePath, &s_db.pDocRows) &&
        _MRVDiskMan_OpenTableRows(kwdTablePath, &s_db.pKwdRows))
        return 1;
    MRVDbMan_CloseDbTable();
    return 0;
}

void MRVDbMan_CloseDbTable() {
    _MRVDiskMan_CloseTableRows(&s_db.pDocRows);
    _MRVDiskMan_CloseTableRows(&s_db.pKwdRows);
}

MRVDb *MRVDbMan_GetCurrentDocDbHandle() { return s_db.hDocKwdsDb; }
MRVDb *MRVDbMan_GetCurrentKwdDbHandle() { return s_db.hKwdDocsDb; }

// ---------------------------------------------------------------------------
// Counts and positions

int MRVDbMan_GetNumOfDocsInDb() { return MRVDbMan_IsOpen() ? s_db.hDocKwdsDb->nCount : 0; }
int MRVDbMan_GetNumOfKwdsInDb() { return MRVDbMan_IsOpen() ? s_db.hKwdDocsDb->nCount : 0; }

int MRVDbMan_GetIndexById(const MRVDb *side, int32_t id) {
    // A missing or empty side counts as not found, so callers need no test of their own.
    if (side == nullptr || side->pIndex == nullptr || side->nCount <= 0) return -1;
    int lo = 0;
    int hi = side->nCount - 1;
    // Binary search, which needs the index in ascending order of signed row id. With ids 3, 7, 9,
    // 12 and 9 wanted, position 1 holds 7, so lo becomes 2 and the next probe finds 9 at position
    // 2. The result is a position in the index, not an id.
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int32_t probe = side->pIndex[mid].nRowId;
        if (probe == id) return mid;
        if (probe < id) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return -1;
}

// Start offset and byte size of the row at index position i.
static uint32_t rowStart(const MRVDb *side, int i) {
    // The index stores where a row ends, so a row starts where the one before it stopped. With
    // ends at 16 and 40, row 0 starts at 0 and row 1 at 16 with 24 bytes.
    return i == 0 ? 0 : side->pIndex[i - 1].nRowEnd;
}
static uint32_t rowBytes(const MRVDb *side, int i) {
    return side->pIndex[i].nRowEnd - rowStart(side, i);
}

// Item count of id's row on a side, from the index (checked on loading: a
// row is at least two words).
static int itemCount(const MRVDb *side, int32_t id) {
    if (id == 0 || !MRVDbMan_IsOpen()) return 0;
    const int i = MRVDbMan_GetIndexById(side, id);
    // A row is made of 4-byte words, two of them for the header and one per item. A row of 24
    // bytes has 6 words and so 4 items. The count comes from the index, so neither the table in
    // memory nor an open table file is needed.
    return i < 0 ? 0 : (int)(rowBytes(side, i) / 4 - 2);
}

int MRVDbMan_GetKwdCountForDoc(int32_t docId) { return itemCount(s_db.hDocKwdsDb, docId); }
int MRVDbMan_GetDocCountForKwd(int32_t kwdId) { return itemCount(s_db.hKwdDocsDb, kwdId); }

int MRVDbMan_GetKwdFreqSumForDoc(int32_t docId) {
    if (docId == 0 || !MRVDbMan_IsOpen()) return 0;
    const int i = MRVDbMan_GetIndexById(s_db.hDocKwdsDb, docId);
    // The sums share the positions of the document index, so the position found there is used
    // directly. It is checked against the length of the array, which is kept separately.
    return i < 0 || i >= s_db.nFreqSums ? 0 : s_db.pdwFreqSumArray[i];
}

static int32_t idAt(const MRVDb *side, int i) {
    // Returns 0 when i is out of range, the same value that means no id elsewhere. To walk all
    // rows, count i from 0 up to MRVDbMan_GetNumOfDocsInDb or MRVDbMan_GetNumOfKwdsInDb,
    // exclusive.
    if (!MRVDbMan_IsOpen() || i < 0 || i >= side->nCount) return 0;
    return side->pIndex[i].nRowId;
}

int32_t MRVDbMan_GetDocIdAt(int i) { return idAt(s_db.hDocKwdsDb, i); }
int32_t MRVDbMan_GetKwdIdAt(int i) { return idAt(s_db.hKwdDocsDb, i); }

// ---------------------------------------------------------------------------
// Strings

static _IdStrPool *kwdPool() { return MRVDbMan_IsOpen() ? s_db.hKwdDocsDb->hPool : nullptr; }
static _IdStrPool *docPool() { return MRVDbMan_IsOpen() ? s_db.hDocKwdsDb->hPool : nullptr; }

const unsigned short *MRVDbMan_GetKwdString(uint32_t kwdId) {
    // The string belongs to the pool of the keyword side, so it must not be freed and is gone once
    // the database is unloaded.
    return kwdId == 0 ? nullptr : IdStrPl_GetStringByID(kwdPool(), kwdId);
}

const unsigned short *MRVDbMan_GetDocDescription(uint32_t docId) {
    return docId == 0 ? nullptr : IdStrPl_GetStringByID(docPool(), docId);
}

uint32_t MRVDbMan_FindKwdId(const unsigned short *s) {
    return s == nullptr ? 0 : IdStrPl_FindIDExact(kwdPool(), s);
}

uint32_t MRVDbMan_FindDocId(const unsigned short *s) {
    return s == nullptr ? 0 : IdStrPl_FindIDExact(docPool(), s);
}

int MRVDbMan_IsKwdInDb(const unsigned short *s) {
    return s != nullptr && IdStrPl_IsInStringPool(kwdPool(), s);
}
int MRVDbMan_IsKwdInDbNoCase(const unsigned short *s) {
    return s != nullptr && IdStrPl_IsInStrPoolNoCase(kwdPool(), s);
}
int MRVDbMan_IsKwdInDbA(const char *s) {
    return s != nullptr && IdStrPl_IsInStringPoolA(kwdPool(), s);
}
int MRVDbMan_IsKwdInDbNoCaseA(const char *s) {
    return s != nullptr && IdStrPl_IsInStrPoolNoCaseA(kwdPool(), s);
}
int MRVDbMan_IsDocDescriptionInDb(const unsigned short *s) {
    return s != nullptr && IdStrPl_IsInStringPool(docPool(), s);
}

int MRVDbMan_FindAlphabeticIndexOfKwdId(uint32_t id) {
    // Uses -1 for no result because 0 is a valid position here, unlike in the functions that
    // return ids.
    if (id == 0 || !MRVDbMan_IsOpen()) return -1;
    return IdStrPl_FindStrIndexByID(kwdPool(), id);
}

const unsigned short *MRVDbMan_BestAllowedStr(const unsigned short *text, int prefix, int *exact) {
    if (exact != nullptr) *exact = 0;
    if (text == nullptr) return nullptr;
    _IdStrPool *pool = s_db.hKwdDocsDb != nullptr ? s_db.hKwdDocsDb->hPool : nullptr;
    // With no keyword pool there is nothing to choose from, so the text itself is returned and
    // *exact stays 0. A null result means something else: a pool was searched and had no match.
    if (pool == nullptr) return text;
    int strIndex = -1;
    unsigned id = 0;
    if (prefix == 0) {
        int exactFound = 0;
        int lowerFound = 0;
        if (!IdStrPl_FindIDBestCase(pool, text, &strIndex, &id, &exactFound, &lowerFound) ||
            strIndex < 0)
            return nullptr;
        if (exact != nullptr) *exact = exactFound;
        // The string is fetched by its position in the pool, not by its id. It belongs to the
        // pool, whereas the fallback above returns the caller's own pointer.
        return IdStrPl_GetStringAtStrIndex(pool, strIndex);
    }
    if (!IdStrPl_FindStrIndexInRange(pool, text, 0, -1, 0, 0, 0, &strIndex, &id) || strIndex < 0)
        return nullptr;
    const unsigned short *found = IdStrPl_GetStringAtStrIndex(pool, strIndex);
    // In prefix mode exact means that the found string begins with the whole text in the same
    // case, not that the two are equal. For the text "car" and the string "carbon" it is 1, for
    // "Car" it is 0. The comparison stops at the end of the text or at the first difference, which
    // includes the end of a shorter string.
    if (found != nullptr && exact != nullptr) {
        const unsigned short *a = found;
        const unsigned short *b = text;
        while (*b != 0 && *a == *b) ++a, ++b;
        *exact = *b == 0;
    }
    return found;
}

// ---------------------------------------------------------------------------
// Enumerations

// Copies id's row of a side from its open table, checked against the index.
static uint32_t *copyRow(const MRVDb *side, MRVDbTableRows *table, int32_t id) {
    // The index and the table file are separate things: the database has to be open for the first
    // and MRVDbMan_OpenDbTable must have run for the second.
    if (id == 0 || !MRVDbMan_IsOpen() || table == nullptr) return nullptr;
    const int i = MRVDbMan_GetIndexById(side, id);
    if (i < 0) return nullptr;
    uint32_t *row = nullptr;
    // The byte range from the index is used as the position in the table file, so both have to
    // come from the same database.
    if (!_MRVDiskMan_CopyTableRowCached(table, rowStart(side, i), rowBytes(side, i), &row))
        return nullptr;
    // A row that is not the one the index points at belongs to another
    // table or a damaged one.
    if ((int32_t)row[0] != id) MRVDbMan_DisposeEnum(&row);
    return row;
}

uint32_t *MRVDbMan_CopyKwdEnumForDoc(int32_t docId) {
    // The copy belongs to the caller, who frees it with MRVDbMan_DisposeEnum. The same goes for
    // MRVDbMan_CopyDocEnumForKwd.
    return copyRow(s_db.hDocKwdsDb, s_db.pDocRows, docId);
}

uint32_t *MRVDbMan_CopyDocEnumForKwd(int32_t kwdId) {
    return copyRow(s_db.hKwdDocsDb, s_db.pKwdRows, kwdId);
}

void MRVDbMan_DisposeEnum(uint32_t **row) {
    if (row == nullptr) return;
    free(*row);
    *row = nullptr;
}

const uint32_t *MRVDbMan_GetTableRowById(const MRVDb *side, int32_t id) {
    if (side == nullptr || side->pTable == nullptr) return nullptr;
    const int i = MRVDbMan_GetIndexById(side, id);
    // The start is in bytes and pTable is an array of 4-byte words, hence the division: byte 16 is
    // word 4. The pointer leads into the table itself, so it must not be freed and ends with the
    // database.
    return i < 0 ? nullptr : side->pTable + rowStart(side, i) / 4;
}

const uint32_t *MRVDbMan_GetKwdEnumForDoc(int32_t docId) {
    return docId == 0 ? nullptr : MRVDbMan_GetTableRowById(s_db.hDocKwdsDb, docId);
}

const uint32_t *MRVDbMan_GetDocEnumForKwd(int32_t kwdId) {
    return kwdId == 0 ? nullptr : MRVDbMan_GetTableRowById(s_db.hKwdDocsDb, kwdId);
}

void MRVDbMan_DummyDisposeEnum(const uint32_t **row) {
    // Counterpart of MRVDbMan_DisposeEnum for rows that point into the table in memory: the
    // pointer is cleared and nothing is freed, since the table owns the row.
    if (row != nullptr) *row = nullptr;
}

// The second header word holds two numbers, the item count in the bits of the mask and the super
// item count above the shift, so it must not be used as a count unmasked.
static int rowLength(const uint32_t *row) { return (int)(row[1] & kMRVRowCountMask); }

// Item word n of row, or 0 (null row, closed database, n out of range).
static int itemWord(const uint32_t *row, int n, uint32_t *word) {
    // Items follow the two header words, so a row of 3 items has them in words 2, 3 and 4 for n
    // from 0 to 2. When the test fails *word is left alone, which is why callers set theirs to 0
    // beforehand.
    if (row == nullptr || !MRVDbMan_IsOpen() || n < 0 || n >= rowLength(row)) return 0;
    *word = row[2 + n];
    return 1;
}

int32_t MRVDbMan_GetEnumId(const uint32_t *row) {
    return row == nullptr || !MRVDbMan_IsOpen() ? 0 : (int32_t)row[0];
}

int MRVDbMan_GetEnumLength(const uint32_t *row) {
    return row == nullptr || !MRVDbMan_IsOpen() ? 0 : rowLength(row);
}

int MRVDbMan_GetSuperItemCount(const uint32_t *row) {
    return row == nullptr || !MRVDbMan_IsOpen() ? 0 : (int)(row[1] >> kMRVRowSuperShift);
}

int32_t MRVDbMan_GetNthItemId(const uint32_t *row, int n) {
    uint32_t w = 0;
    // One item word packs the id, the frequency and the flags, so the other bits are masked off
    // before the id is compared or returned.
    return itemWord(row, n, &w) ? (int32_t)(w & kMRVItemIdMask) : 0;
}

int MRVDbMan_GetNthItemFreq(const uint32_t *row, int n) {
    uint32_t w = 0;
    // Shifted down first and masked after, so the mask applies to the already shifted value.
    return itemWord(row, n, &w) ? (int)((w >> kMRVItemFreqShift) & kMRVItemFreqMask) : 0;
}

static int itemFlag(const uint32_t *row, int n, uint32_t flag) {
    uint32_t w = 0;
    // The comparison turns the flag bit into 1 or 0, so callers get the same value whichever bit
    // was tested.
    return itemWord(row, n, &w) && (w & flag) != 0;
}

int MRVDbMan_IsNthItemNoun(const uint32_t *row, int n) { return itemFlag(row, n, kMRVItemNoun); }
int MRVDbMan_IsNthItemVerb(const uint32_t *row, int n) { return itemFlag(row, n, kMRVItemVerb); }
int MRVDbMan_IsNthItemAdj(const uint32_t *row, int n) { return itemFlag(row, n, kMRVItemAdj); }
int MRVDbMan_IsNthItemTitle(const uint32_t *row, int n) { return itemFlag(row, n, kMRVItemTitle); }

int MRVDbMan_FindNById(const uint32_t *row, int32_t id) {
    if (row == nullptr || id == 0) return -1;
    // Walks the items from the front because no order among them is assumed, so the time grows
    // with the row length. If an id occurs twice the first position is returned. The result can be
    // passed as n to the item functions above.
    const int n = rowLength(row);
    for (int k = 0; k < n; ++k)
        if ((int32_t)(row[2 + k] & kMRVItemIdMask) == id) return k;
    return -1;
}
