// Tests of the delimited-text lines (MapCommon/XSV.cpp): building lines
// from text, numbers and other makers in both widths, the room of quoted
// fields at every fill level, failed adds, parsing and the typed accessors,
// the "C" locale, copies and exhausted memory.
#include "MapCommon/XSV.h"

#include <gtest/gtest.h>

#include "tests/support/TestLocale.h"
#include "tests/support/TestNoMemory.h"
#include "tests/support/TestText.h"

#include <locale.h>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Checks the char and UTF-16 forms of a delimited-line maker and its parser against literal
// expected text. A maker gathers fields one at a time into a single line, adding delimiters and
// quotes itself; a parser splits such a line, and its accessors read a field by index and report
// success through an optional flag. Each test builds its own makers and parsers, so the tests can
// run in any order. Those that switch the thread's locale or exhaust memory put it back before
// checking results. The closing tests join the two halves by parsing what makers wrote, then check
// that copies outlive their source.
typedef XSVMaker<char> MakerA;
typedef XSVMaker<unsigned short> MakerW;
typedef XSVParser<char> ParserA;
typedef XSVParser<unsigned short> ParserW;

namespace {

// Returns a string object so that expectations compare characters, not addresses; a null line
// becomes "(null)" and shows up as a plain mismatch. A UTF-16 maker can be passed directly because
// it converts to its line pointer.
std::u16string text(const unsigned short *p) { return p ? TestText(p) : u"(null)"; }
std::string text(const char *p) { return p ? std::string(p) : "(null)"; }

typedef TestWide W;

}  // namespace

// ---------------------------------------------------------------------------
// Making lines

TEST(XSV, MakerQuotesFieldsAsNeeded) {
    MakerA a;
    EXPECT_EQ(nullptr, a.getXsvStr());  // no line before the first field
    EXPECT_TRUE(a.add("a"));
    EXPECT_TRUE(a.add("b,c"));
    EXPECT_TRUE(a.add(5));
    EXPECT_EQ("a,\"b,c\",5", text(a.getXsvStr()));

    MakerW w;
    w.add(W(u"a"));
    w += W(u"b,c");
    w += 5;
    EXPECT_EQ(u"a,\"b,c\",5", text(w));

    MakerA quoting;
    quoting += " lead";
    quoting += "say \"hi\"";
    quoting += "line\nbreak";
    quoting += "";
    // A leading space, a quote and a line break each force quoting, and inner quotes are doubled.
    // The empty field stays unquoted, so only its delimiter shows, as the trailing comma.
    EXPECT_EQ("\" lead\",\"say \"\"hi\"\"\",\"line\nbreak\",", text(quoting.getXsvStr()));

    // Verbatim text goes in as it is.
    MakerA verbatim(';');
    verbatim.add("x;y", true);
    verbatim.add("x;y", false);
    // The same text twice: verbatim, its semicolon is left bare and would split on parsing; as an
    // ordinary field it is quoted because it holds this maker's delimiter.
    EXPECT_EQ("x;y;\"x;y\"", text(verbatim.getXsvStr()));
    EXPECT_EQ(';', verbatim.delimiter());

    // A null text adds nothing.
    EXPECT_FALSE(verbatim.add((const char *)nullptr));
    // Not even a delimiter may be left behind by the refused add.
    EXPECT_EQ("x;y;\"x;y\"", text(verbatim.getXsvStr()));
}

TEST(XSV, MakerFormatsNumbersAndBooleans) {
    MakerA a;
    a.add(true);
    a.add(2.5);
    EXPECT_EQ("true,2.500000", text(a.getXsvStr()));

    MakerW w;
    w += -3;
    w += 7u;
    // The UTF-16 maker's character type is also unsigned short, so this guards against a number
    // being added as a character: 65535 must come out as five digits.
    w += (unsigned short)65535;
    w += (unsigned char)255;
    w += 1.5f;
    w += false;
    w.addBool(true);
    EXPECT_EQ(u"-3,7,65535,255,1.500000,false,true", text(w));
}

TEST(XSV, NumbersIgnoreTheThreadLocale) {
    const char *szName = TestForeignLocaleName();
    if (szName == nullptr) GTEST_SKIP() << "no comma-decimal locale installed";
    locale_t foreign = newlocale(LC_ALL_MASK, szName, (locale_t)0);
    ASSERT_NE((locale_t)0, foreign);
    // Only the calling thread changes locale. Under a comma-decimal locale a plain printf would
    // give "2,500000", and strtod would stop at the point in "2.5".
    locale_t previous = uselocale(foreign);

    MakerA a;
    a.add(2.5);
    a.addFormat("%.1f", 0.5);
    ParserA p;
    p.parse("2.5,1e2");
    bool ok = false;
    double value = p.doubleAt(0, &ok);
    float f = p.floatAt(1, nullptr);

    // The results are already held in locals, so the locale goes back before any check runs. It
    // must also happen before freelocale, since a locale still in use must not be freed.
    uselocale(previous);
    freelocale(foreign);
    EXPECT_EQ("2.500000,0.5", text(a.getXsvStr()));
    EXPECT_TRUE(ok);
    EXPECT_EQ(2.5, value);
    EXPECT_EQ(100.0f, f);
}

TEST(XSV, MakerConvertsTextOfTheOtherWidth) {
    // UTF-16 to UTF-8 and back, surrogate pairs as four bytes; the verbatim
    // flag does not apply to converted text.
    MakerA a;
    a.add(W(u"\u00E9"), true);
    a.add(W(u"x,\U0001F600"), true);
    EXPECT_EQ("\xC3\xA9,\"x,\xF0\x9F\x98\x80\"", text(a.getXsvStr()));

    MakerW w;
    w.add("\xC3\xA9", true);
    w += "a,\xF0\x9F\x98\x80";
    EXPECT_EQ(u"\u00E9,\"a,\U0001F600\"", text(w));
}

TEST(XSV, MakerFormats) {
    MakerA a;
    EXPECT_TRUE(a.addFormat("%d-%s", 3, "x,y"));
    W e(u"\u00E9"), quote(u"\u2019");
    // The cast is needed because variadic arguments get no conversion to the expected type: the
    // object itself would be passed instead of its text pointer.
    EXPECT_TRUE(a.addFormat(W(u"%ls|%d"), (const unsigned short *)e, 4));
    // Quoting is applied to the formatted result as a whole, so the comma that came in through %s
    // puts quotes round all of "3-x,y".
    EXPECT_EQ("\"3-x,y\",\xC3\xA9|4", text(a.getXsvStr()));

    MakerW w;
    EXPECT_TRUE(w.addFormat("%05u", 42u));
    EXPECT_TRUE(w.addFormat(W(u"%s!"), (const unsigned short *)quote));
    EXPECT_EQ(u"00042,\u2019!", text(w));

    // A null or failing format adds nothing.
    EXPECT_FALSE(w.addFormat((const char *)nullptr));
    EXPECT_FALSE(w.addFormat("abc%q"));
    EXPECT_FALSE(w.addFormat(W(u"%s"), (const unsigned short *)nullptr));
    // The "abc" before the bad conversion must not appear either: a failing format drops its whole
    // field.
    EXPECT_EQ(u"00042,\u2019!", text(w));
}

TEST(XSV, MakerAddsAnotherMakersLineAsOneField) {
    MakerA inner;
    inner += "a";
    inner += "b";
    MakerA outer;
    outer += "x";
    outer += inner;
    EXPECT_EQ("x,\"a,b\"", text(outer.getXsvStr()));

    // The maker's own line, which moves as the buffer grows.
    outer.addXSV(outer);
    // The old line x,"a,b" becomes one field: each of its quotes is doubled and a new pair goes
    // round it, giving "x,""a,b""".
    EXPECT_EQ("x,\"a,b\",\"x,\"\"a,b\"\"\"", text(outer.getXsvStr()));
    MakerA big;
    big.add(std::string(1020, 'q').c_str(), true);
    // Skipping 500 of the 1020 characters leaves 520 to add, so the line becomes 1020 + 1 + 520 =
    // 1541 characters. The source pointer refers to the very buffer that has to grow, so its text
    // must survive the move.
    big.add(big.getXsvStr() + 500, false);  // text inside the line, which must grow
    EXPECT_EQ(std::string(1020, 'q') + "," + std::string(520, 'q'), text(big.getXsvStr()));

    // An empty maker has no line: nothing is added.
    MakerA empty;
    EXPECT_FALSE(outer.addXSV(empty));
}

TEST(XSV, EmptyFirstFieldKeepsItsPlace) {
    MakerA a;
    // The line is still empty after this add, so its length cannot tell whether a field exists.
    // The maker has to remember it, or "b" would be written without its delimiter.
    a += "";
    a += "b";
    EXPECT_EQ(",b", text(a.getXsvStr()));
    ParserA p;
    EXPECT_EQ(2, p.parse(a.getXsvStr()));
    EXPECT_EQ("", text(p.strAt(0)));

    MakerW w;
    w += W(u"");
    w += W(u"");
    EXPECT_EQ(u",", text(w));
}

TEST(XSV, ClearKeepsOrReleasesTheBuffer) {
    MakerA a;
    a += "x";
    const char *buffer = a.getXsvStr();
    a.clear(false);
    // An equal address shows that the buffer was kept; only its content is emptied.
    EXPECT_EQ(buffer, a.getXsvStr());
    EXPECT_EQ("", text(a.getXsvStr()));
    a += "y";  // the first field again: no delimiter
    EXPECT_EQ("y", text(a.getXsvStr()));
    a.clear(true);
    EXPECT_EQ(nullptr, a.getXsvStr());
    a += "z";
    EXPECT_EQ("z", text(a.getXsvStr()));
}

TEST(XSV, QuotedFieldFitsAtEveryFillLevel) {
    // A field made only of quotes doubles and gains a pair: it must fit
    // whatever room the buffer has left.
    for (int nQuotes = 1; nQuotes <= 5; ++nQuotes) {
        // A prefix of length 0 is still a field, which is why the expected line starts with a
        // comma even then.
        for (int nPrefix = 0; nPrefix <= 1100; ++nPrefix) {
            std::string prefix(nPrefix, 'p');
            std::string quotes(nQuotes, '"');
            // A new maker for each length keeps a buffer grown in an earlier round from hiding a
            // shortage of room.
            MakerA a;
            a.add(prefix.c_str(), true);
            ASSERT_TRUE(a.add(quotes.c_str()));
            // Five quotes need the most room here: a delimiter, ten doubled quotes and the
            // enclosing pair, 13 characters in all.
            ASSERT_EQ(prefix + ",\"" + std::string(2 * nQuotes, '"') + "\"", text(a.getXsvStr()))
                << nQuotes << " quotes after " << nPrefix;

            std::u16string prefixW(nPrefix, u'p');
            MakerW w;
            w.add(W(prefixW), true);
            ASSERT_TRUE(w.add(W(std::u16string(nQuotes, u'"'))));
            ASSERT_EQ(prefixW + u",\"" + std::u16string(2 * nQuotes, u'"') + u"\"", text(w));
        }
    }
}

TEST(XSV, FailedAddLeavesTheLineAsItWas) {
    // The quoted form cannot be written with a double quote as delimiter.
    MakerA a;
    a += "a";
    a += "b";
    // The change affects later adds only; the comma already in the line stays.
    a.setDelimiter('"');
    EXPECT_FALSE(a.add("c"));
    EXPECT_EQ("a,b", text(a.getXsvStr()));
    a.setDelimiter(',');
    a += "c";
    // A single comma before "c" shows that the refused add left no delimiter behind.
    EXPECT_EQ("a,b,c", text(a.getXsvStr()));
}

TEST(XSV, ExhaustedMemoryAddsAndParsesNothing) {
    TEST_SKIP_WITHOUT_NO_MEMORY();
    MakerA a;
    a.add("x", true);
    const char *before = a.getXsvStr();
    const std::string big(2000, 'b');
    ParserW p;
    ASSERT_EQ(2, p.parse(W(u"a,b")));
    const W y(u"y"), commas(std::u16string(600, u','));  // built before memory runs out
    // Results go into plain variables and are checked after the block, since the test framework
    // may itself need memory to report a failure.
    bool bAdded, bAddedNumber, bAddedWide;
    int nFields, nWide;
    {
        TestNoMemory noMemory;
        bAdded = a.add(big.c_str());
        // A one-digit number must be refused too, not only the text that is too large for the
        // buffer.
        bAddedNumber = a.add(3);
        bAddedWide = a.add(y);
        nFields = p.parse(commas);
        nWide = p.parse("a");
    }
    EXPECT_FALSE(bAdded);
    EXPECT_FALSE(bAddedNumber);
    EXPECT_FALSE(bAddedWide);
    EXPECT_EQ(before, a.getXsvStr());
    EXPECT_EQ("x", text(a.getXsvStr()));
    EXPECT_EQ(0, nFields);
    EXPECT_EQ(0, nWide);
    // The two fields from the earlier successful parse are gone as well: a failed parse leaves the
    // parser empty, not holding old data.
    EXPECT_EQ(0, p.itemCount());
    EXPECT_EQ(nullptr, p.strAt(0));

    // With memory back, the same calls succeed.
    EXPECT_TRUE(a.add(big.c_str()));
    // 600 commas separate 601 empty fields.
    EXPECT_EQ(601, p.parse(commas));
}

// ---------------------------------------------------------------------------
// Parsing

TEST(XSV, ParserSplitsAndReadsFields) {
    ParserA p;
    EXPECT_EQ(3, p.parse("a,\"b,c\",5"));
    EXPECT_EQ(3, p.itemCount());
    EXPECT_EQ("a", text(p.strAt(0)));
    EXPECT_EQ("b,c", text(p[1]));
    EXPECT_EQ(nullptr, p.strAt(3));
    EXPECT_EQ(nullptr, p.strAt(-1));
    bool ok = false;
    EXPECT_EQ(5, p.intAt(2, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(0, p.intAt(0, &ok));
    EXPECT_FALSE(ok);
    // Set to true first, so the check below passes only if the accessor writes false for an index
    // past the end.
    ok = true;
    EXPECT_EQ(0, p.intAt(3, &ok));
    EXPECT_FALSE(ok);

    ParserW bar('|');
    EXPECT_EQ(3, bar.parse(W(u"x|y|z")));
    EXPECT_EQ(u"z", text(bar.strAt(2)));
    EXPECT_EQ('|', bar.delimiter());

    // Line breaks end the line; a null line has no fields.
    EXPECT_EQ(2, p.parse("a,b\r\nc,d"));
    EXPECT_EQ(0, p.parse((const char *)nullptr));
    EXPECT_EQ(nullptr, p.strAt(0));
    // A delimiter that cannot split gives no fields.
    p.setDelimiter('"');
    EXPECT_EQ(0, p.parse("a,b"));
}

TEST(XSV, ParserGrowsAndReusesItsBuffers) {
    ParserA p;
    std::string line;
    // Each number is followed by a comma, so 0 to 999 fill the fields with the same index and the
    // long run of z becomes field 1000.
    for (int i = 0; i < 1000; ++i) line += std::to_string(i) + ",";
    line += std::string(5000, 'z');
    EXPECT_EQ(1001, p.parse(line.c_str()));
    EXPECT_EQ(999, p.intAt(999));
    EXPECT_EQ(std::string(5000, 'z'), text(p.strAt(1000)));
    EXPECT_EQ(2, p.parse("q,r"));
    EXPECT_EQ("r", text(p.strAt(1)));
    // The previous line had a field 2; after the shorter parse it must no longer be reachable.
    EXPECT_EQ(nullptr, p.strAt(2));
}

TEST(XSV, ParserConvertsTextOfTheOtherWidth) {
    ParserW w;
    EXPECT_EQ(2, w.parse("\xC3\xA9,\"\xF0\x9F\x98\x80,x\""));
    EXPECT_EQ(u"\u00E9", text(w.strAt(0)));
    EXPECT_EQ(u"\U0001F600,x", text(w.strAt(1)));

    ParserA a;
    EXPECT_EQ(2, a.parse(W(u"\u00E9,\U0001F600")));
    EXPECT_EQ("\xC3\xA9", text(a.strAt(0)));
    EXPECT_EQ("\xF0\x9F\x98\x80", text(a.strAt(1)));
    EXPECT_EQ(0, a.parse((const unsigned short *)nullptr));
}

TEST(XSV, TypedAccessors) {
    // One table for both widths: the field, and what each accessor reads.
    struct Case {
        const char *field;
        // Values above the int range stop at 2147483647 and report failure, as for "2147483648".
        int nInt;
        bool bIntOk;
        // Negative text wraps modulo 2^32 and still succeeds: -12 gives 4294967296 - 12 =
        // 0xFFFFFFF4. Text above 4294967295 stops at that value and fails.
        unsigned int nULong;
        bool bULongOk;
        // The low 8 bits of the unsigned value: 300 = 256 + 44 gives 44. Cutting off the high bits
        // is no failure; success follows bULongOk, for ushort too.
        unsigned char byte;
        unsigned short ushort;
    } const cases[] = {
        {"5", 5, true, 5, true, 5, 5},
        {"  -12xyz", -12, true, 0xFFFFFFF4u, true, 0xF4, 0xFFF4},
        {"2147483647", 2147483647, true, 2147483647u, true, 0xFF, 0xFFFF},
        {"2147483648", 2147483647, false, 2147483648u, true, 0, 0},
        {"-2147483648", -2147483647 - 1, true, 2147483648u, true, 0, 0},
        {"4294967295", 2147483647, false, 4294967295u, true, 0xFF, 0xFFFF},
        {"4294967296", 2147483647, false, 0xFFFFFFFFu, false, 0xFF, 0xFFFF},
        {"-1", -1, true, 0xFFFFFFFFu, true, 0xFF, 0xFFFF},
        {"300", 300, true, 300, true, 44, 300},
        {"65536", 65536, true, 65536, true, 0, 0},
        {"abc", 0, false, 0, false, 0, 0},
        {"", 0, false, 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        // The quotes make an explicit field of each row, the empty one included.
        std::string line = std::string("\"") + c.field + "\"";
        ParserA a;
        ParserW w;
        ASSERT_EQ(1, a.parse(line.c_str()));
        ASSERT_EQ(1, w.parse(line.c_str()));
        for (int width = 0; width < 2; ++width) {
            // Starts as the opposite of the expected answer, so an accessor that leaves the flag
            // untouched is caught.
            bool ok = !c.bIntOk;
            EXPECT_EQ(c.nInt, width ? w.intAt(0, &ok) : a.intAt(0, &ok));
            EXPECT_EQ(c.bIntOk, ok);
            ok = !c.bULongOk;
            EXPECT_EQ(c.nULong, width ? w.ulongAt(0, &ok) : a.ulongAt(0, &ok));
            EXPECT_EQ(c.bULongOk, ok);
            EXPECT_EQ(c.byte, width ? w.byteAt(0, &ok) : a.byteAt(0, &ok));
            EXPECT_EQ(c.bULongOk, ok);
            EXPECT_EQ(c.ushort, width ? w.ushortAt(0, &ok) : a.ushortAt(0, &ok));
            EXPECT_EQ(c.bULongOk, ok);
        }
    }

    ParserA a;
    a.parse("2.5,1e50,1e-50,x,1e400");
    bool ok = false;
    EXPECT_EQ(2.5f, a.floatAt(0, &ok));
    EXPECT_TRUE(ok);
    a.floatAt(1, &ok);
    EXPECT_FALSE(ok);  // out of float range
    EXPECT_EQ(1e50, a.doubleAt(1, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(0.0, a.doubleAt(3, &ok));
    EXPECT_FALSE(ok);
    // 1e400 is beyond the range of a double, whereas 1e50 above is too large only for a float.
    a.doubleAt(4, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(0.0, a.doubleAt(5, &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(1, a.intAt(1, nullptr));  // "1e50": the digits before the 'e'; ok is optional
}

TEST(XSV, BooleanFields) {
    // Case and leading spaces do not matter, text after "true" is ignored, and a nonzero number is
    // true. Unknown words differ: "yes" reports failure, while "truth" reads as false with
    // success.
    struct Case {
        const char16_t *field;
        bool bValue;
        bool bOk;
    } const cases[] = {
        {u"TRUE", true, true},   {u"1", true, true},      {u"0", false, true},
        {u"false", false, true}, {u"yes", false, false},  {u"  tRuE!", true, true},
        {u" 12", true, true},    {u"truth", false, true}, {u"", false, false},
    };
    for (const Case &c : cases) {
        std::u16string field(c.field);
        SCOPED_TRACE(std::string(field.begin(), field.end()));
        ParserW w;
        ASSERT_EQ(1, w.parse(W(u"\"" + field + u"\"")));
        ParserA a;
        ASSERT_EQ(1, a.parse(W(u"\"" + field + u"\"")));
        bool ok = !c.bOk;
        EXPECT_EQ(c.bValue, a.boolAt(0, &ok));
        EXPECT_EQ(c.bOk, ok);
        if (field.empty()) continue;  // the UTF-16 parser answers ok for no number length
        ok = !c.bOk;
        EXPECT_EQ(c.bValue, w.boolAt(0, &ok));
        EXPECT_EQ(c.bOk, ok);
    }
    bool ok = false;
    ParserW w;
    // The leading comma makes field 0 empty. The UTF-16 parser reads it as false with success,
    // unlike the char parser in the loop above; index 2 is past the two fields and fails.
    w.parse(W(u",x"));
    EXPECT_FALSE(w.boolAt(0, &ok));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(w.boolAt(2, &ok));
    EXPECT_FALSE(ok);
}

TEST(XSV, Utf16FieldsConvertOnlyAsNumberText) {
    ParserW w;
    // 40 digits: too long to be a number; 63 units is the limit of the long
    // accessors, 31 of the others.
    std::u16string digits40(40, u'1');
    // Exactly 63 units, worth 10^62: ushortAt refuses it by length, while ulongAt accepts the
    // length and then fails on range. The "0.5" field is also 3 + 60 = 63 units, so doubleAt still
    // reads it.
    std::u16string digits63 = u"1" + std::u16string(62, u'0');
    w.parse(
        W(digits40 + u"," + digits63 + u",0.5" + std::u16string(60, u'0') + u",\u0131,5\u2030"));
    bool ok = true;
    EXPECT_EQ(0, w.intAt(0, &ok));
    EXPECT_FALSE(ok);
    ok = true;
    EXPECT_EQ(0u, w.ushortAt(1, &ok));
    EXPECT_FALSE(ok);
    w.ulongAt(1, &ok);  // read, but beyond 32 bits
    EXPECT_FALSE(ok);
    EXPECT_EQ(0.5, w.doubleAt(2, &ok));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(w.boolAt(0, &ok));
    EXPECT_TRUE(ok);
    // A non-ASCII unit is never a digit, whatever its low byte (U+0131 and
    // U+2030 end in 0x31 and 0x30).
    EXPECT_EQ(0, w.intAt(3, &ok));
    EXPECT_FALSE(ok);
    // Reading stops at U+2030. Were the unit cut to its low byte 0x30, a '0', the result would be
    // 50.
    EXPECT_EQ(5, w.intAt(4, &ok));
    EXPECT_TRUE(ok);
}

TEST(XSV, ScanfAt) {
    ParserA a;
    a.parse("12 ab,3.5");
    int n = 0;
    char word[8] = {0};
    // The result is the number of conversions stored. The width 7 leaves room for the terminator
    // in the 8-byte buffer.
    EXPECT_EQ(2, a.scanfAt(0, "%d %7s", &n, word));
    EXPECT_EQ(12, n);
    EXPECT_STREQ("ab", word);
    double d = 0;
    EXPECT_EQ(1, a.scanfAt(1, W(u"%lf"), &d));
    EXPECT_EQ(3.5, d);
    // Nothing for an index outside the fields or a null format.
    n = -1;
    EXPECT_EQ(0, a.scanfAt(2, "%d", &n));
    EXPECT_EQ(0, a.scanfAt(0, (const char *)nullptr));
    EXPECT_EQ(-1, n);

    ParserW w;
    w.parse(W(u"\u00E9t\u00E9 7"));
    char utf8[16] = {0};
    // Even from a UTF-16 field, %s stores UTF-8 in a char buffer; the word takes 5 bytes here. The
    // last literal in the format finds nothing to match after the 7, which does not lower the
    // count of 2.
    EXPECT_EQ(2, w.scanfAt(0, W(u"%15s %d\u00E9"), utf8, &n));
    EXPECT_STREQ("\xC3\xA9t\xC3\xA9", utf8);
    EXPECT_EQ(7, n);
}

TEST(XSV, MakerThenParserGivesTheFieldsBack) {
    const std::vector<std::u16string> fields = {
        u"plain",        u"",           u"a,b",        u" lead",
        u"trail ",       u"\"",         u"say \"hi\"", u"line\nbreak",
        u"\u00E9\u2019", u"\U0001F600", u"|",          u"\"\"\"\""};
    // Which fields need quotes depends on the delimiter: "a,b" only needs them for its comma under
    // ',', and "|" only under '|'.
    for (char16_t delimiter : {u',', u'|', u'\t'}) {
        MakerW w(delimiter);
        MakerA a((char)delimiter);
        for (const std::u16string &f : fields) {
            w += W(f);
            a += W(f);  // converted to UTF-8
        }
        ParserW pw(delimiter);
        ParserA pa((char)delimiter);
        // The counts are asserted because the loop below indexes the parsers by the original list.
        ASSERT_EQ((int)fields.size(), pw.parse(w));
        ASSERT_EQ((int)fields.size(), pa.parse(a.getXsvStr()));
        // The contents of the UTF-8 line are checked through this parser, so one comparison covers
        // the conversion in both directions.
        ParserW fromA(delimiter);
        ASSERT_EQ((int)fields.size(), fromA.parse(a.getXsvStr()));  // UTF-8 back to UTF-16
        for (size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i], text(pw.strAt((int)i)));
            EXPECT_EQ(fields[i], text(fromA.strAt((int)i)));
        }
    }
}

TEST(XSV, CopiesAreIndependent) {
    // Allocated on the heap so that the source can be destroyed before its copy is used; a copy
    // sharing the buffer would then read freed memory.
    MakerA *m = new MakerA('|');
    *m += "a";
    *m += "b c";
    MakerA copy(*m);
    delete m;
    copy += "d";
    // The '|' before "d" shows that the delimiter is copied along with the line.
    EXPECT_EQ("a|b c|d", text(copy.getXsvStr()));
    MakerA assigned;
    assigned = copy;
    // Releases the buffer of the assignment's source; the assigned maker must still hold its own
    // line.
    copy.clear(true);
    EXPECT_EQ("a|b c|d", text(assigned.getXsvStr()));

    ParserW *p = new ParserW;
    p->parse(W(u"x,\"y,z\""));
    ParserW parserCopy(*p);
    delete p;
    EXPECT_EQ(2, parserCopy.itemCount());
    EXPECT_EQ(u"y,z", text(parserCopy.strAt(1)));
    ParserW parserAssigned;
    parserAssigned = parserCopy;
    // Parsing again replaces the source's fields, while the assigned parser must go on returning
    // the old ones.
    parserCopy.parse(W(u"q"));
    EXPECT_EQ(u"x", text(parserAssigned.strAt(0)));
}
