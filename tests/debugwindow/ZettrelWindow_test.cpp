// Tests of the trace window's widgets on Qt's offscreen platform: the text
// mirrors the model, typing changes nothing, the options window stores only
// on OK, the log file is chosen through the save panel, and the frame is
// saved and restored.
#include "debugwindow/ZettrelWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "MapCommon/msgbox/MsgBoxScript.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"
#include "tests/windowaudit/WindowAudit.h"
#include "ui/logic/FilePanel.h"

namespace {

// Clicks a check box on its indicator (a box wider than its text does not
// take clicks beside the text).
void clickBox(QCheckBox *box) {
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(6, box->height() / 2));
}

class ZettrelWindowTest : public ::testing::Test {
protected:
    TestTempFolder files;
    std::unique_ptr<ZettrelModel> model = ZettrelModel::Create(nullptr);
    std::unique_ptr<ZettrelWindow> window;

    void SetUp() override {
        ASSERT_TRUE(model);
        window = std::make_unique<ZettrelWindow>(model.get());
    }
    void TearDown() override {
        window.reset();
        FilePanel_RemoveScript();
        MsgBoxScript_Remove();
    }

    std::u16string shown() const { return window->textView()->toPlainText().toStdU16String(); }
};

TEST_F(ZettrelWindowTest, ViewMirrorsTheTextAndClears) {
    model->addText(u"first line\n");
    model->addText(u"caf\u00E9 \U0001F600\n");
    EXPECT_EQ(model->text(), shown());
    EXPECT_EQ(window->textView()->textCursor().position(),
              window->textView()->document()->characterCount() - 1);

    // Trimming as the model does it.
    model->addText(std::u16string(20001, u'a'));
    model->addText(u"tail\n");
    EXPECT_EQ(model->text(), shown());
    EXPECT_EQ(std::u16string::npos, shown().find(u"first line"));

    QTest::mouseClick(window->clearButton(), Qt::LeftButton);
    EXPECT_TRUE(model->text().empty());
    EXPECT_TRUE(shown().empty());

    // A window made over a model that already holds text shows it.
    model->addText(u"kept\n");
    window.reset();
    window = std::make_unique<ZettrelWindow>(model.get());
    EXPECT_EQ(u"kept\n", shown());
}

// The trace window and its options window show their whole texts and name
// their controls, in English and in a longer language.
TEST_F(ZettrelWindowTest, WindowsShowTheirWholeTextsAndNameTheirControls) {
    ZettrelModel *shared = model.get();
    const std::vector<std::string> main =
        WindowAudit_InLanguages([shared] { return new ZettrelWindow(shared); });
    EXPECT_TRUE(main.empty()) << WindowAudit_Join(main);
    const std::vector<std::string> options =
        WindowAudit_InLanguages([] { return new ZettrelOptionsDialog(); });
    EXPECT_TRUE(options.empty()) << WindowAudit_Join(options);
}

TEST_F(ZettrelWindowTest, KeysChangeNothing) {
    model->addText(u"line one\nline two\n");
    window->show();
    ZettrelTextView *view = window->textView();
    view->setFocus();
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(4);
    view->setTextCursor(cursor);
    QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));

    QTest::keyClicks(view, QStringLiteral("typed"));
    for (Qt::Key key : {Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_Return, Qt::Key_Left,
                        Qt::Key_Down, Qt::Key_End, Qt::Key_PageUp})
        QTest::keyClick(view, key);
    QTest::keyClick(view, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(model->text(), shown());
    EXPECT_EQ(4, view->textCursor().position());

    // Copying still works.
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QStringLiteral("line one\nline two\n"), QGuiApplication::clipboard()->text());
}

TEST_F(ZettrelWindowTest, OptionsAreStoredOnOkOnly) {
    window->show();
    struct Case {
        const char *what;
        bool ok;
        uint32_t filterAfter;
        bool timeAfter;
    };
    const Case cases[] = {
        {"cancel keeps", false, 1, true},
        {"ok stores", true, 0x04 | 0x80, false},  // box 1 off, boxes 3 and 8 on, time off
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        model->setFilter(1);
        model->setDisplayTime(true);
        bool seen = false;
        QTimer::singleShot(0, window.get(), [&] {
            ZettrelOptionsDialog *dialog = window->optionsDialog();
            ASSERT_NE(nullptr, dialog);
            seen = true;
            EXPECT_TRUE(dialog->channelBox(1)->isChecked());
            for (int channel = 2; channel <= 8; ++channel)
                EXPECT_FALSE(dialog->channelBox(channel)->isChecked()) << channel;
            EXPECT_TRUE(dialog->timeBox()->isChecked());
            EXPECT_EQ(window->mapToGlobal(QPoint(0, 0)), dialog->pos());
            clickBox(dialog->channelBox(1));
            clickBox(dialog->channelBox(3));
            clickBox(dialog->channelBox(8));
            clickBox(dialog->timeBox());
            QTest::mouseClick(c.ok ? dialog->okButton() : dialog->cancelButton(), Qt::LeftButton);
        });
        QTest::mouseClick(window->optionsButton(), Qt::LeftButton);
        EXPECT_TRUE(seen);
        EXPECT_EQ(nullptr, window->optionsDialog());
        EXPECT_EQ(c.filterAfter, model->filter());
        EXPECT_EQ(c.timeAfter, model->displayTime());
    }

    // The stored filter decides what is shown.
    const unsigned char line[] = {0xFF, 0xFE, '3', 0};
    EXPECT_TRUE(model->receive(3, line, sizeof line));
    EXPECT_FALSE(model->receive(1, line, sizeof line));
    EXPECT_EQ(u"3", shown());
}

TEST_F(ZettrelWindowTest, LogFileIsChosenInTheSavePanel) {
    const QString path = QString::fromStdString(files.file("trace.log"));
    FilePanel_InstallScript({path, QString(), QString::fromStdString(files.file("no/such.log"))});
    EXPECT_TRUE(window->loggingBox()->isEnabled());
    EXPECT_FALSE(window->loggingBox()->isChecked());

    QTest::mouseClick(window->fileButton(), Qt::LeftButton);
    EXPECT_TRUE(model->isLogging());
    EXPECT_TRUE(window->loggingBox()->isChecked());
    EXPECT_TRUE(window->loggingBox()->isEnabled());
    model->addText(u"logged\n");

    // The box switches logging off and on.
    clickBox(window->loggingBox());
    EXPECT_FALSE(model->isLogging());
    EXPECT_FALSE(window->loggingBox()->isChecked());
    clickBox(window->loggingBox());
    EXPECT_TRUE(model->isLogging());
    EXPECT_TRUE(window->loggingBox()->isChecked());

    // Cancelled: nothing changes.
    QTest::mouseClick(window->fileButton(), Qt::LeftButton);
    EXPECT_TRUE(model->isLogging());

    // A file that cannot be created: an alert, and the box is disabled.
    const MsgBoxScriptAnswer answers[] = {{0, nullptr}};
    MsgBoxScript_Install(answers, 1, -1);
    QTest::mouseClick(window->fileButton(), Qt::LeftButton);
    EXPECT_FALSE(model->isLogging());
    EXPECT_FALSE(window->loggingBox()->isChecked());
    EXPECT_FALSE(window->loggingBox()->isEnabled());
    std::vector<MsgBoxAsked> alerts = MsgBoxScript_Asked();
    ASSERT_EQ(1u, alerts.size());
    EXPECT_EQ("Can not create the file", alerts[0].message);
    EXPECT_EQ(files.file("no/such.log"), alerts[0].informative);

    // The panels asked: the home folder first, then the chosen file's.
    std::vector<FilePanelRequest> asked = FilePanel_Asked();
    ASSERT_EQ(3u, asked.size());
    EXPECT_EQ(kFilePanelSave, asked[0].kind);
    EXPECT_EQ(QStringList{QStringLiteral("log")}, asked[0].suffixes);
    EXPECT_TRUE(asked[0].proposedName.isEmpty());
    EXPECT_EQ(QString::fromStdString(files.path()), asked[1].folder);
    EXPECT_EQ(QStringLiteral("trace.log"), asked[1].proposedName);

    EXPECT_EQ("\xFF\xFE" + std::string("l\0o\0g\0g\0e\0d\0\n\0", 14),
              TestReadFile(files.file("trace.log")));
}

TEST_F(ZettrelWindowTest, FrameIsSavedAndRestored) {
    TestTempFolder root;
    TestEnvironment environment({"TAVIX_ROOT"});
    TestEnvironment::set("TAVIX_ROOT", root.path().c_str());
    // Frames of the set-up are not kept.
    window->setGeometry(50, 60, 500, 300);
    ZettrelFrame frame;
    EXPECT_FALSE(ZettrelModel::LoadFrame(&frame));

    window->show();
    window->setGeometry(120, 140, 640, 400);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return ZettrelModel::LoadFrame(&frame) && frame.x == 120 && frame.height == 400; }));
    EXPECT_EQ(120, frame.x);
    EXPECT_EQ(140, frame.y);
    EXPECT_EQ(640, frame.width);
    EXPECT_EQ(400, frame.height);

    ZettrelWindow second(model.get());
    EXPECT_TRUE(second.restoreFrame());
    EXPECT_EQ(QRect(120, 140, 640, 400), second.geometry());

    // A frame on no screen is not taken.
    ASSERT_TRUE(ZettrelModel::SaveFrame({30000, 30000, 640, 400}));
    ZettrelWindow third(model.get());
    const QRect before = third.geometry();
    EXPECT_FALSE(third.restoreFrame());
    EXPECT_EQ(before, third.geometry());
}

TEST_F(ZettrelWindowTest, OnTopAndQuit) {
    window->show();
    clickBox(window->onTopBox());
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(window->isVisible());
    clickBox(window->onTopBox());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);

    ASSERT_TRUE(model->chooseLogFile(QString::fromStdString(files.file("q.log")).toStdU16String()));
    model->addText(u"flushed at quit\n");
    QTest::mouseClick(window->quitButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(model->isLogging());
    EXPECT_EQ(2u + 2u * 16u, TestReadFile(files.file("q.log")).size());
}

// A program decides at its first trace line whether a trace window runs:
// one started before the window never shows here. The window says so above
// the text, and says when another window holds the port.
TEST_F(ZettrelWindowTest, NoteSaysWhoseLinesShow) {
    window->show();
    auto noteText = [this] {
        QString all;
        for (QLabel *label : window->findChildren<QLabel *>())
            if (label->isVisible()) all += label->text();
        return all.toStdString();
    };
    EXPECT_NE(noteText().find("started after this window"), std::string::npos) << noteText();
    EXPECT_NE(noteText().find("already running"), std::string::npos) << noteText();
    model->addText(u"a line\n");
    EXPECT_NE(noteText().find("started after this window"), std::string::npos);
    window->showPortTaken();
    EXPECT_NE(noteText().find("Another trace window"), std::string::npos) << noteText();
}

}  // namespace
