// Tests of the file functions (MapCommon/CFSFunctions.cpp): existence,
// deletion, moving, folders, signature probes, copying with its failure
// guarantees, and file age.
#include "MapCommon/CFSFunctions.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdio>
#include <set>
#include <string>

#include "platform/PlatFile.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestFault.h"
#include "tests/support/TestText.h"

namespace {

// ASSERT_TRUE can only be used in a function returning void, and on failure it leaves just this
// helper. The calling test goes on with the failure recorded.
void writeFile(const std::string &path, const std::string &bytes) {
    ASSERT_TRUE(TestWriteFile(path, bytes));
}

std::string readFile(const std::string &path) { return TestReadFile(path); }

// Bytes that differ at every position, so a shifted or partial copy shows.
std::string patternBytes(size_t nBytes) {
    std::string bytes(nBytes, '\0');
    // The i * 7 part repeats every 256 bytes, so the i / 251 part keeps later chunks from looking
    // like the first. Byte 0 is 0, while byte 3072 is (21504 + 12) & 0xFF = 12, so a chunk written
    // twice or out of order is noticed.
    for (size_t i = 0; i < nBytes; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// Turns each byte into one unit without decoding UTF-8, so a name with a two-byte character must
// be built as a u16string instead. Keep the returned vector in a variable while its data() pointer
// is in use.
std::vector<unsigned short> wide(const std::string &utf8) {
    // Test paths are ASCII except where a test builds its own units.
    return TestUnits(std::u16string(utf8.begin(), utf8.end()));
}

void setModificationTime(const std::string &path, time_t when) {
    // The first entry is the access time, the second the modification time. Zero microseconds keep
    // differences between two files exact to the second.
    struct timeval times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(0, utimes(path.c_str(), times));
}

// Each test gets a fresh fixture object, and with it its own folder member. Faults are not part of
// the object, so they need the explicit clearing in TearDown.
class CFSFunctions : public ::testing::Test {
protected:
    TestTempFolder folder;
    // TearDown also runs after a failed ASSERT, so a fault armed by a test that stopped early
    // cannot hit the next test.
    void TearDown() override { PlatFile_ClearFaults(); }
};

}  // namespace

// ---------------------------------------------------------------------------
// Existence, deletion, moving, folders

TEST_F(CFSFunctions, FileExistsTellsFilesFromFolders) {
    writeFile(folder.file("a"), "x");
    ASSERT_EQ(0, mkdir(folder.file("dir").c_str(), 0777));

    // -1 is neither of the two answers, so a 0 or 1 found here later must have been written by the
    // call.
    int isFolder = -1;
    EXPECT_EQ(1, CFS_FileExistsA(folder.file("a").c_str(), &isFolder));
    EXPECT_EQ(0, isFolder);
    EXPECT_EQ(1, CFS_FileExists(folder.file("dir").c_str(), &isFolder));
    EXPECT_EQ(1, isFolder);
    // The folder flag is optional: a null pointer still gets the existence answer.
    EXPECT_EQ(1, CFS_FileExistsA(folder.file("a").c_str(), nullptr));

    isFolder = -1;
    EXPECT_EQ(0, CFS_FileExistsA(folder.file("missing").c_str(), &isFolder));
    EXPECT_EQ(-1, isFolder) << "left alone for a missing path";
    EXPECT_EQ(0, CFS_FileExistsA(nullptr, &isFolder));
    EXPECT_EQ(0, CFS_FileExistsW(nullptr, &isFolder));
}

TEST_F(CFSFunctions, WideFormsConvertPathsToUtf8) {
    // "é.txt": the file on disk has the UTF-8 name C3 A9 '.' 't' 'x' 't'.
    writeFile(folder.file("\xC3\xA9.txt"), "x");
    // Built from units because wide() would turn the bytes C3 and A9 into two units. Here the
    // single unit 00E9 has to become those two bytes for the file to be found.
    std::u16string name =
        std::u16string(folder.path().begin(), folder.path().end()) + u"/\u00E9.txt";
    auto path = TestUnits(name);
    int isFolder = -1;
    EXPECT_EQ(1, CFS_FileExistsW(path.data(), &isFolder));
    EXPECT_EQ(0, isFolder);

    auto moved = wide(folder.file("moved"));
    // Moving to a plain ASCII name lets the next line read the file back by its narrow path, which
    // shows that the converted source path named the right file.
    EXPECT_EQ(1, CFS_RenameFileW(path.data(), moved.data()));
    EXPECT_EQ("x", readFile(folder.file("moved")));
    EXPECT_EQ(1, CFS_DeleteFileW(moved.data()));
    EXPECT_EQ(0, CFS_FileExistsA(folder.file("moved").c_str(), nullptr));
}

TEST_F(CFSFunctions, WideFormsRefuseOverlongPaths) {
    writeFile(folder.file("a"), "x");
    auto existing = wide(folder.file("a"));

    // 256 units is too many for existence, deletion and moving, even though
    // "/./" repeated still names the existing file.
    std::u16string padded = std::u16string(folder.path().begin(), folder.path().end());
    while (padded.size() + 2 < 256) padded += u"/.";
    // The loop ends at 254 or 255 units for a short folder path, so these two units bring the
    // total to 256 or 257. The result still resolves to the existing file, so a refusal can only
    // come from the length.
    padded += u"/a";
    ASSERT_GE(padded.size(), 256u);
    auto tooManyUnits = TestUnits(padded);
    EXPECT_EQ(0, CFS_FileExistsW(tooManyUnits.data(), nullptr));
    EXPECT_EQ(0, CFS_DeleteFileW(tooManyUnits.data()));
    EXPECT_EQ(0, CFS_RenameFileW(existing.data(), tooManyUnits.data()));

    // Fewer than 256 units but more than 255 UTF-8 bytes: refused by every form.
    std::u16string longUtf8 = std::u16string(folder.path().begin(), folder.path().end()) + u"/";
    while (longUtf8.size() < 200) longUtf8 += u"\u00E9";
    // Each added unit takes two bytes in UTF-8. With a 20-unit prefix, the 200 units become 20 +
    // 180 * 2 = 380 bytes, which passes a check on units but not one on bytes.
    auto tooManyBytes = TestUnits(longUtf8);
    EXPECT_EQ(0, CFS_FileExistsW(tooManyBytes.data(), nullptr));
    // Here 1 means failure, unlike in the neighbouring calls, because folder creation returns 0
    // when it succeeds.
    EXPECT_EQ(1, CFS_createDirectoryW(tooManyBytes.data()));
    EXPECT_EQ(0, CFS_CopyFileW(existing.data(), tooManyBytes.data()));
    int seconds = 0;
    EXPECT_EQ(0, CFS_SecondsFromNowW(tooManyBytes.data(), &seconds));

    // Shows that the refused deletion, move and copy left the file alone. The padded path names
    // this same file, so a deletion that went through would show here.
    EXPECT_EQ("x", readFile(folder.file("a")));
}

TEST_F(CFSFunctions, DeleteAndRenameReportOneForSuccess) {
    writeFile(folder.file("a"), "old");
    writeFile(folder.file("b"), "new");
    // The target already exists, so this also checks that a move replaces it rather than failing.
    EXPECT_EQ(1, CFS_RenameFileA(folder.file("b").c_str(), folder.file("a").c_str()));
    EXPECT_EQ("new", readFile(folder.file("a")));
    // The first move used up "b", so there is no source left and the call must fail without
    // creating "c". The empty folder at the end of the test confirms it.
    EXPECT_EQ(0, CFS_RenameFile(folder.file("b").c_str(), folder.file("c").c_str()));
    EXPECT_EQ(0, CFS_RenameFileA(nullptr, folder.file("c").c_str()));

    EXPECT_EQ(1, CFS_DeleteFileA(folder.file("a").c_str()));
    EXPECT_EQ(0, CFS_DeleteFile(folder.file("a").c_str()));
    EXPECT_EQ(0, CFS_DeleteFileA(nullptr));
    EXPECT_TRUE(TestFilesIn(folder.path()).empty());
}

// The result is the reverse of the other functions: 0 for a folder that was created, 1 for every
// failure, including one that already exists. Callers must not test it as a success flag.
TEST_F(CFSFunctions, CreateDirectoryReturnsZeroWhenCreated) {
    EXPECT_EQ(0, CFS_createDirectoryA(folder.file("d").c_str()));
    int isFolder = 0;
    EXPECT_EQ(1, CFS_FileExistsA(folder.file("d").c_str(), &isFolder));
    EXPECT_EQ(1, isFolder);
    EXPECT_EQ(1, CFS_createDirectory(folder.file("d").c_str())) << "exists already";
    EXPECT_EQ(1, CFS_createDirectoryA(folder.file("missing/d").c_str())) << "no parent";
    EXPECT_EQ(1, CFS_createDirectoryA(nullptr));
    auto path = wide(folder.file("w"));
    EXPECT_EQ(0, CFS_createDirectoryW(path.data()));
}

// ---------------------------------------------------------------------------
// Signature and version probes

TEST_F(CFSFunctions, ProbesReadSignatureAndLittleEndianVersion) {
    // The explicit length of 4 is needed because the string constructor would otherwise stop at
    // the first zero byte. The bytes 82 00 00 00 read lowest first give 0x82 = 130.
    const std::string kHead = std::string("Tavix") + std::string("\x82\x00\x00\x00", 4);  // 130
    // The version is the four bytes right after the signature asked for, not at a fixed offset.
    // With "Tav" those bytes are 'i', 'x', 82, 00, which give 0x00827869 and not 130, so the
    // signature matches but the version does not.
    struct Case {
        const char *what;
        std::string bytes;
        const char *signature;
        int version;
        // An empty signature never matches, and 31 bytes is the longest one accepted. In the two
        // long cases the file is all 'S' (0x53), so the version after 31 bytes reads 0x53535353,
        // and 32 bytes are refused although the file does begin with them.
        int signatureOK;
        // This is 1 only where signatureOK is 1 too: the signature has to match, four more bytes
        // have to exist, and they have to equal the version.
        int sigAndVerOK;
    } const cases[] = {
        {"signature and version", kHead + "rest", "Tavix", 130, 1, 1},
        {"exactly signature and version", kHead, "Tavix", 130, 1, 1},
        {"other version", kHead, "Tavix", 100, 1, 0},
        {"version bytes read little-endian", kHead, "Tavix", (int)0x82000000, 1, 0},
        {"other signature", kHead, "TAVIX", 130, 0, 0},
        {"shorter signature matches the prefix", kHead, "Tav", 130, 1, 0},
        {"no room for the version", std::string("Tavix\x82\x00\x00", 8), "Tavix", 130, 1, 0},
        {"shorter than the signature", "Tav", "Tavix", 130, 0, 0},
        {"empty file", "", "Tavix", 0, 0, 0},
        {"empty signature", kHead, "", 130, 0, 0},
        {"signature of 32 bytes", std::string(40, 'S'), "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS",
         0x53535353, 0, 0},
        {"signature of 31 bytes", std::string(40, 'S'), "SSSSSSSSSSSSSSSSSSSSSSSSSSSSSSS",
         0x53535353, 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = folder.file("probe");
        writeFile(path, c.bytes);
        EXPECT_EQ(c.signatureOK, CFS_IsFileSignatureOKA(path.c_str(), c.signature));
        EXPECT_EQ(c.sigAndVerOK, CFS_IsFileSigAndVerOKA(path.c_str(), c.signature, c.version));
        auto widePath = wide(path);
        EXPECT_EQ(c.signatureOK, CFS_IsFileSignatureOKW(widePath.data(), c.signature));
        EXPECT_EQ(c.sigAndVerOK, CFS_IsFileSigAndVerOK(path.c_str(), c.signature, c.version));
    }
    EXPECT_EQ(0, CFS_IsFileSignatureOKA(folder.file("missing").c_str(), "Tavix"));
    // "probe" still holds the last case's bytes, so the file can be opened and the refusal comes
    // from the null signature.
    EXPECT_EQ(0, CFS_IsFileSignatureOK(folder.file("probe").c_str(), nullptr));
    EXPECT_EQ(0, CFS_IsFileSigAndVerOKW(nullptr, "Tavix", 130));
}

// ---------------------------------------------------------------------------
// Copying

TEST_F(CFSFunctions, CopyGivesAnExactCopyOfAnyLength) {
    // Around the chunk size of the copy: empty, one byte short, exact
    // multiples, and a short last chunk.
    for (size_t nBytes : {0u, 1u, 3071u, 3072u, 6144u, 7000u}) {
        SCOPED_TRACE(nBytes);
        std::string bytes = patternBytes(nBytes);
        writeFile(folder.file("src"), bytes);
        // For the copies of 0 and 1 bytes the old content is longer, so a copy that wrote over it
        // without cutting it off would leave a tail.
        writeFile(folder.file("dst"), "previous content that is longer than some copies");
        EXPECT_EQ(1, CFS_CopyFileA(folder.file("src").c_str(), folder.file("dst").c_str()));
        EXPECT_EQ(bytes, readFile(folder.file("dst")));
        EXPECT_EQ(bytes, readFile(folder.file("src")));
        // The listing must hold just these two names, so a side file left behind by a successful
        // copy fails the test.
        EXPECT_EQ((std::set<std::string>{"src", "dst"}), TestFilesIn(folder.path()));
    }
    // A new target is created; the W and plain forms copy the same way.
    auto from = wide(folder.file("src"));
    // Neither "w" nor "p" exists yet. "src" still holds the 7000 bytes of the last round, so these
    // copies take several chunks as well.
    auto to = wide(folder.file("w"));
    EXPECT_EQ(1, CFS_CopyFileW(from.data(), to.data()));
    EXPECT_EQ(1, CFS_CopyFile(folder.file("src").c_str(), folder.file("p").c_str()));
    EXPECT_EQ(readFile(folder.file("src")), readFile(folder.file("w")));
    EXPECT_EQ(readFile(folder.file("src")), readFile(folder.file("p")));
}

TEST_F(CFSFunctions, CopyRefusesBadArgumentsAndTheFileItself) {
    // 5000 bytes need two chunks, 3072 and 1928. A copy onto itself that emptied its target before
    // reading would lose them, which the check of the source in the loop would show.
    std::string bytes = patternBytes(5000);
    writeFile(folder.file("src"), bytes);
    ASSERT_EQ(0, mkdir(folder.file("dir").c_str(), 0777));
    // Every path of the table outlives it.
    const std::string src = folder.file("src"), otherSpelling = folder.path() + "/./src",
                      missing = folder.file("missing"), dst = folder.file("dst"),
                      nowhere = folder.file("nowhere/dst"), dir = folder.file("dir");
    struct Case {
        const char *what;
        const char *from;
        const char *to;
    } const cases[] = {
        {"same path", src.c_str(), src.c_str()},
        {"same file by another spelling", src.c_str(), otherSpelling.c_str()},
        {"missing source", missing.c_str(), dst.c_str()},
        {"target folder missing", src.c_str(), nowhere.c_str()},
        {"target is a folder", src.c_str(), dir.c_str()},
        {"null source", nullptr, dst.c_str()},
        {"null target", src.c_str(), nullptr},
        {"empty target", src.c_str(), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // One call covers each row, null pointers included. After it the source must be intact and
        // "dst" must not exist, even where only the source was bad.
        EXPECT_EQ(0, CFS_CopyFileA(c.from, c.to));
        EXPECT_EQ(bytes, readFile(src));
        EXPECT_EQ((std::set<std::string>{"src", "dir"}), TestFilesIn(folder.path()));
        // A folder as the target is refused; the copy is not placed inside it under the source's
        // name.
        EXPECT_TRUE(TestFilesIn(dir).empty());
    }
}

TEST_F(CFSFunctions, FailedCopyLeavesTheOldTargetAndNoTemporaryFile) {
    // 7000 bytes: three chunk writes (3072, 3072, 856).
    std::string bytes = patternBytes(7000);
    const std::string kOld = "the previous backup";
    // Each row names an operation, which call of it fails counting from 1, and the error it
    // reports. The copy opens the source first and the temporary file second, so the order of its
    // calls matters here: adding an open or a write to it shifts these numbers.
    const TestFileFault cases[] = {
        {"open of the source", kPlatFileOpOpen, 1, EACCES},
        {"open of the temporary file", kPlatFileOpOpen, 2, ENOSPC},
        {"first write", kPlatFileOpWrite, 1, ENOSPC},
        {"last write", kPlatFileOpWrite, 3, ENOSPC},
        {"read", kPlatFileOpRead, 2, EIO},
        {"flush", kPlatFileOpFlush, 1, ENOSPC},
        {"close of the copy", kPlatFileOpClose, 1, EIO},
        {"rename over the target", kPlatFileOpRename, 1, EXDEV},
    };
    for (const TestFileFault &c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(folder.file("src"), bytes);
        writeFile(folder.file("dst"), kOld);
        // Armed only after both files are written and cleared before they are read back, so the
        // count starts with the copy's own calls and the checks run without faults.
        PlatFile_InjectFault(c.op, c.nth, c.err);
        EXPECT_EQ(0, CFS_CopyFileA(folder.file("src").c_str(), folder.file("dst").c_str()));
        PlatFile_ClearFaults();
        // The old content has to survive even when the last write, the close or the rename fails.
        // That works because the data goes to a temporary file and reaches the target's name only
        // through the final rename.
        EXPECT_EQ(kOld, readFile(folder.file("dst")));
        EXPECT_EQ(bytes, readFile(folder.file("src")));
        EXPECT_EQ((std::set<std::string>{"src", "dst"}), TestFilesIn(folder.path()));
    }
}

TEST_F(CFSFunctions, FailedCopyCreatesNoTarget) {
    writeFile(folder.file("src"), patternBytes(100));
    // 100 bytes fit in one chunk, so the first write is the only one. With no earlier target to
    // keep, the folder must end up holding the source alone.
    PlatFile_InjectFault(kPlatFileOpWrite, 1, ENOSPC);
    EXPECT_EQ(0, CFS_CopyFileA(folder.file("src").c_str(), folder.file("dst").c_str()));
    EXPECT_EQ((std::set<std::string>{"src"}), TestFilesIn(folder.path()));
}

TEST_F(CFSFunctions, CopyKeepsTheTargetsModeAndNewCopiesArePrivate) {
    // Under this mask a file created with 0666 would come out as 0644, the same as the source. The
    // 0600 expected below therefore comes neither from the mask nor from the source's mode.
    TestUmask mask(022);
    writeFile(folder.file("src"), patternBytes(100));
    ASSERT_EQ(0, chmod(folder.file("src").c_str(), 0644));
    ASSERT_EQ(1, CFS_CopyFileA(folder.file("src").c_str(), folder.file("dst").c_str()));
    EXPECT_EQ(0600, TestFileMode(folder.file("dst"))) << "a new copy";
    // None of these modes equals the source's 0644, so taking over the source's mode fails every
    // round. 0640 and 0604 also differ from the 0600 of a new copy, so they show that the target's
    // mode is carried over to the file replacing it.
    for (int mode : {0600, 0640, 0604}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(0, chmod(folder.file("dst").c_str(), (mode_t)mode));
        ASSERT_EQ(1, CFS_CopyFileA(folder.file("src").c_str(), folder.file("dst").c_str()));
        EXPECT_EQ(mode, TestFileMode(folder.file("dst")));
        EXPECT_EQ(patternBytes(100), readFile(folder.file("dst")));
    }
}

// A link at the copy's name (planted in a folder someone else can write to)
// is replaced by the copy; the file it points to is never written.
TEST_F(CFSFunctions, CopyOntoALinkReplacesTheLinkNotTheFileItPointsTo) {
    writeFile(folder.file("src"), patternBytes(5000));
    writeFile(folder.file("real"), "old backup");
    // The link text is relative and resolves from the link's own folder, so "dst" leads to the
    // "real" file beside it.
    ASSERT_EQ(0, symlink("real", folder.file("dst").c_str()));
    ASSERT_EQ(1, CFS_CopyFileA(folder.file("src").c_str(), folder.file("dst").c_str()));
    char target[16] = {0};
    // readlink fails on anything that is not a symbolic link, so -1 shows that "dst" is now a file
    // of its own. The next check proves that it exists and holds the copied bytes.
    EXPECT_EQ(-1, readlink(folder.file("dst").c_str(), target, sizeof target - 1));
    EXPECT_EQ(patternBytes(5000), readFile(folder.file("dst")));
    EXPECT_EQ("old backup", readFile(folder.file("real")));
    EXPECT_EQ((std::set<std::string>{"src", "dst", "real"}), TestFilesIn(folder.path()));
}

TEST_F(CFSFunctions, CopyNeverFollowsALinkAtASideName) {
    writeFile(folder.file("victim"), "precious");
    writeFile(folder.file("src"), patternBytes(100));
    writeFile(folder.file("dst"), "old");
    // The fixed side name of earlier copies, and a killed copy's side file.
    ASSERT_EQ(0, symlink(folder.file("victim").c_str(), folder.file("dst.copy.tmp").c_str()));
    writeFile(folder.file("dst.x7Yz09.tmp"), "left by a killed copy");
    ASSERT_EQ(1, CFS_CopyFileA(folder.file("src").c_str(), folder.file("dst").c_str()));
    EXPECT_EQ("precious", readFile(folder.file("victim")));
    EXPECT_EQ(patternBytes(100), readFile(folder.file("dst")));
    // "dst.x7Yz09.tmp" is missing from the expected names because the copy clears away that
    // leftover. The link "dst.copy.tmp" stays, neither followed nor removed.
    EXPECT_EQ((std::set<std::string>{"src", "dst", "victim", "dst.copy.tmp"}),
              TestFilesIn(folder.path()));
}

// ---------------------------------------------------------------------------
// File age

TEST_F(CFSFunctions, AgesComeFromModificationTimes) {
    writeFile(folder.file("old"), "o");
    writeFile(folder.file("new"), "n");
    // The clock is read once for both files, so their ages differ by exactly 3600 - 600 = 3000
    // seconds however slowly the test runs.
    time_t now = time(nullptr);
    setModificationTime(folder.file("old"), now - 3600);
    setModificationTime(folder.file("new"), now - 600);

    int seconds = 0;
    // The result is the first file's time minus the second's, so it is positive when the first is
    // newer: (now - 600) - (now - 3600) = 3000. Swapping the paths gives -3000.
    EXPECT_EQ(
        1, CFS_SecondsBetweenA(folder.file("new").c_str(), folder.file("old").c_str(), &seconds));
    EXPECT_EQ(3000, seconds);
    EXPECT_EQ(1,
              CFS_SecondsBetween(folder.file("old").c_str(), folder.file("new").c_str(), &seconds));
    EXPECT_EQ(-3000, seconds);
    auto newer = wide(folder.file("new"));
    auto older = wide(folder.file("old"));
    EXPECT_EQ(1, CFS_SecondsBetweenW(newer.data(), older.data(), &seconds));
    EXPECT_EQ(3000, seconds);

    EXPECT_EQ(1, CFS_SecondsFromNowA(folder.file("old").c_str(), &seconds));
    EXPECT_GE(seconds, 3600);
    // The function reads the clock later than the test did, so the age may have grown. The upper
    // bound allows a minute for a slow machine.
    EXPECT_LE(seconds, 3600 + 60);
    EXPECT_EQ(1, CFS_SecondsFromNowW(newer.data(), &seconds));
    EXPECT_GE(seconds, 600);
    EXPECT_LE(seconds, 600 + 60);

    // 42 is a marker: both failing calls must leave the output as it was, including the second
    // one, where only one of the two files is missing.
    seconds = 42;
    EXPECT_EQ(0, CFS_SecondsFromNow(folder.file("missing").c_str(), &seconds));
    EXPECT_EQ(0, CFS_SecondsBetweenA(folder.file("old").c_str(), folder.file("missing").c_str(),
                                     &seconds));
    EXPECT_EQ(42, seconds);
    // The output pointer is required here, unlike the folder flag of the existence check: null
    // makes the call fail even though the file exists.
    EXPECT_EQ(0, CFS_SecondsFromNowA(folder.file("old").c_str(), nullptr));
}
