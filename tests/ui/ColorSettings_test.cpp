// Tests of ui/logic/ColorSettings.cpp over a small vocabulary: colour strings
// written and read back, the rows read from the settings with their
// defaults, and the sheet's result.
#include "ui/logic/ColorSettings.h"

#include <gtest/gtest.h>

#include <string>

#include "controller/settings/LgkCtrlSettings.h"
#include "tests/store/TVXDictManFixture.h"
#include "ui/logic/CLC.h"

namespace {

std::string narrow(const std::u16string &text) { return std::string(text.begin(), text.end()); }

unsigned int parse(const std::u16string &text) {
    unsigned int rgba = 0xDEADBEEF;
    EXPECT_EQ(CLC_StringToRGBA(TestWide(text), &rgba), 1) << narrow(text);
    return rgba;
}

using ColorSettings = TVXDictManFixture;

TEST_F(ColorSettings, ColourStringsRoundTrip) {
    const struct {
        const char16_t *read;
        const char *written;
    } cases[] = {
        {u"6600ccff", "6600CCFF"}, {u"0066CCFF", "0066CCFF"},
        {u"339933ff", "339933FF"}, {u"00000000", "000000FF"},  // alpha is always written as FF
        {u"ffffff80", "FFFFFFFF"}, {u"a1B2c3d4", "A1B2C3FF"},
    };
    for (const auto &c : cases) {
        std::u16string written = ColorSettingsModel::HexString(parse(c.read));
        EXPECT_EQ(narrow(written), c.written);
        unsigned int again = parse(written);
        EXPECT_EQ(again & 0xFFFFFF, parse(c.read) & 0xFFFFFF);
        EXPECT_EQ(CLC_Alpha(again), 0xFF);
    }
}

TEST_F(ColorSettings, RowsFollowTheSettingsAndTheirDefaults) {
    const unsigned int label = 0xFF102030;
    // Row 0: off. Row 1: a flag of 2 is not off; a colour that does not
    // parse keeps the default. Row 2: nothing stored.
    ASSERT_EQ(LgkCtrl_SetPropertyDWord(87, 1, 1), 1);
    ASSERT_EQ(LgkCtrl_SetPropertyString(84, TestWide(u"11223344"), 1), 1);
    ASSERT_EQ(LgkCtrl_SetPropertyDWord(88, 2, 1), 1);
    ASSERT_EQ(LgkCtrl_SetPropertyString(85, TestWide(u"12345G78"), 1), 1);
    ColorSettingsModel model;
    model.Load();
    EXPECT_TRUE(model.IsOff(0));
    EXPECT_FALSE(model.IsChangeEnabled(0));
    EXPECT_EQ(model.SampleColor(0, label), label);
    EXPECT_EQ(model.ColorOf(0), parse(u"11223344"));
    EXPECT_FALSE(model.IsOff(1));
    EXPECT_EQ(model.ColorOf(1), parse(u"0066ccff"));
    EXPECT_FALSE(model.IsOff(2));
    EXPECT_EQ(model.ColorOf(2), parse(u"339933ff"));

    // A row switched off gives the label colour, so its own is not kept.
    model.SetOff(0, true);
    model.SetOff(2, true);
    model.SetOff(2, false);
    model.SetColor(1, parse(u"abcdef00"));
    ColorResult result = model.Result(label);
    EXPECT_EQ(result.off[0], 1);
    EXPECT_EQ(narrow(result.color[0]), "302010FF");
    EXPECT_EQ(result.off[1], 0);
    EXPECT_EQ(narrow(result.color[1]), "ABCDEFFF");
    EXPECT_EQ(result.off[2], 0);
    EXPECT_EQ(narrow(result.color[2]), "339933FF");
    EXPECT_TRUE(model.IsChangeEnabled(2));
}

}  // namespace
