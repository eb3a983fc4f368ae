// Tests of the text-file layer (MapCommon/TFIO.cpp): encoding detection,
// decoding and encoding of every form, line ends, code pages, characters
// beyond U+FFFF, appending, and failures of the file underneath.
#include "MapCommon/TFIO.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/PlatFile.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestSizeLimit.h"
#include "tests/support/TestText.h"

namespace {

const unsigned int kNoMark = kTFIOEncodingNoMark;

// ASSERT macros return without a value, so they can be used only in a function returning void;
// that is why the write check sits in a helper of this shape.
void writeBytes(const std::string &path, const std::string &bytes) {
    ASSERT_TRUE(TestWriteFile(path, bytes));
}

std::string readBytes(const std::string &path) { return TestReadFile(path); }

// Every unit of an open read handle, through TFIO_ReadCharacter.
std::u16string readUnits(TFIOHandle *h) {
    std::u16string text;
    // Only the end flag finishes the loop, so a 0 unit inside the text would be collected like any
    // other.
    for (;;) {
        // Preset to values that differ from what the end of the text delivers (unit 0, flag not
        // 0), so the call has to write both outputs.
        unsigned short u = 0xEEEE;
        int end = -1;
        EXPECT_EQ(1, TFIO_ReadCharacter(h, &u, &end));
        if (end != 0) {
            EXPECT_EQ(0, u);
            break;
        }
        text.push_back(static_cast<char16_t>(u));
    }
    return text;
}

// Opens path with detection; the detected code goes to *code. Returns every
// unit, or "<open failed>".
std::u16string readText(const std::string &path, unsigned int *code, int codePage = 0) {
    TFIOHandle *h = TFIO_OpenForReadA(path.c_str(), code);
    if (h == nullptr) return u"<open failed>";
    // Set before the first character is read, because the page decides how 8-bit bytes are
    // decoded. Detection has already taken place in the open call and is not affected.
    if (codePage != 0) {
        EXPECT_EQ(1, TFIO_SetDefaultCodePage(h, codePage));
    }
    std::u16string text = readUnits(h);
    // Closing takes the address of the handle and sets it to null, which guards against using it
    // again.
    EXPECT_EQ(1, TFIO_Close(&h));
    EXPECT_EQ(nullptr, h);
    return text;
}

// One TFIO_ReadLine result.
struct Line {
    std::u16string text;
    // The end flag of the call: 0 for a line that was read, 1 for the closing call that finds no
    // more text.
    int end;
    bool operator==(const Line &o) const { return text == o.text && end == o.end; }
};

// Lets GoogleTest print readable lines when a comparison fails. It must stay in the namespace of
// Line to be found.
std::ostream &operator<<(std::ostream &os, const Line &line) {
    os << "{";
    for (char16_t u : line.text) {
        if (u >= 0x20 && u < 0x7F) {
            os << static_cast<char>(u);
        } else {
            os << "\\u" << std::hex << static_cast<unsigned>(u) << std::dec;
        }
    }
    return os << ", end " << line.end << "}";
}

// The lines of an open read handle up to and including the first that
// reports the end.
std::vector<Line> readLines(TFIOHandle *h, int nCapacityUnits = 20000) {
    std::vector<Line> lines;
    std::vector<unsigned short> buffer(nCapacityUnits, 0xEEEE);
    // The bound keeps a reader that never reports the end from hanging the test.
    for (int guard = 0; guard < 100000; ++guard) {
        int nUnits = -1, end = -1;
        EXPECT_EQ(1, TFIO_ReadLine(h, buffer.data(), nCapacityUnits, &nUnits, &end));
        // The count excludes the closing 0 unit, so it must stay below the capacity; the next
        // check then finds that 0 right behind the text.
        EXPECT_LT(nUnits, nCapacityUnits);
        EXPECT_EQ(0, buffer[nUnits]);
        // The call that reports the end is recorded as well, which is why the expected lists
        // finish with an empty line whose end is 1.
        lines.push_back({std::u16string(buffer.begin(), buffer.begin() + nUnits), end});
        if (end != 0) break;
    }
    return lines;
}

// Writes lines with TFIO_WriteLine in encoding (and code page) to path.
void writeLines(const std::string &path, unsigned int encoding,
                const std::vector<std::u16string> &lines, int codePage = 0) {
    TFIOHandle *h = TFIO_OpenForWriteA(path.c_str(), encoding);
    ASSERT_NE(h, nullptr);
    // The page has to be in place before the first line, since text is converted as it is written.
    if (codePage != 0) {
        ASSERT_EQ(1, TFIO_SetDefaultCodePage(h, codePage));
    }
    for (const std::u16string &line : lines)
        ASSERT_EQ(1, TFIO_WriteLine(h, TestUnits(line).data()));
    // Closing is checked because text may still be waiting in the buffer, and a late write failure
    // is reported only here.
    ASSERT_EQ(1, TFIO_Close(&h));
}

// Writes units one by one with TFIO_WriteCharacter and closes.
std::string writeUnits(const std::string &path, unsigned int encoding,
                       const std::u16string &units) {
    TFIOHandle *h = TFIO_OpenForWriteA(path.c_str(), encoding);
    EXPECT_NE(h, nullptr);
    if (h == nullptr) return "<open failed>";
    // Passes single units, so a surrogate pair arrives in two calls and the writer has to hold the
    // first half until it sees the next.
    for (char16_t u : units) EXPECT_EQ(1, TFIO_WriteCharacter(h, u));
    EXPECT_EQ(1, TFIO_Close(&h));
    return readBytes(path);
}

class TFIO : public ::testing::Test {
protected:
    TestTempFolder folder;
    // One test lists the folder and expects exactly the name "text", so the name matters. The
    // folder must be declared first because path is built from it.
    std::string path = folder.file("text");
    void TearDown() override { PlatFile_ClearFaults(); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Detection and decoding

TEST_F(TFIO, DetectsTheEncodingAndDecodes) {
    struct Case {
        const char *what;
        std::string bytes;
        // The code is 0 for 8-bit text, 1 for UTF-8, 2 and 4 for UTF-16LE and BE, 8 and 16 for
        // UTF-32LE and BE; 32 is added when the form was recognised without a mark.
        unsigned int code;
        // In the case with zeros on both sides, the bytes 00 01 0A 00 read as U+0100 and a line
        // feed in little-endian order but as U+0001 and U+0A00 in big-endian order. The line end
        // decides.
        std::u16string text;
    } const cases[] = {
        {"empty file", "", 0, u""},
        {"one byte", "a", 0, u"a"},
        {"UTF-16LE mark alone", "\xFF\xFE", 2, u""},
        {"UTF-16BE mark alone", "\xFE\xFF", 4, u""},
        {"UTF-16LE mark and text", std::string("\xFF\xFEh\0i\0", 6), 2, u"hi"},
        {"UTF-16BE mark and text", std::string("\xFE\xFF\0h\0i", 6), 4, u"hi"},
        {"UTF-32LE mark", std::string("\xFF\xFE\0\0h\0\0\0", 8), 8, u"h"},
        {"UTF-32BE mark", std::string("\0\0\xFE\xFF\0\0\0h", 8), 16, u"h"},
        {"UTF-8 mark", "\xEF\xBB\xBFh\xC3\xA9", 1, u"h\u00E9"},
        {"UTF-8 mark with ASCII only", "\xEF\xBB\xBFhi", 1, u"hi"},
        {"3-byte file FF FE 00 is a UTF-32LE mark", std::string("\xFF\xFE\0", 3), 8, u""},
        {"2-byte ASCII file", "ab", 0, u"ab"},
        {"ASCII", "plain text\r\n", 0, u"plain text\r\n"},
        {"UTF-8 without mark", "caf\xC3\xA9", 1 + 32, u"caf\u00E9"},
        {"UTF-8 four-byte sequence", "x\xF0\x9F\x98\x80y", 1 + 32, u"x\U0001F600y"},
        {"Latin-1 e-acute", "caf\xE9 ok", 0, u"caf\u00E9 ok"},
        {"invalid UTF-8 is 8-bit", "\xC3\xA9\xFF", 0, u"\u00C3\u00A9\u00FF"},
        {"UTF-8 cut off by the end is ignored", "\xC3\xA9\xC3", 1 + 32, u"\u00E9\u00C3"},
        {"UTF-16LE without mark", std::string("h\0i\0", 4), 2 + 32, u"hi"},
        {"UTF-16BE without mark", std::string("\0h\0i", 4), 4 + 32, u"hi"},
        {"UTF-16LE, zeros on both sides, LE line end", std::string("\0\x01\x0A\0", 4), 2 + 32,
         u"\u0100\n"},
        {"UTF-32LE without mark", std::string("h\0\0\0i\0\0\0", 8), 8 + 32, u"hi"},
        {"UTF-32BE without mark", std::string("\0\0\0h\0\0\0i", 8), 16 + 32, u"hi"},
        {"UTF-32LE beyond U+FFFF", std::string("\xFF\xFE\0\0\x00\xF6\x01\x00", 8), 8,
         u"\U0001F600"},
        {"UTF-32BE beyond U+FFFF", std::string("\0\0\xFE\xFF\x00\x01\xF6\x00", 8), 16,
         u"\U0001F600"},
        {"UTF-16LE pair passes through", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), 2,
         u"\U0001F600"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, c.bytes);
        // No valid code is 999, so an open call that leaves the code unset fails the check below.
        // The text is read first because that call fills in the code.
        unsigned int code = 999;
        EXPECT_EQ(c.text, readText(path, &code));
        EXPECT_EQ(c.code, code);
    }
}

TEST_F(TFIO, DetectionReadsChunksUpTo512KiB) {
    struct Case {
        const char *what;
        // The e-acute is the only sign of UTF-8 in the file, so the result depends on whether
        // detection reads that far. At 4088 bytes a chunk, offset 10000 lies in the third one.
        size_t nAsciiBefore;  // ASCII bytes before the e-acute C3 A9
        unsigned int code;
    } const cases[] = {
        {"in the third chunk", 10000, 1 + 32},
        {"just inside the limit", 0x80000 - 4088 + 10, 1 + 32},
        {"beyond 512 KiB", 0x80000 + 4088, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes(c.nAsciiBefore, 'a');
        bytes += "\xC3\xA9z";
        writeBytes(path, bytes);
        unsigned int code = 999;
        std::u16string text = readText(path, &code);
        EXPECT_EQ(c.code, code);
        ASSERT_GE(text.size(), 3u);
        // Each ASCII byte gives one unit in either encoding, so the byte offset is also the unit
        // offset and the tail starts at the e-acute.
        std::u16string tail = text.substr(c.nAsciiBefore);
        // Beyond the limit the file counts as 8-bit, and C3 A9 then reads as two separate units.
        EXPECT_EQ(code == 0 ? u"\u00C3\u00A9z" : u"\u00E9z", tail);
    }
}

TEST_F(TFIO, SequencesAcrossTheBufferEdgeStayWhole) {
    // The reader's buffer holds 4088 bytes: put sequences across every
    // position near its edge.
    for (size_t nBefore = 4080; nBefore < 4092; ++nBefore) {
        SCOPED_TRACE(nBefore);
        std::string bytes =
            "\xEF\xBB\xBF" + std::string(nBefore, 'a') + "\xF0\x9F\x98\x80\xE2\x82\xAC\r\nz";
        writeBytes(path, bytes);
        TFIOHandle *h = TFIO_OpenForReadA(path.c_str(), nullptr);
        ASSERT_NE(h, nullptr);
        std::vector<Line> lines = readLines(h);
        TFIO_Close(&h);
        std::vector<Line> expected = {
            {std::u16string(nBefore, u'a') + u"\U0001F600\u20AC", 0}, {u"z", 0}, {u"", 1}};
        EXPECT_EQ(expected, lines);
    }
}

TEST_F(TFIO, DamagedInputReadsWithoutFailing) {
    struct Case {
        const char *what;
        std::string bytes;
        // A UTF-8 byte that fits no sequence becomes a unit of its own value, so E2 82 cut off at
        // the end gives U+00E2 and U+0082. An incomplete last unit of UTF-16 or UTF-32 is dropped.
        // The value 0x110041 keeps only 0x0041.
        std::u16string text;
    } const cases[] = {
        {"UTF-8 sequence cut off at the end", "\xEF\xBB\xBF\x61\xE2\x82", u"a\u00E2\u0082"},
        {"UTF-8 invalid lead bytes", "\xEF\xBB\xBF\xFF\xC0\x80z", u"\u00FF\u00C0\u0080z"},
        {"UTF-8 four-byte lead without continuations", "\xEF\xBB\xBF\xF0z", u"\u00F0z"},
        {"UTF-8 encoded surrogate", "\xEF\xBB\xBF\xED\xA0\xBD", u"\xD83D"},
        {"UTF-16 odd byte at the end", std::string("\xFF\xFE\x61\0b", 5), u"a"},
        {"UTF-16BE odd byte at the end", std::string("\xFE\xFF\0a\0", 5), u"a"},
        {"UTF-32 partial unit", std::string("\xFF\xFE\0\0\x61\0\0\0b\0", 10), u"a"},
        {"UTF-32 above U+10FFFF keeps the low 16 bits", std::string("\xFF\xFE\0\0\x41\0\x11\0", 8),
         u"A"},
        {"UTF-32 surrogate values pass through", std::string("\xFF\xFE\0\0\x3D\xD8\0\0", 8),
         u"\xD83D"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, c.bytes);
        unsigned int code = 999;
        EXPECT_EQ(c.text, readText(path, &code));
    }
}

// ---------------------------------------------------------------------------
// Lines

TEST_F(TFIO, LineEndsOfEveryKind) {
    struct Case {
        const char *what;
        std::string bytes;
        // A last line without a break is still returned with end 0; the end comes with the call
        // after it. A CR that ends the file with no text before it on its line gives no empty
        // line, only the end.
        std::vector<Line> lines;
    } const cases[] = {
        {"CR LF", "a\r\nb", {{u"a", 0}, {u"b", 0}, {u"", 1}}},
        {"CR", "a\rb", {{u"a", 0}, {u"b", 0}, {u"", 1}}},
        {"LF", "a\nb", {{u"a", 0}, {u"b", 0}, {u"", 1}}},
        {"LF CR is two ends", "a\n\rb", {{u"a", 0}, {u"", 0}, {u"b", 0}, {u"", 1}}},
        {"final line end", "a\r\n", {{u"a", 0}, {u"", 1}}},
        {"empty lines", "\n\n", {{u"", 0}, {u"", 0}, {u"", 1}}},
        {"empty file", "", {{u"", 1}}},
        {"CR after text at the end", "a\r", {{u"a", 0}, {u"", 1}}},
        {"lone CR at the end reports the end", "a\n\r", {{u"a", 0}, {u"", 1}}},
        {"file of one CR", "\r", {{u"", 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(path, c.bytes);
        TFIOHandle *h = TFIO_OpenForReadA(path.c_str(), nullptr);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(c.lines, readLines(h));
        TFIO_Close(&h);
    }
}

TEST_F(TFIO, CRBeforeACharacterBeyondTheBMPKeepsThePair) {
    // In these forms the character is stored as one sequence or one 32-bit unit but is delivered
    // as two units. After the CR the reader has to look ahead for an LF, and neither of the two
    // units it finds there may be lost.
    for (unsigned int encoding : {1u, 8u, 16u}) {
        SCOPED_TRACE(encoding);
        writeUnits(path, encoding, u"a\r\U0001F600b");
        TFIOHandle *h = TFIO_OpenForReadA(path.c_str(), nullptr);
        ASSERT_NE(h, nullptr);
        std::vector<Line> expected = {{u"a", 0}, {u"\U0001F600b", 0}, {u"", 1}};
        EXPECT_EQ(expected, readLines(h));
        TFIO_Close(&h);
    }
}

TEST_F(TFIO, LongLineIsCutAtTheCapacity) {
    writeBytes(path, "abcdef\r\nxy\nlast");
    TFIOHandle *h = TFIO_OpenForReadA(path.c_str(), nullptr);
    ASSERT_NE(h, nullptr);
    // A capacity of 4 leaves room for three units and the closing 0. The rest of a cut line is
    // skipped, not returned next: after "abc" comes "xy", not "def".
    std::vector<Line> expected = {{u"abc", 0}, {u"xy", 0}, {u"las", 0}, {u"", 1}};
    EXPECT_EQ(expected, readLines(h, 4));
    TFIO_Close(&h);

    // A capacity of 1 stores nothing but still moves line by line.
    h = TFIO_OpenForReadA(path.c_str(), nullptr);
    ASSERT_NE(h, nullptr);
    expected = {{u"", 0}, {u"", 0}, {u"", 0}, {u"", 1}};
    EXPECT_EQ(expected, readLines(h, 1));
    TFIO_Close(&h);
}

TEST_F(TFIO, ReadAllStopsAtTheCapacity) {
    writeBytes(path, "ab\r\ncd");
    TFIOHandle *h = TFIO_OpenForReadA(path.c_str(), nullptr);
    ASSERT_NE(h, nullptr);
    unsigned short buffer[8];
    int nUnits = -1;
    // Reading everything does not interpret line ends: the CR is stored as the third unit, and the
    // LF stays behind to start the next call's text.
    EXPECT_EQ(1, TFIO_ReadAll(h, buffer, 4, &nUnits));
    EXPECT_EQ(3, nUnits);
    EXPECT_EQ(u"ab\r", TestText(buffer));
    EXPECT_EQ(1, TFIO_ReadAll(h, buffer, 8, &nUnits));
    EXPECT_EQ(u"\ncd", TestText(buffer));
    // At the end of the file the call still succeeds and signals the end by a count of 0.
    EXPECT_EQ(1, TFIO_ReadAll(h, buffer, 8, &nUnits));
    EXPECT_EQ(0, nUnits);
    TFIO_Close(&h);
}

// ---------------------------------------------------------------------------
// Writing

TEST_F(TFIO, RoundTripsEveryEncoding) {
    // A long line crosses the writer's and the reader's buffers several
    // times at shifting offsets.
    std::u16string longLine;
    // One round of three characters takes 7 bytes in UTF-8, 8 in UTF-16 and 12 in UTF-32, so 1000
    // rounds give 7000 to 12000 bytes, more than the reader's buffer of 4088. The 4000 units fit
    // the default capacity of readLines.
    for (int i = 0; i < 3000; ++i)
        longLine += (i % 3 == 0) ? u"\U0001F600" : (i % 3 == 1 ? u"\u00E9" : u"x");
    const std::vector<std::u16string> unicodeLines = {u"first \u20AC", u"", longLine,
                                                      u"\U00010000\U0010FFFF", u"end"};
    // The 8-bit form without a code page can hold only values up to U+00FF. The e-acute in front
    // of a line break is no valid UTF-8, so detection settles on code 0.
    const std::vector<std::u16string> latinLines = {u"caf\u00E9", u"", u"na\u00EFve \u00FF"};
    struct Case {
        unsigned int encoding;
        const std::vector<std::u16string> *lines;
    } const cases[] = {
        {0, &latinLines},        {1, &unicodeLines},  {1 + 32, &unicodeLines},  {2, &unicodeLines},
        {2 + 32, &unicodeLines}, {4, &unicodeLines},  {4 + 32, &unicodeLines},  {8, &unicodeLines},
        {8 + 32, &unicodeLines}, {16, &unicodeLines}, {16 + 32, &unicodeLines},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.encoding);
        writeLines(path, c.encoding, *c.lines);
        unsigned int code = 999;
        TFIOHandle *h = TFIO_OpenForReadA(path.c_str(), &code);
        ASSERT_NE(h, nullptr);
        // The detected code must match the written one including the 32, so a mark that is missing
        // or written uninvited is noticed too.
        EXPECT_EQ(c.encoding, code);
        std::vector<Line> expected;
        for (const std::u16string &line : *c.lines) expected.push_back({line, 0});
        expected.push_back({u"", 1});
        EXPECT_EQ(expected, readLines(h));
        TFIO_Close(&h);
    }
}

TEST_F(TFIO, WritesMarksAndUnitsInEveryForm) {
    struct Case {
        unsigned int encoding;
        std::u16string units;
        // The pair D83D DE00 stands for 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600, which UTF-32BE
        // stores as 00 01 F6 00. In the case of two high halves in a row, the first goes out alone
        // as ED A0 BD and the second pairs with DE00.
        std::string bytes;
    } const cases[] = {
        {0, u"h\u00E9\u0141", "h\xE9\x41"},  // code page 0 keeps the low byte
        {1, u"h", "\xEF\xBB\xBFh"},
        {1 + 32, u"h\u20AC", "h\xE2\x82\xAC"},
        {2, u"h\U0001F600", std::string("\xFF\xFEh\0\x3D\xD8\x00\xDE", 8)},
        {4, u"h", std::string("\xFE\xFF\0h", 4)},
        {4 + 32, u"\U0001F600", std::string("\xD8\x3D\xDE\x00", 4)},
        {8, u"h", std::string("\xFF\xFE\0\0h\0\0\0", 8)},
        {16, u"h", std::string("\0\0\xFE\xFF\0\0\0h", 8)},
        // Pairs to UTF-8 and UTF-32 become one sequence or one unit.
        {1 + 32, u"\U0001F600", "\xF0\x9F\x98\x80"},
        {8 + 32, u"\U0001F600", std::string("\x00\xF6\x01\x00", 4)},
        {16 + 32, u"\U0001F600", std::string("\x00\x01\xF6\x00", 4)},
        // A high surrogate without its partner goes out alone, also at the close.
        {1 + 32, u"\xD83D\x41", "\xED\xA0\xBD\x41"},
        {1 + 32, u"\xD83D", "\xED\xA0\xBD"},
        {1 + 32, u"\xD83D\xD83D\xDE00", "\xED\xA0\xBD\xF0\x9F\x98\x80"},
        {1 + 32, u"\xDE00", "\xED\xB8\x80"},
        {8 + 32, u"\xD83D\x41", std::string("\x3D\xD8\0\0\x41\0\0\0", 8)},
        {16 + 32, u"\xD83D", std::string("\0\0\xD8\x3D", 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.encoding);
        EXPECT_EQ(c.bytes, writeUnits(path, c.encoding, c.units));
    }
}

TEST_F(TFIO, WriteLineOwesTheLineBreak) {
    TFIOHandle *h = TFIO_OpenForWriteA(path.c_str(), 0);
    ASSERT_NE(h, nullptr);
    // Text is written up to its first line break, so only "x" goes out, and a CR LF is owed. The
    // next write of any kind pays it first, which is how the file ends without a break.
    EXPECT_EQ(1, TFIO_WriteLine(h, TestUnits(u"x\ny").data()));
    EXPECT_EQ(1, TFIO_WriteLine(h, TestUnits(u"a\rb").data()));
    // Pays the break owed by "a" and then writes its text as it stands, LF included. It leaves
    // nothing owed, so "s2" follows directly.
    EXPECT_EQ(1, TFIO_WriteString(h, TestUnits(u"s1\n").data()));
    EXPECT_EQ(1, TFIO_WriteString(h, TestUnits(u"s2").data()));
    // An empty line adds no text and nothing was owed, but it leaves a break owed, which the
    // character "c" then pays.
    EXPECT_EQ(1, TFIO_WriteLine(h, TestUnits(u"").data()));
    EXPECT_EQ(1, TFIO_WriteCharacter(h, u'c'));
    EXPECT_EQ(1, TFIO_WriteLine(h, TestUnits(u"last").data()));
    EXPECT_EQ(1, TFIO_Close(&h));
    EXPECT_EQ("x\r\na\r\ns1\ns2\r\nclast", readBytes(path)) << "no line end at the end";
}

// ---------------------------------------------------------------------------
// Code pages

TEST_F(TFIO, CodePagesConvertBothWays) {
    struct Case {
        // The page decides what a byte means: A4 stays U+00A4 in pages 0 and 1 but is the euro
        // sign in page 15, while page 19 has the euro sign at 80.
        int codePage;
        std::string bytes;
        std::u16string text;
    } const cases[] = {
        {0, "\x80\xA4\xE9", u"\u0080\u00A4\u00E9"},
        {1, "\x80\xA4\xE9", u"\u0080\u00A4\u00E9"},
        {19, "\x80\x92\xE9", u"\u20AC\u2019\u00E9"},
        {15, "\xA4\xA6\xE9", u"\u20AC\u0160\u00E9"},
        {5, "\xB4\xD0", u"\u0414\u0430"},
        {2, "\xA3\xE8", u"\u0141\u010D"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codePage);
        writeBytes(path, c.bytes);
        unsigned int code = 999;
        EXPECT_EQ(c.text, readText(path, &code, c.codePage));
        // Choosing a page does not alter what detection reports; the file remains plain 8-bit
        // text.
        EXPECT_EQ(0u, code);
        // Writing in the same page gives the same bytes back.
        writeLines(path, 0, {c.text}, c.codePage);
        // The files hold a single line, and the break after it is never written, so the bytes can
        // be compared exactly.
        EXPECT_EQ(c.bytes, readBytes(path));
    }
}

TEST_F(TFIO, UnitsAPageLacksBecomeQuestionMarks) {
    struct Case {
        // Some characters have a plain substitute, tried before the question mark: the hyphen
        // U+2010 becomes "-" and the quote U+2019 becomes an apostrophe. Page 19 contains the euro
        // sign, so there it keeps its own byte.
        int codePage;
        std::u16string text;
        std::string bytes;
    } const cases[] = {
        {5, u"\u00E9\u2010\u2019", "?-'"},  // e-acute is no letter of ISO-8859-5
        {15, u"\u00A4\u0414", "??"},        // ISO-8859-15 replaced the currency sign
        {1, u"\u0414\u2019", "?'"},
        {19, u"\u0414\u20AC", "?\x80"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codePage);
        writeLines(path, 0, {c.text}, c.codePage);
        EXPECT_EQ(c.bytes, readBytes(path));
    }
}

TEST_F(TFIO, CodePageMustBeKnown) {
    writeBytes(path, "x");
    TFIOHandle *h = TFIO_OpenForReadA(path.c_str(), nullptr);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(0, TFIO_GetDefaultCodePage(h));
    // The list has to end with 19: the loop after it expects the last accepted page to remain in
    // force when an unknown number is refused.
    for (int codePage : {0, 1, 2, 11, 13, 16, 19}) {
        EXPECT_EQ(1, TFIO_SetDefaultCodePage(h, codePage)) << codePage;
        EXPECT_EQ(codePage, TFIO_GetDefaultCodePage(h));
    }
    for (int codePage : {-1, 12, 17, 18, 20, 1252}) {
        EXPECT_EQ(0, TFIO_SetDefaultCodePage(h, codePage)) << codePage;
        EXPECT_EQ(19, TFIO_GetDefaultCodePage(h));
    }
    TFIO_Close(&h);
    EXPECT_EQ(0, TFIO_SetDefaultCodePage(nullptr, 1));
    EXPECT_EQ(0, TFIO_GetDefaultCodePage(nullptr));
}

// ---------------------------------------------------------------------------
// Opening forms, appending, raw reading

TEST_F(TFIO, AppendKeepsTheFilesEncoding) {
    for (unsigned int encoding : {2u, 4u + 32u, 16u, 1u}) {
        SCOPED_TRACE(encoding);
        writeLines(path, encoding, {u"one\u00E9", u""});  // ends with a line break
        // Takes no encoding, as the form is found from the file. For 4 + 32 there is no mark, so
        // it has to be detected from the text.
        TFIOHandle *h = TFIO_OpenForAppendA(path.c_str());
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(1, TFIO_WriteLine(h, TestUnits(u"two\U0001F600").data()));
        EXPECT_EQ(1, TFIO_Close(&h));
        unsigned int code = 999;
        h = TFIO_OpenForReadA(path.c_str(), &code);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(encoding, code);
        std::vector<Line> expected = {{u"one\u00E9", 0}, {u"two\U0001F600", 0}, {u"", 1}};
        EXPECT_EQ(expected, readLines(h));
        TFIO_Close(&h);
    }
    EXPECT_EQ(nullptr, TFIO_OpenForAppendA(folder.file("missing").c_str()));
    EXPECT_NE(0, access(folder.file("missing").c_str(), F_OK)) << "appending creates nothing";
}

TEST_F(TFIO, ExportsArePrivateAndRewritesKeepTheMode) {
    // With this mask an ordinary new file could get mode 0644, so finding 0600 proves that the
    // text layer restricts the mode itself.
    TestUmask mask(022);
    TFIOHandle *h = TFIO_OpenForWriteA(path.c_str(), kTFIOEncodingUTF8);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(1, TFIO_WriteLine(h, TestUnits(u"private words").data()));
    EXPECT_EQ(1, TFIO_Close(&h));
    EXPECT_EQ(0600, TestFileMode(path)) << "a new text file";
    // A mode different from the default for new files, so that the rewrite must carry it over and
    // cannot pass by creating another private file.
    ASSERT_EQ(0, chmod(path.c_str(), 0640));
    h = TFIO_OpenForWriteA(path.c_str(), kTFIOEncodingUTF8);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(1, TFIO_Close(&h));
    EXPECT_EQ(0640, TestFileMode(path));
}

// A text file (an export) replaces the previous one only when all of it
// was written: cut short at any byte by a full disk, the previous export
// stays whole. A link planted at its name is replaced, never written
// through.
TEST_F(TFIO, ExportCutShortKeepsThePreviousAndALinkAtTheNameIsReplaced) {
    auto exportLines = [this](const std::u16string &line, int nLines) {
        TFIOHandle *h = TFIO_OpenForWriteA(path.c_str(), kTFIOEncodingUTF16LE);
        if (h == nullptr) return false;
        bool ok = true;
        // The call stands before "&& ok" so that later lines are still attempted after one has
        // failed; one failure nevertheless makes the result false for good.
        for (int i = 0; i < nLines; ++i) ok = TFIO_WriteLine(h, TestUnits(line).data()) == 1 && ok;
        // Closing comes first in the expression, so it runs even when a line failed. The other way
        // round, the handle would leak.
        return TFIO_Close(&h) == 1 && ok;
    };
    ASSERT_TRUE(exportLines(u"previous", 3));
    const std::string previous = TestReadFile(path);
    TestSizeLimitRun run = TestSaveUnderSizeLimits(
        100000, [&] { return exportLines(u"a longer line of the new export", 20); },
        [&](long long n, bool saved) -> std::string {
            std::string wrong;
            // Exactly one file may remain, whatever the outcome; a leftover of the unfinished
            // export would appear as a second name.
            if (TestFilesIn(folder.path()) != std::set<std::string>{"text"})
                wrong += "files left behind; ";
            // A run that reports success must have left exactly n bytes, so a truncated file
            // cannot pass as saved.
            if (saved && (long long)TestReadFile(path).size() != n) wrong += "not whole; ";
            if (!saved && TestReadFile(path) != previous) wrong += "previous export changed; ";
            return wrong;
        });
    ASSERT_TRUE(run.ran);
    EXPECT_EQ("", run.complaints);
    // The old text takes 28 units or 56 bytes, the new one 658 units or 1316 bytes. Passing the
    // old size shows that the exports were really cut both below and above it.
    EXPECT_GT(run.nSaved, (long long)previous.size());

    ASSERT_TRUE(TestWriteFile(folder.file("victim"), "precious"));
    // The name must be free before the link can be created there.
    ASSERT_EQ(0, unlink(path.c_str()));
    ASSERT_EQ(0, symlink(folder.file("victim").c_str(), path.c_str()));
    ASSERT_TRUE(exportLines(u"new", 1));
    struct stat st;
    // Uses lstat because stat would follow a link and describe the victim, which is a regular file
    // too, so the check would prove nothing.
    ASSERT_EQ(0, lstat(path.c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0600u, st.st_mode & 07777);
    EXPECT_EQ("precious", TestReadFile(folder.file("victim")));
}

TEST_F(TFIO, WidePathForms) {
    std::u16string name =
        std::u16string(folder.path().begin(), folder.path().end()) + u"/t\u00E9xt";
    auto widePath = TestUnits(name);
    TFIOHandle *h = TFIO_OpenForWrite(widePath.data(), 2);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(1, TFIO_WriteLine(h, TestUnits(u"a").data()));
    EXPECT_EQ(1, TFIO_Close(&h));
    h = TFIO_OpenForAppend(widePath.data());
    ASSERT_NE(h, nullptr);
    // No break was owed by the closed file, so "b" lands directly after "a". The bytes checked
    // below also show that appending adds no second mark.
    EXPECT_EQ(1, TFIO_WriteString(h, TestUnits(u"b").data()));
    EXPECT_EQ(1, TFIO_Close(&h));
    // Opens the name by its UTF-8 bytes, which shows how the 16-bit path was converted: the unit
    // 00E9 became C3 A9.
    EXPECT_EQ(std::string("\xFF\xFE\x61\0b\0", 6), readBytes(folder.file("t\xC3\xA9xt")));
    unsigned int code = 0;
    h = TFIO_OpenForRead(widePath.data(), &code);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(2u, code);
    EXPECT_EQ(u"ab", readUnits(h));
    TFIO_Close(&h);

    // Paths whose UTF-8 form is too long are refused: 263 bytes for reading
    // and writing, 255 for appending.
    std::u16string dir = std::u16string(folder.path().begin(), folder.path().end()) + u"/";
    // One byte over the limit for reading and writing; the folder's path is ASCII, so units and
    // bytes agree. The append limit is lower and is likewise exceeded by one byte.
    std::u16string longName = dir + std::u16string(264 - dir.size(), u'n');  // 264 bytes
    EXPECT_EQ(nullptr, TFIO_OpenForWrite(TestUnits(longName).data(), 2));
    EXPECT_EQ(nullptr, TFIO_OpenForRead(TestUnits(longName).data(), nullptr));
    std::u16string appendName = dir + std::u16string(256 - dir.size(), u'n');  // 256 bytes
    EXPECT_EQ(nullptr, TFIO_OpenForAppend(TestUnits(appendName).data()));
    EXPECT_EQ(nullptr, TFIO_OpenForRead(nullptr, nullptr));
}

TEST_F(TFIO, FileHandleFormsLeaveTheFileToTheCallerOnFailure) {
    writeBytes(path, "abc");
    PlatFile *file = PlatFile_Open(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    // Opening on an existing file has to move within it, so a failing seek makes the open fail
    // after the file was already handed in.
    PlatFile_InjectFault(kPlatFileOpSeek, 1, EIO);
    EXPECT_EQ(nullptr, TFIO_OpenForReadWithFileHandle(file, nullptr));
    // The file is still open and usable.
    unsigned int code = 999;
    // The same file is passed again, which works only if the failed attempt neither closed it nor
    // left it unusable. After a success the handle takes it over, so TFIO_Close is the only close
    // here.
    TFIOHandle *h = TFIO_OpenForReadWithFileHandle(file, &code);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(0u, code);
    EXPECT_EQ(u"abc", readUnits(h));
    EXPECT_EQ(1, TFIO_Close(&h));

    file = PlatFile_Open(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // The refused call must leave the file untouched as well: the bytes checked at the end begin
    // with the mark of the second attempt.
    EXPECT_EQ(nullptr, TFIO_OpenForWriteWithFileHandle(file, 3)) << "no such encoding";
    h = TFIO_OpenForWriteWithFileHandle(file, 4);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(1, TFIO_WriteString(h, TestUnits(u"h").data()));
    EXPECT_EQ(1, TFIO_Close(&h));
    EXPECT_EQ(std::string("\xFE\xFF\0h", 4), readBytes(path));
}

TEST_F(TFIO, RawReadStartsAtTheReadersPosition) {
    writeBytes(path, "\xEF\xBB\xBF\x61\x62\ncd\xC3\xA9");
    TFIOHandle *h = TFIO_OpenForReadA(path.c_str(), nullptr);
    ASSERT_NE(h, nullptr);
    // The file has 10 bytes, and the 3 of the mark count as read.
    EXPECT_EQ(7, TFIO_NumOfBytesUnread(h));
    std::vector<unsigned short> line(16);
    int nUnits = 0, end = 0;
    EXPECT_EQ(1, TFIO_ReadLine(h, line.data(), 16, &nUnits, &end));
    EXPECT_EQ(u"ab", TestText(line.data()));
    // The line took "ab" and the LF, 3 bytes. Bytes that are already buffered but not yet
    // delivered count as unread, so 4 remain.
    EXPECT_EQ(4, TFIO_NumOfBytesUnread(h));

    char raw[3];
    int nBytes = -1;
    // Raw reading keeps one byte of the array for a closing 0, so a size of 3 delivers "cd". It
    // stops just before C3 A9, and decoding then finds that sequence whole.
    EXPECT_EQ(1, TFIO_ReadAllRaw(h, raw, sizeof raw, &nBytes));
    EXPECT_EQ(2, nBytes);
    EXPECT_EQ(std::string("cd"), raw);
    EXPECT_EQ(2, TFIO_NumOfBytesUnread(h));
    // Decoding goes on after the raw bytes.
    EXPECT_EQ(u"\u00E9", readUnits(h));
    EXPECT_EQ(0, TFIO_NumOfBytesUnread(h));
    TFIO_Close(&h);
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(TFIO, FailedMarkWriteRemovesTheFile) {
    // The mark is written while the file is being opened, so a disk that is full at that moment
    // shows as a failed open and must leave no file behind.
    PlatFile_InjectFault(kPlatFileOpWrite, 1, ENOSPC);
    EXPECT_EQ(nullptr, TFIO_OpenForWriteA(path.c_str(), 1));
    EXPECT_NE(0, access(path.c_str(), F_OK));
    // No mark, nothing to fail.
    PlatFile_InjectFault(kPlatFileOpWrite, 1, ENOSPC);
    TFIOHandle *h = TFIO_OpenForWriteA(path.c_str(), 1 + 32);
    EXPECT_NE(h, nullptr);
    // The fault was never reached, as opening without a mark writes nothing. It is disarmed before
    // the close, which could otherwise run into it.
    PlatFile_ClearFaults();
    TFIO_Close(&h);
}

TEST_F(TFIO, WriteFailuresAreReported) {
    // The short line, its break and this line make 2 + 4 + 6000 bytes. One full buffer goes out
    // during the second TFIO_WriteLine as write 1, and the rest follows at the flush as write 2.
    const std::u16string kLong(3000, u'x');  // 6000 bytes in UTF-16: one full buffer
    struct Case {
        const char *what;
        PlatFileOp op;
        int nth;
        int writeLineOK;  // result of the second TFIO_WriteLine
        // In the first case the flush succeeds although an earlier write failed, so its result
        // alone does not prove the file whole. The close remembers the failure.
        int flushOK;      // result of TFIO_FlushBuffer
    } const cases[] = {
        {"write of a full buffer", kPlatFileOpWrite, 1, 0, 1},
        {"write at the flush", kPlatFileOpWrite, 2, 1, 0},
        {"flush", kPlatFileOpFlush, 1, 1, 0},
        {"close", kPlatFileOpClose, 1, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TFIOHandle *h = TFIO_OpenForWriteA(path.c_str(), 2);
        ASSERT_NE(h, nullptr);
        // Armed after the open, so the write of the mark is not counted and the numbers in the
        // table refer to the text only.
        PlatFile_InjectFault(c.op, c.nth, EIO);
        // Succeeds in each case because the short text stays in the buffer and touches the file
        // only later.
        EXPECT_EQ(1, TFIO_WriteLine(h, TestUnits(u"a").data()));
        EXPECT_EQ(c.writeLineOK, TFIO_WriteLine(h, TestUnits(kLong).data()));
        EXPECT_EQ(c.flushOK, TFIO_FlushBuffer(h));
        EXPECT_EQ(0, TFIO_Close(&h)) << "the close reports any failure of the handle";
        EXPECT_EQ(nullptr, h);
        PlatFile_ClearFaults();
    }
}

TEST_F(TFIO, WrongHandlesAndArgumentsDoNothing) {
    writeBytes(path, "abc");
    TFIOHandle *reader = TFIO_OpenForReadA(path.c_str(), nullptr);
    ASSERT_NE(reader, nullptr);
    TFIOHandle *writer = TFIO_OpenForWriteA(folder.file("out").c_str(), 1 + 32);
    ASSERT_NE(writer, nullptr);
    unsigned short units[4] = {0};
    char raw[4];
    int n = 0, end = 0;
    unsigned short u = 0;
    auto x = TestUnits(u"x");

    // Reading calls must refuse a null handle and also one opened for writing; the loop below does
    // the reverse with a reader.
    for (TFIOHandle *h : {static_cast<TFIOHandle *>(nullptr), writer}) {
        EXPECT_EQ(0, TFIO_ReadCharacter(h, &u, &end));
        EXPECT_EQ(0, TFIO_ReadLine(h, units, 4, &n, &end));
        EXPECT_EQ(0, TFIO_ReadAll(h, units, 4, &n));
        EXPECT_EQ(0, TFIO_ReadAllRaw(h, raw, 4, &n));
        EXPECT_EQ(0, TFIO_NumOfBytesUnread(h));
    }
    for (TFIOHandle *h : {static_cast<TFIOHandle *>(nullptr), reader}) {
        EXPECT_EQ(0, TFIO_WriteCharacter(h, u'x'));
        EXPECT_EQ(0, TFIO_WriteLine(h, x.data()));
        EXPECT_EQ(0, TFIO_WriteString(h, x.data()));
    }
    EXPECT_EQ(0, TFIO_ReadLine(reader, nullptr, 4, &n, &end));
    // A capacity of 0 leaves no room even for the closing 0, so the call is refused; 1 would be
    // accepted.
    EXPECT_EQ(0, TFIO_ReadLine(reader, units, 0, &n, &end));
    EXPECT_EQ(0, TFIO_ReadAll(reader, units, 0, &n));
    EXPECT_EQ(0, TFIO_WriteLine(writer, nullptr));
    EXPECT_EQ(0, TFIO_FlushBuffer(nullptr));
    // The reader was not moved by the refused calls.
    EXPECT_EQ(u"abc", readUnits(reader));

    // Code 3 combines two forms and 64 is unknown. Both are refused before anything is created, as
    // the check on the path confirms.
    EXPECT_EQ(nullptr, TFIO_OpenForWriteA(folder.file("bad").c_str(), 3));
    EXPECT_EQ(nullptr, TFIO_OpenForWriteA(folder.file("bad").c_str(), 64));
    EXPECT_NE(0, access(folder.file("bad").c_str(), F_OK));
    EXPECT_EQ(nullptr, TFIO_OpenForReadA(folder.file("missing").c_str(), nullptr));

    EXPECT_EQ(1, TFIO_Close(&reader));
    EXPECT_EQ(1, TFIO_Close(&writer));
    // The first close set the pointer to null, so this call gets a null handle, does nothing and
    // returns 0.
    EXPECT_EQ(0, TFIO_Close(&writer)) << "closing twice is harmless";
    EXPECT_EQ(0, TFIO_Close(nullptr));
}

TEST_F(TFIO, CharSizeForEncoding) {
    // The no-mark bit 32 does not change the size, so 33 gives 1 and 48 gives 4. Combined forms
    // such as 3 and 6, and unknown bits such as 64, give 0.
    const std::pair<unsigned int, int> cases[] = {
        {0, 1},  {1, 1},  {33, 1}, {2, 2},      {4, 2},  {36, 2}, {8, 4},
        {16, 4}, {48, 4}, {3, 0},  {32 + 3, 0}, {64, 0}, {6, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.second, TFIO_GetCharSizeForEncoding(c.first)) << c.first;
}
