// The open and save panels over QFileDialog, and their answer script.
#include "ui/FilePanel.h"

#include <QFileDialog>

// Asks for one path, either through a modal QFileDialog or, while a script is installed, by taking
// the next prepared answer without opening a dialog. An empty string means no choice in both
// cases, so callers need only one test. The script state is a single unlocked static shared by the
// functions below.
static struct {
    bool scripted;                        // a script is installed
    QStringList answers;                  // answers not yet taken
    std::vector<FilePanelRequest> asked;  // panels asked under the script
} s;

namespace {

// Suffixes come without their dot: "txt" and "map" give "*.txt *.map", one filter that matches
// either.
QString nameFilter(const QStringList &suffixes) {
    QStringList patterns;
    for (const QString &suffix : suffixes) patterns << QStringLiteral("*.") + suffix;
    return patterns.join(QLatin1Char(' '));
}

}  // namespace

QString FilePanel_Run(const FilePanelRequest &request) {
    if (s.scripted) {
        // Recorded before the answers are checked, so a request that finds none left, and so
        // counts as cancelled, is still listed.
        s.asked.push_back(request);
        if (s.answers.isEmpty()) return QString();
        return s.answers.takeFirst();
    }
    QFileDialog dialog(nullptr, request.title, request.folder);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (!request.suffixes.isEmpty()) dialog.setNameFilter(nameFilter(request.suffixes));
    if (!request.confirmText.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.confirmText);
    if (request.kind == kFilePanelSave) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt appends this when the typed name has no suffix; the first entry of the list is
        // therefore the preferred one.
        if (!request.suffixes.isEmpty()) dialog.setDefaultSuffix(request.suffixes.first());
        if (!request.proposedName.isEmpty()) dialog.selectFile(request.proposedName);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // A folder may be chosen too when asked; the command reports it.
        dialog.setFileMode(request.directoriesAllowed ? QFileDialog::AnyFile
                                                      : QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

void FilePanel_InstallScript(const QStringList &answers) {
    s.scripted = true;
    s.answers = answers;
    s.asked.clear();
}

void FilePanel_RemoveScript() {
    // The recorded requests are kept, so they can still be read after removal; the next install
    // clears them.
    s.scripted = false;
    s.answers.clear();
}

std::vector<FilePanelRequest> FilePanel_Asked() { return s.asked; }
