// Tests of the colour strings.
#include "ui/logic/CLC.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string u16(const char *text) {
    std::u16string out;
    for (const char *p = text; *p != 0; ++p) out.push_back((char16_t)(unsigned char)*p);
    return out;
}

TEST(CLC, StringToRGBA) {
    const unsigned int kUntouched = 0xDEADBEEF;
    struct {
        const char *text;
        int rc;
        unsigned int rgba;  // expected value, or kUntouched on failure
    } const cases[] = {
        // Red in the lowest byte, alpha in the highest.
        {"6600ccff", 1, 0xFFCC0066},
        {"6600CCFF", 1, 0xFFCC0066},
        {"6600CcfF", 1, 0xFFCC0066},
        {"00000000", 1, 0x00000000},
        {"FFFFFFFF", 1, 0xFFFFFFFF},
        {"12345678", 1, 0x78563412},
        {"0066ccff", 1, 0xFFCC6600},
        {"339933ff", 1, 0xFF339933},
        // A longer text is read from its first eight digits, whatever follows.
        {"6600ccffAA", 1, 0xFFCC0066},
        {"6600ccff##", 1, 0xFFCC0066},
        // Too short.
        {"", 0, kUntouched},
        {"6600cc", 0, kUntouched},
        {"6600ccf", 0, kUntouched},
        // Not hexadecimal, in either digit of any pair.
        {"6600ccgg", 0, kUntouched},
        {"g600ccff", 0, kUntouched},
        {"6600ccfg", 0, kUntouched},
        {"66 0ccff", 0, kUntouched},
        {"0x00ccff", 0, kUntouched},
        {"-600ccff", 0, kUntouched},
        {"6600ccf:", 0, kUntouched},  // the unit after '9'
        {"6600ccf@", 0, kUntouched},  // the unit before 'A'
        {"6600ccfG", 0, kUntouched},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const std::u16string text = u16(c.text);
        unsigned int rgba = kUntouched;
        EXPECT_EQ(CLC_StringToRGBA((const unsigned short *)text.c_str(), &rgba), c.rc);
        EXPECT_EQ(rgba, c.rgba);
    }
}

// Units beyond Latin-1 whose low byte is a hexadecimal digit are no digits.
TEST(CLC, WideUnitsAreNotDigits) {
    const unsigned short text[] = {'6', '6', 0x0130, '0', 'c', 'c', 'f', 'f', 0};   // dotted I
    const unsigned short text2[] = {'6', '6', 0xFF10, '0', 'c', 'c', 'f', 'f', 0};  // fullwidth 0
    const unsigned short text3[] = {'6', '6', 0x0141, '0', 'c', 'c', 'f', 'f', 0};  // 0x41 low byte
    unsigned int rgba = 7;
    EXPECT_EQ(CLC_StringToRGBA(text, &rgba), 0);
    EXPECT_EQ(CLC_StringToRGBA(text2, &rgba), 0);
    EXPECT_EQ(CLC_StringToRGBA(text3, &rgba), 0);
    EXPECT_EQ(rgba, 7u);
}

TEST(CLC, NullArgumentsFail) {
    const std::u16string text = u"6600ccff";
    unsigned int rgba = 5;
    EXPECT_EQ(CLC_StringToRGBA(nullptr, &rgba), 0);
    EXPECT_EQ(rgba, 5u);
    EXPECT_EQ(CLC_StringToRGBA((const unsigned short *)text.c_str(), nullptr), 0);
}

TEST(CLC, BytesOfAPackedColour) {
    unsigned int rgba = 0;
    const std::u16string text = u"11223344";
    ASSERT_EQ(CLC_StringToRGBA((const unsigned short *)text.c_str(), &rgba), 1);
    EXPECT_EQ(CLC_Red(rgba), 0x11);
    EXPECT_EQ(CLC_Green(rgba), 0x22);
    EXPECT_EQ(CLC_Blue(rgba), 0x33);
    EXPECT_EQ(CLC_Alpha(rgba), 0x44);
}

}  // namespace
