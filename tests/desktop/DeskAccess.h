// Test support for the desktop tests: what another application's focused
// text widget holds, read through the accessibility bus (AT-SPI), and its
// selection set from outside. Offsets count characters (Unicode code
// points), as accessibility does.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

// The state of a focused text widget.
struct DeskTextState {
    std::string text;  // its whole text, UTF-8
    int caret = -1;    // caret offset
    int selStart = 0;  // first selection; start == end when nothing is selected
    int selEnd = 0;
};

// The pid of an application on the accessibility bus for which match holds;
// -1 when none has registered (yet).
pid_t DeskFindApplicationPid(const std::function<bool(pid_t)> &match);

// Reads the text, caret and selection of the focused text widget of the
// application with this pid. False when the application has not registered
// with the accessibility bus (yet) or none of its text widgets has the
// focus.
bool DeskReadFocusedText(pid_t pid, DeskTextState *state);

// Reads the focused text widget of one application as DeskReadFocusedText
// does, but finds the widget only on the first read that succeeds and keeps
// to it: a read then costs the application a few requests rather than a
// walk through its tree, which in a browser takes a tenth of a second and
// more, longer than a short word is spoken.
class DeskTextReader {
public:
    explicit DeskTextReader(pid_t pid) : m_pid(pid) {}
    ~DeskTextReader();
    DeskTextReader(const DeskTextReader &) = delete;
    DeskTextReader &operator=(const DeskTextReader &) = delete;

    // The widget's text, caret and selection into *state. False while the
    // application has no focused text widget, or when it does not answer.
    bool read(DeskTextState *state);

private:
    pid_t m_pid;
    void *m_text = nullptr;  // the widget's text interface, once found
};

// Records the caret moves that one application reports on the bus, in the
// order it reports them, while the test serves GLib's main context (the
// waits of DeskWait and DeskChain do). An application moves its caret to
// the end of each selection it applies, and reports the offset as it
// moves it: a selection replaced at once still leaves its move here.
class DeskCaretWatch {
public:
    explicit DeskCaretWatch(pid_t pid);
    ~DeskCaretWatch();
    DeskCaretWatch(const DeskCaretWatch &) = delete;
    DeskCaretWatch &operator=(const DeskCaretWatch &) = delete;

    // False when the listener could not be registered.
    bool ok() const { return m_listener != nullptr; }
    // The caret offsets reported since the start or the last clear().
    const std::vector<int> &offsets() const { return m_offsets; }
    void clear() { m_offsets.clear(); }

    // Called from the listener (public for the C callback).
    void moved(void *source, int offset);

private:
    pid_t m_pid;
    void *m_listener = nullptr;
    std::vector<int> m_offsets;
};

// Waits (up to the desktop deadline) until the focused text widget of the
// application reads `text` with the caret at `caret` (-1 for any); leaves
// the last state read in *last (when not null). False on the deadline.
bool DeskWaitForText(pid_t pid, const std::string &text, int caret, DeskTextState *last);

// Selects [start, end) in the focused text widget of the application
// through its accessible text. False when there is no such widget or it
// refuses.
bool DeskSelectRange(pid_t pid, int start, int end);

// Clicks the middle of a showing accessible named `name` that has an
// action (a button, a menu item) in the application with this pid, with
// the pointer as a user would. False when there is none (yet) or it has no
// place on the screen.
bool DeskClickNamed(pid_t pid, const std::string &name);

// While one lives, the searches by name below (press, find, click, act,
// set text) keep to the application's showing window named `window`: two
// windows may each have an "OK".
class DeskWindowScope {
public:
    explicit DeskWindowScope(const std::string &window);
    ~DeskWindowScope();
    DeskWindowScope(const DeskWindowScope &) = delete;
    DeskWindowScope &operator=(const DeskWindowScope &) = delete;

private:
    std::string m_previous;
};

// Does the press action of a showing accessible named `name` that has one
// in the application with this pid, as an assistive tool would for its
// user: the control acts without taking the focus. True once the action was
// asked for; false when there is no such accessible (yet).
bool DeskPressNamed(pid_t pid, const std::string &name);

// Whether the application with this pid shows an accessible named `name`
// that has an action (a button, a menu item).
bool DeskShowsNamed(pid_t pid, const std::string &name);

// The roles and names of the showing accessibles of the application with
// this pid, one per line and indented by depth, for a failure's message.
std::string DeskDescribeApplication(pid_t pid);

// What the accessibility bus tells of one showing accessible.
struct DeskAccessible {
    std::string role;  // role name: "frame", "dialog", "alert", "push button", "menu item", ...
    std::string name;
    int x = 0, y = 0, width = 0, height = 0;  // extents in screen coordinates
    bool enabled = false;                     // sensitive: the user can use it
    bool checked = false;                     // a toggle or check box that is on
    bool hasAction = false;                   // it can be pressed or clicked
};

// The showing windows of the application with this pid (the children of
// its accessible: frames, dialogs, alerts, menus). Empty when it has not
// registered.
std::vector<DeskAccessible> DeskWindows(pid_t pid);

// The first showing accessible of the application, depth first, named
// `name` (any name when it is empty and a role is given) and, unless `role`
// is empty, of that role; false when there is none (yet).
bool DeskFindNamed(pid_t pid, const std::string &name, const std::string &role,
                   DeskAccessible *found);

// Clicks the middle of that accessible (DeskFindNamed) with the pointer's
// first button, or its third one (a context menu) when `button` is 3.
// False when there is none or it has no place on the screen.
bool DeskClickFound(pid_t pid, const std::string &name, const std::string &role,
                    unsigned button = 1);

// Does the first action (press, click, toggle) of that accessible, as an
// assistive tool does for its user. False when there is none.
bool DeskActOnNamed(pid_t pid, const std::string &name, const std::string &role);

// Replaces the text of that accessible's editable text, as an assistive
// tool types for its user (no keyboard focus needed). False when there is
// none or it refuses.
bool DeskSetTextOf(pid_t pid, const std::string &name, const std::string &role,
                   const std::string &text);

// The names and the texts (of text widgets and labels) of the showing
// accessibles of the application, one per line: what a screen reader
// would read of its windows.
std::string DeskReadTexts(pid_t pid);

// Starts recording, once per process, the names of the accessibles of any
// application that take the focus (a menu's item as the keys walk it too,
// which no walk of the application's tree reaches). The events arrive
// while GLib's default context runs. False when they cannot be had.
bool DeskWatchFocus();
// The names recorded so far, in order.
const std::vector<std::string> &DeskFocusedNames();
