// Fuzz target: arbitrary bytes as messages that reach the input-method
// server's port, sent over a real port to a server started with stand-ins
// for the desktop (input sources, front application, hooks): from the input
// method of this process, from a name that is not its own, and as raw
// envelopes.
// - A message whose envelope does not parse, or whose sender is not the
//   input method of the sending process, changes nothing: no callback, the
//   client and the key sequence stay.
// - A taken message calls at most the callbacks of its code, with what its
//   payload holds: key records need 12 bytes (the sequence is taken from
//   them), a layout or activation 4, a caret 4; texts come as whole units
//   of the payload, menu texts terminated and at most 255 units long.
// Input: messages, each a byte choosing the code, a byte choosing the
// sender, a 16-bit little-endian length (cut to what is left) and that
// many payload bytes.
// Nothing may crash, leak or read out of bounds; broken invariants abort.
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "host/IMSL.h"
#include "host/IMSvr.h"
#include "host/imlink/IMCS.h"
#include "host/imlink/IMLinkFormat.h"
#include "platform/MsgPort.h"
#include "platform/PlatFront.h"
#include "platform/RunLoop.h"
#include "tests/host/support/FakeInputSources.h"

namespace {

const int kFrontPid = 4242;

struct Event {
    std::string kind;
    uint32_t value = 0;
    std::vector<unsigned short> text;
};
std::vector<Event> gEvents;

void note(const char *kind, uint32_t value = 0, const unsigned short *text = nullptr, int n = -1) {
    Event event;
    event.kind = kind;
    event.value = value;
    if (text != nullptr) {
        if (n < 0)
            for (n = 0; text[n] != 0; ++n) {
            }
        event.text.assign(text, text + n);
    }
    gEvents.push_back(event);
}

const IMSvrHooks kHooks = {
    [](int32_t id) {
        note("layout", (uint32_t)id);
        return 1;
    },
    nullptr,
    nullptr,
    [] { note("new keystroke"); },
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    [](const char *, const char *) {},
};

const PlatFrontProvider kFront = {
    nullptr,
    [](int *pid, char *, size_t) {
        *pid = kFrontPid;
        return 1;
    },
    nullptr,
    nullptr,
    nullptr,
};

void setUp() {
    static bool ready = false;
    if (ready) return;
    ready = true;
    FuzzUsePrivatePorts();
    // This thread's loop is the program's main loop, as in the program.
    RunLoop_SetMain(RunLoop_Current());
    PlatFront_Install(&kFront, nullptr);
    IMSL_SetInputSources(&FakeInputSourcesWithOurEngine());
    IMSvr_SetHooks(&kHooks);
    FuzzCheck(IMSvr_Init() == 1);
    // The segment goes when the process ends, however it ends: marked for
    // removal now, it stays attached until then.
    int shmId = -1;
    unsigned char *view = IMCS_ObtainSharedMemory(&shmId, nullptr);
    FuzzCheck(view != nullptr && shmId >= 0);
    shmctl(shmId, IPC_RMID, nullptr);
    IMCS_ReleaseSharedMemory(view);
    IMSvr_SetKeystrokeCallBack(
        [](unsigned short ch, int repeat, void *) { note("key", ch + (repeat << 16)); }, nullptr);
    IMSvr_SetShortcutCallBack(
        [](unsigned short ch, uint32_t, uint32_t, void *) { note("shortcut", ch); }, nullptr);
    IMSvr_SetHotKeyCallBack(
        [](unsigned short ch, uint32_t, uint32_t, int, void *) { note("hot", ch); }, nullptr);
    IMSvr_SetTextReceivedCallBack(
        [](const unsigned short *text, int n, void *) { note("text", (uint32_t)n, text, n); },
        nullptr);
    IMSvr_SetShowHideUIWndCallBack([](int show, void *) { note("show", (uint32_t)show); }, nullptr);
    IMSvr_SetTextInjectedCallBack([](void *) { note("injected"); }, nullptr);
    IMSvr_SetMouseButtonCallBack([](int down, void *) { note("mouse", (uint32_t)down); }, nullptr);
    IMSvr_SetMenuEventCallBack(
        [](int kind, const unsigned short *text, void *) { note("menu", (uint32_t)kind, text); },
        nullptr);
}

// One connection to the server's port for every message, so that the
// server takes them in the order they were sent.
MsgRemotePort *gServer = nullptr;

bool post(int32_t code, const std::vector<unsigned char> &envelope) {
    if (gServer == nullptr) gServer = MsgPort_OpenRemoteWithin(kIMServerPortName, 5);
    FuzzCheck(gServer != nullptr);
    return MsgPort_Send(gServer, code, envelope.empty() ? nullptr : envelope.data(),
                        envelope.size(), 5, 0, nullptr, nullptr, nullptr) == kMsgPortSuccess;
}

// Runs the loop until a marker has been handled: a layout message from our
// own input method with a value used once, sent after the message on the
// same connection, so that everything sent before it has been handled.
// The marker's own call is taken out of the record.
void pumpToMarker(const std::string &ownName) {
    static uint32_t nonce = 0x40000000;
    const uint32_t marker = ++nonce;
    std::vector<unsigned char> envelope;
    FuzzCheck(IMFmt_BuildEnvelope(ownName.c_str(), &marker, sizeof marker, &envelope));
    FuzzCheck(post(kIMMsgLayoutId, envelope));
    auto isMarker = [marker](const Event &event) {
        return event.kind == "layout" && event.value == marker;
    };
    const double deadline = RunLoop_Now() + 10;
    while (RunLoop_Now() < deadline && (gEvents.empty() || !isMarker(gEvents.back())))
        RunLoop_RunInMode(nullptr, nullptr, 0.05, true);
    FuzzCheck(!gEvents.empty() && isMarker(gEvents.back()));
    gEvents.pop_back();
}

// The callbacks a taken message of code with nBytes of payload may call.
void checkTaken(int32_t code, const std::vector<uint8_t> &payload,
                const std::vector<Event> &events) {
    const size_t n = payload.size();
    switch (code) {
        case kIMMsgKeystroke:
        case kIMMsgShortcut:
        case kIMMsgHotKey:
            if (n < (size_t)kIMKeyRecordBytes)
                FuzzCheck(events.empty());
            else
                FuzzCheck(IMSvr_LastKeySequence() == payload[kIMKeyRecordSequenceOffset]);
            FuzzCheck(events.size() <= 2);
            break;
        case kIMMsgActivate:
        case kIMMsgDeactivate:
        case kIMMsgLayoutId:
            if (n < 4) FuzzCheck(events.empty());
            FuzzCheck(events.size() <= 1);
            if (!events.empty() && code != kIMMsgLayoutId) {
                uint32_t pid;
                memcpy(&pid, payload.data(), 4);
                FuzzCheck(pid == (uint32_t)kFrontPid && events[0].kind == "show" &&
                          events[0].value == (code == kIMMsgActivate ? 1u : 0u));
            }
            break;
        case kIMMsgText:
            FuzzCheck(events.size() == 1 && events[0].text.size() == n / 2);
            FuzzCheck(n < 2 || memcmp(events[0].text.data(), payload.data(), n / 2 * 2) == 0);
            break;
        case kIMMsgMenuText:
            FuzzCheck(events.size() <= 1);
            if (!events.empty())
                FuzzCheck(events[0].text.size() <= 255 && events[0].text.size() <= n / 2);
            break;
        case kIMMsgCaret: {
            FuzzCheck(events.empty());
            if (n >= 4) {
                int16_t y, x;
                memcpy(&y, payload.data(), 2);
                memcpy(&x, payload.data() + 2, 2);
                // A coordinate of kIMUnknown reports the caret as unknown.
                const bool known = x != kIMUnknown && y != kIMUnknown;
                int cx = 0, cy = 0;
                FuzzCheck(IMSvr_GetCaretPos(&cx, &cy) == (known ? 1 : 0));
                FuzzCheck(!known || (cx == x && cy == y));
            }
            break;
        }
        default:
            FuzzCheck(events.size() <= 1);
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (64u << 10)) return 0;
    setUp();
    static const int32_t kCodes[] = {
        kIMMsgActivate,  kIMMsgDeactivate, kIMMsgHideUI,   kIMMsgLayoutId,
        kIMMsgKeystroke, kIMMsgHotKey,     kIMMsgShortcut, kIMMsgMouseDown,
        kIMMsgMouseUp,   kIMMsgInjected,   kIMMsgCaret,    kIMMsgText,
        kIMMsgMenuOpen,  kIMMsgMenuClose,  kIMMsgMenuText, IMFmt_Code("zzzz")};
    const size_t nCodes = sizeof kCodes / sizeof kCodes[0];
    char own[kIMMaxPortNameBytes + 1], other[kIMMaxPortNameBytes + 1];
    FuzzCheck(IMFmt_ClientPortName(getpid(), own, sizeof own));
    FuzzCheck(IMFmt_ClientPortName(getpid() + 1, other, sizeof other));

    size_t at = 0;
    while (at + 4 <= size) {
        const int32_t code = kCodes[data[at] % nCodes];
        const int sender = data[at + 1] % 3;
        size_t length = data[at + 2] | (size_t)data[at + 3] << 8;
        at += 4;
        if (length > size - at) length = size - at;
        const std::vector<uint8_t> payload(data + at, data + at + length);
        at += length;

        std::vector<unsigned char> envelope;
        if (sender == 2) {
            envelope.assign(payload.begin(), payload.end());
        } else {
            FuzzCheck(IMFmt_BuildEnvelope(sender == 0 ? own : other,
                                          payload.empty() ? nullptr : payload.data(),
                                          payload.size(), &envelope));
        }
        const std::string clientBefore = IMSvr_GetCurrentClientPortName();
        const int sequenceBefore = IMSvr_LastKeySequence();
        gEvents.clear();
        if (!post(code, envelope)) continue;  // too large for the port: nothing was sent
        pumpToMarker(own);

        // Whether the server could take it: our own name in a whole envelope.
        const char *name = nullptr;
        const void *body = nullptr;
        size_t bodyBytes = 0;
        const bool taken = IMFmt_ParseEnvelope(envelope.empty() ? nullptr : envelope.data(),
                                               envelope.size(), &name, &body, &bodyBytes) &&
                           strcmp(name, own) == 0;
        if (!taken) {
            FuzzCheck(gEvents.empty());
            // The marker makes our own input method the client.
            FuzzCheck(clientBefore.empty() || clientBefore == IMSvr_GetCurrentClientPortName());
            FuzzCheck(IMSvr_LastKeySequence() == sequenceBefore);
            continue;
        }
        FuzzCheck(strcmp(IMSvr_GetCurrentClientPortName(), own) == 0);
        const uint8_t *bodyBytesPtr = static_cast<const uint8_t *>(body);
        checkTaken(code, std::vector<uint8_t>(bodyBytesPtr, bodyBytesPtr + bodyBytes), gEvents);
    }
    return 0;
}
