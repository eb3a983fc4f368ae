// PlatIMEngine: the engine side of the desktop's input-method daemon
// (IBus), for an input-method program: it registers the program's engine
// with the daemon at run time, makes one context per input context of a
// client application (the daemon asks for one engine object each), and
// reports what the client does in our own terms: contexts made and gone,
// focus in and out, key events (virtual key codes and kPlatMod* modifier
// bits), the text around the caret and the caret's place on the screen. A
// context can commit text, delete text around the caret and ask the client
// for its surrounding text again.
//
// Design
// - One engine per process (PlatIMEngine_Start), over its own connection to
//   the daemon (PlatInputSource). The daemon of Debian 12 (IBus 1.5.27)
//   reads no per-user component files, so the component is registered from
//   this process; it lasts as long as the connection.
// - Every callback runs from the thread's default GLib main context: the
//   program serves it from its run loop with PlatGLoop_Attach before it
//   starts the engine. Callbacks run one at a time on that thread.
// - Selection: the daemon creates the engine object of a selection before it
//   answers it, so this process selects its own engine only without waiting
//   (PlatInputSource_SelectAsync on PlatIMEngine_Bus).
// - Surrounding text comes from the client when it supports it (GTK and Qt
//   do): the client sends it after focus in, after each key it handles
//   itself and after committed text, and when asked
//   (PlatIMContext_RequestSurroundingText). Clients send the text they
//   choose to: a multi-line GTK text view sends the paragraph around the
//   caret, a single-line entry its whole text. The daemon carries no
//   selection anchor from GTK 3 clients (anchor equals the cursor there).
// - Our engine replaces the daemon's keyboard engine while selected, so it
//   composes dead keys and compose sequences the same way (the daemon's
//   simple engine runs below ours for every key we let go on).
// - The daemon's key events carry no repeat flag: a press of a key that is
//   already down (no release seen) counts as a repeat.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/desktop/PlatInputSource.h"

typedef struct PlatIMEngine PlatIMEngine;    // the process's engine, opaque
typedef struct PlatIMContext PlatIMContext;  // one input context of a client, opaque

// Characters of keys that type none, in the suite's private-use form: the
// arrows, F1..F12 and the editing keys. Other keys give their Unicode
// character (0 for none).
enum {
    kPlatIMCharUp = 0xF700,
    kPlatIMCharDown = 0xF701,
    kPlatIMCharLeft = 0xF702,
    kPlatIMCharRight = 0xF703,
    kPlatIMCharF1 = 0xF704,  // F1..F12: 0xF704..0xF70F
    kPlatIMCharDelete = 0xF728,
    kPlatIMCharHome = 0xF729,
    kPlatIMCharEnd = 0xF72B,
    kPlatIMCharPageUp = 0xF72C,
    kPlatIMCharPageDown = 0xF72D,
};

// A key event of a client.
struct PlatIMKeyEvent {
    unsigned int keySymbol;    // the X key symbol
    unsigned int xKeyCode;     // the X key code (8..255), 0 when unknown
    unsigned int vk;           // virtual key code (PlatKeyCodes.h), kPlatVKeyNone when none
    unsigned int modifiers;    // kPlatMod* bits held (Shift, Caps Lock, Control, Option for Alt
                               // and AltGr, Command for Super)
    unsigned int state;        // the daemon's own modifier state, as the key came (for forwarding)
    unsigned short character;  // see kPlatIMChar*; 0 for none
    bool isRelease;            // a release (else a press)
    bool isRepeat;             // a press of a key already down
    bool isDeadKey;            // the key symbol is a dead key (an accent to compose)
    bool isModifierKey;        // the key itself is a modifier (Shift, Control, ...)
    // Control, Super or Alt (without the third level's AltGr) is held: the
    // key is a command for the application, not typing.
    bool isShortcut;
};

// What the engine reports. Each entry may be null. userData is the one
// given to PlatIMEngine_Start.
struct PlatIMEngineCallbacks {
    // A client's input context got its context. It lives until destroyed.
    void (*created)(void *userData, PlatIMContext *context);
    // The context goes; it must not be used after this call.
    void (*destroyed)(void *userData, PlatIMContext *context);
    // The client's input field took or lost the focus with this engine.
    void (*focusIn)(void *userData, PlatIMContext *context);
    void (*focusOut)(void *userData, PlatIMContext *context);
    // A key press or release; return true to swallow it (the client never
    // sees it), false to let it go on: first through the daemon's own
    // composition of dead keys and compose sequences (as its keyboard
    // engines compose them), then to the client.
    bool (*keyEvent)(void *userData, PlatIMContext *context, const PlatIMKeyEvent &key);
    // The client sent new surrounding text, or a new caret place.
    void (*surroundingText)(void *userData, PlatIMContext *context);
    void (*cursorLocation)(void *userData, PlatIMContext *context);
};

// How the engine names itself to the daemon (UTF-8).
struct PlatIMEngineInfo {
    std::string componentName;  // "com.tavix.inputmethod"
    std::string engineName;     // the name selections use
    std::string longName;       // shown to the user
    std::string language;       // "en"
    std::string layout;         // keyboard layouts it types through ("us", "us,de")
    std::string layoutVariant;  // their variants ("", "intl,"), may be empty
    // The daemon started this process from the installed component file,
    // which describes the engine: it is served under the component's name
    // (PlatInputSource_ServeComponent) instead of being registered, and the
    // layout fields are not used.
    bool startedByDaemon = false;
};

// The keyboard layouts an engine registers with, from the identifiers of
// the user's current keymap ("us", "de(nodeadkeys)", in group order; see
// PlatLayout): the layouts joined by commas into *layout and their
// variants into *variant ("" when none has one), so that selecting the
// engine keeps the user's own keyboard. The daemon's selection tool
// refuses an engine without a real layout ("default") whenever the session
// does not keep the system's layout, so an empty list, or one with a name
// that is not a keyboard-data name, gives "us" with no variant.
void PlatIMEngine_ChooseLayout(const std::vector<std::string> &identifiers, std::string *layout,
                               std::string *variant);

// Connects to the daemon, registers the engine and serves its engine
// objects. kPlatInputSourceOk and *engine (stop it with PlatIMEngine_Stop),
// or a PlatInputSource failure with *engine null. Only one engine may run
// in a process (a second start is kPlatInputSourceBadArgument).
int PlatIMEngine_Start(const PlatIMEngineInfo &info, const PlatIMEngineCallbacks &callbacks,
                       void *userData, PlatIMEngine **engine);

// Unregisters (closes the connection: the daemon drops the component and
// its engine objects; destroyed runs for each context left) and frees
// *engine; null-safe, clears *engine.
void PlatIMEngine_Stop(PlatIMEngine **engine);

// The engine's connection, for selecting (asynchronously) and listing.
PlatInputBus *PlatIMEngine_Bus(PlatIMEngine *engine);

// ---- contexts --------------------------------------------------------------

// A number for the context, unique within the process (never 0).
unsigned int PlatIMContext_Id(const PlatIMContext *context);

// A pointer the program keeps with the context (null at first).
void PlatIMContext_SetUserData(PlatIMContext *context, void *userData);
void *PlatIMContext_GetUserData(const PlatIMContext *context);

// Inserts nUnits UTF-16 units at the client's caret (replacing its
// selection). 1, or 0 for a null context or text that is not valid UTF-16.
int PlatIMContext_CommitText(PlatIMContext *context, const unsigned short *units, size_t nUnits);

// Asks the client to delete nChars characters (code points) starting
// offsetChars from the caret (negative: before it). 1, or 0 for null.
int PlatIMContext_DeleteSurroundingText(PlatIMContext *context, int offsetChars,
                                        unsigned int nChars);

// Hands a key event to the client as if this engine had let it go on
// (press or release as key.isRelease says), after whatever the client has
// taken so far: for keys the program held back a moment and now gives on in
// their order. The client handles it itself; it does not come back through
// this engine. 1, or 0 for a null context or a key without a key code.
int PlatIMContext_ForwardKey(PlatIMContext *context, const PlatIMKeyEvent &key);

// Asks the client to send its surrounding text again; it arrives later
// (surroundingText callback, PlatIMContext_SurroundingSerial moves on).
void PlatIMContext_RequestSurroundingText(PlatIMContext *context);

// Whether the client said it can send surrounding text. 1 or 0.
int PlatIMContext_SupportsSurroundingText(const PlatIMContext *context);

// The last surrounding text the client sent, as UTF-16 units into *units
// (replaced), with the caret and the selection anchor as unit offsets into
// it. 1, or 0 (outputs emptied, -1) when none has come yet.
int PlatIMContext_GetSurroundingText(const PlatIMContext *context,
                                     std::vector<unsigned short> *units, int *cursor, int *anchor);

// Counts the surrounding texts received (0 before the first).
unsigned int PlatIMContext_SurroundingSerial(const PlatIMContext *context);

// The caret's rectangle in screen coordinates (pixels, y down), as the
// client last reported it. 1, or 0 (outputs untouched) when none came yet.
int PlatIMContext_GetCursorLocation(const PlatIMContext *context, int *x, int *y, int *width,
                                    int *height);
