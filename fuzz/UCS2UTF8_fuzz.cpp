// Fuzz target: the UTF-8 decoders of the string library, which read text
// from files and from other programs. Every decoder must stay inside its
// buffers, and counting must agree with writing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MapCommon/UCS2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    size_t nBytes = strlen(text.data());

    // Each byte gives at most one unit, or two for a four-byte sequence.
    std::vector<unsigned short> out(nBytes + 1);
    int nCounted = UCS2_UTF82UCS2(text.data(), nullptr);
    int nWritten = UCS2_UTF82UCS2(text.data(), out.data());
    if (nCounted != nWritten) abort();
    if (nWritten >= 0 && (size_t)nWritten > nBytes) abort();

    int nUnits = UCS2_UTF8ToUTF16(text.data(), out.data());
    if (nUnits < 0 || (size_t)nUnits > nBytes || out[nUnits] != 0) abort();

    // Back to UTF-8: at most three bytes a unit.
    std::vector<char> again(3 * (size_t)nUnits + 1);
    int nAgain = UCS2_UTF16ToUTF8(out.data(), again.data());
    if (nAgain < 0 || (size_t)nAgain > 3 * (size_t)nUnits) abort();

    unsigned short *copy = UCS2_AUTF82UCS2(text.data());
    if (copy != nullptr && nWritten < 0) abort();
    free(copy);
    return 0;
}
