// The viewer page bridge against a fake page: answers and their decoding,
// calls made inside another's wait, the time limit, late answers, the page's callbacks,
// menu validation and the key monitor.
#include "pdfreader/PageBridge.h"

#include "platform/PlatKeyCodes.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A page that records every script and reacts as the test says, later on
// the event loop (as a real page does).
class FakePage : public PageEngine {
public:
    // Called (from the event loop) with the script and its call number.
    std::function<void(const QString &script, unsigned callId)> react;
    std::vector<QString> scripts;

    void runScript(const QString &script) override {
        scripts.push_back(script);
        unsigned id = callIdOf(script);
        if (react) {
            auto r = react;
            QTimer::singleShot(0, [r, script, id]() { r(script, id); });
        }
    }

    static unsigned callIdOf(const QString &script) {
        static const QRegularExpression pattern(
            QStringLiteral("postMessage\\s*\\(\\s*\\w+, (\\d+)"));
        QRegularExpressionMatch m = pattern.match(script);
        return m.hasMatch() ? m.captured(1).toUInt() : 0;
    }
};

struct BridgeFixture : testing::Test {
    FakePage page;
    PageBridge bridge{&page};
    void SetUp() override { bridge.setTimeLimitMs(2000); }
    // The page answers every call with body on handler.
    void answerWith(const char *handler, const QVariant &body) {
        page.react = [this, handler, body](const QString &, unsigned id) {
            bridge.receive(QLatin1String(handler), body, id);
        };
    }
};

// What the page posts and what the caller gets.
struct AnswerCase {
    const char *name;
    const char *handler;
    QVariant body;
    std::optional<QString> expected;
    JSStatus statusAfter;
};

TEST_F(BridgeFixture, AnswersAreDecodedByKind) {
    const AnswerCase cases[] = {
        {"plain text", "jsCallbackHandler", QStringLiteral("hello"), QStringLiteral("hello"),
         JSStatus::ready},
        {"percent-encoded blank", "jsCallbackHandler", QStringLiteral("a%20b"),
         QStringLiteral("a b"), JSStatus::ready},
        {"encoded percent sign", "jsCallbackHandler", QStringLiteral("50%25 off"),
         QStringLiteral("50% off"), JSStatus::ready},
        {"encoded UTF-8", "jsCallbackHandler", QStringLiteral("%C3%A9t%C3%A9"),
         QString::fromUtf8("\xC3\xA9t\xC3\xA9"), JSStatus::ready},
        {"bare percent sign", "jsCallbackHandler", QStringLiteral("50% off"), std::nullopt,
         JSStatus::ready},
        {"percent at the end", "jsCallbackHandler", QStringLiteral("ab%2"), std::nullopt,
         JSStatus::ready},
        {"encoded bytes not UTF-8", "jsCallbackHandler", QStringLiteral("%FF%FE"), std::nullopt,
         JSStatus::ready},
        {"empty text", "jsCallbackHandler", QStringLiteral(""), QStringLiteral(""),
         JSStatus::ready},
        {"truth value true", "jsCallbackHandler", QVariant(true), QStringLiteral("true"),
         JSStatus::ready},
        {"truth value false", "jsCallbackHandler", QVariant(false), QStringLiteral("false"),
         JSStatus::ready},
        {"a number", "jsCallbackHandler", QVariant(3.0), std::nullopt, JSStatus::ready},
        {"null", "jsCallbackHandler", QVariant(), std::nullopt, JSStatus::ready},
        {"script error", "jsErrorHandler", QStringLiteral("x is not defined"), std::nullopt,
         JSStatus::error},
    };
    for (const AnswerCase &c : cases) {
        SCOPED_TRACE(c.name);
        answerWith(c.handler, c.body);
        EXPECT_EQ(bridge.call(QStringLiteral("f()")), c.expected);
        EXPECT_EQ(bridge.status(), c.statusAfter);
    }
}

TEST_F(BridgeFixture, AnErrorDoesNotBlockTheNextCall) {
    answerWith("jsErrorHandler", QStringLiteral("boom"));
    EXPECT_FALSE(bridge.call(QStringLiteral("f()")));
    answerWith("jsCallbackHandler", QStringLiteral("ok"));
    EXPECT_EQ(bridge.call(QStringLiteral("g()")), QStringLiteral("ok"));
    EXPECT_EQ(page.scripts.size(), 2u);
}

// A task served inside a call's wait (a link request, a timer, the page's
// own callback) calls too: the inner call runs its script and gets its own
// answer, and the outer one still gets its own, whichever of the two the
// page answers first. A refused inner call lost an open or a highlight and
// made a link request answer "not found".
TEST_F(BridgeFixture, ACallMadeWhileAnotherWaitsGetsItsOwnAnswer) {
    struct Case {
        const char *name;
        bool outerAnsweredFirst;  // the outer answer comes while the inner call waits
    };
    const Case cases[] = {{"inner answered first", false}, {"outer answered first", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        page.scripts.clear();
        std::optional<QString> inner = QStringLiteral("not run");
        page.react = [&](const QString &script, unsigned id) {
            if (!script.contains(QStringLiteral("outer()"))) {
                bridge.receive(QStringLiteral("jsCallbackHandler"), QStringLiteral("in"), id);
                return;
            }
            if (c.outerAnsweredFirst) {
                // The page's answer to the outer call is queued before the
                // inner call starts; it is handled inside the inner wait.
                QTimer::singleShot(0, [this, id]() {
                    bridge.receive(QStringLiteral("jsCallbackHandler"), QStringLiteral("out"), id);
                });
                inner = bridge.call(QStringLiteral("inner()"));
            } else {
                inner = bridge.call(QStringLiteral("inner()"));
                bridge.receive(QStringLiteral("jsCallbackHandler"), QStringLiteral("out"), id);
            }
        };
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(bridge.call(QStringLiteral("outer()")), QStringLiteral("out"));
        EXPECT_EQ(inner, QStringLiteral("in"));
        // Neither waited for its time limit.
        EXPECT_LT(clock.elapsed(), 1500);
        ASSERT_EQ(page.scripts.size(), 2u);
        EXPECT_TRUE(page.scripts[1].contains(QStringLiteral("inner()")));
        EXPECT_EQ(bridge.status(), JSStatus::ready);
    }
}

// An inner call whose page never answers costs its own time limit and
// leaves the outer call its answer.
TEST_F(BridgeFixture, ASilentInnerCallLeavesTheOuterItsAnswer) {
    bridge.setTimeLimitMs(300);
    std::optional<QString> inner = QStringLiteral("not run");
    page.react = [&](const QString &script, unsigned id) {
        if (!script.contains(QStringLiteral("outer()"))) return;  // the inner one: silence
        inner = bridge.call(QStringLiteral("inner()"));
        bridge.receive(QStringLiteral("jsCallbackHandler"), QStringLiteral("out"), id);
    };
    EXPECT_EQ(bridge.call(QStringLiteral("outer()")), QStringLiteral("out"));
    EXPECT_FALSE(inner);
    EXPECT_EQ(bridge.status(), JSStatus::ready);
}

TEST_F(BridgeFixture, APageThatNeverAnswersCostsTheTimeLimitOnly) {
    bridge.setTimeLimitMs(300);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(bridge.call(QStringLiteral("silent()")));
    qint64 ms = clock.elapsed();
    EXPECT_GE(ms, 250);
    EXPECT_LT(ms, 3000);
    EXPECT_EQ(bridge.status(), JSStatus::ready);
}

TEST_F(BridgeFixture, ALateAnswerIsNeverTakenForTheNextCall) {
    bridge.setTimeLimitMs(200);
    EXPECT_FALSE(bridge.call(QStringLiteral("slow()")));  // times out
    unsigned firstId = FakePage::callIdOf(page.scripts.at(0));
    ASSERT_NE(firstId, 0u);
    // The first call's answer arrives while the second one waits, then the
    // second one's own answer.
    page.react = [&](const QString &, unsigned id) {
        bridge.receive(QStringLiteral("jsCallbackHandler"), QStringLiteral("stale"), firstId);
        bridge.receive(QStringLiteral("jsErrorHandler"), QStringLiteral("stale"), firstId);
        bridge.receive(QStringLiteral("jsCallbackHandler"), QStringLiteral("fresh"), id);
    };
    bridge.setTimeLimitMs(2000);
    EXPECT_EQ(bridge.call(QStringLiteral("next()")), QStringLiteral("fresh"));
}

// A call that does not wait is told its answer once, from the event loop:
// the page's value; nothing for an error, a silent page (after the time
// limit) or a bridge that goes away first. Meanwhile the caller's loop is
// free, and a waiting call made in between gets its own answer.
TEST_F(BridgeFixture, AnUnwaitedCallIsToldItsAnswerOnce) {
    struct Case {
        const char *name;
        const char *handler;  // what the page answers with; null: nothing
        bool bridgeGoes;      // the bridge is destroyed before any answer
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"answered", "jsCallbackHandler", false, QStringLiteral("0,44")},
        {"error", "jsErrorHandler", false, std::nullopt},
        {"silent page", nullptr, false, std::nullopt},
        {"bridge gone", nullptr, true, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakePage asyncPage;
        auto owned = std::make_unique<PageBridge>(&asyncPage);
        PageBridge *b = owned.get();
        b->setTimeLimitMs(300);
        asyncPage.react = [&](const QString &script, unsigned id) {
            if (script.contains(QStringLiteral("other()"))) {
                b->receive(QStringLiteral("jsCallbackHandler"), QStringLiteral("mine"), id);
                return;
            }
            if (c.handler) b->receive(QLatin1String(c.handler), QStringLiteral("0,44"), id);
        };
        int told = 0;
        std::optional<QString> answer = QStringLiteral("not told");
        b->callAsync(QStringLiteral("limits()"), [&](std::optional<QString> a) {
            ++told;
            answer = a;
        });
        // Returned before any answer; a waiting call in between.
        EXPECT_EQ(told, 0);
        EXPECT_EQ(b->status(), JSStatus::busy);
        EXPECT_EQ(b->call(QStringLiteral("other()")), QStringLiteral("mine"));
        if (c.bridgeGoes) owned.reset();
        QElapsedTimer clock;
        clock.start();
        while (told == 0 && clock.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            20);
        // Nothing more comes later (a second answer, the time limit).
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_EQ(told, 1);
        EXPECT_EQ(answer, c.expected);
        if (owned) EXPECT_NE(owned->status(), JSStatus::busy);
    }
}

TEST_F(BridgeFixture, ScriptFormsAndQuoting) {
    page.react = nullptr;
    bridge.setTimeLimitMs(1);
    // Which form a script takes: a promise only when it begins with await.
    bridge.call(QStringLiteral("await isModifiedAsync()"));
    bridge.openPDFAtPath(QStringLiteral("/tmp/await \"q\" back\\slash\nline.pdf"));
    ASSERT_EQ(page.scripts.size(), 2u);
    EXPECT_TRUE(page.scripts[0].contains(QStringLiteral(" isModifiedAsync().then(")));
    EXPECT_FALSE(page.scripts[0].contains(QStringLiteral("await")));
    EXPECT_TRUE(page.scripts[1].contains(
        QStringLiteral("'' + openPDFAtPath(\"/tmp/await \\\"q\\\" back\\\\slash\\nline.pdf\");")));
    EXPECT_FALSE(page.scripts[1].contains(QStringLiteral(".then(")));
}

// Page answers to the range queries and what the reader gets.
TEST_F(BridgeFixture, RangeAnswersParse) {
    struct Case {
        const char *answer;
        bool ok;
        long long first;
        long long second;
    };
    const Case limits[] = {
        {"0,5000", true, 0, 5000}, {"12, 7", true, 12, 7}, {"-1,+3", true, -1, 3},
        {"5000", false, 0, 0},     {"a,b", false, 0, 0},   {"1,2,3", false, 0, 0},
        {"", false, 0, 0},         {"1.5,2", false, 0, 0},
    };
    for (const Case &c : limits) {
        SCOPED_TRACE(c.answer);
        answerWith("jsCallbackHandler", QString::fromLatin1(c.answer));
        long long a = 0, b = 0;
        EXPECT_EQ(bridge.getDocLimits(&a, &b), c.ok);
        if (c.ok) {
            EXPECT_EQ(a, c.first);
            EXPECT_EQ(b, c.second);
        }
    }
    // The highlight comes as start and end; the reader wants a length.
    answerWith("jsCallbackHandler", QStringLiteral("120,45"));
    long long location = 0, length = 0;
    ASSERT_TRUE(bridge.getHiliteRange(&location, &length));
    EXPECT_EQ(location, 120);
    EXPECT_EQ(length, -75);
    // Text and highlight calls send start and end.
    answerWith("jsCallbackHandler", QStringLiteral("Hello%2C%20world"));
    EXPECT_EQ(bridge.getDocSubrangeText(10, 5), QStringLiteral("Hello, world"));
    EXPECT_TRUE(page.scripts.back().contains(QStringLiteral("getDocSubrangeText(10, 15);")));
    bridge.setHiliteRange(3, 4);
    EXPECT_TRUE(page.scripts.back().contains(QStringLiteral("setHiliteRange(3, 7);")));
}

TEST_F(BridgeFixture, IntegerAnswers) {
    const std::pair<const char *, long long> cases[] = {{"3", 3},       {"+4", 4}, {"-2", -2},
                                                        {"3 pages", 0}, {"", 0},   {"0x10", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        answerWith("jsCallbackHandler", QString::fromLatin1(c.first));
        EXPECT_EQ(bridge.getPageCount(), c.second);
    }
}

TEST_F(BridgeFixture, PageCallbacksNeedTheirExactArguments) {
    std::vector<std::string> done;
    PageBridgeCallbacks cb;
    cb.onViewerInitialized = [&] { done.push_back("init"); };
    cb.onAnnoUnderMouse = [&](const QString &t) { done.push_back("anno:" + t.toStdString()); };
    cb.clearSaveCompletion = [&] { done.push_back("clear"); };
    cb.savePDF = [&] { done.push_back("save"); };
    cb.savePDFWithUI = [&] { done.push_back("saveAs"); };
    cb.printPDF = [&] { done.push_back("print"); };
    cb.openPDFWithUI = [&] { done.push_back("open"); };
    cb.viewerLoaded = [&] { done.push_back("viewerLoaded"); };
    cb.documentLoaded = [&] { done.push_back("docLoaded"); };
    bridge.setCallbacks(cb);
    auto message = [](QVariant func, std::optional<QVariant> arg) {
        QVariantMap m;
        m.insert(QStringLiteral("func"), func);
        if (arg) m.insert(QStringLiteral("argsCSV"), *arg);
        return QVariant(m);
    };
    struct Case {
        const char *name;
        const char *handler;
        QVariant body;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"initialised",
         "jsCallFunc",
         message(QStringLiteral("onPDFTronInitialized"), {}),
         {"init"}},
        {"initialised with an argument",
         "jsCallFunc",
         message(QStringLiteral("onPDFTronInitialized"), QVariant(QStringLiteral("x"))),
         {}},
        {"annotation text",
         "jsCallFunc",
         message(QStringLiteral("onAnnoUnderMouseChanged"), QVariant(QStringLiteral("note"))),
         {"anno:note"}},
        {"annotation cleared",
         "jsCallFunc",
         message(QStringLiteral("onAnnoUnderMouseChanged"), QVariant(QString())),
         {"anno:"}},
        {"annotation without argument",
         "jsCallFunc",
         message(QStringLiteral("onAnnoUnderMouseChanged"), {}),
         {}},
        {"annotation with a number",
         "jsCallFunc",
         message(QStringLiteral("onAnnoUnderMouseChanged"), QVariant(2.0)),
         {}},
        {"save clears the pending completion",
         "jsCallFunc",
         message(QStringLiteral("savePDF"), {}),
         {"clear", "save"}},
        {"save as", "jsCallFunc", message(QStringLiteral("savePDFWithUI"), {}), {"saveAs"}},
        {"print", "jsCallFunc", message(QStringLiteral("printPDF"), {}), {"print"}},
        {"open", "jsCallFunc", message(QStringLiteral("openPDFWithUI"), {}), {"open"}},
        {"numbers updated", "jsCallFunc", message(QStringLiteral("onNumberUpdated"), {}), {}},
        {"a reader method not in the table",
         "jsCallFunc",
         message(QStringLiteral("PDFTronDidLoadDoc"), {}),
         {}},
        {"func not text", "jsCallFunc", message(QVariant(1.0), {}), {}},
        {"body not a dictionary", "jsCallFunc", QVariant(QStringLiteral("printPDF")), {}},
        {"viewer loaded", "jsPDFTronLoadedHandler", QVariant(), {"viewerLoaded"}},
        {"document loaded", "jsPDFDocLoadedHandler", QVariant(true), {"docLoaded"}},
        {"unknown handler", "jsSomethingElse", message(QStringLiteral("printPDF"), {}), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        done.clear();
        bridge.receive(QLatin1String(c.handler), c.body);
        EXPECT_EQ(done, c.expected);
    }
}

TEST_F(BridgeFixture, MenuValidation) {
    // The page answers state queries "TRUE" and the page count 1 or 3.
    QString pageCount = QStringLiteral("1");
    page.react = [&](const QString &script, unsigned id) {
        QString answer =
            script.contains(QStringLiteral("getPageCount()")) ? pageCount : QStringLiteral("TRUE");
        bridge.receive(QStringLiteral("jsCallbackHandler"), answer, id);
    };
    struct Case {
        const char *action;
        bool doc;
        const char *pages;
        bool enabled;
        bool checkedAfter;  // starts false
    };
    const Case cases[] = {
        {"IBA_onOpenDoc", false, "1", true, false},   {"IBA_onManual", false, "1", true, false},
        {"IBA_onSelectAll", true, "1", false, false}, {"selectAll:", true, "1", false, false},
        {"IBA_onSaveDoc", false, "1", false, false},  {"IBA_onSaveDoc", true, "1", true, false},
        {"IBA_onFitWidth", false, "1", false, false},  // check mark left as it was
        {"IBA_onFitWidth", true, "1", true, true},    {"IBA_onLeftPanel", true, "1", true, true},
        {"IBA_onZoomIn", false, "1", false, false},   {"IBA_onZoomIn", true, "1", true, false},
        {"IBA_onNextPage", true, "1", false, false},  {"IBA_onNextPage", true, "3", true, false},
        {"IBA_onLastPage", true, "", false, false},   {"IBA_onFirstPage", false, "3", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.doc ? " with document" : " without") + " pages " +
                     c.pages);
        pageCount = QString::fromLatin1(c.pages);
        size_t before = page.scripts.size();
        bool checked = false;
        EXPECT_EQ(bridge.validateMenuItem(QLatin1String(c.action), c.doc, c.doc, &checked),
                  c.enabled);
        EXPECT_EQ(checked, c.checkedAfter);
        if (!c.doc) EXPECT_EQ(page.scripts.size(), before);  // no page call without a document
    }
    // A command row runs its script.
    EXPECT_TRUE(bridge.performPageCommand(QStringLiteral("IBA_onRotateCW")));
    EXPECT_TRUE(page.scripts.back().contains(QStringLiteral("'' + rotateCW();")));
    EXPECT_FALSE(bridge.performPageCommand(QStringLiteral("IBA_onPrintDoc")));
}

TEST(PageBridgeKeys, KeyMonitorTable) {
    const unsigned cmd = kPlatModCommand, shift = kPlatModShift;
    struct Case {
        unsigned mods;
        const char *text;
        int key;
        const char *command;  // null: the key passes on
    };
    const Case cases[] = {
        {cmd, "+", 24, "zoomIn()"},
        {cmd, "=", 24, "zoomIn()"},
        {cmd, "-", 27, "zoomOut()"},
        {cmd, "p", 35, "printPDF"},
        {cmd | shift, "P", 35, "printPDF"},
        {cmd, "\xEF\x9C\x82", kPlatVKeyLeft, "rotateCCW()"},
        {cmd | shift, "\xEF\x9C\x82", kPlatVKeyLeft, "rotateCCW()"},  // Command wins
        {cmd, "x", kPlatVKeyRight, "rotateCW()"},
        {cmd, "x", kPlatVKeyDown, "nextPage()"},
        {cmd, "x", kPlatVKeyUp, "prevPage()"},
        {cmd, "", kPlatVKeyUp, nullptr},  // a Command key needs characters
        {shift, "", kPlatVKeyLeft, "firstPage()"},
        {shift, "", kPlatVKeyRight, "lastPage()"},
        {shift, "", kPlatVKeyUp, nullptr},
        {0, "+", 24, nullptr},
        {0, "", kPlatVKeyLeft, nullptr},
        {cmd, "a", 0, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " key " + std::to_string(c.key));
        const char *got = PageBridge::keyCommand(c.mods, QString::fromUtf8(c.text), c.key);
        if (c.command) {
            EXPECT_STREQ(got, c.command);
        } else {
            EXPECT_EQ(got, nullptr);
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
