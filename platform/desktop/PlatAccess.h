// PlatAccess: the focused element of another application, read and edited
// through the desktop's accessibility bus (AT-SPI). The layers above ask for
// the focused element, its application, its text, caret, selection and the
// screen bounds of a range, and insert text into it.
//
// Offsets and lengths count UTF-16 units, as the text of the engines does;
// accessibility counts Unicode code points, and this module converts both
// ways. An offset that falls inside a surrogate pair counts as the end of
// that pair.
//
// Every call answers 0 (or null) on any failure: no bus, the element has
// gone, the application does not answer. No call waits on an application
// longer than a bounded time (kPlatAccessCallTimeoutMs per request). Calls
// are made from one thread; each read asks the application afresh rather
// than trusting values remembered from earlier. Only which element has the
// focus is remembered: while the desktop's events are received on this
// thread (PlatAccessEvents), they say which element took it and whether it
// has lost it since, and the applications' trees are walked only when they
// do not tell.
#pragma once

#include <cstddef>

class PlatString;

// Milliseconds one request to another application may take before it is
// given up.
constexpr int kPlatAccessCallTimeoutMs = 1000;

// An element of another application's user interface. Opaque.
typedef struct PlatAccessElement PlatAccessElement;

// A rectangle in screen coordinates (pixels, origin at the top left).
struct PlatAccessRect {
    int x;
    int y;
    int w;
    int h;
};

// 1 when the accessibility bus can be reached, else 0.
int PlatAccess_IsAvailable();

// The element that has the keyboard focus: the focused element inside the
// active window, else any focused element of an application on the bus.
// The caller releases it with PlatAccess_Release. Null when there is none.
PlatAccessElement *PlatAccess_CopyFocusedElement();

// Releases *element and sets *element to null; harmless for null or *null.
void PlatAccess_Release(PlatAccessElement **element);

// A new handle on the same element (for keeping one that a callback lends),
// released by the caller with PlatAccess_Release; null for null.
PlatAccessElement *PlatAccess_Copy(PlatAccessElement *element);

// 1 when both handles name the same element of the same application.
int PlatAccess_IsSame(PlatAccessElement *a, PlatAccessElement *b);

// The process id of the element's application into *pid. 1, or 0.
int PlatAccess_GetPid(PlatAccessElement *element, int *pid);

// The element's application name (UTF-8, NUL-terminated, cut to fit at a
// character boundary) into name (room for nBytes bytes). 1, or 0 (name set
// to "" when there is room).
int PlatAccess_GetAppName(PlatAccessElement *element, char *name, size_t nBytes);

// The front application: the application of the focused element, else the
// one whose window is active. Its pid into *pid and its name into name as
// PlatAccess_GetAppName writes it (either may be null). 1, or 0.
int PlatAccess_GetFrontApplication(int *pid, char *name, size_t nBytes);

// Whether an application of process `pid` is on the accessibility bus
// (its elements can be read). 1, or 0.
int PlatAccess_HasApplication(int pid);

// Whether any application on the bus (other than this process) shows an
// active window. 1, or 0.
int PlatAccess_HasActiveWindow();

// The element's whole text into *text. 1, or 0 when the element has no text.
int PlatAccess_CopyValue(PlatAccessElement *element, PlatString *text);

// The length of the element's text in UTF-16 units into *nUnits. 1, or 0.
int PlatAccess_GetNumberOfCharacters(PlatAccessElement *element, int *nUnits);

// The caret offset into *offset. 1, or 0.
int PlatAccess_GetCaretOffset(PlatAccessElement *element, int *offset);

// The first selected range into *start and *nUnits; when nothing is
// selected, the caret with a length of 0. Right after a
// PlatAccess_SetSelectedRange on the same element, the range set once the
// application shows it (see there). 1, or 0.
int PlatAccess_GetSelectedRange(PlatAccessElement *element, int *start, int *nUnits);

// The text of [start, start + nUnits) into *text. 0 when the range does not
// lie within the text.
int PlatAccess_CopyStringForRange(PlatAccessElement *element, int start, int nUnits,
                                  PlatString *text);

// The screen bounds of [start, start + nUnits) into *rect. An empty range
// gives a rectangle of width 0 at the left edge of the character at start
// (at the right edge of the last character when start is the end). 0 when
// the range does not lie within the text or the application reports no
// bounds.
int PlatAccess_GetBoundsForRange(PlatAccessElement *element, int start, int nUnits,
                                 PlatAccessRect *rect);

// Inserts nUnits units of text at offset. 1 when the application took the
// request, else 0 (also for an element that cannot be edited).
int PlatAccess_InsertText(PlatAccessElement *element, int offset, const unsigned short *units,
                          int nUnits);

// Replaces the selected text with nUnits units of text (inserts at the caret
// when nothing is selected). 1 when the application took the requests.
int PlatAccess_ReplaceSelection(PlatAccessElement *element, const unsigned short *units,
                                int nUnits);

// 1 when the element's text can be changed: it is editable and not read-only.
int PlatAccess_IsSettable(PlatAccessElement *element);

// 1 when the element is read-only: marked so, or a text that is not editable.
int PlatAccess_IsReadOnly(PlatAccessElement *element);

// 1 when the element is a secure (password) text field.
int PlatAccess_IsSecure(PlatAccessElement *element);

// ---- Structure, roles and selection (the navigators' needs) -----------------

// The kinds of element the navigators tell apart; everything else is
// kPlatAccessRoleOther.
enum PlatAccessRole {
    kPlatAccessRoleNone = 0,    // the role cannot be read
    kPlatAccessRoleOther,       // any role not listed below
    kPlatAccessRoleTextField,   // a single-line text entry (also a password entry)
    kPlatAccessRoleTextArea,    // a multi-line text view, a word processor's paragraph
    kPlatAccessRoleStaticText,  // a label or a run of static text
    kPlatAccessRoleWebArea,     // the document of a web page
    kPlatAccessRoleGroup,       // a block of a page: paragraph, heading, section, list item ...
    kPlatAccessRoleImage,       // an image
    kPlatAccessRoleLandmark,    // a landmark region of a page
};

// The element's role, read afresh; kPlatAccessRoleNone for null or when it
// cannot be read.
PlatAccessRole PlatAccess_GetRole(PlatAccessElement *element);

// The element's parent, released by the caller; null at the top (the
// application) or when it cannot be read.
PlatAccessElement *PlatAccess_CopyParent(PlatAccessElement *element);

// The number of the element's children; -1 when they cannot be read.
int PlatAccess_GetChildCount(PlatAccessElement *element);

// The child at index (0-based), released by the caller; null when there is
// none or it cannot be read.
PlatAccessElement *PlatAccess_CopyChild(PlatAccessElement *element, int index);

// The element's accessible description (UTF-8, cut to fit as
// PlatAccess_GetAppName cuts) into text. 1, or 0 (text set to "" when there
// is room).
int PlatAccess_GetDescription(PlatAccessElement *element, char *text, size_t nBytes);

// The value of one of the element's object attributes ("xml-roles",
// "tag", ...) into value as PlatAccess_GetDescription writes it. 1 when the
// element has the attribute, else 0.
int PlatAccess_GetObjectAttribute(PlatAccessElement *element, const char *name, char *value,
                                  size_t nBytes);

// 1 when the element says it is still busy (a page that is loading), 0
// when it is not or cannot be read.
int PlatAccess_IsBusy(PlatAccessElement *element);

// The element embedded in the element's text at unitOffset, where the text
// holds the object replacement character U+FFFC; released by the caller.
// Null when no object is embedded there.
PlatAccessElement *PlatAccess_CopyEmbeddedElement(PlatAccessElement *element, int unitOffset);

// Selects [start, start + nUnits) of the element's text; with nUnits 0 the
// selection is removed and the caret put at start. 1 when the application
// took the request, 0 when the range does not lie within the text or the
// application refuses. Some applications (a browser) apply the request
// after it returns and drop one replaced before they applied it: a set on
// the element that set the last one first waits until the application
// shows that one, for at most 150 ms after it was set.
int PlatAccess_SetSelectedRange(PlatAccessElement *element, int start, int nUnits);

// Asks the element's application to give it the keyboard focus. 1 when
// the application took the request.
int PlatAccess_SetFocused(PlatAccessElement *element);

// Makes this module the provider of platform/PlatFront.h, so that code
// which does not link the desktop's libraries can ask for the front
// application, the focused element (a PlatAccessElement; the front
// application's own element when nothing in it has the focus) and close a
// process's main window (PlatWindows). A program calls it once at start,
// on the thread that makes its accessibility calls.
void PlatAccess_InstallFrontProvider();
