// PlatKeys: keys posted to the window that has the keyboard focus, as if the
// user typed them (XTest), and the keys held down right now (XQueryKeymap).
//
// Keys are named by the suite's virtual key codes (platform/PlatKeyCodes.h)
// or by X key codes. Modifiers are the suite's bits (kPlatMod...): Command
// is the Super key, Option the Alt key, Control and Shift themselves, Caps
// Lock the lock key: when the lock is off, it is tapped on before the key
// goes down and tapped off again after the key comes up, so that the lock
// ends as it was. Linux applications take their shortcuts (copy, paste)
// with Control, not with Super: the caller picks the modifier it means.
//
// Characters are typed with the key of the server's keymap that gives them
// on its first or second (Shift) level. A character no key gives is typed
// through a spare key code (one that has no symbol) mapped to it for the
// moment. Other clients read a changed keymap only when they come to handle
// the change notice - on a busy machine that can be well after the key -
// and give no sign of having done so; a mapping undone too early makes the
// key type nothing. So the spare codes stay mapped while typing goes on
// and are unmapped once no key has been typed on them for
// kPlatKeysRemapHoldMs: by a timer on the run loop of the thread that
// created the object (in every mode), at the latest by
// PlatKeys_RestoreKeymap or PlatKeys_Dispose. A later text that needs the
// same character reuses its code without another change.
//
// Connection: one X connection per PlatKeys object. An object is used on
// the thread that created it (its restore timer runs there); a thread that
// posts keys on its own makes its own object. A connection of its own
// keeps the syncs that each post needs from reading (and queueing) events
// meant for the hot-key and input listeners, which read their own
// connections from their run loops.
//
// Every post is flushed to the server and checked: a call returns 1 only
// when the server took every event.
#pragma once

typedef struct PlatKeys PlatKeys;

// Milliseconds the spare codes stay mapped after the last key typed on
// them: the idle timer, PlatKeys_RestoreKeymap, dispose and a text that
// needs more spare codes than are free all wait this long before
// unmapping.
constexpr int kPlatKeysRemapHoldMs = 500;

// The same wait before spare codes are mapped anew in the middle of a text
// that needs more of them than the server has: the keys typed on them may
// still wait in a busy client's queue, and a client that handles them only
// after the change reads them in the new map.
constexpr int kPlatKeysRecycleHoldMs = 2000;

// Milliseconds given to the clients to take in a newly mapped spare code
// before its key is typed.
constexpr int kPlatKeysRemapSettleMs = 40;

// The held-keys bitmap: key code k at byte k / 8, bit k % 8.
constexpr int kPlatKeysBitmapBytes = 16;

// Opens a connection to the X server of DISPLAY and checks that it offers
// XTest. Null when there is no server or no XTest. Free with
// PlatKeys_Dispose.
PlatKeys *PlatKeys_Create();

// Unmaps the spare codes still mapped (see PlatKeys_RestoreKeymap),
// closes the connection and frees the object; null-safe, clears *keys.
void PlatKeys_Dispose(PlatKeys **keys);

// Posts one key event of virtual key code vk: down (isDown 1) or up (0).
// The modifiers are pressed before a key goes down and released after it
// comes up, in the order Caps Lock, Command, Control, Option, Shift
// (released in reverse); post the up with the same modifiers as the down.
// 0 when vk has no key on this platform, a modifier bit is unknown, or the
// server refuses an event.
int PlatKeys_PostVirtualKey(PlatKeys *keys, unsigned int vk, int isDown, unsigned int modifiers);

// The same for an X key code (8..255; 0 outside the server's range).
int PlatKeys_PostXKey(PlatKeys *keys, unsigned int xKeyCode, int isDown, unsigned int modifiers);

// Posts a key down and up of vk with the modifiers held around them.
int PlatKeys_TapVirtualKey(PlatKeys *keys, unsigned int vk, unsigned int modifiers);

// Types nUnits UTF-16 units of text, one key stroke per character (with
// Shift where the keymap needs it); U+000A types Return and U+0009 Tab.
// Characters the keymap lacks are typed through spare key codes; when a
// text needs more than are free, the ones typed so far are unmapped first
// (after kPlatKeysRemapHoldMs, so such a text takes that long per round).
// Returns 1 when everything was typed. Returns 0, typing nothing, when the
// text holds a lone surrogate or a character no key symbol names; 0 also
// when no spare code is left or the server refuses an event, and then what
// was typed before stays typed. A count of 0 types nothing and returns 1.
// Typed with Caps Lock off in mind: a lock left on changes the case of
// letters.
int PlatKeys_PostText(PlatKeys *keys, const unsigned short *units, int nUnits);

// The X key code whose first symbol is ISO_Level3_Shift (the third-level
// key, AltGr on PC layouts; the keyboard data also puts it on a key code
// no keyboard has, which works as well when posted), the lowest when
// several have it. Post it down and up around a key to type the key's
// third level: Option (the Alt key) does not. 0 for null, when the keymap
// has none or the server does not answer.
unsigned int PlatKeys_FindLevel3XKey(PlatKeys *keys);

// Unmaps the spare codes this object mapped (codes whose symbols another
// client has changed since are left alone), waiting first until the last
// key typed on one is kPlatKeysRemapHoldMs old. 1, or 0 when the server
// refuses or for a null object.
int PlatKeys_RestoreKeymap(PlatKeys *keys);

// The keys held down now, by virtual key code, into bitmap (16 bytes). X
// key codes without a virtual key code are left out. 1, or 0 (bitmap
// zeroed) when the server does not answer.
int PlatKeys_GetHeldKeys(PlatKeys *keys, unsigned char bitmap[kPlatKeysBitmapBytes]);

// 1 when a held-keys bitmap holds any key but Command, Shift, Caps Lock,
// Option and Control (55 to 59). The right-hand Shift, Option and Control,
// the right Command and Fn count as other keys.
int PlatKeys_BitmapHasNonModifier(const unsigned char bitmap[kPlatKeysBitmapBytes]);

// PlatKeys_GetHeldKeys and PlatKeys_BitmapHasNonModifier in one: 1 when a
// key other than those modifiers is held; 0 also when the server does not
// answer.
int PlatKeys_IsNonModifierKeyHeld(PlatKeys *keys);
