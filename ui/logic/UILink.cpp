// The windows' calls up into the logic controller: a table the main program
// installs.
#include "ui/logic/UILink.h"

// Forwards the windows' calls to the functions the main program has installed, so the windows need
// not depend on the controller above them. One static table holds the function pointers; each
// wrapper tests its own entry at the moment of the call and passes its arguments on unchanged. A
// table may therefore be partly filled, and installing or removing it takes effect from the next
// call.
static struct {
    UILinkCalls calls;  // the installed table; all null until UIL_Install
} s;

// Replaces the whole table and merges nothing: installing one with only speak set turns the other
// calls off. The caller's struct may go away afterwards, but the functions it points to must stay
// callable.
void UIL_Install(const UILinkCalls *calls) { s.calls = calls ? *calls : UILinkCalls{}; }

int UIL_SelectPrediction(int index) {
    return s.calls.selectPrediction ? s.calls.selectPrediction(index) : 0;
}

int UIL_SelectSubListText(const unsigned short *text) {
    return s.calls.selectSubListText ? s.calls.selectSubListText(text) : 0;
}

int UIL_PredictionHighlighted(int index, int byMouse) {
    return s.calls.predictionHighlighted ? s.calls.predictionHighlighted(index, byMouse) : 0;
}

int UIL_PredWndMovedByUser() {
    return s.calls.predWndMovedByUser ? s.calls.predWndMovedByUser() : 0;
}

int UIL_ImplementCurrentSettings() {
    return s.calls.implementCurrentSettings ? s.calls.implementCurrentSettings() : 0;
}

int UIL_Speak(const unsigned short *text, int mode) {
    return s.calls.speak ? s.calls.speak(text, mode) : 0;
}

int UIL_CancelSpeech() { return s.calls.cancelSpeech ? s.calls.cancelSpeech() : 0; }

int UIL_TopicChange(int index) { return s.calls.topicChange ? s.calls.topicChange(index) : 0; }

int UIL_ShowDefinition() { return s.calls.showDefinition ? s.calls.showDefinition() : 0; }

int UIL_HotKey(int keyCode, int flag, int shift, int control, int option, int command) {
    return s.calls.hotKey ? s.calls.hotKey(keyCode, flag, shift, control, option, command) : 0;
}

int UIL_OnWordsButtonPressed(int on) {
    return s.calls.onWordsButtonPressed ? s.calls.onWordsButtonPressed(on) : 0;
}

int UIL_OnTTSButtonPressed(int on) {
    return s.calls.onTTSButtonPressed ? s.calls.onTTSButtonPressed(on) : 0;
}

int UIL_OnReadButtonPressed(int on) {
    return s.calls.onReadButtonPressed ? s.calls.onReadButtonPressed(on) : 0;
}

// A 0 can mean either no entry or a controller that is not ready; callers cannot tell the two
// apart.
int UIL_IsControllerInitialized() { return s.calls.isInitialized ? s.calls.isInitialized() : 0; }

int UIL_GetPredWordColorForFlags(int flags, unsigned char *r, unsigned char *g, unsigned char *b,
                                 unsigned char *a) {
    // Without an entry the four colour bytes are not written, so the caller must look at the
    // result before using them.
    return s.calls.getPredWordColorForFlags ? s.calls.getPredWordColorForFlags(flags, r, g, b, a)
                                            : 0;
}

int UIL_GetDefaultTTSVoiceForLanguage(const unsigned short *language, unsigned short *buffer,
                                      int capacity) {
    // Terminated before the entry is tested, so the caller finds an empty string even when nothing
    // is installed. A capacity of 0 leaves no room for the terminator, hence the check.
    if (buffer && capacity > 0) buffer[0] = 0;
    return s.calls.getDefaultTTSVoiceForLanguage
               ? s.calls.getDefaultTTSVoiceForLanguage(language, buffer, capacity)
               : 0;
}

int UIL_AgentInit() { return s.calls.agentInit ? s.calls.agentInit() : 0; }

void UIL_AgentDeinit() {
    // With no result to return, a missing entry goes unnoticed by the caller.
    if (s.calls.agentDeinit) s.calls.agentDeinit();
}

int UIL_IsAgentInitialized() {
    return s.calls.agentIsInitialized ? s.calls.agentIsInitialized() : 0;
}

void UIL_VocabDidLoad() {
    if (s.calls.vocabDidLoad) s.calls.vocabDidLoad();
}

int UIL_TesterInit() { return s.calls.testerInit ? s.calls.testerInit() : 0; }

int UIL_CompanionIsInstalled() {
    return s.calls.companionIsInstalled ? s.calls.companionIsInstalled() : 0;
}

int UIL_CompanionIsRunning() {
    return s.calls.companionIsRunning ? s.calls.companionIsRunning() : 0;
}

int UIL_CompanionLaunch() { return s.calls.companionLaunch ? s.calls.companionLaunch() : 0; }

int UIL_CompanionShow() { return s.calls.companionShow ? s.calls.companionShow() : 0; }

int UIL_CompanionHide() { return s.calls.companionHide ? s.calls.companionHide() : 0; }

int UIL_CompanionClear() { return s.calls.companionClear ? s.calls.companionClear() : 0; }

int UIL_CompanionQuit() { return s.calls.companionQuit ? s.calls.companionQuit() : 0; }

int UIL_PdfViewerIsInstalled() {
    return s.calls.pdfViewerIsInstalled ? s.calls.pdfViewerIsInstalled() : 0;
}

int UIL_CompanionUpdateParamsToVocab() {
    return s.calls.companionUpdateParamsToVocab ? s.calls.companionUpdateParamsToVocab() : 0;
}

int UIL_PdfViewerOpen(const char *path) {
    // A null path is passed on rather than refused, since it asks for the reader's open panel.
    return s.calls.pdfViewerOpen ? s.calls.pdfViewerOpen(path) : 0;
}
