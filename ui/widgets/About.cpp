// The About window.
#include "ui/widgets/About.h"

#include <QCoreApplication>
#include <QDate>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>

#include "platform/PlatFolders.h"
#include "ui/widgets/Localizable.h"

namespace {

// Gives a null image both when no path is found and when the file cannot be read as an image, so
// the caller has one case to test.
QImage readLogo() {
    const std::string path = PlatFolders_ResourceFile("logo.png");
    return path.empty() ? QImage() : QImage(QString::fromUtf8(path.c_str()));
}

}  // namespace

QString About_Text(const QString &name, const QString &version, const QDateTime &made) {
    QString text = name + QLatin1Char(' ') + version + QLatin1Char('\n');
    // English month names whatever the user's language: the C locale's.
    if (made.isValid()) text += QLocale::c().toString(made.date(), QStringLiteral("dd-MMM-yy"));
    return text;
}

QDateTime About_ExecutableDate() {
    const QFileInfo file(QCoreApplication::applicationFilePath());
    // birthTime is invalid where the file system records no creation time; the modification time
    // then stands in.
    const QDateTime born = file.birthTime();
    return born.isValid() ? born : file.lastModified();
}

About::About(QWidget *parent) : DialogController(parent) {
    setObjectName(QStringLiteral("About"));
    setTitleKey("About_title");
    QVBoxLayout *column = new QVBoxLayout(this);
    m_image = new QLabel;
    m_image->setObjectName(QStringLiteral("logo"));
    m_image->setAlignment(Qt::AlignCenter);
    column->addWidget(m_image);
    m_text = new QLabel;
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setAlignment(Qt::AlignCenter);
    column->addWidget(m_text);
    m_notice = new QLabel;
    m_notice->setObjectName(QStringLiteral("notice"));
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setWordWrap(true);
    column->addWidget(m_notice);
    addOkButton(column);
    // Must come after the three labels are made, because it writes to all of them.
    populateItems();
}

void About::populateItems() {
    const QImage logo = readLogo();
    if (!logo.isNull()) m_image->setPixmap(QPixmap::fromImage(logo));
    // A hidden label takes no room in the column, so the text moves up when there is no logo.
    // Visibility is set both ways, so populateItems can be called again.
    m_image->setVisible(!logo.isNull());
    // The year is read from the clock at each call and takes the place marker in the notice.
    m_notice->setText(Loc_Text("About6").arg(QDate::currentDate().year()));
    m_text->setText(About_Text(QCoreApplication::applicationName(),
                               QCoreApplication::applicationVersion(), About_ExecutableDate()));
}

// Being static, this hides QWidget::show: calling show() on an existing About opens a new modal
// window and leaves that object as it was.
void About::show() {
    DialogController_ShowModal([]() -> QDialog * { return new About; });
}
