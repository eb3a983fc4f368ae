// Fuzz target: the escapes. Unescaping any text (a truncated \x, \u or %XX
// at the very end included) must stay inside the string and never lengthen
// it; escaping must fit the room the functions state, and unescaping the
// escaped text must give it back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/UCS2Escape.h"
#include "fuzz/FuzzSupport.h"

namespace {

template <class C>
size_t lengthOf(const C *p) {
    size_t n = 0;
    while (p[n] != 0) ++n;
    return n;
}

// A heap copy of exactly n units and a terminator, so that a read past it
// is caught.
template <class C>
C *exactCopy(const C *units, size_t n, size_t nRoom) {
    C *p = static_cast<C *>(malloc(nRoom * sizeof(C)));
    if (p == nullptr) abort();
    if (n > 0) memcpy(p, units, n * sizeof(C));
    p[n] = 0;
    return p;
}

template <class C>
void unescapeChecked(C *(*unescape)(C *), const std::vector<C> &text) {
    C *p = exactCopy(text.data(), text.size(), text.size() + 1);
    if (unescape(p) != p || lengthOf(p) > text.size()) abort();
    free(p);
}

// Escapes text in exactly nFactor * n + 1 units, unescapes it and compares.
template <class C>
void roundTrip(C *(*escape)(C *), C *(*unescape)(C *), const std::vector<C> &text, size_t nFactor) {
    const size_t n = text.size();
    C *p = exactCopy(text.data(), n, nFactor * n + 1);
    escape(p);
    if (lengthOf(p) > nFactor * n) abort();
    unescape(p);
    if (lengthOf(p) != n || (n > 0 && memcmp(p, text.data(), n * sizeof(C)) != 0)) abort();
    free(p);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text = FuzzTextOf(data, size);
    std::vector<char> bytes(text.begin(), text.end());
    std::vector<unsigned short> units = FuzzUnitsOf(data, size);
    // The bytes as units too, so that ASCII escapes are common in UTF-16.
    std::vector<unsigned short> widened(bytes.begin(), bytes.end());
    for (unsigned short &u : widened) u &= 0xFF;

    unescapeChecked(UCS2_UnescapeJSONA, bytes);
    unescapeChecked(UCS2_PercentUnescapeA, bytes);
    for (const std::vector<unsigned short> *w : {&units, &widened}) {
        unescapeChecked(UCS2_Unescape, *w);
        unescapeChecked(UCS2_UnescapeJSON, *w);
        unescapeChecked(UCS2_PercentUnescape, *w);
        roundTrip(UCS2_Escape, UCS2_Unescape, *w, 2);
        roundTrip(UCS2_EscapeJSON, UCS2_UnescapeJSON, *w, 2);
        roundTrip(UCS2_PercentEscape, UCS2_PercentUnescape, *w, 6);
    }
    roundTrip(UCS2_EscapeJSONA, UCS2_UnescapeJSONA, bytes, 2);
    roundTrip(UCS2_PercentEscapeA, UCS2_PercentUnescapeA, bytes, 3);
    return 0;
}
