// The dialog base: every modal dialog of the main program runs through it,
// so that while a dialog is up both directions of the input-method link are
// blocked (PFAGT_StopListeningForEvents): keys typed into the dialog are
// neither predicted nor echoed into the host application.
//
// Design: a module counter holds how many modal runs are active. Each run
// stops listening as it starts. When a run ends - accepted, rejected,
// closed, or its dialog destroyed while it ran - the counter drops, and
// 10 ms later (on the Qt event loop) listening resumes unless another modal
// run has started meanwhile or is still active. The short delay lets the
// key that closed the dialog finish before the host sees keys again.
//
// Main thread only.
#pragma once

#include <QDialog>
#include <functional>

class QBoxLayout;

// A floating dialog whose title is given by key and whose close can be
// refused by the content.
class DialogController : public QDialog {
public:
    explicit DialogController(QWidget *parent = nullptr);

    // The title becomes the localised text of key (Localizable.h).
    void setTitleKey(const char *key);
    // Closes the dialog as its close button would (asking shouldClose).
    void closeAction();
    // Adds to layout a row with one default OK button (object name "ok",
    // its title localised) that accepts the dialog.
    void addOkButton(QBoxLayout *layout);

    // Asked before the dialog closes by its close button or closeAction;
    // false keeps it open. The base answers true.
    virtual bool shouldClose() { return true; }

protected:
    void closeEvent(QCloseEvent *event) override;
};

// Runs dialog modally with the input-method link paused; the dialog's
// result (QDialog::Accepted / Rejected), or -1 for a null dialog (nothing
// is paused then). Listening resumes 10 ms after the run, also when the
// dialog was destroyed during it.
int DialogController_StartModal(QDialog *dialog);

// Makes a dialog with factory, no larger than the main screen's visible
// area, centres it on the main screen, brings it to
// the front at the floating level and runs it as DialogController_StartModal
// does; the dialog is deleted afterwards. 0 when factory is empty or gives
// no dialog, else 1 after the run.
int DialogController_ShowModal(const std::function<QDialog *()> &factory);

// Number of modal runs active now.
int DialogController_ModalDepth();
