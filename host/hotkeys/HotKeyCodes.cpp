// Stored hot-key codes: see HotKeyCodes.h.
#include "host/hotkeys/HotKeyCodes.h"

#include <cstdio>

#include "MapCommon/Dbg.h"

namespace {

struct KeyPair {
    unsigned int stored;   // key number of the stored format
    unsigned int keyCode;  // our virtual key code
};

// Both directions are a linear search over these 48 pairs.
const KeyPair kKeyTable[kHotKeyTablePairs] = {
    {112, 122}, {113, 120}, {114, 99},  {115, 118}, {116, 96},  {117, 97},   // F1-F6
    {118, 98},  {119, 100}, {120, 101}, {121, 109}, {122, 103}, {123, 111},  // F7-F12
    {48, 29},   {49, 18},   {50, 19},   {51, 20},   {52, 21},   {53, 23},    // 0-5
    {54, 22},   {55, 26},   {56, 28},   {57, 25},                            // 6-9
    {65, 0},    {66, 11},   {67, 8},    {68, 2},    {69, 14},   {70, 3},     // A-F
    {71, 5},    {72, 4},    {73, 34},   {74, 38},   {75, 40},   {76, 37},    // G-L
    {77, 46},   {78, 45},   {79, 31},   {80, 35},   {81, 12},   {82, 15},    // M-R
    {83, 1},    {84, 17},   {85, 32},   {86, 9},    {87, 13},   {88, 7},     // S-X
    {89, 16},   {90, 6},                                                     // Y-Z
};

// The preset texts. Within each range the key number rises by one per index.
const char *const kPresets[kHotKeyPresetCount] = {
    // 0-11: F1 to F12, no modifier.
    "0011220000",
    "0011320000",
    "0011420000",
    "0011520000",
    "0011620000",
    "0011720000",
    "0011820000",
    "0011920000",
    "0012020000",
    "0012120000",
    "0012220000",
    "0012320000",
    // 12-20: Control+1 to Control+9.
    "0004920100",
    "0005020100",
    "0005120100",
    "0005220100",
    "0005320100",
    "0005420100",
    "0005520100",
    "0005620100",
    "0005720100",
    // 21: none; 22: Control+0.
    "0000000000",
    "0004820100",
    // 23-31: Shift+Control+1 to Shift+Control+9; 32: Shift+Control+0.
    "0004921100",
    "0005021100",
    "0005121100",
    "0005221100",
    "0005321100",
    "0005421100",
    "0005521100",
    "0005621100",
    "0005721100",
    "0004821100",
    // 33-44: Command with key numbers 122 to 133; only 122 and 123 (F11,
    // F12) are keys of the table, the rest read as no hot key.
    "0012220001",
    "0012320001",
    "0012420001",
    "0012520001",
    "0012620001",
    "0012720001",
    "0012820001",
    "0012920001",
    "0013020001",
    "0013120001",
    "0013220001",
    "0013320001",
    // 45-68: nine characters (key numbers 122 to 133 and one more digit);
    // they never parse, so every reader takes them as no hot key.
    "001221000",
    "001231000",
    "001241000",
    "001251000",
    "001261000",
    "001271000",
    "001281000",
    "001291000",
    "001301000",
    "001311000",
    "001321000",
    "001331000",
    "001221100",
    "001231100",
    "001241100",
    "001251100",
    "001261100",
    "001271100",
    "001281100",
    "001291100",
    "001301100",
    "001311100",
    "001321100",
    "001331100",
    // 69-94: Shift+Control+A to Shift+Control+Z.
    "0006521100",
    "0006621100",
    "0006721100",
    "0006821100",
    "0006921100",
    "0007021100",
    "0007121100",
    "0007221100",
    "0007321100",
    "0007421100",
    "0007521100",
    "0007621100",
    "0007721100",
    "0007821100",
    "0007921100",
    "0008021100",
    "0008121100",
    "0008221100",
    "0008321100",
    "0008421100",
    "0008521100",
    "0008621100",
    "0008721100",
    "0008821100",
    "0008921100",
    "0009021100",
};

bool isAsciiDigit(unsigned short u) { return u >= '0' && u <= '9'; }

// 1 when text is exactly ten ASCII digits.
bool isStoredForm(const unsigned short *text) {
    if (text == nullptr) return false;
    for (int i = 0; i < kHotKeyCodeChars; ++i)
        if (!isAsciiDigit(text[i])) return false;
    return text[kHotKeyCodeChars] == 0;
}

}  // namespace

int HotKeyCodes_KeyCodeOfStored(unsigned int stored, unsigned int *keyCode) {
    for (const KeyPair &pair : kKeyTable) {
        if (pair.stored != stored) continue;
        if (keyCode != nullptr) *keyCode = pair.keyCode;
        return 1;
    }
    return 0;
}

int HotKeyCodes_StoredOfKeyCode(unsigned int keyCode, unsigned int *stored) {
    for (const KeyPair &pair : kKeyTable) {
        if (pair.keyCode != keyCode) continue;
        if (stored != nullptr) *stored = pair.stored;
        return 1;
    }
    return 0;
}

bool ConvertStringToHotKey(const unsigned short *text, unsigned short *keyCode, int *flag,
                           int *shift, int *control, int *option, int *command, int *enabled) {
    if (!isStoredForm(text)) {
        Dbg1("ConvertStringToHotKey> Invalid string: %lS\n",
             text != nullptr ? text : (const unsigned short *)u"(null)");
        *enabled = 0;
        return false;
    }
    // The digits are checked, so the fields read without a parser.
    unsigned int stored = 0;
    for (int i = 0; i < 5; ++i) stored = stored * 10 + (unsigned int)(text[i] - '0');
    int flagDigit = text[5] - '0';
    *flag = flagDigit > kHotKeyFlagEither ? kHotKeyFlagEither : flagDigit;
    *shift = text[6] == '1';
    *control = text[7] == '1';
    *option = text[8] == '1';
    *command = text[9] == '1';

    unsigned int mapped = 0;
    if (!HotKeyCodes_KeyCodeOfStored(stored, &mapped)) {
        *keyCode = (unsigned short)stored;
        *enabled = 0;
        return false;
    }
    *keyCode = (unsigned short)mapped;
    *enabled = 1;
    return true;
}

bool ConvertHotKeyToString(int enabled, unsigned short keyCode, int flag, int shift, int control,
                           int option, int command, CFlexStr<unsigned short> &text) {
    unsigned int stored = keyCode;
    bool inTable = HotKeyCodes_StoredOfKeyCode(keyCode, &stored) != 0;
    char buffer[16];
    if (enabled) {
        snprintf(buffer, sizeof buffer, "%05u%1d%1d%1d%1d%1d", stored,
                 (flag == 0 || flag == 1) ? flag : (int)kHotKeyFlagEither, shift != 0, control != 0,
                 option != 0, command != 0);
    } else {
        snprintf(buffer, sizeof buffer, "0000000000");
    }
    text = buffer;
    return inTable;
}

bool LoadHotKeyString(int index, CFlexStr<unsigned short> &text) {
    text.Empty();
    if (index < 0 || index >= kHotKeyPresetCount) return false;
    text = kPresets[index];
    return true;
}
