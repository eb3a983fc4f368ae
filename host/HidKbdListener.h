// HidKbdListener: reports every key the user presses to one callback, and
// undoes a key the callback consumed by typing its opposite, since the key
// has already reached the application: Return, Space and keypad Enter are
// followed by Backspace (51); Left by Right and the reverse; Down by Up and
// the reverse.
//
// Design
// - The keys come from the desktop's listen-only key events of every
//   keyboard (platform/desktop/PlatInputEvents); held keys repeat by the X
//   server's own auto-repeat, reported with the repeat flag. Modifier keys
//   are not reported.
// - Keys are typed through XTest (platform/desktop/PlatKeys). XTest keys
//   come back through the listener like the user's: the compensating keys
//   this module types are recognised and not reported again, so a consumed
//   Left answered by Right can never start a loop of arrows.
// - Modifiers are kPlatMod* bits plus the right-hand keys held: 0x2000
//   right shift, 0x4000 right option, 0x8000 right control; they are
//   followed from the modifier keys' own events, in order with the keys.
// - The undoing key is typed when the loop handles the key: a key the user
//   typed after the consumed one, before the loop came to it, is undone
//   in its place (the original's listener has the same window).
//
// Main thread only; served in the default mode of the run loop of the
// thread that called HKL_Init.
#pragma once

#include <cstdint>

#include "host/KbdEventTap.h"

// Right-hand modifier bits of this listener.
enum : uint16_t { kHKLRightShift = 0x2000, kHKLRightOption = 0x4000, kHKLRightControl = 0x8000 };

// Starts listening (and the connection keys are typed through). 1 on
// success; a call while initialised, or a failure, stops everything and
// answers 0.
int HKL_Init();
// Stops listening; clears the callback. Harmless when not initialised.
void HKL_Deinit();
int HKL_IsInitialized();
// Set or clear the paused flag while initialised (nothing is reported
// while paused); answer the initialised flag.
int HKL_Pause();
int HKL_Resume();
int HKL_IsPaused();
// Stores the callback only while initialised (a null one also clears the
// user data); answers the initialised flag.
int HKL_SetCallback(KbdListenerFn fn, void *userData);

// Types one key with the modifiers held around it. The modifier keys
// (55 to 59) type nothing. 1 when typed; 0 when not initialised, the key
// has no position here, or the server refuses.
int HKL_HIDPostKeystroke(uint8_t keyCode, int shift, int control, int option, int command,
                         int capsLock);
// One key going down (up 0) or up (up 1), modifier keys included. 1 or 0.
int HKL_HIDPostVirtualKey(uint8_t keyCode, int up);
// The same as HKL_HIDPostVirtualKey: the special keys are ordinary keys
// here.
int HKL_HIDPostSpecialKey(uint8_t keyCode, int up);
// Auxiliary (media) keys have no virtual key code here: answers 0.
int HKL_HIDPostAuxKey(uint8_t keyCode);
