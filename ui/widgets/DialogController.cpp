// The dialog base and its modal runner.
#include "ui/widgets/DialogController.h"

#include <QBoxLayout>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include "MapCommon/Dbg.h"
#include "controller/agent/PFAGTServices.h"
#include "ui/widgets/Localizable.h"

static struct {
    int depth;        // modal runs active now
    unsigned serial;  // counts run starts, so that a pending resume sees a newer run
} s;

namespace {

// Delay between the end of a modal run and the resumed link.
const int kResumeDelayMs = 10;

// Ends one run on every path out of DialogController_StartModal.
class ModalRun {
public:
    ModalRun() {
        ++s.depth;
        ++s.serial;
        if (!PFAGT_StopListeningForEvents())
            Dbg1("DialogController::startModalForWindow > listening could not be stopped.\n");
    }
    ~ModalRun() {
        --s.depth;
        const unsigned serial = s.serial;
        QTimer::singleShot(kResumeDelayMs, [serial]() {
            // Another dialog that started since, or one still running, keeps
            // the link paused; its own end resumes it.
            if (s.depth > 0 || s.serial != serial) return;
            if (PFAGT_ResumeListeningForEvents()) Dbg2("DialogController > listening resumed.\n");
        });
    }
    ModalRun(const ModalRun &) = delete;
    ModalRun &operator=(const ModalRun &) = delete;
};

}  // namespace

DialogController::DialogController(QWidget *parent) : QDialog(parent) {
    // Dialogs float above other windows like the toolbar.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void DialogController::setTitleKey(const char *key) { Loc_SetWindowTitleKey(this, key); }

void DialogController::addOkButton(QBoxLayout *layout) {
    QDialogButtonBox *buttons = new QDialogButtonBox;
    QPushButton *ok = buttons->addButton(QString(), QDialogButtonBox::AcceptRole);
    Loc_SetButtonTitleKey(ok, "OK");
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void DialogController::closeAction() { close(); }

void DialogController::closeEvent(QCloseEvent *event) {
    if (!shouldClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

int DialogController_StartModal(QDialog *dialog) {
    if (dialog == nullptr) return -1;
    ModalRun run;
    QPointer<QDialog> guard(dialog);
    const int result = dialog->exec();
    // A dialog destroyed during its run answers Rejected; the run ends the
    // same way.
    return guard.isNull() ? QDialog::Rejected : result;
}

int DialogController_ShowModal(const std::function<QDialog *()> &factory) {
    if (!factory) return 0;
    QDialog *dialog = factory();
    if (dialog == nullptr) return 0;
    QPointer<QDialog> guard(dialog);
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Modal before it is first shown: exec() on a window that is already
    // visible does not make it modal, and the other windows would stay
    // usable while it runs.
    dialog->setWindowModality(Qt::ApplicationModal);
    // Never larger than the main screen's visible area, so that centred
    // there all of it is on the screen.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        dialog->setMaximumSize(screen->availableGeometry().size());
    dialog->adjustSize();
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = dialog->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        dialog->move(frame.topLeft());
    }
    dialog->show();
    dialog->raise();
    DialogController_StartModal(dialog);
    delete guard.data();
    return 1;
}

int DialogController_ModalDepth() { return s.depth; }
