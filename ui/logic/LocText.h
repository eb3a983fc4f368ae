// The texts of the windows and their dialogs' logic, by key, from the main
// program's string table ("Localizable", MapCommon/LocStr.h). A key the
// tables do not have gives the key itself, so a missing text is visible
// rather than blank. Keys are UTF-8.
#pragma once

#include <QString>

// The text of key: the table's text, else the key itself; empty for null.
QString Loc_Text(const char *key);

// The text of key, or an empty string when no table has it (for texts
// that are optional, such as an address).
QString Loc_TextOrEmpty(const char *key);
