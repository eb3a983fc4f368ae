// The shared dialog helpers: the topic-name rules, the colour conversions
// and the alerts under an answer script.
#include "ui/widgets/HelperFunctions.h"
#include "ui/logic/TopicText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <string>

#include "MapCommon/msgbox/MsgBoxScript.h"
#include "ui/widgets/Localizable.h"

namespace {

const char *kEmpty = "input_cannot_be_empty";
const char *kDigits = "words_cannot_contain_digits";
const char *kBackslash = "input_must_only_contain_letters_dashes_or_spaces";
const char *kEnds = "first_and_last_characters_cannot_be_dashes_or_space";
const char *kEnclosed = "dashes_and_spaces_must_be_enclosed_by_letters_on_both_sides";

// The first rule a name breaks; the order of the rules decides which key
// a name breaking several gets.
TEST(HelperFunctions, TopicNameRules) {
    struct Case {
        const char16_t *name;
        const char *problem;  // null: accepted
    } cases[] = {
        {u"Animals", nullptr},
        {u"Sea-life", nullptr},
        {u"Farm animals", nullptr},
        {u"  Farm animals\n", nullptr},                             // stripped first
        {u"Caf\u00e9&Bar", nullptr},                                // "&": punctuation is accepted
        {u"\u041c\u0438\u0440-\u0434\u0440\u0443\u0433", nullptr},  // any script's letters
        {u"What's new?", nullptr},
        {u"Cafe\u0301 au lait", nullptr},  // a combining accent belongs to its letter
        {u"", kEmpty},
        {u" \t\r\n ", kEmpty},
        {u"Week 1", kDigits},
        {u"Week \u0663", kDigits},              // Arabic-Indic three
        {u"Mathematical \U0001D7D9", kDigits},  // a digit beyond the BMP
        {u"-9", kDigits},                       // digits before the ends
        {u"a\\b", kBackslash},
        {u"-a\\b", kBackslash},
        {u"-Animals", kEnds},
        {u"Animals-", kEnds},
        {u"Sea--life", kEnclosed},
        {u"Sea  life", kEnclosed},
        {u"Sea -life", kEnclosed},
        {u"Sea.-life", kEnclosed},
        {u"a-'b", kEnclosed},
        {u"\U00010400-\U00010428", nullptr},  // letters beyond the BMP join too
    };
    for (const Case &c : cases) {
        QString name = QString::fromUtf16(c.name);
        SCOPED_TRACE(name.toStdString());
        const char *problem = TopicText_Problem(name);
        EXPECT_EQ(std::string(c.problem ? c.problem : "<ok>"),
                  std::string(problem ? problem : "<ok>"));
    }
}

// A refused name is reported by a one-button alert shown on the next turn
// of the event loop, with the localised reason; an accepted one shows
// nothing.
TEST(HelperFunctions, RefusedTopicNameIsReportedLater) {
    MsgBoxScriptAnswer ok = {0, nullptr};
    MsgBoxScript_Install(&ok, 1, -1);
    EXPECT_TRUE(TopicText_Validate(QStringLiteral("Animals")));
    EXPECT_FALSE(TopicText_Validate(QStringLiteral("Week 1")));
    EXPECT_TRUE(MsgBoxScript_Asked().empty());  // not yet
    QApplication::processEvents();
    const auto asked = MsgBoxScript_Asked();
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(Loc_Text(kDigits).toStdString(), asked[0].message);
    EXPECT_NE(kDigits, asked[0].message);  // the table has the text
    EXPECT_EQ((std::vector<std::string>{"OK"}), asked[0].buttons);
    MsgBoxScript_Remove();
}

// The question answers true only for its first button.
TEST(HelperFunctions, TwoButtonAlertAnswersYesOnlyForTheFirstButton) {
    for (int button : {0, 1, -1}) {
        SCOPED_TRACE(button);
        MsgBoxScriptAnswer answer = {button, nullptr};
        MsgBoxScript_Install(&answer, 1, -1);
        EXPECT_EQ(button == 0, HF_ShowTwoButtonAlertFor(QStringLiteral("Remove the topic?")));
        const auto asked = MsgBoxScript_Asked();
        ASSERT_EQ(1u, asked.size());
        EXPECT_EQ("Remove the topic?", asked[0].message);
        EXPECT_EQ(
            (std::vector<std::string>{Loc_Text("Yes").toStdString(), Loc_Text("No").toStdString()}),
            asked[0].buttons);
        MsgBoxScript_Remove();
    }
}

// Hexadecimal colours: components rounded half away from zero, alpha
// always "FF"; other colour models are converted first.
TEST(HelperFunctions, HexStringFromColor) {
    struct Case {
        QColor color;
        const char *hex;
    } cases[] = {
        {QColor::fromRgbF(1, 0, 0, 0.25f), "FF0000FF"},
        {QColor::fromRgbF(1, 0, 0, 1), "FF0000FF"},
        {QColor::fromRgbF(0, 0, 0, 0), "000000FF"},
        {QColor::fromRgbF(1, 1, 1, 1), "FFFFFFFF"},
        {QColor(12, 95, 52), "0C5F34FF"},
        {QColor::fromRgbF(0.5f, 0.25f, 0.75f), "8040BFFF"},  // 127.5 -> 128, 63.75 -> 64
        {QColor::fromRgbF(0.498f, 0.0f, 0.0f), "7F0000FF"},  // 126.99 -> 127
        {QColor::fromHsv(240, 255, 255), "0000FFFF"},
        {QColor(), "000000FF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hex);
        EXPECT_EQ(c.hex, HF_HexStringFromColor(c.color).toStdString());
    }
}

// Packed colours: red in the low byte, alpha in the high byte.
TEST(HelperFunctions, ColorFromPackedValue) {
    struct Case {
        uint32_t packed;
        int red, green, blue, alpha;  // of 255
    } cases[] = {
        {0x80FF0000u, 0, 0, 255, 128},
        {0x000000FFu, 255, 0, 0, 0},
        {0xFF00FF00u, 0, 255, 0, 255},
        {0x01020304u, 4, 3, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.packed);
        QColor color = HF_ColorFromRGBAColor(c.packed);
        EXPECT_FLOAT_EQ(c.red / 255.0f, color.redF());
        EXPECT_FLOAT_EQ(c.green / 255.0f, color.greenF());
        EXPECT_FLOAT_EQ(c.blue / 255.0f, color.blueF());
        EXPECT_FLOAT_EQ(c.alpha / 255.0f, color.alphaF());
    }
    // Back to hexadecimal: the alpha is not written.
    EXPECT_EQ("0000FFFF", HF_HexStringFromColor(HF_ColorFromRGBAColor(0x80FF0000u)).toStdString());
}

}  // namespace
