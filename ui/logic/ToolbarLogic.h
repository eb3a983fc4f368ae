// The toolbar's logic, free of widgets: the two button numberings, the quit
// policy for unsaved vocabulary changes, keeping the window inside the
// visible frame, the window title and the dictation key sequence.
//
// Button numbering. The toolbar's own index (TBL button) is 0..6 for its
// seven buttons and 7 for the separate topic-companion button:
//   0 options, 1 word prediction, 2 speech, 3 read aloud, 4 dictation,
//   5 topic companion, 6 My Topics, 7 topic companion (separate, hidden)
// The logic controller's wrappers (TVXUI_) number the buttons 1..7:
//   wrapper 1 2 3 4 5 6 7
//   button  1 2 4 - 3 6 5     (wrapper index 4 is refused)
//
// Coordinates are desktop pixels with y growing downward (PlatScreens.h).
#pragma once

#include <string>
#include <vector>

enum TBLButton {
    kTBLOptions = 0,
    kTBLWords = 1,
    kTBLSpeech = 2,
    kTBLRead = 3,
    kTBLDictation = 4,
    kTBLCompanion = 5,
    kTBLMyTopics = 6,
    kTBLCompanionSeparate = 7,
    kTBLButtonCount = 8
};

// The toolbar button of a wrapper index; -1 for an index outside the map
// (4, and anything outside 1..7).
int TBL_ButtonForWrapperIndex(int wrapperIndex);

// ---- quit policy ----------------------------------------------------------

// Values of the user's setting for unsaved changes when quitting (31).
enum { kTBLQuitSave = 0, kTBLQuitAsk = 1, kTBLQuitDiscard = 2 };

// The answers of the unsaved-changes question.
enum { kTBLAnswerYes = 0, kTBLAnswerNo = 1, kTBLAnswerCancel = 2 };

// What the quit handling needs of the vocabulary and the user; every member
// must be set.
struct TBLQuitHooks {
    // 1 when the vocabulary has unsaved changes.
    int (*isChanged)(void *user);
    // The setting for unsaved changes into *value (default 0); 0 when there
    // is no property list to read it from.
    int (*readPolicy)(void *user, int *value);
    // Asks whether to save before quitting: one of kTBLAnswer*, or -1 when
    // the question could not be asked.
    int (*ask)(void *user);
    // Saves the vocabulary: 0, or the store's error code.
    int (*save)(void *user);
    // Tells the user that the save failed with rc and asks whether to quit
    // anyway: 1 quit without the changes, 0 keep running.
    int (*saveFailed)(void *user, int rc);
    void *user;
};

// What the quit handling did, for the trace and for tests.
enum TBLQuitOutcome {
    kTBLQuitUnchanged,       // nothing to save
    kTBLQuitSaved,           // saved (by the setting or by the user's Yes)
    kTBLQuitDiscarded,       // changes dropped (by the setting or by No)
    kTBLQuitOtherPolicy,     // a setting value outside 0..2: quit without saving
    kTBLQuitCancelled,       // the user chose Cancel, or no question could be asked
    kTBLQuitSaveFailedQuit,  // the save failed; the user chose to quit anyway
    kTBLQuitSaveFailedStay   // the save failed; the program keeps running
};

// Applies the quit policy. Returns 1 when the program may terminate, 0 when
// it keeps running (the vocabulary still holds its changes); *outcome (may
// be null) says why. A failed save never counts as a save: it is reported
// through saveFailed and the program keeps running unless the user says
// otherwise.
int TBL_ApplyQuitPolicy(const TBLQuitHooks &hooks, TBLQuitOutcome *outcome);

// ---- placement --------------------------------------------------------------

// The top-left point at which a window of size w x h lies inside the visible
// frame (vx, vy, vw, vh) as far as it can (PPL_PushInside): when the window
// is wider (taller) than the frame, its left (top) edge is put on the
// frame's, so that the title bar and the first buttons stay in reach.
void TBL_ClampTopLeft(int vx, int vy, int vw, int vh, int w, int h, int *x, int *top);

// ---- title ----------------------------------------------------------------

// The window title: "<name> - Tavix", or "Tavix" for a null or empty name.
std::u16string TBL_WindowTitle(const unsigned short *name);

// ---- dictation key sequence --------------------------------------------------

// One key of the dictation shortcut: virtual key code and direction.
struct TBLKeyStep {
    int keyCode;  // virtual key code (PlatKeyCodes.h)
    bool isDown;  // key down, else key up
};

// Reads a terminated sequence of byte pairs (virtual key code, then 'd' for
// key down or any other byte for key up). A null sequence, one shorter than
// two bytes or of odd length gives no steps.
std::vector<TBLKeyStep> TBL_ParseKeySequence(const char *sequence);
