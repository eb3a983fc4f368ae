// The keyboard tap over the desktop's listen-only key events.
#include "host/KbdEventTap.h"

#include "MapCommon/Dbg.h"
#include "host/KbdListenInt.h"
#include "platform/PlatKeyCodes.h"
#include "platform/desktop/PlatInputEvents.h"

static struct {
    PlatInputEvents *events;  // the listener, null without a tap
    int disabled;             // paused
    KbdModTracker modifiers;  // the modifier keys held
    KbdListenerFn callback;   // null when none
    void *userData;           // handed to callback
} gKET = {nullptr, 0, {0}, nullptr, nullptr};

static void onEvent(const PlatInputEvent *event, void *) {
    // Modifier keys are followed while disabled too, so that the state is
    // right when the tap is enabled again.
    if (kbdTrackModifier(&gKET.modifiers, event)) return;
    if (gKET.disabled || gKET.callback == nullptr || event->kind != kPlatInputKeyDown) return;
    if (event->vk == kPlatVKeyNone || PlatKeyCodes_IsModifier(event->vk)) return;
    uint16_t modifiers = kbdModifiers(gKET.modifiers, event->modifiers & kPlatModCapsLock, 0);
    gKET.callback((uint8_t)(event->vk & 0xFF), modifiers, event->isRepeat ? 1 : 0, gKET.userData);
}

int KbdET_Init() {
    int installed = gKET.events != nullptr;
    if (!installed) gKET.events = PlatInputEvents_Create(nullptr, onEvent, nullptr);
    if (installed || gKET.events == nullptr) {
        KbdET_Deinit();
        Dbg1("[Failed] KbdET_Init: can not install keyboard event tap.\n");
        return 0;
    }
    gKET.disabled = 0;
    gKET.callback = nullptr;
    gKET.userData = nullptr;
    Dbg1("KbdET_Init: Keyboard event tap installed.\n");
    return 1;
}

void KbdET_Deinit() {
    PlatInputEvents_Dispose(&gKET.events);
    gKET.modifiers.heldKeys = 0;
    gKET.disabled = 0;
    gKET.callback = nullptr;
    gKET.userData = nullptr;
}

int KbdET_IsInitialized() { return gKET.events != nullptr; }

int KbdET_Pause() {
    if (gKET.events == nullptr) return 0;
    gKET.disabled = 1;
    return 1;
}

int KbdET_Resume() {
    if (gKET.events == nullptr) return 0;
    gKET.disabled = 0;
    return 1;
}

int KbdET_IsPaused() { return gKET.events != nullptr && gKET.disabled; }

int KbdET_SetCallback(KbdListenerFn fn, void *userData) {
    gKET.callback = fn;
    gKET.userData = fn != nullptr ? userData : nullptr;
    return 1;
}
