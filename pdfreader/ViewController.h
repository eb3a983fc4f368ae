// ViewController: the one document window of the PDF reader and all of its
// state. It owns the web view that shows our viewer page (HTML over PDF.js,
// served from the "viewer" folder of the resources), the loopback HTTP
// server that feeds the page, and the link to the main program.
//
// Design
// - Everything here runs on the main (Qt) thread. The HTTP server's threads
//   and the link thread reach the controller only through the main thread
//   (queued calls that the caller waits for).
// - Document state: none -> loading (loadingDocPath set, curDocPath empty)
//   -> open (curDocPath set) once the page reports the document loaded. A
//   successful save moves the open document to the saved path.
// - The page is reached through the page bridge (PageBridge): script calls
//   that wait for their answer (runScript) or are told it later from the
//   event loop (runScriptAsync, for the main program's requests, which
//   must not wait inside a loop of their own). These two are the one place
//   where this class asks the page for something; a program made without
//   a web view (tests) answers every script with nothing.
// - Saving: the page produces the document's bytes and uploads them to our
//   server; the upload is written beside the target and renamed over it, so
//   a failed save never loses the old file. The server takes an upload
//   only after we asked the page for one (save, print, a download of the
//   page's), once; loading a document ends the wait.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QTextEdit;
class QTimer;
class QUrl;
class QVBoxLayout;
class QWebEngineView;
class MainThreadGate;
class PageBridge;
class PageEngine;
class PdfHttpServer;
class ViewerKeyMonitor;

// What the program was started with (see ViewController_ParseArgs).
struct ViewerLaunchArgs {
    bool openFile = false;  // "-f" was given (any letter case)
    QString openFilePath;   // the value after "-f"; empty when none
    bool openUrl = false;   // "-u" was given (any letter case)
    QString openUrlText;    // the value after "-u"; recorded, never loaded
};

// Reads "-f <path>" and "-u <url>" from the arguments (argv[0] excluded).
// Option names compare without letter case; a value is taken only when the
// next argument exists and does not begin with "-"; an option without a
// value still sets its flag.
ViewerLaunchArgs ViewController_ParseArgs(const QStringList &args);

// The window title for a shown document path: "Tavix PDF - [name]", where
// name is the last path component with ".pdf" appended unless it already
// ends in ".pdf" in any letter case; without a document (an empty path)
// the plain program name "Tavix PDF".
QString ViewController_TitleFor(const QString &docPath);

// Options of a controller; the defaults are those of the program.
struct ViewControllerOptions {
    bool withWebView = true;    // false: no page (script calls answer nothing)
    bool withServer = true;     // start the HTTP server in the start-up tasks
    bool withLink = true;       // start the link to the main program
    int port = 8087;            // HTTP port on 127.0.0.1 (another one when taken)
    QString resourceFolder;     // folder holding the viewer page; empty: the
                                // installed resources ("viewer" subfolder)
    double startupDelay = 0.5;  // seconds from view load to start-up tasks,
                                // and from those to the page load
};

class ViewController : public QWidget {
    Q_OBJECT

public:
    explicit ViewController(const ViewerLaunchArgs &args,
                            const ViewControllerOptions &options = ViewControllerOptions(),
                            QWidget *parent = nullptr);
    ~ViewController() override;

    // The one instance, or null before it is made and after it is gone.
    static ViewController *instance();

    // -- document state -------------------------------------------------
    QString curDocPath() const { return m_curDocPathName; }
    QString loadingDocPath() const { return m_loadingDocPathName; }
    QString savingDocPath() const { return m_savingDocPathName; }
    bool hasDocument() const { return !m_curDocPathName.isEmpty(); }
    bool viewerInitialized() const { return m_viewerInitialized; }
    bool showingFileDialog() const { return m_showingFileDlg; }
    bool quitRegardless() const { return m_quitRegardless; }
    const ViewerLaunchArgs &launchArgs() const { return m_args; }
    PdfHttpServer *server() const { return m_webServer; }
    PageBridge *bridge() const { return m_bridge; }
    QWebEngineView *webView() const { return m_webView; }

    // -- opening ---------------------------------------------------------
    // Starts loading the document at `path` into the page (nothing for an
    // empty path): hides the annotation overlay, makes it the loading
    // document and asks the page to open it.
    void openPDFFromPathName(const QString &path);
    // The open panel (one ".pdf" file), guarded by the unsaved check.
    void openPDFWithUI();
    // Accepted and ignored: the reader opens no web pages.
    void openPDFFromURL(const QString &url);
    // The page reports a document loaded.
    void viewerDidLoadDoc();
    // The page reports its viewer initialised.
    void viewerDidInitialize();
    // The page reports itself loaded: the "-f" document follows shortly.
    void viewerPageLoaded();
    void updateWindowTitle();

    // -- reader link queries (answers of the main program's requests) ----
    // Each starts its script and returns; its done runs once, from the
    // event loop or at once (no viewer yet, no page, the test runner).
    // Not found is (-1, -1) on the link; here std::nullopt.
    using RangeDone = std::function<void(std::optional<std::pair<long, long>>)>;
    using TextDone = std::function<void(std::optional<QString>)>;
    void getDocLimits(RangeDone done);
    void getHiliteRange(RangeDone done);
    void getDocTextInRange(long location, long length, TextDone done);
    void setHiliteWithRange(long location, long length, std::function<void()> done);
    void startReadMode();
    void finishReadMode(std::function<void()> done);

    // -- saving and printing ---------------------------------------------
    void savePDF();
    void savePDFWithUI();
    void savePDFToPathName(const QString &path);
    void printPDF();

    // -- menu actions ------------------------------------------------------
    // Whether the menu item of action is enabled; for an item with a check
    // mark and a document open, *checked (may be null) is set from the
    // page. Actions the reader does not know are disabled.
    bool validateMenuAction(const QString &action, bool *checked);
    // Performs action: its page command, or the reader's own operation.
    void performMenuAction(const QString &action);
    // An upload arrived (path of the stored body; empty when none). Runs
    // on the main thread while the server waits, so the file still exists.
    void fileUploaded(const QString &uploadedPath);
    // Asks the page whether the document has unsaved changes and, if so,
    // the user. true: go on now. The completion runs once a save started
    // here has ended (true on success).
    bool checkUnsavedChanges(std::function<void(bool)> completion = {});
    void showAlert(const QString &text);

    // -- annotation read-aloud -------------------------------------------
    void onAnnoUnderMouseChanged(const QString &text);
    void hideAnnoTextOverlay();
    bool annoOverlayShown() const;

    // -- drag and drop -----------------------------------------------------
    // A drop is taken when it holds a local ".pdf" file and no panel shows.
    bool acceptsDrop(const QList<QUrl> &urls) const;
    // Opens the first ".pdf" file of a drop (after the unsaved check);
    // false when refused or held up by the check.
    bool performDrop(const QList<QUrl> &urls);

    // The folder of the viewer page (options, else the installed one).
    QString resourceFolder() const;

    // -- script calls ----------------------------------------------------
    // Runs a script in the page through the bridge and answers its text;
    // nothing when refused, failed or timed out.
    std::optional<QString> runScript(const QString &script);
    // The same without waiting: done (may be null) gets the answer.
    void runScriptAsync(const QString &script, TextDone done);
    // A program made without a web view talks to this page instead (tests):
    // a bridge of its own over engine, which must outlive the controller.
    void usePageEngine(PageEngine *engine);
    // Replaces runScript's path to the page (tests); null restores it.
    void setScriptRunner(std::function<std::optional<QString>(const QString &)> runner);

    // -- quitting ----------------------------------------------------------
    // The window asks to close; true when it may.
    bool windowShouldClose();
    // The application asks to quit; true when it may.
    bool applicationShouldTerminate();
    // Stops the server and ends the link (once).
    void applicationWillTerminate();

signals:
    // Emitted after each change of the document state (loading, open, saved).
    void documentStateChanged();
    // Emitted when an alert is shown, with its text (before it shows).
    void alertShown(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createWebView(QVBoxLayout *layout);
    void clearWebViewCache();
    void loadPageUrl(const QString &url);
    void focusPageAfterLoad();
    void updateServedPaths();
    void delayedStartupTasks();
    void loadViewerPage();
    void openInitialDocument();
    void onShowAnnoTextTimer();
    void onSpeakAnnoTextTimer();
    void finishSaveCompletion(bool ok);
    // Runs a page script that makes the page upload the document, with
    // the server expecting that one upload.
    void askPageForUpload(const QString &script);
    void stopExpectingUpload();

    ViewerLaunchArgs m_args;
    ViewControllerOptions m_options;
    QWebEngineView *m_webView = nullptr;                // the page's view (owned by Qt)
    ViewerKeyMonitor *m_keyMonitor = nullptr;           // the page's keys (child object)
    PageBridge *m_bridge = nullptr;                     // owned; script calls and handlers
    MainThreadGate *m_serverGate = nullptr;             // owned; uploads to the main thread
    QLineEdit *m_dummyTextField = nullptr;              // takes the focus from the page
    PdfHttpServer *m_webServer = nullptr;               // owned; null until started
    bool m_showingFileDlg = false;                      // a panel is on screen
    bool m_openAsked = false;                           // an open came before the launch's own
    bool m_viewerInitialized = false;                   // the page's viewer is ready
    bool m_openPending = false;                         // an open waits for the viewer to be ready
    QString m_loadingDocPathName;                       // document being loaded
    QString m_curDocPathName;                           // document shown
    QString m_savingDocPathName;                        // target of a save; empty: print
    std::function<void(bool)> m_saveCompletionHandler;  // after a save
    QTimer *m_showAnnoTextTimer = nullptr;              // shows the overlay
    QTimer *m_speakAnnoTextTimer = nullptr;             // speaks the overlay's text
    QTextEdit *m_annoTextOverlay = nullptr;             // made on first use
    bool m_quitRegardless = false;                      // quitting was cleared
    bool m_terminated = false;                          // applicationWillTerminate ran
    std::function<std::optional<QString>(const QString &)> m_scriptRunner;
};
