// The platform agent's mouse listener on the headless desktop: a real left
// click (pointer moved there, pressed, released) reaches the prediction
// list as a hover and a click and the controller as a click in the host,
// at the pointer's desktop position; the agent's reset stops the listener.
#include <gtest/gtest.h>

// After gtest: the X headers define names such as None and Bool.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <string>
#include <vector>

#include "controller/PFAGT.h"
#include "host/MouseEventTap.h"
#include "platform/RunLoop.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"

namespace {

std::vector<std::string> gCalls;

std::string at(const char *what, int x, int y) {
    return std::string(what) + "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

bool seen(const std::string &call) {
    for (const std::string &c : gCalls)
        if (c == call) return true;
    return false;
}

class PFAGTDesktop : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        gCalls.clear();
        PFAGTHooks hooks{};
        hooks.listMouseMoved = [](int x, int y) {
            gCalls.push_back(at("hover", x, y));
            return 1;
        };
        hooks.listMouseClicked = [](int x, int y) {
            gCalls.push_back(at("click", x, y));
            return 1;
        };
        hooks.mouseButtonEvent = [](unsigned flags) {
            gCalls.push_back("mouse(" + std::to_string(flags) + ")");
            return 1;
        };
        hooks.isCurrentFocusMenu = [] { return 0; };
        hooks.isSelfFrontMost = [] { return 0; };
        hooks.updateCaretPos = [] { return 1; };
        hooks.pauseMs = [](int) {};
        hooks.listIsVisible = [] { return 0; };
        hooks.toolbarFrame = [](int *, int *, int *, int *) { return 0; };
        hooks.companionIsFrontMost = [] { return 0; };
        PFAGT_SetHooks(&hooks);
    }
    void TearDown() override {
        PFAGT_Reset();
        PFAGT_SetHooks(nullptr);
    }
};

TEST_F(PFAGTDesktop, RealClickReachesListAndController) {
    ASSERT_EQ(1, PFAGT_StartMouseListener());
    Display *driver = DeskXDisplay();
    ASSERT_NE(nullptr, driver);
    XTestFakeMotionEvent(driver, -1, 321, 234, CurrentTime);
    XTestFakeButtonEvent(driver, 1, True, CurrentTime);
    XTestFakeButtonEvent(driver, 1, False, CurrentTime);
    XSync(driver, False);
    ASSERT_TRUE(DeskWaitUntil([] {
        RunLoop_RunInMode(nullptr, nullptr, 0, false);
        return seen("mouse(0)");
    })) << testing::PrintToString(gCalls);
    EXPECT_TRUE(seen(at("hover", 321, 234))) << testing::PrintToString(gCalls);
    // Pressed, then released: the list hears the press before the
    // controller hears the click.
    std::vector<std::string> buttons;
    for (const std::string &c : gCalls)
        if (c.rfind("hover", 0) != 0) buttons.push_back(c);
    EXPECT_EQ((std::vector<std::string>{at("click", 321, 234), "mouse(0)"}), buttons);

    PFAGT_Reset();
    EXPECT_EQ(0, MET_IsInitialized());
}

}  // namespace
