// The process-local relay: order, bounds, senders on other threads, and
// sends to a relay that is gone.
#include "platform/LocalRelay.h"
#include "platform/MsgPort.h"
#include "platform/RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// One entry goes into each vector per message, so the same index in both describes the same
// message. There is no lock: the tests read these on the thread that runs the loop.
struct Received {
    std::vector<int32_t> ids;
    std::vector<int> values;
};

void collect(int32_t msgId, const void *data, size_t nBytes, void *userData) {
    Received *r = static_cast<Received *>(userData);
    r->ids.push_back(msgId);
    int value = -1;
    // A payload of another size is recorded as -1, a value the ordering test never sends, so it
    // shows up as a mismatch there.
    if (nBytes == sizeof value) {
        memcpy(&value, data, sizeof value);
    }
    r->values.push_back(value);
}

// Runs the loop until `n` messages arrived or ten seconds passed.
void runUntil(const Received &r, size_t n) {
    // The deadline turns a lost message into a failed size check in the caller instead of a hang.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (r.ids.size() < n && std::chrono::steady_clock::now() < until) {
        RunLoop_RunInMode(nullptr, nullptr, 0.01, true);
    }
}

TEST(LocalRelay, DeliversInOrderFromAnotherThread) {
    Received r;
    LocalRelay *relay = LocalRelay_Create("Relay_Order", collect, &r, nullptr, kRunLoopCommonMode);
    ASSERT_NE(relay, nullptr);
    const int n = 2000;  // more than the queue holds: the sender waits for room
    std::thread sender([] {
        for (int i = 0; i < n; i++) {
            // A failed assertion here returns from the lambda alone; the test then fails on the
            // number of values received.
            ASSERT_EQ(LocalRelay_Send("Relay_Order", 7, &i, sizeof i, 5.0), kMsgPortSuccess);
        }
    });
    // The loop has to run before the join. With the queue full the sender waits for room, and
    // joining first would leave nobody to drain it until the send times out.
    runUntil(r, n);
    sender.join();
    ASSERT_EQ(r.values.size(), (size_t)n);
    for (int i = 0; i < n; i++) {
        ASSERT_EQ(r.values[i], i);
    }
    LocalRelay_Dispose(&relay);
    EXPECT_EQ(relay, nullptr);
}

TEST(LocalRelay, FullQueueTimesOutAndGoneRelayIsInvalid) {
    Received r;
    LocalRelay *relay = LocalRelay_Create("Relay_Full", collect, &r, nullptr, nullptr);
    ASSERT_NE(relay, nullptr);
    EXPECT_EQ(LocalRelay_Create("Relay_Full", collect, &r, nullptr, nullptr), nullptr);
    int value = 1;
    // The loop is not run here, so nothing drains and these sends fill the queue exactly, each
    // with a zero timeout.
    for (int i = 0; i < kLocalRelayCapacity; i++) {
        ASSERT_EQ(LocalRelay_Send("Relay_Full", 1, &value, sizeof value, 0), kMsgPortSuccess);
    }
    // The owner's own thread is never made to wait for room.
    EXPECT_EQ(LocalRelay_Send("Relay_Full", 1, &value, sizeof value, 5.0), kMsgPortSendTimeout);
    int rc = 0;
    std::thread other([&] { rc = LocalRelay_Send("Relay_Full", 1, &value, sizeof value, 0.05); });
    other.join();
    EXPECT_EQ(rc, kMsgPortSendTimeout);

    // A sender waiting for room when the relay goes away fails at once.
    std::thread waiting([&] { rc = LocalRelay_Send("Relay_Full", 1, &value, sizeof value, 30); });
    // Yielding does not guarantee that the other thread has begun its send, so the dispose may
    // come first; the check on rc holds in either order.
    std::this_thread::yield();
    LocalRelay_Dispose(&relay);
    waiting.join();
    EXPECT_TRUE(rc == kMsgPortInvalid || rc == kMsgPortSendTimeout) << rc;
    EXPECT_EQ(LocalRelay_Send("Relay_Full", 1, &value, sizeof value, 0), kMsgPortInvalid);
    EXPECT_EQ(LocalRelay_Send("Never_Made", 1, nullptr, 0, 0), kMsgPortInvalid);
    // One byte over the limit. The same unknown name gave kMsgPortInvalid with an empty payload,
    // so the expected transport error shows that size is judged before the name.
    char big[kLocalRelayMaxBytes + 1] = {};
    EXPECT_EQ(LocalRelay_Send("Never_Made", 1, big, sizeof big, 0), kMsgPortTransportError);
    RunLoop_RunInMode(nullptr, nullptr, 0, false);
    EXPECT_TRUE(r.ids.empty());
}

void disposeInCallback(int32_t, const void *, size_t, void *userData) {
    LocalRelay **relay = static_cast<LocalRelay **>(userData);
    LocalRelay_Dispose(relay);
}

TEST(LocalRelay, CallbackMayDisposeItsRelay) {
    static LocalRelay *relay;
    relay = LocalRelay_Create("Relay_Self", disposeInCallback, &relay, nullptr, nullptr);
    ASSERT_NE(relay, nullptr);
    ASSERT_EQ(LocalRelay_Send("Relay_Self", 1, nullptr, 0, 0), kMsgPortSuccess);
    // This second message is still queued when the first one's callback disposes the relay, so the
    // pass below has to cope with losing the relay midway.
    ASSERT_EQ(LocalRelay_Send("Relay_Self", 2, nullptr, 0, 0), kMsgPortSuccess);
    RunLoop_RunInMode(nullptr, nullptr, 0, false);
    EXPECT_EQ(relay, nullptr);
}

}  // namespace
