// Case evidence from a tagged corpus (prefix CorpusCase_): how often each
// spelling occurs inside sentences, where a capital letter says something
// about the word rather than about its place.
//
// The word list behind the English main dictionary keeps each word in the
// case it is written in most often; in film dialogue that turns many common
// words that often open a sentence ("What", "Well", "Maybe") into
// capitalised words, which prediction would then type with a capital in the
// middle of a sentence. A tagged corpus of edited text settles the case of
// such words: a capitalised word whose lower-case spelling occurs inside
// sentences more often than the capitalised one is an ordinary word.
//
// The corpus is read as TaggedCorpus.h describes: its training samples
// only.
//
// Counting. A token counts when it stands inside a sentence: not the first
// token of a line, and not right after one of the tokens "``", "(", ".",
// "?", "!", ":" (an opening quote, an opening bracket, a sentence end, a
// colon); tokens tagged as headline words (tag ending in "-hl") never count.
// Counts are kept per exact spelling.
//
// Word counts. Beside the case evidence, every token that holds a letter
// or a digit (sentence starts and headlines included, punctuation not) is
// counted under its lower-case spelling: how often a word is written in
// edited text, whatever its case and place (CorpusCase_WordCount).
//
// The handle is used by one thread.
#pragma once

// The counts of one corpus; defined in CorpusCase.cpp.
struct CorpusCase;

enum {
    // Longest word counted, in units; longer tokens are passed over.
    kCorpusCaseMaxWordUnits = 64
};

// A new, empty set of counts, owned by the caller (CorpusCase_Dispose);
// null when out of memory.
CorpusCase *CorpusCase_Create();
// Frees the counts and nulls *ph; null ph or *ph does nothing.
void CorpusCase_Dispose(CorpusCase **ph);

// Counts the tokens of one corpus line (terminated UTF-16). 1, or 0 for a
// null argument or when memory runs out (the line is then counted in part).
int CorpusCase_AddLine(CorpusCase *h, const unsigned short *line);

// Counts every training sample found in the folder at utf8Folder
// (TaggedCorpus_ReadTrainingLines). *nFiles (may be null)
// receives the number of samples read. 1 when at least one sample was read,
// else 0 (also for a null argument or when memory runs out).
int CorpusCase_ReadFolder(CorpusCase *h, const char *utf8Folder, int *nFiles);

// How often the exact spelling occurred inside sentences (0 for null).
unsigned long long CorpusCase_Count(const CorpusCase *h, const unsigned short *word);

// The number of tokens counted (0 for null).
unsigned long long CorpusCase_TokenCount(const CorpusCase *h);

// How often the word occurred in any case and place (see above; 0 for
// null).
unsigned long long CorpusCase_WordCount(const CorpusCase *h, const unsigned short *word);

// Calls fn for each word counted for CorpusCase_WordCount: its lower-case
// spelling (terminated UTF-16, valid during the call) and count, in no
// particular order. Null h or fn does nothing.
void CorpusCase_ForEachWord(const CorpusCase *h,
                            void (*fn)(void *context, const unsigned short *lower,
                                       unsigned long long count),
                            void *context);

// The number of word tokens counted for CorpusCase_WordCount (0 for null).
unsigned long long CorpusCase_WordTokenCount(const CorpusCase *h);
