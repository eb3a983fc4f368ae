// PlatHotKeys: keys taken for the suite system-wide, so that the focused
// application never sees them (XGrabKey on the root window), and reported
// to a callback as they go down and up.
//
// Design
// - A key is a virtual key code with the suite's modifier bits. It is
//   grabbed with those modifiers and also with Num Lock, Caps Lock and both
//   added, so that a lock the user left on does not let it through.
// - The X server gives a grab to one client only: when another client holds
//   the key with any of these modifier sets, the grab fails as a whole
//   (kPlatHotKeysTaken) and nothing of it stays grabbed.
// - Each object has its own X connection, read by a source on the run loop
//   of the thread that created it; the callback runs there. Create, grab,
//   ungrab and dispose on that thread.
// - Auto-repeat is made detectable (the server then sends no release
//   between repeated presses): a press of a key that is already down is a
//   repeat.
#pragma once

typedef struct PlatHotKeys PlatHotKeys;

// Results of PlatHotKeys_Grab.
enum PlatHotKeysResult {
    kPlatHotKeysOk = 0,       // grabbed (also when it was grabbed already)
    kPlatHotKeysTaken = 1,    // another client holds the key
    kPlatHotKeysInvalid = 2,  // no such key on this platform, or unknown modifier bits
    kPlatHotKeysFailed = 3,   // the server refused otherwise, or a null object
};

// A grabbed key went down or up.
struct PlatHotKeyEvent {
    unsigned int vk;         // virtual key code
    unsigned int modifiers;  // kPlatMod... held with it, Caps Lock included
    int isDown;              // 1 press, 0 release
    int isRepeat;            // 1 for a press repeated by holding the key
};

// Called on the creating thread's run loop for each press and release of a
// grabbed key. The event is valid during the call. The callback may grab,
// ungrab and dispose the object.
typedef void (*PlatHotKeysFunc)(const PlatHotKeyEvent *event, void *userData);

// Opens a connection, makes auto-repeat detectable and watches the
// connection on the calling thread's run loop in `mode` (null: default).
// Null when there is no X server, no run loop or no callback. Free with
// PlatHotKeys_Dispose.
PlatHotKeys *PlatHotKeys_Create(const char *mode, PlatHotKeysFunc callback, void *userData);

// Ungrabs every key, stops watching, closes the connection and frees the
// object; null-safe, clears *hotKeys.
void PlatHotKeys_Dispose(PlatHotKeys **hotKeys);

// Grabs vk with the modifiers (kPlatMod..., Caps Lock not allowed: it is
// always covered) system-wide.
PlatHotKeysResult PlatHotKeys_Grab(PlatHotKeys *hotKeys, unsigned int vk, unsigned int modifiers);

// Gives up one grab. 1 when it was grabbed, else 0.
int PlatHotKeys_Ungrab(PlatHotKeys *hotKeys, unsigned int vk, unsigned int modifiers);

// Gives up every grab of the object.
void PlatHotKeys_UngrabAll(PlatHotKeys *hotKeys);

// Takes the whole keyboard (XGrabKeyboard on the root window): every key
// press and release, modifier keys included, goes to the callback and to
// no application until PlatHotKeys_UngrabKeyboard. One round trip, however
// many keys. kPlatHotKeysTaken when another client holds the keyboard (an
// open menu, say); kPlatHotKeysOk also when it was taken already. Closing
// the object's connection (dispose) gives the keyboard back too.
PlatHotKeysResult PlatHotKeys_GrabKeyboard(PlatHotKeys *hotKeys);

// Gives the keyboard back. 1 when it was taken, else 0.
int PlatHotKeys_UngrabKeyboard(PlatHotKeys *hotKeys);
