// ReaderWindow: the document window and its File menu. See ReaderWindow.h.
#include "pdfreader/ReaderWindow.h"

#include "MapCommon/LocStr.h"
#include "pdfreader/ViewController.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QMenuBar>

namespace {

QString text(const char *key) { return QString::fromUtf8(LocStr_Get("Localizable", key, nullptr)); }

}  // namespace

ReaderWindow::ReaderWindow(ViewController *controller) : m_controller(controller) {
    setCentralWidget(controller);
    resize(1000, 800);
    controller->updateWindowTitle();

    QMenu *file = menuBar()->addMenu(text("PDFMenuFile"));
    auto add = [&](const char *key, QKeySequence keys, auto slot) {
        QAction *action = file->addAction(text(key));
        action->setShortcut(keys);
        connect(action, &QAction::triggered, controller, slot);
        return action;
    };
    add("PDFMenuOpen", QKeySequence::Open, [controller] { controller->openPDFWithUI(); });
    QAction *save = add("PDFMenuSave", QKeySequence::Save, [controller] { controller->savePDF(); });
    QAction *saveAs =
        add("PDFMenuSaveAs", QKeySequence::SaveAs, [controller] { controller->savePDFWithUI(); });
    QAction *print =
        add("PDFMenuPrint", QKeySequence::Print, [controller] { controller->printPDF(); });
    file->addSeparator();
    add("PDFMenuQuit", QKeySequence::Quit, [this] { close(); });
    // Items that need a document follow the document state.
    auto follow = [=] {
        bool doc = controller->hasDocument();
        save->setEnabled(doc);
        saveAs->setEnabled(doc);
        print->setEnabled(doc);
    };
    connect(controller, &ViewController::documentStateChanged, this, follow);
    follow();
}

void ReaderWindow::closeEvent(QCloseEvent *event) {
    if (m_controller->windowShouldClose())
        event->accept();
    else
        event->ignore();
}
