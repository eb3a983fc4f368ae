// The keys the input method holds back while the main program edits.
#include "inputmethod/IMEHold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

PlatIMKeyEvent press(unsigned int xKeyCode, unsigned short character) {
    PlatIMKeyEvent key = {};
    key.xKeyCode = xKeyCode;
    key.character = character;
    return key;
}

PlatIMKeyEvent releaseOf(const PlatIMKeyEvent &pressed) {
    PlatIMKeyEvent key = pressed;
    key.isRelease = true;
    return key;
}

// Stand-ins for two clients' contexts: only their addresses are used.
PlatIMContext *const kEditor = reinterpret_cast<PlatIMContext *>(0x10);
PlatIMContext *const kOther = reinterpret_cast<PlatIMContext *>(0x20);

}  // namespace

TEST(IMEHold, SequenceCountsAcrossTheWrap) {
    struct Case {
        uint8_t seen, sequence;
        bool reached;
    } const kCases[] = {
        {5, 5, true},    {6, 5, true},   {4, 5, false},   {2, 250, true},
        {250, 2, false}, {132, 5, true}, {134, 5, false},
    };
    for (const Case &c : kCases)
        EXPECT_EQ(IMEHold_SequenceReached(c.seen, c.sequence), c.reached)
            << (int)c.seen << " after " << (int)c.sequence;
}

// A release for a message sent before the one the hold waits for must not
// end it: that is the main program answering an earlier key, before it has
// seen the number key that will type a word.
TEST(IMEHold, OnlyAReleaseThatHasSeenTheKeyEndsTheHold) {
    IMEHold hold;
    EXPECT_FALSE(hold.release(1));
    hold.begin(7, 10.0);
    EXPECT_TRUE(hold.holding());
    EXPECT_FALSE(hold.release(6));
    EXPECT_TRUE(hold.holding());
    EXPECT_TRUE(hold.release(9));
    EXPECT_FALSE(hold.holding());
    // A later begin waits for the later key.
    hold.begin(10, 10.0);
    hold.begin(12, 11.0);
    EXPECT_FALSE(hold.release(11));
    EXPECT_EQ(hold.deadline(), 11.0);
    EXPECT_TRUE(hold.release(12));
}

TEST(IMEHold, AnnouncedKeysAreTakenInOrderAndEndWithDone) {
    IMEHold hold;
    const std::u16string program = u"od \n";
    hold.expect(reinterpret_cast<const unsigned short *>(program.data()), program.size());
    bool done = true;
    EXPECT_TRUE(hold.expecting());
    // The user's key between the program's is not taken.
    EXPECT_TRUE(hold.takeExpected('o', &done));
    EXPECT_FALSE(done);
    EXPECT_FALSE(hold.takeExpected('x', &done));
    EXPECT_TRUE(hold.takeExpected('d', &done));
    EXPECT_TRUE(hold.takeExpected(' ', &done));
    EXPECT_FALSE(done);
    // A line break comes as Return's carriage return.
    EXPECT_TRUE(hold.takeExpected('\r', &done));
    EXPECT_TRUE(done);
    EXPECT_FALSE(hold.expecting());
    EXPECT_FALSE(hold.takeExpected('o', &done));

    // Nothing, or more than may be announced, expects nothing; ending the
    // hold forgets the announcement.
    hold.expect(nullptr, 0);
    EXPECT_FALSE(hold.expecting());
    std::vector<unsigned short> tooMany(kIMEHoldMaxExpected + 1, 'a');
    hold.expect(tooMany.data(), tooMany.size());
    EXPECT_FALSE(hold.expecting());
    hold.expect(tooMany.data(), 3);
    hold.begin(1, 1.0);
    hold.end();
    EXPECT_FALSE(hold.expecting());
}

TEST(IMEHold, HeldKeysComeBackInOrderAndAGoneClientsKeysGo) {
    IMEHold hold;
    const PlatIMKeyEvent dot = press(60, '.'), space = press(65, ' '), w = press(25, 'w');
    EXPECT_FALSE(hold.holdsPressOf(60));
    ASSERT_TRUE(hold.push(kEditor, dot));
    ASSERT_TRUE(hold.push(kOther, space));
    ASSERT_TRUE(hold.push(kEditor, releaseOf(dot)));
    ASSERT_TRUE(hold.push(kEditor, w));
    EXPECT_TRUE(hold.holdsPressOf(60));
    EXPECT_FALSE(hold.holdsPressOf(99));

    const std::vector<IMEHold::Held> other = hold.takeContext(kOther);
    ASSERT_EQ(other.size(), 1u);
    EXPECT_EQ(other[0].key.character, ' ');
    std::string order;
    while (hold.hasHeld()) {
        IMEHold::Held held = hold.pop();
        EXPECT_EQ(held.context, kEditor);
        order += (char)held.key.character;
        order += held.key.isRelease ? "^" : "v";
    }
    EXPECT_EQ(order, ".v.^wv");
}
