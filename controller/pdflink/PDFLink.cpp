// Byte layouts of the PDF reader link; see PDFLink.h.
#include "controller/pdflink/PDFLink.h"

#include <climits>
#include <cstring>

namespace {

// Saturates instead of wrapping: 3,000,000,000 becomes 2,147,483,647. PDFLink_Low32 is the
// wrapping counterpart.
int32_t clampToInt32(long long value) {
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Decodes one UTF-8 sequence at p (n bytes available); the code point in
// *cp and the sequence's length, or 0 when it is not a valid sequence.
size_t decodeOne(const unsigned char *p, size_t n, uint32_t *cp) {
    // Reads p[0] before looking at n, so n must be at least 1; the calling loops guarantee that by
    // running only while at is below the size.
    unsigned char b0 = p[0];
    size_t need;
    uint32_t value;
    uint32_t least;
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        need = 2;
        value = b0 & 0x1F;
        // The smallest code point that needs this length. The bytes C0 80 decode to 0, which is
        // below 0x80, so the final check rejects them.
        least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        need = 3;
        value = b0 & 0x0F;
        least = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        need = 4;
        value = b0 & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to p[need - 1]; a sequence cut off by the end of
    // the data counts as invalid.
    if (n < need) return 0;
    for (size_t i = 1; i < need; i++) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x02 to 0x82 to 0x20AC.
        value = (value << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past the last plane are not UTF-8.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    *cp = value;
    return need;
}

// Expects a code point that decodeOne accepted; its 0x10FFFF limit keeps the first unit at or
// below 0xDBFF. U+1F600 leaves 0xF600 after the subtraction, giving 0xD83D and 0xDE00.
void appendUnits(uint32_t cp, std::vector<unsigned short> *out) {
    if (cp < 0x10000) {
        out->push_back(static_cast<unsigned short>(cp));
    } else {
        cp -= 0x10000;
        out->push_back(static_cast<unsigned short>(0xD800 + (cp >> 10)));
        out->push_back(static_cast<unsigned short>(0xDC00 + (cp & 0x3FF)));
    }
}

}  // namespace

// Writes eight bytes in the machine's own byte order; memcpy lets out have any alignment.
void PDFLink_PutRange(int32_t location, int32_t length, unsigned char *out) {
    std::memcpy(out, &location, 4);
    std::memcpy(out + 4, &length, 4);
}

// Bytes after the first eight are ignored, and the two values are passed on unchecked, negative
// ones included.
bool PDFLink_GetRange(const void *data, size_t nBytes, PDFLinkRange *range) {
    if (!data || nBytes < kPDFLinkRangeBytes || !range) return false;
    std::memcpy(&range->location, data, 4);
    std::memcpy(&range->length, static_cast<const unsigned char *>(data) + 4, 4);
    return true;
}

// A negative start becomes 0 and an end before the start gives an empty range: (-5, 10) yields
// location 0, length 10, and (7, 3) yields 7, 0. Both operands of the subtraction are
// non-negative, so it cannot overflow.
PDFLinkRange PDFLink_RangeFromBounds(long long start, long long end) {
    long long location = start > 0 ? start : 0;
    long long stop = end > location ? end : location;
    PDFLinkRange range;
    range.location = clampToInt32(location);
    range.length = clampToInt32(stop - location);
    return range;
}

// Drops the upper 32 bits: 4,294,967,301 becomes 5.
int32_t PDFLink_Low32(long long value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<unsigned long long>(value)));
}

// The terminator is optional: text ends at the first zero byte or at nBytes. A leading zero byte
// succeeds with empty text, while zero bytes of data fail.
bool PDFLink_GetCString(const void *data, size_t nBytes, std::string *text) {
    text->clear();
    if (!data || nBytes == 0) return false;
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    const void *nul = std::memchr(bytes, 0, nBytes);
    size_t nText =
        nul ? static_cast<size_t>(static_cast<const unsigned char *>(nul) - bytes) : nBytes;
    // Decodes only to validate; the original bytes are copied once all have passed.
    for (size_t at = 0; at < nText;) {
        uint32_t cp;
        size_t used = decodeOne(bytes + at, nText - at, &cp);
        if (used == 0) return false;
        at += used;
    }
    text->assign(reinterpret_cast<const char *>(bytes), nText);
    return true;
}

// Null text gives the same block as empty text, a single zero byte.
std::vector<unsigned char> PDFLink_PutCString(const char *text) {
    std::vector<unsigned char> block;
    if (text) block.assign(text, text + std::strlen(text));
    block.push_back(0);
    return block;
}

std::string PDFLink_UTF16ToUTF8(const unsigned short *text, size_t nUnits) {
    std::string out;
    out.reserve(nUnits);
    for (size_t i = 0; i < nUnits; i++) {
        uint32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < nUnits && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // 0xD83D, 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra i++ then steps
            // over the second unit.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            i++;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner has no valid UTF-8 form.
            out.push_back('?');
            continue;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

// Unlike PDFLink_GetCString, a zero byte does not end the text, and empty input succeeds even when
// data is null.
bool PDFLink_UTF8ToUTF16(const void *data, size_t nBytes, std::vector<unsigned short> *text) {
    text->clear();
    if (nBytes == 0) return true;
    if (!data) return false;
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    for (size_t at = 0; at < nBytes;) {
        uint32_t cp;
        size_t used = decodeOne(bytes + at, nBytes - at, &cp);
        if (used == 0) {
            // Discards the units already converted, so a failure never leaves partial text.
            text->clear();
            return false;
        }
        appendUnits(cp, text);
        at += used;
    }
    return true;
}

// Keeps what was converted before the first invalid or cut-off sequence: 41 42 E2 82 yields the
// two units for "AB".
std::vector<unsigned short> PDFLink_UTF8PrefixToUTF16(const void *data, size_t nBytes) {
    std::vector<unsigned short> text;
    if (!data) return text;
    const unsigned char *bytes = static_cast<const unsigned char *>(data);
    for (size_t at = 0; at < nBytes;) {
        uint32_t cp;
        size_t used = decodeOne(bytes + at, nBytes - at, &cp);
        if (used == 0) break;
        appendUnits(cp, &text);
        at += used;
    }
    return text;
}
