// Navigators for the office web editor: see AxWebEditorNavigators.h.
#include "host/AxWebEditorNavigators.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "MapCommon/Dbg.h"
#include "platform/PlatKeyCodes.h"
#include "platform/desktop/PlatKeys.h"

// The pause after posting Home and after restoring the selection.
static const int kSettleMs = 50;
// The pause between the two selections of the second kind of editor.
static const int kReselectMs = 500;

// Sleeps on the calling thread, so its run loop serves no timers or events meanwhile.
static void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Posts a down and an up of Home to the focused application.
static int postHome() {
    PlatKeys *keys = PlatKeys_Create();
    if (keys == nullptr) return 0;
    int rc = PlatKeys_TapVirtualKey(keys, kPlatVKeyHome, 0);
    PlatKeys_Dispose(&keys);
    return rc;
}

// Reads the selection back until it shows [start, end).
static int readBack(CAxTextNavigatorW *nav, int start, int end) {
    // Pauses before each read, the first included, because the editor takes over a selection late.
    // A failed read gives up at once; a selection that merely differs is polled again.
    for (int poll = 0; poll < kAxReadBackPolls; poll++) {
        pause(kAxReadBackPollMs);
        int shownStart = 0, shownEnd = 0;
        if (!nav->GetHighlightRange(&shownStart, &shownEnd)) return 0;
        if (shownStart == start && shownEnd == end) return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// CWACTextNavigatorW

int CWACTextNavigatorW::SetHighlightRange(int start, int end) {
    // The result of the base call is dropped, since the selection read back decides the answer.
    CAxTextNavigatorW::SetHighlightRange(start, end);
    return readBack(this, start, end);
}

int CWACTextNavigatorW::SendStartReadModeNotification() {
    // Cleared first, so that when the read fails, SendFinishReadModeNotification does not restore
    // a selection from an earlier session.
    m_bHasSavedSelection = 0;
    int start = 0, end = 0;
    if (m_refElement == nullptr || !GetHighlightRange(&start, &end)) return 0;
    m_bHasSavedSelection = 1;
    m_nSavedStart = start;
    m_nSavedEnd = end;
    // A bare caret has nothing to collapse, but it is already saved and will be restored at the
    // end.
    if (start == end) return 1;
    postHome();
    pause(kSettleMs);
    // Calls the base version to skip the read-back polling of this class's override; the fixed
    // pauses take its place.
    CAxTextNavigatorW::SetHighlightRange(start, end);
    pause(kSettleMs);
    return 1;
}

void CWACTextNavigatorW::SendFinishReadModeNotification() const {
    if (!m_bHasSavedSelection || m_refElement == nullptr) return;
    PlatAccess_SetFocused(m_refElement);
    // The host takes a start and a length: a saved [12, 20) is passed as 12 and 8.
    PlatAccess_SetSelectedRange(m_refElement, m_nSavedStart,
                                std::max(0, m_nSavedEnd - m_nSavedStart));
}

// ---------------------------------------------------------------------------
// CBACTextNavigatorW

int CBACTextNavigatorW::SetHighlightRange(int start, int end) {
    CAxTextNavigatorW::SetHighlightRange(start, end);
    return readBack(this, start, end);
}

int CBACTextNavigatorW::SendStartReadModeNotification() {
    int start = 0, end = 0;
    if (m_refElement == nullptr || !GetHighlightRange(&start, &end)) return 0;
    if (start == end) return 1;
    postHome();
    int rc = 0;
    for (int poll = 1; poll <= kAxReadBackPolls; poll++) {
        pause(kAxReadBackPollMs);
        int shownStart = 0, shownEnd = 0;
        if (GetHighlightRange(&shownStart, &shownEnd) && shownStart == shownEnd) {
            // A collapse seen on polls 1 to 4, up to about 200 ms, gives 1. One first seen on poll
            // 5 ends the loop but still gives 0.
            rc = poll < kAxReadBackPolls ? 1 : 0;
            break;
        }
    }
    int nUnits = 0;
    // The selection is restored whatever rc is, so a failed collapse does not leave the user's
    // range unset. The length is read afresh to cut the end: [10, 50) in a text of 40 units
    // becomes [10, 40).
    if (PlatAccess_GetNumberOfCharacters(m_refElement, &nUnits)) {
        CAxTextNavigatorW::SetHighlightRange(start, std::min(end, nUnits));
        pause(kReselectMs);
        CAxTextNavigatorW::SetHighlightRange(start, std::min(end, nUnits));
    }
    if (!rc)
        Dbg1(
            "[Failed] CBACTextNavigatorW::SendStartReadModeNotification >failed to unset/reset "
            "highlight text range!");
    return rc;
}
