// The licence-agreement window.
#include "ui/widgets/Licence.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "MapCommon/LocStr.h"
#include "MapCommon/TFIO.h"
#include "platform/PlatFolders.h"
#include "ui/widgets/Localizable.h"

namespace {

// The window's size before the screen limits it, in pixels: room for a
// page of text at a readable width.
const int kPreferredWidth = 600;
const int kPreferredHeight = 500;

QString missingText() {
    return QString::fromUtf8(
        LocStr_Get("Localizable", "EULA_Missing", "License file is currently missing."));
}

std::string licencePath() { return PlatFolders_ResourceFile("EULA.txt"); }

}  // namespace

QString EULA_ReadText(const char *path) {
    if (path == nullptr || path[0] == 0) return missingText();
    const QFileInfo info(QString::fromUtf8(path));
    if (!info.exists() || info.isDir()) return missingText();
    QString text = missingText();
    TFIOHandle *file = TFIO_OpenForReadA(path, nullptr);
    if (file == nullptr) return text;
    // Every encoding the reader knows gives at most one UTF-16 unit per
    // byte, so the bytes bound the units.
    const long long nBytes = TFIO_NumOfBytesUnread(file);
    if (nBytes >= 0 && nBytes <= kEULAMaxBytes) {
        std::vector<unsigned short> buffer((size_t)nBytes + 1);
        int nUnits = 0;
        if (TFIO_ReadAll(file, buffer.data(), (int)buffer.size(), &nUnits))
            text = QString::fromUtf16((const char16_t *)buffer.data(), nUnits);
    }
    TFIO_Close(&file);
    return text;
}

EULA::EULA(QWidget *parent) : DialogController(parent) {
    setObjectName(QStringLiteral("EULA"));
    setTitleKey("End_User_License_Agreement");
    QVBoxLayout *column = new QVBoxLayout(this);
    m_text = new QPlainTextEdit;
    Loc_SetAccessibleNameKey(m_text, "End_User_License_Agreement");
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setReadOnly(true);
    column->addWidget(m_text, 1);
    addOkButton(column);
    populateItems();
}

QSize EULA::sizeHint() const {
    return QSize(kPreferredWidth, kPreferredHeight).boundedTo(maximumSize());
}

void EULA::populateItems() {
    const std::string path = licencePath();
    m_text->setPlainText(EULA_ReadText(path.c_str()));
}

void EULA::show() {
    DialogController_ShowModal([]() -> QDialog * { return new EULA; });
}
