// The text navigator over the input method's document queries.
#include "host/TSMNavigator.h"

#include <climits>

#include "MapCommon/Dbg.h"
#include "host/IMSvr.h"
#include "host/imlink/IMLinkFormat.h"

// Room asked of the input method for the selected text, in units.
static const int kSelectedTextUnits = 1023;

// The four queries run left to right and stop at the first failure. Location and selection length
// are asked for only to see that they can be had; their values are not used.
int CTSMNavigatorW::Init() {
    int result = 0;
    int length = 0, location = 0, selected = 0;
    if (IMSvr_IsInitialized() && IMSvr_IsDocAccessSupported() && IMSvr_GetDocLength(&length) &&
        IMSvr_GetSelectedRange(&location, &selected)) {
        // Room for one unit and a terminator.
        unsigned short unit[2];
        // Starts at -1 so that a count the query never filled in matches neither 1 nor 0 below.
        int nUnits = -1;
        if (length > 0) {
            if (IMSvr_GetSubRangeText(0, 1, unit, 2, &nUnits) && nUnits == 1)
                result = UpdateDocumentRanges();
        } else if (length == 0) {
            // An empty document has no first unit to read, so the probe asks for an empty range
            // and expects exactly 0 units back. A negative length takes neither branch.
            if (IMSvr_GetSubRangeText(0, 0, unit, 2, &nUnits) && nUnits == 0)
                result = UpdateDocumentRanges();
        }
    }
    Dbg7("CTSMNavigatorW::Init = %d\n", result);
    return 1;
}

int CTSMNavigatorW::Close() { return 1; }

// A location of 5 and a length of 3 give (5, 8). On failure the caller's variables keep their
// values, and either pointer may be null.
int CTSMNavigatorW::GetHighlightRange(int *start, int *end) {
    int location = kIMUnknown, length = kIMUnknown;
    int ok = IMSvr_IsInitialized() && IMSvr_GetSelectedRange(&location, &length);
    Dbg7("CTSMNavigatorW::GetHighlightRange=(%d, %d)\n", location, length);
    if (!ok) return 0;
    // Summed in 64 bits because location + length can pass INT_MAX: 2147483647 + 1 would overflow
    // an int, but here it is caught and answered with 0.
    long long last = (long long)location + length;
    if (last < INT_MIN || last > INT_MAX) return 0;
    if (start != nullptr) *start = location;
    if (end != nullptr) *end = (int)last;
    return 1;
}

int CTSMNavigatorW::GetDocumentLimits(int *start, int *end) {
    int length = kIMUnknown;
    int ok = IMSvr_IsInitialized() && IMSvr_GetDocLength(&length);
    Dbg7("CTSMNavigatorW::GetDocumentLimits=(%d, %d)\n", 0, length);
    if (!ok) return 0;
    if (start != nullptr) *start = 0;
    if (end != nullptr) *end = length;
    return 1;
}

int CTSMNavigatorW::SetHighlightRange(int, int) { return 0; }

int CTSMNavigatorW::IsTargetValid() { return 1; }

int CTSMNavigatorW::IsLiner() { return 1; }

int CTSMNavigatorW::GetSelectedTextNoIndex(CFlexStr<unsigned short> &text) {
    // Emptied first, so a failed query leaves no text from an earlier call.
    text.Empty();
    unsigned short buffer[kSelectedTextUnits + 1];
    if (IMSvr_GetSelectedText(buffer, kSelectedTextUnits + 1)) text = buffer;
    Dbg7("CTSMNavigatorW::GetSelectedTextNoIndex=%lS\n", (const unsigned short *)text);
    return 1;
}

int CTSMNavigatorW::GetDocumentSubRangeText(int start, int end, CFlexStr<unsigned short> &text,
                                            int maxLength, int *gotStart, int *gotEnd) {
    if (!IMSvr_IsInitialized()) return 0;
    // The 64-bit difference cannot overflow; a reversed range gives a negative n and is refused.
    // The upper limit leaves space for the terminator in room + 1.
    long long n = (long long)end - start;
    if (n < 0 || n > INT_MAX - 1) return 0;
    // For start 10, end 15 and maxLength 3, n is 5 and room 5, so the buffer gets 6 units. If 4
    // units come, *gotEnd is 14.
    int room = maxLength > n ? maxLength : (int)n;
    if (room > INT_MAX - 1) return 0;
    unsigned short *buffer = text.GetBuffer(room + 1);
    if (buffer == nullptr) return 0;
    int count = 0;
    int rc = IMSvr_GetSubRangeText(start, (int)n, buffer, room + 1, &count);
    // A failed query may have left a count behind; zeroing it keeps unread buffer content out of
    // the text.
    if (!rc) count = 0;
    text.ReleaseBuffer(count);
    if (rc) {
        if (gotStart != nullptr) *gotStart = start;
        if (gotEnd != nullptr) *gotEnd = start + count;
    }
    Dbg7("CTSMNavigatorW::GetDocumentSubRangeText=%lS\n", (const unsigned short *)text);
    return rc;
}
