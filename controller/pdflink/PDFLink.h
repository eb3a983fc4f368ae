// The link between the main program and the PDF reader: port names, message
// ids and the byte layouts of their data, used by both sides.
//
// Every message is a 32-bit id and an optional byte block; integers are
// 32-bit signed in the host's byte order. A range travels as 8 bytes:
//
//   offset  size  field
//   0       4     location (int32)
//   4       4     length   (int32)
//
// Texts travel as UTF-8: a path or URL ends with a NUL byte (the reader
// reads up to the first NUL or the end of the block), a spoken text or the
// text of a range carries no terminator. Everything read here comes from
// another process and is checked against the block's length before use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The reader owns this port; the main program sends to it.
#define kPDFLinkReaderPortName "com.pdfviewer.tavix"
// The main program owns this port; the reader posts to it.
#define kPDFLinkMainPortName "com.tavix.pdfviewer"

// Message ids. 0 to 7, 50, 51 and 100 go to the reader; 10, 11 and 101 come
// from it (101 is also what makes the reader close its own port).
enum PDFLinkMsgId {
    ZRBN_MSG_PING = 0,              // post, no data: the reader runs when delivered
    ZRBN_MSG_GET_DOC_LIMITS = 1,    // ask, no data; reply a range
    ZRBN_MSG_GET_HILITE_RANGE = 2,  // ask, no data; reply a range
    ZRBN_MSG_GET_DOC_TEXT = 3,      // ask, range; reply UTF-8 text or nothing
    ZRBN_MSG_SET_HILITE = 4,        // post, range
    ZRBN_MSG_START_READ_MODE = 5,   // post, no data
    ZRBN_MSG_FINISH_READ_MODE = 6,  // post, no data
    ZRBN_MSG_NAVIGATOR_GONE = 7,    // post, no data
    ZRBN_MSG_SPEAK = 10,            // reader -> main: UTF-8 text to speak
    ZRBN_MSG_STOP_SPEAK = 11,       // reader -> main: stop speaking
    ZRBN_MSG_OPEN_PATH = 50,        // post, UTF-8 path and its NUL, or none
    ZRBN_MSG_OPEN_URL = 51,         // post, UTF-8 URL and its NUL, or none
    ZRBN_MSG_MAIN_QUIT = 100,       // post, no data
    ZRBN_MSG_UNINSTALL = 101,       // post, no data
};

// Size of a range block in bytes.
enum { kPDFLinkRangeBytes = 8 };

// A path of at most this many bytes makes the reader show its open panel.
enum { kPDFLinkShortPathBytes = 4 };

// Time-outs in seconds: a post waits this long to send and wants no reply;
// an ask waits kPDFLinkAskSeconds to send and as long for its reply; the
// reader's posts use kPDFLinkPostSeconds for both.
inline constexpr double kPDFLinkPostSeconds = 1.0;
inline constexpr double kPDFLinkAskSeconds = 10.0;

// A range as it travels.
struct PDFLinkRange {
    int32_t location;
    int32_t length;
};

// Writes a range block into out (kPDFLinkRangeBytes bytes).
void PDFLink_PutRange(int32_t location, int32_t length, unsigned char *out);

// Reads a range block: false (and *range untouched) when data is null or
// shorter than kPDFLinkRangeBytes; bytes past the first 8 are ignored.
bool PDFLink_GetRange(const void *data, size_t nBytes, PDFLinkRange *range);

// The range of [start, end) as the main program sends it: location is
// max(start, 0), length is max(end, location) - location, each clamped to
// int32.
PDFLinkRange PDFLink_RangeFromBounds(long long start, long long end);

// The 32-bit field a 64-bit value travels in: its low 32 bits, so the
// reader's "not found" (the largest 64-bit integer) arrives as -1.
int32_t PDFLink_Low32(long long value);

// A path or URL block: the bytes up to the first NUL byte or the end of the
// block. False (and *text emptied) when data is null or empty, or when those
// bytes are not valid UTF-8.
bool PDFLink_GetCString(const void *data, size_t nBytes, std::string *text);

// The block of a path or URL: its bytes and a terminating NUL.
std::vector<unsigned char> PDFLink_PutCString(const char *text);

// UTF-16 text to UTF-8 with "?" for every unit that cannot be converted
// (an unpaired surrogate); surrogate pairs become 4-byte sequences.
std::string PDFLink_UTF16ToUTF8(const unsigned short *text, size_t nUnits);

// Strict UTF-8 to UTF-16: false (and *text emptied) when the bytes are not
// valid UTF-8 (overlong forms, surrogates and values past U+10FFFF are not).
bool PDFLink_UTF8ToUTF16(const void *data, size_t nBytes, std::vector<unsigned short> *text);

// Lenient decoding of a text to speak: the units of the leading valid part
// of the bytes, stopping at the first sequence that does not convert.
std::vector<unsigned short> PDFLink_UTF8PrefixToUTF16(const void *data, size_t nBytes);
