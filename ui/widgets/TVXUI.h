// The logic controller's calls to the toolbar. Buttons are given by the
// wrapper numbering of ToolbarLogic.h (1 word prediction, 2 speech,
// 3 dictation, 5 read aloud, 6 My Topics, 7 topic companion; 4 is refused).
// Every call answers 0 when there is no toolbar or the index is not in the
// map. Main thread only.
#pragma once

// 1, and nothing else.
int TVXUI_SetUseAbbvex();
// Enables or disables the button; 1 when done.
int TVXUI_EnableToolbarButton(int index, int on);
// Turns the button on or off (only an enabled one); for index 3 (dictation)
// the dictation button is then clicked as well. 1 when the state was set.
int TVXUI_CheckToolbarButton(int index, int on);
int TVXUI_IsButtonEnabled(int index);
int TVXUI_IsButtonChecked(int index);
// Shows or hides the button labels (a compact toolbar without); changes the
// layout only when that changes anything. 1 with a toolbar.
int TVXUI_SetButtonLabelVisible(int visible);
// Clicks My Topics / the topic companion button. 1 with a toolbar.
int TVXUI_PopUpTopicList();
int TVXUI_ToggleVarnel();
// Locks (a password field has the focus) or unlocks the word-prediction,
// speech and read-aloud buttons. 1 with a toolbar.
int TVXUI_SetPasswordMode(int on);
