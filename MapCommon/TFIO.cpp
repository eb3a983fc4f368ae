// Text files in any Unicode encoding form or an 8-bit code page, exchanged
// with the caller as UTF-16 units. See TFIO.h.
//
// Design note. All input and output goes through one buffer of
// kBufferBytes per handle.
// - Reading: the unread bytes always occupy the last nBuffered bytes of the
//   buffer and are consumed from the front of that region. A load moves them
//   forward and reads new bytes behind them. The kPadBytes after the buffer
//   stay zero, so the UTF-8 decoder may look past the last unread byte: a zero
//   is never a continuation byte, so no sequence runs into the pad.
// - Writing: encoded bytes collect in file order from the start of the
//   buffer; nBuffered counts the free bytes. A full buffer is written out
//   before more text goes in.
// - Characters beyond U+FFFF: a decoded pair hands out its high surrogate
//   and holds the low one back; a writer to UTF-8 or UTF-32 holds a high
//   surrogate back until it sees whether a low one follows.
//
// Encoding detection without a byte-order mark examines the file from its
// start in chunks of kBufferBytes: a chunk without zero bytes that holds a
// valid multi-byte UTF-8 sequence (and no invalid one) means UTF-8; a chunk
// with zero bytes is judged by where the zeros fall in 32-bit and then 16-bit
// units. The first chunk that decides ends the detection; after
// kDetectLimitBytes of undecided chunks the text counts as 8-bit.
#include "MapCommon/TFIO.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Map.h"
#include "platform/PlatSafeFile.h"

enum {
    kBufferBytes = 4088,          // the I/O buffer of a handle
    kPadBytes = 8,                // zero bytes kept after the buffer
    kDetectLimitBytes = 0x80000,  // undecided bytes after which detection gives up (512 KiB)
    kMaxOpenPathBytes = 263,      // longest UTF-8 path of TFIO_OpenForRead / TFIO_OpenForWrite
    kMaxAppendPathBytes = 255,    // longest UTF-8 path of TFIO_OpenForAppend
};

enum { kModeRead = 1, kModeWrite = 2 };

static const unsigned int kBaseMask = ~(unsigned int)kTFIOEncodingNoMark;
static const int kUndecided = -1;  // a chunk that does not decide the encoding

struct TFIOHandle {
    PlatFile *file;                 // the open file, owned by the handle
    unsigned int encoding;          // encoding code, flag 32 included
    int codePage;                   // code page of encoding 0
    int mode;                       // kModeRead or kModeWrite
    long long nBytesLeft;           // read: bytes of the file not yet loaded into the buffer
    int bLineBreakPending;          // write: a CR LF is owed before the next text
    int nBuffered;                  // read: unread bytes in the buffer; write: free bytes
    unsigned short pendingUnit;     // held-back unit, 0 for none (see the design note)
    int bWriteFailed;               // write: a write or flush of this handle has failed
    PlatSafeSave *save;             // write: the replacement the file is the side file of, or null
    unsigned short pageUnits[128];  // ISO-8859 pages 2-16: the units of bytes 0x80-0xFF
    unsigned char buffer[kBufferBytes + kPadBytes];  // I/O buffer and its zero pad
};

static bool isHighSurrogate(unsigned int u) { return u >= 0xD800 && u <= 0xDBFF; }
static bool isLowSurrogate(unsigned int u) { return u >= 0xDC00 && u <= 0xDFFF; }
static bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

static unsigned int readLE32(const unsigned char *b) {
    return (unsigned int)b[0] | ((unsigned int)b[1] << 8) | ((unsigned int)b[2] << 16) |
           ((unsigned int)b[3] << 24);
}

// True for the encoding codes of the table (flag 32 allowed).
static bool isKnownEncoding(unsigned int encoding) {
    switch (encoding & kBaseMask) {
        case kTFIOEncoding8Bit:
        case kTFIOEncodingUTF8:
        case kTFIOEncodingUTF16LE:
        case kTFIOEncodingUTF16BE:
        case kTFIOEncodingUTF32LE:
        case kTFIOEncodingUTF32BE:
            return true;
        default:
            return false;
    }
}

// Converts a UTF-16 path to UTF-8 into out (room for nMaxBytes + 1 bytes).
// Returns 1, or 0 for a null path or a UTF-8 form longer than nMaxBytes.
static int pathToUtf8(const unsigned short *wszPath, char *out, int nMaxBytes) {
    if (wszPath == nullptr) return 0;
    int nBytes = UCS2_UTF16ToUTF8(wszPath, nullptr);
    if (nBytes < 0 || nBytes > nMaxBytes) return 0;
    UCS2_UTF16ToUTF8(wszPath, out);
    return 1;
}

// A new handle over file, or null when memory runs out.
static TFIOHandle *newHandle(PlatFile *file, unsigned int encoding, int mode) {
    TFIOHandle *h = static_cast<TFIOHandle *>(calloc(1, sizeof(TFIOHandle)));
    if (h == nullptr) return nullptr;
    h->file = file;
    h->encoding = encoding;
    h->mode = mode;
    h->nBuffered = mode == kModeWrite ? kBufferBytes : 0;
    return h;
}

static bool isReader(const TFIOHandle *h) { return h != nullptr && h->mode == kModeRead; }
static bool isWriter(const TFIOHandle *h) { return h != nullptr && h->mode == kModeWrite; }

// ---------------------------------------------------------------------------
// Encoding detection

// Bytes of the UTF-8 sequence a lead byte starts, as the string library's
// decoder reads it; 0 for a byte that starts none.
static int utf8SequenceBytes(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF8) return 4;
    return 0;
}

// A chunk without zero bytes: UTF-8 (1 + 32) when it holds a multi-byte
// sequence and no invalid one; a sequence cut off by the end of the chunk is
// ignored unless the chunk is shorter than 3 bytes.
static int utf8Verdict(const unsigned char *b, size_t nBytes) {
    bool bMultiByte = false;
    size_t p = 0;
    while (p < nBytes) {
        int nSeq = utf8SequenceBytes(b[p]);
        if (nSeq == 0) return kUndecided;
        if (nSeq == 1) {
            ++p;
            continue;
        }
        if (p + (size_t)nSeq > nBytes) {
            for (size_t i = p + 1; i < nBytes; ++i) {
                if (!isContinuation(b[i])) return kUndecided;
            }
            if (nBytes < 3) return kUndecided;
            break;
        }
        unsigned short units[2];
        int nProduced = 0;
        int nUsed =
            UCS2_UTF8Char2UTF16Char(reinterpret_cast<const char *>(b + p), units, &nProduced);
        if (nUsed != nSeq || nProduced == 0) return kUndecided;
        p += (size_t)nUsed;
        bMultiByte = true;
    }
    return bMultiByte ? (kTFIOEncodingUTF8 | kTFIOEncodingNoMark) : kUndecided;
}

// A chunk with zero bytes: judged first as 32-bit little-endian units (when
// longer than 3 bytes), then as 16-bit ones, by which halves are zero and, when
// both kinds occur, by the line ends and spaces of either byte order.
static int wideVerdict(const unsigned char *b, size_t nBytes) {
    if (nBytes > 3) {
        size_t nLowZero = 0, nHighZero = 0, nLE = 0, nBE = 0;
        for (size_t i = 0; i + 4 <= nBytes; i += 4) {
            unsigned int u = readLE32(b + i);
            if ((u & 0xFFFF) == 0) ++nLowZero;
            if ((u >> 16) == 0) ++nHighZero;
            if (u == 10 || u == 13 || u == 32) ++nLE;
            if (u == 0x0A000000 || u == 0x0D000000 || u == 0x20000000) ++nBE;
        }
        const int kLE = kTFIOEncodingUTF32LE | kTFIOEncodingNoMark;
        const int kBE = kTFIOEncodingUTF32BE | kTFIOEncodingNoMark;
        if (nHighZero > 0 && nLowZero == 0) return kLE;
        if (nLowZero > 0 && nHighZero == 0) return kBE;
        if (nLowZero > 0 && nHighZero > 0) {
            if (nBE != nLE) return nBE > nLE ? kBE : kLE;
            return nHighZero < nLowZero ? kBE : kLE;
        }
    }
    size_t nFirstZero = 0, nSecondZero = 0, nLE = 0, nBE = 0;
    for (size_t i = 0; i + 2 <= nBytes; i += 2) {
        unsigned int u = (unsigned int)b[i] | ((unsigned int)b[i + 1] << 8);
        if (b[i] == 0) ++nFirstZero;
        if (b[i + 1] == 0) ++nSecondZero;
        if (u == 10 || u == 13 || u == 32) ++nLE;
        if (u == 0x0A00 || u == 0x0D00 || u == 0x2000) ++nBE;
    }
    const int kLE = kTFIOEncodingUTF16LE | kTFIOEncodingNoMark;
    const int kBE = kTFIOEncodingUTF16BE | kTFIOEncodingNoMark;
    if (nFirstZero == 0 && nSecondZero == 0) return kUndecided;
    if (nFirstZero == 0) return kLE;
    if (nSecondZero == 0) return kBE;
    if (nBE != nLE) return nBE > nLE ? kBE : kLE;
    return nSecondZero < nFirstZero ? kBE : kLE;
}

// The encoding from the content, reading from the file's current position
// (its start) through the handle's buffer, which is left zeroed.
static unsigned int detectFromContent(TFIOHandle *h) {
    unsigned int code = kTFIOEncoding8Bit;
    long long nUndecided = 0;
    for (;;) {
        size_t nBytes = PlatFile_Read(h->file, h->buffer, kBufferBytes);
        if (nBytes == 0) break;
        int verdict = memchr(h->buffer, 0, nBytes) == nullptr ? utf8Verdict(h->buffer, nBytes)
                                                              : wideVerdict(h->buffer, nBytes);
        if (verdict != kUndecided) {
            code = (unsigned int)verdict;
            break;
        }
        nUndecided += (long long)nBytes;
        if (nUndecided >= kDetectLimitBytes) break;
    }
    memset(h->buffer, 0, sizeof h->buffer);
    return code;
}

// The encoding from a byte-order mark in head (the file's first 4 bytes,
// padded as the caller says). Returns 1 with *code and *nMarkBytes set, or 0
// when there is no mark.
static int markFromHead(const unsigned char *head, unsigned int *code, int *nMarkBytes) {
    if (head[0] == 0x00 && head[1] == 0x00 && head[2] == 0xFE && head[3] == 0xFF) {
        *code = kTFIOEncodingUTF32BE;
        *nMarkBytes = 4;
    } else if (head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
        *code = kTFIOEncodingUTF8;
        *nMarkBytes = 3;
    } else if (head[0] == 0xFE && head[1] == 0xFF) {
        *code = kTFIOEncodingUTF16BE;
        *nMarkBytes = 2;
    } else if (head[0] == 0xFF && head[1] == 0xFE) {
        bool bUTF32 = head[2] == 0x00 && head[3] == 0x00;
        *code = bUTF32 ? kTFIOEncodingUTF32LE : kTFIOEncodingUTF16LE;
        *nMarkBytes = bUTF32 ? 4 : 2;
    } else {
        return 0;
    }
    return 1;
}

// Finds the encoding of the handle's file and positions it after any mark.
// Returns 1, or 0 when the file cannot be measured or positioned.
static int startReading(TFIOHandle *h) {
    if (PlatFile_Seek(h->file, 0, SEEK_END) != 0) return 0;
    long long nFileBytes = PlatFile_Tell(h->file);
    if (nFileBytes < 0 || PlatFile_Seek(h->file, 0, SEEK_SET) != 0) return 0;

    unsigned int code = kTFIOEncoding8Bit;
    int nMarkBytes = 0;
    bool bMark = false;
    if (nFileBytes >= 2) {
        unsigned char head[4];
        size_t nHead = PlatFile_Read(h->file, head, sizeof head);
        if (nHead >= 2) {
            // A 2-byte file counts as followed by FF FF, a 3-byte one by 00.
            if (nHead == 2) head[2] = head[3] = 0xFF;
            if (nHead == 3) head[3] = 0x00;
            bMark = markFromHead(head, &code, &nMarkBytes) != 0;
        }
    }
    if (!bMark) {
        if (PlatFile_Seek(h->file, 0, SEEK_SET) != 0) return 0;
        code = detectFromContent(h);
        nMarkBytes = 0;
    }
    // A 3-byte file FF FE 00 reads as a UTF-32 mark of 4 bytes: nothing is left.
    if (PlatFile_Seek(h->file, nMarkBytes, SEEK_SET) != 0) return 0;
    h->encoding = code;
    h->nBytesLeft = nFileBytes > nMarkBytes ? nFileBytes - nMarkBytes : 0;
    h->nBuffered = 0;
    h->pendingUnit = 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Code pages

static bool isValidCodePage(int codePage) {
    return (codePage >= 0 && codePage <= 16 && codePage != 12) || codePage == 19;
}

static unsigned short fromCodePage(const TFIOHandle *h, unsigned char byte) {
    switch (h->codePage) {
        case 0:
            return byte;
        case 1:
            return UCS2Map_FromISO88591(byte);
        case 19:
            return UCS2Map_FromWin1252(byte);
        default:
            return UCS2Map_FromISO8859_N(byte, h->codePage);
    }
}

// The byte of unit u in the handle's code page. ISO-8859 pages 2-16 are
// searched backwards through their byte table, so that a text read in a page
// writes back the same bytes; a unit the page lacks becomes the fallback of
// the page-independent conversion ('-' for hyphens, '\'' for apostrophes) or
// '?', never the byte of the same value, which would be another letter there.
static unsigned char toCodePage(const TFIOHandle *h, unsigned short u) {
    switch (h->codePage) {
        case 0:
            return (unsigned char)(u & 0xFF);
        case 1:
            return UCS2Map_ToISO88591(u);
        case 19:
            return UCS2Map_ToWin1252(u);
        default:
            break;
    }
    if (u < 0x80) return (unsigned char)u;
    for (int i = 0; i < 128; ++i) {
        if (h->pageUnits[i] == u) return (unsigned char)(0x80 + i);
    }
    unsigned char fallback = UCS2Map_ToISO8859_N_Slow(u);
    return fallback < 0x80 ? fallback : (unsigned char)'?';
}

// ---------------------------------------------------------------------------
// Reading units

// Bytes of one unit of the handle's encoding (1 for UTF-8, whose sequences
// vary).
static int unitBytes(const TFIOHandle *h) {
    int nBytes = TFIO_GetCharSizeForEncoding(h->encoding);
    return nBytes != 0 ? nBytes : 1;
}

// Moves the unread bytes forward and reads as many new bytes behind them as
// fit and remain. A short read counts as the end of the file.
static void loadBuffer(TFIOHandle *h) {
    if (h->nBytesLeft <= 0 || h->nBuffered >= kBufferBytes) return;
    size_t nOld = (size_t)h->nBuffered;
    size_t nRoom = kBufferBytes - nOld;
    size_t nWanted = (long long)nRoom < h->nBytesLeft ? nRoom : (size_t)h->nBytesLeft;
    memmove(h->buffer, h->buffer + kBufferBytes - nOld, nOld);
    size_t nRead = PlatFile_Read(h->file, h->buffer + nOld, nWanted);
    h->nBytesLeft = nRead < nWanted ? 0 : h->nBytesLeft - (long long)nRead;
    size_t nTotal = nOld + nRead;
    memmove(h->buffer + kBufferBytes - nTotal, h->buffer, nTotal);
    h->nBuffered = (int)nTotal;
}

// Decodes the unit(s) at the front of the unread bytes into units (one, or
// a surrogate pair); the caller made sure a whole unit is buffered. Returns
// the bytes they take and sets *nUnits.
static int decodeFront(const TFIOHandle *h, unsigned short *units, int *nUnits) {
    const unsigned char *b = h->buffer + kBufferBytes - h->nBuffered;
    *nUnits = 1;
    switch (h->encoding & kBaseMask) {
        case kTFIOEncodingUTF8: {
            int nProduced = 0;
            int nUsed =
                UCS2_UTF8Char2UTF16Char(reinterpret_cast<const char *>(b), units, &nProduced);
            if (nProduced == 0 || nUsed < 1 || nUsed > h->nBuffered) {
                // An invalid sequence: its first byte as the unit of the same value.
                units[0] = b[0];
                return 1;
            }
            *nUnits = nProduced;
            return nUsed;
        }
        case kTFIOEncodingUTF16LE:
            units[0] = (unsigned short)(b[0] | (b[1] << 8));
            return 2;
        case kTFIOEncodingUTF16BE:
            units[0] = (unsigned short)((b[0] << 8) | b[1]);
            return 2;
        case kTFIOEncodingUTF32LE:
        case kTFIOEncodingUTF32BE: {
            unsigned int v = (h->encoding & kBaseMask) == kTFIOEncodingUTF32LE
                                 ? readLE32(b)
                                 : ((unsigned int)b[0] << 24) | ((unsigned int)b[1] << 16) |
                                       ((unsigned int)b[2] << 8) | (unsigned int)b[3];
            if (v >= 0x10000 && v <= 0x10FFFF) {
                units[0] = (unsigned short)(0xD800 + ((v - 0x10000) >> 10));
                units[1] = (unsigned short)(0xDC00 | (v & 0x3FF));
                *nUnits = 2;
            } else {
                units[0] = (unsigned short)(v & 0xFFFF);
            }
            return 4;
        }
        default:
            units[0] = fromCodePage(h, b[0]);
            return 1;
    }
}

// The next unit into *pu. With bConsume false it only looks ahead and the
// reader's position stays. Returns 1, or 0 at the end of the text (a
// trailing partial UTF-16 or UTF-32 unit counts as the end).
static int nextUnit(TFIOHandle *h, unsigned short *pu, bool bConsume) {
    if (h->pendingUnit != 0) {
        *pu = h->pendingUnit;
        if (bConsume) h->pendingUnit = 0;
        return 1;
    }
    int nUnit = unitBytes(h);
    // UTF-8 loads while a four-byte sequence might not be whole.
    int nWanted = (h->encoding & kBaseMask) == kTFIOEncodingUTF8 ? 4 : nUnit;
    if (h->nBuffered < nWanted) loadBuffer(h);
    if (h->nBuffered < nUnit) return 0;
    unsigned short units[2];
    int nUnits = 1;
    int nUsed = decodeFront(h, units, &nUnits);
    *pu = units[0];
    if (bConsume) {
        h->nBuffered -= nUsed;
        if (nUnits == 2) h->pendingUnit = units[1];
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Writing units

// Writes the buffered bytes to the file and empties the buffer (also when
// the write fails, so that nothing is written twice). Returns 1 or 0.
static int writeBuffer(TFIOHandle *h) {
    size_t nUsed = (size_t)(kBufferBytes - h->nBuffered);
    h->nBuffered = kBufferBytes;
    if (nUsed > 0 && PlatFile_Write(h->file, h->buffer, nUsed) != nUsed) {
        h->bWriteFailed = 1;
        return 0;
    }
    return 1;
}

static int putBytes(TFIOHandle *h, const unsigned char *bytes, int nBytes) {
    if (h->nBuffered < nBytes && !writeBuffer(h)) return 0;
    memcpy(h->buffer + (kBufferBytes - h->nBuffered), bytes, (size_t)nBytes);
    h->nBuffered -= nBytes;
    return 1;
}

// Writes one character (a unit, or the code point of a surrogate pair given
// as high and low) in UTF-8 or UTF-32.
static int putCharacter(TFIOHandle *h, unsigned short high, unsigned short low) {
    unsigned char bytes[4];
    unsigned int base = h->encoding & kBaseMask;
    if (base == kTFIOEncodingUTF8) {
        const unsigned short pair[2] = {high, low};
        int nBytes = low != 0
                         ? UCS2_UTF16Char2UTF8Char(pair, reinterpret_cast<char *>(bytes), nullptr)
                         : UCS2_WChar2UTF8Char(high, reinterpret_cast<char *>(bytes));
        return putBytes(h, bytes, nBytes);
    }
    unsigned int v =
        low != 0 ? 0x10000u + (((unsigned int)high - 0xD800) << 10) + (low - 0xDC00u) : high;
    for (int i = 0; i < 4; ++i) {
        int shift = base == kTFIOEncodingUTF32LE ? 8 * i : 8 * (3 - i);
        bytes[i] = (unsigned char)(v >> shift);
    }
    return putBytes(h, bytes, 4);
}

// Writes one unit in the handle's encoding. Returns 1, or 0 when a write of
// a full buffer fails.
static int writeUnit(TFIOHandle *h, unsigned short u) {
    unsigned char bytes[2];
    switch (h->encoding & kBaseMask) {
        case kTFIOEncoding8Bit:
            bytes[0] = toCodePage(h, u);
            return putBytes(h, bytes, 1);
        case kTFIOEncodingUTF16LE:
            bytes[0] = (unsigned char)(u & 0xFF);
            bytes[1] = (unsigned char)(u >> 8);
            return putBytes(h, bytes, 2);
        case kTFIOEncodingUTF16BE:
            bytes[0] = (unsigned char)(u >> 8);
            bytes[1] = (unsigned char)(u & 0xFF);
            return putBytes(h, bytes, 2);
        case kTFIOEncodingUTF8:
        case kTFIOEncodingUTF32LE:
        case kTFIOEncodingUTF32BE:
            if (h->pendingUnit != 0) {
                unsigned short high = h->pendingUnit;
                h->pendingUnit = 0;
                if (isLowSurrogate(u)) return putCharacter(h, high, u);
                // A high surrogate without its partner goes out on its own.
                if (!putCharacter(h, high, 0)) return 0;
            }
            if (isHighSurrogate(u)) {
                h->pendingUnit = u;
                return 1;
            }
            return putCharacter(h, u, 0);
        default:
            return 0;
    }
}

// Writes an owed CR LF; the debt is cleared whether or not the write works.
static int payLineBreak(TFIOHandle *h) {
    if (!h->bLineBreakPending) return 1;
    h->bLineBreakPending = 0;
    return writeUnit(h, 13) && writeUnit(h, 10);
}

// ---------------------------------------------------------------------------
// Opening and closing

TFIOHandle *TFIO_OpenForReadWithFileHandle(PlatFile *file, unsigned int *encoding) {
    if (file == nullptr) return nullptr;
    TFIOHandle *h = newHandle(file, kTFIOEncoding8Bit, kModeRead);
    if (h == nullptr) return nullptr;
    if (!startReading(h)) {
        free(h);
        return nullptr;
    }
    if (encoding != nullptr) *encoding = h->encoding;
    return h;
}

TFIOHandle *TFIO_OpenForReadA(const char *path, unsigned int *encoding) {
    if (path == nullptr) return nullptr;
    PlatFile *file = PlatFile_Open(path, "rb");
    if (file == nullptr) return nullptr;
    TFIOHandle *h = TFIO_OpenForReadWithFileHandle(file, encoding);
    if (h == nullptr) PlatFile_Close(&file);
    return h;
}

TFIOHandle *TFIO_OpenForRead(const unsigned short *path, unsigned int *encoding) {
    char szPath[kMaxOpenPathBytes + 1];
    if (!pathToUtf8(path, szPath, kMaxOpenPathBytes)) return nullptr;
    return TFIO_OpenForReadA(szPath, encoding);
}

TFIOHandle *TFIO_OpenForWriteWithFileHandle(PlatFile *file, unsigned int encoding) {
    if (file == nullptr || !isKnownEncoding(encoding)) return nullptr;
    TFIOHandle *h = newHandle(file, encoding, kModeWrite);
    if (h == nullptr) return nullptr;
    if ((encoding & kTFIOEncodingNoMark) == 0) {
        // Byte-order marks by encoding code; code 0 has none.
        static const struct {
            unsigned int encoding;
            unsigned char bytes[4];
            size_t nBytes;
        } kMarks[] = {
            {kTFIOEncodingUTF8, {0xEF, 0xBB, 0xBF, 0}, 3},
            {kTFIOEncodingUTF16LE, {0xFF, 0xFE, 0, 0}, 2},
            {kTFIOEncodingUTF16BE, {0xFE, 0xFF, 0, 0}, 2},
            {kTFIOEncodingUTF32LE, {0xFF, 0xFE, 0x00, 0x00}, 4},
            {kTFIOEncodingUTF32BE, {0x00, 0x00, 0xFE, 0xFF}, 4},
        };
        for (const auto &mark : kMarks) {
            if (mark.encoding != encoding) continue;
            if (PlatFile_Write(file, mark.bytes, mark.nBytes) != mark.nBytes) {
                free(h);
                return nullptr;
            }
        }
    }
    return h;
}

TFIOHandle *TFIO_OpenForWriteA(const char *path, unsigned int encoding) {
    if (path == nullptr || !isKnownEncoding(encoding)) return nullptr;
    // The text goes to a side file that replaces the file at path only when
    // TFIO_Close finds all of it written: a full disk keeps the old file.
    PlatFile *file = nullptr;
    PlatSafeSave *save = PlatSafe_BeginSave(path, &file);
    if (save == nullptr) return nullptr;
    TFIOHandle *h = TFIO_OpenForWriteWithFileHandle(file, encoding);
    if (h == nullptr) {
        PlatSafe_AbandonSave(&save, &file);
        return nullptr;
    }
    h->save = save;
    return h;
}

TFIOHandle *TFIO_OpenForWrite(const unsigned short *path, unsigned int encoding) {
    char szPath[kMaxOpenPathBytes + 1];
    if (!pathToUtf8(path, szPath, kMaxOpenPathBytes)) return nullptr;
    return TFIO_OpenForWriteA(szPath, encoding);
}

TFIOHandle *TFIO_OpenForAppendA(const char *path) {
    if (path == nullptr) return nullptr;
    unsigned int encoding = kTFIOEncoding8Bit;
    TFIOHandle *reader = TFIO_OpenForReadA(path, &encoding);
    if (reader == nullptr) return nullptr;
    TFIO_Close(&reader);
    PlatFile *file = PlatFile_Open(path, "ab");
    if (file == nullptr) return nullptr;
    TFIOHandle *h = newHandle(file, encoding, kModeWrite);
    if (h == nullptr) PlatFile_Close(&file);
    return h;
}

TFIOHandle *TFIO_OpenForAppend(const unsigned short *path) {
    char szPath[kMaxAppendPathBytes + 1];
    if (!pathToUtf8(path, szPath, kMaxAppendPathBytes)) return nullptr;
    return TFIO_OpenForAppendA(szPath);
}

int TFIO_Close(TFIOHandle **handle) {
    if (handle == nullptr || *handle == nullptr) return 0;
    TFIOHandle *h = *handle;
    *handle = nullptr;
    int rc = 1;
    if (h->mode == kModeWrite) {
        if (h->pendingUnit != 0) {
            unsigned short high = h->pendingUnit;
            h->pendingUnit = 0;
            if (!putCharacter(h, high, 0)) rc = 0;
        }
        if (!writeBuffer(h) || h->bWriteFailed) rc = 0;
        if (h->save == nullptr) {
            if (PlatFile_Close(&h->file) != 0) rc = 0;
        } else if (rc == 0) {
            PlatSafe_AbandonSave(&h->save, &h->file);
        } else if (PlatSafe_CommitSave(&h->save, &h->file) != 0) {
            rc = 0;
        }
    } else {
        PlatFile_Close(&h->file);
    }
    free(h);
    return rc;
}

// ---------------------------------------------------------------------------
// Reading

int TFIO_ReadCharacter(TFIOHandle *handle, unsigned short *unit, int *end) {
    if (!isReader(handle)) return 0;
    unsigned short u = 0;
    int bEnd = nextUnit(handle, &u, true) ? 0 : 1;
    if (unit != nullptr) *unit = bEnd ? 0 : u;
    if (end != nullptr) *end = bEnd;
    return 1;
}

int TFIO_ReadLine(TFIOHandle *handle, unsigned short *buffer, int nCapacityUnits, int *nUnits,
                  int *end) {
    if (!isReader(handle) || buffer == nullptr || nCapacityUnits < 1) return 0;
    int nStored = 0;
    int nRead = 0;  // units of this line read, line end included
    int bEnd = 0;
    for (;;) {
        unsigned short u;
        if (!nextUnit(handle, &u, true)) {
            if (nRead == 0) bEnd = 1;
            break;
        }
        ++nRead;
        if (u == 10) break;
        if (u == 13) {
            unsigned short next;
            if (nextUnit(handle, &next, false)) {
                if (next == 10) nextUnit(handle, &next, true);
            } else if (nRead == 1) {
                bEnd = 1;  // a lone CR is the last thing in the file
            }
            break;
        }
        if (nStored < nCapacityUnits - 1) buffer[nStored++] = u;
    }
    buffer[nStored] = 0;
    if (nUnits != nullptr) *nUnits = nStored;
    if (end != nullptr) *end = bEnd;
    return 1;
}

int TFIO_ReadAll(TFIOHandle *handle, unsigned short *buffer, int nCapacityUnits, int *nUnits) {
    if (!isReader(handle) || buffer == nullptr || nCapacityUnits < 1) return 0;
    int nStored = 0;
    unsigned short u;
    while (nStored < nCapacityUnits - 1 && nextUnit(handle, &u, true)) buffer[nStored++] = u;
    buffer[nStored] = 0;
    if (nUnits != nullptr) *nUnits = nStored;
    return 1;
}

int TFIO_ReadAllRaw(TFIOHandle *handle, char *buffer, int nBufferBytes, int *nBytes) {
    if (!isReader(handle) || buffer == nullptr || nBufferBytes < 1) return 0;
    buffer[0] = 0;
    if (nBytes != nullptr) *nBytes = 0;
    if (!TFIO_FlushBuffer(handle)) return 0;
    size_t nRead = PlatFile_Read(handle->file, buffer, (size_t)nBufferBytes - 1);
    buffer[nRead] = 0;
    handle->nBytesLeft =
        handle->nBytesLeft > (long long)nRead ? handle->nBytesLeft - (long long)nRead : 0;
    if (nBytes != nullptr) *nBytes = (int)nRead;
    return 1;
}

long long TFIO_NumOfBytesUnread(TFIOHandle *handle) {
    if (!isReader(handle)) return 0;
    return handle->nBuffered + handle->nBytesLeft;
}

// ---------------------------------------------------------------------------
// Writing

int TFIO_WriteCharacter(TFIOHandle *handle, unsigned short unit) {
    if (!isWriter(handle)) return 0;
    if (!payLineBreak(handle)) return 0;
    return writeUnit(handle, unit);
}

int TFIO_WriteLine(TFIOHandle *handle, const unsigned short *text) {
    if (!isWriter(handle) || text == nullptr) return 0;
    if (!payLineBreak(handle)) return 0;
    for (const unsigned short *p = text; *p != 0 && *p != 10 && *p != 13; ++p) {
        if (!writeUnit(handle, *p)) return 0;
    }
    handle->bLineBreakPending = 1;
    return 1;
}

int TFIO_WriteString(TFIOHandle *handle, const unsigned short *text) {
    if (!isWriter(handle) || text == nullptr) return 0;
    if (!payLineBreak(handle)) return 0;
    for (const unsigned short *p = text; *p != 0; ++p) {
        if (!writeUnit(handle, *p)) return 0;
    }
    return 1;
}

int TFIO_FlushBuffer(TFIOHandle *handle) {
    if (handle == nullptr) return 0;
    if (handle->mode == kModeWrite) {
        int rc = writeBuffer(handle);
        if (PlatFile_Flush(handle->file) != 0) {
            handle->bWriteFailed = 1;
            rc = 0;
        }
        return rc;
    }
    if (handle->nBuffered > 0) {
        if (PlatFile_Seek(handle->file, -(long long)handle->nBuffered, SEEK_CUR) != 0) return 0;
        handle->nBytesLeft += handle->nBuffered;
        handle->nBuffered = 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Code page and unit size

int TFIO_SetDefaultCodePage(TFIOHandle *handle, int codePage) {
    if (handle == nullptr || !isValidCodePage(codePage)) return 0;
    handle->codePage = codePage;
    if (codePage >= 2 && codePage <= 16) {
        for (int i = 0; i < 128; ++i) {
            handle->pageUnits[i] = UCS2Map_FromISO8859_N((unsigned char)(0x80 + i), codePage);
        }
    }
    return 1;
}

int TFIO_GetDefaultCodePage(TFIOHandle *handle) { return handle != nullptr ? handle->codePage : 0; }

int TFIO_GetCharSizeForEncoding(unsigned int encoding) {
    switch (encoding & kBaseMask) {
        case kTFIOEncoding8Bit:
        case kTFIOEncodingUTF8:
            return 1;
        case kTFIOEncodingUTF16LE:
        case kTFIOEncodingUTF16BE:
            return 2;
        case kTFIOEncodingUTF32LE:
        case kTFIOEncodingUTF32BE:
            return 4;
        default:
            return 0;
    }
}
