// Tests of PlatInputEvents: a click and a modifier press are reported with
// the pointer's position and the modifier state, and the keys reported
// still reach the focused editor (nothing is swallowed), also keys another
// client has grabbed.
#include <gtest/gtest.h>

// After gtest: the X headers define names such as None and Bool.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatHotKeys.h"
#include "platform/desktop/PlatInputEvents.h"
#include "platform/desktop/PlatKeys.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"

namespace {

struct Log {
    std::vector<PlatInputEvent> events;
};

void onInput(const PlatInputEvent *event, void *userData) {
    static_cast<Log *>(userData)->events.push_back(*event);
}

void onHotKey(const PlatHotKeyEvent *, void *) {}

bool runUntil(const std::function<bool()> &condition) {
    return DeskWaitUntil([&]() {
        RunLoop_RunInMode(nullptr, nullptr, 0, false);
        return condition();
    });
}

// The first event of the log from index `from` on that matches, or null.
const PlatInputEvent *find(const Log &log, size_t from,
                           const std::function<bool(const PlatInputEvent &)> &match) {
    for (size_t i = from; i < log.events.size(); i++) {
        if (match(log.events[i])) return &log.events[i];
    }
    return nullptr;
}

struct Objects {
    PlatInputEvents *events = nullptr;
    PlatKeys *keys = nullptr;
    PlatHotKeys *hotKeys = nullptr;
    ~Objects() {
        PlatHotKeys_Dispose(&hotKeys);
        PlatInputEvents_Dispose(&events);
        PlatKeys_Dispose(&keys);
    }
};

class PlatInputEventsTest : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        o.events = PlatInputEvents_Create(nullptr, onInput, &log);
        o.keys = PlatKeys_Create();
        ASSERT_NE(o.events, nullptr);
        ASSERT_NE(o.keys, nullptr);
    }

    Objects o;
    Log log;
};

// The pointer moved to a point, then a left click there: motion to that
// point, then the button's press and release at it, in that order.
TEST_F(PlatInputEventsTest, ClickIsReportedAtThePointerPosition) {
    Display *driver = DeskXDisplay();
    XTestFakeMotionEvent(driver, -1, 321, 234, CurrentTime);
    XTestFakeButtonEvent(driver, 1, True, CurrentTime);
    XTestFakeButtonEvent(driver, 1, False, CurrentTime);
    XSync(driver, False);
    const PlatInputEvent *up = nullptr;
    ASSERT_TRUE(runUntil([&]() {
        up = find(log, 0, [](const PlatInputEvent &e) { return e.kind == kPlatInputButtonUp; });
        return up != nullptr;
    }));
    size_t upAt = (size_t)(up - log.events.data());
    const PlatInputEvent *down =
        find(log, 0, [](const PlatInputEvent &e) { return e.kind == kPlatInputButtonDown; });
    const PlatInputEvent *moved =
        find(log, 0, [](const PlatInputEvent &e) { return e.kind == kPlatInputMotion; });
    ASSERT_NE(down, nullptr);
    ASSERT_NE(moved, nullptr);
    EXPECT_LT(moved, down);
    EXPECT_LT(down, up);
    EXPECT_EQ(down->button, 1);
    EXPECT_EQ(up->button, 1);
    for (const PlatInputEvent *e : {moved, down, up}) {
        EXPECT_EQ(e->x, 321);
        EXPECT_EQ(e->y, 234);
    }
    EXPECT_EQ(upAt + 1, log.events.size()) << "nothing follows the release";
}

// Shift going down and up is reported with its virtual key code; the
// modifiers read while it is down hold Shift, and after its release they
// do not (handling waits for the release, so the state is read after it).
TEST_F(PlatInputEventsTest, ModifierPressIsReported) {
    ASSERT_TRUE(PlatKeys_PostVirtualKey(o.keys, kPlatVKeyShift, 1, 0));
    const PlatInputEvent *down = nullptr;
    ASSERT_TRUE(runUntil([&]() {
        down = find(log, 0, [](const PlatInputEvent &e) { return e.kind == kPlatInputKeyDown; });
        return down != nullptr;
    }));
    EXPECT_EQ(down->vk, (unsigned)kPlatVKeyShift);
    EXPECT_EQ(down->xKeyCode, PlatKeyCodes_ToX(kPlatVKeyShift));
    EXPECT_EQ(down->modifiers, (unsigned)kPlatModShift);
    EXPECT_EQ(down->isRepeat, 0);
    size_t next = log.events.size();

    ASSERT_TRUE(PlatKeys_PostVirtualKey(o.keys, kPlatVKeyShift, 0, 0));
    const PlatInputEvent *up = nullptr;
    ASSERT_TRUE(runUntil([&]() {
        up = find(log, next, [](const PlatInputEvent &e) { return e.kind == kPlatInputKeyUp; });
        return up != nullptr;
    }));
    EXPECT_EQ(up->vk, (unsigned)kPlatVKeyShift);
    EXPECT_EQ(up->modifiers, 0u);
}

// Keys typed into the editor are reported and still arrive there, and a
// key another client has grabbed is reported as well.
TEST_F(PlatInputEventsTest, KeysAreReportedWithoutBeingSwallowed) {
    DeskHost host;
    ASSERT_TRUE(host.start(GTK_EDITOR_PATH, DeskHostOptions()));
    ASSERT_TRUE(DeskWaitForText(host.pid(), "", 0, nullptr));
    o.hotKeys = PlatHotKeys_Create(nullptr, onHotKey, nullptr);
    ASSERT_NE(o.hotKeys, nullptr);
    ASSERT_EQ(PlatHotKeys_Grab(o.hotKeys, kPlatVKeyV, kPlatModControl), kPlatHotKeysOk);

    ASSERT_TRUE(PlatKeys_PostText(o.keys, (const unsigned short *)u"ca", 2));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(o.keys, kPlatVKeyV, kPlatModControl));
    DeskTextState state;
    EXPECT_TRUE(DeskWaitForText(host.pid(), "ca", 2, &state)) << state.text;
    ASSERT_TRUE(runUntil([&]() {
        return find(log, 0, [](const PlatInputEvent &e) {
                   return e.kind == kPlatInputKeyUp && e.vk == (unsigned)kPlatVKeyV;
               }) != nullptr;
    }));
    std::vector<unsigned int> pressed;
    for (const PlatInputEvent &e : log.events) {
        if (e.kind == kPlatInputKeyDown) pressed.push_back(e.vk);
    }
    const std::vector<unsigned int> expected = {kPlatVKeyC, kPlatVKeyA, kPlatVKeyControl,
                                                kPlatVKeyV};
    EXPECT_EQ(pressed, expected);
}

}  // namespace
