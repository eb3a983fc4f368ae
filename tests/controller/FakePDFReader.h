// A stand-in for the PDF reader's side of the link: the port
// "com.pdfviewer.tavix" served by a thread of its own (as the reader serves
// it), recording every message and answering the asks from a document text
// and a highlight the test sets, or with replies the test scripts.
#pragma once

#include "controller/pdflink/PDFLink.h"
#include "platform/MsgPort.h"
#include "platform/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakePDFReader {
public:
    struct Message {
        int32_t id;
        std::vector<unsigned char> data;
    };

    FakePDFReader() {
        std::promise<bool> up;
        std::future<bool> ready = up.get_future();
        m_thread = std::thread([this, &up] {
            m_loop = RunLoop_Current();
            MsgLocalPort *port =
                MsgPort_CreateLocal(kPDFLinkReaderPortName, callback, this, nullptr, nullptr);
            up.set_value(port != nullptr);
            if (port) {
                while (!m_quit) RunLoop_RunInMode(nullptr, nullptr, kRunLoopForever, false);
                MsgPort_DisposeLocal(&port);
            }
        });
        m_up = ready.get();
    }
    ~FakePDFReader() {
        m_quit = true;
        RunLoop_Stop(m_loop);
        m_thread.join();
    }
    bool up() const { return m_up; }

    // The document the asks are answered from (UTF-8 text), and the highlight.
    void setDocument(const std::u16string &text, int hiliteStart, int hiliteEnd) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text = text;
        m_hilite = {hiliteStart, hiliteEnd - hiliteStart};
    }
    // A fixed reply to id instead of the document's answer (an empty block:
    // no reply).
    void scriptReply(int32_t id, const std::vector<unsigned char> &reply) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_scripted[id] = reply;
    }

    // Runs hook once, on the reader's thread, when the first message with id
    // arrives and before it is answered: what the user does while the main
    // program waits for the reader.
    void onFirst(int32_t id, std::function<void()> hook) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hookId = id;
        m_hook = std::move(hook);
    }
    std::vector<Message> messages() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_messages;
    }
    std::vector<int32_t> ids() {
        std::vector<int32_t> out;
        for (const Message &m : messages()) out.push_back(m.id);
        return out;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.clear();
    }
    // Waits (up to 10 s) until a message with id has arrived.
    bool waitFor(int32_t id) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_arrived.wait_for(lock, std::chrono::seconds(10), [&] {
            for (const Message &m : m_messages)
                if (m.id == id) return true;
            return false;
        });
    }

    static std::vector<unsigned char> range(int32_t location, int32_t length) {
        std::vector<unsigned char> block(kPDFLinkRangeBytes);
        PDFLink_PutRange(location, length, block.data());
        return block;
    }

private:
    static void callback(MsgLocalPort *, int32_t id, const void *data, size_t nBytes, int,
                         void **replyData, size_t *replyBytes, void *userData) {
        FakePDFReader *self = static_cast<FakePDFReader *>(userData);
        std::vector<unsigned char> reply;
        std::function<void()> hook;
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            if (self->m_hook && id == self->m_hookId) {
                hook = std::move(self->m_hook);
                self->m_hook = nullptr;
            }
        }
        if (hook) hook();
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            const unsigned char *bytes = static_cast<const unsigned char *>(data);
            self->m_messages.push_back({id, std::vector<unsigned char>(bytes, bytes + nBytes)});
            auto scripted = self->m_scripted.find(id);
            if (scripted != self->m_scripted.end()) {
                reply = scripted->second;
            } else {
                reply = self->answer(id, data, nBytes);
            }
        }
        self->m_arrived.notify_all();
        if (!reply.empty()) {
            *replyData = std::malloc(reply.size());
            std::memcpy(*replyData, reply.data(), reply.size());
            *replyBytes = reply.size();
        }
    }

    // The reader's answers over the document (called with the lock held).
    std::vector<unsigned char> answer(int32_t id, const void *data, size_t nBytes) {
        PDFLinkRange r;
        switch (id) {
            case ZRBN_MSG_GET_DOC_LIMITS:
                return range(0, static_cast<int32_t>(m_text.size()));
            case ZRBN_MSG_GET_HILITE_RANGE:
                return range(m_hilite.location, m_hilite.length);
            case ZRBN_MSG_GET_DOC_TEXT: {
                if (!PDFLink_GetRange(data, nBytes, &r) || r.location < 0 || r.length < 0)
                    return {};
                size_t from = std::min(static_cast<size_t>(r.location), m_text.size());
                size_t to = std::min(from + static_cast<size_t>(r.length), m_text.size());
                std::string utf8 = PDFLink_UTF16ToUTF8(
                    reinterpret_cast<const unsigned short *>(m_text.data()) + from, to - from);
                return std::vector<unsigned char>(utf8.begin(), utf8.end());
            }
            case ZRBN_MSG_SET_HILITE:
                if (PDFLink_GetRange(data, nBytes, &r)) m_hilite = r;
                return {};
            default:
                return {};
        }
    }

    std::thread m_thread;
    RunLoop *m_loop = nullptr;
    bool m_up = false;
    std::atomic<bool> m_quit{false};
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<Message> m_messages;
    std::map<int32_t, std::vector<unsigned char>> m_scripted;
    std::u16string m_text;
    PDFLinkRange m_hilite{0, 0};
    int32_t m_hookId = -1;
    std::function<void()> m_hook;
};
