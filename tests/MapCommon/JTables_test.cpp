// Tests of the J-prefixed tables and lists (MapCommon/JTables.cpp): look-ups
// in the three tables, values kept in key order, shared payloads, the row
// list across growth (also with reordered row pointers), the string list's
// text form, rejected arguments and exhausted memory.
#include "MapCommon/JTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TestNoMemory.h"
#include "tests/support/TestText.h"

#include "MapCommon/Dbg.h"

// ---------------------------------------------------------------------------
// Helpers

static std::vector<unsigned short> units(const std::u16string &s) { return TestUnits(s); }

// A null string converts to a null pointer, which is shown as the marker "<null>", so one
// EXPECT_EQ on the text can tell a null string from an empty one.
static std::u16string text(const JString &s) {
    const unsigned short *p = s;
    return p != nullptr ? TestText(p) : u"<null>";
}

// Runs f with standard output captured and returns what was printed. gtest allows one stdout
// capture at a time, so f must not call this helper again. A gtest failure inside f prints to the
// same stream and therefore ends up in the returned string.
static std::string reportsOf(const std::function<void()> &f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// Copies size() values from the array behind elements(), so the result stays valid when the table
// changes later. The table must not be null here, since elements() then gives a null pointer.
static std::vector<int> valuesOf(const JStrIntHashtable &t) {
    const int *pn = t.elements();
    return std::vector<int>(pn, pn + t.size());
}

// exuviate turns the null heap object into a table that accepts entries and returns it by value. A
// default-constructed table would not do: its put reports and stores nothing.
static JStrIntHashtable newIntTable() { return (new JStrIntHashtable(Jnull))->exuviate(); }

// The key forms of JStrIntHashtable, each driven the same way.
struct KeyForm {
    // Shown through SCOPED_TRACE, so that a failure in the shared test body names the key form it
    // happened in.
    const char *name;
    // The key comes in as 8-bit text in each form; the lambda converts it to the form under test
    // before the call, so the test body stays the same.
    std::function<JInteger(JStrIntHashtable &, const char *, int)> put;
    std::function<JInteger(const JStrIntHashtable &, const char *)> get;
    std::function<JInteger(JStrIntHashtable &, const char *)> remove;
    std::function<int(const JStrIntHashtable &, const char *)> containsKey;
};

// Widens char by char, which suits ASCII keys only: where char is signed, a byte such as 0xE9
// would be sign-extended to 0xFFE9 instead of becoming 0x00E9.
static std::u16string widen(const char *sz) { return std::u16string(sz, sz + strlen(sz)); }

static const std::vector<KeyForm> &keyForms() {
    // In the UTF-16 and JString forms the converted key is a temporary that dies at the end of the
    // return statement. The pointer is valid during the call only, so these entries also depend on
    // the table keeping its own copy of the key.
    static const std::vector<KeyForm> forms = {
        {"8-bit", [](JStrIntHashtable &t, const char *k, int v) { return t.put(k, v); },
         [](const JStrIntHashtable &t, const char *k) { return t.get(k); },
         [](JStrIntHashtable &t, const char *k) { return t.remove(k); },
         [](const JStrIntHashtable &t, const char *k) { return t.containsKey(k); }},
        {"UTF-16",
         [](JStrIntHashtable &t, const char *k, int v) { return t.put(units(widen(k)).data(), v); },
         [](const JStrIntHashtable &t, const char *k) { return t.get(units(widen(k)).data()); },
         [](JStrIntHashtable &t, const char *k) { return t.remove(units(widen(k)).data()); },
         [](const JStrIntHashtable &t, const char *k) {
             return t.containsKey(units(widen(k)).data());
         }},
        {"JString", [](JStrIntHashtable &t, const char *k, int v) { return t.put(JString(k), v); },
         [](const JStrIntHashtable &t, const char *k) { return t.get(JString(k)); },
         [](JStrIntHashtable &t, const char *k) { return t.remove(JString(k)); },
         [](const JStrIntHashtable &t, const char *k) { return t.containsKey(JString(k)); }},
    };
    return forms;
}

// ---------------------------------------------------------------------------
// JStrIntHashtable

TEST(JStrIntHashtable, ValuesFollowTheKeysInEveryKeyForm) {
    for (const KeyForm &f : keyForms()) {
        SCOPED_TRACE(f.name);
        JStrIntHashtable t = newIntTable();
        // Inserting b, a, c makes the insertion order differ from the key order, so the check on
        // valuesOf below would fail if values were merely appended. The null JInteger says that
        // the key had no value before.
        EXPECT_TRUE(f.put(t, "b", 2).isNull());
        EXPECT_TRUE(f.put(t, "a", 1).isNull());
        EXPECT_TRUE(f.put(t, "c", 3).isNull());
        EXPECT_EQ((std::vector<int>{1, 2, 3}), valuesOf(t));  // key order

        // For a key that exists, put gives back the value it replaces: 1 comes out and 7 goes in.
        JInteger previous = f.put(t, "a", 7);
        EXPECT_EQ(1, previous.toInt());
        EXPECT_EQ(7, f.get(t, "a").toInt());
        EXPECT_TRUE(f.get(t, "A").isNull());  // keys are case-sensitive
        EXPECT_TRUE(f.get(t, "d").isNull());
        EXPECT_EQ(1, f.containsKey(t, "c"));
        EXPECT_EQ(0, f.containsKey(t, "C"));

        // remove returns the value it takes out, so a second remove of the same key gives the null
        // JInteger. What remains is a with 7 and c with 3, hence {7, 3}.
        EXPECT_EQ(2, f.remove(t, "b").toInt());
        EXPECT_TRUE(f.remove(t, "b").isNull());
        EXPECT_EQ((std::vector<int>{7, 3}), valuesOf(t));
        EXPECT_EQ(1, t.contains(3));
        EXPECT_EQ(0, t.containsValue(4));
        EXPECT_EQ(0, t.contains(2));  // removed with its key

        t.clear();
        EXPECT_EQ(1, t.isEmpty());
        EXPECT_EQ(0, t.contains(7));
        EXPECT_TRUE(f.put(t, "z", 9).isNull());  // usable after clear
        EXPECT_EQ(9, f.get(t, "z").toInt());
    }
}

// Enough keys, inserted out of order, for the values to grow several times
// and to shift on every insertion and removal.
TEST(JStrIntHashtable, ManyKeysKeepTheirValues) {
    JStrIntHashtable t = newIntTable();
    std::vector<std::string> keys;
    // 37 and 100 have no common factor, so i * 37 % 100 takes each value from 0 to 99 exactly
    // once, in a scattered order: 0, 37, 74, 11 and so on. A repeated key would break the isNull
    // check in the next loop.
    for (int i = 0; i < 100; ++i) keys.push_back("k" + std::to_string((i * 37) % 100));
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_TRUE(t.put(keys[i].c_str(), std::stoi(keys[i].substr(1))).isNull());
    ASSERT_EQ(100, t.size());
    // Takes out the even numbers and leaves the 50 odd ones; each returned value must still be the
    // number in its key after all the shifting.
    for (int i = 0; i < 100; i += 2)
        EXPECT_EQ(i, t.remove(("k" + std::to_string(i)).c_str()).toInt());
    ASSERT_EQ(50, t.size());
    for (int i = 0; i < 100; ++i) {
        JInteger v = t.get(("k" + std::to_string(i)).c_str());
        if (i % 2 == 0)
            EXPECT_TRUE(v.isNull()) << i;
        else
            EXPECT_EQ(i, v.toInt()) << i;
    }
    // elements() and keys() agree index by index.
    CStringPool k = t.keys();
    const int *pn = t.elements();
    for (int i = 0; i < t.size(); ++i) {
        // The number is parsed back from the key, with the leading 'k' skipped, so the check needs
        // no assumption about which key stands at which index.
        std::u16string key = TestText(k.GetStringAt(i));
        EXPECT_EQ(std::stoi(std::string(key.begin() + 1, key.end())), pn[i]) << i;
    }
}

TEST(JStrIntHashtable, CopiesAndClonesShareButKeysAreACopy) {
    JStrIntHashtable t = newIntTable();
    // The clone and the copy are taken while the table is still empty, so entries seen through
    // them later can only come from a payload that all three share.
    JStrIntHashtable clone = t.clone();
    JStrIntHashtable copy(t);
    t.put("a", 1);
    EXPECT_EQ(1, clone.get("a").toInt());
    copy.put("b", 2);
    EXPECT_EQ(2, t.get("b").toInt());
    EXPECT_TRUE(t == clone && t == copy);

    // Changing the pool that keys() hands out never reaches the table, and
    // the table goes on working while that copy lives.
    CStringPool keys = t.keys();
    keys += "zz";
    EXPECT_EQ(2, t.size());
    EXPECT_EQ(0, t.containsKey("zz"));
    t.put("c", 3);
    // The pool copy was taken with a and b and then got zz, which makes three. The key c went into
    // the table afterwards and must not appear here.
    EXPECT_EQ(3, keys.GetItemCount());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), valuesOf(t));

    JStrIntHashtable other = newIntTable();
    other.put("a", 1);
    other.put("b", 2);
    other.put("c", 3);
    EXPECT_TRUE(t != other);  // same entries, separate payloads
}

TEST(JStrIntHashtable, RejectedKeysLeaveTheTableUnchanged) {
    JStrIntHashtable t = newIntTable();
    t.put("a", 1);
    std::string out = reportsOf([&] {
        // A bare nullptr would fit more than one overload, so the casts pick the 8-bit and the
        // UTF-16 key. The null result proves little by itself, because a new key gives the same;
        // the size and value checks after the capture show that nothing was stored.
        EXPECT_TRUE(t.put((const char *)nullptr, 5).isNull());
        EXPECT_TRUE(t.put((const unsigned short *)nullptr, 5).isNull());
        EXPECT_TRUE(t.put("", 5).isNull());
        EXPECT_TRUE(t.remove((const char *)nullptr).isNull());
    });
    // The parameter name in each message tells which overload reported: szKey for 8-bit and wszKey
    // for UTF-16. The nIndex message belongs to the empty key, which is not null.
    EXPECT_NE(std::string::npos, out.find(": NULL != szKey\n"));
    EXPECT_NE(std::string::npos, out.find(": NULL != wszKey\n"));
    EXPECT_NE(std::string::npos, out.find(": nIndex >= 0\n"));
    EXPECT_EQ(1, t.size());
    EXPECT_EQ((std::vector<int>{1}), valuesOf(t));
    // A null 8-bit key only gives the null JInteger.
    out = reportsOf([&] { EXPECT_TRUE(t.get((const char *)nullptr).isNull()); });
    EXPECT_EQ("", out);
}

// With the value array full, a new key needs room: when it cannot be had,
// neither the key nor a value is added. A key that exists can still change.
TEST(JStrIntHashtable, FailedGrowthLeavesTheTableUnchanged) {
    TEST_SKIP_WITHOUT_NO_MEMORY();
    Bbg_Init();  // the trace client's set-up allocates; run it beforehand
    JStrIntHashtable t = newIntTable();
    std::vector<int> expected;
    for (int i = 0; i < 16; ++i) {
        // The keys run from "aa" (i = 0) to "ap" (i = 15). That makes "zz" a new key, while "ab"
        // is the existing key of i = 1.
        char sz[3] = {'a', (char)('a' + i), 0};
        t.put(sz, i);
        expected.push_back(i);
    }
    std::string out = reportsOf([&] {
        // Lives until the lambda ends, so reading the captured output and the checks that follow
        // have memory again. Anything that has to allocate successfully must stay outside this
        // scope.
        TestNoMemory noMemory;
        // A 17th entry needs a larger value array and fails, whereas "ab" overwrites a value in
        // place and succeeds without memory.
        t.put("zz", 99);
        t.put("ab", 100);
    });
    EXPECT_NE(std::string::npos, out.find(": NULL != pnValues\n"));
    EXPECT_EQ(16, t.size());
    EXPECT_EQ(0, t.containsKey("zz"));
    // "ab" is the second key in order, so its new value belongs at index 1.
    expected[1] = 100;
    EXPECT_EQ(expected, valuesOf(t));
    EXPECT_TRUE(t.put("zz", 99).isNull());  // with memory again
    EXPECT_EQ(99, t.get("zz").toInt());
}

// ---------------------------------------------------------------------------
// JStrHashtable

TEST(JStrHashtable, MembersAreExactStrings) {
    JStrHashtable t = (new JStrHashtable(Jnull))->exuviate();
    // put answers whether the string is a member after the call: 1 for a new one and for one
    // already there, 0 for an empty or null string.
    EXPECT_EQ(1, t.put(units(u"Apple").data()));
    EXPECT_EQ(1, t.put(JString("pear")));
    EXPECT_EQ(1, t.put(units(u"Apple").data()));  // already a member
    t.put("plum");
    t.put((const char *)nullptr);
    EXPECT_EQ(0, t.put(units(u"").data()));
    EXPECT_EQ(0, t.put((const unsigned short *)nullptr));
    EXPECT_EQ(0, t.put(JString()));
    // Apple counts once although it was put twice, so the members are Apple, pear and plum.
    EXPECT_EQ(3, t.size());

    // The form used to store a member does not matter for the look-up: Apple went in as UTF-16 and
    // is found as 8-bit text, plum the other way round.
    EXPECT_EQ(1, t.containsKey("Apple"));
    EXPECT_EQ(0, t.containsKey("apple"));
    EXPECT_EQ(1, t.containsKey(units(u"plum").data()));
    EXPECT_EQ(1, t.containsKey(JString("pear")));
    EXPECT_EQ(0, t.containsKey(JString("pea")));
    EXPECT_EQ(0, t.containsKey((const char *)nullptr));

    JStrHashtable copy(t), other = (new JStrHashtable(Jnull))->exuviate();
    other.put("Apple");
    other.put("pear");
    other.put("plum");
    // Equality here means the same payload, not the same members: other holds the same three
    // strings and still differs from t, while a change through copy shows up in t.
    EXPECT_TRUE(copy == t);
    EXPECT_TRUE(other != t);
    copy.put("fig");
    EXPECT_EQ(1, t.containsKey("fig"));
}

// ---------------------------------------------------------------------------
// JStrStrHashtable

TEST(JStrStrHashtable, PutReplacesTheValueOfAKey) {
    JStrStrHashtable t = (new JStrStrHashtable(Jnull))->exuviate();
    t.put("x", "1");
    // Success is 0 here and rejection further down is -1, so the result must not be tested as a
    // plain true or false.
    EXPECT_EQ(0, t.put(units(u"x").data(), units(u"2").data()));
    EXPECT_EQ(1, t.size());
    EXPECT_EQ(u"2", text(t.get("x")));
    JString key("colour"), value("color");
    EXPECT_EQ(0, t.put(key, value));  // 'colour' sorts before 'x'
    EXPECT_EQ(u"color", text(t.get(key)));
    EXPECT_EQ(u"color", text(t.get(units(u"colour").data())));
    EXPECT_TRUE(t.get("Colour").isNull());
    EXPECT_TRUE(t.get("col").isNull());
    EXPECT_TRUE(t.get((const char *)nullptr).isNull());
    // An empty key and a null value are both refused, so the size stays at the two entries x and
    // colour.
    EXPECT_EQ(-1, t.put(units(u"").data(), units(u"v").data()));
    EXPECT_EQ(-1, t.put(JString("k"), JString()));
    EXPECT_EQ(2, t.size());

    // get gives a copy: a later change of the table leaves it alone.
    JString got = t.get("x");
    t.put("x", "3");
    EXPECT_EQ(u"2", text(got));
    JStrStrHashtable shared(t);
    shared.put("y", "4");
    EXPECT_EQ(u"4", text(t.get("y")));
}

// ---------------------------------------------------------------------------
// JIntArrayList

TEST(JIntArrayList, RowsKeepTheirValuesAcrossGrowth) {
    JIntArrayList l(3);
    // The row is a local array that is gone after each pass, so add has to copy its values. It
    // gets no length: the width given to the constructor, 3, says how many ints the caller's array
    // must hold.
    for (int i = 0; i < 40; ++i) {
        int row[3] = {i, i * 10, -i};
        l.add(row);
    }
    // A null row is dropped without being counted, which is why the size is still 40.
    l.add(nullptr);
    ASSERT_EQ(40, l.size());
    // Fetched after the last add, because growth moves the rows to a new buffer and would leave
    // earlier pointers stale. get(i) must give the same pointer as entry i of this array.
    int **rows = l.toArray();
    for (int i = 0; i < 40; ++i) {
        int *p = l.get(i);
        ASSERT_NE(nullptr, p);
        EXPECT_EQ(p, rows[i]);
        EXPECT_EQ(i, p[0]);
        EXPECT_EQ(i * 10, p[1]);
        EXPECT_EQ(-i, p[2]);
    }
    EXPECT_EQ(nullptr, l.get(-1));
    EXPECT_EQ(nullptr, l.get(40));

    JIntArrayList shared(l);
    int row[3] = {1, 2, 3};
    shared.add(row);
    EXPECT_EQ(41, l.size());
}

// A caller may reorder the row pointers (the extractor sorts rows that way);
// the growth at the 17th row must keep each pointer on its row, inside the
// new buffer (the sanitizer build checks the reads).
TEST(JIntArrayList, ReorderedRowPointersSurviveGrowth) {
    JIntArrayList l(2);
    for (int i = 0; i < 16; ++i) {
        int row[2] = {i, i * i};
        l.add(row);
    }
    int **rows = l.toArray();
    // This reorders the list's own pointer array, not a copy: afterwards rows[0] leads to {15,
    // 225} and rows[15] to {0, 0}, while the values themselves stay where they were.
    std::reverse(rows, rows + 16);
    int row[2] = {16, 256};
    l.add(row);
    // Must be fetched again, since the add above replaced the array that the old pointer referred
    // to.
    rows = l.toArray();
    for (int i = 0; i < 16; ++i) {
        // The reversed order has to survive: rows[3], for example, must lead to {12, 144}.
        // Pointers rebuilt in storage order would give {3, 9}.
        EXPECT_EQ(15 - i, rows[i][0]);
        EXPECT_EQ((15 - i) * (15 - i), rows[i][1]);
    }
    EXPECT_EQ(16, rows[16][0]);
    EXPECT_EQ(256, l.get(16)[1]);
}

TEST(JIntArrayList, NullValidatedAndExuviatedLists) {
    JIntArrayList null;
    std::string out = reportsOf([&] {
        int row[1] = {1};
        null.add(row);
        EXPECT_EQ(0, null.size());
    });
    EXPECT_NE(std::string::npos, out.find(": NULL != m_pData\n"));
    EXPECT_TRUE(null.isNull());

    null.validate();  // rows of width 0
    // A null pointer is refused even at width 0, whereas the address passed next adds a row that
    // holds no values. Only that second call counts, so the size is 1.
    null.add(nullptr);
    int unused = 0;
    null.add(&unused);
    EXPECT_EQ(1, null.size());

    JIntArrayList *pHeap = new JIntArrayList(2);
    int row[2] = {4, 5};
    pHeap->add(row);
    // exuviate deletes the object behind pHeap, so the pointer must not be used after this line.
    // The row added before has to come along into l.
    JIntArrayList l = pHeap->exuviate();
    EXPECT_EQ(5, l.get(0)[1]);
}

TEST(JIntArrayList, FailedGrowthLeavesTheListUnchanged) {
    TEST_SKIP_WITHOUT_NO_MEMORY();
    Bbg_Init();  // the trace client's set-up allocates; run it beforehand
    JIntArrayList l(2);
    // Sixteen rows fill the first buffer, so that the add under exhausted memory is the one that
    // has to grow it.
    for (int i = 0; i < 16; ++i) {
        int row[2] = {i, -i};
        l.add(row);
    }
    std::string out = reportsOf([&] {
        TestNoMemory noMemory;
        int row[2] = {99, 99};
        l.add(row);
    });
    EXPECT_NE(std::string::npos, out.find(": NULL != ppnIntArrays\n"));
    ASSERT_EQ(16, l.size());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(-i, l.get(i)[1]);
    // The same kind of add works once memory is back and lands at index 16, so the failed attempt
    // left neither a gap nor a half-added row.
    int row[2] = {16, -16};
    l.add(row);
    EXPECT_EQ(17, l.size());
    EXPECT_EQ(-16, l.get(16)[1]);
}

// ---------------------------------------------------------------------------
// JStringList

TEST(JStringList, AddsGetsAndPrints) {
    JStringList l = (new JStringList(Jnull))->exuviate();
    EXPECT_EQ(u"[]", text(l.toString()));
    // Kept in a named variable because the test compares it with l.get(0) by payload, and then
    // changes it to see that the list is not affected.
    JString a("a");
    l.add(a);
    l.add(units(u"\u00e9t\u00e9").data());
    l.add("b");
    EXPECT_EQ(3, l.size());
    EXPECT_EQ(u"[a, \u00e9t\u00e9, b]", text(l.toString()));
    EXPECT_TRUE(l.get(0) == a);  // shares the added string's payload
    EXPECT_EQ(u"b", text(l.get(2)));

    a += "x";  // a JString copies before a change: the list keeps "a"
    EXPECT_EQ(u"a", text(l.get(0)));

    JStringList shared(l);
    shared.add("c");
    EXPECT_EQ(4, l.size());

    std::string out = reportsOf([&] {
        // The list holds four strings at this point, so 4 is the first index past the end. Bad
        // indexes give the null string and null strings are not added; each case is reported.
        EXPECT_TRUE(l.get(4).isNull());
        EXPECT_TRUE(l.get(-1).isNull());
        l.add((const char *)nullptr);
        l.add((const unsigned short *)nullptr);
    });
    EXPECT_NE(std::string::npos,
              out.find(": (0 <= nIndex) && (nIndex < m_pData->oStrList.size())\n"));
    EXPECT_NE(std::string::npos, out.find(": NULL != szStr\n"));
    EXPECT_NE(std::string::npos, out.find(": NULL != wszStr\n"));
    EXPECT_EQ(4, l.size());

    // Many strings: the list and its text form grow.
    JStringList many = (new JStringList(Jnull))->exuviate();
    // The expected text runs from "[0, 1" to "299]": 790 digits, 299 separators of two characters
    // and two brackets, 1390 characters in all.
    std::u16string expected = u"[";
    for (int i = 0; i < 300; ++i) {
        many.add(std::to_string(i).c_str());
        if (i > 0) expected += u", ";
        expected += widen(std::to_string(i).c_str());
    }
    EXPECT_EQ(expected + u"]", text(many.toString()));
}

// ---------------------------------------------------------------------------
// All five classes

TEST(JTables, NullObjectsReportAndStayNull) {
    JStrHashtable set;
    JStrIntHashtable ints;
    JStrStrHashtable strs;
    JStringList list;
    std::string out = reportsOf([&] {
        // A null object answers with the failure value of each method: 0, the null JInteger, a
        // null pointer or -1. None of these calls may give the object a payload, which the
        // comparisons with Jnull confirm.
        EXPECT_EQ(0, set.put(units(u"a").data()));
        EXPECT_TRUE(ints.put("a", 1).isNull());
        EXPECT_EQ(nullptr, ints.elements());
        EXPECT_EQ(-1, strs.put(units(u"a").data(), units(u"b").data()));
        list.add("a");
        EXPECT_EQ(0, list.size());
        EXPECT_TRUE(list.toString().isNull());
    });
    EXPECT_NE(std::string::npos, out.find("MapCommon/JTables.cpp at line "));
    EXPECT_NE(std::string::npos, out.find(": NULL != m_pData\n"));
    EXPECT_TRUE(set == Jnull && ints == Jnull && strs == Jnull && list == Jnull);
    EXPECT_TRUE(set == JStrHashtable() && Jnull == list);
}

TEST(JTables, FailedAllocationsLeaveTablesUnchanged) {
    TEST_SKIP_WITHOUT_NO_MEMORY();
    Bbg_Init();  // the trace client's set-up allocates; run it beforehand
    JStrHashtable set = (new JStrHashtable(Jnull))->exuviate();
    JStringList list = (new JStringList(Jnull))->exuviate();
    // Left null on purpose, so that validate has to allocate its payload while memory is
    // exhausted.
    JStrHashtable fresh;
    set.put("a");
    list.add("a");
    // Longer than the pool's first character block, so it needs room.
    std::vector<unsigned short> longMember = units(std::u16string(3000, u'm'));
    std::string out = reportsOf([&] {
        TestNoMemory noMemory;
        EXPECT_EQ(0, set.put(longMember.data()));
        list.add(JString("b"));
        fresh.validate();
    });
    EXPECT_NE(std::string::npos, out.find(": NULL != pData\n"));
    EXPECT_EQ(1, set.size());
    EXPECT_EQ(1, list.size());
    EXPECT_TRUE(fresh.isNull());
}
