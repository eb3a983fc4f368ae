// Key codes: the one table between virtual key codes and X key codes.
#include "platform/PlatKeyCodes.h"

namespace {

// Linux input key numbers; an X key code is the number + 8.
const unsigned char kNoKey = 0;

// Indexed by virtual key code; 0: no position.
// clang-format off
const unsigned char kInputKeyOfVKey[kPlatVKeyCount] = {
    30,  31,  32,  33,  35,  34,  44,  45,   //   0-7: A S D F H G Z X
    46,  47,  86,  48,  16,  17,  18,  19,   //  8-15: C V (ISO section) B Q W E R
    21,  20,  2,   3,   4,   5,   7,   6,    // 16-23: Y T 1 2 3 4 6 5
    13,  10,  8,   12,  9,   11,  27,  24,   // 24-31: = 9 7 - 8 0 ] O
    22,  26,  23,  25,  28,  38,  36,  40,   // 32-39: U [ I P Return L J '
    37,  39,  43,  51,  53,  49,  50,  52,   // 40-47: K ; \ , / N M .
    15,  57,  41,  14,  0,   1,   126, 125,  // 48-55: Tab Space ` Backspace - Esc RCmd Cmd
    42,  58,  56,  29,  54,  100, 97,  0,    // 56-63: Shift Caps Opt Ctrl RShift ROpt RCtrl Fn
    187, 83,  0,   55,  0,   78,  0,   69,   // 64-71: F17 KP. - KP* - KP+ - Clear(NumLock)
    115, 114, 113, 98,  96,  0,   74,  188,  // 72-79: Vol+ Vol- Mute KP/ KPEnter - KP- F18
    189, 117, 82,  79,  80,  81,  75,  76,   // 80-87: F19 KP= KP0 KP1 KP2 KP3 KP4 KP5
    77,  71,  190, 72,  73,  124, 89,  121,  // 88-95: KP6 KP7 F20 KP8 KP9 Yen Ro KP,
    63,  64,  65,  61,  66,  67,  0,   87,   // 96-103: F5 F6 F7 F3 F8 F9 (Eisu) F11
    0,   183, 186, 184, 0,   68,  0,   88,   // 104-111: (Kana) F13 F16 F14 - F10 - F12
    0,   185, 110, 102, 104, 111, 62,  107,  // 112-119: - F15 Help(Insert) Home PgUp Del F4 End
    60,  109, 59,  105, 106, 108, 103, 0,    // 120-127: F2 PgDn F1 Left Right Down Up -
};
// clang-format on

}  // namespace

unsigned int PlatKeyCodes_ToX(unsigned int vk) {
    if (vk >= (unsigned)kPlatVKeyCount || kInputKeyOfVKey[vk] == kNoKey) return 0;
    return kInputKeyOfVKey[vk] + 8u;
}

unsigned int PlatKeyCodes_FromX(unsigned int xkc) {
    if (xkc < 8 || xkc > 255) return kPlatVKeyNone;
    for (unsigned int vk = 0; vk < (unsigned)kPlatVKeyCount; ++vk) {
        if (kInputKeyOfVKey[vk] != kNoKey && kInputKeyOfVKey[vk] + 8u == xkc) return vk;
    }
    return kPlatVKeyNone;
}

int PlatKeyCodes_IsModifier(unsigned int vk) {
    return vk >= (unsigned)kPlatVKeyRightCommand && vk <= (unsigned)kPlatVKeyFunction;
}
