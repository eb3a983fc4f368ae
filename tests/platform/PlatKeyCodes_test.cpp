// Tests of the key-code table (platform/PlatKeyCodes.cpp).
#include "platform/PlatKeyCodes.h"

#include <gtest/gtest.h>

#include <set>

// Known positions against the X key codes of the evdev rules (as xev shows
// them on a PC keyboard).
TEST(PlatKeyCodes, KnownPositions) {
    const struct {
        unsigned int vk, xkc;
    } cases[] = {
        {kPlatVKeyA, 38},
        {1, 39} /* S */,
        {kPlatVKeyC, 54},
        {kPlatVKeyV, 55},
        {12, 24} /* Q */,
        {18, 10} /* 1 */,
        {29, 19} /* 0 */,
        {kPlatVKeyReturn, 36},
        {kPlatVKeyTab, 23},
        {kPlatVKeySpace, 65},
        {kPlatVKeyBackspace, 22},
        {kPlatVKeyEscape, 9},
        {kPlatVKeyCommand, 133},
        {kPlatVKeyRightCommand, 134},
        {kPlatVKeyShift, 50},
        {kPlatVKeyRightShift, 62},
        {kPlatVKeyControl, 37},
        {kPlatVKeyRightControl, 105},
        {kPlatVKeyOption, 64},
        {kPlatVKeyRightOption, 108},
        {kPlatVKeyCapsLock, 66},
        {kPlatVKeyKeypadEnter, 104},
        {kPlatVKeyLeft, 113},
        {kPlatVKeyRight, 114},
        {kPlatVKeyDown, 116},
        {kPlatVKeyUp, 111},
        {kPlatVKeyHome, 110},
        {kPlatVKeyEnd, 115},
        {kPlatVKeyPageUp, 112},
        {kPlatVKeyPageDown, 117},
        {kPlatVKeyForwardDelete, 119},
        {122, 67} /* F1 */,
        {111, 96} /* F12 */,
        {10, 94} /* ISO section, left of Z */,
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.xkc, PlatKeyCodes_ToX(c.vk)) << c.vk;
        EXPECT_EQ(c.vk, PlatKeyCodes_FromX(c.xkc)) << c.xkc;
    }
}

// Every position has one X key code and back; no two share one.
TEST(PlatKeyCodes, TableIsOneToOne) {
    std::set<unsigned int> seen;
    int positions = 0;
    for (unsigned int vk = 0; vk < kPlatVKeyCount; ++vk) {
        const unsigned int xkc = PlatKeyCodes_ToX(vk);
        if (xkc == 0) continue;
        ++positions;
        EXPECT_GE(xkc, 8u);
        EXPECT_LE(xkc, 255u);
        EXPECT_TRUE(seen.insert(xkc).second) << "X key code " << xkc << " twice";
        EXPECT_EQ(vk, PlatKeyCodes_FromX(xkc));
    }
    EXPECT_GT(positions, 100);  // the whole keyboard, not a few keys
}

TEST(PlatKeyCodes, NoPositionAndOutOfRange) {
    for (unsigned int vk :
         {52u, (unsigned)kPlatVKeyFunction, 102u, 104u, 127u, (unsigned)kPlatVKeyCount, 0xFFFFu})
        EXPECT_EQ(0u, PlatKeyCodes_ToX(vk)) << vk;
    for (unsigned int xkc : {0u, 7u, 8u, 256u, 255u})
        EXPECT_EQ(kPlatVKeyNone, PlatKeyCodes_FromX(xkc)) << xkc;
}

TEST(PlatKeyCodes, Modifiers) {
    for (unsigned int vk = 0; vk < kPlatVKeyCount; ++vk)
        EXPECT_EQ(vk >= 54 && vk <= 63 ? 1 : 0, PlatKeyCodes_IsModifier(vk)) << vk;
    EXPECT_EQ(0, PlatKeyCodes_IsModifier(kPlatVKeyNone));
}
