// Logic controller internals shared by the controller's own files and its
// tests; no other folder includes this header.
//
// Which file owns what:
//   LgkCtrl.cpp              start and end, the five states and the
//                            transition table (CheckCurrentState), the event
//                            entry points, the 0.1 s tick, the caret check,
//                            the prediction window's visibility, the current
//                            navigator's lifetime, the links to lower layers.
//   LgkCtrlKeys.cpp          keystrokes, learning, abbreviation expansion,
//                            sentence read-back, the speech entry points.
//   LgkCtrlPred.cpp          prediction, the list's contents and highlight
//                            states, injection of a chosen word, Esc undo,
//                            insertion start and end.
//   LgkCtrlSettingsApply.cpp the settings table, applying the settings, the
//                            command hot keys and their dispatch, the list
//                            colours, the toolbar button handlers.
//   LgkCtrlRead.cpp,         read mode and the read manager.
//   ReadManager.cpp
//   TVXTST.cpp               the tester link.
//
// The controller's state is one block, LgkCtrlState, reached through
// LgkCtrl_State(); each section belongs to the file that owns the behaviour
// and may be read by the others. Field names follow the names the trace and
// the design notes use (g_ prefix kept so the two read alike). Main thread
// only.
#pragma once

#include "MapCommon/FlexStr.h"
#include "controller/settings/LgkCtrlSettingTable.h"
#include "prediction/SelectionInfo.h"

class CTextNavigatorW;
class CReadManager;

// ---- States and events ------------------------------------------------------

enum LgkCtrlStateId {
    kLgkStateNormal = 0,          // typing in a host text whose context is known
    kLgkStateFocussed = 1,        // this program is in front; the initial state
    kLgkStateUnknownContext = 2,  // context not read since a click, caret key or focus change
    kLgkStateLimbo = 3,           // prediction suspended (menu, dialog, excluded, password...)
    kLgkStateNavigating = 4,      // an auto-repeating caret key moves the caret
    kLgkStateCount = 5
};

enum LgkCtrlEventId {
    kLgkEventNewWindow = 100,         // p1 this program in front, p2 excluded application
    kLgkEventMouseButton = 101,       // p1 the flags of the call
    kLgkEventCaretKey = 103,          //
    kLgkEventSendStringStart = 105,   //
    kLgkEventSendStringEnd = 106,     //
    kLgkEventMenuOpened = 107,        //
    kLgkEventMenuCommand = 108,       //
    kLgkEventKeystroke = 110,         // p1 the character
    kLgkEventFocusChange = 112,       // p1 edits text, p2 excluded control
    kLgkEventCaretAutoRepeat = 113,   //
    kLgkEventPasswordFocus = 115,     // p1 the focus is a password field
    kLgkEventReadOnlyFocus = 116,     // p1 the focus is a read-only document
    kLgkEventToolbarEditFocus = 117,  //
};

// Highlight states of the prediction list.
enum { kLgkHiliteNoList = 0, kLgkHiliteList = 1, kLgkHiliteEntry = 2 };

// Receivers of the speech callbacks (g_nHighlightControl).
enum { kLgkSpeechNobody = 0, kLgkSpeechReadMode = 1, kLgkSpeechExample = 2 };

// Key codes the controller handles.
enum {
    kLgkKeyReturn = 36,
    kLgkKeySpace = 49,
    kLgkKeyEsc = 53,
    kLgkKeyEnter = 76,
    kLgkKeyLeft = 123,
    kLgkKeyRight = 124,
    kLgkKeyDown = 125,
    kLgkKeyUp = 126
};

// Timer delays of the tick, in milliseconds.
enum {
    kLgkCaretCheckDelayMs = 50,      // context re-read after the last event
    kLgkNavigatorDelayMs = 200,      // navigator creation after a focus change
    kLgkCaretPollMs = 200,           // shortest time between caret reads the host asks for
    kLgkNavigatingTimeoutMs = 1000,  // NAVIGATING ends after this without movement
    kLgkCommandHotKeyCount = 6       // configured command hot keys (positions 0 to 5)
};

// The undo snapshot of an injection: what Esc puts back.
struct CUndoBuffer {
    int bValid = 0;                    // 1 when the fields below describe a snapshot
    int nSelStart = 0;                 // selection at snapshot time (recorded only)
    int nSelEnd = 0;                   //
    int nDocEnd = 0;                   // document end at snapshot time
    CFlexStr<unsigned short> strWord;  // the word at the caret
    int nWordStart = 0;                // its range [start, end)
    int nWordEnd = 0;                  //
};

// A colour as red, green, blue, alpha bytes.
struct LgkCtrlColor {
    unsigned char r, g, b, a;
};

struct LgkCtrlState {
    // ---- States, events, the tick and the navigator (LgkCtrl.cpp) ----------
    int g_bIsInitialized = 0;                // result of LgkCtrl_Init
    int g_nState = kLgkStateFocussed;        // LgkCtrlStateId
    int g_bCanPredict = 0;                   // prediction allowed in this state and focus
    int g_bDialogActive = 0;                 // the last new window was a dialog
    int g_bInPasswordMode = 0;               // the focus is a password field
    int g_bInReadOnlyDocument = 0;           // the focus is a read-only document
    int g_bToolbarEditFocused = 0;           // an edit field of our toolbar has the focus
    CTextNavigatorW *g_poTextNav = nullptr;  // the current navigator, owned, or null
    unsigned char g_bWaitingToCreateTextNavigator = 0;  // navigator due after a focus change
    unsigned g_dwLastSetTextNavigatorWatch = 0;         // when that was scheduled
    unsigned char g_bWaitingToCheckCaret = 0;           // caret check due after an event
    unsigned g_dwLastSetCaretWatch = 0;                 // when that was armed
    int g_bShouldDetectContext = 1;                     // the due caret check re-reads the context
    unsigned g_dwLastCaretMovement = 0;      // last caret movement in LIMBO or NAVIGATING
    unsigned g_dwLastCaretCheck = 0;         // when the caret was last read
    unsigned char g_bCaretMayHaveMoved = 0;  // the host reported a change since that read
    int g_nxCaretPos = 0;                    // where it was (screen coordinates)
    int g_nyCaretPos = 0;                    //
    CSelectionInfo g_oSelectionInfo;         // filled by context detection
    int g_bSonvexInstalled = 0;              // speech-recognition companion flag (1 after Init)

    // ---- Keystrokes, learning and speech (LgkCtrlKeys.cpp) ------------------
    int g_bValidAbbreviation = 0;           // last completed word + "." is a vocabulary entry
    unsigned char g_bWaitingToAutoCap = 0;  // capitalise the next typed character
    unsigned char g_bWaitingForPunct = 0;   // move the next punctuation mark against the word
    // An insertion ended: the keys the input method held meanwhile go on
    // once the caret check has read the host's text.
    unsigned char g_bReleaseKeysAfterCheck = 0;
    unsigned char g_bSendingExpansion = 0;       // an abbreviation expansion is being typed
    int g_nExpansionLength = 0;                  // its length in UTF-16 units
    int g_nHighlightControl = kLgkSpeechNobody;  // receiver of the speech callbacks

    // ---- Prediction display, selection and injection (LgkCtrlPred.cpp) ------
    int g_nHighlightState = kLgkHiliteNoList;      // list highlight state
    unsigned char bTrappingEscape = 0;             // the list holds the Esc hot key
    CFlexStr<unsigned short> g_wstrSelectedWord;   // last word handed to the injection
    unsigned short g_wchCharAfterInsPoint = 0;     // character after the insertion point
    unsigned char g_bWaitingToSendRightArrow = 0;  // step over one existing space after it
    int g_nNumUndoBackspaces = 0;                  // Esc deletes this many without a snapshot
    unsigned char g_bWaitingForUndo = 0;           // Esc undo is offered
    unsigned char g_bInSendString = 0;             // an insertion is in progress
    unsigned char g_bLastInputWasSendString = 0;   // the last input was an insertion
    void (*g_pfnPredictionUpdateCallback)(const unsigned short *words, int reserved) = nullptr;
    CUndoBuffer g_oUndoBuffer;  // the undo snapshot

    // ---- Settings copies (LgkCtrlSettingsApply.cpp; ids in comments) --------
    int g_nMaxPredictions = 5;                                       // 1
    int g_bDispHorizontal = 0;                                       // 2
    int g_bFollowCursor = 1;                                         // 7
    int g_bUseAbbex = 1;                                             // 8
    int g_bAddNewWords = 1;                                          // 9
    int g_nAutoPunctNumSpaces = 1;                                   // 10
    unsigned g_dwDispOrderBy = 0;                                    // 14
    int g_bDoAutoCaps = 1;                                           // 15
    int g_bEchoLetters = 0;                                          // 16
    int g_bEchoSentences = 1;                                        // 17
    int g_bEchoWords = 1;                                            // 18
    int g_bLearnCombinations = 0;                                    // 21
    int g_bMouseSelect = 1;                                          // 23
    int g_bNumberSelection = 1;                                      // 24
    int g_nNumKeySelectionType = 0;                                  // 25
    int g_bPredictNextWords = 1;                                     // 26
    int g_bShowExamples = 1;                                         // 32
    int g_bSpeakPredictions = 1;                                     // 33
    int g_bSpeechEnabled = 1;                                        // 34
    int g_bUseAutoPunct = 1;                                         // 57
    int g_bUseDictionary = 1;                                        // 58
    int g_bUseFlexibleSpelling = 1;                                  // 59
    int g_bWordPredictionActive = 1;                                 // 60
    int g_bReadFocusAppMenu = 0;                                     // 68
    int g_bReadFocusPopupMenu = 0;                                   // 69
    int g_bShowSynonyms = 1;                                         // 70
    int g_bUsePrncExptns = 1;                                        // 71
    int g_bCtrlKeyNumSelect = 0;                                     // 77
    int g_bReadTopicItems = 1;                                       // 79 (kept only)
    int g_bPhoneticPredictionEnabled = 0;                            // 83
    int g_bTopicCompanionColorOff = 0;                               // 87
    int g_bCurrentTopicColorOff = 0;                                 // 88
    int g_bPhoneticColorOff = 0;                                     // 89
    LgkCtrlColor g_oTopicCompanionColor = {0x66, 0x00, 0xcc, 0xff};  // 84
    LgkCtrlColor g_oCurrentTopicColor = {0x00, 0x66, 0xcc, 0xff};    // 85
    LgkCtrlColor g_oPhoneticColor = {0x33, 0x99, 0x33, 0xff};        // 86
    // The command hot keys are the hot-key library's list g_poHotKeyFunctions
    // (host/hotkeys/HotKeyFunction.h), created by LgkCtrl_Init.

    // ---- Read mode (LgkCtrlRead.cpp, ReadManager.cpp) ------------------------
    unsigned char g_bReadMode = 0;              // read mode is on
    int g_bSaveWordPredictionActive = 1;        // word prediction to restore when it ends
    int g_bSaveSpeechEnabled = 1;               // speech to restore when it ends
    CReadManager *g_poReadManager = nullptr;    // created by LgkCtrl_Init
    unsigned char g_bReadModeHoldsEsc = 0;      // read mode holds one count of the Esc hot key
    unsigned char g_bStartSavedPrediction = 0;  // the running StartReadMode saved prediction
    unsigned char g_bStartSavedSpeech = 0;      // the running StartReadMode saved speech
    // The front application (pid) when read mode started, 0 unknown: an
    // activation that leaves it in front is no switch and keeps reading.
    int g_nReadModeFrontPid = 0;
};

// The controller's one state block.
LgkCtrlState &LgkCtrl_State();

// ---- Host calls, through a table tests replace ------------------------------

// The controller's calls into text sending (host/TVXSend.h, which needs the
// input-method server) and the focus listener's focus queries (which need
// the desktop's accessibility bus); tests install their own.
// LgkCtrl_SetHostCalls(null) restores the real ones; entries left null in a
// table given answer 0. Navigators come from
// TNF_CreateTextNavigatorForCurrentFocus (host/TNF.h; tests use
// TNF_SetFactoryOverride) and time from PFAGT_GetTickCount (tests set the
// run loop's clock).
struct LgkCtrlHostCalls {
    int (*sendInit)();                                                  // TVXSend_Init
    int (*sendString)(const unsigned short *text);                      // TVXSend_SendString
    int (*getCaretPos)(int *x, int *y, int *height);                    // TVXSend_GetCaretPos
    int (*isFocusPassword)();                                           // FL_IsCurrentFocusPassword
    int (*isFocusReadOnly)();                                           // FL_IsCurrentFocusReadOnly
    int (*setCorrectionArms)(int holdAfterNextKey, int dropNextSpace);  // IMSvr_SetCorrectionArms
    int (*releaseHeldKeys)();                                           // IMSvr_ReleaseHeldKeys
    int (*keysPending)();                                               // IMSvr_HasPendingMessages
};
void LgkCtrl_SetHostCalls(const LgkCtrlHostCalls *calls);
// Through the table.
int LgkCtrl_SendInit();
int LgkCtrl_SendString(const unsigned short *text);
int LgkCtrl_GetCaretPos(int *x, int *y, int *height);
int LgkCtrl_IsFocusPassword();
int LgkCtrl_IsFocusReadOnly();
int LgkCtrl_SetCorrectionArms(int holdAfterNextKey, int dropNextSpace);
int LgkCtrl_ReleaseHeldKeys();
int LgkCtrl_KeysPending();
// PFAGT_GetTickCount().
unsigned LgkCtrl_Now();

// ---- LgkCtrl.cpp ----------------------------------------------------------------

// Runs the state machine for one event (LgkCtrlEventId, p1, p2).
void CheckCurrentState(int event, unsigned p1, unsigned p2);
// Arms the caret check, with or without context detection (nothing when not
// initialised or in read mode).
void ArmCaretCheck(int detectContext);
// TVXHK_SetActiveNumKeyRange(0, 0, number-key type).
void DisarmNumberKeys();
// Shows the list exactly when word prediction is on and prediction allowed.
void CheckDisplayWindowVisibility();
// Reads the caret and moves the list there when it follows the caret.
void CheckCaretPos();
// Replaces the current navigator by one for the focus; 1 when one exists.
int InitializeTextNavigator();
// Closes the current navigator and deletes it (later while a navigator
// waits, see below).
void DestroyTextNavigator();
// A navigator waits for its host's answer (the main loop runs meanwhile):
// a navigator destroyed during the wait is closed at once but freed only
// after every wait has ended, since its caller still runs on it.
void LgkCtrl_NavigatorWaitBegin();
void LgkCtrl_NavigatorWaitEnd();
// 1 when a navigator exists, is linear and its target is valid.
int HasLinearNavigator();
// Traces the typing context.
void DbgOutputContext();

// ---- LgkCtrlKeys.cpp --------------------------------------------------------------

// The follow-up of an insertion run by the tick's context detection: speak
// the chosen word, learn the completed word, speak the completed sentence.
void InsertionFollowUp();
// Types the expansion of the word before the caret when it is an
// abbreviation.
void CheckAbbreviationExpansions();
// Tells the input method whether the next key may be corrected (a
// punctuation mark after a chosen word, a letter after a sentence mark), so
// that it holds the user's keys after it until the correction is typed;
// and whether the program typed the space a Space key would add now.
void SyncCorrectionArms(int dropNextSpace);
// The last sentence of the typing context (rebuilt from the host when it
// began before the context); 1 or 0.
int GetPreviousSentence(unsigned short *out);
// 1 for the controller's 28 punctuation units.
int IsPunctuation(unsigned short ch);
// 1 for a letter or a combining mark by the Unicode tables (neither a word
// delimiter nor a number); the C library's class knows ASCII letters only
// in the "C" locale the program runs in.
int IsAlphabetic(unsigned short ch);

enum {
    // The main thread waits this long before a correction (auto-capitals,
    // auto-punctuation) deletes what the user just typed, so that the host
    // has taken that character first.
    kLgkCorrectionWaitMs = 100,
    // Longest sentence read back for the sentence echo, in UTF-16 units
    // (buffers hold one more for the terminator).
    kLgkSentenceUnits = 298
};

// The controller's calls into the speech facade (controller/speech/
// TVXTTS.h); tests install their own. LgkCtrl_SetSpeechCalls(null) restores
// the facade; entries left null in a table given answer 0.
struct LgkCtrlSpeechCalls {
    unsigned char (*speak)(const unsigned short *text);  // TVXTTS_Speak
    unsigned char (*cancel)();                           // TVXTTS_CancelSpeak
    unsigned char (*pause)();                            // TVXTTS_PauseSpeak
};
void LgkCtrl_SetSpeechCalls(const LgkCtrlSpeechCalls *calls);

// ---- LgkCtrlPred.cpp --------------------------------------------------------------

// Predicts and refreshes the list.
void Predict();
int UpdatePredictionDisplay(int maxVisible, int first);
// Sets the list highlight state and the hot keys that go with it.
void SetHighlightState(int state);
void CheckWordDefinitionHotKeys();
// The Esc key while undo is offered.
void RunEscUndo();
// Key strings for text sending: appends text with every "<" doubled, so
// that words and expansions are typed as written and never read as key
// tokens; appends token (ASCII, such as "<bksp>") count times.
void AppendKeyText(CFlexStr<unsigned short> &keys, const unsigned short *text);
void AppendKeyToken(CFlexStr<unsigned short> &keys, const char *token, int count);

// ---- LgkCtrlRead.cpp ----------------------------------------------------------------

// Creates and initialises the read manager; 1 on success.
int CreateReadManager();
// De-initialises and deletes it; harmless without one.
void DeleteReadManager();
// 1 when the read manager exists and is initialised.
int IsReadManagerReady();
// Starts read mode; 1 when it is on.
int StartReadMode();
// Whether a new window activation ends read mode: only when another
// application than the one in front at the start of reading is in front
// now, or when either is unknown.
int ActivationEndsReadMode();
// A hot key while read mode is on and no command matched.
void RespondToReadModeHotKey(unsigned key);
// Hot keys that come while a hot key's work or the start of read mode
// waits on a host (whose answer the main loop waits for) are kept and
// handled, in order, once that work is done: handled inside the wait they
// would act on a step that is only half done. Holds nest; the last release
// handles the keys kept.
void LgkCtrl_HoldHotKeys();
void LgkCtrl_ReleaseHotKeys();
// The Esc hot key as read mode holds it: Take enables it once however often
// it is called, Release gives back only what Take took (the key's enables
// are counted, so an extra disable would take the prediction list's).
void ReadModeTakeEsc();
void ReadModeReleaseEsc();

// Read mode's calls into speech, the pasteboard and the focus listener,
// through a table tests replace. LgkCtrl_SetReadCalls(null) restores the
// real ones (LgkCtrl_Speak, TVXTTS_IsBusy, TVXTTS_CancelSpeak,
// PFAGT_GetSelectedTextViaPasteboard, FL_GetFrontPid); entries left null in
// a table given answer 0 (null text).
struct LgkCtrlReadCalls {
    int (*speak)(const unsigned short *text, int control);
    int (*isBusy)();
    int (*cancelSpeak)();
    const unsigned short *(*selectedTextViaPasteboard)();
    // The front application's pid as the desktop's events last reported it
    // (FL_GetFrontPid), 0 when none.
    int (*reportedFrontPid)();
    // Silences the voice at once; called from the Escape watch's thread.
    int (*hush)();
};
void LgkCtrl_SetReadCalls(const LgkCtrlReadCalls *calls);
// Through the table.
int LgkCtrl_ReadSpeak(const unsigned short *text, int control);
int LgkCtrl_ReadIsBusy();
int LgkCtrl_ReadCancelSpeak();
const unsigned short *LgkCtrl_ReadSelectedTextViaPasteboard();
