// Tests of controller/TVXTST.cpp over a real port: the test is the tester.
// It asks through a remote port (its replies are waited for in the default
// mode, where the link's port is served) and registers a port of its own
// for the notifications. The prediction list and the settings come from
// the controller fixture (fake panels, the small vocabulary).
#include "controller/TVXTST.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "controller/settings/LgkCtrlSettings.h"
#include "platform/MsgPort.h"
#include "platform/MsgPortFrame.h"
#include "platform/RunLoop.h"
#include "tests/controller/LgkCtrlFixture.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"

namespace {

const char *kToolPort = "com.tavix.TestTool";

// What the test's own port received, in order.
std::vector<int> received;

void onNotice(MsgLocalPort *, int32_t msgId, const void *, size_t nBytes, int, void **, size_t *,
              void *) {
    received.push_back(nBytes == 0 ? msgId : -msgId);
}

std::vector<unsigned char> bytesOf(const std::string &s) {
    return std::vector<unsigned char>(s.begin(), s.end());
}

std::vector<unsigned char> int32Bytes(int32_t v) {
    std::vector<unsigned char> out(sizeof v);
    memcpy(out.data(), &v, sizeof v);
    return out;
}

class TVXTST : public LgkCtrlFixture {
protected:
    void SetUp() override {
        LgkCtrlFixture::SetUp();
        if (HasFatalFailure()) return;
        received.clear();
        ASSERT_EQ(TVXTST_Init(), 1);
        m_tool = MsgPort_CreateLocal(kToolPort, onNotice, nullptr, nullptr, nullptr);
        ASSERT_NE(m_tool, nullptr);
        m_link = MsgPort_OpenRemote(kTVXTSTPortName);
        ASSERT_NE(m_link, nullptr);
    }
    void TearDown() override {
        MsgPort_CloseRemote(&m_link);
        MsgPort_DisposeLocal(&m_tool);
        TVXTST_Deinit();
        LgkCtrlFixture::TearDown();
    }

    // Sends id with data and waits for the reply; "none" when the send or
    // the wait failed, else the reply's bytes.
    std::vector<unsigned char> ask(int32_t id, const std::vector<unsigned char> &data) {
        void *reply = nullptr;
        size_t nBytes = 0;
        int rc = MsgPort_Send(m_link, id, data.data(), data.size(), 2.0, 5.0, kRunLoopDefaultMode,
                              &reply, &nBytes);
        EXPECT_EQ(rc, kMsgPortSuccess);
        std::vector<unsigned char> out((unsigned char *)reply, (unsigned char *)reply + nBytes);
        free(reply);
        return out;
    }
    // Posts id with data, then asks something harmless on the same
    // connection: when its reply is in, the post was handled.
    void post(int32_t id, const std::vector<unsigned char> &data) {
        ASSERT_EQ(
            MsgPort_Send(m_link, id, data.data(), data.size(), 2.0, 0, nullptr, nullptr, nullptr),
            kMsgPortSuccess);
        ask(kTVXTSTAskPredictionSetting, {0});
    }
    // Runs the loop until the tool's port received n notices (at most 5 s).
    static void waitForNotices(size_t n) {
        for (int i = 0; i < 500 && received.size() < n; ++i) {
            RunLoop_RunInMode(nullptr, nullptr, 0.01, true);
        }
    }
    static std::string testerName() {
        char name[80];
        return TVXTST_GetTesterName(name, sizeof name) ? name : "";
    }
    static void fillList(const std::u16string &tabSeparated) {
        PWL_BeginAddingWords();
        PWL_AddGroupOfWords((const unsigned short *)tabSeparated.c_str(), '\t');
        PWL_EndAddingWords();
    }

    MsgLocalPort *m_tool = nullptr;
    MsgRemotePort *m_link = nullptr;
    TestPortFolder m_ports;
};

// The replies, byte for byte: the list as count and comma-separated words
// with one NUL unit, the number-selection state from settings 24 and 25,
// the prediction setting; an unknown id gets an empty reply.
TEST_F(TVXTST, Replies) {
    std::vector<unsigned char> expected = int32Bytes(3);
    for (char16_t c : std::u16string(u"a,bc,d")) {
        expected.push_back((unsigned char)c), expected.push_back(0);
    }
    expected.push_back(0), expected.push_back(0);
    fillList(u"a\tbc\td\t");
    EXPECT_EQ(ask(kTVXTSTAskPredictions, {1}), expected);
    EXPECT_EQ(ask(kTVXTSTAskPredictions, {1}).size(), 18u);
    fillList(u"");
    expected = int32Bytes(0);
    expected.push_back(0), expected.push_back(0);
    EXPECT_EQ(ask(kTVXTSTAskPredictions, {1}), expected);

    struct Setting {
        int n24, n25;  // -1: not stored
        int32_t state;
    } const settings[] = {{-1, -1, 5}, {1, 2, 6}, {1, 0, 5}, {0, 2, 4}, {0, 0, 4}};
    for (const Setting &c : settings) {
        SCOPED_TRACE(std::to_string(c.n24) + " " + std::to_string(c.n25));
        if (c.n24 >= 0) {
            ASSERT_EQ(LgkCtrl_SetPropertyDWord(24, c.n24, 1), 1);
        }
        if (c.n25 >= 0) {
            ASSERT_EQ(LgkCtrl_SetPropertyDWord(25, c.n25, 1), 1);
        }
        EXPECT_EQ(ask(kTVXTSTAskNumberSelection, {1}), int32Bytes(c.state));
    }

    EXPECT_EQ(ask(kTVXTSTAskPredictionSetting, {1}), int32Bytes(1));
    ASSERT_EQ(LgkCtrl_SetPropertyDWord(60, 0, 1), 1);
    EXPECT_EQ(ask(kTVXTSTAskPredictionSetting, {1}), int32Bytes(0));

    EXPECT_TRUE(ask(77, {1}).empty());
    EXPECT_TRUE(ask(kTVXTSTNoticeListReady, {1}).empty());
}

// Id 8 highlights the prediction at its index; data of another length, an
// index outside the list and a message without data change nothing.
TEST_F(TVXTST, HighlightByIndex) {
    fillList(u"one\ttwo\tthree\t");
    struct Case {
        const char *what;
        std::vector<unsigned char> data;
        int hilite;
    } const cases[] = {
        {"index 1", int32Bytes(1), 1},
        {"two bytes", {2, 0}, 1},
        {"eight bytes", {2, 0, 0, 0, 0, 0, 0, 0}, 1},
        {"outside the list", int32Bytes(7), 1},
        {"no data", {}, 1},
        {"index 2", int32Bytes(2), 2},
        {"none", int32Bytes(-1), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        post(kTVXTSTHilite, c.data);
        EXPECT_EQ(PWL_GetHiliteIndex(), c.hilite);
    }
}

// Every message must carry data: without it nothing is answered.
TEST_F(TVXTST, MessagesWithoutDataAreIgnored) {
    for (int32_t id :
         {kTVXTSTAskPredictions, kTVXTSTAskNumberSelection, kTVXTSTAskPredictionSetting}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(ask(id, {}).empty());
    }
}

// The tester's name: a NUL within the data and at most 63 characters, all
// printable; anything else is ignored and the name stored stays.
TEST_F(TVXTST, TesterNameIsParsedWithinItsLength) {
    const std::string n63(63, 'x'), n64(64, 'x');
    struct Case {
        const char *what;
        std::vector<unsigned char> data;
        std::string stored;
    } const cases[] = {
        {"a name", bytesOf(std::string("com.tavix.A") + '\0'), "com.tavix.A"},
        {"no NUL", bytesOf("com.tavix.B"), "com.tavix.A"},
        {"63 characters", bytesOf(n63 + '\0'), n63},
        {"64 characters", bytesOf(n64 + '\0'), n63},
        {"empty", {0}, n63},
        {"a control character", bytesOf(std::string("bad\nname") + '\0'), n63},
        {"eight-bit", bytesOf(std::string("caf\xe9") + '\0'), n63},
        {"bytes after the NUL", bytesOf(std::string("com.tavix.C") + '\0' + "junk"), "com.tavix.C"},
        {"no data", {}, "com.tavix.C"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        post(kTVXTSTRegister, c.data);
        EXPECT_EQ(testerName(), c.stored);
    }
    post(kTVXTSTUnregister, {1});
    EXPECT_EQ(testerName(), "");
}

// Notifications reach the registered port, without data, and stop after
// id 4; a second registration gets them again. The first notice after the
// second registration is the first one received at all after id 4.
TEST_F(TVXTST, NotificationsGoToTheRegisteredPortUntilUnregistered) {
    TVXTST_PredWordListReady();  // nobody registered yet
    post(kTVXTSTRegister, bytesOf(std::string(kToolPort) + '\0'));
    TVXTST_PredWordListReady();
    TVXTST_InjectionDone();
    waitForNotices(2);
    EXPECT_EQ(received, (std::vector<int>{kTVXTSTNoticeListReady, kTVXTSTNoticeInjectionDone}));

    post(kTVXTSTUnregister, {1});
    TVXTST_PredWordListReady();
    TVXTST_InjectionDone();
    post(kTVXTSTRegister, bytesOf(std::string(kToolPort) + '\0'));
    TVXTST_InjectionDone();
    waitForNotices(3);
    EXPECT_EQ(received, (std::vector<int>{kTVXTSTNoticeListReady, kTVXTSTNoticeInjectionDone,
                                          kTVXTSTNoticeInjectionDone}));

    // A tester that went away costs nothing: the post finds no port.
    MsgPort_DisposeLocal(&m_tool);
    TVXTST_PredWordListReady();
    EXPECT_EQ(testerName(), kToolPort);

    // Closing the link forgets the tester.
    TVXTST_Deinit();
    EXPECT_EQ(TVXTST_IsInitialized(), 0);
    EXPECT_EQ(testerName(), "");
}

// The controller tells the registered tester about every prediction.
TEST_F(TVXTST, PredictionTellsTheTester) {
    post(kTVXTSTRegister, bytesOf(std::string(kToolPort) + '\0'));
    typeIntoContext(u"ap");
    Predict();
    waitForNotices(1);
    ASSERT_FALSE(received.empty());
    for (int id : received) EXPECT_EQ(id, kTVXTSTNoticeListReady);
}

// Init keeps a port it has and forgets the tester; a second owner of the
// name cannot start.
TEST_F(TVXTST, InitAndDeinit) {
    post(kTVXTSTRegister, bytesOf(std::string(kToolPort) + '\0'));
    ASSERT_EQ(testerName(), kToolPort);
    EXPECT_EQ(TVXTST_Init(), 1);
    EXPECT_EQ(TVXTST_IsInitialized(), 1);
    EXPECT_EQ(testerName(), "");
    EXPECT_EQ(ask(kTVXTSTAskPredictionSetting, {1}), int32Bytes(1));

    TVXTST_Deinit();
    TVXTST_Deinit();
    MsgLocalPort *other = MsgPort_CreateLocal(kTVXTSTPortName, onNotice, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(TVXTST_Init(), 0);
    EXPECT_EQ(TVXTST_IsInitialized(), 0);
    MsgPort_DisposeLocal(&other);
}

// The link opens only when asked: the option on the command line or the
// environment setting "1".
TEST(TVXTSTRequest, OnlyWhenAsked) {
    TestEnvironment keep({kTVXTSTEnvironment});
    struct Case {
        const char *what;
        std::vector<const char *> args;
        const char *environment;  // null: unset
        int requested;
    } const cases[] = {
        {"nothing", {"Tavix"}, nullptr, 0},
        {"the option", {"Tavix", "-exam", "3", "--tester-port"}, nullptr, 1},
        {"a look-alike option", {"Tavix", "--tester-port=1", "--tester"}, nullptr, 0},
        {"the program's own name", {"--tester-port"}, nullptr, 0},
        {"environment 1", {"Tavix"}, "1", 1},
        {"environment 0", {"Tavix"}, "0", 0},
        {"environment empty", {"Tavix"}, "", 0},
        {"environment yes", {"Tavix"}, "yes", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TestEnvironment::set(kTVXTSTEnvironment, c.environment);
        std::vector<char *> argv;
        for (const char *a : c.args) argv.push_back(const_cast<char *>(a));
        EXPECT_EQ(TVXTST_IsRequested((int)argv.size(), argv.data()), c.requested);
    }
    EXPECT_EQ(TVXTST_IsRequested(0, nullptr), 0);
}

// A process of another user that reaches the port's socket is dropped
// unanswered and cannot register itself as the tester.
TEST_F(TVXTST, PeerOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    const uid_t kNobody = 65534;
    char folder[256];
    ASSERT_EQ(MsgPort_Folder(folder, sizeof folder), 1);
    const std::string socketPath = std::string(folder) + "/" + kTVXTSTPortName;
    // Open the way for the other user, so that only the uid check stands.
    ASSERT_EQ(chmod(folder, 0711), 0);
    ASSERT_EQ(chmod(socketPath.c_str(), 0666), 0);

    const std::string name = "com.tavix.Intruder";
    std::vector<unsigned char> payload(name.begin(), name.end());
    payload.push_back(0);
    MsgFrameHeader msg = {};
    msg.kind = kMsgFrameRequest;
    msg.flags = kMsgFrameWantsReply;
    msg.msgId = kTVXTSTRegister;
    msg.seq = 1;
    std::vector<unsigned char> frame(kMsgFrameMaxRecordBytes);
    frame.resize(
        MsgFrame_BuildRecord(&msg, payload.data(), payload.size(), 0, frame.data(), frame.size()));

    pid_t child = TestForkForeignSender(kNobody, socketPath, frame, 5000);
    ASSERT_GE(child, 0);
    // Serve the port while the child tries (at most 10 s).
    int status = -1;
    for (int i = 0; i < 1000; ++i) {
        RunLoop_RunInMode(nullptr, nullptr, 0.01, true);
        if (waitpid(child, &status, WNOHANG) == child) break;
        status = -1;
    }
    if (status == -1) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    ASSERT_EQ(chmod(folder, 0700), 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Our own requests are still served, and no tester was registered.
    EXPECT_EQ(ask(kTVXTSTAskPredictionSetting, {1}), int32Bytes(1));
    EXPECT_EQ(testerName(), "");
}

}  // namespace
