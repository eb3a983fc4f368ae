// The keyboard listener manager.
#include "host/KbdListenMan.h"

#include "MapCommon/Dbg.h"
#include "host/HidKbdListener.h"
#include "host/IMSvr.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatAccess.h"

static struct {
    RunLoopTimer *timer;     // the check, null when stopped
    KbdListenerFn callback;  // null when none
    void *userData;          // handed to callback
} gMan = {nullptr, nullptr, nullptr};

static int forward(uint8_t keyCode, uint16_t modifiers, int repeat, void *) {
    if (gMan.callback == nullptr) return 0;
    return gMan.callback(keyCode, modifiers, repeat, gMan.userData);
}

static int startTap() {
    if (!KbdET_Init()) return 0;
    KbdET_SetCallback(forward, nullptr);
    return 1;
}

static int startHid() {
    if (!HKL_Init()) return 0;
    HKL_SetCallback(forward, nullptr);
    return 1;
}

void KLMan_Check() {
    int available = PlatAccess_IsAvailable();
    int switched = 0;
    if (!available && KbdET_IsInitialized()) {
        if (startHid()) {
            KbdET_Deinit();
            switched = 1;
        }
    } else if (available && HKL_IsInitialized()) {
        if (startTap()) {
            HKL_Deinit();
            switched = 1;
        }
    }
    if (switched) Dbg1("KLMan_TimerCallback: Keyboard listener changed.\n");
}

static void onTimer(RunLoopTimer *, void *) { KLMan_Check(); }

int KLMan_Init() {
    KLMan_Deinit();
    int started = (PlatAccess_IsAvailable() && startTap()) || startHid();
    if (started)
        gMan.timer = RunLoop_AddTimer(nullptr, nullptr, kKLManFirstCheckSeconds, kKLManCheckSeconds,
                                      onTimer, nullptr);
    if (gMan.timer == nullptr) {
        KLMan_Deinit();
        return 0;
    }
    return 1;
}

void KLMan_Deinit() {
    RunLoop_DisposeTimer(&gMan.timer);
    KbdET_Deinit();
    HKL_Deinit();
}

int KLMan_Pause() {
    if (KbdET_IsInitialized()) return KbdET_Pause();
    if (HKL_IsInitialized()) return HKL_Pause();
    return 0;
}

int KLMan_Resume() {
    if (KbdET_IsInitialized()) return KbdET_Resume();
    if (HKL_IsInitialized()) return HKL_Resume();
    return 0;
}

int KLMan_IsPaused() {
    if (KbdET_IsInitialized()) return KbdET_IsPaused();
    if (HKL_IsInitialized()) return HKL_IsPaused();
    return 0;
}

int KLMan_SetCallback(KbdListenerFn fn, void *userData) {
    gMan.callback = fn;
    gMan.userData = fn != nullptr ? userData : nullptr;
    return 1;
}

int KLMan_RunningListener() {
    if (KbdET_IsInitialized()) return 1;
    if (HKL_IsInitialized()) return 2;
    return 0;
}

void KLMan_FillServerHooks(IMSvrHooks *hooks) {
    if (hooks == nullptr) return;
    hooks->keyboardTapIsRunning = KbdET_IsInitialized;
    hooks->keyboardTapPause = []() { KbdET_Pause(); };
    hooks->keyboardTapResume = []() { KbdET_Resume(); };
    hooks->keyboardTapDeinit = KbdET_Deinit;
}
