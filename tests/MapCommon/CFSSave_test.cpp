// Tests of the safe replacement of a file (MapCommon/CFSSave.cpp) through
// its three users, the container's create mode, the container's copy mode
// and the file copy: the side file is synced before the rename and the
// folder after it, a failure of any step leaves the previous file whole and
// nothing behind, and a thread that saves a file inside its own save of it
// fails at once instead of waiting for itself.
#include "MapCommon/CFSSave.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSFunctions.h"
#include "MapCommon/CFSStream.h"
#include "MapCommon/PList.h"
#include "platform/PlatFile.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestContainer.h"
#include "tests/support/TestFault.h"
#include "tests/support/TestSizeLimit.h"
#include "tests/support/TestText.h"

namespace {

typedef std::pair<PlatFileOp, std::string> Event;

// Records what the file layer reports to its observer.
void record(PlatFileOp op, const char *path, void *context) {
    static_cast<std::vector<Event> *>(context)->push_back(Event(op, path));
}

std::string realFolder(const std::string &folder) {
    char *real = realpath(folder.c_str(), nullptr);
    std::string result = real != nullptr ? real : "";
    free(real);
    return result;
}

class SafeSave : public ::testing::Test {
protected:
    TestTempFolder folder;
    std::string path = folder.file("data.cfs");
    std::string source = folder.file("source.cfs");
    void TearDown() override {
        PlatFile_ClearFaults();
        PlatFile_SetObserver(nullptr, nullptr);
    }

    // Saves a container holding one stream "S" with bytes at file.
    static int saveContainer(const std::string &file, const std::string &bytes) {
        CFSFile f;
        if (f.OpenA(file.c_str(), kCFSFileModeCreate) != 0) return 0;
        TestAppendStream(f, "S", bytes);
        return f.Close();
    }

    // The three ways of replacing path, each writing `bytes` into a stream
    // "S". 1 when the save succeeded.
    struct Saver {
        const char *what;
        std::function<int(SafeSave &, const std::string &)> save;
    };
    static std::vector<Saver> savers() {
        return {
            {"container create mode",
             [](SafeSave &t, const std::string &bytes) { return saveContainer(t.path, bytes); }},
            {"container copy",
             [](SafeSave &t, const std::string &bytes) {
                 CFSFile f;
                 if (f.OpenCopyA(t.path.c_str()) != 0) return 0;
                 if (!f.RemoveStreamAndAfterA("S")) {
                     f.CloseOnFailure();
                     return 0;
                 }
                 TestAppendStream(f, "S", bytes);
                 return f.Close();
             }},
            {"file copy",
             [](SafeSave &t, const std::string &bytes) {
                 return saveContainer(t.source, bytes) &&
                        CFS_CopyFileA(t.source.c_str(), t.path.c_str());
             }},
        };
    }
};

}  // namespace

TEST_F(SafeSave, SideFileIsSyncedBeforeTheRenameAndTheFolderAfterIt) {
    for (const Saver &saver : savers()) {
        SCOPED_TRACE(saver.what);
        ASSERT_EQ(1, saveContainer(path, "old"));
        std::vector<Event> events;
        PlatFile_SetObserver(record, &events);
        ASSERT_EQ(1, saver.save(*this, "new"));
        PlatFile_SetObserver(nullptr, nullptr);

        const std::string target = realFolder(folder.path()) + "/data.cfs";
        std::string side;
        int nSide = -1, nSync = -1, nRename = -1, nFolder = -1;
        for (int i = 0; i < (int)events.size(); ++i) {
            const Event &e = events[i];
            if (e.first == kPlatFileOpCreateSide && e.second.compare(0, target.size(), target) == 0)
                nSide = i, side = e.second;
            if (e.first == kPlatFileOpSync && !side.empty() && e.second == side) nSync = i;
            if (e.first == kPlatFileOpRename && e.second == target) nRename = i;
            if (e.first == kPlatFileOpSyncFolder && e.second == realFolder(folder.path()))
                nFolder = i;
        }
        ASSERT_GE(nSide, 0);
        EXPECT_GT(nSync, nSide) << "the side file is synced";
        EXPECT_GT(nRename, nSync) << "before it is renamed";
        EXPECT_GT(nFolder, nRename) << "and the folder after the rename";
        std::string bytes = TestReadFile(path);
        EXPECT_NE(std::string::npos, bytes.find("new"));
    }
}

TEST_F(SafeSave, FailureOfEachStepLeavesThePreviousFileAndNothingBehind) {
    const TestFileFault faults[] = {
        {"real path", kPlatFileOpResolve, 1, EIO},
        {"lock", kPlatFileOpLock, 1, ENOLCK},
        {"mode", kPlatFileOpMode, 1, EACCES},
        {"side file", kPlatFileOpCreateSide, 1, EEXIST},
        {"sync of the file", kPlatFileOpSync, 1, EIO},
    };
    for (const Saver &saver : savers()) {
        for (const TestFileFault &fault : faults) {
            SCOPED_TRACE(std::string(saver.what) + ", " + fault.what);
            ASSERT_EQ(1, saveContainer(path, "old"));
            ASSERT_EQ(0, chmod(path.c_str(), 0640));
            const std::string previous = TestReadFile(path);
            PlatFile_InjectFault(fault.op, fault.nth, fault.err);
            EXPECT_EQ(0, saver.save(*this, "new"));
            PlatFile_ClearFaults();
            EXPECT_EQ(previous, TestReadFile(path));
            EXPECT_EQ(0640, TestFileMode(path));
            EXPECT_TRUE(TestSaveFilesIn(folder.path()).empty());
        }
    }
}

// The new file is complete and in place when the folder sync fails: the
// save stands (and is traced).
TEST_F(SafeSave, FailedFolderSyncKeepsTheNewFile) {
    for (const Saver &saver : savers()) {
        SCOPED_TRACE(saver.what);
        ASSERT_EQ(1, saveContainer(path, "old"));
        PlatFile_InjectFault(kPlatFileOpSyncFolder, 1, EIO);
        EXPECT_EQ(1, saver.save(*this, "new"));
        PlatFile_ClearFaults();
        EXPECT_NE(std::string::npos, TestReadFile(path).find("new"));
        EXPECT_TRUE(TestSaveFilesIn(folder.path()).empty());
    }
}

// In a folder another user can write to, a link planted at the file's name
// must not send the save to the file it points to: the new file replaces
// the link, private to the user, and the link's target stays as it was. A
// link at the lock's name fails the save, changing nothing.
TEST_F(SafeSave, ALinkAtTheNameIsReplacedNeverWrittenThrough) {
    ASSERT_TRUE(TestWriteFile(folder.file("victim"), "precious"));
    ASSERT_EQ(0, chmod(folder.file("victim").c_str(), 0644));
    for (const Saver &saver : savers()) {
        SCOPED_TRACE(saver.what);
        // The copy saver copies the file at the name, so it starts from a
        // real container the link stands in for.
        ASSERT_EQ(1, saveContainer(folder.file("real.cfs"), "old"));
        const std::string pointed =
            std::string(saver.what) == "container copy" ? "real.cfs" : "victim";
        const std::string before = TestReadFile(folder.file(pointed));
        unlink(path.c_str());
        ASSERT_EQ(0, symlink(folder.file(pointed).c_str(), path.c_str()));
        EXPECT_EQ(1, saver.save(*this, "new"));
        struct stat st;
        ASSERT_EQ(0, lstat(path.c_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link itself is replaced";
        EXPECT_EQ(0600u, st.st_mode & 07777);
        EXPECT_NE(std::string::npos, TestReadFile(path).find("new"));
        EXPECT_EQ(before, TestReadFile(folder.file(pointed)));
        EXPECT_EQ("precious", TestReadFile(folder.file("victim")));
        EXPECT_EQ(0644, TestFileMode(folder.file("victim")));
        EXPECT_TRUE(TestSaveFilesIn(folder.path()).empty());
    }
    for (const Saver &saver : savers()) {
        SCOPED_TRACE(std::string(saver.what) + ", lock is a link");
        ASSERT_EQ(1, saveContainer(path, "old"));
        const std::string previous = TestReadFile(path);
        ASSERT_EQ(0, symlink(folder.file("victim").c_str(), (path + ".lock").c_str()));
        EXPECT_EQ(0, saver.save(*this, "new"));
        EXPECT_EQ(previous, TestReadFile(path));
        EXPECT_EQ("precious", TestReadFile(folder.file("victim")));
        ASSERT_EQ(0, unlink((path + ".lock").c_str()));
    }
}

TEST_F(SafeSave, SavingAFileInsideItsOwnSaveFailsAtOnce) {
    ASSERT_EQ(1, saveContainer(path, "old"));
    ASSERT_EQ(1, saveContainer(source, "new"));
    const std::string previous = TestReadFile(path);
    CFSFile outer;
    ASSERT_EQ(0, outer.OpenA(path.c_str(), kCFSFileModeCreate));
    errno = 0;
    CFSFile inner;
    EXPECT_NE(0, inner.OpenA(path.c_str(), kCFSFileModeCreate));
    EXPECT_EQ(0, CFS_CopyFileA(source.c_str(), path.c_str()));
    outer.CloseOnFailure();
    EXPECT_EQ(previous, TestReadFile(path));
    EXPECT_TRUE(TestSaveFilesIn(folder.path()).empty());
}

// The bytes of stream "S" of the container at file when it opens and holds
// exactly nBytes there, else "<unreadable>".
std::string readContainer(const std::string &file, size_t nBytes) {
    CFSFile f;
    if (f.OpenA(file.c_str(), kCFSFileModeRead) != 0) return "<unreadable>";
    CFSStream *s = nullptr;
    std::string bytes(nBytes, '\0');
    unsigned char extra = 0;
    int ok = f.OpenStreamA(&s, "S") == 1 && s->ReadBlock(&bytes[0], (unsigned)nBytes) == 1 &&
             s->ReadByte(&extra) == 0;
    if (s != nullptr) f.CloseStream(s);
    f.Close();
    return ok ? bytes : "<unreadable>";
}

// The text of property 1 of the property-list file at file, or
// "<unreadable>".
std::string readList(const std::string &file) {
    PListInfo *list = nullptr;
    std::string text = "<unreadable>";
    if (PLST_LoadPropertyList(TestWidePath(file), nullptr, 0, &list) == 0) {
        unsigned short *value = nullptr;
        if (PLST_GetPropertyString(list, 1, &value, nullptr) == 1 && value != nullptr) {
            text.clear();
            for (const unsigned short *c = value; *c != 0; ++c) text += (char)*c;
        }
    }
    PLST_DisposePropertyListHandle(&list);
    return text;
}

// Saves a container holding one stream "S" with bytes at file, through
// create mode or, with bCopy, through a copy of the container there.
// 1 on success; no test assertions, for a forked child.
int saveContainerQuietly(const std::string &file, const std::string &bytes, bool bCopy) {
    CFSFile f;
    int rc = bCopy ? f.OpenCopyA(file.c_str()) : f.OpenA(file.c_str(), kCFSFileModeCreate);
    if (rc != 0) return 0;
    CFSStream *s = nullptr;
    int ok = (!bCopy || f.RemoveStreamAndAfterA("S") == 1) && f.AppendNewStreamA(&s, "S", 0) == 0 &&
             s->WriteBlock(bytes.data(), (unsigned)bytes.size()) == 0;
    if (s != nullptr && f.CloseStream(s) != 1) ok = 0;
    if (!ok) {
        f.CloseOnFailure();
        return 0;
    }
    return f.Close();
}

// Saves a property list whose property 1 is text at file. 1 on success.
int saveList(const std::string &file, const std::string &text) {
    PListInfo *list = PLST_CreateNewPropertyListHandle();
    std::u16string wide(text.begin(), text.end());
    int ok = list != nullptr && PLST_SetPropertyString(list, 1, TestWide(wide), 1) == 1 &&
             PLST_SetPropertyDWord(list, 2, 7, 1) == 1 &&
             PLST_SavePropertyList(TestWidePath(file), nullptr, 0, list) == 0;
    PLST_DisposePropertyListHandle(&list);
    return ok;
}

// A disk that fills up, a quota or the size limit cut the new file short at
// any byte: each such save reports failure, leaves the previous file whole
// and loadable and nothing behind, and the save succeeds once the limit is
// the new file's full size. The end of the file matters most: its last
// bytes reach the disk only with the final flush.
TEST_F(SafeSave, SaveCutShortAtAnyLengthFailsAndKeepsThePreviousFile) {
    const std::string oldBytes(150, 'o');
    const std::string newBytes(420, 'n');
    struct Kind {
        const char *what;
        std::function<int(const std::string &)> save;  // 1 on success
        std::function<std::string(size_t)> read;       // the content of that length
    };
    std::vector<Kind> kinds;
    auto readBack = [this](size_t n) { return readContainer(path, n); };
    kinds.push_back(
        {"container create mode",
         [this](const std::string &bytes) { return saveContainerQuietly(path, bytes, false); },
         readBack});
    kinds.push_back(
        {"container copy",
         [this](const std::string &bytes) { return saveContainerQuietly(path, bytes, true); },
         readBack});
    kinds.push_back({"file copy",
                     [this](const std::string &bytes) {
                         return saveContainerQuietly(source, bytes, false) &&
                                CFS_CopyFileA(source.c_str(), path.c_str());
                     },
                     readBack});
    kinds.push_back({"property list",
                     [this](const std::string &bytes) { return saveList(path, bytes); },
                     [this](size_t) { return readList(path); }});
    kinds.push_back({"direct save",
                     [this](const std::string &bytes) {
                         ::PlatFile *file = nullptr;
                         ::CFSSave *save = CFSSave_Begin(path.c_str(), nullptr, &file);
                         if (save == nullptr) return 0;
                         PlatFile_SetBuffer(file, 64);
                         PlatFile_Write(file, bytes.data(), bytes.size());
                         return CFSSave_Commit(&save, &file) == 0 ? 1 : 0;
                     },
                     [this](size_t) { return TestReadFile(path); }});

    for (const Kind &kind : kinds) {
        SCOPED_TRACE(kind.what);
        ASSERT_EQ(1, saveContainerQuietly(path, "seed", false));
        ASSERT_EQ(1, kind.save(oldBytes));
        ASSERT_EQ(oldBytes, kind.read(oldBytes.size()));
        const std::string previous = TestReadFile(path);
        TestSizeLimitRun run = TestSaveUnderSizeLimits(
            100000, [&] { return kind.save(newBytes) == 1; },
            [&](long long n, bool saved) -> std::string {
                std::string wrong;
                if (!TestSaveFilesIn(folder.path()).empty()) wrong += "files left behind; ";
                if (saved) {
                    if ((long long)TestReadFile(path).size() != n) wrong += "not the full size; ";
                    if (kind.read(newBytes.size()) != newBytes) wrong += "saved file unreadable; ";
                    return wrong;
                }
                if (TestReadFile(path) != previous) wrong += "previous file changed; ";
                if (kind.read(oldBytes.size()) != oldBytes) wrong += "previous file unreadable; ";
                return wrong;
            });
        ASSERT_TRUE(run.ran);
        EXPECT_EQ("", run.complaints);
        EXPECT_GE(run.nSaved, (long long)newBytes.size());
        EXPECT_EQ(run.nSaved, (long long)TestReadFile(path).size());
        EXPECT_EQ(newBytes, kind.read(newBytes.size()));
    }
}

TEST_F(SafeSave, BeginAndEndDirectly) {
    ::PlatFile *file = nullptr;
    EXPECT_EQ(nullptr, CFSSave_Begin(nullptr, nullptr, &file));
    EXPECT_EQ(nullptr, CFSSave_Begin(path.c_str(), nullptr, nullptr));
    EXPECT_EQ(nullptr, CFSSave_Begin(path.c_str(), folder.file("missing").c_str(), &file));
    EXPECT_EQ(nullptr, file);
    EXPECT_TRUE(TestFilesIn(folder.path()).empty());

    ::CFSSave *save = CFSSave_Begin(path.c_str(), nullptr, &file);
    ASSERT_NE(nullptr, save);
    EXPECT_EQ(realFolder(folder.path()) + "/data.cfs", CFSSave_TargetPath(save));
    EXPECT_TRUE(TestIsSideName(
        "data.cfs",
        std::string(CFSSave_SidePath(save)).substr(realFolder(folder.path()).size() + 1)));
    ASSERT_EQ(3u, PlatFile_Write(file, "abc", 3));
    EXPECT_EQ(0, CFSSave_Commit(&save, &file));
    EXPECT_EQ(nullptr, save);
    EXPECT_EQ(nullptr, file);
    EXPECT_EQ("abc", TestReadFile(path));
    EXPECT_EQ(0600, TestFileMode(path));

    save = CFSSave_Begin(path.c_str(), path.c_str(), &file);
    ASSERT_NE(nullptr, save);
    EXPECT_EQ(3, PlatFile_Tell(file));  // the copy's cursor stands at its end
    CFSSave_Abandon(&save, &file);
    CFSSave_Abandon(&save, &file);  // null-safe
    EXPECT_EQ(-1, CFSSave_Commit(&save, &file));
    EXPECT_EQ("abc", TestReadFile(path));
    EXPECT_EQ(std::set<std::string>{"data.cfs"}, TestFilesIn(folder.path()));
}
