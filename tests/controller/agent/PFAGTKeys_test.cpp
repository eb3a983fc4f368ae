// Tests of the agent's held-key rule on the headless X11 desktop
// (PFAGT_IsAnyNonModifierKeyPressed in controller/agent/PFAGTServices.cpp):
// keys held down through XTest, the answer read back from the server.
#include <gtest/gtest.h>

#include "controller/agent/PFAGTServices.h"
#include "platform/PlatKeyCodes.h"
#include "platform/desktop/PlatKeys.h"
#include "tests/desktop/DeskWait.h"

namespace {

TEST(PFAGTKeys, OnlyKeysOtherThanTheLeftModifiersCount) {
    if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    PlatKeys *keys = PlatKeys_Create();
    ASSERT_NE(nullptr, keys);
    EXPECT_EQ(0, PFAGT_IsAnyNonModifierKeyPressed());
    const struct {
        unsigned int vk;
        int counts;
    } cases[] = {
        {kPlatVKeyShift, 0},        {kPlatVKeyControl, 0},    {kPlatVKeyOption, 0},
        {kPlatVKeyCommand, 0},      {kPlatVKeyRightShift, 1}, {kPlatVKeyRightControl, 1},
        {kPlatVKeyRightCommand, 1}, {kPlatVKeyA, 1},          {kPlatVKeyLeft, 1},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(1, PlatKeys_PostVirtualKey(keys, c.vk, 1, 0)) << c.vk;
        EXPECT_TRUE(DeskWaitUntil([&] { return PFAGT_IsAnyNonModifierKeyPressed() == c.counts; }))
            << "held " << c.vk;
        ASSERT_EQ(1, PlatKeys_PostVirtualKey(keys, c.vk, 0, 0)) << c.vk;
        EXPECT_TRUE(DeskWaitUntil([&] { return PFAGT_IsAnyNonModifierKeyPressed() == 0; }))
            << "released " << c.vk;
    }
    PlatKeys_Dispose(&keys);
}

}  // namespace
