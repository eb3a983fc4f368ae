// ViewController: the reader's window content and all of its state. See
// ViewController.h.
#include "pdfreader/ViewController.h"

#include "MapCommon/Dbg.h"
#include "MapCommon/LocStr.h"
#include "MapCommon/msgbox/MsgBox.h"
#include "pdfreader/MainThreadGate.h"
#include "pdfreader/PageBridge.h"
#include "pdfreader/PdfHttpServer.h"
#include "pdfreader/PdfPrint.h"
#include "pdfreader/PdfSave.h"
#include "pdfreader/ReaderLink.h"
#include "pdfreader/ViewerPage.h"
#include "platform/PlatFolders.h"
#include "ui/logic/FilePanel.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <climits>
#include <cstdio>
#include <mutex>
#include <set>

namespace {

// Runs the reader's session: it serves the viewer page from a local HTTP server, drives that page
// by scripts and keeps track of the document. Start-up is a chain of delayed steps from
// delayedStartupTasks through loadViewerPage to openInitialDocument. An opened path waits in
// m_loadingDocPathName until the page reports the load and then becomes m_curDocPathName; both
// feed the set of files the server may hand out. Saves and prints are round trips: the server is
// armed, a script asks the page for its bytes, and fileUploaded receives them on the main thread,
// telling the two apart by m_savingDocPathName.
ViewController *s_instance = nullptr;  // the one controller, or null

// Delays of the show and speak steps of the annotation read-aloud.
constexpr int kAnnoShowDelayMs = 1000;
// Counted from the moment the overlay is shown, so speech starts about 1000 + 1000 = 2000 ms after
// the last hover report.
constexpr int kAnnoSpeakDelayMs = 1000;
// An alert follows the failure it reports after this delay.
constexpr int kAlertDelayMs = 2000;
// A completion of a save waits this long after the save.
constexpr int kSaveCompletionDelayMs = 500;
// Width of the annotation overlay, at least.
constexpr int kOverlayMinWidth = 200;

// Two decimal integers joined by a comma ("120,45"), or nothing.
std::optional<std::pair<long, long>> parsePair(const std::optional<QString> &answer) {
    if (!answer) return std::nullopt;
    // Signs and blanks are allowed: " -1 , 45 " gives (-1, 45), while "120" and "1.5,2" give
    // nothing.
    static const QRegularExpression kPair(
        QStringLiteral("^\\s*([+-]?\\d+)\\s*,\\s*([+-]?\\d+)\\s*$"));
    QRegularExpressionMatch m = kPair.match(*answer);
    if (!m.hasMatch()) return std::nullopt;
    bool ok1 = false;
    bool ok2 = false;
    long long a = m.captured(1).toLongLong(&ok1);
    long long b = m.captured(2).toLongLong(&ok2);
    // A number with too many digits for 64 bits fits the pattern but fails here, and the whole
    // pair is dropped.
    if (!ok1 || !ok2) return std::nullopt;
    return std::make_pair(long(a), long(b));
}

// No answer counts as false, so a silent page reads as "printing not permitted" in printPDF and as
// "not modified" in checkUnsavedChanges. Case and outer blanks are ignored.
bool isTrue(const std::optional<QString> &answer) {
    return answer && answer->trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

QString text(const char *key) { return QString::fromUtf8(LocStr_Get("Localizable", key, nullptr)); }

// Says in the window that the viewer page is missing (page: the file
// looked for), in place of the page's view, which would stay blank.
void showMissingViewerPage(QWidget *window, QWebEngineView *view, const QString &page) {
    // The label is found again by its object name, so a repeated call changes the text of the
    // first label and adds no second one.
    auto *label = window->findChild<QLabel *>(QStringLiteral("missingViewerPage"));
    if (label == nullptr) {
        label = new QLabel(window);
        label->setObjectName(QStringLiteral("missingViewerPage"));
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (window->layout() != nullptr) window->layout()->addWidget(label);
    }
    // In English when the string tables are missing with the page.
    const char *message = LocStr_Get(
        "Localizable", "ViewerMissing",
        "The viewer page is missing, so no document can be shown. Install Tavix again: the page "
        "belongs in this place:");
    label->setText(QString::fromUtf8(message) + QStringLiteral("\n\n") + page);
    label->show();
    if (view != nullptr) view->hide();
}

// Resolves symbolic links and relative parts. The result is empty when the file does not exist,
// which loadViewerPage and updateServedPaths use as their existence test.
QString canonical(const QString &path) {
    QString c = QFileInfo(path).canonicalFilePath();
    return c;
}

}  // namespace

// The documents the HTTP server may serve besides the viewer folder: the
// loading and the shown one, as canonical paths. Read on server threads.
struct ViewControllerServed {
    // Guards `paths`, which the main thread replaces as a whole while server threads look things
    // up in it.
    std::mutex mutex;
    std::set<std::string> paths;
};

// Shared ownership lets the server's callback hold the set without holding the controller.
static std::shared_ptr<ViewControllerServed> servedPaths() {
    static auto s = std::make_shared<ViewControllerServed>();
    return s;
}

// ---------------------------------------------------------------------------
// Launch arguments and the title

ViewerLaunchArgs ViewController_ParseArgs(const QStringList &args) {
    ViewerLaunchArgs result;
    for (int i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        bool isFile = arg.compare(QLatin1String("-f"), Qt::CaseInsensitive) == 0;
        bool isUrl = arg.compare(QLatin1String("-u"), Qt::CaseInsensitive) == 0;
        if (!isFile && !isUrl) continue;
        QString value;
        // The next argument is taken as the value unless it starts with a dash. In "-f -u x" the
        // file option gets an empty path and "-u" is still read as an option of its own. When an
        // option is repeated, the last one wins, even with an empty value.
        if (i + 1 < args.size() && !args[i + 1].startsWith(QLatin1Char('-'))) value = args[++i];
        if (isFile) {
            result.openFile = true;
            result.openFilePath = value;
        } else {
            result.openUrl = true;
            result.openUrlText = value;
        }
    }
    return result;
}

QString ViewController_TitleFor(const QString &docPath) {
    // Without a document there is no name to show: a bracketed bare
    // extension would only puzzle the reader.
    if (docPath.isEmpty()) return QStringLiteral("Tavix PDF");
    int slash = docPath.lastIndexOf(QLatin1Char('/'));
    QString name = slash < 0 ? docPath : docPath.mid(slash + 1);
    // The extension follows the last dot, unless that dot starts the name.
    int dot = name.lastIndexOf(QLatin1Char('.'));
    // "/docs/Report.PDF" keeps its name and shows as "Tavix PDF - [Report.PDF]"; "notes.txt"
    // becomes "notes.txt.pdf". For ".pdf" the dot is at 0, so the extension is empty and the
    // suffix is added.
    QString extension = dot > 0 ? name.mid(dot + 1) : QString();
    if (name.size() < 4 || extension.compare(QLatin1String("pdf"), Qt::CaseInsensitive) != 0)
        name += QLatin1String(".pdf");
    return QStringLiteral("Tavix PDF - [") + name + QLatin1Char(']');
}

// ---------------------------------------------------------------------------
// Construction and start-up

ViewController::ViewController(const ViewerLaunchArgs &args, const ViewControllerOptions &options,
                               QWidget *parent)
    : QWidget(parent), m_args(args), m_options(options) {
    // The link's requests find the controller through instance(), so it is set before
    // delayedStartupTasks can start the link.
    s_instance = this;
    m_serverGate = new MainThreadGate;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Takes the keyboard focus from the page when the page must not have it
    // (before asking about unsaved changes). Kept tiny rather than hidden:
    // a hidden widget cannot take the focus.
    m_dummyTextField = new QLineEdit(this);
    m_dummyTextField->setFixedSize(1, 1);
    m_dummyTextField->setFrame(false);
    layout->addWidget(m_dummyTextField);
    if (m_options.withWebView) createWebView(layout);

    m_showAnnoTextTimer = new QTimer(this);
    m_showAnnoTextTimer->setSingleShot(true);
    connect(m_showAnnoTextTimer, &QTimer::timeout, this, &ViewController::onShowAnnoTextTimer);
    m_speakAnnoTextTimer = new QTimer(this);
    m_speakAnnoTextTimer->setSingleShot(true);
    connect(m_speakAnnoTextTimer, &QTimer::timeout, this, &ViewController::onSpeakAnnoTextTimer);

    updateServedPaths();
    // The delay is given in seconds: 0.25 becomes 250 ms. The same delay is used again before the
    // page is loaded and before the first document is opened.
    QTimer::singleShot(int(m_options.startupDelay * 1000), this,
                       &ViewController::delayedStartupTasks);
}

ViewController::~ViewController() {
    // Ends the server and the link first, so that none of their threads is still at work while the
    // members below are taken apart. It does nothing when the program has already called it.
    applicationWillTerminate();
    hideAnnoTextOverlay();
    delete m_bridge;
    m_bridge = nullptr;
    if (m_keyMonitor) qApp->removeEventFilter(m_keyMonitor);
    // The server's upload callback holds this pointer as it is, so the gate may go only after the
    // server has been stopped.
    delete m_serverGate;
    // A controller made later has put itself here, and its entry must stay.
    if (s_instance == this) s_instance = nullptr;
    std::lock_guard<std::mutex> lock(servedPaths()->mutex);
    servedPaths()->paths.clear();
}

ViewController *ViewController::instance() { return s_instance; }

QString ViewController::resourceFolder() const {
    if (!m_options.resourceFolder.isEmpty()) return m_options.resourceFolder;
    char buf[4096];
    if (PlatFolders_Get(kPlatFolderResources, buf, sizeof buf) != 0) return QString();
    return QString::fromUtf8(buf) + QStringLiteral("/viewer");
}

void ViewController::delayedStartupTasks() {
    // The timer may fire after applicationWillTerminate, and then nothing may be started again.
    if (m_terminated) return;
    bool serving = false;
    if (m_options.withServer) {
        PdfHttpServerConfig config;
        config.port = m_options.port;
        config.resourceFolder = resourceFolder().toStdString();
        std::shared_ptr<ViewControllerServed> served = servedPaths();
        // Called on server threads, so it touches the locked set and no member of the controller.
        // The match is by exact text: a path has to arrive in its canonical form to be found.
        config.allowDocument = [served](const std::string &path) {
            std::lock_guard<std::mutex> lock(served->mutex);
            return served->paths.count(path) > 0;
        };
        // The callback runs on a server thread. It captures the gate by pointer and tests `self`
        // inside the work, on the main thread, where the controller is also destroyed.
        MainThreadGate *gate = m_serverGate;
        QPointer<ViewController> self(this);
        config.uploaded = [gate, self](const std::string &path) {
            // The stored body exists until this returns: wait for the main
            // thread to move or read it.
            gate->run(
                [self, path] {
                    if (self) self->fileUploaded(QString::fromStdString(path));
                },
                true);
        };
        m_webServer = new PdfHttpServer(config);
        std::string error;
        serving = m_webServer->start(&error);
        if (!serving) {
            // Never load the page from whatever holds the port instead.
            Dbg1("[Failed] ViewController::delayedStartupTasks > %s\n", error.c_str());
            fprintf(stderr, "TavixPDFViewer: the viewer cannot be served: %s\n", error.c_str());
            delete m_webServer;
            m_webServer = nullptr;
            showAlert(text("ServerFailed"));
        }
    }
    // The link starts even when the server did not. Range and text queries then get an empty
    // answer, because the viewer is never reported as initialized.
    if (m_options.withLink) pdfreader::ZRBN_Init(this);
    if (serving)
        QTimer::singleShot(int(m_options.startupDelay * 1000), this,
                           &ViewController::loadViewerPage);
}

void ViewController::loadViewerPage() {
    // Checked again because the server may have been stopped and deleted during the delay.
    if (!m_webServer || m_terminated) return;
    QString page = resourceFolder() + QStringLiteral("/index.html");
    QString path = canonical(page);
    if (path.isEmpty()) {
        Dbg1("[Failed] ViewController::loadViewerPage > no viewer page\n");
        fprintf(stderr, "TavixPDFViewer: no viewer page at %s\n", page.toLocal8Bit().constData());
        showMissingViewerPage(this, m_webView, page);
        return;
    }
    loadPageUrl(QString::fromStdString(m_webServer->urlForPath(path.toStdString())));
}

void ViewController::viewerPageLoaded() {
    QTimer::singleShot(int(m_options.startupDelay * 1000), this,
                       &ViewController::openInitialDocument);
}

void ViewController::openInitialDocument() {
    // An open asked for while the page was loading (the panel, or a path
    // from the main program) stands for the launch's own: the user is not
    // given a second panel after the first.
    if (!m_args.openFile || m_openAsked) return;
    // A relative path is resolved against the current directory. "-f" without a path, or with one
    // that is no file, leads to the open panel.
    if (!m_args.openFilePath.isEmpty() && QFileInfo(m_args.openFilePath).isFile())
        openPDFFromPathName(QFileInfo(m_args.openFilePath).absoluteFilePath());
    else
        openPDFWithUI();
}

void ViewController::viewerDidInitialize() {
    m_viewerInitialized = true;
    if (!m_openPending) return;
    // Cleared before the timer is set, so the held open is passed on once. The path is read when
    // the timer fires: of two opens asked for before the viewer was ready, the later one is
    // opened.
    m_openPending = false;
    // Out of the page's message first: the open is a script call of its own.
    QTimer::singleShot(0, this, [this] {
        if (m_bridge && !m_loadingDocPathName.isEmpty())
            m_bridge->openPDFAtPath(m_loadingDocPathName);
    });
}

// ---------------------------------------------------------------------------
// Opening

void ViewController::updateServedPaths() {
    // The set is built before the lock is taken, because resolving paths goes to the disk and
    // server threads would have to wait for it. It holds at most two entries; a path that does not
    // exist is left out.
    std::set<std::string> paths;
    for (const QString &p : {m_loadingDocPathName, m_curDocPathName}) {
        QString c = p.isEmpty() ? QString() : canonical(p);
        if (!c.isEmpty()) paths.insert(c.toStdString());
    }
    std::lock_guard<std::mutex> lock(servedPaths()->mutex);
    servedPaths()->paths = std::move(paths);
}

void ViewController::openPDFFromPathName(const QString &path) {
    if (path.isEmpty()) return;
    // Tells openInitialDocument to drop the launch's own document. Unsaved changes are not asked
    // about in this method; openPDFWithUI and performDrop do that before they call it.
    m_openAsked = true;
    hideAnnoTextOverlay();
    m_loadingDocPathName = path;
    m_curDocPathName.clear();
    // An upload still expected from the document being left must not arrive as a save or print
    // after the switch.
    stopExpectingUpload();
    // Has to come before the page is told to open the file, since the server's allowDocument
    // answers from this set.
    updateServedPaths();
    // A document asked for before the viewer is ready (by the main program
    // right after start) is passed on once it is, not lost.
    m_openPending = !m_viewerInitialized;
    if (m_bridge && m_viewerInitialized) m_bridge->openPDFAtPath(path);
    emit documentStateChanged();
}

void ViewController::openPDFWithUI() {
    // The panel runs an event loop, so a second request can come in while it is shown; the flag
    // turns it away. No completion is passed to the check: after the user chooses Save, the
    // document is saved and the panel does not follow.
    if (m_showingFileDlg || !checkUnsavedChanges()) return;
    m_openAsked = true;
    FilePanelRequest request;
    request.kind = kFilePanelOpen;
    request.suffixes = QStringList{QStringLiteral("pdf")};
    m_showingFileDlg = true;
    QString path = FilePanel_Run(request);
    m_showingFileDlg = false;
    if (!path.isEmpty()) openPDFFromPathName(path);
}

void ViewController::openPDFFromURL(const QString &) {}

void ViewController::viewerDidLoadDoc() {
    // With no load pending the current path stays, so a repeated report from the page does not
    // lose the document's name.
    if (!m_loadingDocPathName.isEmpty()) m_curDocPathName = m_loadingDocPathName;
    m_loadingDocPathName.clear();
    // A save that was still waiting for bytes belonged to the document before this one, so its
    // target is dropped.
    m_savingDocPathName.clear();
    stopExpectingUpload();
    updateServedPaths();
    focusPageAfterLoad();
    updateWindowTitle();
    emit documentStateChanged();
}

void ViewController::updateWindowTitle() {
    if (QWidget *w = window()) w->setWindowTitle(ViewController_TitleFor(m_curDocPathName));
}

// ---------------------------------------------------------------------------
// Link queries

void ViewController::getDocLimits(RangeDone done) {
    // The link thread sleeps until `done` is called, so an early way out has to call it too.
    if (!m_viewerInitialized) return done(std::nullopt);
    runScriptAsync(QStringLiteral("await getDocLimitsAsync()"),
                   [done](std::optional<QString> answer) { done(parsePair(answer)); });
}

void ViewController::getHiliteRange(RangeDone done) {
    if (!m_viewerInitialized) return done(std::nullopt);
    runScriptAsync(QStringLiteral("await getHiliteRangeAsync()"),
                   [done](std::optional<QString> answer) {
                       // The page answers with start and end, the link wants location and length:
                       // "120,165" becomes (120, 45).
                       auto startEnd = parsePair(answer);
                       if (!startEnd) return done(std::nullopt);
                       done(std::make_pair(startEnd->first, startEnd->second - startEnd->first));
                   });
}

void ViewController::getDocTextInRange(long location, long length, TextDone done) {
    if (!m_viewerInitialized) return done(std::nullopt);
    // The script takes start and end: location 120 and length 45 give getDocSubrangeText(120,
    // 165). The sum is made in long long so that it does not overflow where long has 32 bits.
    runScriptAsync(QStringLiteral("getDocSubrangeText(%1, %2);")
                       .arg(location)
                       .arg((long long)location + length),
                   std::move(done));
}

void ViewController::setHiliteWithRange(long location, long length, std::function<void()> done) {
    if (!m_viewerInitialized) return done();
    runScriptAsync(
        QStringLiteral("setHiliteRange(%1, %2);").arg(location).arg((long long)location + length),
        [done](std::optional<QString>) { done(); });
}

void ViewController::startReadMode() {
    runScriptAsync(QStringLiteral("await startReadModeAsync()"), nullptr);
}

void ViewController::finishReadMode(std::function<void()> done) {
    runScriptAsync(QStringLiteral("finishReadMode()"), [done](std::optional<QString>) { done(); });
}

// Hands the answer back directly, unlike runScriptAsync. A runner set by setScriptRunner goes
// before the bridge; with neither, the result is empty, which callers treat like a page that did
// not answer.
std::optional<QString> ViewController::runScript(const QString &script) {
    if (m_scriptRunner) return m_scriptRunner(script);
    if (m_bridge) return m_bridge->call(script);
    return std::nullopt;
}

void ViewController::runScriptAsync(const QString &script, TextDone done) {
    // Calling an empty std::function throws, so a caller without interest in the answer, such as
    // startReadMode, gets a function that does nothing.
    if (!done) done = [](std::optional<QString>) {};
    // With a script runner `done` is called before this method returns; callers must not count on
    // it coming later.
    if (m_scriptRunner) return done(m_scriptRunner(script));
    if (m_bridge) return m_bridge->callAsync(script, std::move(done));
    done(std::nullopt);
}

void ViewController::usePageEngine(PageEngine *engine) {
    // An engine is refused once the controller has a web view of its own.
    if (m_webView || !engine) return;
    delete m_bridge;
    m_bridge = new PageBridge(engine);
}

void ViewController::setScriptRunner(
    std::function<std::optional<QString>(const QString &)> runner) {
    m_scriptRunner = std::move(runner);
}

// ---------------------------------------------------------------------------
// Saving and printing

void ViewController::askPageForUpload(const QString &script) {
    // The server takes one upload, and only now that we asked for it: a
    // POST at any other time replaces and prints nothing.
    if (m_webServer) m_webServer->armUpload();
    // Runs after the arming because the page may send its bytes as soon as it gets the script. The
    // script's answer is ignored; the result arrives through fileUploaded.
    runScript(script);
}

void ViewController::stopExpectingUpload() {
    if (m_webServer) m_webServer->disarmUpload();
}

void ViewController::savePDF() {
    if (!hasDocument()) return;
    // A target that is set marks the next upload as a save. The completion handler is left alone,
    // so callers that want none clear it first.
    m_savingDocPathName = m_curDocPathName;
    askPageForUpload(QStringLiteral("savePDF();"));
}

void ViewController::savePDFWithUI() {
    if (m_showingFileDlg || !hasDocument()) return;
    FilePanelRequest request;
    request.kind = kFilePanelSave;
    request.suffixes = QStringList{QStringLiteral("pdf")};
    request.folder = QFileInfo(m_curDocPathName).absolutePath();
    request.proposedName = QFileInfo(m_curDocPathName).fileName();
    m_showingFileDlg = true;
    QString path = FilePanel_Run(request);
    m_showingFileDlg = false;
    if (!path.isEmpty()) savePDFToPathName(path);
}

void ViewController::savePDFToPathName(const QString &path) {
    if (!hasDocument() || path.isEmpty()) return;
    // Just the target is noted here. The document keeps its old path until fileUploaded has
    // written the new file, so a failed save leaves the reader on the old one.
    m_savingDocPathName = path;
    askPageForUpload(QStringLiteral("savePDF();"));
}

void ViewController::printPDF() {
    if (!hasDocument()) return;
    if (!isTrue(runScript(QStringLiteral("await isPrintPermittedAsync()")))) {
        showAlert(text("Print2"));
        return;
    }
    // An empty target is what makes fileUploaded treat the next upload as a print. A path left
    // over from an earlier save would send the print's bytes into that file.
    m_savingDocPathName.clear();
    askPageForUpload(QStringLiteral("printPDF();"));
}

// ---------------------------------------------------------------------------
// Menu actions

bool ViewController::validateMenuAction(const QString &action, bool *checked) {
    const PageBridge::MenuAction *row = PageBridge::findMenuAction(action);
    if (row == nullptr) return false;
    bool enabled = false;
    switch (row->enable) {
        case PageBridge::MenuEnable::always:
            enabled = true;
            break;
        case PageBridge::MenuEnable::never:
            enabled = false;
            break;
        case PageBridge::MenuEnable::document:
        case PageBridge::MenuEnable::documentPath:
            enabled = hasDocument();
            break;
        case PageBridge::MenuEnable::severalPages:
            if (hasDocument()) {
                std::optional<QString> pages = runScript(QStringLiteral("getPageCount()"));
                // "2" enables the item and "1" does not. Text that is no number converts to 0 and
                // leaves the item disabled, as does a missing answer.
                enabled = pages && pages->toLongLong() > 1;
            }
            break;
    }
    // Where the page is not asked, *checked keeps the caller's value. ReaderWindow passes in the
    // item's present state, so the check mark stays as it was.
    if (enabled && row->stateQuery != nullptr && hasDocument() && checked != nullptr) {
        *checked = isTrue(runScript(QString::fromLatin1(row->stateQuery)));
    }
    return enabled;
}

void ViewController::performMenuAction(const QString &action) {
    const PageBridge::MenuAction *row = PageBridge::findMenuAction(action);
    if (row == nullptr) return;
    // Rows with a command are handled by the page alone; the names compared below are for rows
    // without one.
    if (row->command != nullptr) {
        runScript(QString::fromLatin1(row->command));
        return;
    }
    if (action == QLatin1String("IBA_onOpenDoc")) {
        openPDFWithUI();
    } else if (action == QLatin1String("IBA_onSaveDoc")) {
        // Drops a completion left by an earlier unsaved-changes question. Otherwise this plain
        // save could set off the quit or the open that question was about.
        m_saveCompletionHandler = nullptr;
        savePDF();
    } else if (action == QLatin1String("IBA_onSaveDocAs")) {
        m_saveCompletionHandler = nullptr;
        savePDFWithUI();
    } else if (action == QLatin1String("IBA_onCloseDoc")) {
        // False does not always mean that the user cancelled: when a save was chosen, the
        // completion given in applicationShouldTerminate quits once the save has succeeded.
        if (applicationShouldTerminate()) QCoreApplication::quit();
    } else if (action == QLatin1String("IBA_onPrintDoc")) {
        printPDF();
    } else if (action == QLatin1String("IBA_onManual")) {
        // Only a well-formed secure address is opened.
        const QUrl address(text("helpURL"), QUrl::StrictMode);
        if (address.isValid() && address.scheme() == QLatin1String("https") &&
            !address.host().isEmpty()) {
            QDesktopServices::openUrl(address);
        }
    }
}

void ViewController::finishSaveCompletion(bool ok) {
    if (!m_saveCompletionHandler) return;
    // The handler is taken out of the member before it is scheduled, so it runs at most once and a
    // new one can be set in the meantime.
    std::function<void(bool)> completion = std::move(m_saveCompletionHandler);
    m_saveCompletionHandler = nullptr;
    QTimer::singleShot(kSaveCompletionDelayMs, this, [completion, ok] { completion(ok); });
}

void ViewController::fileUploaded(const QString &uploadedPath) {
    if (uploadedPath.isEmpty()) {
        showAlert(text("Save3"));
        return;
    }
    if (!m_savingDocPathName.isEmpty()) {
        QString target = m_savingDocPathName;
        // Cleared at once, so the next upload is not written over the same file unless a new save
        // asks for it.
        m_savingDocPathName.clear();
        std::string error;
        // Bytes that are no readable PDF never replace a document.
        bool ok = PdfSave_IsReadablePDF(uploadedPath.toStdString());
        if (!ok)
            error = "the page's bytes are not a readable PDF";
        else
            ok = PdfSave_ReplaceFile(uploadedPath.toStdString(), target.toStdString(), &error);
        if (ok) {
            // The page's changes are on disk now: it no longer reports the
            // document modified.
            runScript(QStringLiteral("documentSaved();"));
            // After "Save As" the reader goes on with the new file. The target exists by now, so
            // updateServedPaths can resolve it and the server will hand it out.
            m_curDocPathName = target;
            m_loadingDocPathName.clear();
            updateServedPaths();
            updateWindowTitle();
            finishSaveCompletion(true);
            emit documentStateChanged();
        } else {
            Dbg1("[Failed] ViewController::fileUploaded > %s\n", error.c_str());
            // The completions passed in by this class act on true alone, so after a failed save
            // the pending quit or open does not happen and the document stays.
            finishSaveCompletion(false);
            showAlert(text("Save3"));
        }
        return;
    }
    // A print.
    if (!PdfSave_IsReadablePDF(uploadedPath.toStdString())) {
        showAlert(text("Print1"));
        return;
    }
    std::vector<std::string> printers = PdfPrint_Printers();
    if (printers.empty()) {
        showAlert(text("PrintNoPrinter"));
        return;
    }
    // The upload goes away when this returns: print from a copy of ours.
    // A fresh private file (0600), never a name someone else could have put
    // a link at.
    QString copy;
    {
        QTemporaryFile temp(QDir::tempPath() + QStringLiteral("/tavix-print-XXXXXX.pdf"));
        // The file has to outlive this block, until the dialog below is done with it.
        temp.setAutoRemove(false);
        QFile source(uploadedPath);
        bool copied = temp.open() && source.open(QIODevice::ReadOnly);
        // An empty chunk before the end is a read error, and a short write counts as a failure
        // too. A file of 150000 bytes is copied as 65536, 65536 and 18928.
        while (copied && !source.atEnd()) {
            QByteArray chunk = source.read(1 << 16);
            copied = !chunk.isEmpty() && temp.write(chunk) == chunk.size();
        }
        copy = temp.fileName();
        // Writes are buffered, so a full disk may show up no earlier than at this flush.
        if (!copied || !temp.flush()) {
            temp.remove();
            showAlert(text("Print1"));
            return;
        }
    }
    QString title = QFileInfo(m_curDocPathName).fileName();
    // The server thread waits for fileUploaded to return. Opening the dialog from the event loop
    // lets that thread go on, where a dialog run here would hold it until the user had answered.
    QTimer::singleShot(0, this, [this, copy, title, printers] {
        QPrinter printer;
        // PdfPrint_Printers puts the default printer first, so the dialog starts with that one.
        printer.setPrinterName(QString::fromStdString(printers.front()));
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() == QDialog::Accepted) {
            std::string error;
            if (!PdfPrint_PrintFile(printer.printerName().toStdString(), copy.toStdString(),
                                    title.toStdString(), printer.copyCount(), &error)) {
                Dbg1("[Failed] ViewController::printPDF > %s\n", error.c_str());
                showAlert(text("PrintFailed"));
            }
        }
        // Reached after a print, a refused job and a cancelled dialog alike; nothing else deletes
        // the copy once auto-removal is off.
        QFile::remove(copy);
    });
}

bool ViewController::checkUnsavedChanges(std::function<void(bool)> completion) {
    // The result tells the caller whether to go on now. False means cancelled, or that a save
    // comes first, after which `completion` is called with its outcome. When the result is true,
    // `completion` is not called, and the caller carries on by itself.
    m_saveCompletionHandler = nullptr;
    // Nothing open, nothing to lose; the page is not asked (it may not be
    // up, and its silence would hold the reader for the bridge's time limit).
    if (!hasDocument()) return true;
    m_dummyTextField->setFocus();
    // Gives the focus change up to 50 ms to be delivered before the page is asked about its state.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    if (!isTrue(runScript(QStringLiteral("await isModifiedAsync()")))) return true;
    int button = MsgBox_ShowWithKeys("Save1", "Save2", nullptr, 0, "Save\xE2\x80\xA6", "Cancel",
                                     "DontSave", nullptr);
    if (button == 0) {
        // The handler is stored when the timer fires, together with the target. The document is
        // looked for again, as it may have changed during those 500 ms.
        QTimer::singleShot(kSaveCompletionDelayMs, this, [this, completion] {
            m_saveCompletionHandler = completion;
            if (hasDocument()) {
                m_savingDocPathName = m_curDocPathName;
                askPageForUpload(QStringLiteral("savePDF();"));
            }
        });
        return false;
    }
    // Buttons count from 0 in the order passed: 0 saves, 1 cancels, 2 goes on without saving. Any
    // other value is taken like a cancel.
    return button == 2;
}

void ViewController::showAlert(const QString &message) {
    // The signal goes out at once, while the message box waits for the delay. The message is
    // copied into the timer's work, so the caller's string need not live that long.
    emit alertShown(message);
    QPointer<ViewController> self(this);
    QTimer::singleShot(kAlertDelayMs, this, [self, message] {
        if (!self || !self->window()) return;
        QByteArray utf8 = message.toUtf8();
        MsgBox_Show(utf8.constData(), nullptr, nullptr, 0, "OK", nullptr, nullptr);
    });
}

// ---------------------------------------------------------------------------
// Annotation read-aloud

void ViewController::onAnnoUnderMouseChanged(const QString &annoText) {
    if (annoText.isEmpty()) {
        hideAnnoTextOverlay();
        return;
    }
    // Starting a running timer begins its delay anew, so the overlay waits until the reports have
    // paused for 1000 ms. The text given here is not kept.
    m_showAnnoTextTimer->start(kAnnoShowDelayMs);
}

void ViewController::onShowAnnoTextTimer() {
    // The page is asked afresh because the mouse may have moved to another annotation, or off it,
    // during the delay.
    std::optional<QString> annoText = runScript(QStringLiteral("getAnnotationTextUnderMouse();"));
    if (!annoText || annoText->isEmpty()) {
        if (m_annoTextOverlay) m_annoTextOverlay->hide();  // no stop post here
        return;
    }
    if (!m_annoTextOverlay) {
        m_annoTextOverlay = new QTextEdit(this);
        m_annoTextOverlay->setReadOnly(true);
        m_annoTextOverlay->setTextInteractionFlags(Qt::NoTextInteraction);
        m_annoTextOverlay->setFocusPolicy(Qt::NoFocus);
        m_annoTextOverlay->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_annoTextOverlay->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_annoTextOverlay->setStyleSheet(
            QStringLiteral("QTextEdit { background: #ffffcc; color: black; border: 1px solid gray;"
                           " border-radius: 3px; padding: 4px; }"));
        m_annoTextOverlay->hide();
    }
    m_annoTextOverlay->setPlainText(*annoText);
    // A width of -1 turns off wrapping, so the size measured next is the text's natural one, as
    // wide as its longest line.
    m_annoTextOverlay->document()->setTextWidth(-1);
    QSizeF used = m_annoTextOverlay->document()->size();
    // Text 150 wide gives max(200, 160) = 200, and text 260 wide gives 270. The extra 10 makes
    // room for the border and padding set in the style.
    int width = std::max(kOverlayMinWidth, int(used.width()) + 10);
    int height = int(used.height()) + 10;
    m_annoTextOverlay->resize(width, height);
    QPoint mouse = mapFromGlobal(QCursor::pos());
    // The overlay goes to the left of the mouse where it fits. With a width of 200, a mouse at x
    // 300 puts it at 95; at x 150 the result is -55, so it moves to the right, to 155.
    int x = mouse.x() - width - 5;
    if (x < 0) x = mouse.x() + 5;
    // Above the mouse, or below it where it would leave the view at the top.
    int y = mouse.y() - height - 3;
    if (y < 0) y = mouse.y() + 3;
    m_annoTextOverlay->move(x, y);
    m_annoTextOverlay->show();
    m_annoTextOverlay->raise();
    m_speakAnnoTextTimer->start(kAnnoSpeakDelayMs);
}

void ViewController::onSpeakAnnoTextTimer() {
    if (!m_annoTextOverlay) return;
    // Speaks what the overlay shows, so the user hears the same text even if the page has since
    // moved on.
    pdfreader::ObjC_speakText(m_annoTextOverlay->toPlainText().toStdString());
}

void ViewController::hideAnnoTextOverlay() {
    if (m_showAnnoTextTimer) m_showAnnoTextTimer->stop();
    if (m_speakAnnoTextTimer) m_speakAnnoTextTimer->stop();
    // The stop message is sent just when an overlay was on view, so repeated empty hover reports
    // do not flood the main program.
    if (m_annoTextOverlay && m_annoTextOverlay->isVisible()) {
        m_annoTextOverlay->hide();
        pdfreader::ObjC_stopSpeak();
    }
}

bool ViewController::annoOverlayShown() const {
    return m_annoTextOverlay && m_annoTextOverlay->isVisible();
}

// ---------------------------------------------------------------------------
// Drag and drop

bool ViewController::acceptsDrop(const QList<QUrl> &urls) const {
    // While a file panel is up, a drop would change the document behind it.
    if (m_showingFileDlg) return false;
    for (const QUrl &url : urls)
        if (url.isLocalFile() &&
            url.toLocalFile().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            return true;
    return false;
}

bool ViewController::performDrop(const QList<QUrl> &urls) {
    // Besides refusing unsuitable drops, this makes sure that the loop below finds a file. With
    // several PDFs, the first in the list is opened.
    if (!acceptsDrop(urls)) return false;
    QString first;
    for (const QUrl &url : urls) {
        if (url.isLocalFile() &&
            url.toLocalFile().endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
            first = url.toLocalFile();
            break;
        }
    }
    QPointer<ViewController> self(this);
    // When the user chooses Save, the drop is reported as not performed, yet the file is opened
    // later by this completion if the save succeeds.
    if (!checkUnsavedChanges([self, first](bool ok) {
            if (ok && self) self->openPDFFromPathName(first);
        }))
        return false;
    openPDFFromPathName(first);
    return true;
}

// ---------------------------------------------------------------------------
// Quitting

bool ViewController::windowShouldClose() {
    // Once the user has settled the question, later close requests pass without asking again.
    if (m_quitRegardless) return true;
    QPointer<ViewController> self(this);
    // For a document with unsaved changes and the answer Save, this stays false and the window
    // stays open. The completion later sets the flag before it calls quit(), so a close caused by
    // quitting is let through.
    m_quitRegardless = checkUnsavedChanges([self](bool ok) {
        if (ok && self) {
            self->m_quitRegardless = true;
            QCoreApplication::quit();
        }
    });
    return m_quitRegardless;
}

bool ViewController::applicationShouldTerminate() {
    if (m_quitRegardless) return true;
    QPointer<ViewController> self(this);
    // The flag is set in the completion just as in windowShouldClose, so the quit it starts does
    // not bring the question up a second time.
    return checkUnsavedChanges([self](bool ok) {
        if (ok && self) {
            self->m_quitRegardless = true;
            QCoreApplication::quit();
        }
    });
}

void ViewController::applicationWillTerminate() {
    if (m_terminated) return;
    // Set before anything is torn down, so that start-up steps still waiting on a timer find it
    // and do nothing.
    m_terminated = true;
    if (m_webServer) {
        // Release an upload waiting for this thread before the server
        // waits for its threads.
        m_serverGate->close();
        m_webServer->stop();
        delete m_webServer;
        m_webServer = nullptr;
    }
    // Comes after the server is gone. It waits for the link thread to end, so it has to run on the
    // main thread, and it is harmless when ZRBN_Init never started a link.
    if (m_options.withLink) pdfreader::ZRBN_Deinit();
}
