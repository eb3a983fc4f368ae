// Debug trace client: formats diagnostic lines and sends each as one message
// to the trace window's port. See Dbg.h for the wire form.
#include "MapCommon/Dbg.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MapCommon/UCS2Printf.h"
#include "platform/MsgPort.h"
#include "platform/PlatProcess.h"

static const char kTracePortName[] = "com.ZETTREL.DBG";
static const char kTraceWindowName[] = "ZETTREL";
static const double kSendTimeout = 10.0;     // seconds
static const double kReceiveTimeout = 10.0;  // seconds
static const unsigned short kByteOrderMark = 0xFEFF;

// Process-wide flags, all false at start. Any thread may run the set-up;
// two threads that race on it store the same values.
static std::atomic<bool> g_bInitialized{false};                 // set-up has run
static std::atomic<bool> g_bZettrelIsActiveOnFirstCall{false};  // trace port opened at set-up
static std::atomic<bool> g_bIsZettrel{false};                   // this process is the trace window

// Set while this thread formats or sends a line, so that an assertion inside
// the formatter or the port layer cannot recurse into another line.
static thread_local bool t_inOutput = false;

// Formatting rules of trace lines: %s is UTF-8, %S and %ls UTF-16, %@ a UTF-8
// description of an object.
static const UCS2PrintfRules kTraceRules = {kPrintfTextUTF8, kPrintfTextUTF16, kPrintfTextUTF16,
                                            kPrintfTextUTF8, 1};

void Bbg_Init() {
    if (g_bInitialized.load(std::memory_order_acquire)) return;

    MsgRemotePort *port = MsgPort_OpenRemote(kTracePortName);
    if (port != nullptr) {
        g_bZettrelIsActiveOnFirstCall.store(true, std::memory_order_relaxed);
        MsgPort_CloseRemote(&port);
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

void Dbg_Output(int channel, const char *format, va_list arguments) {
    if (g_bIsZettrel.load(std::memory_order_relaxed) || format == nullptr || t_inOutput) return;
    t_inOutput = true;

    // A fresh port reference for every line: the trace window may have quit.
    MsgRemotePort *port = MsgPort_OpenRemote(kTracePortName);
    unsigned short *wideFormat = nullptr;
    unsigned short *line = nullptr;
    if (port == nullptr) goto done;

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

        // The send result is ignored: a lost line is never reported.
        MsgPort_Send(port, channel, line,
                     (static_cast<size_t>(nUnits) + 1) * sizeof(unsigned short), kSendTimeout,
                     kReceiveTimeout, nullptr, nullptr, nullptr);
    }

done:
    free(line);
    free(wideFormat);
    MsgPort_CloseRemote(&port);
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
