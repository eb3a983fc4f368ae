// MsgBoxScript: the test seam of the alerts and the progress panel. With an
// answer script installed, alerts show no window: each one takes the next
// scripted answer (the index of the button pressed, and the text typed
// into the entry) and is recorded with what it asked, after the keys were
// looked up. An alert beyond the end of the script answers as an alert
// closed without a button (-1) and is recorded too. Progress panels show no
// window while a script is installed, record the percentages they were
// given, and press their own Stop button when a percentage reaches the
// script's stop mark.
//
// Process-wide, main thread only, meant for tests alone: nothing in the
// programs installs a script.
#pragma once

#include <string>
#include <vector>

// One scripted answer: the 0-based index of the button pressed (-1: closed
// without a button) and the text typed into the entry, if it has one.
struct MsgBoxScriptAnswer {
    int button;
    const char *line;
};

// What one alert asked, texts as shown.
struct MsgBoxAsked {
    std::string message;
    std::string informative;
    std::vector<std::string> buttons;
    bool hasEntry = false;
    bool floating = false;  // above other windows (MsgBox_Show)
};

// Installs a script of `count` answers (copied), forgetting what was
// recorded before. stopAtPercent >= 0 presses Stop on every panel with a
// Stop button once it is given that percentage or more; -1 never.
void MsgBoxScript_Install(const MsgBoxScriptAnswer *answers, int count, int stopAtPercent);

// Removes the script: alerts and panels show windows again.
void MsgBoxScript_Remove();

// 1 while a script is installed.
int MsgBoxScript_IsInstalled();

// The alerts asked since the script was installed, in order.
std::vector<MsgBoxAsked> MsgBoxScript_Asked();

// The percentages given to progress panels since the script was installed,
// in order, as shown (clamped).
std::vector<int> MsgBoxScript_Percentages();

// The window of a progress panel, for tests that press its keys or read its
// layout; null for a null box.
class QWidget;
struct MsgBoxProgress;
QWidget *MsgBoxScript_ProgressWindow(MsgBoxProgress *box);
