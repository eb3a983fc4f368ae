// Tests of host/hotkeys/HotKeyFunction.cpp: record equality, reading a
// stored code into a record, and the list's ownership of its records.
#include "host/hotkeys/HotKeyFunction.h"

#include <gtest/gtest.h>

#include "host/hotkeys/HotKeyNames.h"
#include "platform/PlatKeyCodes.h"
#include "tests/support/TestText.h"

namespace {

// Checks hot-key records and the list that holds them. The record helper fills in the switch, key,
// flag and modifiers but no ids, and its results are what the equality table and the parsing test
// compare against. The list tests build records through Init, reach them by index, and then copy,
// change and delete lists to show that no record is shared.
CHotKeyFunction record(int enabled, unsigned short key, int flag, int shift, int control,
                       int option, int command) {
    CHotKeyFunction r;
    r.m_bEnabled = enabled;
    r.m_uKey = key;
    r.m_nFlag = flag;
    r.m_bShift = shift;
    r.m_bControl = control;
    r.m_bOption = option;
    r.m_bCommand = command;
    return r;
}

// Two disabled records are equal whatever else they hold. Between enabled ones, flag 2 matches 0
// and 1, while 0 and 1 differ. Equality is therefore not transitive: 0 equals 2 and 2 equals 1,
// yet 0 does not equal 1.
TEST(HotKeyFunction, Equality) {
    const struct {
        const char *what;
        CHotKeyFunction a, b;
        bool equal;
    } cases[] = {
        {"both disabled, different keys", record(0, 22, 2, 0, 1, 0, 0),
         record(0, 29, 0, 1, 0, 0, 0), true},
        {"enabled and disabled", record(1, 22, 2, 0, 1, 0, 0), record(0, 22, 2, 0, 1, 0, 0), false},
        {"same key", record(1, 22, 2, 0, 1, 0, 0), record(1, 22, 2, 0, 1, 0, 0), true},
        {"flag 2 against 0", record(1, 22, 2, 0, 1, 0, 0), record(1, 22, 0, 0, 1, 0, 0), true},
        {"flag 1 against 2", record(1, 22, 1, 0, 1, 0, 0), record(1, 22, 2, 0, 1, 0, 0), true},
        {"flag 0 against 1", record(1, 22, 0, 0, 1, 0, 0), record(1, 22, 1, 0, 1, 0, 0), false},
        {"other key", record(1, 22, 2, 0, 1, 0, 0), record(1, 26, 2, 0, 1, 0, 0), false},
        {"Shift differs", record(1, 22, 2, 1, 1, 0, 0), record(1, 22, 2, 0, 1, 0, 0), false},
        {"Control differs", record(1, 22, 2, 0, 0, 0, 0), record(1, 22, 2, 0, 1, 0, 0), false},
        {"Option differs", record(1, 22, 2, 0, 1, 1, 0), record(1, 22, 2, 0, 1, 0, 0), false},
        {"Command differs", record(1, 22, 2, 0, 1, 0, 1), record(1, 22, 2, 0, 1, 0, 0), false},
    };
    for (const auto &c : cases) {
        // Both orders are checked because the flag rule must give the same answer whichever side
        // holds the 2.
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.b == c.a, c.equal) << c.what;
    }
    // Function and registration ids take no part.
    CHotKeyFunction a = record(1, 22, 2, 0, 1, 0, 0), b = a;
    b.m_nFunctionId = 3;
    b.m_nRegistrationId = 5;
    EXPECT_TRUE(a == b);
}

TEST(HotKeyFunction, SetFromStringKeepsTheFunction) {
    CHotKeyFunction r;
    r.m_nFunctionId = kHotKeyFunctionCompanion;
    r.m_nRegistrationId = 4;
    // The last four digits, 1100, are Shift, Control, Option and Command. The expected record's
    // flag 2 would match 0 or 1 as well, so the comparison settles the key and modifiers, not the
    // flag.
    EXPECT_TRUE(r.SetFromString(TestWide(u"0006521100")));
    EXPECT_TRUE(r == record(1, kPlatVKeyA, 2, 1, 1, 0, 0));
    EXPECT_EQ(r.m_nFunctionId, kHotKeyFunctionCompanion);
    EXPECT_EQ(r.m_nRegistrationId, 0);
    // Eight digits instead of ten fail, and the record enabled by the previous call ends up
    // disabled.
    EXPECT_FALSE(r.SetFromString(TestWide(u"00065211")));
    EXPECT_EQ(r.m_bEnabled, 0);
    EXPECT_FALSE(r.SetFromString(TestWide(u"0000000000")));
    EXPECT_EQ(r.m_bEnabled, 0);
}

TEST(HotKeyFunctions, InitGivesTheCommandsInListOrder) {
    CHotKeyFunctions list;
    ASSERT_EQ(list.Init(1), 1);
    // Ids do not follow positions: 7 stands at index 4, before 4 and 5.
    const int kSeven[] = {0, 1, 2, 3, 7, 4, 5};
    ASSERT_EQ(list.GetSize(), 7);
    for (int i = 0; i < 7; ++i) {
        ASSERT_NE(list.GetFunctionAt(i), nullptr);
        EXPECT_EQ(list.GetFunctionAt(i)->m_nFunctionId, kSeven[i]);
        EXPECT_EQ(list.GetFunctionAt(i)->m_bEnabled, 0);
    }
    EXPECT_EQ(list.GetFunctionAt(7), nullptr);
    EXPECT_EQ(list.GetFunctionAt(-1), nullptr);
    // Init again replaces the records (the old ones are freed: the sanitizer
    // build sees a leak otherwise).
    ASSERT_EQ(list.Init(0), 1);
    ASSERT_EQ(list.GetSize(), 5);
    // Index 4 holds id 7 here too, but Init(0) ends there, with five records instead of seven.
    EXPECT_EQ(list.GetFunctionAt(4)->m_nFunctionId, 7);
    list.Clear();
    EXPECT_EQ(list.GetSize(), 0);
}

// Copies own records of their own: changing or freeing one list leaves the
// other intact (a shared record would be freed twice).
TEST(HotKeyFunctions, CopiesOwnTheirRecords) {
    CHotKeyFunctions *list = new CHotKeyFunctions();
    ASSERT_EQ(list->Init(1), 1);
    list->GetFunctionAt(0)->SetFromString(TestWide(u"0005420100"));
    // Deleted while the list can still hand out the pointer; once the slot is null it could not be
    // reached.
    delete list->GetFunctionAt(6);
    list->SetAt(6, nullptr);  // an empty slot is copied as empty

    CHotKeyFunctions copy(*list);
    CHotKeyFunctions assigned;
    // Five records are already in place, so the assignment must replace them and grow the list to
    // seven.
    assigned.Init(0);
    assigned = *list;
    TCArray<CClassObject *> &asArray = assigned;
    asArray = copy;  // through the base's assignment as well
    for (CHotKeyFunctions *other : {&copy, &assigned}) {
        ASSERT_EQ(other->GetSize(), 7);
        EXPECT_NE(other->GetFunctionAt(0), list->GetFunctionAt(0));
        EXPECT_TRUE(*other->GetFunctionAt(0) == *list->GetFunctionAt(0));
        EXPECT_EQ(other->GetFunctionAt(6), nullptr);
    }
    // The source goes from 22 to 29 and is then deleted; a shared record would show 29 or be freed
    // memory.
    list->GetFunctionAt(0)->m_uKey = 29;
    delete list;
    EXPECT_EQ(copy.GetFunctionAt(0)->m_uKey, 22);
    EXPECT_EQ(assigned.GetFunctionAt(0)->m_uKey, 22);
    CHotKeyFunctions &same = copy;
    // Source and target are one list, so freeing the old records before copying would leave
    // nothing to copy.
    copy = same;  // self-assignment keeps the records
    EXPECT_EQ(copy.GetFunctionAt(0)->m_uKey, 22);
}

}  // namespace
