// KbdListenMan: runs one keyboard listener - the keyboard tap
// (KbdEventTap.h) while accessibility can be used, else the listener that
// undoes consumed keys (HidKbdListener.h) - and switches between them when
// that changes, checking 10 s after the start and then every 5 s.
//
// Main thread only; the check is a timer in the default mode of the run
// loop of the thread that called KLMan_Init.
#pragma once

#include "host/KbdEventTap.h"

struct IMSvrHooks;

// Seconds to the first check, and between checks.
inline constexpr double kKLManFirstCheckSeconds = 10.0;
inline constexpr double kKLManCheckSeconds = 5.0;

// Starts the listener that fits and the check. 1 on success; 0 (all
// stopped) when neither listener or the timer can be had.
int KLMan_Init();
// Stops the check and whichever listener runs.
void KLMan_Deinit();
// Forwarded to the tap when it is installed, else to the other listener
// when it runs; else 0.
int KLMan_Pause();
int KLMan_Resume();
int KLMan_IsPaused();
// Stores the callback every key goes to (its answer: consumed); answers 1.
int KLMan_SetCallback(KbdListenerFn fn, void *userData);
// Which listener runs: 1 the tap, 2 the other one, 0 none.
int KLMan_RunningListener();
// Runs the check now (what the timer does).
void KLMan_Check();

// Fills the keyboard listener entries of the input-method server's hooks
// (host/IMSvr.h): running, pause, resume and removal act on the tap only,
// as the server expects. The other entries stay.
void KLMan_FillServerHooks(IMSvrHooks *hooks);
