// Tests of the toolbar's logic: numbering, quit policy, placement, title and
// the dictation key sequence.
#include "ui/logic/ToolbarLogic.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Runs the toolbar's decisions as plain function calls with no window on the screen. Tables of
// inputs and expected results are walked row by row, and where a test has a loop, SCOPED_TRACE
// names the row that fails. The quit policy is the part that needs collaborators: its hooks get a
// QuitScript through the user pointer, answer from its settings and count their calls in it. Each
// row builds its own script, so no count carries over to the next one.
TEST(ToolbarLogic, WrapperIndexMap) {
    // Wrapper indexes count from 1, and 4 is a gap inside the range: it gives -1 just like 0, 8,
    // -1 and 1000 outside it. The index can therefore not be used as a plain offset into the
    // buttons.
    struct {
        int wrapper, button;
    } const cases[] = {
        {1, kTBLWords}, {2, kTBLSpeech},   {3, kTBLDictation}, {4, -1},
        {5, kTBLRead},  {6, kTBLMyTopics}, {7, kTBLCompanion}, {0, -1},
        {8, -1},        {-1, -1},          {1000, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wrapper);
        EXPECT_EQ(TBL_ButtonForWrapperIndex(c.wrapper), c.button);
    }
}

// A scripted vocabulary and user for the quit policy.
struct QuitScript {
    int changed = 1;
    int hasList = 1;
    int policy = 0;
    int answer = kTBLAnswerYes;
    // Zero stands for a successful save. The failing rows use 5, 6 and 7, so the test can tell
    // that the same code reaches the failure report.
    int saveRc = 0;
    // Answer to the failure report: 1 quits, 0 stays, and -1, a report that got no answer, has to
    // stay as well.
    int quitAnyway = 0;
    // What happened.
    int asked = 0, saves = 0, failReports = 0, reportedRc = -1;
};

// The hooks keep a bare pointer to the script, so it must outlive the TBL_ApplyQuitPolicy call.
// The lambdas capture nothing and reach the script only through their void pointer.
TBLQuitHooks hooksFor(QuitScript *script) {
    TBLQuitHooks hooks;
    hooks.isChanged = [](void *u) { return static_cast<QuitScript *>(u)->changed; };
    hooks.readPolicy = [](void *u, int *value) {
        auto *s = static_cast<QuitScript *>(u);
        // *value stays unwritten here, so the caller has to go by the return value. The row
        // without a property list has policy 0 in its script, which would save if it were read,
        // yet it expects one question and no save.
        if (!s->hasList) return 0;
        *value = s->policy;
        return 1;
    };
    hooks.ask = [](void *u) {
        auto *s = static_cast<QuitScript *>(u);
        ++s->asked;
        return s->answer;
    };
    hooks.save = [](void *u) {
        auto *s = static_cast<QuitScript *>(u);
        ++s->saves;
        return s->saveRc;
    };
    hooks.saveFailed = [](void *u, int rc) {
        auto *s = static_cast<QuitScript *>(u);
        ++s->failReports;
        s->reportedRc = rc;
        return s->quitAnyway;
    };
    hooks.user = script;
    return hooks;
}

// The rows fix the order of the decisions: an unchanged vocabulary quits before the policy
// matters, then 0 saves, 1 asks and 2 discards, while 7 and -1 quit with neither question nor
// save. In "yes, save fails, stay" the user is asked once, the one save gives 7, the one report
// answers 0, and the result is 0.
TEST(ToolbarLogic, QuitPolicy) {
    struct {
        const char *name;
        int changed, hasList, policy, answer, saveRc, quitAnyway;
        int terminate, asked, saves, failReports;
        TBLQuitOutcome outcome;
    } const cases[] = {
        {"no changes", 0, 1, 1, kTBLAnswerCancel, 0, 0, 1, 0, 0, 0, kTBLQuitUnchanged},
        {"policy save", 1, 1, 0, kTBLAnswerCancel, 0, 0, 1, 0, 1, 0, kTBLQuitSaved},
        {"policy discard", 1, 1, 2, kTBLAnswerYes, 0, 0, 1, 0, 0, 0, kTBLQuitDiscarded},
        {"policy ask, yes", 1, 1, 1, kTBLAnswerYes, 0, 0, 1, 1, 1, 0, kTBLQuitSaved},
        {"policy ask, no", 1, 1, 1, kTBLAnswerNo, 0, 0, 1, 1, 0, 0, kTBLQuitDiscarded},
        {"policy ask, cancel", 1, 1, 1, kTBLAnswerCancel, 0, 0, 0, 1, 0, 0, kTBLQuitCancelled},
        {"no alert could be made", 1, 1, 1, -1, 0, 0, 0, 1, 0, 0, kTBLQuitCancelled},
        {"no property list asks", 1, 0, 0, kTBLAnswerNo, 0, 0, 1, 1, 0, 0, kTBLQuitDiscarded},
        {"other policy value", 1, 1, 7, kTBLAnswerYes, 0, 0, 1, 0, 0, 0, kTBLQuitOtherPolicy},
        {"negative policy value", 1, 1, -1, kTBLAnswerYes, 0, 0, 1, 0, 0, 0, kTBLQuitOtherPolicy},
        // A failed save is never taken for a saved vocabulary.
        {"policy save fails, stay", 1, 1, 0, kTBLAnswerYes, 5, 0, 0, 0, 1, 1,
         kTBLQuitSaveFailedStay},
        {"policy save fails, quit", 1, 1, 0, kTBLAnswerYes, 6, 1, 1, 0, 1, 1,
         kTBLQuitSaveFailedQuit},
        {"yes, save fails, stay", 1, 1, 1, kTBLAnswerYes, 7, 0, 0, 1, 1, 1, kTBLQuitSaveFailedStay},
        {"yes, save fails, quit", 1, 1, 1, kTBLAnswerYes, 5, 1, 1, 1, 1, 1, kTBLQuitSaveFailedQuit},
        {"report gives no answer", 1, 1, 0, kTBLAnswerYes, 5, -1, 0, 0, 1, 1,
         kTBLQuitSaveFailedStay},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QuitScript script;
        script.changed = c.changed;
        script.hasList = c.hasList;
        script.policy = c.policy;
        script.answer = c.answer;
        script.saveRc = c.saveRc;
        script.quitAnyway = c.quitAnyway;
        TBLQuitOutcome outcome = kTBLQuitUnchanged;
        EXPECT_EQ(TBL_ApplyQuitPolicy(hooksFor(&script), &outcome), c.terminate);
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(script.asked, c.asked);
        EXPECT_EQ(script.saves, c.saves);
        EXPECT_EQ(script.failReports, c.failReports);
        // Without a report reportedRc still holds its initial -1, which would not match the saveRc
        // of 0.
        if (c.failReports) {
            EXPECT_EQ(script.reportedRc, c.saveRc);
        }
    }
}

// The window is moved and never resized. A window of 300 by 50 can have x from 0 to 1280 - 300 =
// 980 and top from 30 to 800 - 50 = 750. For a width of 1400 the right limit would be -120, so the
// left edge takes precedence and x becomes 0.
TEST(ToolbarLogic, ClampTopLeftInsideVisibleFrame) {
    // Visible frame: x 0..1280, y 30..800 (a panel of 30 at the top).
    const int vx = 0, vy = 30, vw = 1280, vh = 770;
    struct {
        const char *name;
        int w, h, x, top;
        int outX, outTop;
    } const cases[] = {
        {"inside stays", 300, 50, 100, 200, 100, 200},
        {"left of the frame", 300, 50, -40, 200, 0, 200},
        {"right of the frame", 300, 50, 1200, 200, 980, 200},
        {"above the frame", 300, 50, 100, 0, 100, 30},
        {"partly below: bottom on the frame's bottom", 300, 50, 100, 780, 100, 750},
        {"far below", 300, 50, 100, 100000, 100, 750},
        {"corner", 300, 50, 5000, -5000, 980, 30},
        {"exactly fitting", 1280, 770, 7, 9, 0, 30},
        // Larger than the frame: the left and top edges win, so that the
        // title bar and the options button stay on the screen.
        {"wider than the frame", 1400, 50, 100, 100, 0, 100},
        {"taller than the frame", 300, 900, 100, 100, 100, 30},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The position is changed in place through pointers, so the const row is copied first.
        int x = c.x, top = c.top;
        TBL_ClampTopLeft(vx, vy, vw, vh, c.w, c.h, &x, &top);
        EXPECT_EQ(x, c.outX);
        EXPECT_EQ(top, c.outTop);
    }
}

TEST(ToolbarLogic, WindowTitle) {
    const unsigned short klass[] = {'C', 'l', 'a', 's', 's', 0};
    const unsigned short empty[] = {0};
    // Letters beyond ASCII have to pass through as whole 16-bit units.
    const unsigned short accented[] = {0x00C9, 't', 0x00E9, 0};
    EXPECT_EQ(TBL_WindowTitle(klass), u"Class - Tavix");
    EXPECT_EQ(TBL_WindowTitle(accented), u"\u00C9t\u00E9 - Tavix");
    // With no title, empty or null, the separator has to go too, leaving the bare program name.
    EXPECT_EQ(TBL_WindowTitle(empty), u"Tavix");
    EXPECT_EQ(TBL_WindowTitle(nullptr), u"Tavix");
}

TEST(ToolbarLogic, DictationKeySequence) {
    struct {
        const char *name;
        // Bytes come in pairs, a key code and then its direction. The literals are split before
        // "d" because it is a hex digit and would be read as part of the escape; "u" is not one
        // and needs no split. 0x3b is 59, and 0xf0 must give 240, not the -16 of a signed char.
        const char *sequence;
        std::string steps;  // "<code><d|u> ..." expected
    } const cases[] = {
        {"null", nullptr, ""},
        {"empty", "", ""},
        {"one byte", "\x3b", ""},
        {"odd length sends nothing",
         "\x3b"
         "d\x3b",
         ""},
        {"down and up",
         "\x3b"
         "d\x3bu",
         "59d 59u "},
        {"any byte but d is up",
         "\x3b"
         "d\x3b"
         "D\x31x",
         "59d 59u 49u "},
        {"high codes stay positive",
         "\xf0"
         "d\xf0u",
         "240d 240u "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Every step ends in a blank, so the expected texts do as well.
        std::string got;
        for (const TBLKeyStep &step : TBL_ParseKeySequence(c.sequence))
            got += std::to_string(step.keyCode) + (step.isDown ? "d " : "u ");
        EXPECT_EQ(got, c.steps);
    }
}

}  // namespace
