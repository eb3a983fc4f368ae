// Tests of platform/PlatLaunch.cpp: programs start with their arguments and
// default signal handling, waits are bounded, and quitting escalates to
// SIGKILL for a program that ignores SIGTERM within the bounded time.
#include "platform/PlatLaunch.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"

namespace {

const char *const kProbe = LAUNCH_PROBE_PATH;

// A started probe with its standard output on a pipe; killed and collected
// when the object goes away.
class Probe {
public:
    ~Probe() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            PlatLaunch_Wait(m_pid, -1, nullptr);
        }
        if (m_out >= 0) close(m_out);
    }
    bool start(const std::vector<std::string> &args) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        std::vector<const char *> argv = {"LaunchProbe"};
        for (const std::string &a : args) argv.push_back(a.c_str());
        argv.push_back(nullptr);
        int rc = PlatLaunch_Start(kProbe, argv.data(), 0, fds[1], &m_pid);
        close(fds[1]);
        m_out = fds[0];
        return rc == 0;
    }
    // The next output line, or "<none>" when the output ends or 10 s pass.
    std::string line() {
        double deadline = TestNow() + 10;
        for (;;) {
            size_t end = m_buffered.find('\n');
            if (end != std::string::npos) {
                std::string first = m_buffered.substr(0, end);
                m_buffered.erase(0, end + 1);
                return first;
            }
            struct pollfd p = {m_out, POLLIN, 0};
            int left = (int)((deadline - TestNow()) * 1000);
            if (left <= 0 || poll(&p, 1, left) <= 0) return "<none>";
            char chunk[256];
            ssize_t n = read(m_out, chunk, sizeof chunk);
            if (n <= 0) return "<none>";
            m_buffered.append(chunk, n);
        }
    }
    // Collects the probe (bounded); its status, or -1.
    int wait() {
        int status = -1;
        if (PlatLaunch_Wait(m_pid, 10000, &status) != 1) return -1;
        m_pid = -1;
        return status;
    }
    int pid() const { return m_pid; }

private:
    int m_pid = -1;
    int m_out = -1;
    std::string m_buffered;
};

TEST(PlatLaunch, StartPassesArgumentsAsGiven) {
    const std::vector<std::string> args = {"one", "two words", "", "\xC3\xA9t\xC3\xA9", "$HOME"};
    Probe probe;
    std::vector<std::string> all = {"args"};
    all.insert(all.end(), args.begin(), args.end());
    ASSERT_TRUE(probe.start(all));
    for (const std::string &a : args) EXPECT_EQ(probe.line(), a);
    EXPECT_EQ(probe.line(), "<none>");
    EXPECT_EQ(probe.wait(), (int)args.size());
}

TEST(PlatLaunch, StartReportsProgramsThatCannotRun) {
    TestTempFolder folder;
    std::string plain = folder.file("plain");
    ASSERT_TRUE(TestWriteFile(plain, "not a program"));
    struct Case {
        const char *what;
        std::string path;
        int searchPath;
        int err;
    } cases[] = {
        {"missing", folder.file("missing"), 0, ENOENT},
        {"not executable", plain, 0, EACCES},
        {"missing in PATH", "tavix-no-such-program", 1, ENOENT},
        {"empty", "", 0, EINVAL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int pid = -7;
        errno = 0;
        EXPECT_EQ(PlatLaunch_Start(c.path.c_str(), nullptr, c.searchPath, -1, &pid), -1);
        EXPECT_EQ(errno, c.err);
        EXPECT_EQ(pid, -7);
    }
}

TEST(PlatLaunch, SearchPathFindsAProgramByName) {
    const char *argv[] = {"sh", "-c", "exit 7", nullptr};
    int pid = -1;
    ASSERT_EQ(PlatLaunch_Start("sh", argv, 1, -1, &pid), 0);
    int status = -1;
    EXPECT_EQ(PlatLaunch_Wait(pid, 10000, &status), 1);
    EXPECT_EQ(status, 7);
}

TEST(PlatLaunch, WaitIsBoundedAndOnlyForOwnChildren) {
    Probe probe;
    ASSERT_TRUE(probe.start({"sleep"}));
    ASSERT_EQ(probe.line(), "ready");
    double t0 = TestNow();
    EXPECT_EQ(PlatLaunch_Wait(probe.pid(), 100, nullptr), 0);
    double waited = TestNow() - t0;
    EXPECT_GE(waited, 0.09);
    EXPECT_LT(waited, 5.0);
    errno = 0;
    EXPECT_EQ(PlatLaunch_Wait(getppid(), 0, nullptr), -1);
    EXPECT_EQ(errno, ECHILD);
}

// A child starts with the default signal dispositions even when this
// process ignores SIGTERM: quitting it needs no SIGKILL.
TEST(PlatLaunch, ChildDoesNotInheritIgnoredSignals) {
    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTERM, &ignore, &previous);
    Probe probe;
    bool started = probe.start({"sleep"});
    sigaction(SIGTERM, &previous, nullptr);
    ASSERT_TRUE(started);
    ASSERT_EQ(probe.line(), "ready");
    EXPECT_EQ(PlatLaunch_Quit(probe.pid(), 5000), 1);
    EXPECT_EQ(probe.wait(), 128 + SIGTERM);
}

TEST(PlatLaunch, QuitEscalatesToKillWithinTheGraceTime) {
    Probe probe;
    ASSERT_TRUE(probe.start({"ignore-term"}));
    ASSERT_EQ(probe.line(), "ready");
    double t0 = TestNow();
    EXPECT_EQ(PlatLaunch_Quit(probe.pid(), 200), 2);
    double took = TestNow() - t0;
    EXPECT_GE(took, 0.19);
    EXPECT_LT(took, 5.0);
    // Quitting does not collect our child; waiting then returns at once.
    EXPECT_EQ(probe.wait(), 128 + SIGKILL);
}

TEST(PlatLaunch, QuitAndRequestFailForNoProcess) {
    Probe probe;
    ASSERT_TRUE(probe.start({"args"}));
    int gone = probe.pid();
    ASSERT_EQ(probe.wait(), 0);
    errno = 0;
    EXPECT_EQ(PlatLaunch_Quit(gone, 100), 0);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(PlatLaunch_RequestQuit(gone), -1);
    EXPECT_EQ(PlatLaunch_Quit(0, 100), 0);
    EXPECT_EQ(PlatLaunch_WaitGone(gone, 1000), 1);
}

TEST(PlatLaunch, RequestQuitAsksWithoutWaiting) {
    Probe probe;
    ASSERT_TRUE(probe.start({"sleep"}));
    ASSERT_EQ(probe.line(), "ready");
    EXPECT_EQ(PlatLaunch_RequestQuit(probe.pid()), 0);
    EXPECT_EQ(PlatLaunch_WaitGone(probe.pid(), 10000), 1);
    EXPECT_EQ(probe.wait(), 128 + SIGTERM);
}

// A detached program leads a session of its own and is collected by the
// layer: its process entry goes away without a wait of ours.
TEST(PlatLaunch, DetachedProgramIsCollectedByTheLayer) {
    TestTempFolder folder;
    std::string out = folder.file("out");
    const char *argv[] = {"LaunchProbe", "session", out.c_str(), nullptr};
    int pid = -1;
    ASSERT_EQ(PlatLaunch_StartDetached(kProbe, argv, 0, &pid), 0);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(PlatLaunch_WaitGone(pid, 10000), 1);
    EXPECT_EQ(TestReadFile(out), "leader\n");
    // The layer's thread collects it; until then it is a zombie.
    double deadline = TestNow() + 10;
    while (kill(pid, 0) == 0 && TestNow() < deadline) usleep(1000);
    EXPECT_EQ(kill(pid, 0), -1);
    errno = 0;
    EXPECT_EQ(PlatLaunch_Wait(pid, 0, nullptr), -1);
    EXPECT_EQ(errno, ECHILD);
}

// The address reaches the opener found in PATH as one argument, unchanged,
// shell characters and spaces included; the opener is not run through a
// shell. A stand-in opener writes its arguments to a file.
TEST(PlatLaunch, OpenAddressHandsTheAddressOverAsOneArgument) {
    TestTempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string out = folder.file("args");
    const std::string opener = folder.file("xdg-open");
    {
        FILE *f = fopen(opener.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fprintf(f, "#!/bin/sh\nprintf '%%s\\n' \"$#\" \"$@\" > '%s'\n", out.c_str());
        ASSERT_EQ(fclose(f), 0);
        ASSERT_EQ(chmod(opener.c_str(), 0700), 0);
    }
    TestEnvironment env({"PATH"});
    TestEnvironment::set("PATH", folder.path().c_str());
    const std::string marker = folder.file("ran");
    const std::string addresses[] = {
        "https://example.org/search?q=a+b&x=1",
        "https://example.org/$(touch " + marker + ");`touch " + marker + "` 'q' \"r\"",
    };
    for (const std::string &address : addresses) {
        SCOPED_TRACE(address);
        unlink(out.c_str());
        int pid = -1;
        ASSERT_EQ(PlatLaunch_OpenAddress(address.c_str(), &pid), 0);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(PlatLaunch_WaitGone(pid, 10000), 1);
        EXPECT_EQ(TestReadFile(out), std::string("1\n") + address + "\n");
    }
    EXPECT_EQ(access(marker.c_str(), F_OK), -1);
}

TEST(PlatLaunch, OpenAddressRefusesEmptyAndOptionLikeAddresses) {
    for (const char *address : {(const char *)nullptr, "", "-h", "--help"}) {
        SCOPED_TRACE(address != nullptr ? address : "(null)");
        errno = 0;
        int pid = -1;
        EXPECT_EQ(PlatLaunch_OpenAddress(address, &pid), -1);
        EXPECT_EQ(errno, EINVAL);
        EXPECT_EQ(pid, -1);
    }
}

TEST(PlatLaunch, OpenAddressFailsWithoutAnOpener) {
    TestTempFolder folder;
    TestEnvironment env({"PATH"});
    TestEnvironment::set("PATH", folder.path().c_str());
    errno = 0;
    EXPECT_EQ(PlatLaunch_OpenAddress("https://example.org/", nullptr), -1);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
