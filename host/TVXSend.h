// TVXSend: sending text into the focused application, and the receiver of
// the keys that the input-method server reports.
//
// The logic controller hands this module a key string (a chosen
// prediction, an expanded abbreviation, an undo) that may hold tokens in
// angle brackets such as "<bksp>", "<LEFT>" and "<RIGHT>". The module turns
// each token into the character of its special key, types the result
// through the input-method server's keystroke synthesis
// (IMSvr_SendTextByKeystrokes, host/C2V) and decides when the insertion is
// over by watching the keys that the input method echoes back.
//
// Design
// - Tokens: "<NAME>" with NAME one of the table's names in any case is
//   replaced by one character (TVXSend_Token2Char). "<<" outside a token is
//   one "<"; ">>" inside a token is one ">" of the token; ">" outside a
//   token is an ordinary character. A token whose name is unknown, and a "<"
//   that is never closed, stay in the text as written.
// - The modifier symbols (Shift U+21E7, Control U+2303, Option U+2325,
//   Command U+2318) type nothing: the synthesis holds that modifier for the
//   next character.
// - Insertion state: TVXSend_SendString marks "sending", tells the
//   controller (sendStringStart) and arms the send-done timer to 2.0 s.
//   While sending, every echoed key or hot key and every "text inserted"
//   acknowledgement re-arms it to 0.2 s. While the input method has not yet
//   said that the last announced key came (its "text inserted"), a quiet
//   0.2 s does not end the insertion, only 2.0 s without an echo does: on a
//   loaded machine the rest of the keys come later, and they are still the
//   program's. When it fires the module asks the input method for a caret
//   report, clears the mark and tells the controller (sendStringEnd).
// - Pacing: where the front application reports its edits on the
//   accessibility bus, editing keys (Backspace, the caret keys) followed by
//   characters are typed in two steps, the characters once the host
//   reported the edits (platform/desktop/PlatEditEcho): some hosts let
//   queued characters overtake queued editing keys.
// - The user's keys and the program's: before typing, the keys are
//   announced to the input method (IMSvr_ExpectKeys), which lets them pass
//   and holds the user's keys typed meanwhile. Once a key, hot key or
//   shortcut has been handled and no insertion is under way, the input
//   method is told to let its held keys go (IMSvr_ReleaseHeldKeys): they
//   then reach the host after the program's edit, and the controller as
//   the user's. When an insertion ends, the controller does so itself
//   after it has read the host's text (without a controller linked, this
//   module does at once).
// - Keys from the input method go to the controller through
//   TVXSendControllerLink: caret keys, plain keys, hot keys and number keys
//   that choose a prediction. With Command+number selection on, a
//   Command+digit is remembered and chosen only when Command is released
//   (TVXSend_FlagChngEventTapCallBack), or at once when Command is found
//   released already as the key arrives; any key in between cancels it.
// - The controller lies above this library, so it installs the link at its
//   start; an entry left null is not called.
//
// Main thread only: the server's callbacks, the timer and the modifier
// watch all run on the run loop of the thread that called TVXSend_Init.
#pragma once

#include <cstdint>

// The calls this module makes up into the logic controller. Each mirrors
// the controller function of that name; every entry may be null (the call
// is then skipped, and a result the module needs counts as 0).
struct TVXSendControllerLink {
    // LgkCtrl_NewKeystroke: one typed character (a UTF-16 unit in the low
    // 16 bits); the controller's initialised flag.
    int (*newKeystroke)(unsigned ch);
    // LgkCtrl_CaretMovementKey / LgkCtrl_CaretMovementAutoRepeat: a caret
    // key (arrows, Page Up, Page Down) was typed, once or by auto-repeat.
    int (*caretMovementKey)(void);
    int (*caretMovementAutoRepeat)(void);
    // LgkCtrl_HotKey: a registered hot key; key is the virtual key code, tri
    // is always 2 (either state), the four flags are 0 or 1.
    int (*hotKey)(unsigned key, int tri, int shift, int control, int option, int command);
    // LgkCtrl_ValidNumKey: number key n (1 to 9) chose prediction n - 1.
    int (*validNumKey)(int n);
    // LgkCtrl_SendStringStart / LgkCtrl_SendStringEnd: an insertion starts;
    // it is over.
    int (*sendStringStart)(void);
    int (*sendStringEnd)(void);
    // LgkCtrl_ShortcutKey: a command key of the host (Control+A, Alt+F):
    // not typing, and the host's text or caret may have changed.
    int (*shortcutKey)(void);
};

// Installs the link (copied; null removes it). Works whether or not the
// module is initialised.
void TVXSend_SetControllerLink(const TVXSendControllerLink *link);

// ---- life cycle ------------------------------------------------------------

// Clears the sending mark; with the input-method server initialised,
// registers the text-injected, keystroke, text and hot-key callbacks with
// it and installs the send-done timer (disarmed) on the calling thread's
// run loop; starts the modifier watch (optional: without a display it is
// simply absent). 1 on success, also at once when already initialised and
// when the server is not initialised (then TVXSend_IsInitialized stays 0
// and nothing is sent); 0 when the timer cannot be installed.
int TVXSend_Init();
// Removes the timer and the modifier watch, unregisters the callbacks,
// clears the sending mark and any waiting number key, frees the buffer.
// Harmless when not initialised.
void TVXSend_DeInit();
// 1 when this module and the input-method server are initialised.
int TVXSend_IsInitialized();

// Set by the platform agent while the screen is locked: no text is typed
// and keys from the input method are ignored. Works whether or not
// initialised.
void TVXSend_SetScreenLocked(int locked);
int TVXSend_IsScreenLocked();

// ---- sending ---------------------------------------------------------------

// Types text (NUL-terminated UTF-16) with its tokens expanded. Waits (at
// most 0.5 s) while a key other than a modifier is held, then marks
// sending, tells the controller, types and arms the send-done timer to
// 2.0 s. 1 when the keystrokes were sent; 0 when not initialised, text is
// null, the buffer cannot grow or the typing fails. While the screen is
// locked: 1 and nothing is typed.
int TVXSend_SendString(const unsigned short *text);

// The character of the token named by name (NUL-terminated UTF-16, without
// the brackets, any case): e.g. "bksp" -> 0x0008, "LEFT" -> 0xF702. 0 when
// the name is not in the table or name is null.
unsigned short TVXSend_Token2Char(const unsigned short *name);

// The same for the first nUnits units of name (no terminator needed).
unsigned short TVXSend_Token2CharN(const unsigned short *name, int nUnits);

// Expands the tokens of text (NUL-terminated) into out: at most capacity - 1
// units and a NUL. The number of units written, or -1 when text or out is
// null, capacity < 1 or the expansion does not fit (out then holds the
// part that fit). The expansion is never longer than the text.
int TVXSend_ExpandTokens(const unsigned short *text, unsigned short *out, int capacity);

// Marks sending, tells the controller an insertion starts, posts a key-down
// and a key-up of the virtual key code (kPlatVKey*) and re-arms the
// send-done timer to 0.2 s. 1 when both were posted; 0 when not
// initialised or a post fails.
int TVXSend_SendKeystroke(unsigned short keyCode);

// 0 when not sending; otherwise whether less than 500 ms passed since the
// last echo or arming (the mark is cleared when not).
int TVXSend_IsSending();

// The caret for placing the prediction window: the focus listener's
// accessibility caret first, else the input method's last report. When
// either coordinate lies outside 0..4000 both are given as 1; the height is
// always 20. 1 when a position was found; 0 when not initialised, an
// output is null, or neither source knows (outputs untouched).
int TVXSend_GetCaretPos(int *x, int *y, int *height);

// ---- callbacks ---------------------------------------------------------------

// The input-method server's keystroke callback (IMSvrKeystrokeFn): caret
// keys (0x0B, 0x0C, 0x1C..0x1F) to caretMovementKey / AutoRepeat, every
// other character to newKeystroke; cancels a waiting number key.
void TVXSend_IMSvrKeystrokeCallBack(unsigned short character, int repeat, void *userData);
// Its shortcut callback (IMSvrShortcutFn): shortcutKey; cancels a waiting
// number key.
void TVXSend_IMSvrShortcutCallBack(unsigned short character, uint32_t keyCode, uint32_t modifiers,
                                   void *userData);
// Its text callback (IMSvrTextFn): each unit to newKeystroke, stopping at
// the first call that answers 0.
void TVXSend_IMSvrTextCallBack(const unsigned short *text, int nUnits, void *userData);
// Its hot-key callback (IMSvrHotKeyFn); modifiers are kPlatMod* bits.
// While sending only re-arms the timer. Digits 1..9 choose a prediction
// (validNumKey) at once without modifiers when Command+number selection is
// off, or on Command's release when it is on and Command is held; any
// other key goes to hotKey.
void TVXSend_IMSvrHotKeyCallBack(unsigned short character, uint32_t keyCode, uint32_t modifiers,
                                 int repeat, void *userData);
// Its text-injected callback (IMSvrTextInjectedFn): re-arms the send-done
// timer to 0.2 s.
void TVXSend_SendDoneCallback(void *userData);
// The send-done timer's action: caret report, sending mark cleared,
// sendStringEnd (without it, the keys the input method held are let go).
void TVXSend_SendDoneTimerCallback();
// A change of the held modifiers (kPlatMod* bits now held): a number key
// waiting for Command's release is chosen once Command is no longer held.
void TVXSend_FlagChngEventTapCallBack(unsigned int modifiers);

// ---- held modifiers ------------------------------------------------------------

// The modifiers held right now: kPlatMod* bits, or -1 when they cannot be
// told. Asked when a Command+digit arrives: the key comes through the input
// method and may arrive after Command was released, when no release is
// left to wait for; it is then chosen at once.
typedef int (*TVXSendHeldModifiersFn)(void);
// Replaces the source (tests); null restores TVXSend_ReadHeldModifiers.
void TVXSend_SetHeldModifiersSource(TVXSendHeldModifiersFn fn);
// The default source: the X server's keyboard through the module's own
// connection (made on first use, closed by TVXSend_DeInit); -1 without a
// server.
int TVXSend_ReadHeldModifiers();
