// The trace window program Zettrel: shows the diagnostic lines that every
// program of the suite sends on the trace channel. A developer tool, started
// by hand.
#include <QApplication>
#include <cstdio>

#include "debugwindow/ZettrelModel.h"
#include "debugwindow/ZettrelWindow.h"
#include "platform/PlatProcess.h"
#include "platform/qt/PlatQtLoop.h"
#include "ui/widgets/FilePanelView.h"

int main(int argc, char **argv) {
    // The trace client stays silent in the process named so: the window
    // never traces into itself. Set before anything can trace.
    PlatProcess_SetName("ZETTREL");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Zettrel"));
    if (!PlatQtLoop_Attach()) {
        fprintf(stderr, "Zettrel: cannot serve the run loop\n");
        return 1;
    }
    // The log file's save choice shows the Qt file dialog.
    FilePanelView_Install();
    std::unique_ptr<ZettrelModel> model = ZettrelModel::Create(nullptr);
    int rc = 1;
    {
        ZettrelWindow window(model.get());
        // Another trace window holds the port: this one shows but stays empty.
        if (!model->openTracePort()) {
            fprintf(stderr, "Zettrel: another trace window receives the trace lines\n");
            window.showPortTaken();
        }
        window.restoreFrame();
        window.show();
        window.raise();
        rc = app.exec();
        model->closeTracePort();
    }
    model.reset();
    PlatQtLoop_Detach();
    return rc;
}
