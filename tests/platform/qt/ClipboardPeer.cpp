// Another application on the clipboard, for the clipboard's desktop tests.
//
//   ClipboardPeer own FORMAT HEX [FORMAT HEX ...]
//       Takes the clipboard with the formats given (each one's bytes in
//       hexadecimal), prints "ready <pid>" and keeps the clipboard until its
//       standard input closes; it then exits, and the clipboard has no owner.
//   ClipboardPeer read FORMAT
//       Prints the bytes of that format of the clipboard in hexadecimal on
//       one line ("none" when the clipboard does not offer it) and exits.
#include <unistd.h>

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    QGuiApplication app(argc, argv);
    if (argc >= 4 && strcmp(argv[1], "own") == 0 && argc % 2 == 0) {
        auto *data = new QMimeData;
        for (int i = 2; i + 1 < argc; i += 2)
            data->setData(QString::fromUtf8(argv[i]), QByteArray::fromHex(argv[i + 1]));
        QGuiApplication::clipboard()->setMimeData(data);
        printf("ready %d\n", (int)getpid());
        fflush(stdout);
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(&input, &QSocketNotifier::activated, [&]() {
            char chunk[256];
            if (read(STDIN_FILENO, chunk, sizeof chunk) <= 0) app.quit();
        });
        return app.exec();
    }
    if (argc == 3 && strcmp(argv[1], "read") == 0) {
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        const QString format = QString::fromUtf8(argv[2]);
        if (data == nullptr || !data->hasFormat(format)) {
            printf("none\n");
        } else {
            printf("%s\n", data->data(format).toHex().constData());
        }
        return 0;
    }
    fprintf(stderr, "usage: ClipboardPeer own FORMAT HEX [FORMAT HEX ...] | read FORMAT\n");
    return 2;
}
