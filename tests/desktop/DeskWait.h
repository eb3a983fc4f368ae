// Test support for the desktop tests: waiting on conditions with a deadline,
// and whether a desktop is there at all.
#pragma once

#include <functional>

// Seconds a desktop test waits for anything to happen before it fails. A
// wait ends as soon as its condition holds, so the figure only matters when
// something is wrong; it is generous because a loaded machine can keep a
// toolkit from handling a key for seconds.
constexpr double kDeskDeadlineSeconds = 15.0;

// True when an X display is set (the tests run inside the desktop session);
// the desktop tests skip themselves otherwise.
bool DeskHasDisplay();

// Calls condition every few milliseconds, dispatching the events of the
// default GLib main context between calls (accessibility events arrive
// there), until it returns true or `seconds` pass. Returns the condition's
// last result.
bool DeskWaitUntil(const std::function<bool()> &condition, double seconds = kDeskDeadlineSeconds);

// Monotonic seconds.
double DeskNow();
