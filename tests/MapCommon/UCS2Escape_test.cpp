// Tests of the escapes (MapCommon/UCS2Escape.cpp): the escape tables, the
// room each escape needs, unescaping of recognised, unknown and damaged
// escapes (in buffers of exactly the string's size, so a read past the
// terminator shows under AddressSanitizer), and the round trips.
#include "MapCommon/UCS2Escape.h"

#include <gtest/gtest.h>

#include "tests/support/TestText.h"

#include <string>
#include <vector>

namespace {

// Both kinds of function work in place: they take a zero-terminated buffer, rewrite it and return
// the same pointer, so the caller must already have allocated the room for the longer text.
typedef unsigned short *(*EscapeW)(unsigned short *);
typedef char *(*EscapeA)(char *);

// Also fills the unused part of the room, so the buffer holds no stray zeros that could stand in
// for a terminator the function failed to write.
const unsigned short kGuard = 0xEEEE;

// Runs f on text in a buffer of exactly nRoomUnits units (at least the
// text and its terminator) followed by guard units; returns the result and
// whether the guards survived.
std::u16string runW(EscapeW f, const std::u16string &text, size_t nRoomUnits, bool *pGuardIntact) {
    // Four guard units follow the room. nRoomUnits must be at least text.size() + 1, or the
    // terminator written below would land on a guard and the check would fail.
    std::vector<unsigned short> buffer(nRoomUnits + 4, kGuard);
    std::copy(text.begin(), text.end(), buffer.begin());
    // The fill value is not zero, so without this the function would read on past the text.
    buffer[text.size()] = 0;
    unsigned short *p = f(buffer.data());
    // The result has to be the caller's own buffer, not a new one.
    EXPECT_EQ(buffer.data(), p);
    *pGuardIntact = true;
    // The check starts at index nRoomUnits, so a terminator in the last unit of the room is
    // allowed. The &= keeps a failure once one guard has changed.
    for (size_t i = nRoomUnits; i < buffer.size(); ++i) *pGuardIntact &= buffer[i] == kGuard;
    return TestText(buffer.data());
}

std::string runA(EscapeA f, const std::string &text, size_t nRoomBytes, bool *pGuardIntact) {
    // The cast matters where char is signed: the stored value is then negative and would never
    // equal a plain 0xEE, so the comparison below uses the same cast.
    std::vector<char> buffer(nRoomBytes + 4, (char)0xEE);
    std::copy(text.begin(), text.end(), buffer.begin());
    buffer[text.size()] = 0;
    char *p = f(buffer.data());
    EXPECT_EQ(buffer.data(), p);
    *pGuardIntact = true;
    for (size_t i = nRoomBytes; i < buffer.size(); ++i) *pGuardIntact &= buffer[i] == (char)0xEE;
    return std::string(buffer.data());
}

// Unescaping in a heap buffer of exactly the text's size.
std::u16string unescapeW(EscapeW f, const std::u16string &text) {
    // No extra room is given, because unescaping never makes the text longer.
    std::vector<unsigned short> buffer = TestUnits(text);
    f(buffer.data());
    return TestText(buffer.data());
}

std::string unescapeA(EscapeA f, const std::string &text) {
    std::vector<char> buffer(text.begin(), text.end());
    // The range copy brings only the characters, so the terminator is added by hand.
    buffer.push_back(0);
    f(buffer.data());
    return std::string(buffer.data());
}

}  // namespace

// ---------------------------------------------------------------------------
// Escaping

TEST(UCS2Escape, EscapeTables) {
    // The function in each row also decides the room given below; name serves only the failure
    // trace. The percent rows show the high byte written first, so U+2019 becomes %20%19, and
    // ASCII letters left as single units.
    struct Case {
        EscapeW f;
        const char *name;
        std::u16string in;
        std::u16string out;
    } const cases[] = {
        {UCS2_Escape, "Escape", u"\a\b\t\n\v\f\r\"'\\", u"\\a\\b\\t\\n\\v\\f\\r\\\"\\'\\\\"},
        {UCS2_Escape, "Escape", u"a/b?\u0001\u00E9", u"a/b?\u0001\u00E9"},
        {UCS2_Escape, "Escape", u"", u""},
        {UCS2_EscapeJSON, "EscapeJSON", u"a/b", u"a\\/b"},
        {UCS2_EscapeJSON, "EscapeJSON", u"\t", u"\\t"},
        {UCS2_EscapeJSON, "EscapeJSON", u"\u0001\a\v'", u"\u0001\a\v'"},
        {UCS2_EscapeJSON, "EscapeJSON", u"\b\f\n\r\"\\", u"\\b\\f\\n\\r\\\"\\\\"},
        {UCS2_PercentEscape, "PercentEscape", u"\u00E9", u"%00%E9"},
        {UCS2_PercentEscape, "PercentEscape", u"\u2019", u"%20%19"},
        {UCS2_PercentEscape, "PercentEscape", u"\u0100", u"%01%00"},
        {UCS2_PercentEscape, "PercentEscape", u"a b~\u007F", u"a%00%20b%00%7E\u007F"},
        {UCS2_PercentEscape, "PercentEscape", u"%", u"%00%25"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool bGuard = false;
        // The room the caller provides: 2n + 1, or 6n + 1 for percent.
        size_t nRoom = (c.f == UCS2_PercentEscape ? 6 : 2) * c.in.size() + 1;
        EXPECT_EQ(c.out, runW(c.f, c.in, nRoom, &bGuard));
        EXPECT_TRUE(bGuard);
    }
    // Null is accepted and handed back.
    EXPECT_EQ(nullptr, UCS2_Escape(nullptr));
    EXPECT_EQ(nullptr, UCS2_EscapeJSON(nullptr));
    EXPECT_EQ(nullptr, UCS2_PercentEscape(nullptr));
}

TEST(UCS2Escape, EscapeTablesA) {
    // In the char versions a byte is escaped on its own, so percent escaping takes three
    // characters per byte rather than six per unit: the two bytes C3 A9 become %C3%A9.
    struct Case {
        EscapeA f;
        const char *name;
        std::string in;
        std::string out;
    } const cases[] = {
        {UCS2_EscapeJSONA, "EscapeJSONA", "a/b\t\"x\"\\", "a\\/b\\t\\\"x\\\"\\\\"},
        {UCS2_EscapeJSONA, "EscapeJSONA", "\x01\xC3\xA9", "\x01\xC3\xA9"},
        {UCS2_PercentEscapeA, "PercentEscapeA", "a b-c", "a%20b%2Dc"},
        {UCS2_PercentEscapeA, "PercentEscapeA", "~\x7F", "%7E\x7F"},
        {UCS2_PercentEscapeA, "PercentEscapeA", "AZaz09", "AZaz09"},
        {UCS2_PercentEscapeA, "PercentEscapeA", "\xC3\xA9%", "%C3%A9%25"},
        {UCS2_PercentEscapeA, "PercentEscapeA", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool bGuard = false;
        size_t nRoom = (c.f == UCS2_PercentEscapeA ? 3 : 2) * c.in.size() + 1;
        EXPECT_EQ(c.out, runA(c.f, c.in, nRoom, &bGuard));
        EXPECT_TRUE(bGuard);
    }
    EXPECT_EQ(nullptr, UCS2_EscapeJSONA(nullptr));
    EXPECT_EQ(nullptr, UCS2_PercentEscapeA(nullptr));

    // Filled with x so that a write beyond the third character would show.
    char out[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(1, UCS2_PercentEscapeCharA('q', out));
    EXPECT_EQ('q', out[0]);
    // A negative char where char is signed; it must still give FF, with no sign extension reaching
    // the digits.
    EXPECT_EQ(3, UCS2_PercentEscapeCharA('\xFF', out));
    EXPECT_EQ("%FFx", std::string(out, 4));  // not terminated
    // With a null output only the length is returned, so a caller can measure first.
    EXPECT_EQ(3, UCS2_PercentEscapeCharA(' ', nullptr));
}

TEST(UCS2Escape, WorstCaseFitsTheStatedRoomExactly) {
    // Every character escaped: the result takes all the room, terminator
    // included, and nothing beyond it.
    bool bGuard = false;
    // Each quote becomes two units, so 50 give 100 and the terminator fills the 101st. The other
    // cases use a character their own function escapes, such as the slash for JSON, and 50 * 6 =
    // 300 for the wide percent form.
    std::u16string quotes(50, u'"');
    EXPECT_EQ(100u, runW(UCS2_Escape, quotes, 101, &bGuard).size());
    EXPECT_TRUE(bGuard);
    EXPECT_EQ(100u, runW(UCS2_EscapeJSON, std::u16string(50, u'/'), 101, &bGuard).size());
    EXPECT_TRUE(bGuard);
    EXPECT_EQ(300u, runW(UCS2_PercentEscape, std::u16string(50, u'\u2019'), 301, &bGuard).size());
    EXPECT_TRUE(bGuard);
    EXPECT_EQ(150u, runA(UCS2_PercentEscapeA, std::string(50, '\xFF'), 151, &bGuard).size());
    EXPECT_TRUE(bGuard);
    EXPECT_EQ(100u, runA(UCS2_EscapeJSONA, std::string(50, '\\'), 101, &bGuard).size());
    EXPECT_TRUE(bGuard);
}

// ---------------------------------------------------------------------------
// Unescaping

TEST(UCS2Escape, UnescapeTable) {
    // Numeric escapes take as many digits as they find up to their limit: \1234 reads octal 123,
    // which is S, and leaves the 4. In \08 the 8 is not octal, so the value is 0 and the text
    // stays; a decoded zero would end the string early.
    struct Case {
        std::u16string in;
        std::u16string out;
    } const cases[] = {
        {u"\\x41\\u00e9", u"A\u00E9"},
        {u"\\\"\\'\\?\\\\\\a\\b\\f\\n\\r\\t\\v", u"\"'?\\\a\b\f\n\r\t\v"},
        {u"\\X4a\\U2019\\u9", u"J\u2019\u0009"},
        {u"\\x414", u"A4"},                 // two digits at most
        {u"\\u00e9f", u"\u00E9f"},          // four at most
        {u"\\101\\7\\1234", u"A\u0007S4"},  // octal: up to three digits
        {u"\\08", u"\\08"},                 // octal of value 0 stays
        {u"\\x00", u"\\x00"},               // value 0 stays
        {u"\\u0000", u"\\u0000"},
        {u"\\q", u"\\q"},      // unknown escape stays
        {u"\\/", u"\\/"},      // JSON only
        {u"\\xg1", u"\\xg1"},  // no digit
        {u"\\\\n", u"\\n"},    // the walk goes on after the written unit
        // Damaged input at the very end of the string.
        {u"\\", u"\\"},
        {u"ab\\", u"ab\\"},
        {u"\\x", u"\\x"},
        {u"\\x4", u"\u0004"},
        {u"\\u", u"\\u"},
        {u"\\u12", u"\u0012"},
        {u"\\U", u"\\U"},
        {u"\\0", u"\\0"},
        {u"\\\\\\", u"\\\\"},
        {u"", u""},
    };
    for (const Case &c : cases) {
        // Narrowing unit by unit is fine here because the inputs are plain ASCII.
        SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
        EXPECT_EQ(c.out, unescapeW(UCS2_Unescape, c.in));
    }
    EXPECT_EQ(nullptr, UCS2_Unescape(nullptr));
}

TEST(UCS2Escape, UnescapeJSONTable) {
    struct Case {
        std::u16string in;
        std::u16string outW;
        std::string outA;
    } const cases[] = {
        {u"\\\"\\/\\\\\\b\\f\\n\\r\\t", u"\"/\\\b\f\n\r\t", "\"/\\\b\f\n\r\t"},
        {u"\\u00e9", u"\u00E9", "\xC3\xA9"},
        {u"\\u0041", u"A", "A"},
        {u"\\U2019x", u"\u2019x", "\xE2\x80\x99x"},
        {u"\\u7", u"\u0007", "\x07"},
        {u"\\u0000", u"\\u0000", "\\u0000"},
        // Not JSON escapes.
        {u"\\a\\v\\'\\?\\x41\\101", u"\\a\\v\\'\\?\\x41\\101", "\\a\\v\\'\\?\\x41\\101"},
        // Damaged at the end.
        {u"\\", u"\\", "\\"},
        {u"\\u", u"\\u", "\\u"},
        {u"\\u00E", u"\u000E", "\x0E"},
        {u"x\\uZ", u"x\\uZ", "x\\uZ"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
        EXPECT_EQ(c.outW, unescapeW(UCS2_UnescapeJSON, c.in));
        // The narrowed copy is the real input here, so new rows must keep their input ASCII.
        EXPECT_EQ(c.outA, unescapeA(UCS2_UnescapeJSONA, std::string(c.in.begin(), c.in.end())));
    }
    EXPECT_EQ(nullptr, UCS2_UnescapeJSON(nullptr));
    EXPECT_EQ(nullptr, UCS2_UnescapeJSONA(nullptr));
}

TEST(UCS2Escape, PercentUnescapeTables) {
    // Exactly two hex digits are needed, so %4 stays, unlike \x4. A doubled percent gives one and
    // the walk goes on behind it: %%41 yields %41, not A.
    struct CaseA {
        std::string in;
        std::string out;
    } const casesA[] = {
        {"100%", "100%"},       {"%4", "%4"},   {"%41%", "A%"}, {"%%", "%"},    {"%%41", "%41"},
        {"a%20b%2dc", "a b-c"}, {"%g1", "%g1"}, {"%4g", "%4g"}, {"%00", "%00"}, {"%", "%"},
        {"%C3%A9", "\xC3\xA9"},
    };
    for (const CaseA &c : casesA) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(c.out, unescapeA(UCS2_PercentUnescapeA, c.in));
    }

    // A unit needs both of its pairs, high byte first, so %41 alone stays as text. In %00%%41 the
    // first pair has no partner and is kept, then %% shrinks to one percent, giving %00%41.
    struct CaseW {
        std::u16string in;
        std::u16string out;
    } const casesW[] = {
        {u"%00%E9", u"\u00E9"},   {u"%20%19", u"\u2019"},  {u"%01%00", u"\u0100"},
        {u"%00%e9x", u"\u00E9x"}, {u"%%", u"%"},           {u"%41", u"%41"},
        {u"%00%00", u"%00%00"},   {u"%00%4", u"%00%4"},    {u"%00%", u"%00%"},
        {u"%00", u"%00"},         {u"%0", u"%0"},          {u"%", u"%"},
        {u"%00x41", u"%00x41"},   {u"%00%%41", u"%00%41"},
    };
    for (const CaseW &c : casesW) {
        SCOPED_TRACE(std::string(c.in.begin(), c.in.end()));
        EXPECT_EQ(c.out, unescapeW(UCS2_PercentUnescape, c.in));
    }
    EXPECT_EQ(nullptr, UCS2_PercentUnescape(nullptr));
    EXPECT_EQ(nullptr, UCS2_PercentUnescapeA(nullptr));
}

// ---------------------------------------------------------------------------
// Round trips

TEST(UCS2Escape, UnescapingTheEscapedTextGivesItBack) {
    // Every unit, in runs that also put each one next to a backslash and a
    // percent sign.
    for (unsigned int first = 1; first < 0x10000; first += 256) {
        std::u16string text;
        for (unsigned int u = first; u < first + 256 && u < 0x10000; ++u) {
            text.push_back((char16_t)u);
            // Odd units are followed by a backslash and even ones by a percent, so the raw text
            // contains lookalikes: m, backslash, n must come back as these three units and not as
            // a line feed.
            text.push_back(u % 2 ? u'\\' : u'%');
        }
        SCOPED_TRACE(first);
        bool bGuard = false;
        const size_t n = text.size();
        std::u16string escaped = runW(UCS2_Escape, text, 2 * n + 1, &bGuard);
        // The escaped text is copied into a new buffer of its own size, so unescaping gets none of
        // the spare room the escape had.
        EXPECT_EQ(text, unescapeW(UCS2_Unescape, escaped));
        escaped = runW(UCS2_EscapeJSON, text, 2 * n + 1, &bGuard);
        EXPECT_EQ(text, unescapeW(UCS2_UnescapeJSON, escaped));
        escaped = runW(UCS2_PercentEscape, text, 6 * n + 1, &bGuard);
        EXPECT_EQ(text, unescapeW(UCS2_PercentUnescape, escaped));
    }
    std::string bytes;
    for (int b = 1; b < 256; ++b) {
        // Covers each byte value but zero, including sequences that are not valid UTF-8, which
        // must pass through unchanged.
        bytes.push_back((char)b);
        bytes.push_back(b % 2 ? '\\' : '%');
    }
    bool bGuard = false;
    EXPECT_EQ(bytes, unescapeA(UCS2_UnescapeJSONA,
                               runA(UCS2_EscapeJSONA, bytes, 2 * bytes.size() + 1, &bGuard)));
    EXPECT_EQ(bytes, unescapeA(UCS2_PercentUnescapeA,
                               runA(UCS2_PercentEscapeA, bytes, 3 * bytes.size() + 1, &bGuard)));
}
