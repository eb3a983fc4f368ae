// The web-area navigator: a navigator over the document (web area) of any
// browser that keeps its own map from document positions to (element,
// offset) pairs (AxWebText) instead of asking the browser to convert
// positions. It walks the web area once in Init and keeps the list of its
// text runs; positions are computed from that list until it is rebuilt.
// A text change reported while the page has the focus schedules a rebuild
// 0.1 s later on the run loop, so that a burst of changes costs one walk;
// positions computed between a change and the rebuild come from the old
// list.
//
// The navigator factory uses only the class test IsInWebArea to decide
// whether the focused element lies in a web page.
//
// Main thread only: the observer and the timer are served by the run loop
// of the thread that called Init, in the default mode.
#pragma once

#include "host/AxNavigator.h"
#include "host/AxWebText.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatAccessEvents.h"

class CAxWebAreaNavigatorW : public CAxNavigatorW {
public:
    CAxWebAreaNavigatorW();
    // Close, then the base releases the element.
    ~CAxWebAreaNavigatorW() override;

    // Seconds from a reported change to the rebuild.
    static constexpr double kRebuildDelay = 0.1;

    // 0 for null, or when element is no web area and has none among its
    // ancestors; otherwise 1, and *flag (when not null) set to 0 when the
    // web area's text can be read, 1 when not.
    static int IsInWebArea(PlatAccessElement *element, unsigned char *flag);

    // Binds to the web area of the focused element once the page has
    // loaded, builds the list, watches for changes and reads the limits and
    // the selection. 1, or 0.
    int Init() override;
    // Stops watching, empties the list; 1. The element stays held.
    int Close() override;
    // The selection; with an empty list 0 and 0, answering whether an
    // element is held. Both outputs required.
    int GetHighlightRange(int *start, int *end) override;
    // 0 and the list's document end. Both outputs and an element required.
    int GetDocumentLimits(int *start, int *end) override;
    // Selects [start, end); 1 without a change when the range lies outside
    // the list; 0 when it spans two elements or the page refuses.
    int SetHighlightRange(int start, int end) override;
    int IsLiner() override;
    // The text of the selection. 1, or 0.
    int GetSelectedTextNoIndex(CFlexStr<unsigned short> &text) override;
    // The first maxLength units of [start, end) from the list (line breaks
    // between blocks as "\n"); gotEnd is start plus the units delivered.
    int GetDocumentSubRangeText(int start, int end, CFlexStr<unsigned short> &text, int maxLength,
                                int *gotStart, int *gotEnd) override;
    // Cancels a pending rebuild, rebuilds the list now and reads [start,
    // end) from it; when the rebuild fails, reads through the window
    // (GetDocumentText). 1, or 0.
    virtual int GetDocumentTextWithRefresh(CFlexStr<unsigned short> &text, int start, int end);

    // Rebuilds the list kRebuildDelay seconds from now (a later call moves
    // the rebuild later). The change observer calls it.
    void CreateTextElementListWithDelay();
    // Rebuilds the list now; a failed build leaves it empty. 1, or 0.
    int CreateTextElementList();

    // The list as last built (for tests and diagnostics).
    const AxWebTextList &TextElements() const { return m_list; }
    // How many times the list was built since construction.
    int BuildCount() const { return m_nBuilds; }

private:
    static void onTimer(RunLoopTimer *timer, void *self);
    static void onEvent(const PlatAccessEvent *event, void *self);

    AxWebTextList m_list;               // the text runs of the web area
    int m_bLoaded;                      // Init saw the page loaded
    int m_bInOfficeWebFrame;            // the web area lies inside the online office frame
    RunLoopTimer *m_refDelayTimer;      // fires the delayed rebuild; parked far ahead when idle
    PlatAccessObserver *m_refObserver;  // text changes of the focused page
    int m_nBuilds;                      // builds since construction
};
