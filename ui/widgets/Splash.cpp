// The start-up splash panel.
#include "ui/widgets/Splash.h"

#include <QDate>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <string>

#include "platform/PlatFolders.h"
#include "ui/widgets/Localizable.h"

static struct {
    QWidget *panel;  // the panel, or null
} s;

namespace {

enum { kWidth = 505, kHeight = 415, kLogoBottom = 200, kNameHeight = 100, kShowMs = 100 };

QImage readLogo() {
    const std::string path = PlatFolders_ResourceFile("logo.png");
    return path.empty() ? QImage() : QImage(QString::fromUtf8(path.c_str()));
}

// The program's name drawn large where the logo would be, for a resources
// folder without the logo image.
QLabel *nameLabel(QWidget *panel) {
    QLabel *name = new QLabel(panel);
    name->setGeometry(0, kHeight - kLogoBottom - kNameHeight, kWidth, kNameHeight);
    name->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    QFont font = name->font();
    font.setPixelSize(64);
    font.setBold(true);
    name->setFont(font);
    name->setText(Loc_Text("Menu_App"));
    return name;
}

QWidget *build(const QImage &logo) {
    QWidget *panel =
        new QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                 Qt::WindowDoesNotAcceptFocus);
    panel->setAttribute(Qt::WA_ShowWithoutActivating, true);
    panel->setFixedSize(kWidth, kHeight);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(palette);

    // The logo at its own size, centred horizontally, its lower edge 200
    // pixels above the panel's bottom (else the program's name there); the
    // loading line and the notice sit below it.
    if (logo.isNull()) {
        nameLabel(panel);
    } else {
        QLabel *image = new QLabel(panel);
        image->setPixmap(QPixmap::fromImage(logo));
        image->setGeometry((kWidth - logo.width()) / 2, kHeight - kLogoBottom - logo.height(),
                           logo.width(), logo.height());
    }

    QLabel *loading = new QLabel(panel);
    loading->setGeometry(0, kHeight - kLogoBottom + 20, kWidth, 30);
    loading->setAlignment(Qt::AlignCenter);
    QFont loadingFont = loading->font();
    loadingFont.setPixelSize(18);
    loading->setFont(loadingFont);
    loading->setText(Loc_Text("Splash_Loading"));

    QLabel *notice = new QLabel(panel);
    notice->setGeometry(30, kHeight - 20 - 115, 445, 115);
    notice->setAlignment(Qt::AlignCenter);
    notice->setWordWrap(true);
    QFont font = notice->font();
    font.setPixelSize(15);
    notice->setFont(font);
    notice->setText(Loc_Text("About6").arg(QDate::currentDate().year()));
    return panel;
}

void centre(QWidget *panel) {
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = panel->frameGeometry();
        frame.moveCenter(screen->geometry().center());
        panel->move(frame.topLeft());
    }
}

}  // namespace

int Splash_Show() {
    if (s.panel == nullptr) s.panel = build(readLogo());
    centre(s.panel);
    s.panel->show();
    s.panel->raise();
    // Lets the panel draw before the caller's long load starts.
    QEventLoop loop;
    QTimer::singleShot(kShowMs, &loop, &QEventLoop::quit);
    loop.exec();
    return 1;
}

void Splash_Hide(int release) {
    if (s.panel == nullptr) return;
    s.panel->hide();
    if (release) {
        delete s.panel;
        s.panel = nullptr;
    }
}

int Splash_IsShowing() { return s.panel != nullptr && s.panel->isVisible() ? 1 : 0; }
