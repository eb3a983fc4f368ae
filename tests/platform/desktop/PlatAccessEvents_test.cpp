// Tests of PlatAccessEvents against the GTK and the Qt host editors on the
// headless desktop: focus and application switches between the editors and
// their widgets with the right pids, text and caret events of the focused
// element while typing, a grabbed hot key that is no application switch, a
// Qt 5 window's late activation report after it lost the focus,
// applications joining and leaving the bus, and the screen lock from the
// session bus's screen-saver signal. Every wait runs the run loop until the
// awaited event arrives or the desktop deadline passes.
#include "platform/desktop/PlatAccessEvents.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/PlatString.h"
#include "platform/RunLoop.h"
#include "tests/desktop/DeskApps.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"
#include "tests/support/TestChild.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in gtest.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

const char *kindName(PlatAccessEventKind kind) {
    switch (kind) {
        case kPlatAccessFocusChanged:
            return "focus";
        case kPlatAccessTextChanged:
            return "text";
        case kPlatAccessCaretMoved:
            return "caret";
        case kPlatAccessWindowCreated:
            return "window-created";
        case kPlatAccessWindowActivated:
            return "window-activated";
        case kPlatAccessWindowDeactivated:
            return "window-deactivated";
        case kPlatAccessAppActivated:
            return "app-activated";
        case kPlatAccessAppLaunched:
            return "launched";
        case kPlatAccessAppTerminated:
            return "terminated";
        case kPlatAccessMenuBegan:
            return "menu-began";
        case kPlatAccessMenuEnded:
            return "menu-ended";
        case kPlatAccessMenuItemHighlighted:
            return "menu-item";
        case kPlatAccessScreenLocked:
            return "locked";
        case kPlatAccessScreenUnlocked:
            return "unlocked";
        default:
            return "?";
    }
}

struct Recorded {
    PlatAccessEventKind kind;
    int pid;
    std::string appName;
    PlatAccessElement *element;  // a copy, ours
    std::u16string title;        // menu items
    int inMenuBar;
};

// Records every event of the kinds asked for and waits for them.
class Recorder {
public:
    explicit Recorder(unsigned kinds = kPlatAccessAllEvents) {
        m_observer = PlatAccessEvents_AddObserver(kinds, record, this);
    }
    ~Recorder() {
        PlatAccessEvents_Dispose(&m_observer);
        for (Recorded &r : events) PlatAccess_Release(&r.element);
    }
    bool ok() const { return m_observer != nullptr; }

    // Runs the loop until an event at or after `from` matches; its index,
    // or -1 at the deadline.
    int waitFor(const std::function<bool(const Recorded &)> &match, size_t from = 0) {
        double deadline = DeskNow() + kDeskDeadlineSeconds;
        for (;;) {
            for (size_t i = from; i < events.size(); i++) {
                if (match(events[i])) return (int)i;
            }
            if (DeskNow() >= deadline) return -1;
            RunLoop_RunInMode(nullptr, nullptr, 0.05, true);
        }
    }
    int waitFor(PlatAccessEventKind kind, int pid, size_t from = 0) {
        return waitFor([&](const Recorded &r) { return r.kind == kind && r.pid == pid; }, from);
    }

    // Events at or after `from` that match.
    int count(const std::function<bool(const Recorded &)> &match, size_t from = 0) const {
        int n = 0;
        for (size_t i = from; i < events.size(); i++) n += match(events[i]) ? 1 : 0;
        return n;
    }

    std::string describe(size_t from = 0) const {
        std::string text;
        for (size_t i = from; i < events.size(); i++) {
            text += std::string(kindName(events[i].kind)) + "(" + std::to_string(events[i].pid);
            for (char16_t c : events[i].title) text += c < 0x80 ? (char)c : '?';
            text += ") ";
        }
        return text;
    }

    std::vector<Recorded> events;

private:
    static void record(const PlatAccessEvent *event, void *userData) {
        Recorder *self = (Recorder *)userData;
        std::u16string title;
        if (event->title != nullptr) title.assign(event->title, event->title + event->nTitleUnits);
        self->events.push_back(Recorded{event->kind, event->pid,
                                        event->appName != nullptr ? event->appName : "",
                                        PlatAccess_Copy(event->element), title, event->inMenuBar});
    }
    PlatAccessObserver *m_observer = nullptr;
};

class PlatAccessEventsTest : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    }
};

DeskHostOptions placed(const char *title, int x) {
    DeskHostOptions options;
    options.title = title;
    options.x = x;
    return options;
}

// Focus moving between the editors reports the application switch, the
// window activation and the focused element, each with the pid of the
// editor that got the focus; moving between an editor's two widgets
// reports a new focused element and no switch.
TEST_F(PlatAccessEventsTest, FocusAndSwitchesFollowTheEditors) {
    Recorder rec;
    ASSERT_TRUE(rec.ok());
    DeskHost gtk, qt;
    ASSERT_TRUE(gtk.start(GTK_EDITOR_PATH, placed("left editor", 20))) << gtk.error();
    ASSERT_TRUE(qt.start(QT_EDITOR_PATH, placed("right editor", 640))) << qt.error();
    // The editor started last is in front. Its switch and its focus come
    // from different sources and may arrive in either order: both are in
    // before the first move.
    ASSERT_GE(rec.waitFor(kPlatAccessFocusChanged, qt.pid()), 0) << rec.describe();
    ASSERT_GE(rec.waitFor(kPlatAccessAppActivated, qt.pid()), 0) << rec.describe();
    for (DeskHost *host : {&gtk, &qt, &gtk}) {
        size_t mark = rec.events.size();
        ASSERT_TRUE(host->focus());
        int pid = host->pid();
        EXPECT_GE(rec.waitFor(kPlatAccessAppActivated, pid, mark), 0) << rec.describe(mark);
        int focus = rec.waitFor(kPlatAccessFocusChanged, pid, mark);
        ASSERT_GE(focus, 0) << rec.describe(mark);
        int focusedPid = -1;
        EXPECT_TRUE(PlatAccess_GetPid(rec.events[focus].element, &focusedPid));
        EXPECT_EQ(focusedPid, pid);
        // The switch names the application, and reports it once. (A late
        // activation of the editor that was in front before may still come
        // in from its own start; it is not this switch.)
        int activated = rec.waitFor(kPlatAccessAppActivated, pid, mark);
        EXPECT_EQ(rec.events[activated].appName, host == &gtk ? "GtkEditor" : "QtEditor");
        EXPECT_EQ(rec.count(
                      [pid](const Recorded &r) {
                          return r.kind == kPlatAccessAppActivated && r.pid == pid;
                      },
                      mark),
                  1)
            << rec.describe(mark);
    }

    // Within the GTK editor: from the entry to the text view.
    int entryAt = rec.waitFor(kPlatAccessFocusChanged, gtk.pid());
    PlatAccessElement *entry = rec.events[entryAt].element;
    for (size_t i = entryAt; i < rec.events.size(); i++) {
        if (rec.events[i].kind == kPlatAccessFocusChanged) entry = rec.events[i].element;
    }
    size_t mark = rec.events.size();
    ASSERT_TRUE(DeskPressCombo("Tab"));
    int view = rec.waitFor(kPlatAccessFocusChanged, gtk.pid(), mark);
    ASSERT_GE(view, 0) << rec.describe(mark);
    EXPECT_FALSE(PlatAccess_IsSame(rec.events[view].element, entry));
    EXPECT_EQ(rec.count([](const Recorded &r) { return r.kind == kPlatAccessAppActivated; }, mark),
              0)
        << rec.describe(mark);
}

struct EditorCase {
    const char *name;
    const char *program;
    const char *focus;
    bool menuStaysOpen;  // a menu opened from the keyboard stays open for the next key
};

class PlatAccessEventsTypingTest : public testing::TestWithParam<EditorCase> {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    }
};

// Typing into the focused widget reports text changes and caret moves of
// that element; an observer that asked only for caret moves gets only
// those.
TEST_P(PlatAccessEventsTypingTest, TypingReportsTextAndCaretOfTheFocusedElement) {
    Recorder rec;
    Recorder caretOnly(kPlatAccessCaretMoved);
    ASSERT_TRUE(rec.ok());
    DeskHost host;
    DeskHostOptions options;
    options.focus = GetParam().focus;
    ASSERT_TRUE(host.start(GetParam().program, options)) << host.error();
    ASSERT_TRUE(host.focus());
    int focus = rec.waitFor(kPlatAccessFocusChanged, host.pid());
    ASSERT_GE(focus, 0) << rec.describe();
    // Let the start settle: typing begins after the focus is reported.
    size_t mark = rec.events.size();
    size_t caretMark = caretOnly.events.size();
    ASSERT_TRUE(DeskTypeText("ab"));
    int text = rec.waitFor(kPlatAccessTextChanged, host.pid(), mark);
    int caret = rec.waitFor(kPlatAccessCaretMoved, host.pid(), mark);
    ASSERT_GE(text, 0) << rec.describe(mark);
    ASSERT_GE(caret, 0) << rec.describe(mark);
    PlatAccessElement *focused = rec.events[focus].element;
    for (size_t i = focus; i < rec.events.size(); i++) {
        if (rec.events[i].kind == kPlatAccessFocusChanged) focused = rec.events[i].element;
    }
    EXPECT_TRUE(PlatAccess_IsSame(rec.events[text].element, focused));
    EXPECT_TRUE(PlatAccess_IsSame(rec.events[caret].element, focused));
    // The caret moved twice, once per character.
    EXPECT_GE(rec.waitFor(
                  [&](const Recorded &r) {
                      return r.kind == kPlatAccessCaretMoved &&
                             rec.count(
                                 [](const Recorded &c) { return c.kind == kPlatAccessCaretMoved; },
                                 mark) >= 2;
                  },
                  mark),
              0)
        << rec.describe(mark);
    ASSERT_GE(caretOnly.waitFor(kPlatAccessCaretMoved, host.pid(), caretMark), 0);
    EXPECT_EQ(caretOnly.count([](const Recorded &r) { return r.kind != kPlatAccessCaretMoved; }), 0)
        << caretOnly.describe();
}

const EditorCase kEditors[] = {
    {"GtkEntry", GTK_EDITOR_PATH, "entry", true},
    {"GtkView", GTK_EDITOR_PATH, "view", true},
    {"QtEntry", QT_EDITOR_PATH, "entry", false},
    {"QtView", QT_EDITOR_PATH, "view", false},
};

// Listening that begins after the editor's widget already has the focus
// still reports its text changes: the first one learns the focus from the
// bus and reports it, then the change.
TEST_P(PlatAccessEventsTypingTest, ListeningAfterTheFocusSettledReportsTyping) {
    DeskHost host;
    DeskHostOptions options;
    options.focus = GetParam().focus;
    ASSERT_TRUE(host.start(GetParam().program, options)) << host.error();
    ASSERT_TRUE(host.focus());
    PlatAccessElement *focused = nullptr;
    ASSERT_TRUE(DeskWaitUntil([&]() {
        PlatAccess_Release(&focused);
        focused = PlatAccess_CopyFocusedElement();
        int pid = -1;
        return focused != nullptr && PlatAccess_GetPid(focused, &pid) && pid == host.pid();
    }));
    Recorder rec(kPlatAccessFocusChanged | kPlatAccessTextChanged);
    ASSERT_TRUE(rec.ok());
    ASSERT_TRUE(DeskTypeText("ab"));
    int text = rec.waitFor(kPlatAccessTextChanged, host.pid());
    ASSERT_GE(text, 0) << rec.describe();
    EXPECT_TRUE(PlatAccess_IsSame(rec.events[text].element, focused));
    int focus = rec.waitFor(kPlatAccessFocusChanged, host.pid());
    ASSERT_GE(focus, 0) << rec.describe();
    EXPECT_LT(focus, text);
    EXPECT_TRUE(PlatAccess_IsSame(rec.events[focus].element, focused));
    PlatAccess_Release(&focused);
}

INSTANTIATE_TEST_SUITE_P(PlatAccessEvents, PlatAccessEventsTypingTest, testing::ValuesIn(kEditors),
                         [](const testing::TestParamInfo<EditorCase> &info) {
                             return std::string(info.param.name);
                         });

// A key grabbed on the root window makes the focused editor lose and
// regain the focus for a moment when it is pressed: that is no application
// switch. Focusing the other editor is one.
TEST_F(PlatAccessEventsTest, GrabbedHotKeyIsNoApplicationSwitch) {
    Recorder rec;
    ASSERT_TRUE(rec.ok());
    DeskHost gtk, qt;
    ASSERT_TRUE(gtk.start(GTK_EDITOR_PATH, placed("left editor", 20))) << gtk.error();
    ASSERT_TRUE(qt.start(QT_EDITOR_PATH, placed("right editor", 640))) << qt.error();
    // The editor started last is in front; then the GTK one is brought
    // there, and everything that brings settles before the key.
    ASSERT_GE(rec.waitFor(kPlatAccessFocusChanged, qt.pid()), 0) << rec.describe();
    size_t mark = rec.events.size();
    ASSERT_TRUE(gtk.focus());
    for (PlatAccessEventKind kind :
         {kPlatAccessAppActivated, kPlatAccessWindowActivated, kPlatAccessFocusChanged}) {
        ASSERT_GE(rec.waitFor(kind, gtk.pid(), mark), 0) << rec.describe(mark);
    }

    Display *display = DeskXDisplay();
    ASSERT_NE(display, nullptr);
    KeyCode key = XKeysymToKeycode(display, XK_F12);
    ASSERT_NE(key, 0);
    Window root = DefaultRootWindow(display);
    XGrabKey(display, key, 0, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);

    mark = rec.events.size();
    ASSERT_TRUE(DeskPressCombo("F12"));
    // The focus goes and comes back...
    int out = rec.waitFor(kPlatAccessWindowDeactivated, gtk.pid(), mark);
    ASSERT_GE(out, 0) << rec.describe(mark);
    EXPECT_GE(rec.waitFor(kPlatAccessWindowActivated, gtk.pid(), out), 0) << rec.describe(mark);
    // ...and no switch is reported.
    EXPECT_EQ(rec.count([](const Recorded &r) { return r.kind == kPlatAccessAppActivated; }, mark),
              0)
        << rec.describe(mark);
    XUngrabKey(display, key, 0, root);
    XSync(display, False);

    mark = rec.events.size();
    ASSERT_TRUE(qt.focus());
    EXPECT_GE(rec.waitFor(kPlatAccessAppActivated, qt.pid(), mark), 0) << rec.describe(mark);
}

// A Qt 5 application (FeatherPad, when installed) reports its window
// activated and at once deactivated some time after the window lost the
// input focus. That is no switch to it: the application that took the
// focus stays in front, and the switch back is reported as one.
TEST_F(PlatAccessEventsTest, QtFiveWindowLosingTheFocusIsNoSwitchToIt) {
    if (!DeskAppInstalled("featherpad")) GTEST_SKIP() << "featherpad is not installed";
    Recorder rec;
    ASSERT_TRUE(rec.ok());
    DeskHost gtk, qt5;
    ASSERT_TRUE(gtk.start(GTK_EDITOR_PATH, placed("left editor", 20))) << gtk.error();
    DeskHostCommand command;
    command.argv = {"featherpad"};
    ASSERT_TRUE(qt5.startCommand(command, 30.0)) << qt5.error();
    ASSERT_GE(rec.waitFor(kPlatAccessFocusChanged, qt5.pid()), 0) << rec.describe();

    size_t mark = rec.events.size();
    ASSERT_TRUE(gtk.focus());
    int switched = rec.waitFor(kPlatAccessAppActivated, gtk.pid(), mark);
    ASSERT_GE(switched, 0) << rec.describe(mark);
    // The Qt window's late pair ends with its deactivation.
    ASSERT_GE(rec.waitFor(kPlatAccessWindowDeactivated, qt5.pid(), switched), 0)
        << rec.describe(mark);
    int qt5Pid = qt5.pid();
    EXPECT_EQ(rec.count(
                  [qt5Pid](const Recorded &r) {
                      return (r.kind == kPlatAccessAppActivated ||
                              r.kind == kPlatAccessWindowActivated) &&
                             r.pid == qt5Pid;
                  },
                  switched),
              0)
        << rec.describe(mark);

    mark = rec.events.size();
    ASSERT_TRUE(qt5.focus());
    EXPECT_GE(rec.waitFor(kPlatAccessAppActivated, qt5.pid(), mark), 0) << rec.describe(mark);
    EXPECT_GE(rec.waitFor(kPlatAccessFocusChanged, qt5.pid(), mark), 0) << rec.describe(mark);
}

// Text events that were still queued when their editor ended are dropped:
// the typing is confirmed by reading the text back directly, then the
// editor ends before the loop runs again. Reading waits for the editor's
// answer, and while it waits the accessibility library may handle events
// already queued (on a busy machine, all of them): those came while the
// editor ran and are reported, so only what is handled after the end
// counts.
TEST_F(PlatAccessEventsTest, QueuedEventsOfAnEditorThatEndedAreDropped) {
    Recorder rec;
    ASSERT_TRUE(rec.ok());
    DeskHost gtk;
    ASSERT_TRUE(gtk.start(GTK_EDITOR_PATH, DeskHostOptions())) << gtk.error();
    int pid = gtk.pid();
    int focus = rec.waitFor(kPlatAccessFocusChanged, pid);
    ASSERT_GE(focus, 0) << rec.describe();
    PlatAccessElement *entry = rec.events[focus].element;
    size_t mark = rec.events.size();
    ASSERT_TRUE(DeskTypeText("abc"));
    auto readsTyped = [entry]() {
        PlatString text;
        if (!PlatAccess_CopyValue(entry, &text) || text.length() != 3) return false;
        unsigned short units[3];
        text.getCharacters(units, 0, 3);
        return units[0] == 'a' && units[1] == 'b' && units[2] == 'c';
    };
    double deadline = DeskNow() + kDeskDeadlineSeconds;
    bool typed = false;
    while (!(typed = readsTyped()) && DeskNow() < deadline) std::this_thread::yield();
    ASSERT_TRUE(typed);
    mark = rec.events.size();
    gtk.kill();
    ASSERT_GE(rec.waitFor(kPlatAccessAppTerminated, pid, mark), 0) << rec.describe(mark);
    EXPECT_EQ(rec.count(
                  [pid](const Recorded &r) {
                      return r.pid == pid &&
                             (r.kind == kPlatAccessTextChanged || r.kind == kPlatAccessCaretMoved ||
                              r.kind == kPlatAccessFocusChanged);
                  },
                  mark),
              0)
        << rec.describe(mark);
}

// Applications joining the accessibility bus are launched, and leaving it
// terminated, with their pid and name (remembered for the one that left).
TEST_F(PlatAccessEventsTest, LaunchAndTerminationAreReported) {
    Recorder rec(kPlatAccessAppLaunched | kPlatAccessAppTerminated);
    ASSERT_TRUE(rec.ok());
    DeskHost gtk;
    ASSERT_TRUE(gtk.start(GTK_EDITOR_PATH, DeskHostOptions())) << gtk.error();
    int pid = gtk.pid();
    int launched = rec.waitFor(kPlatAccessAppLaunched, pid);
    ASSERT_GE(launched, 0) << rec.describe();
    EXPECT_EQ(rec.events[launched].appName, "GtkEditor");
    gtk.stop();
    int ended = rec.waitFor(kPlatAccessAppTerminated, pid);
    ASSERT_GE(ended, 0) << rec.describe();
    EXPECT_EQ(rec.events[ended].appName, "GtkEditor");
}

class PlatAccessEventsMenuTest : public testing::TestWithParam<EditorCase> {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    }
};

// Opening the menu bar's menu from the keyboard begins menu tracking and
// highlights its items with their titles, in the menu bar; closing it ends
// tracking. None of it is an application switch.
TEST_P(PlatAccessEventsMenuTest, MenuTrackingAndHighlightedItems) {
    Recorder rec;
    ASSERT_TRUE(rec.ok());
    DeskHost host;
    DeskHostOptions options;
    options.menu = true;
    ASSERT_TRUE(host.start(GetParam().program, options)) << host.error();
    ASSERT_TRUE(host.focus());
    ASSERT_GE(rec.waitFor(kPlatAccessFocusChanged, host.pid()), 0) << rec.describe();
    size_t mark = rec.events.size();
    ASSERT_TRUE(DeskPressCombo("alt+f"));
    EXPECT_GE(rec.waitFor(kPlatAccessMenuBegan, host.pid(), mark), 0) << rec.describe(mark);
    auto highlighted = [&](const char16_t *title) {
        return [&rec, title](const Recorded &r) {
            return r.kind == kPlatAccessMenuItemHighlighted && r.title == title;
        };
    };
    int open = rec.waitFor(highlighted(u"Open"), mark);
    ASSERT_GE(open, 0) << rec.describe(mark);
    EXPECT_EQ(rec.events[open].inMenuBar, 1);
    EXPECT_EQ(rec.events[open].pid, host.pid());
    if (GetParam().menuStaysOpen) {
        ASSERT_TRUE(DeskPressCombo("Down"));
        EXPECT_GE(rec.waitFor(highlighted(u"Close"), open), 0) << rec.describe(mark);
    }
    int began = rec.count([](const Recorded &r) { return r.kind == kPlatAccessMenuBegan; }, mark);
    EXPECT_EQ(began, 1) << rec.describe(mark);

    // Escape closes the menu (GTK keeps the bar selected until a second one).
    ASSERT_TRUE(DeskPressCombo("Escape"));
    ASSERT_TRUE(DeskPressCombo("Escape"));
    EXPECT_GE(rec.waitFor(kPlatAccessMenuEnded, host.pid(), mark), 0) << rec.describe(mark);
    EXPECT_EQ(rec.count([](const Recorded &r) { return r.kind == kPlatAccessAppActivated; }, mark),
              0)
        << rec.describe(mark);
}

const EditorCase kMenuEditors[] = {
    {"Gtk", GTK_EDITOR_PATH, "entry", true},
    // Under Xvfb without a window manager, Qt 6.4 closes a menu bar's menu
    // opened from the keyboard right after it shows once an accessibility
    // listener is registered; its items are still reported.
    {"Qt", QT_EDITOR_PATH, "entry", false},
};

INSTANTIATE_TEST_SUITE_P(PlatAccessEvents, PlatAccessEventsMenuTest,
                         testing::ValuesIn(kMenuEditors),
                         [](const testing::TestParamInfo<EditorCase> &info) {
                             return std::string(info.param.name);
                         });

// Emits a signal on the session bus with gdbus and waits for it to finish.
bool emitSignal(const std::string &signal, const std::string &argument) {
    std::string path = "/" + signal.substr(0, signal.rfind('.'));
    for (char &c : path) c = c == '.' ? '/' : c;
    TestChild child;
    if (!child.start("/usr/bin/gdbus",
                     {"emit", "--session", "--object-path", path, "--signal", signal, argument})) {
        return false;
    }
    return child.waitExit(kDeskDeadlineSeconds) == 0;
}

// The screen lock follows the screen savers' ActiveChanged signal: a
// change of state is reported once, whichever interface sends it, and a
// signal of the wrong shape is ignored.
TEST_F(PlatAccessEventsTest, ScreenLockFollowsTheScreenSaverSignal) {
    Recorder rec(kPlatAccessScreenLocked | kPlatAccessScreenUnlocked);
    ASSERT_TRUE(rec.ok());
    ASSERT_TRUE(emitSignal("org.freedesktop.ScreenSaver.ActiveChanged", "'yes'"));
    ASSERT_TRUE(emitSignal("org.freedesktop.ScreenSaver.ActiveChanged", "true"));
    ASSERT_TRUE(emitSignal("org.gnome.ScreenSaver.ActiveChanged", "true"));
    ASSERT_TRUE(emitSignal("org.gnome.ScreenSaver.ActiveChanged", "false"));
    ASSERT_GE(rec.waitFor(kPlatAccessScreenUnlocked, 0), 0) << rec.describe();
    ASSERT_EQ(rec.events.size(), 2u) << rec.describe();
    EXPECT_EQ(rec.events[0].kind, kPlatAccessScreenLocked);
    ASSERT_TRUE(emitSignal("org.freedesktop.ScreenSaver.ActiveChanged", "true"));
    EXPECT_GE(rec.waitFor(kPlatAccessScreenLocked, 0, 2), 0) << rec.describe();
}

// An observer made on another thread gets its events on that thread's run
// loop, and one that disposes itself in its callback is called once.
TEST_F(PlatAccessEventsTest, ObserverOnAnotherThreadGetsEventsOnItsLoop) {
    Recorder rec(kPlatAccessScreenLocked);  // this thread receives
    ASSERT_TRUE(rec.ok());
    struct Worker {
        std::atomic<bool> ready{false};
        std::atomic<int> calls{0};
        std::thread::id calledOn;
        PlatAccessObserver *observer = nullptr;
        RunLoopResult result = kRunLoopRefused;
    } worker;
    std::thread thread([&worker] {
        worker.observer = PlatAccessEvents_AddObserver(
            kPlatAccessScreenLocked | kPlatAccessScreenUnlocked,
            [](const PlatAccessEvent *, void *userData) {
                Worker *w = (Worker *)userData;
                w->calledOn = std::this_thread::get_id();
                w->calls++;
                PlatAccessEvents_Dispose(&w->observer);
                RunLoop_Stop(RunLoop_Current());
            },
            &worker);
        worker.ready = true;
        if (worker.observer != nullptr) {
            worker.result = RunLoop_RunInMode(nullptr, nullptr, kDeskDeadlineSeconds, false);
        }
    });
    while (!worker.ready) std::this_thread::yield();
    ASSERT_TRUE(emitSignal("org.freedesktop.ScreenSaver.ActiveChanged", "true"));
    ASSERT_TRUE(emitSignal("org.freedesktop.ScreenSaver.ActiveChanged", "false"));
    EXPECT_GE(rec.waitFor(kPlatAccessScreenLocked, 0), 0);
    std::thread::id workerId = thread.get_id();
    thread.join();
    EXPECT_EQ(worker.result, kRunLoopStopped);
    EXPECT_EQ(worker.calls, 1);
    EXPECT_EQ(worker.calledOn, workerId);
    EXPECT_EQ(worker.observer, nullptr);
}

TEST(PlatAccessEvents, RefusesEmptyRequests) {
    auto ignore = [](const PlatAccessEvent *, void *) {};
    EXPECT_EQ(PlatAccessEvents_AddObserver(0, ignore, nullptr), nullptr);
    EXPECT_EQ(PlatAccessEvents_AddObserver(kPlatAccessAllEvents, nullptr, nullptr), nullptr);
    PlatAccessEvents_Dispose(nullptr);
    PlatAccessObserver *none = nullptr;
    PlatAccessEvents_Dispose(&none);
}

}  // namespace
