// Sorted string pool: the system's basic set of UTF-16 strings. Every string
// is held at most once, in a case-folded sort order, so that exact,
// case-insensitive, prefix, best-case, longest-prefix and wild-card lookups
// are binary searches or short scans. Strings are addressed by their index
// in that order; an index changes when strings before it are inserted or
// removed. The id pool, the string-pair table, the key-value table and the
// dictionaries are built on it.
//
// Design. The characters live in one buffer; each string is stored with its
// terminator at an offset, and each index holds a 32-bit entry:
//   bits   meaning
//   0-27   offset of the string's first unit in the character buffer
//   28-30  reserved flags: 0 from insertion, kept as read from a stream
//   31     capital flag: some unit of the string is upper case
//          (UCS2Map_IsUpper)
// so the buffer holds at most 0x0FFFFFFE units. Removed strings leave free
// blocks, kept in a list ordered by length and reused best-fit by later
// insertions; defragmentation closes them (automatically after removals when
// auto-defrag is on).
//
// Pool order. low(s) is s with every unit through UCS2Map_ToLower. Units
// compare as unsigned numbers, a string that ends first being smaller. Entry
// a comes before entry b when low(a) < low(b), or when low(a) == low(b) and
// a < b by exact units: 'Apple', 'apple', 'Apples', 'apples'. All strings
// equal to a key ignoring case, and all that begin with a lower-case prefix,
// form one contiguous run. An entry without the capital flag is its own
// lower-case form, so lookups lower only capital-flagged entries. The pool
// is a set: a string present exactly is never added twice; strings that
// differ in case are separate entries; the empty string is never stored.
//
// STRING_POOL stream (integers little-endian, through CFSStreamBuffer):
//   offset     size       content
//   0          4          string count n, int32
//   4          4          character count c, int32: the total of length + 1
//                         over all strings
//   8          1          character width, 2
//   9          n          flags: for each entry in pool order its bits 28-31
//                         as the byte's bits 0-3
//   9 + n      2c         the strings in pool order, each with its 0 unit,
//                         UTF-16 little-endian
// A stream is read as stored and never re-sorted: the reader checks the
// counts against the bytes left, the terminators, that no string is empty,
// that c fits the offset bits, that each capital flag tells truly whether
// its string has an upper-case unit, and that the strings stand in strict
// pool order (as the lookups compare them), and refuses the stream
// otherwise; the reserved flags are taken as they are.
//
// Conventions: a null handle makes every function fail (0, -1, null, or no
// effect; stream writers 7). An index is a position in pool order. The case
// flag set means case-sensitive; the whole flag set means the whole entry
// must match, clear means the entry need only begin with the key. Stream
// writers return the file layer's codes (0 success, 7 general failure);
// readers return 1 or 0.
//
// Concurrency: none. Lookups write the lowered key into the pool's scratch
// buffer, so a pool stays on one thread.
#pragma once

class CFSStreamBuffer;
class CFSFile;

// The record behind a pool handle; defined in StrPl.cpp.
struct _StrPool;

// The null handle, as the assertions name it.
#define STRPL_INVALID_STRPOOL_HANDLE ((_StrPool *)0)

enum {
    // Units of the name field, terminator included.
    kStrPlNameCapacity = 64,
    // Units of the time-stamp field, terminator included.
    kStrPlTimeStampCapacity = 32,
    // Most units the character buffer may use (strings, terminators and
    // free blocks): every offset fits bits 0-27 of an entry.
    kStrPlMaxUsedUnits = 0x0FFFFFFE,
    // Growth steps of the entries, the character buffer and the free-block
    // list.
    kStrPlEntryStep = 256,
    kStrPlCharStep = 2048,
    kStrPlBlockStep = 256,
};

// Entry bits.
#define STRPL_OFFSET_MASK 0x0FFFFFFFu
#define STRPL_FLAG_MASK 0xF0000000u
#define STRPL_CAPITAL_FLAG 0x80000000u

// ---------------------------------------------------------------------------
// Life and properties

// A new empty, mutable pool with its time stamp set to now; the caller owns
// it and frees it with StrPl_DisposeStringPoolHandle. Null when out of
// memory. The capacity form with n > 0 allocates n units and n / 6 entries
// at once.
_StrPool *StrPl_CreateNewStringPoolHandle();
_StrPool *StrPl_CreateNewStringPoolHandleWithCapacity(int n);

// A deep copy (entries with their flags, characters, free blocks, name, time
// stamp, mutable flag; changed clear, auto-defrag off), defragmented when it
// is mutable. The caller owns it. Null for a null pool or out of memory.
_StrPool *StrPl_Copy(_StrPool *h);

// Frees the pool and its buffers and sets *ph to null. Null or *ph null does
// nothing.
void StrPl_DisposeStringPoolHandle(_StrPool **ph);

// Number of strings (0 for null).
int StrPl_GetItemCount(_StrPool *h);

// The name field (kStrPlNameCapacity units: the file the pool was last
// saved under or loaded from) and the time-stamp field (kStrPlTimeStampCapacity
// units, "%d-%m-%Y %H:%M:%S" local time), terminated, owned by the pool.
// Owners that load or save the pool write them through these pointers
// within those capacities. Null for a null pool.
unsigned short *StrPl_GetName(_StrPool *h);
unsigned short *StrPl_GetTimeStamp(_StrPool *h);

// Flags. While the pool is not mutable every change fails; lookups and
// writing still work. Changed is set by changes and cleared by writing or
// reading the stream. Auto-defrag (off at creation) defragments after
// removals that leave much free space. Getters give 0 for null; setters
// return 1, or 0 for null.
int StrPl_IsMutable(_StrPool *h);
int StrPl_SetMutable(_StrPool *h, int bMutable);
int StrPl_IsChanged(_StrPool *h);
int StrPl_ClearChangeFlag(_StrPool *h);
int StrPl_SetAutoDefrag(_StrPool *h, int bOn);
int StrPl_IsAutoDefragActive(_StrPool *h);

// The string at index, owned by the pool and valid until the pool next
// changes; null for an index outside [0, count) or a pool without
// characters.
const unsigned short *StrPl_GetStringAt(_StrPool *h, int index);

// 1 when the entry at index has the capital flag (0 outside the pool).
int StrPl_HasCapitalCharAt(_StrPool *h, int index);

// ---------------------------------------------------------------------------
// Changes. All but StrPl_FreeUnusedSpaces fail (0) when the pool is not
// mutable.

// Inserts text at its place. Returns 1 with *index the string's index and
// *existed 1 when the exact string was already there (nothing changes) or 0
// when it was added. Returns 0 with *index -1 and *existed 0 for a null or
// empty text, an immutable pool, a pool that would pass kStrPlMaxUsedUnits,
// or out of memory (the pool is then unchanged). index and existed may be
// null.
int StrPl_Insert(_StrPool *h, const unsigned short *text, int *index, int *existed);

// Removes the string at index. 1, or 0 for an index outside the pool, an
// immutable pool, or when the free-block list cannot grow (nothing is
// removed then). With auto-defrag on, a removal that leaves at least 10
// free blocks holding more than 29 % of the used units, or numbering at
// least 30 % of the strings, defragments and returns its result.
int StrPl_Remove(_StrPool *h, int index);

// Empties the pool (buffers kept); sets changed when it had strings. 1 or 0.
int StrPl_RemoveAll(_StrPool *h);

// Set operations with another pool; each stops at the first failing
// insertion or removal and returns 0, else 1.
// Merge: adds every string of other (caseSensitive 0: only those that no
// entry equals ignoring case). A pool merged with itself or a null other is
// left as it is.
int StrPl_Merge(_StrPool *h, _StrPool *other, int caseSensitive);
// Substract: removes the exact equal of each string of other (caseSensitive
// 0: every entry equal to it ignoring case). A pool subtracted from itself is
// emptied; a null other changes nothing.
int StrPl_Substract(_StrPool *h, _StrPool *other, int caseSensitive);
// Intersection: keeps only the entries that other holds (exactly, or
// ignoring case). A null other empties the pool.
int StrPl_Intersection(_StrPool *h, _StrPool *other, int caseSensitive);

// Closes every free block, moving the strings down and adjusting their
// entries. 1, or 0 for an immutable pool.
int StrPl_Defrag(_StrPool *h);

// Trims the entries, characters and free-block list to what is in use (an
// empty pool frees them). Works on immutable pools too. 1 or 0.
int StrPl_FreeUnusedSpaces(_StrPool *h);

// ---------------------------------------------------------------------------
// Lookups. Keys are terminated UTF-16 strings. A lookup fails when the
// scratch buffer for the lowered key cannot be allocated.

// The general search over [start, end) (a negative end or one beyond count
// stands for count). *index is first set to -1. Returns 1 with the index of
// a matching entry or -1; 0 for a null pool, key or index, a start outside
// [0, count) or a non-negative end below start (an empty pool returns 1 at
// once). caseSensitive 0: any entry equal (whole) or beginning with the key
// ignoring case; with first set, the leftmost of them in the range.
// caseSensitive and whole: the exactly equal entry. caseSensitive without
// whole: the first entry of the case-insensitive prefix run whose exact
// units begin with the key.
int StrPl_FindIndexInRange(_StrPool *h, const unsigned short *key, int start, int end, int first,
                           int caseSensitive, int whole, int *index);

// The general search over the whole pool with first set; index or -1.
int StrPl_FindIndex(_StrPool *h, const unsigned short *key, int caseSensitive, int whole);
// StrPl_FindIndex(h, key, 1, 1).
int StrPl_FindIndexExact(_StrPool *h, const unsigned short *key);

// 1 when the exact string is present; the A forms take an 8-bit key widened
// with UCS2_A2U.
int StrPl_IsInStringPool(_StrPool *h, const unsigned short *key);
int StrPl_IsInStringPoolA(_StrPool *h, const char *key);
// 1 when a string equal to the key ignoring case is present.
int StrPl_IsInStrPoolNoCase(_StrPool *h, const unsigned short *key);
int StrPl_IsInStrPoolNoCaseA(_StrPool *h, const char *key);

// The next match after index: *next is first set to -1. caseSensitive 0:
// the entry right after index when it matches the key ignoring case (whole
// or prefix). caseSensitive: the first entry after index, within the run
// that matches ignoring case, whose exact units match. Returns 1; 0 for a
// null pool, key or next, or an index outside [0, count).
int StrPl_FindIndexNext(_StrPool *h, const unsigned short *key, int index, int caseSensitive,
                        int whole, int *next);

// The best spelling of key: the exact one, else the all-lower-case one, else
// the first in pool order among the entries equal to it ignoring case.
// Returns its index or -1. *exactFound is 1 when the exact spelling was
// found; *lowerFound 1 when the entry returned has no capital flag. Either
// pointer may be null.
int StrPl_FindIndexBestCase(_StrPool *h, const unsigned short *key, int *exactFound,
                            int *lowerFound);

// The longest prefix of text found in the pool. For k = 1, 2, ... units the
// pool is searched for an entry beginning with the first k units (caseSensitive
// as given); the walk stops at the first k without one or at the end of the
// text. whole 0: *index is the entry found for the last such k and *length
// that k. whole 1: *index is the entry equal to the longest such prefix
// (exactly with caseSensitive, else the first ignoring case) and *length its
// length in units. *index -1 and *length 0 when none. Returns 1; 0 for a
// null pool, text or index, or when a search fails. length may be null.
int StrPl_FindIndexLongest(_StrPool *h, const unsigned short *text, int caseSensitive, int whole,
                           int *index, int *length);

// The first entry that matches pattern with UCS2_WildCmp ('*' any run of
// units, '?' any one unit). The literal units before the first wild card
// (up to 255) narrow the search to their prefix run. *index -1 when none.
// Returns 1, or 0 for null arguments or a failed search.
int StrPl_FindIndexWildSlow(_StrPool *h, const unsigned short *pattern, int caseSensitive,
                            int *index);
// The first entry after index that matches pattern; *next -1 when none.
// Returns 1, or 0 for null arguments or an index outside [0, count).
int StrPl_FindNextWildSlow(_StrPool *h, const unsigned short *pattern, int index, int caseSensitive,
                           int *next);

// The index where key stands or would be inserted (0 to count; 0 for a null
// pool or key); *found (may be null) is 1 when the exact string is present.
int StrPl_FindIndexForScroll(_StrPool *h, const unsigned short *key, int *found);

// ---------------------------------------------------------------------------
// Streams

// Writes the STRING_POOL form. Returns 0 and clears changed; 7 for a null
// pool or a buffer that is not writable; a write's code (7 when none).
int StrPl_Serialize(CFSStreamBuffer &buffer, _StrPool *h);

// Reads the STRING_POOL form into a mutable pool, replacing its strings.
// Returns 1 and clears changed; 0 for a null or immutable pool or a damaged
// stream (the pool is then left empty).
int StrPl_Deserialize(CFSStreamBuffer &buffer, _StrPool *h);

// Reads the named stream ("STRING_POOL" for null) of an open container into
// the pool. 1, or 0 for a closed container, a missing stream or a failed
// read (the pool is untouched unless the read itself began).
int StrPl_ReadStringPoolStream(CFSFile *file, const char *name, _StrPool *h);

// Appends a new stream of that name ("STRING_POOL" for null) to a container
// open for writing and writes the pool into it. 0, the failing code, or 7
// when the container is not writable or no code is known.
int StrPl_AppendStringPoolStream(CFSFile *file, const char *name, _StrPool *h);

// ---------------------------------------------------------------------------
// Checking

// The character buffer's bookkeeping: units in use from offset 0 (strings
// and free blocks), units in free blocks, and the number of free blocks.
// Each pointer may be null. 1, or 0 for null (the outputs 0).
int StrPl_GetUsage(_StrPool *h, unsigned *pnUsedUnits, unsigned *pnGarbageUnits, int *pnFreeBlocks);

// 1 when the pool's bookkeeping holds: every entry's offset and terminator
// lie within the used units, no string is empty, each capital flag matches
// its string, the entries stand in strict pool order, the free blocks lie
// within the used units and total the garbage count, and every used unit
// belongs to one string or free block. 0 otherwise (and for null). For
// tests and fuzzing; it reads the whole pool.
int StrPl_CheckIntegrity(_StrPool *h);
