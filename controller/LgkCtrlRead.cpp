// Logic controller: read mode. Starting and finishing it, the one-shot
// readings (a navigator's selection, the pasteboard copy of the selection),
// the speech callbacks by receiver, and the read-mode keys. The reading
// through a navigator is the read manager's (ReadManager.h).
//
// While read mode is on, word prediction is off (its button disabled),
// speech is on, the host's keys are blocked and the prediction window is
// hidden; finishing restores prediction and speech as they were before the
// start. A start while read mode is on finishes the running one first, so
// that the states restored are always those from before the first start.
//
// Escape must silence the voice at once, also while the main thread waits
// on a host that is slow to answer (selecting the word being spoken), and
// while the application being read is slow to hand the key on. While read
// mode blocks the keys, a watch thread of its own takes Escape from the
// desktop and also watches the block-all byte, which the input method
// clears itself when Escape comes; either way it hushes the voice at once
// and has the main thread end read mode, as the key from the input method
// does. A speech notice handled before that ends read mode there and then.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <thread>

#include "MapCommon/Dbg.h"
#include "controller/LgkCtrl.h"
#include "controller/LgkCtrlInt.h"
#include "controller/PFAGTPasteboard.h"
#include "controller/ReadManager.h"
#include "controller/speech/TVXTTS.h"
#include "host/FocusListener.h"
#include "host/TVXHotKeys.h"
#include "host/navigator/TextNavigator.h"
#include "platform/PlatFront.h"
#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatHotKeys.h"
#include "ui/logic/PredWordList.h"
#include "ui/widgets/TVXUI.h"

enum {
    kToolbarWords = 1,   // toolbar button indexes
    kToolbarSpeech = 2,  //
    kToolbarRead = 5,    //
    kReadKeyEsc = 53,
    kPdfSpeakLimit = 1999  // a document read whole ends before this position
};

static int realIsBusy() { return TVXTTS_IsBusy(); }
static int realCancelSpeak() { return TVXTTS_CancelSpeak(); }
static int realHush() { return TVXTTS_Hush(); }

static const LgkCtrlReadCalls kRealReadCalls = {LgkCtrl_Speak,   realIsBusy,
                                                realCancelSpeak, PFAGT_GetSelectedTextViaPasteboard,
                                                FL_GetFrontPid,  realHush};

// The module's state beyond the controller's block: the read-call table.
static LgkCtrlReadCalls s_readCalls = kRealReadCalls;

void LgkCtrl_SetReadCalls(const LgkCtrlReadCalls *calls) {
    s_readCalls = calls != nullptr ? *calls : kRealReadCalls;
}

int LgkCtrl_ReadSpeak(const unsigned short *text, int control) {
    return s_readCalls.speak != nullptr ? s_readCalls.speak(text, control) : 0;
}

int LgkCtrl_ReadIsBusy() { return s_readCalls.isBusy != nullptr ? s_readCalls.isBusy() : 0; }

int LgkCtrl_ReadCancelSpeak() {
    int rc = s_readCalls.cancelSpeak != nullptr ? s_readCalls.cancelSpeak() : 0;
    // Once the cancel returns the voice is silent.
    Dbg2("ReadCancelSpeak> silent rc=%d\n", rc);
    return rc;
}

const unsigned short *LgkCtrl_ReadSelectedTextViaPasteboard() {
    return s_readCalls.selectedTextViaPasteboard != nullptr
               ? s_readCalls.selectedTextViaPasteboard()
               : nullptr;
}

// ---------------------------------------------------------------------------
// The Escape watch

namespace {

// How often the watch looks at the block-all byte: well within the tenth
// of a second Escape has to silence the voice.
constexpr double kEscWatchPeriodSeconds = 0.005;

struct {
    std::mutex lock;
    bool stop = false;
    RunLoop *loop = nullptr;  // the watch's own loop while it runs
    // Allocated and never destroyed while it may run: a program that ends
    // in read mode is not ended by a joinable thread's destructor.
    std::thread *thread = nullptr;
    int (*hush)() = nullptr;
    std::atomic<int> seen{0};        // the watch saw Escape and hushed the voice
    std::atomic<unsigned> round{0};  // counts the watches, for a late perform
} s_escWatch;

// On the main thread: Escape ends the read mode whose watch saw it, unless
// its own key came first.
void finishOnEscape(void *data) {
    const unsigned round = (unsigned)(uintptr_t)data;
    if (round == s_escWatch.round && s_escWatch.seen && LgkCtrl_State().g_bReadMode)
        LgkCtrl_FinishReadMode(0);
}

// On the watch's thread, once per watch.
void escapeSeen(const char *how) {
    if (s_escWatch.seen.exchange(1)) return;
    const int rc = s_escWatch.hush != nullptr ? s_escWatch.hush() : 0;
    Dbg2("ReadCancelSpeak> hushed on Escape (%s) rc=%d\n", how, rc);
    RunLoop_PerformOnMain(finishOnEscape, (void *)(uintptr_t)s_escWatch.round.load());
}

void onEscKey(const PlatHotKeyEvent *event, void *) {
    if (event->isDown && !event->isRepeat) escapeSeen("taken from the desktop");
}

void pollBlockAll() {
    if (!TVXHK_IsBlockingAllKeystrokes()) escapeSeen("seen by the input method");
}

void escWatchMain() {
    RunLoop *loop = RunLoop_Current();
    {
        std::lock_guard<std::mutex> hold(s_escWatch.lock);
        if (s_escWatch.stop) return;
        s_escWatch.loop = loop;
    }
    // Escape taken from the desktop reaches this thread straight away; the
    // application being read, which would otherwise hand it to the input
    // method, may be slow to. When another client holds the key, the input
    // method's clearing of the block-all byte is what is watched.
    PlatHotKeys *keys = PlatHotKeys_Create(nullptr, onEscKey, nullptr);
    if (keys != nullptr && PlatHotKeys_Grab(keys, kPlatVKeyEscape, 0) != kPlatHotKeysOk)
        PlatHotKeys_Dispose(&keys);
    // The key's events wake the run at once; the byte is looked at between
    // runs (real time, whatever clock the loop's timers follow).
    while (RunLoop_RunInMode(loop, nullptr, kEscWatchPeriodSeconds, false) != kRunLoopStopped)
        pollBlockAll();
    PlatHotKeys_Dispose(&keys);
}

void stopEscWatch() {
    if (s_escWatch.thread == nullptr) return;
    {
        std::lock_guard<std::mutex> hold(s_escWatch.lock);
        s_escWatch.stop = true;
        if (s_escWatch.loop != nullptr) RunLoop_Stop(s_escWatch.loop);
    }
    s_escWatch.thread->join();
    delete s_escWatch.thread;
    s_escWatch.thread = nullptr;
    s_escWatch.loop = nullptr;
}

// Watches while read mode blocks the keys.
void startEscWatch() {
    stopEscWatch();
    s_escWatch.seen = 0;
    ++s_escWatch.round;
    if (!TVXHK_IsBlockingAllKeystrokes()) return;
    s_escWatch.stop = false;
    s_escWatch.hush = s_readCalls.hush;
    s_escWatch.thread = new (std::nothrow) std::thread(escWatchMain);
}

// Escape came while reading and its key has not been handled yet: the
// notices of the speech it hushed end read mode instead.
bool endsOnEscape() {
    if (!LgkCtrl_State().g_bReadMode || !s_escWatch.seen) return false;
    LgkCtrl_FinishReadMode(0);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// The read manager's lifetime

int CreateReadManager() {
    DeleteReadManager();
    CReadManager *manager = new (std::nothrow) CReadManager();
    if (manager == nullptr) return 0;
    manager->Init();
    LgkCtrl_State().g_poReadManager = manager;
    return 1;
}

void DeleteReadManager() {
    LgkCtrlState &st = LgkCtrl_State();
    if (st.g_poReadManager == nullptr) return;
    // The keys, the blocking and the Esc count read mode holds go back with
    // it.
    if (st.g_bReadMode) LgkCtrl_FinishReadMode(0);
    st.g_poReadManager->DeInit();
    delete st.g_poReadManager;
    st.g_poReadManager = nullptr;
}

int IsReadManagerReady() {
    CReadManager *manager = LgkCtrl_State().g_poReadManager;
    return manager != nullptr && manager->IsInitialized() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// The Esc key

void ReadModeTakeEsc() {
    LgkCtrlState &st = LgkCtrl_State();
    if (!st.g_bReadModeHoldsEsc && TVXHK_EnableEscHotKey(1)) st.g_bReadModeHoldsEsc = 1;
}

void ReadModeReleaseEsc() {
    LgkCtrlState &st = LgkCtrl_State();
    if (!st.g_bReadModeHoldsEsc) return;
    TVXHK_EnableEscHotKey(0);
    st.g_bReadModeHoldsEsc = 0;
}

// ---------------------------------------------------------------------------
// Prediction and speech while reading

// Saves word prediction (once per start) and switches it off.
static void predictionOff() {
    LgkCtrlState &st = LgkCtrl_State();
    if (!st.g_bStartSavedPrediction) st.g_bSaveWordPredictionActive = st.g_bWordPredictionActive;
    st.g_bStartSavedPrediction = 1;
    st.g_bWordPredictionActive = 0;
    TVXUI_CheckToolbarButton(kToolbarWords, 0);
    TVXUI_EnableToolbarButton(kToolbarWords, 0);
}

// Saves speech (once per start) and switches it on.
static void speechOn() {
    LgkCtrlState &st = LgkCtrl_State();
    if (!st.g_bStartSavedSpeech) st.g_bSaveSpeechEnabled = st.g_bSpeechEnabled;
    st.g_bStartSavedSpeech = 1;
    if (!st.g_bSpeechEnabled) {
        TVXUI_CheckToolbarButton(kToolbarSpeech, 1);
        st.g_bSpeechEnabled = 1;
    }
}

// ---------------------------------------------------------------------------
// The application being read

// A grabbed hot key (the read key in a program that needs the key tap, as
// the PDF reader does) takes the focus from the application for a moment,
// and meanwhile the desktop names no front application: the one its events
// reported last stands for it then.
static int frontPid() {
    int pid = 0;
    if (PlatFront_GetFrontApplication(&pid, nullptr, 0) && pid > 0) return pid;
    pid = s_readCalls.reportedFrontPid != nullptr ? s_readCalls.reportedFrontPid() : 0;
    return pid > 0 ? pid : 0;
}

// The desktop also reports activations that change nothing: a repeat of
// the front application, or a window of the same process (an embedded view
// of the document taking the focus as the sentence is selected). Ending
// reading for those would stop it at its first word; only another
// application coming to the front ends it. The front application is asked
// of the desktop, not taken from the report.
int ActivationEndsReadMode() {
    int readFront = LgkCtrl_State().g_nReadModeFrontPid;
    int now = frontPid();
    if (readFront != 0 && now == readFront) {
        Dbg2("Activation within the application being read (%d): reading goes on\n", now);
        return 0;
    }
    Dbg2("Activation of %d while reading %d: reading ends\n", now, readFront);
    return 1;
}

// ---------------------------------------------------------------------------
// Starting and finishing

// Reads the navigator's selection once; 1 when it is being spoken.
static int readSelectionOnce(CTextNavigatorW *nav) {
    CFlexStr<unsigned short> text;
    if (!nav->GetSelectedTextNoIndex(text) || text.IsEmpty()) return 0;
    LgkCtrlState &st = LgkCtrl_State();
    LgkCtrl_ReadSpeak(text, kLgkSpeechNobody);
    st.g_bReadMode = 1;
    CheckDisplayWindowVisibility();
    ReadModeTakeEsc();
    return 1;
}

namespace {

int startReadModeHeld() {
    LgkCtrlState &st = LgkCtrl_State();
    if (st.g_poReadManager == nullptr) {
        Dbg2("g_poReadManager is null\n");
        return 0;
    }
    if (!st.g_poReadManager->IsInitialized()) {
        Dbg2("g_poReadManager is not initialized\n");
        return 0;
    }
    if (st.g_bReadMode) LgkCtrl_FinishReadMode(0);
    st.g_bStartSavedPrediction = 0;
    st.g_bStartSavedSpeech = 0;
    // The application read is known before reading starts: selecting what
    // is read may wait on the host, and an activation that comes meanwhile
    // is judged against it.
    const int front = frontPid();
    st.g_nReadModeFrontPid = front;
    Dbg2("StartReadMode> front application %d\n", front);

    int result = 1;
    int fallback = 1;
    TVXHK_SetBlockAllKeystrokes(1);
    if (InitializeTextNavigator() && st.g_poTextNav != nullptr) {
        predictionOff();
        speechOn();
        CTextNavigatorW *nav = st.g_poTextNav;
        if (nav->IsLiner()) {
            st.g_bReadMode = 1;
            CheckDisplayWindowVisibility();
            if (st.g_poReadManager->SetupFullReadMode()) {
                fallback = 0;
            } else {
                st.g_bReadMode = 0;
                result = 0;
            }
        } else if (readSelectionOnce(nav)) {
            fallback = 0;
        } else {
            LgkCtrl_FinishReadMode(0);
        }
    }
    if (fallback) {
        speechOn();
        LgkCtrl_StartClipboardReadMode(LgkCtrl_ReadSelectedTextViaPasteboard());
    }
    TVXHK_SetBlockAllKeystrokes(st.g_bReadMode);
    if (st.g_bReadMode) startEscWatch();
    st.g_bStartSavedPrediction = 0;
    st.g_bStartSavedSpeech = 0;
    if (!st.g_bReadMode) st.g_nReadModeFrontPid = 0;
    return result;
}

}  // namespace

int StartReadMode() {
    // Selecting what is read waits on the host, and the main loop serves
    // other events meanwhile: Space pressed as soon as the sentence shows
    // selected is handled once the buffer is filled, not in the middle.
    LgkCtrl_HoldHotKeys();
    const int result = startReadModeHeld();
    LgkCtrl_ReleaseHotKeys();
    return result;
}

int LgkCtrl_StartClipboardReadMode(const unsigned short *text) {
    LgkCtrlState &st = LgkCtrl_State();
    if (text == nullptr || text[0] == 0) {
        LgkCtrl_FinishReadMode(0);
        return 1;
    }
    predictionOff();
    LgkCtrl_ReadSpeak(text, kLgkSpeechNobody);
    ReadModeTakeEsc();
    st.g_bReadMode = 1;
    CheckDisplayWindowVisibility();
    return 1;
}

int LgkCtrl_ClipboardReadModeFail() {
    LgkCtrl_FinishReadMode(0);
    return 1;
}

int LgkCtrl_FinishReadMode(int reserved) {
    (void)reserved;
    LgkCtrlState &st = LgkCtrl_State();
    // Before the byte is cleared here, which the watch would take for
    // Escape.
    stopEscWatch();
    TVXHK_SetBlockAllKeystrokes(0);
    int wasOn = st.g_bReadMode;
    st.g_nReadModeFrontPid = 0;
    if (wasOn) {
        // Silence first: putting the host's selection back and telling it
        // that reading ends are requests to the host, which may be slow to
        // answer while the voice would go on. Read mode is off before the
        // cancel, whose end an engine may report at once: that end must
        // neither hand over the next chunk nor finish read mode again.
        st.g_bReadMode = 0;
        LgkCtrl_ReadCancelSpeak();
        if (st.g_poReadManager != nullptr) st.g_poReadManager->FinishReadMode();
        if (st.g_bIsInitialized) ArmCaretCheck(1);
    }
    // Whatever way read mode ended, the Esc count it took goes back.
    ReadModeReleaseEsc();
    st.g_bWordPredictionActive = st.g_bSaveWordPredictionActive;
    TVXUI_EnableToolbarButton(kToolbarWords, 1);
    TVXUI_CheckToolbarButton(kToolbarWords, st.g_bWordPredictionActive);
    if (!st.g_bSaveSpeechEnabled && st.g_bSpeechEnabled) {
        TVXUI_CheckToolbarButton(kToolbarSpeech, 0);
        st.g_bSpeechEnabled = 0;
    }
    TVXUI_CheckToolbarButton(kToolbarRead, 0);
    return wasOn;
}

int LgkCtrl_OnReadButtonPressed(int on) {
    if (on) return StartReadMode();
    LgkCtrl_FinishReadMode(0);
    return 1;
}

// ---------------------------------------------------------------------------
// Speech callbacks and keys

int LgkCtrl_OnTTSPositionChange(int charPos) {
    if (endsOnEscape()) return 1;
    LgkCtrlState &st = LgkCtrl_State();
    switch (st.g_nHighlightControl) {
        case kLgkSpeechNobody:
            return 1;
        case kLgkSpeechExample:
            PWL_OnExplHighlightChange(charPos);
            return 1;
        case kLgkSpeechReadMode:
            if (st.g_bReadMode && IsReadManagerReady()) {
                st.g_poReadManager->OnWordHighlightChange(charPos);
            }
            return 1;
        default:
            Dbg2("LgkCtrl_OnTTSPositionChange> undefined value of g_nHighlightControl: %d\n",
                 st.g_nHighlightControl);
            return 0;
    }
}

int LgkCtrl_OnTTSEndOfSpeechStream() {
    if (endsOnEscape()) return 1;
    LgkCtrlState &st = LgkCtrl_State();
    switch (st.g_nHighlightControl) {
        case kLgkSpeechNobody:
            // The end of a one-shot reading ends read mode.
            if (st.g_bReadMode) {
                ReadModeReleaseEsc();
                LgkCtrl_FinishReadMode(0);
            }
            return 1;
        case kLgkSpeechExample:
            PWL_OnEndOfSpeechExample();
            return 1;
        case kLgkSpeechReadMode:
            if (st.g_bReadMode && IsReadManagerReady()) st.g_poReadManager->OnEndOfSpeechStream();
            return 1;
        default:
            Dbg2("LgkCtrl_OnTTSPositionChange> undefined value of g_nHighlightControl: %d\n",
                 st.g_nHighlightControl);
            return 0;
    }
}

void RespondToReadModeHotKey(unsigned key) {
    // Esc ends read mode even when the manager is gone.
    if (key == kReadKeyEsc) {
        LgkCtrl_FinishReadMode(0);
        return;
    }
    if (!IsReadManagerReady()) return;
    CReadManager *manager = LgkCtrl_State().g_poReadManager;
    switch (key) {
        case kReadKeyLeft:
            manager->HandleLeftKey();
            break;
        case kReadKeyRight:
            manager->HandleRightKey();
            break;
        case kReadKeyDown:
            manager->HandleDownKey();
            break;
        case kReadKeyUp:
            manager->HandleUpKey();
            break;
        case kReadKeySpace:
            manager->HandleSpaceKey();
            break;
        default:
            Dbg2("RespondToReadModeHotKey> Unknown hotkey: %d\n", key);
            break;
    }
}

// ---------------------------------------------------------------------------
// A short document read whole

int LgkCtrl_Request_PDF_TTS() {
    Dbg2("PDFMan Requesting TTS\n");
    CTextNavigatorW *nav = LgkCtrl_State().g_poTextNav;
    int start = 0, end = 0;
    if (nav == nullptr || !nav->GetDocumentLimits(&start, &end)) return 0;
    // Limits come from the host: only a sane, short document is read.
    if (start < 0 || end < start || end >= kPdfSpeakLimit) return 0;
    CFlexStr<unsigned short> text;
    if (!nav->GetDocumentTextWithRefresh(text, start, end)) return 0;
    Dbg2("Text to speak: %lS\n", (const unsigned short *)text);
    return LgkCtrl_ReadSpeak(text, kLgkSpeechNobody) ? 1 : 0;
}
