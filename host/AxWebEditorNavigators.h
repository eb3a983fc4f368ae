// Accessibility navigators for an office suite's web editor (a document
// whose identifier begins with "WAC") shown in a browser. The editor draws
// its own selection and follows the browser's only after a moment, so
// selecting reads the selection back until the editor shows it; and
// starting read mode first collapses the editor's selection with the Home
// key, then restores it, so that the editor's own state matches the
// browser's. Every wait is bounded: 50 ms steps, at most 250 ms when
// selecting, 250 ms plus 500 ms when read mode starts in the second kind.
//
// CWACTextNavigatorW: the editor in the first kind of browser, which keeps
// the selection saved at the start of read mode and restores it at the end.
// CBACTextNavigatorW: the editor in the second kind of browser (and an
// editable child of a page there), which re-selects the range twice after
// the Home key.
#pragma once

#include "host/AxNavigator.h"

// Polls of the read-back, and the pause before each.
constexpr int kAxReadBackPolls = 5;
constexpr int kAxReadBackPollMs = 50;

class CWACTextNavigatorW : public CAxTextNavigatorW {
public:
    CWACTextNavigatorW() = default;
    explicit CWACTextNavigatorW(PlatAccessElement *element) : CAxTextNavigatorW(element) {}

    // Selects [start, end), then reads the selection back up to
    // kAxReadBackPolls times: 1 as soon as it shows the range, 0 when a
    // read fails or it never does.
    int SetHighlightRange(int start, int end) override;
    // Saves the selection; when something is selected, posts Home to the
    // editor and selects the saved range again. 0 when the selection
    // cannot be read.
    int SendStartReadModeNotification() override;
    // Focuses the element and restores the saved selection (kept saved).
    void SendFinishReadModeNotification() const override;

private:
    int m_bHasSavedSelection = 0;  // a selection was saved when read mode started
    int m_nSavedStart = 0;         // the saved selection
    int m_nSavedEnd = 0;
};

class CBACTextNavigatorW : public CAxTextNavigatorW {
public:
    explicit CBACTextNavigatorW(PlatAccessElement *element) : CAxTextNavigatorW(element) {}

    // As CWACTextNavigatorW's.
    int SetHighlightRange(int start, int end) override;
    // With a selection [s, e): posts Home, waits (bounded) for the
    // selection to collapse, then selects [s, min(e, text length)) twice,
    // 500 ms apart. 1 when the selection collapsed within four polls (or
    // nothing was selected), else 0.
    int SendStartReadModeNotification() override;
};
