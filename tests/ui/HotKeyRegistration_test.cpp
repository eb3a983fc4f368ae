// Tests of ui/logic/HotKeyRegistration.cpp that need no desktop: the buttons of
// the commands, and the plain tooltips that unregistration gives each
// button by the same mapping that registration uses.
#include "ui/logic/HotKeyRegistration.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "MapCommon/LocStr.h"
#include "host/hotkeys/HotKeyFunction.h"
#include "host/hotkeys/HotKeyNames.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestText.h"

namespace {

// The toolbar callbacks are plain functions without a context argument, so the tooltips they
// receive are collected here by button number. A button that was never given a tooltip has no
// entry, which lets the tests compare the whole map.
std::map<int, std::u16string> g_tooltips;
int isEnabled(int) { return 1; }
void setTooltip(int button, const unsigned short *tooltip) {
    g_tooltips[button] = TestText(tooltip);
}

class HotKeyRegistration : public ::testing::Test {
protected:
    // DISPLAY is in this list because one test below unsets it.
    TestEnvironment keep{
        {"TAVIX_ROOT", "TAVIX_RESOURCES", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "DISPLAY"}};
    TestTempFolder resources;
    void SetUp() override {
        // Only an English table is written below, so language choices inherited from the shell are
        // cleared first.
        for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "TAVIX_ROOT"})
            unsetenv(name);
        setenv("TAVIX_RESOURCES", resources.path().c_str(), 1);
        std::string folder = resources.file("en.lproj");
        ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
        ASSERT_TRUE(TestWriteFile(folder + "/Localizable.strings",
                                  "HotKeyLabel0 = Words\nHotKeyLabel1 = Speech\n"
                                  "HotKeyLabel2 = Read\nHotKeyLabel3 = Topics\n"
                                  "HotKeyLabel4 = Mic\nHotKeyLabel5 = Spare\n"
                                  "HotKeyLabel7 = Companion\nHotKeyNoTopic = No topic\n"));
        LocStr_Reset();
        g_tooltips.clear();
        HKCToolbarCalls calls = {isEnabled, setTooltip};
        HKC_SetToolbar(&calls);
    }
    void TearDown() override {
        HKC_SetToolbar(nullptr);
        LocStr_Reset();
    }
};

TEST_F(HotKeyRegistration, ButtonsOfTheCommands) {
    // Button 0 means that the command has no toolbar button, as for functions 5, 6, 8 and 16.
    const struct {
        int functionId, button;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {4, 4}, {7, 5}, {3, 6}, {5, 0}, {6, 0}, {8, 0}, {16, 0}};
    for (const auto &c : cases) EXPECT_EQ(HKC_ButtonOfFunction(c.functionId), c.button);
}

// Each button gets its own command's label: button 1 (word prediction) the
// label of function 0, button 6 (My Topics) that of function 3.
TEST_F(HotKeyRegistration, PlainTooltipsFollowTheCommandOfEachButton) {
    // The argument 1 asks for the tooltips to be rewritten. The table also holds a label for
    // function 5, which must not turn up because that function has no button.
    HKC_UnregisterAllHotKeys(1);
    const std::map<int, std::u16string> expected = {
        {1, u"Words"}, {2, u"Speech"}, {3, u"Read"}, {4, u"Mic"}, {5, u"Companion"}, {6, u"Topics"},
    };
    EXPECT_EQ(g_tooltips, expected);
    g_tooltips.clear();
    HKC_UnregisterAllHotKeys(0);
    EXPECT_TRUE(g_tooltips.empty());
    // With no toolbar installed, even a call that asks for tooltips must get through without
    // reporting one.
    HKC_SetToolbar(nullptr);
    HKC_UnregisterAllHotKeys(1);
    EXPECT_TRUE(g_tooltips.empty());
}

// Without a list or without an X server nothing is registered.
TEST_F(HotKeyRegistration, FailsWithoutListOrDesktop) {
    CHotKeyFunctions *saved = g_poHotKeyFunctions;
    g_poHotKeyFunctions = nullptr;
    EXPECT_FALSE(HKC_RegisterAllHotKeys(0));
    CHotKeyFunctions list;
    ASSERT_EQ(list.Init(1), 1);
    // The text reads as key 00054 (the character code of "6"), flag 2, then Shift 0, Control 1,
    // Option 0 and Command 0: Ctrl+6. With a real key in the list, the failure below comes from
    // the absent display and not from an empty list.
    list.GetFunctionAt(0)->SetFromString(TestWide(u"0005420100"));
    g_poHotKeyFunctions = &list;
    unsetenv("DISPLAY");
    EXPECT_FALSE(HKC_RegisterAllHotKeys(1));
    EXPECT_EQ(HKC_GetRegisteredCount(), 0);
    // The list is a local object, so the global pointer must leave it before the test returns.
    g_poHotKeyFunctions = saved;
}

}  // namespace
