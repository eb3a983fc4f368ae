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

// A terminated UTF-16 copy of a test literal, passed where the engines take
// const unsigned short *; it lives until the end of the caller's statement.
struct TestWide {
    std::vector<unsigned short> units;
    TestWide(const std::u16string &text) : units(TestUnits(text)) {}
    operator const unsigned short *() const { return units.data(); }
};

// The UTF-16 form of an ASCII path.
inline TestWide TestWidePath(const std::string &path) {
    return TestWide(std::u16string(path.begin(), path.end()));
}
