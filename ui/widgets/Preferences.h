// The preferences dialog: the unsaved-changes policy (setting 31), the
// backup period (setting 11), labels under the toolbar buttons (setting
// 12) and "open at login" (LoginItem.h).
//
// The dialog reads the settings with their defaults when it opens; OK
// stores them in that order, each entry created when missing, stops at the
// first store that fails (the window closes; the login item and the apply
// are skipped), then adds or removes the login item (its errors ignored)
// and applies every setting. With no vocabulary loaded OK changes nothing.
// Cancel stores nothing. Main thread only.
#pragma once

#include <string>

// What the dialog shows; -1 in a radio group: no button on.
struct PrefsValues {
    int unsavedPolicy;  // 0 save, 1 ask, 2 discard
    int backup;         // 0 daily, 1 weekly, 2 monthly, 3 never
    int showLabels;     // 1 ticked
    int openAtLogin;    // 1 ticked
};

// The values as stored (defaults 0, 1, 1); a stored value outside its range
// gives -1. openAtLogin from the login item of program.
PrefsValues Prefs_Read(const std::string &program);
// OK with the values shown: a policy other than 0 or 1 stores 2, a backup
// other than 0..2 stores 3. 1 when every step ran, 0 when nothing is loaded
// or a store failed.
int Prefs_Store(const PrefsValues &shown, const std::string &program);

// Runs the dialog modally (DialogController).
void Preferences_Show();
