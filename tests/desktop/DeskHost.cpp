/*
 * Starts a host application as a child process, finds its window through the X server and stops it
 * again. A plain editor is ready once it prints its ready line; a command is polled until a
 * process of its group owns a window and a focused text on the accessibility bus. A process group
 * id above 0 marks command mode, and that one value decides how the window is looked up and how
 * the stop is done. The window lookups share one walk over the root window's children, to which
 * each caller gives its own test.
 */
#include "tests/desktop/DeskHost.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"

namespace {

// Calls visit for each viewable child of the root window (the top-level
// windows: there is no window manager to reparent them) until it returns
// true; returns that window, or 0.
template <typename Visit>
Window findTopLevel(Visit visit) {
    Display *display = DeskXDisplay();
    if (display == nullptr) return 0;
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr, found = 0;
    unsigned nChildren = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &nChildren)) return 0;
    // XQueryTree lists children from the bottom of the stack upwards, so of several matches the
    // lowest window is returned. A visitor that keeps returning false sees every viewable window.
    for (unsigned i = 0; i < nChildren && found == 0; i++) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && visit(display, children[i])) {
            found = children[i];
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// The _NET_WM_PID of a window, -1 when it has none.
long windowPid(Display *display, Window window) {
    // The result stays -1 unless the property is exactly one 32-bit CARDINAL. Xlib hands format 32
    // data over as an array of longs, even where a long has 64 bits, which is why the value is
    // read through an unsigned long pointer.
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long nItems = 0, nAfter = 0;
    unsigned char *data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &nItems, &nAfter, &data) == Success &&
        type == XA_CARDINAL && format == 32 && nItems == 1) {
        pid = (long)*(unsigned long *)data;
    }
    if (data != nullptr) XFree(data);
    return pid;
}

// The title of a window (_NET_WM_NAME, else WM_NAME), empty when it has none.
std::string windowTitle(Display *display, Window window) {
    Atom nameAtom = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8Atom = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long nItems = 0, nAfter = 0;
    unsigned char *data = nullptr;
    std::string title;
    // The length counts 32-bit units, so up to 4096 bytes of title are read. For format 8, nItems
    // is the number of bytes. Any other type or format falls back to WM_NAME.
    if (XGetWindowProperty(display, window, nameAtom, 0, 1024, False, utf8Atom, &type, &format,
                           &nItems, &nAfter, &data) == Success &&
        type == utf8Atom && format == 8) {
        title.assign((const char *)data, nItems);
    } else {
        char *name = nullptr;
        if (XFetchName(display, window, &name) && name != nullptr) {
            title = name;
            XFree(name);
        }
    }
    if (data != nullptr) XFree(data);
    return title;
}

}  // namespace

// Whether process pid belongs to process group `group`.
static bool inGroup(long pid, pid_t group) { return pid > 0 && getpgid((pid_t)pid) == group; }

DeskHost::~DeskHost() { stop(); }

bool DeskHost::startCommand(const DeskHostCommand &command, double seconds) {
    m_error.clear();
    if (command.argv.empty()) {
        m_error = "no command";
        return false;
    }
    // The child's environment is ours without the names in unsetEnv and without those setEnv
    // replaces, so that no old value stands beside a new one. With "LANG=C" in setEnv, our
    // "LANG=en" is dropped because the first five characters match "LANG=", while "LANGUAGE=en"
    // stays. A name in both lists ends up set, as setEnv is appended afterwards.
    std::vector<std::string> env;
    for (char **e = environ; *e != nullptr; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        bool dropped = false;
        for (const std::string &unset : command.unsetEnv) dropped = dropped || unset == name;
        for (const std::string &set : command.setEnv)
            dropped = dropped || set.compare(0, name.size() + 1, name + "=") == 0;
        if (!dropped) env.push_back(entry);
    }
    env.insert(env.end(), command.setEnv.begin(), command.setEnv.end());
    // posix_spawnp wants arrays of writable strings ending in a null pointer. The pointers lead
    // into args and env, so neither vector may change before the spawn.
    std::vector<std::string> args = command.argv;
    std::vector<char *> argv, envp;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    for (std::string &e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that stopping it reaches every process it
    // started (a browser's helpers, an office suite's real program).
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child the leader of a new group whose id is its own pid, so the pid can
    // serve as m_group below.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0].c_str(), &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns the error number itself, so the message is made from rc and not from
    // errno.
    if (rc != 0) {
        m_error = "cannot start " + args[0] + ": " + strerror(rc);
        return false;
    }
    // Both are set before the wait below, because window() answers 0 without a child pid and
    // searches by group only when m_group is set.
    m_group = pid;
    m_child.adopt(pid);

    // Ready once a process of the group is on the accessibility bus with a
    // focused text widget. The window gets the X focus first (there is no
    // window manager to give it); a click in its middle puts the focus into
    // a document that did not take it by itself.
    const pid_t group = m_group;
    bool clicked = false;
    // The click is held back for the first third of the time, so with 30 seconds an application
    // has 10 to focus its text by itself.
    const double clickAfter = DeskNow() + seconds / 3;
    DeskTextState state;
    bool ready = DeskWaitUntil(
        [&]() {
            Window target = window();
            if (target == 0) return false;
            // Checked on each round, since the largest window of the group can change while the
            // application starts, for example when a small first window gives way to the main one.
            if (DeskFocusedWindow() != target) {
                XSetInputFocus(DeskXDisplay(), target, RevertToParent, CurrentTime);
                XSync(DeskXDisplay(), False);
            }
            // Searched again on each round until a process of the group turns up, then kept, as
            // pid() reports it for a command.
            if (m_textPid <= 0)
                m_textPid = DeskFindApplicationPid([group](pid_t p) { return inGroup(p, group); });
            if (m_textPid <= 0) return false;
            if (DeskReadFocusedText(m_textPid, &state)) return true;
            DeskFrame frame;
            if (!clicked && DeskNow() > clickAfter && DeskWindowFrame(target, &frame)) {
                // A click that failed leaves clicked false and is tried again on the next round;
                // after one that succeeded there is no other.
                clicked = DeskClickAt(frame.x + frame.w / 2, frame.y + frame.h / 2);
            }
            return false;
        },
        seconds);
    if (!ready) {
        // The message has to be built before stop(), which resets m_textPid, the value that tells
        // the two failures apart.
        m_error = args[0] + (m_textPid <= 0
                                 ? " did not appear on the accessibility bus"
                                 : " shows no focused text: " + DeskDescribeApplication(m_textPid));
        stop();
        return false;
    }
    return true;
}

int DeskHost::stopCommand() {
    // The group id is copied because the member is cleared first; both signals below need it. A
    // negative pid makes kill() address the whole group.
    const pid_t group = m_group;
    m_group = -1;
    m_textPid = -1;
    ::kill(-group, SIGTERM);
    int status = m_child.waitExit(kDeskDeadlineSeconds);
    // The rest of the group (a browser's helpers) goes too.
    ::kill(-group, SIGKILL);
    // Status -1 means the first process outlasted the deadline. The group's SIGKILL has been sent
    // by then, and this call reaps the process.
    if (status == -1) m_child.kill();
    return status;
}

bool DeskHost::start(const std::string &program, const DeskHostOptions &options) {
    std::vector<std::string> args = {"--focus",
                                     options.focus,
                                     "--x",
                                     std::to_string(options.x),
                                     "--y",
                                     std::to_string(options.y),
                                     "--entry-text",
                                     options.entryText,
                                     "--view-text",
                                     options.viewText,
                                     "--entry-kind",
                                     options.entryKind,
                                     "--menu",
                                     options.menu ? "yes" : "no",
                                     "--report-selection",
                                     options.reportSelection ? "yes" : "no",
                                     "--report-text",
                                     options.reportText ? "yes" : "no"};
    // The delay options are passed only when above 0, and the title only when not empty, so
    // otherwise the program keeps its own defaults.
    if (options.slowLongSelectionMs > 0) {
        args.push_back("--slow-long-selection");
        args.push_back(std::to_string(options.slowLongSelectionMs));
    }
    if (options.slowWordSelectionMs > 0) {
        args.push_back("--slow-word-selection");
        args.push_back(std::to_string(options.slowWordSelectionMs));
    }
    if (!options.title.empty()) {
        args.push_back("--title");
        args.push_back(options.title);
    }
    m_error.clear();
    // The child takes our environment as it is when started.
    const char *bridge = getenv("NO_AT_BRIDGE");
    // Copied into a string because setenv() may invalidate the pointer getenv() returned.
    const std::string savedBridge = bridge != nullptr ? bridge : "";
    if (!options.accessible) setenv("NO_AT_BRIDGE", "1", 1);
    bool started = m_child.start(program, args);
    // Restored before the result is looked at, so that a failed start too leaves our environment
    // as it was for children started later.
    if (!options.accessible) {
        if (bridge != nullptr)
            setenv("NO_AT_BRIDGE", savedBridge.c_str(), 1);
        else
            unsetenv("NO_AT_BRIDGE");
    }
    if (!started) {
        m_error = "cannot start " + program;
        return false;
    }
    std::string line;
    if (!m_child.readLine(&line, options.readySeconds, false)) {
        m_error = program + " did not get ready";
        stop();
        return false;
    }
    // The line must carry the pid of the very process started: for child 4321 only "ready 4321" is
    // accepted.
    if (line != "ready " + std::to_string(m_child.pid())) {
        m_error = program + " said \"" + line + "\" instead of its ready line";
        stop();
        return false;
    }
    return true;
}

unsigned long DeskHost::window() const {
    pid_t pid = m_child.pid();
    if (pid <= 0) return 0;
    if (m_group > 0) {
        // The largest: a browser or an office suite may keep small windows
        // of its own beside the main one.
        const pid_t group = m_group;
        Window best = 0;
        long bestArea = 0;
        // The visitor returns false throughout so that the walk covers all windows. Of 200x100 and
        // 800x600 the second wins with 480000 against 20000; on equal areas the first one seen
        // stays. The cast to long comes before the multiplication, which is then done in long.
        findTopLevel([&](Display *display, Window window) {
            XWindowAttributes attributes;
            if (inGroup(windowPid(display, window), group) &&
                XGetWindowAttributes(display, window, &attributes) &&
                (long)attributes.width * attributes.height > bestArea) {
                best = window;
                bestArea = (long)attributes.width * attributes.height;
            }
            return false;
        });
        return best;
    }
    return DeskFindWindowByPid(pid);
}

bool DeskHost::focus() { return DeskFocusWindow(window()); }

int DeskHost::stop() {
    pid_t pid = m_child.pid();
    // Makes a stop without a running child harmless, as in the destructor after an earlier stop.
    // It also keeps 0 and -1 away from kill(), where they would mean our own group and every
    // process we may signal.
    if (pid <= 0) return -1;
    if (m_group > 0) return stopCommand();
    ::kill(pid, SIGTERM);
    int status = m_child.waitExit(kDeskDeadlineSeconds);
    if (status == -1) m_child.kill();
    return status;
}

unsigned long DeskFindWindowByTitle(const std::string &title) {
    return findTopLevel([&title](Display *display, Window window) {
        return windowTitle(display, window) == title;
    });
}

unsigned long DeskFindWindowByPid(pid_t pid) {
    // windowPid() gives -1 for a window without the property, so a search for pid -1 would
    // otherwise match such a window.
    if (pid <= 0) return 0;
    return findTopLevel(
        [pid](Display *display, Window window) { return windowPid(display, window) == pid; });
}

bool DeskFocusWindow(unsigned long window) {
    Display *display = DeskXDisplay();
    // Window 0 is refused because to X it means no focus window at all, and keyboard input would
    // then be discarded. focus() passes 0 when the editor has no window.
    if (display == nullptr || window == 0) return false;
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    return DeskWaitUntil([window]() { return DeskFocusedWindow() == window; });
}

unsigned long DeskFocusedWindow() {
    Display *display = DeskXDisplay();
    if (display == nullptr) return 0;
    Window focused = 0;
    int revertTo = 0;
    XGetInputFocus(display, &focused, &revertTo);
    // None and PointerRoot are special values and not windows, so both are reported as 0.
    return focused == None || focused == PointerRoot ? 0 : focused;
}

bool DeskWindowFrame(unsigned long window, DeskFrame *frame) {
    Display *display = DeskXDisplay();
    if (display == nullptr || window == 0) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    Window child = 0;
    // The attributes give a position relative to the parent and outside the border, so the
    // window's inner origin is translated to the root instead. A top-level window placed at 100
    // with a border of 2 yields 102.
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &frame->x,
                               &frame->y, &child)) {
        return false;
    }
    frame->w = attributes.width;
    frame->h = attributes.height;
    return true;
}
