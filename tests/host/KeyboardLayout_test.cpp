// Tests of the keyboard layout scanner over layouts compiled from the
// keyboard data: what keys type in plain and dead-key states, which
// dead-key states are added, which states are removed, and the
// translation's dead-key protocol.
#include "host/KeyboardLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Virtual key codes of the positions the cases use.
enum {
    vkA = 0,
    vkE = 14,
    vkQ = 12,
    vkU = 32,
    vk2 = 19,
    vkLeftBracket = 33,
    vkQuote = 39,
    vkGrave = 50,
};

std::u16string str(const CFlexStr<unsigned short> &text) {
    return std::u16string((const char16_t *)text.GetBufferPtr(), (size_t)text.GetLength());
}

// A scanned layout and the source that gave it.
struct Scanned {
    KLSource *source = nullptr;
    CKeyboardLayout layout;
    int ok = 0;
    explicit Scanned(const char *identifier) {
        source = KLCreateFromIdentifiers(identifier, 0);
        KLPropertyValue data;
        if (KLGetKeyboardLayoutProperty(source, kKLuchrData, &data) == kKLNoErr) {
            ok = layout.GetAllSymbols(data.layoutData, 1);
        }
    }
    ~Scanned() { KLReleaseSource(&source); }

    // The text key vk types in the state with these bits after the dead key
    // deadVk typed with deadBits (deadVk 255: no dead key); "<none>" when
    // the state or the symbol is missing.
    std::u16string typed(unsigned int vk, unsigned int bits, unsigned int deadVk = 255,
                         unsigned int deadBits = 0) {
        CVirtualKey *key = nullptr;
        layout.FindSCKey(vk, &key);
        if (key == nullptr) return u"<no key>";
        CShiftState state(bits, deadVk, (unsigned short)(deadVk == 255 ? 0 : deadVk),
                          deadVk == 255 ? 0 : deadBits);
        CFlexStr<unsigned short> text;
        if (!key->FindShiftStateSymbol(state, text)) return u"<none>";
        return str(text);
    }

    // How many states follow the dead key deadVk typed with deadBits.
    int deadStates(unsigned int deadVk, unsigned int deadBits) {
        int n = 0;
        for (int i = 0; i < layout.GetShiftStateCount(); i++) {
            const CShiftState *s = layout.GetShiftStateAt(i);
            if (s->m_nDeadKey == deadVk && s->m_nDeadKeyBits == deadBits) n++;
        }
        return n;
    }
};

struct TypedCase {
    const char *name;
    const char *layout;
    unsigned int vk;
    unsigned int bits;
    unsigned int deadVk;  // 255: none
    unsigned int deadBits;
    const char16_t *expected;
};

const TypedCase kTypedCases[] = {
    {"UsPlain", "us", vkA, 0, 255, 0, u"a"},
    {"UsShift", "us", vkA, kShiftStateShift, 255, 0, u"A"},
    {"UsControlLetter", "us", vkA, kShiftStateControl, 255, 0, u"\x01"},
    {"UsFourthTypesAsWithout", "us", vkA, kShiftStateFourth | kShiftStateShift, 255, 0, u"A"},
    {"FrAzerty", "fr", vkQ, 0, 255, 0, u"a"},
    {"FrDigitRowAccent", "fr", vk2, 0, 255, 0, u"\u00E9"},
    {"FrThirdLevel", "fr", vkE, kShiftStateOption, 255, 0, u"\u20AC"},
    // The dead circumflex key itself records its dead character.
    {"FrDeadKeyCharacter", "fr", vkLeftBracket, 0, 255, 0, u"^"},
    {"FrCircumflexE", "fr", vkE, 0, vkLeftBracket, 0, u"\u00EA"},
    {"FrCircumflexShiftE", "fr", vkE, kShiftStateShift, vkLeftBracket, 0, u"\u00CA"},
    {"FrDiaeresisU", "fr", vkU, 0, vkLeftBracket, kShiftStateShift, u"\u00FC"},
    // A key that does not compose with the dead key types two units there:
    // nothing is recorded.
    {"FrCircumflexAmpersandNotRecorded", "fr", 18, 0, vkLeftBracket, 0, u"<none>"},
    {"IntlAcuteE", "us(intl)", vkE, 0, vkQuote, 0, u"\u00E9"},
    {"IntlGraveA", "us(intl)", vkA, 0, vkGrave, 0, u"\u00E0"},
    {"IntlDiaeresisShiftU", "us(intl)", vkU, kShiftStateShift, vkQuote, kShiftStateShift,
     u"\u00DC"},
};

class KeyboardLayoutTypedTest : public testing::TestWithParam<TypedCase> {};

TEST_P(KeyboardLayoutTypedTest, KeyTypesItsText) {
    const TypedCase &c = GetParam();
    Scanned scanned(c.layout);
    ASSERT_EQ(scanned.ok, 1);
    EXPECT_EQ(scanned.typed(c.vk, c.bits, c.deadVk, c.deadBits), std::u16string(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Layouts, KeyboardLayoutTypedTest, testing::ValuesIn(kTypedCases),
                         [](const testing::TestParamInfo<TypedCase> &info) {
                             return std::string(info.param.name);
                         });

// Over whole layouts: every key keeps one entry per remaining state; each
// dead key adds its 12 states once (the bits of the plain states with
// Option but not Control are left out); no remaining state is one in which
// no key types anything but its expected text.
TEST(KeyboardLayout, ScanInvariants) {
    for (const char *identifier : {"us", "us(intl)", "fr", "de"}) {
        SCOPED_TRACE(identifier);
        Scanned scanned(identifier);
        ASSERT_EQ(scanned.ok, 1);
        CKeyboardLayout &layout = scanned.layout;
        ASSERT_EQ(layout.GetKeyCount(), kKeyboardLayoutKeyCount);
        const int nStates = layout.GetShiftStateCount();
        for (int k = 0; k < layout.GetKeyCount(); k++) {
            ASSERT_EQ(layout.GetKeyAt(k)->m_pSymbols.GetSize(), nStates) << "key " << k;
            ASSERT_EQ(layout.GetKeyAt(k)->GetVirtualKey(), k);
        }
        for (int s = 0; s < nStates; s++) {
            const CShiftState *state = layout.GetShiftStateAt(s);
            if (state->m_nDeadKey != kKeyboardLayoutNoKey) {
                EXPECT_NE(state->m_nBits & 0x06, 0x04u) << "state " << s;
            }
            bool anything = false;
            for (int k = 0; k < layout.GetKeyCount(); k++) {
                if (layout.GetKeyAt(k)->m_pSymbols[s] != nullptr) anything = true;
            }
            EXPECT_TRUE(anything) << "state " << s << " is empty";
        }
        // Each (dead key, bits) pair gives at most the 12 states.
        for (int s = 0; s < nStates; s++) {
            const CShiftState *state = layout.GetShiftStateAt(s);
            if (state->m_nDeadKey == kKeyboardLayoutNoKey) continue;
            EXPECT_LE(scanned.deadStates(state->m_nDeadKey, state->m_nDeadKeyBits), 12);
        }
    }
}

// The plain state without modifiers stays and, in fr, the dead circumflex
// adds its states once; the dead diaeresis (Shift on the same key) adds
// its own. The key that types the same dead character in a second place
// adds none.
TEST(KeyboardLayout, DeadKeyStatesAreAddedOncePerCharacter) {
    Scanned scanned("fr");
    ASSERT_EQ(scanned.ok, 1);
    EXPECT_GT(scanned.deadStates(vkLeftBracket, 0), 0);
    EXPECT_GT(scanned.deadStates(vkLeftBracket, kShiftStateShift), 0);
    // Dead characters of the dead-key states are distinct.
    std::vector<std::pair<unsigned, unsigned>> keys;
    for (int s = 0; s < scanned.layout.GetShiftStateCount(); s++) {
        const CShiftState *state = scanned.layout.GetShiftStateAt(s);
        if (state->m_nDeadKey == kKeyboardLayoutNoKey) continue;
        std::pair<unsigned, unsigned> k(state->m_nDeadKey, state->m_nDeadKeyBits);
        if (std::find(keys.begin(), keys.end(), k) == keys.end()) keys.push_back(k);
    }
    std::vector<std::u16string> chars;
    for (auto &k : keys) {
        CVirtualKey *key = nullptr;
        scanned.layout.FindSCKey(k.first, &key);
        ASSERT_NE(key, nullptr);
        CFlexStr<unsigned short> text;
        ASSERT_TRUE(key->FindShiftStateSymbol(CShiftState(k.second, 255, 0, 0), text));
        chars.push_back(str(text));
    }
    for (size_t i = 0; i < chars.size(); i++) {
        for (size_t j = i + 1; j < chars.size(); j++) EXPECT_NE(chars[i], chars[j]);
    }
}

// The translation protocol: a dead key gives -1 with its character and
// stays pending; the next key composes; a dead key after a dead key gives
// up the sequence; a key past the keyboard types nothing; the 8-bit kind
// translates nothing.
TEST(KeyboardLayout, ToUnicodeExDeadKeyProtocol) {
    KLSource *source = KLCreateFromIdentifiers("fr", 0);
    ASSERT_NE(source, nullptr);
    KLPropertyValue data;
    ASSERT_EQ(KLGetKeyboardLayoutProperty(source, kKLuchrData, &data), kKLNoErr);
    CKeyboardLayout layout;
    unsigned short buffer[11] = {};
    unsigned char keyState[256] = {};
    EXPECT_EQ(layout.ToUnicodeEx(vkLeftBracket, 0, keyState, buffer, 10, 0, data.layoutData), -1);
    EXPECT_EQ(std::u16string((const char16_t *)buffer), u"^");
    EXPECT_EQ(layout.ToUnicodeEx(vkE, 0, keyState, buffer, 10, 0, data.layoutData), 1);
    EXPECT_EQ(buffer[0], 0x00EA);
    keyState[229] = 0x80;  // right Shift
    EXPECT_EQ(layout.ToUnicodeEx(vkQ, 0, keyState, buffer, 10, 0, data.layoutData), 1);
    EXPECT_EQ(buffer[0], 'A');
    keyState[229] = 0;
    keyState[57] = 0x01;  // Caps Lock locked
    EXPECT_EQ(layout.ToUnicodeEx(vkQ, 0, keyState, buffer, 10, 0, data.layoutData), 1);
    EXPECT_EQ(buffer[0], 'A');
    EXPECT_EQ(layout.ToUnicodeEx(200, 0, nullptr, buffer, 10, 0, data.layoutData), 0);
    EXPECT_EQ(layout.ToUnicodeEx(vkQ, 0, nullptr, buffer, 10, 0, nullptr), 0);
    EXPECT_EQ(layout.ToUnicodeEx(vkQ, 0, nullptr, nullptr, 10, 0, data.layoutData), 0);
    EXPECT_EQ(layout.GetAllSymbols(nullptr, 1), 0);
    EXPECT_EQ(layout.GetAllSymbols(data.layoutData, 0), 1);  // 8-bit: nothing typed
    EXPECT_EQ(layout.GetShiftStateCount(), 0);
    KLReleaseSource(&source);
}

// Sources: properties, and lookups that find nothing.
TEST(KLSource, PropertiesAndMisses) {
    KLSource *source = KLCreateFromIdentifiers("us(intl),de", 1);
    ASSERT_NE(source, nullptr);
    KLPropertyValue value;
    ASSERT_EQ(KLGetKeyboardLayoutProperty(source, kKLName, &value), kKLNoErr);
    EXPECT_STREQ(value.text, "de");
    EXPECT_EQ(KLSourceNumber(source), PlatLayout_NumberOf("de"));
    ASSERT_EQ(KLGetKeyboardLayoutProperty(source, kKLKind, &value), kKLNoErr);
    EXPECT_EQ(value.number, kKLKindUchrOnly);
    ASSERT_EQ(KLGetKeyboardLayoutProperty(source, kKLuchrData, &value), kKLNoErr);
    EXPECT_EQ(value.layoutData->index, 1);
    EXPECT_EQ(KLGetKeyboardLayoutProperty(source, kKLKCHRData, &value), kKLParamErr);
    EXPECT_EQ(KLGetKeyboardLayoutProperty(source, kKLIcon, &value), kKLParamErr);
    EXPECT_EQ(KLGetKeyboardLayoutProperty(source, 99, &value), kKLParamErr);
    EXPECT_EQ(KLGetKeyboardLayoutProperty(nullptr, kKLName, &value), kKLParamErr);
    EXPECT_EQ(KLGetKeyboardLayoutProperty(source, kKLName, nullptr), kKLParamErr);
    // A retained source outlives the first release.
    KLSource *second = KLRetainSource(source);
    KLReleaseSource(&source);
    EXPECT_EQ(source, nullptr);
    EXPECT_EQ(KLSourceNumber(second), PlatLayout_NumberOf("de"));
    KLReleaseSource(&second);
    KLReleaseSource(&second);

    EXPECT_EQ(KLCreateFromIdentifiers("us", 1), nullptr);
    EXPECT_EQ(KLCreateFromIdentifiers("no such layout!", 0), nullptr);
    EXPECT_EQ(KLGetCurrentKeyboardLayout(nullptr), kKLParamErr);
    EXPECT_EQ(KLGetKeyboardLayoutWithIdentifier(1, nullptr), kKLParamErr);
}

}  // namespace
