// Tests of platform/PlatProcess.cpp: the default name is the program's file
// name (longer than the kernel's 15-byte process name), a set name wins and
// is cut safely; the login name is the user's entry; the process list holds
// this user's living processes with their names and display names; symbols
// are found by their C names.
#include "platform/PlatProcess.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/PlatLaunch.h"
#include "tests/support/TestChild.h"

namespace {

std::string nameOf(size_t nBytes) {
    std::string out(nBytes, '#');
    if (!PlatProcess_GetName(&out[0], nBytes)) return "<failed>";
    return out.c_str();
}

TEST(PlatProcess, DefaultNameIsTheProgramFileName) {
    PlatProcess_SetName(nullptr);
    EXPECT_EQ(nameOf(256), "PlatProcess_test");
    EXPECT_EQ(PlatProcess_GetId(), (int)getpid());
}

TEST(PlatProcess, LoginNameIsTheUsersEntry) {
    const struct passwd *entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    std::string name = "unchanged";
    EXPECT_EQ(PlatProcess_GetLoginName(&name), 1);
    EXPECT_EQ(name, entry->pw_name);
    EXPECT_EQ(PlatProcess_GetLoginName(nullptr), 0);
}

TEST(PlatProcess, SetNameWinsAndIsCutSafely) {
    const std::string e = "\xC3\xA9";  // two-byte UTF-8
    struct Case {
        const char *what;
        std::string set;
        size_t outBytes;
        std::string expect;
    } cases[] = {
        {"set name", "ZETTREL", 256, "ZETTREL"},
        {"cut to the buffer", "ZETTREL", 4, "ZET"},
        {"kept up to 255 bytes", std::string(300, 'a'), 512, std::string(255, 'a')},
        {"buffer cut never splits a character", "ab" + e, 4, "ab"},
        {"stored cut never splits a character", std::string(254, 'a') + e, 512,
         std::string(254, 'a')},
        {"empty goes back to the file name", "", 256, "PlatProcess_test"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PlatProcess_SetName(c.set.c_str());
        EXPECT_EQ(nameOf(c.outBytes), c.expect);
    }
    PlatProcess_SetName(nullptr);
    EXPECT_EQ(nameOf(256), "PlatProcess_test");
    char one[1] = {'x'};
    EXPECT_EQ(PlatProcess_GetName(one, 1), 1);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(PlatProcess_GetName(nullptr, 10), 0);
    EXPECT_EQ(PlatProcess_GetName(one, 0), 0);
}

bool listed(int pid) {
    std::vector<int> pids;
    if (PlatProcess_ListOwn(&pids) != 0) return false;
    EXPECT_TRUE(std::is_sorted(pids.begin(), pids.end()));
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// A child started through a link with a long name: the kernel's name is the
// link's name cut to 15 bytes, the display name the whole link name; once
// it has ended it leaves the list even before it is collected.
TEST(PlatProcess, ListAndNamesOfAChild) {
    TestTempFolder folder;
    std::string linkName = "tvx-probe-" + std::to_string(getpid()) + "-display";
    std::string link = folder.file(linkName);
    ASSERT_EQ(symlink(LAUNCH_PROBE_PATH, link.c_str()), 0);
    TestChild child;
    ASSERT_TRUE(child.start(link, {"sleep"}));
    std::string line;
    ASSERT_TRUE(child.readLine(&line, 10, false));
    ASSERT_EQ(line, "ready");
    EXPECT_TRUE(listed(getpid()));
    EXPECT_TRUE(listed(child.pid()));
    std::string name, display;
    EXPECT_EQ(PlatProcess_GetNameOf(child.pid(), &name), 1);
    EXPECT_EQ(name, linkName.substr(0, 15));
    EXPECT_EQ(PlatProcess_GetDisplayNameOf(child.pid(), &display), 1);
    EXPECT_EQ(display, linkName);
    // This process answers with the name it set.
    PlatProcess_SetName("Tavix Probe");
    EXPECT_EQ(PlatProcess_GetNameOf(getpid(), &name), 1);
    EXPECT_EQ(name, "Tavix Probe");
    PlatProcess_SetName(nullptr);
    EXPECT_EQ(PlatProcess_GetDisplayNameOf(getpid(), &display), 1);
    EXPECT_EQ(display, "PlatProcess_test");
    // Killed but not yet collected: a zombie is no running process.
    ASSERT_EQ(kill(child.pid(), SIGKILL), 0);
    ASSERT_EQ(PlatLaunch_WaitGone(child.pid(), 10000), 1);
    EXPECT_FALSE(listed(child.pid()));
    EXPECT_EQ(PlatProcess_GetNameOf(0, &name), 0);
    EXPECT_EQ(PlatProcess_GetNameOf(-1, &name), 0);
}

TEST(PlatProcess, OtherUsersProcessesAreNotListed) {
    if (geteuid() != 0) {
        EXPECT_FALSE(listed(1));
        return;
    }
    // As root, a child that becomes another user (nobody) and waits.
    int ready[2];
    ASSERT_EQ(0, pipe(ready));
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(ready[0]);
        char byte = setgid(65534) == 0 && setuid(65534) == 0 ? 1 : 0;
        if (write(ready[1], &byte, 1) != 1 || byte == 0) _exit(1);
        pause();
        _exit(0);
    }
    close(ready[1]);
    char byte = 0;
    const bool asNobody = read(ready[0], &byte, 1) == 1 && byte == 1;
    close(ready[0]);
    if (asNobody) {
        EXPECT_FALSE(listed(child));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(asNobody) << "the child could not become nobody";
    EXPECT_TRUE(listed(getpid()));
}

TEST(PlatProcess, FindSymbolByCName) {
    EXPECT_EQ(PlatProcess_FindSymbol("getenv"), (void *)&getenv);
    EXPECT_EQ(PlatProcess_FindSymbol("PlatProcess_NoSuchFunction"), nullptr);
    EXPECT_EQ(PlatProcess_FindSymbol(""), nullptr);
    EXPECT_EQ(PlatProcess_FindSymbol(nullptr), nullptr);
}

}  // namespace
