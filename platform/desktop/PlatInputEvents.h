// PlatInputEvents: a listen-only view of the user's keys and mouse - every
// key press and release (so that modifier changes can be followed), button
// press and release and pointer motion, wherever they go. Nothing is taken
// away from the application that gets them.
//
// Over XInput 2 raw events selected on the root window: the server sends
// them to every client that asks, besides the normal delivery, and also
// while another client has grabbed the keyboard or pointer. Raw events do
// not carry the pointer position or the modifier state; both are read from
// the server when the event is handled, so they can be a little later than
// the event. Motion events that queue up while the loop is busy are served
// as one report.
//
// Each object has its own X connection, read by a source on the run loop
// of the thread that created it; the callback runs there. Create and
// dispose on that thread.
#pragma once

typedef struct PlatInputEvents PlatInputEvents;

// What happened.
enum PlatInputKind {
    kPlatInputKeyDown = 0,
    kPlatInputKeyUp = 1,
    kPlatInputButtonDown = 2,
    kPlatInputButtonUp = 3,
    kPlatInputMotion = 4,
};

// One event.
struct PlatInputEvent {
    PlatInputKind kind;
    unsigned int vk;        // keys: virtual key code, kPlatVKeyNone when it has none
    unsigned int xKeyCode;  // keys: X key code; else 0
    int isRepeat;           // keys: 1 for a press repeated by holding the key
    int button;             // buttons: 1 left, 2 middle, 3 right, 4..7 wheel; else 0
    int x;                  // pointer position on the screen (root window pixels)
    int y;
    unsigned int modifiers;  // kPlatMod... held when the event was handled
};

// Called on the creating thread's run loop for each event. The event is
// valid during the call. The callback may dispose the object.
typedef void (*PlatInputEventsFunc)(const PlatInputEvent *event, void *userData);

// Opens a connection, selects the raw events (XInput 2.2 or later is
// needed) and watches the connection on the calling thread's run loop in
// `mode` (null: default). Null when there is no X server, no XInput 2.2, no
// run loop or no callback. Free with PlatInputEvents_Dispose.
PlatInputEvents *PlatInputEvents_Create(const char *mode, PlatInputEventsFunc callback,
                                        void *userData);

// Stops listening, closes the connection and frees the object; null-safe,
// clears *events.
void PlatInputEvents_Dispose(PlatInputEvents **events);
