// TVXIME as a real process on the headless desktop with the input-method
// daemon: it is selected as the engine, the GTK editor is its client, and
// this test plays the main program: it owns the port "com.tavix.IMServer"
// (recording what arrives), writes the shared table, and asks and posts to
// the input method's port.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/imlink/IMCS.h"
#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatAccess.h"
#include "platform/desktop/PlatInputSource.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"
#include "tests/support/TestChild.h"

namespace {

constexpr const char *kEngine = "tavix";

// One message that reached the server port.
struct Message {
    int32_t code;
    std::string sender;
    std::vector<unsigned char> payload;
    bool peerChecked;  // the sender named its own pid
};

struct Server {
    std::vector<Message> messages;

    static void record(int32_t code, const void *data, size_t nBytes, int peerPid, void **,
                       size_t *, void *userData) {
        const char *sender = nullptr;
        const void *payload = nullptr;
        size_t payloadBytes = 0;
        if (!IMFmt_ParseEnvelope(data, nBytes, &sender, &payload, &payloadBytes)) return;
        Message message;
        message.code = code;
        message.sender = sender;
        message.payload.assign((const unsigned char *)payload,
                               (const unsigned char *)payload + payloadBytes);
        message.peerChecked = IMCS_IsClientPeer(sender, peerPid) != 0;
        ((Server *)userData)->messages.push_back(message);
    }

    // The key records of `code` received so far.
    std::vector<IMKeyRecord> keys(int32_t code) const {
        std::vector<IMKeyRecord> records;
        for (const Message &m : messages) {
            IMKeyRecord record;
            if (m.code == code && IMFmt_ReadKeyRecord(m.payload.data(), m.payload.size(), &record))
                records.push_back(record);
        }
        return records;
    }
    int count(int32_t code) const {
        int n = 0;
        for (const Message &m : messages) n += m.code == code;
        return n;
    }
};

// Serves our run loop (the server port) and GLib while waiting.
bool waitFor(const std::function<bool()> &condition) {
    return DeskWaitUntil([&]() {
        RunLoop_RunInMode(nullptr, nullptr, 0, false);
        return condition();
    });
}

std::vector<uint16_t> characters(const std::vector<IMKeyRecord> &records) {
    std::vector<uint16_t> out;
    for (const IMKeyRecord &r : records) out.push_back(r.character);
    return out;
}

class TVXIMETest : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        view = IMCS_ObtainSharedMemory(nullptr, &lock);
        ASSERT_NE(view, nullptr);
        table = IMCS_TableOfView(view);
        port = IMCS_InstallLocalPortForName(kIMServerPortName, Server::record, &server);
        ASSERT_NE(port, nullptr);
        ASSERT_EQ(PlatInputSource_Connect(0, &bus), kPlatInputSourceOk);
    }
    void TearDown() override {
        PlatInputSource_Disconnect(&bus);
        IMCS_DisposeLocalPort(&port);
        if (view != nullptr) {
            IMCS_ReleaseSharedMemory(view);
            IMCS_RemoveSharedMemory();
        }
    }

    // Starts the editor (program: GTK_EDITOR_PATH unless given) and the
    // input method, and selects the input method for the session; with
    // editorLast, the input method is selected before the editor starts.
    void startAll(const DeskHostOptions &options = DeskHostOptions(),
                  const std::string &program = GTK_EDITOR_PATH, bool editorLast = false) {
        if (!editorLast) {
            ASSERT_TRUE(editor.start(program, options)) << editor.error();
        }
        ASSERT_TRUE(ime.start(TVXIME_PATH, {"--engine", kEngine}));
        std::string line;
        ASSERT_TRUE(ime.readLine(&line, kDeskDeadlineSeconds, false));
        ASSERT_EQ(line, "ready " + std::to_string(ime.pid()));
        ASSERT_TRUE(IMFmt_ClientPortName(ime.pid(), imePort, sizeof imePort));
        ASSERT_EQ(PlatInputSource_Select(bus, kEngine), kPlatInputSourceOk);
        if (editorLast) {
            ASSERT_TRUE(editor.start(program, options)) << editor.error();
        }
    }

    // Types one character and waits until the editor shows `text`.
    void typeAndSee(const std::string &key, const std::string &text) {
        ASSERT_TRUE(DeskTypeText(key));
        DeskTextState state;
        ASSERT_TRUE(DeskWaitForText(editor.pid(), text, -1, &state)) << state.text;
    }

    // Asks the input method; the reply bytes (empty for none).
    std::vector<unsigned char> ask(int32_t code, const void *data = nullptr, size_t nBytes = 0) {
        void *reply = nullptr;
        size_t replyBytes = 0;
        std::vector<unsigned char> bytes;
        EXPECT_EQ(IMCS_Ask(imePort, code, data, nBytes, &reply, &replyBytes), 1);
        if (reply != nullptr)
            bytes.assign((unsigned char *)reply, (unsigned char *)reply + replyBytes);
        free(reply);
        return bytes;
    }

    void locked(const std::function<void()> &write) {
        ASSERT_EQ(IMCS_LockSemRegardless(lock), 1);
        write();
        IMCS_UnlockSem(lock);
    }

    TestPortFolder folder;
    unsigned char *view = nullptr;
    unsigned char *table = nullptr;
    IMCSLock *lock = nullptr;
    Server server;
    IMCSLocalPort *port = nullptr;
    PlatInputBus *bus = nullptr;
    DeskHost editor;
    TestChild ime;
    char imePort[64] = {0};
};

}  // namespace

TEST_F(TVXIMETest, TypedKeyReachesTheServerAsAKeystroke) {
    startAll();
    typeAndSee("h", "h");
    ASSERT_TRUE(waitFor([&]() { return !server.keys(kIMMsgKeystroke).empty(); }));
    IMKeyRecord record = server.keys(kIMMsgKeystroke)[0];
    EXPECT_EQ(record.keyCode, 4u);  // the H key
    EXPECT_EQ(record.modifiers, 0u);
    EXPECT_EQ(record.character, 'h');
    EXPECT_EQ(record.kind, kIMKeyDown);
    for (const Message &m : server.messages) {
        EXPECT_EQ(m.sender, imePort);
        EXPECT_TRUE(m.peerChecked);
    }
    // Activated before the key, with the editor as the front process.
    ASSERT_GE(server.count(kIMMsgActivate), 1);
    for (const Message &m : server.messages) {
        if (m.code != kIMMsgActivate) continue;
        uint32_t pid = 0;
        ASSERT_EQ(m.payload.size(), 4u);
        memcpy(&pid, m.payload.data(), 4);
        EXPECT_EQ(pid, (uint32_t)editor.pid());
        break;
    }
    // A shifted letter keeps its character; Shift is not reported.
    typeAndSee("J", "hJ");
    ASSERT_TRUE(waitFor([&]() { return server.keys(kIMMsgKeystroke).size() >= 2; }));
    EXPECT_EQ(server.keys(kIMMsgKeystroke)[1].character, 'J');
    EXPECT_EQ(server.keys(kIMMsgKeystroke)[1].modifiers, 0u);
}

TEST_F(TVXIMETest, HotAndNumberKeysAreSwallowedAndReported) {
    locked([&]() {
        IMTable_SetHotKey(table, 0, 7, 0);  // the X key
        IMTable_SetByte(table, kIMTableHotKeyCountOffset, 1);
        IMTable_SetByte(table, kIMTableNumKeyDigitsOffset, 5);
        IMTable_SetByte(table, kIMTableNumKeyCountOffset, 1);
        IMTable_SetByte(table, kIMTableNumRowOffset, 1);
    });
    startAll();
    ASSERT_TRUE(DeskTypeText("x5"));
    typeAndSee("a", "a");
    ASSERT_TRUE(waitFor([&]() { return !server.keys(kIMMsgKeystroke).empty(); }));
    std::vector<IMKeyRecord> hot = server.keys(kIMMsgHotKey);
    ASSERT_EQ(hot.size(), 2u);
    EXPECT_EQ(hot[0].keyCode, 7u);
    EXPECT_EQ(hot[0].character, 'x');
    EXPECT_EQ(hot[1].keyCode, 23u);  // 5 on the number row
    EXPECT_EQ(hot[1].character, '5');
    EXPECT_EQ(characters(server.keys(kIMMsgKeystroke)), std::vector<uint16_t>{'a'});
}

TEST_F(TVXIMETest, BlockBytesStopTrafficEachWay) {
    startAll();
    // Block-all: a letter is swallowed unreported; Escape clears the byte
    // and is swallowed too; the next letter is reported and typed.
    IMTable_SetByte(table, kIMTableBlockAllOffset, 1);
    ASSERT_TRUE(DeskTypeText("b"));
    ASSERT_TRUE(DeskPressCombo("Escape"));
    typeAndSee("c", "c");
    ASSERT_TRUE(waitFor([&]() { return !server.keys(kIMMsgKeystroke).empty(); }));
    EXPECT_EQ(characters(server.keys(kIMMsgKeystroke)), std::vector<uint16_t>{'c'});
    EXPECT_EQ(IMTable_GetByte(table, kIMTableBlockAllOffset), 0);

    // Input method to server blocked: keys still reach the editor, unreported.
    IMTable_SetByte(table, kIMTableIMToServerBlockedOffset, 1);
    typeAndSee("d", "cd");
    IMTable_SetByte(table, kIMTableIMToServerBlockedOffset, 0);
    typeAndSee("e", "cde");
    ASSERT_TRUE(waitFor([&]() { return server.keys(kIMMsgKeystroke).size() >= 2; }));
    EXPECT_EQ(characters(server.keys(kIMMsgKeystroke)), (std::vector<uint16_t>{'c', 'e'}));

    // Server to input method blocked: questions and posts are ignored.
    IMTable_SetByte(table, kIMTableServerToIMBlockedOffset, 1);
    EXPECT_TRUE(ask(kIMMsgGetDocLength).empty());
    const unsigned short text[] = {'z'};
    // Sent as a question, so that it has been handled when the answer (none)
    // comes back and the byte may be cleared.
    EXPECT_TRUE(ask(kIMMsgInject, text, sizeof text).empty());
    IMTable_SetByte(table, kIMTableServerToIMBlockedOffset, 0);
    // Answered again; the injection never happened.
    EXPECT_TRUE(waitFor([&]() {
        std::vector<unsigned char> reply = ask(kIMMsgGetDocLength);
        int32_t length = 0;
        if (reply.size() == 4) memcpy(&length, reply.data(), 4);
        return length == 3;
    }));
    DeskTextState state;
    EXPECT_TRUE(DeskReadFocusedText(editor.pid(), &state));
    EXPECT_EQ(state.text, "cde");
    EXPECT_EQ(server.count(kIMMsgInjected), 0);
}

TEST_F(TVXIMETest, InjectedTextLandsInTheEditor) {
    startAll();
    typeAndSee("a", "a");
    const std::u16string text = u"b\u00e9c";
    ASSERT_EQ(IMCS_Post(imePort, kIMMsgInject, text.data(), text.size() * 2, kIMSendTimeout), 1);
    DeskTextState state;
    EXPECT_TRUE(DeskWaitForText(editor.pid(),
                                "ab\xc3\xa9"
                                "c",
                                -1, &state))
        << state.text;
    EXPECT_TRUE(waitFor([&]() { return server.count(kIMMsgInjected) == 1; }));
}

TEST_F(TVXIMETest, TextQuestionsAnswerFromTheEditorsText) {
    DeskHostOptions options;
    options.entryText = "hello";
    startAll(options);
    typeAndSee("!", "hello!");  // the editor puts the caret at the end

    std::vector<unsigned char> reply;
    // The answer follows the client's text once its report has come.
    ASSERT_TRUE(waitFor([&]() {
        reply = ask(kIMMsgGetDocLength);
        int32_t length = 0;
        if (reply.size() == 4) memcpy(&length, reply.data(), 4);
        return length == 6;
    }));
    reply = ask(kIMMsgGetSelectedRange);
    ASSERT_EQ(reply.size(), 16u);
    int64_t location = -1, length = -1;
    memcpy(&location, reply.data(), 8);
    memcpy(&length, reply.data() + 8, 8);
    EXPECT_EQ(location, 6);
    EXPECT_EQ(length, 0);

    int64_t range[2] = {1, 3};
    reply = ask(kIMMsgGetRangeText, range, sizeof range);
    const std::u16string expected(u"ell\0", 4);
    ASSERT_EQ(reply.size(), expected.size() * 2);
    EXPECT_EQ(memcmp(reply.data(), expected.data(), reply.size()), 0);
    EXPECT_TRUE(ask(kIMMsgGetRangeText, range, 15).empty());  // short request

    reply = ask(kIMMsgDocAccess);
    EXPECT_EQ(reply, std::vector<unsigned char>{1});

    // Another process of the user that does not own the server port gets no
    // text and cannot type: it learns only that the request went out.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        void *answer = nullptr;
        size_t answerBytes = 0;
        int asked = IMCS_Ask(imePort, kIMMsgGetDocLength, nullptr, 0, &answer, &answerBytes);
        const std::u16string typed = u"x";
        int posted = IMCS_Post(imePort, kIMMsgInject, typed.data(), 2, kIMSendTimeout);
        char result[3] = {(char)asked, (char)answerBytes, (char)posted};
        ssize_t written = write(fds[1], result, sizeof result);
        _exit(written == (ssize_t)sizeof result ? 0 : 1);
    }
    close(fds[1]);
    char result[3] = {0, 0, 0};
    EXPECT_EQ(read(fds[0], result, sizeof result), (ssize_t)sizeof result);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(result[0], 1);  // the request went out
    EXPECT_EQ(result[1], 0);  // and was answered with nothing
    EXPECT_EQ(result[2], 1);
    // The server's own question still works, and the refused text never landed.
    reply = ask(kIMMsgGetDocLength);
    ASSERT_EQ(reply.size(), 4u);
    int32_t documentLength = 0;
    memcpy(&documentLength, reply.data(), 4);
    EXPECT_EQ(documentLength, 6);
    EXPECT_EQ(server.count(kIMMsgInjected), 0);
}

TEST_F(TVXIMETest, ControllerMadeWhileTavixIsInFrontSleeps) {
    // The editor under the main program's name.
    TestTempFolder bin;
    std::string program = bin.file("Tavix");
    ASSERT_EQ(symlink(GTK_EDITOR_PATH, program.c_str()), 0);
    startAll(DeskHostOptions(), program);
    ASSERT_TRUE(waitFor([&]() { return server.count(kIMMsgHideUI) >= 1; }));
    EXPECT_EQ(server.count(kIMMsgActivate), 0);
    EXPECT_EQ(server.count(kIMMsgLayoutId), 0);
    // Asleep: keys pass on unreported, until the main program wakes it.
    typeAndSee("q", "q");
    // Asked rather than posted: handled once the (empty) answer is back.
    EXPECT_TRUE(ask(kIMMsgWake).empty());
    typeAndSee("r", "qr");
    ASSERT_TRUE(waitFor([&]() { return !server.keys(kIMMsgKeystroke).empty(); }));
    EXPECT_EQ(characters(server.keys(kIMMsgKeystroke)), std::vector<uint16_t>{'r'});
}

// An editor started with the input method already selected makes its
// context before its window is shown, while no application is in front.
// That alone does not put the controller to sleep for good: once the
// editor has the focus its keys are reported, and the block-all byte holds
// them.
TEST_F(TVXIMETest, ControllerMadeBeforeItsWindowServesItsKeys) {
    startAll(DeskHostOptions(), GTK_EDITOR_PATH, true);
    // Once the editor can be named as the front application (the input
    // method asks the same question at the focus and at a key).
    ASSERT_TRUE(waitFor([&]() {
        int pid = 0;
        char name[64];
        return PlatAccess_GetFrontApplication(&pid, name, sizeof name) && pid == editor.pid();
    }));
    typeAndSee("h", "h");
    ASSERT_TRUE(waitFor([&]() { return !server.keys(kIMMsgKeystroke).empty(); }));
    EXPECT_EQ(characters(server.keys(kIMMsgKeystroke)), std::vector<uint16_t>{'h'});
    locked([&]() { IMTable_SetByte(table, kIMTableBlockAllOffset, 1); });
    ASSERT_TRUE(DeskTypeText("q"));
    // Escape ends the blocking and is held too; the next key passes.
    ASSERT_TRUE(DeskPressCombo("Escape"));
    typeAndSee("j", "hj");
    ASSERT_TRUE(waitFor([&]() { return server.keys(kIMMsgKeystroke).size() >= 2; }));
    EXPECT_EQ(characters(server.keys(kIMMsgKeystroke)), (std::vector<uint16_t>{'h', 'j'}));
}

TEST_F(TVXIMETest, KeyAfterADeadKeyPassesUnreported) {
    startAll();
    ASSERT_TRUE(DeskPressCombo("dead_acute"));
    ASSERT_TRUE(DeskTypeText("e"));
    typeAndSee("f",
               "\xc3\xa9"
               "f");
    ASSERT_TRUE(waitFor([&]() { return !server.keys(kIMMsgKeystroke).empty(); }));
    EXPECT_EQ(characters(server.keys(kIMMsgKeystroke)), std::vector<uint16_t>{'f'});
}
