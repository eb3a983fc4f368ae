// The viewer page bridge; see PageBridge.h.
#include "pdfreader/PageBridge.h"

#include "controller/pdflink/PDFLink.h"
#include "platform/PlatKeyCodes.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <cstring>
#include <string>
#include <vector>

const char *const PageBridge::kHandlerNames[5] = {"jsCallFunc", "jsCallbackHandler",
                                                  "jsErrorHandler", "jsPDFTronLoadedHandler",
                                                  "jsPDFDocLoadedHandler"};

namespace {

// Where the page's handlers live in the page (PageView installs them).
const char kHandlerObject[] = "window.pageLink.";

// The longest wait of one script call unless a caller sets another.
const int kDefaultTimeLimitMs = 10000;

using Menu = PageBridge::MenuAction;
using Enable = PageBridge::MenuEnable;

// Menu actions: command script, check-mark query, when enabled. Rows
// without a command are the reader's own operations.
const Menu kMenuActions[] = {
    {"IBA_onOpenDoc", nullptr, nullptr, Enable::always},
    {"IBA_onSaveDoc", nullptr, nullptr, Enable::documentPath},
    {"IBA_onSaveDocAs", nullptr, nullptr, Enable::document},
    {"IBA_onCloseDoc", nullptr, nullptr, Enable::document},
    {"IBA_onPrintDoc", nullptr, nullptr, Enable::document},
    {"IBA_onSelectAll", nullptr, nullptr, Enable::never},
    {"IBA_onFitWidth", "setFitWidth()", "isFitWidthOn()", Enable::document},
    {"IBA_onFitPage", "setFitPage()", "isFitPageOn()", Enable::document},
    {"IBA_onSinglePage", "setSinglePage()", "isSinglePageOn()", Enable::document},
    {"IBA_onSingleCont", "setSingleCont()", "isSingleContOn()", Enable::document},
    {"IBA_onFacing", "setFacing()", "isFacingOn()", Enable::document},
    {"IBA_onFacingCont", "setFacingCont()", "isFacingContOn()", Enable::document},
    {"IBA_onFacingCover", "setFacingCover()", "isFacingCoverOn()", Enable::document},
    {"IBA_onFacingContCover", "setFacingContCover()", "isFacingContCoverOn()", Enable::document},
    {"IBA_onZoomIn", "zoomIn()", nullptr, Enable::document},
    {"IBA_onZoomOut", "zoomOut()", nullptr, Enable::document},
    {"IBA_onRotateCW", "rotateCW()", nullptr, Enable::document},
    {"IBA_onRotateCCW", "rotateCCW()", nullptr, Enable::document},
    {"IBA_onNextPage", "nextPage()", nullptr, Enable::severalPages},
    {"IBA_onPrevPage", "prevPage()", nullptr, Enable::severalPages},
    {"IBA_onFirstPage", "firstPage()", nullptr, Enable::severalPages},
    {"IBA_onLastPage", "lastPage()", nullptr, Enable::severalPages},
    {"IBA_onPan", "setPan()", "isPanOn()", Enable::document},
    {"IBA_onEditAnno", "setEditAnno()", "isEditAnnoOn()", Enable::document},
    {"IBA_onTextBox", "setTextBox()", "isTextBoxOn()", Enable::document},
    {"IBA_onStickyNote", "setStickyNote()", "isStickyNoteOn()", Enable::document},
    {"IBA_onCallout", "setCallout()", "isCalloutOn()", Enable::document},
    {"IBA_onSignature", "setSignature()", "isSignatureOn()", Enable::document},
    {"IBA_onLine", "setLine()", "isLineOn()", Enable::document},
    {"IBA_onArrow", "setArrow()", "isArrowOn()", Enable::document},
    {"IBA_onOval", "setOval()", "isOvalOn()", Enable::document},
    {"IBA_onRectangle", "setRectangle()", "isRectangleOn()", Enable::document},
    {"IBA_onInk", "setInk()", "isInkOn()", Enable::document},
    {"IBA_onHighLight", "setHighLight()", "isHighLightOn()", Enable::document},
    {"IBA_onUnderline", "setUnderline()", "isUnderlineOn()", Enable::document},
    {"IBA_onSquiggy", "setSquiggy()", "isSquiggyOn()", Enable::document},
    {"IBA_onStrikeout", "setStrikeout()", "isStrikeoutOn()", Enable::document},
    {"IBA_onLeftPanel", "toggleLeftPanel()", "isLeftPanelVisible()", Enable::document},
    {"IBA_onManual", nullptr, nullptr, Enable::always},
};

// Percent-decoding that refuses what is not valid: a "%" without two hex
// digits after it, or bytes that are not UTF-8.
std::optional<QString> percentDecode(const QString &text) {
    const QByteArray utf8 = text.toUtf8();
    auto hexValue = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(static_cast<size_t>(utf8.size()));
    for (qsizetype i = 0; i < utf8.size(); i++) {
        if (utf8[i] != '%') {
            bytes.push_back(utf8[i]);
            continue;
        }
        if (i + 2 >= utf8.size()) return std::nullopt;
        int hi = hexValue(utf8[i + 1]);
        int lo = hexValue(utf8[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    std::vector<unsigned short> units;
    if (!PDFLink_UTF8ToUTF16(bytes.data(), bytes.size(), &units)) return std::nullopt;
    return QString(reinterpret_cast<const QChar *>(units.data()),
                   static_cast<qsizetype>(units.size()));
}

// A decimal integer with an optional sign, the whole text; false otherwise.
bool parseInteger(const QString &text, long long *value) {
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    if (!pattern.match(text).hasMatch()) return false;
    bool ok = false;
    long long parsed = text.toLongLong(&ok);
    if (!ok) return false;
    *value = parsed;
    return true;
}

// Two decimal integers joined by a comma (blanks around each allowed).
bool parsePair(const std::optional<QString> &text, long long *first, long long *second) {
    if (!text) return false;
    qsizetype comma = text->indexOf(QLatin1Char(','));
    if (comma < 0) return false;
    return parseInteger(text->left(comma).trimmed(), first) &&
           parseInteger(text->mid(comma + 1).trimmed(), second);
}

// A script string literal in double quotes for text.
QString quoteForScript(const QString &text) {
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        switch (c.unicode()) {
            case '\\':
                out += QStringLiteral("\\\\");
                break;
            case '"':
                out += QStringLiteral("\\\"");
                break;
            case '\n':
                out += QStringLiteral("\\n");
                break;
            case '\r':
                out += QStringLiteral("\\r");
                break;
            // Line ends to a script, though not to a path.
            case 0x2028:
                out += QStringLiteral("\\u2028");
                break;
            case 0x2029:
                out += QStringLiteral("\\u2029");
                break;
            default:
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

}  // namespace

// One script call waiting for its answer. A call that waits (call) runs
// the event loop meanwhile, and calls nest: a task served inside one call's
// wait (a timer, a key) may call again, and each call waits for the answer
// that names it. A call that does not wait (callAsync) is told its answer
// from the event loop, through `done`.
struct PendingCall {
    unsigned callId = 0;
    bool answered = false;
    JSStatus status = JSStatus::busy;  // ready or error once answered
    std::optional<QString> answer;
    QEventLoop *loop = nullptr;                        // the loop a waiting call waits in
    std::function<void(std::optional<QString>)> done;  // a call that does not wait
    QTimer *limit = nullptr;                           // its time limit; owned
};

struct PageBridge::State {
    PageEngine *engine = nullptr;        // the page; not owned
    PageBridgeCallbacks callbacks;       // the reader's operations
    JSStatus status = JSStatus::ready;   // busy while a call waits, else the last call's end
    unsigned nextCallId = 1;             // number of the next call
    std::vector<PendingCall *> pending;  // the calls that wait, innermost last
    int timeLimitMs = kDefaultTimeLimitMs;

    unsigned takeCallId() {
        unsigned id = nextCallId++;
        if (nextCallId == 0) nextCallId = 1;
        return id;
    }
    void forget(PendingCall *call) {
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            if (*it == call) {
                pending.erase(it);
                break;
            }
        }
    }
    // The status once `call` ended (answered, or timed out: ready, as if
    // nothing had been asked).
    void ended(const PendingCall &call) {
        JSStatus end = call.answered ? call.status : JSStatus::ready;
        status = pending.empty() ? end : JSStatus::busy;
    }
    // Ends a call that does not wait, with its answer or none, and tells it.
    void finishAsync(PendingCall *call) {
        forget(call);
        ended(*call);
        std::optional<QString> answer;
        if (call->answered && call->status == JSStatus::ready) answer = call->answer;
        std::function<void(std::optional<QString>)> done = std::move(call->done);
        if (call->limit) {
            call->limit->stop();
            call->limit->disconnect();
            call->limit->deleteLater();
        }
        delete call;
        if (done) done(answer);
    }
};

PageBridge::PageBridge(PageEngine *engine) : m_state(new State) { m_state->engine = engine; }

PageBridge::~PageBridge() {
    // Calls that do not wait are told they got no answer.
    std::vector<PendingCall *> open;
    for (PendingCall *p : m_state->pending)
        if (p->done) open.push_back(p);
    for (PendingCall *p : open) m_state->finishAsync(p);
    delete m_state;
}

void PageBridge::setCallbacks(const PageBridgeCallbacks &callbacks) {
    m_state->callbacks = callbacks;
}

void PageBridge::setTimeLimitMs(int ms) { m_state->timeLimitMs = ms > 0 ? ms : 0; }

JSStatus PageBridge::status() const { return m_state->status; }

QString PageBridge::wrapScript(const QString &script, unsigned callId) {
    const QString id = QString::number(callId);
    const QString answer = QLatin1String(kHandlerObject) + QStringLiteral("jsCallbackHandler.");
    const QString error = QStringLiteral("    } catch (err) {\n      ") +
                          QLatin1String(kHandlerObject) +
                          QStringLiteral("jsErrorHandler.\n      postMessage( err.message, ") + id +
                          QStringLiteral(" );\n}");
    if (script.startsWith(QLatin1String("await"))) {
        // A rejected promise is answered as an error at once; unanswered,
        // the call would hold the reader for its whole time limit.
        const QString rejected = QStringLiteral(", err => {") + QLatin1String(kHandlerObject) +
                                 QStringLiteral(
                                     "jsErrorHandler.\npostMessage( '' + ((err && err.message) "
                                     "|| err), ") +
                                 id + QStringLiteral(" );}");
        return QStringLiteral("try { ") + script.mid(5) + QStringLiteral(".then( result => {") +
               answer + QStringLiteral("\npostMessage ( result, ") + id +
               QStringLiteral(" ); return result;}") + rejected + QStringLiteral(" );\n") + error;
    }
    return QStringLiteral("try { let str = '' + ") + script +
           QStringLiteral(
               ";\n      var ret = '';\n      if ((undefined != str) && (null != str))\n"
               "          ret = str;\n      ") +
           answer + QStringLiteral("\n      postMessage( ret, ") + id + QStringLiteral(" );\n") +
           error;
}

std::optional<QString> PageBridge::call(const QString &script) {
    State *s = m_state;
    if (!s->engine) return std::nullopt;
    PendingCall self;
    self.callId = s->takeCallId();
    s->pending.push_back(&self);
    s->status = JSStatus::busy;
    s->engine->runScript(wrapScript(script, self.callId));
    if (!self.answered) {
        // The page answers through the event loop; wait for it, bounded.
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(s->timeLimitMs);
        self.loop = &loop;
        // An answer that came while a call nested in this wait waited has
        // already asked this loop to quit; the check covers one that came
        // before the loop ran.
        if (!self.answered) loop.exec();
        self.loop = nullptr;
    }
    s->forget(&self);
    s->ended(self);
    if (!self.answered || self.status != JSStatus::ready) return std::nullopt;
    return self.answer;
}

void PageBridge::callAsync(const QString &script,
                           std::function<void(std::optional<QString>)> done) {
    State *s = m_state;
    if (!s->engine) {
        if (done) done(std::nullopt);
        return;
    }
    auto *self = new PendingCall;
    self->callId = s->takeCallId();
    self->done = done ? std::move(done) : [](std::optional<QString>) {};
    self->limit = new QTimer;
    self->limit->setSingleShot(true);
    const unsigned callId = self->callId;
    QObject::connect(self->limit, &QTimer::timeout, [s, callId] {
        for (PendingCall *p : s->pending) {
            if (p->callId == callId && p->done) {
                s->finishAsync(p);
                return;
            }
        }
    });
    s->pending.push_back(self);
    s->status = JSStatus::busy;
    self->limit->start(s->timeLimitMs);
    s->engine->runScript(wrapScript(script, callId));
}

long long PageBridge::callInt(const QString &script) {
    std::optional<QString> answer = call(script);
    long long value = 0;
    if (answer && parseInteger(*answer, &value)) return value;
    return 0;
}

bool PageBridge::callBool(const QString &script) {
    std::optional<QString> answer = call(script);
    return answer && answer->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

void PageBridge::receive(const QString &handler, const QVariant &body,
                         const std::optional<unsigned> &callId) {
    State *s = m_state;
    const PageBridgeCallbacks &cb = s->callbacks;
    auto isAnswer = handler == QLatin1String("jsCallbackHandler");
    auto isError = handler == QLatin1String("jsErrorHandler");
    if (isAnswer || isError) {
        // The answer goes to the waiting call it names (without a number,
        // to the innermost one); one that names no waiting call is late.
        PendingCall *target = nullptr;
        for (PendingCall *p : s->pending) {
            if (!p->answered && (!callId || p->callId == *callId)) target = p;
        }
        if (!target) return;
        if (body.typeId() == QMetaType::QString) {
            target->answer = isAnswer ? percentDecode(body.toString()) : body.toString();
        } else if (isAnswer && body.typeId() == QMetaType::Bool) {
            target->answer = body.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        }
        target->status = isAnswer ? JSStatus::ready : JSStatus::error;
        target->answered = true;
        if (target->done) {
            s->finishAsync(target);
        } else if (target->loop) {
            target->loop->quit();
        }
        return;
    }
    if (handler == QLatin1String("jsPDFTronLoadedHandler")) {
        if (cb.viewerLoaded) cb.viewerLoaded();
        return;
    }
    if (handler == QLatin1String("jsPDFDocLoadedHandler")) {
        if (cb.documentLoaded) cb.documentLoaded();
        return;
    }
    if (handler != QLatin1String("jsCallFunc") || body.typeId() != QMetaType::QVariantMap) return;
    const QVariantMap map = body.toMap();
    const QVariant funcValue = map.value(QStringLiteral("func"));
    if (funcValue.typeId() != QMetaType::QString) return;
    const QString func = funcValue.toString();
    const QVariant argValue = map.value(QStringLiteral("argsCSV"));
    const bool hasArg = argValue.typeId() == QMetaType::QString;
    if (func == QLatin1String("savePDF") && cb.clearSaveCompletion) cb.clearSaveCompletion();
    // Each callback with whether it takes its one argument.
    struct Callback {
        const char *name;
        bool takesArg;
        std::function<void(const QString &)> run;
    };
    auto plain = [](const std::function<void()> &f) {
        return [f](const QString &) {
            if (f) f();
        };
    };
    const Callback callbacks[] = {
        {"onPDFTronInitialized", false, plain(cb.onViewerInitialized)},
        {"onNumberUpdated", false, [](const QString &) {}},
        {"onAnnoUnderMouseChanged", true,
         [&cb](const QString &text) {
             if (cb.onAnnoUnderMouse) cb.onAnnoUnderMouse(text);
         }},
        {"savePDF", false, plain(cb.savePDF)},
        {"savePDFWithUI", false, plain(cb.savePDFWithUI)},
        {"printPDF", false, plain(cb.printPDF)},
        {"openPDFWithUI", false, plain(cb.openPDFWithUI)},
    };
    for (const Callback &c : callbacks) {
        if (func != QLatin1String(c.name)) continue;
        if (c.takesArg == hasArg) c.run(hasArg ? argValue.toString() : QString());
        return;
    }
}

void PageBridge::openPDFAtPath(const QString &path) {
    call(QStringLiteral("openPDFAtPath(") + quoteForScript(path) + QStringLiteral(");"));
}

bool PageBridge::getDocLimits(long long *location, long long *length) {
    return parsePair(call(QStringLiteral("await getDocLimitsAsync()")), location, length);
}

bool PageBridge::getHiliteRange(long long *location, long long *length) {
    long long start = 0;
    long long end = 0;
    if (!parsePair(call(QStringLiteral("await getHiliteRangeAsync()")), &start, &end)) return false;
    *location = start;
    *length = end - start;
    return true;
}

std::optional<QString> PageBridge::getDocSubrangeText(long long location, long long length) {
    return call(QStringLiteral("getDocSubrangeText(%1, %2);").arg(location).arg(location + length));
}

void PageBridge::setHiliteRange(long long location, long long length) {
    call(QStringLiteral("setHiliteRange(%1, %2);").arg(location).arg(location + length));
}

void PageBridge::startReadMode() { call(QStringLiteral("await startReadModeAsync()")); }

void PageBridge::finishReadMode() { call(QStringLiteral("finishReadMode()")); }

bool PageBridge::isModified() { return callBool(QStringLiteral("await isModifiedAsync()")); }

bool PageBridge::isPrintPermitted() {
    return callBool(QStringLiteral("await isPrintPermittedAsync()"));
}

void PageBridge::printPDF() { call(QStringLiteral("printPDF();")); }

void PageBridge::savePDF() { call(QStringLiteral("savePDF();")); }

QString PageBridge::getAnnotationTextUnderMouse() {
    return call(QStringLiteral("getAnnotationTextUnderMouse();")).value_or(QString());
}

long long PageBridge::getPageCount() { return callInt(QStringLiteral("getPageCount()")); }

void PageBridge::uploadBlobAtURL(const QString &url) {
    // Not wrapped and not waited for: the upload answers through the
    // reader's HTTP server. The URL goes in as a quoted string.
    if (m_state->engine)
        m_state->engine->runScript(QStringLiteral("g_viewerWnd.uploadBlobAtURL(") +
                                   quoteForScript(url) + QStringLiteral(");"));
}

const PageBridge::MenuAction *PageBridge::findMenuAction(const QString &name) {
    for (const MenuAction &row : kMenuActions)
        if (name == QLatin1String(row.name)) return &row;
    return nullptr;
}

bool PageBridge::validateMenuItem(const QString &action, bool hasDocument, bool hasDocumentPath,
                                  bool *checked) {
    const MenuAction *row = findMenuAction(action);
    if (!row) return false;
    switch (row->enable) {
        case MenuEnable::always:
            return true;
        case MenuEnable::never:
            return false;
        case MenuEnable::documentPath:
            return hasDocumentPath;
        case MenuEnable::severalPages:
            return hasDocument && getPageCount() > 1;
        case MenuEnable::document:
            break;
    }
    if (!hasDocument) return false;
    if (row->stateQuery) {
        bool on = callBool(QLatin1String(row->stateQuery));
        if (checked) *checked = on;
    }
    return true;
}

bool PageBridge::performPageCommand(const QString &action) {
    const MenuAction *row = findMenuAction(action);
    if (!row || !row->command) return false;
    callAsync(QLatin1String(row->command), nullptr);
    return true;
}

const char *PageBridge::keyCommand(unsigned modifiers, const QString &text, int virtualKey) {
    if ((modifiers & kPlatModCommand) && !text.isEmpty()) {
        if (text == QLatin1String("+") || text == QLatin1String("=")) return "zoomIn()";
        if (text == QLatin1String("-")) return "zoomOut()";
        if (text == QLatin1String("p") || text == QLatin1String("P")) return "printPDF";
        switch (virtualKey) {
            case kPlatVKeyLeft:
                return "rotateCCW()";
            case kPlatVKeyRight:
                return "rotateCW()";
            case kPlatVKeyDown:
                return "nextPage()";
            case kPlatVKeyUp:
                return "prevPage()";
            default:
                return nullptr;
        }
    }
    if (!(modifiers & kPlatModCommand) && (modifiers & kPlatModShift)) {
        if (virtualKey == kPlatVKeyLeft) return "firstPage()";
        if (virtualKey == kPlatVKeyRight) return "lastPage()";
    }
    return nullptr;
}
