// PlatInputEvents: listen-only keys and mouse over XInput 2 raw events.
#include "platform/desktop/PlatInputEvents.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatXConn.h"

struct PlatInputEvents {
    Display *display;              // our own connection
    Window root;                   // where the events are selected
    int xiOpcode;                  // the XInput extension's major opcode
    PlatXModMasks masks;           // the server's modifier masks
    RunLoopSource *source;         // the connection's descriptor on the run loop
    RunLoopTimer *drainTimer;      // serves events Xlib queued outside a dispatch
    PlatInputEventsFunc callback;  // the caller's callback and its data
    void *userData;
    bool down[256];    // X key codes pressed and not yet released
    bool dispatching;  // inside drain(): dispose leaves the freeing to it
    bool disposed;     // disposed during a dispatch
};

namespace {

void destroy(PlatInputEvents *events) {
    PlatXConn_Close(events->display);
    delete events;
}

// Fills the pointer position and the modifiers as the server has them now.
void readPointer(PlatInputEvents *events, PlatInputEvent *report) {
    Window rootReturn = 0, child = 0;
    int winX = 0, winY = 0;
    unsigned int state = 0;
    if (XQueryPointer(events->display, events->root, &rootReturn, &child, &report->x, &report->y,
                      &winX, &winY, &state)) {
        report->modifiers = PlatXConn_ModifiersFromState(events->masks, state);
    }
}

// Whether the next queued event is raw motion too (then this one is
// skipped, and the next reports the newer position).
bool motionFollows(PlatInputEvents *events) {
    if (XEventsQueued(events->display, QueuedAlready) == 0) return false;
    XEvent next;
    XPeekEvent(events->display, &next);
    return next.xcookie.type == GenericEvent && next.xcookie.extension == events->xiOpcode &&
           next.xcookie.evtype == XI_RawMotion;
}

void handleEvent(PlatInputEvents *events, XEvent *event) {
    if (event->type == MappingNotify) {
        XRefreshKeyboardMapping(&event->xmapping);
        PlatXConn_ReadModMasks(events->display, &events->masks);
        return;
    }
    XGenericEventCookie *cookie = &event->xcookie;
    if (cookie->type != GenericEvent || cookie->extension != events->xiOpcode) return;
    int evtype = cookie->evtype;
    if (evtype == XI_RawMotion && motionFollows(events)) return;
    if (!XGetEventData(events->display, cookie)) return;
    const XIRawEvent *raw = static_cast<const XIRawEvent *>(cookie->data);
    PlatInputEvent report = {};
    report.vk = kPlatVKeyNone;
    bool known = true;
    switch (evtype) {
        case XI_RawKeyPress:
        case XI_RawKeyRelease: {
            unsigned int code = (unsigned)raw->detail & 0xFF;
            bool isDown = evtype == XI_RawKeyPress;
            report.kind = isDown ? kPlatInputKeyDown : kPlatInputKeyUp;
            report.xKeyCode = code;
            report.vk = PlatKeyCodes_FromX(code);
            report.isRepeat = isDown && (events->down[code] || (raw->flags & XIKeyRepeat) != 0);
            events->down[code] = isDown;
            break;
        }
        case XI_RawButtonPress:
            report.kind = kPlatInputButtonDown;
            report.button = raw->detail;
            break;
        case XI_RawButtonRelease:
            report.kind = kPlatInputButtonUp;
            report.button = raw->detail;
            break;
        case XI_RawMotion:
            report.kind = kPlatInputMotion;
            break;
        default:
            known = false;
    }
    XFreeEventData(events->display, cookie);
    if (!known) return;
    readPointer(events, &report);
    events->callback(&report, events->userData);
}

// Serves every event the connection has, read or queued. The object may be
// disposed by the callback; it is freed here afterwards.
void drain(PlatInputEvents *events) {
    events->dispatching = true;
    PlatXConn_DrainEvents(
        events->display, &events->disposed,
        [](XEvent *event, void *context) {
            handleEvent(static_cast<PlatInputEvents *>(context), event);
        },
        events);
    events->dispatching = false;
    if (events->disposed) destroy(events);
}

void onReadable(RunLoopSource *, int, unsigned, void *userData) {
    drain(static_cast<PlatInputEvents *>(userData));
}

void onDrainTimer(RunLoopTimer *, void *userData) {
    drain(static_cast<PlatInputEvents *>(userData));
}

// Asks for the raw events on the root window; false when the server
// refuses.
bool selectRawEvents(PlatInputEvents *events) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XISetMask(bits, XI_RawButtonPress);
    XISetMask(bits, XI_RawButtonRelease);
    XISetMask(bits, XI_RawMotion);
    XIEventMask mask;
    mask.deviceid = XIAllMasterDevices;
    mask.mask_len = sizeof bits;
    mask.mask = bits;
    if (!PlatXConn_BeginTrap(events->display)) return false;
    XISelectEvents(events->display, events->root, &mask, 1);
    return PlatXConn_EndTrap(events->display) == 0;
}

}  // namespace

PlatInputEvents *PlatInputEvents_Create(const char *mode, PlatInputEventsFunc callback,
                                        void *userData) {
    RunLoop *loop = RunLoop_Current();
    if (callback == nullptr || loop == nullptr) return nullptr;
    Display *display = PlatXConn_Open();
    if (display == nullptr) return nullptr;
    int opcode = 0, firstEvent = 0, firstError = 0;
    // Raw events reach every client that selects them from 2.1 on; 2.2 is
    // what current servers offer and what we test with.
    int major = 2, minor = 2;
    if (!XQueryExtension(display, "XInputExtension", &opcode, &firstEvent, &firstError) ||
        XIQueryVersion(display, &major, &minor) != Success || major < 2 ||
        (major == 2 && minor < 2)) {
        PlatXConn_Close(display);
        return nullptr;
    }
    PlatInputEvents *events = new PlatInputEvents();
    events->display = display;
    events->root = DefaultRootWindow(display);
    events->xiOpcode = opcode;
    events->callback = callback;
    events->userData = userData;
    PlatXConn_ReadModMasks(display, &events->masks);
    events->source =
        RunLoop_AddFd(loop, mode, ConnectionNumber(display), kRunLoopReadable, onReadable, events);
    events->drainTimer = RunLoop_AddTimer(loop, mode, kRunLoopForever, 0, onDrainTimer, events);
    if (events->source == nullptr || events->drainTimer == nullptr || !selectRawEvents(events)) {
        RunLoop_DisposeSource(&events->source);
        RunLoop_DisposeTimer(&events->drainTimer);
        destroy(events);
        return nullptr;
    }
    // The selection's round trip may have queued events already.
    if (XEventsQueued(display, QueuedAlready) > 0) RunLoop_SetTimerNextFire(events->drainTimer, 0);
    return events;
}

void PlatInputEvents_Dispose(PlatInputEvents **events) {
    if (events == nullptr || *events == nullptr) return;
    PlatInputEvents *object = *events;
    *events = nullptr;
    RunLoop_DisposeSource(&object->source);
    RunLoop_DisposeTimer(&object->drainTimer);
    if (object->dispatching) {
        object->disposed = true;
    } else {
        destroy(object);
    }
}
