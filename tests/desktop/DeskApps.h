// Test support for the desktop tests: the real applications the end-to-end
// tests type into beside the test editors, each as a command line with a
// fresh profile in a folder of the caller's, an empty document with the
// focus, and no first-start dialogs. The toolkits' accessibility variables
// are taken away: the main program's accessibility switch has to be enough,
// apart from the browser's page (its renderer's accessibility is forced on
// by a flag) and the office suite's choice of its GTK front end (which a
// desktop environment would otherwise make).
#pragma once

#include <string>
#include <vector>

#include "tests/desktop/DeskHost.h"

// The names of the applications: "mousepad" (GTK 3), "featherpad" (Qt 5),
// "chromium" (a page with one text area), "writer" (a new text document).
const std::vector<std::string> &DeskAppNames();

// The office suite's user settings for a fresh profile of a test: no first
// start dialogs, and none of its own corrections while typing (the contents
// of the profile's "registrymodifications.xcu").
extern const char kDeskOfficeSettings[];

// Whether the application's program is installed (found on PATH).
bool DeskAppInstalled(const std::string &name);

// Fills *command for the application named `name`, its profile and files in
// `folder` (an existing, empty folder that outlives the application), and
// *seconds with the time its first start may take. False for an unknown
// name or when the folder cannot be filled.
bool DeskAppCommand(const std::string &name, const std::string &folder, DeskHostCommand *command,
                    double *seconds);
