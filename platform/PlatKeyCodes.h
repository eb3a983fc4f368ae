// Key codes: the suite's virtual key codes (one number per key position,
// the numbering the engines and the hot-key table store, for example
// Return 36, Space 49, Left 123) and the X server's key codes of the same
// positions.
//
// X key codes are those of the evdev rules every current X server uses
// (Linux input key number + 8); the layout decides which character a key
// code gives, the table only names positions. Positions a PC keyboard does
// not have (Fn, the Japanese Eisu and Kana keys) map to no X key code.
#pragma once

// Virtual key codes the programs name. The table covers every code up to
// kPlatVKeyCount - 1 that a keyboard position has.
enum {
    kPlatVKeyA = 0,
    kPlatVKeyC = 8,
    kPlatVKeyV = 9,
    kPlatVKeyReturn = 36,
    kPlatVKeyTab = 48,
    kPlatVKeySpace = 49,
    kPlatVKeyBackspace = 51,
    kPlatVKeyEscape = 53,
    kPlatVKeyRightCommand = 54,
    kPlatVKeyCommand = 55,
    kPlatVKeyShift = 56,
    kPlatVKeyCapsLock = 57,
    kPlatVKeyOption = 58,
    kPlatVKeyControl = 59,
    kPlatVKeyRightShift = 60,
    kPlatVKeyRightOption = 61,
    kPlatVKeyRightControl = 62,
    kPlatVKeyFunction = 63,
    kPlatVKeyKeypadEnter = 76,
    kPlatVKeyHome = 115,
    kPlatVKeyPageUp = 116,
    kPlatVKeyForwardDelete = 117,
    kPlatVKeyEnd = 119,
    kPlatVKeyPageDown = 121,
    kPlatVKeyLeft = 123,
    kPlatVKeyRight = 124,
    kPlatVKeyDown = 125,
    kPlatVKeyUp = 126,
    kPlatVKeyCount = 128,
    kPlatVKeyNone = 0xFFFF  // no virtual key code
};

// The modifier bits the programs store with a key (hot-key table, posted
// keys, reported keys).
enum {
    kPlatModCommand = 0x0100,
    kPlatModShift = 0x0200,
    kPlatModCapsLock = 0x0400,
    kPlatModOption = 0x0800,
    kPlatModControl = 0x1000,
    kPlatModAll = 0x1F00
};

// The X key code (8..255) of virtual key code vk, or 0 when vk has no
// position on this platform's keyboards or is out of range.
unsigned int PlatKeyCodes_ToX(unsigned int vk);

// The virtual key code of X key code xkc, or kPlatVKeyNone when the table
// has none for it.
unsigned int PlatKeyCodes_FromX(unsigned int xkc);

// 1 when vk is one of the modifier keys (Command, Shift, Caps Lock, Option,
// Control, their right-hand twins, Fn), else 0.
int PlatKeyCodes_IsModifier(unsigned int vk);
