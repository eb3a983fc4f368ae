// Tests of ui/logic/PredictionPreferences.cpp over a small vocabulary: defaults of
// missing settings, the radio pairs' encodings, OK's stores in their order
// stopping at the first failure, the colour settings after them, and the
// one application after a complete store.
#include "ui/logic/PredictionPreferences.h"

#include <gtest/gtest.h>

#include <string>

#include "controller/settings/LgkCtrlSettingTable.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "tests/store/TVXDictManFixture.h"
#include "ui/logic/UILink.h"

namespace {

// Shared by the tests through countApply. SetUp zeroes it for each test, and the failing-store
// loop zeroes it again for every round, because it runs Ok many times within one test.
int g_nApplied = 0;
int countApply() {
    ++g_nApplied;
    return 1;
}

// The order in which Ok writes the colours: the three numbers 87 to 89 come before the three texts
// 84 to 86. OkStopsAtTheFirstFailedStore appends this list to the IdAt order, so the sequence
// matters there and not just the ids.
const int kColorOrder[] = {87, 88, 89, 84, 85, 86};

// An id outside the table has no definition and counts as a number here.
bool isText(int id) {
    const LgkCtrlSettingDef *def = LgkCtrl_SettingDef(id);
    return def != nullptr && def->type == kLgkSettingString;
}

// Whether id holds an entry of its own kind.
bool isStored(int id) {
    // The getter is chosen by the table's type, and its result decides rather than the value, so a
    // stored 0, such as setting 88 from someColors, still counts as stored.
    if (isText(id)) {
        unsigned short *text = nullptr;
        return LgkCtrl_GetPropertyString(id, &text, nullptr) == 1;
    }
    unsigned value = 0;
    return LgkCtrl_GetPropertyDWord(id, &value, 0) == 1;
}

// The getter's result is not checked, so use isStored where the question is whether an entry
// exists.
int number(int id) {
    unsigned value = 0;
    LgkCtrl_GetPropertyDWord(id, &value, -1);
    return (int)value;
}

std::string text(int id) {
    unsigned short *value = nullptr;
    // The marker keeps a missing entry apart from one that holds an empty text.
    if (!LgkCtrl_GetPropertyString(id, &value, nullptr)) return "<missing>";
    return FixtureNarrow(value);
}

// Flags and colours differ between rows so that a mixed-up index shows: off 1, 0, 1 must end in
// 87, 88, 89 and the three colours in 84, 85, 86, in that order.
ColorResult someColors() {
    ColorResult colors;
    colors.off[0] = 1;
    colors.off[1] = 0;
    colors.off[2] = 1;
    colors.color[0] = u"000000FF";
    colors.color[1] = u"123456FF";
    colors.color[2] = u"ABCDEFFF";
    return colors;
}

class PredictionPreferences : public TVXDictManFixture {
protected:
    PredictionPreferencesModel model;

    void SetUp() override {
        TVXDictManFixture::SetUp();
        UILinkCalls calls = {};
        calls.implementCurrentSettings = countApply;
        UIL_Install(&calls);
        g_nApplied = 0;
    }
    void TearDown() override {
        UIL_Install(nullptr);
        TVXDictManFixture::TearDown();
    }
};

// The defaults are the settings table's.
TEST_F(PredictionPreferences, MissingSettingsShowTheirDefaults) {
    model.Load();
    for (int i = 0; i < kPrefSettings; ++i) {
        const int id = PredictionPreferencesModel::IdAt(i);
        // Value gives numbers, so the text setting is left out here and the font name is compared
        // on its own below.
        if (isText(id)) continue;
        EXPECT_EQ(model.Value(id), LgkCtrl_SettingDWordDefault(id)) << "setting " << id;
    }
    EXPECT_EQ(std::string(model.FontName().begin(), model.FontName().end()),
              FixtureNarrow(LgkCtrl_SettingStringDefault(kLgkSetListFontName)));
    // The literals pin the defaults themselves; the comparisons with the table above would still
    // pass if a default in the table changed.
    EXPECT_EQ(std::string(model.FontName().begin(), model.FontName().end()), "Calibri");
    EXPECT_EQ(model.FontSize(), 16);
    EXPECT_FALSE(model.FontBold());
    EXPECT_FALSE(model.FontItalic());
    EXPECT_TRUE(model.SpacesEnabled());
    EXPECT_TRUE(model.NumberKeysEnabled());
}

TEST_F(PredictionPreferences, StoredSettingsAreReadAndTheFontNameIsCapped) {
    ASSERT_EQ(LgkCtrl_SetPropertyDWord(57, 0, 1), 1);
    ASSERT_EQ(LgkCtrl_SetPropertyDWord(24, 2, 1), 1);  // only 1 ticks the box
    ASSERT_EQ(LgkCtrl_SetPropertyDWord(6, 1, 1), 1);
    // 70 units is longer than the cap, so a size equal to kPrefFontNameUnits shows that Load cut
    // the name.
    ASSERT_EQ(LgkCtrl_SetPropertyString(3, TestWide(std::u16string(70, u'x')), 1), 1);
    model.Load();
    EXPECT_FALSE(model.SpacesEnabled());
    EXPECT_FALSE(model.NumberKeysEnabled());
    EXPECT_TRUE(model.FontBold());
    EXPECT_EQ(model.FontName().size(), (size_t)kPrefFontNameUnits);

    // An entry stored without text gives an empty name.
    ASSERT_EQ(LgkCtrl_SetPropertyString(3, nullptr, 1), 1);
    // The same model is loaded again, so the long name from the first Load must be replaced and
    // not kept.
    model.Load();
    EXPECT_TRUE(model.FontName().empty());
}

// Setting 10 stores 1 or 2, so a loaded 0 matches neither button and selects the second; likewise
// 3 for setting 2. Setting 7 runs the other way from 14, 2 and 25: its first button stores 1 and
// its second 0.
TEST_F(PredictionPreferences, RadioPairsEncodeAsDescribed) {
    const struct {
        int id, value;
        bool firstOn;
        int storedFromFirst, storedFromSecond;
    } cases[] = {
        {14, 0, true, 0, 1},  {14, 1, false, 0, 1}, {2, 0, true, 0, 1},  {2, 3, false, 0, 1},
        {25, 0, true, 0, 1},  {7, 1, true, 1, 0},   {7, 0, false, 1, 0}, {10, 1, true, 1, 2},
        {10, 2, false, 1, 2}, {10, 0, false, 1, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(PredictionPreferencesModel::FirstButtonOn(c.id, c.value), c.firstOn);
        EXPECT_EQ(PredictionPreferencesModel::ValueOfFirstButton(c.id, true), c.storedFromFirst);
        // The flag says whether the first button is on, so false asks for the value the second
        // button stores.
        EXPECT_EQ(PredictionPreferencesModel::ValueOfFirstButton(c.id, false), c.storedFromSecond);
    }
}

TEST_F(PredictionPreferences, OkStoresAllSettingsButNoColourAndAppliesOnce) {
    model.Load();
    // Load must leave the vocabulary unchanged, otherwise the check for a change after Ok would
    // prove nothing.
    ASSERT_EQ(TVXDictMan_IsChanged(), 0);
    ASSERT_TRUE(model.Ok());
    for (int i = 0; i < kPrefSettings; ++i)
        EXPECT_TRUE(isStored(PredictionPreferencesModel::IdAt(i))) << i;
    // SetColors was not called, so Ok has no colours to write and these six ids must stay absent.
    for (int id : kColorOrder) EXPECT_FALSE(isStored(id)) << id;
    EXPECT_EQ(number(1), 5);
    EXPECT_EQ(number(4), 16);
    EXPECT_EQ(text(3), "Calibri");
    EXPECT_EQ(TVXDictMan_IsChanged(), 1);
    EXPECT_EQ(g_nApplied, 1);
}

TEST_F(PredictionPreferences, OkStoresChangesAndColours) {
    model.Load();
    model.SetValue(57, 0);
    model.SetValue(10, 2);
    model.SetFont(u"DejaVu Sans", 20, true, false);
    model.SetColors(someColors());
    ASSERT_TRUE(model.Ok());
    EXPECT_EQ(number(57), 0);
    EXPECT_EQ(number(10), 2);  // written from the buttons although disabled
    EXPECT_EQ(text(3), "DejaVu Sans");
    EXPECT_EQ(number(4), 20);
    EXPECT_EQ(number(6), 1);
    EXPECT_EQ(number(5), 0);
    EXPECT_EQ(number(87), 1);
    EXPECT_EQ(number(88), 0);
    EXPECT_EQ(number(89), 1);
    EXPECT_EQ(text(84), "000000FF");
    EXPECT_EQ(text(85), "123456FF");
    EXPECT_EQ(text(86), "ABCDEFFF");
    EXPECT_EQ(g_nApplied, 1);
}

TEST_F(PredictionPreferences, NumberOfWordsOutsideTheListStoresFive) {
    // 1 and 9 are the ends of the accepted range. Values outside it fall back to 5 and not to the
    // nearest end: 10 stores 5, not 9.
    const struct { int shown, stored; } cases[] = {{1, 1}, {9, 9}, {0, 5}, {10, 5}, {-3, 5}};
    for (const auto &c : cases) {
        model.Load();
        model.SetValue(1, c.shown);
        ASSERT_TRUE(model.Ok());
        EXPECT_EQ(number(1), c.stored) << c.shown;
    }
}

// Each store in turn is made to fail (an entry of the other kind under its
// id): the settings before it are stored, none after it, nothing applied.
TEST_F(PredictionPreferences, OkStopsAtTheFirstFailedStore) {
    std::vector<int> order;
    for (int i = 0; i < kPrefSettings; ++i) order.push_back(PredictionPreferencesModel::IdAt(i));
    // Spelled out so that a changed order in IdAt fails here. These 23 ids and the six colour ids
    // make 29 rounds below.
    EXPECT_EQ(order, (std::vector<int>{1,  32, 70, 14, 2,  3,  4,  6,  5,  7,  9, 58,
                                       26, 21, 59, 83, 57, 10, 15, 24, 25, 77, 23}));
    order.insert(order.end(), std::begin(kColorOrder), std::end(kColorOrder));
    for (size_t failing = 0; failing < order.size(); ++failing) {
        int id = order[failing];
        SCOPED_TRACE("failing setting " + std::to_string(id));
        // Entries left from the round before would make isStored true for ids behind the failing
        // one. The macro is needed because a fatal failure inside a helper ends just the helper,
        // not this test.
        ASSERT_NO_FATAL_FAILURE(reload());
        // An entry of the other kind under the id makes its store fail.
        int planted = isText(id) ? LgkCtrl_SetPropertyDWord(id, 7, 1)
                                 : LgkCtrl_SetPropertyString(id, TestWide(u"x"), 1);
        ASSERT_EQ(planted, 1);
        g_nApplied = 0;
        PredictionPreferencesModel prefs;
        prefs.Load();
        // Without colours Ok would skip the last six stores, and the rounds that make those fail
        // would have nothing to stop at.
        prefs.SetColors(someColors());
        EXPECT_FALSE(prefs.Ok());
        for (size_t i = 0; i < order.size(); ++i) {
            // The failing id holds the planted entry of the wrong kind, so it says nothing about
            // what Ok stored.
            if (i == failing) continue;
            // With failing at 2, which is setting 70, settings 1 and 32 must be stored and
            // everything from 14 onwards must not.
            EXPECT_EQ(isStored(order[i]), i < failing) << order[i];
        }
        EXPECT_EQ(g_nApplied, 0);
    }
}

TEST_F(PredictionPreferences, WithoutAVocabularyOkStoresNothing) {
    model.Load();
    // Unloaded after Load, so the model has its values but no vocabulary to store them in.
    TVXDictMan_Unload();
    EXPECT_FALSE(model.Ok());
    EXPECT_EQ(g_nApplied, 0);
}

}  // namespace
