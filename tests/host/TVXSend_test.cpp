// Sending text, against the input-method server with recording hooks and a
// fake input method on a thread of this process: the token table and the
// expansion, what reaches the typing hook and the controller, the end of an
// insertion under the loop's test clock, the keys, texts and hot keys the
// server hands on (number keys and the Command release included), and a
// controller link with entries missing.
#include "host/TVXSend.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "host/FocusListener.h"
#include "host/IMSL.h"
#include "host/IMSvr.h"
#include "host/imlink/IMCS.h"
#include "host/imlink/IMLinkFormat.h"
#include "platform/PlatFront.h"
#include "platform/PlatKeyCodes.h"
#include "platform/RunLoop.h"
#include "tests/host/FakeIMClient.h"
#include "tests/host/support/FakeInputSources.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TestNoMemory.h"

namespace {

// ---- helpers -------------------------------------------------------------

std::u16string expand(const std::u16string &text) {
    std::vector<unsigned short> out(text.size() + 1);
    int n = TVXSend_ExpandTokens((const unsigned short *)text.c_str(), out.data(), (int)out.size());
    if (n < 0) return u"<failed>";
    return std::u16string(out.begin(), out.begin() + n);
}

// Printable form of UTF-16 text for failure messages.
std::string show(const std::u16string &text) {
    std::string out;
    char hex[16];
    for (char16_t c : text) {
        if (c >= 0x20 && c < 0x7F) {
            out += (char)c;
        } else {
            snprintf(hex, sizeof hex, "\\u%04X", (unsigned)c);
            out += hex;
        }
    }
    return out;
}

// ---- what the controller and the typing hook saw ---------------------------

struct Recorder {
    std::vector<std::string> calls;
    std::vector<std::u16string> typed;
    int typeResult = 1;
    int keystrokeResult = 1;
    int stopKeystrokeAfter = -1;  // newKeystroke answers 0 from this call on
};
Recorder gRec;

void record(const std::string &call) { gRec.calls.push_back(call); }

const TVXSendControllerLink kLink = {
    [](unsigned ch) {
        record("key " + std::to_string(ch));
        int index = 0;
        for (const std::string &c : gRec.calls) index += c.rfind("key ", 0) == 0;
        return gRec.stopKeystrokeAfter >= 0 && index > gRec.stopKeystrokeAfter ? 0 : 1;
    },
    [] {
        record("caret");
        return 1;
    },
    [] {
        record("caret repeat");
        return 1;
    },
    [](unsigned key, int tri, int shift, int control, int option, int command) {
        record("hot " + std::to_string(key) + " " + std::to_string(tri) + " " +
               std::to_string(shift) + std::to_string(control) + std::to_string(option) +
               std::to_string(command));
        return 1;
    },
    [](int n) {
        record("num " + std::to_string(n));
        return 1;
    },
    [] {
        record("start");
        return 1;
    },
    [] {
        record("end");
        return 1;
    },
};

IMSvrHooks serverHooks() {
    IMSvrHooks hooks = {};
    hooks.sendText = [](const unsigned short *text, int nUnits) {
        gRec.typed.emplace_back((const char16_t *)text, (size_t)nUnits);
        record("type");
        return gRec.typeResult;
    };
    return hooks;
}

// The front application is another process.
const PlatFrontProvider kFront = {
    nullptr,
    [](int *pid, char *, size_t) {
        *pid = 4242;
        return 1;
    },
    nullptr,
    nullptr,
    nullptr,
};

// The loop's test clock, in seconds.
double gNow = 100.0;

// The modifiers held as a Command+digit arrives (-1: cannot be told).
int gHeldNow = kPlatModCommand;

class TVXSendTest : public ::testing::Test {
protected:
    void SetUp() override {
        // No keys are posted to, or read from, a display the test may
        // have inherited.
        unsetenv("DISPLAY");
        gRec = Recorder();
        gNow = 100.0;
        gHeldNow = kPlatModCommand;
        TVXSend_SetHeldModifiersSource([] { return gHeldNow; });
        RunLoop_SetClock([] { return gNow; });
        PlatFront_Install(&kFront, &m_previousFront);
        IMSL_SetInputSources(&FakeInputSourcesWithOurEngine());
        IMSvrHooks hooks = serverHooks();
        IMSvr_SetHooks(&hooks);
        ASSERT_EQ(IMSvr_Init(), 1);
        ASSERT_TRUE(m_client.start());
        // Make the fake known to the server, so that requests reach it.
        ASSERT_TRUE(m_client.post(kIMMsgMouseUp));
        ASSERT_TRUE(
            pumpUntil([this] { return m_client.portName() == IMSvr_GetCurrentClientPortName(); }));
        TVXSend_SetControllerLink(&kLink);
        ASSERT_EQ(TVXSend_Init(), 1);
        ASSERT_EQ(TVXSend_IsInitialized(), 1);
    }
    void TearDown() override {
        TVXSend_DeInit();
        TVXSend_SetControllerLink(nullptr);
        TVXSend_SetScreenLocked(0);
        TVXSend_SetHeldModifiersSource(nullptr);
        m_client.stop();
        IMSvr_Deinit();
        IMCS_RemoveSharedMemory();
        IMSvr_SetHooks(nullptr);
        IMSL_SetInputSources(nullptr);
        PlatFront_Install(&m_previousFront, nullptr);
        RunLoop_SetClock(nullptr);
    }

    // Moves the test clock to `at` (seconds after the start) and runs one
    // pass of the loop, so that timers due by then fire.
    static void stepTo(double at) {
        gNow = 100.0 + at;
        RunLoop_RunInMode(nullptr, nullptr, 0, false);
    }

    // Serves the server's port until cond holds (bounded in real time).
    static bool pumpUntil(const std::function<bool()> &cond) {
        for (int i = 0; i < 100 && !cond(); i++) RunLoop_RunInMode(nullptr, nullptr, 0.05, true);
        return cond();
    }

    // A key echoed by the input method through the server's port, as its
    // key message numbered sequence.
    bool echo(char16_t ch, uint8_t sequence = 0) {
        std::vector<unsigned char> bytes(kIMKeyRecordBytes);
        IMFmt_WriteKeyRecord({4, 0, (uint16_t)ch, kIMKeyDown, sequence}, bytes.data());
        size_t before = gRec.calls.size();
        if (!m_client.post(kIMMsgKeystroke, bytes.data(), bytes.size())) return false;
        return pumpUntil([before] { return gRec.calls.size() > before; });
    }

    int countOf(const std::string &call) const {
        int n = 0;
        for (const std::string &c : gRec.calls) n += c == call;
        return n;
    }

    size_t caretRequests() {
        size_t n = 0;
        for (const FakeIMClient::Message &m : m_client.received()) n += m.code == kIMMsgUpdateCaret;
        return n;
    }

    // The messages with code the input method received, in order.
    std::vector<FakeIMClient::Message> receivedWith(int32_t code) {
        std::vector<FakeIMClient::Message> out;
        for (const FakeIMClient::Message &m : m_client.received())
            if (m.code == code) out.push_back(m);
        return out;
    }

    // Waits (in real time, bounded) until the input method has received
    // count messages with code.
    bool waitFor(int32_t code, size_t count) {
        for (int i = 0; i < 100 && receivedWith(code).size() < count; i++)
            m_client.waitReceived(m_client.received().size() + 1, 0.05);
        return receivedWith(code).size() >= count;
    }

    TestEnvironment m_env{{"DISPLAY"}};
    TestPortFolder m_folder;
    FakeIMClient m_client;
    PlatFrontProvider m_previousFront = {};
};

}  // namespace

// ---- tokens --------------------------------------------------------------

TEST(TVXSendTokens, EveryNameInAnyCase) {
    const struct {
        const char16_t *name;
        unsigned short character;
    } rows[] = {
        {u"ALT", 0x2325},  {u"BKSP", 0x0008},  {u"CMD", 0x2318},   {u"CTRL", 0x2303},
        {u"DEL", 0x007F},  {u"DOWN", 0x001F},  {u"END", 0x0004},   {u"ENTER", 0x000D},
        {u"ESC", 0x001B},  {u"HOME", 0xF729},  {u"LEFT", 0xF702},  {u"PGDN", 0xF72D},
        {u"PGUP", 0xF72C}, {u"RIGHT", 0xF703}, {u"SHIFT", 0x21E7}, {u"SPC", 0x0020},
        {u"TAB", 0x0009},  {u"UP", 0x001E},
    };
    for (const auto &row : rows) {
        std::u16string upper = row.name, lower, mixed;
        for (size_t i = 0; i < upper.size(); i++) {
            char16_t l = upper[i] - u'A' + u'a';
            lower += l;
            mixed += i % 2 ? upper[i] : l;
        }
        for (const std::u16string &name : {upper, lower, mixed}) {
            EXPECT_EQ(TVXSend_Token2Char((const unsigned short *)name.c_str()), row.character)
                << show(name);
        }
    }
}

TEST(TVXSendTokens, UnknownNamesGiveZero) {
    const char16_t *unknown[] = {
        u"",    u"BK",      u"BKSPX",   u"LEFTT",  u" UP",
        u"UP ", u"SHIFTED", u"B\u00C9", u"\u00E9", u"\uFF35\uFF30",  // fullwidth "UP"
        u"A",   u"ZZZ",
    };
    for (const char16_t *name : unknown) {
        EXPECT_EQ(TVXSend_Token2Char((const unsigned short *)name), 0) << show(name);
    }
    EXPECT_EQ(TVXSend_Token2Char(nullptr), 0);
    // A counted name needs no terminator and stops where told.
    const unsigned short counted[] = {'t', 'a', 'b', 'x'};
    EXPECT_EQ(TVXSend_Token2CharN(counted, 3), 0x0009);
    EXPECT_EQ(TVXSend_Token2CharN(counted, 4), 0);
    EXPECT_EQ(TVXSend_Token2CharN(counted, 0), 0);
    EXPECT_EQ(TVXSend_Token2CharN(nullptr, 3), 0);
}

TEST(TVXSendTokens, Expansion) {
    const struct {
        const char16_t *text;
        const char16_t *expanded;
    } cases[] = {
        {u"hello", u"hello"},
        {u"", u""},
        {u"<bksp><bksp>ab", u"\b\bab"},
        {u"<BKSP>x<Bksp>", u"\bx\b"},
        {u"a<<b", u"a<b"},
        {u"a>>b", u"a>>b"},  // ">" outside a token is itself
        {u"a>b", u"a>b"},
        {u"<nope>more", u"<nope>more"},
        {u"<>", u"<>"},
        {u"ab<bksp", u"ab<bksp"},              // never closed
        {u"<ab>>", u"<ab>>"},                  // never closed, as written
        {u"<a>>b>c", u"<a>b>c"},               // ">>" inside a token is one ">"
        {u"<<bksp>", u"<bksp>"},               // escaped bracket: no token
        {u"x<<<bksp>", u"x<\b"},               // escape, then a token
        {u"<a<bksp>", u"<a<bksp>"},            // "<" inside a token is part of its name
        {u"<bk>>sp>", u"<bk>sp>"},             // unknown, with its ">>"
        {u"<abcdefghij>x", u"<abcdefghij>x"},  // longer than any name
        {u"<bksp>>>", u"<bksp>>"},             // the name is "bksp>"
        {u"<cmd>c<CTRL>v", u"\u2318c\u2303v"},
        {u"<LEFT><RIGHT><up><down>", u"\uF702\uF703\u001E\u001F"},
        {u"<shift><home><end><pgup><pgdn>", u"\u21E7\uF729\u0004\uF72C\uF72D"},
        {u"<alt><del><enter><esc><tab><spc>", u"\u2325\u007F\r\u001B\t "},
        {u"caf\u00E9<bksp>\u00EA", u"caf\u00E9\b\u00EA"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(show(expand(c.text)), show(c.expanded)) << show(c.text);
    }
}

TEST(TVXSendTokens, ExpansionIntoTooSmallABuffer) {
    unsigned short out[4];
    const unsigned short text[] = {'a', 'b', 'c', 'd', 0};
    EXPECT_EQ(TVXSend_ExpandTokens(text, out, 4), -1);
    EXPECT_EQ(out[3], 0);  // what fit, terminated
    const unsigned short token[] = {'<', 'b', 'k', 's', 'p', '>', 0};
    EXPECT_EQ(TVXSend_ExpandTokens(token, out, 2), 1);  // shrinks to one unit
    EXPECT_EQ(out[0], 0x0008);
    EXPECT_EQ(TVXSend_ExpandTokens(nullptr, out, 4), -1);
    EXPECT_EQ(TVXSend_ExpandTokens(text, nullptr, 4), -1);
    EXPECT_EQ(TVXSend_ExpandTokens(text, out, 0), -1);
}

// ---- sending -------------------------------------------------------------

TEST_F(TVXSendTest, SendTypesTheExpansionAfterTellingTheController) {
    ASSERT_EQ(TVXSend_SendString((const unsigned short *)u"<bksp><bksp>ab"), 1);
    EXPECT_EQ(gRec.calls, (std::vector<std::string>{"start", "type"}));
    ASSERT_EQ(gRec.typed.size(), 1u);
    EXPECT_EQ(show(gRec.typed[0]), show(u"\b\bab"));
    EXPECT_EQ(TVXSend_IsSending(), 1);

    // A longer text grows the buffer; the typing hook's failure is the
    // send's.
    gRec.typeResult = 0;
    std::u16string longer(300, u'x');
    EXPECT_EQ(TVXSend_SendString((const unsigned short *)longer.c_str()), 0);
    EXPECT_EQ(gRec.typed.back(), longer);

    EXPECT_EQ(TVXSend_SendString(nullptr), 0);
}

TEST_F(TVXSendTest, NothingIsTypedWhileTheScreenIsLocked) {
    TVXSend_SetScreenLocked(1);
    EXPECT_EQ(TVXSend_SendString((const unsigned short *)u"secret"), 1);
    TVXSend_IMSvrKeystrokeCallBack('a', 0, nullptr);
    EXPECT_TRUE(gRec.calls.empty());
    EXPECT_EQ(TVXSend_IsSending(), 0);
    TVXSend_SetScreenLocked(0);
    EXPECT_EQ(TVXSend_SendString((const unsigned short *)u"ok"), 1);
    EXPECT_EQ(gRec.typed.size(), 1u);
}

TEST_F(TVXSendTest, SendWithoutMemoryFailsAndTheNextSucceeds) {
    TEST_SKIP_WITHOUT_NO_MEMORY();
    std::u16string text(64, u'y');
    {
        TestNoMemory noMemory;
        EXPECT_EQ(TVXSend_SendString((const unsigned short *)text.c_str()), 0);
    }
    EXPECT_TRUE(gRec.calls.empty());
    EXPECT_EQ(TVXSend_SendString((const unsigned short *)text.c_str()), 1);
    ASSERT_EQ(gRec.typed.size(), 1u);
    EXPECT_EQ(gRec.typed[0], text);
}

TEST_F(TVXSendTest, InsertionEndsTwoSecondsAfterASendWithoutEcho) {
    ASSERT_EQ(TVXSend_SendString((const unsigned short *)u""), 1);  // an empty text too
    ASSERT_EQ(gRec.typed.size(), 1u);
    EXPECT_TRUE(gRec.typed[0].empty());
    stepTo(1.99);
    EXPECT_EQ(countOf("end"), 0);
    EXPECT_EQ(caretRequests(), 0u);
    stepTo(2.01);
    EXPECT_EQ(countOf("end"), 1);
    // The end asks the input method for a caret report.
    EXPECT_TRUE(waitFor(kIMMsgUpdateCaret, 1));
    EXPECT_EQ(caretRequests(), 1u);
    EXPECT_EQ(TVXSend_IsSending(), 0);
    stepTo(10);
    EXPECT_EQ(countOf("end"), 1);  // one-shot
}

TEST_F(TVXSendTest, EchoesKeepTheInsertionOpenUntilAfterTheLast) {
    ASSERT_EQ(TVXSend_SendString((const unsigned short *)u"abcdefghij"), 1);
    for (int i = 1; i <= 10; i++) {
        stepTo(0.1 * i);
        ASSERT_TRUE(echo(u'a' + i - 1));
        EXPECT_EQ(countOf("end"), 0) << i;
    }
    stepTo(1.19);
    EXPECT_EQ(countOf("end"), 0);
    stepTo(1.21);
    EXPECT_EQ(countOf("end"), 1);
    // Echoed keys reach the controller while sending; only the end asked
    // for a caret report.
    EXPECT_EQ(countOf("key 97"), 1);
    EXPECT_EQ(countOf("key 106"), 1);
    EXPECT_TRUE(waitFor(kIMMsgUpdateCaret, 1));
    EXPECT_EQ(caretRequests(), 1u);
    stepTo(2.5);
    EXPECT_EQ(countOf("end"), 1);
}

// Keys the input method took as announced but has not passed on yet (a
// loaded machine delays them) keep the insertion open: a pause between its
// echoes does not end it, the input method's word that the last one came
// does; without that word it ends 2 s after the last echo.
TEST_F(TVXSendTest, AnInsertionLastsUntilEveryAnnouncedKeyCame) {
    m_client.setReply(kIMMsgExpect, {1});
    ASSERT_EQ(TVXSend_SendString((const unsigned short *)u"abc"), 1);
    stepTo(0.1);
    ASSERT_TRUE(echo(u'a'));
    stepTo(0.35);
    EXPECT_EQ(countOf("end"), 0);
    stepTo(0.8);
    EXPECT_EQ(countOf("end"), 0);
    EXPECT_EQ(TVXSend_IsSending(), 1);
    stepTo(0.9);
    ASSERT_TRUE(echo(u'b'));
    ASSERT_TRUE(echo(u'c'));
    size_t before = gRec.calls.size();
    ASSERT_TRUE(m_client.post(kIMMsgInjected));
    ASSERT_TRUE(echo(u'c'));  // handled after the word, in order
    gRec.calls.resize(before);
    stepTo(1.05);
    EXPECT_EQ(countOf("end"), 0);
    stepTo(1.15);
    EXPECT_EQ(countOf("end"), 1);

    ASSERT_EQ(TVXSend_SendString((const unsigned short *)u"xy"), 1);
    stepTo(3.1);
    ASSERT_TRUE(echo(u'x'));
    stepTo(4.9);
    EXPECT_EQ(countOf("end"), 1);
    EXPECT_EQ(TVXSend_IsSending(), 1);
    stepTo(5.2);
    EXPECT_EQ(countOf("end"), 2);
    EXPECT_EQ(TVXSend_IsSending(), 0);
}

TEST_F(TVXSendTest, SendingHoldsForHalfASecondAfterTheLastArming) {
    ASSERT_EQ(TVXSend_SendString((const unsigned short *)u"x"), 1);
    stepTo(0.45);
    EXPECT_EQ(TVXSend_IsSending(), 1);
    stepTo(0.55);
    EXPECT_EQ(TVXSend_IsSending(), 0);
    // Now a key counts as typed by the user: it asks for a caret report and
    // leaves the end where the send put it.
    ASSERT_TRUE(echo(u'x'));
    EXPECT_TRUE(m_client.waitReceived(1));
    stepTo(1.99);
    EXPECT_EQ(countOf("end"), 0);
    stepTo(2.01);
    EXPECT_EQ(countOf("end"), 1);
}

// The keys about to be typed are announced to the input method, which
// holds the user's keys meanwhile; it is told to let them go once a key is
// handled and no insertion is under way, naming the last key message
// handled (the sequence number of its record). At an insertion's end the
// controller does that itself, after reading the host's text.
TEST_F(TVXSendTest, AnnouncesItsKeysAndLetsHeldKeysGo) {
    ASSERT_TRUE(echo(u'a', 7));
    ASSERT_TRUE(waitFor(kIMMsgRelease, 1));
    EXPECT_EQ(receivedWith(kIMMsgRelease).back().data, std::vector<unsigned char>{7});

    ASSERT_EQ(TVXSend_SendString((const unsigned short *)u"<bksp>d\u00e9"), 1);
    ASSERT_TRUE(waitFor(kIMMsgExpect, 1));
    std::vector<unsigned char> expected;
    for (char16_t u : std::u16string(u"\bd \b\u00e9")) {
        expected.push_back((unsigned char)(u & 0xFF));
        expected.push_back((unsigned char)(u >> 8));
    }
    EXPECT_EQ(receivedWith(kIMMsgExpect).front().data, expected);
    // The program's own keys come back while sending: nothing is let go,
    // neither then nor at the end, which the controller answers.
    ASSERT_TRUE(echo(u'd', 8));
    ASSERT_TRUE(echo(0xE9, 9));
    stepTo(0.21);
    EXPECT_EQ(countOf("end"), 1);
    ASSERT_TRUE(waitFor(kIMMsgUpdateCaret, 1));
    ASSERT_TRUE(echo(u'x', 10));
    ASSERT_TRUE(waitFor(kIMMsgRelease, 2));
    EXPECT_EQ(receivedWith(kIMMsgRelease).size(), 2u);
    EXPECT_EQ(receivedWith(kIMMsgRelease).back().data, std::vector<unsigned char>{10});

    // Without a controller the module lets them go at the end itself.
    TVXSend_SetControllerLink(nullptr);
    ASSERT_EQ(TVXSend_SendString((const unsigned short *)u"e"), 1);
    stepTo(2.5);
    ASSERT_TRUE(waitFor(kIMMsgRelease, 3));
    TVXSend_SetControllerLink(&kLink);
}

// The input method's "text inserted" ends an insertion 0.2 s later, also
// one the module did not start; hot keys echoed while sending do too.
TEST_F(TVXSendTest, InsertedTextAndEchoedHotKeysEndSoon) {
    // The keystroke after it shows that it was handled (in order).
    ASSERT_TRUE(m_client.post(kIMMsgInjected));
    ASSERT_TRUE(echo(u'm'));
    stepTo(0.19);
    EXPECT_EQ(gRec.calls, (std::vector<std::string>{"key 109"}));
    stepTo(0.21);
    EXPECT_EQ(gRec.calls, (std::vector<std::string>{"key 109", "end"}));

    gRec.calls.clear();
    stepTo(1);
    ASSERT_EQ(TVXSend_SendString((const unsigned short *)u"1"), 1);
    TVXSend_IMSvrHotKeyCallBack('1', 18, 0, 0, nullptr);  // not a choice while sending
    stepTo(1.19);
    EXPECT_EQ(gRec.calls, (std::vector<std::string>{"start", "type"}));
    stepTo(1.21);
    EXPECT_EQ(gRec.calls, (std::vector<std::string>{"start", "type", "end"}));
}

// Without a display the key cannot be posted: the call fails, and the
// insertion it announced still ends.
TEST_F(TVXSendTest, FailedKeystrokeStillEndsTheInsertion) {
    EXPECT_EQ(TVXSend_SendKeystroke(kPlatVKeyLeft), 0);
    EXPECT_EQ(gRec.calls, (std::vector<std::string>{"start"}));
    stepTo(0.21);
    EXPECT_EQ(gRec.calls, (std::vector<std::string>{"start", "end"}));
}

// ---- keys from the input method --------------------------------------------

TEST_F(TVXSendTest, KeystrokesGoToCaretOrKeyEntries) {
    const struct {
        unsigned short character;
        int repeat;
        const char *call;
    } cases[] = {
        {0x0B, 0, "caret"},        {0x0C, 0, "caret"},        {0x1C, 0, "caret"},
        {0x1D, 0, "caret"},        {0x1E, 0, "caret"},        {0x1F, 0, "caret"},
        {0x1F, 1, "caret repeat"}, {0x0B, 1, "caret repeat"}, {'a', 0, "key 97"},
        {'a', 1, "key 97"},        {0x1B, 0, "key 27"},       {0x0D, 0, "key 13"},
        {0x1A, 0, "key 26"},       {0x20, 0, "key 32"},       {0xE9, 0, "key 233"},
    };
    for (const auto &c : cases) {
        gRec.calls.clear();
        TVXSend_IMSvrKeystrokeCallBack(c.character, c.repeat, nullptr);
        EXPECT_EQ(gRec.calls, (std::vector<std::string>{c.call})) << c.character;
    }
}

TEST_F(TVXSendTest, TextStopsAtTheFirstRefusedUnit) {
    gRec.stopKeystrokeAfter = 1;
    const unsigned short text[] = {'a', 'b', 'c'};
    TVXSend_IMSvrTextCallBack(text, 3, nullptr);
    EXPECT_EQ(gRec.calls, (std::vector<std::string>{"key 97", "key 98"}));
    // Through the server's port as well.
    gRec = Recorder();
    std::vector<unsigned char> bytes = FakeBytesOfUnits(u"hi", false);
    ASSERT_TRUE(m_client.post(kIMMsgText, bytes.data(), bytes.size()));
    ASSERT_TRUE(pumpUntil([] { return gRec.calls.size() >= 2; }));
    EXPECT_EQ(gRec.calls, (std::vector<std::string>{"key 104", "key 105"}));
}

TEST_F(TVXSendTest, HotKeysAndNumberKeys) {
    const unsigned kCmd = kPlatModCommand, kShift = kPlatModShift, kCtrl = kPlatModControl,
                   kOpt = kPlatModOption, kCaps = kPlatModCapsLock;
    const struct {
        int cmdNumSelect;
        unsigned short character;
        uint32_t keyCode;
        uint32_t modifiers;
        std::vector<std::string> calls;
    } cases[] = {
        {0, '3', 20, 0, {"num 3"}},
        {0, '9', 25, 0, {"num 9"}},
        {0, '3', 20, kCaps, {"num 3"}},  // Caps Lock changes no digit
        {0, '3', 20, kShift, {}},
        {0, '3', 20, kCmd, {}},
        {1, '3', 20, 0, {}},
        {1, '3', 20, kShift, {}},
        {1, '3', 20, kCmd, {}},  // waits for the release
        {0, '0', 29, 0, {"hot 29 2 0000"}},
        {1, 0x1B, 53, 0, {"hot 53 2 0000"}},
        {0, 'x', 7, kShift, {"hot 7 2 1000"}},
        {0, 'x', 7, kCtrl | kOpt, {"hot 7 2 0110"}},
        {0, 'x', 7, kShift | kCtrl | kOpt | kCmd, {"hot 7 2 1111"}},
        {0, 0, 122, kCaps, {"hot 122 2 0000"}},
    };
    for (const auto &c : cases) {
        gRec.calls.clear();
        IMSvr_SetCmdKeyNumSelect(c.cmdNumSelect);
        TVXSend_IMSvrHotKeyCallBack(c.character, c.keyCode, c.modifiers, 0, nullptr);
        EXPECT_EQ(gRec.calls, c.calls)
            << c.cmdNumSelect << " " << c.character << " " << c.modifiers;
        TVXSend_FlagChngEventTapCallBack(kCmd);  // Command still held: nothing
        EXPECT_EQ(gRec.calls, c.calls);
        // Forget a waiting key before the next case.
        TVXSend_IMSvrKeystrokeCallBack('z', 0, nullptr);
    }
    IMSvr_SetCmdKeyNumSelect(0);
}

TEST_F(TVXSendTest, CommandReleaseChoosesTheWaitingNumber) {
    IMSvr_SetCmdKeyNumSelect(1);
    struct Step {
        char what;  // h: hot key (character, modifiers); f: flags; k: keystroke
        unsigned short character;
        uint32_t modifiers;
    };
    const int kCmd = kPlatModCommand;
    const struct {
        const char *name;
        int heldAsItArrives;  // what the held-modifiers source says
        std::vector<Step> steps;
        std::vector<std::string> calls;
    } cases[] = {
        {"released before it arrived", 0, {{'h', '3', kCmd}}, {"num 3"}},
        {"released, Shift still held", kPlatModShift, {{'h', '4', kCmd}, {'f', 0, 0}}, {"num 4"}},
        {"state unknown: waits", -1, {{'h', '3', kCmd}, {'f', 0, 0}}, {"num 3"}},
        {"state unknown, then a key", -1, {{'h', '3', kCmd}, {'k', 'a', 0}}, {"key 97"}},
        {"release chooses",
         kCmd,
         {{'h', '3', kCmd}, {'f', 0, kCmd | kPlatModShift}, {'f', 0, 0}},
         {"num 3"}},
        {"once only", kCmd, {{'h', '3', kCmd}, {'f', 0, 0}, {'f', 0, 0}}, {"num 3"}},
        {"the last digit wins", kCmd, {{'h', '3', kCmd}, {'h', '5', kCmd}, {'f', 0, 0}}, {"num 5"}},
        {"a typed key cancels", kCmd, {{'h', '3', kCmd}, {'k', 'a', 0}, {'f', 0, 0}}, {"key 97"}},
        {"another hot key cancels",
         kCmd,
         {{'h', '3', kCmd}, {'h', 0x1B, kCmd}, {'f', 0, 0}},
         {"hot 53 2 0001"}},
        {"no digit waiting", kCmd, {{'f', 0, 0}}, {}},
    };
    for (const auto &c : cases) {
        gRec.calls.clear();
        gHeldNow = c.heldAsItArrives;
        for (const Step &s : c.steps) {
            if (s.what == 'h') {
                uint32_t keyCode = s.character == 0x1B ? 53 : 20;
                TVXSend_IMSvrHotKeyCallBack(s.character, keyCode, s.modifiers, 0, nullptr);
            } else if (s.what == 'f') {
                TVXSend_FlagChngEventTapCallBack(s.modifiers);
            } else {
                TVXSend_IMSvrKeystrokeCallBack(s.character, 0, nullptr);
            }
        }
        EXPECT_EQ(gRec.calls, c.calls) << c.name;
    }
    IMSvr_SetCmdKeyNumSelect(0);
}

// ---- link entries absent ---------------------------------------------------

TEST_F(TVXSendTest, MissingLinkEntriesAreSkipped) {
    // Only newKeystroke: a caret key must not turn into a typed key.
    TVXSendControllerLink partial = {};
    partial.newKeystroke = kLink.newKeystroke;
    TVXSend_SetControllerLink(&partial);
    TVXSend_IMSvrKeystrokeCallBack(0x1E, 0, nullptr);
    TVXSend_IMSvrHotKeyCallBack('3', 20, 0, 0, nullptr);
    EXPECT_TRUE(gRec.calls.empty());

    TVXSend_SetControllerLink(nullptr);
    ASSERT_EQ(TVXSend_SendString((const unsigned short *)u"a<bksp>"), 1);
    EXPECT_EQ(gRec.calls, (std::vector<std::string>{"type"}));
    const unsigned short text[] = {'a'};
    TVXSend_IMSvrTextCallBack(text, 1, nullptr);
    TVXSend_IMSvrKeystrokeCallBack('a', 0, nullptr);
    TVXSend_IMSvrHotKeyCallBack('x', 7, 0, 0, nullptr);
    IMSvr_SetCmdKeyNumSelect(1);
    TVXSend_IMSvrHotKeyCallBack('3', 20, kPlatModCommand, 0, nullptr);
    TVXSend_FlagChngEventTapCallBack(0);
    IMSvr_SetCmdKeyNumSelect(0);
    stepTo(3);
    EXPECT_EQ(gRec.calls, (std::vector<std::string>{"type"}));
    EXPECT_EQ(TVXSend_IsSending(), 0);
}

// ---- caret ---------------------------------------------------------------

TEST_F(TVXSendTest, CaretFromTheInputMethodWithinRange) {
    int x = -7, y = -7, height = -7;
    if (FL_GetCaretPos(&x, &y)) GTEST_SKIP() << "an accessibility caret is readable here";
    const struct {
        int x, y;
        int wantX, wantY;
    } cases[] = {
        {0, 0, 0, 0},      {120, 300, 120, 300}, {4000, 4000, 4000, 4000}, {5000, 300, 1, 1},
        {300, 4001, 1, 1}, {-1, 20, 1, 1},       {20, -5, 1, 1},
    };
    for (const auto &c : cases) {
        IMSvr_SetCaretPos(c.x, c.y);
        ASSERT_EQ(TVXSend_GetCaretPos(&x, &y, &height), 1);
        EXPECT_EQ(x, c.wantX) << c.x << "," << c.y;
        EXPECT_EQ(y, c.wantY) << c.x << "," << c.y;
        EXPECT_EQ(height, 20);
    }
    EXPECT_EQ(TVXSend_GetCaretPos(nullptr, &y, &height), 0);
    EXPECT_EQ(TVXSend_GetCaretPos(&x, &y, nullptr), 0);
}

// ---- life cycle ----------------------------------------------------------

// Started without the server the module sends nothing.
TEST(TVXSendLifeCycle, WithoutTheServer) {
    TVXSend_DeInit();  // harmless without a start
    EXPECT_EQ(TVXSend_Init(), 1);
    EXPECT_EQ(TVXSend_IsInitialized(), 0);
    EXPECT_EQ(TVXSend_SendString((const unsigned short *)u"x"), 0);
    EXPECT_EQ(TVXSend_SendKeystroke(kPlatVKeyLeft), 0);
    int x, y, height;
    EXPECT_EQ(TVXSend_GetCaretPos(&x, &y, &height), 0);
    TVXSend_DeInit();
}
