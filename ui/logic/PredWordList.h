// PredWordList (PWL_): the prediction list model. It holds the words the
// prediction engine offers after each keystroke, an optional attached text
// per word, and everything the floating prediction panels need to lay them
// out, hilite them and choose one. One list per process, main thread only;
// module-static state, no handle.
//
// An attached text is either a usage example (plain text, formatted into
// one line per sentence, shown beside the hilited row and read aloud line
// by line) or a sub-list: '#' followed by comma-separated alternatives,
// shown in a panel of its own where each entry can be chosen like a word.
//
// Design
// - Filling: the controller's refill is BeginAddingWords (contents
//   unlocked), AddGroupOfWords, SetGroupOfAttTxts, SetFlagsAt,
//   EndAddingWords (contents locked, measured, redrawn). While unlocked the
//   count reads 0, the hilite -1, and hiliting, navigation, selection and
//   measuring do nothing; the hilite exists only while locked. Clear
//   unlocks.
// - Layout comes from the average character size of the panels' font
//   (avgW, avgH); text widths from the panels. Sizes are whole points.
// - Redraw requests are one bit per row in a 32-bit mask plus a
//   size-changed flag, so a hilite move re-measures nothing.
// - Two one-shot run-loop timers on the loop of the thread that called
//   PWL_Init: "show attached text" (1000 ms after a hilite by the pointer)
//   and "read example" (2000 ms after the example opens, and between its
//   lines).
// - The panels are reached through PredViewOps, installed by the program
//   (the Qt panels) or by a test (PWL_SetViewOps); the model itself knows
//   no toolkit. The controller is reached through UILink; lock mode
//   through KXR.
//
// Results: 1 for success and 0 for failure unless stated; indexes are
// 0-based; points passed in are virtual-screen points (desktop pixels, the
// origin at the top left of the main screen, y downward).
#pragma once

#include "MapCommon/FlexStr.h"

struct PredViewOps;

// Limits.
enum {
    kPWLRowSlots = 10,          // row slots allocated by PWL_Init
    kPWLMaxShown = 9,           // most rows shown (PWL_SetMaxNumOfWords 0..9)
    kPWLMaxWordUnits = 63,      // longest word
    kPWLMaxAttTxtUnits = 1023,  // longest attached text
    kPWLSubListSlots = 32,      // most sub-list entries
    kPWLMaxSubListUnits = 255,  // longest sub-list entry (longer ones are cut)
    kPWLMaxSpokenUnits = 256,   // longest example line read aloud at once
    kPWLShowAttTxtDelayMs = 1000,
    kPWLSpeechExplDelayMs = 2000
};

// Display classes of a row (PWL_SetFlagsAt); they only pick the word colour.
enum {
    kPWLFlagCompanionWord = 1,  // from the topic companion
    kPWLFlagTopicWord = 2,      // of the vocabulary's current topic
    kPWLFlagPhonetic = 4        // a phonetic prediction
};

// One row of the list or of the sub-list.
struct PredListItem {
    CFlexStr<unsigned short> word;    // shown and inserted
    CFlexStr<unsigned short> attTxt;  // example (formatted) or '#' sub-list; empty: none
    int x = 0, y = 0;                 // origin, list-local
    int width = 0, height = 0;        // size in points
    int flags = 0;                    // display class (kPWLFlag*)
};

// A marker vertex, list-local.
struct PWLPoint {
    int x, y;
};

// ---- view seam (before PWL_Init) ---------------------------------------

// Installs the panels' table (copied) used by the next PWL_Init; null
// removes it, and PWL_Init then fails for want of panels. Ignored while the
// list is initialised (answers 0).
int PWL_SetViewOps(const PredViewOps *ops);

// ---- lifecycle and filling -----------------------------------------------

// Once only (a second call fails until PWL_Deinit): allocates the rows,
// builds the panels with this font, installs the timers and caches the
// visibility. Answers the panels' result; when they cannot be made nothing
// stays allocated.
int PWL_Init(const unsigned short *fontFace, int fontSize, int bold, int italic);
// Clears the list, releases panels, rows and timers. Harmless without Init.
void PWL_Deinit();
// Rows and panels exist.
int PWL_IsInitialized();

// Hides any attached text, empties list and sub-list, unlocks, shrinks the
// list to its minimum size and redraws.
int PWL_Clear();
// As PWL_Clear for the list only, without a redraw: starts a refill.
int PWL_BeginAddingWords();
// Appends one row per field of a terminated UTF-16 buffer split at the
// separator unit (empty fields make no rows). Fails while locked, for a
// null buffer, at a word of 64 units or more, or at a row beyond the
// maximum count; the rows added before the failure stay.
int PWL_AddGroupOfWords(const unsigned short *buffer, unsigned short separator);
// Gives field k of the buffer to row k as attached text (fields beyond the
// rows are ignored; an empty field gives none). Fails while locked, for a
// null buffer or at a field of 1024 units or more.
int PWL_SetGroupOfAttTxts(const unsigned short *buffer, unsigned short separator);
// Stores text as row index's attached text: '#' texts while sub-lists are
// enabled and the unit after '#' is no word delimiter, others formatted into
// lines while examples are enabled; anything else leaves none. Fails while
// locked or outside the filled rows.
int PWL_SetAttTxtAt(int index, const unsigned short *text);
// Display flags of a filled row.
int PWL_SetFlagsAt(int flags, int index);
// Locks the contents, measures and redraws; 1 only when both succeed.
int PWL_EndAddingWords();

// An example with a CR after each sentence mark ('.', '?', '!') that is
// followed by a blank (two spaces, or one space, TAB, LF or CR) and more
// text. Used for attached texts; exposed for the tests of the rule.
CFlexStr<unsigned short> PWL_FormatExplString(const unsigned short *text);

// The starts of the whole-word occurrences of word in text, compared
// without regard to case (simple case mapping); an occurrence counts when
// the units before and after it are word delimiters or the text's edges.
// Writes at most maxStarts starts and answers how many occurrences there
// are (0 for a null or empty word or text). The example panel sets these in
// bold.
int PWL_FindWordInExample(const unsigned short *text, const unsigned short *word, int *starts,
                          int maxStarts);

// ---- settings ------------------------------------------------------------

int PWL_SetMaxNumOfWords(int n);  // 0..9, only once the panels exist
int PWL_SetHorizontal(int on);
int PWL_IsHorizontal();
int PWL_SetFont(const unsigned short *face, int size, int bold, int italic);
int PWL_SetListedWithNum(int on);
int PWL_IsListedWithNum();
int PWL_SetRespondToMouse(int on);
int PWL_SetEnableExplDisplay(int on);
int PWL_SetEnableSubListDisplay(int on);
// An untitled panel is refused (made titled) while lock feature 12 (the
// panel following the caret) is not allowed.
int PWL_SetTitled(int on);
int PWL_IsTitled();
// Titled panel when feature 12 is not allowed; answers 1 when lock mode is
// on and feature 15 is allowed, else 0.
int PWL_CheckForLockMode();

// ---- placement and visibility ---------------------------------------------

int PWL_MoveTo(int x, int y);
int PWL_MoveToCaret(int x, int y, int caretHeight);
// Asks for the list on screen, or off. The panel shows only while it is
// asked for and holds rows (locked, count > 0): an empty list is never on
// screen; it appears with the next filled list and goes with a clear.
int PWL_SetVisible(int on);
// 1 while the panel is on screen.
int PWL_IsVisible();
// 1 while the list is asked for (PWL_SetVisible), shown or not.
int PWL_IsShowRequested();
int PWL_IsAttTxtVisible();
int PWL_GetRect(int *x, int *y, int *w, int *h);
int PWL_IsPointInListView(int x, int y);

// ---- interaction ---------------------------------------------------------

// Hilites row index (-1: none) and remembers whether the pointer did it.
int PWL_HiliteAt(int index, int byMouse);
int PWL_GetHiliteIndex();
int PWL_IsHilitedByMouse();
int PWL_ClearHilite();
int PWL_ArrowUp();
int PWL_ArrowDown();
int PWL_ArrowLeft();
int PWL_ArrowRight();
// Chooses the hilited sub-list entry, else the hilited row; always 0.
int PWL_Enter();
// Pointer events; MouseMoved answers whether the point lay in the list (1
// also over the open sub-list).
int PWL_MouseMoved(int x, int y);
int PWL_MouseClicked(int x, int y);
int PWL_ShowAttTxt();
int PWL_HideAttTxt();

// ---- queries for the panels ------------------------------------------------

const unsigned short *PWL_GetWordAt(int index);    // null outside the rows
const unsigned short *PWL_GetAttTxtAt(int index);  // null outside the rows
int PWL_GetFlagsAt(int *flags, int index);
int PWL_GetCount();  // 0 while unlocked
// List area size; fails when both pointers are null.
int PWL_GetDimension(int *w, int *h);
// Row rectangle, list-local; numberWidth is 2 avgW for numbered rows, else 0.
int PWL_GetWordDimensionsAt(int index, int *x, int *y, int *w, int *h, int *numberWidth);
// Marker shapes of a row with an attached text: the example arrow (3
// vertices) and the sub-list rhombus (4), list-local, with their reference
// point.
int PWL_GetArrowVerticesAt(int index, PWLPoint vertices[3], int *x, int *y);
int PWL_GetRhombVerticesAt(int index, PWLPoint vertices[4], int *x, int *y);
// Something to draw (size changed on an empty list, or locked contents with
// a row marked); *sizeUnchanged (may be null) tells whether the size stayed.
int PWL_ShouldDraw(int *sizeUnchanged);
int PWL_SetShouldDrawAt(int index, int on);
int PWL_FinishDrawing();
// Colour of a display class from the controller; 0 when it has none.
int PWL_GetColorForFlags(int flags, unsigned char *r, unsigned char *g, unsigned char *b,
                         unsigned char *a);

// Minimum list size for the current orientation and maximum count.
int PWL_GetMinListSize(int *w, int *h);
// Lays the rows out (only while locked).
int PWL_CalculateDimensions();

// Sub-list.
int PWL_SubListFillContents(const unsigned short *text, unsigned short separator);
const unsigned short *PWL_SubListGetWordAt(int index);
int PWL_SubListGetCount();        // 0 unless the sub-list panel is visible
int PWL_SubListGetFilledCount();  // entries filled, whether shown or not
int PWL_SubListGetDimension(int *w, int *h);
int PWL_SubListGetWordDimensionsAt(int index, int *x, int *y, int *w, int *h);
int PWL_SubListGetHiliteIndex();
int PWL_SubListShouldDraw(int *sizeUnchanged);
int PWL_SubListFinishDrawing();
int PWL_SubListIsListedWithNum();  // always 0

// ---- reports from the panels and from speech ---------------------------------

int PWL_ExplVisibilityDidChange(int shown);
int PWL_SubListVisibilityDidChange(int shown);
int PWL_WindowDidMovedByUser();
int PWL_SpeechExpl(const unsigned short *example);
int PWL_CancelSpeech();
int PWL_OnExplHighlightChange(int position);
int PWL_OnEndOfSpeechExample();
// Offset of the example line read next (tests and the panels).
int PWL_GetExplSpeechOffset();
