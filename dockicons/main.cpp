// Pentrel: places a program's icon in the Dock of the machine's users and,
// on request, a link to it on their Desktops; run by an installer, silently
// or with a small option window (dockicons/PentrelCmd.h).
#include <stdio.h>
#include <stdlib.h>

#include <QApplication>
#include <string>

#include "dockicons/DockIcons.h"
#include "dockicons/PentrelCmd.h"
#include "dockicons/PentrelWindow.h"
#include "platform/PlatFolders.h"

extern char **environ;

// Whether Qt has a display to show the window on (without one, making the
// application would end the process).
static bool haveDisplay() {
    const char *names[] = {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"};
    for (const char *name : names) {
        const char *value = getenv(name);
        if (value != nullptr && value[0] != '\0') return true;
    }
    return false;
}

int main(int argc, char **argv) {
    char folder[4096];
    std::string current;
    if (PlatFolders_Current(folder, sizeof folder) == 0) current = folder;
    PentrelCmd cmd;
    PentrelCmd_Parse(argc, argv, environ, current, &cmd);
    fputs(cmd.output.c_str(), stdout);
    fflush(stdout);
    if (cmd.failed) return 1;

    DockIconsSetup setup;
    DockIcons_MachineSetup(&setup);
    if (cmd.silent) {
        DockIconsChoice choice;
        choice.desktopLink = false;
        choice.dockIcon = true;
        choice.allUsers = true;
        return DockIcons_Apply(setup, choice, cmd.target, nullptr) == 0 ? 0 : 1;
    }

    if (!haveDisplay()) {
        fputs("Error: no display for the option window!\n", stderr);
        return 1;
    }
    QApplication app(argc, argv);
    int status = 1;
    PentrelWindow window([&](const DockIconsChoice &choice) {
        DockIconsReport report;
        status = DockIcons_Apply(setup, choice, cmd.target, &report) == 0 ? 0 : 1;
        // Said in the window, not only in the exit status nobody sees.
        window.showOutcome(DockIcons_Summary(choice, report));
        app.quit();
    });
    // Closing the window without OK changes nothing.
    QObject::connect(&window, &QDialog::rejected, &app, [&] {
        status = 0;
        app.quit();
    });
    window.present();
    app.exec();
    return status;
}
