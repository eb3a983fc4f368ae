// Stand-in for LgkCtrlRead.cpp and ReadManager.cpp while they are written
// (see README.md).
#include "controller/LgkCtrl.h"
#include "controller/LgkCtrlInt.h"

// Answers the read-mode calls without reading anything aloud. Finishing read mode is the one call
// that touches the shared state: it clears g_bReadMode and returns the former value, so a second
// call in a row gives 0.
int LgkCtrl_OnReadButtonPressed(int) { return 1; }
int LgkCtrl_FinishReadMode(int) {
    const int was = LgkCtrl_State().g_bReadMode;
    LgkCtrl_State().g_bReadMode = 0;
    return was;
}
int LgkCtrl_StartClipboardReadMode(const unsigned short *) { return 1; }
int LgkCtrl_ClipboardReadModeFail() { return 1; }
int LgkCtrl_OnTTSPositionChange(int) { return 1; }
int LgkCtrl_OnTTSEndOfSpeechStream() { return 1; }
int LgkCtrl_Request_PDF_TTS() { return 0; }
int CreateReadManager() { return 1; }
void DeleteReadManager() {}
int IsReadManagerReady() { return 0; }
int StartReadMode() { return 0; }
void RespondToReadModeHotKey(unsigned) {}
