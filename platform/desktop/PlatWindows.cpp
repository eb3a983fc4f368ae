// PlatWindows over Xlib. See PlatWindows.h.
#include "platform/desktop/PlatWindows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <climits>
#include <mutex>
#include <vector>

namespace {

// Bounds on what is read from the server.
constexpr long kMaxClientWindows = 4096;
constexpr unsigned kMaxChildren = 4096;
// Bound on the walk from the focus window up to its top-level window.
constexpr int kMaxFocusDepth = 32;

// Module state.
static struct {
    std::mutex mu;           // one look-up at a time: the error handler is process-wide
    Display *display;        // our connection while a look-up runs
    XErrorHandler previous;  // the handler ours stands in front of
    bool errorSeen;          // an X error came on our connection
} gWindows;

// X errors on our connection (a window gone meanwhile) are expected and
// answered by the calls' own results; the default handler would end the
// program. Errors of other connections in the process go on to the
// handler that was there.
int onError(Display *display, XErrorEvent *error) {
    if (display == gWindows.display) {
        gWindows.errorSeen = true;
        return 0;
    }
    return gWindows.previous != nullptr ? gWindows.previous(display, error) : 0;
}

// An open connection with the error handler swapped for the time it lives
// (made and dropped under gWindows.mu).
struct Connection {
    Display *display = nullptr;
    Connection() {
        display = XOpenDisplay(nullptr);
        if (display == nullptr) return;
        gWindows.display = display;
        gWindows.errorSeen = false;
        gWindows.previous = XSetErrorHandler(onError);
    }
    ~Connection() {
        if (display == nullptr) return;
        XSync(display, False);
        XSetErrorHandler(gWindows.previous);
        gWindows.display = nullptr;
        XCloseDisplay(display);
    }
};

// The 32-bit values of a window property of `type` (up to maxItems).
// Empty when the property is missing, of another type or format.
std::vector<unsigned long> cardinals(Display *display, Window window, Atom property, Atom type,
                                     long maxItems) {
    std::vector<unsigned long> values;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long nItems = 0, bytesAfter = 0;
    unsigned char *data = nullptr;
    int rc = XGetWindowProperty(display, window, property, 0, maxItems, False, type, &actualType,
                                &actualFormat, &nItems, &bytesAfter, &data);
    if (rc == Success && data != nullptr && actualType == type && actualFormat == 32) {
        // Format 32 comes as an array of long, whatever the width of long.
        const unsigned long *items = (const unsigned long *)data;
        values.assign(items, items + nItems);
    }
    if (data != nullptr) XFree(data);
    return values;
}

std::vector<Window> topLevelWindows(Display *display) {
    Window root = DefaultRootWindow(display);
    Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    std::vector<unsigned long> clients =
        cardinals(display, root, clientList, XA_WINDOW, kMaxClientWindows);
    std::vector<Window> windows(clients.begin(), clients.end());
    if (!windows.empty()) return windows;

    Window rootReturn = 0, parent = 0, *children = nullptr;
    unsigned nChildren = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &nChildren)) return windows;
    for (unsigned i = 0; i < nChildren && i < kMaxChildren; i++) {
        windows.push_back(children[i]);
        Window *grandchildren = nullptr;
        unsigned nGrandchildren = 0;
        if (XQueryTree(display, children[i], &rootReturn, &parent, &grandchildren,
                       &nGrandchildren)) {
            for (unsigned j = 0; j < nGrandchildren && windows.size() < kMaxChildren; j++) {
                windows.push_back(grandchildren[j]);
            }
            if (grandchildren != nullptr) XFree(grandchildren);
        }
    }
    if (children != nullptr) XFree(children);
    return windows;
}

bool isViewable(Display *display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

Window findMainWindow(Display *display, int pid) {
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    for (Window window : topLevelWindows(display)) {
        std::vector<unsigned long> owner = cardinals(display, window, pidAtom, XA_CARDINAL, 1);
        if (owner.size() != 1 || owner[0] != (unsigned long)pid) continue;
        Window transientFor = 0;
        if (XGetTransientForHint(display, window, &transientFor) && transientFor != 0) continue;
        if (isViewable(display, window)) return window;
    }
    return 0;
}

bool takesDeleteRequest(Display *display, Window window, Atom deleteWindow) {
    Atom *protocols = nullptr;
    int nProtocols = 0;
    if (!XGetWMProtocols(display, window, &protocols, &nProtocols)) return false;
    bool found = false;
    for (int i = 0; i < nProtocols && !found; i++) found = protocols[i] == deleteWindow;
    if (protocols != nullptr) XFree(protocols);
    return found;
}

}  // namespace

unsigned long PlatWindows_FindMainWindow(int pid) {
    if (pid <= 0) return 0;
    std::lock_guard<std::mutex> lock(gWindows.mu);
    Connection connection;
    if (connection.display == nullptr) return 0;
    return findMainWindow(connection.display, pid);
}

int PlatWindows_GetFocusedPid(int *pid) {
    if (pid == nullptr) return 0;
    std::lock_guard<std::mutex> lock(gWindows.mu);
    Connection connection;
    Display *display = connection.display;
    if (display == nullptr) return 0;
    Window window = None;
    int revertTo = 0;
    XGetInputFocus(display, &window, &revertTo);
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    const Window root = DefaultRootWindow(display);
    // Toolkits may give the focus to a child of their top-level window.
    for (int depth = 0;
         depth < kMaxFocusDepth && window != None && window != PointerRoot && window != root;
         depth++) {
        std::vector<unsigned long> owner = cardinals(display, window, pidAtom, XA_CARDINAL, 1);
        if (owner.size() == 1 && owner[0] > 0 && owner[0] <= (unsigned long)INT_MAX) {
            *pid = (int)owner[0];
            return 1;
        }
        Window rootReturn = 0, parent = None, *children = nullptr;
        unsigned nChildren = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &nChildren)) break;
        if (children != nullptr) XFree(children);
        window = parent;
    }
    return 0;
}

int PlatWindows_CloseMainWindow(int pid) {
    if (pid <= 0) return 0;
    std::lock_guard<std::mutex> lock(gWindows.mu);
    Connection connection;
    Display *display = connection.display;
    if (display == nullptr) return 0;
    Window window = findMainWindow(display, pid);
    if (window == 0) return 0;
    Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    if (!takesDeleteRequest(display, window, deleteWindow)) return 0;

    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = protocols;
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)deleteWindow;
    event.xclient.data.l[1] = CurrentTime;
    gWindows.errorSeen = false;
    if (!XSendEvent(display, window, False, NoEventMask, &event)) return 0;
    // The window may have gone meanwhile: the server answers with an error.
    XSync(display, False);
    return gWindows.errorSeen ? 0 : 1;
}
