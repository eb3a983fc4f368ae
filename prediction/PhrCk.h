// Phrase chunker (prefix PhrCk_): cuts a text into short phrases of about a
// wanted number of words. The text is split into words and, at
// punctuation, into segments; known multi-word expressions are kept
// together; each word gets a part-of-speech tag from the data file; tag
// rules decide where a block of words may be cut; and the blocks of each
// segment are grouped into the phrases whose sizes come closest to the
// wanted size (a linear partition, chosen over every number of parts).
// The object chunkers (Chunker.h) share its range record and partition.
//
// Data file: a container file (MapCommon/CFSFile.h) with the signature
// "PHRCK" (its version is not checked) and one stream "PHRASE_CHUNK_DATA":
//   field                 form
//   expressions           string pool (StrPl.h): each a multi-word
//                         expression written with the characters that
//                         separate its words in text (a space)
//   tagged words          string pool, in pool order
//   n                     int32, the number of tags; must equal the number
//                         of tagged words and the bytes left (4 n)
//   tags                  n int32 tag ids, the i-th the tag of the i-th
//                         tagged word (the PhrCkTag values)
// A word that is not a tagged word has tag 0. A stored tag count that does
// not match the bytes left fails the load, so a data file of another
// language is refused instead of misread.
//
// Design: module-static state (two pools, the tag array, the word ranges
// of the last Parse and the working copy, both reused between calls). One
// call at a time on one thread. Failures return 0 and log nothing.
#pragma once

#include <cstdint>
#include <vector>

// A range of UTF-16 units of a text: start (first unit) and end (one past
// the last unit). A word range covers one word; a phrase range runs from
// the start of its first word to the end of its last word.
struct PhrCkRng {
    int32_t start;
    int32_t end;
};

// The part-of-speech tags of the English data (Penn Treebank tags).
enum PhrCkTag {
    kPhrCkTagNone = 0,
    kPhrCkTagCC = 1,
    kPhrCkTagDT = 2,
    kPhrCkTagEX = 3,
    kPhrCkTagFW = 4,
    kPhrCkTagIN = 5,
    kPhrCkTagJJ = 6,
    kPhrCkTagMD = 7,
    kPhrCkTagNN = 8,
    kPhrCkTagPDT = 9,
    kPhrCkTagPRP = 10,
    kPhrCkTagPRPS = 11,  // "PRP$"
    kPhrCkTagRB = 12,
    kPhrCkTagRP = 13,
    kPhrCkTagSYM = 14,
    kPhrCkTagTO = 15,
    kPhrCkTagUH = 16,
    kPhrCkTagUNC = 17,
    kPhrCkTagVB = 18,
    kPhrCkTagWDT = 19,
    kPhrCkTagWP = 20,
    kPhrCkTagWPS = 21,  // "WP$"
    kPhrCkTagWRB = 22,
    kPhrCkNumTags = 22
};

enum {
    // The partition tables hold 101 by 101 values: a segment may yield at
    // most 100 blocks; a segment of more is refused (the call fails).
    kPhrCkMaxBlocks = 100,
    // Longest line of a tagged-words file, in units; longer lines are skipped.
    kPhrCkMaxTaggedLineUnits = 510,
    // Growth steps of the word-range array (ranges) and the working copy (units).
    kPhrCkGrowStep = 256
};

// The tag text of an id (1..22) of the table above, or null.
const char *PhrCk_TagName(int id);

// Loads the data file at the UTF-8 path; the loaded flag takes the result.
// 1 or 0 (null path, missing, damaged or foreign file).
int PhrCk_Init(const char *path);
// The loaded flag.
int PhrCk_IsInitialized();
// Empties both pools, frees the tag array, the word ranges and the working
// copy, and clears the loaded flag. Harmless when not loaded.
void PhrCk_Deinit();

// Cuts the terminated text into at most maxPhrases phrase ranges; *count
// receives their number. target is the wanted number of words per phrase;
// caseOption is every pool lookup's case option (1 case-sensitive, 0 not).
// Words are the maximal runs of units that are not word delimiters
// (UCS2Map_IsWordDelimiter). 1, or 0 (nothing written) for a null argument,
// maxPhrases below 1, a module not loaded, a segment of more than 100
// blocks, or when memory runs out. A text without words gives 0 phrases.
int PhrCk_Parse(const unsigned short *text, int target, int caseOption, PhrCkRng *phrases,
                int maxPhrases, int *count);

// The same on text already split into wordCount word ranges (each inside
// the text, non-empty, in order and not overlapping; otherwise the call
// fails): writes at most maxSizes phrase sizes in words and their number.
int PhrCk_ParseWithWords(const unsigned short *text, int target, int caseOption,
                         const PhrCkRng *words, int wordCount, int *sizes, int maxSizes,
                         int *sizeCount);

// Builds the data file (UTF-8 paths) from an expressions file (one
// expression a line) and a tagged-words file (lines "word<TAB>tag" with a
// tag of the table; lines of fewer than two fields or longer than 510
// units are skipped). 1; 0 when a line has more than two fields, a word
// comes twice, a tag is unknown, or a file cannot be read or written (no
// file is left then).
int PhrCk_CreateDataFromRawFiles(const char *expressionsFile, const char *taggedWordsFile,
                                 const char *dataFile);

// ---------------------------------------------------------------------------
// Partition of block sizes into phrases (shared by every chunker).

// A list of block sizes, and a list of such lists (the parts of a split;
// each part list is owned by the list of parts and freed by
// clear_intArrayPtrs).
typedef std::vector<int> PhrCkIntArray;
typedef std::vector<PhrCkIntArray *> PhrCkIntArrayPtrs;

// A new list (the caller frees it) holding blocks first to last, 1-based
// and inclusive; empty when first > last. Null when out of memory or the
// range leaves the blocks.
PhrCkIntArray *get_partition(const PhrCkIntArray &blocks, int first, int last);
// Appends the k parts of blocks 1..n, by the division table of the linear
// partition (divisions[i][j], i and j at most 100), to parts, in order.
// 0 when out of memory (parts then holds what was appended).
int reconstruct_partitions(const PhrCkIntArray &blocks, const int (*divisions)[kPhrCkMaxBlocks + 1],
                           int n, int k, PhrCkIntArrayPtrs &parts);
// Frees every part list and empties parts.
void clear_intArrayPtrs(PhrCkIntArrayPtrs &parts);
