// The PDF reader link's byte layouts: ranges, paths and texts in both
// directions, with damaged and truncated blocks.
#include "controller/pdflink/PDFLink.h"

#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Builds a block with the writer under test. RangeRoundTripsInHostOrder also reads it back without
// PDFLink_GetRange, so that matching mistakes in writer and reader cannot cancel out.
std::vector<unsigned char> rangeBlock(int32_t location, int32_t length) {
    std::vector<unsigned char> block(kPDFLinkRangeBytes);
    PDFLink_PutRange(location, length, block.data());
    return block;
}

TEST(PDFLink, RangeRoundTripsInHostOrder) {
    // 0x01020304 has four different bytes, so any change of byte order would alter it. The
    // negative and extreme values show that the sign and all 32 bits survive.
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 0}, {120, -75}, {-1, -1}, {INT32_MAX, INT32_MIN}, {0x01020304, 5000}};
    for (const auto &c : cases) {
        std::vector<unsigned char> block = rangeBlock(c.first, c.second);
        int32_t raw[2];
        // memcpy reads the two integers in the machine's own byte order and needs no alignment of
        // the block.
        std::memcpy(raw, block.data(), sizeof raw);
        EXPECT_EQ(raw[0], c.first);
        EXPECT_EQ(raw[1], c.second);
        PDFLinkRange range{7, 7};
        ASSERT_TRUE(PDFLink_GetRange(block.data(), block.size(), &range));
        EXPECT_EQ(range.location, c.first);
        EXPECT_EQ(range.length, c.second);
    }
}

// A block even one byte short is refused, and the caller's range keeps its old values 7 and 8 and
// is not half filled.
TEST(PDFLink, TruncatedRangeBlocksAreRefused) {
    std::vector<unsigned char> block = rangeBlock(10, 20);
    for (size_t n = 0; n < kPDFLinkRangeBytes; n++) {
        SCOPED_TRACE(n);
        PDFLinkRange range{7, 8};
        EXPECT_FALSE(PDFLink_GetRange(block.data(), n, &range));
        EXPECT_EQ(range.location, 7);
        EXPECT_EQ(range.length, 8);
    }
    PDFLinkRange range{};
    EXPECT_FALSE(PDFLink_GetRange(nullptr, 8, &range));
    block.push_back(0xAA);  // trailing bytes are ignored
    ASSERT_TRUE(PDFLink_GetRange(block.data(), block.size(), &range));
    EXPECT_EQ(range.location, 10);
    EXPECT_EQ(range.length, 20);
}

// The start is raised to 0 before the length is taken, so -5 to 3 gives length 3 and not 8. An end
// before the start gives length 0. Beyond 32 bits the location stops at INT32_MAX, but the length
// still comes from the full bounds: 5000000001 - 5000000000 = 1.
TEST(PDFLink, RangeFromBounds) {
    struct Case {
        long long start, end;
        int32_t location, length;
    };
    const Case cases[] = {
        {-5, 3, 0, 3},  {10, 4, 10, 0}, {2, 9, 2, 7},
        {-5, -9, 0, 0}, {0, 0, 0, 0},   {5000000000LL, 5000000001LL, INT32_MAX, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.end));
        PDFLinkRange r = PDFLink_RangeFromBounds(c.start, c.end);
        EXPECT_EQ(r.location, c.location);
        EXPECT_EQ(r.length, c.length);
    }
}

// Only the low 32 bits are kept and read as signed. The largest 64-bit value has them all set,
// which is -1, while 0x100000005 loses its top bit and becomes 5.
TEST(PDFLink, NotFoundTravelsAsMinusOne) {
    EXPECT_EQ(PDFLink_Low32(0x7FFFFFFFFFFFFFFFLL), -1);
    EXPECT_EQ(PDFLink_Low32(5000), 5000);
    EXPECT_EQ(PDFLink_Low32(-75), -75);
    EXPECT_EQ(PDFLink_Low32(0x100000005LL), 5);
}

TEST(PDFLink, PathBlocks) {
    struct Case {
        const char *name;
        std::string bytes;
        bool ok;
        std::string text;
    };
    // Strings with a NUL inside are given an explicit length, because building them from the
    // literal alone would stop at that NUL. The bytes C0 AF would decode to a slash in a longer
    // form than allowed, and ED A0 80 to the surrogate U+D800; both are refused.
    const Case cases[] = {
        {"path and NUL", std::string("/a.pdf\0", 7), true, "/a.pdf"},
        {"no NUL: up to the end", "/a.pdf", true, "/a.pdf"},
        {"stops at the first NUL", std::string("/a\0/b", 5), true, "/a"},
        {"only a NUL", std::string("\0", 1), true, ""},
        {"UTF-8 path", "/t\xC3\xA9st.pdf", true, "/t\xC3\xA9st.pdf"},
        {"bad UTF-8", "/a\xFF.pdf", false, ""},
        {"truncated sequence at the end", "/a\xC3", false, ""},
        {"overlong slash", "/a\xC0\xAF", false, ""},
        {"encoded surrogate", "/a\xED\xA0\x80", false, ""},
        {"bad bytes after the NUL are not read", std::string("/a\0\xFF", 4), true, "/a"},
        {"empty block", "", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with other text to show that a refused block empties the output instead of
        // leaving the old content.
        std::string text = "junk";
        EXPECT_EQ(PDFLink_GetCString(c.bytes.data(), c.bytes.size(), &text), c.ok);
        EXPECT_EQ(text, c.text);
    }
    std::vector<unsigned char> block = PDFLink_PutCString("/x.pdf");
    EXPECT_EQ(block, (std::vector<unsigned char>{'/', 'x', '.', 'p', 'd', 'f', 0}));
    // Even a null path gives a block with its closing NUL, never an empty one, which
    // PDFLink_GetCString would refuse.
    EXPECT_EQ(PDFLink_PutCString(nullptr), std::vector<unsigned char>{0});
}

TEST(PDFLink, TextToUTF8ReplacesWhatCannotTravel) {
    struct Case {
        const char *name;
        std::u16string text;
        std::string utf8;
    };
    // Each surrogate without its partner becomes one question mark and the text around it is kept.
    // A NUL passes through, since the length is given. The literal ending in \x80 is split because
    // the following b would be read as another hex digit.
    const Case cases[] = {
        {"ASCII", u"Hello", "Hello"},
        {"two and three bytes", u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
        {"surrogate pair", u"a\U0001F600b",
         "a\xF0\x9F\x98\x80"
         "b"},
        {"lone high surrogate", std::u16string(u"a") + char16_t(0xD800) + u"b", "a?b"},
        {"lone low surrogate", std::u16string(1, char16_t(0xDC00)), "?"},
        {"high surrogate at the end", std::u16string(u"x") + char16_t(0xD83D), "x?"},
        {"NUL inside", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PDFLink_UTF16ToUTF8(reinterpret_cast<const unsigned short *>(c.text.data()),
                                      c.text.size()),
                  c.utf8);
    }
}

// Runs the same bytes through both decoders. The strict one refuses the whole text at the first
// bad sequence and leaves no units, not even the {1, 2} put in beforehand; the lenient one returns
// what came before it, such as Good from the broken greeting.
TEST(PDFLink, UTF8Decoding) {
    struct Case {
        const char *name;
        std::string bytes;
        bool strictOk;
        std::u16string strict;  // when strictOk
        std::u16string prefix;  // lenient: up to the first bad sequence
    };
    // F4 90 80 80 would be U+110000, one past the last code point. E2 82 is the beginning of a
    // three-byte sequence, so none of it reaches the prefix.
    const Case cases[] = {
        {"plain", "Hi there", true, u"Hi there", u"Hi there"},
        {"four bytes", "\xF0\x9F\x98\x80", true, u"\U0001F600", u"\U0001F600"},
        {"bad in the middle", "Good\xFFmorning", false, u"", u"Good"},
        {"truncated at the end", "ab\xE2\x82", false, u"", u"ab"},
        {"past the last plane", "a\xF4\x90\x80\x80", false, u"", u"a"},
        {"empty", "", true, u"", u""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned short> units{1, 2};
        EXPECT_EQ(PDFLink_UTF8ToUTF16(c.bytes.data(), c.bytes.size(), &units), c.strictOk);
        EXPECT_EQ(std::u16string(units.begin(), units.end()), c.strict);
        std::vector<unsigned short> prefix =
            PDFLink_UTF8PrefixToUTF16(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(std::u16string(prefix.begin(), prefix.end()), c.prefix);
    }
}

}  // namespace
