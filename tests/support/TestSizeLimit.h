// Test support: saves under a real limit on the size of the files a process
// may write (RLIMIT_FSIZE), as a full disk or a quota cut them short. The
// saves run in a forked child, so the limit never reaches the test itself;
// SIGXFSZ is ignored there, so a write past the limit fails with EFBIG as
// on a full disk instead of killing the process.
#pragma once

#include <errno.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

// What a run of TestSaveUnderSizeLimits found.
struct TestSizeLimitRun {
    bool ran = false;        // the child ran to its end
    long long nSaved = -1;   // the smallest limit under which the save succeeded, or -1
    std::string complaints;  // what check reported, one line per limit
};

// In a forked child, calls save() with the size of the files it writes
// limited to n bytes, for n = 0, 1, 2, ... until a save succeeds or n
// reaches maxBytes. After each save the limit is lifted again and
// check(n, saved) looks at what the save left; it returns "" or what is
// wrong. Neither function may use the test framework's assertions (they run
// in the child).
inline TestSizeLimitRun TestSaveUnderSizeLimits(
    long long maxBytes, const std::function<bool()> &save,
    const std::function<std::string(long long, bool)> &check) {
    TestSizeLimitRun run;
    int fds[2];
    if (pipe(fds) != 0) return run;
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return run;
    }
    if (pid == 0) {
        close(fds[0]);
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit original;
        std::string report;
        long long nSaved = -1;
        if (getrlimit(RLIMIT_FSIZE, &original) != 0) _exit(2);
        for (long long n = 0; n <= maxBytes && nSaved < 0; ++n) {
            struct rlimit limit = original;
            limit.rlim_cur = (rlim_t)n;
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(3);
            bool saved = save();
            if (setrlimit(RLIMIT_FSIZE, &original) != 0) _exit(3);
            std::string complaint = check(n, saved);
            if (!complaint.empty())
                report += "limit " + std::to_string(n) + ": " + complaint + "\n";
            if (saved) nSaved = n;
        }
        report = std::to_string(nSaved) + "\n" + report;
        size_t done = 0;
        while (done < report.size()) {
            ssize_t k = write(fds[1], report.data() + done, report.size() - done);
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) _exit(4);
            done += (size_t)k;
        }
        // No exit handlers: they belong to the test process.
        _exit(0);
    }
    close(fds[1]);
    std::string output;
    char block[4096];
    for (;;) {
        ssize_t k = read(fds[0], block, sizeof block);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        output.append(block, (size_t)k);
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    size_t newline = output.find('\n');
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && newline != std::string::npos) {
        run.ran = true;
        run.nSaved = std::stoll(output.substr(0, newline));
        run.complaints = output.substr(newline + 1);
    }
    return run;
}
