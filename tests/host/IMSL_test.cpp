// The input-method selector with a fake daemon: installing by starting the
// input-method program (a real process: a small script that "registers" by
// leaving a file the fake daemon looks for), its failures, bounded waits,
// selecting and restoring the source that was selected before.
#include "host/IMSL.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "platform/PlatLaunch.h"
#include "platform/RunLoop.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"

namespace {

struct FakeDaemon {
    int connectRc = 0;
    std::vector<std::string> listed = {"xkb:us::eng"};
    std::string registeredMark;  // a file whose existence lists our engine
    std::string current = "xkb:us::eng";
    int currentRc = 0;
    int selectRc = 0;
    bool selectTakes = true;  // a selection the daemon accepts shows at once
    std::vector<std::string> notices;
    std::vector<std::string> selections;
    std::vector<std::string> alerts;
    int modalDuringAlert = -1;
};
FakeDaemon gDaemon;

bool fileExists(const std::string &path) {
    struct stat info;
    return !path.empty() && stat(path.c_str(), &info) == 0;
}

const IMSLInputSources kFake = {
    [] { return gDaemon.connectRc; },
    [] {},
    [](std::vector<std::string> *names) {
        *names = gDaemon.listed;
        if (fileExists(gDaemon.registeredMark)) names->push_back(kIMSLEngineName);
        return 0;
    },
    [](std::string *name) {
        *name = gDaemon.currentRc == 0 ? gDaemon.current : "";
        return gDaemon.currentRc;
    },
    [](const char *name) {
        gDaemon.selections.push_back(name);
        if (gDaemon.selectRc == 0 && gDaemon.selectTakes) gDaemon.current = name;
        return gDaemon.selectRc;
    },
};

void onAlert(const char *message, const char *informative) {
    gDaemon.alerts.push_back(std::string(message) + "/" + (informative ? informative : ""));
    gDaemon.modalDuringAlert = IMSL_IsInModal();
}

void onNotice(const char *message, const char *informative) {
    gDaemon.notices.push_back(std::string(message) + "/" + (informative ? informative : ""));
}

class IMSLTest : public ::testing::Test {
protected:
    void SetUp() override {
        gDaemon = FakeDaemon();
        IMSL_SetInputSources(&kFake);
        IMSL_SetAlert(onAlert);
        IMSL_SetNotice(onNotice);
        IMSL_SetAutoMode(1);
    }
    void TearDown() override {
        IMSL_Deinit();
        IMSL_SetInputSources(nullptr);
        IMSL_SetAlert(nullptr);
        IMSL_SetNotice(nullptr);
        IMSL_SetInstallTimeout(0);
        IMSL_SetAutoMode(0);
    }
    // A program that writes its pid to a file, registers (leaves the mark,
    // and says "ready") when asked to, and then runs until it is ended.
    std::string writeProgram(bool registers) {
        std::string path = m_folder.file("TVXIME");
        std::string script = "#!/bin/sh\necho $$ > '" + m_folder.file("pid") + "'\n";
        if (registers) script += "touch '" + m_folder.file("registered") + "'\necho ready\n";
        // Its engine goes with it, as the daemon drops a closed connection's.
        script += "trap 'rm -f \"" + m_folder.file("registered") + "\"; kill $!; exit 0' TERM\n";
        script += "sleep 30 & wait\n";
        EXPECT_TRUE(TestWriteFile(path, script));
        chmod(path.c_str(), 0700);
        gDaemon.registeredMark = m_folder.file("registered");
        return path;
    }
    int programPid() { return atoi(TestReadFile(m_folder.file("pid")).c_str()); }

    TestTempFolder m_folder;
    TestEnvironment m_env{{kIMSLProgramEnv, "TAVIX_RESOURCES"}};
};

}  // namespace

TEST_F(IMSLTest, AListedEngineIsInstalledWithoutStartingAnything) {
    gDaemon.listed.push_back(kIMSLEngineName);
    setenv(kIMSLProgramEnv, "/bin/false", 1);
    ASSERT_EQ(IMSL_Init(1), 1);
    EXPECT_EQ(IMSL_IsTVXIMInstalled(), 1);
    EXPECT_EQ(IMSL_GetStartedProgramPid(), 0);
    EXPECT_TRUE(gDaemon.alerts.empty());
    // A second start while started stops the module and fails.
    EXPECT_EQ(IMSL_Init(1), 0);
    EXPECT_EQ(IMSL_GetLastFailure(), kIMSLAlreadyStarted);
    EXPECT_EQ(IMSL_IsInitialized(), 0);
}

TEST_F(IMSLTest, InstallStartsTheProgramAndWaitsForItsEngine) {
    setenv(kIMSLProgramEnv, writeProgram(true).c_str(), 1);
    ASSERT_EQ(IMSL_Init(1), 1) << IMSL_GetLastFailure();
    EXPECT_EQ(IMSL_IsTVXIMInstalled(), 1);
    int pid = IMSL_GetStartedProgramPid();
    EXPECT_GT(pid, 0);
    EXPECT_EQ(pid, programPid());
    EXPECT_TRUE(gDaemon.alerts.empty());
    // The program we started ends with the module, and is collected.
    double start = RunLoop_Now();
    IMSL_Deinit();
    EXPECT_LT(RunLoop_Now() - start, kIMSLQuitGraceMs / 1000.0);
    EXPECT_EQ(PlatLaunch_WaitGone(pid, 0), 1);
    EXPECT_EQ(IMSL_GetStartedProgramPid(), 0);
    EXPECT_EQ(PlatLaunch_Wait(pid, 0, nullptr), -1);  // not left as a zombie
}

TEST_F(IMSLTest, AProgramRunningBeforeIsReusedAndOutlivesTheModule) {
    // Started by someone else (by hand), it registered already.
    TestChild running;
    ASSERT_TRUE(running.start(writeProgram(true), {"TVXIME"}));
    std::string line;
    ASSERT_TRUE(running.readLine(&line, 10, false));
    ASSERT_EQ(line, "ready");
    setenv(kIMSLProgramEnv, "/bin/false", 1);
    for (int round = 0; round < 2; round++) {
        ASSERT_EQ(IMSL_Init(1), 1) << IMSL_GetLastFailure();
        EXPECT_EQ(IMSL_GetStartedProgramPid(), 0);
        IMSL_Deinit();
        EXPECT_EQ(PlatLaunch_WaitGone(running.pid(), 0), 0) << "round " << round;
    }
}

TEST_F(IMSLTest, FailedInstallsAreReported) {
    struct Case {
        const char *what;
        std::string program;  // "" : none named, no resources folder either
        int failure;
        int exitStatus;
    } cases[] = {
        {"missing program", m_folder.file("nothing-here"), kIMSLNoProgram, -1},
        {"no program and no resources", "", kIMSLNoProgram, -1},
        {"failure exit", "/bin/false", kIMSLProgramExited, 1},
    };
    for (const Case &c : cases) {
        gDaemon.alerts.clear();
        if (c.program.empty()) {
            unsetenv(kIMSLProgramEnv);
            setenv("TAVIX_RESOURCES", m_folder.path().c_str(), 1);
        } else {
            setenv(kIMSLProgramEnv, c.program.c_str(), 1);
        }
        EXPECT_EQ(IMSL_Init(1), 0) << c.what;
        EXPECT_EQ(IMSL_GetLastFailure(), c.failure) << c.what;
        EXPECT_EQ(IMSL_GetLastExitStatus(), c.exitStatus) << c.what;
        EXPECT_EQ(gDaemon.alerts, std::vector<std::string>{"TVXIME13/TVXIME2"}) << c.what;
        EXPECT_EQ(IMSL_IsInitialized(), 0);
    }
    gDaemon.alerts.clear();
    gDaemon.connectRc = 1;
    EXPECT_EQ(IMSL_Init(1), 0);
    EXPECT_EQ(IMSL_GetLastFailure(), kIMSLNoDaemon);
    EXPECT_EQ(gDaemon.alerts, std::vector<std::string>{"TVXIME14/TVXIME2"});
}

TEST_F(IMSLTest, AProgramThatNeverRegistersIsEndedAfterTheBound) {
    setenv(kIMSLProgramEnv, writeProgram(false).c_str(), 1);
    IMSL_SetInstallTimeout(300);
    double start = RunLoop_Now();
    EXPECT_EQ(IMSL_Init(1), 0);
    double waited = RunLoop_Now() - start;
    EXPECT_EQ(IMSL_GetLastFailure(), kIMSLNotRegistered);
    EXPECT_GE(waited, 0.29);
    EXPECT_LT(waited, 3.0);
    int pid = programPid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(PlatLaunch_WaitGone(pid, 0), 1);  // ended, by the pid we started
    EXPECT_EQ(IMSL_GetStartedProgramPid(), 0);
}

TEST_F(IMSLTest, SelectingRemembersAndDeselectingRestores) {
    gDaemon.listed.push_back(kIMSLEngineName);
    gDaemon.current = "xkb:de::ger";
    ASSERT_EQ(IMSL_Init(1), 1);
    ASSERT_EQ(IMSL_Select(), 1);
    EXPECT_EQ(gDaemon.current, kIMSLEngineName);
    EXPECT_EQ(IMSL_GetRememberedSource(), "xkb:de::ger");
    // Selecting again while ours is current keeps what was remembered.
    ASSERT_EQ(IMSL_Select(), 1);
    EXPECT_EQ(IMSL_GetRememberedSource(), "xkb:de::ger");
    ASSERT_EQ(IMSL_Deselect(), 1);
    EXPECT_EQ(gDaemon.current, "xkb:de::ger");
    EXPECT_TRUE(gDaemon.alerts.empty());
}

TEST_F(IMSLTest, SelectionFailuresAndManualMode) {
    gDaemon.listed.push_back(kIMSLEngineName);
    ASSERT_EQ(IMSL_Init(1), 1);
    // Automatic selection refused by the daemon: no answer yet, and no
    // alert before the selection is confirmed.
    gDaemon.selectRc = 3;
    EXPECT_EQ(IMSL_Select(), 0);
    EXPECT_EQ(IMSL_IsConfirmPending(), 1);
    EXPECT_TRUE(gDaemon.alerts.empty());
    EXPECT_EQ(IMSL_ConfirmSelected(), 0);
    EXPECT_EQ(gDaemon.notices, std::vector<std::string>{"TVXIME6/TVXIME7"});
    EXPECT_TRUE(gDaemon.alerts.empty());
    EXPECT_EQ(IMSL_IsInModal(), 0);
    // Manual mode asks the user and selects nothing.
    gDaemon.alerts.clear();
    gDaemon.selections.clear();
    IMSL_SetAutoMode(0);
    EXPECT_EQ(IMSL_Select(), 1);
    EXPECT_EQ(gDaemon.alerts, std::vector<std::string>{"TVXIME5/TVXIME7"});
    EXPECT_EQ(IMSL_Deselect(), 1);
    EXPECT_TRUE(gDaemon.selections.empty());
    // Nothing remembered (a fresh start) and ours current: nothing to go
    // back to.
    IMSL_Deinit();
    ASSERT_EQ(IMSL_Init(1), 1);
    EXPECT_EQ(IMSL_GetRememberedSource(), "");
    IMSL_SetAutoMode(1);
    gDaemon.selectRc = 0;
    gDaemon.current = kIMSLEngineName;
    EXPECT_EQ(IMSL_Deselect(), 0);
    gDaemon.current = "xkb:us::eng";
    EXPECT_EQ(IMSL_Deselect(), 1);
}

// Selections while another program starts or a menu of ours is up: the
// daemon may refuse the request, or carry it out only a moment later; the
// notice comes only from the look after that moment, and only once.
TEST_F(IMSLTest, TheNoticeComesOnlyWhenOursIsReallyNotSelected) {
    struct Case {
        const char *what;
        std::string currentBefore;  // the session's engine when asked
        int selectRc;               // the daemon's answer to the request
        bool selectTakes;           // the request shows at once
        std::string currentLater;   // the engine once things settled ("" as it is)
        int currentLaterRc;         // the later read's result
        int selectResult;           // IMSL_Select
        size_t selections;          // requests sent
        int confirmResult;          // IMSL_ConfirmSelected
        size_t notices;
    };
    const std::string ours = kIMSLEngineName;
    const Case cases[] = {
        {"ours already selected, a refusing daemon is not even asked", ours, 3, false, "", 0, 1, 0,
         1, 0},
        {"another selected, the request shows at once", "xkb:us::eng", 0, true, "", 0, 1, 1, 1, 0},
        {"refused (no focused context), ours once settled", "xkb:us::eng", 3, false, ours, 0, 0, 1,
         1, 0},
        {"accepted but slow, ours once settled", "xkb:us::eng", 0, false, ours, 0, 0, 1, 1, 0},
        {"refused, still another once settled", "xkb:us::eng", 3, false, "", 0, 0, 1, 0, 1},
        {"timed out, daemon unreadable once settled", "xkb:us::eng", 2, false, "", 2, 0, 1, 0, 0},
    };
    for (const Case &c : cases) {
        gDaemon = FakeDaemon();
        gDaemon.listed.push_back(kIMSLEngineName);
        gDaemon.current = c.currentBefore;
        gDaemon.selectRc = c.selectRc;
        gDaemon.selectTakes = c.selectTakes;
        ASSERT_EQ(IMSL_Init(1), 1) << c.what;
        EXPECT_EQ(IMSL_Select(), c.selectResult) << c.what;
        EXPECT_EQ(gDaemon.selections.size(), c.selections) << c.what;
        if (!c.currentLater.empty()) gDaemon.current = c.currentLater;
        gDaemon.currentRc = c.currentLaterRc;
        EXPECT_EQ(IMSL_ConfirmSelected(), c.confirmResult) << c.what;
        EXPECT_EQ(gDaemon.notices.size(), c.notices) << c.what;
        EXPECT_TRUE(gDaemon.alerts.empty()) << c.what;
        EXPECT_EQ(IMSL_IsInModal(), 0) << c.what;
        IMSL_Deinit();
    }
}

TEST_F(IMSLTest, TheNoticeIsShownOnceUntilOursIsSelectedAgain) {
    gDaemon.listed.push_back(kIMSLEngineName);
    gDaemon.selectRc = 3;
    ASSERT_EQ(IMSL_Init(1), 1);
    for (int round = 0; round < 3; round++) {
        EXPECT_EQ(IMSL_Select(), 0);
        EXPECT_EQ(IMSL_ConfirmSelected(), 0);
    }
    EXPECT_EQ(gDaemon.notices.size(), 1u);
    // A confirmation nobody asked for shows nothing.
    EXPECT_EQ(IMSL_ConfirmSelected(), 0);
    EXPECT_EQ(gDaemon.notices.size(), 1u);
    // Ours selected (by the user) ends the episode; losing it again is a
    // new one.
    gDaemon.current = kIMSLEngineName;
    EXPECT_EQ(IMSL_Select(), 1);
    gDaemon.current = "xkb:us::eng";
    EXPECT_EQ(IMSL_Select(), 0);
    EXPECT_EQ(IMSL_ConfirmSelected(), 0);
    EXPECT_EQ(gDaemon.notices.size(), 2u);
}
