// PlatAccessEvents: what happens on the desktop, as the accessibility bus
// (AT-SPI) and the session bus's screen saver report it, delivered to
// observers on the run loop of the thread that created them.
//
// Events
// - focus changed: another element took the keyboard focus (the element;
//   its application's pid). The same element losing and regaining the
//   focus is no change and is not reported again.
// - text changed, caret moved: in the element that has the focus (as last
//   reported); the same events of other elements are not reported. Values
//   are not passed: an observer reads them afresh with PlatAccess. When
//   listening began after the focus had settled and no focus event has
//   come since, the first such event asks the bus for the focus and reports
//   it (with its application) before the event itself.
// - window created, activated, deactivated: a top-level window (the
//   element; pid).
// - application activated: the active application changed (pid and name).
//   How a momentary focus loss is told apart: the report compares the pid
//   of the application that becomes active (a window activated, or an
//   element focused) with the pid last reported, and a deactivation alone
//   reports nothing. A grabbed hot key, which makes the focused application
//   lose and regain focus for a moment, thus ends where it began and
//   reports no switch; a switch to another application reports at once.
// - Applications do not always report: one that has just joined the bus
//   sends nothing until it has learnt that someone listens, and Qt reports
//   no activation when its window gets the focus back within 0.4 s. So half
//   a second after the active application's window is deactivated with no
//   activation since, half a second after a window is activated with no
//   focus event of its application since, and a few times in the seconds
//   after an application joins, the bus is asked which element has the
//   focus (unless the focus of another application is known from its
//   events by then); when that is not the element last reported, its focus
//   (and, for another application, the switch) is reported then.
// - application launched, terminated: an application joined or left the
//   accessibility bus (pid and name; for one that left, as it was known
//   when it joined or was last seen, pid 0 when never seen).
// - menu tracking began and ended; menu item highlighted (the item's title,
//   whether the menu belongs to a menu bar): as far as the toolkits report
//   them. A menu (or its items) showing, or an item getting the selection or
//   the focus, begins tracking; the last open menu hiding, or the focus
//   going to an element outside menus, ends it. GTK 3 and Qt 6 report
//   nothing when an item is chosen, so there is no event for that.
// - screen locked, unlocked: the session bus's ActiveChanged signal of
//   org.freedesktop.ScreenSaver or org.gnome.ScreenSaver (either, from any
//   sender); only a change of state is reported, so the pair of signals a
//   desktop may send for one lock reports once.
//
// Threads and lifetime
// - The events are received on the thread that created the first live
//   observer; it must run its run loop in the default mode (the module
//   attaches GLib's default context there with PlatGLoop when nobody has).
//   Observers created on other threads get their events through a perform
//   on their own loop, with the event copied.
// - An event whose element has gone (its application does not answer for
//   it) is dropped.
// - The element and texts of an event are lent for the call only; keep an
//   element with PlatAccess_Copy.
// - Disposing an observer (on any thread) stops its calls; an event already
//   queued for it is dropped; a call under way on another thread finishes
//   before the dispose returns. Dispose each observer before its thread
//   ends (its loop goes with the thread). When the last observer goes, the
//   module stops listening, on the receiving thread's next run.
#pragma once

#include "platform/desktop/PlatAccess.h"

// The kinds of events, one bit each for the mask of an observer.
enum PlatAccessEventKind {
    kPlatAccessFocusChanged = 1 << 0,
    kPlatAccessTextChanged = 1 << 1,
    kPlatAccessCaretMoved = 1 << 2,
    kPlatAccessWindowCreated = 1 << 3,
    kPlatAccessWindowActivated = 1 << 4,
    kPlatAccessWindowDeactivated = 1 << 5,
    kPlatAccessAppActivated = 1 << 6,
    kPlatAccessAppLaunched = 1 << 7,
    kPlatAccessAppTerminated = 1 << 8,
    kPlatAccessMenuBegan = 1 << 9,
    kPlatAccessMenuEnded = 1 << 10,
    kPlatAccessMenuItemHighlighted = 1 << 11,
    kPlatAccessScreenLocked = 1 << 12,
    kPlatAccessScreenUnlocked = 1 << 13,
    kPlatAccessAllEvents = (1 << 14) - 1,
};

// Longest menu item title passed, in UTF-16 units; a longer title is cut
// to this length (well above what a caller takes, so that a caller that
// refuses long titles still sees that a title is too long).
constexpr int kPlatAccessMaxTitleUnits = 1024;

// One event. Fields that do not apply to its kind are 0, null or "".
struct PlatAccessEvent {
    PlatAccessEventKind kind;
    PlatAccessElement *element;   // focus, text, caret, window and menu events; lent
    int pid;                      // the application's process id, 0 when unknown
    const char *appName;          // application events: its name, UTF-8; lent
    const unsigned short *title;  // menu item highlighted: its title, UTF-16; lent
    int nTitleUnits;              // units in title
    int inMenuBar;                // menu item highlighted: 1 when its menu is in a menu bar
};

typedef void (*PlatAccessEventFunc)(const PlatAccessEvent *event, void *userData);

typedef struct PlatAccessObserver PlatAccessObserver;  // opaque

// Calls fn(event, userData) for each event whose kind is in `kinds` (a mask
// of PlatAccessEventKind), on the calling thread's run loop in the default
// mode. Returns null when fn is null, kinds is 0, or the buses cannot be
// reached (no accessibility bus: null; no session bus: the screen events
// are simply never reported). Free with PlatAccessEvents_Dispose.
PlatAccessObserver *PlatAccessEvents_AddObserver(unsigned kinds, PlatAccessEventFunc fn,
                                                 void *userData);

// Stops and frees the observer; null-safe, clears *observer. From its own
// callback too.
void PlatAccessEvents_Dispose(PlatAccessObserver **observer);
