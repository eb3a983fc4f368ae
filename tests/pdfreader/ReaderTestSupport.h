// Test support for the reader's controller and link tests: a fake page
// (scripted answers to the controller's script calls), a fake main
// program's port, a sender on a thread of its own, and waiting on events
// with a deadline. Main thread only unless said otherwise.
#pragma once

#include "controller/pdflink/PDFLink.h"
#include "platform/MsgPort.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Runs the main thread's events until cond() holds or `ms` passed; cond().
inline bool waitFor(const std::function<bool()> &cond, int ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!cond() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return cond();
}

// The page as the controller sees it: an answer per script (by exact
// text), every script recorded.
struct FakePage {
    std::map<QString, QString> answers;
    std::vector<QString> scripts;
    std::function<void(const QString &)> onScript;  // runs before answering
    std::optional<QString> operator()(const QString &script) {
        scripts.push_back(script);
        if (onScript) onScript(script);
        auto it = answers.find(script);
        if (it == answers.end()) return std::nullopt;
        return it->second;
    }
};

// One request to a port from a thread of its own, while the main thread
// keeps serving its events (the reader hands requests to it).
struct PortReply {
    int status = -99;
    bool hasReply = false;
    std::string bytes;
};

inline PortReply askPort(const char *portName, int32_t msgId, const std::string &data,
                         bool withData = true) {
    PortReply result;
    bool done = false;
    std::thread sender([&] {
        MsgRemotePort *port = MsgPort_OpenRemote(portName);
        void *reply = nullptr;
        size_t nBytes = 0;
        if (port) {
            result.status =
                MsgPort_Send(port, msgId, withData ? data.data() : nullptr,
                             withData ? data.size() : 0, 5, 15, "test.reply", &reply, &nBytes);
            MsgPort_CloseRemote(&port);
        }
        if (reply) {
            result.hasReply = true;
            result.bytes.assign(static_cast<char *>(reply), nBytes);
            free(reply);
        }
        QMetaObject::invokeMethod(
            qApp, [&] { done = true; }, Qt::QueuedConnection);
    });
    waitFor([&] { return done; }, 30000);
    sender.join();
    return result;
}

inline std::string rangeBytes(int32_t location, int32_t length) {
    unsigned char block[kPDFLinkRangeBytes];
    PDFLink_PutRange(location, length, block);
    return std::string(reinterpret_cast<char *>(block), sizeof block);
}

// The main program's port, recording what the reader posts.
class FakeMainProgram {
public:
    struct Message {
        int32_t id;
        std::string bytes;
    };
    FakeMainProgram() {
        m_port = MsgPort_CreateLocal(kPDFLinkMainPortName, callback, this, nullptr, nullptr);
    }
    ~FakeMainProgram() { MsgPort_DisposeLocal(&m_port); }
    bool ok() const { return m_port != nullptr; }
    std::vector<Message> received;

private:
    static void callback(MsgLocalPort *, int32_t id, const void *data, size_t nBytes, int, void **,
                         size_t *, void *self) {
        static_cast<FakeMainProgram *>(self)->received.push_back(
            {id, std::string(static_cast<const char *>(data), nBytes)});
    }
    MsgLocalPort *m_port = nullptr;
};
