// Tests of the keystroke table built from layouts compiled from the
// keyboard data: which key, modifiers and dead key each character gets,
// the choice between several ways, rescans, failure, and the single-key
// translation. No display: nothing is typed here.
#include "host/C2V.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/IMSvr.h"
#include "platform/PlatKeyCodes.h"

namespace {

enum {
    vkA = 0,
    vkE = 14,
    vkQ = 12,
    vkU = 32,
    vk2 = 19,
    vkLeftBracket = 33,
    vkQuote = 39,
};

// Rebuilds the table from a compiled layout under a number.
int rebuild(const char *identifier, int number) {
    KLSource *source = KLCreateFromIdentifiers(identifier, 0);
    int rc = C2V_UpdateKeyboardSymbolsFrom(source, number);
    KLReleaseSource(&source);
    return rc;
}

class C2VTableTest : public testing::Test {
protected:
    void TearDown() override { C2V_Clear(); }
};

struct ItemCase {
    const char *name;
    const char *layout;
    char16_t character;
    unsigned short keyCode;
    unsigned short modifiers;
    unsigned short deadKey;  // 255: none
    unsigned short deadKeyModifiers;
};

const ItemCase kItemCases[] = {
    {"UsLetter", "us", u'h', 4, 0, 255, 0},
    {"UsCapital", "us", u'H', 4, kPlatModShift, 255, 0},
    {"UsQuestionMark", "us", u'?', 44, kPlatModShift, 255, 0},
    {"UsReturn", "us", u'\r', kPlatVKeyReturn, 0, 255, 0},
    {"FrAzerty", "fr", u'a', vkQ, 0, 255, 0},
    {"FrAccentOnDigitRow", "fr", u'\u00E9', vk2, 0, 255, 0},
    {"FrThirdLevel", "fr", u'\u20AC', vkE, kPlatModOption, 255, 0},
    {"FrCircumflexThroughDeadKey", "fr", u'\u00EA', vkE, 0, vkLeftBracket, 0},
    {"FrDiaeresisThroughShiftedDeadKey", "fr", u'\u00FC', vkU, 0, vkLeftBracket, kPlatModShift},
    {"FrCapitalCircumflex", "fr", u'\u00CA', vkE, kPlatModShift, vkLeftBracket, 0},
    // us(intl) types é both as AltGr+e and as dead acute + e: the way
    // without a dead key wins.
    {"IntlDirectWinsOverDeadKey", "us(intl)", u'\u00E9', vkE, kPlatModOption, 255, 0},
    {"IntlOnlyThroughDeadKey", "us(intl)", u'\u00EA', vkE, 0, 22 /* dead circumflex: Shift+6 */,
     kPlatModShift},
};

class C2VItemTest : public testing::TestWithParam<ItemCase> {
protected:
    void TearDown() override { C2V_Clear(); }
};

TEST_P(C2VItemTest, CharacterHasItsKeystroke) {
    const ItemCase &c = GetParam();
    ASSERT_EQ(rebuild(c.layout, -1), 1);
    SymbolItem item;
    ASSERT_EQ(C2V_FindSymbolItem(c.character, &item), 1);
    EXPECT_EQ(item.keyCode, c.keyCode);
    EXPECT_EQ(item.modifiers, c.modifiers);
    EXPECT_EQ(item.hasDeadKey != 0, c.deadKey != 255);
    if (c.deadKey != 255) {
        EXPECT_EQ(item.deadKey, c.deadKey);
        EXPECT_EQ(item.deadKeyModifiers, c.deadKeyModifiers);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, C2VItemTest, testing::ValuesIn(kItemCases),
                         [](const testing::TestParamInfo<ItemCase> &info) {
                             return std::string(info.param.name);
                         });

// The table is sorted and holds each character once; no item uses the
// unloaded fourth modifier (the same key without it always takes fewer
// strokes); characters no single key types are absent.
TEST_F(C2VTableTest, TableIsSortedUniqueAndMinimal) {
    ASSERT_EQ(rebuild("fr", -1), 1);
    ASSERT_GT(C2V_GetSymbolCount(), 90);
    SymbolItem previous = {}, item;
    for (int i = 0; i < C2V_GetSymbolCount(); i++) {
        ASSERT_EQ(C2V_GetSymbolItemAt(i, &item), 1);
        if (i > 0) {
            EXPECT_LT(previous.character, item.character);
        }
        EXPECT_EQ(item.modifiers & kC2VFourthModifier, 0) << "character " << item.character;
        previous = item;
    }
    EXPECT_EQ(C2V_GetSymbolItemAt(C2V_GetSymbolCount(), &item), 0);
    EXPECT_EQ(C2V_GetSymbolItemAt(-1, &item), 0);
    EXPECT_EQ(C2V_FindSymbolItem(0x2713, &item), 0);  // check mark
    EXPECT_EQ(C2V_FindSymbolItem(0, &item), 0);
}

// A rebuild under the number scanned last changes nothing; a negative
// number always scans; a failed rebuild empties the table.
TEST_F(C2VTableTest, RescanRules) {
    const int number = (int)PlatLayout_NumberOf("us");
    ASSERT_EQ(rebuild("us", number), 1);
    EXPECT_EQ(C2V_GetLayoutNumber(), number);
    SymbolItem item;
    ASSERT_EQ(C2V_FindSymbolItem(u'a', &item), 1);
    EXPECT_EQ(item.keyCode, vkA);

    ASSERT_EQ(rebuild("fr", number), 1);  // same number: not scanned
    ASSERT_EQ(C2V_FindSymbolItem(u'a', &item), 1);
    EXPECT_EQ(item.keyCode, vkA);

    ASSERT_EQ(rebuild("fr", -1), 1);
    EXPECT_EQ(C2V_GetLayoutNumber(), -1);
    ASSERT_EQ(C2V_FindSymbolItem(u'a', &item), 1);
    EXPECT_EQ(item.keyCode, vkQ);

    EXPECT_EQ(C2V_UpdateKeyboardSymbolsFrom(nullptr, number), 0);
    EXPECT_EQ(C2V_GetSymbolCount(), 0);
    EXPECT_EQ(C2V_GetLayoutNumber(), -1);
    EXPECT_EQ(C2V_FindSymbolItem(u'a', &item), 0);
}

// Keystroke counts: the character, each modifier bit, and the dead key
// with its own bits.
TEST(C2V, KeystrokeCount) {
    struct {
        SymbolItem item;
        int expected;
    } cases[] = {
        {{u'a', 0, 0, 255, 0, 0}, 1},
        {{u'A', 0, kPlatModShift, 255, 0, 0}, 2},
        {{u'\u00FC', vkU, 0, vkLeftBracket, kPlatModShift, 1}, 3},
        {{u'x', 0, kC2VFourthModifier, 255, 0, 0}, 3},
        {{0, 0, 0, 255, 0, 0}, 0},
    };
    for (const auto &c : cases) EXPECT_EQ(C2V_GetNumOfKeystroke(&c.item), c.expected);
}

// The single-key translation with the table's layout: a dead key gives
// nothing and stays pending, the next key composes; without layout data
// or with a bad argument nothing is translated.
TEST_F(C2VTableTest, SingleKeyTranslation) {
    unsigned short buffer[4];
    int count = -1;
    PlatLayoutDeadState dead = {};
    EXPECT_EQ(C2V_VKCode2Char(vkQ, 1, 0, 0, 0, 0, 0, buffer, 4, &count, &dead), 0);
    ASSERT_EQ(rebuild("fr", -1), 1);
    ASSERT_EQ(C2V_VKCode2Char(vkQ, 1, 1, 0, 0, 0, 0, buffer, 4, &count, &dead), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(buffer[0], u'A');
    EXPECT_EQ(buffer[1], 0);
    ASSERT_EQ(C2V_VKCode2Char(vkLeftBracket, 1, 0, 0, 0, 0, 0, buffer, 4, &count, &dead), 1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(buffer[0], 0);
    ASSERT_EQ(C2V_VKCode2Char(vkE, 1, 0, 0, 0, 0, 0, buffer, 4, &count, &dead), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(buffer[0], 0x00EA);
    EXPECT_EQ(C2V_VKCode2Char(vkE, 1, 0, 0, 0, 0, 0, buffer, 0, &count, &dead), 0);
    EXPECT_EQ(C2V_VKCode2Char(vkE, 1, 0, 0, 0, 0, 0, buffer, 4, &count, nullptr), 0);
}

// Sending needs no table: a null text fails, an empty one succeeds
// without a server.
TEST_F(C2VTableTest, EmptyAndNullText) {
    EXPECT_EQ(C2V_SendText(nullptr, 3), 0);
    const unsigned short empty[] = {0};
    EXPECT_EQ(C2V_SendText(empty, 0), 1);
    EXPECT_EQ(C2V_SendText(empty, -1), 1);
}

// The server's hooks: a key's characters without modifiers on the table's
// layout (the number-row test asks for key 23), none for a dead key, -1
// without a table; clearing empties the table.
TEST_F(C2VTableTest, ServerHooks) {
    IMSvrHooks hooks = {};
    C2V_FillServerHooks(&hooks);
    ASSERT_NE(hooks.keyCharacters, nullptr);
    ASSERT_NE(hooks.clearKeyboardSymbols, nullptr);
    ASSERT_NE(hooks.updateKeyboardSymbols, nullptr);
    EXPECT_EQ(hooks.sendText, C2V_SendText);
    unsigned short out[4] = {};
    EXPECT_EQ(hooks.keyCharacters(23, out, 4), -1);
    struct {
        const char *layout;
        uint32_t keyCode;
        int capacity;
        int count;
        char16_t first;
    } const cases[] = {
        {"us", 23, 4, 1, u'5'},         {"fr", 23, 4, 1, u'('},
        {"fr", vkLeftBracket, 4, 0, 0},  // dead circumflex
        {"us", 23, 0, -1, 0},           {"us", 0x10000, 4, -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.layout) + " key " + std::to_string(c.keyCode));
        ASSERT_EQ(rebuild(c.layout, -1), 1);
        out[0] = 0;
        EXPECT_EQ(hooks.keyCharacters(c.keyCode, out, c.capacity), c.count);
        if (c.count > 0) EXPECT_EQ(out[0], c.first);
    }
    hooks.clearKeyboardSymbols();
    EXPECT_EQ(C2V_GetSymbolCount(), 0);
}

}  // namespace

// What the input method will see of a typed text, key press by key press:
// the program announces it so that the input method tells its keys from
// the user's.
TEST(C2V, ExpectedCharactersFollowTheTyping) {
    struct Case {
        std::u16string text;
        std::u16string expected;
    } const kCases[] = {
        {u"od ", u"od "},
        {u"\b\b. ", u"\b\b. "},
        // Caret keys as the records carry them: left arrow, End.
        {u"\uF702\u0004", u"\u001C\u0004"},
        // A Latin-1 letter is preceded by Space and Backspace.
        {u"caf\u00E9", u"caf \b\u00E9"},
        // Modifier characters type nothing of their own.
        {u"\u2303a", u"a"},
        // A surrogate pair is one key without a character; a unit no key
        // symbol names is a question mark.
        {u"\U0001F600x", std::u16string(1, u'\0') + u"x"},
        {u"\u0002", u"?"},
    };
    for (const Case &c : kCases) {
        std::vector<unsigned short> out = {'z'};
        C2V_ExpectedCharacters(reinterpret_cast<const unsigned short *>(c.text.data()),
                               (int)c.text.size(), &out);
        EXPECT_EQ(std::u16string(out.begin(), out.end()), c.expected);
    }
    std::vector<unsigned short> out = {'z'};
    C2V_ExpectedCharacters(nullptr, 3, &out);
    EXPECT_TRUE(out.empty());
}
