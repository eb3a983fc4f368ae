// PlatAccess over libatspi.
//
// Design: libatspi keeps a cache of each accessible's properties that it
// updates from the application's events; those events arrive only while the
// GLib main context runs, which a caller of this module need not do. So
// every read first clears the element's cache and the values come from the
// application itself. The cache itself stays on: with caching off, the
// library answers events with requests of its own while a request of ours
// waits, and the nested request never returns.
//
// Text goes over the bus as UTF-8 with offsets in code points; the text is
// read whole and the offsets converted against it. Some toolkits (Qt) count
// their offsets and the character count in UTF-16 units instead; the
// character count tells which: when it equals the number of UTF-16 units
// and not the number of code points, offsets are taken as units as they
// are. (Without characters outside the BMP the two agree.)
#include "platform/desktop/PlatAccess.h"

#include <atspi/atspi.h>
#include <errno.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "platform/PlatFront.h"
#include "platform/PlatString.h"
#include "platform/desktop/PlatAccessInt.h"
#include "platform/desktop/PlatWindows.h"

namespace {

// Bounds on the walk through an application's tree to its focused element.
constexpr int kMaxDepth = 16;
constexpr int kMaxChildren = 256;
// Bound on the applications looked at.
constexpr int kMaxApps = 128;
// A request to an application that has just registered may take longer.
constexpr int kStartupTimeoutMs = 2000;

// Module state.
static struct {
    bool initDone;  // atspi_init was called
    bool busOk;     // and it reached the accessibility bus
} gAccess;

bool ensureInit() {
    if (!gAccess.initDone) {
        gAccess.initDone = true;
        // 0: initialised now; 1: someone in this process did it before.
        int rc = atspi_init();
        gAccess.busOk = rc == 0 || rc == 1;
        atspi_set_timeout(kPlatAccessCallTimeoutMs, kStartupTimeoutMs);
    }
    return gAccess.busOk;
}

// Takes a GError: true (and frees it) when there was one.
bool failed(GError **error) {
    if (*error == nullptr) return false;
    g_error_free(*error);
    *error = nullptr;
    return true;
}

bool hasState(AtspiAccessible *accessible, AtspiStateType state) {
    AtspiStateSet *states = atspi_accessible_get_state_set(accessible);
    if (states == nullptr) return false;
    bool has = atspi_state_set_contains(states, state);
    g_object_unref(states);
    return has;
}

// A plain container: a panel, filler or scroll pane.
bool isPlainContainer(AtspiAccessible *accessible) {
    GError *error = nullptr;
    AtspiRole role = atspi_accessible_get_role(accessible, &error);
    if (failed(&error)) return false;
    return role == ATSPI_ROLE_PANEL || role == ATSPI_ROLE_FILLER || role == ATSPI_ROLE_SCROLL_PANE;
}

// The first showing focused element strictly below `accessible` (a new
// reference), looking at no more than *budget elements; null when none.
AtspiAccessible *findFocusedBelow(AtspiAccessible *accessible, int depth, int *budget) {
    if (depth >= kMaxDepth) return nullptr;
    GError *error = nullptr;
    int nChildren = atspi_accessible_get_child_count(accessible, &error);
    if (failed(&error)) return nullptr;
    AtspiAccessible *found = nullptr;
    for (int i = 0; i < nChildren && i < kMaxChildren && found == nullptr && *budget > 0; i++) {
        AtspiAccessible *child = atspi_accessible_get_child_at_index(accessible, i, &error);
        if (failed(&error) || child == nullptr) continue;
        --*budget;
        AtspiStateSet *states = atspi_accessible_get_state_set(child);
        bool showing = states != nullptr && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
        bool focused = states != nullptr && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
        if (states != nullptr) g_object_unref(states);
        if (focused)
            found = (AtspiAccessible *)g_object_ref(child);
        else if (showing)
            found = findFocusedBelow(child, depth + 1, budget);
        g_object_unref(child);
    }
    return found;
}

// The focused element at or below `accessible` (a new reference), null when
// there is none.
AtspiAccessible *findFocused(AtspiAccessible *accessible, int depth) {
    if (hasState(accessible, ATSPI_STATE_FOCUSED)) {
        // A container may keep the focus state while an element inside it
        // has the keyboard focus: the office suite's document window and
        // the paragraph with the caret in it. The element inside is where
        // the user types.
        if (isPlainContainer(accessible)) {
            constexpr int kMaxInside = 256;
            int budget = kMaxInside;
            if (AtspiAccessible *inside = findFocusedBelow(accessible, depth, &budget))
                return inside;
        }
        return (AtspiAccessible *)g_object_ref(accessible);
    }
    if (depth >= kMaxDepth) return nullptr;
    GError *error = nullptr;
    int nChildren = atspi_accessible_get_child_count(accessible, &error);
    if (failed(&error)) return nullptr;
    AtspiAccessible *found = nullptr;
    for (int i = 0; i < nChildren && i < kMaxChildren && found == nullptr; i++) {
        AtspiAccessible *child = atspi_accessible_get_child_at_index(accessible, i, &error);
        if (failed(&error) || child == nullptr) continue;
        found = findFocused(child, depth + 1);
        g_object_unref(child);
    }
    return found;
}

// Calls visit(app) for each application on the bus (its cache cleared) until
// visit returns true. Returns that result.
template <typename Visit>
bool forEachApplication(Visit visit) {
    if (!ensureInit()) return false;
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (desktop == nullptr) return false;
    atspi_accessible_clear_cache(desktop);
    GError *error = nullptr;
    int nApps = atspi_accessible_get_child_count(desktop, &error);
    bool done = false;
    if (!failed(&error)) {
        for (int i = 0; i < nApps && i < kMaxApps && !done; i++) {
            AtspiAccessible *app = atspi_accessible_get_child_at_index(desktop, i, &error);
            if (failed(&error) || app == nullptr) continue;
            // Our own windows cannot answer while we wait (platAccessIsOwn);
            // asking them would only cost the timeout.
            if (!platAccessIsOwn(app)) {
                atspi_accessible_clear_cache(app);
                done = visit(app);
            }
            g_object_unref(app);
        }
    }
    g_object_unref(desktop);
    return done;
}

// The active top-level window of app (a new reference), null when none.
AtspiAccessible *activeWindowOf(AtspiAccessible *app) {
    GError *error = nullptr;
    int nWindows = atspi_accessible_get_child_count(app, &error);
    if (failed(&error)) return nullptr;
    for (int i = 0; i < nWindows && i < kMaxChildren; i++) {
        AtspiAccessible *window = atspi_accessible_get_child_at_index(app, i, &error);
        if (failed(&error) || window == nullptr) continue;
        if (hasState(window, ATSPI_STATE_ACTIVE)) return window;
        g_object_unref(window);
    }
    return nullptr;
}

// The last walk's answer (null: none found; a reference of ours) and the
// event count it was found at.
static struct {
    bool valid;
    unsigned long long epoch;
    AtspiAccessible *found;
} gWalk;

AtspiAccessible *walkForFocus();

AtspiAccessible *findFocusedAnywhere() {
    // While the desktop's events tell where the focus is, that answer is
    // taken: the walk below costs a few requests for every element of every
    // active window, and for a large application thousands. Nor is a walk
    // repeated while no event could have changed its answer.
    if (AtspiAccessible *held = platAccessHeldFocus()) return held;
    unsigned long long epoch = 0;
    const bool tracked = platAccessFocusEpoch(&epoch);
    if (tracked && gWalk.valid && gWalk.epoch == epoch)
        return gWalk.found != nullptr ? (AtspiAccessible *)g_object_ref(gWalk.found) : nullptr;
    AtspiAccessible *found = walkForFocus();
    if (tracked) {
        if (gWalk.found != nullptr) g_object_unref(gWalk.found);
        gWalk.found = found != nullptr ? (AtspiAccessible *)g_object_ref(found) : nullptr;
        gWalk.epoch = epoch;
        gWalk.valid = true;
    }
    return found;
}

AtspiAccessible *walkForFocus() {
    AtspiAccessible *found = nullptr;
    // The focused element of the active window first: an application that
    // lost the focus may still mark an element of its own as focused.
    forEachApplication([&](AtspiAccessible *app) {
        AtspiAccessible *window = activeWindowOf(app);
        if (window == nullptr) return false;
        found = findFocused(window, 0);
        g_object_unref(window);
        return found != nullptr;
    });
    if (found == nullptr) {
        forEachApplication([&](AtspiAccessible *app) {
            found = findFocused(app, 0);
            return found != nullptr;
        });
    }
    return found;
}

// Copies a UTF-8 name into name (room for nBytes), cut at a character
// boundary.
void copyName(const char *utf8, char *name, size_t nBytes) {
    if (name == nullptr || nBytes == 0) return;
    size_t n = strlen(utf8);
    if (n >= nBytes) {
        n = nBytes - 1;
        while (n > 0 && ((unsigned char)utf8[n] & 0xC0) == 0x80) n--;
    }
    memcpy(name, utf8, n);
    name[n] = '\0';
}

// The application of an accessible: its pid and name.
bool applicationOf(AtspiAccessible *accessible, int *pid, char *name, size_t nBytes) {
    if (name != nullptr && nBytes > 0) name[0] = '\0';
    // The bus daemon answers for the pid, not the application.
    GError *error = nullptr;
    guint id = atspi_accessible_get_process_id(accessible, &error);
    if (failed(&error) || id == 0) return false;
    if (pid != nullptr) *pid = (int)id;
    if (name == nullptr || nBytes == 0) return true;
    if ((pid_t)id == getpid()) {
        copyName(platAccessOwnName(), name, nBytes);
        return true;
    }
    AtspiAccessible *app = atspi_accessible_get_application(accessible, &error);
    if (failed(&error) || app == nullptr) return false;
    atspi_accessible_clear_cache(app);
    gchar *appName = atspi_accessible_get_name(app, &error);
    bool ok = !failed(&error) && appName != nullptr;
    if (ok) copyName(appName, name, nBytes);
    g_free(appName);
    g_object_unref(app);
    return ok;
}

// An element's text as UTF-16 with, for each code point, the unit offset
// where it starts (plus the end), so that offsets convert both ways.
struct TextSnapshot {
    std::vector<unsigned short> units;
    std::vector<int> unitOfChar;  // nChars + 1 entries
    bool countsUnits = false;     // the application's offsets are UTF-16 units

    // The length of the text in the application's offsets.
    int nChars() const { return countsUnits ? (int)units.size() : (int)unitOfChar.size() - 1; }

    // The application's offset of a unit offset (0 <= offset <=
    // units.size()): the number of code points that start before it.
    int charOfUnit(int offset) const {
        if (countsUnits) return offset;
        int lo = 0, hi = nChars();
        while (lo < hi) {
            int mid = (lo + hi + 1) / 2;
            if (unitOfChar[mid - 1] < offset) {
                lo = mid;
            } else {
                hi = mid - 1;
            }
        }
        return lo;
    }

    // The unit offset of a code-point offset, clamped to the text.
    int unitOfCharClamped(int offset) const {
        if (offset < 0) offset = 0;
        if (offset > nChars()) offset = nChars();
        return countsUnits ? offset : unitOfChar[offset];
    }
};

// True when the accessible's application is built with Qt, whose answers
// differ from the interface's description in places (see the callers).
bool isQt(AtspiAccessible *accessible) {
    GError *error = nullptr;
    // The toolkit is a property of the application object.
    AtspiAccessible *app = atspi_accessible_get_application(accessible, &error);
    if (failed(&error) || app == nullptr) return false;
    gchar *toolkit = atspi_accessible_get_toolkit_name(app, &error);
    bool qt = !failed(&error) && toolkit != nullptr && strcmp(toolkit, "Qt") == 0;
    g_free(toolkit);
    g_object_unref(app);
    return qt;
}

AtspiText *textOf(PlatAccessElement *element) {
    if (element == nullptr || element->accessible == nullptr || !ensureInit()) return nullptr;
    // No cache clearing here: the library caches no text, and the set of
    // interfaces an element offers is fixed for its life; clearing would
    // only cost a request for that set before every read of the text.
    return atspi_accessible_get_text_iface(element->accessible);
}

bool readText(AtspiText *text, TextSnapshot *snapshot) {
    GError *error = nullptr;
    int nChars = atspi_text_get_character_count(text, &error);
    if (failed(&error) || nChars < 0) return false;
    gchar *utf8 = atspi_text_get_text(text, 0, nChars, &error);
    if (failed(&error) || utf8 == nullptr) {
        g_free(utf8);
        return false;
    }
    snapshot->units.clear();
    snapshot->unitOfChar.clear();
    bool ok = g_utf8_validate(utf8, -1, nullptr);
    for (const gchar *p = utf8; ok && *p != '\0'; p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        snapshot->unitOfChar.push_back((int)snapshot->units.size());
        if (c >= 0x10000) {
            snapshot->units.push_back((unsigned short)(0xD800 + ((c - 0x10000) >> 10)));
            snapshot->units.push_back((unsigned short)(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            snapshot->units.push_back((unsigned short)c);
        }
    }
    snapshot->unitOfChar.push_back((int)snapshot->units.size());
    int nCodePoints = (int)snapshot->unitOfChar.size() - 1;
    snapshot->countsUnits = nChars != nCodePoints && nChars == (int)snapshot->units.size();
    g_free(utf8);
    return ok;
}

bool rangeInText(const TextSnapshot &snapshot, int start, int nUnits) {
    return start >= 0 && nUnits >= 0 && start <= (int)snapshot.units.size() &&
           nUnits <= (int)snapshot.units.size() - start;
}

// UTF-8 of nUnits UTF-16 units (a new string for g_free), null when they are
// not valid UTF-16. *nBytes gets its length.
gchar *toUtf8(const unsigned short *units, int nUnits, glong *nBytes) {
    if (nUnits < 0 || (units == nullptr && nUnits > 0)) return nullptr;
    static const gunichar2 kEmpty = 0;
    const gunichar2 *from = nUnits > 0 ? (const gunichar2 *)units : &kEmpty;
    return g_utf16_to_utf8(from, nUnits, nullptr, nBytes, nullptr);
}

bool insertUtf16(AtspiAccessible *accessible, int charOffset, const unsigned short *units,
                 int nUnits) {
    glong nBytes = 0;
    gchar *utf8 = toUtf8(units, nUnits, &nBytes);
    if (utf8 == nullptr) return false;
    bool ok = false;
    AtspiEditableText *editable = atspi_accessible_get_editable_text_iface(accessible);
    if (editable != nullptr) {
        GError *error = nullptr;
        // Toolkits read the length differently: GTK as UTF-8 bytes, Qt as
        // UTF-16 units (it cuts or pads the string to that many).
        ok = nUnits == 0 ||
             atspi_editable_text_insert_text(editable, charOffset, utf8,
                                             isQt(accessible) ? nUnits : (gint)nBytes, &error);
        if (failed(&error)) ok = false;
        g_object_unref(editable);
    }
    g_free(utf8);
    return ok;
}

}  // namespace

bool platAccessIsOwn(AtspiAccessible *accessible) {
    if (accessible == nullptr) return false;
    GError *error = nullptr;
    guint id = atspi_accessible_get_process_id(accessible, &error);
    return !failed(&error) && id != 0 && (pid_t)id == getpid();
}

const char *platAccessOwnName() {
    const char *name = g_get_prgname();
    return name != nullptr ? name : program_invocation_short_name;
}

int PlatAccess_IsAvailable() {
    if (!ensureInit()) return 0;
    AtspiAccessible *desktop = atspi_get_desktop(0);
    if (desktop == nullptr) return 0;
    // A request that the registry must answer shows the bus is there.
    atspi_accessible_clear_cache(desktop);
    GError *error = nullptr;
    atspi_accessible_get_child_count(desktop, &error);
    g_object_unref(desktop);
    return failed(&error) ? 0 : 1;
}

PlatAccessElement *PlatAccess_CopyFocusedElement() {
    AtspiAccessible *focused = findFocusedAnywhere();
    if (focused == nullptr) return nullptr;
    PlatAccessElement *element = new PlatAccessElement;
    element->accessible = focused;
    return element;
}

void PlatAccess_Release(PlatAccessElement **element) {
    if (element == nullptr || *element == nullptr) return;
    if ((*element)->accessible != nullptr) g_object_unref((*element)->accessible);
    delete *element;
    *element = nullptr;
}

PlatAccessElement *platAccessWrap(AtspiAccessible *accessible) {
    if (accessible == nullptr) return nullptr;
    PlatAccessElement *element = new PlatAccessElement;
    element->accessible = (AtspiAccessible *)g_object_ref(accessible);
    return element;
}

PlatAccessElement *PlatAccess_Copy(PlatAccessElement *element) {
    if (element == nullptr) return nullptr;
    return platAccessWrap(element->accessible);
}

int PlatAccess_IsSame(PlatAccessElement *a, PlatAccessElement *b) {
    if (a == nullptr || b == nullptr) return 0;
    // The library keeps one object per application and object path.
    return a->accessible == b->accessible ? 1 : 0;
}

int PlatAccess_GetPid(PlatAccessElement *element, int *pid) {
    if (element == nullptr || pid == nullptr || !ensureInit()) return 0;
    return applicationOf(element->accessible, pid, nullptr, 0) ? 1 : 0;
}

int PlatAccess_GetAppName(PlatAccessElement *element, char *name, size_t nBytes) {
    if (name != nullptr && nBytes > 0) name[0] = '\0';
    if (element == nullptr || name == nullptr || nBytes == 0 || !ensureInit()) return 0;
    return applicationOf(element->accessible, nullptr, name, nBytes) ? 1 : 0;
}

int PlatAccess_GetFrontApplication(int *pid, char *name, size_t nBytes) {
    if (name != nullptr && nBytes > 0) name[0] = '\0';
    if (AtspiAccessible *focused = findFocusedAnywhere()) {
        bool ok = applicationOf(focused, pid, name, nBytes);
        g_object_unref(focused);
        if (ok) return 1;
    }
    bool found = forEachApplication([&](AtspiAccessible *app) {
        AtspiAccessible *window = activeWindowOf(app);
        if (window == nullptr) return false;
        g_object_unref(window);
        return applicationOf(app, pid, name, nBytes);
    });
    return found ? 1 : 0;
}

int PlatAccess_HasApplication(int pid) {
    if (pid <= 0) return 0;
    bool found = forEachApplication([&](AtspiAccessible *app) {
        int appPid = 0;
        return applicationOf(app, &appPid, nullptr, 0) && appPid == pid;
    });
    return found ? 1 : 0;
}

int PlatAccess_HasActiveWindow() {
    bool found = forEachApplication([&](AtspiAccessible *app) {
        AtspiAccessible *window = activeWindowOf(app);
        if (window == nullptr) return false;
        g_object_unref(window);
        return true;
    });
    return found ? 1 : 0;
}

int PlatAccess_CopyValue(PlatAccessElement *element, PlatString *text) {
    if (text == nullptr) return 0;
    AtspiText *iface = textOf(element);
    if (iface == nullptr) return 0;
    TextSnapshot snapshot;
    bool ok = readText(iface, &snapshot);
    if (ok) *text = PlatString(snapshot.units.data(), (int)snapshot.units.size());
    g_object_unref(iface);
    return ok ? 1 : 0;
}

int PlatAccess_GetNumberOfCharacters(PlatAccessElement *element, int *nUnits) {
    if (nUnits == nullptr) return 0;
    AtspiText *iface = textOf(element);
    if (iface == nullptr) return 0;
    TextSnapshot snapshot;
    bool ok = readText(iface, &snapshot);
    if (ok) *nUnits = (int)snapshot.units.size();
    g_object_unref(iface);
    return ok ? 1 : 0;
}

int PlatAccess_GetCaretOffset(PlatAccessElement *element, int *offset) {
    if (offset == nullptr) return 0;
    AtspiText *iface = textOf(element);
    if (iface == nullptr) return 0;
    TextSnapshot snapshot;
    GError *error = nullptr;
    bool ok = readText(iface, &snapshot);
    if (ok) {
        int caret = atspi_text_get_caret_offset(iface, &error);
        ok = !failed(&error) && caret >= 0;
        if (ok) *offset = snapshot.unitOfCharClamped(caret);
    }
    g_object_unref(iface);
    return ok ? 1 : 0;
}

namespace {

// The first selected range of text in the application's offsets, the caret
// (first == last) when nothing is selected.
bool readSelectedChars(AtspiText *text, int *first, int *last) {
    GError *error = nullptr;
    int nSelections = atspi_text_get_n_selections(text, &error);
    if (failed(&error)) return false;
    AtspiRange *range = nullptr;
    if (nSelections > 0) {
        range = atspi_text_get_selection(text, 0, &error);
        if (failed(&error) || range == nullptr) {
            g_free(range);
            return false;
        }
    }
    bool ok = true;
    if (range != nullptr && range->start_offset != range->end_offset) {
        *first = MIN(range->start_offset, range->end_offset);
        *last = MAX(range->start_offset, range->end_offset);
    } else {
        *first = *last = atspi_text_get_caret_offset(text, &error);
        ok = !failed(&error) && *first >= 0;
    }
    g_free(range);
    return ok;
}

// The last selection set, until its application shows it. A browser
// applies a selection some milliseconds after the request returns, and one
// that a second request replaces before then may never be applied at all:
// a word selected for a moment while it is read aloud would be skipped.
// So the next request on the same element (and a read of its selection,
// which would give the one before) first waits until the application shows
// the pending one, for at most kSelectionSettleUs after it was set. An
// application that applies it at once shows it on the first read.
constexpr gint64 kSelectionSettleUs = 150 * 1000;
constexpr gulong kSelectionPollUs = 2000;
struct {
    AtspiAccessible *accessible;  // one reference; null when nothing is pending
    int first;                    // the range set, in the application's offsets
    int last;
    gint64 setAt;  // g_get_monotonic_time() of the request
} gPendingSelection;

void forgetPendingSelection() {
    if (gPendingSelection.accessible != nullptr) g_object_unref(gPendingSelection.accessible);
    gPendingSelection.accessible = nullptr;
}

// Waits until the selection pending on element shows (see above); returns
// at once when none is pending there.
void settlePendingSelection(PlatAccessElement *element, AtspiText *text) {
    if (gPendingSelection.accessible == nullptr) return;
    if (gPendingSelection.accessible != element->accessible) {
        // Another element: its application is not asked to wait on it.
        forgetPendingSelection();
        return;
    }
    for (;;) {
        int first = 0, last = 0;
        if (!readSelectedChars(text, &first, &last)) break;
        if (first == gPendingSelection.first && last == gPendingSelection.last) break;
        if (g_get_monotonic_time() - gPendingSelection.setAt >= kSelectionSettleUs) break;
        g_usleep(kSelectionPollUs);
    }
    forgetPendingSelection();
}

void notePendingSelection(PlatAccessElement *element, int first, int last) {
    forgetPendingSelection();
    gPendingSelection.accessible = (AtspiAccessible *)g_object_ref(element->accessible);
    gPendingSelection.first = first;
    gPendingSelection.last = last;
    gPendingSelection.setAt = g_get_monotonic_time();
}

}  // namespace

int PlatAccess_GetSelectedRange(PlatAccessElement *element, int *start, int *nUnits) {
    if (start == nullptr || nUnits == nullptr) return 0;
    AtspiText *iface = textOf(element);
    if (iface == nullptr) return 0;
    settlePendingSelection(element, iface);
    TextSnapshot snapshot;
    int first = 0, last = 0;
    bool ok = readText(iface, &snapshot) && readSelectedChars(iface, &first, &last);
    if (ok) {
        *start = snapshot.unitOfCharClamped(first);
        *nUnits = snapshot.unitOfCharClamped(last) - *start;
    }
    g_object_unref(iface);
    return ok ? 1 : 0;
}

int PlatAccess_CopyStringForRange(PlatAccessElement *element, int start, int nUnits,
                                  PlatString *text) {
    if (text == nullptr) return 0;
    AtspiText *iface = textOf(element);
    if (iface == nullptr) return 0;
    TextSnapshot snapshot;
    bool ok = readText(iface, &snapshot) && rangeInText(snapshot, start, nUnits);
    if (ok) *text = PlatString(snapshot.units.data() + start, nUnits);
    g_object_unref(iface);
    return ok ? 1 : 0;
}

int PlatAccess_GetBoundsForRange(PlatAccessElement *element, int start, int nUnits,
                                 PlatAccessRect *rect) {
    if (rect == nullptr) return 0;
    AtspiText *iface = textOf(element);
    if (iface == nullptr) return 0;
    TextSnapshot snapshot;
    GError *error = nullptr;
    bool ok = readText(iface, &snapshot) && rangeInText(snapshot, start, nUnits);
    AtspiRect *extents = nullptr;
    bool atEnd = false;
    if (ok) {
        int first = snapshot.charOfUnit(start);
        int last = snapshot.charOfUnit(start + nUnits);
        if (first < last) {
            // Qt takes the end of a range as its last character, not the one
            // after it.
            if (last - first > 1 && isQt(element->accessible)) last--;
            extents = first + 1 == last ? atspi_text_get_character_extents(
                                              iface, first, ATSPI_COORD_TYPE_SCREEN, &error)
                                        : atspi_text_get_range_extents(
                                              iface, first, last, ATSPI_COORD_TYPE_SCREEN, &error);
        } else if (snapshot.nChars() > 0) {
            // An empty range: the edge of the character at it, or of the
            // last one at the end of the text.
            atEnd = first >= snapshot.nChars();
            extents = atspi_text_get_character_extents(iface, atEnd ? first - 1 : first,
                                                       ATSPI_COORD_TYPE_SCREEN, &error);
        }
        ok = !failed(&error) && extents != nullptr && extents->height > 0 &&
             (first == last || extents->width > 0);
    }
    if (ok) {
        rect->x = extents->x;
        rect->y = extents->y;
        rect->w = extents->width;
        rect->h = extents->height;
        if (nUnits == 0) {
            if (atEnd) rect->x += rect->w;
            rect->w = 0;
        }
    }
    g_free(extents);
    g_object_unref(iface);
    return ok ? 1 : 0;
}

int PlatAccess_InsertText(PlatAccessElement *element, int offset, const unsigned short *units,
                          int nUnits) {
    AtspiText *iface = textOf(element);
    if (iface == nullptr) return 0;
    TextSnapshot snapshot;
    bool ok = readText(iface, &snapshot) && rangeInText(snapshot, offset, 0);
    g_object_unref(iface);
    if (!ok) return 0;
    return insertUtf16(element->accessible, snapshot.charOfUnit(offset), units, nUnits) ? 1 : 0;
}

int PlatAccess_ReplaceSelection(PlatAccessElement *element, const unsigned short *units,
                                int nUnits) {
    int start = 0, nSelected = 0;
    if (!PlatAccess_GetSelectedRange(element, &start, &nSelected)) return 0;
    AtspiText *iface = textOf(element);
    if (iface == nullptr) return 0;
    TextSnapshot snapshot;
    bool ok = readText(iface, &snapshot) && rangeInText(snapshot, start, nSelected);
    g_object_unref(iface);
    if (!ok) return 0;
    int first = snapshot.charOfUnit(start);
    if (nSelected > 0) {
        AtspiEditableText *editable = atspi_accessible_get_editable_text_iface(element->accessible);
        if (editable == nullptr) return 0;
        GError *error = nullptr;
        int last = snapshot.charOfUnit(start + nSelected);
        ok = atspi_editable_text_delete_text(editable, first, last, &error);
        if (failed(&error)) ok = false;
        g_object_unref(editable);
        if (!ok) return 0;
    }
    return insertUtf16(element->accessible, first, units, nUnits) ? 1 : 0;
}

int PlatAccess_IsSettable(PlatAccessElement *element) {
    if (element == nullptr || !ensureInit()) return 0;
    atspi_accessible_clear_cache(element->accessible);
    return hasState(element->accessible, ATSPI_STATE_EDITABLE) &&
                   !hasState(element->accessible, ATSPI_STATE_READ_ONLY)
               ? 1
               : 0;
}

int PlatAccess_IsReadOnly(PlatAccessElement *element) {
    if (element == nullptr || !ensureInit()) return 0;
    atspi_accessible_clear_cache(element->accessible);
    if (hasState(element->accessible, ATSPI_STATE_READ_ONLY)) return 1;
    AtspiText *iface = atspi_accessible_get_text_iface(element->accessible);
    if (iface == nullptr) return 0;
    g_object_unref(iface);
    return hasState(element->accessible, ATSPI_STATE_EDITABLE) ? 0 : 1;
}

int PlatAccess_IsSecure(PlatAccessElement *element) {
    if (element == nullptr || !ensureInit()) return 0;
    atspi_accessible_clear_cache(element->accessible);
    GError *error = nullptr;
    AtspiRole role = atspi_accessible_get_role(element->accessible, &error);
    if (failed(&error)) return 0;
    return role == ATSPI_ROLE_PASSWORD_TEXT ? 1 : 0;
}

// ---- structure, roles and selection ----------------------------------------

namespace {

// The accessible of a handle with its cache cleared; null when there is none
// or no bus.
AtspiAccessible *freshAccessible(PlatAccessElement *element) {
    if (element == nullptr || element->accessible == nullptr || !ensureInit()) return nullptr;
    atspi_accessible_clear_cache(element->accessible);
    return element->accessible;
}

// An editable paragraph of a word processor's document: below its
// document text (directly, or in a table cell or frame a few levels down),
// not in a web page, whose blocks the page navigators walk as groups.
bool isWordProcessorParagraph(AtspiAccessible *paragraph) {
    if (!hasState(paragraph, ATSPI_STATE_EDITABLE)) return false;
    constexpr int kMaxSteps = 6;
    GError *error = nullptr;
    AtspiAccessible *ancestor = atspi_accessible_get_parent(paragraph, &error);
    bool found = false;
    for (int step = 0; step < kMaxSteps && ancestor != nullptr && !failed(&error); step++) {
        atspi_accessible_clear_cache(ancestor);
        AtspiRole role = atspi_accessible_get_role(ancestor, &error);
        if (failed(&error) || role == ATSPI_ROLE_DOCUMENT_WEB || role == ATSPI_ROLE_FRAME ||
            role == ATSPI_ROLE_APPLICATION)
            break;
        if (role == ATSPI_ROLE_DOCUMENT_TEXT) {
            found = true;
            break;
        }
        AtspiAccessible *parent = atspi_accessible_get_parent(ancestor, &error);
        g_object_unref(ancestor);
        ancestor = parent;
    }
    failed(&error);
    if (ancestor != nullptr) g_object_unref(ancestor);
    return found;
}

PlatAccessElement *wrapOwned(AtspiAccessible *accessible) {
    if (accessible == nullptr) return nullptr;
    PlatAccessElement *element = new PlatAccessElement;
    element->accessible = accessible;
    return element;
}

}  // namespace

PlatAccessRole PlatAccess_GetRole(PlatAccessElement *element) {
    AtspiAccessible *accessible = freshAccessible(element);
    if (accessible == nullptr) return kPlatAccessRoleNone;
    GError *error = nullptr;
    AtspiRole role = atspi_accessible_get_role(accessible, &error);
    if (failed(&error)) return kPlatAccessRoleNone;
    switch (role) {
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_PASSWORD_TEXT:
        case ATSPI_ROLE_SPIN_BUTTON:
            return kPlatAccessRoleTextField;
        case ATSPI_ROLE_TEXT:
            // GTK's text view and every Qt edit: the multi-line ones say so (Qt
            // marks its single-line edits with neither line state).
            return hasState(accessible, ATSPI_STATE_MULTI_LINE) ? kPlatAccessRoleTextArea
                                                                : kPlatAccessRoleTextField;
        case ATSPI_ROLE_LABEL:
        case ATSPI_ROLE_STATIC:
            return kPlatAccessRoleStaticText;
        case ATSPI_ROLE_DOCUMENT_WEB:
            return kPlatAccessRoleWebArea;
        case ATSPI_ROLE_PARAGRAPH:
            // A word processor's document is a column of paragraphs, each
            // with its own text and caret, and the one with the caret has
            // the focus: that one is where the user types.
            if (isWordProcessorParagraph(accessible)) return kPlatAccessRoleTextArea;
            return kPlatAccessRoleGroup;
        case ATSPI_ROLE_HEADING:
        case ATSPI_ROLE_SECTION:
        case ATSPI_ROLE_LIST:
        case ATSPI_ROLE_LIST_ITEM:
        case ATSPI_ROLE_BLOCK_QUOTE:
        case ATSPI_ROLE_ARTICLE:
        case ATSPI_ROLE_FORM:
        case ATSPI_ROLE_TABLE_CELL:
        case ATSPI_ROLE_PANEL:
        case ATSPI_ROLE_GROUPING:
            return kPlatAccessRoleGroup;
        case ATSPI_ROLE_IMAGE:
            return kPlatAccessRoleImage;
        case ATSPI_ROLE_LANDMARK:
            return kPlatAccessRoleLandmark;
        default:
            return kPlatAccessRoleOther;
    }
}

PlatAccessElement *PlatAccess_CopyParent(PlatAccessElement *element) {
    AtspiAccessible *accessible = freshAccessible(element);
    if (accessible == nullptr) return nullptr;
    GError *error = nullptr;
    AtspiAccessible *parent = atspi_accessible_get_parent(accessible, &error);
    if (failed(&error)) {
        if (parent != nullptr) g_object_unref(parent);
        return nullptr;
    }
    return wrapOwned(parent);
}

int PlatAccess_GetChildCount(PlatAccessElement *element) {
    AtspiAccessible *accessible = freshAccessible(element);
    if (accessible == nullptr) return -1;
    GError *error = nullptr;
    int nChildren = atspi_accessible_get_child_count(accessible, &error);
    if (failed(&error) || nChildren < 0) return -1;
    return nChildren;
}

PlatAccessElement *PlatAccess_CopyChild(PlatAccessElement *element, int index) {
    if (index < 0) return nullptr;
    AtspiAccessible *accessible = freshAccessible(element);
    if (accessible == nullptr) return nullptr;
    GError *error = nullptr;
    AtspiAccessible *child = atspi_accessible_get_child_at_index(accessible, index, &error);
    if (failed(&error)) {
        if (child != nullptr) g_object_unref(child);
        return nullptr;
    }
    return wrapOwned(child);
}

int PlatAccess_GetDescription(PlatAccessElement *element, char *text, size_t nBytes) {
    if (text != nullptr && nBytes > 0) text[0] = '\0';
    AtspiAccessible *accessible = freshAccessible(element);
    if (accessible == nullptr || text == nullptr || nBytes == 0) return 0;
    GError *error = nullptr;
    gchar *description = atspi_accessible_get_description(accessible, &error);
    bool ok = !failed(&error) && description != nullptr;
    if (ok) copyName(description, text, nBytes);
    g_free(description);
    return ok ? 1 : 0;
}

int PlatAccess_GetObjectAttribute(PlatAccessElement *element, const char *name, char *value,
                                  size_t nBytes) {
    if (value != nullptr && nBytes > 0) value[0] = '\0';
    AtspiAccessible *accessible = freshAccessible(element);
    if (accessible == nullptr || name == nullptr || value == nullptr || nBytes == 0) return 0;
    GError *error = nullptr;
    GHashTable *attributes = atspi_accessible_get_attributes(accessible, &error);
    if (failed(&error) || attributes == nullptr) {
        if (attributes != nullptr) g_hash_table_unref(attributes);
        return 0;
    }
    const gchar *found = (const gchar *)g_hash_table_lookup(attributes, name);
    if (found != nullptr) copyName(found, value, nBytes);
    g_hash_table_unref(attributes);
    return found != nullptr ? 1 : 0;
}

int PlatAccess_IsBusy(PlatAccessElement *element) {
    AtspiAccessible *accessible = freshAccessible(element);
    if (accessible == nullptr) return 0;
    return hasState(accessible, ATSPI_STATE_BUSY) ? 1 : 0;
}

PlatAccessElement *PlatAccess_CopyEmbeddedElement(PlatAccessElement *element, int unitOffset) {
    AtspiText *iface = textOf(element);
    if (iface == nullptr) return nullptr;
    TextSnapshot snapshot;
    bool ok = readText(iface, &snapshot) && rangeInText(snapshot, unitOffset, 1) &&
              snapshot.units[unitOffset] == 0xFFFC;
    g_object_unref(iface);
    if (!ok) return nullptr;
    AtspiHypertext *hypertext = atspi_accessible_get_hypertext_iface(element->accessible);
    if (hypertext == nullptr) return nullptr;
    GError *error = nullptr;
    AtspiAccessible *embedded = nullptr;
    int linkIndex =
        atspi_hypertext_get_link_index(hypertext, snapshot.charOfUnit(unitOffset), &error);
    if (!failed(&error) && linkIndex >= 0) {
        AtspiHyperlink *link = atspi_hypertext_get_link(hypertext, linkIndex, &error);
        if (!failed(&error) && link != nullptr) {
            embedded = atspi_hyperlink_get_object(link, 0, &error);
            if (failed(&error) && embedded != nullptr) {
                g_object_unref(embedded);
                embedded = nullptr;
            }
        }
        if (link != nullptr) g_object_unref(link);
    }
    g_object_unref(hypertext);
    return wrapOwned(embedded);
}

int PlatAccess_SetSelectedRange(PlatAccessElement *element, int start, int nUnits) {
    AtspiText *iface = textOf(element);
    if (iface == nullptr) return 0;
    TextSnapshot snapshot;
    GError *error = nullptr;
    bool ok = readText(iface, &snapshot) && rangeInText(snapshot, start, nUnits);
    int first = 0, last = 0;
    if (ok) {
        settlePendingSelection(element, iface);
        first = snapshot.charOfUnit(start);
        last = snapshot.charOfUnit(start + nUnits);
        int nSelections = atspi_text_get_n_selections(iface, &error);
        ok = !failed(&error);
        if (ok && first == last) {
            // The caret alone: drop the selections, then move the caret.
            for (int i = nSelections - 1; ok && i >= 0; i--) {
                atspi_text_remove_selection(iface, i, &error);
                ok = !failed(&error);
            }
            ok = ok && atspi_text_set_caret_offset(iface, first, &error) && !failed(&error);
            // The office suite's word processor keeps the anchor of an
            // empty selection left by an insertion, so that moving the
            // caret selects from there: collapse it where it is left.
            if (ok && atspi_text_get_n_selections(iface, &error) > 0 && !failed(&error)) {
                AtspiRange *left = atspi_text_get_selection(iface, 0, &error);
                if (!failed(&error) && left != nullptr && left->start_offset != left->end_offset) {
                    ok = atspi_text_set_selection(iface, 0, first, first, &error);
                    if (failed(&error)) ok = false;
                }
                g_free(left);
            }
            failed(&error);
        } else if (ok) {
            // Replacing the first selection needs one; without, one is added.
            ok = nSelections > 0 ? atspi_text_set_selection(iface, 0, first, last, &error)
                                 : atspi_text_add_selection(iface, first, last, &error);
            if (failed(&error)) ok = false;
        }
    }
    if (ok) notePendingSelection(element, first, last);
    g_object_unref(iface);
    return ok ? 1 : 0;
}

int PlatAccess_SetFocused(PlatAccessElement *element) {
    AtspiAccessible *accessible = freshAccessible(element);
    if (accessible == nullptr) return 0;
    AtspiComponent *component = atspi_accessible_get_component_iface(accessible);
    if (component == nullptr) return 0;
    GError *error = nullptr;
    bool ok = atspi_component_grab_focus(component, &error);
    if (failed(&error)) ok = false;
    g_object_unref(component);
    return ok ? 1 : 0;
}

// ---- the front provider ------------------------------------------------------

namespace {

int frontIsAvailable() { return PlatAccess_IsAvailable(); }

int frontApplication(int *pid, char *name, size_t nBytes) {
    return PlatAccess_GetFrontApplication(pid, name, nBytes);
}

void *frontCopyFocused() {
    if (PlatAccessElement *focused = PlatAccess_CopyFocusedElement()) return focused;
    AtspiAccessible *front = nullptr;
    forEachApplication([&](AtspiAccessible *app) {
        AtspiAccessible *window = activeWindowOf(app);
        if (window == nullptr) return false;
        g_object_unref(window);
        front = (AtspiAccessible *)g_object_ref(app);
        return true;
    });
    if (front == nullptr) return nullptr;
    PlatAccessElement *element = platAccessWrap(front);
    g_object_unref(front);
    return element;
}

void frontRelease(void *element) {
    PlatAccessElement *handle = (PlatAccessElement *)element;
    PlatAccess_Release(&handle);
}

}  // namespace

void PlatAccess_InstallFrontProvider() {
    PlatFrontProvider provider{};
    provider.isAvailable = frontIsAvailable;
    provider.getFrontApplication = frontApplication;
    provider.copyFocusedElement = frontCopyFocused;
    provider.releaseElement = frontRelease;
    provider.closeMainWindow = PlatWindows_CloseMainWindow;
    PlatFront_Install(&provider, nullptr);
}
