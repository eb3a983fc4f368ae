// PFAGT: the platform agent. Starts and stops the main program's
// subsystems in order, loads the user's vocabulary at start with its
// recovery questions, puts the lock mode in force at start (exam arguments),
// and connects the desktop's event sources (focus listener, input-method
// server, mouse listener) to the logic controller through a few run-loop
// timers that debounce focus events, plus the 0.1 s main timer.
//
// Everything runs on the main thread. The timers live on the run loop of
// the thread that installed them.
//
// What the agent calls beyond its own library goes through PFAGTHooks, so
// tests can stand in for the controller, the desktop and the windows; an
// unset member calls the real function.
#pragma once

struct PFAGTHooks {
    // ---- logic controller ----
    int (*newWindowActivation)(unsigned tavixProcess, unsigned dialogActive, unsigned excluded);
    int (*focusChange)(unsigned textEditingControl, unsigned excludedControl);
    int (*targetMenuOpened)();
    int (*targetCommand)();
    int (*mouseButtonEvent)(unsigned flags);
    int (*menuHighlightChange)(const unsigned short *title);
    int (*mainTimerTick)();
    // 1 while the controller's read mode is on.
    int (*isReadModeOn)();
    // ---- desktop ----
    int (*isSelfFrontMost)();
    int (*isCurrentFocusMenu)();
    int (*isCaretLikelyVisible)();
    // The front application's process name into buffer (size bytes); 1 when read.
    int (*frontProcessName)(char *buffer, int size);
    int (*updateCaretPos)();
    int (*imslIsAuto)();
    int (*imslIsInModal)();
    int (*imslSelect)();
    // Called kIMSLSelectSettleMs after an imslSelect that answered 0.
    int (*imslConfirm)();
    // ---- windows ----
    // The new-user wizard at start (1: a vocabulary is loaded afterwards).
    int (*showNewUser)();
    // The post-start tasks: New User, Open User, open a restored vocabulary.
    int (*newUser)();
    int (*openUser)();
    int (*openVocab)(const unsigned short *path);
    // The toolbar applies the lock mode's state.
    void (*checkForLockMode)();
    // ---- splash panel and the vocabulary load at start ----
    int (*splashShow)();
    void (*splashHide)(int release);
    int (*splashIsShowing)();
    // TVXDictMan_Load: 0 or the vocabulary file's code.
    int (*loadVocabulary)(const unsigned short *path, const unsigned short *dictionaryFolder);
    // ---- pointer ----
    // The prediction list: hover, click, visible, point inside it.
    int (*listMouseMoved)(int x, int y);
    int (*listMouseClicked)(int x, int y);
    int (*listIsVisible)();
    int (*listIsPointIn)(int x, int y);
    // The toolbar's frame in desktop pixels (y downward); 1 while the
    // toolbar is on screen (shown, not minimised), else 0.
    int (*toolbarFrame)(int *x, int *y, int *w, int *h);
    // 1 when the topic companion is the front application.
    int (*companionIsFrontMost)();
    // 1 when the controller holds a text navigator.
    int (*hasActiveTextNavigator)();
    // Blocks the main thread for ms milliseconds (the host settles).
    void (*pauseMs)(int ms);
};

// Installs the hooks (copied); null restores the real functions.
void PFAGT_SetHooks(const PFAGTHooks *hooks);

// Start-up in order; 1 on success, 0 on failure (everything installed is
// released again) or when the user chose to quit.
int PFAGT_Init();
// Shutdown: records the most-recently-used vocabulary, saves the lock file
// during an exam, stops the controller, unloads the vocabulary, resets.
void PFAGT_Deinit();
// Removes the timers and stops the listeners start-up installed (the mouse
// listener too); clears the event flags.
void PFAGT_Reset();
unsigned char PFAGT_IsInitialized();
// After every successful vocabulary load: the topic companion follows the
// vocabulary, the phonetic spelling data of its language are loaded from
// the data folder (VLIF_GetDataFolder; earlier data are dropped, also when
// the new language has none), and the toolbar closes its topic panels and
// enables its topic-companion button exactly when phonetic prediction is
// available.
void PFAGT_VocabDidLoad();

// The toolbar's calls into the platform, as the program installs them
// (ToolbarController_SetHooks): the word-prediction button selects our
// input method; the dictation key sequence is loaded when the toolbar
// starts, saved when its window closes or the program quits, and posted by
// the dictation button. Fills those members of hooks and leaves the others.
struct ToolbarHooks;
void PFAGT_FillToolbarHooks(ToolbarHooks *hooks);

// ---- vocabulary at start ----------------------------------------------------

// The vocabulary at start over the given folders (the vocabulary folder
// holds the most-recently-used file; the dictionary folder the main
// dictionaries). 1 to go on with start-up (a vocabulary may or may not be
// loaded), 0 to fail it. PFAGT_Init passes the agent's own folders. The
// splash panel is up during the load only: hidden before any question
// (the watchdog's included) and gone, released, on every outcome.
int PFAGT_LoadVocabularyAtStart(const unsigned short *vocabFolder,
                                const unsigned short *dictionaryFolder);
// A vocabulary file that could not be loaded at start: offers the ".vxb"
// backup when it is a valid one, else New User / Open User / Quit. The
// chosen task runs from a one-shot timer 0.05 s later. 0: quit.
int PFAGT_FileProblemOnStartup(const unsigned short *path, const unsigned short *message);
// The pending post-start task: 0 none, 1 new user, 2 open user, 3 open the
// restored vocabulary.
int PFAGT_PendingPostInitTask();

// ---- lock mode ----------------------------------------------------------------

int PFAGT_LoadLockModeSettings();
int PFAGT_SaveLockModeSettings();
void PFAGT_CheckLockModeStatus();
// Lock mode at start: reloads the lock file when an exam was set since the
// machine started, then, when not locked and hours > 0, starts an exam of
// that many hours (the lock file's feature set, or all features but the
// context-free one locked when there is none).
void PFAGT_StartLockMode(double commandLineHours);

// ---- events ---------------------------------------------------------------------

// Installs the four idle timers and the 0.1 s main timer on the calling
// thread's run loop (start-up does this); 1 when all exist.
int PFAGT_InstallTimers();
// Focus listener codes (host/FocusListener.h).
void PFAGT_FocusListenerCallBack(unsigned code, const unsigned short *text, void *userData);
void PFAGT_CaretVisibilityChanged(int visible, void *userData);
// A mouse button seen by the input method in the host's editor (1 down,
// 0 up). Down sets the button state 1; an up after a down (or after any
// state but 0) sets 2; an up in state 0 is a click the listener missed:
// the controller hears it (flags 1). Nothing while a menu has the focus.
void PFAGT_MouseButtonInEditorCallback(int down, void *userData);
// The mouse listener's reports, at (x, y) in desktop pixels (origin top
// left). A move goes to the prediction list (hover). A left button down
// resets the button state to 0 and goes to the list (a click on a row
// chooses it). A left button up, unless a menu has the focus: when another
// program is in front, waits 50 ms for the host to move its caret and asks
// the input method for the caret; in state 1 the controller hears flags 1;
// else a release on the toolbar or inside the visible list is ours and is
// ignored, and any other reaches the controller with flags 0, or 2 when
// the topic companion is in front and the controller holds no navigator.
void PFAGT_MouseMovedCallback(int x, int y, void *userData);
void PFAGT_MouseDownCallback(int x, int y, void *userData);
void PFAGT_MouseUpCallback(int x, int y, void *userData);
// Starts the mouse listener (host/MouseEventTap) with the three callbacks
// above; start-up calls it and goes on without a listener. 1 when it
// listens.
int PFAGT_StartMouseListener();
void PFAGT_ReportNewWindowWithDelay();
void PFAGT_ReadMenuWithDelay(const unsigned short *title);
// 1 when prediction is not offered in the application of this process name.
int PFAGT_IsExcludedProcessName(const char *name);
// Event state, for tests: excluded process / control, dialog, menu tracked,
// screen locked, mouse state.
struct PFAGTEventState {
    int excludedProcess, excludedControl, activeDialog, trackingMenu, screenLocked, mouseState;
    int caretVisible;
};
PFAGTEventState PFAGT_GetEventState();
unsigned char PFAGT_IsScreenLocked();
