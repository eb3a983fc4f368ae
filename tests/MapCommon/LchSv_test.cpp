// Tests of MapCommon/LchSv.cpp: paths with "~" expand into the fixed
// buffer, programs start by path, file URL and name, applications by
// desktop-entry id and document type and documents open through a desktop
// of the test's own, and a quit request reaches a real child. Each started
// program reports through a named pipe that the test waits on.
#include "MapCommon/LchSv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/PlatFile.h"
#include "platform/PlatFront.h"
#include "platform/apps/PlatApps.h"
#include "tests/platform/apps/FakeDesktop.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"

namespace {

// Each test gets its own root with a home folder that "~" stands for, a bin folder at the front of
// PATH, and a named pipe. Scripts from makeReporter write a line into the pipe and report() reads
// it back, so a test checks what really ran and not just the return value.
class LchSv : public ::testing::Test {
protected:
    TestEnvironment keep{{"TAVIX_ROOT", "PATH"}};
    TestTempFolder temp;
    std::string root, home, bin, fifo;
    // The -1 tells TearDown that there is nothing to close, since it runs even when SetUp stops
    // early at a failed assertion.
    int fifoFd = -1;
    void SetUp() override {
        char real[kPlatFileMaxPathBytes];
        // The tests compare expanded paths character by character, so every expected path is built
        // on the resolved folder name.
        ASSERT_EQ(PlatFile_Resolve(temp.path().c_str(), real, sizeof real), 0);
        root = real;
        home = root + "/home";
        bin = root + "/bin";
        fifo = root + "/report";
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(bin.c_str(), 0700), 0);
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        // Opened now without waiting for a writer; poll reports each one.
        fifoFd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // The read end stays open for the whole test, so a script that opens the pipe for writing
        // finds a reader and does not block. Close-on-exec keeps the descriptor out of the started
        // programs.
        ASSERT_GE(fifoFd, 0);
        setenv("TAVIX_ROOT", root.c_str(), 1);
        const char *path = getenv("PATH");
        // The test's folder comes first so that its programs are found before others of the same
        // name. The old entries must stay, as the scripts themselves need basename.
        setenv("PATH", (bin + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
    }
    void TearDown() override {
        if (fifoFd >= 0) close(fifoFd);
    }
    // An executable script at path that writes its name and arguments to
    // the report pipe.
    void makeReporter(const std::string &path) {
        // The script prints its base name, a space and its arguments, so a start without arguments
        // reports "run " with a trailing space, and the expectations include that space.
        ASSERT_TRUE(
            TestWriteFile(path, "#!/bin/sh\necho \"$(basename \"$0\") $*\" > '" + fifo + "'\n"));
        // Without the execute bit the script could not be started. A failed assertion in this
        // helper returns only from the helper; the calling test goes on.
        ASSERT_EQ(chmod(path.c_str(), 0700), 0);
    }
    // The first report line, or "<none>" after 10 s.
    std::string report() {
        std::string text;
        double deadline = TestNow() + 10;
        while (text.find('\n') == std::string::npos) {
            struct pollfd p = {fifoFd, POLLIN, 0};
            // The time left is worked out again on every pass, so a line that arrives in pieces
            // still has to be complete within the same 10 seconds.
            int left = (int)((deadline - TestNow()) * 1000);
            if (left <= 0 || poll(&p, 1, left) <= 0) return "<none>";
            char chunk[256];
            ssize_t n = read(fifoFd, chunk, sizeof chunk);
            // A read may give nothing, with 0 when no writer is connected or -1 when no data is
            // waiting; the loop then tries again until the deadline.
            if (n > 0) text.append(chunk, n);
        }
        // Whatever was read after the first line end is thrown away, so a test has to collect one
        // report before it starts the next program.
        return text.substr(0, text.find('\n'));
    }
};

TEST_F(LchSv, AbsoluteUserPath) {
    // The long cases sit on both sides of the limit. A slash and kLchSvPathBytes - 2 letters plus
    // the closing zero fill the buffer exactly; one letter more must give an empty string, not a
    // shortened path. The "~" cases subtract the length of home because the limit applies to the
    // expanded path.
    struct Case {
        std::string path;
        std::string expect;
    } cases[] = {
        {"~/Apps/run", home + "/Apps/run"},
        {"~", home},
        {"/opt/x", "/opt/x"},
        {"relative", "relative"},
        {"/" + std::string(kLchSvPathBytes - 2, 'a'), "/" + std::string(kLchSvPathBytes - 2, 'a')},
        {"/" + std::string(kLchSvPathBytes - 1, 'a'), ""},
        {"~/" + std::string(kLchSvPathBytes - home.size() - 2, 'a'),
         home + "/" + std::string(kLchSvPathBytes - home.size() - 2, 'a')},
        {"~/" + std::string(kLchSvPathBytes - home.size() - 1, 'a'), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.substr(0, 20));
        char out[kLchSvPathBytes];
        // The fill character makes an untouched buffer differ from the empty string that the cases
        // which do not fit expect.
        memset(out, '#', sizeof out);
        LchSv_GetAbsoluteUserPath(c.path.c_str(), out);
        EXPECT_EQ(std::string(out), c.expect);
    }
    // The buffer starts with text to show that a null path clears it. The call with a null buffer
    // after it only has to return.
    char out[kLchSvPathBytes] = "x";
    LchSv_GetAbsoluteUserPath(nullptr, out);
    EXPECT_STREQ(out, "");
    LchSv_GetAbsoluteUserPath("/x", nullptr);
}

TEST_F(LchSv, LaunchByPathAndFileUrl) {
    ASSERT_EQ(mkdir((home + "/my apps").c_str(), 0700), 0);
    makeReporter(home + "/my apps/run");
    EXPECT_EQ(LchSv_LaunchWithFullPathName("~/my apps/run"), 1);
    EXPECT_EQ(report(), "run ");
    // Escapes are decoded, so %20 is a space and %72 is 'r', but a plain space is accepted too.
    // The host may be empty or localhost. Another host, another scheme, a missing "//", a cut-off
    // or non-hexadecimal escape and an encoded zero byte are all refused.
    struct Case {
        std::string url;
        int ok;
    } cases[] = {
        {"file://" + home + "/my%20apps/run", 1},
        {"file://localhost" + home + "/my%20apps/%72un", 1},
        {"file://" + home + "/my apps/run", 1},
        {"file://otherhost" + home + "/my%20apps/run", 0},
        {"http://example.org/run", 0},
        {"file:" + home + "/my%20apps/run", 0},
        {"file://" + home + "/my%2", 0},
        {"file://" + home + "/my%zzapps/run", 0},
        {"file://" + home + "/my%00apps/run", 0},
        {"file://" + home + "/missing", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(LchSv_LaunchWithURLRef(c.url.c_str()), c.ok);
        // Only successful starts write a report; waiting after a refused one would cost the full
        // 10 seconds.
        if (c.ok) {
            EXPECT_EQ(report(), "run ");
        }
    }
    EXPECT_EQ(LchSv_LaunchWithURLRef(nullptr), 0);
    EXPECT_EQ(LchSv_LaunchWithFullPathName("~/missing"), 0);
    EXPECT_EQ(LchSv_LaunchWithFullPathName("~/my apps"), 0);  // a folder
    EXPECT_EQ(LchSv_LaunchWithFullPathName(nullptr), 0);
}

TEST_F(LchSv, LaunchByNameInPath) {
    makeReporter(bin + "/tavix-fake-app");
    EXPECT_EQ(LchSv_LaunchWithApplicationName("tavix-fake-app"), 1);
    EXPECT_EQ(report(), "tavix-fake-app ");
    // A name with a quote names exactly that program.
    std::string quoted = "tavix \"quoted\" app";
    makeReporter(bin + "/" + quoted);
    EXPECT_EQ(LchSv_LaunchWithApplicationName(quoted.c_str()), 1);
    EXPECT_EQ(report(), quoted + " ");
    EXPECT_EQ(LchSv_LaunchWithApplicationName("tavix-no-such-app"), 0);
    // The file exists and can be run, but a name containing a path is not accepted as an
    // application name.
    EXPECT_EQ(LchSv_LaunchWithApplicationName((bin + "/tavix-fake-app").c_str()), 0);
    EXPECT_EQ(LchSv_LaunchWithApplicationName(""), 0);
    EXPECT_EQ(LchSv_LaunchWithApplicationName(nullptr), 0);
    // The program is really created, so the refusal comes from the length of the name and not from
    // a missing file. The name one byte shorter, tried next, must start, which makes the limit
    // inclusive.
    std::string longName(kLchSvMaxApplicationNameBytes + 1, 'a');
    makeReporter(bin + "/" + longName);
    EXPECT_EQ(LchSv_LaunchWithApplicationName(longName.c_str()), 0);
    std::string longestName(kLchSvMaxApplicationNameBytes, 'b');
    makeReporter(bin + "/" + longestName);
    EXPECT_EQ(LchSv_LaunchWithApplicationName(longestName.c_str()), 1);
    EXPECT_EQ(report(), longestName + " ");
}

// What the document calls hand to the platform: the expanded path, and
// nothing when the expanded path does not fit or names no file.
std::vector<std::string> gHanded;

TEST_F(LchSv, DocumentCallsHandTheExpandedPathOn) {
    PlatAppsProvider fake{}, previous{};
    fake.launchForFile = [](const char *path) {
        gHanded.push_back(std::string("launch ") + path);
        return 1;
    };
    fake.openFile = [](const char *path) {
        gHanded.push_back(std::string("open ") + path);
        return 1;
    };
    PlatApps_Install(&fake, &previous);
    gHanded.clear();
    ASSERT_TRUE(TestWriteFile(home + "/letter.txt", "Dear"));
    // The letters alone already fill the whole buffer, so the path cannot fit however short the
    // home folder's name is.
    std::string tooLong = "~/" + std::string(kLchSvPathBytes, 'a');
    EXPECT_EQ(LchSv_LaunchWithDocPathName("~/letter.txt"), 1);
    EXPECT_EQ(LchSv_OpenDocByFinder("~/letter.txt"), 1);
    EXPECT_EQ(LchSv_LaunchWithDocPathName(tooLong.c_str()), 0);
    EXPECT_EQ(LchSv_LaunchWithDocPathName(nullptr), 0);
    EXPECT_EQ(LchSv_OpenDocByFinder(tooLong.c_str()), 0);
    EXPECT_EQ(LchSv_OpenDocByFinder("~/missing.txt"), 0);
    EXPECT_EQ(LchSv_OpenDocByFinder("~"), 0);  // a folder
    EXPECT_EQ(LchSv_OpenDocByFinder(nullptr), 0);
    // Just the two good calls may appear, in call order and with "~" already expanded; the paths
    // that were refused must not have reached the provider.
    EXPECT_EQ(gHanded, (std::vector<std::string>{"launch " + home + "/letter.txt",
                                                 "open " + home + "/letter.txt"}));
    // The fake must not stay installed, because the LchSvDesktop tests run in the same process and
    // need real launches.
    PlatApps_Install(nullptr, nullptr);
}

// Launching through a desktop of the test's own: one recorder application
// takes the letter type by default.
class LchSvDesktop : public ::testing::Test {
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
        ASSERT_FALSE(letters.empty());
        // The %f in the Exec line stands for a single file and is replaced by the document's path,
        // or by nothing when the application starts without one.
        ASSERT_TRUE(desktop->addEntry("org.tavix.Letters.desktop",
                                      "Name=Tavix Letters\nExec=\"" + letters +
                                          "\" %f\nMimeType=application/x-tavix-letter;\n"));
        // This and the next call complete the chain that the tests follow: the ending .tvxletter
        // gives the type, the type gives the default desktop entry, and the entry's Exec line
        // starts the recorder.
        ASSERT_TRUE(desktop->setGlobs("50:application/x-tavix-letter:*.tvxletter\n"));
        ASSERT_TRUE(desktop->setDefaults("application/x-tavix-letter=org.tavix.Letters.desktop\n"));
        docs = desktop->root() + "/docs";
        ASSERT_EQ(mkdir(docs.c_str(), 0700), 0);
    }
    static void TearDownTestSuite() {
        // The desktop was built inside the temporary folder, so it goes first, while the folder
        // still exists.
        delete desktop;
        delete temp;
        desktop = nullptr;
        temp = nullptr;
    }
    // Relative paths are taken from the documents folder.
    std::string saved;
    void SetUp() override {
        char cwd[kPlatFileMaxPathBytes];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved = cwd;
        ASSERT_EQ(chdir(docs.c_str()), 0);
    }
    // Going back after each test also means that the process is no longer inside the documents
    // folder when the suite deletes it.
    void TearDown() override { EXPECT_EQ(chdir(saved.c_str()), 0); }
};

TestTempFolder *LchSvDesktop::temp = nullptr;
FakeDesktop *LchSvDesktop::desktop = nullptr;
std::string LchSvDesktop::docs;

TEST_F(LchSvDesktop, LaunchByIdentifierAndExtension) {
    // The identifier is the entry's file name without ".desktop". When no entry matches, as with
    // org.tavix.Gone, the second argument is tried as the application's name; with a null name the
    // call fails.
    EXPECT_EQ(LchSv_LaunchWithBundleIdentifier("org.tavix.Letters", nullptr), 1);
    EXPECT_EQ(desktop->report(), "letters");
    EXPECT_EQ(LchSv_LaunchWithBundleIdentifier("org.tavix.Gone", "Tavix Letters"), 1);
    EXPECT_EQ(desktop->report(), "letters");
    EXPECT_EQ(LchSv_LaunchWithDocExtension("tvxletter"), 1);
    EXPECT_EQ(desktop->report(), "letters");
    EXPECT_EQ(LchSv_LaunchWithBundleIdentifier("org.tavix.Gone", nullptr), 0);
    EXPECT_EQ(LchSv_LaunchWithDocExtension("tavixunknown"), 0);
    // Nothing started by the failed calls: the next report is this one.
    EXPECT_EQ(LchSv_LaunchWithDocExtension(".tvxletter"), 1);
    EXPECT_EQ(desktop->report(), "letters");
}

// A document's path reaches the application as one argument, whatever it
// holds: never an option, never read by a shell.
TEST_F(LchSvDesktop, DocumentPathsArriveUnchanged) {
    // The first two names would be taken for options if passed on as they stand. The third would
    // create a file named pwned if a shell ever read it.
    const std::string names[] = {
        "-n.tvxletter",
        "--help.tvxletter",
        "a b; $(touch pwned) `touch pwned` 'q' \"d\" & | * ? < > $HOME.tvxletter",
    };
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(TestWriteFile(docs + "/" + name, "Dear"));
        // Relative, then absolute.
        for (const std::string &path : {name, docs + "/" + name}) {
            EXPECT_EQ(LchSv_OpenDocByFinder(path.c_str()), 1);
            // The recorder puts its argument in brackets. The absolute path is expected for both
            // forms, so a relative path must be completed before it is handed over; this also
            // keeps a leading dash from starting the argument.
            EXPECT_EQ(desktop->report(), "letters [" + docs + "/" + name + "]");
            // Launching for a document leaves it closed.
            EXPECT_EQ(LchSv_LaunchWithDocPathName(path.c_str()), 1);
            EXPECT_EQ(desktop->report(), "letters");
        }
    }
    struct stat info;
    // Both the documents folder and the folder the tests started from are checked, as a command
    // run by a shell would have left its file in its working directory.
    EXPECT_NE(stat((docs + "/pwned").c_str(), &info), 0);
    EXPECT_NE(stat((saved + "/pwned").c_str(), &info), 0);
    EXPECT_EQ(LchSv_OpenDocByFinder("-missing.tvxletter"), 0);
    EXPECT_EQ(LchSv_LaunchWithDocPathName("-missing.tvxletter"), 0);
}

TEST_F(LchSv, QuitRequestReachesTheProcess) {
    TestChild child;
    ASSERT_TRUE(child.start(LAUNCH_PROBE_PATH, {"sleep"}));
    std::string line;
    // Waiting for the child's first line makes sure that it is up and running before the quit
    // request is sent.
    ASSERT_TRUE(child.readLine(&line, 10, false));
    MOPProcessNumber psn = {0, (unsigned)child.pid()};
    EXPECT_EQ(LchSv_QuitProcessViaAppleEvent(&psn), 1);
    // A child ended by a signal is reported as 128 plus the signal number, so SIGTERM, which is
    // 15, gives 143. This shows that the request arrived as a signal and that the child did not
    // simply finish.
    EXPECT_EQ(child.waitExit(10), 128 + SIGTERM);
    MOPProcessNumber none = {0, 0}, highOnly = {5, 0};
    // The process id travels in the low half of the number. A zero there names no process, even
    // when the high half is set.
    EXPECT_EQ(LchSv_QuitProcessViaAppleEvent(&none), 0);
    EXPECT_EQ(LchSv_QuitProcessViaAppleEvent(&highOnly), 0);
    EXPECT_EQ(LchSv_QuitProcessViaAppleEvent(nullptr), 0);
    EXPECT_EQ(LchSv_CloseProcessMainWindow(&psn), 0);
}

// Closing a main window goes to the desktop layer's provider with the
// process id, only while accessibility is available and only for a
// process.
int gAvailable = 1;
std::vector<int> gClosed;

TEST_F(LchSv, CloseMainWindowAsksTheDesktopProvider) {
    PlatFrontProvider provider{}, previous{};
    // The callback reads the global on each call, so the test can switch accessibility off later
    // without installing the provider again.
    provider.isAvailable = [] { return gAvailable; };
    provider.closeMainWindow = [](int pid) {
        gClosed.push_back(pid);
        return 1;
    };
    PlatFront_Install(&provider, &previous);
    gAvailable = 1;
    gClosed.clear();
    // The fake only records the id, so 4242 need not be a running process. kMOPCurrentProcessLow
    // is a marker for the caller itself and must reach the provider as the real id from getpid().
    MOPProcessNumber other = {0, 4242}, self = {0, kMOPCurrentProcessLow};
    MOPProcessNumber none = {0, 0}, highOnly = {5, 0};
    EXPECT_EQ(LchSv_CloseProcessMainWindow(&other), 1);
    EXPECT_EQ(LchSv_CloseProcessMainWindow(&self), 1);
    EXPECT_EQ(LchSv_CloseProcessMainWindow(&none), 0);
    EXPECT_EQ(LchSv_CloseProcessMainWindow(&highOnly), 0);
    EXPECT_EQ(LchSv_CloseProcessMainWindow(nullptr), 0);
    gAvailable = 0;
    EXPECT_EQ(LchSv_CloseProcessMainWindow(&other), 0);
    // Two entries prove that the calls with no process, and the call made while accessibility was
    // off, never reached the provider.
    EXPECT_EQ(gClosed, (std::vector<int>{4242, (int)getpid()}));
    // Putting the earlier provider back keeps the fake out of later tests; the last call shows
    // that it is no longer asked.
    PlatFront_Install(&previous, nullptr);
    EXPECT_EQ(LchSv_CloseProcessMainWindow(&other), 0);
}

}  // namespace
