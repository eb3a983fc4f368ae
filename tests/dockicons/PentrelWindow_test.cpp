// Tests of dockicons/PentrelWindow.cpp on Qt's offscreen platform: the
// switches' places, texts and first states, and the choice OK hands over.
#include "dockicons/PentrelWindow.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <vector>

#include "tests/windowaudit/WindowAudit.h"

namespace {

// Runs the window's tests in one process, under a single QApplication that main creates before any
// widget exists. Most tests build a fresh window around a recorder's callback, drive it with a
// simulated click or key, and then read the choices that arrived. The callback keeps a pointer to
// its recorder, so the recorder is declared before the window and thus destroyed after it.
struct Recorder {
    std::vector<DockIconsChoice> choices;
    PentrelWindow::ApplyFunction function() {
        return [this](const DockIconsChoice &c) { choices.push_back(c); };
    }
};

TEST(PentrelWindow, LayoutTextsAndFirstStates) {
    Recorder recorder;
    PentrelWindow window(recorder.function());
    EXPECT_EQ(window.size(), QSize(400, 200));
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    struct Case {
        QCheckBox *box;
        int top;
        bool on;
        const char *french;
    } cases[] = {
        {window.desktopBox(), 0, false, "Bureau"},
        {window.dockBox(), 45, true, "Dock"},
        {window.allUsersBox(), 95, true, "utilisateurs"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.top);
        // Neighbouring boxes may overlap: the first covers y 0 to 49 while the second starts at
        // 45.
        EXPECT_EQ(c.box->geometry(), QRect(10, c.top, 350, 50));
        EXPECT_EQ(c.box->isChecked(), c.on);
        EXPECT_TRUE(c.box->isEnabled());
        // English, then French.
        QStringList lines = c.box->text().split('\n');
        // Stops the test here on a wrong count, because lines[1] is indexed next.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines[1].contains(c.french)) << lines[1].toStdString();
    }
    EXPECT_EQ(window.allUsersBox()->text(), " For all users.\n Pour tous les utilisateurs.");
    QPushButton *ok = window.okButton();
    EXPECT_EQ(ok->text(), "     OK     ");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_LE(std::abs(ok->geometry().center().x() - 200), 1);
    // QRect::bottom() is top + height - 1, so adding 1 gives the true lower edge, 195 in a window
    // 200 high.
    EXPECT_EQ(ok->geometry().bottom() + 1, 200 - 5);
    EXPECT_TRUE(recorder.choices.empty());
}

TEST(PentrelWindow, OkHandsOverTheSwitchesThatAreExactlyOn) {
    struct Case {
        Qt::CheckState desktop, dock, all;
        bool link, icon, allUsers;
    } cases[] = {
        {Qt::Unchecked, Qt::Checked, Qt::Checked, false, true, true},
        {Qt::Checked, Qt::Unchecked, Qt::Unchecked, true, false, false},
        {Qt::Checked, Qt::Checked, Qt::Checked, true, true, true},
        {Qt::PartiallyChecked, Qt::PartiallyChecked, Qt::Checked, false, false, true},
    };
    for (const Case &c : cases) {
        Recorder recorder;
        PentrelWindow window(recorder.function());
        window.desktopBox()->setTristate(true);
        window.dockBox()->setTristate(true);
        window.desktopBox()->setCheckState(c.desktop);
        window.dockBox()->setCheckState(c.dock);
        window.allUsersBox()->setCheckState(c.all);
        QTest::mouseClick(window.okButton(), Qt::LeftButton);
        ASSERT_EQ(recorder.choices.size(), 1u);
        // In the half-checked case QCheckBox::isChecked() would be true, yet the expected value is
        // false: only Qt::Checked counts as on.
        EXPECT_EQ(recorder.choices[0].desktopLink, c.link);
        EXPECT_EQ(recorder.choices[0].dockIcon, c.icon);
        EXPECT_EQ(recorder.choices[0].allUsers, c.allUsers);
    }
}

TEST(PentrelWindow, ShownCentredAndReturnMeansOk) {
    Recorder recorder;
    PentrelWindow window(recorder.function());
    window.present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(window.isVisible());
    QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Integer centres round, so a pixel of difference on each axis is tolerated.
    EXPECT_LE((window.geometry().center() - screen.center()).manhattanLength(), 2);
    // The key goes to the window, not the button. No switch was touched, so the choice must equal
    // the first states: false, true, true.
    QTest::keyClick(&window, Qt::Key_Return);
    ASSERT_EQ(recorder.choices.size(), 1u);
    EXPECT_FALSE(recorder.choices[0].desktopLink);
    EXPECT_TRUE(recorder.choices[0].dockIcon);
    EXPECT_TRUE(recorder.choices[0].allUsers);
}

// The outcome is shown in a message over the window, English then French.
TEST(PentrelWindow, OutcomeIsShownInAMessage) {
    PentrelWindow window([](const DockIconsChoice &) {});
    window.show();
    QString shown;
    // Queued before showOutcome because the message runs its own modal event loop, where this
    // timer fires. Accepting the box ends that loop and lets the call return.
    QTimer::singleShot(0, [&]() {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        shown = box->text();
        box->accept();
    });
    window.showOutcome("Added.\nAjout\xc3\xa9.\n");
    // The text passed in ends with a line break, which the message must not show.
    EXPECT_EQ(shown, QString::fromUtf8("Added.\nAjout\xc3\xa9."));
}

// The window's texts are its own, in two languages at once: at its fixed
// size each shows whole and every control is named.
TEST(PentrelWindow, ShowsItsWholeTextsAndNamesItsControls) {
    Recorder recorder;
    PentrelWindow window(recorder.function());
    window.show();
    QApplication::processEvents();
    const std::vector<std::string> found = WindowAudit_Check(&window);
    EXPECT_TRUE(found.empty()) << WindowAudit_Join(found);
}

}  // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    // Qt picks its platform plugin while QApplication is constructed, so this must come first; the
    // last argument, 1, replaces a value already set.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
