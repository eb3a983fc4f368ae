// Tests of the serialisation buffer (MapCommon/CFSStreamBuffer.cpp): block
// batching and flushing over a stream, reads across block boundaries, the
// direction rules, the memory form and its sessions, end of data, and
// failed flushes that must reach the caller.
#include "MapCommon/CFSStreamBuffer.h"

#include <gtest/gtest.h>

#include <errno.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "platform/PlatFile.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

// Drives a CFSStreamBuffer in two forms, attached to a stream in a temporary container file and
// standing alone in memory. The stream tests follow one path: a stream is made or reopened, a
// buffer is attached, bytes go through it, and the buffer is detached or the stream closed so that
// pending bytes reach the file; a look past the buffer at the stream's used size, or a second pass
// over the file, then shows what was stored. Two result conventions meet here: opening for create,
// appending and writing return 0 on success, while reading, attaching, detaching, positioning and
// closing return 1. Code 7 marks a refused write or flush.
typedef std::vector<uint8_t> Bytes;

// The i / 251 term keeps the bytes from repeating every 256, so a misplaced block is noticed: byte
// 0 is 0, while byte 10240 is 71680 + 40 cut to eight bits, which is 40.
Bytes pattern(size_t nBytes) {
    Bytes b(nBytes);
    for (size_t i = 0; i < nBytes; ++i) b[i] = (uint8_t)(i * 7 + i / 251);
    return b;
}

class CFSStreamBufferTest : public ::testing::Test {
protected:
    // Must stay above path, whose initialiser calls folder.file(); members are initialised in
    // declaration order.
    TestTempFolder folder;
    std::string path = folder.file("b.cfs");
    // Runs even when an ASSERT has ended the test early, so a fault still armed at that point does
    // not carry over into the next test.
    void TearDown() override { PlatFile_ClearFaults(); }

    // Saves one trailing stream "S" holding data.
    void save(const Bytes &data) {
        // A failed ASSERT returns from this helper alone; the calling test goes on and has to fail
        // by its own checks.
        CFSFile file;
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        CFSStream *s = nullptr;
        ASSERT_EQ(0, file.AppendNewStreamA(&s, "S", 0));
        if (!data.empty()) {
            ASSERT_EQ(0, s->WriteBlock(data.data(), (unsigned)data.size()));
        }
        // The stream is closed before its file, and both results are checked, because a failure to
        // store the data may show up this late.
        ASSERT_EQ(1, file.CloseStream(s));
        ASSERT_EQ(1, file.Close());
    }
};

// Asks the stream itself, so bytes still pending in a buffer are not counted. The result of the
// call is dropped: if it leaves n alone, the answer is 0.
unsigned usedSize(CFSStream *s) {
    unsigned n = 0;
    s->GetDataSize(&n);
    return n;
}

// A block holds 10240 bytes and is passed on when more data arrives, not at the moment it fills:
// after exactly 10240 bytes the stream still shows 0, and one more byte makes it 10240. Writing
// 20000 at once leaves 9760 pending, but 30000 at once leaves nothing pending. Of three writes of
// 4000, the third is split: 2240 bytes complete the block and 1760 wait.
TEST_F(CFSStreamBufferTest, WritesAreBatchedInBlocks) {
    struct Case {
        const char *what;
        std::vector<unsigned> writes;
        std::vector<unsigned> usedAfter;  // the stream's U after each write
    } const cases[] = {
        {"exactly one block, then one byte", {10240, 1}, {0, 10240}},
        {"20000 at once", {20000}, {10240}},
        {"30000 at once", {30000}, {30000}},
        {"small writes", {4000, 4000, 4000}, {0, 0, 10240}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CFSFile file;
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        CFSStream *s = nullptr;
        ASSERT_EQ(0, file.AppendNewStreamA(&s, "S", 0));
        Bytes all;
        {
            // The inner scope ends the buffer's life before the stream it is attached to is
            // closed.
            CFSStreamBuffer buffer(s);
            for (size_t i = 0; i < c.writes.size(); ++i) {
                Bytes data = pattern(c.writes[i] + i);
                data.resize(c.writes[i]);
                ASSERT_EQ(0, buffer.WriteBlock(data.data(), (unsigned)data.size()));
                all.insert(all.end(), data.begin(), data.end());
                EXPECT_EQ(c.usedAfter[i], usedSize(s));
                // The write offset counts pending bytes too, so it runs ahead of the used size
                // checked just above.
                EXPECT_EQ(all.size(), buffer.GetWriteOffset());
            }
            // Detaching flushes the partly filled last block; without it the used size below would
            // fall short, by 9760 bytes in the case of 20000.
            EXPECT_EQ(1, buffer.DetachStream());
        }
        EXPECT_EQ(all.size(), usedSize(s));
        ASSERT_EQ(1, file.CloseStream(s));
        ASSERT_EQ(1, file.Close());

        // Read back in chunks that cross the block boundaries.
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
        ASSERT_EQ(1, file.OpenStreamA(&s, "S"));
        CFSStreamBuffer reader(s);
        Bytes back(all.size());
        size_t done = 0;
        // The first chunk of 5 shifts the next one off the block grid: it covers bytes 5 to 10244
        // and so needs the end of one block and the start of the next. For 30000 bytes the third
        // chunk is cut to the 19755 that remain.
        const size_t chunks[] = {5, 10240, 20000, 3, 100000};
        for (size_t chunk : chunks) {
            size_t n = std::min(chunk, all.size() - done);
            if (n == 0) break;
            ASSERT_EQ(1, reader.ReadBlock(back.data() + done, (unsigned)n));
            done += n;
        }
        EXPECT_EQ(all, back);
        EXPECT_EQ(1, reader.EndOfFile());
        reader.DetachStream();
        file.CloseStream(s);
        file.Close();
    }
}

TEST_F(CFSStreamBufferTest, ReadFailsWhenBufferAndStreamHoldTooLittle) {
    // One block plus one byte, so the last byte cannot be in the buffer after the first fill.
    save(pattern(10241));
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    CFSStream *s = nullptr;
    ASSERT_EQ(1, file.OpenStreamA(&s, "S"));
    CFSStreamBuffer buffer(s);
    Bytes data(10237);
    ASSERT_EQ(1, buffer.ReadBlock(data.data(), 10237));  // 3 left in the block, 1 in the stream
    EXPECT_EQ(4u, buffer.GetUnreadSize());
    // A read is all or nothing: 5 bytes are wanted and 4 exist, so it fails without consuming any.
    // The next read proves this by still getting the last four.
    EXPECT_EQ(0, buffer.ReadBlock(data.data(), 5));
    EXPECT_EQ(1, buffer.ReadBlock(data.data(), 4));
    const Bytes stored = pattern(10241);
    EXPECT_EQ(Bytes(stored.end() - 4, stored.end()), Bytes(data.begin(), data.begin() + 4));
    buffer.DetachStream();
    file.CloseStream(s);
}

TEST_F(CFSStreamBufferTest, EndOfFileCountsBufferedBytes) {
    // A memory buffer serves as the encoder here, which spares the test from spelling out the
    // stored bytes of the two ints.
    CFSStreamBuffer memory;
    ASSERT_EQ(0, memory.WriteInt(1));
    ASSERT_EQ(0, memory.WriteInt(2));
    // Two ints of four bytes each. The bytes are copied out, so the file content no longer depends
    // on the memory buffer.
    Bytes data((const uint8_t *)memory.GetBufferPtr(), (const uint8_t *)memory.GetBufferPtr() + 8);
    save(data);

    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    CFSStream *s = nullptr;
    ASSERT_EQ(1, file.OpenStreamA(&s, "S"));
    CFSStreamBuffer buffer(s);
    // Once the first int is read, the second already sits in the buffer and the stream behind it
    // has nothing left. An end test that asked the stream alone would stop the loop at a count of
    // 1.
    int value = 0, count = 0;
    while (!buffer.EndOfFile() && buffer.ReadInt(&value)) ++count;
    EXPECT_EQ(2, count);
    EXPECT_EQ(2, value);
    // Nothing asked for at the very end is still a successful read.
    EXPECT_EQ(1, buffer.ReadItems(&value, 0, 4));
    CFlexStr<char> text("x");
    // A string needs at least its header of count and width, and no bytes are left for it.
    EXPECT_EQ(0, buffer.ReadCFlexStringA(text));
    buffer.DetachStream();
    file.CloseStream(s);
}

TEST_F(CFSStreamBufferTest, EmptyStringAtTheEndReadsBack) {
    CFSStreamBuffer memory;
    ASSERT_EQ(0, memory.WriteCFlexStringA(""));
    // An empty string is five bytes: a four-byte count of 0 and one byte for the unit width.
    save(Bytes((const uint8_t *)memory.GetBufferPtr(), (const uint8_t *)memory.GetBufferPtr() + 5));
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    CFSStream *s = nullptr;
    ASSERT_EQ(1, file.OpenStreamA(&s, "S"));
    CFSStreamBuffer buffer(s);
    // Starts non-empty, so the length of 0 below shows that the read replaced the text and did not
    // merely succeed.
    CFlexStr<char> text("old");
    // After the header the data is used up, and the zero units still to be read must not count as
    // a failed read.
    EXPECT_EQ(1, buffer.ReadCFlexStringA(text));
    EXPECT_EQ(0, text.GetLength());
    EXPECT_EQ(1, buffer.EndOfFile());
    buffer.DetachStream();
    file.CloseStream(s);
}

TEST_F(CFSStreamBufferTest, DirectionRules) {
    save({1, 2, 3, 4});
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    CFSStream *s = nullptr;
    ASSERT_EQ(1, file.OpenStreamA(&s, "S"));
    CFSStreamBuffer buffer(s);
    EXPECT_EQ(1, buffer.IsFile());
    EXPECT_EQ(0, buffer.IsWritable());  // a read-only file starts loading
    // Writes answer a wrong direction with 7, whereas SetStoring below answers 0; callers cannot
    // test both the same way.
    EXPECT_EQ(7, buffer.WriteInt(1));
    EXPECT_EQ(0, buffer.SetStoring(1));
    EXPECT_EQ(1, buffer.SetStoring(0));
    EXPECT_EQ(0, buffer.IsStoring());
    EXPECT_EQ(7, buffer.FlushBuffer());
    // In the stream form the length is that of the stream's data, here the four saved bytes,
    // although nothing has been read yet.
    EXPECT_EQ(4u, buffer.GetLength());
    buffer.DetachStream();
    file.CloseStream(s);
    file.Close();

    // A writable stream's buffer takes its direction from the first use.
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeReadWrite));
    ASSERT_EQ(1, file.OpenStreamA(&s, "S"));
    // The same buffer object serves a second stream; it was detached from the first before that
    // one was closed.
    ASSERT_EQ(1, buffer.AttachStream(s));
    unsigned char b = 0;
    // This read settles the direction as loading, which is why the write after it is refused even
    // though the file is writable.
    EXPECT_EQ(1, buffer.ReadByte(&b));
    EXPECT_EQ(7, buffer.WriteByte(1));
    EXPECT_EQ(1, buffer.DetachStream());
    // Detaching and attaching again clears the settled direction, so the same stream can now be
    // written.
    ASSERT_EQ(1, buffer.AttachStream(s));
    EXPECT_EQ(0, buffer.WriteByte(1));
    EXPECT_EQ(0, buffer.ReadByte(&b));
    // Once a write has settled the direction, an explicit switch to loading is refused as well;
    // only another attach would allow it here.
    EXPECT_EQ(0, buffer.SetStoring(0));
    EXPECT_EQ(1, buffer.DetachStream());
    file.CloseStream(s);
    file.Close();
}

TEST_F(CFSStreamBufferTest, OffsetsInTheStreamForm) {
    // Three little-endian ints: 1, 2 and 3 at offsets 0, 4 and 8.
    save({1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeReadWrite));
    CFSStream *s = nullptr;
    ASSERT_EQ(1, file.OpenStreamA(&s, "S"));
    CFSStreamBuffer buffer(s);
    int value = 0;
    ASSERT_EQ(1, buffer.ReadInt(&value));
    // The offset counts the bytes handed to the caller, not how far the buffer has fetched ahead.
    EXPECT_EQ(4u, buffer.GetReadOffset());
    ASSERT_EQ(1, buffer.SetReadOffset(8));
    ASSERT_EQ(1, buffer.ReadInt(&value));
    EXPECT_EQ(3, value);
    EXPECT_EQ(0, buffer.SetReadOffset(12));  // the refill at the exact end fails
    EXPECT_EQ(0, buffer.SetReadOffset(13));
    ASSERT_EQ(1, buffer.DetachStream());

    // Writing: the pending bytes are flushed before the write offset moves.
    ASSERT_EQ(1, buffer.AttachStream(s));
    // Offset 12 equals the used size, so this is a valid place to append. The next int then takes
    // the end to 16.
    ASSERT_EQ(1, buffer.SetWriteOffset(12));
    ASSERT_EQ(0, buffer.WriteInt(4));
    EXPECT_EQ(16u, buffer.GetWriteOffset());
    // The four bytes are still pending, yet they are part of this offset too.
    EXPECT_EQ(16u, buffer.GetStreamOffset());
    // One past the end of 16: the write offset may stand at the end but not leave a gap behind it.
    EXPECT_EQ(0, buffer.SetWriteOffset(17));
    ASSERT_EQ(1, buffer.SetWriteOffset(4));
    // Replaces the second int, stored at offsets 4 to 7, so the used size stays 16 after the
    // detach.
    ASSERT_EQ(0, buffer.WriteInt(20));
    ASSERT_EQ(1, buffer.DetachStream());
    EXPECT_EQ(16u, usedSize(s));
    ASSERT_EQ(1, file.CloseStream(s));
    ASSERT_EQ(1, file.Close());

    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    ASSERT_EQ(1, file.OpenStreamA(&s, "S"));
    int values[4] = {0};
    // Reads from the stream without a buffer, so the values are those in the file and not ones a
    // buffer might still hold.
    ASSERT_EQ(1, s->ReadItems(values, 4, 4));
    EXPECT_EQ(1, values[0]);
    EXPECT_EQ(20, values[1]);
    EXPECT_EQ(3, values[2]);
    EXPECT_EQ(4, values[3]);
}

TEST_F(CFSStreamBufferTest, FailedFlushIsReported) {
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
    CFSStream *small = nullptr, *last = nullptr;
    ASSERT_EQ(0, file.AppendNewStreamA(&small, "A", 4));
    // The second stream makes the first one bounded: a stream that is not the last has to stay
    // inside its reserved area.
    ASSERT_EQ(0, file.AppendNewStreamA(&last, "B", 0));

    // Eight bytes cannot go into an area of four: the detach says so.
    CFSStreamBuffer buffer(small);
    // Both writes succeed because they merely fill the block. The overflow can only come out when
    // the block is passed on, so a caller that ignores the detach result would lose it.
    ASSERT_EQ(0, buffer.WriteDWord(1));
    ASSERT_EQ(0, buffer.WriteDWord(2));
    EXPECT_EQ(0, buffer.DetachStream());
    // The flush of eight bytes is refused whole; the four that would have fitted are not stored
    // either.
    EXPECT_EQ(0u, usedSize(small));

    // A full disk reaches the caller with its code, and the bytes stay
    // pending, so later writes fail too.
    ASSERT_EQ(1, buffer.AttachStream(last));
    ASSERT_EQ(0, buffer.WriteInt(7));
    // The fault is armed anew before each call that is meant to fail, here and twice below.
    PlatFile_InjectFault(kPlatFileOpWrite, 1, ENOSPC);
    EXPECT_EQ(kCFSErrDiskFull, buffer.FlushBuffer());
    // With four bytes pending, a whole further block cannot fit, so this write is forced to flush
    // and meets the fault.
    Bytes block(kCFSStreamBufferBlockBytes);
    PlatFile_InjectFault(kPlatFileOpWrite, 1, ENOSPC);
    EXPECT_EQ(kCFSErrDiskFull, buffer.WriteBlock(block.data(), (unsigned)block.size()));
    PlatFile_InjectFault(kPlatFileOpWrite, 1, ENOSPC);
    // The detach reports failure as a plain 0, without the disk-full code; callers that need the
    // reason must call FlushBuffer first.
    EXPECT_EQ(0, buffer.DetachStream());
    file.CloseStream(small);
    file.CloseStream(last);
    // The file is abandoned through CloseOnFailure, not Close, since its last stream never got its
    // bytes. The stream closes before it go unchecked for the same reason.
    file.CloseOnFailure();
}

TEST_F(CFSStreamBufferTest, ClosingTheStreamFlushesPendingBytes) {
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
    CFSStream *small = nullptr, *s = nullptr;
    ASSERT_EQ(0, file.AppendNewStreamA(&small, "A", 2));
    ASSERT_EQ(0, file.AppendNewStreamA(&s, "S", 0));
    // Declared after the file, the buffers are destroyed before it.
    CFSStreamBuffer tooBig(small);
    ASSERT_EQ(0, tooBig.WriteInt(1));
    // Closing a stream makes its attached buffer flush, so the buffer's failure becomes the result
    // of CloseStream.
    EXPECT_EQ(0, file.CloseStream(small));  // four bytes do not fit in two
    CFSStreamBuffer buffer(s);
    ASSERT_EQ(0, buffer.WriteInt(5));
    ASSERT_EQ(1, file.CloseStream(s));
    // The close has already flushed the int, so the detach from a closed stream has nothing to
    // write and succeeds.
    EXPECT_EQ(1, buffer.DetachStream());
    tooBig.DetachStream();
    // The failed flush into the first stream does not keep the file from closing properly, and the
    // other stream's int must still be readable.
    ASSERT_EQ(1, file.Close());

    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    ASSERT_EQ(1, file.OpenStreamA(&s, "S"));
    int value = 0;
    EXPECT_EQ(1, s->ReadInt(&value));
    EXPECT_EQ(5, value);
}

TEST(CFSStreamBuffer, MemoryFormRoundTrip) {
    CFSStreamBuffer buffer;
    EXPECT_EQ(0, buffer.IsFile());
    // Fixes the direction. Without this call a memory buffer would also allow reads of what it
    // holds, and the ReadInt further down would succeed.
    ASSERT_EQ(1, buffer.SetStoring(1));
    CFSGUID guid;
    for (int i = 0; i < 16; ++i) guid.bytes[i] = (unsigned char)(0xA0 + i);
    EXPECT_EQ(0, buffer.WriteInt(-7));
    EXPECT_EQ(0, buffer.WriteCFlexStringW(TestUnits(u"\u00e9t\u00e9").data()));
    EXPECT_EQ(0, buffer.WriteGUID(&guid));
    // Needs 41 bits, so a form that kept only four bytes would lose the value.
    EXPECT_EQ(0, buffer.WriteLong(1L << 40));
    EXPECT_EQ(0, buffer.WriteFloat(0.25f, 6));
    EXPECT_EQ(0, buffer.WriteDouble(3.5, -1));
    EXPECT_EQ(0, buffer.WriteDoubleIEEE754(-0.0));
    EXPECT_EQ(0, buffer.WriteItems(nullptr, 0, 1));
    // A null pointer is accepted with a count of 0 but refused with 7 for a real item. The refused
    // calls must leave no bytes behind, or the reader below would not be at its end after the last
    // value.
    EXPECT_EQ(7, buffer.WriteItems(nullptr, 1, 1));
    EXPECT_EQ(7, buffer.WriteGUID(nullptr));
    int value = 0;
    EXPECT_EQ(0, buffer.ReadInt(&value));  // storing

    Bytes data((const uint8_t *)buffer.GetBufferPtr(),
               (const uint8_t *)buffer.GetBufferPtr() + buffer.GetLength());
    CFSStreamBuffer reader;
    // A session hands out a block to fill directly; EndBufferSession then says how many of its
    // bytes are valid and makes them readable.
    void *block = reader.BeginBufferSession((int)data.size());
    ASSERT_NE(block, nullptr);
    memcpy(block, data.data(), data.size());
    ASSERT_EQ(1, reader.EndBufferSession((int)data.size()));
    CFlexStr<unsigned short> text;
    CFSGUID back;
    long l = 0;
    float f = 0;
    // The value expected for di is zero, so it starts at 1; otherwise a read that stored nothing
    // would pass.
    double d = 0, di = 1;
    EXPECT_EQ(1, reader.ReadInt(&value));
    EXPECT_EQ(1, reader.ReadCFlexStringW(text));
    EXPECT_EQ(1, reader.ReadGUID(&back));
    EXPECT_EQ(1, reader.ReadLong(&l));
    EXPECT_EQ(1, reader.ReadFloat(&f));
    EXPECT_EQ(1, reader.ReadDouble(&d));
    EXPECT_EQ(1, reader.ReadDoubleIEEE754(&di));
    EXPECT_EQ(1, reader.EndOfFile());
    EXPECT_EQ(0, reader.ReadByte(nullptr));
    EXPECT_EQ(-7, value);
    EXPECT_EQ(u"\u00e9t\u00e9", TestText(text));
    EXPECT_EQ(0, memcmp(guid.bytes, back.bytes, 16));
    EXPECT_EQ(1L << 40, l);
    EXPECT_EQ(0.25f, f);
    EXPECT_EQ(3.5, d);
    EXPECT_EQ(0.0, di);
    // A memory buffer can be read again from the start even after its end was reached.
    EXPECT_EQ(1, reader.SetReadOffset(0));
    EXPECT_EQ(1, reader.ReadInt(&value));
    EXPECT_EQ(0, reader.SetReadOffset((unsigned)data.size() + 1));
    EXPECT_EQ(1, reader.ReleaseBuffer());
    EXPECT_EQ(nullptr, reader.GetBufferPtr());
    EXPECT_EQ(0u, reader.GetLength());
}

TEST(CFSStreamBuffer, MemoryLengthAndGrowth) {
    CFSStreamBuffer buffer;
    ASSERT_EQ(0, buffer.WriteInt(5));
    ASSERT_EQ(0, buffer.WriteCFlexStringW(TestUnits(u"ab").data()));
    // The string part is the count, the width byte and two units of two bytes; no terminator is
    // stored.
    EXPECT_EQ(13u, buffer.GetLength());  // 4 + 4 + 1 + 4

    // Growth keeps what was written.
    Bytes big = pattern(2500);
    CFSStreamBuffer grown;
    Bytes first = pattern(100);
    ASSERT_EQ(0, grown.WriteBlock(first.data(), 100));
    ASSERT_EQ(0, grown.WriteBlock(big.data(), 2500));
    ASSERT_EQ(2600u, grown.GetLength());
    // Taken after the last write, because growth may move the block and leave an earlier pointer
    // dangling.
    const uint8_t *p = (const uint8_t *)grown.GetBufferPtr();
    EXPECT_EQ(first, Bytes(p, p + 100));
    EXPECT_EQ(big, Bytes(p + 100, p + 2600));
    // Without a direction, a memory buffer reads what it holds.
    uint8_t head[100];
    EXPECT_EQ(1, grown.ReadBlock(head, 100));
    EXPECT_EQ(first, Bytes(head, head + 100));
}

TEST(CFSStreamBuffer, Sessions) {
    CFSStreamBuffer buffer;
    // A session needs room for at least one byte; a size of 0 is refused and opens nothing, so the
    // next call can start one.
    EXPECT_EQ(nullptr, buffer.BeginBufferSession(0));
    unsigned char *block = static_cast<unsigned char *>(buffer.BeginBufferSession(8));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(nullptr, buffer.BeginBufferSession(8));  // one at a time
    EXPECT_EQ(7, buffer.WriteInt(1));                  // no writes during a session
    int value = 0;
    EXPECT_EQ(0, buffer.ReadInt(&value));
    const unsigned char bytes[8] = {1, 0, 0, 0, 2, 0, 0, 0};
    memcpy(block, bytes, 8);
    // More than the 8 bytes handed out. The refusal leaves the session open, so the caller can
    // still end it with a valid count.
    EXPECT_EQ(0, buffer.EndBufferSession(9));
    EXPECT_EQ(nullptr, buffer.GetBufferPtr());  // still in the session
    EXPECT_EQ(0, buffer.EndBufferSession(-1));
    ASSERT_EQ(1, buffer.EndBufferSession(8));
    EXPECT_EQ(1, buffer.ReadInt(&value));
    EXPECT_EQ(1, value);
    EXPECT_EQ(1, buffer.ReadInt(&value));
    EXPECT_EQ(2, value);
    // Two ints used up the eight bytes given to EndBufferSession, so a third finds nothing.
    EXPECT_EQ(0, buffer.ReadInt(&value));
    // Writing after a session appends after its bytes.
    EXPECT_EQ(0, buffer.WriteWord(3));
    // Eight bytes from the session plus two for the word. The reads before it did not bar the
    // write, since no direction was set.
    EXPECT_EQ(10u, buffer.GetLength());
}

TEST(CFSStreamBuffer, DamagedCountsFailWithoutAllocating) {
    // Each entry is a four-byte little-endian count, a width byte and the units. The third one
    // announces 3 units of 4 bytes, so it needs 12 bytes and has 4.
    const std::vector<uint8_t> cases[] = {
        {0xFF, 0xFF, 0xFF, 0x7F, 2, 'a', 0},  // 2 GB of units announced
        {0xFF, 0xFF, 0xFF, 0xFF, 1, 'a'},     // 4 GB of bytes announced
        {3, 0, 0, 0, 4, 1, 0, 0, 0},          // three four-byte units, one present
        {1, 0, 0, 0, 3, 'a', 0, 0},           // width 3
        {2, 0, 0},                            // cut in the header
    };
    for (const auto &stored : cases) {
        CFSStreamBuffer buffer;
        void *block = buffer.BeginBufferSession((int)stored.size());
        ASSERT_NE(block, nullptr);
        memcpy(block, stored.data(), stored.size());
        ASSERT_EQ(1, buffer.EndBufferSession((int)stored.size()));
        // The text is filled beforehand to show that a failed read leaves the caller's string as
        // it was.
        CFlexStr<unsigned short> text(TestUnits(u"keep").data());
        EXPECT_EQ(0, buffer.ReadCFlexStringW(text));
        EXPECT_EQ(u"keep", TestText(text));
        // Goes back to the header so that the 8-bit reader meets the same damage from the same
        // starting point.
        ASSERT_EQ(1, buffer.SetReadOffset(0));
        CFlexStr<char> narrow("keep");
        EXPECT_EQ(0, buffer.ReadCFlexStringA(narrow));
        EXPECT_STREQ("keep", narrow);
    }
}

}  // namespace
