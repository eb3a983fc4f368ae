// Prediction records and their ranking: the one fixed-size record that
// every candidate word travels in, the relation that decides which of two
// candidates is shown first, the bounded candidate list that keeps the best
// candidates while the sources offer theirs, its sort, the filling of the
// word text, the copying of typed capitals onto the words, and the
// diagnostic dumps. The functions are free functions over arrays of
// records held by the caller; they keep no state of their own.
//
// A candidate list is an array of records with a capacity (the maximum
// number of predictions) and a count the caller holds as an unsigned 32-bit
// value. The list is not kept sorted while candidates are offered; a full
// list replaces its worst record in place.
//
// Record layout (152 bytes, no gaps; callers pass the size down and the
// pipeline refuses any other):
//   offset  size  field
//   0       4     position  DictPosition; 0x7FFFFFFF for a companion topic
//                           word that is in neither dictionary
//   4       4     ID        word id; for such a companion word its index in
//                           the companion's topic-word list; 0 for none
//   8       92    word      46 UTF-16 units: at most 45 and a terminator
//   100     2     B         base frequency (the word's own ranking weight)
//   102     2     U         user frequency, 0 to 255
//   104     2     NB        next-word frequency from the main bigram file
//   106     2     NU        next-word frequency from the adapted bigram file
//   108     4     O         edit distance between the typed text and the word
//   112     4     M         edit distance between their phonetic keys
//   116     20    key       10 units: the word's phonetic key (spelling
//                           suggestions), NUL-terminated; empty otherwise
//   136     4     flags     source bits (PREDICTIONRESULTS::NW ...)
//   140     4     NPW       words in the previous-word phrase that predicted
//                           this word; 1 for a spelling suggestion that is
//                           also a next word
//   144     4     S         score of the phonetic search
//   148     4     rank      rank of the phonetic search, 1 for the best group
// Fields a source does not set are 0; a record always starts zeroed.
//
// Trace lines go to channel 1. Concurrency: main thread only.
#pragma once

#include <cstddef>

#include "store/TVXDictManWords.h"

enum {
    // Units of a record's word buffer; words have at most 45 units.
    kPredWordUnits = 46,
    // Units of a record's key buffer.
    kPredKeyUnits = 10
};

struct PREDICTIONRESULTS {
    // Bits of flags.
    enum : unsigned int {
        NW = 0x01,            // a next word: it follows a previous word in the bigram data
        BackDict = 0x02,      // not in the user's current vocabulary
        SpellSug = 0x04,      // a spelling suggestion for the typed text
        DT = 0x08,            // one of the topic companion's topic words
        AfterHyphen = 0x10,   // predicts the part of the typed text after a hyphen
        fromPhonetic = 0x20,  // comes from the phonetic search
        // On a phonetic record: the typed letters begin a word of the
        // vocabulary, and the word is not the typed letters with one letter
        // left out or typed too many, so it goes after every completion.
        LettersGiveWord = 0x40,
        // On a phonetic record: the typed letters are themselves a word of
        // the same or a better sound rank, so this word is no better a
        // guess than they are and goes after every completion.
        NoBetterThanLetters = 0x80,
        // On a phonetic record: the typed letters begin a word of the main
        // dictionary (a completion is listed), so a sound match inside the
        // vocabulary goes before a completion outside it only when it is
        // one slip from them and of the best sound rank or more frequent.
        LettersBeginMainWord = 0x100
    };

    DictPosition position;
    unsigned int ID;
    unsigned short word[kPredWordUnits];
    unsigned short B;
    unsigned short U;
    unsigned short NB;
    unsigned short NU;
    int O;
    int M;
    unsigned short key[kPredKeyUnits];
    unsigned int flags;
    int NPW;
    int S;
    int rank;
};
static_assert(sizeof(PREDICTIONRESULTS) == 152, "a prediction record is 152 bytes");
static_assert(offsetof(PREDICTIONRESULTS, B) == 100, "B follows the word");
static_assert(offsetof(PREDICTIONRESULTS, O) == 108, "O follows NU");
static_assert(offsetof(PREDICTIONRESULTS, key) == 116, "key follows M");
static_assert(offsetof(PREDICTIONRESULTS, flags) == 136, "flags follow the key");
static_assert(offsetof(PREDICTIONRESULTS, rank) == 148, "rank ends the record");

// 1 when lhs ranks before rhs, -1 when rhs ranks before lhs, 0 for a tie.
// The relation need not be transitive; everything that orders records
// tests only for 1, so -1 and 0 act alike.
int ComparePredictions(const PREDICTIONRESULTS *lhs, const PREDICTIONRESULTS *rhs);

// Compares two pairs of distances in bands (edit distances 0-1, 2, 3 or
// more; key distances 0-2, 3 or more): 1 when the left pair ranks first,
// -1 when the right one does, else 0.
int DistanceCompare(int lhsO, int rhsO, int lhsM, int rhsM);

// The index of the best record from start to the end (the first of equal
// best records); start itself when start is negative, greater than the
// count, or the last index.
int FindHighestPrediction(int start, const PREDICTIONRESULTS *list, unsigned int count);
// The mirror: the worst record from start on.
int FindLowestPrediction(int start, const PREDICTIONRESULTS *list, unsigned int count);

// Orders the list best first: a selection sort with FindHighestPrediction,
// which defines the order because the relation need not be transitive.
void SortPredictionList(PREDICTIONRESULTS *list, unsigned int count);

// Offers candidate to the bounded list (capacity records, *count of them in
// use). A duplicate id replaces its listed record only when the candidate
// is a companion topic word and the listed one is not, or the candidate is
// phonetic and the listed one a plain spelling suggestion; a main word of
// base frequency 0, a word that cannot be filled in and a phrase the lock
// mode forbids are dropped. The candidate's word is filled in place. With
// room the candidate is appended; otherwise it overwrites the worst record
// when it ranks before it. 1 when the candidate was stored or compared for
// a place, 0 when it was dropped.
int AddTopFrequenciesToPredictionList(PREDICTIONRESULTS *candidate, PREDICTIONRESULTS *list,
                                      unsigned int capacity, unsigned int *count);

// Fills record->word from its position or, for a companion word
// (position kNoDictPosition), from the companion's list at index ID while the
// companion is engaged. 1, or 0 with a trace line when there is no word or
// it has 46 units or more (the word is then left as it was).
int FillInString(PREDICTIONRESULTS *record);

// 1 when the record's word contains a space.
int IsPhrase(const PREDICTIONRESULTS *record);

// Copies the capitals of typed onto the words of the list; once a record
// has changed, it and every later record take the stored capitals of their
// best dictionary entry after the first letter. Returns 1.
int MakeCaseChanges(const unsigned short *typed, PREDICTIONRESULTS *list, unsigned int count);

// Diagnostics on trace channel 1.
void PrintPrediction(const PREDICTIONRESULTS *record);
void PrintPredictions(const PREDICTIONRESULTS *list, unsigned int count);
void DumpPredictionList(const PREDICTIONRESULTS *list, unsigned int count);
