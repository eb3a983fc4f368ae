// The viewer page in the real browser engine (Qt WebEngine, offscreen): the
// page functions the reader calls, on PDF documents the test writes, served
// over a loopback HTTP server as the reader serves them. Annotations the
// page writes are read back from the saved file by poppler.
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
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
// GLib's headers name a member "signals", which Qt defines as a macro.
#pragma push_macro("signals")
#undef signals
#include <poppler.h>
#pragma pop_macro("signals")
#include <atomic>
#include <functional>
#include <mutex>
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
// given folders, as the reader's server does, and keeping the bodies the
// page uploads (its saves and prints).
class FileServer {
public:
    explicit FileServer(const QStringList &folders) {
        for (const QString &f : folders) {
            std::string dir = QDir(f).canonicalPath().toStdString();
            m_server.set_mount_point(dir, dir);
        }
        m_server.Post(R"(.*/upload)", [this](const httplib::Request &req, httplib::Response &) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_uploads.push_back(req.body);
        });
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
    std::vector<std::string> uploads() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_uploads;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_uploads;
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

// An annotation as poppler reads it from a saved file.
struct SavedAnnot {
    int page = 0;
    PopplerAnnotType type = POPPLER_ANNOT_UNKNOWN;
    PopplerRectangle area{};  // PDF space, y upwards
    std::string contents;
    std::string name;                     // its unique name (NM)
    std::vector<PopplerRectangle> quads;  // text markup: the boxes of its quadrilaterals
};

struct SavedDoc {
    bool opened = false;
    std::vector<SavedAnnot> annots;
    // Where poppler finds a word on a page (PDF space, y upwards).
    std::map<std::pair<int, std::string>, PopplerRectangle> words;
};

SavedDoc readSaved(const QString &path, const std::vector<std::pair<int, std::string>> &words) {
    SavedDoc out;
    gchar *uri = g_filename_to_uri(path.toUtf8().constData(), nullptr, nullptr);
    PopplerDocument *doc = uri ? poppler_document_new_from_file(uri, nullptr, nullptr) : nullptr;
    g_free(uri);
    if (!doc) return out;
    out.opened = true;
    for (int i = 0; i < poppler_document_get_n_pages(doc); i++) {
        PopplerPage *page = poppler_document_get_page(doc, i);
        GList *mapping = poppler_page_get_annot_mapping(page);
        for (GList *l = mapping; l; l = l->next) {
            auto *m = static_cast<PopplerAnnotMapping *>(l->data);
            SavedAnnot a;
            a.page = i + 1;
            a.type = poppler_annot_get_annot_type(m->annot);
            poppler_annot_get_rectangle(m->annot, &a.area);
            if (gchar *c = poppler_annot_get_contents(m->annot)) {
                a.contents = c;
                g_free(c);
            }
            if (gchar *n = poppler_annot_get_name(m->annot)) {
                a.name = n;
                g_free(n);
            }
            if (POPPLER_IS_ANNOT_TEXT_MARKUP(m->annot)) {
                GArray *quads = poppler_annot_text_markup_get_quadrilaterals(
                    POPPLER_ANNOT_TEXT_MARKUP(m->annot));
                for (guint k = 0; quads && k < quads->len; k++) {
                    const PopplerQuadrilateral &q = g_array_index(quads, PopplerQuadrilateral, k);
                    a.quads.push_back({std::min({q.p1.x, q.p2.x, q.p3.x, q.p4.x}),
                                       std::min({q.p1.y, q.p2.y, q.p3.y, q.p4.y}),
                                       std::max({q.p1.x, q.p2.x, q.p3.x, q.p4.x}),
                                       std::max({q.p1.y, q.p2.y, q.p3.y, q.p4.y})});
                }
                if (quads) g_array_unref(quads);
            }
            out.annots.push_back(a);
        }
        poppler_page_free_annot_mapping(mapping);
        double height = 0;
        poppler_page_get_size(page, nullptr, &height);
        for (const auto &[number, word] : words) {
            if (number != i + 1) continue;
            GList *found = poppler_page_find_text(page, word.c_str());
            if (found) {
                out.words[{number, word}] = *static_cast<PopplerRectangle *>(found->data);
            }
            g_list_free_full(found, reinterpret_cast<GDestroyNotify>(poppler_rectangle_free));
        }
        g_object_unref(page);
    }
    g_object_unref(doc);
    return out;
}

// The annotation tools on a two-page document, driven by the reader's menu
// commands and mouse input on the page; what they make is saved through
// the upload path and read back by poppler.
class ViewerAnnotationTest : public ViewerPageTest {
protected:
    // The box of a page in the view (CSS pixels are the view's pixels).
    QRectF pageBox(int number) {
        std::optional<QString> box = bridge.call(
            QStringLiteral("(() => { const b = document.querySelector('.page[data-page=\"%1\"]')."
                           "getBoundingClientRect(); return encodeURIComponent([b.left, b.top, "
                           "b.width, b.height].join(',')); })()")
                .arg(number));
        QStringList parts = box.value_or(QString()).split(',');
        if (parts.size() != 4) return {};
        return {parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble()};
    }

    // A point of a page given as fractions of its width and height.
    QPointF at(int number, double fx, double fy) {
        QRectF b = pageBox(number);
        return {b.left() + fx * b.width(), b.top() + fy * b.height()};
    }

    // The box of a word in the page's text layer, in the view.
    QRectF wordBox(const QString &word) {
        std::optional<QString> box = bridge.call(
            QStringLiteral(
                "(() => { for (const s of document.querySelectorAll('.textLayer span')) {"
                "  const i = s.textContent.indexOf('%1'); if (i < 0 || !s.firstChild) continue;"
                "  const r = document.createRange(); r.setStart(s.firstChild, i);"
                "  r.setEnd(s.firstChild, i + %2); const b = r.getBoundingClientRect();"
                "  return encodeURIComponent([b.left, b.top, b.width, b.height].join(',')); }"
                "  return ''; })()")
                .arg(word)
                .arg(word.size()));
        QStringList parts = box.value_or(QString()).split(',');
        if (parts.size() != 4) return {};
        return {parts[0].toDouble(), parts[1].toDouble(), parts[2].toDouble(), parts[3].toDouble()};
    }

    void mouse(QEvent::Type type, QPointF pos, Qt::MouseButtons buttons) {
        QWidget *target = view.focusProxy() ? view.focusProxy() : &view;
        Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, pos, view.mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &event);
    }

    // Presses the left button at the first point, moves through the others
    // and releases at the last.
    void drag(const std::vector<QPointF> &points) {
        mouse(QEvent::MouseMove, points.front(), Qt::NoButton);
        mouse(QEvent::MouseButtonPress, points.front(), Qt::LeftButton);
        for (size_t i = 1; i < points.size(); i++)
            mouse(QEvent::MouseMove, points[i], Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, points.back(), Qt::NoButton);
    }

    // Waits until a page is drawn with its annotation layer, which takes
    // the drawing tools' mouse input.
    bool drawnOn(int number) {
        return waitFor(
            [&] {
                return bridge.callBool(
                    QStringLiteral(
                        "!!document.querySelector('.page[data-page=\"%1\"] svg.annotLayer')")
                        .arg(number));
            },
            20000);
    }

    int annotationCount() {
        return bridge
            .call(QStringLiteral("encodeURIComponent(document.querySelectorAll("
                                 "'svg.annotLayer g.annot').length)"))
            .value_or(QString())
            .toInt();
    }

    // Waits until the pages show `count` annotations.
    bool shows(int count) {
        return waitFor([&] { return annotationCount() == count; }, 10000);
    }

    // Types text into the text editor once it is open and keeps it (Enter).
    bool typeIntoEditor(const QString &text) {
        if (!waitFor(
                [&] {
                    return bridge.callBool(
                        QStringLiteral("!!document.querySelector('textarea.annotEditor')"));
                },
                10000))
            return false;
        return bridge.call(QStringLiteral(
                               "(() => { const e = document.querySelector('textarea.annotEditor');"
                               "  if (!e) return 'none'; e.value = decodeURIComponent('%1');"
                               "  e.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter' }));"
                               "  return 'ok'; })()")
                               .arg(QString::fromLatin1(QUrl::toPercentEncoding(text)))) ==
               QStringLiteral("ok");
    }

    void choose(const char *action) { bridge.performPageCommand(QLatin1String(action)); }

    // Saves through the page's upload path; the bytes uploaded, or empty.
    std::string save() {
        size_t before = server->uploads().size();
        bridge.call(QStringLiteral("savePDF()"));
        if (!waitFor([&] { return server->uploads().size() > before; }, 20000)) return {};
        return server->uploads().back();
    }
};

TEST_F(ViewerAnnotationTest, ChoosingAToolChecksItAloneAndPanOrEditReturnToBrowsing) {
    const QString path = tmp.filePath(QStringLiteral("tools.pdf"));
    writePdf(path, {QStringLiteral("One"), QStringLiteral("Two")});
    ASSERT_TRUE(open(path));
    const char *const tools[] = {"IBA_onEditAnno", "IBA_onTextBox",   "IBA_onStickyNote",
                                 "IBA_onCallout",  "IBA_onSignature", "IBA_onLine",
                                 "IBA_onArrow",    "IBA_onOval",      "IBA_onRectangle",
                                 "IBA_onInk",      "IBA_onHighLight", "IBA_onUnderline",
                                 "IBA_onSquiggy",  "IBA_onStrikeout", "IBA_onPan"};
    auto checkedTools = [&] {
        QStringList on;
        for (const char *t : tools) {
            bool checked = false;
            bridge.validateMenuItem(QLatin1String(t), true, true, &checked);
            if (checked) on << QLatin1String(t);
        }
        return on;
    };
    auto drawing = [&] {
        return bridge.callBool(QStringLiteral(
            "document.getElementById('viewerElement').classList.contains('drawing')"));
    };
    for (const char *t : tools) {
        SCOPED_TRACE(t);
        choose(t);
        EXPECT_EQ(checkedTools(), QStringList{QLatin1String(t)});
    }
    choose("IBA_onRectangle");
    EXPECT_TRUE(drawing());
    // Pan and Edit take the mouse back from the drawing tools.
    choose("IBA_onPan");
    EXPECT_FALSE(drawing());
    choose("IBA_onOval");
    choose("IBA_onEditAnno");
    EXPECT_FALSE(drawing());
    // Choosing the chosen tool again leaves none chosen.
    choose("IBA_onEditAnno");
    EXPECT_EQ(checkedTools(), QStringList());
    EXPECT_FALSE(bridge.isModified());
}

TEST_F(ViewerAnnotationTest, EachToolIsSavedAsAStandardAnnotation) {
    const QString path = tmp.filePath(QStringLiteral("marked.pdf"));
    writePdf(path, {QStringLiteral("Hello world again"), QStringLiteral("Sale: 50% off today")});
    ASSERT_TRUE(open(path));
    QString spoken;
    PageBridgeCallbacks cb;
    cb.viewerLoaded = [this] { viewerLoaded = true; };
    cb.documentLoaded = [this] { documentsLoaded++; };
    cb.onAnnoUnderMouse = [&spoken](const QString &text) { spoken = text; };
    bridge.setCallbacks(cb);
    ASSERT_TRUE(waitFor([&] { return !wordBox(QStringLiteral("Hello")).isEmpty(); }, 10000));
    EXPECT_FALSE(bridge.isModified());

    // Text markup: the tool is chosen, then the mouse selects a word.
    int count = 0;
    auto markWord = [&](const char *tool, const QString &word) {
        choose(tool);
        QRectF box = wordBox(word);
        ASSERT_FALSE(box.isEmpty()) << word.toStdString();
        const double y = box.center().y();
        // From just inside its first letter to just inside its last.
        drag({{box.left() + 1, y}, {box.center().x(), y}, {box.right() - 1, y}});
        ASSERT_TRUE(shows(++count)) << tool;
    };
    markWord("IBA_onHighLight", QStringLiteral("Hello"));
    EXPECT_TRUE(bridge.isModified());
    markWord("IBA_onUnderline", QStringLiteral("world"));
    markWord("IBA_onSquiggy", QStringLiteral("again"));

    // Shapes and ink by dragging on the first page, below the text.
    auto dragOn = [&](const char *tool, int number,
                      std::vector<std::pair<double, double>> fractions) {
        choose(tool);
        std::vector<QPointF> points;
        for (auto [fx, fy] : fractions) points.push_back(at(number, fx, fy));
        drag(points);
        ASSERT_TRUE(shows(++count)) << tool;
    };
    dragOn("IBA_onLine", 1, {{0.2, 0.25}, {0.35, 0.28}, {0.5, 0.3}});
    dragOn("IBA_onArrow", 1, {{0.2, 0.35}, {0.5, 0.4}});
    // A click that does not move draws nothing (the page takes input in
    // order: the count after the text box below would be one too many).
    choose("IBA_onRectangle");
    drag({at(1, 0.6, 0.4), at(1, 0.6, 0.4)});
    // A text box, a sticky note and a callout: a click (a drag for the
    // callout) opens the editor, Enter keeps the text.
    choose("IBA_onTextBox");
    drag({at(1, 0.6, 0.25)});
    ASSERT_TRUE(typeIntoEditor(QStringLiteral("Boxed words")));
    ASSERT_TRUE(shows(++count));
    choose("IBA_onStickyNote");
    drag({at(1, 0.8, 0.45)});
    ASSERT_TRUE(typeIntoEditor(QStringLiteral("Read chapter 2 \u00e9")));
    ASSERT_TRUE(shows(++count));
    choose("IBA_onCallout");
    drag({at(1, 0.3, 0.4), at(1, 0.5, 0.45)});
    ASSERT_TRUE(typeIntoEditor(QStringLiteral("Look here")));
    ASSERT_TRUE(shows(++count));

    // The note's text is reported under the mouse, for reading it aloud.
    mouse(QEvent::MouseMove, at(1, 0.81, 0.46), Qt::NoButton);
    EXPECT_TRUE(waitFor([&] { return spoken == QStringLiteral("Read chapter 2 \u00e9"); }, 10000))
        << spoken.toStdString();

    // The second page: strike-out, oval, rectangle and ink.
    bridge.call(QStringLiteral("lastPage()"));
    ASSERT_TRUE(waitFor([&] { return !wordBox(QStringLiteral("today")).isEmpty(); }, 10000));
    ASSERT_TRUE(waitFor([&] { return std::abs(pageBox(2).top()) < 50; }, 10000));
    markWord("IBA_onStrikeout", QStringLiteral("today"));
    dragOn("IBA_onOval", 2, {{0.2, 0.2}, {0.4, 0.3}});
    dragOn("IBA_onRectangle", 2, {{0.5, 0.2}, {0.7, 0.3}});
    dragOn("IBA_onInk", 2, {{0.2, 0.4}, {0.25, 0.45}, {0.3, 0.42}, {0.35, 0.48}});

    const std::string bytes = save();
    ASSERT_FALSE(bytes.empty());
    // Saved, but only the reader knows the save landed: still modified until
    // it says so.
    EXPECT_TRUE(bridge.isModified());
    bridge.call(QStringLiteral("documentSaved()"));
    EXPECT_FALSE(bridge.isModified());

    const QString saved = tmp.filePath(QStringLiteral("saved.pdf"));
    {
        QFile f(saved);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), qint64(bytes.size()));
    }
    const std::vector<std::pair<int, std::string>> words = {
        {1, "Hello"}, {1, "world"}, {1, "again"}, {2, "today"}};
    SavedDoc doc = readSaved(saved, words);
    ASSERT_TRUE(doc.opened);
    ASSERT_EQ(doc.words.size(), words.size());

    // The page's size in points, for the shapes given as fractions of it.
    const double width = 595.0, height = 842.0;  // QPdfWriter's default A4
    struct Expected {
        int page;
        PopplerAnnotType type;
        const char *contents;
        const char *word;       // markup: the word it covers
        double x1, y1, x2, y2;  // otherwise: fractions of the page, y from the top
        double slack;           // in points
    };
    const Expected expected[] = {
        {1, POPPLER_ANNOT_HIGHLIGHT, "Hello", "Hello", 0, 0, 0, 0, 3},
        {1, POPPLER_ANNOT_UNDERLINE, "world", "world", 0, 0, 0, 0, 3},
        {1, POPPLER_ANNOT_SQUIGGLY, "again", "again", 0, 0, 0, 0, 3},
        {1, POPPLER_ANNOT_LINE, "", nullptr, 0.2, 0.3, 0.5, 0.25, 6},
        {1, POPPLER_ANNOT_LINE, "", nullptr, 0.2, 0.4, 0.5, 0.35, 16},
        {1, POPPLER_ANNOT_FREE_TEXT, "Boxed words", nullptr, 0.6, -1, -1, 0.25, 2},
        {1, POPPLER_ANNOT_TEXT, "Read chapter 2 \u00e9", nullptr, 0.8, -1, -1, 0.45, 2},
        {1, POPPLER_ANNOT_FREE_TEXT, "Look here", nullptr, 0.3, -1, -1, 0.4, 4},
        {2, POPPLER_ANNOT_STRIKE_OUT, "today", "today", 0, 0, 0, 0, 3},
        {2, POPPLER_ANNOT_CIRCLE, "", nullptr, 0.2, 0.3, 0.4, 0.2, 2},
        {2, POPPLER_ANNOT_SQUARE, "", nullptr, 0.5, 0.3, 0.7, 0.2, 2},
        {2, POPPLER_ANNOT_INK, "", nullptr, 0.2, 0.48, 0.35, 0.4, 6},
    };
    ASSERT_EQ(doc.annots.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); i++) {
        const Expected &e = expected[i];
        const SavedAnnot &a = doc.annots[i];
        SCOPED_TRACE(testing::Message() << "annotation " << i << " " << e.contents);
        EXPECT_EQ(a.page, e.page);
        EXPECT_EQ(a.type, e.type);
        EXPECT_EQ(a.contents, e.contents);
        if (e.word) {
            // One quadrilateral over the word poppler finds there.
            const PopplerRectangle w = doc.words[{e.page, e.word}];
            ASSERT_EQ(a.quads.size(), 1u);
            EXPECT_NEAR(a.quads[0].x1, w.x1, e.slack);
            EXPECT_NEAR(a.quads[0].x2, w.x2, e.slack);
            EXPECT_LE(a.quads[0].y1, w.y1 + e.slack);
            EXPECT_GE(a.quads[0].y2, w.y2 - e.slack);
            EXPECT_LT(a.quads[0].y2 - a.quads[0].y1, 2 * (w.y2 - w.y1) + e.slack);
            continue;
        }
        // The corners given (a negative fraction: not checked), y upwards.
        if (e.x1 >= 0) {
            EXPECT_NEAR(a.area.x1, e.x1 * width, e.slack);
        }
        if (e.y1 >= 0) {
            EXPECT_NEAR(a.area.y1, (1 - e.y1) * height, e.slack);
        }
        if (e.x2 >= 0) {
            EXPECT_NEAR(a.area.x2, e.x2 * width, e.slack);
        }
        if (e.y2 >= 0) {
            EXPECT_NEAR(a.area.y2, (1 - e.y2) * height, e.slack);
        }
    }
    // The arrow's end and the callout's form are written as other viewers
    // read them.
    EXPECT_NE(bytes.find("/OpenArrow"), std::string::npos);
    EXPECT_NE(bytes.find("/FreeTextCallout"), std::string::npos);
}

TEST_F(ViewerAnnotationTest, AnnotationsThatCannotBeWrittenAreNeverHandedOver) {
    const QString path = tmp.filePath(QStringLiteral("kept.pdf"));
    writePdf(path, {QStringLiteral("Keep this"), QStringLiteral("Page two")});
    ASSERT_TRUE(open(path));
    // Nothing marked: the document goes over as it was loaded.
    std::string plain = save();
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain.substr(0, 5), "%PDF-");
    // The writer breaks down: the user is told and nothing is uploaded.
    bridge.call(QStringLiteral("(window.PDFLib = undefined, '')"));
    ASSERT_TRUE(drawnOn(1));
    choose("IBA_onRectangle");
    drag({at(1, 0.2, 0.3), at(1, 0.4, 0.4)});
    ASSERT_TRUE(shows(1));
    const size_t before = server->uploads().size();
    bridge.call(QStringLiteral("savePDF()"));
    ASSERT_TRUE(
        waitFor([&] { return console.filter(QStringLiteral("alert: ")).size() == 1; }, 10000));
    EXPECT_TRUE(
        console.filter(QStringLiteral("alert: ")).front().contains(QStringLiteral("annotations")));
    EXPECT_EQ(server->uploads().size(), before);
    EXPECT_TRUE(bridge.isModified());
}

TEST_F(ViewerAnnotationTest, EditingMovesResizesRewordsAndDeletesAndASignatureIsPlacedAgain) {
    const QString path = tmp.filePath(QStringLiteral("edit.pdf"));
    writePdf(path, {QStringLiteral("Edit me"), QStringLiteral("Second page")});
    ASSERT_TRUE(open(path));
    ASSERT_TRUE(drawnOn(1));
    choose("IBA_onRectangle");
    drag({at(1, 0.2, 0.2), at(1, 0.4, 0.3)});
    ASSERT_TRUE(shows(1));
    choose("IBA_onTextBox");
    drag({at(1, 0.6, 0.3)});
    ASSERT_TRUE(typeIntoEditor(QStringLiteral("Old words")));
    ASSERT_TRUE(shows(2));
    choose("IBA_onStickyNote");
    drag({at(1, 0.8, 0.1)});
    ASSERT_TRUE(typeIntoEditor(QStringLiteral("Gone soon")));
    ASSERT_TRUE(shows(3));
    // The signature: drawn once, then placed by a click.
    choose("IBA_onSignature");
    drag({at(1, 0.1, 0.4), at(1, 0.15, 0.43), at(1, 0.2, 0.4)});
    ASSERT_TRUE(shows(4));
    drag({at(1, 0.5, 0.4)});
    ASSERT_TRUE(shows(5));
    bridge.call(QStringLiteral("documentSaved()"));  // nothing pending: stays modified
    EXPECT_TRUE(bridge.isModified());

    // The view box of the n-th annotation drawn (x, y, width, height).
    auto drawn = [&](int n) {
        return bridge
            .call(QStringLiteral("(() => { const b = document.querySelectorAll('svg.annotLayer "
                                 "g.annot')[%1].getBBox(); return encodeURIComponent([b.x, b.y, "
                                 "b.width, b.height].map(Math.round).join(',')); })()")
                      .arg(n))
            .value_or(QString());
    };
    choose("IBA_onEditAnno");
    // Move the rectangle by a twentieth of the page each way, then pull its
    // lower right corner out by as much.
    const QString before = drawn(0);
    drag({at(1, 0.3, 0.25), at(1, 0.32, 0.27), at(1, 0.35, 0.3)});
    ASSERT_TRUE(waitFor([&] { return drawn(0) != before; }, 10000));
    const QString moved = drawn(0);
    drag({at(1, 0.45, 0.35), at(1, 0.5, 0.4)});
    ASSERT_TRUE(waitFor([&] { return drawn(0) != moved; }, 10000));
    // A double click on the text box gives its words to change.
    const QPointF box = at(1, 0.62, 0.31);
    mouse(QEvent::MouseButtonPress, box, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, box, Qt::NoButton);
    mouse(QEvent::MouseButtonDblClick, box, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, box, Qt::NoButton);
    ASSERT_TRUE(typeIntoEditor(QStringLiteral("New words")));
    // The note is selected and deleted with the Delete key.
    drag({at(1, 0.81, 0.11)});
    ASSERT_TRUE(waitFor(
        [&] {
            return bridge.callBool(QStringLiteral("!!document.querySelector('rect.selection')"));
        },
        10000));
    QWidget *target = view.focusProxy() ? view.focusProxy() : &view;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
    ASSERT_TRUE(shows(4));

    const std::string bytes = save();
    ASSERT_FALSE(bytes.empty());
    const QString saved = tmp.filePath(QStringLiteral("edited.pdf"));
    {
        QFile f(saved);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), qint64(bytes.size()));
    }
    SavedDoc doc = readSaved(saved, {});
    ASSERT_TRUE(doc.opened);
    ASSERT_EQ(doc.annots.size(), 4u);
    const double width = 595.0, height = 842.0;
    const SavedAnnot &square = doc.annots[0];
    EXPECT_EQ(square.type, POPPLER_ANNOT_SQUARE);
    EXPECT_NEAR(square.area.x1, 0.25 * width, 3);
    EXPECT_NEAR(square.area.x2, 0.5 * width, 3);
    EXPECT_NEAR(square.area.y1, (1 - 0.4) * height, 3);
    EXPECT_NEAR(square.area.y2, (1 - 0.25) * height, 3);
    EXPECT_EQ(doc.annots[1].type, POPPLER_ANNOT_FREE_TEXT);
    EXPECT_EQ(doc.annots[1].contents, "New words");
    // The placed signature is the drawn one, moved to the click.
    const SavedAnnot &drawnInk = doc.annots[2];
    const SavedAnnot &placed = doc.annots[3];
    EXPECT_EQ(drawnInk.type, POPPLER_ANNOT_INK);
    EXPECT_EQ(placed.type, POPPLER_ANNOT_INK);
    EXPECT_NEAR(placed.area.x2 - placed.area.x1, drawnInk.area.x2 - drawnInk.area.x1, 0.5);
    EXPECT_NEAR(placed.area.y2 - placed.area.y1, drawnInk.area.y2 - drawnInk.area.y1, 0.5);
    EXPECT_NEAR(placed.area.x1 - drawnInk.area.x1, 0.4 * width, 3);
}

TEST_F(ViewerAnnotationTest, TheDocumentsOwnAnnotationsAreEditedInPlace) {
    // A document with annotations of its own: made here and saved.
    const QString path = tmp.filePath(QStringLiteral("own.pdf"));
    writePdf(path, {QStringLiteral("Own annotations"), QStringLiteral("Second page")});
    ASSERT_TRUE(open(path));
    ASSERT_TRUE(drawnOn(1));
    choose("IBA_onRectangle");
    drag({at(1, 0.2, 0.2), at(1, 0.4, 0.3)});
    ASSERT_TRUE(shows(1));
    choose("IBA_onTextBox");
    drag({at(1, 0.6, 0.3)});
    ASSERT_TRUE(typeIntoEditor(QStringLiteral("Old words")));
    choose("IBA_onStickyNote");
    drag({at(1, 0.8, 0.1)});
    ASSERT_TRUE(typeIntoEditor(QStringLiteral("Gone soon")));
    ASSERT_TRUE(shows(3));
    const std::string first = save();
    ASSERT_FALSE(first.empty());
    const QString withOwn = tmp.filePath(QStringLiteral("with-own.pdf"));
    {
        QFile f(withOwn);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(first.data(), qint64(first.size()));
    }
    const SavedDoc before = readSaved(withOwn, {});
    ASSERT_EQ(before.annots.size(), 3u);
    ASSERT_TRUE(open(withOwn));
    ASSERT_TRUE(drawnOn(1));
    EXPECT_EQ(annotationCount(), 0);  // the document draws them itself
    EXPECT_FALSE(bridge.isModified());

    choose("IBA_onEditAnno");
    // Move the rectangle by a twentieth of the page each way.
    drag({at(1, 0.3, 0.2), at(1, 0.32, 0.22), at(1, 0.35, 0.25)});
    ASSERT_TRUE(waitFor([&] { return bridge.isModified(); }, 10000));
    // New words for the text box (a double click).
    const QPointF box = at(1, 0.62, 0.31);
    mouse(QEvent::MouseButtonPress, box, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, box, Qt::NoButton);
    mouse(QEvent::MouseButtonDblClick, box, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, box, Qt::NoButton);
    ASSERT_TRUE(typeIntoEditor(QStringLiteral("New words")));
    // The note: selected, then Delete.
    drag({at(1, 0.81, 0.11)});
    ASSERT_TRUE(waitFor(
        [&] {
            return bridge.callBool(QStringLiteral("!!document.querySelector('rect.selection')"));
        },
        10000));
    // The key reaches the page by another way than the scripts the test
    // runs there, and the selection also goes while the page is drawn
    // again after the text box's edit: the save waits until the page has
    // seen the key (its own handler, added first, has then run).
    bridge.call(
        QStringLiteral("(window.deleteSeen = false, window.addEventListener('keydown', "
                       "(ev) => { if (ev.key === 'Delete') window.deleteSeen = true; }), "
                       "'')"));
    QWidget *target = view.focusProxy() ? view.focusProxy() : &view;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &release);
    ASSERT_TRUE(
        waitFor([&] { return bridge.callBool(QStringLiteral("window.deleteSeen")); }, 10000));
    ASSERT_TRUE(waitFor(
        [&] {
            return !bridge.callBool(QStringLiteral("!!document.querySelector('rect.selection')"));
        },
        10000));

    const std::string bytes = save();
    ASSERT_FALSE(bytes.empty());
    const QString saved = tmp.filePath(QStringLiteral("own-edited.pdf"));
    {
        QFile f(saved);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), qint64(bytes.size()));
    }
    SavedDoc doc = readSaved(saved, {});
    ASSERT_TRUE(doc.opened);
    ASSERT_EQ(doc.annots.size(), 2u);
    const double width = 595.0, height = 842.0;
    const SavedAnnot &square = doc.annots[0];
    EXPECT_EQ(square.type, POPPLER_ANNOT_SQUARE);
    EXPECT_NEAR(square.area.x1, 0.25 * width, 3);
    EXPECT_NEAR(square.area.x2, 0.45 * width, 3);
    EXPECT_NEAR(square.area.y1, (1 - 0.35) * height, 3);
    EXPECT_NEAR(square.area.y2, (1 - 0.25) * height, 3);
    EXPECT_EQ(doc.annots[1].type, POPPLER_ANNOT_FREE_TEXT);
    EXPECT_EQ(doc.annots[1].contents, "New words");
    // The same annotations, edited, not new ones: each keeps the name it
    // was first saved with.
    EXPECT_FALSE(square.name.empty());
    EXPECT_EQ(square.name, before.annots[0].name);
    EXPECT_EQ(doc.annots[1].name, before.annots[1].name);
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
