// The page navigator: reads a web page of a browser when the focus is on
// the page rather than in an editable field (a read-only page that the user
// wants read aloud). It binds to the page's document (the web area), waits
// until the page has loaded, narrows to the page's main-content landmark
// when there is one, and addresses the text as one linear text built from
// the document's tree (AxWebText), afresh for every request, so positions
// always describe the page as it is now. An image takes one position there
// (its U+FFFC); the text read for a range leaves those units out, so the
// delivered text can be shorter than the range it reports, and the base's
// window then reads the positions past the shortfall as 0.
//
// Selection is read and set through the elements that hold the text; a
// range must lie within one element's text to be selected.
#pragma once

#include "host/AxNavigator.h"

class CAxSafariNavigatorW : public CAxNavigatorW {
public:
    CAxSafariNavigatorW() = default;

    // Attempts of WaitUntilLoaded, one second apart.
    static constexpr int kLoadAttempts = 5;

    // Binds to the focused page: the web area of the focused element (or
    // its main landmark), once the page reports loaded. 1, or 0.
    int Init() override;
    // Answers 1 and keeps the element (the destructor releases it).
    int Close() override;
    // The selection; both outputs -1 first. 1, or 0.
    int GetHighlightRange(int *start, int *end) override;
    // 0 and the length of the page's text; both outputs -1 first. 1, or 0.
    int GetDocumentLimits(int *start, int *end) override;
    // Selects [start, end) within one element of the page. 1, or 0.
    int SetHighlightRange(int start, int end) override;
    int IsLiner() override;
    // The text of the selection. 1, or 0.
    int GetSelectedTextNoIndex(CFlexStr<unsigned short> &text) override;
    // GetDocumentTextWithRefresh, reporting [start, end) as delivered;
    // maxLength is not applied. gotStart, gotEnd -1 on failure.
    int GetDocumentSubRangeText(int start, int end, CFlexStr<unsigned short> &text, int maxLength,
                                int *gotStart, int *gotEnd) override;
    // The text of [start, end) read afresh, without U+FFFC units. 1, or 0.
    virtual int GetDocumentTextWithRefresh(CFlexStr<unsigned short> &text, int start, int end);

    // The nearest ancestor of element (not element itself) that is a web
    // area, released by the caller; null when none within kAxMaxAncestors.
    static PlatAccessElement *CopyAXWebAreaContainer(PlatAccessElement *element);
    // Waits until the page no longer reports busy: up to kLoadAttempts
    // reads, one second apart. 1, or 0 (also for null).
    static int WaitUntilLoaded(PlatAccessElement *element);
    // The first element, depth first and the element before its children,
    // that is the page's main-content landmark; released by the caller;
    // null when none.
    static PlatAccessElement *CopyMainContentChild(PlatAccessElement *element);
    // 1 when element is a web area or has one among its ancestors.
    static int IsInWebArea(PlatAccessElement *element);
};
