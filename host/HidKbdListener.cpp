// The keyboard listener that undoes consumed keys.
#include "host/HidKbdListener.h"

#include <deque>

#include "MapCommon/Dbg.h"
#include "host/KbdListenInt.h"
#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatInputEvents.h"
#include "platform/desktop/PlatKeys.h"

// How long a typed compensating key is waited for in the listener before
// it is forgotten (a key the server dropped must not hide a later one).
static const double kEchoSeconds = 2.0;

// Entries are appended with the current time plus the same fixed wait, so the queue stays sorted
// by deadline, oldest first.
struct Echo {
    unsigned int vk;  // the key typed
    double until;     // forgotten after this time (RunLoop_Now)
};

static struct {
    int initialized;           // HKL_Init succeeded
    int paused;                // nothing is reported while set
    PlatInputEvents *events;   // the listener
    PlatKeys *keys;            // the connection keys are typed through
    KbdModTracker modifiers;   // the modifier keys held
    std::deque<Echo> *echoes;  // compensating keys typed and not yet seen
    KbdListenerFn callback;    // null when none
    void *userData;            // handed to callback
} gHKL = {0, 0, nullptr, nullptr, {0}, nullptr, nullptr, nullptr};

// The key that undoes a consumed key, or kPlatVKeyNone.
static unsigned int compensationOf(unsigned int vk) {
    switch (vk) {
        case kPlatVKeyReturn:
        case kPlatVKeySpace:
        case kPlatVKeyKeypadEnter:
            return kPlatVKeyBackspace;
        case kPlatVKeyLeft:
            return kPlatVKeyRight;
        case kPlatVKeyRight:
            return kPlatVKeyLeft;
        case kPlatVKeyDown:
            return kPlatVKeyUp;
        case kPlatVKeyUp:
            return kPlatVKeyDown;
        default:
            return kPlatVKeyNone;
    }
}

// Whether the key is one this module typed (and forgets it then).
static bool isEcho(unsigned int vk) {
    double now = RunLoop_Now();
    while (!gHKL.echoes->empty() && gHKL.echoes->front().until < now) gHKL.echoes->pop_front();
    for (auto it = gHKL.echoes->begin(); it != gHKL.echoes->end(); ++it) {
        if (it->vk == vk) {
            // One press uses up one entry, so two Backspaces typed for two consumed Spaces need
            // two presses to clear.
            gHKL.echoes->erase(it);
            return true;
        }
    }
    return false;
}

static void onEvent(const PlatInputEvent *event, void *) {
    if (event->kind != kPlatInputKeyDown && event->kind != kPlatInputKeyUp) return;
    // Modifier changes are followed before the pause and callback checks, so the held state is
    // still right after HKL_Resume.
    if (kbdTrackModifier(&gHKL.modifiers, event)) return;
    if (event->kind != kPlatInputKeyDown || event->vk == kPlatVKeyNone) return;
    if (PlatKeyCodes_IsModifier(event->vk)) return;
    // This runs even while paused, so an undo key arriving then still clears its entry.
    // Auto-repeats are left out: a held Backspace must not use up the entry of a typed one.
    if (!event->isRepeat && isEcho(event->vk)) return;
    if (gHKL.paused || gHKL.callback == nullptr) return;
    uint16_t modifiers = kbdModifiers(gHKL.modifiers, event->modifiers & kPlatModCapsLock, 1);
    int consumed = gHKL.callback((uint8_t)(event->vk & 0xFF), modifiers, event->isRepeat ? 1 : 0,
                                 gHKL.userData);
    unsigned int undo = consumed ? compensationOf(event->vk) : kPlatVKeyNone;
    if (undo == kPlatVKeyNone || gHKL.keys == nullptr) return;
    // Recorded before the key is typed, so that onEvent can recognise its press. Example: a
    // consumed Left types Right. Without the entry that Right would go to the callback and, if
    // consumed too, type Left again.
    gHKL.echoes->push_back(Echo{undo, RunLoop_Now() + kEchoSeconds});
    if (!PlatKeys_TapVirtualKey(gHKL.keys, undo, 0)) {
        // Nothing was typed, so the entry just added must go, or it would hide a real press of
        // that key for up to 2 seconds.
        gHKL.echoes->pop_back();
        Dbg1("[Failed] HKL: the key undoing %u could not be typed\n", event->vk);
    }
}

int HKL_Init() {
    // A second call closes the running listener and answers 0; the caller has to call again to get
    // one.
    if (gHKL.initialized) {
        HKL_Deinit();
        Dbg1("[Failed] HKL_Init: can't initialize keyboard listener!\n");
        return 0;
    }
    // Must exist before the listener does, since onEvent uses the queue without a null check.
    gHKL.echoes = new std::deque<Echo>();
    gHKL.keys = PlatKeys_Create();
    if (gHKL.keys != nullptr) gHKL.events = PlatInputEvents_Create(nullptr, onEvent, nullptr);
    // Covers both failures, as events also stays null when keys could not be created.
    if (gHKL.events == nullptr) {
        HKL_Deinit();
        Dbg1("[Failed] HKL_Init: can't initialize keyboard listener!\n");
        return 0;
    }
    gHKL.initialized = 1;
    Dbg1("HKL_Init:  keyboard listener initialized.\n");
    return 1;
}

void HKL_Deinit() {
    int was = gHKL.initialized;
    gHKL.paused = 1;
    // The listener goes first, because its handler uses the key connection and the queue released
    // below.
    PlatInputEvents_Dispose(&gHKL.events);
    PlatKeys_Dispose(&gHKL.keys);
    delete gHKL.echoes;
    gHKL.echoes = nullptr;
    gHKL.callback = nullptr;
    gHKL.userData = nullptr;
    gHKL.modifiers.heldKeys = 0;
    gHKL.paused = 0;
    gHKL.initialized = 0;
    if (was) Dbg1("HKL_Deinit: keyboard listener deinitialized!\n");
}

int HKL_IsInitialized() { return gHKL.initialized; }

// The answer is the initialised flag, not the previous pause state.
int HKL_Pause() {
    if (gHKL.initialized) gHKL.paused = 1;
    return gHKL.initialized;
}

int HKL_Resume() {
    if (gHKL.initialized) gHKL.paused = 0;
    return gHKL.initialized;
}

int HKL_IsPaused() { return gHKL.paused; }

// HKL_Deinit forgets the callback, so it has to be set again after each successful HKL_Init.
int HKL_SetCallback(KbdListenerFn fn, void *userData) {
    if (!gHKL.initialized) return 0;
    gHKL.callback = fn;
    gHKL.userData = fn != nullptr ? userData : nullptr;
    return 1;
}

int HKL_HIDPostKeystroke(uint8_t keyCode, int shift, int control, int option, int command,
                         int capsLock) {
    if (!gHKL.initialized || gHKL.keys == nullptr) return 0;
    // Modifiers are asked for through the flags; key codes in this range are refused as the key
    // itself.
    if (keyCode >= kPlatVKeyCommand && keyCode <= kPlatVKeyControl) return 0;
    unsigned int modifiers = (shift ? kPlatModShift : 0) | (control ? kPlatModControl : 0) |
                             (option ? kPlatModOption : 0) | (command ? kPlatModCommand : 0) |
                             (capsLock ? kPlatModCapsLock : 0);
    return PlatKeys_TapVirtualKey(gHKL.keys, keyCode, modifiers);
}

// Posts only one half of a keystroke, without modifiers, so the caller must follow a press with
// its release.
int HKL_HIDPostVirtualKey(uint8_t keyCode, int up) {
    if (!gHKL.initialized || gHKL.keys == nullptr) return 0;
    return PlatKeys_PostVirtualKey(gHKL.keys, keyCode, up ? 0 : 1, 0);
}

int HKL_HIDPostSpecialKey(uint8_t keyCode, int up) { return HKL_HIDPostVirtualKey(keyCode, up); }

int HKL_HIDPostAuxKey(uint8_t) { return 0; }
