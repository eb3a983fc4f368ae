// The selector and the server on the headless desktop with the input-method
// daemon: installing starts the input-method program (a stand-in that
// registers our engine), selecting makes our engine the session's source,
// and deselecting (also when the server stops) restores the source that
// was selected before.
#include <gtest/gtest.h>

#include <string>

#include "host/IMSL.h"
#include "host/IMSvr.h"
#include "host/imlink/IMCS.h"
#include "platform/PlatLaunch.h"
#include "platform/desktop/PlatInputSource.h"
#include "tests/desktop/DeskWait.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"

namespace {

constexpr const char *kUsKeyboard = "xkb:us::eng";

std::string currentOf(PlatInputBus *bus) {
    std::string name;
    int rc = PlatInputSource_GetCurrent(bus, &name);
    return rc == kPlatInputSourceOk ? name : "<rc " + std::to_string(rc) + ">";
}

class IMSLDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        ASSERT_EQ(PlatInputSource_Connect(0, &m_bus), kPlatInputSourceOk);
        ASSERT_EQ(PlatInputSource_Select(m_bus, kUsKeyboard), kPlatInputSourceOk);
        setenv(kIMSLProgramEnv, TEST_IME_ENGINE_PATH, 1);
        IMSL_SetAutoMode(1);
    }
    void TearDown() override {
        IMSvr_Deinit();
        IMSL_Deinit();
        IMSL_SetAutoMode(0);
        if (m_enginePid > 0) {
            PlatLaunch_Quit(m_enginePid, 2000);
            PlatLaunch_Wait(m_enginePid, 2000, nullptr);
        }
        PlatInputSource_Disconnect(&m_bus);
        IMCS_RemoveSharedMemory();
    }

    TestPortFolder m_folder;
    TestEnvironment m_env{{kIMSLProgramEnv}};
    PlatInputBus *m_bus = nullptr;
    int m_enginePid = 0;
};

}  // namespace

TEST_F(IMSLDesktopTest, InstallSelectAndRestore) {
    ASSERT_EQ(IMSL_Init(1), 1) << IMSL_GetLastFailure();
    m_enginePid = IMSL_GetStartedProgramPid();
    ASSERT_GT(m_enginePid, 0);
    EXPECT_EQ(IMSL_IsTVXIMInstalled(), 1);
    ASSERT_EQ(IMSL_Select(), 1);
    EXPECT_EQ(currentOf(m_bus), kIMSLEngineName);
    EXPECT_EQ(IMSL_GetRememberedSource(), kUsKeyboard);
    ASSERT_EQ(IMSL_Deselect(), 1);
    EXPECT_EQ(currentOf(m_bus), kUsKeyboard);
    // The program it started ends with it, the keyboard kept.
    IMSL_Deinit();
    EXPECT_EQ(PlatLaunch_WaitGone(m_enginePid, 0), 1);
    EXPECT_EQ(currentOf(m_bus), kUsKeyboard);

    // The server starts it again, selects it, and restores the keyboard
    // when it stops.
    ASSERT_EQ(IMSvr_Init(), 1);
    m_enginePid = IMSL_GetStartedProgramPid();
    ASSERT_GT(m_enginePid, 0);
    EXPECT_EQ(IMSrv_IsTVXIMInstalled(), 1);
    ASSERT_EQ(IMSvr_SelectTVXIM(), 1);
    EXPECT_EQ(currentOf(m_bus), kIMSLEngineName);
    IMSvr_Deinit();
    EXPECT_EQ(currentOf(m_bus), kUsKeyboard);
}

TEST_F(IMSLDesktopTest, AProgramThatFailsIsReported) {
    setenv(kIMSLProgramEnv, "/bin/false", 1);
    EXPECT_EQ(IMSL_Init(1), 0);
    EXPECT_EQ(IMSL_GetLastFailure(), kIMSLProgramExited);
    EXPECT_EQ(IMSvr_Init(), 0);
    EXPECT_EQ(IMSvr_IsInitialized(), 0);
}
