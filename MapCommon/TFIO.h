// Text files: reading and writing text in UTF-8, UTF-16 or UTF-32 of either
// byte order, or in an 8-bit code page, line by line, always exchanging text
// with the caller as UTF-16 code units. On reading, the encoding comes from
// a byte-order mark or, without one, from the bytes themselves. Every text
// import and export of the suite goes through here (open, read or write line
// by line, close).
//
// Encoding codes (a bit set; the same codes serve reading and writing):
//   code  encoding               byte-order mark
//   0     8-bit code page         none
//   1     UTF-8                   EF BB BF
//   2     UTF-16 little-endian    FF FE
//   4     UTF-16 big-endian       FE FF
//   8     UTF-32 little-endian    FF FE 00 00
//   16    UTF-32 big-endian       00 00 FE FF
//   +32   no byte-order mark: on reading, the encoding was found from the
//         content; on writing, no mark is written.
//
// Code pages (encoding 0 only): 0 each byte is the unit of the same value
// (writing keeps the low byte of a unit); 1 ISO-8859-1; 2-11 and 13-16
// ISO-8859-2 to -11 and -13 to -16; 19 Windows-1252. A handle starts with
// code page 0. Units a page cannot hold are written as '?' (hyphens as '-',
// apostrophes as '\'').
//
// Characters beyond U+FFFF travel as surrogate pairs on the UTF-16 side: a
// UTF-8 four-byte sequence or a UTF-32 unit above U+FFFF reads as a pair, and
// a pair written to UTF-8 or UTF-32 becomes one sequence or one 32-bit unit.
// A lone surrogate is written on its own (UTF-8: its three-byte form; UTF-32:
// zero-extended). Damaged input never fails a read: an invalid UTF-8 byte
// reads as the unit of its value, a UTF-32 value above U+10FFFF as its low 16
// bits, and a trailing partial UTF-16 or UTF-32 unit as the end of the text.
//
// Lines end with LF, CR or CR LF on reading; writers write CR LF between the
// lines and none after the last.
//
// A handle is used by one thread at a time; handles share nothing.
#pragma once

#include "platform/PlatFile.h"

typedef struct TFIOHandle TFIOHandle;  // one open text file, opaque

enum {
    kTFIOEncoding8Bit = 0,
    kTFIOEncodingUTF8 = 1,
    kTFIOEncodingUTF16LE = 2,
    kTFIOEncodingUTF16BE = 4,
    kTFIOEncodingUTF32LE = 8,
    kTFIOEncodingUTF32BE = 16,
    kTFIOEncodingNoMark = 32,
};

// ---------------------------------------------------------------------------
// Opening. Each returns a new handle, owned by the caller and freed with
// TFIO_Close, or null.

// Opens a text file for reading: finds the encoding (from the byte-order
// mark, or from the content of at most the first 512 KiB), positions the
// reader after any mark and reports the encoding code through *encoding when
// given. The UTF-16 form refuses a path whose UTF-8 form is longer than 263
// bytes. Null when the file cannot be opened or read (the file is closed).
TFIOHandle *TFIO_OpenForRead(const unsigned short *path, unsigned int *encoding);
TFIOHandle *TFIO_OpenForReadA(const char *path, unsigned int *encoding);
// As above over a file opened for reading by the caller; it is read from its
// start. On success the handle owns the file (TFIO_Close closes it); on
// failure (null) the caller still owns it.
TFIOHandle *TFIO_OpenForReadWithFileHandle(PlatFile *file, unsigned int *encoding);

// Starts a text file that replaces the one at path, written in `encoding`
// and, unless the code has flag 32, beginning with its byte-order mark. The
// text goes to a side file (PlatSafe_BeginSave: never through a link at the
// name, mode 0600 for a new file, the old file's mode kept) that
// TFIO_Close renames over path when every byte of it was written; a failed
// handle leaves the old file as it was. Null for an encoding code that is
// not one of the table, or when the file cannot be begun or the mark cannot
// be written (nothing is left behind). The UTF-16 form refuses a path whose
// UTF-8 form is longer than 263 bytes.
TFIOHandle *TFIO_OpenForWrite(const unsigned short *path, unsigned int encoding);
TFIOHandle *TFIO_OpenForWriteA(const char *path, unsigned int encoding);
// As above over a file opened for writing by the caller. On success the
// handle owns the file; on failure the caller still owns it.
TFIOHandle *TFIO_OpenForWriteWithFileHandle(PlatFile *file, unsigned int encoding);

// Opens an existing text file for appending: finds its encoding as for
// reading and returns a write handle in that encoding positioned at the end
// (no mark is written). Null when the file cannot be read or reopened; the
// file is then left as it was. The UTF-16 form refuses a path whose UTF-8
// form is longer than 255 bytes.
TFIOHandle *TFIO_OpenForAppend(const unsigned short *path);
TFIOHandle *TFIO_OpenForAppendA(const char *path);

// Closes the file and frees the handle; sets *handle to null. A write handle
// first writes a held-back high surrogate on its own and its buffered bytes;
// an owed line break is not written. Returns 1, or 0 when *handle is null or,
// for a write handle, when any write of the handle's life, the flush or the
// close failed (the text may then be incomplete; a file begun with
// TFIO_OpenForWrite then replaces nothing).
int TFIO_Close(TFIOHandle **handle);

// ---------------------------------------------------------------------------
// Reading (read handles). Each returns 1 for a valid read handle with the
// buffers given, else 0 and does nothing.

// The next unit into *unit; *end becomes 1 (and *unit 0) at the end of the
// text, else 0. unit and end may be null.
int TFIO_ReadCharacter(TFIOHandle *handle, unsigned short *unit, int *end);

// Reads up to and including the next line end (LF, CR, or CR LF as one),
// stores at most nCapacityUnits - 1 units of the line in buffer (the rest of
// a longer line is read and dropped), terminates it and reports the stored
// units in *nUnits. *end becomes 1 only when the end of the text came before
// any character of this line (the line is then empty), or when the line is a
// lone CR that is the last thing in the file; a last line without a line end
// comes back with *end 0 and the next call reports the end. nUnits and end
// may be null; nCapacityUnits must be at least 1.
int TFIO_ReadLine(TFIOHandle *handle, unsigned short *buffer, int nCapacityUnits, int *nUnits,
                  int *end);

// Reads units until the end of the text or until nCapacityUnits - 1 are
// stored; terminates. *nUnits (may be null) receives the units stored.
int TFIO_ReadAll(TFIOHandle *handle, unsigned short *buffer, int nCapacityUnits, int *nUnits);

// Gives the reader's buffered bytes back to the file and reads up to
// nBufferBytes - 1 raw bytes from the reader's position into buffer,
// NUL-terminated; *nBytes (may be null) receives the bytes read.
int TFIO_ReadAllRaw(TFIOHandle *handle, char *buffer, int nBufferBytes, int *nBytes);

// Bytes not yet read (buffered plus still in the file); 0 for a null or
// write handle.
long long TFIO_NumOfBytesUnread(TFIOHandle *handle);

// ---------------------------------------------------------------------------
// Writing (write handles). Text goes through the handle's buffer; a write
// that must empty a full buffer fails when the file write fails (the text
// written so far stays in the file).

// Writes an owed CR LF, then the unit. 1, or 0 on failure.
int TFIO_WriteCharacter(TFIOHandle *handle, unsigned short unit);

// Writes an owed CR LF, then the units of text up to its first NUL, LF or CR
// (anything after an embedded line end is not written), and owes a line
// break. 1, or 0 when a write fails (a failure while writing the owed CR LF
// also clears it).
int TFIO_WriteLine(TFIOHandle *handle, const unsigned short *text);

// Writes an owed CR LF, then text up to its NUL, owing no line break.
// 1, or 0 on failure.
int TFIO_WriteString(TFIOHandle *handle, const unsigned short *text);

// Write handle: writes the buffered bytes, empties the buffer and flushes the
// file; 1, or 0 when a write or the flush fails. Read handle: moves the file
// position back by the buffered unread bytes and forgets them, so the file
// position is the reader's; 1, or 0 when the position cannot be moved.
int TFIO_FlushBuffer(TFIOHandle *handle);

// ---------------------------------------------------------------------------
// Code page and unit size

// Sets the code page of an encoding-0 handle: 0, 1-16 except 12, or 19.
// 1, or 0 for another value or a null handle (the page is then unchanged).
int TFIO_SetDefaultCodePage(TFIOHandle *handle, int codePage);
// The handle's code page; 0 for a null handle.
int TFIO_GetDefaultCodePage(TFIOHandle *handle);

// Bytes of one code unit: 1 for codes 0 and 1, 2 for 2 and 4, 4 for 8 and
// 16 (flag 32 ignored), 0 for any other code.
int TFIO_GetCharSizeForEncoding(unsigned int encoding);
