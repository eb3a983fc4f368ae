// Test support: UTF-16 text between the tests' char16_t literals and the
// engines' terminated unsigned short strings.
#pragma once

#include <string>
#include <vector>

// A terminated, writable UTF-16 buffer holding text, with nSpareUnits of
// room after the terminator (filled with 0xEEEE) for functions that lengthen
// it.
inline std::vector<unsigned short> TestUnits(const std::u16string &text, size_t nSpareUnits = 0) {
    std::vector<unsigned short> units(text.begin(), text.end());
    units.push_back(0);
    units.resize(units.size() + nSpareUnits, 0xEEEE);
    return units;
}

// The text of a terminated UTF-16 string.
inline std::u16string TestText(const unsigned short *wsz) {
    std::u16string text;
    for (; *wsz != 0; ++wsz) text.push_back(static_cast<char16_t>(*wsz));
    return text;
}
