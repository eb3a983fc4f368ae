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

// Notes the start time (the refresh-page request is offered only during the
// first 60 seconds after it). Called once at start-up.
void TNF_Init();
// Drops the value-changed observer. Harmless without TNF_Init.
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

// ---- test seams -------------------------------------------------------------------

// Makes TNF_CreateTextNavigatorForCurrentFocus return what fn returns
// (ownership as for the factory) without asking the desktop; null removes
// the override.
typedef CTextNavigatorW *(*TNFFactoryFn)(void);
void TNF_SetFactoryOverride(TNFFactoryFn fn);
