// PlatAccessSwitch: the desktop's accessibility switch, the one assistive
// tools (screen readers, switch access) turn on so that applications put
// their user interface on the accessibility bus without flags or variables
// of their own. It is the property IsEnabled of the interface
// org.a11y.Status on the session bus's object /org/a11y/bus (owner
// org.a11y.Bus, the accessibility bus launcher); the launcher keeps it in
// the desktop's settings, so it stays on for the session as it does after a
// screen reader ran.
#pragma once

// Sets the switch on when it is off. 1 when it is on afterwards (it was on,
// or the launcher took the change); 0 when there is no session bus or no
// launcher on it, or the launcher refused. Waits at most
// kPlatAccessSwitchTimeoutMs per request.
int PlatAccessSwitch_TurnOn();

// 1 when the switch is on, 0 when it is off or cannot be read.
int PlatAccessSwitch_IsOn();

// Milliseconds one request to the launcher may take.
constexpr int kPlatAccessSwitchTimeoutMs = 2000;
