// PlatEditEcho over GDBus: a private accessibility-bus connection whose
// signals are dispatched in a main context of its own.
#include "platform/desktop/PlatEditEcho.h"

#include <gio/gio.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

const char kEventInterface[] = "org.a11y.atspi.Event.Object";
// Milliseconds one request to a bus may take.
const int kRequestTimeoutMs = 1000;
// Milliseconds between two looks at the context while waiting.
const int kPollMicros = 1000;

}  // namespace

struct PlatEditEcho {
    unsigned generation;  // matches gEcho.generation while current
    int pid;              // the application counted; 0 any
    unsigned textId;      // the two subscriptions
    unsigned caretId;
    std::vector<char> kinds;             // 'd' deletion, 'i' insertion, 'c' caret move
    std::map<std::string, bool> counts;  // sender -> whether it is the application
};

static struct {
    GMainContext *context;  // where the connection's signals are dispatched
    GDBusConnection *bus;   // the private accessibility-bus connection
    PlatEditEcho *current;  // the echo counting now, null when none
    unsigned generation;    // bumped by each Begin; signals of an older one are dropped
} gEcho;

// The accessibility bus's address (g_free it), null when there is none.
static char *accessibilityBusAddress() {
    const char *given = getenv("AT_SPI_BUS_ADDRESS");
    if (given != nullptr && given[0] != 0) return g_strdup(given);
    GError *error = nullptr;
    GDBusConnection *session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (session == nullptr) {
        if (error != nullptr) g_error_free(error);
        return nullptr;
    }
    char *address = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(
        session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NO_AUTO_START, kRequestTimeoutMs, nullptr, &error);
    if (reply != nullptr) {
        g_variant_get(reply, "(s)", &address);
        g_variant_unref(reply);
    }
    if (error != nullptr) g_error_free(error);
    g_object_unref(session);
    return address;
}

// The connection, made (again) when there is none or it was closed.
static GDBusConnection *connection() {
    if (gEcho.bus != nullptr && !g_dbus_connection_is_closed(gEcho.bus)) return gEcho.bus;
    if (gEcho.bus != nullptr) g_clear_object(&gEcho.bus);
    if (gEcho.context == nullptr) gEcho.context = g_main_context_new();
    char *address = accessibilityBusAddress();
    if (address == nullptr) return nullptr;
    GError *error = nullptr;
    gEcho.bus = g_dbus_connection_new_for_address_sync(
        address,
        (GDBusConnectionFlags)(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    g_free(address);
    if (error != nullptr) g_error_free(error);
    if (gEcho.bus != nullptr) g_dbus_connection_set_exit_on_close(gEcho.bus, FALSE);
    return gEcho.bus;
}

// Whether sender is the counted application: its pid asked of the bus once.
static bool isCounted(PlatEditEcho *echo, const char *sender) {
    if (echo->pid == 0) return true;
    if (sender == nullptr) return false;
    auto found = echo->counts.find(sender);
    if (found != echo->counts.end()) return found->second;
    bool counted = false;
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(
        gEcho.bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", sender), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, kRequestTimeoutMs, nullptr, &error);
    if (reply != nullptr) {
        guint32 pid = 0;
        g_variant_get(reply, "(u)", &pid);
        counted = (int)pid == echo->pid;
        g_variant_unref(reply);
    }
    if (error != nullptr) g_error_free(error);
    echo->counts[sender] = counted;
    return counted;
}

static void onSignal(GDBusConnection *, const char *sender, const char *, const char *,
                     const char *name, GVariant *parameters, gpointer userData) {
    PlatEditEcho *echo = gEcho.current;
    // A signal still in flight for an echo that has ended.
    if (echo == nullptr || echo->generation != (unsigned)(uintptr_t)userData) return;
    char kind = 0;
    if (g_strcmp0(name, "TextCaretMoved") == 0) {
        kind = 'c';
    } else if (parameters != nullptr && g_variant_n_children(parameters) > 0) {
        // The first value names the change: "delete" or "insert", possibly
        // with a ":system" suffix for a change the user did not make.
        GVariant *detail = g_variant_get_child_value(parameters, 0);
        if (g_variant_is_of_type(detail, G_VARIANT_TYPE_STRING)) {
            const char *text = g_variant_get_string(detail, nullptr);
            if (g_str_has_prefix(text, "delete")) kind = 'd';
            if (g_str_has_prefix(text, "insert")) kind = 'i';
        }
        g_variant_unref(detail);
    }
    if (kind != 0 && isCounted(echo, sender)) echo->kinds.push_back(kind);
}

static bool reached(const PlatEditEcho *echo, int nDeletions, int nCaretMoves) {
    int deletions = 0, moves = 0;
    for (char kind : echo->kinds) {
        deletions += kind == 'd';
        moves += kind == 'c';
    }
    return deletions >= nDeletions && moves >= nCaretMoves;
}

static void drain() {
    while (g_main_context_iteration(gEcho.context, FALSE)) {
    }
}

PlatEditEcho *PlatEditEcho_Begin(int pid) {
    if (gEcho.current != nullptr) return nullptr;  // one at a time
    GDBusConnection *bus = connection();
    if (bus == nullptr) return nullptr;
    PlatEditEcho *echo = new PlatEditEcho();
    echo->generation = ++gEcho.generation;
    echo->pid = pid;
    gpointer tag = (gpointer)(uintptr_t)echo->generation;
    // Signals are dispatched in the context that is the thread's default
    // when subscribing.
    g_main_context_push_thread_default(gEcho.context);
    echo->textId = g_dbus_connection_signal_subscribe(bus, nullptr, kEventInterface, "TextChanged",
                                                      nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                      onSignal, tag, nullptr);
    echo->caretId = g_dbus_connection_signal_subscribe(
        bus, nullptr, kEventInterface, "TextCaretMoved", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        onSignal, tag, nullptr);
    g_main_context_pop_thread_default(gEcho.context);
    gEcho.current = echo;
    // The bus handles a connection's messages in order: once this answer
    // came, both match rules are in place.
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId",
        nullptr, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, kRequestTimeoutMs, nullptr, &error);
    if (reply != nullptr) g_variant_unref(reply);
    if (error != nullptr) {
        g_error_free(error);
        PlatEditEcho_End(&echo);
        return nullptr;
    }
    return echo;
}

int PlatEditEcho_Wait(PlatEditEcho *echo, int nDeletions, int nCaretMoves, double timeoutSeconds) {
    if (echo == nullptr || echo != gEcho.current) return 0;
    gint64 deadline = g_get_monotonic_time() + (gint64)(timeoutSeconds * 1e6);
    for (;;) {
        drain();
        if (reached(echo, nDeletions, nCaretMoves)) return 1;
        if (g_get_monotonic_time() >= deadline) return 0;
        g_usleep(kPollMicros);
    }
}

void PlatEditEcho_GetCounts(PlatEditEcho *echo, int *nDeletions, int *nInsertions,
                            int *nCaretMoves) {
    int d = 0, i = 0, c = 0;
    if (echo != nullptr) {
        for (char kind : echo->kinds) {
            d += kind == 'd';
            i += kind == 'i';
            c += kind == 'c';
        }
    }
    if (nDeletions != nullptr) *nDeletions = d;
    if (nInsertions != nullptr) *nInsertions = i;
    if (nCaretMoves != nullptr) *nCaretMoves = c;
}

void PlatEditEcho_End(PlatEditEcho **echo) {
    if (echo == nullptr || *echo == nullptr) return;
    PlatEditEcho *e = *echo;
    if (gEcho.bus != nullptr) {
        if (e->textId != 0) g_dbus_connection_signal_unsubscribe(gEcho.bus, e->textId);
        if (e->caretId != 0) g_dbus_connection_signal_unsubscribe(gEcho.bus, e->caretId);
    }
    if (gEcho.current == e) gEcho.current = nullptr;
    // Signals already queued are dropped by their generation.
    if (gEcho.context != nullptr) drain();
    delete e;
    *echo = nullptr;
}
