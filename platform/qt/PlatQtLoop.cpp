// Our run loop served from Qt's event loop. See PlatQtLoop.h.
#include "platform/qt/PlatQtLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <climits>
#include <cmath>

#include "platform/RunLoop.h"

namespace {

// Longest wait given to the Qt timer, in milliseconds. A timer further out
// is re-armed after this wait; it keeps the interval within Qt's int.
constexpr double kMaxWaitMs = 24.0 * 60 * 60 * 1000;

// The objects that tie the run loop to Qt while attached.
struct Bridge {
    RunLoop *loop = nullptr;              // the attached thread's run loop
    QObject *context = nullptr;           // owns the notifier and the timer; ends connections
    QSocketNotifier *notifier = nullptr;  // watches the default mode's descriptor
    QTimer *timer = nullptr;              // wakes Qt for the next run-loop timer
};

}  // namespace

// Module state: the one attached thread's bridge (only Qt's main thread
// attaches, so no lock guards it).
static struct {
    Bridge *bridge;  // null while detached
    int depth;       // passes in progress (they nest through modal Qt loops)
} gQtLoop = {nullptr, 0};

// Arms the Qt timer for the run loop's next due timer or perform.
static void armWake(Bridge *b) {
    double due = RunLoop_NextDue(b->loop, nullptr);
    if (due >= kRunLoopForever) {
        b->timer->stop();
        return;
    }
    double ms = std::ceil(due * 1000.0);
    if (ms > kMaxWaitMs) ms = kMaxWaitMs;
    int interval = (int)ms;
    // Re-starting a running timer with the same wait would push it back on
    // every wake-up of Qt; leave it alone unless the due time moved closer
    // or the timer is idle.
    if (b->timer->isActive() && b->timer->remainingTime() >= 0 &&
        b->timer->remainingTime() <= interval) {
        return;
    }
    b->timer->start(interval);
}

// One pass of the run loop in the default mode.
static void serve() {
    Bridge *b = gQtLoop.bridge;
    if (b == nullptr) return;
    RunLoop *loop = b->loop;
    gQtLoop.depth++;
    RunLoopResult r = RunLoop_RunInMode(loop, nullptr, 0, false);
    gQtLoop.depth--;
    if (r == kRunLoopStopped) {
        QCoreApplication::exit(0);
    }
    // A callback may have detached the bridge.
    if (gQtLoop.bridge == b) armWake(b);
}

int PlatQtLoop_Attach() {
    if (gQtLoop.bridge != nullptr) return 1;
    QCoreApplication *app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() != app->thread()) return 0;
    RunLoop *loop = RunLoop_Current();
    int fd = RunLoop_ModeFd(loop, nullptr);
    QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
    if (loop == nullptr || fd < 0 || dispatcher == nullptr) return 0;

    Bridge *b = new Bridge;
    b->loop = loop;
    b->context = new QObject;
    b->notifier = new QSocketNotifier((qintptr)fd, QSocketNotifier::Read, b->context);
    b->timer = new QTimer(b->context);
    b->timer->setSingleShot(true);
    b->timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(b->notifier, &QSocketNotifier::activated, b->context, [] { serve(); });
    QObject::connect(b->timer, &QTimer::timeout, b->context, [] { serve(); });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, b->context, [] {
        if (gQtLoop.bridge != nullptr) armWake(gQtLoop.bridge);
    });
    gQtLoop.bridge = b;
    // Work queued before attaching is served on Qt's first iteration.
    b->timer->start(0);
    return 1;
}

void PlatQtLoop_Detach() {
    Bridge *b = gQtLoop.bridge;
    if (b == nullptr) return;
    gQtLoop.bridge = nullptr;
    b->notifier->setEnabled(false);
    b->timer->stop();
    // Deleting the context ends its connections and frees the notifier and
    // the timer; inside a pass, one of them is still delivering its signal,
    // so Qt frees them once that is over.
    if (gQtLoop.depth > 0) {
        b->context->deleteLater();
    } else {
        delete b->context;
    }
    delete b;
}

int PlatQtLoop_IsAttached() { return gQtLoop.bridge != nullptr ? 1 : 0; }
