// The viewer page in Qt WebEngine: the web page that shows the reader's
// viewer, the real PageEngine of the page bridge.
//
// The page's five message handlers reach the bridge through a QWebChannel
// object named "pageLink" (the channel's script is put into every document
// of the page before the page's own scripts run); scripts run in the page's
// main world. The page's alerts, its file chooser and its blob downloads
// are answered here through hooks that the reader may replace.
//
// Running as root, Qt WebEngine needs its sandbox turned off
// (QTWEBENGINE_DISABLE_SANDBOX=1); the tests set that, the program does not.
// Main thread only.
#pragma once

#include "pdfreader/PageBridge.h"

#include <QWebEnginePage>
#include <functional>

class QWebChannel;
class ViewerPageLink;

// How the page's panels and downloads are answered. Unset entries take the
// defaults given.
struct ViewerPageHooks {
    // A script alert: default, a modal warning alert with the text and "OK".
    std::function<void(const QString &text)> alert;
    // The page's file chooser: the chosen file's path, or empty for none.
    // Default: an open panel for one ".pdf" file.
    std::function<QString()> chooseFile;
    // A navigation to a "blob:" URL (the page downloading the document):
    // default, the page uploads it to the reader (uploadBlobAtURL). The
    // navigation itself never happens.
    std::function<void(const QUrl &url)> blobDownload;
    // A message the page wrote to its console (default: dropped).
    std::function<void(const QString &text)> console;
};

class ViewerPage : public QWebEnginePage, public PageEngine {
public:
    // A page of the default profile; the bridge is connected with attach.
    explicit ViewerPage(QObject *parent = nullptr);
    ~ViewerPage() override;

    // Messages of the page go to bridge (null: dropped). Not owned.
    void attach(PageBridge *bridge);
    void setHooks(const ViewerPageHooks &hooks);

    // PageEngine: runs the script in the page's main world.
    void runScript(const QString &script) override;

protected:
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int lineNumber, const QString &sourceID) override;

private:
    QWebChannel *m_channel;
    ViewerPageLink *m_link;
    ViewerPageHooks m_hooks;
    PageBridge *m_bridge = nullptr;
};

// The key monitor of the reader's windows: a key-down that the bridge's key
// table names is swallowed and its command runs afterwards on the event
// loop, in the page (through the bridge) or, for "printPDF", through print.
// Control stands for the Command modifier. Install one per application.
class ViewerKeyMonitor : public QObject {
public:
    ViewerKeyMonitor(PageBridge *bridge, std::function<void()> print, QObject *parent = nullptr);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PageBridge *m_bridge;
    std::function<void()> m_print;
};
