// The platform agent: start order, vocabulary at start, lock mode at start,
// focus / caret / mouse events and the timers that debounce them.
#include "controller/PFAGT.h"

#include <algorithm>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

#include <QString>

#include "MapCommon/CFSFunctions.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/LocStr.h"
#include "MapCommon/MOP.h"
#include "MapCommon/PList.h"
#include "MapCommon/msgbox/MsgBox.h"
#include "controller/LgkCtrl.h"
#include "controller/PDFViewerLink.h"
#include "controller/VarnelInterface.h"
#include "controller/agent/PFAGTServices.h"
#include "controller/lockmode/KXR.h"
#include "controller/settings/LgkCtrlSettingTable.h"
#include "controller/speech/TVXTTS.h"
#include "host/FocusListener.h"
#include "host/IMSL.h"
#include "host/IMSvr.h"
#include "host/MouseEventTap.h"
#include "host/TNF.h"
#include "platform/PlatPrefs.h"
#include "platform/RunLoop.h"
#include "platform/qt/PlatScreens.h"
#include "prediction/Phon.h"
#include "store/STTP.h"
#include "store/TVXDictManFile.h"
#include "store/TVXDictManProps.h"
#include "ui/logic/DictationHotkey.h"
#include "ui/logic/PredWordList.h"
#include "ui/widgets/ExamMode.h"
#include "ui/widgets/OptionsMenu.h"
#include "ui/widgets/Splash.h"
#include "ui/widgets/ToolbarController.h"
#include "ui/widgets/WordListView.h"

namespace {

// Debounce delays of the event flow, in seconds.
constexpr double kNewWindowDelay = 0.05;
constexpr double kFocusChangeDelay = 0.08;
// An application switch waits this long more before the focus change is
// looked at (the host needs the time to settle its focus).
constexpr double kAppSwitchSettle = 0.1;
constexpr double kReadMenuDelay = 0.5;
constexpr double kSelImeDelay = 1.0;
constexpr double kSelImeMinSpacing = 3.0;
// A selection the daemon could not show at once is looked at again this
// much later, once the daemon has settled it.
constexpr double kSelImeSettle = kIMSLSelectSettleMs / 1000.0;
constexpr double kMainTimerInterval = 0.1;
constexpr double kPostInitDelay = 0.05;
// After a click in another program: its time to move the caret before the
// input method is asked for it, and the topic companion's time to take a
// navigator's focus, in milliseconds.
constexpr int kMouseUpSettleMs = 50;
// The toolbar's topic-companion button.
constexpr int kCompanionButton = 5;
// The toolbar's place when none is recorded: this far from the left and
// from the bottom of the main screen's usable area.
constexpr int kToolbarDefaultInset = 100;

// The user default that backs up the most-recently-used file.
constexpr const char *kMruDefault = "tavix_mru";

struct AgentState {
    PFAGTHooks hooks{};
    bool initialized = false;
    RunLoopTimer *newWindowTimer = nullptr;
    RunLoopTimer *focusChangeTimer = nullptr;
    RunLoopTimer *readMenuTimer = nullptr;
    RunLoopTimer *selImeTimer = nullptr;
    RunLoopTimer *selImeConfirmTimer = nullptr;
    RunLoopTimer *pollTimer = nullptr;
    RunLoopTimer *postInitTimer = nullptr;
    int caretVisible = 0;
    int tavixProcess = 0;
    int excludedProcess = 0;
    int excludedControl = 0;
    int activeDialog = 0;
    int mouseState = 0;
    int trackingMenu = 0;
    int pressOnList = 0;  // the last press was on the shown list
    int screenLocked = 0;
    std::u16string menuTitle;
    double lastSelImeArm = -1.0e9;
    int postInitTask = 0;
    std::u16string postInitPath;
    bool quitRequested = false;
};

AgentState s;

// The data folder, the topic companion's: its language folders ("en_std",
// ...) hold the phonetic spelling data and the keyword extraction's lists.
// Empty when unknown.
std::string DataFolder() {
    char folder[1024];
    return VLIF_GetDataFolder(folder, sizeof folder) ? std::string(folder) : std::string();
}

std::string Narrow(const unsigned short *text) {
    if (text == nullptr) return std::string();
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(text)).toStdString();
}

std::u16string Wide(const std::string &text) {
    return QString::fromStdString(text).toStdU16String();
}

const unsigned short *W(const std::u16string &text) {
    return reinterpret_cast<const unsigned short *>(text.c_str());
}

// ---- hooks with their real defaults ----

int HkNewWindowActivation(unsigned a, unsigned b, unsigned c) {
    return s.hooks.newWindowActivation ? s.hooks.newWindowActivation(a, b, c)
                                       : LgkCtrl_NewWindowActivation(a, b, c);
}
int HkFocusChange(unsigned a, unsigned b) {
    return s.hooks.focusChange ? s.hooks.focusChange(a, b) : LgkCtrl_FocusChange(a, b);
}
int HkTargetMenuOpened() {
    return s.hooks.targetMenuOpened ? s.hooks.targetMenuOpened() : LgkCtrl_TargetMenuOpened();
}
int HkTargetCommand() {
    return s.hooks.targetCommand ? s.hooks.targetCommand() : LgkCtrl_TargetCommand();
}
int HkMouseButtonEvent(unsigned flags) {
    return s.hooks.mouseButtonEvent ? s.hooks.mouseButtonEvent(flags)
                                    : LgkCtrl_MouseButtonEvent(flags);
}
int HkMenuHighlightChange(const unsigned short *title) {
    return s.hooks.menuHighlightChange ? s.hooks.menuHighlightChange(title)
                                       : LgkCtrl_MenuHighlightChange(title);
}
int HkMainTimerTick() {
    return s.hooks.mainTimerTick ? s.hooks.mainTimerTick() : LgkCtrl_MainTimerTick();
}
int HkIsReadModeOn() {
    return s.hooks.isReadModeOn ? s.hooks.isReadModeOn() : LgkCtrl_IsReadModeOn();
}
int HkIsSelfFrontMost() {
    return s.hooks.isSelfFrontMost ? s.hooks.isSelfFrontMost() : FL_IsSelfFrontMost();
}
int HkIsCurrentFocusMenu() {
    return s.hooks.isCurrentFocusMenu ? s.hooks.isCurrentFocusMenu() : FL_IsCurrentFocusMenu();
}
int HkIsCaretLikelyVisible() {
    return s.hooks.isCaretLikelyVisible ? s.hooks.isCaretLikelyVisible()
                                        : FL_IsCaretLikelyVisible();
}
int HkFrontProcessName(char *buffer, int size) {
    return s.hooks.frontProcessName ? s.hooks.frontProcessName(buffer, size)
                                    : MOP_GetFrontProcessName(buffer, size);
}
int HkUpdateCaretPos() {
    return s.hooks.updateCaretPos ? s.hooks.updateCaretPos() : IMSvr_UpdateCaretPos(0);
}
int HkImslIsAuto() { return s.hooks.imslIsAuto ? s.hooks.imslIsAuto() : IMSL_IsAuto(); }
int HkImslIsInModal() { return s.hooks.imslIsInModal ? s.hooks.imslIsInModal() : IMSL_IsInModal(); }
int HkImslSelect() { return s.hooks.imslSelect ? s.hooks.imslSelect() : IMSL_Select(); }
int HkImslConfirm() { return s.hooks.imslConfirm ? s.hooks.imslConfirm() : IMSL_ConfirmSelected(); }
int HkShowNewUser() { return s.hooks.showNewUser ? s.hooks.showNewUser() : OMCtrl_ShowNewUser(); }
int HkNewUser() { return s.hooks.newUser ? s.hooks.newUser() : OMCtrl_NewUser(); }
int HkOpenUser() { return s.hooks.openUser ? s.hooks.openUser() : OMCtrl_OpenUser(); }
int HkOpenVocab(const unsigned short *path) {
    if (s.hooks.openVocab) return s.hooks.openVocab(path);
    return OMCtrl_OpenVocab(QString::fromUtf16(reinterpret_cast<const char16_t *>(path)));
}
void HkCheckForLockMode() {
    if (s.hooks.checkForLockMode) {
        s.hooks.checkForLockMode();
    } else if (ToolbarController *toolbar = ToolbarController::current()) {
        toolbar->checkForLockMode();
    }
}
int HkSplashShow() { return s.hooks.splashShow ? s.hooks.splashShow() : Splash_Show(); }
void HkSplashHide(int release) {
    if (s.hooks.splashHide)
        s.hooks.splashHide(release);
    else
        Splash_Hide(release);
}
int HkSplashIsShowing() {
    return s.hooks.splashIsShowing ? s.hooks.splashIsShowing() : Splash_IsShowing();
}
int HkLoadVocabulary(const unsigned short *path, const unsigned short *dictionaryFolder) {
    return s.hooks.loadVocabulary ? s.hooks.loadVocabulary(path, dictionaryFolder)
                                  : TVXDictMan_Load(path, dictionaryFolder);
}
int HkListMouseMoved(int x, int y) {
    return s.hooks.listMouseMoved ? s.hooks.listMouseMoved(x, y) : PWL_MouseMoved(x, y);
}
int HkListMouseClicked(int x, int y) {
    return s.hooks.listMouseClicked ? s.hooks.listMouseClicked(x, y) : PWL_MouseClicked(x, y);
}
int HkListIsVisible() { return s.hooks.listIsVisible ? s.hooks.listIsVisible() : PWL_IsVisible(); }
int HkListIsPointIn(int x, int y) {
    return s.hooks.listIsPointIn ? s.hooks.listIsPointIn(x, y) : PWL_IsPointInListView(x, y);
}
int HkToolbarFrame(int *x, int *y, int *w, int *h) {
    if (s.hooks.toolbarFrame) return s.hooks.toolbarFrame(x, y, w, h);
    ToolbarController *toolbar = ToolbarController::current();
    // A hidden or minimised toolbar cannot be clicked: its old place is the
    // host's again.
    if (toolbar == nullptr || !toolbar->isToolbarVisible() || toolbar->isMiniaturized()) return 0;
    PlatScreenRect frame = toolbar->getFrame();
    *x = frame.x, *y = frame.y, *w = frame.w, *h = frame.h;
    return 1;
}
int HkCompanionIsFrontMost() {
    return s.hooks.companionIsFrontMost ? s.hooks.companionIsFrontMost() : VLIF_IsFrontMost();
}
int HkHasActiveTextNavigator() {
    return s.hooks.hasActiveTextNavigator ? s.hooks.hasActiveTextNavigator()
                                          : LgkCtrl_HasActiveTextNavigator();
}
void HkPauseMs(int ms) {
    if (s.hooks.pauseMs)
        s.hooks.pauseMs(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- timers ----

void Arm(RunLoopTimer *timer, double delay) {
    if (timer != nullptr) RunLoop_SetTimerNextFire(timer, delay);
}

void CaretVisibleOrLikely(int *visible) {
    *visible = (s.caretVisible || HkIsCaretLikelyVisible()) ? 1 : 0;
}

void NewWindowTimerFired(RunLoopTimer *, void *) {
    const int reading = HkIsReadModeOn();
    if (!reading && !HkIsSelfFrontMost()) HkUpdateCaretPos();
    HkNewWindowActivation(s.tavixProcess, s.activeDialog, s.excludedProcess);
    if (HkIsReadModeOn()) {
        // A window of the application being read: reading goes on, and the
        // focus is looked at once it has ended (as for a focus change).
        Arm(s.focusChangeTimer, kFocusChangeDelay);
        return;
    }
    if (reading && !HkIsSelfFrontMost()) HkUpdateCaretPos();
    int visible = 0;
    CaretVisibleOrLikely(&visible);
    HkFocusChange(visible, !visible);
}

void FocusChangeTimerFired(RunLoopTimer *, void *) {
    if (HkIsCurrentFocusMenu()) return;
    if (HkIsReadModeOn()) {
        // The host being read reports focus changes as its selection moves
        // and as a grabbed key takes its focus and gives it back. Looking
        // at them costs it several requests each, which would hold the next
        // word and the Esc key as long as it takes to answer, and read mode
        // needs none of them: the focus is looked at once reading has ended.
        Arm(s.focusChangeTimer, kFocusChangeDelay);
        return;
    }
    if (!HkIsSelfFrontMost()) HkUpdateCaretPos();
    // The password field is reported by the focus listener itself (code 17);
    // nothing more to read here.
    int visible = 0;
    CaretVisibleOrLikely(&visible);
    HkFocusChange(visible, s.excludedControl);
}

void ReadMenuTimerFired(RunLoopTimer *, void *) {
    std::u16string title = s.menuTitle;
    s.menuTitle.clear();
    HkMenuHighlightChange(W(title));
}

void SelImeTimerFired(RunLoopTimer *, void *) {
    if (!HkImslSelect()) Arm(s.selImeConfirmTimer, kSelImeSettle);
}

void SelImeConfirmTimerFired(RunLoopTimer *, void *) { HkImslConfirm(); }

void PollTimerFired(RunLoopTimer *, void *) { HkMainTimerTick(); }

// The host's text or caret changed: the tick reads the caret again.
void CaretChangedCallBack(void *) { LgkCtrl_HostCaretChanged(); }

void PostInitTimerFired(RunLoopTimer *timer, void *) {
    if (timer == s.postInitTimer) RunLoop_DisposeTimer(&s.postInitTimer);
    int task = s.postInitTask;
    s.postInitTask = 0;
    std::u16string path = s.postInitPath;
    s.postInitPath.clear();
    switch (task) {
        case 1:
            HkNewUser();
            break;
        case 2:
            HkOpenUser();
            break;
        case 3:
            if (!path.empty()) HkOpenVocab(W(path));
            break;
        default:
            break;
    }
}

RunLoopTimer *AddIdleTimer(RunLoopTimerFunc fn, const char *failure) {
    RunLoopTimer *t = RunLoop_AddTimer(nullptr, kRunLoopDefaultMode, kRunLoopForever,
                                       kRunLoopForever, fn, nullptr);
    if (t == nullptr) Dbg1("%s", failure);
    return t;
}

int InstallPostInitTimer() {
    RunLoop_DisposeTimer(&s.postInitTimer);
    s.postInitTimer = RunLoop_AddTimer(nullptr, kRunLoopDefaultMode, kPostInitDelay,
                                       kRunLoopForever, PostInitTimerFired, nullptr);
    return s.postInitTimer != nullptr;
}

std::string Loc(const char *key) { return LocStr_Get("Localizable", key, key); }

bool FileExists(const std::string &path) {
    return !path.empty() && access(path.c_str(), F_OK) == 0;
}

bool FileReadable(const std::string &path) { return access(path.c_str(), R_OK) == 0; }

std::u16string MruFromDefaults() {
    std::string value;
    if (!PlatPrefs_GetString(kPFAGTPrefsDomain, kMruDefault, &value) || value.empty()) return {};
    return Wide(value);
}

std::u16string RecentPath() {
    const unsigned short *p = TVXDictMan_GetRecentlyOpenedVocabPathName();
    if (p != nullptr && p[0] != 0) return std::u16string(reinterpret_cast<const char16_t *>(p));
    return {};
}

// New User / Open User / Quit over the alert text; 0 quit, else the chosen
// task (1, 2) or -1 for none.
int AskNewOpenQuit(const std::string &message, const char *details) {
    std::string newUser = Loc("New User...");
    std::string openUser = Loc("Open User...");
    std::string quit = Loc("Quit");
    int button = MsgBox_Show(message.c_str(), details != nullptr ? Loc(details).c_str() : "",
                             nullptr, 0, newUser.c_str(), openUser.c_str(), quit.c_str(), nullptr);
    if (button == 2) return 0;
    if (button == 1) return 2;
    if (button == 0) return 1;
    return -1;
}

}  // namespace

void PFAGT_SetHooks(const PFAGTHooks *hooks) { s.hooks = hooks != nullptr ? *hooks : PFAGTHooks{}; }

// ---- the toolbar's calls into the platform ----

namespace {

void SelectInputMethod() {
    if (!IMSvr_SelectTVXIM()) Dbg1("PFAGT > the input method is not selected (yet).\n");
}

// The parsed sequence, pairs of key code and 'd' or 'u', zero-ended.
const char *DictationKeySequence() {
    return reinterpret_cast<const char *>(DHK_GetCurrent(nullptr));
}

void SaveDictationHotkey() {
    if (DHK_Save() != 0) Dbg1("[Failed] PFAGT > can not save the dictation key sequence.\n");
}

}  // namespace

void PFAGT_FillToolbarHooks(ToolbarHooks *hooks) {
    if (hooks == nullptr) return;
    hooks->selectInputMethod = SelectInputMethod;
    hooks->dictationKeySequence = DictationKeySequence;
    hooks->loadDictationHotkey = DHK_Load;
    hooks->saveDictationHotkey = SaveDictationHotkey;
}

unsigned char PFAGT_IsInitialized() { return s.initialized ? 1 : 0; }

int PFAGT_IsExcludedProcessName(const char *name) {
    if (name == nullptr) return 0;
    for (const char *excluded : {"ZETTREL", "Xcode", "AdobeReader"}) {
        if (std::strcmp(name, excluded) == 0) return 1;
    }
    return 0;
}

int PFAGT_InstallTimers() {
    if (s.newWindowTimer == nullptr)
        s.newWindowTimer =
            AddIdleTimer(NewWindowTimerFired,
                         "[Failed] PFAGT_Init: can not install new window notification timer.\n");
    if (s.focusChangeTimer == nullptr)
        s.focusChangeTimer =
            AddIdleTimer(FocusChangeTimerFired,
                         "[Failed] PFAGT_Init: can not install focus change notification timer.\n");
    if (s.readMenuTimer == nullptr)
        s.readMenuTimer = AddIdleTimer(ReadMenuTimerFired,
                                       "[Failed] PFAGT_Init: can not install read menu timer.\n");
    if (s.selImeTimer == nullptr)
        s.selImeTimer =
            AddIdleTimer(SelImeTimerFired,
                         "[Failed] PFAGT_Init: can not install input method selection timer.\n");
    if (s.selImeConfirmTimer == nullptr)
        s.selImeConfirmTimer =
            AddIdleTimer(SelImeConfirmTimerFired,
                         "[Failed] PFAGT_Init: can not install input method confirmation timer.\n");
    if (s.pollTimer == nullptr) {
        s.pollTimer = RunLoop_AddTimer(nullptr, kRunLoopDefaultMode, kMainTimerInterval,
                                       kMainTimerInterval, PollTimerFired, nullptr);
        if (s.pollTimer == nullptr)
            Dbg1(
                "[Failed] PFAGT_InstallPollLgkCtrlTimer: can not install a timer for "
                "polling logic controller.\n");
    }
    return s.newWindowTimer && s.focusChangeTimer && s.readMenuTimer && s.selImeTimer &&
           s.selImeConfirmTimer && s.pollTimer;
}

void PFAGT_ReportNewWindowWithDelay() {
    if (s.focusChangeTimer != nullptr) {
        RunLoop_SetTimerNextFire(s.focusChangeTimer, kRunLoopForever);
        s.excludedControl = 0;
    }
    Arm(s.newWindowTimer, kNewWindowDelay);
}

void PFAGT_ReadMenuWithDelay(const unsigned short *title) {
    if (s.readMenuTimer == nullptr || title == nullptr) return;
    std::u16string t(reinterpret_cast<const char16_t *>(title));
    if (t.size() > 255) t.resize(255);
    s.menuTitle = t;
    Arm(s.readMenuTimer, kReadMenuDelay);
}

void PFAGT_FocusListenerCallBack(unsigned code, const unsigned short *text, void *) {
    s.tavixProcess = HkIsSelfFrontMost() ? 1 : 0;
    char name[256] = {0};
    if (!HkFrontProcessName(name, sizeof name)) name[0] = 0;

    if (!s.trackingMenu && !s.tavixProcess && HkImslIsAuto() && code != kFLSmallWindow &&
        code != kFLMenuBegan && !HkImslIsInModal() && s.selImeTimer != nullptr) {
        double now = std::floor(RunLoop_Now());
        if (now - s.lastSelImeArm >= kSelImeMinSpacing) {
            Arm(s.selImeTimer, kSelImeDelay);
            s.lastSelImeArm = now;
        }
    }

    switch (code) {
        case kFLFrontAppChanged:
            if (s.trackingMenu) break;
            if (name[0] != 0) s.excludedProcess = PFAGT_IsExcludedProcessName(name);
            s.excludedControl = 0;
            PFAGT_ReportNewWindowWithDelay();
            // Instead of blocking the main thread for the settle time, the
            // focus change waits that much longer.
            Arm(s.focusChangeTimer, kAppSwitchSettle + kFocusChangeDelay);
            break;
        case kFLWindow:
        case kFLWindow + 1:
        case kFLDialog:
        case kFLDialog + 1:
            if (s.trackingMenu) break;
            s.excludedControl = 0;
            s.activeDialog = (code == kFLDialog || code == kFLDialog + 1) ? 1 : 0;
            PFAGT_ReportNewWindowWithDelay();
            break;
        case kFLTextControl:
        case kFLPasswordField:
            if (s.trackingMenu) break;
            s.excludedControl = std::strcmp(name, "AdobeReader") == 0 ? 1 : 0;
            Arm(s.focusChangeTimer, kFocusChangeDelay);
            break;
        case kFLOtherControl:
            if (s.trackingMenu) break;
            s.excludedControl = 1;
            Arm(s.focusChangeTimer, kFocusChangeDelay);
            break;
        case kFLMenuBegan:
            s.trackingMenu = 1;
            if (s.focusChangeTimer != nullptr)
                RunLoop_SetTimerNextFire(s.focusChangeTimer, kRunLoopForever);
            s.excludedControl = 0;
            HkTargetMenuOpened();
            break;
        case kFLMenuEnded:
            s.trackingMenu = 0;
            HkTargetCommand();
            break;
        case kFLPopUpItemHighlighted:
        case kFLMenuBarItemHighlighted:
            if (s.trackingMenu && text != nullptr) PFAGT_ReadMenuWithDelay(text);
            break;
        case kFLScreenLocked:
            s.screenLocked = 1;
            break;
        case kFLScreenUnlocked:
            s.screenLocked = 0;
            break;
        default:
            break;
    }
}

void PFAGT_CaretVisibilityChanged(int visible, void *) {
    int v = visible ? 1 : 0;
    // Hidden is also how the input method reports a client it serves
    // nothing in (one nobody can read): its focus is looked at even when
    // the caret was hidden already, so that the list of the application
    // before does not stay on screen over it.
    if (v != s.caretVisible || !v) Arm(s.focusChangeTimer, kFocusChangeDelay);
    s.caretVisible = v;
    Dbg1("PFAGT_CaretVisibilityChanged > Caret is %s\n", v ? "visible" : "hidden");
}

void PFAGT_MouseButtonInEditorCallback(int down, void *) {
    if (HkIsCurrentFocusMenu()) return;
    if (down) {
        s.mouseState = 1;
    } else if (s.mouseState != 0) {
        s.mouseState = 2;
    } else {
        HkMouseButtonEvent(1);
        s.mouseState = 2;
    }
}

void PFAGT_MouseMovedCallback(int x, int y, void *) { HkListMouseMoved(x, y); }

void PFAGT_MouseDownCallback(int x, int y, void *) {
    s.mouseState = 0;
    s.pressOnList = HkListIsVisible() && HkListIsPointIn(x, y) ? 1 : 0;
    HkListMouseClicked(x, y);
}

namespace {

// Edges included: the toolbar's frame with its outer row and column.
bool onToolbar(int x, int y) {
    int x0 = 0, y0 = 0, w = 0, h = 0;
    if (!HkToolbarFrame(&x0, &y0, &w, &h)) return false;
    return x0 <= x && x <= x0 + w && y0 <= y && y <= y0 + h;
}

}  // namespace

void PFAGT_MouseUpCallback(int x, int y, void *) {
    if (HkIsCurrentFocusMenu()) return;
    if (!HkIsSelfFrontMost()) {
        // The host moves its caret on the click; the main thread waits for
        // it so that no keystroke reaches the controller before the click.
        HkPauseMs(kMouseUpSettleMs);
        HkUpdateCaretPos();
    }
    if (s.mouseState == 1) {
        HkMouseButtonEvent(1);
        return;
    }
    // Releases on our own windows are not the host's clicks.
    if (onToolbar(x, y)) return;
    // A choice by the pointer empties the list, which then leaves the
    // screen before the button is released: the press tells where it was.
    const int pressOnList = s.pressOnList;
    s.pressOnList = 0;
    if (pressOnList || (HkListIsVisible() && HkListIsPointIn(x, y))) return;
    unsigned flags = 0;
    if (HkCompanionIsFrontMost()) {
        HkPauseMs(kMouseUpSettleMs);
        if (!HkHasActiveTextNavigator()) flags = 2;
    }
    HkMouseButtonEvent(flags);
}

int PFAGT_StartMouseListener() {
    // The listener's start may fail (no desktop): start-up goes on without
    // it, and the callbacks are kept for a later start.
    int listening = MET_Init() || MET_IsInitialized();
    MET_SetMouseMoveCallback(PFAGT_MouseMovedCallback, nullptr);
    MET_SetMouseDownCallback(PFAGT_MouseDownCallback, nullptr);
    MET_SetMouseUpCallback(PFAGT_MouseUpCallback, nullptr);
    return listening ? 1 : 0;
}

PFAGTEventState PFAGT_GetEventState() {
    return PFAGTEventState{s.excludedProcess, s.excludedControl, s.activeDialog, s.trackingMenu,
                           s.screenLocked,    s.mouseState,      s.caretVisible};
}

unsigned char PFAGT_IsScreenLocked() { return s.screenLocked ? 1 : 0; }

// ---- vocabulary at start ----

int PFAGT_PendingPostInitTask() { return s.postInitTask; }

int PFAGT_FileProblemOnStartup(const unsigned short *path, const unsigned short *message) {
    RunLoop_DisposeTimer(&s.postInitTimer);
    if (path == nullptr) return 0;
    std::string text = (message != nullptr && message[0] != 0) ? Narrow(message) : Loc("File20");
    text += "\n" + Narrow(path);

    std::u16string vocab(reinterpret_cast<const char16_t *>(path));
    std::u16string backup = vocab;
    size_t dot = backup.find_last_of(u'.');
    size_t slash = backup.find_last_of(u'/');
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash))
        backup.resize(dot);
    backup += u".vxb";

    if (CFS_IsFileSigAndVerOKW(W(backup), "Tavix", 130)) {
        int yes = MsgBox_Show(text.c_str(), Loc("File17").c_str(), nullptr, 0, Loc("Yes").c_str(),
                              Loc("No").c_str(), nullptr) == 0;
        if (yes) {
            if (CFS_DeleteFileW(path) && CFS_RenameFileW(W(backup), path)) {
                s.postInitPath = vocab;
                s.postInitTask = 3;
                return InstallPostInitTimer();
            }
            MsgBox_Ok("File21", nullptr);
        }
    }
    std::string problem = Loc("File20") + "\n" + Narrow(path);
    int choice = AskNewOpenQuit(problem, nullptr);
    if (choice == 0) return 0;
    if (choice < 0) return 1;
    s.postInitTask = choice;
    return InstallPostInitTimer();
}

int PFAGT_LoadVocabularyAtStart(const unsigned short *vocabFolder,
                                const unsigned short *dictionaryFolder) {
    if (vocabFolder == nullptr || !TVXDictMan_SetMruPath(vocabFolder)) {
        Dbg1("[Failed] PFAGT_Init: can not retrieve mru file path.\n");
        return 0;
    }
    std::u16string candidate = RecentPath();
    if (candidate.empty()) {
        candidate = MruFromDefaults();
        if (candidate.empty()) return HkShowNewUser();
        Dbg1("PFAGT_Init > mru vocab path name retrieved from the user defaults.\n");
    }
    std::string narrowCandidate = QString::fromStdU16String(candidate).toStdString();
    if (!FileExists(narrowCandidate)) {
        Dbg1(
            "PFAGT_Init > mru vocab path name retrieved but the actual vocab file does "
            "not exist.\n");
        return HkShowNewUser();
    }
    if (!FileReadable(narrowCandidate)) {
        Dbg1(
            "[Failed] PFAGT_Init > vocab file exists but is not readable (likely a "
            "permission issue).\n");
        int choice = AskNewOpenQuit(Loc("File10"), "File24");
        if (choice == 0) {
            s.quitRequested = true;
            return 0;
        }
        if (choice == 2) {
            // Open User at once with its panel; its result decides.
            return HkOpenUser();
        }
        return HkShowNewUser();
    }

    // A vocabulary the desktop asked the program to open wins over the
    // most-recently-used one when it is one and exists.
    std::u16string path = candidate;
    const unsigned short *requested = ToolbarController_GetOpenVocabPath();
    if (requested != nullptr && requested[0] != 0) {
        std::string asked = Narrow(requested);
        std::string ext = asked.size() > 4 ? asked.substr(asked.size() - 4) : std::string();
        for (char &c : ext) c = (char)std::tolower((unsigned char)c);
        if (ext == ".vxv" && FileExists(asked))
            path = std::u16string(reinterpret_cast<const char16_t *>(requested));
    }
    if (dictionaryFolder == nullptr || dictionaryFolder[0] == 0) return 0;

    if (TVXDictMan_IsStartupFileWatchdogFlagSet()) {
        // The question must not sit behind the panel, which stays on top.
        if (HkSplashIsShowing()) HkSplashHide(1);
        TVXDictMan_WriteStartupFileWatchdogFlag(0);
        std::string question = Loc("File18") + "\n" + Narrow(W(path));
        int yes = MsgBox_Show(question.c_str(), Loc("File19").c_str(), nullptr, 0,
                              Loc("Yes").c_str(), Loc("No").c_str(), nullptr) == 0;
        if (!yes) {
            std::u16string message = Wide(Loc("File18"));
            return PFAGT_FileProblemOnStartup(W(path), W(message));
        }
    }

    if (!HkSplashIsShowing()) HkSplashShow();
    TVXDictMan_WriteStartupFileWatchdogFlag(1);
    int code = HkLoadVocabulary(W(path), dictionaryFolder);
    TVXDictMan_WriteStartupFileWatchdogFlag(0);
    // Gone before anything below can ask the user.
    if (HkSplashIsShowing()) HkSplashHide(1);

    int outcome = 1;
    if (code == 0) {
        PListInfo *plist = TVXDictMan_GetPropertyListHandle();
        if (plist != nullptr && !PLST_PropertyExists(plist, kLgkSetButtonLabels, nullptr))
            PLST_SetPropertyDWord(plist, kLgkSetButtonLabels,
                                  LgkCtrl_SettingDWordDefault(kLgkSetButtonLabels), 1);
        TVXDictMan_CheckVocabBackup();
        PFAGT_VocabDidLoad();
    } else if (code == 3 || code == 4) {
        MsgBox_Ok(code == 3 ? "File6" : "File5", nullptr);
    } else {
        const char *key = code == 1 ? "File14" : code == 2 ? "File4" : "File7";
        std::u16string message = Wide(Loc(key));
        outcome = PFAGT_FileProblemOnStartup(W(path), W(message));
    }
    if (HkSplashIsShowing()) HkSplashHide(1);
    return outcome;
}

void PFAGT_VocabDidLoad() {
    // Word lists made from now on sort in the vocabulary's language.
    WordListView_SetLanguage(TVXDictMan_GetLanguage());
    // The topic companion follows the vocabulary: a running one is told the
    // new description, else it is launched with it.
    if (VLIF_IsVarnelRuning())
        VLIF_VocabChanged();
    else
        VLIF_LaunchVarnel();
    // The phonetic spelling data of the vocabulary's language; a load drops
    // the earlier language's data first, so a language without data (or no
    // data folder) leaves none.
    int dialect = 0;
    const int language = TVXDictMan_GetLangAndDialectCodes(&dialect);
    const std::string data = DataFolder();
    if (!Phon_Load(language, dialect, data.empty() ? nullptr : data.c_str()))
        Dbg1("PFAGT_VocabDidLoad > no phonetic spelling data for language %d in '%s'.\n", language,
             data.c_str());
    PFAGT_UpdateToolbarVocabNameInTitle();
    if (ToolbarController *toolbar = ToolbarController::current()) {
        toolbar->closeTopicPanels();
        toolbar->setButtonEnabled(kCompanionButton, Phon_IsAvailable() != 0);
    }
}

// ---- lock mode ----

int PFAGT_LoadLockModeSettings() {
    const char *path = PFAGT_GetKxrFilePathName();
    if (path == nullptr || !KXR_Load(path)) {
        Dbg1("[Failed] PFAGT_LoadLockModeSettings: can not load lock mode data.\n");
        return 0;
    }
    Dbg1("PFAGT_LoadLockModeSettings: lock mode data successfully loaded.\n");
    KXR_SetLocked(KXR_IsNowInActiveTimeRange() ? 1 : 0);
    HkCheckForLockMode();
    PFAGT_CheckLockModeStatus();
    KXR_Dump();
    return 1;
}

int PFAGT_SaveLockModeSettings() {
    const char *path = PFAGT_GetKxrFilePathName();
    if (path != nullptr && KXR_Save(path)) {
        Dbg1("PFAGT_SaveLockModeSettings: lock mode data successfully saved.\n");
        return 1;
    }
    Dbg1("[Failed] PFAGT_SaveLockModeSettings: can not save lock mode data.\n");
    return 0;
}

void PFAGT_CheckLockModeStatus() {
    int was = KXR_IsLocked() ? 1 : 0;
    int now = KXR_IsNowInActiveTimeRange() ? 1 : 0;
    KXR_SetLocked(now);
    if (was != now) HkCheckForLockMode();
}

void PFAGT_StartLockMode(double hours) {
    if (ExamMode::lockedSinceCurrentBoot()) PFAGT_LoadLockModeSettings();
    if (KXR_IsLocked() || !(hours > 0) || hours >= kExamMaxCommandLineHours) return;
    Dbg1("PFAGT_Init > Entering exam mode as indicated by command line for %.3f hour(s)\n", hours);
    const char *path = PFAGT_GetKxrFilePathName();
    if (path == nullptr || !KXR_Load(path)) {
        KXR_BeginEditing();
        for (int id : {15, 14, 10, 11, 5, 6, 3, 4, 12, 7, 8, 9, 1, 2}) KXR_SetAllowed(id, 0);
        KXR_EndEditing();
    }
    long long secs = std::llround(3600.0 * hours);
    KXR_BeginEditing();
    KXR_SetEndRelativeFromNow((int)(secs / 86400), (int)((secs % 86400) / 3600),
                              (int)((secs % 3600) / 60), (int)(secs % 60));
    KXR_EndEditing();
    KXR_SetLocked(1);
    ExamMode::setLockedSinceCurrentBoot();
    HkCheckForLockMode();
}

// ---- start and stop ----

namespace {

int TtsWord(int position) { return LgkCtrl_OnTTSPositionChange(position); }
void TtsWordThunk(int position) { TtsWord(position); }
void TtsDoneThunk(void *) { LgkCtrl_OnTTSEndOfSpeechStream(); }

int FailInit() {
    PFAGT_Reset();
    s.initialized = false;
    Dbg1("[Failed] PFAGT_Init: can not initialize platform agent!\n");
    return 0;
}

}  // namespace

int PFAGT_Init() {
    if (s.initialized) return FailInit();
    s.quitRequested = false;

    unsigned short docs[512];
    if (PFAGT_GetUserDocPath(docs, 512)) {
        std::u16string d(reinterpret_cast<const char16_t *>(docs));
        std::u16string dest = d + u"/Tavix";
        for (const char *legacy :
             {"Tavix Users", "Utilisateurs de Tavix", "Tavix Benutzer", "Usuarios de Tavix"}) {
            std::u16string src = d + u"/" + Wide(legacy);
            PFAGT_MoveVocabFolder(W(src), W(dest));
        }
    }

    if (!IMSvr_Init()) return FailInit();
    if (!IMSvr_SetShowHideUIWndCallBack(PFAGT_CaretVisibilityChanged, nullptr) ||
        !IMSvr_SetMouseButtonCallBack(PFAGT_MouseButtonInEditorCallback, nullptr))
        return FailInit();
    PFAGT_StartMouseListener();
    if (!FL_Init(1) || !FL_SetCallBack(PFAGT_FocusListenerCallBack, nullptr) ||
        !FL_SetCaretCallBack(CaretChangedCallBack, nullptr))
        return FailInit();

    TVXTTS_Init(nullptr);
    TVXTTS_SetWordCallback(TtsWordThunk);
    TVXTTS_SetWordCallbackEnabled(1);
    TVXTTS_SetSpeechDoneCallback(TtsDoneThunk);
    TVXTTS_SetSpeechDoneCallbackEnabled(1);

    // The keyword extraction of imported texts reads its word lists from the
    // data folder's language folders.
    const std::u16string data = Wide(DataFolder());
    if (data.empty() || !STTP_SetBasePath(W(data))) return FailInit();

    PFAGT_InstallTimers();
    if (!LgkCtrl_Init()) return FailInit();

    unsigned short vocabFolder[256], dictFolder[256];
    int haveVocab = PFAGT_GetVocabularyFolderPath(vocabFolder, 256);
    int haveDict = PFAGT_GetDictionaryPath(dictFolder, 256);
    if (!PFAGT_LoadVocabularyAtStart(haveVocab ? vocabFolder : nullptr,
                                     haveDict ? dictFolder : nullptr)) {
        if (s.quitRequested) {
            PFAGT_Reset();
            return 0;
        }
        return FailInit();
    }
    // Accessibility: our sessions always run the accessibility bus, so
    // there is nothing to ask the user for.
    PFAGT_UpdateToolbarVocabNameInTitle();
    int autoSelect = 1;
    if (!PlatPrefs_GetBool(kPFAGTPrefsDomain, "AutoSelectIM", &autoSelect)) autoSelect = 1;
    IMSrv_SetIMSelectionMode(autoSelect);
    if (!LgkCtrl_ImplementCurrentSettings()) return FailInit();
    if (s.pollTimer == nullptr) return FailInit();

    ToolbarController *toolbar = ToolbarController::current();
    if (toolbar == nullptr) return FailInit();
    int x = 0, y = 0;
    if (!PFAGT_GetRecordedToolbarPos(&x, &y)) {
        // Near the top left of the main screen's visible area: the
        // toolbar's top 100 pixels below its top, 100 pixels in (moveTo
        // keeps it wholly inside on a screen too small for that).
        x = kToolbarDefaultInset;
        y = kToolbarDefaultInset;
        PlatScreenInfo info;
        int main = PlatScreens_GetMainIndex();
        if (main >= 0 && PlatScreens_GetInfo(main, &info)) {
            x = info.visible.x + kToolbarDefaultInset;
            y = info.visible.y + kToolbarDefaultInset;
        }
    }
    toolbar->updateTopicListSelection();
    toolbar->moveTo(x, y);
    toolbar->showToolbar();

    TNF_Init();
    VLIF_Init();
    VLIF_SetEngageVarnel(1);
    ZRBN_Init();
    PFAGT_StartLockMode(ExamMode::hoursIndicatedByCommandLine());

    s.initialized = true;
    Dbg1("PFAGT_Init: platform agent initialized.\n");
    return 1;
}

void PFAGT_Reset() {
    RunLoop_DisposeTimer(&s.newWindowTimer);
    RunLoop_DisposeTimer(&s.focusChangeTimer);
    RunLoop_DisposeTimer(&s.readMenuTimer);
    RunLoop_DisposeTimer(&s.postInitTimer);
    RunLoop_DisposeTimer(&s.pollTimer);
    RunLoop_DisposeTimer(&s.selImeTimer);
    RunLoop_DisposeTimer(&s.selImeConfirmTimer);
    MET_Deinit();
    if (IMSvr_IsInitialized()) IMSvr_Deinit();
    if (FL_IsInitialized()) FL_Deinit();
    if (TVXTTS_IsInitialized()) TVXTTS_DeInit();
    s.caretVisible = s.excludedProcess = s.tavixProcess = s.excludedControl = 0;
    s.mouseState = s.activeDialog = s.trackingMenu = s.pressOnList = 0;
    s.menuTitle.clear();
    s.postInitTask = 0;
    s.postInitPath.clear();
    s.lastSelImeArm = -1.0e9;
}

void PFAGT_Deinit() {
    const unsigned short *current = TVXDictMan_GetCurrentVocabPathName();
    if (current != nullptr && current[0] != 0) {
        TVXDictMan_WriteRecentlyOpenedVocabPathName(current);
        PlatPrefs_SetString(kPFAGTPrefsDomain, kMruDefault, Narrow(current).c_str());
    }
    if (ExamMode::lockedSinceCurrentBoot()) PFAGT_SaveLockModeSettings();
    LgkCtrl_Deinit();
    VLIF_SetEngageVarnel(0);
    VLIF_Deinit();
    ZRBN_TellViewerMainQuits();
    ZRBN_Deinit();
    TVXDictMan_Unload();
    PFAGT_Reset();
    s.initialized = false;
    STTP_DeInit();
    Dbg1("PFAGT_Deinit: platform agent deinitialized.\n");
}
