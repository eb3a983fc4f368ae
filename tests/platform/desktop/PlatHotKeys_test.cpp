// Tests of PlatHotKeys: a grabbed key never reaches the focused editor (GTK
// and Qt hosts, read back through the test driver), is reported once per
// press and release on the run loop, also with Num Lock or Caps Lock on, and
// a key another client holds cannot be grabbed.
#include <gtest/gtest.h>

// After gtest: the X headers define names such as None and Bool.
#include <X11/Xlib.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatHotKeys.h"
#include "platform/desktop/PlatKeys.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"

namespace {

// Virtual key codes of keys the tests grab besides the named ones.
constexpr unsigned int kVKeyNumLock = 71;

struct EditorCase {
    const char *name;     // test name suffix
    const char *program;  // host editor
};

const EditorCase kEditors[] = {
    {"Gtk", GTK_EDITOR_PATH},
    {"Qt", QT_EDITOR_PATH},
};

// What the callback saw, in order.
struct Report {
    unsigned int vk;
    unsigned int modifiers;
    int isDown;
    int isRepeat;
    bool operator==(const Report &o) const {
        return vk == o.vk && modifiers == o.modifiers && isDown == o.isDown &&
               isRepeat == o.isRepeat;
    }
};

void PrintTo(const Report &r, std::ostream *os) {
    *os << "{vk " << r.vk << ", mods 0x" << std::hex << r.modifiers << std::dec << ", "
        << (r.isDown ? "down" : "up") << (r.isRepeat ? " repeat" : "") << "}";
}

struct Log {
    std::vector<Report> reports;
    PlatHotKeys **disposeOnEvent = nullptr;  // disposed from inside the callback when set
};

void onHotKey(const PlatHotKeyEvent *event, void *userData) {
    Log *log = static_cast<Log *>(userData);
    log->reports.push_back(Report{event->vk, event->modifiers, event->isDown, event->isRepeat});
    if (log->disposeOnEvent != nullptr) PlatHotKeys_Dispose(log->disposeOnEvent);
}

// Serves the run loop until the condition holds or the deadline passes.
bool runUntil(const std::function<bool()> &condition) {
    return DeskWaitUntil([&]() {
        RunLoop_RunInMode(nullptr, nullptr, 0, false);
        return condition();
    });
}

// Runs the loop until the callback has seen the release of vk.
bool waitForRelease(const Log &log, unsigned int vk) {
    return runUntil([&]() {
        return !log.reports.empty() && log.reports.back().vk == vk && !log.reports.back().isDown;
    });
}

// Frees the objects when the test ends.
struct Objects {
    PlatKeys *keys = nullptr;
    PlatHotKeys *hotKeys = nullptr;
    PlatHotKeys *other = nullptr;
    ~Objects() {
        PlatHotKeys_Dispose(&other);
        PlatHotKeys_Dispose(&hotKeys);
        PlatKeys_Dispose(&keys);
    }
};

class PlatHotKeysEditorTest : public testing::TestWithParam<EditorCase> {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    }
};

// 'a' is grabbed: typed plainly, with Num Lock on and with Caps Lock on it
// is swallowed and reported once per press and release; with Shift (not
// grabbed) it arrives. Control+V marks the end of the keys (a paste, if it
// leaked). After the ungrab 'a' arrives again.
TEST_P(PlatHotKeysEditorTest, GrabbedKeyIsSwallowedAndReportedOncePerPress) {
    DeskHost host;
    ASSERT_TRUE(host.start(GetParam().program, DeskHostOptions()));
    ASSERT_TRUE(DeskWaitForText(host.pid(), "", 0, nullptr));
    Objects o;
    Log log;
    o.keys = PlatKeys_Create();
    o.hotKeys = PlatHotKeys_Create(nullptr, onHotKey, &log);
    ASSERT_NE(o.keys, nullptr);
    ASSERT_NE(o.hotKeys, nullptr);
    ASSERT_EQ(PlatHotKeys_Grab(o.hotKeys, kPlatVKeyA, 0), kPlatHotKeysOk);
    ASSERT_EQ(PlatHotKeys_Grab(o.hotKeys, kPlatVKeyV, kPlatModControl), kPlatHotKeysOk);

    ASSERT_TRUE(PlatKeys_PostText(o.keys, (const unsigned short *)u"bab", 3));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(o.keys, kPlatVKeyA, kPlatModShift));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(o.keys, kVKeyNumLock, 0));  // Num Lock on
    ASSERT_TRUE(PlatKeys_TapVirtualKey(o.keys, kPlatVKeyA, 0));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(o.keys, kVKeyNumLock, 0));  // and off
    ASSERT_TRUE(PlatKeys_TapVirtualKey(o.keys, kPlatVKeyA, kPlatModCapsLock));
    ASSERT_TRUE(PlatKeys_TapVirtualKey(o.keys, kPlatVKeyV, kPlatModControl));
    ASSERT_TRUE(waitForRelease(log, kPlatVKeyV));
    DeskTextState state;
    EXPECT_TRUE(DeskWaitForText(host.pid(), "bbA", 3, &state)) << state.text;

    const unsigned int caps = kPlatModCapsLock;
    const std::vector<Report> expected = {
        {kPlatVKeyA, 0, 1, 0},
        {kPlatVKeyA, 0, 0, 0},  // plain
        {kPlatVKeyA, 0, 1, 0},
        {kPlatVKeyA, 0, 0, 0},  // Num Lock on
        {kPlatVKeyA, caps, 1, 0},
        {kPlatVKeyA, caps, 0, 0},  // Caps Lock on
        {kPlatVKeyV, kPlatModControl, 1, 0},
        {kPlatVKeyV, kPlatModControl, 0, 0},
    };
    EXPECT_EQ(log.reports, expected);

    EXPECT_EQ(PlatHotKeys_Ungrab(o.hotKeys, kPlatVKeyA, 0), 1);
    EXPECT_EQ(PlatHotKeys_Ungrab(o.hotKeys, kPlatVKeyA, 0), 0);
    ASSERT_TRUE(PlatKeys_PostText(o.keys, (const unsigned short *)u"a", 1));
    EXPECT_TRUE(DeskWaitForText(host.pid(), "bbAa", 4, &state)) << state.text;
}

INSTANTIATE_TEST_SUITE_P(PlatHotKeys, PlatHotKeysEditorTest, testing::ValuesIn(kEditors),
                         [](const testing::TestParamInfo<EditorCase> &info) {
                             return std::string(info.param.name);
                         });

class PlatHotKeysTest : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        o.keys = PlatKeys_Create();
        o.hotKeys = PlatHotKeys_Create(nullptr, onHotKey, &log);
        o.other = PlatHotKeys_Create(nullptr, onHotKey, &otherLog);
        ASSERT_NE(o.keys, nullptr);
        ASSERT_NE(o.hotKeys, nullptr);
        ASSERT_NE(o.other, nullptr);
    }

    Objects o;
    Log log;
    Log otherLog;
};

// A grabbed key held down repeats (the server's own auto-repeat): the first
// press is no repeat, the presses that follow are, and one release ends
// them.
TEST_F(PlatHotKeysTest, HeldKeyRepeatsUntilItsRelease) {
    ASSERT_EQ(PlatHotKeys_Grab(o.hotKeys, kPlatVKeyV, kPlatModControl), kPlatHotKeysOk);
    ASSERT_TRUE(PlatKeys_PostVirtualKey(o.keys, kPlatVKeyV, 1, kPlatModControl));
    ASSERT_TRUE(runUntil([&]() { return log.reports.size() >= 3; }));
    ASSERT_TRUE(PlatKeys_PostVirtualKey(o.keys, kPlatVKeyV, 0, kPlatModControl));
    ASSERT_TRUE(waitForRelease(log, kPlatVKeyV));
    ASSERT_GE(log.reports.size(), 4u);
    EXPECT_EQ(log.reports.front(), (Report{kPlatVKeyV, kPlatModControl, 1, 0}));
    for (size_t i = 1; i + 1 < log.reports.size(); i++) {
        EXPECT_EQ(log.reports[i], (Report{kPlatVKeyV, kPlatModControl, 1, 1})) << "report " << i;
    }
    EXPECT_EQ(log.reports.back(), (Report{kPlatVKeyV, kPlatModControl, 0, 0}));
}

// A key held by another client cannot be grabbed, also when the other
// client holds only its Num Lock variant; a refused grab keeps none of its
// variants, so the key is free for the next client once the holder lets go.
TEST_F(PlatHotKeysTest, KeyHeldByAnotherClientIsRefused) {
    ASSERT_EQ(PlatHotKeys_Grab(o.hotKeys, kPlatVKeyV, kPlatModControl), kPlatHotKeysOk);
    EXPECT_EQ(PlatHotKeys_Grab(o.other, kPlatVKeyV, kPlatModControl), kPlatHotKeysTaken);
    // Other modifiers make another key.
    EXPECT_EQ(PlatHotKeys_Grab(o.other, kPlatVKeyV, kPlatModControl | kPlatModShift),
              kPlatHotKeysOk);
    ASSERT_EQ(PlatHotKeys_Ungrab(o.hotKeys, kPlatVKeyV, kPlatModControl), 1);
    EXPECT_EQ(PlatHotKeys_Grab(o.other, kPlatVKeyV, kPlatModControl), kPlatHotKeysOk);

    // A client of its own (the test driver's connection) holds only
    // Option+C with Num Lock.
    Display *driver = DeskXDisplay();
    unsigned int code = PlatKeyCodes_ToX(kPlatVKeyC);
    XGrabKey(driver, (int)code, Mod1Mask | Mod2Mask, DefaultRootWindow(driver), False,
             GrabModeAsync, GrabModeAsync);
    XSync(driver, False);
    EXPECT_EQ(PlatHotKeys_Grab(o.hotKeys, kPlatVKeyC, kPlatModOption), kPlatHotKeysTaken);
    XUngrabKey(driver, (int)code, Mod1Mask | Mod2Mask, DefaultRootWindow(driver));
    XSync(driver, False);
    EXPECT_EQ(PlatHotKeys_Grab(o.other, kPlatVKeyC, kPlatModOption), kPlatHotKeysOk);
    EXPECT_EQ(PlatHotKeys_Grab(o.hotKeys, kPlatVKeyC, kPlatModOption), kPlatHotKeysTaken);

    // Keys that cannot be grabbed at all.
    EXPECT_EQ(PlatHotKeys_Grab(o.hotKeys, kPlatVKeyFunction, 0), kPlatHotKeysInvalid);
    EXPECT_EQ(PlatHotKeys_Grab(o.hotKeys, kPlatVKeyA, kPlatModCapsLock), kPlatHotKeysInvalid);
    EXPECT_EQ(PlatHotKeys_Grab(nullptr, kPlatVKeyA, 0), kPlatHotKeysFailed);
}

// Disposing from inside the callback ends the object there and then: its
// grabs are free for another client, and nothing more is reported.
TEST_F(PlatHotKeysTest, DisposeFromTheCallbackReleasesTheGrabs) {
    ASSERT_EQ(PlatHotKeys_Grab(o.hotKeys, kPlatVKeyV, kPlatModControl), kPlatHotKeysOk);
    log.disposeOnEvent = &o.hotKeys;
    ASSERT_TRUE(PlatKeys_TapVirtualKey(o.keys, kPlatVKeyV, kPlatModControl));
    ASSERT_TRUE(runUntil([&]() { return o.hotKeys == nullptr; }));
    EXPECT_EQ(log.reports.size(), 1u);
    EXPECT_EQ(PlatHotKeys_Grab(o.other, kPlatVKeyV, kPlatModControl), kPlatHotKeysOk);
}

}  // namespace
