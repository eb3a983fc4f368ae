// Tests of the delimited fields (MapCommon/UCS2Fields.cpp): splitting in
// place with quoting and '=' trimming, joining with quoting, capacities of
// both, invalid arguments, and the round trip, in both widths.
#include "MapCommon/UCS2Fields.h"

#include <gtest/gtest.h>

#include "tests/support/TestText.h"

#include <string>
#include <vector>

namespace {

// Both widths run the same ASCII tables: the 8-bit form gets the text byte
// by byte.
std::string narrow(const std::u16string &text) { return std::string(text.begin(), text.end()); }
std::u16string widen(const std::string &text) {
    std::u16string wide;
    for (char c : text) wide.push_back((unsigned char)c);
    return wide;
}

// What one split gave: its result, count and fields as UTF-16 text (the
// 8-bit fields widened), and the line afterwards.
struct Split {
    int rc = -1;
    int nCount = -1;
    std::vector<std::u16string> fields;
    std::vector<unsigned short> line;
};

Split splitW(const std::u16string &text, unsigned short delimiter, int nCapacity) {
    Split s;
    s.line = TestUnits(text);
    std::vector<unsigned short *> fields(nCapacity > 0 ? nCapacity : 1, nullptr);
    s.rc = UCS2_SplitLine(s.line.data(), delimiter, fields.data(), nCapacity, &s.nCount);
    for (int i = 0; i < s.nCount; ++i) s.fields.push_back(TestText(fields[i]));
    return s;
}

Split splitA(const std::u16string &text, char delimiter, int nCapacity) {
    Split s;
    std::string bytes = narrow(text);
    std::vector<char> line(bytes.begin(), bytes.end());
    line.push_back(0);
    std::vector<char *> fields(nCapacity > 0 ? nCapacity : 1, nullptr);
    s.rc = UCS2_SplitLineA(line.data(), delimiter, fields.data(), nCapacity, &s.nCount);
    for (int i = 0; i < s.nCount; ++i) s.fields.push_back(widen(fields[i]));
    for (char c : line) s.line.push_back((unsigned char)c);
    return s;
}

// Joins fields (null entries where absent[i]) into a buffer of nCapacity
// units followed by guard units; checks that no guard unit was written.
struct Joined {
    int rc = -1;
    int nLength = -1;
    std::u16string text;
    bool bGuardIntact = true;
};

const unsigned short kGuard = 0xEEEE;

Joined joinW(const std::vector<const char16_t *> &fields, unsigned short delimiter, int nCapacity) {
    std::vector<std::vector<unsigned short>> storage;
    std::vector<const unsigned short *> pointers;
    pointers.reserve(1);  // a field array even for no fields
    for (const char16_t *f : fields)
        storage.push_back(f ? TestUnits(f) : std::vector<unsigned short>());
    for (size_t i = 0; i < fields.size(); ++i)
        pointers.push_back(fields[i] ? storage[i].data() : nullptr);
    std::vector<unsigned short> dest((nCapacity > 0 ? nCapacity : 0) + 8, kGuard);
    Joined j;
    j.rc = UCS2_AssembleLine(pointers.data(), (int)pointers.size(), delimiter, dest.data(),
                             nCapacity, &j.nLength);
    for (size_t i = (nCapacity > 0 ? nCapacity : 0); i < dest.size(); ++i) {
        if (dest[i] != kGuard) j.bGuardIntact = false;
    }
    if (nCapacity > 0) j.text = TestText(dest.data());
    return j;
}

Joined joinA(const std::vector<const char16_t *> &fields, char delimiter, int nCapacity) {
    std::vector<std::string> storage;
    std::vector<const char *> pointers;
    pointers.reserve(1);
    for (const char16_t *f : fields) storage.push_back(f ? narrow(f) : std::string());
    for (size_t i = 0; i < fields.size(); ++i)
        pointers.push_back(fields[i] ? storage[i].c_str() : nullptr);
    std::vector<char> dest((nCapacity > 0 ? nCapacity : 0) + 8, (char)0xEE);
    Joined j;
    j.rc = UCS2_AssembleLineA(pointers.data(), (int)pointers.size(), delimiter, dest.data(),
                              nCapacity, &j.nLength);
    for (size_t i = (nCapacity > 0 ? nCapacity : 0); i < dest.size(); ++i) {
        if (dest[i] != (char)0xEE) j.bGuardIntact = false;
    }
    if (nCapacity > 0) j.text = widen(dest.data());
    return j;
}

}  // namespace

// ---------------------------------------------------------------------------
// Splitting

TEST(UCS2Fields, SplitTable) {
    struct Case {
        const char16_t *line;
        char16_t delimiter;
        int nCapacity;
        int rc;
        std::vector<std::u16string> fields;
    } const cases[] = {
        {u"a,b,,c", ',', 8, 1, {u"a", u"b", u"", u"c"}},
        {u"a,", ',', 8, 1, {u"a", u""}},
        {u"", ',', 8, 1, {u""}},
        {u",", ',', 8, 1, {u"", u""}},
        // Quoting: the enclosing quotes go, doubled quotes become one, and
        // the delimiter and line breaks inside are ordinary.
        {u"\"x, y\",z", ',', 8, 1, {u"x, y", u"z"}},
        {u"\"say \"\"hi\"\"\",x", ',', 8, 1, {u"say \"hi\"", u"x"}},
        {u"\"\"", ',', 8, 1, {u""}},
        {u"\"\"\"\"", ',', 8, 1, {u"\""}},
        {u"\"a\nb\",c\r\nd", ',', 8, 1, {u"a\nb", u"c"}},
        // Quotes that do not enclose the whole field stay (pairs collapse).
        {u"\"ab\"cd,e", ',', 8, 1, {u"\"ab\"cd", u"e"}},
        {u"\"a\" ,b", ',', 8, 1, {u"\"a\" ", u"b"}},
        {u"ab\"c,d\"e,f", ',', 8, 1, {u"ab\"c,d\"e", u"f"}},
        {u"x\"a\"\"b\"y", ',', 8, 1, {u"x\"a\"b\"y"}},
        // A quote without a closing quote is an ordinary character.
        {u"\"abc,d", ',', 8, 1, {u"\"abc", u"d"}},
        {u"\"\"\"", ',', 8, 1, {u"\"\"\""}},
        {u"a\"", ',', 8, 1, {u"a\""}},
        // '=' trims white space around the fields, but not inside quotes.
        {u"key = value", '=', 8, 1, {u"key", u"value"}},
        {u"key = value", ',', 8, 1, {u"key = value"}},
        {u"  key=", '=', 8, 1, {u"key", u""}},
        {u"name = \" v \"  ", '=', 8, 1, {u"name", u" v "}},
        {u"\"a b\"  = c", '=', 8, 1, {u"a b", u"c"}},
        // A line break ends the line, also for the white-space skip of '='.
        {u"a,b\r\nc", ',', 8, 1, {u"a", u"b"}},
        {u"a\nb", ',', 8, 1, {u"a"}},
        {u"k=\nnext=1", '=', 8, 1, {u"k", u""}},
        {u"k= \r x", '=', 8, 1, {u"k", u""}},
        // Capacity.
        {u"a,b,c", ',', 2, 0, {u"a", u"b"}},
        {u"a,b", ',', 2, 1, {u"a", u"b"}},
        {u"a,b,", ',', 2, 0, {u"a", u"b"}},
        {u"\"x,y\",z", ',', 1, 0, {u"x,y"}},
        // Invalid arguments: no field at all.
        {u"a,b", '"', 8, 0, {}},
        {u"a,b", '\r', 8, 0, {}},
        {u"a,b", '\n', 8, 0, {}},
        {u"a,b", 0, 8, 0, {}},
        {u"a,b", ',', 0, 0, {}},
        {u"a,b", ',', -1, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.line) + " / " + std::string(1, (char)c.delimiter));
        Split w = splitW(c.line, c.delimiter, c.nCapacity);
        EXPECT_EQ(c.rc, w.rc);
        EXPECT_EQ(c.fields, w.fields);
        Split a = splitA(c.line, (char)c.delimiter, c.nCapacity);
        EXPECT_EQ(c.rc, a.rc);
        EXPECT_EQ(c.fields, a.fields);
    }
}

TEST(UCS2Fields, SplitLeavesUnusedTextAsItWas) {
    // Out of capacity: the first fields are terminated, the rest untouched.
    Split s = splitW(u"a,b,\"c\"\"d\"", ',', 2);
    EXPECT_EQ(0, s.rc);
    EXPECT_EQ(2, s.nCount);
    EXPECT_EQ(u"\"c\"\"d\"", TestText(s.line.data() + 4));

    // Invalid arguments never touch the line.
    Split bad = splitW(u"a,b", '"', 4);
    EXPECT_EQ(u"a,b", TestText(bad.line.data()));
    EXPECT_EQ(0, bad.nCount);

    // Nulls.
    unsigned short *fields[2];
    char *fieldsA[2];
    int nCount = -1;
    EXPECT_EQ(0, UCS2_SplitLine(nullptr, ',', fields, 2, &nCount));
    EXPECT_EQ(0, nCount);
    auto line = TestUnits(u"a");
    EXPECT_EQ(0, UCS2_SplitLine(line.data(), ',', nullptr, 2, &nCount));
    EXPECT_EQ(0, UCS2_SplitLineA(nullptr, ',', fieldsA, 2, &nCount));
    // The count is optional.
    EXPECT_EQ(1, UCS2_SplitLine(line.data(), ',', fields, 2, nullptr));
}

TEST(UCS2Fields, WhiteSpaceFollowsEachWidth) {
    // No-break space is white space in UTF-16; the byte 0xA0 is not in the
    // "C" locale.
    Split w = splitW(u"\u00A0k\u00A0=\u00A0v\u00A0", '=', 4);
    EXPECT_EQ((std::vector<std::u16string>{u"k", u"v"}), w.fields);

    char line[] = "\xA0k=v\xA0";
    char *fields[4];
    int nCount = 0;
    EXPECT_EQ(1, UCS2_SplitLineA(line, '=', fields, 4, &nCount));
    ASSERT_EQ(2, nCount);
    EXPECT_STREQ("\xA0k", fields[0]);
    EXPECT_STREQ("v\xA0", fields[1]);
}

// ---------------------------------------------------------------------------
// Joining

TEST(UCS2Fields, JoinTable) {
    struct Case {
        std::vector<const char16_t *> fields;
        char16_t delimiter;
        int nCapacity;
        int rc;
        const char16_t *text;
    } const cases[] = {
        {{u"a", nullptr, u"b,c"}, ',', 32, 1, u"a,\"b,c\""},
        {{u" x"}, ',', 32, 1, u"\" x\""},
        {{u"x\t"}, ',', 32, 1, u"\"x\t\""},
        {{u"\""}, ',', 32, 1, u"\"\"\"\""},
        {{u"say \"hi\""}, ',', 32, 1, u"\"say \"\"hi\"\"\""},
        {{u"a\nb", u"c\rd"}, ',', 32, 1, u"\"a\nb\",\"c\rd\""},
        {{u"a;b", u"c,d"}, ';', 32, 1, u"\"a;b\";c,d"},
        {{u"", u"", u""}, ',', 32, 1, u",,"},
        {{nullptr, u"a"}, ',', 32, 1, u"a"},
        {{nullptr}, ',', 32, 1, u""},
        {{}, ',', 32, 1, u""},
        // Room: every unit, the terminator included, within the capacity.
        {{u"ab", u"c"}, ',', 4, 0, u""},
        {{u"ab", u"c"}, ',', 5, 1, u"ab,c"},
        {{u"\""}, ',', 4, 0, u""},
        {{u"\""}, ',', 5, 1, u"\"\"\"\""},
        {{}, ',', 1, 1, u""},
        // Invalid arguments.
        {{u"a"}, '"', 32, 0, u""},
        {{u"a"}, '\r', 32, 0, u""},
        {{u"a"}, '\n', 32, 0, u""},
        {{u"a"}, 0, 32, 0, u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(narrow(c.text) + " capacity " + std::to_string(c.nCapacity));
        Joined w = joinW(c.fields, c.delimiter, c.nCapacity);
        EXPECT_EQ(c.rc, w.rc);
        EXPECT_EQ(c.text, w.text);
        EXPECT_EQ(c.rc ? (int)std::u16string(c.text).size() : 0, w.nLength);
        EXPECT_TRUE(w.bGuardIntact);
        Joined a = joinA(c.fields, (char)c.delimiter, c.nCapacity);
        EXPECT_EQ(c.rc, a.rc);
        EXPECT_EQ(c.text, a.text);
        EXPECT_EQ(w.nLength, a.nLength);
        EXPECT_TRUE(a.bGuardIntact);
    }
}

TEST(UCS2Fields, JoinNeverWritesPastItsCapacity) {
    // Every capacity from none to more than enough: success exactly when the
    // line and its terminator fit, and nothing written beyond the capacity.
    const std::vector<const char16_t *> fields = {u"a\"b", nullptr, u" c ", u"d,e", u""};
    const std::u16string full = u"\"a\"\"b\",\" c \",\"d,e\",";
    for (int nCapacity = -1; nCapacity <= (int)full.size() + 3; ++nCapacity) {
        SCOPED_TRACE(nCapacity);
        Joined w = joinW(fields, ',', nCapacity);
        EXPECT_TRUE(w.bGuardIntact);
        const bool bFits = nCapacity > (int)full.size();
        EXPECT_EQ(bFits ? 1 : 0, w.rc);
        if (nCapacity > 0) {
            EXPECT_EQ(bFits ? full : u"", w.text);
        }
        Joined a = joinA(fields, ',', nCapacity);
        EXPECT_TRUE(a.bGuardIntact);
        EXPECT_EQ(w.rc, a.rc);
    }

    // Capacity 0 and null arguments leave the destination alone.
    unsigned short dest[2] = {kGuard, kGuard};
    const unsigned short *none[1] = {nullptr};
    int nLength = -1;
    EXPECT_EQ(0, UCS2_AssembleLine(none, 1, ',', dest, 0, &nLength));
    EXPECT_EQ(kGuard, dest[0]);
    EXPECT_EQ(0, nLength);
    EXPECT_EQ(0, UCS2_AssembleLine(nullptr, 1, ',', dest, 2, &nLength));
    EXPECT_EQ(0, UCS2_AssembleLine(none, 1, ',', nullptr, 2, &nLength));
    EXPECT_EQ(0, UCS2_AssembleLineA(nullptr, 1, ',', nullptr, 2, nullptr));
}

// ---------------------------------------------------------------------------
// Round trip

TEST(UCS2Fields, JoinThenSplitGivesTheFieldsBack) {
    const std::vector<const char16_t *> fields = {
        u"plain",       u"",          u"with,comma", u"with;semicolon",
        u"with|bar",    u"with\ttab", u" lead",      u"trail ",
        u"\"",          u"\"\"",      u"\"quoted\"", u"a\"b",
        u"line\nbreak", u"cr\rhere",  u"x=y",        u" = ",
        u"\"\" \"",     u"end\"",     u"\u00A0nbsp", u"\u00E9t\u00E9"};
    for (char16_t delimiter : {u',', u';', u'|', u'\t', u'='}) {
        SCOPED_TRACE((int)delimiter);
        Joined w = joinW(fields, delimiter, 1024);
        ASSERT_EQ(1, w.rc);
        Split back = splitW(w.text, delimiter, 64);
        EXPECT_EQ(1, back.rc);
        ASSERT_EQ(fields.size(), back.fields.size());
        for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i], back.fields[i]);

        // The 8-bit form, on the fields that are 8-bit text.
        std::vector<const char16_t *> ascii;
        for (const char16_t *f : fields) {
            bool bAscii = true;
            for (const char16_t *p = f; *p; ++p) bAscii = bAscii && *p < 0x80;
            if (bAscii) ascii.push_back(f);
        }
        Joined a = joinA(ascii, (char)delimiter, 1024);
        ASSERT_EQ(1, a.rc);
        Split backA = splitA(a.text, (char)delimiter, 64);
        ASSERT_EQ(ascii.size(), backA.fields.size());
        for (size_t i = 0; i < ascii.size(); ++i) EXPECT_EQ(ascii[i], backA.fields[i]);
    }
}
