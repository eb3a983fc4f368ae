// Run loop over epoll, one per thread. See RunLoop.h for the contract.
//
// Internals
// - Every mode except the common one owns an epoll set that holds the
//   loop's eventfd (key 0), the mode's sources and all common sources (a
//   descriptor may sit in several epoll sets). A run waits only on its own
//   mode's set, so a ready descriptor of another mode cannot wake it.
// - Every mode, the common one included, owns a binary min-heap of its armed
//   timers ordered by fire date; a run looks at its mode's heap and the
//   common heap.
// - epoll reports a source by its id (never by address); the id is looked up
//   in the loop's table, so an event for a source disposed earlier in the
//   same batch finds nothing and is skipped.
// - Sources and timers are reference-counted: one reference for the owner
//   (dropped by dispose) and one for each dispatch in progress, so the
//   memory outlives a dispose made from inside a callback.
// - Before-wait observers are called once per pass of a run, after its due
//   timers and performs and before the wait time is computed, so that what
//   they arm counts for this wait.
// - One mutex per loop guards all of its state; callbacks run without it.
#include "platform/RunLoop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// Module state.
static struct {
    std::atomic<RunLoopClockFunc> clock{nullptr};  // replaced clock, null = monotonic
    std::atomic<RunLoop *> mainLoop{nullptr};      // the main loop, never freed
} gRunLoop;

namespace {

// Position of a timer that is not in its heap.
constexpr size_t kNotInHeap = SIZE_MAX;

// Most epoll events taken in one wait.
constexpr int kMaxEvents = 32;

// epoll key of the wake-up eventfd; source ids start at 1.
constexpr uint64_t kWakeKey = 0;

struct Mode {
    std::string name;                  // mode name as given by callers
    bool isCommon = false;             // the common mode matches every mode
    int epfd = -1;                     // epoll set; -1 for the common mode
    std::vector<RunLoopTimer *> heap;  // armed timers, earliest first
    size_t nSources = 0;               // live sources of this mode
    size_t nTimers = 0;                // live timers (armed or not)
    size_t nPerforms = 0;              // queued performs of this mode
};

struct Perform {
    RunLoopFunc fn;  // what to call
    void *userData;  // its argument
    Mode *mode;      // the mode it runs in
    uint64_t seq;    // queue order, to bound one pass
};

}  // namespace

struct RunLoopSource {
    RunLoop *loop;           // the loop it belongs to
    uint64_t id;             // epoll key, unique in the loop
    int fd;                  // watched descriptor (the caller's)
    unsigned events;         // kRunLoopReadable / kRunLoopWritable
    Mode *mode;              // its mode
    RunLoopFdFunc callback;  // what to call
    void *userData;          // its argument
    int refs;                // owner + dispatches in progress
    int busy;                // callbacks running now
    bool dead;               // disposed: never called again
};

struct RunLoopTimer {
    RunLoop *loop;              // the loop it belongs to
    Mode *mode;                 // its mode
    double fireAt;              // next fire date while armed
    double interval;            // repeat interval, 0 for one-shot
    size_t heapIndex;           // position in mode->heap or kNotInHeap
    RunLoopTimerFunc callback;  // what to call
    void *userData;             // its argument
    int refs;                   // owner + dispatches in progress
    int busy;                   // callbacks running now
    bool dead;                  // disposed: never called again
};

struct RunLoopObserver {
    RunLoop *loop;   // the loop it belongs to
    Mode *mode;      // its mode
    RunLoopFunc fn;  // what to call
    void *userData;  // its argument
    int refs;        // owner + dispatches in progress
    int busy;        // callbacks running now
    bool dead;       // disposed: never called again
};

struct RunLoop {
    std::mutex mu;                                          // guards everything below
    std::condition_variable idle;                           // a callback returned
    std::thread::id thread;                                 // the owning thread
    int wakeFd = -1;                                        // eventfd for wake-ups
    std::map<std::string, std::unique_ptr<Mode>> modes;     // by name, common included
    Mode *common = nullptr;                                 // the common mode
    Mode *defaultMode = nullptr;                            // the default mode
    std::unordered_map<uint64_t, RunLoopSource *> sources;  // live sources by id
    std::unordered_set<RunLoopTimer *> timers;              // live timers
    std::vector<RunLoopObserver *> observers;               // live observers, in order added
    uint64_t nextSourceId = 1;                              // next source id
    std::deque<Perform> performs;                           // queued performs, in order
    uint64_t nextPerformSeq = 1;                            // next perform's seq
    std::vector<Mode *> runStack;                           // modes of the runs in progress
    bool stopRequested = false;                             // RunLoop_Stop pending
    int disposeWaiters = 0;                                 // threads waiting in a dispose
};

// ---- helpers ---------------------------------------------------------------

static double monotonicNow() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

static double clockNow() {
    RunLoopClockFunc fn = gRunLoop.clock.load();
    return fn ? fn() : monotonicNow();
}

static bool onLoopThread(const RunLoop *loop) { return loop->thread == std::this_thread::get_id(); }

static void wake(RunLoop *loop) {
    uint64_t one = 1;
    // A full counter already means "awake"; nothing to do on failure.
    ssize_t rc = write(loop->wakeFd, &one, sizeof one);
    (void)rc;
}

static void wakeIfForeign(RunLoop *loop) {
    if (!onLoopThread(loop)) {
        wake(loop);
    }
}

static void drainWake(RunLoop *loop) {
    uint64_t value;
    ssize_t rc = read(loop->wakeFd, &value, sizeof value);
    (void)rc;
}

static uint32_t epollEventsFor(unsigned events) {
    uint32_t e = 0;
    if (events & kRunLoopReadable) e |= EPOLLIN | EPOLLRDHUP;
    if (events & kRunLoopWritable) e |= EPOLLOUT;
    return e;
}

static unsigned readyEventsFrom(uint32_t e) {
    unsigned events = 0;
    if (e & (EPOLLIN | EPOLLPRI)) events |= kRunLoopReadable;
    if (e & EPOLLOUT) events |= kRunLoopWritable;
    if (e & (EPOLLHUP | EPOLLRDHUP)) events |= kRunLoopHangUp;
    if (e & EPOLLERR) events |= kRunLoopError;
    return events;
}

static int epollAdd(int epfd, int fd, uint64_t key, unsigned events) {
    struct epoll_event ev = {};
    ev.events = epollEventsFor(events);
    ev.data.u64 = key;
    return epoll_ctl(epfd, EPOLL_CTL_ADD, fd, &ev);
}

// Runs a callback at the module's edge: nothing thrown may unwind the loop.
template <typename F>
static void callSafely(const char *what, F f) {
    try {
        f();
    } catch (...) {
        fprintf(stderr, "[Failed] RunLoop: a %s callback threw\n", what);
    }
}

// ---- timer heap --------------------------------------------------------------

static void heapSwap(std::vector<RunLoopTimer *> &h, size_t a, size_t b) {
    std::swap(h[a], h[b]);
    h[a]->heapIndex = a;
    h[b]->heapIndex = b;
}

static void heapUp(std::vector<RunLoopTimer *> &h, size_t i) {
    while (i > 0) {
        size_t parent = (i - 1) / 2;
        if (h[parent]->fireAt <= h[i]->fireAt) break;
        heapSwap(h, i, parent);
        i = parent;
    }
}

static void heapDown(std::vector<RunLoopTimer *> &h, size_t i) {
    for (;;) {
        size_t left = 2 * i + 1, right = left + 1, least = i;
        if (left < h.size() && h[left]->fireAt < h[least]->fireAt) least = left;
        if (right < h.size() && h[right]->fireAt < h[least]->fireAt) least = right;
        if (least == i) break;
        heapSwap(h, i, least);
        i = least;
    }
}

static void heapRemove(RunLoopTimer *t) {
    if (t->heapIndex == kNotInHeap) return;
    std::vector<RunLoopTimer *> &h = t->mode->heap;
    size_t i = t->heapIndex;
    size_t last = h.size() - 1;
    if (i != last) {
        heapSwap(h, i, last);
    }
    h.pop_back();
    t->heapIndex = kNotInHeap;
    if (i < h.size()) {
        heapUp(h, i);
        heapDown(h, i);
    }
}

// Arms the timer for `fireAt` (a clock date), or disarms it when fireAt is
// at or beyond kRunLoopForever. Caller holds the loop lock.
static void armTimer(RunLoopTimer *t, double fireAt) {
    heapRemove(t);
    if (fireAt >= kRunLoopForever || std::isnan(fireAt)) {
        return;
    }
    std::vector<RunLoopTimer *> &h = t->mode->heap;
    t->fireAt = fireAt;
    t->heapIndex = h.size();
    h.push_back(t);
    heapUp(h, t->heapIndex);
}

static double earliestFire(const Mode *m) {
    return m->heap.empty() ? INFINITY : m->heap[0]->fireAt;
}

// ---- modes -------------------------------------------------------------------

static bool validModeName(const char *name) { return name == nullptr || name[0] != '\0'; }

// The mode object for `name` (null = default), made on first use. Returns
// null when a new epoll set cannot be had. Caller holds the loop lock.
static Mode *modeFor(RunLoop *loop, const char *name) {
    if (name == nullptr) return loop->defaultMode;
    auto it = loop->modes.find(name);
    if (it != loop->modes.end()) return it->second.get();

    std::unique_ptr<Mode> m(new Mode);
    m->name = name;
    m->epfd = epoll_create1(EPOLL_CLOEXEC);
    if (m->epfd < 0 || epollAdd(m->epfd, loop->wakeFd, kWakeKey, kRunLoopReadable) != 0) {
        if (m->epfd >= 0) close(m->epfd);
        return nullptr;
    }
    for (auto &entry : loop->sources) {
        RunLoopSource *s = entry.second;
        if (s->mode == loop->common) {
            epollAdd(m->epfd, s->fd, s->id, s->events);
        }
    }
    Mode *raw = m.get();
    loop->modes[name] = std::move(m);
    return raw;
}

static bool modeHasWork(const RunLoop *loop, const Mode *m) {
    const Mode *c = loop->common;
    return m->nSources + m->nTimers + m->nPerforms + c->nSources + c->nTimers + c->nPerforms > 0;
}

static bool matches(const Mode *itemMode, const Mode *runMode) {
    return itemMode == runMode || itemMode->isCommon;
}

// ---- loop creation and destruction ---------------------------------------------

static RunLoop *createLoop() {
    std::unique_ptr<RunLoop> loop(new RunLoop);
    loop->thread = std::this_thread::get_id();
    loop->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (loop->wakeFd < 0) return nullptr;

    std::unique_ptr<Mode> common(new Mode);
    common->name = kRunLoopCommonMode;
    common->isCommon = true;
    loop->common = common.get();
    loop->modes[kRunLoopCommonMode] = std::move(common);

    loop->defaultMode = modeFor(loop.get(), kRunLoopDefaultMode);
    if (loop->defaultMode == nullptr) {
        close(loop->wakeFd);
        return nullptr;
    }
    return loop.release();
}

// Frees a loop whose thread has ended. Handles still held by callers are
// left dangling, as documented: sources and timers must be disposed first.
static void destroyLoop(RunLoop *loop) {
    for (auto &entry : loop->sources) {
        delete entry.second;
    }
    for (RunLoopTimer *t : loop->timers) {
        delete t;
    }
    for (RunLoopObserver *o : loop->observers) {
        delete o;
    }
    for (auto &entry : loop->modes) {
        if (entry.second->epfd >= 0) close(entry.second->epfd);
    }
    close(loop->wakeFd);
    delete loop;
}

namespace {
// Owns the calling thread's loop and frees it when the thread ends, unless
// it became the main loop, which other threads may still reach.
struct LoopHolder {
    RunLoop *loop = nullptr;
    ~LoopHolder() {
        if (loop != nullptr && loop != gRunLoop.mainLoop.load()) {
            destroyLoop(loop);
        }
    }
};
thread_local LoopHolder tLoop;
}  // namespace

// ---- loops -------------------------------------------------------------------

RunLoop *RunLoop_Current() {
    if (tLoop.loop == nullptr) {
        tLoop.loop = createLoop();
    }
    return tLoop.loop;
}

RunLoop *RunLoop_Main() {
    RunLoop *main = gRunLoop.mainLoop.load();
    if (main != nullptr) return main;
    RunLoop *mine = RunLoop_Current();
    if (mine == nullptr) return nullptr;
    RunLoop *expected = nullptr;
    gRunLoop.mainLoop.compare_exchange_strong(expected, mine);
    return gRunLoop.mainLoop.load();
}

void RunLoop_SetMain(RunLoop *loop) {
    if (loop != nullptr) {
        gRunLoop.mainLoop.store(loop);
    }
}

void RunLoop_Stop(RunLoop *loop) {
    if (loop == nullptr) return;
    {
        std::lock_guard<std::mutex> lk(loop->mu);
        loop->stopRequested = true;
    }
    wake(loop);
}

void RunLoop_WakeUp(RunLoop *loop) {
    if (loop != nullptr) wake(loop);
}

const char *RunLoop_CurrentMode(RunLoop *loop) {
    if (loop == nullptr) return nullptr;
    std::lock_guard<std::mutex> lk(loop->mu);
    return loop->runStack.empty() ? nullptr : loop->runStack.back()->name.c_str();
}

// ---- dispatch ----------------------------------------------------------------

static void unrefSource(RunLoopSource *s) {
    if (--s->refs == 0) delete s;
}

static void unrefTimer(RunLoopTimer *t) {
    if (--t->refs == 0) delete t;
}

static void unrefObserver(RunLoopObserver *o) {
    if (--o->refs == 0) delete o;
}

static void callbackReturned(RunLoop *loop) {
    if (loop->disposeWaiters > 0) loop->idle.notify_all();
}

static bool takeStop(RunLoop *loop) {
    if (!loop->stopRequested) return false;
    loop->stopRequested = false;
    return true;
}

// Fires the timers of `m` and of the common mode that are due now, earliest
// first, each at most once per pass. Returns true when a stop was asked for.
static bool fireDueTimers(RunLoop *loop, Mode *m, std::unique_lock<std::mutex> &lk) {
    double passNow = clockNow();
    std::vector<RunLoopTimer *> due;
    for (Mode *src : {m, loop->common}) {
        for (RunLoopTimer *t : src->heap) {
            if (t->fireAt <= passNow) {
                t->refs++;
                due.push_back(t);
            }
        }
    }
    std::stable_sort(due.begin(), due.end(), [](const RunLoopTimer *a, const RunLoopTimer *b) {
        return a->fireAt < b->fireAt;
    });

    bool stopped = false;
    for (RunLoopTimer *t : due) {
        // An earlier callback may have disposed, re-armed or fired it.
        if (!stopped && !t->dead && t->heapIndex != kNotInHeap && t->fireAt <= passNow) {
            // Schedule the next fire before the call, so that a re-arm or
            // dispose inside the callback simply overrides it.
            if (t->interval > 0) {
                double next = t->fireAt + t->interval;
                if (next <= passNow) {
                    next = t->fireAt +
                           (std::floor((passNow - t->fireAt) / t->interval) + 1) * t->interval;
                    if (next <= passNow) next += t->interval;
                }
                armTimer(t, next);
            } else {
                heapRemove(t);
            }
            t->busy++;
            lk.unlock();
            callSafely("timer", [&] { t->callback(t, t->userData); });
            lk.lock();
            t->busy--;
            callbackReturned(loop);
            stopped = takeStop(loop);
        }
        unrefTimer(t);
    }
    return stopped;
}

// Runs the performs of `m` (and common ones) queued before this pass began;
// with `justOne`, only the first. Returns how many ran; *stopped tells
// whether a stop was asked for.
static int runPerforms(RunLoop *loop, Mode *m, bool justOne, bool *stopped,
                       std::unique_lock<std::mutex> &lk) {
    uint64_t limit = loop->nextPerformSeq;
    int ran = 0;
    *stopped = false;
    for (;;) {
        // Search from the front each time: a nested run inside a perform
        // may have taken entries out of the queue meanwhile.
        auto it = std::find_if(loop->performs.begin(), loop->performs.end(), [&](const Perform &p) {
            return p.seq < limit && matches(p.mode, m);
        });
        if (it == loop->performs.end()) break;
        Perform p = *it;
        loop->performs.erase(it);
        p.mode->nPerforms--;
        lk.unlock();
        callSafely("perform", [&] { p.fn(p.userData); });
        lk.lock();
        ran++;
        if (takeStop(loop)) {
            *stopped = true;
            break;
        }
        if (justOne) break;
    }
    return ran;
}

// Calls the before-wait observers of `m` and of the common mode. Returns
// true when a stop was asked for.
static bool callObservers(RunLoop *loop, Mode *m, std::unique_lock<std::mutex> &lk) {
    if (loop->observers.empty()) return false;
    std::vector<RunLoopObserver *> due;
    for (RunLoopObserver *o : loop->observers) {
        if (matches(o->mode, m)) {
            o->refs++;
            due.push_back(o);
        }
    }
    bool stopped = false;
    for (RunLoopObserver *o : due) {
        if (!stopped && !o->dead) {
            o->busy++;
            lk.unlock();
            callSafely("observer", [&] { o->fn(o->userData); });
            lk.lock();
            o->busy--;
            callbackReturned(loop);
            stopped = takeStop(loop);
        }
        unrefObserver(o);
    }
    return stopped;
}

static bool performsPending(const RunLoop *loop, const Mode *m) {
    return m->nPerforms > 0 || loop->common->nPerforms > 0;
}

static int waitMillis(double from, double until) {
    if (std::isinf(until)) return -1;
    double ms = std::ceil((until - from) * 1000.0);
    if (ms <= 0) return 0;
    if (ms > INT_MAX / 2) return INT_MAX / 2;
    return (int)ms;
}

static RunLoopResult runMode(RunLoop *loop, Mode *m, double deadline, bool returnAfterSource,
                             std::unique_lock<std::mutex> &lk) {
    struct epoll_event events[kMaxEvents];
    for (;;) {
        if (takeStop(loop)) return kRunLoopStopped;
        if (m != loop->defaultMode && !modeHasWork(loop, m)) return kRunLoopFinished;

        if (fireDueTimers(loop, m, lk)) return kRunLoopStopped;

        bool stopped = false;
        int ran = runPerforms(loop, m, returnAfterSource, &stopped, lk);
        if (stopped) return kRunLoopStopped;
        if (ran > 0 && returnAfterSource) return kRunLoopHandledSource;

        if (callObservers(loop, m, lk)) return kRunLoopStopped;

        // Timers follow the loop clock, the run's time-out the real one.
        double clockAt = clockNow(), realAt = monotonicNow();
        double nextFire = std::min(earliestFire(m), earliestFire(loop->common));
        int ms = 0;
        if (!performsPending(loop, m)) {
            int timerMs = waitMillis(clockAt, nextFire);
            int runMs = waitMillis(realAt, deadline);
            ms = timerMs < 0 ? runMs : (runMs < 0 ? timerMs : std::min(timerMs, runMs));
        }
        int epfd = m->epfd;
        lk.unlock();
        int n = epoll_wait(epfd, events, kMaxEvents, ms);
        lk.lock();
        if (n < 0 && errno != EINTR) {
            // The epoll set itself failed: nothing sensible is left to wait on.
            fprintf(stderr, "[Failed] RunLoop_RunInMode: epoll_wait errno %d\n", errno);
            return kRunLoopFinished;
        }

        for (int i = 0; i < n; i++) {
            uint64_t key = events[i].data.u64;
            if (key == kWakeKey) {
                drainWake(loop);
                continue;
            }
            auto it = loop->sources.find(key);
            if (it == loop->sources.end()) continue;  // disposed earlier in this batch
            RunLoopSource *s = it->second;
            s->refs++;
            s->busy++;
            lk.unlock();
            unsigned ready = readyEventsFrom(events[i].events);
            callSafely("source", [&] { s->callback(s, s->fd, ready, s->userData); });
            lk.lock();
            s->busy--;
            callbackReturned(loop);
            unrefSource(s);
            if (takeStop(loop)) return kRunLoopStopped;
            if (returnAfterSource) return kRunLoopHandledSource;
        }

        if (monotonicNow() >= deadline) return kRunLoopTimedOut;
    }
}

RunLoopResult RunLoop_RunInMode(RunLoop *loop, const char *mode, double seconds,
                                bool returnAfterSourceHandled) {
    if (loop == nullptr) loop = RunLoop_Current();
    if (loop == nullptr || !onLoopThread(loop) || !validModeName(mode)) return kRunLoopRefused;

    std::unique_lock<std::mutex> lk(loop->mu);
    Mode *m = modeFor(loop, mode);
    if (m == nullptr || m->isCommon) return kRunLoopRefused;

    double deadline;
    if (seconds >= kRunLoopForever || std::isnan(seconds)) {
        deadline = INFINITY;
    } else {
        deadline = monotonicNow() + std::max(seconds, 0.0);
    }
    loop->runStack.push_back(m);
    RunLoopResult result = runMode(loop, m, deadline, returnAfterSourceHandled, lk);
    loop->runStack.pop_back();
    return result;
}

void RunLoop_Run() {
    for (;;) {
        RunLoopResult r = RunLoop_RunInMode(nullptr, nullptr, kRunLoopForever, false);
        if (r == kRunLoopStopped || r == kRunLoopRefused) return;
    }
}

// ---- descriptor sources --------------------------------------------------------

RunLoopSource *RunLoop_AddFd(RunLoop *loop, const char *mode, int fd, unsigned events,
                             RunLoopFdFunc callback, void *userData) {
    if (loop == nullptr) loop = RunLoop_Current();
    if (loop == nullptr || fd < 0 || callback == nullptr || !validModeName(mode)) return nullptr;

    std::unique_lock<std::mutex> lk(loop->mu);
    Mode *m = modeFor(loop, mode);
    if (m == nullptr) return nullptr;
    for (auto &entry : loop->sources) {
        RunLoopSource *other = entry.second;
        if (other->fd == fd && (other->mode == m || other->mode->isCommon || m->isCommon)) {
            return nullptr;  // epoll keeps one registration per descriptor and set
        }
    }

    RunLoopSource *s = new RunLoopSource();
    s->loop = loop;
    s->id = loop->nextSourceId++;
    s->fd = fd;
    s->events = events & (kRunLoopReadable | kRunLoopWritable);
    s->mode = m;
    s->callback = callback;
    s->userData = userData;
    s->refs = 1;

    std::vector<int> added;
    bool ok = true;
    for (auto &entry : loop->modes) {
        Mode *target = entry.second.get();
        if (target->isCommon || !(target == m || m->isCommon)) continue;
        if (epollAdd(target->epfd, fd, s->id, s->events) != 0) {
            ok = false;
            break;
        }
        added.push_back(target->epfd);
    }
    if (!ok) {
        for (int epfd : added) epoll_ctl(epfd, EPOLL_CTL_DEL, fd, nullptr);
        delete s;
        return nullptr;
    }
    loop->sources[s->id] = s;
    m->nSources++;
    lk.unlock();
    wakeIfForeign(loop);
    return s;
}

int RunLoop_SetFdEvents(RunLoopSource *source, unsigned events) {
    if (source == nullptr) return 0;
    RunLoop *loop = source->loop;
    std::unique_lock<std::mutex> lk(loop->mu);
    if (source->dead) return 0;
    source->events = events & (kRunLoopReadable | kRunLoopWritable);
    int ok = 1;
    for (auto &entry : loop->modes) {
        Mode *target = entry.second.get();
        if (target->isCommon || !(target == source->mode || source->mode->isCommon)) continue;
        struct epoll_event ev = {};
        ev.events = epollEventsFor(source->events);
        ev.data.u64 = source->id;
        if (epoll_ctl(target->epfd, EPOLL_CTL_MOD, source->fd, &ev) != 0) ok = 0;
    }
    lk.unlock();
    wakeIfForeign(loop);
    return ok;
}

void RunLoop_DisposeSource(RunLoopSource **source) {
    if (source == nullptr || *source == nullptr) return;
    RunLoopSource *s = *source;
    *source = nullptr;
    RunLoop *loop = s->loop;

    std::unique_lock<std::mutex> lk(loop->mu);
    if (!s->dead) {
        s->dead = true;
        loop->sources.erase(s->id);
        s->mode->nSources--;
        for (auto &entry : loop->modes) {
            Mode *target = entry.second.get();
            if (target->isCommon || !(target == s->mode || s->mode->isCommon)) continue;
            epoll_ctl(target->epfd, EPOLL_CTL_DEL, s->fd, nullptr);
        }
    }
    if (!onLoopThread(loop)) {
        loop->disposeWaiters++;
        loop->idle.wait(lk, [&] { return s->busy == 0; });
        loop->disposeWaiters--;
    }
    unrefSource(s);
}

// ---- observers ---------------------------------------------------------------

RunLoopObserver *RunLoop_AddBeforeWait(RunLoop *loop, const char *mode, RunLoopFunc fn,
                                       void *userData) {
    if (loop == nullptr) loop = RunLoop_Current();
    if (loop == nullptr || fn == nullptr || !validModeName(mode)) return nullptr;
    std::unique_lock<std::mutex> lk(loop->mu);
    Mode *m = modeFor(loop, mode);
    if (m == nullptr) return nullptr;
    RunLoopObserver *o = new RunLoopObserver();
    o->loop = loop;
    o->mode = m;
    o->fn = fn;
    o->userData = userData;
    o->refs = 1;
    loop->observers.push_back(o);
    lk.unlock();
    // A sleeping run on another thread should call it before it sleeps again.
    wakeIfForeign(loop);
    return o;
}

void RunLoop_DisposeObserver(RunLoopObserver **observer) {
    if (observer == nullptr || *observer == nullptr) return;
    RunLoopObserver *o = *observer;
    *observer = nullptr;
    RunLoop *loop = o->loop;

    std::unique_lock<std::mutex> lk(loop->mu);
    if (!o->dead) {
        o->dead = true;
        loop->observers.erase(std::find(loop->observers.begin(), loop->observers.end(), o));
    }
    if (!onLoopThread(loop)) {
        loop->disposeWaiters++;
        loop->idle.wait(lk, [&] { return o->busy == 0; });
        loop->disposeWaiters--;
    }
    unrefObserver(o);
}

// ---- timers ------------------------------------------------------------------

RunLoopTimer *RunLoop_AddTimer(RunLoop *loop, const char *mode, double delay, double interval,
                               RunLoopTimerFunc callback, void *userData) {
    if (loop == nullptr) loop = RunLoop_Current();
    if (loop == nullptr || callback == nullptr || !validModeName(mode)) return nullptr;

    std::unique_lock<std::mutex> lk(loop->mu);
    Mode *m = modeFor(loop, mode);
    if (m == nullptr) return nullptr;
    RunLoopTimer *t = new RunLoopTimer();
    t->loop = loop;
    t->mode = m;
    t->interval = (interval > 0 && interval < kRunLoopForever) ? interval : 0;
    t->heapIndex = kNotInHeap;
    t->callback = callback;
    t->userData = userData;
    t->refs = 1;
    m->nTimers++;
    loop->timers.insert(t);
    if (delay < kRunLoopForever) {
        armTimer(t, clockNow() + std::max(delay, 0.0));
    }
    lk.unlock();
    wakeIfForeign(loop);
    return t;
}

void RunLoop_SetTimerNextFire(RunLoopTimer *timer, double delay) {
    if (timer == nullptr) return;
    RunLoop *loop = timer->loop;
    std::unique_lock<std::mutex> lk(loop->mu);
    if (timer->dead) return;
    if (delay >= kRunLoopForever || std::isnan(delay)) {
        heapRemove(timer);
    } else {
        armTimer(timer, clockNow() + std::max(delay, 0.0));
    }
    lk.unlock();
    wakeIfForeign(loop);
}

double RunLoop_TimerNextFire(RunLoopTimer *timer) {
    if (timer == nullptr) return kRunLoopForever;
    std::lock_guard<std::mutex> lk(timer->loop->mu);
    return timer->heapIndex == kNotInHeap ? kRunLoopForever : timer->fireAt;
}

void RunLoop_DisposeTimer(RunLoopTimer **timer) {
    if (timer == nullptr || *timer == nullptr) return;
    RunLoopTimer *t = *timer;
    *timer = nullptr;
    RunLoop *loop = t->loop;

    std::unique_lock<std::mutex> lk(loop->mu);
    if (!t->dead) {
        t->dead = true;
        heapRemove(t);
        t->mode->nTimers--;
        loop->timers.erase(t);
    }
    if (!onLoopThread(loop)) {
        loop->disposeWaiters++;
        loop->idle.wait(lk, [&] { return t->busy == 0; });
        loop->disposeWaiters--;
    }
    unrefTimer(t);
}

// ---- performs ----------------------------------------------------------------

int RunLoop_Perform(RunLoop *loop, const char *mode, RunLoopFunc fn, void *userData) {
    if (loop == nullptr || fn == nullptr || !validModeName(mode)) return 0;
    {
        std::lock_guard<std::mutex> lk(loop->mu);
        Mode *m = modeFor(loop, mode);
        if (m == nullptr) return 0;
        loop->performs.push_back(Perform{fn, userData, m, loop->nextPerformSeq++});
        m->nPerforms++;
    }
    // Always wake: the loop may sleep even when the caller is its own thread
    // (a perform queued from inside a callback needs no wake, but a wake
    // costs one write).
    wake(loop);
    return 1;
}

int RunLoop_PerformOnMain(RunLoopFunc fn, void *userData) {
    return RunLoop_Perform(RunLoop_Main(), nullptr, fn, userData);
}

// ---- serving from another event loop -------------------------------------------

int RunLoop_ModeFd(RunLoop *loop, const char *mode) {
    if (loop == nullptr || !validModeName(mode)) return -1;
    std::lock_guard<std::mutex> lk(loop->mu);
    Mode *m = modeFor(loop, mode);
    // The common mode has no epoll set of its own; its sources sit in every
    // other mode's set.
    return (m == nullptr || m->isCommon) ? -1 : m->epfd;
}

double RunLoop_NextDue(RunLoop *loop, const char *mode) {
    if (loop == nullptr || !validModeName(mode)) return kRunLoopForever;
    std::lock_guard<std::mutex> lk(loop->mu);
    Mode *m = modeFor(loop, mode);
    if (m == nullptr || m->isCommon) return kRunLoopForever;
    if (performsPending(loop, m)) return 0;
    double nextFire = std::min(earliestFire(m), earliestFire(loop->common));
    if (std::isinf(nextFire)) return kRunLoopForever;
    return std::max(nextFire - clockNow(), 0.0);
}

// ---- clock -------------------------------------------------------------------

void RunLoop_SetClock(RunLoopClockFunc clock) { gRunLoop.clock.store(clock); }

double RunLoop_Now() { return clockNow(); }
