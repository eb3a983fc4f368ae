// Stored hot-key codes: the ten-digit text in which each command hot key is
// kept among the user's settings, the table between its key numbers and our
// virtual key codes (platform/PlatKeyCodes.h), and the preset texts.
//
// Stored form: exactly ten ASCII digits.
//   characters  field
//   1-5         key number in the stored numbering, zero-padded
//               (F1-F12 112-123, digits 48-57, letters 65-90)
//   6           three-valued flag: 0, 1, or 2 for "either"; every preset
//               and every writer in the suite uses 2
//   7           Shift (1 = on)
//   8           Control (1 = on)
//   9           Option, shown as "Alt" (1 = on)
//   10          Command (1 = on)
// "0000000000" is no hot key. Reading takes a modifier as on only when its
// digit is "1" (as the hot-key pane does) and a flag digit above 2 as 2, so
// a record always holds 0 or 1 and 0, 1 or 2.
//
// The key table has 48 pairs in the order F1-F12, 0-9, A-Z; no other key
// number is in it. Key numbers are those of the stored format, key codes
// our virtual key codes (the letter A is virtual key code 0).
//
// Functions are safe on any thread (the tables are constant).
#pragma once

#include "MapCommon/FlexStr.h"

enum {
    // Entries of the key table.
    kHotKeyTablePairs = 48,
    // Characters of a stored code.
    kHotKeyCodeChars = 10,
    // Preset texts, index 0 to kHotKeyPresetCount - 1.
    kHotKeyPresetCount = 95,
    // The three-valued flag's "either state"; what every writer stores.
    kHotKeyFlagEither = 2
};

// The stored key numbers of the table's ends.
enum {
    kHotKeyStoredF1 = 112,
    kHotKeyStoredF12 = 123,
    kHotKeyStoredDigit0 = 48,
    kHotKeyStoredDigit9 = 57,
    kHotKeyStoredLetterA = 65,
    kHotKeyStoredLetterZ = 90
};

// The virtual key code of a stored key number: 1 and *keyCode when the
// number is in the table, else 0 and *keyCode untouched. A null keyCode
// only tests.
int HotKeyCodes_KeyCodeOfStored(unsigned int stored, unsigned int *keyCode);
// The stored key number of a virtual key code: 1 and *stored when the code
// is in the table, else 0 and *stored untouched.
int HotKeyCodes_StoredOfKeyCode(unsigned int keyCode, unsigned int *stored);

// Reads a stored code (UTF-16, terminated). Valid text whose key number is
// in the table: *keyCode = its virtual key code, the flag and the four
// modifiers as read, *enabled = 1, result true. Valid text with a key
// number outside the table (this includes "0000000000"): *keyCode = that
// number, the flag and modifiers as read, *enabled = 0, false. Text that is
// not exactly ten ASCII digits (or null): a trace line, *enabled = 0, false,
// the other outputs untouched. Every output must be given.
bool ConvertStringToHotKey(const unsigned short *text, unsigned short *keyCode, int *flag,
                           int *shift, int *control, int *option, int *command, int *enabled);

// Writes a stored code into text. Enabled: the key code's stored number (a
// key code not in the table is written as it is and the result is false),
// then the flag (0 or 1 as given, any other value as 2) and the four
// modifiers (1 for any nonzero value), so the text is always ten digits.
// Disabled:
// "0000000000", true when the key code is in the table.
bool ConvertHotKeyToString(int enabled, unsigned short keyCode, int flag, int shift, int control,
                           int option, int command, CFlexStr<unsigned short> &text);

// Empties text, then copies preset index (0 to 94); false with an empty
// text for any other index. Presets 45 to 68 are nine characters long and
// read as no hot key; so do 35 to 44, whose key numbers the table lacks.
bool LoadHotKeyString(int index, CFlexStr<unsigned short> &text);
