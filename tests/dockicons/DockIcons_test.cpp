// Tests of dockicons/DockIcons.cpp over fake users in a folder of the
// test's own: the user list, the Dock entries and the fix-up list written
// and read back byte for byte, the Desktop links, a planted symbolic link at
// every path the work writes, the rights taken per user, and a second run
// that changes nothing.
#include "dockicons/DockIcons.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/TestChild.h"

namespace {

// Several tests rely on the mixed case: entries such as /OPT/FOO.APP must count as this path, and
// the Desktop link made for it is called "Foo".
const char kTarget[] = "/opt/Foo.app";
// The array is there with no entries. The count line matters: a file without it, such as "other =
// 1", is expected to be skipped, not filled.
const char kEmptyDock[] = "persistent-apps/count = 0\n";
// What kEmptyDock becomes after one run: the entry takes index 0, the old count, and the count
// goes from 0 to 1. The tests compare whole files, so the order of the lines is part of the
// expectation.
const char kDockWithTarget[] =
    "persistent-apps/0/tile-data/file-data/_CFURLString = /opt/Foo.app\n"
    "persistent-apps/0/tile-data/file-data/_CFURLStringType = 0\n"
    "persistent-apps/count = 1\n";
// The fix-up list holding just the target. The same bytes are expected whether the file was
// missing, held an empty array or could not be read as a list.
const char kFixupWithTarget[] =
    "add-app/0/after = end\n"
    "add-app/0/path = /opt/Foo.app\n"
    "add-app/count = 1\n";

// The account table the work gets: fake users, and rights that are only
// recorded.
struct FakeAccounts {
    // The order counts: users are reported in the order they stand here, and the tests index
    // report.users by it.
    std::vector<PlatAccount> accounts;
    bool listFails = false;
    std::set<std::string> becomeFails;  // names whose rights cannot be taken
    bool restoreFails = false;
    std::vector<std::string> calls;  // "become <name>", "restore <name>"
    // Set by a successful become and cleared by a successful restore, so that the restore record
    // can name the user although restore is not told whose rights it ends.
    std::string current;             // whose rights the process has now

    // Matches the name exactly, case included. The pointer leads into the accounts vector, so it
    // holds only until that vector is next changed.
    const PlatAccount *find(const std::string &name) const {
        for (const PlatAccount &a : accounts) {
            if (a.name == name) return &a;
        }
        return nullptr;
    }
    // Builds the callbacks handed to the code under test. They capture nothing and reach this
    // object through the context pointer, so the object must stay alive and at the same address
    // while the table is in use. The lists are read when a callback runs, so changes made after
    // this call still count.
    DockIconsAccounts table() {
        DockIconsAccounts t;
        t.lookup = [](const char *name, PlatAccount *account, void *context) {
            const PlatAccount *a = static_cast<FakeAccounts *>(context)->find(name);
            // 0 means that no such account exists and leaves the output untouched; 1 means found.
            // The list, become and restore callbacks use 0 for success and -1 for failure instead.
            if (a == nullptr) return 0;
            *account = *a;
            return 1;
        };
        t.lookupUid = [](uid_t uid, PlatAccount *account, void *context) {
            for (const PlatAccount &a : static_cast<FakeAccounts *>(context)->accounts) {
                if (a.uid == uid) {
                    *account = a;
                    return 1;
                }
            }
            return 0;
        };
        t.list = [](std::vector<PlatAccount> *out, void *context) {
            FakeAccounts *self = static_cast<FakeAccounts *>(context);
            if (self->listFails) return -1;
            *out = self->accounts;
            return 0;
        };
        t.become = [](const PlatAccount &account, PlatIdentity *saved, void *context) {
            FakeAccounts *self = static_cast<FakeAccounts *>(context);
            // Recorded before the failure check, so a refused attempt shows up as a "become" with
            // no "restore" after it.
            self->calls.push_back("become " + account.name);
            if (self->becomeFails.count(account.name) != 0) return -1;
            // The process's real ids are not touched; the fake only marks the identity as switched
            // and remembers the name.
            saved->switched = true;
            self->current = account.name;
            return 0;
        };
        t.restore = [](PlatIdentity *, void *context) {
            FakeAccounts *self = static_cast<FakeAccounts *>(context);
            self->calls.push_back("restore " + self->current);
            // On failure the current name stays set, as the user's rights would still be in force.
            if (self->restoreFails) return -1;
            self->current.clear();
            return 0;
        };
        t.context = this;
        return t;
    }
};

// Names, link texts and bytes of everything below folder (links not
// followed), one line each, for comparing before and after.
std::string snapshot(const std::string &folder) {
    namespace fs = std::filesystem;
    // The map sorts by path, because the order in which a folder is walked is not defined; without
    // it two snapshots of the same tree could differ.
    std::map<std::string, std::string> items;
    std::error_code ec;
    // The error_code forms keep the walk itself from throwing: a folder that cannot be opened
    // gives an empty text.
    for (auto it = fs::recursive_directory_iterator(folder, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string path = it->path().string();
        // Keeps the leading slash and drops the folder itself, so a file in it is listed as
        // "/tavix/dock.conf" wherever the test folder lies.
        const std::string rel = path.substr(folder.size());
        // Looks at the entry itself, not at what it points to, and comes before the folder check,
        // so a link to a folder is recorded with its text and not as a folder.
        if (fs::is_symlink(it->symlink_status())) {
            items[rel] = "-> " + fs::read_symlink(it->path()).string();
        } else if (fs::is_directory(it->symlink_status())) {
            // A folder adds only its name; owner, mode and times are not part of the snapshot for
            // folders or files.
            items[rel] = "/";
        } else {
            items[rel] = TestReadFile(path);
        }
    }
    std::string text;
    for (const auto &kv : items) text += kv.first + " " + kv.second + "\n";
    return text;
}

std::string linkText(const std::string &path) {
    char buffer[4096];
    ssize_t n = readlink(path.c_str(), buffer, sizeof buffer);
    // readlink does not end the text with a zero byte, so the length has to come from its result.
    return n < 0 ? "<none>" : std::string(buffer, (size_t)n);
}

// Tells whether a file was replaced: a new file put in its place has another inode number, even
// with the same bytes. A missing file gives 0, so one that is missing before and after compares
// equal.
ino_t inodeOf(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Each test works in a temporary folder: homes below "home", the machine's settings in
// "etc/tavix", and "elsewhere" as the place that must stay untouched. A test adds users, adjusts
// setup or fake where needed, calls apply and then checks report and the files. TearDown compares
// "elsewhere" with its first snapshot, so tests that plant no links are covered too.
class DockIconsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(tmp.path().empty());
        root = tmp.file("home");
        ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
        // "etc/tavix" itself is left out, so a test that does not make it also checks that the
        // work creates the machine folder.
        ASSERT_EQ(mkdir(tmp.file("etc").c_str(), 0755), 0);
        // Where planted links point: nothing may change there.
        ASSERT_EQ(mkdir(tmp.file("elsewhere").c_str(), 0755), 0);
        ASSERT_EQ(mkdir(tmp.file("elsewhere/tavix").c_str(), 0755), 0);
        // The files in "elsewhere" are ones the work would gladly change: an empty Dock array, an
        // empty fix-up list and settings naming "elsewhere" as the Desktop. Following a planted
        // link would therefore leave a trace in the snapshot.
        ASSERT_TRUE(TestWriteFile(tmp.file("elsewhere/tavix/dock.conf"), kEmptyDock));
        ASSERT_TRUE(TestWriteFile(tmp.file("elsewhere/dockfixup.conf"), "add-app/count = 0\n"));
        ASSERT_TRUE(TestWriteFile(tmp.file("elsewhere/user-dirs.dirs"),
                                  "XDG_DESKTOP_DIR=\"" + tmp.file("elsewhere") + "\"\n"));
        // Must come after the last write to "elsewhere"; anything a test adds there later makes
        // TearDown fail.
        elsewhereBefore = snapshot(tmp.file("elsewhere"));
        setup.homesRoot = root;
        setup.machineFolder = tmp.file("etc/tavix");
        setup.currentUser = "alice";
        // The uid the tests give alice. It decides whose account is used when USER is empty or the
        // account list cannot be read.
        setup.realUid = 1001;
        // The process may take other users' rights (the fake only records).
        setup.effectiveUid = 0;
        setup.effectiveGid = 0;
    }
    void TearDown() override { EXPECT_EQ(snapshot(tmp.file("elsewhere")), elsewhereBefore); }

    // A fake user with a home below the root, a Desktop folder and, unless
    // dock is null, a Dock file holding dock.
    std::string addUser(const std::string &name, uid_t uid, const char *dock = kEmptyDock) {
        const std::string home = root + "/" + name;
        PlatAccount a;
        a.name = name;
        a.uid = uid;
        // The group id differs from the user id, so one used in place of the other would be
        // noticed. User 1001 gets group 1101, and the tests that set effectiveGid or change owners
        // count on this sum.
        a.gid = uid + 100;
        a.home = home;
        fake.accounts.push_back(a);
        mkdir(home.c_str(), 0755);
        mkdir((home + "/Desktop").c_str(), 0755);
        // A null dock leaves out the whole .config folder, not just the Dock file.
        if (dock != nullptr) {
            mkdir((home + "/.config").c_str(), 0755);
            mkdir((home + "/.config/tavix").c_str(), 0755);
            EXPECT_TRUE(TestWriteFile(dockFile(name), dock));
        }
        return home;
    }
    std::string dockFile(const std::string &name) const {
        return root + "/" + name + "/.config/tavix/dock.conf";
    }
    std::string fixupFile() const { return tmp.file("etc/tavix/dockfixup.conf"); }

    // Runs the work once with kTarget and returns its result: 0 also when users were skipped, -1
    // when a step was refused or the rights did not come back. The report is replaced by each run,
    // so a test must check it before calling this again.
    int apply(bool link, bool dock, bool all) {
        DockIconsChoice choice;
        choice.desktopLink = link;
        choice.dockIcon = dock;
        choice.allUsers = all;
        // Made anew for each run, which overwrites callbacks a test has put into setup.accounts
        // itself; such a test has to call DockIcons_Apply directly.
        setup.accounts = fake.table();
        // After a run, calls holds that run's records alone.
        fake.calls.clear();
        return DockIcons_Apply(setup, choice, kTarget, &report);
    }

    TestTempFolder tmp;
    std::string root;
    std::string elsewhereBefore;
    FakeAccounts fake;
    DockIconsSetup setup;
    DockIconsReport report;
};

TEST_F(DockIconsTest, SilentChoiceOverEveryKindOfUserAndASecondRun) {
    addUser("alice", 1001);
    addUser("bob", 1002);
    // Guest has the same Dock file as alice but is left out of the work, so this file stays as it
    // was made and serves below as the measure for the mode of alice's rewritten one.
    addUser("Guest", 1003);
    addUser("dave", 1004, nullptr);                                // no Dock file
    // The first line alone would be a valid empty array; the second has no equals sign, which
    // makes the whole file unreadable. It must be left byte for byte, unlike a damaged fix-up
    // list, which may be replaced.
    addUser("erin", 1005, "persistent-apps/count = 0\nbroken\n");  // damaged
    addUser("frank", 1006, "other = 1\n");                         // no array
    // Homes outside the homes folder, or that folder itself.
    PlatAccount carol{"carol", 1007, 1107, tmp.file("elsewhere/carol")};
    // The trailing slash makes this home longer than the root's own path, yet it is still the
    // homes folder itself and must not count as a home below it.
    PlatAccount admin{"admin", 1008, 1108, root + "/"};
    fake.accounts.push_back(carol);
    fake.accounts.push_back(admin);

    EXPECT_EQ(apply(false, true, true), 0);
    // Being listed depends on the account, not on its files: dave, erin and frank are listed
    // although nothing can be added for them, while Guest, carol and admin do not appear.
    EXPECT_EQ(report.listed, (std::vector<std::string>{"alice", "bob", "dave", "erin", "frank"}));
    struct Expect {
        const char *name;
        DockIconsResult dock;
        std::string bytes;
    } expects[] = {
        {"alice", kDockIconsWritten, kDockWithTarget},
        {"bob", kDockIconsWritten, kDockWithTarget},
        {"dave", kDockIconsSkipped, "<missing>"},
        {"erin", kDockIconsSkipped, "persistent-apps/count = 0\nbroken\n"},
        {"frank", kDockIconsSkipped, "other = 1\n"},
    };
    ASSERT_EQ(report.users.size(), 5u);
    for (size_t i = 0; i < 5; i++) {
        SCOPED_TRACE(expects[i].name);
        EXPECT_EQ(report.users[i].name, expects[i].name);
        EXPECT_EQ(report.users[i].dock, expects[i].dock);
        EXPECT_EQ(report.users[i].link, kDockIconsNotAsked);
        // For dave "<missing>" means that there is still no file: a Dock file is not made for a
        // user who has none. The bytes of erin and frank must be exactly the ones they began with.
        EXPECT_EQ(TestReadFile(dockFile(expects[i].name)), expects[i].bytes);
    }
    EXPECT_EQ(TestReadFile(dockFile("Guest")), kEmptyDock);
    EXPECT_EQ(TestFilesIn(root + "/alice/Desktop"), std::set<std::string>());
    EXPECT_EQ(report.fixup, kDockIconsWritten);
    EXPECT_EQ(TestReadFile(fixupFile()), kFixupWithTarget);
    // The file is new in this run, so the mode comes from the code under test; 0644 lets all users
    // read the machine's list.
    EXPECT_EQ(TestFileMode(fixupFile()), 0644);
    // Rewriting the Dock file must not change its mode, and Guest's file, made the same way and
    // never rewritten, shows what it was.
    EXPECT_EQ(TestFileMode(dockFile("alice")), TestFileMode(dockFile("Guest")));
    // No temporary file of the save may be left beside the Dock file.
    EXPECT_EQ(TestSaveFilesIn(root + "/alice/.config/tavix"), std::set<std::string>());
    // Each user's work ran with that user's rights, given back after.
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{"become alice", "restore alice", "become bob",
                                        "restore bob", "become dave", "restore dave", "become erin",
                                        "restore erin", "become frank", "restore frank"}));
    // Three of the five users were skipped; a skip is not counted as a failure.
    EXPECT_EQ(report.nFailed, 0);

    // Again: nothing to add, nothing written.
    const ino_t dockInode = inodeOf(dockFile("alice"));
    // Comparing bytes could not tell an untouched file from one rewritten with the same content,
    // so the inode numbers are kept as well.
    const ino_t fixupInode = inodeOf(fixupFile());
    EXPECT_EQ(apply(false, true, true), 0);
    EXPECT_EQ(report.users[0].dock, kDockIconsUnchanged);
    EXPECT_EQ(report.users[1].dock, kDockIconsUnchanged);
    EXPECT_EQ(report.fixup, kDockIconsUnchanged);
    EXPECT_EQ(TestReadFile(dockFile("alice")), kDockWithTarget);
    EXPECT_EQ(TestReadFile(fixupFile()), kFixupWithTarget);
    EXPECT_EQ(inodeOf(dockFile("alice")), dockInode);
    EXPECT_EQ(inodeOf(fixupFile()), fixupInode);
}

// What OK tells the person: what was added for how many users, or why
// nothing was, and how many steps failed; English, then French.
TEST(DockIconsSummary, SaysWhatWasAddedOrWhyNothingWas) {
    // The Dock result comes first and the link second, the reverse of the link, dock order of the
    // choice in Case; swapping them would still compile.
    auto user = [](DockIconsResult dock, DockIconsResult link) {
        DockIconsUserReport u;
        u.name = "u";
        u.dock = dock;
        u.link = link;
        return u;
    };
    const DockIconsResult W = kDockIconsWritten, U = kDockIconsUnchanged, S = kDockIconsSkipped,
                          N = kDockIconsNotAsked, F = kDockIconsFailed;
    // The users are made up, so each line tests the wording alone. In "two docks" three users are
    // given but the skipped one is not counted, hence "2 users"; "dock and link" counts one user
    // in each of two sentences and so needs the singular.
    struct Case {
        const char *name;
        bool link, dock;
        std::vector<DockIconsUserReport> users;
        int nFailed;
        const char *english;
    } cases[] = {
        {"two docks",
         false,
         true,
         {user(W, N), user(W, N), user(S, N)},
         0,
         "The icon was added to the Dock of 2 users.\n"},
        {"dock and link",
         true,
         true,
         {user(W, W)},
         0,
         "The icon was added to the Dock of 1 user.\nA link was placed on the Desktop of 1 "
         "user.\n"},
        {"nothing chosen",
         false,
         false,
         {user(N, N)},
         0,
         "Nothing was added: neither the Dock icon nor the Desktop link was chosen.\n"},
        {"already there",
         false,
         true,
         {user(U, N)},
         0,
         "Nothing was added: the icon is already there.\n"},
        {"no users", false, true, {}, 0, "Nothing was added: no user account was found.\n"},
        {"nothing to add to",
         false,
         true,
         {user(S, N)},
         0,
         "Nothing was added: the users have no Dock settings or Desktop folder yet.\n"},
        {"failures",
         true,
         true,
         {user(F, F)},
         2,
         "2 steps could not be done (a file could not be written, or a link was in the "
         "way).\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DockIconsChoice choice;
        choice.desktopLink = c.link;
        choice.dockIcon = c.dock;
        DockIconsReport report;
        report.users = c.users;
        report.nFailed = c.nFailed;
        const std::string text = DockIcons_Summary(choice, report);
        const std::string english(c.english);
        // Has to stop the test on a mismatch: if the text were shorter than the English part, the
        // substr that takes the French part would throw.
        ASSERT_EQ(text.substr(0, english.size()), english);
        // The French lines follow, as many as the English ones.
        const std::string french = text.substr(english.size());
        EXPECT_EQ(std::count(french.begin(), french.end(), '\n'),
                  std::count(english.begin(), english.end(), '\n'));
        EXPECT_FALSE(french.empty());
    }
}

TEST_F(DockIconsTest, AnEntryNamingTheTargetInAnyCaseCountsAsPresent) {
    const std::string dock =
        "persistent-apps/0/tile-data/file-data/_CFURLString = /usr/bin/Other\n"
        "persistent-apps/1/tile-data/file-data/_CFURLString = file:///OPT/foo.APP/\n"
        "persistent-apps/count = 2\n"
        "version = 1\n";
    addUser("alice", 1001, dock.c_str());
    const std::string other =
        "persistent-apps/0/tile-data/file-data/_CFURLString = /usr/bin/Other\n"
        "persistent-apps/count = 1\n"
        "version = 1\n";
    addUser("bob", 1002, other.c_str());
    EXPECT_EQ(apply(false, true, true), 0);
    EXPECT_EQ(report.users[0].dock, kDockIconsUnchanged);
    EXPECT_EQ(TestReadFile(dockFile("alice")), dock);
    // Appended after the entries there; the other keys stay.
    EXPECT_EQ(report.users[1].dock, kDockIconsWritten);
    // The old count, 1, becomes the new entry's index and the count goes to 2. "version" keeps its
    // place after the array.
    EXPECT_EQ(TestReadFile(dockFile("bob")),
              "persistent-apps/0/tile-data/file-data/_CFURLString = /usr/bin/Other\n"
              "persistent-apps/1/tile-data/file-data/_CFURLString = /opt/Foo.app\n"
              "persistent-apps/1/tile-data/file-data/_CFURLStringType = 0\n"
              "persistent-apps/count = 2\n"
              "version = 1\n");
}

TEST_F(DockIconsTest, FixupListNamesTheTargetExactlyWhenDockAndAllUsersAreChosen) {
    addUser("alice", 1001);
    // Entry 1 names the target in capitals, so the cases that start from this text also check that
    // the comparison ignores case, both when keeping an entry and when removing one.
    const std::string withTarget =
        "add-app/0/after = end\n"
        "add-app/0/path = /other.app\n"
        "add-app/1/after = end\n"
        "add-app/1/path = /OPT/FOO.APP\n"
        "add-app/count = 2\n"
        "keep = me\n";
    // What is left of withTarget after removal: entry 1 is gone, the count drops from 2 to 1, and
    // the unrelated entry and key stay.
    const std::string withoutTarget =
        "add-app/0/after = end\n"
        "add-app/0/path = /other.app\n"
        "add-app/count = 1\n"
        "keep = me\n";
    const std::string appended =
        "add-app/0/after = end\n"
        "add-app/0/path = /other.app\n"
        "add-app/1/after = end\n"
        "add-app/1/path = /opt/Foo.app\n"
        "add-app/count = 2\n"
        "keep = me\n";
    // The target belongs in the list only when both all and dock are set. Any other choice takes
    // an entry out if there is one, and otherwise leaves the file alone, or leaves it missing.
    struct Case {
        const char *what;
        bool all;
        bool dock;
        const std::string *before;  // null: no file
        DockIconsResult result;
        std::string after;
    } cases[] = {
        {"all, dock, absent", true, true, &withoutTarget, kDockIconsWritten, appended},
        {"all, dock, present", true, true, &withTarget, kDockIconsUnchanged, withTarget},
        {"all, no dock, present", true, false, &withTarget, kDockIconsWritten, withoutTarget},
        {"all, no dock, absent", true, false, &withoutTarget, kDockIconsUnchanged, withoutTarget},
        {"one user, dock, present", false, true, &withTarget, kDockIconsWritten, withoutTarget},
        {"one user, no dock, present", false, false, &withTarget, kDockIconsWritten, withoutTarget},
        {"one user, dock, absent", false, true, &withoutTarget, kDockIconsUnchanged, withoutTarget},
        {"no file, nothing to add", false, true, nullptr, kDockIconsUnchanged, "<missing>"},
        {"no file, added", true, true, nullptr, kDockIconsWritten, kFixupWithTarget},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from its own file or from no folder at all. Alice's Dock file is not
        // reset, so after the first case that adds the icon it already holds it; her result is not
        // checked here.
        TestRemoveTree(tmp.file("etc/tavix"));
        if (c.before != nullptr) {
            ASSERT_EQ(mkdir(tmp.file("etc/tavix").c_str(), 0755), 0);
            ASSERT_TRUE(TestWriteFile(fixupFile(), *c.before));
        }
        // 0 in the cases without a file, which then also proves that none was made when the result
        // is unchanged.
        const ino_t inode = inodeOf(fixupFile());
        EXPECT_EQ(apply(false, c.dock, c.all), 0);
        EXPECT_EQ(report.fixup, c.result);
        EXPECT_EQ(TestReadFile(fixupFile()), c.after);
        // Not written at all when nothing changed.
        if (c.result == kDockIconsUnchanged) {
            EXPECT_EQ(inodeOf(fixupFile()), inode);
        }
    }
}

TEST_F(DockIconsTest, FixupFilesWithoutTheArrayOrDamaged) {
    addUser("alice", 1001);
    // A list without "add-app" is not changed even when the target is wanted.
    ASSERT_EQ(mkdir(tmp.file("etc/tavix").c_str(), 0755), 0);
    ASSERT_TRUE(TestWriteFile(fixupFile(), "other = 1\n"));
    EXPECT_EQ(apply(false, true, true), 0);
    EXPECT_EQ(report.fixup, kDockIconsSkipped);
    EXPECT_EQ(TestReadFile(fixupFile()), "other = 1\n");
    // A file that does not read as a list is replaced by one holding only
    // the array, when an entry is added.
    ASSERT_TRUE(TestWriteFile(fixupFile(), "other = 1\nno equals sign\n"));
    // With the icon not chosen there is nothing to add, so the damaged file stays as it is; it is
    // replaced only by the next run, which loses its "other = 1" line.
    EXPECT_EQ(apply(false, false, true), 0);
    EXPECT_EQ(report.fixup, kDockIconsUnchanged);
    EXPECT_EQ(TestReadFile(fixupFile()), "other = 1\nno equals sign\n");
    EXPECT_EQ(apply(false, true, true), 0);
    EXPECT_EQ(report.fixup, kDockIconsWritten);
    EXPECT_EQ(TestReadFile(fixupFile()), kFixupWithTarget);
    // A folder where the file belongs: the write fails and says so.
    TestRemoveTree(fixupFile());
    ASSERT_EQ(mkdir(fixupFile().c_str(), 0755), 0);
    EXPECT_EQ(apply(false, true, true), -1);
    EXPECT_EQ(report.fixup, kDockIconsRefused);
    // Alice's own Dock file got the icon in the first run and is unchanged here, so the fix-up
    // list is the one step that fails.
    EXPECT_EQ(report.nFailed, 1);
}

TEST_F(DockIconsTest, DesktopLinks) {
    const std::string home = addUser("alice", 1001);
    // Made, named after the target without its extension.
    EXPECT_EQ(apply(true, false, false), 0);
    EXPECT_EQ(report.listed, std::vector<std::string>{"alice"});
    EXPECT_EQ(report.users[0].link, kDockIconsWritten);
    EXPECT_EQ(report.users[0].dock, kDockIconsNotAsked);
    EXPECT_EQ(linkText(home + "/Desktop/Foo"), kTarget);
    EXPECT_EQ(apply(true, false, false), 0);
    EXPECT_EQ(report.users[0].link, kDockIconsUnchanged);
    // An old link is replaced.
    ASSERT_EQ(unlink((home + "/Desktop/Foo").c_str()), 0);
    // A symbolic link already at the name is taken as replaceable wherever it points, in contrast
    // to the regular file tried next.
    ASSERT_EQ(symlink("/opt/Old.app", (home + "/Desktop/Foo").c_str()), 0);
    EXPECT_EQ(apply(true, false, false), 0);
    EXPECT_EQ(report.users[0].link, kDockIconsWritten);
    EXPECT_EQ(linkText(home + "/Desktop/Foo"), kTarget);
    // A file of the user's at that name stays.
    ASSERT_EQ(unlink((home + "/Desktop/Foo").c_str()), 0);
    ASSERT_TRUE(TestWriteFile(home + "/Desktop/Foo", "notes"));
    EXPECT_EQ(apply(true, false, false), -1);
    EXPECT_EQ(report.users[0].link, kDockIconsRefused);
    EXPECT_EQ(TestReadFile(home + "/Desktop/Foo"), "notes");
    // The user's folder settings name the Desktop.
    ASSERT_EQ(mkdir((home + "/Bureau").c_str(), 0755), 0);
    // Moves the Desktop to another folder, so the "notes" file that blocked the previous run is no
    // longer in the way and the result is 0 again.
    ASSERT_TRUE(
        TestWriteFile(home + "/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"));
    EXPECT_EQ(apply(true, false, false), 0);
    EXPECT_EQ(linkText(home + "/Bureau/Foo"), kTarget);
    // An absolute Desktop elsewhere is walked from the root.
    ASSERT_EQ(mkdir(tmp.file("desks").c_str(), 0755), 0);
    // The folder lies outside the home and is still accepted, because the settings give it as an
    // absolute path; "$HOME/../.." leading out of the home is refused in the test of planted
    // links.
    ASSERT_TRUE(TestWriteFile(home + "/.config/user-dirs.dirs",
                              "XDG_DESKTOP_DIR=\"" + tmp.file("desks") + "/\"\n"));
    EXPECT_EQ(apply(true, false, false), 0);
    EXPECT_EQ(linkText(tmp.file("desks/Foo")), kTarget);
    // No Desktop folder: nothing is made, and that is no failure.
    ASSERT_TRUE(
        TestWriteFile(home + "/.config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Missing\"\n"));
    EXPECT_EQ(apply(true, false, false), 0);
    EXPECT_EQ(report.users[0].link, kDockIconsSkipped);
    EXPECT_FALSE(std::filesystem::exists(home + "/Missing"));
}

// The name is the last part of the path, without trailing slashes and without its last extension:
// "foo.tar.gz" loses only ".gz". A dot at the start does not begin an extension, and a path with
// no usable last part, such as "/" or "/opt/..", gives an empty name.
TEST_F(DockIconsTest, LinkNames) {
    struct Case {
        const char *target;
        const char *name;
    } cases[] = {
        {"/opt/Foo.app", "Foo"},
        {"/opt/Foo.app/", "Foo"},
        {"/opt/foo.tar.gz", "foo.tar"},
        {"/opt/.hidden", ".hidden"},
        {"/opt/Plain", "Plain"},
        {"Foo.app", "Foo"},
        {"/", ""},
        {"", ""},
        {"/opt/..", ""},
    };
    for (const Case &c : cases) EXPECT_EQ(DockIcons_LinkName(c.target), c.name) << c.target;
}

// Each planted link points into "elsewhere", which must stay as it was
// (checked after every test); the step that meets the link is refused and
// the run reports the failure.
TEST_F(DockIconsTest, PlantedLinksAreNeverFollowed) {
    const std::string elsewhere = tmp.file("elsewhere");
    struct Case {
        const char *what;
        // Passed through tmp.file like the link below, so it starts at the test folder, as in
        // "home/alice/.config". Empty means that nothing is removed.
        std::string remove;    // replaced by the link (relative to the home)
        std::string link;      // the planted link (relative to the test folder)
        std::string to;        // where it points
        const char *userDirs;  // the user's user-dirs.dirs, when given
        // The expected result for the Desktop link; the underscore sets it apart from the planted
        // link's path above.
        DockIconsResult link_;
        DockIconsResult dock;
        DockIconsResult fixup;
    } cases[] = {
        {"config folder", "home/alice/.config", "home/alice/.config", elsewhere, nullptr,
         kDockIconsWritten, kDockIconsRefused, kDockIconsWritten},
        {"prefs folder", "home/alice/.config/tavix", "home/alice/.config/tavix",
         elsewhere + "/tavix", nullptr, kDockIconsWritten, kDockIconsRefused, kDockIconsWritten},
        {"Dock file", "home/alice/.config/tavix/dock.conf", "home/alice/.config/tavix/dock.conf",
         elsewhere + "/tavix/dock.conf", nullptr, kDockIconsWritten, kDockIconsRefused,
         kDockIconsWritten},
        {"Desktop", "home/alice/Desktop", "home/alice/Desktop", elsewhere, nullptr,
         kDockIconsRefused, kDockIconsWritten, kDockIconsWritten},
        {"Desktop named in the settings", "", "home/alice/Bureau", elsewhere,
         "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n", kDockIconsRefused, kDockIconsWritten,
         kDockIconsWritten},
        {"Desktop out of the home by ..", "", "", "", "XDG_DESKTOP_DIR=\"$HOME/../../elsewhere\"\n",
         kDockIconsRefused, kDockIconsWritten, kDockIconsWritten},
        {"user-dirs file", "", "home/alice/.config/user-dirs.dirs", elsewhere + "/user-dirs.dirs",
         nullptr, kDockIconsWritten, kDockIconsWritten, kDockIconsWritten},
        {"machine folder", "etc/tavix", "etc/tavix", elsewhere, nullptr, kDockIconsWritten,
         kDockIconsWritten, kDockIconsRefused},
        {"fix-up file", "etc/tavix/dockfixup.conf", "etc/tavix/dockfixup.conf",
         elsewhere + "/dockfixup.conf", nullptr, kDockIconsWritten, kDockIconsWritten,
         kDockIconsRefused},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Starts each case from a new home and machine folder, so that a link planted by one case
        // cannot affect the next. The accounts are cleared too, or addUser would list alice once
        // more each time.
        TestRemoveTree(root + "/alice");
        TestRemoveTree(tmp.file("etc/tavix"));
        fake.accounts.clear();
        addUser("alice", 1001);
        ASSERT_EQ(mkdir(tmp.file("etc/tavix").c_str(), 0755), 0);
        // An empty array, so the run has an entry to add and must reach this file;
        // kDockIconsWritten then means that the step really worked.
        ASSERT_TRUE(TestWriteFile(fixupFile(), "add-app/count = 0\n"));
        if (c.userDirs != nullptr) {
            ASSERT_TRUE(TestWriteFile(root + "/alice/.config/user-dirs.dirs", c.userDirs));
        }
        // Whatever stands at the link's place must go first, since symlink fails on an existing
        // name. The settings file is written earlier, while .config is still a real folder.
        if (!c.remove.empty()) TestRemoveTree(tmp.file(c.remove));
        if (!c.link.empty()) {
            ASSERT_EQ(symlink(c.to.c_str(), tmp.file(c.link).c_str()), 0);
        }
        // One step at most is refused in each case, so the failure count is 1 or 0. It is 0 for
        // "user-dirs file": the planted settings file is ignored and the link goes to the usual
        // Desktop.
        const bool fails = c.link_ == kDockIconsRefused || c.dock == kDockIconsRefused ||
                           c.fixup == kDockIconsRefused;
        EXPECT_EQ(apply(true, true, true), fails ? -1 : 0);
        ASSERT_EQ(report.users.size(), 1u);
        // In the "config folder" case the planted link also leads to a settings file naming
        // "elsewhere" as the Desktop. The link is still expected to be written, with "elsewhere"
        // unchanged, so those settings must not be used.
        EXPECT_EQ(report.users[0].link, c.link_);
        EXPECT_EQ(report.users[0].dock, c.dock);
        EXPECT_EQ(report.fixup, c.fixup);
        EXPECT_EQ(report.nFailed, fails ? 1 : 0);
        // The planted link itself is still there, unchanged.
        if (!c.link.empty()) {
            // Being refused means that the link is neither followed nor replaced by a real file or
            // folder.
            EXPECT_EQ(linkText(tmp.file(c.link)), c.to);
        }
        // Checked inside the loop as well as in TearDown, so that a failure is reported with the
        // name of its case.
        EXPECT_EQ(snapshot(elsewhere), elsewhereBefore);
    }
}

TEST_F(DockIconsTest, WithoutRootOnlyTheProcesssOwnAccountIsHandled) {
    addUser("alice", 1001);
    addUser("bob", 1002);
    // These are alice's ids (1001 and 1001 + 100), so alice is the process's own account, and bob
    // cannot be handled without root. He is skipped, which leaves the result at 0.
    setup.effectiveUid = 1001;
    setup.effectiveGid = 1101;
    EXPECT_EQ(apply(true, true, true), 0);
    ASSERT_EQ(report.users.size(), 2u);
    EXPECT_EQ(report.users[0].dock, kDockIconsWritten);
    EXPECT_EQ(report.users[0].link, kDockIconsWritten);
    EXPECT_EQ(report.users[1].dock, kDockIconsSkipped);
    EXPECT_EQ(report.users[1].link, kDockIconsSkipped);
    EXPECT_EQ(TestReadFile(dockFile("bob")), kEmptyDock);
    EXPECT_EQ(TestFilesIn(root + "/bob/Desktop"), std::set<std::string>());
    // Its own rights are the process's: nothing to take.
    EXPECT_EQ(fake.calls, std::vector<std::string>());
}

TEST_F(DockIconsTest, RightsThatCannotBeTakenOrGivenBack) {
    addUser("alice", 1001);
    addUser("bob", 1002);
    addUser("carol", 1003);
    // A user whose rights cannot be taken is skipped; the others are done.
    fake.becomeFails = {"bob"};
    EXPECT_EQ(apply(true, true, true), 0);
    ASSERT_EQ(report.users.size(), 3u);
    EXPECT_EQ(report.users[1].dock, kDockIconsSkipped);
    EXPECT_EQ(report.users[1].link, kDockIconsSkipped);
    EXPECT_EQ(report.users[2].dock, kDockIconsWritten);
    EXPECT_EQ(TestReadFile(dockFile("bob")), kEmptyDock);
    // "become bob" has no "restore bob": rights that were not taken must not be given back.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"become alice", "restore alice", "become bob",
                                                    "become carol", "restore carol"}));
    // When the process's own rights do not come back, nothing more is done.
    TestRemoveTree(tmp.file("etc/tavix"));
    fake.becomeFails.clear();
    fake.restoreFails = true;
    EXPECT_EQ(apply(false, true, true), -1);
    // Only alice is reported: her rights were taken but not given back, so going on to bob or to
    // the machine's list would run with the wrong user's rights.
    EXPECT_EQ(report.users.size(), 1u);
    EXPECT_EQ(report.fixup, kDockIconsNotAsked);
    // Tells something only because the folder made by the first run was removed above.
    EXPECT_FALSE(std::filesystem::exists(tmp.file("etc/tavix")));
}

TEST_F(DockIconsTest, UserList) {
    addUser("alice", 1001);
    addUser("bob", 1002);
    // For a single user the name in USER is listed even if the database does not know it, and an
    // empty USER falls back on the real uid, 1001, which is alice. With all users and an
    // unreadable database the result is alice again, although USER says bob.
    struct Case {
        const char *what;
        bool all;
        const char *user;  // USER
        bool listFails;
        std::vector<std::string> listed;
    } cases[] = {
        {"one user: USER", false, "bob", false, {"bob"}},
        {"one user without USER: the real user's account", false, "", false, {"alice"}},
        {"USER unknown to the database", false, "nobody", false, {"nobody"}},
        {"all users: the database", true, "bob", false, {"alice", "bob"}},
        {"database unreadable: the real user's account", true, "bob", true, {"alice"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setup.currentUser = c.user;
        fake.listFails = c.listFails;
        EXPECT_EQ(apply(false, true, c.all), 0);
        EXPECT_EQ(report.listed, c.listed);
    }
    // No account of the database lives below the homes folder: its
    // folders are taken, last first, when the database knows their names;
    // "Shared" never, and "Guest" is listed but not processed.
    fake.listFails = false;
    for (PlatAccount &a : fake.accounts) a.home = "/srv/" + a.name;
    fake.accounts.push_back({"Guest", 1009, 1109, "/srv/Guest"});
    // Shared has an account here, so it is its name that keeps it out; "ghost" has a folder but no
    // account and is left out for that.
    fake.accounts.push_back({"Shared", 1010, 1110, "/srv/Shared"});
    for (const char *folder : {"Guest", "Shared", "ghost"}) {
        ASSERT_EQ(mkdir((root + "/" + folder).c_str(), 0755), 0);
    }
    ASSERT_TRUE(TestWriteFile(root + "/zed", ""));  // a file, no folder
    EXPECT_EQ(apply(false, true, true), 0);
    // Sorted by bytes the folders are Guest, Shared, alice, bob, ghost, since capitals come first.
    // Taken from the end, and without ghost and Shared, that gives bob, alice, Guest.
    EXPECT_EQ(report.listed, (std::vector<std::string>{"bob", "alice", "Guest"}));
    ASSERT_EQ(report.users.size(), 2u);
    EXPECT_EQ(report.users[0].name, "bob");
    EXPECT_EQ(report.users[1].name, "alice");
}

TEST_F(DockIconsTest, NothingForAnEmptyTarget) {
    addUser("alice", 1001);
    // The fixture's apply always passes kTarget, so this test calls the work itself and has to set
    // the account table first.
    setup.accounts = fake.table();
    DockIconsChoice choice;
    choice.dockIcon = choice.allUsers = choice.desktopLink = true;
    EXPECT_EQ(DockIcons_Apply(setup, choice, "", &report), 0);
    // Even the user list is not made: an empty target ends the work before any step, and the
    // result is still 0.
    EXPECT_TRUE(report.listed.empty());
    EXPECT_EQ(report.fixup, kDockIconsNotAsked);
    EXPECT_EQ(TestReadFile(dockFile("alice")), kEmptyDock);
    EXPECT_FALSE(std::filesystem::exists(tmp.file("etc/tavix")));
}

// With root's rights for real: every file in a user's folders belongs to
// that user. The users' ids are ones no account of a test machine has.
TEST_F(DockIconsTest, AsRootEachUsersFilesAreMadeWithThatUsersRights) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    // The work gives up root's rights for each user in turn, and ann and ben can reach their homes
    // only if others may enter the test folder.
    ASSERT_EQ(chmod(tmp.path().c_str(), 0755), 0);
    const uid_t uids[] = {54321, 54331};
    const char *names[] = {"ann", "ben"};
    for (int i = 0; i < 2; i++) {
        const std::string home = addUser(names[i], uids[i]);
        // Everything addUser made belongs to root at first. An entry missing from this list would
        // stay root's, and the user's own rights would not be enough to write there.
        for (const std::string &p : {home, home + "/Desktop", home + "/.config",
                                     home + "/.config/tavix", dockFile(names[i])}) {
            ASSERT_EQ(chown(p.c_str(), uids[i], uids[i] + 100), 0);
        }
        ASSERT_EQ(chmod(home.c_str(), 0700), 0);
    }
    // Homes and Dock files are private to their owners: each user's work
    // succeeds only with that user's rights (Ann's could not open Ben's).
    for (const char *name : names) ASSERT_EQ(chmod(dockFile(name).c_str(), 0600), 0);
    setup.accounts = fake.table();
    // Replaces the recording callbacks with the real change of rights, while the lookups and the
    // list still come from the fake, so ann and ben need no accounts on the machine. This must
    // follow the call of table, which fills in all the callbacks.
    setup.accounts.become = [](const PlatAccount &a, PlatIdentity *saved, void *) {
        return PlatAccounts_Become(a, saved);
    };
    setup.accounts.restore = [](PlatIdentity *saved, void *) {
        return PlatAccounts_Restore(saved);
    };
    DockIconsChoice choice;
    choice.desktopLink = choice.dockIcon = choice.allUsers = true;
    EXPECT_EQ(DockIcons_Apply(setup, choice, kTarget, &report), 0);
    // Root's rights must be back after the last user; the machine's list below is written with
    // them.
    EXPECT_EQ(geteuid(), 0u);
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(report.users[(size_t)i].dock, kDockIconsWritten);
        EXPECT_EQ(report.users[(size_t)i].link, kDockIconsWritten);
        struct stat st;
        ASSERT_EQ(lstat(dockFile(names[i]).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, uids[i]);
        // lstat gives the owner of the link itself; stat would follow it to /opt/Foo.app.
        ASSERT_EQ(lstat((root + "/" + names[i] + "/Desktop/Foo").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, uids[i]);
        EXPECT_EQ(st.st_gid, uids[i] + 100);
    }
    // The machine's list is written with the process's own rights.
    struct stat st;
    ASSERT_EQ(stat(fixupFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
}

}  // namespace
