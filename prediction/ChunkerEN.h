// The English chunker: the phrase chunker of PhrCk.h with its state in the
// object and its data file in the same layout, with four differences:
// - words: U+2019 is a word character, so "don’t" stays one word (the
//   ASCII apostrophe still splits);
// - the working copy holds the text from its first unit to the end of the
//   last word and grows to the needed length plus 256 units;
// - segments: a full stop right after a single capital letter (the J of
//   "J. Smith") ends no segment;
// - blocks: a word with an apostrophe (U+0027 or U+2019) is never a place
//   to cut, neither before it nor after it.
#pragma once

#include <vector>

#include "prediction/Chunker.h"

class CStringPool;

class ChunkerEN : public Chunker {
public:
    ChunkerEN();
    // Deinit when loaded.
    ~ChunkerEN() override;

    int Init(const char *path) override;
    int IsInitialized() const override;
    void Deinit() override;
    int Parse(const unsigned short *text, int target, int caseOption, PhrCkRng *phrases,
              int maxPhrases, int *count) override;
    int ParseWithWords(const unsigned short *text, int target, int caseOption,
                       const PhrCkRng *words, int wordCount, int *sizes, int maxSizes,
                       int *sizeCount) override;

    // Builds the data file as PhrCk_CreateDataFromRawFiles does. 1 or 0.
    int CreateDataFromRawFiles(const char *expressionsFile, const char *taggedWordsFile,
                               const char *dataFile);

    // Phrases one segment (words first .. first + count - 1 of the copy)
    // into sizes. 1, or 0 for a failed lookup, more than 100 blocks, or a
    // chunker that is not loaded. No words: no sizes.
    int parseSentence(unsigned short *copy, int target, int caseOption, const PhrCkRng *words,
                      int first, int count, std::vector<int> &sizes);

    // The partition of PhrCk.h: the split closest to target words a part,
    // and the linear partition into k parts, appended to parts. 1 or 0.
    static int partition_size(const PhrCkIntArray &blocks, int target, PhrCkIntArrayPtrs &parts);
    static int partition_num(const PhrCkIntArray &blocks, int k, PhrCkIntArrayPtrs &parts);
    static int reconstruct_partitions(const PhrCkIntArray &blocks,
                                      const int (*divisions)[kPhrCkMaxBlocks + 1], int n, int k,
                                      PhrCkIntArrayPtrs &parts);
    static PhrCkIntArray *get_partition(const PhrCkIntArray &blocks, int first, int last);

private:
    CStringPool *m_pExpressions;     // the non-break expressions (owned)
    CStringPool *m_pTagged;          // the tagged words (owned)
    std::vector<int> m_aTags;        // the tag of each tagged word, in pool order
    std::vector<PhrCkRng> m_aWords;  // the word ranges of the last Parse
};
