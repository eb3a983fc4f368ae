// Logic controller: see LgkCtrl.h.
#include "controller/LgkCtrl.h"

#include "store/TVXDictMan.h"

int LgkCtrl_IsValidAbbreviation(const unsigned short *text) {
    DictPosition position = kNoDictPosition;
    if (!TVXDictMan_FindBest(text, &position, 1, 1, 0)) return 0;
    return position != kNoDictPosition ? 1 : 0;
}
