// KbdEventTap: reports every key the user presses (key code, modifiers,
// repeat) to one callback, while accessibility can be used.
//
// Under X nothing can take a single key out of the stream that every
// application gets (a grab takes chosen keys or the whole keyboard), so the
// tap listens (platform/desktop/PlatInputEvents) and the callback's answer
// cannot remove the key: a consumed key has reached the application. Where
// a consumed key must be undone, use the HID listener (HidKbdListener.h),
// which types a compensating key.
//
// Modifiers are kPlatMod* bits (0x0100 command, 0x0200 shift, 0x0400 caps
// lock, 0x0800 option, 0x1000 control). Main thread only; the listener is
// served in the default mode of the run loop of the thread that called
// KbdET_Init.
#pragma once

#include <cstdint>

// A key went down: whether the callback consumed it.
typedef int (*KbdListenerFn)(uint8_t keyCode, uint16_t modifiers, int repeat, void *userData);

// Installs the tap and clears the callback. 1 on success. A call while a
// tap is installed, or a failure, removes everything and answers 0.
int KbdET_Init();
// Removes the tap and clears the callback. Harmless without one.
void KbdET_Deinit();
int KbdET_IsInitialized();
// Disable or enable the tap (nothing is reported while disabled); 1 when a
// tap exists.
int KbdET_Pause();
int KbdET_Resume();
// 1 while a tap exists and is disabled.
int KbdET_IsPaused();
// Stores the callback (a null one also clears the user data); answers 1.
int KbdET_SetCallback(KbdListenerFn fn, void *userData);
