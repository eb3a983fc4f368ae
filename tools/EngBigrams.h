// The English word-pair generator (prefix EngBigrams_): counts the pairs of
// consecutive words in the training samples of the tagged corpus
// (TaggedCorpus.h) and writes them as the main bigram file of the US
// English main dictionary through the store's writer (BigramFile.h), so
// ids, node words, block order and the index file are those the program
// reads.
//
// Files written beside the main dictionary (its path without extension):
//   "USEnglish.bgm"  main bigram file
//   "USEnglish.bgi"  its index file
//
// Words. Each token's word (the text before its tag) is looked up in the
// main dictionary: first in its exact spelling, then through the
// dictionary's best case match (TVXDict_FindItemBest: the entry without
// capital letters, else the first entry equal ignoring case), so that
// "The" opening a sentence is the word "the" and "GOVERNMENT" in a
// headline is "government", while "Paris" stays "Paris". A token that no
// entry matches, punctuation included, is an unknown word.
//
// Phrases. The main dictionary may hold phrases of two words (EngVocab.h).
// When two consecutive known words form one, the known word after them is
// also counted as a follower of the phrase; a phrase's block keeps the
// followers counted at least kEngBigramsPhraseMinFollowerCount times, so
// that two words of context are offered only where the training samples
// repeat them.
//
// Pairs. Two tokens form a pair when they follow each other on one line of
// a sample (a line is one sentence or heading) and both are known words.
// In the running text such words are separated by a single space: any
// token between them (a comma, a quotation mark, a sentence end, a number)
// separates them by more than a space and breaks the pair, and so does an
// unknown word. No pair crosses a line, so none crosses a sentence.
//
// Frequencies. The followers of one preceding word form one block; each
// follower's count c becomes its node frequency f in 1..255:
//   f = c                                 when the block's largest count
//                                         M is at most 255
//   f = max(1, round(255 * (c / M)^p))    otherwise, p kEngBigramsScalePower
// so that small counts stay as they were counted (comparable with the
// counts the user's writing adds, one per pair) and large blocks keep the
// order of their followers, the commonest at 255. The power below 1 keeps
// the rarer followers of a large block apart: in proportion (p = 1) every
// count under 1.5 * M / 255 became 1 (in the training samples a follower of
// "of" seen 46 times tied with one seen once), while the counts the user's
// writing adds still compete with them.
// Every pair counted is kept, also those seen once: the training samples
// give a main file of under two megabytes, small enough to keep whole.
//
// Blocks are written in ascending id order of the preceding word, the
// followers of each in ascending id order; dwMaxNodes is
// kEngBigramsMaxNodes, so the blocks of the few hundred commonest words
// (more followers than that) are permanent and stay in memory, and every
// other block is read when needed.
//
// Results: 0 success; 1 an input cannot be opened; 2 an input is damaged or
// holds nothing usable; 7 memory or a failed write. On failure a message
// says what failed.
//
// Used by one thread; the store modules it calls keep module state.
#pragma once

#include <string>

struct TVXDictInfo;

// The base name of the generated files (".bgm", ".bgi").
#define ENGBIGRAMS_BASE_NAME "USEnglish"

enum {
    // Node capacity of one cache block: blocks with more followers are
    // permanent.
    kEngBigramsMaxNodes = 100,
    // Fewest occurrences of a phrase's follower kept in its block.
    kEngBigramsPhraseMinFollowerCount = 2,
    // Longest word looked up, in units; a longer token is an unknown word.
    kEngBigramsMaxWordUnits = 64
};

// Power of the frequency scaling of large blocks (see above).
constexpr double kEngBigramsScalePower = 0.8;

// What a run is given.
struct EngBigramsOptions {
    const char *mainDictPath;  // the main dictionary file, UTF-8 path; the
                               // bigram files go beside it
    const char *corpusFolder;  // the tagged corpus samples
};

// What a run did.
struct EngBigramsFigures {
    int nCorpusFiles;                 // training samples read
    unsigned long long nTokens;       // tokens read
    unsigned long long nKnownTokens;  // of which known words
    unsigned long long nPairTokens;   // pairs counted (with repeats)
    unsigned nPairs;                  // different pairs: the nodes written
    unsigned nBlocks;                 // preceding words with followers
    unsigned nPermanentBlocks;        // blocks with more than dwMaxNodes nodes
    unsigned nPermanentNodes;         // their nodes
    unsigned nLargestBlock;           // nodes of the largest block
};

// The pair counts over one main dictionary; defined in EngBigrams.cpp.
struct EngBigrams;

// New, empty counts over main, which stays the caller's and must outlive
// the handle. Owned by the caller (EngBigrams_Dispose); null for a null
// dictionary or when memory runs out.
EngBigrams *EngBigrams_Create(TVXDictInfo *main);
// Frees the counts and nulls *ph; null ph or *ph does nothing.
void EngBigrams_Dispose(EngBigrams **ph);

// Counts the pairs of one corpus line (terminated UTF-16) as described
// above. 1, or 0 for a null argument or when memory runs out (the line is
// then counted in part).
int EngBigrams_AddLine(EngBigrams *h, const unsigned short *line);

// Counts the lines of every training sample in the folder at utf8Folder
// (TaggedCorpus_ReadTrainingLines). *nFiles (may be null) receives the
// samples read. 1 when at least one was read, else 0.
int EngBigrams_ReadFolder(EngBigrams *h, const char *utf8Folder, int *nFiles);

// The count of the pair (prevId, nextId); 0 when never counted or for null.
unsigned long long EngBigrams_Count(const EngBigrams *h, unsigned prevId, unsigned nextId);

// The node frequency of a count in a block whose largest count is
// blockMax (see above); 0 only for a count of 0 or a count above blockMax.
unsigned EngBigrams_ScaleCount(unsigned long long count, unsigned long long blockMax);

// Writes the counted pairs as the main bigram file basePath + ".bgm" and
// its index file (UTF-16 path without extension) with dwMaxNodes.
// figures (may be null) receives the pair, block and permanent counts (the
// token counts are left alone). 1, or 0 when a follower's id cannot be
// stored in a node, memory runs out or the file cannot be written (the
// previous files then stay as they were); *message (may be null) says
// which.
int EngBigrams_WriteFile(const EngBigrams *h, const unsigned short *basePath, unsigned dwMaxNodes,
                         EngBigramsFigures *figures, std::string *message);

// The whole run: loads the main dictionary, counts the training samples
// and writes the files beside it. figures (may be null) as above, also on
// failure as far as the run came. Result codes as above.
int EngBigrams_Generate(const EngBigramsOptions &options, EngBigramsFigures *figures,
                        std::string *message);
