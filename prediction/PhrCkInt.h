// Internals shared by the phrase chunker (PhrCk.cpp) and the object
// chunkers (Chunker.cpp, ChunkerEN.cpp, ChunkerFR.cpp): word splitting,
// the working copy, segments, the expression scan, the English block rules
// and the partition. Defined in PhrCk.cpp. Not for other folders.
#pragma once

#include <vector>

#include "prediction/PhrCk.h"

class CStringPool;

// Word characters beyond those of the word-delimiter class.
enum PhrCkWordOptions {
    kPhrCkWordsPlain = 0,       // every word delimiter ends a word
    kPhrCkWordsRightQuote = 1,  // U+2019 is a word character
    kPhrCkWordsHyphen = 2       // U+002D is a word character
};

// Appends the word ranges of the terminated text to words. 1, or 0 when
// memory runs out.
int PhrCkInt_SplitWords(const unsigned short *text, int options, std::vector<PhrCkRng> &words);

// Checks the caller's word ranges against the text: each non-empty, in
// order, not overlapping, inside the text. *nCopyUnits receives the end of
// the last word (0 without words). 1 or 0.
int PhrCkInt_CheckWords(const unsigned short *text, const PhrCkRng *words, int wordCount,
                        int *nCopyUnits);

// The working copy: a buffer of *capacity units holding the first nUnits
// units of text and a terminator, grown to nUnits + 256 when too small.
// 1, or 0 when it cannot grow (the copy is then as it was).
int PhrCkInt_MakeCopy(unsigned short **copy, int *capacity, const unsigned short *text, int nUnits);

// 1 when a segment ends after word i of the wordCount words of the copy
// (nCopyUnits units): the last word; the first unit after the word is
// punctuation followed by white space or the end of the text (with
// initials set, not a full stop right after a single capital letter); or a
// later unit of the gap before the next word is punctuation.
int PhrCkInt_SegmentEndsAfter(const unsigned short *copy, int nCopyUnits, const PhrCkRng *words,
                              int i, int wordCount, int initials);

// The expression scan of the segment's words first .. first + count - 1:
// appends the ranges of the expressions of at least two words found, in
// order. Lookups use caseSensitive; a lookup that cannot run fails the
// scan (0) when reportFailure is set and counts as not found otherwise.
int PhrCkInt_ScanExpressions(unsigned short *copy, const PhrCkRng *words, int first, int count,
                             const CStringPool &expressions, int caseSensitive, int reportFailure,
                             std::vector<PhrCkRng> &kept);

// For each word of the segment: inside (within a kept range, neither its
// first nor its last word), atEnd (within one and ending where it ends) and
// opens (its first word, not its last); the last containing range decides.
void PhrCkInt_ExpressionFlags(const PhrCkRng *words, int first, int count,
                              const std::vector<PhrCkRng> &kept, std::vector<char> &inside,
                              std::vector<char> &atEnd, std::vector<char> &opens);

// The terminated text of word w of the copy in out (room for nOutUnits);
// 0 when it does not fit.
int PhrCkInt_WordText(const unsigned short *copy, const PhrCkRng &w, unsigned short *out,
                      int nOutUnits);

// The English block rules over the segment's tags and expression flags;
// noCut marks words that are never a place to cut (null: none). Appends the
// block sizes.
void PhrCkInt_EnglishBlocks(const std::vector<int> &tags, const std::vector<char> &inside,
                            const std::vector<char> &atEnd, const std::vector<char> &opens,
                            const std::vector<char> *noCut, int target, PhrCkIntArray &blocks);

// The linear partition of blocks (at most 100) into k parts (1 <= k <= N),
// appended to parts. 1, or 0 for too many blocks, a bad k or no memory.
int PhrCkInt_PartitionNum(const PhrCkIntArray &blocks, int k, PhrCkIntArrayPtrs &parts);

// The split of blocks (at most 100) whose parts come closest to target
// words in all (least sum of |target - part total| over every k, fewer
// parts on a tie), appended to parts. 1, or 0 for too many blocks or no
// memory. No blocks: no parts.
int PhrCkInt_PartitionSize(const PhrCkIntArray &blocks, int target, PhrCkIntArrayPtrs &parts);

// Phrases the blocks of one segment: appends the total of each non-empty
// part of PhrCkInt_PartitionSize to sizes. 1 or 0 as that.
int PhrCkInt_AppendPhraseSizes(const PhrCkIntArray &blocks, int target, std::vector<int> &sizes);

// Turns phrase sizes into phrase ranges over the words: at most maxPhrases,
// written to phrases; returns how many. A size that would pass the last
// word ends the phrases.
int PhrCkInt_SizesToRanges(const std::vector<int> &sizes, const PhrCkRng *words, int wordCount,
                           PhrCkRng *phrases, int maxPhrases);

// ---------------------------------------------------------------------------
// Data files (signature "PHRCK", stream "PHRASE_CHUNK_DATA"): a list of
// string pools followed by int32 n and n int32 tag ids, the tags of the
// last pool's words.

// Reads the file into the pools (in order) and tags: every pool is read,
// n must equal the last pool's item count and 4 n the bytes left. 1 or 0
// (the pools and tags are then emptied).
int PhrCkInt_LoadData(const char *path, const std::vector<CStringPool *> &pools,
                      std::vector<int> &tags);

// Writes the pools and tags as a new data file; 1, or 0 (no file left).
int PhrCkInt_WriteData(const char *path, const std::vector<CStringPool *> &pools,
                       const std::vector<int> &tags);

// Reads a tagged-words file into tagged and tags: lines of at most 510
// units, "word<TAB>tag"; lines of fewer than two fields are skipped. tagId
// gives the id of a tag text (0: unknown). Fails (0) on a line of more than
// two fields, a word already present, an unknown tag (reported through
// onUnknown when given) or a read failure.
int PhrCkInt_ReadTaggedWords(const char *path, int (*tagId)(const unsigned short *tag),
                             void (*onUnknown)(const unsigned short *tag), CStringPool &tagged,
                             std::vector<int> &tags);

// The English tag id of a tag text (1..22), 0 when it is none of them.
int PhrCkInt_EnglishTagId(const unsigned short *tag);

// Phrases one segment with the English rules (the PhrCk rules; ChunkerEN
// adds noCut for words with an apostrophe): scan, tags, blocks, partition;
// appends the phrase sizes. 1, or 0 for a failed lookup, too many blocks or
// no memory.
int PhrCkInt_EnglishSegment(unsigned short *copy, int target, int caseOption, const PhrCkRng *words,
                            int first, int count, const CStringPool &expressions,
                            const CStringPool &tagged, const std::vector<int> &tags,
                            int apostropheRule, std::vector<int> &sizes);

// Phrases one segment (words first .. first + count - 1 of the copy) into
// sizes; 1, or 0 when the segment fails.
typedef int (*PhrCkSegmentFn)(void *context, unsigned short *copy, const PhrCkRng *words, int first,
                              int count, std::vector<int> &sizes);

// The common frame of every ParseWithWords: checks the arguments and the
// word ranges, makes the working copy (with quoteToApostrophe, U+2019
// becomes U+0027 in it), cuts the words into segments (initials: the
// initial-letter exception) and phrases each through onSegment, appending
// the sizes while fewer than maxSizes are written; *sizeCount tells how
// many. A failing segment stops the call with 0, the sizes of the segments
// before it kept.
int PhrCkInt_ParseWithWords(const unsigned short *text, const PhrCkRng *words, int wordCount,
                            int *sizes, int maxSizes, int *sizeCount, unsigned short **copy,
                            int *capacity, int initials, int quoteToApostrophe,
                            PhrCkSegmentFn onSegment, void *context);
