// Tests of platform/apps/PlatApps.cpp against a desktop of the test's own:
// applications are found by desktop-entry id and by name, by extension
// through the MIME database and the defaults, and by a file's type; a
// started recorder reports its arguments through a pipe the test waits on.
#include "platform/apps/PlatApps.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/PlatFile.h"
#include "tests/platform/apps/FakeDesktop.h"
#include "tests/support/TestChild.h"

namespace {

class PlatApps : public ::testing::Test {
protected:
    static TestTempFolder *temp;
    static FakeDesktop *desktop;
    static std::string docs;

    // GIO reads the desktop once per process: one desktop for all tests.
    static void SetUpTestSuite() {
        temp = new TestTempFolder;
        desktop = new FakeDesktop;
        char real[kPlatFileMaxPathBytes];
        ASSERT_EQ(PlatFile_Resolve(temp->path().c_str(), real, sizeof real), 0);
        ASSERT_TRUE(desktop->build(real));
        std::string letters = desktop->addRecorder("letters");
        std::string notes = desktop->addRecorder("notes");
        ASSERT_FALSE(letters.empty());
        ASSERT_FALSE(notes.empty());
        ASSERT_TRUE(desktop->addEntry("org.tavix.Letters.desktop",
                                      "Name=Tavix Letters\nExec=\"" + letters +
                                          "\" %f\nMimeType=application/x-tavix-letter;\n"));
        ASSERT_TRUE(desktop->addEntry(
            "org.tavix.Notes.desktop",
            "Name=Tavix Notes\nExec=\"" + notes + "\" %U\nMimeType=application/x-tavix-note;\n"));
        ASSERT_TRUE(
            desktop->addEntry("org.tavix.Hidden.desktop",
                              "Name=Tavix Hidden\nHidden=true\nExec=\"" + letters + "\"\n"));
        ASSERT_TRUE(desktop->addEntry(
            "org.tavix.Missing.desktop",
            "Name=Tavix Missing\nExec=\"" + desktop->root() + "/bin/no-such-program\"\n"));
        ASSERT_TRUE(
            desktop->setGlobs("50:application/x-tavix-letter:*.tvxletter\n"
                              "50:application/x-tavix-note:*.tvxnote\n"
                              "50:application/x-tavix-bare:*.tvxbare\n"));
        ASSERT_TRUE(
            desktop->setTypeIndex("application/x-tavix-letter=org.tavix.Letters.desktop;\n"
                                  "application/x-tavix-note=org.tavix.Notes.desktop;\n"));
        ASSERT_TRUE(desktop->setDefaults("application/x-tavix-letter=org.tavix.Letters.desktop\n"));
        docs = desktop->root() + "/docs";
        ASSERT_EQ(mkdir(docs.c_str(), 0700), 0);
        ASSERT_TRUE(TestWriteFile(docs + "/a.tvxletter", "Dear"));
        ASSERT_TRUE(TestWriteFile(docs + "/b.tvxnote", "note"));
        ASSERT_TRUE(TestWriteFile(docs + "/c.tvxbare", "bare"));
    }
    static void TearDownTestSuite() {
        delete desktop;
        delete temp;
        desktop = nullptr;
        temp = nullptr;
    }
    // After calls that must start nothing: the next report is the one of a
    // launch made now, so no call before it started a program.
    void expectNothingStarted() {
        ASSERT_EQ(PlatApps_LaunchById("org.tavix.Notes", nullptr), 1);
        EXPECT_EQ(desktop->report(), "notes");
    }
};

TestTempFolder *PlatApps::temp = nullptr;
FakeDesktop *PlatApps::desktop = nullptr;
std::string PlatApps::docs;

struct Case {
    const char *a;
    const char *b;
    const char *started;  // the recorder's report, null when nothing starts
};

TEST_F(PlatApps, LaunchByIdOrName) {
    const Case cases[] = {
        {"org.tavix.Letters", nullptr, "letters"},
        {"org.tavix.Letters.desktop", nullptr, "letters"},
        {"org.tavix.Letters", "Tavix Notes", "letters"},
        {"org.tavix.Gone", "Tavix Notes", "notes"},
        {nullptr, "Tavix Letters", "letters"},
        {"", "Tavix Letters", "letters"},
        {"org.tavix.Gone", nullptr, nullptr},
        {"org.tavix.Gone", "tavix notes", nullptr},
        {"org.tavix.Hidden", nullptr, nullptr},
        {"org.tavix.Missing", nullptr, nullptr},
        {"org.tavix.Missing", "Tavix Missing", nullptr},
        {"../applications/org.tavix.Letters", nullptr, nullptr},
        {"", "", nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " / " + (c.b ? c.b : "(null)"));
        EXPECT_EQ(PlatApps_LaunchById(c.a, c.b), c.started != nullptr ? 1 : 0);
        if (c.started != nullptr) {
            EXPECT_EQ(desktop->report(), c.started);
        }
    }
    expectNothingStarted();
}

TEST_F(PlatApps, LaunchForExtension) {
    const Case cases[] = {
        {"tvxletter", nullptr, "letters"},
        {".tvxletter", nullptr, "letters"},
        // No default: an application that lists the type.
        {"tvxnote", nullptr, "notes"},
        // A known type that no application takes.
        {"tvxbare", nullptr, nullptr},
        {"tavixunknown", nullptr, nullptr},
        {"", nullptr, nullptr},
        {".", nullptr, nullptr},
        {"docs/a.tvxletter", nullptr, nullptr},
        {nullptr, nullptr, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a ? c.a : "(null)");
        EXPECT_EQ(PlatApps_LaunchForExtension(c.a), c.started != nullptr ? 1 : 0);
        if (c.started != nullptr) {
            EXPECT_EQ(desktop->report(), c.started);
        }
    }
    expectNothingStarted();
}

TEST_F(PlatApps, LaunchOrOpenForFile) {
    const struct {
        std::string path;
        const char *launched;  // what LaunchForFile starts, null for nothing
        std::string opened;    // what OpenFile starts, "" for nothing
    } cases[] = {
        {docs + "/a.tvxletter", "letters", "letters [" + docs + "/a.tvxletter]"},
        {docs + "/b.tvxnote", "notes", "notes [" + docs + "/b.tvxnote]"},
        {docs + "/c.tvxbare", nullptr, ""},
        {docs + "/missing.tvxletter", nullptr, ""},
        {"", nullptr, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PlatApps_LaunchForFile(c.path.c_str()), c.launched != nullptr ? 1 : 0);
        if (c.launched != nullptr) {
            EXPECT_EQ(desktop->report(), c.launched);
        }
        EXPECT_EQ(PlatApps_OpenFile(c.path.c_str()), c.opened.empty() ? 0 : 1);
        if (!c.opened.empty()) {
            EXPECT_EQ(desktop->report(), c.opened);
        }
    }
    EXPECT_EQ(PlatApps_LaunchForFile(nullptr), 0);
    EXPECT_EQ(PlatApps_OpenFile(nullptr), 0);
    expectNothingStarted();
}

// An installed provider takes every call; uninstalling puts GIO back.
int gFakeCalls = 0;

TEST_F(PlatApps, InstalledProviderTakesTheCalls) {
    PlatAppsProvider fake{}, previous{};
    fake.launchById = [](const char *, const char *) {
        gFakeCalls++;
        return 1;
    };
    PlatApps_Install(&fake, &previous);
    EXPECT_EQ(PlatApps_LaunchById("org.tavix.Gone", nullptr), 1);
    // Entries left null fail.
    EXPECT_EQ(PlatApps_LaunchForExtension("tvxletter"), 0);
    EXPECT_EQ(PlatApps_OpenFile((docs + "/a.tvxletter").c_str()), 0);
    EXPECT_EQ(gFakeCalls, 1);
    EXPECT_EQ(previous.launchById, nullptr);
    PlatApps_Install(nullptr, nullptr);
    EXPECT_EQ(PlatApps_LaunchById("org.tavix.Gone", nullptr), 0);
    expectNothingStarted();
}

}  // namespace
