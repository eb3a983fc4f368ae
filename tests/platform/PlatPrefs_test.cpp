// Tests of platform/PlatPrefs.cpp and platform/PlatKeyFile.cpp: values
// survive a round trip through the file, every write replaces the whole
// file so that a failed write keeps the old one and another process never
// reads half a file, concurrent writers lose no keys, and the machine-wide
// file is read but never written.
#include "platform/PlatPrefs.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/PlatFile.h"
#include "platform/PlatKeyFile.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestFault.h"

namespace {

// Exercises the key file text format directly through parse and format calls, then the preference
// calls that keep one such file per domain name. The later tests share a fixture that points
// TAVIX_ROOT at a temporary folder, so domain "app" lands in config/tavix/app.conf below it.
// Setters answer 0, or -1 when refused or failed; getters answer 1 with the value, or 0 when there
// is none to give. Some tests go round the setters and place, swap or fault the file on disk
// before calling them again. The last two fork a second process that inherits TAVIX_ROOT and
// therefore works on the same file.
TEST(PlatKeyFile, ParseSkipsAndCountsDamagedLines) {
    // The text is joined from pieces because a string built from a literal stops at the first NUL,
    // which would cut off the damaged "nul" line and the one after it.
    const std::string text = std::string(
                                 "# comment\n"
                                 "\n"
                                 "  plain =  value with  inner  spaces  \n"
                                 "Toolbar_X=12\r\n"
                                 "no equals sign\n"
                                 " = empty key\n"
                                 "bad = escape \\q\n"
                                 "cut = escape \\\n"
                                 "esc\\=aped\\skey = \\sa\\\\b\\nc\\td\\r\\#=\\s\n"
                                 "twice = first\n"
                                 "twice = second\n"
                                 "nul = a") +
                             std::string(1, '\0') + "b\nlast=no line end";
    PlatKeyFileEntries entries;
    // The five damaged lines are the one without an equals sign, the one with an empty key, the
    // unknown escape \q, the backslash with nothing after it, and the value holding a NUL.
    // Comments, blank lines and the repeated key are not counted.
    EXPECT_EQ(PlatKeyFile_Parse(text.data(), text.size(), &entries), 5);
    // Blanks around key and value are dropped and inner ones kept, so a blank at either end
    // survives only as \s. The carriage return of a CRLF line is dropped too, and of two equal
    // keys the later value wins.
    PlatKeyFileEntries expect = {
        {"plain", "value with  inner  spaces"},
        {"Toolbar_X", "12"},
        {"esc=aped key", " a\\b\nc\td\r#= "},
        {"twice", "second"},
        {"last", "no line end"},
    };
    EXPECT_EQ(entries, expect);
}

// These keys and values hold what the format itself uses: end blanks, a leading #, an equals sign,
// line ends and a backslash. Unless formatting escapes them, parsing would trim, split or skip the
// entry. The count of 0 shows that no formatted line reads as damaged.
TEST(PlatKeyFile, FormatRoundTripsAwkwardKeysAndValues) {
    PlatKeyFileEntries entries = {
        {"a", ""},
        {" spaced key ", "  two spaces each side  "},
        {"#not a comment", "#"},
        {"k=v", "x = y"},
        {"lines", "one\ntwo\r\nthree\\"},
        {"\xC3\xA9", "\xE2\x82\xAC \xF0\x9F\x98\x80"},
    };
    std::string text = PlatKeyFile_Format(entries);
    PlatKeyFileEntries back;
    EXPECT_EQ(PlatKeyFile_Parse(text.data(), text.size(), &back), 0) << text;
    EXPECT_EQ(back, entries) << text;
}

// Members are built in the order declared, so root must stay ahead of folder and file, which are
// made from its path. The environment keeper is built before SetUp changes TAVIX_ROOT and
// destroyed after TearDown.
class PlatPrefs : public ::testing::Test {
protected:
    TestTempFolder root;
    TestEnvironment keep{{"TAVIX_ROOT"}};
    std::string folder = root.path() + "/config/tavix";
    std::string file = folder + "/app.conf";
    void SetUp() override { setenv("TAVIX_ROOT", root.path().c_str(), 1); }
    // A failed ASSERT leaves a test early, so faults are cleared here as well; one left armed
    // could otherwise strike the next test.
    void TearDown() override { PlatFile_ClearFaults(); }
};

TEST_F(PlatPrefs, ValuesRoundTrip) {
    std::string value;
    EXPECT_EQ(PlatPrefs_GetString("app", "missing", &value), 0);
    ASSERT_EQ(PlatPrefs_SetString("app", "tavix_mru", "/h/a b.vx\n/h/\xC3\xA9.vx"), 0);
    ASSERT_EQ(PlatPrefs_SetInt("app", "Toolbar_X", -120), 0);
    ASSERT_EQ(PlatPrefs_SetBool("app", "ShowAccMsg", 0), 0);
    // The same key under another domain must not touch the one in "app", which is read back as
    // -120 while this one gives 5.
    ASSERT_EQ(PlatPrefs_SetString("other", "Toolbar_X", "5"), 0);
    EXPECT_EQ(PlatPrefs_GetString("app", "tavix_mru", &value), 1);
    EXPECT_EQ(value, "/h/a b.vx\n/h/\xC3\xA9.vx");
    int n = 0;
    EXPECT_EQ(PlatPrefs_GetInt("app", "Toolbar_X", &n), 1);
    EXPECT_EQ(n, -120);
    EXPECT_EQ(PlatPrefs_GetBool("app", "ShowAccMsg", &n), 1);
    // The variable still held -120 from the integer read, so a 0 here proves that the getter
    // stored the value.
    EXPECT_EQ(n, 0);
    EXPECT_EQ(PlatPrefs_GetInt("other", "Toolbar_X", &n), 1);
    EXPECT_EQ(n, 5);
    // Removing a key keeps the others.
    ASSERT_EQ(PlatPrefs_SetString("app", "Toolbar_X", nullptr), 0);
    EXPECT_EQ(PlatPrefs_GetInt("app", "Toolbar_X", &n), 0);
    EXPECT_EQ(PlatPrefs_GetString("app", "tavix_mru", &value), 1);
    // The files are the user's only.
    EXPECT_EQ(TestFileMode(file), 0600);
    EXPECT_EQ(TestFileMode(folder), 0700);
    EXPECT_EQ(TestSaveFilesIn(folder), std::set<std::string>());
    std::string path;
    ASSERT_EQ(PlatPrefs_GetPath("app", &path), 0);
    EXPECT_EQ(path, file);
}

// The whole text has to fit: "12x" and "1.5" are no integers, and 2147483648, one above the
// largest 32-bit int, is refused instead of clamped. Booleans are a separate reading, so "42" is
// an integer but no boolean, "Yes" the reverse, and "1" both.
TEST_F(PlatPrefs, NumbersAndBooleansReadTheCWay) {
    struct Case {
        const char *text;
        int isInt, intValue, isBool, boolValue;
    } cases[] = {
        {"42", 1, 42, 0, 0},        {" -7", 1, -7, 0, 0},
        {"+3", 1, 3, 0, 0},         {"2147483647", 1, 2147483647, 0, 0},
        {"2147483648", 0, 0, 0, 0}, {"-2147483649", 0, 0, 0, 0},
        {"12x", 0, 0, 0, 0},        {"1.5", 0, 0, 0, 0},
        {"", 0, 0, 0, 0},           {"0x10", 0, 0, 0, 0},
        {"1", 1, 1, 1, 1},          {"0", 1, 0, 1, 0},
        {"TRUE", 0, 0, 1, 1},       {"Yes", 0, 0, 1, 1},
        {"false", 0, 0, 1, 0},      {"no", 0, 0, 1, 0},
        {"truth", 0, 0, 0, 0},      {"on", 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_EQ(PlatPrefs_SetString("app", "k", c.text), 0);
        // No row expects -99, so a getter that answers 1 without storing a value is caught. After
        // an answer of 0 the variable is not checked.
        int n = -99;
        EXPECT_EQ(PlatPrefs_GetInt("app", "k", &n), c.isInt);
        if (c.isInt) {
            EXPECT_EQ(n, c.intValue);
        }
        int b = -99;
        EXPECT_EQ(PlatPrefs_GetBool("app", "k", &b), c.isBool);
        if (c.isBool) {
            EXPECT_EQ(b, c.boolValue);
        }
    }
}

TEST_F(PlatPrefs, InvalidNamesAreRefused) {
    // The cast gives the list a single element type; a bare nullptr among string literals would
    // not compile here.
    for (const char *domain : {"", ".hidden", "a/b", "../x", "sp ace", (const char *)nullptr}) {
        errno = 0;
        EXPECT_EQ(PlatPrefs_SetString(domain, "k", "v"), -1) << (domain ? domain : "null");
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(PlatPrefs_SetString("app", "", "v"), -1);
    EXPECT_EQ(PlatPrefs_SetString("app", nullptr, "v"), -1);
    // The limit for a domain name is 100 characters: 101 are refused and exactly 100 are accepted.
    EXPECT_EQ(PlatPrefs_SetString(std::string(101, 'd').c_str(), "k", "v"), -1);
    EXPECT_EQ(PlatPrefs_SetString(std::string(100, 'd').c_str(), "k", "v"), 0);
    // The config folder comes from the one accepted write; the refused names added nothing beside
    // it.
    EXPECT_EQ(TestFilesIn(root.path()), std::set<std::string>{"config"});
}

TEST_F(PlatPrefs, FailedWriteLeavesTheOldFile) {
    ASSERT_EQ(PlatPrefs_SetString("app", "a", "old"), 0);
    std::string before = TestReadFile(file);
    // Each row gives the operation to fail, which call of it fails, and the errno the setter must
    // pass on. A failed read of the old file has to stop the write as well, since a new file built
    // without the old entries would lose them.
    const TestFileFault faults[] = {
        {"side file", kPlatFileOpCreateSide, 1, ENOSPC},
        {"write", kPlatFileOpWrite, 1, ENOSPC},
        {"sync", kPlatFileOpSync, 1, EIO},
        {"close", kPlatFileOpClose, 2, EIO},  // the first close is the old file's
        {"rename", kPlatFileOpRename, 1, EXDEV},
        {"lock", kPlatFileOpLock, 1, ENOLCK},
        {"reading the old file", kPlatFileOpRead, 1, EIO},
    };
    for (const TestFileFault &f : faults) {
        SCOPED_TRACE(f.what);
        PlatFile_InjectFault(f.op, f.nth, f.err);
        // Cleared first so that an errno left by an earlier row cannot satisfy the check below.
        errno = 0;
        EXPECT_EQ(PlatPrefs_SetString("app", "a", "new"), -1);
        EXPECT_EQ(errno, f.err);
        // Disarmed before the next row, so each row meets only its own fault. As no row may save
        // "new", every row also starts from the same old file.
        PlatFile_ClearFaults();
        EXPECT_EQ(TestReadFile(file), before);
        EXPECT_EQ(TestSaveFilesIn(folder), std::set<std::string>());
    }
    // A failed folder sync comes after the rename: the write stands.
    PlatFile_InjectFault(kPlatFileOpSyncFolder, 1, EIO);
    EXPECT_EQ(PlatPrefs_SetString("app", "a", "new"), 0);
    std::string value;
    EXPECT_EQ(PlatPrefs_GetString("app", "a", &value), 1);
    EXPECT_EQ(value, "new");
}

TEST_F(PlatPrefs, DamagedFileKeepsItsGoodLinesAndOversizedFileIsKept) {
    // This first write makes the folder and file, so that the next line can put damaged text in
    // their place; the seed value itself is gone after that.
    ASSERT_EQ(PlatPrefs_SetString("app", "seed", "1"), 0);
    ASSERT_TRUE(TestWriteFile(file, "good = 1\ngarbage line\nbad = \\q\n"));
    std::string value;
    EXPECT_EQ(PlatPrefs_GetString("app", "good", &value), 1);
    ASSERT_EQ(PlatPrefs_SetString("app", "more", "2"), 0);
    // A write saves only the entries that parsed, so the two damaged lines disappear with the
    // first change to the file.
    EXPECT_EQ(TestReadFile(file), "good = 1\nmore = 2\n");
    // One byte over the limit, and all of it a comment. Without the size check it would parse as
    // an empty file and the next write would replace it; instead reading finds no value and
    // writing fails with EFBIG.
    std::string huge(kPlatKeyFileMaxBytes + 1, '#');
    ASSERT_TRUE(TestWriteFile(file, huge));
    EXPECT_EQ(PlatPrefs_GetString("app", "good", &value), 0);
    errno = 0;
    EXPECT_EQ(PlatPrefs_SetString("app", "more", "3"), -1);
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(TestReadFile(file).size(), huge.size());
}

TEST_F(PlatPrefs, LinkedFileStaysALink) {
    std::string real = root.file("real.conf");
    ASSERT_EQ(PlatPrefs_SetString("app", "a", "1"), 0);
    ASSERT_TRUE(TestWriteFile(real, "a = 1\n"));
    // The name must be free first, because symlink fails when something already stands there.
    ASSERT_EQ(unlink(file.c_str()), 0);
    ASSERT_EQ(symlink(real.c_str(), file.c_str()), 0);
    // The new file has to take the place of the link's target. A rename onto the link's own name
    // would turn the link into a plain file and leave real.conf without the new key.
    ASSERT_EQ(PlatPrefs_SetString("app", "b", "2"), 0);
    // readlink adds no terminating NUL, so the buffer starts zeroed and its last byte is held
    // back.
    char target[256] = {};
    EXPECT_GT(readlink(file.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(std::string(target), real);
    EXPECT_EQ(TestReadFile(real), "a = 1\nb = 2\n");
}

TEST_F(PlatPrefs, MachineFileIsReadForEveryUserAndNeverWritten) {
    std::string machine = root.path() + "/etc/tavix";
    std::string value;
    // Asked before the machine folder exists: a missing file reads as a missing value, not as an
    // error.
    EXPECT_EQ(PlatPrefs_GetMachineString("app", "Vocab_Path", &value), 0);
    ASSERT_EQ(system(("mkdir -p '" + machine + "'").c_str()), 0);
    ASSERT_TRUE(TestWriteFile(machine + "/app.conf",
                              "# set by the administrator\n"
                              "Vocab_Path = /srv/vocab/Tavix\n"));
    EXPECT_EQ(PlatPrefs_GetMachineString("app", "Vocab_Path", &value), 1);
    EXPECT_EQ(value, "/srv/vocab/Tavix");
    // The user's own values are another file.
    EXPECT_EQ(PlatPrefs_GetString("app", "Vocab_Path", &value), 0);
    ASSERT_EQ(PlatPrefs_SetString("app", "Vocab_Path", "/mine"), 0);
    EXPECT_EQ(PlatPrefs_GetMachineString("app", "Vocab_Path", &value), 1);
    EXPECT_EQ(value, "/srv/vocab/Tavix");
}

// Another process reads while this one writes: every read sees one whole
// version (a value of one repeated letter at its full length).
TEST_F(PlatPrefs, ReaderInAnotherProcessSeesWholeFiles) {
    const size_t kValueBytes = 40000;  // several read chunks
    const int kWrites = 60;
    // Written before the fork, so even the reader's first read must find a value of full length.
    ASSERT_EQ(PlatPrefs_SetString("app", "big", std::string(kValueBytes, 'a').c_str()), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t reader = fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        // The child has to drop its own copy of the write end; while it stays open, the parent's
        // close would not show as end of file and the loop would never finish.
        close(fds[1]);
        int bad = 0, reads = 0;
        char stop;
        // Reads until the writer closes the pipe.
        for (;;) {
            std::string value;
            // The length is tested first, so value[0] exists when the search for a differing
            // letter runs. A short value or a mix of two versions counts as bad.
            if (PlatPrefs_GetString("app", "big", &value) != 1 || value.size() != kValueBytes ||
                value.find_first_not_of(value[0]) != std::string::npos) {
                bad++;
            }
            reads++;
            struct timeval none = {0, 0};
            fd_set set;
            FD_ZERO(&set);
            FD_SET(fds[0], &set);
            // The zero timeout makes this a poll that does not hold up the reading. Nothing is
            // ever sent through the pipe, so it turns readable only at end of file, where read
            // returns 0.
            if (select(fds[0] + 1, &set, nullptr, nullptr, &none) > 0 &&
                read(fds[0], &stop, 1) == 0) {
                break;
            }
        }
        // _exit ends the child without running the fixture's destructors or the remaining tests a
        // second time; the exit code carries the result to the parent.
        _exit(bad == 0 && reads > 0 ? 0 : 1);
    }
    close(fds[0]);
    for (int i = 0; i < kWrites; i++) {
        // Neighbouring writes differ in their letter, so a mixture is visible: i = 25 gives 'z'
        // and i = 26 starts again at 'a'.
        std::string value(kValueBytes, (char)('a' + i % 26));
        ASSERT_EQ(PlatPrefs_SetString("app", "big", value.c_str()), 0);
    }
    // This close is the reader's signal to stop, so it must come before waitpid, which would
    // otherwise wait forever.
    close(fds[1]);
    int status = -1;
    ASSERT_EQ(waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Two processes write different keys at once: under the save lock each
// write starts from the other's last file, so no key is lost.
TEST_F(PlatPrefs, ConcurrentWritersLoseNoKeys) {
    const int kKeys = 40;
    pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        int failed = 0;
        for (int i = 0; i < kKeys; i++) {
            // Each failed write adds 1. The child's own test failures would not reach the parent,
            // so it reports through its exit code.
            failed += PlatPrefs_SetInt("app", ("child" + std::to_string(i)).c_str(), i) != 0;
        }
        _exit(failed == 0 ? 0 : 1);
    }
    for (int i = 0; i < kKeys; i++) {
        EXPECT_EQ(PlatPrefs_SetInt("app", ("parent" + std::to_string(i)).c_str(), i), 0);
    }
    int status = -1;
    // The child must have ended before the keys are checked, or its last ones might not be written
    // yet.
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const char *who : {"parent", "child"}) {
        for (int i = 0; i < kKeys; i++) {
            // -1 lies outside the stored values 0 to 39, so it cannot pass for one of them.
            int n = -1;
            EXPECT_EQ(PlatPrefs_GetInt("app", (who + std::to_string(i)).c_str(), &n), 1);
            EXPECT_EQ(n, i);
        }
    }
    EXPECT_EQ(TestSaveFilesIn(folder), std::set<std::string>());
}

}  // namespace
