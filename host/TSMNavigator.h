// CTSMNavigatorW: the text navigator over the input method's view of the
// focused document. Each operation asks the input method anew through the
// server's document queries (IMSvr.h), so it holds nothing of its own; a
// host that gives the input method no document access makes the getters
// fail one by one while Init still answers 1, so that the navigator stays
// in use. The input method cannot select: SetHighlightRange always fails.
// Traces go to channel 7. Main thread only.
#pragma once

#include "host/navigator/TextNavigator.h"

class CTSMNavigatorW : public CTextNavigatorW {
public:
    CTSMNavigatorW() = default;

    // Probes the document access (length, selection, one unit or an empty
    // range) and reads the document's ranges when it works; answers 1 in
    // every case.
    int Init() override;
    // 1.
    int Close() override;
    // The selection as (location, location + length); 0 when the server
    // does not run, the input method does not know it, or it does not fit.
    int GetHighlightRange(int *start, int *end) override;
    // (0, document length); 0 when the server does not run or the length is
    // unknown.
    int GetDocumentLimits(int *start, int *end) override;
    // 0: the input method cannot select.
    int SetHighlightRange(int start, int end) override;
    // 1.
    int IsTargetValid() override;
    // 1.
    int IsLiner() override;
    // Empties text, then the selected text (up to 1023 units) when the
    // input method answers; 1 in every case.
    int GetSelectedTextNoIndex(CFlexStr<unsigned short> &text) override;
    // Asks for the whole range [start, end) even when maxLength is smaller
    // (room is made for the larger); text gets what came, *gotStart start
    // and *gotEnd start plus the units delivered. The query's result; 0
    // when the server does not run or no room could be made.
    int GetDocumentSubRangeText(int start, int end, CFlexStr<unsigned short> &text, int maxLength,
                                int *gotStart, int *gotEnd) override;
};
