// Fuzz target: the path functions, which take paths from settings files and
// from other programs. Each in-place function must stay inside the room it
// states; standardising must be stable; both sets must agree.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MapCommon/UCS2Path.h"
#include "fuzz/FuzzSupport.h"

namespace {

const unsigned short kGuard = 0xEEEE;

// The units in a buffer of nRoom units (at least n + 1) and 4 guards.
std::vector<unsigned short> roomFor(const std::vector<unsigned short> &units, size_t nRoom) {
    std::vector<unsigned short> buffer(nRoom + 4, kGuard);
    if (!units.empty()) memcpy(buffer.data(), units.data(), units.size() * sizeof(unsigned short));
    buffer[units.size()] = 0;
    return buffer;
}

void checkGuards(const std::vector<unsigned short> &buffer, size_t nRoom) {
    for (size_t i = nRoom; i < buffer.size(); ++i) {
        if (buffer[i] != kGuard) abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Each half of the input as units up to a 0 unit; a byte pair of the form
    // (x, 0) with x < 0x80 gives ASCII, so separators and dots are common.
    size_t nHalf = size / 2 & ~(size_t)1;
    std::vector<unsigned short> path = FuzzUnitsOf(data, nHalf);
    std::vector<unsigned short> component = FuzzUnitsOf(data + nHalf, size - nHalf);
    const size_t n = path.size();

    // Searches stay inside the path, and both sets agree.
    std::vector<unsigned short> p = roomFor(path, n + 1);
    CFlexStr<unsigned short> flex(p.data());
    const unsigned short *pLast = UCS2_FindLastPathComponent(p.data());
    if (pLast < p.data() || pLast > p.data() + n) abort();
    if (FlexStr_FindLastPathComponent(flex) != pLast - p.data()) abort();
    const unsigned short *pDot = UCS2_FindFileExtension(p.data());
    if (pDot != nullptr && (pDot < p.data() || pDot >= p.data() + n || *pDot != '.')) abort();
    if (FlexStr_FindFileExtension(flex) != (pDot ? pDot - p.data() : -1)) abort();

    // Standardising: one unit of room, stable, and the same in both sets
    // when the path has one kind of separator only.
    p = roomFor(path, n + 2);
    UCS2_StandardizePath(p.data());
    checkGuards(p, n + 2);
    size_t nStd = FuzzUnitCount(p.data());
    std::vector<unsigned short> once(p.begin(), p.begin() + nStd);
    std::vector<unsigned short> again = roomFor(once, nStd + 2);
    UCS2_StandardizePath(again.data());
    if (FuzzUnitCount(again.data()) != nStd ||
        (nStd > 0 && memcmp(again.data(), once.data(), nStd * 2) != 0))
        abort();
    bool bBackslash = false;
    for (unsigned short u : path) bBackslash = bBackslash || u == '\\';
    FlexStr_StandardizePath(flex);
    if (!bBackslash && (flex.GetLength() != (int)nStd ||
                        (nStd > 0 && memcmp(flex.GetBufferPtr(), once.data(), nStd * 2) != 0))) {
        abort();
    }

    // Appending and setting the extension in the room they state.
    const size_t nRoom = n + 1 + component.size() + 1;
    std::vector<unsigned short> c = roomFor(component, component.size() + 1);
    p = roomFor(path, nRoom);
    UCS2_AppendPathComponent(p.data(), c.data());
    checkGuards(p, nRoom);
    p = roomFor(path, nRoom);
    UCS2_SetFileExtension(p.data(), c.data());
    checkGuards(p, nRoom);
    p = roomFor(path, n + 1);
    UCS2_RemoveLastPathComponent(p.data());
    UCS2_RemoveFileExtension(p.data());

    CFlexStr<char> narrow;
    FlexStr_AppendPathComponent(narrow, c.data());
    FlexStr_AppendPathComponent(flex, c.data());
    FlexStr_RemoveFileExtension(flex);
    FlexStr_RemoveLastPathComponent(flex);
    return 0;
}
