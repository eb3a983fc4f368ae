// Installed font families. See InstalledFont.h.
#include "ui/widgets/InstalledFont.h"

#include <QFont>
#include <QFontInfo>

QString InstalledFont_Family(const QString &family) {
    if (family.isEmpty()) return QString();
    QFont font(family);
    // A family fontconfig has no rule for is drawn by its sans-serif one,
    // as the settings' families are.
    font.setStyleHint(QFont::SansSerif);
    return QFontInfo(font).family();
}
