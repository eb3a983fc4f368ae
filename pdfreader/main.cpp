// The PDF reader program TavixPDFViewer: shows PDF documents in our viewer
// page and lets the main program read them aloud.
//
//   TavixPDFViewer [-f <absolute path of a PDF>] [-u <URL>]
//   TavixPDFViewer <path of a PDF>
//
// The second form is how desktop entries and file managers pass a document:
// its only argument, not an option, is taken as "-f" with that path made
// absolute.
//
// "-f" opens the file once the viewer is ready (the open panel when the
// file is missing); "-u" is recorded and ignored: the reader opens no web
// pages. SIGTERM and SIGINT quit as the Quit command does, so the server
// stops and the main program hears that the reader is gone.
//
// Environment: TAVIX_PDFVIEWER_PORT replaces the HTTP port 8087 that the
// reader tries first (a taken port is passed over for a free one anyway).
#include "pdfreader/ReaderWindow.h"
#include "pdfreader/ViewController.h"
#include "platform/qt/PlatQtLoop.h"
#include "ui/widgets/FilePanelView.h"

#include <QApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

int s_signalPipe[2] = {-1, -1};  // written by the signal handler, read by Qt

void onSignal(int) {
    char byte = 1;
    ssize_t ignored = write(s_signalPipe[1], &byte, 1);
    (void)ignored;
}

}  // namespace

int main(int argc, char **argv) {
    // Qt WebEngine shares its OpenGL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("TavixPDFViewer"));
    if (!PlatQtLoop_Attach()) {
        fprintf(stderr, "TavixPDFViewer: cannot serve the run loop\n");
        return 1;
    }
    // Open and save choices show the Qt file dialog.
    FilePanelView_Install();
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.size() == 1 && !args[0].isEmpty() && !args[0].startsWith(QLatin1Char('-')))
        args = QStringList{QStringLiteral("-f"), QFileInfo(args[0]).absoluteFilePath()};
    ViewControllerOptions options;
    if (const char *port = getenv("TAVIX_PDFVIEWER_PORT")) {
        int value = atoi(port);
        if (value > 0 && value < 65536) options.port = value;
    }
    auto *controller = new ViewController(ViewController_ParseArgs(args), options);
    int rc = 0;
    {
        ReaderWindow window(controller);
        QObject::connect(&app, &QCoreApplication::aboutToQuit, controller,
                         [controller] { controller->applicationWillTerminate(); });
        QSocketNotifier *notifier = nullptr;
        if (pipe2(s_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
            notifier = new QSocketNotifier(s_signalPipe[0], QSocketNotifier::Read, &app);
            QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
                char byte;
                while (read(s_signalPipe[0], &byte, 1) > 0) {
                }
                QCoreApplication::quit();
            });
            struct sigaction sa = {};
            sa.sa_handler = onSignal;
            sigaction(SIGTERM, &sa, nullptr);
            sigaction(SIGINT, &sa, nullptr);
        }
        window.show();
        rc = app.exec();
    }
    PlatQtLoop_Detach();
    return rc;
}
