// Read manager: see ReadManager.h.
#include "controller/ReadManager.h"

#include "MapCommon/Dbg.h"
#include "controller/LgkCtrl.h"
#include "controller/LgkCtrlInt.h"
#include "host/TVXHotKeys.h"
#include "host/navigator/TextNavigator.h"

// The keys read mode takes while it reads through a navigator.
static const unsigned short kReadKeys[] = {kReadKeySpace, kReadKeyUp, kReadKeyDown, kReadKeyLeft,
                                           kReadKeyRight};

static CTextNavigatorW *navigator() { return LgkCtrl_State().g_poTextNav; }

CReadManager::CReadManager()
    : m_bInitialized(0),
      m_nSpeechStatus(kReadNoBuffer),
      m_nReadModeType(kReadSelection),
      m_nRegionStart(0),
      m_nRegionEnd(0),
      m_bStayInReadMode(0),
      m_nSavedReadModeType(0),
      m_nSavedRegionStart(0),
      m_nSavedRegionEnd(0),
      m_bSavedStayInReadMode(0),
      m_nBufferStart(0),
      m_nBufferEnd(0),
      m_nNumEndOfSpeechToIgnore(0),
      m_bFullReadMode(0) {}

CReadManager::~CReadManager() {}

int CReadManager::Init() {
    m_bInitialized = 1;
    return 1;
}

int CReadManager::DeInit() {
    m_bInitialized = 0;
    return 1;
}

int CReadManager::IsInitialized() const { return m_bInitialized; }

// ---------------------------------------------------------------------------
// Keys

int CReadManager::registerKeys() {
    int ok = 1;
    for (unsigned short key : kReadKeys) {
        if (!TVXHK_SetHotKey(key, 2, 0, 0, 0, 0)) ok = 0;
    }
    if (ok) {
        ReadModeTakeEsc();
        ok = LgkCtrl_State().g_bReadModeHoldsEsc;
    }
    m_bFullReadMode = 1;
    if (!ok) {
        // A half-registered set would leave Space and the arrows swallowed
        // in the host after read mode gave up.
        unregisterKeys();
        ReadModeReleaseEsc();
    }
    return ok;
}

void CReadManager::unregisterKeys() {
    if (!m_bFullReadMode) return;
    for (unsigned short key : kReadKeys) TVXHK_ClearHotKey(key, 2, 0, 0, 0, 0);
    m_bFullReadMode = 0;
}

// ---------------------------------------------------------------------------
// Setting up

int CReadManager::SetupFullReadMode() {
    m_nNumEndOfSpeechToIgnore = 0;
    CTextNavigatorW *nav = navigator();
    if (nav == nullptr) {
        Dbg2("CReadManager::SetupFullReadMode> g_poTextNav is NULL\n");
        return 0;
    }
    nav->SendStartReadModeNotification();
    int rc = 0;
    int docStart = 0, docEnd = 0, selStart = 0, selEnd = 0;
    if (!nav->GetDocumentLimits(&docStart, &docEnd) ||
        !nav->GetHighlightRange(&selStart, &selEnd)) {
        goto done;
    }
    // The keys before the host's selection moves: the user takes the new
    // selection as the sign that read mode is on and may press Space at
    // once, and a key the blocking holds before it is in the table is lost.
    // When they cannot be had nothing is being spoken.
    if (!registerKeys()) {
        Dbg2("CReadManager::SetupFullReadMode> Couldn't set up hotkeys\n");
        goto done;
    }
    if (selStart == selEnd) {
        // A caret: the sentence there is selected and waits for Space.
        m_nSpeechStatus = kReadNoBuffer;
        m_nReadModeType = kReadSentences;
        m_bStayInReadMode = 1;
        int start = 0, end = 0;
        if (!nav->FindCurrentSentence(selStart, &start, &end)) goto done;
        m_nRegionStart = start;
        m_nRegionEnd = end;
        nav->SetHighlightRange(start, end);
    } else {
        // A selection, widened to whole words.
        m_nReadModeType = kReadSelection;
        m_bStayInReadMode = 0;
        int firstStart = 0, firstEnd = 0, lastStart = 0, lastEnd = 0;
        if (!nav->FindCurrentWord(selStart, &firstStart, &firstEnd) ||
            !nav->FindCurrentWord(selEnd - 1, &lastStart, &lastEnd)) {
            goto done;
        }
        int start = firstStart, end = lastEnd;
        if (end <= start) {
            // Only delimiters selected: read them as they are.
            start = selStart;
            end = selEnd;
        }
        m_nRegionStart = start;
        m_nRegionEnd = end;
        if (start != selStart || end != selEnd) nav->SetHighlightRange(start, end);
    }
    if (!readChunkFrom(m_nRegionStart)) goto done;
    if (m_nReadModeType == kReadSelection && Speak(m_wstrBuffer, kLgkSpeechReadMode)) {
        m_nSpeechStatus = kReadSpeaking;
    }
    rc = 1;
done:
    // The host was told that read mode starts; it must hear that it ends.
    // The keys taken go back.
    if (!rc) {
        unregisterKeys();
        ReadModeReleaseEsc();
        nav->SendFinishReadModeNotification();
    }
    return rc;
}

int CReadManager::FindReadBufferEndPoint(int limitEnd, int start, int *end) {
    CTextNavigatorW *nav = navigator();
    if (nav == nullptr) {
        Dbg2("CReadManager::FindReadBufferEndPoint> no text navigator\n");
        return 0;
    }
    int sentenceStart = 0, sentenceEnd = 0;
    if (!nav->FindCurrentSentence(start, &sentenceStart, &sentenceEnd)) return 0;
    int candidate = sentenceEnd;
    if (sentenceEnd - start >= kReadChunkUnits) {
        // Walk word by word; stop before the word that would cross the limit.
        int position = start;
        for (;;) {
            int wordStart = 0, wordEnd = 0;
            if (!nav->FindCurrentWord(position, &wordStart, &wordEnd)) return 0;
            if (wordEnd + 1 - start >= kReadChunkUnits) {
                candidate = wordStart - 1;
                break;
            }
            // Always forward, whatever the host reports.
            position = wordEnd + 1 > position ? wordEnd + 1 : position + 1;
        }
    }
    if (candidate > limitEnd) candidate = limitEnd;
    // An empty chunk would be spoken as nothing and never end the region.
    if (candidate <= start) return 0;
    *end = candidate;
    return 1;
}

// Reads the chunk that starts at start (limit: the region's end) into the
// buffer; 1 on success, else the buffer stays as it was.
int CReadManager::readChunkFrom(int start) {
    CTextNavigatorW *nav = navigator();
    int end = 0;
    if (nav == nullptr || !FindReadBufferEndPoint(m_nRegionEnd, start, &end)) return 0;
    CFlexStr<unsigned short> text;
    if (!nav->GetDocumentText(text, start, end)) return 0;
    m_nBufferStart = start;
    m_nBufferEnd = end;
    m_wstrBuffer = text;
    return 1;
}

// The host's selection becomes the region and the buffer.
int CReadManager::takeSelectionAsBuffer() {
    CTextNavigatorW *nav = navigator();
    int start = 0, end = 0;
    CFlexStr<unsigned short> text;
    if (nav == nullptr || !nav->GetSelectedText(text, &start, &end)) return 0;
    m_wstrBuffer = text;
    m_nBufferStart = m_nRegionStart = start;
    m_nBufferEnd = m_nRegionEnd = end;
    return 1;
}

// ---------------------------------------------------------------------------
// Speech

int CReadManager::Speak(const unsigned short *text, int control) {
    if (text == nullptr) return 0;
    CancelSpeak();
    Dbg2("Speak: m_nNumEndOfSpeechToIgnore=%d text=\"%lS\"\n", m_nNumEndOfSpeechToIgnore, text);
    return LgkCtrl_ReadSpeak(text, control);
}

int CReadManager::CancelSpeak() {
    if (!LgkCtrl_ReadIsBusy()) return 1;
    Dbg2("Cancel: m_nNumEndOfSpeechToIgnore=%d\n", m_nNumEndOfSpeechToIgnore);
    int rc = LgkCtrl_ReadCancelSpeak();
    // The stopped speech still reports its end.
    if (rc) ++m_nNumEndOfSpeechToIgnore;
    return rc;
}

int CReadManager::IsSpeaking() { return LgkCtrl_ReadIsBusy(); }

void CReadManager::GetStatusVariables(int *type, int *status) const {
    if (type != nullptr) *type = m_nReadModeType;
    if (status != nullptr) *status = m_nSpeechStatus;
}

void CReadManager::GetRegion(int *start, int *end) const {
    if (start != nullptr) *start = m_nRegionStart;
    if (end != nullptr) *end = m_nRegionEnd;
}

void CReadManager::GetBufferRange(int *start, int *end) const {
    if (start != nullptr) *start = m_nBufferStart;
    if (end != nullptr) *end = m_nBufferEnd;
}

void CReadManager::SaveAutomaticReadModeSettings() {
    m_nSavedReadModeType = m_nReadModeType;
    m_nSavedRegionStart = m_nRegionStart;
    m_nSavedRegionEnd = m_nRegionEnd;
    m_bSavedStayInReadMode = m_bStayInReadMode;
}

// Only automatic reading (a selection or sentences) is worth resuming.
void CReadManager::saveIfAutomatic() {
    if (m_nReadModeType == kReadSelection || m_nReadModeType == kReadSentences) {
        SaveAutomaticReadModeSettings();
    }
}

// ---------------------------------------------------------------------------
// The read-mode keys

int CReadManager::HandleSpaceKey() {
    Dbg2("HandleSpaceKey> m_nSpeechStatus=%d buffer=%d units\n", m_nSpeechStatus,
         m_wstrBuffer.GetLength());
    switch (m_nSpeechStatus) {
        case kReadStepped:
            // Resume; when nothing could be read the status stays, so that
            // Space can try again and never waits for a speech that is not
            // there.
            if (!RestoreAutomaticReadMode()) return 0;
            m_nSpeechStatus = kReadSpeaking;
            return 1;
        case kReadSpeaking:
            // Pause at the next word: the word callback cancels the speech.
            saveIfAutomatic();
            m_nSpeechStatus = kReadPausing;
            return 1;
        case kReadNoBuffer:
            if (m_wstrBuffer.IsEmpty()) return 0;
            m_nSpeechStatus = kReadSpeaking;
            m_nReadModeType = kReadSentences;
            m_bStayInReadMode = 1;
            Speak(m_wstrBuffer, kLgkSpeechReadMode);
            return 1;
        default:
            return 0;
    }
}

int CReadManager::HandleRightKey() {
    saveIfAutomatic();
    m_bStayInReadMode = 1;
    CTextNavigatorW *nav = navigator();
    if (nav == nullptr) return 0;
    if (m_nReadModeType == kReadSentences) {
        // From the region to its first word.
        int start = 0, end = 0;
        if (nav->GetHighlightRange(&start, &end)) {
            nav->SetHighlightRange(start, end > start ? start + 1 : start);
        }
        nav->HighlightCurrentWord();
    } else {
        nav->HighlightNextWord();
    }
    m_nReadModeType = kReadWords;
    takeSelectionAsBuffer();
    // The word's own end is not the end of a chunk.
    if (Speak(m_wstrBuffer, kLgkSpeechReadMode)) ++m_nNumEndOfSpeechToIgnore;
    m_nSpeechStatus = kReadStepped;
    return 1;
}

int CReadManager::HandleLeftKey() {
    saveIfAutomatic();
    m_bStayInReadMode = 1;
    CTextNavigatorW *nav = navigator();
    if (nav != nullptr) {
        m_nReadModeType = kReadWords;
        if (nav->HighlightPreviousWord() && takeSelectionAsBuffer()) {
            if (Speak(m_wstrBuffer, kLgkSpeechReadMode)) ++m_nNumEndOfSpeechToIgnore;
        }
    }
    m_nSpeechStatus = kReadStepped;
    return nav != nullptr ? 1 : 0;
}

int CReadManager::HandleUpKey() {
    m_bStayInReadMode = 1;
    // Automatic speech stops; so does one whose pause has not fallen yet.
    if (m_nSpeechStatus == kReadSpeaking || m_nSpeechStatus == kReadPausing) CancelSpeak();
    CTextNavigatorW *nav = navigator();
    if (nav == nullptr) return 0;
    Dbg2("HandleUpKey m_nReadModeType=%d\n", m_nReadModeType);
    if (m_nReadModeType == kReadSentences && m_nSpeechStatus == kReadNoBuffer) {
        nav->HighlightPreviousSentence();
    } else {
        nav->HighlightCurrentSentence();
    }
    takeSelectionAsBuffer();
    m_nSpeechStatus = kReadNoBuffer;
    m_nReadModeType = kReadSentences;
    return 1;
}

int CReadManager::HandleDownKey() {
    m_bStayInReadMode = 1;
    if (m_nSpeechStatus == kReadSpeaking || m_nSpeechStatus == kReadPausing) CancelSpeak();
    CTextNavigatorW *nav = navigator();
    if (nav == nullptr) return 0;
    nav->HighlightNextSentence();
    takeSelectionAsBuffer();
    m_nSpeechStatus = kReadNoBuffer;
    m_nReadModeType = kReadSentences;
    return 1;
}

// ---------------------------------------------------------------------------
// The speech engine's callbacks

int CReadManager::OnWordHighlightChange(int charPos) {
    Dbg2("OnWordHighlightChange> nCharPos=%d m_nSpeechStatus=%d\n", charPos, m_nSpeechStatus);
    if (m_nSpeechStatus == kReadPausing) {
        m_nSpeechStatus = kReadStepped;
        CancelSpeak();
        return 1;
    }
    CTextNavigatorW *nav = navigator();
    if (m_nSpeechStatus != kReadSpeaking || nav == nullptr) return 0;
    // A position outside the chunk spoken cannot be a word of it.
    if (charPos < 0 || charPos >= m_nBufferEnd - m_nBufferStart) return 0;
    int start = 0, end = 0;
    if (!nav->FindCurrentWord(m_nBufferStart + charPos, &start, &end) || end <= start) return 0;
    return nav->SetHighlightRange(start, end);
}

int CReadManager::OnEndOfSpeechStream() {
    Dbg2("CReadManager::OnEndOfSpeechStream m_nNumEndOfSpeechToIgnore=%d\n",
         m_nNumEndOfSpeechToIgnore);
    if (m_nNumEndOfSpeechToIgnore > 0) {
        --m_nNumEndOfSpeechToIgnore;
        return 1;
    }
    if (m_nSpeechStatus == kReadPausing) {
        // The chunk ended before another word came: the pause holds here.
        m_nSpeechStatus = kReadStepped;
        return 1;
    }
    CTextNavigatorW *nav = navigator();
    if (m_nBufferEnd < m_nRegionEnd) {
        if (readChunkFrom(m_nBufferEnd + 1) && Speak(m_wstrBuffer, kLgkSpeechReadMode)) return 1;
        // The rest cannot be read: reading stops at the word highlighted
        // last, from where Space tries again.
        saveIfAutomatic();
        m_nSpeechStatus = kReadStepped;
        return 0;
    }
    if (m_nReadModeType == kReadSentences && nav != nullptr && nav->HighlightCurrentSentence()) {
        int start = 0, end = 0;
        if (nav->GetHighlightRange(&start, &end)) {
            m_nRegionStart = start;
            m_nRegionEnd = end;
            readChunkFrom(start);
        }
    }
    if (!m_bStayInReadMode) {
        if (nav != nullptr) nav->SetHighlightRange(m_nRegionStart, m_nRegionEnd);
        LgkCtrl_FinishReadMode(0);
        return 1;
    }
    if (m_nReadModeType == kReadWords) {
        m_nSpeechStatus = kReadStepped;
    } else {
        Dbg2("OnEndOfSpeechStream> setting to NO_BUFFER\n");
        m_nSpeechStatus = kReadNoBuffer;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Resuming and finishing

int CReadManager::RestoreAutomaticReadMode() {
    m_nReadModeType = m_nSavedReadModeType;
    m_nRegionStart = m_nSavedRegionStart;
    m_nRegionEnd = m_nSavedRegionEnd;
    m_bStayInReadMode = m_bSavedStayInReadMode;
    CTextNavigatorW *nav = navigator();
    if (nav == nullptr) return 0;
    int selStart = 0, selEnd = 0;
    int haveSelection = nav->GetHighlightRange(&selStart, &selEnd);
    if (m_nReadModeType == kReadWords) return haveSelection;
    if (!haveSelection) return 0;
    if (m_nReadModeType == kReadSentences || selStart < m_nRegionStart ||
        selStart >= m_nRegionEnd) {
        int start = 0, end = 0;
        if (!nav->FindCurrentSentence(selStart, &start, &end)) return 0;
        m_nRegionStart = start;
        m_nRegionEnd = end;
    }
    if (!readChunkFrom(selStart)) return 0;
    return Speak(m_wstrBuffer, kLgkSpeechReadMode);
}

int CReadManager::FinishReadMode() {
    CTextNavigatorW *nav = navigator();
    // Only full read mode moved the host's selection; a one-shot reading
    // leaves it alone.
    if (nav != nullptr && nav->IsTargetValid() && m_bFullReadMode) {
        Dbg2("FinishReadMode> m_nReadModeType=%d m_nSpeechStatus=%d\n", m_nReadModeType,
             m_nSpeechStatus);
        int start = 0, end = 0;
        if (m_bStayInReadMode || m_nSpeechStatus == kReadStepped) {
            if (nav->GetHighlightRange(&start, &end)) nav->SetHighlightRange(end, end);
        } else {
            nav->SetHighlightRange(m_nRegionStart, m_nRegionEnd);
        }
    }
    if (nav != nullptr) nav->SendFinishReadModeNotification();
    m_nSpeechStatus = kReadNoBuffer;
    unregisterKeys();
    ReadModeReleaseEsc();
    return 1;
}

int CReadManager::UpdateVariablesAfterDocumentRefresh() {
    CTextNavigatorW *nav = navigator();
    int docStart = 0, docEnd = 0, selStart = 0, selEnd = 0;
    if (!m_bInitialized || nav == nullptr || !nav->GetDocumentLimits(&docStart, &docEnd) ||
        !nav->GetHighlightRange(&selStart, &selEnd)) {
        return 0;
    }
    nav->ClearInternalBuffer();
    int start = 0, end = 0;
    if (!nav->FindCurrentSentence(selStart, &start, &end)) return 0;
    m_nRegionStart = start;
    m_nRegionEnd = end;
    return readChunkFrom(start);
}
