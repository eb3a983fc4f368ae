// Tests of the key-value table (MapCommon/KVT.cpp): lookups over the key
// pool, insertion and removal with their records, every value-callback
// action, the value index against a model, the serialised bytes, damaged
// streams, "KVTable" files (also around the serialisation buffer's block
// size), text export and import, and failures that must reach the caller.
#include "MapCommon/KVT.h"

#include <gtest/gtest.h>

#include <errno.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MapCommon/CFSFile.h"
#include "MapCommon/CFSStreamBuffer.h"
#include "platform/PlatFile.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestContainer.h"
#include "tests/support/TestNoMemory.h"
#include "tests/support/TestText.h"

namespace {

// Holds UTF-16 code units, the form in which the table functions take keys and file paths.
typedef std::vector<unsigned short> Units;

// Gives back a temporary, so K(...).data() is valid until the end of the full expression that
// calls it. A key needed for longer must be kept in a Units variable, as the path variables in the
// file tests are.
Units K(const std::u16string &s) { return TestUnits(s); }

// KVT_DisposeKVTableHandle takes the address of a handle, so the deleter passes the address of its
// own parameter. The unique_ptr frees the table even when an ASSERT leaves the test early, and it
// doesn't call the deleter for a null handle.
struct TableDeleter {
    void operator()(_KVTable *t) const { KVT_DisposeKVTableHandle(&t); }
};
typedef std::unique_ptr<_KVTable, TableDeleter> Table;

// Four bytes is the default because the helpers below copy four bytes from and to a record. A
// table of another width must not be given to valueAt, valueOf or put.
Table newTable(unsigned nValueBytes = 4) { return Table(KVT_CreateNewKVTableHandle(nValueBytes)); }

int valueAt(_KVTable *t, int i) {
    const void *p = KVT_GetValueAt(t, i);
    // The odd start value marks a missing record. A present record that holds zero gives 0, so a
    // test can tell the two apart.
    int v = -99999;
    if (p != nullptr) memcpy(&v, p, 4);
    return v;
}

// Looks the record up by its key, where valueAt goes by index. Comparing the two shows whether a
// record moved together with its key.
int valueOf(_KVTable *t, const std::u16string &key) {
    const void *p = KVT_GetValueForKey(t, K(key).data());
    int v = -99999;
    if (p != nullptr) memcpy(&v, p, 4);
    return v;
}

// A key that is already present fails here, since KVT_Insert answers 0 for it. ASSERT_EQ returns
// from this helper but not from the test that called it, so the test is marked as failed and runs
// on.
void put(_KVTable *t, const std::u16string &key, int v) {
    ASSERT_EQ(1, KVT_Insert(t, K(key).data(), &v, nullptr, nullptr));
}

std::vector<std::u16string> keys(_KVTable *t) {
    std::vector<std::u16string> out;
    for (int i = 0; i < KVT_GetItemCount(t); ++i) out.push_back(TestText(KVT_GetKeyAt(t, i)));
    return out;
}

// Gives, for each place in the value order, the index of the key that stands there. With the value
// index disabled the result is 0, 1, 2 and so on.
std::vector<int> valueOrder(_KVTable *t) {
    std::vector<int> out;
    for (int i = 0; i < KVT_GetItemCount(t); ++i) out.push_back(KVT_GetKeyIndexByValueIndex(t, i));
    return out;
}

// Has a side effect besides its result: a successful serialisation clears the table's change flag.
// It uses EXPECT because ASSERT can't be used in a function that returns a value.
std::string serialise(_KVTable *t) {
    CFSStreamBuffer buffer;
    EXPECT_EQ(0, KVT_Serialize(buffer, t));
    return TestBufferBytes(buffer);
}

// Returns what KVT_Deserialize says, 1 for success and 0 for failure, and leaves the check to the
// caller, because many tests want the failure.
int deserialise(_KVTable *t, const std::string &bytes) {
    CFSStreamBuffer buffer;
    TestFillBuffer(buffer, bytes);
    return KVT_Deserialize(buffer, t);
}

// A callback over 32-bit integers that records every action it is given.
struct Recorder {
    // Filled in call order, so a test can compare the whole sequence and not just the set of
    // actions.
    std::vector<int> actions;
    int failAction = 0;  // an action that answers with failure
};

// Gets the Recorder through the user data pointer given to KVT_SetValueCallback. The meaning of
// pOther depends on the action: another value, a stream buffer or a text of UTF-16 units.
int recordingCallback(KVTAction action, void *pValue, const void *pOther, void *pUserData) {
    Recorder *r = static_cast<Recorder *>(pUserData);
    r->actions.push_back(action);
    // The action is recorded before it fails, so a failing call still shows in the list.
    // Serialising answers with an error code, where 0 means success, so its failure has to be
    // non-zero. The other actions fail with 0.
    if (action == r->failAction) return action == kKVTActionSerialize ? 7 : 0;
    int v = 0, w = 0;
    switch (action) {
        case kKVTActionSet:
            memcpy(pValue, pOther, 4);
            return 1;
        case kKVTActionRelease:
            return 1;
        case kKVTActionCompare:
            // Both values are copied out and compared, not subtracted: the difference of two far
            // apart integers, such as -2147483648 and 1, would overflow.
            memcpy(&v, pValue, 4);
            memcpy(&w, pOther, 4);
            return v > w ? 1 : (v < w ? -1 : 0);
        case kKVTActionSerialize:
            memcpy(&v, pValue, 4);
            // The stream buffer arrives as a const pointer although it is written to, hence the
            // cast. The result of WriteInt goes back unchanged as the error code.
            return static_cast<CFSStreamBuffer *>(const_cast<void *>(pOther))->WriteInt(v);
        case kKVTActionDeserialize:
            // Reads into a local first, so a stream that ends too early leaves the record as it
            // was.
            if (!static_cast<CFSStreamBuffer *>(const_cast<void *>(pOther))->ReadInt(&v)) return 0;
            memcpy(pValue, &v, 4);
            return 1;
        case kKVTActionParseText: {
            const unsigned short *p = static_cast<const unsigned short *>(pOther);
            // Takes decimal digits without sign or blanks. The text "42" gives 4, then 4 * 10 + 2
            // = 42.
            for (; *p >= '0' && *p <= '9'; ++p) v = v * 10 + (*p - '0');
            memcpy(pValue, &v, 4);
            // Succeeds if the digits reach the terminator, so "12a" is refused. An empty text
            // passes and gives 0.
            return *p == 0;
        }
        case kKVTActionFormatText: {
            memcpy(&v, pValue, 4);
            std::string s = std::to_string(v);
            unsigned short *out = static_cast<unsigned short *>(const_cast<void *>(pOther));
            // The loop includes i == s.size(), where a std::string yields its zero character, so
            // the terminator is written too. The value 42 fills three units. The longest int,
            // -2147483648, fills twelve.
            for (size_t i = 0; i <= s.size(); ++i) out[i] = (unsigned char)s[i];
            return 1;
        }
    }
    // An action without a case above ends here and counts as failed.
    return 0;
}

class KVTFileTest : public ::testing::Test {
protected:
    // Made anew for each test, so tests can use the same file names without meeting each other's
    // files.
    TestTempFolder folder;
    // Removes injected faults even when an ASSERT ended the test between PlatFile_InjectFault and
    // its own PlatFile_ClearFaults. Without it the fault would hit the file operations of the next
    // test.
    void TearDown() override { PlatFile_ClearFaults(); }
    Units path(const std::string &name) {
        std::string p = folder.file(name);
        // Widens the path byte by byte, which is right for ASCII. A temporary folder with other
        // characters in its path would come out as a different name.
        return K(std::u16string(p.begin(), p.end()));
    }
};

// ---------------------------------------------------------------------------
// Keys and records

TEST(KVT, LookupsForwardToTheKeyPool) {
    Table t = newTable();
    for (const char16_t *k : {u"apple", u"Apple", u"Apples", u"apples", u"banana"})
        put(t.get(), k, 1);
    // The order compares letters without case first and puts the capital form before the small one
    // on a tie. By plain code units "Apples" would come before "apple", but here "apple" is at 1
    // and "Apples" at 2. The expected indices in the table below rest on this order.
    EXPECT_EQ((std::vector<std::u16string>{u"Apple", u"apple", u"Apples", u"apples", u"banana"}),
              keys(t.get()));
    // The lookups run while the array is being initialised, before the loop compares anything.
    // That is fine because none of them changes the table.
    struct Case {
        const char *what;
        int got;
        int want;
    } const cases[] = {
        {"exact", KVT_FindIndexExact(t.get(), K(u"apples").data()), 3},
        {"exact absent", KVT_FindIndexExact(t.get(), K(u"APPLE").data()), -1},
        {"no case, whole", KVT_FindIndex(t.get(), K(u"APPLE").data(), 0, 1), 0},
        {"case, whole", KVT_FindIndex(t.get(), K(u"APPLE").data(), 1, 1), -1},
        {"no case, prefix", KVT_FindIndex(t.get(), K(u"ban").data(), 0, 0), 4},
        {"best case", KVT_FindIndexBestCase(t.get(), K(u"APPLE").data(), nullptr, nullptr), 1},
        {"scroll", KVT_FindIndexForScroll(t.get(), K(u"b").data(), nullptr), 4},
        {"has key", KVT_HasKey(t.get(), K(u"Apple").data()), 1},
        {"has key A", KVT_HasKeyA(t.get(), "banana"), 1},
        {"has key no case", KVT_HasKeyNoCase(t.get(), K(u"BANANA").data()), 1},
        {"has key no case A", KVT_HasKeyNoCaseA(t.get(), "cherry"), 0},
        {"capital", KVT_HasCapitalCharAt(t.get(), 2), 1},
        {"no capital", KVT_HasCapitalCharAt(t.get(), 3), 0},
    };
    for (const Case &c : cases) EXPECT_EQ(c.want, c.got) << c.what;

    int nIndex = 7, nUnits = 0;
    // Looks for the longest key with which the text begins. Both "apple" and "apples" open
    // "applesauce", and the six units of "apples" win. Index 3 is the small form, not "Apples" at
    // 2.
    EXPECT_EQ(1, KVT_FindIndexLongest(t.get(), K(u"applesauce").data(), 1, 0, &nIndex, &nUnits));
    EXPECT_EQ(3, nIndex);
    EXPECT_EQ(6, nUnits);
    // The star stands for any run of characters, so b*a matches "banana", the fifth key.
    EXPECT_EQ(1, KVT_FindIndexWildSlow(t.get(), K(u"b*a").data(), 0, &nIndex));
    EXPECT_EQ(4, nIndex);
    EXPECT_EQ(1, KVT_FindIndexNext(t.get(), K(u"apple").data(), 0, 0, 1, &nIndex));
    EXPECT_EQ(1, nIndex);
    EXPECT_EQ(1, KVT_FindIndexInRange(t.get(), K(u"apple").data(), 1, -1, 1, 0, 0, &nIndex));
    EXPECT_EQ(1, nIndex);
    // Five keys have the indices 0 to 4, so 5 and -1 test just past both ends.
    EXPECT_EQ(nullptr, KVT_GetValueAt(t.get(), 5));
    EXPECT_EQ(nullptr, KVT_GetValueAt(t.get(), -1));
    EXPECT_EQ(nullptr, KVT_GetValueForKey(t.get(), K(u"cherry").data()));
}

// Follows a table through insertions at its front, middle and end and a removal. Keys and records
// are stored apart, so each step has to move both alike.
TEST(KVT, InsertKeepsRecordsWithTheirKeys) {
    Table t = newTable();
    put(t.get(), u"m", 13);
    put(t.get(), u"z", 26);
    put(t.get(), u"a", 1);

    // The outputs start at -5, a value the table doesn't give, so a result that was not written
    // would show.
    int v = 99, nIndex = -5, bExisted = -5;
    // Inserting a present key answers 0 and leaves its value alone: the 99 is not stored. The
    // outputs still say where the key is, index 1 of a, m, z.
    EXPECT_EQ(0, KVT_Insert(t.get(), K(u"m").data(), &v, &nIndex, &bExisted));
    EXPECT_EQ(1, nIndex);
    EXPECT_EQ(1, bExisted);
    EXPECT_EQ(13, valueOf(t.get(), u"m"));

    // Refusals write -1 and 0.
    for (const Units &key : {K(u""), Units()}) {
        // Reset in each round, or the values written in the first round would hide a missing write
        // in the second.
        nIndex = bExisted = -5;
        // The first round passes an empty key and the second a null pointer. An index of -1 tells
        // such a refusal from an existing key, for which the result is 0 as well.
        EXPECT_EQ(0,
                  KVT_Insert(t.get(), key.empty() ? nullptr : key.data(), &v, &nIndex, &bExisted));
        EXPECT_EQ(-1, nIndex);
        EXPECT_EQ(0, bExisted);
    }
    // No value: a zero record.
    EXPECT_EQ(1, KVT_Insert(t.get(), K(u"b").data(), nullptr, &nIndex, &bExisted));
    EXPECT_EQ(1, nIndex);
    EXPECT_EQ(0, valueAt(t.get(), 1));
    EXPECT_EQ(1, KVT_InsertA(t.get(), "\xC3\xA9t\xC3\xA9", &v, &nIndex, nullptr));
    EXPECT_EQ(99, *static_cast<int *>(KVT_GetValueForKeyA(t.get(), "\xC3\xA9t\xC3\xA9")));
    EXPECT_EQ((std::vector<std::u16string>{u"a", u"b", u"m", u"z", u"\u00e9t\u00e9"}),
              keys(t.get()));
    // The value 99 belongs to the last key, and 0 is the record inserted without a value. A record
    // left behind by a shift would show up here as a swapped number.
    EXPECT_EQ((std::vector<int>{1, 0, 13, 26, 99}),
              (std::vector<int>{valueAt(t.get(), 0), valueAt(t.get(), 1), valueAt(t.get(), 2),
                                valueAt(t.get(), 3), valueAt(t.get(), 4)}));

    // Removing closes the gap.
    EXPECT_EQ(1, KVT_Remove(t.get(), 1));
    // Four keys are left after the first removal, so index 4 is now past the end and the call is
    // refused.
    EXPECT_EQ(0, KVT_Remove(t.get(), 4));
    EXPECT_EQ((std::vector<std::u16string>{u"a", u"m", u"z", u"\u00e9t\u00e9"}), keys(t.get()));
    EXPECT_EQ(13, valueAt(t.get(), 1));
    EXPECT_EQ(99, valueAt(t.get(), 3));
}

// Setting a value doesn't insert. An absent key counts as success without effect, and a missing
// key or value pointer as failure.
TEST(KVT, SetValueForAbsentKeyChangesNothing) {
    Table t = newTable();
    put(t.get(), u"a", 1);
    // The insertion above set the flag. It has to be cleared first, or the check further down
    // would say nothing about the two calls in between.
    KVT_ClearChangeFlag(t.get());
    int v = 5;
    EXPECT_EQ(1, KVT_SetValueForKey(t.get(), K(u"b").data(), &v));
    EXPECT_EQ(1, KVT_SetValueForKeyA(t.get(), "c", &v));
    EXPECT_EQ(0, KVT_IsChanged(t.get()));
    EXPECT_EQ(1, KVT_GetItemCount(t.get()));
    EXPECT_EQ(0, KVT_SetValueForKey(t.get(), K(u"a").data(), nullptr));
    EXPECT_EQ(0, KVT_SetValueForKey(t.get(), nullptr, &v));
    EXPECT_EQ(1, KVT_SetValueForKeyA(t.get(), "a", &v));
    EXPECT_EQ(5, valueOf(t.get(), u"a"));
    // With one key in the table index 1 is out of range. Unlike an absent key, a bad index is a
    // failure.
    EXPECT_EQ(0, KVT_SetValueAt(t.get(), 1, &v));
}

TEST(KVT, ChangeFlagFollowsEveryChange) {
    Table t = newTable();
    put(t.get(), u"a", 1);
    int v = 2;
    // The rows share one table and depend on their order: "insert" adds "b" at index 1, which
    // "remove" then takes out, and "remove all" still finds "a" there.
    struct Case {
        const char *what;
        int (*change)(_KVTable *, int *);
    } const cases[] = {
        {"set value", [](_KVTable *t, int *v) { return KVT_SetValueAt(t, 0, v); }},
        {"insert",
         [](_KVTable *t, int *v) {
             return KVT_Insert(t, TestUnits(u"b").data(), v, nullptr, nullptr);
         }},
        {"remove", [](_KVTable *t, int *) { return KVT_Remove(t, 1); }},
        {"remove all", [](_KVTable *t, int *) { return KVT_RemoveAll(t); }},
    };
    for (const Case &c : cases) {
        // Clearing before each row makes sure that the flag seen afterwards was set by that row's
        // change.
        EXPECT_EQ(1, KVT_ClearChangeFlag(t.get()));
        EXPECT_EQ(0, KVT_IsChanged(t.get())) << c.what;
        EXPECT_EQ(1, c.change(t.get(), &v)) << c.what;
        EXPECT_EQ(1, KVT_IsChanged(t.get())) << c.what;
    }
    put(t.get(), u"c", 3);
    // Writing the table counts as saving it, so the flag set by the insertion goes back to 0.
    serialise(t.get());
    EXPECT_EQ(0, KVT_IsChanged(t.get()));
}

TEST(KVT, InsertCopiesAValueTakenFromTheTableItself) {
    // Growing the records moves them; the value must be read before.
    Table t = newTable();
    // "k000" sorts before "k1001" to "k1599", as '0' is less than '1' in the second place. The
    // source record therefore stays at index 0 during all insertions.
    put(t.get(), u"k000", 4242);
    // 600 records are more than the 257 that the first allocation holds, so the records are sure
    // to be reallocated while an insertion reads its value from them.
    for (int i = 1; i < 600; ++i) {
        std::string key = "k" + std::to_string(1000 + i);
        ASSERT_EQ(1,
                  KVT_InsertA(t.get(), key.c_str(), KVT_GetValueAt(t.get(), 0), nullptr, nullptr));
    }
    for (int i = 0; i < KVT_GetItemCount(t.get()); ++i) ASSERT_EQ(4242, valueAt(t.get(), i)) << i;
}

TEST(KVT, ImmutableTableRefusesChangesButReads) {
    Table t = newTable();
    put(t.get(), u"a", 1);
    // Taken while the table can still be changed. The bytes are a valid stream, so its refusal
    // below is due to the lock and not to the data.
    std::string bytes = serialise(t.get());
    EXPECT_EQ(1, KVT_SetMutable(t.get(), 0));
    int v = 9;
    EXPECT_EQ(0, KVT_Insert(t.get(), K(u"b").data(), &v, nullptr, nullptr));
    EXPECT_EQ(0, KVT_SetValueAt(t.get(), 0, &v));
    EXPECT_EQ(0, KVT_Remove(t.get(), 0));
    EXPECT_EQ(0, KVT_RemoveAll(t.get()));
    // Reading would replace the content, so it is refused as a change. The old content must
    // survive, unlike after a damaged stream, which empties the table.
    EXPECT_EQ(0, deserialise(t.get(), bytes));
    EXPECT_EQ(1, valueOf(t.get(), u"a"));
    // Serialising stays possible on a locked table and gives the same bytes as before.
    EXPECT_EQ(bytes, serialise(t.get()));
}

// Each family of functions has its own failure value for a null handle: a null pointer, an index
// of -1, a result of 0, or an error code where 0 would mean success.
TEST(KVT, NullHandleFails) {
    int v = 1, nOut = 5;
    CFSStreamBuffer buffer;
    // A record size of zero gives no table.
    EXPECT_EQ(nullptr, KVT_CreateNewKVTableHandle(0));
    EXPECT_EQ(nullptr, KVT_Copy(nullptr));
    EXPECT_EQ(nullptr, KVT_GetName(nullptr));
    EXPECT_EQ(-1, KVT_FindIndexExact(nullptr, K(u"a").data()));
    EXPECT_EQ(-1, KVT_FindIndexForScroll(nullptr, K(u"a").data(), nullptr));
    EXPECT_EQ(0, KVT_FindIndexWildSlow(nullptr, K(u"a").data(), 0, &nOut));
    // The output was set to 5 before, so -1 shows that it is written even without a table.
    EXPECT_EQ(-1, nOut);
    EXPECT_EQ(-1, KVT_GetKeyIndexByValueIndex(nullptr, 0));
    EXPECT_EQ(0, KVT_Insert(nullptr, K(u"a").data(), &v, nullptr, nullptr));
    EXPECT_EQ(0, KVT_SetValueForKey(nullptr, K(u"a").data(), &v));
    EXPECT_EQ(0, KVT_RemoveAll(nullptr));
    EXPECT_EQ(7, KVT_Serialize(buffer, nullptr));
    EXPECT_EQ(0, KVT_Deserialize(buffer, nullptr));
    EXPECT_EQ(0, KVT_ReadBlock(nullptr, &v, 4));
    // Writing a block reports 10 for a missing buffer as well as for missing data, while reading
    // one reports 0.
    EXPECT_EQ(10, KVT_WriteBlock(nullptr, &v, 4));
    EXPECT_EQ(10, KVT_WriteBlock(&buffer, nullptr, 4));
    _KVTable *none = nullptr;
    // Disposing accepts both a handle that is already null and a null address.
    KVT_DisposeKVTableHandle(&none);
    KVT_DisposeKVTableHandle(nullptr);
}

TEST(KVT, CopyIsDeepAndCarriesNoIndex) {
    Recorder r;
    Table t = newTable();
    KVT_SetValueCallback(t.get(), recordingCallback, &r);
    put(t.get(), u"b", 2);
    put(t.get(), u"a", 1);
    // The index is switched on in the source so that the check on the copy means something.
    ASSERT_EQ(1, KVT_SetEnableValueIndex(t.get(), 1, 0));
    Table c(KVT_Copy(t.get()));
    ASSERT_NE(nullptr, c.get());
    EXPECT_EQ(keys(t.get()), keys(c.get()));
    EXPECT_EQ(1, valueAt(c.get(), 0));
    EXPECT_EQ(2, valueAt(c.get(), 1));
    EXPECT_EQ(0, KVT_IsValueIndexEnabled(c.get()));
    EXPECT_EQ(0, KVT_IsChanged(c.get()));
    // Changes the copy's record 0 and adds a third key to it. The source must keep its 1 and its
    // two keys, which it would not if the two shared records or keys.
    int v = 7;
    KVT_SetValueAt(c.get(), 0, &v);
    put(c.get(), u"c", 3);
    EXPECT_EQ(1, valueAt(t.get(), 0));
    EXPECT_EQ(2, KVT_GetItemCount(t.get()));
    // A failing copy of a value gives no copy.
    r.failAction = kKVTActionSet;
    // The copy sets its values through the callback, so a failing set action makes the whole copy
    // fail. The result is null and the caller has nothing to dispose.
    EXPECT_EQ(nullptr, KVT_Copy(t.get()));
}

// ---------------------------------------------------------------------------
// Value callbacks

TEST(KVT, EveryOperationCallsItsAction) {
    struct Case {
        const char *what;
        void (*run)(_KVTable *t, const std::string &dir);
        // In the rows without the value index an insertion makes no comparison, and one without a
        // value makes no call at all. Deserialising lists two serialise actions from preparing the
        // bytes, then two releases of the old records before two reads. Importing also releases
        // first, then parses and sets line by line. Enabling the index over two records takes one
        // comparison.
        std::vector<int> want;
    } const cases[] = {
        {"insert with value",
         [](_KVTable *t, const std::string &) {
             int v = 4;
             KVT_Insert(t, TestUnits(u"n").data(), &v, nullptr, nullptr);
         },
         {kKVTActionSet}},
        {"insert without value",
         [](_KVTable *t, const std::string &) {
             KVT_Insert(t, TestUnits(u"n").data(), nullptr, nullptr, nullptr);
         },
         {}},
        {"set value",
         [](_KVTable *t, const std::string &) {
             int v = 4;
             KVT_SetValueAt(t, 0, &v);
         },
         {kKVTActionSet}},
        {"remove", [](_KVTable *t, const std::string &) { KVT_Remove(t, 0); }, {kKVTActionRelease}},
        {"remove all",
         [](_KVTable *t, const std::string &) { KVT_RemoveAll(t); },
         {kKVTActionRelease, kKVTActionRelease}},
        {"serialise",
         [](_KVTable *t, const std::string &) { serialise(t); },
         {kKVTActionSerialize, kKVTActionSerialize}},
        {"deserialise",
         [](_KVTable *t, const std::string &) {
             std::string b = serialise(t);
             deserialise(t, b);
         },
         {kKVTActionSerialize, kKVTActionSerialize, kKVTActionRelease, kKVTActionRelease,
          kKVTActionDeserialize, kKVTActionDeserialize}},
        {"copy",
         [](_KVTable *t, const std::string &) {
             _KVTable *c = KVT_Copy(t);
             KVT_DisposeKVTableHandle(&c);
         },
         {kKVTActionSet, kKVTActionSet}},
        {"export",
         [](_KVTable *t, const std::string &dir) {
             std::string p = dir + "/e.txt";
             KVT_ExportToTextFile(t, p.c_str(), 1);
         },
         {kKVTActionFormatText, kKVTActionFormatText}},
        {"import",
         [](_KVTable *t, const std::string &dir) {
             std::string p = dir + "/i.txt";
             // The texts are plain digits because the recording callback accepts nothing else.
             TestWriteFile(p, "x,5\ny,6\n");
             KVT_ImportFromTextFile(t, p.c_str());
         },
         {kKVTActionRelease, kKVTActionRelease, kKVTActionParseText, kKVTActionSet,
          kKVTActionParseText, kKVTActionSet}},
        {"enable value index",
         [](_KVTable *t, const std::string &) { KVT_SetEnableValueIndex(t, 1, 1); },
         {kKVTActionCompare}},
    };
    TestTempFolder folder;
    for (const Case &c : cases) {
        // Declared before the table and so destroyed after it. The table holds a pointer to the
        // recorder and must not outlive it.
        Recorder r;
        Table t = newTable();
        // Both insertions come before the callback is set, so their set actions don't appear in
        // the list.
        put(t.get(), u"a", 1);
        put(t.get(), u"b", 2);
        KVT_SetValueCallback(t.get(), recordingCallback, &r);
        c.run(t.get(), folder.path());
        EXPECT_EQ(c.want, r.actions) << c.what;
    }
}

TEST(KVT, FailingActionsFailTheirOperation) {
    TestTempFolder folder;
    std::string text = folder.file("t.txt");
    // The expected result differs by row because serialising returns an error code, and the 7 of
    // the callback reaches the caller. The other two operations return 0 on failure.
    struct Case {
        KVTAction action;
        int (*run)(_KVTable *t, const std::string &path);
        int want;
    } const cases[] = {
        {kKVTActionSet,
         [](_KVTable *t, const std::string &) {
             int v = 3;
             return KVT_SetValueAt(t, 0, &v);
         },
         0},
        {kKVTActionSerialize,
         [](_KVTable *t, const std::string &) {
             CFSStreamBuffer b;
             return KVT_Serialize(b, t);
         },
         7},
        {kKVTActionFormatText,
         [](_KVTable *t, const std::string &p) { return KVT_ExportToTextFile(t, p.c_str(), 1); },
         0},
    };
    for (const Case &c : cases) {
        Recorder r;
        Table t = newTable();
        put(t.get(), u"a", 1);
        KVT_SetValueCallback(t.get(), recordingCallback, &r);
        // Set after the key is in, so the failure can't come from the preparation.
        r.failAction = c.action;
        EXPECT_EQ(c.want, c.run(t.get(), text)) << c.action;
    }
    // An insertion whose value cannot be set keeps its key with a zero record.
    Recorder r;
    r.failAction = kKVTActionSet;
    Table t = newTable();
    KVT_SetValueCallback(t.get(), recordingCallback, &r);
    int v = 5, nIndex = -1, bExisted = -1;
    // The result 0 alone doesn't mean that nothing was inserted. Here the index is 0 and not -1,
    // and the key stays in the table.
    EXPECT_EQ(0, KVT_Insert(t.get(), K(u"a").data(), &v, &nIndex, &bExisted));
    EXPECT_EQ(0, nIndex);
    EXPECT_EQ(0, bExisted);
    EXPECT_EQ(0, valueAt(t.get(), 0));
    // A record that cannot be read fails the whole read and empties the table.
    Table src = newTable();
    // The source has no callback, so its bytes come from the built-in integer handling. They are
    // sound, and the failure below is caused by the callback of the reading table alone.
    put(src.get(), u"a", 1);
    std::string bytes = serialise(src.get());
    r.failAction = kKVTActionDeserialize;
    EXPECT_EQ(0, deserialise(t.get(), bytes));
    EXPECT_EQ(0, KVT_GetItemCount(t.get()));
}

TEST(KVT, BuiltInIntegerText) {
    // Without a callback a record is an int; its text is decimal.
    struct Case {
        // Holds the line without its line end, which is added when the file is written.
        std::string line;
        bool taken;
        // Blanks and tabs before the number are skipped and text after it is ignored. The number
        // is read with 64 bits and cut to its low 32: 4294967297 is 2^32 + 1 and gives 1, and
        // -2147483649 wraps to 2147483647. 9223372036854775807 has its low 32 bits all set and
        // gives -1, while one more no longer fits and is refused. A number text may have up to 31
        // characters.
        int value;
    } const cases[] = {
        {"k,42", true, 42},
        {"k, \t-7", true, -7},
        {"k,+3", true, 3},
        {"k,12abc", true, 12},
        {"k,abc", false, 0},
        {"k,-", false, 0},
        {"k,4294967297", true, 1},
        {"k,-2147483649", true, 2147483647},
        {"k,9223372036854775807", true, -1},
        {"k,9223372036854775808", false, 0},
        {"k," + std::string(30, '0') + "1", true, 1},   // 31 characters
        {"k," + std::string(31, '0') + "1", false, 0},  // 32
    };
    TestTempFolder folder;
    std::string path = folder.file("i.txt");
    for (const Case &c : cases) {
        ASSERT_TRUE(TestWriteFile(path, c.line + "\n"));
        Table t = newTable();
        // A line that can't be used is skipped and doesn't fail the import, so the result is 1 in
        // all rows. The item count tells whether the line was taken.
        EXPECT_EQ(1, KVT_ImportFromTextFile(t.get(), path.c_str())) << c.line;
        EXPECT_EQ(c.taken ? 1 : 0, KVT_GetItemCount(t.get())) << c.line;
        if (c.taken) {
            EXPECT_EQ(c.value, valueAt(t.get(), 0)) << c.line;
        }
    }
    Table t = newTable();
    // Written as a subtraction because 2147483648 doesn't fit an int, so its negative can't be
    // written as an int literal.
    put(t.get(), u"min", -2147483647 - 1);
    put(t.get(), u"zero", 0);
    ASSERT_EQ(1, KVT_ExportToTextFile(t.get(), path.c_str(), 1 + 32));
    // Line ends stand between the lines, and none follows the last one.
    EXPECT_EQ("min,-2147483648\r\nzero,0", TestReadFile(path));
}

TEST(KVT, BuiltInHandlingNeedsFourByteRecords) {
    // Without a callback values are handled as four-byte integers, so two-byte records can be
    // neither set nor written. The refused value still leaves its key behind, as with a failing
    // set action.
    Table t = newTable(2);
    short v = 7;
    EXPECT_EQ(0, KVT_Insert(t.get(), K(u"a").data(), &v, nullptr, nullptr));
    EXPECT_EQ(1, KVT_GetItemCount(t.get()));
    CFSStreamBuffer buffer;
    EXPECT_EQ(7, KVT_Serialize(buffer, t.get()));
}

// ---------------------------------------------------------------------------
// Value index

TEST(KVT, ValueIndexOrdersByValueThenKeyIndex) {
    Recorder r;
    Table t = newTable();
    // The order comes from the compare action, so the index can't be enabled before a callback is
    // set.
    EXPECT_EQ(0, KVT_SetEnableValueIndex(t.get(), 1, 1));  // no callback
    KVT_SetValueCallback(t.get(), recordingCallback, &r);
    put(t.get(), u"k0", 1);
    put(t.get(), u"k1", 5);
    put(t.get(), u"k2", 7);
    put(t.get(), u"k3", 9);
    ASSERT_EQ(1, KVT_SetEnableValueIndex(t.get(), 1, 1));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), valueOrder(t.get()));
    int v = 8;
    // Raising "k0" from 1 to 8 moves it between "k2" with 7 and "k3" with 9, which gives 1, 2, 0,
    // 3.
    ASSERT_EQ(1, KVT_SetValueAt(t.get(), 0, &v));
    EXPECT_EQ((std::vector<int>{1, 2, 0, 3}), valueOrder(t.get()));

    // Descending, equal values: the larger key index first.
    v = 5;
    // Now the values are 8, 5, 5, 9. "k1" and "k2" are equal, which the descending order below
    // needs for its tie.
    KVT_SetValueAt(t.get(), 2, &v);
    // Enabling an index that is already on with the other direction sorts it anew: 9, 8, 5, 5 are
    // the keys 3, 0, 2, 1. Descending is the exact reverse of ascending, ties included.
    ASSERT_EQ(1, KVT_SetEnableValueIndex(t.get(), 1, 0));
    EXPECT_EQ((std::vector<int>{3, 0, 2, 1}), valueOrder(t.get()));
    ASSERT_EQ(1, KVT_SetEnableValueIndex(t.get(), 0, 0));
    EXPECT_EQ(0, KVT_IsValueIndexEnabled(t.get()));
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), valueOrder(t.get()));
}

TEST(KVT, ValueIndexFollowsEveryChange) {
    // Random insertions, removals and value changes, checked after each step
    // against the order computed from scratch.
    for (int bAscending = 0; bAscending <= 1; ++bAscending) {
        Recorder r;
        Table t = newTable();
        KVT_SetValueCallback(t.get(), recordingCallback, &r);
        // Enabled while the table is empty, so the whole order is built by the single updates and
        // not by one sort.
        ASSERT_EQ(1, KVT_SetEnableValueIndex(t.get(), 1, bAscending));
        // A fixed seed makes the steps the same in each run, so a failure at a given step can be
        // repeated.
        uint32_t seed = 12345;
        auto next = [&seed](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            // The low bits of such a generator repeat after short periods, so they are shifted out
            // before the remainder is taken.
            return (seed >> 8) % n;
        };
        for (int step = 0; step < 1500; ++step) {
            int n = KVT_GetItemCount(t.get());
            uint32_t op = next(10);
            // Twenty values for up to 400 keys give many ties, where the key index has to decide.
            // That is the hard part, since inserting or removing a key changes the indices of
            // those behind it.
            int v = (int)next(20);
            // About half of the steps insert, three in ten set a value and two in ten remove. An
            // empty table must take this branch, because next(0) in the others would divide by
            // zero.
            if (op < 5 || n == 0) {
                std::string key = "k" + std::to_string(next(400));
                // The result is not checked: with 400 possible names the key is often present
                // already, and the insertion is then refused.
                KVT_InsertA(t.get(), key.c_str(), &v, nullptr, nullptr);
            } else if (op < 8) {
                KVT_SetValueAt(t.get(), (int)next(n), &v);
            } else {
                ASSERT_EQ(1, KVT_Remove(t.get(), (int)next(n)));
            }
            // Empties the table after steps 499, 999 and 1499, so the index also has to grow again
            // from nothing.
            if (step % 500 == 499) KVT_RemoveAll(t.get());
            n = KVT_GetItemCount(t.get());
            std::vector<int> want(n);
            for (int i = 0; i < n; ++i) want[i] = i;
            std::sort(want.begin(), want.end(), [&](int a, int b) {
                int va = valueAt(t.get(), a), vb = valueAt(t.get(), b);
                bool less = va != vb ? va < vb : a < b;
                // For equal positions less is false, so a plain negation would call an element
                // less than itself. std::sort doesn't allow that, hence the test for a != b.
                return bAscending ? less : !less && a != b;
            });
            ASSERT_EQ(want, valueOrder(t.get())) << "step " << step;
        }
        // The last step emptied the table, and that must not switch the index off.
        EXPECT_EQ(1, KVT_IsValueIndexEnabled(t.get()));
    }
}

TEST(KVT, ValueIndexStaysWithinTheTableWithoutCallback) {
    // A stream can enable the index on a table without callback; the index
    // must still follow insertions and removals.
    Recorder r;
    Table src = newTable();
    KVT_SetValueCallback(src.get(), recordingCallback, &r);
    put(src.get(), u"b", 2);
    put(src.get(), u"a", 9);
    // By value "b" with 2 comes before "a" with 9, while by key "a" is 0 and "b" is 1. The two
    // orders differ, so the 1, 0 expected below can't be the plain key order.
    KVT_SetEnableValueIndex(src.get(), 1, 1);
    Table t = newTable();
    ASSERT_EQ(1, deserialise(t.get(), serialise(src.get())));
    EXPECT_EQ((std::vector<int>{1, 0}), valueOrder(t.get()));
    // The last character differs for each i, so the 300 keys are distinct, and they sort behind
    // "a" and "b". With 302 records the index also outgrows a first allocation of 257.
    for (int i = 0; i < 300; ++i)
        put(t.get(), u"c" + std::u16string(1, (char16_t)(u'A' + i % 26)) + (char16_t)(0x100 + i),
            i);
    std::vector<int> order = valueOrder(t.get());
    std::vector<int> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // Sorted, the order must be 0, 1, 2 and so on. This proves that each key index occurs exactly
    // once, without saying where the new keys go, as there is no callback to compare values.
    for (int i = 0; i < (int)sorted.size(); ++i) ASSERT_EQ(i, sorted[i]);
    // The old keys keep their places in the order.
    EXPECT_EQ(u"b", TestText(KVT_GetKeyAt(t.get(), order[0])));
    EXPECT_EQ(u"a", TestText(KVT_GetKeyAt(t.get(), order[1])));
    // Removing "a" moves "b" from index 1 to 0. The first entry of the order has to be lowered
    // with it, or it would point at another key.
    ASSERT_EQ(1, KVT_Remove(t.get(), 0));
    EXPECT_EQ(u"b", TestText(KVT_GetKeyAt(t.get(), valueOrder(t.get())[0])));
}

// ---------------------------------------------------------------------------
// Serialised form

TEST(KVT, SerialisedBytesAreAsDocumented) {
    // The length is given because the text contains zero bytes. The nine bytes are a key count, a
    // character count and the width of a character, 2.
    std::string emptyTable("\0\0\0\0\0\0\0\0\x02", 9);
    Table t = newTable();
    EXPECT_EQ(emptyTable, serialise(t.get()));

    put(t.get(), u"b", -2);
    put(t.get(), u"A", 1);
    // Two keys of one letter, each with a terminator, make 4 characters. Then follow the width,
    // one byte per key, the characters, and the values in key order: 1 for "A" before -2 for "b",
    // though "b" was inserted first.
    std::string keysAndValues = TestLE32(2) + TestLE32(4) + '\x02' + std::string("\x08\x00", 2) +
                                TestUTF16LE(std::u16string(u"A\0b\0", 4)) + TestLE32(1) +
                                TestLE32(-2);
    EXPECT_EQ(keysAndValues, serialise(t.get()));

    // With the value index: four bytes more per key, in value order.
    Recorder r;
    KVT_SetValueCallback(t.get(), recordingCallback, &r);
    ASSERT_EQ(1, KVT_SetEnableValueIndex(t.get(), 1, 1));
    // Each entry is the index of a key. Ascending, "b" with -2 comes first, so 1 is written before
    // 0.
    EXPECT_EQ(keysAndValues + TestLE32(1) + TestLE32(0), serialise(t.get()));

    // Reading back.
    struct Case {
        const char *what;
        std::string bytes;
        // A stream that stops before the index is complete still loads, just without an index. For
        // the empty table a complete index has no bytes at all, so it counts as present and gives
        // 1.
        int bIndex;
        std::vector<int> order;
    } const cases[] = {
        {"with index", keysAndValues + TestLE32(1) + TestLE32(0), 1, {1, 0}},
        {"ending after the values", keysAndValues, 0, {0, 1}},
        {"index cut short", keysAndValues + TestLE32(1) + std::string("\0\0", 2), 0, {0, 1}},
        {"empty table", emptyTable, 1, {}},
    };
    for (const Case &c : cases) {
        Table back = newTable();
        ASSERT_EQ(1, deserialise(back.get(), c.bytes)) << c.what;
        EXPECT_EQ(c.bIndex, KVT_IsValueIndexEnabled(back.get())) << c.what;
        EXPECT_EQ(c.order, valueOrder(back.get())) << c.what;
        // What was just read equals its source, so the table must not count as changed.
        EXPECT_EQ(0, KVT_IsChanged(back.get())) << c.what;
    }
}

TEST(KVT, DamagedStreamsFailAndLeaveAnEmptyTable) {
    std::string keys2 = TestLE32(2) + TestLE32(4) + '\x02' + std::string("\x08\x00", 2) +
                        TestUTF16LE(std::u16string(u"A\0b\0", 4));
    // A complete stream without an index. The index rows append eight bytes to it, a complete
    // index with bad entries, which fails the read, whereas an index that is cut short is just
    // left out.
    std::string good = keys2 + TestLE32(1) + TestLE32(-2);
    struct Case {
        const char *what;
        // In the row with a character count of 3 the second key has no room for its terminator.
        // The row with the keys out of order matters because lookups rely on the order.
        std::string bytes;
    } const cases[] = {
        {"nothing", ""},
        {"count only", TestLE32(2)},
        {"huge count", TestLE32(0x7FFFFFFF) + TestLE32(0x7FFFFFFF) + '\x02'},
        {"negative count", TestLE32(-1) + TestLE32(0) + '\x02'},
        {"width 1", TestLE32(0) + TestLE32(0) + '\x01'},
        {"character count too small", TestLE32(2) + TestLE32(3) + '\x02' + std::string(2, '\0') +
                                          TestUTF16LE(std::u16string(u"A\0b", 3)) + TestLE32(1) +
                                          TestLE32(2)},
        {"keys out of order", TestLE32(2) + TestLE32(4) + '\x02' + std::string(2, '\0') +
                                  TestUTF16LE(std::u16string(u"b\0a\0", 4)) + TestLE32(1) +
                                  TestLE32(2)},
        {"no values", keys2},
        {"one value short", keys2 + TestLE32(1)},
        {"index entry too large", good + TestLE32(0) + TestLE32(2)},
        {"index entry negative", good + TestLE32(-1) + TestLE32(0)},
        {"index entry twice", good + TestLE32(1) + TestLE32(1)},
    };
    for (const Case &c : cases) {
        Table t = newTable();
        // An old key is needed to show that a failed read empties the table. Starting from an
        // empty one would prove nothing.
        put(t.get(), u"old", 1);
        EXPECT_EQ(0, deserialise(t.get(), c.bytes)) << c.what;
        EXPECT_EQ(0, KVT_GetItemCount(t.get())) << c.what;
        EXPECT_EQ(0, KVT_IsValueIndexEnabled(t.get())) << c.what;
        EXPECT_EQ(-1, KVT_GetKeyIndexByValueIndex(t.get(), 0)) << c.what;
        put(t.get(), u"new", 2);  // still usable
        EXPECT_EQ(2, valueAt(t.get(), 0)) << c.what;
    }
}

TEST_F(KVTFileTest, ValueIndexSurvivesAFileAtEveryBlockPosition) {
    // Keys "k0000".. of 6 units: 17 bytes a key, 21 with the index. The key
    // counts cover the index starting and ending on either side of the
    // 10240-byte block of the serialisation buffer.
    Recorder r;
    Table t = newTable();
    KVT_SetValueCallback(t.get(), recordingCallback, &r);
    ASSERT_EQ(1, KVT_SetEnableValueIndex(t.get(), 1, 0));
    Units p = path("t.kvt");
    for (int n = 1; n <= 640; ++n) {
        // Adding 10000 and dropping the first digit pads the number to four digits: 7 becomes
        // 10007, then "0007", and the key is "k0007". All keys so have the same length, which the
        // size formula below needs.
        std::string key = "k" + std::to_string(10000 + n).substr(1);
        // The values repeat after 101 keys, so the index contains ties.
        int v = (n * 37) % 101;
        ASSERT_EQ(1, KVT_InsertA(t.get(), key.c_str(), &v, nullptr, nullptr));
        // The position where the values end and the index begins: 9 bytes of header, then for each
        // key 12 bytes of characters, 1 byte and 4 bytes of value. For n = 488 this is 8305, and
        // the index ends at 8305 + 1952 = 10257, just beyond the block.
        size_t nEnd = 9 + 17 * (size_t)n;
        // The index straddles the block end for n from 488 to 601.
        bool nearBlock = nEnd + 4 * (size_t)n >= 10240 - 64 && nEnd <= 10240 + 64;
        // Saving for all 640 sizes is not needed. The range near the block runs from n = 485 to
        // 605, and outside it each 97th size is tried.
        if (!nearBlock && n % 97 != 0) continue;
        ASSERT_EQ(0, KVT_SaveKVTable(p.data(), nullptr, 0, t.get())) << n;
        // A null handle asks the load to create the table, with records of the four bytes passed
        // last.
        _KVTable *back = nullptr;
        ASSERT_EQ(0, KVT_LoadKVTable(p.data(), nullptr, 0, &back, 4)) << n;
        // Takes ownership before the checks, so an ASSERT that ends the test still frees the
        // table.
        Table owned(back);
        ASSERT_EQ(1, KVT_IsValueIndexEnabled(back)) << n;
        ASSERT_EQ(valueOrder(t.get()), valueOrder(back)) << n;
        ASSERT_EQ(serialise(t.get()), serialise(back)) << n;
    }
    // Without the index the file gives none back.
    ASSERT_EQ(1, KVT_SetEnableValueIndex(t.get(), 0, 0));
    ASSERT_EQ(0, KVT_SaveKVTable(p.data(), nullptr, 0, t.get()));
    _KVTable *back = nullptr;
    ASSERT_EQ(0, KVT_LoadKVTable(p.data(), nullptr, 0, &back, 4));
    Table owned(back);
    EXPECT_EQ(0, KVT_IsValueIndexEnabled(back));
    EXPECT_EQ(640, KVT_GetItemCount(back));
    EXPECT_EQ(serialise(t.get()), serialise(back));
}

TEST(KVT, LargeTablesRoundTripThroughMemory) {
    Recorder r;
    Table t = newTable();
    KVT_SetValueCallback(t.get(), recordingCallback, &r);
    for (int i = 0; i < 3000; ++i) {
        // 3001 is prime and doesn't divide 7919, so the remainders of the 3000 values are all
        // different. The keys are distinct and arrive in a mixed order.
        std::string key = "word" + std::to_string(i * 7919 % 3001);
        int v = i % 13;
        KVT_InsertA(t.get(), key.c_str(), &v, nullptr, nullptr);
    }
    ASSERT_EQ(1, KVT_SetEnableValueIndex(t.get(), 1, 0));
    std::string bytes = serialise(t.get());
    // Makes sure that the data really crosses several blocks of the buffer. With fewer or shorter
    // keys the test would lose its point.
    ASSERT_GT(bytes.size(), 3u * kCFSStreamBufferBlockBytes);
    Table back = newTable();
    ASSERT_EQ(1, deserialise(back.get(), bytes));
    EXPECT_EQ(1, KVT_IsValueIndexEnabled(back.get()));
    EXPECT_EQ(bytes, serialise(back.get()));
}

// ---------------------------------------------------------------------------
// Files

TEST_F(KVTFileTest, SaveAndLoad) {
    Table t = newTable();
    put(t.get(), u"a", 1);
    put(t.get(), u"B", 2);
    Units p = path("words.kvt");
    ASSERT_EQ(0, KVT_SaveKVTable(p.data(), "", 0, t.get()));
    // Saving also names the table after the file, without the folder, and gives it a time stamp.
    EXPECT_EQ(u"words.kvt", TestText(KVT_GetName(t.get())));
    EXPECT_EQ(19u, TestText(KVT_GetTimeStamp(t.get())).size());
    std::string bytes = TestReadFile(folder.file("words.kvt"));
    // Seven letters without a terminator are followed by the version in four bytes, eleven in all.
    // The call passed 0 as the version, and 100 is what is written for it.
    EXPECT_EQ(std::string("KVTable") + TestLE32(100), bytes.substr(0, 11));

    _KVTable *back = nullptr;
    ASSERT_EQ(0, KVT_LoadKVTable(p.data(), nullptr, 100, &back, 4));
    Table owned(back);
    EXPECT_EQ(keys(t.get()), keys(back));
    EXPECT_EQ(2, valueOf(back, u"B"));
    EXPECT_EQ(u"words.kvt", TestText(KVT_GetName(back)));
    // The stamp set by saving is stored in the file and comes back from there, so both tables show
    // the same one.
    EXPECT_EQ(TestText(KVT_GetTimeStamp(t.get())), TestText(KVT_GetTimeStamp(back)));
    EXPECT_EQ(0, KVT_IsChanged(back));

    // Into an existing table, with its own signature and version.
    ASSERT_EQ(0, KVT_SaveKVTable(p.data(), "Counts", 7, t.get()));
    // The handle is not null, so the load fills that table and the record size 0 is not used to
    // create one.
    EXPECT_EQ(0, KVT_LoadKVTable(p.data(), "Counts", 7, &back, 0));
    // The table must still be the one that owned will free, and its content is replaced: the count
    // below is 2 again.
    EXPECT_EQ(back, owned.get());
    EXPECT_EQ(2, KVT_GetItemCount(back));
}

TEST_F(KVTFileTest, FailedLoadDisposesTheTable) {
    Table t = newTable();
    put(t.get(), u"a", 1);
    Units p = path("t.kvt");
    ASSERT_EQ(0, KVT_SaveKVTable(p.data(), nullptr, 3, t.get()));
    std::string raw = TestReadFile(folder.file("t.kvt"));
    // Drops the last eight bytes and adds four others, so the file is both altered and four bytes
    // shorter than what was saved.
    ASSERT_TRUE(TestWriteFile(folder.file("damaged.kvt"),
                              raw.substr(0, raw.size() - 8) + std::string("\xEE\xEE\xEE\xEE", 4)));
    struct Case {
        const char *what;
        Units path;
        const char *signature;
        unsigned version;
        unsigned valueBytes;
        // 1 stands for a file that can't be opened, and 2 for one whose content or whose arguments
        // don't fit.
        int want;
    } const cases[] = {
        {"missing file", path("none.kvt"), nullptr, 0, 4, 1},
        {"version mismatch", p, nullptr, 4, 4, 2},
        {"other signature", p, "StrPl", 0, 4, 2},
        {"no value size", p, nullptr, 0, 0, 2},
        {"damaged stream", path("damaged.kvt"), nullptr, 0, 4, 2},
    };
    for (const Case &c : cases) {
        // The row without a record size also passes no table, so the load has nothing to fill and
        // no size to create one with.
        _KVTable *given = c.valueBytes != 0 ? KVT_CreateNewKVTableHandle(4) : nullptr;
        EXPECT_EQ(c.want,
                  KVT_LoadKVTable(c.path.data(), c.signature, c.version, &given, c.valueBytes))
            << c.what;
        // A failed load frees the table it was given and sets the handle to null. The caller must
        // not go on using or disposing the old pointer.
        EXPECT_EQ(nullptr, given) << c.what;
    }
    EXPECT_EQ(2, KVT_LoadKVTable(nullptr, nullptr, 0, nullptr, 4));
}

TEST_F(KVTFileTest, FailedSaveKeepsThePreviousFile) {
    Table t = newTable();
    put(t.get(), u"a", 1);
    Units p = path("t.kvt");
    ASSERT_EQ(0, KVT_SaveKVTable(p.data(), nullptr, 0, t.get()));
    std::string before = TestReadFile(folder.file("t.kvt"));
    // Makes the table large enough that saving takes several writes. Otherwise the row that fails
    // the fourth write would never reach its fault.
    for (int i = 0; i < 2000; ++i) {
        std::string key = "k" + std::to_string(i);
        int v = i;
        KVT_InsertA(t.get(), key.c_str(), &v, nullptr, nullptr);
    }
    struct Case {
        PlatFileOp op;
        // Counts the calls of that operation: 4 lets three writes succeed, so the save breaks off
        // with part of the data written.
        int nth;
        int err;
    } const cases[] = {
        {kPlatFileOpOpen, 1, EACCES}, {kPlatFileOpWrite, 1, ENOSPC}, {kPlatFileOpWrite, 4, ENOSPC},
        {kPlatFileOpFlush, 1, EIO},   {kPlatFileOpClose, 1, ENOSPC}, {kPlatFileOpRename, 1, EACCES},
    };
    for (const Case &c : cases) {
        PlatFile_InjectFault(c.op, c.nth, c.err);
        int rc = KVT_SaveKVTable(p.data(), nullptr, 0, t.get());
        // Cleared at once, so that the fault can affect neither the checks below nor the next row.
        PlatFile_ClearFaults();
        EXPECT_NE(0, rc) << c.op << "/" << c.nth;
        // The old file must be complete after a failure at any stage, even when the rename fails.
        // So the new content can't have been written over it.
        EXPECT_EQ(before, TestReadFile(folder.file("t.kvt"))) << c.op << "/" << c.nth;
        // The unfinished file of the failed save has to be removed as well.
        EXPECT_TRUE(TestSaveFilesIn(folder.path()).empty()) << c.op << "/" << c.nth;
    }
    EXPECT_EQ(7, KVT_SaveKVTable(nullptr, nullptr, 0, t.get()));
    EXPECT_EQ(7, KVT_SaveKVTable(p.data(), nullptr, 0, nullptr));
}

TEST_F(KVTFileTest, StreamsInAnOpenContainer) {
    Table t = newTable();
    put(t.get(), u"a", 1);
    std::string p = folder.file("c.cfs");
    {
        // The block ends the life of the writing object before the same file is opened again for
        // reading.
        CFSFile file;
        ASSERT_EQ(0, file.OpenA(p.c_str(), kCFSFileModeCreate));
        ASSERT_EQ(0, KVT_AppendKVTableStream(&file, nullptr, t.get()));
        ASSERT_EQ(0, KVT_AppendKVTableStream(&file, "SECOND", t.get()));
        EXPECT_EQ(7, KVT_AppendKVTableStream(&file, "SECOND", t.get()));  // name taken
        // Close answers 1 for success, while OpenA and the append function answer 0.
        ASSERT_EQ(1, file.Close());
    }
    CFSFile file;
    ASSERT_EQ(0, file.OpenA(p.c_str(), kCFSFileModeRead));
    // The stream appended without a name is found under this one.
    EXPECT_EQ(1, file.HasStreamA("KVT_ABLE"));
    EXPECT_EQ(7, KVT_AppendKVTableStream(&file, "THIRD", t.get()));  // read only
    Table back = newTable();
    EXPECT_EQ(1, KVT_ReadKVTableStream(&file, "SECOND", back.get()));
    EXPECT_EQ(1, valueOf(back.get(), u"a"));
    EXPECT_EQ(0, KVT_ReadKVTableStream(&file, "NONE", back.get()));
    // A missing stream leaves the table as it was, with the key read before. Compare a damaged
    // stream, which empties it.
    EXPECT_EQ(1, KVT_GetItemCount(back.get()));
}

// ---------------------------------------------------------------------------
// Text files

TEST_F(KVTFileTest, ExportQuotesKeysAndImportGivesThemBack) {
    Table t = newTable();
    put(t.get(), u"plain", 1);
    // Holds a comma and quotes, so it must be quoted and its quotes doubled. The key with a
    // leading blank needs quotes too, or the blank could be lost.
    put(t.get(), u"say \"hi\", then", 2);
    put(t.get(), u" padded", 3);
    put(t.get(), u"\u00e9t\u00e9", 4);
    Units p = path("e.txt");
    ASSERT_EQ(1, KVT_ExportToTextFileW(t.get(), p.data(), 1 + 32));
    // The lines come in key order, not in the order of insertion, and the last key is written as
    // UTF-8.
    EXPECT_EQ("\" padded\",3\r\nplain,1\r\n\"say \"\"hi\"\", then\",2\r\n\xC3\xA9t\xC3\xA9,4",
              TestReadFile(folder.file("e.txt")));
    for (unsigned nEncoding : {0u, 1u, 2u, 4u, 8u, 16u}) {
        ASSERT_EQ(1, KVT_ExportToTextFileW(t.get(), p.data(), nEncoding)) << nEncoding;
        Table back = newTable();
        // The import is not told the encoding, so it has to find it from the file itself for each
        // of these values.
        ASSERT_EQ(1, KVT_ImportFromTextFileW(back.get(), p.data())) << nEncoding;
        EXPECT_EQ(keys(t.get()), keys(back.get())) << nEncoding;
        // Equal bytes cover the values too, which the comparison of the keys alone would miss.
        EXPECT_EQ(serialise(t.get()), serialise(back.get())) << nEncoding;
    }
    // An empty table writes an empty file.
    Table empty = newTable();
    EXPECT_EQ(1, KVT_ExportToTextFileW(empty.get(), p.data(), 1 + 32));
    EXPECT_EQ("", TestReadFile(folder.file("e.txt")));
}

TEST_F(KVTFileTest, ImportSkipsLinesItCannotUse) {
    struct Case {
        const char *line;
        const char16_t *key;  // null: skipped
        // A comma inside quotes belongs to the key, and a doubled quote gives one quote even in a
        // key without quotes around it. The blank after the 4 is ignored. Lines with an empty key
        // or value, an open quote, no comma or a value that is no number are skipped.
        int value;
    } const cases[] = {
        {"\"a,b\",1", u"a,b", 1}, {"x\"\"y,2", u"x\"y", 2},    {"\"q\"\"uote\",3", u"q\"uote", 3},
        {"key,4 ", u"key", 4},    {",5", nullptr, 0},          {"k,", nullptr, 0},
        {"\"open,6", nullptr, 0}, {"open\"", nullptr, 0},      {"\"", nullptr, 0},
        {"\"\"", nullptr, 0},     {"noseparator", nullptr, 0}, {"k,text", nullptr, 0},
        {"", nullptr, 0},
    };
    Units p = path("i.txt");
    for (const Case &c : cases) {
        ASSERT_TRUE(TestWriteFile(folder.file("i.txt"), std::string(c.line) + "\r\n"));
        Table t = newTable();
        // The import replaces the content. "old" must be gone even when the line gives no key.
        put(t.get(), u"old", 1);
        EXPECT_EQ(1, KVT_ImportFromTextFileW(t.get(), p.data())) << c.line;
        if (c.key == nullptr) {
            EXPECT_EQ(0, KVT_GetItemCount(t.get())) << c.line;
        } else {
            EXPECT_EQ(std::vector<std::u16string>{c.key}, keys(t.get())) << c.line;
            EXPECT_EQ(c.value, valueAt(t.get(), 0)) << c.line;
        }
    }
    // A repeated key ends the import, keeping what came before.
    ASSERT_TRUE(TestWriteFile(folder.file("i.txt"), "a,1\nb,2\na,3\nc,4\n"));
    Table t = newTable();
    // The repeated "a" is not skipped like an unusable line: the import stops and returns 0. "a"
    // keeps its first value 1, and "c" on the line after it is not read.
    EXPECT_EQ(0, KVT_ImportFromTextFileW(t.get(), p.data()));
    EXPECT_EQ((std::vector<std::u16string>{u"a", u"b"}), keys(t.get()));
    EXPECT_EQ(1, valueAt(t.get(), 0));
    // A line longer than the buffer keeps its first 1022 units.
    std::string longKey(1017, 'x');
    ASSERT_TRUE(TestWriteFile(folder.file("i.txt"), longKey + ",123456\n"));
    EXPECT_EQ(1, KVT_ImportFromTextFileW(t.get(), p.data()));
    // 1017 letters and the comma take 1018 units, which leaves 4 of the 1022 for the number: 1234
    // of 123456.
    EXPECT_EQ(1234, valueAt(t.get(), 0));
    EXPECT_EQ(0, KVT_ImportFromTextFileW(t.get(), path("none.txt").data()));
    EXPECT_EQ(0, KVT_ImportFromTextFile(t.get(), std::string(600, 'a').c_str()));
}

TEST_F(KVTFileTest, ImportDisablesTheValueIndex) {
    Recorder r;
    Table t = newTable();
    KVT_SetValueCallback(t.get(), recordingCallback, &r);
    ASSERT_EQ(1, KVT_SetEnableValueIndex(t.get(), 1, 1));
    ASSERT_TRUE(TestWriteFile(folder.file("i.txt"), "a,1\n"));
    EXPECT_EQ(1, KVT_ImportFromTextFileW(t.get(), path("i.txt").data()));
    // The index is not rebuilt after an import. A caller who needs it has to enable it again.
    EXPECT_EQ(0, KVT_IsValueIndexEnabled(t.get()));
    // On a locked table the same file that was just accepted is refused.
    KVT_SetMutable(t.get(), 0);
    EXPECT_EQ(0, KVT_ImportFromTextFileW(t.get(), path("i.txt").data()));
}

TEST_F(KVTFileTest, ExportFailuresReachTheCaller) {
    Table t = newTable();
    put(t.get(), u"a", 1);
    Units p = path("e.txt");
    struct Case {
        const char *what;
        std::u16string key;
        // A row tests either a key or a fault. kPlatFileOpCount stands for no fault, and an empty
        // key for no additional key.
        PlatFileOp op;
    } const cases[] = {
        {"line feed in a key", u"x\ny", kPlatFileOpCount},
        {"carriage return in a key", u"x\ry", kPlatFileOpCount},
        {"key too long for a line", std::u16string(2046, u'k'), kPlatFileOpCount},
        {"failed close", u"", kPlatFileOpClose},
        {"failed write", u"", kPlatFileOpWrite},
    };
    for (const Case &c : cases) {
        // Each row works on its own copy, so a bad key from one row can't make the next one fail.
        Table u(KVT_Copy(t.get()));
        // A line break inside a key would split its line in two, and the import could not give the
        // key back.
        if (!c.key.empty()) put(u.get(), c.key, 2);
        if (c.op != kPlatFileOpCount) PlatFile_InjectFault(c.op, 1, ENOSPC);
        EXPECT_EQ(0, KVT_ExportToTextFileW(u.get(), p.data(), 1)) << c.what;
        PlatFile_ClearFaults();
    }
    // The longest key that fits: 2046 units, a comma and a one-unit value.
    Table u = newTable();
    // 2045 letters, the comma and the digit 7 make 2047 units. The row above with 2046 letters
    // makes 2048 and is refused.
    put(u.get(), std::u16string(2045, u'k'), 7);
    EXPECT_EQ(1, KVT_ExportToTextFileW(u.get(), p.data(), 1));
    EXPECT_EQ(0, KVT_ExportToTextFileW(u.get(), path("no/such/dir.txt").data(), 1));
}

// ---------------------------------------------------------------------------
// Memory

TEST(KVT, OutOfMemoryLeavesEveryKeyWithARecord) {
    // Skips the test where running out of memory can't be brought about.
    TEST_SKIP_WITHOUT_NO_MEMORY();
    _KVTable *none = nullptr;
    {
        // The block keeps the shortage to this one call. The test framework allocates memory
        // itself, so the checks come after it.
        TestNoMemory noMemory;
        none = KVT_CreateNewKVTableHandle(4);
    }
    EXPECT_EQ(nullptr, none);
    Table t = newTable();
    // The first key allocates 257 records; the 258th needs more.
    for (int i = 0; i < 257; ++i) {
        std::string k = "k" + std::to_string(1000 + i);
        ASSERT_EQ(1, KVT_InsertA(t.get(), k.c_str(), &i, nullptr, nullptr));
    }
    ASSERT_EQ(257, KVT_GetItemCount(t.get()));
    int v = 1, nIndex = 5, bExisted = 5, ok = -1;
    // Built beforehand, since the vector allocates and would fail under the shortage.
    Units key = K(u"new");
    {
        TestNoMemory noMemory;
        ok = KVT_Insert(t.get(), key.data(), &v, &nIndex, &bExisted);
    }
    EXPECT_EQ(0, ok);
    // An index of -1 shows that the key was taken back. This differs from a failing set action,
    // where the key stays: here there is no record for it, and a key without one would break the
    // pairing of keys and records.
    EXPECT_EQ(-1, nIndex);
    EXPECT_EQ(0, bExisted);
    EXPECT_EQ(257, KVT_GetItemCount(t.get()));
    EXPECT_EQ(0, KVT_HasKey(t.get(), key.data()));
    for (int i = 0; i < 257; ++i) ASSERT_EQ(i, valueAt(t.get(), i));
    // The same key goes in once memory is available, so the failed attempt left nothing behind
    // that blocks it.
    put(t.get(), u"new", 7);
    EXPECT_EQ(7, valueOf(t.get(), u"new"));
}

TEST(KVT, FreeUnusedSpacesKeepsTheContent) {
    Recorder r;
    Table t = newTable();
    KVT_SetValueCallback(t.get(), recordingCallback, &r);
    ASSERT_EQ(1, KVT_SetEnableValueIndex(t.get(), 1, 1));
    put(t.get(), u"b", 2);
    put(t.get(), u"a", 3);
    // Gives back spare room, so the next insertion has to enlarge keys, records and index again.
    EXPECT_EQ(1, KVT_FreeUnusedSpaces(t.get()));
    put(t.get(), u"c", 1);
    // "a" has 3, "b" has 2 and "c" has 1, so ascending by value is the reverse of the key order.
    EXPECT_EQ((std::vector<int>{2, 1, 0}), valueOrder(t.get()));
    KVT_RemoveAll(t.get());
    // The harder case: there is nothing left to keep. The index must stay enabled and take up the
    // next insertions.
    EXPECT_EQ(1, KVT_FreeUnusedSpaces(t.get()));
    EXPECT_EQ(1, KVT_IsValueIndexEnabled(t.get()));
    put(t.get(), u"y", 5);
    put(t.get(), u"x", 6);
    // "x" is key 0 with 6 and "y" is key 1 with 5, so the smaller value puts 1 first.
    EXPECT_EQ((std::vector<int>{1, 0}), valueOrder(t.get()));
    EXPECT_EQ(6, valueAt(t.get(), 0));
}

}  // namespace
