// Id string pool: a sorted string pool (StrPl.h) in which every string also
// carries a stable, nonzero 32-bit id. A string's index in pool order (its
// string index) moves as strings are inserted and removed; its id does not,
// so dictionaries, vocabularies and the topic database refer to words by id.
//
// Design. Beside the string pool the record keeps two parallel arrays of
// `count` entries:
//   ids       the id of the string at each string index
//   id order  the string indexes sorted by ascending id
// so string → id and id → string are both binary searches. Ids are compared
// as signed 32-bit numbers (all ids of one pool normally share the state of
// bit 31, the user-dictionary bit, so the order is the unsigned one); the
// next-id checks compare unsigned. New ids come from a counter (next id
// nonzero: the next id handed out) or, with next id 0, by recycling: the
// smallest id missing above the smallest id in use, or the largest + 1.
// Ids below the smallest id in use are never handed out again.
// Invariants: the id order is a permutation of [0, count) along which the
// ids strictly increase; every id is nonzero; count equals the string
// pool's count. Every change first makes room and chooses the id, so that a
// failure never leaves a string without its id (or the reverse).
//
// Id block (STRING_POOL_IDS form; integers little-endian through
// CFSStreamBuffer):
//   offset      size       content
//   0           4          count n, int32
//   4           4          next id, uint32
//   8           4          reserved 1, int32 (kept as read, written back)
//   12          4          reserved 2, int32 (kept as read, written back)
//   16          4n         ids, uint32: the id of the string at each index
//   16 + 4n     4n         id order, uint32: string indexes by ascending id
// A pool without ids is written as four zero words (so its next id is not
// kept). The ID_STRING_POOL form is the STRING_POOL form of the strings
// (StrPl.h) immediately followed by the id block. Readers check the count
// against the bytes left before allocating, and that the id order is a
// permutation along which the nonzero ids strictly increase; the
// ID_STRING_POOL reader also checks that the id count equals the string
// count. Damaged data fails the read and leaves the pool empty.
//
// "IDStrPl" file: a container (CFSFile.h) with the caller's signature, or
// "IDStrPl" for none, version 100 unless the caller gives one, holding
// FILE_INFO (CFSStamp.h) and ID_STRING_POOL. Loading also accepts
// STRING_POOL_IDS followed by STRING_POOL in place of ID_STRING_POOL.
//
// Text file: one line per string, "<id>,<string>" with the id in decimal
// ("%d", so an id with bit 31 set is negative). A string holding a comma or
// a double quote is written enclosed in double quotes (inner quotes doubled)
// so that it reads back as one field. On import a line without a comma is
// inserted with a new id.
//
// Conventions: a null handle makes every function fail (0, -1, null or no
// effect; stream writers 7). Changes fail (0) while the string pool is not
// mutable. Stream writers and file savers return the file layer's codes
// (0 success, 7 general failure), stream readers 1 or 0, the loader the
// file layer's codes (2 general failure).
//
// Concurrency: none; lookups write the string pool's scratch buffer, so a
// pool stays on one thread.
#pragma once

class CFSStreamBuffer;
class CFSFile;

// The record behind a handle; defined in IdStrPl.cpp.
struct _IdStrPool;

// Default container signature of the "IDStrPl" file.
#define IDSTRPL_DEFAULT_FILE_SIGN "IDStrPl"

enum {
    // Growth step of the two id arrays, in entries.
    kIdStrPlGrowStep = 256,
    // Units of a line read by the text import, terminator included (a
    // longer line keeps its first 510 units).
    kIdStrPlImportLineUnits = 511,
    // Units of the buffer an 8-bit (UTF-8) path is widened into,
    // terminator included.
    kIdStrPlPathUnits = 512,
};

// ---------------------------------------------------------------------------
// Life and properties

// A new empty pool: empty mutable string pool, no arrays, count 0, next id 0
// (recycling on). The caller owns it and frees it with
// IdStrPl_DisposeIdStrPoolHandle. Null when out of memory. The capacity
// form gives the string pool n units and n / 6 entries, and both id arrays
// n / 6 entries (both arrays are dropped, capacity 0, when either cannot be
// had).
_IdStrPool *IdStrPl_CreateNewIdStrPoolHandle();
_IdStrPool *IdStrPl_CreateNewIdStrPoolHandleWithCapacity(int n);

// Deep copy: the string pool (StrPl_Copy, so defragmented), both arrays,
// count, capacity, next id and the reserved words. Owned by the caller;
// null for a null pool or out of memory.
_IdStrPool *IdStrPl_Copy(_IdStrPool *h);

// Dispose the string pool, both arrays and the record; *ph becomes null.
// Null or *ph null does nothing. The two names are one function.
void IdStrPl_DisposeIdStrPoolHandle(_IdStrPool **ph);
void IdStrPl_UnloadIdStrPool(_IdStrPool **ph);

// Number of ids (0 for null).
int IdStrPl_GetItemCount(_IdStrPool *h);
// The string pool's name and time-stamp fields (StrPl_GetName,
// StrPl_GetTimeStamp): owned by the pool; null for null.
unsigned short *IdStrPl_GetName(_IdStrPool *h);
unsigned short *IdStrPl_GetTimeStamp(_IdStrPool *h);

// The string pool's flags (StrPl.h). Getters 0 for null; setters 1, or 0
// for null.
int IdStrPl_IsMutable(_IdStrPool *h);
int IdStrPl_SetMutable(_IdStrPool *h, int bMutable);
int IdStrPl_IsChanged(_IdStrPool *h);
int IdStrPl_ClearChangeFlag(_IdStrPool *h);
int IdStrPl_SetAutoDefrag(_IdStrPool *h, int bOn);
int IdStrPl_IsAutoDefragActive(_IdStrPool *h);

// bOn nonzero: next id 0 (recycling). Zero: next id = largest id + 1, or 1
// for an empty pool. Returns 1; 0 for null, and when the largest id has no
// successor (0xFFFFFFFF; recycling then stays on).
int IdStrPl_SetIDRecyclable(_IdStrPool *h, int bOn);
// 1 when ids are recycled (next id 0); 0 otherwise or for null.
int IdStrPl_IsIDRecyclable(_IdStrPool *h);

// ---------------------------------------------------------------------------
// Plain accessors. A string index is a position in pool order, an id index
// a position in id order. Every index is checked against the pool.

// The string at a string index (owned by the pool, valid until it next
// changes), or null.
const unsigned short *IdStrPl_GetStringAtStrIndex(_IdStrPool *h, int strIndex);
// ids[strIndex]; 0 outside the pool.
unsigned IdStrPl_GetIDAtStrIndex(_IdStrPool *h, int strIndex);
// The id at an id index; 0 outside.
unsigned IdStrPl_GetIDAtIDIndex(_IdStrPool *h, int idIndex);
// id order[idIndex]; -1 outside.
int IdStrPl_GetStrIndexAtIDIndex(_IdStrPool *h, int idIndex);
// Binary search over the id order: the id index of id, or -1 (also for 0).
int IdStrPl_FindIDIndexByID(_IdStrPool *h, unsigned id);
// The id index of the string at a string index; -1 outside.
int IdStrPl_FindIDIndexAtStrIndex(_IdStrPool *h, int strIndex);
// The string index of id; -1 when absent or 0.
int IdStrPl_FindStrIndexByID(_IdStrPool *h, unsigned id);
// The string of id (owned by the pool), or null when absent or 0.
const unsigned short *IdStrPl_GetStringByID(_IdStrPool *h, unsigned id);
// The capital flag (entry bit 31) of the string of an id or at a string
// index; 0 when there is none.
int IdStrPl_HasCapitalChar(_IdStrPool *h, unsigned id);
int IdStrPl_HasCapCharAtStrIndex(_IdStrPool *h, int strIndex);

// ---------------------------------------------------------------------------
// Lookups by string, on the string pool (StrPl.h); each also gives the id of
// the string found (0 when nothing was found). id and the flags may be null.

// StrPl_FindIndexInRange; returns its result (1 searched, 0 bad arguments).
int IdStrPl_FindStrIndexInRange(_IdStrPool *h, const unsigned short *key, int start, int end,
                                int first, int caseSensitive, int whole, int *strIndex,
                                unsigned *id);
// StrPl_FindIndexNext; returns its result.
int IdStrPl_FindStrIndexNext(_IdStrPool *h, const unsigned short *key, int index, int caseSensitive,
                             int whole, int *next, unsigned *id);
// The id of the exactly equal string; 0 when absent.
unsigned IdStrPl_FindIDExact(_IdStrPool *h, const unsigned short *key);
// StrPl_FindIndexBestCase: *strIndex the best spelling or -1. Returns 1 when
// the key and strIndex are given (and the pool), else 0.
int IdStrPl_FindIDBestCase(_IdStrPool *h, const unsigned short *key, int *strIndex, unsigned *id,
                           int *exactFound, int *lowerFound);
// Membership tests of the string pool (1 or 0).
int IdStrPl_IsInStringPool(_IdStrPool *h, const unsigned short *key);
int IdStrPl_IsInStringPoolA(_IdStrPool *h, const char *key);
int IdStrPl_IsInStrPoolNoCase(_IdStrPool *h, const unsigned short *key);
int IdStrPl_IsInStrPoolNoCaseA(_IdStrPool *h, const char *key);
// *found is set to 0 first; then StrPl_FindIndexForScroll (the index where
// the key stands or would stand, 0 for null).
int IdStrPl_FindIndexForScroll(_IdStrPool *h, const unsigned short *key, int *found);

// ---------------------------------------------------------------------------
// Changes (each 0 while the pool is not mutable)

// Inserts text with a new id. Returns 1 with *id, *strIndex and *existed 0,
// or, when the exact string is present, 1 with its id and index and
// *existed 1. 0 with id 0, index -1 and existed 0 for a null or empty
// text, an immutable pool, no id left to hand out (the counter at
// 0xFFFFFFFF or not above the largest id; recycling past the top of the id
// range) or out of memory; nothing is inserted then. Outputs may be null.
int IdStrPl_Insert(_IdStrPool *h, const unsigned short *text, unsigned *id, int *strIndex,
                   int *existed);

// Inserts text under a given nonzero id. Outputs start as id 0, index -1,
// idExists 0, strExists 0; idExists tells whether the id is in use (outId
// then the id), strExists whether the string is (outId then its id and
// strIndex its index). When neither is, the text is inserted under id
// unless the id is below next id (unsigned; idExists is then set) or, with
// the counter on, is 0xFFFFFFFF (it has no successor); returns 1 with outId
// = id. When something exists nothing is inserted and the result is 1 only
// when the string exists with exactly this id. Outputs may be null.
int IdStrPl_InsertWithId(_IdStrPool *h, const unsigned short *text, unsigned id, unsigned *outId,
                         int *strIndex, int *idExists, int *strExists);

// Removes the string of id (or at a string index) with its id. Next id is
// unchanged. Returns the string pool's result (1); 0 for id 0, an absent id
// or index, an immutable pool or when the string pool refuses (nothing is
// removed then).
int IdStrPl_Remove(_IdStrPool *h, unsigned id);
int IdStrPl_RemoveAtStrIndex(_IdStrPool *h, int strIndex);
// Empties the string pool and the ids; next id is kept. 1 or 0.
int IdStrPl_RemoveAll(_IdStrPool *h);

// Sets (ORs in) or clears the mask's bits in every id, and in next id when
// it is nonzero; strings and order are untouched. Returns 1; 0 (nothing
// changed) for null, an immutable pool, or when the result would make an id
// 0, two ids equal, the id order unsorted, or a nonzero next id 0 or not
// above every id.
int IdStrPl_SetIdMaskAll(_IdStrPool *h, unsigned mask);
int IdStrPl_UnsetIdMackAll(_IdStrPool *h, unsigned mask);

// Shrinks both arrays to count (frees them for 0), capacity = count, and
// trims the string pool; works on immutable pools. 1 or 0.
int IdStrPl_FreeUnusedSpaces(_IdStrPool *h);
// StrPl_Defrag on the string pool (string indexes do not change). 1 or 0.
int IdStrPl_Defrag(_IdStrPool *h);

// ---------------------------------------------------------------------------
// Text files

// Replaces the contents by the lines of a text file (any encoding TFIO
// detects): lines of one field get a new id, lines "<id>,<string>" that id
// (read like C atoi). Empty lines are skipped. Returns 1 at the end of the
// file; 0 for an immutable pool, a file that cannot be opened, a line of
// more than two fields, or a failed insertion ("[Failed]" trace with the
// line's ordinal); the lines before stay imported. The 8-bit form takes a
// UTF-8 path of at most 511 bytes.
int IdStrPl_ImportFromTextFileW(_IdStrPool *h, const unsigned short *path);
int IdStrPl_ImportFromTextFile(_IdStrPool *h, const char *utf8Path);

// Writes one line per string, in string order or, with inIdOrder, in id
// order, into a text file opened with TFIO_OpenForWrite(path, encoding).
// Returns 1; 0 when the file cannot be opened or a write or the close
// fails. The 8-bit form takes a UTF-8 path of at most 511 bytes.
int IdStrPl_ExportToTextFileW(_IdStrPool *h, const unsigned short *path, int encoding,
                              int inIdOrder);
int IdStrPl_ExportToTextFile(_IdStrPool *h, const char *utf8Path, int encoding, int inIdOrder);

// ---------------------------------------------------------------------------
// Container files

// Loads an "IDStrPl" file (signature null or empty: the default; version
// nonzero: must equal the file's) into *ph, creating the pool when *ph is
// null. Returns 0; the open's code as it is; 3 when the pool cannot be
// created; 2 for any other failure. On failure the pool behind *ph (even
// one given) is disposed and *ph becomes null.
int IdStrPl_LoadIdStrPool(const unsigned short *path, const char *signature, unsigned version,
                          _IdStrPool **ph);
// Saves an "IDStrPl" file (version 0: 100); the pool's name and time stamp
// become the file's name and the time of saving. Returns 0; 7 without path
// or pool, for a pool whose id count differs from its string count, or a
// signature that cannot be set; the create's or a write's code; 7 when no
// code is known. A failed save leaves any previous file as it was.
int IdStrPl_SaveIdStrPool(const unsigned short *path, const char *signature, unsigned version,
                          _IdStrPool *h);

// ---------------------------------------------------------------------------
// Streams

// ID_STRING_POOL form. Serialize returns 0 (clearing the changed flag), 7
// for a null pool or a buffer that is not writable, or a write's code.
// Deserialize returns 1 (changed cleared), or 0 for a null or immutable
// pool (left as it was) or damaged data (the pool is then empty), including
// an id count that differs from the string count.
int IdStrPl_Serialize(CFSStreamBuffer &buffer, _IdStrPool *h);
int IdStrPl_Deserialize(CFSStreamBuffer &buffer, _IdStrPool *h);

// The id block alone (STRING_POOL_IDS form); strings untouched on success.
// Same results; a failed read empties the pool (strings too).
int IdStrPl_SerializeIds(CFSStreamBuffer &buffer, _IdStrPool *h);
int IdStrPl_DeserializeIds(CFSStreamBuffer &buffer, _IdStrPool *h);

// Named streams of a container. The readers open the stream of an open
// container (a name is required), read the form and close the stream;
// 1, or 0 (a failed close included) with the pool emptied. The appenders
// add a new stream of that name to a container open for writing; 0, the
// failing code, or 7 (not writable, no name, no code known).
int IdStrPl_ReadStrPoolStream(CFSFile *file, const char *name, _IdStrPool *h);
int IdStrPl_AppendStrPoolStream(CFSFile *file, const char *name, _IdStrPool *h);
int IdStrPl_ReadStrPoolIdsStream(CFSFile *file, const char *name, _IdStrPool *h);
int IdStrPl_AppendStrPoolIdsStream(CFSFile *file, const char *name, _IdStrPool *h);
// The strings alone as a STRING_POOL stream (StrPl_ReadStringPoolStream,
// StrPl_AppendStringPoolStream; "STRING_POOL" for a null name); ids
// untouched, so a reader must see that the counts agree afterwards.
int IdStrPl_ReadSubStrPoolStream(CFSFile *file, const char *name, _IdStrPool *h);
int IdStrPl_AppendSubStrPoolStream(CFSFile *file, const char *name, _IdStrPool *h);

// ---------------------------------------------------------------------------
// Checking

// 1 when the pool's bookkeeping holds: the string pool is sound
// (StrPl_CheckIntegrity), count equals its count and is within capacity,
// and the id order is a permutation along which the nonzero ids strictly
// increase. (Next id is not checked: a stream may carry a stale one, which
// only makes counter insertions fail.) 0 otherwise and for null. For tests
// and fuzzing; it reads the whole pool.
int IdStrPl_CheckIntegrity(_IdStrPool *h);
