// Platform agent services: what the rest of the main program asks of the
// platform agent - the folders and paths of the user's vocabulary, the main
// dictionaries and the lock file; the one-time move of legacy vocabulary
// folders; wrappers over the toolbar; the toolbar position kept in the
// preferences; the clipboard and copying the host's selection through it;
// a millisecond tick; whether a non-modifier key is held; pausing the
// input-method link while the program's own modal dialogs are up.
//
// The toolbar belongs to the user interface and the input-method link to
// host integration, both of which sit above this library: each installs its
// half of a small link table (PFAGT_SetToolbarLink, PFAGT_SetListenLink)
// when it starts and removes it when it ends. Without a link the wrappers
// answer as the description of each says for "no toolbar" / "link not
// running".
//
// Preferences are those of the domain kPFAGTPrefsDomain (PlatPrefs.h):
// "Toolbar_X" and "Toolbar_Y" per user, and "Vocab_Path", an
// administrator's redirect of the vocabulary folder, from the machine-wide
// file only.
//
// Main thread only. Functions that fill a caller's buffer return 0 and leave
// it undefined when the buffer is null or its capacity (in UTF-16 units) is
// not positive.
#pragma once

// The preferences domain of the main program.
inline constexpr const char *kPFAGTPrefsDomain = "Tavix";

// ---- folders and paths ---------------------------------------------------

// The vocabulary folder, without a final "/": the administrator's redirect
// "Vocab_Path" (resolved: "~", symbolic links), else the user's Documents
// folder followed by "Tavix". 1, or 0 (a redirect that names nothing or does
// not fit, no Documents folder, too small a buffer).
int PFAGT_GetVocabularyFolderPath(unsigned short *buffer, int capacity);

// The user's Documents folder with a final "/". 1, or 0.
int PFAGT_GetUserDocPath(unsigned short *buffer, int capacity);

// The user's home folder and the program's resources folder, each with a
// final "/". 1, or 0 when unknown or when it does not fit.
int PFAGT_GetUserHomePath(unsigned short *buffer, int capacity);
int PFAGT_GetResourcePath(unsigned short *buffer, int capacity);

// The main dictionaries' folder: the machine's data folder, the process
// name, "/Dictionaries/". 1, or 0.
int PFAGT_GetDictionaryPath(unsigned short *buffer, int capacity);

// The lock file "<vocabulary folder>/.kxr" as UTF-8 in a module buffer of
// 128 bytes (valid until the next call), or null when the folder is unknown
// or the path does not fit.
const char *PFAGT_GetKxrFilePathName();

// Moves the legacy vocabulary folder source to destination: as a whole when
// the destination does not exist (the most-recently-used record follows the
// move), else merged into it, each vocabulary set (.vxv with its .vxb, .bgt
// and .bga siblings) under a free common base name ("name_1", "name_2" ...)
// and every other entry not beginning with "." under a free name; the
// source folder is removed after a complete merge. The first failed move
// ends the merge and keeps the source. Nothing when the source is not a
// folder or the destination is not one. Null arguments do nothing.
void PFAGT_MoveVocabFolder(const unsigned short *source, const unsigned short *destination);

// ---- toolbar -------------------------------------------------------------

// The toolbar's side of the agent, installed by the user interface. Every
// function answers for the current toolbar and returns 0 when there is
// none; any member may be null (then the wrapper returns 0).
struct PFAGTToolbarLink {
    int (*isValid)();
    int (*show)();
    int (*hide)();
    int (*isVisible)();
    int (*isMiniaturized)();
    // The vocabulary name shown in the title (at most 67 units; "" clears).
    int (*setVocabNameInTitle)(const unsigned short *name);
    int (*updateTopicListSelection)();
    // Registers every hot key; the registration's result.
    int (*registerAllHotKeys)();
    // The toolbar window's top-left point in screen pixels.
    int (*getPosition)(double *x, double *y);
    // The main window becomes the key window and comes to the front.
    int (*pushToFront)();
};

// Installs the toolbar link (copied), or removes it with null.
void PFAGT_SetToolbarLink(const PFAGTToolbarLink *link);

unsigned char PFAGT_IsToolbarValid();
unsigned char PFAGT_ToolbarShow();
unsigned char PFAGT_ToolbarHide();
unsigned char PFAGT_IsToolbarVisible();
unsigned char PFAGT_IsToolbarMiniaturized();
// The current vocabulary's file name without folder and extension (at most
// 67 units), or "" when no vocabulary is open, into the toolbar's title.
unsigned char PFAGT_UpdateToolbarVocabNameInTitle();
unsigned char PFAGT_ClearToolbarVocabNameInTitle();
unsigned char PFAGT_UpdateToolbarTopicList();
unsigned char PFAGT_ImplementCurrentHotkeys();
void PFAGT_PushToFrontMost();

// Stores the toolbar's top-left point as "Toolbar_X" / "Toolbar_Y"; 1 when
// the preferences were written (0 without a toolbar).
unsigned char PFAGT_RecordToolbarPos();
// The recorded point; 1 only when both values are stored and read as
// integers (the outputs are written only then). Null outputs give 0.
int PFAGT_GetRecordedToolbarPos(int *x, int *y);

// ---- input-method link pause ---------------------------------------------

// The link's side of the agent, installed by the program's start-up once
// the input-method server and the focus listener run. Any member may be
// null; a missing one counts as "not running" / a failed step.
struct PFAGTListenLink {
    int (*isServerInitialized)();
    int (*isFocusListenerInitialized)();
    int (*isServerToIMAllowed)();
    int (*isIMToServerAllowed)();
    int (*setServerToIMAllowed)(int allowed);
    int (*setIMToServerAllowed)(int allowed);
};

// Installs the link (copied), or removes it with null.
void PFAGT_SetListenLink(const PFAGTListenLink *link);

// The installed link, or null (valid until the next PFAGT_SetListenLink).
const PFAGTListenLink *PFAGT_GetListenLink();

// Both directions of the input-method link off / on, when the server and
// the focus listener run. 1 only when every step succeeded.
unsigned char PFAGT_StopListeningForEvents();
unsigned char PFAGT_ResumeListeningForEvents();

// ---- keys ----------------------------------------------------------------

// 1 when a key other than Command, Shift, Caps Lock, Option and Control is
// held down (the right-hand Shift, Option and Control, the right Command
// and Fn count as other keys); 0 otherwise, also when the keyboard state
// cannot be read (no display).
int PFAGT_IsAnyNonModifierKeyPressed();

// ---- time ----------------------------------------------------------------

// Milliseconds since the loop clock's origin, counted in sixtieths of a
// second (ticks x 1000 / 60) and wrapped to 32 bits; compare as unsigned
// differences. Follows RunLoop_Now, so tests that set the loop clock set
// this one too.
unsigned int PFAGT_GetTickCount();

// Runs the calling thread's loop in the default mode for ms milliseconds
// (callbacks run meanwhile). Nothing for ms <= 0.
void PFAGT_NoneBlockWait(int ms);
