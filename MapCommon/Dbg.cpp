// Debug trace client: formats diagnostic lines and sends each as one message
// to the trace window's port. See Dbg.h for the wire form.
#include "MapCommon/Dbg.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "MapCommon/UCS2Printf.h"
#include "platform/MsgPort.h"
#include "platform/MsgPortFrame.h"
#include "platform/PlatProcess.h"

static const char kTracePortName[] = "com.ZETTREL.DBG";
static const char kTraceWindowName[] = "ZETTREL";
// A line goes out at once or not at all: no wait for a busy trace window.
static const double kSendTimeout = 0.0;  // seconds
static const unsigned short kByteOrderMark = 0xFEFF;

// Process-wide flags, all false at start. Any thread may run the set-up;
// two threads that race on it store the same values.
static std::atomic<bool> g_bInitialized{false};                 // set-up has run
static std::atomic<bool> g_bZettrelIsActiveOnFirstCall{false};  // trace port opened at set-up
static std::atomic<bool> g_bIsZettrel{false};                   // this process is the trace window

// Lines dropped since the process started because the window could not
// take them at once.
static std::atomic<unsigned long long> g_droppedLines{0};

// The connection to the trace window, kept from line to line (a connection
// per line would fill a stalled window's queue of new connections, and then
// every line would wait for it). Guarded by g_portMutex, as are the fields
// after it.
static std::mutex g_portMutex;
static MsgRemotePort *g_port = nullptr;             // null while none is open
static pid_t g_portPid = 0;                         // the process that opened it
static unsigned long long g_droppedUnreported = 0;  // dropped since the last notice

// Set while this thread formats or sends a line, so that an assertion inside
// the formatter or the port layer cannot recurse into another line.
static thread_local bool t_inOutput = false;

// Formatting rules of trace lines: %s is UTF-8, %S and %ls UTF-16, %@ a UTF-8
// description of an object.
static const UCS2PrintfRules kTraceRules = {kPrintfTextUTF8, kPrintfTextUTF16, kPrintfTextUTF16,
                                            kPrintfTextUTF8, 1};

void Bbg_Init() {
    if (g_bInitialized.load(std::memory_order_acquire)) return;

    {
        // One attempt, no wait: a window whose queue of new connections is
        // full runs all the same.
        std::lock_guard<std::mutex> lk(g_portMutex);
        if (g_port == nullptr) {
            g_port = MsgPort_OpenRemoteWithin(kTracePortName, 0);
            g_portPid = getpid();
        }
        if (g_port != nullptr || errno == EAGAIN) {
            g_bZettrelIsActiveOnFirstCall.store(true, std::memory_order_relaxed);
        }
    }

    char name[256];
    if (PlatProcess_GetName(name, sizeof name) && strcmp(name, kTraceWindowName) == 0) {
        g_bIsZettrel.store(true, std::memory_order_relaxed);
    }

    g_bInitialized.store(true, std::memory_order_release);
}

// Widens an ASCII format to UTF-16. Returns null for a format with a byte
// above 127, which cannot be read as ASCII, or when memory runs out.
static unsigned short *widenAsciiFormat(const char *format) {
    size_t nBytes = strlen(format);
    unsigned short *wide =
        static_cast<unsigned short *>(malloc((nBytes + 1) * sizeof(unsigned short)));
    if (wide == nullptr) return nullptr;
    for (size_t i = 0; i < nBytes; ++i) {
        unsigned char byte = static_cast<unsigned char>(format[i]);
        if (byte > 127) {
            free(wide);
            return nullptr;
        }
        wide[i] = byte;
    }
    wide[nBytes] = 0;
    return wide;
}

enum SendResult { kSent, kDropped, kNoWindow };

// Writes one message to the trace window without waiting, opening the
// connection when there is none; when the window went away (or restarted)
// tries once more on a new connection. Caller holds g_portMutex.
static SendResult sendNow(int channel, const void *data, size_t nBytes) {
    // A connection inherited through fork belongs to the parent; closing it
    // here would cut the parent's too, so it is only forgotten.
    if (g_port != nullptr && g_portPid != getpid()) g_port = nullptr;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (g_port == nullptr) {
            g_port = MsgPort_OpenRemoteWithin(kTracePortName, 0);
            if (g_port == nullptr) return errno == EAGAIN ? kDropped : kNoWindow;
            g_portPid = getpid();
        }
        int rc =
            MsgPort_Send(g_port, channel, data, nBytes, kSendTimeout, 0, nullptr, nullptr, nullptr);
        if (rc == kMsgPortSuccess) return kSent;
        if (rc == kMsgPortSendTimeout) {
            // Half a line longer than one record may have gone out; then the
            // connection is spoilt and the next line opens a new one.
            if (nBytes > kMsgFrameMaxChunkBytes && !MsgPort_IsValid(g_port)) {
                MsgPort_CloseRemote(&g_port);
            }
            return kDropped;
        }
        MsgPort_CloseRemote(&g_port);
    }
    return kNoWindow;
}

// A line in the external form (byte-order mark, then the units) from ASCII
// text; the caller frees it.
static unsigned short *externalAscii(const char *text, size_t *nBytes) {
    size_t nUnits = strlen(text);
    unsigned short *line =
        static_cast<unsigned short *>(malloc((nUnits + 1) * sizeof(unsigned short)));
    if (line == nullptr) return nullptr;
    line[0] = kByteOrderMark;
    for (size_t i = 0; i < nUnits; ++i) line[i + 1] = static_cast<unsigned char>(text[i]);
    *nBytes = (nUnits + 1) * sizeof(unsigned short);
    return line;
}

// Sends one formatted line, first telling the window how many lines were
// dropped since it last heard of it. A line that cannot go at once is
// counted and dropped; nothing is reported to the caller.
static void sendLine(int channel, const void *data, size_t nBytes) {
    std::lock_guard<std::mutex> lk(g_portMutex);
    if (g_droppedUnreported > 0) {
        char text[80];
        snprintf(text, sizeof text, "Dbg: %llu trace lines were dropped\n", g_droppedUnreported);
        size_t noticeBytes = 0;
        unsigned short *notice = externalAscii(text, &noticeBytes);
        if (notice != nullptr && sendNow(channel, notice, noticeBytes) == kSent) {
            g_droppedUnreported = 0;
        }
        free(notice);
    }
    if (sendNow(channel, data, nBytes) == kDropped) {
        ++g_droppedUnreported;
        g_droppedLines.fetch_add(1, std::memory_order_relaxed);
    }
}

unsigned long long Dbg_GetDroppedLineCount() {
    return g_droppedLines.load(std::memory_order_relaxed);
}

void Dbg_Output(int channel, const char *format, va_list arguments) {
    if (g_bIsZettrel.load(std::memory_order_relaxed) || format == nullptr || t_inOutput) return;
    t_inOutput = true;

    unsigned short *wideFormat = nullptr;
    unsigned short *line = nullptr;

    wideFormat = widenAsciiFormat(format);
    if (wideFormat == nullptr) goto done;

    {
        va_list counting;
        va_copy(counting, arguments);
        int nUnits = UCS2_DoVSprintFWith(nullptr, wideFormat, counting, &kTraceRules);
        va_end(counting);
        if (nUnits < 0) goto done;

        // The external form: a byte-order mark, then the units in host order.
        line = static_cast<unsigned short *>(
            malloc((static_cast<size_t>(nUnits) + 2) * sizeof(unsigned short)));
        if (line == nullptr) goto done;
        line[0] = kByteOrderMark;
        va_list writing;
        va_copy(writing, arguments);
        nUnits = UCS2_DoVSprintFWith(line + 1, wideFormat, writing, &kTraceRules);
        va_end(writing);

        sendLine(channel, line, (static_cast<size_t>(nUnits) + 1) * sizeof(unsigned short));
    }

done:
    free(line);
    free(wideFormat);
    t_inOutput = false;
}

// The nine channel functions differ only in the channel they pass on.
#define DBG_CHANNEL_FUNCTION(functionName, channel)                                              \
    void functionName(const char *format, ...) {                                                 \
        if (!g_bInitialized.load(std::memory_order_acquire)) Bbg_Init();                         \
        if (format == nullptr || !g_bZettrelIsActiveOnFirstCall.load(std::memory_order_relaxed)) \
            return;                                                                              \
        va_list arguments;                                                                       \
        va_start(arguments, format);                                                             \
        Dbg_Output(channel, format, arguments);                                                  \
        va_end(arguments);                                                                       \
    }

DBG_CHANNEL_FUNCTION(Dbg, 0)
DBG_CHANNEL_FUNCTION(Dbg1, 1)
DBG_CHANNEL_FUNCTION(Dbg2, 2)
DBG_CHANNEL_FUNCTION(Dbg3, 3)
DBG_CHANNEL_FUNCTION(Dbg4, 4)
DBG_CHANNEL_FUNCTION(Dbg5, 5)
DBG_CHANNEL_FUNCTION(Dbg6, 6)
DBG_CHANNEL_FUNCTION(Dbg7, 7)
DBG_CHANNEL_FUNCTION(Dbg8, 8)

void Dbg_ReportAssertion(const char *file, int line, const char *condition) {
    static const char kAssertionFormat[] = "Failed assertion in %s at line %d: %s\n";
    printf(kAssertionFormat, file, line, condition);
    fflush(stdout);
    Dbg1(kAssertionFormat, file, line, condition);
}

void Dbg_AbortAfterAssertion() { abort(); }
