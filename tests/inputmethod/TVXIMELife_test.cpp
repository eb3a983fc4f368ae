// TVXIME's life as a real process on the headless desktop with the
// input-method daemon: it registers an engine the daemon's own selection
// tool accepts, it ends promptly on SIGTERM and SIGINT (giving the session's
// previous input source back) and when the daemon goes away, it leaves no
// port behind, and the copy the main program's selector started ends with
// the selector.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/IMSL.h"
#include "host/imlink/IMCS.h"
#include "host/imlink/IMLinkFormat.h"
#include "platform/PlatLaunch.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatInputSource.h"
#include "platform/desktop/PlatLayout.h"
#include "tests/desktop/DeskWait.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"

namespace {

constexpr const char *kEngine = "tavix";
constexpr const char *kUsKeyboard = "xkb:us::eng";
// How long the program may take to end once asked, or once the daemon went.
constexpr double kEndSeconds = 1.0;

std::string currentOf(PlatInputBus *bus) {
    std::string name;
    int rc = PlatInputSource_GetCurrent(bus, &name);
    return rc == kPlatInputSourceOk ? name : "<rc " + std::to_string(rc) + ">";
}

// Our engine as the daemon lists it; false when it is not listed.
bool listedEngine(PlatInputBus *bus, PlatInputSourceInfo *engine) {
    std::vector<PlatInputSourceInfo> sources;
    if (PlatInputSource_List(bus, &sources) != kPlatInputSourceOk) return false;
    for (const PlatInputSourceInfo &source : sources) {
        if (source.name != kEngine) continue;
        if (engine != nullptr) *engine = source;
        return true;
    }
    return false;
}

// The pid of the input-method daemon, asked of the session bus.
int daemonPid() {
    GDBusConnection *session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (session == nullptr) return 0;
    GVariant *reply = g_dbus_connection_call_sync(
        session, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "GetConnectionUnixProcessID", g_variant_new("(s)", "org.freedesktop.IBus"),
        G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    guint32 pid = 0;
    if (reply != nullptr) {
        g_variant_get(reply, "(u)", &pid);
        g_variant_unref(reply);
    }
    g_object_unref(session);
    return (int)pid;
}

// Runs a program to its end; its exit status, -1 when it did not end.
int runProgram(const std::string &program, const std::vector<std::string> &args,
               double seconds = 20) {
    TestChild child;
    if (!child.start(program, args)) return -1;
    return child.waitExit(seconds);
}

bool fileExists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

class TVXIMELifeTest : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        ASSERT_EQ(PlatInputSource_Connect(0, &bus), kPlatInputSourceOk);
        ASSERT_EQ(PlatInputSource_Select(bus, kUsKeyboard), kPlatInputSourceOk);
        // The main program's port: without it the input method gives the
        // session's source back as soon as a client takes the focus.
        server = IMCS_InstallLocalPortForName(
            kIMServerPortName, [](int32_t, const void *, size_t, int, void **, size_t *, void *) {},
            nullptr);
        ASSERT_NE(server, nullptr);
    }
    void TearDown() override {
        IMSL_Deinit();
        IMCS_DisposeLocalPort(&server);
        PlatInputSource_Disconnect(&bus);
    }

    // Starts the input method and waits for its "ready" line.
    void startIme() {
        ASSERT_TRUE(ime.start(TVXIME_PATH, {}));
        std::string line;
        ASSERT_TRUE(ime.readLine(&line, kDeskDeadlineSeconds, false));
        ASSERT_EQ(line, "ready " + std::to_string(ime.pid()));
        ASSERT_TRUE(fileExists(portPath(ime.pid())));
    }

    std::string portPath(int pid) const {
        char name[64];
        if (!IMFmt_ClientPortName(pid, name, sizeof name)) return "";
        return folder.path() + "/" + name;
    }

    // Waits for the input method's exit, at most `seconds` after `since`;
    // its exit status, or -1.
    int waitEnd(double since, double seconds) {
        double left = since + seconds - TestNow();
        return ime.waitExit(left > 0 ? left : 0);
    }

    TestPortFolder folder;
    PlatInputBus *bus = nullptr;
    IMCSLocalPort *server = nullptr;
    TestChild ime;
};

}  // namespace

TEST_F(TVXIMELifeTest, EndsPromptlyOnSignalsGivingTheSourceBackAndItsPortGone) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        startIme();
        int pid = ime.pid();
        ASSERT_EQ(PlatInputSource_Select(bus, kEngine), kPlatInputSourceOk);
        ASSERT_EQ(currentOf(bus), kEngine);
        double sent = TestNow();
        ASSERT_EQ(kill(pid, signal), 0);
        EXPECT_EQ(waitEnd(sent, kEndSeconds), 0);
        EXPECT_FALSE(fileExists(portPath(pid)));
        EXPECT_EQ(currentOf(bus), kUsKeyboard);
        EXPECT_FALSE(listedEngine(bus, nullptr));
        ime.kill();
    }
}

TEST_F(TVXIMELifeTest, EndsWhenTheDaemonGoesAway) {
    startIme();
    int pid = ime.pid();
    int daemon = daemonPid();
    ASSERT_GT(daemon, 0);
    PlatInputSource_Disconnect(&bus);
    double killed = TestNow();
    ASSERT_EQ(kill(daemon, SIGKILL), 0);
    EXPECT_EQ(waitEnd(killed, kEndSeconds), 0);
    EXPECT_FALSE(fileExists(portPath(pid)));
}

TEST_F(TVXIMELifeTest, StalePortsOfEndedRunsAreClearedAtStart) {
    // A run killed outright cannot remove its port; the next one does.
    startIme();
    int first = ime.pid();
    ime.kill();
    ASSERT_TRUE(fileExists(portPath(first)));
    startIme();
    EXPECT_FALSE(fileExists(portPath(first)));
}

TEST_F(TVXIMELifeTest, TheSelectionToolAcceptsTheEngineWithTheUsersLayout) {
    // The daemon's tool applies the engine's layout to the X server whenever
    // the session does not keep the system's layout (its default).
    ASSERT_EQ(runProgram("/usr/bin/setxkbmap", {"-layout", "de,us", "-variant", "nodeadkeys,"}), 0);
    startIme();
    PlatInputSourceInfo engine;
    ASSERT_TRUE(listedEngine(bus, &engine));
    EXPECT_EQ(engine.layout, "de,us");
    EXPECT_EQ(engine.layoutVariant, "nodeadkeys,");

    EXPECT_EQ(runProgram("/usr/bin/ibus", {"engine", kEngine}), 0);
    EXPECT_EQ(currentOf(bus), kEngine);
    // The user's keyboard is still theirs.
    PlatLayoutServer *server = PlatLayout_OpenServer(nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(server, nullptr);
    PlatLayoutKeymap *keymap = PlatLayout_CopyServerKeymap(server);
    ASSERT_EQ(PlatLayout_CountLayouts(keymap), 2);
    PlatLayoutInfo info;
    ASSERT_EQ(PlatLayout_GetInfo(keymap, 0, &info), 1);
    EXPECT_STREQ(info.identifier, "de(nodeadkeys)");
    PlatLayout_DisposeKeymap(&keymap);
    PlatLayout_CloseServer(&server);
}

TEST_F(TVXIMELifeTest, TheCopyTheSelectorStartedEndsWithIt) {
    TestEnvironment env{{kIMSLProgramEnv}};
    setenv(kIMSLProgramEnv, TVXIME_PATH, 1);
    ASSERT_FALSE(listedEngine(bus, nullptr));
    ASSERT_EQ(IMSL_Init(1), 1) << IMSL_GetLastFailure();
    int pid = IMSL_GetStartedProgramPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(PlatInputSource_Select(bus, kEngine), kPlatInputSourceOk);

    double stopped = TestNow();
    IMSL_Deinit();
    EXPECT_LT(TestNow() - stopped, kEndSeconds);
    EXPECT_EQ(PlatLaunch_WaitGone(pid, 0), 1);
    EXPECT_FALSE(fileExists(portPath(pid)));
    EXPECT_FALSE(listedEngine(bus, nullptr));
    EXPECT_EQ(currentOf(bus), kUsKeyboard);
}
