// The whole chain end to end (TavixChainFixture.h): while the main program
// follows a host's text and nothing happens there, it asks the host next to
// nothing. Its requests are counted on the accessibility bus by a monitor
// connection (DeskBusCalls.h); the host is a second GTK editor that answers
// over the bus, where the monitor sees it.
#include <signal.h>

#include <map>
#include <string>
#include <vector>

#include "tests/controller/TavixChainFixture.h"
#include "tests/desktop/DeskBusCalls.h"
#include "tests/desktop/DeskHost.h"

namespace {

// What following the focused text may cost while idle, in requests a
// second (what it costs is 0; an application joining the bus brings a few
// bounded bursts of about 30, and the count does not grow with the
// machine's load). Reading the caret on a timer cost about 50 a second
// with this small editor, walking its tree about 200.
constexpr double kIdleRequestsPerSecond = 20.0;
// How long the idle requests are counted.
constexpr double kIdleSeconds = 5.0;

}  // namespace

TEST_F(TavixChain, IdleFollowingAsksTheHostNextToNothing) {
    DeskBusCalls calls;
    ASSERT_TRUE(calls.start()) << calls.error();
    ASSERT_NO_FATAL_FAILURE(start());

    TestChild host;
    const size_t mark = m_chain.traceLines().size();
    ASSERT_TRUE(DeskStartOnBus(host, GTK_EDITOR_PATH,
                               {"--focus", "view", "--x", "300", "--y", "150", "--view-text",
                                "the cat sat on the mat\n"}));
    unsigned long window = 0;
    ASSERT_TRUE(m_chain.waitFor([&]() { return (window = DeskFindWindowByPid(host.pid())) != 0; },
                                kStepSeconds));
    ASSERT_TRUE(DeskFocusWindow(window));
    // Following means the focus change taken and the host's text read.
    static const std::string kFocus = "Event> FocusChange: bTextEditingControl=1";
    static const std::string kContext = "DetectContext> ";
    ASSERT_TRUE(m_chain.waitFor(
        [&]() {
            const std::vector<std::string> &lines = m_chain.traceLines();
            bool focused = false;
            for (size_t i = mark; i < lines.size(); ++i) {
                if (lines[i].find(kFocus) != std::string::npos) focused = true;
                if (focused && lines[i].compare(0, kContext.size(), kContext) == 0) return true;
            }
            return false;
        },
        kStepSeconds))
        << traceTail();
    ASSERT_GT(calls.callsBy(m_chain.tavixPid()), 0)
        << "the monitor saw none of the main program's requests: the count below means nothing";

    // The work of the switch ends: a whole second without a request comes.
    // A timer that asks the host never gives one.
    long last = calls.callsBy(m_chain.tavixPid());
    bool quiet = m_chain.waitFor(
        [&]() {
            m_chain.waitFor([]() { return false; }, 1.0);
            long now = calls.callsBy(m_chain.tavixPid());
            bool none = now == last;
            last = now;
            return none;
        },
        15.0);
    std::map<std::string, long> byMember;
    calls.callsBy(m_chain.tavixPid(), &byMember);
    std::string kinds;
    for (const auto &member : byMember)
        kinds += " " + member.first + " " + std::to_string(member.second);
    ASSERT_TRUE(quiet) << "still asking the host every second; so far:" << kinds;

    calls.reset();
    const double t0 = DeskNow();
    m_chain.waitFor([]() { return false; }, kIdleSeconds);
    const double seconds = DeskNow() - t0;
    const long idle = calls.callsBy(m_chain.tavixPid(), &byMember);
    kinds.clear();
    for (const auto &member : byMember)
        kinds += " " + member.first + " " + std::to_string(member.second);
    EXPECT_LE((double)idle / seconds, kIdleRequestsPerSecond)
        << idle << " requests in " << seconds << " s:" << kinds;

    // Still following: a key typed into the host brings its list.
    const size_t before = m_chain.events().size();
    ASSERT_TRUE(DeskTypeText(" t"));
    EXPECT_GE(m_chain.waitForEvent(DeskChainEvent::kList, before, kStepSeconds), 0) << traceTail();

    ::kill(host.pid(), SIGTERM);
    if (host.waitExit(kStepSeconds) < 0) host.kill();
}
