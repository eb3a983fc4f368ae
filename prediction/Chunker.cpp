// Chunkers and their facade: see Chunker.h.
#include "prediction/Chunker.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "prediction/ChunkerEN.h"
#include "prediction/ChunkerFR.h"
#include "prediction/PhrCkInt.h"

namespace {

// Facade state.
struct {
    // Null before the first Chkr_Init, since static storage starts zeroed.
    Chunker *chunker;  // the current chunker (owned), or null
} s;

}  // namespace

Chunker::Chunker() : m_bInitialized(0), m_pCopy(nullptr), m_nCopyCapacity(0) {}

// Released with free, so subclasses must allocate the copy with malloc or realloc.
Chunker::~Chunker() { free(m_pCopy); }

int Chkr_Init(const char *path, int language) {
    if (path == nullptr) return 0;
    if (s.chunker != nullptr && s.chunker->IsInitialized()) return 0;
    // Only a chunker that is not loaded gets this far. It goes before the language is checked, so
    // an unknown language leaves no chunker at all.
    delete s.chunker;
    s.chunker = nullptr;
    if (language == kChkrEnglish) {
        s.chunker = new (std::nothrow) ChunkerEN();
    } else if (language == kChkrFrench) {
        s.chunker = new (std::nothrow) ChunkerFR();
    } else {
        return 0;
    }
    if (s.chunker == nullptr) return 0;
    // The load's result shows in Chkr_IsInitialized.
    s.chunker->Init(path);
    return 1;
}

int Chkr_IsInitialized() { return s.chunker != nullptr && s.chunker->IsInitialized(); }

void Chkr_Deinit() {
    if (s.chunker == nullptr) return;
    // The base destructor frees just the working copy; the loaded data is released by the
    // subclass's Deinit, so that runs first.
    if (s.chunker->IsInitialized()) s.chunker->Deinit();
    delete s.chunker;
    s.chunker = nullptr;
}

int Chkr_Parse(const unsigned short *text, int target, int caseOption, PhrCkRng *phrases,
               int maxPhrases, int *count) {
    // Also covers a missing chunker, so the pointer below is never null.
    if (!Chkr_IsInitialized()) return 0;
    return s.chunker->Parse(text, target, caseOption, phrases, maxPhrases, count);
}

int Chkr_ParseWithWords(const unsigned short *text, int target, int caseOption,
                        const PhrCkRng *words, int wordCount, int *sizes, int maxSizes,
                        int *sizeCount) {
    if (!Chkr_IsInitialized()) return 0;
    return s.chunker->ParseWithWords(text, target, caseOption, words, wordCount, sizes, maxSizes,
                                     sizeCount);
}

int Chunker::parseWords(const unsigned short *text, int splitOptions, int target, int caseOption,
                        PhrCkRng *phrases, int maxPhrases, int *count,
                        std::vector<PhrCkRng> &words) {
    // Cleared before the checks, so a failed call does not leave the previous text's words behind.
    words.clear();
    if (text == nullptr || phrases == nullptr || count == nullptr || maxPhrases < 1 ||
        !m_bInitialized)
        return 0;
    if (!PhrCkInt_SplitWords(text, splitOptions, words)) return 0;
    // There are never more phrases than words: room for more is not used.
    const int room = (int)std::min<size_t>((size_t)maxPhrases, words.size() + 1);
    std::vector<int> sizes;
    try {
        // A failed allocation is turned into a 0 result, so the exception does not reach the
        // caller.
        sizes.resize((size_t)room);
    } catch (...) {
        return 0;
    }
    int nSizes = 0;
    PhrCkRng none = {0, 0};  // a word list for a text without words
    // data() of an empty vector may be null, so a dummy range is passed with a count of 0.
    const PhrCkRng *ranges = words.empty() ? &none : words.data();
    if (!ParseWithWords(text, target, caseOption, ranges, (int)words.size(), sizes.data(), room,
                        &nSizes))
        return 0;
    // Drops the unused tail so that only sizes actually written become ranges. Every failure has
    // returned by now, which leaves the caller's count untouched in those cases.
    sizes.resize((size_t)nSizes);
    *count = PhrCkInt_SizesToRanges(sizes, words.data(), (int)words.size(), phrases, maxPhrases);
    return 1;
}
