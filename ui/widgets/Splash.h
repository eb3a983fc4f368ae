// The splash panel shown while the vocabulary loads at start-up: a
// borderless white panel of 505 x 415 with the logo, a "Loading…" line and
// the copyright notice, centred on the main screen, floating and never
// taking the focus.
//
// The logo is the image file "logo.png" of the resources folder
// (PlatFolders.h); without it the program's name is drawn in its place, so
// the user still sees that the program is starting. Main thread only; needs
// a QApplication.
#pragma once

// Shows the panel (building it on first use), then lets the event loop run
// for 0.1 s so that it is drawn before the load begins. 1.
int Splash_Show();
// Hides the panel; with release, also destroys it.
void Splash_Hide(int release);
// 1 when the panel exists and is visible.
int Splash_IsShowing();
