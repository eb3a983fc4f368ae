// Tests of ui/logic/HotKeysSetting.cpp, the hot-key pane's logic, over a small
// vocabulary: reading and writing the six settings, decoding stored codes,
// which combinations can be chosen, duplicates, and None and back.
#include "ui/logic/HotKeysSetting.h"

#include <gtest/gtest.h>

#include <string>

#include "controller/settings/LgkCtrlSettings.h"
#include "store/TVXDictManFile.h"
#include "tests/store/TVXDictManFixture.h"
#include "ui/logic/DictationHotkey.h"
#include "ui/logic/UILink.h"

namespace {

HotKeysTexts testTexts() {
    HotKeysTexts texts;
    texts.none = "None";
    texts.ctrl = "Ctrl";
    texts.shift = "Shift";
    const char *actions[kHKSRows] = {"topics", "companion", "mic", "words", "speech", "read"};
    for (int row = 0; row < kHKSRows; ++row) texts.actions[row] = actions[row];
    return texts;
}

std::string narrow(const HKSText &text) {
    std::string out;
    for (int i = 0; i < text.GetLength(); ++i) out.push_back((char)text[i]);
    return out;
}

// Counts the applications of the settings.
int g_nApplied = 0;
int countApply() {
    ++g_nApplied;
    return 1;
}

class HotKeysSetting : public TVXDictManFixture {
protected:
    HotKeysSettingModel model{testTexts()};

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
    // Stores codes for the rows (null: leave the setting missing) and loads
    // the pane.
    void load(const std::vector<const char16_t *> &codes) {
        for (size_t row = 0; row < codes.size(); ++row) {
            if (codes[row] == nullptr) continue;
            ASSERT_EQ(LgkCtrl_SetPropertyString(HotKeysSettingModel::PropertyIdOfRow((int)row),
                                                TestWide(codes[row]), 1),
                      1);
        }
        model.Load();
    }
    std::string shown(int row) const { return narrow(model.GetRow(row).keyToDisplay); }
    std::string code(int row) const { return narrow(model.GetRow(row).keyCode); }
    std::string selectedItem() const {
        const HotKeyControls &c = model.GetControls();
        return c.selectedItem < 0 ? "<none>" : narrow(c.items[c.selectedItem].value);
    }
    std::string stored(int row) const {
        unsigned short *text = nullptr;
        LgkCtrl_GetPropertyString(HotKeysSettingModel::PropertyIdOfRow(row), &text, nullptr);
        return text == nullptr ? "<missing>" : FixtureNarrow(text);
    }
    // "FNL" with the enabled kinds, checked kind marked by '*'.
    std::string kinds() const {
        const HotKeyControls &c = model.GetControls();
        std::string out;
        for (int k = 0; k < 3; ++k) {
            out += c.kindEnabled[k] ? "FNL"[k] : '-';
            if (c.kindChecked[k]) out += '*';
        }
        return out;
    }
    int itemOf(const char *value) const {
        const HotKeyControls &c = model.GetControls();
        for (size_t i = 0; i < c.items.size(); ++i)
            if (narrow(c.items[i].value) == value) return (int)i;
        return -1;
    }
};

// Stored codes as the pane reads them: display text and the code it writes
// back.
TEST_F(HotKeysSetting, DecodesStoredCodes) {
    const struct {
        const char16_t *stored;
        const char *display;
        const char *writtenBack;
    } cases[] = {
        {u"0005120100", "Ctrl+3", "0005120100"},
        {u"0005121100", "Ctrl+Shift+3", "0005121100"},
        {u"0005120110", "Ctrl+3", "0005120100"},  // Option is dropped
        {u"0005120101", "Ctrl+3", "0005120100"},  // and Command
        {u"0009820100", "Ctrl+2", "0005020100"},  // keypad 2 becomes the main 2
        {u"0009620100", "Ctrl+0", "0004820100"},  // keypad 0
        {u"0010520100", "Ctrl+9", "0005720100"},  // keypad 9
        {u"0011600000", "F5", "0011620000"},      // the pane writes the flag 2
        {u"0011621000", "Shift+F5", "0011621000"},
        {u"0012321100", "Ctrl+Shift+F12", "0012321100"},
        {u"0006521100", "Ctrl+Shift+A", "0006521100"},
        {u"0009021100", "Ctrl+Shift+Z", "0009021100"},
        {u"0005122100", "Ctrl+3", "0005120100"},  // a modifier is on only for "1"
        {u"0000000000", "None", "0000000000"},
        {u"0012420100", "None", "0000000000"},   // outside the key space
        {u"0009120100", "None", "0000000000"},   // between letters and keypad
        {u"00051201", "None", "0000000000"},     // 8 characters
        {u"00051201000", "None", "0000000000"},  // 11 characters
        {u"000512010a", "None", "0000000000"},   // a letter among 10
        {u"", "None", "0000000000"},
    };
    for (const auto &c : cases) {
        std::u16string text(c.stored);
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        KeyComboData combo = model.Decode(TestWide(text));
        EXPECT_EQ(narrow(combo.value), c.display);
        EXPECT_EQ(narrow(HotKeysSettingModel::Encode(combo)), c.writtenBack);
    }
    EXPECT_EQ(narrow(model.Decode(nullptr).value), "None");
}

TEST_F(HotKeysSetting, NewVocabularyShowsAndStoresTheDefaults) {
    ASSERT_NO_FATAL_FAILURE(load({}));
    const char *expected[kHKSRows] = {"Ctrl+3", "Ctrl+4", "Ctrl+5", "Ctrl+6", "Ctrl+7", "Ctrl+8"};
    for (int row = 0; row < kHKSRows; ++row) {
        EXPECT_EQ(shown(row), expected[row]);
        EXPECT_EQ(stored(row), "<missing>");
    }
    EXPECT_EQ(TVXDictMan_IsChanged(), 0);
    ASSERT_TRUE(model.Ok());
    EXPECT_EQ(g_nApplied, 1);
    const int ids[kHKSRows] = {64, 74, 65, 61, 62, 63};
    const char *codes[kHKSRows] = {"0005120100", "0005220100", "0005320100",
                                   "0005420100", "0005520100", "0005620100"};
    for (int row = 0; row < kHKSRows; ++row) {
        EXPECT_EQ(HotKeysSettingModel::PropertyIdOfRow(row), ids[row]);
        EXPECT_EQ(stored(row), codes[row]);
    }
    EXPECT_EQ(TVXDictMan_IsChanged(), 1);
}

// Row 0 is shown at once: the controls follow its key.
TEST_F(HotKeysSetting, ShowingARowSetsTheControls) {
    ASSERT_NO_FATAL_FAILURE(load({u"0005121100", u"0000000000", u"0011620000", u"0007721100"}));
    const HotKeyControls &c = model.GetControls();
    EXPECT_TRUE(c.hotKeyChecked && !c.noneChecked);
    EXPECT_TRUE(c.ctrlChecked && c.shiftChecked);
    EXPECT_EQ(kinds(), "FN*L");
    EXPECT_EQ(selectedItem(), "Ctrl+Shift+3");
    EXPECT_EQ(narrow(c.description), "topics");

    model.SelectRow(1);  // None: everything off
    EXPECT_TRUE(c.noneChecked && !c.hotKeyChecked);
    EXPECT_EQ(kinds(), "---");
    EXPECT_FALSE(c.ctrlEnabled || c.ctrlChecked || c.shiftEnabled || c.listEnabled);

    model.SelectRow(2);  // a function key without modifiers
    EXPECT_EQ(kinds(), "F*--");
    EXPECT_EQ(selectedItem(), "F5");
    EXPECT_EQ(c.items.size(), 12u);

    model.SelectRow(3);  // Ctrl+Shift+M
    EXPECT_EQ(kinds(), "FNL*");
    EXPECT_EQ(selectedItem(), "Ctrl+Shift+M");
    EXPECT_EQ(c.items.size(), 26u);
    EXPECT_EQ(narrow(c.description), "words");
}

// Which kinds can be chosen as the check boxes change, step by step from
// Ctrl+Shift+3; the key keeps its list position.
TEST_F(HotKeysSetting, AvailabilityFollowsTheModifiers) {
    const struct {
        bool isCtrl, on;
        const char *kinds;
        const char *row;
    } steps[] = {
        {false, false, "FN*-", "Ctrl+3"},
        {true, false, "F*--", "F4"},
        {false, true, "F*--", "Shift+F4"},
        {true, true, "F*NL", "Ctrl+Shift+F4"},
    };
    ASSERT_NO_FATAL_FAILURE(load({u"0005121100"}));
    ASSERT_EQ(kinds(), "FN*L");
    for (const auto &step : steps) {
        SCOPED_TRACE(step.row);
        if (step.isCtrl)
            model.ClickCtrl(step.on);
        else
            model.ClickShift(step.on);
        EXPECT_EQ(kinds(), step.kinds);
        EXPECT_EQ(shown(0), step.row);
    }
    // A disabled kind cannot be clicked.
    model.ClickShift(false);
    EXPECT_EQ(kinds(), "F*N-");
    model.ClickKind(kHKSKindLetter);
    EXPECT_EQ(kinds(), "F*N-");
}

TEST_F(HotKeysSetting, ModifierChangesKeepTheListPositionOrGiveNone) {
    const struct {
        const char16_t *code;
        const char *after;
    } cases[] = {
        {u"0007521100", "Shift+F11"},  // Ctrl+Shift+K: K and F11 share position 11
        {u"0007721100", "None"},       // Ctrl+Shift+M: no thirteenth function key
    };
    for (const auto &c : cases) {
        ASSERT_NO_FATAL_FAILURE(load({c.code}));
        model.ClickCtrl(false);
        EXPECT_EQ(shown(0), c.after);
        EXPECT_EQ(kinds(), "F*--");
    }
    // Ctrl without Shift while a letter is chosen: function keys, no
    // position kept, so the row becomes None.
    ASSERT_NO_FATAL_FAILURE(load({u"0006721100"}));
    model.ClickShift(false);
    EXPECT_EQ(shown(0), "None");
    EXPECT_EQ(kinds(), "F*N-");
}

TEST_F(HotKeysSetting, KindButtonsKeepTheListPosition) {
    ASSERT_NO_FATAL_FAILURE(load({u"0005320100"}));  // Ctrl+5
    model.ClickKind(kHKSKindFunction);
    EXPECT_EQ(shown(0), "Ctrl+F6");
    EXPECT_EQ(code(0), "0011720100");
    model.ClickKeyItem(11);
    EXPECT_EQ(shown(0), "Ctrl+F12");
    model.ClickKind(kHKSKindNumber);  // position 11 is beyond the digits
    EXPECT_EQ(shown(0), "None");
}

TEST_F(HotKeysSetting, DuplicatesAreRefused) {
    ASSERT_NO_FATAL_FAILURE(load({}));
    ASSERT_EQ(shown(4), "Ctrl+7");
    model.ClickKeyItem(itemOf("Ctrl+7"));
    EXPECT_TRUE(model.TakeDuplicateNotice());
    EXPECT_FALSE(model.TakeDuplicateNotice());
    EXPECT_EQ(shown(0), "Ctrl+3");
    EXPECT_EQ(selectedItem(), "Ctrl+7");  // the controls show the refused choice
    model.ClickKeyItem(itemOf("Ctrl+9"));
    EXPECT_FALSE(model.TakeDuplicateNotice());
    EXPECT_EQ(shown(0), "Ctrl+9");
    // A row never clashes with its own key.
    model.ClickKeyItem(itemOf("Ctrl+9"));
    EXPECT_FALSE(model.TakeDuplicateNotice());
    // Nothing reached the vocabulary before OK.
    EXPECT_EQ(stored(0), "<missing>");
    ASSERT_TRUE(model.Ok());
    EXPECT_EQ(stored(0), "0005720100");
}

TEST_F(HotKeysSetting, NoneAndBackRestoresTheShortcut) {
    ASSERT_NO_FATAL_FAILURE(load({u"0011621000", u"0000000000"}));
    model.ClickNone();
    EXPECT_EQ(shown(0), "None");
    EXPECT_EQ(code(0), "0000000000");
    model.ClickNone();  // a second click keeps the saved shortcut
    model.ClickHotKey();
    EXPECT_EQ(shown(0), "Shift+F5");
    EXPECT_EQ(kinds(), "F*--");
    EXPECT_TRUE(model.GetControls().shiftChecked);
    EXPECT_EQ(selectedItem(), "Shift+F5");
    // A click on Hot key while it is on does not bring back an older key.
    model.ClickKeyItem(itemOf("Shift+F7"));
    model.ClickHotKey();
    EXPECT_EQ(shown(0), "Shift+F7");

    // A row that had no shortcut stays None with Ctrl on and numbers chosen.
    model.SelectRow(1);
    model.ClickHotKey();
    EXPECT_EQ(shown(1), "None");
    EXPECT_TRUE(model.GetControls().ctrlChecked);
    EXPECT_EQ(kinds(), "FN*-");
    EXPECT_EQ(selectedItem(), "<none>");
    EXPECT_EQ(model.GetControls().items.size(), 10u);
    model.ClickKeyItem(0);
    EXPECT_EQ(shown(1), "Ctrl+0");
}

TEST_F(HotKeysSetting, OkStopsAtTheFirstFailedStore) {
    // Setting 74 (row 2) holds a number: the text cannot be stored there.
    ASSERT_EQ(LgkCtrl_SetPropertyDWord(74, 1, 1), 1);
    ASSERT_NO_FATAL_FAILURE(load({}));
    EXPECT_FALSE(model.Ok());
    EXPECT_EQ(stored(0), "0005120100");
    EXPECT_EQ(stored(2), "<missing>");
    EXPECT_EQ(g_nApplied, 0);
}

// The dictation item follows the current sequence; the fourth and fifth
// items post the same keys, so the fourth is shown for both.
TEST_F(HotKeysSetting, DictationItemFollowsTheSequence) {
    ASSERT_EQ(DHK_SetText(kDHKDefaultText), 1);
    ASSERT_NO_FATAL_FAILURE(load({}));
    EXPECT_EQ(model.GetDictationItem(), 0);
    model.SelectDictationItem(4);
    ASSERT_TRUE(model.Ok());
    EXPECT_TRUE(model.TakeDictationNotice());
    EXPECT_FALSE(model.TakeDictationNotice());
    EXPECT_STREQ(DHK_GetText(), "371370371370");
    int nEvents = 0;
    ASSERT_NE(DHK_GetCurrent(&nEvents), nullptr);
    EXPECT_EQ(nEvents, 4);

    HotKeysSettingModel reopened(testTexts());
    reopened.Load();
    EXPECT_EQ(reopened.GetDictationItem(), 3);
    ASSERT_TRUE(reopened.Ok());  // the same sequence: nothing to tell
    EXPECT_FALSE(reopened.TakeDictationNotice());

    // No item: the default, without a message; a sequence no item has
    // shows no item.
    reopened.SelectDictationItem(-1);
    ASSERT_TRUE(reopened.Ok());
    EXPECT_FALSE(reopened.TakeDictationNotice());
    EXPECT_STREQ(DHK_GetText(), kDHKDefaultText);
    ASSERT_EQ(DHK_SetText("3B1"), 1);
    reopened.Load();
    EXPECT_EQ(reopened.GetDictationItem(), -1);
}

}  // namespace
