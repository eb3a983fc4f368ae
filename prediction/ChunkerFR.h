// The French chunker: cuts French text into phrases like the English one,
// but tags words with a French tag set, looks up elided and hyphenated
// forms, and decides where blocks begin with rule word lists and French
// function words instead of the English tag rules. The expression scan and
// the phrase choice are those of PhrCk.h; every lookup ignores case.
//
// Words: the hyphen and U+2019 are word characters (peut-être and l’homme
// are one word each); the ASCII apostrophe still splits. In the working
// copy every U+2019 becomes U+0027.
//
// Rule value of a word (the OR of the rule pools that hold it, looked up
// without regard to case): pool 1 (phrase-start words) 9, pool 2
// (no-cut-before words) 4, pool 3 (bind-next words) 8, pool 4 (both) 12.
// Bit 1: a phrase may begin at the word; bit 4: no phrase begins at it;
// bit 8: no phrase begins at the next word.
//
// Data file: a container file with the signature "PHRCK" and one stream
// "PHRASE_CHUNK_DATA": the expressions, rule pools 1 to 4, the tagged words
// (each a string pool), int32 n and n int32 tag ids (the ChunkerFRTag
// values); n must equal the number of tagged words and the bytes left.
#pragma once

#include <vector>

#include "prediction/Chunker.h"

class CStringPool;

enum ChunkerFRTag {
    kFrTagABR = 1,
    kFrTagADJ = 2,
    kFrTagADV = 3,
    kFrTagDET_ART = 4,
    kFrTagDET_POS = 5,
    kFrTagINT = 6,
    kFrTagKON = 7,
    kFrTagNAM = 8,
    kFrTagNOM = 9,
    kFrTagPRO = 10,
    kFrTagPRO_DEM = 11,
    kFrTagPRO_IND = 12,
    kFrTagPRO_PER = 13,
    kFrTagPRO_POS = 14,
    kFrTagPRO_REL = 15,
    kFrTagPRP = 16,
    kFrTagPRP_det = 17,
    kFrTagVER_cond = 18,
    kFrTagVER_futu = 19,
    kFrTagVER_impe = 20,
    kFrTagVER_impf = 21,
    kFrTagVER_infi = 22,
    kFrTagVER_pper = 23,
    kFrTagVER_ppre = 24,
    kFrTagVER_pres = 25,
    kFrTagVER_simp = 26,
    kFrTagVER_subi = 27,
    kFrTagVER_subp = 28,
    kFrTagTotal = 29,
    kFrTagVER_all = 30,
    kFrTagNOM_all = 31,
    kFrTagV_ADV_all = 32,
    kFrTagN_ADJ_all = 33,
    kFrNumTags = 33
};

enum {
    kChunkerFRMaxTagUnits = 127  // longer words have tag 0
};

class ChunkerFR : public Chunker {
public:
    ChunkerFR();
    // Deinit when loaded.
    ~ChunkerFR() override;

    int Init(const char *path) override;
    int IsInitialized() const override;
    void Deinit() override;
    // caseOption has no effect: every lookup ignores case.
    int Parse(const unsigned short *text, int target, int caseOption, PhrCkRng *phrases,
              int maxPhrases, int *count) override;
    int ParseWithWords(const unsigned short *text, int target, int caseOption,
                       const PhrCkRng *words, int wordCount, int *sizes, int maxSizes,
                       int *sizeCount) override;

    // Builds the data file from seven text files (UTF-8 paths): tagged
    // words ("word<TAB>tag", the tag "VER" read as "VER_all" and "V_A" as
    // "V_ADV_all"), start words, no-cut-before words, bind-next words, both,
    // expressions (one a line). 1; 0 for a null path, a failed import, a
    // word twice, a line of more than two fields, an unknown tag (printed as
    // "Can not find POS match of '%s'.") or a failed write (no file left).
    int CreateDataFromRawFiles(const char *taggedWordsFile, const char *startWordsFile,
                               const char *noCutBeforeFile, const char *bindNextFile,
                               const char *bothFile, const char *expressionsFile,
                               const char *dataFile);

    // The rule value of the word (0 for null or a word of no pool).
    int getRule(const unsigned short *word) const;
    // The tag id of the word (0 when none): the whole word, else the part
    // after its first apostrophe cut at its first hyphen. The second and
    // third pointers are not used; form (room for 128 units), when given,
    // receives the form looked up. Words longer than 127 units have tag 0.
    int getPOS(const unsigned short *word, int caseSensitive, unsigned short *, unsigned short *,
               unsigned short *form) const;

    // Phrases one segment into sizes; 1, or 0 when its working data cannot
    // be built (or a segment of more than 100 blocks).
    int parseSentence(unsigned short *copy, int target, int caseOption, const PhrCkRng *words,
                      int first, int count, std::vector<int> &sizes);

    static int partition_size(const PhrCkIntArray &blocks, int target, PhrCkIntArrayPtrs &parts);
    static int partition_num(const PhrCkIntArray &blocks, int k, PhrCkIntArrayPtrs &parts);
    static int reconstruct_partitions(const PhrCkIntArray &blocks,
                                      const int (*divisions)[kPhrCkMaxBlocks + 1], int n, int k,
                                      PhrCkIntArrayPtrs &parts);
    static PhrCkIntArray *get_partition(const PhrCkIntArray &blocks, int first, int last);
    // Frees every part list and empties parts (for both chunkers).
    static void clear_intArrayPtrs(PhrCkIntArrayPtrs &parts);

    // The tag id of a French tag text (1..33, after the rewrite of "VER"
    // and "V_A"), 0 when it is none.
    static int tagId(const unsigned short *tag);

private:
    // The rule value of the word as in a segment: the lower-cased word's,
    // and for an elided word the bits 1 and 4 of the part up to its first
    // apostrophe with the other bits of the part after it.
    int segmentRule(const unsigned short *lower) const;

    CStringPool *m_pRules[4];        // rule pools 1 to 4 (owned)
    CStringPool *m_pExpressions;     // the non-break expressions (owned)
    CStringPool *m_pTagged;          // the tagged words (owned)
    std::vector<int> m_aTags;        // the tag of each tagged word, in pool order
    std::vector<PhrCkRng> m_aWords;  // the word ranges of the last Parse
};
