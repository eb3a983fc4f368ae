// The word-list reader: what it accepts, and every kind of damage refused
// at its place with the entries left as they were.
#include "tools/WordFreqJson.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TestChild.h"
#include "tests/support/TestText.h"

namespace {

// Returns the parser's own result, 1 for an accepted list and 0 for a refused one;
// WordFreqJson_ReadFile uses the opposite sense, with 0 for success.
int parse(const std::u16string &text, std::vector<WordFreqEntry> &entries, size_t *errorOffset) {
    // char16_t and unsigned short are distinct types, so the units are copied rather than the
    // pointer cast. The length is passed on explicitly, and empty text arrives as length 0.
    std::vector<unsigned short> units(text.begin(), text.end());
    return WordFreqJson_Parse(units.data(), units.size(), entries, errorOffset);
}

// Flattens the list to one string, each entry as word, equals sign, count and a space, so a single
// comparison checks order, words and counts.
std::string describe(const std::vector<WordFreqEntry> &entries) {
    std::string out;
    for (const WordFreqEntry &e : entries) {
        std::u16string word = TestText(e.word);
        for (char16_t u : word) out += u < 0x80 ? static_cast<char>(u) : '?';
        out += "=" + std::to_string(e.count) + " ";
    }
    return out;
}

}  // namespace

TEST(WordFreqJson, AcceptsTheListForms) {
    struct Case {
        const char16_t *text;
        const char *expected;
    } cases[] = {
        {u"[]", ""},
        {u" \r\n[ ]\t", ""},
        {u"[{\"word\":\"you\",\"count\":2134713},{\"word\":\"I\",\"count\":0}]",
         "you=2134713 I=0 "},
        // Other members of any kind are passed over; the last of a repeated
        // name counts.
        {u"[{\"rank\": 1, \"word\": \"a\", \"x\": [true, false, null, -1.5e3, {\"y\": \"}\"}], "
         u"\"count\": 3, \"count\": 4}]",
         "a=4 "},
        {u"[{\"count\": 9007199254740991, \"word\": \"big\"}]", "big=9007199254740991 "},
        {u"[{\"word\": \"caf\\u00e9\\\"\\/\\n\", \"count\": 1}]", "caf?\"/\n=1 "},
    };
    for (const Case &c : cases) {
        std::vector<WordFreqEntry> entries;
        // Starts at a value no case expects, so the check for 0 shows that success writes the
        // offset too.
        size_t offset = 99;
        EXPECT_EQ(1, parse(c.text, entries, &offset)) << describe(entries);
        EXPECT_EQ(std::string(c.expected), describe(entries));
        EXPECT_EQ(0u, offset);
    }
}

TEST(WordFreqJson, RefusesDamageWhereItIsFound) {
    struct Case {
        const char *what;
        const char16_t *text;
        // Counted in UTF-16 units from 0. A refused number is reported at its first unit, so 1.5
        // gives 21 and not the point at 22; a bad literal is reported at the unit that breaks it,
        // so tru gives 20, the comma; text that ends early gives its length.
        size_t offset;
    } cases[] = {
        {"empty", u"", 0},
        {"not an array", u"{}", 0},
        {"unterminated array", u"[{\"word\":\"a\",\"count\":1}", 23},
        {"trailing text", u"[] x", 3},
        {"trailing comma", u"[{\"word\":\"a\",\"count\":1},]", 24},
        {"empty object", u"[{}]", 2},
        {"no count", u"[{\"word\":\"a\"}]", 12},
        {"no word", u"[{\"count\":1}]", 11},
        {"word not a string", u"[{\"word\":1,\"count\":1}]", 9},
        {"fraction", u"[{\"word\":\"a\",\"count\":1.5}]", 21},
        {"negative", u"[{\"word\":\"a\",\"count\":-1}]", 21},
        {"exponent", u"[{\"word\":\"a\",\"count\":1e3}]", 21},
        {"leading zero", u"[{\"word\":\"a\",\"count\":01}]", 21},
        {"too large", u"[{\"word\":\"a\",\"count\":9007199254740992}]", 21},
        {"control unit in string", u"[{\"word\":\"a\tb\",\"count\":1}]", 11},
        {"bad escape", u"[{\"word\":\"a\\x\",\"count\":1}]", 11},
        {"short \\u escape", u"[{\"word\":\"\\u12\"", 10},
        {"NUL escape", u"[{\"word\":\"\\u0000\",\"count\":1}]", 10},
        {"unterminated string", u"[{\"word\":\"abc", 13},
        {"bad literal", u"[{\"word\":\"a\",\"x\":tru,\"count\":1}]", 20},
        {"too deep", u"[{\"word\":\"a\",\"x\":[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]],\"count\":1}]", 31},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // One entry is there beforehand. The unterminated array holds a complete entry before the
        // error, so storing entries while still parsing would show up here.
        std::vector<WordFreqEntry> entries(1);
        // The temporary from TestWide lasts only to the end of this statement, while describe
        // reads the word later, so the word must hold its own copy.
        entries[0].word = CFlexStr<unsigned short>(TestWide(u"kept").units.data());
        entries[0].count = 7;
        size_t offset = 0;
        EXPECT_EQ(0, parse(c.text, entries, &offset));
        EXPECT_EQ(c.offset, offset);
        EXPECT_EQ("kept=7 ", describe(entries));
    }
}

TEST(WordFreqJson, ReadFileReportsMissingAndDamagedFiles) {
    TestTempFolder folder;
    std::vector<WordFreqEntry> entries;
    size_t offset = 0;
    EXPECT_EQ(1, WordFreqJson_ReadFile(folder.file("none.json").c_str(), entries, &offset));
    // A null path gives the same result as a missing file.
    EXPECT_EQ(1, WordFreqJson_ReadFile(nullptr, entries, &offset));

    // The file starts with a UTF-8 byte order mark, which must not count as text before the array;
    // the two bytes C3 AF become the single unit U+00EF.
    ASSERT_TRUE(TestWriteFile(folder.file("list.json"),
                              "\xEF\xBB\xBF[{\"word\": \"na\xC3\xAFve\", \"count\": 12}]\n"));
    // Stops the test on failure, because entries[0] is read below.
    ASSERT_EQ(0, WordFreqJson_ReadFile(folder.file("list.json").c_str(), entries, &offset));
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(u"na\u00efve", TestText(entries[0].word));

    // The value after "count": is absent, so the error lies at the closing brace, unit 24. Result
    // 2 sets damaged content apart from result 1.
    ASSERT_TRUE(TestWriteFile(folder.file("bad.json"), "[{\"word\": \"x\", \"count\": }]"));
    EXPECT_EQ(2, WordFreqJson_ReadFile(folder.file("bad.json").c_str(), entries, &offset));
    EXPECT_EQ(24u, offset);
    EXPECT_EQ(1u, entries.size());
}
