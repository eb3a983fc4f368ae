// Tests of platform/desktop/PlatGLoop.cpp: GLib time-outs, idle callbacks
// and descriptor watches dispatched by RunLoop_RunInMode, work added on
// this thread behind the loop's back and from other threads, modes,
// nested runs, detaching, and that the loop sleeps while GLib has nothing
// due.
#include "platform/desktop/PlatGLoop.h"

#include <glib-unix.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/RunLoop.h"

namespace {

double realNow() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

double threadCpuNow() {
    struct timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Attaches for one test and detaches after, whatever happens.
struct Attached {
    explicit Attached(const char *mode = nullptr) { ok = PlatGLoop_Attach(mode) == 1; }
    ~Attached() { PlatGLoop_Detach(); }
    bool ok;
};

// What the GLib callbacks of a test saw.
struct Log {
    std::vector<char> order;  // one letter per call, in call order
    double firedAt = 0;       // real time of the last time-out
    bool stopAfter = false;   // stop the loop from the callback
};

gboolean onTimeout(gpointer data) {
    Log *log = (Log *)data;
    log->order.push_back('t');
    log->firedAt = realNow();
    if (log->stopAfter) RunLoop_Stop(RunLoop_Current());
    return G_SOURCE_REMOVE;
}

gboolean onIdle(gpointer data) {
    ((Log *)data)->order.push_back('i');
    return G_SOURCE_REMOVE;
}

// Runs the default mode until a callback stops it, at most 5 s.
RunLoopResult runUntilStopped(const char *mode = nullptr) {
    return RunLoop_RunInMode(nullptr, mode, 5.0, false);
}

TEST(PlatGLoop, TimeoutAndIdleFireUnderTheRunLoop) {
    Attached attached;
    ASSERT_TRUE(attached.ok);
    Log log;
    log.stopAfter = true;
    double start = realNow();
    g_timeout_add(60, onTimeout, &log);
    g_idle_add(onIdle, &log);
    EXPECT_EQ(runUntilStopped(), kRunLoopStopped);
    ASSERT_EQ(log.order, (std::vector<char>{'i', 't'}));
    // On time: not early, and not held back until some unrelated event.
    EXPECT_GE(log.firedAt - start, 0.055);
    EXPECT_LT(log.firedAt - start, 1.0);
}

void addTimeoutFromRunLoop(RunLoopTimer *, void *data) { g_timeout_add(20, onTimeout, data); }

// A GLib time-out added on this thread outside any GLib dispatch (from a
// run-loop timer) fires on time: GLib does not wake its own thread for it.
TEST(PlatGLoop, SourceAddedOnThisThreadOutsideGLibIsSeenBeforeTheLoopSleeps) {
    Attached attached;
    ASSERT_TRUE(attached.ok);
    Log log;
    log.stopAfter = true;
    RunLoopTimer *timer = RunLoop_AddTimer(nullptr, nullptr, 0.01, 0, addTimeoutFromRunLoop, &log);
    double start = realNow();
    EXPECT_EQ(runUntilStopped(), kRunLoopStopped);
    EXPECT_EQ(log.order, std::vector<char>{'t'});
    EXPECT_LT(log.firedAt - start, 1.0);
    RunLoop_DisposeTimer(&timer);
}

struct FdLog {
    int fd = -1;
    std::string bytes;
    int calls = 0;
};

gboolean onReadable(gint fd, GIOCondition condition, gpointer data) {
    FdLog *log = (FdLog *)data;
    log->calls++;
    char chunk[16];
    ssize_t n = (condition & G_IO_IN) ? read(fd, chunk, sizeof chunk) : 0;
    if (n > 0) log->bytes.append(chunk, (size_t)n);
    if (log->bytes.size() >= 3) RunLoop_Stop(RunLoop_Current());
    return n > 0 ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

// A descriptor watch fires when another thread writes, and each write is
// read once (no call without data while the watch stays).
TEST(PlatGLoop, DescriptorWatchFiresWhenDataArrives) {
    Attached attached;
    ASSERT_TRUE(attached.ok);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FdLog log;
    guint id = g_unix_fd_add(fds[0], G_IO_IN, onReadable, &log);
    std::thread writer([&] {
        for (const char *piece : {"a", "b", "c"}) {
            EXPECT_EQ(write(fds[1], piece, 1), 1);
            usleep(20000);
        }
    });
    EXPECT_EQ(runUntilStopped(), kRunLoopStopped);
    writer.join();
    EXPECT_EQ(log.bytes, "abc");
    EXPECT_LE(log.calls, 3);
    g_source_remove(id);
    close(fds[0]);
    close(fds[1]);
}

// Work handed to the context from another thread wakes a sleeping loop.
TEST(PlatGLoop, IdleAddedFromAnotherThreadWakesTheLoop) {
    Attached attached;
    ASSERT_TRUE(attached.ok);
    Log log;
    log.stopAfter = true;
    std::thread other([&] {
        usleep(30000);
        g_idle_add(
            [](gpointer data) -> gboolean {
                onIdle(data);
                RunLoop_Stop(RunLoop_Current());
                return G_SOURCE_REMOVE;
            },
            &log);
    });
    double start = realNow();
    EXPECT_EQ(runUntilStopped(), kRunLoopStopped);
    other.join();
    EXPECT_EQ(log.order, std::vector<char>{'i'});
    EXPECT_LT(realNow() - start, 1.0);
}

// Served in the mode given: a run in another mode leaves GLib waiting.
// Attaching again is harmless; another thread cannot attach meanwhile.
TEST(PlatGLoop, ServesOnlyItsModeAndOneThread) {
    Attached attached("com.tavix.GLib");
    ASSERT_TRUE(attached.ok);
    EXPECT_EQ(PlatGLoop_Attach(nullptr), 1);
    EXPECT_EQ(PlatGLoop_IsAttached(), 1);
    int otherAttach = -1, otherAttached = -1;
    std::thread other([&] {
        otherAttach = PlatGLoop_Attach(nullptr);
        otherAttached = PlatGLoop_IsAttached();
        PlatGLoop_Detach();  // not the attaching thread: nothing happens
    });
    other.join();
    EXPECT_EQ(otherAttach, 0);
    EXPECT_EQ(otherAttached, 0);
    EXPECT_EQ(PlatGLoop_IsAttached(), 1);

    Log log;
    g_idle_add(onIdle, &log);
    RunLoop_RunInMode(nullptr, nullptr, 0.1, false);
    EXPECT_TRUE(log.order.empty());
    log.stopAfter = true;
    g_timeout_add(10, onTimeout, &log);
    EXPECT_EQ(runUntilStopped("com.tavix.GLib"), kRunLoopStopped);
    EXPECT_EQ(log.order, (std::vector<char>{'i', 't'}));
}

struct Nested {
    Log inner;
    RunLoopResult innerResult = kRunLoopRefused;
    bool outerDone = false;
};

// A GLib callback that runs the loop again while it waits for another
// GLib time-out: the nested run keeps serving GLib.
gboolean onOuter(gpointer data) {
    Nested *nested = (Nested *)data;
    nested->inner.stopAfter = true;
    g_timeout_add(20, onTimeout, &nested->inner);
    nested->innerResult = RunLoop_RunInMode(nullptr, nullptr, 5.0, false);
    nested->outerDone = true;
    RunLoop_Stop(RunLoop_Current());
    return G_SOURCE_REMOVE;
}

TEST(PlatGLoop, NestedRunInsideAGLibCallbackKeepsServingGLib) {
    Attached attached;
    ASSERT_TRUE(attached.ok);
    Nested nested;
    g_idle_add(onOuter, &nested);
    EXPECT_EQ(runUntilStopped(), kRunLoopStopped);
    EXPECT_TRUE(nested.outerDone);
    EXPECT_EQ(nested.innerResult, kRunLoopStopped);
    EXPECT_EQ(nested.inner.order, std::vector<char>{'t'});
}

TEST(PlatGLoop, DetachStopsDispatching) {
    Log log;
    guint id = 0;
    {
        Attached attached;
        ASSERT_TRUE(attached.ok);
        id = g_timeout_add(10, onTimeout, &log);
    }
    EXPECT_EQ(PlatGLoop_IsAttached(), 0);
    RunLoop_RunInMode(nullptr, nullptr, 0.15, false);
    EXPECT_TRUE(log.order.empty());
    g_source_remove(id);
    PlatGLoop_Detach();  // again: harmless
    // Attaching again picks the context up where it was.
    Attached again;
    ASSERT_TRUE(again.ok);
    log.stopAfter = true;
    g_timeout_add(10, onTimeout, &log);
    EXPECT_EQ(runUntilStopped(), kRunLoopStopped);
    EXPECT_EQ(log.order, std::vector<char>{'t'});
}

// While GLib has nothing due, the loop sleeps: half a second of running
// with a GLib time-out far off and a watched pipe that stays quiet costs
// almost no processor time.
TEST(PlatGLoop, LoopSleepsWhileGLibHasNothingDue) {
    Attached attached;
    ASSERT_TRUE(attached.ok);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    FdLog fdLog;
    guint watch = g_unix_fd_add(fds[0], G_IO_IN, onReadable, &fdLog);
    Log log;
    guint timeout = g_timeout_add(400, onTimeout, &log);
    double cpuStart = threadCpuNow();
    RunLoop_RunInMode(nullptr, nullptr, 0.5, false);
    double cpu = threadCpuNow() - cpuStart;
    EXPECT_LT(cpu, 0.1) << "the loop spun";
    EXPECT_EQ(log.order, std::vector<char>{'t'});
    EXPECT_EQ(fdLog.calls, 0);
    g_source_remove(watch);
    if (log.order.empty()) g_source_remove(timeout);
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
