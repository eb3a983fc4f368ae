// ViewController: the web view side: the view and its private profile, the
// page load, the page's downloads, the focus after a load, and drops.
#include "pdfreader/PageBridge.h"
#include "pdfreader/PdfHttpServer.h"
#include "pdfreader/ViewController.h"
#include "pdfreader/ViewerPage.h"
#include "ui/logic/FilePanel.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdio>

namespace {

// The page starts its viewer once it has loaded; the script answers nothing.
const char kStartViewerScript[] = "if (typeof init === 'function') { init(); }";

}  // namespace

// Wires the web side in order: the view, its page, the bridge that runs scripts in that page, then
// the hooks and key monitor that call into the bridge. Nothing is loaded here; loadPageUrl does
// that, and does nothing until the view exists.
void ViewController::createWebView(QVBoxLayout *layout) {
    m_webView = new QWebEngineView(this);
    // The default profile keeps cookies, caches and storage in memory only.
    auto *page = new ViewerPage(m_webView);
    m_webView->setPage(page);
    m_webView->installEventFilter(this);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    layout->addWidget(m_webView, 1);

    m_bridge = new PageBridge(page);
    page->attach(m_bridge);
    PageBridgeCallbacks callbacks;
    callbacks.onViewerInitialized = [this] { viewerDidInitialize(); };
    callbacks.onAnnoUnderMouse = [this](const QString &t) { onAnnoUnderMouseChanged(t); };
    callbacks.clearSaveCompletion = [this] { m_saveCompletionHandler = nullptr; };
    callbacks.savePDF = [this] { savePDF(); };
    callbacks.savePDFWithUI = [this] { savePDFWithUI(); };
    callbacks.printPDF = [this] { printPDF(); };
    callbacks.openPDFWithUI = [this] { openPDFWithUI(); };
    callbacks.viewerLoaded = [this] { viewerPageLoaded(); };
    callbacks.documentLoaded = [this] {
        // The zero timer lets the bridge finish with the message before viewerDidLoadDoc runs;
        // with this as context, the call is dropped if the controller is destroyed first.
        QTimer::singleShot(0, this, [this] { viewerDidLoadDoc(); });
    };
    m_bridge->setCallbacks(callbacks);
    ViewerPageHooks hooks;
    // The page's own file chooser: one ".pdf" file, guarded like our panels.
    hooks.chooseFile = [this]() -> QString {
        if (m_showingFileDlg) return QString();
        FilePanelRequest request;
        request.kind = kFilePanelOpen;
        request.suffixes = QStringList{QStringLiteral("pdf")};
        // A second request made while the panel is up finds this flag set and gets an empty path,
        // which chooseFiles turns into an empty selection.
        m_showingFileDlg = true;
        QString path = FilePanel_Run(request);
        m_showingFileDlg = false;
        // The path fields change first, so updateServedPaths and the listeners of
        // documentStateChanged work from the new choice; a cancelled panel leaves them untouched.
        if (!path.isEmpty()) {
            m_loadingDocPathName = path;
            m_curDocPathName.clear();
            stopExpectingUpload();
            updateServedPaths();
            emit documentStateChanged();
        }
        return path;
    };
    // A download of the page's own comes back as an upload we asked for.
    hooks.blobDownload = [this](const QUrl &url) {
        // Arming comes before the request, because the upload can arrive as soon as the page runs
        // the script.
        if (m_webServer) m_webServer->armUpload();
        if (m_bridge) m_bridge->uploadBlobAtURL(url.toString(QUrl::FullyEncoded));
    };
    page->setHooks(hooks);
    m_keyMonitor = new ViewerKeyMonitor(
        m_bridge, [this] { printPDF(); }, this);
    // Filtering on the application catches a shortcut before the focused widget, the web view's
    // inner one included, gets it.
    qApp->installEventFilter(m_keyMonitor);

    clearWebViewCache();
    // The signal comes after each load, so a reload starts the viewer again; a failed load runs no
    // script.
    connect(m_webView, &QWebEngineView::loadFinished, this, [this](bool ok) {
        if (ok && m_webView)
            m_webView->page()->runJavaScript(QString::fromLatin1(kStartViewerScript));
    });
}

void ViewController::clearWebViewCache() {
    if (!m_webView) return;
    QWebEngineProfile *profile = m_webView->page()->profile();
    // The page uses the default profile, so other pages of that profile lose their cookies and
    // cache too.
    profile->cookieStore()->deleteAllCookies();
    printf("[WebCacheCleaner] All cookies deleted\n");
    profile->clearHttpCache();
    // Output to a pipe or file is block-buffered and would otherwise show up late.
    fflush(stdout);
}

void ViewController::loadPageUrl(const QString &url) {
    if (m_webView) m_webView->load(QUrl(url));
}

void ViewController::focusPageAfterLoad() {
    if (!m_webView) return;
    // The view may be deleted during the 100 ms wait; the pointer then reads null and nothing is
    // sent.
    QPointer<QWebEngineView> view(m_webView);
    // Escape leaves whatever the page's own load left in focus.
    QTimer::singleShot(100, this, [view] {
        if (!view) return;
        view->setFocus();
        // Qt WebEngine takes keys in an inner widget, which the view names as its focus proxy; the
        // view is the fallback.
        QWidget *target = view->focusProxy() ? view->focusProxy() : view.data();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QApplication::sendEvent(target, &release);
    });
}

bool ViewController::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_webView || (m_webView && watched->parent() == m_webView)) {
        switch (event->type()) {
            case QEvent::ChildAdded: {
                // The view's inner widget takes the drops: watch it too.
                auto *child = static_cast<QChildEvent *>(event)->child();
                // A child may still be under construction when this event comes, so it is used
                // only as a plain QWidget.
                if (child && child->isWidgetType()) {
                    child->installEventFilter(this);
                    static_cast<QWidget *>(child)->setAcceptDrops(true);
                }
                break;
            }
            case QEvent::DragEnter:
            case QEvent::DragMove: {
                auto *drag = static_cast<QDropEvent *>(event);
                if (drag->mimeData()->hasUrls() && acceptsDrop(drag->mimeData()->urls())) {
                    m_webView->setStyleSheet(QStringLiteral("border: 2px solid blue;"));
                    // Forces a copy, so that a source offering a move is not told to remove the
                    // file.
                    drag->setDropAction(Qt::CopyAction);
                    drag->accept();
                } else {
                    drag->ignore();
                }
                // Refused drags are consumed as well: the web engine never gets to handle a drag
                // or drop on these widgets itself.
                return true;
            }
            case QEvent::DragLeave:
                m_webView->setStyleSheet(QString());
                return true;
            case QEvent::Drop: {
                auto *drop = static_cast<QDropEvent *>(event);
                // No DragLeave follows a drop, so the border has to be cleared here too.
                m_webView->setStyleSheet(QString());
                if (drop->mimeData()->hasUrls() && performDrop(drop->mimeData()->urls()))
                    drop->acceptProposedAction();
                else
                    drop->ignore();
                return true;
            }
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
