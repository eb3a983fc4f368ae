// PlatLayout: keyboard layouts - which characters a key types with which
// modifiers in which layout (dead keys included), the layouts of the X
// server's keymap with their names, and a notification when the keymap or
// the active layout changes.
//
// Design
// - A keymap (PlatLayoutKeymap) holds one or more layouts (the X server's
//   groups), each known by an identifier string: the layout name of the
//   keyboard data, with its variant in parentheses ("de", "us(intl)"). The
//   identifier gives a 31-bit number (PlatLayout_NumberOf) for links that
//   carry a layout as a number; the number is the same in every process
//   and on every run.
// - A keymap comes either from the X server (PlatLayoutServer: the core
//   keyboard's keymap, read again whenever it changes) or is compiled from
//   identifiers out of the keyboard data installed on this machine, without
//   a server (PlatLayout_CreateFromIdentifiers).
// - Translation takes the suite's virtual key code (mapped to the key's X
//   key code by PlatKeyCodes, the one table between them), the suite's
//   modifier bits and a dead-key state that the caller keeps between key
//   presses. A dead key types nothing and leaves the state pending; the next
//   key composes with it through the compose table. When the pair does not
//   compose, both are typed: the accent (what the dead key followed by space
//   gives) and then what the key types on its own. A dead key followed by
//   space types the accent itself.
// - The compose table is chosen by the locale named in the environment
//   (LC_ALL, else LC_CTYPE, else LANG: the first that is set and not empty);
//   the C locale of the programs is never changed. The text of the suite is
//   UTF-16 whatever the locale's character set, so a locale whose character
//   set is not UTF-8 is read as its UTF-8 twin ("fr_FR" -> "fr_FR.UTF-8").
//   The "C" and "POSIX" locales, no locale at all, and a locale with no
//   compose table fall back to the table of "en_US.UTF-8", which has the
//   common dead-key sequences. The user's own compose file (XCOMPOSEFILE,
//   ~/.XCompose) is honoured as every X application honours it. Without
//   any compose table a dead key types nothing and the next key types only
//   itself.
// - Calls are made from one thread (the main thread); the server's
//   notification runs on the run loop it was opened on.
#pragma once

#include <cstddef>

#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"

// Modifiers are the suite's bits (kPlatMod... of platform/PlatKeyCodes.h):
// Command has no effect on the characters a key types here; Option is the
// third level (AltGr on PC layouts); Control makes ASCII letters give
// control characters; Caps Lock counts as locked.

// Sizes of the texts of a layout's description, terminator included.
constexpr size_t kPlatLayoutIdBytes = 64;
constexpr size_t kPlatLayoutNameBytes = 128;

// Most keys a dead-key sequence holds while pending.
constexpr int kPlatLayoutMaxPending = 6;

// Most UTF-16 units one translation gives.
constexpr int kPlatLayoutMaxUnits = 32;

// One layout of a keymap. Texts are UTF-8 and NUL-terminated; one too long
// for its field is cut at a character boundary.
struct PlatLayoutInfo {
    char identifier[kPlatLayoutIdBytes];  // "de", "us(intl)"; see PlatLayout_GetInfo
    char name[kPlatLayoutNameBytes];      // the keyboard data's name: "German"
    char shortName[kPlatLayoutIdBytes];   // the layout without variant: "de", "us"
    unsigned int number;                  // PlatLayout_NumberOf(identifier)
};

// The keys of a pending dead-key sequence. Zero-initialise it for "none"
// ({}); between key presses only the translation reads or writes it.
struct PlatLayoutDeadState {
    int nPending;                                 // keys pending; 0: none
    unsigned int pending[kPlatLayoutMaxPending];  // their key symbols, oldest first
};

typedef struct PlatLayoutKeymap PlatLayoutKeymap;  // opaque
typedef struct PlatLayoutServer PlatLayoutServer;  // opaque

// ---- identifiers --------------------------------------------------------

// The number of a layout identifier: a hash of its bytes in 0..0x7FFFFFFF
// (it fits a signed 32-bit field that keeps -1 for "none"). 0 for null.
unsigned int PlatLayout_NumberOf(const char *identifier);

// ---- keymaps --------------------------------------------------------------

// Compiles a keymap from the keyboard data installed on this machine, with
// one layout per comma-separated identifier ("us(intl),de"; at most 4).
// An identifier is a layout name with an optional variant in parentheses,
// each of letters, digits, '_' and '-'. Null when an identifier is
// malformed or the data has no such layout. The caller disposes it.
PlatLayoutKeymap *PlatLayout_CreateFromIdentifiers(const char *identifiers);

// Frees *keymap and clears it; harmless for null or *null.
void PlatLayout_DisposeKeymap(PlatLayoutKeymap **keymap);

// The number of layouts; 0 for null.
int PlatLayout_CountLayouts(const PlatLayoutKeymap *keymap);

// The description of layout `index` into *info. The identifier of a
// server's layout is the one the server was configured with (its
// _XKB_RULES_NAMES property); when the server does not say, or names a
// different number of layouts than the keymap has, it is the layout's name.
// 1, or 0 for a bad index (info untouched).
int PlatLayout_GetInfo(const PlatLayoutKeymap *keymap, int index, PlatLayoutInfo *info);

// The index of the layout with this identifier, or with this number; -1
// when there is none.
int PlatLayout_FindIdentifier(const PlatLayoutKeymap *keymap, const char *identifier);
int PlatLayout_FindNumber(const PlatLayoutKeymap *keymap, unsigned int number);

// Translates one key press: virtual key code vk with the modifier bits
// (kPlatLayout*) in layout `index`, continuing the dead-key sequence in
// *dead and leaving the new one there. Writes the UTF-16 units typed to
// units (room for capUnits) and returns their number: 0 when the key is a
// dead key (now pending), a modifier key, or types nothing. Returns -1, with
// *dead unchanged, when an argument is null or out of range, vk has no key
// position, or the text does not fit (kPlatLayoutMaxUnits always fits).
int PlatLayout_Translate(const PlatLayoutKeymap *keymap, int index, unsigned int vk,
                         unsigned int modifiers, PlatLayoutDeadState *dead, unsigned short *units,
                         int capUnits);

// The locale whose compose table translation uses ("en_US.UTF-8"), or ""
// when no compose table could be loaded. The text is the module's.
const char *PlatLayout_ComposeLocale();

// ---- the X server's keymap ---------------------------------------------------

// What changed, for the notification (a bit set).
enum {
    kPlatLayoutKeymapChanged = 1,  // another keymap: layouts, names or keys
    kPlatLayoutActiveChanged = 2,  // another active layout
    kPlatLayoutServerLost = 4,     // the connection to the server broke; nothing follows
};

typedef void (*PlatLayoutChangeFunc)(PlatLayoutServer *server, unsigned changes, void *userData);

// Connects to the X server of `display` (null: DISPLAY) and reads the core
// keyboard's keymap and active layout. With a callback, watches the server
// on `loop` (null: the calling thread's) in `mode` (null: default) and
// calls it after the keymap or the active layout changed. The server's
// values are read again before the call; several changes may come as one
// call; the callback may close the server. Without a callback nothing is
// watched and the values stay those read here. Null when there is no
// server, it lacks the keyboard extension, or the keymap cannot be read.
// The caller closes it with PlatLayout_CloseServer.
PlatLayoutServer *PlatLayout_OpenServer(const char *display, RunLoop *loop, const char *mode,
                                        PlatLayoutChangeFunc callback, void *userData);

// Stops watching, disconnects and frees *server, clearing it; harmless for
// null or *null.
void PlatLayout_CloseServer(PlatLayoutServer **server);

// A copy of the server's current keymap, independent of later changes. The
// caller disposes it. Null for null or when the server is lost.
PlatLayoutKeymap *PlatLayout_CopyServerKeymap(PlatLayoutServer *server);

// The index of the server's active layout; -1 for null or a lost server.
int PlatLayout_ActiveLayout(PlatLayoutServer *server);

// The description of the server's active layout into *info. 1, or 0.
int PlatLayout_GetActiveInfo(PlatLayoutServer *server, PlatLayoutInfo *info);
