// The About window: the program's logo, its name and version with the date
// its executable was made, and the copyright notice. Opened from the main
// menu and the options menu; runs modally through the dialog base
// (DialogController.h), so the input-method link is paused while it is up.
//
// Texts come from the string table: the title ("About_title"), the notice
// ("About6", filled with the current year) and the OK button ("OK"). The
// logo is the image "logo.png" of the resources folder (PlatFolders.h);
// without it the window shows no image.
//
// Main thread only; needs a QApplication.
#pragma once

#include <QDateTime>
#include <QString>

#include "ui/widgets/DialogController.h"

class QLabel;

class About : public DialogController {
public:
    explicit About(QWidget *parent = nullptr);

    // Runs the window modally, centred on the main screen and kept inside
    // its visible area; returns when it has been closed.
    static void show();

    // Fills the image, the notice and the text label (done on construction).
    void populateItems();

private:
    QLabel *m_image;   // the logo, empty without one
    QLabel *m_text;    // name and version, then the executable's date
    QLabel *m_notice;  // the copyright notice
};

// The text label's contents: name and version separated by a space, and on
// the next line the date formatted "dd-MMM-yy" with English month names
// ("07-Mar-25"); an invalid date leaves the second line empty.
QString About_Text(const QString &name, const QString &version, const QDateTime &made);

// When the program's executable was made: its creation time where the file
// system keeps one, else its last modification; invalid when unknown.
QDateTime About_ExecutableDate();
