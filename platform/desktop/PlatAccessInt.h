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
