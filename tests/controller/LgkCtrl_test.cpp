// Tests of controller/LgkCtrl.cpp: the transition table, the password and
// read-only gate, the caret check's arming, the 0.1 s tick (navigator
// creation, context re-read, the end of NAVIGATING, caret following) under
// the run loop's test clock, the controller's start and end, and the links
// it installs. The fakes are described in LgkCtrlFixture.h.
#include <gtest/gtest.h>

#include <string>

#include "host/hotkeys/HotKeyFunction.h"
#include "tests/controller/LgkCtrlFixture.h"
#include "ui/logic/UILink.h"

namespace {

enum NavKind { kNoNav, kLinearNav, kNonLinearNav, kReadOnlyNav };

const int N = kLgkStateNormal, F = kLgkStateFocussed, U = kLgkStateUnknownContext,
          L = kLgkStateLimbo, V = kLgkStateNavigating;
const int kUnchanged = 7;  // g_bCanPredict before the event

class LgkCtrlStates : public LgkCtrlFixture {
protected:
    void setNav(NavKind kind) {
        if (kind == kNoNav) {
            DestroyTextNavigator();
            return;
        }
        navDocument = u"some text";
        TestNav *nav = installNav();
        ASSERT_NE(nav, nullptr);
        nav->liner = kind != kNonLinearNav;
        nav->writable = kind != kReadOnlyNav;
    }
};

TEST_F(LgkCtrlStates, TransitionTable) {
    struct Row {
        int state, event;
        unsigned p1, p2;
        NavKind nav;
        int inserting, dialog, password, readOnly, toolbarEdit;
        int newState, cleared, canPredict;
    } rows[] = {
        // New window: this program, excluded or dialog, or a host window.
        {N, 100, 1, 0, kNoNav, 0, 0, 0, 0, 0, F, 1, 0},
        {U, 100, 0, 1, kNoNav, 0, 0, 0, 0, 0, L, 1, 0},
        {N, 100, 0, 0, kNoNav, 0, 1, 0, 0, 0, L, 1, 0},
        {L, 100, 0, 0, kNoNav, 0, 0, 0, 0, 0, U, 1, 1},
        // Mouse button.
        {F, 101, 0, 0, kNoNav, 0, 0, 0, 0, 0, F, 0, 0},
        {N, 101, 0, 0, kNoNav, 0, 0, 0, 0, 0, U, 1, 1},
        {L, 101, 0, 0, kNoNav, 0, 0, 0, 0, 0, L, 1, 0},
        {V, 101, 0, 0, kNoNav, 0, 0, 0, 0, 0, V, 1, 0},
        // Caret key, also during an insertion.
        {N, 103, 0, 0, kNoNav, 1, 0, 0, 0, 0, N, 0, 1},
        {N, 103, 0, 0, kNoNav, 0, 0, 0, 0, 0, U, 1, 1},
        {F, 103, 0, 0, kNoNav, 0, 0, 0, 0, 0, F, 0, 0},
        {V, 103, 0, 0, kNoNav, 0, 0, 0, 0, 0, V, 0, 0},
        // Insertion start and end, toolbar edit focus: no change.
        {U, 105, 0, 0, kNoNav, 0, 0, 0, 0, 0, U, 0, 1},
        {L, 106, 0, 0, kNoNav, 0, 0, 0, 0, 0, L, 0, 0},
        {F, 117, 0, 0, kNoNav, 0, 0, 0, 0, 1, F, 0, 1},
        // Menus.
        {F, 107, 0, 0, kNoNav, 0, 0, 0, 0, 0, F, 0, 0},
        {U, 107, 0, 0, kNoNav, 0, 0, 0, 0, 0, L, 1, 0},
        {F, 108, 0, 0, kNoNav, 0, 0, 0, 0, 0, F, 0, 0},
        {L, 108, 0, 0, kNoNav, 0, 0, 0, 0, 0, U, 1, 1},
        // Keystroke: a linear navigator, or a word delimiter without one.
        {L, 110, 'a', 0, kLinearNav, 0, 0, 0, 0, 0, N, 0, 1},
        {L, 110, 'a', 0, kNoNav, 0, 0, 0, 0, 0, U, 0, 1},
        {L, 110, ' ', 0, kNoNav, 0, 0, 0, 0, 0, N, 0, 1},
        {V, 110, ',', 0, kNoNav, 0, 0, 0, 0, 0, N, 0, 1},
        {U, 110, 'a', 0, kNonLinearNav, 0, 0, 0, 0, 0, U, 0, 1},
        {N, 110, 'a', 0, kNoNav, 0, 0, 0, 0, 0, N, 0, 1},
        {F, 110, ' ', 0, kNoNav, 0, 0, 0, 0, 0, F, 0, 0},
        // Focus change: in front, after a dialog, or not.
        {F, 112, 1, 0, kNoNav, 0, 0, 0, 0, 0, F, 1, 0},
        {N, 112, 1, 0, kNoNav, 0, 1, 0, 0, 0, U, 1, 1},
        {N, 112, 0, 0, kNoNav, 0, 1, 0, 0, 0, L, 1, 0},
        {N, 112, 1, 1, kNoNav, 0, 0, 0, 0, 0, L, 1, 0},
        {L, 112, 0, 0, kNoNav, 0, 0, 0, 0, 0, U, 1, 1},
        // Caret auto-repeat.
        {F, 113, 0, 0, kNoNav, 0, 0, 0, 0, 0, F, 0, 0},
        {L, 113, 0, 0, kNoNav, 0, 0, 0, 0, 0, L, 0, 0},
        {N, 113, 0, 0, kNoNav, 0, 0, 0, 0, 0, V, 1, 0},
        {U, 113, 0, 0, kNoNav, 0, 0, 0, 0, 0, V, 1, 0},
        // Password field and read-only document focus.
        {N, 115, 1, 0, kNoNav, 0, 0, 1, 0, 0, L, 1, 0},
        {L, 115, 0, 0, kNoNav, 0, 0, 0, 0, 0, U, 1, 1},
        {U, 116, 1, 0, kNoNav, 0, 0, 0, 1, 0, L, 1, 0},
        // The gate: only LIMBO passes; nothing else happens, not even the
        // clearing or prediction's update.
        {U, 101, 0, 0, kNoNav, 0, 0, 1, 0, 0, U, 0, kUnchanged},
        {U, 107, 0, 0, kNoNav, 0, 0, 1, 0, 0, L, 1, 0},
        {L, 100, 0, 0, kNoNav, 0, 0, 0, 1, 0, L, 0, kUnchanged},
        {L, 110, ' ', 0, kNoNav, 0, 0, 0, 1, 0, L, 0, kUnchanged},
        // A navigator that cannot be written keeps prediction off.
        {L, 110, 'a', 0, kReadOnlyNav, 0, 0, 0, 0, 0, N, 0, 0},
        {N, 101, 0, 0, kReadOnlyNav, 0, 0, 0, 0, 0, U, 1, 0},
        // An event without a row changes nothing.
        {N, 999, 0, 0, kNoNav, 0, 0, 0, 0, 0, N, 0, 1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE("state " + std::to_string(r.state) + " event " + std::to_string(r.event) +
                     " p1 " + std::to_string(r.p1) + " p2 " + std::to_string(r.p2));
        ASSERT_NO_FATAL_FAILURE(setNav(r.nav));
        LgkCtrlState &s = LgkCtrl_State();
        s.g_nState = r.state;
        s.g_bInSendString = (unsigned char)r.inserting;
        s.g_bDialogActive = r.dialog;
        s.g_bInPasswordMode = r.password;
        s.g_bInReadOnlyDocument = r.readOnly;
        s.g_bToolbarEditFocused = r.toolbarEdit;
        s.g_bCanPredict = kUnchanged;
        ConMan_Clear();
        typeIntoContext(u"hel");

        CheckCurrentState(r.event, r.p1, r.p2);

        EXPECT_EQ(s.g_nState, r.newState);
        EXPECT_EQ(contextWord(), r.cleared ? u"" : u"hel");
        EXPECT_EQ(s.g_bCanPredict, r.canPredict);
        if (r.canPredict != kUnchanged) {
            EXPECT_EQ(PWL_IsShowRequested(), r.canPredict)
                << "the list is asked for exactly when predicting";
            EXPECT_EQ(panel.visible, 0) << "an empty list is never on screen";
        }
    }
}

TEST_F(LgkCtrlStates, KeystrokeWithLinearNavigatorArmsTheCaretCheck) {
    // Outside an insertion always with detection; during one only from
    // UNKNOWNCONTEXT, LIMBO or NAVIGATING, with detection only in the last.
    struct Row {
        int state, inserting;
        int armed, detect;
    } rows[] = {
        {N, 0, 1, 1}, {F, 0, 1, 1}, {N, 1, 0, 0}, {F, 1, 0, 0},
        {U, 1, 1, 0}, {L, 1, 1, 0}, {V, 1, 1, 1},
    };
    ASSERT_NO_FATAL_FAILURE(setNav(kLinearNav));
    for (const Row &r : rows) {
        SCOPED_TRACE("state " + std::to_string(r.state) + " inserting " +
                     std::to_string(r.inserting));
        LgkCtrlState &s = LgkCtrl_State();
        s.g_nState = r.state;
        s.g_bInSendString = (unsigned char)r.inserting;
        s.g_bWaitingToCheckCaret = 0;
        s.g_bShouldDetectContext = 0;
        s.g_oSelectionInfo.bCheckExistingWord = 1;
        CheckCurrentState(kLgkEventKeystroke, 'a', 0);
        EXPECT_EQ(s.g_bWaitingToCheckCaret, r.armed);
        EXPECT_EQ(s.g_bShouldDetectContext, r.detect);
        EXPECT_EQ(s.g_oSelectionInfo.bCheckExistingWord, 0);
    }
}

TEST_F(LgkCtrlStates, EventEntryPointsFeedTheTable) {
    LgkCtrlState &s = LgkCtrl_State();
    EXPECT_EQ(s.g_nState, F) << "the initial state";
    // A focus change while this program is in front keeps FOCUSSED but
    // clears the context.
    typeIntoContext(u"ab");
    EXPECT_EQ(1, LgkCtrl_FocusChange(1, 0));
    EXPECT_EQ(s.g_nState, F);
    EXPECT_EQ(contextWord(), u"");

    EXPECT_EQ(1, LgkCtrl_NewWindowActivation(0, 0, 0));
    EXPECT_EQ(s.g_nState, U);
    EXPECT_EQ(1, LgkCtrl_TargetMenuOpened());
    EXPECT_EQ(s.g_nState, L);
    EXPECT_EQ(1, LgkCtrl_TargetCommand());
    EXPECT_EQ(s.g_nState, U);
    EXPECT_EQ(1, LgkCtrl_CaretMovementAutoRepeat());
    EXPECT_EQ(s.g_nState, V);
    EXPECT_EQ(1, LgkCtrl_MouseButtonEvent(0));
    EXPECT_EQ(s.g_nState, V);

    // A password field or a read-only document: the gate holds until it
    // goes.
    for (int *kind : {&focusPassword, &focusReadOnly}) {
        SCOPED_TRACE(kind == &focusPassword ? "password" : "read-only");
        *kind = 1;
        EXPECT_EQ(1, LgkCtrl_FocusChange(1, 0));
        EXPECT_EQ(s.g_bInPasswordMode, focusPassword);
        EXPECT_EQ(s.g_bInReadOnlyDocument, focusReadOnly);
        EXPECT_EQ(s.g_nState, L);
        EXPECT_EQ(1, LgkCtrl_MouseButtonEvent(0));
        EXPECT_EQ(s.g_nState, L);
        EXPECT_EQ(1, LgkCtrl_NewWindowActivation(0, 0, 0));
        EXPECT_EQ(s.g_nState, L);
        *kind = 0;
        EXPECT_EQ(1, LgkCtrl_FocusChange(1, 0));
        EXPECT_EQ(s.g_bInPasswordMode, 0);
        EXPECT_EQ(s.g_bInReadOnlyDocument, 0);
        EXPECT_EQ(s.g_nState, U);
    }

    // A caret key during an insertion leaves state and context alone.
    s.g_nState = N;
    typeIntoContext(u"xy");
    s.g_bInSendString = 1;
    EXPECT_EQ(1, LgkCtrl_CaretMovementKey());
    EXPECT_EQ(s.g_nState, N);
    EXPECT_EQ(contextWord(), u"xy");
    s.g_bInSendString = 0;
    EXPECT_EQ(1, LgkCtrl_CaretMovementKey());
    EXPECT_EQ(s.g_nState, U);
    EXPECT_EQ(contextWord(), u"");

    // Our toolbar's edit field: predicting in FOCUSSED while it has focus.
    EXPECT_EQ(1, LgkCtrl_NewWindowActivation(1, 0, 0));
    EXPECT_EQ(0, LgkCtrl_IsToolbarEditFocused());
    EXPECT_EQ(1, LgkCtrl_ToolbarEditFocusChange(1));
    EXPECT_EQ(1, LgkCtrl_IsToolbarEditFocused());
    EXPECT_EQ(s.g_bCanPredict, 1);
    EXPECT_EQ(1, LgkCtrl_ToolbarEditFocusChange(0));
    EXPECT_EQ(s.g_bCanPredict, 0);
}

TEST_F(LgkCtrlStates, NotInitializedOnlyRecordsTheFocusKind) {
    LgkCtrl_Deinit();
    LgkCtrlState &s = LgkCtrl_State();
    focusPassword = 1;
    focusReadOnly = 1;
    EXPECT_EQ(0, LgkCtrl_FocusChange(1, 0));
    EXPECT_EQ(s.g_bInPasswordMode, 1);
    EXPECT_EQ(s.g_bInReadOnlyDocument, 1);
    EXPECT_EQ(s.g_bWaitingToCreateTextNavigator, 0);
    EXPECT_EQ(0, LgkCtrl_NewWindowActivation(0, 0, 0));
    EXPECT_EQ(0, LgkCtrl_MouseButtonEvent(0));
    EXPECT_EQ(0, LgkCtrl_CaretMovementKey());
    EXPECT_EQ(0, LgkCtrl_CaretMovementAutoRepeat());
    EXPECT_EQ(0, LgkCtrl_TargetMenuOpened());
    EXPECT_EQ(0, LgkCtrl_TargetCommand());
    EXPECT_EQ(s.g_bWaitingToCheckCaret, 0);
    // The tick still reads the caret when the host reports a change.
    const unsigned before = s.g_dwLastCaretCheck;
    EXPECT_EQ(0, LgkCtrl_HostCaretChanged());
    tick(3);
    EXPECT_EQ(0, LgkCtrl_MainTimerTick());
    EXPECT_NE(s.g_dwLastCaretCheck, before);
    EXPECT_EQ(navCreated, 0);
}

// ---- The tick ----------------------------------------------------------------

using LgkCtrlTick = LgkCtrlFixture;

TEST_F(LgkCtrlTick, NavigatorAfterFocusChangeThenContextReRead) {
    navDocument = u"Hello wor";
    navCaret = 9;
    LgkCtrl_NewWindowActivation(0, 0, 0);
    LgkCtrl_FocusChange(1, 0);
    tick(2);  // 200 ms: not yet more than 200
    EXPECT_EQ(navCreated, 0);
    EXPECT_EQ(contextWord(), u"") << "no re-read while a navigator is awaited";
    tick();
    ASSERT_EQ(navCreated, 1);
    EXPECT_TRUE(LgkCtrl_HasActiveTextNavigator());
    // The controller's delimiter sets replaced the factory's.
    EXPECT_TRUE(lastNav->IsDelimiter(1, '?'));
    EXPECT_TRUE(lastNav->IsDelimiter(0, '&'));
    EXPECT_FALSE(lastNav->IsDelimiter(0, '-'));
    EXPECT_EQ(contextWord(), u"wor") << "the context is read in the same tick";
    EXPECT_EQ(LgkCtrl_State().g_bWaitingToCheckCaret, 0);

    // The next focus change replaces the navigator, closing the old one.
    LgkCtrl_FocusChange(1, 0);
    tick(3);
    EXPECT_EQ(navCreated, 2);
    EXPECT_EQ(TestNav::deleted, 1);
}

// A navigator that asks its host while it is made (the PDF reader's) runs
// the loop, and a tick may run in that wait: that tick finds no navigator
// yet and must leave the context read to the navigator being made, else
// the host's context is never read.
TEST_F(LgkCtrlTick, ATickWhileANavigatorIsMadeLeavesItTheContextRead) {
    navDocument = u"Hello wor";
    navCaret = 9;
    LgkCtrl_NewWindowActivation(0, 0, 0);
    LgkCtrl_FocusChange(1, 0);
    int nested = 0;
    whileMaking = [&] {
        if (nested++ == 0) tick();
    };
    tick(3);
    ASSERT_EQ(nested, 1);
    ASSERT_EQ(navCreated, 1) << "no second navigator from the tick inside the wait";
    EXPECT_TRUE(LgkCtrl_HasActiveTextNavigator());
    tick();
    EXPECT_EQ(contextWord(), u"wor");
    EXPECT_EQ(LgkCtrl_State().g_bWaitingToCheckCaret, 0);
}

TEST_F(LgkCtrlTick, ContextReReadWaitsMoreThan50msAndForTheInsertion) {
    navDocument = u"one two";
    navCaret = 7;
    installNav();
    LgkCtrlState &s = LgkCtrl_State();
    s.g_nState = U;
    LgkCtrl_CaretMovementKey();
    EXPECT_EQ(contextWord(), u"");
    nowMs += 50;
    LgkCtrl_MainTimerTick();
    EXPECT_EQ(contextWord(), u"") << "50 ms is not more than 50 ms";
    nowMs += 17;
    LgkCtrl_MainTimerTick();
    EXPECT_EQ(contextWord(), u"two");

    // During an insertion the re-read waits for its end.
    LgkCtrl_CaretMovementAutoRepeat();
    EXPECT_EQ(contextWord(), u"");
    s.g_bInSendString = 1;
    tick(5);
    EXPECT_EQ(contextWord(), u"");
    s.g_bInSendString = 0;
    tick();
    EXPECT_EQ(contextWord(), u"two");
}

// The user's keys held during an insertion go on only once the caret check
// after it has read the host's text: given on before, a key would be in that
// text and then counted again as it is reported.
TEST_F(LgkCtrlTick, HeldKeysGoOnAfterTheReadThatFollowsAnInsertion) {
    navDocument = u"one two";
    navCaret = 7;
    installNav();
    LgkCtrl_State().g_nState = U;
    LgkCtrl_SendStringStart();
    LgkCtrl_SendStringEnd();
    EXPECT_TRUE(releases.empty());
    tick();
    ASSERT_EQ(releases, std::vector<std::u16string>{u"two"});
    tick(3);
    EXPECT_EQ(releases.size(), 1u);

    // In read mode no check follows: they go at once.
    LgkCtrl_State().g_bReadMode = 1;
    LgkCtrl_SendStringStart();
    LgkCtrl_SendStringEnd();
    EXPECT_EQ(releases.size(), 2u);
    LgkCtrl_State().g_bReadMode = 0;
}

// Keys the input method reported but the program has not taken yet may be
// in the host's text already: the context is read only once they are taken.
TEST_F(LgkCtrlTick, ContextReadWaitsForKeysNotYetTaken) {
    navDocument = u"one two";
    navCaret = 7;
    installNav();
    LgkCtrl_State().g_nState = U;
    keysPending = 1;
    LgkCtrl_CaretMovementKey();
    tick(3);
    EXPECT_EQ(contextWord(), u"");
    keysPending = 0;
    tick();
    EXPECT_EQ(contextWord(), u"two");
}

// A key can reach the host while its text is being read (a slow host):
// the text read then holds the key, which the program has not counted yet.
// That read is dropped and made again once the key is counted, else the
// letter counts twice and a chosen word loses one ("helo").
TEST_F(LgkCtrlTick, AReadOvertakenByAKeyIsMadeAgainAfterIt) {
    navDocument = u"one t";
    navCaret = 5;
    installNav();
    LgkCtrlState &s = LgkCtrl_State();
    s.g_nState = U;
    LgkCtrl_CaretMovementKey();
    tick(3);
    ASSERT_EQ(contextWord(), u"t");

    // The user types "w" and, while the read that follows it runs, "o": the
    // host has the "o", the program's record of it is still on its way.
    lastNav->text = u"one tw";
    lastNav->selStart = lastNav->selEnd = 6;
    LgkCtrl_NewKeystroke('w');
    ASSERT_EQ(contextWord(), u"tw");
    int reads = 0;
    lastNav->whileReading = [&] {
        if (reads++ == 0) {
            lastNav->text = u"one two";
            lastNav->selStart = lastNav->selEnd = 7;
            keysPending = 1;
        }
    };
    tick(3);
    EXPECT_EQ(contextWord(), u"tw") << "the overtaken read is not taken";
    EXPECT_EQ(s.g_bWaitingToCheckCaret, 1) << "and is made again";

    keysPending = 0;
    LgkCtrl_NewKeystroke('o');
    EXPECT_EQ(contextWord(), u"two");
    tick(3);
    EXPECT_EQ(contextWord(), u"two") << "the key is counted once";
    EXPECT_GE(reads, 2);
}

TEST_F(LgkCtrlTick, NavigatingEndsAfterOneSecondWithoutMovement) {
    struct Row {
        bool linearNav;
        int endState;
    } rows[] = {{true, N}, {false, U}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.linearNav ? "linear navigator" : "no navigator");
        if (r.linearNav) {
            navDocument = u"abc";
            installNav();
        } else {
            DestroyTextNavigator();
        }
        LgkCtrlState &s = LgkCtrl_State();
        s.g_nState = N;
        LgkCtrl_CaretMovementAutoRepeat();
        ASSERT_EQ(s.g_nState, V);
        tick(9);
        LgkCtrl_CaretMovementAutoRepeat();  // still moving: the second starts again
        tick(10);
        EXPECT_EQ(s.g_nState, V) << "1000 ms is not more than 1000 ms";
        tick();
        EXPECT_EQ(s.g_nState, r.endState);
    }
}

TEST_F(LgkCtrlTick, CaretReadOnlyAfterTheHostReportsAChange) {
    LgkCtrlState &s = LgkCtrl_State();
    s.g_nState = U;
    s.g_bFollowCursor = 1;
    PWL_SetTitled(0);
    tick(50);
    EXPECT_EQ(caretReads, 0) << "nothing happened in the host: nothing is asked of it";
    EXPECT_EQ(panel.caretMoves, 0);

    LgkCtrl_HostCaretChanged();
    tick();
    EXPECT_EQ(caretReads, 1) << "the first report is read on the next tick";
    EXPECT_EQ(panel.caretMoves, 1);
    tick(20);
    EXPECT_EQ(caretReads, 1) << "one report, one read";

    // A burst of reports (typing) is read at most every 200 ms.
    caretX = 300;
    for (int i = 0; i < 9; ++i) {
        LgkCtrl_HostCaretChanged();
        tick();
    }
    EXPECT_EQ(caretReads, 1 + 3);
    tick(5);
    EXPECT_EQ(caretReads, 1 + 4) << "the burst's last reports are read too";
    EXPECT_EQ(panel.caretX, 300);
}

TEST_F(LgkCtrlTick, CaretFollowing) {
    LgkCtrlState &s = LgkCtrl_State();
    s.g_nState = U;
    s.g_bFollowCursor = 1;
    PWL_SetTitled(0);
    LgkCtrl_HostCaretChanged();
    tick(3);
    EXPECT_EQ(panel.caretMoves, 1);
    EXPECT_EQ(panel.caretX, 100);
    EXPECT_EQ(panel.caretY, 200);
    LgkCtrl_HostCaretChanged();
    tick(3);
    EXPECT_EQ(panel.caretMoves, 1) << "an unmoved caret does not move the list";

    struct Step {
        const char *what;
        int state, follow, feature12, ok, x;
        int moved;
    } steps[] = {
        {"caret moved", U, 1, 1, 1, 150, 1},
        {"in LIMBO the caret is never read", L, 1, 1, 1, 160, 0},
        {"in FOCUSSED neither", F, 1, 1, 1, 170, 0},
        {"not following", N, 0, 1, 1, 180, 0},
        {"lock mode keeps the list in place", N, 1, 0, 1, 190, 0},
        {"an unreadable caret keeps the last position", N, 1, 1, 0, 200, 0},
        {"following again", N, 1, 1, 1, 210, 1},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        s.g_nState = step.state;
        s.g_bFollowCursor = step.follow;
        KXR_BeginEditing();
        KXR_SetAllowed(12, step.feature12);
        KXR_EndEditing();
        KXR_SetLocked(!step.feature12);
        caretOk = step.ok;
        caretX = step.x;
        const int before = panel.caretMoves;
        LgkCtrl_HostCaretChanged();
        tick(3);
        EXPECT_EQ(panel.caretMoves - before, step.moved);
        if (step.moved) {
            EXPECT_EQ(panel.caretX, step.x);
        }
    }
}

TEST_F(LgkCtrlTick, DelaysSurviveTheMillisecondCounterWrapping) {
    // 2^32 ms after the clock's origin the counter wraps to 0.
    nowMs = 4294967296ull - 100;
    navDocument = u"wrap";
    navCaret = 4;
    LgkCtrl_NewWindowActivation(0, 0, 0);
    LgkCtrl_FocusChange(1, 0);
    tick(2);
    EXPECT_EQ(navCreated, 0);
    tick();
    EXPECT_EQ(navCreated, 1);
    EXPECT_EQ(contextWord(), u"wrap");
}

// ---- Start, end and links ------------------------------------------------------

using LgkCtrlLife = LgkCtrlFixture;

TEST_F(LgkCtrlLife, DeinitClosesAndDeletesTheNavigator) {
    navDocument = u"x";
    TestNav *nav = installNav();
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(1, LgkCtrl_Deinit());
    EXPECT_EQ(TestNav::deleted, 1);
    EXPECT_EQ(TestNav::closed, 1);
    EXPECT_EQ(0, LgkCtrl_IsInitialized());
    EXPECT_EQ(0, LgkCtrl_HasActiveTextNavigator());
    EXPECT_EQ(1, LgkCtrl_Deinit()) << "a second end is harmless";

    // A navigator whose host is gone is deleted without Close.
    ASSERT_EQ(1, LgkCtrl_Init());
    nav = installNav();
    nav->targetValid = false;
    DestroyTextNavigator();
    EXPECT_EQ(TestNav::deleted, 2);
    EXPECT_EQ(TestNav::closed, 1);
}

TEST_F(LgkCtrlLife, StartResetsTheStateAndASecondStartBeginsAnew) {
    LgkCtrlState &s = LgkCtrl_State();
    EXPECT_EQ(s.g_nState, F);
    EXPECT_EQ(s.g_bSonvexInstalled, 1);
    EXPECT_EQ(LgkCtrl_IsSonvexInstalled(), 1);
    ASSERT_NE(g_poHotKeyFunctions, nullptr);
    EXPECT_EQ(g_poHotKeyFunctions->GetSize(), 7);

    navDocument = u"x";
    installNav();
    s.g_nState = N;
    ASSERT_EQ(1, LgkCtrl_Init());
    EXPECT_EQ(TestNav::deleted, 1) << "the first run's navigator is gone";
    EXPECT_EQ(s.g_nState, F);
    EXPECT_EQ(0, LgkCtrl_HasActiveTextNavigator());

    // A start whose text sending cannot begin fails.
    LgkCtrl_Deinit();
    LgkCtrlHostCalls failing = {};
    LgkCtrl_SetHostCalls(&failing);
    EXPECT_EQ(0, LgkCtrl_Init());
    EXPECT_EQ(0, LgkCtrl_IsInitialized());
}

TEST_F(LgkCtrlLife, InstallLinksKeepsTheOtherEntries) {
    UILinkCalls others = {};
    others.agentIsInitialized = [] { return 42; };
    LgkCtrl_InstallLinks(&others);
    EXPECT_EQ(UIL_IsAgentInitialized(), 42);
    EXPECT_EQ(UIL_IsControllerInitialized(), 1);
    LgkCtrl_Deinit();
    EXPECT_EQ(UIL_IsControllerInitialized(), 0);
    LgkCtrl_UninstallLinks();
    EXPECT_EQ(UIL_IsAgentInitialized(), 0);
}

}  // namespace
