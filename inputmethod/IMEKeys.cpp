// The input method's handling of one key press.
#include "inputmethod/IMEKeys.h"

#include "host/imlink/IMSharedTable.h"
#include "platform/PlatKeyCodes.h"

// Builds the record of a key press and then sorts the press by the shared table; the record's
// sequence number is left to the code that sends it.
IMKeyRecord IMEKey_MakeRecord(uint32_t vk, uint32_t modifiers, uint16_t character, bool isRepeat) {
    IMKeyRecord record;
    record.keyCode = vk;
    record.modifiers = IMFmt_MaskModifiers(vk, modifiers);
    record.character = IMFmt_TranslateCharacter(character);
    record.kind = isRepeat ? kIMKeyRepeat : kIMKeyDown;
    return record;
}

IMEKeyAction IMEKey_Decide(unsigned char *table, const IMKeyRecord &record) {
    if (table == nullptr) return kIMEKeyReport;
    bool matched = IMTable_Match(table, record) != kIMTableNoMatch;
    // Escape ends the blocking, matched or not.
    bool blockAll = IMTable_GetByte(table, kIMTableBlockAllOffset) != 0;
    // blockAll was read before this clear, so this Escape still counts as blocked.
    if (record.keyCode == kPlatVKeyEscape && blockAll)
        IMTable_SetByte(table, kIMTableBlockAllOffset, 0);
    // A match outranks blocking, so hot keys still work while everything else is blocked.
    if (matched) return kIMEKeyHot;
    return blockAll ? kIMEKeyBlocked : kIMEKeyReport;
}
