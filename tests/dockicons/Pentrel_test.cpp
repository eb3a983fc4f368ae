// Tests of the Pentrel program as a process: its exit status, what it
// prints, and the files a silent run writes, for every form of its command
// line. Everything runs under a test root (TAVIX_ROOT), where the only
// account is the test's own, with its home folder inside the root.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"

namespace {

const char kUsage[] =
    "Usage:   Pentrel [/silent] <target path>\n"
    "Example: Pentrel \"/usr/bin/Tavix\"\n";
const char kSilentLine[] = "Adding icon to dock in silent mode.\n";
const char kEmptyDock[] = "persistent-apps/count = 0\n";

TEST(Pentrel, CommandLinesAndWhatASilentRunWrites) {
    TestEnvironment keep({"TAVIX_ROOT", "USER", "COMMAND_LINE_INSTALL", "DISPLAY",
                          "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"});
    for (const char *name :
         {"COMMAND_LINE_INSTALL", "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        unsetenv(name);
    }
    setenv("USER", "tester", 1);
    struct Case {
        const char *what;
        std::vector<std::string> args;  // "@" stands for the target's path
        const char *install;            // COMMAND_LINE_INSTALL, when set
        int status;
        std::string output;  // "@" stands for the target's path
        bool written;        // the Dock entry and the fix-up list
    } cases[] = {
        {"no argument", {}, nullptr, 1, kUsage, false},
        {"missing target",
         {"@.missing", "/silent"},
         nullptr,
         1,
         std::string("Error: target @.missing not found!\n") + kSilentLine,
         false},
        {"/silent first", {"/silent", "@"}, nullptr, 0, kSilentLine, true},
        {"/SILENT after", {"@", "/SILENT"}, nullptr, 0, kSilentLine, true},
        {"the environment", {"@"}, "1", 0, kSilentLine, true},
        {"the environment says no; no display for the window", {"@"}, "0", 1, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestTempFolder root;
        setenv("TAVIX_ROOT", root.path().c_str(), 1);
        if (c.install != nullptr) {
            setenv("COMMAND_LINE_INSTALL", c.install, 1);
        } else {
            unsetenv("COMMAND_LINE_INSTALL");
        }
        const std::string target = root.file("Foo.app");
        ASSERT_EQ(mkdir(target.c_str(), 0755), 0);
        const std::string prefs = root.file("home/.config/tavix");
        for (const std::string &folder : {root.file("home"), root.file("home/.config"), prefs,
                                          root.file("home/Desktop"), root.file("etc")}) {
            ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
        }
        ASSERT_TRUE(TestWriteFile(prefs + "/dock.conf", kEmptyDock));

        std::vector<std::string> args;
        for (std::string a : c.args) {
            if (a[0] == '@') a = target + a.substr(1);
            args.push_back(a);
        }
        std::string expected = c.output;
        for (size_t at = expected.find('@'); at != std::string::npos;
             at = expected.find('@', at + target.size())) {
            expected.replace(at, 1, target);
        }
        TestChild child;
        ASSERT_TRUE(child.start(PENTREL_PATH, args));
        EXPECT_EQ(child.readAll(), expected);
        EXPECT_EQ(child.waitExit(10), c.status);
        if (c.written) {
            EXPECT_EQ(TestReadFile(prefs + "/dock.conf"),
                      "persistent-apps/0/tile-data/file-data/_CFURLString = " + target +
                          "\n"
                          "persistent-apps/0/tile-data/file-data/_CFURLStringType = 0\n"
                          "persistent-apps/count = 1\n");
            EXPECT_EQ(TestReadFile(root.file("etc/tavix/dockfixup.conf")),
                      "add-app/0/after = end\n"
                      "add-app/0/path = " +
                          target +
                          "\n"
                          "add-app/count = 1\n");
        } else {
            EXPECT_EQ(TestReadFile(prefs + "/dock.conf"), kEmptyDock);
            EXPECT_EQ(TestReadFile(root.file("etc/tavix/dockfixup.conf")), "<missing>");
        }
        // A silent run makes no Desktop link.
        EXPECT_EQ(TestFilesIn(root.file("home/Desktop")), std::set<std::string>());
    }
}

}  // namespace
