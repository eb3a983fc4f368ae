// A fake input method for the server's tests: it owns the input method's
// port of this process ("com.tavix.IMClient" and our pid), served by a
// thread with a run loop of its own, so that the server on the test's
// thread can ask it and wait; it answers each request code with bytes the
// test sets (or holds the answer back until released), records every
// message it receives, and posts to the server in the input method's
// envelope.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RunLoop;

class FakeIMClient {
public:
    struct Message {
        int32_t code;
        std::vector<unsigned char> data;
    };

    FakeIMClient() = default;
    ~FakeIMClient();
    FakeIMClient(const FakeIMClient &) = delete;
    FakeIMClient &operator=(const FakeIMClient &) = delete;

    // Starts serving the port; false when it cannot be made.
    bool start();
    // Stops serving and closes the port.
    void stop();

    const std::string &portName() const { return m_portName; }

    // The answer to a request with code (bytes, possibly none).
    void setReply(int32_t code, const std::vector<unsigned char> &bytes);
    // Requests with code get no answer until release() (or 10 s).
    void holdReplies(int32_t code);
    void release();

    // Messages received so far, in order.
    std::vector<Message> received();
    // Waits (bounded) until at least count messages came; false on time-out.
    bool waitReceived(size_t count, double seconds = 5);

    // Posts code with payload to the server in the envelope of senderName
    // (default: our port's name). True when it was sent.
    bool post(int32_t code, const void *payload = nullptr, size_t nBytes = 0,
              const char *senderName = nullptr);

private:
    static void onRequest(int32_t code, const void *data, size_t nBytes, int peerPid,
                          void **replyData, size_t *replyBytes, void *userData);
    void serve();

    std::string m_portName;
    std::thread m_thread;
    RunLoop *m_loop = nullptr;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_state = 0;  // 0 starting, 1 serving, 2 failed, 3 stopping
    bool m_released = false;
    std::map<int32_t, std::vector<unsigned char>> m_replies;
    std::map<int32_t, bool> m_held;
    std::vector<Message> m_received;
};

// Payload helpers.
std::vector<unsigned char> FakeBytesOfInt32(int32_t value);
std::vector<unsigned char> FakeBytesOfInt64Pair(int64_t first, int64_t second);
std::vector<unsigned char> FakeBytesOfUnits(const std::u16string &text, bool withNul);
