// The listen-only mouse listener on the headless desktop: left clicks and
// motion reach their callbacks with the pointer position, other buttons
// and unregistered kinds report nothing, and a paused listener is silent.
#include "host/MouseEventTap.h"

#include <gtest/gtest.h>

// After gtest: the X headers define names such as None and Bool.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/desktop/PlatInputEvents.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"

namespace {

std::vector<std::string> gCalls;

void onMove(int x, int y, void *ud) {
    gCalls.push_back("move " + std::to_string(x) + "," + std::to_string(y) + " " +
                     std::to_string((long)(intptr_t)ud));
}
void onDown(int x, int y, void *ud) {
    gCalls.push_back("down " + std::to_string(x) + "," + std::to_string(y) + " " +
                     std::to_string((long)(intptr_t)ud));
}
void onUp(int x, int y, void *ud) {
    gCalls.push_back("up " + std::to_string(x) + "," + std::to_string(y) + " " +
                     std::to_string((long)(intptr_t)ud));
}

bool runUntil(const std::function<bool()> &condition) {
    return DeskWaitUntil([&]() {
        RunLoop_RunInMode(nullptr, nullptr, 0, false);
        return condition();
    });
}

void click(int button, int x, int y) {
    Display *driver = DeskXDisplay();
    XTestFakeMotionEvent(driver, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(driver, button, True, CurrentTime);
    XTestFakeButtonEvent(driver, button, False, CurrentTime);
    XSync(driver, False);
}

bool lastIs(const std::string &call) { return !gCalls.empty() && gCalls.back() == call; }

class MouseEventTapTest : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        gCalls.clear();
        ASSERT_EQ(MET_Init(), 1);
        EXPECT_EQ(MET_Init(), 0);
        EXPECT_EQ(MET_IsInitialized(), 1);
    }
    void TearDown() override { MET_Deinit(); }
};

// Left click: motion to the point, then press and release there, each with
// its own user data. A right click reports nothing; the next left click
// shows that it was served.
TEST_F(MouseEventTapTest, LeftClickAndMotionAreReported) {
    MET_SetMouseMoveCallback(onMove, (void *)1);
    MET_SetMouseDownCallback(onDown, (void *)2);
    MET_SetMouseUpCallback(onUp, (void *)3);
    click(1, 321, 234);
    ASSERT_TRUE(runUntil([] { return lastIs("up 321,234 3"); }));
    ASSERT_GE(gCalls.size(), 3u);
    EXPECT_EQ(gCalls[gCalls.size() - 3], "move 321,234 1");
    EXPECT_EQ(gCalls[gCalls.size() - 2], "down 321,234 2");

    MET_SetMouseMoveCallback(nullptr, (void *)1);
    gCalls.clear();
    click(3, 300, 200);
    click(1, 301, 201);
    ASSERT_TRUE(runUntil([] { return lastIs("up 301,201 3"); }));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"down 301,201 2", "up 301,201 3"}));
}

// Only an up callback: a press calls nothing, the release calls it. Paused,
// nothing at all; resumed, reports again.
TEST_F(MouseEventTapTest, OnlyRegisteredKindsAndNothingWhilePaused) {
    MET_SetMouseUpCallback(onUp, nullptr);
    click(1, 50, 60);
    ASSERT_TRUE(runUntil([] { return lastIs("up 50,60 0"); }));
    EXPECT_EQ(gCalls, std::vector<std::string>{"up 50,60 0"});

    EXPECT_EQ(MET_Pause(), 1);
    EXPECT_EQ(MET_IsPaused(), 1);
    // A listener of the test's own on the same loop: once it has the
    // release, the paused listener has been sent it too; a few more passes
    // serve it while still paused.
    int seenUp = 0;
    PlatInputEvents *witness = PlatInputEvents_Create(
        nullptr,
        [](const PlatInputEvent *e, void *ud) {
            if (e->kind == kPlatInputButtonUp) *(int *)ud = 1;
        },
        &seenUp);
    ASSERT_NE(witness, nullptr);
    click(1, 70, 80);
    EXPECT_TRUE(runUntil([&] { return seenUp == 1; }));
    for (int i = 0; i < 20; i++) RunLoop_RunInMode(nullptr, nullptr, 0, false);
    PlatInputEvents_Dispose(&witness);
    EXPECT_EQ(MET_Resume(), 1);
    click(1, 90, 100);
    ASSERT_TRUE(runUntil([] { return lastIs("up 90,100 0"); }));
    EXPECT_EQ(gCalls, (std::vector<std::string>{"up 50,60 0", "up 90,100 0"}));
}

// Deinit clears the callbacks and the flag; a new listener reports only to
// callbacks registered after it.
TEST_F(MouseEventTapTest, DeinitClearsTheCallbacks) {
    MET_SetMouseUpCallback(onUp, nullptr);
    MET_Pause();
    MET_Deinit();
    EXPECT_EQ(MET_IsInitialized(), 0);
    EXPECT_EQ(MET_IsPaused(), 0);
    EXPECT_EQ(MET_Pause(), 0);
    MET_Resume();
    ASSERT_EQ(MET_Init(), 1);
    MET_SetMouseDownCallback(onDown, nullptr);
    click(1, 10, 20);
    ASSERT_TRUE(runUntil([] { return lastIs("down 10,20 0"); }));
    for (int i = 0; i < 20; i++) RunLoop_RunInMode(nullptr, nullptr, 0, false);
    EXPECT_EQ(gCalls, std::vector<std::string>{"down 10,20 0"});
}

}  // namespace
