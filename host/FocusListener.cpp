// The focus listener over the desktop's accessibility and screen-saver
// events.
#include "host/FocusListener.h"

#include <unistd.h>

#include <cstring>

#include "MapCommon/Dbg.h"
#include "platform/desktop/PlatAccess.h"
#include "platform/desktop/PlatAccessEvents.h"
#include "platform/desktop/PlatAccessRole.h"

// The width below which bounds are a caret rather than a selection.
static const int kCaretMaxWidth = 5;

static struct {
    int initialized;               // FL_Init succeeded
    int listenForMenuEvents;       // the argument of FL_Init
    int isProcessSelf;             // the front application is this process
    int menuOpening;               // between menu tracking began and ended
    int frontPid;                  // the front application as last reported, 0 unknown
    PlatAccessObserver *observer;  // the desktop events
    FLCallbackFn callback;         // null when none
    void *userData;                // handed to callback
    FLCaretFn caretCallback;       // null when none
    void *caretUserData;           // handed to caretCallback
    // The window that lost the focus last (a copy); null once another
    // window was activated or another application came to the front.
    PlatAccessElement *leftWindow;
    // The control the last focus report named; a focus event naming it
    // again, with no window or application activated in between, is its
    // focus coming back (a grabbed hot key takes it for a moment).
    PlatAccessElement *lastFocus;
    // The last few applications whose focused control reported a change of
    // its text, newest first (0: free).
    int editReporters[kFLEditReporters];
} gFL = {0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, {}};

// Notes pid as an application that reports its edits.
static void noteEditReporter(int pid) {
    int i = 0;
    while (i < kFLEditReporters - 1 && gFL.editReporters[i] != pid && gFL.editReporters[i] != 0)
        i++;
    for (; i > 0; i--) gFL.editReporters[i] = gFL.editReporters[i - 1];
    gFL.editReporters[0] = pid;
}

static void deliver(unsigned int code, const unsigned short *data) {
    if (gFL.callback != nullptr) gFL.callback(code, data, gFL.userData);
}

static int isTextKind(PlatRoleKind kind) {
    return kind == kPlatRoleTextField || kind == kPlatRoleTextArea || kind == kPlatRoleStaticText ||
           kind == kPlatRolePassword;
}

static int isSmallWindow(PlatAccessElement *element, PlatRoleKind kind) {
    if (kind != kPlatRoleWindow && kind != kPlatRoleDialog) return 0;
    PlatAccessRect frame;
    if (!PlatAccessRole_GetFrame(element, &frame)) return 0;
    return frame.w < kFLSmallWindowPixels && frame.h < kFLSmallWindowPixels;
}

static void setFront(int pid) {
    // Another application in front: a window of the one before that gets
    // the focus back later is a switch back, not a momentary loss. (The
    // application's own activation is reported before its window's.)
    if (pid != gFL.frontPid) {
        PlatAccess_Release(&gFL.leftWindow);
        PlatAccess_Release(&gFL.lastFocus);
    }
    gFL.frontPid = pid;
    gFL.isProcessSelf = pid != 0 && pid == (int)getpid();
}

static void onAppActivated(const PlatAccessEvent *event) {
    setFront(event->pid);
    Dbg1("FL_FrontAppSwitchedCallBack > Front-most application changed to '%s' (%d).\n",
         event->appName != nullptr ? event->appName : "", event->pid);
    gFL.menuOpening = 0;
    deliver(kFLFrontAppChanged, nullptr);
}

static void onWindow(const PlatAccessEvent *event) {
    if (gFL.isProcessSelf || gFL.menuOpening || event->element == nullptr) return;
    if (event->kind == kPlatAccessWindowActivated) {
        // The window that lost the focus getting it back, with no other
        // window or application active meanwhile, is no new window: a
        // grabbed hot key takes the focus from it for a moment when pressed.
        bool cameBack =
            gFL.leftWindow != nullptr && PlatAccess_IsSame(gFL.leftWindow, event->element);
        PlatAccess_Release(&gFL.leftWindow);
        if (cameBack) return;
    }
    PlatAccess_Release(&gFL.lastFocus);
    PlatRoleKind kind = PlatAccessRole_Get(event->element);
    if (kind == kPlatRoleUnknown) return;
    unsigned int code;
    if (isSmallWindow(event->element, kind)) {
        code = kFLSmallWindow;
    } else if (kind == kPlatRoleDialog) {
        code = kFLDialog;
    } else if (kind == kPlatRoleWindow || kind == kPlatRoleOther) {
        // The event layer reports top-level windows only; a toolkit may give
        // its plain top-level widget a generic role (Qt: filler).
        code = PlatAccessRole_NamesDialog(event->element) ? kFLDialog : kFLWindow;
    } else {
        code = kFLSmallWindow;
    }
    Dbg1("FL_AXNotificationCallBack > New window activated, dialog: %s.\n",
         code == kFLDialog ? "true" : "false");
    deliver(code, nullptr);
}

static void onFocus(const PlatAccessEvent *event) {
    if (event->pid != 0 && event->pid != gFL.frontPid) setFront(event->pid);
    if (gFL.isProcessSelf || gFL.menuOpening || event->element == nullptr) return;
    PlatRoleKind kind = PlatAccessRole_Get(event->element);
    // Menus and their items take the focus while they track; the menu
    // codes report that.
    if (kind == kPlatRoleMenu || kind == kPlatRoleMenuItem || kind == kPlatRoleMenuBar) return;
    // The same control taking the focus back is no change: reported, it
    // would clear the list the user is about to choose from with the very
    // number key whose grab took the focus away.
    if (gFL.lastFocus != nullptr && PlatAccess_IsSame(gFL.lastFocus, event->element)) return;
    PlatAccess_Release(&gFL.lastFocus);
    gFL.lastFocus = PlatAccess_Copy(event->element);
    unsigned int code;
    if (isTextKind(kind)) {
        code = kind == kPlatRolePassword || PlatAccess_IsSecure(event->element) ? kFLPasswordField
                                                                                : kFLTextControl;
    } else {
        code = isSmallWindow(event->element, kind) ? kFLSmallWindow : kFLOtherControl;
    }
    Dbg1("FL_AXNotificationCallBack > Focus changed, excluded control: %s, password: %s.\n",
         code == kFLOtherControl ? "true" : "false", code == kFLPasswordField ? "true" : "false");
    deliver(code, nullptr);
}

static void onMenuItem(const PlatAccessEvent *event) {
    if (!gFL.listenForMenuEvents || event->title == nullptr) return;
    if (event->nTitleUnits < 0 || event->nTitleUnits > kFLMaxTitleUnits) return;
    unsigned short title[kFLMaxTitleUnits + 1];
    memcpy(title, event->title, (size_t)event->nTitleUnits * sizeof title[0]);
    title[event->nTitleUnits] = 0;
    Dbg1("FL_AXNotificationCallBack > Menu item highlighted, type: %s.\n",
         event->inMenuBar ? "menu bar" : "pop-up");
    deliver(event->inMenuBar ? kFLMenuBarItemHighlighted : kFLPopUpItemHighlighted, title);
}

static void onEvent(const PlatAccessEvent *event, void *) {
    if (!gFL.initialized) return;
    switch (event->kind) {
        case kPlatAccessAppActivated:
            onAppActivated(event);
            break;
        case kPlatAccessAppLaunched:
            // A launched application comes to the front as a rule; its
            // activation, when it follows, is reported again.
            setFront(event->pid);
            deliver(kFLFrontAppChanged, nullptr);
            break;
        case kPlatAccessWindowActivated:
        case kPlatAccessWindowCreated:
            onWindow(event);
            break;
        case kPlatAccessWindowDeactivated:
            PlatAccess_Release(&gFL.leftWindow);
            gFL.leftWindow = PlatAccess_Copy(event->element);
            break;
        case kPlatAccessFocusChanged:
            onFocus(event);
            break;
        case kPlatAccessMenuBegan:
            if (!gFL.listenForMenuEvents) break;
            gFL.menuOpening = 1;
            deliver(kFLMenuBegan, nullptr);
            break;
        case kPlatAccessMenuEnded:
            if (!gFL.listenForMenuEvents) break;
            gFL.menuOpening = 0;
            deliver(kFLMenuEnded, nullptr);
            break;
        case kPlatAccessMenuItemHighlighted:
            onMenuItem(event);
            break;
        case kPlatAccessTextChanged:
        case kPlatAccessCaretMoved:
            // The event layer reports these of the focused element only.
            if (gFL.isProcessSelf || gFL.menuOpening || event->pid != gFL.frontPid) break;
            if (event->kind == kPlatAccessTextChanged && event->pid > 0)
                noteEditReporter(event->pid);
            if (gFL.caretCallback != nullptr) gFL.caretCallback(gFL.caretUserData);
            break;
        case kPlatAccessScreenLocked:
            deliver(kFLScreenLocked, nullptr);
            break;
        case kPlatAccessScreenUnlocked:
            deliver(kFLScreenUnlocked, nullptr);
            break;
        default:
            break;
    }
}

static void clearAll() {
    PlatAccessEvents_Dispose(&gFL.observer);
    PlatAccess_Release(&gFL.leftWindow);
    PlatAccess_Release(&gFL.lastFocus);
    gFL.frontPid = 0;
    gFL.isProcessSelf = 0;
    gFL.listenForMenuEvents = 0;
    gFL.menuOpening = 0;
    gFL.callback = nullptr;
    gFL.userData = nullptr;
    gFL.caretCallback = nullptr;
    gFL.caretUserData = nullptr;
    for (int &reporter : gFL.editReporters) reporter = 0;
    gFL.initialized = 0;
}

int FL_Init(int listenForMenuEvents) {
    if (gFL.initialized) {
        clearAll();
        Dbg1("[Failed] FL_Init: Can't initialize focus listener.\n");
        return 0;
    }
    gFL.listenForMenuEvents = listenForMenuEvents ? 1 : 0;
    int pid = 0;
    if (PlatAccess_GetFrontApplication(&pid, nullptr, 0)) setFront(pid);
    unsigned kinds = kPlatAccessAppActivated | kPlatAccessAppLaunched | kPlatAccessWindowActivated |
                     kPlatAccessWindowDeactivated | kPlatAccessWindowCreated |
                     kPlatAccessFocusChanged | kPlatAccessTextChanged | kPlatAccessCaretMoved |
                     kPlatAccessScreenLocked | kPlatAccessScreenUnlocked;
    if (gFL.listenForMenuEvents)
        kinds |= kPlatAccessMenuBegan | kPlatAccessMenuEnded | kPlatAccessMenuItemHighlighted;
    gFL.observer = PlatAccessEvents_AddObserver(kinds, onEvent, nullptr);
    if (gFL.observer == nullptr) {
        clearAll();
        Dbg1("[Failed] FL_Init: Can't initialize focus listener.\n");
        return 0;
    }
    gFL.initialized = 1;
    Dbg1("FL_Init: Focus listener initialized.\n");
    return 1;
}

void FL_Deinit() {
    int was = gFL.initialized;
    clearAll();
    if (was) Dbg1("FL_Deinit: Focus listener deinitialized.\n");
}

int FL_IsInitialized() { return gFL.initialized; }

int FL_SetCallBack(FLCallbackFn fn, void *userData) {
    if (!gFL.initialized) return 0;
    gFL.callback = fn;
    gFL.userData = fn != nullptr ? userData : nullptr;
    return 1;
}

int FL_SetCaretCallBack(FLCaretFn fn, void *userData) {
    if (!gFL.initialized) return 0;
    gFL.caretCallback = fn;
    gFL.caretUserData = fn != nullptr ? userData : nullptr;
    return 1;
}

int FL_IsSelfFrontMost() { return gFL.isProcessSelf; }

int FL_GetFrontPid() { return gFL.initialized ? gFL.frontPid : 0; }

int FL_ReportsEdits(int pid) {
    if (!gFL.initialized || pid <= 0) return 0;
    for (int reporter : gFL.editReporters)
        if (reporter == pid) return 1;
    return 0;
}

int FL_IsCurrentFocusMenu() { return gFL.initialized && gFL.menuOpening; }

int FL_GetCaretPos(int *x, int *y) {
    if (!gFL.initialized || gFL.isProcessSelf || gFL.frontPid == 0) return 0;
    PlatAccessElement *focused = PlatAccess_CopyFocusedElement();
    int pid = 0, start = 0, nUnits = 0, ok = 0;
    PlatAccessRect rect;
    // Only the front application's element: another application's stale
    // focus says nothing about where the user types.
    if (focused != nullptr && PlatAccess_GetPid(focused, &pid) && pid == gFL.frontPid &&
        PlatAccess_GetSelectedRange(focused, &start, &nUnits) &&
        PlatAccess_GetBoundsForRange(focused, start, nUnits, &rect) && rect.w < kCaretMaxWidth) {
        if (x != nullptr) *x = rect.x;
        if (y != nullptr) *y = rect.y + rect.h;
        ok = 1;
    }
    PlatAccess_Release(&focused);
    return ok;
}

int FL_IsCaretLikelyVisible() {
    PlatAccessElement *focused = PlatAccess_CopyFocusedElement();
    int start = 0, nUnits = 0, ok = 0;
    PlatAccessRect rect;
    if (focused != nullptr && PlatAccess_GetSelectedRange(focused, &start, &nUnits) &&
        PlatAccess_IsSettable(focused) &&
        PlatAccess_GetBoundsForRange(focused, start, nUnits, &rect) && rect.h > 1)
        ok = 1;
    PlatAccess_Release(&focused);
    return ok;
}

int FL_IsCurrentFocusPassword() {
    PlatAccessElement *focused = PlatAccess_CopyFocusedElement();
    int secure = focused != nullptr &&
                 (PlatAccessRole_Get(focused) == kPlatRolePassword || PlatAccess_IsSecure(focused));
    PlatAccess_Release(&focused);
    return secure;
}

int FL_IsCurrentFocusReadOnly() {
    PlatAccessElement *focused = PlatAccess_CopyFocusedElement();
    int readOnly = 1;
    if (focused != nullptr && isTextKind(PlatAccessRole_Get(focused)) &&
        PlatAccess_IsSettable(focused))
        readOnly = 0;
    PlatAccess_Release(&focused);
    return readOnly;
}
