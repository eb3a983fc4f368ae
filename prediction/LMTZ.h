// Lemmatizer (prefix LMTZ_): maps an English word form to its base forms
// (geese -> goose, running -> run) and a base form to its inflected forms,
// by part of speech. Regular forms come from suffix-detachment rules per
// part of speech; irregular ones from exception lists (word form followed
// by its base forms, one line each, as the WordNet exception files write
// them), which are compiled once into a lemma data file and loaded from it.
// A caller may install a word test that decides which rule-made candidates
// are real words.
//
// Parts of speech are bit flags: kLmtzNoun 1, kLmtzVerb 2, kLmtzAdjective
// 4, kLmtzAdverb 8.
//
// Lemma data file: a container file (MapCommon/CFSFile.h) with the
// signature "LMA" and one stream "LEMMA_DATA":
//   content                                      form
//   the pool of every word of the exception      string pool (StrPl.h)
//   lists
//   for noun, verb, adjective, adverb in turn:   four arrays of uint16, each
//     forward map, forward index,                an int32 count and the items
//     reverse map, reverse index                 (TCArray, ClassObject.h)
// A forward record is (word index, n, n base-form indices), one per
// exception line; a reverse record is (base-form index, m, m inflected-form
// indices), one per distinct base form. Indices are positions in the pool;
// the two index arrays hold the offsets (in units) of the records of their
// map, sorted by the records' word index. Loading checks every offset,
// count and pool index against what the file holds, so a damaged file
// fails the load instead of being followed.
//
// Design: module-static state (the pool, four maps, the rule tables and the
// word test); Init loads, Deinit returns to the start state, compilation
// runs only while not initialised and returns to that state. Traces on
// channel 1. One caller at a time.
#pragma once

#include <cstdint>

enum {
    kLmtzNoun = 1,
    kLmtzVerb = 2,
    kLmtzAdjective = 4,
    kLmtzAdverb = 8,
    kLmtzMaxResults = 16,       // results of one call
    kLmtzResultUnits = 256,     // units of the result buffer, terminators included
    kLmtzMaxLineUnits = 511,    // longest exception line read, in units
    kLmtzMaxLineFields = 16,    // fields of one exception line (the rest are ignored)
    kLmtzMaxPoolIndex = 0xFFFE  // the largest pool index a map can hold
};

// The result of LMTZ_Lemmatize and LMTZ_Delemmatize: count results, each a
// terminated string inside buffer pointed to by results[i].
struct _LmtzEnum {
    int32_t count;
    const unsigned short *results[kLmtzMaxResults];
    unsigned short buffer[kLmtzResultUnits];
};

// The word test: nonzero when candidate (terminated) is a real word of the
// part of speech partOfSpeech (one flag).
typedef int (*LmtzIsWordFn)(const unsigned short *candidate, int partOfSpeech);

// Loads the lemma data file at the UTF-8 path and installs LMTZ_IsWord as
// the word test. 1 ("LMTZ_Init: Success!" traced); 0 ("[Failed] LMTZ_Init:
// Failed!" traced) for a null path, a missing, unreadable or damaged file,
// and when the module is already initialised (it is then released: a
// second Init leaves the module uninitialised).
int LMTZ_Init(const char *path);
// Releases the pool, empties the maps, clears the rule counts and the word
// test. Harmless when not initialised.
void LMTZ_Deinit();
// 1 when a lemma data file is loaded.
int LMTZ_IsInitialized();

// Sets the word test (null removes it: no rule-made candidate is then
// accepted).
void LMTZ_SetIsWordCallBack(LmtzIsWordFn test);
// The default word test: nonzero for every non-empty candidate.
int LMTZ_IsWord(const unsigned short *candidate, int partOfSpeech);

// The base forms of word for the parts of speech in partsOfSpeech (flags
// ORed), in the order noun, verb, adjective, adverb. An exception record of
// a part of speech gives exactly its listed base forms; otherwise the rules
// give candidates that the word test accepts (nouns: a one-letter word and
// a word ending in "ss" get none, a word ending in "ful" is its own base).
// Returns 1 with result filled; 0 with result->count 0 for a null argument,
// an empty word, an uninitialised module, or when the results exceed 16 or
// the 256-unit buffer.
int LMTZ_Lemmatize(const unsigned short *word, int partsOfSpeech, _LmtzEnum *result);

// The inflected forms of the base form word: the reverse exception records
// of the requested parts of speech and, with applyRules, the rule-made
// forms the word test accepts (asked with the adverb flag 8). Results and
// failures as for LMTZ_Lemmatize.
int LMTZ_Delemmatize(const unsigned short *word, int partsOfSpeech, _LmtzEnum *result,
                     int applyRules);

// Compiles the four exception files (UTF-8 paths; lines of a word form and
// its base forms separated by spaces) into a lemma data file at outPath.
// 1, or 0 when an argument is missing, the module is initialised (it is
// released), a file is missing or a folder, a line cannot be read, the pool
// needs an index above 0xFFFE, a map outgrows 16-bit offsets, or the file
// cannot be written (a previous file at outPath is then kept). The module
// is uninitialised afterwards in every case.
int LMTZ_MakeFileFromWordNetExcFiles(const char *nounFile, const char *verbFile,
                                     const char *adjectiveFile, const char *adverbFile,
                                     const char *outPath);
