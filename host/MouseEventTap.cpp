// The listen-only mouse listener over the desktop's raw input events.
#include "host/MouseEventTap.h"

#include "MapCommon/Dbg.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatInputEvents.h"

// Passes left-button presses, left-button releases and pointer motion from the desktop's raw
// events to one callback each. MET_Init creates a single event source that calls onEvent, which
// picks a slot by event kind and hands it to report. All functions share gMET, so callbacks and
// the paused flag can be set before or after MET_Init, but MET_Deinit clears them and they must
// then be set again.
struct MouseSlot {
    METMouseFn fn;   // null when none
    void *userData;  // handed to fn
};

static struct {
    PlatInputEvents *events;  // the listener, null when not listening
    int paused;               // nothing is reported while set
    MouseSlot move;
    MouseSlot down;
    MouseSlot up;
} gMET = {nullptr, 0, {nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr}};

// The left button is button 1 of the raw events.
static const int kLeftButton = 1;

static void report(const MouseSlot &slot, const PlatInputEvent *event) {
    if (slot.fn != nullptr) slot.fn(event->x, event->y, slot.userData);
}

static void onEvent(const PlatInputEvent *event, void *) {
    // Events are dropped while paused, not queued: a button pressed before MET_Pause and released
    // before MET_Resume gives a down call without an up call.
    if (gMET.paused) return;
    switch (event->kind) {
        case kPlatInputButtonDown:
            if (event->button == kLeftButton) report(gMET.down, event);
            break;
        case kPlatInputButtonUp:
            if (event->button == kLeftButton) report(gMET.up, event);
            break;
        case kPlatInputMotion:
            // Motion is not filtered by button, so drags are reported here too.
            report(gMET.move, event);
            break;
        default:
            break;
    }
}

int MET_Init() {
    if (gMET.events != nullptr) return 0;
    gMET.events = PlatInputEvents_Create(kRunLoopCommonMode, onEvent, nullptr);
    if (gMET.events == nullptr) {
        // Also clears callbacks and a pause set before this call, so they must be set again after
        // a failed start.
        MET_Deinit();
        Dbg1("[Failed] MET_Init: Can't initialize Mouse Event Tap.\n");
        return 0;
    }
    Dbg1("MET_Init: Mouse Tap initialized.\n");
    return 1;
}

void MET_Deinit() {
    PlatInputEvents_Dispose(&gMET.events);
    gMET.move = MouseSlot{nullptr, nullptr};
    gMET.down = MouseSlot{nullptr, nullptr};
    gMET.up = MouseSlot{nullptr, nullptr};
    gMET.paused = 0;
}

int MET_IsInitialized() { return gMET.events != nullptr; }

int MET_Pause() {
    gMET.paused = 1;
    return MET_IsInitialized();
}

int MET_Resume() {
    gMET.paused = 0;
    return MET_IsInitialized();
}

int MET_IsPaused() { return gMET.paused; }

static void setSlot(MouseSlot *slot, METMouseFn fn, void *userData) {
    slot->fn = fn;
    // Keeps no pointer to the caller's data once its callback is removed.
    slot->userData = fn != nullptr ? userData : nullptr;
}

void MET_SetMouseMoveCallback(METMouseFn fn, void *userData) { setSlot(&gMET.move, fn, userData); }
void MET_SetMouseDownCallback(METMouseFn fn, void *userData) { setSlot(&gMET.down, fn, userData); }
void MET_SetMouseUpCallback(METMouseFn fn, void *userData) { setSlot(&gMET.up, fn, userData); }
