// Serialisation buffer: block batching over a stream, the growing memory
// block, sessions for received data, and the typed values. See
// CFSStreamBuffer.h for the two forms and CFSFileInt.h for the encodings.
#include "MapCommon/CFSStreamBuffer.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSFileInt.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/Dbg.h"

// Gathers small reads and writes in one memory block, which either works over a CFSStream or
// stands alone as memory that grows. Over a stream, reads drain the block and LoadDataFromStream
// refills it, while writes fill it until FlushBuffer hands it to the stream. The block holds
// either fetched or pending bytes, so m_nState fixes one direction until the stream is detached.
// Without a stream, the same block can be written and read back, or lent out between
// BeginBufferSession and EndBufferSession for a caller to fill directly.
CFSStreamBuffer::CFSStreamBuffer()
    : m_pStream(nullptr),
      m_pBuffer(nullptr),
      m_nCapacity(0),
      m_nReadOffset(0),
      m_nWriteOffset(0),
      m_nLength(0),
      m_nState(kStateIdle),
      m_bSession(0),
      m_pNextOnStream(nullptr) {}

// The default constructor runs first because AttachStream tests the fields it sets. With a null
// stream the buffer simply stays in its memory form.
CFSStreamBuffer::CFSStreamBuffer(CFSStream *stream) : CFSStreamBuffer() { AttachStream(stream); }

CFSStreamBuffer::~CFSStreamBuffer() {
    // Detaching comes before free() because it may flush pending bytes out of the block. Its
    // result is dropped here, so a caller who needs to know of a failed flush must call
    // FlushBuffer or DetachStream first.
    DetachStream();
    free(m_pBuffer);
}

// The block and its capacity stay; only its contents are forgotten. Pending bytes go with them, so
// they must be flushed beforehand if they matter.
void CFSStreamBuffer::resetOffsets() {
    m_nReadOffset = 0;
    m_nWriteOffset = 0;
    m_nLength = 0;
}

int CFSStreamBuffer::allocateBlock(unsigned nBytes) {
    // On failure realloc leaves the old block valid, so m_pBuffer and m_nCapacity change only
    // after the result is tested. On success the old contents are kept, but the block may have
    // moved.
    unsigned char *p = static_cast<unsigned char *>(realloc(m_pBuffer, nBytes));
    if (p == nullptr) return 0;
    m_pBuffer = p;
    m_nCapacity = nBytes;
    return 1;
}

void CFSStreamBuffer::unlinkFromStream() {
    if (m_pStream != nullptr) m_pStream->detachBuffer(this);
}

void CFSStreamBuffer::streamDestroyed() {
    // The stream has already unlinked this buffer; its pending bytes have
    // nowhere to go.
    m_pStream = nullptr;
    // The block itself is kept, so the buffer becomes an empty memory buffer that can be attached
    // to another stream.
    m_pNextOnStream = nullptr;
    resetOffsets();
    m_nState = kStateIdle;
}

// ---------------------------------------------------------------------------
// Stream form

int CFSStreamBuffer::AttachStream(CFSStream *stream) {
    if (stream == nullptr || m_bSession) return 0;
    // If flushing to the old stream fails, the new one is not attached, and the buffer is left
    // with no stream at all.
    if (m_pStream != nullptr && !DetachStream()) return 0;
    // Reading starts at the beginning of the data. The write position is not touched, so writing
    // continues where the stream stands.
    stream->SetReadPos(0);
    // Memory use or a session can leave a block of another size. It is dropped here, and a block
    // of the fixed stream size is allocated on the first read or write.
    if (m_pBuffer != nullptr && m_nCapacity != kCFSStreamBufferBlockBytes) {
        free(m_pBuffer);
        m_pBuffer = nullptr;
        m_nCapacity = 0;
    }
    m_pStream = stream;
    stream->attachBuffer(this);
    resetOffsets();
    // IsWritable() is also 0 for a closed stream, so a stream must be opened before it is attached
    // if the buffer is to write to it.
    m_nState = stream->IsWritable() ? kStateIdle : kStateLoading;
    return 1;
}

int CFSStreamBuffer::DetachStream() {
    if (m_pStream == nullptr) return 0;
    int rc = kCFSOk;
    // The flush needs m_pStream, so it comes before unlinking. The stream is let go even if the
    // flush fails; the result is then 0 and the pending bytes are gone.
    if (m_nState == kStateStoring && m_pBuffer != nullptr && m_nLength > 0) rc = FlushBuffer();
    unlinkFromStream();
    m_pStream = nullptr;
    resetOffsets();
    m_nState = kStateIdle;
    return rc == kCFSOk;
}

int CFSStreamBuffer::FlushBuffer() {
    if (m_pStream == nullptr || m_nState == kStateLoading) return kCFSErrWrite;
    if (m_nLength == 0) return kCFSOk;
    int rc = m_pStream->WriteBlock(m_pBuffer, m_nLength);
    // The offsets are left as they were on failure, so the bytes remain pending and a later flush
    // can try again.
    if (rc != kCFSOk) return rc;
    m_nWriteOffset = 0;
    m_nLength = 0;
    return kCFSOk;
}

int CFSStreamBuffer::LoadDataFromStream() {
    // A storing buffer would lose its pending bytes.
    if (m_pStream == nullptr || m_nState == kStateStoring) return 0;
    unsigned nUnread = GetUnusedDataSizeInStream();
    // The end of the data gives 0, just as a failed read does.
    if (nUnread == 0) return 0;
    if (m_pBuffer == nullptr && !allocateBlock(kCFSStreamBufferBlockBytes)) return 0;
    // The load overwrites the block from its start, so callers use up the buffered bytes before
    // asking for more.
    unsigned nBytes = nUnread < m_nCapacity ? nUnread : m_nCapacity;
    int ok = m_pStream->ReadBlock(m_pBuffer, nBytes);
    m_nReadOffset = 0;
    m_nWriteOffset = 0;
    // A length of 0 after a failed read keeps old block contents from being handed out as fresh
    // data.
    m_nLength = ok ? nBytes : 0;
    return ok;
}

unsigned CFSStreamBuffer::GetUnusedDataSizeInStream() const {
    // This goes by the used size alone and leaves out bytes already in the block. GetUnreadSize()
    // counts those and also respects the real length of the file.
    if (m_pStream == nullptr || m_pStream->m_nReadPos >= m_pStream->m_nUsed) return 0;
    return m_pStream->m_nUsed - m_pStream->m_nReadPos;
}

unsigned CFSStreamBuffer::GetFreeSpaceSizeInStream() const {
    unsigned nAlloc = 0;
    if (m_pStream == nullptr || !m_pStream->GetAllocSize(&nAlloc) || nAlloc < m_pStream->m_nUsed)
        return 0;
    return nAlloc - m_pStream->m_nUsed;
}

unsigned CFSStreamBuffer::GetStreamOffset() const {
    if (m_pStream == nullptr) return 0;
    if (m_nState == kStateStoring) return m_pStream->m_nUsed + m_nLength;
    // This is how far the stream has been fetched, ahead of the caller by the unread rest of the
    // block. GetReadOffset() gives the caller's own place.
    if (m_nState == kStateLoading) return m_pStream->m_nReadPos;
    return 0;
}

// ---------------------------------------------------------------------------
// Direction and offsets

int CFSStreamBuffer::SetStoring(int storing) {
    // Once a stream's direction is set, this call only reports whether it matches the request.
    // Without a stream the direction can be switched at any time.
    if (m_pStream != nullptr && m_nState != kStateIdle)
        return storing ? m_nState == kStateStoring : m_nState == kStateLoading;
    m_nState = storing ? kStateStoring : kStateLoading;
    return 1;
}

int CFSStreamBuffer::EndOfFile() const {
    // In the stream form the answer is 0 until the buffer is loading, even for an empty stream.
    if (m_pStream == nullptr) return m_nReadOffset >= m_nLength;
    // Bytes still in the block count: they have not been read yet.
    return m_nState == kStateLoading && m_nReadOffset >= m_nLength &&
           GetUnusedDataSizeInStream() == 0;
}

unsigned CFSStreamBuffer::GetLength() const {
    // Pending bytes are not included until a flush adds them to the stream's used size.
    if (m_pStream != nullptr) return m_pStream->m_nUsed;
    return m_bSession ? 0 : m_nLength;
}

unsigned long long CFSStreamBuffer::GetUnreadSize() const {
    if (m_nState == kStateStoring || m_bSession) return 0;
    // A block of 100 bytes read up to 40 adds 60 to what the stream still holds. The string
    // readers pass this total on as their limit.
    unsigned long long nBuffered = m_nLength > m_nReadOffset ? m_nLength - m_nReadOffset : 0;
    if (m_pStream == nullptr) return nBuffered;
    return nBuffered + m_pStream->unreadBytes();
}

unsigned CFSStreamBuffer::GetReadOffset() const {
    if (m_pStream == nullptr) return m_nReadOffset;
    // While loading, the stream's position lies just past the block, so the block begins m_nLength
    // bytes earlier. With stream position 1000, a block of 300 and 20 bytes consumed, the caller
    // is at 1000 - 300 + 20 = 720.
    return m_pStream->m_nReadPos - m_nLength + m_nReadOffset;
}

int CFSStreamBuffer::SetReadOffset(unsigned offset) {
    if (m_nState == kStateStoring) return 0;
    if (m_pStream != nullptr) {
        if (offset > m_pStream->m_nUsed || !m_pStream->SetReadPos(offset)) return 0;
        // The block holds data from the old position, so it is dropped and loaded again from the
        // new one. When offset equals the used size there is nothing to load and the result is 0.
        resetOffsets();
        int ok = LoadDataFromStream();
        if (ok) m_nState = kStateLoading;
        return ok;
    }
    if (m_bSession || offset > m_nLength) return 0;
    m_nReadOffset = offset;
    return 1;
}

unsigned CFSStreamBuffer::GetWriteOffset() const {
    if (m_nState == kStateLoading) return 0;
    // The stream's write position is where the first byte of the block will land: position 500
    // with 12 bytes in the block gives 512.
    if (m_pStream != nullptr) return m_pStream->m_nWritePos + m_nWriteOffset;
    return m_nWriteOffset;
}

int CFSStreamBuffer::SetWriteOffset(unsigned offset) {
    if (m_nState == kStateLoading) return 0;
    if (m_pStream != nullptr) {
        // Pending bytes count towards the limit because the flush below can add them to the used
        // size. With 100 bytes used and 20 more pending at the end, offset 120 is accepted.
        unsigned long long nPending = m_nState == kStateStoring ? m_nLength : 0;
        if ((unsigned long long)offset > (unsigned long long)m_pStream->m_nUsed + nPending)
            return 0;
        // Pending bytes belong at the old position, so they must be written before it moves.
        if (nPending > 0 && FlushBuffer() != kCFSOk) return 0;
        return m_pStream->SetWritePos(offset);
    }
    if (m_bSession || offset > m_nLength) return 0;
    m_nWriteOffset = offset;
    return 1;
}

// ---------------------------------------------------------------------------
// Blocks

int CFSStreamBuffer::readStream(void *pData, unsigned nBytes) {
    unsigned char *dst = static_cast<unsigned char *>(pData);
    if ((m_pBuffer == nullptr || m_nReadOffset >= m_nLength) && !LoadDataFromStream()) return 0;
    unsigned nBuffered = m_nLength - m_nReadOffset;
    if (nBytes <= nBuffered) {
        memcpy(dst, m_pBuffer + m_nReadOffset, nBytes);
        m_nReadOffset += nBytes;
        return 1;
    }
    // The whole request is checked before anything is copied, so one that runs past the used data
    // leaves the caller's place unchanged.
    if ((unsigned long long)nBuffered + GetUnusedDataSizeInStream() < nBytes) return 0;
    memcpy(dst, m_pBuffer + m_nReadOffset, nBuffered);
    m_nReadOffset = m_nLength;
    unsigned nRest = nBytes - nBuffered;
    // If 100 bytes are wanted and 30 are left in the block, those 30 are copied, the next block is
    // loaded, and 70 come from its front, leaving m_nReadOffset at 70.
    if (nRest < m_nCapacity) {
        if (!LoadDataFromStream() || m_nLength < nRest) return 0;
        memcpy(dst + nBuffered, m_pBuffer, nRest);
        m_nReadOffset = nRest;
        return 1;
    }
    // A rest of at least one block goes straight into the caller's memory, which saves copying it
    // through the block.
    if (!m_pStream->ReadBlock(dst + nBuffered, nRest)) return 0;
    resetOffsets();
    // The result of this early load is ignored, because the request has already been met and the
    // next read will load again if the block is empty.
    if (GetUnusedDataSizeInStream() > 0) LoadDataFromStream();
    return 1;
}

int CFSStreamBuffer::ReadBlock(void *pData, unsigned nBytes) {
    int ok = pData != nullptr && m_nState != kStateStoring && !m_bSession;
    if (ok && nBytes > 0) {
        if (m_pStream != nullptr) {
            ok = readStream(pData, nBytes);
            // The first successful read of at least one byte settles the direction; a read of 0
            // bytes leaves it open.
            if (ok) m_nState = kStateLoading;
        } else {
            ok = m_pBuffer != nullptr && m_nLength >= m_nReadOffset &&
                 nBytes <= m_nLength - m_nReadOffset;
            if (ok) {
                memcpy(pData, m_pBuffer + m_nReadOffset, nBytes);
                m_nReadOffset += nBytes;
            }
        }
    }
    if (!ok)
        Dbg1("[Failed] CFSStreamBuffer::ReadBlock: can not copy a block of %d bytes from buffer.\n",
             (int)nBytes);
    return ok;
}

int CFSStreamBuffer::writeStream(const unsigned char *pData, unsigned nBytes) {
    if (m_pBuffer == nullptr) {
        if (!allocateBlock(kCFSStreamBufferBlockBytes)) return kCFSErrBufferAlloc;
        resetOffsets();
    }
    int rc = kCFSOk;
    // A block filled exactly to its end stays pending and is flushed only when the next bytes
    // arrive, or on an explicit flush, detach or close.
    if (m_nWriteOffset >= m_nCapacity && (rc = FlushBuffer()) != kCFSOk) return rc;
    unsigned nRoom = m_nCapacity - m_nWriteOffset;
    if (nBytes <= nRoom) {
        memcpy(m_pBuffer + m_nWriteOffset, pData, nBytes);
        m_nWriteOffset += nBytes;
        m_nLength = m_nWriteOffset;
        return kCFSOk;
    }
    memcpy(m_pBuffer + m_nWriteOffset, pData, nRoom);
    // FlushBuffer writes m_nLength bytes, so the length must cover the bytes just added before it
    // is called.
    m_nWriteOffset = m_nLength = m_nCapacity;
    if ((rc = FlushBuffer()) != kCFSOk) return rc;
    unsigned nRest = nBytes - nRoom;
    // With room for 10 bytes, a write of 25 completes the block with 10, flushes it, and starts
    // the next one with the other 15. A rest of a full block or more goes directly to the stream;
    // the order holds because the earlier bytes have just been flushed.
    if (nRest < m_nCapacity) {
        memcpy(m_pBuffer, pData + nRoom, nRest);
        m_nWriteOffset = m_nLength = nRest;
        return kCFSOk;
    }
    return m_pStream->WriteBlock(pData + nRoom, nRest);
}

int CFSStreamBuffer::writeMemory(const unsigned char *pData, unsigned nBytes) {
    unsigned long long nNeeded = (unsigned long long)m_nWriteOffset + nBytes;
    if (nNeeded > m_nCapacity || m_pBuffer == nullptr) {
        // Rounds up to the next whole step above the need: 2.5 steps become 3, and exactly 2 steps
        // also become 3. The sum is made in 64 bits so that the UINT_MAX test can catch an
        // overflow.
        unsigned long long nGrown =
            nNeeded / kCFSStreamBufferMemoryStep * kCFSStreamBufferMemoryStep +
            kCFSStreamBufferMemoryStep;
        if (nGrown > UINT_MAX || !allocateBlock((unsigned)nGrown)) return kCFSErrBufferAlloc;
    }
    memcpy(m_pBuffer + m_nWriteOffset, pData, nBytes);
    m_nWriteOffset += nBytes;
    // After SetWriteOffset has moved back, writing replaces earlier bytes and the length stays as
    // it was until the write passes the old end.
    if (m_nWriteOffset > m_nLength) m_nLength = m_nWriteOffset;
    return kCFSOk;
}

int CFSStreamBuffer::WriteBlock(const void *pData, unsigned nBytes) {
    int rc = kCFSOk;
    // Over a stream, success may mean only that the bytes reached the block. A full stream area or
    // a disk error then shows up at a later write, FlushBuffer, DetachStream or the stream's
    // Close().
    if (pData == nullptr || m_nState == kStateLoading || (m_pStream == nullptr && m_bSession))
        rc = kCFSErrWrite;
    else if (nBytes > 0)
        rc = m_pStream != nullptr ? writeStream(static_cast<const unsigned char *>(pData), nBytes)
                                  : writeMemory(static_cast<const unsigned char *>(pData), nBytes);
    if (rc != kCFSOk) {
        Dbg1("[Failed] CFSStreamBuffer::WriteBlock: can not add a block of %d bytes to buffer.\n",
             (int)nBytes);
        return rc;
    }
    // Even a write of 0 bytes settles the direction of a stream. The memory form keeps its state,
    // so what was written can be read back at once.
    if (m_pStream != nullptr) m_nState = kStateStoring;
    return kCFSOk;
}

// ---------------------------------------------------------------------------
// Typed values

int CFSStreamBuffer::ReadByte(unsigned char *pValue) { return cfsReadU8(*this, pValue); }

int CFSStreamBuffer::ReadWord(unsigned short *pValue) { return cfsReadU16(*this, pValue); }

int CFSStreamBuffer::ReadInt(int *pValue) { return cfsReadI32(*this, pValue); }

int CFSStreamBuffer::ReadDWord(unsigned int *pValue) { return cfsReadU32(*this, pValue); }

int CFSStreamBuffer::ReadFloatIEEE754(float *pValue) { return cfsReadFloatIEEE(*this, pValue); }

int CFSStreamBuffer::ReadDoubleIEEE754(double *pValue) { return cfsReadDoubleIEEE(*this, pValue); }

int CFSStreamBuffer::ReadGUID(CFSGUID *pValue) {
    // The identifier is copied as its plain byte array, so no byte order conversion applies.
    return pValue != nullptr && ReadBlock(pValue->bytes, sizeof pValue->bytes);
}

int CFSStreamBuffer::ReadLong(long *pValue) {
    if (cfsReadLong(*this, pValue)) return 1;
    Dbg1("[Failed] CFSStreamBuffer::ReadLong: can not read a long number from buffer.\n");
    return 0;
}

int CFSStreamBuffer::ReadFloat(float *pValue) {
    if (cfsReadFloatText(*this, pValue)) return 1;
    Dbg1("[Failed] CFSStreamBuffer::ReadFloat: can not read a float data from buffer.\n");
    return 0;
}

int CFSStreamBuffer::ReadDouble(double *pValue) {
    if (cfsReadDoubleText(*this, pValue)) return 1;
    Dbg1("[Failed] CFSStreamBuffer::ReadDouble: can not read a double data from buffer.\n");
    return 0;
}

int CFSStreamBuffer::ReadCFlexStringA(CFlexStr<char> &str) {
    // While storing or during a session GetUnreadSize() is 0, so no stored string fits the limit.
    return cfsReadString(*this, GetUnreadSize(), str, (unsigned long long *)nullptr);
}

int CFSStreamBuffer::ReadCFlexStringW(CFlexStr<unsigned short> &str) {
    return cfsReadString(*this, GetUnreadSize(), str, (unsigned long long *)nullptr);
}

int CFSStreamBuffer::ReadItems(void *pData, int count, int size) {
    // A size of 0 is accepted here and reads nothing, while CFSStream::ReadItems requires at least
    // 1.
    if (pData == nullptr || count < 0 || size < 0) return 0;
    unsigned long long nBytes = (unsigned long long)count * (unsigned)size;
    if (nBytes > UINT_MAX) return 0;
    return ReadBlock(pData, (unsigned)nBytes);
}

int CFSStreamBuffer::WriteByte(unsigned char value) { return WriteBlock(&value, 1); }

int CFSStreamBuffer::WriteWord(unsigned short value) { return cfsWriteU16(*this, value); }

int CFSStreamBuffer::WriteInt(int value) { return cfsWriteU32(*this, (unsigned)value); }

int CFSStreamBuffer::WriteDWord(unsigned int value) { return cfsWriteU32(*this, value); }

int CFSStreamBuffer::WriteFloatIEEE754(float value) { return cfsWriteFloatIEEE(*this, value); }

int CFSStreamBuffer::WriteDoubleIEEE754(double value) { return cfsWriteDoubleIEEE(*this, value); }

int CFSStreamBuffer::WriteGUID(const CFSGUID *pValue) {
    if (pValue == nullptr) return kCFSErrWrite;
    return WriteBlock(pValue->bytes, sizeof pValue->bytes);
}

int CFSStreamBuffer::WriteLong(long value) {
    int rc = cfsWriteLong(*this, value);
    if (rc != kCFSOk)
        Dbg1("[Failed] CFSStreamBuffer::WriteLong: can not write a long number to buffer.\n");
    return rc;
}

int CFSStreamBuffer::WriteFloat(float value, int precision) {
    // The text form is built locally first, so only the finished characters go to the buffer.
    // ReadFloat is the matching reader.
    char szText[kCFSNumberTextCapacity];
    CFS_Float2String(value, precision, szText);
    int rc = cfsWriteNumberText(*this, szText);
    if (rc != kCFSOk)
        Dbg1("[Failed] CFSStreamBuffer::WriteFloat: can not write a float number to buffer.\n");
    return rc;
}

int CFSStreamBuffer::WriteDouble(double value, int precision) {
    char szText[kCFSNumberTextCapacity];
    CFS_Double2String(value, precision, szText);
    int rc = cfsWriteNumberText(*this, szText);
    if (rc != kCFSOk)
        Dbg1("[Failed] CFSStreamBuffer::WriteDouble: can not write a double number to buffer.\n");
    return rc;
}

int CFSStreamBuffer::WriteCFlexStringA(const CFlexStr<char> &str) {
    return cfsWriteString(*this, str);
}

int CFSStreamBuffer::WriteCFlexStringW(const CFlexStr<unsigned short> &str) {
    return cfsWriteString(*this, str);
}

int CFSStreamBuffer::WriteItems(const void *pData, int count, int size) {
    // No items means success before the other arguments are looked at, so pData may be null and
    // the direction is not settled.
    if (count == 0) return kCFSOk;
    if (pData == nullptr || count < 0 || size < 1) return kCFSErrWrite;
    unsigned long long nBytes = (unsigned long long)count * (unsigned)size;
    if (nBytes > UINT_MAX) return kCFSErrWrite;
    return WriteBlock(pData, (unsigned)nBytes);
}

// ---------------------------------------------------------------------------
// Memory sessions

void *CFSStreamBuffer::BeginBufferSession(int nBytes) {
    if (m_pStream != nullptr || nBytes < 1 || m_bSession) return nullptr;
    if (!allocateBlock((unsigned)nBytes)) return nullptr;
    resetOffsets();
    // While the flag is set, reading, writing, attaching, releasing and a second session are
    // refused. None of them can move or free the block, so the returned pointer stays valid until
    // EndBufferSession.
    m_bSession = 1;
    return m_pBuffer;
}

int CFSStreamBuffer::EndBufferSession(int nFilled) {
    // The caller can't have filled more than the block holds, so a larger count is refused and the
    // session stays open. A count of 0 is valid and gives an empty buffer.
    if (m_pStream != nullptr || !m_bSession || nFilled < 0 || (unsigned)nFilled > m_nCapacity)
        return 0;
    m_nReadOffset = 0;
    // After a session of 100 bytes with 60 filled, 60 bytes can be read from the start, and the
    // next write lands at offset 60.
    m_nWriteOffset = m_nLength = (unsigned)nFilled;
    m_bSession = 0;
    return 1;
}

const void *CFSStreamBuffer::GetBufferPtr() const {
    if (m_pStream != nullptr || m_bSession) return nullptr;
    // The pointer holds only until the block next grows, is lent to a session or is released,
    // since each of these may move or free it.
    return m_pBuffer;
}

int CFSStreamBuffer::ReleaseBuffer() {
    if (m_pStream != nullptr || m_bSession) return 0;
    free(m_pBuffer);
    // With the pointer and capacity cleared, the next write allocates a new block, and a repeated
    // release is harmless because free() accepts null.
    m_pBuffer = nullptr;
    m_nCapacity = 0;
    resetOffsets();
    m_nState = kStateIdle;
    return 1;
}
