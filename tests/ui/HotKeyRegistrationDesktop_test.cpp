// Tests of ui/logic/HotKeyRegistration.cpp on the headless desktop: the command
// hot keys of a vocabulary's settings are grabbed, a press posted with
// XTest reaches UIL_HotKey with the entry's key and modifiers, the toolbar
// tooltips name the keys, a key another program holds fails alone, and
// unregistration gives every key back.
#include <gtest/gtest.h>

// After gtest: the X headers define names such as None and Bool.
#include <X11/Xlib.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MapCommon/LocStr.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "host/hotkeys/HotKeyCodes.h"
#include "host/hotkeys/HotKeyFunction.h"
#include "host/hotkeys/HotKeyNames.h"
#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatHotKeys.h"
#include "platform/desktop/PlatKeys.h"
#include "tests/desktop/DeskWait.h"
#include "tests/store/TVXDictManFixture.h"
#include "tests/support/TestEnv.h"
#include "ui/logic/HotKeyRegistration.h"
#include "ui/logic/UILink.h"

namespace {

struct Press {
    int keyCode, flag, shift, control, option, command;
    bool operator==(const Press &o) const {
        return keyCode == o.keyCode && flag == o.flag && shift == o.shift && control == o.control &&
               option == o.option && command == o.command;
    }
};

void PrintTo(const Press &p, std::ostream *os) {
    *os << "{key " << p.keyCode << ", flag " << p.flag << ", S" << p.shift << " C" << p.control
        << " O" << p.option << " Cmd" << p.command << "}";
}

std::vector<Press> g_presses;
int onHotKey(int keyCode, int flag, int shift, int control, int option, int command) {
    g_presses.push_back(Press{keyCode, flag, shift, control, option, command});
    return 1;
}

std::map<int, std::u16string> g_tooltips;
int isButtonEnabled(int button) { return button != 4; }  // dictation is off
void setButtonTooltip(int button, const unsigned short *tooltip) {
    g_tooltips[button] = TestText(tooltip);
}

void ignoreKey(const PlatHotKeyEvent *, void *) {}

// The settings of the six commands by list position and their defaults
// (presets), as the logic controller reads them into its list.
const int kSettingOfPosition[6] = {61, 62, 63, 64, 74, 65};
const int kDefaultPresetOfPosition[6] = {17, 18, 19, 14, 15, 16};

class HotKeyRegistrationDesktop : public TVXDictManFixture {
protected:
    TestEnvironment keep{
        {"TAVIX_ROOT", "TAVIX_RESOURCES", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}};
    TestTempFolder resources;
    CHotKeyFunctions list;
    PlatKeys *keys = nullptr;
    PlatHotKeys *other = nullptr;  // a second client's grabs

    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        TVXDictManFixture::SetUp();
        for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "TAVIX_ROOT"})
            unsetenv(name);
        setenv("TAVIX_RESOURCES", resources.path().c_str(), 1);
        std::string folder = resources.file("en.lproj");
        ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
        ASSERT_TRUE(TestWriteFile(folder + "/Localizable.strings",
                                  "Shift = Shift\nCtrl = Ctrl\nHotKeyLabel0 = Words\n"
                                  "HotKeyLabel1 = Speech\nHotKeyLabel2 = Read\n"
                                  "HotKeyLabel3 = Topics\nHotKeyLabel4 = Mic\n"
                                  "HotKeyLabel7 = Companion\n"));
        LocStr_Reset();
        HotKeyNames_Reset();

        UILinkCalls calls = {};
        calls.hotKey = onHotKey;
        UIL_Install(&calls);
        HKCToolbarCalls toolbar = {isButtonEnabled, setButtonTooltip};
        HKC_SetToolbar(&toolbar);
        g_presses.clear();
        g_tooltips.clear();
        keys = PlatKeys_Create();
        ASSERT_NE(keys, nullptr);
        ASSERT_EQ(list.Init(1), 1);
        g_poHotKeyFunctions = &list;
    }
    void TearDown() override {
        HKC_UnregisterAllHotKeys(0);
        HKC_SetToolbar(nullptr);
        UIL_Install(nullptr);
        g_poHotKeyFunctions = nullptr;
        PlatHotKeys_Dispose(&other);
        PlatKeys_Dispose(&keys);
        LocStr_Reset();
        HotKeyNames_Reset();
        if (DeskHasDisplay()) TVXDictManFixture::TearDown();
    }

    // Fills the list from the settings as applying the settings does.
    void readSettings() {
        for (int position = 0; position < 6; ++position) {
            CFlexStr<unsigned short> fallback;
            ASSERT_TRUE(LoadHotKeyString(kDefaultPresetOfPosition[position], fallback));
            unsigned short *text = nullptr;
            LgkCtrl_GetPropertyString(kSettingOfPosition[position], &text, fallback);
            list.GetFunctionAt(position)->SetFromString(text);
        }
    }

    // Taps the key and serves the run loop until a hot key was reported.
    bool pressAndWait(unsigned int vk, unsigned int modifiers) {
        size_t before = g_presses.size();
        if (!PlatKeys_TapVirtualKey(keys, vk, modifiers)) return false;
        return DeskWaitUntil([&]() {
            RunLoop_RunInMode(nullptr, nullptr, 0, false);
            return g_presses.size() > before;
        });
    }
};

TEST_F(HotKeyRegistrationDesktop, SettingsKeysReachTheController) {
    ASSERT_EQ(LgkCtrl_SetPropertyString(62, TestWide(u"0011621000"), 1), 1);  // Shift+F5
    ASSERT_EQ(LgkCtrl_SetPropertyString(74, TestWide(u"0000000000"), 1), 1);  // none
    ASSERT_NO_FATAL_FAILURE(readSettings());
    ASSERT_TRUE(HKC_RegisterAllHotKeys(1));
    EXPECT_EQ(HKC_GetRegisteredCount(), 5);
    for (int position : {0, 1, 2, 3, 5})
        EXPECT_EQ(list.GetFunctionAt(position)->m_nRegistrationId, position);

    const std::map<int, std::u16string> tooltips = {
        {1, u"Words (Ctrl+6)"},  {2, u"Speech (Shift+F5)"},
        {3, u"Read (Ctrl+8)"},   {4, u"Mic"},  // its button is disabled
        {5, u"Companion"},                     // no hot key
        {6, u"Topics (Ctrl+3)"},
    };
    EXPECT_EQ(g_tooltips, tooltips);

    // An unregistered combination (Ctrl+9) reaches nobody; the next press
    // is the first report.
    ASSERT_TRUE(PlatKeys_TapVirtualKey(keys, 25, kPlatModControl));
    ASSERT_TRUE(pressAndWait(22, kPlatModControl));                     // Ctrl+6
    ASSERT_TRUE(pressAndWait(96, kPlatModShift));                       // Shift+F5
    ASSERT_TRUE(pressAndWait(23, kPlatModControl | kPlatModCapsLock));  // Ctrl+5
    const std::vector<Press> expected = {
        {22, 2, 0, 1, 0, 0},
        {96, 2, 1, 0, 0, 0},
        {23, 2, 0, 1, 0, 0},  // Ctrl+5, dictation (setting 65's default); Caps Lock ignored
    };
    EXPECT_EQ(g_presses, expected);
}

// A key that another program holds fails alone; unregistration gives every
// key back, so the other program can take them.
TEST_F(HotKeyRegistrationDesktop, TakenKeyFailsAloneAndUnregisterReleases) {
    other = PlatHotKeys_Create(nullptr, ignoreKey, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(PlatHotKeys_Grab(other, 26, kPlatModControl), kPlatHotKeysOk);  // Ctrl+7
    ASSERT_NO_FATAL_FAILURE(readSettings());
    EXPECT_FALSE(HKC_RegisterAllHotKeys(1));
    EXPECT_EQ(HKC_GetRegisteredCount(), 5);
    // The tooltips keep the plain labels of the unregistration.
    EXPECT_EQ(g_tooltips[1], u"Words");
    ASSERT_TRUE(pressAndWait(28, kPlatModControl));  // Ctrl+8 still works
    EXPECT_EQ(g_presses.back(), (Press{28, 2, 0, 1, 0, 0}));

    EXPECT_EQ(PlatHotKeys_Grab(other, 22, kPlatModControl), kPlatHotKeysTaken);
    HKC_UnregisterAllHotKeys(1);
    EXPECT_EQ(HKC_GetRegisteredCount(), 0);
    EXPECT_EQ(PlatHotKeys_Grab(other, 22, kPlatModControl), kPlatHotKeysOk);
}

}  // namespace
