// Test support for the desktop tests: the connection to the X server and
// keys posted as a user would type them (XTest). Key codes come from the
// server's keymap; a character that the keymap lacks is typed through a
// spare key code mapped to it for the moment and restored afterwards.
#pragma once

#include <string>
#include <vector>

typedef struct _XDisplay Display;

// The process's connection to the X server of DISPLAY, opened on first use;
// null when there is no server.
Display *DeskXDisplay();

// The size of the X server's default screen in pixels; false without a
// display.
bool DeskScreenSize(int *width, int *height);

// Types UTF-8 text into the window with the input focus, one key press and
// release per character (with Shift where the keymap needs it); "\n" is
// Return and "\t" Tab. Returns false, typing nothing more, at invalid
// UTF-8 or a character no key can be made to produce.
bool DeskTypeText(const std::string &utf8);

// Presses and releases one key combination, modifiers first:
// "ctrl+shift+Home", "ctrl+a", "BackSpace", "shift+Left". Modifier names
// are ctrl, shift, alt and super; the key is an X key name. False when a
// name is not known.
bool DeskPressCombo(const std::string &combo);

// Moves the pointer to (x, y) on the screen and clicks its first button
// there, as a user would. False without a display.
bool DeskClickAt(int x, int y);
// The same with another button: 3 is the right one, which opens a
// window's context menu.
bool DeskClickButtonAt(int x, int y, unsigned button);

// The top-level windows the X server shows that no window manager places:
// open menus, tooltips, popup lists (override-redirect and viewable), by
// window id. A menu a click should have opened is seen here at once, while
// the accessibility bus never lists it.
std::vector<unsigned long> DeskPopupWindows();

// Where the window with this id lies on the screen; false when it is gone.
bool DeskWindowFrame(unsigned long window, int *x, int *y, int *width, int *height);

// Moves the pointer to (x, y) without a click, as a user's hand does over a
// menu. False without a display.
bool DeskPointAt(int x, int y);

// Raises the top-level windows of the program with this pid (by their
// _NET_WM_PID) above the others, as a window manager does for the window a
// user clicks: the test desktop has none, so a window opened later stays
// over them. False without a display.
bool DeskRaiseWindowsOf(int pid);
