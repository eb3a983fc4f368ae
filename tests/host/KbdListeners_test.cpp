// The keyboard listeners on the headless desktop with the GTK test editor:
// the listener that undoes consumed keys (a consumed Return is followed by
// Backspace, a consumed Left by Right, and those keys are not reported
// again), modifiers with the right-hand bits, pausing; the tap; and the
// manager's choice and forwarding.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/HidKbdListener.h"
#include "host/IMSvr.h"
#include "host/KbdEventTap.h"
#include "host/KbdListenMan.h"
#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatKeys.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskWait.h"

namespace {

struct Key {
    unsigned keyCode;
    unsigned modifiers;
    int repeat;
    bool operator==(const Key &o) const {
        return keyCode == o.keyCode && modifiers == o.modifiers && repeat == o.repeat;
    }
};

void PrintTo(const Key &k, std::ostream *os) {
    *os << "{" << k.keyCode << " 0x" << std::hex << k.modifiers << std::dec
        << (k.repeat ? " repeat" : "") << "}";
}

std::vector<Key> gKeys;
std::vector<unsigned> gConsume;  // key codes the callback consumes

int onKey(uint8_t keyCode, uint16_t modifiers, int repeat, void *userData) {
    EXPECT_EQ(userData, (void *)&gKeys);
    gKeys.push_back(Key{keyCode, modifiers, repeat});
    for (unsigned c : gConsume)
        if (c == keyCode) return 1;
    return 0;
}

bool runUntil(const std::function<bool()> &condition) {
    return DeskWaitUntil([&]() {
        RunLoop_RunInMode(nullptr, nullptr, 0, false);
        return condition();
    });
}

constexpr unsigned kVKeyB = 11;
constexpr unsigned kVKeyX = 7;  // the end marker: never consumed

class KbdListenersTest : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        gKeys.clear();
        gConsume.clear();
        DeskHostOptions options;
        options.focus = "view";
        ASSERT_TRUE(m_host.start(GTK_EDITOR_PATH, options)) << m_host.error();
        ASSERT_TRUE(DeskWaitForText(m_host.pid(), "", 0, nullptr));
        m_keys = PlatKeys_Create();
        ASSERT_NE(m_keys, nullptr);
    }
    void TearDown() override {
        KLMan_Deinit();
        HKL_Deinit();
        KbdET_Deinit();
        PlatKeys_Dispose(&m_keys);
    }
    // Types the marker and waits for its report: the keys before it have
    // been reported by then.
    bool marker() {
        if (!PlatKeys_TapVirtualKey(m_keys, kVKeyX, 0)) return false;
        return runUntil([] { return !gKeys.empty() && gKeys.back().keyCode == kVKeyX; });
    }
    // Serves the loop until the editor shows the text with the caret.
    bool waitForText(const std::string &text, int caret) {
        DeskTextState state;
        bool ok = runUntil([&] {
            return DeskReadFocusedText(m_host.pid(), &state) && state.text == text &&
                   state.caret == caret;
        });
        if (!ok) ADD_FAILURE() << "editor text: '" << state.text << "' caret " << state.caret;
        return ok;
    }

    DeskHost m_host;
    PlatKeys *m_keys = nullptr;
};

// Consumed Return and Left are undone (Backspace, Right) and the undoing
// keys are not reported; modifier keys are not reported, Shift and the
// right-hand Shift are in the modifiers.
TEST_F(KbdListenersTest, ConsumedKeysAreUndoneAndNotEchoed) {
    ASSERT_EQ(HKL_Init(), 1);
    ASSERT_EQ(HKL_SetCallback(onKey, &gKeys), 1);
    gConsume = {kPlatVKeyReturn, kPlatVKeyLeft};
    // The undoing key is typed when the key is handled: the next key waits
    // for it, as a person's next key would.
    ASSERT_TRUE(PlatKeys_TapVirtualKey(m_keys, kPlatVKeyA, 0));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(m_keys, kPlatVKeyReturn, 0));
    ASSERT_TRUE(waitForText("a", 1));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(m_keys, kPlatVKeyLeft, 0));
    ASSERT_TRUE(runUntil([] { return gKeys.size() == 3; }));
    ASSERT_TRUE(waitForText("a", 1));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(m_keys, kVKeyB, kPlatModShift));
    ASSERT_TRUE(PlatKeys_PostVirtualKey(m_keys, kPlatVKeyRightShift, 1, 0));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(m_keys, kVKeyB, 0));
    ASSERT_TRUE(PlatKeys_PostVirtualKey(m_keys, kPlatVKeyRightShift, 0, 0));
    ASSERT_TRUE(marker());
    EXPECT_TRUE(waitForText("aBBx", 4));
    const std::vector<Key> expected = {
        {kPlatVKeyA, 0, 0},
        {kPlatVKeyReturn, 0, 0},
        {kPlatVKeyLeft, 0, 0},
        {kVKeyB, kPlatModShift, 0},
        {kVKeyB, kPlatModShift | kHKLRightShift, 0},
        {kVKeyX, 0, 0},
    };
    EXPECT_EQ(gKeys, expected);
    // The undoing keys typed by the user are reported as any key.
    gKeys.clear();
    ASSERT_TRUE(PlatKeys_TapVirtualKey(m_keys, kPlatVKeyRight, 0));
    ASSERT_TRUE(marker());
    EXPECT_EQ(gKeys, (std::vector<Key>{{kPlatVKeyRight, 0, 0}, {kVKeyX, 0, 0}}));
}

// Paused, nothing is reported or undone; resumed, keys are reported again.
TEST_F(KbdListenersTest, PausedListenerIsSilent) {
    ASSERT_EQ(HKL_Init(), 1);
    ASSERT_EQ(HKL_SetCallback(onKey, &gKeys), 1);
    gConsume = {kPlatVKeySpace};
    EXPECT_EQ(HKL_Pause(), 1);
    EXPECT_EQ(HKL_IsPaused(), 1);
    ASSERT_TRUE(PlatKeys_TapVirtualKey(m_keys, kPlatVKeySpace, 0));
    ASSERT_TRUE(waitForText(" ", 1));
    EXPECT_EQ(HKL_Resume(), 1);
    ASSERT_TRUE(PlatKeys_TapVirtualKey(m_keys, kPlatVKeySpace, 0));
    ASSERT_TRUE(waitForText(" ", 1));  // typed and undone
    ASSERT_TRUE(marker());
    EXPECT_TRUE(waitForText(" x", 2));
    EXPECT_EQ(gKeys, (std::vector<Key>{{kPlatVKeySpace, 0, 0}, {kVKeyX, 0, 0}}));
}

// The tap reports the keys and cannot take them away; paused it reports
// nothing.
TEST_F(KbdListenersTest, TapReportsKeys) {
    EXPECT_EQ(KbdET_IsPaused(), 0);
    ASSERT_EQ(KbdET_Init(), 1);
    ASSERT_EQ(KbdET_SetCallback(onKey, &gKeys), 1);
    gConsume = {kPlatVKeyA};
    ASSERT_TRUE(PlatKeys_TapVirtualKey(m_keys, kPlatVKeyA, kPlatModControl));
    ASSERT_TRUE(marker());
    EXPECT_EQ(gKeys, (std::vector<Key>{{kPlatVKeyA, kPlatModControl, 0}, {kVKeyX, 0, 0}}));
    EXPECT_EQ(KbdET_Pause(), 1);
    EXPECT_EQ(KbdET_IsPaused(), 1);
    ASSERT_TRUE(PlatKeys_TapVirtualKey(m_keys, kVKeyB, 0));
    ASSERT_TRUE(waitForText("xb", 2));
    EXPECT_EQ(KbdET_Resume(), 1);
    ASSERT_TRUE(marker());
    EXPECT_EQ(gKeys.size(), 3u);
    EXPECT_EQ(KbdET_Init(), 0);  // a second start tears down
    EXPECT_EQ(KbdET_IsInitialized(), 0);
}

// With the accessibility bus there, the manager runs the tap and forwards
// its keys; pause and the server's hooks act on the tap.
TEST_F(KbdListenersTest, ManagerRunsTheTapAndForwards) {
    ASSERT_EQ(KLMan_Init(), 1);
    EXPECT_EQ(KLMan_RunningListener(), 1);
    KLMan_SetCallback(onKey, &gKeys);
    ASSERT_TRUE(marker());
    IMSvrHooks hooks = {};
    KLMan_FillServerHooks(&hooks);
    ASSERT_NE(hooks.keyboardTapIsRunning, nullptr);
    EXPECT_EQ(hooks.keyboardTapIsRunning(), 1);
    hooks.keyboardTapPause();
    EXPECT_EQ(KLMan_IsPaused(), 1);
    hooks.keyboardTapResume();
    EXPECT_EQ(KLMan_IsPaused(), 0);
    KLMan_Check();  // accessibility still there: no change
    EXPECT_EQ(KLMan_RunningListener(), 1);
    hooks.keyboardTapDeinit();
    EXPECT_EQ(hooks.keyboardTapIsRunning(), 0);
}

}  // namespace
