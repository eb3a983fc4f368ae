// The shared table's byte layout and the per-key look-up.
#include "host/imlink/IMSharedTable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/PlatKeyCodes.h"

namespace {

// A table with a guard byte after it, to see writes past its end.
struct Table {
    // The zero fill is also the starting state the tests rely on: counts of 0, number row and
    // keypad switched off, and a number-key mask of 0.
    std::vector<unsigned char> bytes = std::vector<unsigned char>(kIMTableBytes + 1, 0);
    unsigned char *data() { return bytes.data(); }
};

IMKeyRecord key(uint32_t keyCode, uint32_t modifiers) { return {keyCode, modifiers, 0, 1}; }

}  // namespace

TEST(IMSharedTable, FieldsSitAtTheirOffsets) {
    Table t;
    IMTable_SetByte(t.data(), kIMTableHotKeyCountOffset, 2);
    ASSERT_EQ(IMTable_SetHotKey(t.data(), 0, 0x01020304u, 0x0A0B0C0Du), 1);
    // Index 254 is the last hot key slot. With 4 bytes for each of 255 codes from offset 9, the
    // codes end at 1029, exactly where the masks begin.
    ASSERT_EQ(IMTable_SetHotKey(t.data(), 254, 0x11121314u, 0x1A1B1C1Du), 1);
    IMTable_SetUInt32(t.data(), kIMTableNumKeyMaskOffset, 0xCAFEF00Du);
    IMTable_SetByte(t.data(), kIMTableBlockAllOffset, 1);

    uint32_t v;
    // The literal offsets are deliberate in effect: with the named constants on both sides, a
    // changed constant would move the write and the check together and go unnoticed.
    EXPECT_EQ(t.bytes[5], 2);
    // The fields lie at odd offsets, so they are copied out with memcpy; reading through a
    // uint32_t pointer would be a misaligned access.
    memcpy(&v, &t.bytes[9], 4);
    EXPECT_EQ(v, 0x01020304u);
    memcpy(&v, &t.bytes[1029], 4);
    EXPECT_EQ(v, 0x0A0B0C0Du);
    memcpy(&v, &t.bytes[9 + 4 * 254], 4);
    EXPECT_EQ(v, 0x11121314u);
    memcpy(&v, &t.bytes[1029 + 4 * 254], 4);  // last mask ends at 2049
    EXPECT_EQ(v, 0x1A1B1C1Du);
    memcpy(&v, &t.bytes[2065], 4);
    EXPECT_EQ(v, 0xCAFEF00Du);
    EXPECT_EQ(t.bytes[2062], 1);
    EXPECT_EQ(t.bytes[kIMTableBytes], 0);

    uint32_t code = 0, mask = 0;
    ASSERT_EQ(IMTable_GetHotKey(t.data(), 254, &code, &mask), 1);
    EXPECT_EQ(code, 0x11121314u);
    EXPECT_EQ(mask, 0x1A1B1C1Du);
}

TEST(IMSharedTable, AccessOutsideTheTableDoesNothing) {
    Table t;
    EXPECT_EQ(IMTable_SetHotKey(t.data(), 255, 1, 1), 0);
    EXPECT_EQ(IMTable_SetHotKey(t.data(), -1, 1, 1), 0);
    // Four bytes from here would cover the last three of the table and the guard byte. The write
    // must be refused whole, not clipped, so the table's last byte is checked too.
    IMTable_SetUInt32(t.data(), kIMTableBytes - 3, 0xFFFFFFFFu);
    IMTable_SetByte(t.data(), kIMTableBytes, 0xFF);
    EXPECT_EQ(t.bytes[kIMTableBytes], 0);
    EXPECT_EQ(t.bytes[kIMTableBytes - 1], 0);
    EXPECT_EQ(IMTable_GetUInt32(t.data(), kIMTableBytes - 3), 0u);
    uint32_t code = 5;
    // The mask output may be null, and a refused index leaves the code at its start value of 5.
    EXPECT_EQ(IMTable_GetHotKey(t.data(), 255, &code, nullptr), 0);
    EXPECT_EQ(code, 5u);
}

TEST(IMSharedTable, MatchesHotKeysThenNumberRowThenKeypad) {
    Table t;
    unsigned char *tb = t.data();
    IMTable_SetByte(tb, kIMTableHotKeyCountOffset, 2);
    IMTable_SetHotKey(tb, 0, 96, 0);               // F5
    IMTable_SetHotKey(tb, 1, 1, kPlatModControl);  // Control+S
    IMTable_SetHotKey(tb, 2, 2, 0);                // beyond the count
    // The count says how many of the digit slots are in use. The digits are a list in free order,
    // here 5 and then 1, and not flags indexed by digit.
    IMTable_SetByte(tb, kIMTableNumKeyCountOffset, 2);
    IMTable_SetByte(tb, kIMTableNumKeyDigitsOffset + 0, 5);
    IMTable_SetByte(tb, kIMTableNumKeyDigitsOffset + 1, 1);
    IMTable_SetByte(tb, kIMTableNumRowOffset, 1);

    struct {
        uint32_t keyCode, modifiers;
        IMTableMatch expected;
    } cases[] = {
        {96, 0, kIMTableHotKey},
        {96, kPlatModControl, kIMTableNoMatch},  // masks compare exactly
        {1, kPlatModControl, kIMTableHotKey},
        {2, 0, kIMTableNoMatch},                 // entry past the count
        {23, 0, kIMTableNumRowKey},              // digit 5 on the row
        {18, 0, kIMTableNumRowKey},              // digit 1
        {23, kPlatModCommand, kIMTableNoMatch},  // mask is 0
        {19, 0, kIMTableNoMatch},                // digit 2 not listed
        {87, 0, kIMTableNoMatch},                // keypad 5, keypad off
    };
    for (const auto &c : cases)
        EXPECT_EQ(IMTable_Match(tb, key(c.keyCode, c.modifiers)), c.expected) << c.keyCode;

    // The same digit list now serves both key groups: digit 5 is key 87 on the keypad and key 23
    // on the row. With the mask set to Command, the plain key 23 that matched above no longer
    // does.
    IMTable_SetByte(tb, kIMTableNumPadOffset, 1);
    IMTable_SetUInt32(tb, kIMTableNumKeyMaskOffset, kPlatModCommand);
    EXPECT_EQ(IMTable_Match(tb, key(87, kPlatModCommand)), kIMTableNumPadKey);
    EXPECT_EQ(IMTable_Match(tb, key(23, kPlatModCommand)), kIMTableNumRowKey);
    EXPECT_EQ(IMTable_Match(tb, key(23, 0)), kIMTableNoMatch);
}

TEST(IMSharedTable, DamagedNumberKeysStayInsideTheTable) {
    Table t;
    unsigned char *tb = t.data();
    IMTable_SetByte(tb, kIMTableNumRowOffset, 1);
    IMTable_SetByte(tb, kIMTableNumKeyCountOffset, 200);  // more than 10
    // Zeros would not do as filler, because 0 is itself a digit; 0xFF keeps the ten slots free of
    // real digits, so a match could come just from reading past them.
    for (int i = 0; i < 10; i++) IMTable_SetByte(tb, kIMTableNumKeyDigitsOffset + i, 0xFF);
    // The row byte after the ten digits is 1: a reader that took the count
    // as it is would read it as digit 1 (key code 18).
    EXPECT_EQ(IMTable_Match(tb, key(18, 0)), kIMTableNoMatch);
    // The tenth slot is still honoured under a count of 200, so the oversized count is cut to ten
    // and does not disable the whole list.
    IMTable_SetByte(tb, kIMTableNumKeyDigitsOffset + 9, 9);
    EXPECT_EQ(IMTable_Match(tb, key(25, 0)), kIMTableNumRowKey);
}
