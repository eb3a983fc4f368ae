// Tests of host/hotkeys/HotKeyNames.cpp: command labels by function id and
// readable hot-key forms from a string table of the test's own.
#include "host/hotkeys/HotKeyNames.h"

#include <gtest/gtest.h>

#include <string>

#include "MapCommon/LocStr.h"
#include "host/hotkeys/HotKeyCodes.h"
#include "platform/PlatKeyCodes.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestText.h"

namespace {

// Checks the texts that users see for hot keys: command labels, and key combinations such as
// Strg+6. The fixture writes a string table into a temporary folder, points TAVIX_RESOURCES at it
// and resets both the string tables and the kept modifier names, so that the next lookup reads the
// new file. The tests then ask by function id, by key and modifiers, or by preset index, and
// compare the text and the success result.
std::u16string text16(const CFlexStr<unsigned short> &text) { return TestText(text); }

// An English table in a resources folder of the test's own.
class HotKeyNames : public ::testing::Test {
protected:
    TestEnvironment keep{
        {"TAVIX_ROOT", "TAVIX_RESOURCES", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}};
    TestTempFolder resources;

    void SetUp() override {
        // Without these variables the run does not take a language from the environment it was
        // started in; the fixture's only table is the English one.
        for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "TAVIX_ROOT"})
            unsetenv(name);
        setenv("TAVIX_RESOURCES", resources.path().c_str(), 1);
        // The values differ from their keys, so Strg in a result shows that the table was read; a
        // missing entry would show as Ctrl.
        useTable(
            "Shift = Umschalt\nCtrl = Strg\nAlt = Wahl\nCmd = Super\n"
            "HotKeyLabel0 = Words\nHotKeyLabel1 = Speech\nHotKeyLabel2 = Read\n"
            "HotKeyLabel3 = My Topics\nHotKeyLabel4 = Dictation\nHotKeyLabel5 = Spare\n"
            "HotKeyLabel6 = Never shown\nHotKeyLabel7 = Companion\nHotKeyNoTopic = No topic\n");
    }
    void TearDown() override {
        LocStr_Reset();
        HotKeyNames_Reset();
    }
    // May be called again within a test, since mkdir -p accepts an existing folder. The file is
    // written before the resets, so nothing can reload the old lines in between. A failed ASSERT
    // leaves only this method, which is why tests wrap the call in ASSERT_NO_FATAL_FAILURE.
    void useTable(const std::string &lines) {
        std::string folder = resources.file("en.lproj");
        ASSERT_EQ(system(("mkdir -p '" + folder + "'").c_str()), 0);
        ASSERT_TRUE(TestWriteFile(folder + "/Localizable.strings", lines));
        LocStr_Reset();
        HotKeyNames_Reset();
    }
    static std::u16string definition(unsigned short keyCode, int shift, int control, int option,
                                     int command) {
        // Starts with text in it, so that a failing call which forgets to empty its output gives a
        // different result from one that empties it.
        CFlexStr<unsigned short> text("left over");
        if (!GetHotKeyDefinition(keyCode, 2, shift, control, option, command, text))
            return text.IsEmpty() ? u"<false>" : u"<false, not emptied>";
        return text16(text);
    }
};

// An entry in the table is not enough: HotKeyLabel6 exists, yet id 6 is refused. Id 16 takes its
// text from HotKeyNoTopic instead of a numbered label.
TEST_F(HotKeyNames, LabelsByFunctionId) {
    const struct {
        int id;
        const char16_t *label;  // null: false
    } cases[] = {
        {0, u"Words"},     {1, u"Speech"}, {2, u"Read"},      {3, u"My Topics"},
        {4, u"Dictation"}, {5, u"Spare"},  {7, u"Companion"}, {16, u"No topic"},
        {6, nullptr},      {8, nullptr},   {15, nullptr},     {-1, nullptr},
    };
    for (const auto &c : cases) {
        CFlexStr<unsigned short> text("left over");
        EXPECT_EQ(LoadString(c.id, text), c.label != nullptr) << c.id;
        EXPECT_EQ(text16(text), c.label != nullptr ? c.label : u"") << c.id;
    }
    // A key missing from the table shows the key itself.
    ASSERT_NO_FATAL_FAILURE(useTable("Shift = Umschalt\n"));
    CFlexStr<unsigned short> text;
    EXPECT_TRUE(LoadString(7, text));
    EXPECT_EQ(text16(text), u"HotKeyLabel7");
}

// Names come in a fixed order, Cmd, Shift, Ctrl, Alt and then the key, and "(Fn+)" appears in the
// rows with Command set.
TEST_F(HotKeyNames, ReadableForms) {
    const struct {
        unsigned short keyCode;
        int shift, control, option, command;
        const char16_t *text;
    } cases[] = {
        {22, 0, 1, 1, 0, u"Strg+Wahl+6"},
        {22, 0, 1, 1, 1, u"(Fn+)Super+Strg+Wahl+6"},
        {22, 1, 1, 1, 1, u"(Fn+)Super+Umschalt+Strg+Wahl+6"},
        {kPlatVKeyA, 1, 1, 0, 0, u"Umschalt+Strg+A"},
        {6, 0, 0, 0, 0, u"Z"},
        {29, 0, 1, 0, 0, u"Strg+0"},
        {122, 0, 0, 0, 0, u"F1"},
        {109, 1, 0, 0, 0, u"Umschalt+F10"},
        {111, 0, 0, 0, 1, u"(Fn+)Super+F12"},
        {36, 0, 1, 0, 0, u"<false>"},  // Return is not a hot-key key
        {kPlatVKeyNone, 0, 0, 0, 0, u"<false>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(definition(c.keyCode, c.shift, c.control, c.option, c.command), c.text)
            << c.keyCode;
}

// Valid indexes have gaps: 21 fails although 17 and 22 succeed.
TEST_F(HotKeyNames, ReadableFormsOfPresets) {
    const struct {
        int index;
        const char16_t *text;
    } cases[] = {
        {0, u"F1"},
        {17, u"Strg+6"},
        {22, u"Strg+0"},
        {32, u"Umschalt+Strg+0"},
        {34, u"(Fn+)Super+F12"},
        {94, u"Umschalt+Strg+Z"},
        {21, u"<false>"},
        {40, u"<false>"},
        {50, u"<false>"},
        {95, u"<false>"},
    };
    for (const auto &c : cases) {
        CFlexStr<unsigned short> text("left over");
        bool ok = GetHotKeyDefinition(c.index, text);
        // A failure that leaves the old text gives "?", which matches no row.
        EXPECT_EQ(ok ? text16(text) : (text.IsEmpty() ? u"<false>" : u"?"), c.text) << c.index;
    }
}

// A modifier name is kept to 15 units, never half a surrogate pair; it is
// fetched once, so a later change of the tables shows only after a reset.
TEST_F(HotKeyNames, ModifierNamesAreCutAndKept) {
    // "Ctrl": 14 letters and then U+1F600 (two units) would end at unit 16.
    ASSERT_NO_FATAL_FAILURE(
        useTable("Shift = ShiftShiftShiftShift\nCtrl = abcdefghijklmn\xF0\x9F\x98\x80z\n"));
    // Shift has 20 units and keeps 15. For Ctrl, unit 15 would be the first half of the pair, so
    // the cut falls back to 14 letters.
    EXPECT_EQ(definition(22, 1, 1, 0, 0), u"ShiftShiftShift+abcdefghijklmn+6");
    // Written directly because useTable would also reset the kept names, and the next check needs
    // them still in place.
    ASSERT_TRUE(TestWriteFile(resources.file("en.lproj/Localizable.strings"), "Shift = S\n"));
    LocStr_Reset();
    EXPECT_EQ(definition(22, 1, 0, 0, 0), u"ShiftShiftShift+6");
    HotKeyNames_Reset();
    // The new table has no Ctrl entry, so the key itself appears beside the new Shift name.
    EXPECT_EQ(definition(22, 1, 1, 0, 0), u"S+Ctrl+6");
}

}  // namespace
