// Tests of the streams of a container (MapCommon/CFSStream.cpp): reads
// bounded by the used size, whole-string checks against damaged counts,
// writes bounded by the area of streams that are not the last, growth of
// the trailing stream, positions, and the typed encodings as stored bytes.
#include "MapCommon/CFSStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

// Checks the streams of a container file directly, with no buffer between, mostly against
// hand-written bytes. The usual path is to save a file with a bounded stream "A" and a trailing
// stream "B", then reopen it read-only and hand "B" to a lambda that reads and checks it; tests of
// writing and of mixed access keep the file open themselves. Streams are closed before their file
// throughout. Successful writes return 0 and refused ones 7, while reads, positioning and closing
// return 1 for success and 0 for failure.
typedef std::vector<uint8_t> Bytes;

class CFSStreamTest : public ::testing::Test {
protected:
    // Declared before path because path is built from it.
    TestTempFolder folder;
    std::string path = folder.file("s.cfs");

    // Saves streams "A" (reserved area of `areaA` bytes, holding dataA) and
    // "B" (trailing, holding dataB).
    void save(const Bytes &dataA, unsigned areaA, const Bytes &dataB) {
        CFSFile file;
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        CFSStream *a = nullptr, *b = nullptr;
        // "A" comes first and "B" is appended after it, which leaves "B" as the last stream, the
        // one that may grow without a reserved area.
        ASSERT_EQ(0, file.AppendNewStreamA(&a, "A", areaA));
        if (!dataA.empty()) {
            ASSERT_EQ(0, a->WriteBlock(dataA.data(), (unsigned)dataA.size()));
        }
        ASSERT_EQ(0, file.AppendNewStreamA(&b, "B", 0));
        if (!dataB.empty()) {
            ASSERT_EQ(0, b->WriteBlock(dataB.data(), (unsigned)dataB.size()));
        }
        ASSERT_EQ(1, file.CloseStream(a));
        ASSERT_EQ(1, file.CloseStream(b));
        ASSERT_EQ(1, file.Close());
    }
};

// Reads stream "B" of the saved file with the given reader.
template <class Reader>
void readB(const std::string &path, Reader reader) {
    // Opens, lends the stream to the reader and closes again. The readers use EXPECT, which does
    // not return early, so the closing steps run even when a check inside them fails.
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    CFSStream *s = nullptr;
    ASSERT_EQ(1, file.OpenStreamA(&s, "B"));
    reader(s);
    ASSERT_EQ(1, file.CloseStream(s));
    ASSERT_EQ(1, file.Close());
}

TEST_F(CFSStreamTest, ReadsStopAtTheUsedSize) {
    save({}, 0, {1, 2});
    readB(path, [](CFSStream *s) {
        uint8_t data[4] = {0};
        // Two bytes exist and four are wanted: the read fails as a whole and hands out no partial
        // result.
        EXPECT_EQ(0, s->ReadBlock(data, 4));
        // Starts at a value the test does not expect, so a call that stored nothing would be
        // caught.
        unsigned pos = 9;
        EXPECT_EQ(1, s->GetReadPos(&pos));
        EXPECT_EQ(0u, pos);  // unchanged by the failed read
        EXPECT_EQ(1, s->ReadBlock(data, 0));
        EXPECT_EQ(1, s->ReadBlock(data, 2));
        EXPECT_EQ(0, s->ReadByte(data));
        // Position 3 lies beyond the two used bytes. The refusal has no lasting effect, and the
        // next call moves to the second byte.
        EXPECT_EQ(0, s->SetReadPos(3));
        EXPECT_EQ(1, s->SetReadPos(1));
        EXPECT_EQ(1, s->ReadByte(data));
        EXPECT_EQ(2, data[0]);
    });
}

TEST_F(CFSStreamTest, StringsAreCheckedWhole) {
    struct Case {
        const char *what;
        Bytes stored;
        bool ok;
        std::u16string text;
    } const cases[] = {
        {"width 2", {2, 0, 0, 0, 2, 'h', 0, 'i', 0}, true, u"hi"},
        {"width 1 widened", {2, 0, 0, 0, 1, 0xE9, 'x'}, true, u"\u00e9x"},
        {"width 4 keeps the low 16 bits", {1, 0, 0, 0, 4, 0x34, 0x12, 0x01, 0x00}, true, u"\u1234"},
        {"empty", {0, 0, 0, 0, 2}, true, u""},
        {"width 3", {1, 0, 0, 0, 3, 'a', 0, 0}, false, u""},
        {"width 0", {1, 0, 0, 0, 0, 'a'}, false, u""},
        {"units beyond the used size", {4, 0, 0, 0, 2, 'a', 0}, false, u""},
        {"huge count", {0xFF, 0xFF, 0xFF, 0x7F, 2, 'a', 0}, false, u""},
        {"header cut short", {1, 0, 0, 0}, false, u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes data = c.stored;
        // Makes the end of the string visible: if the reader advances by the wrong number of
        // bytes, the int read next is not 0x12345678. For "hi" in width 2 the int starts at 5 + 4
        // = 9. With four units of width 2 announced, eight bytes are needed and even with this int
        // only six follow the header.
        data.insert(data.end(), {0x78, 0x56, 0x34, 0x12});  // an int after the string
        save({}, 0, data);
        readB(path, [&](CFSStream *s) {
            // Old content tells a replaced text from an untouched one; success with an empty
            // string must clear it, failure must keep it.
            CFlexStr<unsigned short> text(TestUnits(u"old").data());
            EXPECT_EQ(c.ok ? 1 : 0, s->ReadCFlexStringW(text));
            if (c.ok) {
                EXPECT_EQ(c.text, TestText(text));
                // The position advanced by the bytes the stored width takes.
                int after = 0;
                EXPECT_EQ(1, s->ReadInt(&after));
                EXPECT_EQ(0x12345678, after);
            } else {
                EXPECT_EQ(u"old", TestText(text));
                unsigned pos = 9;
                s->GetReadPos(&pos);
                // The header was already looked at when the damage was found, yet the position is
                // back at the start of the string.
                EXPECT_EQ(0u, pos);
            }
        });
    }
}

TEST_F(CFSStreamTest, EightBitStringsNarrowWideUnits) {
    // Two units, 0x0141 and 0x0042. Narrowing keeps the low bytes 0x41 and 0x42, so the high byte
    // of the first is dropped without an error.
    save({}, 0, {2, 0, 0, 0, 2, 0x41, 0x01, 0x42, 0x00});
    readB(path, [](CFSStream *s) {
        CFlexStr<char> text;
        EXPECT_EQ(1, s->ReadCFlexStringA(text));
        EXPECT_STREQ("AB", text);
    });
}

// A long is stored as a length byte followed by that many little-endian bytes. With nine bytes,
// the ninth may only repeat the sign: 0 after a small positive value and 0xFF after -1 are
// accepted, while 0x01, or 0x80 after an eighth byte of 0x7F, would not fit a long and fails.
TEST_F(CFSStreamTest, LongEncodings) {
    struct Case {
        const char *what;
        Bytes stored;
        bool ok;
        long value;
    } const cases[] = {
        {"4 bytes, zero-extended", {4, 1, 2, 3, 4}, true, 0x04030201},
        {"8 bytes", {8, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true, -2},
        {"9 bytes, sign byte 0", {9, 1, 0, 0, 0, 0, 0, 0, 0, 0}, true, 1},
        {"9 bytes, ninth 0x01", {9, 1, 0, 0, 0, 0, 0, 0, 0, 1}, false, 0},
        {"9 bytes, negative", {9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, true, -1},
        {"9 bytes, sign set but eighth clear", {9, 0, 0, 0, 0, 0, 0, 0, 0x7F, 0x80}, false, 0},
        {"length 0", {0}, false, 0},
        {"length 17", {17, 0}, false, 0},
        {"bytes missing", {8, 1, 2}, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case creates the file anew, so its bytes are the whole content of "B".
        save({}, 0, c.stored);
        readB(path, [&](CFSStream *s) {
            long value = 77;
            EXPECT_EQ(c.ok ? 1 : 0, s->ReadLong(&value));
            if (c.ok) {
                EXPECT_EQ(c.value, value);
            }
        });
    }
}

TEST_F(CFSStreamTest, TypedValuesRoundTrip) {
    {
        // The block ends with the file closed, before readB opens the same path.
        CFSFile file;
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        CFSStream *s = nullptr;
        ASSERT_EQ(0, file.AppendNewStreamA(&s, "B", 0));
        EXPECT_EQ(0, s->WriteByte(0x81));
        EXPECT_EQ(0, s->WriteWord(0xBEEF));
        // Too large for 32 bits, and negative, so both the width and the sign are put to the test.
        EXPECT_EQ(0, s->WriteLong(-1234567890123L));
        // 1.5 and -0.125 are exact in binary and short in decimal, which allows an exact
        // comparison after the trip through text.
        EXPECT_EQ(0, s->WriteFloat(1.5f, 6));
        EXPECT_EQ(0, s->WriteDouble(-0.125, 24));
        EXPECT_EQ(0, s->WriteFloatIEEE754(2.5f));
        EXPECT_EQ(0, s->WriteDoubleIEEE754(1e100));
        EXPECT_EQ(0, s->WriteCFlexStringA("8bit"));
        int items[3] = {1, -2, 3};
        EXPECT_EQ(0, s->WriteItems(items, 3, 4));
        EXPECT_EQ(0, s->WriteItems(nullptr, 0, 4));
        // A negative count and an item size of 0 are refused before anything is stored; the reader
        // below finds the end directly after the three items.
        EXPECT_EQ(7, s->WriteItems(items, -1, 4));
        EXPECT_EQ(7, s->WriteItems(items, 1, 0));
        ASSERT_EQ(1, file.CloseStream(s));
        ASSERT_EQ(1, file.Close());
    }
    readB(path, [](CFSStream *s) {
        unsigned char b = 0;
        unsigned short w = 0;
        long l = 0;
        float f = 0, fi = 0;
        double d = 0, di = 0;
        CFlexStr<char> text;
        int items[3] = {0};
        // The reads must follow the order of the writes: the stored values carry no type, so a
        // reader out of step would take one value's bytes for another's.
        EXPECT_EQ(1, s->ReadByte(&b));
        EXPECT_EQ(1, s->ReadWord(&w));
        EXPECT_EQ(1, s->ReadLong(&l));
        EXPECT_EQ(1, s->ReadFloat(&f));
        EXPECT_EQ(1, s->ReadDouble(&d));
        EXPECT_EQ(1, s->ReadFloatIEEE754(&fi));
        EXPECT_EQ(1, s->ReadDoubleIEEE754(&di));
        EXPECT_EQ(1, s->ReadCFlexStringA(text));
        EXPECT_EQ(1, s->ReadItems(items, 3, 4));
        EXPECT_EQ(1, s->ReadItems(items, 0, 4));
        // At the end a read of zero items succeeds but a read of one fails, the same rule as for
        // blocks.
        EXPECT_EQ(0, s->ReadItems(items, 1, 4));
        EXPECT_EQ(0x81, b);
        EXPECT_EQ(0xBEEF, w);
        EXPECT_EQ(-1234567890123L, l);
        EXPECT_EQ(1.5f, f);
        EXPECT_EQ(-0.125, d);
        EXPECT_EQ(2.5f, fi);
        EXPECT_EQ(1e100, di);
        EXPECT_STREQ("8bit", text);
        EXPECT_EQ(-2, items[1]);
    });
}

TEST_F(CFSStreamTest, DamagedNumberTextsFail) {
    // The text form of a number is a length byte and then that many characters. The last entry
    // promises five and has three.
    const Bytes cases[] = {
        {0},                 // length 0
        {64, '1'},           // length above 63
        {3, 'a', 'b', 'c'},  // not a number
        {5, '1', '.', '0'},  // cut short
    };
    for (const Bytes &stored : cases) {
        save({}, 0, stored);
        readB(path, [](CFSStream *s) {
            double d = 0;
            EXPECT_EQ(0, s->ReadDouble(&d));
            unsigned pos = 9;
            s->GetReadPos(&pos);
            // The length byte had to be read to find the damage, but a failed read puts the
            // position back before it.
            EXPECT_EQ(0u, pos);
        });
    }
}

TEST_F(CFSStreamTest, WritesStayInTheAreaOfEarlierStreams) {
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
    CFSStream *a = nullptr, *b = nullptr;
    ASSERT_EQ(0, file.AppendNewStreamA(&a, "A", 6));
    // Appending "B" turns the 6 bytes of "A" into a hard limit, since "A" is no longer the last
    // stream.
    ASSERT_EQ(0, file.AppendNewStreamA(&b, "B", 0));
    EXPECT_EQ(0, a->WriteDWord(1));
    EXPECT_EQ(7, a->WriteDWord(2));  // 8 bytes in an area of 6
    unsigned n = 0;
    EXPECT_EQ(1, a->GetDataSize(&n));
    EXPECT_EQ(4u, n);
    // The string needs 4 bytes of count, 1 of width and 1 for the unit. The count alone would not
    // fit either, and no part of it may be left behind, so the used size stays 4.
    EXPECT_EQ(7, a->WriteCFlexStringA("x"));  // 6 bytes, 2 left: nothing is written
    EXPECT_EQ(1, a->GetDataSize(&n));
    EXPECT_EQ(4u, n);
    EXPECT_EQ(0, a->SetWritePos(7));
    // The limit is the area and not the used size: 6 is allowed although only 4 bytes have been
    // written. A zero-length write at the very end is fine too.
    EXPECT_EQ(1, a->SetWritePos(6));
    EXPECT_EQ(0, a->WriteBlock("", 0));

    // The trailing stream grows; its T follows its data.
    EXPECT_EQ(0, b->WriteDWord(2));
    EXPECT_EQ(0, b->WriteDWord(3));
    // Moving past the 8 written bytes extends the used size to 10, and the byte written next lands
    // at offset 10 and makes it 11.
    EXPECT_EQ(1, b->SetWritePos(10));
    EXPECT_EQ(1, b->GetDataSize(&n));
    EXPECT_EQ(10u, n);
    EXPECT_EQ(0, b->WriteByte(9));

    // Empty keeps the area: the next write starts over.
    EXPECT_EQ(1, a->Empty());
    EXPECT_EQ(1, a->GetDataSize(&n));
    EXPECT_EQ(0u, n);
    // Would not fit after position 6, where the writes stood before, so this also shows that Empty
    // moved the write position back.
    EXPECT_EQ(0, a->WriteWord(0x0505));
    ASSERT_EQ(1, file.CloseStream(a));
    ASSERT_EQ(1, file.CloseStream(b));
    ASSERT_EQ(1, file.Close());

    readB(path, [](CFSStream *s) {
        uint8_t data[11] = {0};
        unsigned n = 0;
        EXPECT_EQ(1, s->GetDataSize(&n));
        EXPECT_EQ(11u, n);
        EXPECT_EQ(1, s->ReadBlock(data, 11));
        // Offsets 8 and 9 were skipped by SetWritePos and never written; they must read as zero.
        EXPECT_EQ(Bytes({2, 0, 0, 0, 3, 0, 0, 0, 0, 0, 9}), Bytes(data, data + 11));
    });
}

TEST_F(CFSStreamTest, InterleavedStreamsKeepTheirPositions) {
    save({1, 2, 3, 4, 5, 6, 7, 8}, 8, {11, 12, 13, 14, 15, 16, 17, 18});
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeReadWrite));
    CFSStream *a = nullptr, *b = nullptr;
    ASSERT_EQ(1, file.OpenStreamA(&a, "A"));
    ASSERT_EQ(1, file.OpenStreamA(&b, "B"));
    uint8_t x = 0, y = 0;
    // Both streams share one file, so alternating reads would mix up if a stream relied on the
    // file's position instead of keeping its own.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(1, a->ReadByte(&x));
        ASSERT_EQ(1, b->ReadByte(&y));
        EXPECT_EQ(1 + i, x);
        EXPECT_EQ(11 + i, y);
    }
    // Writing one stream between reads of the same stream.
    ASSERT_EQ(1, a->SetWritePos(0));
    ASSERT_EQ(0, a->WriteByte(99));
    ASSERT_EQ(1, a->ReadByte(&x));
    EXPECT_EQ(5, x);
    ASSERT_EQ(1, file.CloseStream(a));
    ASSERT_EQ(1, file.CloseStream(b));
    ASSERT_EQ(1, file.Close());
}

TEST_F(CFSStreamTest, WritesNeedAWritableFile) {
    save({}, 0, {1});
    readB(path, [](CFSStream *s) {
        EXPECT_EQ(0, s->IsWritable());
        // In a read-only file the data writes return 7, while moving, emptying and even asking for
        // the write position return 0.
        EXPECT_EQ(7, s->WriteByte(1));
        EXPECT_EQ(0, s->SetWritePos(0));
        EXPECT_EQ(0, s->Empty());
        unsigned pos = 0;
        EXPECT_EQ(0, s->GetWritePos(&pos));
    });
}

}  // namespace
