// Tests of ui/widgets/HotKeysSettingView.cpp on Qt's offscreen platform: the
// widgets show the model's rows and controls, pass clicks on, show the
// duplicate alert, and OK stores the settings while Cancel stores nothing.
#include "ui/widgets/HotKeysSettingView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "controller/settings/LgkCtrlSettings.h"
#include "store/TVXDictManFile.h"
#include "tests/store/TVXDictManFixture.h"
#include "ui/logic/DictationHotkey.h"

namespace {

// Reads a setting with a null default, so one that was never stored shows as "<missing>" instead
// of as a default key.
std::string stored(int id) {
    unsigned short *text = nullptr;
    LgkCtrl_GetPropertyString(id, &text, nullptr);
    return text == nullptr ? "<missing>" : FixtureNarrow(text);
}

// Finds a button of the dialog by its role, which does not depend on the caption's language. The
// result is null if no button has that role.
QPushButton *button(HotKeysSettingView &view, QDialogButtonBox::ButtonRole role) {
    QDialogButtonBox *box = view.findChild<QDialogButtonBox *>();
    for (QAbstractButton *b : box->buttons())
        if (box->buttonRole(b) == role) return qobject_cast<QPushButton *>(b);
    return nullptr;
}

using HotKeysSettingWindow = TVXDictManFixture;

TEST_F(HotKeysSettingWindow, WidgetsFollowTheModel) {
    // Setting 64 belongs to row 0, which therefore opens as None while the other rows show their
    // defaults.
    ASSERT_EQ(LgkCtrl_SetPropertyString(64, TestWide(u"0000000000"), 1), 1);
    HotKeysSettingView view;
    int nAlerts = 0;
    view.setDuplicateAlert([&]() { ++nAlerts; });
    int nMessages = 0;
    view.setDictationMessage([&]() { ++nMessages; });
    view.dictationBox()->setCurrentIndex(1);  // Fn twice
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test sets the
    // index and then emits the signal itself. The key list below needs the same pair.
    emit view.dictationBox()->activated(1);
    QTableWidget *table = view.table();
    ASSERT_EQ(table->rowCount(), kHKSRows);
    EXPECT_EQ(table->item(0, 1)->text(), "None");
    EXPECT_EQ(table->item(3, 1)->text(), "Ctrl+6");
    EXPECT_TRUE(view.noneButton()->isChecked());
    EXPECT_FALSE(view.keyList()->isEnabled());

    view.hotKeyButton()->click();  // row 0 had no key: Ctrl on, digits offered
    EXPECT_TRUE(view.ctrlBox()->isChecked());
    EXPECT_TRUE(view.kindButton(kHKSKindNumber)->isChecked());
    EXPECT_FALSE(view.kindButton(kHKSKindLetter)->isEnabled());
    ASSERT_EQ(view.keyList()->count(), 10);
    // No key is chosen yet, so the row stays None until an item is picked.
    EXPECT_EQ(view.keyList()->currentIndex(), -1);

    view.keyList()->setCurrentIndex(6);  // Ctrl+6 is row 3's
    emit view.keyList()->activated(6);
    EXPECT_EQ(nAlerts, 1);
    EXPECT_EQ(table->item(0, 1)->text(), "None");
    // The ten items run from Ctrl+0 to Ctrl+9, so the index equals the digit. No other row holds
    // Ctrl+9, so it is accepted and the alert count stays at 1.
    view.keyList()->setCurrentIndex(9);
    emit view.keyList()->activated(9);
    EXPECT_EQ(nAlerts, 1);
    EXPECT_EQ(table->item(0, 1)->text(), "Ctrl+9");

    table->selectRow(2);
    EXPECT_EQ(view.model().GetSelectedRow(), 2);
    // Row 2 starts with its default, Ctrl+5. Adding Shift keeps the digit and makes letters
    // available, which need both modifiers.
    view.shiftBox()->click();
    EXPECT_EQ(table->item(2, 1)->text(), "Ctrl+Shift+5");
    EXPECT_TRUE(view.kindButton(kHKSKindLetter)->isEnabled());

    button(view, QDialogButtonBox::AcceptRole)->click();
    EXPECT_EQ(view.result(), QDialog::Accepted);
    // Key 00057 is the character "9", followed by flag 2, Shift 0 and Control 1. Row 2's code
    // below has 00053 for "5" and both modifiers at 1.
    EXPECT_EQ(stored(64), "0005720100");
    EXPECT_EQ(stored(65), "0005321100");
    EXPECT_EQ(nMessages, 1);
    EXPECT_STREQ(DHK_GetText(), "3F13F03F13F0");
}

TEST_F(HotKeysSettingWindow, CancelStoresNothing) {
    HotKeysSettingView view;
    // Changes row 0 from its default first, so that Cancel has an edit to drop.
    view.noneButton()->click();
    button(view, QDialogButtonBox::RejectRole)->click();
    EXPECT_EQ(view.result(), QDialog::Rejected);
    EXPECT_EQ(stored(64), "<missing>");
    // Cancel must also leave the vocabulary unmarked as changed.
    EXPECT_EQ(TVXDictMan_IsChanged(), 0);
}

}  // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    // Qt picks its platform plugin while QApplication is constructed, so the variable must be set
    // before that. The last argument replaces a value already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Widgets need a living QApplication, so it is created before the tests run and outlasts them.
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
