// The viewer page in Qt WebEngine; see ViewerPage.h.
#include "pdfreader/ViewerPage.h"

#include "pdfreader/ViewerPageLink.h"

#include "MapCommon/msgbox/MsgBox.h"
#include "platform/PlatKeyCodes.h"
#include "ui/logic/FilePanel.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

// The channel's own script, from the Qt WebChannel module's resources.
QString channelScript() {
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    // On failure the injected script is empty, and the page has no QWebChannel class to reach
    // pageLink with.
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

}  // namespace

// The link and the channel are both children of the page and go with it. The link is registered
// before the channel is set and before any document loads, so a page finds it on its first
// connection.
ViewerPage::ViewerPage(QObject *parent)
    : QWebEnginePage(parent), m_channel(new QWebChannel(this)), m_link(new ViewerPageLink) {
    m_link->setParent(this);
    m_channel->registerObject(QStringLiteral("pageLink"), m_link);
    setWebChannel(m_channel, QWebEngineScript::MainWorld);
    QWebEngineScript script;
    script.setName(QStringLiteral("webchannel"));
    script.setSourceCode(channelScript());
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // Must be the world given to setWebChannel: the channel's transport object exists only there,
    // and the page's own handlers run there too.
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    scripts().insert(script);
}

// The link outlives this body, since child objects are deleted later by the QObject destructor.
// With a null bridge, deliver drops whatever the channel still brings in.
ViewerPage::~ViewerPage() { m_link->bridge = nullptr; }

void ViewerPage::attach(PageBridge *bridge) {
    m_bridge = bridge;
    m_link->bridge = bridge;
}

// Replaces the whole set: an entry left unset goes back to its default even if an earlier call had
// set it.
void ViewerPage::setHooks(const ViewerPageHooks &hooks) { m_hooks = hooks; }

void ViewerPage::runScript(const QString &script) {
    runJavaScript(script, QWebEngineScript::MainWorld);
}

void ViewerPage::javaScriptAlert(const QUrl &, const QString &msg) {
    if (m_hooks.alert) {
        m_hooks.alert(msg);
        return;
    }
    // A named copy keeps the UTF-8 bytes alive for the whole call.
    QByteArray text = msg.toUtf8();
    MsgBox_Show(text.constData(), nullptr, nullptr, 0, "OK", nullptr, nullptr);
}

QStringList ViewerPage::chooseFiles(FileSelectionMode, const QStringList &, const QStringList &) {
    QString path;
    if (m_hooks.chooseFile) {
        path = m_hooks.chooseFile();
    } else {
        FilePanelRequest request;
        request.kind = kFilePanelOpen;
        request.suffixes = QStringList{QStringLiteral("pdf")};
        path = FilePanel_Run(request);
    }
    // At most one file is returned, whatever selection mode the page asked for; an empty list
    // means cancelled.
    return path.isEmpty() ? QStringList() : QStringList{path};
}

bool ViewerPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) {
    if (url.scheme().compare(QLatin1String("blob"), Qt::CaseInsensitive) == 0) {
        if (m_hooks.blobDownload) {
            m_hooks.blobDownload(url);
        } else if (m_bridge) {
            m_bridge->uploadBlobAtURL(url.toString(QUrl::FullyEncoded));
        }
        // Refused even when neither a hook nor a bridge took the URL, so the viewer page is never
        // replaced by the blob.
        return false;
    }
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

void ViewerPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &message,
                                          int lineNumber, const QString &sourceID) {
    if (m_hooks.console)
        m_hooks.console(sourceID + QLatin1Char(':') + QString::number(lineNumber) +
                        QStringLiteral(": ") + message);
}

// ---- Key monitor ----------------------------------------------------------------

namespace {

// The characters of a key as the key table reads them: the key's own
// character even with Control held (whose text is a control character),
// and a private-use character for the arrow keys, which type none.
QString keyCharacters(const QKeyEvent *key) {
    QString text = key->text();
    // Control+P carries the text 0x10, which fails this test; the key code 0x50 is then used below
    // and gives "p", or "P" with Shift held.
    if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F)
        return text;
    int k = key->key();
    switch (k) {
        case Qt::Key_Up:
            return QString(QChar(0xF700));
        case Qt::Key_Down:
            return QString(QChar(0xF701));
        case Qt::Key_Left:
            return QString(QChar(0xF702));
        case Qt::Key_Right:
            return QString(QChar(0xF703));
        default:
            break;
    }
    // In this range Qt's key codes equal the ASCII codes. Keys above it, such as Escape or F1, end
    // up with an empty string.
    if (k >= 0x20 && k <= 0x7E) {
        QChar c(k);
        return QString(key->modifiers() & Qt::ShiftModifier ? c.toUpper() : c.toLower());
    }
    return QString();
}

int virtualKeyOf(int qtKey) {
    switch (qtKey) {
        case Qt::Key_Left:
            return kPlatVKeyLeft;
        case Qt::Key_Right:
            return kPlatVKeyRight;
        case Qt::Key_Down:
            return kPlatVKeyDown;
        case Qt::Key_Up:
            return kPlatVKeyUp;
        default:
            return -1;
    }
}

}  // namespace

ViewerKeyMonitor::ViewerKeyMonitor(PageBridge *bridge, std::function<void()> print, QObject *parent)
    : QObject(parent), m_bridge(bridge), m_print(std::move(print)) {}

// Only key presses are looked at; releases and presses that keyCommand does not name go on to
// their widget.
bool ViewerKeyMonitor::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
    const QKeyEvent *key = static_cast<const QKeyEvent *>(event);
    unsigned modifiers = 0;
    if (key->modifiers() & Qt::ControlModifier) modifiers |= kPlatModCommand;
    if (key->modifiers() & Qt::ShiftModifier) modifiers |= kPlatModShift;
    if (key->modifiers() & Qt::AltModifier) modifiers |= kPlatModOption;
    const char *command =
        PageBridge::keyCommand(modifiers, keyCharacters(key), virtualKeyOf(key->key()));
    if (!command) return QObject::eventFilter(watched, event);
    // Swallowed; the command runs once the event is done.
    QString script = QString::fromLatin1(command);
    PageBridge *bridge = m_bridge;
    std::function<void()> print = m_print;
    // The lambda holds its own copies, and the monitor is the timer's context, so a command still
    // waiting when the monitor is destroyed never runs.
    QTimer::singleShot(0, this, [bridge, print, script]() {
        // Printing is done by the program through the callback; any other command is passed to the
        // page as script, with no answer wanted.
        if (script == QLatin1String("printPDF")) {
            if (print) print();
        } else if (bridge) {
            bridge->callAsync(script, nullptr);
        }
    });
    return true;
}
