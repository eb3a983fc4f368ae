/*
 * Counts method calls on the accessibility bus by sender and member, and adds them up per process
 * when asked. start() finds the bus's address, opens one connection for questions and a second
 * that becomes the monitor; from then on GDBus's worker thread hands the monitor's messages to the
 * filter, which calls count(). callsBy() runs on the caller's thread, copies the counts and turns
 * each sender into a pid over the first connection. The mutex guards the counts, which both
 * threads touch; the cache of pids is used by callsBy() alone and has no lock.
 */
#include "tests/desktop/DeskBusCalls.h"

#include <gio/gio.h>

#include <cstdlib>

#include "tests/support/TestChild.h"

namespace {

// The address of the accessibility bus, "" when there is none.
std::string a11yBusAddress() {
    // A variable that is set and not empty wins, and the session bus is then not asked at all.
    const char *fixed = getenv("AT_SPI_BUS_ADDRESS");
    if (fixed != nullptr && *fixed != '\0') return fixed;
    GError *error = nullptr;
    GDBusConnection *session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (session == nullptr) {
        g_clear_error(&error);
        return "";
    }
    std::string address;
    GVariant *reply = g_dbus_connection_call_sync(
        session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr,
        G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply != nullptr) {
        // The "&s" pointer lies inside reply, so the address is copied out before the reply is
        // released.
        const char *value = nullptr;
        g_variant_get(reply, "(&s)", &value);
        address = value != nullptr ? value : "";
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    g_object_unref(session);
    return address;
}

// Opens a new connection at each call, where g_bus_get_sync would share one: the monitor needs a
// connection to itself. The caller owns the result, and *why is written only on failure.
GDBusConnection *connectTo(const std::string &address, std::string *why) {
    GError *error = nullptr;
    GDBusConnection *connection = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        (GDBusConnectionFlags)(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (connection == nullptr) *why = error != nullptr ? error->message : "cannot connect";
    g_clear_error(&error);
    return connection;
}

// Runs on GDBus's worker thread for every message the monitor receives.
// Method calls and signals are counted or dropped here: a monitor must
// never answer, and GDBus would answer a method call it cannot dispatch.
GDBusMessage *onMessage(GDBusConnection *, GDBusMessage *message, gboolean incoming,
                        gpointer self) {
    if (!incoming) return message;
    GDBusMessageType type = g_dbus_message_get_message_type(message);
    if (type == G_DBUS_MESSAGE_TYPE_METHOD_CALL) {
        ((DeskBusCalls *)self)
            ->count(g_dbus_message_get_sender(message), g_dbus_message_get_member(message));
    }
    if (type == G_DBUS_MESSAGE_TYPE_METHOD_CALL || type == G_DBUS_MESSAGE_TYPE_SIGNAL) {
        // Returning null swallows the message. The filter owns it at this point, so it must drop
        // the reference itself.
        g_object_unref(message);
        return nullptr;
    }
    return message;  // the reply to our own BecomeMonitor
}

}  // namespace

bool DeskStartOnBus(TestChild &child, const std::string &program,
                    const std::vector<std::string> &args) {
    const char *old = getenv("XDG_RUNTIME_DIR");
    const std::string saved = old != nullptr ? old : "";
    // The child inherits this process's environment, so the variable is changed here just for the
    // start. Nothing can be made below /dev/null, which is not a folder.
    setenv("XDG_RUNTIME_DIR", "/dev/null/no-runtime", 1);
    bool ok = child.start(program, args);
    // A variable that was unset is removed again, not left as an empty string.
    if (old != nullptr) {
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    } else {
        unsetenv("XDG_RUNTIME_DIR");
    }
    return ok;
}

DeskBusCalls::~DeskBusCalls() {
    if (m_monitor != nullptr) {
        g_dbus_connection_remove_filter(m_monitor, m_filter);
        g_dbus_connection_close_sync(m_monitor, nullptr, nullptr);
        g_object_unref(m_monitor);
    }
    if (m_asker != nullptr) g_object_unref(m_asker);
}

bool DeskBusCalls::start() {
    const std::string address = a11yBusAddress();
    if (address.empty()) {
        m_error = "no accessibility bus";
        return false;
    }
    m_asker = connectTo(address, &m_error);
    m_monitor = m_asker != nullptr ? connectTo(address, &m_error) : nullptr;
    if (m_monitor == nullptr) return false;
    // The filter is in place before BecomeMonitor is sent, so the first calls the monitor receives
    // are counted. When a later step fails, the destructor releases both connections.
    m_filter = g_dbus_connection_add_filter(m_monitor, onMessage, this, nullptr);
    // "^as" reads a NULL-terminated array.
    const char *rules[] = {"type='method_call'", nullptr};
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(
        m_monitor, "org.freedesktop.DBus", "/org/freedesktop/DBus",
        "org.freedesktop.DBus.Monitoring", "BecomeMonitor", g_variant_new("(^asu)", rules, 0u),
        nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply == nullptr) {
        m_error = std::string("the bus refuses a monitor: ") +
                  (error != nullptr ? error->message : "no reason given");
        g_clear_error(&error);
        return false;
    }
    g_variant_unref(reply);
    return true;
}

void DeskBusCalls::reset() {
    std::lock_guard<std::mutex> lock(m_mu);
    m_counts.clear();
}

// Two GetState calls from ":1.7" leave m_counts[":1.7"]["GetState"] at 2, since a new entry starts
// at 0. A message without a sender cannot be tied to a process and is left out.
void DeskBusCalls::count(const char *sender, const char *member) {
    if (sender == nullptr) return;
    std::lock_guard<std::mutex> lock(m_mu);
    m_counts[sender][member != nullptr ? member : ""]++;
}

// Asks the bus once per sender and keeps the answer, a failure as 0. The question goes over
// m_asker, because a connection that has become a monitor may no longer send.
pid_t DeskBusCalls::pidOf(const std::string &sender) {
    auto known = m_pids.find(sender);
    if (known != m_pids.end()) return known->second;
    pid_t pid = 0;
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(
        m_asker, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", sender.c_str()), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply != nullptr) {
        guint32 value = 0;
        g_variant_get(reply, "(u)", &value);
        pid = (pid_t)value;
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    // A connection that has gone cannot be named now, nor later.
    m_pids[sender] = pid;
    return pid;
}

long DeskBusCalls::callsBy(pid_t pid, std::map<std::string, long> *byMember) {
    std::map<std::string, std::map<std::string, long>> counts;
    {
        // The lock is held for the copy only: pidOf() may wait up to five seconds for each new
        // sender, and the monitor's thread must be able to go on counting meanwhile.
        std::lock_guard<std::mutex> lock(m_mu);
        counts = m_counts;
    }
    if (byMember != nullptr) byMember->clear();
    long total = 0;
    for (const auto &sender : counts) {
        // One process may hold several connections, so their counts are added: 3 calls from one
        // and 2 from another give 5.
        if (m_asker == nullptr || pidOf(sender.first) != pid) continue;
        for (const auto &member : sender.second) {
            total += member.second;
            if (byMember != nullptr) (*byMember)[member.first] += member.second;
        }
    }
    return total;
}
