// Tests of PlatLayout on keymaps compiled from the installed keyboard data,
// without an X server: key translation in US, German, French and US
// international layouts (dead keys, level three, caps lock, control), the
// layouts' descriptions and identifiers, refused input, and the choice of
// the compose table by the environment's locale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "platform/PlatKeyCodes.h"
#include "platform/desktop/PlatLayout.h"

namespace {

// Virtual key codes of the keys the cases press (positions of a US
// keyboard; the layout decides what they type).
enum {
    vkA = 0,
    vkZ = 6,
    vkQ = 12,
    vkE = 14,
    vkY = 16,
    vkT = 17,
    vk1 = 18,
    vk2 = 19,
    vkEqual = 24,
    vk7 = 26,
    vkMinus = 27,
    vkLeftBracket = 33,
    vkQuote = 39,
    vkSemicolon = 41,
    vkGrave = 50,
    vkKeypad1 = 83,
    vkNoPosition = 52,
};

const unsigned kShift = kPlatModShift;
const unsigned kOption = kPlatModOption;
const unsigned kCaps = kPlatModCapsLock;
const unsigned kControl = kPlatModControl;
const unsigned kCommand = kPlatModCommand;

// A key press and what it must type; "" with pending set: a dead key.
struct Press {
    unsigned vk;
    unsigned modifiers;
    const char16_t *typed;
    bool pending;  // a dead-key sequence is pending after it
};

struct TranslateCase {
    const char *name;
    const char *layout;
    std::vector<Press> presses;  // in order, one dead-key state through all
};

// Test names carry the case's name; this keeps ctest's names to it too.
void PrintTo(const TranslateCase &c, std::ostream *os) { *os << c.name; }

std::string describe(const std::u16string &text) {
    std::string out;
    char hex[8];
    for (char16_t c : text) {
        snprintf(hex, sizeof hex, c >= 0x20 && c < 0x7F ? "%c" : "<%04X>", (unsigned)c);
        out += hex;
    }
    return "\"" + out + "\"";
}

const TranslateCase kTranslateCases[] = {
    {"UsPlain", "us", {{vkE, 0, u"e", false}}},
    {"UsShift", "us", {{vkE, kShift, u"E", false}}},
    {"UsCapsLock", "us", {{vkE, kCaps, u"E", false}}},
    {"UsCapsLockShift", "us", {{vkE, kCaps | kShift, u"e", false}}},
    {"UsControlLetter", "us", {{vkA, kControl, u"\x01", false}}},
    {"UsOptionWithoutThirdLevel", "us", {{vkE, kOption, u"e", false}}},
    {"UsCommandTypesTheKey", "us", {{vkE, kCommand, u"e", false}}},
    {"UsShiftQuote", "us", {{vkQuote, kShift, u"\"", false}}},
    {"UsKeypadDigit", "us", {{vkKeypad1, 0, u"1", false}}},
    {"UsReturn", "us", {{kPlatVKeyReturn, 0, u"\r", false}}},
    {"UsArrowTypesNothing", "us", {{kPlatVKeyLeft, 0, u"", false}}},
    {"UsShiftKeyTypesNothing", "us", {{kPlatVKeyShift, 0, u"", false}}},

    {"DeQwertz", "de", {{vkY, 0, u"z", false}, {vkZ, 0, u"y", false}}},
    {"DeOptionIsThirdLevel", "de", {{vkQ, kOption, u"@", false}, {vkE, kOption, u"\u20AC", false}}},
    {"DeShiftDigit", "de", {{vk7, kShift, u"/", false}}},
    {"DeUmlautKeys",
     "de",
     {{vkLeftBracket, 0, u"\u00FC", false},
      {vkLeftBracket, kShift, u"\u00DC", false},
      {vkLeftBracket, kCaps, u"\u00DC", false},
      {vkQuote, 0, u"\u00E4", false},
      {vkMinus, 0, u"\u00DF", false}}},
    {"DeCircumflexComposes", "de", {{vkGrave, 0, u"", true}, {vkE, 0, u"\u00EA", false}}},
    {"DeCircumflexThenSpace", "de", {{vkGrave, 0, u"", true}, {kPlatVKeySpace, 0, u"^", false}}},
    {"DeCircumflexThenT", "de", {{vkGrave, 0, u"", true}, {vkT, 0, u"^t", false}}},
    {"DeAcuteComposes", "de", {{vkEqual, 0, u"", true}, {vkE, 0, u"\u00E9", false}}},
    {"DeShiftedDeadKeyIsGrave", "de", {{vkEqual, kShift, u"", true}, {vkA, 0, u"\u00E0", false}}},
    {"DeShiftKeyKeepsTheDeadKey",
     "de",
     {{vkEqual, 0, u"", true}, {kPlatVKeyShift, 0, u"", true}, {vkE, kShift, u"\u00C9", false}}},
    {"DeDeadKeyTwice", "de", {{vkGrave, 0, u"", true}, {vkGrave, 0, u"^", false}}},
    {"DeDeadKeyThenReturn",
     "de",
     {{vkGrave, 0, u"", true}, {kPlatVKeyReturn, 0, u"^\r", false}, {vkE, 0, u"e", false}}},

    {"FrAzerty",
     "fr",
     {{vkA, 0, u"q", false},
      {vkQ, 0, u"a", false},
      {vkSemicolon, 0, u"m", false},
      {vk1, 0, u"&", false},
      {vk1, kShift, u"1", false},
      {vk2, 0, u"\u00E9", false}}},
    {"FrCircumflex", "fr", {{vkLeftBracket, 0, u"", true}, {vkE, 0, u"\u00EA", false}}},
    {"FrDiaeresis", "fr", {{vkLeftBracket, kShift, u"", true}, {vkE, 0, u"\u00EB", false}}},

    {"IntlAcuteComposes", "us(intl)", {{vkQuote, 0, u"", true}, {vkE, 0, u"\u00E9", false}}},
    {"IntlAcuteThenSpace", "us(intl)", {{vkQuote, 0, u"", true}, {kPlatVKeySpace, 0, u"'", false}}},
    {"IntlAcuteThenT", "us(intl)", {{vkQuote, 0, u"", true}, {vkT, 0, u"'t", false}}},
    {"IntlDiaeresis", "us(intl)", {{vkQuote, kShift, u"", true}, {vkA, kShift, u"\u00C4", false}}},
    {"IntlGrave", "us(intl)", {{vkGrave, 0, u"", true}, {vkA, 0, u"\u00E0", false}}},
    {"IntlOptionLetter", "us(intl)", {{vkE, kOption, u"\u00E9", false}}},
    {"IntlDeadKeyAfterDeadKeyStartsAnew",
     "us(intl)",
     {{vkQuote, 0, u"", true}, {vkGrave, 0, u"'", true}, {vkA, 0, u"\u00E0", false}}},
    {"IntlTypingGoesOnAfterASequence",
     "us(intl)",
     {{vkQuote, 0, u"", true}, {vkE, 0, u"\u00E9", false}, {vkE, 0, u"e", false}}},
};

class PlatLayoutTranslateTest : public testing::TestWithParam<TranslateCase> {};

TEST_P(PlatLayoutTranslateTest, TypesWhatTheLayoutTypes) {
    const TranslateCase &c = GetParam();
    PlatLayoutKeymap *keymap = PlatLayout_CreateFromIdentifiers(c.layout);
    ASSERT_NE(keymap, nullptr) << c.layout;
    PlatLayoutDeadState dead = {};
    for (size_t i = 0; i < c.presses.size(); i++) {
        const Press &press = c.presses[i];
        unsigned short units[kPlatLayoutMaxUnits];
        int nUnits = PlatLayout_Translate(keymap, 0, press.vk, press.modifiers, &dead, units,
                                          kPlatLayoutMaxUnits);
        ASSERT_GE(nUnits, 0) << "press " << i;
        std::u16string typed(units, units + nUnits);
        EXPECT_EQ(describe(typed), describe(press.typed))
            << "press " << i << " (key " << press.vk << ", modifiers " << press.modifiers << ")";
        EXPECT_EQ(dead.nPending > 0, press.pending) << "press " << i;
    }
    PlatLayout_DisposeKeymap(&keymap);
}

INSTANTIATE_TEST_SUITE_P(Keys, PlatLayoutTranslateTest, testing::ValuesIn(kTranslateCases),
                         [](const testing::TestParamInfo<TranslateCase> &info) {
                             return std::string(info.param.name);
                         });

// The layouts of a keymap of two, their descriptions and lookups; the
// translation follows the layout asked for.
TEST(PlatLayout, DescribesAndFindsItsLayouts) {
    PlatLayoutKeymap *keymap = PlatLayout_CreateFromIdentifiers("us(intl),de");
    ASSERT_NE(keymap, nullptr);
    ASSERT_EQ(PlatLayout_CountLayouts(keymap), 2);
    PlatLayoutInfo info[2];
    ASSERT_EQ(PlatLayout_GetInfo(keymap, 0, &info[0]), 1);
    ASSERT_EQ(PlatLayout_GetInfo(keymap, 1, &info[1]), 1);
    EXPECT_STREQ(info[0].identifier, "us(intl)");
    EXPECT_STREQ(info[0].shortName, "us");
    EXPECT_STREQ(info[0].name, "English (US, intl., with dead keys)");
    EXPECT_STREQ(info[1].identifier, "de");
    EXPECT_STREQ(info[1].shortName, "de");
    EXPECT_STREQ(info[1].name, "German");
    EXPECT_EQ(info[0].number, PlatLayout_NumberOf("us(intl)"));
    EXPECT_EQ(info[1].number, PlatLayout_NumberOf("de"));
    EXPECT_NE(info[0].number, info[1].number);

    EXPECT_EQ(PlatLayout_FindIdentifier(keymap, "de"), 1);
    EXPECT_EQ(PlatLayout_FindIdentifier(keymap, "us"), -1);
    EXPECT_EQ(PlatLayout_FindNumber(keymap, info[0].number), 0);
    EXPECT_EQ(PlatLayout_FindNumber(keymap, info[1].number), 1);
    EXPECT_EQ(PlatLayout_FindNumber(keymap, PlatLayout_NumberOf("fr")), -1);

    PlatLayoutInfo untouched = {};
    untouched.number = 77;
    EXPECT_EQ(PlatLayout_GetInfo(keymap, 2, &untouched), 0);
    EXPECT_EQ(PlatLayout_GetInfo(keymap, -1, &untouched), 0);
    EXPECT_EQ(untouched.number, 77u);

    // The same key in each layout.
    PlatLayoutDeadState dead = {};
    unsigned short units[kPlatLayoutMaxUnits];
    ASSERT_EQ(PlatLayout_Translate(keymap, 0, vkY, 0, &dead, units, kPlatLayoutMaxUnits), 1);
    EXPECT_EQ(units[0], u'y');
    ASSERT_EQ(PlatLayout_Translate(keymap, 1, vkY, 0, &dead, units, kPlatLayoutMaxUnits), 1);
    EXPECT_EQ(units[0], u'z');
    PlatLayout_DisposeKeymap(&keymap);
    EXPECT_EQ(keymap, nullptr);
    PlatLayout_DisposeKeymap(&keymap);
    PlatLayout_DisposeKeymap(nullptr);
}

// A pending dead key belongs to the typing, not to the layout: it composes
// with the next key even when the layout changed between the two.
TEST(PlatLayout, DeadKeyCarriesAcrossLayouts) {
    PlatLayoutKeymap *keymap = PlatLayout_CreateFromIdentifiers("de,us");
    ASSERT_NE(keymap, nullptr);
    PlatLayoutDeadState dead = {};
    unsigned short units[kPlatLayoutMaxUnits];
    ASSERT_EQ(PlatLayout_Translate(keymap, 0, vkGrave, 0, &dead, units, kPlatLayoutMaxUnits), 0);
    ASSERT_EQ(dead.nPending, 1);
    ASSERT_EQ(PlatLayout_Translate(keymap, 1, vkE, 0, &dead, units, kPlatLayoutMaxUnits), 1);
    EXPECT_EQ(units[0], 0x00EAu);
    EXPECT_EQ(dead.nPending, 0);
    PlatLayout_DisposeKeymap(&keymap);
}

// The numbers travel between processes and versions: they must not change.
TEST(PlatLayout, NumbersAreFixed) {
    struct {
        const char *identifier;
        unsigned number;
    } const cases[] = {
        {"", 0x011C9DC5u},  // the hash's offset basis without its top bit
        {"de", 0x5C1CCEA2u},
        {"us", 0x46430FD9u},
        {"us(intl)", 0x7CD4B2EBu},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PlatLayout_NumberOf(c.identifier), c.number) << c.identifier;
    }
    EXPECT_EQ(PlatLayout_NumberOf(nullptr), 0u);
}

// Identifiers that name no layout, or that try to say more than a layout
// and a variant, make no keymap.
TEST(PlatLayout, RefusesBadIdentifiers) {
    const char *const cases[] = {
        "",
        "zz",                          // no such layout
        "us(zz)",                      // no such variant
        "us(",                         // unclosed
        "us()",                        // empty variant
        "us(intl",                     //
        "(intl)",                      // no layout
        "us+de",                       // rules syntax, not an identifier
        "us:2",                        //
        "de,",                         // an empty entry
        "us,de,fr,us(intl),de",        // more layouts than a keymap holds
        "us(intl)x",                   // text after the variant
        "de(nodeadkeys)(nodeadkeys)",  //
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
    };
    for (const char *identifiers : cases) {
        PlatLayoutKeymap *keymap = PlatLayout_CreateFromIdentifiers(identifiers);
        EXPECT_EQ(keymap, nullptr) << "\"" << identifiers << "\"";
        PlatLayout_DisposeKeymap(&keymap);
    }
    EXPECT_EQ(PlatLayout_CreateFromIdentifiers(nullptr), nullptr);
}

// Translation refuses what it cannot do and then leaves the dead-key state
// as it was.
TEST(PlatLayout, TranslateRefusesAndKeepsTheState) {
    PlatLayoutKeymap *keymap = PlatLayout_CreateFromIdentifiers("us(intl)");
    ASSERT_NE(keymap, nullptr);
    unsigned short units[kPlatLayoutMaxUnits];
    PlatLayoutDeadState dead = {};
    ASSERT_EQ(PlatLayout_Translate(keymap, 0, vkQuote, 0, &dead, units, kPlatLayoutMaxUnits), 0);
    const PlatLayoutDeadState pending = dead;

    struct {
        const char *what;
        const PlatLayoutKeymap *keymap;
        int index;
        unsigned vk;
        int capUnits;
    } const cases[] = {
        {"no keymap", nullptr, 0, vkT, kPlatLayoutMaxUnits},
        {"layout out of range", keymap, 1, vkT, kPlatLayoutMaxUnits},
        {"negative layout", keymap, -1, vkT, kPlatLayoutMaxUnits},
        {"key without position", keymap, 0, vkNoPosition, kPlatLayoutMaxUnits},
        {"key code out of range", keymap, 0, 200, kPlatLayoutMaxUnits},
        {"no room for the accent and the key", keymap, 0, vkT, 1},
        {"negative room", keymap, 0, vkT, -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(PlatLayout_Translate(c.keymap, c.index, c.vk, 0, &dead, units, c.capUnits), -1)
            << c.what;
        EXPECT_EQ(dead.nPending, pending.nPending) << c.what;
        EXPECT_EQ(dead.pending[0], pending.pending[0]) << c.what;
    }
    EXPECT_EQ(PlatLayout_Translate(keymap, 0, vkT, 0, nullptr, units, 4), -1);
    EXPECT_EQ(PlatLayout_Translate(keymap, 0, vkT, 0, &dead, nullptr, 4), -1);

    // A state no translation could have left.
    PlatLayoutDeadState damaged = {};
    damaged.nPending = kPlatLayoutMaxPending + 1;
    EXPECT_EQ(PlatLayout_Translate(keymap, 0, vkT, 0, &damaged, units, kPlatLayoutMaxUnits), -1);
    damaged.nPending = -1;
    EXPECT_EQ(PlatLayout_Translate(keymap, 0, vkT, 0, &damaged, units, kPlatLayoutMaxUnits), -1);
    // A pending key that starts no sequence is typed as its accent (here
    // none) and the key follows.
    damaged = {};
    damaged.nPending = 1;
    damaged.pending[0] = 'x';
    ASSERT_EQ(PlatLayout_Translate(keymap, 0, vkT, 0, &damaged, units, kPlatLayoutMaxUnits), 1);
    EXPECT_EQ(units[0], u't');
    EXPECT_EQ(damaged.nPending, 0);

    // The pending accent is still there for the next key.
    ASSERT_EQ(PlatLayout_Translate(keymap, 0, vkT, 0, &dead, units, 2), 2);
    EXPECT_EQ(units[0], u'\'');
    EXPECT_EQ(units[1], u't');
    PlatLayout_DisposeKeymap(&keymap);
}

// The compose table follows LC_ALL, LC_CTYPE and LANG. The table is chosen
// once per process, so each case runs in a fresh copy of this program.
struct LocaleCase {
    const char *lcAll;
    const char *lcCtype;
    const char *lang;
    const char *expected;
};

const LocaleCase kLocaleCases[] = {
    {nullptr, nullptr, nullptr, "en_US.UTF-8"},                  // no locale at all
    {nullptr, nullptr, "C", "en_US.UTF-8"},                      // the C locale
    {nullptr, nullptr, "C.UTF-8", "en_US.UTF-8"},                //
    {nullptr, nullptr, "POSIX", "en_US.UTF-8"},                  //
    {nullptr, nullptr, "de_DE.UTF-8", "de_DE.UTF-8"},            // LANG alone
    {nullptr, nullptr, "de_DE.utf8", "de_DE.utf8"},              // codeset spelt otherwise
    {"", "", "de_DE.UTF-8", "de_DE.UTF-8"},                      // empty ones do not count
    {nullptr, "el_GR.UTF-8", "de_DE.UTF-8", "el_GR.UTF-8"},      // LC_CTYPE over LANG
    {"pt_BR.UTF-8", "el_GR.UTF-8", "C", "pt_BR.UTF-8"},          // LC_ALL over both
    {"fr_FR", nullptr, nullptr, "fr_FR.UTF-8"},                  // not UTF-8: its UTF-8 twin
    {"fr_FR.ISO-8859-1@euro", nullptr, nullptr, "fr_FR.UTF-8"},  //
    {"xx_YY.UTF-8", nullptr, nullptr, "en_US.UTF-8"},            // no such locale
};

// Sets the case's environment, chooses the table, and exits with 0 when
// the choice is the expected one.
[[noreturn]] void exitWithLocaleCheck(const LocaleCase &c) {
    const char *names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    const char *values[] = {c.lcAll, c.lcCtype, c.lang};
    for (int i = 0; i < 3; i++) {
        if (values[i] == nullptr) {
            unsetenv(names[i]);
        } else {
            setenv(names[i], values[i], 1);
        }
    }
    std::string chosen = PlatLayout_ComposeLocale();
    fprintf(stderr, "chose [%s]\n", chosen.c_str());
    exit(chosen == c.expected ? 0 : 1);
}

TEST(PlatLayout, ComposeTableFollowsTheEnvironment) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const LocaleCase &c : kLocaleCases) {
        EXPECT_EXIT(exitWithLocaleCheck(c), testing::ExitedWithCode(0), "")
            << "LC_ALL " << (c.lcAll ? c.lcAll : "unset") << ", LC_CTYPE "
            << (c.lcCtype ? c.lcCtype : "unset") << ", LANG " << (c.lang ? c.lang : "unset")
            << ": expected " << c.expected;
    }
}

}  // namespace
