// Localisation setters over the main program's string table.
#include "ui/widgets/Localizable.h"

#include <QAbstractButton>
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

// Puts the text found for a key on a widget: a setter tests its pointers, looks the key up with
// Loc_Text and hands the result to one Qt property. A null widget or key leaves the old text in
// place, and the setters that take a tab or column number also ignore one out of range. No key is
// remembered, so a widget shows a later change of the string table only when its setter is called
// again.
void Loc_SetStringValueKey(QLabel *label, const char *key) {
    if (label != nullptr && key != nullptr) label->setText(Loc_Text(key));
}

void Loc_SetStringValueKey(QLineEdit *field, const char *key) {
    if (field != nullptr && key != nullptr) field->setText(Loc_Text(key));
}

void Loc_SetButtonTitleKey(QAbstractButton *button, const char *key) {
    if (button != nullptr && key != nullptr) button->setText(Loc_Text(key));
}

void Loc_SetAccessibleNameKey(QWidget *widget, const char *key) {
    if (widget != nullptr && key != nullptr) widget->setAccessibleName(Loc_Text(key));
}

void Loc_SetToolTipKey(QWidget *widget, const char *key) {
    if (widget != nullptr && key != nullptr) widget->setToolTip(Loc_Text(key));
}

void Loc_SetTabLabelKey(QTabWidget *tabs, int index, const char *key) {
    if (tabs != nullptr && key != nullptr && index >= 0 && index < tabs->count())
        tabs->setTabText(index, Loc_Text(key));
}

void Loc_SetMenuTitleKey(QMenu *menu, const char *key) {
    if (menu != nullptr && key != nullptr) menu->setTitle(Loc_Text(key));
}

void Loc_SetActionTitleKey(QAction *action, const char *key) {
    if (action != nullptr && key != nullptr) action->setText(Loc_Text(key));
}

void Loc_SetColumnTitleKey(QTreeWidget *tree, int column, const char *key) {
    // Columns have to exist before they are named: in a tree of two columns, 0 and 1 take a title
    // while 2 and -1 do nothing.
    if (tree == nullptr || key == nullptr || column < 0 || column >= tree->columnCount()) return;
    tree->headerItem()->setText(column, Loc_Text(key));
}

void Loc_SetColumnTitleKey(QTableWidget *table, int column, const char *key) {
    if (table == nullptr || key == nullptr || column < 0 || column >= table->columnCount()) return;
    QTableWidgetItem *item = table->horizontalHeaderItem(column);
    // A table has no header item for a column until one is set, and it owns the item given to it.
    // An existing item is reused, which keeps its font and alignment.
    if (item == nullptr) {
        table->setHorizontalHeaderItem(column, new QTableWidgetItem(Loc_Text(key)));
    } else {
        item->setText(Loc_Text(key));
    }
}

void Loc_SetWindowTitleKey(QWidget *window, const char *key) {
    if (window != nullptr && key != nullptr) window->setWindowTitle(Loc_Text(key));
}
