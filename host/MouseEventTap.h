// MouseEventTap: a listen-only view of the left mouse button and the
// pointer's motion, reported with the pointer position to three callbacks.
// Nothing is taken from the applications.
//
// Over the desktop's raw input events (platform/desktop/PlatInputEvents),
// served on the run loop of the thread that called MET_Init in every mode,
// so that clicks are seen also while that loop waits in a private mode.
// The position is the pointer's on the screen (root window pixels), read
// when the event is handled.
//
// The other mouse listener of the original design, which follows each
// mouse device by itself, has no counterpart here: the raw events already
// cover every pointing device the X server has.
//
// Main thread only.
#pragma once

// A mouse event at (x, y).
typedef void (*METMouseFn)(int x, int y, void *userData);

// Starts listening. 1 on success; 0 when a listener exists (nothing
// changes) or the desktop cannot be reached.
int MET_Init();
// Stops listening; clears the three callbacks and the paused flag.
// Harmless without a listener.
void MET_Deinit();
int MET_IsInitialized();
// The paused flag only: while set nothing is reported. 1 when a listener
// exists, else 0 (the flag changes anyway).
int MET_Pause();
int MET_Resume();
int MET_IsPaused();
// Store (function, user data), whether or not a listener exists; a null
// function also clears the user data.
void MET_SetMouseMoveCallback(METMouseFn fn, void *userData);
void MET_SetMouseDownCallback(METMouseFn fn, void *userData);
void MET_SetMouseUpCallback(METMouseFn fn, void *userData);
