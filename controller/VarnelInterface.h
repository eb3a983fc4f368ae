// Topic companion link (prefix VLIF_): the main program's side of the link
// with the topic companion, which pushes topic word lists for a seed text.
// The prediction engine reads the companion's topic words through the
// functions below: whether the companion is engaged, the marking of the
// topic words that begin with the word being typed, and the words with
// their flags and frequencies.
//
// The link itself (ports, launch, messages) is not part of this build: the
// companion is never engaged and its topic-word table is empty, so every
// query below gives the answer of an empty table.
//
// Topic-word flags: bit 0 (1) the word holds an upper-case letter and is
// compared without regard to case; bit 1 (2) the word matches the current
// context (set by VLIF_ContextSearch).
//
// Concurrency: main thread only.
#pragma once

enum {
    kVLIFFlagCaseless = 0x01,  // the word holds an upper-case letter
    kVLIFFlagMatching = 0x02   // the word begins with the current context
};

// Whether prediction draws on the companion's topic words: 0 in this build.
int VLIF_IsVarnelEngaged();

// Marks the topic words that begin with the lower-cased context, counts
// them and sums their frequencies. 0 for a null context (the counters
// become 0), else 1.
int VLIF_ContextSearch(const unsigned short *context);
// The counters of the last context search.
int VLIF_GetNumOfMatchingWords();
unsigned int VLIF_GetTotalMatchingFreq();

// The number of topic words; the word at index k (owned by the module,
// null outside the table), its flags and its frequency (0 outside the
// table).
int VLIF_GetNumOfTopicWords();
const unsigned short *VLIF_GetTopicWordAt(int k);
unsigned int VLIF_GetFlagsAt(int k);
unsigned int VLIF_GetFreqAt(int k);

// 1 when word equals a topic word ignoring case (with onlyMatching, only
// among the words the last context search marked), and *frequency (may be
// null; set to 0 first) receives its frequency; 0 for a null word or when
// none is equal.
int VLIF_FindTopicWord(const unsigned short *word, int onlyMatching, unsigned int *frequency);
