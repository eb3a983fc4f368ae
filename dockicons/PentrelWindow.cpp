// The option window of the Dock-icon tool.
#include "dockicons/PentrelWindow.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

// Builds a fixed-size dialog with three check boxes and an OK button, and passes their states to a
// callback given at construction. OK runs that callback directly and does not close the dialog, so
// the callback decides what follows, such as showing the outcome over the window. Positions are
// set by hand, without a layout.
static QCheckBox *makeSwitch(QWidget *parent, const char *text, int top, bool on) {
    QCheckBox *box = new QCheckBox(QString::fromUtf8(text), parent);
    box->setGeometry(PentrelWindow::kSwitchX, top, PentrelWindow::kSwitchWidth,
                     PentrelWindow::kSwitchHeight);
    box->setChecked(on);
    box->setEnabled(true);
    return box;
}

PentrelWindow::PentrelWindow(ApplyFunction apply, QWidget *parent)
    : QDialog(parent), m_apply(std::move(apply)) {
    setWindowTitle(QString::fromUtf8("Add the program's icon / Ajouter l'icône du programme"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setFixedSize(kContentWidth, kContentHeight);
    m_desktopBox = makeSwitch(this,
                              " A shortcut icon on the Desktop.\n"
                              " Une icône de raccourci sur le Bureau.",
                              kDesktopTop, false);
    // Sibling widgets stack in creation order, so this switch, starting at y 45, lies over the
    // last 5 rows of the Desktop switch, which covers y 0 to 49.
    m_dockBox = makeSwitch(this, " An icon in the Dock.\n Une icône dans le Dock.", kDockTop, true);
    m_allUsersBox =
        makeSwitch(this, " For all users.\n Pour tous les utilisateurs.", kAllUsersTop, true);
    m_okButton = new QPushButton(QString::fromUtf8("     OK     "), this);
    // The size must be settled before the move, which computes from it: a button 100 wide and 30
    // high goes to x 150, y 165.
    m_okButton->adjustSize();
    m_okButton->move((kContentWidth - m_okButton->width()) / 2,
                     kContentHeight - kButtonBottomMargin - m_okButton->height());
    m_okButton->setDefault(true);
    m_okButton->setFocus();
    connect(m_okButton, &QPushButton::clicked, this, [this] { okAction(); });
}

void PentrelWindow::present() {
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect area = screen->availableGeometry();
        move(area.center() - QPoint(width() / 2, height() / 2));
    }
    show();
    raise();
    activateWindow();
    m_okButton->setFocus();
    // Started from an installer, the window may open behind it: once shown,
    // it asks the window manager for the front again.
    QTimer::singleShot(kActivateDelayMs, this, [this] {
        // The window is the timer's context object, so this does not run once the window is
        // destroyed.
        raise();
        activateWindow();
    });
}

void PentrelWindow::okAction() {
    DockIconsChoice choice;
    choice.desktopLink = m_desktopBox->checkState() == Qt::Checked;
    choice.dockIcon = m_dockBox->checkState() == Qt::Checked;
    choice.allUsers = m_allUsersBox->checkState() == Qt::Checked;
    // Calling an empty std::function would throw, so without a callback OK does nothing.
    if (m_apply) m_apply(choice);
}

void PentrelWindow::showOutcome(const std::string &text) {
    QMessageBox box(QMessageBox::Information, windowTitle(),
                    QString::fromUtf8(text.c_str()).trimmed(), QMessageBox::Ok, this);
    // The window itself stays on top, so a message without this flag could open beneath it.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}
