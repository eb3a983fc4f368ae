// PlatString: the platform's immutable UTF-16 text value.
#include "platform/PlatString.h"

#include <algorithm>
#include <cstring>

// Copies the caller's units into a vector once; the readers then hand out bounded copies,
// answering bad arguments with 0 or false and never adding a terminator.
PlatString::PlatString(const unsigned short *units, int nUnits) {
    if (units != nullptr && nUnits > 0) m_units.assign(units, units + nUnits);
}

unsigned short PlatString::characterAt(int i) const {
    if (i < 0 || i >= length()) return 0;
    return m_units[(size_t)i];
}

int PlatString::getCharacters(unsigned short *buffer, int start, int count) const {
    if (buffer == nullptr || count <= 0) return 0;
    // Work in 64 bits so that start + count cannot overflow.
    long long first = std::max<long long>(start, 0);
    // Units before index 0 still use up count: with length 5, start -2 and count 4, first is 0 and
    // end is 2, so two units are copied.
    long long end = std::min<long long>((long long)start + count, length());
    // Also catches a negative end, which would wrap to a huge size in the cast below.
    if (first >= end) return 0;
    std::memcpy(buffer, m_units.data() + first, (size_t)(end - first) * sizeof(unsigned short));
    return (int)(end - first);
}

bool PlatString::getUTF16Units(unsigned short *buffer, int nMaxUnits, int *pnUnitsUsed) const {
    if (pnUnitsUsed != nullptr) *pnUnitsUsed = 0;
    if (buffer == nullptr || nMaxUnits < 0) return false;
    // The cut counts units, not characters, so it can split a surrogate pair; a shortened copy
    // still returns true.
    int nUnits = std::min(nMaxUnits, length());
    if (nUnits > 0) std::memcpy(buffer, m_units.data(), (size_t)nUnits * sizeof(unsigned short));
    if (pnUnitsUsed != nullptr) *pnUnitsUsed = nUnits;
    return true;
}
