// Tests of PlatEditEcho against the GTK and the Qt host editors on the
// headless desktop: the deletions and caret moves that keys posted after
// Begin make are counted in order, a wait for more than came ends at its
// deadline, and the edits of another application are not counted.
#include "platform/desktop/PlatEditEcho.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/RunLoop.h"
#include "platform/desktop/PlatAccessEvents.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"

namespace {

struct EditorCase {
    const char *name;
    const char *program;
};

const EditorCase kEditors[] = {
    {"Gtk", GTK_EDITOR_PATH},
    {"Qt", QT_EDITOR_PATH},
};

// The editor's text as it reports it ("?" when it cannot be read).
std::string textOf(const DeskHost &host) {
    DeskTextState state;
    return DeskReadFocusedText(host.pid(), &state) ? state.text : "?";
}

// Applications send their text events only while someone registered for
// them, as the program's own desktop events do.
void ignore(const PlatAccessEvent *, void *) {}

class PlatEditEchoTest : public testing::TestWithParam<EditorCase> {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        m_observer = PlatAccessEvents_AddObserver(
            kPlatAccessFocusChanged | kPlatAccessTextChanged | kPlatAccessCaretMoved, ignore,
            nullptr);
        ASSERT_NE(m_observer, nullptr);
        DeskHostOptions options;
        options.focus = "view";
        ASSERT_TRUE(m_host.start(GetParam().program, options)) << m_host.error();
        ASSERT_TRUE(m_host.focus());
        // Typing reaches the editor once it holds the focus.
        ASSERT_TRUE(DeskWaitUntil([&]() {
            RunLoop_RunInMode(nullptr, nullptr, 0.02, true);
            PlatAccessElement *focused = PlatAccess_CopyFocusedElement();
            int pid = -1;
            bool ours =
                focused != nullptr && PlatAccess_GetPid(focused, &pid) && pid == m_host.pid();
            PlatAccess_Release(&focused);
            return ours;
        }));
        ASSERT_TRUE(DeskTypeText("abcdef"));
        ASSERT_TRUE(DeskWaitUntil([&]() {
            RunLoop_RunInMode(nullptr, nullptr, 0.02, true);
            return textOf(m_host) == "abcdef";
        })) << textOf(m_host);
    }
    void TearDown() override { PlatAccessEvents_Dispose(&m_observer); }

    PlatAccessObserver *m_observer = nullptr;
    DeskHost m_host;
};

TEST_P(PlatEditEchoTest, CountsTheDeletionsAndCaretMovesOfKeysPostedAfterBegin) {
    PlatEditEcho *echo = PlatEditEcho_Begin(m_host.pid());
    ASSERT_NE(echo, nullptr);
    // One at a time.
    EXPECT_EQ(PlatEditEcho_Begin(0), nullptr);
    ASSERT_TRUE(DeskPressCombo("Left"));
    ASSERT_TRUE(DeskPressCombo("Left"));
    EXPECT_EQ(PlatEditEcho_Wait(echo, 0, 2, kDeskDeadlineSeconds), 1);
    ASSERT_TRUE(DeskPressCombo("BackSpace"));
    ASSERT_TRUE(DeskPressCombo("BackSpace"));
    EXPECT_EQ(PlatEditEcho_Wait(echo, 2, 2, kDeskDeadlineSeconds), 1);
    int deletions = 0, insertions = 0, moves = 0;
    PlatEditEcho_GetCounts(echo, &deletions, &insertions, &moves);
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(insertions, 0);
    EXPECT_GE(moves, 2);
    // A third deletion never comes: the wait ends at its deadline.
    double before = DeskNow();
    EXPECT_EQ(PlatEditEcho_Wait(echo, 3, 0, 0.3), 0);
    EXPECT_GE(DeskNow() - before, 0.29);
    PlatEditEcho_End(&echo);
    EXPECT_EQ(echo, nullptr);
    PlatEditEcho_End(&echo);  // null-safe
    EXPECT_TRUE(DeskWaitUntil([&]() { return textOf(m_host) == "abef"; })) << textOf(m_host);
}

TEST_P(PlatEditEchoTest, EditsOfAnotherApplicationAreNotCounted) {
    PlatEditEcho *echo = PlatEditEcho_Begin(m_host.pid() + 100000);
    ASSERT_NE(echo, nullptr);
    ASSERT_TRUE(DeskPressCombo("BackSpace"));
    EXPECT_TRUE(DeskWaitUntil([&]() { return textOf(m_host) == "abcde"; })) << textOf(m_host);
    EXPECT_EQ(PlatEditEcho_Wait(echo, 1, 0, 0.5), 0);
    int deletions = -1;
    PlatEditEcho_GetCounts(echo, &deletions, nullptr, nullptr);
    EXPECT_EQ(deletions, 0);
    PlatEditEcho_End(&echo);
    // Counting any application's edits does see them.
    echo = PlatEditEcho_Begin(0);
    ASSERT_NE(echo, nullptr);
    ASSERT_TRUE(DeskPressCombo("BackSpace"));
    EXPECT_EQ(PlatEditEcho_Wait(echo, 1, 0, kDeskDeadlineSeconds), 1);
    PlatEditEcho_End(&echo);
}

INSTANTIATE_TEST_SUITE_P(PlatEditEcho, PlatEditEchoTest, testing::ValuesIn(kEditors),
                         [](const testing::TestParamInfo<EditorCase> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
