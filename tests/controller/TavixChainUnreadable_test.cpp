// The chain with an application the main program cannot read (a GTK editor
// kept off the accessibility bus): the list shown for the readable editor
// before goes at the switch, and the keys typed there reach it as they are,
// number keys as digits. And a list is never on screen without words.
#include <memory>
#include <string>
#include <vector>

#include "tests/controller/TavixChainFixture.h"
#include "tests/desktop/DeskAccess.h"

namespace {

// The main program's showing windows, for a failure's message.
std::string describeWindows(pid_t pid) {
    std::string out;
    for (const DeskAccessible &w : DeskWindows(pid))
        out += w.role + " \"" + w.name + "\" " + std::to_string(w.width) + "x" +
               std::to_string(w.height) + " at " + std::to_string(w.x) + "," + std::to_string(w.y) +
               "\n";
    return out;
}

// Whether the main program shows a window besides its toolbar (named
// "... - Tavix"): the list, or a panel beside it.
bool showsList(pid_t pid) {
    static const std::string kToolbar = " - Tavix";
    for (const DeskAccessible &w : DeskWindows(pid)) {
        if (w.name.size() >= kToolbar.size() &&
            w.name.compare(w.name.size() - kToolbar.size(), kToolbar.size(), kToolbar) == 0)
            continue;
        return true;
    }
    return false;
}

}  // namespace

class TavixChainUnreadable : public TavixChain {
protected:
    // Starts the editor nobody can read, which takes the focus, and waits
    // for its "text" lines to say `text`.
    void startUnreadable() {
        DeskHostOptions options;
        options.title = "Unreadable";
        options.x = 600;
        options.accessible = false;
        options.reportText = true;
        ASSERT_TRUE(m_unreadable.start(GTK_EDITOR_PATH, options)) << m_unreadable.error();
        ASSERT_TRUE(m_unreadable.focus());
    }

    // Waits until the unreadable editor reports `text`; the last text seen.
    bool waitForUnreadableText(const std::string &text, std::string *last) {
        return m_chain.waitFor(
            [&]() {
                std::string line;
                while (m_unreadable.readLine(&line, 0))
                    if (line.compare(0, 5, "text ") == 0) *last = line.substr(5);
                return *last == text;
            },
            kStepSeconds);
    }

    DeskHost m_unreadable;
};

TEST_F(TavixChainUnreadable, ListGoesAndKeysReachAnEditorNobodyCanRead) {
    ASSERT_NO_FATAL_FAILURE(start());
    std::vector<std::string> list = typeUntilOffered("hel", "hello");
    ASSERT_FALSE(list.empty());
    ASSERT_TRUE(m_chain.waitFor([&]() { return showsList(m_chain.tavixPid()); }, kStepSeconds))
        << describeWindows(m_chain.tavixPid());

    ASSERT_NO_FATAL_FAILURE(startUnreadable());
    EXPECT_TRUE(m_chain.waitFor([&]() { return !showsList(m_chain.tavixPid()); }, kStepSeconds))
        << "the list stays at the switch:\n"
        << describeWindows(m_chain.tavixPid()) << traceTail();
    // Letters, a space and the number keys of the list shown before: all
    // reach the editor as they are.
    ASSERT_TRUE(DeskTypeText("ab 12"));
    std::string last;
    EXPECT_TRUE(waitForUnreadableText("ab 12", &last))
        << "the editor has \"" << last << "\"" << traceTail();
    EXPECT_FALSE(showsList(m_chain.tavixPid())) << describeWindows(m_chain.tavixPid());
}
