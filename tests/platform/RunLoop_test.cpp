// Tests of platform/RunLoop.cpp: timers on a fake clock, modes, nested runs,
// results, cross-thread performs, stops and disposal during dispatch.
#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The time that fakeClock returns. The clock function takes no arguments, so its value has to live
// at file scope; being atomic, it can be read from another thread.
std::atomic<double> gFakeNow{0};

double fakeClock() { return gFakeNow.load(); }

// Replaces the loop clock for one test; times are given from 1000.
struct FakeClock {
    FakeClock() {
        // Set before the clock is installed, so that the loop cannot read a time left over from an
        // earlier test.
        gFakeNow = 1000;
        RunLoop_SetClock(fakeClock);
    }
    // A null clock brings the system clock back, so the tests that measure real time are
    // unaffected by the order in which tests run.
    ~FakeClock() { RunLoop_SetClock(nullptr); }
    void set(double offset) { gFakeNow = 1000 + offset; }
};

// Reads the monotonic clock directly instead of asking the loop, so that elapsed time is measured
// independently of RunLoop_SetClock and of wall-clock changes.
double realNow() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// Zero seconds makes a pass that serves what is ready or due without sleeping. The null loop
// stands for the calling thread's own, and a null mode for the default mode.
void runOnce(const char *mode = nullptr) { RunLoop_RunInMode(nullptr, mode, 0, false); }

// A pipe that closes itself.
struct Pipe {
    int fds[2];
    // Non-blocking, so that a read from an empty pipe returns at once instead of hanging the test.
    Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
    ~Pipe() {
        if (fds[0] >= 0) close(fds[0]);
        if (fds[1] >= 0) close(fds[1]);
    }
    int readEnd() const { return fds[0]; }
    int writeEnd() const { return fds[1]; }
    void fill() { EXPECT_EQ(write(fds[1], "x", 1), 1); }
    void closeWriteEnd() {
        close(fds[1]);
        // Marks the end as closed. Without it the destructor would close the same number again,
        // which by then may belong to another descriptor.
        fds[1] = -1;
    }
};

void countTimer(RunLoopTimer *, void *userData) { ++*(int *)userData; }

void countPerform(void *userData) { ++*(int *)userData; }

struct SourceLog {
    int calls = 0;
    unsigned events = 0;
    std::string mode;  // the loop's mode during the call
};

// Leaves the byte in the pipe, so a filled pipe stays ready from one pass to the next. Events are
// ORed together over the calls, so a test that wants the events of a later pass must clear the
// field first.
void logSource(RunLoopSource *, int, unsigned events, void *userData) {
    SourceLog *log = (SourceLog *)userData;
    log->calls++;
    log->events |= events;
    const char *mode = RunLoop_CurrentMode(RunLoop_Current());
    log->mode = mode ? mode : "";
}

TEST(RunLoop, TimersFireInDateOrderOnce) {
    FakeClock clock;
    struct Tag {
        std::vector<int> *order;
        int n;
    };
    std::vector<int> order;
    // The timers are added in the order 3, 1, 2, and each tag number is also the delay in seconds,
    // so sorting by due time is told apart from keeping the order of adding.
    Tag tags[] = {{&order, 3}, {&order, 1}, {&order, 2}};
    auto record = [](RunLoopTimer *, void *userData) {
        Tag *tag = (Tag *)userData;
        tag->order->push_back(tag->n);
    };
    RunLoopTimer *timers[3];
    for (int i = 0; i < 3; i++) {
        timers[i] = RunLoop_AddTimer(nullptr, nullptr, tags[i].n, 0, record, &tags[i]);
        ASSERT_NE(timers[i], nullptr);
    }
    // The delay passed in is relative but the reported fire time is absolute: 1000 + 1.
    EXPECT_DOUBLE_EQ(RunLoop_TimerNextFire(timers[1]), 1001);

    clock.set(0.5);
    runOnce();
    EXPECT_TRUE(order.empty());
    // By now the timers due at 1001, 1002 and 1003 are all late, so a single pass has to put them
    // in order.
    clock.set(5);
    runOnce();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    runOnce();
    EXPECT_EQ(order.size(), 3u) << "a one-shot timer fires once";
    EXPECT_EQ(RunLoop_TimerNextFire(timers[0]), kRunLoopForever);

    // A fired one-shot timer can be armed again; a disarmed one stays quiet.
    RunLoop_SetTimerNextFire(timers[0], 1);
    // The clock stands at 5, so a delay of 1 means 1006. Timer 1 is armed for that moment and then
    // disarmed, so at 6 just timers[0] fires and adds its tag, a second 3.
    RunLoop_SetTimerNextFire(timers[1], 1);
    RunLoop_SetTimerNextFire(timers[1], kRunLoopForever);
    clock.set(6);
    runOnce();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 3}));
    // Iterates by reference because the dispose call clears the handle it is given; a copy would
    // leave the array entries dangling.
    for (RunLoopTimer *&t : timers) RunLoop_DisposeTimer(&t);
    EXPECT_EQ(timers[0], nullptr);
    RunLoop_DisposeTimer(nullptr);
}

// The next fire stays on the timer's grid of whole seconds. At 10.5 the fires due from 1002 to
// 1010 have been missed; they collapse into one, and the next is 1011, not 10.5 plus the interval.
TEST(RunLoop, RepeatingTimerSkipsMissedFires) {
    FakeClock clock;
    int fires = 0;
    RunLoopTimer *timer = RunLoop_AddTimer(nullptr, nullptr, 1, 1, countTimer, &fires);
    struct Step {
        double at;
        int fires;
        double nextFire;
    } steps[] = {
        {0.9, 0, 1001}, {1, 1, 1002}, {10.5, 2, 1011}, {10.9, 2, 1011}, {11, 3, 1012},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.at);
        clock.set(s.at);
        runOnce();
        EXPECT_EQ(fires, s.fires);
        EXPECT_DOUBLE_EQ(RunLoop_TimerNextFire(timer), s.nextFire);
    }
    RunLoop_DisposeTimer(&timer);
}

enum Action { kRearmLater, kDisposeSelf, kDisposeOther };

// Shared by the test and actOnFire. Disposal goes through the handles kept here and clears them,
// so the test can tell afterwards which timer was disposed.
struct ActCtx {
    Action action;
    RunLoopTimer *self = nullptr;
    RunLoopTimer *other = nullptr;
    int fires = 0;
    int otherFires = 0;
};

void actOnFire(RunLoopTimer *timer, void *userData) {
    ActCtx *c = (ActCtx *)userData;
    c->fires++;
    // Also catches a call after self-disposal, since self is null by then and cannot equal the
    // timer passed in.
    EXPECT_EQ(timer, c->self);
    switch (c->action) {
        case kRearmLater:
            // Counts from the current clock, not from the old due time: fired at 1 the timer is
            // next due at 11, and fired at 11 it is due at 21. For a repeating timer this replaces
            // the fire that its interval would have given at 2.
            RunLoop_SetTimerNextFire(timer, 10);
            break;
        case kDisposeSelf:
            RunLoop_DisposeTimer(&c->self);
            break;
        case kDisposeOther:
            RunLoop_DisposeTimer(&c->other);
            break;
    }
}

TEST(RunLoop, CallbackMayRearmOrCancelTimers) {
    struct Case {
        const char *what;
        double interval;
        Action action;
        std::vector<std::pair<double, int>> steps;  // clock, fires expected after one pass
    } cases[] = {
        {"one-shot re-arms itself", 0, kRearmLater, {{1, 1}, {10.9, 1}, {11, 2}, {21, 3}}},
        {"repeating timer moves its next fire",
         1,
         kRearmLater,
         {{1, 1}, {2, 1}, {10.9, 1}, {11, 2}}},
        {"repeating timer disposes itself", 1, kDisposeSelf, {{1, 1}, {2, 1}, {5, 1}}},
        {"timer disposes another due in the same pass", 0, kDisposeOther, {{1.5, 1}, {3, 1}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop so that each case starts again at 1000.
        FakeClock clock;
        ActCtx ctx;
        ctx.action = c.action;
        ctx.self = RunLoop_AddTimer(nullptr, nullptr, 1, c.interval, actOnFire, &ctx);
        // Due just after the first one, so both fall in one pass.
        ctx.other = RunLoop_AddTimer(nullptr, nullptr, 1.000001, 0, countTimer, &ctx.otherFires);
        for (auto &step : c.steps) {
            clock.set(step.first);
            runOnce();
            EXPECT_EQ(ctx.fires, step.second) << "at " << step.first;
        }
        // Left alone, the second timer has fired once by the last step of its case. In the
        // disposal case both timers are due at 1.5, and the first one removes it before its turn.
        EXPECT_EQ(ctx.otherFires, c.action == kDisposeOther ? 0 : 1);
        EXPECT_EQ(ctx.self == nullptr, c.action == kDisposeSelf);
        // The handle may be null already after self-disposal; disposing through it again does
        // nothing.
        RunLoop_DisposeTimer(&ctx.self);
        RunLoop_DisposeTimer(&ctx.other);
    }
}

TEST(RunLoop, ModesSeparateTimersSourcesAndPerforms) {
    FakeClock clock;
    int inDefault = 0, inNamed = 0, inCommon = 0, performed = 0;
    RunLoopTimer *t1 = RunLoop_AddTimer(nullptr, nullptr, 0, 0, countTimer, &inDefault);
    RunLoopTimer *t2 = RunLoop_AddTimer(nullptr, "com.tavix.IM", 0, 0, countTimer, &inNamed);
    // Repeats each second so that it can be seen in both runs below: due at 0 in the default run
    // and at 1 in the named one.
    RunLoopTimer *t3 = RunLoop_AddTimer(nullptr, kRunLoopCommonMode, 0, 1, countTimer, &inCommon);
    Pipe p;
    p.fill();
    SourceLog log;
    RunLoopSource *source =
        RunLoop_AddFd(nullptr, "com.tavix.IM", p.readEnd(), kRunLoopReadable, logSource, &log);
    ASSERT_NE(source, nullptr);
    // The perform is queued for the named mode, so it has to survive the default run untouched and
    // be served by the later one.
    ASSERT_EQ(RunLoop_Perform(RunLoop_Current(), "com.tavix.IM", countPerform, &performed), 1);

    runOnce(kRunLoopDefaultMode);
    EXPECT_EQ(inDefault, 1);
    EXPECT_EQ(inNamed, 0);
    EXPECT_EQ(inCommon, 1);
    EXPECT_EQ(log.calls, 0) << "a ready source of another mode is not served";
    EXPECT_EQ(performed, 0);

    // The named timer has been due since 0 and was held back by its mode alone. Moving the clock
    // makes the common timer due a second time, while the default one-shot has already fired.
    clock.set(1);
    runOnce("com.tavix.IM");
    EXPECT_EQ(inDefault, 1);
    EXPECT_EQ(inNamed, 1);
    EXPECT_EQ(inCommon, 2);
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.mode, "com.tavix.IM");
    EXPECT_EQ(performed, 1);

    RunLoop_DisposeSource(&source);
    RunLoop_DisposeTimer(&t1);
    RunLoop_DisposeTimer(&t2);
    RunLoop_DisposeTimer(&t3);
}

struct Nested {
    Pipe imPipe, defaultPipe;
    SourceLog imLog, defaultLog;
    // Both start as refused, a result the test does not expect, so a nested run that was not
    // reached cannot pass for a good one.
    RunLoopResult imResult = kRunLoopRefused, stopResult = kRunLoopRefused;
    std::string modeAfter;
};

// Runs as a perform inside the outer default-mode run, so the runs it starts are nested in that
// one on the same thread.
void runNested(void *userData) {
    Nested *n = (Nested *)userData;
    // Returns after the first source served. The pipe is not drained, so without that flag its
    // source would stay ready until the second is over.
    n->imResult = RunLoop_RunInMode(nullptr, "com.tavix.IM", 1.0, true);
    // The nested run has to put the outer run's mode back; it is read here because after the outer
    // run there is no current mode.
    const char *mode = RunLoop_CurrentMode(RunLoop_Current());
    n->modeAfter = mode ? mode : "";

    // A stop inside a nested run ends that run only.
    RunLoopTimer *stopper = RunLoop_AddTimer(
        nullptr, "com.tavix.other", 0, 0,
        [](RunLoopTimer *, void *) { RunLoop_Stop(RunLoop_Current()); }, nullptr);
    n->stopResult = RunLoop_RunInMode(nullptr, "com.tavix.other", 1.0, false);
    RunLoop_DisposeTimer(&stopper);
}

TEST(RunLoop, NestedRunServesOnlyItsMode) {
    Nested n;
    n.imPipe.fill();
    n.defaultPipe.fill();
    RunLoopSource *im = RunLoop_AddFd(nullptr, "com.tavix.IM", n.imPipe.readEnd(), kRunLoopReadable,
                                      logSource, &n.imLog);
    RunLoopSource *def = RunLoop_AddFd(nullptr, nullptr, n.defaultPipe.readEnd(), kRunLoopReadable,
                                       logSource, &n.defaultLog);
    // The default source is ready too, but must wait until the nested run
    // is over: count its calls as they stand when the nested run returns.
    ASSERT_EQ(RunLoop_Perform(RunLoop_Current(), nullptr, runNested, &n), 1);
    // Ends after the perform, the first source handled, so the default pipe is still unserved when
    // the counts are checked.
    RunLoopResult outer = RunLoop_RunInMode(nullptr, nullptr, 0.05, true);

    EXPECT_EQ(outer, kRunLoopHandledSource) << "the perform counts as the handled source";
    EXPECT_EQ(n.imResult, kRunLoopHandledSource);
    EXPECT_EQ(n.imLog.calls, 1);
    EXPECT_EQ(n.imLog.mode, "com.tavix.IM");
    EXPECT_EQ(n.modeAfter, "default");
    EXPECT_EQ(n.stopResult, kRunLoopStopped);
    EXPECT_EQ(n.defaultLog.calls, 0) << "default work ran inside the nested runs";

    // The stop did not leak out to the outer run.
    EXPECT_EQ(RunLoop_RunInMode(nullptr, nullptr, 0.02, false), kRunLoopTimedOut);
    EXPECT_GE(n.defaultLog.calls, 1);
    EXPECT_EQ(RunLoop_CurrentMode(RunLoop_Current()), nullptr);
    RunLoop_DisposeSource(&im);
    RunLoop_DisposeSource(&def);
}

TEST(RunLoop, RunReportsWhyItReturned) {
    int performed = 0;
    // A loop of a thread that is still alive, to try running it from here.
    std::atomic<bool> release{false};
    // Published by the holder thread once its loop exists. The test waits for it before building
    // the table, which copies the pointer.
    std::atomic<RunLoop *> live{nullptr};
    std::thread holder([&] {
        live = RunLoop_Current();
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    while (live.load() == nullptr) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Each row is one reason to return. An empty named mode finishes at once, while the default
    // mode, just as empty here, waits out its time. Where a full second is asked for, the 0.5
    // limit proves an early return.
    struct Case {
        const char *what;
        std::function<void()> before;
        RunLoop *loop;
        const char *mode;
        double seconds;
        bool returnAfterSource;
        RunLoopResult expect;
        double minSeconds, maxSeconds;
    } cases[] = {
        {"empty named mode", [] {}, nullptr, "com.tavix.empty", 1.0, false, kRunLoopFinished, 0,
         0.5},
        {"time-out", [] {}, nullptr, nullptr, 0.03, false, kRunLoopTimedOut, 0.03, 0.5},
        {"pending stop", [] { RunLoop_Stop(RunLoop_Current()); }, nullptr, nullptr, 1.0, false,
         kRunLoopStopped, 0, 0.5},
        {"perform served",
         [&] { RunLoop_Perform(RunLoop_Current(), nullptr, countPerform, &performed); }, nullptr,
         nullptr, 1.0, true, kRunLoopHandledSource, 0, 0.5},
        {"common mode", [] {}, nullptr, kRunLoopCommonMode, 0, false, kRunLoopRefused, 0, 0.5},
        {"empty mode name", [] {}, nullptr, "", 0, false, kRunLoopRefused, 0, 0.5},
        {"another thread's loop", [] {}, live.load(), nullptr, 0, false, kRunLoopRefused, 0, 0.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Runs before the loop does, so the stop and the perform have to be remembered until the
        // run starts. It is also kept out of the measured time.
        c.before();
        double t0 = realNow();
        EXPECT_EQ(RunLoop_RunInMode(c.loop, c.mode, c.seconds, c.returnAfterSource), c.expect);
        double elapsed = realNow() - t0;
        EXPECT_GE(elapsed, c.minSeconds);
        EXPECT_LT(elapsed, c.maxSeconds);
    }
    EXPECT_EQ(performed, 1);
    // The holder must stay alive until the last case has used its loop, and must be released
    // before the join, which would otherwise wait forever.
    release = true;
    holder.join();
}

TEST(RunLoop, StopAndTimerChangesFromAnotherThreadWakeTheLoop) {
    RunLoop *loop = RunLoop_Current();
    // The delay gives the loop time to fall asleep, so that waking it is what gets tested.
    auto later = [](std::function<void()> f) {
        // Copies the function into the thread, since later has returned, and its parameter is
        // gone, before the delay ends.
        return std::thread([f] {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            f();
        });
    };

    double t0 = realNow();
    std::thread stopper = later([loop] { RunLoop_Stop(loop); });
    EXPECT_EQ(RunLoop_RunInMode(loop, nullptr, 5.0, false), kRunLoopStopped);
    // Tells a wake-up from a time-out: a loop that missed the stop would sleep its five seconds.
    EXPECT_LT(realNow() - t0, 1.0);
    stopper.join();

    // A disarmed timer armed from elsewhere must fire without waiting for
    // anything else to wake the loop.
    RunLoopTimer *timer = RunLoop_AddTimer(
        loop, nullptr, kRunLoopForever, 0,
        [](RunLoopTimer *, void *) { RunLoop_Stop(RunLoop_Current()); }, nullptr);
    t0 = realNow();
    std::thread armer = later([timer] { RunLoop_SetTimerNextFire(timer, 0); });
    EXPECT_EQ(RunLoop_RunInMode(loop, nullptr, 5.0, false), kRunLoopStopped);
    EXPECT_LT(realNow() - t0, 1.0);
    // Joined before the disposal, so that the other thread is done with the timer when it goes
    // away.
    armer.join();
    RunLoop_DisposeTimer(&timer);
}

// One posted call. The pointers lead to state shared by the whole test; the log has no lock
// because the loop's thread is meant to be its sole writer, and wrongThread counts the calls that
// break this.
struct Item {
    int thread;
    int seq;
    std::vector<std::pair<int, int>> *log;
    std::thread::id *loopThread;
    std::atomic<int> *wrongThread;
};

void logItem(void *userData) {
    Item *item = (Item *)userData;
    if (std::this_thread::get_id() != *item->loopThread) (*item->wrongThread)++;
    item->log->push_back({item->thread, item->seq});
}

TEST(RunLoop, PerformsFromOtherThreadsRunInOrderOnTheMainLoop) {
    // Must come before the threads start, as they post to whichever loop is the main one.
    RunLoop_SetMain(RunLoop_Current());
    ASSERT_EQ(RunLoop_Main(), RunLoop_Current());
    const int kThreads = 4, kEach = 500;
    std::thread::id loopThread = std::this_thread::get_id();
    std::atomic<int> wrongThread{0};
    std::vector<std::pair<int, int>> log;
    // Sized once and not grown later, because the posted calls hold pointers into it. Each thread
    // fills its own slice: thread 2 uses entries 1000 to 1499, so no two threads write the same
    // item.
    std::vector<Item> items(kThreads * kEach);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        // The thread number is captured by value, since the loop variable changes while the thread
        // runs.
        threads.emplace_back([&, t] {
            EXPECT_EQ(RunLoop_Main(), RunLoop_Main());
            EXPECT_NE(RunLoop_Current(), RunLoop_Main()) << "each thread has its own loop";
            for (int i = 0; i < kEach; i++) {
                Item &item = items[t * kEach + i];
                item = Item{t, i, &log, &loopThread, &wrongThread};
                EXPECT_EQ(RunLoop_PerformOnMain(logItem, &item), 1);
            }
        });
    }
    // Bounds the wait, so that a lost perform fails the size check below instead of hanging the
    // test.
    double deadline = realNow() + 5;
    // Reading the size needs no lock here: the log grows inside RunLoop_RunInMode, on this same
    // thread.
    while (log.size() < items.size() && realNow() < deadline) {
        RunLoop_RunInMode(nullptr, nullptr, 0.05, false);
    }
    for (std::thread &t : threads) t.join();
    // One more pass after the joins, for performs posted after the last timed run.
    RunLoop_RunInMode(nullptr, nullptr, 0, false);

    ASSERT_EQ(log.size(), items.size());
    EXPECT_EQ(wrongThread.load(), 0);
    // Holds the sequence number expected next from each thread. Order is promised within one
    // thread, while the threads may interleave in any way.
    std::vector<int> next(kThreads, 0);
    for (auto &entry : log) {
        EXPECT_EQ(entry.second, next[entry.first]) << "thread " << entry.first << " out of order";
        next[entry.first] = entry.second + 1;
    }
    EXPECT_EQ(RunLoop_PerformOnMain(nullptr, nullptr), 0);
    // Here a null loop is refused, unlike in RunLoop_RunInMode, where it means the caller's own.
    EXPECT_EQ(RunLoop_Perform(nullptr, nullptr, countPerform, nullptr), 0);
}

struct Pair {
    RunLoopSource *a = nullptr, *b = nullptr;
    int calls = 0;
};

// Whichever source is called first disposes the other through its field in Pair, which clears that
// field. The test therefore does not depend on the order in which ready descriptors are reported.
void disposeTheOther(RunLoopSource *self, int, unsigned, void *userData) {
    Pair *p = (Pair *)userData;
    p->calls++;
    RunLoop_DisposeSource(self == p->a ? &p->b : &p->a);
}

TEST(RunLoop, SourceDisposedDuringDispatchIsNotCalled) {
    Pipe one, two;
    one.fill();
    two.fill();
    Pair p;
    p.a = RunLoop_AddFd(nullptr, nullptr, one.readEnd(), kRunLoopReadable, disposeTheOther, &p);
    p.b = RunLoop_AddFd(nullptr, nullptr, two.readEnd(), kRunLoopReadable, disposeTheOther, &p);
    ASSERT_NE(p.a, nullptr);
    ASSERT_NE(p.b, nullptr);
    runOnce();
    EXPECT_EQ(p.calls, 1) << "both were ready in one batch; the disposed one must not run";
    EXPECT_TRUE((p.a == nullptr) != (p.b == nullptr));

    // A source may also dispose itself.
    RunLoopSource *survivor = p.a ? p.a : p.b;
    RunLoop_DisposeSource(&survivor);
    // The disposal cleared the local copy of the handle, not the field it came from, so the fields
    // are reset by hand.
    p.a = p.b = nullptr;
    // Both pipes still hold their byte, so a source that was still registered would be called
    // again.
    runOnce();
    EXPECT_EQ(p.calls, 1);
}

struct Slow {
    std::atomic<bool> entered{false};
    std::atomic<bool> exited{false};
};

// Stays inside the callback for 100 ms between the two flags. A disposal that did not wait for it
// would return while exited is still false.
void slowSource(RunLoopSource *, int fd, unsigned, void *userData) {
    Slow *s = (Slow *)userData;
    s->entered = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    char c;
    ssize_t n = read(fd, &c, 1);
    (void)n;
    s->exited = true;
}

// Descriptor -1 makes the read fail at once; its result is ignored, so just the flags and the
// delay matter.
void slowTimer(RunLoopTimer *, void *userData) { slowSource(nullptr, -1, 0, userData); }

TEST(RunLoop, DisposeFromAnotherThreadWaitsForTheCallback) {
    for (bool useTimer : {false, true}) {
        SCOPED_TRACE(useTimer ? "timer" : "source");
        Slow slow;
        Pipe p;
        p.fill();
        RunLoopSource *source = nullptr;
        RunLoopTimer *timer = nullptr;
        if (useTimer) {
            // Repeats each millisecond, so a timer that survived its disposal would be due again
            // in the last pass.
            timer = RunLoop_AddTimer(nullptr, nullptr, 0, 0.001, slowTimer, &slow);
        } else {
            source =
                RunLoop_AddFd(nullptr, nullptr, p.readEnd(), kRunLoopReadable, slowSource, &slow);
        }
        // A plain bool is enough: the disposer writes it, and this thread reads it after the join.
        bool exitedWhenDisposeReturned = false;
        // Waits for the callback to begin, so that the disposal overlaps it instead of coming
        // before it.
        std::thread disposer([&] {
            while (!slow.entered) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (useTimer) {
                RunLoop_DisposeTimer(&timer);
            } else {
                RunLoop_DisposeSource(&source);
            }
            exitedWhenDisposeReturned = slow.exited;
        });
        // Long enough to hold the 100 ms callback and the disposal that waits for it.
        RunLoop_RunInMode(nullptr, nullptr, 0.3, false);
        disposer.join();
        EXPECT_TRUE(exitedWhenDisposeReturned);
        // Cleared so that it can show a further call; it has been true since the first one.
        slow.entered = false;
        runOnce();
        EXPECT_FALSE(slow.entered) << "called after dispose";
    }
}

TEST(RunLoop, DescriptorSourcesReportEventsAndRefuseClashes) {
    Pipe p;
    SourceLog readLog, writeLog;
    RunLoopSource *reader =
        RunLoop_AddFd(nullptr, nullptr, p.readEnd(), kRunLoopReadable, logSource, &readLog);
    // Registered with no events: the write end of an empty pipe is writable at once, so the
    // silence in the first pass comes from the empty event mask.
    RunLoopSource *writer = RunLoop_AddFd(nullptr, nullptr, p.writeEnd(), 0, logSource, &writeLog);
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(writer, nullptr);

    runOnce();
    EXPECT_EQ(readLog.calls, 0);
    EXPECT_EQ(writeLog.calls, 0) << "no events asked for";
    ASSERT_EQ(RunLoop_SetFdEvents(writer, kRunLoopWritable), 1);
    runOnce();
    EXPECT_EQ(writeLog.events, (unsigned)kRunLoopWritable);
    // Switched off again, since the pipe stays writable and would be reported in later passes too.
    ASSERT_EQ(RunLoop_SetFdEvents(writer, 0), 1);

    p.fill();
    runOnce();
    EXPECT_EQ(readLog.calls, 1);
    EXPECT_EQ(readLog.events, (unsigned)kRunLoopReadable);

    // One registration per descriptor and epoll set.
    struct Clash {
        const char *mode;
        bool ok;
    } clashes[] = {{nullptr, false}, {kRunLoopCommonMode, false}, {"com.tavix.IM", true}};
    // The descriptor is already registered for the default mode. The common mode clashes because
    // default runs serve its sources as well; the named mode is separate, so it accepts the
    // descriptor.
    for (const Clash &c : clashes) {
        SCOPED_TRACE(c.mode ? c.mode : "default");
        RunLoopSource *again =
            RunLoop_AddFd(nullptr, c.mode, p.readEnd(), kRunLoopReadable, logSource, &readLog);
        EXPECT_EQ(again != nullptr, c.ok);
        RunLoop_DisposeSource(&again);
    }
    EXPECT_EQ(RunLoop_AddFd(nullptr, nullptr, -1, kRunLoopReadable, logSource, nullptr), nullptr);
    EXPECT_EQ(RunLoop_AddFd(nullptr, nullptr, p.readEnd(), kRunLoopReadable, nullptr, nullptr),
              nullptr);

    // Unregistered before its descriptor is closed below, so that no source is left on a closed
    // number.
    RunLoop_DisposeSource(&writer);
    char c;
    // Empties the pipe, so that what the next pass reports comes from the closed write end and not
    // from the old byte.
    ASSERT_EQ(read(p.readEnd(), &c, 1), 1);
    // logSource only adds bits, so the earlier readable event has to be cleared first.
    readLog.events = 0;
    p.closeWriteEnd();
    runOnce();
    EXPECT_TRUE(readLog.events & kRunLoopHangUp);
    RunLoop_DisposeSource(&reader);
}

TEST(RunLoop, ClockCanBeReplaced) {
    {
        FakeClock clock;
        EXPECT_DOUBLE_EQ(RunLoop_Now(), 1000);
        clock.set(5);
        EXPECT_DOUBLE_EQ(RunLoop_Now(), 1005);
    }
    double a = RunLoop_Now();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    double b = RunLoop_Now();
    EXPECT_GT(b, a) << "the system clock is back";
    // The loop's own clock agrees with the monotonic one to within a second, so it counts from the
    // same origin.
    EXPECT_NEAR(a, realNow(), 1.0);
}

}  // namespace

namespace {

// A before-wait observer that arms `timer` to fire at once the first time
// it is called (as a second event loop does when work was added behind the
// loop's back) and counts its calls.
struct ArmingObserver {
    RunLoopTimer *timer = nullptr;
    int calls = 0;
    bool armed = false;
    // The handle armOnce disposes through when disposeSelf is set; the disposal clears it, which
    // the test checks.
    RunLoopObserver *self = nullptr;
    bool disposeSelf = false;
};

void countAndStop(RunLoopTimer *, void *userData) {
    ++*(int *)userData;
    RunLoop_Stop(RunLoop_Current());
}

void armOnce(void *userData) {
    ArmingObserver *o = (ArmingObserver *)userData;
    o->calls++;
    // Arms once. A timer made due at each call would leave the loop with new work before each
    // wait.
    if (!o->armed) {
        o->armed = true;
        RunLoop_SetTimerNextFire(o->timer, 0);
    }
    // The context belongs to the test and outlives the observer, so it can still be read after
    // this call.
    if (o->disposeSelf) RunLoop_DisposeObserver(&o->self);
}

}  // namespace

// What an observer arms before the wait counts for that wait: the run does
// not sleep through it. Observers follow modes, and a disposed one (also
// from inside its own call) is not called again.
TEST(RunLoop, BeforeWaitObserverArmsWorkForThisWait) {
    int fired = 0;
    // Starts disarmed, so nothing but the observer can make it fire and stop the run.
    RunLoopTimer *timer =
        RunLoop_AddTimer(nullptr, nullptr, kRunLoopForever, 0, countAndStop, &fired);
    ArmingObserver o;
    o.timer = timer;
    o.self = RunLoop_AddBeforeWait(nullptr, nullptr, armOnce, &o);
    ASSERT_NE(o.self, nullptr);

    // Without the observer this run would sleep its whole second.
    double start = realNow();
    EXPECT_EQ(RunLoop_RunInMode(nullptr, nullptr, 1.0, false), kRunLoopStopped);
    int64_t ms = (int64_t)((realNow() - start) * 1000);
    EXPECT_EQ(fired, 1);
    EXPECT_LT(ms, 500);
    EXPECT_GE(o.calls, 1);

    // Another mode's run does not call a default-mode observer, and an
    // observer is no work of its own: the run finishes at once.
    int before = o.calls;
    EXPECT_EQ(RunLoop_RunInMode(nullptr, "com.tavix.Other", 0.5, false), kRunLoopFinished);
    EXPECT_EQ(o.calls, before);

    // A common-mode observer is called there too, and may dispose itself.
    ArmingObserver c;
    // Shares the counter with the first timer, so its single fire takes fired from 1 to 2.
    c.timer = RunLoop_AddTimer(nullptr, "com.tavix.Other", kRunLoopForever, 0, countTimer, &fired);
    c.disposeSelf = true;
    c.self = RunLoop_AddBeforeWait(nullptr, kRunLoopCommonMode, armOnce, &c);
    RunLoop_RunInMode(nullptr, "com.tavix.Other", 0, false);
    // A second run in the same mode shows that the observer which disposed itself is not called
    // again.
    RunLoop_RunInMode(nullptr, "com.tavix.Other", 0, false);
    EXPECT_EQ(c.calls, 1);
    EXPECT_EQ(c.self, nullptr);
    EXPECT_EQ(fired, 2);

    RunLoop_DisposeObserver(&o.self);
    int after = o.calls;
    RunLoop_RunInMode(nullptr, nullptr, 0, false);
    EXPECT_EQ(o.calls, after);
    RunLoop_DisposeObserver(nullptr);
    RunLoop_DisposeTimer(&timer);
    RunLoop_DisposeTimer(&c.timer);
    // An empty mode name and a missing callback are both refused with null.
    EXPECT_EQ(RunLoop_AddBeforeWait(nullptr, "", armOnce, &o), nullptr);
    EXPECT_EQ(RunLoop_AddBeforeWait(nullptr, nullptr, nullptr, &o), nullptr);
}

namespace {

// Whether `fd` is readable now.
bool readableNow(int fd) {
    struct pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, 0) == 1 && (p.revents & POLLIN) != 0;
}

}  // namespace

// What another event loop needs to serve this one: the mode's descriptor
// turns readable for a ready source of the mode or of the common mode and
// for a perform from another thread, but not for another mode's source; a
// pass over what is ready empties it. The next due time follows the loop
// clock over the mode's and the common mode's timers, and is 0 while a
// perform waits.
TEST(RunLoop, ModeDescriptorAndNextDueServeAnotherEventLoop) {
    FakeClock clock;
    RunLoop *loop = RunLoop_Current();
    const char *other = "com.tavix.Other";
    int fd = RunLoop_ModeFd(loop, nullptr);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(RunLoop_ModeFd(loop, kRunLoopDefaultMode), fd);
    EXPECT_NE(RunLoop_ModeFd(loop, other), fd);
    // The common mode is no mode to run in, so it has no descriptor of its own, and neither does
    // an empty name or a null loop.
    EXPECT_EQ(RunLoop_ModeFd(loop, kRunLoopCommonMode), -1);
    EXPECT_EQ(RunLoop_ModeFd(loop, ""), -1);
    EXPECT_EQ(RunLoop_ModeFd(nullptr, nullptr), -1);

    // Clears any wake-up left over from earlier tests on this thread's loop, so the quiet state
    // below is a known start.
    runOnce();
    EXPECT_FALSE(readableNow(fd));
    EXPECT_GE(RunLoop_NextDue(loop, nullptr), kRunLoopForever);

    // Sources: another mode's ready pipe leaves the descriptor quiet.
    Pipe otherPipe, commonPipe;
    SourceLog otherLog, commonLog;
    RunLoopSource *otherSource =
        RunLoop_AddFd(loop, other, otherPipe.readEnd(), kRunLoopReadable, logSource, &otherLog);
    RunLoopSource *commonSource = RunLoop_AddFd(loop, kRunLoopCommonMode, commonPipe.readEnd(),
                                                kRunLoopReadable, logSource, &commonLog);
    otherPipe.fill();
    EXPECT_FALSE(readableNow(fd));
    EXPECT_TRUE(readableNow(RunLoop_ModeFd(loop, other)));
    commonPipe.fill();
    EXPECT_TRUE(readableNow(fd));
    // The common pipe is still full, so the descriptor turns quiet because the source is gone, not
    // because the byte was read.
    RunLoop_DisposeSource(&commonSource);
    RunLoop_DisposeSource(&otherSource);
    EXPECT_FALSE(readableNow(fd));

    // A perform from another thread wakes the descriptor and is due now.
    int performed = 0;
    // Joined at once, so the perform is queued before the checks begin.
    std::thread([&] { RunLoop_Perform(loop, nullptr, countPerform, &performed); }).join();
    EXPECT_TRUE(readableNow(fd));
    EXPECT_EQ(RunLoop_NextDue(loop, nullptr), 0);
    // The waiting perform belongs to the default mode, so the other mode still has nothing due.
    EXPECT_GE(RunLoop_NextDue(loop, other), kRunLoopForever);
    runOnce();
    EXPECT_EQ(performed, 1);
    EXPECT_FALSE(readableNow(fd));

    // Timers: the earliest of the mode's and the common mode's, on the loop
    // clock; another mode's timer does not count.
    int fired = 0;
    RunLoopTimer *mine = RunLoop_AddTimer(loop, nullptr, 30, 0, countTimer, &fired);
    RunLoopTimer *common = RunLoop_AddTimer(loop, kRunLoopCommonMode, 20, 0, countTimer, &fired);
    RunLoopTimer *theirs = RunLoop_AddTimer(loop, other, 5, 0, countTimer, &fired);
    // The answer is a delay from now, not a date: the smaller of 30 and 20 for the default mode,
    // and of 20 and 5 for the other.
    EXPECT_DOUBLE_EQ(RunLoop_NextDue(loop, nullptr), 20);
    EXPECT_DOUBLE_EQ(RunLoop_NextDue(loop, other), 5);
    // The common timer is now 5 seconds late, and the delay is cut off at 0 instead of going
    // negative.
    clock.set(25);
    EXPECT_DOUBLE_EQ(RunLoop_NextDue(loop, nullptr), 0);
    runOnce();
    EXPECT_EQ(fired, 1);
    // The one-shot common timer has fired, leaving the one due at 30, which is 5 seconds away at
    // 25. The other mode's timer is overdue but does not count here.
    EXPECT_DOUBLE_EQ(RunLoop_NextDue(loop, nullptr), 5);
    RunLoop_DisposeTimer(&mine);
    RunLoop_DisposeTimer(&common);
    RunLoop_DisposeTimer(&theirs);
    EXPECT_GE(RunLoop_NextDue(loop, nullptr), kRunLoopForever);
    EXPECT_GE(RunLoop_NextDue(nullptr, nullptr), kRunLoopForever);
}
