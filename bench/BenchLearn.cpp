// Learning after a completed word. See BenchLearn.h.
#include "bench/BenchLearn.h"

#include "MapCommon/UCS2.h"
#include "controller/lockmode/KXR.h"
#include "prediction/ConMan.h"
#include "prediction/PRDC.h"
#include "store/BigramManager.h"
#include "store/TVXDictManGate.h"
#include "store/TVXDictManLearn.h"
#include "store/TVXDictManWords.h"

// What learning did so far.
static BenchLearnFigures g_figures = {};

enum { kBufferUnits = 500 };

int BenchLearn_Begin() {
    if (TVXDictMan_GetBigramAdaptationManager() == nullptr) return 0;
    return TVXDictMan_GetBigramAdaptationManager()->EnableAdaptation(1);
}

BenchLearnFigures BenchLearn_GetFigures() { return g_figures; }

// Adds a word the vocabulary does not hold. 1, or 0 when adding failed.
static int addNewWord(const unsigned short *word) {
    // A word kept out by the lock mode or already held as an abbreviation counts as done, not as
    // failed, so it returns 1.
    if (!KXR_IsAllowed(kKXRUserAddedWords) || TVXDictMan_AbbvExFind(word, 1) >= 0) return 1;
    unsigned short lower[kBufferUnits];
    int nUnits = 0;
    // Stops at 499 units so that the terminator still fits in the buffer.
    for (; word[nUnits] != 0 && nUnits < kBufferUnits - 1; ++nUnits) lower[nUnits] = word[nUnits];
    lower[nUnits] = 0;
    UCS2_StrLwr(lower);
    // A capitalised name keeps its capital: at least 2 units, the first
    // changed by lowering and no later one.
    bool keepTyped = nUnits >= 2 && lower[0] != word[0];
    // "Paris" lowers to "paris", which differs at unit 0 only, so it is added as typed; "NASA"
    // also differs at unit 1 and goes in as "nasa".
    for (int i = 1; keepTyped && i < nUnits; ++i) keepTyped = lower[i] == word[i];
    // A word that does not validate is skipped without an error; only a failing add or marking
    // returns 0.
    if (lower[0] == 0 || TVXDictMan_ValidateWord(lower) != 0) return 1;
    DictPosition pos = kNoDictPosition;
    int existed = 0;
    if (!TVXDictMan_AddWord(keepTyped ? word : lower, &pos, &existed)) return 0;
    ++g_figures.nNewWords;
    return TVXDictMan_SetIsSpelling(pos, 1);
}

int BenchLearn_WordComplete() {
    if (!ConMan_IsCompleteWord()) return 1;
    ++g_figures.nWords;

    unsigned short buffer[kBufferUnits];
    const unsigned short *prevWord = nullptr;
    unsigned int prevId = 0;
    if (ConMan_GetLongestPossiblePrevWordString(1, buffer, kBufferUnits)) {
        if (!PRDC_FindLongestPhraseInDictionary(buffer, &prevWord, &prevId)) {
            prevWord = nullptr;
            prevId = 0;
        }
    }
    unsigned short word[kBufferUnits];
    if (!ConMan_GetStringContainingBlocks(1, 1, word, kBufferUnits) || word[0] == 0) return 1;
    DictPosition pos = kNoDictPosition;
    // Stays 0 unless the lookup finds a position, and 0 sends the word to addNewWord below.
    unsigned int curId = 0;
    if (TVXDictMan_FindBest(word, &pos, 1, 1, 0) && pos != kNoDictPosition)
        curId = TVXDictMan_GetIdOfPos(pos);
    unsigned short delimiter[kBufferUnits];
    // An empty delimiter fails the single-space test below, so no pair is learned when this block
    // cannot be read.
    if (!ConMan_GetStringContainingBlocks(2, 2, delimiter, kBufferUnits)) delimiter[0] = 0;

    if (curId == 0) return addNewWord(word);

    int rc = 1;
    bool adapted = false;
    pos = TVXDictMan_GetPosOfId(curId);
    // With a base frequency of 0 both branches leave adapted false and rc 1: neither the user
    // frequency nor a pair is touched, and the call still succeeds.
    if (TVXDictMan_IsInCurVocab(pos)) {
        adapted = TVXDictMan_GetBaseFreq(pos) != 0;
    } else if (TVXDictMan_GetBaseFreq(pos) != 0) {
        rc = TVXDictMan_SetIsCurVocab(pos, 1);
        if (rc) ++g_figures.nAddedToVocab;
        adapted = true;
    }
    if (adapted && !TVXDictMan_IsFiller(pos)) {
        rc = TVXDictMan_IncrementUserFreq(pos);
        if (rc) ++g_figures.nUserFreqUps;
    }
    // A failed frequency raise leaves rc 0 and blocks the pair; a filler skips the raise but can
    // still be paired.
    if (rc && adapted && prevWord != nullptr && prevId != 0 && delimiter[0] == ' ' &&
        delimiter[1] == 0 && !TVXDictMan_IsSpelling(TVXDictMan_GetPosOfId(prevId)) &&
        !TVXDictMan_IsSpelling(pos) && TVXDictMan_GetBigramAdaptationManager() != nullptr) {
        if (TVXDictMan_GetBigramAdaptationManager()->Adapt(prevId, curId)) ++g_figures.nPairs;
    }
    return rc;
}
