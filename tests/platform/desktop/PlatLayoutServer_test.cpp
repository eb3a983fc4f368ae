// Tests of PlatLayout against the X server of a headless desktop: the
// server's layouts and active layout, the notification when another
// keymap is loaded (setxkbmap, a separate program) or another layout is
// made active, and translation checked against what the GTK host editor
// receives when the same keys are typed with XTest.
#include <gtest/gtest.h>
// After the test framework: the X headers define macros (None, Bool) that
// clash with its names.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatLayout.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"

namespace {

// What the notification reported.
struct Reports {
    int calls = 0;
    unsigned changes = 0;  // every bit reported so far
};

void onChange(PlatLayoutServer *server, unsigned changes, void *userData) {
    (void)server;
    Reports *reports = (Reports *)userData;
    reports->calls++;
    reports->changes |= changes;
}

// Runs the calling thread's loop until condition holds or the desktop
// deadline passes; the condition's last result.
bool runUntil(const std::function<bool()> &condition) {
    double deadline = DeskNow() + kDeskDeadlineSeconds;
    while (!condition()) {
        if (DeskNow() >= deadline) return false;
        RunLoop_RunInMode(nullptr, nullptr, 0.1, true);
    }
    return true;
}

// Runs setxkbmap with the arguments and waits for it; true when it worked.
bool setKeymap(const std::string &arguments) {
    std::string command = "setxkbmap " + arguments;
    return system(command.c_str()) == 0;
}

std::string activeIdentifier(PlatLayoutServer *server) {
    PlatLayoutInfo info;
    return PlatLayout_GetActiveInfo(server, &info) ? info.identifier : "";
}

std::vector<std::string> identifiers(PlatLayoutServer *server) {
    std::vector<std::string> result;
    PlatLayoutKeymap *keymap = PlatLayout_CopyServerKeymap(server);
    for (int i = 0; i < PlatLayout_CountLayouts(keymap); i++) {
        PlatLayoutInfo info;
        if (PlatLayout_GetInfo(keymap, i, &info)) result.push_back(info.identifier);
    }
    PlatLayout_DisposeKeymap(&keymap);
    return result;
}

class PlatLayoutServerTest : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        m_server = PlatLayout_OpenServer(nullptr, nullptr, nullptr, onChange, &m_reports);
        ASSERT_NE(m_server, nullptr);
    }
    void TearDown() override { PlatLayout_CloseServer(&m_server); }

    PlatLayoutServer *m_server = nullptr;
    Reports m_reports;
};

TEST_F(PlatLayoutServerTest, ReportsAnotherKeymapAndItsLayouts) {
    // The session's server starts with the US layout.
    EXPECT_EQ(activeIdentifier(m_server), "us");
    EXPECT_EQ(PlatLayout_ActiveLayout(m_server), 0);

    ASSERT_TRUE(setKeymap("-layout de"));
    ASSERT_TRUE(runUntil([&] { return activeIdentifier(m_server) == "de"; }))
        << "active layout " << activeIdentifier(m_server);
    EXPECT_TRUE(m_reports.changes & kPlatLayoutKeymapChanged);
    PlatLayoutInfo info;
    ASSERT_EQ(PlatLayout_GetActiveInfo(m_server, &info), 1);
    EXPECT_STREQ(info.name, "German");
    EXPECT_STREQ(info.shortName, "de");
    EXPECT_EQ(info.number, PlatLayout_NumberOf("de"));

    // Two layouts, one with a variant; the first is active.
    m_reports = Reports();
    ASSERT_TRUE(setKeymap("-layout us,de -variant intl,"));
    ASSERT_TRUE(runUntil([&] {
        return identifiers(m_server) == std::vector<std::string>{"us(intl)", "de"};
    }));
    EXPECT_GE(m_reports.calls, 1);
    EXPECT_EQ(PlatLayout_ActiveLayout(m_server), 0);
    EXPECT_EQ(activeIdentifier(m_server), "us(intl)");

    // A copy taken now does not follow later changes.
    PlatLayoutKeymap *before = PlatLayout_CopyServerKeymap(m_server);
    ASSERT_TRUE(setKeymap("-layout fr"));
    ASSERT_TRUE(runUntil([&] { return activeIdentifier(m_server) == "fr"; }));
    EXPECT_EQ(PlatLayout_CountLayouts(before), 2);
    EXPECT_EQ(PlatLayout_FindIdentifier(before, "de"), 1);
    PlatLayout_DisposeKeymap(&before);
}

TEST_F(PlatLayoutServerTest, ReportsAnotherActiveLayout) {
    ASSERT_TRUE(setKeymap("-layout us,de"));
    ASSERT_TRUE(runUntil([&] {
        return identifiers(m_server) == std::vector<std::string>{"us", "de"};
    }));
    m_reports = Reports();

    // What a layout switch key does: lock the second group.
    Display *display = DeskXDisplay();
    ASSERT_NE(display, nullptr);
    ASSERT_TRUE(XkbLockGroup(display, XkbUseCoreKbd, 1));
    XSync(display, False);
    ASSERT_TRUE(runUntil([&] { return PlatLayout_ActiveLayout(m_server) == 1; }));
    EXPECT_TRUE(m_reports.changes & kPlatLayoutActiveChanged);
    EXPECT_EQ(activeIdentifier(m_server), "de");

    m_reports = Reports();
    ASSERT_TRUE(XkbLockGroup(display, XkbUseCoreKbd, 0));
    XSync(display, False);
    ASSERT_TRUE(runUntil([&] { return PlatLayout_ActiveLayout(m_server) == 0; }));
    EXPECT_TRUE(m_reports.changes & kPlatLayoutActiveChanged);
}

// The notification may close the server it reports on.
TEST(PlatLayoutServer, CallbackMayCloseTheServer) {
    if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    PlatLayoutServer *server = PlatLayout_OpenServer(
        nullptr, nullptr, nullptr,
        [](PlatLayoutServer *, unsigned, void *userData) {
            PlatLayout_CloseServer((PlatLayoutServer **)userData);
        },
        &server);
    ASSERT_NE(server, nullptr);
    ASSERT_TRUE(setKeymap("-layout de"));
    EXPECT_TRUE(runUntil([&] { return server == nullptr; }));
    PlatLayout_CloseServer(&server);
}

// Writes the root window's record of how the keymap was configured (rules,
// model, layouts, variants, options), as configuration tools do after they
// load a keymap.
void setConfiguredNames(const std::string &layouts, const std::string &variants) {
    Display *display = DeskXDisplay();
    std::string value =
        std::string("evdev") + '\0' + "pc105" + '\0' + layouts + '\0' + variants + '\0' + '\0';
    Atom atom = XInternAtom(display, "_XKB_RULES_NAMES", False);
    XChangeProperty(display, DefaultRootWindow(display), atom, XA_STRING, 8, PropModeReplace,
                    (const unsigned char *)value.data(), (int)value.size());
    XSync(display, False);
}

// The identifiers follow the configuration record, also when it changes
// after the keymap; a record that does not fit the keymap is not used.
TEST_F(PlatLayoutServerTest, IdentifiersFollowTheConfiguredNames) {
    ASSERT_TRUE(setKeymap("-layout de"));
    ASSERT_TRUE(runUntil([&] { return activeIdentifier(m_server) == "de"; }));
    ASSERT_NE(DeskXDisplay(), nullptr);

    m_reports = Reports();
    setConfiguredNames("de", "nodeadkeys");
    ASSERT_TRUE(runUntil([&] { return activeIdentifier(m_server) == "de(nodeadkeys)"; }))
        << activeIdentifier(m_server);
    EXPECT_TRUE(m_reports.changes & kPlatLayoutKeymapChanged);

    // Two layouts named for a keymap of one: the layout's own name.
    setConfiguredNames("us,de", "");
    ASSERT_TRUE(runUntil([&] { return activeIdentifier(m_server) == "German"; }))
        << activeIdentifier(m_server);
    PlatLayoutInfo info;
    ASSERT_EQ(PlatLayout_GetActiveInfo(m_server, &info), 1);
    EXPECT_EQ(info.number, PlatLayout_NumberOf("German"));

    // Names that could not be compiled again are no identifiers either.
    setConfiguredNames("de+us", "");
    ASSERT_TRUE(runUntil([&] { return m_reports.calls >= 3; }));
    EXPECT_EQ(activeIdentifier(m_server), "German");
}

// A server that is not there, and closing what was never opened.
TEST(PlatLayoutServer, OpenFailsWithoutServer) {
    EXPECT_EQ(PlatLayout_OpenServer(":9999", nullptr, nullptr, onChange, nullptr), nullptr);
    PlatLayoutServer *none = nullptr;
    PlatLayout_CloseServer(&none);
    PlatLayout_CloseServer(nullptr);
    EXPECT_EQ(PlatLayout_CopyServerKeymap(nullptr), nullptr);
    EXPECT_EQ(PlatLayout_ActiveLayout(nullptr), -1);
}

// ---- translation against a real application ------------------------------

// Presses one key with its modifiers held, as a user would: XTest with the
// X key codes of the suite's virtual key codes. Caps Lock is pressed once
// before the key (locking it) and once after (unlocking it).
void typeKey(unsigned vk, unsigned modifiers) {
    Display *display = DeskXDisplay();
    const unsigned capsLock = PlatKeyCodes_ToX(kPlatVKeyCapsLock);
    auto tap = [&](unsigned code) {
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
    };
    std::vector<unsigned> held;
    if (modifiers & kPlatModShift) held.push_back(PlatKeyCodes_ToX(kPlatVKeyShift));
    if (modifiers & kPlatModOption) held.push_back(PlatKeyCodes_ToX(kPlatVKeyRightOption));
    if (modifiers & kPlatModCapsLock) tap(capsLock);
    for (unsigned code : held) XTestFakeKeyEvent(display, code, True, CurrentTime);
    tap(PlatKeyCodes_ToX(vk));
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        XTestFakeKeyEvent(display, *it, False, CurrentTime);
    }
    if (modifiers & kPlatModCapsLock) tap(capsLock);
    XSync(display, False);
}

std::string utf8Of(const unsigned short *units, int nUnits) {
    std::string out;
    for (int i = 0; i < nUnits; i++) {
        unsigned c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < nUnits) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xF0 | (c >> 18));
            out += (char)(0x80 | ((c >> 12) & 0x3F));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

struct Stroke {
    unsigned vk;
    unsigned modifiers;
};

struct TypingCase {
    const char *what;
    std::vector<Stroke> strokes;
    const char *typed;  // UTF-8, what both must give
};

struct EditorLayout {
    const char *name;    // test name suffix
    const char *layout;  // setxkbmap arguments
    const char *identifier;
    std::vector<TypingCase> cases;
};

const unsigned kShift = kPlatModShift;
const unsigned kOption = kPlatModOption;
const unsigned kCaps = kPlatModCapsLock;

// Sequences whose result the editor's own input handling agrees on; a dead
// key followed by a key it does not compose with is left out, since the
// editor builds a combining sequence there where the platform types the
// accent and the key.
const EditorLayout kEditorLayouts[] = {
    {"German",
     "-layout de",
     "de",
     {
         {"letter", {{14, 0}}, "e"},
         {"shifted letter", {{14, kShift}}, "E"},
         {"caps lock", {{14, kCaps}}, "E"},
         {"caps lock and shift", {{14, kCaps | kShift}}, "e"},
         {"caps lock on an umlaut", {{33, kCaps}}, "\u00DC"},
         {"the German Y position", {{16, 0}}, "z"},
         {"shifted digit", {{26, kShift}}, "/"},
         {"third level", {{12, kOption}}, "@"},
         {"umlaut key", {{33, 0}}, "\u00FC"},
         {"circumflex then e", {{50, 0}, {14, 0}}, "\u00EA"},
         {"circumflex then space", {{50, 0}, {kPlatVKeySpace, 0}}, "^"},
         {"acute then e", {{24, 0}, {14, 0}}, "\u00E9"},
         {"grave then shifted a", {{24, kShift}, {0, kShift}}, "\u00C0"},
     }},
    {"UsInternational",
     "-layout us -variant intl",
     "us(intl)",
     {
         {"acute then e", {{39, 0}, {14, 0}}, "\u00E9"},
         {"acute then space", {{39, 0}, {kPlatVKeySpace, 0}}, "'"},
         {"diaeresis then shifted a", {{39, kShift}, {0, kShift}}, "\u00C4"},
         {"grave then a", {{50, 0}, {0, 0}}, "\u00E0"},
         {"third level", {{14, kOption}}, "\u00E9"},
         {"shifted third level", {{14, kOption | kShift}}, "\u00C9"},
     }},
};

class PlatLayoutEditorTest : public PlatLayoutServerTest,
                             public testing::WithParamInterface<EditorLayout> {};

TEST_P(PlatLayoutEditorTest, TranslationMatchesWhatTheEditorReceives) {
    const EditorLayout &param = GetParam();
    ASSERT_TRUE(setKeymap(param.layout));
    ASSERT_TRUE(runUntil([&] { return activeIdentifier(m_server) == param.identifier; }));
    DeskHost editor;
    ASSERT_TRUE(editor.start(GTK_EDITOR_PATH, DeskHostOptions())) << editor.error();
    ASSERT_TRUE(DeskWaitForText(editor.pid(), "", -1, nullptr));

    PlatLayoutKeymap *keymap = PlatLayout_CopyServerKeymap(m_server);
    ASSERT_NE(keymap, nullptr);
    int layout = PlatLayout_ActiveLayout(m_server);
    std::string expected;
    for (const TypingCase &c : param.cases) {
        PlatLayoutDeadState dead = {};
        std::string translated;
        for (const Stroke &stroke : c.strokes) {
            unsigned short units[kPlatLayoutMaxUnits];
            int nUnits = PlatLayout_Translate(keymap, layout, stroke.vk, stroke.modifiers, &dead,
                                              units, kPlatLayoutMaxUnits);
            ASSERT_GE(nUnits, 0) << c.what;
            translated += utf8Of(units, nUnits);
            typeKey(stroke.vk, stroke.modifiers);
        }
        EXPECT_EQ(translated, c.typed) << c.what;
        expected += c.typed;
        DeskTextState last;
        EXPECT_TRUE(DeskWaitForText(editor.pid(), expected, -1, &last))
            << c.what << ": the editor has \"" << last.text << "\", expected \"" << expected
            << "\"";
        expected = last.text;  // go on from what is there, so one miss is one failure
    }
    PlatLayout_DisposeKeymap(&keymap);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PlatLayoutEditorTest, testing::ValuesIn(kEditorLayouts),
                         [](const testing::TestParamInfo<EditorLayout> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
