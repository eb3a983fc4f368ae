// PlatXConn: connections, error traps and modifier masks for the desktop
// modules that talk to the X server.
#include "platform/desktop/PlatXConn.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <mutex>

#include "platform/PlatKeyCodes.h"

namespace {

// One connection's open trap.
struct Trap {
    Display *display;        // null: a free slot
    unsigned long firstReq;  // errors of requests from this serial on count
    int firstError;          // the first error code caught, 0 while none
};

// Module state.
static std::mutex s_lock;                      // guards the two fields below
static Trap s_traps[kPlatXConnMaxTraps];       // open traps, one per connection
static XErrorHandler s_previous = nullptr;     // the handler ours replaced
static thread_local bool s_inHandler = false;  // breaks a loop of chained handlers

int onXError(Display *display, XErrorEvent *error) {
    XErrorHandler previous = nullptr;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        for (Trap &trap : s_traps) {
            if (trap.display != display) continue;
            // A request older than the trap failed: not this trap's error.
            if (error->serial >= trap.firstReq) {
                if (trap.firstError == 0) trap.firstError = error->error_code;
                return 0;
            }
        }
        previous = s_previous;
    }
    // Not ours: the handler that was there before decides, as if we were
    // not here. A handler that chains back to us ends the loop here.
    if (previous == nullptr || s_inHandler) return 0;
    s_inHandler = true;
    int rc = previous(display, error);
    s_inHandler = false;
    return rc;
}

Trap *findTrap(Display *display) {
    for (Trap &trap : s_traps) {
        if (trap.display == display) return &trap;
    }
    return nullptr;
}

// The modifier bit of the map (ShiftMask ... Mod5Mask) that holds a key of
// one of the symbols, else 0.
unsigned int maskOfSyms(Display *display, XModifierKeymap *map, const KeySym *syms, int nSyms) {
    for (int mod = 0; mod < 8; mod++) {
        for (int i = 0; i < map->max_keypermod; i++) {
            KeyCode code = map->modifiermap[mod * map->max_keypermod + i];
            if (code == 0) continue;
            for (int s = 0; s < nSyms; s++) {
                KeyCode symCode = XKeysymToKeycode(display, syms[s]);
                if (symCode != 0 && symCode == code) return 1u << mod;
            }
        }
    }
    return 0;
}

}  // namespace

Display *PlatXConn_Open() { return XOpenDisplay(nullptr); }

void PlatXConn_DrainEvents(Display *display, const bool *stop,
                           void (*handle)(XEvent *event, void *context), void *context) {
    while (!*stop && XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        handle(&event, context);
    }
}

void PlatXConn_Close(Display *display) {
    if (display == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(s_lock);
        Trap *trap = findTrap(display);
        if (trap != nullptr) trap->display = nullptr;
    }
    XCloseDisplay(display);
}

int PlatXConn_BeginTrap(Display *display) {
    if (display == nullptr) return 0;
    // Installed on every begin: a toolkit may have put its own handler in
    // since; that one then gets the errors of the other connections. Set
    // outside our lock, since Xlib takes its own lock for it.
    XErrorHandler previous = XSetErrorHandler(onXError);
    std::lock_guard<std::mutex> hold(s_lock);
    if (previous != onXError) s_previous = previous;
    Trap *trap = findTrap(display);
    if (trap == nullptr) trap = findTrap(nullptr);
    if (trap == nullptr) return 0;
    trap->display = display;
    trap->firstReq = NextRequest(display);
    trap->firstError = 0;
    return 1;
}

int PlatXConn_EndTrap(Display *display) {
    if (display == nullptr) return -1;
    // Outside the lock: the sync runs the handler for the errors it reads.
    XSync(display, False);
    std::lock_guard<std::mutex> hold(s_lock);
    Trap *trap = findTrap(display);
    if (trap == nullptr) return -1;
    int rc = trap->firstError;
    trap->display = nullptr;
    return rc;
}

int PlatXConn_ReadModMasks(Display *display, PlatXModMasks *masks) {
    masks->command = Mod4Mask;
    masks->shift = ShiftMask;
    masks->capsLock = LockMask;
    masks->option = Mod1Mask;
    masks->control = ControlMask;
    masks->numLock = Mod2Mask;
    if (display == nullptr) return 0;
    XModifierKeymap *map = XGetModifierMapping(display);
    if (map == nullptr) return 0;
    // Meta is left out: the usual keymaps put it on the Alt modifier, and
    // Command and Option must stay apart.
    static const KeySym kSuper[] = {XK_Super_L, XK_Super_R};
    static const KeySym kAlt[] = {XK_Alt_L, XK_Alt_R};
    static const KeySym kNumLock[] = {XK_Num_Lock};
    masks->command = maskOfSyms(display, map, kSuper, 2);
    masks->option = maskOfSyms(display, map, kAlt, 2);
    masks->numLock = maskOfSyms(display, map, kNumLock, 1);
    if (masks->command == masks->option) masks->command = 0;
    XFreeModifiermap(map);
    return 1;
}

unsigned int PlatXConn_ModifiersFromState(const PlatXModMasks &masks, unsigned int state) {
    unsigned int modifiers = 0;
    if (masks.command != 0 && (state & masks.command) != 0) modifiers |= kPlatModCommand;
    if ((state & masks.shift) != 0) modifiers |= kPlatModShift;
    if ((state & masks.capsLock) != 0) modifiers |= kPlatModCapsLock;
    if (masks.option != 0 && (state & masks.option) != 0) modifiers |= kPlatModOption;
    if ((state & masks.control) != 0) modifiers |= kPlatModControl;
    return modifiers;
}

unsigned int PlatXConn_StateFromModifiers(const PlatXModMasks &masks, unsigned int modifiers) {
    unsigned int state = 0;
    if ((modifiers & kPlatModCommand) != 0) state |= masks.command;
    if ((modifiers & kPlatModShift) != 0) state |= masks.shift;
    if ((modifiers & kPlatModCapsLock) != 0) state |= masks.capsLock;
    if ((modifiers & kPlatModOption) != 0) state |= masks.option;
    if ((modifiers & kPlatModControl) != 0) state |= masks.control;
    return state;
}
