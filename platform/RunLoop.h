// Run loop: the event loop that carries all work of a thread - port
// messages, file-descriptor sources, timers and work handed over from other
// threads ("perform").
//
// Design
// - One loop per thread. RunLoop_Current() makes the calling thread's loop on
//   first use; it lives until the thread ends. The main loop is the loop of
//   the first thread that asks for it (or the one set with RunLoop_SetMain);
//   it is never freed, so other threads may keep its pointer.
// - Sources (file descriptors watched through epoll) and timers belong to one
//   mode each: the default mode (null or kRunLoopDefaultMode), a named mode
//   such as "com.tavix.IM", or the common mode (kRunLoopCommonMode), which
//   matches every mode. A run in mode M serves only M's and the common
//   mode's sources, timers and performs; everything else waits until a run
//   in its own mode. Runs nest: a callback may run the loop again, usually
//   in a private mode while it waits for an answer.
// - Each mode has its own epoll set and its own timer heap, so that a ready
//   descriptor or a due timer of another mode never makes a run spin.
// - Callbacks always run on the loop's thread, one at a time, with no lock
//   held. Creating, re-arming and disposing sources and timers and posting
//   performs may be done from any thread; a change made on another thread
//   wakes the loop (eventfd) so that it takes effect at once.
// - A source or timer disposed while the loop is dispatching is never called
//   again, and its memory is kept until the dispatch that holds it is over.
//   Disposed from another thread while its callback runs, the dispose waits
//   until that callback has returned, so the caller may then free userData.
//   Disposing from inside its own callback (or anywhere on the loop's
//   thread) never waits.
// - Times are seconds (double). Timers follow one process-wide monotonic
//   clock that tests may replace (RunLoop_SetClock); a test moves its fake
//   clock and runs the loop with a time-out of 0 (one pass), or calls
//   RunLoop_WakeUp when the loop sleeps on another thread. The time-out of
//   a run is always measured on the system's monotonic clock, so that no run
//   can hang on a fake clock that stands still.
#pragma once

#include <cstddef>

typedef struct RunLoop RunLoop;                  // one per thread, opaque
typedef struct RunLoopSource RunLoopSource;      // a watched descriptor, opaque
typedef struct RunLoopTimer RunLoopTimer;        // a timer, opaque
typedef struct RunLoopObserver RunLoopObserver;  // a before-wait observer, opaque

// The default mode (a null mode means the same) and the common mode, which
// matches every mode.
inline constexpr const char *kRunLoopDefaultMode = "default";
inline constexpr const char *kRunLoopCommonMode = "common";

// A time-out or delay this large (or larger) means "never".
inline constexpr double kRunLoopForever = 1.0e10;

// Why RunLoop_RunInMode returned.
enum RunLoopResult {
    kRunLoopFinished = 0,       // the mode had nothing that could wake it
    kRunLoopStopped = 1,        // RunLoop_Stop was called
    kRunLoopTimedOut = 2,       // the time-out passed
    kRunLoopHandledSource = 3,  // one source or perform was served (when asked)
    kRunLoopRefused = -1,       // not the calling thread's loop, or the common mode
};

// Events of a descriptor source (a bit set). Hang-up and error are always
// reported, whether asked for or not.
enum {
    kRunLoopReadable = 1,
    kRunLoopWritable = 2,
    kRunLoopHangUp = 4,
    kRunLoopError = 8,
};

// Callbacks. Each runs on the loop's thread; `events` is what is ready.
typedef void (*RunLoopFdFunc)(RunLoopSource *source, int fd, unsigned events, void *userData);
typedef void (*RunLoopTimerFunc)(RunLoopTimer *timer, void *userData);
typedef void (*RunLoopFunc)(void *userData);

// The clock: monotonic seconds.
typedef double (*RunLoopClockFunc)(void);

// ---- loops ---------------------------------------------------------------

// The calling thread's loop, made on first use (null only when the system
// refuses the epoll or eventfd descriptors). Owned by the thread; freed when
// the thread ends, unless it is the main loop.
RunLoop *RunLoop_Current();

// The main loop: the one set with RunLoop_SetMain, else the loop of the first
// thread that called RunLoop_Main. Never freed; safe to use from any thread.
RunLoop *RunLoop_Main();

// Makes `loop` the main loop (a program calls it at start on its main
// thread: RunLoop_SetMain(RunLoop_Current())). Null is ignored.
void RunLoop_SetMain(RunLoop *loop);

// Runs `loop` (null: the calling thread's) in `mode` (null: default) for at
// most `seconds` of real time (0: one pass over what is ready, no waiting;
// kRunLoopForever: no time-out). With returnAfterSourceHandled, returns as
// soon as one descriptor source or perform has been served (a timer firing
// does not count). A run in a mode other than the default that has no
// sources, timers or performs of its own or of the common mode returns
// kRunLoopFinished at once; the default mode always waits, since performs
// may arrive at any time. Only the loop's own thread may run it
// (kRunLoopRefused otherwise).
RunLoopResult RunLoop_RunInMode(RunLoop *loop, const char *mode, double seconds,
                                bool returnAfterSourceHandled);

// Runs the calling thread's loop in the default mode until it is stopped.
void RunLoop_Run();

// Makes the innermost run of `loop` return kRunLoopStopped; when the loop is
// not running, its next run returns kRunLoopStopped at once. Any thread;
// null is ignored.
void RunLoop_Stop(RunLoop *loop);

// Wakes a sleeping run so that it looks at its timers and the clock again.
// Any thread; null is ignored.
void RunLoop_WakeUp(RunLoop *loop);

// The mode of the innermost run of `loop` while it runs, else null. The
// text belongs to the loop and stays valid while the loop lives. Meant for
// the loop's own thread.
const char *RunLoop_CurrentMode(RunLoop *loop);

// ---- descriptor sources --------------------------------------------------

// Watches `fd` for `events` on `loop` (null: the calling thread's) in
// `mode`. The descriptor stays the caller's: dispose the source before
// closing it. One descriptor may have one source per loop and mode, and none
// besides a common-mode source. Returns null when the loop, fd, callback or
// mode is invalid, the descriptor is already watched in a clashing mode, or
// epoll refuses it. Free with RunLoop_DisposeSource.
RunLoopSource *RunLoop_AddFd(RunLoop *loop, const char *mode, int fd, unsigned events,
                             RunLoopFdFunc callback, void *userData);

// Changes the events a source waits for. Returns 1, or 0 for a null source or
// when epoll refuses.
int RunLoop_SetFdEvents(RunLoopSource *source, unsigned events);

// Stops watching and frees the source; null-safe, clears *source. See the
// design note for disposal during dispatch and from other threads.
void RunLoop_DisposeSource(RunLoopSource **source);

// ---- timers --------------------------------------------------------------

// Adds a timer to `loop` (null: the calling thread's) in `mode` that first
// fires `delay` seconds from now (kRunLoopForever: not armed), then, when
// `interval` > 0, every `interval` seconds (fires missed while the loop was
// busy or in another mode are skipped, not piled up). A one-shot timer stays
// after firing, disarmed, until re-armed or disposed. Returns null when the
// loop, callback or mode is invalid. Free with RunLoop_DisposeTimer.
RunLoopTimer *RunLoop_AddTimer(RunLoop *loop, const char *mode, double delay, double interval,
                               RunLoopTimerFunc callback, void *userData);

// Sets the next fire date to `delay` seconds from now (kRunLoopForever
// disarms). Works from inside the timer's own callback, where it replaces
// the repeat that would otherwise follow. Null is ignored.
void RunLoop_SetTimerNextFire(RunLoopTimer *timer, double delay);

// The next fire date on the loop clock, or kRunLoopForever when disarmed
// (also for null).
double RunLoop_TimerNextFire(RunLoopTimer *timer);

// Cancels and frees the timer; null-safe, clears *timer. Allowed inside its
// own callback.
void RunLoop_DisposeTimer(RunLoopTimer **timer);

// ---- performs ------------------------------------------------------------

// Queues fn(userData) to run once on `loop` when it runs in `mode` (null:
// default); performs run in the order they were queued. Any thread. Returns
// 1, or 0 when loop or fn is null or the mode is invalid (nothing queued).
// Performs still queued when a non-main loop's thread ends are dropped
// without being called.
int RunLoop_Perform(RunLoop *loop, const char *mode, RunLoopFunc fn, void *userData);

// Queues fn(userData) on the main loop in the default mode. Any thread.
// Returns as RunLoop_Perform.
int RunLoop_PerformOnMain(RunLoopFunc fn, void *userData);

// ---- observers ---------------------------------------------------------

// Calls fn(userData) on `loop` (null: the calling thread's) each time a run
// in `mode` has served its due timers and performs and is about to wait.
// It serves work whose readiness the loop cannot see by itself, such as
// another event loop's sources added on this thread: the observer looks at
// that work and arms a timer or adds a source before the loop sleeps.
// The call runs on the loop's thread like any callback; it may add, re-arm
// and dispose sources and timers. An observer alone is no work for a mode
// (a run in a mode with nothing else returns kRunLoopFinished). Returns null
// when the loop, fn or mode is invalid. Free with RunLoop_DisposeObserver.
RunLoopObserver *RunLoop_AddBeforeWait(RunLoop *loop, const char *mode, RunLoopFunc fn,
                                       void *userData);

// Stops calling the observer and frees it; null-safe, clears *observer.
// Disposal during dispatch and from other threads behaves as for sources.
void RunLoop_DisposeObserver(RunLoopObserver **observer);

// ---- serving from another event loop ---------------------------------------
//
// A thread whose own event loop belongs to another library (a widget
// toolkit) serves its run loop from there: it watches RunLoop_ModeFd for
// reading, wakes when RunLoop_NextDue says, and each time runs one pass,
// RunLoop_RunInMode(loop, mode, 0, false). Before that loop sleeps it asks
// RunLoop_NextDue again, since a timer armed on the loop's own thread does
// not make the descriptor readable.

// The descriptor that is readable while a run of `loop` in `mode` (null:
// default) has a ready source, or a wake-up is pending (a perform queued, a
// change made from another thread, RunLoop_WakeUp). It belongs to the loop
// and lives as long as the loop: watch it for reading, never read or close
// it. -1 for a null loop, an invalid mode or the common mode.
int RunLoop_ModeFd(RunLoop *loop, const char *mode);

// Seconds on the loop clock until a run of `loop` in `mode` (null: default)
// has a timer of its own or of the common mode due; 0 when one is due
// already or a perform is queued for that mode; kRunLoopForever when none
// is armed (also for a null loop or an invalid mode).
double RunLoop_NextDue(RunLoop *loop, const char *mode);

// ---- clock ---------------------------------------------------------------

// Replaces the process-wide clock (tests); null restores the system's
// monotonic clock. Set it while no timer is armed, or re-arm them after.
void RunLoop_SetClock(RunLoopClockFunc clock);

// The current time on the loop clock, in seconds.
double RunLoop_Now();
