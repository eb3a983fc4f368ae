// PlatClipboard: the clipboard through QGuiApplication::clipboard().
//
// Design: Qt signals every change of the clipboard (its own writes at once;
// another application's new ownership, and the owner going away, when the
// X server's notification is handled). A connection made on the first call
// in an application counts those signals; it belongs to the clipboard
// object, so it ends with the application and a later application gets a
// new one. Waiting runs a nested Qt event loop that a change or a timer
// ends.
#include "platform/qt/PlatClipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <memory>
#include <utility>
#include <vector>

#include "platform/PlatString.h"

struct PlatClipboardSaved {
    std::vector<std::pair<QString, QByteArray>> formats;  // MIME type and bytes, in offered order
    QImage image;  // an image only this process's Qt held; null otherwise
};

static struct {
    QPointer<QClipboard> watched;  // the clipboard whose changes are being counted
    long long changeCount = 0;     // changes seen since the module first ran
} s_clipboard;

namespace {

// The application's clipboard, with its changes counted; null without an
// application or off its thread (Qt's clipboard belongs to the
// application's thread).
QClipboard *clipboard() {
    QGuiApplication *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (app == nullptr || QThread::currentThread() != app->thread()) return nullptr;
    QClipboard *board = QGuiApplication::clipboard();
    if (board != nullptr && s_clipboard.watched != board) {
        s_clipboard.watched = board;
        QObject::connect(board, &QClipboard::changed, board, [](QClipboard::Mode mode) {
            if (mode == QClipboard::Clipboard) s_clipboard.changeCount++;
        });
    }
    return board;
}

// True when every surrogate unit in units is part of a pair.
bool surrogatesPaired(const unsigned short *units, int nUnits) {
    for (int i = 0; i < nUnits; i++) {
        unsigned short u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= nUnits || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
            i++;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

// True for the formats a saved content keeps: MIME type names. On X11 Qt
// also lists the selection protocol's own targets (TARGETS, TIMESTAMP,
// MULTIPLE) under their atom names, and its in-process image name, whose
// bytes are not the image (the image is saved as an image instead).
bool isContentFormat(const QString &format) {
    if (format == QLatin1String("application/x-qt-image")) return false;
    int slash = (int)format.indexOf(QLatin1Char('/'));
    if (slash <= 0 || slash == (int)format.size() - 1) return false;
    for (QChar c : format) {
        if (c.isSpace()) return false;
    }
    return true;
}

}  // namespace

int PlatClipboard_CopyText(PlatString *text) {
    if (text == nullptr) return 0;
    *text = PlatString();
    QClipboard *board = clipboard();
    if (board == nullptr) return 0;
    const QMimeData *data = board->mimeData(QClipboard::Clipboard);
    if (data == nullptr || !data->hasText()) return 0;
    QString plain = data->text();
    if (plain.size() > kPlatClipboardMaxTextUnits) return 0;
    *text = PlatString(reinterpret_cast<const unsigned short *>(plain.utf16()), (int)plain.size());
    return 1;
}

int PlatClipboard_SetText(const unsigned short *units, int nUnits) {
    if (nUnits < 0 || nUnits > kPlatClipboardMaxTextUnits || (units == nullptr && nUnits > 0))
        return 0;
    if (nUnits > 0 && !surrogatesPaired(units, nUnits)) return 0;
    QClipboard *board = clipboard();
    if (board == nullptr) return 0;
    QString plain = nUnits > 0
                        ? QString::fromUtf16(reinterpret_cast<const char16_t *>(units), nUnits)
                        : QString(QLatin1String(""));
    board->setText(plain, QClipboard::Clipboard);
    return 1;
}

long long PlatClipboard_GetChangeCount() {
    if (clipboard() == nullptr) return 0;
    return s_clipboard.changeCount;
}

int PlatClipboard_WaitForChange(long long since, int timeoutMs) {
    QClipboard *board = clipboard();
    if (board == nullptr) return 0;
    if (s_clipboard.changeCount != since) return 1;
    if (timeoutMs <= 0) return 0;
    if (timeoutMs > kPlatClipboardMaxWaitMs) timeoutMs = kPlatClipboardMaxWaitMs;

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Connected after the counting connection, so the count has moved when
    // this runs.
    QObject::connect(board, &QClipboard::changed, &loop, [&loop](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard) loop.quit();
    });
    deadline.start(timeoutMs);
    loop.exec();
    return s_clipboard.changeCount != since ? 1 : 0;
}

PlatClipboardSaved *PlatClipboard_Save() {
    QClipboard *board = clipboard();
    if (board == nullptr) return nullptr;
    // Freed on every way out but the last.
    std::unique_ptr<PlatClipboardSaved> saved(new PlatClipboardSaved);
    const long long countBefore = s_clipboard.changeCount;
    const QMimeData *data = board->mimeData(QClipboard::Clipboard);
    long long nBytes = 0;
    const QStringList formats = data != nullptr ? data->formats() : QStringList();
    for (const QString &format : formats) {
        if (!isContentFormat(format)) continue;
        bool seen = false;
        for (const auto &kept : saved->formats) seen = seen || kept.first == format;
        if (seen) continue;
        // Asking another owner runs events, during which this process may
        // lose the clipboard and Qt free its own content; so the content is
        // looked up again for each format.
        data = board->mimeData(QClipboard::Clipboard);
        if (data == nullptr) return nullptr;
        QByteArray bytes = data->data(format);
        nBytes += bytes.size();
        if (nBytes > kPlatClipboardMaxSavedBytes) return nullptr;
        saved->formats.emplace_back(format, std::move(bytes));
    }
    // An image this process put there with QClipboard::setImage is listed
    // only under Qt's in-process name; it is kept as the image, from which
    // Qt offers every image format to other programs again.
    bool hasImage = false;
    for (const auto &kept : saved->formats) hasImage = hasImage || kept.first.startsWith("image/");
    data = board->mimeData(QClipboard::Clipboard);
    if (!hasImage && data != nullptr && data->hasImage()) {
        saved->image = qvariant_cast<QImage>(data->imageData());
        nBytes += saved->image.sizeInBytes();
        if (nBytes > kPlatClipboardMaxSavedBytes) return nullptr;
    }
    if (s_clipboard.changeCount != countBefore) return nullptr;
    return saved.release();
}

int PlatClipboard_Restore(const PlatClipboardSaved *saved) {
    if (saved == nullptr) return 0;
    QClipboard *board = clipboard();
    if (board == nullptr) return 0;
    if (saved->formats.empty() && saved->image.isNull()) {
        board->clear(QClipboard::Clipboard);
        return 1;
    }
    auto *data = new QMimeData;
    if (!saved->image.isNull()) data->setImageData(saved->image);
    for (const auto &format : saved->formats) data->setData(format.first, format.second);
    // The clipboard takes the content over.
    board->setMimeData(data, QClipboard::Clipboard);
    return 1;
}

int PlatClipboard_GetSavedFormatCount(const PlatClipboardSaved *saved) {
    if (saved == nullptr) return 0;
    return (int)saved->formats.size() + (saved->image.isNull() ? 0 : 1);
}

void PlatClipboard_DisposeSaved(PlatClipboardSaved **saved) {
    if (saved == nullptr || *saved == nullptr) return;
    delete *saved;
    *saved = nullptr;
}
