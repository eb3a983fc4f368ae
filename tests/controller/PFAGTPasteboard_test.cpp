// Tests of the agent's clipboard services (controller/PFAGTPasteboard.cpp)
// on the headless X11 desktop with the GTK host editor: the selection
// copied through the clipboard with the input-method link blocked, the
// user's own clipboard put back after, and a copy with nothing selected.
#include "controller/PFAGTPasteboard.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "controller/agent/PFAGTServices.h"
#include "platform/PlatString.h"
#include "platform/qt/PlatClipboard.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"

namespace {

std::u16string textOf(const unsigned short *units) {
    std::u16string text;
    for (; units != nullptr && *units != 0; ++units) text.push_back((char16_t)*units);
    return text;
}

std::u16string clipboardText() {
    PlatString text;
    if (!PlatClipboard_CopyText(&text)) return u"<none>";
    std::vector<unsigned short> units(text.length());
    text.getCharacters(units.data(), 0, text.length());
    return std::u16string(units.begin(), units.end());
}

bool waitFor(const std::function<bool()> &condition) {
    return DeskWaitUntil([&]() {
        QCoreApplication::processEvents();
        return condition();
    });
}

// The input-method link's switches as the agent sees them, with every
// change recorded ("s0" server-to-IM off, "i1" IM-to-server on, ...).
struct FakeLink {
    static int toIM, toServer;
    static std::string changes;
    static PFAGTListenLink make() {
        PFAGTListenLink link = {};
        link.isServerToIMAllowed = [] { return toIM; };
        link.isIMToServerAllowed = [] { return toServer; };
        link.setServerToIMAllowed = [](int on) {
            changes += "s" + std::to_string(on) + " ";
            return toIM = on, 1;
        };
        link.setIMToServerAllowed = [](int on) {
            changes += "i" + std::to_string(on) + " ";
            return toServer = on, 1;
        };
        return link;
    }
};
int FakeLink::toIM, FakeLink::toServer;
std::string FakeLink::changes;

class PFAGTPasteboard : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        FakeLink::toIM = FakeLink::toServer = 1;
        FakeLink::changes.clear();
        const PFAGTListenLink link = FakeLink::make();
        PFAGT_SetListenLink(&link);
    }
    void TearDown() override {
        PFAGT_SetListenLink(nullptr);
        PFAGT_FreePasteboardBuffer();
    }

    void startEditor(const std::string &text) {
        DeskHostOptions options;
        options.entryText = text;
        ASSERT_TRUE(m_editor.start(GTK_EDITOR_PATH, options)) << m_editor.error();
        ASSERT_TRUE(DeskWaitForText(m_editor.pid(), text, -1, nullptr));
    }

    void setUserClipboard(const std::u16string &text) {
        ASSERT_TRUE(PlatClipboard_SetText((const unsigned short *)text.data(), (int)text.size()));
    }

    DeskHost m_editor;
};

TEST_F(PFAGTPasteboard, SelectionIsCopiedAndTheUserClipboardPutBack) {
    ASSERT_NO_FATAL_FAILURE(startEditor("read this aloud \u00E9 please"));
    ASSERT_TRUE(DeskSelectRange(m_editor.pid(), 5, 17));
    ASSERT_NO_FATAL_FAILURE(setUserClipboard(u"the user's own"));

    EXPECT_EQ(u"this aloud \u00E9", textOf(PFAGT_GetSelectedTextViaPasteboard()));
    // Both directions were blocked while the keys went, and are open again.
    EXPECT_EQ("s0 i0 s1 i1 ", FakeLink::changes);
    // The clipboard holds the user's content again, for this process and for
    // others: the editor pastes it.
    EXPECT_EQ(u"the user's own", clipboardText());
    ASSERT_TRUE(DeskSelectRange(m_editor.pid(), 0, 0));
    ASSERT_TRUE(DeskPressCombo("ctrl+v"));
    DeskTextState state;
    EXPECT_TRUE(waitFor([&] {
        return DeskReadFocusedText(m_editor.pid(), &state) &&
               state.text == "the user's ownread this aloud \u00E9 please";
    })) << state.text;
}

TEST_F(PFAGTPasteboard, NothingSelectedGivesNullAfterTheWait) {
    ASSERT_NO_FATAL_FAILURE(startEditor("no selection"));
    ASSERT_NO_FATAL_FAILURE(setUserClipboard(u"kept"));
    // A direction that was blocked before stays blocked after.
    FakeLink::toServer = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(nullptr, PFAGT_GetSelectedTextViaPasteboard());
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(seconds, 0.9);
    EXPECT_LT(seconds, 5.0);
    EXPECT_EQ("s0 i0 s1 ", FakeLink::changes);
    EXPECT_EQ(u"kept", clipboardText());
}

TEST_F(PFAGTPasteboard, ClipboardTextIsReadIntoTheBuffer) {
    ASSERT_NO_FATAL_FAILURE(setUserClipboard(u"short"));
    EXPECT_EQ(u"short", textOf(PFAGT_GetClipboardText()));
    // A longer text grows the buffer; an empty one reads as empty.
    const std::u16string longer(5000, u'x');
    ASSERT_NO_FATAL_FAILURE(setUserClipboard(longer));
    EXPECT_EQ(longer, textOf(PFAGT_GetClipboardText()));
    ASSERT_NO_FATAL_FAILURE(setUserClipboard(u""));
    const unsigned short *empty = PFAGT_GetClipboardText();
    ASSERT_NE(nullptr, empty);
    EXPECT_EQ(0, empty[0]);
}

}  // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QGuiApplication> app;
    qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    if (DeskHasDisplay()) app.reset(new QGuiApplication(argc, argv));
    return RUN_ALL_TESTS();
}
