// TNF: the navigator factory. Each time the logic controller needs a text
// navigator for the focused control of the front application, the factory
// decides which kind of CTextNavigatorW serves it, builds and initialises
// it, and hands it to the caller, who gives it back through
// TNF_DisposeTextNavigator.
//
// Design
// - The choice goes by the front process's name (exact, case-sensitive,
//   at most 255 bytes, as the desktop layer reports it) and by the
//   accessibility role and state of the focused element. A few hosts are
//   known by name; every other application gets the accessibility
//   navigator for an editable focused text element, or nothing.
// - On the way the factory watches the focused text element for value
//   changes (to keep the server's caret position current), decides whether
//   the program's own hot-key tap must run for this host, and, for a web
//   page in a Chromium-based browser whose text cannot be reached, asks the
//   user once per run to refresh the page.
// - Accessibility extras are switched on only where the navigator needs
//   them, never in every front application.
// - What the factory needs from layers above host (the PDF reader's
//   navigator, the controller's focus notice, the alert) comes through
//   TNFLink; a null entry means "not there".
//
// Main thread only.
#pragma once

#include <cstddef>

class CTextNavigatorW;
struct IMSvrHooks;

// ---- life cycle ---------------------------------------------------------------

// Starts a run: notes the start time (the refresh-page request is offered
// only during the first 60 seconds after it, and once per run) and forgets
// the process the hot-key tap was installed for. Called once at start-up.
void TNF_Init();
// Drops the value-changed observer and a pending refresh-page request.
// Harmless without TNF_Init.
void TNF_Deinit();

// ---- navigators -----------------------------------------------------------------

// A new, initialised navigator for the focused control of the front
// application, with the default sentence delimiters ".!?\r\n" and word
// delimiters " ,.!-\r\n"; null when this program or its trace window is in
// front, when no kind fits, or when the navigator cannot be initialised.
// The caller owns the result and passes it to TNF_DisposeTextNavigator.
CTextNavigatorW *TNF_CreateTextNavigatorForCurrentFocus();
// Closes and deletes the navigator; null does nothing. The value-changed
// observer stays (it belongs to the latest creation).
void TNF_DisposeTextNavigator(CTextNavigatorW *navigator);

// A keystroke reached the program: shows the refresh-page request when it
// is due (once per run, within 60 s of TNF_Init, 0.5 s later).
void TNF_NewKeyStroke();

// The front process's name as UTF-16: at most capacity - 1 units and a NUL
// into buffer; the unit count, 0 (and an empty string when capacity > 0)
// when it cannot be read.
int TNF_GetFrontApplicationName(unsigned short *buffer, int capacity);

// ---- links from above ----------------------------------------------------------

// What the factory calls in higher layers. Every entry may be null.
struct TNFLink {
    // A new, not yet initialised navigator for the PDF reader companion
    // (owned by the caller); null when there is none.
    CTextNavigatorW *(*newPDFViewerNavigator)(void);
    // The caret moved inside the watched element: the controller's
    // internal focus-change notice.
    void (*internalFocusChange)(void);
    // Brings this program to the front and shows an alert with one OK
    // button and the NUL-terminated text (valid during the call only).
    void (*alertOk)(const unsigned short *text);
};

// Copies the link (null: all entries null).
void TNF_SetLink(const TNFLink *link);

// ---- server wiring --------------------------------------------------------------

// Fills the navigator factory's entries of the input-method server's hooks
// (host/IMSvr.h); the other entries stay.
void TNF_FillServerHooks(IMSvrHooks *hooks);

// ---- the choice, and test seams -------------------------------------------------

// The kinds of navigator the factory builds.
enum TNFNavigatorKind {
    kTNFNoNavigator = 0,
    kTNFAxText,       // CAxTextNavigatorW on the focused editable text
    kTNFWACText,      // CWACTextNavigatorW on it (office web editor, first browser kind)
    kTNFBACText,      // CBACTextNavigatorW on it (office web editor, second browser kind)
    kTNFBACChild,     // CBACTextNavigatorW on the first editable text inside the focused page
    kTNFWebPage,      // CAxSafariNavigatorW: the page itself, read-only
    kTNFPDFViewer,    // the PDF reader companion's navigator (TNFLink)
    kTNFInputMethod,  // CTSMNavigatorW: the document through the input method
};

// What the hot-key tap does after a creation.
enum TNFHotKeyTap {
    kTNFTapUntouched = 0,  // left as it is
    kTNFTapPause,          // paused when installed, arrow-key monitoring off
    kTNFTapNeeded,         // running for the front process (installed anew for another one)
};

// Longest front process name compared, in bytes, terminator excluded.
enum { kTNFMaxNameBytes = 255 };

// What the factory knows about the focus when it chooses. A flag that the
// choice does not need for this host may be left 0.
struct TNFFocus {
    int selfInFront;                  // this process is the front process
    int pid;                          // the front process's id, 0 when unknown
    int nameRead;                     // name holds the front process's name
    char name[kTNFMaxNameBytes + 1];  // UTF-8, NUL-terminated
    int accessibility;                // the desktop's accessibility can be used
    int hasElement;                   // a focused element was found
    int mutableText;                  // it is editable text
    int wacIdentifier;                // its document identifier begins with "WAC"
    int inWebArea;                    // it is a web page or lies in one
    int mutableDescendant;            // an editable text lies in it or below it
    int focusReadOnly;                // the focused control cannot be edited
};

struct TNFChoice {
    TNFNavigatorKind kind;
    TNFHotKeyTap tap;
    // A page of the browser that needs a refresh before its text can be
    // reached: the refresh-page request becomes due.
    int refreshPage;
    // The host's accessibility must be switched on for its pages (only
    // browsers that keep it off until asked).
    int enableAccessibility;
};

// The factory's decision for a focus; no desktop call.
void TNF_Choose(const TNFFocus *focus, TNFChoice *choice);

// Replaces the desktop queries of TNF_CreateTextNavigatorForCurrentFocus:
// fn fills the whole focus (zeroed before the call) and answers 1, or 0
// when nothing could be read. No focused element is available then, so
// kinds built on one yield null while the rest of the creation (the
// hot-key tap, the refresh-page request) runs as with the desktop. Null
// restores the desktop.
typedef int (*TNFFocusReaderFn)(TNFFocus *focus);
void TNF_SetFocusReader(TNFFocusReaderFn fn);

// Makes TNF_CreateTextNavigatorForCurrentFocus return what fn returns
// (ownership as for the factory) and do nothing else; null removes the
// override. For the tests of the factory's callers.
typedef CTextNavigatorW *(*TNFFactoryFn)(void);
void TNF_SetFactoryOverride(TNFFactoryFn fn);
