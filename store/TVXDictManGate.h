// Vocabulary manager, abbreviations and pronunciation exceptions (prefix
// TVXDictMan_, defined in TVXDictManGate.cpp): the vocabulary's abbreviation
// expansions and the user's pronunciation exceptions as the rest of the
// program reaches them, behind the lock mode.
//
// Concurrency: main thread only.
#pragma once

class CFSFile;

// ===========================================================================
// Lock-mode gate
//
// Thin functions over the abbreviation expansions (AbbvEx.h) and the
// pronunciation-exception user list (PrncExUW.h). A gated function first
// asks the lock mode (controller/lockmode/KXR.h) whether its feature is allowed:
// kKXRAbbvExp (10) for abbreviations, kKXRPrncExceptions (11) for
// pronunciation exceptions. Allowed, it forwards its arguments to the
// function of the same role and returns that function's result; refused,
// it returns the refusal value given below without calling anything, so
// that while a lock forbids a feature its list reads as empty and refuses
// changes (callers cannot tell a refusal from an empty list or a missing
// entry). Imports, exports, saves, snapshots and the vocabulary file's
// streams are not gated, and neither is the clearing of the pronunciation
// exceptions when a vocabulary is loaded or unloaded.
//
// Indexes are those of the module forwarded to. Pointers returned are owned
// by that module and stay valid until its table next changes (the
// upper-case abbreviation: until the next call).

// ---- Abbreviations (gated by kKXRAbbvExp; refusal value in brackets) ------

// Case-insensitive search for text as a whole abbreviation (whole set) or
// as the beginning of one; index or -1 [-1].
int TVXDictMan_AbbvExFind(const unsigned short *text, int whole);
// Where prefix stands or would be inserted; *found (may be null) is set
// when it exists [0].
int TVXDictMan_AbbvExFindForScroll(const unsigned short *prefix, int *found);
// Number of abbreviations [0].
int TVXDictMan_AbbvExGetAbbvCount();
// Abbreviation / expansion at i, or null [null].
const unsigned short *TVXDictMan_AbbvExGetAbbvAt(int i);
const unsigned short *TVXDictMan_AbbvExGetExpAt(int i);
// Abbreviation at i in upper case, in a module-static string valid until
// the next call, or null [null].
const unsigned short *TVXDictMan_AbbvExTmpGetAbbvAllUpperCaseAt(int i);
// New expansion at i; 1 or 0 [0].
int TVXDictMan_AbbvExSetExpAt(int i, const unsigned short *expansion);
// Adds the pair without replacement; 1 when added (or already present
// with that expansion), else 0 [0].
int TVXDictMan_AbbvExAdd(const unsigned short *abbreviation, const unsigned short *expansion);
// Removal; 1 or 0 [0].
int TVXDictMan_AbbvExRemoveAt(int i);
int TVXDictMan_AbbvExRemoveAll();
int TVXDictMan_AbbvExRemoveAllMarked();
int TVXDictMan_AbbvExMarkForRemoveAt(int i);

// ---- Abbreviations, not gated ------------------------------------------------

// Import or export of an abbreviation text file. path is UTF-16; its UTF-8
// form must fit kTVXDictManUTF8PathBytes with its terminator, else 0 (and
// nothing is read or written). 1 or 0 as AbbvEx_Import / AbbvEx_Export.
int TVXDictMan_AbbvExImport(const unsigned short *path);
int TVXDictMan_AbbvExExport(const unsigned short *path, unsigned int encoding);

// Bytes of the UTF-8 path handed to the abbreviation import and export,
// terminator included.
enum { kTVXDictManUTF8PathBytes = 256 };

// ---- Pronunciation exceptions (gated by kKXRPrncExceptions) ------------------
// visible set: indexes are positions in the user's visible list; clear:
// table indexes (PrncExUW.h).

// Adds the pair for the user; the index, or -1 [-1].
int TVXDictMan_PrncExAdd(const unsigned short *word, const unsigned short *pronunciation,
                         int visible);
// Case-insensitive whole-word search; index or -1 [-1].
int TVXDictMan_PrncExFind(const unsigned short *word, int visible);
// Scroll lookup; *found set when the word itself exists [0].
int TVXDictMan_PrncExFindForScroll(const unsigned short *prefix, int *found, int visible);
// Removal; 1 or 0 [0].
int TVXDictMan_PrncExMarkForRemoveAt(int i, int visible);
int TVXDictMan_PrncExRemoveAllMarked();
int TVXDictMan_PrncExRemoveAt(int i, int visible);
int TVXDictMan_PrncExRemoveAll(int visible);
// Number of entries [0].
int TVXDictMan_PrncExItemCount(int visible);
// Word / pronunciation at i, or null [null].
const unsigned short *TVXDictMan_PrncExGetWrdStrAt(int i, int visible);
const unsigned short *TVXDictMan_PrncExGetPrncStrAt(int i, int visible);
// New pronunciation at i; 1 or 0 [0].
int TVXDictMan_PrncExSetPrncStrAt(int i, const unsigned short *pronunciation, int visible);

// ---- Pronunciation exceptions, not gated ----------------------------------------

// Text import, export and merge of a "PrncEx" file (UTF-16 paths); the
// results of PrncExUW_Import, PrncExUW_Export and PrncExUW_Merge.
int TVXDictMan_PrncExImport(const unsigned short *path);
int TVXDictMan_PrncExExport(const unsigned short *path);
int TVXDictMan_PrncExMerge(const unsigned short *path);
// Saves a "PrncEx" file; 1 on success, else 0.
int TVXDictMan_PrncExSave(const unsigned short *path);
// Snapshot of the state, its restoring and its freeing (PrncExUW.h).
int TVXDictMan_PrncExBackup();
int TVXDictMan_PrncExRestore();
void TVXDictMan_PrncExClearBackup();
// The PRNC_EXPTNS stream of the vocabulary file: PrncExUW_AppendStream (0
// or a file-layer code) and PrncExUW_ReadStream (nonzero on success).
int TVXDictMan_PrncAppendStream(CFSFile *file, const char *name);
int TVXDictMan_PrncReadStream(CFSFile *file, const char *name);
// Empties the whole pronunciation-exception table and the visible list
// without asking the lock mode. The vocabulary loader calls it when a
// vocabulary is unloaded and when the vocabulary being loaded has no
// PRNC_EXPTNS stream, so that a lock never carries one user's exceptions
// into another vocabulary and its file. The result of
// PrncExUW_RemoveAll(0): 1, or 0 when the table cannot be emptied.
int TVXDictMan_PrncExUnload();
