// Tests of the UTF-16 string library (MapCommon/UCS2.cpp).
#include "MapCommon/UCS2.h"

#include <gtest/gtest.h>

#include "tests/support/TestLocale.h"
#include "tests/support/TestText.h"

#include <locale.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "MapCommon/UCS2Map.h"
#include "platform/PlatString.h"

namespace {

// Turns a literal into a writable, terminated buffer of the unsigned short units the library
// takes. The vector holds the text, its terminator and nSpareUnits more, so without spare units
// its size is the text length plus 1. Tests whose result may grow must ask for the spare room
// here. A temporary from this helper lives until the end of the full expression, long enough to
// pass its data() to a call but not to keep the pointer.
std::vector<unsigned short> buf(const std::u16string &text, size_t nSpareUnits = 0) {
    return TestUnits(text, nSpareUnits);
}

// Reads units up to the terminator and returns them as a string, so expectations compare contents
// and failures print text. The argument must be terminated, which means a comparison through this
// helper also relies on the tested function having written its terminator.
std::u16string str(const unsigned short *wsz) { return TestText(wsz); }

// Byte string of a terminated 8-bit string, for readable failures.
std::string bytes(const char *sz) { return std::string(sz); }

// A comma-decimal locale if one is installed, else (locale_t)0. The caller
// frees it.
locale_t commaDecimalLocale() {
    // Two different outcomes end in a zero locale: no foreign name is available, or newlocale
    // cannot create the locale for that name. The caller therefore needs one check against zero to
    // cover both.
    const char *szName = TestForeignLocaleName();
    return szName != nullptr ? newlocale(LC_ALL_MASK, szName, (locale_t)0) : (locale_t)0;
}

}  // namespace

// ---------------------------------------------------------------------------
// Length, copy, search

TEST(UCS2, CopyAndAppendReturnTheTerminatorWritten) {
    // The 16 spare units leave room for the appends further down, since neither UCS2_StrCpy nor
    // UCS2_StrCat is told how large the destination is.
    auto dest = buf(u"", 16);
    // The temporary source is gone after this statement, but pEnd stays usable because it points
    // into dest. With "abc" copied, the terminator sits at index 3, which is the address expected
    // back.
    unsigned short *pEnd = UCS2_StrCpy(dest.data(), buf(u"abc").data());
    EXPECT_EQ(dest.data() + 3, pEnd);
    EXPECT_EQ(0, *pEnd);
    EXPECT_EQ(3u, UCS2_StrLen(dest.data()));

    // Appending nothing must still return the terminator's address and not the start, so a caller
    // can chain appends from the result. The offset stays 3 here and becomes 3 + 2 = 5 once "de"
    // is added.
    pEnd = UCS2_StrCat(dest.data(), buf(u"").data());
    EXPECT_EQ(dest.data() + 3, pEnd);
    pEnd = UCS2_StrCat(dest.data(), buf(u"de").data());
    EXPECT_EQ(dest.data() + 5, pEnd);
    EXPECT_EQ(u"abcde", str(dest.data()));

    // A null source copies nothing and returns the destination.
    EXPECT_EQ(dest.data(), UCS2_StrCpy(dest.data(), nullptr));
    // A null source makes the append return the start of the destination, offset 0, although the
    // text ends at offset 5. The return value is therefore the end of the text only when a source
    // was given.
    EXPECT_EQ(dest.data(), UCS2_StrCat(dest.data(), nullptr));
    EXPECT_EQ(u"abcde", str(dest.data()));
}

TEST(UCS2, BoundedCopyAndAppendNeedRoomForTheTerminator) {
    // One row per bounded call. nCapacity is the size of the whole destination in units,
    // terminator included, for the append as well: it is not the room left after the existing
    // text. The result column gives the full destination afterwards, which on refusal must be the
    // old text with no partial copy.
    struct Case {
        const char16_t *dest;
        int nCapacity;
        const char16_t *src;
        bool bCat;
        int rc;
        const char16_t *result;
    } const cases[] = {
        {u"xy", 4, u"abc", false, 1, u"abc"},  // exactly length + 1
        {u"xy", 3, u"abc", false, 0, u"xy"},   // one short: nothing copied
        {u"xy", 1, u"", false, 1, u""},        // the empty string needs 1
        {u"xy", 0, u"", false, 0, u"xy"},
        {u"xy", -5, u"a", false, 0, u"xy"},
        {u"ab", 5, u"cd", true, 1, u"abcd"},  // exactly 2 + 2 + 1
        {u"ab", 4, u"cd", true, 0, u"ab"},
        {u"ab", 0, u"", true, 1, u"ab"},  // an empty source succeeds at once
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.bCat ? "cat " : "cpy ") + std::to_string(c.nCapacity));
        // The real buffer is larger than the capacity passed to the call, by design of the table:
        // a call that ignored nCapacity would write inside the vector and show up as a wrong
        // result instead of damaging memory.
        auto dest = buf(c.dest, 8);
        auto src = buf(c.src);
        int rc = c.bCat ? UCS2_wcscatlen(dest.data(), c.nCapacity, src.data())
                        : UCS2_wcscpylen(dest.data(), c.nCapacity, src.data());
        EXPECT_EQ(c.rc, rc);
        EXPECT_EQ(std::u16string(c.result), str(dest.data()));
    }
    auto dest = buf(u"ab", 8);
    // A null on either side returns 0, the same value as too little room, so callers cannot tell
    // the two apart. The last check of the test confirms that "ab" survived the calls that had
    // dest as their destination.
    EXPECT_EQ(0, UCS2_wcscpylen(nullptr, 10, dest.data()));
    EXPECT_EQ(0, UCS2_wcscpylen(dest.data(), 10, nullptr));
    EXPECT_EQ(0, UCS2_wcscatlen(nullptr, 10, dest.data()));
    EXPECT_EQ(0, UCS2_wcscatlen(dest.data(), 10, nullptr));
    EXPECT_EQ(u"ab", str(dest.data()));
}

TEST(UCS2, SearchFindsTheFirstOccurrence) {
    // Index map for the expectations: a b c a b c at 0 to 5, then 0xFFFF at 6 and the terminator
    // at 7. The unit 0xFFFF is there to show that the largest unit value is ordinary text and does
    // not end a search.
    auto text = buf(u"abcabc\xFFFF");
    EXPECT_EQ(text.data() + 1, UCS2_StrChr(text.data(), 'b'));
    EXPECT_EQ(text.data() + 6, UCS2_StrChr(text.data(), 0xFFFF));
    EXPECT_EQ(nullptr, UCS2_StrChr(text.data(), 'z'));
    EXPECT_EQ(nullptr, UCS2_StrChr(text.data(), 0));  // the terminator is never found

    // The rows exercise restarts and the end of the text. For "bc" followed by 0xFFFF, the attempt
    // at index 1 matches two units and fails on the third, so the search has to resume and succeed
    // at 4. The pattern that runs one unit beyond the text must fail at the terminator.
    struct Case {
        const char16_t *pattern;
        int nAt;  // -1: not found
    } const cases[] = {
        {u"", 0},         {u"abc", 0},       {u"ca", 2},
        {u"bc\xFFFF", 4}, {u"c\xFFFFx", -1}, {u"abcabc\xFFFFz", -1},
        {u"x", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.nAt);
        // The pattern is a temporary, yet pFound may be kept: a match is a pointer into text, not
        // into the pattern.
        const unsigned short *pFound = UCS2_StrStr(text.data(), buf(c.pattern).data());
        EXPECT_EQ(c.nAt < 0 ? nullptr : text.data() + c.nAt, pFound);
    }
    EXPECT_EQ(nullptr, UCS2_StrStr(text.data(), nullptr));
}

TEST(UCS2, NullStringsAreReportedAndSurvived) {
    // Capturing starts before the first null call and ends before the output is examined. The
    // expectations in between still run normally; what is collected is the assertion text that the
    // library prints to standard output before it carries on with a fallback result.
    testing::internal::CaptureStdout();
    EXPECT_EQ(0u, UCS2_StrLen(nullptr));
    // In these two comparisons null ranks like an empty string: it is below "a", giving -1, and
    // equal to "", giving 0.
    EXPECT_EQ(-1, UCS2_StrCmp(nullptr, buf(u"a").data()));
    EXPECT_EQ(0, UCS2_StrCaseColl(buf(u"").data(), nullptr));
    EXPECT_EQ(nullptr, UCS2_StrCpy(nullptr, buf(u"a").data()));
    EXPECT_EQ(0u, UCS2_wtlen(nullptr));
    std::string output = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, output.find("Failed assertion in "));
    // The searched text contains the failed condition as written in the library, including the
    // parameter name. Renaming wsz, wszStr1, wszStr2 or wszDest there changes the message and
    // breaks these expectations.
    EXPECT_NE(std::string::npos, output.find(": NULL != wsz\n"));
    EXPECT_NE(std::string::npos, output.find(": NULL != wszStr1\n"));
    EXPECT_NE(std::string::npos, output.find(": NULL != wszStr2\n"));
    EXPECT_NE(std::string::npos, output.find(": NULL != wszDest\n"));
}

// ---------------------------------------------------------------------------
// Comparison and collation

TEST(UCS2, ComparisonsOrderUnitsAsUnsignedNumbers) {
    // Results are exactly -1, 0 or 1, not merely a sign, because the loop compares them with
    // EXPECT_EQ. One column serves both the plain and the collating function of a pair, which
    // fixes collation to unit order rather than language order.
    struct Case {
        const char16_t *a;
        const char16_t *b;
        int cmp;      // UCS2_StrCmp and UCS2_StrColl
        int caseCmp;  // UCS2_StrCaseCmp and UCS2_StrCaseColl
    } const cases[] = {
        {u"ab", u"abc", -1, -1},
        {u"abc", u"ab", 1, 1},
        {u"", u"", 0, 0},
        {u"abc", u"abc", 0, 0},
        {u"a", u"B", 1, -1},  // 'B' < 'a' by unit; 'a' < 'b' folded
        {u"ABC", u"abc", -1, 0},
        {u"\x8000", u"\x7FFF", 1, 1},  // units above 0x7FFF are large
        {u"\xFFFF", u"a", 1, 1},
        {u"STRASSE", u"stra\u00DFe", -1, -1},  // single-unit folding only
        {u"\u00C9t\u00E9", u"\u00E9T\u00C9", -1, 0},
        {u"\xD800", u"\xE000", -1, -1},  // surrogates one unit each, below U+E000
    };
    for (const Case &c : cases) {
        auto a = buf(c.a);
        auto b = buf(c.b);
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.a)) + " vs " +
                     testing::PrintToString(std::u16string(c.b)));
        EXPECT_EQ(c.cmp, UCS2_StrCmp(a.data(), b.data()));
        EXPECT_EQ(c.caseCmp, UCS2_StrCaseCmp(a.data(), b.data()));
        EXPECT_EQ(c.cmp, UCS2_StrColl(a.data(), b.data()));
        EXPECT_EQ(c.caseCmp, UCS2_StrCaseColl(a.data(), b.data()));
    }
    // Passing the same address on both sides must give equality, a case the table cannot cover
    // because it builds a separate buffer for a and b.
    auto same = buf(u"xyz");
    EXPECT_EQ(0, UCS2_StrCmp(same.data(), same.data()));
}

TEST(UCS2, WildCardsMatchTheWholeText) {
    // A star stands for zero or more units and a question mark for exactly one, so "" matches "**"
    // but not "?". The match column is 1 only if pattern and text run out together. In
    // "mississippi" against "*sip", the letters s, i, p occur at 6 to 8, but "pi" is left over and
    // the result is 0.
    struct Case {
        const char16_t *text;
        const char16_t *pattern;
        int caseSensitive;
        int match;
    } const cases[] = {
        {u"Report.TXT", u"*.txt", 0, 1},
        {u"Report.TXT", u"*.txt", 1, 0},
        {u"abc", u"a*", 1, 1},
        {u"abc", u"a*c", 1, 1},
        {u"abc", u"a*b", 1, 0},  // the whole text must be covered
        {u"abc", u"ab", 1, 0},
        {u"ab", u"abc", 1, 0},
        {u"", u"*", 1, 1},
        {u"", u"**", 1, 1},
        {u"", u"?", 1, 0},
        {u"", u"", 1, 1},
        {u"a", u"", 1, 0},
        {u"abc", u"???", 1, 1},
        {u"abc", u"????", 1, 0},
        {u"mississippi", u"*ss*ppi", 1, 1},  // backtracking after a false start
        {u"mississippi", u"m*iss*sip?i", 1, 1},
        {u"mississippi", u"*sip", 1, 0},
        {u"aXbXc", u"*X*X*", 1, 1},
        {u"\u00C9T\u00C9", u"\u00E9t*", 0, 1},
        {u"\u00C9T\u00C9", u"\u00E9t*", 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)) + " ~ " +
                     testing::PrintToString(std::u16string(c.pattern)));
        EXPECT_EQ(c.match,
                  UCS2_WildCmp(buf(c.text).data(), buf(c.pattern).data(), c.caseSensitive));
    }
    // Null never matches, not even against a lone star, which does accept the empty string.
    EXPECT_EQ(0, UCS2_WildCmp(nullptr, buf(u"*").data(), 1));
    EXPECT_EQ(0, UCS2_WildCmp(buf(u"a").data(), nullptr, 1));
}

// ---------------------------------------------------------------------------
// Case

TEST(UCS2, CaseMapsStringsInPlace) {
    // Accented letters, a space and digits are mixed so that one pass shows both kinds of unit:
    // those with a case pair change, the others stay. Both functions return their argument, and
    // the upper-casing starts from the lowered text, not from the original.
    auto text = buf(u"Hello \u00C9t\u00E9 42");
    EXPECT_EQ(text.data(), UCS2_StrLwr(text.data()));
    EXPECT_EQ(u"hello \u00E9t\u00E9 42", str(text.data()));
    EXPECT_EQ(text.data(), UCS2_StrUpr(text.data()));
    EXPECT_EQ(u"HELLO \u00C9T\u00C9 42", str(text.data()));
    EXPECT_EQ(nullptr, UCS2_StrLwr(nullptr));
    EXPECT_EQ(nullptr, UCS2_StrUpr(nullptr));

    // UCS2_ToUpperM may write several units for one input and returns how many. U+00DF gives 2,
    // the units 'S' and 'S', so callers must provide room for more than one unit.
    unsigned short out[3] = {0, 0, 0};
    EXPECT_EQ(2, UCS2_ToUpperM(out, 0x00DF));
    EXPECT_EQ('S', out[0]);
    EXPECT_EQ('S', out[1]);
    EXPECT_EQ('A', UCS2_ToUpper('a'));
    EXPECT_EQ('a', UCS2_ToLower('A'));
    EXPECT_EQ(1, UCS2_IsUpper('A'));
    EXPECT_EQ(0, UCS2_IsLower('A'));
}

TEST(UCS2, FullUpperCaseExpands) {
    struct Case {
        const char16_t *src;
        const char16_t *upper;
    } const cases[] = {
        {u"stra\u00DFe", u"STRASSE"},
        {u"\u00DF\u00DF\u00DF", u"SSSSSS"},  // every unit expands, in place too
        {u"abc", u"ABC"},
        {u"", u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.src)));
        const int nExpected = (int)std::u16string(c.upper).size();
        auto src = buf(c.src);
        EXPECT_EQ(nExpected, UCS2_StrUprM(nullptr, src.data()));  // only counts

        auto dest = buf(u"", 32);
        EXPECT_EQ(nExpected, UCS2_StrUprM(dest.data(), src.data()));
        EXPECT_EQ(std::u16string(c.upper), str(dest.data()));

        // In place: the source is the destination, with room for the growth.
        auto inPlace = buf(c.src, 32);
        // Growth makes this the hard case: three units U+00DF become six, so writing the result
        // from the front would overwrite source units not yet read. The expected text holds only
        // if the function deals with that overlap, and the caller must still supply the larger
        // buffer.
        EXPECT_EQ(nExpected, UCS2_StrUprM(inPlace.data(), inPlace.data()));
        EXPECT_EQ(std::u16string(c.upper), str(inPlace.data()));
    }
    EXPECT_EQ(0, UCS2_StrUprM(buf(u"", 4).data(), nullptr));
}

// ---------------------------------------------------------------------------
// Editing in place

TEST(UCS2, RemoveAndReplaceUnits) {
    // The count is the number of units actually changed. That is why replacing '.' by '.' reports
    // 0 although two dots are present, and why searching for unit 0 reports 0: the terminator is
    // not part of the text.
    struct Case {
        const char16_t *text;
        unsigned short uFrom;
        unsigned short uTo;  // 0: remove
        int count;
        const char16_t *result;
    } const cases[] = {
        {u"a-b--c-", '-', 0, 4, u"abc"},   {u"----", '-', 0, 4, u""},
        {u"abc", 'x', 0, 0, u"abc"},       {u"abc", 0, 0, 0, u"abc"},
        {u"a.b.c", '.', ',', 2, u"a,b,c"}, {u"a.b.c", '.', '.', 0, u"a.b.c"},
        {u"a.b.c", 0, '.', 0, u"a.b.c"},   {u"\xFFFF\x0001", 0xFFFF, 0x8000, 1, u"\x8000\x0001"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
        auto text = buf(c.text);
        // A zero target selects UCS2_Remove, so the table never passes 0 to UCS2_Replace. That
        // combination is checked separately below, where it changes nothing; writing a 0 into the
        // text would cut it short.
        int count = c.uTo == 0 ? UCS2_Remove(text.data(), c.uFrom)
                               : UCS2_Replace(text.data(), c.uFrom, c.uTo);
        EXPECT_EQ(c.count, count);
        EXPECT_EQ(std::u16string(c.result), str(text.data()));
    }
    EXPECT_EQ(0, UCS2_Remove(nullptr, 'a'));
    EXPECT_EQ(0, UCS2_Replace(nullptr, 'a', 'b'));
    auto text = buf(u"abc");
    EXPECT_EQ(0, UCS2_Replace(text.data(), 'a', 0));
    EXPECT_EQ(u"abc", str(text.data()));
}

TEST(UCS2, ReplaceStrReplacesEveryOccurrenceOnce) {
    struct Case {
        const char16_t *text;
        const char16_t *pattern;
        const char16_t *replacement;
        int count;
        const char16_t *result;
    } const cases[] = {
        {u"aaa", u"a", u"bb", 3, u"bbbbbb"},
        {u"aaa", u"a", u"a", 0, u"aaa"},      // equal texts
        {u"aaa", u"a", u"aa", 3, u"aaaaaa"},  // replaced text is not scanned again
        {u"abcabc", u"bc", u"", 2, u"aa"},    // shrinking
        {u"abcabc", u"abc", u"x", 2, u"xx"},
        {u"aaaa", u"aa", u"b", 2, u"bb"},
        {u"ab", u"abc", u"x", 0, u"ab"},  // string shorter than the pattern
        {u"abc", u"", u"x", 0, u"abc"},   // empty pattern
        {u"xabcx", u"abc", u"\xFFFF", 1, u"x\xFFFFx"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)) + " " +
                     testing::PrintToString(std::u16string(c.pattern)));
        // UCS2_ReplaceStr receives no capacity, so the caller has to reserve the growth. The 32
        // spare units cover the rows that lengthen the text, such as "aaa" going from 3 to 6
        // units.
        auto text = buf(c.text, 32);
        EXPECT_EQ(c.count,
                  UCS2_ReplaceStr(text.data(), buf(c.pattern).data(), buf(c.replacement).data()));
        EXPECT_EQ(std::u16string(c.result), str(text.data()));
    }

    // Pattern or replacement may lie inside the string that changes.
    auto text = buf(u"ab ab", 32);
    // The pattern is the tail of the text itself, the "ab" at index 3. Once replacement starts,
    // that memory holds something else, so the second match is found only if the pattern was kept
    // aside. The text grows from 5 to 9 units.
    EXPECT_EQ(2, UCS2_ReplaceStr(text.data(), text.data() + 3, buf(u"[ab]").data()));
    EXPECT_EQ(u"[ab] [ab]", str(text.data()));
    text = buf(u"x-yz", 32);
    // Here the replacement "yz" is read from index 2 of the text being changed. Putting two units
    // in place of one shifts that very tail, so the result "xyzyz" depends on the replacement
    // being kept as it was before the change.
    EXPECT_EQ(1, UCS2_ReplaceStr(text.data(), buf(u"-").data(), text.data() + 2));
    EXPECT_EQ(u"xyzyz", str(text.data()));
    EXPECT_EQ(0, UCS2_ReplaceStr(text.data(), text.data(), text.data()));
    EXPECT_EQ(u"xyzyz", str(text.data()));

    // Limits: a pattern or replacement of 512 units is refused, 511 accepted.
    std::u16string long511(511, u'y');
    std::u16string long512(512, u'y');
    auto big = buf(u"x", 1100);
    // Order matters in this pair: the refused call must leave "x" in big, otherwise the next call
    // would find nothing to replace. The 1100 spare units make room for the accepted 511.
    EXPECT_EQ(0, UCS2_ReplaceStr(big.data(), buf(u"x").data(), buf(long512).data()));
    EXPECT_EQ(1, UCS2_ReplaceStr(big.data(), buf(u"x").data(), buf(long511).data()));
    EXPECT_EQ(long511, str(big.data()));
    // The text starts with 512 'y' units followed by 'z', so the pattern does occur in it. A count
    // of 0 can therefore only come from the length limit, not from a failed search.
    big = buf(long512 + u"z", 8);
    EXPECT_EQ(0, UCS2_ReplaceStr(big.data(), buf(long512).data(), buf(u"q").data()));

    EXPECT_EQ(0, UCS2_ReplaceStr(nullptr, buf(u"a").data(), buf(u"b").data()));
    EXPECT_EQ(0, UCS2_ReplaceStr(text.data(), nullptr, buf(u"b").data()));
    EXPECT_EQ(0, UCS2_ReplaceStr(text.data(), buf(u"a").data(), nullptr));
}

TEST(UCS2, TrimRemovesWhiteSpaceAtTheEnds) {
    struct Case {
        const char16_t *text;
        const char16_t *left;
        const char16_t *right;
    } const cases[] = {
        {u"  ", u"", u""},
        {u"\t x", u"x", u"\t x"},
        {u" a b ", u"a b ", u" a b"},
        {u"\u00A0a\u00A0", u"a\u00A0", u"\u00A0a"},
        {u"", u"", u""},
        {u"ab", u"ab", u"ab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
        // Trimming changes its buffer, so each direction gets a fresh copy of the row's text.
        // UCS2_TrimLeft must return the start of the buffer: the remaining text is moved to the
        // front instead of handing back a pointer further in, so a caller may still free or reuse
        // the same address.
        auto left = buf(c.text);
        EXPECT_EQ(left.data(), UCS2_TrimLeft(left.data()));
        EXPECT_EQ(std::u16string(c.left), str(left.data()));
        auto right = buf(c.text);
        EXPECT_EQ(right.data(), UCS2_TrimRight(right.data()));
        EXPECT_EQ(std::u16string(c.right), str(right.data()));
    }
    EXPECT_EQ(nullptr, UCS2_TrimLeft(nullptr));
    EXPECT_EQ(nullptr, UCS2_TrimRight(nullptr));
}

TEST(UCS2, WordDelimitersInContext) {
    // Each text is walked unit by unit with its neighbours (0 beyond the
    // ends); the positions that delimit are listed.
    struct Case {
        const char16_t *text;
        std::vector<int> delimiters;
    } const cases[] = {
        {u"it's", {}},
        {u"don\u2019t", {}},
        {u"self-help", {}},
        {u"rock'n'roll", {}},
        {u"'tis", {0}},         // at the start of the text
        {u"rock-", {}},         // at the very end, after a letter
        {u"rock- on", {4, 5}},  // followed by a space
        {u"a -b", {1, 2}},      // after a space
        {u"a, b", {1, 2}},
        {u"x'-y", {1}},  // an apostrophe before a hyphen delimits; the
                         // hyphen after an apostrophe does not
        {u"abc", {}},
    };
    for (const Case &c : cases) {
        std::u16string text(c.text);
        SCOPED_TRACE(testing::PrintToString(text));
        std::vector<int> found;
        // The function sees one unit with its two neighbours and no other context, so the caller
        // supplies the walk. In "a -b", index 1 is the space itself and index 2 is a hyphen whose
        // previous unit is a space, hence the list 1, 2. In "self-help" the hyphen has letters on
        // both sides and is not reported.
        for (size_t i = 0; i < text.size(); ++i) {
            unsigned short uPrevious = i > 0 ? text[i - 1] : 0;
            unsigned short uNext = i + 1 < text.size() ? text[i + 1] : 0;
            if (UCS2_IsWordDelimiterInContext(uPrevious, text[i], uNext)) found.push_back((int)i);
        }
        EXPECT_EQ(c.delimiters, found);
    }
}

// ---------------------------------------------------------------------------
// Numbers

TEST(UCS2, IntegersParseFromTheAsciiHead) {
    // nUnits is the number of units consumed, leading spaces and sign included: "  -17 " gives 2 +
    // 3 = 5, and the trailing space is not counted. Zero means no usable number, which separates
    // "abc" from a genuine 0. In the long row, 29 zeros and the digits 1 and 2 fill the 31 units,
    // so the value is 12.
    struct Case {
        const char16_t *text;
        long value;
        int nUnits;
    } const cases[] = {
        {u"42abc", 42, 2},
        {u"abc", 0, 0},
        {u"", 0, 0},
        {u"  -17 ", -17, 5},
        {u"+8", 8, 2},
        {u"-", 0, 0},
        // Only the first 31 units are looked at.
        {u"0000000000000000000000000000012345", 12, 31},
        // Parsing stops at the first unit from 0x80 up: no unit turns into a
        // digit, sign or space through its low byte.
        {u"\u0131", 0, 0},                       // low byte '1'
        {u"7\u0137", 7, 1},                      // low byte '7'
        {u"\u01205", 0, 0},                      // low byte ' '
        {u"\uFF0D5", 0, 0},                      // low byte '\r'
        {u"\u012D5", 0, 0},                      // low byte '-'
        {u"99999999999999999999", LONG_MAX, 0},  // out of range: clamped, 0 units
        {u"-99999999999999999999", LONG_MIN, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
        auto text = buf(c.text);
        // Starting from -1, a value no row expects, reveals a call that forgets to write the
        // count. The call with a null pointer afterwards checks that the count is optional.
        int nUnits = -1;
        EXPECT_EQ(c.value, UCS2_StrToL(text.data(), &nUnits));
        EXPECT_EQ(c.nUnits, nUnits);
        EXPECT_EQ(c.value, UCS2_StrToL(text.data(), nullptr));
    }

    int nUnits = -1;
    EXPECT_EQ(0, UCS2_StrToL(nullptr, &nUnits));
    EXPECT_EQ(0, nUnits);
    EXPECT_EQ(-12, UCS2_StrToI(buf(u"-12").data(), &nUnits));
    EXPECT_EQ(3, nUnits);
    // The int version has its own clamp. Where long has 64 bits, 99999999999 fits a long and would
    // be cut to a wrong int by a plain cast, so the range of int must be checked too. Like
    // overflow of long, this reports 0 units.
    EXPECT_EQ(INT_MAX, UCS2_StrToI(buf(u"99999999999").data(), &nUnits));
    EXPECT_EQ(0, nUnits);
    EXPECT_EQ(INT_MIN, UCS2_StrToI(buf(u"-99999999999").data(), &nUnits));
    EXPECT_EQ(0, nUnits);
}

TEST(UCS2, RealsParseWithADecimalPoint) {
    // The count works as for integers, with the exponent included: "-2.5e-1" consumes 7 units. In
    // "1,5" parsing stops before the comma, giving 1.0 and 1 unit, which is how a caller can
    // notice the unread rest.
    struct Case {
        const char16_t *text;
        double value;
        int nUnits;
    } const cases[] = {
        {u"3.25x", 3.25, 4},    {u" .5", 0.5, 3},      {u"1e3", 1000.0, 3},
        {u"-2.5e-1", -0.25, 7}, {u"1,5", 1.0, 1},       // a comma is not a decimal point
        {u"x1", 0.0, 0},        {u"2\u00B75", 2.0, 1},  // stops at the first non-ASCII unit
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
        auto text = buf(c.text);
        int nUnits = -1;
        EXPECT_DOUBLE_EQ(c.value, UCS2_StrToD(text.data(), &nUnits));
        EXPECT_EQ(c.nUnits, nUnits);
        nUnits = -1;
        EXPECT_FLOAT_EQ((float)c.value, UCS2_StrToF(text.data(), &nUnits));
        EXPECT_EQ(c.nUnits, nUnits);
    }
    int nUnits = -1;
    EXPECT_EQ(0.0, UCS2_StrToD(nullptr, &nUnits));
    EXPECT_EQ(0, nUnits);
    // The returned value is ignored on purpose of the table's rule for counts: an out-of-range
    // number is recognised by 0 units, the same signal as text that holds no number.
    UCS2_StrToF(buf(u"1e999").data(), &nUnits);  // out of range
    EXPECT_EQ(0, nUnits);
}

TEST(UCS2, NumbersAndCollationIgnoreTheThreadLocale) {
    locale_t comma = commaDecimalLocale();
    if (comma == (locale_t)0) GTEST_SKIP() << "no locale with a comma decimal point is installed";
    // uselocale changes the locale of the calling thread only and returns the previous one, which
    // has to be kept for restoring. From here until that restore, results are only gathered into
    // variables; the expectations come later, so neither a failure nor its number formatting
    // happens under the foreign locale.
    locale_t previous = uselocale(comma);
    int nUnits = -1;
    double dValue = UCS2_StrToD(buf(u"1.5").data(), &nUnits);
    // The comma is the decimal point of the active locale, so a parser that followed it would
    // return 2.5. The expected 2.0 shows that parsing stopped at the comma.
    float fValue = UCS2_StrToF(buf(u"2,5").data(), nullptr);
    float fScanned = 0;
    UCS2_sscanf(buf(u"0.75").data(), buf(u"%f").data(), &fScanned);
    // A language locale orders "a" before "B"; the "C" locale by byte.
    int nColl = UCS2_StrColl(buf(u"a").data(), buf(u"B").data());
    // Folded, the comparison is 0x00E9 against 'f', 0x66, so unit order gives 1. A language order
    // would place the accented e before f and give the opposite sign.
    int nCaseColl = UCS2_StrCaseColl(buf(u"\u00E9").data(), buf(u"F").data());
    const char *szPoint = localeconv()->decimal_point;
    // The text is copied because the pointer from localeconv belongs to the C library and may no
    // longer hold once the locale is switched and freed.
    std::string point = szPoint;
    // The thread must leave the foreign locale before it is freed; freeing a locale object still
    // in use by a thread is undefined. Later tests in this process also rely on the earlier locale
    // being back.
    uselocale(previous);
    freelocale(comma);

    EXPECT_EQ(",", point);  // the thread's own locale was left as it was
    EXPECT_DOUBLE_EQ(1.5, dValue);
    EXPECT_EQ(3, nUnits);
    EXPECT_FLOAT_EQ(2.0f, fValue);
    EXPECT_FLOAT_EQ(0.75f, fScanned);
    EXPECT_EQ(1, nColl);
    EXPECT_EQ(1, nCaseColl);
}

TEST(UCS2, BooleanWordsAreReportedThroughOut) {
    // The result column has three values: 5 for true, 6 for false and 0 for neither. The word must
    // be complete, so "true." and "True rest" count while "truex" does not, and case is ignored.
    struct Case {
        const char16_t *text;
        int result;
    } const cases[] = {
        {u"TRUE", 5},  {u"true.", 5},  {u"True rest", 5}, {u"truex", 0}, {u"tru", 0},
        {u"False", 6}, {u"false,", 6}, {u"falsey", 0},    {u"", 0},      {u"yes", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::u16string(c.text)));
        int nResult = -1;
        // The return value is 0 in each of these calls, even when a word is recognised. Callers
        // have to look at nResult, and null text sets it to 0 as well.
        EXPECT_EQ(0, UCS2_StrToBool(buf(c.text).data(), &nResult));
        EXPECT_EQ(c.result, nResult);
    }
    int nResult = -1;
    EXPECT_EQ(0, UCS2_StrToBool(nullptr, &nResult));
    EXPECT_EQ(0, nResult);
}

TEST(UCS2, ScanfReadsUtf8) {
    int n = 0;
    char sz[16] = {0};
    // Text and format reach scanf as UTF-8, so %s stores bytes, not units: the three letters take
    // 2 + 1 + 2 = 5 bytes. A width in the format therefore counts bytes too, and %15s leaves the
    // last byte of sz for the terminator.
    EXPECT_EQ(1, UCS2_sscanf(buf(u"12 \u00E9t\u00E9").data(), buf(u"%d %15s").data(), &n, sz));
    EXPECT_EQ(12, n);
    EXPECT_EQ("\xC3\xA9t\xC3\xA9", bytes(sz));

    // Texts longer than the local buffers.
    std::u16string longText = std::u16string(300, u' ') + u"77";
    std::u16string longFormat = std::u16string(300, u' ') + u"%d";
    n = 0;
    EXPECT_EQ(1, UCS2_sscanf(buf(longText).data(), buf(longFormat).data(), &n));
    EXPECT_EQ(77, n);

    EXPECT_EQ(0, UCS2_sscanf(nullptr, buf(u"%d").data(), &n));
    EXPECT_EQ(0, UCS2_sscanf(buf(u"1").data(), nullptr, &n));
}

// ---------------------------------------------------------------------------
// Width conversions

TEST(UCS2, WidthConversionsWidenAndNarrow) {
    unsigned short wsz[8];
    EXPECT_EQ(wsz, UCS2_A2U("\xE9t\xFF", wsz));
    EXPECT_EQ(u"\u00E9t\u00FF", str(wsz));  // bytes read as ISO-8859-1
    EXPECT_EQ(wsz, FlexStr_A2W("ab", wsz));
    EXPECT_EQ(u"ab", str(wsz));

    char sz[8];
    // Narrowing keeps the low byte of each unit: U+0141 becomes 0x41, the letter A, and U+00E9
    // survives as 0xE9. Text beyond U+00FF is silently changed to other characters.
    EXPECT_EQ(sz, UCS2_U2Alossy(buf(u"\u0141x\u00E9").data(), sz));
    EXPECT_EQ("\x41x\xE9", bytes(sz));  // low bytes
    EXPECT_EQ(sz, FlexStr_W2A(buf(u"cd").data(), sz));
    EXPECT_EQ("cd", bytes(sz));

    unsigned int wt[8];
    // The literal is split in two because a hex escape takes in every hex digit that follows;
    // without the split, the letter a would become part of the escape. The values must widen
    // without sign extension, so 0xFFFF stays 0xFFFF.
    EXPECT_EQ(wt, UCS2_U2WT(buf(u"\xFFFF"
                                u"a")
                                .data(),
                            wt));
    EXPECT_EQ(0xFFFFu, wt[0]);
    EXPECT_EQ(0x61u, wt[1]);
    EXPECT_EQ(0u, wt[2]);
    EXPECT_EQ(2u, UCS2_wtlen(wt));

    // Narrowing 32-bit values keeps the low 16 bits: 0x1F600 becomes 0xF600 instead of a surrogate
    // pair. The input ends at the first full zero value, but a nonzero one can turn into a
    // terminator in the output.
    const unsigned int wtWide[] = {0x1F600, 0x41, 0x10000, 0};
    EXPECT_EQ(wsz, UCS2_WT2Ulossy(wtWide, wsz));
    EXPECT_EQ(0xF600, wsz[0]);
    EXPECT_EQ(0x41, wsz[1]);
    EXPECT_EQ(0, wsz[2]);  // 0x10000 keeps 0 in its low bits: the text ends there

    // Null arguments write nothing.
    wsz[0] = 'q';
    EXPECT_EQ(nullptr, UCS2_A2U(nullptr, wsz));
    EXPECT_EQ(nullptr, UCS2_A2U("a", nullptr));
    EXPECT_EQ(nullptr, UCS2_U2Alossy(nullptr, sz));
    // The conversions differ on a null source. UCS2_WT2Ulossy and UCS2_U2WT return the
    // destination, while UCS2_A2U and UCS2_U2Alossy return null, so a null check on the result
    // does not work uniformly.
    EXPECT_EQ(wsz, UCS2_WT2Ulossy(nullptr, wsz));
    EXPECT_EQ(wt, UCS2_U2WT(nullptr, wt));
    EXPECT_EQ('q', wsz[0]);
}

// ---------------------------------------------------------------------------
// UTF-8

TEST(UCS2, BasicUtf8EncodesEachUnitAlone) {
    struct Case {
        const char16_t *text;
        const char *utf8;
    } const cases[] = {
        {u"", ""},
        {u"a\x7F", "a\x7F"},
        {u"\u0080\u07FF", "\xC2\x80\xDF\xBF"},
        {u"\u0800\uFFFF", "\xE0\xA0\x80\xEF\xBF\xBF"},
        {u"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80"},  // pair D83D DE00, one by one
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.utf8);
        auto text = buf(c.text);
        char out[32];
        const int nBytes = (int)std::strlen(c.utf8);
        // A null output turns the call into a measuring pass, and both calls return the byte count
        // without the terminator. The two must agree, because a caller sizes its buffer from the
        // first.
        EXPECT_EQ(nBytes, UCS2_UCS22UTF8(text.data(), nullptr));
        EXPECT_EQ(nBytes, UCS2_UCS22UTF8(text.data(), out));
        EXPECT_EQ(bytes(c.utf8), bytes(out));

        // This form allocates the result and the caller releases it with free. The ASSERT ends the
        // test on null, since building a string from a null pointer in the next check would be
        // undefined.
        char *szNew = UCS2_AUCS22UTF8(text.data());
        ASSERT_NE(nullptr, szNew);
        EXPECT_EQ(bytes(c.utf8), bytes(szNew));
        std::free(szNew);

        // Every basic encoding decodes back to the same units.
        unsigned short back[16];
        // The decoder returns the number of units without the terminator, while text.size() counts
        // it, hence the minus 1. For the surrogate pair, six bytes must decode to the same two
        // units.
        EXPECT_EQ((int)text.size() - 1, UCS2_UTF82UCS2(c.utf8, back));
        EXPECT_EQ(std::u16string(c.text), str(back));
    }
    EXPECT_EQ(-1, UCS2_UCS22UTF8(nullptr, nullptr));
    EXPECT_EQ(nullptr, UCS2_AUCS22UTF8(nullptr));

    char out[3];
    // U+20AC is 0010 000010 101100 in binary, which gives the bytes E2, 82 and AC. The buffer has
    // exactly three bytes and no terminator is written, so the comparison uses memcmp and not a
    // string function.
    EXPECT_EQ(3, UCS2_WChar2UTF8Char(0x20AC, out));
    EXPECT_EQ(0, std::memcmp(out, "\xE2\x82\xAC", 3));
    EXPECT_EQ(2, UCS2_WChar2UTF8Char(0x00E9, nullptr));
}

TEST(UCS2, BasicUtf8DecodingStopsAtTheFirstInvalidSequence) {
    // rc is the number of decoded units, or -1 for an invalid sequence. The accepted three-byte
    // rows show that only the bit layout is checked: E0 81 81 carries 0, 1 and 1, so 1 * 64 + 1 =
    // 0x41, a value that would fit one byte.
    struct Case {
        const char *utf8;
        int rc;
        const char16_t *units;  // what the output holds afterwards
    } const cases[] = {
        {"\xC3\xA9", 1, u"\u00E9"},
        {"\xE9", -1, u""},      // lead byte without continuation
        {"ab\xE9", -1, u"ab"},  // units decoded so far are kept
        {"a\xC3(b", -1, u"a"},
        {"\xC0\x80", -1, u""},  // 0xC0 and 0xC1 start nothing
        {"\xC1\xBF", -1, u""},
        {"\x80", -1, u""},               // a lone continuation byte
        {"\xE0\x81\x81", 1, u"\x0041"},  // overlong three-byte form accepted
        {"\xED\xA0\x80", 1, u"\xD800"},  // encoded surrogate accepted
        {"\xE2\x82", -1, u""},           // cut off by the terminator
        {"\xF0\x9F\x98\x80", -1, u""},   // no four-byte sequences here
        {"x\xF8", -1, u"x"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.utf8)));
        unsigned short out[16];
        // The filler is nonzero so that str finds an end only where the decoder wrote one. This
        // proves that the output is terminated after a failure too, directly behind the units
        // already decoded.
        std::fill(out, out + 16, 0xEEEE);
        EXPECT_EQ(c.rc, UCS2_UTF82UCS2(c.utf8, out));
        EXPECT_EQ(std::u16string(c.units), str(out));
        EXPECT_EQ(c.rc, UCS2_UTF82UCS2(c.utf8, nullptr));

        unsigned short *wszNew = UCS2_AUTF82UCS2(c.utf8);
        if (c.rc < 0) {
            // The allocating form is stricter than the buffer form: on invalid input it returns
            // null and the units decoded before the error are not handed out. Passing that null to
            // free afterwards is allowed.
            EXPECT_EQ(nullptr, wszNew);
        } else {
            ASSERT_NE(nullptr, wszNew);
            EXPECT_EQ(std::u16string(c.units), str(wszNew));
        }
        std::free(wszNew);
    }
    EXPECT_EQ(-1, UCS2_UTF82UCS2(nullptr, nullptr));
    EXPECT_EQ(nullptr, UCS2_AUTF82UCS2(nullptr));

    // One sequence: the unit is cleared first and no byte past a terminator
    // is read (the buffers end right after it).
    unsigned short u = 0xEEEE;
    std::vector<char> cut = {'\xE2', '\x82', '\0'};
    // Consumed bytes are the return value, and 0 signals an incomplete sequence. In contrast, the
    // euro buffer has no terminator at all, so decoding it must read exactly its three bytes.
    EXPECT_EQ(0, UCS2_UTF8Char2WChar(cut.data(), &u));
    EXPECT_EQ(0, u);
    std::vector<char> lead = {'\xC3', '\0'};
    EXPECT_EQ(0, UCS2_UTF8Char2WChar(lead.data(), &u));
    std::vector<char> euro = {'\xE2', '\x82', '\xAC'};
    EXPECT_EQ(3, UCS2_UTF8Char2WChar(euro.data(), &u));
    EXPECT_EQ(0x20AC, u);
}

TEST(UCS2, SurrogateAwareUtf8PairsSurrogates) {
    // These functions join a surrogate pair into one four-byte sequence. For U+1F600, subtracting
    // 0x10000 leaves 0xF600; its upper ten bits, 0x3D, give D83D and its lower ten, 0x200, give
    // DE00. The pair takes 4 bytes here, against 6 in the unit-by-unit encoding.
    struct Case {
        const char16_t *text;
        const char *utf8;
    } const cases[] = {
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"a\U00010000z", "a\xF0\x90\x80\x80z"},
        {u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
        {u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
        {u"", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.utf8);
        auto text = buf(c.text);
        char out[32];
        const int nBytes = (int)std::strlen(c.utf8);
        EXPECT_EQ(nBytes, UCS2_UTF16ToUTF8(text.data(), nullptr));
        EXPECT_EQ(nBytes, UCS2_UTF16ToUTF8(text.data(), out));
        EXPECT_EQ(bytes(c.utf8), bytes(out));

        unsigned short back[16];
        EXPECT_EQ((int)text.size() - 1, UCS2_UTF8ToUTF16(c.utf8, back));
        EXPECT_EQ(std::u16string(c.text), str(back));
    }

    // Lone surrogates take the three-byte form, one unit each.
    char out[16];
    // The count is 3 + 1 + 3: the letter between the halves keeps them from forming a pair. The
    // literal is split so that the letter a is not read as part of the preceding hex escape.
    EXPECT_EQ(7, UCS2_UTF16ToUTF8(buf(u"\xD83D"
                                      u"a\xDE00")
                                      .data(),
                                  out));
    EXPECT_EQ(bytes("\xED\xA0\xBD"
                    "a"
                    "\xED\xB8\x80"),
              bytes(out));
    EXPECT_EQ(3, UCS2_UTF16ToUTF8(buf(u"\xD83D").data(), out));  // high surrogate at the end

    int nUnitsUsed = 0;
    // The number of units read comes back separately from the number of bytes written, since a
    // loop over a string must advance by 2 after a pair and by 1 otherwise. A low surrogate
    // followed by a high one is in the wrong order and counts as a single unit.
    EXPECT_EQ(4, UCS2_UTF16Char2UTF8Char(buf(u"\U0001F600").data(), out, &nUnitsUsed));
    EXPECT_EQ(2, nUnitsUsed);
    EXPECT_EQ(3, UCS2_UTF16Char2UTF8Char(buf(u"\xDE00\xD83D").data(), out, &nUnitsUsed));
    EXPECT_EQ(1, nUnitsUsed);
}

TEST(UCS2, SurrogateAwareUtf8DecodingKeepsGoing) {
    // No row fails: invalid bytes are replaced or dropped and decoding goes on with the next byte.
    // In the cut sequence F0 9F 98, the lead is dropped alone, and 9F and 98 are then judged again
    // as bytes below 0xF0, giving two units. The overlong row carries 0, 0, 1 and 1, which is 64 +
    // 1 = 0x41.
    struct Case {
        const char *utf8;
        const char16_t *units;
    } const cases[] = {
        {"\xE9", u"\u00E9"},  // invalid below 0xF0: read as ISO-8859-1
        {"\xF5", u""},        // invalid from 0xF0 up: dropped
        {"a\xC3(", u"a\u00C3("},
        {"\xF0"
         "A",
         u"A"},                             // a four-byte lead without continuations
        {"\xF0\x9F\x98", u"\u009F\u0098"},  // cut: the lead goes, the rest are bytes
        {"\xF0\x80\x81\x81", u"A"},         // overlong four-byte form: one unit
        {"\xFF\xFE"
         "b",
         u"b"},
        {"\x80\xBF", u"\u0080\u00BF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.utf8)));
        unsigned short out[16];
        const int nUnits = (int)std::u16string(c.units).size();
        EXPECT_EQ(nUnits, UCS2_UTF8ToUTF16(c.utf8, out));
        EXPECT_EQ(std::u16string(c.units), str(out));
        EXPECT_EQ(nUnits, UCS2_UTF8ToUTF16(c.utf8, nullptr));
    }
    EXPECT_EQ(-1, UCS2_UTF8ToUTF16(nullptr, nullptr));
    EXPECT_EQ(-1, UCS2_UTF16ToUTF8(nullptr, nullptr));

    unsigned short out[2];
    int nProduced = -1;
    // The return value counts bytes consumed and nProduced counts units written, and the two need
    // separate handling. The dropped byte F5 consumes 1 and produces 0, so a loop must not take
    // zero units as the end of the text.
    EXPECT_EQ(4, UCS2_UTF8Char2UTF16Char("\xF0\x9F\x98\x80", out, &nProduced));
    EXPECT_EQ(2, nProduced);
    EXPECT_EQ(0xD83D, out[0]);
    EXPECT_EQ(0xDE00, out[1]);
    EXPECT_EQ(2, UCS2_UTF8Char2UTF16Char("\xC3\xA9", out, &nProduced));
    EXPECT_EQ(1, nProduced);
    EXPECT_EQ(1, UCS2_UTF8Char2UTF16Char("\xF5", out, &nProduced));
    EXPECT_EQ(0, nProduced);
}

// ---------------------------------------------------------------------------
// Canonical forms

TEST(UCS2, CanonicalFormsWorkOnWholeStrings) {
    // "é" (U+00E9) decomposes to 'e' and the combining acute U+0301.
    auto composed = buf(u"caf\u00E9s");
    unsigned short out[32];
    // A return of 0 goes with a successful conversion, and the null source further down returns 0
    // as well, so the value does not show whether out was written. The output grows by one unit
    // per decomposed letter and needs room for that.
    EXPECT_EQ(0, UCS2_CanonicalDecompose(composed.data(), out));
    EXPECT_EQ(u"cafe\u0301s", str(out));

    EXPECT_EQ(0, UCS2_CanonicalCompose(out, out));  // in place
    EXPECT_EQ(u"caf\u00E9s", str(out));

    // Decomposing in place builds the longer result aside first.
    auto inPlace = buf(u"\u00E9\u00E9x", 8);
    // The three units become five, and the first combining mark would land on the second letter
    // before it was read if the result went straight into the source. The buffer has 8 spare units
    // for the longer text.
    EXPECT_EQ(0, UCS2_CanonicalDecompose(inPlace.data(), inPlace.data()));
    EXPECT_EQ(u"e\u0301e\u0301x", str(inPlace.data()));

    EXPECT_EQ(out, UCS2_CanonicalNoAccent(composed.data(), out));
    std::u16string noAccent;
    // The expected text is built from the per-unit map instead of being spelled out. The test thus
    // checks that the string function applies UCS2Map_CanonicalNoAccent to each unit and
    // terminates the result, and leaves the map's content to the map.
    for (const char16_t c : std::u16string(u"caf\u00E9s"))
        noAccent.push_back(UCS2Map_CanonicalNoAccent(c));
    EXPECT_EQ(noAccent, str(out));

    EXPECT_EQ(0, UCS2_CanonicalDecompose(nullptr, out));
    EXPECT_EQ(0, UCS2_CanonicalCompose(nullptr, out));
    EXPECT_EQ(out, UCS2_CanonicalNoAccent(nullptr, out));
}

// ---------------------------------------------------------------------------
// Literal pool

TEST(UCS2, LiteralPoolReturnsOnePointerPerText) {
    // The pool owns the returned text, so nothing here is freed. Equal texts yield equal
    // addresses, which lets the test compare pointers; "hell" and "hello!" check that a shared
    // beginning is not taken for equality.
    const unsigned short *wszHello = UCS2_L("hello");
    ASSERT_NE(nullptr, wszHello);
    EXPECT_EQ(u"hello", str(wszHello));
    EXPECT_EQ(wszHello, UCS2_L("hello"));
    std::string copy = "hello";  // the text counts, not the address
    EXPECT_EQ(wszHello, UCS2_L(copy.c_str()));
    EXPECT_NE(wszHello, UCS2_L("hello!"));
    EXPECT_NE(wszHello, UCS2_L("hell"));
    EXPECT_EQ(u"\u00E9t\u00E9", str(UCS2_L("\xE9t\xE9")));  // bytes widened

    // The empty text is a pool entry like others, with a stable address and a terminator. It has
    // to stay distinct from a null argument, which yields null.
    const unsigned short *wszEmpty = UCS2_L("");
    ASSERT_NE(nullptr, wszEmpty);
    EXPECT_EQ(0, wszEmpty[0]);
    EXPECT_EQ(wszEmpty, UCS2_L(""));
    EXPECT_EQ(nullptr, UCS2_L(nullptr));
}

TEST(UCS2, LiteralPoolPointersSurviveGrowthAndOrderDoesNotMatter) {
    // Interned in a scrambled order, well past several growth steps, with one
    // literal longer than a growth step.
    std::vector<std::string> texts;
    // The multiplier shares no factor with 700, so the remainders visit every number from 0 to 699
    // once: 0, 219, 438, 657, 176 and so on. The order is scrambled but repeatable, and the 700
    // texts are distinct.
    for (int i = 0; i < 700; ++i)
        texts.push_back("lit" + std::to_string((i * 7919) % 700) + "-pool");
    texts.push_back(std::string(5000, 'L'));
    texts.push_back("\xFF\x80");  // high bytes compare as unsigned
    texts.push_back("\x01");

    // This pointer is taken while few of these literals are in the pool and compared again after
    // the others have been added. If growth moved stored text, the second lookup would return a
    // different address.
    const unsigned short *wszFirst = UCS2_L(texts[0].c_str());
    std::map<std::string, const unsigned short *> pooled;
    for (const std::string &text : texts) {
        const unsigned short *wsz = UCS2_L(text.c_str());
        ASSERT_NE(nullptr, wsz);
        pooled[text] = wsz;
    }
    EXPECT_EQ(wszFirst, pooled[texts[0]]);
    for (const auto &entry : pooled) {
        SCOPED_TRACE(entry.first.substr(0, 20));
        // The second pass runs in the sorted order of the map, unlike the insertion order, so
        // finding an entry cannot depend on when it was added.
        EXPECT_EQ(entry.second, UCS2_L(entry.first.c_str()));  // found again by search
        std::u16string expected(entry.first.begin(), entry.first.end());
        // Where char is signed, copying the byte 0xFF into a char16_t gives 0xFFFF. The cast
        // brings it back to 0x00FF, the value the pool stores when it widens bytes.
        for (char16_t &c : expected) c = (unsigned char)c;
        EXPECT_EQ(expected, str(entry.second));  // and not overwritten
    }
}

TEST(UCS2, LiteralPoolCanBeFreedAndRefilled) {
    ASSERT_NE(nullptr, UCS2_L("before free"));
    // Freeing the pool ends the life of its texts, so the test keeps no earlier pointer across
    // this call and asks for "before free" again at the end. It compares that text by content,
    // since a refilled pool need not reuse the old address.
    UCS2_FreeConstantStrPool();
    UCS2_FreeConstantStrPool();  // freeing an empty pool is harmless
    const unsigned short *wsz = UCS2_L("after free");
    ASSERT_NE(nullptr, wsz);
    EXPECT_EQ(u"after free", str(wsz));
    EXPECT_EQ(wsz, UCS2_L("after free"));
    EXPECT_EQ(u"before free", str(UCS2_L("before free")));
}

TEST(UCS2, LiteralPoolGivesThreadsTheSamePointers) {
    const int kThreads = 4;
    const int kLiterals = 2000;
    // The table gets its full size before the threads start. Each thread then writes only its own
    // row and no vector is resized, so the test needs no lock and the pool is the only thing the
    // threads contend for.
    std::vector<std::vector<const unsigned short *>> results(
        kThreads, std::vector<const unsigned short *>(kLiterals));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index t is captured by value because the loop variable changes while the threads
        // run; results is captured by reference and outlives them, as they are joined in this
        // scope.
        threads.emplace_back([t, &results]() {
            // Each thread walks the literals in its own order.
            for (int k = 0; k < kLiterals; ++k) {
                // Even threads count up and odd ones count down: with k at 0, thread 0 asks for
                // literal 0 and thread 1 for literal 1999. Threads of equal parity request the
                // same new literals at about the same time, and the others meet them midway, so
                // both insertion and lookup overlap.
                int i = (t % 2 == 0) ? k : kLiterals - 1 - k;
                std::string text = "thread literal " + std::to_string(i);
                results[t][i] = UCS2_L(text.c_str());
            }
        });
    }
    // Joining comes before the first read of results. It makes the threads' writes visible here,
    // and a thread object destroyed while still joinable would terminate the program.
    for (std::thread &thread : threads) thread.join();
    for (int i = 0; i < kLiterals; ++i) {
        // Row 0 is the reference for the other rows. The text is checked as well as the address,
        // because equal pointers alone would not show that concurrent insertions left the contents
        // intact.
        ASSERT_NE(nullptr, results[0][i]);
        for (int t = 1; t < kThreads; ++t)
            ASSERT_EQ(results[0][i], results[t][i]) << "literal " << i;
        std::string text = "thread literal " + std::to_string(i);
        ASSERT_EQ(std::u16string(text.begin(), text.end()), str(results[0][i]));
    }
}

// ---------------------------------------------------------------------------
// Bridge to PlatString

TEST(UCS2, BridgeCopiesTextBothWays) {
    // The character outside the 16-bit range is stored as two units, so the length is 2 + 2 = 4
    // and index 2 holds the high surrogate D83D. PlatString counts units here, not characters.
    auto text = buf(u"ab\U0001F600");  // 4 units
    PlatString value = PlatStringWithLPCWSTR(text.data());
    EXPECT_EQ(4, value.length());
    EXPECT_EQ(0xD83D, value.characterAt(2));
    EXPECT_EQ(0, PlatStringWithLPCWSTR(buf(u"").data()).length());

    unsigned short buffer[10];
    std::fill(buffer, buffer + 10, 0xEEEE);
    // The capacity of 10 exceeds the 5 units needed. The filler shows where writing stops: index 4
    // is the terminator and index 5 must still hold 0xEEEE.
    EXPECT_EQ(buffer, PlatString_GetUTF16Chars(value, buffer, 10));
    EXPECT_EQ(u"ab\U0001F600", str(buffer));
    EXPECT_EQ(0, buffer[4]);
    EXPECT_EQ(0xEEEE, buffer[5]);  // nothing written beyond the terminator

    unsigned short exact[5];
    EXPECT_EQ(exact, PlatString_GetUTF16Chars(value, exact, 5));  // length + 1 is enough
    EXPECT_EQ(u"ab\U0001F600", str(exact));
    EXPECT_EQ(nullptr, PlatString_GetUTF16Chars(value, nullptr, 5));

    // The copy is allocated and belongs to the caller, who releases it with free. An empty string
    // still yields an allocated buffer with a terminator, so null is the answer for a null
    // argument and not for empty text.
    unsigned short *wszCopy = LPCWSTRFromPlatString(&value);
    ASSERT_NE(nullptr, wszCopy);
    EXPECT_EQ(u"ab\U0001F600", str(wszCopy));
    std::free(wszCopy);
    PlatString empty;
    wszCopy = LPCWSTRFromPlatString(&empty);
    ASSERT_NE(nullptr, wszCopy);
    EXPECT_EQ(0, wszCopy[0]);
    std::free(wszCopy);
    EXPECT_EQ(nullptr, LPCWSTRFromPlatString(nullptr));
}

// GoogleTest runs suites whose name ends in DeathTest before the others, which keeps these checks
// ahead of the test that starts threads.
TEST(UCS2DeathTest, BridgePreconditionsStopTheProgram) {
    // In this style the child process starts the test binary afresh and runs this test up to the
    // checked statement, instead of continuing from a bare fork. That avoids inheriting the state
    // of other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The empty pattern matches whatever is printed, so the expectation is just that the statement
    // ends the process with a failure. The statement runs in a child, and the test goes on in the
    // parent.
    EXPECT_DEATH(PlatStringWithLPCWSTR(nullptr), "");
    PlatString value = PlatStringWithLPCWSTR(buf(u"abcd").data());
    unsigned short buffer[4];
    // Four units of text need a capacity of 5, so 4 is one short. Unlike UCS2_wcscpylen, which
    // returns 0 in that situation, the bridge treats it as a broken precondition and does not
    // return to the caller.
    EXPECT_DEATH(PlatString_GetUTF16Chars(value, buffer, 4), "");  // no room for the terminator
    EXPECT_DEATH(PlatString_GetUTF16Chars(value, buffer, 0), "");
}
