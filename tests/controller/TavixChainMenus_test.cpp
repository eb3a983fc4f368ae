// The main program's menus as a user reaches them (TavixChainFixture.h): a
// right click on the toolbar opens the main menu; the About, licence and
// exam-mode windows open from the toolbar's Options menu, lie inside the
// screen and close with their buttons.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/controller/TavixChainFixture.h"
#include "tests/desktop/DeskHost.h"
#include "tests/support/TestEnv.h"

// After the test headers: Xlib's macros (None, Bool) clash with them.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace {

class TavixChainMenus : public TavixChain {
protected:
    void SetUp() override {
        TavixChain::SetUp();
        // Qt puts its widgets on the accessibility bus only when asked to;
        // a user's screen reader asks, the test says so here.
        TestEnvironment::set("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }

    // The program's window titled title, once it is shown; 0 on the deadline.
    unsigned long waitForWindow(const std::string &title) {
        unsigned long window = 0;
        m_chain.waitFor([&]() { return (window = DeskFindWindowByTitle(title)) != 0; },
                        kStepSeconds);
        return window;
    }

    // Whether the window lies wholly on the screen (there is no panel, so
    // the visible area is the whole screen).
    static bool insideScreen(unsigned long window) {
        DeskFrame frame;
        Display *display = DeskXDisplay();
        if (display == nullptr || !DeskWindowFrame(window, &frame)) return false;
        const int width = DisplayWidth(display, DefaultScreen(display));
        const int height = DisplayHeight(display, DefaultScreen(display));
        return frame.x >= 0 && frame.y >= 0 && frame.w > 0 && frame.h > 0 &&
               frame.x + frame.w <= width && frame.y + frame.h <= height;
    }

    // Right-clicks the middle of window with the pointer, as a user would.
    static bool rightClick(unsigned long window) {
        DeskFrame frame;
        Display *display = DeskXDisplay();
        if (display == nullptr || !DeskWindowFrame(window, &frame)) return false;
        XTestFakeMotionEvent(display, -1, frame.x + frame.w / 2, frame.y + frame.h / 2,
                             CurrentTime);
        XTestFakeButtonEvent(display, 3, True, CurrentTime);
        XTestFakeButtonEvent(display, 3, False, CurrentTime);
        XSync(display, False);
        return true;
    }

    // Clicks the toolbar's Options button and chooses the item named name
    // of its menu.
    void chooseOption(const std::string &name) {
        const pid_t pid = m_chain.tavixPid();
        ASSERT_TRUE(m_chain.waitFor([&]() { return DeskClickNamed(pid, "Options"); }, kStepSeconds))
            << DeskDescribeApplication(pid) << traceTail();
        ASSERT_NO_FATAL_FAILURE(chooseMenuItem(name));
    }

    TestEnvironment m_env{{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"}};
};

}  // namespace

// A right click on the toolbar opens the main menu with its four menus: the
// Down key walks its items (a menu's items show on the accessibility bus as
// they take the focus).
TEST_F(TavixChainMenus, RightClickOnToolbarOpensMainMenu) {
    ASSERT_TRUE(DeskWatchFocus());
    ASSERT_NO_FATAL_FAILURE(start());
    const pid_t tavix = m_chain.tavixPid();
    unsigned long toolbar = 0;
    ASSERT_TRUE(m_chain.waitFor([&]() { return (toolbar = DeskFindWindowByPid(tavix)) != 0; },
                                kStepSeconds))
        << traceTail();
    const size_t before = DeskFocusedNames().size();
    ASSERT_TRUE(rightClick(toolbar));
    auto walked = [&](const std::string &name) {
        const std::vector<std::string> &names = DeskFocusedNames();
        return std::find(names.begin() + (long)before, names.end(), name) != names.end();
    };
    const double deadline = DeskNow() + kStepSeconds;
    while (!(walked("File") && walked("Help")) && DeskNow() < deadline) {
        const size_t seen = DeskFocusedNames().size();
        ASSERT_TRUE(DeskPressCombo("Down"));
        m_chain.waitFor([&]() { return DeskFocusedNames().size() > seen; }, 1.0);
    }
    EXPECT_TRUE(walked("File")) << "focused: " << DeskJoined(DeskFocusedNames());
    EXPECT_TRUE(walked("Help")) << "focused: " << DeskJoined(DeskFocusedNames());
    ASSERT_TRUE(DeskPressCombo("Escape"));
}

// About, the licence agreement and exam mode open from the Options menu,
// fit the screen, and close with their OK or Cancel buttons.
TEST_F(TavixChainMenus, OptionsOpenAboutLicenceAndExamMode) {
    ASSERT_TRUE(DeskWatchFocus());
    ASSERT_NO_FATAL_FAILURE(start());
    const pid_t tavix = m_chain.tavixPid();
    const struct {
        const char *item, *title, *button;
    } cases[] = {
        {"About Tavix", "About Tavix", "OK"},
        {"Licence Agreement", "Licence Agreement", "OK"},
        {"Exam Mode...", "Exam Mode", "Cancel"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.item);
        ASSERT_NO_FATAL_FAILURE(chooseOption(c.item));
        const unsigned long window = waitForWindow(c.title);
        ASSERT_NE(window, 0u) << DeskDescribeApplication(tavix) << traceTail();
        EXPECT_TRUE(insideScreen(window));
        // Pressed through the accessibility bus, as a screen reader does.
        ASSERT_TRUE(
            m_chain.waitFor([&]() { return DeskPressNamed(tavix, c.button); }, kStepSeconds))
            << DeskDescribeApplication(tavix);
        EXPECT_TRUE(
            m_chain.waitFor([&]() { return DeskFindWindowByTitle(c.title) == 0; }, kStepSeconds))
            << DeskDescribeApplication(tavix);
    }
    // Cancel in exam mode set no lock: the options still open.
    ASSERT_NO_FATAL_FAILURE(chooseOption("About Tavix"));
    ASSERT_NE(waitForWindow("About Tavix"), 0u);
    ASSERT_TRUE(m_chain.waitFor([&]() { return DeskPressNamed(tavix, "OK"); }, kStepSeconds));
}
