// Logic controller: see LgkCtrl.h. This file holds the states and events.
#include "controller/LgkCtrl.h"

#include "controller/LgkCtrlInt.h"
#include "store/TVXDictMan.h"

// The controller's one state block (see LgkCtrlInt.h).
static LgkCtrlState g_state;

LgkCtrlState &LgkCtrl_State() { return g_state; }

int LgkCtrl_IsValidAbbreviation(const unsigned short *text) {
    DictPosition position = kNoDictPosition;
    if (!TVXDictMan_FindBest(text, &position, 1, 1, 0)) return 0;
    return position != kNoDictPosition ? 1 : 0;
}
