// The logic controller's settings access: see LgkCtrlSettings.h. Each call
// forwards to the property list of the loaded vocabulary, which is null
// when none is loaded (the list functions then answer with the default or
// fail). The list keeps the changed flag that the vocabulary's changed
// state includes, so a store needs no further mark here.
#include "controller/settings/LgkCtrlSettings.h"

#include "MapCommon/PList.h"
#include "store/TVXDictManProps.h"

int LgkCtrl_GetPropertyDWord(int id, unsigned *value, int defaultValue) {
    return PLST_GetPropertyDWord(TVXDictMan_GetPropertyListHandle(), id, value, defaultValue);
}

int LgkCtrl_SetPropertyDWord(int id, int value, int create) {
    return PLST_SetPropertyDWord(TVXDictMan_GetPropertyListHandle(), id, value, create);
}

int LgkCtrl_GetPropertyString(int id, unsigned short **text, const unsigned short *defaultText) {
    // The list hands the default back as it is; it never writes through it.
    return PLST_GetPropertyString(TVXDictMan_GetPropertyListHandle(), id, text,
                                  const_cast<unsigned short *>(defaultText));
}

int LgkCtrl_SetPropertyString(int id, const unsigned short *text, int create) {
    return PLST_SetPropertyString(TVXDictMan_GetPropertyListHandle(), id, text, create);
}
