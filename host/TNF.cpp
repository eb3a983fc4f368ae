// The navigator factory (see TNF.h).
//
// A creation runs in three steps: read what the desktop says about the
// front process and its focused element (TNFFocus), choose (TNF_Choose, no
// desktop call), then build, initialise and set up the hot-key tap. The
// value-changed observer and the refresh-page request hang off the first
// and the last step.
#include "host/TNF.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "MapCommon/Dbg.h"
#include "MapCommon/LocStr.h"
#include "MapCommon/MOP.h"
#include "MapCommon/UCS2.h"
#include "host/AxNavigator.h"
#include "host/AxSafariNavigator.h"
#include "host/AxWebAreaNavigator.h"
#include "host/AxWebEditorNavigators.h"
#include "host/FocusListener.h"
#include "host/IMSvr.h"
#include "host/TSMNavigator.h"
#include "host/navigator/TextNavigator.h"
#include "platform/PlatFront.h"
#include "platform/PlatProcess.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatAccess.h"
#include "platform/desktop/PlatAccessEvents.h"

namespace {

// The names the factory knows (exact, case-sensitive).
const char kSelfName[] = "Tavix";
const char kTraceWindowName[] = "ZETTREL";
const char kOneNote[] = "Microsoft OneNote";
const char kWord[] = "Microsoft Word";
const char kChrome[] = "Google Chrome";
const char kSafari[] = "Safari";
const char kPDFViewer[] = "TavixPDFViewer";
const char kFirefox[] = "firefox-bin";
const char kEntourage[] = "Microsoft Entourage";
const char kOutlook[] = "Microsoft Outlook";
const char kPowerPoint[] = "Microsoft PowerPoint";
const char kExcel[] = "Microsoft Excel";

// The delimiter sets every new navigator gets.
const unsigned short kSentenceDelimiters[] = {'.', '!', '?', '\r', '\n', 0};
const unsigned short kWordDelimiters[] = {' ', ',', '.', '!', '-', '\r', '\n', 0};

// The refresh-page request: offered only this long after TNF_Init, shown
// this long after the keystroke that makes it due.
constexpr double kRefreshWindowSeconds = 60.0;
constexpr double kRefreshDelaySeconds = 0.5;
// The request's text when the string table has none.
const char kRefreshFallback[] = "Please refresh page to activate word prediction.";

// The search for editable text inside a page looks at this many elements
// and takes this long at most: every look is a call into the browser, and
// a page can have thousands of elements.
constexpr int kMaxPageElements = 2000;
constexpr std::chrono::milliseconds kMaxPageSearchTime(2000);

// The prefix of the document identifier of the office suite's web editor.
const char kWACPrefix[] = "WAC";

}  // namespace

static struct {
    bool initialised;              // TNF_Init ran (and TNF_Deinit did not since)
    double launchTime;             // run-loop clock at TNF_Init
    PlatAccessObserver *observer;  // value changes of the watched element; at most one
    PlatAccessElement *watched;    // the element the observer watches; owned
    unsigned generation;           // bumped when the observer goes: stale caret updates drop
    bool inChromiumWebView;        // the last creation met a page without reachable text
    bool refreshScheduled;         // the refresh-page request was scheduled; for the run
    RunLoopTimer *refreshTimer;    // shows the request after its delay
    int hotKeyTapPid;              // the process the tap was last installed for
    bool hotKeyTapPidSet;          // hotKeyTapPid holds a value (else: this process)
    TNFLink link;                  // installed from above; entries may be null
    TNFFactoryFn override;         // test seam: replaces the whole creation
    TNFFocusReaderFn reader;       // test seam: replaces the desktop queries
} gTNF;

static bool nameIs(const TNFFocus *focus, const char *name) {
    return focus->nameRead && strcmp(focus->name, name) == 0;
}

// ---- the choice -------------------------------------------------------------------

// Hosts whose keys never pass through the input method, so that the
// program's hot keys must be caught by its own tap.
static bool needsHotKeyTap(const TNFFocus *focus) {
    if (!focus->nameRead) return false;
    if (nameIs(focus, kWord) || nameIs(focus, kOutlook) || nameIs(focus, kPowerPoint) ||
        nameIs(focus, kExcel) || nameIs(focus, kPDFViewer))
        return true;
    return nameIs(focus, kSafari) && focus->focusReadOnly;
}

// Browsers built on the Chromium engine, whose pages have no accessible
// tree unless the browser's page accessibility is on; matched by the names
// the desktop gives them.
static bool isChromiumBrowser(const TNFFocus *focus) {
    static const char *const kNames[] = {
        kChrome,          "Chromium",      "chromium", "Google Chrome Beta",
        "Microsoft Edge", "Brave Browser", "Vivaldi"};
    for (const char *name : kNames)
        if (nameIs(focus, name)) return true;
    return false;
}

void TNF_Choose(const TNFFocus *focus, TNFChoice *choice) {
    if (choice == nullptr) return;
    *choice = TNFChoice{};
    if (focus == nullptr) return;
    if (focus->selfInFront) {
        choice->tap = kTNFTapPause;
        return;
    }
    if (nameIs(focus, kSelfName) || nameIs(focus, kTraceWindowName)) return;
    choice->enableAccessibility = isChromiumBrowser(focus) ? 1 : 0;

    bool chrome = nameIs(focus, kChrome);
    bool safari = nameIs(focus, kSafari);
    if (focus->accessibility && focus->hasElement && focus->nameRead && focus->mutableText) {
        if (chrome && focus->wacIdentifier)
            choice->kind = kTNFBACText;
        else if (safari && focus->wacIdentifier)
            choice->kind = kTNFWACText;
        else
            choice->kind = kTNFAxText;
    } else if (focus->hasElement && focus->nameRead && focus->inWebArea) {
        if (safari) {
            choice->kind = kTNFWebPage;
        } else if (chrome) {
            if (focus->mutableDescendant)
                choice->kind = kTNFBACChild;
            else
                choice->refreshPage = 1;
        } else if (!nameIs(focus, kPDFViewer) && !nameIs(focus, kFirefox) &&
                   !nameIs(focus, kEntourage)) {
            // Any browser the table does not name: the page navigator,
            // which asks nothing of the browser beyond its accessibility.
            choice->kind = kTNFWebPage;
        }
    }
    if (choice->kind == kTNFNoNavigator && focus->nameRead) {
        if (nameIs(focus, kPDFViewer))
            choice->kind = kTNFPDFViewer;
        else if (nameIs(focus, kFirefox) || nameIs(focus, kEntourage))
            choice->kind = kTNFInputMethod;
    }
    choice->tap = needsHotKeyTap(focus) ? kTNFTapNeeded : kTNFTapPause;
}

// ---- desktop queries -------------------------------------------------------------

// The front process: its id, its name (the desktop's name, else the
// process's own), whether it is this process.
static void readFront(TNFFocus *focus) {
    int pid = 0;
    char name[kTNFMaxNameBytes + 1] = "";
    if (!PlatFront_GetFrontApplication(&pid, name, sizeof name)) return;
    focus->pid = pid > 0 ? pid : 0;
    focus->selfInFront = focus->pid != 0 && focus->pid == PlatProcess_GetId();
    if (name[0] == '\0' && focus->pid != 0) {
        MOPProcessNumber front = {0, (unsigned)focus->pid};
        if (!MOP_GetProcessName(name, sizeof name, &front)) name[0] = '\0';
    }
    if (name[0] == '\0') return;
    memcpy(focus->name, name, sizeof name);
    focus->nameRead = 1;
}

static int hasWACIdentifier(PlatAccessElement *element) {
    char id[64] = "";
    if (!PlatAccess_GetObjectAttribute(element, "id", id, sizeof id)) return 0;
    return strncmp(id, kWACPrefix, sizeof kWACPrefix - 1) == 0;
}

struct SearchBudget {
    int elements;                                    // elements still to look at
    std::chrono::steady_clock::time_point deadline;  // no look starts after it
};

// The first editable text element depth first from element (the element,
// then each child in order), released by the caller; null when none within
// the budget.
static PlatAccessElement *copyMutableTextChild(PlatAccessElement *element, SearchBudget *budget) {
    if (element == nullptr || budget->elements <= 0) return nullptr;
    if (std::chrono::steady_clock::now() >= budget->deadline) {
        budget->elements = 0;
        return nullptr;
    }
    budget->elements--;
    if (CAxTextNavigatorW::IsMutableAXText(element)) return PlatAccess_Copy(element);
    int count = PlatAccess_GetChildCount(element);
    for (int i = 0; i < count && budget->elements > 0; ++i) {
        PlatAccessElement *child = PlatAccess_CopyChild(element, i);
        PlatAccessElement *found = copyMutableTextChild(child, budget);
        PlatAccess_Release(&child);
        if (found != nullptr) return found;
    }
    return nullptr;
}

// The focused element and what the choice needs to know about it. The
// element goes to *element and, for a page of the browser that needs it,
// the editable text inside the page to *child (both released by the
// caller).
static void readFocusedElement(TNFFocus *focus, PlatAccessElement **element,
                               PlatAccessElement **child) {
    focus->accessibility = MOP_IsAXAPIAvailable();
    *element = (PlatAccessElement *)MOP_CopyFocusedUIElement();
    focus->hasElement = *element != nullptr;
    if (!focus->hasElement || !focus->nameRead) return;
    bool chrome = nameIs(focus, kChrome);
    bool safari = nameIs(focus, kSafari);
    if (focus->accessibility) focus->mutableText = CAxTextNavigatorW::IsMutableAXText(*element);
    if (focus->mutableText) {
        if (chrome || safari) focus->wacIdentifier = hasWACIdentifier(*element);
    } else {
        focus->inWebArea = CAxWebAreaNavigatorW::IsInWebArea(*element, nullptr);
        if (focus->inWebArea && chrome) {
            SearchBudget budget = {kMaxPageElements,
                                   std::chrono::steady_clock::now() + kMaxPageSearchTime};
            *child = copyMutableTextChild(*element, &budget);
            focus->mutableDescendant = *child != nullptr;
        }
    }
    if (safari) focus->focusReadOnly = FL_IsCurrentFocusReadOnly();
}

// The host's accessibility for its pages. Only Chromium-based browsers
// need anything (their pages' accessibility is off unless the browser was
// started with it), and for them the desktop offers no switch that a
// running browser follows: neither the accessibility bus's status
// properties nor anything per application turn a page's tree on later.
// So nothing is asked of the browser, and no other application's
// accessibility is touched; the choice still marks where a switch would
// go.
static void tryEnableHostAccessibility(const TNFFocus *focus) {
    Dbg1("TNF_TryEnableEnhancedUI > no run-time accessibility switch for '%s'.\n", focus->name);
}

// ---- the value-changed observer -----------------------------------------------------

struct CaretUpdate {
    PlatAccessElement *element;  // owned
    unsigned generation;         // gTNF.generation when scheduled
};

// The caret of the element after its text changed: the bounds of the
// character before the caret (after it at the start of the text); a
// narrow rectangle's bottom right corner becomes the server's caret
// position. The controller hears of the change in every case.
static void updateCaret(void *userData) {
    CaretUpdate *update = (CaretUpdate *)userData;
    if (update->generation == gTNF.generation) {
        int location = 0, nUnits = 0;
        if (PlatAccess_GetSelectedRange(update->element, &location, &nUnits)) {
            int start = location > 0 ? location - 1 : location + 1;
            PlatAccessRect bounds;
            if (PlatAccess_GetBoundsForRange(update->element, start, 1, &bounds) && bounds.w < 5) {
                int x = bounds.x + bounds.w;
                int y = bounds.y + bounds.h;
                if (x > 0) IMSvr_SetCaretPos(x, y);
            }
        }
        if (gTNF.link.internalFocusChange != nullptr) gTNF.link.internalFocusChange();
    }
    PlatAccess_Release(&update->element);
    delete update;
}

static void onValueChanged(const PlatAccessEvent *event, void *) {
    if (gTNF.watched == nullptr || !PlatAccess_IsSame(event->element, gTNF.watched)) return;
    int nUnits = 0;
    if (!PlatAccess_GetNumberOfCharacters(event->element, &nUnits)) return;
    // After the current pass, so that the host has settled its caret.
    CaretUpdate *update = new CaretUpdate{PlatAccess_Copy(event->element), gTNF.generation};
    if (update->element == nullptr ||
        !RunLoop_Perform(RunLoop_Current(), nullptr, updateCaret, update)) {
        PlatAccess_Release(&update->element);
        delete update;
    }
}

static void dropObserver() {
    if (gTNF.observer == nullptr && gTNF.watched == nullptr) return;
    PlatAccessEvents_Dispose(&gTNF.observer);
    PlatAccess_Release(&gTNF.watched);
    ++gTNF.generation;
}

// Watches element for value changes; a failing step leaves no observer.
static void watchElement(PlatAccessElement *element) {
    gTNF.watched = PlatAccess_Copy(element);
    if (gTNF.watched != nullptr)
        gTNF.observer =
            PlatAccessEvents_AddObserver(kPlatAccessTextChanged, onValueChanged, nullptr);
    if (gTNF.observer == nullptr) dropObserver();
}

// ---- building -------------------------------------------------------------------------

static CTextNavigatorW *build(TNFNavigatorKind kind, const TNFFocus *focus,
                              PlatAccessElement *element, PlatAccessElement *child) {
    switch (kind) {
        case kTNFAxText:
        case kTNFWACText:
        case kTNFBACText: {
            if (element == nullptr) return nullptr;
            CTextNavigatorW *navigator;
            if (kind == kTNFBACText) {
                navigator = new CBACTextNavigatorW(element);
                Dbg1(
                    "TNF_CreateTextNavigatorForCurrentFocus > text navigator created for mutable "
                    "AxText element for MS Web Application Container in Chrome browser.\n");
            } else if (kind == kTNFWACText) {
                navigator = new CWACTextNavigatorW(element);
                Dbg1(
                    "TNF_CreateTextNavigatorForCurrentFocus > text navigator created for mutable "
                    "AxText element for MS Web Application Container in Safari browser.\n");
            } else {
                navigator = new CAxTextNavigatorW(element);
                Dbg1(
                    "TNF_CreateTextNavigatorForCurrentFocus > text navigator created for mutable "
                    "AxText element.\n");
            }
            watchElement(element);
            return navigator;
        }
        case kTNFBACChild:
            if (child == nullptr) return nullptr;
            Dbg1(
                "TNF_CreateTextNavigatorForCurrentFocus > text navigator created for mutable "
                "AxText child of AxWebArea element in Chrome browser.\n");
            return new CBACTextNavigatorW(child);
        case kTNFWebPage:
            if (element == nullptr) return nullptr;
            Dbg1(
                "TNF_CreateTextNavigatorForCurrentFocus > AXWebArea navigator created for '%s' "
                "application\n",
                focus->name);
            return new CAxSafariNavigatorW();
        case kTNFPDFViewer:
            if (gTNF.link.newPDFViewerNavigator == nullptr) return nullptr;
            Dbg1(
                "TNF_CreateTextNavigatorForCurrentFocus > text navigator created for '%s' "
                "application\n",
                focus->name);
            return gTNF.link.newPDFViewerNavigator();
        case kTNFInputMethod:
            Dbg1(
                "TNF_CreateTextNavigatorForCurrentFocus > TSM-based text navigator created for "
                "'%s' application\n",
                focus->name);
            return new CTSMNavigatorW();
        case kTNFNoNavigator:
            break;
    }
    return nullptr;
}

// ---- the hot-key tap ----------------------------------------------------------------

static void pauseHotKeyTap() {
    if (IMSvr_IsHotKeyTapInstalled()) {
        IMSvr_PauseHotKeyTap();
        IMSvr_SetHotKeyTapMonitorArrowKeys(0);
    }
}

static void applyHotKeyTap(const TNFFocus *focus, TNFHotKeyTap tap) {
    if (tap == kTNFTapUntouched) return;
    if (!focus->nameRead) {
        pauseHotKeyTap();
        return;
    }
    Dbg1("TNF_CreateTextNavigatorForCurrentFocus > Hotkey tape needed = %s\n",
         tap == kTNFTapNeeded ? "yes" : "no");
    if (tap != kTNFTapNeeded) {
        if (IMSvr_IsHotKeyTapInstalled() && !IMSvr_IsHotKeyTapPaused()) {
            IMSvr_PauseHotKeyTap();
            Dbg1("TNF_CreateTextNavigatorForCurrentFocus: Hot Key Tap paused\n");
        }
        if (IMSvr_IsHotKeyTapInstalled()) IMSvr_SetHotKeyTapMonitorArrowKeys(0);
        return;
    }
    // Without the front process's id the comparison fails and ends the step.
    if (focus->pid == 0) return;
    int tapPid = gTNF.hotKeyTapPidSet ? gTNF.hotKeyTapPid : PlatProcess_GetId();
    // The same process is only resumed while its tap is still there: after
    // a failed installation (or a tap removed elsewhere) it is installed
    // anew, else the host would stay without its hot keys.
    if (focus->pid == tapPid && IMSvr_IsHotKeyTapInstalled()) {
        if (IMSvr_IsHotKeyTapInstalled() && IMSvr_IsHotKeyTapPaused()) {
            IMSvr_ResumeHotKeyTap();
            Dbg1("TNF_CreateTextNavigatorForCurrentFocus: Hot Key Tap resumed for app: '%s'\n",
                 focus->name);
        }
        return;
    }
    if (IMSvr_IsHotKeyTapInstalled()) IMSvr_UninstallHotKeyTap();
    if (!IMSvr_InstallHotKeyTap()) return;
    IMSvr_SetHotKeyTapMonitorArrowKeys(1);
    IMSvr_ResumeHotKeyTap();
    gTNF.hotKeyTapPid = focus->pid;
    gTNF.hotKeyTapPidSet = true;
    Dbg1("TNF_CreateTextNavigatorForCurrentFocus: Hot Key Tap installed for app: '%s'\n",
         focus->name);
}

// ---- the refresh-page request ---------------------------------------------------------

static void showRefreshRequest(RunLoopTimer *, void *) {
    RunLoop_DisposeTimer(&gTNF.refreshTimer);
    // The table's text, else the built-in one (never the bare key).
    const char *text = LocStr_Get("Localizable", "Misc6", kRefreshFallback);
    if (text == nullptr || text[0] == '\0' || strcmp(text, "Misc6") == 0) text = kRefreshFallback;
    if (gTNF.link.alertOk == nullptr) {
        Dbg1("TNF_NewKeyStroke > %s\n", text);
        return;
    }
    unsigned short *wide = UCS2_AUTF82UCS2(text);
    if (wide == nullptr) return;
    gTNF.link.alertOk(wide);
    free(wide);
}

// ---- interface --------------------------------------------------------------------------

void TNF_Init() {
    gTNF.initialised = true;
    gTNF.launchTime = RunLoop_Now();
    gTNF.refreshScheduled = false;
    gTNF.hotKeyTapPidSet = false;
}

void TNF_Deinit() {
    dropObserver();
    RunLoop_DisposeTimer(&gTNF.refreshTimer);
    gTNF.initialised = false;
    gTNF.inChromiumWebView = false;
}

CTextNavigatorW *TNF_CreateTextNavigatorForCurrentFocus() {
    if (gTNF.override != nullptr) return gTNF.override();

    dropObserver();
    gTNF.inChromiumWebView = false;

    TNFFocus focus = {};
    PlatAccessElement *element = nullptr;
    PlatAccessElement *child = nullptr;
    if (gTNF.reader != nullptr) {
        if (!gTNF.reader(&focus)) focus = TNFFocus{};
    } else
        readFront(&focus);
    if (focus.nameRead)
        Dbg1("TNF_CreateTextNavigatorForCurrentFocus > front-most process '%s'\n", focus.name);

    if (focus.selfInFront) {
        pauseHotKeyTap();
        return nullptr;
    }
    // This program's windows and its trace window: nothing to read, and
    // the hot-key tap stays as it is.
    if (nameIs(&focus, kSelfName) || nameIs(&focus, kTraceWindowName)) return nullptr;
    TNFChoice choice;
    if (gTNF.reader == nullptr) {
        TNF_Choose(&focus, &choice);
        if (choice.enableAccessibility) tryEnableHostAccessibility(&focus);
        readFocusedElement(&focus, &element, &child);
    }
    TNF_Choose(&focus, &choice);

    CTextNavigatorW *navigator = build(choice.kind, &focus, element, child);
    PlatAccess_Release(&child);
    PlatAccess_Release(&element);
    if (choice.refreshPage) gTNF.inChromiumWebView = true;
    if (navigator == nullptr)
        Dbg1(
            "TNF_CreateTextNavigatorForCurrentFocus > no text navigator created for this "
            "application\n");
    if (navigator != nullptr &&
        (!navigator->Init() || !navigator->SetDelimiters(kSentenceDelimiters, kWordDelimiters))) {
        delete navigator;
        navigator = nullptr;
    }
    applyHotKeyTap(&focus, choice.tap);
    return navigator;
}

void TNF_DisposeTextNavigator(CTextNavigatorW *navigator) {
    if (navigator == nullptr) return;
    navigator->Close();
    delete navigator;
}

void TNF_NewKeyStroke() {
    if (!gTNF.inChromiumWebView || gTNF.refreshScheduled || !gTNF.initialised) return;
    if (RunLoop_Now() - gTNF.launchTime >= kRefreshWindowSeconds) return;
    gTNF.refreshTimer = RunLoop_AddTimer(RunLoop_Main(), nullptr, kRefreshDelaySeconds, 0,
                                         showRefreshRequest, nullptr);
    gTNF.refreshScheduled = gTNF.refreshTimer != nullptr;
}

int TNF_GetFrontApplicationName(unsigned short *buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) return 0;
    buffer[0] = 0;
    TNFFocus focus = {};
    readFront(&focus);
    if (!focus.nameRead) return 0;
    unsigned short wide[kTNFMaxNameBytes + 1];
    int nUnits = UCS2_UTF8ToUTF16(focus.name, wide);
    if (nUnits <= 0) return 0;
    if (nUnits > capacity - 1) {
        nUnits = capacity - 1;
        // Never end on half a surrogate pair.
        if (nUnits > 0 && wide[nUnits - 1] >= 0xD800 && wide[nUnits - 1] <= 0xDBFF) --nUnits;
    }
    memcpy(buffer, wide, nUnits * sizeof(unsigned short));
    buffer[nUnits] = 0;
    return nUnits;
}

void TNF_SetLink(const TNFLink *link) { gTNF.link = link != nullptr ? *link : TNFLink{}; }

void TNF_FillServerHooks(IMSvrHooks *hooks) {
    if (hooks == nullptr) return;
    hooks->newKeyStroke = TNF_NewKeyStroke;
}

void TNF_SetFocusReader(TNFFocusReaderFn fn) { gTNF.reader = fn; }

void TNF_SetFactoryOverride(TNFFactoryFn fn) { gTNF.override = fn; }
