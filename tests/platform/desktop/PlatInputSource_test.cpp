// Tests of PlatInputSource against the session's input-method daemon: the
// keyboard sources it lists, a test engine (MarkerEngine) that registers
// itself, is listed, is selected, types its marker into the GTK editor
// (which runs with the input-method module of the daemon), and goes away
// with its connection; selecting back the source that was selected before;
// names the daemon must refuse; and an engine selecting itself without
// waiting for its own answer.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "platform/desktop/PlatInputSource.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"
#include "tests/support/TestChild.h"

namespace {

// A keyboard source every daemon lists.
constexpr const char *kUsKeyboard = "xkb:us::eng";

// Closes a connection when the test ends.
struct BusHolder {
    PlatInputBus *bus = nullptr;
    ~BusHolder() { PlatInputSource_Disconnect(&bus); }
};

// A running MarkerEngine.
struct Engine {
    TestChild child;
    std::string name;
    std::string error;

    // Starts it and waits for its ready line.
    bool start(const std::string &engineName, const std::string &marker,
               const std::vector<std::string> &more = {}) {
        name = engineName;
        std::vector<std::string> args = {"--name", engineName, "--marker", marker};
        args.insert(args.end(), more.begin(), more.end());
        if (!child.start(MARKER_ENGINE_PATH, args)) {
            error = "cannot start the engine";
            return false;
        }
        return expectLine("ready " + std::to_string(child.pid()));
    }

    bool expectLine(const std::string &wanted) {
        std::string line;
        if (!child.readLine(&line, kDeskDeadlineSeconds, false)) {
            error = "no line from the engine, wanted \"" + wanted + "\"";
            return false;
        }
        if (line != wanted) {
            error = "engine said \"" + line + "\", wanted \"" + wanted + "\"";
            return false;
        }
        return true;
    }
};

const PlatInputSourceInfo *findSource(const std::vector<PlatInputSourceInfo> &sources,
                                      const std::string &name) {
    for (const auto &source : sources) {
        if (source.name == name) return &source;
    }
    return nullptr;
}

// Whether the daemon lists the engine `name` (false also when listing fails).
bool isListed(PlatInputBus *bus, const std::string &name) {
    std::vector<PlatInputSourceInfo> sources;
    return PlatInputSource_List(bus, &sources) == kPlatInputSourceOk &&
           findSource(sources, name) != nullptr;
}

std::string currentOf(PlatInputBus *bus) {
    std::string name;
    int rc = PlatInputSource_GetCurrent(bus, &name);
    return rc == kPlatInputSourceOk ? name : "<rc " + std::to_string(rc) + ">";
}

class PlatInputSourceTest : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        ASSERT_EQ(PlatInputSource_Connect(0, &holder.bus), kPlatInputSourceOk);
        ASSERT_TRUE(PlatInputSource_IsConnected(holder.bus));
    }

    BusHolder holder;
};

TEST_F(PlatInputSourceTest, ListsTheKeyboardSources) {
    // A fresh session has no source selected yet.
    EXPECT_EQ(currentOf(holder.bus), "");
    std::vector<PlatInputSourceInfo> sources;
    ASSERT_EQ(PlatInputSource_List(holder.bus, &sources), kPlatInputSourceOk);
    ASSERT_GT(sources.size(), 10u);
    for (const auto &source : sources) ASSERT_FALSE(source.name.empty());
    const PlatInputSourceInfo *us = findSource(sources, kUsKeyboard);
    ASSERT_NE(us, nullptr);
    EXPECT_EQ(us->language, "en");
    EXPECT_EQ(us->layout, "us");
    EXPECT_EQ(us->layoutVariant, "");
    EXPECT_FALSE(us->longName.empty());
    // A source with a layout variant reads it apart from the layout.
    const PlatInputSourceInfo *dvorak = findSource(sources, "xkb:us:dvorak:eng");
    ASSERT_NE(dvorak, nullptr);
    EXPECT_EQ(dvorak->layout, "us");
    EXPECT_EQ(dvorak->layoutVariant, "dvorak");
}

// Registered over the engine's connection, the engine is listed as it
// described itself, and closing that connection (the process goes on)
// removes it from the daemon.
TEST_F(PlatInputSourceTest, RegisteredEngineIsListedUntilItsConnectionCloses) {
    Engine engine;
    ASSERT_TRUE(engine.start("tavix-test-listed", "*")) << engine.error;
    std::vector<PlatInputSourceInfo> sources;
    ASSERT_EQ(PlatInputSource_List(holder.bus, &sources), kPlatInputSourceOk);
    const PlatInputSourceInfo *listed = findSource(sources, engine.name);
    ASSERT_NE(listed, nullptr);
    EXPECT_EQ(listed->longName, "Marker engine " + engine.name);
    EXPECT_EQ(listed->language, "en");
    EXPECT_EQ(listed->layout, "us");

    ASSERT_TRUE(engine.child.writeLine("close"));
    ASSERT_TRUE(engine.expectLine("closed")) << engine.error;
    EXPECT_TRUE(DeskWaitUntil([&]() {
        std::vector<PlatInputSourceInfo> now;
        return PlatInputSource_List(holder.bus, &now) == kPlatInputSourceOk &&
               findSource(now, engine.name) == nullptr && !now.empty();
    }));
    EXPECT_EQ(kill(engine.child.pid(), 0), 0) << "the engine process is still running";
    // Gone from the daemon, it can no longer be selected.
    EXPECT_EQ(PlatInputSource_Select(holder.bus, engine.name.c_str()), kPlatInputSourceRefused);
}

// The user's keyboard source, then the test engine, then the keyboard source
// again: the current source follows each selection, and keys typed into the
// GTK editor reach the engine only while it is selected.
TEST_F(PlatInputSourceTest, SelectedEngineReceivesTypedKeysUntilSelectedBack) {
    Engine engine;
    ASSERT_TRUE(engine.start("tavix-test-marker", "<M>")) << engine.error;
    DeskHost editor;
    ASSERT_TRUE(editor.start(GTK_EDITOR_PATH, DeskHostOptions())) << editor.error();

    ASSERT_EQ(PlatInputSource_Select(holder.bus, kUsKeyboard), kPlatInputSourceOk);
    EXPECT_EQ(currentOf(holder.bus), kUsKeyboard);
    const std::string previous = currentOf(holder.bus);
    DeskTextState state;
    ASSERT_TRUE(DeskTypeText("am"));
    ASSERT_TRUE(DeskWaitForText(editor.pid(), "am", -1, &state)) << state.text;

    double start = DeskNow();
    ASSERT_EQ(PlatInputSource_Select(holder.bus, engine.name.c_str()), kPlatInputSourceOk);
    EXPECT_LT(DeskNow() - start, 3.0) << "selecting waited for a time-out";
    EXPECT_EQ(currentOf(holder.bus), engine.name);
    ASSERT_TRUE(DeskTypeText("m"));
    EXPECT_TRUE(DeskWaitForText(editor.pid(), "am<M>", -1, &state)) << state.text;
    // Keys the engine passes on still arrive.
    ASSERT_TRUE(DeskTypeText("b"));
    EXPECT_TRUE(DeskWaitForText(editor.pid(), "am<M>b", -1, &state)) << state.text;

    ASSERT_EQ(PlatInputSource_Select(holder.bus, previous.c_str()), kPlatInputSourceOk);
    EXPECT_EQ(currentOf(holder.bus), kUsKeyboard);
    ASSERT_TRUE(DeskTypeText("m"));
    EXPECT_TRUE(DeskWaitForText(editor.pid(), "am<M>bm", -1, &state)) << state.text;
}

// Names the daemon does not know, or that cannot be sent, fail with their
// reason and change nothing: the current source stays and the connection
// stays usable.
TEST_F(PlatInputSourceTest, BadEngineNamesFailCleanly) {
    ASSERT_EQ(PlatInputSource_Select(holder.bus, kUsKeyboard), kPlatInputSourceOk);
    struct {
        const char *what;
        std::string name;
        int rc;
    } const cases[] = {
        {"unknown", "tavix-no-such-engine", kPlatInputSourceRefused},
        {"empty", "", kPlatInputSourceBadArgument},
        {"not UTF-8", "xkb:us::eng\xff", kPlatInputSourceBadArgument},
        {"too long", std::string(kPlatInputSourceMaxNameBytes + 1, 'a'),
         kPlatInputSourceBadArgument},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PlatInputSource_Select(holder.bus, c.name.c_str()), c.rc);
        int asyncRc = -1;
        PlatInputSource_SelectAsync(
            holder.bus, c.name.c_str(), [](void *data, int rc) { *(int *)data = rc; }, &asyncRc);
        EXPECT_TRUE(DeskWaitUntil([&]() { return asyncRc != -1; }));
        EXPECT_EQ(asyncRc, c.rc);
        EXPECT_EQ(currentOf(holder.bus), kUsKeyboard);
        EXPECT_TRUE(PlatInputSource_IsConnected(holder.bus));
    }
    EXPECT_EQ(PlatInputSource_Select(holder.bus, nullptr), kPlatInputSourceBadArgument);
    EXPECT_TRUE(isListed(holder.bus, kUsKeyboard));

    // A component that cannot be described is not sent.
    PlatInputComponentInfo component;
    component.name = "org.tavix.test.bad";
    EXPECT_EQ(PlatInputSource_Register(holder.bus, component), kPlatInputSourceBadArgument);
    component.engines.push_back({"tavix-test-bad", "bad \xc3", "en", "us", ""});
    EXPECT_EQ(PlatInputSource_Register(holder.bus, component), kPlatInputSourceBadArgument);
    EXPECT_FALSE(isListed(holder.bus, "tavix-test-bad"));
}

// The engine's process selects its own engine: without waiting it gets the
// answer well before the daemon's time-out, and a waiting selection there is
// refused at once instead of hanging.
TEST_F(PlatInputSourceTest, EngineSelectsItselfWithoutWaiting) {
    Engine engine;
    double start = DeskNow();
    ASSERT_TRUE(engine.start("tavix-test-self", "*", {"--select-self"})) << engine.error;
    ASSERT_TRUE(engine.expectLine("waiting-select 6")) << engine.error;
    ASSERT_TRUE(engine.expectLine("selected 0")) << engine.error;
    EXPECT_LT(DeskNow() - start, 4.0);
    EXPECT_EQ(currentOf(holder.bus), engine.name);
}

// Selections made over this connection and by the engine's own process
// are reported to a watch in order; a watch that ended hears nothing more
// while another one still does.
TEST_F(PlatInputSourceTest, WatchFollowsEverySelection) {
    std::vector<std::string> heard, witness;
    auto record = [](void *data, const char *name) {
        ((std::vector<std::string> *)data)->push_back(name);
    };
    unsigned watch = PlatInputSource_Watch(holder.bus, record, &heard);
    ASSERT_NE(watch, 0u);
    unsigned witnessWatch = PlatInputSource_Watch(holder.bus, record, &witness);
    ASSERT_NE(witnessWatch, 0u);

    ASSERT_EQ(PlatInputSource_Select(holder.bus, kUsKeyboard), kPlatInputSourceOk);
    Engine engine;
    ASSERT_TRUE(engine.start("tavix-test-watched", "*", {"--select-self"})) << engine.error;
    ASSERT_TRUE(engine.expectLine("waiting-select 6")) << engine.error;
    ASSERT_TRUE(engine.expectLine("selected 0")) << engine.error;
    const std::vector<std::string> expected = {kUsKeyboard, engine.name};
    EXPECT_TRUE(DeskWaitUntil([&]() { return heard.size() >= expected.size(); }));
    EXPECT_EQ(heard, expected);

    PlatInputSource_Unwatch(holder.bus, watch);
    PlatInputSource_Unwatch(holder.bus, watch);  // harmless twice
    ASSERT_EQ(PlatInputSource_Select(holder.bus, kUsKeyboard), kPlatInputSourceOk);
    EXPECT_TRUE(DeskWaitUntil([&]() { return witness.size() == expected.size() + 1; }));
    EXPECT_EQ(heard, expected);
    PlatInputSource_Unwatch(holder.bus, witnessWatch);
}

// The daemon ends in the middle of the session: the connection reports it
// closed, every request fails at once instead of waiting, and a new
// connection is refused quickly.
TEST_F(PlatInputSourceTest, DaemonThatEndsClosesTheConnection) {
    TestChild quit;
    ASSERT_TRUE(quit.start("/usr/bin/ibus", {"exit"}));
    EXPECT_EQ(quit.waitExit(kDeskDeadlineSeconds), 0);
    EXPECT_TRUE(DeskWaitUntil([&]() { return !PlatInputSource_IsConnected(holder.bus); }));

    double start = DeskNow();
    std::vector<PlatInputSourceInfo> sources;
    EXPECT_EQ(PlatInputSource_List(holder.bus, &sources), kPlatInputSourceClosed);
    EXPECT_TRUE(sources.empty());
    std::string name;
    EXPECT_EQ(PlatInputSource_GetCurrent(holder.bus, &name), kPlatInputSourceClosed);
    EXPECT_EQ(PlatInputSource_Select(holder.bus, kUsKeyboard), kPlatInputSourceClosed);
    int asyncRc = -1;
    PlatInputSource_SelectAsync(
        holder.bus, kUsKeyboard, [](void *data, int rc) { *(int *)data = rc; }, &asyncRc);
    EXPECT_EQ(asyncRc, kPlatInputSourceClosed);
    EXPECT_EQ(PlatInputSource_Watch(
                  holder.bus, [](void *, const char *) {}, nullptr),
              0u);
    EXPECT_LT(DeskNow() - start, 0.5);

    PlatInputBus *again = nullptr;
    start = DeskNow();
    EXPECT_EQ(PlatInputSource_Connect(0, &again), kPlatInputSourceNotAvailable);
    EXPECT_LT(DeskNow() - start, 0.5);
    EXPECT_EQ(again, nullptr);
}

}  // namespace
