// Tests of pdfreader/ReaderLink.cpp: the main program's requests answered
// through the controller and a fake page, the open messages, the posts to
// the main program, and the link's ending (by message 101, at quit, and
// while a request waits for the main thread). Real ports, a sender thread
// per request, Qt's offscreen platform.
#include "pdfreader/ReaderLink.h"
#include "pdfreader/PageBridge.h"
#include "pdfreader/ViewController.h"
#include "tests/pdfreader/ReaderTestSupport.h"
#include "ui/logic/FilePanel.h"

#include "platform/RunLoop.h"
#include "platform/qt/PlatQtLoop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <memory>
#include <utility>
#include <vector>

using namespace pdfreader;

namespace {

ViewControllerOptions linkOnly() {
    ViewControllerOptions options;
    options.withWebView = false;
    options.withServer = false;
    options.withLink = true;
    options.startupDelay = 0;
    return options;
}

class ReaderLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        controller.reset(new ViewController(ViewerLaunchArgs(), linkOnly()));
        controller->setScriptRunner([this](const QString &s) { return page(s); });
        ASSERT_TRUE(waitFor([] { return ZRBN_IsUp(); })) << "the link came up";
        FilePanel_InstallScript(QStringList());
    }
    void TearDown() override {
        controller.reset();  // ends the link
        FilePanel_RemoveScript();
        EXPECT_FALSE(ZRBN_IsUp());
    }
    PortReply ask(int32_t id, const std::string &data = std::string(), bool withData = true) {
        return askPort(kReaderPortName, id, data, withData);
    }
    FakePage page;
    std::unique_ptr<ViewController> controller;
};

TEST_F(ReaderLinkTest, QueriesAreAnsweredThroughThePage) {
    const std::string notFound(8, '\xFF');
    // Before the viewer reports itself ready nothing reaches the page.
    page.answers[QStringLiteral("await getDocLimitsAsync()")] = QStringLiteral("0,5000");
    PortReply early = ask(ZRBN_MSG_GET_DOC_LIMITS);
    EXPECT_EQ(early.status, kMsgPortSuccess);
    EXPECT_EQ(early.bytes, notFound);
    EXPECT_TRUE(page.scripts.empty());

    controller->viewerDidInitialize();
    struct Case {
        const char *what;
        int32_t id;
        std::string data;
        std::map<QString, QString> answers;
        std::string reply;  // expected reply bytes ("" for none)
        QString script;     // the script the page must have seen ("" for none)
    } cases[] = {
        {"limits",
         ZRBN_MSG_GET_DOC_LIMITS,
         "",
         {{"await getDocLimitsAsync()", "0,5000"}},
         rangeBytes(0, 5000),
         "await getDocLimitsAsync()"},
        {"limits, page silent",
         ZRBN_MSG_GET_DOC_LIMITS,
         "",
         {},
         notFound,
         "await getDocLimitsAsync()"},
        {"limits, one number",
         ZRBN_MSG_GET_DOC_LIMITS,
         "",
         {{"await getDocLimitsAsync()", "12"}},
         notFound,
         "await getDocLimitsAsync()"},
        {"highlight: start and end give a length",
         ZRBN_MSG_GET_HILITE_RANGE,
         "",
         {{"await getHiliteRangeAsync()", "120,45"}},
         rangeBytes(120, -75),
         "await getHiliteRangeAsync()"},
        {"highlight, words",
         ZRBN_MSG_GET_HILITE_RANGE,
         "",
         {{"await getHiliteRangeAsync()", "a,b"}},
         notFound,
         "await getHiliteRangeAsync()"},
        {"text of a range",
         ZRBN_MSG_GET_DOC_TEXT,
         rangeBytes(10, 5),
         {{"getDocSubrangeText(10, 15);", QString::fromUtf8("gr\xC3\xBC\xC3\x9F"
                                                            "e")}},
         "gr\xC3\xBC\xC3\x9F"
         "e",
         "getDocSubrangeText(10, 15);"},
        {"text, unpaired surrogate",
         ZRBN_MSG_GET_DOC_TEXT,
         rangeBytes(0, 2),
         {{"getDocSubrangeText(0, 2);", QString(QChar(0xD800)) + QStringLiteral("x")}},
         "?x",
         "getDocSubrangeText(0, 2);"},
        {"text, page silent",
         ZRBN_MSG_GET_DOC_TEXT,
         rangeBytes(0, 2),
         {},
         "",
         "getDocSubrangeText(0, 2);"},
        {"text, range cut short", ZRBN_MSG_GET_DOC_TEXT, std::string(4, '\0'), {}, "", ""},
        {"set highlight", ZRBN_MSG_SET_HILITE, rangeBytes(7, 3), {}, "", "setHiliteRange(7, 10);"},
        {"set highlight, cut short", ZRBN_MSG_SET_HILITE, std::string(7, '\0'), {}, "", ""},
        {"finish read mode", ZRBN_MSG_FINISH_READ_MODE, "", {}, "", "finishReadMode()"},
        {"ping", ZRBN_MSG_PING, "", {}, "", ""},
        {"navigator gone", ZRBN_MSG_NAVIGATOR_GONE, "", {}, "", ""},
        {"main program quits", ZRBN_MSG_MAIN_QUIT, "", {}, "", ""},
        {"unknown id", 77, "abc", {}, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        page.answers = c.answers;
        page.scripts.clear();
        PortReply reply = ask(c.id, c.data);
        EXPECT_EQ(reply.status, kMsgPortSuccess);
        EXPECT_EQ(reply.bytes, c.reply);
        if (c.script.isEmpty()) {
            EXPECT_TRUE(page.scripts.empty());
        } else {
            ASSERT_EQ(page.scripts.size(), 1u);
            EXPECT_EQ(page.scripts[0], c.script);
        }
    }
}

TEST_F(ReaderLinkTest, StartReadModeRunsWithoutHoldingTheMainProgram) {
    // The answer comes before the page has been asked: the start is queued.
    PortReply reply = ask(ZRBN_MSG_START_READ_MODE);
    EXPECT_EQ(reply.status, kMsgPortSuccess);
    EXPECT_TRUE(waitFor([&] { return !page.scripts.empty(); }));
    ASSERT_EQ(page.scripts.size(), 1u);
    EXPECT_EQ(page.scripts[0], QStringLiteral("await startReadModeAsync()"));
}

TEST_F(ReaderLinkTest, OpenMessagesOpenAPathOrThePanel) {
    struct Case {
        const char *what;
        std::string data;
        bool withData;
        QString loading;  // the document then loading ("" none)
        size_t panels;    // open panels shown
    } cases[] = {
        {"a path", std::string("/tmp/a.pdf\0", 11), true, "/tmp/a.pdf", 0},
        {"a path without its NUL", "/tmp/b.pdf", true, "/tmp/b.pdf", 0},
        {"text after the NUL is not read", std::string("/tmp/c.pdf\0/x", 13), true, "/tmp/c.pdf",
         0},
        {"four bytes: the panel", std::string("/a.p\0", 5), true, "", 1},
        {"no data: the panel", "", false, "", 1},
        {"not UTF-8: nothing", std::string("/tmp/\xFF\xFE.pdf\0", 11), true, "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        controller.reset();
        controller.reset(new ViewController(ViewerLaunchArgs(), linkOnly()));
        ASSERT_TRUE(waitFor([] { return ZRBN_IsUp(); }));
        FilePanel_InstallScript(QStringList());
        EXPECT_EQ(ask(ZRBN_MSG_OPEN_PATH, c.data, c.withData).status, kMsgPortSuccess);
        EXPECT_EQ(controller->loadingDocPath(), c.loading);
        EXPECT_EQ(FilePanel_Asked().size(), c.panels);
    }
    // A URL is accepted and opens nothing.
    EXPECT_EQ(ask(ZRBN_MSG_OPEN_URL, std::string("https://example.org/\0", 21)).status,
              kMsgPortSuccess);
    EXPECT_EQ(controller->loadingDocPath(), QString());
    EXPECT_EQ(controller->curDocPath(), QString());
}

TEST_F(ReaderLinkTest, PostsReachTheMainProgramAndQuittingSays101) {
    FakeMainProgram main;
    ASSERT_TRUE(main.ok());
    ObjC_speakText("Hallo \xC3\xA4");
    ObjC_speakText("");  // nothing for no text
    ObjC_stopSpeak();
    ASSERT_TRUE(waitFor([&] { return main.received.size() >= 2; }));
    controller->applicationWillTerminate();
    ASSERT_TRUE(waitFor([&] { return main.received.size() >= 3; }));
    ASSERT_EQ(main.received.size(), 3u);
    EXPECT_EQ(main.received[0].id, ZRBN_MSG_SPEAK);
    EXPECT_EQ(main.received[0].bytes, "Hallo \xC3\xA4");
    EXPECT_EQ(main.received[1].id, ZRBN_MSG_STOP_SPEAK);
    EXPECT_EQ(main.received[1].bytes, "");
    EXPECT_EQ(main.received[2].id, ZRBN_MSG_UNINSTALL);
    // The reader's port is gone with the link.
    EXPECT_FALSE(ZRBN_IsUp());
    EXPECT_EQ(MsgPort_OpenRemoteWithin(kReaderPortName, 0), nullptr);
    // Posts after the end go nowhere.
    ObjC_stopSpeak();
    QCoreApplication::processEvents();
    EXPECT_EQ(main.received.size(), 3u);
}

TEST_F(ReaderLinkTest, PostsWithoutAMainProgramAreDropped) {
    // Nothing listens: the post returns at once and nothing breaks.
    ObjC_speakText("nobody hears");
    EXPECT_TRUE(ZRBN_IsUp());
    controller->viewerDidInitialize();
    page.answers[QStringLiteral("await getDocLimitsAsync()")] = QStringLiteral("1,2");
    EXPECT_EQ(ask(ZRBN_MSG_GET_DOC_LIMITS).bytes, rangeBytes(1, 2));
}

TEST_F(ReaderLinkTest, Message101EndsTheLink) {
    ask(ZRBN_MSG_UNINSTALL);
    EXPECT_TRUE(waitFor([] { return !ZRBN_IsUp(); }));
    EXPECT_EQ(MsgPort_OpenRemoteWithin(kReaderPortName, 0), nullptr);
}

TEST_F(ReaderLinkTest, QuittingWhileARequestWaitsForTheMainThreadEnds) {
    // The page call of a request ends the link (as a quit served inside a
    // script's wait would): the waiting link thread is released and the
    // main thread does not wait for it for good.
    controller->viewerDidInitialize();
    page.onScript = [this](const QString &) { controller->applicationWillTerminate(); };
    PortReply reply = ask(ZRBN_MSG_GET_DOC_LIMITS);
    EXPECT_FALSE(ZRBN_IsUp());
    EXPECT_FALSE(reply.hasReply);
}

// A page whose answers reach the reader only while it runs its main loop,
// never inside a wait of the reader's own (the browser engine holds them
// back so at times): each script is answered by the first entry of
// `answers` that it contains.
class MainLoopPage : public PageEngine {
public:
    std::vector<std::pair<QString, QString>> answers;
    std::vector<QString> scripts;
    PageBridge *bridge = nullptr;

    MainLoopPage() : m_mainLevel(QThread::currentThread()->loopLevel()) {
        m_deliver.setInterval(5);
        QObject::connect(&m_deliver, &QTimer::timeout, [this] {
            if (!bridge || QThread::currentThread()->loopLevel() != m_mainLevel) return;
            std::vector<std::pair<unsigned, QString>> due;
            due.swap(m_queued);
            for (const auto &answer : due)
                bridge->receive(QStringLiteral("jsCallbackHandler"), answer.second, answer.first);
        });
        m_deliver.start();
    }
    void runScript(const QString &script) override {
        scripts.push_back(script);
        static const QRegularExpression callId(
            QStringLiteral("postMessage\\s*\\(\\s*\\w+, (\\d+)"));
        const unsigned id = callId.match(script).captured(1).toUInt();
        for (const auto &answer : answers) {
            if (script.contains(answer.first)) {
                m_queued.push_back({id, answer.second});
                return;
            }
        }
    }

private:
    int m_mainLevel;
    QTimer m_deliver;
    std::vector<std::pair<unsigned, QString>> m_queued;
};

// The main program's requests are answered at once by such a page: the
// reader does not wait for the page inside a loop of its own, where the
// answer would come only after the page's time limit (and then too late:
// "not found").
TEST(ReaderLinkPage, RequestsAreAnsweredByAPageThatAnswersOnlyTheMainLoop) {
    MainLoopPage page;
    page.answers = {{"getDocLimitsAsync()", "0,44"},
                    {"getHiliteRangeAsync()", "7,12"},
                    {"getDocSubrangeText(0, 6)", "Rivers"},
                    {"setHiliteRange(7, 12)", ""},
                    {"finishReadMode()", ""}};
    ViewController controller(ViewerLaunchArgs(), linkOnly());
    controller.usePageEngine(&page);
    page.bridge = controller.bridge();
    ASSERT_NE(page.bridge, nullptr);
    page.bridge->setTimeLimitMs(3000);
    ASSERT_TRUE(waitFor([] { return ZRBN_IsUp(); }));
    controller.viewerDidInitialize();
    struct Case {
        const char *what;
        int32_t id;
        std::string data;
        std::string reply;
    } cases[] = {
        {"limits", ZRBN_MSG_GET_DOC_LIMITS, "", rangeBytes(0, 44)},
        {"highlight", ZRBN_MSG_GET_HILITE_RANGE, "", rangeBytes(7, 5)},
        {"text", ZRBN_MSG_GET_DOC_TEXT, rangeBytes(0, 6), "Rivers"},
        {"set highlight", ZRBN_MSG_SET_HILITE, rangeBytes(7, 5), ""},
        {"finish read mode", ZRBN_MSG_FINISH_READ_MODE, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const size_t seen = page.scripts.size();
        QElapsedTimer clock;
        clock.start();
        PortReply reply = askPort(kReaderPortName, c.id, c.data);
        EXPECT_EQ(reply.status, kMsgPortSuccess);
        EXPECT_EQ(reply.bytes, c.reply);
        EXPECT_LT(clock.elapsed(), 1500) << "the request waited for the page's time limit";
        EXPECT_EQ(page.scripts.size(), seen + 1);
    }
}

TEST(ReaderLinkPort, ASecondReaderCannotTakeThePort) {
    MsgLocalPort *other = MsgPort_CreateLocal(
        kReaderPortName,
        [](MsgLocalPort *, int32_t, const void *, size_t, int, void **, size_t *, void *) {},
        nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    {
        ViewControllerOptions options = linkOnly();
        options.withLink = false;
        ViewController controller(ViewerLaunchArgs(), options);
        // The thread starts, cannot have the port and ends.
        ASSERT_TRUE(ZRBN_Init(&controller));
        EXPECT_FALSE(ZRBN_Init(&controller)) << "one link at a time";
        EXPECT_FALSE(ZRBN_WaitUntilReady(5));
        EXPECT_FALSE(ZRBN_IsUp());
        ZRBN_Deinit();
        // Once ended, a link can start again (and now gets the port).
        MsgPort_DisposeLocal(&other);
        ASSERT_TRUE(ZRBN_Init(&controller));
        EXPECT_TRUE(ZRBN_WaitUntilReady(5));
        ZRBN_Deinit();
        EXPECT_FALSE(ZRBN_IsUp());
    }
    MsgPort_DisposeLocal(&other);
}

}  // namespace

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char folder[] = "/tmp/tavix-readerlink-XXXXXX";
    if (!mkdtemp(folder)) return 2;
    setenv("TAVIX_PORT_DIR", folder, 1);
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
