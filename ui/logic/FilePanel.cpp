// The file panels' dispatch: the answer script, else the program's runner.
#include "ui/logic/FilePanel.h"

static struct {
    bool scripted;                        // a script is installed
    QStringList answers;                  // answers not yet taken
    std::vector<FilePanelRequest> asked;  // panels asked under the script
    FilePanelRunner runner;               // the program's panel; null: none
} s;

QString FilePanel_Run(const FilePanelRequest &request) {
    if (s.scripted) {
        s.asked.push_back(request);
        if (s.answers.isEmpty()) return QString();
        return s.answers.takeFirst();
    }
    return s.runner != nullptr ? s.runner(request) : QString();
}

void FilePanel_SetRunner(FilePanelRunner runner) { s.runner = runner; }

void FilePanel_InstallScript(const QStringList &answers) {
    s.scripted = true;
    s.answers = answers;
    s.asked.clear();
}

void FilePanel_RemoveScript() {
    s.scripted = false;
    s.answers.clear();
}

std::vector<FilePanelRequest> FilePanel_Asked() { return s.asked; }

QString FilePanel_FileName(const QString &path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString FilePanel_Suffix(const QString &path) {
    const QString name = FilePanel_FileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}
