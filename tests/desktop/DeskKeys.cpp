#include "tests/desktop/DeskKeys.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <glib.h>
#include <xkbcommon/xkbcommon.h>

#include <map>
#include <vector>

namespace {

// The connection, opened on first use.
static Display *s_display = nullptr;

// A key code and whether it needs Shift for the wanted key symbol.
struct KeyStroke {
    KeyCode code = 0;
    bool shift = false;
};

// The server's core keymap, read for one typing run. A symbol that no key
// has is put on a spare code, and the code keeps it for as long as the
// server runs (each test has a server of its own): a client reads a
// changed map when it comes to handle the change notice, which the server
// queues before the key typed on the code, so the key always finds its
// symbol. Undoing the change after the key would race the client, which
// could read the undone map before handling the key.
class Keymap {
public:
    explicit Keymap(Display *display) : m_display(display) {
        XDisplayKeycodes(display, &m_minCode, &m_maxCode);
        m_syms =
            XGetKeyboardMapping(display, (KeyCode)m_minCode, m_maxCode - m_minCode + 1, &m_perCode);
    }
    ~Keymap() {
        if (m_syms != nullptr) XFree(m_syms);
    }
    Keymap(const Keymap &) = delete;
    Keymap &operator=(const Keymap &) = delete;

    // The stroke that produces sym with the first group's two levels
    // (plain, Shift), mapping a spare code to it when no key has it. False
    // when there is no spare code left.
    bool strokeFor(KeySym sym, KeyStroke *stroke) {
        if (m_syms == nullptr) return false;
        for (int code = m_minCode; code <= m_maxCode; code++) {
            for (int level = 0; level < 2 && level < m_perCode; level++) {
                if (symAt(code, level) == sym) {
                    stroke->code = (KeyCode)code;
                    stroke->shift = level == 1;
                    return true;
                }
            }
        }
        return remap(sym, stroke);
    }

private:
    size_t index(int code, int i) const { return (size_t)(code - m_minCode) * m_perCode + i; }
    KeySym symAt(int code, int i) const { return m_syms[index(code, i)]; }

    bool remap(KeySym sym, KeyStroke *stroke) {
        int spare = spareCode();
        if (spare == 0) return false;
        // The symbol on every level, so that neither Shift nor the core
        // rule that pairs a lone letter with its other case changes it.
        std::vector<KeySym> syms(m_perCode, sym);
        XChangeKeyboardMapping(m_display, spare, m_perCode, syms.data(), 1);
        for (int i = 0; i < m_perCode; i++) m_syms[index(spare, i)] = sym;
        XSync(m_display, False);
        stroke->code = (KeyCode)spare;
        stroke->shift = false;
        return true;
    }

    // A code without any symbol, searched from the top (the low codes are
    // the real keys); 0 when there is none.
    int spareCode() const {
        for (int code = m_maxCode; code >= m_minCode; code--) {
            bool empty = true;
            for (int i = 0; i < m_perCode && empty; i++) empty = symAt(code, i) == NoSymbol;
            if (empty) return code;
        }
        return 0;
    }

    Display *m_display;
    int m_minCode = 0;
    int m_maxCode = 0;
    int m_perCode = 0;
    KeySym *m_syms = nullptr;  // m_perCode symbols per code
};

void postKey(Display *display, KeyCode code, bool press) {
    XTestFakeKeyEvent(display, code, press ? True : False, CurrentTime);
}

void postStroke(Display *display, const KeyStroke &stroke) {
    KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
    if (stroke.shift) postKey(display, shift, true);
    postKey(display, stroke.code, true);
    postKey(display, stroke.code, false);
    if (stroke.shift) postKey(display, shift, false);
}

// The key symbol that types one character.
KeySym symForChar(gunichar c) {
    if (c == '\n') return XK_Return;
    if (c == '\t') return XK_Tab;
    return xkb_utf32_to_keysym(c);
}

}  // namespace

// Windows of other programs (a browser's, its helpers') come and go while
// the tests look at them: a request about one that is gone fails with an X
// error, which must not end the test program.
static int ignoreXError(Display *, XErrorEvent *) { return 0; }

Display *DeskXDisplay() {
    if (s_display == nullptr) {
        s_display = XOpenDisplay(nullptr);
        if (s_display != nullptr) XSetErrorHandler(ignoreXError);
    }
    return s_display;
}

bool DeskTypeText(const std::string &utf8) {
    Display *display = DeskXDisplay();
    if (display == nullptr || !g_utf8_validate(utf8.data(), (gssize)utf8.size(), nullptr)) {
        return false;
    }
    Keymap keymap(display);
    const char *end = utf8.data() + utf8.size();
    for (const char *p = utf8.data(); p < end; p = g_utf8_next_char(p)) {
        KeySym sym = symForChar(g_utf8_get_char(p));
        KeyStroke stroke;
        if (sym == NoSymbol || !keymap.strokeFor(sym, &stroke)) return false;
        postStroke(display, stroke);
        XSync(display, False);
    }
    return true;
}

bool DeskPressCombo(const std::string &combo) {
    Display *display = DeskXDisplay();
    if (display == nullptr || combo.empty()) return false;
    std::vector<std::string> names;
    size_t start = 0;
    for (size_t plus; (plus = combo.find('+', start)) != std::string::npos; start = plus + 1) {
        names.push_back(combo.substr(start, plus - start));
    }
    names.push_back(combo.substr(start));
    static const std::map<std::string, KeySym> modifiers = {
        {"ctrl", XK_Control_L}, {"shift", XK_Shift_L}, {"alt", XK_Alt_L}, {"super", XK_Super_L}};
    std::vector<KeyCode> held;
    for (size_t i = 0; i + 1 < names.size(); i++) {
        auto found = modifiers.find(names[i]);
        if (found == modifiers.end()) return false;
        KeyCode code = XKeysymToKeycode(display, found->second);
        if (code == 0) return false;
        held.push_back(code);
    }
    KeySym sym = XStringToKeysym(names.back().c_str());
    if (sym == NoSymbol) return false;
    Keymap keymap(display);
    KeyStroke stroke;
    if (!keymap.strokeFor(sym, &stroke)) return false;
    for (KeyCode code : held) postKey(display, code, true);
    postStroke(display, stroke);
    for (auto it = held.rbegin(); it != held.rend(); ++it) postKey(display, *it, false);
    XSync(display, False);
    return true;
}

bool DeskScreenSize(int *width, int *height) {
    Display *display = DeskXDisplay();
    if (display == nullptr) return false;
    *width = DisplayWidth(display, DefaultScreen(display));
    *height = DisplayHeight(display, DefaultScreen(display));
    return true;
}

bool DeskClickAt(int x, int y) { return DeskClickButtonAt(x, y, 1); }

bool DeskRaiseWindowsOf(int pid) {
    Display *display = DeskXDisplay();
    if (display == nullptr) return false;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None) return true;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return false;
    for (unsigned i = 0; i < count; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &data) == Success &&
            data != nullptr && format == 32 && items == 1 &&
            (int)*(const unsigned long *)data == pid)
            XRaiseWindow(display, children[i]);
        if (data != nullptr) XFree(data);
    }
    if (children != nullptr) XFree(children);
    XSync(display, False);
    return true;
}

bool DeskWindowFrame(unsigned long window, int *x, int *y, int *width, int *height) {
    Display *display = DeskXDisplay();
    if (display == nullptr) return false;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes)) return false;
    Window child = 0;
    if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, x, y, &child))
        return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

bool DeskPointAt(int x, int y) {
    Display *display = DeskXDisplay();
    if (display == nullptr) return false;
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    return true;
}

std::vector<unsigned long> DeskPopupWindows() {
    std::vector<unsigned long> popups;
    Display *display = DeskXDisplay();
    if (display == nullptr) return popups;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return popups;
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.override_redirect && attributes.map_state == IsViewable)
            popups.push_back(children[i]);
    }
    if (children != nullptr) XFree(children);
    return popups;
}

bool DeskClickButtonAt(int x, int y, unsigned button) {
    Display *display = DeskXDisplay();
    if (display == nullptr) return false;
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(display, button, True, CurrentTime);
    XTestFakeButtonEvent(display, button, False, CurrentTime);
    XSync(display, False);
    return true;
}
