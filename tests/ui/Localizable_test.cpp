// Tests of the localisation setters against the main program's English
// table.
#include "ui/widgets/Localizable.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

namespace {

// Runs the text lookups and the widget setters with one key that the table holds and one that it
// lacks. The first test pins the lookups to literal texts. The second takes Loc_Text as its
// expected value, so a wrong lookup shows in the first test and a wrong setter in the second. The
// last test passes null or out-of-range arguments and checks that the widgets keep what they had.
const char kKnown[] = "Menu_Quit";  // "Quit Tavix" in the English table
const char kMissing[] = "No_Such_Key_For_Tests";

// For a key outside the table Loc_Text hands back the key itself, so the gap is visible on screen,
// while Loc_TextOrEmpty gives an empty string that a caller can test for.
TEST(Localizable, KnownKeyGivesTextMissingKeyGivesKey) {
    EXPECT_EQ(Loc_Text(kKnown), QStringLiteral("Quit Tavix"));
    EXPECT_EQ(Loc_Text(kMissing), QString::fromUtf8(kMissing));
    EXPECT_TRUE(Loc_Text(nullptr).isEmpty());
    EXPECT_EQ(Loc_TextOrEmpty(kKnown), QStringLiteral("Quit Tavix"));
    EXPECT_TRUE(Loc_TextOrEmpty(kMissing).isEmpty());
}

// Each setter puts the key's text (or the key) where that widget shows it.
TEST(Localizable, SettersApplyTextsToWidgets) {
    for (const char *key : {kKnown, kMissing}) {
        SCOPED_TRACE(key);
        const QString expected = Loc_Text(key);
        QLabel label;
        Loc_SetStringValueKey(&label, key);
        EXPECT_EQ(label.text(), expected);
        QLineEdit field;
        Loc_SetStringValueKey(&field, key);
        EXPECT_EQ(field.text(), expected);
        QPushButton button;
        Loc_SetButtonTitleKey(&button, key);
        EXPECT_EQ(button.text(), expected);
        Loc_SetToolTipKey(&button, key);
        EXPECT_EQ(button.toolTip(), expected);
        QTabWidget tabs;
        tabs.addTab(new QWidget(), QStringLiteral("x"));
        Loc_SetTabLabelKey(&tabs, 0, key);
        EXPECT_EQ(tabs.tabText(0), expected);
        QMenu menu;
        Loc_SetMenuTitleKey(&menu, key);
        EXPECT_EQ(menu.title(), expected);
        QAction action(nullptr);
        Loc_SetActionTitleKey(&action, key);
        EXPECT_EQ(action.text(), expected);
        QTreeWidget tree;
        tree.setColumnCount(2);
        Loc_SetColumnTitleKey(&tree, 1, key);
        EXPECT_EQ(tree.headerItem()->text(1), expected);
        // A new table has no header items, so the first call has to make one. The ASSERT stops the
        // test before a null item is dereferenced.
        QTableWidget table(0, 2);
        Loc_SetColumnTitleKey(&table, 1, key);
        ASSERT_NE(table.horizontalHeaderItem(1), nullptr);
        EXPECT_EQ(table.horizontalHeaderItem(1)->text(), expected);
        Loc_SetColumnTitleKey(&table, 1, key);  // an existing header item
        EXPECT_EQ(table.horizontalHeaderItem(1)->text(), expected);
        QWidget window;
        Loc_SetWindowTitleKey(&window, key);
        EXPECT_EQ(window.windowTitle(), expected);
    }
}

// Null keys, null widgets and indexes out of range change nothing.
TEST(Localizable, NullsAndBadIndexesChangeNothing) {
    QLabel label(QStringLiteral("before"));
    Loc_SetStringValueKey(&label, nullptr);
    EXPECT_EQ(label.text(), QStringLiteral("before"));
    // The cast names the widget type: the setter also takes a QLineEdit, and a bare nullptr would
    // not say which is meant.
    Loc_SetStringValueKey(static_cast<QLabel *>(nullptr), kKnown);
    QTabWidget tabs;
    tabs.addTab(new QWidget(), QStringLiteral("x"));
    // With a single tab only index 0 is valid, so 1 and -1 are the nearest misses on either side.
    Loc_SetTabLabelKey(&tabs, 1, kKnown);
    Loc_SetTabLabelKey(&tabs, -1, kKnown);
    EXPECT_EQ(tabs.tabText(0), QStringLiteral("x"));
    QTableWidget table(0, 1);
    Loc_SetColumnTitleKey(&table, 1, kKnown);
    EXPECT_EQ(table.horizontalHeaderItem(1), nullptr);
    QTreeWidget tree;
    tree.setColumnCount(1);
    // Setting a text on a tree's header item beyond the last column makes Qt add columns, so the
    // column count shows whether the index was checked first.
    Loc_SetColumnTitleKey(&tree, 3, kKnown);
    EXPECT_EQ(tree.columnCount(), 1);
}

}  // namespace
