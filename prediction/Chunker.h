// Chunkers: the object form of the phrase chunker (PhrCk.h), an abstract
// Chunker with one subclass per language (ChunkerEN.h, ChunkerFR.h), and a
// small C facade (prefix Chkr_) that holds the one current chunker for the
// language asked for.
//
// Facade states: no chunker; a chunker, loaded or not. Chkr_Init on a
// loaded chunker fails and keeps it (call Chkr_Deinit first to change the
// language); a chunker that failed to load is replaced by the next
// Chkr_Init. One call at a time on one thread; failures return 0.
#pragma once

#include <vector>

#include "prediction/PhrCk.h"

enum ChkrLanguage { kChkrEnglish = 1, kChkrFrench = 2 };

class Chunker {
public:
    // Not loaded, no working copy.
    Chunker();
    // Frees the working copy.
    virtual ~Chunker();
    Chunker(const Chunker &) = delete;
    Chunker &operator=(const Chunker &) = delete;

    // Loads the data file at the UTF-8 path; the loaded flag takes the
    // result. 1 or 0.
    virtual int Init(const char *path) = 0;
    // The loaded flag.
    virtual int IsInitialized() const = 0;
    // Releases the data, the word ranges and the working copy; not loaded.
    virtual void Deinit() = 0;
    // Cuts the terminated text into at most maxPhrases phrase ranges (see
    // PhrCk_Parse); *count is written only on success.
    virtual int Parse(const unsigned short *text, int target, int caseOption, PhrCkRng *phrases,
                      int maxPhrases, int *count) = 0;
    // The same on word ranges of the text; writes at most maxSizes phrase
    // sizes. A failing segment stops the call with 0; the sizes of the
    // segments before it stay and *sizeCount tells how many.
    virtual int ParseWithWords(const unsigned short *text, int target, int caseOption,
                               const PhrCkRng *words, int wordCount, int *sizes, int maxSizes,
                               int *sizeCount) = 0;

protected:
    // Parse for a subclass: splits text into words with the split options
    // (PhrCkInt.h) into words, then phrases them with ParseWithWords.
    int parseWords(const unsigned short *text, int splitOptions, int target, int caseOption,
                   PhrCkRng *phrases, int maxPhrases, int *count, std::vector<PhrCkRng> &words);

    int m_bInitialized;       // 1 after a successful Init
    unsigned short *m_pCopy;  // the working copy of the text being phrased, or null
    int m_nCopyCapacity;      // its capacity in units
};

// Makes the chunker of language (kChkrEnglish or kChkrFrench) the current
// one and loads path into it. 0 for a null path, another language, or
// when a loaded chunker exists (it is kept); otherwise 1 whatever the load
// gives (Chkr_IsInitialized tells). A chunker that is not loaded is
// replaced.
int Chkr_Init(const char *path, int language);
// 1 when a chunker exists and is loaded.
int Chkr_IsInitialized();
// Deinitialises and deletes the current chunker; harmless without one.
void Chkr_Deinit();
// Forward to the current chunker when it is loaded; otherwise 0.
int Chkr_Parse(const unsigned short *text, int target, int caseOption, PhrCkRng *phrases,
               int maxPhrases, int *count);
int Chkr_ParseWithWords(const unsigned short *text, int target, int caseOption,
                        const PhrCkRng *words, int wordCount, int *sizes, int maxSizes,
                        int *sizeCount);
