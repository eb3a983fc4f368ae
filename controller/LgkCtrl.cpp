// Logic controller: see LgkCtrl.h. This file holds the start and end, the
// five states with their transition table, the event entry points, the
// 0.1 s tick, the caret check, the prediction window's visibility, the
// current navigator's lifetime and the links installed into lower layers.
//
// Design. Every event runs the state machine (CheckCurrentState), which
// decides from a table of rows (event, current states, a guard) the new
// state and whether the typing context is thrown away; prediction is
// allowed in NORMAL and UNKNOWNCONTEXT (and in FOCUSSED while our toolbar's
// edit field has the focus) when the navigator, if any, is writable. While a
// password field or a read-only document has the focus only a move to LIMBO
// passes. Work that needs the host (creating a navigator, re-reading the
// context, reading the caret) is not done in the event but scheduled by
// stamping a time; the tick does it once the delay has passed, so a burst
// of events costs one host read.
#include "controller/LgkCtrl.h"

#include "MapCommon/Dbg.h"
#include "controller/LgkCtrlInt.h"
#include "controller/PDFViewerLink.h"
#include "controller/PDFViewerNavigator.h"
#include "controller/agent/PFAGTServices.h"
#include "controller/lockmode/KXR.h"
#include "host/C2V.h"
#include "host/FocusListener.h"
#include "host/HotKeyTap.h"
#include "host/IMSvr.h"
#include "host/KbdListenMan.h"
#include "host/TNF.h"
#include "host/TVXHotKeys.h"
#include "host/TVXSend.h"
#include "host/hotkeys/HotKeyFunction.h"
#include "host/navigator/TextNavigator.h"
#include "prediction/ConMan.h"
#include "prediction/PRDC.h"
#include "prediction/Phon.h"
#include "store/TVXDictManWords.h"
#include "ui/logic/PredWordList.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/TVXUI.h"

// The controller's one state block (see LgkCtrlInt.h).
static LgkCtrlState g_state;

// The host calls in use (see LgkCtrl_SetHostCalls).
static const LgkCtrlHostCalls kRealHostCalls = {TVXSend_Init,
                                                TVXSend_SendString,
                                                TVXSend_GetCaretPos,
                                                FL_IsCurrentFocusPassword,
                                                FL_IsCurrentFocusReadOnly,
                                                IMSvr_SetCorrectionArms,
                                                IMSvr_ReleaseHeldKeys,
                                                IMSvr_HasPendingMessages};
static LgkCtrlHostCalls g_hostCalls = kRealHostCalls;

// The names the trace prints for the states.
static const char *const kStateNames[kLgkStateCount] = {
    "NORMAL\n", "FOCUSSED\n", "UNKNOWNCONTEXT\n", "LIMBO\n", "NAVIGATING\n"};

// The delimiter sets every navigator gets; the sentence set also starts the
// typing context.
static const unsigned short kSentenceDelimiters[] = {'.', '?', '!', '\r', '\n', 0};
static const unsigned short kWordDelimiters[] = {' ', '.', ',', ';',  ':',  '"',  '/', '?',
                                                 '[', ']', '{', '}',  '\\', '|',  '(', ')',
                                                 '*', '&', '!', '\n', '\t', '\r', 0};

LgkCtrlState &LgkCtrl_State() { return g_state; }

// ---- Host calls --------------------------------------------------------------

void LgkCtrl_SetHostCalls(const LgkCtrlHostCalls *calls) {
    g_hostCalls = calls ? *calls : kRealHostCalls;
}

int LgkCtrl_SendInit() { return g_hostCalls.sendInit ? g_hostCalls.sendInit() : 0; }

int LgkCtrl_SendString(const unsigned short *text) {
    return g_hostCalls.sendString ? g_hostCalls.sendString(text) : 0;
}

int LgkCtrl_GetCaretPos(int *x, int *y, int *height) {
    return g_hostCalls.getCaretPos ? g_hostCalls.getCaretPos(x, y, height) : 0;
}

int LgkCtrl_IsFocusPassword() {
    return g_hostCalls.isFocusPassword ? g_hostCalls.isFocusPassword() : 0;
}

int LgkCtrl_IsFocusReadOnly() {
    return g_hostCalls.isFocusReadOnly ? g_hostCalls.isFocusReadOnly() : 0;
}

int LgkCtrl_KeysPending() { return g_hostCalls.keysPending ? g_hostCalls.keysPending() : 0; }

int LgkCtrl_ReleaseHeldKeys() {
    g_state.g_bReleaseKeysAfterCheck = 0;
    return g_hostCalls.releaseHeldKeys ? g_hostCalls.releaseHeldKeys() : 0;
}

int LgkCtrl_SetCorrectionArms(int holdAfterNextKey, int dropNextSpace) {
    return g_hostCalls.setCorrectionArms
               ? g_hostCalls.setCorrectionArms(holdAfterNextKey, dropNextSpace)
               : 0;
}

unsigned LgkCtrl_Now() { return PFAGT_GetTickCount(); }

unsigned LgkCtrl_GetMillisecondCount() { return PFAGT_GetTickCount(); }

// ---- The transition table -------------------------------------------------------

// Bits of the states a row applies to.
enum {
    kInNormal = 1 << kLgkStateNormal,
    kInFocussed = 1 << kLgkStateFocussed,
    kInUnknown = 1 << kLgkStateUnknownContext,
    kInLimbo = 1 << kLgkStateLimbo,
    kInNavigating = 1 << kLgkStateNavigating,
    kInAny = kInNormal | kInFocussed | kInUnknown | kInLimbo | kInNavigating
};

// What must hold besides the event and the state.
enum RowGuard {
    kAlways,
    kWhileInserting,    // an insertion is in progress
    kWithLinearNav,     // a linear, valid navigator is at hand
    kWithoutLinearNav,  //
    kWithDialog,        // the last new window was a dialog
    kWithoutDialog      //
};

// The new state of a row.
enum RowTarget {
    kToSame,
    kToNormal,
    kToUnknown,
    kToLimbo,
    kToNavigating,
    kToNewWindow,           // FOCUSSED when p1, else LIMBO when p2 or a dialog, else UNKNOWN
    kToUnknownIfP1,         // UNKNOWN when p1, else LIMBO
    kToLimboIfP2,           // LIMBO when p2, else UNKNOWN
    kToLimboIfP1,           // LIMBO when p1, else UNKNOWN
    kToNormalIfDelimiterP1  // NORMAL when p1 is a word delimiter, else UNKNOWN
};

struct TransitionRow {
    int event;
    int states;
    RowGuard guard;
    RowTarget target;
    int clearContext;
};

// Read from the top: the first row whose event, state and guard match
// decides. An event without a row changes nothing.
static const TransitionRow kTransitions[] = {
    {kLgkEventNewWindow, kInAny, kAlways, kToNewWindow, 1},
    {kLgkEventMouseButton, kInFocussed, kAlways, kToSame, 0},
    {kLgkEventMouseButton, kInNormal, kAlways, kToUnknown, 1},
    {kLgkEventMouseButton, kInUnknown | kInLimbo | kInNavigating, kAlways, kToSame, 1},
    {kLgkEventCaretKey, kInAny, kWhileInserting, kToSame, 0},
    {kLgkEventCaretKey, kInNormal | kInUnknown, kAlways, kToUnknown, 1},
    {kLgkEventCaretKey, kInFocussed | kInLimbo | kInNavigating, kAlways, kToSame, 0},
    {kLgkEventSendStringStart, kInAny, kAlways, kToSame, 0},
    {kLgkEventSendStringEnd, kInAny, kAlways, kToSame, 0},
    {kLgkEventToolbarEditFocus, kInAny, kAlways, kToSame, 0},
    {kLgkEventMenuOpened, kInFocussed, kAlways, kToSame, 0},
    {kLgkEventMenuOpened, kInAny & ~kInFocussed, kAlways, kToLimbo, 1},
    {kLgkEventMenuCommand, kInFocussed, kAlways, kToSame, 0},
    {kLgkEventMenuCommand, kInAny & ~kInFocussed, kAlways, kToUnknown, 1},
    {kLgkEventKeystroke, kInUnknown | kInLimbo | kInNavigating, kWithLinearNav, kToNormal, 0},
    {kLgkEventKeystroke, kInUnknown | kInLimbo | kInNavigating, kWithoutLinearNav,
     kToNormalIfDelimiterP1, 0},
    {kLgkEventKeystroke, kInNormal | kInFocussed, kAlways, kToSame, 0},
    {kLgkEventFocusChange, kInFocussed, kAlways, kToSame, 1},
    {kLgkEventFocusChange, kInAny & ~kInFocussed, kWithDialog, kToUnknownIfP1, 1},
    {kLgkEventFocusChange, kInAny & ~kInFocussed, kWithoutDialog, kToLimboIfP2, 1},
    {kLgkEventCaretAutoRepeat, kInFocussed | kInLimbo, kAlways, kToSame, 0},
    {kLgkEventCaretAutoRepeat, kInNormal | kInUnknown | kInNavigating, kAlways, kToNavigating, 1},
    {kLgkEventPasswordFocus, kInAny, kAlways, kToLimboIfP1, 1},
    {kLgkEventReadOnlyFocus, kInAny, kAlways, kToLimboIfP1, 1},
};

static int guardHolds(RowGuard guard, int linearNav) {
    switch (guard) {
        case kAlways:
            return 1;
        case kWhileInserting:
            return g_state.g_bInSendString != 0;
        case kWithLinearNav:
            return linearNav;
        case kWithoutLinearNav:
            return !linearNav;
        case kWithDialog:
            return g_state.g_bDialogActive != 0;
        case kWithoutDialog:
            return !g_state.g_bDialogActive;
    }
    return 0;
}

static int targetState(RowTarget target, int current, unsigned p1, unsigned p2) {
    switch (target) {
        case kToSame:
            return current;
        case kToNormal:
            return kLgkStateNormal;
        case kToUnknown:
            return kLgkStateUnknownContext;
        case kToLimbo:
            return kLgkStateLimbo;
        case kToNavigating:
            return kLgkStateNavigating;
        case kToNewWindow:
            if (p1) return kLgkStateFocussed;
            return (p2 || g_state.g_bDialogActive) ? kLgkStateLimbo : kLgkStateUnknownContext;
        case kToUnknownIfP1:
            return p1 ? kLgkStateUnknownContext : kLgkStateLimbo;
        case kToLimboIfP2:
            return p2 ? kLgkStateLimbo : kLgkStateUnknownContext;
        case kToLimboIfP1:
            return p1 ? kLgkStateLimbo : kLgkStateUnknownContext;
        case kToNormalIfDelimiterP1:
            return TVXDictMan_IsWordDelimiter((unsigned short)p1) ? kLgkStateNormal
                                                                  : kLgkStateUnknownContext;
    }
    return current;
}

static int isLimboOrNavigating(int state) {
    return state == kLgkStateLimbo || state == kLgkStateNavigating;
}

static void cancelPendingAutoCap() {
    g_state.g_bWaitingToAutoCap = 0;
    SyncCorrectionArms(0);
}

int HasLinearNavigator() {
    CTextNavigatorW *nav = g_state.g_poTextNav;
    return nav != nullptr && nav->IsLiner() && nav->IsTargetValid();
}

void CheckCurrentState(int event, unsigned p1, unsigned p2) {
    LgkCtrlState &s = g_state;
    const int current = s.g_nState;
    Dbg2("=========CheckCurrentState> nEvent: %d, dwParam1: %d current state = %d\n", event,
         (int)p1, current);
    s.g_oSelectionInfo.bCheckExistingWord = 1;
    const int linearNav = HasLinearNavigator();
    CheckCaretPos();

    int newState = current;
    int clearContext = 0;
    for (const TransitionRow &row : kTransitions) {
        if (row.event != event || !(row.states & (1 << current)) ||
            !guardHolds(row.guard, linearNav))
            continue;
        newState = targetState(row.target, current, p1, p2);
        clearContext = row.clearContext;
        break;
    }

    // Side effects of single events.
    if (event == kLgkEventKeystroke) {
        s.g_oSelectionInfo.bCheckExistingWord = 0;
        if (linearNav) {
            if (!s.g_bInSendString)
                ArmCaretCheck(1);
            else if (current == kLgkStateUnknownContext || isLimboOrNavigating(current))
                ArmCaretCheck(current == kLgkStateNavigating);
        }
    }
    if ((event == kLgkEventCaretKey && !s.g_bInSendString) || event == kLgkEventCaretAutoRepeat) {
        if (isLimboOrNavigating(current) || isLimboOrNavigating(newState))
            s.g_dwLastCaretMovement = LgkCtrl_Now();
    }

    // A password field or a read-only document lets only LIMBO through.
    if ((s.g_bInReadOnlyDocument || s.g_bInPasswordMode) && newState != kLgkStateLimbo) return;

    if (newState != current) {
        if (newState == kLgkStateLimbo) s.g_dwLastCaretMovement = LgkCtrl_Now();
        s.g_nState = newState;
        Dbg2("LgkCtrl> NEW STATE: ");
        Dbg2(kStateNames[newState]);
    }

    s.g_bCanPredict = newState == kLgkStateNormal || newState == kLgkStateUnknownContext ||
                      (newState == kLgkStateFocussed && s.g_bToolbarEditFocused);
    if (s.g_bCanPredict && s.g_poTextNav) s.g_bCanPredict = s.g_poTextNav->IsWritable() ? 1 : 0;

    if (clearContext) {
        Dbg2("Should Clear Context is TRUE\n");
        ConMan_Clear();
        PWL_Clear();
    }
    CheckDisplayWindowVisibility();
}

// ---- Shared steps -------------------------------------------------------------

void ArmCaretCheck(int detectContext) {
    if (!g_state.g_bIsInitialized || g_state.g_bReadMode) return;
    // A context read still pending (after a focus change or an insertion)
    // stays: a key typed before it ran does not make the text known, and
    // without the read the context would lack what came before that key.
    const int pending = g_state.g_bWaitingToCheckCaret && g_state.g_bShouldDetectContext;
    g_state.g_bShouldDetectContext = detectContext || pending ? 1 : 0;
    g_state.g_bWaitingToCheckCaret = 1;
    g_state.g_dwLastSetCaretWatch = LgkCtrl_Now();
}

void DisarmNumberKeys() { TVXHK_SetActiveNumKeyRange(0, 0, g_state.g_nNumKeySelectionType); }

static void scheduleNavigator() {
    g_state.g_bWaitingToCreateTextNavigator = 1;
    g_state.g_dwLastSetTextNavigatorWatch = LgkCtrl_Now();
}

void CheckDisplayWindowVisibility() {
    const int shouldShow = g_state.g_bWordPredictionActive && g_state.g_bCanPredict;
    // The list's own rule keeps an asked-for but empty list off screen.
    if ((PWL_IsShowRequested() != 0) == (shouldShow != 0)) return;
    if (shouldShow) {
        PWL_SetVisible(1);
        return;
    }
    PWL_Clear();
    PWL_SetVisible(0);
    SetHighlightState(kLgkHiliteNoList);
    DisarmNumberKeys();
}

void CheckCaretPos() {
    LgkCtrlState &s = g_state;
    s.g_dwLastCaretCheck = LgkCtrl_Now();
    s.g_bCaretMayHaveMoved = 0;
    if (s.g_nState == kLgkStateLimbo) return;
    if (s.g_nState == kLgkStateFocussed && !s.g_bToolbarEditFocused) return;
    int x = 0, y = 0, height = 0;
    if (!LgkCtrl_GetCaretPos(&x, &y, &height)) return;
    if (x == s.g_nxCaretPos && y == s.g_nyCaretPos) return;
    if (s.g_bFollowCursor && KXR_IsAllowed(12)) PWL_MoveToCaret(x, y, height);
    s.g_nxCaretPos = x;
    s.g_nyCaretPos = y;
}

namespace {

int s_navigatorWaits = 0;
std::vector<CTextNavigatorW *> s_retiredNavigators;
// Above 0 while InitializeTextNavigator makes a navigator.
int s_creatingNavigator = 0;

// Frees the navigators destroyed while a wait ran, once none runs: then no
// navigator call is on the stack (a call that does not wait lets nothing
// else run).
void freeRetiredNavigators() {
    if (s_navigatorWaits > 0) return;
    std::vector<CTextNavigatorW *> retired;
    retired.swap(s_retiredNavigators);
    for (CTextNavigatorW *nav : retired) delete nav;
}

}  // namespace

void LgkCtrl_NavigatorWaitBegin() { ++s_navigatorWaits; }

void LgkCtrl_NavigatorWaitEnd() {
    if (s_navigatorWaits > 0) --s_navigatorWaits;
}

void DestroyTextNavigator() {
    freeRetiredNavigators();
    CTextNavigatorW *nav = g_state.g_poTextNav;
    if (nav == nullptr) return;
    if (nav->IsTargetValid()) nav->Close();
    g_state.g_poTextNav = nullptr;
    if (s_navigatorWaits > 0) {
        s_retiredNavigators.push_back(nav);
        return;
    }
    delete nav;
}

int InitializeTextNavigator() {
    if (g_state.g_poTextNav) {
        Dbg2("Destroy target navigator\n");
        DestroyTextNavigator();
    }
    // Making a navigator may ask the host and run the loop meanwhile (the
    // PDF reader's does): a tick run in that wait finds no navigator yet and
    // must leave the pending context read for the one being made.
    ++s_creatingNavigator;
    g_state.g_poTextNav = TNF_CreateTextNavigatorForCurrentFocus();
    --s_creatingNavigator;
    Dbg2("g_poTextNav=%x\n", (unsigned)(g_state.g_poTextNav != nullptr));
    if (g_state.g_poTextNav)
        g_state.g_poTextNav->SetDelimiters(kSentenceDelimiters, kWordDelimiters);
    else
        Dbg2("Failed to create target navigator - destroying\n");
    return g_state.g_poTextNav != nullptr;
}

void DbgOutputContext() {
    unsigned short context[kConManRingUnits];
    unsigned short previous[64];
    unsigned short delimiter[2] = {0, 0};
    ConMan_GetContextIncludingPeriods(context);
    ConMan_GetPreviousWord(previous, &delimiter[0]);
    Dbg5("DbgOutputContext> Previous: %lS Delimiter: \"%lS\" Context: %lS\n", previous, delimiter,
         context);
}

static void installSendLink();

// ---- Start and end -------------------------------------------------------------

int LgkCtrl_Init() {
    LgkCtrlState &s = g_state;
    // A second start would leak the first one's objects: end it first.
    if (s.g_bIsInitialized) LgkCtrl_Deinit();

    CTextNavigatorW::SetAbbreviationTest(LgkCtrl_IsValidAbbreviation);
    installSendLink();
    static const unsigned short kListFont[] = {'A', 'r', 'i', 'a', 'l', 0};
    int ok = ConMan_Init(kSentenceDelimiters);
    if (ok) PWL_Init(kListFont, 14, 0, 0);

    s.g_nState = kLgkStateFocussed;
    s.g_bShouldDetectContext = 1;
    s.g_dwLastCaretMovement = LgkCtrl_Now();
    s.g_bDialogActive = 0;
    s.g_bCanPredict = 0;
    s.g_bWaitingToCreateTextNavigator = 0;
    s.g_bReadMode = 0;
    s.g_poTextNav = nullptr;
    s.g_bWaitingToCheckCaret = 0;
    s.g_oSelectionInfo.bValid = 0;
    s.g_oSelectionInfo.bCheckExistingWord = 1;
    s.g_oSelectionInfo.bReplaceExistingWord = 0;
    s.g_nMaxPredictions = 5;

    if (ok) ok = PRDC_Init(20, &s.g_oSelectionInfo);
    if (ok) ok = CreateReadManager();
    if (ok) ok = LgkCtrl_SendInit();
    s.g_bSonvexInstalled = 1;
    if (ok) {
        delete g_poHotKeyFunctions;
        g_poHotKeyFunctions = new CHotKeyFunctions();
        g_poHotKeyFunctions->Init(s.g_bSonvexInstalled);
        ok = Phon_Init();
        if (ok) ok = TVXUI_SetUseAbbvex();
    }
    s.g_bIsInitialized = ok ? 1 : 0;
    if (ok)
        Dbg2("LCTest_Init: logic controller initailized.\n");
    else
        Dbg2("[Failed] LCTest_Init: can not initialize logic controller!\n");
    return s.g_bIsInitialized;
}

int LgkCtrl_Deinit() {
    DestroyTextNavigator();
    ConMan_Done();
    PWL_Deinit();
    PRDC_DeInit();
    DeleteReadManager();
    delete g_poHotKeyFunctions;
    g_poHotKeyFunctions = nullptr;
    Phon_Unload();
    Phon_DeInit();
    g_state.g_bIsInitialized = 0;
    return 1;
}

int LgkCtrl_IsInitialized() { return g_state.g_bIsInitialized; }

int LgkCtrl_ToolbarMinimizationChange() { return g_state.g_bIsInitialized; }

// ---- Events -------------------------------------------------------------------------

int LgkCtrl_NewWindowActivation(unsigned bTavixProcess, unsigned bDialogActive,
                                unsigned bExcludedApp) {
    Dbg2("Event> NewWindowActivation: bTavixProcess=%d bDialogActive=%d bExcludedApp=%d\n",
         (int)bTavixProcess, (int)bDialogActive, (int)bExcludedApp);
    if (!g_state.g_bIsInitialized) return 0;
    if (g_state.g_bReadMode && ActivationEndsReadMode()) LgkCtrl_FinishReadMode(0);
    DisarmNumberKeys();
    ArmCaretCheck(1);
    g_state.g_bDialogActive = bDialogActive ? 1 : 0;
    CheckCurrentState(kLgkEventNewWindow, bTavixProcess, bExcludedApp);
    cancelPendingAutoCap();
    return 1;
}

int LgkCtrl_FocusChange(unsigned bTextEditingControl, unsigned bExcludedControl) {
    LgkCtrlState &s = g_state;
    Dbg2("Event> FocusChange: bTextEditingControl=%d bExcludedControl=%d\n",
         (int)bTextEditingControl, (int)bExcludedControl);
    const int password = LgkCtrl_IsFocusPassword() ? 1 : 0;
    const int readOnly = LgkCtrl_IsFocusReadOnly() ? 1 : 0;
    Dbg2(password ? "**** Password box active\n" : "**** No password box\n");
    if (password != s.g_bInPasswordMode) {
        TVXUI_SetPasswordMode(password);
        if (!password) {
            TVXUI_CheckToolbarButton(1, s.g_bWordPredictionActive);
            TVXUI_CheckToolbarButton(2, s.g_bSpeechEnabled);
        }
        s.g_bInPasswordMode = password;
        CheckCurrentState(kLgkEventPasswordFocus, (unsigned)password, 0);
    }
    if (readOnly) Dbg2("**** Read-only document active\n");
    if (readOnly != s.g_bInReadOnlyDocument) {
        s.g_bInReadOnlyDocument = readOnly;
        CheckCurrentState(kLgkEventReadOnlyFocus, (unsigned)readOnly, 0);
    }
    if (!s.g_bIsInitialized) return 0;
    DisarmNumberKeys();
    scheduleNavigator();
    ArmCaretCheck(1);
    CheckCurrentState(kLgkEventFocusChange, bTextEditingControl, bExcludedControl);
    s.g_oSelectionInfo.bReplaceExistingWord = 0;
    cancelPendingAutoCap();
    return 1;
}

int LgkCtrl_TargetMenuOpened() {
    Dbg2("Event> TargetMenuOpened\n");
    if (!g_state.g_bIsInitialized) return 0;
    DisarmNumberKeys();
    CheckCurrentState(kLgkEventMenuOpened, 0, 0);
    return 1;
}

int LgkCtrl_TargetCommand() {
    Dbg2("Event> TargetCommand\n");
    if (!g_state.g_bIsInitialized) return 0;
    DisarmNumberKeys();
    CheckCurrentState(kLgkEventMenuCommand, 0, 0);
    return 1;
}

int LgkCtrl_MouseButtonEvent(unsigned flags) {
    Dbg2("Event> MouseButton: flags=%d\n", (int)flags);
    if (!g_state.g_bIsInitialized) return 0;
    if (g_state.g_bReadMode) LgkCtrl_FinishReadMode(0);
    DisarmNumberKeys();
    ArmCaretCheck(1);
    CheckCurrentState(kLgkEventMouseButton, flags, 0);
    cancelPendingAutoCap();
    return 1;
}

int LgkCtrl_CaretMovementKey() {
    Dbg1("Event> CaretMovement IsInSendString=%d\n", (int)g_state.g_bInSendString);
    if (!g_state.g_bIsInitialized) return 0;
    if (g_state.g_bInSendString) return 1;
    DisarmNumberKeys();
    ArmCaretCheck(1);
    CheckCurrentState(kLgkEventCaretKey, 0, 0);
    cancelPendingAutoCap();
    return 1;
}

int LgkCtrl_ShortcutKey() {
    LgkCtrlState &s = g_state;
    Dbg2("Event> ShortcutKey\n");
    if (!s.g_bIsInitialized) return 0;
    if (s.g_bInSendString) return 1;
    // The host runs a command (select all, undo, paste): the text and the
    // caret may have changed, so the context is read again, and no
    // correction waits for the next key any more.
    if (s.g_bWaitingForUndo) {
        s.g_bWaitingForUndo = 0;
        TVXHK_EnableEscHotKey(0);
    }
    s.g_bWaitingForPunct = 0;
    DisarmNumberKeys();
    ArmCaretCheck(1);
    CheckCurrentState(kLgkEventMenuCommand, 0, 0);
    cancelPendingAutoCap();
    return 1;
}

int LgkCtrl_CaretMovementAutoRepeat() {
    Dbg2("Event> CaretMovementAutoRepeat\n");
    if (!g_state.g_bIsInitialized) return 0;
    DisarmNumberKeys();
    ArmCaretCheck(1);
    CheckCurrentState(kLgkEventCaretAutoRepeat, 0, 0);
    cancelPendingAutoCap();
    return 1;
}

int LgkCtrl_MenuHighlightChange(const unsigned short *title) {
    if (title && (g_state.g_bReadFocusAppMenu || g_state.g_bReadFocusPopupMenu))
        LgkCtrl_Speak(title, kLgkSpeechNobody);
    return 1;
}

int LgkCtrl_PDF_InternalFocusChange() {
    ArmCaretCheck(1);
    return g_state.g_bIsInitialized;
}

int LgkCtrl_CaretLocationChange() {
    if (!g_state.g_bInSendString) ArmCaretCheck(1);
    return g_state.g_bIsInitialized;
}

int LgkCtrl_HostCaretChanged() {
    g_state.g_bCaretMayHaveMoved = 1;
    return g_state.g_bIsInitialized;
}

int LgkCtrl_ToolbarEditFocusChange(unsigned focused) {
    g_state.g_bToolbarEditFocused = focused ? 1 : 0;
    Dbg2("*****g_bToolbarEditFocused = %d\n", g_state.g_bToolbarEditFocused);
    CheckCurrentState(kLgkEventToolbarEditFocus, 0, 0);
    scheduleNavigator();
    if (focused) ArmCaretCheck(1);
    return 1;
}

int LgkCtrl_IsToolbarEditFocused() {
    return g_state.g_bToolbarEditFocused && g_state.g_nState == kLgkStateFocussed;
}

int LgkCtrl_HasActiveTextNavigator() { return g_state.g_poTextNav != nullptr; }

int LgkCtrl_IsReadModeOn() { return g_state.g_bReadMode ? 1 : 0; }

// ---- The tick --------------------------------------------------------------------------

int LgkCtrl_MainTimerTick() {
    freeRetiredNavigators();
    LgkCtrlState &s = g_state;
    const unsigned now = LgkCtrl_Now();
    if (s.g_bIsInitialized && s.g_nState == kLgkStateNavigating &&
        now - s.g_dwLastCaretMovement > (unsigned)kLgkNavigatingTimeoutMs)
        CheckCurrentState(kLgkEventKeystroke, 'A', 0);

    if (s.g_bIsInitialized && s.g_bWaitingToCreateTextNavigator &&
        now - s.g_dwLastSetTextNavigatorWatch > (unsigned)kLgkNavigatorDelayMs &&
        !s.g_bInSendString && s_creatingNavigator == 0) {
        s.g_bWaitingToCreateTextNavigator = 0;
        if (!s.g_bReadMode && !LgkCtrl_IsFocusPassword()) InitializeTextNavigator();
    }

    if (s.g_bIsInitialized && s.g_bWaitingToCheckCaret) {
        Dbg1("ICP> g_bWaitingToCreateTextNavigator=%d\n", (int)s.g_bWaitingToCreateTextNavigator);
        // Keys reported but not yet taken may be in the host's text already:
        // read before them, they would be counted twice. The read waits a
        // tick for them.
        if (now - s.g_dwLastSetCaretWatch > (unsigned)kLgkCaretCheckDelayMs && !s.g_bInSendString &&
            !s.g_bWaitingToCreateTextNavigator && s_creatingNavigator == 0 &&
            !(s.g_bShouldDetectContext && LgkCtrl_KeysPending())) {
            Dbg1("ICP2> g_bShouldDetectContext = %d\n", s.g_bShouldDetectContext);
            s.g_bWaitingToCheckCaret = 0;
            int read = 0;
            if (s.g_bShouldDetectContext)
                read = PRDC_DetectContextUnlessOvertaken(s.g_poTextNav, LgkCtrl_KeysPending);
            if (read == kPRDCReadOvertaken) {
                // A key reached the host while its text was read: read again
                // once the key is counted.
                Dbg1("ICP2> the read was overtaken by a key\n");
                s.g_bWaitingToCheckCaret = 1;
            } else if (s.g_bShouldDetectContext) {
                if (read) DbgOutputContext();
                if (s.g_bLastInputWasSendString) {
                    s.g_bLastInputWasSendString = 0;
                    InsertionFollowUp();
                }
                CheckDisplayWindowVisibility();
                Dbg2("PredictInContext> g_bWordPredictionActive=%d\n", s.g_bWordPredictionActive);
                if (s.g_bWordPredictionActive && s.g_bCanPredict) Predict();
            }
        }
    }
    // The user's keys held during an insertion reach the host only after
    // its text was read, so that none is in that text and then counted again.
    if (s.g_bReleaseKeysAfterCheck && !s.g_bWaitingToCheckCaret && !s.g_bInSendString)
        LgkCtrl_ReleaseHeldKeys();

    // The caret is read when the host says it may have moved, not on every
    // tick: a read costs the host several requests and a copy of its text.
    if (s.g_bCaretMayHaveMoved && now - s.g_dwLastCaretCheck > (unsigned)kLgkCaretPollMs)
        CheckCaretPos();
    return s.g_bIsInitialized;
}

// ---- Links ---------------------------------------------------------------------------------

// Adapters where a table's entry differs in shape from the controller's
// function.
static int uilHotKey(int keyCode, int flag, int shift, int control, int option, int command) {
    return LgkCtrl_HotKey((unsigned)keyCode, flag, shift, control, option, command);
}
static void tnfInternalFocusChange() { LgkCtrl_PDF_InternalFocusChange(); }

void LgkCtrl_FillUILinkCalls(UILinkCalls *calls) {
    if (calls == nullptr) return;
    calls->selectPrediction = LgkCtrl_SelectPrediction;
    calls->selectSubListText = LgkCtrl_SelectSubListText;
    calls->predictionHighlighted = LgkCtrl_PredictionHighlighted;
    calls->predWndMovedByUser = LgkCtrl_PredWndMovedByUser;
    calls->implementCurrentSettings = LgkCtrl_ImplementCurrentSettings;
    calls->speak = LgkCtrl_Speak;
    calls->cancelSpeech = LgkCtrl_CancelSpeech;
    calls->topicChange = LgkCtrl_TopicChange;
    calls->showDefinition = LgkCtrl_ShowDefinition;
    calls->hotKey = uilHotKey;
    calls->onWordsButtonPressed = LgkCtrl_OnWordsButtonPressed;
    calls->onTTSButtonPressed = LgkCtrl_OnTTSButtonPressed;
    calls->onReadButtonPressed = LgkCtrl_OnReadButtonPressed;
    calls->isInitialized = LgkCtrl_IsInitialized;
    calls->getPredWordColorForFlags = LgkCtrl_GetPredWordColorForFlags;
    calls->getDefaultTTSVoiceForLanguage = LgkCtrl_GetDefaultTTSVoiceForLanguage;
    calls->pdfViewerIsInstalled = ZRBN_IsPDFViewerInstalled;
    calls->pdfViewerOpen = ZRBN_OpenPDFFromPath;
}

void LgkCtrl_FillServerHooks(IMSvrHooks *hooks) {
    if (hooks == nullptr) return;
    HKT_FillServerHooks(hooks);
    KLMan_FillServerHooks(hooks);
    TNF_FillServerHooks(hooks);
    hooks->updateKeyboardSymbols = C2V_UpdateKeyboardSymbols;
    hooks->clearKeyboardSymbols = C2V_Clear;
    hooks->sendText = C2V_SendText;
}

static void installSendLink() {
    TVXSendControllerLink link = {};
    link.newKeystroke = LgkCtrl_NewKeystroke;
    link.caretMovementKey = LgkCtrl_CaretMovementKey;
    link.caretMovementAutoRepeat = LgkCtrl_CaretMovementAutoRepeat;
    link.hotKey = LgkCtrl_HotKey;
    link.validNumKey = LgkCtrl_ValidNumKey;
    link.sendStringStart = LgkCtrl_SendStringStart;
    link.sendStringEnd = LgkCtrl_SendStringEnd;
    link.shortcutKey = LgkCtrl_ShortcutKey;
    TVXSend_SetControllerLink(&link);
}

// The input-method link's switches, which the dialog base and the
// pasteboard reader turn off while they run.
static void installListenLink() {
    PFAGTListenLink link = {};
    link.isServerInitialized = IMSvr_IsInitialized;
    link.isFocusListenerInitialized = FL_IsInitialized;
    link.isServerToIMAllowed = IMSvr_IsServer2IMIpcAllowed;
    link.isIMToServerAllowed = IMSvr_IsIM2ServerIpcAllowed;
    link.setServerToIMAllowed = IMSvr_SetAllowServer2IMIpc;
    link.setIMToServerAllowed = IMSvr_SetAllowIM2ServerIpc;
    PFAGT_SetListenLink(&link);
}

void LgkCtrl_InstallLinks(const UILinkCalls *others) {
    UILinkCalls calls = others ? *others : UILinkCalls{};
    LgkCtrl_FillUILinkCalls(&calls);
    UIL_Install(&calls);
    IMSvrHooks hooks = {};
    LgkCtrl_FillServerHooks(&hooks);
    IMSvr_SetHooks(&hooks);
    installSendLink();
    installListenLink();
    TNFLink tnf = {};
    tnf.internalFocusChange = tnfInternalFocusChange;
    tnf.newPDFViewerNavigator = PDFViewerNavigator_New;
    TNF_SetLink(&tnf);
    CTextNavigatorW::SetAbbreviationTest(LgkCtrl_IsValidAbbreviation);
}

void LgkCtrl_UninstallLinks() {
    UIL_Install(nullptr);
    IMSvr_SetHooks(nullptr);
    TVXSend_SetControllerLink(nullptr);
    PFAGT_SetListenLink(nullptr);
    TNF_SetLink(nullptr);
    CTextNavigatorW::SetAbbreviationTest(nullptr);
}

// ---- Vocabulary test for the navigators -------------------------------------------------

int LgkCtrl_IsValidAbbreviation(const unsigned short *text) {
    DictPosition position = kNoDictPosition;
    if (!TVXDictMan_FindBest(text, &position, 1, 1, 0)) return 0;
    return position != kNoDictPosition ? 1 : 0;
}
