// Tests of platform/PlatSafeFile.cpp: folders are walked and files read,
// replaced and linked without ever following a symbolic link, a failed
// replace leaves the old file and no side file, and a save by path replaces
// a link at its name instead of writing through it.
#include "platform/PlatSafeFile.h"

#include "platform/PlatFile.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/TestChild.h"
#include "tests/support/TestSizeLimit.h"

namespace {

// The text a link points to, or "<none>".
std::string linkText(const std::string &path) {
    char buffer[4096];
    ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    return n < 0 ? "<none>" : std::string(buffer, (size_t)n);
}

bool isFolder(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

class PlatSafeFileTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp.path().empty());
        base = PlatSafe_OpenTrustedFolder(tmp.path().c_str());
        ASSERT_GE(base, 0);
        // A folder the links point into: nothing may ever appear there.
        ASSERT_EQ(mkdir(tmp.file("elsewhere").c_str(), 0700), 0);
        ASSERT_TRUE(TestWriteFile(tmp.file("elsewhere/secret"), "secret"));
    }
    void TearDown() override {
        PlatSafe_Close(&base);
        EXPECT_EQ(TestFilesIn(tmp.file("elsewhere")), std::set<std::string>{"secret"});
        EXPECT_EQ(TestReadFile(tmp.file("elsewhere/secret")), "secret");
    }

    TestTempFolder tmp;
    int base = -1;
};

TEST_F(PlatSafeFileTest, FoldersAreWalkedWithoutLinks) {
    ASSERT_EQ(mkdir(tmp.file("a").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(tmp.file("a/b").c_str(), 0700), 0);
    ASSERT_EQ(symlink(tmp.file("elsewhere").c_str(), tmp.file("a/link").c_str()), 0);
    ASSERT_EQ(symlink(tmp.file("elsewhere").c_str(), tmp.file("top").c_str()), 0);
    struct Case {
        const char *path;
        unsigned createMode;
        int err;  // 0: opens
    } cases[] = {
        {"a/b", 0, 0},
        {"./a//b/", 0, 0},
        {"a/link", 0, ELOOP},
        {"a/link/deeper", 0700, ELOOP},
        {"top", 0, ELOOP},
        {"a/../a", 0, EINVAL},
        {"a/missing", 0, ENOENT},
        {"a/b/secret", 0, ENOENT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        int fd = PlatSafe_OpenFolder(base, c.path, c.createMode);
        int err = errno;
        if (c.err == 0) {
            EXPECT_GE(fd, 0);
        } else {
            EXPECT_EQ(fd, -1);
            // A link met as a folder component is refused one way or the other.
            if (c.err == ELOOP) {
                EXPECT_TRUE(err == ELOOP || err == ENOTDIR) << err;
            } else {
                EXPECT_EQ(err, c.err);
            }
        }
        PlatSafe_Close(&fd);
    }
    // Missing folders are made on request.
    int fd = PlatSafe_OpenFolder(base, "a/new/deeper", 0750);
    EXPECT_GE(fd, 0);
    PlatSafe_Close(&fd);
    EXPECT_TRUE(isFolder(tmp.file("a/new/deeper")));
    // An absolute path is walked from the root: a link anywhere in it stops
    // the walk.
    fd = PlatSafe_OpenFolder(-1, tmp.file("a/b").c_str(), 0);
    EXPECT_GE(fd, 0);
    PlatSafe_Close(&fd);
    EXPECT_EQ(PlatSafe_OpenFolder(-1, tmp.file("top").c_str(), 0), -1);
}

TEST_F(PlatSafeFileTest, ReadsOnlyRegularFilesWithinTheLimit) {
    ASSERT_TRUE(TestWriteFile(tmp.file("file"), "12345"));
    ASSERT_EQ(symlink(tmp.file("elsewhere/secret").c_str(), tmp.file("link").c_str()), 0);
    ASSERT_EQ(mkfifo(tmp.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(mkdir(tmp.file("folder").c_str(), 0700), 0);
    struct Case {
        const char *name;
        size_t maxBytes;
        int err;
    } cases[] = {
        {"file", 5, 0},          {"file", 4, EFBIG},       {"link", 100, ELOOP},
        {"fifo", 100, EINVAL},  // a planted pipe does not hold the reader
        {"folder", 100, EINVAL}, {"missing", 100, ENOENT}, {"a/b", 100, EINVAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = "untouched";
        int rc = PlatSafe_ReadFile(base, c.name, c.maxBytes, &bytes);
        if (c.err == 0) {
            EXPECT_EQ(rc, 0);
            EXPECT_EQ(bytes, "12345");
        } else {
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(errno, c.err);
            EXPECT_EQ(bytes, "untouched");
        }
    }
}

TEST_F(PlatSafeFileTest, ReplaceKeepsModeAndRefusesWhatIsNoFile) {
    // A new file gets the asked mode exactly, whatever the mask.
    TestUmask mask(077);
    ASSERT_EQ(PlatSafe_ReplaceFile(base, "new", "one", 0644), 0);
    EXPECT_EQ(TestReadFile(tmp.file("new")), "one");
    EXPECT_EQ(TestFileMode(tmp.file("new")), 0644);
    // An existing file keeps its own.
    ASSERT_EQ(chmod(tmp.file("new").c_str(), 0640), 0);
    ASSERT_EQ(PlatSafe_ReplaceFile(base, "new", "two", 0600), 0);
    EXPECT_EQ(TestReadFile(tmp.file("new")), "two");
    EXPECT_EQ(TestFileMode(tmp.file("new")), 0640);

    ASSERT_EQ(symlink(tmp.file("elsewhere/secret").c_str(), tmp.file("link").c_str()), 0);
    ASSERT_EQ(symlink(tmp.file("elsewhere/planted").c_str(), tmp.file("dangling").c_str()), 0);
    ASSERT_EQ(mkdir(tmp.file("folder").c_str(), 0700), 0);
    struct Case {
        const char *name;
        int err;
    } cases[] = {{"link", ELOOP}, {"dangling", ELOOP}, {"folder", EISDIR}, {"a/b", EINVAL}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlatSafe_ReplaceFile(base, c.name, "evil", 0600), -1);
        EXPECT_EQ(errno, c.err);
    }
    EXPECT_EQ(linkText(tmp.file("link")), tmp.file("elsewhere/secret"));
    EXPECT_EQ(linkText(tmp.file("dangling")), tmp.file("elsewhere/planted"));
    EXPECT_TRUE(isFolder(tmp.file("folder")));
    EXPECT_EQ(TestSaveFilesIn(tmp.path()), std::set<std::string>());
}

// A replacement cut short at any byte (a full disk, a quota, the size
// limit) fails and leaves the old file and no side file.
TEST_F(PlatSafeFileTest, ReplaceCutShortAtAnyLengthKeepsTheOldFile) {
    ASSERT_EQ(0, PlatSafe_ReplaceFile(base, "settings", "old", 0600));
    const std::string bytes(300, 'n');
    TestSizeLimitRun run = TestSaveUnderSizeLimits(
        1000, [&] { return PlatSafe_ReplaceFile(base, "settings", bytes, 0600) == 0; },
        [&](long long, bool saved) -> std::string {
            std::string wrong;
            if (TestFilesIn(tmp.path()) != std::set<std::string>{"elsewhere", "settings"})
                wrong += "files left behind; ";
            if (!saved && TestReadFile(tmp.file("settings")) != "old")
                wrong += "old file changed; ";
            return wrong;
        });
    ASSERT_TRUE(run.ran);
    EXPECT_EQ("", run.complaints);
    EXPECT_EQ((long long)bytes.size(), run.nSaved);
    EXPECT_EQ(bytes, TestReadFile(tmp.file("settings")));
}

TEST_F(PlatSafeFileTest, LinksArePlacedReplacedOrRefused) {
    const std::string target = "/opt/Program.app";
    EXPECT_EQ(PlatSafe_PlaceLink(base, "new", target.c_str()), 0);
    EXPECT_EQ(linkText(tmp.file("new")), target);
    EXPECT_EQ(PlatSafe_PlaceLink(base, "new", target.c_str()), 1);  // already there

    // An old link is replaced by one to the target, not followed.
    ASSERT_EQ(symlink(tmp.file("elsewhere/secret").c_str(), tmp.file("old").c_str()), 0);
    EXPECT_EQ(PlatSafe_PlaceLink(base, "old", target.c_str()), 0);
    EXPECT_EQ(linkText(tmp.file("old")), target);

    // A file or a folder at the name is the user's: left alone.
    ASSERT_TRUE(TestWriteFile(tmp.file("file"), "mine"));
    ASSERT_EQ(mkdir(tmp.file("folder").c_str(), 0700), 0);
    EXPECT_EQ(PlatSafe_PlaceLink(base, "file", target.c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(PlatSafe_PlaceLink(base, "folder", target.c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(TestReadFile(tmp.file("file")), "mine");
    EXPECT_TRUE(isFolder(tmp.file("folder")));
    EXPECT_EQ(TestFilesIn(tmp.path()),
              (std::set<std::string>{"elsewhere", "file", "folder", "new", "old"}));
}

TEST_F(PlatSafeFileTest, ListsFoldersSortedWithoutLinks) {
    for (const char *name : {"zed", "Shared", "ann"}) {
        ASSERT_EQ(mkdir(tmp.file(name).c_str(), 0700), 0);
    }
    ASSERT_TRUE(TestWriteFile(tmp.file("file"), ""));
    ASSERT_EQ(symlink(tmp.file("elsewhere").c_str(), tmp.file("link").c_str()), 0);
    std::vector<std::string> names;
    ASSERT_EQ(PlatSafe_ListFolders(tmp.path().c_str(), &names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"Shared", "ann", "elsewhere", "zed"}));
    EXPECT_EQ(PlatSafe_ListFolders(tmp.file("missing").c_str(), &names), -1);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace

// A save by path: whatever stands at the name decides the new file's mode
// or refuses the save; a link there is replaced, never written through.
TEST_F(PlatSafeFileTest, SaveByPathReplacesALinkAtTheNameAndKeepsOrSetsTheMode) {
    TestUmask mask(0);  // the modes below are exact, not masked
    ASSERT_EQ(mkdir(tmp.file("folder").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(tmp.file("pipe").c_str(), 0600), 0);
    const struct {
        const char *what;
        const char *name;
        std::function<void(const std::string &)> arrange;
        int err;        // 0: saved
        unsigned mode;  // the saved file's mode
    } cases[] = {
        {"a new file", "new", [](const std::string &) {}, 0, 0600},
        {"a file of its own mode", "shared",
         [](const std::string &p) {
             TestWriteFile(p, "old");
             chmod(p.c_str(), 0640);
         },
         0, 0640},
        {"a link to another file", "linked",
         [this](const std::string &p) { symlink(tmp.file("elsewhere/secret").c_str(), p.c_str()); },
         0, 0600},
        {"a link to nothing yet", "dangling",
         [this](const std::string &p) {
             symlink(tmp.file("elsewhere/planted").c_str(), p.c_str());
         },
         0, 0600},
        {"a link at the lock's name", "locked",
         [this](const std::string &p) {
             TestWriteFile(p, "old");
             symlink(tmp.file("elsewhere/secret").c_str(), (p + ".lock").c_str());
         },
         ELOOP, 0},
        {"a folder", "folder", [](const std::string &) {}, EISDIR, 0},
        {"a pipe", "pipe", [](const std::string &) {}, EINVAL, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = tmp.file(c.name);
        c.arrange(path);
        const std::set<std::string> before = TestFilesIn(tmp.path());
        errno = 0;
        const int rc = PlatSafe_SaveFile(path.c_str(), "new bytes", 9);
        if (c.err != 0) {
            EXPECT_EQ(-1, rc);
            EXPECT_EQ(c.err, errno);
            EXPECT_EQ(before, TestFilesIn(tmp.path()));
            continue;
        }
        ASSERT_EQ(0, rc);
        struct stat st;
        ASSERT_EQ(0, lstat(path.c_str(), &st));
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(c.mode, st.st_mode & 07777);
        EXPECT_EQ("new bytes", TestReadFile(path));
        std::set<std::string> expected = before;
        expected.insert(c.name);
        EXPECT_EQ(expected, TestFilesIn(tmp.path())) << "no side file or lock left";
    }
    EXPECT_EQ(std::string(PlatSafe_SaveErrorText(ELOOP)).find("link") != std::string::npos, true);
}

// A save by path cut short at any byte fails and keeps the old file; the
// begun form hands the side file to the caller and abandoning it leaves
// nothing.
TEST_F(PlatSafeFileTest, SaveByPathCutShortAtAnyLengthKeepsTheOldFile) {
    const std::string path = tmp.file("export.txt");
    ASSERT_EQ(0, PlatSafe_SaveFile(path.c_str(), "old", 3));
    const std::string bytes(300, 'n');
    TestSizeLimitRun run = TestSaveUnderSizeLimits(
        1000, [&] { return PlatSafe_SaveFile(path.c_str(), bytes.data(), bytes.size()) == 0; },
        [&](long long, bool saved) -> std::string {
            std::string wrong;
            if (TestFilesIn(tmp.path()) != std::set<std::string>{"elsewhere", "export.txt"})
                wrong += "files left behind; ";
            if (!saved && TestReadFile(path) != "old") wrong += "old file changed; ";
            return wrong;
        });
    ASSERT_TRUE(run.ran);
    EXPECT_EQ("", run.complaints);
    EXPECT_EQ((long long)bytes.size(), run.nSaved);
    EXPECT_EQ(bytes, TestReadFile(path));

    PlatFile *file = nullptr;
    PlatSafeSave *save = PlatSafe_BeginSave(path.c_str(), &file);
    ASSERT_NE(nullptr, save);
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(std::string(PlatSafe_SaveTarget(save)).substr(0, 1), "/");
    EXPECT_TRUE(TestIsSideName("export.txt",
                               std::string(PlatSafe_SaveSide(save))
                                   .substr(std::string(PlatSafe_SaveTarget(save)).rfind('/') + 1)));
    PlatSafe_AbandonSave(&save, &file);
    EXPECT_EQ(nullptr, save);
    EXPECT_EQ(nullptr, file);
    EXPECT_EQ(bytes, TestReadFile(path));
    EXPECT_EQ(TestFilesIn(tmp.path()), (std::set<std::string>{"elsewhere", "export.txt"}));
    EXPECT_EQ(-1, PlatSafe_CommitSave(&save, &file));
    EXPECT_EQ(nullptr, PlatSafe_BeginSave(tmp.file("folder/").c_str(), &file));
}
