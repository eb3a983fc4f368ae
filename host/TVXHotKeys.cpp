// Hot-key wrappers over the input-method server's table writers.
#include "host/TVXHotKeys.h"

#include "MapCommon/Dbg.h"
#include "host/IMSvr.h"
#include "platform/PlatKeyCodes.h"

// The functions below turn key and modifier flags into calls on the server's tables and hold no
// state but this count, which lets several users share Escape.
static struct {
    int escUsers;  // how many enables of Escape are not yet matched by a disable
} gHK = {0};

// Any nonzero flag counts as set: Shift with Command gives 0x200 | 0x100 = 0x300. Adding and
// removing both build the mask here, so the same flags name the same table entry.
static uint32_t maskOf(int shift, int control, int option, int command) {
    return (shift ? kPlatModShift : 0) | (control ? kPlatModControl : 0) |
           (option ? kPlatModOption : 0) | (command ? kPlatModCommand : 0);
}

int TVXHK_SetHotKey(uint16_t keyCode, int, int shift, int control, int option, int command) {
    if (!IMSvr_IsInitialized()) return 0;
    return IMSvr_SetHotKey(keyCode, maskOf(shift, control, option, command));
}

int TVXHK_ClearHotKey(uint16_t keyCode, int, int shift, int control, int option, int command) {
    if (!IMSvr_IsInitialized()) return 0;
    return IMSvr_RemoveHotKey(keyCode, maskOf(shift, control, option, command));
}

int TVKHK_ClearHotKeys() {
    if (!IMSvr_IsInitialized()) return 0;
    // Both steps run before the results are combined; joining the calls with && would skip the
    // number keys whenever the first one failed.
    int removed = IMSvr_RemoveAllHotKeys();
    int cleared = IMSvr_ClearHotNumKeys();
    return removed && cleared;
}

void TVXHK_SetActiveNumKeyRange(int first, int last, int type) {
    // One bound at or below 0 is enough to clear, so (5, 0) clears too; the keyboard parts are
    // then left alone.
    if (first <= 0 || last <= 0) {
        IMSvr_ClearHotNumKeys();
        return;
    }
    IMSvr_SetHotNumKeyRange(first, last);
    switch (type) {
        case 0:
            IMSvr_SetUseNumLine(1);
            IMSvr_SetUseNumPad(0);
            break;
        case 1:
            IMSvr_SetUseNumLine(0);
            IMSvr_SetUseNumPad(1);
            break;
        case 2:
            IMSvr_SetUseNumLine(1);
            IMSvr_SetUseNumPad(1);
            break;
        default:
            break;
    }
}

// Two enables followed by two disables take the count through 1, 2, 1 and 0; only the first and
// last calls reach the server.
int TVXHK_EnableEscHotKey(int enable) {
    if (enable) {
        if (gHK.escUsers >= 1) {
            gHK.escUsers++;
            return 1;
        }
        Dbg1("setting eschotkey\n");
        // Counted only once it is in the table: a refused add (server down)
        // must not make the next enable believe Escape is there.
        if (!TVXHK_SetHotKey(kPlatVKeyEscape, 2, 0, 0, 0, 0)) return 0;
        gHK.escUsers = 1;
        return 1;
    }
    if (gHK.escUsers >= 2) {
        gHK.escUsers--;
        return 1;
    }
    // Reached with a count of 1 or 0, so a surplus disable cannot make the count negative. It is
    // reset whatever the removal answers, and the next enable therefore adds the key again.
    gHK.escUsers = 0;
    return TVXHK_ClearHotKey(kPlatVKeyEscape, 2, 0, 0, 0, 0);
}

void TVXHK_SetBlockAllKeystrokes(int flag) { IMSvr_SetBlockAllKeystrokes(flag ? 1 : 0); }

int TVXHK_IsBlockingAllKeystrokes() { return IMSvr_IsBlockingAllKeystrokes(); }
