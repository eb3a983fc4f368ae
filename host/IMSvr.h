// IMSvr: the main program's end of the input-method link. The input method
// (a separate process that the desktop's input-method bus feeds with the
// keys of the focused application) posts keys, hot keys, activations, mouse
// buttons and caret reports to the server's port kIMServerPortName; the
// server asks it about the focused document and has it insert text; and the
// server writes the hot-key and number-key tables, the block-all byte and the
// two link-blocking bytes of the shared segment (host/imlink/IMSharedTable.h)
// that the input method reads for every key.
//
// Design
// - One server per process, on the thread that calls IMSvr_Init (the main
//   thread): its port is served in that run loop's default mode, and the
//   document queries wait for their answers by running that loop in the
//   private mode kIMReplyMode, bounded by the link's time-outs (at most
//   kIMSendTimeout to send and kIMReceiveTimeout for the answer), so that a
//   silent or dead input method never holds the main thread for longer.
// - Peers are checked: a message is taken only from a sender whose port
//   name is the input method's name for the process that sent it
//   ("com.tavix.IMClient" and its own pid as "%04x", IMCS_IsClientPeer with
//   the pid the port layer reports). Any other sender is dropped, whatever
//   the message, and never becomes the target of later messages; the name
//   length alone proves nothing, since any process of the user may write
//   any name into its envelope.
// - Messages to the input method go to the port of the last input method
//   whose message was taken (except "cpch" and "datv", which do not move
//   the target); with none yet, nothing is sent and the call fails.
// - Parts of the program that the server drives but that live elsewhere
//   (keystroke synthesis, the keyboard listener tap, the hot-key tap, the
//   navigator factory, alerts) are reached through IMSvrHooks; an entry
//   left null does nothing (and a query answers 0).
//
// All functions answer 0 (or do nothing) while the server is not
// initialised, unless said otherwise. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- callbacks ---------------------------------------------------------

// A key the input method passed on ("kstk"): its character and whether it
// is an auto-repeat.
typedef void (*IMSvrKeystrokeFn)(unsigned short character, int repeat, void *userData);
// A key of the hot-key or number-key table ("htky").
typedef void (*IMSvrHotKeyFn)(unsigned short character, uint32_t keyCode, uint32_t modifiers,
                              int repeat, void *userData);
// A command key of the client's ("shct": Control, Super or Alt held): the
// client takes it as a command (select all, undo), not as typing.
typedef void (*IMSvrShortcutFn)(unsigned short character, uint32_t keyCode, uint32_t modifiers,
                                void *userData);
// Text the input method sent ("text"); valid during the call only.
typedef void (*IMSvrTextFn)(const unsigned short *text, int nUnits, void *userData);
// The input method was activated (show 1) or deactivated (show 0).
typedef void (*IMSvrShowHideFn)(int show, void *userData);
// The text of an "injc" was inserted ("ijok").
typedef void (*IMSvrTextInjectedFn)(void *userData);
// The mouse button went down (1) or up (0) in the client.
typedef void (*IMSvrMouseButtonFn)(int down, void *userData);
// A menu began (kind 1) or ended (2) tracking, or an item's text (3, text
// NUL-terminated, valid during the call only; null for kinds 1 and 2).
typedef void (*IMSvrMenuEventFn)(int kind, const unsigned short *text, void *userData);

// The hot-key tap's callback (IMSvr_HKTCallback has this shape).
typedef void (*IMSvrHotKeyTapFn)(unsigned short character, uint32_t keyCode, uint32_t modifiers,
                                 int repeat, void *userData, int isHotKey);

// ---- hooks ---------------------------------------------------------------

// What the server drives in other modules. Every entry may be null.
struct IMSvrHooks {
    // Keystroke synthesis: rescan the keyboard layout with this id (-1: the
    // current one); clear the character-to-key table; type nUnits units as
    // synthesised keystrokes (its result is the caller's).
    int (*updateKeyboardSymbols)(int32_t layoutId);
    void (*clearKeyboardSymbols)(void);
    int (*sendText)(const unsigned short *text, int nUnits);
    // Navigator factory: a keystroke reached the program.
    void (*newKeyStroke)(void);
    // Keyboard listener tap.
    int (*keyboardTapIsRunning)(void);
    void (*keyboardTapPause)(void);
    void (*keyboardTapResume)(void);
    void (*keyboardTapDeinit)(void);
    // Hot-key tap.
    int (*hotKeyTapInit)(IMSvrHotKeyTapFn callback, void *userData);
    void (*hotKeyTapDeinit)(void);
    int (*hotKeyTapIsInitialized)(void);
    int (*hotKeyTapIsPaused)(void);
    void (*hotKeyTapPause)(void);
    void (*hotKeyTapResume)(void);
    // The characters (UTF-16, up to capacity units, no terminator) that the
    // virtual key gives on the current layout without modifiers; the count,
    // or -1 when it cannot be told.
    int (*keyCharacters)(uint32_t keyCode, unsigned short *out, int capacity);
    // Shows an alert with the localized texts of the keys (informativeKey
    // may be null). Without it, the alert's texts are traced.
    void (*alert)(const char *messageKey, const char *informativeKey);
};

// Copies the hooks (null: all entries null). Works whether or not the
// server is initialised; the alert also goes to the selector (IMSL.h).
void IMSvr_SetHooks(const IMSvrHooks *hooks);

// ---- life cycle ------------------------------------------------------------

// Starts the server: the input-method selector for the server side (its
// failure, or an input method that is not installed, shows an alert and
// fails), the shared segment (alert "TVXIME9"/"Misc3" when it cannot be
// had), cleared; the port kIMServerPortName; a scan of the current keyboard
// layout. 1 on success; 0 otherwise (the server is then reset). A call
// while initialised resets the server and answers 0.
int IMSvr_Init();
// Deselects the input method, stops the selector, resets, clears the
// keyboard symbols, stops the keyboard listener and hot-key taps, forgets
// the caret. Harmless when not initialised.
void IMSvr_Deinit();
// Clears the segment under its lock and releases it, closes the port and
// forgets the client, the process id text and all callbacks.
void IMSvr_Reset();
int IMSvr_IsInitialized();

// Each stores its pair only while initialised (a null function also clears
// the user data) and answers the initialised flag.
int IMSvr_SetKeystrokeCallBack(IMSvrKeystrokeFn fn, void *userData);
int IMSvr_SetShortcutCallBack(IMSvrShortcutFn fn, void *userData);
int IMSvr_SetHotKeyCallBack(IMSvrHotKeyFn fn, void *userData);
int IMSvr_SetTextReceivedCallBack(IMSvrTextFn fn, void *userData);
int IMSvr_SetShowHideUIWndCallBack(IMSvrShowHideFn fn, void *userData);
int IMSvr_SetTextInjectedCallBack(IMSvrTextInjectedFn fn, void *userData);
int IMSvr_SetMouseButtonCallBack(IMSvrMouseButtonFn fn, void *userData);
int IMSvr_SetMenuEventCallBack(IMSvrMenuEventFn fn, void *userData);

// The port name of the input method that messages go to ("" for none);
// owned by the module, valid until the next message is taken.
const char *IMSvr_GetCurrentClientPortName();

// ---- sending -----------------------------------------------------------------

// Sends code with nBytes of data (data may be null when nBytes is 0) to the
// current input method. With wantReply the call waits for the answer
// (bounded, in the mode kIMReplyMode) and, on 1, *replyData is a malloc'd
// block (null for an empty answer) that the caller frees and *replyBytes
// its size; without, it posts without waiting. 1 when the port was reached
// and the message sent, else 0 (outputs null/0).
int IMSvr_SendMessageToIM(int32_t code, const void *data, size_t nBytes, void **replyData,
                          size_t *replyBytes, int wantReply);

// Posts "injc" with the text (nUnits < 0: up to its terminator). 1 when sent.
int IMSvr_InjectText(const unsigned short *text, int nUnits);
// Pauses the hot-key tap when it is installed, types the text through the
// keystroke synthesis hook (nUnits < 0: up to its terminator) while
// initialised, and resumes the tap in every case. The hook's result, or 0.
int IMSvr_SendTextByKeystrokes(const unsigned short *text, int nUnits);

// ---- caret ---------------------------------------------------------------

// The last reported caret position (screen points, y down from the top of
// the main screen). 1 when initialised and both are known, else 0 (outputs
// untouched).
int IMSvr_GetCaretPos(int *x, int *y);
// Overwrites the stored position (works whether or not initialised).
void IMSvr_SetCaretPos(int x, int y);
// Asks the input method for a caret report: "uctm" (through marked text)
// when viaMarkedText is set, else "upcp". The send's result.
int IMSvr_UpdateCaretPos(int viaMarkedText);

// ---- document queries ------------------------------------------------------

// The selected text: at most capacity - 1 units and a NUL into buffer. 1
// when an answer came (empty text for an empty answer), else 0 (buffer
// untouched).
int IMSvr_GetSelectedText(unsigned short *buffer, int capacity);
// The answer byte of "dcac"; 0 without an answer or with an empty one.
int IMSvr_IsDocAccessSupported();
// The document length: 1 when an answer of at least 4 bytes came with a
// value other than kIMUnknown. *length receives any value that came, also
// kIMUnknown; untouched when none came.
int IMSvr_GetDocLength(int *length);
// The selected range: 1 when an answer of at least 16 bytes came with both
// values other than kIMUnknown and within the int range; else 0 and the
// outputs untouched.
int IMSvr_GetSelectedRange(int *location, int *length);
// The text of [location, location + length): refuses negative values and
// capacity < 1; copies min(answer units - 1, length, capacity - 1) units
// (the answer ends with a NUL unit) and a NUL into buffer and their count
// into *nUnits. 1 when an answer came, else 0 (outputs untouched).
int IMSvr_GetSubRangeText(int location, int length, unsigned short *buffer, int capacity,
                          int *nUnits);

// ---- shared table ------------------------------------------------------------

// Each writer takes the segment's lock (bounded) and answers 0 without
// changing anything when it cannot.
// Adds a pair (1 also when present; 0 when the table holds 255 pairs).
int IMSvr_SetHotKey(uint32_t keyCode, uint32_t mask);
// Removes the first equal pair, moving later pairs down. 1 when found.
int IMSvr_RemoveHotKey(uint32_t keyCode, uint32_t mask);
int IMSvr_RemoveAllHotKeys();
// Stores the digits from min(first, last) to max(first, last), each
// clamped into 0..9, and the number-key mask (kPlatModCommand when
// Command+number selection is on, else 0).
int IMSvr_SetHotNumKeyRange(int first, int last);
int IMSvr_ClearHotNumKeys();
int IMSvr_SetUseNumLine(int flag);
int IMSvr_SetUseNumPad(int flag);
int IMSvr_IsUsingNumLine();
int IMSvr_IsUsingNumPad();
// Command+number selection; reaches the table at the next
// IMSvr_SetHotNumKeyRange. Works whether or not initialised.
void IMSvr_SetCmdKeyNumSelect(int flag);
int IMSvr_GetCmdKeyNumSelect();
// ---- the user's keys around the program's own edits -------------------------
// The input method holds the user's keys back while the program types (see
// inputmethod/IMEHold.h): after a hot key, after a key typed while the
// hold-after-next-key arm is set, and while announced keys are under way.

// Announces the keys about to be typed as their record characters
// (IMFmt_TranslateCharacter), and waits for the input method to take them.
// 1 when it did.
int IMSvr_ExpectKeys(const unsigned short *characters, int nUnits);
// Tells the input method that every key message taken so far is handled:
// the keys it held since one of them go on. 1 when posted.
int IMSvr_ReleaseHeldKeys();
// Whether messages of the input method wait that the server has not taken
// yet (keys the user typed may be among them). 1 or 0.
int IMSvr_HasPendingMessages();
// The sequence number of the last key message taken ("kstk", "htky",
// "shct"), 0 before the first.
int IMSvr_LastKeySequence();
// Writes the two correction arms of the table: hold the keys after the
// next key until released (the program may correct that key), and drop a
// Space typed as the next key (the program typed it already). 1 when
// written.
int IMSvr_SetCorrectionArms(int holdAfterNextKey, int dropNextSpace);

// Writes the block-all byte (without the lock); 1 when written.
int IMSvr_SetBlockAllKeystrokes(int flag);
int IMSvr_IsBlockingAllKeystrokes();
// The link-blocking bytes, under the lock: 0 when allowed, 1 when not.
int IMSvr_SetAllowServer2IMIpc(int allow);
int IMSvr_SetAllowIM2ServerIpc(int allow);
// 1 when the segment is attached and the byte is clear.
int IMSvr_IsServer2IMIpcAllowed();
int IMSvr_IsIM2ServerIpcAllowed();

// ---- selection ---------------------------------------------------------------

// Forward to the selector (IMSL.h). The two setters of the mode work
// whether or not initialised.
void IMSrv_SetIMSelectionMode(int autoSelect);
int IMSvr_IsAutoSelection();
int IMSrv_IsTVXIMInstalled();
// Selects the input method; on success pauses the keyboard listener tap
// when it runs. The selector's result.
int IMSvr_SelectTVXIM();
// Deselects it; then, unless this program is the front process, resumes
// the keyboard listener tap when it runs. The selector's result.
int IMSvr_DeselectTVXIM();

// ---- keyboard and taps -------------------------------------------------------

// 1 when virtual key 23 gives exactly "5" on the current layout without
// modifiers (the digits are on the number row).
int INSvr_KbdHasNumLineKeys();
// Posts "test".
int INSvr_DoTest();

// Starts the hot-key tap with IMSvr_HKTCallback. 1 when it was not
// installed before the call and now is.
int IMSvr_InstallHotKeyTap();
// A hot-key record goes to the hot-key callback, any other to the
// keystroke callback (with the tap's user data).
void IMSvr_HKTCallback(unsigned short character, uint32_t keyCode, uint32_t modifiers, int repeat,
                       void *userData, int isHotKey);
void IMSvr_UninstallHotKeyTap();
int IMSvr_IsHotKeyTapInstalled();
int IMSvr_IsHotKeyTapPaused();
void IMSvr_PauseHotKeyTap();
void IMSvr_ResumeHotKeyTap();
// Does nothing.
void IMSvr_SetHotKeyTapMonitorArrowKeys(int flag);
