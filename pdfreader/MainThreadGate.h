// MainThreadGate: runs work on the Qt main thread for a worker thread (the
// link thread, the HTTP server's threads) and lets the main thread release
// every worker that waits, before it waits for those workers itself.
//
// Without the release, a main thread that stops a server (joining its
// threads) while a handler waits for the main thread would hang for good.
// Work queued before the gate closed and run after it finds its requester
// gone and is skipped.
#pragma once

#include <functional>
#include <memory>

class MainThreadGate {
public:
    // Runs work on the main thread (the thread of the QCoreApplication).
    // With wait, returns once it ran: true; false when the gate is or gets
    // closed first, or there is no application (the work then never runs).
    // Called on the main thread itself, runs work at once.
    bool run(std::function<void()> work, bool wait);
    // Runs work on the main thread and waits until it calls the `done` it is
    // given, which it may do later from the main loop (for an answer that
    // comes as an event) rather than before it returns: true once done ran;
    // false when the gate is or gets closed first, or there is no
    // application. Work that never calls done holds the caller until the
    // gate closes. Not on the main thread (false there: it cannot wait).
    bool runUntilDone(std::function<void(std::function<void()> done)> work);
    // Releases every waiter and refuses new work until reopened.
    void close();
    void reopen();
    bool isClosed();

    MainThreadGate();
    ~MainThreadGate();  // closes
    MainThreadGate(const MainThreadGate &) = delete;
    MainThreadGate &operator=(const MainThreadGate &) = delete;

private:
    // Shared with the queued calls, which may run after the gate is gone.
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};
