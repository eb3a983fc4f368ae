// String-pair table: maps source strings to destination strings (a word to
// its pronunciation, an abbreviation to its expansion, a spelling of one
// dialect to that of another, a key to a value), with a remove mark on each
// pair that editors set on pairs the user deleted until the change is
// committed.
//
// Design. The sources form a sorted string pool (StrPl.h), so a source is
// found by every lookup the pool offers and a pair is addressed by the
// index of its source in pool order. The destinations live in a string heap
// (StrHeap.h), one string per pair. Beside them the table keeps one 32-bit
// pair word per source index:
//   bits 0-30  offset of the destination string in the heap;
//              0x7FFFFFFF: the pair has no destination
//   bit 31     remove mark
// Inserting or removing a source shifts the words behind it. Each source
// occurs once (sources that differ only in case are separate pairs); the
// empty string is never a source. The changed flag is set by every change
// of a pair (adding, replacing, new destinations, removing, emptying) and
// cleared by writing and reading the table and by Trans_ClearChangeFlag;
// remove marks do not touch it and live only in memory.
//
// A change that fails leaves the table as it was: a new destination is
// stored before the old one is let go, and a new source is inserted before
// the old one is removed, so a failure never takes a pair's destination
// and the pair words always stay in step with the sources. (Only when
// memory runs out twice within one replacement, so that the new source can
// be neither kept alone nor taken out again, does it stay as a pair of its
// own, without destination unless a new one was given. Such a pair reads
// as having none, is skipped by the text export, and fails the stream
// writer rather than being written in a form that does not exist.)
//
// STRING_TRANSLATE stream (integers little-endian, written and read through
// the serialisation buffer; n sources, c source characters, d destination
// characters, each count including every string's NUL):
//   offset          size  content
//   ---- the source pool's STRING_POOL form (StrPl.h) ----
//   0               4     n, int32: number of pairs
//   4               4     c, int32
//   8               1     character width, 2
//   9               n     flag byte of each source (its entry bits 28-31)
//   9 + n           2c    the sources in pool order, each with its NUL
//   ---- the heap's compact form (StrHeap.h), with the width byte ----
//   9 + n + 2c      4     d, int32
//   13 + n + 2c     1     character width, 2
//   14 + n + 2c     2d    the destination of each source in pool order,
//                         each with its NUL
// Example: the one pair ("Ab", "x") is
//   01 00 00 00  03 00 00 00  02  08  41 00 62 00 00 00
//   02 00 00 00  02  78 00 00 00
// Remove marks and heap offsets are not stored. A reader requires exactly
// one destination per source: fewer or more fail the read.
//
// "StrTrans" file: a container file (CFSFile.h) with the caller's signature
// or "StrTrans", holding one STRING_TRANSLATE stream (no FILE_INFO).
//
// Text file: one pair a line, source, comma, destination (delimited fields,
// UCS2Fields.h), in any encoding the text-file layer reads (TFIO.h).
//
// Results: a null table makes each function fail (0, -1, null or no
// effect). Stream writers return the file layer's codes (0 success, 7 when
// nothing more specific is known); stream readers return 1 or 0; the file
// saver and loader return the file layer's codes.
//
// Concurrency: none. Lookups write the source pool's scratch buffer, so a
// table is used by one thread at a time.
#pragma once

class CFSFile;
class CFSStreamBuffer;

// The record behind a table handle; opaque.
typedef struct _StrTrans _StrTrans;

// Pair word: the destination offset, its value for "no destination", and
// the remove mark.
constexpr unsigned int kTransOffsetMask = 0x7FFFFFFFu;
constexpr unsigned int kTransNoDestination = 0x7FFFFFFFu;
constexpr unsigned int kTransRemoveMark = 0x80000000u;

enum {
    // The pair words grow by this many words.
    kTransPairStep = 256,
    // Line buffer of the text import, in units (a longer line keeps its
    // first kTransImportLineUnits - 1 characters).
    kTransImportLineUnits = 1023,
    // Line buffer of the text export, in units (enlarged for long pairs).
    kTransExportLineUnits = 1024
};

// Default signature of the "StrTrans" file and name of its stream.
#define TRANS_DEFAULT_FILE_SIGN "StrTrans"
#define TRANS_DEFAULT_STREAM_NAME "STRING_TRANSLATE"

// ---------------------------------------------------------------------------
// Life

// A new empty table (empty source pool, empty heap, no pair words, changed
// clear), owned by the caller and disposed with Trans_DisposeStrTransHandle.
// Null when out of memory.
_StrTrans *Trans_CreateNewStrTransHandle();
// A deep copy, owned by the caller: the sources copied with StrPl_Copy
// (defragmented, order unchanged), the destinations with StrHp_Copy
// (offsets unchanged), the pair words with their marks; changed clear. Null
// for a null table or when out of memory.
_StrTrans *Trans_Copy(_StrTrans *h);
// Dispose the pool, the heap, the words and the record and set *ph to null.
// A null ph or *ph does nothing. The two names do the same.
void Trans_DisposeStrTransHandle(_StrTrans **ph);
void Trans_Unload(_StrTrans **ph);

// ---------------------------------------------------------------------------
// Reading pairs. Pointers returned are owned by the table and stay valid
// until it next changes.

// Number of pairs (0 for null).
int Trans_ItemCount(_StrTrans *h);
// The source at an index in pool order, or null (index outside the pairs).
const unsigned short *Trans_GetSrcStrAt(_StrTrans *h, int index);
// The destination of the pair at an index, or null (index outside the
// pairs, or a pair without destination).
const unsigned short *Trans_GetDestStrAt(_StrTrans *h, int index);

// ---------------------------------------------------------------------------
// Changing pairs

// Adds the pair (source, destination). When the source exists already: an
// equal destination (exact comparison) returns its index unchanged; a
// different one replaces the old when replace is set (the remove mark is
// dropped) and makes the call fail (-1, nothing changed) when it is clear.
// Returns the pair's index, or -1 for a null argument, an empty source or
// when memory runs out (the table is then unchanged).
int Trans_Add(_StrTrans *h, const unsigned short *source, const unsigned short *destination,
              int replace);
// Gives the pair at index a new destination (its remove mark is dropped).
// 1, or 0 for an index outside the pairs, a null destination or when the
// string cannot be stored (the pair then keeps its old destination).
int Trans_SetDestStrAt(_StrTrans *h, int index, const unsigned short *destination);
// Changes the source and/or (when destination is not null) the destination
// of the pair at index. A source equal to the pair's own keeps it in place;
// a new source moves the pair to the source's sorted place with its
// destination and the remove mark it had before the call. *newIndex (when
// given) receives the pair's index afterwards. 1, or 0 for an index outside
// the pairs, a null source, a source that is another pair's, or when
// memory runs out (the table is then unchanged).
int Trans_ReplaceAt(_StrTrans *h, int index, const unsigned short *source,
                    const unsigned short *destination, int *newIndex);
// Removes the pair at index (the pool may defragment itself when its
// auto-defrag is on). 1, or 0 for an index outside the pairs or when the
// source cannot be removed.
int Trans_RemoveAt(_StrTrans *h, int index);
// Removes every pair. 1 (at once for a table without pairs); 0 when the
// pool or the heap cannot be emptied.
int Trans_RemoveAll(_StrTrans *h);
// Removes every pair whose remove mark is set, from the first pair on.
// Stops at the first removal that fails and returns 0; else 1.
int Trans_RmvAllWithFlag(_StrTrans *h);

// ---------------------------------------------------------------------------
// Remove marks and the changed flag. Marks do not set the changed flag.

// Sets (on nonzero) or clears (on 0) the mark of the pair at index, keeping
// its destination. 1, or 0 for an index outside the pairs.
int Trans_SetFlagAt(_StrTrans *h, int index, int on);
// 1 when the pair at index is marked; 0 otherwise.
int Trans_IsFlagSetAt(_StrTrans *h, int index);
// Mark or unmark every pair. 1 (0 for null).
int Trans_SetFlagAll(_StrTrans *h);
int Trans_ClearFlagAll(_StrTrans *h);
int Trans_IsChanged(_StrTrans *h);
// 1 (0 for null).
int Trans_ClearChangeFlag(_StrTrans *h);
// Marks the table changed, as any change would; for an owner whose save
// failed after writing the table. 1 (0 for null).
int Trans_SetChangeFlag(_StrTrans *h);

// ---------------------------------------------------------------------------
// Lookups over the sources (caseSensitive set: exact units; whole set: the
// whole source must match, clear: the source need only begin with the key).

// The leftmost matching source over all pairs; index or -1.
int Trans_FindSrcStrIndex(_StrTrans *h, const unsigned short *key, int caseSensitive, int whole);
// The next match after index (StrPl_FindIndexNext); index or -1.
int Trans_FindNextSrcStrIndex(_StrTrans *h, const unsigned short *key, int index, int caseSensitive,
                              int whole);
// Best-case match: the exact spelling, else the all-lower-case one, else
// the first in pool order (StrPl_FindIndexBestCase). *exactFound is set to
// 0 first. Index or -1.
int Trans_FindIndexBestCase(_StrTrans *h, const unsigned short *key, int *exactFound,
                            int *lowerFound);
// The index where the key stands or would be inserted (at most the pair
// count); *found (set to 0 first) becomes 1 when the exact source exists.
int Trans_FindSrcIndexForScroll(_StrTrans *h, const unsigned short *key, int *found);
// The first pair in source order whose destination equals text (exactly
// when caseSensitive is set, else ignoring case); index or -1. Scans.
int Trans_FindIndexByDestStrSlow(_StrTrans *h, const unsigned short *text, int caseSensitive);
// The destination of the source that matches whole (case as the flag says),
// or null when there is none.
const unsigned short *Trans_GetDestStrForSrcStr(_StrTrans *h, const unsigned short *source,
                                                int caseSensitive);

// ---------------------------------------------------------------------------
// Whole tables

// Adds every pair of other, in its order, replacing destinations of
// existing sources. 0 for a null table or at the first pair that cannot be
// added (the pairs before it stay added); else 1. Merging a table with
// itself changes nothing.
int Trans_Merge(_StrTrans *h, _StrTrans *other);
// Closes the free space of the pool and of the heap, adjusting the pair
// words. The heap's result (1 or 0); 0 when the pool cannot be
// defragmented (the heap is then not touched).
int Trans_Defrag(_StrTrans *h);
// Trims the pool, the heap and the pair words to what they hold. 1.
int Trans_FreeUnusedSpaces(_StrTrans *h);

// ---------------------------------------------------------------------------
// Text files (see the header). The 8-bit forms take UTF-8 paths.

// Replaces the pairs by those of a text file: each line with exactly two
// fields is added with replace set; lines with one or three fields are
// skipped. 1 at the end of the file; 0 when the file cannot be opened
// (pairs unchanged), at a line with more than three fields or when a pair
// cannot be added (the pairs added before stay), with a trace line.
int Trans_ImportFromTextFileW(_StrTrans *h, const unsigned short *path);
int Trans_ImportFromTextFile(_StrTrans *h, const char *path);
// Writes every pair that has both strings, in source order, one a line, in
// the encoding given (TFIO.h codes). 1, or 0 when the file cannot be
// created, a line cannot be written or the file cannot be completed (what
// was written stays).
int Trans_ExportToTextFileW(_StrTrans *h, const unsigned short *path, int encoding);
int Trans_ExportToTextFile(_StrTrans *h, const char *path, int encoding);

// ---------------------------------------------------------------------------
// Container files and streams

// Loads a "StrTrans" file (signature: the default for null or empty;
// version: checked when nonzero). Creates the table when *ph is null; the
// pairs read replace those it held. Returns 0; 2 for a null path or ph or a
// signature that cannot be set (nothing disposed); the open's code (1 when
// the file does not exist); 3 when the table cannot be created; 2 for a
// version mismatch or a damaged stream. On any failure after the
// arguments, the table behind *ph is disposed and *ph becomes null.
int Trans_Load(const unsigned short *path, const char *signature, unsigned int version,
               _StrTrans **ph);
// Saves the table as a "StrTrans" file (version 100 when 0 is given),
// replacing the file only when the whole save succeeded. Returns 0; 7 for a
// null path or table or a signature that cannot be set; else the failing
// step's code, 7 when there is none.
int Trans_Save(const unsigned short *path, const char *signature, unsigned int version,
               _StrTrans *h);
// Reads the stream of that name ("STRING_TRANSLATE" for null) of an open
// container into the table (its pairs are replaced). 1, or 0 (the table is
// then empty, or unchanged when the stream cannot be opened).
int Trans_ReadStrTransStream(CFSFile *file, const char *name, _StrTrans *h);
// Appends a stream of that name ("STRING_TRANSLATE" for null) to a
// container open for writing and writes the table into it. 0, or the
// failing step's code, 7 when there is none.
int Trans_AppendStrTransStream(CFSFile *file, const char *name, _StrTrans *h);
// Writes the STRING_TRANSLATE form; a null table writes an empty pool and
// an empty destination block. 0 (and changed cleared), 7 for a buffer that
// is not writable, else the buffer's code (7 when it gives none).
int Trans_Serialize(CFSStreamBuffer &buffer, _StrTrans *h);
// Reads the STRING_TRANSLATE form; its pairs replace the table's, with no
// remove marks. 1 (and changed cleared), or 0 for a null table or damaged
// data (the table is then empty). Every count is checked against the bytes
// left before anything is allocated.
int Trans_Deserialize(CFSStreamBuffer &buffer, _StrTrans *h);
