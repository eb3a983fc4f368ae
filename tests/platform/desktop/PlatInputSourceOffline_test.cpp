// PlatInputSource without a working input-method daemon: no daemon at all,
// an address nobody listens at, and a "daemon" that accepts the connection
// and never says a word. Each answers "not available" or "timed out" within
// its bound, and the calls on null handles fail without touching anything.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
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

}  // namespace
