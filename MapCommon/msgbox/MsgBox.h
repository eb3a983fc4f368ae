// MsgBox: the modal alerts and the floating progress panel that the main
// program's subsystems share, over Qt Widgets.
//
// Texts are UTF-8. "Key" means a key of the main program's string table
// ("Localizable", MapCommon/LocStr.h) looked up without a default, so that
// a missing key shows the key itself (and a text that is no key, such as a
// path, shows unchanged).
//
// Alerts run modally on the main thread and return the button pressed:
// 0, 1 or 2 for the first, second or third button, -1 for any other button,
// for an alert closed without a button, or when the alert cannot be made
// (no application). Under an answer script (MsgBoxScript.h) no window is
// shown and the script answers.
//
// The progress panel is a floating tool window with a percentage bar, a
// percentage label and, when asked for, a Stop button (Escape presses it).
// Its handle is opaque; the creator owns it and frees it with
// MsgBox_ProgressBoxDispose. Main thread only, like every function here.
#pragma once

#include <string>

// A modal alert with the given texts (used unchanged; null shows none) and
// buttons in the given order: button1, button2 (either may be null), then
// the further titles up to a null. enteredLine, when not null, adds a
// one-line text entry whose text is stored there (UTF-8) when the alert
// ends. `unused` has no effect (callers pass 0). The alert floats above
// other windows. Returns as described above.
int MsgBox_Show(const char *message, const char *informative, std::string *enteredLine, int unused,
                const char *button1, const char *button2, ...);

// As MsgBox_Show, but the message, the informative text and every button
// title are keys; the alert keeps the normal window level.
int MsgBox_ShowWithKeys(const char *messageKey, const char *informativeKey,
                        std::string *enteredLine, int unused, const char *button1Key,
                        const char *button2Key, ...);

// A warning alert with the one button "OK"; returns MsgBox_ShowWithKeys's
// result (0 when OK was pressed).
int MsgBox_Ok(const char *messageKey, const char *informativeKey);

// An alert with the buttons "Yes" and "No": 1 when Yes was pressed, else 0
// (No, closed otherwise, or no alert could be made).
int MsgBox_Yes_No(const char *messageKey, const char *informativeKey);

// ---- progress panel ----------------------------------------------------------

typedef struct MsgBoxProgress MsgBoxProgress;  // a progress panel, opaque

// A new hidden progress panel titled by the key "Please wait...", with a
// Stop button titled by the key "Progress2" when withStopButton is not 0.
// Null when there is no application. Free with MsgBox_ProgressBoxDispose.
MsgBoxProgress *MsgBox_ProgressBoxCreate(int withStopButton);

// Shows (front, not taking the focus away from the user's text) or hides
// the panel. 1, or 0 for a null box.
int MsgBox_ProgressBoxShow(MsgBoxProgress *box);
int MsgBox_ProgressBoxHide(MsgBoxProgress *box);

// Sets or copies the window title (UTF-8). 1, or 0 for a null box or text.
int MsgBox_ProgressBoxSetTitle(MsgBoxProgress *box, const char *title);
int MsgBox_ProgressBoxCopyTitle(MsgBoxProgress *box, std::string *title);

// Shows a percentage, clamped to 0..100, on the bar and as "42%" on the
// label. 1, or 0 for a null box.
int MsgBox_ProgressBoxSetPercent(MsgBoxProgress *box, int percent);

// The bar's value. 1, or 0 for a null box or out pointer.
int MsgBox_ProgressBoxGetPercent(MsgBoxProgress *box, int *percent);

// 1 once Stop was pressed (button or Escape), until cleared; 0 otherwise
// and for a null box.
int MsgBox_ProgressBoxIsStopButtonPressed(MsgBoxProgress *box);

// Forgets a Stop press. 1, or 0 for a null box.
int MsgBox_ProgressBoxClearStopButtonPressedState(MsgBoxProgress *box);

// Hides, closes and frees the panel and clears *box. A null address or
// handle does nothing, so disposing twice through one address is harmless.
void MsgBox_ProgressBoxDispose(MsgBoxProgress **box);
