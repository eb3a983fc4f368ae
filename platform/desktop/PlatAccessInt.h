// Internals shared by PlatAccess and PlatAccessEvents (no other folder
// includes this): the element handle over a libatspi accessible.
#pragma once

#include <atspi/atspi.h>

#include "platform/desktop/PlatAccess.h"

struct PlatAccessElement {
    AtspiAccessible *accessible;  // one reference, ours
};

// A new handle holding its own reference on accessible; null for null.
PlatAccessElement *platAccessWrap(AtspiAccessible *accessible);

// True when accessible belongs to this process. Asked of the bus daemon,
// never of the application: a request to our own application waits for its
// full timeout when the thread that would answer it is the one asking (Qt
// answers its bridge's requests on its main thread), so our own elements
// are never asked anything else over the bus.
bool platAccessIsOwn(AtspiAccessible *accessible);

// This process's name as its application reports it, without asking.
const char *platAccessOwnName();

// The element that the desktop's events last said took the keyboard focus,
// while no event since says that it lost it (a new reference); null when
// events are not being received on this thread or the focus is not known
// that way. Spares a walk through the applications' trees for every
// question about the focus.
AtspiAccessible *platAccessHeldFocus();

// While events are received on this thread: true, with a count in *epoch
// that changes after every event that may change which element has the
// focus (a focus, window or application event). An answer found by asking
// the applications stays right while the count stays the same.
bool platAccessFocusEpoch(unsigned long long *epoch);
