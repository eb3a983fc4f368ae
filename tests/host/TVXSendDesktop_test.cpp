// Sending text through the whole chain on the headless desktop: the server
// starts the real input-method program and selects it, the keystroke
// synthesis types into the GTK or the Qt editor, and the keys the input
// method echoes end the insertion. Plain text, the key tokens, the escapes,
// a character missing from the layout and a dead-key character arrive
// exactly (read back through accessibility).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/C2V.h"
#include "host/IMSL.h"
#include "host/IMSvr.h"
#include "host/TVXSend.h"
#include "host/imlink/IMCS.h"
#include "platform/PlatKeyCodes.h"
#include "platform/PlatLaunch.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatKeys.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"

namespace {

struct EditorCase {
    const char *name;     // test name suffix
    const char *program;  // host editor
};

const EditorCase kEditors[] = {
    {"Gtk", GTK_EDITOR_PATH},
    {"Qt", QT_EDITOR_PATH},
};

// What the controller heard, with the loop-clock time of each call.
struct Heard {
    std::vector<std::string> calls;
    std::vector<double> times;
};
Heard gHeard;

void hear(const std::string &call) {
    gHeard.calls.push_back(call);
    gHeard.times.push_back(RunLoop_Now());
}

const TVXSendControllerLink kLink = {
    [](unsigned ch) {
        hear("key " + std::to_string(ch));
        return 1;
    },
    [] {
        hear("caret");
        return 1;
    },
    [] {
        hear("caret repeat");
        return 1;
    },
    nullptr,
    [](int n) {
        hear("num " + std::to_string(n));
        return 1;
    },
    [] {
        hear("start");
        return 1;
    },
    [] {
        hear("end");
        return 1;
    },
};

int indexOf(const std::string &call, int from = 0) {
    for (int i = from; i < (int)gHeard.calls.size(); i++) {
        if (gHeard.calls[i] == call) return i;
    }
    return -1;
}

// UTF-8 of UTF-16 text (no pairs needed here).
std::string utf8(const std::u16string &text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += (char)c;
        } else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    return out;
}

class TVXSendDesktopTest : public testing::TestWithParam<EditorCase> {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        gHeard = Heard();
        setenv(kIMSLProgramEnv, TVXIME_PATH, 1);
        IMSL_SetAutoMode(1);
        IMSvrHooks hooks = {};
        C2V_FillServerHooks(&hooks);
        IMSvr_SetHooks(&hooks);
    }
    void TearDown() override {
        TVXSend_SetHeldModifiersSource(nullptr);
        IMSvr_SetCmdKeyNumSelect(0);
        TVXSend_DeInit();
        TVXSend_SetControllerLink(nullptr);
        IMSvr_Deinit();
        IMSL_Deinit();
        IMSL_SetAutoMode(0);
        if (m_imePid > 0) {
            PlatLaunch_Quit(m_imePid, 2000);
            PlatLaunch_Wait(m_imePid, 2000, nullptr);
        }
        IMCS_RemoveSharedMemory();
        IMSvr_SetHooks(nullptr);
        C2V_Clear();
    }

    // Starts the editor, the server with the input method, and the module.
    void start() {
        ASSERT_EQ(system("setxkbmap -layout us"), 0);
        DeskHostOptions options;
        ASSERT_TRUE(m_editor.start(GetParam().program, options)) << m_editor.error();
        DeskTextState state;
        ASSERT_TRUE(DeskWaitForText(m_editor.pid(), "", 0, &state)) << state.text;
        ASSERT_EQ(IMSvr_Init(), 1) << IMSL_GetLastFailure();
        m_imePid = IMSL_GetStartedProgramPid();
        ASSERT_GT(m_imePid, 0);
        ASSERT_EQ(IMSvr_SelectTVXIM(), 1);
        TVXSend_SetControllerLink(&kLink);
        ASSERT_EQ(TVXSend_Init(), 1);
    }

    // Sends text and waits (serving the loop) until the editor shows
    // `expected` with the caret at `caret` and the insertion is over.
    void sendAndExpect(const std::u16string &text, const std::u16string &expected, int caret) {
        SCOPED_TRACE(utf8(text));
        int ends = 0;
        for (const std::string &c : gHeard.calls) ends += c == "end";
        ASSERT_EQ(TVXSend_SendString((const unsigned short *)text.c_str()), 1);
        DeskTextState state;
        bool arrived = DeskWaitUntil([&]() {
            RunLoop_RunInMode(nullptr, nullptr, 0.02, false);
            return DeskReadFocusedText(m_editor.pid(), &state) && state.text == utf8(expected) &&
                   state.caret == caret;
        });
        EXPECT_TRUE(arrived) << "read \"" << state.text << "\", caret " << state.caret;
        ASSERT_TRUE(DeskWaitUntil([&]() {
            RunLoop_RunInMode(nullptr, nullptr, 0.02, false);
            int now = 0;
            for (const std::string &c : gHeard.calls) now += c == "end";
            return now > ends;
        })) << "the insertion did not end";
        EXPECT_EQ(TVXSend_IsSending(), 0);
    }

    DeskHost m_editor;
    TestPortFolder m_folder;
    TestEnvironment m_env{{kIMSLProgramEnv}};
    int m_imePid = 0;
};

TEST_P(TVXSendDesktopTest, TextAndTokensArriveExactly) {
    start();
    sendAndExpect(u"hello", u"hello", 5);
    // The typed keys came back through the input method while sending,
    // and the end came after the last of them.
    int startAt = indexOf("start");
    ASSERT_GE(startAt, 0);
    int last = startAt;
    for (char16_t c : std::u16string(u"hello")) {
        int at = indexOf("key " + std::to_string((int)c), last + 1);
        ASSERT_GT(at, last) << (char)c;
        last = at;
    }
    int endAt = indexOf("end", startAt);
    ASSERT_GT(endAt, last);
    EXPECT_GE(gHeard.times[endAt] - gHeard.times[last], 0.15);
    EXPECT_LT(gHeard.times[endAt] - gHeard.times[startAt], 2.0);  // ended by the echoes

    // Backspaces and the arrows.
    sendAndExpect(u"<bksp><BKSP>p<LEFT>x<right>!", u"helxp!", 6);
    // The escapes, and a token no key has, as written.
    sendAndExpect(u"a<<b>>c<nope>", u"helxp!a<b>>c<nope>", 18);
    // Home, then Shift+End selects everything and a backspace deletes it.
    sendAndExpect(u"<home><shift><end><bksp>", u"", 0);
    // A character the us layout lacks (typed through a spare key code): the
    // input method passes it on as the program's at once, like the others,
    // rather than hold it as the user's.
    gHeard = Heard();
    sendAndExpect(u"caf\u00E9 \u03A9", u"caf\u00E9 \u03A9", 6);
    endAt = indexOf("end");
    ASSERT_GE(endAt, 0);
    for (const char *key : {"key 233", "key 937"}) {
        EXPECT_GE(indexOf(key), 0) << key;
        EXPECT_LT(indexOf(key), endAt) << key;
    }
    // A key of its own: Home moves the caret and types nothing.
    ASSERT_EQ(TVXSend_SendKeystroke(kPlatVKeyHome), 1);
    DeskTextState state;
    EXPECT_TRUE(DeskWaitForText(m_editor.pid(), utf8(u"caf\u00E9 \u03A9"), 0, &state))
        << state.text << " " << state.caret;
}

// On fr the circumflex is a dead key; a character with it arrives as one.
TEST_P(TVXSendDesktopTest, DeadKeyCharacters) {
    start();
    ASSERT_EQ(system("setxkbmap -layout fr"), 0);
    ASSERT_EQ(C2V_UpdateKeyboardSymbols(-1), 1);
    SymbolItem item;
    ASSERT_EQ(C2V_FindSymbolItem(u'\u00EA', &item), 1);
    ASSERT_TRUE(item.hasDeadKey);
    sendAndExpect(u"t\u00EAte \u00E9t\u00E9 <bksp>\u00EE", u"t\u00EAte \u00E9t\u00E9\u00EE", 9);
}

// With Command+number selection, Command+3 typed in the editor reaches the
// module as a hot key through the input method and chooses the third
// prediction when Command comes up (seen by the modifier watch); a quick
// Command+5 chooses too, whichever comes first.
TEST_P(TVXSendDesktopTest, CommandDigitChoosesOnRelease) {
    start();
    IMSvr_SetCmdKeyNumSelect(1);
    ASSERT_EQ(IMSvr_SetUseNumLine(1), 1);
    ASSERT_EQ(IMSvr_SetHotNumKeyRange(1, 9), 1);
    // Asked once the hot key has arrived: what the server's keyboard says.
    TVXSend_SetHeldModifiersSource([] {
        int held = TVXSend_ReadHeldModifiers();
        hear("held " + std::to_string(held));
        return held;
    });
    PlatKeys *keys = PlatKeys_Create();
    ASSERT_NE(keys, nullptr);
    const unsigned int kDigit3 = 20;
    ASSERT_EQ(PlatKeys_PostVirtualKey(keys, kPlatVKeyCommand, 1, 0), 1);
    ASSERT_EQ(PlatKeys_TapVirtualKey(keys, kDigit3, 0), 1);
    bool arrived = DeskWaitUntil([&]() {
        RunLoop_RunInMode(nullptr, nullptr, 0.02, false);
        return indexOf("held " + std::to_string(kPlatModCommand)) >= 0;
    });
    EXPECT_TRUE(arrived) << "the hot key did not arrive with Command held";
    EXPECT_EQ(indexOf("num 3"), -1);
    ASSERT_EQ(PlatKeys_PostVirtualKey(keys, kPlatVKeyCommand, 0, 0), 1);
    EXPECT_TRUE(DeskWaitUntil([&]() {
        RunLoop_RunInMode(nullptr, nullptr, 0.02, false);
        return indexOf("num 3") >= 0;
    })) << "the release did not choose";
    PlatKeys_Dispose(&keys);

    ASSERT_TRUE(DeskPressCombo("super+5"));
    EXPECT_TRUE(DeskWaitUntil([&]() {
        RunLoop_RunInMode(nullptr, nullptr, 0.02, false);
        return indexOf("num 5") >= 0;
    }));
    // Each digit chose once; neither was typed into the editor.
    int chosen = 0;
    for (const std::string &c : gHeard.calls) chosen += c.rfind("num ", 0) == 0;
    EXPECT_EQ(chosen, 2);
    DeskTextState state;
    EXPECT_TRUE(DeskReadFocusedText(m_editor.pid(), &state));
    EXPECT_EQ(state.text, "");
}

INSTANTIATE_TEST_SUITE_P(TVXSend, TVXSendDesktopTest, testing::ValuesIn(kEditors),
                         [](const testing::TestParamInfo<EditorCase> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
