// Local relay: see LocalRelay.h.
#include "platform/LocalRelay.h"

#include "platform/MsgPort.h"
#include "platform/RunLoop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Message {
    int32_t msgId;
    std::vector<unsigned char> bytes;
};

// The part of a relay that senders may still hold while the owner disposes
// it; freed when the last holder lets go.
struct Core {
    std::mutex lock;
    std::condition_variable room;       // signalled when a message is taken or the relay closes
    std::deque<Message> queue;          // guarded by lock
    bool closed = false;                // guarded by lock
    int wakeFd = -1;                    // eventfd the loop watches
    std::thread::id ownerThread;        // the loop's thread: never waits for room
    LocalRelayFunc callback = nullptr;  // set at creation, never changed
    void *userData = nullptr;
    ~Core() {
        if (wakeFd >= 0) {
            close(wakeFd);
        }
    }
};

}  // namespace

struct LocalRelay {
    std::string name;
    std::shared_ptr<Core> core;
    RunLoopSource *source = nullptr;
};

static struct {
    std::mutex lock;                                     // guards names
    std::map<std::string, std::shared_ptr<Core>> names;  // live relays by name
} s;

static bool validName(const char *name) {
    if (name == nullptr) {
        return false;
    }
    size_t nBytes = strlen(name);
    return nBytes > 0 && nBytes <= kMsgPortMaxNameBytes;
}

// Delivers one message per wake-up and keeps the descriptor readable while
// more wait, so that a callback running the loop again gets the next one in
// its nested run, just as when it arrives later.
static void onWake(RunLoopSource *, int fd, unsigned, void *userData) {
    std::shared_ptr<Core> core = static_cast<LocalRelay *>(userData)->core;
    uint64_t count;
    // Non-blocking: a nested run may already have taken what woke us.
    while (read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    Message message;
    {
        std::lock_guard<std::mutex> hold(core->lock);
        if (core->closed || core->queue.empty()) {
            return;
        }
        message = std::move(core->queue.front());
        core->queue.pop_front();
        if (!core->queue.empty()) {
            uint64_t one = 1;
            (void)!write(fd, &one, sizeof one);
        }
    }
    core->room.notify_all();
    static const unsigned char empty = 0;
    core->callback(message.msgId, message.bytes.empty() ? &empty : message.bytes.data(),
                   message.bytes.size(), core->userData);
}

LocalRelay *LocalRelay_Create(const char *name, LocalRelayFunc callback, void *userData,
                              RunLoop *loop, const char *mode) {
    if (!validName(name) || callback == nullptr) {
        return nullptr;
    }
    auto core = std::make_shared<Core>();
    core->callback = callback;
    core->userData = userData;
    core->ownerThread = std::this_thread::get_id();
    core->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (core->wakeFd < 0) {
        return nullptr;
    }
    std::unique_ptr<LocalRelay> relay(new LocalRelay);
    relay->name = name;
    relay->core = core;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        if (s.names.count(relay->name) != 0) {
            return nullptr;
        }
        relay->source =
            RunLoop_AddFd(loop, mode, core->wakeFd, kRunLoopReadable, onWake, relay.get());
        if (relay->source == nullptr) {
            return nullptr;
        }
        s.names[relay->name] = core;
    }
    return relay.release();
}

void LocalRelay_Dispose(LocalRelay **relay) {
    if (relay == nullptr || *relay == nullptr) {
        return;
    }
    LocalRelay *r = *relay;
    *relay = nullptr;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        auto it = s.names.find(r->name);
        if (it != s.names.end() && it->second == r->core) {
            s.names.erase(it);
        }
    }
    {
        std::lock_guard<std::mutex> hold(r->core->lock);
        r->core->closed = true;
        r->core->queue.clear();
    }
    r->core->room.notify_all();
    RunLoop_DisposeSource(&r->source);
    delete r;
}

int LocalRelay_Send(const char *name, int32_t msgId, const void *data, size_t nBytes,
                    double timeoutSeconds) {
    if (nBytes > kLocalRelayMaxBytes || (data == nullptr && nBytes > 0)) {
        return kMsgPortTransportError;
    }
    if (!validName(name)) {
        return kMsgPortInvalid;
    }
    std::shared_ptr<Core> core;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        auto it = s.names.find(name);
        if (it == s.names.end()) {
            return kMsgPortInvalid;
        }
        core = it->second;
    }
    Message message;
    message.msgId = msgId;
    message.bytes.assign(static_cast<const unsigned char *>(data),
                         static_cast<const unsigned char *>(data) + nBytes);
    std::unique_lock<std::mutex> hold(core->lock);
    if (core->queue.size() >= kLocalRelayCapacity) {
        // The owner's thread empties the queue; waiting there would never end.
        if (std::this_thread::get_id() == core->ownerThread || !(timeoutSeconds > 0)) {
            return core->closed ? kMsgPortInvalid : kMsgPortSendTimeout;
        }
        auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(timeoutSeconds));
        core->room.wait_until(hold, deadline, [&] {
            return core->closed || core->queue.size() < kLocalRelayCapacity;
        });
    }
    if (core->closed) {
        return kMsgPortInvalid;
    }
    if (core->queue.size() >= kLocalRelayCapacity) {
        return kMsgPortSendTimeout;
    }
    core->queue.push_back(std::move(message));
    uint64_t one = 1;
    // The counter only wakes the loop; a full counter still leaves it readable.
    (void)!write(core->wakeFd, &one, sizeof one);
    return kMsgPortSuccess;
}
