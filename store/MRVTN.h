// Topic network: turns a seed text into topic words over the open topic
// database (MRVDbMan.h).
//
// Design. A search extracts the seed's keywords, takes the most specific of
// them (fewest documents) as seeds, gathers the documents that contain
// them and ranks those documents, keeps a small set that agree with each
// other by the cosine similarity of their keyword vectors (idf-weighted),
// and scores every keyword of the kept documents by the ranks of the
// documents that hold it (1 / ln(rank + 2); 1 / ln 2 for a document whose
// title is exactly the seeds). The result is the final keyword array in
// score order with an alphabetical map over it; the results functions
// (MRVTNResults.cpp) choose the topic words among them by a word limit and
// a document-count ceiling, and read them out.
//
// States: uninitialised -> MRVTN_Init -> ready (database and tables open)
// -> MRVTN_Reset + MRVTN_SetParams + MRVTN_FeedSeedText -> results -> the
// next search after MRVTN_Reset -> MRVTN_Deinit. A search without a reset
// after a previous one fails.
//
// Module state is process-wide; one search at a time on one thread. Trace
// lines go to channel 1.
#pragma once

#include <cstdint>

#include "MapCommon/FlexStr.h"
#include "store/MRVItemArray.h"
#include "store/WdXtr.h"

class CDialectMap;

// A keyword item: seed, final or evaluation keyword.
struct MRVIAKwdItem {
    int32_t nKwdId;
    int32_t nFreq;       // seed: document count; final: kept documents holding it;
                         // evaluation: occurrences in the evaluated text
    double dRelFreq;     // final: sum of its frequency / the document's total
    uint32_t nDocCount;  // final: documents of the database holding it
    int32_t bMatched;    // evaluation: among the topic words
    int32_t nSelected;   // final: alphabetical rank while sorting, then the topic-word mark
    double dScore;       // final: sum of the rank weights of the kept documents holding it
};

// Units of a document title, terminator included.
enum { kMRVTitleUnits = 256 };

// A document item.
struct MRVIADocItem {
    int32_t nDocId;
    uint32_t nFreq;       // seeds whose keyword row lists it
    double dWeight;       // sum of the seed weights
    int32_t bUsed;        // its keywords were gathered
    uint32_t nNumSuper;   // seeds occurring in it fewer than 4 times while its total is >= 500
    uint32_t nNumTitle;   // seeds occurring in its title
    int32_t bRemoved;     // dropped by the selection
    int32_t bTitleMatch;  // its title is exactly the seed keywords
    int32_t bMaxAvg;      // its average similarity is the highest or second highest
    int32_t bSuperFreq;   // nNumSuper equals the number of seeds
    int32_t bDuplicate;   // near-identical to another document
    int32_t bSelected;    // member of the selected set
    int32_t bAllSeeds;    // nFreq equals the number of seeds
    double dAvg;          // average similarity to the other non-duplicate documents
    double dSelScore;     // average similarity to the selected documents
    unsigned short wszTitle[kMRVTitleUnits];  // last path component of the description,
                                              // without extension
};

typedef TCMRVItemArray<MRVIAKwdItem> MRVKwdArray;
typedef TCMRVItemArray<MRVIADocItem> MRVDocArray;

// The five evaluation figures, in this order.
struct MRVTNEvalStats {
    int32_t nEvalWords;     // keywords of the evaluated text
    int32_t nMatchedWords;  // of those, among the topic words
    int32_t nTotalFreq;     // their occurrences
    int32_t nMatchedFreq;   // occurrences of the matched ones
    int32_t nTopicWordsCompared;
};

// Duplicate threshold of the cosine similarity of two documents.
#define MRVTN_DUPLICATE_COSINE 0.96
// Capacity of the alphabetical map made by MRVTN_Init.
enum { kMRVTNAlphaMapStart = 3000, kMRVTNMaxCosineDocs = 20, kMRVTNLogPathBytes = 1024 };

// ---------------------------------------------------------------------------
// Life

// Opens the database base + ".dix"/".kix" and its tables ".dtb"/".ktb" and
// stores the text-to-keywords function. 1, or 0 when an argument is missing
// or anything fails (what opened stays open until MRVTN_Deinit).
int MRVTN_Init(const unsigned short *base, WdXtrExtractFn text2kwds);
// Resets, forgets the function, frees the map and the matrix, closes the
// tables and unloads the database. Harmless without MRVTN_Init.
void MRVTN_Deinit();
// Empties every array and the map, clears the search state and closes an
// open log (its close result, else 0).
int MRVTN_Reset();
// Stores each value that is >= 0: seeds taken, documents ranked at the
// start, the final keyword limit and the document-count ceiling.
void MRVTN_SetParams(int seedTopN, int startDocTopN, int finalKwdTopN, int maxKwdDocCount);
// The 8-bit path of an XML log of the next MRVTN_FeedText (at most 1023
// bytes), or none for null.
void MRVTN_SetLogFile(const char *path);

// ---------------------------------------------------------------------------
// Searching

// The search. seedLen < 0: NUL-terminated. 1 on success, 0 on failure.
int MRVTN_FeedSeedText(const unsigned short *seed, int seedLen);
// A search with an optional evaluation text (stats then required) and the
// XML log: resets first. 1 or 0.
int MRVTN_FeedText(const unsigned short *seed, int seedLen, const unsigned short *evalText,
                   int evalLen, MRVTNEvalStats *stats);
// Orders the final keywords by score and builds the alphabetical map. 1 or
// 0.
int MRVTN_SortFinalKeywords();

MRVKwdArray *MRVTN_GetSeedArrayPtr();
MRVDocArray *MRVTN_GetDocArrayPtr();  // the ordered documents of the last search
MRVKwdArray *MRVTN_GetKwdArrayPtr();  // the final keywords
MRVKwdArray *MRVTN_GetEvaWrdArrayPtr();
MRVKwdArray *MRVTN_GetScratchArrayPtr();
int GetUsedFinalDocCount();
// Number of documents of the last search that were kept (not removed).
int MRVTN_GetKeptDocCount();

// ---------------------------------------------------------------------------
// Comparison and merge functions of the item arrays

int MRVTN_CompKwdID(const MRVIAKwdItem *a, const MRVIAKwdItem *b);
int MRVTN_CompDocID(const MRVIADocItem *a, const MRVIADocItem *b);
int MRVTN_NoIncrementKwdFreq(MRVIAKwdItem *existing, const MRVIAKwdItem *item);
int MRVTN_IncrementKwdFreq(MRVIAKwdItem *existing, const MRVIAKwdItem *item);
int MRVTN_CompKwdFreq(const MRVIAKwdItem *a, const MRVIAKwdItem *b);
int MRVTN_CompFinalKwdFreq(const MRVIAKwdItem *a, const MRVIAKwdItem *b);
int MRVTN_CompFinalKwdScore(const MRVIAKwdItem *a, const MRVIAKwdItem *b);
int MRVTN_IncrementDocFreq(MRVIADocItem *existing, const MRVIADocItem *item);
int MRVTN_IncrementFinalKwdFreq(MRVIAKwdItem *existing, const MRVIAKwdItem *item);
int MRVTN_CompDocFreq(const MRVIADocItem *a, const MRVIADocItem *b);
int MRVTN_CompDocCosine(const MRVIADocItem *a, const MRVIADocItem *b);
// The keyword strings of a document row with their frequencies (a later
// item of the same string overwrites the earlier value).
void GetDocKwds(const uint32_t *row, KWCounter &out);

// ---------------------------------------------------------------------------
// Results (MRVTNResults.cpp)

// The localisation map the results read words through, or null; not owned
// (the topic engine front owns it).
void MRVTN_SetLocalizationMap(CDialectMap *map);
// Marks the topic words: at most topN (when >= 0; else the stored limit) of
// the best scored final keywords whose document count is at most the
// ceiling max - (max - min) * pct / 100 of the gathered counts. *count =
// the number marked, at most topN. Also resets the seed and start document
// parameters to 10 and 30. Returns 1.
int MRVTN_FilterResults(int topN, int generalityPct, int *count);
// Re-marks the topic words; returns their number.
int MRVTN_GetNumMatchingKeywords();
// The keyword id of the n-th topic word (0-based) in alphabetical order, -1
// when there is none.
int32_t MRVTN_GetMatchingKeywordInPosition(int n);
// The topic words as "word,count," pairs, in score order (byScore) or
// alphabetical order, at most maxWords, each localised (a word whose
// localisation fails keeps its unmapped form). *count (optional) = words
// written. Returns 1.
int MRVTN_MakeTopicWordCSVListW(int byScore, int maxWords, CFlexStr<unsigned short> &out,
                                int *count);
// The same list in UTF-8. 1, or 0 when the UTF-8 buffer cannot be had.
int MRVTN_MakeTopicWordCSVList(int byScore, int maxWords, CFlexStr<char> &out);
// The gathered smallest and largest document counts. Returns 1.
int MRVTN_GetMinMaxDocCount(int *min, int *max);
// The document's description in UTF-8 into out (outBytes bytes, terminated
// within them). Its byte count, or -1 when it has none or does not fit.
int MRVTN_GetDocName(uint32_t docId, char *out, int outBytes);
// Measures how many of text's keywords are among the topic words (see the
// statistics). 1, or 0 without stats, text or initialisation, or when the
// extraction fails.
int MRVTN_Evaluate(const unsigned short *text, int len, MRVTNEvalStats *stats);
