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
