// The open and save panels of the vocabulary commands and the programs' file
// choices: one small function that a program's panel (the Qt dialog of
// FilePanelView.h, installed at start) answers, or a script in tests
// (FilePanel_InstallScript) instead of a person.
//
// Paths are QStrings (UTF-16). Main thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <vector>

enum FilePanelKind { kFilePanelOpen = 0, kFilePanelSave = 1 };

// What a panel asks.
struct FilePanelRequest {
    int kind = kFilePanelOpen;        // FilePanelKind
    QString title;                    // window title (empty: the dialog's own)
    QString confirmText;              // text of the confirming button (empty: the dialog's own)
    QString folder;                   // the folder the panel starts in
    QString proposedName;             // save panels: the file name proposed
    QStringList suffixes;             // allowed extensions without the dot ("vxv")
    bool directoriesAllowed = false;  // open panels: a folder may be chosen
};

// Runs the panel modally. The chosen path, or an empty text when the user
// cancelled. Under a script no window is shown: the next scripted answer
// is the result (an empty answer, or none left, cancels). Without a script
// the installed runner shows the panel; without a runner the panel counts
// as cancelled.
QString FilePanel_Run(const FilePanelRequest &request);

// The program's panel: shows the request and answers the chosen path, or
// an empty text for a cancel.
typedef QString (*FilePanelRunner)(const FilePanelRequest &request);
// Installs the runner (null: none). The programs install the Qt dialog at
// start (FilePanelView_Install).
void FilePanel_SetRunner(FilePanelRunner runner);

// The name part of a chosen path: what follows its last "/" (empty for a
// path that ends in "/").
QString FilePanel_FileName(const QString &path);
// The extension of a chosen path's name: what follows the last "." of its
// name part, not of a folder above it; empty without one.
QString FilePanel_Suffix(const QString &path);

// ---- test seam ---------------------------------------------------------------

// Installs answers (copied) for the coming panels and forgets the panels
// recorded before. Meant for tests alone.
void FilePanel_InstallScript(const QStringList &answers);
// Removes the script: panels show windows again.
void FilePanel_RemoveScript();
// The panels asked since the script was installed, in order.
std::vector<FilePanelRequest> FilePanel_Asked();
