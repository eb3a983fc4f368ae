// Tests of platform/qt/PlatQtLoop.cpp on Qt's offscreen platform: while Qt
// runs the main thread, run-loop timers (on the run loop's test clock),
// performs from other threads and port messages are served; Qt keeps
// running under a modal dialog opened from a run-loop callback; and a
// nested run of the run loop in a private mode, made from a Qt slot while
// widgets are shown, gets its port reply without waiting on Qt.
#include "platform/qt/PlatQtLoop.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/MsgPort.h"
#include "platform/RunLoop.h"

namespace {

// Ends QApplication::exec with 1 when a test did not end it in time, so that
// a fault shows as a failure instead of a hang.
struct ExecGuard {
    QTimer timer;
    explicit ExecGuard(int ms = 10000) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        timer.start(ms);
    }
};

std::atomic<double> gFakeNow{0};
double fakeClock() { return gFakeNow.load(); }

// Every test runs the run loop's work through Qt: the bridge is attached
// and the port folder is private to the test program.
class PlatQtLoop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(PlatQtLoop_Attach(), 1);
        EXPECT_EQ(PlatQtLoop_Attach(), 1) << "attaching twice is harmless";
    }
    void TearDown() override {
        PlatQtLoop_Detach();
        EXPECT_EQ(PlatQtLoop_IsAttached(), 0);
        RunLoop_SetClock(nullptr);
    }
};

struct Arrivals {
    int timer = 0;
    int perform = 0;
    int message = 0;
    int32_t msgId = 0;
    RunLoopTimer *last = nullptr;  // armed once the perform and the message came
    // No run-loop timer is armed until both came, so nothing but the
    // descriptor can have woken Qt for them.
    void armTimerWhenBothCame() {
        if (perform > 0 && message > 0) RunLoop_SetTimerNextFire(last, 0.02);
    }
};

void onTimer(RunLoopTimer *, void *userData) {
    Arrivals *a = (Arrivals *)userData;
    a->timer++;
    RunLoop_Stop(RunLoop_Main());
}

void onPerform(void *userData) {
    Arrivals *a = (Arrivals *)userData;
    a->perform++;
    a->armTimerWhenBothCame();
}

void onMessage(MsgLocalPort *, int32_t msgId, const void *, size_t, int, void **, size_t *,
               void *userData) {
    Arrivals *a = (Arrivals *)userData;
    a->message++;
    a->msgId = msgId;
    a->armTimerWhenBothCame();
}

}  // namespace

// A perform queued from another thread and a message sent to a port of
// this thread arrive while QApplication::exec runs with no run-loop timer
// armed; a run-loop timer armed then fires, and the run-loop stop it ends
// with ends exec.
TEST_F(PlatQtLoop, RunLoopWorkIsServedWhileQtRuns) {
    Arrivals a;
    MsgLocalPort *port = MsgPort_CreateLocal("qtloop.main", onMessage, &a, nullptr, nullptr);
    ASSERT_NE(port, nullptr);
    a.last = RunLoop_AddTimer(nullptr, nullptr, kRunLoopForever, 0, onTimer, &a);
    std::thread sender([&] {
        RunLoop_PerformOnMain(onPerform, &a);
        MsgRemotePort *remote = MsgPort_OpenRemote("qtloop.main");
        EXPECT_EQ(MsgPort_Send(remote, 77, "hi", 2, 5, 5, nullptr, nullptr, nullptr),
                  kMsgPortSuccess);
        MsgPort_CloseRemote(&remote);
    });
    ExecGuard guard;
    EXPECT_EQ(QApplication::exec(), 0);
    sender.join();
    EXPECT_EQ(a.timer, 1);
    EXPECT_EQ(a.perform, 1);
    EXPECT_EQ(a.message, 1);
    EXPECT_EQ(a.msgId, 77);
    RunLoop_DisposeTimer(&a.last);
    MsgPort_DisposeLocal(&port);
}

namespace {

void stopLoop(RunLoopTimer *, void *userData) {
    ++*(int *)userData;
    RunLoop_Stop(RunLoop_Main());
}

}  // namespace

// Run-loop timers keep the run loop's clock: a timer 100 s out on a fake
// clock that stands still does not fire, however long Qt runs; moving the
// clock from a Qt slot makes it fire before Qt sleeps again.
TEST_F(PlatQtLoop, TimersFollowTheRunLoopClock) {
    gFakeNow = 1000;
    RunLoop_SetClock(fakeClock);
    int fired = 0;
    RunLoopTimer *timer = RunLoop_AddTimer(nullptr, nullptr, 100, 0, stopLoop, &fired);
    bool movedEarly = false;
    QTimer::singleShot(200, [&] {
        movedEarly = fired > 0;
        gFakeNow = 1100;
    });
    ExecGuard guard;
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_FALSE(movedEarly) << "fired before the clock moved";
    EXPECT_EQ(fired, 1);
    RunLoop_DisposeTimer(&timer);
}

namespace {

struct ModalRun {
    bool qtTimerFired = false;  // a Qt timer started inside the dialog fired
    int runLoopTicks = 0;       // run-loop timer fires while the dialog ran
    int dialogResult = -1;      // what exec answered
    QDialog *dialog = nullptr;  // the dialog while it runs
    RunLoopTimer *ticker = nullptr;
};

// Run-loop timer of the dialog: counts, and accepts the dialog once the Qt
// timer has fired too.
void tick(RunLoopTimer *, void *userData) {
    ModalRun *m = (ModalRun *)userData;
    m->runLoopTicks++;
    if (m->qtTimerFired && m->dialog != nullptr) m->dialog->accept();
}

// A run-loop timer's callback that runs a modal dialog.
void openDialog(RunLoopTimer *, void *userData) {
    ModalRun *m = (ModalRun *)userData;
    QDialog dialog;
    m->dialog = &dialog;
    QTimer::singleShot(20, &dialog, [m] { m->qtTimerFired = true; });
    m->ticker = RunLoop_AddTimer(nullptr, nullptr, 0.01, 0.01, tick, m);
    m->dialogResult = dialog.exec();
    m->dialog = nullptr;
    RunLoop_DisposeTimer(&m->ticker);
    RunLoop_Stop(RunLoop_Main());
}

}  // namespace

// A modal dialog opened from inside a run-loop callback runs Qt's timers
// and, nested, the run loop's: the run-loop timer closes the dialog after
// the Qt timer fired.
TEST_F(PlatQtLoop, ModalDialogInsideARunLoopCallbackKeepsBothLoopsGoing) {
    ModalRun m;
    RunLoopTimer *opener = RunLoop_AddTimer(nullptr, nullptr, 0, 0, openDialog, &m);
    ExecGuard guard;
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(m.qtTimerFired);
    EXPECT_GE(m.runLoopTicks, 1);
    EXPECT_EQ(m.dialogResult, QDialog::Accepted);
    RunLoop_DisposeTimer(&opener);
}

namespace {

// The peer thread: owns a port on its own run loop and answers each request
// with the request's bytes reversed.
void answerReversed(MsgLocalPort *, int32_t, const void *data, size_t nBytes, int, void **reply,
                    size_t *replyBytes, void *) {
    char *out = (char *)malloc(nBytes + 1);
    for (size_t i = 0; i < nBytes; i++) out[i] = ((const char *)data)[nBytes - 1 - i];
    *reply = out;
    *replyBytes = nBytes;
}

void countTick(RunLoopTimer *, void *userData) { ++*(int *)userData; }

void countPerformAndQuit(void *userData) {
    ++*(int *)userData;
    QCoreApplication::exit(0);
}

}  // namespace

// From a Qt slot, while a widget is shown and a default-mode run-loop timer
// repeats, a port send waits for its reply in a private mode: the reply
// comes, the wait is short, and the default-mode timer keeps still during
// the private run and goes on after it.
TEST_F(PlatQtLoop, NestedPrivateModeRunIsNotStarved) {
    std::atomic<RunLoop *> peerLoop{nullptr};
    std::atomic<bool> peerReady{false};
    std::thread peer([&] {
        MsgLocalPort *port =
            MsgPort_CreateLocal("qtloop.peer", answerReversed, nullptr, nullptr, nullptr);
        // Ready first: the loop's pointer tells the test that both are set.
        peerReady = port != nullptr;
        peerLoop = RunLoop_Current();
        if (port != nullptr) RunLoop_Run();
        MsgPort_DisposeLocal(&port);
    });
    while (peerLoop.load() == nullptr) std::this_thread::yield();
    if (!peerReady.load()) peer.join();  // the thread ends at once without its port
    ASSERT_TRUE(peerReady.load());

    QWidget window;
    window.show();
    int ticks = 0;
    RunLoopTimer *ticker = RunLoop_AddTimer(nullptr, nullptr, 0.005, 0.005, countTick, &ticks);
    int sendResult = -1;
    std::string reply;
    int ticksDuringSend = -1;
    double waited = -1;
    QTimer::singleShot(50, [&] {
        MsgRemotePort *remote = MsgPort_OpenRemote("qtloop.peer");
        void *data = nullptr;
        size_t nBytes = 0;
        int before = ticks;
        double start = RunLoop_Now();
        sendResult =
            MsgPort_Send(remote, 1, "abc", 3, 5, 5, "com.tavix.test.Reply", &data, &nBytes);
        waited = RunLoop_Now() - start;
        ticksDuringSend = ticks - before;
        if (data != nullptr) reply.assign((const char *)data, nBytes);
        free(data);
        MsgPort_CloseRemote(&remote);
        int seen = ticks;
        // The default mode goes on once the private run is over.
        QTimer *watch = new QTimer(&window);
        QObject::connect(watch, &QTimer::timeout, [&ticks, seen] {
            if (ticks > seen) QCoreApplication::exit(0);
        });
        watch->start(5);
    });
    ExecGuard guard;
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(sendResult, kMsgPortSuccess);
    EXPECT_EQ(reply, "cba");
    EXPECT_EQ(ticksDuringSend, 0);
    EXPECT_LT(waited, 2.0);
    RunLoop_DisposeTimer(&ticker);
    RunLoop_Stop(peerLoop.load());
    peer.join();
}

// Attaching needs the application's thread; detaching twice is harmless.
TEST_F(PlatQtLoop, AttachOnlyOnTheApplicationThread) {
    PlatQtLoop_Detach();
    int fromOtherThread = -1;
    std::thread([&] { fromOtherThread = PlatQtLoop_Attach(); }).join();
    EXPECT_EQ(fromOtherThread, 0);
    EXPECT_EQ(PlatQtLoop_IsAttached(), 0);
    PlatQtLoop_Detach();
    EXPECT_EQ(PlatQtLoop_Attach(), 1);
}

namespace {

void detachAndCount(void *userData) {
    ++*(int *)userData;
    PlatQtLoop_Detach();
}

}  // namespace

// A run-loop callback served from Qt may detach the bridge it is served
// by; after that the run loop's work waits until it is attached again.
TEST_F(PlatQtLoop, DetachFromInsideAPass) {
    int detached = 0, later = 0;
    RunLoop_PerformOnMain(detachAndCount, &detached);
    bool attachedAfter = true;
    QTimer::singleShot(50, [&] {
        attachedAfter = PlatQtLoop_IsAttached() != 0;
        RunLoop_PerformOnMain(countPerformAndQuit, &later);
        // Not served while detached: Qt's timer ends the run instead.
        QTimer::singleShot(100, [] { QCoreApplication::exit(0); });
    });
    ExecGuard guard;
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(detached, 1);
    EXPECT_FALSE(attachedAfter);
    EXPECT_EQ(later, 0);
    ASSERT_EQ(PlatQtLoop_Attach(), 1);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(later, 1) << "served once attached again";
}

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const char *tmp = getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/tavix-qtloop-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    char *folder = mkdtemp(name.data());
    if (folder == nullptr) return 2;
    setenv("TAVIX_PORT_DIR", folder, 1);
    RunLoop_SetMain(RunLoop_Current());
    int rc;
    {
        QApplication app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    std::string cleanup = std::string("rm -rf '") + folder + "'";
    if (system(cleanup.c_str()) != 0) rc = rc != 0 ? rc : 3;
    return rc;
}
