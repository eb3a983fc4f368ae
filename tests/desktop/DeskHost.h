// Test support for the desktop tests: a host application (one of the small
// editors in hosts/) started as a separate process, its window found and
// focused through the X server.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/desktop/DeskWait.h"
#include "tests/support/TestChild.h"

// What a host editor is asked to show.
struct DeskHostOptions {
    std::string focus = "entry";  // "entry" (single line) or "view" (multi-line)
    std::string title;            // window title; the program's default when empty
    int x = 100;                  // window position on the screen
    int y = 100;
    std::string entryText;  // initial text of each widget (UTF-8)
    std::string viewText;
    std::string entryKind = "plain";  // the single-line widget: "plain", "password", "read-only"
    bool menu = false;                // a menu bar with a "File" menu (alt+f) of "Open" and "Close"
    // The editor prints each change of its single-line widget's selection
    // (readLine gives them: "selection START END").
    bool reportSelection = false;
    // The editor prints its focused widget's text at each change
    // (readLine gives them: "text TEXT", newlines as \n).
    bool reportText = false;
    // Milliseconds the GTK editor takes to select more than one word, its
    // main loop held meanwhile (the request that selected waits as long);
    // 0: no delay.
    int slowLongSelectionMs = 0;
    // The same for a selection of one word.
    int slowWordSelectionMs = 0;
    // False: the editor stays off the accessibility bus (GTK's bridge is not
    // loaded), as an application that nobody can read.
    bool accessible = true;
    // How long the program may take to say it is ready (a wrapper around a
    // slow-starting application needs more than the usual deadline).
    double readySeconds = kDeskDeadlineSeconds;
};

// A host application started from any command line (a real editor, a
// browser, an office suite): its own process group, its output thrown
// away, and whatever it starts (helpers, a child that shows the window)
// counted as the application.
struct DeskHostCommand {
    std::vector<std::string> argv;      // argv[0] is looked up on PATH
    std::vector<std::string> setEnv;    // "NAME=value" added for it
    std::vector<std::string> unsetEnv;  // names taken out of its environment
};

// A running host editor. It is stopped and reaped when the object goes.
class DeskHost {
public:
    DeskHost() = default;
    ~DeskHost();
    DeskHost(const DeskHost &) = delete;
    DeskHost &operator=(const DeskHost &) = delete;

    // Starts the editor program with the options and waits (up to the
    // desktop deadline) for its "ready <pid>" line, which it prints once its
    // window is mapped and focused. False, with the reason in error(), when
    // it does not start or does not get ready.
    bool start(const std::string &program, const DeskHostOptions &options);

    // Starts a command as the host and waits (up to `seconds`) until one of
    // its processes shows a window and has a focused text widget on the
    // accessibility bus. False, with the reason in error(), otherwise.
    bool startCommand(const DeskHostCommand &command, double seconds);

    // The editor's process id; -1 when it is not running. For a command,
    // the process on the accessibility bus once start found it.
    pid_t pid() const { return m_group > 0 ? m_textPid : m_child.pid(); }

    // The editor's top-level window: the viewable child of the root window
    // whose _NET_WM_PID is the editor's pid (for a command, any process of
    // its group; the largest such window); 0 when there is none.
    unsigned long window() const;

    // Gives the editor's window the X input focus (there is no window
    // manager to ask) and waits until the server reports it there.
    bool focus();

    // One line the editor printed after "ready" (without its newline),
    // waiting up to `seconds` (0: only a line already there); false when
    // none came.
    bool readLine(std::string *line, double seconds) {
        return m_child.readLine(line, seconds, false);
    }

    // Waits up to `seconds` for the editor to end by itself and reaps it;
    // its exit status as TestChild::waitExit gives it, -1 when it still runs.
    int waitExit(double seconds) { return m_child.waitExit(seconds); }

    // Kills the editor (SIGKILL) and reaps it at once, without running the
    // run loop meanwhile.
    void kill() { m_child.kill(); }

    // Stops the editor (SIGTERM, SIGKILL after the deadline) and reaps it;
    // returns its exit status as TestChild::waitExit does, -1 when none ran.
    int stop();

    const std::string &error() const { return m_error; }

private:
    int stopCommand();

    TestChild m_child;
    pid_t m_group = -1;    // a command's process group (its first process), -1 for none
    pid_t m_textPid = -1;  // the command's process that is on the accessibility bus
    std::string m_error;   // why start() failed
};

// The top-level window titled `title` (a viewable child of the root
// window), 0 when there is none.
unsigned long DeskFindWindowByTitle(const std::string &title);

// The top-level window whose _NET_WM_PID is pid, 0 when there is none.
unsigned long DeskFindWindowByPid(pid_t pid);

// Gives `window` the X input focus (there is no window manager to ask) and
// waits until the server reports it there.
bool DeskFocusWindow(unsigned long window);

// The window that has the X input focus, 0 when none.
unsigned long DeskFocusedWindow();

// A window's area on the screen (root-window coordinates, without borders).
struct DeskFrame {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// The area of `window` into *frame; false when there is no such window.
bool DeskWindowFrame(unsigned long window, DeskFrame *frame);
