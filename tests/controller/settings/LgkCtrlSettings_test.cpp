// Tests of controller/settings/LgkCtrlSettings.cpp over a small vocabulary:
// defaults for missing entries and for the other kind, creation, the
// vocabulary's changed mark, saving with the vocabulary, and nothing loaded.
#include "controller/settings/LgkCtrlSettings.h"

#include <gtest/gtest.h>

#include "store/TVXDictManFile.h"
#include "tests/store/TVXDictManFixture.h"

namespace {

const unsigned short *kDefaultText = (const unsigned short *)u"default";

std::u16string readText(int id, int *result) {
    unsigned short *text = (unsigned short *)u"untouched";
    *result = LgkCtrl_GetPropertyString(id, &text, kDefaultText);
    return text == nullptr ? u"<null>" : TestText(text);
}

unsigned readNumber(int id, int *result) {
    unsigned value = 12345;
    *result = LgkCtrl_GetPropertyDWord(id, &value, 77);
    return value;
}

using LgkCtrlSettings = TVXDictManFixture;

TEST_F(LgkCtrlSettings, MissingEntriesGiveTheDefaultAndStoresCreateThem) {
    ASSERT_EQ(TVXDictMan_IsChanged(), 0);
    int result = -1;
    EXPECT_EQ(readNumber(1, &result), 77u);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readText(61, &result), u"default");
    EXPECT_EQ(result, 0);

    // Without create a missing entry is not made, and nothing changes.
    EXPECT_EQ(LgkCtrl_SetPropertyDWord(1, 7, 0), 0);
    EXPECT_EQ(LgkCtrl_SetPropertyString(61, TestWide(u"0005420100"), 0), 0);
    EXPECT_EQ(TVXDictMan_IsChanged(), 0);
    EXPECT_EQ(readNumber(1, &result), 77u);

    EXPECT_EQ(LgkCtrl_SetPropertyDWord(1, 7, 1), 1);
    EXPECT_EQ(TVXDictMan_IsChanged(), 1);
    EXPECT_EQ(LgkCtrl_SetPropertyString(61, TestWide(u"0005420100"), 1), 1);
    EXPECT_EQ(readNumber(1, &result), 7u);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(readText(61, &result), u"0005420100");
    EXPECT_EQ(result, 1);

    // An existing entry takes a store without create; a null text reads as
    // a text entry without text.
    EXPECT_EQ(LgkCtrl_SetPropertyDWord(1, -3, 0), 1);
    EXPECT_EQ(readNumber(1, &result), (unsigned)-3);
    EXPECT_EQ(LgkCtrl_SetPropertyString(61, nullptr, 0), 1);
    EXPECT_EQ(readText(61, &result), u"<null>");
    EXPECT_EQ(result, 1);

    // Id 0 is never an entry.
    EXPECT_EQ(LgkCtrl_SetPropertyDWord(0, 1, 1), 0);
    EXPECT_EQ(LgkCtrl_SetPropertyString(0, TestWide(u"x"), 1), 0);
}

// Storing the same value again still marks the vocabulary changed: the
// settings dialogs store every value on OK and the vocabulary must then be
// saved.
TEST_F(LgkCtrlSettings, EveryStoreMarksTheVocabularyChanged) {
    const struct {
        const char *what;
        int (*store)();
    } cases[] = {
        {"number", [] { return LgkCtrl_SetPropertyDWord(4, 16, 1); }},
        {"text", [] { return LgkCtrl_SetPropertyString(3, TestWide(u"Calibri"), 1); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(c.store(), 1);
        ASSERT_EQ(TVXDictMan_Save(), 0);
        ASSERT_EQ(TVXDictMan_IsChanged(), 0);
        EXPECT_EQ(c.store(), 1);
        EXPECT_EQ(TVXDictMan_IsChanged(), 1);
    }
}

TEST_F(LgkCtrlSettings, TheOtherKindGivesTheDefaultAndRefusesStores) {
    ASSERT_EQ(LgkCtrl_SetPropertyDWord(2, 1, 1), 1);
    ASSERT_EQ(LgkCtrl_SetPropertyString(3, TestWide(u"Calibri"), 1), 1);
    ASSERT_EQ(TVXDictMan_Save(), 0);
    int result = -1;
    EXPECT_EQ(readText(2, &result), u"default");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readNumber(3, &result), 77u);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(LgkCtrl_SetPropertyString(2, TestWide(u"text"), 1), 0);
    EXPECT_EQ(LgkCtrl_SetPropertyDWord(3, 5, 1), 0);
    EXPECT_EQ(TVXDictMan_IsChanged(), 0);
    EXPECT_EQ(readNumber(2, &result), 1u);
    EXPECT_EQ(readText(3, &result), u"Calibri");
}

// Settings reach the disk with the vocabulary and only then.
TEST_F(LgkCtrlSettings, SettingsTravelWithTheVocabulary) {
    ASSERT_EQ(LgkCtrl_SetPropertyString(64, TestWide(u"0005121100"), 1), 1);
    ASSERT_EQ(LgkCtrl_SetPropertyDWord(1, 9, 1), 1);
    ASSERT_NO_FATAL_FAILURE(reload());
    int result = -1;
    EXPECT_EQ(readText(64, &result), u"default");
    EXPECT_EQ(readNumber(1, &result), 77u);

    ASSERT_EQ(LgkCtrl_SetPropertyString(64, TestWide(u"0005121100"), 1), 1);
    ASSERT_EQ(LgkCtrl_SetPropertyDWord(1, 9, 1), 1);
    ASSERT_EQ(TVXDictMan_Save(), 0);
    ASSERT_NO_FATAL_FAILURE(reload());
    EXPECT_EQ(readText(64, &result), u"0005121100");
    EXPECT_EQ(readNumber(1, &result), 9u);
}

TEST_F(LgkCtrlSettings, NothingLoaded) {
    ASSERT_EQ(LgkCtrl_SetPropertyDWord(1, 9, 1), 1);
    TVXDictMan_Unload();
    int result = -1;
    EXPECT_EQ(readNumber(1, &result), 77u);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readText(61, &result), u"default");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(LgkCtrl_SetPropertyDWord(1, 9, 1), 0);
    EXPECT_EQ(LgkCtrl_SetPropertyString(61, TestWide(u"0005420100"), 1), 0);
    // A null output is refused without a crash.
    EXPECT_EQ(LgkCtrl_GetPropertyDWord(1, nullptr, 0), 0);
    EXPECT_EQ(LgkCtrl_GetPropertyString(61, nullptr, kDefaultText), 0);
}

}  // namespace
