// Prediction front: the record array and its shown window, context
// detection through the current navigator, the previous-phrase search and
// one prediction. See PRDC.h for the contract.
//
// Everything a navigator reports comes from another application: limits,
// selection and offsets are used only after they have been checked against
// the text actually read, so that inverted or huge values never index past
// it.
#include "prediction/PRDC.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Map.h"
#include "host/navigator/TextNavigator.h"
#include "prediction/ConMan.h"
#include "prediction/PredCand.h"
#include "prediction/PredictionManager.h"
#include "store/TVXDictManWords.h"

namespace {

const unsigned short kSpace = 0x20;
// IsDelimiter kind of the navigator's word delimiter set.
const int kWordDelimiterKind = 2;

}  // namespace

// ---- Module state ----------------------------------------------------------

static struct {
    // The records best first (pPredictions), their capacity
    // (nMaxPredictionsToFind), the valid ones (nNumPredictionsFound) and the
    // shown window (nStartingVisiblePrediction, nNumVisiblePredictions).
    CPredictionManager oPredictions;
    CSelectionInfo *poSelectionInfo = nullptr;  // the controller's, lent at PRDC_Init
    CTextNavigatorW *poTextNav = nullptr;       // navigator of the last detection
} s_prdc;

// ---- Helpers ---------------------------------------------------------------

// The unit of text (which holds the document from offset textStart) at
// document offset position; a space when text does not hold it.
static unsigned short unitAt(const CFlexStr<unsigned short> &text, int textStart,
                             long long position) {
    long long i = position - textStart;
    if (i < 0 || i >= text.GetLength()) return kSpace;
    return text.GetBufferPtr()[i];
}

// The units of text at document offsets [from, to), clipped to what text
// holds.
static CFlexStr<unsigned short> unitsBetween(const CFlexStr<unsigned short> &text, int textStart,
                                             long long from, long long to) {
    long long first = from - textStart;
    long long stop = std::min<long long>(to - textStart, text.GetLength());
    if (first < 0) first = 0;
    if (stop <= first) return CFlexStr<unsigned short>();
    return text.Mid((int)first, (int)(stop - first));
}

// Word delimiter at index i of the terminated string s, given its
// neighbours (0 before the first unit).
static int isPhraseDelimiterAt(const unsigned short *s, int i) {
    return TVXDictMan_IsWordDlmtrInContext(i > 0 ? s[i - 1] : 0, s[i], s[i + 1]);
}

static unsigned int navigatorId() { return (unsigned int)(uintptr_t)s_prdc.poTextNav; }

// The single word of the selection into *word: the selection must be
// bounded by word delimiters of the navigator (or the document edges) at
// both ends and hold exactly one run of non-delimiters. 1 or 0.
static int findSelectedWord(CFlexStr<unsigned short> *word) {
    const CSelectionInfo *info = s_prdc.poSelectionInfo;
    if (info == nullptr || !info->bValid || info->nStart == info->nEnd ||
        info->strSelected.IsEmpty()) {
        return 0;
    }
    Dbg1("IsCompleteWord: g_poTextNav=%x\n", navigatorId());
    CTextNavigatorW *nav = s_prdc.poTextNav;
    if (nav == nullptr) {
        Dbg1("IsCompleteWord> TargetNav is NULL.\n");
        return 0;
    }
    const unsigned short *selected = info->strSelected.GetBufferPtr();
    const int nUnits = info->strSelected.GetLength();
    const bool boundedStart = info->bAtDocStart ||
                              nav->IsDelimiter(kWordDelimiterKind, selected[0]) ||
                              nav->IsDelimiter(kWordDelimiterKind, info->chBefore);
    const bool boundedEnd = info->bAtDocEnd ||
                            nav->IsDelimiter(kWordDelimiterKind, selected[nUnits - 1]) ||
                            nav->IsDelimiter(kWordDelimiterKind, info->chAfter);
    if (!boundedStart || !boundedEnd) return 0;

    Dbg1("IsSingleWord: g_poTextNav=%x\n", navigatorId());
    int runs = 0, first = -1, last = -1;
    for (int i = 0; i < nUnits; ++i) {
        if (nav->IsDelimiter(kWordDelimiterKind, selected[i])) continue;
        if (i == 0 || nav->IsDelimiter(kWordDelimiterKind, selected[i - 1])) {
            ++runs;
            first = i;
        }
        last = i;
    }
    if (runs != 1) return 0;
    *word = info->strSelected.Mid(first, last - first + 1);
    return 1;
}

// Offers the selected word itself in front of its respellings when the
// dictionary holds it and it is not a spelling-only word. The record keeps
// the position found, so that what reads the record's position (the
// current-topic colour of the prediction window) sees this word and not
// the main dictionary's first item.
static void insertSelectedWord(const unsigned short *word) {
    DictPosition pos = kNoDictPosition;
    TVXDictMan_FindBest(word, &pos, 1, 1, 0);
    if (pos == kNoDictPosition || TVXDictMan_IsSpelling(pos)) return;

    PREDICTIONRESULTS record;
    std::memset(&record, 0, sizeof record);
    record.position = pos;
    record.ID = TVXDictMan_GetIdOfPos(pos);
    int nUnits = UCS2_StrLen(word);
    if (nUnits >= kPredWordUnits) nUnits = kPredWordUnits - 1;
    std::memcpy(record.word, word, (size_t)nUnits * sizeof(unsigned short));
    record.word[nUnits] = 0;

    // The records move down one place; the last one within the capacity
    // falls off.
    s_prdc.oPredictions.InsertPrediction(0, &record);
}

// ---- Lifecycle -------------------------------------------------------------

int PRDC_Init(int capacity, CSelectionInfo *selectionInfo) {
    s_prdc.poSelectionInfo = selectionInfo;
    if (!s_prdc.oPredictions.Init(capacity)) {
        Dbg1("Init> Couldn't allocate g_pPredictions (%d)\n", capacity);
        return 0;
    }
    return 1;
}

int PRDC_DeInit() { return s_prdc.oPredictions.DeInit(); }

void PRDC_Clear() { s_prdc.oPredictions.Clear(); }

// ---- The records and the shown window -------------------------------------

PREDICTIONRESULTS *PRDC_GetPredictionArray() { return s_prdc.oPredictions.GetPredictionArray(); }

int PRDC_GetNumPredictionsFound() { return s_prdc.oPredictions.GetNumPredictions(); }

int PRDC_GetNumVisiblePredictions() { return s_prdc.oPredictions.GetNumVisiblePredictions(); }

int PRDC_SetVisiblePredictions(int count, int first) {
    // The manager takes only a window within the records: the count is cut
    // first.
    const int found = s_prdc.oPredictions.GetNumPredictions();
    if (first >= 0 && first <= found && count > found - first) count = found - first;
    return s_prdc.oPredictions.SetVisiblePredictions(first, count);
}

int PRDC_GetVisiblePredictionAtPosition(int slot, int *indexOut) {
    return s_prdc.oPredictions.GetVisiblePredictionAtPosition(slot, indexOut);
}

PREDICTIONRESULTS *PRDC_GetVisiblePredictionEntryAtPosition(int slot) {
    PREDICTIONRESULTS *records = s_prdc.oPredictions.GetPredictionArray();
    int index = 0;
    if (records == nullptr || !s_prdc.oPredictions.GetVisiblePredictionAtPosition(slot, &index)) {
        return nullptr;
    }
    return &records[index];
}

int PRDC_SortAlpha() { return s_prdc.oPredictions.SortAlpha(); }

// ---- Context detection -----------------------------------------------------

static int detectContext(CTextNavigatorW *navigator, int (*inputArrived)()) {
    if (navigator == nullptr) return 0;
    s_prdc.poTextNav = navigator;
    CSelectionInfo *info = s_prdc.poSelectionInfo;
    if (info == nullptr) {
        Dbg1("DetectContext> Cannot detect context\n");
        return 0;
    }
    info->bValid = 0;
    info->strAfter.Empty();
    info->bEndsWithSpace = 0;

    int docStart = 0, docEnd = 0, start = 0, end = 0, rc = 0;
    if (!navigator->IsLiner() || !navigator->IsTargetValid() ||
        !navigator->GetDocumentLimits(&docStart, &docEnd) ||
        (rc = navigator->GetHighlightRange(&start, &end)) == 0) {
        Dbg1("DetectContext> Cannot detect context\n");
        return 0;
    }
    if (docEnd < start) docEnd = start;
    Dbg1("DetectContext> nHighlightStart=%d nHighlightEnd=%d nDocumentEnd=%d\n", start, end,
         docEnd);

    const int request = start > kPRDCContextBefore ? start - kPRDCContextBefore : 0;
    CFlexStr<unsigned short> text;  // the document from offset `request` on
    if ((long long)end - start <= kPRDCMaxSelection) {
        const int requestEnd = (int)std::min<long long>((long long)end + kPRDCContextAfter, docEnd);
        info->bValid = 1;
        info->nStart = start;
        info->nEnd = end;
        info->strSelected.Empty();
        info->chBefore = kSpace;
        info->chAfter = kSpace;
        info->bAtDocStart = start == docStart;
        info->bAtDocEnd = end == docEnd;
        if (request < requestEnd) {
            if (!navigator->GetDocumentTextWithRefresh(text, request, requestEnd)) {
                Dbg1("Couldn't retrieve text docstart=%d docend=%d request=(%d,%d)\n", docStart,
                     docEnd, request, requestEnd);
                return 0;
            }
            if (end > start) {
                info->strSelected = unitsBetween(text, request, start, end);
                const int nUnits = info->strSelected.GetLength();
                info->bEndsWithSpace =
                    nUnits > 0 && info->strSelected.GetBufferPtr()[nUnits - 1] == kSpace;
            }
            if (end != start) {
                info->chBefore = start > request ? unitAt(text, request, start - 1) : kSpace;
                info->chAfter = end < requestEnd ? unitAt(text, request, end) : kSpace;
            }
            if (end < requestEnd) info->strAfter = unitsBetween(text, request, end, requestEnd);
        }
    } else {
        const int beforeEnd = start < docEnd ? start : docEnd;
        if (request < beforeEnd &&
            !navigator->GetDocumentTextWithRefresh(text, request, beforeEnd)) {
            return 0;
        }
        if (end < docEnd) {
            const int afterEnd =
                (int)std::min<long long>((long long)end + kPRDCContextAfter, docEnd);
            if (!navigator->GetDocumentTextWithRefresh(info->strAfter, end, afterEnd)) {
                info->strAfter.Empty();
                return 0;
            }
        }
    }

    if (info->bCheckExistingWord && start > request) {
        const unsigned short before = unitAt(text, request, start - 1);
        info->bReplaceExistingWord = UCS2Map_IsLower(before) || UCS2Map_IsUpper(before) ? 1 : 0;
    }

    // Input that arrived while the host's text was being read may be in that
    // text already: counted again on top of it, it would double.
    if (inputArrived != nullptr && inputArrived()) {
        info->bValid = 0;
        return kPRDCReadOvertaken;
    }

    // The typing context becomes the units before the selection start,
    // rebuilt once.
    long long nBefore = std::min<long long>((long long)start - request, text.GetLength());
    ConMan_Clear();
    ConMan_BeginBatchBuffering();
    for (long long i = 0; i < nBefore; ++i) ConMan_NewCharacter(text.GetBufferPtr()[i]);
    ConMan_EndBatchBuffering();
    return rc;
}

int PRDC_DetectContext(CTextNavigatorW *navigator) { return detectContext(navigator, nullptr); }

int PRDC_DetectContextUnlessOvertaken(CTextNavigatorW *navigator, int (*inputArrived)()) {
    return detectContext(navigator, inputArrived);
}

// ---- Previous phrase -------------------------------------------------------

int PRDC_FindLongestPhraseInDictionary(const unsigned short *prevWords,
                                       const unsigned short **phraseOut, unsigned int *idOut) {
    if (prevWords == nullptr || phraseOut == nullptr || prevWords[0] == 0) return 0;
    int i = 0;
    for (;;) {
        DictPosition pos = kNoDictPosition;
        TVXDictMan_FindBest(prevWords + i, &pos, 1, 1, 0);
        if (pos != kNoDictPosition) {
            *phraseOut = prevWords + i;
            if (idOut != nullptr) *idOut = TVXDictMan_GetIdOfPos(pos);
            return 1;
        }
        while (prevWords[i] != 0 && !isPhraseDelimiterAt(prevWords, i)) ++i;
        while (prevWords[i] != 0 && isPhraseDelimiterAt(prevWords, i)) ++i;
        if (prevWords[i] == 0) return 0;
    }
}

// ---- Prediction ------------------------------------------------------------

int PRDC_Predict(int flexibleSpelling, int nextWords, int wholeDictionary, int phonetic,
                 int shownCount) {
    Dbg1("Starting Predict()\n");
    unsigned short context[kConManWordBufferUnits];
    ConMan_GetContext(context);

    unsigned short prevWords[kPredWordUnits];
    prevWords[0] = 0;
    unsigned short prevBuffer[kPRDCPrevWordsUnits];
    if (ConMan_GetLongestPossiblePrevWordString(0, prevBuffer, kPRDCPrevWordsUnits)) {
        const unsigned short *phrase = nullptr;
        if (PRDC_FindLongestPhraseInDictionary(prevBuffer, &phrase, nullptr)) {
            Dbg1("PrevWord found: \"%lS\"\n", phrase);
            const int nUnits = UCS2_StrLen(phrase);
            if (nUnits >= 1 && nUnits <= kPredMaxContextUnits) UCS2_StrCpy(prevWords, phrase);
        }
    }
    Dbg1("Finished GetPreviousWord()\n");

    CFlexStr<unsigned short> selectedWord;
    const int haveSelectedWord = findSelectedWord(&selectedWord);
    Dbg1("Finished flexible spelling check\n");

    const int usePrevious = prevWords[0] != 0 && (context[0] != 0 || nextWords);
    const int respell = flexibleSpelling && haveSelectedWord;
    const unsigned short *predictFrom = context;
    unsigned int options = 0;
    if (respell) {
        predictFrom = selectedWord.GetBufferPtr();
        options = kPredOptSpelling;
        if (usePrevious) options |= kPredOptParsePrevious;
        if (phonetic) options |= kPredOptPhonetic;
    } else {
        options = kPredOptInVocab;
        if (usePrevious) options |= kPredOptNextWords;
        if (wholeDictionary) options |= kPredOptOutsideVocab;
        if (flexibleSpelling) options |= kPredOptSpelling;
        if (usePrevious && flexibleSpelling) options |= kPredOptParsePrevious;
        if (phonetic) options |= kPredOptPhonetic;
    }

    PREDICTIONRESULTS *records = s_prdc.oPredictions.GetPredictionArray();
    if (records == nullptr) return 0;
    Dbg1("Starting GetPredictions()\n");
    unsigned int count = 0;
    const unsigned int capacity = (unsigned int)s_prdc.oPredictions.GetMaxPredictions();
    const unsigned int nListShown =
        shownCount > 0 && (unsigned int)shownCount < capacity ? (unsigned int)shownCount : capacity;
    const int rc =
        pred_GetPredictionsShown(prevWords, predictFrom, records, sizeof(PREDICTIONRESULTS),
                                 capacity, options, nListShown, &count);
    Dbg1("Finished GetPredictions()\n");
    s_prdc.oPredictions.SetNumPredictions(count > capacity ? (int)capacity : (int)count);
    if (rc == 0) return 0;

    if (respell) insertSelectedWord(predictFrom);

    Dbg6("PrevWord: %lS Context: %lS\n", prevWords, predictFrom);
    const int found = s_prdc.oPredictions.GetNumPredictions();
    const int nShown = shownCount < found ? shownCount : found;
    for (int i = 0; i < nShown; ++i) {
        const PREDICTIONRESULTS &record = records[i];
        Dbg6("Prediction %d %lS b=%d u=%d", i, record.word, record.B, record.U);
        if (record.flags & PREDICTIONRESULTS::NW) Dbg6(" nwb=%d nwu=%d", record.NB, record.NU);
        Dbg6("\n");
    }
    return rc;
}
