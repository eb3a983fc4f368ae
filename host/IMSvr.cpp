// The input-method server: the main program's end of the input-method link.
#include "host/IMSvr.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "MapCommon/Dbg.h"
#include "host/IMSL.h"
#include "host/imlink/IMCS.h"
#include "platform/PlatFront.h"
#include "platform/PlatKeyCodes.h"

// ---- module state ------------------------------------------------------------

template <typename Fn>
struct CallbackSlot {
    Fn fn;           // null when none is registered
    void *userData;  // handed to fn
};

// One state per process. IMSvr_Reset gives up the view, lock, id and port and empties the
// callbacks; hooks, the caret and cmdKeyNumSelect outlive it, so a later IMSvr_Init starts with
// whatever those still hold.
static struct {
    // The gate that sending, callback registration and locked table changes test first.
    // IMSvr_Reset leaves it alone, so whoever calls that has to clear it as well.
    int initialized;                           // IMSvr_Init succeeded
    unsigned char *view;                       // the segment's view (IMCS.h), null when detached
    int shmId;                                 // the segment's id, -1 when none
    IMCSLock *lock;                            // the segment's lock
    IMCSLocalPort *port;                       // our port kIMServerPortName
    char clientPort[kIMMaxPortNameBytes + 1];  // the input method messages go to; "" for none
    // Four digits is a minimum, not a cut: process 255 gives "00ff" and process 70000 gives
    // "11170".
    char serverPid[16];                        // this process's id as "%04x"
    // The seven callbacks, registered only while initialised.
    CallbackSlot<IMSvrKeystrokeFn> keystroke;
    CallbackSlot<IMSvrShortcutFn> shortcut;
    CallbackSlot<IMSvrHotKeyFn> hotKey;
    CallbackSlot<IMSvrTextFn> text;
    CallbackSlot<IMSvrShowHideFn> showHide;
    CallbackSlot<IMSvrTextInjectedFn> injected;
    CallbackSlot<IMSvrMouseButtonFn> mouse;
    CallbackSlot<IMSvrMenuEventFn> menu;
    int caretX;  // last reported caret, kIMUnknown when unknown
    int caretY;
    // Only remembered here; it reaches the shared table with the next IMSvr_SetHotNumKeyRange.
    int cmdKeyNumSelect;   // Command+number selection
    IMSvrHooks hooks;      // other modules the server drives
    uint8_t lastSequence;  // sequence number of the last key message taken
} gSvr = {0,  nullptr, -1, nullptr, nullptr, {0},        {0},        {}, {}, {},
          {}, {},      {}, {},      {},      kIMUnknown, kIMUnknown, 0,  {}, 0};

// Longest menu item text taken from "mntx", in units.
static const int kMaxMenuTextUnits = 255;

// Looked up afresh on each use, because IMSvr_Reset releases the view and a kept pointer would
// then dangle.
static unsigned char *table() {
    return gSvr.view != nullptr ? IMCS_TableOfView(gSvr.view) : nullptr;
}

static void showAlert(const char *messageKey, const char *informativeKey) {
    if (gSvr.hooks.alert != nullptr) {
        gSvr.hooks.alert(messageKey, informativeKey);
        return;
    }
    const char *message = IMCS_GetLocalizedString(messageKey, 1);
    const char *informative =
        informativeKey != nullptr ? IMCS_GetLocalizedString(informativeKey, 1) : nullptr;
    Dbg1("IMSvr alert: %s %s\n", message != nullptr ? message : messageKey,
         informative != nullptr ? informative : "");
}

// 0 stands for "no front application known", so a caller that compares it with a process id must
// rule out 0 on the other side, as dispatch does with pid <= 0.
static int frontPid() {
    int pid = 0;
    return PlatFront_GetFrontApplication(&pid, nullptr, 0) ? pid : 0;
}

static int keyboardTapRunning() {
    return gSvr.hooks.keyboardTapIsRunning != nullptr && gSvr.hooks.keyboardTapIsRunning();
}

// Copied byte by byte because a payload may start at an unaligned address, then converted from the
// link's byte order. The caller must have checked that 4 bytes are there.
static uint32_t readUInt32(const void *bytes) {
    uint32_t value;
    memcpy(&value, bytes, 4);
    return IMCS_UInt32N2L(value);
}

// Unlike readUInt32 this converts nothing: 64-bit values cross the link in the machine's own byte
// order, and IMSvr_GetSubRangeText sends its request the same way. The caller checks for 8 bytes.
static int64_t readInt64(const void *bytes) {
    int64_t value;
    memcpy(&value, bytes, 8);
    return value;
}

// ---- receiving -----------------------------------------------------------------

// The text of a payload as whole units, copied so that it is aligned and
// terminated (an odd last byte is dropped).
static std::vector<unsigned short> unitsOf(const void *payload, size_t nBytes) {
    // The extra zeroed unit is the terminator, so data() is valid even for an empty payload. Five
    // bytes give a vector of three: two units of text and the terminator, with the fifth byte
    // dropped.
    std::vector<unsigned short> units(nBytes / 2 + 1, 0);
    if (nBytes >= 2) memcpy(units.data(), payload, (nBytes / 2) * 2);
    return units;
}

// Runs one message that onMessage has accepted. A payload too short for its code is dropped
// without a callback, and the pointers handed to callbacks are valid only during the call, so a
// callback must copy what it wants to keep.
static void dispatch(int32_t code, const unsigned char *payload, size_t nBytes) {
    switch (code) {
        case kIMMsgActivate:
        case kIMMsgDeactivate: {
            if (nBytes < 4) return;
            int pid = (int)readUInt32(payload);
            // Acts only for the application in front now. A message that arrives after the user
            // has moved on to another program would otherwise show or hide the window, and switch
            // the tap, for the wrong one.
            if (pid <= 0 || pid != frontPid()) return;
            int activate = code == kIMMsgActivate;
            if (gSvr.showHide.fn != nullptr) gSvr.showHide.fn(activate, gSvr.showHide.userData);
            // The keyboard tap and the input method take turns: the tap pauses on activation and
            // resumes on deactivation. A tap that is not running is left alone.
            if (keyboardTapRunning()) {
                if (activate && gSvr.hooks.keyboardTapPause != nullptr)
                    gSvr.hooks.keyboardTapPause();
                if (!activate && gSvr.hooks.keyboardTapResume != nullptr)
                    gSvr.hooks.keyboardTapResume();
            }
            // onMessage has already made the sender of this activation the client port, so the
            // request goes to the input method that has just become active. It is posted without
            // waiting for an answer.
            if (activate && gSvr.initialized)
                IMSvr_SendMessageToIM(kIMMsgUpdateCaret, nullptr, 0, nullptr, nullptr, 0);
            return;
        }
        case kIMMsgHideUI:
            if (gSvr.showHide.fn != nullptr) gSvr.showHide.fn(0, gSvr.showHide.userData);
            return;
        case kIMMsgLayoutId:
            if (nBytes >= 4 && gSvr.hooks.updateKeyboardSymbols != nullptr)
                gSvr.hooks.updateKeyboardSymbols((int32_t)readUInt32(payload));
            return;
        case kIMMsgKeystroke: {
            IMKeyRecord record;
            if (!IMFmt_ReadKeyRecord(payload, nBytes, &record)) return;
            // Recorded before the filters below, so that IMSvr_ReleaseHeldKeys also covers a key
            // that no callback was given.
            gSvr.lastSequence = record.sequence;
            // Command and Control keys are the host's shortcuts, not typing.
            if (gSvr.keystroke.fn == nullptr ||
                (record.modifiers & (kPlatModCommand | kPlatModControl)) != 0)
                return;
            // Called before the keystroke callback, so the other module knows of the new key by
            // the time the callback acts on it.
            if (gSvr.hooks.newKeyStroke != nullptr) gSvr.hooks.newKeyStroke();
            gSvr.keystroke.fn(record.character, record.kind == kIMKeyRepeat,
                              gSvr.keystroke.userData);
            return;
        }
        case kIMMsgShortcut: {
            IMKeyRecord record;
            if (!IMFmt_ReadKeyRecord(payload, nBytes, &record)) return;
            gSvr.lastSequence = record.sequence;
            if (gSvr.shortcut.fn != nullptr)
                gSvr.shortcut.fn(record.character, record.keyCode, record.modifiers,
                                 gSvr.shortcut.userData);
            return;
        }
        case kIMMsgHotKey: {
            IMKeyRecord record;
            if (!IMFmt_ReadKeyRecord(payload, nBytes, &record)) return;
            gSvr.lastSequence = record.sequence;
            if (gSvr.hotKey.fn == nullptr) return;
            gSvr.hotKey.fn(record.character, record.keyCode, record.modifiers,
                           record.kind == kIMKeyRepeat, gSvr.hotKey.userData);
            return;
        }
        case kIMMsgMouseDown:
        case kIMMsgMouseUp:
            if (gSvr.mouse.fn != nullptr)
                gSvr.mouse.fn(code == kIMMsgMouseDown, gSvr.mouse.userData);
            return;
        case kIMMsgInjected:
            if (gSvr.injected.fn != nullptr) gSvr.injected.fn(gSvr.injected.userData);
            return;
        case kIMMsgCaret: {
            if (nBytes < 4) return;
            // The payload is two signed 16-bit values, y first and x second, in the machine's byte
            // order. Reading them in the usual x, y order would swap the coordinates.
            int16_t y, x;
            memcpy(&y, payload, 2);
            memcpy(&x, payload + 2, 2);
            gSvr.caretY = y;
            gSvr.caretX = x;
            return;
        }
        case kIMMsgText: {
            if (gSvr.text.fn == nullptr) return;
            std::vector<unsigned short> units = unitsOf(payload, nBytes);
            // The count excludes the terminator that unitsOf appended: a payload of 6 bytes is
            // passed on as 3 units.
            gSvr.text.fn(units.data(), (int)(nBytes / 2), gSvr.text.userData);
            return;
        }
        case kIMMsgMenuOpen:
        case kIMMsgMenuClose:
            // The menu callback's first argument tells the events apart: 1 for open, 2 for close
            // and 3 for an item's text. Only 3 comes with a text pointer; the others pass null.
            if (gSvr.menu.fn != nullptr)
                gSvr.menu.fn(code == kIMMsgMenuOpen ? 1 : 2, nullptr, gSvr.menu.userData);
            return;
        case kIMMsgMenuText: {
            // A text above the limit is dropped whole, not shortened: 255 units (510 bytes) pass,
            // 256 do not. The callback gets no count, so it relies on the terminator.
            if (gSvr.menu.fn == nullptr || nBytes / 2 > (size_t)kMaxMenuTextUnits) return;
            std::vector<unsigned short> units = unitsOf(payload, nBytes);
            gSvr.menu.fn(3, units.data(), gSvr.menu.userData);
            return;
        }
        default:
            return;
    }
}

// The port's callback. It never answers.
static void onMessage(int32_t code, const void *data, size_t nBytes, int peerPid, void **, size_t *,
                      void *) {
    // The blocked flag is tested before anything is parsed, so while IMSvr_SetAllowIM2ServerIpc(0)
    // holds, a message changes neither the client port nor the last sequence number.
    unsigned char *t = table();
    if (t != nullptr && IMTable_GetByte(t, kIMTableIMToServerBlockedOffset) != 0) return;
    const char *sender = nullptr;
    const void *payload = nullptr;
    size_t payloadBytes = 0;
    if (!IMFmt_ParseEnvelope(data, nBytes, &sender, &payload, &payloadBytes)) return;
    // Only the input method of the sending process itself is taken: any
    // other name would let one process steer the link to another.
    if (!IMCS_IsClientPeer(sender, peerPid)) {
        Dbg1("[Failed] IMSvr: message from a foreign sender dropped.\n");
        return;
    }
    // These two codes can come from an input method that is losing the focus, after another has
    // already activated. Letting them set the client port would turn the link back to the old one.
    if (code != kIMMsgCaret && code != kIMMsgDeactivate) {
        // strncpy writes no terminator when the name fills the space it is given, hence the
        // explicit zero in the last byte.
        strncpy(gSvr.clientPort, sender, sizeof gSvr.clientPort - 1);
        gSvr.clientPort[sizeof gSvr.clientPort - 1] = 0;
    }
    dispatch(code, (const unsigned char *)payload, payloadBytes);
}

// ---- life cycle ----------------------------------------------------------------

void IMSvr_SetHooks(const IMSvrHooks *hooks) {
    // The structure is copied, so the caller's may go away. Set the hooks before IMSvr_Init: its
    // first step is the selector, whose alerts go to the function passed on below, and without one
    // they are only traced.
    if (hooks != nullptr)
        gSvr.hooks = *hooks;
    else
        memset(&gSvr.hooks, 0, sizeof gSvr.hooks);
    IMSL_SetAlert(gSvr.hooks.alert);
}

// Also serves as the clean-up of an IMSvr_Init that stopped halfway, so it must cope with a
// segment that was never obtained. The table is cleared before the view is released, as clearing
// needs both the view and the lock.
void IMSvr_Reset() {
    if (gSvr.view != nullptr) {
        IMCS_ClearSharedMemoryRegardless(gSvr.view, gSvr.lock);
        IMCS_ReleaseSharedMemory(gSvr.view);
    }
    gSvr.view = nullptr;
    gSvr.lock = nullptr;
    gSvr.shmId = -1;
    IMCS_DisposeLocalPort(&gSvr.port);
    // An empty name makes IMSvr_SendMessageToIM answer 0 until some input method has sent a
    // message again.
    gSvr.clientPort[0] = 0;
    gSvr.serverPid[0] = 0;
    gSvr.keystroke = {};
    gSvr.shortcut = {};
    gSvr.lastSequence = 0;
    gSvr.hotKey = {};
    gSvr.text = {};
    gSvr.showHide = {};
    gSvr.injected = {};
    gSvr.mouse = {};
    gSvr.menu = {};
}

int IMSvr_Init() {
    if (gSvr.initialized) {
        // Reset and fail; the selector stops too, so that a new start can
        // start it again.
        IMSvr_Reset();
        IMSL_Deinit();
        gSvr.initialized = 0;
        return 0;
    }
    // Each condition below carries out one step and is true when that step failed. The first
    // failure therefore skips the remaining steps and leaves ok at 0, and the shared clean-up
    // after the chain undoes what was done. A new step belongs before the final else.
    int ok = 0;
    if (!IMSL_Init(1)) {
        // The selector has told the user why.
    } else if (!IMSL_IsTVXIMInstalled()) {
        // Reached when the engine was listed during IMSL_Init but is gone at this second look. The
        // selector saw no failure then, so the alert has to come from here.
        showAlert("TVXIME10", nullptr);
    } else if ((gSvr.view = IMCS_ObtainSharedMemory(&gSvr.shmId, &gSvr.lock)) == nullptr ||
               gSvr.lock == nullptr || gSvr.shmId < 0) {
        showAlert("TVXIME9", "Misc3");
    } else if (!IMCS_ClearSharedMemoryRegardless(gSvr.view, gSvr.lock)) {
        // The lock is held by a live process for longer than it may be.
        showAlert("TVXIME9", "Misc3");
    } else if (!IMCS_GetCurrentProcessIDStr(gSvr.serverPid, sizeof gSvr.serverPid)) {
    } else if ((gSvr.port = IMCS_InstallLocalPortForName(kIMServerPortName, onMessage, nullptr)) ==
               nullptr) {
    } else {
        // No layout id has been received from an input method yet, so -1 is passed; kIMMsgLayoutId
        // later calls the same hook with a reported id.
        if (gSvr.hooks.updateKeyboardSymbols != nullptr) gSvr.hooks.updateKeyboardSymbols(-1);
        ok = 1;
    }
    if (!ok) {
        IMSvr_Reset();
        IMSL_Deinit();
        gSvr.initialized = 0;
        Dbg1("[Failed] IMSvr_Init: Can't initialize input method server.\n");
        return 0;
    }
    // Must come before the next call: IMSvr_RemoveAllHotKeys goes through underLock, which refuses
    // to touch the table while this is 0.
    gSvr.initialized = 1;
    IMSvr_RemoveAllHotKeys();
    Dbg1("IMSvr_Init: Input method server initialized.\n");
    return 1;
}

void IMSvr_Deinit() {
    // Has to precede IMSL_Deinit, which forgets the remembered source and closes the connection;
    // after that there would be nothing to select again and nobody to ask.
    if (gSvr.initialized) IMSL_Deselect();
    // Can block for a while when the selector started the input-method program itself: it waits
    // for that program to end and then for the daemon to stop listing the engine.
    IMSL_Deinit();
    IMSvr_Reset();
    if (gSvr.hooks.clearKeyboardSymbols != nullptr) gSvr.hooks.clearKeyboardSymbols();
    int wasInitialized = gSvr.initialized;
    gSvr.initialized = 0;
    // The clean-up hooks are called even when the server never started, so they must tolerate
    // being called with nothing to undo.
    if (gSvr.hooks.keyboardTapDeinit != nullptr) gSvr.hooks.keyboardTapDeinit();
    gSvr.caretX = gSvr.caretY = kIMUnknown;
    if (gSvr.hooks.hotKeyTapDeinit != nullptr) gSvr.hooks.hotKeyTapDeinit();
    if (wasInitialized) Dbg1("IMSvr_Deinit: Input method server deinitialized.\n");
}

int IMSvr_IsInitialized() { return gSvr.initialized; }

template <typename Fn>
static int setSlot(CallbackSlot<Fn> *slot, Fn fn, void *userData) {
    // Registration is refused before IMSvr_Init, and IMSvr_Reset empties the slots, so callbacks
    // have to be registered again after each successful start. Passing a null fn unregisters and
    // drops userData with it.
    if (!gSvr.initialized) return 0;
    slot->fn = fn;
    slot->userData = fn != nullptr ? userData : nullptr;
    return 1;
}

int IMSvr_SetKeystrokeCallBack(IMSvrKeystrokeFn fn, void *userData) {
    return setSlot(&gSvr.keystroke, fn, userData);
}
int IMSvr_SetShortcutCallBack(IMSvrShortcutFn fn, void *userData) {
    return setSlot(&gSvr.shortcut, fn, userData);
}
int IMSvr_SetHotKeyCallBack(IMSvrHotKeyFn fn, void *userData) {
    return setSlot(&gSvr.hotKey, fn, userData);
}
int IMSvr_SetTextReceivedCallBack(IMSvrTextFn fn, void *userData) {
    return setSlot(&gSvr.text, fn, userData);
}
int IMSvr_SetShowHideUIWndCallBack(IMSvrShowHideFn fn, void *userData) {
    return setSlot(&gSvr.showHide, fn, userData);
}
int IMSvr_SetTextInjectedCallBack(IMSvrTextInjectedFn fn, void *userData) {
    return setSlot(&gSvr.injected, fn, userData);
}
int IMSvr_SetMouseButtonCallBack(IMSvrMouseButtonFn fn, void *userData) {
    return setSlot(&gSvr.mouse, fn, userData);
}
int IMSvr_SetMenuEventCallBack(IMSvrMenuEventFn fn, void *userData) {
    return setSlot(&gSvr.menu, fn, userData);
}

// Points into the module's own buffer, whose content changes when a message from another input
// method arrives or the server is reset. Copy the name to keep it.
const char *IMSvr_GetCurrentClientPortName() { return gSvr.clientPort; }

// ---- sending -----------------------------------------------------------------

int IMSvr_SendMessageToIM(int32_t code, const void *data, size_t nBytes, void **replyData,
                          size_t *replyBytes, int wantReply) {
    // Cleared before any early return, so a caller that gets 0 for want of a client finds null and
    // 0 here, not leftovers.
    if (replyData != nullptr) *replyData = nullptr;
    if (replyBytes != nullptr) *replyBytes = 0;
    if (!gSvr.initialized || gSvr.clientPort[0] == 0) return 0;
    // Keeps a null pointer from travelling with a non-zero size; the message then goes out without
    // a payload.
    if (data == nullptr) nBytes = 0;
    // The name may change while a nested run serves the port: send to a copy.
    char name[sizeof gSvr.clientPort];
    memcpy(name, gSvr.clientPort, sizeof name);
    // While this waits for the answer, the port may be served, so onMessage and the registered
    // callbacks can run before it returns. Callers should not assume that module state is
    // unchanged afterwards. The reply is the caller's to free.
    if (wantReply) return IMCS_Ask(name, code, data, nBytes, replyData, replyBytes);
    return IMCS_Post(name, code, data, nBytes, 0);
}

// A negative nUnits means that the text ends with a zero unit, which is not counted. Null text
// counts as empty whatever nUnits says.
static int countUnits(const unsigned short *text, int nUnits) {
    if (text == nullptr) return 0;
    if (nUnits >= 0) return nUnits;
    int n = 0;
    while (text[n] != 0) n++;
    return n;
}

int IMSvr_InjectText(const unsigned short *text, int nUnits) {
    int n = countUnits(text, nUnits);
    return IMSvr_SendMessageToIM(kIMMsgInject, text, (size_t)n * 2, nullptr, nullptr, 0);
}

int IMSvr_SendTextByKeystrokes(const unsigned short *text, int nUnits) {
    // Asked once and kept, so that the resume below matches the pause. The tap is thus paused
    // while the hook sends the text as keystrokes.
    int installed = IMSvr_IsHotKeyTapInstalled();
    if (installed) IMSvr_PauseHotKeyTap();
    int rc = 0;
    if (gSvr.initialized && gSvr.hooks.sendText != nullptr)
        rc = gSvr.hooks.sendText(text, countUnits(text, nUnits));
    if (installed) IMSvr_ResumeHotKeyTap();
    return rc;
}

// ---- caret ---------------------------------------------------------------

int IMSvr_GetCaretPos(int *x, int *y) {
    // One unknown coordinate is enough to answer 0, and x and y are then left untouched.
    if (!gSvr.initialized || gSvr.caretX == kIMUnknown || gSvr.caretY == kIMUnknown) return 0;
    if (x != nullptr) *x = gSvr.caretX;
    if (y != nullptr) *y = gSvr.caretY;
    return 1;
}

// Works without a started server, and passing kIMUnknown for either value marks the position as
// unknown again. The next kIMMsgCaret overwrites what is set here.
void IMSvr_SetCaretPos(int x, int y) {
    gSvr.caretX = x;
    gSvr.caretY = y;
}

int IMSvr_UpdateCaretPos(int viaMarkedText) {
    // Posts the request and returns at once, so IMSvr_GetCaretPos called straight afterwards can
    // still give the previous position. The result only says whether the request was sent.
    return IMSvr_SendMessageToIM(viaMarkedText ? kIMMsgUpdateCaretMarked : kIMMsgUpdateCaret,
                                 nullptr, 0, nullptr, nullptr, 0);
}

// ---- document queries ------------------------------------------------------

// Asks code and hands back the answer (freed by the caller); 1 when one came.
static int ask(int32_t code, const void *data, size_t nBytes, void **reply, size_t *replyBytes) {
    return IMSvr_SendMessageToIM(code, data, nBytes, reply, replyBytes, 1);
}

int IMSvr_GetSelectedText(unsigned short *buffer, int capacity) {
    if (buffer == nullptr || capacity < 1) return 0;
    void *reply = nullptr;
    size_t nBytes = 0;
    if (!ask(kIMMsgGetSelectedText, nullptr, 0, &reply, &nBytes)) return 0;
    size_t n = nBytes / 2;
    // Leaves room for the terminator: with a capacity of 4 and a reply of 12 bytes (6 units), 3
    // units are copied and buffer[3] becomes 0. The caller is not told that text was cut.
    if (n > (size_t)capacity - 1) n = (size_t)capacity - 1;
    if (n > 0) memcpy(buffer, reply, n * 2);
    buffer[n] = 0;
    free(reply);
    return 1;
}

int IMSvr_IsDocAccessSupported() {
    void *reply = nullptr;
    size_t nBytes = 0;
    if (!ask(kIMMsgDocAccess, nullptr, 0, &reply, &nBytes)) return 0;
    // No answer and an empty answer both count as not supported.
    int supported = nBytes >= 1 && ((const unsigned char *)reply)[0] != 0;
    free(reply);
    return supported;
}

int IMSvr_GetDocLength(int *length) {
    void *reply = nullptr;
    size_t nBytes = 0;
    if (!ask(kIMMsgGetDocLength, nullptr, 0, &reply, &nBytes)) return 0;
    int ok = 0;
    if (nBytes >= 4) {
        int32_t value = (int32_t)readUInt32(reply);
        // Stored even when it is kIMUnknown, in which case the result is 0; go by the result, not
        // by the value.
        if (length != nullptr) *length = value;
        ok = value != kIMUnknown;
    }
    free(reply);
    return ok;
}

int IMSvr_GetSelectedRange(int *location, int *length) {
    void *reply = nullptr;
    size_t nBytes = 0;
    if (!ask(kIMMsgGetSelectedRange, nullptr, 0, &reply, &nBytes)) return 0;
    int ok = 0;
    // Two 64-bit values are expected, the location and then the length. A shorter reply answers 0,
    // and so does a range that fails the test below, with the outputs left untouched.
    if (nBytes >= 16) {
        int64_t loc = readInt64(reply);
        int64_t len = readInt64((const unsigned char *)reply + 8);
        // Values that do not fit an int would come out as other numbers.
        ok = loc != kIMUnknown && len != kIMUnknown && loc >= INT_MIN && loc <= INT_MAX &&
             len >= INT_MIN && len <= INT_MAX;
        if (ok) {
            if (location != nullptr) *location = (int)loc;
            if (length != nullptr) *length = (int)len;
        }
    }
    free(reply);
    return ok;
}

int IMSvr_GetSubRangeText(int location, int length, unsigned short *buffer, int capacity,
                          int *nUnits) {
    if (location < 0 || length < 0 || buffer == nullptr || capacity < 1) return 0;
    // Both numbers are widened to 64 bits, matching the layout of a selected-range reply: location
    // first, then length.
    int64_t request[2] = {location, length};
    void *reply = nullptr;
    size_t nBytes = 0;
    if (!ask(kIMMsgGetRangeText, request, sizeof request, &reply, &nBytes)) return 0;
    // The answer ends with a NUL unit, which is not text.
    long n = (long)(nBytes / 2) - 1;
    // The smallest of three limits wins. For a reply of 12 bytes n starts at 5; with length 10 and
    // capacity 4 it ends at 3, and the terminator goes to buffer[3]. An empty reply starts at -1
    // and is raised to 0.
    if (n > length) n = length;
    if (n > capacity - 1) n = capacity - 1;
    if (n < 0) n = 0;
    if (n > 0) memcpy(buffer, reply, (size_t)n * 2);
    buffer[n] = 0;
    if (nUnits != nullptr) *nUnits = (int)n;
    free(reply);
    return 1;
}

// ---- shared table ------------------------------------------------------------

// Runs change on the table under the lock; 0 when not initialised or the
// lock cannot be taken (then nothing changed).
template <typename Change>
static int underLock(Change change) {
    // The result is that of change, so a 0 may mean that the lock was not taken or that change
    // itself refused. Keep change short and without early exits from the process, as the lock is
    // shared with the input method.
    unsigned char *t = table();
    if (!gSvr.initialized || t == nullptr || !IMCS_LockSemRegardless(gSvr.lock)) return 0;
    int rc = change(t);
    IMCS_UnlockSem(gSvr.lock);
    return rc;
}

int IMSvr_SetHotKey(uint32_t keyCode, uint32_t mask) {
    return underLock([keyCode, mask](unsigned char *t) {
        int n = IMTable_GetByte(t, kIMTableHotKeyCountOffset);
        for (int i = 0; i < n; i++) {
            // A pair that is already there counts as success and is not added twice, so one
            // IMSvr_RemoveHotKey is enough however often it was set.
            uint32_t code, m;
            if (IMTable_GetHotKey(t, i, &code, &m) && code == keyCode && m == mask) return 1;
        }
        // A full table refuses the new key and keeps those it has.
        if (n >= kIMTableMaxHotKeys) return 0;
        IMTable_SetHotKey(t, n, IMCS_UInt32L2N(keyCode), IMCS_UInt32L2N(mask));
        // The count goes up only after the entry is written: with 2 entries the new pair lands at
        // index 2 and the count then becomes 3.
        IMTable_SetByte(t, kIMTableHotKeyCountOffset, (uint8_t)(n + 1));
        return 1;
    });
}

int IMSvr_RemoveHotKey(uint32_t keyCode, uint32_t mask) {
    // A pair that is not in the table gives 0, the same answer as a lock that could not be taken.
    return underLock([keyCode, mask](unsigned char *t) {
        int n = IMTable_GetByte(t, kIMTableHotKeyCountOffset);
        for (int i = 0; i < n; i++) {
            uint32_t code, m;
            if (!IMTable_GetHotKey(t, i, &code, &m) || code != keyCode || m != mask) continue;
            for (int j = i + 1; j < n; j++) {
                IMTable_GetHotKey(t, j, &code, &m);
                IMTable_SetHotKey(t, j - 1, code, m);
            }
            IMTable_SetByte(t, kIMTableHotKeyCountOffset, (uint8_t)(n - 1));
            return 1;
        }
        return 0;
    });
}

int IMSvr_RemoveAllHotKeys() {
    return underLock([](unsigned char *t) {
        // Only the count is reset; entries beyond it are not looked at, and later keys overwrite
        // them from index 0.
        IMTable_SetByte(t, kIMTableHotKeyCountOffset, 0);
        return 1;
    });
}

int IMSvr_SetHotNumKeyRange(int first, int last) {
    auto clamp = [](int digit) { return digit < 0 ? 0 : digit > 9 ? 9 : digit; };
    // Out-of-range ends are clamped and reversed ends swapped: (12, 3) becomes 9 and 3, then 3 to
    // 9. The digits 3 to 9 fill the first seven places and the count is 7.
    int low = clamp(first), high = clamp(last);
    if (low > high) {
        int swap = low;
        low = high;
        high = swap;
    }
    // Taken at the time of the call. After IMSvr_SetCmdKeyNumSelect the range must be set again
    // for the table to follow.
    uint32_t mask = gSvr.cmdKeyNumSelect ? kPlatModCommand : 0;
    return underLock([low, high, mask](unsigned char *t) {
        for (int digit = low; digit <= high; digit++)
            IMTable_SetByte(t, kIMTableNumKeyDigitsOffset + digit - low, (uint8_t)digit);
        IMTable_SetByte(t, kIMTableNumKeyCountOffset, (uint8_t)(high - low + 1));
        IMTable_SetUInt32(t, kIMTableNumKeyMaskOffset, IMCS_UInt32L2N(mask));
        return 1;
    });
}

int IMSvr_ClearHotNumKeys() {
    return underLock([](unsigned char *t) {
        IMTable_SetByte(t, kIMTableNumKeyCountOffset, 0);
        return 1;
    });
}

int IMSvr_SetUseNumLine(int flag) {
    return underLock([flag](unsigned char *t) {
        IMTable_SetByte(t, kIMTableNumRowOffset, flag ? 1 : 0);
        return 1;
    });
}

int IMSvr_SetUseNumPad(int flag) {
    return underLock([flag](unsigned char *t) {
        IMTable_SetByte(t, kIMTableNumPadOffset, flag ? 1 : 0);
        return 1;
    });
}

static int readByte(int offset) {
    // Reads without the lock, as just one byte is involved. 0 also stands for "not initialised".
    unsigned char *t = table();
    return gSvr.initialized && t != nullptr && IMTable_GetByte(t, offset) != 0;
}

int IMSvr_IsUsingNumLine() { return readByte(kIMTableNumRowOffset); }
int IMSvr_IsUsingNumPad() { return readByte(kIMTableNumPadOffset); }

void IMSvr_SetCmdKeyNumSelect(int flag) { gSvr.cmdKeyNumSelect = flag ? 1 : 0; }
int IMSvr_GetCmdKeyNumSelect() { return gSvr.cmdKeyNumSelect; }

int IMSvr_ExpectKeys(const unsigned short *characters, int nUnits) {
    if (characters == nullptr || nUnits <= 0) return 0;
    void *reply = nullptr;
    size_t nBytes = 0;
    // Asked, not posted: the input method must know the keys before the
    // first of them reaches it.
    if (!IMSvr_SendMessageToIM(kIMMsgExpect, characters, (size_t)nUnits * 2, &reply, &nBytes, 1))
        return 0;
    // An empty answer counts as not taken, like an explicit 0.
    int taken = nBytes >= 1 && ((const unsigned char *)reply)[0] != 0;
    free(reply);
    return taken;
}

int IMSvr_ReleaseHeldKeys() {
    // Tells the input method how far the server has got: the number of the last key message that
    // dispatch read, or 0 when none has come since the last reset.
    const uint8_t sequence = gSvr.lastSequence;
    return IMSvr_SendMessageToIM(kIMMsgRelease, &sequence, 1, nullptr, nullptr, 0);
}

int IMSvr_LastKeySequence() { return gSvr.lastSequence; }

int IMSvr_HasPendingMessages() { return gSvr.initialized && IMCS_HasPendingInput(gSvr.port); }

int IMSvr_SetCorrectionArms(int holdAfterNextKey, int dropNextSpace) {
    return underLock([holdAfterNextKey, dropNextSpace](unsigned char *t) {
        // Both flags change under one lock, so a reader that takes the lock never sees one new and
        // the other old. Passing 0 for both disarms them.
        IMTable_SetByte(t, kIMTableHoldAfterNextKeyOffset, holdAfterNextKey ? 1 : 0);
        IMTable_SetByte(t, kIMTableDropNextSpaceOffset, dropNextSpace ? 1 : 0);
        return 1;
    });
}

int IMSvr_SetBlockAllKeystrokes(int flag) {
    unsigned char *t = table();
    if (!gSvr.initialized || t == nullptr) return 0;
    // An atomic store in place of the lock, so that blocking neither waits for a process holding
    // the lock nor fails because of it. It pairs with the acquire load in
    // IMSvr_IsBlockingAllKeystrokes.
    __atomic_store_n(t + kIMTableBlockAllOffset, (unsigned char)(flag ? 1 : 0), __ATOMIC_RELEASE);
    return 1;
}

int IMSvr_IsBlockingAllKeystrokes() {
    unsigned char *t = table();
    return t != nullptr && __atomic_load_n(t + kIMTableBlockAllOffset, __ATOMIC_ACQUIRE) != 0;
}

int IMSvr_SetAllowServer2IMIpc(int allow) {
    return underLock([allow](unsigned char *t) {
        // The table holds the opposite of the argument: the byte says "blocked", so 0 there means
        // allowed.
        IMTable_SetByte(t, kIMTableServerToIMBlockedOffset, allow ? 0 : 1);
        return 1;
    });
}

int IMSvr_SetAllowIM2ServerIpc(int allow) {
    return underLock([allow](unsigned char *t) {
        IMTable_SetByte(t, kIMTableIMToServerBlockedOffset, allow ? 0 : 1);
        return 1;
    });
}

int IMSvr_IsServer2IMIpcAllowed() {
    // Without a table the answer is 0, so "not allowed" may simply mean that no segment is
    // attached.
    unsigned char *t = table();
    return t != nullptr && IMTable_GetByte(t, kIMTableServerToIMBlockedOffset) == 0;
}

int IMSvr_IsIM2ServerIpcAllowed() {
    unsigned char *t = table();
    return t != nullptr && IMTable_GetByte(t, kIMTableIMToServerBlockedOffset) == 0;
}

// ---- selection ---------------------------------------------------------------

void IMSrv_SetIMSelectionMode(int autoSelect) { IMSL_SetAutoMode(autoSelect); }
int IMSvr_IsAutoSelection() { return IMSL_IsAuto(); }
int IMSrv_IsTVXIMInstalled() { return gSvr.initialized && IMSL_IsTVXIMInstalled(); }

int IMSvr_SelectTVXIM() {
    if (!gSvr.initialized) return 0;
    // In manual mode this is 1 once the alert has been shown, so the tap pauses then too. In
    // automatic mode 0 means that our engine was not yet seen selected, and the tap keeps running.
    int rc = IMSL_Select();
    if (rc && keyboardTapRunning() && gSvr.hooks.keyboardTapPause != nullptr)
        gSvr.hooks.keyboardTapPause();
    return rc;
}

int IMSvr_DeselectTVXIM() {
    if (!gSvr.initialized) return 0;
    int rc = IMSL_Deselect();
    // The tap resumes whether or not the deselection worked, but not while this program itself is
    // in front. An unknown front application (0) counts as another program.
    if (frontPid() != (int)getpid() && keyboardTapRunning() &&
        gSvr.hooks.keyboardTapResume != nullptr)
        gSvr.hooks.keyboardTapResume();
    return rc;
}

// ---- keyboard and taps -------------------------------------------------------

int INSvr_KbdHasNumLineKeys() {
    if (gSvr.hooks.keyCharacters == nullptr) return 0;
    unsigned short out[4];
    // Exactly one unit must come back, and it must be '5'; any other result, or no hook at all,
    // answers 0.
    return gSvr.hooks.keyCharacters(23, out, 4) == 1 && out[0] == '5';
}

int INSvr_DoTest() { return IMSvr_SendMessageToIM(kIMMsgTest, nullptr, 0, nullptr, nullptr, 0); }

int IMSvr_InstallHotKeyTap() {
    // 0 also when the tap is already installed, so it does not by itself mean that there is no
    // tap; IMSvr_IsHotKeyTapInstalled tells.
    if (IMSvr_IsHotKeyTapInstalled() || gSvr.hooks.hotKeyTapInit == nullptr) return 0;
    return gSvr.hooks.hotKeyTapInit(IMSvr_HKTCallback, nullptr) != 0;
}

void IMSvr_HKTCallback(unsigned short character, uint32_t keyCode, uint32_t modifiers, int repeat,
                       void *userData, int isHotKey) {
    // Feeds the same slots as the messages in dispatch, so one registered callback serves both the
    // tap and the input method. After IMSvr_Reset the slots are empty and an event from a tap that
    // still runs goes nowhere.
    if (isHotKey) {
        if (gSvr.hotKey.fn != nullptr)
            gSvr.hotKey.fn(character, keyCode, modifiers, repeat, userData);
    } else if (gSvr.keystroke.fn != nullptr) {
        gSvr.keystroke.fn(character, repeat, userData);
    }
}

void IMSvr_UninstallHotKeyTap() {
    if (gSvr.hooks.hotKeyTapDeinit != nullptr) gSvr.hooks.hotKeyTapDeinit();
}

int IMSvr_IsHotKeyTapInstalled() {
    return gSvr.hooks.hotKeyTapIsInitialized != nullptr && gSvr.hooks.hotKeyTapIsInitialized();
}

int IMSvr_IsHotKeyTapPaused() {
    return gSvr.hooks.hotKeyTapIsPaused != nullptr && gSvr.hooks.hotKeyTapIsPaused();
}

void IMSvr_PauseHotKeyTap() {
    if (IMSvr_IsHotKeyTapInstalled() && gSvr.hooks.hotKeyTapPause != nullptr)
        gSvr.hooks.hotKeyTapPause();
}

void IMSvr_ResumeHotKeyTap() {
    if (gSvr.hooks.hotKeyTapResume != nullptr) gSvr.hooks.hotKeyTapResume();
}

void IMSvr_SetHotKeyTapMonitorArrowKeys(int) {}
