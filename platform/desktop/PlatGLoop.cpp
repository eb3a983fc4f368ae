// PlatGLoop over GLib's main-context steps.
//
// Design: one GLib iteration is split over the run loop. "Prepare" asks the
// context what is ready, "query" gives its descriptors and time-out; the
// descriptors are watched as run-loop sources and the time-out is one
// run-loop timer (0 when something is ready already). When a descriptor
// turns ready or the timer fires, the descriptors' current events are
// taken with a poll that does not wait, "check" tells which GLib sources
// are ready and "dispatch" runs them; then prepare and query start the next
// round. A before-wait observer prepares and queries again before each
// wait, because GLib wakes its owner only for work added from other
// threads: a source added on this thread outside a dispatch would
// otherwise wait for the next unrelated event. Preparing again without a
// check in between is harmless: GLib keeps sources found ready until they
// are dispatched.
#include "platform/desktop/PlatGLoop.h"

#include <glib.h>

#include <map>
#include <string>
#include <vector>

#include "platform/RunLoop.h"

namespace {

// One watched descriptor.
struct Watch {
    RunLoopSource *source;  // its run-loop source, ours
    unsigned events;        // kRunLoopReadable / kRunLoopWritable it waits for
};

// Module state; written only by the attaching thread, which owns the
// default context while attached (GLib lets one thread own it at a time).
static struct {
    bool attached;                 // a thread has the context attached
    RunLoop *loop;                 // that thread's loop
    std::string mode;              // the mode it is served in
    GMainContext *context;         // the default context, one reference
    std::vector<GPollFD> fds;      // descriptors of the last query (capacity kept)
    int nFds;                      // how many of fds are valid
    gint maxPriority;              // priority limit of the last prepare
    bool prepared;                 // prepared and queried, not yet checked
    std::map<int, Watch> watches;  // by descriptor
    RunLoopTimer *timer;           // the context's time-out
    RunLoopObserver *observer;     // re-queries before each wait
    bool unwatchable;              // a descriptor epoll refuses is in the set
} gGLoop;

// True on the thread that attached the context.
thread_local bool tAttachedHere = false;

void onReady(RunLoopSource *, int, unsigned, void *);
void onTimer(RunLoopTimer *, void *);

unsigned runLoopEvents(gushort glibEvents) {
    unsigned events = 0;
    if (glibEvents & (G_IO_IN | G_IO_PRI)) events |= kRunLoopReadable;
    if (glibEvents & G_IO_OUT) events |= kRunLoopWritable;
    return events;
}

// Makes the run-loop sources match the descriptors of the last query.
void syncWatches() {
    std::map<int, unsigned> wanted;
    for (int i = 0; i < gGLoop.nFds; i++) {
        wanted[gGLoop.fds[i].fd] |= runLoopEvents(gGLoop.fds[i].events);
    }
    // Drop the gone ones first, so that a descriptor number GLib closed and
    // reused can be watched afresh.
    for (auto it = gGLoop.watches.begin(); it != gGLoop.watches.end();) {
        if (wanted.count(it->first) == 0) {
            RunLoop_DisposeSource(&it->second.source);
            it = gGLoop.watches.erase(it);
        } else {
            ++it;
        }
    }
    gGLoop.unwatchable = false;
    for (const auto &entry : wanted) {
        auto it = gGLoop.watches.find(entry.first);
        if (it != gGLoop.watches.end()) {
            if (it->second.events != entry.second &&
                RunLoop_SetFdEvents(it->second.source, entry.second)) {
                it->second.events = entry.second;
            }
            continue;
        }
        RunLoopSource *source = RunLoop_AddFd(gGLoop.loop, gGLoop.mode.c_str(), entry.first,
                                              entry.second, onReady, nullptr);
        if (source == nullptr) {
            // epoll refuses some descriptors (regular files), which poll
            // reports ready at once: look at them on every pass instead.
            gGLoop.unwatchable = true;
            continue;
        }
        gGLoop.watches[entry.first] = Watch{source, entry.second};
    }
}

void prepareAndQuery() {
    if (!gGLoop.attached) return;
    gint maxPriority = 0;
    gboolean ready = g_main_context_prepare(gGLoop.context, &maxPriority);
    gint timeoutMs = -1;
    if (gGLoop.fds.empty()) gGLoop.fds.resize(8);
    for (;;) {
        gint n = g_main_context_query(gGLoop.context, maxPriority, &timeoutMs, gGLoop.fds.data(),
                                      (gint)gGLoop.fds.size());
        if (n <= (gint)gGLoop.fds.size()) {
            gGLoop.nFds = n;
            break;
        }
        gGLoop.fds.resize((size_t)n);
    }
    gGLoop.maxPriority = maxPriority;
    gGLoop.prepared = true;
    syncWatches();
    double delay = kRunLoopForever;
    if (ready || gGLoop.unwatchable) {
        delay = 0;
    } else if (timeoutMs >= 0) {
        delay = timeoutMs / 1000.0;
    }
    RunLoop_SetTimerNextFire(gGLoop.timer, delay);
}

// One round: check what is ready, dispatch it, prepare the next round.
void cycle() {
    if (!gGLoop.attached) return;
    if (gGLoop.prepared) {
        gGLoop.prepared = false;
        g_poll(gGLoop.fds.data(), (guint)gGLoop.nFds, 0);
        if (g_main_context_check(gGLoop.context, gGLoop.maxPriority, gGLoop.fds.data(),
                                 gGLoop.nFds)) {
            // GLib callbacks may run the loop again, or detach.
            g_main_context_dispatch(gGLoop.context);
        }
    }
    prepareAndQuery();
}

void onReady(RunLoopSource *, int, unsigned, void *) { cycle(); }

void onTimer(RunLoopTimer *, void *) { cycle(); }

void beforeWait(void *) {
    // A round in progress keeps its place: a descriptor that turned ready
    // meanwhile wakes the loop at once, and the check sees it then.
    prepareAndQuery();
}

}  // namespace

int PlatGLoop_Attach(const char *mode) {
    if (tAttachedHere) return 1;
    RunLoop *loop = RunLoop_Current();
    if (loop == nullptr) return 0;
    GMainContext *context = g_main_context_default();
    if (!g_main_context_acquire(context)) return 0;

    gGLoop.loop = loop;
    gGLoop.mode = mode != nullptr ? mode : kRunLoopDefaultMode;
    gGLoop.timer =
        RunLoop_AddTimer(loop, gGLoop.mode.c_str(), kRunLoopForever, 0, onTimer, nullptr);
    gGLoop.observer = RunLoop_AddBeforeWait(loop, gGLoop.mode.c_str(), beforeWait, nullptr);
    if (gGLoop.timer == nullptr || gGLoop.observer == nullptr) {
        RunLoop_DisposeTimer(&gGLoop.timer);
        RunLoop_DisposeObserver(&gGLoop.observer);
        g_main_context_release(context);
        return 0;
    }
    gGLoop.context = g_main_context_ref(context);
    gGLoop.attached = true;
    gGLoop.prepared = false;
    gGLoop.nFds = 0;
    tAttachedHere = true;
    prepareAndQuery();
    return 1;
}

void PlatGLoop_Detach() {
    if (!tAttachedHere) return;
    tAttachedHere = false;
    gGLoop.attached = false;
    gGLoop.prepared = false;
    for (auto &entry : gGLoop.watches) RunLoop_DisposeSource(&entry.second.source);
    gGLoop.watches.clear();
    gGLoop.nFds = 0;
    RunLoop_DisposeTimer(&gGLoop.timer);
    RunLoop_DisposeObserver(&gGLoop.observer);
    g_main_context_release(gGLoop.context);
    g_main_context_unref(gGLoop.context);
    gGLoop.context = nullptr;
    gGLoop.loop = nullptr;
}

int PlatGLoop_IsAttached() { return tAttachedHere ? 1 : 0; }
