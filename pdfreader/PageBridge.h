// The bridge between the reader and its viewer page: the only way the
// reader acts on the page.
//
// Two channels. Scripts the reader runs in the page (PageBridge::call), and
// messages the page posts to five named handlers (PageBridge::receive):
// "jsCallFunc" (the page asks the reader to do something), "jsCallbackHandler"
// (the answer of a script call), "jsErrorHandler" (a script call failed),
// "jsPDFTronLoadedHandler" (the viewer is up) and "jsPDFDocLoadedHandler" (a
// document finished loading).
//
// Design. The bridge wraps each script so that the page posts its value
// (or error) back, and starts it. A call either waits for the answer (call),
// running the thread's event loop until it arrives or the time limit (10 s)
// passes, or is told the answer later from the event loop (callAsync). The
// browser engine may hold the page's answers back while the reader waits in
// a loop of its own rather than in its main loop, so what must not stall
// (the main program's requests, the key and menu commands) does not wait.
// Waiting calls nest: a call made while another waits (from a timer
// or a link request served inside the wait) runs its script and waits for
// its own answer, and the outer call then goes on waiting for its own. Each
// call carries a number that its answer echoes, so an answer goes to the
// call that asked, and a late answer of an earlier call that timed out is
// never taken for the answer of a later one. The page percent-encodes every text it answers,
// so a text containing "%" survives; an answer that is not valid
// percent-encoding counts as none.
//
// The page itself is behind PageEngine: the real one is a Qt WebEngine page
// whose handlers arrive through QWebChannel (PageView.h); tests give a fake.
// Main thread only.
#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>

// The page the bridge talks to.
class PageEngine {
public:
    virtual ~PageEngine() = default;
    // Starts script in the page without waiting; its result is not used.
    virtual void runScript(const QString &script) = 0;
};

// The reader's operations that the page may ask for, and the reader-side
// reactions to page events. Unset entries do nothing.
struct PageBridgeCallbacks {
    std::function<void()> onViewerInitialized;              // "onPDFTronInitialized"
    std::function<void(const QString &)> onAnnoUnderMouse;  // "onAnnoUnderMouseChanged"
    std::function<void()> clearSaveCompletion;  // before "savePDF" and the save menu items
    std::function<void()> savePDF;              // "savePDF"
    std::function<void()> savePDFWithUI;        // "savePDFWithUI"
    std::function<void()> printPDF;             // "printPDF"
    std::function<void()> openPDFWithUI;        // "openPDFWithUI"
    std::function<void()> viewerLoaded;         // "jsPDFTronLoadedHandler"
    std::function<void()> documentLoaded;       // "jsPDFDocLoadedHandler"
};

// State of the script calls: busy while one waits, else how the last one ended.
enum class JSStatus : unsigned char { ready = 0, busy = 1, error = 2 };

class PageBridge {
public:
    // The five handler names, in the order the page's channel registers them.
    static const char *const kHandlerNames[5];

    // The bridge does not own the engine; it must outlive the bridge.
    explicit PageBridge(PageEngine *engine);
    ~PageBridge();
    PageBridge(const PageBridge &) = delete;
    PageBridge &operator=(const PageBridge &) = delete;

    void setCallbacks(const PageBridgeCallbacks &callbacks);

    // The longest wait of one call in milliseconds (10,000 unless set).
    void setTimeLimitMs(int ms);

    // ---- Script calls ------------------------------------------------------

    // Runs script in the page and waits for its answer: the text the page
    // gave (a truth value as "true"/"false"), or nothing on an error, a
    // time-out or another kind of value. A
    // script beginning with "await" is taken as a promise and answered with
    // its resolved value; a rejected promise ends the call as an error.
    std::optional<QString> call(const QString &script);
    // The same without waiting: starts the script and returns; done (may be
    // null) runs once from the event loop with the answer, or with nothing
    // on an error, a time-out or the bridge's end. An engine that answers
    // at once runs done before this returns.
    void callAsync(const QString &script, std::function<void(std::optional<QString>)> done);
    // The answer as a decimal integer with an optional sign; 0 for none.
    long long callInt(const QString &script);
    // The answer is "true" in any letter case.
    bool callBool(const QString &script);
    JSStatus status() const;
    // The text the bridge evaluates for script and call number callId
    // (exposed for the page's own tests).
    static QString wrapScript(const QString &script, unsigned callId);

    // ---- Messages from the page --------------------------------------------

    // One message posted to the named handler. callId is the number an
    // answer echoes (absent for messages the page posts of its own accord).
    void receive(const QString &handler, const QVariant &body,
                 const std::optional<unsigned> &callId = std::nullopt);

    // ---- The page functions the reader calls -------------------------------

    // "openPDFAtPath" with path quoted as a script string.
    void openPDFAtPath(const QString &path);
    // Two integers joined by a comma: (location, length) of the document;
    // false when there is no such answer.
    bool getDocLimits(long long *location, long long *length);
    // The highlight as (location, length) from the page's start and end.
    bool getHiliteRange(long long *location, long long *length);
    // The text of [location, location + length), or nothing.
    std::optional<QString> getDocSubrangeText(long long location, long long length);
    void setHiliteRange(long long location, long long length);
    void startReadMode();
    void finishReadMode();
    bool isModified();
    bool isPrintPermitted();
    void printPDF();
    void savePDF();
    QString getAnnotationTextUnderMouse();
    long long getPageCount();
    // Starts the page's upload of a downloaded document (not waited for).
    void uploadBlobAtURL(const QString &url);

    // ---- Menu actions, validation and keys ---------------------------------

    // What a menu action needs: the command script, the check-mark query,
    // and when it is enabled.
    enum class MenuEnable { always, never, document, documentPath, severalPages };
    struct MenuAction {
        const char *name;        // "IBA_onFitWidth"
        const char *command;     // script, or null for reader operations
        const char *stateQuery;  // check-mark query, or null
        MenuEnable enable;
    };
    // The action named name, or null for an action the reader does not know
    // (such an action is disabled).
    static const MenuAction *findMenuAction(const QString &name);
    // Validation: whether the item is enabled; *checked is set from the
    // state query for items with one when a document is open, else left.
    bool validateMenuItem(const QString &action, bool hasDocument, bool hasDocumentPath,
                          bool *checked);
    // Starts the command of a menu action that is a page command (its
    // answer is not waited for); false when the action is not one (the
    // reader performs it itself).
    bool performPageCommand(const QString &action);

    // The key monitor: the page command for a key-down with these modifiers
    // (platform/PlatKeyCodes.h kPlatMod* bits), text and virtual key code, or
    // null when the key passes on. "printPDF" means the reader's print.
    static const char *keyCommand(unsigned modifiers, const QString &text, int virtualKey);

private:
    struct State;
    State *m_state;
};
