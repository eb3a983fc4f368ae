// The hot-key tap on the headless desktop with the GTK test editor focused:
// keys of the shared table are swallowed and reported through the tap's
// relay, other keys reach the editor, unmatched arrows pass and are
// reported as plain keys, the table is followed as it changes, the
// block-all byte takes every key until Escape, and a paused tap takes
// nothing.
#include "host/HotKeyTap.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/IMSvr.h"
#include "host/imlink/IMCS.h"
#include "host/imlink/IMSharedTable.h"
#include "platform/LocalRelay.h"
#include "platform/MsgPort.h"
#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatHotKeys.h"
#include "platform/desktop/PlatKeys.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskWait.h"
#include "tests/support/TestChild.h"

namespace {

struct Report {
    unsigned short character;
    uint32_t keyCode;
    uint32_t modifiers;
    int repeat;
    int isHotKey;
    bool operator==(const Report &o) const {
        return character == o.character && keyCode == o.keyCode && modifiers == o.modifiers &&
               repeat == o.repeat && isHotKey == o.isHotKey;
    }
};

void PrintTo(const Report &r, std::ostream *os) {
    *os << "{'" << (char)r.character << "' vk " << r.keyCode << " mods 0x" << std::hex
        << r.modifiers << std::dec << (r.repeat ? " repeat" : "")
        << (r.isHotKey ? " hot" : " plain") << "}";
}

std::vector<Report> gReports;

void onTap(unsigned short character, uint32_t keyCode, uint32_t modifiers, int repeat,
           void *userData, int isHotKey) {
    EXPECT_EQ(userData, (void *)&gReports);
    gReports.push_back(Report{character, keyCode, modifiers, repeat, isHotKey});
}

bool runUntil(const std::function<bool()> &condition) {
    return DeskWaitUntil([&]() {
        RunLoop_RunInMode(nullptr, nullptr, 0, false);
        return condition();
    });
}

// One pass of the loop: the tap brings its grabs up to the table.
void syncPass() { RunLoop_RunInMode(nullptr, nullptr, 0, false); }

class HotKeyTapTest : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        gReports.clear();
        m_view = IMCS_ObtainSharedMemory(nullptr, nullptr);
        ASSERT_NE(m_view, nullptr);
        m_table = IMCS_TableOfView(m_view);
        ASSERT_TRUE(m_host.start(GTK_EDITOR_PATH, DeskHostOptions())) << m_host.error();
        ASSERT_TRUE(DeskWaitForText(m_host.pid(), "", 0, nullptr));
        m_keys = PlatKeys_Create();
        ASSERT_NE(m_keys, nullptr);
        ASSERT_EQ(HKT_Init(), 1);
        HKT_SetCallback(onTap, &gReports);
    }
    void TearDown() override {
        HKT_Deinit();
        PlatKeys_Dispose(&m_keys);
        if (m_view != nullptr) {
            IMCS_ReleaseSharedMemory(m_view);
            IMCS_RemoveSharedMemory();
        }
    }
    void setTable(const std::vector<std::pair<uint32_t, uint32_t>> &keys) {
        for (size_t i = 0; i < keys.size(); i++)
            IMTable_SetHotKey(m_table, (int)i, IMCS_UInt32L2N(keys[i].first),
                              IMCS_UInt32L2N(keys[i].second));
        IMTable_SetByte(m_table, kIMTableHotKeyCountOffset, (uint8_t)keys.size());
    }
    bool type(const char16_t *text) {
        int n = 0;
        while (text[n] != 0) n++;
        return PlatKeys_PostText(m_keys, (const unsigned short *)text, n) != 0;
    }
    // Taps Control+V, which every test keeps in the table, and waits for its
    // report: every key of the table posted before it has been handled by
    // then. (Arrows are seen on another connection of the tap, whose order
    // with the grabbed keys is not kept: tests wait for them on their own.)
    bool marker() {
        size_t before = gReports.size();
        if (!PlatKeys_TapVirtualKey(m_keys, kPlatVKeyV, kPlatModControl)) return false;
        return runUntil([before] {
            return gReports.size() > before && gReports.back().keyCode == kPlatVKeyV &&
                   gReports.back().modifiers == kPlatModControl;
        });
    }
    // Serves the loop until the editor shows the text: the tap's
    // connections have seen the keys by then.
    bool waitForText(const std::string &text, int caret) {
        DeskTextState state;
        bool ok = runUntil([&] {
            return DeskReadFocusedText(m_host.pid(), &state) && state.text == text &&
                   state.caret == caret;
        });
        if (!ok) ADD_FAILURE() << "editor text: " << state.text << " caret " << state.caret;
        return ok;
    }

    TestPortFolder m_folder;
    DeskHost m_host;
    PlatKeys *m_keys = nullptr;
    unsigned char *m_view = nullptr;
    unsigned char *m_table = nullptr;
};

const Report kMarker = {0x16, kPlatVKeyV, kPlatModControl, 0, 1};

// 'a' and Control+V in the table: 'a' is swallowed and reported with its
// character, Shift+'a' and 'b' reach the editor unreported, Left passes
// (the caret moves) and is reported as a plain key.
TEST_F(HotKeyTapTest, TableKeysAreSwallowedAndReported) {
    setTable({{kPlatVKeyA, 0}, {kPlatVKeyV, kPlatModControl}});
    ASSERT_EQ(HKT_Resume(), 1);
    EXPECT_EQ(HKT_IsPaused(), 0);
    ASSERT_TRUE(type(u"baAb"));
    ASSERT_TRUE(marker());
    ASSERT_TRUE(PlatKeys_TapVirtualKey(m_keys, kPlatVKeyLeft, 0));
    ASSERT_TRUE(runUntil([] { return gReports.size() >= 3; }));
    EXPECT_TRUE(waitForText("bAb", 2));
    const std::vector<Report> expected = {
        {'a', kPlatVKeyA, 0, 0, 1},
        kMarker,
        {0, kPlatVKeyLeft, 0, 0, 0},
    };
    EXPECT_EQ(gReports, expected);
}

// The grabs follow the table: a key added while active is taken from the
// next pass of the loop on, a key removed reaches the editor again.
TEST_F(HotKeyTapTest, GrabsFollowTheTable) {
    setTable({{kPlatVKeyA, 0}, {kPlatVKeyV, kPlatModControl}});
    ASSERT_EQ(HKT_Resume(), 1);
    ASSERT_TRUE(type(u"ab"));
    ASSERT_TRUE(marker());
    setTable({{kPlatVKeyV, kPlatModControl}, {11 /* B */, 0}});
    syncPass();
    ASSERT_TRUE(type(u"ab"));
    ASSERT_TRUE(marker());
    EXPECT_TRUE(waitForText("ba", 2));
    const std::vector<Report> expected = {
        {'a', kPlatVKeyA, 0, 0, 1},
        kMarker,
        {'b', 11, 0, 0, 1},
        kMarker,
    };
    EXPECT_EQ(gReports, expected);
}

// Block-all: every key is taken and reported as a table key; Escape is
// taken too and clears the byte, after which keys reach the editor again.
TEST_F(HotKeyTapTest, BlockAllTakesEveryKeyUntilEscape) {
    setTable({{kPlatVKeyV, kPlatModControl}});
    IMTable_SetByte(m_table, kIMTableBlockAllOffset, 1);
    double started = DeskNow();
    ASSERT_EQ(HKT_Resume(), 1);
    RecordProperty("block_all_grab_ms", std::to_string((int)((DeskNow() - started) * 1000)));
    ASSERT_TRUE(type(u"xY"));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(m_keys, kPlatVKeyLeft, 0));  // taken like any key
    ASSERT_TRUE(PlatKeys_TapVirtualKey(m_keys, kPlatVKeyEscape, 0));
    ASSERT_TRUE(runUntil([] { return gReports.size() >= 4; }));
    EXPECT_EQ(IMTable_GetByte(m_table, kIMTableBlockAllOffset), 0);
    syncPass();
    ASSERT_TRUE(type(u"z"));
    ASSERT_TRUE(marker());
    EXPECT_TRUE(waitForText("z", 1));
    const std::vector<Report> expected = {
        {'x', 7, 0, 0, 1},
        {'Y', 16, kPlatModShift, 0, 1},
        {0, kPlatVKeyLeft, 0, 0, 1},
        {0x1B, kPlatVKeyEscape, 0, 0, 1},
        kMarker,
    };
    EXPECT_EQ(gReports, expected);
}

// Installed but never resumed, and paused after a resume: every key passes
// and nothing is reported.
TEST_F(HotKeyTapTest, InactiveTapTakesNothing) {
    setTable({{kPlatVKeyA, 0}, {kPlatVKeyV, kPlatModControl}});
    EXPECT_EQ(HKT_IsPaused(), 1);
    ASSERT_TRUE(type(u"a"));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(m_keys, kPlatVKeyLeft, 0));
    ASSERT_TRUE(waitForText("a", 0));
    ASSERT_EQ(HKT_Resume(), 1);
    ASSERT_EQ(HKT_Pause(), 1);
    ASSERT_TRUE(type(u"a"));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(m_keys, kPlatVKeyRight, 0));
    ASSERT_TRUE(waitForText("aa", 2));
    // Any report would have been queued by now; the marker, once resumed,
    // comes after it.
    ASSERT_EQ(HKT_Resume(), 1);
    ASSERT_TRUE(marker());
    EXPECT_EQ(gReports, std::vector<Report>{kMarker});
}

// The relay is this process's own: the tap's name is not a port other
// processes could open, and a record sent to it is delivered as is.
TEST_F(HotKeyTapTest, DeferralRelayIsLocal) {
    MsgRemotePort *remote = MsgPort_OpenRemoteWithin(kHKTRelayName, 0);
    EXPECT_EQ(remote, nullptr);
    MsgPort_CloseRemote(&remote);
    IMKeyRecord record = {kPlatVKeyDown, kPlatModShift, 'q', kIMKeyRepeat};
    ASSERT_EQ(HKT_SendKeystrokeToSelf(kHKTMsgArrowKey, record), 1);
    ASSERT_TRUE(runUntil([] { return !gReports.empty(); }));
    EXPECT_EQ(gReports[0], (Report{'q', kPlatVKeyDown, kPlatModShift, 1, 0}));
    HKT_Deinit();
    EXPECT_EQ(HKT_SendKeystrokeToSelf(kHKTMsgHotKey, record), 0);
    EXPECT_EQ(LocalRelay_Send(kHKTRelayName, 0, &record, 0, 0), kMsgPortInvalid);
}

// A table key another client holds is taken once that client lets go (the
// tap tries again), and is then swallowed and reported.
TEST_F(HotKeyTapTest, RefusedGrabIsTriedAgain) {
    PlatHotKeys *other = PlatHotKeys_Create(
        nullptr, [](const PlatHotKeyEvent *, void *) {}, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(PlatHotKeys_Grab(other, 11 /* B */, 0), kPlatHotKeysOk);
    setTable({{kPlatVKeyV, kPlatModControl}, {11, 0}});
    ASSERT_EQ(HKT_Resume(), 1);
    ASSERT_TRUE(marker());  // the tap runs, without B
    ASSERT_EQ(PlatHotKeys_Ungrab(other, 11, 0), 1);
    // Probe: once the tap holds B, another grab of it is refused.
    EXPECT_TRUE(runUntil([other] {
        PlatHotKeysResult rc = PlatHotKeys_Grab(other, 11, 0);
        if (rc == kPlatHotKeysOk) PlatHotKeys_Ungrab(other, 11, 0);
        return rc == kPlatHotKeysTaken;
    }));
    PlatHotKeys_Dispose(&other);
    gReports.clear();
    ASSERT_TRUE(type(u"b"));
    ASSERT_TRUE(marker());
    EXPECT_EQ(gReports, (std::vector<Report>{{'b', 11, 0, 0, 1}, kMarker}));
    EXPECT_TRUE(waitForText("", 0));
}

// The server's hooks drive the tap: installing it through the server
// starts it inactive, resuming and pausing go through, uninstalling ends it.
TEST_F(HotKeyTapTest, ServerHooksDriveTheTap) {
    HKT_Deinit();
    IMSvrHooks hooks = {};
    HKT_FillServerHooks(&hooks);
    IMSvr_SetHooks(&hooks);
    EXPECT_EQ(IMSvr_InstallHotKeyTap(), 1);
    EXPECT_EQ(IMSvr_InstallHotKeyTap(), 0);  // installed already
    EXPECT_EQ(IMSvr_IsHotKeyTapInstalled(), 1);
    EXPECT_EQ(IMSvr_IsHotKeyTapPaused(), 1);
    IMSvr_ResumeHotKeyTap();
    EXPECT_EQ(HKT_IsPaused(), 0);
    IMSvr_PauseHotKeyTap();
    EXPECT_EQ(HKT_IsPaused(), 1);
    IMSvr_UninstallHotKeyTap();
    EXPECT_EQ(HKT_IsInitialzed(), 0);
    IMSvr_SetHooks(nullptr);
}

}  // namespace
