// Topic database in memory: the one open topic database of a process. It
// answers which keywords a document contains, which documents contain a
// keyword and how often, the strings behind document and keyword ids, and
// the counts of both. The files and their layout are MRVDiskMan.h.
//
// Design. A database has two sides, each an MRVDb:
//   document side  rows are documents (their keywords), pool strings are
//                  document descriptions (the documents' file paths)
//   keyword side   rows are keywords (the documents holding them), pool
//                  strings are keyword strings
// plus one frequency sum per document-side index position. The index and
// the id string pool of each side are held in memory; the rows are read one
// at a time from the two open table files (MRVDbMan_Open and
// MRVDbMan_OpenDbTable, the way the topic network works; the files are read
// in blocks that are kept once read, MRVDiskMan.h) or loaded whole
// (MRVDbMan_Load). The database is open when both sides and the sums are
// present; every query on a closed database answers 0, null or -1.
//
// Rows ("enumerations") have the layout of the table files: row id, count
// word (item count in bits 0-23, super-item count in bits 24-31), then the
// item words (MRVDiskMan.h). A copied row is a malloc'd buffer released with
// MRVDbMan_DisposeEnum; a row of an in-memory table is a pointer into the
// table, released with MRVDbMan_DummyDisposeEnum. Every row handed out has
// been checked against the index: its id is the id asked for and its count
// fits the size the index gives it, so the readers below stay inside it.
//
// Module state is process-wide and unguarded: one thread uses the database.
#pragma once

#include <cstdint>

struct _IdStrPool;

// One index entry: a row's id and the byte offset just past its row in the
// table's data. Entries ascend by id; the row of entry i starts at the row
// end of entry i - 1 (entry 0 at offset 0).
struct MRVDbIndexEntry {
    int32_t nRowId;
    uint32_t nRowEnd;
};

// One side of a database. Created zero-filled, filled by the loaders of
// MRVDiskMan.h (or by a writer's caller), freed with
// MRVDbMan_DisposeMrvDbHandle, which frees every member.
struct MRVDb {
    MRVDbIndexEntry *pIndex;  // the index entries, malloc'd, or null
    int32_t nCount;           // entries in pIndex
    _IdStrPool *hPool;        // id <-> string, immutable once loaded; owned, or null
    uint32_t *pTable;         // the whole table data in host order, malloc'd, or null
    uint32_t nTableBytes;     // bytes of pTable
};

// Fields of an item word.
enum : uint32_t {
    kMRVItemIdMask = 0x001FFFFFu,  // bits 0-20: the item id
    kMRVItemNoun = 1u << 21,
    kMRVItemVerb = 1u << 22,
    kMRVItemAdj = 1u << 23,
    kMRVItemFreqShift = 24,  // bits 24-30: frequency 0-127
    kMRVItemFreqMask = 0x7Fu,
    kMRVItemTitle = 1u << 31,        // the keyword occurs in the document's title
    kMRVRowCountMask = 0x00FFFFFFu,  // count word: item count
    kMRVRowSuperShift = 24,          // count word: super-item count
    kMRVMaxId = 0x1FFFFF             // largest id an item word can hold
};

// ---------------------------------------------------------------------------
// Handles

// A new zero-filled side, owned by the caller; null without memory.
MRVDb *MRVDbMan_CreateNewMrvDbHandle();
// Frees the index, the pool, the table and the handle; clears *h. Null-safe.
void MRVDbMan_DisposeMrvDbHandle(MRVDb **h);

// ---------------------------------------------------------------------------
// Opening and closing

// Loads the document side from the ".dix" path and the keyword side from the
// ".kix" path (strings, no table), then the document sums from the ".dix"
// path. Only when both paths are given and nothing is loaded. 1 on success;
// 0 otherwise, with nothing loaded (also a database that was open before a
// refused call stays as it was).
int MRVDbMan_Open(const unsigned short *docIndexPath, const unsigned short *kwdIndexPath);
// As MRVDbMan_Open with each side's table loaded into memory; allowed while
// any of the three parts is missing (the parts loaded are replaced).
int MRVDbMan_Load(const unsigned short *docIndexPath, const unsigned short *kwdIndexPath);
// 1 when both sides and the sums are loaded.
int MRVDbMan_IsOpen();
// 1 when open with both tables in memory.
int MRVDbMan_IsLoaded();
int MRVDbMan_DummyOpenDbTable();
// Unloads both sides and frees the sums; the open table files stay open.
void MRVDbMan_Unload();
void MRVDbMan_Close();
// Opens the ".dtb" and ".ktb" table files for row reading. 1 when both are
// open; otherwise neither stays open and 0. Tables already open are closed
// first.
int MRVDbMan_OpenDbTable(const unsigned short *docTablePath, const unsigned short *kwdTablePath);
// Closes both table files (nothing open: nothing happens).
void MRVDbMan_CloseDbTable();
// The side handles as they are, owned by the module (no open test).
MRVDb *MRVDbMan_GetCurrentDocDbHandle();
MRVDb *MRVDbMan_GetCurrentKwdDbHandle();

// ---------------------------------------------------------------------------
// Counts and positions

int MRVDbMan_GetNumOfDocsInDb();
int MRVDbMan_GetNumOfKwdsInDb();
// Bisection over the side's index: the position of id, -1 when absent or for
// a null side or empty index (no open test).
int MRVDbMan_GetIndexById(const MRVDb *side, int32_t id);
// Item count of the id's row, from the index alone; 0 for id 0 or an id not
// in the index.
int MRVDbMan_GetKwdCountForDoc(int32_t docId);
int MRVDbMan_GetDocCountForKwd(int32_t kwdId);
// The document's keyword frequency sum; 0 for id 0, an absent id, or a
// position beyond the sums read.
int MRVDbMan_GetKwdFreqSumForDoc(int32_t docId);
// The id of index entry i; 0 for i outside [0, count).
int32_t MRVDbMan_GetDocIdAt(int i);
int32_t MRVDbMan_GetKwdIdAt(int i);

// ---------------------------------------------------------------------------
// Strings (owned by the pools, valid while the database is open)

// The keyword string / document description of an id; null for id 0 or an
// id not in the pool.
const unsigned short *MRVDbMan_GetKwdString(uint32_t kwdId);
const unsigned short *MRVDbMan_GetDocDescription(uint32_t docId);
// The id of the exactly equal string; 0 when absent or for null.
uint32_t MRVDbMan_FindKwdId(const unsigned short *s);
uint32_t MRVDbMan_FindDocId(const unsigned short *s);
// 1 when s is a keyword string, exactly or ignoring case (UTF-16 or 8-bit).
int MRVDbMan_IsKwdInDb(const unsigned short *s);
int MRVDbMan_IsKwdInDbNoCase(const unsigned short *s);
int MRVDbMan_IsKwdInDbA(const char *s);
int MRVDbMan_IsKwdInDbNoCaseA(const char *s);
// 1 when s is a document description, exactly.
int MRVDbMan_IsDocDescriptionInDb(const unsigned short *s);
// The position, in alphabetical pool order, of the keyword string with that
// id; -1 for id 0, an absent id or when not open.
int MRVDbMan_FindAlphabeticIndexOfKwdId(uint32_t id);
// The keyword pool's form of text: prefix 0 the best-case match (exact form,
// else the all-lower-case form, else the first in pool order) with *exact
// its exact flag; prefix nonzero the first keyword whose lower-case form
// begins with the lower-cased text, *exact 1 when it begins with the text
// unit for unit. Null when nothing matches or for null text; the text itself
// while no keyword side is loaded. *exact (optional) starts at 0.
const unsigned short *MRVDbMan_BestAllowedStr(const unsigned short *text, int prefix, int *exact);

// ---------------------------------------------------------------------------
// Enumerations (rows)

// A malloc'd copy of the id's row read from the open table file; null for
// id 0, a closed database or table, an absent id, or a row that cannot be
// read or does not agree with the index. Free with MRVDbMan_DisposeEnum.
uint32_t *MRVDbMan_CopyKwdEnumForDoc(int32_t docId);
uint32_t *MRVDbMan_CopyDocEnumForKwd(int32_t kwdId);
// Frees *row and clears it; null-safe.
void MRVDbMan_DisposeEnum(uint32_t **row);
// The id's row inside the side's in-memory table, or null (null side, no
// table, absent id); no open test.
const uint32_t *MRVDbMan_GetTableRowById(const MRVDb *side, int32_t id);
// The same on the document / keyword side; null for id 0.
const uint32_t *MRVDbMan_GetKwdEnumForDoc(int32_t docId);
const uint32_t *MRVDbMan_GetDocEnumForKwd(int32_t kwdId);
// Clears *row (a row of an in-memory table is not freed).
void MRVDbMan_DummyDisposeEnum(const uint32_t **row);

// Readers of a row: 0 for a null row, a closed database, and n outside
// [0, item count).
int32_t MRVDbMan_GetEnumId(const uint32_t *row);
int MRVDbMan_GetEnumLength(const uint32_t *row);
int MRVDbMan_GetSuperItemCount(const uint32_t *row);
int32_t MRVDbMan_GetNthItemId(const uint32_t *row, int n);
int MRVDbMan_GetNthItemFreq(const uint32_t *row, int n);
int MRVDbMan_IsNthItemNoun(const uint32_t *row, int n);
int MRVDbMan_IsNthItemVerb(const uint32_t *row, int n);
int MRVDbMan_IsNthItemAdj(const uint32_t *row, int n);
int MRVDbMan_IsNthItemTitle(const uint32_t *row, int n);
// The first position whose item id is id, -1 for none, id 0, a null or an
// empty row (no open test).
int MRVDbMan_FindNById(const uint32_t *row, int32_t id);
