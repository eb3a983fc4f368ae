// PlatHotKeys: system-wide hot keys over XGrabKey, reported on a run loop.
#include "platform/desktop/PlatHotKeys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

#include <vector>

#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatXConn.h"

namespace {

// One grabbed key as the caller named it.
struct Grab {
    unsigned int vk;
    unsigned int modifiers;
};

}  // namespace

struct PlatHotKeys {
    Display *display;          // our own connection
    Window root;               // where the keys are grabbed
    PlatXModMasks masks;       // the server's modifier masks
    RunLoopSource *source;     // the connection's descriptor on the run loop
    RunLoopTimer *drainTimer;  // serves events Xlib queued outside a dispatch
    PlatHotKeysFunc callback;  // the caller's callback and its data
    void *userData;
    std::vector<Grab> grabs;  // what is grabbed now
    bool down[256];           // grabbed X key codes pressed and not yet released
    bool dispatching;         // inside drain(): dispose leaves the freeing to it
    bool disposed;            // disposed during a dispatch
    bool keyboardGrabbed;     // the whole keyboard is ours (PlatHotKeys_GrabKeyboard)
};

namespace {

// The lock variants every grab also takes: none, Caps Lock, Num Lock, both.
std::vector<unsigned int> lockVariants(const PlatXModMasks &masks) {
    std::vector<unsigned int> variants = {0, masks.capsLock};
    if (masks.numLock != 0) {
        variants.push_back(masks.numLock);
        variants.push_back(masks.numLock | masks.capsLock);
    }
    return variants;
}

void ungrabKey(PlatHotKeys *hotKeys, const Grab &grab) {
    unsigned int code = PlatKeyCodes_ToX(grab.vk);
    unsigned int state = PlatXConn_StateFromModifiers(hotKeys->masks, grab.modifiers);
    // Ungrabbing what is not ours is no error, so partial grabs need no
    // bookkeeping; the trap keeps a vanished window from ending the program.
    PlatXConn_BeginTrap(hotKeys->display);
    for (unsigned int variant : lockVariants(hotKeys->masks)) {
        XUngrabKey(hotKeys->display, (int)code, state | variant, hotKeys->root);
    }
    PlatXConn_EndTrap(hotKeys->display);
}

void destroy(PlatHotKeys *hotKeys) {
    PlatXConn_Close(hotKeys->display);
    delete hotKeys;
}

void handleEvent(PlatHotKeys *hotKeys, XEvent *event) {
    if (event->type == MappingNotify) {
        XRefreshKeyboardMapping(&event->xmapping);
        PlatXConn_ReadModMasks(hotKeys->display, &hotKeys->masks);
        return;
    }
    if (event->type != KeyPress && event->type != KeyRelease) return;
    unsigned int code = event->xkey.keycode & 0xFF;
    PlatHotKeyEvent report;
    report.vk = PlatKeyCodes_FromX(code);
    report.modifiers = PlatXConn_ModifiersFromState(hotKeys->masks, event->xkey.state);
    report.isDown = event->type == KeyPress;
    report.isRepeat = report.isDown && hotKeys->down[code];
    hotKeys->down[code] = report.isDown;
    if (report.vk == kPlatVKeyNone) return;
    hotKeys->callback(&report, hotKeys->userData);
}

// Serves every event the connection has, read or queued. The object may be
// disposed by the callback; it is freed here afterwards.
void drain(PlatHotKeys *hotKeys) {
    hotKeys->dispatching = true;
    PlatXConn_DrainEvents(
        hotKeys->display, &hotKeys->disposed,
        [](XEvent *event, void *context) {
            handleEvent(static_cast<PlatHotKeys *>(context), event);
        },
        hotKeys);
    hotKeys->dispatching = false;
    if (hotKeys->disposed) destroy(hotKeys);
}

void onReadable(RunLoopSource *, int, unsigned, void *userData) {
    drain(static_cast<PlatHotKeys *>(userData));
}

void onDrainTimer(RunLoopTimer *, void *userData) { drain(static_cast<PlatHotKeys *>(userData)); }

// A round trip made outside a dispatch may have queued events without
// leaving the descriptor readable: serve them on the next pass of the loop.
void drainSoon(PlatHotKeys *hotKeys) {
    if (hotKeys->dispatching) return;
    if (XEventsQueued(hotKeys->display, QueuedAlready) > 0) {
        RunLoop_SetTimerNextFire(hotKeys->drainTimer, 0);
    }
}

Grab *findGrab(PlatHotKeys *hotKeys, unsigned int vk, unsigned int modifiers) {
    for (Grab &grab : hotKeys->grabs) {
        if (grab.vk == vk && grab.modifiers == modifiers) return &grab;
    }
    return nullptr;
}

}  // namespace

PlatHotKeys *PlatHotKeys_Create(const char *mode, PlatHotKeysFunc callback, void *userData) {
    RunLoop *loop = RunLoop_Current();
    if (callback == nullptr || loop == nullptr) return nullptr;
    Display *display = PlatXConn_Open();
    if (display == nullptr) return nullptr;
    PlatHotKeys *hotKeys = new PlatHotKeys();
    hotKeys->display = display;
    hotKeys->root = DefaultRootWindow(display);
    hotKeys->callback = callback;
    hotKeys->userData = userData;
    PlatXConn_ReadModMasks(display, &hotKeys->masks);
    Bool supported = False;
    XkbSetDetectableAutoRepeat(display, True, &supported);
    hotKeys->source =
        RunLoop_AddFd(loop, mode, ConnectionNumber(display), kRunLoopReadable, onReadable, hotKeys);
    hotKeys->drainTimer = RunLoop_AddTimer(loop, mode, kRunLoopForever, 0, onDrainTimer, hotKeys);
    if (hotKeys->source == nullptr || hotKeys->drainTimer == nullptr) {
        RunLoop_DisposeSource(&hotKeys->source);
        RunLoop_DisposeTimer(&hotKeys->drainTimer);
        destroy(hotKeys);
        return nullptr;
    }
    drainSoon(hotKeys);
    return hotKeys;
}

void PlatHotKeys_Dispose(PlatHotKeys **hotKeys) {
    if (hotKeys == nullptr || *hotKeys == nullptr) return;
    PlatHotKeys *object = *hotKeys;
    *hotKeys = nullptr;
    PlatHotKeys_UngrabAll(object);
    RunLoop_DisposeSource(&object->source);
    RunLoop_DisposeTimer(&object->drainTimer);
    if (object->dispatching) {
        object->disposed = true;
    } else {
        destroy(object);
    }
}

PlatHotKeysResult PlatHotKeys_Grab(PlatHotKeys *hotKeys, unsigned int vk, unsigned int modifiers) {
    if (hotKeys == nullptr || hotKeys->disposed) return kPlatHotKeysFailed;
    unsigned int code = PlatKeyCodes_ToX(vk);
    const unsigned int allowed = kPlatModCommand | kPlatModShift | kPlatModOption | kPlatModControl;
    if (code == 0 || (modifiers & ~allowed) != 0) return kPlatHotKeysInvalid;
    if (findGrab(hotKeys, vk, modifiers) != nullptr) return kPlatHotKeysOk;
    unsigned int state = PlatXConn_StateFromModifiers(hotKeys->masks, modifiers);
    // A modifier no key carries could never be pressed.
    if (PlatXConn_ModifiersFromState(hotKeys->masks, state) != modifiers) {
        return kPlatHotKeysInvalid;
    }
    if (!PlatXConn_BeginTrap(hotKeys->display)) return kPlatHotKeysFailed;
    for (unsigned int variant : lockVariants(hotKeys->masks)) {
        XGrabKey(hotKeys->display, (int)code, state | variant, hotKeys->root, False, GrabModeAsync,
                 GrabModeAsync);
    }
    int rc = PlatXConn_EndTrap(hotKeys->display);
    PlatHotKeysResult result = kPlatHotKeysOk;
    if (rc != 0) {
        // Some variants may have been granted before the refusal.
        ungrabKey(hotKeys, Grab{vk, modifiers});
        result = rc == BadAccess ? kPlatHotKeysTaken : kPlatHotKeysFailed;
    } else {
        hotKeys->grabs.push_back(Grab{vk, modifiers});
    }
    drainSoon(hotKeys);
    return result;
}

int PlatHotKeys_Ungrab(PlatHotKeys *hotKeys, unsigned int vk, unsigned int modifiers) {
    if (hotKeys == nullptr) return 0;
    Grab *grab = findGrab(hotKeys, vk, modifiers);
    if (grab == nullptr) return 0;
    ungrabKey(hotKeys, *grab);
    hotKeys->grabs.erase(hotKeys->grabs.begin() + (grab - hotKeys->grabs.data()));
    drainSoon(hotKeys);
    return 1;
}

void PlatHotKeys_UngrabAll(PlatHotKeys *hotKeys) {
    if (hotKeys == nullptr) return;
    for (const Grab &grab : hotKeys->grabs) ungrabKey(hotKeys, grab);
    hotKeys->grabs.clear();
    drainSoon(hotKeys);
}

PlatHotKeysResult PlatHotKeys_GrabKeyboard(PlatHotKeys *hotKeys) {
    if (hotKeys == nullptr || hotKeys->disposed) return kPlatHotKeysFailed;
    if (hotKeys->keyboardGrabbed) return kPlatHotKeysOk;
    int rc = XGrabKeyboard(hotKeys->display, hotKeys->root, False, GrabModeAsync, GrabModeAsync,
                           CurrentTime);
    PlatHotKeysResult result = kPlatHotKeysOk;
    if (rc == GrabSuccess) {
        hotKeys->keyboardGrabbed = true;
    } else {
        result = rc == AlreadyGrabbed || rc == GrabFrozen ? kPlatHotKeysTaken : kPlatHotKeysFailed;
    }
    drainSoon(hotKeys);
    return result;
}

int PlatHotKeys_UngrabKeyboard(PlatHotKeys *hotKeys) {
    if (hotKeys == nullptr || !hotKeys->keyboardGrabbed) return 0;
    XUngrabKeyboard(hotKeys->display, CurrentTime);
    XFlush(hotKeys->display);
    hotKeys->keyboardGrabbed = false;
    drainSoon(hotKeys);
    return 1;
}
