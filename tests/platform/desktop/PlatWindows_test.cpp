// Tests of PlatWindows and of the desktop's front provider against the GTK
// and the Qt host editors: an editor's main window is found by its pid and
// closing it ends the editor; with the provider installed, the foundation's
// front-process, accessibility and close-window functions answer for the
// editor in front.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "MapCommon/LchSv.h"
#include "MapCommon/MOP.h"
#include "platform/PlatFront.h"
#include "platform/desktop/PlatAccess.h"
#include "platform/desktop/PlatWindows.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskWait.h"

namespace {

struct EditorCase {
    const char *name;     // test name suffix
    const char *program;  // host editor
    const char *appName;  // the name the desktop gives it
};

const EditorCase kEditors[] = {
    {"Gtk", GTK_EDITOR_PATH, "GtkEditor"},
    {"Qt", QT_EDITOR_PATH, "QtEditor"},
};

class PlatWindowsEditorTest : public testing::TestWithParam<EditorCase> {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    }
};

// The main window is the one the driver finds for the pid; the close
// request makes the editor end by itself, as its close button would.
TEST_P(PlatWindowsEditorTest, ClosingTheMainWindowEndsTheEditor) {
    DeskHost host;
    ASSERT_TRUE(host.start(GetParam().program, DeskHostOptions())) << host.error();
    ASSERT_NE(host.window(), 0u);
    EXPECT_EQ(PlatWindows_FindMainWindow(host.pid()), host.window());
    // Processes without a window, and no process at all.
    EXPECT_EQ(PlatWindows_FindMainWindow(getpid()), 0u);
    EXPECT_EQ(PlatWindows_CloseMainWindow(getpid()), 0);
    EXPECT_EQ(PlatWindows_CloseMainWindow(0), 0);
    EXPECT_EQ(PlatWindows_CloseMainWindow(-1), 0);

    EXPECT_EQ(PlatWindows_CloseMainWindow(host.pid()), 1);
    EXPECT_EQ(host.waitExit(kDeskDeadlineSeconds), 0);
}

// Through the foundation: the front process's name, the accessibility test
// and the focused element come from the provider; closing the front
// editor's main window through the launch services ends it.
TEST_P(PlatWindowsEditorTest, FoundationAsksTheDesktopThroughTheProvider) {
    PlatFrontProvider previous{};
    PlatFront_Install(nullptr, &previous);
    char name[64] = "";
    EXPECT_EQ(MOP_IsAXAPIAvailable(), 0);
    EXPECT_EQ(MOP_GetFrontProcessName(name, sizeof name), 0);
    PlatAccess_InstallFrontProvider();

    DeskHostOptions options;
    options.x = 300;
    DeskHost other, host;
    ASSERT_TRUE(other.start(
        GetParam().program == std::string(GTK_EDITOR_PATH) ? QT_EDITOR_PATH : GTK_EDITOR_PATH,
        DeskHostOptions()))
        << other.error();
    ASSERT_TRUE(host.start(GetParam().program, options)) << host.error();
    ASSERT_TRUE(host.focus());

    EXPECT_EQ(MOP_IsAXAPIAvailable(), 1);
    EXPECT_TRUE(DeskWaitUntil([&]() {
        return MOP_GetFrontProcessName(name, sizeof name) &&
               std::string(name) == GetParam().appName;
    })) << name;
    // A buffer one byte short fails and is left alone.
    char shortName[64] = "unset";
    EXPECT_EQ(MOP_GetFrontProcessName(shortName, (int)strlen(GetParam().appName)), 0);
    EXPECT_STREQ(shortName, "unset");

    void *element = MOP_CopyFocusedUIElement();
    ASSERT_NE(element, nullptr);
    int pid = -1;
    EXPECT_TRUE(PlatAccess_GetPid((PlatAccessElement *)element, &pid));
    EXPECT_EQ(pid, host.pid());
    PlatFront_ReleaseElement(element);

    MOPProcessNumber psn = {0, (unsigned)host.pid()};
    EXPECT_EQ(LchSv_CloseProcessMainWindow(&psn), 1);
    EXPECT_EQ(host.waitExit(kDeskDeadlineSeconds), 0);
    // The other editor is untouched.
    EXPECT_EQ(other.waitExit(0), -1);
    PlatFront_Install(&previous, nullptr);
}

INSTANTIATE_TEST_SUITE_P(PlatWindows, PlatWindowsEditorTest, testing::ValuesIn(kEditors),
                         [](const testing::TestParamInfo<EditorCase> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
