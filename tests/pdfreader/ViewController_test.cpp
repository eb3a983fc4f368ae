// Tests of pdfreader/ViewController.cpp without a web view (a fake page
// answers the scripts): launch arguments, the window title, the document
// states, saving through an upload (round trip, Save As, failures that
// keep the old file), the unsaved-changes question and its completions,
// printing without a printer, the annotation read-aloud and drops. Qt's
// offscreen platform; the alerts and panels answer from scripts.
#include "pdfreader/ViewController.h"
#include "pdfreader/PdfHttpServer.h"
#include "pdfreader/ReaderLink.h"
#include "pdfreader/ReaderWindow.h"
#include "tests/pdfreader/ReaderTestSupport.h"
#include "tests/pdfreader/TinyPdf.h"
#include "tests/support/TestChild.h"

#include "MapCommon/LocStr.h"
#include "MapCommon/msgbox/MsgBoxScript.h"
#include "platform/PlatKeyFile.h"
#include "platform/RunLoop.h"
#include "platform/qt/PlatQtLoop.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestPorts.h"
#include "ui/logic/FilePanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace {

TEST(ViewControllerArgs, ReadsTheFileAndUrlOptions) {
    struct Case {
        QStringList args;
        bool openFile;
        QString path;
        bool openUrl;
        QString url;
    } cases[] = {
        {{}, false, "", false, ""},
        {{"-f", "/d/a.pdf"}, true, "/d/a.pdf", false, ""},
        {{"-F", "/d/a.pdf"}, true, "/d/a.pdf", false, ""},
        {{"-f"}, true, "", false, ""},
        {{"-f", "-u", "http://x"}, true, "", true, "http://x"},
        {{"-U", "http://x", "-f", "/b.pdf"}, true, "/b.pdf", true, "http://x"},
        {{"-u", "-f"}, true, "", true, ""},
        {{"/loose.pdf", "-x", "y"}, false, "", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        ViewerLaunchArgs a = ViewController_ParseArgs(c.args);
        EXPECT_EQ(a.openFile, c.openFile);
        EXPECT_EQ(a.openFilePath, c.path);
        EXPECT_EQ(a.openUrl, c.openUrl);
        EXPECT_EQ(a.openUrlText, c.url);
    }
}

TEST(ViewControllerTitle, NamesTheDocument) {
    struct Case {
        QString path;
        QString title;
    } cases[] = {
        {"/d/report.pdf", "Tavix PDF - [report.pdf]"},
        {"/d/report.PDF", "Tavix PDF - [report.PDF]"},
        {"/d/a", "Tavix PDF - [a.pdf]"},
        {"/d/notes.txt", "Tavix PDF - [notes.txt.pdf]"},
        {"/d/.pdf", "Tavix PDF - [.pdf.pdf]"},
        {"/d/", "Tavix PDF - [.pdf]"},
        // No document: the program's name alone, no empty brackets.
        {"", "Tavix PDF"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ViewController_TitleFor(c.path), c.title) << c.path.toStdString();
}

TEST(ReaderWindowPlace, HeldToTheScreensFreeAreaWithItsFrame) {
    const QMargins frame(4, 30, 4, 4);
    const QSize wanted(1000, 800);
    struct Case {
        const char *name;
        QRect area;
        QRect inner;
    } cases[] = {
        // Room enough: the wanted size, framed and centred.
        {"large screen", QRect(0, 0, 1920, 1200), QRect(460, 213, 1000, 800)},
        // 800 high with a panel at the top: the height gives way, the frame
        // stays below the panel and above the bottom.
        {"short screen", QRect(0, 24, 1280, 776), QRect(140, 54, 1000, 742)},
        {"small screen", QRect(0, 0, 800, 600), QRect(4, 30, 792, 566)},
        // A second screen to the right, and one that starts left of zero.
        {"screen to the right", QRect(1920, 0, 1024, 768), QRect(1932, 30, 1000, 734)},
        {"screen to the left", QRect(-1280, 0, 1280, 1024), QRect(-1139, 125, 1000, 800)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QRect inner = ReaderWindow_PlaceIn(c.area, frame, wanted);
        EXPECT_EQ(inner, c.inner);
        EXPECT_TRUE(c.area.contains(inner.marginsAdded(frame)));
    }
}

TEST(ReaderWindowPlace, TheWindowLiesOnItsScreen) {
    ViewControllerOptions options;
    options.withWebView = false;
    options.withServer = false;
    options.withLink = false;
    ReaderWindow window(new ViewController(ViewerLaunchArgs(), options));
    QScreen *screen = window.screen();
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->availableGeometry().contains(window.geometry()))
        << window.geometry().width() << "x" << window.geometry().height() << " on "
        << screen->availableGeometry().width() << "x" << screen->availableGeometry().height();
    // Without a document the title is the program's name.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tavix PDF"));
}

// Shown low on the screen, as a frame larger than the one estimated before
// showing leaves it, the window is moved until its whole frame is on the
// screen.
TEST(ReaderWindowPlace, TheShownFrameIsKeptOnTheScreen) {
    ViewControllerOptions options;
    options.withWebView = false;
    options.withServer = false;
    options.withLink = false;
    ReaderWindow window(new ViewController(ViewerLaunchArgs(), options));
    QScreen *screen = window.screen();
    ASSERT_NE(screen, nullptr);
    const QRect area = screen->availableGeometry();
    window.move(window.x(), area.bottom() + 1 - window.height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_NE(window.frameGeometry(), window.geometry()) << "the platform draws no frame";
    QTest::qWaitFor([&] { return area.contains(window.frameGeometry()); }, 5000);
    EXPECT_TRUE(area.contains(window.frameGeometry()))
        << window.frameGeometry().y() << "+" << window.frameGeometry().height() << " in "
        << area.y() << "+" << area.height();
}

// Without its string tables (a reader started outside an installation)
// the menus read in English, as the shipped table has them, rather than
// showing their keys.
TEST(ReaderWindowMenus, EnglishWithoutTheStringTables) {
    PlatKeyFileEntries shipped;
    ASSERT_EQ(0, PlatKeyFile_Read(TAVIX_STRINGS_DIR "/Localizable.strings", &shipped, nullptr));
    TestEnvironment env({"TAVIX_RESOURCES"});
    char empty[] = "/tmp/tavix-nostrings-XXXXXX";
    ASSERT_NE(mkdtemp(empty), nullptr);
    setenv("TAVIX_RESOURCES", empty, 1);
    LocStr_Reset();
    {
        ViewControllerOptions options;
        options.withWebView = false;
        options.withServer = false;
        options.withLink = false;
        ReaderWindow window(new ViewController(ViewerLaunchArgs(), options));
        int nItems = 0;
        for (QAction *menu : window.menuBar()->actions()) {
            EXPECT_EQ(0, shipped.count(menu->text().toStdString()))
                << "a key as a menu's title: " << menu->text().toStdString();
            for (QAction *item : menu->menu()->actions()) {
                if (item->isSeparator()) continue;
                ++nItems;
                EXPECT_EQ(0, shipped.count(item->text().toStdString()))
                    << "a key as an item: " << item->text().toStdString();
            }
        }
        EXPECT_GT(nItems, 30);
        EXPECT_EQ(window.menuBar()->actions().at(0)->text().toStdString(), shipped["PDFMenuFile"]);
    }
    rmdir(empty);
    LocStr_Reset();
}

class ViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pdfvc-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        docPath = root + "/doc.pdf";
        TestWriteFile(docPath, "OLD");
        upload = root + "/upload.pdf";
        TestWriteFile(upload, TinyPdf("edited"));
        ViewControllerOptions options;
        options.withWebView = false;
        options.withServer = false;
        options.withLink = false;
        options.startupDelay = 0;
        controller.reset(new ViewController(ViewerLaunchArgs(), options));
        controller->setScriptRunner([this](const QString &s) { return page(s); });
        QObject::connect(controller.get(), &ViewController::alertShown,
                         [this](const QString &t) { alerts.push_back(t); });
        MsgBoxScript_Install(nullptr, 0, -1);
        FilePanel_InstallScript(QStringList());
    }
    void TearDown() override {
        controller.reset();
        MsgBoxScript_Remove();
        FilePanel_RemoveScript();
        std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    // The page reports the document it was asked to open as loaded.
    void openDocument(const std::string &path) {
        controller->openPDFFromPathName(QString::fromStdString(path));
        controller->viewerDidLoadDoc();
        ASSERT_EQ(controller->curDocPath(), QString::fromStdString(path));
    }
    void answerAlerts(std::initializer_list<int> buttons) {
        std::vector<MsgBoxScriptAnswer> answers;
        for (int b : buttons) answers.push_back({b, nullptr});
        MsgBoxScript_Install(answers.data(), int(answers.size()), -1);
    }

    std::string root, docPath, upload;
    FakePage page;
    std::vector<QString> alerts;
    std::unique_ptr<ViewController> controller;
};

TEST_F(ViewControllerTest, DocumentStatesFollowThePage) {
    EXPECT_FALSE(controller->hasDocument());
    controller->openPDFFromPathName(QString());
    EXPECT_EQ(controller->loadingDocPath(), QString());
    openDocument(docPath);
    // Opening another: nothing counts as open until it has loaded.
    QString other = QString::fromStdString(root + "/other.pdf");
    controller->openPDFFromPathName(other);
    EXPECT_EQ(controller->loadingDocPath(), other);
    EXPECT_FALSE(controller->hasDocument());
    controller->viewerDidLoadDoc();
    EXPECT_EQ(controller->curDocPath(), other);
    EXPECT_EQ(controller->loadingDocPath(), QString());
    EXPECT_EQ(controller->window()->windowTitle(), QStringLiteral("Tavix PDF - [other.pdf]"));
    // A URL is accepted and changes nothing.
    controller->openPDFFromURL(QStringLiteral("https://example.org/x.pdf"));
    EXPECT_EQ(controller->curDocPath(), other);
}

TEST_F(ViewControllerTest, SaveRoundTripAndSaveAs) {
    openDocument(docPath);
    // Save: the page is asked for the bytes, the upload replaces the file.
    controller->savePDF();
    EXPECT_EQ(page.scripts.back(), QStringLiteral("savePDF();"));
    EXPECT_EQ(controller->savingDocPath(), QString::fromStdString(docPath));
    controller->fileUploaded(QString::fromStdString(upload));
    EXPECT_EQ(TestReadFile(docPath), TinyPdf("edited"));
    EXPECT_EQ(controller->savingDocPath(), QString());
    EXPECT_TRUE(alerts.empty());
    // The page is told its changes are stored, so that it stops reporting
    // the document modified.
    EXPECT_EQ(
        std::count(page.scripts.begin(), page.scripts.end(), QStringLiteral("documentSaved();")),
        1);

    // Save As to a new path: the new file becomes the document, the old
    // one stays as it was.
    std::string copy = root + "/copy.pdf";
    TestWriteFile(upload, TinyPdf("second"));
    FilePanel_InstallScript(QStringList{QString::fromStdString(copy)});
    controller->savePDFWithUI();
    ASSERT_EQ(FilePanel_Asked().size(), 1u);
    EXPECT_EQ(FilePanel_Asked()[0].proposedName, QStringLiteral("doc.pdf"));
    controller->fileUploaded(QString::fromStdString(upload));
    EXPECT_EQ(TestReadFile(copy), TinyPdf("second"));
    EXPECT_EQ(TestReadFile(docPath), TinyPdf("edited"));
    EXPECT_EQ(controller->curDocPath(), QString::fromStdString(copy));
    EXPECT_EQ(controller->window()->windowTitle(), QStringLiteral("Tavix PDF - [copy.pdf]"));
}

TEST_F(ViewControllerTest, FailedSavesKeepTheOldFileAndSayso) {
    openDocument(docPath);
    std::string garbage = root + "/garbage.pdf";
    TestWriteFile(garbage, "<html>not a document</html>");
    struct Case {
        const char *what;
        std::string target;    // save path
        std::string uploaded;  // the upload's path ("" for none)
    } cases[] = {
        {"target folder missing", root + "/none/doc.pdf", upload},
        {"upload is no PDF", docPath, garbage},
        {"no upload", docPath, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        alerts.clear();
        controller->savePDFToPathName(QString::fromStdString(c.target));
        page.scripts.clear();
        controller->fileUploaded(QString::fromStdString(c.uploaded));
        EXPECT_EQ(TestReadFile(docPath), "OLD");
        // The page keeps its changes marked unsaved.
        EXPECT_EQ(std::count(page.scripts.begin(), page.scripts.end(),
                             QStringLiteral("documentSaved();")),
                  0);
        EXPECT_EQ(controller->curDocPath(), QString::fromStdString(docPath));
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0], QStringLiteral("Save3"));
    }
}

TEST_F(ViewControllerTest, UnsavedQuestionDecidesWhetherToGoOn) {
    openDocument(docPath);
    const QString modified = QStringLiteral("await isModifiedAsync()");
    struct Case {
        const char *what;
        QString answer;  // the page's answer ("" none)
        int button;      // -2: no question expected
        bool goOn;
    } cases[] = {
        {"unchanged", "false", -2, true},
        {"page silent", "", -2, true},
        {"changed, drop the changes", "TRUE", 2, true},
        {"changed, cancel", "true", 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        page.answers.clear();
        if (!c.answer.isEmpty()) page.answers[modified] = c.answer;
        answerAlerts({c.button});
        EXPECT_EQ(controller->checkUnsavedChanges(), c.goOn);
        std::vector<MsgBoxAsked> asked = MsgBoxScript_Asked();
        ASSERT_EQ(asked.size(), c.button == -2 ? 0u : 1u);
        if (!asked.empty()) {
            EXPECT_EQ(asked[0].message, "Save1");
            ASSERT_EQ(asked[0].buttons.size(), 3u);
            EXPECT_EQ(asked[0].buttons[2], "DontSave");
        }
    }
}

TEST_F(ViewControllerTest, SavingFromTheQuestionCompletesOnceTheUploadIsIn) {
    openDocument(docPath);
    page.answers[QStringLiteral("await isModifiedAsync()")] = QStringLiteral("true");
    struct Case {
        const char *what;
        std::string uploaded;
        bool result;
    } cases[] = {
        {"saved", upload, true},
        {"save failed", root + "/missing.pdf", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        answerAlerts({0});
        std::vector<bool> results;
        EXPECT_FALSE(controller->checkUnsavedChanges([&](bool ok) { results.push_back(ok); }));
        // The save starts shortly after the question.
        page.scripts.clear();
        ASSERT_TRUE(waitFor([&] { return !page.scripts.empty(); }));
        EXPECT_EQ(page.scripts.back(), QStringLiteral("savePDF();"));
        EXPECT_TRUE(results.empty());
        controller->fileUploaded(QString::fromStdString(c.uploaded));
        ASSERT_TRUE(waitFor([&] { return !results.empty(); }));
        EXPECT_EQ(results, std::vector<bool>{c.result});
    }
    EXPECT_EQ(TestReadFile(docPath), TinyPdf("edited"));
}

TEST_F(ViewControllerTest, QuittingAsksOnlyForUnsavedChanges) {
    openDocument(docPath);
    page.answers[QStringLiteral("await isModifiedAsync()")] = QStringLiteral("true");
    answerAlerts({1});
    EXPECT_FALSE(controller->windowShouldClose());
    EXPECT_FALSE(controller->quitRegardless());
    answerAlerts({2});
    EXPECT_TRUE(controller->applicationShouldTerminate());
    page.answers.clear();
    EXPECT_TRUE(controller->windowShouldClose());
    EXPECT_TRUE(controller->quitRegardless());
    // Cleared once: no further question.
    page.answers[QStringLiteral("await isModifiedAsync()")] = QStringLiteral("true");
    answerAlerts({});
    EXPECT_TRUE(controller->applicationShouldTerminate());
    EXPECT_TRUE(MsgBoxScript_Asked().empty());
}

// With no document there is nothing to lose: quitting asks neither the user
// nor the page, which may not be up yet and would keep the reader waiting
// for its answer.
TEST_F(ViewControllerTest, QuittingWithoutADocumentAsksNothing) {
    page.answers[QStringLiteral("await isModifiedAsync()")] = QStringLiteral("true");
    answerAlerts({});
    EXPECT_TRUE(controller->applicationShouldTerminate());
    EXPECT_TRUE(controller->windowShouldClose());
    EXPECT_TRUE(MsgBoxScript_Asked().empty());
    for (const QString &script : page.scripts)
        EXPECT_FALSE(script.contains(QStringLiteral("isModifiedAsync"))) << script.toStdString();
}

// Started to open a document ("-f" without one), the reader shows its open
// panel once its page is up; an open asked for before that (the main
// program's Open PDF pressed again) stands for it: one panel, not two.
TEST_F(ViewControllerTest, AnOpenAskedBeforeThePageIsUpIsTheOnlyPanel) {
    ViewerLaunchArgs args;
    args.openFile = true;
    ViewControllerOptions options;
    options.withWebView = false;
    options.withServer = false;
    options.withLink = false;
    options.startupDelay = 0;
    for (bool askedFirst : {false, true}) {
        SCOPED_TRACE(askedFirst ? "asked before the page" : "the launch alone");
        ViewController launched(args, options);
        launched.setScriptRunner([this](const QString &s) { return page(s); });
        FilePanel_InstallScript(QStringList());
        if (askedFirst) launched.openPDFWithUI();
        launched.viewerPageLoaded();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(FilePanel_Asked().size(), 1u);
    }
}

TEST_F(ViewControllerTest, PrintingNeedsPermissionAReadableUploadAndAPrinter) {
    controller->printPDF();  // no document: nothing
    EXPECT_TRUE(page.scripts.empty());
    openDocument(docPath);
    controller->printPDF();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], QStringLiteral("Print2"));

    page.answers[QStringLiteral("await isPrintPermittedAsync()")] = QStringLiteral("True");
    controller->printPDF();
    EXPECT_EQ(page.scripts.back(), QStringLiteral("printPDF();"));
    EXPECT_EQ(controller->savingDocPath(), QString());
    // The upload that follows is printed, never saved over the document.
    std::string garbage = root + "/garbage.pdf";
    TestWriteFile(garbage, "<html/>");
    alerts.clear();
    controller->fileUploaded(QString::fromStdString(garbage));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], QStringLiteral("Print1"));
    EXPECT_EQ(TestReadFile(docPath), "OLD");
    // A readable document with no printer to take it: said so plainly.
    alerts.clear();
    controller->fileUploaded(QString::fromStdString(upload));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], QStringLiteral("PrintNoPrinter"));
    EXPECT_EQ(TestReadFile(docPath), "OLD");
}

TEST_F(ViewControllerTest, AnnotationTextIsShownThenSpokenAndStopped) {
    ViewControllerOptions options;
    options.withWebView = false;
    options.withServer = false;
    options.startupDelay = 0;
    controller.reset(new ViewController(ViewerLaunchArgs(), options));  // with the link
    controller->setScriptRunner([this](const QString &s) { return page(s); });
    ASSERT_TRUE(waitFor([] { return pdfreader::ZRBN_IsUp(); }));
    FakeMainProgram main;
    ASSERT_TRUE(main.ok());
    controller->resize(600, 400);
    controller->show();

    page.answers[QStringLiteral("getAnnotationTextUnderMouse();")] = QStringLiteral("A note");
    controller->onAnnoUnderMouseChanged(QStringLiteral("A note"));
    ASSERT_TRUE(waitFor([&] { return controller->annoOverlayShown(); }));
    ASSERT_TRUE(waitFor([&] { return !main.received.empty(); }));
    EXPECT_EQ(main.received[0].id, ZRBN_MSG_SPEAK);
    EXPECT_EQ(main.received[0].bytes, "A note");
    // Moving off the annotation hides the text and stops the speech.
    controller->onAnnoUnderMouseChanged(QString());
    EXPECT_FALSE(controller->annoOverlayShown());
    ASSERT_TRUE(waitFor([&] { return main.received.size() >= 2; }));
    EXPECT_EQ(main.received[1].id, ZRBN_MSG_STOP_SPEAK);

    // Moving off before the text shows: nothing is shown or posted.
    page.scripts.clear();
    controller->onAnnoUnderMouseChanged(QStringLiteral("A note"));
    controller->onAnnoUnderMouseChanged(QString());
    controller->openPDFFromPathName(QString::fromStdString(docPath));
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->annoOverlayShown());
    controller.reset();  // ends the link, which posts its last message
    ASSERT_TRUE(waitFor([&] { return main.received.size() >= 3; }));
    EXPECT_EQ(main.received[2].id, ZRBN_MSG_UNINSTALL);
    EXPECT_TRUE(page.scripts.empty());
}

TEST_F(ViewControllerTest, DropsOpenTheFirstPdf) {
    auto file = [](const std::string &p) { return QUrl::fromLocalFile(QString::fromStdString(p)); };
    std::string text = root + "/notes.txt";
    std::string second = root + "/second.PDF";
    struct Case {
        const char *what;
        QList<QUrl> urls;
        bool accepted;
    } cases[] = {
        {"a text file", {file(text)}, false},
        {"a web address", {QUrl(QStringLiteral("https://example.org/a.pdf"))}, false},
        {"nothing", {}, false},
        {"a pdf", {file(docPath)}, true},
        {"text first, then a pdf", {file(text), file(second)}, true},
    };
    for (const Case &c : cases) EXPECT_EQ(controller->acceptsDrop(c.urls), c.accepted) << c.what;
    EXPECT_TRUE(controller->performDrop({file(text), file(second), file(docPath)}));
    EXPECT_EQ(controller->loadingDocPath(), QString::fromStdString(second));
    EXPECT_FALSE(controller->performDrop({file(text)}));
}

// Without its viewer page the window says so, naming where the page was
// looked for, instead of staying blank.
TEST(ViewControllerViewerPage, AMissingPageIsSaidInTheWindow) {
    char folder[] = "/tmp/pdfvc-noviewer-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    ViewControllerOptions options;
    options.withWebView = false;
    options.withLink = false;
    options.port = TestFreeLoopbackPort();
    options.resourceFolder = QString::fromUtf8(folder) + QStringLiteral("/viewer");
    options.startupDelay = 0;
    ViewController controller{ViewerLaunchArgs(), options};
    QLabel *message = nullptr;
    EXPECT_TRUE(waitFor([&] {
        message = controller.findChild<QLabel *>(QStringLiteral("missingViewerPage"));
        return message != nullptr;
    }));
    ASSERT_NE(message, nullptr);
    EXPECT_FALSE(message->isHidden());
    EXPECT_TRUE(message->text().startsWith(QStringLiteral("The viewer page is missing")))
        << message->text().toStdString();
    EXPECT_TRUE(message->text().endsWith(options.resourceFolder + QStringLiteral("/index.html")))
        << message->text().toStdString();
    rmdir(folder);
}

// Sends a POST of `body` to the server as the page does (target, Host and
// Origin its own) from a thread of its own while this thread serves the
// upload; the answer's status, 0 for none.
int postAsThePage(PdfHttpServer *server, const std::string &body) {
    const std::string host = "127.0.0.1:" + std::to_string(server->port());
    const std::string target = server->urlForPath("/upload").substr(7 + host.size());
    const std::string request = "POST " + target + " HTTP/1.1\r\nHost: " + host +
                                "\r\nOrigin: http://" + host +
                                "\r\nContent-Length: " + std::to_string(body.size()) +
                                "\r\nConnection: close\r\n\r\n" + body;
    const int port = server->port();
    std::atomic<int> status{-1};
    std::thread sender([&] {
        int result = 0;
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0 &&
            send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            char head[16] = "";
            if (recv(fd, head, sizeof head - 1, MSG_WAITALL) > 9 &&
                strncmp(head, "HTTP/1.1 ", 9) == 0)
                result = atoi(head + 9);
        }
        if (fd >= 0) close(fd);
        status = result;
    });
    waitFor([&] { return status.load() >= 0; }, 20000);
    sender.join();
    return status.load();
}

// The reader's server takes an upload only for a save (or print) that the
// reader asked its page for, and only one: a POST at any other time, with
// the secret and our Origin even, replaces nothing.
TEST(ViewControllerServer, AnUploadReplacesTheDocumentOnlyForASaveAskedFor) {
    TestTempFolder temp;
    const std::string doc = temp.file("doc.pdf");
    ASSERT_TRUE(TestWriteFile(doc, TinyPdf("original")));
    ASSERT_EQ(mkdir(temp.file("viewer").c_str(), 0700), 0);
    ViewControllerOptions options;
    options.withWebView = false;
    options.withLink = false;
    options.port = TestFreeLoopbackPort();
    options.resourceFolder = QString::fromStdString(temp.file("viewer"));
    options.startupDelay = 0;
    ViewController controller{ViewerLaunchArgs(), options};
    FakePage page;
    controller.setScriptRunner([&page](const QString &s) { return page(s); });
    ASSERT_TRUE(waitFor([&] { return controller.server() && controller.server()->isRunning(); }));
    controller.openPDFFromPathName(QString::fromStdString(doc));
    controller.viewerDidLoadDoc();

    struct Step {
        const char *what;
        std::function<void()> before;
        std::string body;
        int status;
        std::string fileAfter;
    } steps[] = {
        {"nothing asked for", [] {}, TinyPdf("planted"), 403, TinyPdf("original")},
        {"the page's save", [&] { controller.savePDF(); }, TinyPdf("saved"), 200, TinyPdf("saved")},
        {"a second upload for the same save", [] {}, TinyPdf("planted"), 403, TinyPdf("saved")},
        {"a save that a document load overtook",
         [&] {
             controller.savePDF();
             controller.openPDFFromPathName(QString::fromStdString(doc));
             controller.viewerDidLoadDoc();
         },
         TinyPdf("planted"), 403, TinyPdf("saved")},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.before();
        EXPECT_EQ(postAsThePage(controller.server(), step.body), step.status);
        EXPECT_EQ(TestReadFile(doc), step.fileAfter);
    }
}

}  // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char folder[] = "/tmp/tavix-viewctl-XXXXXX";
    if (!mkdtemp(folder)) return 2;
    setenv("TAVIX_PORT_DIR", folder, 1);
    // No CUPS server in reach: printing finds no printer.
    setenv("CUPS_SERVER", (std::string(folder) + "/no-cups.sock").c_str(), 1);
    RunLoop_SetMain(RunLoop_Current());
    int rc;
    {
        QApplication app(argc, argv);
        PlatQtLoop_Attach();
        rc = RUN_ALL_TESTS();
        PlatQtLoop_Detach();
    }
    std::string cleanup = std::string("rm -rf '") + folder + "'";
    if (system(cleanup.c_str()) != 0) rc = rc != 0 ? rc : 3;
    return rc;
}

// Menu items: enabled by the document state and the page count, check
// marks from the page, page commands run as scripts, unknown actions off.
TEST_F(ViewControllerTest, MenuActionsFollowTheDocumentAndThePage) {
    struct Case {
        const char *action;
        bool withDocument;
        const char *pages;  // answer to "getPageCount()", null: none
        bool enabled;
    };
    const Case cases[] = {
        {"IBA_onOpenDoc", false, nullptr, true},   {"IBA_onSaveDoc", false, nullptr, false},
        {"IBA_onSaveDoc", true, nullptr, true},    {"IBA_onSelectAll", true, nullptr, false},
        {"IBA_onFitWidth", false, nullptr, false}, {"IBA_onFitWidth", true, nullptr, true},
        {"IBA_onNextPage", true, "1", false},      {"IBA_onNextPage", true, "2", true},
        {"IBA_onNextPage", true, nullptr, false},  {"IBA_onNextPage", false, "2", false},
        {"IBA_onManual", false, nullptr, true},    {"IBA_onNoSuchThing", true, nullptr, false},
    };
    // The cases without a document first, then with one.
    for (bool withDocument : {false, true}) {
        if (withDocument) openDocument(docPath);
        for (const Case &c : cases) {
            if (c.withDocument != withDocument) continue;
            SCOPED_TRACE(std::string(c.action) + (withDocument ? " with" : " without") +
                         " a document");
            page.answers.clear();
            if (c.pages != nullptr) page.answers[QStringLiteral("getPageCount()")] = c.pages;
            EXPECT_EQ(c.enabled,
                      controller->validateMenuAction(QString::fromLatin1(c.action), nullptr));
        }
    }
    TearDown();
    SetUp();

    // Check marks come from the page only while a document is open.
    bool checked = true;
    EXPECT_FALSE(controller->validateMenuAction(QStringLiteral("IBA_onPan"), &checked));
    EXPECT_TRUE(checked);
    openDocument(docPath);
    page.answers[QStringLiteral("isPanOn()")] = QStringLiteral("false");
    EXPECT_TRUE(controller->validateMenuAction(QStringLiteral("IBA_onPan"), &checked));
    EXPECT_FALSE(checked);
    page.answers[QStringLiteral("isPanOn()")] = QStringLiteral("true");
    EXPECT_TRUE(controller->validateMenuAction(QStringLiteral("IBA_onPan"), &checked));
    EXPECT_TRUE(checked);

    // A page command runs its script; an unknown action runs nothing.
    page.scripts.clear();
    controller->performMenuAction(QStringLiteral("IBA_onZoomIn"));
    controller->performMenuAction(QStringLiteral("IBA_onNoSuchThing"));
    ASSERT_EQ(page.scripts.size(), 1u);
    EXPECT_EQ(page.scripts[0], QStringLiteral("zoomIn()"));
}
