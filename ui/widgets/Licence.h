// The licence-agreement window (EULA): shows the licence text shipped with
// the program, read-only, filling the window, with an OK button. Opened
// from the main menu and the options menu; runs modally through the dialog
// base (DialogController.h), so the input-method link is paused while it
// is up.
//
// The text is the file "EULA.txt" of the resources folder (PlatFolders.h),
// in any encoding the text-file reader detects (MapCommon/TFIO.h). When it
// is missing, a folder, unreadable or larger than kEULAMaxBytes, the window
// shows the string table's "EULA_Missing" instead. The title is
// "End_User_License_Agreement", the button "OK".
//
// Main thread only; needs a QApplication.
#pragma once

#include <QString>

#include "ui/widgets/DialogController.h"

class QPlainTextEdit;

// Largest licence file read, in bytes: a licence is a few pages of text.
inline constexpr long long kEULAMaxBytes = 4 * 1024 * 1024;

class EULA : public DialogController {
public:
    explicit EULA(QWidget *parent = nullptr);

    // Runs the window modally, centred on the main screen and kept inside
    // its visible area; returns when it has been closed.
    static void show();

    // Fills the text view from the licence file (done on construction).
    void populateItems();

    // A page of text at a readable width, within the main screen's visible
    // area (the text view scrolls for the rest).
    QSize sizeHint() const override;

private:
    QPlainTextEdit *m_text;  // the licence, read-only
};

// The licence text of the file at path (UTF-8 path); the missing-licence
// message when it is missing, a folder, unreadable or too large.
QString EULA_ReadText(const char *path);
