// The input-method program: controllers per client, key reports, answers.
#include "inputmethod/TVXIME.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/Dbg.h"
#include "host/imlink/IMCS.h"
#include "inputmethod/IMEAnswers.h"
#include "inputmethod/IMEHold.h"
#include "inputmethod/IMEKeys.h"
#include "platform/MsgPort.h"
#include "platform/PlatFront.h"
#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatAccess.h"
#include "platform/desktop/PlatGLoop.h"
#include "platform/desktop/PlatIMEngine.h"
#include "platform/desktop/PlatInputSource.h"
#include "platform/desktop/PlatLayout.h"
#include "platform/desktop/PlatWindows.h"

namespace {

// The mode of the short wait for a client's fresh surrounding text: only
// GLib (served in the common mode) runs there, so no other question of the
// main program is taken up meanwhile.
const char kWaitMode[] = "com.tavix.IME.wait";

struct Controller {
    PlatIMContext *context;  // the client's context (not owned)
    bool active;             // between focus in and focus out
    bool sleeping;           // reports nothing, activation as "hdui"
    // Made asleep only because no front application could be named: the
    // test is taken again when the client gets the focus.
    bool frontUnknown;
    // The client's application is not on the accessibility bus: the main
    // program cannot read it, so it reports nothing there either (taken
    // again at each focus).
    bool unreadable;
    bool deadPending;       // a dead key waits for the key it composes with
    RunLoopTimer *refresh;  // repeating refresh, owned
};

// Program state.
struct {
    PlatIMEngine *engine;                    // our engine at the daemon
    std::string engineName;                  // its name
    std::string previousSource;              // the source to give back to on "dsel"
    char portName[kIMMaxPortNameBytes + 1];  // "com.tavix.IMClient%04x"
    IMCSLocalPort *port;                     // our port
    unsigned char *view;                     // the shared segment's view, null when none
    IMCSLock *lock;                          // its lock
    PlatLayoutServer *layouts;               // the X server's keyboard layouts, may be null
    std::vector<Controller *> controllers;   // live controllers, creation order
    std::vector<Controller *> registered;    // the first kTVXIMEMaxRegistered of them
    Controller *current;                     // the last to take the focus, null when none
    int signalPipe[2];                       // SIGTERM/SIGINT wake-up
    RunLoopSource *signalSource;
    bool daemonLost;          // the daemon's connection closed
    IMEHold hold;             // the user's keys held back while the main program edits
    uint8_t sequence;         // number of the last key message sent (modulo 256)
    RunLoopTimer *holdTimer;  // ends a hold at its deadline; made on first use
} gIME;

unsigned char *table() { return IMCS_TableOfView(gIME.view); }

void flushContext(PlatIMContext *context);

bool imToServerBlocked() {
    return gIME.view != nullptr && IMTable_GetByte(table(), kIMTableIMToServerBlockedOffset) != 0;
}

bool serverToIMBlocked() {
    return gIME.view != nullptr && IMTable_GetByte(table(), kIMTableServerToIMBlockedOffset) != 0;
}

// Posts one message to the main program in the envelope. False while the
// link is blocked that way, or when the main program's port is not there.
bool postToServer(int32_t code, const void *payload, size_t nBytes) {
    if (imToServerBlocked()) return false;
    std::vector<unsigned char> envelope;
    if (!IMFmt_BuildEnvelope(gIME.portName, payload, nBytes, &envelope)) return false;
    return IMCS_Post(kIMServerPortName, code, envelope.data(), envelope.size(), kIMSendTimeout);
}

bool frontPid(uint32_t *pid) {
    int value = 0;
    if (!PlatFront_GetFrontApplication(&value, nullptr, 0) || value <= 0) return false;
    *pid = (uint32_t)value;
    return true;
}

bool layoutNumber(uint32_t *number) {
    PlatLayoutInfo info;
    if (gIME.layouts == nullptr || !PlatLayout_GetActiveInfo(gIME.layouts, &info)) return false;
    *number = info.number;
    return true;
}

// A controller that reports nothing: asleep, or its client unreadable.
bool asleep(const Controller *controller) { return controller->sleeping || controller->unreadable; }

void postActivation(Controller *controller) {
    uint32_t pid = 0;
    bool known = frontPid(&pid);
    if (asleep(controller)) {
        // The front process as two words, high then low (0 and 0 unknown).
        uint32_t words[2] = {0, pid};
        postToServer(kIMMsgHideUI, words, sizeof words);
    } else if (known) {
        postToServer(kIMMsgActivate, &pid, sizeof pid);
        uint32_t number = 0;
        if (layoutNumber(&number)) postToServer(kIMMsgLayoutId, &number, sizeof number);
    }
    // Without the main program, the input source is given back.
    if (!IMCS_PortExists(kIMServerPortName) && !imToServerBlocked())
        IMCS_Post(gIME.portName, kIMMsgDeselect, nullptr, 0, kIMSendTimeout);
}

void postDeactivation() {
    uint32_t pid = 0;
    if (frontPid(&pid)) postToServer(kIMMsgDeactivate, &pid, sizeof pid);
}

// Whether a controller made now sleeps: while one of our own programs is
// in front, or no front application can be named (*unknown set then).
bool frontIsSleepy(bool *unknown) {
    char name[64];
    int pid = 0;
    *unknown = !PlatFront_GetFrontApplication(&pid, name, sizeof name) || name[0] == 0;
    if (*unknown) return true;
    return strcmp(name, "Tavix") == 0 || strcmp(name, "Zettrel") == 0 ||
           strcmp(name, "ZETTREL") == 0;
}

void onRefresh(RunLoopTimer *, void *userData) {
    Controller *controller = (Controller *)userData;
    postDeactivation();
    postActivation(controller);
}

// ---- engine callbacks ---------------------------------------------------

void onCreated(void *, PlatIMContext *context) {
    Controller *controller = new Controller();
    controller->context = context;
    controller->sleeping = frontIsSleepy(&controller->frontUnknown);
    controller->refresh = RunLoop_AddTimer(nullptr, nullptr, kTVXIMERefreshSeconds,
                                           kTVXIMERefreshSeconds, onRefresh, controller);
    PlatIMContext_SetUserData(context, controller);
    gIME.controllers.push_back(controller);
    if (gIME.registered.size() < (size_t)kTVXIMEMaxRegistered)
        gIME.registered.push_back(controller);
    Dbg1("TVXIME: controller %u made%s.\n", PlatIMContext_Id(context),
         controller->sleeping ? " asleep" : "");
}

void onDestroyed(void *, PlatIMContext *context) {
    Controller *controller = (Controller *)PlatIMContext_GetUserData(context);
    if (controller == nullptr) return;
    auto drop = [controller](std::vector<Controller *> &list) {
        list.erase(std::remove(list.begin(), list.end(), controller), list.end());
    };
    drop(gIME.controllers);
    drop(gIME.registered);
    gIME.hold.takeContext(context);
    if (gIME.current == controller) gIME.current = nullptr;
    RunLoop_DisposeTimer(&controller->refresh);
    PlatIMContext_SetUserData(context, nullptr);
    delete controller;
}

// Takes the sleeping test again for a controller made asleep only because
// no front application could be named.
void retestFront(Controller *controller) {
    if (!controller->frontUnknown) return;
    controller->sleeping = frontIsSleepy(&controller->frontUnknown);
    if (!controller->frontUnknown)
        Dbg1("TVXIME: controller %u %s.\n", PlatIMContext_Id(controller->context),
             controller->sleeping ? "sleeps" : "wakes");
}

// Whether the client that takes the focus belongs to an application that
// is not on the accessibility bus: the process of the window with the
// input focus has no application there, and no application there shows an
// active window (a sandboxed application may name another pid in its
// window than the bus knows it by). The main program can neither read nor
// follow such a client: the list of the application before must not take
// its number keys, nor its keys make words of a text nobody sees.
bool clientUnreadable() {
    int pid = 0;
    if (!PlatAccess_IsAvailable() || !PlatWindows_GetFocusedPid(&pid)) return false;
    return !PlatAccess_HasApplication(pid) && !PlatAccess_HasActiveWindow();
}

void onFocusIn(void *, PlatIMContext *context) {
    Controller *controller = (Controller *)PlatIMContext_GetUserData(context);
    if (controller == nullptr) return;
    // A client's context is usually made before its window is shown, when
    // no application is in front yet; asleep for that alone, it would never
    // report nor hold a key of a window that then takes the focus. At the
    // focus its own application is in front, so the test is taken again.
    retestFront(controller);
    bool unreadable = clientUnreadable();
    if (unreadable != controller->unreadable)
        Dbg1("TVXIME: controller %u %s.\n", PlatIMContext_Id(context),
             unreadable ? "is in an application nobody can read" : "can be read again");
    controller->unreadable = unreadable;
    controller->active = true;
    gIME.current = controller;
    postActivation(controller);
}

void onFocusOut(void *, PlatIMContext *context) {
    Controller *controller = (Controller *)PlatIMContext_GetUserData(context);
    if (controller == nullptr) return;
    controller->active = false;
    controller->deadPending = false;
    if (gIME.current == controller) gIME.current = nullptr;
    flushContext(context);
    postDeactivation();
}

// ---- keys ------------------------------------------------------------------

bool serverThere() { return IMCS_PortExists(kIMServerPortName) != 0; }

// Sends a key message under the next sequence number. False when it did
// not go out.
bool postKey(int32_t code, IMKeyRecord record) {
    record.sequence = ++gIME.sequence;
    unsigned char bytes[kIMKeyRecordBytes];
    IMFmt_WriteKeyRecord(record, bytes);
    return postToServer(code, bytes, sizeof bytes);
}

void flushHeld();

void onHoldTimer(RunLoopTimer *, void *) {
    if (!gIME.hold.holding()) return;
    if (RunLoop_Now() + 0.001 < gIME.hold.deadline()) {
        RunLoop_SetTimerNextFire(gIME.holdTimer, gIME.hold.deadline() - RunLoop_Now());
        return;
    }
    Dbg1("[Failed] TVXIME: the main program did not let held keys go; they go on now.\n");
    gIME.hold.end();
    flushHeld();
}

// Holds the user's further keys until the main program has handled the
// last key message sent.
void beginHold() {
    gIME.hold.begin(gIME.sequence, RunLoop_Now() + kIMEHoldSeconds);
    if (gIME.holdTimer == nullptr) {
        gIME.holdTimer =
            RunLoop_AddTimer(nullptr, kRunLoopCommonMode, kIMEHoldSeconds, 0, onHoldTimer, nullptr);
    } else {
        RunLoop_SetTimerNextFire(gIME.holdTimer, kIMEHoldSeconds);
    }
}

// Reads and clears the table's two correction arms.
void takeArms(bool *holdAfter, bool *dropSpace) {
    *holdAfter = *dropSpace = false;
    if (gIME.view == nullptr || !IMCS_LockSemRegardless(gIME.lock)) return;
    *holdAfter = IMTable_GetByte(table(), kIMTableHoldAfterNextKeyOffset) != 0;
    *dropSpace = IMTable_GetByte(table(), kIMTableDropNextSpaceOffset) != 0;
    if (*holdAfter) IMTable_SetByte(table(), kIMTableHoldAfterNextKeyOffset, 0);
    if (*dropSpace) IMTable_SetByte(table(), kIMTableDropNextSpaceOffset, 0);
    IMCS_UnlockSem(gIME.lock);
}

// What one key press of an awake controller does, whether it comes now or
// from the held queue: true when the key is taken (the client must not get
// it), false when it goes on to the client.
bool handlePress(Controller *controller, const PlatIMKeyEvent &key) {
    if (controller->deadPending) {
        // The engine's composition types this key with the pending accent.
        controller->deadPending = false;
        return false;
    }
    unsigned short character = key.character;
    if (key.isDeadKey) {
        controller->deadPending = true;
        character = 0;
    }
    // A key without a position of ours cannot be put in a record.
    if (key.vk == kPlatVKeyNone) return false;
    IMKeyRecord record = IMEKey_MakeRecord(key.vk, key.modifiers, character, key.isRepeat);

    IMEKeyAction action = kIMEKeyReport;
    if (gIME.view != nullptr && IMCS_LockSemRegardless(gIME.lock)) {
        action = IMEKey_Decide(table(), record);
        IMCS_UnlockSem(gIME.lock);
    }
    switch (action) {
        case kIMEKeyHot:
            // The main program may type in answer (a chosen word): what the
            // user types meanwhile waits for it.
            if (!postKey(kIMMsgHotKey, record)) return false;
            beginHold();
            return true;
        case kIMEKeyBlocked:
            return serverThere();
        case kIMEKeyReport:
            break;
    }
    bool holdAfter = false, dropSpace = false;
    takeArms(&holdAfter, &dropSpace);
    if (key.isShortcut) {
        // A command for the client (Control+A, Alt+F): never a letter, and
        // it ends any correction the main program was waiting to make.
        postKey(kIMMsgShortcut, record);
        return false;
    }
    if (dropSpace && character == ' ' && serverThere()) {
        // The main program typed this space itself after a sentence mark;
        // its correction stays armed for the key after.
        if (holdAfter && gIME.view != nullptr && IMCS_LockSemRegardless(gIME.lock)) {
            IMTable_SetByte(table(), kIMTableHoldAfterNextKeyOffset, 1);
            IMCS_UnlockSem(gIME.lock);
        }
        return true;
    }
    if (postKey(kIMMsgKeystroke, record) && holdAfter) beginHold();
    return false;
}

// Gives the held keys on to their clients in order, each handled as if it
// came now, until one of them begins a new hold.
void flushHeld() {
    while (!gIME.hold.holding() && gIME.hold.hasHeld()) {
        IMEHold::Held held = gIME.hold.pop();
        Controller *controller = (Controller *)PlatIMContext_GetUserData(held.context);
        if (controller == nullptr) continue;
        bool taken = false;
        if (!held.key.isRelease && !asleep(controller)) taken = handlePress(controller, held.key);
        if (!taken) PlatIMContext_ForwardKey(held.context, held.key);
    }
}

// Gives every held key of a client on at once, unhandled (it loses the
// focus: its keys must reach it now or never).
void flushContext(PlatIMContext *context) {
    for (const IMEHold::Held &held : gIME.hold.takeContext(context))
        PlatIMContext_ForwardKey(held.context, held.key);
}

bool onKey(void *, PlatIMContext *context, const PlatIMKeyEvent &key) {
    Controller *controller = (Controller *)PlatIMContext_GetUserData(context);
    // A key comes only while the client has the focus.
    if (controller != nullptr && !key.isRelease) retestFront(controller);
    if (controller == nullptr || asleep(controller)) return false;
    if (key.isModifierKey) return false;
    if (key.isRelease) {
        // The release of a held press is held with it, so that the client
        // gets the two in order.
        if (gIME.hold.holdsPressOf(key.xKeyCode)) return gIME.hold.push(context, key);
        return false;
    }
    // A key the main program announced is its own: it goes on at once.
    if (gIME.hold.expecting()) {
        IMKeyRecord record = IMEKey_MakeRecord(key.vk, key.modifiers, key.character, key.isRepeat);
        bool done = false;
        // A character the layout lacks comes on a spare key code, which has
        // no virtual key: its character still says it is the program's.
        // Held as the user's, it would be given on once the spare code was
        // mapped back, and a client that reads the code would lose it.
        if ((key.vk != kPlatVKeyNone || record.character != 0) &&
            gIME.hold.takeExpected(record.character, &done)) {
            postKey(kIMMsgKeystroke, record);
            if (done) postToServer(kIMMsgInjected, nullptr, 0);
            return false;
        }
    }
    if (gIME.hold.holding() && !serverThere()) {
        // Nobody is left to let the keys go.
        gIME.hold.end();
        flushHeld();
    }
    // Behind held keys a key waits its turn.
    if (gIME.hold.holding() && gIME.hold.push(context, key)) return true;
    return handlePress(controller, key);
}

// ---- questions of the main program ------------------------------------------

Controller *target() {
    if (gIME.current != nullptr && gIME.current->active) return gIME.current;
    for (Controller *controller : gIME.registered)
        if (controller->active) return controller;
    return nullptr;
}

// The target's state, after asking its client for fresh surrounding text
// and waiting a little for it.
IMEClientState stateOf(Controller *controller, bool refresh) {
    IMEClientState state;
    if (controller == nullptr) return state;
    state.hasClient = true;
    PlatIMContext *context = controller->context;
    if (refresh && PlatIMContext_SupportsSurroundingText(context)) {
        unsigned serial = PlatIMContext_SurroundingSerial(context);
        PlatIMContext_RequestSurroundingText(context);
        double deadline = RunLoop_Now() + kTVXIMERefreshWaitSeconds;
        while (PlatIMContext_SurroundingSerial(context) == serial && RunLoop_Now() < deadline) {
            RunLoop_RunInMode(nullptr, kWaitMode, deadline - RunLoop_Now(), true);
            // The client may have gone meanwhile, and its controller with it.
            if (std::find(gIME.controllers.begin(), gIME.controllers.end(), controller) ==
                gIME.controllers.end())
                return IMEClientState();
        }
    }
    state.hasText =
        PlatIMContext_GetSurroundingText(context, &state.units, &state.cursor, &state.anchor);
    state.hasCaretRect = PlatIMContext_GetCursorLocation(context, &state.caretX, &state.caretY,
                                                         &state.caretWidth, &state.caretHeight);
    return state;
}

void giveReply(const std::vector<unsigned char> &bytes, void **reply, size_t *replyBytes) {
    if (bytes.empty()) return;
    *reply = malloc(bytes.size());
    if (*reply == nullptr) return;
    memcpy(*reply, bytes.data(), bytes.size());
    *replyBytes = bytes.size();
}

// The result of the last selection request, -1 while it is under way.
int gSelectResult = -1;

void onSelectDone(void *, int rc) {
    gSelectResult = rc;
    Dbg1("TVXIME: selection ended with %d.\n", rc);
}

// Starts selecting `name` for the session (the engine's own connection
// must not wait for its answer). 1 when the request went out.
uint8_t selectSource(const std::string &name) {
    if (name.empty() || gIME.engine == nullptr) return 0;
    gSelectResult = -1;
    PlatInputSource_SelectAsync(PlatIMEngine_Bus(gIME.engine), name.c_str(), onSelectDone, nullptr);
    // A request that cannot go out reports before the call returns.
    return gSelectResult == -1 ? 1 : 0;
}

// Requests that read the client's text or change it: served only to the
// process that owns the main program's server port, so that no other
// program of the user can read what is typed or type into the client.
bool readsOrChangesText(int32_t msgId) {
    switch (msgId) {
        case kIMMsgGetDocLength:
        case kIMMsgDocAccess:
        case kIMMsgGetSelectedRange:
        case kIMMsgGetRangeText:
        case kIMMsgGetSelectedText:
        case kIMMsgInject:
        case kIMMsgSetSelectedRange:
        case kIMMsgExpect:
        case kIMMsgRelease:
            return true;
        default:
            return false;
    }
}

void onRequest(int32_t msgId, const void *data, size_t nBytes, int peerPid, void **reply,
               size_t *replyBytes, void *) {
    if (serverToIMBlocked()) return;
    if (readsOrChangesText(msgId) && !IMCS_IsPortOwner(kIMServerPortName, peerPid)) {
        Dbg1("[Failed] TVXIME > request '%c%c%c%c' from process %d refused: not the server\n",
             (char)(msgId >> 24), (char)(msgId >> 16), (char)(msgId >> 8), (char)msgId, peerPid);
        return;
    }
    // Held keys belong to whichever clients they came from.
    if (msgId == kIMMsgRelease) {
        if (nBytes >= 1 && gIME.hold.release(((const uint8_t *)data)[0])) flushHeld();
        return;
    }
    if (msgId == kIMMsgExpect) {
        // The user's keys wait while the program types.
        std::vector<unsigned short> units(nBytes / 2);
        if (!units.empty()) memcpy(units.data(), data, units.size() * 2);
        gIME.hold.expect(units.data(), units.size());
        beginHold();
        giveReply(std::vector<unsigned char>(1, 1), reply, replyBytes);
        return;
    }
    // Selecting and deselecting do not need a client.
    if (msgId == kIMMsgSelect || msgId == kIMMsgDeselect) {
        uint8_t result = 0;
        if (msgId == kIMMsgSelect) {
            std::string current;
            if (PlatInputSource_GetCurrent(PlatIMEngine_Bus(gIME.engine), &current) ==
                    kPlatInputSourceOk &&
                !current.empty() && current != gIME.engineName)
                gIME.previousSource = current;
            result = selectSource(gIME.engineName);
        } else {
            result = selectSource(gIME.previousSource);
        }
        giveReply(std::vector<unsigned char>(1, result), reply, replyBytes);
        return;
    }
    Controller *controller = target();
    if (controller == nullptr) return;
    std::vector<unsigned char> answer;
    switch (msgId) {
        case kIMMsgWake:
            controller->sleeping = false;
            controller->frontUnknown = false;
            return;
        case kIMMsgSleep:
            controller->sleeping = true;
            controller->frontUnknown = false;
            return;
        case kIMMsgGetDocLength:
            IMEAns_DocLength(stateOf(controller, true), &answer);
            break;
        case kIMMsgDocAccess:
            IMEAns_DocAccess(stateOf(controller, true), &answer);
            break;
        case kIMMsgGetSelectedRange:
            IMEAns_SelectedRange(stateOf(controller, true), &answer);
            break;
        case kIMMsgGetRangeText:
            IMEAns_RangeText(stateOf(controller, true), data, nBytes, &answer);
            break;
        case kIMMsgGetSelectedText:
            IMEAns_SelectedText(stateOf(controller, true), &answer);
            break;
        case kIMMsgInject:
            if (nBytes >= 2 && PlatIMContext_CommitText(controller->context,
                                                        (const unsigned short *)data, nBytes / 2))
                postToServer(kIMMsgInjected, nullptr, 0);
            return;
        case kIMMsgLayoutId: {
            uint32_t number = 0;
            if (layoutNumber(&number))
                answer.assign((unsigned char *)&number, (unsigned char *)&number + 4);
            break;
        }
        case kIMMsgUpdateCaret:
        case kIMMsgUpdateCaretMarked:
            IMEAns_CaretReport(stateOf(controller, false), &answer);
            postToServer(kIMMsgCaret, answer.data(), answer.size());
            return;
        default:
            return;  // "sslr" (the daemon cannot set a selection), "test", unknown
    }
    giveReply(answer, reply, replyBytes);
}

// ---- start and end ------------------------------------------------------------

// Longest wait for a connection to give the session's input source back
// with, when the program ends (milliseconds).
constexpr int kGiveBackMs = 300;

// The prefix of every input-method port name (IMFmt_ClientPortName).
const char kClientPortPrefix[] = "com.tavix.IMClient";

void onSignal(int) {
    char byte = 1;
    ssize_t ignored = write(gIME.signalPipe[1], &byte, 1);
    (void)ignored;
}

void onLayoutChanged(PlatLayoutServer *, unsigned changes, void *) {
    // A lost server leaves no layout to report.
    if (changes & kPlatLayoutServerLost) PlatLayout_CloseServer(&gIME.layouts);
}

void onSignalReadable(RunLoopSource *, int fd, unsigned, void *) {
    // Drained, so that the descriptor does not stay readable and wake every
    // pass of the loop.
    char bytes[16];
    while (read(fd, bytes, sizeof bytes) > 0) {
    }
    RunLoop_Stop(RunLoop_Main());
}

void onDaemonLost(void *) {
    Dbg1("TVXIME: the input-method daemon went away; ending.\n");
    gIME.daemonLost = true;
    RunLoop_Stop(RunLoop_Main());
}

bool watchSignals() {
    if (pipe2(gIME.signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    gIME.signalSource = RunLoop_AddFd(nullptr, kRunLoopCommonMode, gIME.signalPipe[0],
                                      kRunLoopReadable, onSignalReadable, nullptr);
    if (gIME.signalSource == nullptr) return false;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    return true;
}

// The user's keyboard layouts as the engine registers them.
void chooseLayout(PlatIMEngineInfo *info) {
    std::vector<std::string> identifiers;
    PlatLayoutKeymap *keymap = PlatLayout_CopyServerKeymap(gIME.layouts);
    for (int i = 0; i < PlatLayout_CountLayouts(keymap); i++) {
        PlatLayoutInfo layout;
        if (PlatLayout_GetInfo(keymap, i, &layout)) identifiers.push_back(layout.identifier);
    }
    PlatLayout_DisposeKeymap(&keymap);
    PlatIMEngine_ChooseLayout(identifiers, &info->layout, &info->layoutVariant);
}

// Stops the engine and gives the session an input source again. The
// daemon drops the session's selection when our component goes, whichever
// source was selected, so the one to keep is selected again once ours is
// gone, over a connection of its own: the source selected now, or while
// ours is selected, the one the session had before.
void stopEngineGivingBack() {
    std::string keep;
    PlatInputBus *bus = nullptr;
    if (!gIME.daemonLost && gIME.engine != nullptr) {
        std::string current;
        if (PlatInputSource_GetCurrent(PlatIMEngine_Bus(gIME.engine), &current) ==
            kPlatInputSourceOk)
            keep = current.empty() || current == gIME.engineName ? gIME.previousSource : current;
        if (!keep.empty()) PlatInputSource_Connect(kGiveBackMs, &bus);
    }
    PlatIMEngine_Stop(&gIME.engine);
    if (bus == nullptr) return;
    int rc = PlatInputSource_Select(bus, keep.c_str());
    Dbg1("TVXIME: input source %s given back (%d).\n", keep.c_str(), rc);
    PlatInputSource_Disconnect(&bus);
}

void tearDown() {
    // Nothing held is lost at the end (while the daemon is still there).
    gIME.hold.end();
    while (gIME.hold.hasHeld()) {
        IMEHold::Held held = gIME.hold.pop();
        if (!gIME.daemonLost) PlatIMContext_ForwardKey(held.context, held.key);
    }
    RunLoop_DisposeTimer(&gIME.holdTimer);
    stopEngineGivingBack();
    PlatLayout_CloseServer(&gIME.layouts);
    IMCS_ReleaseSharedMemory(gIME.view);
    gIME.view = nullptr;
    IMCS_DisposeLocalPort(&gIME.port);
    RunLoop_DisposeSource(&gIME.signalSource);
    PlatGLoop_Detach();
}

}  // namespace

int TVXIME_Main(int argc, char **argv) {
    gIME.engineName = "tavix";
    bool startedByDaemon = false;
    for (int i = 1; i < argc; i++) {
        if (strcmp(argv[i], "--engine") == 0 && i + 1 < argc) {
            gIME.engineName = argv[++i];
        } else if (strcmp(argv[i], "--ibus") == 0) {
            // The daemon started us from the installed component file.
            startedByDaemon = true;
        } else {
            fprintf(stderr, "usage: TVXIME [--engine NAME] [--ibus]\n");
            return 2;
        }
    }
    RunLoop_SetMain(RunLoop_Current());
    // GLib in every mode, so that the short waits for surrounding text see
    // the client's answer.
    if (!PlatGLoop_Attach(kRunLoopCommonMode)) return 1;
    PlatAccess_InstallFrontProvider();
    // Signals end the program in order from the start on, so that nothing
    // made below is left behind by one that comes early.
    if (!watchSignals()) return 1;

    // Ports of earlier runs that ended without removing theirs are named
    // after their pids, so no later run would ever take them over.
    MsgPort_RemoveStale(kClientPortPrefix);
    if (!IMFmt_ClientPortName((int)getpid(), gIME.portName, sizeof gIME.portName)) return 1;
    gIME.port = IMCS_InstallLocalPortForName(gIME.portName, onRequest, nullptr);
    if (gIME.port == nullptr) {
        fprintf(stderr, "TVXIME: cannot make the port %s\n", gIME.portName);
        tearDown();
        return 1;
    }
    int shmId = -1;
    gIME.view = IMCS_ObtainSharedMemory(&shmId, &gIME.lock);
    if (gIME.view == nullptr) Dbg1("[Failed] TVXIME: no shared segment; every key is reported.\n");
    // Watched, so that the layout reported follows the user's switches.
    gIME.layouts = PlatLayout_OpenServer(nullptr, nullptr, nullptr, onLayoutChanged, nullptr);

    PlatIMEngineCallbacks callbacks = {};
    callbacks.created = onCreated;
    callbacks.destroyed = onDestroyed;
    callbacks.focusIn = onFocusIn;
    callbacks.focusOut = onFocusOut;
    callbacks.keyEvent = onKey;
    PlatIMEngineInfo info;
    info.componentName = "com.tavix.inputmethod";
    info.engineName = gIME.engineName;
    info.longName = "Tavix";
    info.language = "en";
    info.startedByDaemon = startedByDaemon;
    if (!startedByDaemon) chooseLayout(&info);
    int rc = PlatIMEngine_Start(info, callbacks, nullptr, &gIME.engine);
    if (rc != kPlatInputSourceOk) {
        fprintf(stderr, "TVXIME: cannot register the engine (%d)\n", rc);
        tearDown();
        return 1;
    }
    // Without the daemon this program serves nobody.
    PlatInputSource_WatchClosed(PlatIMEngine_Bus(gIME.engine), onDaemonLost, nullptr);
    std::string current;
    if (PlatInputSource_GetCurrent(PlatIMEngine_Bus(gIME.engine), &current) == kPlatInputSourceOk &&
        current != gIME.engineName)
        gIME.previousSource = current;
    printf("ready %d\n", (int)getpid());
    fflush(stdout);

    // A signal that came before the loop runs has left its byte in the pipe.
    RunLoop_Run();

    tearDown();
    return 0;
}
