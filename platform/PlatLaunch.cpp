// Starting, waiting for and quitting programs: posix_spawn, waitpid and
// process file descriptors (pidfd), with a plain polling fallback for
// kernels without pidfd.
#include "platform/PlatLaunch.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <thread>

// Starts programs, and watches or ends processes by pid. Both ways of starting go through
// startProgram, which sets the child's signals and descriptors; the detached way adds a thread
// that collects the child. Waiting and quitting poll a pidfd where they can get one, and otherwise
// may look at the pid every few milliseconds. Watching does not collect: waitpid is called only in
// PlatLaunch_Wait and in the detached thread, so a child that PlatLaunch_Quit ended stays a zombie
// until one of them collects it.
extern char **environ;

// Step of the polling fallback, in milliseconds.
static const int kPollStepMs = 5;

// Uses the monotonic clock, so setting the system time neither shortens nor stretches a timeout.
static long long nowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

static int pidfdOpen(int pid) {
#ifdef SYS_pidfd_open
    return (int)syscall(SYS_pidfd_open, pid, 0);
#else
    (void)pid;
    // The same error a kernel without the call gives, so callers need one test for both cases.
    errno = ENOSYS;
    return -1;
#endif
}

static int pidfdSignal(int fd, int sig) {
#ifdef SYS_pidfd_send_signal
    return (int)syscall(SYS_pidfd_send_signal, fd, sig, nullptr, 0);
#else
    (void)fd;
    (void)sig;
    errno = ENOSYS;
    return -1;
#endif
}

// True when the pidfd reports its process ended within timeoutMs.
static bool pidfdWait(int fd, int timeoutMs) {
    long long deadline = nowMs() + timeoutMs;
    for (;;) {
        struct pollfd p = {fd, POLLIN, 0};
        int left = timeoutMs < 0 ? -1 : (int)(deadline - nowMs());
        // After an interrupted poll the deadline may have passed; a negative value would make poll
        // wait without limit, while 0 still looks once.
        if (timeoutMs >= 0 && left < 0) left = 0;
        int n = poll(&p, 1, left);
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

// True when process pid no longer runs (gone, or a zombie).
static bool isGone(int pid) {
    // Signal 0 only tests for existence. A failure with EPERM means the process exists, so the
    // check goes on to its state in /proc.
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/stat", pid);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    char text[512];
    ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    // The state letter follows the program name in parentheses, and the name may itself contain
    // ")", hence the last one: "42 (a) b) Z 1" is read as state Z, a zombie.
    const char *paren = strrchr(text, ')');
    return paren != nullptr && paren[1] == ' ' && (paren[2] == 'Z' || paren[2] == 'X');
}

// The polling fallback of waitGone.
static bool pollGone(int pid, int timeoutMs) {
    long long deadline = nowMs() + timeoutMs;
    for (;;) {
        if (isGone(pid)) return true;
        // Comes after the isGone check, so a timeout of 0 still gives one real look.
        if (timeoutMs >= 0 && nowMs() >= deadline) return false;
        struct timespec step = {0, kPollStepMs * 1000000L};
        nanosleep(&step, nullptr);
    }
}

static int startProgram(const char *path, const char *const *argv, int searchPath, int outFd,
                        bool detached, int *pid) {
    if (path == nullptr || path[0] == '\0' || pid == nullptr) {
        errno = EINVAL;
        return -1;
    }
    const char *defaultArgv[] = {path, nullptr};
    if (argv == nullptr) argv = defaultArgv;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    sigset_t mask;
    sigemptyset(&mask);
    posix_spawnattr_setsigmask(&attr, &mask);
    sigset_t defaults;
    sigfillset(&defaults);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (detached) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);
    if (outFd >= 0 && outFd != STDOUT_FILENO) {
        posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    }
    // Must follow the dup2: file actions run in the order they were added, and closing first would
    // lose outFd before it is copied.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t child = -1;
    // posix_spawn takes char *const[]; it does not change the strings.
    char *const *args = const_cast<char *const *>(argv);
    int rc = searchPath ? posix_spawnp(&child, path, &actions, &attr, args, environ)
                        : posix_spawn(&child, path, &actions, &attr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // posix_spawn returns its error number instead of setting errno.
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    *pid = (int)child;
    return 0;
}

int PlatLaunch_Start(const char *path, const char *const *argv, int searchPath, int outFd,
                     int *pid) {
    return startProgram(path, argv, searchPath, outFd, false, pid);
}

int PlatLaunch_StartDetached(const char *path, const char *const *argv, int searchPath, int *pid) {
    if (startProgram(path, argv, searchPath, -1, true, pid) != 0) return -1;
    // The thread takes its own copy, because the caller's variable may be gone before the child
    // ends.
    int child = *pid;
    // The child is ours until it ends; a thread collects it so that it never
    // lingers as a zombie.
    std::thread([child] {
        int status;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

int PlatLaunch_OpenAddress(const char *address, int *pid) {
    if (address == nullptr || address[0] == '\0' || address[0] == '-') {
        errno = EINVAL;
        return -1;
    }
    const char *argv[] = {"xdg-open", address, nullptr};
    // startProgram refuses a null pid pointer, but here the caller may pass one.
    int started = -1;
    if (PlatLaunch_StartDetached("xdg-open", argv, 1, &started) != 0) return -1;
    if (pid != nullptr) *pid = started;
    return 0;
}

static int decodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGKILL (9) gives 137, the same as a program that exits with code 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int PlatLaunch_Wait(int pid, int timeoutMs, int *status) {
    // waitpid would take 0 or a negative number as a group of children or any child, and could
    // collect the wrong one.
    if (pid <= 0) {
        errno = ECHILD;
        return -1;
    }
    int raw = 0;
    // A first look without waiting: it collects a child that has already ended, and fails before
    // any time is spent when pid is not our child.
    pid_t got = waitpid(pid, &raw, WNOHANG);
    if (got == 0) {
        if (timeoutMs < 0) {
            while ((got = waitpid(pid, &raw, 0)) < 0 && errno == EINTR) {
            }
        } else {
            PlatLaunch_WaitGone(pid, timeoutMs);
            // PlatLaunch_WaitGone only watches, so the child is collected here; a result of 0
            // means it outlasted the timeout.
            got = waitpid(pid, &raw, WNOHANG);
        }
    }
    if (got < 0) return -1;
    if (got == 0) return 0;
    if (status != nullptr) *status = decodeStatus(raw);
    return 1;
}

int PlatLaunch_WaitGone(int pid, int timeoutMs) {
    if (pid <= 0) return 1;
    int fd = pidfdOpen(pid);
    // ESRCH means there is no such process, which counts as ended; any other failure to get a
    // pidfd falls back to polling.
    if (fd < 0) return errno == ESRCH ? 1 : pollGone(pid, timeoutMs) ? 1 : 0;
    bool gone = pidfdWait(fd, timeoutMs);
    close(fd);
    return gone ? 1 : 0;
}

int PlatLaunch_RequestQuit(int pid) {
    // kill would send the signal to our own process group for 0, and to every process we may
    // signal for -1.
    if (pid <= 0) {
        errno = ESRCH;
        return -1;
    }
    return kill(pid, SIGTERM);
}

int PlatLaunch_Quit(int pid, int graceMs) {
    if (pid <= 0) {
        errno = ESRCH;
        return 0;
    }
    // The wait helpers take a negative time as no limit, which would keep SIGKILL from ever being
    // reached.
    if (graceMs < 0) graceMs = 0;
    int fd = pidfdOpen(pid);
    // Only a missing pidfd call falls back to the bare pid; other failures return with the errno
    // that pidfdOpen left.
    if (fd < 0 && errno != ENOSYS) return 0;
    // With a pidfd the signals reach exactly the process it was opened for.
    auto sendSignal = [&](int sig) { return fd >= 0 ? pidfdSignal(fd, sig) : kill(pid, sig); };
    auto waitEnd = [&](int ms) { return fd >= 0 ? pidfdWait(fd, ms) : pollGone(pid, ms); };
    int rc = 0;
    int savedErrno = 0;
    if (sendSignal(SIGTERM) != 0) {
        savedErrno = errno;
    } else if (waitEnd(graceMs)) {
        // ESRCH here means the process went just after the first wait ran out. That is no failure:
        // the second wait confirms it and the result is 2.
        rc = 1;
    } else if (sendSignal(SIGKILL) != 0 && errno != ESRCH) {
        savedErrno = errno;
    } else if (waitEnd(graceMs)) {
        rc = 2;
    } else {
        savedErrno = ETIMEDOUT;
    }
    if (fd >= 0) close(fd);
    // Set after the close, which may change errno.
    if (rc == 0) errno = savedErrno;
    return rc;
}
