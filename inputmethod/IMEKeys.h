// IMEKeys: what the input method does with one key press of a client: the
// key record it reports, and whether the key is a hot key, a number key,
// blocked, or a plain keystroke, by the table the main program shares.
#pragma once

#include <cstdint>

#include "host/imlink/IMLinkFormat.h"

// The outcome of a key press.
enum IMEKeyAction {
    kIMEKeyReport = 0,   // post "kstk" and let the client have the key
    kIMEKeyHot = 1,      // post "htky"; swallow the key when the post went out
    kIMEKeyBlocked = 2,  // post nothing; swallow the key while the main program runs
};

// The record of a key press: the virtual key code, the modifier bits
// (kPlatMod*) masked for the key, the key's character (private-use units of
// function keys translated, IMFmt_TranslateCharacter) and the kind (key
// down, or repeat).
IMKeyRecord IMEKey_MakeRecord(uint32_t vk, uint32_t modifiers, uint16_t character, bool isRepeat);

// Decides what a key press does by the shared table (offset 0 of the
// segment), which the caller has locked; null when the segment is not
// attached or its lock was not taken (the key is then reported). A set
// block-all byte is cleared here when the key is Escape (the key itself is
// still blocked).
IMEKeyAction IMEKey_Decide(unsigned char *table, const IMKeyRecord &record);
