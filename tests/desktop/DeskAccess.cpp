/*
 * Finds an application on the AT-SPI accessibility bus by its pid, walks its tree of accessibles,
 * and reads, selects, clicks or sets what it finds there. Searches by name or role start at
 * searchRoot, which keeps to the window set by DeskWindowScope; the focus, listing and window
 * functions start at the application itself. Apart from DeskTextReader, which keeps its text,
 * lookups start afresh from the desktop at each call, and the objects they yield are new
 * references that must be released. Caret and focus changes come in through listeners, which must
 * be registered before the changes they are to record.
 */
#include "tests/desktop/DeskAccess.h"

#include <atspi/atspi.h>

#include <functional>

#include <string>
#include <vector>

#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"

namespace {

// Bounds on the walk through an application's accessible tree: the test
// editors are a few levels deep and a few widgets wide, a browser's page or
// an office document some twenty levels deep.
constexpr int kMaxDepth = 32;
// Children from index 64 on are passed over silently, so a widget in a very wide parent is not
// found. searchRoot and the two walks over the desktop do not use this bound.
constexpr int kMaxChildren = 64;

// The library must be initialised before the desktop is asked for or a listener is made, so each
// entry point that does either comes through here first. The flag keeps it to one call per
// process.
void ensureInit() {
    static bool done = false;
    if (!done) {
        atspi_init();
        done = true;
    }
}

// The application with this pid on the accessibility bus (a new
// reference), null when it has not registered.
AtspiAccessible *findApplication(pid_t pid) {
    ensureInit();
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (desktop == nullptr) return nullptr;
    AtspiAccessible *found = nullptr;
    int nChildren = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < nChildren && found == nullptr; i++) {
        AtspiAccessible *app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app == nullptr) continue;
        if ((pid_t)atspi_accessible_get_process_id(app, nullptr) == pid) {
            // The reference got for this child is handed on to the caller; the children that do
            // not match are released in the other branch.
            found = app;
        } else {
            g_object_unref(app);
        }
    }
    g_object_unref(desktop);
    if (found != nullptr) {
        // Read every property afresh: cached ones follow the application
        // only through its events, which arrive here only while the main
        // context runs. (No caching at all would be worse: with it off, the
        // library's own event handling makes calls of its own while a call
        // of ours waits, and the nested call never returns.)
        atspi_accessible_clear_cache(found);
    }
    return found;
}

// An accessible that yields no state set counts as not having the state, so an element that
// vanished during a walk is simply passed over.
bool hasState(AtspiAccessible *accessible, AtspiStateType state) {
    AtspiStateSet *states = atspi_accessible_get_state_set(accessible);
    if (states == nullptr) return false;
    bool has = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return has;
}

// The focused accessible with a text interface at or below `accessible` (a
// new reference to its text), null when there is none.
AtspiText *findFocusedText(AtspiAccessible *accessible, int depth) {
    if (hasState(accessible, ATSPI_STATE_FOCUSED)) {
        // A focused accessible without a text interface does not end the search: the walk goes on
        // into its children, where the focused text may be.
        if (AtspiText *text = atspi_accessible_get_text_iface(accessible)) return text;
    }
    if (depth >= kMaxDepth) return nullptr;
    int nChildren = atspi_accessible_get_child_count(accessible, nullptr);
    AtspiText *found = nullptr;
    // The first match in depth-first order ends the loops at every level, since each of them tests
    // found.
    for (int i = 0; i < nChildren && i < kMaxChildren && found == nullptr; i++) {
        AtspiAccessible *child = atspi_accessible_get_child_at_index(accessible, i, nullptr);
        if (child == nullptr) continue;
        // What is not showing holds no focus: a browser's or an office
        // suite's hidden panels are most of its tree.
        if (depth == 0 || hasState(child, ATSPI_STATE_SHOWING))
            found = findFocusedText(child, depth + 1);
        g_object_unref(child);
    }
    return found;
}

// Calls visit on `accessible` and its showing descendants, depth first,
// until it returns true; that accessible (a new reference), or null.
AtspiAccessible *findShowing(AtspiAccessible *accessible, int depth,
                             const std::function<bool(AtspiAccessible *, int)> &visit) {
    // The extra reference is needed because the caller's loop releases its own reference to the
    // child right after the recursive call returns.
    if (visit(accessible, depth)) return (AtspiAccessible *)g_object_ref(accessible);
    if (depth >= kMaxDepth) return nullptr;
    int nChildren = atspi_accessible_get_child_count(accessible, nullptr);
    AtspiAccessible *found = nullptr;
    for (int i = 0; i < nChildren && i < kMaxChildren && found == nullptr; i++) {
        AtspiAccessible *child = atspi_accessible_get_child_at_index(accessible, i, nullptr);
        if (child == nullptr) continue;
        // Only descendants are tested for showing; the accessible the walk starts from is visited
        // whatever its state. A hidden child cuts off its whole subtree.
        if (hasState(child, ATSPI_STATE_SHOWING)) found = findShowing(child, depth + 1, visit);
        g_object_unref(child);
    }
    return found;
}

// Copies the name into a std::string before freeing the library's buffer. A missing name and an
// empty one both come back as "".
std::string nameOf(AtspiAccessible *accessible) {
    gchar *name = atspi_accessible_get_name(accessible, nullptr);
    std::string out = name != nullptr ? name : "";
    g_free(name);
    return out;
}

// The text is a reference of its own, so the application can be released before it is returned.
// Null means either that the application is not on the bus or that no focused text was found in
// it.
AtspiText *focusedTextOf(pid_t pid) {
    AtspiAccessible *app = findApplication(pid);
    if (app == nullptr) return nullptr;
    AtspiText *text = findFocusedText(app, 0);
    g_object_unref(app);
    return text;
}

}  // namespace

// Offers the pid of each application on the bus to match until one is accepted. Results that are
// not positive are not offered, and -1 is returned when nothing was accepted, so callers can test
// the sign.
pid_t DeskFindApplicationPid(const std::function<bool(pid_t)> &match) {
    ensureInit();
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (desktop == nullptr) return -1;
    pid_t found = -1;
    int nChildren = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < nChildren && found < 0; i++) {
        AtspiAccessible *app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (app == nullptr) continue;
        pid_t pid = (pid_t)atspi_accessible_get_process_id(app, nullptr);
        if (pid > 0 && match(pid)) found = pid;
        g_object_unref(app);
    }
    g_object_unref(desktop);
    return found;
}

// Reads the text, caret and selection of text into *state.
static bool readTextState(AtspiText *text, DeskTextState *state) {
    // One GError runs through all the calls. GLib wants it null on entry to each call, so every
    // further step is taken only while no error has been set.
    GError *error = nullptr;
    bool ok = false;
    int nChars = atspi_text_get_character_count(text, &error);
    gchar *chars = nullptr;
    if (error == nullptr) chars = atspi_text_get_text(text, 0, nChars, &error);
    if (error == nullptr) {
        // The state is filled step by step, so when a later call fails it may already hold the new
        // text. Its fields are to be relied on together only when the result is true.
        state->text = chars != nullptr ? chars : "";
        state->caret = atspi_text_get_caret_offset(text, &error);
    }
    if (error == nullptr) {
        // Without a selection both ends stand at the caret: a caret at 5 gives the empty range 5
        // to 5. With several selections only the first is reported.
        state->selStart = state->selEnd = state->caret;
        int nSelections = atspi_text_get_n_selections(text, &error);
        if (error == nullptr && nSelections > 0) {
            AtspiRange *range = atspi_text_get_selection(text, 0, &error);
            if (range != nullptr) {
                state->selStart = range->start_offset;
                state->selEnd = range->end_offset;
                g_free(range);
            }
        }
        ok = error == nullptr;
    }
    g_free(chars);
    if (error != nullptr) g_error_free(error);
    return ok;
}

// Looks up the focused text anew at each call and so follows the focus from one widget to another,
// at the price of a walk through the tree. DeskTextReader avoids that walk.
bool DeskReadFocusedText(pid_t pid, DeskTextState *state) {
    AtspiText *text = focusedTextOf(pid);
    if (text == nullptr) return false;
    bool ok = readTextState(text, state);
    g_object_unref(text);
    return ok;
}

// The text found by read is owned by the reader and released here; it is null if no read ever
// found one.
DeskTextReader::~DeskTextReader() {
    if (m_text != nullptr) g_object_unref(m_text);
}

// The first successful lookup is kept, and later calls read that same text even when the focus has
// moved elsewhere. While nothing has been found, each call tries the lookup again.
bool DeskTextReader::read(DeskTextState *state) {
    if (m_text == nullptr) m_text = focusedTextOf(m_pid);
    return m_text != nullptr && readTextState(static_cast<AtspiText *>(m_text), state);
}

// Forwards the event to the watch given as user data; detail1 holds the new caret offset. The
// callback owns the event it is given and must free it as a boxed value, also when the watch
// ignores it.
static void onCaretMoved(AtspiEvent *event, void *watch) {
    static_cast<DeskCaretWatch *>(watch)->moved(event->source, event->detail1);
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

// The listener holds the address of this object, so the watch has to stay in place until its
// destructor has run.
DeskCaretWatch::DeskCaretWatch(pid_t pid) : m_pid(pid) {
    ensureInit();
    AtspiEventListener *listener = atspi_event_listener_new(onCaretMoved, this, nullptr);
    if (listener == nullptr) return;
    if (!atspi_event_listener_register(listener, "object:text-caret-moved", nullptr)) {
        g_object_unref(listener);
        return;
    }
    // Stored only once the registration has succeeded, so the destructor deregisters nothing that
    // was not registered. After a failure the watch exists but records no offsets.
    m_listener = listener;
}

DeskCaretWatch::~DeskCaretWatch() {
    if (m_listener == nullptr) return;
    AtspiEventListener *listener = static_cast<AtspiEventListener *>(m_listener);
    // Deregistering uses the same event name as the constructor and comes before the release, so
    // that no later caret event is delivered to a destroyed watch.
    atspi_event_listener_deregister(listener, "object:text-caret-moved", nullptr);
    g_object_unref(listener);
}

// The registration is not tied to one application, so caret events of other programs arrive here
// too and are dropped by pid. Offsets are kept in the order of arrival, repeated ones included.
void DeskCaretWatch::moved(void *source, int offset) {
    AtspiAccessible *accessible = static_cast<AtspiAccessible *>(source);
    if (accessible != nullptr &&
        (pid_t)atspi_accessible_get_process_id(accessible, nullptr) == m_pid)
        m_offsets.push_back(offset);
}

// Polls until the focused text equals text exactly and the caret matches; a negative caret accepts
// any position. With "abc" and 3, a state of "abc" with the caret at 2 keeps waiting, while with
// -1 it is accepted. *last is filled on failure too, so that a test can report what was there
// instead.
bool DeskWaitForText(pid_t pid, const std::string &text, int caret, DeskTextState *last) {
    DeskTextState state;
    bool arrived = DeskWaitUntil([&]() {
        return DeskReadFocusedText(pid, &state) && state.text == text &&
               (caret < 0 || state.caret == caret);
    });
    if (last != nullptr) *last = state;
    return arrived;
}

bool DeskSelectRange(pid_t pid, int start, int end) {
    AtspiText *text = focusedTextOf(pid);
    if (text == nullptr) return false;
    GError *error = nullptr;
    // Replacing the first selection needs one; without, one is added.
    int nSelections = atspi_text_get_n_selections(text, &error);
    bool ok = false;
    if (error == nullptr) {
        // Both calls take character offsets, not bytes. Only selection 0 is replaced; further
        // selections, if there are any, stay as they are.
        ok = nSelections > 0 ? atspi_text_set_selection(text, 0, start, end, &error)
                             : atspi_text_add_selection(text, start, end, &error);
    }
    if (error != nullptr) {
        g_error_free(error);
        ok = false;
    }
    g_object_unref(text);
    return ok;
}

// The window the searches by name keep to ("" the whole application).
static std::string &windowScope() {
    // One scope serves the whole process. Being local to the function, it is constructed at first
    // use, whatever the order in which other statics are initialised.
    static std::string scope;
    return scope;
}

// Keeps a copy of the scope in force and then replaces it, so scopes can nest: with "A" outside
// and "B" inside, searches keep to "B" until the inner object ends, then to "A" again. They must
// end in reverse order, as local variables do.
DeskWindowScope::DeskWindowScope(const std::string &window) : m_previous(windowScope()) {
    windowScope() = window;
}

DeskWindowScope::~DeskWindowScope() { windowScope() = m_previous; }

// Where a search by name starts (a new reference): the application with
// this pid, or its showing window of the scope's name; null when there is
// none (yet).
static AtspiAccessible *searchRoot(pid_t pid) {
    AtspiAccessible *app = findApplication(pid);
    // Covers two cases: null when the application is not there, and the application itself when no
    // scope is set. Either way the reference passes straight to the caller.
    if (app == nullptr || windowScope().empty()) return app;
    AtspiAccessible *window = nullptr;
    const int n = atspi_accessible_get_child_count(app, nullptr);
    for (int i = 0; i < n && window == nullptr; i++) {
        AtspiAccessible *child = atspi_accessible_get_child_at_index(app, i, nullptr);
        if (child == nullptr) continue;
        // The window's name must match exactly and the window must be showing. The first such
        // child of the application is taken, and its reference is kept for the caller.
        if (nameOf(child) == windowScope() && hasState(child, ATSPI_STATE_SHOWING)) {
            window = child;
        } else {
            g_object_unref(child);
        }
    }
    g_object_unref(app);
    return window;
}

// The showing accessible named `name` with an action in the application
// with this pid (a new reference), or null.
static AtspiAccessible *findNamedAction(pid_t pid, const std::string &name) {
    AtspiAccessible *app = searchRoot(pid);
    if (app == nullptr) return nullptr;
    AtspiAccessible *target = findShowing(app, 0, [&](AtspiAccessible *accessible, int depth) {
        // Depth 0 is the search root itself. Leaving it out keeps a window from being taken for a
        // control of the same name inside it.
        if (depth == 0 || nameOf(accessible) != name) return false;
        AtspiAction *action = atspi_accessible_get_action_iface(accessible);
        if (action == nullptr) return false;
        // An action interface alone is not enough: a label may share its name with the control it
        // describes, and the walk goes on until something that can be acted on turns up.
        bool has = atspi_action_get_n_actions(action, nullptr) > 0;
        g_object_unref(action);
        return has;
    });
    g_object_unref(app);
    return target;
}

// Clicks with the pointer at the middle of the control, so whatever lies on top at that point gets
// the click. DeskPressNamed instead calls the control's action and needs no position.
bool DeskClickNamed(pid_t pid, const std::string &name) {
    AtspiAccessible *target = findNamedAction(pid, name);
    if (target == nullptr) return false;
    AtspiComponent *component = atspi_accessible_get_component_iface(target);
    g_object_unref(target);
    if (component == nullptr) return false;
    GError *error = nullptr;
    AtspiRect *box = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
    g_object_unref(component);
    if (error != nullptr) g_error_free(error);
    if (box == nullptr) return false;
    // An accessible without a real area has no middle to click. For a placed one, x 100 and width
    // 41 give 100 + 20 = 120, the halves being rounded down.
    const bool placed = box->width > 0 && box->height > 0;
    const int x = box->x + box->width / 2, y = box->y + box->height / 2;
    g_free(box);
    return placed && DeskClickAt(x, y);
}

// Searches the control's actions for one called "press" in any letter case, since its index
// depends on the toolkit. A control whose actions all have other names gives false and nothing is
// done.
bool DeskPressNamed(pid_t pid, const std::string &name) {
    AtspiAccessible *target = findNamedAction(pid, name);
    if (target == nullptr) return false;
    AtspiAction *action = atspi_accessible_get_action_iface(target);
    g_object_unref(target);
    if (action == nullptr) return false;
    int press = -1;
    const int n = atspi_action_get_n_actions(action, nullptr);
    for (int i = 0; i < n && press < 0; i++) {
        gchar *actionName = atspi_action_get_action_name(action, i, nullptr);
        if (actionName != nullptr && g_ascii_strcasecmp(actionName, "press") == 0) press = i;
        g_free(actionName);
    }
    GError *error = nullptr;
    if (press >= 0) atspi_action_do_action(action, press, &error);
    if (error != nullptr) g_error_free(error);
    g_object_unref(action);
    // Tells whether a press action was found and called; an error from the call itself does not
    // alter the result.
    return press >= 0;
}

// True only for a showing accessible that has an action; plain text of that name does not count.
// DeskFindNamed finds those as well.
bool DeskShowsNamed(pid_t pid, const std::string &name) {
    AtspiAccessible *target = findNamedAction(pid, name);
    if (target == nullptr) return false;
    g_object_unref(target);
    return true;
}

// The visitor writes one line for each accessible and returns false, so the walk covers the whole
// showing tree within the bounds. The indent is two spaces a level: a button at depth 2 gets four.
// The window scope is not applied, so the listing also shows what a scoped search leaves out.
std::string DeskDescribeApplication(pid_t pid) {
    AtspiAccessible *app = findApplication(pid);
    if (app == nullptr) return "(not on the accessibility bus)\n";
    std::string out;
    AtspiAccessible *none = findShowing(app, 0, [&](AtspiAccessible *accessible, int depth) {
        gchar *role = atspi_accessible_get_role_name(accessible, nullptr);
        out += std::string((size_t)depth * 2, ' ') + (role != nullptr ? role : "?") + " \"" +
               nameOf(accessible) + "\"\n";
        g_free(role);
        return false;
    });
    if (none != nullptr) g_object_unref(none);
    g_object_unref(app);
    return out;
}

// Takes a snapshot that holds no reference to the accessible. Without a component interface or
// extents, the position and size keep the defaults of DeskAccessible. Coordinates are those of the
// screen, ready for a click.
static DeskAccessible describe(AtspiAccessible *accessible) {
    DeskAccessible out;
    gchar *role = atspi_accessible_get_role_name(accessible, nullptr);
    out.role = role != nullptr ? role : "";
    g_free(role);
    out.name = nameOf(accessible);
    if (AtspiComponent *component = atspi_accessible_get_component_iface(accessible)) {
        GError *error = nullptr;
        AtspiRect *box = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
        if (error != nullptr) g_error_free(error);
        if (box != nullptr) {
            out.x = box->x;
            out.y = box->y;
            out.width = box->width;
            out.height = box->height;
            g_free(box);
        }
        g_object_unref(component);
    }
    out.enabled = hasState(accessible, ATSPI_STATE_SENSITIVE);
    out.checked = hasState(accessible, ATSPI_STATE_CHECKED);
    if (AtspiAction *action = atspi_accessible_get_action_iface(accessible)) {
        out.hasAction = atspi_action_get_n_actions(action, nullptr) > 0;
        g_object_unref(action);
    }
    return out;
}

// Lists the showing direct children of the application and does not go deeper. An application that
// is not on the bus gives an empty list, the same as one without showing windows.
std::vector<DeskAccessible> DeskWindows(pid_t pid) {
    std::vector<DeskAccessible> windows;
    AtspiAccessible *app = findApplication(pid);
    if (app == nullptr) return windows;
    int nChildren = atspi_accessible_get_child_count(app, nullptr);
    for (int i = 0; i < nChildren && i < kMaxChildren; i++) {
        AtspiAccessible *child = atspi_accessible_get_child_at_index(app, i, nullptr);
        if (child == nullptr) continue;
        if (hasState(child, ATSPI_STATE_SHOWING)) windows.push_back(describe(child));
        g_object_unref(child);
    }
    g_object_unref(app);
    return windows;
}

// The showing accessible named `name` of `role` (any when empty) in the
// application with this pid (a new reference), or null.
static AtspiAccessible *findNamedRole(pid_t pid, const std::string &name, const std::string &role) {
    AtspiAccessible *app = searchRoot(pid);
    if (app == nullptr) return nullptr;
    AtspiAccessible *target = findShowing(app, 0, [&](AtspiAccessible *accessible, int depth) {
        // An empty name with a role given matches any name, so "" and "dialog" find the first
        // showing dialog. If both are empty, only an accessible without a name matches.
        if (depth == 0 || (nameOf(accessible) != name && !(name.empty() && !role.empty())))
            return false;
        if (role.empty()) return true;
        gchar *roleName = atspi_accessible_get_role_name(accessible, nullptr);
        bool same = roleName != nullptr && role == roleName;
        g_free(roleName);
        return same;
    });
    g_object_unref(app);
    return target;
}

// found may be null when only the presence matters; it is left untouched when nothing matches.
bool DeskFindNamed(pid_t pid, const std::string &name, const std::string &role,
                   DeskAccessible *found) {
    AtspiAccessible *target = findNamedRole(pid, name, role);
    if (target == nullptr) return false;
    if (found != nullptr) *found = describe(target);
    g_object_unref(target);
    return true;
}

// Needs no action on the target, unlike DeskClickNamed, and lets the caller pick the mouse button.
// The position is read just before the click, so a window that is still moving can be missed.
bool DeskClickFound(pid_t pid, const std::string &name, const std::string &role, unsigned button) {
    DeskAccessible target;
    if (!DeskFindNamed(pid, name, role, &target) || target.width <= 0 || target.height <= 0)
        return false;
    return DeskClickButtonAt(target.x + target.width / 2, target.y + target.height / 2, button);
}

// Runs the first action whatever it is called, so it also serves controls whose main action is not
// named "press". Unlike DeskPressNamed it gives false when the call reports an error.
bool DeskActOnNamed(pid_t pid, const std::string &name, const std::string &role) {
    AtspiAccessible *target = findNamedRole(pid, name, role);
    if (target == nullptr) return false;
    AtspiAction *action = atspi_accessible_get_action_iface(target);
    g_object_unref(target);
    if (action == nullptr) return false;
    bool done = false;
    if (atspi_action_get_n_actions(action, nullptr) > 0) {
        GError *error = nullptr;
        done = atspi_action_do_action(action, 0, &error);
        if (error != nullptr) {
            g_error_free(error);
            done = false;
        }
    }
    g_object_unref(action);
    return done;
}

// Replaces the whole content through the editable text interface, without the keyboard and without
// needing the focus. A target that offers no such interface gives false.
bool DeskSetTextOf(pid_t pid, const std::string &name, const std::string &role,
                   const std::string &text) {
    AtspiAccessible *target = findNamedRole(pid, name, role);
    if (target == nullptr) return false;
    AtspiEditableText *editable = atspi_accessible_get_editable_text_iface(target);
    g_object_unref(target);
    if (editable == nullptr) return false;
    GError *error = nullptr;
    bool done = atspi_editable_text_set_text_contents(editable, text.c_str(), &error);
    if (error != nullptr) {
        g_error_free(error);
        done = false;
    }
    g_object_unref(editable);
    return done;
}

// Collects names and texts in tree order, one entry after another, for searching by a test. The
// whole application is read, whatever the window scope.
std::string DeskReadTexts(pid_t pid) {
    AtspiAccessible *app = findApplication(pid);
    if (app == nullptr) return std::string();
    std::string out;
    AtspiAccessible *none = findShowing(app, 0, [&](AtspiAccessible *accessible, int) {
        const std::string name = nameOf(accessible);
        if (!name.empty()) out += name + "\n";
        if (AtspiText *text = atspi_accessible_get_text_iface(accessible)) {
            GError *error = nullptr;
            // An end offset of -1 reads up to the end of the text, so no character count is needed
            // first.
            gchar *chars = atspi_text_get_text(text, 0, -1, &error);
            if (error != nullptr) g_error_free(error);
            // A text equal to the name is left out: a label whose name and text are both "Ready"
            // gives one line, not two.
            if (chars != nullptr && chars[0] != 0 && name != chars)
                out += std::string(chars) + "\n";
            g_free(chars);
            g_object_unref(text);
        }
        return false;
    });
    if (none != nullptr) g_object_unref(none);
    g_object_unref(app);
    return out;
}

// Shared by the focus callback and DeskFocusedNames. Entries are only ever added, so a test that
// looks for new ones should remember the size it started from.
static std::vector<std::string> &focusedNames() {
    static std::vector<std::string> names;
    return names;
}

static void onFocused(AtspiEvent *event, void *) {
    // A state change carries 1 in detail1 when the state is gained and 0 when it is lost; only
    // gains are recorded, so moving from one field to another adds one name.
    if (event->detail1 == 1 && event->source != nullptr)
        focusedNames().push_back(nameOf(event->source));
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

// The listener is kept for the rest of the process, and further calls return true without
// registering twice, which would record each change twice. After a failure the pointer is still
// null, so a later call tries again.
bool DeskWatchFocus() {
    static AtspiEventListener *listener = nullptr;
    if (listener != nullptr) return true;
    ensureInit();
    AtspiEventListener *made =
        atspi_event_listener_new((AtspiEventListenerCB)onFocused, nullptr, nullptr);
    if (made == nullptr) return false;
    GError *error = nullptr;
    if (!atspi_event_listener_register(made, "object:state-changed:focused", &error)) {
        if (error != nullptr) g_error_free(error);
        g_object_unref(made);
        return false;
    }
    listener = made;
    return true;
}

// Returns the live list, not a copy: it grows as further events are handled, and references to its
// elements may then become invalid.
const std::vector<std::string> &DeskFocusedNames() { return focusedNames(); }
