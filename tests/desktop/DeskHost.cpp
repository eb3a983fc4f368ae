#include "tests/desktop/DeskHost.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <signal.h>

#include <cstdlib>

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

DeskHost::~DeskHost() { stop(); }

bool DeskHost::start(const std::string &program, const DeskHostOptions &options) {
    std::vector<std::string> args = {"--focus",      options.focus,
                                     "--x",          std::to_string(options.x),
                                     "--y",          std::to_string(options.y),
                                     "--entry-text", options.entryText,
                                     "--view-text",  options.viewText,
                                     "--entry-kind", options.entryKind,
                                     "--menu",       options.menu ? "yes" : "no"};
    if (!options.title.empty()) {
        args.push_back("--title");
        args.push_back(options.title);
    }
    m_error.clear();
    if (!m_child.start(program, args)) {
        m_error = "cannot start " + program;
        return false;
    }
    std::string line;
    if (!m_child.readLine(&line, kDeskDeadlineSeconds, false)) {
        m_error = program + " did not get ready";
        stop();
        return false;
    }
    if (line != "ready " + std::to_string(m_child.pid())) {
        m_error = program + " said \"" + line + "\" instead of its ready line";
        stop();
        return false;
    }
    return true;
}

unsigned long DeskHost::window() const { return DeskFindWindowByPid(m_child.pid()); }

bool DeskHost::focus() { return DeskFocusWindow(window()); }

int DeskHost::stop() {
    pid_t pid = m_child.pid();
    if (pid <= 0) return -1;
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
    if (pid <= 0) return 0;
    return findTopLevel(
        [pid](Display *display, Window window) { return windowPid(display, window) == pid; });
}

bool DeskFocusWindow(unsigned long window) {
    Display *display = DeskXDisplay();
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
    return focused == None || focused == PointerRoot ? 0 : focused;
}

bool DeskWindowFrame(unsigned long window, DeskFrame *frame) {
    Display *display = DeskXDisplay();
    if (display == nullptr || window == 0) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &frame->x,
                               &frame->y, &child)) {
        return false;
    }
    frame->w = attributes.width;
    frame->h = attributes.height;
    return true;
}
