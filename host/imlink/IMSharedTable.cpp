// The shared table's fields and the input method's per-key look-up.
#include "host/imlink/IMSharedTable.h"

#include <cstring>

// Classifies a key record by reading a flat byte table that another process writes. The byte and
// 32-bit accessors check each offset themselves, and the hot-key functions and the matcher reach
// the table only through them. Nothing is cached, so one match makes many separate reads, which
// agree with each other only if no writer changes the table during the call.
const uint32_t kIMNumRowKeyCodes[10] = {29, 18, 19, 20, 21, 23, 22, 26, 28, 25};
// Both arrays are indexed by digit: digit 3 is 20 on the row and 85 here.
const uint32_t kIMNumPadKeyCodes[10] = {82, 83, 84, 85, 86, 87, 88, 89, 91, 92};

uint8_t IMTable_GetByte(const unsigned char *table, int offset) {
    if (table == nullptr || offset < 0 || offset >= kIMTableBytes) return 0;
    return table[offset];
}

void IMTable_SetByte(unsigned char *table, int offset, uint8_t value) {
    if (table == nullptr || offset < 0 || offset >= kIMTableBytes) return;
    table[offset] = value;
}

uint32_t IMTable_GetUInt32(const unsigned char *table, int offset) {
    uint32_t value = 0;
    // The last offset with room for four bytes is 2065, exactly where the number-key mask sits.
    if (table == nullptr || offset < 0 || offset > kIMTableBytes - 4) return 0;
    // Fields start at odd offsets such as 9, so a copy avoids an unaligned load.
    memcpy(&value, table + offset, 4);
    return value;
}

void IMTable_SetUInt32(unsigned char *table, int offset, uint32_t value) {
    if (table == nullptr || offset < 0 || offset > kIMTableBytes - 4) return;
    memcpy(table + offset, &value, 4);
}

int IMTable_GetHotKey(const unsigned char *table, int i, uint32_t *keyCode, uint32_t *mask) {
    if (table == nullptr || i < 0 || i >= kIMTableMaxHotKeys) return 0;
    if (keyCode != nullptr) *keyCode = IMTable_GetUInt32(table, kIMTableHotKeyCodesOffset + 4 * i);
    if (mask != nullptr) *mask = IMTable_GetUInt32(table, kIMTableHotKeyMasksOffset + 4 * i);
    return 1;
}

int IMTable_SetHotKey(unsigned char *table, int i, uint32_t keyCode, uint32_t mask) {
    if (table == nullptr || i < 0 || i >= kIMTableMaxHotKeys) return 0;
    // The count byte stays as it is; IMTable_Match sees entry i only once the count exceeds i.
    IMTable_SetUInt32(table, kIMTableHotKeyCodesOffset + 4 * i, keyCode);
    IMTable_SetUInt32(table, kIMTableHotKeyMasksOffset + 4 * i, mask);
    return 1;
}

// Whether the record is the key of a listed digit in codes, with exactly
// the number-key mask.
static bool matchesDigit(const unsigned char *table, const uint32_t codes[10],
                         const IMKeyRecord &record) {
    // Equality, not a bit test: one extra modifier rejects the key, and a zero mask accepts only
    // unmodified keys.
    if (record.modifiers != IMTable_GetUInt32(table, kIMTableNumKeyMaskOffset)) return false;
    int count = IMTable_GetByte(table, kIMTableNumKeyCountOffset);
    if (count > kIMTableMaxNumKeys) count = kIMTableMaxNumKeys;
    for (int i = 0; i < count; i++) {
        uint8_t digit = IMTable_GetByte(table, kIMTableNumKeyDigitsOffset + i);
        // The range test must come first because digit indexes codes.
        if (digit <= 9 && codes[digit] == record.keyCode) return true;
    }
    return false;
}

IMTableMatch IMTable_Match(const unsigned char *table, const IMKeyRecord &record) {
    if (table == nullptr) return kIMTableNoMatch;
    int count = IMTable_GetByte(table, kIMTableHotKeyCountOffset);
    // No clamp is needed, since a byte count of 255 ends at entry 254, the last one.
    for (int i = 0; i < count; i++) {
        uint32_t keyCode = 0, mask = 0;
        IMTable_GetHotKey(table, i, &keyCode, &mask);
        if (keyCode == record.keyCode && mask == record.modifiers) return kIMTableHotKey;
    }
    if (IMTable_GetByte(table, kIMTableNumRowOffset) != 0 &&
        matchesDigit(table, kIMNumRowKeyCodes, record))
        return kIMTableNumRowKey;
    if (IMTable_GetByte(table, kIMTableNumPadOffset) != 0 &&
        matchesDigit(table, kIMNumPadKeyCodes, record))
        return kIMTableNumPadKey;
    return kIMTableNoMatch;
}
