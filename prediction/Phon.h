// Phonetic prediction (prefix Phon_): dictionary words that sound like the
// letters the user typed, found through the phonetic spelling data of the
// vocabulary's language. Candidate generation asks Phon_IsAvailable before
// it runs a search and merges the words that come back.
//
// The phonetic spelling data and its search are not part of this build:
// no data is ever available and a search lists no word.
//
// Concurrency: main thread only.
#pragma once

struct PREDICTIONRESULTS;

enum {
    // Records of the search's result array.
    kPhonMaxResults = 20
};

// The search's result array (kPhonMaxResults records, owned by the module),
// or null while the module holds none. The first *count records of the
// last search hold its words with their score S and rank.
extern PREDICTIONRESULTS *g_poPhoneticPredictionResults;

// 1 when phonetic data is loaded and the module is initialised; 0 in this
// build.
int Phon_IsAvailable();

// Searches for words that sound like word (3 to 14 units): ambiguous is
// candidate generation's first-letter flag, topRanks the number of score
// ranks to keep, anyWord nonzero to list words outside the current
// vocabulary too. *count receives the number of records listed. 1 on
// success, 0 on failure. Without data no word is listed: *count 0, 1.
int Phon_GetPhoneticPredictions(const unsigned short *word, int ambiguous, int topRanks, int *count,
                                int anyWord);
