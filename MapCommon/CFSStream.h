// One named stream inside a container file (CFSFile.h has the file layout).
//
// On disk, offsets from the stream's start:
//   offset  size    content
//   0       4       stream marker 0xCCCCCCCC
//   4       4       total length T, uint32: header plus data area
//   8       4       used size U, uint32: bytes of data from the area's start
//   12      4       name length n, uint32, in UTF-16 units (at least 1)
//   16      1       name width, always 2
//   17      2n      name, UTF-16 little-endian, no terminator
//   H=17+2n T − H   data area: U bytes of data, then reserved space
//
// Design. Streams are created and destroyed by their file: found closed by
// the file's scan, or created open by an append. Positions are relative to
// the data area. All streams of a file share the file's cursor; before a
// stream reads or writes it becomes the file's active stream in that
// direction, which moves the cursor only when another stream or direction
// was active. Reads never go past U. A stream that is not the last of its
// file (not the trailing stream) keeps its writes inside its area (T − H);
// the trailing stream grows as it is written, and its T follows its data
// (T = max(T, U + H)). Closing a stream in a writable file stores U and T in
// its header.
//
// Results: reads return 1 or 0; writes return 0 or a container code (7 for a
// write outside the area or a wrong argument, or the file's mapped system
// error). Every count read (string lengths, item counts) is checked against
// the used data still unread before anything is allocated; a failed typed
// read leaves the read position where it was.
#pragma once

#include "MapCommon/ClassObject.h"
#include "MapCommon/FlexStr.h"

class CFSFile;
class CFSStreamBuffer;

// The allocated size reported for the trailing stream, which may grow.
enum { kCFSTrailingStreamAllocBytes = 1048576000 };

class CFSStream : public CClassObject {
public:
    // Forgets every serialisation buffer still attached (they drop their
    // unflushed bytes). Only the owning file destroys streams.
    virtual ~CFSStream();
    CFSStream(const CFSStream &) = delete;
    CFSStream &operator=(const CFSStream &) = delete;

    // Opens a closed stream of an open file: read position 0, the write
    // position is kept (U after a scan, 0 after an append, else where the
    // last close left it). 1 or 0.
    int Open();
    // Closes an open stream: bytes still pending in an attached
    // serialisation buffer are flushed, and in a writable file U and T are
    // written to the header. Returns 1; 0 when not open or when a flush or a
    // header write failed (the stream is closed all the same).
    int Close();
    int IsOpened() const { return m_bOpen; }
    // The name (owned by the stream).
    const CFlexStr<unsigned short> &GetName() const { return m_strName; }
    // The stream is its file's last one.
    int IsTrailingStream() const;
    // The stream is open in a file opened in mode 1 or 3.
    int IsWritable() const;

    // ---- Reading at the read position ---------------------------------------

    // Reads nBytes; they must lie within U. A read of 0 bytes succeeds.
    int ReadBlock(void *pData, unsigned nBytes);
    int ReadByte(unsigned char *pValue);
    int ReadWord(unsigned short *pValue);
    int ReadInt(int *pValue);
    int ReadDWord(unsigned int *pValue);
    int ReadFloatIEEE754(float *pValue);
    int ReadDoubleIEEE754(double *pValue);
    int ReadLong(long *pValue);
    int ReadFloat(float *pValue);
    int ReadDouble(double *pValue);
    // A string of width 1, 2 or 4; the whole string must lie within U, and
    // the read position advances by the bytes actually stored. On failure
    // str is unchanged.
    int ReadCFlexStringA(CFlexStr<char> &str);
    int ReadCFlexString(CFlexStr<char> &str) { return ReadCFlexStringA(str); }
    int ReadCFlexStringW(CFlexStr<unsigned short> &str);
    // count × size bytes; fails for a null pData, a negative count or a
    // size below 1.
    int ReadItems(void *pData, int count, int size);

    // ---- Writing at the write position -----------------------------------------

    // Writes nBytes (0 writes nothing and succeeds; null fails with 7).
    int WriteBlock(const void *pData, unsigned nBytes);
    int WriteByte(unsigned char value);
    int WriteWord(unsigned short value);
    int WriteInt(int value);
    int WriteDWord(unsigned int value);
    int WriteLong(long value);
    int WriteFloat(float value, int precision);
    int WriteDouble(double value, int precision);
    int WriteFloatIEEE754(float value);
    int WriteDoubleIEEE754(double value);
    // The whole string (5 + count × width bytes) is checked against the
    // area before anything is written.
    int WriteCFlexStringA(const CFlexStr<char> &str);
    int WriteCFlexString(const CFlexStr<char> &str) { return WriteCFlexStringA(str); }
    int WriteCFlexStringW(const CFlexStr<unsigned short> &str);
    // count × size bytes; 0 for count 0; 7 for a negative count, a size
    // below 1 or a null pData.
    int WriteItems(const void *pData, int count, int size);

    // ---- Sizes and positions ------------------------------------------------------

    // U; open streams only.
    int GetDataSize(unsigned *pnBytes) const;
    // kCFSTrailingStreamAllocBytes for the trailing stream, else T (header
    // included); open streams only.
    int GetAllocSize(unsigned *pnBytes) const;
    int GetReadPos(unsigned *pnPos) const;
    // 0 to U.
    int SetReadPos(unsigned nPos);
    // Writable streams only.
    int GetWritePos(unsigned *pnPos) const;
    // Writable streams only. The trailing stream takes any position; beyond
    // U the gap up to it is written as zero bytes. Another stream takes at
    // most T − H, and the bytes between U and the position are not touched.
    int SetWritePos(unsigned nPos);
    // Writable streams only: U and both positions become 0 (the area keeps
    // its bytes, T is unchanged). 1 or 0.
    int Empty();

private:
    friend class CFSFile;
    friend class CFSStreamBuffer;

    CFSStream(CFSFile *file, unsigned nStart, unsigned nTotal, unsigned nUsed,
              const CFlexStr<unsigned short> &name);

    // Bytes of the data area (T − H, 0 when T < H).
    unsigned areaBytes() const { return m_nTotal > m_nHeader ? m_nTotal - m_nHeader : 0; }
    // Used bytes from the read position on, never more than the file holds
    // there (a damaged header may claim more).
    unsigned long long unreadBytes() const;
    // Checks a write of nBytes at the write position against the area;
    // 0 or 7.
    int checkWrite(unsigned long long nBytes) const;
    // After a failed typed read: back to nPos, and the cursor is no longer
    // trusted.
    void restoreReadPos(unsigned nPos);
    template <class T>
    int readString(CFlexStr<T> &str);
    template <class T>
    int writeString(const CFlexStr<T> &str);
    void attachBuffer(CFSStreamBuffer *buffer);
    void detachBuffer(CFSStreamBuffer *buffer);

    CFSFile *m_pFile;                    // the owning file
    unsigned m_nStart;                   // file offset of the stream marker
    unsigned m_nTotal;                   // T
    unsigned m_nHeader;                  // H = 17 + 2 × name length
    unsigned m_nUsed;                    // U
    unsigned m_nWritePos;                // next write, from the data area's start
    unsigned m_nReadPos;                 // next read, from the data area's start
    int m_bOpen;                         // 1 while open
    CFlexStr<unsigned short> m_strName;  // the name
    CFSStreamBuffer *m_pFirstBuffer;     // serialisation buffers attached, linked list
};
