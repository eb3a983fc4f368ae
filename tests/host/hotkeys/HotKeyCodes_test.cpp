// Tests of host/hotkeys/HotKeyCodes.cpp: the key table both ways, stored
// codes read and written (valid, out of the table, damaged), the presets.
#include "host/hotkeys/HotKeyCodes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/PlatKeyCodes.h"
#include "tests/support/TestText.h"

namespace {

// Keeps the low byte of each 16-bit unit, which loses nothing for the ASCII digits of stored
// codes, so results compare with plain literals and print readably when a check fails.
std::string narrow(const CFlexStr<unsigned short> &text) {
    std::string out;
    for (int i = 0; i < text.GetLength(); ++i) out.push_back((char)text[i]);
    return out;
}

// Key numbers and the key positions they stand for, from each end of the
// table's three ranges and a few between.
TEST(HotKeyCodes, KeyTableBothWays) {
    // The two numberings overlap, so a value means nothing without its side: stored 112 is key
    // code 122, while stored 122 is key code 103. Swapping the columns would still compile.
    const struct {
        unsigned int stored, keyCode;
    } cases[] = {
        {112, 122},       {114, 99},        {116, 96},        {121, 109}, {122, 103},
        {123, 111},       {48, 29},         {50, 19},         {54, 22},   {57, 25},
        {65, kPlatVKeyA}, {67, kPlatVKeyC}, {86, kPlatVKeyV}, {77, 46},   {90, 6},
    };
    for (const auto &c : cases) {
        // 9999 is not an expected value in either column, so a lookup that returns 1 without
        // writing its output still fails the comparison.
        unsigned int keyCode = 9999, stored = 9999;
        EXPECT_EQ(HotKeyCodes_KeyCodeOfStored(c.stored, &keyCode), 1) << c.stored;
        EXPECT_EQ(keyCode, c.keyCode) << c.stored;
        EXPECT_EQ(HotKeyCodes_StoredOfKeyCode(c.keyCode, &stored), 1) << c.keyCode;
        EXPECT_EQ(stored, c.stored) << c.keyCode;
    }
    // Outside the table: untouched outputs.
    for (unsigned int stored : {0u, 47u, 58u, 64u, 91u, 96u, 105u, 111u, 124u, 133u}) {
        // The inputs include the numbers just past each range's ends: 47 and 58 around 48..57, 64
        // and 91 around 65..90, 111 and 124 around 112..123. The preset 4242 shows whether a
        // failed lookup wrote to its output.
        unsigned int keyCode = 4242;
        EXPECT_EQ(HotKeyCodes_KeyCodeOfStored(stored, &keyCode), 0) << stored;
        EXPECT_EQ(keyCode, 4242u);
    }
    for (unsigned int keyCode : {36u, 49u, 53u, 123u, 126u, 0xFFFFu}) {
        // 123 is among these key codes although stored number 123 is in the table, so a reverse
        // lookup that searched the wrong column would be caught here.
        unsigned int stored = 4242;
        EXPECT_EQ(HotKeyCodes_StoredOfKeyCode(keyCode, &stored), 0) << keyCode;
        EXPECT_EQ(stored, 4242u);
    }
}

// The table is a one-to-one map of 48 keys, every one a key position our
// keyboards have.
TEST(HotKeyCodes, KeyTableIsOneToOneOverRealKeys) {
    // A set drops duplicates, so its size equals the number of accepted stored numbers only if no
    // two of them share a key code.
    std::set<unsigned int> keyCodes;
    int nStored = 0;
    // Scanning to 199 goes well past 123, the top of the last range, so a stray extra entry up to
    // there would raise the count above kHotKeyTablePairs.
    for (unsigned int stored = 0; stored < 200; ++stored) {
        unsigned int keyCode = 0;
        if (!HotKeyCodes_KeyCodeOfStored(stored, &keyCode)) continue;
        ++nStored;
        keyCodes.insert(keyCode);
        EXPECT_NE(PlatKeyCodes_ToX(keyCode), 0u) << "key code " << keyCode;
        unsigned int back = 0;
        EXPECT_EQ(HotKeyCodes_StoredOfKeyCode(keyCode, &back), 1);
        EXPECT_EQ(back, stored);
    }
    EXPECT_EQ(nStored, kHotKeyTablePairs);
    EXPECT_EQ(keyCodes.size(), (size_t)kHotKeyTablePairs);
}

// One stored text and what reading it must give. The text is ten digits: five for the key number,
// then one each for flag, shift, control, option and command, in the order of the fields here.
// "0005420100" splits into 00054, 2, 0, 1, 0, 0, and key number 54 becomes key code 22.
struct ReadCase {
    const char16_t *text;
    bool result;
    int enabled;
    unsigned short keyCode;
    int flag, shift, control, option, command;
};

TEST(HotKeyCodes, ReadsStoredCodes) {
    // Marks a key code that was never written; -1 does the same for the int outputs. A well-formed
    // text whose number is not in the table differs from a damaged one: it hands back the raw
    // number, such as 124, along with its flag and modifiers.
    const unsigned short kUntouched = 7777;
    const ReadCase cases[] = {
        {u"0005420100", true, 1, 22, 2, 0, 1, 0, 0},          // Control+6
        {u"0006521100", true, 1, kPlatVKeyA, 2, 1, 1, 0, 0},  // Shift+Control+A
        {u"0011220000", true, 1, 122, 2, 0, 0, 0, 0},         // F1
        {u"0012320001", true, 1, 111, 2, 0, 0, 0, 1},         // Command+F12
        {u"0004801110", true, 1, 29, 0, 1, 1, 1, 0},          // flag 0, Option
        {u"0004810000", true, 1, 29, 1, 0, 0, 0, 0},          // flag 1
        {u"0004892999", true, 1, 29, 2, 0, 0, 0, 0},          // digits above 1: off
        {u"0012420001", false, 0, 124, 2, 0, 0, 0, 1},        // number not in the table
        {u"0000000000", false, 0, 0, 0, 0, 0, 0, 0},          // no hot key
        {u"0009820100", false, 0, 98, 2, 0, 1, 0, 0},         // keypad 2 is no key here
        // Damaged: logged, disabled, false, the other outputs untouched.
        {u"00054", false, 0, kUntouched, -1, -1, -1, -1, -1},
        {u"000542010", false, 0, kUntouched, -1, -1, -1, -1, -1},
        {u"00054201000", false, 0, kUntouched, -1, -1, -1, -1, -1},
        {u"00054201a0", false, 0, kUntouched, -1, -1, -1, -1, -1},
        {u" 005420100", false, 0, kUntouched, -1, -1, -1, -1, -1},
        {u"-005420100", false, 0, kUntouched, -1, -1, -1, -1, -1},
        {u"\uff10005420100", false, 0, kUntouched, -1, -1, -1, -1, -1},  // a wide digit
        {u"", false, 0, kUntouched, -1, -1, -1, -1, -1},
    };
    for (const ReadCase &c : cases) {
        std::u16string text(c.text);
        // Labels failures with the text. Narrowing cuts the wide digit to its low byte, which
        // affects only the label; the conversion gets the full string.
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        unsigned short keyCode = kUntouched;
        int flag = -1, shift = -1, control = -1, option = -1, command = -1, enabled = -1;
        EXPECT_EQ(ConvertStringToHotKey(TestWide(text), &keyCode, &flag, &shift, &control, &option,
                                        &command, &enabled),
                  c.result);
        EXPECT_EQ(enabled, c.enabled);
        EXPECT_EQ(keyCode, c.keyCode);
        EXPECT_EQ(flag, c.flag);
        EXPECT_EQ(shift, c.shift);
        EXPECT_EQ(control, c.control);
        EXPECT_EQ(option, c.option);
        EXPECT_EQ(command, c.command);
    }
    // A null text gives the same result as a damaged one: false, enabled cleared to 0 and the key
    // code left alone.
    unsigned short keyCode = kUntouched;
    int flag = -1, shift = -1, control = -1, option = -1, command = -1, enabled = -1;
    EXPECT_FALSE(ConvertStringToHotKey(nullptr, &keyCode, &flag, &shift, &control, &option,
                                       &command, &enabled));
    EXPECT_EQ(enabled, 0);
    EXPECT_EQ(keyCode, kUntouched);
}

TEST(HotKeyCodes, WritesStoredCodes) {
    // Inputs in argument order, then the expected return value and text. Out-of-range values are
    // folded to one digit: in the row with 7, 5, -1, 3, 0 the flag 7 is written as 2 and each
    // nonzero modifier as 1, giving 00054 followed by 21110.
    const struct {
        int enabled;
        unsigned short keyCode;
        int flag, shift, control, option, command;
        bool result;
        const char *text;
    } cases[] = {
        {1, 22, 2, 0, 1, 0, 0, true, "0005420100"},
        {1, kPlatVKeyA, 2, 1, 1, 0, 0, true, "0006521100"},
        {1, 122, 0, 0, 0, 1, 1, true, "0011200011"},
        {1, 111, 1, 1, 1, 1, 1, true, "0012311111"},
        {1, 22, 7, 5, -1, 3, 0, true, "0005421110"},  // out-of-range values stay one digit
        {1, 36, 2, 0, 1, 0, 0, false, "0003620100"},  // Return: not in the table, as it is
        {0, 22, 2, 0, 1, 0, 0, true, "0000000000"},
        {0, 36, 2, 0, 1, 0, 0, false, "0000000000"},
    };
    for (const auto &c : cases) {
        CFlexStr<unsigned short> text;
        // The return value tells whether the key code is in the table, not whether a hot key was
        // written. A disabled key gives ten zeros either way, yet returns true for 22 and false
        // for 36.
        EXPECT_EQ(ConvertHotKeyToString(c.enabled, c.keyCode, c.flag, c.shift, c.control, c.option,
                                        c.command, text),
                  c.result)
            << c.text;
        EXPECT_EQ(narrow(text), c.text);
    }
}

// Every preset that reads as a key is written back as the same text.
TEST(HotKeyCodes, PresetsRoundTripAndRanges) {
    int nKeys = 0;
    for (int index = 0; index < kHotKeyPresetCount; ++index) {
        SCOPED_TRACE(index);
        CFlexStr<unsigned short> preset;
        ASSERT_TRUE(LoadHotKeyString(index, preset));
        unsigned short keyCode = 0;
        int flag = 0, shift = 0, control = 0, option = 0, command = 0, enabled = 0;
        bool isKey = ConvertStringToHotKey(preset, &keyCode, &flag, &shift, &control, &option,
                                           &command, &enabled);
        // Index 21 is the all-zero text. In 35..68 the texts fail in two ways: index 44 has ten
        // digits but key number 133, outside the table, while 45, 57 and 68 have only nine digits
        // and are rejected for their length.
        bool expectKey = index != 21 && !(index >= 35 && index <= 68);
        EXPECT_EQ(isKey, expectKey) << narrow(preset);
        // Only keys can round-trip: a failed read leaves enabled at 0, and writing that back would
        // give ten zeros instead of the preset's text.
        if (!isKey) continue;
        ++nKeys;
        EXPECT_EQ(flag, kHotKeyFlagEither);
        CFlexStr<unsigned short> back;
        EXPECT_TRUE(
            ConvertHotKeyToString(enabled, keyCode, flag, shift, control, option, command, back));
        EXPECT_EQ(narrow(back), narrow(preset));
    }
    // The terms are runs of key presets: 0..11, 12..20, 22, 23..32, 33..34 and 69..94. They add up
    // to 60, which is the 95 presets less index 21 and the 34 in 35..68.
    EXPECT_EQ(nKeys, 12 + 9 + 1 + 10 + 2 + 26);

    // Pins the exact text at the edges of the runs, which the round trip cannot do: presets in a
    // changed order would still read and write back unchanged.
    const struct {
        int index;
        const char *text;
    } named[] = {
        {0, "0011220000"},  {11, "0012320000"}, {12, "0004920100"}, {14, "0005120100"},
        {17, "0005420100"}, {19, "0005620100"}, {20, "0005720100"}, {21, "0000000000"},
        {22, "0004820100"}, {23, "0004921100"}, {32, "0004821100"}, {33, "0012220001"},
        {44, "0013320001"}, {45, "001221000"},  {57, "001221100"},  {68, "001331100"},
        {69, "0006521100"}, {94, "0009021100"},
    };
    for (const auto &c : named) {
        CFlexStr<unsigned short> text;
        EXPECT_TRUE(LoadHotKeyString(c.index, text));
        EXPECT_EQ(narrow(text), c.text) << c.index;
    }
    // -1 and 95 lie just outside the valid indexes 0..94.
    for (int index : {-1, 95, 1000}) {
        // Starts non-empty so that the check below proves a failed load clears the string, and a
        // caller cannot mistake old contents for a preset.
        CFlexStr<unsigned short> text("left over");
        EXPECT_FALSE(LoadHotKeyString(index, text)) << index;
        EXPECT_TRUE(text.IsEmpty());
    }
}

}  // namespace
