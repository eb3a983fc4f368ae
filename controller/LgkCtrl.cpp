// Logic controller: see LgkCtrl.h.
#include "controller/LgkCtrl.h"

#include "store/TVXDictMan.h"

int LgkCtrl_IsValidAbbreviation(const unsigned short *text) {
    DictPosition position = 0x7FFFFFFF;
    if (!TVXDictMan_FindBest(text, &position, 1, 1, 0)) return 0;
    return position != 0x7FFFFFFF ? 1 : 0;
}
