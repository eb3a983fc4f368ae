// Tests of platform/PlatFile.cpp: the fault hook fails exactly the chosen
// call with the chosen error, and a failed close still frees the file.
#include "platform/PlatFile.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/TestChild.h"
#include "tests/support/TestSizeLimit.h"

namespace {

// Gives each test a fresh temporary folder holding one empty file named "data". Inside this
// namespace the plain name PlatFile means this fixture, so the tests write ::PlatFile for the type
// of an open file.
class PlatFile : public ::testing::Test {
protected:
    TestTempFolder folder;
    // Built from folder, so folder has to stay declared before it: members are initialized in the
    // order of their declaration.
    std::string path = folder.file("data");
    // The file has to exist before a test starts, since several tests open it with "r+b" or "rb"
    // or compare the folder's contents with just "data".
    void SetUp() override {
        ::PlatFile *file = PlatFile_Open(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        PlatFile_Close(&file);
    }
    // An armed fault belongs to no particular file, so one that a test leaves unused could strike
    // in the next test.
    void TearDown() override { PlatFile_ClearFaults(); }
};

// Writes three times with a fault on the second write: "abc" gets through, "def" fails with
// ENOSPC, "ghi" gets through again. So the fault is spent after one hit, while the error it caused
// stays with the file until the close.
TEST_F(PlatFile, InjectedFaultHitsOnlyTheChosenCall) {
    ::PlatFile *file = PlatFile_Open(path.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    // The count starts at this call: 2 means the second write from now on.
    PlatFile_InjectFault(kPlatFileOpWrite, 2, ENOSPC);
    EXPECT_EQ(3u, PlatFile_Write(file, "abc", 3));
    EXPECT_EQ(0, PlatFile_Error(file));
    errno = 0;
    EXPECT_EQ(0u, PlatFile_Write(file, "def", 3));
    EXPECT_EQ(ENOSPC, errno);
    EXPECT_EQ(1, PlatFile_Error(file));
    EXPECT_EQ(1, PlatFile_WriteError(file));
    // A later success must not wipe out the earlier loss. The file now lacks "def" in its middle.
    EXPECT_EQ(3u, PlatFile_Write(file, "ghi", 3));
    // The lost bytes make the file incomplete, which its close reports.
    errno = 0;
    EXPECT_EQ(-1, PlatFile_Close(&file));
    EXPECT_EQ(ENOSPC, errno);
}

// A failed read tells nothing about what was written: a container closed
// after one still replaces its target.
TEST_F(PlatFile, FailedReadIsNoWriteError) {
    ::PlatFile *file = PlatFile_Open(path.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(3u, PlatFile_Write(file, "abc", 3));
    // Going back to the start makes the three bytes available to the read, so only the fault can
    // explain its result of 0.
    ASSERT_EQ(0, PlatFile_Seek(file, 0, SEEK_SET));
    PlatFile_InjectFault(kPlatFileOpRead, 1, EIO);
    char buffer[3];
    EXPECT_EQ(0u, PlatFile_Read(file, buffer, 3));
    EXPECT_EQ(1, PlatFile_Error(file));
    // PlatFile_Error covers reads and writes alike, PlatFile_WriteError only lost writes. The
    // close follows the second one and so succeeds.
    EXPECT_EQ(0, PlatFile_WriteError(file));
    EXPECT_EQ(0, PlatFile_Close(&file));
}

// Under a real size limit the C library drops the buffer it cannot write,
// inside whichever call flushes it, and later flushes of the emptied
// buffer succeed: the loss must still make the close fail with the
// system's error (EFBIG), never pass for a whole file.
TEST_F(PlatFile, WriteLostInsideAnyFlushingCallFailsTheClose) {
    // Each case names one call that may be the first to push the buffered bytes out. "close only"
    // does nothing, which leaves that to the calls after it.
    struct Case {
        const char *what;
        std::function<void(::PlatFile *)> flushing;  // the call that flushes
    } const cases[] = {
        {"seek", [](::PlatFile *f) { PlatFile_Seek(f, 0, SEEK_SET); }},
        {"read",
         [](::PlatFile *f) {
             char c;
             PlatFile_Read(f, &c, 1);
         }},
        {"flush", [](::PlatFile *f) { PlatFile_Flush(f); }},
        {"sync", [](::PlatFile *f) { PlatFile_Sync(f); }},
        {"close only", [](::PlatFile *) {}},
    };
    // Smaller than the 4096-byte buffer set below, so the write itself fits in memory and the loss
    // happens in a later call.
    const std::string bytes(100, 'x');
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int err = 0;
        // The first function does one save and tells whether it claims success; the second judges
        // the outcome and returns a complaint, or an empty string when content.
        TestSizeLimitRun run = TestSaveUnderSizeLimits(
            1000,
            [&] {
                ::PlatFile *file = PlatFile_Open(path.c_str(), "w+b");
                if (file == nullptr || PlatFile_SetBuffer(file, 4096) != 0) return false;
                // The result is ignored on purpose: what counts is that the close reports the
                // loss, even to a caller that checked nothing before.
                PlatFile_Write(file, bytes.data(), bytes.size());
                c.flushing(file);
                PlatFile_Flush(file);  // the emptied buffer flushes fine
                // Cleared right before the close, so err holds what the close reported and not a
                // leftover of the flushes above.
                errno = 0;
                bool closed = PlatFile_Close(&file) == 0;
                err = errno;
                return closed;
            },
            [&](long long, bool saved) -> std::string {
                return saved || err == EFBIG ? ""
                                             : "close failed with errno " + std::to_string(err);
            });
        ASSERT_TRUE(run.ran);
        EXPECT_EQ("", run.complaints);
        // Ties the result to the data: the helper's nSaved has to be exactly the 100 bytes of the
        // content.
        EXPECT_EQ((long long)bytes.size(), run.nSaved);
    }
}

// For each operation the first call is made to fail. The call must return its failure value with
// the chosen errno, and the file on disk must still be there.
TEST_F(PlatFile, EachOperationCanFail) {
    struct Case {
        PlatFileOp op;
        int err;
    } const cases[] = {
        {kPlatFileOpOpen, EACCES}, {kPlatFileOpSeek, EIO},     {kPlatFileOpFlush, ENOSPC},
        {kPlatFileOpClose, EIO},   {kPlatFileOpRename, EBUSY}, {kPlatFileOpRemove, EPERM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        PlatFile_InjectFault(c.op, 1, c.err);
        errno = 0;
        int rc = 0;
        ::PlatFile *file = nullptr;
        switch (c.op) {
            case kPlatFileOpOpen:
                rc = PlatFile_Open(path.c_str(), "rb") == nullptr ? -1 : 0;
                break;
            case kPlatFileOpRename:
                // The new name is not looked at afterwards. A rename that failed must leave the
                // file at its old name, which the check at the end of the loop tests.
                rc = PlatFile_Rename(path.c_str(), (path + ".x").c_str());
                break;
            case kPlatFileOpRemove:
                rc = PlatFile_Remove(path.c_str());
                break;
            default:
                // These operations need an open file. The fault is dropped and armed again after
                // the open, so that its count of 1 starts with the call under test.
                PlatFile_ClearFaults();
                file = PlatFile_Open(path.c_str(), "r+b");
                ASSERT_NE(file, nullptr);
                PlatFile_InjectFault(c.op, 1, c.err);
                if (c.op == kPlatFileOpSeek) rc = PlatFile_Seek(file, 0, SEEK_END);
                if (c.op == kPlatFileOpFlush) rc = PlatFile_Flush(file);
                if (c.op == kPlatFileOpClose) rc = PlatFile_Close(&file);
                break;
        }
        EXPECT_EQ(-1, rc);
        EXPECT_EQ(c.err, errno);
        // A failed close still releases the file.
        if (c.op == kPlatFileOpClose) {
            EXPECT_EQ(nullptr, file);
        }
        // Closes the file of the seek and flush cases. In the others file is null by now, so the
        // close has to accept a pointer to null.
        PlatFile_Close(&file);
        EXPECT_EQ(0, access(path.c_str(), F_OK)) << "the file must survive";
    }
}

TEST_F(PlatFile, ReadsWhatWasWritten) {
    ::PlatFile *file = PlatFile_Open(path.c_str(), "w+b");
    ASSERT_NE(file, nullptr);
    // With 16 bytes of buffer the 100 bytes cannot wait in memory as a whole, so the seek and read
    // work across many buffer fills.
    ASSERT_EQ(0, PlatFile_SetBuffer(file, 16));
    std::string text(100, 'x');
    EXPECT_EQ(text.size(), PlatFile_Write(file, text.data(), text.size()));
    EXPECT_EQ(0, PlatFile_Seek(file, 10, SEEK_SET));
    EXPECT_EQ(10, PlatFile_Tell(file));
    char buffer[200];
    // Asks for 200 bytes at position 10 of 100 and gets the 90 that are left. Reaching the end
    // gives a short count, not an error.
    EXPECT_EQ(90u, PlatFile_Read(file, buffer, sizeof buffer));
    EXPECT_EQ(0, PlatFile_Error(file));
    EXPECT_EQ(0, PlatFile_Close(&file));
}

// ---------------------------------------------------------------------------
// Replacing files: side files, syncs, locks, modes, real paths

std::string realOf(const std::string &path) {
    char *real = realpath(path.c_str(), nullptr);
    std::string result = real != nullptr ? real : "<none>";
    free(real);
    return result;
}

void record(PlatFileOp op, const char *path, void *context) {
    // The context is the vector that the test passed to PlatFile_SetObserver. The path is copied
    // into a string, so the entry does not depend on the caller's buffer.
    static_cast<std::vector<std::pair<PlatFileOp, std::string>> *>(context)->push_back({op, path});
}

TEST_F(PlatFile, NewFilesArePrivateAndRewrittenOnesKeepTheirMode) {
    // Under this mask an ordinary creation with 0666 would give 0644. The 0600 expected below
    // therefore has to come from PlatFile_Open itself.
    TestUmask mask(022);
    for (const char *mode : {"wb", "w+b", "ab", "a+b"}) {
        SCOPED_TRACE(mode);
        const std::string fresh = folder.file(std::string("new-") + mode);
        ::PlatFile *file = PlatFile_Open(fresh.c_str(), mode);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(0, PlatFile_Close(&file));
        EXPECT_EQ(0600, TestFileMode(fresh));
    }
    // 0640 is neither the private 0600 nor what the mask would give, so finding it after the
    // rewrite shows that the mode was left alone.
    ASSERT_EQ(0, chmod(path.c_str(), 0640));
    ::PlatFile *file = PlatFile_Open(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(0, PlatFile_Close(&file));
    EXPECT_EQ(0640, TestFileMode(path));
    errno = 0;
    // An unknown mode string is refused with EINVAL, even though the file exists.
    EXPECT_EQ(nullptr, PlatFile_Open(path.c_str(), "q"));
    EXPECT_EQ(EINVAL, errno);
}

// A link planted at a file's name (in a folder another user can write to)
// never receives a write: every writing mode refuses it, as it refuses
// anything that is not a regular file; reading still follows links.
TEST_F(PlatFile, WritingModesNeverGoThroughALinkAtTheName) {
    ASSERT_TRUE(TestWriteFile(folder.file("victim"), "precious"));
    // One link leads to a real file, the other to a name that does not exist. An open that
    // followed the second could create the file behind it.
    ASSERT_EQ(0, symlink(folder.file("victim").c_str(), folder.file("link").c_str()));
    ASSERT_EQ(0, symlink(folder.file("planted").c_str(), folder.file("dangling").c_str()));
    ASSERT_EQ(0, mkfifo(folder.file("pipe").c_str(), 0600));
    // A pipe is refused as no regular file (EINVAL), or already by the
    // open when it has no reader (ENXIO).
    const struct {
        const char *name;
        // Lists the errno values that are accepted, since the pipe may be refused at two different
        // points.
        std::set<int> errs;
    } targets[] = {{"link", {ELOOP}}, {"dangling", {ELOOP}}, {"pipe", {EINVAL, ENXIO}}};
    for (const auto &target : targets) {
        for (const char *mode : {"r+b", "wb", "w+b", "ab", "a+b"}) {
            SCOPED_TRACE(std::string(target.name) + " " + mode);
            errno = 0;
            ::PlatFile *file = PlatFile_Open(folder.file(target.name).c_str(), mode);
            EXPECT_EQ(nullptr, file);
            EXPECT_EQ(1u, target.errs.count(errno)) << errno;
            // If an open wrongly succeeds, a byte is written through it, so that the damage also
            // shows in the checks of "victim" and "planted" below.
            if (file != nullptr) {
                PlatFile_Write(file, "x", 1);
                PlatFile_Close(&file);
            }
        }
    }
    EXPECT_EQ("precious", TestReadFile(folder.file("victim")));
    EXPECT_NE(0, access(folder.file("planted").c_str(), F_OK));
    ::PlatFile *file = PlatFile_Open(folder.file("link").c_str(), "rb");
    ASSERT_NE(nullptr, file);
    PlatFile_Close(&file);
}

TEST_F(PlatFile, SideFilesAreNewUniqueAndHaveTheGivenMode) {
    // Applied, the mask would turn both 0640 and 0604 into 0600, and the two checks of the modes
    // below would fail.
    TestUmask mask(077);  // not applied: the mode is exact
    std::vector<std::pair<PlatFileOp, std::string>> events;
    // The observer holds a pointer to the local vector, so it is removed again before the vector
    // goes out of scope.
    PlatFile_SetObserver(record, &events);
    char side1[kPlatFileMaxPathBytes], side2[kPlatFileMaxPathBytes];
    ::PlatFile *file1 = PlatFile_CreateSide(path.c_str(), 0640, side1, sizeof side1);
    ::PlatFile *file2 = PlatFile_CreateSide(path.c_str(), 0604, side2, sizeof side2);
    PlatFile_SetObserver(nullptr, nullptr);
    ASSERT_NE(file1, nullptr);
    ASSERT_NE(file2, nullptr);
    EXPECT_STRNE(side1, side2);
    for (const char *side : {side1, side2}) {
        // Cuts off the folder and the slash after it. What is left is a plain name only if the
        // side file lies in the same folder as its target.
        std::string name = std::string(side).substr(folder.path().size() + 1);
        EXPECT_TRUE(TestIsSideName("data", name)) << name;
        EXPECT_EQ(1, PlatFile_IsSideName("data", name.c_str()));
    }
    EXPECT_EQ(0640, TestFileMode(side1));
    EXPECT_EQ(0604, TestFileMode(side2));
    // Open for reading and writing, and empty.
    char byte = 0;
    // Writes two bytes, goes back and reads the first one, which works only if the file is open in
    // both directions.
    ASSERT_EQ(2u, PlatFile_Write(file1, "ab", 2));
    ASSERT_EQ(0, PlatFile_Seek(file1, 0, SEEK_SET));
    EXPECT_EQ(1u, PlatFile_Read(file1, &byte, 1));
    EXPECT_EQ('a', byte);
    EXPECT_EQ(0, PlatFile_Close(&file1));
    EXPECT_EQ(0, PlatFile_Close(&file2));
    // One event for each file created, in the order of the calls and with the path that the caller
    // got back.
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(kPlatFileOpCreateSide, events[0].first);
    EXPECT_EQ(side1, events[0].second);

    // Eight bytes cannot hold the folder, the name and the suffix. The call has to fail and must
    // not hand out a shortened path.
    char tiny[8];
    errno = 0;
    EXPECT_EQ(nullptr, PlatFile_CreateSide(path.c_str(), 0600, tiny, sizeof tiny));
    EXPECT_EQ(ENAMETOOLONG, errno);
    EXPECT_EQ(nullptr,
              PlatFile_CreateSide(folder.file("no/such").c_str(), 0600, side1, sizeof side1));
}

TEST_F(PlatFile, SideNamesAndTheirRemoval) {
    // A side name is the target's name, a dot, exactly six letters or digits, and ".tmp". So
    // "a1B2c3" fits, while five characters, seven characters or a "-" among the six do not.
    const struct {
        const char *name;
        bool side;
    } names[] = {
        {"data.a1B2c3.tmp", true},
        {"data.ZZZZZZ.tmp", true},
        {"data.a1B2c.tmp", false},
        {"data.a1B2c3d.tmp", false},
        {"data.a1-2c3.tmp", false},
        {"data.a1B2c3.tmpx", false},
        {"datb.a1B2c3.tmp", false},
        {"xdata.a1B2c3.tmp", false},
        {"data.tmp", false},
        {"data.lock", false},
        {"data", false},
    };
    for (const auto &n : names) {
        SCOPED_TRACE(n.name);
        EXPECT_EQ(n.side ? 1 : 0, PlatFile_IsSideName("data", n.name));
        // The tests' own helper is held to the same table, so other tests that rely on it agree
        // with the platform code.
        EXPECT_EQ(n.side, TestIsSideName("data", n.name));
        // "data" already exists from SetUp; the other names are created here so that the removal
        // below has something to choose from.
        if (std::string(n.name) != "data") {
            ASSERT_TRUE(TestWriteFile(folder.file(n.name), "x"));
        }
    }
    // A link at a side name goes; the file it points to stays.
    ASSERT_TRUE(TestWriteFile(folder.file("victim"), "precious"));
    ASSERT_EQ(0, symlink(folder.file("victim").c_str(), folder.file("data.LiNk00.tmp").c_str()));
    // Three go: the two names marked true in the table and the link "data.LiNk00.tmp".
    EXPECT_EQ(3, PlatFile_RemoveSides(path.c_str()));
    // A mode of zero or more is taken as a sign that the file exists. Side names must be gone, and
    // near misses such as "data.lock" must remain.
    for (const auto &n : names)
        EXPECT_EQ(!n.side, TestFileMode(folder.file(n.name)) >= 0) << n.name;
    EXPECT_EQ("precious", TestReadFile(folder.file("victim")));
    EXPECT_EQ(-1, PlatFile_RemoveSides(folder.file("no/such").c_str()));
}

TEST_F(PlatFile, SyncsReportTheirPaths) {
    std::vector<std::pair<PlatFileOp, std::string>> events;
    PlatFile_SetObserver(record, &events);
    ::PlatFile *file = PlatFile_Open(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(3u, PlatFile_Write(file, "abc", 3));
    EXPECT_EQ(0, PlatFile_Sync(file));
    EXPECT_EQ(0, PlatFile_SyncFolder(folder.path().c_str()));
    EXPECT_EQ(0, PlatFile_Close(&file));
    PlatFile_SetObserver(nullptr, nullptr);
    EXPECT_EQ("abc", TestReadFile(path));  // the sync wrote the buffered bytes
    // Only the two syncs appear, although the open, the write and the close also ran under the
    // observer.
    const std::vector<std::pair<PlatFileOp, std::string>> expected = {
        {kPlatFileOpSync, path}, {kPlatFileOpSyncFolder, folder.path()}};
    EXPECT_EQ(expected, events);
    EXPECT_EQ(-1, PlatFile_SyncFolder(folder.file("missing").c_str()));
    // A null file is reported as a failure and does not crash.
    EXPECT_EQ(-1, PlatFile_Sync(nullptr));
}

// Arms a fault for one operation at a time and checks that the matching call fails with the chosen
// errno and leaves nothing behind in the folder.
TEST_F(PlatFile, NewOperationsFailOnDemand) {
    const struct {
        PlatFileOp op;
        int err;
    } cases[] = {
        {kPlatFileOpOpen, EACCES},    {kPlatFileOpCreateSide, EEXIST}, {kPlatFileOpSync, EIO},
        {kPlatFileOpSyncFolder, EIO}, {kPlatFileOpLock, ENOLCK},       {kPlatFileOpMode, EACCES},
        {kPlatFileOpResolve, ELOOP},  {kPlatFileOpSetMode, EPERM},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.op);
        ::PlatFile *file = PlatFile_Open(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        PlatFile_InjectFault(c.op, 1, c.err);
        errno = 0;
        bool failed = false;
        char out[kPlatFileMaxPathBytes];
        unsigned mode = 0;
        switch (c.op) {
            // Both faults are tried on PlatFile_CreateSide: creating a side file counts as an open
            // as well, so either one must stop it.
            case kPlatFileOpOpen:
            case kPlatFileOpCreateSide:
                failed = PlatFile_CreateSide(path.c_str(), 0600, out, sizeof out) == nullptr;
                break;
            case kPlatFileOpSync:
                failed = PlatFile_Sync(file) != 0;
                break;
            case kPlatFileOpSyncFolder:
                failed = PlatFile_SyncFolder(folder.path().c_str()) != 0;
                break;
            case kPlatFileOpLock:
                failed = PlatFile_Lock(path.c_str()) == nullptr;
                break;
            case kPlatFileOpMode:
                failed = PlatFile_GetMode(path.c_str(), &mode) != 0;
                break;
            case kPlatFileOpSetMode:
                failed = PlatFile_SetMode(path.c_str(), 0644) != 0;
                break;
            default:
                failed = PlatFile_Resolve(path.c_str(), out, sizeof out) != 0;
                break;
        }
        EXPECT_TRUE(failed);
        EXPECT_EQ(c.err, errno);
        PlatFile_ClearFaults();
        EXPECT_EQ(0, PlatFile_Close(&file));
        // Neither a half-made side file nor a lock file may stay after a failure.
        EXPECT_EQ(std::set<std::string>{"data"}, TestFilesIn(folder.path()));
    }
}

TEST_F(PlatFile, ModesAndRealPaths) {
    unsigned mode = 0;
    // Octal 010640 has a bit above the permissions; with it dropped, 0640 is left, which the next
    // call reads back.
    ASSERT_EQ(0, PlatFile_SetMode(path.c_str(), 010640));  // only the permission bits count
    EXPECT_EQ(0, PlatFile_GetMode(path.c_str(), &mode));
    EXPECT_EQ(0640u, mode);
    errno = 0;
    EXPECT_EQ(-1, PlatFile_GetMode(folder.file("missing").c_str(), &mode));
    EXPECT_EQ(ENOENT, errno);

    // link -> sub/../data; dangling -> later/new (later is a link to sub).
    const std::string real = realOf(folder.path());
    ASSERT_EQ(0, mkdir(folder.file("sub").c_str(), 0700));
    ASSERT_EQ(0, symlink("sub/../data", folder.file("link").c_str()));
    ASSERT_EQ(0, symlink("sub", folder.file("later").c_str()));
    // Two links deep: "later" leads to "sub", where "new" does not exist, so the result is "new"
    // inside the real "sub".
    ASSERT_EQ(0, symlink("later/new", folder.file("dangling").c_str()));
    ASSERT_EQ(0, symlink("loop", folder.file("loop").c_str()));
    // A missing last part is fine, as the file may be about to be created. When the folder is
    // missing too, the path comes back as it was given. Only the link that points to itself is a
    // failure.
    const struct {
        std::string path;
        std::string resolved;  // "" for a failure
    } cases[] = {
        {path, real + "/data"},
        {folder.file("link"), real + "/data"},
        {folder.file("missing"), real + "/missing"},
        {folder.file("dangling"), real + "/sub/new"},
        {folder.file("no/such"), folder.file("no/such")},
        {folder.file("loop"), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        char out[kPlatFileMaxPathBytes];
        int rc = PlatFile_Resolve(c.path.c_str(), out, sizeof out);
        EXPECT_EQ(c.resolved.empty() ? -1 : 0, rc);
        if (rc == 0) {
            EXPECT_EQ(c.resolved, out);
        }
    }
    // Too small for the result: the call fails with ERANGE and does not cut the path.
    char small[4];
    errno = 0;
    EXPECT_EQ(-1, PlatFile_Resolve(path.c_str(), small, sizeof small));
    EXPECT_EQ(ERANGE, errno);
}

TEST_F(PlatFile, LockExcludesAnotherProcessAndLeavesNoFile) {
    // The child sends one byte through "locked" once it has tried the lock, then waits on
    // "release" for the parent's byte. This fixes the order of events without sleeping.
    int locked[2], release[2];
    ASSERT_EQ(0, pipe(locked));
    ASSERT_EQ(0, pipe(release));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        PlatFileLock *lock = PlatFile_Lock(path.c_str());
        char byte = lock != nullptr ? 'L' : 'F';
        if (write(locked[1], &byte, 1) != 1) _exit(2);
        if (read(release[0], &byte, 1) != 1) _exit(3);  // until the parent lets go
        PlatFile_Unlock(&lock);
        // Leaves without exit handlers or a flush of the output buffers copied by the fork, which
        // belong to the parent's test run.
        _exit(0);
    }
    TestChild child;
    // Hands the process to the helper, through which its exit is awaited below.
    child.adopt(pid);
    char byte = 0;
    ASSERT_EQ(1, read(locked[0], &byte, 1));
    ASSERT_EQ('L', byte);
    EXPECT_EQ(0, access((path + ".lock").c_str(), F_OK));
    // A thread of this process waits for the child's lock.
    std::atomic<bool> released(false), gotItEarly(false);
    std::thread waiter([&] {
        PlatFileLock *lock = PlatFile_Lock(path.c_str());
        // Getting no lock at all also counts as a failure here, so one flag covers both.
        gotItEarly = lock == nullptr || !released;
        PlatFile_Unlock(&lock);
    });
    // Set before the byte is sent. The child unlocks only after reading that byte, so a waiter
    // that rightly gets the lock must see true.
    released = true;
    ASSERT_EQ(1, write(release[1], "r", 1));
    waiter.join();
    EXPECT_FALSE(gotItEarly);
    // Exit code 0 also shows that the child's own pipe calls worked; 2 and 3 stand for a failed
    // write or read.
    EXPECT_EQ(0, child.waitExit(10));
    EXPECT_EQ(std::set<std::string>{"data"}, TestFilesIn(folder.path()));
    for (int fd : {locked[0], locked[1], release[0], release[1]}) close(fd);
}

// A lock that another process holds and never lets go (a stuck save, or
// another user of a shared folder holding it on purpose) is waited on for a
// few seconds only; the lock then fails with ETIMEDOUT.
TEST_F(PlatFile, LockHeldElsewhereIsWaitedOnForABoundedTime) {
    int locked[2], release[2];
    ASSERT_EQ(0, pipe(locked));
    ASSERT_EQ(0, pipe(release));
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Holds the lock file itself, as a process that ignores the
        // protocol would.
        int fd = open((path + ".lock").c_str(), O_RDONLY | O_CREAT, 0644);
        char byte = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'L' : 'F';
        if (write(locked[1], &byte, 1) != 1) _exit(2);
        if (read(release[0], &byte, 1) != 1) _exit(3);
        // The lock is not released by hand: the end of the process closes the descriptor, and the
        // lock goes with it.
        _exit(0);
    }
    TestChild child;
    child.adopt(pid);
    char byte = 0;
    ASSERT_EQ(1, read(locked[0], &byte, 1));
    ASSERT_EQ('L', byte);

    // A thread's join has no time limit, but waiting on a future has one. The result therefore
    // travels through this promise.
    std::promise<std::pair<bool, int>> result;
    std::future<std::pair<bool, int>> done = result.get_future();
    std::thread locker([&] {
        errno = 0;
        PlatFileLock *lock = PlatFile_Lock(path.c_str());
        // Saved before the unlock, which could change it. It has to be read in this thread, since
        // each thread has its own errno.
        int err = errno;
        bool got = lock != nullptr;
        PlatFile_Unlock(&lock);
        result.set_value({got, err});
    });
    // Well past the bound; a lock that waits without end is let go here so
    // that the test ends.
    const bool bReturned = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    EXPECT_TRUE(bReturned) << "the lock waited without end";
    // Must come before the join: a locker that waits without end could otherwise never finish, and
    // the test would hang.
    ASSERT_EQ(1, write(release[1], "r", 1));
    locker.join();
    std::pair<bool, int> outcome = done.get();
    // Judged only if the call came back by itself. After the release above the lock may well
    // succeed, which says nothing about the bound.
    if (bReturned) {
        EXPECT_FALSE(outcome.first);
        EXPECT_EQ(ETIMEDOUT, outcome.second);
    }
    EXPECT_EQ(0, child.waitExit(10));
    for (int fd : {locked[0], locked[1], release[0], release[1]}) close(fd);
}

TEST_F(PlatFile, LockReusesAStaleFileAndRefusesLinksAndItsOwnHolder) {
    // A lock file left by a killed process holds no lock.
    ASSERT_TRUE(TestWriteFile(path + ".lock", ""));
    PlatFileLock *lock = PlatFile_Lock(path.c_str());
    ASSERT_NE(nullptr, lock);
    errno = 0;
    // Waiting here would never end, as the only one who could unlock is the thread that waits. The
    // call fails at once instead.
    EXPECT_EQ(nullptr, PlatFile_Lock(path.c_str()));  // this thread holds it already
    EXPECT_EQ(EDEADLK, errno);
    // Sets the handle to null, which is what makes the second call harmless. It also removes the
    // lock file, even one that was there before.
    PlatFile_Unlock(&lock);
    PlatFile_Unlock(&lock);  // null-safe
    EXPECT_EQ(std::set<std::string>{"data"}, TestFilesIn(folder.path()));
    // A link planted at the lock's name is not followed.
    ASSERT_TRUE(TestWriteFile(folder.file("victim"), "precious"));
    ASSERT_EQ(0, symlink(folder.file("victim").c_str(), (path + ".lock").c_str()));
    EXPECT_EQ(nullptr, PlatFile_Lock(path.c_str()));
    EXPECT_EQ("precious", TestReadFile(folder.file("victim")));
    // Makes room for the second link, which leads to a name that does not exist.
    ASSERT_EQ(0, unlink((path + ".lock").c_str()));
    ASSERT_EQ(0, symlink(folder.file("nothing").c_str(), (path + ".lock").c_str()));
    // An open that creates files and follows links would make "nothing" here.
    EXPECT_EQ(nullptr, PlatFile_Lock(path.c_str()));
    EXPECT_NE(0, access(folder.file("nothing").c_str(), F_OK)) << "nothing made through the link";
}

// What a path names follows links: a link to a folder is a folder, a
// dangling link and an empty path are nothing, a pipe is neither file nor
// folder.
TEST(PlatFileKind, FollowsLinks) {
    TestTempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string file = folder.file("file"), sub = folder.file("sub");
    ASSERT_TRUE(TestWriteFile(file, "x"));
    ASSERT_EQ(0, mkdir(sub.c_str(), 0700));
    ASSERT_EQ(0, symlink(file.c_str(), folder.file("toFile").c_str()));
    ASSERT_EQ(0, symlink(sub.c_str(), folder.file("toSub").c_str()));
    ASSERT_EQ(0, symlink(folder.file("gone").c_str(), folder.file("dangling").c_str()));
    ASSERT_EQ(0, mkfifo(folder.file("pipe").c_str(), 0600));
    // A slash after a folder changes nothing, while a path that goes on below a regular file names
    // nothing.
    const struct {
        std::string path;
        PlatFileKind kind;
    } cases[] = {
        {file, kPlatFileRegular},
        {sub, kPlatFileFolder},
        {sub + "/", kPlatFileFolder},
        {folder.file("toFile"), kPlatFileRegular},
        {folder.file("toSub"), kPlatFileFolder},
        {folder.file("dangling"), kPlatFileNone},
        {folder.file("gone"), kPlatFileNone},
        {file + "/x", kPlatFileNone},
        {folder.file("pipe"), kPlatFileOther},
        {"", kPlatFileNone},
    };
    for (const auto &c : cases) EXPECT_EQ(c.kind, PlatFile_Kind(c.path.c_str())) << c.path;
    // A null path is treated like the empty one.
    EXPECT_EQ(kPlatFileNone, PlatFile_Kind(nullptr));
}

}  // namespace
