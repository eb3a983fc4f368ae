// Pronunciation exceptions: the one table of the running program that tells
// the speech output how to say words and phrases the voices get wrong. Each
// entry maps a word or phrase (the source) to the text spoken instead (the
// pronunciation). The module rewrites a text with the table before it is
// spoken and maps positions in the rewritten text back to the text as
// written, so that the word being spoken can be highlighted in the user's
// text. It reads and writes the table as the PRNC_EXPTNS stream, as a
// "PrncEx" container file of its own and as a plain text file.
//
// Design. The table is a string-pair table (StrTranslate.h); a pair is
// addressed by its index in source order, and sources are looked up
// ignoring case. A rewrite scans the text once, growing a phrase candidate
// word by word while some source begins with it and keeping the longest
// candidate that is a source; each replacement whose length differs from
// the replaced text leaves a range node, and the nodes map positions back.
// The rewritten text, the nodes and the working copy of the input are
// module state, kept between calls: the result of one rewrite stays valid
// until the next, and mapping back always refers to the last rewrite.
//
// Range node (one per replacement whose length differs from the replaced
// text; nodes in increasing output start; positions and lengths in UTF-16
// units):
//   field         meaning
//   output start  position of the replacement in the rewritten text
//   output length length of the replacement
//   input start   position of the replaced text in the input text
//   input length  length of the replaced text
//   shift         total (replacement - replaced) length difference up to
//                 and including this node
//
// PRNC_EXPTNS stream (integers little-endian):
//   part  content                                        present
//   1     the table in the STRING_TRANSLATE form          always
//         (Trans.h)
//   2     the information text as a UTF-16 stream string  written by the user
//         (CFSStreamBuffer::WriteCFlexStringW)            list; read when bytes
//                                                         remain after part 1
//   3     int32 count, then count int32 table indexes in  written by the user
//         ascending order: the user's visible entries     list (PrncExUW.h)
// PrncEx_Save and PrncEx_AppendPrncExStream write part 1 only; PrncEx_Load,
// PrncEx_ReadPrncExStream and PrncEx_Merge read part 1 only and ignore
// what follows; PrncEx_Serialize and PrncEx_Deserialize handle parts 1
// and 2.
//
// "PrncEx" file: a container file (CFSFile.h) with the signature "PrncEx"
// unless the caller gives another, version 100 unless the caller gives
// another, holding the one stream PRNC_EXPTNS. Such files carry the
// extension "pxn".
//
// Text file ("pnx"), in any encoding the text-file layer reads (TFIO.h):
//   line 1      "Vocalimbre!2.0": split at '!' into exactly two fields,
//               compared exactly with "Vocalimbre" and "2.0"; only its
//               first 62 units are read
//   each other  the word or phrase and its pronunciation, joined and split
//   line        with ',' (UCS2Fields.h); lines are read up to 1022 units; a
//               line that does not split into exactly two fields is skipped
//
// Results: failures return 0, -1 or null as each declaration says and write
// a "[Failed] " line on trace channel 1. Pointers returned are owned by the
// module.
//
// Concurrency: main thread only. The rewritten text and the range nodes are
// shared module state, so a second rewrite must not start while a result is
// still in use.
#pragma once

class CFSFile;
class CFSStreamBuffer;

// Signature of the "PrncEx" file, its version and its stream.
#define PRNCEX_DEFAULT_FILE_SIGN "PrncEx"
#define PRNCEX_STREAM_NAME "PRNC_EXPTNS"
enum { kPrncExFileVersion = 100 };

enum {
    // Units of the text file's header line that are read.
    kPrncExHeaderUnits = 62,
    // Longest line of the text file, in units (export and import).
    kPrncExLineUnits = 1022,
    // Longest word the word-by-word rewrite looks up, in units.
    kPrncExMaxWordUnits = 255,
    // The working copy of the input grows by this many units.
    kPrncExWorkStepUnits = 128,
    // The range-node array grows by this many nodes.
    kPrncExNodeStep = 16
};

// ---------------------------------------------------------------------------
// Rewriting and mapping back

// Rewrites text (terminated UTF-16) with the table: the longest phrase or
// word that is a source (whole words by the word-delimiter class of
// UCS2Map.h, compared ignoring case) is replaced by its pronunciation as
// stored; everything else is copied. Clears and rebuilds the range nodes.
// Returns the rewritten text, owned by the module and valid until the next
// rewrite; null for a null text or when memory runs out.
const unsigned short *PrncEx_ApplyPrncExptns(const unsigned short *text);
// The word-by-word form: every word of up to 255 units is looked up whole
// (ignoring case) and replaced when found; longer words and the delimiters
// are copied. Same results and range nodes as PrncEx_ApplyPrncExptns.
const unsigned short *PrncEx_ApplyPrncExptns1(const unsigned short *text);
// The 8-bit form: text widened (bytes read as ISO-8859-1), rewritten with
// PrncEx_ApplyPrncExptns, and the result narrowed to its low bytes. The
// result is a module-static string valid until the next call; null for a
// null text or on failure.
const char *PrncEx_ApplyPrncExptnsA(const char *text);

// Maps the range (outputStart, outputLength) of the last rewritten text back
// to the input text. *inputStart is required; inputLength and repeated may
// be null. Outside the replacements a position moves by the shift of the
// replacements before it; a position within a replacement (its end
// included) gives the whole replaced text, marked repeated unless it is the
// replacement's first unit. A range that lies within the rewritten text
// maps to a range within the input text. Returns 1; 0 (with a trace line)
// without inputStart.
int PrncEx_RetrivOrgnRange(int outputStart, int outputLength, int *inputStart, int *inputLength,
                           int *repeated);
// No nodes and a zero shift: mapping back becomes the identity.
void PrncEx_ClearRangeMap();

// ---------------------------------------------------------------------------
// The table. Indexes are table indexes in source order. Strings returned are
// owned by the table and valid until it next changes.

// Adds a pair. -1 when the word is already present (ignoring case), for a
// null or empty word, a null pronunciation or when memory runs out; else the
// new index.
int PrncEx_Add(const unsigned short *word, const unsigned short *pronunciation);
// 1, or 0 for an index outside the table.
int PrncEx_RemoveAt(int index);
// Empties the table. 1, or 0 when that fails.
int PrncEx_RemoveAll();
// Sets the remove mark of the pair at index. 1, or 0 outside the table.
int PrncEx_MarkForRemoveAt(int index);
// Removes every marked pair. 1, or 0 at the first removal that fails.
int PrncEx_RemoveAllMarked();
// Sets (on nonzero) or clears the remove mark at index; 1, or 0 outside the
// table.
int PrncEx_SetFlagAt(int index, int on);
// 1 when the pair at index is marked, else 0.
int PrncEx_IsFlagSetAt(int index);
// Clears every remove mark. 1.
int PrncEx_ClearFlagAll();

// Number of pairs.
int PrncEx_ItemCount();
// The source / the pronunciation at index, or null.
const unsigned short *PrncEx_GetWrdStrAt(int index);
const unsigned short *PrncEx_GetPrncStrAt(int index);
// Gives the pair at index a new pronunciation. 1, or 0 (index outside the
// table, null text, out of memory).
int PrncEx_SetPrncStrAt(int index, const unsigned short *pronunciation);
// Changes the word and (when not null) the pronunciation of the pair at
// index; the pair may move to another index, given in *newIndex (may be
// null). 1, or 0 (index outside the table, null word, a word that is another
// pair's, out of memory).
int PrncEx_ReplaceAt(int index, const unsigned short *word, const unsigned short *pronunciation,
                     int *newIndex);
// Index of the first source equal to word (whole set) or beginning with it
// (whole clear), ignoring case; -1 when none.
int PrncEx_FindWrdStrIndex(const unsigned short *word, int whole);
// The index where prefix stands or would be inserted (0 to the count);
// *found (may be null) is 1 when the exact source exists.
int PrncEx_FindWrdIndexForScroll(const unsigned short *prefix, int *found);
// The table's changed flag (set by every change of a pair, cleared by
// writing and reading the table).
int PrncEx_IsChanged();
void PrncEx_ClearChangeFlag();

// The information text stored with the table: null when empty.
const unsigned short *PrncEx_GetInfoStr();
// 1, or 0 for a null text (the text is then unchanged).
int PrncEx_SetInfoStr(const unsigned short *text);
void PrncEx_ClearInfoStr();

// 8-bit forms: arguments widened (ISO-8859-1), results narrowed to the low
// byte of each unit into module-static strings valid until the next call of
// the same function.
// -1 for a null argument, else PrncEx_Add's result.
int PrncEx_AddA(const char *word, const char *pronunciation);
// Null when the index has no entry.
const char *PrncEx_GetTmpWrdStrAtA(int index);
const char *PrncEx_GetTmpPrncStrAtA(int index);
// 0 for a null text, else PrncEx_SetPrncStrAt's result.
int PrncEx_SetPrncStrAtA(int index, const char *pronunciation);
// 0 for a null word; a null pronunciation is passed on as null.
int PrncEx_ReplaceAtA(int index, const char *word, const char *pronunciation, int *newIndex);

// ---------------------------------------------------------------------------
// Storage

// Writes parts 1 and 2 of PRNC_EXPTNS. 0, or the first error code (7 when
// the buffer gives none). Clears the table's changed flag.
int PrncEx_Serialize(CFSStreamBuffer &buffer);
// Reads part 1 and, when bytes remain, part 2 (else the information text
// becomes empty). 1, or 0 for damaged data; the table and the information
// text are then empty.
int PrncEx_Deserialize(CFSStreamBuffer &buffer);
// Reads part 1 from the stream of that name ("PRNC_EXPTNS" for null) of an
// open container. 1, or 0 (the table is then empty, or unchanged when the
// stream cannot be opened).
int PrncEx_ReadPrncExStream(CFSFile *file, const char *name);
// Appends a stream of that name ("PRNC_EXPTNS" for null) holding part 1 to a
// container open for writing. 0, or an error code (7 when none is known).
int PrncEx_AppendPrncExStream(CFSFile *file, const char *name);
// Loads a "PrncEx" file (UTF-16 path; signature: "PrncEx" for null or empty;
// version: checked when nonzero) into the table. 1, or 0 with the table
// emptied.
int PrncEx_Load(const unsigned short *path, const char *signature, unsigned int version);
// Saves the table as a "PrncEx" file (version 100 when 0 is given),
// replacing the file only when the whole save succeeded. 0, or an error code
// (7 when no other is known).
int PrncEx_Save(const unsigned short *path, const char *signature, unsigned int version);
// Adds every pair of a "PrncEx" file, in its order, with replacement (an
// existing word takes the file's pronunciation). *count (may be null)
// receives the number of pairs in the file (0 when it cannot be read). 1, or
// 0 (pairs added before a failing add stay).
int PrncEx_Merge(const unsigned short *path, const char *signature, unsigned int version,
                 int *count);
// Empties the table and the information text.
void PrncEx_Unload();

// Replaces the table by the pairs of a text file (UTF-8 path). The table
// changes only when the whole file has been read: 1, or 0 with the table as
// it was (a missing or wrong header, a line that cannot be read or split, a
// pair that cannot be added).
int PrncEx_Import(const char *path);
// Writes the header and every pair in table order in the encoding given
// (TFIO.h codes; UTF-8 path). 1, or 0 when the file cannot be created, a
// line does not fit 1022 units or cannot be written, or the file cannot be
// completed (what was written stays).
int PrncEx_Export(const char *path, int encoding);
