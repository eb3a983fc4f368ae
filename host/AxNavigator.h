// Accessibility text navigators: read and select the text of an editable
// text control of the front application through the desktop's
// accessibility layer (platform/desktop/PlatAccess).
//
// CAxNavigatorW is the common base of every accessibility navigator: it
// holds the host element (a PlatAccessElement, owned, released by the
// destructor) and offers two class functions. CAxTextNavigatorW serves any
// focused editable text field or area; the base class CTextNavigatorW does
// all word and sentence work on top of its primitives.
//
// Positions are UTF-16 unit offsets into the element's text, as PlatAccess
// counts them. Every call into the host can fail (no bus, element gone,
// application not answering within PlatAccess's bound); the operation then
// answers 0 and leaves its outputs unset. Traces go to channel 1. Main
// thread only.
#pragma once

#include "host/navigator/TextNavigator.h"
#include "platform/desktop/PlatAccess.h"

class CAxNavigatorW : public CTextNavigatorW {
public:
    CAxNavigatorW();
    // Releases the held element.
    ~CAxNavigatorW() override;

    // 1 while an element is held.
    int IsTargetValid() override;

    // 1 when the element's role reads and is role; 0 for a null element or
    // kPlatAccessRoleNone.
    static int IsElementOfRole(PlatAccessElement *element, PlatAccessRole role);

    // The held element (still owned by the navigator); null when none.
    PlatAccessElement *Element() const { return m_refElement; }

protected:
    // Releases the held element and holds element (ownership passes in).
    void HoldElement(PlatAccessElement *element);

    PlatAccessElement *m_refElement;  // the host element the navigator reads; owned
};

class CAxTextNavigatorW : public CAxNavigatorW {
public:
    // Without an element: Init takes the focused one.
    CAxTextNavigatorW();
    // With an element: a new handle on it is kept (the caller keeps its own).
    explicit CAxTextNavigatorW(PlatAccessElement *element);

    // 1 when the element is a text field, text area or static text whose
    // text can be changed; 0 otherwise, also for null.
    static int IsMutableAXText(PlatAccessElement *element);

    // Binds to the element given at construction, else to the focused
    // element; fails (holding nothing) when that is no changeable text.
    // Reads the limits and the selection, and detects a host that reports
    // one unit more than it delivers.
    int Init() override;
    // Releases the element; 1.
    int Close() override;
    // The selection [start, end); either pointer may be null.
    int GetHighlightRange(int *start, int *end) override;
    // 0 and the text length (one less for a host found short by one);
    // either pointer may be null.
    int GetDocumentLimits(int *start, int *end) override;
    // Selects [start, end) (the caret at start for an empty range).
    int SetHighlightRange(int start, int end) override;
    int IsLiner() override;
    // 1 when the selected text can be replaced.
    int IsSelectedTextMutable() override;
    // Replaces the selected text with text (up to its terminator); 0 for
    // null text, without an element or when the host refuses.
    int ReplaceSelectedText(const unsigned short *text) override;
    // The selected text; 1 when it was read (text untouched otherwise).
    int GetSelectedTextNoIndex(CFlexStr<unsigned short> &text) override;
    // The units of [start, end), at most maxLength of them; an end past the
    // text is cut to it, a start at or past it fails. Inside the online
    // office frame a last space at the document end reads as a line feed.
    int GetDocumentSubRangeText(int start, int end, CFlexStr<unsigned short> &text, int maxLength,
                                int *gotStart, int *gotEnd) override;

    // Whether Init found the element inside the online office suite's frame.
    int IsInOfficeWebFrame() const { return m_bInOfficeWebFrame; }
    // Whether Init found the host short by one unit.
    int IsShorterByOne() const { return m_bShorterByOne; }

protected:
    int m_bInOfficeWebFrame;  // the element lies inside the online office suite's frame
    int m_bShorterByOne;      // the host reports one unit more than it delivers
};

// Walks up from element's parent; 1 when an ancestor's description equals
// "Office on the web Frame" without regard to case. At most
// kAxMaxAncestors steps.
int AxNav_IsInOfficeWebFrame(PlatAccessElement *element);

// The most ancestors any upward walk looks at.
constexpr int kAxMaxAncestors = 102;
