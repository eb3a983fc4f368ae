// Tests of platform/PlatFolders.cpp: the test root overrides every folder,
// the XDG variables and the user-dirs file are honoured otherwise, and
// relative or missing values fall back.
#include "platform/PlatFolders.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"

namespace {

// Checks how folder lookups, folder creation and file listing behave by running them against a
// controlled environment and throwaway folders. The lookup tests first set the variables that
// decide the answer, then compare whole path strings through folderOf, while the failure tests
// call the functions directly to see return codes and errno. Expected paths near the running
// program are worked out from its own location, so they hold wherever the build puts it.
// Environment and working folder belong to the whole process, so tests that change them hand this
// list to TestEnvironment or change back themselves.
const std::vector<std::string> kVariables = {"TAVIX_ROOT",       "TAVIX_RESOURCES", "HOME",
                                             "XDG_CONFIG_HOME",  "XDG_DATA_HOME",   "XDG_DATA_DIRS",
                                             "XDG_DOCUMENTS_DIR"};

// Turns a failed lookup into a text that no expected path equals, so a failure shows up as an
// ordinary mismatch in the comparison.
std::string folderOf(PlatFolder folder) {
    char out[PATH_MAX];
    if (PlatFolders_Get(folder, out, sizeof out) != 0) return "<failed>";
    return out;
}

// The test program's own folder.
std::string programFolder() {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "<none>";
    // readlink writes no terminator, so the string is built from the returned length n.
    std::string path(exe, n);
    // Cuts from the last slash on: "/b/tests/prog" becomes "/b/tests".
    return path.erase(path.rfind('/'));
}

// The folder above the test program's folder.
std::string programParent() {
    std::string path = programFolder();
    return path.substr(0, path.rfind('/'));
}

TEST(PlatFolders, TestRootOverridesEverything) {
    TestEnvironment keep(kVariables);
    // The doubled slash at the end must not reach the results: the home folder is expected as
    // "/r/oot/home".
    setenv("TAVIX_ROOT", "/r/oot//", 1);
    // These values would show up in the results if a lookup preferred them to the root.
    setenv("HOME", "/home/other", 1);
    setenv("XDG_CONFIG_HOME", "/xdg/config", 1);
    setenv("XDG_DATA_HOME", "/xdg/data", 1);
    setenv("XDG_DATA_DIRS", "/xdg/shared", 1);
    struct Case {
        PlatFolder folder;
        const char *expect;
    } cases[] = {
        {kPlatFolderHome, "/r/oot/home"},           {kPlatFolderDocuments, "/r/oot/home/Documents"},
        {kPlatFolderConfig, "/r/oot/config"},       {kPlatFolderData, "/r/oot/data"},
        {kPlatFolderMachineData, "/r/oot/shared"},  {kPlatFolderMachineConfig, "/r/oot/etc"},
        {kPlatFolderResources, "/r/oot/resources"},
    };
    for (const Case &c : cases) EXPECT_EQ(folderOf(c.folder), c.expect) << c.folder;
    // The other programs are where they are installed, even under the root.
    EXPECT_EQ(folderOf(kPlatFolderPrograms), programFolder());
    // The root is still set here, so this shows that the resources variable wins over it; its
    // trailing slash is dropped too.
    setenv("TAVIX_RESOURCES", "/res/", 1);
    EXPECT_EQ(folderOf(kPlatFolderResources), "/res");
}

TEST(PlatFolders, XdgVariablesAndFallbacks) {
    TestEnvironment keep(kVariables);
    unsetenv("TAVIX_ROOT");
    unsetenv("TAVIX_RESOURCES");
    // The trailing slash checks the joining: the default config folder must be "/h/user/.config",
    // with a single slash.
    setenv("HOME", "/h/user/", 1);
    struct Case {
        const char *what;
        const char *config;  // XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_DATA_DIRS
        const char *data;
        const char *dataDirs;
        PlatFolder folder;
        // A std::string, unlike the other texts, because some rows build their path at run time
        // from the program's location.
        std::string expect;
    } cases[] = {
        {"home", nullptr, nullptr, nullptr, kPlatFolderHome, "/h/user"},
        {"config default", nullptr, nullptr, nullptr, kPlatFolderConfig, "/h/user/.config"},
        {"config set", "/c", nullptr, nullptr, kPlatFolderConfig, "/c"},
        {"config relative ignored", "c", nullptr, nullptr, kPlatFolderConfig, "/h/user/.config"},
        {"data default", nullptr, nullptr, nullptr, kPlatFolderData, "/h/user/.local/share"},
        {"data set", nullptr, "/d/", nullptr, kPlatFolderData, "/d"},
        {"data relative ignored", nullptr, "d", nullptr, kPlatFolderData, "/h/user/.local/share"},
        {"machine data beside the program", nullptr, nullptr, nullptr, kPlatFolderMachineData,
         programParent() + "/share"},
        // A session's own list names its desktop's folders, not ours.
        {"machine data not from the session's list", nullptr, nullptr, "/opt/share:/usr/share",
         kPlatFolderMachineData, programParent() + "/share"},
        {"machine config", nullptr, nullptr, nullptr, kPlatFolderMachineConfig, "/etc"},
        {"documents without user-dirs", "/nowhere", nullptr, nullptr, kPlatFolderDocuments,
         "/h/user/Documents"},
        {"resources beside the program", nullptr, nullptr, nullptr, kPlatFolderResources,
         programParent() + "/share/tavix"},
        {"programs", nullptr, nullptr, nullptr, kPlatFolderPrograms, programFolder()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All three variables are set again for each row, so that "/c" from one row cannot decide
        // the result of a later one.
        TestEnvironment::set("XDG_CONFIG_HOME", c.config);
        TestEnvironment::set("XDG_DATA_HOME", c.data);
        TestEnvironment::set("XDG_DATA_DIRS", c.dataDirs);
        EXPECT_EQ(folderOf(c.folder), c.expect);
    }
}

TEST(PlatFolders, DocumentsFromTheUserDirsFile) {
    TestEnvironment keep(kVariables);
    TestTempFolder config;
    // With a root set, the documents folder would come from it and the user-dirs file would not
    // matter.
    unsetenv("TAVIX_ROOT");
    setenv("HOME", "/h/user", 1);
    // Makes the lookup read the file written below and not the one of the account running the
    // tests.
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    struct Case {
        const char *what;
        const char *line;
        const char *expect;
    } cases[] = {
        {"under home", "XDG_DOCUMENTS_DIR=\"$HOME/Papiere\"", "/h/user/Papiere"},
        {"absolute", "XDG_DOCUMENTS_DIR=\"/data/docs/\"", "/data/docs"},
        {"home itself means none", "XDG_DOCUMENTS_DIR=\"$HOME/\"", "/h/user/Documents"},
        {"unquoted", "XDG_DOCUMENTS_DIR=$HOME/Papiere", "/h/user/Documents"},
        {"relative", "XDG_DOCUMENTS_DIR=\"docs\"", "/h/user/Documents"},
        {"other variable", "XDG_MUSIC_DIR=\"$HOME/Music\"", "/h/user/Documents"},
        {"$HOMEX is not $HOME", "XDG_DOCUMENTS_DIR=\"$HOMEX/d\"", "/h/user/Documents"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each row replaces the file within one process, so the lookup has to read it afresh: a
        // remembered first answer, "/h/user/Papiere", would fail the second row.
        ASSERT_TRUE(TestWriteFile(config.file("user-dirs.dirs"),
                                  std::string("# written by a tool\n") + c.line + "\n"));
        EXPECT_EQ(folderOf(kPlatFolderDocuments), c.expect);
    }
}

// Another user's file: the text and that user's home are given, nothing
// of the process's own folders is read.
TEST(PlatFolders, UserDirFromTheTextOfAnyUsersFile) {
    const std::string text =
        "# written by a tool\n"
        "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
        "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
        "XDG_MUSIC_DIR=\"/srv/music\"\n"
        "XDG_VIDEOS_DIR=\"$HOME\"\n"
        "XDG_BROKEN_DIR=$HOME/x\n";
    struct Case {
        const char *key;
        const char *expect;
    } cases[] = {
        {"XDG_DESKTOP_DIR", "/home/ann/Schreibtisch"},
        {"XDG_DOCUMENTS_DIR", "/home/ann/Dokumente"},
        {"XDG_MUSIC_DIR", "/srv/music"},
        {"XDG_VIDEOS_DIR", ""},    // the home folder itself: none
        {"XDG_BROKEN_DIR", ""},    // not quoted
        {"XDG_PICTURES_DIR", ""},  // missing
    };
    for (const Case &c : cases) {
        // $HOME is replaced by the home passed in, so "$HOME/Dokumente" gives
        // "/home/ann/Dokumente". A key without a usable value gives an empty string, with no
        // default folder put in its place.
        EXPECT_EQ(PlatFolders_UserDirFromText(text, c.key, "/home/ann"), c.expect) << c.key;
    }
    EXPECT_EQ(PlatFolders_UserDirFromText(text, nullptr, "/home/ann"), "");
}

TEST(PlatFolders, FailuresAreReported) {
    TestEnvironment keep(kVariables);
    setenv("TAVIX_ROOT", "/r", 1);
    char out[8];
    // "/r/home" needs 8 bytes with its terminator.
    EXPECT_EQ(PlatFolders_Get(kPlatFolderHome, out, 8), 0);
    EXPECT_STREQ(out, "/r/home");
    errno = 0;
    // One byte short: the call must fail as a whole, not hand back a shortened path as success.
    EXPECT_EQ(PlatFolders_Get(kPlatFolderHome, out, 7), -1);
    EXPECT_EQ(errno, ERANGE);
    errno = 0;
    // A value outside the enumeration is refused with its own error, distinct from the one for a
    // short buffer.
    EXPECT_EQ(PlatFolders_Get((PlatFolder)99, out, sizeof out), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(PlatFolders_Get(kPlatFolderHome, nullptr, 10), -1);
    // A relative HOME is ignored (the account's home is taken instead).
    unsetenv("TAVIX_ROOT");
    // This works only after the root is unset, since the root decides the home folder before HOME
    // does.
    setenv("HOME", "relative", 1);
    EXPECT_NE(folderOf(kPlatFolderHome), "relative");
}

TEST(PlatFolders, CurrentFolderFollowsChdir) {
    TestTempFolder folder;
    char before[PATH_MAX];
    ASSERT_EQ(0, PlatFolders_Current(before, sizeof before));
    ASSERT_EQ(0, chdir(folder.path().c_str()));
    char out[PATH_MAX];
    // Results are only stored here and checked after the change back. A failing ASSERT leaves the
    // test at once and would strand later tests in the temporary folder.
    const int rc = PlatFolders_Current(out, sizeof out);
    char small[4];
    errno = 0;
    const int rcSmall = PlatFolders_Current(small, sizeof small);
    // Copied at once, because the chdir that follows may overwrite errno.
    const int errSmall = errno;
    ASSERT_EQ(0, chdir(before));
    ASSERT_EQ(0, rc);
    char resolved[PATH_MAX];
    // The temporary path may lead through a symbolic link, while the current folder is reported
    // with links resolved, so the resolved form is compared.
    ASSERT_NE(nullptr, realpath(folder.path().c_str(), resolved));
    EXPECT_STREQ(resolved, out);
    EXPECT_EQ(-1, rcSmall);
    EXPECT_EQ(ERANGE, errSmall);
    errno = 0;
    EXPECT_EQ(-1, PlatFolders_Current(nullptr, 10));
    EXPECT_EQ(EINVAL, errno);
}

// Every missing folder on the way is made; a folder already there (or a
// link to one) is success; a file on the way is not.
TEST(PlatFolders, MakeMakesTheWholePath) {
    TestTempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    struct stat st;
    const std::string deep = folder.file("a/b/c");
    EXPECT_EQ(0, PlatFolders_Make(deep.c_str()));
    EXPECT_TRUE(stat(deep.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    EXPECT_EQ(0, PlatFolders_Make(deep.c_str()));
    // The doubled and the trailing slash must not count as empty names; "a/b" exists by now, so
    // only "d" is new.
    EXPECT_EQ(0, PlatFolders_Make((folder.file("a//b/d/")).c_str()));
    EXPECT_TRUE(stat(folder.file("a/b/d").c_str(), &st) == 0 && S_ISDIR(st.st_mode));

    ASSERT_EQ(0, symlink(folder.file("a").c_str(), folder.file("link").c_str()));
    // A link in the middle of the path is followed, so the new folder appears as "a/e".
    EXPECT_EQ(0, PlatFolders_Make(folder.file("link/e").c_str()));
    EXPECT_TRUE(stat(folder.file("a/e").c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    // A private folder: each new one only for its owner.
    EXPECT_EQ(0, PlatFolders_Make(folder.file("p/q").c_str(), 0700));
    // Both levels are checked because the mode must also apply to folders made on the way, not
    // just the last one.
    for (const char *made : {"p", "p/q"})
        EXPECT_TRUE(stat(folder.file(made).c_str(), &st) == 0 && (st.st_mode & 0777) == 0700)
            << made;

    ASSERT_TRUE(TestWriteFile(folder.file("file"), "x"));
    errno = 0;
    // mkdir reports EEXIST for a name taken by a file, but callers are to get ENOTDIR, the same as
    // for a file further up the path.
    EXPECT_EQ(-1, PlatFolders_Make(folder.file("file").c_str()));
    EXPECT_EQ(ENOTDIR, errno);
    errno = 0;
    EXPECT_EQ(-1, PlatFolders_Make(folder.file("file/sub").c_str()));
    EXPECT_EQ(ENOTDIR, errno);
    errno = 0;
    EXPECT_EQ(-1, PlatFolders_Make(""));
    EXPECT_EQ(EINVAL, errno);
}

// Only regular files (and links to them) are listed, hidden names left out,
// in byte order; a folder that cannot be read fails.
TEST(PlatFolders, ListFilesGivesTheVisibleRegularFilesInOrder) {
    TestTempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    // Byte order puts "B" (0x42) before "a" (0x61), and the name starting with 0xC3 last. A
    // locale's order, or comparing bytes as signed values, would give another sequence.
    for (const char *name : {"b.vct", "B.vct", "a.txt", ".hidden", "\xC3\xA9.vct"})
        ASSERT_TRUE(TestWriteFile(folder.file(name), "x"));
    // Named like a file on purpose: the type decides, not the ending.
    ASSERT_EQ(0, mkdir(folder.file("sub.vct").c_str(), 0700));
    ASSERT_EQ(0, symlink(folder.file("a.txt").c_str(), folder.file("link.vct").c_str()));
    // The target "gone" is never created, so this link leads to no regular file and must be left
    // out.
    ASSERT_EQ(0, symlink(folder.file("gone").c_str(), folder.file("dangling.vct").c_str()));
    ASSERT_EQ(0, symlink(folder.file("sub.vct").c_str(), folder.file("toSub").c_str()));
    std::vector<std::string> names;
    ASSERT_EQ(0, PlatFolders_ListFiles(folder.path().c_str(), &names));
    EXPECT_EQ(names,
              (std::vector<std::string>{"B.vct", "a.txt", "b.vct", "link.vct", "\xC3\xA9.vct"}));

    // Filled beforehand to show that a failed listing leaves the caller's list as it was.
    names = {"kept"};
    errno = 0;
    EXPECT_EQ(-1, PlatFolders_ListFiles(folder.file("missing").c_str(), &names));
    EXPECT_EQ(ENOENT, errno);
    // errno still holds ENOENT from the call before, so the ENOTDIR checked next can only come
    // from this one.
    EXPECT_EQ(-1, PlatFolders_ListFiles(folder.file("a.txt").c_str(), &names));
    EXPECT_EQ(ENOTDIR, errno);
    EXPECT_EQ(names, std::vector<std::string>{"kept"});
}

}  // namespace
