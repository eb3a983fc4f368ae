// Input-method installation and selection on the input-method bus.
#include "host/IMSL.h"

#include <errno.h>
#include <time.h>

#include <cstdlib>
#include <cstring>

#include "MapCommon/Dbg.h"
#include "host/imlink/IMCS.h"
#include "platform/PlatFolders.h"
#include "platform/PlatLaunch.h"
#include "platform/desktop/PlatInputSource.h"

// ---- the daemon through PlatInputSource ----------------------------------

static PlatInputBus *gBus = nullptr;  // the real interface's connection

static int busConnect() {
    if (PlatInputSource_IsConnected(gBus)) return kPlatInputSourceOk;
    PlatInputSource_Disconnect(&gBus);
    return PlatInputSource_Connect(0, &gBus);
}

static void busDisconnect() { PlatInputSource_Disconnect(&gBus); }

static int busList(std::vector<std::string> *names) {
    names->clear();
    std::vector<PlatInputSourceInfo> sources;
    int rc = PlatInputSource_List(gBus, &sources);
    if (rc != kPlatInputSourceOk) return rc;
    for (const PlatInputSourceInfo &source : sources) names->push_back(source.name);
    return kPlatInputSourceOk;
}

static int busGetCurrent(std::string *name) { return PlatInputSource_GetCurrent(gBus, name); }

static int busSelect(const char *name) { return PlatInputSource_Select(gBus, name); }

static const IMSLInputSources kDaemonSources = {busConnect, busDisconnect, busList, busGetCurrent,
                                                busSelect};

// ---- module state ------------------------------------------------------------

static struct {
    int initialized;               // IMSL_Init succeeded, IMSL_Deinit not yet
    int serverSide;                // the role IMSL_Init was given
    int autoMode;                  // automatic selection
    int inModal;                   // the manual-selection alert is up
    IMSLInputSources sources;      // the daemon's interface in use
    int installTimeoutMs;          // bound of the wait for the engine
    IMSLAlertFn alert;             // shows alerts; null: traced
    IMSLAlertFn notice;            // shows the non-modal notice; null: traced
    int confirmPending;            // a selection was asked for and is not yet seen
    int noticeShown;               // the "not selected" notice is up for this episode
    int lastFailure;               // IMSLFailure of the last IMSL_Init
    int lastExitStatus;            // status of a program that ended early, or -1
    int programPid;                // the program we started, 0 for none
    std::string rememberedSource;  // the source selected before ours
} gSL = {0, 0,  0, 0, kDaemonSources, kIMSLDefaultInstallTimeoutMs, nullptr, nullptr, 0, 0,
         0, -1, 0, {}};

// Pause between two looks at the daemon's list while an install waits.
static const int kInstallPollMs = 50;

static void showAlert(const char *messageKey, const char *informativeKey) {
    if (gSL.alert != nullptr) {
        gSL.alert(messageKey, informativeKey);
        return;
    }
    const char *message = IMCS_GetLocalizedString(messageKey, 1);
    const char *informative =
        informativeKey != nullptr ? IMCS_GetLocalizedString(informativeKey, 1) : nullptr;
    Dbg1("IMSL alert: %s %s\n", message != nullptr ? message : messageKey,
         informative != nullptr ? informative : "");
}

// The notice that ours is not selected: shown without the modal state and
// without taking the keyboard (the user is typing in another program).
static void showNotice(const char *messageKey, const char *informativeKey) {
    if (gSL.notice != nullptr) {
        gSL.notice(messageKey, informativeKey);
        return;
    }
    const char *message = IMCS_GetLocalizedString(messageKey, 1);
    Dbg1("IMSL notice: %s\n", message != nullptr ? message : messageKey);
}

// Whether the daemon reports our engine as the session's selection: 1 yes,
// 0 another (or none), -1 when it cannot be asked.
static int engineSelected() {
    std::string current;
    if (gSL.sources.getCurrent == nullptr || gSL.sources.getCurrent(&current) != 0) return -1;
    return current == kIMSLEngineName ? 1 : 0;
}

static void pauseMs(int milliseconds) {
    struct timespec pause = {milliseconds / 1000, (long)(milliseconds % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

// Whether the daemon lists our engine (0 also when it cannot be asked).
static int engineListed() {
    std::vector<std::string> names;
    if (gSL.sources.list == nullptr || gSL.sources.list(&names) != 0) return 0;
    for (const std::string &name : names)
        if (name == kIMSLEngineName) return 1;
    return 0;
}

// Collects our program when it has ended; 1 when it has (status set).
static int programEnded(int *status) {
    if (gSL.programPid <= 0) return 0;
    int rc = PlatLaunch_Wait(gSL.programPid, 0, status);
    if (rc == 0) return 0;
    if (rc < 0) *status = -1;
    gSL.programPid = 0;
    return 1;
}

// The program to start: the environment's absolute path, else the one
// installed beside this program.
static bool programPath(std::string *path) {
    const char *value = getenv(kIMSLProgramEnv);
    if (value != nullptr && value[0] == '/') {
        *path = value;
        return true;
    }
    char folder[1024];
    if (PlatFolders_Get(kPlatFolderPrograms, folder, sizeof folder) != 0) return false;
    *path = std::string(folder) + "/" + kIMSLProgramName;
    return true;
}

// Starts the input-method program and waits, bounded, for its engine.
static int install() {
    std::string path;
    if (!programPath(&path)) {
        gSL.lastFailure = kIMSLNoProgram;
        return 0;
    }
    const char *argv[] = {kIMSLProgramName, nullptr};
    int pid = 0;
    if (PlatLaunch_Start(path.c_str(), argv, 0, -1, &pid) != 0) {
        Dbg1("[Failed] IMSL_Init: cannot start the input method (errno %d).\n", errno);
        gSL.lastFailure = kIMSLNoProgram;
        return 0;
    }
    gSL.programPid = pid;
    for (int waited = 0;; waited += kInstallPollMs) {
        if (engineListed()) return 1;
        int status = -1;
        if (programEnded(&status)) {
            Dbg1(
                "[Failed] IMSL_Init: the input method ended with status %d before it "
                "registered.\n",
                status);
            gSL.lastFailure = kIMSLProgramExited;
            gSL.lastExitStatus = status;
            return 0;
        }
        if (waited >= gSL.installTimeoutMs) break;
        pauseMs(kInstallPollMs);
    }
    // It runs but never registered: it is of no use, and it is ours to end.
    Dbg1("[Failed] IMSL_Init: the input method did not register in time.\n");
    PlatLaunch_Quit(gSL.programPid, 1000);
    PlatLaunch_Wait(gSL.programPid, 1000, nullptr);
    gSL.programPid = 0;
    gSL.lastFailure = kIMSLNotRegistered;
    return 0;
}

// ---- interface ---------------------------------------------------------------

void IMSL_SetInputSources(const IMSLInputSources *sources) {
    gSL.sources = sources != nullptr ? *sources : kDaemonSources;
}

void IMSL_SetInstallTimeout(int milliseconds) {
    gSL.installTimeoutMs = milliseconds > 0 ? milliseconds : kIMSLDefaultInstallTimeoutMs;
}

void IMSL_SetAlert(IMSLAlertFn alert) { gSL.alert = alert; }
void IMSL_SetNotice(IMSLAlertFn notice) { gSL.notice = notice; }

int IMSL_Init(int serverSide) {
    if (gSL.initialized) {
        IMSL_Deinit();
        gSL.lastFailure = kIMSLAlreadyStarted;
        return 0;
    }
    gSL.serverSide = serverSide ? 1 : 0;
    gSL.lastFailure = kIMSLNoFailure;
    gSL.lastExitStatus = -1;
    int ok = 0;
    if (gSL.sources.connect == nullptr || gSL.sources.connect() != 0) {
        gSL.lastFailure = kIMSLNoDaemon;
        if (gSL.serverSide) showAlert("TVXIME14", "TVXIME2");
    } else if (engineListed()) {
        ok = 1;
    } else if (!gSL.serverSide) {
        gSL.lastFailure = kIMSLNotListed;
    } else {
        ok = install();
        if (!ok) showAlert("TVXIME13", "TVXIME2");
    }
    if (!ok) {
        if (gSL.sources.disconnect != nullptr) gSL.sources.disconnect();
        if (gSL.serverSide)
            Dbg1(
                "[Failed] IMSL_Init: cannot initialize input method selector (Tavix input "
                "method might not be installed properly).\n");
        return 0;
    }
    gSL.initialized = 1;
    Dbg1("IMSL_Init: input method selector initialized for %s.\n",
         gSL.serverSide ? "server" : "input method");
    return 1;
}

void IMSL_Deinit() {
    if (!gSL.initialized) return;
    gSL.initialized = 0;
    // The program this module started ends with it: it gives the session's
    // previous input source back and removes its port as it ends. One that
    // was running before (started by hand) goes on serving.
    int status = 0;
    if (!programEnded(&status) && gSL.programPid > 0) {
        // The daemon drops the session's selection with the program's
        // engine, whichever source was selected: the one selected now (or
        // the remembered one, while ours is) is selected again once the
        // engine is gone.
        std::string keep;
        if (gSL.sources.getCurrent != nullptr && gSL.sources.getCurrent(&keep) == 0 &&
            (keep.empty() || keep == kIMSLEngineName))
            keep = gSL.rememberedSource;
        if (PlatLaunch_Quit(gSL.programPid, kIMSLQuitGraceMs) == 0)
            Dbg1("[Failed] IMSL_Deinit: the input method %d did not end (errno %d).\n",
                 gSL.programPid, errno);
        PlatLaunch_Wait(gSL.programPid, kIMSLQuitGraceMs, nullptr);
        gSL.programPid = 0;
        for (int waited = 0; engineListed() && waited < kIMSLQuitGraceMs; waited += kInstallPollMs)
            pauseMs(kInstallPollMs);
        std::string now;
        if (!keep.empty() && gSL.sources.select != nullptr && gSL.sources.getCurrent != nullptr &&
            gSL.sources.getCurrent(&now) == 0 && now != keep)
            gSL.sources.select(keep.c_str());
    }
    if (gSL.sources.disconnect != nullptr) gSL.sources.disconnect();
    gSL.rememberedSource.clear();
    gSL.inModal = 0;
    gSL.confirmPending = 0;
    gSL.noticeShown = 0;
    if (gSL.serverSide) Dbg1("IMSL_Deinit: input method selector deinitialized for server.\n");
}

int IMSL_IsInitialized() { return gSL.initialized; }
int IMSL_GetLastFailure() { return gSL.lastFailure; }
int IMSL_GetLastExitStatus() { return gSL.lastExitStatus; }

int IMSL_GetStartedProgramPid() {
    int status = 0;
    programEnded(&status);
    return gSL.programPid;
}

void IMSL_SetAutoMode(int flag) { gSL.autoMode = flag ? 1 : 0; }
int IMSL_IsAuto() { return gSL.autoMode; }
int IMSL_IsInModal() { return gSL.inModal; }

int IMSL_IsTVXIMInstalled() { return gSL.initialized && engineListed(); }

int IMSL_SelectAuto() {
    if (!gSL.initialized || !gSL.serverSide || gSL.sources.select == nullptr) return 0;
    std::string current;
    if (gSL.sources.getCurrent != nullptr && gSL.sources.getCurrent(&current) == 0 &&
        current != kIMSLEngineName && !current.empty())
        gSL.rememberedSource = current;
    return gSL.sources.select(kIMSLEngineName) == 0;
}

int IMSL_Select() {
    if (!gSL.initialized) return 0;
    if (!gSL.serverSide) return gSL.autoMode ? 0 : 1;
    if (!gSL.autoMode) {
        gSL.inModal = 1;
        showAlert("TVXIME5", "TVXIME7");
        gSL.inModal = 0;
        return 1;
    }
    // Already ours: nothing to ask. The daemon refuses a selection while no
    // input context has the focus (a program starting, a menu of ours up),
    // so asking anyway would only produce a failure that means nothing.
    if (engineSelected() == 1) {
        gSL.confirmPending = 0;
        gSL.noticeShown = 0;
        return 1;
    }
    int asked = IMSL_SelectAuto();
    if (engineSelected() == 1) {
        gSL.confirmPending = 0;
        gSL.noticeShown = 0;
        return 1;
    }
    // The daemon moves the engine between input contexts as the focus
    // moves; only a look after that has settled (IMSL_ConfirmSelected)
    // tells whether ours is really not selected.
    Dbg1("IMSL_Select: ours not selected yet (request %s); to be confirmed.\n",
         asked ? "accepted" : "refused");
    gSL.confirmPending = 1;
    return 0;
}

int IMSL_ConfirmSelected() {
    if (!gSL.initialized || !gSL.serverSide || !gSL.autoMode) return 0;
    int selected = engineSelected();
    if (selected == 1) {
        gSL.confirmPending = 0;
        gSL.noticeShown = 0;
        return 1;
    }
    if (!gSL.confirmPending) return 0;
    gSL.confirmPending = 0;
    // A daemon that cannot be asked proves nothing.
    if (selected < 0 || gSL.noticeShown) return 0;
    gSL.noticeShown = 1;
    showNotice("TVXIME6", "TVXIME7");
    return 0;
}

int IMSL_IsConfirmPending() { return gSL.confirmPending; }

int IMSL_Deselect() {
    if (!gSL.autoMode) return 1;
    if (!gSL.initialized || !gSL.serverSide) return 0;
    if (!gSL.rememberedSource.empty()) {
        if (gSL.sources.select == nullptr || gSL.sources.select(gSL.rememberedSource.c_str()) != 0)
            return 0;
        return 1;
    }
    std::string current;
    if (gSL.sources.getCurrent == nullptr || gSL.sources.getCurrent(&current) != 0) return 0;
    return current != kIMSLEngineName;
}

std::string IMSL_GetRememberedSource() { return gSL.rememberedSource; }
