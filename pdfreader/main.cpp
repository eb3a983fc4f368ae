// The PDF reader program TavixPDFViewer: shows PDF documents in our viewer
// page and lets the main program read them aloud.
//
//   TavixPDFViewer [-f <absolute path of a PDF>] [-u <URL>]
//
// "-f" opens the file once the viewer is ready (the open panel when the
// file is missing); "-u" is recorded and ignored: the reader opens no web
// pages.
#include "pdfreader/ReaderWindow.h"
#include "pdfreader/ViewController.h"
#include "platform/qt/PlatQtLoop.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TavixPDFViewer"));
    if (!PlatQtLoop_Attach()) {
        fprintf(stderr, "TavixPDFViewer: cannot serve the run loop\n");
        return 1;
    }
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    auto *controller = new ViewController(ViewController_ParseArgs(args));
    int rc = 0;
    {
        ReaderWindow window(controller);
        QObject::connect(&app, &QCoreApplication::aboutToQuit, controller,
                         [controller] { controller->applicationWillTerminate(); });
        window.show();
        rc = app.exec();
    }
    PlatQtLoop_Detach();
    return rc;
}
