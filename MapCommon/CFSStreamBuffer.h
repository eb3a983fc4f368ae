// Serialisation buffer: the one typed reader and writer through which data
// classes write and read their records, in the typed encodings of the
// container files (see CFSFileInt.h for the byte forms).
//
// Two forms:
// - Stream form: attached to one open stream of a container (CFSStream).
//   Small reads and writes are batched in a block of 10240 bytes; blocks at
//   least as long as the buffer go straight to the stream. The buffer holds
//   either bytes loaded and not yet consumed (loading) or bytes written and
//   not yet flushed (storing), never both; once it has read or written, its
//   direction stays until the stream is detached. The buffer does not own
//   its stream: the caller opens it, attaches it, detaches it (which
//   flushes) and closes it through its file; closing the stream first
//   flushes too. When the stream is destroyed
//   while attached (its file closed or destroyed), the buffer forgets it and
//   its unflushed bytes; it never touches a destroyed stream.
// - Memory form: a block that grows in steps of 2560 bytes as it is written
//   and holds `length` bytes of serialised data from offset 0. Data received
//   from elsewhere is put in with BeginBufferSession / EndBufferSession and
//   then read with the typed reads. The direction of a memory buffer is set
//   only by SetStoring; without it, writing and reading are both allowed.
//
// Results: reads return 1 for success and 0 for failure (the destination is
// then undefined); writes return 0 for success or a container code (7
// general failure, 8 the buffer could not be allocated, or the stream's
// code, for example 5 for a full disk).
//
// Every count read (string lengths, item counts) is checked against the
// bytes the buffer still holds before anything is allocated.
//
// A buffer is used by one thread at a time.
#pragma once

#include "MapCommon/FlexStr.h"

class CFSStream;

// A 16-byte identifier, read and written as its bytes.
struct CFSGUID {
    unsigned char bytes[16];
};

// Bytes of the block buffer in the stream form.
enum { kCFSStreamBufferBlockBytes = 10240 };
// Growth step of the memory form, in bytes.
enum { kCFSStreamBufferMemoryStep = 2560 };

class CFSStreamBuffer {
public:
    // Memory form, empty, idle.
    CFSStreamBuffer();
    // Attaches stream at once (see AttachStream).
    explicit CFSStreamBuffer(CFSStream *stream);
    // Detaches the stream (flushing) and frees the buffer.
    virtual ~CFSStreamBuffer();
    CFSStreamBuffer(const CFSStreamBuffer &) = delete;
    CFSStreamBuffer &operator=(const CFSStreamBuffer &) = delete;

    // ---- Stream form --------------------------------------------------------

    // Attaches stream: sets its read position to 0, resets offsets, length
    // and state, keeps a 10240-byte block (frees any other). A stream that
    // is not writable (not open, or in a file opened for reading) makes the
    // buffer loading. A stream already attached is detached first. Returns
    // 1; 0 for a null stream, during a memory session, or when detaching the
    // previous stream failed to flush (the buffer is then detached).
    int AttachStream(CFSStream *stream);
    // Flushes pending stored bytes, then forgets the stream and resets
    // offsets, length and state. Returns 1; 0 without a stream or when the
    // flush failed (the stream is detached all the same and the unflushed
    // bytes are lost, so a saver must fail).
    int DetachStream();
    // 1 when a stream is attached.
    int IsFile() const { return m_pStream != nullptr; }
    // Writes the pending bytes to the stream. Returns 0; 7 without a stream
    // or while loading; the stream's code when its write fails (the bytes
    // then stay pending, so every later write fails too).
    int FlushBuffer();
    // Refills the block from the stream's unread data. Returns 1, or 0
    // without a stream, while storing, or when nothing is left unread.
    int LoadDataFromStream();
    // Stream's U − its read position (0 without a stream).
    unsigned GetUnusedDataSizeInStream() const;
    // Stream's allocated size − U (0 without a stream).
    unsigned GetFreeSpaceSizeInStream() const;
    // Storing: U + pending bytes; loading: the stream's read position; else 0.
    unsigned GetStreamOffset() const;

    // ---- Direction ----------------------------------------------------------

    // With a stream attached and a direction already set: 1 when storing
    // matches that direction, else 0, and nothing changes. Otherwise sets
    // storing (nonzero) or loading (0) and returns 1.
    int SetStoring(int storing);
    int IsStoring() const { return m_nState == kStateStoring; }
    // 1 while idle or storing.
    int IsWritable() const { return m_nState != kStateLoading; }
    // Memory form: everything read. Stream form: loading and nothing left
    // to read, in the block or in the stream. Idle or storing streams: 0.
    int EndOfFile() const;

    // ---- Offsets --------------------------------------------------------------

    // Stream form: the stream's U; memory form: the bytes held (0 during a
    // session).
    unsigned GetLength() const;
    // Bytes still to read: the unread part of the block plus, in the stream
    // form, the stream's unread bytes (never more than its file holds). 0
    // while storing or during a session.
    unsigned long long GetUnreadSize() const;
    // Offset of the next byte to read (stream form: in the stream's data).
    unsigned GetReadOffset() const;
    // Moves the read offset; fails while storing. Stream form: offset <= U;
    // the block is refilled from there, and the result is the refill's, so
    // offset U itself fails. Memory form: outside a session, <= length.
    int SetReadOffset(unsigned offset);
    // 0 while loading; stream form: the stream's write position + pending
    // bytes; memory form: the write offset.
    unsigned GetWriteOffset() const;
    // Moves the write offset; fails while loading. Stream form: up to U +
    // pending bytes (pending bytes are flushed first), or U without any,
    // then the stream's write position is set. Memory form: <= length.
    int SetWriteOffset(unsigned offset);

    // ---- Blocks and typed values ---------------------------------------------

    // Copies nBytes into pData; 1, or 0 for a null pData, while storing, or
    // when fewer bytes remain. A read of 0 bytes succeeds.
    int ReadBlock(void *pData, unsigned nBytes);
    // Appends nBytes of pData; 0 or a code (7 for null pData, while loading
    // or during a session; 8 when the block cannot be allocated).
    int WriteBlock(const void *pData, unsigned nBytes);

    int ReadByte(unsigned char *pValue);
    int ReadWord(unsigned short *pValue);
    int ReadInt(int *pValue);
    int ReadDWord(unsigned int *pValue);
    int ReadFloatIEEE754(float *pValue);
    int ReadDoubleIEEE754(double *pValue);
    int ReadGUID(CFSGUID *pValue);
    int ReadLong(long *pValue);
    // Number text form.
    int ReadFloat(float *pValue);
    int ReadDouble(double *pValue);
    // A string of width 1, 2 or 4 into an 8-bit / UTF-16 string (units
    // narrowed to the low 8 / 16 bits); on failure str is unchanged.
    int ReadCFlexStringA(CFlexStr<char> &str);
    int ReadCFlexString(CFlexStr<char> &str) { return ReadCFlexStringA(str); }
    int ReadCFlexStringW(CFlexStr<unsigned short> &str);
    // count × size bytes; fails for a null pData or a negative count or size.
    int ReadItems(void *pData, int count, int size);

    int WriteByte(unsigned char value);
    int WriteWord(unsigned short value);
    int WriteInt(int value);
    int WriteDWord(unsigned int value);
    int WriteFloatIEEE754(float value);
    int WriteDoubleIEEE754(double value);
    int WriteGUID(const CFSGUID *pValue);
    int WriteLong(long value);
    // Number text form with `precision` digits after the point (negative or
    // above 24: 24), trailing zeros cut (see CFS_Double2String).
    int WriteFloat(float value, int precision);
    int WriteDouble(double value, int precision);
    // Width 1 for 8-bit strings, 2 for UTF-16 strings.
    int WriteCFlexStringA(const CFlexStr<char> &str);
    int WriteCFlexString(const CFlexStr<char> &str) { return WriteCFlexStringA(str); }
    int WriteCFlexStringW(const CFlexStr<unsigned short> &str);
    // count × size bytes; 0 for count 0; 7 for a null pData, a negative
    // count or a size below 1.
    int WriteItems(const void *pData, int count, int size);

    // ---- Memory form ------------------------------------------------------------

    // Opens a session for received data: the block is resized to exactly
    // nBytes and returned for the caller to fill (owned by the buffer).
    // Null with a stream attached, for nBytes < 1, during a session, or when
    // the block cannot be allocated.
    void *BeginBufferSession(int nBytes);
    // Closes the session declaring nFilled bytes: they become readable from
    // offset 0, and writing appends after them. 1, or 0 with a stream, without
    // a session, for nFilled < 0 or beyond the block (the session stays open).
    int EndBufferSession(int nFilled);
    // The memory block (GetLength() bytes), owned by the buffer and valid
    // until it next changes; null with a stream or during a session.
    const void *GetBufferPtr() const;
    // Memory form outside a session: frees the block and resets everything;
    // 1, else 0.
    int ReleaseBuffer();

private:
    friend class CFSStream;
    enum { kStateIdle = 0, kStateLoading = 1, kStateStoring = 2 };

    // Called by a stream being destroyed while this buffer is attached.
    void streamDestroyed();
    void unlinkFromStream();
    void resetOffsets();
    int allocateBlock(unsigned nBytes);
    int readStream(void *pData, unsigned nBytes);
    int writeMemory(const unsigned char *pData, unsigned nBytes);
    int writeStream(const unsigned char *pData, unsigned nBytes);

    CFSStream *m_pStream;              // the attached stream, or null (memory form)
    unsigned char *m_pBuffer;          // the block buffer or the memory block, or null
    unsigned m_nCapacity;              // bytes allocated for m_pBuffer
    unsigned m_nReadOffset;            // next byte to read in m_pBuffer
    unsigned m_nWriteOffset;           // next byte to write in m_pBuffer
    unsigned m_nLength;                // bytes of valid data in m_pBuffer
    int m_nState;                      // kStateIdle, kStateLoading or kStateStoring
    int m_bSession;                    // 1 while a memory session is open
    CFSStreamBuffer *m_pNextOnStream;  // next buffer attached to the same stream
};
