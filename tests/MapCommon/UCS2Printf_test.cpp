// Tests of the printf-style engines (MapCommon/UCS2Printf.cpp): the UTF-16
// engine and its entry points, the string engines of CFlexStr<T>, the rules
// entry point used by the trace client, failures, '%n', '*' values, the "C"
// locale for numbers and the bytes UCS2_printf writes.
#include "MapCommon/UCS2Printf.h"

#include <gtest/gtest.h>

#include "tests/support/TestLocale.h"
#include "tests/support/TestText.h"

#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/FlexStr.h"

typedef CFlexStr<char> StrA;
typedef CFlexStr<unsigned short> StrW;

// ---------------------------------------------------------------------------
// Helpers

static std::vector<unsigned short> units(const char16_t *s) { return TestUnits(s); }

static std::u16string text(const unsigned short *p) { return TestText(p); }

// What one engine run produced.
struct Formatted {
    std::u16string text;
    int nUnits;
    bool bTerminated;  // a 0 unit right after the counted units
};

// UCS2_vsprintf takes no buffer size, so every case has to fit here; runEngine clamps the count
// only after the writing is done. %f of 1e300, for example, needs 308 units.
static const int kBufferUnits = 2048;

// Runs the same format twice, once with a null destination to count and once to write, and reports
// the writing run. Null rules select the plain entry points.
static Formatted runEngine(const UCS2PrintfRules *rules, const char16_t *format, va_list args) {
    std::vector<unsigned short> f = units(format);
    // Filled with a non-zero value so that a 0 after the text can only come from the engine; a
    // zeroed buffer would make bTerminated true by itself.
    std::vector<unsigned short> buf(kBufferUnits, 0xAAAA);
    Formatted r;
    va_list counting;
    // The first run uses up the list it is given, so it gets a copy and args stays at the first
    // argument for the second.
    va_copy(counting, args);
    int nCounted = rules != nullptr ? UCS2_DoVSprintFWith(nullptr, f.data(), counting, rules)
                                    : UCS2_DoVSprintF(nullptr, f.data(), counting);
    va_end(counting);
    r.nUnits = rules != nullptr ? UCS2_DoVSprintFWith(buf.data(), f.data(), args, rules)
                                : UCS2_vsprintf(buf.data(), f.data(), args);
    EXPECT_EQ(nCounted, r.nUnits) << "counting and writing disagree";
    r.bTerminated = r.nUnits >= 0 && r.nUnits < kBufferUnits && buf[r.nUnits] == 0;
    r.text =
        std::u16string(buf.begin(), buf.begin() + std::max(0, std::min(r.nUnits, kBufferUnits)));
    return r;
}

// The UTF-16 engine (UCS2_vsprintf, after a counting pass).
static Formatted fmt(const char16_t *format, ...) {
    va_list args;
    va_start(args, format);
    Formatted r = runEngine(nullptr, format, args);
    va_end(args);
    return r;
}

// The rules entry point.
static Formatted fmtWith(const UCS2PrintfRules *rules, const char16_t *format, ...) {
    va_list args;
    va_start(args, format);
    Formatted r = runEngine(rules, format, args);
    va_end(args);
    return r;
}

// With these rules %s, %hs, %hS and %@ read UTF-8, while %S, %ls and %lS read UTF-16. The last
// member switches %@ on; with 0 there, %@ stops the output like an unknown conversion.
static const UCS2PrintfRules kTraceRules = {kPrintfTextUTF8, kPrintfTextUTF16, kPrintfTextUTF16,
                                            kPrintfTextUTF8, 1};

struct Case {
    Formatted got;
    std::u16string expected;
    int nUnits;  // -1: the length of expected
};

// Lengths are in UTF-16 units, so U+1F600 counts as 2. The engine has already run by now, while
// the case array was being built, so the index is what ties a failure to its row.
static void checkCases(const Case *cases, size_t nCases) {
    for (size_t i = 0; i < nCases; ++i) {
        const Case &c = cases[i];
        EXPECT_EQ(c.expected, c.got.text) << "case " << i;
        EXPECT_EQ(c.nUnits < 0 ? static_cast<int>(c.expected.size()) : c.nUnits, c.got.nUnits)
            << "case " << i;
        EXPECT_TRUE(c.got.bTerminated) << "case " << i;
    }
}

// snprintf follows the process locale: normally it supplies expected text, and under CommaLocale
// it shows that the comma is in effect.
static std::string cFormat(const char *format, double value) {
    char buf[512];
    snprintf(buf, sizeof buf, format, value);
    return buf;
}

static std::u16string widen(const std::string &s) { return std::u16string(s.begin(), s.end()); }

// Switches the process to a locale whose decimal point is a comma, for one
// test; restores the previous locale at the end.
class CommaLocale {
public:
    CommaLocale() {
        const char *previous = setlocale(LC_ALL, nullptr);
        // setlocale returns storage that a later call may overwrite, so the name is copied before
        // the switch below.
        m_previous = previous != nullptr ? previous : "C";
        const char *name = TestForeignLocaleName();
        m_bActive = name != nullptr && setlocale(LC_ALL, name) != nullptr;
    }
    // Runs on every way out of the test, including a skip or a failed ASSERT, as long as the
    // object is a local. The locale belongs to the whole process, so without this later tests
    // would format with a comma.
    ~CommaLocale() { setlocale(LC_ALL, m_previous.c_str()); }
    bool active() const { return m_bActive; }

private:
    std::string m_previous;
    bool m_bActive = false;
};

// ---------------------------------------------------------------------------
// The UTF-16 engine

TEST(UCS2Printf, Conversions) {
    std::vector<unsigned short> e = units(u"\u00e9");
    std::vector<unsigned short> abc = units(u"abc");
    std::vector<unsigned short> smile = units(u"\u263a");
    // A null string becomes "(null)" and then obeys width and precision like other text: %8.3s
    // cuts it to "(nu" and puts five spaces in front.
    const unsigned short *nullWide = nullptr;
    const char *nullBytes = nullptr;
    // Text and numbers treat a negative '*' width differently: -4 with "ab" still pads on the
    // left, while -4 with 7 gives "7   ". An empty string gets no padding at all, hence "[]". Some
    // rows depend on integer sizes: 0x1263A as a character keeps its low 16 bits, 0x263A; 65537
    // through %hd becomes 1; and the %ld row assumes a 64-bit long, since 1L << 40 needs one.
    const Case cases[] = {
        // strings: right-aligned whatever the flags, cut to the precision
        {fmt(u"%5s", "ab"), u"   ab", -1},
        {fmt(u"%-5s", "ab"), u"   ab", -1},
        {fmt(u"%.1s", "ab"), u"a", -1},
        {fmt(u"%.s|", "ab"), u"|", -1},
        {fmt(u"[%5s]", ""), u"[]", -1},
        {fmt(u"%*s|", -4, "ab"), u"  ab|", -1},
        {fmt(u"%ls", nullWide), u"(null)", -1},
        {fmt(u"%s", nullBytes), u"(null)", -1},
        {fmt(u"%8.3s", nullBytes), u"     (nu", -1},
        // widths of text: 8-bit without size letter and with 'h', UTF-16 with 'l'
        {fmt(u"%s|%S|%hs|%hS", "\xe9", "\xff", "a", "b"), u"\u00e9|\u00ff|a|b", -1},
        {fmt(u"%ls|%lS", e.data(), smile.data()), u"\u00e9|\u263a", -1},
        {fmt(u"%5ls|%.2ls", e.data(), abc.data()), u"    \u00e9|ab", -1},
        // characters
        {fmt(u"%3c", 'x'), u"  x", -1},
        {fmt(u"%c%C", 0x263A, 0x1263A), u"\u263a\u263a", -1},
        {fmt(u"%-3c|", 'y'), u"  y|", -1},
        {fmt(u"%d%%", 50), u"50%", -1},
        {fmt(u"%5%"), u"%", -1},
        // integers
        {fmt(u"%05u%1d%1d%1d%1d%1d", 42, 1, 0, 0, 1, 0), u"0004210010", -1},
        {fmt(u"%x %X %o %#x %+d % d %-4d|", 255, 255, 8, 255, 5, 5, 7),
         u"ff FF 10 0xff +5  5 7   |", -1},
        {fmt(u"%d %i", INT_MIN, -0), u"-2147483648 0", -1},
        {fmt(u"%ld %ld %lx", -1L, 1L << 40, -1L), u"-1 1099511627776 ffffffffffffffff", -1},
        {fmt(u"%hd %hu", 65537, 65535), u"1 65535", -1},
        {fmt(u"%*d", 6, 42), u"    42", -1},
        {fmt(u"%*d|", -4, 7), u"7   |", -1},
        {fmt(u"%-*d|", 4, 7), u"7   |", -1},
        {fmt(u"%.*d", -1, 3), u"3", -1},
        // floating point
        {fmt(u"%.*f", 2, 3.14159), u"3.14", -1},
        {fmt(u"%*.*f", 8, 3, 2.5), u"   2.500", -1},
        {fmt(u"%e|%G|%g", 12345.678, 0.00001, 100.0), u"1.234568e+04|1E-05|100", -1},
        {fmt(u"%f", 1e300), widen(cFormat("%f", 1e300)), -1},
        {fmt(u"%300d|", 1), std::u16string(299, u' ') + u"1|", -1},
        // 'F', 'L' and 'N' read the plain argument
        {fmt(u"%Lf %Fd %Nd %Ls", 1.5, 3, 4, "x"), u"1.500000 3 4 x", -1},
        // no conversion at all
        {fmt(u"plain text"), u"plain text", -1},
        {fmt(u""), u"", -1},
    };
    checkCases(cases, sizeof cases / sizeof cases[0]);

    // Pointers as the C library prints them.
    int x = 0;
    char expected[64];
    snprintf(expected, sizeof expected, "%p", static_cast<void *>(&x));
    EXPECT_EQ(widen(expected), fmt(u"%p", static_cast<void *>(&x)).text);
}

// After a bad conversion the UTF-16 engine keeps what it has produced, terminates it and returns
// that count, not an error value. In the last row "12" and "   ab" make 7 units before the lone
// '%'. The string engines differ: they return 0 and leave the string alone.
TEST(UCS2Printf, FailuresStopCleanly) {
    const Case cases[] = {
        {fmt(u"abc%"), u"abc", 3},
        {fmt(u"ab%qcd"), u"ab", 2},
        {fmt(u"ab%lld", 1L), u"ab", 2},            // a second size letter
        {fmt(u"ab%**.*d", 1, 2, 3, 4), u"ab", 2},  // a third '*'
        {fmt(u"ab%99999999999d", 1), u"ab", 2},    // width beyond int
        {fmt(u"ab%.99999999999f", 1.0), u"ab", 2},
        {fmt(u"ab%n", static_cast<int *>(nullptr)), u"ab", 2},
        {fmt(u"x%@y", "obj"), u"x", 1},  // no object conversion here
        {fmt(u"%d%5s%", 12, "ab"), u"12   ab", 7},
    };
    checkCases(cases, sizeof cases / sizeof cases[0]);
}

TEST(UCS2Printf, PercentNStoresTheCountSoFar) {
    // Started at -1 so that a missing store shows. The counts run 3 after "abc", 3 + 5 = 8 after
    // %5d, and 8 + 2 = 10 after "xy".
    int nA = -1, nB = -1, nC = -1;
    Formatted r = fmt(u"abc%n%5d%n%ls%n", &nA, 7, &nB, units(u"xy").data(), &nC);
    EXPECT_EQ(u"abc    7xy", r.text);
    // fmt runs the engine twice (counting, then writing); both store.
    EXPECT_EQ(3, nA);
    EXPECT_EQ(8, nB);
    EXPECT_EQ(10, nC);

    int nStrA = -1, nStrW = -1;
    StrA a;
    ASSERT_EQ(1, a.Format("abc%n", &nStrA));
    StrW w;
    ASSERT_EQ(1, w.Format(units(u"\u00e9\u00e9\u00e9%n!").data(), &nStrW));
    EXPECT_EQ(3, nStrA);
    EXPECT_EQ(3, nStrW);
}

TEST(UCS2Printf, EntryPoints) {
    // UCS2_sprintf writes and terminates; a null destination only counts.
    unsigned short buf[64];
    std::vector<unsigned short> f = units(u"%s-%d");
    EXPECT_EQ(4, UCS2_sprintf(buf, f.data(), "ab", 7));
    EXPECT_EQ(u"ab-7", text(buf));

    // Calls with null arguments report a failed assertion on stdout. Their results go into
    // variables and are checked after the capture ends, so that messages from a failing EXPECT are
    // not swallowed with the captured text.
    testing::internal::CaptureStdout();
    int nCounted = UCS2_sprintf(nullptr, f.data(), "ab", 7);
    // A null format still leaves an empty string: buf held "ab-7" before this, and buf[0] is
    // expected to be 0 afterwards.
    int nNoFormat = UCS2_sprintf(buf, nullptr);
    unsigned short *sentinel = buf;
    unsigned short *pDest = sentinel;
    int nNoDestPointer = UCS2_asprintf(nullptr, f.data(), "ab", 7);
    int nNoAsFormat = UCS2_asprintf(&pDest, nullptr);
    int nNoPrintFormat = UCS2_printf(nullptr);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(4, nCounted);
    EXPECT_EQ(0, nNoFormat);
    EXPECT_EQ(0, buf[0]);
    EXPECT_EQ(0, nNoDestPointer);
    EXPECT_EQ(0, nNoAsFormat);
    EXPECT_EQ(0, nNoPrintFormat);
    EXPECT_EQ(sentinel, pDest);
    for (const char *condition :
         {": NULL != wszDest\n", ": NULL != wszFormat\n", ": NULL != pwszDest\n"}) {
        EXPECT_NE(std::string::npos, out.find(condition)) << condition;
    }
    EXPECT_EQ(0u, out.find("Failed assertion in MapCommon/UCS2Printf.cpp at line "));

    // UCS2_StrCatF places one string.
    struct StrCatCase {
        // A negative width pads nothing here: -5 with "ab" gives "ab", whereas '*' with -4 in a
        // format pads to 4. A width below the length cuts nothing.
        int nWidth;
        // -1 means no limit. When the cut leaves nothing, no padding is added either: precision 0
        // with width 4 gives an empty text.
        int nPrecision;
        const char16_t *src;  // null: a null source
        const char16_t *expected;
    } strCatCases[] = {
        {0, -1, nullptr, u"(null)"}, {8, -1, nullptr, u"  (null)"}, {5, -1, u"", u""},
        {5, -1, u"ab", u"   ab"},    {-5, -1, u"ab", u"ab"},        {0, 1, u"ab", u"a"},
        {4, 0, u"ab", u""},          {1, 9, u"abc", u"abc"},
    };
    for (const StrCatCase &c : strCatCases) {
        std::vector<unsigned short> src =
            c.src != nullptr ? units(c.src) : std::vector<unsigned short>();
        const unsigned short *pSrc = c.src != nullptr ? src.data() : nullptr;
        unsigned short out16[32];
        std::fill(out16, out16 + 32, 0xAAAA);
        int n = UCS2_StrCatF(out16, c.nWidth, c.nPrecision, pSrc);
        EXPECT_EQ(static_cast<int>(std::u16string(c.expected).size()), n);
        EXPECT_EQ(n, UCS2_StrCatF(nullptr, c.nWidth, c.nPrecision, pSrc));
        // An empty result is checked by count alone. The test requires no terminator in that case,
        // and without one text would read on through the 0xAAAA fill.
        if (n > 0) {
            EXPECT_EQ(c.expected, text(out16));
        }
    }
}

TEST(UCS2Printf, AsprintfAllocatesTheCountedText) {
    unsigned short *p = nullptr;
    int n = UCS2_asprintf(&p, units(u"%s%296d").data(), "abcd", 7);
    ASSERT_EQ(300, n);
    ASSERT_NE(nullptr, p);
    std::u16string expected = u"abcd" + std::u16string(295, u' ') + u"7";
    EXPECT_EQ(expected, text(p));
    // The block belongs to the caller and is released with free, so UCS2_asprintf has to take it
    // from the C heap, not from new.
    free(p);

    // Nothing to produce, or a failure at once: the destination is untouched.
    unsigned short marker = 0;
    unsigned short *untouched = &marker;
    EXPECT_EQ(0, UCS2_asprintf(&untouched, units(u"").data()));
    EXPECT_EQ(0, UCS2_asprintf(&untouched, units(u"%q").data()));
    EXPECT_EQ(&marker, untouched);
}

TEST(UCS2Printf, PrintfWritesUtf8) {
    testing::internal::CaptureStdout();
    int n = UCS2_printf(units(u"%ls").data(), units(u"\u00e9").data());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(1, n);
    EXPECT_EQ("\xc3\xa9", out);

    // Long output takes a buffer of its own.
    testing::internal::CaptureStdout();
    n = UCS2_printf(units(u"[%300s]%ls").data(), "x", units(u"\u20ac").data());
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(303, n);
    EXPECT_EQ("[" + std::string(299, ' ') + "x]\xe2\x82\xac", out);
}

// ---------------------------------------------------------------------------
// The rules entry point

TEST(UCS2Printf, RulesReadUtf8AndUtf16Arguments) {
    std::vector<unsigned short> smile = units(u"\u263a");
    std::vector<unsigned short> e = units(u"\u00e9");
    // 0xE9 opens a longer sequence, but 'z' cannot continue it, so it stands as U+00E9, while 0xF5
    // vanishes. U+1F600 takes two units, so a precision of 1 leaves nothing and 2 leaves the pair
    // without the x. 2.25 is a tie that binary holds exactly, and it is expected to round to the
    // even digit, 2.2. Null rules turn the bytes C3 A9 into two units.
    const Case cases[] = {
        {fmtWith(&kTraceRules, u"%s", "\xc3\xa9t\xc3\xa9"), u"\u00e9t\u00e9", -1},
        {fmtWith(&kTraceRules, u"%S|%ls|%lS", smile.data(), e.data(), smile.data()),
         u"\u263a|\u00e9|\u263a", -1},
        {fmtWith(&kTraceRules, u"%hs|%hS", "\xe2\x82\xac", "a"), u"\u20ac|a", -1},
        {fmtWith(&kTraceRules, u"<%@>|%6@|", "obj", "o"), u"<obj>|     o|", -1},
        // invalid bytes: one unit each below 0xF0, dropped from 0xF0 up
        {fmtWith(&kTraceRules, u"%s", "a\xe9z\xf5!"), u"a\u00e9z!", -1},
        // four-byte sequences give surrogate pairs, never split by a precision
        {fmtWith(&kTraceRules, u"%s", "\xf0\x9f\x98\x80"), u"\U0001F600", -1},
        {fmtWith(&kTraceRules, u"[%.1s]", "\xf0\x9f\x98\x80"), u"[]", -1},
        {fmtWith(&kTraceRules, u"[%.2s]", "\xf0\x9f\x98\x80x"), u"[\U0001F600]", -1},
        // width and precision count UTF-16 units
        {fmtWith(&kTraceRules, u"%4s|%.1s", "\xc3\xa9", "\xc3\xa9\xc3\xa9"), u"   \u00e9|\u00e9",
         -1},
        {fmtWith(&kTraceRules, u"%s %@", static_cast<const char *>(nullptr),
                 static_cast<const char *>(nullptr)),
         u"(null) (null)", -1},
        {fmtWith(&kTraceRules, u"%d %ld %5.1f", 3, -2L, 2.25), u"3 -2   2.2", -1},
        // null rules: the UTF-16 engine's own (8-bit strings)
        {fmtWith(nullptr, u"%s", "\xc3\xa9"), u"\u00c3\u00a9", -1},
    };
    checkCases(cases, sizeof cases / sizeof cases[0]);

    const UCS2PrintfRules noObjects = {kPrintfTextUTF8, kPrintfTextUTF16, kPrintfTextUTF16,
                                       kPrintfTextUTF8, 0};
    Formatted r = fmtWith(&noObjects, u"a%@b", "obj");
    EXPECT_EQ(u"a", r.text);
    EXPECT_EQ(1, r.nUnits);
}

// ---------------------------------------------------------------------------
// The string engines

TEST(UCS2Printf, StringEngines) {
    struct CaseA {
        int rc;
        StrA s;
    };
    auto formatA = [](const char *format, ...) {
        va_list args;
        va_start(args, format);
        StrA s("old");
        int rc = s.FormatV(format, args);
        va_end(args);
        return CaseA{rc, s};
    };
    // U+0141 narrows to its low byte 0x41, which is 'A', so %ls gives "Abc"; %c does the same with
    // 0x141.
    std::vector<unsigned short> lbc = units(u"\u0141bc");
    const struct {
        CaseA got;
        std::string expected;
    } casesA[] = {
        {formatA("%05u%1d%1d%1d%1d%1d", 42, 1, 0, 0, 1, 0), "0004210010"},
        {formatA("%ls|%5ls", lbc.data(), lbc.data()), "Abc|  Abc"},
        {formatA("%s|%hs|%S|%.1s", "a", "b", "c", "de"), "a|b|c|d"},
        {formatA("%c%3c|", 0x141, 'x'), "A  x|"},
        {formatA("%.2f %d%% %x", 3.14159, 50, 255), "3.14 50% ff"},
        {formatA("[%5s]", ""), "[]"},
        {formatA("%300d", 5), std::string(299, ' ') + "5"},
        {formatA(""), ""},
    };
    for (const auto &c : casesA) {
        EXPECT_EQ(1, c.got.rc) << c.expected;
        EXPECT_STREQ(c.expected.c_str(), c.got.s);
    }

    std::vector<unsigned short> wideText = units(u"\u00e9\u263a");
    // Plain %s and %S follow the width of the string here, so they take UTF-16 arguments and 'h'
    // selects bytes. In UCS2_vsprintf they read 8-bit text, so a format cannot be moved between
    // the two unchanged.
    StrW w;
    ASSERT_EQ(1, w.Format(units(u"%s|%ls|%S|%hs|%c|%3.1s").data(), wideText.data(), wideText.data(),
                          wideText.data(), "\xe9", 0x263A, wideText.data()));
    EXPECT_EQ(u"\u00e9\u263a|\u00e9\u263a|\u00e9\u263a|\u00e9|\u263a|  \u00e9", text(w));

    // The empty format empties the string onto the shared empty block.
    ASSERT_EQ(1, w.Format(units(u"").data()));
    EXPECT_TRUE(w.IsEmpty());
    EXPECT_EQ(FlexStr_Elements<unsigned short>(g_pEmptyFlexStrData), w.GetBufferPtr());

    // The string's own text may be an argument.
    StrA self("abc");
    // The arguments point into the string's own buffer, so the result has to be finished before
    // that buffer is replaced or released. The casts are needed because a variadic call would not
    // convert the object to a pointer.
    ASSERT_EQ(
        1, self.Format("%s-%s", static_cast<const char *>(self), static_cast<const char *>(self)));
    EXPECT_STREQ("abc-abc", self);
}

// Text made before the bad conversion, such as the "ab" of "ab%qcd", must not reach the string. A
// null string argument is a failure here too, where UCS2_vsprintf would print "(null)".
TEST(UCS2Printf, StringEnginesKeepTheOldValueOnFailure) {
    StrA a("old");
    const char *before = a;
    // Holds a second reference to a's block. If a failing call gave a a block of its own, its
    // address would no longer equal before.
    StrA shared(a);
    struct {
        int rc;
    } resultsA[] = {
        {a.Format("abc%")},
        {a.Format("ab%qcd")},
        {a.Format("ab%lld", 1L)},
        {a.Format("%s", static_cast<const char *>(nullptr))},
        {a.Format("ab%ls", static_cast<const unsigned short *>(nullptr))},
        {a.Format("ab%n", static_cast<int *>(nullptr))},
        {a.Format("%**.*d", 1, 2, 3, 4)},
        {a.Format(static_cast<const char *>(nullptr))},
    };
    for (const auto &r : resultsA) EXPECT_EQ(0, r.rc);
    EXPECT_STREQ("old", a);
    EXPECT_EQ(before, a.GetBufferPtr());
    EXPECT_EQ(before, shared.GetBufferPtr());

    StrW w(units(u"old").data());
    const unsigned short *wBefore = w;
    EXPECT_EQ(0, w.Format(units(u"%s").data(), static_cast<const unsigned short *>(nullptr)));
    EXPECT_EQ(0, w.Format(units(u"x%hs").data(), static_cast<const char *>(nullptr)));
    EXPECT_EQ(0, w.Format(units(u"abc%").data()));
    EXPECT_EQ(0, w.Format(units(u"%@").data(), "obj"));
    EXPECT_EQ(u"old", text(w));
    EXPECT_EQ(wBefore, w.GetBufferPtr());
}

// ---------------------------------------------------------------------------
// Numbers in the "C" locale

TEST(UCS2Printf, NumbersIgnoreTheProcessLocale) {
    CommaLocale comma;
    // Without such a locale the engines would print a point anyway, and the test would pass
    // without having shown anything.
    if (!comma.active()) GTEST_SKIP() << "no locale with a decimal comma is installed";
    // The C library itself now writes a comma...
    ASSERT_EQ("3,14", cFormat("%.2f", 3.14159));
    // ...the engines do not.
    EXPECT_EQ(u"3.14 2.5e+00", fmt(u"%.2f %.1e", 3.14159, 2.5).text);
    StrA a;
    a.Format("%.2f", 3.14159);
    EXPECT_STREQ("3.14", a);
    StrW w;
    w.Format(units(u"%g").data(), 0.5);
    EXPECT_EQ(u"0.5", text(w));
    EXPECT_EQ(u"1.5", fmtWith(&kTraceRules, u"%.1f", 1.5).text);
}
