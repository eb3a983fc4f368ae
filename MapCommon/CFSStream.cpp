// Streams of a container file: bounds of reads and writes, the trailing
// stream's growth, header updates on close. The layout is in CFSStream.h.
#include "MapCommon/CFSStream.h"

#include <errno.h>

#include <climits>
#include <cstring>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSFileInt.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "MapCommon/Dbg.h"

// Carries bytes between callers and one stream's data area, using the cursor that all streams of
// the file share. ReadBlock and WriteBlock check the bounds, make the stream the file's active one
// for their direction, do the raw transfer and only then advance their position. Sizes grow in
// memory while writing and reach the header on disk in Close(), so a writer has to open the
// stream, write, and close it. Attached serialisation buffers hang on a linked list, which lets
// Close() flush them and the destructor cut them loose.
static const unsigned int kStreamHeaderFixedBytes = 17;  // marker, T, U, count, width
// Compared in 64 bits, so a sum that passes the 32-bit range is seen as too large instead of
// wrapping to a small offset.
static const unsigned long long kMaxFileOffset = UINT_MAX;

// The stream starts closed. The write position starts at the used size, so writing continues after
// existing data. A name of 5 units gives a header of 17 + 2 × 5 = 27 bytes.
CFSStream::CFSStream(CFSFile *file, unsigned nStart, unsigned nTotal, unsigned nUsed,
                     const CFlexStr<unsigned short> &name)
    : m_pFile(file),
      m_nStart(nStart),
      m_nTotal(nTotal),
      m_nHeader(kStreamHeaderFixedBytes + 2u * (unsigned)name.GetLength()),
      m_nUsed(nUsed),
      m_nWritePos(nUsed),
      m_nReadPos(0),
      m_bOpen(0),
      m_strName(name),
      m_pFirstBuffer(nullptr) {}

CFSStream::~CFSStream() {
    // The head moves on before streamDestroyed() is called, because that call clears the buffer's
    // own link.
    while (m_pFirstBuffer != nullptr) {
        CFSStreamBuffer *buffer = m_pFirstBuffer;
        m_pFirstBuffer = buffer->m_pNextOnStream;
        buffer->streamDestroyed();
    }
}

// A buffer has a single link field, so it can be on one stream's list at a time and must be
// detached before it is attached elsewhere.
void CFSStream::attachBuffer(CFSStreamBuffer *buffer) {
    buffer->m_pNextOnStream = m_pFirstBuffer;
    m_pFirstBuffer = buffer;
}

void CFSStream::detachBuffer(CFSStreamBuffer *buffer) {
    // Walking the address of each link lets the head and a later entry be removed by the same
    // assignment. A buffer that is not on the list changes nothing.
    for (CFSStreamBuffer **link = &m_pFirstBuffer; *link != nullptr;
         link = &(*link)->m_pNextOnStream) {
        if (*link == buffer) {
            *link = buffer->m_pNextOnStream;
            buffer->m_pNextOnStream = nullptr;
            return;
        }
    }
}

int CFSStream::Open() {
    // Opening a stream that is already open fails too, and leaves its read position alone.
    if (m_pFile == nullptr || !m_pFile->IsOpened() || m_bOpen) {
        Dbg1("[Failed] CFSStream::Open: error when trying to open stream '%lS'.\n",
             m_strName.GetBufferPtr());
        return 0;
    }
    m_nReadPos = 0;
    m_bOpen = 1;
    Dbg1("CFSStream::Open: stream '%lS' is opened.\n", m_strName.GetBufferPtr());
    return 1;
}

int CFSStream::Close() {
    if (!m_bOpen) return 0;
    int ok = 1;
    // Bytes still pending in an attached buffer belong to this stream: they
    // are written now rather than lost with a stream that reads as complete.
    for (CFSStreamBuffer *buffer = m_pFirstBuffer; buffer != nullptr;
         buffer = buffer->m_pNextOnStream) {
        // Flushing has to come while m_bOpen is still 1, since WriteBlock refuses a closed stream,
        // and before the header is written, since it can raise m_nUsed and m_nTotal. One failed
        // flush does not keep the other buffers from being flushed.
        if (buffer->IsStoring() && buffer->FlushBuffer() != kCFSOk) ok = 0;
    }
    if (m_pFile->IsWritable()) {
        errno = 0;
        unsigned long long nSaved = 0;
        // The header writes go to absolute offsets. The cursor is put back afterwards because
        // another stream may be active and would carry on from it without seeking.
        int bSaved = m_pFile->saveCursor(&nSaved);
        int bHeader =
            m_pFile->rawWriteDWordAt((unsigned long long)m_nStart + 4, m_nTotal) == kCFSOk &&
            m_pFile->rawWriteDWordAt((unsigned long long)m_nStart + 8, m_nUsed) == kCFSOk;
        m_pFile->restoreCursor(bSaved, nSaved);
        if (!bHeader) ok = 0;
    }
    m_nReadPos = 0;
    m_bOpen = 0;
    // Open() sets the read position to 0, so a stream that stayed active across a close would read
    // on from an old cursor.
    if (m_pFile->m_pActiveStream == this) m_pFile->m_pActiveStream = nullptr;
    if (!ok) {
        Dbg1("[Failed] CFSStream::Close: error when trying to cloase stream '%lS'.\n",
             m_strName.GetBufferPtr());
        return 0;
    }
    Dbg1("CFSStream::Close: stream '%lS' is closed.\n", m_strName.GetBufferPtr());
    return 1;
}

int CFSStream::IsTrailingStream() const {
    // Asked of the file on each call and not stored, so a stream that stops being the last one
    // falls back to the fixed-area checks.
    return m_pFile != nullptr && m_pFile->IsTrailingStream(this);
}

int CFSStream::IsWritable() const { return m_bOpen && m_pFile != nullptr && m_pFile->IsWritable(); }

unsigned long long CFSStream::unreadBytes() const {
    if (m_nReadPos >= m_nUsed) return 0;
    // With 100 bytes used, read position 20, start 1000 and header 27, the next byte lies at 1047.
    // If the file ends at 1100, the result is 53, not the 80 that the header promises.
    unsigned long long nUnread = m_nUsed - m_nReadPos;
    unsigned long long nDataAt = (unsigned long long)m_nStart + m_nHeader + m_nReadPos;
    unsigned long long nInFile =
        m_pFile->m_nFileBytes > nDataAt ? m_pFile->m_nFileBytes - nDataAt : 0;
    return nUnread < nInFile ? nUnread : nInFile;
}

int CFSStream::checkWrite(unsigned long long nBytes) const {
    if (IsTrailingStream()) {
        // The trailing stream grows, within the format's 32-bit offsets.
        if ((unsigned long long)m_nStart + m_nHeader + m_nWritePos + nBytes > kMaxFileOffset)
            return kCFSErrWrite;
        return kCFSOk;
    }
    unsigned long long nArea = areaBytes();
    // The first test keeps the subtraction from wrapping. With an area of 100 and a write position
    // of 90, 10 bytes pass and 11 are refused.
    if (m_nWritePos > nArea || nBytes > nArea - m_nWritePos) return kCFSErrWrite;
    return kCFSOk;
}

void CFSStream::restoreReadPos(unsigned nPos) {
    // The next read seeks again, since the cursor no longer matches.
    m_nReadPos = nPos;
}

// ---------------------------------------------------------------------------
// Reading

int CFSStream::ReadBlock(void *pData, unsigned nBytes) {
    // The position is compared with m_nUsed before the subtraction, which is unsigned and would
    // wrap. With 10 bytes used and position 8, 2 bytes can be read, while 3 fail with nothing
    // read.
    int ok = m_bOpen && pData != nullptr && m_nReadPos <= m_nUsed && nBytes <= m_nUsed - m_nReadPos;
    if (ok && nBytes == 0) return 1;
    if (ok && !m_pFile->SetActiveStream(this, 0)) ok = 0;
    if (ok && !m_pFile->rawRead(pData, nBytes)) {
        // After a failed transfer the cursor's place is unknown; with no active stream, the next
        // access has to seek. m_nReadPos has not moved yet.
        m_pFile->m_pActiveStream = nullptr;
        ok = 0;
    }
    if (!ok) {
        Dbg1("[Failed] CFSStream::ReadBlock: can not read a block of %d byte(s) from stream.\n",
             (int)nBytes);
        return 0;
    }
    m_nReadPos += nBytes;
    return 1;
}

// The cfsRead and cfsWrite helpers also serve CFSStreamBuffer, so values written through one class
// can be read through the other.
int CFSStream::ReadByte(unsigned char *pValue) { return cfsReadU8(*this, pValue); }

int CFSStream::ReadWord(unsigned short *pValue) { return cfsReadU16(*this, pValue); }

int CFSStream::ReadInt(int *pValue) { return cfsReadI32(*this, pValue); }

int CFSStream::ReadDWord(unsigned int *pValue) { return cfsReadU32(*this, pValue); }

int CFSStream::ReadFloatIEEE754(float *pValue) { return cfsReadFloatIEEE(*this, pValue); }

int CFSStream::ReadDoubleIEEE754(double *pValue) { return cfsReadDoubleIEEE(*this, pValue); }

int CFSStream::ReadLong(long *pValue) {
    unsigned nPos = m_nReadPos;
    if (cfsReadLong(*this, pValue)) return 1;
    restoreReadPos(nPos);
    return 0;
}

int CFSStream::ReadFloat(float *pValue) {
    unsigned nPos = m_nReadPos;
    if (cfsReadFloatText(*this, pValue)) return 1;
    restoreReadPos(nPos);
    return 0;
}

int CFSStream::ReadDouble(double *pValue) {
    unsigned nPos = m_nReadPos;
    if (cfsReadDoubleText(*this, pValue)) return 1;
    restoreReadPos(nPos);
    return 0;
}

template <class T>
int CFSStream::readString(CFlexStr<T> &str) {
    unsigned nPos = m_nReadPos;
    // The whole string, not only its header, must lie in the used data;
    // the read position advances by the bytes the string takes in its
    // stored width.
    if (m_bOpen && cfsReadString(*this, unreadBytes(), str, (unsigned long long *)nullptr))
        return 1;
    restoreReadPos(nPos);
    Dbg1("[Failed] CFSStream::ReadCFlexStr: can not read a string from stream.\n");
    return 0;
}

int CFSStream::ReadCFlexStringA(CFlexStr<char> &str) { return readString(str); }

int CFSStream::ReadCFlexStringW(CFlexStr<unsigned short> &str) { return readString(str); }

int CFSStream::ReadItems(void *pData, int count, int size) {
    if (pData == nullptr || count < 0 || size < 1) return 0;
    // Multiplied in 64 bits: 70000 items of 70000 bytes make 4900000000, which is refused, where a
    // 32-bit product would wrap to a smaller size.
    unsigned long long nBytes = (unsigned long long)count * (unsigned)size;
    if (nBytes > UINT_MAX) return 0;
    return ReadBlock(pData, (unsigned)nBytes);
}

// ---------------------------------------------------------------------------
// Writing

int CFSStream::WriteBlock(const void *pData, unsigned nBytes) {
    // The bounds are checked before the cursor moves, so a refused write leaves the file and both
    // positions untouched. A null pData fails even for 0 bytes.
    int rc = (pData != nullptr && IsWritable()) ? checkWrite(nBytes) : kCFSErrWrite;
    if (rc == kCFSOk && nBytes == 0) return kCFSOk;
    if (rc == kCFSOk && !m_pFile->SetActiveStream(this, 1)) rc = kCFSErrWrite;
    if (rc == kCFSOk) {
        // Library calls do not reset errno on success, so a value left by an earlier failure would
        // still be there after this write.
        errno = 0;
        rc = m_pFile->rawWrite(pData, nBytes);
        if (rc != kCFSOk) m_pFile->m_pActiveStream = nullptr;
    }
    if (rc != kCFSOk) {
        Dbg1("[Failed] CFSStream::WriteBlock: can not write a block of %d bytes to stream.\n",
             (int)nBytes);
        return rc;
    }
    m_nWritePos += nBytes;
    // Overwriting earlier data leaves m_nUsed alone. On a new trailing stream with a 27-byte
    // header, writing 100 bytes makes the used size 100 and the total 127.
    if (m_nWritePos > m_nUsed) m_nUsed = m_nWritePos;
    if (IsTrailingStream() && m_nUsed + m_nHeader > m_nTotal) m_nTotal = m_nUsed + m_nHeader;
    return kCFSOk;
}

int CFSStream::WriteByte(unsigned char value) { return WriteBlock(&value, 1); }

int CFSStream::WriteWord(unsigned short value) { return cfsWriteU16(*this, value); }

// The cast keeps the bit pattern: -1 is stored as 0xFFFFFFFF.
int CFSStream::WriteInt(int value) { return cfsWriteU32(*this, (unsigned)value); }

int CFSStream::WriteDWord(unsigned int value) { return cfsWriteU32(*this, value); }

int CFSStream::WriteLong(long value) { return cfsWriteLong(*this, value); }

// The number is stored as text, so it has to be read back with ReadFloat and not with
// ReadFloatIEEE754.
int CFSStream::WriteFloat(float value, int precision) {
    char szText[kCFSNumberTextCapacity];
    CFS_Float2String(value, precision, szText);
    return cfsWriteNumberText(*this, szText);
}

int CFSStream::WriteDouble(double value, int precision) {
    char szText[kCFSNumberTextCapacity];
    CFS_Double2String(value, precision, szText);
    return cfsWriteNumberText(*this, szText);
}

int CFSStream::WriteFloatIEEE754(float value) { return cfsWriteFloatIEEE(*this, value); }

int CFSStream::WriteDoubleIEEE754(double value) { return cfsWriteDoubleIEEE(*this, value); }

// The checked size includes the five bytes stored besides the characters: a wide string of 3 units
// needs 5 + 3 × 2 = 11 bytes.
template <class T>
int CFSStream::writeString(const CFlexStr<T> &str) {
    // Checked as a whole, so that a string never ends half-written.
    int rc =
        IsWritable() ? checkWrite(cfsStringBytes(str.GetLength(), (int)sizeof(T))) : kCFSErrWrite;
    if (rc == kCFSOk) rc = cfsWriteString(*this, str);
    if (rc != kCFSOk)
        Dbg1("[Failed] CFSStream::WriteCFlexStr: can not write a string to stream.\n");
    return rc;
}

int CFSStream::WriteCFlexStringA(const CFlexStr<char> &str) { return writeString(str); }

int CFSStream::WriteCFlexStringW(const CFlexStr<unsigned short> &str) { return writeString(str); }

int CFSStream::WriteItems(const void *pData, int count, int size) {
    // Tested first, so a null pData is accepted when there are no items. ReadItems refuses null
    // even then.
    if (count == 0) return kCFSOk;
    if (pData == nullptr || count < 0 || size < 1) return kCFSErrWrite;
    unsigned long long nBytes = (unsigned long long)count * (unsigned)size;
    if (nBytes > UINT_MAX) return kCFSErrWrite;
    return WriteBlock(pData, (unsigned)nBytes);
}

// ---------------------------------------------------------------------------
// Sizes and positions

int CFSStream::GetDataSize(unsigned *pnBytes) const {
    // Bytes still pending in an attached serialisation buffer are not part of m_nUsed until they
    // are flushed.
    if (!m_bOpen || pnBytes == nullptr) return 0;
    *pnBytes = m_nUsed;
    return 1;
}

int CFSStream::GetAllocSize(unsigned *pnBytes) const {
    if (!m_bOpen || pnBytes == nullptr) return 0;
    *pnBytes = IsTrailingStream() ? (unsigned)kCFSTrailingStreamAllocBytes : m_nTotal;
    return 1;
}

int CFSStream::GetReadPos(unsigned *pnPos) const {
    if (pnPos == nullptr) return 0;
    *pnPos = m_nReadPos;
    return 1;
}

int CFSStream::SetReadPos(unsigned nPos) {
    // A position equal to m_nUsed is allowed and means the end of the data. The stream need not be
    // open.
    if (nPos > m_nUsed) {
        Dbg1("[Failed] CFSStream::SetReadPos: can not set read position out of stream's scope.\n");
        return 0;
    }
    m_nReadPos = nPos;
    // Only an active reader has to be dropped; if the stream was active for writing, the change of
    // direction moves the cursor anyway.
    if (m_pFile != nullptr && m_pFile->IsActiveStream(this, 0)) m_pFile->m_pActiveStream = nullptr;
    return 1;
}

int CFSStream::GetWritePos(unsigned *pnPos) const {
    if (pnPos == nullptr || !IsWritable()) return 0;
    *pnPos = m_nWritePos;
    return 1;
}

int CFSStream::SetWritePos(unsigned nPos) {
    int ok = IsWritable();
    if (ok && IsTrailingStream()) {
        if (nPos > m_nUsed) {
            // The gap up to the new position is written as zero bytes.
            unsigned nOldWritePos = m_nWritePos;
            // The zeros must start where the used data ends, and checkWrite measures from the
            // write position, so it is moved there first and put back if the gap does not fit.
            m_nWritePos = m_nUsed;
            ok = checkWrite(nPos - m_nUsed) == kCFSOk;
            if (!ok) m_nWritePos = nOldWritePos;
            static const unsigned char kZeros[4096] = {0};
            for (unsigned nLeft = nPos - m_nUsed; ok && nLeft > 0;) {
                // With 100 bytes used and a new position of 9000, the 8900 zero bytes go out as
                // 4096, 4096 and 708.
                unsigned nNow = nLeft < sizeof kZeros ? nLeft : (unsigned)sizeof kZeros;
                ok = WriteBlock(kZeros, nNow) == kCFSOk;
                nLeft -= nNow;
            }
        } else {
            m_nWritePos = nPos;
        }
    } else if (ok) {
        // The end of the area itself is a valid position, though no byte can be written there.
        // Moving past m_nUsed does not raise it; a later write does, and the skipped bytes then
        // count as used with whatever they held.
        ok = nPos <= areaBytes();
        if (ok) m_nWritePos = nPos;
    }
    if (!ok) {
        Dbg1(
            "[Failed] CFSStream::SetWritePos: can not set write position out of stream's scope.\n");
        return 0;
    }
    // The cursor still stands at the old write position, so the next write has to seek.
    if (m_pFile->IsActiveStream(this, 1)) m_pFile->m_pActiveStream = nullptr;
    return 1;
}

int CFSStream::Empty() {
    if (!IsWritable()) return 0;
    // The header on disk keeps the old used size until Close(). Bytes pending in an attached
    // buffer are not dropped: a later flush writes them from position 0.
    m_nUsed = 0;
    m_nWritePos = 0;
    m_nReadPos = 0;
    if (m_pFile->m_pActiveStream == this) m_pFile->m_pActiveStream = nullptr;
    return 1;
}
