// PlatInputSource over a private GDBus connection to the IBus daemon, with
// libibus for the daemon's address and for the serialized component.
//
// Waiting: a request started with a GLib asynchronous call completes on the
// main context that was the thread's default one when it started. Requests
// that answer before their call returns start with the connection's own
// context pushed as the thread's default and then run only that context
// until the answer or the deadline; the caller's contexts, and whatever
// else is attached to them, do not run meanwhile. At the deadline the
// request is cancelled and given a short grace to report that; a request
// that reports nothing even then is left to finish on its own (its record
// is freed by whichever side lets go last).
//
// The daemon's answers, as this module reads them:
//   Properties.Get(Engines)      (v) holding av, each v an engine description:
//                                the engines of the daemon's own folders
//   Properties.Get(ActiveEngines) the same for the engines registered at run
//                                time (while their connections last)
//   Properties.Get(GlobalEngine) (v) holding v (possibly nested) of one
//                                description; an error "Failed" when the
//                                daemon has no engine selected
//   SetGlobalEngine(s)           ()
//   RegisterComponent(v)         ()
//   signal GlobalEngineChanged   (s) the name of the engine now selected
// An engine description is a tuple whose fields are read by position:
//   0 type name "IBusEngineDesc" (s)   1 attachments (a{sv})
//   2 name (s)   3 long name (s)   4 description (s)   5 language (s)
//   6 license (s)   7 author (s)   8 icon (s)   9 layout (s)
//   10 rank (u)   11 hot keys (s)   12 symbol (s)   13 setup (s)
//   14 layout variant (s), further fields not read.
#include "platform/desktop/PlatInputSource.h"

#include <gio/gio.h>
#include <ibus.h>

#include <cstring>
#include <set>

struct PlatInputBus {
    GMainContext *context;        // ours: runs only inside our waiting calls
    GDBusConnection *connection;  // one reference, ours
    bool registered;              // a component was registered over it
    std::set<unsigned> watches;   // ids of the watches that have not ended
    gulong closedHandler;         // the loss watch's signal handler, 0 for none
};

namespace {

constexpr const char *kService = "org.freedesktop.IBus";
constexpr const char *kPath = "/org/freedesktop/IBus";
constexpr const char *kInterface = "org.freedesktop.IBus";
constexpr const char *kProperties = "org.freedesktop.DBus.Properties";
// Milliseconds a cancelled request has to report its cancellation.
constexpr int kCancelGraceMs = 500;
// Iterations of our context after closing, for what the closing queued.
constexpr int kMaxDrainIterations = 64;
// Variants inside variants unwrapped before an answer counts as malformed.
constexpr int kMaxVariantDepth = 4;
// The fields of an engine description (see the file header).
constexpr gsize kDescName = 2;
constexpr gsize kDescLongName = 3;
constexpr gsize kDescLanguage = 5;
constexpr gsize kDescLayout = 9;
constexpr gsize kDescLayoutVariant = 14;
constexpr gsize kDescMinFields = 10;

// One request in flight: shared by the waiting caller and the completion
// callback; the last of the two frees it.
struct Pending {
    int refs = 2;
    bool done = false;
    GAsyncResult *result = nullptr;  // one reference, once done
    GCancellable *cancellable = g_cancellable_new();
};

void release(Pending *pending) {
    if (--pending->refs > 0) return;
    if (pending->result != nullptr) g_object_unref(pending->result);
    g_object_unref(pending->cancellable);
    delete pending;
}

void onReady(GObject *, GAsyncResult *result, gpointer data) {
    Pending *pending = (Pending *)data;
    pending->result = (GAsyncResult *)g_object_ref(result);
    pending->done = true;
    release(pending);
}

gboolean wakeOnly(gpointer) { return G_SOURCE_REMOVE; }

// Runs context until *done or the monotonic deadline (microseconds).
void runUntil(GMainContext *context, const bool *done, gint64 deadlineUs) {
    while (!*done) {
        gint64 now = g_get_monotonic_time();
        if (now >= deadlineUs) return;
        // A timer on the context ends a blocking iteration at the deadline.
        GSource *timer = g_timeout_source_new((guint)((deadlineUs - now + 999) / 1000));
        g_source_set_callback(timer, wakeOnly, nullptr, nullptr);
        g_source_attach(timer, context);
        g_main_context_iteration(context, TRUE);
        g_source_destroy(timer);
        g_source_unref(timer);
    }
}

// Starts a request with `context` as the thread's default (so that it
// completes there) and waits for it up to timeoutMs; cancels it at the
// deadline. Returns the pending record (the caller releases it); done is
// false when it did not report even after the cancellation.
template <typename Start>
Pending *startAndWait(GMainContext *context, int timeoutMs, Start start) {
    Pending *pending = new Pending;
    g_main_context_push_thread_default(context);
    start(pending->cancellable, pending);
    gint64 deadline = g_get_monotonic_time() + (gint64)timeoutMs * 1000;
    runUntil(context, &pending->done, deadline);
    if (!pending->done) {
        g_cancellable_cancel(pending->cancellable);
        runUntil(context, &pending->done, g_get_monotonic_time() + (gint64)kCancelGraceMs * 1000);
    }
    g_main_context_pop_thread_default(context);
    return pending;
}

// The result of a failed request. `expired` when our own deadline cancelled
// it.
int rcOfError(const GError *error, bool expired) {
    if (expired || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT) ||
        g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT))
        return kPlatInputSourceTimedOut;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CLOSED)) return kPlatInputSourceClosed;
    // The reply did not have the type asked for.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_INVALID_ARGUMENT))
        return kPlatInputSourceBadAnswer;
    if (g_dbus_error_is_remote_error(error)) return kPlatInputSourceRefused;
    return kPlatInputSourceClosed;
}

// Calls a method of the daemon and waits for its reply of replyType.
// Takes a floating `parameters`. On success *reply holds the reply.
int callAndWaitAt(PlatInputBus *bus, const char *service, const char *path, const char *interface,
                  const char *method, GVariant *parameters, const GVariantType *replyType,
                  GVariant **reply, GError **remoteError) {
    *reply = nullptr;
    if (g_dbus_connection_is_closed(bus->connection)) {
        if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
        return kPlatInputSourceClosed;
    }
    Pending *pending = startAndWait(
        bus->context, kPlatInputSourceCallTimeoutMs, [&](GCancellable *cancel, Pending *p) {
            g_dbus_connection_call(bus->connection, service, path, interface, method, parameters,
                                   replyType, G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                   kPlatInputSourceCallTimeoutMs, cancel, onReady, p);
        });
    int rc = kPlatInputSourceTimedOut;
    if (pending->done) {
        GError *error = nullptr;
        *reply = g_dbus_connection_call_finish(bus->connection, pending->result, &error);
        if (*reply != nullptr) {
            rc = kPlatInputSourceOk;
        } else {
            rc = rcOfError(error, g_cancellable_is_cancelled(pending->cancellable));
            if (remoteError != nullptr && rc == kPlatInputSourceRefused)
                *remoteError = error;
            else
                g_error_free(error);
        }
    }
    release(pending);
    return rc;
}

int callAndWait(PlatInputBus *bus, const char *interface, const char *method, GVariant *parameters,
                const GVariantType *replyType, GVariant **reply, GError **remoteError = nullptr) {
    return callAndWaitAt(bus, kService, kPath, interface, method, parameters, replyType, reply,
                         remoteError);
}

// A name we send: present, not too long, UTF-8.
bool validName(const char *name) {
    if (name == nullptr || name[0] == '\0') return false;
    size_t nBytes = strnlen(name, kPlatInputSourceMaxNameBytes + 1);
    return nBytes <= (size_t)kPlatInputSourceMaxNameBytes && g_utf8_validate(name, -1, nullptr);
}

bool validText(const std::string &text) {
    return memchr(text.data(), '\0', text.size()) == nullptr &&
           g_utf8_validate(text.data(), (gssize)text.size(), nullptr);
}

// Unwraps variants inside variants; a new reference to the innermost value,
// null when nesting is deeper than we accept.
GVariant *unwrap(GVariant *value) {
    GVariant *inner = g_variant_ref(value);
    for (int depth = 0; g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT); depth++) {
        if (depth >= kMaxVariantDepth) {
            g_variant_unref(inner);
            return nullptr;
        }
        GVariant *next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    return inner;
}

// The string field `index` of a tuple into *out; false when it is not one.
bool stringField(GVariant *tuple, gsize index, std::string *out) {
    GVariant *child = g_variant_get_child_value(tuple, index);
    bool ok = g_variant_is_of_type(child, G_VARIANT_TYPE_STRING);
    if (ok) *out = g_variant_get_string(child, nullptr);
    g_variant_unref(child);
    return ok;
}

// Reads one engine description (see the file header).
bool parseEngine(GVariant *value, PlatInputSourceInfo *info) {
    GVariant *desc = unwrap(value);
    if (desc == nullptr) return false;
    std::string typeName;
    bool ok = g_variant_is_of_type(desc, G_VARIANT_TYPE_TUPLE) &&
              g_variant_n_children(desc) >= kDescMinFields && stringField(desc, 0, &typeName) &&
              typeName == "IBusEngineDesc" && stringField(desc, kDescName, &info->name) &&
              !info->name.empty() && stringField(desc, kDescLongName, &info->longName) &&
              stringField(desc, kDescLanguage, &info->language) &&
              stringField(desc, kDescLayout, &info->layout);
    info->layoutVariant.clear();
    if (ok && g_variant_n_children(desc) > kDescLayoutVariant)
        ok = stringField(desc, kDescLayoutVariant, &info->layoutVariant);
    g_variant_unref(desc);
    return ok;
}

// Reads a property of the daemon; *value is the property's value unwrapped.
int getProperty(PlatInputBus *bus, const char *property, GVariant **value,
                GError **remoteError = nullptr) {
    *value = nullptr;
    GVariant *reply = nullptr;
    int rc = callAndWait(bus, kProperties, "Get", g_variant_new("(ss)", kInterface, property),
                         G_VARIANT_TYPE("(v)"), &reply, remoteError);
    if (rc != kPlatInputSourceOk) return rc;
    GVariant *boxed = g_variant_get_child_value(reply, 0);
    *value = unwrap(boxed);
    g_variant_unref(boxed);
    g_variant_unref(reply);
    return *value != nullptr ? kPlatInputSourceOk : kPlatInputSourceBadAnswer;
}

// Appends the engines of the property `property` (a list of engine
// descriptions) to *sources, leaving out names already there.
int appendEngines(PlatInputBus *bus, const char *property,
                  std::vector<PlatInputSourceInfo> *sources) {
    GVariant *engines = nullptr;
    int rc = getProperty(bus, property, &engines);
    if (rc != kPlatInputSourceOk) return rc;
    if (!g_variant_is_of_type(engines, G_VARIANT_TYPE("av"))) {
        g_variant_unref(engines);
        return kPlatInputSourceBadAnswer;
    }
    std::set<std::string> known;
    for (const PlatInputSourceInfo &source : *sources) known.insert(source.name);
    gsize nEngines = g_variant_n_children(engines);
    for (gsize i = 0; i < nEngines && rc == kPlatInputSourceOk; i++) {
        GVariant *item = g_variant_get_child_value(engines, i);
        PlatInputSourceInfo info;
        if (!parseEngine(item, &info))
            rc = kPlatInputSourceBadAnswer;
        else if (known.insert(info.name).second)
            sources->push_back(std::move(info));
        g_variant_unref(item);
    }
    g_variant_unref(engines);
    return rc;
}

// One watch of the session's selection.
struct Watch {
    PlatInputSourceChangedFn changed;
    void *userData;
};

void freeWatch(gpointer data) { delete (Watch *)data; }

void onEngineChanged(GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
                     GVariant *parameters, gpointer data) {
    // Only the daemon's own signal of the expected shape.
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) return;
    const gchar *name = nullptr;
    g_variant_get(parameters, "(&s)", &name);
    Watch *watch = (Watch *)data;
    watch->changed(watch->userData, name);
}

// The completion of PlatInputSource_SelectAsync.
struct SelectCall {
    GDBusConnection *connection;  // one reference for the call
    PlatInputSourceDoneFn done;
    void *userData;
};

void onSelected(GObject *, GAsyncResult *result, gpointer data) {
    SelectCall *call = (SelectCall *)data;
    GError *error = nullptr;
    GVariant *reply = g_dbus_connection_call_finish(call->connection, result, &error);
    int rc = kPlatInputSourceOk;
    if (reply != nullptr) {
        g_variant_unref(reply);
    } else {
        rc = rcOfError(error, false);
        g_error_free(error);
    }
    g_object_unref(call->connection);
    PlatInputSourceDoneFn done = call->done;
    void *userData = call->userData;
    delete call;
    done(userData, rc);
}

}  // namespace

int PlatInputSource_Connect(int timeoutMs, PlatInputBus **bus) {
    if (bus == nullptr) return kPlatInputSourceBadArgument;
    *bus = nullptr;
    if (timeoutMs <= 0) timeoutMs = kPlatInputSourceConnectTimeoutMs;
    // The address the daemon published, when the daemon it names still runs.
    const gchar *published = ibus_get_address();
    if (published == nullptr) return kPlatInputSourceNotAvailable;
    gchar *address = g_strdup(published);
    GMainContext *context = g_main_context_new();
    // The connection is made while the thread's default context is the
    // current one, so that it reports its loss ("closed") there, where the
    // program serves GLib; only its start-up is waited for on our context.
    GDBusConnection *connection = (GDBusConnection *)g_object_new(
        G_TYPE_DBUS_CONNECTION, "address", address, "flags",
        (GDBusConnectionFlags)(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                               G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr);
    Pending *pending = startAndWait(context, timeoutMs, [&](GCancellable *cancel, Pending *p) {
        g_async_initable_init_async(G_ASYNC_INITABLE(connection), G_PRIORITY_DEFAULT, cancel,
                                    onReady, p);
    });
    g_free(address);
    int rc = kPlatInputSourceTimedOut;
    bool made = false;
    if (pending->done) {
        GError *error = nullptr;
        made = g_async_initable_init_finish(G_ASYNC_INITABLE(connection), pending->result, &error);
        if (!made) {
            bool expired = g_cancellable_is_cancelled(pending->cancellable);
            rc = expired ? kPlatInputSourceTimedOut : kPlatInputSourceNotAvailable;
            g_error_free(error);
        }
    }
    release(pending);
    if (!made) {
        g_object_unref(connection);
        g_main_context_unref(context);
        return rc;
    }
    g_dbus_connection_set_exit_on_close(connection, FALSE);
    *bus = new PlatInputBus{context, connection, false, {}, 0};
    return kPlatInputSourceOk;
}

void PlatInputSource_Disconnect(PlatInputBus **bus) {
    if (bus == nullptr || *bus == nullptr) return;
    PlatInputBus *b = *bus;
    *bus = nullptr;
    // Our own closing is no loss to report.
    if (b->closedHandler != 0) g_signal_handler_disconnect(b->connection, b->closedHandler);
    // Closing flushes what is queued and ends the connection; the daemon
    // drops what was registered over it.
    Pending *pending = startAndWait(b->context, kCancelGraceMs, [&](GCancellable *, Pending *p) {
        g_dbus_connection_close(b->connection, nullptr, onReady, p);
    });
    release(pending);
    g_object_unref(b->connection);
    // Let what the closing queued on our context run before it goes.
    for (int i = 0; i < kMaxDrainIterations && g_main_context_iteration(b->context, FALSE); i++) {
    }
    g_main_context_unref(b->context);
    delete b;
}

namespace {

struct ClosedWatch {
    PlatInputSourceClosedFn closed;
    void *userData;
};

// A connection closes once, so this runs once.
void onClosed(GDBusConnection *, gboolean, GError *, gpointer data) {
    ClosedWatch *watch = (ClosedWatch *)data;
    watch->closed(watch->userData);
}

void freeClosedWatch(gpointer data, GClosure *) { delete (ClosedWatch *)data; }

}  // namespace

int PlatInputSource_WatchClosed(PlatInputBus *bus, PlatInputSourceClosedFn closed, void *userData) {
    if (bus == nullptr || closed == nullptr || bus->closedHandler != 0 ||
        g_dbus_connection_is_closed(bus->connection))
        return 0;
    bus->closedHandler =
        g_signal_connect_data(bus->connection, "closed", G_CALLBACK(onClosed),
                              new ClosedWatch{closed, userData}, freeClosedWatch, (GConnectFlags)0);
    return bus->closedHandler != 0 ? 1 : 0;
}

int PlatInputSource_IsConnected(PlatInputBus *bus) {
    return bus != nullptr && !g_dbus_connection_is_closed(bus->connection);
}

int PlatInputSource_List(PlatInputBus *bus, std::vector<PlatInputSourceInfo> *sources) {
    if (sources != nullptr) sources->clear();
    if (bus == nullptr || sources == nullptr) return kPlatInputSourceBadArgument;
    // The daemon's own engines, then those registered at run time that it
    // does not know from its own folders.
    int rc = appendEngines(bus, "Engines", sources);
    if (rc == kPlatInputSourceOk) rc = appendEngines(bus, "ActiveEngines", sources);
    if (rc != kPlatInputSourceOk) sources->clear();
    return rc;
}

int PlatInputSource_GetCurrent(PlatInputBus *bus, std::string *name) {
    if (name != nullptr) name->clear();
    if (bus == nullptr || name == nullptr) return kPlatInputSourceBadArgument;
    GVariant *engine = nullptr;
    GError *remoteError = nullptr;
    int rc = getProperty(bus, "GlobalEngine", &engine, &remoteError);
    if (rc == kPlatInputSourceRefused) {
        // The daemon refuses to read the property while no engine is
        // selected.
        gchar *remoteName = g_dbus_error_get_remote_error(remoteError);
        if (remoteName != nullptr && strcmp(remoteName, "org.freedesktop.DBus.Error.Failed") == 0)
            rc = kPlatInputSourceOk;
        g_free(remoteName);
        g_error_free(remoteError);
        return rc;
    }
    if (rc != kPlatInputSourceOk) return rc;
    PlatInputSourceInfo info;
    if (parseEngine(engine, &info))
        *name = info.name;
    else
        rc = kPlatInputSourceBadAnswer;
    g_variant_unref(engine);
    return rc;
}

int PlatInputSource_Select(PlatInputBus *bus, const char *name) {
    if (bus == nullptr || !validName(name)) return kPlatInputSourceBadArgument;
    if (bus->registered) return kPlatInputSourceWouldBlock;
    GVariant *reply = nullptr;
    int rc = callAndWait(bus, kInterface, "SetGlobalEngine", g_variant_new("(s)", name),
                         G_VARIANT_TYPE_UNIT, &reply);
    if (reply != nullptr) g_variant_unref(reply);
    return rc;
}

void PlatInputSource_SelectAsync(PlatInputBus *bus, const char *name, PlatInputSourceDoneFn done,
                                 void *userData) {
    if (done == nullptr) return;
    if (bus == nullptr || !validName(name)) {
        done(userData, kPlatInputSourceBadArgument);
        return;
    }
    if (g_dbus_connection_is_closed(bus->connection)) {
        done(userData, kPlatInputSourceClosed);
        return;
    }
    SelectCall *call =
        new SelectCall{(GDBusConnection *)g_object_ref(bus->connection), done, userData};
    g_dbus_connection_call(bus->connection, kService, kPath, kInterface, "SetGlobalEngine",
                           g_variant_new("(s)", name), G_VARIANT_TYPE_UNIT,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, kPlatInputSourceCallTimeoutMs, nullptr,
                           onSelected, call);
}

unsigned PlatInputSource_Watch(PlatInputBus *bus, PlatInputSourceChangedFn changed,
                               void *userData) {
    if (bus == nullptr || changed == nullptr || g_dbus_connection_is_closed(bus->connection))
        return 0;
    unsigned id = g_dbus_connection_signal_subscribe(
        bus->connection, kService, kInterface, "GlobalEngineChanged", kPath, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, onEngineChanged, new Watch{changed, userData}, freeWatch);
    if (id != 0) bus->watches.insert(id);
    return id;
}

void PlatInputSource_Unwatch(PlatInputBus *bus, unsigned watchId) {
    // GDBus warns about ids it does not know.
    if (bus == nullptr || bus->watches.erase(watchId) == 0) return;
    g_dbus_connection_signal_unsubscribe(bus->connection, watchId);
}

int PlatInputSource_Register(PlatInputBus *bus, const PlatInputComponentInfo &component) {
    if (bus == nullptr || !validName(component.name.c_str()) ||
        component.name.size() != strlen(component.name.c_str()) || component.engines.empty() ||
        !validText(component.description) || !validText(component.version) ||
        !validText(component.exec))
        return kPlatInputSourceBadArgument;
    for (const PlatInputSourceInfo &engine : component.engines) {
        if (!validName(engine.name.c_str()) || engine.name.size() != strlen(engine.name.c_str()) ||
            !validText(engine.longName) || !validText(engine.language) ||
            !validText(engine.layout) || !validText(engine.layoutVariant))
            return kPlatInputSourceBadArgument;
    }
    IBusComponent *described = ibus_component_new_varargs(
        "name", component.name.c_str(), "description", component.description.c_str(), "version",
        component.version.c_str(), "command-line", component.exec.c_str(), "license", "", "author",
        "", "homepage", "", "textdomain", "", nullptr);
    g_object_ref_sink(described);
    for (const PlatInputSourceInfo &engine : component.engines) {
        // The component takes the description's floating reference.
        ibus_component_add_engine(
            described,
            ibus_engine_desc_new_varargs(
                "name", engine.name.c_str(), "longname",
                (engine.longName.empty() ? engine.name : engine.longName).c_str(), "description",
                engine.longName.c_str(), "language", engine.language.c_str(), "layout",
                (engine.layout.empty() ? "default" : engine.layout.c_str()), "layout-variant",
                engine.layoutVariant.c_str(), "license", "", "author", "", "icon", "", nullptr));
    }
    GVariant *serialized = ibus_serializable_serialize(IBUS_SERIALIZABLE(described));
    g_object_unref(described);
    GVariant *reply = nullptr;
    int rc = callAndWait(bus, kInterface, "RegisterComponent", g_variant_new("(v)", serialized),
                         G_VARIANT_TYPE_UNIT, &reply);
    if (reply != nullptr) g_variant_unref(reply);
    if (rc == kPlatInputSourceOk) bus->registered = true;
    return rc;
}

int PlatInputSource_ServeComponent(PlatInputBus *bus, const char *componentName) {
    if (bus == nullptr || componentName == nullptr || !validName(componentName))
        return kPlatInputSourceBadArgument;
    GVariant *reply = nullptr;
    // Flags 0: the name is ours only while nobody else holds it.
    int rc = callAndWaitAt(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", componentName, 0u), G_VARIANT_TYPE("(u)"), &reply, nullptr);
    if (reply != nullptr) {
        guint32 result = 0;
        g_variant_get(reply, "(u)", &result);
        g_variant_unref(reply);
        // 1: now the primary owner; 4: already ours.
        if (result != 1 && result != 4) rc = kPlatInputSourceRefused;
    }
    return rc;
}

GDBusConnection *PlatInputSource_Connection(PlatInputBus *bus) {
    return bus != nullptr ? bus->connection : nullptr;
}
