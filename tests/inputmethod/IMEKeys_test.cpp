// The input method's key records and its decision by the shared table.
#include "inputmethod/IMEKeys.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/imlink/IMSharedTable.h"
#include "platform/PlatKeyCodes.h"

TEST(IMEKeys, RecordMasksModifiersAndTranslatesFunctionKeys) {
    IMKeyRecord up = IMEKey_MakeRecord(kPlatVKeyUp, kPlatModShift | kPlatModCommand, 0xF700, false);
    EXPECT_EQ(up.keyCode, (uint32_t)kPlatVKeyUp);
    EXPECT_EQ(up.modifiers, 0u);
    EXPECT_EQ(up.character, 0x1E);
    EXPECT_EQ(up.kind, kIMKeyDown);
    IMKeyRecord f5 = IMEKey_MakeRecord(96, kPlatModShift | kPlatModControl, 0xF708, true);
    EXPECT_EQ(f5.modifiers, (uint32_t)kPlatModControl);
    EXPECT_EQ(f5.character, 0x60);
    EXPECT_EQ(f5.kind, kIMKeyRepeat);
}

TEST(IMEKeys, DecisionFollowsTheTable) {
    std::vector<unsigned char> bytes(kIMTableBytes, 0);
    unsigned char *table = bytes.data();
    IMTable_SetByte(table, kIMTableHotKeyCountOffset, 1);
    IMTable_SetHotKey(table, 0, 7, 0);  // x
    auto key = [](uint32_t vk) { return IMEKey_MakeRecord(vk, 0, 'k', false); };

    EXPECT_EQ(IMEKey_Decide(nullptr, key(7)), kIMEKeyReport);  // no table: report all
    EXPECT_EQ(IMEKey_Decide(table, key(7)), kIMEKeyHot);
    EXPECT_EQ(IMEKey_Decide(table, key(0)), kIMEKeyReport);

    // Block-all swallows unmatched keys; a hot key still goes out as one;
    // Escape clears the byte and is itself still blocked.
    IMTable_SetByte(table, kIMTableBlockAllOffset, 1);
    EXPECT_EQ(IMEKey_Decide(table, key(0)), kIMEKeyBlocked);
    EXPECT_EQ(IMEKey_Decide(table, key(7)), kIMEKeyHot);
    EXPECT_EQ(IMTable_GetByte(table, kIMTableBlockAllOffset), 1);
    EXPECT_EQ(IMEKey_Decide(table, key(kPlatVKeyEscape)), kIMEKeyBlocked);
    EXPECT_EQ(IMTable_GetByte(table, kIMTableBlockAllOffset), 0);
    EXPECT_EQ(IMEKey_Decide(table, key(0)), kIMEKeyReport);

    // Escape as a hot key clears the blocking too.
    IMTable_SetHotKey(table, 0, kPlatVKeyEscape, 0);
    IMTable_SetByte(table, kIMTableBlockAllOffset, 1);
    EXPECT_EQ(IMEKey_Decide(table, key(kPlatVKeyEscape)), kIMEKeyHot);
    EXPECT_EQ(IMTable_GetByte(table, kIMTableBlockAllOffset), 0);
}
