// Stand-in for LgkCtrlPred.cpp while it is written (see README.md).
#include "controller/LgkCtrl.h"
#include "controller/LgkCtrlInt.h"

// Answers the prediction and text-sending calls without predicting or sending anything. A number
// key and the start and end of a string give the controller's initialized state, and sub-list text
// is accepted when it is not null. The highlight state is the one value stored, in the state
// reached through LgkCtrl_State.
int LgkCtrl_ValidNumKey(int) { return LgkCtrl_IsInitialized(); }
int LgkCtrl_SelectPrediction(int) { return 1; }
int LgkCtrl_SelectSubListText(const unsigned short *text) { return text != nullptr; }
int LgkCtrl_InjectText(const unsigned short *) { return 0; }
int LgkCtrl_SendStringStart() { return LgkCtrl_IsInitialized(); }
int LgkCtrl_SendStringEnd() { return LgkCtrl_IsInitialized(); }
int LgkCtrl_PredictionHighlighted(int, int) { return 1; }
int LgkCtrl_SpeakPrediction(int) { return 0; }
int LgkCtrl_ShowDefinition() { return 1; }
int LgkCtrl_PredWndMovedByUser() { return 0; }
int LgkCtrl_TopicChange(int) { return 0; }
int LgkCtrl_SetPredictionUpdateCallback(LgkCtrlPredictionUpdateFn) { return 1; }
void Predict() {}
int UpdatePredictionDisplay(int, int) { return 0; }
void SetHighlightState(int state) { LgkCtrl_State().g_nHighlightState = state; }
void CheckWordDefinitionHotKeys() {}
void RunEscUndo() {}
