// Tests that the settings windows store their settings as the settings table
// (controller/settings/LgkCtrlSettingTable.h) describes them: each window,
// opened on a vocabulary without settings and closed with OK, stores only
// settings that are rows of the table, each of its row's type, at its row's
// default and within its row's range; and every control a window names by
// setting is among what it stores.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "MapCommon/PList.h"
#include "controller/settings/LgkCtrlSettingTable.h"
#include "controller/settings/LgkCtrlSettings.h"
#include "store/TVXDictManProps.h"
#include "tests/store/TVXDictManFixture.h"
#include "ui/logic/ColorSettings.h"
#include "ui/logic/HotKeysSetting.h"
#include "ui/logic/PredictionPreferences.h"
#include "ui/logic/SpeechFeedback.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/Preferences.h"

namespace {

int applied() { return 1; }

std::set<int> storedIds() {
    std::set<int> ids;
    // Without a list the result is empty. The ids include entries that the vocabulary already had,
    // which is why the test compares the sets before and after OK.
    PListInfo *list = TVXDictMan_GetPropertyListHandle();
    for (int i = 0; list != nullptr && i < PLST_GetPropertyCount(list); ++i)
        ids.insert((int)PLST_GetIDAt(list, i));
    return ids;
}

// Hexadecimal colours are written in either case.
std::string lower(std::string text) {
    // The cast to unsigned char is required: tolower is undefined for negative values other than
    // EOF, and plain char may be signed.
    for (char &c : text) c = (char)std::tolower((unsigned char)c);
    return text;
}

// Fills all rows with the same placeholder, since the test looks at the stored settings and not at
// these texts.
HotKeysTexts someTexts() {
    HotKeysTexts texts;
    texts.none = "None";
    texts.ctrl = "Ctrl";
    texts.shift = "Shift";
    for (int row = 0; row < kHKSRows; ++row) texts.actions[row] = "action";
    return texts;
}

// The model is created inside openAndOk and not when windows() builds the list, so that it loads
// from the vocabulary reloaded for its own case.
struct WindowCase {
    const char *name;
    std::function<bool()> openAndOk;  // true when OK stored everything
    std::vector<int> controls;        // the settings the window names
};

// Where a model can name its settings, the expected ids are taken from it, so a newly added row or
// check box is covered without a change here. The ids of the general preferences are listed by
// hand.
std::vector<WindowCase> windows() {
    std::vector<int> prediction;
    for (int i = 0; i < kPrefSettings; ++i)
        prediction.push_back(PredictionPreferencesModel::IdAt(i));
    // A colour row has two settings, its colour and its off flag, and both must be stored.
    for (int row = 0; row < kColorRows; ++row) {
        prediction.push_back(ColorSettingsModel::ColorIdOfRow(row));
        prediction.push_back(ColorSettingsModel::OffIdOfRow(row));
    }
    std::vector<int> speech;
    for (int i = 0; i < kSpeechChecks; ++i) speech.push_back(SpeechFeedbackModel::CheckIdAt(i));
    std::vector<int> hotKeys;
    for (int row = 0; row < kHKSRows; ++row)
        hotKeys.push_back(HotKeysSettingModel::PropertyIdOfRow(row));

    return {
        {"prediction preferences with the colour sheet",
         [] {
             PredictionPreferencesModel model;
             model.Load();
             ColorSettingsModel colors;
             colors.Load();
             // Without this the model stores no colours on Ok, and the colour ids in the control
             // list would be reported as not stored.
             model.SetColors(colors.Result(0));
             return model.Ok();
         },
         prediction},
        {"speech feedback without speech",
         [] {
             SpeechFeedbackModel model;
             model.Fill(u"sample");
             return model.Ok();
         },
         speech},
        {"hot keys",
         [] {
             HotKeysSettingModel model{someTexts()};
             model.Load();
             return model.Ok();
         },
         hotKeys},
        {"preferences",
         [] {
             const std::string program = "/usr/bin/tavix";
             // The values just read are stored back unchanged, so a vocabulary without settings
             // must end up with the defaults.
             return Prefs_Store(Prefs_Read(program), program) == 1;
         },
         {kLgkSetUnsavedPolicy, kLgkSetBackupPeriod, kLgkSetButtonLabels}},
    };
}

class SettingTableWindows : public TVXDictManFixture {
protected:
    void SetUp() override {
        TVXDictManFixture::SetUp();
        UILinkCalls calls = {};
        calls.implementCurrentSettings = applied;
        UIL_Install(&calls);
    }
    void TearDown() override {
        UIL_Install(nullptr);
        TVXDictManFixture::TearDown();
    }
};

TEST_F(SettingTableWindows, OkOnANewVocabularyStoresTheTablesDefaults) {
    for (const WindowCase &window : windows()) {
        SCOPED_TRACE(window.name);
        // Settings stored by the window before would land in the before set and so be taken out of
        // this window's result.
        ASSERT_NO_FATAL_FAILURE(reload());
        const std::set<int> before = storedIds();
        ASSERT_TRUE(window.openAndOk());
        std::set<int> stored;
        for (int id : storedIds())
            if (!before.count(id)) stored.insert(id);
        // The loop below checks that what is stored is in the table; this one checks that no
        // setting named by a control is left out.
        for (int id : window.controls) EXPECT_TRUE(stored.count(id)) << "control of setting " << id;

        PListInfo *list = TVXDictMan_GetPropertyListHandle();
        for (int id : stored) {
            SCOPED_TRACE("setting " + std::to_string(id));
            const LgkCtrlSettingDef *def = LgkCtrl_SettingDef(id);
            // Fatal because def is dereferenced right below.
            ASSERT_NE(def, nullptr) << "not a row of the table";
            if (def->type == kLgkSettingString) {
                unsigned short *text = nullptr;
                ASSERT_EQ(LgkCtrl_GetPropertyString(id, &text, nullptr), 1) << "stored as a number";
                // An entry stored without text counts as the empty string.
                const std::string value = text ? FixtureNarrow(text) : std::string();
                EXPECT_EQ(lower(value), lower(def->stringDefault));
                // For a text row minimum and maximum bound its length; for a number row they bound
                // the value.
                EXPECT_GE((int)value.size(), def->minimum);
                EXPECT_LE((int)value.size(), def->maximum);
            } else {
                ASSERT_EQ(def->type, kLgkSettingDWord);
                // Asked of the list itself, before the number is read, so that an entry of the
                // wrong kind is reported as such.
                ASSERT_FALSE(PLST_IsIDofString(list, id)) << "stored as a text";
                unsigned value = 0;
                ASSERT_EQ(LgkCtrl_GetPropertyDWord(id, &value, 0), 1);
                EXPECT_EQ(value, def->dwordDefault);
                // Compared as int because the bounds can be compared only with a signed value: a
                // stored -1 would read as 4294967295 without the cast and miss the minimum.
                EXPECT_GE((int)value, def->minimum);
                EXPECT_LE((int)value, def->maximum);
            }
        }
    }
}

// The table itself: names and ids unique, defaults within range, the
// helpers giving the defaults and nothing for ids outside the table.
TEST(SettingTable, RowsAreWellFormed) {
    std::set<std::string> names;
    for (int i = 0; i < LgkCtrl_SettingDefCount(); ++i) {
        const LgkCtrlSettingDef *def = LgkCtrl_SettingDefAt(i);
        ASSERT_NE(def, nullptr);
        SCOPED_TRACE(def->name);
        EXPECT_TRUE(names.insert(def->name).second) << "names are unique";
        // The lookup must return this very row. If two rows shared an id, one of them would get
        // the other's address back and fail.
        EXPECT_EQ(LgkCtrl_SettingDef(def->id), def) << "ids are unique";
        EXPECT_LE(def->minimum, def->maximum);
        if (def->type == kLgkSettingString) {
            ASSERT_NE(def->stringDefault, nullptr);
            // The table holds its text defaults in two forms, char and 16-bit. They are compared
            // unit by unit, so they must not drift apart when a default is edited.
            const std::u16string wide(reinterpret_cast<const char16_t *>(def->stringDefault16));
            EXPECT_EQ(wide, std::u16string(def->stringDefault,
                                           def->stringDefault + strlen(def->stringDefault)));
            EXPECT_EQ(FixtureNarrow(LgkCtrl_SettingStringDefault(def->id)), def->stringDefault);
            // A helper asked for the wrong type gives a neutral value: 0 for a text row here, an
            // empty text for a number row below.
            EXPECT_EQ(LgkCtrl_SettingDWordDefault(def->id), 0);
            EXPECT_GE((int)wide.size(), def->minimum);
            EXPECT_LE((int)wide.size(), def->maximum);
        } else {
            ASSERT_EQ(def->type, kLgkSettingDWord);
            EXPECT_EQ(LgkCtrl_SettingDWordDefault(def->id), (int)def->dwordDefault);
            // Reading the first unit relies on the helper returning an empty, terminated text and
            // not null.
            EXPECT_EQ(LgkCtrl_SettingStringDefault(def->id)[0], 0);
            EXPECT_GE((int)def->dwordDefault, def->minimum);
            EXPECT_LE((int)def->dwordDefault, def->maximum);
        }
    }
    // 13 lies between ids in use such as 10 and 14, and 90 follows 89, so both a gap and the far
    // end are tried along with zero and a negative id.
    for (int unknown : {0, 13, 90, -1}) {
        EXPECT_EQ(LgkCtrl_SettingDef(unknown), nullptr) << unknown;
        EXPECT_EQ(LgkCtrl_SettingDWordDefault(unknown), 0);
        EXPECT_EQ(LgkCtrl_SettingStringDefault(unknown)[0], 0);
    }
    // The indexes just outside both ends give null and must not read past the table.
    EXPECT_EQ(LgkCtrl_SettingDefAt(-1), nullptr);
    EXPECT_EQ(LgkCtrl_SettingDefAt(LgkCtrl_SettingDefCount()), nullptr);
}

}  // namespace
