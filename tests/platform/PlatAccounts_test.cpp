// Tests of platform/PlatAccounts.cpp: the user database is read, and the
// process takes a user's rights and gives them back. Taking another user's
// rights needs root; those tests use an id that no account has and skip
// themselves otherwise.
#include "platform/PlatAccounts.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/TestChild.h"

namespace {

// An id pair that no account of a test machine uses.
const uid_t kStrangerUid = 54321;
// Differs from the user id, so a mix-up of the two ids shows in the checks below.
const gid_t kStrangerGid = 54322;

// Reads this user by id, then by the name found, and looks for the same pair in the full list. A
// lookup answers 1 for found and 0 for no such account.
TEST(PlatAccounts, LookupAndListAgree) {
    PlatAccount self;
    ASSERT_EQ(PlatAccounts_LookupUid(getuid(), &self), 1);
    EXPECT_FALSE(self.name.empty());
    PlatAccount byName;
    ASSERT_EQ(PlatAccounts_Lookup(self.name.c_str(), &byName), 1);
    EXPECT_EQ(byName.uid, self.uid);
    EXPECT_EQ(byName.home, self.home);
    std::vector<PlatAccount> all;
    ASSERT_EQ(PlatAccounts_List(&all), 0);
    bool listed = false;
    for (const PlatAccount &a : all) listed = listed || (a.name == self.name && a.uid == self.uid);
    EXPECT_TRUE(listed);

    PlatAccount none;
    // An empty or null name counts as an unknown account and gives 0, not an error code.
    EXPECT_EQ(PlatAccounts_Lookup("no-such-account-here", &none), 0);
    EXPECT_EQ(PlatAccounts_Lookup("", &none), 0);
    EXPECT_EQ(PlatAccounts_Lookup(nullptr, &none), 0);
    EXPECT_EQ(PlatAccounts_LookupUid(kStrangerUid, &none), 0);
}

TEST(PlatAccounts, OwnRightsNeedNoSwitch) {
    PlatAccount self;
    // The name is made up. With the process's own effective ids the call must still succeed, and
    // restoring has nothing to undo.
    self.name = "self";
    self.uid = geteuid();
    self.gid = getegid();
    PlatIdentity saved;
    ASSERT_EQ(PlatAccounts_Become(self, &saved), 0);
    EXPECT_FALSE(saved.switched);
    EXPECT_EQ(PlatAccounts_Restore(&saved), 0);
    EXPECT_EQ(geteuid(), self.uid);
}

TEST(PlatAccounts, WithoutRootAnotherUsersRightsAreRefused) {
    if (geteuid() == 0) GTEST_SKIP() << "runs as root";
    PlatAccount stranger;
    stranger.name = "stranger";
    stranger.uid = kStrangerUid;
    stranger.gid = kStrangerGid;
    // Noted before the attempt, to show that a refused switch leaves neither id half changed.
    const uid_t euid = geteuid();
    const gid_t egid = getegid();
    PlatIdentity saved;
    EXPECT_EQ(PlatAccounts_Become(stranger, &saved), -1);
    EXPECT_EQ(errno, EPERM);
    EXPECT_FALSE(saved.switched);
    EXPECT_EQ(geteuid(), euid);
    EXPECT_EQ(getegid(), egid);
}

TEST(PlatAccounts, AsRootFilesAreMadeWithTheUsersRights) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    TestTempFolder tmp;
    // The stranger must be able to create a file here and to reach "rootonly". Otherwise the later
    // EACCES could come from the folder and say nothing about the file's own mode.
    ASSERT_EQ(chmod(tmp.path().c_str(), 0777), 0);
    const std::vector<gid_t> groupsBefore = [] {
        // With a size of 0 getgroups only returns the count. The second call fills the vector,
        // which is then cut to the number really returned.
        std::vector<gid_t> g((size_t)getgroups(0, nullptr));
        g.resize((size_t)getgroups((int)g.size(), g.data()));
        return g;
    }();
    ASSERT_TRUE(TestWriteFile(tmp.file("rootonly"), "root's"));
    ASSERT_EQ(chmod(tmp.file("rootonly").c_str(), 0600), 0);
    PlatAccount stranger;
    stranger.name = "no-such-account-here";
    stranger.uid = kStrangerUid;
    stranger.gid = kStrangerGid;
    PlatIdentity saved;
    // From here to the restore the checks are EXPECTs. A failing ASSERT would leave the test
    // early, with the process still running under the stranger's ids.
    ASSERT_EQ(PlatAccounts_Become(stranger, &saved), 0);
    EXPECT_TRUE(saved.switched);
    EXPECT_EQ(geteuid(), kStrangerUid);
    EXPECT_EQ(getegid(), kStrangerGid);
    // Root's groups are gone: only the user's own group is left.
    gid_t groups[8];
    int n = getgroups(8, groups);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(groups[0], kStrangerGid);
    // Made while switched. Its owner and group are checked after the restore.
    int fd = open(tmp.file("made").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    EXPECT_GE(fd, 0);
    if (fd >= 0) close(fd);
    // The user cannot read what only root may.
    errno = 0;
    EXPECT_EQ(open(tmp.file("rootonly").c_str(), O_RDONLY | O_CLOEXEC), -1);
    EXPECT_EQ(errno, EACCES);
    ASSERT_EQ(PlatAccounts_Restore(&saved), 0);
    EXPECT_EQ(geteuid(), 0u);
    EXPECT_EQ(getegid(), saved.egid);
    std::vector<gid_t> groupsAfter((size_t)getgroups(0, nullptr));
    groupsAfter.resize((size_t)getgroups((int)groupsAfter.size(), groupsAfter.data()));
    // Compares the whole list in order, so a lost or added supplementary group would fail here.
    EXPECT_EQ(groupsAfter, groupsBefore);
    struct stat st;
    ASSERT_EQ(stat(tmp.file("made").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kStrangerUid);
    EXPECT_EQ(st.st_gid, kStrangerGid);
}

}  // namespace
