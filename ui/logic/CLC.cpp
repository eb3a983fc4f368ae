// Colour strings: eight hexadecimal digits to a packed RGBA value.
#include "ui/logic/CLC.h"

#include "MapCommon/Dbg.h"

namespace {

enum { kColorStringUnits = 8 };

// The value of one hexadecimal digit, compared after upper-casing; -1 for
// anything else. The upper-cased unit goes to *upper for the trace.
int hexValue(unsigned short unit, int *upper) {
    const int c = (unit >= 'a' && unit <= 'z') ? unit - ('a' - 'A') : unit;
    *upper = c;
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

int CLC_StringToRGBA(const unsigned short *text, unsigned int *rgba) {
    if (text == nullptr) {
        Dbg1("StringToRGBA> color string is null\n");
        return 0;
    }
    if (rgba == nullptr) {
        Dbg1("StringToRGBA> poDest is null\n");
        return 0;
    }
    // Only whether the text is shorter, as long or longer matters: count no
    // further than one unit past the digits.
    int nUnits = 0;
    while (nUnits <= kColorStringUnits && text[nUnits] != 0) ++nUnits;
    if (nUnits != kColorStringUnits) {
        Dbg1("StringToRGBA> Illegal color string: %lS\n", text);
        if (nUnits < kColorStringUnits) return 0;
    }
    unsigned int packed = 0;
    for (int k = 0; k < kColorStringUnits; k += 2) {
        int upperHigh = 0, upperLow = 0;
        const int high = hexValue(text[k], &upperHigh);
        if (high < 0) {
            Dbg1("StringToRGBA> Invalid character: %d\n", upperHigh);
            return 0;
        }
        const int low = hexValue(text[k + 1], &upperLow);
        if (low < 0) {
            Dbg1("StringToRGBA> Invalid character: %d\n", upperLow);
            return 0;
        }
        packed |= (unsigned int)(high * 16 + low) << (4 * k);
    }
    *rgba = packed;
    return 1;
}
