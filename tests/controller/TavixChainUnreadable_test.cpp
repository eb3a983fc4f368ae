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

// The list is on screen only with words in it: at the first focus of an
// empty document, after selecting the whole text, and after a switch to
// another application and back (a frame without words would only cover
// what lies under it).
TEST_F(TavixChainUnreadable, NoListWithoutWords) {
    const auto emptyShown = [&]() {
        return showsList(m_chain.tavixPid()) && m_chain.askList().empty();
    };
    // Waits until the program has looked at the text after `mark` (it
    // detects its context), then checks what it shows.
    const auto settledAndChecked = [&](size_t mark, const char *when) {
        bool settled = m_chain.waitFor(
            [&]() {
                const std::vector<std::string> &lines = m_chain.traceLines();
                for (size_t i = mark; i < lines.size(); ++i)
                    if (lines[i].compare(0, 15, "DetectContext> ") == 0) return true;
                return false;
            },
            kStepSeconds);
        EXPECT_TRUE(settled) << when << traceTail();
        EXPECT_FALSE(emptyShown()) << when << ": an empty list is shown\n"
                                   << describeWindows(m_chain.tavixPid());
    };
    size_t mark = m_chain.traceLines().size();
    ASSERT_NO_FATAL_FAILURE(start());
    settledAndChecked(mark, "first focus of an empty document");

    std::vector<std::string> list = typeUntilOffered("hel", "hello");
    ASSERT_NO_FATAL_FAILURE(choose(list, "hello"));
    ASSERT_NO_FATAL_FAILURE(expectText("hello ", 6));
    mark = m_chain.traceLines().size();
    ASSERT_TRUE(DeskPressCombo("ctrl+a"));
    settledAndChecked(mark, "after ctrl+a");

    DeskHost other;
    DeskHostOptions options;
    options.title = "Other";
    options.x = 600;
    // The editor takes the focus as it starts: the switch begins there.
    mark = m_chain.traceLines().size();
    ASSERT_TRUE(other.start(GTK_EDITOR_PATH, options)) << other.error();
    ASSERT_TRUE(other.focus());
    ASSERT_TRUE(DeskWaitUntilFollowing(m_chain, mark, kStepSeconds)) << traceTail();
    settledAndChecked(mark, "in the other editor");
    mark = m_chain.traceLines().size();
    ASSERT_TRUE(m_chain.editor().focus());
    ASSERT_TRUE(DeskWaitUntilFollowing(m_chain, mark, kStepSeconds)) << traceTail();
    settledAndChecked(mark, "back in the first editor");
}
