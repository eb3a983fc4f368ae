// The windows' texts from the main program's string table.
#include "ui/logic/LocText.h"

#include "MapCommon/LocStr.h"

namespace {

const char kTable[] = "Localizable";

}  // namespace

QString Loc_Text(const char *key) {
    if (key == nullptr) return QString();
    // No default text: the look-up answers the key itself when it is missing.
    return QString::fromUtf8(LocStr_Get(kTable, key, nullptr));
}

QString Loc_TextOrEmpty(const char *key) {
    if (key == nullptr) return QString();
    return QString::fromUtf8(LocStr_Get(kTable, key, ""));
}
