// Tests of PlatXConn's error traps: a trap catches its own connection's
// errors from its start on and nothing else; every other error still goes
// to the handler that was installed before (here one that counts them, in
// a program it may be a toolkit's, or Xlib's own, which ends the program).
#include <gtest/gtest.h>

// After gtest: the X headers define names such as None and Bool.
#include <X11/Xlib.h>

#include "platform/PlatKeyCodes.h"
#include "platform/desktop/PlatXConn.h"
#include "tests/desktop/DeskWait.h"

namespace {

// Errors that reached the handler installed before the traps.
int s_otherErrors = 0;
int s_lastOtherCode = 0;

int countError(Display *, XErrorEvent *error) {
    s_otherErrors++;
    s_lastOtherCode = error->error_code;
    return 0;
}

// A request that fails with BadWindow.
void failingRequest(Display *display) { XUnmapWindow(display, (Window)0x7FFFFFF0); }

struct Connections {
    Display *a = nullptr;
    Display *b = nullptr;
    ~Connections() {
        PlatXConn_Close(a);
        PlatXConn_Close(b);
    }
};

TEST(PlatXConn, TrapsCatchOnlyTheirOwnConnectionsErrorsFromTheirStart) {
    if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    XErrorHandler before = XSetErrorHandler(countError);
    Connections c;
    c.a = PlatXConn_Open();
    c.b = PlatXConn_Open();
    ASSERT_NE(c.a, nullptr);
    ASSERT_NE(c.b, nullptr);
    s_otherErrors = 0;

    // Caught by its trap, not passed on.
    ASSERT_EQ(PlatXConn_BeginTrap(c.a), 1);
    failingRequest(c.a);
    EXPECT_EQ(PlatXConn_EndTrap(c.a), BadWindow);
    EXPECT_EQ(s_otherErrors, 0);

    // A trap on a is open while b fails: b's error goes to the handler
    // from before, a's trap stays clean.
    ASSERT_EQ(PlatXConn_BeginTrap(c.a), 1);
    failingRequest(c.b);
    XSync(c.b, False);
    EXPECT_EQ(PlatXConn_EndTrap(c.a), 0);
    EXPECT_EQ(s_otherErrors, 1);
    EXPECT_EQ(s_lastOtherCode, BadWindow);

    // A request made before the trap began is not the trap's.
    failingRequest(c.a);
    ASSERT_EQ(PlatXConn_BeginTrap(c.a), 1);
    EXPECT_EQ(PlatXConn_EndTrap(c.a), 0);
    EXPECT_EQ(s_otherErrors, 2);

    // No trap open: nothing to end; the error goes on as before.
    EXPECT_EQ(PlatXConn_EndTrap(c.a), -1);
    failingRequest(c.a);
    XSync(c.a, False);
    EXPECT_EQ(s_otherErrors, 3);

    XSetErrorHandler(before);
}

// The modifier bits and X state masks convert both ways on the server's
// map; Num Lock and button bits in a state are not modifiers.
TEST(PlatXConn, ModifierMasksConvertBothWays) {
    if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    Connections c;
    c.a = PlatXConn_Open();
    ASSERT_NE(c.a, nullptr);
    PlatXModMasks masks;
    ASSERT_EQ(PlatXConn_ReadModMasks(c.a, &masks), 1);
    // Each a distinct, single modifier.
    const unsigned int all[] = {masks.command, masks.shift,   masks.capsLock,
                                masks.option,  masks.control, masks.numLock};
    for (size_t i = 0; i < 6; i++) {
        EXPECT_NE(all[i], 0u) << i;
        for (size_t j = 0; j < i; j++) EXPECT_EQ(all[i] & all[j], 0u) << i << " " << j;
    }
    for (unsigned int modifiers = 0; modifiers <= (unsigned)kPlatModAll; modifiers += 0x100) {
        unsigned int state = PlatXConn_StateFromModifiers(masks, modifiers);
        EXPECT_EQ(PlatXConn_ModifiersFromState(masks, state), modifiers);
        EXPECT_EQ(PlatXConn_ModifiersFromState(masks, state | masks.numLock | Button1Mask),
                  modifiers);
    }
}

}  // namespace
