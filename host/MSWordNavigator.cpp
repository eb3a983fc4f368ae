// The text navigator over a word processor's helper script.
#include "host/MSWordNavigator.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "MapCommon/UCS2.h"
#include "host/HostScript.h"

// ---- overlapping selections --------------------------------------------------

static struct {
    // The flag and the pending range belong to the module, not to one object, so a call on any
    // navigator is deferred while another navigator's selection runs, and the running call's
    // script then applies it.
    int selecting;     // a "setSelectionRange" call is running
    int pending;       // a range waits to be applied after it
    int pendingStart;  // that range
    int pendingLength;
} gWord = {0, 0, 0, 0};

// The integer value of a handler's answer: its leading decimal number, 0
// when it has none; values beyond the int range are clamped.
static int intValue(const std::string &text) {
    errno = 0;
    // Parsing stops at the first character that is not part of the number, so "12.7" gives 12 and
    // "" gives 0. A number too long even for long long comes back as its nearest limit, which the
    // two checks below then clamp to int.
    long long value = strtoll(text.c_str(), nullptr, 10);
    if (value < INT_MIN) return INT_MIN;
    if (value > INT_MAX) return INT_MAX;
    return (int)value;
}

// start + length when it fits an int.
static bool sum(int start, int length, int *out) {
    // Widening before the addition keeps it from overflowing: 2147483647 + 1 becomes 2147483648
    // here and is refused, leaving *out untouched.
    long long value = (long long)start + length;
    if (value < INT_MIN || value > INT_MAX) return false;
    *out = (int)value;
    return true;
}

// The ordered range of two positions raised to at least 0.
static void orderRange(int a, int b, int *start, int *length) {
    // With both positions at 0 or above, the subtraction below cannot overflow. For example, (8,
    // 5) gives start 5 and length 3, and (-3, 5) gives start 0 and length 5.
    if (a < 0) a = 0;
    if (b < 0) b = 0;
    *start = a < b ? a : b;
    *length = a < b ? b - a : a - b;
}

// UTF-8 text as UTF-16 into text; false for invalid UTF-8.
static bool toUnits(const std::string &utf8, CFlexStr<unsigned short> *text) {
    // The first call has no buffer and only supplies the unit count; the second fills a buffer
    // with one extra unit and must report the same count.
    int n = UCS2_UTF82UCS2(utf8.c_str(), nullptr);
    if (n < 0) return false;
    std::vector<unsigned short> units((size_t)n + 1, 0);
    if (UCS2_UTF82UCS2(utf8.c_str(), units.data()) != n) return false;
    *text = CFlexStr<unsigned short>(units.data(), n);
    return true;
}

// ---- navigator -----------------------------------------------------------------

CMSWordNavigatorW::~CMSWordNavigatorW() { HostScript_Unload(&m_hScript); }

int CMSWordNavigatorW::Init() {
    std::string path;
    if (m_hScript != nullptr || !HostScript_GetResourcePath(&path)) return 0;
    path += kMSWordNavigatorScript;
    m_hScript = HostScript_Load(path.c_str());
    if (m_hScript == nullptr) return 0;
    std::vector<std::string> results;
    // When this check fails the script stays loaded, so another Init returns 0 at its first test
    // until Close has run.
    if (!HostScript_Call(m_hScript, "init", {}, &results) || results.size() != 1 ||
        intValue(results[0]) == 0)
        return 0;
    return UpdateDocumentRanges();
}

int CMSWordNavigatorW::Close() {
    HostScript_Unload(&m_hScript);
    return 1;
}

int CMSWordNavigatorW::GetHighlightRange(int *start, int *end) {
    std::vector<std::string> results;
    if (!HostScript_Call(m_hScript, "getSelectionRange", {}, &results) || results.size() != 2)
        return 0;
    int location = intValue(results[0]), last = 0;
    // The script answers a length but callers expect an end: "10" and "5" give 10 and 15. Both
    // outputs stay untouched on failure.
    if (!sum(location, intValue(results[1]), &last)) return 0;
    if (start != nullptr) *start = location;
    if (end != nullptr) *end = last;
    return 1;
}

int CMSWordNavigatorW::GetDocumentLimits(int *start, int *end) {
    std::vector<std::string> results;
    if (!HostScript_Call(m_hScript, "getDocSize", {}, &results) || results.size() != 1) return 0;
    if (start != nullptr) *start = 0;
    if (end != nullptr) *end = intValue(results[0]);
    return 1;
}

int CMSWordNavigatorW::SetHighlightRange(int a, int b) {
    // Tested before the deferral, so a navigator without a script cannot leave a range pending.
    if (m_hScript == nullptr) return 0;
    int start, length;
    orderRange(a, b, &start, &length);
    if (gWord.selecting) {
        gWord.pending = 1;
        gWord.pendingStart = start;
        gWord.pendingLength = length;
        return 1;
    }
    gWord.selecting = 1;
    int rc = 0;
    // Each pass makes one script call. If (20, 25) and then (30, 32) arrive while (0, 5) is being
    // selected, the next pass selects start 30, length 2, and the first of them is never sent.
    for (;;) {
        std::vector<std::string> results;
        rc = HostScript_Call(m_hScript, "setSelectionRange",
                             {std::to_string(start), std::to_string(length)}, &results);
        // A range that arrived meanwhile is applied next; only the latest.
        if (!gWord.pending || m_hScript == nullptr) break;
        // Cleared before the next call, so that a range arriving during that call is seen as new.
        gWord.pending = 0;
        start = gWord.pendingStart;
        length = gWord.pendingLength;
    }
    // The loop can also end because the script was unloaded during the call; a range still waiting
    // is then dropped, so no later selection picks it up.
    gWord.pending = 0;
    gWord.selecting = 0;
    return rc;
}

int CMSWordNavigatorW::IsTargetValid() { return m_hScript != nullptr; }

int CMSWordNavigatorW::IsLiner() { return 1; }

int CMSWordNavigatorW::GetSelectedTextNoIndex(CFlexStr<unsigned short> &text) {
    std::vector<std::string> results;
    if (!HostScript_Call(m_hScript, "getSelectedTextNoIndex", {}, &results) || results.size() != 1)
        return 0;
    return toUnits(results[0], &text) ? 1 : 0;
}

int CMSWordNavigatorW::GetDocumentSubRangeText(int a, int b, CFlexStr<unsigned short> &text,
                                               int maxLength, int *gotStart, int *gotEnd) {
    int start, length;
    orderRange(a, b, &start, &length);
    std::vector<std::string> results;
    if (!HostScript_Call(m_hScript, "getTextForRange",
                         {std::to_string(start), std::to_string(length)}, &results) ||
        results.size() != 3)
        return 0;
    // The script may answer a different range from the one asked for, so the reported limits come
    // from its answer and not from a and b.
    int location = intValue(results[0]), last = 0;
    if (!sum(location, intValue(results[1]), &last)) return 0;
    CFlexStr<unsigned short> all;
    if (!toUnits(results[2], &all)) return 0;
    int n = all.GetLength();
    // A negative limit counts as 0: the call still succeeds, with empty text.
    if (maxLength < 0) maxLength = 0;
    if (n > maxLength) n = maxLength;
    // With location 100, length 8, eight units of text and maxLength 5, text gets five units while
    // the limits are 100 and 108.
    text = CFlexStr<unsigned short>((const unsigned short *)all, n);
    if (gotStart != nullptr) *gotStart = location;
    if (gotEnd != nullptr) *gotEnd = last;
    return 1;
}
