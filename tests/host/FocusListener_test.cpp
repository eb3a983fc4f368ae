// The focus listener on the headless desktop: the codes for application
// switches between two test editors, a grabbed hot key that is no new
// window, the focused controls (text, password,
// other), menu tracking in the Qt editor's menu bar, the screen lock from
// the session bus's screen-saver signal, and the caret and focus queries.
#include "host/FocusListener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/desktop/PlatAccess.h"
#include "platform/desktop/PlatAccessEvents.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"
#include "tests/support/TestChild.h"

// After the test headers: Xlib's macros (None, Bool) would clash with them.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

struct Delivered {
    unsigned int code;
    std::u16string title;
};

std::vector<Delivered> gEvents;

void onFocusEvent(unsigned int code, const unsigned short *data, void *userData) {
    EXPECT_EQ(userData, (void *)&gEvents);
    std::u16string title;
    if (data != nullptr)
        for (int i = 0; data[i] != 0; i++) title += (char16_t)data[i];
    if (code >= 11 && code <= 14) {
        EXPECT_NE(data, nullptr) << "code " << code;
    } else {
        EXPECT_EQ(data, nullptr) << "code " << code;
    }
    gEvents.push_back(Delivered{code, title});
}

std::string describe(size_t from = 0) {
    std::ostringstream out;
    for (size_t i = from; i < gEvents.size(); i++) {
        out << gEvents[i].code;
        if (!gEvents[i].title.empty())
            out << "'" << std::string(gEvents[i].title.begin(), gEvents[i].title.end()) << "'";
        out << " ";
    }
    return out.str();
}

bool runUntil(const std::function<bool()> &condition) {
    return DeskWaitUntil([&]() {
        RunLoop_RunInMode(nullptr, nullptr, 0, false);
        return condition();
    });
}

// The index of the first event from `from` on with the code (and title,
// when given), waiting for it; -1 when it does not come.
int waitFor(unsigned int code, size_t from, const char16_t *title = nullptr) {
    int found = -1;
    runUntil([&] {
        for (size_t i = from; i < gEvents.size(); i++) {
            if (gEvents[i].code == code && (title == nullptr || gEvents[i].title == title)) {
                found = (int)i;
                return true;
            }
        }
        return false;
    });
    return found;
}

int count(unsigned int code, size_t from) {
    return (int)std::count_if(gEvents.begin() + (long)from, gEvents.end(),
                              [code](const Delivered &d) { return d.code == code; });
}

DeskHostOptions placed(const char *title, int x) {
    DeskHostOptions options;
    options.title = title;
    options.x = x;
    return options;
}

bool emitSignal(const std::string &signal, const std::string &argument) {
    std::string path = "/" + signal.substr(0, signal.rfind('.'));
    for (char &c : path) c = c == '.' ? '/' : c;
    TestChild child;
    if (!child.start("/usr/bin/gdbus",
                     {"emit", "--session", "--object-path", path, "--signal", signal, argument}))
        return false;
    return child.waitExit(kDeskDeadlineSeconds) == 0;
}

class FocusListenerTest : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        gEvents.clear();
        ASSERT_EQ(FL_Init(1), 1);
        ASSERT_EQ(FL_SetCallBack(onFocusEvent, &gEvents), 1);
    }
    void TearDown() override { FL_Deinit(); }
};

// Switching between the two editors reports one application switch (1)
// each time, followed by the focused text control (7) and, for GTK, which
// reports the activation of its window, the window (3); moving between the
// widgets of one editor reports the control only.
TEST_F(FocusListenerTest, ApplicationSwitchesBetweenTwoEditors) {
    DeskHost gtk, qt;
    ASSERT_TRUE(gtk.start(GTK_EDITOR_PATH, placed("left editor", 20))) << gtk.error();
    ASSERT_TRUE(qt.start(QT_EDITOR_PATH, placed("right editor", 640))) << qt.error();
    ASSERT_GE(waitFor(kFLTextControl, 0), 0) << describe();
    for (DeskHost *host : {&gtk, &qt, &gtk}) {
        size_t mark = gEvents.size();
        ASSERT_TRUE(host->focus());
        int switched = waitFor(kFLFrontAppChanged, mark);
        ASSERT_GE(switched, 0) << describe(mark);
        if (host == &gtk) EXPECT_GE(waitFor(kFLWindow, switched), 0) << describe(mark);
        EXPECT_GE(waitFor(kFLTextControl, switched), 0) << describe(mark);
        EXPECT_EQ(count(kFLFrontAppChanged, mark), 1) << describe(mark);
        EXPECT_EQ(count(kFLDialog, mark) + count(kFLSmallWindow, mark), 0) << describe(mark);
        EXPECT_EQ(FL_IsSelfFrontMost(), 0);
        EXPECT_EQ(FL_IsCurrentFocusReadOnly(), 0);
        EXPECT_EQ(FL_IsCurrentFocusPassword(), 0);
    }
    size_t mark = gEvents.size();
    ASSERT_TRUE(DeskPressCombo("Tab"));
    EXPECT_GE(waitFor(kFLTextControl, mark), 0) << describe(mark);
    EXPECT_EQ(count(kFLFrontAppChanged, mark), 0) << describe(mark);
}

// A key grabbed on the root window takes the focus from the editor's window
// for a moment when it is pressed; the window getting it back is neither a
// new window nor a switch (the read hot key would end read mode at once).
TEST_F(FocusListenerTest, GrabbedHotKeyIsNoNewWindow) {
    // The GTK editor brought to the front from the other one: its window is
    // reported active.
    DeskHost gtk, qt;
    ASSERT_TRUE(gtk.start(GTK_EDITOR_PATH, placed("left editor", 20))) << gtk.error();
    ASSERT_TRUE(qt.start(QT_EDITOR_PATH, placed("right editor", 640))) << qt.error();
    ASSERT_GE(waitFor(kFLTextControl, 0), 0) << describe();
    size_t front = gEvents.size();
    ASSERT_TRUE(gtk.focus());
    int switched = waitFor(kFLFrontAppChanged, front);
    ASSERT_GE(switched, 0) << describe(front);
    ASSERT_GE(waitFor(kFLWindow, switched), 0) << describe(front);
    ASSERT_GE(waitFor(kFLTextControl, switched), 0) << describe(front);

    // The window's activations as the event layer reports them, seen in
    // the same dispatch as the listener's.
    static int s_activations;
    s_activations = 0;
    PlatAccessObserver *observer = PlatAccessEvents_AddObserver(
        kPlatAccessWindowActivated, [](const PlatAccessEvent *, void *) { ++s_activations; },
        nullptr);
    ASSERT_NE(observer, nullptr);
    Display *display = DeskXDisplay();
    ASSERT_NE(display, nullptr);
    KeyCode key = XKeysymToKeycode(display, XK_F12);
    Window root = DefaultRootWindow(display);
    XGrabKey(display, key, 0, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);

    for (int press = 1; press <= 2; ++press) {
        SCOPED_TRACE(press);
        size_t mark = gEvents.size();
        ASSERT_TRUE(DeskPressCombo("F12"));
        EXPECT_TRUE(runUntil([&]() { return s_activations >= press; }));
        EXPECT_EQ(count(kFLWindow, mark) + count(kFLFrontAppChanged, mark), 0) << describe(mark);
    }
    XUngrabKey(display, key, 0, root);
    XSync(display, False);
    PlatAccessEvents_Dispose(&observer);
}

// The kind of the focused control: a password field gives 17, a read-only
// field is still a text control but read-only.
TEST_F(FocusListenerTest, PasswordAndReadOnlyFields) {
    struct Case {
        const char *kind;
        unsigned int code;
        int password;
        int readOnly;
    } const cases[] = {
        {"password", kFLPasswordField, 1, 0},
        {"read-only", kFLTextControl, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        size_t mark = gEvents.size();
        DeskHost host;
        DeskHostOptions options;
        options.entryKind = c.kind;
        ASSERT_TRUE(host.start(GTK_EDITOR_PATH, options)) << host.error();
        ASSERT_TRUE(host.focus());
        EXPECT_GE(waitFor(c.code, mark), 0) << describe(mark);
        EXPECT_EQ(FL_IsCurrentFocusPassword(), c.password);
        EXPECT_EQ(FL_IsCurrentFocusReadOnly(), c.readOnly);
    }
}

// The Qt editor's menu bar opened from the keyboard: tracking begins (9),
// an item of the menu bar is highlighted with its title (12), tracking ends
// (10) when the menu closes, and none of it is an application switch.
TEST_F(FocusListenerTest, MenuTrackingInTheQtEditor) {
    DeskHost host;
    DeskHostOptions options;
    options.menu = true;
    ASSERT_TRUE(host.start(QT_EDITOR_PATH, options)) << host.error();
    ASSERT_TRUE(host.focus());
    ASSERT_GE(waitFor(kFLTextControl, 0), 0) << describe();
    size_t mark = gEvents.size();
    ASSERT_TRUE(DeskPressCombo("alt+f"));
    int began = waitFor(kFLMenuBegan, mark);
    ASSERT_GE(began, 0) << describe(mark);
    EXPECT_GE(waitFor(kFLMenuBarItemHighlighted, began, u"Open"), 0) << describe(mark);
    ASSERT_TRUE(DeskPressCombo("Escape"));
    ASSERT_TRUE(DeskPressCombo("Escape"));
    EXPECT_GE(waitFor(kFLMenuEnded, began), 0) << describe(mark);
    EXPECT_EQ(FL_IsCurrentFocusMenu(), 0);
    EXPECT_EQ(count(kFLFrontAppChanged, mark), 0) << describe(mark);
}

// The screen saver's signal, from either interface, gives 15 and 16.
TEST_F(FocusListenerTest, ScreenLockFromTheScreenSaverSignal) {
    ASSERT_TRUE(emitSignal("org.freedesktop.ScreenSaver.ActiveChanged", "true"));
    EXPECT_GE(waitFor(kFLScreenLocked, 0), 0) << describe();
    ASSERT_TRUE(emitSignal("org.gnome.ScreenSaver.ActiveChanged", "false"));
    EXPECT_GE(waitFor(kFLScreenUnlocked, 0), 0) << describe();
    EXPECT_EQ(describe(), "15 16 ");
}

// The caret of the front editor: its bottom-left, inside the window; with
// a selection (bounds wider than a caret) there is no caret position.
TEST_F(FocusListenerTest, CaretPositionOnlyForACaret) {
    DeskHost host;
    DeskHostOptions options = placed("caret editor", 200);
    options.entryText = "hello world";
    ASSERT_TRUE(host.start(GTK_EDITOR_PATH, options)) << host.error();
    ASSERT_TRUE(host.focus());
    ASSERT_GE(waitFor(kFLTextControl, 0), 0) << describe();
    ASSERT_TRUE(DeskSelectRange(host.pid(), 3, 3));
    int x = -1, y = -1;
    ASSERT_TRUE(runUntil([&] { return FL_GetCaretPos(&x, &y) == 1; }));
    DeskFrame frame;
    ASSERT_TRUE(DeskWindowFrame(host.window(), &frame));
    EXPECT_GT(x, frame.x);
    EXPECT_LT(x, frame.x + frame.w);
    EXPECT_GT(y, frame.y);
    EXPECT_LT(y, frame.y + frame.h);
    EXPECT_EQ(FL_GetCaretPos(nullptr, nullptr), 1);
    EXPECT_EQ(FL_IsCaretLikelyVisible(), 1);

    ASSERT_TRUE(DeskSelectRange(host.pid(), 0, 5));
    int sx = -7, sy = -7;
    EXPECT_TRUE(runUntil([&] { return FL_GetCaretPos(&sx, &sy) == 0; }));
    EXPECT_EQ(sx, -7);
    EXPECT_EQ(sy, -7);
}

int gCaretReports = 0;
void onCaret(void *userData) {
    EXPECT_EQ(userData, (void *)&gCaretReports);
    gCaretReports++;
}

// A caret moved and a character typed in the focused control each call the
// caret callback.
TEST_F(FocusListenerTest, CaretAndTextChangesCallTheCaretCallback) {
    gCaretReports = 0;
    ASSERT_EQ(FL_SetCaretCallBack(onCaret, &gCaretReports), 1);
    DeskHost host;
    DeskHostOptions options = placed("caret editor", 200);
    options.entryText = "hello world";
    ASSERT_TRUE(host.start(GTK_EDITOR_PATH, options)) << host.error();
    ASSERT_TRUE(host.focus());
    ASSERT_GE(waitFor(kFLTextControl, 0), 0) << describe();

    int before = gCaretReports;
    ASSERT_TRUE(DeskSelectRange(host.pid(), 3, 3));
    EXPECT_TRUE(runUntil([&] { return gCaretReports > before; })) << "caret move not reported";
    before = gCaretReports;
    ASSERT_TRUE(DeskTypeText("x"));
    EXPECT_TRUE(runUntil([&] { return gCaretReports > before; })) << "typed text not reported";
}

// Init twice fails and leaves the listener down; callbacks are only taken
// while initialised.
TEST_F(FocusListenerTest, InitTwiceTearsDown) {
    EXPECT_EQ(FL_Init(1), 0);
    EXPECT_EQ(FL_IsInitialized(), 0);
    EXPECT_EQ(FL_SetCallBack(onFocusEvent, &gEvents), 0);
    EXPECT_EQ(FL_SetCaretCallBack(onCaret, &gCaretReports), 0);
    ASSERT_EQ(FL_Init(0), 1);
    ASSERT_EQ(FL_SetCallBack(onFocusEvent, &gEvents), 1);
    ASSERT_TRUE(emitSignal("org.freedesktop.ScreenSaver.ActiveChanged", "true"));
    EXPECT_GE(waitFor(kFLScreenLocked, 0), 0) << describe();
    EXPECT_EQ(describe(), "15 ");
}

}  // namespace
