// Candidate generation: turns the typed partial word (the context) and the
// words before it into a ranked list of prediction records (PredRecord.h).
// Five sources offer their candidates, in this order, to one bounded list:
// next words that follow the previous words in the bigram data,
// completions from the dictionaries, topic words of the topic companion,
// flexible-spelling suggestions (SpellSug.h) and phonetic candidates
// (Phon.h). For English text the entry runs the pipeline a second time on
// the part of the context after its last hyphen.
//
// Inputs of one prediction:
//   previous words  the longest run of previous words the dictionary holds
//                   as a phrase, at most 45 units, possibly empty; it is
//                   split at the starts of its words (at most 16), phrase k
//                   running from the k-th start to the end
//   context         the partial word before the caret, at most 45 units,
//                   possibly empty
//   list            records with their capacity (20 from the prediction
//                   front) and count
//   options         kPredOpt... bits below
//
// The module keeps no state between calls except g_dwTotalBaseFreq.
// Trace lines go to channel 1. Concurrency: main thread only; the shared
// bigram iterator is started, walked and stopped within each source.
#pragma once

#include "prediction/PredRecord.h"

class CBigramIterator;
struct TVXDictInfo;

// Option bits.
enum {
    kPredOptNextWords = 0x01,      // next words of the previous words
    kPredOptOutsideVocab = 0x02,   // words outside the user's vocabulary (completions, and
                                   // phonetic candidates without the vocabulary test)
    kPredOptInVocab = 0x04,        // completions from the user's vocabulary
    kPredOptParsePrevious = 0x08,  // parse the previous words; spelling suggestions may use the
                                   // previous word's bigram data
    kPredOptSpelling = 0x10,       // spelling suggestions
    kPredOptPhonetic = 0x20        // phonetic candidates
};

enum {
    // Longest context and previous-words string, in units.
    kPredMaxContextUnits = 45,
    // Word starts kept from the previous-words string.
    kPredMaxPrevWordStarts = 16
};

// The sum of the base frequencies of the completions the last
// main-dictionary pass selected (unsigned 32-bit, reset by each pass).
extern unsigned int g_dwTotalBaseFreq;

// The English entry: the pipeline, and for English text with a hyphen after
// its first unit a second run on the part after the last hyphen, whose
// predictions (marked AfterHyphen and prefixed with the text up to the
// hyphen) replace the spelling suggestions of the first run. Nonzero on
// success with the list sorted best first and *count set; 0 on failure.
int pred_GetPredictions(const unsigned short *prevWords, const unsigned short *context,
                        PREDICTIONRESULTS *list, unsigned int recordSize, unsigned int capacity,
                        unsigned int options, unsigned int *count);

// pred_GetPredictions for a list of which only the first nShown records
// are shown (nShown at most capacity): the phonetic search is left out
// when none of its words could rank among them. The shown records are
// those pred_GetPredictions gives; the later ones may differ.
int pred_GetPredictionsShown(const unsigned short *prevWords, const unsigned short *context,
                             PREDICTIONRESULTS *list, unsigned int recordSize,
                             unsigned int capacity, unsigned int options, unsigned int nShown,
                             unsigned int *count);

// The pipeline, same arguments and result. Fails (0) for a record size
// other than 152, a context over 45 units, a companion context search that
// fails or a phonetic search that reports failure (the list the other
// sources built is then kept, sorted and cleaned as usual).
int pred_GetPredictions_(const unsigned short *prevWords, const unsigned short *context,
                         PREDICTIONRESULTS *list, unsigned int recordSize, unsigned int capacity,
                         unsigned int options, unsigned int *count);

// Offers the next words of prevWordId found in dict (the main or the user
// dictionary) that begin with the lower-cased context (any with an empty
// one); wordsInPhrase becomes their NPW. 1 when the bigram data of the word
// could be read, else 0.
int FindNextWordPredictions(TVXDictInfo *dict, unsigned int prevWordId, int wordsInPhrase,
                            const unsigned short *context, PREDICTIONRESULTS *list,
                            unsigned int capacity, unsigned int *count);

// Offers the completions of the lower-cased context from both dictionaries
// (the user dictionary as the lock mode allows) as options 0x02 and 0x04
// select, and sets g_dwTotalBaseFreq.
void FillListFromMainDictionary(const unsigned short *context, PREDICTIONRESULTS *list,
                                unsigned int capacity, unsigned int options, unsigned int *count);

// Fills starts (kPredMaxPrevWordStarts pointers into prevWords) with the
// starts of its words and *startCount with their number. 1, or 0 for null
// arguments (*startCount 0).
int ParsePrevWordString(const unsigned short *prevWords, const unsigned short **starts,
                        int *startCount);

// Looks the word or phrase up (best spelling, main dictionary and, as the
// lock mode allows, the user dictionary). 1 with its id and whether it is a
// spelling-only word; else 0 with id 0. *deleted is always 0. Any
// out-parameter may be null.
int GetWordInfo(const unsigned short *word, unsigned int *id, int *deleted, int *spellingOnly);

// Writes length units of source into dest, lower-cased first when
// lowerCase is nonzero, each without its accent (canonical, then ISO
// 8859-1), and a terminator. 1, or 0 with a trace line for a null source
// or dest, a length below 1, a dest size below 1 or a length not below the
// dest size.
int ChangeToLowerCaseAndRemoveAccents(const unsigned short *source, int length, int lowerCase,
                                      unsigned short *dest, int destSize);

// The companion's weight of a topic word: totalBaseFreq x topicFreq x 50 /
// totalMatchingFreq / 100 plus halfOf / 2, computed without overflow and
// held at 0xFFFF when larger. 0 when totalMatchingFreq is 0.
unsigned short CompanionWeightedFreq(unsigned int totalBaseFreq, unsigned int topicFreq,
                                     unsigned int totalMatchingFreq, unsigned short halfOf);
