// The platform agent on the headless desktop: its mouse listener, where a
// real left click (pointer moved there, pressed, released) reaches the
// prediction list as a hover and a click and the controller as a click in
// the host, at the pointer's desktop position, and the agent's reset stops
// the listener; the program's start and end (PFAGT_Init, PFAGT_Deinit) as
// the program runs them, with the keyword extraction's data; and the
// toolbar's dictation button with the hooks the program installs, posting
// the dictation keys to the desktop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MapCommon/StringPool.h"
#include "controller/LgkCtrl.h"
#include "controller/PFAGT.h"
#include "controller/VarnelInterface.h"
#include "controller/agent/PFAGTServices.h"
#include "host/IMSL.h"
#include "host/MouseEventTap.h"
#include "platform/PlatKeyCodes.h"
#include "platform/PlatPrefs.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatInputEvents.h"
#include "platform/qt/PlatScreens.h"
#include "platform/speech/PlatSpeech.h"
#include "store/STTP.h"
#include "store/TVXDictManFile.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"
#include "tests/host/support/FakeInputSources.h"
#include "tests/store/TVXDictManFixture.h"
#include "ui/logic/DictationHotkey.h"
#include "ui/widgets/ButtonCell.h"
#include "ui/widgets/ToolbarController.h"

// Last: the X headers define names such as None, Bool and Status, which
// gtest and Qt use.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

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

// Serves Qt's events and the run loop's sources until condition holds.
bool serveUntil(const std::function<bool()> &condition) {
    return DeskWaitUntil([&] {
        QCoreApplication::processEvents();
        RunLoop_RunInMode(nullptr, nullptr, 0, false);
        return condition();
    });
}

// The data folder (the topic companion's) with the keyword extraction's
// English lists.
std::string DataFolder() {
    char folder[1024];
    return VLIF_GetDataFolder(folder, sizeof folder) ? std::string(folder) : std::string("?");
}

// ---- the program's start and end ----

// The agent started as the program starts it: the input-method server
// (over an input-source daemon that lists our engine), the focus listener
// on the session's accessibility bus, the silent speech engine, the logic
// controller with the program's links, the toolbar, and the fixture's
// vocabulary as the most recently used one. Only the vocabulary's load is
// pointed at the fixture's dictionary folder, and the splash panel left
// out.
class PFAGTProgram : public TVXDictManFixture {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        TVXDictManFixture::SetUp();
        if (HasFatalFailure()) return;
        TVXDictMan_Unload();
        s_dictionaries = m_folder.path();

        const std::string lists = DataFolder() + "/en_std";
        std::filesystem::create_directories(lists);
        std::ofstream(lists + "/map_UKCA_to_US.csv") << "colour,color\n";
        ASSERT_NO_FATAL_FAILURE(writePool(lists + "/extract_allow.str", {u"river", u"bank"}));
        ASSERT_NO_FATAL_FAILURE(writePool(lists + "/SW.str", {u"the", u"and", u"of"}));

        unsigned short folder[256];
        ASSERT_EQ(1, PFAGT_GetVocabularyFolderPath(folder, 256));
        std::filesystem::create_directories(FixtureNarrow(folder));
        ASSERT_EQ(1, TVXDictMan_SetMruPath(folder));
        ASSERT_EQ(1, TVXDictMan_WriteRecentlyOpenedVocabPathName(TestWidePath(vocabPath())));

        PFAGTHooks hooks{};
        hooks.loadVocabulary = [](const unsigned short *path, const unsigned short *) {
            return TVXDictMan_Load(path, TestWidePath(s_dictionaries));
        };
        hooks.splashShow = [] { return 1; };
        hooks.splashHide = [](int) {};
        hooks.splashIsShowing = [] { return 0; };
        PFAGT_SetHooks(&hooks);
        ASSERT_EQ(0, PlatPrefs_SetBool(kPFAGTPrefsDomain, "AutoSelectIM", 0));
        ASSERT_EQ(1, PlatSpeech_Start(kPlatSpeechSilent));
        IMSL_SetInputSources(&FakeInputSourcesWithOurEngine());
        LgkCtrl_InstallLinks(nullptr);
        m_toolbar = std::make_unique<ToolbarController>();
    }
    void TearDown() override {
        if (PFAGT_IsInitialized()) PFAGT_Deinit();
        m_toolbar.reset();
        LgkCtrl_UninstallLinks();
        IMSL_SetInputSources(nullptr);
        PlatSpeech_Stop();
        PFAGT_SetHooks(nullptr);
        std::filesystem::remove_all(DataFolder() + "/en_std");
        TVXDictManFixture::TearDown();
    }
    static void writePool(const std::string &path, const std::vector<std::u16string> &words) {
        CStringPool pool;
        for (const std::u16string &w : words)
            ASSERT_EQ(1, pool.Insert(TestWide(w), nullptr, nullptr));
        ASSERT_EQ(0, pool.SaveStringPool(TestWidePath(path), nullptr, 0));
    }
    static inline std::string s_dictionaries;
    TestPortFolder m_ports;
    std::unique_ptr<ToolbarController> m_toolbar;
};

// The start gives the keyword extraction of imported texts the data
// folder: an extraction finds the text's words that are no keywords ("the"
// and "and" are stop words, "river bank" is a keyword). The end releases
// what the extraction holds.
TEST_F(PFAGTProgram, KeywordExtractionWorksFromStartToEnd) {
    ASSERT_EQ(1, PFAGT_Init());
    ASSERT_STREQ(vocabPath().c_str(), FixtureNarrow(TVXDictMan_GetCurrentVocabPathName()).c_str());
    STTP_Extract(TestWide(u"the river bank and the meadow"));
    ASSERT_EQ(1, STTP_GetNumUnextractedWords());
    EXPECT_EQ("meadow", FixtureNarrow(STTP_GetUnextractedWordAt(0)));

    PFAGT_Deinit();
    EXPECT_EQ(0, PFAGT_IsInitialized());
    EXPECT_EQ(0, STTP_GetNumUnextractedWords());
}

// A first start, with no position recorded, puts the toolbar near the top
// left of the screen's visible area, wholly inside it.
TEST_F(PFAGTProgram, FirstStartPutsTheToolbarNearTheTopLeft) {
    ASSERT_EQ(1, PFAGT_Init());
    PlatScreenInfo info;
    ASSERT_EQ(1, PlatScreens_GetInfo(PlatScreens_GetMainIndex(), &info));
    const PlatScreenRect frame = m_toolbar->getFrame();
    EXPECT_EQ(frame.x, info.visible.x + 100);
    // Its top 100 pixels down.
    EXPECT_EQ(frame.y, info.visible.y + 100)
        << "toolbar at " << frame.x << "," << frame.y << " " << frame.w << "x" << frame.h;
    EXPECT_LE(frame.y + frame.h, info.visible.y + info.visible.h);
}

// ---- the dictation button ----

std::vector<std::string> gKeys;  // "down 59", "up 59"

void onInput(const PlatInputEvent *event, void *) {
    if (event->kind == kPlatInputKeyDown || event->kind == kPlatInputKeyUp)
        gKeys.push_back((event->kind == kPlatInputKeyDown ? "down " : "up ") +
                        std::to_string(event->vk));
}

// The dictation button, with the hooks the program installs, posts the
// dictation keys read from the preferences when the toolbar started:
// Control pressed twice.
TEST(PFAGTDictation, ButtonPostsTheDictationKeys) {
    if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    gKeys.clear();
    ASSERT_EQ(0, PlatPrefs_SetString(kPFAGTPrefsDomain, kDHKPrefsKey, "3B13B03B13B0"));
    // The reminder shown the first time was shown before.
    ASSERT_EQ(0, PlatPrefs_SetBool(kPFAGTPrefsDomain, "EnableDictationReminderHasBeenShown", 1));
    ToolbarHooks hooks = ToolbarController_GetHooks();
    PFAGT_FillToolbarHooks(&hooks);
    ToolbarController_SetHooks(&hooks);
    {
        ToolbarController toolbar;
        PlatInputEvents *listener = PlatInputEvents_Create(nullptr, onInput, nullptr);
        ASSERT_NE(nullptr, listener);
        toolbar.button(kTBLDictation)->click();
        const std::string control = std::to_string(kPlatVKeyControl);
        const std::vector<std::string> expected = {"down " + control, "up " + control,
                                                   "down " + control, "up " + control};
        EXPECT_TRUE(serveUntil([&] { return gKeys.size() >= expected.size(); }))
            << testing::PrintToString(gKeys);
        EXPECT_EQ(expected, gKeys);
        EXPECT_FALSE(toolbar.getButtonState(kTBLDictation));
        PlatInputEvents_Dispose(&listener);
    }
    ToolbarController_SetHooks(nullptr);
    PlatPrefs_SetString(kPFAGTPrefsDomain, kDHKPrefsKey, nullptr);
}

}  // namespace
