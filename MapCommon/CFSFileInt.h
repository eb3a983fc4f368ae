// Internals shared by the container file (CFSFile.cpp), its streams
// (CFSStream.cpp) and the serialisation buffer (CFSStreamBuffer.cpp): the
// typed encodings of values inside streams, written once here over any byte
// source or sink. No other folder includes this file.
//
// A source is any object with
//     int ReadBlock(void *pData, unsigned nBytes)        1 read, 0 failed
// and a sink any object with
//     int WriteBlock(const void *pData, unsigned nBytes) 0 written, else a code
//
// Encodings (all little-endian):
//   byte, word, int/DWORD       1, 2, 4 bytes
//   long                        length byte 8, then the 64-bit value
//   float/double (IEEE form)    the 4 or 8 bytes of the IEEE 754 value
//   float/double (text form)    length byte n (1..63), n ASCII characters in
//                               exponent notation, no terminator
//   8-bit string                DWORD count, width byte 1, count bytes
//   UTF-16 string               DWORD count, width byte 2, 2 × count bytes
//   (strings are read with widths 1, 2 and 4)
#pragma once

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MapCommon/FlexStr.h"
#include "MapCommon/UCS2Int.h"

// Longest number text, length byte excluded.
enum { kCFSMaxNumberTextBytes = 63 };
// Bytes of a string's header: DWORD count and width byte.
enum { kCFSStringHeaderBytes = 5 };

inline void cfsPutLE16(unsigned char *p, unsigned short v) {
    p[0] = (unsigned char)(v & 0xFF);
    p[1] = (unsigned char)(v >> 8);
}

inline void cfsPutLE32(unsigned char *p, unsigned int v) {
    for (int i = 0; i < 4; ++i) p[i] = (unsigned char)(v >> (8 * i));
}

inline void cfsPutLE64(unsigned char *p, unsigned long long v) {
    for (int i = 0; i < 8; ++i) p[i] = (unsigned char)(v >> (8 * i));
}

inline unsigned short cfsGetLE16(const unsigned char *p) {
    return (unsigned short)(p[0] | (p[1] << 8));
}

inline unsigned int cfsGetLE32(const unsigned char *p) {
    return (unsigned int)p[0] | ((unsigned int)p[1] << 8) | ((unsigned int)p[2] << 16) |
           ((unsigned int)p[3] << 24);
}

inline unsigned long long cfsGetLE64(const unsigned char *p) {
    unsigned long long v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// ---------------------------------------------------------------------------
// Reading

template <class Src>
int cfsReadU8(Src &src, unsigned char *pValue) {
    return pValue != nullptr && src.ReadBlock(pValue, 1);
}

template <class Src>
int cfsReadU16(Src &src, unsigned short *pValue) {
    unsigned char bytes[2];
    if (pValue == nullptr || !src.ReadBlock(bytes, 2)) return 0;
    *pValue = cfsGetLE16(bytes);
    return 1;
}

template <class Src>
int cfsReadU32(Src &src, unsigned int *pValue) {
    unsigned char bytes[4];
    if (pValue == nullptr || !src.ReadBlock(bytes, 4)) return 0;
    *pValue = cfsGetLE32(bytes);
    return 1;
}

template <class Src>
int cfsReadI32(Src &src, int *pValue) {
    unsigned int u;
    if (pValue == nullptr || !cfsReadU32(src, &u)) return 0;
    *pValue = (int)u;
    return 1;
}

template <class Src>
int cfsReadFloatIEEE(Src &src, float *pValue) {
    unsigned int u;
    if (pValue == nullptr || !cfsReadU32(src, &u)) return 0;
    memcpy(pValue, &u, sizeof u);
    return 1;
}

template <class Src>
int cfsReadDoubleIEEE(Src &src, double *pValue) {
    unsigned char bytes[8];
    if (pValue == nullptr || !src.ReadBlock(bytes, 8)) return 0;
    unsigned long long u = cfsGetLE64(bytes);
    memcpy(pValue, &u, sizeof u);
    return 1;
}

// A long: length byte 1..16, the bytes fill a zeroed 16-byte buffer and the
// value is its first 8 (zero-extended when shorter). Bytes beyond the eighth
// must be a sign extension: all 0x00 when the top bit of the last byte is
// clear; when it is set, the top bit of the eighth byte must be set.
template <class Src>
int cfsReadLong(Src &src, long *pValue) {
    static_assert(sizeof(long) == 8, "long is the 64-bit value of the stream encoding");
    unsigned char nBytes = 0;
    unsigned char bytes[16] = {0};
    if (pValue == nullptr || !src.ReadBlock(&nBytes, 1)) return 0;
    if (nBytes < 1 || nBytes > 16) return 0;
    if (!src.ReadBlock(bytes, nBytes)) return 0;
    if (nBytes > 8) {
        if ((bytes[nBytes - 1] & 0x80) == 0) {
            for (int i = 8; i < nBytes; ++i)
                if (bytes[i] != 0) return 0;
        } else if ((bytes[7] & 0x80) == 0) {
            return 0;
        }
    }
    *pValue = (long)cfsGetLE64(bytes);
    return 1;
}

// The text form: length byte 1..63, then the characters, converted with
// "%e" / "%le" in the "C" locale; the conversion must succeed.
template <class Src>
int cfsReadNumberText(Src &src, char szText[kCFSMaxNumberTextBytes + 1]) {
    unsigned char nBytes = 0;
    if (!src.ReadBlock(&nBytes, 1)) return 0;
    if (nBytes < 1 || nBytes > kCFSMaxNumberTextBytes) return 0;
    if (!src.ReadBlock(szText, nBytes)) return 0;
    szText[nBytes] = '\0';
    return 1;
}

template <class Src>
int cfsReadFloatText(Src &src, float *pValue) {
    char szText[kCFSMaxNumberTextBytes + 1];
    if (pValue == nullptr || !cfsReadNumberText(src, szText)) return 0;
    CLocaleScope cLocale;
    return sscanf(szText, "%e", pValue) == 1;
}

template <class Src>
int cfsReadDoubleText(Src &src, double *pValue) {
    char szText[kCFSMaxNumberTextBytes + 1];
    if (pValue == nullptr || !cfsReadNumberText(src, szText)) return 0;
    CLocaleScope cLocale;
    return sscanf(szText, "%le", pValue) == 1;
}

// A string into a string of width T. nUnreadBytes is what the source still
// holds before the string (used to refuse a count that cannot be there
// before anything is allocated). Widths 1, 2 and 4 are accepted; each unit
// is converted to T: zero extension into UTF-16, the low 16 bits of a
// four-byte unit, the low 8 bits into an 8-bit string. Every unit is kept,
// a 0 unit included. *pnBytesRead receives the bytes consumed on success.
// On failure the string is unchanged.
template <class Src, class T>
int cfsReadString(Src &src, unsigned long long nUnreadBytes, CFlexStr<T> &str,
                  unsigned long long *pnBytesRead) {
    unsigned char header[kCFSStringHeaderBytes];
    if (nUnreadBytes < kCFSStringHeaderBytes || !src.ReadBlock(header, kCFSStringHeaderBytes))
        return 0;
    unsigned int nUnits = cfsGetLE32(header);
    unsigned int nWidth = header[4];
    if (nWidth != 1 && nWidth != 2 && nWidth != 4) return 0;
    if (nUnits == 0) {
        str.Empty();
        if (pnBytesRead != nullptr) *pnBytesRead = kCFSStringHeaderBytes;
        return 1;
    }
    unsigned long long nBytes = (unsigned long long)nUnits * nWidth;
    if (nBytes > nUnreadBytes - kCFSStringHeaderBytes || nUnits >= (unsigned)INT_MAX ||
        nBytes > UINT_MAX)
        return 0;

    unsigned char *raw = static_cast<unsigned char *>(malloc((size_t)nBytes));
    if (raw == nullptr) return 0;
    int ok = src.ReadBlock(raw, (unsigned)nBytes);
    CFlexStr<T> result;
    T *units = ok ? result.GetBufferSetLength((int)nUnits) : nullptr;
    if (units != nullptr) {
        for (unsigned int i = 0; i < nUnits; ++i) {
            const unsigned char *p = raw + (size_t)i * nWidth;
            unsigned int value = nWidth == 1 ? p[0] : nWidth == 2 ? cfsGetLE16(p) : cfsGetLE32(p);
            units[i] = (T)(sizeof(T) == 1 ? (value & 0xFF) : (value & 0xFFFF));
        }
        result.ReleaseBuffer((int)nUnits);
        str = result;
        if (pnBytesRead != nullptr) *pnBytesRead = kCFSStringHeaderBytes + nBytes;
    }
    free(raw);
    return units != nullptr;
}

// ---------------------------------------------------------------------------
// Writing

template <class Dst>
int cfsWriteU16(Dst &dst, unsigned short value) {
    unsigned char bytes[2];
    cfsPutLE16(bytes, value);
    return dst.WriteBlock(bytes, 2);
}

template <class Dst>
int cfsWriteU32(Dst &dst, unsigned int value) {
    unsigned char bytes[4];
    cfsPutLE32(bytes, value);
    return dst.WriteBlock(bytes, 4);
}

template <class Dst>
int cfsWriteFloatIEEE(Dst &dst, float value) {
    unsigned int u;
    memcpy(&u, &value, sizeof u);
    return cfsWriteU32(dst, u);
}

template <class Dst>
int cfsWriteDoubleIEEE(Dst &dst, double value) {
    unsigned long long u;
    unsigned char bytes[8];
    memcpy(&u, &value, sizeof u);
    cfsPutLE64(bytes, u);
    return dst.WriteBlock(bytes, 8);
}

// Length byte 8 and the value's 8 bytes, in one block.
template <class Dst>
int cfsWriteLong(Dst &dst, long value) {
    unsigned char bytes[9];
    bytes[0] = 8;
    cfsPutLE64(bytes + 1, (unsigned long long)value);
    return dst.WriteBlock(bytes, 9);
}

// Length byte and text (see CFS_Double2String), in one block.
template <class Dst>
int cfsWriteNumberText(Dst &dst, const char *szText) {
    size_t nBytes = strlen(szText);
    if (nBytes < 1 || nBytes > kCFSMaxNumberTextBytes) return 7;
    unsigned char bytes[kCFSMaxNumberTextBytes + 1];
    bytes[0] = (unsigned char)nBytes;
    memcpy(bytes + 1, szText, nBytes);
    return dst.WriteBlock(bytes, (unsigned)nBytes + 1);
}

// Bytes a string of nUnits units of width nWidth takes, header included.
inline unsigned long long cfsStringBytes(int nUnits, int nWidth) {
    return kCFSStringHeaderBytes + (unsigned long long)(nUnits < 0 ? 0 : nUnits) * nWidth;
}

// The header, then the units with the width of T (1 or 2) in blocks of at
// most 4096 bytes. Returns the first failing write's code.
template <class Dst, class T>
int cfsWriteString(Dst &dst, const CFlexStr<T> &str) {
    const int nWidth = (int)sizeof(T);
    int nUnits = str.GetLength();
    unsigned char header[kCFSStringHeaderBytes];
    cfsPutLE32(header, (unsigned int)nUnits);
    header[4] = (unsigned char)nWidth;
    int rc = dst.WriteBlock(header, kCFSStringHeaderBytes);
    const T *units = str.GetBufferPtr();
    unsigned char chunk[4096];
    int nDone = 0;
    while (rc == 0 && nDone < nUnits) {
        int nNow = nUnits - nDone;
        if (nNow > (int)(sizeof chunk / nWidth)) nNow = (int)(sizeof chunk / nWidth);
        for (int i = 0; i < nNow; ++i) {
            if (nWidth == 1)
                chunk[i] = (unsigned char)units[nDone + i];
            else
                cfsPutLE16(chunk + 2 * i, (unsigned short)units[nDone + i]);
        }
        rc = dst.WriteBlock(chunk, (unsigned)(nNow * nWidth));
        nDone += nNow;
    }
    return rc;
}
