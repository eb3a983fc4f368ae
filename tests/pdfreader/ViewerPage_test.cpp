// The viewer page in the real browser engine (Qt WebEngine, offscreen): the
// page functions the reader calls, on PDF documents the test writes, served
// over a loopback HTTP server as the reader serves them.
#include "pdfreader/ViewerPage.h"
#include "pdfreader/PageBridge.h"
#include "tests/support/TestHttpServer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <atomic>
#include <functional>
#include <thread>

namespace {

// Runs the event loop until done() holds or ms pass; whether it held.
bool waitFor(const std::function<bool()> &done, int ms) {
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    while (!done()) {
        if (clock.elapsed() > ms) return false;
        QTimer::singleShot(50, &loop, [] {});  // wake to check the deadline
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Writes a PDF with one text line per page.
void writePdf(const QString &path, const QStringList &pages) {
    QPdfWriter writer(path);
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(18);
    painter.setFont(font);
    for (int i = 0; i < pages.size(); i++) {
        if (i) writer.newPage();
        painter.drawText(72, 100, pages[i]);
    }
    painter.end();
}

// A loopback HTTP server serving files by their absolute paths below the
// given folders, as the reader's server does.
class FileServer {
public:
    explicit FileServer(const QStringList &folders) {
        for (const QString &f : folders) {
            std::string dir = QDir(f).canonicalPath().toStdString();
            m_server.set_mount_point(dir, dir);
        }
        // One request per connection, so that stopping waits for no idle
        // connection of the browser.
        m_server.set_keep_alive_max_count(1);
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = TestHttpListen(m_server);
    }
    ~FileServer() {
        m_server.stop();
        m_thread.join();
    }
    int port() const { return m_port; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = -1;
};

class ViewerPageTest : public testing::Test {
protected:
    QTemporaryDir tmp;
    QString viewerDir = QDir(QStringLiteral(TAVIX_VIEWER_DIR)).canonicalPath();
    std::unique_ptr<FileServer> server;
    QWebEngineView view;
    ViewerPage *page = new ViewerPage(&view);
    PageBridge bridge{page};
    bool viewerLoaded = false;
    int documentsLoaded = 0;
    QStringList console;

    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_TRUE(QFile::exists(viewerDir + QStringLiteral("/pdfjs/pdf.min.js")));
        server = std::make_unique<FileServer>(QStringList{viewerDir, tmp.path()});
        ASSERT_GT(server->port(), 0);
        view.setPage(page);
        view.resize(800, 600);
        view.show();
        page->attach(&bridge);
        ViewerPageHooks hooks;
        hooks.console = [this](const QString &text) { console << text; };
        hooks.alert = [this](const QString &text) { console << QStringLiteral("alert: ") + text; };
        page->setHooks(hooks);
        PageBridgeCallbacks cb;
        cb.viewerLoaded = [this] { viewerLoaded = true; };
        cb.documentLoaded = [this] { documentsLoaded++; };
        bridge.setCallbacks(cb);
        bridge.setTimeLimitMs(5000);
        bool loaded = false;
        QObject::connect(page, &QWebEnginePage::loadFinished, [&loaded](bool ok) { loaded = ok; });
        QUrl url;
        url.setScheme(QStringLiteral("http"));
        url.setHost(QStringLiteral("127.0.0.1"));
        url.setPort(server->port());
        url.setPath(viewerDir + QStringLiteral("/index.html"));
        page->load(url);
        ASSERT_TRUE(waitFor([&] { return loaded; }, 45000)) << console.join('\n').toStdString();
        bridge.call(QStringLiteral("init()"));
        ASSERT_TRUE(waitFor([&] { return viewerLoaded; }, 10000));
    }

    void TearDown() override {
        if (HasFailure()) {
            for (const QString &line : console)
                std::fprintf(stderr, "page: %s\n", qPrintable(line));
        }
    }

    // Opens path in the page and waits until the page reports it loaded.
    bool open(const QString &path) {
        int before = documentsLoaded;
        bridge.openPDFAtPath(path);
        return waitFor([&] { return documentsLoaded > before; }, 45000);
    }
};

TEST_F(ViewerPageTest, TextAndHighlightRanges) {
    const QString path = tmp.filePath(QStringLiteral("two.pdf"));
    writePdf(path, {QStringLiteral("Hello world again"), QStringLiteral("Sale: 50% off today")});
    ASSERT_TRUE(open(path));

    long long location = -1, length = -1;
    ASSERT_TRUE(bridge.getDocLimits(&location, &length));
    std::optional<QString> all = bridge.getDocSubrangeText(0, length);
    ASSERT_TRUE(all);
    EXPECT_EQ(location, 0);
    EXPECT_EQ(length, all->size());
    // Both pages' text, in order, with the "%" intact.
    qsizetype hello = all->indexOf(QStringLiteral("Hello world again"));
    qsizetype sale = all->indexOf(QStringLiteral("Sale: 50% off today"));
    ASSERT_GE(hello, 0) << all->toStdString();
    ASSERT_GT(sale, hello) << all->toStdString();
    EXPECT_EQ(bridge.getPageCount(), 2);

    // A word's range gives the word; a range past the end is cut at the end.
    EXPECT_EQ(bridge.getDocSubrangeText(hello + 6, 5), QStringLiteral("world"));
    EXPECT_EQ(bridge.getDocSubrangeText(sale + 6, 3), QStringLiteral("50%"));
    EXPECT_EQ(bridge.getDocSubrangeText(length - 1, 10)->size(), 1);
    EXPECT_EQ(bridge.getDocSubrangeText(length + 5, 3), QString());

    // Highlighting a word marks exactly that word and reads back as set.
    bridge.setHiliteRange(hello + 6, 5);
    long long hlLocation = -1, hlLength = -1;
    ASSERT_TRUE(bridge.getHiliteRange(&hlLocation, &hlLength));
    EXPECT_EQ(hlLocation, hello + 6);
    EXPECT_EQ(hlLength, 5);
    ASSERT_TRUE(waitFor(
        [&] {
            return bridge.call(QStringLiteral("document.querySelectorAll('mark').length")) ==
                   QStringLiteral("1");
        },
        10000));
    EXPECT_EQ(bridge.call(QStringLiteral("encodeURIComponent(document.querySelector('mark')."
                                         "textContent)")),
              QStringLiteral("world"));
    // A highlight on the second page moves the view there and marks it.
    bridge.setHiliteRange(sale + 6, 3);
    ASSERT_TRUE(waitFor(
        [&] {
            return bridge.call(QStringLiteral("encodeURIComponent(document.querySelector("
                                              "'mark') ? document.querySelector('mark')."
                                              "textContent : '')")) == QStringLiteral("50%");
        },
        10000));

    // Read mode starts and finishes through the page.
    bridge.startReadMode();
    EXPECT_EQ(bridge.call(QStringLiteral("isReadModeOn()")), QStringLiteral("true"));
    bridge.finishReadMode();
    EXPECT_EQ(bridge.call(QStringLiteral("isReadModeOn()")), QStringLiteral("false"));

    EXPECT_TRUE(bridge.isPrintPermitted());
    EXPECT_FALSE(bridge.isModified());
}

TEST_F(ViewerPageTest, ScriptCallsInThePage) {
    struct Case {
        const char *script;
        std::optional<QString> expected;
        JSStatus status;
    };
    const Case cases[] = {
        {"'a' + 'b'", QStringLiteral("ab"), JSStatus::ready},
        {"encodeURIComponent('50% off')", QStringLiteral("50% off"), JSStatus::ready},
        {"'50% off'", std::nullopt, JSStatus::ready},  // not percent-encoded: no answer
        {"noSuchFunction()", std::nullopt, JSStatus::error},
        {"await Promise.resolve('a%20b')", QStringLiteral("a b"), JSStatus::ready},
        {"await Promise.resolve(true)", QStringLiteral("true"), JSStatus::ready},
        {"isFitWidthOn()", QStringLiteral("true"), JSStatus::ready},
        {"isPanOn()", QStringLiteral("false"), JSStatus::ready},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        EXPECT_EQ(bridge.call(QLatin1String(c.script)), c.expected);
        EXPECT_EQ(bridge.status(), c.status);
    }
    // A promise that never settles ends by the time limit.
    bridge.setTimeLimitMs(300);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(bridge.call(QStringLiteral("await new Promise(() => {})")));
    EXPECT_LT(clock.elapsed(), 3000);
    bridge.setTimeLimitMs(5000);
    EXPECT_EQ(bridge.call(QStringLiteral("'next'")), QStringLiteral("next"));
    // A promise that is rejected (a page function that throws after an
    // await) ends the call at once as an error, not by the time limit: the
    // reader's main thread and the main program's ask wait meanwhile.
    clock.restart();
    EXPECT_FALSE(bridge.call(QStringLiteral("await Promise.reject(new Error('no'))")));
    EXPECT_EQ(bridge.status(), JSStatus::error);
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_EQ(bridge.call(QStringLiteral("'after'")), QStringLiteral("after"));
    // Tools and views keep their state for the menus' check marks.
    bridge.performPageCommand(QStringLiteral("IBA_onPan"));
    EXPECT_TRUE(bridge.callBool(QStringLiteral("isPanOn()")));
    bridge.performPageCommand(QStringLiteral("IBA_onFacing"));
    bool checked = false;
    EXPECT_TRUE(bridge.validateMenuItem(QStringLiteral("IBA_onFacing"), true, true, &checked));
    EXPECT_TRUE(checked);
}

TEST_F(ViewerPageTest, PathsWithQuotesBackslashesAndAwaitOpen) {
    const QString path = tmp.filePath(QStringLiteral("await \"q\" b\\s %41 \u00e9.pdf"));
    writePdf(path, {QStringLiteral("Quoted path")});
    ASSERT_TRUE(open(path));
    long long location = 0, length = 0;
    ASSERT_TRUE(bridge.getDocLimits(&location, &length));
    EXPECT_TRUE(bridge.getDocSubrangeText(0, length)->contains(QStringLiteral("Quoted path")));
}

TEST_F(ViewerPageTest, KeyMonitorSwallowsItsKeysAndRunsThemLater) {
    int prints = 0;
    ViewerKeyMonitor monitor(&bridge, [&prints] { prints++; });
    struct Case {
        const char *name;
        int key;
        Qt::KeyboardModifiers mods;
        const char *text;
        bool swallowed;
    };
    const Case cases[] = {
        {"Control-plus", Qt::Key_Plus, Qt::ControlModifier, "+", true},
        {"Control-P (a control character as text)", Qt::Key_P, Qt::ControlModifier, "\x10", true},
        {"Control-Shift-left", Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, "", true},
        {"Shift-right", Qt::Key_Right, Qt::ShiftModifier, "", true},
        {"plain a", Qt::Key_A, Qt::NoModifier, "a", false},
        {"Shift-up", Qt::Key_Up, Qt::ShiftModifier, "", false},
        {"Control-a", Qt::Key_A, Qt::ControlModifier, "\x01", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods, QString::fromLatin1(c.text));
        EXPECT_EQ(monitor.eventFilter(&view, &press), c.swallowed);
        QKeyEvent release(QEvent::KeyRelease, c.key, c.mods, QString::fromLatin1(c.text));
        EXPECT_FALSE(monitor.eventFilter(&view, &release));
    }
    // The commands ran afterwards: one print, and the page zoomed (no longer
    // fitting the width).
    ASSERT_TRUE(waitFor([&] { return prints == 1; }, 5000));
    ASSERT_TRUE(waitFor([&] { return !bridge.callBool(QStringLiteral("isFitWidthOn()")); }, 5000));
}

}  // namespace

// Under the address sanitizer: the browser engine's own library frees some
// of its objects with a sized delete of another type when a page goes away,
// and its threads keep allocations past the end of the program. Neither is
// ours: the type check is off for this program, and leaks are reported
// unless the engine's library (or the font library it calls) allocated them (the suppressions hold
// even when the environment turns leak detection on).
extern "C" const char *__asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\n";
}

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The browser engine's sandbox cannot run as root (CI runs as root).
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
