// The whole chain end to end (TavixChainFixture.h): a dialog of the main
// program opened as a user would, from the toolbar's Options menu through
// the accessibility bus. While it runs, what the user types in the editor
// reaches neither prediction nor learning; once it is cancelled, typing
// predicts again.
#include <string>
#include <vector>

#include "tests/controller/TavixChainFixture.h"
#include "tests/support/TestEnv.h"

namespace {

const char kKeystrokeTrace[] = "Event> NewKeystroke: ";

class TavixChainDialog : public TavixChain {
protected:
    void SetUp() override {
        TavixChain::SetUp();
        // Qt puts its widgets on the accessibility bus only when asked to;
        // a user's screen reader asks, the test says so here.
        TestEnvironment::set("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }

    // Waits until the main program shows a control named name, found
    // through the accessibility bus, and clicks it as a user would.
    void click(const std::string &name) {
        const pid_t pid = m_chain.tavixPid();
        ASSERT_TRUE(m_chain.waitFor([&]() { return DeskClickNamed(pid, name); }, kStepSeconds))
            << "no \"" << name << "\" in\n"
            << DeskDescribeApplication(pid) << traceTail();
    }

    // Gives the editor the focus and makes sure it keeps it: the dialog's
    // own activation as it comes up may follow ours, so a probe letter must
    // show in the editor (then it is taken out again), else the focus is
    // given once more.
    bool focusEditorForGood() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (!m_chain.editor().focus() || !DeskTypeText("x")) continue;
            DeskTextState state;
            if (!m_chain.waitFor(
                    [&]() {
                        return DeskReadFocusedText(m_chain.editor().pid(), &state) &&
                               !state.text.empty();
                    },
                    2.0))
                continue;
            return DeskPressCombo("ctrl+a") && DeskPressCombo("BackSpace") &&
                   m_chain.waitForText("", 0, kStepSeconds, nullptr);
        }
        return false;
    }

    // Whether the program follows another application's text: the last
    // application switch it took was away from itself, and it has read the
    // context since.
    bool follows() const {
        static const std::string kSwitch = "Event> NewWindowActivation: bTavixProcess=";
        const std::vector<std::string> &lines = m_chain.traceLines();
        bool away = false, context = false;
        for (const std::string &line : lines) {
            if (line.compare(0, kSwitch.size(), kSwitch) == 0) {
                away = line.compare(kSwitch.size(), 1, "0") == 0;
                context = false;
            } else if (line.compare(0, 15, "DetectContext> ") == 0) {
                context = true;
            }
        }
        return away && context;
    }

    // The number of trace lines from index `after` on that start with prefix.
    size_t tracesFrom(size_t after, const std::string &prefix) const {
        size_t n = 0;
        const std::vector<std::string> &lines = m_chain.traceLines();
        for (size_t i = after; i < lines.size(); ++i)
            if (lines[i].compare(0, prefix.size(), prefix) == 0) ++n;
        return n;
    }

    TestEnvironment m_env{{"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"}};
};

}  // namespace

// "helmet" typed twice in full comes first for "hel" afterwards (the
// variant TypedWordRisesInTheList); typed while the dialog runs, it is
// neither seen nor learned.
TEST_F(TavixChainDialog, DialogHoldsTheLinkUntilCancelled) {
    ASSERT_TRUE(DeskWatchFocus());
    ASSERT_NO_FATAL_FAILURE(start());
    const pid_t tavix = m_chain.tavixPid();
    ASSERT_NO_FATAL_FAILURE(click("Options"));
    ASSERT_NO_FATAL_FAILURE(chooseMenuItem("Prediction..."));
    ASSERT_TRUE(m_chain.waitFor([&]() { return DeskShowsNamed(tavix, "Cancel"); }, kStepSeconds))
        << DeskDescribeApplication(tavix) << traceTail();

    // The user turns to the editor and types there.
    ASSERT_TRUE(focusEditorForGood()) << traceTail();
    const size_t events = m_chain.events().size();
    const size_t traces = m_chain.traceLines().size();
    ASSERT_TRUE(DeskTypeText("helmet helmet "));
    // The editor has every key: the input method has decided on each.
    ASSERT_NO_FATAL_FAILURE(expectText("helmet helmet ", 14));
    for (size_t i = events; i < m_chain.events().size(); ++i)
        EXPECT_NE(m_chain.events()[i].kind, DeskChainEvent::kList)
            << DeskJoined(m_chain.events()[i].words);
    // The dialog is still up.
    ASSERT_TRUE(DeskShowsNamed(tavix, "Cancel")) << traceTail();

    // Cancelled, the link is resumed; back in the editor, typing predicts,
    // and "helmet" was not learned.
    const size_t back = m_chain.traceLines().size();
    // Pressed through the accessibility bus, as a screen reader does: a
    // click would bring the program's window to the front meanwhile.
    ASSERT_TRUE(m_chain.waitFor([&]() { return DeskPressNamed(tavix, "Cancel"); }, kStepSeconds));
    ASSERT_TRUE(m_chain.waitFor([&]() { return !DeskShowsNamed(tavix, "Cancel"); }, kStepSeconds))
        << DeskDescribeApplication(tavix);
    ASSERT_TRUE(m_chain.waitFor(
        [&]() { return tracesFrom(back, "DialogController > listening resumed.") > 0; },
        kStepSeconds))
        << traceTail();
    ASSERT_TRUE(m_chain.editor().focus());
    ASSERT_TRUE(m_chain.waitFor([&]() { return follows(); }, kStepSeconds)) << traceTail();
    std::vector<std::string> list = typeUntilOffered("hel", "hello");
    ASSERT_FALSE(list.empty());
    EXPECT_NE(list.front(), "helmet") << DeskJoined(list) << traceTail();
    expectText("helmet helmet hel", 17);
    // The program saw the three keys typed since, and none from the time
    // the dialog ran (a key it saw then would have been traced before).
    EXPECT_TRUE(
        m_chain.waitFor([&]() { return tracesFrom(traces, kKeystrokeTrace) >= 3; }, kStepSeconds));
    EXPECT_EQ(tracesFrom(traces, kKeystrokeTrace), 3u) << traceTail();
}
