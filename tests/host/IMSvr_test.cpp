// The input-method server against a fake input method on a thread of this
// process (and, where a second process is needed, a forked child): every
// message reaching its callback, the peer check, the blocking bytes, the
// document queries with damaged and missing answers, the table writers
// byte for byte, start and its failures.
#include "host/IMSvr.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "host/IMSL.h"
#include "host/imlink/IMCS.h"
#include "platform/PlatFront.h"
#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"
#include "tests/host/FakeIMClient.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"

namespace {

// ---- what the server called ------------------------------------------------

struct Recorder {
    // Hooks and callbacks append here in call order, so a test can compare a whole sequence at
    // once. Nothing locks the list, so recording has to happen on the thread that runs the test.
    std::vector<std::string> events;
    // What the tap-running hook answers; a test sets it to 1 before an activation to see the pause
    // and resume hooks called.
    int tapRunning = 0;
    // This flag and the next are the whole hot-key tap as the server sees it: the install,
    // uninstall, pause and resume hooks write them and the two query hooks read them back.
    int hotKeyTapInstalled = 0;
    int hotKeyTapPaused = 0;
    // Each alert is kept as "message/informative", with nothing after the slash when the
    // informative text is null.
    std::vector<std::string> alerts;
};
Recorder gRec;

void record(const std::string &event) { gRec.events.push_back(event); }

// Gives one char for each unit, so lengths stay comparable: units from 128 up become '?', and a
// surrogate pair becomes two of them. A count of zero or less gives an empty string.
std::string narrow(const unsigned short *text, int nUnits) {
    std::string out;
    for (int i = 0; i < nUnits; i++) out += text[i] < 128 ? (char)text[i] : '?';
    return out;
}

// The user data is recorded as a number, so the 11 that registerAll passes must come back in "key
// H 0 11".
void onKey(unsigned short ch, int repeat, void *ud) {
    record("key " + std::string(1, (char)ch) + " " + std::to_string(repeat) + " " +
           std::to_string((long)(intptr_t)ud));
}
// The fields are character, key code, modifiers, repeat flag and user data: "hot 1 18 256 1 22" is
// key code 18 with the command modifier, repeating, with the 22 from registerAll.
void onHotKey(unsigned short ch, uint32_t code, uint32_t mods, int repeat, void *ud) {
    record("hot " + std::string(1, (char)ch) + " " + std::to_string(code) + " " +
           std::to_string(mods) + " " + std::to_string(repeat) + " " +
           std::to_string((long)(intptr_t)ud));
}
void onText(const unsigned short *text, int n, void *) { record("text " + narrow(text, n)); }
void onShowHide(int show, void *) { record("show " + std::to_string(show)); }
void onInjected(void *) { record("injected"); }
void onMouse(int down, void *) { record("mouse " + std::to_string(down)); }
// The text has no length and ends at its NUL. A null text records just the kind ("menu 1"), while
// an empty one would leave a trailing space, so the two can be told apart.
void onMenu(int kind, const unsigned short *text, void *) {
    int n = 0;
    while (text != nullptr && text[n] != 0) n++;
    record("menu " + std::to_string(kind) + (text != nullptr ? " " + narrow(text, n) : ""));
}

// The entries are matched to the fields of IMSvrHooks by position alone. Several neighbours have
// the same signature, so swapping two of them would still compile and only show up as odd results.
// The lambdas capture nothing and share their state through gRec.
const IMSvrHooks kHooks = {
    [](int32_t id) {
        record("layout " + std::to_string(id));
        return 1;
    },
    [] { record("clear symbols"); },
    [](const unsigned short *text, int n) {
        // Notes whether the hot-key tap was paused at the moment of typing. The hot-key pause and
        // resume hooks record no event of their own, so this suffix is what proves the order.
        record(std::string("send ") + narrow(text, n) +
               (gRec.hotKeyTapPaused ? " (tap paused)" : ""));
        // A value chosen to be recognised: IMSvr_SendTextByKeystrokes is expected to hand it back
        // to its caller unchanged.
        return 7;
    },
    [] { record("new keystroke"); },
    [] { return gRec.tapRunning; },
    [] { record("tap pause"); },
    [] { record("tap resume"); },
    [] { record("tap deinit"); },
    [](IMSvrHotKeyTapFn, void *) {
        gRec.hotKeyTapInstalled = 1;
        return 1;
    },
    [] { gRec.hotKeyTapInstalled = 0; },
    [] { return gRec.hotKeyTapInstalled; },
    [] { return gRec.hotKeyTapPaused; },
    [] { gRec.hotKeyTapPaused = 1; },
    [] { gRec.hotKeyTapPaused = 0; },
    [](uint32_t keyCode, unsigned short *out, int) {
        // Only key code 23 has a translation, the single unit '5'; other codes fail with -1.
        // INSvr_KbdHasNumLineKeys is expected to answer 1 with no more than this.
        if (keyCode != 23) return -1;
        out[0] = '5';
        return 1;
    },
    [](const char *message, const char *informative) {
        gRec.alerts.push_back(std::string(message) + "/" + (informative ? informative : ""));
    },
};

// ---- the daemon: our engine is listed --------------------------------------

std::vector<std::string> gListed = {"xkb:us::eng", kIMSLEngineName};
// The connection and the selection succeed, and the list comes from gListed. While our engine is
// in that list, IMSvr_Init can install it without starting a program; a test that wants the
// installation to fail takes it out first.
const IMSLInputSources kSources = {
    [] { return 0; },
    [] {},
    [](std::vector<std::string> *names) {
        *names = gListed;
        return 0;
    },
    [](std::string *name) {
        *name = "xkb:us::eng";
        return 0;
    },
    [](const char *) { return 0; },
};

// ---- the front application ---------------------------------------------------

int gFrontPid = 4242;
// Answers only the question for the front process, with gFrontPid, and leaves the name buffer
// untouched. Activations and deactivations that carry another pid than this one are expected to be
// dropped.
const PlatFrontProvider kFront = {
    nullptr,
    [](int *pid, char *, size_t) {
        *pid = gFrontPid;
        return 1;
    },
    nullptr,
    nullptr,
    nullptr,
};

// Each test begins with a started server, a running fake client and the shared table mapped into
// the test. The table can therefore be checked byte by byte beside what the server's own functions
// report.
class IMSvrTest : public ::testing::Test {
protected:
    // The fakes must be in place before IMSvr_Init, which already uses them to look for the engine
    // and scan the layout. The callbacks come after it, because registering one fails while the
    // server is stopped. A failed ASSERT here skips the test body but not TearDown.
    void SetUp() override {
        gRec = Recorder();
        gListed = {"xkb:us::eng", kIMSLEngineName};
        gFrontPid = 4242;
        PlatFront_Install(&kFront, &m_previousFront);
        IMSL_SetInputSources(&kSources);
        IMSvr_SetHooks(&kHooks);
        ASSERT_EQ(IMSvr_Init(), 1);
        ASSERT_TRUE(m_client.start());
        // This is the test's own mapping, and TearDown releases it. The lock that comes with it
        // lets a test hold the table against the server's writers. m_table points into the view
        // and is valid only as long as the view is.
        m_view = IMCS_ObtainSharedMemory(nullptr, &m_lock);
        ASSERT_NE(m_view, nullptr);
        m_table = IMCS_TableOfView(m_view);
        registerAll();
        gRec.events.clear();  // the start's own layout scan
    }
    // Also runs after tests that stopped the client or the server themselves, and after a SetUp
    // that gave up early, which is why the view is checked for null. The hooks and sources are
    // removed only once the server is down, and the segment only once this mapping is released.
    void TearDown() override {
        m_client.stop();
        IMSvr_Deinit();
        if (m_view != nullptr) IMCS_ReleaseSharedMemory(m_view);
        EXPECT_EQ(IMCS_RemoveSharedMemory(), 1);
        IMSvr_SetHooks(nullptr);
        IMSL_SetInputSources(nullptr);
        PlatFront_Install(&m_previousFront, nullptr);
    }

    // The two different user data values show whether a callback received its own pointer or that
    // of another. A new start of the server forgets these registrations.
    static void registerAll() {
        IMSvr_SetKeystrokeCallBack(onKey, (void *)11);
        IMSvr_SetHotKeyCallBack(onHotKey, (void *)22);
        IMSvr_SetTextReceivedCallBack(onText, nullptr);
        IMSvr_SetShowHideUIWndCallBack(onShowHide, nullptr);
        IMSvr_SetTextInjectedCallBack(onInjected, nullptr);
        IMSvr_SetMouseButtonCallBack(onMouse, nullptr);
        IMSvr_SetMenuEventCallBack(onMenu, nullptr);
    }

    // Runs this thread's loop until cond holds (bounded); then serves what
    // else is ready, so that messages sent before are handled too.
    static bool pumpUntil(const std::function<bool()> &cond, double seconds = 5) {
        // The loop runs in slices of 0.05 seconds, so that the condition and the deadline are
        // looked at often. A condition that holds at once costs no waiting, but the drain still
        // follows.
        double deadline = RunLoop_Now() + seconds;
        while (!cond() && RunLoop_Now() < deadline) RunLoop_RunInMode(nullptr, nullptr, 0.05, true);
        drain();
        // Asked again because the drain may have changed the answer: a condition on the last event
        // turns false when another event comes in behind it.
        return cond();
    }
    // Handles what is ready without waiting and stops at the first round that handled no source.
    // The limit of 100 rounds keeps a steady stream of messages from holding the test here.
    static void drain() {
        for (int i = 0; i < 100; i++)
            if (RunLoop_RunInMode(nullptr, nullptr, 0, true) != kRunLoopHandledSource) break;
    }

    // Posts a message that is taken, and waits until it is handled: what was
    // posted before it has been handled (or dropped) then too.
    bool postMarker() {
        // The count taken before posting keeps an older "mouse 0" from passing for this one. The
        // marker needs onMouse registered and the way to the server open; otherwise the wait runs
        // its full five seconds and fails.
        size_t before = gRec.events.size();
        if (!m_client.post(kIMMsgMouseUp)) return false;
        return pumpUntil(
            [before] { return gRec.events.size() > before && gRec.events.back() == "mouse 0"; });
    }

    // Copies the entire table and not just the fields of interest, so that comparing two copies
    // also catches a write to a byte that should have been left alone.
    std::vector<unsigned char> tableCopy() const {
        return std::vector<unsigned char>(m_table, m_table + kIMTableBytes);
    }

    // Members are built in this order and destroyed in reverse, so the folder exists before the
    // client does and outlasts it.
    TestPortFolder m_folder;
    FakeIMClient m_client;
    PlatFrontProvider m_previousFront = {};
    unsigned char *m_view = nullptr;
    IMCSLock *m_lock = nullptr;
    unsigned char *m_table = nullptr;
};

std::vector<unsigned char> keyRecord(uint32_t code, uint32_t mods, char16_t ch, uint8_t kind) {
    std::vector<unsigned char> bytes(kIMKeyRecordBytes);
    IMFmt_WriteKeyRecord({code, mods, (uint16_t)ch, kind}, bytes.data());
    return bytes;
}

// The vertical position comes first, in two bytes, then the horizontal one: caret(300, 120) must
// be read back as x 120 and y 300.
std::vector<unsigned char> caret(int16_t y, int16_t x) {
    std::vector<unsigned char> bytes(4);
    memcpy(bytes.data(), &y, 2);
    memcpy(bytes.data() + 2, &x, 2);
    return bytes;
}

}  // namespace

TEST_F(IMSvrTest, EveryMessageReachesItsCallback) {
    // With the tap reported as running, the activation case must pause it and the deactivation
    // case must resume it.
    gRec.tapRunning = 1;
    std::vector<unsigned char> none;
    struct Case {
        int32_t code;
        std::vector<unsigned char> payload;
        // Order counts: a keystroke calls the new-keystroke hook before its callback, and an
        // activation shows the window before it pauses the tap.
        std::vector<std::string> expected;
    } cases[] = {
        {kIMMsgActivate, FakeBytesOfInt32(4242), {"show 1", "tap pause"}},
        {kIMMsgDeactivate, FakeBytesOfInt32(4242), {"show 0", "tap resume"}},
        {kIMMsgHideUI, FakeBytesOfInt64Pair(0, 1), {"show 0"}},
        {kIMMsgLayoutId, FakeBytesOfInt32(17), {"layout 17"}},
        {kIMMsgKeystroke,
         keyRecord(4, kPlatModShift, u'H', kIMKeyDown),
         {"new keystroke", "key H 0 11"}},
        {kIMMsgKeystroke, keyRecord(4, 0, u'h', kIMKeyRepeat), {"new keystroke", "key h 1 11"}},
        {kIMMsgHotKey, keyRecord(18, kPlatModCommand, u'1', kIMKeyRepeat), {"hot 1 18 256 1 22"}},
        {kIMMsgMouseDown, none, {"mouse 1"}},
        {kIMMsgMouseUp, none, {"mouse 0"}},
        {kIMMsgInjected, none, {"injected"}},
        {kIMMsgText, FakeBytesOfUnits(u"abc", false), {"text abc"}},
        {kIMMsgMenuOpen, none, {"menu 1"}},
        {kIMMsgMenuClose, none, {"menu 2"}},
        {kIMMsgMenuText, FakeBytesOfUnits(u"Save", false), {"menu 3 Save"}},
    };
    for (const Case &c : cases) {
        gRec.events.clear();
        ASSERT_TRUE(m_client.post(c.code, c.payload.data(), c.payload.size()));
        // pumpUntil drains after the expected count is reached, so comparing the whole list
        // catches an extra call as well as an absent one.
        size_t n = c.expected.size();
        EXPECT_TRUE(pumpUntil([n] { return gRec.events.size() >= n; })) << c.code;
        EXPECT_EQ(gRec.events, c.expected) << c.code;
    }
    // The activation asked the input method for a caret report.
    ASSERT_TRUE(m_client.waitReceived(1));
    EXPECT_EQ(m_client.received()[0].code, kIMMsgUpdateCaret);
    EXPECT_EQ(std::string(IMSvr_GetCurrentClientPortName()), m_client.portName());

    // Caret reports, with the unknown pattern in both fields.
    int x = 0, y = 0;
    std::vector<unsigned char> at = caret(300, 120);
    ASSERT_TRUE(m_client.post(kIMMsgCaret, at.data(), at.size()));
    ASSERT_TRUE(postMarker());
    ASSERT_EQ(IMSvr_GetCaretPos(&x, &y), 1);
    EXPECT_EQ(x, 120);
    EXPECT_EQ(y, 300);
    std::vector<unsigned char> unknown = caret(kIMUnknown, kIMUnknown);
    ASSERT_TRUE(m_client.post(kIMMsgCaret, unknown.data(), unknown.size()));
    ASSERT_TRUE(postMarker());
    EXPECT_EQ(IMSvr_GetCaretPos(&x, &y), 0);
    // The failed query must not put the unknown marker into x, which still holds the 120 from the
    // report before.
    EXPECT_EQ(x, 120);
}

TEST_F(IMSvrTest, MessagesThatAreDropped) {
    // A running tap lets a wrongly accepted activation or deactivation show up through the tap
    // hooks too, not only through the show callback.
    gRec.tapRunning = 1;
    // One unit over the limit; the same text with 255 units goes through at the end of this test.
    std::vector<unsigned char> longMenu = FakeBytesOfUnits(std::u16string(256, u'x'), false);
    struct Case {
        const char *what;
        int32_t code;
        // The command-key record is complete and is dropped for its modifier alone; the same
        // modifier in a hot-key message is let through. The short payloads must be dropped before
        // any field is read from them.
        std::vector<unsigned char> payload;
    } cases[] = {
        {"command key", kIMMsgKeystroke, keyRecord(8, kPlatModCommand, u'c', kIMKeyDown)},
        {"short key record", kIMMsgKeystroke, std::vector<unsigned char>(11, 1)},
        {"short hot-key record", kIMMsgHotKey, std::vector<unsigned char>(4, 1)},
        {"other front process", kIMMsgActivate, FakeBytesOfInt32(4243)},
        {"other front process", kIMMsgDeactivate, FakeBytesOfInt32(1)},
        {"short activation", kIMMsgActivate, std::vector<unsigned char>(3, 0)},
        {"menu text of 256 units", kIMMsgMenuText, longMenu},
        {"unknown code", IMFmt_Code("zzzz"), {}},
    };
    for (const Case &c : cases) {
        gRec.events.clear();
        ASSERT_TRUE(m_client.post(c.code, c.payload.data(), c.payload.size()));
        // The marker is posted after the message under test, so once it has arrived the other has
        // been dealt with. Nothing but the marker's own event may then be in the list, and no
        // fixed delay is needed to show that.
        ASSERT_TRUE(postMarker()) << c.what;
        EXPECT_EQ(gRec.events, std::vector<std::string>{"mouse 0"}) << c.what;
    }
    // A menu text of 255 units still goes through.
    gRec.events.clear();
    std::vector<unsigned char> menu = FakeBytesOfUnits(std::u16string(255, u'x'), false);
    ASSERT_TRUE(m_client.post(kIMMsgMenuText, menu.data(), menu.size()));
    ASSERT_TRUE(pumpUntil([] { return !gRec.events.empty(); }));
    EXPECT_EQ(gRec.events[0], "menu 3 " + std::string(255, 'x'));
}

TEST_F(IMSvrTest, ForeignSendersAreRefusedAndNeverBecomeTheClient) {
    // The pid after ours gives a name of the right form that does not belong to the process
    // sending it.
    char otherPid[64];
    ASSERT_EQ(IMFmt_ClientPortName(getpid() + 1, otherPid, sizeof otherPid), 1);
    // Before any message is taken, there is nobody to send to.
    EXPECT_EQ(IMSvr_InjectText((const unsigned short *)u"x", 1), 0);
    for (const char *name :
         {(const char *)otherPid, "com.tavix.IMClientzzzz", "evil", "com.tavix.IMServer"}) {
        gRec.events.clear();
        ASSERT_TRUE(m_client.post(kIMMsgMouseDown, nullptr, 0, name));
        std::vector<unsigned char> at = caret(1, 2);
        ASSERT_TRUE(m_client.post(kIMMsgCaret, at.data(), at.size(), name));
        // The marker cannot be used here: it is a genuine message and would make m_client the
        // current client, so the checks for an empty name would fail.
        drain();
        EXPECT_TRUE(gRec.events.empty()) << name;
        EXPECT_STREQ(IMSvr_GetCurrentClientPortName(), "") << name;
        EXPECT_EQ(IMSvr_GetCaretPos(nullptr, nullptr), 0) << name;
    }
    ASSERT_TRUE(postMarker());
    EXPECT_EQ(std::string(IMSvr_GetCurrentClientPortName()), m_client.portName());

    // Another process that writes our input method's name into its
    // envelope is refused, and the link keeps going to the real client.
    std::string ourName = m_client.portName();
    // The child has the right name but a pid of its own, so the name in the envelope cannot be
    // enough to be accepted. It leaves through _exit, so the test framework's exit handling
    // inherited from the parent does not run a second time.
    pid_t child = fork();
    if (child == 0) {
        std::vector<unsigned char> envelope;
        IMFmt_BuildEnvelope(ourName.c_str(), nullptr, 0, &envelope);
        _exit(IMCS_Post(kIMServerPortName, kIMMsgMouseDown, envelope.data(), envelope.size(),
                        kIMSendTimeout) == 1
                  ? 0
                  : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Status 0 only says that the post went out. The refusal shows further down, where the
    // marker's event is the only one recorded.
    ASSERT_EQ(WEXITSTATUS(status), 0);
    gRec.events.clear();
    ASSERT_TRUE(postMarker());
    EXPECT_EQ(gRec.events, std::vector<std::string>{"mouse 0"});

    // A length of -1 means up to the NUL. Two units are expected at the client, without the
    // terminator, which also shows that the link still leads to the genuine client after the other
    // process's attempt.
    ASSERT_EQ(IMSvr_InjectText((const unsigned short *)u"hi", -1), 1);
    ASSERT_TRUE(m_client.waitReceived(1));
    FakeIMClient::Message injected = m_client.received().back();
    EXPECT_EQ(injected.code, kIMMsgInject);
    EXPECT_EQ(injected.data, FakeBytesOfUnits(u"hi", false));
}

TEST_F(IMSvrTest, CaretAndDeactivationDoNotMoveTheTarget) {
    // Makes m_client the current client, the target that the second input method's report must not
    // replace.
    ASSERT_TRUE(postMarker());
    // A second genuine input method (a child process, its own name).
    pid_t child = fork();
    if (child == 0) {
        char name[64];
        // Taken after the fork, so getpid gives the child's pid and the name matches its sender.
        // This is what separates it from the refused child in the test above.
        IMFmt_ClientPortName(getpid(), name, sizeof name);
        std::vector<unsigned char> envelope;
        std::vector<unsigned char> at = caret(50, 60);
        IMFmt_BuildEnvelope(name, at.data(), at.size(), &envelope);
        _exit(IMCS_Post(kIMServerPortName, kIMMsgCaret, envelope.data(), envelope.size(),
                        kIMSendTimeout) == 1
                  ? 0
                  : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // A caret report calls no callback and leaves no event, so the wait looks at the position
    // itself. It also shows that the report was accepted, which gives the check of the client name
    // below its meaning.
    ASSERT_TRUE(pumpUntil([] { return IMSvr_GetCaretPos(nullptr, nullptr) == 1; }));
    int x = 0, y = 0;
    IMSvr_GetCaretPos(&x, &y);
    EXPECT_EQ(x, 60);
    EXPECT_EQ(y, 50);
    EXPECT_EQ(std::string(IMSvr_GetCurrentClientPortName()), m_client.portName());
}

TEST_F(IMSvrTest, BlockingBytesStopTrafficBothWays) {
    ASSERT_EQ(IMSvr_SetAllowIM2ServerIpc(0), 1);
    // The table holds the opposite of the argument: allowing is 0 in the byte and blocking is 1.
    EXPECT_EQ(m_table[kIMTableIMToServerBlockedOffset], 1);
    EXPECT_EQ(IMSvr_IsIM2ServerIpcAllowed(), 0);
    ASSERT_TRUE(m_client.post(kIMMsgMouseDown));
    ASSERT_TRUE(m_client.post(kIMMsgInjected));
    // The marker would be dropped like the other messages while this direction is blocked, so the
    // test drains the loop instead of waiting for one.
    drain();
    EXPECT_TRUE(gRec.events.empty());
    EXPECT_STREQ(IMSvr_GetCurrentClientPortName(), "");  // not even the name is taken
    ASSERT_EQ(IMSvr_SetAllowIM2ServerIpc(1), 1);
    EXPECT_EQ(m_table[kIMTableIMToServerBlockedOffset], 0);
    ASSERT_TRUE(postMarker());

    // The other way the input method drops what it gets; the server writes
    // the byte it reads.
    ASSERT_EQ(IMSvr_SetAllowServer2IMIpc(0), 1);
    EXPECT_EQ(m_table[kIMTableServerToIMBlockedOffset], 1);
    EXPECT_EQ(IMSvr_IsServer2IMIpcAllowed(), 0);
    ASSERT_EQ(IMSvr_SetAllowServer2IMIpc(1), 1);
    EXPECT_EQ(m_table[kIMTableServerToIMBlockedOffset], 0);
    EXPECT_EQ(IMSvr_IsServer2IMIpcAllowed(), 1);
}

TEST_F(IMSvrTest, DocumentQueriesReadOnlyWhatTheAnswerHolds) {
    // The document queries go to the current client, and there is none until a first message has
    // been taken.
    ASSERT_TRUE(postMarker());
    // Document length.
    struct LengthCase {
        std::vector<unsigned char> reply;
        // An unknown length fails and yet is written to the caller's variable, whereas an answer
        // of fewer than four bytes leaves the 99 in place.
        int rc;
        int length;  // after the call, starting from 99
    } lengths[] = {
        {FakeBytesOfInt32(42), 1, 42},
        {FakeBytesOfInt32(0), 1, 0},
        {FakeBytesOfInt32(kIMUnknown), 0, kIMUnknown},
        {std::vector<unsigned char>(3, 1), 0, 99},
        {{}, 0, 99},
    };
    for (const LengthCase &c : lengths) {
        m_client.setReply(kIMMsgGetDocLength, c.reply);
        int length = 99;
        EXPECT_EQ(IMSvr_GetDocLength(&length), c.rc) << c.reply.size();
        EXPECT_EQ(length, c.length) << c.reply.size();
    }
    // Selected range.
    struct RangeCase {
        // A usable answer is two int64 values, 16 bytes, so 15 bytes are already too few.
        std::vector<unsigned char> reply;
        int rc;
    } ranges[] = {
        {FakeBytesOfInt64Pair(5, 3), 1},
        {FakeBytesOfInt64Pair(kIMUnknown, 3), 0},
        {FakeBytesOfInt64Pair(5, kIMUnknown), 0},
        {std::vector<unsigned char>(15, 0), 0},
        {FakeBytesOfInt64Pair((int64_t)1 << 32, 3), 0},  // would come out as 0
        {{}, 0},
    };
    for (const RangeCase &c : ranges) {
        m_client.setReply(kIMMsgGetSelectedRange, c.reply);
        int location = -1, length = -1;
        EXPECT_EQ(IMSvr_GetSelectedRange(&location, &length), c.rc);
        // Both outputs are written or neither is: an answer of 5 and unknown must not leave the 5
        // in location.
        EXPECT_EQ(location, c.rc ? 5 : -1);
        EXPECT_EQ(length, c.rc ? 3 : -1);
    }
    // Text of a range: the answer's last unit is its NUL.
    struct TextCase {
        std::u16string reply;
        bool withNul;
        int length;
        int capacity;
        // The result is cut to the smallest of three numbers: the units in the answer less its
        // last, the length asked for, and the capacity less one. With "abcdef" and its NUL, length
        // 6 and capacity 4 that is 3, so "abc". An answer "abc" without a NUL loses its c, and an
        // empty one gives an empty text but still succeeds.
        std::string text;
    } texts[] = {
        {u"abc", true, 3, 10, "abc"},   {u"ab", true, 5, 10, "ab"},
        {u"", true, 4, 10, ""},         {u"abcdef", true, 2, 10, "ab"},
        {u"abcdef", true, 6, 4, "abc"}, {u"abc", false, 3, 10, "ab"},
        {u"", false, 3, 10, ""},
    };
    for (const TextCase &c : texts) {
        m_client.setReply(kIMMsgGetRangeText, FakeBytesOfUnits(c.reply, c.withNul));
        unsigned short buffer[16];
        int n = -1;
        ASSERT_EQ(IMSvr_GetSubRangeText(7, c.length, buffer, c.capacity, &n), 1);
        EXPECT_EQ(narrow(buffer, n), c.text);
        EXPECT_EQ(buffer[n], 0);
    }
    // The request carries both values as int64.
    EXPECT_EQ(m_client.received().back().data, FakeBytesOfInt64Pair(7, 3));
    // A negative start, a negative length and a buffer without room are turned down before
    // anything is sent: the client's message count stays the same and n keeps its -5.
    size_t asked = m_client.received().size();
    unsigned short buffer[4] = {9, 9, 9, 9};
    int n = -5;
    EXPECT_EQ(IMSvr_GetSubRangeText(-1, 2, buffer, 4, &n), 0);
    EXPECT_EQ(IMSvr_GetSubRangeText(1, -2, buffer, 4, &n), 0);
    EXPECT_EQ(IMSvr_GetSubRangeText(1, 2, buffer, 0, &n), 0);
    EXPECT_EQ(m_client.received().size(), asked);
    EXPECT_EQ(n, -5);
    // Selected text and document access.
    m_client.setReply(kIMMsgGetSelectedText, FakeBytesOfUnits(u"hello", false));
    // Room for four units means three of text and the terminator, so "hello" is cut to "hel".
    unsigned short selected[4];
    ASSERT_EQ(IMSvr_GetSelectedText(selected, 4), 1);
    EXPECT_EQ(narrow(selected, 3), "hel");
    EXPECT_EQ(selected[3], 0);
    for (auto c :
         std::vector<std::pair<std::vector<unsigned char>, int>>{{{1}, 1}, {{0}, 0}, {{}, 0}}) {
        m_client.setReply(kIMMsgDocAccess, c.first);
        // An empty answer counts as no support, just like a zero byte.
        EXPECT_EQ(IMSvr_IsDocAccessSupported(), c.second);
    }
}

TEST_F(IMSvrTest, AQueryWithoutAnswerGivesUpInBoundedTime) {
    ASSERT_TRUE(postMarker());
    m_client.holdReplies(kIMMsgGetDocLength);
    int length = 99;
    double start = RunLoop_Now();
    EXPECT_EQ(IMSvr_GetDocLength(&length), 0);
    double waited = RunLoop_Now() - start;
    m_client.release();
    EXPECT_EQ(length, 99);
    // The lower bound shows that the query really waited for an answer and did not fail early; the
    // factor leaves some slack for the clock. The upper one allows one send and one receive
    // timeout plus half a second.
    EXPECT_GE(waited, kIMReceiveTimeout * 0.9);
    EXPECT_LT(waited, kIMSendTimeout + kIMReceiveTimeout + 0.5);

    // An input method that went away: every query fails at once.
    m_client.stop();
    start = RunLoop_Now();
    EXPECT_EQ(IMSvr_GetDocLength(&length), 0);
    EXPECT_EQ(IMSvr_GetSelectedRange(&length, &length), 0);
    EXPECT_EQ(IMSvr_IsDocAccessSupported(), 0);
    // The three queries together get the time that a single one was allowed above.
    EXPECT_LT(RunLoop_Now() - start, kIMSendTimeout + kIMReceiveTimeout + 0.5);
}

TEST_F(IMSvrTest, HotKeyTableWritesExactlyItsBytes) {
    // The expected table starts as a copy of the real one and is patched by hand alongside the
    // calls, so each comparison covers the bytes that must not change as well.
    std::vector<unsigned char> expected = tableCopy();
    auto putUInt32 = [&expected](int offset, uint32_t value) {
        memcpy(expected.data() + offset, &value, 4);
    };
    ASSERT_EQ(IMSvr_SetHotKey(0x31, 0), 1);
    ASSERT_EQ(IMSvr_SetHotKey(0x24, kPlatModCommand), 1);
    ASSERT_EQ(IMSvr_SetHotKey(0x7A, 0), 1);
    ASSERT_EQ(IMSvr_SetHotKey(0x24, kPlatModCommand), 1);  // present: no change
    // Codes and masks are two parallel arrays of four-byte values: entry i lies 4 * i bytes into
    // each. Only entry 1 has a modifier, so only its mask is patched.
    putUInt32(kIMTableHotKeyCodesOffset, 0x31);
    putUInt32(kIMTableHotKeyCodesOffset + 4, 0x24);
    putUInt32(kIMTableHotKeyCodesOffset + 8, 0x7A);
    putUInt32(kIMTableHotKeyMasksOffset + 4, kPlatModCommand);
    expected[kIMTableHotKeyCountOffset] = 3;
    EXPECT_EQ(tableCopy(), expected);

    // Removing the first moves the others down, codes and masks together.
    ASSERT_EQ(IMSvr_RemoveHotKey(0x31, 0), 1);
    EXPECT_EQ(IMSvr_RemoveHotKey(0x31, 0), 0);
    EXPECT_EQ(IMSvr_RemoveHotKey(0x24, 0), 0);  // the mask must match too
    // After the move, entry 0 is 0x24 with the command mask and entry 1 is 0x7A with none. The
    // third code slot is not patched: it must still hold its old 0x7A, and only the count of 2
    // puts it out of use.
    putUInt32(kIMTableHotKeyCodesOffset, 0x24);
    putUInt32(kIMTableHotKeyCodesOffset + 4, 0x7A);
    putUInt32(kIMTableHotKeyMasksOffset, kPlatModCommand);
    putUInt32(kIMTableHotKeyMasksOffset + 4, 0);
    expected[kIMTableHotKeyCountOffset] = 2;
    EXPECT_EQ(tableCopy(), expected);

    // 255 pairs fit; the 256th is refused.
    ASSERT_EQ(IMSvr_RemoveAllHotKeys(), 1);
    EXPECT_EQ(m_table[kIMTableHotKeyCountOffset], 0);
    for (uint32_t i = 0; i < 255; i++) ASSERT_EQ(IMSvr_SetHotKey(1000 + i, i), 1) << i;
    EXPECT_EQ(m_table[kIMTableHotKeyCountOffset], 255);
    // The count is a single byte and 255 is the most it can hold.
    EXPECT_EQ(IMSvr_SetHotKey(5000, 0), 0);
    uint32_t code = 0, mask = 0;
    // Index 254 is the last of the 255 pairs: code 1000 + 254 = 1254 with mask 254.
    ASSERT_EQ(IMTable_GetHotKey(m_table, 254, &code, &mask), 1);
    EXPECT_EQ(code, 1254u);
    EXPECT_EQ(mask, 254u);
}

TEST_F(IMSvrTest, NumberKeyWritersExactlyTheirBytes) {
    struct Case {
        int first, last, cmd;
        // The bounds may come in either order and are cut to the digits 0 to 9: 7 and 3 give 3 to
        // 7, 0 and 12 give all ten, -5 and 2 give 0 to 2. Equal bounds give one digit.
        std::vector<unsigned char> digits;
        uint32_t mask;
    } cases[] = {
        {7, 3, 0, {3, 4, 5, 6, 7}, 0},
        {0, 12, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0},
        {-5, 2, 1, {0, 1, 2}, kPlatModCommand},
        {4, 4, 1, {4}, kPlatModCommand},
    };
    for (const Case &c : cases) {
        ASSERT_EQ(IMSvr_ClearHotNumKeys(), 1);
        // Copied after the clear, so whatever an earlier case left in the digit slots is part of
        // the expectation. Only the count, the digits in range and the mask may then differ.
        std::vector<unsigned char> expected = tableCopy();
        IMSvr_SetCmdKeyNumSelect(c.cmd);
        ASSERT_EQ(IMSvr_SetHotNumKeyRange(c.first, c.last), 1);
        expected[kIMTableNumKeyCountOffset] = (unsigned char)c.digits.size();
        for (size_t i = 0; i < c.digits.size(); i++)
            expected[kIMTableNumKeyDigitsOffset + i] = c.digits[i];
        memcpy(expected.data() + kIMTableNumKeyMaskOffset, &c.mask, 4);
        EXPECT_EQ(tableCopy(), expected) << c.first << ".." << c.last;
    }
    // The flag reaches the table only with the next range.
    IMSvr_SetCmdKeyNumSelect(0);
    EXPECT_EQ(IMTable_GetUInt32(m_table, kIMTableNumKeyMaskOffset), (uint32_t)kPlatModCommand);

    std::vector<unsigned char> expected = tableCopy();
    ASSERT_EQ(IMSvr_SetUseNumLine(1), 1);
    ASSERT_EQ(IMSvr_SetUseNumPad(1), 1);
    ASSERT_EQ(IMSvr_SetBlockAllKeystrokes(1), 1);
    expected[kIMTableNumRowOffset] = expected[kIMTableNumPadOffset] = 1;
    expected[kIMTableBlockAllOffset] = 1;
    EXPECT_EQ(tableCopy(), expected);
    EXPECT_EQ(IMSvr_IsUsingNumLine(), 1);
    EXPECT_EQ(IMSvr_IsUsingNumPad(), 1);
    EXPECT_EQ(IMSvr_IsBlockingAllKeystrokes(), 1);
    ASSERT_EQ(IMSvr_ClearHotNumKeys(), 1);
    EXPECT_EQ(m_table[kIMTableNumKeyCountOffset], 0);
}

TEST_F(IMSvrTest, WritersChangeNothingWhileALiveProcessHoldsTheLock) {
    int toParent[2], toChild[2];
    ASSERT_EQ(pipe(toParent), 0);
    ASSERT_EQ(pipe(toChild), 0);
    // The fork gives the child the same lock address. The child holds the lock from before its
    // first byte until the parent's byte arrives, so the writers below run while another live
    // process owns it.
    IMCSLock *lock = m_lock;
    pid_t child = fork();
    if (child == 0) {
        char byte = IMCS_LockSemRegardless(lock) ? 'l' : 'f';
        if (write(toParent[1], &byte, 1) != 1) _exit(2);
        if (read(toChild[0], &byte, 1) != 1) _exit(2);
        IMCS_UnlockSem(lock);
        _exit(0);
    }
    char byte = 0;
    // Waiting for this byte settles the order: no writer is tried before the child has the lock.
    // An 'f' means that the child could not get it, and the test ends there.
    ASSERT_EQ(read(toParent[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'l');
    std::vector<unsigned char> before = tableCopy();
    EXPECT_EQ(IMSvr_SetHotKey(0x31, 0), 0);
    EXPECT_EQ(IMSvr_SetHotNumKeyRange(1, 3), 0);
    EXPECT_EQ(IMSvr_SetAllowIM2ServerIpc(0), 0);
    EXPECT_EQ(tableCopy(), before);
    ASSERT_EQ(write(toChild[1], "g", 1), 1);
    int status = 0;
    // The child unlocks before it exits, so once it is collected the lock is free and the last
    // SetHotKey has to succeed.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]}) close(fd);
    EXPECT_EQ(IMSvr_SetHotKey(0x31, 0), 1);
}

TEST_F(IMSvrTest, HooksAroundTypingAndTheTaps) {
    // Typing pauses an installed hot-key tap and resumes it afterwards.
    EXPECT_EQ(IMSvr_SendTextByKeystrokes((const unsigned short *)u"ok", -1), 7);
    ASSERT_EQ(IMSvr_InstallHotKeyTap(), 1);
    EXPECT_EQ(IMSvr_InstallHotKeyTap(), 0);  // already there
    EXPECT_EQ(IMSvr_SendTextByKeystrokes((const unsigned short *)u"go", 2), 7);
    // The first text was typed with no tap installed and has no suffix; the second found the tap
    // paused, and the check below shows that it did not stay so.
    EXPECT_EQ(gRec.events, (std::vector<std::string>{"send ok", "send go (tap paused)"}));
    EXPECT_EQ(IMSvr_IsHotKeyTapPaused(), 0);
    // The tap's records go to the hot-key or the keystroke callback.
    gRec.events.clear();
    // The last argument picks the callback, 0 for keystroke and 1 for hot key. The user data is
    // the one given here, 5 or 6, not the registered 11 or 22, and no new-keystroke hook is
    // called, unlike for a posted keystroke.
    IMSvr_HKTCallback(u'a', 0, 0, 0, (void *)5, 0);
    IMSvr_HKTCallback(u'b', 11, kPlatModOption, 1, (void *)6, 1);
    EXPECT_EQ(gRec.events, (std::vector<std::string>{"key a 0 5", "hot b 11 2048 1 6"}));
    EXPECT_EQ(INSvr_KbdHasNumLineKeys(), 1);
    IMSvr_UninstallHotKeyTap();
    EXPECT_EQ(IMSvr_IsHotKeyTapInstalled(), 0);
}

TEST_F(IMSvrTest, SecondInitResetsAndFails) {
    // A start while started is not ignored: it stops the running server, takes its port away and
    // reports failure.
    EXPECT_EQ(IMSvr_Init(), 0);
    EXPECT_EQ(IMSvr_IsInitialized(), 0);
    EXPECT_EQ(IMCS_PortExists(kIMServerPortName), 0);
    // Nothing works until a new start; then the callbacks are gone.
    EXPECT_EQ(IMSvr_SetHotKey(1, 0), 0);
    EXPECT_EQ(IMSvr_SetMouseButtonCallBack(onMouse, nullptr), 0);
    EXPECT_EQ(IMSvr_GetCaretPos(nullptr, nullptr), 0);
    ASSERT_EQ(IMSvr_Init(), 1);
    gRec.events.clear();
    ASSERT_TRUE(m_client.post(kIMMsgMouseDown));
    // With no callback to wait for, the client name shows that the message was taken. The empty
    // event list then means that the old callback is gone, and not that nothing had arrived.
    ASSERT_TRUE(pumpUntil([] { return std::string(IMSvr_GetCurrentClientPortName()) != ""; }));
    EXPECT_TRUE(gRec.events.empty());
}

TEST_F(IMSvrTest, StartFailsWithAnAlertWhenTheSegmentIsNotOurs) {
    // The server has to be down first, or IMSvr_Init would fail merely for being a second start.
    IMSvr_Deinit();
    // Someone opened the segment under our key to everybody.
    int id = -1;
    unsigned char *view = IMCS_ObtainSharedMemory(&id, nullptr);
    ASSERT_NE(view, nullptr);
    struct shmid_ds info;
    ASSERT_EQ(shmctl(id, IPC_STAT, &info), 0);
    info.shm_perm.mode = 0666;
    ASSERT_EQ(shmctl(id, IPC_SET, &info), 0);
    gRec.alerts.clear();
    EXPECT_EQ(IMSvr_Init(), 0);
    EXPECT_EQ(gRec.alerts, std::vector<std::string>{"TVXIME9/Misc3"});
    EXPECT_EQ(IMCS_PortExists(kIMServerPortName), 0);
    // The mode goes back to owner-only before this extra view is released, so TearDown finds the
    // segment as SetUp left it.
    info.shm_perm.mode = 0600;
    ASSERT_EQ(shmctl(id, IPC_SET, &info), 0);
    IMCS_ReleaseSharedMemory(view);
}

TEST_F(IMSvrTest, StartFailsWhenTheInputMethodCannotBeInstalled) {
    IMSvr_Deinit();
    // Without our engine in the list the start has to run the named program, and /bin/false ends
    // at once with status 1.
    gListed = {"xkb:us::eng"};
    TestEnvironment env({kIMSLProgramEnv});
    setenv(kIMSLProgramEnv, "/bin/false", 1);
    gRec.alerts.clear();
    EXPECT_EQ(IMSvr_Init(), 0);
    EXPECT_EQ(IMSL_GetLastFailure(), kIMSLProgramExited);
    EXPECT_EQ(IMSL_GetLastExitStatus(), 1);
    // The test sets no alert function on IMSL itself; the installer's message reaches the recorder
    // through the server's alert hook.
    EXPECT_EQ(gRec.alerts, std::vector<std::string>{"TVXIME13/TVXIME2"});
    EXPECT_EQ(IMSvr_IsInitialized(), 0);
}

TEST_F(IMSvrTest, PostsToTheInputMethod) {
    ASSERT_TRUE(postMarker());
    // One at a time: each post is a connection of its own.
    std::vector<std::function<int()>> posts = {
        [] { return IMSvr_UpdateCaretPos(1); },
        [] { return IMSvr_UpdateCaretPos(0); },
        [] { return INSvr_DoTest(); },
        [] { return IMSvr_InjectText((const unsigned short *)u"a\u00e9b", 2); },
    };
    for (size_t i = 0; i < posts.size(); i++) {
        ASSERT_EQ(posts[i](), 1) << i;
        // Separate connections might be received in another order than they were made; waiting for
        // each message keeps the list comparable by position.
        ASSERT_TRUE(m_client.waitReceived(i + 1)) << i;
    }
    auto received = m_client.received();
    std::vector<int32_t> codes;
    for (const auto &m : received) codes.push_back(m.code);
    EXPECT_EQ(codes, (std::vector<int32_t>{kIMMsgUpdateCaretMarked, kIMMsgUpdateCaret, kIMMsgTest,
                                           kIMMsgInject}));
    EXPECT_TRUE(received[0].data.empty());
    // The length of 2 counts UTF-16 units and cuts off the b; the accented letter is one unit and
    // arrives unchanged.
    EXPECT_EQ(received[3].data, FakeBytesOfUnits(u"a\u00e9", false));
    // Nothing goes out once the server has stopped.
    IMSvr_Deinit();
    // The fake client is still running here, so it is the stopped server that makes both posts
    // fail.
    EXPECT_EQ(IMSvr_UpdateCaretPos(0), 0);
    EXPECT_EQ(IMSvr_InjectText((const unsigned short *)u"x", 1), 0);
}
