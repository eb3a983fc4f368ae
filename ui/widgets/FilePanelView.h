// FilePanelView: the open and save panels as modal Qt file dialogs that stay
// on top, filtered by the request's suffixes. The programs install them as
// the file panels' runner (FilePanel.h) at start. Needs a QApplication;
// main thread only.
#pragma once

#include "ui/logic/FilePanel.h"

// Shows the request in a file dialog: the chosen path, or an empty text
// when the user cancelled.
QString FilePanelView_Run(const FilePanelRequest &request);

// Makes FilePanelView_Run the runner of FilePanel_Run.
void FilePanelView_Install();
