// PlatXConn: what the desktop modules that talk to the X server share - a
// connection of their own, a trap for the server's asynchronous errors and
// the modifier masks of the server's current modifier map.
//
// Each module instance opens its own connection (see the modules' headers
// for why). X reports a failed request later, through one process-wide
// error handler; a trap catches the errors of one connection between
// PlatXConn_BeginTrap and PlatXConn_EndTrap (which syncs with the server
// first) and leaves the errors of every other connection to the handler
// that was installed before, so that a toolkit in the same process keeps
// its own handling.
#pragma once

typedef struct _XDisplay Display;
typedef union _XEvent XEvent;

// Opens a connection to the X server of DISPLAY. Null when there is none.
// The caller closes it with PlatXConn_Close.
Display *PlatXConn_Open();

// Closes a connection opened by PlatXConn_Open; null is ignored. A trap
// still open on it is dropped.
void PlatXConn_Close(Display *display);

// Serves every event the connection has, read or queued, through handle,
// until none is left or *stop turns true (handle may set it, for example
// when the object it serves is disposed in a callback).
void PlatXConn_DrainEvents(Display *display, const bool *stop,
                           void (*handle)(XEvent *event, void *context), void *context);

// Starts catching the errors of requests made on `display` from now on.
// Traps do not nest on one connection: a second begin restarts the trap.
// Returns 1, or 0 for a null display or when too many connections hold
// traps at once (kPlatXConnMaxTraps).
int PlatXConn_BeginTrap(Display *display);

// Waits until the server has handled every request made so far on
// `display` and ends the trap. Returns the X error code of the first error
// caught since the trap began (BadAccess, BadValue, ...), or 0 when there
// was none; -1 when no trap was open on it.
int PlatXConn_EndTrap(Display *display);

// The most connections that may hold a trap at the same moment.
constexpr int kPlatXConnMaxTraps = 16;

// The X modifier masks (ShiftMask, ControlMask, Mod1Mask ...) that the
// server's modifier map gives the keys behind the suite's modifiers and
// Num Lock. A mask is 0 when no key carries that modifier.
struct PlatXModMasks {
    unsigned int command;   // the Super keys
    unsigned int shift;     // Shift
    unsigned int capsLock;  // Lock
    unsigned int option;    // the Alt keys
    unsigned int control;   // Control
    unsigned int numLock;   // Num Lock
};

// Reads the modifier map of the server into *masks. 1, or 0 when the
// server does not answer (the masks are then the usual ones: Mod4, Shift,
// Lock, Mod1, Control, Mod2).
int PlatXConn_ReadModMasks(Display *display, PlatXModMasks *masks);

// The suite's modifier bits (kPlatMod... of platform/PlatKeyCodes.h) for an X state mask,
// Num Lock and pointer buttons left out.
unsigned int PlatXConn_ModifiersFromState(const PlatXModMasks &masks, unsigned int state);

// The X state mask for the suite's modifier bits; bits without a mask on
// this server are left out.
unsigned int PlatXConn_StateFromModifiers(const PlatXModMasks &masks, unsigned int modifiers);
