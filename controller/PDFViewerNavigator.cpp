// The PDF reader's text navigator; see PDFViewerNavigator.h.
#include "controller/PDFViewerNavigator.h"

#include "MapCommon/Dbg.h"
#include "controller/LgkCtrlInt.h"
#include "controller/PDFViewerLink.h"
#include "controller/pdflink/PDFLink.h"
#include "host/IMSvr.h"

#include <cstdint>
#include <vector>

namespace {

// Room for the selection read through the input method, terminator included.
const int kSelectionCapacity = 1024;

void ignoreMessage(int32_t, const void *, size_t, void **, size_t *, void *) {}

// One ask of the reader; the main loop runs while it waits, and this
// navigator may be destroyed meanwhile (it is then freed only later).
int askReader(int32_t msgId, const void *data, size_t nBytes, std::vector<unsigned char> *reply) {
    LgkCtrl_NavigatorWaitBegin();
    int rc = ZRBN_CopyFromQueryPDFViewer(msgId, data, nBytes, reply);
    LgkCtrl_NavigatorWaitEnd();
    return rc;
}

// Asks msgId without data for a range; start and end from its reply.
int askRange(int32_t msgId, int *start, int *end, const char *traceFormat) {
    std::vector<unsigned char> reply;
    PDFLinkRange range;
    if (!askReader(msgId, nullptr, 0, &reply) ||
        !PDFLink_GetRange(reply.data(), reply.size(), &range)) {
        return 0;
    }
    // The end in 64 bits and cut back to int: a hostile length cannot wrap.
    long long endValue = static_cast<long long>(range.location) + range.length;
    int endInt = endValue > INT32_MAX   ? INT32_MAX
                 : endValue < INT32_MIN ? INT32_MIN
                                        : static_cast<int>(endValue);
    if (start) *start = range.location;
    if (end) *end = endInt;
    Dbg1(traceFormat, range.location, endInt);
    return 1;
}

}  // namespace

PDFViewerNavigatorW::PDFViewerNavigatorW() { ZRBN_SetCallback(ignoreMessage, this); }

PDFViewerNavigatorW::~PDFViewerNavigatorW() {
    ZRBN_PostMessageToPDFViewer(ZRBN_MSG_NAVIGATOR_GONE, nullptr, 0);
    ZRBN_SetCallback(nullptr, nullptr);
}

int PDFViewerNavigatorW::Init() {
    int rc = ZRBN_IsInitialized() ? UpdateDocumentRanges() : 0;
    Dbg1("PDFViewerNavigatorW::Init = %d\n", rc);
    return 1;
}

int PDFViewerNavigatorW::Close() { return 1; }

int PDFViewerNavigatorW::GetHighlightRange(int *start, int *end) {
    return askRange(ZRBN_MSG_GET_HILITE_RANGE, start, end,
                    "PDFViewerNavigatorW::GetHighlightRange=(%d, %d)\n");
}

int PDFViewerNavigatorW::GetDocumentLimits(int *start, int *end) {
    return askRange(ZRBN_MSG_GET_DOC_LIMITS, start, end,
                    "PDFViewerNavigatorW::GetDocumentLimits=(%d, %d)\n");
}

int PDFViewerNavigatorW::SetHighlightRange(int start, int end) {
    PDFLinkRange range = PDFLink_RangeFromBounds(start, end);
    unsigned char block[kPDFLinkRangeBytes];
    PDFLink_PutRange(range.location, range.length, block);
    return ZRBN_PostMessageToPDFViewer(ZRBN_MSG_SET_HILITE, block, sizeof block);
}

int PDFViewerNavigatorW::IsTargetValid() { return ZRBN_IsPDFViewerRunning(); }

int PDFViewerNavigatorW::IsLiner() { return 1; }

int PDFViewerNavigatorW::IsWritable() { return 0; }

int PDFViewerNavigatorW::SendStartReadModeNotification() {
    ZRBN_PostMessageToPDFViewer(ZRBN_MSG_START_READ_MODE, nullptr, 0);
    return 1;
}

void PDFViewerNavigatorW::SendFinishReadModeNotification() const {
    ZRBN_PostMessageToPDFViewer(ZRBN_MSG_FINISH_READ_MODE, nullptr, 0);
}

int PDFViewerNavigatorW::GetSelectedTextNoIndex(CFlexStr<unsigned short> &text) {
    text.Empty();
    unsigned short buffer[kSelectionCapacity];
    if (IMSvr_GetSelectedText(buffer, kSelectionCapacity)) text = buffer;
    Dbg1("PDFViewerNavigatorW::GetSelectedTextNoIndex=%lS\n", (const unsigned short *)text);
    return 1;
}

int PDFViewerNavigatorW::GetDocumentSubRangeText(int start, int end, CFlexStr<unsigned short> &text,
                                                 int, int *gotStart, int *gotEnd) {
    PDFLinkRange range = PDFLink_RangeFromBounds(start, end);
    unsigned char block[kPDFLinkRangeBytes];
    PDFLink_PutRange(range.location, range.length, block);
    std::vector<unsigned char> reply;
    std::vector<unsigned short> units;
    if (!askReader(ZRBN_MSG_GET_DOC_TEXT, block, sizeof block, &reply) ||
        !PDFLink_UTF8ToUTF16(reply.data(), reply.size(), &units)) {
        return 0;
    }
    units.push_back(0);
    text = units.data();
    // A NUL inside the text ends it: only what the string holds counts as
    // delivered.
    if (gotStart) *gotStart = range.location;
    if (gotEnd) *gotEnd = range.location + text.GetLength();
    Dbg1("PDFViewerNavigatorW::GetDocumentSubRangeText=%lS\n", (const unsigned short *)text);
    return 1;
}

CTextNavigatorW *PDFViewerNavigator_New() { return new PDFViewerNavigatorW(); }
