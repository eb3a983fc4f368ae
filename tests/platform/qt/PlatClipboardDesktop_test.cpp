// Tests of PlatClipboard on the headless X11 desktop, against other
// applications: the GTK host editor copies its selection and pastes what
// this process wrote (read back through accessibility), and a peer program
// takes the clipboard, lets it go and reads what this process restored.
// This process serves the clipboard's requests only while it runs its
// events, so every wait here runs them.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "platform/PlatString.h"
#include "platform/qt/PlatClipboard.h"
#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"

namespace {

// How long a copy that must not happen is given to show up anyway.
constexpr int kNoChangeWaitMs = 500;

std::vector<unsigned short> unitsOf(const PlatString &text) {
    std::vector<unsigned short> units(text.length());
    text.getCharacters(units.data(), 0, text.length());
    return units;
}

std::vector<unsigned short> unitsOf(const std::u16string &text) {
    return std::vector<unsigned short>(text.begin(), text.end());
}

// Waits for condition while this process's Qt events run.
bool waitFor(const std::function<bool()> &condition) {
    return DeskWaitUntil([&]() {
        QCoreApplication::processEvents();
        return condition();
    });
}

std::u16string clipboardText() {
    PlatString text;
    if (!PlatClipboard_CopyText(&text)) return u"<none>";
    return std::u16string((const char16_t *)unitsOf(text).data(), text.length());
}

std::string describe(const DeskTextState &state) {
    return "text \"" + state.text + "\", selection " + std::to_string(state.selStart) + ".." +
           std::to_string(state.selEnd);
}

// The peer program that owns the clipboard until stop().
class ClipboardOwner {
public:
    ~ClipboardOwner() { stop(); }

    // Starts it with formats and their bytes; true once it says it owns the
    // clipboard.
    bool start(const std::vector<std::pair<std::string, QByteArray>> &formats) {
        QStringList args{"own"};
        for (const auto &format : formats) {
            args << QString::fromStdString(format.first)
                 << QString::fromLatin1(format.second.toHex());
        }
        m_process.start(CLIPBOARD_PEER_PATH, args);
        return waitFor([&]() { return m_process.canReadLine(); }) &&
               m_process.readLine().startsWith("ready ");
    }

    // Closes its input, on which it lets the clipboard go and exits.
    bool stop() {
        if (m_process.state() == QProcess::NotRunning) return true;
        m_process.closeWriteChannel();
        return waitFor([&]() { return m_process.state() == QProcess::NotRunning; });
    }

private:
    QProcess m_process;
};

// What the peer program reads in format: its bytes in hexadecimal, "none",
// or "<failed>".
std::string peerReads(const char *format) {
    QProcess reader;
    reader.start(CLIPBOARD_PEER_PATH, {"read", format});
    if (!waitFor([&]() { return reader.state() == QProcess::NotRunning; }) ||
        reader.exitStatus() != QProcess::NormalExit || reader.exitCode() != 0) {
        return "<failed>";
    }
    return reader.readAllStandardOutput().trimmed().toStdString();
}

class PlatClipboardDesktop : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    }

    // Starts the GTK editor with text in its single-line entry, focused.
    void startEditor(const std::string &text) {
        DeskHostOptions options;
        options.entryText = text;
        ASSERT_TRUE(editor.start(GTK_EDITOR_PATH, options)) << editor.error();
        DeskTextState state;
        ASSERT_TRUE(DeskWaitForText(editor.pid(), text, -1, &state)) << describe(state);
    }

    // Selects [start, end) (characters) in the editor and waits to see it.
    void select(int start, int end) {
        ASSERT_TRUE(DeskSelectRange(editor.pid(), start, end));
        DeskTextState state;
        ASSERT_TRUE(waitFor([&]() {
            return DeskReadFocusedText(editor.pid(), &state) && state.selStart == start &&
                   state.selEnd == end;
        })) << describe(state);
    }

    DeskHost editor;
};

// Ctrl+C in the editor: with nothing selected the clipboard stays as it was
// and the count does not move; with a selection the count moves and the
// selected text reads here, a character outside the BMP as a pair.
TEST_F(PlatClipboardDesktop, EditorCopyReadsBackHere) {
    ASSERT_NO_FATAL_FAILURE(startEditor("Gr\u00FC\u00DFe \U0001F600 aus Wien"));
    const std::u16string before = u"before the copy";
    ASSERT_TRUE(PlatClipboard_SetText((const unsigned short *)before.data(), (int)before.size()));
    long long count = PlatClipboard_GetChangeCount();
    ASSERT_TRUE(DeskPressCombo("ctrl+c"));
    EXPECT_FALSE(PlatClipboard_WaitForChange(count, kNoChangeWaitMs));
    EXPECT_EQ(unitsOf(clipboardText()), unitsOf(before));

    ASSERT_NO_FATAL_FAILURE(select(0, 7));
    count = PlatClipboard_GetChangeCount();
    ASSERT_TRUE(DeskPressCombo("ctrl+c"));
    ASSERT_TRUE(waitFor([&]() { return PlatClipboard_WaitForChange(count, 100) == 1; }));
    EXPECT_EQ(unitsOf(clipboardText()), unitsOf(std::u16string(u"Gr\u00FC\u00DFe \U0001F600")));
}

// Text written here pastes into the editor with Ctrl+V.
TEST_F(PlatClipboardDesktop, WrittenTextPastesIntoTheEditor) {
    ASSERT_NO_FATAL_FAILURE(startEditor(""));
    const std::u16string text = u"pasted \u00E9\U0001F600!";
    ASSERT_TRUE(PlatClipboard_SetText((const unsigned short *)text.data(), (int)text.size()));
    ASSERT_TRUE(DeskPressCombo("ctrl+v"));
    DeskTextState state;
    EXPECT_TRUE(waitFor([&]() {
        return DeskReadFocusedText(editor.pid(), &state) &&
               state.text == "pasted \u00E9\U0001F600!";
    })) << describe(state);
}

// The count moves when another application takes the clipboard and again
// when that owner goes away, after which there is no text.
TEST_F(PlatClipboardDesktop, ChangeCountFollowsAnotherOwner) {
    long long count = PlatClipboard_GetChangeCount();
    ClipboardOwner owner;
    ASSERT_TRUE(owner.start({{"text/plain", QByteArray("peer text")}}));
    ASSERT_TRUE(waitFor([&]() { return PlatClipboard_WaitForChange(count, 100) == 1; }));
    EXPECT_EQ(unitsOf(clipboardText()), unitsOf(std::u16string(u"peer text")));

    count = PlatClipboard_GetChangeCount();
    ASSERT_TRUE(owner.stop());
    ASSERT_TRUE(waitFor([&]() { return PlatClipboard_WaitForChange(count, 100) == 1; }));
    EXPECT_EQ(unitsOf(clipboardText()), unitsOf(std::u16string(u"<none>")));
}

// The use the module exists for: the user's content (with a private binary
// format) is saved, the editor's selection is copied through the clipboard
// and read, and the user's content goes back; another application then
// reads every format as it was, after its first owner has gone.
TEST_F(PlatClipboardDesktop, SavedContentSurvivesACopyThroughTheClipboard) {
    const QByteArray binary("\x00\xFFsample\x80\x01", 10);
    long long count = PlatClipboard_GetChangeCount();
    ClipboardOwner owner;
    ASSERT_TRUE(owner.start(
        {{"application/x-tavix-sample", binary}, {"text/plain", QByteArray("user's own")}}));
    ASSERT_TRUE(waitFor([&]() { return PlatClipboard_WaitForChange(count, 100) == 1; }));

    PlatClipboardSaved *saved = PlatClipboard_Save();
    ASSERT_NE(saved, nullptr);
    EXPECT_GE(PlatClipboard_GetSavedFormatCount(saved), 2);

    ASSERT_NO_FATAL_FAILURE(startEditor("host text"));
    ASSERT_NO_FATAL_FAILURE(select(0, 9));
    count = PlatClipboard_GetChangeCount();
    ASSERT_TRUE(DeskPressCombo("ctrl+c"));
    EXPECT_TRUE(waitFor([&]() { return PlatClipboard_WaitForChange(count, 100) == 1; }));
    EXPECT_EQ(unitsOf(clipboardText()), unitsOf(std::u16string(u"host text")));
    ASSERT_TRUE(owner.stop());

    EXPECT_TRUE(PlatClipboard_Restore(saved));
    PlatClipboard_DisposeSaved(&saved);
    EXPECT_EQ(peerReads("application/x-tavix-sample"), binary.toHex().toStdString());
    EXPECT_EQ(peerReads("text/plain"), QByteArray("user's own").toHex().toStdString());
}

}  // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests runs outside the desktop, where Qt could not start.
    std::unique_ptr<QGuiApplication> app;
    // This process is no host application: keeping it off the
    // accessibility bus keeps the bus's traffic to the editors alone.
    qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    if (DeskHasDisplay()) app.reset(new QGuiApplication(argc, argv));
    return RUN_ALL_TESTS();
}
