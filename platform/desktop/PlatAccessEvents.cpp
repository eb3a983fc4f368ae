// PlatAccessEvents over libatspi's event listeners and GDBus signal
// subscriptions. See PlatAccessEvents.h for the contract.
//
// Design: one listener for all AT-SPI event types and two session-bus
// subscriptions, made by the receiving thread when the first observer
// comes and dropped (through a perform on that thread, never inside a
// dispatch) when the last goes. Each raw event is turned into at most a few
// of our events by the receiver's small state: the element last reported as
// focused, the pid last reported as active, the open menus, the screen
// lock, and the applications seen, by bus name, so that one that has left
// can still be named. The same state answers PlatAccess's questions about
// the focus (PlatAccessInt.h) while events are received, so that the
// applications' trees are not walked for every question. Observers live in
// a table by id; a handle holds only its id, so an event queued for an
// observer that is gone finds nothing.
#include "platform/desktop/PlatAccessEvents.h"

#include <atspi/atspi.h>
#include <gio/gio.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/desktop/PlatAccessInt.h"
#include "platform/desktop/PlatGLoop.h"

struct PlatAccessObserver {
    unsigned long long id;  // key in the observer table
};

namespace {

// The AT-SPI event types listened to.
const char *const kEventTypes[] = {
    "object:state-changed:focused",
    "object:state-changed:showing",
    "object:state-changed:selected",
    "object:text-changed",
    "object:text-caret-moved",
    "object:children-changed",
    "window:create",
    "window:activate",
    "window:deactivate",
};

// The screen savers' interfaces whose ActiveChanged signal is followed.
const char *const kScreenSaverInterfaces[] = {"org.freedesktop.ScreenSaver",
                                              "org.gnome.ScreenSaver"};

// Bound on the walk from a menu item up to its menu bar.
constexpr int kMaxMenuDepth = 16;
// Longest application name kept, in bytes.
constexpr size_t kAppNameBytes = 256;
// Events can be missed: an application sends only the events it knows a
// listener for, and learns of ours only some time after it joins the bus,
// so the first focus of a new application may never be reported; Qt
// reports its own deactivation only 0.4 s after the focus leaves, and
// nothing at all when the focus comes back sooner, so a return to a Qt
// application can come without any event. So the bus is asked which
// element has the focus (a resync) some time after the active
// application's window is deactivated with no activation since, and a few
// times after an application joins; a resync reports only an element other
// than the one last reported. So is it when a window comes to the front
// and no focus event of its application follows (GTK sends none when its
// window gets the input focus without a window manager asking). The delay
// outlasts Qt's 0.4 s and a hot key's momentary focus loss, so a resync
// does not see their passing state.
constexpr double kSettleSeconds = 0.5;
// Delays between the resyncs after an application joins (seconds).
constexpr double kLaunchResyncs[] = {0.5, 1.0, 2.0, 4.0, 8.0};
constexpr int kNumLaunchResyncs = (int)(sizeof kLaunchResyncs / sizeof kLaunchResyncs[0]);

struct Observer {
    unsigned kinds;          // mask of PlatAccessEventKind
    PlatAccessEventFunc fn;  // what to call
    void *userData;          // its argument
    RunLoop *loop;           // the creating thread's loop
    std::thread::id thread;  // the creating thread
};

// An application seen on the bus.
struct AppInfo {
    int pid;           // 0 when unknown
    std::string name;  // "" when unknown
};

// Module state.
static struct {
    std::mutex mu;                                       // guards the fields up to `busy`
    std::condition_variable idle;                        // a call has returned
    std::map<unsigned long long, Observer> observers;    // live observers by id
    unsigned long long nextId = 1;                       // next observer id
    std::map<unsigned long long, std::thread::id> busy;  // calls in progress by id
    bool listening = false;                              // the listeners are registered
    RunLoop *receiverLoop = nullptr;                     // the receiving thread's loop
    std::thread::id receiver;                            // the receiving thread

    // Below: the receiving thread's only.
    bool attachedGLoop = false;              // we attached PlatGLoop
    AtspiEventListener *listener = nullptr;  // for every AT-SPI type
    AtspiAccessible *desktop = nullptr;      // the bus's root, for launches
    GDBusConnection *session = nullptr;      // the session bus, null when none
    guint subscriptions[2] = {0, 0};         // screen-saver signals
    AtspiAccessible *focused = nullptr;      // the element last reported focused
    int focusedPid = 0;                      // its application's pid
    // The focus as the layers above ask for it (platAccessHeldFocus): the
    // element of another application that last took the focus, and whether
    // no event since says that it lost it.
    AtspiAccessible *held = nullptr;
    int heldPid = 0;
    bool heldValid = false;
    // Counts the events after which an element may have the focus that did
    // not have it before (or the other way round): focus, window and
    // application events, and our own resyncs.
    unsigned long long focusEpoch = 0;
    int activePid = 0;                    // the application last reported active
    RunLoopTimer *settle = nullptr;       // the next resync
    bool deactivated = false;             // the active one left, no activation since
    bool activatedUnheld = false;         // a window came to the front, its focus unknown
    int launchResyncs = 0;                // resyncs due for a joined application
    int openMenus = 0;                    // menus showing now
    bool tracking = false;                // menu tracking reported as begun
    int screenLocked = -1;                // last reported lock; -1 none yet
    std::map<std::string, AppInfo> apps;  // applications seen, by bus name
} gEvents;

// An event copied for delivery on another thread.
struct Queued {
    unsigned long long id;  // the observer it is for
    PlatAccessEventKind kind;
    PlatAccessElement *element;  // ours
    int pid;
    std::string appName;
    std::vector<unsigned short> title;
    int inMenuBar;
};

// Calls one observer, unless it has gone meanwhile, marking it busy so
// that a dispose from another thread waits for the call.
void callObserver(unsigned long long id, const PlatAccessEvent &event) {
    PlatAccessEventFunc fn = nullptr;
    void *userData = nullptr;
    {
        std::lock_guard<std::mutex> lock(gEvents.mu);
        auto it = gEvents.observers.find(id);
        if (it == gEvents.observers.end()) return;
        fn = it->second.fn;
        userData = it->second.userData;
        gEvents.busy[id] = std::this_thread::get_id();
    }
    try {
        fn(&event, userData);
    } catch (...) {
        fprintf(stderr, "[Failed] PlatAccessEvents: an observer threw\n");
    }
    std::lock_guard<std::mutex> lock(gEvents.mu);
    gEvents.busy.erase(id);
    gEvents.idle.notify_all();
}

void runQueued(void *data) {
    Queued *queued = (Queued *)data;
    PlatAccessEvent event = {};
    event.kind = queued->kind;
    event.element = queued->element;
    event.pid = queued->pid;
    event.appName = queued->appName.c_str();
    event.title = queued->title.empty() ? nullptr : queued->title.data();
    event.nTitleUnits = (int)queued->title.size();
    event.inMenuBar = queued->inMenuBar;
    callObserver(queued->id, event);
    PlatAccess_Release(&queued->element);
    delete queued;
}

// Delivers one event to every observer that wants its kind.
void deliver(PlatAccessEventKind kind, AtspiAccessible *accessible, int pid,
             const std::string &appName = std::string(),
             const std::vector<unsigned short> &title = std::vector<unsigned short>(),
             int inMenuBar = 0) {
    std::vector<std::pair<unsigned long long, Observer>> targets;
    {
        std::lock_guard<std::mutex> lock(gEvents.mu);
        for (const auto &entry : gEvents.observers) {
            if (entry.second.kinds & kind) targets.push_back(entry);
        }
    }
    if (targets.empty()) return;
    PlatAccessElement *element = platAccessWrap(accessible);
    PlatAccessEvent event = {};
    event.kind = kind;
    event.element = element;
    event.pid = pid;
    event.appName = appName.c_str();
    event.title = title.empty() ? nullptr : title.data();
    event.nTitleUnits = (int)title.size();
    event.inMenuBar = inMenuBar;
    for (const auto &target : targets) {
        if (target.second.thread == std::this_thread::get_id()) {
            callObserver(target.first, event);
            continue;
        }
        Queued *queued = new Queued{target.first, kind,     PlatAccess_Copy(element), pid, appName,
                                    title,        inMenuBar};
        if (!RunLoop_Perform(target.second.loop, nullptr, runQueued, queued)) {
            PlatAccess_Release(&queued->element);
            delete queued;
        }
    }
    PlatAccess_Release(&element);
}

// ---- reading the source ----------------------------------------------------------

bool failed(GError **error) {
    if (*error == nullptr) return false;
    g_error_free(*error);
    *error = nullptr;
    return true;
}

// The role; for an element of our own, only a role the library has already
// (our own windows cannot answer while we wait, platAccessIsOwn).
AtspiRole roleOf(AtspiAccessible *accessible) {
    if (platAccessIsOwn(accessible))
        return (accessible->cached_properties & ATSPI_CACHE_ROLE) ? accessible->role
                                                                  : ATSPI_ROLE_INVALID;
    GError *error = nullptr;
    AtspiRole role = atspi_accessible_get_role(accessible, &error);
    return failed(&error) ? ATSPI_ROLE_INVALID : role;
}

bool isMenuItem(AtspiRole role) {
    return role == ATSPI_ROLE_MENU_ITEM || role == ATSPI_ROLE_CHECK_MENU_ITEM ||
           role == ATSPI_ROLE_RADIO_MENU_ITEM || role == ATSPI_ROLE_TEAROFF_MENU_ITEM;
}

bool isMenu(AtspiRole role) { return role == ATSPI_ROLE_MENU || role == ATSPI_ROLE_POPUP_MENU; }

const char *busNameOf(AtspiAccessible *accessible) {
    AtspiObject *object = &accessible->parent;
    return object->app != nullptr && object->app->bus_name != nullptr ? object->app->bus_name : "";
}

// The element's application, asked afresh (and remembered by bus name).
// False when the application does not answer: the element has gone.
bool applicationOf(AtspiAccessible *accessible, AppInfo *info) {
    PlatAccessElement *element = platAccessWrap(accessible);
    int pid = 0;
    char name[kAppNameBytes];
    bool ok = PlatAccess_GetPid(element, &pid) && pid > 0;
    if (ok) {
        info->pid = pid;
        info->name = PlatAccess_GetAppName(element, name, sizeof name) ? name : "";
        AppInfo &known = gEvents.apps[busNameOf(accessible)];
        // An application on its way out may still give its pid but no
        // longer its name: the name it gave before stays.
        if (info->name.empty() && known.pid == pid) info->name = known.name;
        known = *info;
    }
    PlatAccess_Release(&element);
    return ok;
}

// True when the element still answers and has `state`, read from the
// application rather than from the library's cache. An element of our own
// is taken at its event's word: it cannot answer while we wait.
bool stillHas(AtspiAccessible *accessible, AtspiStateType state) {
    if (platAccessIsOwn(accessible)) return true;
    atspi_accessible_clear_cache(accessible);
    AtspiStateSet *states = atspi_accessible_get_state_set(accessible);
    if (states == nullptr) return false;
    bool has = atspi_state_set_contains(states, state) &&
               !atspi_state_set_contains(states, ATSPI_STATE_DEFUNCT);
    g_object_unref(states);
    return has;
}

std::vector<unsigned short> titleOf(AtspiAccessible *accessible) {
    std::vector<unsigned short> title;
    GError *error = nullptr;
    gchar *name = atspi_accessible_get_name(accessible, &error);
    if (failed(&error) || name == nullptr) return title;
    glong nUnits = 0;
    gunichar2 *units = g_utf8_to_utf16(name, -1, nullptr, &nUnits, nullptr);
    if (units != nullptr) {
        if (nUnits > kPlatAccessMaxTitleUnits) nUnits = kPlatAccessMaxTitleUnits;
        // A cut must not leave half a surrogate pair.
        if (nUnits > 0 && (units[nUnits - 1] & 0xFC00) == 0xD800) nUnits--;
        title.assign(units, units + nUnits);
        g_free(units);
    }
    g_free(name);
    return title;
}

// 1 when the menu item's menu hangs from a menu bar.
int inMenuBar(AtspiAccessible *item) {
    GError *error = nullptr;
    AtspiAccessible *at = atspi_accessible_get_parent(item, &error);
    int found = 0;
    for (int depth = 0; at != nullptr && depth < kMaxMenuDepth && !failed(&error); depth++) {
        AtspiRole role = roleOf(at);
        if (role == ATSPI_ROLE_MENU_BAR) found = 1;
        if (found || !(isMenu(role) || isMenuItem(role))) break;
        AtspiAccessible *parent = atspi_accessible_get_parent(at, &error);
        g_object_unref(at);
        at = parent;
    }
    failed(&error);
    if (at != nullptr) g_object_unref(at);
    return found;
}

// ---- turning raw events into ours -------------------------------------------------

void reportActive(const AppInfo &app) {
    gEvents.deactivated = false;
    // A momentary loss and return of the focus ends where it began: only a
    // different application than the one last reported is a switch.
    if (app.pid == gEvents.activePid) return;
    gEvents.activePid = app.pid;
    deliver(kPlatAccessAppActivated, nullptr, app.pid, app.name);
}

// Records that accessible (of application pid) has the focus, for the
// questions about the focus; our own elements are no answer to them.
void holdFocus(AtspiAccessible *accessible, int pid) {
    if (pid == (int)getpid()) return;
    if (accessible != gEvents.held) {
        if (gEvents.held != nullptr) g_object_unref(gEvents.held);
        gEvents.held = (AtspiAccessible *)g_object_ref(accessible);
    }
    gEvents.heldPid = pid;
    gEvents.heldValid = true;
}

// Makes `accessible` the focused element and reports it, unless it already
// is.
void reportFocus(AtspiAccessible *accessible, int pid) {
    if (accessible == gEvents.focused) {
        holdFocus(accessible, pid);
        return;
    }
    if (gEvents.focused != nullptr) g_object_unref(gEvents.focused);
    gEvents.focused = (AtspiAccessible *)g_object_ref(accessible);
    gEvents.focusedPid = pid;
    // Before the observers hear of it: they ask for the focused element.
    holdFocus(accessible, pid);
    deliver(kPlatAccessFocusChanged, accessible, pid);
}

// Asks the bus which element has the focus and reports it (and its
// application) when it is not the one last reported.
void resync() {
    // Not held: the question goes to the applications, not to our records.
    gEvents.heldValid = false;
    gEvents.focusEpoch++;
    PlatAccessElement *focused = PlatAccess_CopyFocusedElement();
    AppInfo app;
    if (focused != nullptr && focused->accessible == gEvents.focused) {
        holdFocus(gEvents.focused, gEvents.focusedPid);
    } else if (focused != nullptr && applicationOf(focused->accessible, &app)) {
        reportActive(app);
        reportFocus(focused->accessible, app.pid);
    }
    PlatAccess_Release(&focused);
}

void onSettle(RunLoopTimer *, void *) {
    bool due = gEvents.deactivated || (gEvents.activatedUnheld && !gEvents.heldValid);
    gEvents.deactivated = false;
    gEvents.activatedUnheld = false;
    if (gEvents.launchResyncs > 0) {
        due = true;
        gEvents.launchResyncs--;
        if (gEvents.launchResyncs > 0) {
            RunLoop_SetTimerNextFire(gEvents.settle,
                                     kLaunchResyncs[kNumLaunchResyncs - gEvents.launchResyncs]);
        }
    }
    // While the focus is held (its application reports it), the answer is
    // known: a resync would only walk the trees to find it again.
    if (due && !gEvents.heldValid) resync();
}

void beginMenu() {
    if (gEvents.tracking) return;
    gEvents.tracking = true;
    deliver(kPlatAccessMenuBegan, nullptr, gEvents.activePid);
}

void endMenu() {
    gEvents.openMenus = 0;
    if (!gEvents.tracking) return;
    gEvents.tracking = false;
    deliver(kPlatAccessMenuEnded, nullptr, gEvents.activePid);
}

void onFocused(AtspiAccessible *source) {
    AtspiRole role = roleOf(source);
    if (isMenuItem(role)) {
        // The focus is in a menu now, whatever the record says.
        gEvents.heldValid = false;
        beginMenu();
        AppInfo app;
        deliver(kPlatAccessMenuItemHighlighted, source, applicationOf(source, &app) ? app.pid : 0,
                std::string(), titleOf(source), inMenuBar(source));
        return;
    }
    if (isMenu(role) || role == ATSPI_ROLE_MENU_BAR) return;
    endMenu();
    AppInfo app;
    if (source == gEvents.focused) {
        // The same element regained the focus: no change, but its
        // application is back in front.
        gEvents.deactivated = false;
        holdFocus(source, gEvents.focusedPid);
        return;
    }
    if (!stillHas(source, ATSPI_STATE_FOCUSED) || !applicationOf(source, &app)) return;
    reportActive(app);
    reportFocus(source, app.pid);
}

void onShowing(AtspiAccessible *source, bool showing) {
    if (!isMenu(roleOf(source))) return;
    if (showing) {
        gEvents.openMenus++;
        beginMenu();
    } else if (gEvents.openMenus > 0 && --gEvents.openMenus == 0) {
        endMenu();
    }
}

void onWindow(AtspiEvent *event) {
    const char *what = event->type + strlen("window:");
    AppInfo app;
    if (!applicationOf(event->source, &app)) return;  // gone already
    if (strcmp(what, "create") == 0) {
        deliver(kPlatAccessWindowCreated, event->source, app.pid);
    } else if (strcmp(what, "activate") == 0) {
        // Qt 5 reports its window activated, and at once deactivated, some
        // 0.1 s after the window lost the input focus. An activation of a
        // window that no longer says it is active, while another
        // application's element holds the focus, is that stale report: taken
        // for a switch, it would put the application left in front, and the
        // switch back to it would go unreported.
        if (gEvents.heldValid && gEvents.heldPid != app.pid && app.pid != (int)getpid() &&
            !stillHas(event->source, ATSPI_STATE_ACTIVE))
            return;
        reportActive(app);
        // A window of the focused element's application back in front:
        // its element may have the focus again without saying so (one
        // request tells).
        if (!gEvents.heldValid && gEvents.held != nullptr && app.pid == gEvents.heldPid)
            gEvents.heldValid = stillHas(gEvents.held, ATSPI_STATE_FOCUSED);
        // Another application's window, and no focus event of it yet: GTK
        // without a window manager, for one, reports none when its window
        // gets the input focus. Unless one comes meanwhile, the bus is asked
        // once, rather than at every question about the focus later.
        if (!gEvents.heldValid && app.pid != (int)getpid()) {
            gEvents.activatedUnheld = true;
            if (gEvents.launchResyncs == 0)
                RunLoop_SetTimerNextFire(gEvents.settle, kSettleSeconds);
        }
        deliver(kPlatAccessWindowActivated, event->source, app.pid);
    } else if (strcmp(what, "deactivate") == 0) {
        if (app.pid == gEvents.heldPid) gEvents.heldValid = false;
        if (app.pid == gEvents.activePid) {
            gEvents.deactivated = true;
            if (gEvents.launchResyncs == 0)
                RunLoop_SetTimerNextFire(gEvents.settle, kSettleSeconds);
        }
        deliver(kPlatAccessWindowDeactivated, event->source, app.pid);
    }
}

void onChildrenChanged(AtspiEvent *event) {
    if (event->source != gEvents.desktop || !G_VALUE_HOLDS(&event->any_data, ATSPI_TYPE_ACCESSIBLE))
        return;
    AtspiAccessible *app = (AtspiAccessible *)g_value_get_object(&event->any_data);
    if (app == nullptr) return;
    if (strstr(event->type, ":add") != nullptr) {
        AppInfo info;
        if (applicationOf(app, &info))
            deliver(kPlatAccessAppLaunched, nullptr, info.pid, info.name);
        gEvents.launchResyncs = kNumLaunchResyncs;
        RunLoop_SetTimerNextFire(gEvents.settle, kLaunchResyncs[0]);
    } else if (strstr(event->type, ":remove") != nullptr) {
        AppInfo info{0, std::string()};
        auto it = gEvents.apps.find(busNameOf(app));
        if (it != gEvents.apps.end()) {
            info = it->second;
            gEvents.apps.erase(it);
        }
        if (info.pid == gEvents.activePid) gEvents.activePid = 0;
        if (info.pid != 0 && info.pid == gEvents.heldPid) gEvents.heldValid = false;
        deliver(kPlatAccessAppTerminated, nullptr, info.pid, info.name);
    }
}

// True when `source` is the focused element and its application still
// runs. Text and caret events come in bursts while typing, so they are not
// checked with the application (a request each); an event queued before its
// application ended is dropped here.
bool focusedStillThere(AtspiAccessible *source) {
    if (source != gEvents.focused || gEvents.focusedPid <= 0) return false;
    return kill(gEvents.focusedPid, 0) == 0 || errno == EPERM;
}

// Listening began while an element already had the focus, and no focus
// event has come since: the focus is asked of the bus (and reported) so
// that the text and caret events of that element are not dropped.
void learnFocus() {
    if (gEvents.focused == nullptr) resync();
}

void onAtspiEvent(AtspiEvent *event, void *) {
    const char *type = event->type;

    AtspiAccessible *source = event->source;
    if (source != nullptr && type != nullptr &&
        (strncmp(type, "window:", 7) == 0 || strcmp(type, "object:state-changed:focused") == 0 ||
         (strncmp(type, "object:children-changed", 23) == 0 && source == gEvents.desktop)))
        gEvents.focusEpoch++;
    if (source == nullptr || type == nullptr) {
        // nothing to report
    } else if (strcmp(type, "object:state-changed:focused") == 0) {
        if (event->detail1 == 1) {
            onFocused(source);
        } else if (source == gEvents.held) {
            gEvents.heldValid = false;
        }
    } else if (strcmp(type, "object:state-changed:showing") == 0) {
        onShowing(source, event->detail1 == 1);
    } else if (strcmp(type, "object:state-changed:selected") == 0) {
        if (event->detail1 == 1 && isMenuItem(roleOf(source))) onFocused(source);
    } else if (strncmp(type, "object:text-changed", 19) == 0) {
        learnFocus();
        if (focusedStillThere(source)) deliver(kPlatAccessTextChanged, source, gEvents.focusedPid);
    } else if (strcmp(type, "object:text-caret-moved") == 0) {
        learnFocus();
        if (focusedStillThere(source)) deliver(kPlatAccessCaretMoved, source, gEvents.focusedPid);
    } else if (strncmp(type, "object:children-changed", 23) == 0) {
        onChildrenChanged(event);
    } else if (strncmp(type, "window:", 7) == 0) {
        onWindow(event);
    }
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void onScreenSaver(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
                   GVariant *parameters, gpointer) {
    // Anyone on the session bus may send this: take only the documented shape.
    if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
    gboolean active = FALSE;
    g_variant_get(parameters, "(b)", &active);
    int locked = active ? 1 : 0;
    if (locked == gEvents.screenLocked) return;
    gEvents.screenLocked = locked;
    deliver(locked ? kPlatAccessScreenLocked : kPlatAccessScreenUnlocked, nullptr, 0);
}

// ---- starting and stopping ---------------------------------------------------------

void stopListening() {
    if (gEvents.listener != nullptr) {
        for (const char *type : kEventTypes) {
            atspi_event_listener_deregister(gEvents.listener, type, nullptr);
        }
        g_object_unref(gEvents.listener);
        gEvents.listener = nullptr;
    }
    if (gEvents.session != nullptr) {
        for (guint &id : gEvents.subscriptions) {
            if (id != 0) g_dbus_connection_signal_unsubscribe(gEvents.session, id);
            id = 0;
        }
        g_object_unref(gEvents.session);
        gEvents.session = nullptr;
    }
    if (gEvents.desktop != nullptr) g_object_unref(gEvents.desktop);
    gEvents.desktop = nullptr;
    if (gEvents.focused != nullptr) g_object_unref(gEvents.focused);
    gEvents.focused = nullptr;
    gEvents.focusedPid = 0;
    if (gEvents.held != nullptr) g_object_unref(gEvents.held);
    gEvents.held = nullptr;
    gEvents.heldPid = 0;
    gEvents.heldValid = false;
    gEvents.activePid = 0;
    RunLoop_DisposeTimer(&gEvents.settle);
    gEvents.deactivated = false;
    gEvents.activatedUnheld = false;
    gEvents.launchResyncs = 0;
    gEvents.openMenus = 0;
    gEvents.tracking = false;
    gEvents.screenLocked = -1;
    gEvents.apps.clear();
    if (gEvents.attachedGLoop) PlatGLoop_Detach();
    gEvents.attachedGLoop = false;
    std::lock_guard<std::mutex> lock(gEvents.mu);
    gEvents.listening = false;
    gEvents.receiverLoop = nullptr;
}

bool startListening() {
    if (!PlatAccess_IsAvailable()) return false;
    if (!PlatGLoop_IsAttached()) {
        if (!PlatGLoop_Attach(nullptr)) return false;
        gEvents.attachedGLoop = true;
    }
    gEvents.settle = RunLoop_AddTimer(nullptr, nullptr, kRunLoopForever, 0, onSettle, nullptr);
    gEvents.desktop = atspi_get_desktop(0);
    gEvents.listener = atspi_event_listener_new(onAtspiEvent, nullptr, nullptr);
    bool ok =
        gEvents.settle != nullptr && gEvents.desktop != nullptr && gEvents.listener != nullptr;
    for (const char *type : kEventTypes) {
        GError *error = nullptr;
        if (ok && !atspi_event_listener_register(gEvents.listener, type, &error)) ok = false;
        failed(&error);
    }
    if (ok) {
        // The screen events are a bonus: without a session bus they never come.
        GError *error = nullptr;
        gEvents.session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
        failed(&error);
        for (int i = 0; i < 2 && gEvents.session != nullptr; i++) {
            gEvents.subscriptions[i] = g_dbus_connection_signal_subscribe(
                gEvents.session, nullptr, kScreenSaverInterfaces[i], "ActiveChanged", nullptr,
                nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onScreenSaver, nullptr, nullptr);
        }
    }
    std::lock_guard<std::mutex> lock(gEvents.mu);
    gEvents.listening = true;
    gEvents.receiverLoop = RunLoop_Current();
    gEvents.receiver = std::this_thread::get_id();
    return ok;
}

void stopIfUnused(void *) {
    {
        std::lock_guard<std::mutex> lock(gEvents.mu);
        if (!gEvents.listening || !gEvents.observers.empty() ||
            gEvents.receiver != std::this_thread::get_id()) {
            return;
        }
    }
    stopListening();
}

}  // namespace

bool platAccessFocusEpoch(unsigned long long *epoch) {
    {
        std::lock_guard<std::mutex> lock(gEvents.mu);
        if (!gEvents.listening || gEvents.receiver != std::this_thread::get_id()) return false;
    }
    *epoch = gEvents.focusEpoch;
    return true;
}

AtspiAccessible *platAccessHeldFocus() {
    {
        std::lock_guard<std::mutex> lock(gEvents.mu);
        if (!gEvents.listening || gEvents.receiver != std::this_thread::get_id()) return nullptr;
    }
    if (!gEvents.heldValid || gEvents.held == nullptr) return nullptr;
    // The application may have ended since its last event.
    if (kill(gEvents.heldPid, 0) != 0 && errno != EPERM) {
        gEvents.heldValid = false;
        return nullptr;
    }
    return (AtspiAccessible *)g_object_ref(gEvents.held);
}

PlatAccessObserver *PlatAccessEvents_AddObserver(unsigned kinds, PlatAccessEventFunc fn,
                                                 void *userData) {
    kinds &= kPlatAccessAllEvents;
    RunLoop *loop = RunLoop_Current();
    if (fn == nullptr || kinds == 0 || loop == nullptr) return nullptr;
    bool listening;
    {
        std::lock_guard<std::mutex> lock(gEvents.mu);
        listening = gEvents.listening;
    }
    if (!listening && !startListening()) {
        stopListening();
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(gEvents.mu);
    PlatAccessObserver *handle = new PlatAccessObserver{gEvents.nextId++};
    gEvents.observers[handle->id] = Observer{kinds, fn, userData, loop, std::this_thread::get_id()};
    return handle;
}

void PlatAccessEvents_Dispose(PlatAccessObserver **observer) {
    if (observer == nullptr || *observer == nullptr) return;
    unsigned long long id = (*observer)->id;
    delete *observer;
    *observer = nullptr;
    RunLoop *receiverLoop = nullptr;
    {
        std::unique_lock<std::mutex> lock(gEvents.mu);
        gEvents.observers.erase(id);
        // A call under way on another thread finishes before the caller may
        // free what the observer uses.
        gEvents.idle.wait(lock, [&] {
            auto it = gEvents.busy.find(id);
            return it == gEvents.busy.end() || it->second == std::this_thread::get_id();
        });
        if (gEvents.observers.empty() && gEvents.listening) receiverLoop = gEvents.receiverLoop;
    }
    // Stopping deregisters listeners and may detach GLib: never from inside
    // their own dispatch, so it goes through the receiver's loop.
    if (receiverLoop != nullptr) RunLoop_Perform(receiverLoop, nullptr, stopIfUnused, nullptr);
}
