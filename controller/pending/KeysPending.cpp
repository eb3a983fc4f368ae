// Stand-in for LgkCtrlKeys.cpp while it is written (see README.md).
#include "controller/LgkCtrl.h"
#include "controller/LgkCtrlInt.h"

// Answers the keystroke, learning and speech calls with constants and keeps no state. A new
// keystroke alone looks further and reports whether the controller is initialized; a backspace
// takes the same path as keystroke 8, so both give the same answer.
int LgkCtrl_NewKeystroke(unsigned) { return LgkCtrl_IsInitialized(); }
int LgkCtrl_NewBackspace() { return LgkCtrl_NewKeystroke(8); }
int LgkCtrl_SimulateKeystrokeForLearnFunction(unsigned) { return 1; }
int LgkCtrl_WordComplete() { return 0; }
int LgkCtrl_Adapt(unsigned, const unsigned short *, const unsigned short *, unsigned,
                  const unsigned short *, int, int) {
    return 0;
}
int LgkCtrl_Speak(const unsigned short *, int) { return 1; }
int LgkCtrl_CancelSpeech() { return 1; }
int LgkCtrl_PauseSpeech() { return 0; }
void InsertionFollowUp() {}
void CheckAbbreviationExpansions() {}
int GetPreviousSentence(unsigned short *) { return 0; }
int IsPunctuation(unsigned short) { return 0; }
