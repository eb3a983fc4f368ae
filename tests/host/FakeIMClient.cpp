// The fake input method of the server's tests.
#include "tests/host/FakeIMClient.h"

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "host/imlink/IMCS.h"
#include "platform/RunLoop.h"

// Joins the serving thread if it still runs, since destroying a joinable std::thread ends the
// program.
FakeIMClient::~FakeIMClient() { stop(); }

// Blocks until serve() has reported on its own thread whether the port exists. After a failure the
// ended thread stays joinable until stop() joins it.
bool FakeIMClient::start() {
    char name[64];
    if (!IMFmt_ClientPortName(getpid(), name, sizeof name)) return false;
    m_portName = name;
    m_state = 0;
    m_thread = std::thread([this] { serve(); });
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_state != 0; });
    return m_state == 1;
}

void FakeIMClient::serve() {
    IMCSLocalPort *port = IMCS_InstallLocalPortForName(m_portName.c_str(), onRequest, this);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the same lock and before the state, so once start() returns, stop() has a loop
        // to stop.
        m_loop = RunLoop_Current();
        m_state = port != nullptr ? 1 : 2;
    }
    m_changed.notify_all();
    if (port == nullptr) return;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_state == 3) break;
        }
        // Each run lasts at most 1 s, so state 3 is noticed even when RunLoop_Stop comes between
        // the check above and this call.
        RunLoop_RunInMode(nullptr, nullptr, 1.0, false);
    }
    IMCS_DisposeLocalPort(&port);
}

void FakeIMClient::stop() {
    if (!m_thread.joinable()) return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_state = 3;
        // Frees an onRequest() still holding its answer, which would otherwise delay the join by
        // up to 10 s.
        m_released = true;
    }
    m_changed.notify_all();
    if (m_loop != nullptr) RunLoop_Stop(m_loop);
    m_thread.join();
}

void FakeIMClient::onRequest(int32_t code, const void *data, size_t nBytes, int, void **replyData,
                             size_t *replyBytes, void *userData) {
    FakeIMClient *self = (FakeIMClient *)userData;
    std::unique_lock<std::mutex> lock(self->m_mutex);
    // Recorded before any hold, so waitReceived() can see a request whose answer is still held
    // back.
    self->m_received.push_back(
        {code, std::vector<unsigned char>((const unsigned char *)data,
                                          (const unsigned char *)data + nBytes)});
    self->m_changed.notify_all();
    if (self->m_held[code])
        self->m_changed.wait_for(lock, std::chrono::seconds(10),
                                 [self] { return self->m_released; });
    // Looked up after the hold, during which the wait gives up the mutex, so a setReply() made
    // meanwhile decides the answer. With no bytes set, the reply outputs stay untouched.
    auto reply = self->m_replies.find(code);
    if (reply == self->m_replies.end() || reply->second.empty()) return;
    *replyData = malloc(reply->second.size());
    memcpy(*replyData, reply->second.data(), reply->second.size());
    *replyBytes = reply->second.size();
}

void FakeIMClient::setReply(int32_t code, const std::vector<unsigned char> &bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_replies[code] = bytes;
}

void FakeIMClient::holdReplies(int32_t code) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held[code] = true;
    m_released = false;
}

// Ends the hold for all codes at once; a later hold needs a new holdReplies(), which also resets
// the shared flag.
void FakeIMClient::release() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_released = true;
        m_held.clear();
    }
    m_changed.notify_all();
}

std::vector<FakeIMClient::Message> FakeIMClient::received() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

// The count covers everything since construction, as m_received is never cleared; messages already
// there satisfy it at once.
bool FakeIMClient::waitReceived(size_t count, double seconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::duration<double>(seconds),
                              [this, count] { return m_received.size() >= count; });
}

bool FakeIMClient::post(int32_t code, const void *payload, size_t nBytes, const char *senderName) {
    std::vector<unsigned char> envelope;
    const char *name = senderName != nullptr ? senderName : m_portName.c_str();
    if (!IMFmt_BuildEnvelope(name, payload, nBytes, &envelope)) return false;
    return IMCS_Post(kIMServerPortName, code, envelope.data(), envelope.size(), kIMSendTimeout) ==
           1;
}

std::vector<unsigned char> FakeBytesOfInt32(int32_t value) {
    std::vector<unsigned char> bytes(4);
    memcpy(bytes.data(), &value, 4);
    return bytes;
}

// In native byte order: first fills bytes 0 to 7, second bytes 8 to 15.
std::vector<unsigned char> FakeBytesOfInt64Pair(int64_t first, int64_t second) {
    std::vector<unsigned char> bytes(16);
    memcpy(bytes.data(), &first, 8);
    memcpy(bytes.data() + 8, &second, 8);
    return bytes;
}

// Two bytes per unit: "ab" gives 4 bytes, or 6 with the NUL. Empty text without it gives an empty
// vector.
std::vector<unsigned char> FakeBytesOfUnits(const std::u16string &text, bool withNul) {
    std::u16string units = text;
    if (withNul) units.push_back(0);
    std::vector<unsigned char> bytes(units.size() * 2);
    if (!units.empty()) memcpy(bytes.data(), units.data(), bytes.size());
    return bytes;
}
