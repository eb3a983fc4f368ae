// The floating progress panel. See MsgBox.h.
//
// Layout (pixels, y downward), with the label's fitted size lw x lh (wide
// enough for " 100% "), the bar's 260 x 16 and the Stop button's 75 x ch
// (0 x 0 without one):
//
//   width  W = 260 + 20
//   height H = 10 + lh + 16 + (10 + ch, with a button) + 10
//   label  ((W - lw) / 2, 10)
//   bar    (10, 10 + lh), directly under the label
//   button ((W - 75) / 2, H - 10 - ch)
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QWidget>
#include <algorithm>

#include "MapCommon/LocStr.h"
#include "MapCommon/msgbox/MsgBox.h"
#include "MapCommon/msgbox/MsgBoxInt.h"

namespace {

constexpr int kMargin = 10;       // around the contents and between bar and button
constexpr int kBarWidth = 260;    // the bar's size
constexpr int kBarHeight = 16;    //
constexpr int kButtonWidth = 75;  // the Stop button's width; its height is fitted

}  // namespace

struct MsgBoxProgress {
    QWidget *window = nullptr;    // the panel, owned
    QProgressBar *bar = nullptr;  // held by the window
    QLabel *label = nullptr;      // held by the window
    QPushButton *stop = nullptr;  // held by the window; null without a Stop button
    bool shouldStop = false;      // Stop was pressed and not yet cleared
};

static std::string localized(const char *key) {
    const char *text = LocStr_Get("Localizable", key, nullptr);
    return text != nullptr ? text : key;
}

static void layOut(MsgBoxProgress *p) {
    QSize label = p->label->sizeHint();
    int buttonHeight = p->stop != nullptr ? p->stop->sizeHint().height() : 0;
    int w = kBarWidth + 2 * kMargin;
    int h = kMargin + label.height() + kBarHeight + kMargin;
    if (p->stop != nullptr) h += buttonHeight + kMargin;
    p->window->setFixedSize(w, h);
    p->label->setGeometry((w - label.width()) / 2, kMargin, label.width(), label.height());
    p->bar->setGeometry(kMargin, kMargin + label.height(), kBarWidth, kBarHeight);
    if (p->stop != nullptr) {
        p->stop->setGeometry((w - kButtonWidth) / 2, h - kMargin - buttonHeight, kButtonWidth,
                             buttonHeight);
    }
    QScreen *screen = QGuiApplication::primaryScreen();
    if (screen != nullptr) {
        QRect area = screen->availableGeometry();
        p->window->move(area.center() - QPoint(w / 2, h / 2));
    }
}

MsgBoxProgress *MsgBox_ProgressBoxCreate(int withStopButton) {
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr) return nullptr;
    MsgBoxProgress *p = new MsgBoxProgress;
    p->window = new QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint);
    p->window->setAttribute(Qt::WA_ShowWithoutActivating, true);
    p->window->setWindowTitle(QString::fromStdString(localized("Please wait...")));

    p->label = new QLabel(p->window);
    p->label->setAlignment(Qt::AlignCenter);
    QFont small = p->label->font();
    small.setPointSizeF(std::max(small.pointSizeF() - 2, 6.0));
    p->label->setFont(small);
    // Sized once for the widest text, so that no percentage moves it.
    p->label->setText(" 100% ");
    p->label->resize(p->label->sizeHint());
    p->label->setText("0%");

    p->bar = new QProgressBar(p->window);
    p->bar->setRange(0, 100);
    p->bar->setValue(0);
    p->bar->setTextVisible(false);

    if (withStopButton) {
        p->stop = new QPushButton(QString::fromStdString(localized("Progress2")), p->window);
        p->stop->setAutoDefault(false);
        QObject::connect(p->stop, &QPushButton::clicked, p->window, [p] { p->shouldStop = true; });
        // Escape presses Stop at once (a button's own shortcut would only
        // animate a click and press it later).
        QShortcut *escape = new QShortcut(QKeySequence(Qt::Key_Escape), p->window);
        QObject::connect(escape, &QShortcut::activated, p->window, [p] { p->shouldStop = true; });
    }
    // The label's text changes; its size stays the one for " 100% ".
    QSize fitted = p->label->size();
    p->label->setFixedSize(fitted);
    layOut(p);
    p->bar->setFocus();
    return p;
}

int MsgBox_ProgressBoxShow(MsgBoxProgress *box) {
    if (box == nullptr) return 0;
    // Under an answer script the panel stays hidden.
    if (!msgBoxScriptActive()) {
        box->window->show();
        box->window->raise();
    }
    return 1;
}

int MsgBox_ProgressBoxHide(MsgBoxProgress *box) {
    if (box == nullptr) return 0;
    box->window->hide();
    return 1;
}

int MsgBox_ProgressBoxSetTitle(MsgBoxProgress *box, const char *title) {
    if (box == nullptr || title == nullptr) return 0;
    box->window->setWindowTitle(QString::fromUtf8(title));
    return 1;
}

int MsgBox_ProgressBoxCopyTitle(MsgBoxProgress *box, std::string *title) {
    if (box == nullptr || title == nullptr) return 0;
    *title = box->window->windowTitle().toStdString();
    return 1;
}

int MsgBox_ProgressBoxSetPercent(MsgBoxProgress *box, int percent) {
    if (box == nullptr) return 0;
    int p = std::min(std::max(percent, 0), 100);
    box->bar->setValue(p);
    box->label->setText(QString("%1%").arg(p));
    box->label->repaint();
    if (msgBoxScriptActive() && msgBoxScriptPercent(p) && box->stop != nullptr) {
        box->stop->click();
    }
    return 1;
}

int MsgBox_ProgressBoxGetPercent(MsgBoxProgress *box, int *percent) {
    if (box == nullptr || percent == nullptr) return 0;
    *percent = box->bar->value();
    return 1;
}

int MsgBox_ProgressBoxIsStopButtonPressed(MsgBoxProgress *box) {
    return box != nullptr && box->shouldStop ? 1 : 0;
}

int MsgBox_ProgressBoxClearStopButtonPressedState(MsgBoxProgress *box) {
    if (box == nullptr) return 0;
    box->shouldStop = false;
    return 1;
}

void MsgBox_ProgressBoxDispose(MsgBoxProgress **box) {
    if (box == nullptr || *box == nullptr) return;
    MsgBoxProgress *p = *box;
    *box = nullptr;
    p->window->hide();
    delete p->window;
    delete p;
}

QWidget *MsgBoxScript_ProgressWindow(MsgBoxProgress *box) {
    return box != nullptr ? box->window : nullptr;
}
