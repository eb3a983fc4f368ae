// Logic controller: the prediction list and the typing of a chosen word.
// It runs the prediction, fills the list from the prediction front's shown
// records, keeps the arrow, Return, Enter and Esc hot keys registered
// exactly while the list can use them, reacts to a choice (number key,
// click, Return or Enter, sub-list entry) by working out which keys bring
// the host's text from what the user typed to the chosen word, offers Esc
// to undo that insertion, and follows the insertion's start and end.
//
// Design
// - Highlight states: 0 no list, 1 a list without a highlighted entry (the
//   key that enters the list is registered), 2 an entry highlighted (the
//   two arrows along the list, Return, Enter and Esc are registered).
//   SetHighlightState clears every list key before it registers the new
//   state's keys. The list's Esc is counted by the hot-key wrappers;
//   bTrappingEscape records that this file holds one count, and is set only
//   when the enable took, so that a release never takes someone else's.
// - A chosen word is typed as a key string with tokens ("<bksp>",
//   "<LEFT>", "<RIGHT>"); the word's own "<" are doubled.
// - Undo: a snapshot of the word at the caret (with a linear navigator), or
//   a number of backspaces. The offer holds one count of the Esc hot key.
#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Map.h"
#include "controller/LgkCtrl.h"
#include "controller/LgkCtrlInt.h"
#include "controller/TVXTST.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "host/TVXHotKeys.h"
#include "host/navigator/TextNavigator.h"
#include "prediction/ConMan.h"
#include "prediction/PRDC.h"
#include "store/TVXDictManTopics.h"
#include "store/TVXDictManWords.h"
#include "ui/logic/PredWordList.h"

namespace {

const unsigned short kTab = 9;

// Offers Esc undo: takes one count of the Esc hot key; the offer stands
// only when the key is there to press.
void offerUndo() {
    LgkCtrlState &s = LgkCtrl_State();
    if (s.g_bWaitingForUndo) return;
    s.g_bWaitingForUndo = TVXHK_EnableEscHotKey(1) ? 1 : 0;
}

void setListKey(unsigned short key) { TVXHK_SetHotKey(key, 2, 0, 0, 0, 0); }
void clearListKey(unsigned short key) { TVXHK_ClearHotKey(key, 2, 0, 0, 0, 0); }

// The undo snapshot: the document end, the selection and the word closest
// to the selection start, through the current (linear, valid) navigator.
void takeUndoSnapshot() {
    LgkCtrlState &s = LgkCtrl_State();
    CUndoBuffer &u = s.g_oUndoBuffer;
    u.bValid = 0;
    CTextNavigatorW *nav = s.g_poTextNav;
    if (!HasLinearNavigator()) return;
    int docStart = 0, docEnd = 0, selStart = 0, selEnd = 0, wordStart = 0, wordEnd = 0;
    CFlexStr<unsigned short> word, previous;
    unsigned short after = 0;
    if (!nav->GetDocumentLimits(&docStart, &docEnd) ||
        !nav->GetHighlightRange(&selStart, &selEnd) ||
        !nav->GetClosestWord(selStart, &wordStart, &wordEnd, nullptr, nullptr, word, previous,
                             &after)) {
        return;
    }
    u.nDocEnd = docEnd;
    u.nSelStart = selStart;
    u.nSelEnd = selEnd;
    u.strWord = word;
    u.nWordStart = wordStart;
    u.nWordEnd = wordEnd;
    u.bValid = 1;
    Dbg2("Undosnapshot: \"%lS\" (%d,%d)\n", (const unsigned short *)word, wordStart, wordEnd);
}

// 1 when the first nUnits units of a and b are equal.
int sameUnits(const unsigned short *a, const unsigned short *b, int nUnits) {
    for (int i = 0; i < nUnits; ++i) {
        if (a[i] != b[i]) return 0;
    }
    return 1;
}

// The keys that type word with a linear, valid navigator; 0 when the word
// at the caret could not be read (nothing is to be sent).
int keysWithNavigator(const unsigned short *word, const unsigned short *partial,
                      CFlexStr<unsigned short> &keys) {
    LgkCtrlState &s = LgkCtrl_State();
    const CSelectionInfo &info = s.g_oSelectionInfo;
    const int nWord = (int)UCS2_StrLen(word);
    const int nPartial = (int)UCS2_StrLen(partial);

    int identical = 0;
    const int isPrefix = nPartial == 0 || (nWord >= nPartial && sameUnits(word, partial, nPartial));
    if (!isPrefix) {
        if (nPartial > 0) takeUndoSnapshot();
    } else if (nWord == nPartial) {
        keys += (unsigned short)' ';
        s.g_nNumUndoBackspaces = 1;
        identical = 1;
    } else {
        AppendKeyText(keys, word + nPartial);
        s.g_nNumUndoBackspaces = nWord - nPartial;
        if (s.g_bUseAutoPunct) {
            keys += (unsigned short)' ';
            ++s.g_nNumUndoBackspaces;
        }
        identical = 1;
    }
    if (!info.strAfter.IsEmpty()) s.g_wchCharAfterInsPoint = info.strAfter.GetAt(0);
    Dbg2("g_bReplaceExistingWord=%d bIdenticalStrings=%d\n", info.bReplaceExistingWord, identical);
    if (identical && !info.bReplaceExistingWord && info.nStart == info.nEnd) return 1;

    // Replace the whole word at the caret: to its end, delete it, type the
    // word and a space.
    CTextNavigatorW *nav = s.g_poTextNav;
    int docStart = 0, docEnd = 0, selStart = 0, selEnd = 0, wordStart = 0, wordEnd = 0;
    CFlexStr<unsigned short> closest, previous;
    int found = nav->GetDocumentLimits(&docStart, &docEnd) &&
                nav->GetHighlightRange(&selStart, &selEnd) &&
                nav->GetClosestWord(selStart, &wordStart, &wordEnd, nullptr, nullptr, closest,
                                    previous, &s.g_wchCharAfterInsPoint);
    Dbg2(
        "Returned from GetSelectionAndWordBoundaries bSuccess=%d g_wchCharAfterInsPoint=\"%lc\" "
        "g_wstrTextAfterInsPoint=\"%lS\"\n",
        found, (int)s.g_wchCharAfterInsPoint, (const unsigned short *)info.strAfter);
    if (!found) return 0;
    // Esc must give the replaced word back, which a count of backspaces
    // cannot do.
    if (!s.g_oUndoBuffer.bValid) takeUndoSnapshot();
    keys.Empty();
    if (selEnd != selStart) AppendKeyToken(keys, "<RIGHT>", 1);
    if (wordEnd > selEnd) AppendKeyToken(keys, "<RIGHT>", wordEnd - selEnd);
    if (wordEnd < selEnd) AppendKeyToken(keys, "<LEFT>", selEnd - wordEnd);
    AppendKeyToken(keys, "<BKSP>", wordEnd - wordStart);
    AppendKeyText(keys, word);
    keys += (unsigned short)' ';
    return 1;
}

// The keys that type word without a navigator: from what the typing
// context holds before the caret.
void keysWithoutNavigator(const unsigned short *word, const unsigned short *partial,
                          CFlexStr<unsigned short> &keys) {
    LgkCtrlState &s = LgkCtrl_State();
    const int nWord = (int)UCS2_StrLen(word);
    const int nPartial = (int)UCS2_StrLen(partial);
    int nMatch = 0;
    while (nMatch < nPartial && nMatch < nWord && word[nMatch] == partial[nMatch]) ++nMatch;

    if (nPartial > 0 && nMatch == nPartial) {
        if (nWord <= nPartial) {
            keys += (unsigned short)' ';
            s.g_nNumUndoBackspaces = 1;
            return;
        }
        AppendKeyText(keys, word + nPartial);
        s.g_nNumUndoBackspaces = nWord - nPartial;
    } else {
        AppendKeyToken(keys, "<bksp>", nPartial - nMatch);
        // A punctuation entry takes the place of the space before it; only
        // a space the context shows goes, never a character of the host
        // that the context does not know.
        unsigned short last = 0;
        if (nPartial == 0 && ConMan_IsPunctuationW(word[0]) &&
            ConMan_GetLastCharacterInBuffer(&last) && UCS2Map_IsWhiteSpace(last)) {
            AppendKeyToken(keys, "<bksp>", 1);
        }
        AppendKeyText(keys, word + nMatch);
        s.g_nNumUndoBackspaces = nWord - nMatch;
    }
    if (s.g_bUseAutoPunct) {
        keys += (unsigned short)' ';
        ++s.g_nNumUndoBackspaces;
    }
}

// Types visible prediction index; 0 outside the shown records.
int injectPrediction(int index) {
    PREDICTIONRESULTS *records = PRDC_GetPredictionArray();
    int arrayIndex = -1;
    if (records == nullptr || index < 0 || index >= PRDC_GetNumVisiblePredictions() ||
        !PRDC_GetVisiblePredictionAtPosition(index, &arrayIndex)) {
        return 0;
    }
    return LgkCtrl_InjectText(records[arrayIndex].word);
}

}  // namespace

void AppendKeyText(CFlexStr<unsigned short> &keys, const unsigned short *text) {
    for (; text != nullptr && *text != 0; ++text) {
        if (*text == '<') keys += (unsigned short)'<';
        keys += *text;
    }
}

void AppendKeyToken(CFlexStr<unsigned short> &keys, const char *token, int count) {
    for (int i = 0; i < count; ++i) {
        for (const char *c = token; *c != 0; ++c) keys += (unsigned short)(unsigned char)*c;
    }
}

// ---- Prediction and the list ----------------------------------------------------

void Predict() {
    const LgkCtrlState &s = LgkCtrl_State();
    if (PRDC_Predict(s.g_bUseFlexibleSpelling, s.g_bPredictNextWords, s.g_bUseDictionary,
                     s.g_bPhoneticPredictionEnabled, s.g_nMaxPredictions)) {
        TVXTST_PredWordListReady();
        UpdatePredictionDisplay(s.g_nMaxPredictions, 0);
    }
    TVXTST_PredWordListReady();
}

int UpdatePredictionDisplay(int maxVisible, int first) {
    LgkCtrlState &s = LgkCtrl_State();
    if (PRDC_GetPredictionArray() == nullptr) return 0;
    const int result = PRDC_SetVisiblePredictions(maxVisible, first);
    if (result == 0) return 0;
    const int n = PRDC_GetNumVisiblePredictions();
    if (s.g_dwDispOrderBy == 1) PRDC_SortAlpha();

    static const unsigned short kEmpty[] = {0};
    if (n < 1) {
        PWL_Clear();
        if (s.g_pfnPredictionUpdateCallback != nullptr) s.g_pfnPredictionUpdateCallback(kEmpty, 0);
    } else {
        const int attached = s.g_bShowExamples || s.g_bShowSynonyms;
        CFlexStr<unsigned short> words, texts;
        for (int i = 0; i < n; ++i) {
            const PREDICTIONRESULTS *record = PRDC_GetVisiblePredictionEntryAtPosition(i);
            if (record == nullptr) continue;
            words += record->word;
            words += kTab;
            if (!attached) continue;
            const unsigned short *example = TVXDictMan_GetExampleForID(record->ID);
            const int use = example != nullptr && example[0] != 0 &&
                            (example[0] == '#' ? s.g_bShowSynonyms : s.g_bShowExamples);
            // A TAB inside an example would shift every later entry's text
            // onto the wrong word; an over-long one would stop the fill.
            for (int k = 0; use && example[k] != 0 && k < kPWLMaxAttTxtUnits; ++k) {
                texts += example[k] == kTab ? (unsigned short)' ' : example[k];
            }
            texts += kTab;
        }
        PWL_BeginAddingWords();
        PWL_AddGroupOfWords(words, kTab);
        if (attached) PWL_SetGroupOfAttTxts(texts, kTab);
        for (int i = 0; i < n; ++i) {
            const PREDICTIONRESULTS *record = PRDC_GetVisiblePredictionEntryAtPosition(i);
            if (record == nullptr) continue;
            int flags = 0;
            if (record->flags & PREDICTIONRESULTS::DT) flags |= kPWLFlagCompanionWord;
            if (record->flags & PREDICTIONRESULTS::fromPhonetic) flags |= kPWLFlagPhonetic;
            if (record->position != kNoDictPosition && TVXDictMan_IsInCurTopic(record->position)) {
                flags |= kPWLFlagTopicWord;
            }
            PWL_SetFlagsAt(flags, i);
        }
        PWL_EndAddingWords();
        if (s.g_pfnPredictionUpdateCallback != nullptr) s.g_pfnPredictionUpdateCallback(words, 0);
    }
    PWL_ClearHilite();
    SetHighlightState(n > 0 ? kLgkHiliteList : kLgkHiliteNoList);
    // Exactly the keys 1 to n choose while the list holds n entries (it is
    // put on screen after this, when asked for; a key that comes while it is
    // not is typed as its digit, LgkCtrl_ValidNumKey).
    TVXHK_SetActiveNumKeyRange(s.g_bNumberSelection ? 1 : 0, s.g_bNumberSelection ? n : 0,
                               s.g_nNumKeySelectionType);
    return result;
}

void SetHighlightState(int state) {
    LgkCtrlState &s = LgkCtrl_State();
    if (state == s.g_nHighlightState) return;
    clearListKey(kLgkKeyLeft);
    clearListKey(kLgkKeyRight);
    clearListKey(kLgkKeyUp);
    clearListKey(kLgkKeyDown);
    if (s.bTrappingEscape) {
        TVXHK_EnableEscHotKey(0);
        s.bTrappingEscape = 0;
    }
    clearListKey(kLgkKeyReturn);
    clearListKey(kLgkKeyEnter);
    if (state == kLgkHiliteEntry) {
        if (s.g_bDispHorizontal) {
            setListKey(kLgkKeyRight);
            setListKey(kLgkKeyLeft);
        } else {
            setListKey(kLgkKeyUp);
            setListKey(kLgkKeyDown);
        }
        setListKey(kLgkKeyReturn);
        setListKey(kLgkKeyEnter);
        if (!s.bTrappingEscape) s.bTrappingEscape = TVXHK_EnableEscHotKey(1) ? 1 : 0;
    } else if (state == kLgkHiliteList) {
        setListKey(s.g_bDispHorizontal ? kLgkKeyRight : kLgkKeyDown);
    }
    s.g_nHighlightState = state;
}

void CheckWordDefinitionHotKeys() {
    const LgkCtrlState &s = LgkCtrl_State();
    const int horizontal = s.g_bDispHorizontal;
    // The two arrows across the list open and close the attached text.
    clearListKey(horizontal ? kLgkKeyUp : kLgkKeyRight);
    clearListKey(horizontal ? kLgkKeyDown : kLgkKeyLeft);
    const int index = PWL_GetHiliteIndex();
    if (index == -1) return;
    const unsigned short *text = PWL_GetAttTxtAt(index);
    if (text == nullptr || text[0] == 0) return;
    const int shown = PWL_IsAttTxtVisible();
    if (horizontal) {
        setListKey(shown ? kLgkKeyUp : kLgkKeyDown);
    } else {
        setListKey(shown ? kLgkKeyLeft : kLgkKeyRight);
    }
}

// ---- Choices ------------------------------------------------------------------------

int LgkCtrl_ValidNumKey(int n) {
    LgkCtrlState &s = LgkCtrl_State();
    if (!s.g_bIsInitialized) return 0;
    // A number key still armed for a list that has gone since (chosen,
    // cleared, another application in front) is the digit the user typed:
    // it is typed, never swallowed.
    if (n < 1 || n > PWL_GetCount() || !PWL_IsShowRequested()) {
        DisarmNumberKeys();
        const unsigned short digit[] = {(unsigned short)('0' + (n % 10 + 10) % 10), 0};
        return LgkCtrl_SendString(digit);
    }
    s.g_bWaitingToAutoCap = 0;
    LgkCtrl_SelectPrediction(n - 1);
    return 1;
}

int LgkCtrl_SelectPrediction(int index) {
    LgkCtrlState &s = LgkCtrl_State();
    Dbg2("Prediction selected: %d\n", index);
    if (s.g_bUseAutoPunct) s.g_bWaitingForPunct = 1;
    SyncCorrectionArms(0);
    SetHighlightState(kLgkHiliteNoList);
    PWL_ClearHilite();
    PWL_Clear();
    DisarmNumberKeys();
    injectPrediction(index);
    return 1;
}

int LgkCtrl_SelectSubListText(const unsigned short *text) {
    LgkCtrlState &s = LgkCtrl_State();
    if (text == nullptr) return 0;
    Dbg2("Sub list item selected: %lS\n", text);
    SetHighlightState(kLgkHiliteNoList);
    PWL_ClearHilite();
    if (s.g_bUseAutoPunct) s.g_bWaitingForPunct = 1;
    SyncCorrectionArms(0);
    LgkCtrl_InjectText(text);
    return 1;
}

int LgkCtrl_InjectText(const unsigned short *word) {
    LgkCtrlState &s = LgkCtrl_State();
    if (word == nullptr || word[0] == 0) return 0;
    unsigned short partial[kConManWordBufferUnits] = {0};
    ConMan_GetContext(partial);
    s.g_oUndoBuffer.bValid = 0;
    s.g_wstrSelectedWord = word;
    Dbg2("STR_SELECTEDWORD> %lS g_bReplaceExistingWord=%d\n", word,
         s.g_oSelectionInfo.bReplaceExistingWord);

    CFlexStr<unsigned short> keys;
    if (HasLinearNavigator()) {
        if (!keysWithNavigator(word, partial, keys)) return 0;
        const CSelectionInfo &info = s.g_oSelectionInfo;
        const unsigned short after = s.g_wchCharAfterInsPoint;
        if (!info.strAfter.IsEmpty()) {
            Dbg2("g_wchCharAfterInsPoint=\"%lc\" IsChAlpha=%d\n", (int)after, IsAlphabetic(after));
        }
        // Before punctuation or a space the word takes no space of its own;
        // an existing space is stepped over when the insertion ends.
        if (!info.strAfter.IsEmpty() && !IsAlphabetic(after) && after != '\n' && after != '\r') {
            const int nKeys = keys.GetLength();
            if (nKeys >= 2 && keys.GetAt(nKeys - 1) == ' ') keys = keys.Mid(0, nKeys - 1);
            if (after == ' ') s.g_bWaitingToSendRightArrow = 1;
        }
    } else {
        keysWithoutNavigator(word, partial, keys);
    }
    offerUndo();
    Dbg2("About to call sendstring: \"%lS\"\n", (const unsigned short *)keys);
    return LgkCtrl_SendString(keys);
}

// ---- Undo -------------------------------------------------------------------------------

void RunEscUndo() {
    LgkCtrlState &s = LgkCtrl_State();
    if (s.g_bWaitingForUndo) TVXHK_EnableEscHotKey(0);
    s.g_bWaitingForUndo = 0;
    CFlexStr<unsigned short> keys;
    const CUndoBuffer &u = s.g_oUndoBuffer;
    if (u.bValid) {
        CTextNavigatorW *nav = s.g_poTextNav;
        int docStart = 0, docEnd = 0;
        if (nav == nullptr || !nav->IsTargetValid() || !nav->GetDocumentLimits(&docStart, &docEnd))
            return;
        // The word's end moved by whatever the insertion added.
        const int end = u.nWordEnd + (docEnd - u.nDocEnd);
        if (u.nWordStart > end || !nav->SetHighlightRange(u.nWordStart, end)) return;
        if (u.nWordStart == u.nWordEnd) {
            AppendKeyToken(keys, "<bksp>", 1);
        } else {
            AppendKeyText(keys, u.strWord);
        }
    } else {
        if (s.g_nNumUndoBackspaces <= 0) return;
        AppendKeyToken(keys, "<bksp>", s.g_nNumUndoBackspaces);
    }
    LgkCtrl_SendString(keys);
}

// ---- Insertion start and end ---------------------------------------------------------------

int LgkCtrl_SendStringStart() {
    LgkCtrlState &s = LgkCtrl_State();
    Dbg2("Event> SendStringStart\n");
    if (!s.g_bIsInitialized) return 0;
    s.g_bInSendString = 1;
    DisarmNumberKeys();
    ArmCaretCheck(0);
    CheckCurrentState(kLgkEventSendStringStart, 0, 0);
    return 1;
}

int LgkCtrl_SendStringEnd() {
    LgkCtrlState &s = LgkCtrl_State();
    Dbg2("Event> SendStringEnd\n");
    if (s.g_bIsInitialized) {
        s.g_bInSendString = 0;
        DisarmNumberKeys();
        ArmCaretCheck(1);
        CheckCurrentState(kLgkEventSendStringEnd, 0, 0);
        if (s.g_bWaitingToSendRightArrow) {
            s.g_bWaitingToSendRightArrow = 0;
            int start = 0, end = 0;
            if (HasLinearNavigator() && s.g_poTextNav->GetHighlightRange(&start, &end)) {
                s.g_poTextNav->SetHighlightRange(start + 1, end + 1);
            }
        }
        s.g_bLastInputWasSendString = 1;
    }
    TVXTST_InjectionDone();
    // The caret check armed above lets the held keys go after it has read
    // the host's text; without one pending (read mode, not initialised) they
    // go now.
    if (s.g_bIsInitialized && s.g_bWaitingToCheckCaret) {
        s.g_bReleaseKeysAfterCheck = 1;
    } else {
        LgkCtrl_ReleaseHeldKeys();
    }
    if (!s.g_bIsInitialized) return 0;
    if (s.g_bSendingExpansion) {
        s.g_bSendingExpansion = 0;
        s.g_nNumUndoBackspaces = s.g_nExpansionLength;
        s.g_nExpansionLength = 0;
        offerUndo();
    } else if (s.g_bUseAbbex) {
        CheckAbbreviationExpansions();
    }
    return 1;
}

// ---- The list's other calls -------------------------------------------------------------

int LgkCtrl_PredictionHighlighted(int index, int byMouse) {
    (void)byMouse;
    SetHighlightState(index == -1 ? kLgkHiliteList : kLgkHiliteEntry);
    CheckWordDefinitionHotKeys();
    if (LgkCtrl_State().g_bSpeakPredictions) LgkCtrl_SpeakPrediction(index);
    return 1;
}

int LgkCtrl_SpeakPrediction(int index) {
    PREDICTIONRESULTS *records = PRDC_GetPredictionArray();
    int arrayIndex = -1;
    if (records == nullptr || index < 0 || index >= PRDC_GetNumVisiblePredictions() ||
        !PRDC_GetVisiblePredictionAtPosition(index, &arrayIndex)) {
        return 0;
    }
    if (LgkCtrl_State().g_bInSendString) return 0;
    return LgkCtrl_Speak(records[arrayIndex].word, 0);
}

int LgkCtrl_ShowDefinition() {
    CheckWordDefinitionHotKeys();
    return 1;
}

int LgkCtrl_PredWndMovedByUser() {
    int x = 0, y = 0;
    if (!PWL_GetRect(&x, &y, nullptr, nullptr)) return 0;
    const int storedX = LgkCtrl_SetPropertyDWord(kLgkSetListX, x, 1);
    const int storedY = LgkCtrl_SetPropertyDWord(kLgkSetListY, y, 1);
    return storedX && storedY;
}

int LgkCtrl_TopicChange(int index) { return TVXDictMan_SetCurrentTopicAt(index); }

int LgkCtrl_SetPredictionUpdateCallback(LgkCtrlPredictionUpdateFn callback) {
    LgkCtrlState &s = LgkCtrl_State();
    if (s.g_bIsInitialized) s.g_pfnPredictionUpdateCallback = callback;
    return s.g_bIsInitialized;
}
