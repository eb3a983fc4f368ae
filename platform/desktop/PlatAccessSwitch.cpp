// PlatAccessSwitch over GDBus: the standard property calls on the launcher's
// object, each on a private connection's default timeout replaced by ours.
#include "platform/desktop/PlatAccessSwitch.h"

#include <gio/gio.h>

static const char kLauncher[] = "org.a11y.Bus";
static const char kObject[] = "/org/a11y/bus";
static const char kStatus[] = "org.a11y.Status";
static const char kProperty[] = "IsEnabled";

// The session bus (a new reference), null when there is none.
static GDBusConnection *sessionBus() {
    GError *error = nullptr;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (error != nullptr) g_error_free(error);
    return bus;
}

// The switch as the launcher reports it: 1 on, 0 off, -1 unknown.
static int readSwitch(GDBusConnection *bus) {
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_sync(
        bus, kLauncher, kObject, "org.freedesktop.DBus.Properties", "Get",
        g_variant_new("(ss)", kStatus, kProperty), G_VARIANT_TYPE("(v)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kPlatAccessSwitchTimeoutMs, nullptr, &error);
    int on = -1;
    if (reply != nullptr) {
        GVariant *value = nullptr;
        g_variant_get(reply, "(v)", &value);
        if (value != nullptr && g_variant_is_of_type(value, G_VARIANT_TYPE_BOOLEAN))
            on = g_variant_get_boolean(value) ? 1 : 0;
        if (value != nullptr) g_variant_unref(value);
        g_variant_unref(reply);
    }
    if (error != nullptr) g_error_free(error);
    return on;
}

int PlatAccessSwitch_IsOn() {
    GDBusConnection *bus = sessionBus();
    if (bus == nullptr) return 0;
    int on = readSwitch(bus);
    g_object_unref(bus);
    return on == 1 ? 1 : 0;
}

int PlatAccessSwitch_TurnOn() {
    GDBusConnection *bus = sessionBus();
    if (bus == nullptr) return 0;
    int on = readSwitch(bus);
    if (on == 0) {
        // Only when it is off: a set emits the property's change, on which
        // some toolkits rebuild their accessible trees.
        GError *error = nullptr;
        GVariant *reply = g_dbus_connection_call_sync(
            bus, kLauncher, kObject, "org.freedesktop.DBus.Properties", "Set",
            g_variant_new("(ssv)", kStatus, kProperty, g_variant_new_boolean(TRUE)), nullptr,
            G_DBUS_CALL_FLAGS_NO_AUTO_START, kPlatAccessSwitchTimeoutMs, nullptr, &error);
        if (reply != nullptr) g_variant_unref(reply);
        if (error != nullptr) g_error_free(error);
        on = readSwitch(bus);
    }
    g_object_unref(bus);
    return on == 1 ? 1 : 0;
}
