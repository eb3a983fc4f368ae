// The text navigator of the PDF reader: reads and highlights the document
// shown in TavixPDFViewer over the reader link (controller/PDFViewerLink.h),
// so that read mode reads it like any other document. The navigator factory
// builds it when the reader is the front program.
//
// Positions are UTF-16 units of the document's text as the reader counts
// them. The reader's document is read-only: IsWritable answers 0.
// Main thread only.
#pragma once

#include "host/navigator/TextNavigator.h"

class PDFViewerNavigatorW : public CTextNavigatorW {
public:
    // Registers the navigator as the link's handler (the last one made owns
    // it); the handler ignores every message.
    PDFViewerNavigatorW();
    // Tells the reader the navigator is gone (message 7) and unregisters.
    ~PDFViewerNavigatorW() override;

    // Reads the document ranges while the link is open; answers 1 always.
    int Init() override;
    int Close() override;
    int GetHighlightRange(int *start, int *end) override;
    int GetDocumentLimits(int *start, int *end) override;
    // Highlights [max(start, 0), max(end, that)); the post's result.
    int SetHighlightRange(int start, int end) override;
    // 1 while the reader runs.
    int IsTargetValid() override;
    int IsLiner() override;
    int IsWritable() override;
    int SendStartReadModeNotification() override;
    void SendFinishReadModeNotification() const override;
    // The selection, through the input method (the reader has no caret of
    // its own the link reports); answers 1 always.
    int GetSelectedTextNoIndex(CFlexStr<unsigned short> &text) override;
    // The text of the range as the reader gives it, all of it (maxLength
    // is not applied); *gotEnd = start + the units delivered.
    int GetDocumentSubRangeText(int start, int end, CFlexStr<unsigned short> &text, int maxLength,
                                int *gotStart, int *gotEnd) override;
};

// A new navigator for the navigator factory's link (host/TNF.h).
CTextNavigatorW *PDFViewerNavigator_New();
