// Tests of the platform's text value (platform/PlatString.cpp).
#include "platform/PlatString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

// Checks that the text value owns its UTF-16 units and that its readers accept indexes, ranges and
// counts outside the text, answering with 0, a shorter copy or false. Small arrays supply the
// text, and the copying tests fill their buffer with 0xEEEE beforehand so that a stray write
// shows.
TEST(PlatString, HoldsACopyOfAnyUnits) {
    std::vector<unsigned short> units = {'a', 0, 0xD83D, 0xDE00};
    PlatString value(units.data(), (int)units.size());
    units[0] = 'z';  // the caller's buffer is not shared
    EXPECT_EQ(4, value.length());
    EXPECT_EQ('a', value.characterAt(0));
    EXPECT_EQ(0, value.characterAt(1));  // a 0 unit is text like any other
    EXPECT_EQ(0xDE00, value.characterAt(3));
    EXPECT_EQ(0, value.characterAt(4));
    EXPECT_EQ(0, value.characterAt(-1));

    // A null pointer or a negative count gives an empty value, even when the other argument is
    // usable.
    EXPECT_EQ(0, PlatString().length());
    EXPECT_EQ(0, PlatString(nullptr, 5).length());
    EXPECT_EQ(0, PlatString(units.data(), -1).length());
}

TEST(PlatString, GetCharactersCutsTheRangeToTheText) {
    const unsigned short units[] = {'a', 'b', 'c', 'd', 'e'};
    const PlatString value(units, 5);
    struct Case {
        int start;
        int count;
        int nCopied;
        int firstUnit;  // index in units of the first unit copied
    } const cases[] = {
        {0, 5, 5, 0},       {1, 2, 2, 1},
        {3, 10, 2, 3},      {-2, 4, 2, 0},
        {5, 1, 0, 0},       {2, 0, 0, 0},
        {2, -3, 0, 0},      {INT_MAX, INT_MAX, 0, 0},
        {1, INT_MAX, 4, 1}, {INT_MIN, INT_MAX, 0, 0},
    };
    // A negative start uses up part of the count: -2 with count 4 covers -2 to 1, so just units 0
    // and 1 are copied. The INT_MAX rows would overflow a plain start + count.
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.count));
        unsigned short buffer[8];
        std::fill(buffer, buffer + 8, 0xEEEE);
        EXPECT_EQ(c.nCopied, value.getCharacters(buffer, c.start, c.count));
        for (int i = 0; i < c.nCopied; ++i) EXPECT_EQ(units[c.firstUnit + i], buffer[i]);
        EXPECT_EQ(0xEEEE, buffer[c.nCopied]);  // nothing beyond the range
    }
    EXPECT_EQ(0, value.getCharacters(nullptr, 0, 5));
}

TEST(PlatString, BoundedCopyTakesWhatFits) {
    const unsigned short units[] = {'a', 'b', 'c'};
    const PlatString value(units, 3);
    unsigned short buffer[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
    int nUsed = -1;
    // Running out of room is no failure: two of the three units are copied and the call still
    // returns true.
    EXPECT_TRUE(value.getUTF16Units(buffer, 2, &nUsed));
    EXPECT_EQ(2, nUsed);
    EXPECT_EQ('b', buffer[1]);
    EXPECT_EQ(0xEEEE, buffer[2]);
    EXPECT_TRUE(value.getUTF16Units(buffer, 4, &nUsed));
    EXPECT_EQ(3, nUsed);
    EXPECT_TRUE(value.getUTF16Units(buffer, 0, &nUsed));
    EXPECT_EQ(0, nUsed);
    EXPECT_FALSE(value.getUTF16Units(nullptr, 4, &nUsed));
    EXPECT_EQ(0, nUsed);
    EXPECT_FALSE(value.getUTF16Units(buffer, -1, nullptr));
}
