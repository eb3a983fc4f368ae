// The start-up splash panel.
#include "ui/Splash.h"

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
#include "ui/Localizable.h"

// Shows a frameless panel with the logo and a notice holding the current year, centred on the
// primary screen. Splash_Show builds the panel on first use and later calls reuse it, until
// Splash_Hide with a non-zero release deletes it. The static pointer is its only owner. Being
// widget code, it needs a QApplication and must run on the GUI thread.
static struct {
    QWidget *panel;  // the panel, or null
} s;

namespace {

enum { kWidth = 505, kHeight = 415, kLogoBottom = 200, kShowMs = 100 };

QImage readLogo() {
    char folder[1024];
    if (PlatFolders_Get(kPlatFolderResources, folder, sizeof folder) != 0) return QImage();
    std::string path(folder);
    if (!path.empty() && path.back() != '/') path += '/';
    path += "logo.png";
    // An unreadable file gives a null image, which Splash_Show takes as failure.
    return QImage(QString::fromUtf8(path.c_str()));
}

QWidget *build(const QImage &logo) {
    // Has no parent, so no other widget deletes it. The focus flag and the attribute below keep it
    // from taking the keyboard from the active window.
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
    // pixels above the panel's bottom; the notice sits below it.
    QLabel *image = new QLabel(panel);
    image->setPixmap(QPixmap::fromImage(logo));
    // A logo 300 wide and 100 high lands at x 102, y 115, so its lower edge is at 215, which is
    // 200 above the bottom.
    image->setGeometry((kWidth - logo.width()) / 2, kHeight - kLogoBottom - logo.height(),
                       logo.width(), logo.height());

    QLabel *notice = new QLabel(panel);
    // Spans y 280 to 395, with 30 pixels free on either side and 20 below.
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
        // moveCenter shifts only this copy of the rectangle; the panel itself moves by the corner
        // taken from it.
        QRect frame = panel->frameGeometry();
        frame.moveCenter(screen->geometry().center());
        panel->move(frame.topLeft());
    }
}

}  // namespace

int Splash_Show() {
    int rc = 1;
    if (s.panel == nullptr) {
        const QImage logo = readLogo();
        if (logo.isNull()) {
            // The pointer stays null, so the next call tries to read the logo again. The wait
            // below still runs.
            rc = 0;
        } else {
            s.panel = build(logo);
        }
    }
    if (s.panel != nullptr) {
        centre(s.panel);
        s.panel->show();
        s.panel->raise();
    }
    // Lets the panel draw before the caller's long load starts.
    QEventLoop loop;
    // Other pending events are handled during these 100 ms too, so slots and timers of the caller
    // may run before Splash_Show returns.
    QTimer::singleShot(kShowMs, &loop, &QEventLoop::quit);
    loop.exec();
    return rc;
}

void Splash_Hide(int release) {
    if (s.panel == nullptr) return;
    s.panel->hide();
    if (release) {
        delete s.panel;
        // Cleared so that the next Splash_Show builds a new panel instead of using the deleted
        // one.
        s.panel = nullptr;
    }
}

int Splash_IsShowing() { return s.panel != nullptr && s.panel->isVisible() ? 1 : 0; }
