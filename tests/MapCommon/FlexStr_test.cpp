// Tests of the reference-counted strings (MapCommon/FlexStr.cpp): sharing,
// copy on write, locking, the empty block, capacities, substrings, editing,
// search, comparison orders of both widths, raw buffers, preconditions and
// exhausted memory.
#include "MapCommon/FlexStr.h"

#include <gtest/gtest.h>

#include "tests/support/TestLocale.h"
#include "tests/support/TestNoMemory.h"
#include "tests/support/TestText.h"

#include "MapCommon/Dbg.h"

#include <unistd.h>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

typedef CFlexStr<char> StrA;
typedef CFlexStr<unsigned short> StrW;

// ---------------------------------------------------------------------------
// Helpers

static std::vector<unsigned short> units(const char16_t *s) { return TestUnits(s); }

static std::u16string text(const unsigned short *p) { return TestText(p); }

static StrW wide(const char16_t *s) { return StrW(units(s).data()); }

// Capacity of a string's block in elements, seen through IsOverlappedPtr.
template <class T>
static int capacityOf(const CFlexStr<T> &s) {
    const T *p = s.GetBufferPtr();
    int n = 0;
    while (s.IsOverlappedPtr(p + n)) ++n;
    return n;
}

template <class T>
static const T *emptyElements() {
    return FlexStr_Elements<T>(g_pEmptyFlexStrData);
}

// ---------------------------------------------------------------------------
// Sharing, copy on write, locking, the empty block

TEST(FlexStr, CopiesShareUntilOneIsChanged) {
    StrA a("abc");
    StrA b(a);
    StrA c;
    c = a;
    EXPECT_EQ(a.GetBufferPtr(), b.GetBufferPtr());
    EXPECT_EQ(a.GetBufferPtr(), c.GetBufferPtr());

    b.SetAt(0, 'x');
    c[2] = 'z';
    EXPECT_STREQ("abc", a);
    EXPECT_STREQ("xbc", b);
    EXPECT_STREQ("abz", c);
    EXPECT_NE(a.GetBufferPtr(), b.GetBufferPtr());
    EXPECT_NE(a.GetBufferPtr(), c.GetBufferPtr());

    // Each kind of change copies first.
    StrW w = wide(u"hello");
    std::vector<StrW> copies(8, w);
    copies[0] += u'!';
    copies[1].Insert(0, u'>');
    copies[2].Delete(0, 2);
    copies[3].Replace(u'l', u'L');
    copies[4].MakeUpper();
    copies[5].MakeReverse();
    copies[6].TrimLeft(u'h');
    copies[7].Remove(u'l');
    EXPECT_EQ(u"hello", text(w));
    const char16_t *expected[] = {u"hello!", u">hello", u"llo",  u"heLLo",
                                  u"HELLO",  u"olleh",  u"ello", u"heo"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(expected[i], text(copies[i])) << i;

    // Self-assignment and assignment of a sharing copy change nothing.
    StrA d("xyz");
    const char *before = d;
    StrA &self = d;
    d = self;
    StrA e(d);
    d = e;
    EXPECT_EQ(before, d.GetBufferPtr());
    EXPECT_STREQ("xyz", d);
}

TEST(FlexStr, LockedStringIsCopiedAtOnce) {
    StrA a("abc");
    char *p = a.LockBuffer();
    ASSERT_NE(nullptr, p);
    StrA b(a);
    StrA c;
    c = a;
    EXPECT_NE(a.GetBufferPtr(), b.GetBufferPtr());
    EXPECT_NE(a.GetBufferPtr(), c.GetBufferPtr());
    p[0] = 'z';  // the owner keeps writing through its raw buffer
    EXPECT_STREQ("zbc", a);
    EXPECT_STREQ("abc", b);
    EXPECT_STREQ("abc", c);

    // The owner's own changes stay in the locked block.
    a += 'd';
    EXPECT_STREQ("zbcd", a);

    a.UnlockBuffer();
    StrA d(a);
    EXPECT_EQ(a.GetBufferPtr(), d.GetBufferPtr());

    // Locking an empty string gives it a block of its own.
    StrW e;
    unsigned short *q = e.LockBuffer();
    ASSERT_NE(nullptr, q);
    EXPECT_NE(emptyElements<unsigned short>(), q);
    e.UnlockBuffer();
}

TEST(FlexStr, EmptyStringsShareTheStaticBlock) {
    // No string exists between tests, so the empty block is unused.
    const int nUnused = g_pEmptyFlexStrData->nRefs;
    EXPECT_EQ(-1, nUnused);
    {
        StrA a;
        EXPECT_EQ(0, g_pEmptyFlexStrData->nRefs);
        StrW b;
        StrA c("  \t ");
        c.TrimLeft();
        StrA d("abc");
        d.Empty();
        StrW e = wide(u"xy");
        e.TrimRight(units(u"xy").data());
        StrA g("abc", 0);
        StrA h('x', 0);
        EXPECT_EQ(emptyElements<char>(), a.GetBufferPtr());
        EXPECT_EQ(emptyElements<unsigned short>(), b.GetBufferPtr());
        EXPECT_EQ(emptyElements<char>(), c.GetBufferPtr());
        EXPECT_EQ(emptyElements<char>(), d.GetBufferPtr());
        EXPECT_EQ(emptyElements<unsigned short>(), e.GetBufferPtr());
        EXPECT_EQ(emptyElements<char>(), g.GetBufferPtr());
        EXPECT_EQ(emptyElements<char>(), h.GetBufferPtr());
        EXPECT_EQ(0, *static_cast<const char *>(a));
        EXPECT_EQ(0, *static_cast<const unsigned short *>(b));
        EXPECT_TRUE(a.IsEmpty());
        EXPECT_EQ(0, b.GetLength());
        // Seven strings use it: count n - 1.
        EXPECT_EQ(6, g_pEmptyFlexStrData->nRefs);

        // Assigning the empty text to a private block keeps that block.
        StrA f("abc");
        const char *own = f;
        f = "";
        EXPECT_EQ(own, f.GetBufferPtr());
        EXPECT_TRUE(f.IsEmpty());

        // Copy-before-write and the buffer functions never write into it.
        StrA i;
        EXPECT_EQ(1, i.CopyBeforeWrite());
        i.ReleaseBuffer();
        i.FreeExtra();
        EXPECT_EQ(emptyElements<char>(), i.GetBufferPtr());
        char *p = i.GetBuffer(0);
        ASSERT_NE(nullptr, p);
        EXPECT_NE(emptyElements<char>(), p);
    }
    EXPECT_EQ(nUnused, g_pEmptyFlexStrData->nRefs);

    // Init and ReleaseData pair up on the same block.
    StrA j;
    j.ReleaseData();
    EXPECT_EQ(nUnused, g_pEmptyFlexStrData->nRefs);
    j.Init();
    EXPECT_EQ(nUnused + 1, g_pEmptyFlexStrData->nRefs);
}

// ---------------------------------------------------------------------------
// Capacities

TEST(FlexStr, CapacitiesAreSteppedOrExact) {
    struct Case {
        int nAppended;  // elements appended at once to an empty string
        int nCapacity;
    } cases[] = {{1, 32}, {30, 32}, {31, 64}, {32, 64}, {62, 64}, {63, 96}};
    for (const Case &c : cases) {
        StrA s;
        s += std::string(c.nAppended, 'a').c_str();
        EXPECT_EQ(c.nCapacity, capacityOf(s)) << c.nAppended;
    }

    // One element at a time grows in steps of 32.
    StrW w;
    std::vector<int> seen;
    for (int i = 0; i < 70; ++i) {
        w += u'x';
        if (seen.empty() || seen.back() != capacityOf(w)) seen.push_back(capacityOf(w));
    }
    EXPECT_EQ((std::vector<int>{32, 64, 96}), seen);

    // Repetition, GetBuffer and Insert of one element are stepped.
    EXPECT_EQ(32, capacityOf(StrA('x', 31 - 1)));
    StrA g;
    g.GetBuffer(40);
    EXPECT_EQ(64, capacityOf(g));

    // Copy-before-write, Insert of a string, Replace and FreeExtra are exact.
    StrA a(std::string(30, 'a').c_str());
    StrA b(a);
    b.SetAt(0, 'b');
    EXPECT_EQ(31, capacityOf(b));
    StrA i("abc");
    i.FreeExtra();
    EXPECT_EQ(4, capacityOf(i));
    i.Insert(1, "12345");
    EXPECT_EQ(9, capacityOf(i));
    EXPECT_STREQ("a12345bc", i);
    i.Replace("12345", "xy");
    EXPECT_EQ(6, capacityOf(i));
    EXPECT_STREQ("axybc", i);
    StrA f(std::string(40, 'f').c_str());
    f.Delete(0, 30);
    f.FreeExtra();
    EXPECT_EQ(11, capacityOf(f));

    // FreeExtra on a shared block gives this string its own exact copy.
    StrA s1(std::string(10, 's').c_str());
    StrA s2(s1);
    s2.FreeExtra();
    EXPECT_NE(s1.GetBufferPtr(), s2.GetBufferPtr());
    EXPECT_EQ(11, capacityOf(s2));
    EXPECT_EQ(32, capacityOf(s1));
}

TEST(FlexStr, ReallocBufferFollowsTheCapacityRule) {
    _FlexStrData *p = g_pEmptyFlexStrData;
    ++p->nRefs;
    ASSERT_EQ(1, (FlexStr_AppendChars<char, char>(&p, "abcdef", -1)));
    EXPECT_EQ(32, p->nAllocCharSpaces);

    // In place: the length is cut when it no longer fits.
    ASSERT_EQ(1, FlexStr_ReallocBuffer<char>(&p, 4, 0, 0));
    EXPECT_EQ(4, p->nAllocCharSpaces);
    EXPECT_EQ(3, p->nNumOfChars);
    EXPECT_STREQ("abc", FlexStr_Elements<char>(p));

    // Forced: a new block with a copy.
    _FlexStrData *pBefore = p;
    ++pBefore->nRefs;  // keep the old block alive to tell them apart
    ASSERT_EQ(1, FlexStr_ReallocBuffer<char>(&p, 33, 1, 1));
    EXPECT_NE(pBefore, p);
    EXPECT_EQ(64, p->nAllocCharSpaces);
    EXPECT_EQ(0, p->nRefs);
    EXPECT_EQ(0, pBefore->nRefs);
    EXPECT_STREQ("abc", FlexStr_Elements<char>(p));
    FlexStr_ReleaseData(pBefore);

    // Zero elements: back to the empty block.
    const int nEmptyRefs = g_pEmptyFlexStrData->nRefs;
    ASSERT_EQ(1, FlexStr_ReallocBuffer<char>(&p, 0, 1, 0));
    EXPECT_EQ(g_pEmptyFlexStrData, p);
    EXPECT_EQ(nEmptyRefs + 1, g_pEmptyFlexStrData->nRefs);
    FlexStr_ReleaseData(p);
    EXPECT_EQ(nEmptyRefs, g_pEmptyFlexStrData->nRefs);
    FlexStr_ReleaseData(nullptr);
}

// ---------------------------------------------------------------------------
// Construction and conversion between widths

TEST(FlexStr, ConstructionConvertsWidths) {
    // 8-bit text widened as ISO-8859-1; UTF-16 text narrowed to low bytes.
    EXPECT_EQ(u"\u00e9t\u00e9", text(StrW("\xe9t\xe9")));
    const unsigned char bytes[] = {0xC4, 'b', 0};
    EXPECT_EQ(u"\u00c4b", text(StrW(bytes)));
    EXPECT_STREQ("Ab", StrA(units(u"\u0141\u0162").data()));
    EXPECT_STREQ(
        "\xc4"
        "b",
        StrA(bytes));

    StrW w;
    w = "\xff";
    EXPECT_EQ(u"\u00ff", text(w));
    StrA a;
    a = units(u"\u20ac").data();  // U+20AC keeps 0xAC
    EXPECT_STREQ("\xac", a);

    // Null sources give or leave the string unchanged.
    EXPECT_TRUE(StrA(static_cast<const char *>(nullptr)).IsEmpty());
    a = "keep";
    a = static_cast<const char *>(nullptr);
    a = static_cast<const unsigned short *>(nullptr);
    EXPECT_STREQ("keep", a);

    struct Case {
        StrA s;
        const char *expected;
    } cases[] = {
        {StrA('x', 3), "xxx"},      {StrA('x', -1), ""},
        {StrA("abcdef", 3), "abc"}, {StrA("ab\0cd", 5), "ab"},
        {StrA("abc", -2), ""},      {StrA(static_cast<const char *>(nullptr), 3), ""},
        {StrA("abc", 10), "abc"},
    };
    for (const Case &c : cases) EXPECT_STREQ(c.expected, c.s);

    a = 'q';
    EXPECT_STREQ("q", a);
    w = static_cast<unsigned short>(0x263A);
    EXPECT_EQ(u"\u263a", text(w));
}

TEST(FlexStr, AssignmentFromInsideItsOwnBlock) {
    // Same width, reused block.
    StrA a("hello world");
    a = a.GetBufferPtr() + 6;
    EXPECT_STREQ("world", a);

    // Same width, shared block: a new block, the source read first.
    StrA b("abcdef");
    StrA bCopy(b);
    b = b.GetBufferPtr() + 2;
    EXPECT_STREQ("cdef", b);
    EXPECT_STREQ("abcdef", bCopy);

    // An 8-bit source inside a UTF-16 string's block: the units 0x6261 0x6463
    // hold the bytes "abcd" (little-endian).
    StrW w;
    unsigned short *p = w.GetBufferSetLength(2);
    p[0] = 0x6261;
    p[1] = 0x6463;
    const char *inner = reinterpret_cast<const char *>(w.GetBufferPtr());
    ASSERT_EQ('a', inner[0]);
    w = inner;
    EXPECT_EQ(u"abcd", text(w));

    // A UTF-16 source inside an 8-bit string's block narrows in place.
    StrA n;
    char *q = n.GetBufferSetLength(8);
    const unsigned short src[] = {'w', 'x', 'y', 0};
    memcpy(q, src, sizeof src);
    n = reinterpret_cast<const unsigned short *>(n.GetBufferPtr());
    EXPECT_STREQ("wxy", n);
}

TEST(FlexStr, AppendAndConcatenate) {
    StrA a("ab");
    a += a;
    a += a;
    EXPECT_STREQ("abababab", a);
    a += "";
    a += '\0';
    EXPECT_STREQ("abababab", a);

    StrW w = wide(u"x");
    for (int i = 0; i < 6; ++i) w += w;  // grows through reallocations
    EXPECT_EQ(64, w.GetLength());

    StrA s("mid");
    EXPECT_STREQ("mid+mid", s + "+" + s);
    EXPECT_STREQ("<mid", '<' + s);
    EXPECT_STREQ("mid>", s + '>');
    EXPECT_STREQ("pre-mid", "pre-" + s);
    EXPECT_STREQ("midmid", s + s);
    EXPECT_STREQ("mid", s);

    // FlexStr_AppendChars reads up to n elements, stops at a 0, converts.
    _FlexStrData *p = g_pEmptyFlexStrData;
    ++p->nRefs;
    EXPECT_EQ(1, (FlexStr_AppendChars<unsigned short, char>(&p,
                                                            "\xe9"
                                                            "abc",
                                                            2)));
    EXPECT_EQ(
        1, (FlexStr_AppendChars<unsigned short, unsigned short>(&p, units(u"\u263a").data(), -1)));
    EXPECT_EQ(0, (FlexStr_AppendChars<unsigned short, char>(&p, nullptr, -1)));
    EXPECT_EQ(u"\u00e9a\u263a", text(FlexStr_Elements<unsigned short>(p)));
    EXPECT_EQ(0, (FlexStr_AppendChars<unsigned short, char>(nullptr, "x", -1)));
    FlexStr_ReleaseData(p);
}

// ---------------------------------------------------------------------------
// Substrings

TEST(FlexStr, Substrings) {
    const StrA abc("abc");
    struct Case {
        StrA result;
        const char *expected;
    } cases[] = {
        {abc.Mid(2), "c"},
        {abc.Mid(5), ""},
        {abc.Mid(-4), "abc"},
        {abc.Mid(1, 1), "b"},
        {abc.Mid(-1, 2), "ab"},
        {abc.Mid(1, 10), "bc"},
        {abc.Mid(3, 1), ""},
        {abc.Mid(1, -1), ""},
        {abc.Left(2), "ab"},
        {abc.Left(10), "abc"},
        {abc.Left(0), ""},
        {abc.Left(-1), ""},
        {abc.Right(2), "bc"},
        {abc.Right(10), "abc"},
        {abc.Right(0), ""},
        {abc.Right(-3), ""},
        {StrA("abcabc").SpanIncluding("ab"), "ab"},
        {StrA("hello world").SpanExcluding(" "), "hello"},
        {abc.SpanIncluding("xyz"), ""},
        {abc.SpanExcluding("xyz"), "abc"},
        {abc.SpanIncluding(nullptr), ""},
        {abc.SpanExcluding(nullptr), "abc"},
    };
    for (const Case &c : cases) EXPECT_STREQ(c.expected, c.result);

    // A result equal to the whole string shares the block.
    EXPECT_EQ(abc.GetBufferPtr(), abc.Left(10).GetBufferPtr());
    EXPECT_EQ(abc.GetBufferPtr(), abc.Mid(0).GetBufferPtr());
    EXPECT_EQ(abc.GetBufferPtr(), abc.Right(3).GetBufferPtr());
    EXPECT_EQ(abc.GetBufferPtr(), abc.SpanExcluding("z").GetBufferPtr());
    EXPECT_EQ(emptyElements<char>(), abc.Right(0).GetBufferPtr());
}

// ---------------------------------------------------------------------------
// Editing

TEST(FlexStr, EditingMembers) {
    struct Case {
        const char *before;
        int (*edit)(StrA &);
        int nResult;
        const char *after;
    } cases[] = {
        {"abc", [](StrA &s) { return s.Insert(-3, 'x'); }, 4, "xabc"},
        {"abc", [](StrA &s) { return s.Insert(9, 'x'); }, 4, "abcx"},
        {"abc", [](StrA &s) { return s.Insert(1, '\0'); }, 3, "abc"},
        {"", [](StrA &s) { return s.Insert(0, 'x'); }, 1, "x"},
        {"abc", [](StrA &s) { return s.Insert(1, "XY"); }, 5, "aXYbc"},
        {"abc", [](StrA &s) { return s.Insert(-1, "XY"); }, 5, "XYabc"},
        {"abc", [](StrA &s) { return s.Insert(7, "XY"); }, 5, "abcXY"},
        {"abc", [](StrA &s) { return s.Insert(1, static_cast<const char *>(nullptr)); }, 3, "abc"},
        {"abc", [](StrA &s) { return s.Delete(10, 1); }, 2, "ab"},
        {"abc", [](StrA &s) { return s.Delete(-5, 2); }, 1, "c"},
        {"abc", [](StrA &s) { return s.Delete(1, 10); }, 1, "a"},
        {"abc", [](StrA &s) { return s.Delete(1, -1); }, 3, "abc"},
        {"a", [](StrA &s) { return s.Delete(3, 1); }, 0, ""},
        {"", [](StrA &s) { return s.Delete(0, 1); }, 0, ""},
        {"banana", [](StrA &s) { return s.Replace('a', 'o'); }, 3, "bonono"},
        {"banana", [](StrA &s) { return s.Replace('a', 'a'); }, 0, "banana"},
        {"banana", [](StrA &s) { return s.Replace('a', '\0'); }, 0, "banana"},
        {"aaa", [](StrA &s) { return s.Replace("a", "bb"); }, 3, "bbbbbb"},
        {"aaa", [](StrA &s) { return s.Replace("a", "a"); }, 0, "aaa"},
        {"aaaa", [](StrA &s) { return s.Replace("aa", "a"); }, 2, "aa"},
        {"abcabc", [](StrA &s) { return s.Replace("abc", ""); }, 2, ""},
        {"abc", [](StrA &s) { return s.Replace("", "x"); }, 0, "abc"},
        {"abc", [](StrA &s) { return s.Replace("b", nullptr); }, 0, "abc"},
        {"abc", [](StrA &s) { return s.Replace("zz", "y"); }, 0, "abc"},
        {"a-b-c", [](StrA &s) { return s.Remove('-'); }, 2, "abc"},
        {"abc", [](StrA &s) { return s.Remove('\0'); }, 0, "abc"},
        {" \t x y \n", [](StrA &s) { return s.TrimLeft().GetLength(); }, 5, "x y \n"},
        {" \t x y \n", [](StrA &s) { return s.TrimRight().GetLength(); }, 6, " \t x y"},
        {"xxaxx", [](StrA &s) { return s.TrimLeft('x').GetLength(); }, 3, "axx"},
        {"xxaxx", [](StrA &s) { return s.TrimRight('x').GetLength(); }, 3, "xxa"},
        {"abcabx", [](StrA &s) { return s.TrimLeft("ba").GetLength(); }, 4, "cabx"},
        {"xabcab", [](StrA &s) { return s.TrimRight("ba").GetLength(); }, 4, "xabc"},
        {"abab", [](StrA &s) { return s.TrimRight("ab").GetLength(); }, 0, ""},
        {"abc", [](StrA &s) { return s.TrimLeft(static_cast<const char *>(nullptr)).GetLength(); },
         3, "abc"},
        // A byte 0xA0 (a no-break space in ISO-8859-1) is not white space in
        // 8-bit text.
        {"\xa0x\xa0", [](StrA &s) { return s.TrimLeft().TrimRight().GetLength(); }, 3, "\xa0x\xa0"},
    };
    for (const Case &c : cases) {
        StrA s(c.before);
        StrA copy(s);
        EXPECT_EQ(c.nResult, c.edit(s)) << c.before << " -> " << c.after;
        EXPECT_STREQ(c.after, s) << c.before;
        EXPECT_STREQ(c.before, copy);
    }
}

TEST(FlexStr, EditingWithTheStringsOwnText) {
    // Insert and Replace read sources that lie inside the string.
    StrA a("abc");
    a.Insert(1, a.GetBufferPtr());
    EXPECT_STREQ("aabcbc", a);

    StrA b("xyz");
    b.GetBuffer(20);  // room to insert in place
    b.Insert(0, b.GetBufferPtr() + 1);
    EXPECT_STREQ("yzxyz", b);

    StrA c("a.b.c");
    c.Replace(c.GetBufferPtr() + 1, c.GetBufferPtr() + 4);  // ".b.c" by "c"
    EXPECT_STREQ("ac", c);

    StrA d("ab");
    d.Replace(d.GetBufferPtr() + 1, d.GetBufferPtr());  // "b" by "ab"
    EXPECT_STREQ("aab", d);

    // Replacing never rescans inserted text.
    StrW w = wide(u"x");
    EXPECT_EQ(1, w.Replace(units(u"x").data(), units(u"xx").data()));
    EXPECT_EQ(u"xx", text(w));
}

TEST(FlexStr, CaseAndOrder) {
    StrW w = wide(u"stra\u00dfe");
    w.MakeUpper();
    EXPECT_EQ(u"STRASSE", text(w));
    EXPECT_EQ(7, w.GetLength());

    StrW lig = wide(u"\ufb03x");  // the ffi ligature expands to three units
    lig.MakeUpper();
    EXPECT_EQ(u"FFIX", text(lig));

    // 8-bit text: only ASCII letters change case.
    StrA a(
        "stra\xdf"
        "e \xe9\xc9");
    a.MakeUpper();
    EXPECT_STREQ(
        "STRA\xdf"
        "E \xe9\xc9",
        a);
    a.MakeLower();
    EXPECT_STREQ(
        "stra\xdf"
        "e \xe9\xc9",
        a);

    StrW u = wide(u"\u00c9COLE");
    u.MakeLower();
    EXPECT_EQ(u"\u00e9cole", text(u));

    // No change, no copy.
    StrA upper("ABC 123");
    StrA shared(upper);
    shared.MakeUpper();
    EXPECT_EQ(upper.GetBufferPtr(), shared.GetBufferPtr());
    StrA lower("abc");
    StrA lowerCopy(lower);
    lowerCopy.MakeLower();
    EXPECT_EQ(lower.GetBufferPtr(), lowerCopy.GetBufferPtr());

    StrA r("abcd");
    r.MakeReverse();
    EXPECT_STREQ("dcba", r);
    StrA one("x");
    one.MakeReverse();
    EXPECT_STREQ("x", one);
}

// ---------------------------------------------------------------------------
// Search

TEST(FlexStr, Search) {
    const StrA s("abcabc");
    struct Case {
        int nFound;
        int nExpected;
    } cases[] = {
        {s.Find('b'), 1},
        {s.Find('b', 2), 4},
        {s.Find('b', 5), -1},
        {s.Find('b', -1), -1},
        {s.Find('b', 7), -1},
        {s.Find('\0'), -1},
        {s.Find("ca"), 2},
        {s.Find("bc", 2), 4},
        {s.Find("abcd"), -1},
        {s.Find(""), 0},
        {s.Find("", 6), 6},
        {s.Find("a", 7), -1},
        {s.Find(static_cast<const char *>(nullptr)), -1},
        {s.ReverseFind('a'), 3},
        {s.ReverseFind('z'), -1},
        {s.FindOneOf("xc"), 2},
        {s.FindOneOf("xyz"), -1},
        {s.FindOneOf(nullptr), -1},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_EQ(cases[i].nExpected, cases[i].nFound) << i;

    EXPECT_EQ(3, StrW(wide(u"\u00e9a\u00e9\u263a")).Find(static_cast<unsigned short>(0x263A)));
}

// ---------------------------------------------------------------------------
// Comparison

TEST(FlexStr, CompareOrdersByWidth) {
    struct Case {
        const char *a;
        const char *b;
        int nCompare;  // CFlexStr<char>: signed bytes
        int nCompareNoCase;
        int nCollateSign;  // strcoll in the "C" locale: unsigned bytes
    } cases[] = {
        {"abc", "abc", 0, 0, 0},
        {"ab", "abc", -1, -1, -1},
        {"abd", "abc", 1, 1, 1},
        {"ABC", "abc", -1, 0, -1},
        {"\xe9", "a", -1, -1, 1},  // 0xE9 is negative as a signed byte
        {"\xc4"
         "B",
         "\xe4"
         "b",
         -1, -1, -1},                   // only ASCII letters fold
        {"abc\xe9", "abc", -1, -1, 1},  // the terminator sorts above negative bytes
    };
    for (const Case &c : cases) {
        StrA a(c.a);
        EXPECT_EQ(c.nCompare, a.Compare(c.b)) << c.a << " / " << c.b;
        EXPECT_EQ(c.nCompareNoCase, a.CompareNoCase(c.b)) << c.a << " / " << c.b;
        int nCollate = a.Collate(c.b);
        EXPECT_EQ(c.nCollateSign, (nCollate > 0) - (nCollate < 0)) << c.a << " / " << c.b;
    }

    struct WideCase {
        const char16_t *a;
        const char16_t *b;
        int nCompare;  // CFlexStr<unsigned short>: unsigned units
        int nCompareNoCase;
    } wideCases[] = {
        {u"\u00e9", u"a", 1, 1},      {u"\u00c4B", u"\u00e4b", -1, 0},    {u"ab", u"abc", -1, -1},
        {u"\uffff", u"\u0100", 1, 1}, {u"stra\u00dfe", u"STRASSE", 1, 1},
    };
    for (const WideCase &c : wideCases) {
        StrW a = wide(c.a);
        std::vector<unsigned short> b = units(c.b);
        EXPECT_EQ(c.nCompare, a.Compare(b.data()));
        EXPECT_EQ(c.nCompareNoCase, a.CompareNoCase(b.data()));
        // The UTF-8 forms collate in unit order.
        int nCollate = a.Collate(b.data());
        EXPECT_EQ(c.nCompare, (nCollate > 0) - (nCollate < 0));
        int nCollateNoCase = a.CollateNoCase(b.data());
        EXPECT_EQ(c.nCompareNoCase, (nCollateNoCase > 0) - (nCollateNoCase < 0));
    }

    // Operators use the case-sensitive comparison.
    StrA x("abc");
    StrA y("abd");
    EXPECT_TRUE(x < y && x <= y && y > x && y >= x && x != y && !(x == y));
    EXPECT_TRUE(x == "abc" && "abc" == x && x <= "abc" && "abd" > x && x != "ABC");
    EXPECT_TRUE(StrA("\xe9") < StrA("a"));
    EXPECT_TRUE(wide(u"\u00e9") > wide(u"a"));
    EXPECT_TRUE(wide(u"abc") == wide(u"abc"));
}

TEST(FlexStr, CollationIgnoresTheProcessLocale) {
    // Find an installed locale whose collation puts "a" before "B" (the "C"
    // locale puts 'B' (0x42) first).
    const char *previous = setlocale(LC_ALL, nullptr);
    std::string saved = previous != nullptr ? previous : "C";
    const char *name = TestForeignLocaleName();
    bool bFound = name != nullptr && setlocale(LC_ALL, name) != nullptr;
    if (!bFound) {
        setlocale(LC_ALL, saved.c_str());
        GTEST_SKIP() << "no installed locale collates differently from \"C\"";
    }
    int nNarrow = StrA("a").Collate("B");
    int nWide = wide(u"a").Collate(units(u"B").data());
    int nWideNoCase = wide(u"a").CollateNoCase(units(u"B").data());
    setlocale(LC_ALL, saved.c_str());
    EXPECT_GT(nNarrow, 0);
    EXPECT_GT(nWide, 0);
    EXPECT_LT(nWideNoCase, 0);  // "a" against "b"
}

// ---------------------------------------------------------------------------
// Raw buffer

TEST(FlexStr, RawBuffer) {
    StrA s;
    char *p = s.GetBuffer(10);
    ASSERT_NE(nullptr, p);
    memcpy(p, "abc\0zz", 6);
    s.ReleaseBuffer(-1);
    EXPECT_EQ(3, s.GetLength());
    EXPECT_STREQ("abc", s);

    p = s.GetBuffer(10);
    p[3] = 'd';
    s.ReleaseBuffer(4);
    EXPECT_STREQ("abcd", s);

    // GetBufferSetLength fixes the length at once.
    p = s.GetBufferSetLength(2);
    EXPECT_STREQ("ab", s);
    EXPECT_EQ(2, s.GetLength());

    EXPECT_EQ(nullptr, s.GetBuffer(-1));
    EXPECT_STREQ("ab", s);

    // GetBuffer on a shared string writes into a private copy.
    StrA t("shared");
    StrA u(t);
    char *q = u.GetBuffer(0);
    q[0] = 'S';
    EXPECT_STREQ("shared", t);
    EXPECT_STREQ("Shared", u);

    // A copy taken while the owner writes directly (without locking):
    // ReleaseBuffer still fits the length it is given into a private block.
    StrA v;
    char *r = v.GetBuffer(20);
    StrA early(v);
    memcpy(r, "0123456789", 10);
    v.ReleaseBuffer(10);
    EXPECT_STREQ("0123456789", v);
    EXPECT_NE(early.GetBufferPtr(), v.GetBufferPtr());
    EXPECT_EQ(0, early.GetLength());
}

// ---------------------------------------------------------------------------
// UTF-8 and length helpers

TEST(FlexStr, Utf8Helpers) {
    std::vector<unsigned short> w = units(u"a\u00e9\u20ac\U0001F600");
    char buf[32];
    EXPECT_EQ(1 + 2 + 3 + 3 + 3, FlexStr_XStr2UTF8Str(w.data(), nullptr));
    EXPECT_EQ(12, FlexStr_XStr2UTF8Str(w.data(), buf));
    // Surrogates are encoded one by one.
    EXPECT_STREQ("a\xc3\xa9\xe2\x82\xac\xed\xa0\xbd\xed\xb8\x80", buf);
    EXPECT_EQ(0, FlexStr_XStr2UTF8Str(nullptr, buf));

    char *a = FlexStr_AXStr2UTF8Str(w.data());
    ASSERT_NE(nullptr, a);
    EXPECT_STREQ(buf, a);
    free(a);
    char *e = FlexStr_AXStr2UTF8Str(units(u"").data());
    ASSERT_NE(nullptr, e);
    EXPECT_STREQ("", e);
    free(e);
    EXPECT_EQ(nullptr, FlexStr_AXStr2UTF8Str(nullptr));

    EXPECT_EQ(5, FlexStr_LenW(w.data()));
    EXPECT_EQ(0, FlexStr_LenW(nullptr));
}

TEST(FlexStr, AppendCharsFPadsAndCuts) {
    struct Case {
        int nWidth;
        int nPrecision;
        const char *src;
        int nCount;
        int rc;
        const char *expected;  // appended to "["
    } cases[] = {
        {5, -1, "ab", -1, 1, "[   ab"}, {-5, -1, "ab", -1, 1, "[ab"},
        {0, 1, "ab", -1, 1, "[a"},      {5, -1, "", -1, 1, "["},
        {3, 0, "ab", -1, 1, "["},       {4, -1, "abcdef", 2, 1, "[  ab"},
        {2, -1, "abc", -1, 1, "[abc"},  {5, -1, nullptr, -1, 0, "["},
    };
    for (const Case &c : cases) {
        _FlexStrData *p = g_pEmptyFlexStrData;
        ++p->nRefs;
        FlexStr_AppendChars<char, char>(&p, "[", -1);
        EXPECT_EQ(c.rc,
                  (FlexStr_AppendCharsF<char, char>(&p, c.nWidth, c.nPrecision, c.src, c.nCount)));
        EXPECT_STREQ(c.expected, FlexStr_Elements<char>(p));
        EXPECT_EQ(static_cast<int>(strlen(c.expected)), p->nNumOfChars);
        FlexStr_ReleaseData(p);
    }
}

// ---------------------------------------------------------------------------
// Preconditions stop the program with the condition text

// Runs statement in the death-test child with standard output sent to
// standard error, where the assertion line can be matched.
#define EXPECT_ASSERTION_DEATH(statement, condition) \
    EXPECT_DEATH(                                    \
        {                                            \
            dup2(2, 1);                              \
            statement;                               \
        },                                           \
        std::string("Failed assertion in .*FlexStr.cpp at line [0-9]+: ") + (condition))

TEST(FlexStrDeathTest, PreconditionsStopTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const char *kIndex = "\\(nIndex >= 0\\) && \\(nIndex < m_pData->nNumOfChars\\)";
    StrA s("abc");
    const StrA &cs = s;
    StrW w;
    EXPECT_ASSERTION_DEATH(s.GetAt(3), kIndex);
    EXPECT_ASSERTION_DEATH(s.GetAt(-1), kIndex);
    EXPECT_ASSERTION_DEATH((void)cs[3], kIndex);
    EXPECT_ASSERTION_DEATH(s[-1] = 'x', kIndex);
    EXPECT_ASSERTION_DEATH(w.SetAt(0, 'x'), kIndex);
    EXPECT_ASSERTION_DEATH(s.SetAt(1, '\0'), "0 != xchChar");
    EXPECT_ASSERTION_DEATH(s += static_cast<const char *>(nullptr), "NULL != xszStr");
    EXPECT_ASSERTION_DEATH(s.Compare(nullptr), "NULL != xszStr");
    EXPECT_ASSERTION_DEATH(w.CollateNoCase(nullptr), "NULL != xszStr");
    EXPECT_ASSERTION_DEATH(s.ReleaseBuffer(32), "nNewXCharNum <= m_pData->nAllocCharSpaces - 1");
    EXPECT_ASSERTION_DEATH(
        {
            StrA released("x");
            released.ReleaseData();
            StrA other(released);
        },
        "NULL != xstrStr.m_pData");
}

// ---------------------------------------------------------------------------
// Exhausted memory

TEST(FlexStr, ExhaustedMemoryLeavesStringsAsTheyWere) {
    TEST_SKIP_WITHOUT_NO_MEMORY();
    StrA a("abc");
    StrA shared(a);
    StrA full(std::string(31, 'f').c_str());  // capacity 64, length 31
    StrW w = wide(u"xyz");
    StrW wShared(w);
    const char *aBefore = a;
    const std::string longText(40, 'i');
    Bbg_Init();  // the trace client's set-up allocates; run it beforehand
    char *buffer;
    int nInsert, nInsertStr, nReplace, nRemove, nCopied;

    testing::internal::CaptureStdout();
    {
        TestNoMemory noMemory;
        a += "defghijklmnopqrstuvwxyz0123456789";  // needs a larger block
        a = "something else entirely, longer";
        buffer = a.GetBuffer(100);
        nInsert = shared.Insert(0, 'x');
        nInsertStr = full.Insert(0, longText.c_str());
        nReplace = shared.Replace('a', 'b');
        nRemove = shared.Remove('a');
        nCopied = shared.CopyBeforeWrite();
        shared.SetAt(0, 'q');
        w.MakeUpper();
        w.MakeLower();
    }
    std::string out = testing::internal::GetCapturedStdout();

    EXPECT_STREQ("abc", a);
    EXPECT_EQ(aBefore, a.GetBufferPtr());
    EXPECT_EQ(nullptr, buffer);
    EXPECT_EQ(3, nInsert);
    EXPECT_EQ(31, nInsertStr);
    EXPECT_EQ(0, nReplace);
    EXPECT_EQ(0, nRemove);
    EXPECT_EQ(0, nCopied);
    EXPECT_STREQ("abc", shared);  // the shared block was never written
    EXPECT_EQ(aBefore, shared.GetBufferPtr());
    EXPECT_EQ(std::string(31, 'f'), std::string(full));
    EXPECT_EQ(u"xyz", text(w));
    EXPECT_NE(std::string::npos, out.find("Failed assertion in MapCommon/FlexStr.cpp at line "));
    EXPECT_NE(std::string::npos, out.find(": bCopied\n"));

    // With memory back, the same calls succeed.
    a += "d";
    EXPECT_STREQ("abcd", a);
    EXPECT_EQ(4, shared.Insert(0, 'x'));
}
