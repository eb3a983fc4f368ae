// Abbreviation expansions: the one abbreviation table of the running program.
// Each entry maps an abbreviation (the source) to its expansion (the
// destination), which may span several lines. The user types the short form
// and the program replaces it with the expansion.
//
// Design. The table is a string-pair table (CStrTranslate, StrTranslate.h)
// held as module state for the whole process. Abbreviations that differ only
// in case are separate entries; an abbreviation is never empty. Indexes are
// table indexes in source order. Line breaks inside an expansion are stored
// as CR LF.
//
// ABBV_EXP stream (a stream of the vocabulary file): exactly the
// STRING_TRANSLATE form of Trans.h, nothing after it (integers
// little-endian; n pairs, c source units and d destination units, each
// count including every string's NUL):
//   offset          size  content
//   0               4     n, int32
//   4               4     c, int32
//   8               1     character width, 2
//   9               n     flag byte of each abbreviation
//   9 + n           2c    the abbreviations in table order, each with its NUL
//   9 + n + 2c      4     d, int32
//   13 + n + 2c     1     character width, 2
//   14 + n + 2c     2d    the expansion of each abbreviation, each with its NUL
//
// Abbreviation text file (extension "abb"), in any encoding the text-file
// layer reads (TFIO.h); export writes the encoding the caller gives:
//   line 1      "Grovinex!2.0": split at '!' into exactly two fields, the
//               first "Grovinex", the second "2.0" or "1.0" (read alike);
//               only the first kAbbvExHeaderUnits units of it are read
//   then pairs  an abbreviation line, then its expansion line, in which
//               "<ENTER>" stands for a line break (CR LF); a last
//               abbreviation line without an expansion line is ignored
//
// Traces go to channel 1; failures begin "[Failed] ".
//
// Concurrency: main thread only.
#pragma once

class CFSFile;
class CFSStreamBuffer;

// Name of the table's stream in the vocabulary file.
#define ABBVEX_STREAM_NAME "ABBV_EXP"

enum {
    // Units of the header line that are read (the rest is dropped).
    kAbbvExHeaderUnits = 62,
    // Units of the work buffer of the text import and export, terminator
    // included.
    kAbbvExWorkUnits = 1048576,
    // Longest line the import accepts, in units (terminator excluded); a
    // longer line fails the import.
    kAbbvExMaxLineUnits = 524287
};

// ---------------------------------------------------------------------------
// Reading entries. Pointers returned are owned by the table and stay valid
// until it next changes.

// Number of entries.
int AbbvEx_ItemCount();
// The abbreviation / expansion at index, or null for an index outside the
// table.
const unsigned short *AbbvEx_GetAbbvAt(int index);
const unsigned short *AbbvEx_GetExpAt(int index);
// The abbreviation at index in upper case (full mapping, FlexStr.h), in a
// module-static string valid until the next call of this function; null
// when the index has no entry.
const unsigned short *AbbvEx_GetTmpAbbvAllUpperCaseAt(int index);
// The table's search: the leftmost abbreviation matching text (exactly when
// caseSensitive is set, else ignoring case; whole set: the whole
// abbreviation, clear: an abbreviation that begins with text). Index or -1.
int AbbvEx_FindAbbv(const unsigned short *text, int caseSensitive, int whole);
// The index where prefix stands or would be inserted (at most the count);
// *found (may be null; set to 0 first) becomes 1 when the exact
// abbreviation exists.
int AbbvEx_FindAbbvIndexForScroll(const unsigned short *prefix, int *found);

// ---------------------------------------------------------------------------
// Changing entries (the table copies the strings it is given)

// Adds the pair without replacement: an abbreviation already present with
// another expansion is refused. The pair's index, or -1 (null or empty
// abbreviation, null expansion, refused, out of memory).
int AbbvEx_Add(const unsigned short *abbreviation, const unsigned short *expansion);
// Removes the entry at index. 1, or 0 for an index outside the table.
int AbbvEx_RemoveAt(int index);
// Removes every entry. 1, or 0 when the table cannot be emptied.
int AbbvEx_RemoveAll();
// Sets the remove mark of the entry at index (marks live in memory only).
// 1, or 0 for an index outside the table.
int AbbvEx_MarkForRemoveAt(int index);
// Removes every marked entry; 1, or 0 at the first removal that fails.
int AbbvEx_RemoveAllMarked();
// Gives the entry at index a new expansion. 1, or 0 (index outside the
// table, null expansion, out of memory; the old expansion stays).
int AbbvEx_SetExpAt(int index, const unsigned short *expansion);
// Replaces the entry at index by the pair given (a new abbreviation moves
// it to its sorted place; a null expansion keeps the old one). *newIndex
// (may be null) receives its index afterwards. 1, or 0 (index outside the
// table, null abbreviation, an abbreviation that is another entry's).
int AbbvEx_ReplaceAt(int index, const unsigned short *abbreviation, const unsigned short *expansion,
                     int *newIndex);

// ---------------------------------------------------------------------------
// Changed flag: set by every change of an entry, cleared by writing and
// reading the table and by AbbvEx_ClearChangeFlag.

int AbbvEx_IsChanged();
// 1.
int AbbvEx_ClearChangeFlag();
// Marks the table changed (for a vocabulary save that failed after writing
// it). Returns 1, or 0 when memory runs out.
int AbbvEx_SetChangeFlag();

// ---------------------------------------------------------------------------
// Storage

// Writes the STRING_TRANSLATE form. 0, or the buffer's code (7 when it
// gives none).
int AbbvEx_Serialize(CFSStreamBuffer &buffer);
// Reads the STRING_TRANSLATE form; its pairs replace the table's. 1, or 0
// for damaged data (the table is then empty).
int AbbvEx_Deserialize(CFSStreamBuffer &buffer);
// Reads the stream of that name of an open container (ABBVEX_STREAM_NAME
// in the vocabulary file) into the table. 1, or 0 (the table is then
// empty, or unchanged when the stream cannot be opened).
int AbbvEx_ReadAbbvExStream(CFSFile *file, const char *name);
// Appends a stream of that name to a container open for writing and writes
// the table into it. 0, or the failing step's code (7 when there is none).
int AbbvEx_AppendAbbvExStream(CFSFile *file, const char *name);

// Replaces the table by the pairs of an abbreviation text file (UTF-8
// path). Each expansion has "<ENTER>" replaced by CR LF and is added with
// replacement, so an abbreviation read twice keeps the later expansion. The
// pairs are gathered in a table of their own, which replaces the old one
// only when the whole file was read: a failed import leaves the table as it
// was. Returns 1; 0 when the file cannot be opened, its header is wrong, a
// line holds more than kAbbvExMaxLineUnits units, a pair cannot be added
// (an empty abbreviation) or memory runs out.
int AbbvEx_Import(const char *path);
// Writes the table as an abbreviation text file (UTF-8 path) in the
// encoding given (TFIO.h codes): the header line, then for each entry the
// abbreviation and its expansion with every CR LF, lone CR and lone LF
// written as "<ENTER>". Lines are separated by CR LF; the last line is
// ended too when it is an empty expansion, so that it reads back. Returns
// 1; 0 when the file cannot be created, an entry lacks a string, a
// converted expansion does not fit kAbbvExWorkUnits, or a write fails (the
// file keeps the lines written so far).
int AbbvEx_Export(const char *path, unsigned int encoding);
