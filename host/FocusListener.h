// FocusListener: follows which application is in front, which window and
// which control of it has the focus, menu activity and the screen lock, and
// reports each change as a numbered focus event to one callback. It also
// answers questions about the current focus (caret position, password or
// read-only control, menu open, this program in front).
//
// Design
// - The events come from the desktop's accessibility bus and the session
//   bus's screen saver (platform/desktop/PlatAccessEvents), on the run loop
//   of the thread that called FL_Init (the main thread), in its default
//   mode. The accessibility bus reports every application's events to one
//   observer, so no per-application registration is needed: the front
//   application is followed from the activation reports, and window and
//   focus events are taken from whatever application is in front.
// - A grabbed hot key makes the focused application lose and regain the
//   focus for a moment; the event layer does not report that as a switch,
//   and the focus of the same element regained is no change either. Nor is
//   a window that lost the focus getting it back before any other window or
//   application became active: that gives no code 3 or 5.
//
// - The text and caret of the focused control are followed too, for the
//   callers that place something at the caret: a change of either in the
//   front application's focused control calls the caret callback, with no
//   values (they are read when needed, at most once for a burst).
//
// Event codes (kFL*): 0 small window or a window that is neither a window
// nor a dialog; 1 front application changed or launched; 3 window; 5 dialog;
// 7 text control; 17 password field; 8 other control; 9 and 10 menu tracking
// began and ended; 11 and 12 item highlighted in a pop-up or menu-bar menu
// (with its title); 15 and 16 screen locked and unlocked. Codes 2, 4, 6, 13
// and 14 are never sent (the toolkits report no chosen menu item).
//
// Main thread only.
#pragma once

// The focus event codes.
enum FLEvent {
    kFLSmallWindow = 0,
    kFLFrontAppChanged = 1,
    kFLWindow = 3,
    kFLDialog = 5,
    kFLTextControl = 7,
    kFLOtherControl = 8,
    kFLMenuBegan = 9,
    kFLMenuEnded = 10,
    kFLPopUpItemHighlighted = 11,
    kFLMenuBarItemHighlighted = 12,
    kFLPopUpItemChosen = 13,
    kFLMenuBarItemChosen = 14,
    kFLScreenLocked = 15,
    kFLScreenUnlocked = 16,
    kFLPasswordField = 17,
};

// Largest menu item title passed, in UTF-16 units; a longer title is not
// reported at all.
enum { kFLMaxTitleUnits = 254 };

// Windows narrower and lower than this (pixels, both) are small.
enum { kFLSmallWindowPixels = 100 };

// The callback: the code, for codes 11 to 14 the item's NUL-terminated
// UTF-16 title (valid during the call only; else null), the user data.
typedef void (*FLCallbackFn)(unsigned int code, const unsigned short *data, void *userData);

// Starts listening; with listenForMenuEvents the menu codes 9 to 12 are
// reported. 1 on success. A call while initialised, or a failure (no
// accessibility bus), clears everything and answers 0.
int FL_Init(int listenForMenuEvents);
// Stops listening and forgets the front process, the callback and the
// flags. Harmless when not initialised.
void FL_Deinit();
int FL_IsInitialized();
// Stores the callback only while initialised (a null callback also clears
// the user data); answers the initialised flag.
int FL_SetCallBack(FLCallbackFn fn, void *userData);
// The caret callback: the text or the caret of the focused control of the
// front application changed.
typedef void (*FLCaretFn)(void *userData);

// Stores the caret callback only while initialised (null clears it);
// answers the initialised flag.
int FL_SetCaretCallBack(FLCaretFn fn, void *userData);
// 1 when this process is the front application as last reported.
int FL_IsSelfFrontMost();
// The front application's pid as the desktop's events last reported it; 0
// when none was. It stays while a grabbed key takes the focus for a moment.
int FL_GetFrontPid();
// 1 when the focused control of the application pid reported a change of
// its text while it was in front (the last kFLEditReporters such
// applications are remembered); 0 otherwise or when not initialised.
int FL_ReportsEdits(int pid);
enum { kFLEditReporters = 8 };
// 1 while initialised and a menu is tracking.
int FL_IsCurrentFocusMenu();
// The caret of the focused element of the front application: x the left
// edge, y the bottom edge of the caret's bounds (screen pixels). 1 only
// when every read succeeds, the front application is not this program and
// the bounds are narrower than 5 pixels (a caret, not a selection); either
// pointer may be null. 0 otherwise (outputs untouched).
int FL_GetCaretPos(int *x, int *y);
// 1 when the focused element has a selected range that can be set and
// whose bounds are more than 1 pixel high.
int FL_IsCaretLikelyVisible();
// 1 when the focused element is a password field.
int FL_IsCurrentFocusPassword();
// 1 (read-only) unless the focused element is a text field, text area or
// static text whose text can be changed; also 1 when it cannot be told.
int FL_IsCurrentFocusReadOnly();
