// IMSL: installation and selection of the input method ("input method
// selector") on the desktop's input-method bus (IBus).
//
// Design
// - "Installed" means that the daemon knows our engine kIMSLEngineName. The
//   daemon reads no per-user component descriptions, so the input-method
//   program registers its component at run time over its own connection
//   and the engine lives as long as that program. Installing is therefore
//   starting the program: <resources>/bin/TVXIME, or the absolute path in
//   the environment variable kIMSLProgramEnv, with no arguments. The server
//   side starts it when the daemon does not list the engine, and waits,
//   bounded (IMSL_SetInstallTimeout), until the engine is listed; a program
//   that cannot start, that ends first (its exit status is traced) or that
//   does not register in time is a failed install, reported by the alert
//   "TVXIME13"/"TVXIME2" and by IMSL_Init's result (a daemon that cannot
//   be reached, by "TVXIME14"/"TVXIME2"). A program that we started and
//   that did not register in time is ended, by the pid we started it with.
// - Life: the program we started ends when the module stops (IMSL_Deinit),
//   so that quitting the main program leaves no engine of ours selected;
//   a program that was running already is reused, never started twice.
// - Nothing here logs the user out, and no process is ever chosen by its
//   name: the only process this module ends is its own child.
// - Selecting asks the daemon to select our engine for the session,
//   remembering the source that was selected before; deselecting selects
//   that source again.
// - The daemon is reached through IMSLInputSources, which tests replace
//   with a fake; by default it is PlatInputSource.
//
// Roles: the server side (the main program) installs, selects and
// deselects. The input-method side only checks that its engine is listed:
// an engine process must never wait for its own selection, so the input
// method does not select on this desktop; IMSL_Select there answers 1
// without doing anything in manual mode and 0 in automatic mode.
//
// Alerts go through the function set with IMSL_SetAlert; without one,
// their localized texts are traced. Main thread only.
#pragma once

#include <string>
#include <vector>

// The engine and component the input-method program registers.
#define kIMSLEngineName "tavix"
#define kIMSLComponentName "com.tavix.inputmethod"
// The program's file name (installed beside the main program), and the
// environment variable that names another program (an absolute path).
#define kIMSLProgramName "TVXIME"
#define kIMSLProgramEnv "TAVIX_TVXIME"

// Milliseconds an install waits for the engine by default.
enum { kIMSLDefaultInstallTimeoutMs = 10000 };
// Milliseconds the program started here has to end when the module stops.
enum { kIMSLQuitGraceMs = 2000 };
// Milliseconds between an IMSL_Select that could not see our engine
// selected and its IMSL_ConfirmSelected: the daemon's selection, and its
// moving the engine to the input context that has the focus, settle within
// that time.
enum { kIMSLSelectSettleMs = 1500 };

// The daemon, as this module uses it. Each entry answers
// kPlatInputSourceOk (0) or a failure code of PlatInputSource.h.
struct IMSLInputSources {
    int (*connect)(void);  // makes (or keeps) the connection
    void (*disconnect)(void);
    int (*list)(std::vector<std::string> *engineNames);
    int (*getCurrent)(std::string *engineName);  // "" when none is selected
    int (*select)(const char *engineName);
};

// Replaces the daemon's interface (copied; null: PlatInputSource). Call
// while the module is not initialised.
void IMSL_SetInputSources(const IMSLInputSources *sources);
// Milliseconds an install waits for the engine to be listed (<= 0: the
// default).
void IMSL_SetInstallTimeout(int milliseconds);
// The alert function (null: alerts are traced).
typedef void (*IMSLAlertFn)(const char *messageKey, const char *informativeKey);
void IMSL_SetAlert(IMSLAlertFn alert);
// The notice that our engine is not selected in automatic mode. It must
// neither be modal nor take the keyboard: it comes up while the user types
// in another program. Null: traced.
void IMSL_SetNotice(IMSLAlertFn notice);

// Why the last IMSL_Init failed.
enum IMSLFailure {
    kIMSLNoFailure = 0,
    kIMSLNoDaemon = 1,        // the input-method daemon cannot be reached
    kIMSLNoProgram = 2,       // the program is not there or cannot be started
    kIMSLProgramExited = 3,   // it ended before its engine was listed
    kIMSLNotRegistered = 4,   // its engine was not listed in time
    kIMSLNotListed = 5,       // input-method side: our engine is not listed
    kIMSLAlreadyStarted = 6,  // IMSL_Init while initialised
};

// Starts the module in its role. Server side: connects to the daemon and,
// when our engine is not listed, installs it (see the design note); 1 when
// the engine is listed at the end. Input-method side: 1 when the engine is
// listed. On failure the module is stopped again and IMSL_GetLastFailure
// says why (with the program's exit status in IMSL_GetLastExitStatus).
int IMSL_Init(int serverSide);
// Stops the module: closes the connection and ends the input-method
// program it started (SIGTERM, SIGKILL after kIMSLQuitGraceMs), which
// gives the session's previous input source back as it ends; a program it
// did not start goes on. Harmless when not started.
void IMSL_Deinit();
int IMSL_IsInitialized();
int IMSL_GetLastFailure();
// The exit status of a program that ended before registering (128 +
// signal when killed), else -1.
int IMSL_GetLastExitStatus();
// The pid of the input-method program this module started, 0 when it
// started none (or it has ended).
int IMSL_GetStartedProgramPid();

// The automatic selection mode (default off); works whether or not
// started.
void IMSL_SetAutoMode(int flag);
int IMSL_IsAuto();
// 1 while the manual-selection alert is shown.
int IMSL_IsInModal();

// 1 when the daemon lists our engine now.
int IMSL_IsTVXIMInstalled();

// Server side, automatic mode: 1 when our engine is the session's
// selection (nothing is asked of the daemon then), else asks for it
// (IMSL_SelectAuto) and answers 1 when the daemon then reports it selected.
// Otherwise 0, and the result is only known once the daemon's selection has
// settled: the caller calls IMSL_ConfirmSelected a moment later. Manual
// mode: the alert "TVXIME5"/"TVXIME7" asks the user to select it, and 1.
int IMSL_Select();
// After an IMSL_Select that answered 0, once the selection had time to
// settle: 1 when ours is selected now. Otherwise the notice
// "TVXIME6"/"TVXIME7" (IMSL_SetNotice) and 0; the notice is shown once
// until ours is seen selected again, and never when the daemon cannot be
// asked.
int IMSL_ConfirmSelected();
// 1 while an IMSL_Select awaits its IMSL_ConfirmSelected.
int IMSL_IsConfirmPending();
// Remembers the selected source (unless it is ours) and selects ours. 1
// when the daemon reports it selected.
int IMSL_SelectAuto();
// Manual mode: 1 at once. Automatic mode, server side: selects the
// remembered source again; 1 when it was selected, or when there is none
// to restore and ours is not selected.
int IMSL_Deselect();
// The remembered source ("" for none).
std::string IMSL_GetRememberedSource();
