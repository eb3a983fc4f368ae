// Modal alerts over Qt Widgets. See MsgBox.h.
//
// An alert is a small dialog of our own rather than QMessageBox: the
// buttons must keep the caller's order and report their index, and an
// optional one-line entry sits under the texts.
#include "MapCommon/msgbox/MsgBox.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdarg>
#include <vector>

#include "MapCommon/LocStr.h"
#include "MapCommon/msgbox/MsgBoxInt.h"

namespace {

// The main program's string table.
constexpr const char *kTable = "Localizable";

// Result codes of the dialog: a button's index plus this base, so that no
// button answers as a dialog closed by Escape (0).
constexpr int kFirstButtonCode = 1000;

// Side of the alert's icon, in pixels.
constexpr int kIconSize = 48;

// Width of the text entry, in pixels.
constexpr int kEntryWidth = 200;

}  // namespace

// The text of a key, or the key itself when no table has it.
static std::string localized(const char *key) {
    if (key == nullptr) return std::string();
    const char *text = LocStr_Get(kTable, key, nullptr);
    return text != nullptr ? text : key;
}

// Maps the index of the button pressed to the result: the first three
// buttons answer 0..2, anything else -1.
static int resultForButton(int index) { return index >= 0 && index <= 2 ? index : -1; }

// Shows the alert and answers the index of the button pressed, or -1.
static int runDialog(const MsgBoxAsked &asked, std::string *enteredLine) {
    QDialog dialog;
    dialog.setWindowTitle(QApplication::applicationDisplayName());
    if (asked.floating) dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);

    QHBoxLayout *top = new QHBoxLayout(&dialog);
    QIcon icon = QApplication::windowIcon();
    // Without the program's own icon, the style's information sign: the
    // note that an alert is (a document icon would say "file").
    if (icon.isNull()) icon = dialog.style()->standardIcon(QStyle::SP_MessageBoxInformation);
    QLabel *iconLabel = new QLabel;
    iconLabel->setPixmap(icon.pixmap(kIconSize, kIconSize));
    iconLabel->setAlignment(Qt::AlignTop);
    top->addWidget(iconLabel);

    QVBoxLayout *column = new QVBoxLayout;
    top->addLayout(column);
    if (!asked.message.empty()) {
        QLabel *message = new QLabel(QString::fromStdString(asked.message));
        QFont bold = message->font();
        bold.setBold(true);
        message->setFont(bold);
        message->setWordWrap(true);
        column->addWidget(message);
    }
    if (!asked.informative.empty()) {
        QLabel *informative = new QLabel(QString::fromStdString(asked.informative));
        informative->setWordWrap(true);
        column->addWidget(informative);
    }
    QLineEdit *entry = nullptr;
    if (asked.hasEntry) {
        entry = new QLineEdit;
        entry->setObjectName("entry");
        entry->setFixedWidth(kEntryWidth);
        // The message asks for the line: it names the entry for screen
        // readers.
        entry->setAccessibleName(QString::fromStdString(asked.message));
        column->addWidget(entry);
    }
    QHBoxLayout *row = new QHBoxLayout;
    row->addStretch(1);
    for (size_t i = 0; i < asked.buttons.size(); i++) {
        QPushButton *button = new QPushButton(QString::fromStdString(asked.buttons[i]));
        button->setAutoDefault(false);
        button->setDefault(i == 0);
        int code = kFirstButtonCode + (int)i;
        QObject::connect(button, &QPushButton::clicked, &dialog,
                         [&dialog, code] { dialog.done(code); });
        row->addWidget(button);
    }
    column->addLayout(row);

    int code = dialog.exec();
    if (entry != nullptr && enteredLine != nullptr) *enteredLine = entry->text().toStdString();
    return code >= kFirstButtonCode ? code - kFirstButtonCode : -1;
}

// Runs one alert: by the answer script when one is installed, else as a
// dialog when there is an application for it.
static int runAlert(const MsgBoxAsked &asked, std::string *enteredLine) {
    int index;
    if (msgBoxScriptActive()) {
        std::string line;
        index = msgBoxScriptAnswer(asked, &line);
        if (asked.hasEntry && enteredLine != nullptr) *enteredLine = line;
    } else if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr) {
        return -1;
    } else {
        index = runDialog(asked, enteredLine);
    }
    return resultForButton(index);
}

// Collects the button titles: the first two when given, then the further
// ones up to the null.
static std::vector<std::string> collectButtons(const char *b1, const char *b2, va_list more,
                                               bool byKey) {
    std::vector<std::string> titles;
    auto add = [&](const char *t) { titles.push_back(byKey ? localized(t) : std::string(t)); };
    if (b1 != nullptr) add(b1);
    if (b2 != nullptr) add(b2);
    for (const char *t = va_arg(more, const char *); t != nullptr; t = va_arg(more, const char *)) {
        add(t);
    }
    return titles;
}

int MsgBox_Show(const char *message, const char *informative, std::string *enteredLine, int unused,
                const char *button1, const char *button2, ...) {
    (void)unused;
    MsgBoxAsked asked;
    asked.message = message ? message : "";
    asked.informative = informative ? informative : "";
    asked.hasEntry = enteredLine != nullptr;
    asked.floating = true;
    va_list more;
    va_start(more, button2);
    asked.buttons = collectButtons(button1, button2, more, false);
    va_end(more);
    return runAlert(asked, enteredLine);
}

int MsgBox_ShowWithKeys(const char *messageKey, const char *informativeKey,
                        std::string *enteredLine, int unused, const char *button1Key,
                        const char *button2Key, ...) {
    (void)unused;
    MsgBoxAsked asked;
    asked.message = localized(messageKey);
    asked.informative = localized(informativeKey);
    asked.hasEntry = enteredLine != nullptr;
    asked.floating = false;
    va_list more;
    va_start(more, button2Key);
    asked.buttons = collectButtons(button1Key, button2Key, more, true);
    va_end(more);
    return runAlert(asked, enteredLine);
}

int MsgBox_Ok(const char *messageKey, const char *informativeKey) {
    return MsgBox_ShowWithKeys(messageKey, informativeKey, nullptr, 0, "OK", nullptr, nullptr);
}

int MsgBox_Yes_No(const char *messageKey, const char *informativeKey) {
    int r = MsgBox_ShowWithKeys(messageKey, informativeKey, nullptr, 0, "Yes", "No", nullptr);
    return r == 0 ? 1 : 0;
}
