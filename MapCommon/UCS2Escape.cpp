// Escapes: backslash, JSON and percent escapes, in place, for UTF-16 and
// 8-bit text.
//
// Escaping first measures the escaped length and then fills the string from
// its end backwards, so each unit moves once and text not yet read is never
// overwritten. Unescaping keeps a read and a write position; an escape
// always takes at least as many units as what replaces it, so the write
// position never passes the read position. Every look-ahead stops at the
// first unit that does not belong to the escape, and the terminator belongs
// to none, so no escape reads past it.
#include "MapCommon/UCS2Escape.h"

#include <cstddef>

#include "MapCommon/UCS2.h"

// The most units one character escapes to ("%HH%LL").
enum { kMaxEscapeUnits = 6 };

static const char s_hexDigits[] = "0123456789ABCDEF";

// Value of an ASCII hexadecimal digit, or -1 (also for the terminator).
static inline int hexValue(unsigned int c) {
    if (c >= '0' && c <= '9') return (int)(c - '0');
    if (c >= 'a' && c <= 'f') return (int)(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return (int)(c - 'A' + 10);
    return -1;
}

// The unit of an element of either width, for comparisons with ASCII.
static inline unsigned int unitOf(unsigned short u) { return u; }
static inline unsigned int unitOf(char c) { return (unsigned char)c; }

// Escapes wsz in place. escapeOf(c, out) writes the escape of c (at most
// kMaxEscapeUnits elements) and returns its length; 1 means c stays.
template <class C, class EscapeOf>
static C *escapeInPlace(C *wsz, EscapeOf escapeOf) {
    if (wsz == nullptr) return nullptr;
    C piece[kMaxEscapeUnits];
    size_t nIn = 0, nOut = 0;
    for (; wsz[nIn] != 0; ++nIn) nOut += (size_t)escapeOf(wsz[nIn], piece);
    if (nOut == nIn) return wsz;
    // Backwards: the write end stays at or after the read end.
    size_t w = nOut;
    wsz[w] = 0;
    for (size_t r = nIn; r-- > 0;) {
        int n = escapeOf(wsz[r], piece);
        w -= (size_t)n;
        for (int i = 0; i < n; ++i) wsz[w + i] = piece[i];
    }
    return wsz;
}

// Reads up to nMaxDigits digits of the given base at p (stopping at the first
// unit that is not one); returns how many were read and the value in *pValue.
template <class C>
static int readDigits(const C *p, int nMaxDigits, int nBase, unsigned int *pValue) {
    unsigned int value = 0;
    int n = 0;
    for (; n < nMaxDigits; ++n) {
        int d = hexValue(unitOf(p[n]));
        if (d < 0 || d >= nBase) break;
        value = value * (unsigned int)nBase + (unsigned int)d;
    }
    *pValue = value;
    return n;
}

// ---------------------------------------------------------------------------
// Backslash escapes

// The letter of the backslash escape of u, or 0 when u stays as it is.
static unsigned short backslashLetter(unsigned short u) {
    switch (u) {
        case 0x07:
            return 'a';
        case 0x08:
            return 'b';
        case 0x09:
            return 't';
        case 0x0A:
            return 'n';
        case 0x0B:
            return 'v';
        case 0x0C:
            return 'f';
        case 0x0D:
            return 'r';
        case '"':
            return '"';
        case '\'':
            return '\'';
        case '\\':
            return '\\';
        default:
            return 0;
    }
}

// The letter of the JSON escape of c, or 0 when c stays as it is.
static unsigned int jsonLetter(unsigned int c) {
    switch (c) {
        case 0x08:
            return 'b';
        case 0x09:
            return 't';
        case 0x0A:
            return 'n';
        case 0x0C:
            return 'f';
        case 0x0D:
            return 'r';
        case '"':
            return '"';
        case '/':
            return '/';
        case '\\':
            return '\\';
        default:
            return 0;
    }
}

// The character a one-letter escape stands for, or 0 when the letter is not
// one (the sets differ: JSON has no \a \v \' \?).
static unsigned int backslashCharacter(unsigned int letter, bool bJSON) {
    switch (letter) {
        case '"':
            return '"';
        case '\\':
            return '\\';
        case 'b':
            return 0x08;
        case 'f':
            return 0x0C;
        case 'n':
            return 0x0A;
        case 'r':
            return 0x0D;
        case 't':
            return 0x09;
        case '/':
            return bJSON ? '/' : 0;
        case '\'':
            return bJSON ? 0 : '\'';
        case '?':
            return bJSON ? 0 : '?';
        case 'a':
            return bJSON ? 0 : 0x07;
        case 'v':
            return bJSON ? 0 : 0x0B;
        default:
            return 0;
    }
}

unsigned short *UCS2_Escape(unsigned short *wsz) {
    return escapeInPlace(wsz, [](unsigned short u, unsigned short *out) {
        unsigned short letter = backslashLetter(u);
        if (letter == 0) {
            out[0] = u;
            return 1;
        }
        out[0] = '\\';
        out[1] = letter;
        return 2;
    });
}

template <class C>
static C *escapeJSON(C *sz) {
    return escapeInPlace(sz, [](C c, C *out) {
        unsigned int letter = jsonLetter(unitOf(c));
        if (letter == 0) {
            out[0] = c;
            return 1;
        }
        out[0] = '\\';
        out[1] = (C)letter;
        return 2;
    });
}

unsigned short *UCS2_EscapeJSON(unsigned short *wsz) { return escapeJSON(wsz); }
char *UCS2_EscapeJSONA(char *sz) { return escapeJSON(sz); }

// Which numeric escapes an unescaping function knows, and what it writes.
enum BackslashDialect {
    kDialectC,        // \x \u octal; writes the unit
    kDialectJSON,     // \u; writes the unit
    kDialectJSONUTF8  // \u; writes the unit's UTF-8 bytes
};

// Unescapes backslash escapes in place.
template <class C>
static C *unescapeBackslashes(C *sz, BackslashDialect dialect) {
    if (sz == nullptr) return nullptr;
    const bool bJSON = (dialect != kDialectC);
    size_t r = 0, w = 0;
    while (sz[r] != 0) {
        if (sz[r] != '\\') {
            sz[w++] = sz[r++];
            continue;
        }
        unsigned int letter = unitOf(sz[r + 1]);  // the terminator at worst
        unsigned int character = backslashCharacter(letter, bJSON);
        if (character != 0) {
            sz[w++] = (C)character;
            r += 2;
            continue;
        }
        // Numeric escapes: the digits start after the letter, or right after
        // the backslash for octal.
        int nMaxDigits = 0, nBase = 16;
        size_t iDigits = r + 2;
        if (letter == 'u' || letter == 'U') {
            nMaxDigits = 4;
        } else if (!bJSON && (letter == 'x' || letter == 'X')) {
            nMaxDigits = 2;
        } else if (!bJSON && letter >= '0' && letter <= '7') {
            nMaxDigits = 3;
            nBase = 8;
            iDigits = r + 1;
        }
        unsigned int value = 0;
        int nDigits = nMaxDigits > 0 ? readDigits(sz + iDigits, nMaxDigits, nBase, &value) : 0;
        if (nDigits == 0 || value == 0) {
            // Not an escape: the backslash stays, and so does the letter of
            // a \x or \u escape; the walk goes on after them. Anything else
            // (the terminator included) is read again as ordinary text.
            sz[w++] = sz[r++];
            if (nMaxDigits > 0 && nBase == 16) sz[w++] = sz[r++];
            continue;
        }
        r = iDigits + (size_t)nDigits;
        if (dialect == kDialectJSONUTF8) {
            char bytes[3];
            int nBytes = UCS2_WChar2UTF8Char((unsigned short)value, bytes);
            for (int i = 0; i < nBytes; ++i) sz[w++] = (C)bytes[i];
        } else {
            sz[w++] = (C)value;
        }
    }
    sz[w] = 0;
    return sz;
}

unsigned short *UCS2_Unescape(unsigned short *wsz) { return unescapeBackslashes(wsz, kDialectC); }

unsigned short *UCS2_UnescapeJSON(unsigned short *wsz) {
    return unescapeBackslashes(wsz, kDialectJSON);
}

char *UCS2_UnescapeJSONA(char *sz) { return unescapeBackslashes(sz, kDialectJSONUTF8); }

// ---------------------------------------------------------------------------
// Percent escapes

// 1 when the byte rule keeps c: an ASCII letter, an ASCII digit or 0x7F.
static inline bool percentKeeps(unsigned int c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == 0x7F;
}

template <class C>
static void writeHexByte(C *out, unsigned int byte) {
    out[0] = '%';
    out[1] = (C)s_hexDigits[(byte >> 4) & 0xF];
    out[2] = (C)s_hexDigits[byte & 0xF];
}

int UCS2_PercentEscapeCharA(char c, char *szOut) {
    unsigned int byte = (unsigned char)c;
    if (percentKeeps(byte)) {
        if (szOut != nullptr) szOut[0] = c;
        return 1;
    }
    if (szOut != nullptr) writeHexByte(szOut, byte);
    return 3;
}

char *UCS2_PercentEscapeA(char *sz) { return escapeInPlace(sz, UCS2_PercentEscapeCharA); }

unsigned short *UCS2_PercentEscape(unsigned short *wsz) {
    return escapeInPlace(wsz, [](unsigned short u, unsigned short *out) {
        if (u < 0x100 && percentKeeps(u)) {
            out[0] = u;
            return 1;
        }
        writeHexByte(out, (unsigned int)(u >> 8));
        writeHexByte(out + 3, (unsigned int)(u & 0xFF));
        return 6;
    });
}

// Value of the two hexadecimal digits at p, or -1 when there are not two.
template <class C>
static int hexPair(const C *p) {
    int hi = hexValue(unitOf(p[0]));
    if (hi < 0) return -1;  // p[1] may lie past the terminator
    int lo = hexValue(unitOf(p[1]));
    return lo < 0 ? -1 : hi * 16 + lo;
}

char *UCS2_PercentUnescapeA(char *sz) {
    if (sz == nullptr) return nullptr;
    size_t r = 0, w = 0;
    while (sz[r] != 0) {
        if (sz[r] == '%') {
            if (sz[r + 1] == '%') {
                sz[w++] = '%';
                r += 2;
                continue;
            }
            int byte = hexPair(sz + r + 1);
            if (byte > 0) {
                sz[w++] = (char)byte;
                r += 3;
                continue;
            }
        }
        sz[w++] = sz[r++];
    }
    sz[w] = 0;
    return sz;
}

unsigned short *UCS2_PercentUnescape(unsigned short *wsz) {
    if (wsz == nullptr) return nullptr;
    size_t r = 0, w = 0;
    while (wsz[r] != 0) {
        if (wsz[r] == '%') {
            if (wsz[r + 1] == '%') {
                wsz[w++] = '%';
                r += 2;
                continue;
            }
            int hi = hexPair(wsz + r + 1);
            // Each test stops at the first unit that fails, so nothing past
            // the terminator is read.
            if (hi >= 0 && wsz[r + 3] == '%') {
                int lo = hexPair(wsz + r + 4);
                if (lo >= 0 && (hi | lo) != 0) {
                    wsz[w++] = (unsigned short)(hi << 8 | lo);
                    r += 6;
                    continue;
                }
            }
        }
        wsz[w++] = wsz[r++];
    }
    wsz[w] = 0;
    return wsz;
}
