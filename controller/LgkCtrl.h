// Logic controller: the module that reacts to every keystroke, focus change
// and timer tick of the main program. It keeps one state of five that says
// whether the text before the caret is known and whether prediction is
// allowed, owns the one current text navigator, feeds the typing context,
// shows and injects predictions, speaks, learns, applies the user's settings
// and command hot keys, and runs read mode.
//
// One module with one block of state (controller/LgkCtrlInt.h, shared by the
// controller's files only). Every entry point runs on the main thread. Unless
// said otherwise an event entry point returns the initialised flag and does
// nothing, answering 0, while the controller is not initialised.
//
// Text is UTF-16 in unsigned short, terminated. Times are milliseconds of
// PFAGT_GetTickCount (controller/agent/PFAGTServices.h), compared as
// unsigned 32-bit differences. The settings accessors
// LgkCtrl_Get/SetPropertyDWord/String live in
// controller/settings/LgkCtrlSettings.h.
#pragma once

// ---- Start, end, states and events -----------------------------------------

// Starts the typing context, the prediction list, the prediction front, the
// read manager, text sending, the command hot-key list and phonetic
// prediction, in that order; resets the state to FOCUSSED. 1 on success; a
// failed step leaves the earlier steps' work in place and answers 0.
int LgkCtrl_Init();
// Destroys the navigator and ends what Init started; always 1, harmless
// without Init.
int LgkCtrl_Deinit();
// 1 while the controller runs.
int LgkCtrl_IsInitialized();
// The same answer as LgkCtrl_IsInitialized; changes nothing.
int LgkCtrl_ToolbarMinimizationChange();
// PFAGT_GetTickCount().
unsigned LgkCtrl_GetMillisecondCount();

// A new window was activated (from the platform agent's new-window timer):
// this program is in front, the window is a dialog, the front application
// is excluded.
int LgkCtrl_NewWindowActivation(unsigned bTavixProcess, unsigned bDialogActive,
                                unsigned bExcludedApp);
// The focus changed: the focused control edits text, it is excluded. Records
// the password-field and read-only states even when not initialised.
int LgkCtrl_FocusChange(unsigned bTextEditingControl, unsigned bExcludedControl);
// A host menu began tracking; a host menu command was chosen.
int LgkCtrl_TargetMenuOpened();
int LgkCtrl_TargetCommand();
// A mouse button in a host window (flags: 2 when the topic companion is in
// front and no navigator exists; the states do not look at them).
int LgkCtrl_MouseButtonEvent(unsigned flags);
// A caret key, and a caret key repeating, reported by text sending.
int LgkCtrl_CaretMovementKey();
int LgkCtrl_CaretMovementAutoRepeat();
// A command key of the host (Control+A, Alt+F) reported by text sending:
// not typing; the context is read again and pending corrections end.
int LgkCtrl_ShortcutKey();
// A host menu item was highlighted: speaks its title when menus are read
// aloud (settings 68, 69); always 1.
int LgkCtrl_MenuHighlightChange(const unsigned short *title);
// The focus moved inside the PDF reader; arms the caret check with context
// detection.
int LgkCtrl_PDF_InternalFocusChange();
// The caret moved; arms the caret check with context detection.
int LgkCtrl_CaretLocationChange();
// The host reported a change of the focused control's text or caret: the
// tick reads the caret's position again (for the list to follow it), at
// most every 200 ms. No context re-read; the initialised flag.
int LgkCtrl_HostCaretChanged();
// An edit field of this program's own toolbar gained (1) or lost (0) the
// focus; always 1.
int LgkCtrl_ToolbarEditFocusChange(unsigned focused);
// 1 when a toolbar edit field has the focus and the state is FOCUSSED.
int LgkCtrl_IsToolbarEditFocused();
// 1 while a text navigator exists.
int LgkCtrl_HasActiveTextNavigator();
// 1 while read mode is on.
int LgkCtrl_IsReadModeOn();
// The 0.1 s tick: ends NAVIGATING after 1 s without caret movement, creates
// the navigator 200 ms after a focus change, re-reads the context 50 ms after
// the last event and predicts, and reads the caret once the host has
// reported a change of it (also when not initialised), at most every
// 200 ms. Nothing is read from the host while nothing happens there.
int LgkCtrl_MainTimerTick();

// ---- Keystrokes, learning, abbreviations and speech ------------------------

// One typed character (a UTF-16 unit in the low 16 bits).
int LgkCtrl_NewKeystroke(unsigned ch);
// LgkCtrl_NewKeystroke(8).
int LgkCtrl_NewBackspace();
// Adds ch to the typing context and learns from a completed word; 1.
int LgkCtrl_SimulateKeystrokeForLearnFunction(unsigned ch);
// 1 when text (terminated) is an entry of the loaded vocabulary, found as
// TVXDictMan_FindBest finds it, letter case ignored; such an entry ending in
// a period ("Mr.") is an abbreviation, so the period ends no sentence. 0 for
// null text or when no vocabulary is fully loaded.
int LgkCtrl_IsValidAbbreviation(const unsigned short *text);
// Learns from the word the last keystroke completed.
int LgkCtrl_WordComplete();
// Adapts the vocabulary to a completed word (frequencies, new words, word
// pairs): word ids (0 unknown), the words, the delimiter between them.
int LgkCtrl_Adapt(unsigned prevId, const unsigned short *prevWord, const unsigned short *delimiter,
                  unsigned curId, const unsigned short *curWord, int addNew, int learnCombinations);
// Speaks text; control names the receiver of the speech callbacks: 0
// nobody, 1 read mode, 2 the prediction list's usage example. 1 without
// speaking when speech is off or a password field has the focus.
int LgkCtrl_Speak(const unsigned short *text, int control);
// Stops the speech when speech is on; else 1.
int LgkCtrl_CancelSpeech();
// Pauses the speech.
int LgkCtrl_PauseSpeech();

// ---- Prediction display, selection and injection ---------------------------

// A number key 1 to 9 chose entry n - 1.
int LgkCtrl_ValidNumKey(int n);
// Entry index (0-based) of the list was chosen; 1.
int LgkCtrl_SelectPrediction(int index);
// A sub-list entry was chosen; 1, or 0 for null text.
int LgkCtrl_SelectSubListText(const unsigned short *text);
// Types word into the host; the result of the text sending, 0 for a null
// or empty word or when nothing was sent. A "<" of the word is typed as
// such, never read as the start of a key token.
int LgkCtrl_InjectText(const unsigned short *word);
// Text sending's notices that an insertion starts and that it is over.
int LgkCtrl_SendStringStart();
int LgkCtrl_SendStringEnd();
// The list highlighted entry index (-1: none), by the mouse or by keys; 1.
int LgkCtrl_PredictionHighlighted(int index, int byMouse);
// Speaks visible prediction index unless an insertion is in progress; 0
// outside the visible entries.
int LgkCtrl_SpeakPrediction(int index);
// Re-checks the word-definition hot keys; 1.
int LgkCtrl_ShowDefinition();
// Stores the list window's position as settings 29 and 30; 1 when both were
// stored.
int LgkCtrl_PredWndMovedByUser();
// Makes topic index current (-1: none): TVXDictMan_SetCurrentTopicAt.
int LgkCtrl_TopicChange(int index);
// Told the words text (TAB-separated) of every list update; null: nobody.
// Stored only while the controller runs; answers the initialised flag.
typedef void (*LgkCtrlPredictionUpdateFn)(const unsigned short *words, int reserved);
int LgkCtrl_SetPredictionUpdateCallback(LgkCtrlPredictionUpdateFn callback);

// ---- Settings and hot keys ---------------------------------------------------

// Copies every setting into the controller and applies it to the list, the
// speech facade, the toolbar, the hot keys and the input-method link; 1.
int LgkCtrl_ImplementCurrentSettings();
// Fills the six command hot keys from settings 61, 62, 63, 64, 74, 65; 1.
int LgkCtrl_ReadAllHotKeySettings();
// Writes them back to those settings and applies all settings; 1.
int LgkCtrl_WriteAllHotKeySettings();
// A registered hot key was pressed: virtual key code, three-valued flag
// (2: either) and the four modifiers (nonzero: held).
int LgkCtrl_HotKey(unsigned key, int tri, int shift, int control, int option, int command);
// The word-prediction toolbar button (or its hot key) was switched; 1.
int LgkCtrl_OnWordsButtonPressed(int on);
// The speech toolbar button (or its hot key) was switched; 1.
int LgkCtrl_OnTTSButtonPressed(int on);
// The colour of a list entry by its flags (bit 0 topic-companion word, bit
// 1 current-topic word, bit 2 phonetic prediction) as bytes; alpha may be
// null. 0 (no colour) for null red, green or blue, no bit, or when the
// first bit set has its colour switched off.
int LgkCtrl_GetPredWordColorForFlags(int flags, unsigned char *red, unsigned char *green,
                                     unsigned char *blue, unsigned char *alpha);
// The best voice for a vocabulary language name into voiceOut (capacity
// size units); 0 for null arguments or a negative size.
int LgkCtrl_GetDefaultTTSVoiceForLanguage(const unsigned short *language, unsigned short *voiceOut,
                                          int size);
// The speech-recognition companion flag (1 from LgkCtrl_Init on).
int LgkCtrl_SetSonvexInstalled(int installed);
int LgkCtrl_IsSonvexInstalled();

// ---- Read mode ---------------------------------------------------------------

// The read button: on starts read mode, off finishes it.
int LgkCtrl_OnReadButtonPressed(int on);
// Ends read mode and restores word prediction and speech; the read-mode flag
// as it was. Callers pass 0.
int LgkCtrl_FinishReadMode(int reserved);
// Reads text once (the pasteboard fallback); without text finishes read
// mode; 1.
int LgkCtrl_StartClipboardReadMode(const unsigned short *text);
// LgkCtrl_FinishReadMode(0); 1.
int LgkCtrl_ClipboardReadModeFail();
// The speech facade's word and speech-done callbacks; 1, or 0 for an
// undefined receiver.
int LgkCtrl_OnTTSPositionChange(int charPos);
int LgkCtrl_OnTTSEndOfSpeechStream();
// Speaks the whole document of a short document's navigator; 0 otherwise.
int LgkCtrl_Request_PDF_TTS();

// ---- Links to the layers below ----------------------------------------------

struct UILinkCalls;
struct IMSvrHooks;

// Writes the controller's entries into calls (the windows' calls up into the
// controller, ui/logic/UILink.h); the entries of the platform agent, the tester and
// the companions are left as they are, so the main program can add them to
// the same table before UIL_Install.
void LgkCtrl_FillUILinkCalls(UILinkCalls *calls);
// Writes the entries of the input-method server's hooks (host/IMSvr.h) that
// the modules below the controller serve: keystroke synthesis, the navigator
// factory's keystroke notice, the keyboard listener and the hot-key tap.
void LgkCtrl_FillServerHooks(IMSvrHooks *hooks);
// Installs the tables the lower layers call up through: the windows' link
// (UIL_Install with a copy of others, which holds the platform agent's,
// the tester's and the companions' entries and may be null, with the
// controller's entries written over it), the input-method server's hooks
// (LgkCtrl_FillServerHooks) and the navigators' abbreviation test. Called
// once by the main program at start, before IMSvr_Init; LgkCtrl_Init
// installs the abbreviation test by itself.
void LgkCtrl_InstallLinks(const UILinkCalls *others);
// Removes all three.
void LgkCtrl_UninstallLinks();
