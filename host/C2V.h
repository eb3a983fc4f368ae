// C2V: keystroke synthesis - types text into the application that has the
// keyboard focus as posted key events, as if the user typed it, so that
// every host receives the program's insertions (completed words,
// expansions, backspaces, caret moves).
//
// Design
// - A table (SymbolItem, sorted by character, each character once) says,
//   for every UTF-16 unit the current layout types with one key press
//   (possibly after a dead key), which key and modifiers give it. It is
//   built from the keyboard layout scanner (host/KeyboardLayout.h) and
//   rebuilt when the layout changes (C2V_UpdateKeyboardSymbols; or
//   C2V_StartLayoutWatch, which rescans on the X server's change notices).
// - Of several ways to type a character the table keeps one without a dead
//   key over one with a dead key, else the one with fewer key strokes (the
//   first found on a tie).
// - Typing: a character in the table is typed as its key (after its dead
//   key) through XTest (platform/desktop/PlatKeys). The four modifier
//   characters U+21E7 Shift, U+2303 Control, U+2318 Command, U+2325 Option
//   type nothing and hold their modifier for the next character. The
//   caret and page keys give no character on X layouts; the characters
//   that stand for them type them (with the held modifiers), also where
//   the table has them as control characters typed with Control: U+F702 and
//   U+F703 the left and right arrows, U+F700 and U+F701 up and down, U+F729
//   Home, U+F72B End, U+F72C Page Up, U+F72D Page Down, and the control
//   characters other layouts give for these keys, 0x01 Home, 0x04 End,
//   0x0B Page Up, 0x0C Page Down, 0x1C to 0x1F left, right, up, down. A
//   character the layout does not type (and a surrogate pair) is typed
//   through a spare key code mapped to it for the moment
//   (PlatKeys_PostText), without the held modifiers (they are dropped: a
//   remapped key carries none); a unit no key symbol can name (a lone
//   surrogate, a control character other than Tab and Line Feed) is typed
//   as a question mark. A unit from U+0080 to U+00FF is preceded by a
//   Space and a Backspace, the unit typed once the host reported the
//   deletion (C2V_BeginHostEdits).
// - C2V_SendText types a character whose item needs a dead key through a
//   spare key code too, as one key (with held modifiers it uses the dead
//   key): some toolkits hand a composed character over ahead of plain keys
//   still in their queue, so a dead-key sequence can land before the text
//   typed just ahead of it. C2V_SendSymbolItem types the dead key and the
//   key.
// - Command is the Super key here; applications take their shortcuts with
//   Control. Option in an item is the layout's third level (AltGr), typed
//   with the keymap's third-level key held.
// - Main thread only: the posting object's spare-code timer runs on the
//   run loop of the thread that first typed.
#pragma once

#include <vector>

#include "host/KLSource.h"
#include "platform/RunLoop.h"

struct IMSvrHooks;

// One way to type a character.
struct SymbolItem {
    unsigned short character;         // the UTF-16 unit typed
    unsigned short keyCode;           // virtual key code to press (0..127)
    unsigned short modifiers;         // kPlatMod... bits; kC2VFourthModifier marks
                                      // a state of the unloaded fourth modifier
    unsigned short deadKey;           // virtual key code of the dead key; 255: none
    unsigned short deadKeyModifiers;  // modifier bits for the dead key
    unsigned char hasDeadKey;         // nonzero: the dead key is typed first
};

// The bits of the scanner's fourth modifier in an item's modifiers. They
// name no key and are never posted.
constexpr unsigned short kC2VFourthModifier = 0x000A;

// Rebuilds the table for the layout of the server's keymap with that number
// or, for a negative number or one no layout has, for the server's active
// layout. Nothing is scanned when the number is the one scanned last (a
// negative number always scans). 1, or 0 when there is no layout or the
// scan fails; the table is then empty.
int C2V_UpdateKeyboardSymbols(int layoutNumber);

// The same for a given source (also one compiled without a server,
// KLCreateFromIdentifiers); layoutNumber is recorded as the one scanned
// (negative: none). The module retains the source.
int C2V_UpdateKeyboardSymbolsFrom(KLSource *source, int layoutNumber);

// Frees the table and the layout data, forgets the layout number and the
// pending modifiers, stops the layout watch and closes the posting object
// (unmapping its spare key codes). Harmless when there is nothing.
void C2V_Clear();

// The item for a character into *item: 1, or 0 for character 0, an empty
// table, a missing character or a null item.
int C2V_FindSymbolItem(unsigned short character, SymbolItem *item);

// The number of items, and the item at an index (0 when out of range).
int C2V_GetSymbolCount();
int C2V_GetSymbolItemAt(int index, SymbolItem *item);

// The layout number recorded by the last successful rebuild; -1 for none.
int C2V_GetLayoutNumber();

// The caret or page key a character stands for (see above: U+F700 to
// U+F703, U+F729, U+F72B to U+F72D and the control characters 0x01, 0x04,
// 0x0B, 0x0C, 0x1C to 0x1F), or kPlatVKeyNone.
unsigned short C2V_KeyOfCharacter(unsigned short character);

// Key strokes an item takes: 1 for a nonzero character, one per set bit of
// the modifiers, and with a dead key 1 plus one per bit of its modifiers.
int C2V_GetNumOfKeystroke(const SymbolItem *item);

// Types nUnits UTF-16 units (negative: up to the terminating zero). 1 when
// everything was posted; 0 for a null text, when no X server takes keys, or
// at the first character that fails (what was typed before stays typed).
// A count of 0 types nothing and returns 1.
int C2V_SendText(const unsigned short *text, int nUnits);

// The characters the input method will report, one per key press, when
// C2V_SendText types text (nUnits units, or NUL-terminated when negative):
// each unit as its key record carries it (IMFmt_TranslateCharacter), a
// Space and a Backspace before a unit from U+0080 to U+00FF, 0 for a
// surrogate pair, a question mark for a unit no key symbol names, nothing
// for the modifier characters. Replaces *out.
void C2V_ExpectedCharacters(const unsigned short *text, int nUnits,
                            std::vector<unsigned short> *out);

// Pacing for hosts that let characters still in their queue overtake the
// editing keys (Backspace, the caret keys) queued before them, as the
// office suite's word processor does when it falls behind. Where the front
// application reports its edits on the accessibility bus,
// C2V_BeginHostEdits starts counting them (null otherwise: nothing to
// wait for); after typing the editing keys, C2V_EndHostEdits waits until
// the host reported nDeletions deletions and nCaretMoves caret moves (at
// most kC2VEditEchoSeconds) and ends the count. Null-safe.
struct PlatEditEcho;
PlatEditEcho *C2V_BeginHostEdits();
void C2V_EndHostEdits(PlatEditEcho **echo, int nDeletions, int nCaretMoves);
inline constexpr double kC2VEditEchoSeconds = 1.0;

// Posts one item: its dead key with its modifiers held, then its key with
// its modifiers held, then, after a dead key, a Shift tap. 1, or 0 when the
// key or a release failed (a failed dead-key part goes on with the key).
int C2V_SendSymbolItem(const SymbolItem *item);

// The text one key press types in the table's layout: virtual key keyCode
// with the given modifiers, continuing the dead-key sequence in *deadState.
// A key that leaves a dead key pending gives count 0 and an empty buffer.
// keyDown 0 (a key release) translates as the press would. The units are
// terminated when they fit. 1, or 0 for a null argument, a buffer of no
// units, no layout data or a text longer than the buffer.
int C2V_VKCode2Char(unsigned short keyCode, int keyDown, int shift, int control, int option,
                    int command, int capsLock, unsigned short *buffer, int bufferSize, int *count,
                    PlatLayoutDeadState *deadState);

// Rebuilds the table (a negative number: the active layout) whenever the X
// server reports another keymap or another active layout, on `loop` (null:
// the calling thread's) in every mode. 1 when watching (also when already
// watching), 0 without a server. C2V_StopLayoutWatch ends it.
int C2V_StartLayoutWatch(RunLoop *loop);
void C2V_StopLayoutWatch();

// Fills the keystroke-synthesis entries of the input-method server's hooks
// (host/IMSvr.h): the layout rescan, the table's clearing, the typing of
// text and the characters of a key; the other entries stay. Null is ignored.
void C2V_FillServerHooks(IMSvrHooks *hooks);
