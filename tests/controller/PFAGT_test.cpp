// The platform agent: focus events through its debounce timers to the
// controller's calls (under the run loop's test clock), the pointer's
// button state and where a release counts, the exclusion names, the agent
// in front of the real controller and list (read-only focus, the pointer
// on the list, phonetic prediction engaged by a vocabulary load), the
// vocabulary at start with its splash panel and recovery questions (answer
// script) and the phonetic data it engages, the toolbar's calls as the
// program installs them (input-method selection, dictation keys), and the
// exam started from the command line.
#include "controller/PFAGT.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "MapCommon/msgbox/MsgBoxScript.h"
#include "controller/VarnelInterface.h"
#include "controller/agent/PFAGTServices.h"
#include "controller/lockmode/KXR.h"
#include "host/FocusListener.h"
#include "host/IMSL.h"
#include "host/IMSvr.h"
#include "platform/PlatPrefs.h"
#include "platform/RunLoop.h"
#include "prediction/Phon.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManProps.h"
#include "tests/controller/LgkTypingFixture.h"
#include "tests/store/TVXDictManFixture.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"
#include "tools/SpellingPws.h"
#include "ui/logic/DictationHotkey.h"
#include "ui/logic/HotKeysSetting.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/ButtonCell.h"
#include "ui/widgets/ExamMode.h"
#include "ui/widgets/ToolbarController.h"
#include "ui/widgets/WordListView.h"

namespace {

// ---- a recording stand-in for the controller, the desktop and the windows ----

struct Recorder {
    long long nowMs = 0;
    std::vector<std::string> calls;  // "t=<ms> <call>"
    int ticks = 0;
    int selfFront = 0, focusMenu = 0, caretLikely = 1, imslAuto = 0;
    int readMode = 0;          // the controller's read mode
    int likelyAsked = 0;       // times the host was asked whether a caret shows
    int imslSelectResult = 1;  // 0: the selection is not seen at once
    std::string frontName;
    int showNewUserResult = 1;
    int lockChecks = 0;
    // Caret updates go into calls only when asked (the focus tables leave
    // them out).
    bool logCaret = false;
    // The splash panel and the load: "show@N", "hide(release)@N" and
    // "load(splash,watchdog)@N", N the alerts asked before.
    int splashShowing = 0;
    std::string splash;
    int loadCode = -1;  // the load's code; -1: the real load
    // The pointer's surroundings.
    int listVisible = 0;
    int listX = 300, listY = 400, listW = 80, listH = 120;
    int toolbarShown = 0;
    int toolbarX = 10, toolbarY = 20, toolbarW = 100, toolbarH = 30;
    int companionFront = 0, hasNavigator = 0;
    void log(const std::string &call) {
        calls.push_back("t=" + std::to_string(nowMs) + " " + call);
    }
};
Recorder rec;

// Phonetic spelling data in the program's data folder: "kat" sounds like
// "cat", which the vocabulary holds and no completion or spelling of
// "kat" offers once flexible spelling is off.
std::string DataFolder() {
    char folder[1024];
    return VLIF_GetDataFolder(folder, sizeof folder) ? std::string(folder) : std::string("?");
}
std::string SpellingFile() { return DataFolder() + "/en_std/Spelling.pws"; }

void WriteSpellingData() {
    SpellingPwsData d;
    d.superPhonemes = u"fnkt";
    d.vowels = u"oae";
    d.mapping = {{u"k", u"k"}, {u"c", u"k|s"}, {u"a", u"a"}, {u"t", u"t"}};
    d.super = {{u"k", u"k"}, {u"c", u"k"}, {u"t", u"t"}};
    d.pronunciations = {{u"kat", {u"cat"}}};
    std::filesystem::create_directories(DataFolder() + "/en_std");
    std::string message;
    ASSERT_EQ(1, SpellingPws_Write(SpellingFile(), d, &message)) << message;
}

PFAGTHooks RecordingHooks() {
    PFAGTHooks h{};
    h.newWindowActivation = [](unsigned a, unsigned b, unsigned c) {
        rec.log("win(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) +
                ")");
        return 1;
    };
    h.focusChange = [](unsigned a, unsigned b) {
        rec.log("focus(" + std::to_string(a) + "," + std::to_string(b) + ")");
        return 1;
    };
    h.targetMenuOpened = [] {
        rec.log("menuOpened");
        return 1;
    };
    h.targetCommand = [] {
        rec.log("command");
        return 1;
    };
    h.mouseButtonEvent = [](unsigned flags) {
        rec.log("mouse(" + std::to_string(flags) + ")");
        return 1;
    };
    h.menuHighlightChange = [](const unsigned short *title) {
        rec.log("menuItem(" + FixtureNarrow(title) + ")");
        return 1;
    };
    h.mainTimerTick = [] { return ++rec.ticks, 1; };
    h.isSelfFrontMost = [] { return rec.selfFront; };
    h.isCurrentFocusMenu = [] { return rec.focusMenu; };
    h.isCaretLikelyVisible = [] { return ++rec.likelyAsked, rec.caretLikely; };
    h.isReadModeOn = [] { return rec.readMode; };
    h.frontProcessName = [](char *buffer, int size) {
        snprintf(buffer, size, "%s", rec.frontName.c_str());
        return 1;
    };
    h.updateCaretPos = [] {
        if (rec.logCaret) rec.log("caret");
        return 1;
    };
    h.imslIsAuto = [] { return rec.imslAuto; };
    h.imslIsInModal = [] { return 0; };
    h.imslSelect = [] {
        rec.log("selectIM");
        return rec.imslSelectResult;
    };
    h.imslConfirm = [] {
        rec.log("confirmIM");
        return 1;
    };
    h.showNewUser = [] {
        rec.log("showNewUser");
        return rec.showNewUserResult;
    };
    h.newUser = [] {
        rec.log("newUser");
        return 1;
    };
    h.openUser = [] {
        rec.log("openUser");
        return 1;
    };
    h.openVocab = [](const unsigned short *path) {
        rec.log("openVocab");
        (void)path;
        return 1;
    };
    h.checkForLockMode = [] { ++rec.lockChecks; };
    h.splashShow = [] {
        rec.splash += "show@" + std::to_string(MsgBoxScript_Asked().size()) + " ";
        rec.splashShowing = 1;
        return 1;
    };
    h.splashHide = [](int release) {
        rec.splash += "hide(" + std::to_string(release) + ")@" +
                      std::to_string(MsgBoxScript_Asked().size()) + " ";
        rec.splashShowing = 0;
    };
    h.splashIsShowing = [] { return rec.splashShowing; };
    h.loadVocabulary = [](const unsigned short *path, const unsigned short *folder) {
        rec.splash += "load(" + std::to_string(rec.splashShowing) + "," +
                      std::to_string(TVXDictMan_IsStartupFileWatchdogFlagSet() ? 1 : 0) + ")@" +
                      std::to_string(MsgBoxScript_Asked().size()) + " ";
        return rec.loadCode >= 0 ? rec.loadCode : TVXDictMan_Load(path, folder);
    };
    h.listMouseMoved = [](int x, int y) {
        rec.log("hover(" + std::to_string(x) + "," + std::to_string(y) + ")");
        return 1;
    };
    h.listMouseClicked = [](int x, int y) {
        rec.log("click(" + std::to_string(x) + "," + std::to_string(y) + ")");
        return 1;
    };
    h.listIsVisible = [] { return rec.listVisible; };
    h.listIsPointIn = [](int x, int y) {
        return (int)(rec.listX <= x && x <= rec.listX + rec.listW && rec.listY <= y &&
                     y <= rec.listY + rec.listH);
    };
    h.toolbarFrame = [](int *x, int *y, int *w, int *h) {
        *x = rec.toolbarX, *y = rec.toolbarY, *w = rec.toolbarW, *h = rec.toolbarH;
        return rec.toolbarShown;
    };
    h.companionIsFrontMost = [] { return rec.companionFront; };
    h.hasActiveTextNavigator = [] { return rec.hasNavigator; };
    // The wait blocks: the clock moves on, no timer runs meanwhile.
    h.pauseMs = [](int ms) {
        rec.log("wait(" + std::to_string(ms) + ")");
        rec.nowMs += ms;
    };
    return h;
}

// Installs the recorder and the test clock; removes both and resets the
// agent afterwards.
class AgentClock : public ::testing::Test {
protected:
    void SetUp() override {
        rec = Recorder{};
        rec.nowMs = 1000000;
        RunLoop_SetClock([] { return (double)rec.nowMs / 1000.0 + 1e-7; });
        PFAGTHooks hooks = RecordingHooks();
        PFAGT_SetHooks(&hooks);
    }
    void TearDown() override {
        PFAGT_Reset();
        PFAGT_SetHooks(nullptr);
        RunLoop_SetClock(nullptr);
    }
    // Advances the clock in 5 ms steps, running what became due. Calls are
    // logged by the 10 ms step they fall in, so a timer due exactly on a
    // step that the clock's rounding puts just after it still logs there.
    static void advance(int ms) {
        for (int t = 0; t < ms; t += 5) {
            rec.nowMs += 5;
            RunLoop_RunInMode(nullptr, kRunLoopDefaultMode, 0, false);
        }
    }
    // The calls since the test began with their times relative to start.
    static std::string calls(long long startMs) {
        std::string out;
        for (const std::string &c : rec.calls) {
            size_t space = c.find(' ');
            long long t = (std::stoll(c.substr(2, space - 2)) - startMs) / 10 * 10;
            out += (out.empty() ? "" : " ") + std::to_string(t) + ":" + c.substr(space + 1);
        }
        return out;
    }
};

// One focus event of a case: at atMs after start, code with front name.
struct FocusStep {
    int atMs;
    unsigned code;
    const char *front;
    const char16_t *text;
};

struct FocusCase {
    const char *name;
    std::vector<FocusStep> steps;
    const char *expected;  // "<ms>:<call>" separated by spaces, ms after start
};

class PFAGTFocus : public AgentClock {};

TEST_F(PFAGTFocus, EventsReachTheControllerAfterTheirDelays) {
    const FocusCase cases[] = {
        {"text field: focus change after 80 ms",
         {{0, kFLTextControl, "gedit", nullptr}},
         "80:focus(1,0)"},
        {"other control is excluded", {{0, kFLOtherControl, "gedit", nullptr}}, "80:focus(1,1)"},
        {"text field in an excluded reader",
         {{0, kFLTextControl, "AdobeReader", nullptr}},
         "80:focus(1,1)"},
        {"password field is a text field",
         {{0, kFLPasswordField, "gedit", nullptr}},
         "80:focus(1,0)"},
        {"window: new window after 50 ms",
         {{0, kFLWindow, "gedit", nullptr}},
         "50:win(0,0,0) 50:focus(1,0)"},
        {"dialog marks the window a dialog",
         {{0, kFLDialog, "gedit", nullptr}},
         "50:win(0,1,0) 50:focus(1,0)"},
        {"application switch to an excluded application",
         {{0, kFLFrontAppChanged, "Xcode", nullptr}},
         "50:win(0,0,1) 50:focus(1,0) 180:focus(1,0)"},
        {"switch back clears the exclusion",
         {{0, kFLFrontAppChanged, "Xcode", nullptr}, {500, kFLFrontAppChanged, "gedit", nullptr}},
         "50:win(0,0,1) 50:focus(1,0) 180:focus(1,0) 550:win(0,0,0) 550:focus(1,0) "
         "680:focus(1,0)"},
        {"window events within 50 ms give one new-window call",
         {{0, kFLWindow, "gedit", nullptr},
          {20, kFLWindow, "gedit", nullptr},
          {40, kFLDialog, "gedit", nullptr}},
         "90:win(0,1,0) 90:focus(1,0)"},
        {"a new window drops the pending focus change",
         {{0, kFLTextControl, "gedit", nullptr}, {30, kFLWindow, "gedit", nullptr}},
         "80:win(0,0,0) 80:focus(1,0)"},
        {"focus events during a menu are ignored; the item is read once",
         {{0, kFLMenuBegan, "gedit", nullptr},
          {10, kFLTextControl, "gedit", nullptr},
          {20, kFLMenuBarItemHighlighted, "gedit", u"Open"},
          {300, kFLPopUpItemHighlighted, "gedit", u"Save"},
          {1000, kFLMenuEnded, "gedit", nullptr}},
         "0:menuOpened 800:menuItem(Save) 1000:command"},
        {"highlights outside a menu are ignored",
         {{0, kFLMenuBarItemHighlighted, "x", u"Open"}},
         ""},
        {"small windows and unknown codes are ignored",
         {{0, kFLSmallWindow, "gedit", nullptr},
          {0, 2, "gedit", nullptr},
          {0, kFLPopUpItemChosen, "gedit", nullptr}},
         ""},
    };
    for (const FocusCase &c : cases) {
        SCOPED_TRACE(c.name);
        PFAGT_Reset();
        ASSERT_EQ(1, PFAGT_InstallTimers());
        rec.calls.clear();
        long long start = rec.nowMs;
        int at = 0;
        for (const FocusStep &step : c.steps) {
            advance(step.atMs - at);
            at = step.atMs;
            rec.frontName = step.front;
            PFAGT_FocusListenerCallBack(
                step.code, reinterpret_cast<const unsigned short *>(step.text), nullptr);
        }
        advance(1500);
        EXPECT_EQ(c.expected, calls(start));
    }
}

TEST_F(PFAGTFocus, CaretHiddenMakesTheFocusANonTextControl) {
    ASSERT_EQ(1, PFAGT_InstallTimers());
    rec.caretLikely = 0;
    long long start = rec.nowMs;
    PFAGT_FocusListenerCallBack(kFLWindow, nullptr, nullptr);
    advance(200);
    // The input method reports the caret: the focus is looked at again.
    PFAGT_CaretVisibilityChanged(1, nullptr);
    advance(200);
    PFAGT_CaretVisibilityChanged(1, nullptr);  // no change: nothing new
    advance(200);
    EXPECT_EQ("50:win(0,0,0) 50:focus(0,1) 280:focus(1,0)", calls(start));
}

// While the host is read aloud it reports focus changes, one a sentence and
// the caret hidden and shown as a grabbed key takes its focus, and a window
// of its own may be activated: the activation reaches the controller (it
// decides whether reading ends), but the host is asked nothing about its
// focus or caret until reading has ended, and then the focus is looked at.
TEST_F(PFAGTFocus, FocusNoticesWhileReadingAskTheHostNothingUntilItEnds) {
    ASSERT_EQ(1, PFAGT_InstallTimers());
    rec.logCaret = true;
    rec.readMode = 1;
    long long start = rec.nowMs;
    for (int sentence = 0; sentence < 3; ++sentence) {
        PFAGT_FocusListenerCallBack(kFLTextControl, nullptr, nullptr);
        PFAGT_CaretVisibilityChanged(0, nullptr);
        PFAGT_CaretVisibilityChanged(1, nullptr);
        advance(300);
    }
    PFAGT_FocusListenerCallBack(kFLWindow, nullptr, nullptr);
    advance(300);
    EXPECT_EQ("950:win(0,0,0)", calls(start));
    EXPECT_EQ(0, rec.likelyAsked);
    rec.readMode = 0;
    advance(200);
    EXPECT_EQ("950:win(0,0,0) 1280:caret 1280:focus(1,0)", calls(start));
}

TEST_F(PFAGTFocus, InputMethodSelectionIsArmedAtMostEveryThreeSeconds) {
    ASSERT_EQ(1, PFAGT_InstallTimers());
    rec.imslAuto = 1;
    long long start = rec.nowMs;
    for (int i = 0; i < 4; ++i) {  // switches every second
        rec.frontName = "gedit";
        PFAGT_FocusListenerCallBack(kFLFrontAppChanged, nullptr, nullptr);
        advance(1000);
    }
    std::string selects;
    std::string all = calls(start) + " ";
    for (size_t at = all.find("selectIM"); at != std::string::npos;
         at = all.find("selectIM", at + 1))
        selects += all.substr(all.rfind(' ', at) + 1, at - all.rfind(' ', at) - 1) + ";";
    // Armed at 0 s and at 3 s; each fires 1 s later.
    EXPECT_EQ("1000:;4000:;", selects);
}

TEST_F(PFAGTFocus, ASelectionNotSeenAtOnceIsConfirmedOnceSettled) {
    ASSERT_EQ(1, PFAGT_InstallTimers());
    rec.imslAuto = 1;
    for (int seenAtOnce : {1, 0}) {
        rec.imslSelectResult = seenAtOnce;
        rec.calls.clear();
        long long start = rec.nowMs;
        PFAGT_FocusListenerCallBack(kFLFrontAppChanged, nullptr, nullptr);
        advance(4000);
        std::string all = calls(start);
        EXPECT_NE(std::string::npos, all.find("1000:selectIM")) << all;
        if (seenAtOnce)
            EXPECT_EQ(std::string::npos, all.find("confirmIM")) << all;
        else
            EXPECT_NE(std::string::npos, all.find("2500:confirmIM")) << all;
    }
}

TEST_F(PFAGTFocus, OwnProgramInFrontDoesNotSelectTheInputMethod) {
    ASSERT_EQ(1, PFAGT_InstallTimers());
    rec.imslAuto = 1;
    rec.selfFront = 1;
    PFAGT_FocusListenerCallBack(kFLFrontAppChanged, nullptr, nullptr);
    advance(1500);
    for (const std::string &c : rec.calls) EXPECT_EQ(std::string::npos, c.find("selectIM"));
    // The own program in front shows in the new-window call.
    ASSERT_FALSE(rec.calls.empty());
    EXPECT_NE(std::string::npos, rec.calls[0].find("win(1,0,0)"));
}

TEST_F(PFAGTFocus, MainTimerTicksEveryTenthOfASecond) {
    ASSERT_EQ(1, PFAGT_InstallTimers());
    advance(1050);
    EXPECT_EQ(10, rec.ticks);
    PFAGT_Reset();
    advance(500);
    EXPECT_EQ(10, rec.ticks);  // gone with the reset
}

TEST_F(PFAGTFocus, ScreenLockFollowsItsCodesInAndOutOfMenus) {
    ASSERT_EQ(1, PFAGT_InstallTimers());
    PFAGT_FocusListenerCallBack(kFLScreenLocked, nullptr, nullptr);
    EXPECT_EQ(1, PFAGT_IsScreenLocked());
    PFAGT_FocusListenerCallBack(kFLMenuBegan, nullptr, nullptr);
    PFAGT_FocusListenerCallBack(kFLScreenUnlocked, nullptr, nullptr);
    EXPECT_EQ(0, PFAGT_IsScreenLocked());
}

TEST_F(PFAGTFocus, MouseButtonInTheEditor) {
    struct Case {
        const char *name;
        std::vector<int> presses;  // 1 down, 0 up
        int menuFocus;
        const char *expected;
    } cases[] = {
        {"a release without its press is a click", {0}, 0, "0:mouse(1)"},
        {"press then release is the editor's own", {1, 0}, 0, ""},
        {"nothing while a menu has the focus", {0}, 1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PFAGT_Reset();
        rec.calls.clear();
        rec.focusMenu = c.menuFocus;
        long long start = rec.nowMs;
        for (int down : c.presses) PFAGT_MouseButtonInEditorCallback(down, nullptr);
        EXPECT_EQ(c.expected, calls(start));
    }
}

// The four button callbacks together: the listener's move, down and up
// at a point, and the input method's down and up in the host's editor.
struct MouseStep {
    char kind;  // 'M' move, 'D' down, 'U' up; 'd', 'u' the editor's down and up
    int x, y;
};

void runMouseStep(const MouseStep &step) {
    switch (step.kind) {
        case 'M':
            PFAGT_MouseMovedCallback(step.x, step.y, nullptr);
            break;
        case 'D':
            PFAGT_MouseDownCallback(step.x, step.y, nullptr);
            break;
        case 'U':
            PFAGT_MouseUpCallback(step.x, step.y, nullptr);
            break;
        default:
            PFAGT_MouseButtonInEditorCallback(step.kind == 'd', nullptr);
            break;
    }
}

TEST_F(PFAGTFocus, MouseButtonStateAndClicks) {
    // What the desktop answers during a case.
    struct Desk {
        int selfFront, focusMenu, companionFront, hasNavigator;
    };
    const Desk host{0, 0, 0, 0};
    struct Case {
        const char *name;
        Desk desk;
        std::vector<MouseStep> steps;
        const char *expected;
        int state;  // the button state afterwards
    } cases[] = {
        {"a click in the host: the host settles, the caret is asked for, then the controller",
         host,
         {{'D', 500, 500}, {'U', 500, 500}},
         "0:click(500,500) 0:wait(50) 50:caret 50:mouse(0)",
         0},
        {"with this program in front there is nothing to wait for",
         {1, 0, 0, 0},
         {{'D', 500, 500}, {'U', 500, 500}},
         "0:click(500,500) 0:mouse(0)",
         0},
        {"moves hover over the list only",
         host,
         {{'M', 1, 2}, {'M', 3, 4}},
         "0:hover(1,2) 0:hover(3,4)",
         0},
        {"a press the editor saw makes the release the editor's click",
         host,
         {{'D', 500, 500}, {'d', 0, 0}, {'U', 500, 500}, {'u', 0, 0}},
         "0:click(500,500) 0:wait(50) 50:caret 50:mouse(1)",
         2},
        {"the editor's press alone: the listener's release is the editor's click",
         host,
         {{'d', 0, 0}, {'U', 500, 500}},
         "0:wait(50) 50:caret 50:mouse(1)",
         1},
        {"a listener's press forgets the editor's earlier press",
         host,
         {{'d', 0, 0}, {'u', 0, 0}, {'D', 500, 500}, {'U', 500, 500}},
         "0:click(500,500) 0:wait(50) 50:caret 50:mouse(0)",
         0},
        {"an editor's release without a press is a click on its own",
         host,
         {{'u', 0, 0}, {'U', 500, 500}},
         "0:mouse(1) 0:wait(50) 50:caret 50:mouse(0)",
         2},
        {"while a menu has the focus only the list hears the pointer",
         {0, 1, 0, 0},
         {{'M', 5, 6}, {'D', 500, 500}, {'d', 0, 0}, {'U', 500, 500}, {'u', 0, 0}},
         "0:hover(5,6) 0:click(500,500)",
         0},
        {"topic companion in front without a navigator: flags 2 after a second wait",
         {0, 0, 1, 0},
         {{'D', 500, 500}, {'U', 500, 500}},
         "0:click(500,500) 0:wait(50) 50:caret 50:wait(50) 100:mouse(2)",
         0},
        {"topic companion in front with a navigator: flags 0",
         {0, 0, 1, 1},
         {{'D', 500, 500}, {'U', 500, 500}},
         "0:click(500,500) 0:wait(50) 50:caret 50:wait(50) 100:mouse(0)",
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PFAGT_Reset();
        rec.calls.clear();
        rec.logCaret = true;
        rec.selfFront = c.desk.selfFront;
        rec.focusMenu = c.desk.focusMenu;
        rec.companionFront = c.desk.companionFront;
        rec.hasNavigator = c.desk.hasNavigator;
        long long start = rec.nowMs;
        for (const MouseStep &step : c.steps) runMouseStep(step);
        EXPECT_EQ(c.expected, calls(start));
        EXPECT_EQ(c.state, PFAGT_GetEventState().mouseState);
    }
}

// A release on the toolbar or inside the shown list is the user working our
// windows, not a click in the host; the edges belong to the windows. A
// hidden toolbar or list leaves its place to the host.
TEST_F(PFAGTFocus, ReleasesOnOurWindowsAreNotTheHosts) {
    // Toolbar: x 10..110, y 20..50; list: x 300..380, y 400..520.
    struct Case {
        int x, y;
        int toolbarShown, listVisible;
        bool reachesController;
    } cases[] = {
        {60, 35, 1, 0, false},   {10, 20, 1, 0, false},   {110, 50, 1, 0, false},
        {9, 35, 1, 0, true},     {111, 35, 1, 0, true},   {60, 19, 1, 0, true},
        {60, 51, 1, 0, true},    {60, 35, 0, 0, true},    {300, 400, 0, 1, false},
        {380, 520, 0, 1, false}, {381, 450, 0, 1, true},  {340, 399, 0, 1, true},
        {340, 450, 0, 0, true},  {340, 450, 1, 1, false}, {60, 35, 1, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " toolbar " +
                     std::to_string(c.toolbarShown) + " list " + std::to_string(c.listVisible));
        PFAGT_Reset();
        rec.calls.clear();
        rec.selfFront = 1;
        rec.toolbarShown = c.toolbarShown;
        rec.listVisible = c.listVisible;
        long long start = rec.nowMs;
        PFAGT_MouseUpCallback(c.x, c.y, nullptr);
        EXPECT_EQ(c.reachesController ? "0:mouse(0)" : "", calls(start));
    }
}

TEST(PFAGTExclusion, ProcessNames) {
    const struct {
        const char *name;
        int excluded;
    } cases[] = {{"ZETTREL", 1},      {"Xcode", 1}, {"AdobeReader", 1}, {"xcode", 0},
                 {"AdobeReader2", 0}, {"", 0},      {nullptr, 0},       {"gedit", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "<null>");
        EXPECT_EQ(c.excluded, PFAGT_IsExcludedProcessName(c.name));
    }
}

// ---- over the real controller and prediction list ----

// The agent in front of the logic controller and its list (LgkTypingFixture:
// fake host text, fake list panels whose list area starts at desktop point
// (100, 200)), with the list's calls up into the controller installed.
// Only the desktop's answers are stood in for: another program is in front
// with an editable text, no menu, no toolbar on screen.
class PFAGTOverController : public LgkTypingFixture {
protected:
    void SetUp() override {
        LgkTypingFixture::SetUp();
        if (HasFatalFailure()) return;
        PFAGTHooks hooks{};
        hooks.isSelfFrontMost = [] { return 0; };
        hooks.isCurrentFocusMenu = [] { return 0; };
        hooks.isCaretLikelyVisible = [] { return 1; };
        hooks.frontProcessName = [](char *buffer, int size) {
            snprintf(buffer, size, "gedit");
            return 1;
        };
        hooks.updateCaretPos = [] { return 1; };
        hooks.imslIsAuto = [] { return 0; };
        hooks.imslIsInModal = [] { return 0; };
        // The tick's host reads are the controller's own tests' business.
        hooks.mainTimerTick = [] { return 1; };
        hooks.toolbarFrame = [](int *, int *, int *, int *) { return 0; };
        hooks.companionIsFrontMost = [] { return 0; };
        hooks.pauseMs = [](int ms) {
            waitedMs += ms;
            nowMs += ms;
        };
        PFAGT_SetHooks(&hooks);
        // The list's calls up into the controller, as the program installs
        // them.
        UILinkCalls calls{};
        LgkCtrl_FillUILinkCalls(&calls);
        UIL_Install(&calls);
        waitedMs = 0;
        ASSERT_EQ(1, PFAGT_InstallTimers());
    }
    void TearDown() override {
        UIL_Install(nullptr);
        LgkTypingFixture::TearDown();
        PFAGT_Reset();
        PFAGT_SetHooks(nullptr);
    }
    static void advance(int ms) {
        for (int t = 0; t < ms; t += 5) {
            nowMs += 5;
            RunLoop_RunInMode(nullptr, kRunLoopDefaultMode, 0, false);
        }
    }
    static inline int waitedMs = 0;
    // What the typing context holds of the text before the caret.
    static std::u16string typedSoFar() {
        unsigned short buffer[256] = {0};
        ConMan_GetKeystrokeBuffer(buffer, 256);
        return LgkText(buffer);
    }
};

// After each focus event the controller asks whether the focus is a
// read-only document or a password field; either holds prediction off
// (LIMBO) until a focus event finds an editable field again.
TEST_F(PFAGTOverController, ReadOnlyFocusHoldsPredictionOff) {
    const int L = kLgkStateLimbo, U = kLgkStateUnknownContext;
    struct Step {
        const char *name;
        unsigned code;
        int readOnly, password;
        int state;
        const char *listAfterB;  // the list after typing "b"
    } steps[] = {
        {"an editable field", kFLTextControl, 0, 0, U, "bee|banana"},
        {"a read-only document", kFLTextControl, 1, 0, L, ""},
        {"a new window over it, still read-only", kFLWindow, 1, 0, L, ""},
        {"an editable field again", kFLTextControl, 0, 0, U, "bee|banana"},
        {"a password field", kFLPasswordField, 0, 1, L, ""},
        {"from the password field to a read-only control", kFLOtherControl, 1, 0, L, ""},
        {"a dialog with an editable field", kFLDialog, 0, 0, U, "bee|banana"},
    };
    LgkCtrlState &s = LgkCtrl_State();
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        focusReadOnly = step.readOnly;
        focusPassword = step.password;
        PFAGT_FocusListenerCallBack(step.code, nullptr, nullptr);
        advance(300);
        EXPECT_EQ(step.state, s.g_nState);
        EXPECT_EQ(step.readOnly, s.g_bInReadOnlyDocument);
        EXPECT_EQ(step.password, s.g_bInPasswordMode);
        ConMan_Clear();
        type(u"b");
        EXPECT_EQ(step.listAfterB, listWords());
    }
}

// The pointer over the list: hovering a row hilites it, pressing on it
// types that word, and the release there is not taken for a click in the
// host (the sentence's context stays). A click in the host throws the
// context away after the host had its time.
TEST_F(PFAGTOverController, PointerOnTheListAndInTheHost) {
    LgkCtrlState &s = LgkCtrl_State();
    type(u"b");
    ASSERT_EQ("bee|banana", listWords());
    ASSERT_EQ(1, PWL_IsVisible());
    // Desktop points at the middle of rows 0 and 1.
    int px[2], py[2];
    for (int row : {0, 1}) {
        int x = 0, y = 0, w = 0, h = 0, numberWidth = 0;
        ASSERT_EQ(1, PWL_GetWordDimensionsAt(row, &x, &y, &w, &h, &numberWidth));
        px[row] = 100 + x + w / 2, py[row] = 200 + y + h / 2;
    }

    // The pointer enters over row 0 and moves on to row 1.
    PFAGT_MouseMovedCallback(px[0], py[0], nullptr);
    PFAGT_MouseMovedCallback(px[1], py[1], nullptr);
    EXPECT_EQ(1, PWL_GetHiliteIndex());
    EXPECT_EQ(1, PWL_IsHilitedByMouse());

    sent.clear();
    PFAGT_MouseDownCallback(px[1], py[1], nullptr);
    EXPECT_EQ(std::vector<std::u16string>{u"anana "}, sent);
    const int stateAfterChoice = s.g_nState;
    // (The fake host does not report the insertion: the context keeps "b".)
    const std::u16string context = typedSoFar();
    ASSERT_FALSE(context.empty());
    PFAGT_MouseUpCallback(px[1], py[1], nullptr);
    EXPECT_EQ(50, waitedMs);
    EXPECT_EQ(stateAfterChoice, s.g_nState);
    EXPECT_EQ(context, typedSoFar()) << "the release on the list reached the controller";

    type(u" the c");
    ASSERT_EQ(context + u" the c", typedSoFar());
    PFAGT_MouseDownCallback(10, 10, nullptr);
    PFAGT_MouseUpCallback(10, 10, nullptr);
    EXPECT_EQ(100, waitedMs);
    EXPECT_EQ(u"", typedSoFar());
    EXPECT_EQ(kLgkStateUnknownContext, s.g_nState);
}

// Phonetic prediction switched on: once a vocabulary load has engaged the
// data folder's phonetic spelling data, a word typed as it sounds brings up
// the word meant.
TEST_F(PFAGTOverController, VocabularyLoadEngagesPhoneticPrediction) {
    ASSERT_NO_FATAL_FAILURE(WriteSpellingData());
    LgkCtrlState &s = LgkCtrl_State();
    s.g_bPhoneticPredictionEnabled = 1;  // phonetic prediction on
    s.g_bUseFlexibleSpelling = 0;        // which would offer "cat" for "kat" as well
    PFAGT_VocabDidLoad();
    type(u"kat");
    EXPECT_EQ("cat", listWords());

    // Switched off, the same word brings up nothing.
    ConMan_Clear();
    s.g_bPhoneticPredictionEnabled = 0;
    type(u"kat");
    EXPECT_EQ("", listWords());
    std::filesystem::remove(SpellingFile());
}

// ---- the vocabulary at start ----

class PFAGTStart : public TVXDictManFixture {
protected:
    void SetUp() override {
        TVXDictManFixture::SetUp();
        if (HasFatalFailure()) return;
        TVXDictMan_Unload();
        rec = Recorder{};
        rec.nowMs = 1000000;
        RunLoop_SetClock([] { return (double)rec.nowMs / 1000.0 + 1e-7; });
        PFAGTHooks hooks = RecordingHooks();
        PFAGT_SetHooks(&hooks);
        m_mru = m_folder.file("mru");
        ASSERT_EQ(0, mkdir(m_mru.c_str(), 0700));
        ASSERT_EQ(1, TVXDictMan_SetMruPath(TestWidePath(m_mru)));
    }
    void TearDown() override {
        MsgBoxScript_Remove();
        PFAGT_Reset();
        PFAGT_SetHooks(nullptr);
        RunLoop_SetClock(nullptr);
        TVXDictManFixture::TearDown();
    }
    int start() {
        return PFAGT_LoadVocabularyAtStart(TestWidePath(m_mru), TestWidePath(m_folder.path()));
    }
    std::string loaded() {
        const unsigned short *current = TVXDictMan_GetCurrentVocabPathName();
        return current != nullptr ? FixtureNarrow(current) : "";
    }
    static std::string asked() {
        std::string out;
        for (const MsgBoxAsked &a : MsgBoxScript_Asked())
            out += (out.empty() ? "" : " | ") + a.message.substr(0, a.message.find('\n'));
        return out;
    }
    std::string m_mru;
};

TEST_F(PFAGTStart, NoRecentVocabularyRunsTheNewUserWizard) {
    MsgBoxScript_Install(nullptr, 0, -1);
    for (int wizardResult : {1, 0}) {
        rec.calls.clear();
        rec.showNewUserResult = wizardResult;
        EXPECT_EQ(wizardResult, start());
        EXPECT_EQ(1u, rec.calls.size());
    }
    EXPECT_EQ("", asked());
}

TEST_F(PFAGTStart, RecentVocabularyThatIsGoneRunsTheNewUserWizard) {
    MsgBoxScript_Install(nullptr, 0, -1);
    ASSERT_EQ(1, TVXDictMan_WriteRecentlyOpenedVocabPathName(TestWidePath(path("gone.vxv"))));
    EXPECT_EQ(1, start());
    ASSERT_EQ(1u, rec.calls.size());
    EXPECT_NE(std::string::npos, rec.calls[0].find("showNewUser"));
}

TEST_F(PFAGTStart, GoodVocabularyIsLoadedAndTheWatchdogCleared) {
    MsgBoxScript_Install(nullptr, 0, -1);
    ASSERT_EQ(1, TVXDictMan_WriteRecentlyOpenedVocabPathName(TestWidePath(vocabPath())));
    EXPECT_EQ(1, start());
    EXPECT_EQ(vocabPath(), loaded());
    EXPECT_EQ(0, TVXDictMan_IsStartupFileWatchdogFlagSet());
    EXPECT_TRUE(rec.calls.empty());
    EXPECT_EQ("", asked());
}

// Word lists made after the load sort in the vocabulary's language.
TEST_F(PFAGTStart, LoadedVocabularySetsTheWordListsLanguage) {
    MsgBoxScript_Install(nullptr, 0, -1);
    WordListView_SetLanguage(reinterpret_cast<const unsigned short *>(u"EurFrench"));
    ASSERT_EQ(1, TVXDictMan_WriteRecentlyOpenedVocabPathName(TestWidePath(vocabPath())));
    EXPECT_EQ(1, start());
    EXPECT_EQ("en_US", WordListView_CurrentLocaleName().toStdString());
    WordListView_SetLanguage(nullptr);
}

TEST_F(PFAGTStart, VocabularyTheDesktopAskedToOpenWinsWhenItIsOne) {
    MsgBoxScript_Install(nullptr, 0, -1);
    ASSERT_TRUE(TestWriteFile(path("w.vxv"), TestReadFile(vocabPath())));
    ASSERT_TRUE(TestWriteFile(path("w.txt"), TestReadFile(vocabPath())));
    ASSERT_EQ(1, TVXDictMan_WriteRecentlyOpenedVocabPathName(TestWidePath(vocabPath())));
    const struct {
        std::string requested;
        std::string loads;
    } cases[] = {
        {path("w.vxv"), path("w.vxv")},
        {path("w.txt"), vocabPath()},     // not a vocabulary
        {path("gone.vxv"), vocabPath()},  // not there
        {"", vocabPath()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.requested);
        TVXDictMan_Unload();
        ASSERT_EQ(1, TVXDictMan_SetMruPath(TestWidePath(m_mru)));
        ASSERT_EQ(1, ToolbarController_OpenFile(TestWidePath(c.requested)));
        EXPECT_EQ(1, start());
        EXPECT_EQ(c.loads, loaded());
    }
}

TEST_F(PFAGTStart, UnreadableVocabularyAsksWhatToDo) {
    if (geteuid() == 0) GTEST_SKIP() << "the superuser reads any file";
    ASSERT_EQ(1, TVXDictMan_WriteRecentlyOpenedVocabPathName(TestWidePath(vocabPath())));
    ASSERT_EQ(0, chmod(vocabPath().c_str(), 0));
    const struct {
        int button;
        int result;
        const char *call;
    } cases[] = {{0, 1, "showNewUser"}, {1, 1, "openUser"}, {2, 0, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        rec.calls.clear();
        MsgBoxScriptAnswer answer{c.button, nullptr};
        MsgBoxScript_Install(&answer, 1, -1);
        EXPECT_EQ(c.result, start());
        EXPECT_EQ(1u, MsgBoxScript_Asked().size());
        EXPECT_EQ(c.call ? 1u : 0u, rec.calls.size());
        if (c.call != nullptr && !rec.calls.empty()) {
            EXPECT_NE(std::string::npos, rec.calls[0].find(c.call));
        }
        EXPECT_EQ("", loaded());
    }
    chmod(vocabPath().c_str(), 0600);
}

TEST_F(PFAGTStart, DamagedVocabularyWithAGoodBackupIsRestored) {
    const std::string good = TestReadFile(vocabPath());
    ASSERT_FALSE(good.empty());
    ASSERT_TRUE(TestWriteFile(path("v.vxb"), good));
    ASSERT_TRUE(TestWriteFile(vocabPath(), "not a vocabulary at all"));
    ASSERT_EQ(1, TVXDictMan_WriteRecentlyOpenedVocabPathName(TestWidePath(vocabPath())));
    MsgBoxScriptAnswer yes{0, nullptr};
    MsgBoxScript_Install(&yes, 1, -1);
    EXPECT_EQ(1, start());
    EXPECT_EQ(1u, MsgBoxScript_Asked().size());
    EXPECT_EQ(3, PFAGT_PendingPostInitTask());
    EXPECT_EQ(good, TestReadFile(vocabPath()));
    EXPECT_NE(0, access(path("v.vxb").c_str(), F_OK));
    // The restored file is opened once start-up is over.
    EXPECT_TRUE(rec.calls.empty());
    for (int i = 0; i < 10; ++i) {
        rec.nowMs += 10;
        RunLoop_RunInMode(nullptr, kRunLoopDefaultMode, 0, false);
    }
    ASSERT_EQ(1u, rec.calls.size());
    EXPECT_NE(std::string::npos, rec.calls[0].find("openVocab"));
    EXPECT_EQ(0, PFAGT_PendingPostInitTask());
}

TEST_F(PFAGTStart, DamagedVocabularyWithoutBackupOffersTheChoices) {
    ASSERT_TRUE(TestWriteFile(vocabPath(), "not a vocabulary at all"));
    ASSERT_EQ(1, TVXDictMan_WriteRecentlyOpenedVocabPathName(TestWidePath(vocabPath())));
    const struct {
        int button;
        int result;
        int task;
    } cases[] = {{0, 1, 1}, {1, 1, 2}, {2, 0, 0}, {-1, 1, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        MsgBoxScriptAnswer answer{c.button, nullptr};
        MsgBoxScript_Install(&answer, 1, -1);
        EXPECT_EQ(c.result, start());
        EXPECT_EQ(1u, MsgBoxScript_Asked().size());
        EXPECT_EQ(c.task, PFAGT_PendingPostInitTask());
        EXPECT_EQ("", loaded());
        PFAGT_Reset();
    }
}

TEST_F(PFAGTStart, WatchdogFlagAsksBeforeLoading) {
    ASSERT_EQ(1, TVXDictMan_WriteRecentlyOpenedVocabPathName(TestWidePath(vocabPath())));
    const struct {
        const char *name;
        std::vector<MsgBoxScriptAnswer> answers;
        int result;
        bool loads;
        size_t alerts;
    } cases[] = {
        {"yes loads", {{0, nullptr}}, 1, true, 1},
        // The load above left a backup: No offers it first, then the choices.
        {"no offers the backup, then the choices; quit ends",
         {{1, nullptr}, {1, nullptr}, {2, nullptr}},
         0,
         false,
         3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TVXDictMan_Unload();
        ASSERT_EQ(1, TVXDictMan_SetMruPath(TestWidePath(m_mru)));
        ASSERT_EQ(1, TVXDictMan_WriteStartupFileWatchdogFlag(1));
        MsgBoxScript_Install(c.answers.data(), (int)c.answers.size(), -1);
        EXPECT_EQ(c.result, start());
        EXPECT_EQ(c.alerts, MsgBoxScript_Asked().size());
        EXPECT_EQ(c.loads ? vocabPath() : "", loaded());
        EXPECT_EQ(0, TVXDictMan_IsStartupFileWatchdogFlagSet());
    }
}

// The splash panel is up during the load and only then: it comes down
// before any question (the watchdog's, the load's results') and is gone,
// released, whatever the outcome. The watchdog flag is set around the load.
TEST_F(PFAGTStart, SplashPanelCoversTheLoadOnly) {
    ASSERT_EQ(1, TVXDictMan_WriteRecentlyOpenedVocabPathName(TestWidePath(vocabPath())));
    // The panel's and the load's log: "show@N", "hide(release)@N",
    // "load(panel up, watchdog set)@N", N the alerts asked before.
    const char *const kLoad = "show@0 load(1,1)@0 hide(1)@0 ";
    const char *const kAskLoad = "show@1 load(1,1)@1 hide(1)@1 ";
    const char *const kDownAskLoad = "hide(1)@0 show@1 load(1,1)@1 hide(1)@1 ";
    const struct {
        const char *name;
        int watchdog, splashBefore, loadCode;  // loadCode -1: the real load
        std::vector<int> buttons;              // the answers, in order
        int result;
        size_t alerts;
        const char *splash;
    } cases[] = {
        {"loaded", 0, 0, -1, {}, 1, 0, kLoad},
        {"a panel already up serves the load", 0, 1, -1, {}, 1, 0, "load(1,1)@0 hide(1)@0 "},
        {"code 3: told, start goes on", 0, 0, 3, {0}, 1, 1, kLoad},
        {"code 4: told, start goes on", 0, 0, 4, {0}, 1, 1, kLoad},
        {"code 1: the choices, quit", 0, 0, 1, {2}, 0, 1, kLoad},
        {"code 2: the choices, new user", 0, 0, 2, {0}, 1, 1, kLoad},
        {"code 7: the choices, closed", 0, 0, 7, {}, 1, 1, kLoad},
        // The watchdog's question comes with the panel down.
        {"watchdog, yes: loads", 1, 1, -1, {0}, 1, 1, kDownAskLoad},
        {"watchdog, no: no load, no panel", 1, 1, -1, {1, 2}, 0, 2, "hide(1)@0 "},
        {"watchdog, yes, load fails: choices", 1, 0, 2, {0, 1}, 1, 2, kAskLoad},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TVXDictMan_Unload();
        ASSERT_EQ(1, TVXDictMan_SetMruPath(TestWidePath(m_mru)));
        // No backup: a failed load goes straight to the choices.
        unlink(path("v.vxb").c_str());
        ASSERT_EQ(1, TVXDictMan_WriteStartupFileWatchdogFlag(c.watchdog));
        rec.splash.clear();
        rec.splashShowing = c.splashBefore;
        rec.loadCode = c.loadCode;
        std::vector<MsgBoxScriptAnswer> answers;
        for (int button : c.buttons) answers.push_back({button, nullptr});
        MsgBoxScript_Install(answers.data(), (int)answers.size(), -1);
        EXPECT_EQ(c.result, start());
        EXPECT_EQ(c.splash, rec.splash);
        EXPECT_EQ(0, rec.splashShowing);
        EXPECT_EQ(c.alerts, MsgBoxScript_Asked().size()) << asked();
        EXPECT_EQ(0, TVXDictMan_IsStartupFileWatchdogFlagSet());
        PFAGT_Reset();
    }
}

// Every vocabulary load engages the phonetic spelling data of its language
// from the program's data folder, and the toolbar's topic-companion button
// follows them; a load that finds no data drops the earlier data and turns
// the button off.
TEST_F(PFAGTStart, VocabularyLoadEngagesThePhoneticData) {
    MsgBoxScript_Install(nullptr, 0, -1);
    ASSERT_EQ(1, Phon_Init());  // as the controller's start does
    ToolbarController toolbar;
    ASSERT_NO_FATAL_FAILURE(WriteSpellingData());
    ASSERT_EQ(1, TVXDictMan_WriteRecentlyOpenedVocabPathName(TestWidePath(vocabPath())));
    EXPECT_EQ(1, start());
    EXPECT_EQ(1, TVXDictMan_GetLangAndDialectCodes(nullptr));  // English: "en_std"
    EXPECT_EQ(1, Phon_IsAvailable());
    EXPECT_TRUE(toolbar.isButtonEnabled(kTBLCompanion));

    std::filesystem::remove(SpellingFile());
    TVXDictMan_Unload();
    EXPECT_EQ(1, start());
    EXPECT_EQ(0, Phon_IsAvailable());
    EXPECT_EQ(nullptr, Phon_GetLoaded());
    EXPECT_FALSE(toolbar.isButtonEnabled(kTBLCompanion));
    Phon_DeInit();
}

// ---- the toolbar's calls, as the program installs them ----

// The toolbar with the hooks the program installs (PFAGT_FillToolbarHooks),
// the input-method server over an input-source daemon that records the
// selections, and a vocabulary for the hot-key pane.
class PFAGTToolbar : public TVXDictManFixture {
protected:
    void SetUp() override {
        TVXDictManFixture::SetUp();
        if (HasFatalFailure()) return;
        selected.clear();
        current = "xkb:us::eng";
        static const IMSLInputSources sources = {
            [] { return 0; },
            [] {},
            [](std::vector<std::string> *names) {
                *names = {"xkb:us::eng", kIMSLEngineName};
                return 0;
            },
            [](std::string *name) {
                *name = current;
                return 0;
            },
            [](const char *name) {
                selected.push_back(name);
                current = name;
                return 0;
            },
        };
        IMSL_SetInputSources(&sources);
        ASSERT_EQ(1, IMSvr_Init());
        IMSrv_SetIMSelectionMode(1);
        ToolbarHooks hooks = ToolbarController_GetHooks();
        PFAGT_FillToolbarHooks(&hooks);
        ToolbarController_SetHooks(&hooks);
    }
    void TearDown() override {
        ToolbarController_SetHooks(nullptr);
        IMSvr_Deinit();
        IMSL_SetInputSources(nullptr);
        PlatPrefs_SetString(kPFAGTPrefsDomain, kDHKPrefsKey, nullptr);
        DHK_SetText(nullptr);
        TVXDictManFixture::TearDown();
    }
    static std::string stored() {
        std::string text;
        return PlatPrefs_GetString(kPFAGTPrefsDomain, kDHKPrefsKey, &text) ? text : "<none>";
    }
    static inline std::vector<std::string> selected;  // engines the daemon was asked for
    static inline std::string current;                // the selected engine
    TestPortFolder m_ports;
};

// Turning word prediction on at the toolbar selects our input method;
// turning it off selects nothing.
TEST_F(PFAGTToolbar, WordsButtonSelectsOurInputMethod) {
    ToolbarController toolbar;
    toolbar.button(kTBLWords)->click();
    ASSERT_TRUE(toolbar.getButtonState(kTBLWords));
    EXPECT_EQ((std::vector<std::string>{kIMSLEngineName}), selected);
    toolbar.button(kTBLWords)->click();
    ASSERT_FALSE(toolbar.getButtonState(kTBLWords));
    EXPECT_EQ(1u, selected.size());
}

// The dictation keys: read from the preferences when the toolbar starts,
// shown in the hot-key pane, posted by the dictation button, and a new
// choice made in the pane kept when the program quits or the toolbar
// window closes.
TEST_F(PFAGTToolbar, DictationKeysAreLoadedShownAndKept) {
    ASSERT_EQ(0, PlatPrefs_SetString(kPFAGTPrefsDomain, kDHKPrefsKey, "371370371370"));
    ToolbarController toolbar;
    HotKeysSettingModel pane(HotKeysSettingModel::LocalizedTexts());
    pane.Load();
    EXPECT_EQ(3, pane.GetDictationItem());  // left Command twice
    const ToolbarHooks hooks = ToolbarController_GetHooks();
    ASSERT_NE(nullptr, hooks.dictationKeySequence);
    const char *keys = hooks.dictationKeySequence();
    ASSERT_NE(nullptr, keys);
    // Pairs of key code (0x37, left Command) and 'd' down or 'u' up.
    EXPECT_EQ(std::string("7d7u7d7u"), std::string(keys));

    // Function twice, chosen in the pane; the program quits from its menu.
    pane.SelectDictationItem(1);
    ASSERT_TRUE(pane.Ok());
    EXPECT_EQ(1, ToolbarController_ShouldTerminate());
    EXPECT_EQ("3F13F03F13F0", stored());

    // Control twice; the toolbar window is closed.
    pane.SelectDictationItem(0);
    ASSERT_TRUE(pane.Ok());
    toolbar.close();
    EXPECT_EQ("3B13B03B13B0", stored());
}

// ---- exam from the command line ----

class PFAGTExam : public AgentClock {
protected:
    static void ClearLock() {
        KXR_BeginEditing();
        KXR_ClearAll();
        KXR_EndEditing();
    }
    void SetUp() override {
        AgentClock::SetUp();
        m_key = kExamMarkerBaseKey ^ 0x5A5A0000 ^ (int)getpid();
        ExamMode_SetMarkerKeyForTests(m_key);
        KXR_SetLocked(0);
        ClearLock();
        const char *kxr = PFAGT_GetKxrFilePathName();
        ASSERT_NE(nullptr, kxr);
        m_kxr = kxr;
        // The lock file lives in the vocabulary folder.
        std::string folder = m_kxr.substr(0, m_kxr.rfind('/'));
        std::filesystem::create_directories(folder);
        unlink(m_kxr.c_str());
    }
    void TearDown() override {
        ExamMode_MarkerRemove(m_key);
        ExamMode_SetMarkerKeyForTests(0);
        KXR_SetLocked(0);
        ClearLock();
        unlink(m_kxr.c_str());
        AgentClock::TearDown();
    }
    std::string m_kxr;
    int m_key = 0;
};

TEST_F(PFAGTExam, CommandLineHoursLockAllButOneFeature) {
    PFAGT_StartLockMode(2.5);
    EXPECT_EQ(1, KXR_IsLocked());
    EXPECT_TRUE(ExamMode::lockedSinceCurrentBoot());
    EXPECT_EQ(1, rec.lockChecks);
    for (int id = 1; id <= 15; ++id) {
        SCOPED_TRACE(id);
        EXPECT_EQ(id == 13 ? 1 : 0, KXR_IsAllowed(id) ? 1 : 0);
    }
    int d, h, m, sec;
    double remain = KXR_TimeRemain(&d, &h, &m, &sec);
    EXPECT_NEAR(2.5 * 3600, remain, 5);
}

TEST_F(PFAGTExam, NoHoursOrOutOfRangeLeaveTheLockOff) {
    for (double hours : {-1.0, 0.0, 168.0, 500.0}) {
        SCOPED_TRACE(hours);
        PFAGT_StartLockMode(hours);
        EXPECT_EQ(0, KXR_IsLocked());
        EXPECT_FALSE(ExamMode::lockedSinceCurrentBoot());
        EXPECT_EQ(0, rec.lockChecks);
    }
}

TEST_F(PFAGTExam, ExistingLockFileKeepsItsFeatures) {
    KXR_BeginEditing();
    KXR_SetAllowed(3, 1);
    KXR_SetAllowed(5, 0);
    KXR_EndEditing();
    ASSERT_EQ(1, PFAGT_SaveLockModeSettings());
    ClearLock();
    PFAGT_StartLockMode(1.0);
    EXPECT_EQ(1, KXR_IsLocked());
    EXPECT_EQ(1, KXR_IsAllowed(3) ? 1 : 0);
    EXPECT_EQ(0, KXR_IsAllowed(5) ? 1 : 0);
    // A later start in the same boot reloads the lock from its file.
    ASSERT_EQ(1, PFAGT_SaveLockModeSettings());
    KXR_SetLocked(0);
    ClearLock();
    PFAGT_StartLockMode(-1.0);
    EXPECT_EQ(1, KXR_IsLocked());
    EXPECT_EQ(1, KXR_IsAllowed(3) ? 1 : 0);
}

}  // namespace
