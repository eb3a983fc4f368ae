// Tests of the container files (MapCommon/CFSFile.cpp): byte layout of new
// files and streams, the validity test and scan against damaged files,
// left-overs of removed streams, the side-file save with every step of Close
// failing (fault hook and a real size limit), the destructor with streams
// and buffers still attached, paths, version, number texts and error codes.
#include "MapCommon/CFSFile.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "MapCommon/CFSStream.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "platform/PlatFile.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestContainer.h"
#include "tests/support/TestFault.h"
#include "tests/support/TestText.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// The file's bytes; none for a missing file.
Bytes readFile(const std::string &path) {
    // A missing file and an empty one both come back as no bytes, so a test that must tell them
    // apart has to ask exists() too.
    std::string bytes = TestReadFile(path);
    if (bytes == "<missing>") return {};
    return Bytes(bytes.begin(), bytes.end());
}

// A failed ASSERT here ends this helper and marks the test as failed, but the calling test goes
// on.
void writeFile(const std::string &path, const Bytes &bytes) {
    ASSERT_TRUE(TestWriteFile(path, std::string(bytes.begin(), bytes.end())));
}

// stat follows links, so a link that leads nowhere counts as not existing.
bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Shifting puts the low byte first whatever the machine's own order: 130 becomes 82 00 00 00.
void putLE32(Bytes &b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((uint8_t)(v >> (8 * i)));
}

// A stream as stored: marker, T, U, name (count, width 2, units), data.
// T is H + data size unless given.
Bytes streamBytes(const std::u16string &name, const Bytes &data, int64_t total = -1,
                  int64_t used = -1) {
    Bytes b;
    putLE32(b, 0xCCCCCCCC);
    // Marker, T, U and name count take 4 bytes each and the width 1, which makes 17; each name
    // unit adds 2. "S" thus has a header of 19 bytes and "AB" one of 21.
    uint32_t header = 17 + 2 * (uint32_t)name.size();
    // Negative means not given. The parameters have 64 bits so that damaged 32-bit values such as
    // 0xFFFFFFF5 still count as given.
    putLE32(b, total >= 0 ? (uint32_t)total : header + (uint32_t)data.size());
    putLE32(b, used >= 0 ? (uint32_t)used : (uint32_t)data.size());
    putLE32(b, (uint32_t)name.size());
    b.push_back(2);
    for (char16_t u : name) {
        b.push_back((uint8_t)(u & 0xFF));
        b.push_back((uint8_t)(u >> 8));
    }
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// "CFSSIGN", version, the body, and the end marker.
Bytes containerBytes(const Bytes &body, uint32_t version = 0) {
    // The signature is stored without a terminator, so the first stream begins at offset 7 + 4 =
    // 11, and a file without streams has 15 bytes.
    Bytes b = {'C', 'F', 'S', 'S', 'I', 'G', 'N'};
    putLE32(b, version);
    b.insert(b.end(), body.begin(), body.end());
    putLE32(b, 0xEEEEEEEE);
    return b;
}

// The vector returned lives until the end of the full expression. Its data() can be passed
// straight to a call, but must not be kept in a variable.
std::vector<unsigned short> units(const std::u16string &text) { return TestUnits(text); }

// True when side is the path of a side file of target: in the folder of
// the real target, named "<name>.XXXXXX.tmp".
bool isSideFileOf(const char *side, const std::string &target) {
    // The target must contain a slash, since its folder and name are split there.
    if (side == nullptr) return false;
    std::string sidePath = side;
    size_t slash = target.rfind('/');
    // The side path uses the resolved folder, so the expected one is resolved too; otherwise a
    // temporary folder reached through a link would not match. realpath allocates its result,
    // which is freed below.
    char *realFolder = realpath(target.substr(0, slash).c_str(), nullptr);
    std::string folder = realFolder != nullptr ? realFolder : "";
    free(realFolder);
    size_t sideSlash = sidePath.rfind('/');
    return sideSlash != std::string::npos && sidePath.substr(0, sideSlash) == folder &&
           TestIsSideName(target.substr(slash + 1), sidePath.substr(sideSlash + 1));
}

class CFSFileTest : public ::testing::Test {
protected:
    // The folder has to be declared before the path, because members are initialised in this order
    // and the path is built from the folder.
    TestTempFolder folder;
    std::string path = folder.file("data.cfs");
    // Injected faults outlive the file object they were meant for. Clearing them here keeps a test
    // that stopped early from breaking the next one.
    void TearDown() override { PlatFile_ClearFaults(); }

    // No side file or lock file of a save is left in the folder.
    bool noSideFiles() const { return TestSaveFilesIn(folder.path()).empty(); }

    // Saves a file holding one stream "S" with the given bytes.
    void saveOneStream(const Bytes &data) {
        // Create mode replaces what is at the path when Close succeeds, so tests call this both
        // for a first file and for a newer one over it.
        CFSFile file;
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        ASSERT_NO_FATAL_FAILURE(TestAppendStream(file, "S", std::string(data.begin(), data.end())));
        ASSERT_EQ(1, file.Close());
    }
};

// ---------------------------------------------------------------------------
// Layout

TEST_F(CFSFileTest, NewFileIsSignatureVersionAndEndMarker) {
    // Two conventions meet in these tests: opening, appending and writing return 0 for success and
    // otherwise an error code, while closing, reading, seeking and the getters return 1 for
    // success and 0 for failure.
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
    EXPECT_TRUE(isSideFileOf(file.GetPathAndNameUTF8(), path));
    EXPECT_FALSE(exists(path));  // only the side file is written until Close
    // Starts at a value the file cannot hold yet, so that a call which reports success without
    // storing anything is noticed.
    unsigned version = 99;
    EXPECT_EQ(1, file.GetVersion(&version));
    EXPECT_EQ(0u, version);
    ASSERT_EQ(1, file.Close());
    EXPECT_EQ(containerBytes({}), readFile(path));
    EXPECT_EQ(15u, readFile(path).size());
    EXPECT_TRUE(noSideFiles());
}

TEST_F(CFSFileTest, AppendedStreamLayoutAndGrowth) {
    {
        CFSFile file;
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        CFSStream *s = nullptr;
        ASSERT_EQ(0, file.AppendNewStreamA(&s, "AB", 0));
        // Streams must be closed before their file, since Close refuses while one is open.
        ASSERT_EQ(1, file.CloseStream(s));
        ASSERT_EQ(1, file.Close());
    }
    // Offset 11: CC CC CC CC, T = 21, U = 0, n = 2, width 2, "AB"; then the end marker.
    EXPECT_EQ(containerBytes(streamBytes(u"AB", {})), readFile(path));
    // 15 bytes of frame plus the 21 of the stream: a header of 17 + 2 * 2 and no data.
    EXPECT_EQ(36u, readFile(path).size());

    {
        CFSFile file;
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        CFSStream *s = nullptr;
        ASSERT_EQ(0, file.AppendNewStreamA(&s, "AB", 0));
        // The value is chosen so that its little-endian bytes read 1, 2, 3, 4 in the file.
        ASSERT_EQ(0, s->WriteDWord(0x04030201));
        ASSERT_EQ(1, file.CloseStream(s));
        ASSERT_EQ(1, file.Close());
    }
    Bytes expected = containerBytes(streamBytes(u"AB", {1, 2, 3, 4}));
    EXPECT_EQ(expected, readFile(path));
    // 11 bytes before the stream, T = 21 + 4 = 25, and 4 for the end marker. No reserved space is
    // left over when the size passed to the append was 0.
    EXPECT_EQ(11u + 25u + 4u, expected.size());
}

TEST_F(CFSFileTest, VersionAndStreamsRoundTrip) {
    {
        CFSFile file("TAVIXNWP");
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        ASSERT_EQ(1, file.SetVersion(130));
        CFSStream *a = nullptr, *b = nullptr;
        // The last argument reserves data space. Only 4 of the 16 bytes get used, and the sizes
        // read back below tell the two apart.
        ASSERT_EQ(0, file.AppendNewStreamA(&a, "first", 16));
        ASSERT_EQ(0, a->WriteInt(-5));
        ASSERT_EQ(0, file.AppendNewStreamW(&b, units(u"zweite\u00e9").data(), 0));
        ASSERT_EQ(0, b->WriteCFlexStringW(units(u"h\u00e9llo").data()));
        CFSStream *other = nullptr;
        EXPECT_EQ(7, file.AppendNewStreamA(&other, "first", 0));  // names are unique
        EXPECT_EQ(0, file.OpenStreamA(&other, "first"));          // already open
        ASSERT_EQ(1, file.CloseStream(a));
        ASSERT_EQ(1, file.CloseStream(b));
        ASSERT_EQ(1, file.Close());
    }
    CFSFile other;  // wrong signature
    // The file is intact; it is refused because this object still expects the default signature.
    EXPECT_EQ(2, other.OpenA(path.c_str(), kCFSFileModeRead));

    CFSFile file("TAVIXNWP");
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    unsigned version = 0;
    EXPECT_EQ(1, file.GetVersion(&version));
    EXPECT_EQ(130u, version);
    EXPECT_EQ(0, file.SetVersion(1));  // read only
    ASSERT_EQ(2, file.GetStreamCount());
    const unsigned short *name = nullptr;
    ASSERT_EQ(1, file.GetNthStreamName(&name, 1));
    EXPECT_EQ(u"zweite\u00e9", TestText(name));
    // Stream indexes start at 0, so with two streams 2 is the first one out of range.
    EXPECT_EQ(0, file.GetNthStreamName(&name, 2));
    EXPECT_EQ(1, file.HasStreamA("first"));
    // Names have to match in full; the beginning of a name is not enough.
    EXPECT_EQ(0, file.HasStreamA("firs"));

    CFSStream *a = nullptr;
    ASSERT_EQ(1, file.OpenStreamA(&a, "first"));
    unsigned nAlloc = 0, nUsed = 0;
    EXPECT_EQ(1, a->GetAllocSize(&nAlloc));
    // Header 17, name 5 * 2 = 10 and the 16 reserved bytes make 43. The size reported here
    // includes the header, while the data size below counts only the 4 bytes written.
    EXPECT_EQ(17u + 10u + 16u, nAlloc);  // T of a stream that is not the last
    EXPECT_EQ(1, a->GetDataSize(&nUsed));
    EXPECT_EQ(4u, nUsed);
    int value = 0;
    EXPECT_EQ(1, a->ReadInt(&value));
    EXPECT_EQ(-5, value);
    EXPECT_EQ(7, a->WriteInt(1));  // read only
    CFSStream *b = nullptr;
    ASSERT_EQ(1, file.OpenStreamW(&b, units(u"zweite\u00e9").data()));
    EXPECT_EQ(1, b->GetAllocSize(&nAlloc));
    // The last stream has nothing behind it and can still grow, so it reports this constant
    // instead of its stored T.
    EXPECT_EQ((unsigned)kCFSTrailingStreamAllocBytes, nAlloc);
    CFlexStr<unsigned short> text;
    EXPECT_EQ(1, b->ReadCFlexStringW(text));
    EXPECT_EQ(u"h\u00e9llo", TestText(text));
    EXPECT_EQ(1, file.CloseStream(a));
    EXPECT_EQ(1, file.CloseStream(b));
    EXPECT_EQ(1, file.Close());
}

// ---------------------------------------------------------------------------
// Opening damaged files

TEST_F(CFSFileTest, DamagedFilesFailToOpen) {
    Bytes good = containerBytes(streamBytes(u"S", {1, 2}));
    Bytes noEndMarker = good;
    // Spoils one byte of the end marker and leaves the rest of the file as it was, so nothing but
    // the marker can cause the refusal.
    noEndMarker[good.size() - 1] = 0;
    Bytes badSignature = good;
    badSignature[0] = 'X';
    // 14 bytes, one fewer than the 7 + 8 that a file needs. The end marker is complete, so the
    // length alone must be what refuses it.
    Bytes tooShort = {'C', 'F', 'S', 'S', 'I', 'G', 'N', 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE};
    Bytes hugeName = containerBytes([] {
        Bytes b;
        putLE32(b, 0xCCCCCCCC);
        putLE32(b, 100);
        putLE32(b, 0);
        // Worked out in 32 bits, the header size 17 + 2 * 0x7FFFFFFF would wrap to 15 and look
        // harmless, so the count has to be checked before it is multiplied.
        putLE32(b, 0x7FFFFFFF);  // a name count far beyond the file
        b.push_back(2);
        return b;
    }());
    // 0xFFFFFFF5 is 2^32 - 11, so the end of the stream comes out as 0 in 32 bits, and a plain
    // comparison with the file size would let it pass.
    Bytes wrapping = containerBytes(streamBytes(u"S", {1, 2}, 0xFFFFFFF5));  // 11 + T wraps 32 bits
    // The stated sizes contradict the layout: T = 17 is less than the 19 bytes a header with a
    // one-letter name takes, and in the cut header the file ends inside the T field's neighbours,
    // long before a name.
    struct Case {
        const char *what;
        Bytes bytes;
    } const cases[] = {
        {"no end marker (an interrupted save)", noEndMarker},
        {"wrong signature", badSignature},
        {"shorter than signature + 8", tooShort},
        {"T = 17", containerBytes(streamBytes(u"S", {}, 17))},
        {"name of length 0", containerBytes(streamBytes(u"", {0, 0, 0, 0}, 21))},
        {"T past the end of the file", containerBytes(streamBytes(u"S", {1, 2}, 500))},
        {"name count beyond the file", hugeName},
        {"T wrapping the 32-bit offsets", wrapping},
        {"a stream header cut short", containerBytes({0xCC, 0xCC, 0xCC, 0xCC, 30, 0})},
        {"empty file", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(path, c.bytes);
        CFSFile file;
        EXPECT_EQ(2, file.OpenA(path.c_str(), kCFSFileModeRead));
        EXPECT_FALSE(file.IsOpened());
        // The same object can try again, as a failed open leaves it closed. The same damage gives
        // 2 when reading and 7 when opening for changes.
        EXPECT_EQ(7, file.OpenA(path.c_str(), kCFSFileModeReadWrite));
        EXPECT_EQ(c.bytes, readFile(path));  // a failed open changes nothing
    }
    CFSFile file;
    // Reading tells a missing file (1) from a damaged one (2); opening for changes gives 7 for
    // both.
    EXPECT_EQ(1, file.OpenA(folder.file("missing").c_str(), kCFSFileModeRead));
    EXPECT_EQ(7, file.OpenA(folder.file("missing").c_str(), kCFSFileModeReadWrite));
    EXPECT_EQ(2, file.OpenA(path.c_str(), (CFSFileMode)4));
}

TEST_F(CFSFileTest, ScanStopsAtLeftOversOfRemovedStreams) {
    {
        CFSFile file;
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        const char *names[] = {"A", "B", "C"};
        for (const char *name : names) {
            CFSStream *s = nullptr;
            ASSERT_EQ(0, file.AppendNewStreamA(&s, name, 20));
            ASSERT_EQ(0, s->WriteDWord(0x11111111));
            ASSERT_EQ(1, file.CloseStream(s));
        }
        ASSERT_EQ(1, file.Close());
    }
    size_t nBytesBefore = readFile(path).size();
    {
        CFSFile file;
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeReadWrite));
        CFSStream *s = nullptr;
        ASSERT_EQ(1, file.OpenStreamA(&s, "C"));
        // An open stream keeps its place in the file; the removal works once it is closed.
        EXPECT_EQ(0, file.RemoveTrailingStream());  // still open
        ASSERT_EQ(1, file.CloseStream(s));
        ASSERT_EQ(1, file.RemoveTrailingStream());
        EXPECT_EQ(2, file.GetStreamCount());
        // Takes the offset where C began. Its 19 bytes of header and 2 of data are fewer than C
        // had, so bytes of C stay behind it in the file.
        ASSERT_EQ(0, file.AppendNewStreamA(&s, "D", 0));  // shorter than C, in its place
        ASSERT_EQ(0, s->WriteWord(0x2222));
        ASSERT_EQ(1, file.CloseStream(s));
        ASSERT_EQ(1, file.Close());
    }
    // Removing and appending leave the file's length alone, so the scan has to recognise by itself
    // where the streams end.
    EXPECT_EQ(nBytesBefore, readFile(path).size());  // never truncated
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    ASSERT_EQ(3, file.GetStreamCount());
    EXPECT_EQ(1, file.HasStreamA("D"));
    EXPECT_EQ(0, file.HasStreamA("C"));
}

// A shorter stream appended in the place of a removed one can end where the
// removed stream's data held the bytes of a stream marker; the file must
// still open, with the new stream and nothing read from the left-overs.
TEST_F(CFSFileTest, LeftOversThatLookLikeAStreamDoNotSpoilTheFile) {
    {
        CFSFile file;
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        CFSStream *s = nullptr;
        ASSERT_EQ(0, file.AppendNewStreamA(&s, "C", 40));
        // After a 19-byte header at offset 11 the data begins at 30. This word fills 30 and 31,
        // which puts the marker bytes at 32.
        ASSERT_EQ(0, s->WriteWord(0x1111));
        ASSERT_EQ(0, s->WriteDWord(0xCCCCCCCCu));  // where "D" below will end
        ASSERT_EQ(1, file.CloseStream(s));
        ASSERT_EQ(1, file.Close());
    }
    {
        CFSFile file;
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeReadWrite));
        ASSERT_EQ(1, file.RemoveTrailingStream());
        CFSStream *s = nullptr;
        // The one-letter name gives the same header size as C had. With one word of data, D ends
        // at 11 + 19 + 2 = 32, right where the false marker lies.
        ASSERT_EQ(0, file.AppendNewStreamA(&s, "D", 0));
        ASSERT_EQ(0, s->WriteWord(0x2222));
        ASSERT_EQ(1, file.CloseStream(s));
        ASSERT_EQ(1, file.Close());
    }
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    ASSERT_EQ(1, file.GetStreamCount());
    CFSStream *s = nullptr;
    ASSERT_EQ(1, file.OpenStreamA(&s, "D"));
    unsigned short value = 0;
    ASSERT_EQ(1, s->ReadWord(&value));
    // D's own value, and not the 0x1111 that C had at the same offset.
    EXPECT_EQ(0x2222, value);
    ASSERT_EQ(1, file.CloseStream(s));
}

TEST_F(CFSFileTest, RemoveStreamAndAfterRemovesFromTheEnd) {
    {
        CFSFile file;
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        for (const char *name : {"A", "B", "C"}) {
            CFSStream *s = nullptr;
            ASSERT_EQ(0, file.AppendNewStreamA(&s, name, 0));
            ASSERT_EQ(1, file.CloseStream(s));
        }
        // An unknown name removes nothing and gives 0.
        EXPECT_EQ(0, file.RemoveStreamAndAfterA("X"));
        // Takes away B and also C, since streams are removed from the end and B cannot go while C
        // stands behind it.
        EXPECT_EQ(1, file.RemoveStreamAndAfterA("B"));
        EXPECT_EQ(1, file.GetStreamCount());
        ASSERT_EQ(1, file.Close());
    }
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    TCArray<CClassObject *> streams;
    // The array starts with one entry so that the count of 1 below shows the copy replaces the
    // contents instead of adding to them.
    streams.Add(nullptr);
    ASSERT_EQ(1, file.GetStreamArrayCopy(&streams));
    ASSERT_EQ(1, streams.GetSize());
    EXPECT_EQ(u"A", TestText(static_cast<CFSStream *>(streams[0])->GetName()));
    EXPECT_EQ(0, file.RemoveTrailingStream());  // read only
}

TEST_F(CFSFileTest, TrailingDataLikeAnEndMarkerStillGetsOne) {
    // The data ends in the very bytes of an end marker. Close must still write its own behind
    // them, or the last four data bytes would have to serve as the marker.
    saveOneStream({1, 0xEE, 0xEE, 0xEE, 0xEE});
    Bytes bytes = readFile(path);
    EXPECT_EQ(containerBytes(streamBytes(u"S", {1, 0xEE, 0xEE, 0xEE, 0xEE})), bytes);
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    EXPECT_EQ(1, file.GetStreamCount());
}

TEST_F(CFSFileTest, ChangesInPlaceKeepTheFileValid) {
    saveOneStream({1, 2, 3, 4, 5, 6});
    {
        CFSFile file;
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeReadWrite));
        CFSStream *s = nullptr;
        ASSERT_EQ(1, file.OpenStreamA(&s, "S"));
        // Positions count from the start of the data, so this word replaces the third and fourth
        // bytes, 3 and 4.
        ASSERT_EQ(1, s->SetWritePos(2));
        ASSERT_EQ(0, s->WriteWord(0x0909));
        // The trailing stream grows over the old end marker.
        ASSERT_EQ(1, s->SetWritePos(6));
        // The six data bytes fill offsets 30 to 35 and the old marker starts at 36, where this
        // byte goes. Close therefore has to write a new marker behind it.
        ASSERT_EQ(0, s->WriteByte(7));
        ASSERT_EQ(1, file.CloseStream(s));
        ASSERT_EQ(1, file.Close());
    }
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeRead));
    CFSStream *s = nullptr;
    ASSERT_EQ(1, file.OpenStreamA(&s, "S"));
    unsigned char data[7] = {0};
    ASSERT_EQ(1, s->ReadBlock(data, 7));
    EXPECT_EQ(Bytes({1, 2, 9, 9, 5, 6, 7}), Bytes(data, data + 7));
}

// ---------------------------------------------------------------------------
// Closing: the previous file survives every failure

TEST_F(CFSFileTest, CloseWithAnOpenStreamFailsUntilItIsClosed) {
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
    CFSStream *s = nullptr;
    ASSERT_EQ(0, file.AppendNewStreamA(&s, "S", 0));
    EXPECT_EQ(0, file.Close());
    // The refusal loses nothing: the file stays open, and closing the stream makes a second Close
    // work. A Close that fails on input or output ends differently and leaves the file closed.
    EXPECT_TRUE(file.IsOpened());
    ASSERT_EQ(1, file.CloseStream(s));
    EXPECT_EQ(1, file.Close());
    EXPECT_TRUE(exists(path));
    EXPECT_EQ(1, file.Close());  // nothing open
}

TEST_F(CFSFileTest, FailedCloseLeavesThePreviousFileAndNoTmp) {
    saveOneStream({1, 2, 3});
    const Bytes previous = readFile(path);
    // One row for each step of Close in turn. Whichever step fails, the new contents must not
    // reach the target's name.
    const TestFileFault cases[] = {
        {"end marker write", kPlatFileOpWrite, 1, ENOSPC},
        {"flush", kPlatFileOpFlush, 1, EIO},
        {"close", kPlatFileOpClose, 1, EIO},
        {"rename", kPlatFileOpRename, 1, EACCES},
    };
    for (const TestFileFault &c : cases) {
        SCOPED_TRACE(c.what);
        CFSFile file;
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        CFSStream *s = nullptr;
        ASSERT_EQ(0, file.AppendNewStreamA(&s, "S", 0));
        ASSERT_EQ(0, s->WriteDWord(0xABCDEF01));
        ASSERT_EQ(1, file.CloseStream(s));
        // Armed after the stream is closed, so that operation number 1 is the first of its kind
        // within Close itself.
        PlatFile_InjectFault(c.op, c.nth, c.err);
        EXPECT_EQ(0, file.Close());
        // Cleared before the checks, which read files themselves.
        PlatFile_ClearFaults();
        // After such a failure the save is given up, and a new attempt has to begin with OpenA.
        EXPECT_FALSE(file.IsOpened());
        EXPECT_EQ(previous, readFile(path));
        EXPECT_TRUE(noSideFiles());
    }
}

TEST_F(CFSFileTest, IgnoredWriteFailureStillFailsClose) {
    saveOneStream({1, 2, 3});
    const Bytes previous = readFile(path);
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
    CFSStream *s = nullptr;
    ASSERT_EQ(0, file.AppendNewStreamA(&s, "S", 0));
    Bytes big(5000, 0x5A);  // longer than the I/O buffer: written at once
    // Armed right before the block, so the failure falls on the data and not on the stream header
    // written earlier.
    PlatFile_InjectFault(kPlatFileOpWrite, 1, ENOSPC);
    EXPECT_EQ(kCFSErrDiskFull, s->WriteBlock(big.data(), (unsigned)big.size()));
    unsigned nUsed = 1;
    EXPECT_EQ(1, s->GetDataSize(&nUsed));
    EXPECT_EQ(0u, nUsed);  // a failed write changes nothing
    // A careless saver goes on; the file must not replace its target.
    file.CloseStream(s);
    // The caller ignored the error, so the file object must remember it: a Close that looked only
    // at its own steps would put an incomplete file in place of the good one.
    EXPECT_EQ(0, file.Close());
    EXPECT_EQ(previous, readFile(path));
    EXPECT_TRUE(noSideFiles());
}

TEST_F(CFSFileTest, RealSizeLimitFailsTheSave) {
    saveOneStream({1, 2, 3});
    const Bytes previous = readFile(path);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The size limit holds for a whole process and its hard value cannot be raised again without
    // privileges, so it is set in a child.
    if (pid == 0) {
        // A file-size limit: writes beyond it fail with EFBIG.
        signal(SIGXFSZ, SIG_IGN);
        // By default the signal for this limit would end the child; ignored, it lets the write
        // return an error. 64 blocks of 1000 bytes go far beyond the 4096 allowed.
        struct rlimit limit = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        CFSFile file;
        // The exit codes name the step that failed. _exit is used so that the child runs none of
        // the destructors and exit handlers it copied from the test process.
        if (file.OpenA(path.c_str(), kCFSFileModeCreate) != 0) _exit(10);
        CFSStream *s = nullptr;
        if (file.AppendNewStreamA(&s, "S", 0) != 0) _exit(11);
        Bytes chunk(1000, 0x33);
        int nFailed = 0;
        for (int i = 0; i < 64; ++i)
            nFailed += s->WriteBlock(chunk.data(), (unsigned)chunk.size()) != 0;
        file.CloseStream(s);
        int closed = file.Close();
        // Success needs both: at least one write reported its failure, and Close refused to finish
        // the save.
        _exit(closed == 0 && nFailed > 0 ? 0 : 12);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(previous, readFile(path));
    EXPECT_TRUE(noSideFiles());
}

TEST_F(CFSFileTest, DestroyingWithAnOpenStreamAbandonsTheSave) {
    saveOneStream({1, 2, 3});
    const Bytes previous = readFile(path);
    // Declared outside the block so that it outlives the file and its stream. It then has to cope
    // with the stream vanishing while the value 42 was written through it.
    CFSStreamBuffer buffer;
    {
        CFSFile file;
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        CFSStream *s = nullptr;
        ASSERT_EQ(0, file.AppendNewStreamA(&s, "S", 0));
        ASSERT_EQ(1, buffer.AttachStream(s));
        ASSERT_EQ(0, buffer.WriteInt(42));
    }
    // The buffer forgot the destroyed stream and its bytes.
    EXPECT_EQ(0, buffer.IsFile());
    // Nothing is attached any more, so detaching reports 0 and does not reach for the destroyed
    // stream.
    EXPECT_EQ(0, buffer.DetachStream());
    EXPECT_EQ(previous, readFile(path));
    EXPECT_TRUE(noSideFiles());
}

TEST_F(CFSFileTest, DestroyingAClosedSaveFinishesIt) {
    {
        // The destructor finishes the save here because no stream is open; with one still open, as
        // in the test before, it abandons it.
        CFSFile file;
        ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
        CFSStream *s = nullptr;
        ASSERT_EQ(0, file.AppendNewStreamA(&s, "S", 0));
        ASSERT_EQ(1, file.CloseStream(s));
    }
    EXPECT_EQ(containerBytes(streamBytes(u"S", {})), readFile(path));
}

TEST_F(CFSFileTest, CloseOnFailureDeletesOnlyTheTmpFile) {
    saveOneStream({7});
    const Bytes previous = readFile(path);
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
    CFSStream *s = nullptr;
    ASSERT_EQ(0, file.AppendNewStreamA(&s, "S", 0));
    // Unlike Close it does not mind the open stream, since the new contents are thrown away in any
    // case.
    file.CloseOnFailure();
    EXPECT_FALSE(file.IsOpened());
    EXPECT_EQ(previous, readFile(path));
    EXPECT_TRUE(noSideFiles());
}

TEST_F(CFSFileTest, AppendFailureCodes) {
    CFSFile file;
    CFSStream *s = nullptr;
    EXPECT_EQ(7, file.AppendNewStreamA(&s, "S", 0));  // nothing open
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
    EXPECT_EQ(7, file.AppendNewStreamA(&s, "", 0));  // the scan refuses empty names
    EXPECT_EQ(7, file.AppendNewStreamA(&s, nullptr, 0));
    EXPECT_EQ(7, file.AppendNewStreamA(nullptr, "S", 0));
    // The reserve of 2^32 - 16 plus offset 11 and a header of 19 goes beyond 2^32 and would wrap
    // round to 14.
    EXPECT_EQ(7, file.AppendNewStreamA(&s, "S", 0xFFFFFFF0u));  // past the 32-bit offsets
    // The second write falls inside the append, so the failure hits a stream that is partly
    // written. It must not be listed, and the next append must work.
    PlatFile_InjectFault(kPlatFileOpWrite, 2, ENOSPC);
    EXPECT_EQ(5, file.AppendNewStreamA(&s, "S", 8));
    EXPECT_EQ(0, file.GetStreamCount());
    ASSERT_EQ(0, file.AppendNewStreamA(&s, "T", 0));
    ASSERT_EQ(1, file.CloseStream(s));
    file.CloseOnFailure();
}

TEST_F(CFSFileTest, PathLengths) {
    std::string base = folder.path() + "/";
    // Fills the last path component so that the whole path has exactly nBytes bytes; nBytes must
    // not be smaller than the length of base.
    auto pathOf = [&](size_t nBytes) { return base + std::string(nBytes - base.size(), 'p'); };
    CFSFile file;
    EXPECT_EQ(7, file.OpenA(pathOf(248).c_str(), kCFSFileModeCreate));
    EXPECT_TRUE(noSideFiles());
    // 247 bytes is the longest path accepted for a new file. The limit is tighter than for names
    // already there, as the side file's name adds 11 bytes.
    ASSERT_EQ(0, file.OpenA(pathOf(247).c_str(), kCFSFileModeCreate));
    ASSERT_EQ(1, file.Close());
    // 2 and not the 1 of a missing file: the path is refused for its length.
    EXPECT_EQ(2, file.OpenA(pathOf(255).c_str(), kCFSFileModeRead));
    EXPECT_EQ(7, file.OpenA(pathOf(255).c_str(), kCFSFileModeReadWrite));
    EXPECT_EQ(2, file.OpenA("", kCFSFileModeRead));
    EXPECT_EQ(2, file.OpenW(nullptr, kCFSFileModeRead));
    EXPECT_EQ(7, file.OpenW(nullptr, kCFSFileModeCreate));

    // UTF-16 paths are opened by their UTF-8 form.
    std::u16string wide(path.begin(), path.end());
    wide += u"\u00e9";
    ASSERT_EQ(0, file.OpenW(units(wide).data(), kCFSFileModeCreate));
    unsigned short back[300];
    EXPECT_EQ(1, file.GetPathAndNameW(back, 300));
    // The side file's path, in the form the UTF-8 path has.
    EXPECT_TRUE(isSideFileOf(file.GetPathAndNameUTF8(), path + "\xc3\xa9"));
    const std::string side = file.GetPathAndNameUTF8();
    // The side path ends in a dot, six characters and ".tmp", 11 bytes together. Going back 13
    // also drops the two bytes of the accented letter, which is put in again as a single unit.
    const std::u16string sideUnits = std::u16string(side.begin(), side.end() - 13) + u"\u00e9" +
                                     std::u16string(side.end() - 11, side.end());
    EXPECT_EQ(sideUnits, TestText(back));
    // The capacity counts the terminator, so a buffer of exactly the text's length is one unit
    // short.
    EXPECT_EQ(0, file.GetPathAndNameW(back, (int)sideUnits.size()));  // no room for the terminator
    ASSERT_EQ(1, file.Close());
    EXPECT_TRUE(exists(path + "\xc3\xa9"));
}

TEST_F(CFSFileTest, SignatureLimits) {
    CFSFile file;
    EXPECT_STREQ("CFSSIGN", file.GetSignature());
    EXPECT_EQ(0, file.SetSignature(nullptr));
    EXPECT_EQ(0, file.SetSignature(""));
    // A signature has 1 to 31 characters. A refused one leaves the earlier signature in force, as
    // the next check shows.
    EXPECT_EQ(0, file.SetSignature(std::string(32, 's').c_str()));
    EXPECT_STREQ("CFSSIGN", file.GetSignature());
    EXPECT_EQ(1, file.SetSignature(std::string(31, 's').c_str()));
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
    ASSERT_EQ(1, file.Close());
    // 31 bytes of signature, then 4 for the version and 4 for the end marker.
    EXPECT_EQ(31u + 8u, readFile(path).size());
}

// ---------------------------------------------------------------------------
// Encodings and codes

TEST(CFSFile, NumberTexts) {
    // The precision is an upper limit: trailing zeros go, but one decimal stays, so 1.0 at 6 gives
    // "1.0e+00". Precision 0 drops the point as well, and a negative one does not count as 0. The
    // request for 99 decimals is held to 24.
    struct Case {
        double value;
        int precision;
        const char *text;
    } const cases[] = {
        {1.25, 6, "1.25e+00"},     {1.0, 6, "1.0e+00"},
        {0.5, 0, "5e-01"},         {0.5, -1, "5.0e-01"},
        {0.0, 0, "0e+00"},         {-2.5, 3, "-2.5e+00"},
        {123456.0, 2, "1.23e+05"}, {1.0 / 3, 99, "3.333333333333333148296163e-01"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        char text[kCFSNumberTextCapacity];
        EXPECT_EQ((int)strlen(c.text), CFS_Double2String(c.value, c.precision, text));
        EXPECT_STREQ(c.text, text);
    }
    char text[kCFSNumberTextCapacity];
    // At three decimals the rounding error of the float, which cannot hold 0.1 exactly, does not
    // show.
    CFS_Float2String(0.1f, 3, text);
    EXPECT_STREQ("1.0e-01", text);
    // The longest text has a sign, a digit, the point, 24 decimals and five characters such as
    // e-308, which makes 32.
    EXPECT_LE(CFS_Double2String(-1.2345678901234567e-308, -1, text), 32);
}

TEST(CFSFile, ErrorCodes) {
    // The same system error can mean different things by direction: a missing file is 1 when
    // reading but 7 when writing, and a denied one 4 or 6. Errors without a code of their own,
    // such as EIO, fall back to 2 and 7.
    struct Case {
        int err;
        int reading;
        int writing;
    } const cases[] = {
        {0, 0, 0},     {EPERM, 9, 9},  {ENOENT, 1, 7}, {ENOMEM, 3, 3}, {EACCES, 4, 6},
        {EBUSY, 4, 6}, {ENOSPC, 5, 5}, {EIO, 2, 7},    {EFBIG, 2, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.err);
        errno = c.err;
        EXPECT_EQ(c.reading, CFS_GetCFSErrCode(1));
        // Set again because the first call may have changed errno.
        errno = c.err;
        EXPECT_EQ(c.writing, CFS_GetCFSErrCode(0));
    }
}

TEST_F(CFSFileTest, TypedOperationsAtTheCursor) {
    CFSFile file;
    EXPECT_EQ(10, file.WriteInt(1));  // nothing open
    EXPECT_EQ(7, file.WriteBlock("x", 1));
    ASSERT_EQ(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
    ASSERT_EQ(1, file.MoveCursorPosToEnd());
    unsigned nEnd = 0;
    ASSERT_EQ(1, file.GetCursorPos(&nEnd));
    // A new file already has its end marker, so the end lies at 7 + 4 + 4 and the values below go
    // behind it.
    EXPECT_EQ(15u, nEnd);
    EXPECT_EQ(0, file.WriteLong(-2));
    EXPECT_EQ(0, file.WriteDouble(0.75, 6));
    EXPECT_EQ(0, file.WriteCFlexStringA("abc"));
    // No items need no memory, so null is accepted with a count of 0 and refused with a count of
    // 1.
    EXPECT_EQ(0, file.WriteItems(nullptr, 0, 4));
    EXPECT_EQ(7, file.WriteItems(nullptr, 1, 4));
    ASSERT_EQ(1, file.MoveCursorPosAbsolute(nEnd));
    long value = 0;
    double d = 0;
    CFlexStr<char> text;
    // The values carry no labels, so they must be read in the order in which they were written.
    EXPECT_EQ(1, file.ReadLong(&value));
    EXPECT_EQ(-2, value);
    EXPECT_EQ(1, file.ReadDouble(&d));
    EXPECT_EQ(0.75, d);
    EXPECT_EQ(1, file.ReadCFlexStringA(text));
    EXPECT_STREQ("abc", text);
    EXPECT_EQ(0, file.ReadBlock(&value, 0));
    EXPECT_EQ(0, file.ReadInt(reinterpret_cast<int *>(&value)));  // past the end
    unsigned nSize = 0;
    EXPECT_EQ(1, file.GetSize(&nSize));
    // The values written here belong to no stream, so the side file is dropped and not made into a
    // container.
    file.CloseOnFailure();
}

// ---------------------------------------------------------------------------
// Saving safely: concurrent savers, links, modes, left-overs

// Saves path with one stream "S" of nBytes bytes of tag, written in chunks
// so that concurrent saves interleave. 1 when the save succeeded.
int saveTagged(const std::string &path, char tag, size_t nBytes) {
    // An early return after a failed block destroys the file with its stream still open, which
    // abandons the save. nBytes should be a multiple of 1024, as whole chunks are written and
    // tagOf compares the exact size.
    CFSFile file;
    CFSStream *s = nullptr;
    if (file.OpenA(path.c_str(), kCFSFileModeCreate) != 0) return 0;
    if (file.AppendNewStreamA(&s, "S", 0) != 0) return 0;
    const std::string chunk(1024, tag);
    for (size_t n = 0; n < nBytes; n += chunk.size())
        if (s->WriteBlock(chunk.data(), (unsigned)chunk.size()) != 0) return 0;
    return file.CloseStream(s) && file.Close();
}

// The tag of a whole file that saveTagged wrote, or 0 when the file at path
// is none.
char tagOf(const std::string &path, size_t nBytes) {
    CFSFile file;
    CFSStream *s = nullptr;
    if (file.OpenA(path.c_str(), kCFSFileModeRead) != 0) return 0;
    std::string bytes(nBytes, '\0');
    unsigned nUsed = 0;
    // The order of the tests matters: the block is read only once the stored size is known to
    // equal the buffer's.
    int ok = file.OpenStreamA(&s, "S") && s->GetDataSize(&nUsed) && nUsed == nBytes &&
             s->ReadBlock(&bytes[0], (unsigned)nBytes) && file.CloseStream(s);
    file.Close();
    // A single byte that differs from the first means that two saves were mixed or that a part is
    // missing. nBytes must be above 0 for a tag to exist.
    if (!ok || bytes.find_first_not_of(bytes[0]) != std::string::npos) return 0;
    return bytes[0];
}

TEST_F(CFSFileTest, ConcurrentSavesOfOneFileEachLeaveAWholeFile) {
    const int kSaves = 25;
    const size_t kBytes = 32 * 1024;
    const char kTags[2] = {'a', 'b'};
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        // Separate processes, so the two savers share nothing but the folder and have to keep
        // apart through the files themselves.
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            int nFailed = 0;
            for (int n = 0; n < kSaves; ++n) nFailed += !saveTagged(path, kTags[i], kBytes);
            _exit(nFailed == 0 ? 0 : 1);
        }
    }
    // Meanwhile every look finds no file yet, or a whole file of one saver.
    int nReads = 0, nBroken = 0;
    const std::vector<int> codes = TestPollUntilChildrenExit({children[0], children[1]}, [&] {
        // Until a first save is finished there is no file. After that the name stays taken,
        // because a rename replaces the old file in one step.
        if (exists(path)) {
            ++nReads;
            nBroken += tagOf(path, kBytes) == 0;
        }
    });
    EXPECT_EQ(std::vector<int>({0, 0}), codes) << "the savers' exit codes (1: failed saves)";
    EXPECT_EQ(0, nBroken) << "of " << nReads << " reads";
    char last = tagOf(path, kBytes);
    // Which saver finishes last is open, so either tag will do as long as the file is whole.
    EXPECT_TRUE(last == 'a' || last == 'b');
    EXPECT_TRUE(noSideFiles());
}

TEST_F(CFSFileTest, SaveKeepsTheModeAndNewFilesArePrivate) {
    // With this mask an ordinary new file would get 0644, so the 0600 expected below must come
    // from the save itself.
    TestUmask mask(022);
    saveOneStream({1});
    EXPECT_EQ(0600, TestFileMode(path)) << "a new file";
    for (int mode : {0600, 0640, 0644, 0604}) {
        SCOPED_TRACE(mode);
        // chmod does not depend on the mask. The next save puts a different file at this name, so
        // the mode has to be carried over on purpose.
        ASSERT_EQ(0, chmod(path.c_str(), (mode_t)mode));
        saveOneStream({2});
        EXPECT_EQ(mode, TestFileMode(path));
        EXPECT_EQ(containerBytes(streamBytes(u"S", {2})), readFile(path));
    }
}

// A save replaces a link at its name (one planted in a shared folder, or
// a chain of them) by the new file; the files the links lead to are never
// written, and the links further along stay as they were.
TEST_F(CFSFileTest, SaveReplacesALinkAtItsNameNotTheFileItPointsTo) {
    // data.cfs -> link.cfs -> real/data.cfs
    const std::string real = folder.file("real");
    ASSERT_EQ(0, mkdir(real.c_str(), 0700));
    ASSERT_TRUE(TestWriteFile(real + "/data.cfs", "precious"));
    // A relative link is resolved from the folder it lies in, so this one leads to real/data.cfs
    // beside it.
    ASSERT_EQ(0, symlink("real/data.cfs", folder.file("link.cfs").c_str()));
    ASSERT_EQ(0, symlink("link.cfs", path.c_str()));
    // The first round saves over the link, the second over the ordinary file that took its place;
    // both must leave the chain behind it alone.
    for (uint8_t value : {1, 2}) {
        SCOPED_TRACE(value);
        saveOneStream({value});
        char target[64] = {0};
        // readlink fails on something that is not a link, which proves that the name now holds a
        // file.
        EXPECT_EQ(-1, readlink(path.c_str(), target, sizeof target - 1)) << "no link any more";
        EXPECT_EQ(containerBytes(streamBytes(u"S", {value})), readFile(path));
        EXPECT_EQ(0600, TestFileMode(path));
        // 13 is the length of "real/data.cfs". readlink adds no terminator; the zeroed array and
        // the size reduced by one provide it.
        ASSERT_EQ(13, readlink(folder.file("link.cfs").c_str(), target, sizeof target - 1));
        EXPECT_STREQ("real/data.cfs", target);
        EXPECT_EQ("precious", TestReadFile(real + "/data.cfs"));
        // The side file lies beside the name being saved, not in the folder the links lead to.
        EXPECT_TRUE(TestSaveFilesIn(real).empty());
        EXPECT_TRUE(noSideFiles());
    }
}

TEST_F(CFSFileTest, LinksPlantedAtSideNamesAreNeverFollowed) {
    const std::string victim = folder.file("victim");
    ASSERT_TRUE(TestWriteFile(victim, "precious"));
    saveOneStream({1});
    // The fixed side name of earlier saves: the save goes on beside it.
    ASSERT_EQ(0, symlink(victim.c_str(), (path + ".tmp").c_str()));
    // Side names contain six varying characters, so this save neither uses the planted name nor
    // writes through it.
    saveOneStream({2});
    EXPECT_EQ("precious", TestReadFile(victim));
    EXPECT_EQ(containerBytes(streamBytes(u"S", {2})), readFile(path));
    // A link at the lock's name: the save is refused.
    ASSERT_EQ(0, symlink(victim.c_str(), (path + ".lock").c_str()));
    CFSFile file;
    // A save needs its lock before it writes, so it stops at the opening and the file saved before
    // stays in place.
    EXPECT_NE(0, file.OpenA(path.c_str(), kCFSFileModeCreate));
    EXPECT_EQ("precious", TestReadFile(victim));
    EXPECT_EQ(containerBytes(streamBytes(u"S", {2})), readFile(path));
}

TEST_F(CFSFileTest, NextSaveDeletesSideFilesOfAKilledSave) {
    saveOneStream({1});
    // A save killed half-way leaves its side file (and its lock file).
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        CFSFile file;
        CFSStream *s = nullptr;
        if (file.OpenA(path.c_str(), kCFSFileModeCreate) != 0) _exit(1);
        if (file.AppendNewStreamA(&s, "S", 0) != 0) _exit(2);
        s->WriteDWord(7);
        // SIGKILL cannot be caught, so no destructor runs and the side file remains. The exit code
        // after it would show up only if the signal had failed.
        kill(getpid(), SIGKILL);
        _exit(3);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status));
    // Names of the same pattern as well; other names stay.
    const std::set<std::string> others = {"data.cfs.notes.tmp", "data.cfs.Ab12c.tmp",
                                          "other.cfs.Ab12cD.tmp", "data.cfsx.Ab12cD.tmp"};
    // These names miss the pattern by a little: a middle part of five characters instead of six,
    // another file's name, or one more letter after cfs. The cleaning must leave them alone.
    for (const std::string &name : others) ASSERT_TRUE(TestWriteFile(folder.file(name), "x"));
    ASSERT_TRUE(TestWriteFile(folder.file("data.cfs.Ab12cD.tmp"), "left"));
    saveOneStream({2});
    std::set<std::string> expected = others;
    expected.insert("data.cfs");
    // The sets must be equal, so the comparison also finds a remaining side file or lock file,
    // whether from the killed save or from this one.
    EXPECT_EQ(expected, TestFilesIn(folder.path()));
    EXPECT_EQ(containerBytes(streamBytes(u"S", {2})), readFile(path));
}

}  // namespace
