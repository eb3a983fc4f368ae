// ReaderLink: the reader's port, its link thread and the posts to the main
// program. See ReaderLink.h.
//
// Hand-over to the main thread goes through a MainThreadGate, which
// ZRBN_Deinit closes before it waits for the link thread: a request that
// waits for the main thread is then released unanswered.
#include "pdfreader/ReaderLink.h"

#include "MapCommon/Dbg.h"
#include "controller/pdflink/PDFLink.h"
#include "pdfreader/MainThreadGate.h"
#include "pdfreader/ViewController.h"
#include "platform/MsgPort.h"
#include "platform/RunLoop.h"

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace pdfreader {

const char *const kReaderPortName = kPDFLinkReaderPortName;
const char *const kMainProgramPortName = kPDFLinkMainPortName;

namespace {

// Link state; the mutex guards every field but `thread` (main thread only).
struct LinkState {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;            // the link thread (joinable while started)
    RunLoop *loop = nullptr;       // the link thread's run loop
    MsgLocalPort *port = nullptr;  // link thread only
    bool started = false;          // ZRBN_Init ran and ZRBN_Deinit did not
    bool up = false;               // the port exists
    bool gaveUp = false;           // the thread ended without serving
};

LinkState &state() {
    static LinkState *s = new LinkState;  // never freed: the link thread may outlive statics
    return *s;
}

// Hands link requests to the main thread; closed by ZRBN_Deinit.
MainThreadGate &gate() {
    static MainThreadGate *g = new MainThreadGate;  // never freed, as the state
    return *g;
}

bool onMainThread(std::function<void()> work, bool wait) {
    return gate().run(std::move(work), wait);
}

// Runs work on the main thread and waits until it calls done: a request
// answered by the page, whose answer comes later from the main loop. The
// main thread never waits for the page in a loop of its own here, where
// the browser engine may hold the page's answer back until that wait ends.
bool untilAnswered(std::function<void(std::function<void()> done)> work) {
    return gate().runUntilDone(std::move(work));
}

void replyRange(std::optional<std::pair<long, long>> range, void **replyData, size_t *replyBytes) {
    // Not found travels as -1, -1: the low 32 bits of the largest integer.
    long long location = range ? range->first : LLONG_MAX;
    long long length = range ? range->second : LLONG_MAX;
    auto *block = static_cast<unsigned char *>(malloc(kPDFLinkRangeBytes));
    if (!block) return;
    PDFLink_PutRange(PDFLink_Low32(location), PDFLink_Low32(length), block);
    *replyData = block;
    *replyBytes = kPDFLinkRangeBytes;
}

void endOnLinkThread();

void portCallback(MsgLocalPort *, int32_t msgId, const void *data, size_t nBytes, int,
                  void **replyData, size_t *replyBytes, void *) {
    switch (msgId) {
        case ZRBN_MSG_GET_DOC_LIMITS:
        case ZRBN_MSG_GET_HILITE_RANGE: {
            // The answer lives in a block shared with the work, never on this
            // stack: a work released at quit may still finish after we left.
            struct Answer {
                bool haveController = false;
                std::optional<std::pair<long, long>> range;
            };
            auto answer = std::make_shared<Answer>();
            bool ran = untilAnswered([answer, msgId](std::function<void()> done) {
                ViewController *vc = ViewController::instance();
                if (!vc) return done();
                answer->haveController = true;
                auto take = [answer, done](std::optional<std::pair<long, long>> range) {
                    answer->range = range;
                    done();
                };
                if (msgId == ZRBN_MSG_GET_DOC_LIMITS)
                    vc->getDocLimits(take);
                else
                    vc->getHiliteRange(take);
            });
            if (ran && answer->haveController) replyRange(answer->range, replyData, replyBytes);
            break;
        }
        case ZRBN_MSG_GET_DOC_TEXT: {
            PDFLinkRange range;
            if (!PDFLink_GetRange(data, nBytes, &range)) break;
            struct Answer {
                bool haveText = false;
                std::string utf8;
            };
            auto answer = std::make_shared<Answer>();
            bool ran = untilAnswered([answer, range](std::function<void()> done) {
                ViewController *vc = ViewController::instance();
                if (!vc) return done();
                vc->getDocTextInRange(
                    range.location, range.length, [answer, done](std::optional<QString> text) {
                        if (text) {
                            answer->haveText = true;
                            answer->utf8 = PDFLink_UTF16ToUTF8(
                                reinterpret_cast<const unsigned short *>(text->utf16()),
                                size_t(text->size()));
                        }
                        done();
                    });
            });
            if (ran && answer->haveText && !answer->utf8.empty()) {
                if (void *block = malloc(answer->utf8.size())) {
                    memcpy(block, answer->utf8.data(), answer->utf8.size());
                    *replyData = block;
                    *replyBytes = answer->utf8.size();
                }
            }
            break;
        }
        case ZRBN_MSG_SET_HILITE: {
            PDFLinkRange range;
            if (!PDFLink_GetRange(data, nBytes, &range)) break;
            untilAnswered([range](std::function<void()> done) {
                ViewController *vc = ViewController::instance();
                if (!vc) return done();
                vc->setHiliteWithRange(range.location, range.length, done);
            });
            break;
        }
        case ZRBN_MSG_START_READ_MODE:
            onMainThread(
                [] {
                    if (ViewController *vc = ViewController::instance()) vc->startReadMode();
                },
                false);
            break;
        case ZRBN_MSG_FINISH_READ_MODE:
            untilAnswered([](std::function<void()> done) {
                ViewController *vc = ViewController::instance();
                if (!vc) return done();
                vc->finishReadMode(done);
            });
            break;
        case ZRBN_MSG_OPEN_PATH: {
            std::string path;
            bool valid = PDFLink_GetCString(data, nBytes, &path);
            // No data or a short path: the open panel. Bytes that are not
            // UTF-8: no path at all, nothing opens.
            bool haveData = data && nBytes > 0;
            if (haveData && !valid) break;
            onMainThread(
                [path] {
                    ViewController *vc = ViewController::instance();
                    if (!vc) return;
                    if (path.size() > size_t(kPDFLinkShortPathBytes))
                        vc->openPDFFromPathName(QString::fromStdString(path));
                    else
                        vc->openPDFWithUI();
                },
                true);
            break;
        }
        case ZRBN_MSG_OPEN_URL: {
            std::string url;
            PDFLink_GetCString(data, nBytes, &url);
            onMainThread(
                [url] {
                    if (ViewController *vc = ViewController::instance())
                        vc->openPDFFromURL(QString::fromStdString(url));
                },
                true);
            break;
        }
        case ZRBN_MSG_UNINSTALL:
            endOnLinkThread();
            Dbg1("ZRBN_UninstallMessagePort: Tavix interface deinitialized.\n");
            break;
        default:  // ping, navigator gone, main program quits, unknown ids
            break;
    }
}

// Closes the port and stops the link thread's loop; on the link thread.
void endOnLinkThread() {
    LinkState &s = state();
    MsgLocalPort *port;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        port = s.port;
        s.port = nullptr;
        s.up = false;
        s.changed.notify_all();
    }
    MsgPort_DisposeLocal(&port);
    RunLoop_Stop(RunLoop_Current());
}

void linkThreadBody() {
    LinkState &s = state();
    RunLoop *loop = RunLoop_Current();
    MsgLocalPort *port =
        loop ? MsgPort_CreateLocal(kReaderPortName, portCallback, nullptr, loop, nullptr) : nullptr;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        // Without the port the thread ends at once and its loop with it, so
        // the loop is not left behind for ZRBN_Deinit to post to.
        s.loop = port != nullptr ? loop : nullptr;
        s.port = port;
        s.up = port != nullptr;
        s.gaveUp = port == nullptr;
        s.changed.notify_all();
    }
    if (!port) {
        Dbg1("[Failed] ZRBN_InstallMessagePort: failed to initialize Tavix interface module.\n");
        return;
    }
    Dbg1("ZRBN_InstallMessagePort: Tavix interface module initialized.\n");
    RunLoop_Run();
    // Ended by message 101 or by ZRBN_Deinit; either way the port is gone.
    std::lock_guard<std::mutex> lock(s.mutex);
    s.loop = nullptr;
    s.gaveUp = true;
    s.changed.notify_all();
}

void stopFromAnyThread(void *) { endOnLinkThread(); }

}  // namespace

bool ZRBN_Init(ViewController *controller) {
    LinkState &s = state();
    if (!controller) return false;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.started) return false;
        s.started = true;
        s.up = false;
        s.gaveUp = false;
    }
    gate().reopen();
    try {
        s.thread = std::thread(linkThreadBody);
    } catch (...) {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.started = false;
        return false;
    }
    return true;
}

bool ZRBN_IsUp() {
    LinkState &s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.up;
}

bool ZRBN_WaitUntilReady(double seconds) {
    LinkState &s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    if (!s.started) return false;
    s.changed.wait_for(lock, std::chrono::duration<double>(seconds),
                       [&] { return s.up || s.gaveUp; });
    return s.up;
}

void ZRBN_PostToTavix(int32_t msgId, const void *data, size_t nBytes) {
    if (!ZRBN_IsUp()) return;
    MsgRemotePort *remote = MsgPort_OpenRemoteWithin(kMainProgramPortName, 0);
    if (!remote) {
        Dbg1("ZRBN_PostToTavix: Tavix is not runing.\n");
        return;
    }
    Dbg1("ZRBN_PostToTavix: Tavix is runing.\n");
    MsgPort_Send(remote, msgId, data, nBytes, kPDFLinkPostSeconds, kPDFLinkPostSeconds, nullptr,
                 nullptr, nullptr);
    MsgPort_CloseRemote(&remote);
}

void ObjC_speakText(const std::string &utf8Text) {
    if (utf8Text.empty()) return;
    ZRBN_PostToTavix(ZRBN_MSG_SPEAK, utf8Text.data(), utf8Text.size());
}

void ObjC_stopSpeak() { ZRBN_PostToTavix(ZRBN_MSG_STOP_SPEAK, nullptr, 0); }

void ZRBN_Deinit() {
    LinkState &s = state();
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!s.started) return;
    }
    ZRBN_PostToTavix(ZRBN_MSG_UNINSTALL, nullptr, 0);
    {
        // Release a link thread that waits for this (the main) thread.
        gate().close();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.loop) RunLoop_Perform(s.loop, nullptr, stopFromAnyThread, nullptr);
    }
    if (s.thread.joinable()) s.thread.join();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.started = false;
    s.up = false;
    s.loop = nullptr;
}

}  // namespace pdfreader
