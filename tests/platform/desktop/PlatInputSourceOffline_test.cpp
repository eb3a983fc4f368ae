// PlatInputSource without a working input-method daemon: no daemon at all,
// an address nobody listens at, and a "daemon" that accepts the connection
// and never says a word. Each answers "not available" or "timed out" within
// its bound, and the calls on null handles fail without touching anything.
// Then a false daemon on a bus of the test's own gives answers of every
// wrong shape, which are refused without harm.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/desktop/PlatInputSource.h"
#include "tests/support/TestChild.h"

namespace {

// Keeps the daemon's published address out of reach: an empty config
// folder and no address in the environment.
class PlatInputSourceOffline : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder.path().empty());
        setenv("XDG_CONFIG_HOME", folder.path().c_str(), 1);
        unsetenv("IBUS_ADDRESS");
    }
    void TearDown() override { unsetenv("IBUS_ADDRESS"); }

    TestTempFolder folder;
};

TEST_F(PlatInputSourceOffline, NoDaemonIsNotAvailableAtOnce) {
    struct {
        const char *what;
        std::string address;  // IBUS_ADDRESS; empty: none published
    } const cases[] = {
        {"nothing published", ""},
        {"nobody listens", "unix:path=" + folder.file("no-daemon")},
        {"not an address", "nonsense"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.address.empty())
            unsetenv("IBUS_ADDRESS");
        else
            setenv("IBUS_ADDRESS", c.address.c_str(), 1);
        PlatInputBus *bus = reinterpret_cast<PlatInputBus *>(&folder);  // must be overwritten
        double start = TestNow();
        EXPECT_EQ(PlatInputSource_Connect(0, &bus), kPlatInputSourceNotAvailable);
        EXPECT_LT(TestNow() - start, 0.5);
        EXPECT_EQ(bus, nullptr);
    }
}

// A listening socket that nobody accepts from: the connection is made (the
// kernel queues it) and the greeting never comes back.
TEST_F(PlatInputSourceOffline, SilentDaemonTimesOutWithinTheBound) {
    std::string path = folder.file("silent");
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(bind(listener, (sockaddr *)&addr, sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    setenv("IBUS_ADDRESS", ("unix:path=" + path).c_str(), 1);

    PlatInputBus *bus = nullptr;
    double start = TestNow();
    EXPECT_EQ(PlatInputSource_Connect(300, &bus), kPlatInputSourceTimedOut);
    double took = TestNow() - start;
    EXPECT_GE(took, 0.25);
    EXPECT_LT(took, 1.5);  // the bound plus the grace for the cancellation
    EXPECT_EQ(bus, nullptr);
    close(listener);
}

TEST_F(PlatInputSourceOffline, NullHandlesFailWithoutEffect) {
    EXPECT_EQ(PlatInputSource_Connect(0, nullptr), kPlatInputSourceBadArgument);
    PlatInputSource_Disconnect(nullptr);
    PlatInputBus *none = nullptr;
    PlatInputSource_Disconnect(&none);
    EXPECT_EQ(PlatInputSource_IsConnected(nullptr), 0);
    EXPECT_EQ(PlatInputSource_Connection(nullptr), nullptr);

    std::vector<PlatInputSourceInfo> sources(1);
    EXPECT_EQ(PlatInputSource_List(nullptr, &sources), kPlatInputSourceBadArgument);
    EXPECT_TRUE(sources.empty());
    std::string name = "stale";
    EXPECT_EQ(PlatInputSource_GetCurrent(nullptr, &name), kPlatInputSourceBadArgument);
    EXPECT_EQ(name, "");
    EXPECT_EQ(PlatInputSource_Select(nullptr, "xkb:us::eng"), kPlatInputSourceBadArgument);
    PlatInputComponentInfo component;
    component.name = "org.tavix.test";
    component.engines.push_back({"engine", "", "", "", ""});
    EXPECT_EQ(PlatInputSource_Register(nullptr, component), kPlatInputSourceBadArgument);

    // Without a connection the completion comes before the call returns.
    int result = -1;
    PlatInputSource_SelectAsync(
        nullptr, "xkb:us::eng", [](void *data, int rc) { *(int *)data = rc; }, &result);
    EXPECT_EQ(result, kPlatInputSourceBadArgument);
}

// A false daemon: a D-Bus bus of our own (a real bus daemon) where this
// process owns the daemon's name and answers every method call with the
// answer set last. The answers are sent from GDBus's worker thread.
class FalseDaemon {
public:
    ~FalseDaemon() {
        if (m_connection != nullptr) {
            g_dbus_connection_remove_filter(m_connection, m_filter);
            g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
            g_object_unref(m_connection);
        }
        if (m_answer != nullptr) g_variant_unref(m_answer);
    }

    // Starts the bus in folder and takes the daemon's name on it; the
    // bus's address into *address.
    bool start(const TestTempFolder &folder, std::string *address) {
        if (!m_bus.start("/usr/bin/dbus-daemon", {"--session", "--nofork", "--print-address=1",
                                                  "--address=unix:path=" + folder.file("bus")}) ||
            !m_bus.readLine(address, 5.0, false))
            return false;
        m_connection = g_dbus_connection_new_for_address_sync(
            address->c_str(),
            (GDBusConnectionFlags)(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                   G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        if (m_connection == nullptr) return false;
        m_filter = g_dbus_connection_add_filter(m_connection, onMessage, this, nullptr);
        GVariant *owned = g_dbus_connection_call_sync(
            m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", g_variant_new("(su)", "org.freedesktop.IBus", 4u /* do not queue */),
            G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
        if (owned == nullptr) return false;
        guint32 result = 0;
        g_variant_get(owned, "(u)", &result);
        g_variant_unref(owned);
        return result == 1;  // primary owner
    }

    // Calls get a reply with this body (a tuple, text form), an error of
    // this name when errorName is set, or nothing when silent.
    void reply(const char *body) { set(g_variant_new_parsed(body), nullptr, false); }
    void fail(const char *errorName) { set(nullptr, errorName, false); }
    void beSilent() { set(nullptr, nullptr, true); }

private:
    void set(GVariant *answer, const char *errorName, bool silent) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_answer != nullptr) g_variant_unref(m_answer);
        m_answer = answer != nullptr ? g_variant_ref_sink(answer) : nullptr;
        m_errorName = errorName != nullptr ? errorName : "";
        m_silent = silent;
    }

    static GDBusMessage *onMessage(GDBusConnection *connection, GDBusMessage *message,
                                   gboolean incoming, gpointer data) {
        FalseDaemon *self = (FalseDaemon *)data;
        if (!incoming ||
            g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
            return message;
        GDBusMessage *answer = nullptr;
        {
            std::lock_guard<std::mutex> lock(self->m_mutex);
            if (self->m_silent) {
            } else if (!self->m_errorName.empty()) {
                answer = g_dbus_message_new_method_error_literal(message, self->m_errorName.c_str(),
                                                                 "refused by the test");
            } else {
                answer = g_dbus_message_new_method_reply(message);
                if (self->m_answer != nullptr) g_dbus_message_set_body(answer, self->m_answer);
            }
        }
        if (answer != nullptr) {
            g_dbus_connection_send_message(connection, answer, G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                           nullptr, nullptr);
            g_object_unref(answer);
        }
        g_object_unref(message);
        return nullptr;
    }

    TestChild m_bus;
    GDBusConnection *m_connection = nullptr;
    guint m_filter = 0;
    std::mutex m_mutex;            // guards the answer below
    GVariant *m_answer = nullptr;  // the reply body
    std::string m_errorName;       // else this error
    bool m_silent = false;         // else no answer at all
};

// An engine description in the daemon's form, with the fields a test
// changes.
std::string engineText(const char *typeName, const char *name, const char *tail) {
    return std::string("('") + typeName + "', @a{sv} {}, " + name +
           ", 'Long', 'Desc', 'en', 'GPL', 'someone', 'icon', 'us'" + tail + ")";
}

TEST_F(PlatInputSourceOffline, MisshapenAnswersAreRefused) {
    FalseDaemon daemon;
    std::string address;
    ASSERT_TRUE(daemon.start(folder, &address));
    setenv("IBUS_ADDRESS", address.c_str(), 1);
    PlatInputBus *bus = nullptr;
    ASSERT_EQ(PlatInputSource_Connect(0, &bus), kPlatInputSourceOk);

    const std::string good = engineText("IBusEngineDesc", "'good'", ", uint32 1");
    struct {
        const char *what;
        std::string body;  // the reply to each property read
        int rc;
    } const lists[] = {
        {"not a variant", "('text',)", kPlatInputSourceBadAnswer},
        {"not a list", "(<'text'>,)", kPlatInputSourceBadAnswer},
        {"list of strings", "(<[<'text'>]>,)", kPlatInputSourceBadAnswer},
        {"other type name", "(<[<" + engineText("IBusText", "'x'", "") + ">]>,)",
         kPlatInputSourceBadAnswer},
        {"too few fields", "(<[<('IBusEngineDesc', @a{sv} {}, 'x', 'Long')>]>,)",
         kPlatInputSourceBadAnswer},
        {"name not a string", "(<[<" + engineText("IBusEngineDesc", "uint32 7", "") + ">]>,)",
         kPlatInputSourceBadAnswer},
        {"empty name", "(<[<" + engineText("IBusEngineDesc", "''", "") + ">]>,)",
         kPlatInputSourceBadAnswer},
        {"variant nested too deep", "(<[<<<<<<" + good + ">>>>>>]>,)", kPlatInputSourceBadAnswer},
        {"variant field not a string",
         "(<[<" + engineText("IBusEngineDesc", "'x'", ", uint32 1, '', '', '', 7") + ">]>,)",
         kPlatInputSourceBadAnswer},
        {"one good among bad", "(<[<" + good + ">, <'text'>]>,)", kPlatInputSourceBadAnswer},
        {"shortest good form", "(<[<" + good + ">]>,)", kPlatInputSourceOk},
    };
    for (const auto &c : lists) {
        SCOPED_TRACE(c.what);
        daemon.reply(c.body.c_str());
        std::vector<PlatInputSourceInfo> sources;
        EXPECT_EQ(PlatInputSource_List(bus, &sources), c.rc);
        if (c.rc == kPlatInputSourceOk) {
            // Both lists (own and registered) answer the same engine: once.
            ASSERT_EQ(sources.size(), 1u);
            EXPECT_EQ(sources[0].name, "good");
            EXPECT_EQ(sources[0].longName, "Long");
            EXPECT_EQ(sources[0].layout, "us");
            EXPECT_EQ(sources[0].layoutVariant, "");
        } else {
            EXPECT_TRUE(sources.empty());
        }
    }

    // The selected engine: "none" only for the daemon's own refusal.
    struct {
        const char *what;
        const char *body;       // reply, when set
        const char *errorName;  // else this error
        int rc;
        const char *name;
    } const currents[] = {
        {"none selected", nullptr, "org.freedesktop.DBus.Error.Failed", kPlatInputSourceOk, ""},
        {"other error", nullptr, "org.freedesktop.DBus.Error.AccessDenied", kPlatInputSourceRefused,
         ""},
        {"a string", "(<'xkb:us::eng'>,)", nullptr, kPlatInputSourceBadAnswer, ""},
        {"wrong reply type", "('xkb:us::eng',)", nullptr, kPlatInputSourceBadAnswer, ""},
    };
    for (const auto &c : currents) {
        SCOPED_TRACE(c.what);
        if (c.body != nullptr)
            daemon.reply(c.body);
        else
            daemon.fail(c.errorName);
        std::string name = "stale";
        EXPECT_EQ(PlatInputSource_GetCurrent(bus, &name), c.rc);
        EXPECT_EQ(name, c.name);
    }
    daemon.reply(("(<<" + good + ">>,)").c_str());
    std::string name;
    EXPECT_EQ(PlatInputSource_GetCurrent(bus, &name), kPlatInputSourceOk);
    EXPECT_EQ(name, "good");

    // A selection answered with something other than nothing.
    daemon.reply("('done',)");
    EXPECT_EQ(PlatInputSource_Select(bus, "good"), kPlatInputSourceBadAnswer);
    // And one never answered: bounded by the request time-out.
    daemon.beSilent();
    double start = TestNow();
    EXPECT_EQ(PlatInputSource_Select(bus, "good"), kPlatInputSourceTimedOut);
    double took = TestNow() - start;
    EXPECT_GE(took, kPlatInputSourceCallTimeoutMs / 1000.0 - 0.1);
    EXPECT_LT(took, kPlatInputSourceCallTimeoutMs / 1000.0 + 1.5);
    EXPECT_TRUE(PlatInputSource_IsConnected(bus));
    PlatInputSource_Disconnect(&bus);
}

}  // namespace
