// MainThreadGate: queued calls to the Qt main thread that a closing gate
// releases. See MainThreadGate.h.
#include "pdfreader/MainThreadGate.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

struct MainThreadGate::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
};

namespace {

// One queued call; guarded by the gate's mutex.
struct Slot {
    std::function<void()> work;
    bool done = false;       // the work ran
    bool abandoned = false;  // the requester stopped waiting: skip the work
};

}  // namespace

MainThreadGate::MainThreadGate() : m_shared(std::make_shared<Shared>()) {}

MainThreadGate::~MainThreadGate() { close(); }

bool MainThreadGate::run(std::function<void()> work, bool wait) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !work || isClosed()) return false;
    if (QThread::currentThread() == app->thread()) {
        work();
        return true;
    }
    auto slot = std::make_shared<Slot>();
    slot->work = std::move(work);
    std::shared_ptr<Shared> shared = m_shared;
    QMetaObject::invokeMethod(
        app,
        [shared, slot] {
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                if (slot->abandoned || shared->closed) return;
            }
            slot->work();
            std::lock_guard<std::mutex> lock(shared->mutex);
            slot->done = true;
            shared->changed.notify_all();
        },
        Qt::QueuedConnection);
    if (!wait) return true;
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->changed.wait(lock, [&] { return slot->done || shared->closed; });
    if (!slot->done) slot->abandoned = true;
    return slot->done;
}

bool MainThreadGate::runUntilDone(std::function<void(std::function<void()> done)> work) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !work || isClosed() || QThread::currentThread() == app->thread()) return false;
    auto slot = std::make_shared<Slot>();
    std::shared_ptr<Shared> shared = m_shared;
    QMetaObject::invokeMethod(
        app,
        [shared, slot, work = std::move(work)] {
            {
                std::lock_guard<std::mutex> lock(shared->mutex);
                if (slot->abandoned || shared->closed) return;
            }
            work([shared, slot] {
                std::lock_guard<std::mutex> lock(shared->mutex);
                slot->done = true;
                shared->changed.notify_all();
            });
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->changed.wait(lock, [&] { return slot->done || shared->closed; });
    if (!slot->done) slot->abandoned = true;
    return slot->done;
}

void MainThreadGate::close() {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->closed = true;
    m_shared->changed.notify_all();
}

void MainThreadGate::reopen() {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    m_shared->closed = false;
}

bool MainThreadGate::isClosed() {
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->closed;
}
