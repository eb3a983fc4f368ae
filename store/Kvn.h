// Topic engine front: one set of functions that loads a language's topic
// data (topic database, allowed-word list, dialect normaliser, localisation
// map), runs a topic search for a seed text, keeps the search parameters
// (maximum number of topic words and generality percentage) and hands out
// the topic words. Everything below it (the database, the network, the
// extractor) is reached through it.
//
// Files of a language folder ("en_std" English, "fr_std" French):
//   MRVDB.dix, .dtb, .kix, .ktb   the topic database (MRVDiskMan.h)
//   extract_allow.str             the allowed words and phrases, a string
//                                 pool file
//   map_UKCA_to_US.csv (English), map_NewFr_to_TradFr.csv (French)
//                                 the dialect normaliser: source,destination
//                                 lines
//   map_USUK_to_CA.csv (English, dialect 2), map_USCA_to_UK.csv (English,
//   dialect 3), map_TradFr_to_NewFr.csv (French, dialects 4 and 6)
//                                 the localisation map of the results
// UK English (language 1, dialect 3) also gets a football-to-soccer table
// through which a whole seed is looked up before searching.
//
// States: empty -> a load -> loaded (Kvn_isLoaded) -> searches and
// parameter changes -> Kvn_unload (also the first step of every load).
// Returned strings belong to the module and stay valid until the next call
// that replaces them. Module state; all calls on one thread.
#pragma once

#include "MapCommon/FlexStr.h"

enum {
    kKvnDefaultMaxWords = 75,    // topic words kept at most, at start
    kKvnDefaultGenerality = 50,  // generality percentage, at start
    kKvnLongSeedUnits = 512      // a UK seed this long is searched unchanged
};

// Loads language (1 English, 2 French) with dialect from folder + "en_std"
// or "fr_std"; pathOut (pathOutSize units, optional) receives the language
// folder. 1, or 0 with nothing loaded: any failure, a missing folder or
// file, a path that does not fit pathOut, and any other language (which
// has no data).
int Kvn_LoadKalvoren(int language, int dialect, const char *folder, unsigned short *pathOut,
                     int pathOutSize);
int Kvn_LoadKalvoren_NoReturnPath(int language, int dialect, const char *folder);
// Loads the database, normaliser, allowed list and localisation map (file
// names; none for a null locMapFile) from one folder. 1 or 0 (nothing
// loaded).
int Kvn_loadDbFromFolderAbsolute(const unsigned short *folder, const unsigned short *allowedFile,
                                 const unsigned short *normFile, const unsigned short *locMapFile,
                                 int language, int dialect);
// Loads from full file paths; language and dialect stay. 1 or 0.
int Kvn_loadDbFromFolder(const unsigned short *folder, const unsigned short *allowedPath,
                         const unsigned short *normPath);
// Opens the topic network on folder + "/MRVDB". 1 or 0 (everything
// unloaded).
int Kvn_loadDbFromFolderA(const char *folder);
void Kvn_unload();
int Kvn_isLoaded();
// Empties the results and resets the network.
void Kvn_clear();

// Searches for seed; nonzero on success (then the seed is stored), 0 with
// the results cleared otherwise.
int Kvn_search(const unsigned short *seed);
int Kvn_searchA(const char *seed);
// Stores maxWords when > 0 and pct when 1 to 100, then re-marks the topic
// words of the last search; the filter's result.
int Kvn_setParams(int maxWords, unsigned pct);
void Kvn_getParams(int *maxWords, int *pct);
int Kvn_getNumTopicalWords();
const unsigned short *Kvn_getCurrentSeedText();
const char *Kvn_getCurrentSeedTextA();
const unsigned short *Kvn_currentDbPath();
const char *Kvn_currentDbPathA();

// The n-th topic word in alphabetical order, unmapped (owned by the
// database); null past the end.
const unsigned short *Kvn_getTopicalWordAt(int n);
// The n-th word mapped through the localisation map into out (size units),
// or copied without a map; a word whose mapping fails is copied unmapped.
// 1, or 0 (out empty when size > 0) past the end or when it does not fit.
int Kvn_getTopicalLocalizedWordAt(int n, unsigned short *out, int size);
// The n-th word in UTF-8, held until the next call; null past the end.
const char *Kvn_getTopicalWordAtA_tmp(int n);
// The n-th word in UTF-8 into out when its byte length is below size;
// *len (optional) = its byte length. 1 or 0.
int Kvn_getTopicalWordAtA(int n, char *out, int size, int *len);
// The topic words in alphabetical order, localised, joined by ","; with
// counts "word,count," pairs. Null when there are none.
const unsigned short *Kvn_getAllTopicalWordsInCSV(int withCounts);
const char *Kvn_getAllTopicalWordsInCSVA(int withCounts);
// Sets the extractor up with the module's normaliser and allowed list.
void KVN_setupExtraction();

// ---------------------------------------------------------------------------
// String and path helpers of the topic engine. New strings are malloc'd and
// freed by the caller.

// Removes in place the leading and trailing characters of the set space,
// tab, LF, CR, FF, VT, double quote and apostrophe; returns s.
char *trim(char *s);
int isSpecialCharacter(char c);
// The same on UTF-16 text, each unit tested by its low 8 bits.
unsigned short *wTrim(unsigned short *s);
// The whole unit belongs to the set.
int isSpecialCharacterW(unsigned short c);
// Non-empty, and the second character is ':' or the first '/' or '\'.
int isAbsolutePathW(const unsigned short *p);
int isAbsolutePathA(const char *p);
// The current folder as a new UTF-16 string, or null.
unsigned short *getCurrentPathW();
// Current folder + "/" + rel, new; null when rel or the folder is missing.
unsigned short *getFullPathFromRelativeW(const unsigned short *rel);
// A new copy of an absolute path; a relative or empty one is resolved
// against the current folder.
unsigned short *getFullPath(const unsigned short *p);
// Traces "[Failed] <msg>" and writes msg and a newline to standard error.
void outputErrorMessage(const char *msg);
