// Pronunciation-exception user list: which entries of the pronunciation
// table (PrncEx.h) are the user's own. The table holds two kinds of entries:
// those that came with the vocabulary (merged from the voice's and the
// dictionary's "pxn" files when it was created), which stay hidden, and the
// user's own, which the pronunciation editor shows and edits. This module
// keeps the visible list, the sorted set of table indexes of the user's
// entries, and offers the table operations in two index spaces: with
// visible clear an index is a table index; with visible set it is a
// position in the visible list. A visible position outside the list stands
// for no entry (the table operations then fail on index -1).
//
// Design. Invariant: the visible list is strictly ascending and every
// index in it is a valid table index. Table indexes follow the sorted order
// of the words, so every insertion into the table raises the visible
// indexes at or above the new index by one, and every removal lowers those
// above the removed index by one; every change made here keeps the list in
// step. A snapshot (Backup / Restore) is the serialised state in a memory
// buffer.
//
// The changed state (PrncExUW_IsChanged) tells the vocabulary whether its
// PRNC_EXPTNS stream is out of date: it is the table's changed flag or the
// list's. Writing or reading the state through PrncExUW_Serialize /
// PrncExUW_Deserialize (the vocabulary file's stream) and
// PrncExUW_ClearChangeFlag clear it. Saving or loading a "PrncEx" file of
// its own, a snapshot and a restore do not make the state saved in the
// vocabulary, so they leave it set where it was set (Load and Restore set
// it when the state now differs from what the vocabulary last wrote).
//
// Formats: the PRNC_EXPTNS stream with all three parts (PrncEx.h): the
// table, the information text, then
//   offset  size   content
//   0       4      count, int32 (0 <= count <= the table's pair count)
//   4       4 × n  the visible table indexes, int32, strictly ascending
// The list is read only when more than 4 bytes remain after the
// information text. "PrncEx" files have the signature "PrncEx", version
// 100, and hold the stream PRNC_EXPTNS. The text export covers the visible
// entries only, in UTF-8 without a byte-order mark (encoding code 33).
//
// Results: failures return 0, -1 or null as each declaration says and write
// a "[Failed] " line on trace channel 1; the table and the list stay
// consistent with each other after every failure.
//
// Concurrency: main thread only.
#pragma once

class CFSFile;
class CFSStreamBuffer;

enum {
    // The visible list grows by this many entries.
    kPrncExUWListStep = 32
};

// ---------------------------------------------------------------------------
// The visible list

// Adds a word: an absent word goes into the table (hidden with visible
// clear, visible with it set); a hidden word stays hidden with visible clear
// (its table index is returned) and becomes visible with the new
// pronunciation with visible set. Returns the table index (visible clear) or
// the visible position (visible set); -1 for a word already visible, a null
// argument, or when the table or the list cannot grow.
int PrncExUW_Add(const unsigned short *word, const unsigned short *pronunciation, int visible);
// The position of a table index in the visible list, or -1 (also for an
// index outside the table).
int PrncExUW_GetVisibleIndexOfIndex(int tableIndex);
// Makes a table index visible; its position, or -1 for an index outside the
// table, one already visible, or when the list cannot grow.
int PrncExUW_AddIndexToVisibleList(int tableIndex);
// Whole-word search ignoring case: the table index, or with visible set the
// visible position (-1 when the word is hidden or absent).
int PrncExUW_Find(const unsigned short *word, int visible);
// The table's scroll lookup (PrncEx_FindWrdIndexForScroll). With visible
// set: the position of the first visible entry whose table index is not
// below the one found, and *found (may be null) is 1 only when the exact
// word exists and is visible.
int PrncExUW_FindForScroll(const unsigned short *prefix, int *found, int visible);
// Visible count (visible set) or table count.
int PrncExUW_ItemCount(int visible);
// Map the index and forward to PrncEx.h; strings are owned by the table.
const unsigned short *PrncExUW_GetWrdStrAt(int index, int visible);
const unsigned short *PrncExUW_GetPrncStrAt(int index, int visible);
int PrncExUW_SetPrncStrAt(int index, const unsigned short *pronunciation, int visible);
int PrncExUW_MarkForRemoveAt(int index, int visible);
// Removes one entry from the table and, when it was visible, from the list.
// 1, or 0 when there is no such entry or the table removal fails (nothing
// changes then).
int PrncExUW_RemoveAt(int index, int visible);
// Removes every entry with a remove mark, from the first one on. 1, or 0 at
// the first removal that fails.
int PrncExUW_RemoveAllMarked();
// visible clear: empties the table (its result). visible set: removes every
// visible entry from the table, last to first; 1, or 0 when one removal
// failed. The list ends empty in both cases.
int PrncExUW_RemoveAll(int visible);
// Replaces the word and (when not null) the pronunciation of an entry; the
// entry may move to another table index and keeps its visibility. On a
// move, *newIndex (may be null) is the new visible position (visible set)
// or the new table index; without a move, -1 with visible set and the table
// index otherwise. 1, or 0 for a null word or when the table refuses.
int PrncExUW_ReplaceAt(int index, const unsigned short *word, const unsigned short *pronunciation,
                       int *newIndex, int visible);

// 8-bit forms: arguments widened (ISO-8859-1), results narrowed into
// module-static strings valid until the next call of the same function.
// -1 for a null argument.
int PrncExUW_AddA(const char *word, const char *pronunciation, int visible);
// Null when the index has no entry.
const char *PrncExUW_GetTmpWrdStrAtA(int index, int visible);
const char *PrncExUW_GetTmpPrncStrAtA(int index, int visible);
// 0 for a null pronunciation.
int PrncExUW_SetPrncStrAtA(int index, const char *pronunciation, int visible);
// A null argument is passed on as null (a null word fails).
int PrncExUW_ReplaceAtA(int index, const char *word, const char *pronunciation, int *newIndex,
                        int visible);

// The table's changed flag or the list's; see the header.
int PrncExUW_IsChanged();
// Clears both.
void PrncExUW_ClearChangeFlag();
// Marks the state changed (for a vocabulary save that failed after writing
// it).
void PrncExUW_SetChangeFlag();

// ---------------------------------------------------------------------------
// Storage

// Writes the whole PRNC_EXPTNS stream (table, information text, list) and
// clears the changed state. 0, or the first error code (7 when none).
int PrncExUW_Serialize(CFSStreamBuffer &buffer);
// Reads the stream: the table and the information text, then the list when
// more than 4 bytes remain. Clears the changed state. 1, or 0 for damaged
// data (a count beyond the bytes left, an index outside the table, indexes
// out of order): the table, the information text and the list are then
// empty.
int PrncExUW_Deserialize(CFSStreamBuffer &buffer);
// Appends a stream of that name ("PRNC_EXPTNS" for null) to an open,
// writable container and serialises the state into it. 0, or an error code
// (7 when none is known).
int PrncExUW_AppendStream(CFSFile *file, const char *name);
// Reads the stream of that name ("PRNC_EXPTNS" for null) of an open
// container. 1, or 0.
int PrncExUW_ReadStream(CFSFile *file, const char *name);
// Saves the state as a "PrncEx" file (UTF-16 path), replacing the file only
// when the whole save succeeded. 0, or an error code (7 when no other is
// known).
int PrncExUW_Save(const unsigned short *path);
// Loads the state from a "PrncEx" file of version 100 (UTF-16 path). 1, or
// 0 with the table, the information text and the list emptied.
int PrncExUW_Load(const unsigned short *path);
// Adds the pairs of a text file (UTF-16 path) as visible entries
// (PrncExUW_Add with visible set); the table is not emptied. 1 at the end
// of the file; 0 for a missing or wrong header, a line that cannot be read
// or split, or a word already visible (entries added before stay).
int PrncExUW_Import(const unsigned short *path);
// Writes the header and the visible entries in list order, UTF-8 without a
// mark (UTF-16 path). 1, or 0 when the file cannot be created, a line does
// not fit 1022 units or cannot be written, or the file cannot be completed.
int PrncExUW_Export(const unsigned short *path);
// Merges a "PrncEx" file (UTF-16 path, version 100) into the user's list:
// its new words and the hidden words it gives another pronunciation become
// visible; hidden words it leaves as they were stay hidden. Remove marks are
// all cleared. 1, or 0 (what was merged before a failure stays, and the
// list matches the table).
int PrncExUW_Merge(const unsigned short *path);

// Replaces any snapshot by the serialised state; 1, or 0 when serialising
// failed (there is then no snapshot).
int PrncExUW_Backup();
// Replaces the state by the snapshot; 0 without one or when it cannot be
// read.
int PrncExUW_Restore();
// Frees the snapshot.
void PrncExUW_ClearBackup();
