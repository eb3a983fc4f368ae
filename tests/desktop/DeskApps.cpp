#include "tests/desktop/DeskApps.h"

#include <glib.h>

#include "tests/support/TestChild.h"

namespace {

// The variables the desktop session sets to force accessibility on in
// every toolkit; the applications start without them.
const std::vector<std::string> kForcing = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QT_ACCESSIBILITY",
                                           "NO_AT_BRIDGE"};

// One text area filling the page, focused on load.
const char kPage[] =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Host page</title>"
    "<style>html,body{margin:0;height:100%}textarea{box-sizing:border-box;width:100%;"
    "height:100%;font:16px sans-serif}</style></head>"
    "<body><textarea id=\"text\" autofocus spellcheck=\"false\"></textarea></body></html>\n";

}  // namespace

// The office suite's user settings: no tip of the day, no "what's new",
// and none of the corrections while typing that would change the typed
// text under the test (capitals at a sentence's start, replacements,
// word completion).
extern const char kDeskOfficeSettings[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<oor:items xmlns:oor=\"http://openoffice.org/2001/registry\" "
    "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
    "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"ShowTipOfTheDay\" "
    "oor:op=\"fuse\"><value>false</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Common/Misc\"><prop oor:name=\"FirstRun\" "
    "oor:op=\"fuse\"><value>false</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Setup/Product\"><prop oor:name=\"ooSetupLastVersion\" "
    "oor:op=\"fuse\"><value>99.0</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Common/AutoCorrect\"><prop "
    "oor:name=\"CapitalAtStartSentence\" oor:op=\"fuse\"><value>false</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Common/AutoCorrect\"><prop "
    "oor:name=\"UseReplacementTable\" oor:op=\"fuse\"><value>false</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Common/AutoCorrect\"><prop "
    "oor:name=\"TwoInitialCapitals\" oor:op=\"fuse\"><value>false</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Common/AutoCorrect\"><prop "
    "oor:name=\"TwoCapitalsAtStart\" oor:op=\"fuse\"><value>false</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Writer/AutoFunction/Completion\"><prop "
    "oor:name=\"Enable\" oor:op=\"fuse\"><value>false</value></prop></item>\n"
    "<item oor:path=\"/org.openoffice.Office.Writer/AutoFunction/Format/Option\"><prop "
    "oor:name=\"CapitalStartSentence\" oor:op=\"fuse\"><value>false</value></prop></item>\n"
    "</oor:items>\n";

const std::vector<std::string> &DeskAppNames() {
    static const std::vector<std::string> names = {"mousepad", "featherpad", "chromium", "writer"};
    return names;
}

static std::string programOf(const std::string &name) {
    if (name == "writer") return "lowriter";
    return name;
}

bool DeskAppInstalled(const std::string &name) {
    gchar *found = g_find_program_in_path(programOf(name).c_str());
    bool installed = found != nullptr;
    g_free(found);
    return installed;
}

bool DeskAppCommand(const std::string &name, const std::string &folder, DeskHostCommand *command,
                    double *seconds) {
    *command = DeskHostCommand();
    command->unsetEnv = kForcing;
    *seconds = 30.0;
    if (name == "mousepad" || name == "featherpad") {
        command->argv = {name};
        return true;
    }
    if (name == "chromium") {
        const std::string page = folder + "/page.html";
        if (!TestWriteFile(page, kPage)) return false;
        command->argv = {"chromium", "--user-data-dir=" + folder + "/profile", "--no-first-run",
                         "--no-default-browser-check", "--disable-default-apps", "--disable-sync",
                         "--disable-translate", "--password-store=basic", "--no-sandbox",
                         "--window-position=0,0", "--window-size=900,600",
                         // The page's own tree goes on the accessibility bus only
                         // with this flag: the switch brings up the browser's
                         // window and tabs alone.
                         "--force-renderer-accessibility", "file://" + page};
        *seconds = 45.0;
        return true;
    }
    if (name == "writer") {
        const std::string user = folder + "/profile/user";
        if (g_mkdir_with_parents(user.c_str(), 0700) != 0 ||
            !TestWriteFile(user + "/registrymodifications.xcu", kDeskOfficeSettings))
            return false;
        // Without a desktop environment to name, the suite picks its plain
        // X11 front end, which has no accessibility at all.
        command->setEnv = {"SAL_USE_VCLPLUGIN=gtk3"};
        command->argv = {"lowriter", "--norestore", "--nologo",
                         "-env:UserInstallation=file://" + folder + "/profile"};
        *seconds = 60.0;
        return true;
    }
    return false;
}
