// The file panels as Qt file dialogs.
#include "ui/widgets/FilePanelView.h"

#include <QFileDialog>

namespace {

// Joins the suffixes into one filter text with a space between patterns, so "txt" and "doc" become
// "*.txt *.doc". The dot is added here, so a suffix must come without its own.
QString nameFilter(const QStringList &suffixes) {
    QStringList patterns;
    for (const QString &suffix : suffixes) patterns << QStringLiteral("*.") + suffix;
    return patterns.join(QLatin1Char(' '));
}

}  // namespace

QString FilePanelView_Run(const FilePanelRequest &request) {
    QFileDialog dialog(nullptr, request.title, request.folder);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    if (!request.suffixes.isEmpty()) dialog.setNameFilter(nameFilter(request.suffixes));
    if (!request.confirmText.isEmpty())
        dialog.setLabelText(QFileDialog::Accept, request.confirmText);
    if (request.kind == kFilePanelSave) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt appends this to a typed name that has no suffix: with "txt" first in the list,
        // "notes" comes back as "notes.txt".
        if (!request.suffixes.isEmpty()) dialog.setDefaultSuffix(request.suffixes.first());
        if (!request.proposedName.isEmpty()) dialog.selectFile(request.proposedName);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // A folder may be chosen too when asked; the command reports it.
        dialog.setFileMode(request.directoriesAllowed ? QFileDialog::AnyFile
                                                      : QFileDialog::ExistingFile);
    }
    // Cancel and an empty selection both end as an empty text, so the caller has one case to test
    // for.
    if (dialog.exec() != QDialog::Accepted) return QString();
    const QStringList chosen = dialog.selectedFiles();
    return chosen.isEmpty() ? QString() : chosen.first();
}

// The runner is a plain function without state; each request builds its own dialog.
void FilePanelView_Install() { FilePanel_SetRunner(FilePanelView_Run); }
