// The object the viewer page's handlers call over the web channel; shared by
// ViewerPage.cpp alone (a header of its own so that its meta-object is made
// like any other).
#pragma once

#include "pdfreader/PageBridge.h"

#include <QObject>
#include <QVariant>
#include <optional>

// The object the page's handlers call over the web channel. Each slot takes
// the message's body and, for answers, the number of the call answered
// (null when the page posted on its own).
class ViewerPageLink : public QObject {
    Q_OBJECT
public:
    PageBridge *bridge = nullptr;

public slots:
    void jsCallFunc(const QVariant &body, const QVariant &) { deliver("jsCallFunc", body, {}); }
    void jsCallbackHandler(const QVariant &body, const QVariant &callId) {
        deliver("jsCallbackHandler", body, callId);
    }
    void jsErrorHandler(const QVariant &body, const QVariant &callId) {
        deliver("jsErrorHandler", body, callId);
    }
    void jsPDFTronLoadedHandler(const QVariant &body, const QVariant &) {
        deliver("jsPDFTronLoadedHandler", body, {});
    }
    void jsPDFDocLoadedHandler(const QVariant &body, const QVariant &) {
        deliver("jsPDFDocLoadedHandler", body, {});
    }

private:
    void deliver(const char *handler, const QVariant &body, const QVariant &callId) {
        if (!bridge) return;
        std::optional<unsigned> id;
        // A call number is a whole number the page echoes; anything else
        // counts as none given, which never matches a waiting call.
        if (callId.isValid() && !callId.isNull()) {
            bool ok = false;
            double value = callId.toDouble(&ok);
            id =
                (ok && value >= 1 && value <= 4294967295.0 && value == static_cast<unsigned>(value))
                    ? static_cast<unsigned>(value)
                    : 0u;
        }
        bridge->receive(QLatin1String(handler), body, id);
    }
};
