// The whole input-method link on the headless desktop: the server starts
// the real input-method program through the selector, selects it, and then
// keys typed into the GTK editor reach the server's keystroke callback, the
// input-method navigator reads the editor's text through the link, and text
// the server injects lands in the editor.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MapCommon/FlexStr.h"
#include "host/IMSL.h"
#include "host/IMSvr.h"
#include "host/TSMNavigator.h"
#include "host/imlink/IMCS.h"
#include "platform/PlatLaunch.h"
#include "platform/RunLoop.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"

namespace {

// Serves the server's port while waiting.
bool waitFor(const std::function<bool()> &condition) {
    return DeskWaitUntil([&]() {
        RunLoop_RunInMode(nullptr, nullptr, 0, false);
        return condition();
    });
}

std::string narrow(const CFlexStr<unsigned short> &text) {
    std::string out;
    for (int i = 0; i < text.GetLength(); i++) out += (char)text.GetAt(i);
    return out;
}

class IMLinkDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        setenv(kIMSLProgramEnv, TVXIME_PATH, 1);
        IMSL_SetAutoMode(1);
    }
    void TearDown() override {
        IMSvr_Deinit();
        IMSL_Deinit();
        IMSL_SetAutoMode(0);
        if (m_imePid > 0) {
            PlatLaunch_Quit(m_imePid, 2000);
            PlatLaunch_Wait(m_imePid, 2000, nullptr);
        }
        IMCS_RemoveSharedMemory();
    }

    static void onKey(unsigned short character, int, void *userData) {
        ((std::vector<unsigned short> *)userData)->push_back(character);
    }
    static void onInjected(void *userData) { ++*(int *)userData; }

    TestPortFolder m_folder;
    TestEnvironment m_env{{kIMSLProgramEnv}};
    DeskHost m_editor;
    int m_imePid = 0;
};

}  // namespace

TEST_F(IMLinkDesktopTest, KeysQueriesAndInjectionThroughTheRealInputMethod) {
    DeskHostOptions options;
    options.entryText = "hello";
    ASSERT_TRUE(m_editor.start(GTK_EDITOR_PATH, options)) << m_editor.error();

    ASSERT_EQ(IMSvr_Init(), 1) << IMSL_GetLastFailure();
    m_imePid = IMSL_GetStartedProgramPid();
    ASSERT_GT(m_imePid, 0);
    ASSERT_EQ(IMSvr_SelectTVXIM(), 1);

    std::vector<unsigned short> keys;
    int injected = 0;
    ASSERT_EQ(IMSvr_SetKeystrokeCallBack(onKey, &keys), 1);
    ASSERT_EQ(IMSvr_SetTextInjectedCallBack(onInjected, &injected), 1);

    // A typed key reaches the host and, through the input method, the server.
    ASSERT_TRUE(DeskTypeText("!"));
    DeskTextState state;
    ASSERT_TRUE(DeskWaitForText(m_editor.pid(), "hello!", -1, &state)) << state.text;
    ASSERT_TRUE(waitFor([&]() { return !keys.empty(); }));
    EXPECT_EQ(keys.back(), (unsigned short)'!');

    // The input-method navigator reads the editor's text through the link
    // (the input method answers once the client has reported its text).
    CTSMNavigatorW navigator;
    EXPECT_EQ(navigator.Init(), 1);
    int start = -1, end = -1;
    ASSERT_TRUE(
        waitFor([&]() { return navigator.GetDocumentLimits(&start, &end) == 1 && end == 6; }));
    EXPECT_EQ(start, 0);
    ASSERT_EQ(navigator.GetHighlightRange(&start, &end), 1);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 6);
    CFlexStr<unsigned short> text;
    int gotStart = -1, gotEnd = -1;
    ASSERT_EQ(navigator.GetDocumentSubRangeText(1, 4, text, 16, &gotStart, &gotEnd), 1);
    EXPECT_EQ(narrow(text), "ell");
    EXPECT_EQ(gotStart, 1);
    EXPECT_EQ(gotEnd, 4);
    EXPECT_EQ(navigator.SetHighlightRange(0, 2), 0);  // the input method cannot select

    // Text the server injects lands at the caret and is acknowledged.
    const unsigned short words[] = {'a', 'b', 'c', 0};
    IMSvr_InjectText(words, -1);
    EXPECT_TRUE(DeskWaitForText(m_editor.pid(), "hello!abc", -1, &state)) << state.text;
    EXPECT_TRUE(waitFor([&]() { return injected == 1; }));
}
