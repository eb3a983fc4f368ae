// PlatWindows: other processes' top-level windows on the X server.
//
// A process's main window is its top-level window that the X server shows
// (viewable), whose _NET_WM_PID names the process and that is not a
// transient of another window (a dialog); the first such window in
// stacking order from the bottom wins. Top-level windows are the window
// manager's client list (_NET_CLIENT_LIST) when it keeps one, and the root
// window's children and grandchildren (a window manager that reparents
// puts clients one level down) otherwise.
//
// Each call opens its own connection to the X server of DISPLAY and closes
// it again; windows that vanish while they are looked at are skipped, and
// no X error ends the program. Property values from other clients are
// checked for type, format and length before use.
#pragma once

// The process's main window, or 0 when there is none (also without an X
// server or for a pid below 1).
unsigned long PlatWindows_FindMainWindow(int pid);

// Asks the process's main window to close, as its close button would: the
// window manager's protocol message WM_DELETE_WINDOW, sent only to a window
// that lists that protocol in WM_PROTOCOLS. Does not wait for the window to
// close. 1 when the message was delivered to the server, else 0.
int PlatWindows_CloseMainWindow(int pid);

// The process whose top-level window holds the X input focus (the focus
// window or the nearest ancestor naming a _NET_WM_PID) into *pid. 1, or 0
// when no window has the focus or none of them names its process.
int PlatWindows_GetFocusedPid(int *pid);
