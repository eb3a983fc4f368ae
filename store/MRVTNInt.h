// Topic network internals shared by the search (MRVTN.cpp) and the results
// (MRVTNResults.cpp); no other file includes this.
#pragma once

#include <cstdio>

#include "store/MRVTN.h"

// One entry of the alphabetical map: the keyword string's position in the
// keyword pool and the keyword's index in the final keyword array.
struct MRVAlphaEntry {
    int32_t nPoolPos;
    int32_t nKwdIndex;
};

struct MRVTNState {
    WdXtrExtractFn procText2Kwds;   // text-to-keywords function, or null
    int bInitialized;               // set by a successful MRVTN_Init
    int nSeedTopN;                  // seeds taken; 0 until set
    int nStartDocTopN;              // documents ranked at the start, then the quota
    int nFinalKwdTopN;              // topic word limit
    int nMaxKwdDocCount;            // document-count ceiling of topic words
    MRVKwdArray oSeedArray;         // seed keywords, by id, then by document count
    MRVDocArray oDocArray;          // collected documents, by id, then ranked
    MRVDocArray oDocArrayCosine;    // documents of the similarity step, by id, then ordered
    MRVDocArray oFinalDocArray;     // the ordered documents (shares oDocArrayCosine's block)
    MRVKwdArray oFinalKwdArray;     // final keywords, by id, then by score
    MRVKwdArray oEvaWrdArray;       // evaluation keywords
    MRVKwdArray oScratchKwdArray;   // a spare keyword array
    MRVAlphaEntry *pAlphaMap;       // alphabetical map, malloc'd, ascending by pool position
    int nAlphaMapSize;              // its capacity
    int nNumAlphaEntries;           // entries in use
    double *pdDocsCosSimScores;     // similarity matrix, kMRVTNMaxCosineDocs squared
    int bCanInsert;                 // a search has run; the next needs MRVTN_Reset
    int nUsedFinalDocCount;         // documents whose keywords were gathered
    int nKeptDocCount;              // documents of the last search not removed
    int nActualMinDocCount;         // smallest document count gathered (0 = none yet)
    int nActualMaxDocCount;         // largest document count gathered (0 = none yet)
    int nNumTopicWords;             // topic words an evaluation compares against
    CDialectMap *pLocalizationMap;  // localisation map of the results, not owned
    char szLogFilePathName[kMRVTNLogPathBytes];  // XML log path, "" for none
    FILE *pLogFile;                              // the open log, or null
};

// The module's state (one per process).
MRVTNState &MRVTN_State();
