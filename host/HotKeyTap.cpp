// The hot-key tap: grabs that follow the shared hot-key table, reports
// deferred through a process-local relay.
#include "host/HotKeyTap.h"

#include <cstring>
#include <set>
#include <utility>

#include "MapCommon/Dbg.h"
#include "host/IMSvr.h"
#include "host/imlink/IMCS.h"
#include "host/imlink/IMSharedTable.h"
#include "platform/LocalRelay.h"
#include "platform/MsgPort.h"
#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatHotKeys.h"
#include "platform/desktop/PlatInputEvents.h"
#include "platform/desktop/PlatLayout.h"

typedef std::pair<uint32_t, uint32_t> Grab;  // (virtual key code, kPlatMod* without Caps Lock)

// Send time-out of a report on the relay, in seconds (the owner's own
// thread never waits; the bound only matters for the contract).
static const double kSendTimeout = 0.1;
// The modifiers a table entry can hold and a grab can take.
static const uint32_t kGrabModifiers =
    kPlatModCommand | kPlatModShift | kPlatModOption | kPlatModControl;

static struct {
    int initialized;             // HKT_Init succeeded
    int active;                  // resumed: grabs follow the table, keys are reported
    unsigned char *view;         // our attachment of the shared segment
    PlatHotKeys *hotKeys;        // the grabs
    PlatInputEvents *listener;   // listen-only keys, for the unmatched arrows
    PlatLayoutServer *layout;    // the current layout, for the characters
    LocalRelay *relay;           // kHKTRelayName
    RunLoopObserver *observer;   // the table check before the loop sleeps
    std::set<Grab> *grabbed;     // what is grabbed now
    std::set<Grab> *lastWanted;  // the table's keys at the last attempt
    int keyboardGrabbed;         // the whole keyboard is grabbed (block-all)
    int keyboardRefused;         // the last attempt at the keyboard was refused
    double nextRetry;            // when refused grabs may be tried again (RunLoop_Now)
    // Per arrow key (Left..Up): presses the grabs took minus presses the
    // listener skipped as taken. The two come on separate connections in
    // either order; the balance keeps a taken arrow from being reported
    // again as a plain one, whichever comes first.
    int arrowBalance[4];
    HKTCallbackFn callback;  // null when none
    void *userData;          // handed to callback
} gTap = {0,       0,       nullptr, nullptr, nullptr, nullptr,      nullptr, nullptr,
          nullptr, nullptr, 0,       0,       0.0,     {0, 0, 0, 0}, nullptr, nullptr};

static unsigned char *table() {
    return gTap.view != nullptr ? IMCS_TableOfView(gTap.view) : nullptr;
}

// The keys the table asks for. Entries with bits a grab cannot take (Caps
// Lock, unknown bits) or keys without a position are left out: no key
// could match them.
static std::set<Grab> wantedGrabs() {
    std::set<Grab> wanted;
    unsigned char *t = table();
    if (t == nullptr || !gTap.active) return wanted;
    int n = IMTable_GetByte(t, kIMTableHotKeyCountOffset);
    for (int i = 0; i < n; i++) {
        uint32_t code, mask;
        if (!IMTable_GetHotKey(t, i, &code, &mask)) continue;
        code = IMCS_UInt32N2L(code);
        mask = IMCS_UInt32N2L(mask);
        if ((mask & ~kGrabModifiers) != 0 || code >= kPlatVKeyCount) continue;
        if (PlatKeyCodes_ToX(code) == 0) continue;
        wanted.insert(Grab(code, mask));
    }
    return wanted;
}

// Seconds between two attempts at a grab another client refused.
static const double kRetrySeconds = 0.5;

// Makes the grabs equal to what the table asks for: its keys, and the
// whole keyboard while the block-all byte is set. A grab another client
// refuses (an open menu holds the keyboard; another program holds a key)
// is tried again at most every kRetrySeconds, or at once when the table
// changes, so a refused grab costs no round trip on every pass of the loop.
static void syncGrabs(int force) {
    if (gTap.hotKeys == nullptr || gTap.grabbed == nullptr) return;
    double now = RunLoop_Now();
    int retryDue = force || now >= gTap.nextRetry;
    unsigned char *t = table();
    int wantKeyboard = gTap.active && t != nullptr && IMTable_GetByte(t, kIMTableBlockAllOffset);
    if (wantKeyboard && !gTap.keyboardGrabbed) {
        if (retryDue || !gTap.keyboardRefused) {
            gTap.keyboardGrabbed = PlatHotKeys_GrabKeyboard(gTap.hotKeys) == kPlatHotKeysOk;
            gTap.keyboardRefused = !gTap.keyboardGrabbed;
            if (gTap.keyboardRefused) gTap.nextRetry = now + kRetrySeconds;
        }
    } else if (!wantKeyboard && gTap.keyboardGrabbed) {
        PlatHotKeys_UngrabKeyboard(gTap.hotKeys);
        gTap.keyboardGrabbed = 0;
    }
    if (!wantKeyboard) gTap.keyboardRefused = 0;
    std::set<Grab> wanted = wantedGrabs();
    if (wanted == *gTap.grabbed) return;
    if (wanted == *gTap.lastWanted && !retryDue) return;
    *gTap.lastWanted = wanted;
    for (auto it = gTap.grabbed->begin(); it != gTap.grabbed->end();) {
        if (wanted.count(*it) == 0) {
            PlatHotKeys_Ungrab(gTap.hotKeys, it->first, it->second);
            it = gTap.grabbed->erase(it);
        } else {
            ++it;
        }
    }
    int refused = 0;
    for (const Grab &g : wanted) {
        if (gTap.grabbed->count(g) != 0) continue;
        if (PlatHotKeys_Grab(gTap.hotKeys, g.first, g.second) == kPlatHotKeysOk) {
            gTap.grabbed->insert(g);
        } else {
            refused = 1;
        }
    }
    if (refused) gTap.nextRetry = now + kRetrySeconds;
}

static void beforeWait(void *) { syncGrabs(0); }

// Whether the key is one of the table's (block-all counts every key).
static int matchesTable(uint32_t vk, uint32_t modifiers) {
    unsigned char *t = table();
    if (t == nullptr) return 0;
    if (IMTable_GetByte(t, kIMTableBlockAllOffset) != 0) return 1;
    uint32_t mods = modifiers & kGrabModifiers;
    int n = IMTable_GetByte(t, kIMTableHotKeyCountOffset);
    for (int i = 0; i < n; i++) {
        uint32_t code, mask;
        if (IMTable_GetHotKey(t, i, &code, &mask) && IMCS_UInt32N2L(code) == vk &&
            IMCS_UInt32N2L(mask) == mods)
            return 1;
    }
    return 0;
}

static uint16_t characterOf(uint32_t vk, uint32_t modifiers) {
    if (gTap.layout == nullptr) return 0;
    PlatLayoutKeymap *keymap = PlatLayout_CopyServerKeymap(gTap.layout);
    if (keymap == nullptr) return 0;
    PlatLayoutDeadState dead;
    memset(&dead, 0, sizeof dead);
    unsigned short units[kPlatLayoutMaxUnits];
    int n = PlatLayout_Translate(keymap, PlatLayout_ActiveLayout(gTap.layout), vk, modifiers, &dead,
                                 units, kPlatLayoutMaxUnits);
    PlatLayout_DisposeKeymap(&keymap);
    return n > 0 ? units[0] : 0;
}

static int post(int32_t msgId, uint32_t vk, uint32_t modifiers, int isRepeat) {
    IMKeyRecord record;
    record.keyCode = vk;
    record.modifiers = modifiers;
    record.character = characterOf(vk, modifiers);
    record.kind = isRepeat ? kIMKeyRepeat : 0;
    return HKT_SendKeystrokeToSelf(msgId, record);
}

static void onGrabbedKey(const PlatHotKeyEvent *event, void *) {
    // Under the keyboard grab the modifier keys come too; like any key-down
    // filter, the tap looks at the keys they modify, not at them.
    if (!event->isDown || !gTap.active || table() == nullptr) return;
    if (PlatKeyCodes_IsModifier(event->vk)) return;
    // The grab took the key whether or not the table still holds it (it may
    // have changed since the last check); a key no longer in the table is
    // dropped, as the application would not have had it either.
    if (event->vk >= kPlatVKeyLeft && event->vk <= kPlatVKeyUp)
        gTap.arrowBalance[event->vk - kPlatVKeyLeft]++;
    int matched = matchesTable(event->vk, event->modifiers);
    if (event->vk == kPlatVKeyEscape) IMTable_SetByte(table(), kIMTableBlockAllOffset, 0);
    if (!matched) return;
    if (!post(kHKTMsgHotKey, event->vk, event->modifiers, event->isRepeat))
        Dbg1("[Failed] HKT: hot key %u could not be queued\n", event->vk);
}

static void onInputEvent(const PlatInputEvent *event, void *) {
    if (event->kind != kPlatInputKeyDown || !gTap.active || table() == nullptr) return;
    if (event->vk < kPlatVKeyLeft || event->vk > kPlatVKeyUp) return;
    // An arrow the grabs took is reported from there: already (balance
    // above 0) or soon (it matches the table now).
    int *balance = &gTap.arrowBalance[event->vk - kPlatVKeyLeft];
    if (*balance > 0 || matchesTable(event->vk, event->modifiers)) {
        (*balance)--;
        return;
    }
    post(kHKTMsgArrowKey, event->vk, event->modifiers, event->isRepeat);
}

static void onRelay(int32_t msgId, const void *data, size_t nBytes, void *) {
    if (msgId != kHKTMsgHotKey && msgId != kHKTMsgArrowKey) return;
    IMKeyRecord record;
    if (!IMFmt_ReadKeyRecord(data, nBytes, &record) || gTap.callback == nullptr) return;
    gTap.callback(record.character, record.keyCode & 0xFF, record.modifiers & 0xFFFF,
                  record.kind == kIMKeyRepeat, gTap.userData, msgId == kHKTMsgHotKey);
}

static void onLayoutChange(PlatLayoutServer *, unsigned, void *) {}

int HKT_Init() {
    if (gTap.initialized) return 0;
    gTap.grabbed = new std::set<Grab>();
    gTap.lastWanted = new std::set<Grab>();
    gTap.view = IMCS_ObtainSharedMemory(nullptr, nullptr);
    if (gTap.view != nullptr) gTap.hotKeys = PlatHotKeys_Create(nullptr, onGrabbedKey, nullptr);
    if (gTap.hotKeys != nullptr)
        gTap.listener = PlatInputEvents_Create(nullptr, onInputEvent, nullptr);
    if (gTap.listener != nullptr)
        gTap.relay = LocalRelay_Create(kHKTRelayName, onRelay, nullptr, nullptr, nullptr);
    if (gTap.relay != nullptr)
        gTap.observer = RunLoop_AddBeforeWait(nullptr, nullptr, beforeWait, nullptr);
    if (gTap.observer == nullptr) {
        HKT_Deinit();
        Dbg1("[Failed] HKT_Init: Can't initialize Hot Key Tap.\n");
        return 0;
    }
    // Without the layout the characters are 0; the keys still work.
    gTap.layout = PlatLayout_OpenServer(nullptr, nullptr, nullptr, onLayoutChange, nullptr);
    gTap.initialized = 1;
    gTap.active = 0;
    Dbg1("HKT_Init: Hot Key Tap initialized.\n");
    return 1;
}

void HKT_Deinit() {
    int was = gTap.initialized;
    gTap.active = 0;
    RunLoop_DisposeObserver(&gTap.observer);
    LocalRelay_Dispose(&gTap.relay);
    PlatInputEvents_Dispose(&gTap.listener);
    PlatHotKeys_Dispose(&gTap.hotKeys);
    PlatLayout_CloseServer(&gTap.layout);
    if (gTap.view != nullptr) IMCS_ReleaseSharedMemory(gTap.view);
    gTap.view = nullptr;
    delete gTap.grabbed;
    gTap.grabbed = nullptr;
    delete gTap.lastWanted;
    gTap.lastWanted = nullptr;
    gTap.keyboardRefused = 0;
    gTap.nextRetry = 0;
    gTap.keyboardGrabbed = 0;
    gTap.callback = nullptr;
    gTap.userData = nullptr;
    gTap.initialized = 0;
    if (was) Dbg1("HKT_Deinit: Hot Key Tap deinitialized.\n");
}

int HKT_IsInitialzed() { return gTap.initialized; }

int HKT_Pause() {
    if (!gTap.initialized) return 0;
    gTap.active = 0;
    syncGrabs(1);  // gives up every grab at once, so the keys pass from now on
    return 1;
}

int HKT_Resume() {
    if (!gTap.initialized) return 0;
    if (!gTap.active) memset(gTap.arrowBalance, 0, sizeof gTap.arrowBalance);
    gTap.active = 1;
    syncGrabs(1);
    return 1;
}

int HKT_IsPaused() { return !gTap.active; }

void HKT_SetCallback(HKTCallbackFn fn, void *userData) {
    gTap.callback = fn;
    gTap.userData = fn != nullptr ? userData : nullptr;
}

void HKT_SetMonitorArrowKeys(int) {}

int HKT_SendKeystrokeToSelf(int32_t msgId, const IMKeyRecord &record) {
    if (gTap.relay == nullptr) return 0;
    unsigned char bytes[kIMKeyRecordBytes];
    IMFmt_WriteKeyRecord(record, bytes);
    return LocalRelay_Send(kHKTRelayName, msgId, bytes, sizeof bytes, kSendTimeout) ==
           kMsgPortSuccess;
}

// ---- the server's hooks ------------------------------------------------------

static int hookInit(IMSvrHotKeyTapFn callback, void *userData) {
    if (!HKT_Init()) return 0;
    HKT_SetCallback(callback, userData);
    return 1;
}

void HKT_FillServerHooks(IMSvrHooks *hooks) {
    if (hooks == nullptr) return;
    hooks->hotKeyTapInit = hookInit;
    hooks->hotKeyTapDeinit = HKT_Deinit;
    hooks->hotKeyTapIsInitialized = HKT_IsInitialzed;
    hooks->hotKeyTapIsPaused = HKT_IsPaused;
    hooks->hotKeyTapPause = []() { HKT_Pause(); };
    hooks->hotKeyTapResume = []() { HKT_Resume(); };
}
