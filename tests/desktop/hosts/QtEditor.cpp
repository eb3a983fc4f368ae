// A small Qt 6 Widgets editor that the desktop tests type into: one window
// with a single-line edit above a multi-line plain-text edit, and on
// request a menu bar above them.
//
//   QtEditor [--focus entry|view] [--title TITLE] [--x X] [--y Y]
//            [--entry-text TEXT] [--view-text TEXT]
//            [--entry-kind plain|password|read-only] [--menu no|yes]
//            [--report-selection no|yes]
//
// The window is placed at (X, Y) on the screen (without a window manager
// it stays exactly there). Once it is mapped and active, with the chosen
// widget focused, the program prints "ready <pid>" on standard output. It
// runs until it is killed or its standard input closes.
#include <unistd.h>

#include <utility>

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSocketNotifier>
#include <QString>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/desktop/hosts/EditorOptions.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    EditorOptions options;
    options.title = "QtEditor";
    if (!EditorParseOptions(argc, argv, &options)) {
        fprintf(stderr,
                "usage: QtEditor [--focus entry|view] [--title TITLE] [--x X] [--y Y] "
                "[--entry-text TEXT] [--view-text TEXT] [--entry-kind plain|password|read-only] "
                "[--menu no|yes] [--report-selection no|yes]\n");
        return 2;
    }

    QWidget window;
    window.setWindowTitle(QString::fromStdString(options.title));
    window.resize(400, 240);
    window.move(options.x, options.y);
    auto *layout = new QVBoxLayout(&window);
    auto *entry = new QLineEdit(QString::fromStdString(options.entryText), &window);
    auto *view = new QPlainTextEdit(QString::fromStdString(options.viewText), &window);
    if (options.entryKind == "password") entry->setEchoMode(QLineEdit::Password);
    if (options.entryKind == "read-only") entry->setReadOnly(true);
    layout->addWidget(entry);
    layout->addWidget(view);
    if (options.menu) {
        auto *bar = new QMenuBar(&window);
        QMenu *file = bar->addMenu("&File");
        file->addAction("Open");
        file->addAction("Close");
        layout->setMenuBar(bar);
    }
    QWidget *focusTarget = options.focus == "view" ? static_cast<QWidget *>(view) : entry;

    // The caret starts at the end of the initial text, where typing goes.
    entry->setCursorPosition(entry->text().size());
    view->moveCursor(QTextCursor::End);
    focusTarget->setFocus();

    if (options.reportSelection) {
        // The selection printed whenever it changes, as a character range.
        auto report = [entry, last = std::pair<int, int>(-1, -1)]() mutable {
            int start =
                entry->hasSelectedText() ? entry->selectionStart() : entry->cursorPosition();
            int end = entry->hasSelectedText() ? entry->selectionEnd() : start;
            if (std::pair<int, int>(start, end) == last) return;
            last = {start, end};
            printf("selection %d %d\n", start, end);
            fflush(stdout);
        };
        QObject::connect(entry, &QLineEdit::selectionChanged, entry, report);
        QObject::connect(entry, &QLineEdit::cursorPositionChanged, entry, report);
    }

    bool announced = false;
    auto announceIfReady = [&]() {
        if (announced || !window.isActiveWindow() || !focusTarget->hasFocus()) return;
        announced = true;
        printf("ready %d\n", (int)getpid());
        fflush(stdout);
    };
    QObject::connect(&app, &QApplication::focusChanged, &window,
                     [&](QWidget *, QWidget *) { announceIfReady(); });

    // The test that started us is gone when our standard input closes.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&]() {
        char chunk[256];
        if (read(STDIN_FILENO, chunk, sizeof chunk) <= 0) app.quit();
    });

    window.show();
    // Without a window manager, activation sets the X input focus directly.
    window.activateWindow();
    announceIfReady();
    return app.exec();
}
