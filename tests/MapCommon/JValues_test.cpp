// Tests of the J-prefixed value classes (MapCommon/JValues.cpp): which
// classes copy before a change and which share, the string predicates and
// ranges, the boxed integer's operators, exuviate, growth of a shared
// buffer, text that lies inside the string it changes, and exhausted memory.
#include "MapCommon/JValues.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TestNoMemory.h"
#include "tests/support/TestText.h"

#include "MapCommon/Dbg.h"

// ---------------------------------------------------------------------------
// Helpers

static std::vector<unsigned short> units(const std::u16string &s) { return TestUnits(s); }

// The text of a string; "<null>" for the null string.
static std::u16string text(const JString &s) {
    const unsigned short *p = s;
    return p != nullptr ? TestText(p) : u"<null>";
}

// Goes through toString, so comparing a buffer's text also depends on that copy being right; a
// null buffer shows as "<null>".
static std::u16string text(const JSimpleStringBuffer &b) { return text(b.toString()); }

// What the assertions report on standard output while f runs.
static std::string reportsOf(const std::function<void()> &f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

// Tests of sharing need a buffer that already has a payload when it is copied, since a null buffer
// has nothing for its copies to share.
static JSimpleStringBuffer newBuffer() { return (new JSimpleStringBuffer(Jnull))->exuviate(); }

// ---------------------------------------------------------------------------
// Object model: copy before change versus shared reference

TEST(JString, CopiesShareUntilOneIsChanged) {
    // Every kind of change makes the changed copy private.
    const std::vector<std::pair<std::function<void(JString &)>, std::u16string>> changes = {
        {[](JString &s) { s += "d"; }, u"abcd"},
        {[](JString &s) { s += units(u"\u00e9").data(); }, u"abc\u00e9"},
        {[](JString &s) { s += JString("xy"); }, u"abcxy"},
        {[](JString &s) { s = "z"; }, u"z"},
        {[](JString &s) { s = units(u"long text past the capacity").data(); },
         u"long text past the capacity"},
        {[](JString &s) { s.copyBeforeChange(); }, u"abc"},
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        JString a("abc");
        // Each pass starts with a and b on one payload; the change is then applied to b alone, and
        // a must keep "abc".
        JString b(a);
        EXPECT_TRUE(a == b);
        changes[i].first(b);
        EXPECT_EQ(u"abc", text(a)) << i;
        EXPECT_EQ(changes[i].second, text(b)) << i;
        // == compares payloads, so this holds even for copyBeforeChange, where both texts still
        // read "abc" but b now has a payload of its own.
        EXPECT_TRUE(a != b) << i;
    }
}

TEST(JSimpleStringBuffer, CopiesShareEveryChange) {
    JSimpleStringBuffer a = newBuffer();
    JSimpleStringBuffer b(a);
    // Starts null and takes over the payload by assignment, so both the copy constructor and the
    // assignment are covered.
    JSimpleStringBuffer c;
    c = b;
    EXPECT_TRUE(a == b && b == c);
    b.append("abc");
    EXPECT_EQ(u"abc", text(a));
    // Cuts from index 1 on, so "abc" becomes "a". The three changes go through three different
    // holders, and each is read back through another one.
    c.deleteToEnd(1);
    EXPECT_EQ(u"a", text(a));
    a.clear();
    EXPECT_EQ(0, b.length());
    EXPECT_TRUE(a == c);
}

// Two holders of one buffer; growing through one moves the character area
// many times (the first area lies in the header's block, later ones in
// blocks of their own). The other holder must read the new text, never
// freed memory (the sanitizer build checks the reads).
TEST(JSimpleStringBuffer, GrowingThroughOneHolderKeepsTheOtherValid) {
    JSimpleStringBuffer a = newBuffer();
    JSimpleStringBuffer b(a);
    std::u16string expected;
    for (int i = 0; i < 300; ++i) {
        // Cycles through the alphabet, so that i = 26 gives 'a' again; neighbouring characters
        // differ, which makes a shifted or lost character visible.
        char16_t u = (char16_t)(u'a' + i % 26);
        // char16_t is a type of its own, so the cast is needed to select the overload for one
        // UTF-16 character.
        a.append((unsigned short)u);
        expected.push_back(u);
        // Read through b after every single append, so a stale pointer shows up at the first
        // growth that leaves one. ASSERT stops there instead of repeating the failure up to 300
        // times.
        ASSERT_EQ(i + 1, b.length());
        ASSERT_EQ((unsigned short)u, b.charAt(i));
    }
    EXPECT_EQ(expected, text(b));
    // A holder that lets go first leaves the payload to the other.
    a = Jnull;
    b.append("!");
    EXPECT_EQ(expected + u"!", text(b));
}

TEST(JInteger, CopiesBeforeEveryChange) {
    // Each change starts from 5, and the operands alternate between plain ints and JInteger
    // objects. The division gives 2 because 5 / 2 drops the remainder.
    const std::vector<std::pair<std::function<void(JInteger &)>, int>> changes = {
        {[](JInteger &n) { n = 9; }, 9},
        {[](JInteger &n) { n += 2; }, 7},
        {[](JInteger &n) { n -= JInteger(2); }, 3},
        {[](JInteger &n) { n *= 3; }, 15},
        {[](JInteger &n) { n /= JInteger(2); }, 2},
        {[](JInteger &n) { ++n; }, 6},
        {[](JInteger &n) { --n; }, 4},
    };
    for (size_t i = 0; i < changes.size(); ++i) {
        JInteger a(5);
        JInteger b(a);
        changes[i].first(b);
        EXPECT_EQ(5, a.toInt()) << i;
        EXPECT_EQ(changes[i].second, b.toInt()) << i;
    }
}

TEST(JObject, NullMarkerConstructsAssignsAndCompares) {
    JString s(Jnull);
    // This form of initialization compiles only while the constructor taking the null marker is
    // not explicit.
    JInteger n = Jnull;
    JSimpleStringBuffer b(Jnull);
    EXPECT_TRUE(s == Jnull && Jnull == s && n == Jnull && Jnull == b);
    // A null object gets a payload by assigning a value, as s and n do here, or by validate, as b
    // does.
    s = "x";
    n = 1;
    b.validate();
    EXPECT_TRUE(s != Jnull && Jnull != n && b != Jnull);
    JString t(s);
    // Lets go of the payload for s only; t shares it and must still read "x".
    s = Jnull;
    EXPECT_TRUE(s.isNull());
    EXPECT_EQ(u"x", text(t));  // the other holder keeps the payload
}

// exuviate on a heap object returns a validated object and deletes the heap
// object (the sanitizer build reports a leak or a double free otherwise).
TEST(JObject, ExuviateValidatesAndDeletesTheHeapObject) {
    // The result is the empty string, not the null one; for a JInteger the matching start value is
    // 0.
    JString s = (new JString(Jnull))->exuviate();
    EXPECT_FALSE(s.isNull());
    EXPECT_EQ(0, s.length());

    JInteger n = (new JInteger(Jnull))->exuviate();
    EXPECT_EQ(0, n.toInt());

    JSimpleStringBuffer *pFilled = new JSimpleStringBuffer(Jnull);
    // append gives the null heap object a payload, and exuviate must hand over that one instead of
    // a fresh, empty one. pFilled is deleted by the call and must not be used afterwards.
    pFilled->append("kept");
    JSimpleStringBuffer b = pFilled->exuviate();
    EXPECT_EQ(u"kept", text(b));
}

// ---------------------------------------------------------------------------
// JString text operations

TEST(JString, PrefixSuffixAndContainsInEveryForm) {
    struct Case {
        const char *sz;
        int nContains, nStartsWith, nEndsWith;
    };
    // The empty text counts as contained, but neither as a prefix nor as a suffix. "abcd" is
    // longer than the string, and "xbc" has its length and its last two characters, so a match on
    // part of the argument is not enough.
    const Case cases[] = {
        {"bc", 1, 0, 1}, {"abc", 1, 1, 1}, {"abcd", 0, 0, 0}, {"", 1, 0, 0},
        {"a", 1, 1, 0},  {"b", 1, 0, 0},   {"xbc", 0, 0, 0},  {"ab", 1, 1, 0},
    };
    const JString s("abc");
    for (const Case &c : cases) {
        // Every case is run with the same text as 8-bit, as UTF-16 and as a JString, and all three
        // forms must agree.
        std::u16string w(c.sz, c.sz + strlen(c.sz));
        std::vector<unsigned short> wsz = units(w);
        JString o(c.sz);
        EXPECT_EQ(c.nContains, s.contains(c.sz)) << c.sz;
        EXPECT_EQ(c.nContains, s.contains(wsz.data())) << c.sz;
        EXPECT_EQ(c.nContains, s.contains(o)) << c.sz;
        EXPECT_EQ(c.nStartsWith, s.startsWith(c.sz)) << c.sz;
        EXPECT_EQ(c.nStartsWith, s.startsWith(wsz.data())) << c.sz;
        EXPECT_EQ(c.nStartsWith, s.startsWith(o)) << c.sz;
        EXPECT_EQ(c.nEndsWith, s.endsWith(c.sz)) << c.sz;
        EXPECT_EQ(c.nEndsWith, s.endsWith(wsz.data())) << c.sz;
        EXPECT_EQ(c.nEndsWith, s.endsWith(o)) << c.sz;
    }
}

TEST(JString, EqualsAndNullArguments) {
    const JString s("abc"), same("abc"), null;
    EXPECT_EQ(1, s.equals("abc"));
    EXPECT_EQ(1, s.equals(units(u"abc").data()));
    EXPECT_EQ(1, s.equals(same));
    EXPECT_FALSE(s == same);  // equal characters, separate payloads
    EXPECT_EQ(0, s.equals("ab"));
    EXPECT_EQ(0, s.equals("abcd"));
    EXPECT_EQ(0, s.equals(JString("")));

    // A null argument equals only the null string.
    EXPECT_EQ(0, s.equals((const char *)nullptr));
    EXPECT_EQ(0, s.equals(null));
    EXPECT_EQ(1, null.equals((const unsigned short *)nullptr));
    EXPECT_EQ(1, null.equals(null));
    EXPECT_EQ(0, null.equals("abc"));
    EXPECT_TRUE(null == JString());

    // A null prefix gives isNull(); a null suffix gives 0.
    EXPECT_EQ(0, s.startsWith((const char *)nullptr));
    EXPECT_EQ(1, null.startsWith((const unsigned short *)nullptr));
    EXPECT_EQ(0, s.endsWith((const char *)nullptr));

    // One character, 8-bit characters taken as 0-255.
    EXPECT_EQ(1, JString("a").equals('a'));
    EXPECT_EQ(0, JString("ab").equals('a'));
    // Where char is signed, (char)0xE9 is negative, so it has to be taken as an unsigned byte to
    // match the character U+00E9.
    EXPECT_EQ(1, JString(units(u"\u00e9").data()).equals((char)0xE9));
    EXPECT_EQ(1, JString(units(u"\u263a").data()).equals((unsigned short)0x263A));
    EXPECT_EQ(0, null.equals('a'));
}

TEST(JString, IndexOfAndCharAt) {
    const JString s(units(u"l'\u00e9t\u00e9").data());
    EXPECT_EQ(1, s.indexOf('\''));
    EXPECT_EQ(2, s.indexOf((char)0xE9));
    EXPECT_EQ(2, s.indexOf((unsigned short)0xE9));
    EXPECT_EQ(-1, s.indexOf('x'));
    EXPECT_EQ((unsigned short)'t', s.charAt(3));
    EXPECT_EQ(5, s.length());
}

TEST(JString, SubstringAndRangeConstructor) {
    const JString s("abc");
    struct Case {
        int nStart, nEnd;
        std::u16string expected;
    };
    // The end index is exclusive, and a negative one means up to the end of the text: {1, -1}
    // gives "bc". Equal indexes give an empty string, but a start beyond the end gives the null
    // string.
    const Case substrings[] = {
        {1, -1, u"bc"}, {2, 1, u"<null>"}, {1, 1, u""}, {0, 3, u"abc"}, {0, -5, u"abc"},
    };
    for (const Case &c : substrings)
        EXPECT_EQ(c.expected, text(s.substring(c.nStart, c.nEnd))) << c.nStart << "," << c.nEnd;

    // The range constructor never reads past the text's terminator.
    std::vector<unsigned short> w = units(u"abc");
    // The rules differ from substring: a negative start counts as 0, so {-2, 2} gives "ab"; an end
    // past the text stops at the terminator; and {2, 1} gives an empty string, not a null one.
    const Case ranges[] = {
        {-2, 2, u"ab"}, {1, 100, u"bc"}, {2, 1, u""}, {5, 9, u""}, {0, 0, u""},
    };
    for (const Case &c : ranges)
        EXPECT_EQ(c.expected, text(JString(w.data(), c.nStart, c.nEnd)))
            << c.nStart << "," << c.nEnd;
    // Only a null source makes the range constructor produce a null string.
    EXPECT_TRUE(JString(nullptr, 0, 1).isNull());
}

TEST(JString, CaseMappingWorksOnAPrivateCopy) {
    const JString s(units(u"\u00c9t\u00e9 Ok").data());
    // Holds the same payload as s, so a case mapping done in place would show up here as well.
    JString shared(s);
    EXPECT_EQ(u"\u00e9t\u00e9 ok", text(s.toLowerCase()));
    EXPECT_EQ(u"\u00c9T\u00c9 OK", text(s.toUpperCase()));
    EXPECT_EQ(u"\u00c9t\u00e9 Ok", text(shared));
    EXPECT_EQ(u"\u00c9t\u00e9 Ok", text(s));

    JString null;
    // Mapping the null string gives an empty string, so a caller cannot detect null from the
    // result.
    JString lower = null.toLowerCase();
    EXPECT_FALSE(lower.isNull());
    EXPECT_EQ(0, lower.length());
}

TEST(JString, EightBitTextWidensByteByByte) {
    // Each byte becomes the character with the same number, so 0xE9 gives U+00E9; the text is not
    // decoded as UTF-8, where this lone byte would be invalid.
    JString s("caf\xe9");
    EXPECT_EQ(u"caf\u00e9", text(s));
    s += "!";
    EXPECT_EQ(u"caf\u00e9!", text(s));
    s = (const char *)nullptr;
    EXPECT_TRUE(s.isNull());
    s += "";  // an empty text leaves the null string null
    EXPECT_TRUE(s.isNull());
    // The first text that is not empty gives the null string a payload, so no assignment is needed
    // before appending.
    s += "x";
    EXPECT_EQ(u"x", text(s));
}

// Text taken from the string itself stays readable while the string grows
// (the sanitizer build checks the reads).
TEST(JString, ChangesWithItsOwnText) {
    JString s("abcdefgh");
    // The source and the target are the same characters, so the old block must stay alive until
    // its text has been copied. The length goes from 8 to 16 here and to 32 with the next append.
    s += s;
    EXPECT_EQ(u"abcdefghabcdefgh", text(s));
    s += (const unsigned short *)s;
    EXPECT_EQ(u"abcdefghabcdefghabcdefghabcdefgh", text(s));
    // The source begins inside the string's own text: skipping 24 of the 32 characters leaves the
    // last 8, which are "abcdefgh" again.
    s = (const unsigned short *)s + 24;
    EXPECT_EQ(u"abcdefgh", text(s));

    JString t(s);  // shared: the append copies and leaves t alone
    s += t;
    EXPECT_EQ(u"abcdefgh", text(t));
    EXPECT_EQ(u"abcdefghabcdefgh", text(s));
}

TEST(JString, GrowsOneCharacterAtATime) {
    JString s("");
    std::u16string expected;
    for (int i = 0; i < 100; ++i) {
        char sz[2] = {(char)('a' + i % 26), 0};
        // Adding one character at a time takes the length through every value from 1 to 100, so no
        // capacity limit in that range is jumped over.
        s += sz;
        expected.push_back((char16_t)sz[0]);
    }
    EXPECT_EQ(expected, text(s));
    EXPECT_EQ(100, s.length());
}

TEST(JString, MisuseIsReportedAndHarmless) {
    const JString null;
    const JString s("abc");
    std::string out = reportsOf([&] {
        EXPECT_EQ(0, null.length());
        EXPECT_EQ(-1, null.indexOf('a'));
        EXPECT_TRUE(null.substring(0, 1).isNull());
    });
    EXPECT_NE(std::string::npos, out.find("MapCommon/JValues.cpp at line "));
    EXPECT_NE(std::string::npos, out.find(": NULL != m_pData\n"));

    out = reportsOf([&] {
        // Index 3 is where the terminator of "abc" stands, and charAt refuses it. The result 0
        // looks the same as a terminator, so only the report shows that the index was out of
        // range.
        EXPECT_EQ(0, s.charAt(3));
        EXPECT_EQ(0, s.charAt(-1));
    });
    EXPECT_NE(std::string::npos, out.find(": (0 <= nIndex) && (nIndex < m_pData->nNumChars)\n"));

    out = reportsOf([&] {
        EXPECT_EQ(0, s.contains((const char *)nullptr));
        EXPECT_EQ(0, s.startsWith(null));
    });
    EXPECT_NE(std::string::npos, out.find(": NULL != sz\n"));
    EXPECT_NE(std::string::npos, out.find(": NULL != oStr.m_pData\n"));

    // An end past the text is reported, yet the result is still usable: it is cut at the text's
    // end and gives "bc".
    out = reportsOf([&] { EXPECT_EQ(u"bc", text(s.substring(1, 9))); });
    EXPECT_NE(std::string::npos, out.find("Failed assertion"));

    JString t;
    // A negative size is refused before anything is created: the result is 0 and the string stays
    // null.
    out = reportsOf([&] { EXPECT_EQ(0, t.createData(-1)); });
    EXPECT_NE(std::string::npos, out.find(": nNumChars >= 0\n"));
    EXPECT_TRUE(t.isNull());
}

// ---------------------------------------------------------------------------
// JSimpleStringBuffer

TEST(JSimpleStringBuffer, AppendsEveryForm) {
    JSimpleStringBuffer b;
    b.append('a');  // a null buffer gets a payload of its own
    EXPECT_FALSE(b.isNull());
    // append returns the buffer, which is what allows the calls to be chained. Together with the
    // first 'a' they give seven characters, with U+263A at index 2.
    b.append((char)0xE9)
        .append((unsigned short)0x263A)
        .append("bc")
        .append(units(u"\u00e8").data())
        .append(JString("d"));
    EXPECT_EQ(u"a\u00e9\u263abc\u00e8d", text(b));
    EXPECT_EQ(7, b.length());
    EXPECT_EQ((unsigned short)0x263A, b.charAt(2));
}

TEST(JSimpleStringBuffer, DeleteToEndCutsAtTheIndex) {
    // An index below 0 acts like 0 and empties the buffer, while one at or past the length of 3
    // changes nothing.
    const std::pair<int, std::u16string> cases[] = {
        {-1, u""}, {0, u""}, {1, u"a"}, {2, u"ab"}, {3, u"abc"}, {10, u"abc"},
    };
    for (const auto &c : cases) {
        JSimpleStringBuffer b = newBuffer();
        b.append("abc");
        b.deleteToEnd(c.first);
        EXPECT_EQ(c.second, text(b)) << c.first;
        EXPECT_EQ((int)c.second.size(), b.length()) << c.first;
    }
}

TEST(JSimpleStringBuffer, ToStringIsACopy) {
    JSimpleStringBuffer b = newBuffer();
    b.append("abc");
    JString s = b.toString();
    b.clear();
    // "xyz" has the same length as the old text and could reuse its space, so s would change here
    // if it still pointed into the buffer.
    b.append("xyz");
    EXPECT_EQ(u"abc", text(s));
    EXPECT_EQ(u"xyz", text(b));
}

TEST(JSimpleStringBuffer, MisuseIsReportedAndHarmless) {
    JSimpleStringBuffer b = newBuffer();
    b.append("ab");
    std::string out = reportsOf([&] {
        b.append((const char *)nullptr);
        b.append((const unsigned short *)nullptr);
        b.append(JString());
        // "ab" has the indexes 0 and 1, so 2 is the first one refused. The three null appends
        // before it are reported and leave the text as it was.
        EXPECT_EQ(0, b.charAt(2));
    });
    EXPECT_NE(std::string::npos, out.find(": NULL != sz\n"));
    EXPECT_NE(std::string::npos, out.find(": NULL != wsz\n"));
    EXPECT_NE(std::string::npos, out.find(": NULL != oStr.m_pData\n"));
    EXPECT_NE(std::string::npos, out.find(": (0 <= nIndex) && (nIndex < m_pData->nNumChars)\n"));
    EXPECT_EQ(u"ab", text(b));

    JSimpleStringBuffer null;
    out = reportsOf([&] {
        EXPECT_EQ(0, null.length());
        EXPECT_TRUE(null.toString().isNull());
        null.clear();
    });
    EXPECT_NE(std::string::npos, out.find(": NULL != m_pData\n"));
}

// ---------------------------------------------------------------------------
// JInteger

TEST(JInteger, IncrementAndDecrementReturnTheValueBefore) {
    JInteger n(5);
    // These prefix operators behave like the usual postfix ones: they change n but return a
    // separate object with the old value, so n becomes 6 and before gets 5.
    JInteger before = ++n;
    EXPECT_EQ(5, before.toInt());
    EXPECT_EQ(6, n.toInt());
    before = --n;
    EXPECT_EQ(6, (int)before);
    EXPECT_EQ(5, (int)n);

    JInteger null;  // a null object starts from 0
    // The returned object holds the 0 from before the change, while the object itself now has a
    // payload with 1.
    EXPECT_EQ(0, (++null).toInt());
    EXPECT_EQ(1, null.toInt());
}

TEST(JInteger, ArithmeticKeepsThisValueFirst) {
    struct Case {
        int a, b;
        char op;
        int expected;
    };
    // Besides the operand order, the cases fix the results at the edges: -7 / 2 is cut toward zero
    // to -3, division by 0 gives 0, and INT_MIN / -1 and INT_MAX + 1 both give INT_MIN, where
    // plain int arithmetic would be undefined.
    const Case cases[] = {
        {7, 2, '-', 5},
        {7, 2, '/', 3},
        {-7, 2, '/', -3},
        {7, 3, '*', 21},
        {7, 3, '+', 10},
        {7, 0, '/', 0},
        {INT_MIN, -1, '/', INT_MIN},
        {INT_MAX, 1, '+', INT_MIN},
    };
    for (const Case &c : cases) {
        JInteger a(c.a), b(c.b);
        JInteger withInt, withObject;
        // Gets its own payload from c.a, so changing it in place cannot affect a, which must still
        // hold its value after the switch.
        JInteger inPlace(c.a);
        switch (c.op) {
            case '+':
                withInt = a + c.b;
                withObject = a + b;
                inPlace += b;
                break;
            case '-':
                withInt = a - c.b;
                withObject = a - b;
                inPlace -= c.b;
                break;
            case '*':
                withInt = a * c.b;
                withObject = a * b;
                inPlace *= b;
                break;
            default:
                withInt = a / c.b;
                withObject = a / b;
                inPlace /= c.b;
                break;
        }
        EXPECT_EQ(c.expected, withInt.toInt()) << c.a << c.op << c.b;
        EXPECT_EQ(c.expected, withObject.toInt()) << c.a << c.op << c.b;
        EXPECT_EQ(c.expected, inPlace.toInt()) << c.a << c.op << c.b;
        EXPECT_EQ(c.a, a.toInt());
    }
    JInteger x(3);
    x += x;  // reads the value before the change
    EXPECT_EQ(6, x.toInt());
}

TEST(JInteger, Comparisons) {
    // The objects cover a shared payload (a, b), an equal value in a separate payload (a, c), a
    // different value (d) and two null objects. Unlike JString, JInteger compares by value with
    // ==.
    JInteger a(5), b(a), c(5), d(7), null, null2;
    EXPECT_TRUE(a == b);  // shared payload
    EXPECT_TRUE(a == c);  // same value
    EXPECT_TRUE(null == null2);
    EXPECT_FALSE(a == null);
    EXPECT_TRUE(a != null);
    EXPECT_TRUE(a != d);
    EXPECT_TRUE(a < d && d > a && a <= c && a >= c);
    EXPECT_TRUE(a == 5 && a != 6 && a < 6 && a > 4 && a <= 5 && a >= 5);
    std::string out = reportsOf([&] {
        // A null operand makes an ordering comparison false and a sum null, with a report, so a
        // false result of < does not imply that >= holds.
        EXPECT_FALSE(a < null);
        EXPECT_TRUE((a + null).isNull());
    });
    EXPECT_NE(std::string::npos, out.find(": NULL != oJInteger.m_pData\n"));
}

TEST(JInteger, AssignmentGivesANullObjectAValue) {
    JInteger n(Jnull);
    n = 3;
    EXPECT_EQ(3, n.toInt());
    JInteger m;
    // The null object counts as 0, so adding 4 gives 4.
    m += 4;
    EXPECT_EQ(4, m.toInt());
    EXPECT_EQ(u"-42", text(JInteger(-42).toString()));
    EXPECT_EQ(u"2147483647", text(JInteger(INT_MAX).toString()));
}

// ---------------------------------------------------------------------------
// Exhausted memory: a failed allocation leaves every object as it was.

TEST(JValues, FailedAllocationsLeaveObjectsUnchanged) {
    TEST_SKIP_WITHOUT_NO_MEMORY();
    Bbg_Init();  // the trace client's set-up allocates; run it beforehand
    JString s("abc");
    JString shared(s);
    // Has its payload to itself, so its append fails for lack of room and not, as with shared, at
    // making a private copy.
    JString sole("xyz");
    JInteger n(5);
    JInteger nShared(n);
    JSimpleStringBuffer b = newBuffer();
    // The text is 26 + 6 = 32 characters long, so any further append has to move the characters to
    // a larger area.
    b.append("abcdefghijklmnopqrstuvwxyzabcdef");  // fills the first area
    JSimpleStringBuffer bShared(b);
    JString lower, fresh, fromBuffer;
    JInteger before;
    std::string out = reportsOf([&] {
        TestNoMemory noMemory;
        shared += "d";                           // needs a private copy
        sole += "a text longer than the block";  // needs a larger block
        nShared += 1;
        // The increment cannot make its private copy either, so the value stays 5 and the returned
        // object is null.
        before = ++nShared;
        b.append("more than the area holds");
        lower = s.toLowerCase();
        fresh = "new";
        fromBuffer = b.toString();
    });
    EXPECT_NE(std::string::npos, out.find(": NULL != pData\n"));
    EXPECT_EQ(u"abc", text(shared));
    // The same payload, not just the same text: a failed copy must leave the string attached to
    // the one it shared.
    EXPECT_TRUE(shared == s);
    EXPECT_EQ(u"xyz", text(sole));
    EXPECT_EQ(5, nShared.toInt());
    EXPECT_TRUE(before.isNull());
    // Read through the other holder, which shows that the failed growth did not damage the area
    // both of them use.
    EXPECT_EQ(u"abcdefghijklmnopqrstuvwxyzabcdef", text(bShared));
    EXPECT_TRUE(lower.isNull());
    EXPECT_TRUE(fresh.isNull());
    EXPECT_TRUE(fromBuffer.isNull());
    EXPECT_EQ(u"abc", text(s));
}
