// Localisation of the windows (the look-up itself is LocText.h): every text of a window, menu or
// dialog is given by key and looked up in the main program's string table
// ("Localizable", MapCommon/LocStr.h). A key the tables do not have shows
// the key itself, so a missing text is visible rather than blank.
//
// Each setter takes a key (UTF-8, null does nothing) and applies its text to
// one kind of widget. Main thread only (the widgets are).
#pragma once

#include <QString>

#include "ui/logic/LocText.h"

class QAction;
class QLabel;
class QLineEdit;
class QAbstractButton;
class QMenu;
class QTabWidget;
class QTreeWidget;
class QTableWidget;
class QWidget;

void Loc_SetStringValueKey(QLabel *label, const char *key);
void Loc_SetStringValueKey(QLineEdit *field, const char *key);
void Loc_SetButtonTitleKey(QAbstractButton *button, const char *key);
void Loc_SetToolTipKey(QWidget *widget, const char *key);
void Loc_SetTabLabelKey(QTabWidget *tabs, int index, const char *key);
void Loc_SetMenuTitleKey(QMenu *menu, const char *key);
void Loc_SetActionTitleKey(QAction *action, const char *key);
void Loc_SetColumnTitleKey(QTreeWidget *tree, int column, const char *key);
void Loc_SetColumnTitleKey(QTableWidget *table, int column, const char *key);
void Loc_SetWindowTitleKey(QWidget *window, const char *key);
// The name a screen reader says for a control that no label names (a list,
// a field beside a button).
void Loc_SetAccessibleNameKey(QWidget *widget, const char *key);
