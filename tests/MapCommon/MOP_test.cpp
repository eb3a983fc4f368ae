// Tests of MapCommon/MOP.cpp: standard folders with their final "/" and
// length limits, "~" and link resolution, permission digits, symbol
// look-up, and finding and quitting real child processes by name.
#include "MapCommon/MOP.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/LocStr.h"
#include "platform/PlatFile.h"
#include "platform/PlatFront.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"

namespace {

const std::vector<std::string> kVariables = {"TAVIX_ROOT", "TAVIX_RESOURCES", "LANGUAGE",
                                             "LC_ALL",     "LC_MESSAGES",     "LANG"};

// Turns a null result into text that a comparison can show, since a std::string cannot be built
// from null.
std::string orNull(const char *text) { return text != nullptr ? text : "<null>"; }

// A desktop layer stand-in: answers what the test sets and counts the
// elements it hands out and gets back.
struct FakeFront {
    int available = 1;
    int hasFront = 1;
    int pid = 0;
    std::string name;
    int copies = 0;
    int releases = 0;
};
// Global because the provider's lambdas capture nothing and have no other way to reach the test's
// settings.
FakeFront gFake;
int gElement;  // the address handed out as the focused element

PlatFrontProvider fakeProvider() {
    // The empty braces set any member not assigned below to null instead of leaving it undefined.
    PlatFrontProvider p{};
    p.isAvailable = [] { return gFake.available; };
    // Either output may be null. Without a front application both are left untouched; a name that
    // is too long is cut to the buffer by snprintf, always with a terminator.
    p.getFrontApplication = [](int *pid, char *name, size_t nBytes) {
        if (!gFake.hasFront) return 0;
        if (pid != nullptr) *pid = gFake.pid;
        if (name != nullptr && nBytes > 0) snprintf(name, nBytes, "%s", gFake.name.c_str());
        return 1;
    };
    // The return type is spelled out because the lambda would otherwise return int *, the type of
    // &gElement.
    p.copyFocusedElement = []() -> void * {
        gFake.copies++;
        return &gElement;
    };
    // Counts only the element handed out above, so a null or foreign pointer would not raise the
    // number.
    p.releaseElement = [](void *element) {
        if (element == &gElement) gFake.releases++;
    };
    return p;
}

// Installs the stand-in for one test and puts back what was there.
struct InstalledFake {
    PlatFrontProvider previous{};
    InstalledFake() {
        // Clears settings and counters left by an earlier test before the provider can be asked.
        gFake = FakeFront();
        PlatFrontProvider p = fakeProvider();
        PlatFront_Install(&p, &previous);
    }
    ~InstalledFake() { PlatFront_Install(&previous, nullptr); }
};

// A test root whose real path (the temp folder may be reached through a
// link) is known, with an empty home folder.
class MOP : public ::testing::Test {
protected:
    TestEnvironment keep{kVariables};
    TestTempFolder temp;
    std::string root;
    std::string home;
    void SetUp() override {
        char real[kPlatFileMaxPathBytes];
        // The link tests compare with fully resolved paths, so a root that still contained a link
        // would make correct results look wrong.
        ASSERT_EQ(PlatFile_Resolve(temp.path().c_str(), real, sizeof real), 0);
        root = real;
        home = root + "/home";
        ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
        // With TAVIX_RESOURCES unset, the resources folder is the one under TAVIX_ROOT.
        for (const char *name : {"TAVIX_RESOURCES", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            unsetenv(name);
        }
        setenv("TAVIX_ROOT", root.c_str(), 1);
        LocStr_Reset();
    }
    void TearDown() override {
        // A fault injected by a test would otherwise stay armed for the next one when an ASSERT
        // ends the test early.
        PlatFile_ClearFaults();
        LocStr_Reset();
    }
};

// Documents, shared and resources are not created beforehand; the paths are expected all the same.
TEST_F(MOP, StandardFoldersEndInASlash) {
    EXPECT_EQ(orNull(MOP_GetUserHomePath()), root + "/home/");
    EXPECT_EQ(orNull(MOP_GetUserDocumentsPath()), root + "/home/Documents/");
    EXPECT_EQ(orNull(MOP_GetApplicationSupportPath()), root + "/shared/");
    EXPECT_EQ(orNull(MOP_GetBundleResourcePath()), root + "/resources/");
    // No localizations: English.
    EXPECT_EQ(orNull(MOP_GetLocalizedBundleResourcePath()), root + "/resources/en.lproj/");
    ASSERT_EQ(system(("mkdir -p '" + root + "/resources/de.lproj'").c_str()), 0);
    setenv("LANG", "de_DE.UTF-8", 1);
    // Needed because the call for the English path above has already settled the language.
    LocStr_Reset();
    EXPECT_EQ(orNull(MOP_GetLocalizedBundleResourcePath()), root + "/resources/de.lproj/");
    // Each function keeps its own buffer.
    EXPECT_EQ(MOP_GetUserHomePath(), MOP_GetUserHomePath());
    // With a shared buffer, the second call would overwrite a path the caller still holds from the
    // first.
    EXPECT_NE((const void *)MOP_GetUserHomePath(), (const void *)MOP_GetBundleResourcePath());
}

TEST_F(MOP, FolderPathsLongerThan254BytesGiveNull) {
    // "<root>/home" of exactly 254 bytes still fits with its "/"; one more
    // byte does not.
    const std::string base = "/r";
    struct Case {
        size_t homeBytes;
        bool fits;
    } cases[] = {{254, true}, {255, false}};
    for (const Case &c : cases) {
        // The 5 is the length of "/home". For 254 this gives 247 letters: 2 + 247 + 5 = 254, and
        // the final "/" makes 255, which with the terminator is 256 bytes.
        std::string longRoot = base + std::string(c.homeBytes - base.size() - 5, 'x');
        setenv("TAVIX_ROOT", longRoot.c_str(), 1);
        std::string expect = longRoot + "/home/";
        ASSERT_EQ(expect.size(), c.homeBytes + 1);
        EXPECT_EQ(orNull(MOP_GetUserHomePath()), c.fits ? expect : "<null>") << c.homeBytes;
    }
    // The localized path keeps its last good value when it fails.
    setenv("TAVIX_ROOT", root.c_str(), 1);
    std::string good = orNull(MOP_GetLocalizedBundleResourcePath());
    // This root has 302 bytes, too long for any folder path. Unlike the home path, which turns
    // null, the localized path stays at the value fetched just before.
    setenv("TAVIX_ROOT", (base + std::string(300, 'x')).c_str(), 1);
    EXPECT_EQ(orNull(MOP_GetLocalizedBundleResourcePath()), good);
}

TEST_F(MOP, ResolveTilde) {
    const std::string h = root + "/home/";
    // Length of the home path with its final "/", so "~" needs n + 1 bytes with the terminator and
    // "~/a" needs n + 2.
    const int n = (int)h.size();
    // Only a "~" that stands alone or before a "/" is replaced; "~user/x" and "x~" are copied as
    // they are. "/plain/path" has 11 characters and so needs 12 bytes. A size of 513 is refused,
    // although n + 2 is enough for the same path.
    struct Case {
        const char *path;
        int size;
        std::string expect;  // "<fail>" when the call fails
    } cases[] = {
        {"~", 256, h},
        {"~", n + 1, h},
        {"~", n, "<fail>"},
        {"~/Documents", 256, h + "Documents"},
        {"~/", 256, h},
        {"~/a", n + 2, h + "a"},
        {"~/a", n + 1, "<fail>"},
        {"~/a", 513, "<fail>"},
        {"~user/x", 256, "~user/x"},
        {"x~", 256, "x~"},
        {"/plain/path", 12, "/plain/path"},
        {"/plain/path", 11, "<fail>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " size " + std::to_string(c.size));
        // Exactly as large as the size passed in, and filled with "#" so that a missing terminator
        // is not hidden by zero bytes.
        std::vector<char> buffer(c.size, '#');
        int ok = MOP_ResolveTilde(c.path, buffer.data(), c.size);
        EXPECT_EQ(ok ? std::string(buffer.data()) : "<fail>", c.expect);
    }
    char buffer[16];
    EXPECT_EQ(MOP_ResolveTilde(nullptr, buffer, sizeof buffer), 0);
    EXPECT_EQ(MOP_ResolveTilde("~", nullptr, 16), 0);
}

TEST_F(MOP, ResolveLinksAndAll) {
    ASSERT_TRUE(TestWriteFile(home + "/real", "x"));
    ASSERT_EQ(mkdir((home + "/dir").c_str(), 0700), 0);
    ASSERT_EQ(symlink("real", (home + "/l1").c_str()), 0);
    // Makes a chain of two links, one absolute and one relative: l2 leads to l1, and l1 to "real"
    // in the same folder.
    ASSERT_EQ(symlink((home + "/l1").c_str(), (home + "/l2").c_str()), 0);
    ASSERT_EQ(symlink("dir", (home + "/ldir").c_str()), 0);
    ASSERT_EQ(symlink("missing", (home + "/dangling").c_str()), 0);
    const std::string real = home + "/real";
    // For "~/ldir/../real" the link leads to home/dir, the ".." back to home, and from there to
    // the file. A lone "~" resolves to the home folder without the final "/" that
    // MOP_GetUserHomePath adds.
    struct Case {
        const char *path;  // "~/" paths are under the test home
        std::string symlinkExpect, allExpect;
    } cases[] = {
        {"~/l2", "<fail>", real},
        {"~/ldir/../real", "<fail>", real},
        {"~", "<fail>", home},
        {"~/dangling", "<fail>", "<fail>"},
        {"~/nothing", "<fail>", "<fail>"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        char buffer[kMOPMaxResolvePathBytes];
        int ok = MOP_ResolveAll(c.path, buffer, sizeof buffer);
        EXPECT_EQ(ok ? std::string(buffer) : "<fail>", c.allExpect);
        // ResolveSymlink knows no "~".
        ok = MOP_ResolveSymlink(c.path, buffer, sizeof buffer);
        EXPECT_EQ(ok ? std::string(buffer) : "<fail>", c.symlinkExpect);
    }
    char buffer[kMOPMaxResolvePathBytes];
    EXPECT_EQ(MOP_ResolveSymlink((home + "/l2").c_str(), buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), real);
    // The size equals the length of the path, which leaves no room for the terminator.
    EXPECT_EQ(MOP_ResolveSymlink((home + "/l2").c_str(), buffer, (int)real.size()), 0);
    // The path may be the buffer itself.
    snprintf(buffer, sizeof buffer, "~/l2");
    EXPECT_EQ(MOP_ResolveAll(buffer, buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), real);
    // A path that resolves to itself is returned after one pass.
    EXPECT_EQ(MOP_ResolveAll(real.c_str(), buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer), real);
    // The "/" and the letters already make kMOPMaxResolvePathBytes bytes, so the terminator no
    // longer fits.
    std::string tooLong = "/" + std::string(kMOPMaxResolvePathBytes - 1, 'a');
    EXPECT_EQ(MOP_ResolveAll(tooLong.c_str(), buffer, sizeof buffer), 0);
    EXPECT_EQ(MOP_ResolveAll(nullptr, buffer, sizeof buffer), 0);
    // Linux has no aliases: nothing is one, and resolving one copies.
    EXPECT_EQ(MOP_IsAlias(real.c_str()), 0);
    // "/any/path" has nine characters: size 10 holds it with its terminator, size 9 does not.
    EXPECT_EQ(MOP_ResolveAlias("/any/path", buffer, 10), 1);
    EXPECT_STREQ(buffer, "/any/path");
    EXPECT_EQ(MOP_ResolveAlias("/any/path", buffer, 9), 0);
}

TEST_F(MOP, PermissionDigits) {
    std::string file = root + "/f";
    ASSERT_TRUE(TestWriteFile(file, "x"));
    // The result is a decimal number that looks like the octal mode: 0644 gives 644, not 420. The
    // set-user-ID bit is left out, so 04750 gives 750.
    struct Case {
        unsigned mode;
        int digits;
    } cases[] = {{0644, 644}, {0755, 755}, {0, 0}, {0777, 777}, {0401, 401}, {04750, 750}};
    for (const Case &c : cases) {
        ASSERT_EQ(chmod(file.c_str(), c.mode), 0);
        EXPECT_EQ(MOP_GetModNum(file.c_str()), c.digits) << std::oct << c.mode;
    }
    EXPECT_EQ(MOP_GetModNum((root + "/missing").c_str()), -1);
    EXPECT_EQ(MOP_GetModNum(""), -1);
    EXPECT_EQ(MOP_GetModNum(nullptr), -1);

    // Takes the mode value itself and not its digits: 438 = 6 * 64 + 6 * 8 + 6, which is octal
    // 666.
    EXPECT_EQ(MOP_SetModNum(file.c_str(), 438), 1);  // 0666
    EXPECT_EQ(TestFileMode(file), 0666);

    // Here the digits are read as octal, so 778 and 680 are refused for their 8, and so is -1; a
    // refused call leaves the mode alone. A single 7 means 0007. Setting 700 on 04755 gives 04700:
    // the set-user-ID bit stays.
    struct SetCase {
        unsigned before;
        int digits;
        int ok;
        unsigned after;
    } sets[] = {
        {0600, 644, 1, 0644}, {0644, 700, 1, 0700}, {04755, 700, 1, 04700}, {0600, 778, 0, 0600},
        {0600, 680, 0, 0600}, {0600, -1, 0, 0600},  {0600, 7, 1, 0007},     {0600, 0, 1, 0},
    };
    for (const SetCase &c : sets) {
        SCOPED_TRACE(c.digits);
        ASSERT_EQ(chmod(file.c_str(), c.before), 0);
        EXPECT_EQ(MOP_SetModNum_old(file.c_str(), c.digits), c.ok);
        EXPECT_EQ(TestFileMode(file), (int)c.after);
    }
    // The same mode again writes nothing: a write would fail here.
    ASSERT_EQ(chmod(file.c_str(), 0644), 0);
    // From here a set-mode operation fails with EPERM. Asking for 644 on a file that has it
    // succeeds because nothing is written; 640 needs the write and reports the failure.
    PlatFile_InjectFault(kPlatFileOpSetMode, 1, EPERM);
    EXPECT_EQ(MOP_SetModNum_old(file.c_str(), 644), 1);
    EXPECT_EQ(MOP_SetModNum_old(file.c_str(), 640), 0);
    EXPECT_EQ(MOP_SetModNum_old((root + "/missing").c_str(), 644), 0);
}

// Names are given with a leading underscore, which is taken off for the search: "_getenv" finds
// getenv, plain "getenv" finds nothing, and "_" leaves no name to look for.
TEST_F(MOP, FunctionAddressByLinkerName) {
    EXPECT_EQ(MOP_GetFunctionAddress("_getenv"), (void *)&getenv);
    EXPECT_EQ(MOP_GetFunctionAddress("getenv"), nullptr);
    EXPECT_EQ(MOP_GetFunctionAddress("_"), nullptr);
    EXPECT_EQ(MOP_GetFunctionAddress("_MOP_NoSuchFunction"), nullptr);
    EXPECT_EQ(MOP_GetFunctionAddress(nullptr), nullptr);
}

// With the desktop layer's provider installed, the front application, the
// accessibility test and the focused element come from it; the name must
// fit the buffer, and an application the desktop does not name goes by its
// process name.
TEST_F(MOP, FrontApplicationAndFocusComeFromTheDesktopProvider) {
    InstalledFake fake;
    char buffer[16] = "unchanged";
    gFake.pid = 4242;
    gFake.name = "GtkEditor";
    EXPECT_EQ(MOP_GetFrontProcessName(buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "GtkEditor");
    // "GtkEditor" has 9 characters and needs 10 bytes. "A rather long name" has 18 and is refused
    // in a buffer of 16 instead of being cut.
    struct {
        const char *name;
        int size;
        int hasFront;
        int rc;
    } const cases[] = {
        {"GtkEditor", 10, 1, 1},           // exactly fits with its terminator
        {"GtkEditor", 9, 1, 0},            // one byte short
        {"A rather long name", 16, 1, 0},  // left unchanged
        {"GtkEditor", 16, 0, 0},           // no front application
        {"GtkEditor", 0, 1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(c.size));
        gFake.name = c.name;
        gFake.hasFront = c.hasFront;
        // Filled again for each row, so that a refused call that wrote anything would be noticed.
        strcpy(buffer, "unchanged");
        EXPECT_EQ(MOP_GetFrontProcessName(buffer, c.size), c.rc);
        EXPECT_STREQ(buffer, c.rc ? c.name : "unchanged");
    }
    EXPECT_EQ(MOP_GetFrontProcessName(nullptr, 16), 0);

    // Unnamed: this process's own name stands in for it.
    gFake.hasFront = 1;
    gFake.name = "";
    // The desktop gives only a process number here, so the expected name can be fetched with
    // MOP_GetProcessName.
    gFake.pid = getpid();
    char own[64];
    // A high part of 0 with this low value means the calling process, whatever its real number is.
    MOPProcessNumber self = {0, kMOPCurrentProcessLow};
    ASSERT_EQ(MOP_GetProcessName(own, sizeof own, &self), 1);
    char front[64];
    EXPECT_EQ(MOP_GetFrontProcessName(front, sizeof front), 1);
    EXPECT_STREQ(front, own);

    EXPECT_EQ(MOP_IsAXAPIAvailable(), 1);
    void *element = MOP_CopyFocusedUIElement();
    EXPECT_EQ(element, &gElement);
    PlatFront_ReleaseElement(element);
    PlatFront_ReleaseElement(nullptr);
    EXPECT_EQ(gFake.releases, 1);
    // No focused element is handed out while accessibility is refused.
    gFake.available = 0;
    EXPECT_EQ(MOP_IsAXAPIAvailable(), 0);
    // The count of copies stays at 1, which shows that the provider is not asked for an element at
    // all.
    EXPECT_EQ(MOP_CopyFocusedUIElement(), nullptr);
    EXPECT_EQ(gFake.copies, 1);
}

TEST_F(MOP, DesktopAndRightsAreNotAvailableHere) {
    char buffer[64] = "unchanged";
    EXPECT_EQ(MOP_GetFrontProcessName(buffer, sizeof buffer), 0);
    EXPECT_EQ(MOP_IsAXAPIAvailable(), 0);
    EXPECT_EQ(MOP_CopyFocusedUIElement(), nullptr);
    const char *args[] = {"a", "b", nullptr};
    EXPECT_EQ(MOP_Sudo("/usr/bin/true", args), 0);
    // Starts at 7 to show that the failing call sets the count to 0.
    int nUnits = 7;
    unsigned short text[4];
    EXPECT_EQ(AXU_GetTextOfFocusedElement(text, 4, &nUnits), 0);
    EXPECT_EQ(nUnits, 0);
    EXPECT_EQ(AXU_GetTextOfFocusedElement(nullptr, 0, nullptr), 0);
}

// A probe started through a link: its name is the link's name cut to 15
// bytes, its display name the whole link name.
class MOPProcess : public MOP {
protected:
    TestChild child;
    // Returns the first line the probe prints, or a text naming the step that failed, so ASSERT_EQ
    // shows the cause. Waiting for that line means the process is running under its name before a
    // test searches for it. Each link name can be used once per test, since symlink fails on an
    // existing path.
    std::string start(const std::string &linkName, const char *mode) {
        std::string link = root + "/" + linkName;
        if (symlink(LAUNCH_PROBE_PATH, link.c_str()) != 0) return "<no link>";
        std::string line;
        if (!child.start(link, {mode}) || !child.readLine(&line, 10, false)) return "<no start>";
        return line;
    }
};

TEST_F(MOPProcess, NamesOfTheCurrentProcess) {
    MOPProcessNumber self = {0, kMOPCurrentProcessLow};
    char buffer[64];
    EXPECT_EQ(MOP_GetProcessName(buffer, sizeof buffer, &self), 1);
    EXPECT_STREQ(buffer, "MOP_test");
    EXPECT_EQ(orNull(MOP_GetCurrentProcessName()), "MOP_test");
    EXPECT_EQ(MOP_GetProcessDispName(buffer, sizeof buffer, &self), 1);
    EXPECT_STREQ(buffer, "MOP_test");
    // The name must be shorter than the size.
    EXPECT_EQ(MOP_GetProcessName(buffer, 8, &self), 0);
    // "MOP_test" has 8 characters, so 9 bytes are the least that hold it with its terminator.
    EXPECT_EQ(MOP_GetProcessName(buffer, 9, &self), 1);
    // Neither a zero pair nor one with only the high part set stands for a process.
    MOPProcessNumber none = {0, 0}, highOnly = {1, 0};
    EXPECT_EQ(MOP_GetProcessName(buffer, sizeof buffer, &none), 0);
    EXPECT_EQ(MOP_GetProcessName(buffer, sizeof buffer, &highOnly), 0);
    EXPECT_EQ(MOP_GetProcessName(buffer, 0, &self), 0);
    EXPECT_EQ(MOP_GetProcessName(nullptr, 10, &self), 0);
    EXPECT_EQ(MOP_GetProcessName(buffer, sizeof buffer, nullptr), 0);
    EXPECT_EQ(MOP_GetProcessId(&self), (int)getpid());
}

TEST_F(MOPProcess, FindAndKillByDisplayName) {
    // The test's own process number keeps the name apart from processes of other runs, which
    // matters because the test ends whatever it finds by this name.
    const std::string name = "tvx" + std::to_string(getpid()) + "-display-probe";
    ASSERT_EQ(start(name, "sleep"), "ready");
    // Preset to 9 so that the checks below prove that both parts were written.
    MOPProcessNumber psn = {9, 9};
    ASSERT_EQ(MOP_FindProcessByDisplayName(name.c_str(), &psn), 1);
    EXPECT_EQ(psn.high, 0u);
    EXPECT_EQ((int)psn.low, child.pid());
    char buffer[64];
    EXPECT_EQ(MOP_GetProcessName(buffer, sizeof buffer, &psn), 1);
    // With process number 1234 the link "tvx1234-display-probe" runs under the short name
    // "tvx1234-display", its first 15 characters. MOP_FindProcessByName compares with that short
    // name, so it is given the cut form.
    EXPECT_EQ(std::string(buffer), name.substr(0, 15));
    ASSERT_EQ(MOP_FindProcessByName(name.substr(0, 15).c_str(), &psn), 1);
    EXPECT_EQ((int)psn.low, child.pid());
    // Exact, case-sensitive equality.
    std::string upper = name;
    upper[0] = 'T';
    EXPECT_EQ(MOP_FindProcessByDisplayName(upper.c_str(), &psn), 0);
    // A search without a match clears the number instead of leaving the last process found in it.
    EXPECT_EQ(psn.low, 0u);
    // The name without its first letter must not match: a part of a name is not enough.
    EXPECT_EQ(MOP_FindProcessByDisplayName(name.substr(1).c_str(), &psn), 0);
    EXPECT_EQ(MOP_KillProcessByDisplayName(name.c_str()), 1);
    // SIGTERM alone ends this probe. Waiting for its exit also makes sure that it is gone before
    // the next call, which must find nothing to end.
    EXPECT_EQ(child.waitExit(10), 128 + SIGTERM);
    EXPECT_EQ(MOP_KillProcessByDisplayName(name.c_str()), 0);
    EXPECT_EQ(MOP_FindProcessByName(nullptr, &psn), 0);
}

TEST_F(MOPProcess, KillEscalatesForAProcessThatIgnoresTerm) {
    const std::string name = "k" + std::to_string(getpid()) + "-stubborn";
    // The search below goes by the short name, and a link name of more than 15 bytes would be cut
    // and no longer match.
    ASSERT_LE(name.size(), 15u);
    ASSERT_EQ(start(name, "ignore-term"), "ready");
    double t0 = TestNow();
    EXPECT_EQ(MOP_KillProcessByName(name.c_str()), 1);
    // The limit covers the whole call, including the time the process is given to react to
    // SIGTERM.
    EXPECT_LT(TestNow() - t0, 5.0);
    // The probe ignores SIGTERM, so an end by SIGKILL shows that the stronger signal was sent.
    EXPECT_EQ(child.waitExit(10), 128 + SIGKILL);
}

TEST_F(MOPProcess, NamesOf63BytesOrMoreNeverMatch) {
    const std::string name = "tvx" + std::to_string(getpid()) + "-" + std::string(70, 'n');
    ASSERT_EQ(start(name.substr(0, 62), "sleep"), "ready");
    MOPProcessNumber psn;
    EXPECT_EQ(MOP_FindProcessByDisplayName(name.substr(0, 62).c_str(), &psn), 1);
    // Ends the first probe before the same child object is used to start the second.
    child.kill();
    ASSERT_EQ(start(name.substr(0, 63), "sleep"), "ready");
    EXPECT_EQ(MOP_FindProcessByDisplayName(name.substr(0, 63).c_str(), &psn), 0);
    char buffer[128];
    // The failed search has cleared psn, so there is no process to name.
    EXPECT_EQ(MOP_GetProcessDispName(buffer, sizeof buffer, &psn), 0);
    // Built from the process number without a search. The 63-byte name comes back whole, so the
    // limit belongs to the search and not to reading a display name.
    MOPProcessNumber direct = {0, (unsigned)child.pid()};
    EXPECT_EQ(MOP_GetProcessDispName(buffer, sizeof buffer, &direct), 1);
    EXPECT_EQ(std::string(buffer), name.substr(0, 63));
}

}  // namespace
