// IMSharedTable: the 2069-byte table that the main program and the input
// method share (the hot-key table, the number keys, the block-all flag and
// the two link-blocking flags, the two correction arms), its field readers and writers and the
// per-key look-up the input method makes.
//
// Layout (offsets from the start of the segment; integers in the host's
// byte order, unaligned):
//
//   | offset | size      | field                                             |
//   |--------|-----------|---------------------------------------------------|
//   | 0      | 1         | attach count (0..255)                             |
//   | 1      | 1         | input method -> main program blocked (nonzero)    |
//   | 2      | 1         | main program -> input method blocked (nonzero)    |
//   | 3      | 2         | padding                                           |
//   | 5      | 1         | hot-key count n (0..255)                          |
//   | 6      | 3         | padding                                           |
//   | 9      | 4 x 255   | hot-key virtual key codes; 0..n-1 valid           |
//   | 1029   | 4 x 255   | hot-key modifier masks (kPlatMod*), parallel      |
//   | 2049   | 1         | number-key count m (0..10)                        |
//   | 2050   | 1 x 10    | number-key digits (0..9); 0..m-1 valid            |
//   | 2060   | 1         | number keys on the number row (nonzero = yes)     |
//   | 2061   | 1         | number keys on the keypad (nonzero = yes)         |
//   | 2062   | 1         | block all keystrokes (nonzero = yes)              |
//   | 2063   | 1         | hold the keys after the next reported key until   |
//   |        |           | the main program lets them go (nonzero = yes): it |
//   |        |           | may correct that key                              |
//   | 2064   | 1         | drop a Space typed as the next key (nonzero =     |
//   |        |           | yes): the program has typed the space already     |
//   | 2065   | 4         | number-key modifier mask (kPlatMod* bits, e.g.    |
//   |        |           | kPlatModCommand for Command+number selection)     |
//
// All masks are in the modifier form of the key record (IMLinkFormat.h),
// so a table entry matches a record bit for bit.
//
// The table is written by another process: every reader here bounds its
// counts (a hot-key count is a byte, at most 255; a number-key count above
// 10 counts as 10; a digit above 9 matches nothing), so a damaged table
// never leads a reader out of the 2069 bytes.
//
// These functions do no locking; the caller holds the segment's lock where
// the link requires it (IMCS.h).
#pragma once

#include <cstdint>

#include "host/imlink/IMLinkFormat.h"

enum {
    kIMTableBytes = 2069,
    kIMTableAttachCountOffset = 0,
    kIMTableIMToServerBlockedOffset = 1,
    kIMTableServerToIMBlockedOffset = 2,
    kIMTableHotKeyCountOffset = 5,
    kIMTableHotKeyCodesOffset = 9,
    kIMTableHotKeyMasksOffset = 1029,
    kIMTableNumKeyCountOffset = 2049,
    kIMTableNumKeyDigitsOffset = 2050,
    kIMTableNumRowOffset = 2060,
    kIMTableNumPadOffset = 2061,
    kIMTableBlockAllOffset = 2062,
    kIMTableHoldAfterNextKeyOffset = 2063,
    kIMTableDropNextSpaceOffset = 2064,
    kIMTableNumKeyMaskOffset = 2065,

    kIMTableMaxHotKeys = 255,
    kIMTableMaxNumKeys = 10,
};

// The virtual key codes of the digits 0..9 on the number row and on the
// keypad.
extern const uint32_t kIMNumRowKeyCodes[10];
extern const uint32_t kIMNumPadKeyCodes[10];

// What a key matched in the table.
enum IMTableMatch {
    kIMTableNoMatch = 0,
    kIMTableHotKey = 1,     // an entry of the hot-key table
    kIMTableNumRowKey = 2,  // a listed digit on the number row
    kIMTableNumPadKey = 3,  // a listed digit on the keypad
};

// A byte and a 32-bit value at an offset of the table. Offsets past the
// table read 0 and write nothing (offsets come from the constants above).
uint8_t IMTable_GetByte(const unsigned char *table, int offset);
void IMTable_SetByte(unsigned char *table, int offset, uint8_t value);
uint32_t IMTable_GetUInt32(const unsigned char *table, int offset);
void IMTable_SetUInt32(unsigned char *table, int offset, uint32_t value);

// Hot-key entry i (0..254) into *keyCode and *mask. 1, or 0 for an index
// out of 0..254 (outputs untouched). Reads regardless of the count.
int IMTable_GetHotKey(const unsigned char *table, int i, uint32_t *keyCode, uint32_t *mask);
// Writes hot-key entry i (0..254); 0 for an index out of range.
int IMTable_SetHotKey(unsigned char *table, int i, uint32_t keyCode, uint32_t mask);

// Which entry a key record matches, in the input method's order: a hot-key
// entry below the count with the record's key code and exactly its
// modifiers; else, when the number-row byte is set, a listed digit's
// number-row key with modifiers equal to the number-key mask; else the same
// on the keypad when its byte is set.
IMTableMatch IMTable_Match(const unsigned char *table, const IMKeyRecord &record);
