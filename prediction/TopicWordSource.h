// Topic words of the topic companion as the prediction engine reads them
// (prefix TWSrc_).
//
// The companion link belongs to the controller, above the engine. The link
// hands the engine its topic-word table by installing a TopicWordSource when
// it starts and removing it when it stops; tests install their own. Without
// a source the companion is not engaged and its table is empty: a context
// search marks nothing and every lookup answers as for an empty table.
//
// Topic-word flags: bit 0 (1) the word holds an upper-case letter and is
// compared without regard to case; bit 1 (2) the word matches the current
// context (set by the context search).
//
// Concurrency: main thread only.
#pragma once

enum {
    kTWSrcFlagCaseless = 0x01,  // the word holds an upper-case letter
    kTWSrcFlagMatching = 0x02   // the word begins with the current context
};

// The companion link's answers; every member must be set.
struct TopicWordSource {
    // Whether prediction draws on the companion's topic words.
    int (*isEngaged)();
    // Marks the topic words that begin with the lower-cased context, counts
    // them and sums their frequencies; 0 for a null context, else 1.
    int (*contextSearch)(const unsigned short *context);
    // The counters of the last context search.
    int (*getNumOfMatchingWords)();
    unsigned int (*getTotalMatchingFreq)();
    // The number of topic words; the word at index k (owned by the link,
    // null outside the table), its flags and its frequency.
    int (*getNumOfTopicWords)();
    const unsigned short *(*getTopicWordAt)(int k);
    unsigned int (*getFlagsAt)(int k);
    unsigned int (*getFreqAt)(int k);
    // 1 when word equals a topic word ignoring case (with onlyMatching, only
    // among the words the last context search marked), with its frequency in
    // *frequency (may be null; set to 0 first).
    int (*findTopicWord)(const unsigned short *word, int onlyMatching, unsigned int *frequency);
};

// Installs source (copied) as the engine's topic words; null removes the
// installed one. 1, or 0 (nothing changes) when a member of source is null.
int TWSrc_Install(const TopicWordSource *source);

// The installed source's answers, or those of an empty table.
int TWSrc_IsEngaged();
int TWSrc_ContextSearch(const unsigned short *context);
int TWSrc_GetNumOfMatchingWords();
unsigned int TWSrc_GetTotalMatchingFreq();
int TWSrc_GetNumOfTopicWords();
const unsigned short *TWSrc_GetTopicWordAt(int k);
unsigned int TWSrc_GetFlagsAt(int k);
unsigned int TWSrc_GetFreqAt(int k);
int TWSrc_FindTopicWord(const unsigned short *word, int onlyMatching, unsigned int *frequency);
