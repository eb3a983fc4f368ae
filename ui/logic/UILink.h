// The windows' calls up into the logic controller and the platform agent's
// start and stop. Those live above the user interface, so the main program
// installs them at start (UIL_Install); until then, and for any entry left
// null, each call answers as the controller answers when it is not running:
// 0, and nothing happens. One table per process, main thread only.
#pragma once

struct UILinkCalls {
    // The user chose visible prediction index (0-based); 1 when handled.
    int (*selectPrediction)(int index);
    // The user chose a sub-list entry (UTF-16, terminated).
    int (*selectSubListText)(const unsigned short *text);
    // A row was hilited (-1: none), by the mouse or by keys.
    int (*predictionHighlighted)(int index, int byMouse);
    // The user dragged the titled prediction panel; the controller stores its
    // position.
    int (*predWndMovedByUser)();
    // Re-applies every user setting (list, toolbar, hot keys).
    int (*implementCurrentSettings)();
    // Speaks text; mode 0 plain, 1 read mode, 2 the prediction list's example.
    int (*speak)(const unsigned short *text, int mode);
    int (*cancelSpeech)();
    // Makes topic index current (-1: none).
    int (*topicChange)(int index);
    // Re-checks the word-definition hot keys.
    int (*showDefinition)();
    // A command hot key was pressed: key code (virtual), three-valued flag and
    // the four modifiers (nonzero = on).
    int (*hotKey)(int keyCode, int flag, int shift, int control, int option, int command);
    // Toolbar buttons switched by the user.
    int (*onWordsButtonPressed)(int on);
    int (*onTTSButtonPressed)(int on);
    int (*onReadButtonPressed)(int on);
    int (*isInitialized)();
    // Colour of a prediction display class as bytes; 0 when it has none.
    int (*getPredWordColorForFlags)(int flags, unsigned char *r, unsigned char *g, unsigned char *b,
                                    unsigned char *a);
    // Best voice for a vocabulary language name into buffer (capacity units).
    int (*getDefaultTTSVoiceForLanguage)(const unsigned short *language, unsigned short *buffer,
                                         int capacity);
    // The platform agent's start (0: cannot start) and stop, and the work
    // after a vocabulary was loaded.
    int (*agentInit)();
    void (*agentDeinit)();
    int (*agentIsInitialized)();
    void (*vocabDidLoad)();
    // The tester link's start (at launch).
    int (*testerInit)();
    // The topic companion: installed, running, launched with the toolbar's
    // frame, shown beside the toolbar, hidden, its words cleared, told to
    // quit.
    int (*companionIsInstalled)();
    int (*companionIsRunning)();
    int (*companionLaunch)();
    int (*companionShow)();
    int (*companionHide)();
    int (*companionClear)();
    int (*companionQuit)();
    // 1 when the PDF reader is installed.
    int (*pdfViewerIsInstalled)();
    // Stores the topic companion's parameters in the vocabulary (before a
    // save).
    int (*companionUpdateParamsToVocab)();
    // Opens a document in the PDF reader (null path: the reader's open
    // panel), starting the reader when needed; 1 when it was asked.
    int (*pdfViewerOpen)(const char *path);
};

// Installs the table (copied); null uninstalls.
void UIL_Install(const UILinkCalls *calls);

int UIL_SelectPrediction(int index);
int UIL_SelectSubListText(const unsigned short *text);
int UIL_PredictionHighlighted(int index, int byMouse);
int UIL_PredWndMovedByUser();
int UIL_ImplementCurrentSettings();
int UIL_Speak(const unsigned short *text, int mode);
int UIL_CancelSpeech();
int UIL_TopicChange(int index);
int UIL_ShowDefinition();
int UIL_HotKey(int keyCode, int flag, int shift, int control, int option, int command);
int UIL_OnWordsButtonPressed(int on);
int UIL_OnTTSButtonPressed(int on);
int UIL_OnReadButtonPressed(int on);
int UIL_IsControllerInitialized();
int UIL_GetPredWordColorForFlags(int flags, unsigned char *r, unsigned char *g, unsigned char *b,
                                 unsigned char *a);
int UIL_GetDefaultTTSVoiceForLanguage(const unsigned short *language, unsigned short *buffer,
                                      int capacity);
int UIL_AgentInit();
void UIL_AgentDeinit();
int UIL_IsAgentInitialized();
void UIL_VocabDidLoad();
int UIL_TesterInit();
int UIL_CompanionIsInstalled();
int UIL_CompanionIsRunning();
int UIL_CompanionLaunch();
int UIL_CompanionShow();
int UIL_CompanionHide();
int UIL_CompanionClear();
int UIL_CompanionQuit();
int UIL_PdfViewerIsInstalled();
int UIL_CompanionUpdateParamsToVocab();
int UIL_PdfViewerOpen(const char *path);
