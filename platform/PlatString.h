// PlatString: the platform's immutable text value, a sequence of UTF-16 code
// units (`unsigned short`). The engines keep their own NUL-terminated UTF-16
// strings; the user-interface and desktop layers hand text over as
// PlatString values, and MapCommon bridges between the two.
//
// A value holds any units, surrogates and 0 included, and at most INT_MAX of
// them; it has no terminator of its own. Copies are independent values.
// Nothing here keeps shared state, so values may be used on any thread (one
// value is not changed after construction, so it may also be read from
// several threads at once).
#pragma once

#include <vector>

class PlatString {
public:
    // The empty text.
    PlatString() = default;

    // A copy of the nUnits units at units (a null pointer or nUnits <= 0
    // gives the empty text). The caller keeps its buffer.
    PlatString(const unsigned short *units, int nUnits);

    // Number of units.
    int length() const { return (int)m_units.size(); }

    // The unit at index i, 0 <= i < length(); an index outside the text
    // gives 0.
    unsigned short characterAt(int i) const;

    // Copies the units [start, start + count) into buffer (not terminated).
    // The range is cut to the text; returns the number of units copied (0 for
    // a null buffer or an empty range).
    int getCharacters(unsigned short *buffer, int start, int count) const;

    // Copies as many units from the start of the text as fit into buffer
    // (room for nMaxUnits units, not terminated) and stores their number in
    // *pnUnitsUsed when given; text that does not fit is left out. Returns
    // true when the copy ran, false (nothing written, *pnUnitsUsed set to 0)
    // for a null buffer or a negative nMaxUnits.
    bool getUTF16Units(unsigned short *buffer, int nMaxUnits, int *pnUnitsUsed) const;

private:
    std::vector<unsigned short> m_units;  // the text, without terminator
};
