// Tests of MapCommon/msgbox on Qt's offscreen platform: alert results and
// what they ask, under the answer script and as real dialogs; the progress
// panel's percentages, layout, title, Stop and null handles; button
// actions.
#include "MapCommon/msgbox/MsgBox.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "MapCommon/LocStr.h"
#include "MapCommon/msgbox/ButtonAction.h"
#include "MapCommon/msgbox/MsgBoxScript.h"
#include "tests/windowaudit/WindowAudit.h"

namespace {

// Removes the answer script when a test ends, however it ends.
struct ScriptScope {
    ScriptScope(std::initializer_list<MsgBoxScriptAnswer> answers, int stopAtPercent = -1) {
        std::vector<MsgBoxScriptAnswer> list(answers);
        MsgBoxScript_Install(list.data(), (int)list.size(), stopAtPercent);
    }
    ~ScriptScope() { MsgBoxScript_Remove(); }
};

std::string join(const std::vector<std::string> &v) {
    std::string out;
    for (const std::string &s : v) out += (out.empty() ? "" : "|") + s;
    return out;
}

}  // namespace

// Each alert under the script: the result for the button the script
// presses, and the texts it asked with (keys looked up, texts unchanged).
TEST(MsgBox, AlertResultsAndTextsUnderAScript) {
    struct Case {
        const char *what;
        int pressed;                // scripted button index (-1: closed)
        std::function<int()> call;  // the alert
        int expected;               // its result
        const char *message;        // asked message
        const char *informative;    // asked informative text
        const char *buttons;        // asked buttons, '|' between
        bool floating;
    } cases[] = {
        {"third of three", 2,
         [] { return MsgBox_Show("Save?", "Unsaved", nullptr, 0, "Yes", "No", "Cancel", nullptr); },
         2, "Save?", "Unsaved", "Yes|No|Cancel", true},
        {"fourth of four", 3,
         [] { return MsgBox_Show("m", nullptr, nullptr, 0, "a", "b", "c", "d", nullptr); }, -1, "m",
         "", "a|b|c|d", true},
        {"closed without a button", -1,
         [] { return MsgBox_Show("m", "i", nullptr, 0, "a", nullptr, nullptr); }, -1, "m", "i", "a",
         true},
        {"no first button", 0,
         [] { return MsgBox_Show(nullptr, nullptr, nullptr, 0, nullptr, "b", nullptr); }, 0, "", "",
         "b", true},
        {"titles by key", 1,
         [] {
             return MsgBox_ShowWithKeys("Yes", "Documents/a path", nullptr, 0, "OK", "Progress2",
                                        "no such key", nullptr);
         },
         1, "Yes", "Documents/a path", "OK|Stop|no such key", false},
        {"Ok", 0, [] { return MsgBox_Ok("No", nullptr); }, 0, "No", "", "OK", false},
        {"Yes_No: Yes", 0, [] { return MsgBox_Yes_No("m", "i"); }, 1, "m", "i", "Yes|No", false},
        {"Yes_No: No", 1, [] { return MsgBox_Yes_No("m", "i"); }, 0, "m", "i", "Yes|No", false},
        {"Yes_No: closed", -1, [] { return MsgBox_Yes_No("m", "i"); }, 0, "m", "i", "Yes|No",
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptScope script({{c.pressed, nullptr}});
        EXPECT_EQ(c.call(), c.expected);
        std::vector<MsgBoxAsked> asked = MsgBoxScript_Asked();
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].message, c.message);
        EXPECT_EQ(asked[0].informative, c.informative);
        EXPECT_EQ(join(asked[0].buttons), c.buttons);
        EXPECT_EQ(asked[0].floating, c.floating);
        EXPECT_FALSE(asked[0].hasEntry);
    }
}

// The script answers alerts in order, gives the typed line, and an alert
// past its end answers as closed (Yes_No: 0) and is still recorded.
TEST(MsgBox, ScriptGivesLinesAndRunsOut) {
    ScriptScope script({{0, "typed text"}, {1, "ignored"}});
    std::string line = "before";
    EXPECT_EQ(MsgBox_Show("Name?", nullptr, &line, 0, "OK", "Cancel", nullptr), 0);
    EXPECT_EQ(line, "typed text");
    EXPECT_EQ(MsgBox_Yes_No("m", nullptr), 0);
    EXPECT_EQ(MsgBox_Yes_No("past the end", nullptr), 0);
    std::vector<MsgBoxAsked> asked = MsgBoxScript_Asked();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_TRUE(asked[0].hasEntry);
    EXPECT_EQ(asked[2].message, "past the end");
}

namespace {

// Answers the next modal dialog from a Qt timer: types `text` into its entry
// (when it has one), then presses the button titled `button`, or Escape
// when `button` is null.
void answerNextDialog(const char *text, const char *button) {
    QTimer::singleShot(0, [text, button] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        QLineEdit *entry = modal->findChild<QLineEdit *>("entry");
        if (text != nullptr) {
            ASSERT_NE(entry, nullptr);
            // Typed as keys where QTest can, the rest inserted as text.
            QString all = QString::fromUtf8(text);
            for (QChar ch : all) {
                if (ch.unicode() < 0x80) {
                    QTest::keyClicks(entry, QString(ch));
                } else {
                    entry->insert(QString(ch));
                }
            }
        }
        if (button == nullptr) {
            QTest::keyClick(modal, Qt::Key_Escape);
            return;
        }
        for (QPushButton *b : modal->findChildren<QPushButton *>()) {
            if (b->text() == button) {
                b->click();
                return;
            }
        }
        ADD_FAILURE() << "no button " << button;
        QTest::keyClick(modal, Qt::Key_Escape);
    });
}

}  // namespace

// Without a script the alert is a real modal dialog: the button clicked
// gives its index, the entry's text comes back, Escape answers -1, and a
// fourth button answers -1.
TEST(MsgBox, RealDialogsAnswerByButtonEntryAndEscape) {
    ASSERT_EQ(MsgBoxScript_IsInstalled(), 0);
    std::string line;
    answerNextDialog("héllo", "Cancel");
    EXPECT_EQ(MsgBox_Show("Name?", "details", &line, 0, "OK", "Retry", "Cancel", nullptr), 2);
    EXPECT_EQ(line, "héllo");

    answerNextDialog(nullptr, nullptr);
    EXPECT_EQ(MsgBox_Show("m", nullptr, nullptr, 0, "OK", nullptr, nullptr), -1);

    answerNextDialog(nullptr, "d");
    EXPECT_EQ(MsgBox_Show("m", nullptr, nullptr, 0, "a", "b", "c", "d", nullptr), -1);

    answerNextDialog(nullptr, "Yes");
    EXPECT_EQ(MsgBox_Yes_No("m", nullptr), 1);
    answerNextDialog(nullptr, "No");
    EXPECT_EQ(MsgBox_Yes_No("m", nullptr), 0);
}

// Without an icon of the program's own the alert shows the style's
// information sign (not a blank document), its entry is named by the
// message, and the whole of it passes the window check.
TEST(MsgBox, AlertShowsTheInformationSignAndNamesItsEntry) {
    ASSERT_TRUE(QApplication::windowIcon().isNull());
    bool seen = false;
    QTimer::singleShot(0, [&seen] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        seen = true;
        const QImage expected =
            modal->style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48).toImage();
        bool signShown = false;
        for (QLabel *label : modal->findChildren<QLabel *>())
            if (!label->pixmap().isNull()) signShown = label->pixmap().toImage() == expected;
        EXPECT_TRUE(signShown);
        const std::vector<std::string> found = WindowAudit_Check(modal);
        EXPECT_TRUE(found.empty()) << WindowAudit_Join(found);
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    std::string line;
    MsgBox_Show("Name of the new file:", "details", &line, 0, "OK", "Cancel", nullptr);
    EXPECT_TRUE(seen);
}

namespace {

QLabel *percentLabel(MsgBoxProgress *box) {
    return MsgBoxScript_ProgressWindow(box)->findChild<QLabel *>();
}

}  // namespace

// Percentages are clamped on the bar and the label.
TEST(MsgBoxProgress, PercentIsClampedOnBarAndLabel) {
    MsgBoxProgress *box = MsgBox_ProgressBoxCreate(0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(percentLabel(box)->text(), "0%");
    struct {
        int given, shown;
    } const cases[] = {{42, 42}, {-5, 0}, {0, 0}, {1, 1}, {100, 100}, {250, 100}};
    for (auto c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(MsgBox_ProgressBoxSetPercent(box, c.given), 1);
        int value = -1;
        EXPECT_EQ(MsgBox_ProgressBoxGetPercent(box, &value), 1);
        EXPECT_EQ(value, c.shown);
        EXPECT_EQ(percentLabel(box)->text(), QString("%1%").arg(c.shown));
    }
    MsgBox_ProgressBoxDispose(&box);
    EXPECT_EQ(box, nullptr);
}

// The panel's height is label + bar + 20, and the Stop button adds its
// height and 10; the bar lies directly under the label, the button at the
// bottom margin. The title comes from its key and can be changed.
TEST(MsgBoxProgress, LayoutAndTitle) {
    MsgBoxProgress *plain = MsgBox_ProgressBoxCreate(0);
    MsgBoxProgress *stoppable = MsgBox_ProgressBoxCreate(1);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(stoppable, nullptr);
    QWidget *w = MsgBoxScript_ProgressWindow(plain);
    QWidget *ws = MsgBoxScript_ProgressWindow(stoppable);
    QLabel *label = w->findChild<QLabel *>();
    QProgressBar *bar = w->findChild<QProgressBar *>();
    QPushButton *stop = ws->findChild<QPushButton *>();
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(w->findChild<QPushButton *>(), nullptr);
    ASSERT_GT(label->height(), 0) << "no font to measure the label with";
    EXPECT_EQ(w->width(), 280);
    EXPECT_EQ(bar->geometry(), QRect(10, 10 + label->height(), 260, 16));
    EXPECT_EQ(w->height(), label->height() + 16 + 20);
    EXPECT_EQ(ws->height(), w->height() + stop->height() + 10);
    EXPECT_EQ(stop->width(), 75);
    EXPECT_EQ(stop->y() + stop->height(), ws->height() - 10);
    EXPECT_EQ(stop->text(), "Stop");
    // Wide enough for any percentage: the label keeps its size.
    QSize before = label->size();
    MsgBox_ProgressBoxSetPercent(plain, 100);
    EXPECT_EQ(label->size(), before);

    std::string title;
    EXPECT_EQ(MsgBox_ProgressBoxCopyTitle(plain, &title), 1);
    EXPECT_EQ(title, "Please wait...");
    EXPECT_EQ(MsgBox_ProgressBoxSetTitle(plain, "Opening “Words”"), 1);
    EXPECT_EQ(MsgBox_ProgressBoxCopyTitle(plain, &title), 1);
    EXPECT_EQ(title, "Opening “Words”");

    EXPECT_EQ(MsgBox_ProgressBoxShow(plain), 1);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(MsgBox_ProgressBoxHide(plain), 1);
    EXPECT_FALSE(w->isVisible());
    MsgBox_ProgressBoxDispose(&plain);
    MsgBox_ProgressBoxDispose(&stoppable);
}

// Escape and the Stop button set the Stop flag, which stays until cleared.
TEST(MsgBoxProgress, StopStaysPressedUntilCleared) {
    MsgBoxProgress *box = MsgBox_ProgressBoxCreate(1);
    ASSERT_NE(box, nullptr);
    QWidget *w = MsgBoxScript_ProgressWindow(box);
    MsgBox_ProgressBoxShow(box);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, 5000));
    EXPECT_EQ(MsgBox_ProgressBoxIsStopButtonPressed(box), 0);
    QTest::keyClick(w, Qt::Key_Escape);
    EXPECT_EQ(MsgBox_ProgressBoxIsStopButtonPressed(box), 1);
    MsgBox_ProgressBoxSetPercent(box, 50);
    EXPECT_EQ(MsgBox_ProgressBoxIsStopButtonPressed(box), 1);
    EXPECT_EQ(MsgBox_ProgressBoxClearStopButtonPressedState(box), 1);
    EXPECT_EQ(MsgBox_ProgressBoxIsStopButtonPressed(box), 0);
    w->findChild<QPushButton *>()->click();
    EXPECT_EQ(MsgBox_ProgressBoxIsStopButtonPressed(box), 1);
    MsgBox_ProgressBoxDispose(&box);
}

// Under a script the panel shows no window, its percentages are recorded,
// and Stop is pressed at the mark, on panels that have a Stop button.
TEST(MsgBoxProgress, ScriptRecordsPercentagesAndPressesStop) {
    ScriptScope script({}, 60);
    MsgBoxProgress *box = MsgBox_ProgressBoxCreate(1);
    MsgBoxProgress *plain = MsgBox_ProgressBoxCreate(0);
    EXPECT_EQ(MsgBox_ProgressBoxShow(box), 1);
    EXPECT_FALSE(MsgBoxScript_ProgressWindow(box)->isVisible());
    MsgBox_ProgressBoxSetPercent(box, 10);
    EXPECT_EQ(MsgBox_ProgressBoxIsStopButtonPressed(box), 0);
    MsgBox_ProgressBoxSetPercent(box, 140);
    EXPECT_EQ(MsgBox_ProgressBoxIsStopButtonPressed(box), 1);
    MsgBox_ProgressBoxSetPercent(plain, 70);
    EXPECT_EQ(MsgBox_ProgressBoxIsStopButtonPressed(plain), 0);
    EXPECT_EQ(MsgBoxScript_Percentages(), (std::vector<int>{10, 100, 70}));
    MsgBox_ProgressBoxDispose(&box);
    MsgBox_ProgressBoxDispose(&plain);
}

// Every call on a null handle fails without effect; disposing through the
// same address twice, or a null address, does nothing.
TEST(MsgBoxProgress, NullHandlesAndDoubleDispose) {
    std::string title = "kept";
    int percent = 7;
    EXPECT_EQ(MsgBox_ProgressBoxShow(nullptr), 0);
    EXPECT_EQ(MsgBox_ProgressBoxHide(nullptr), 0);
    EXPECT_EQ(MsgBox_ProgressBoxSetTitle(nullptr, "t"), 0);
    EXPECT_EQ(MsgBox_ProgressBoxCopyTitle(nullptr, &title), 0);
    EXPECT_EQ(MsgBox_ProgressBoxSetPercent(nullptr, 5), 0);
    EXPECT_EQ(MsgBox_ProgressBoxGetPercent(nullptr, &percent), 0);
    EXPECT_EQ(MsgBox_ProgressBoxIsStopButtonPressed(nullptr), 0);
    EXPECT_EQ(MsgBox_ProgressBoxClearStopButtonPressedState(nullptr), 0);
    EXPECT_EQ(title, "kept");
    EXPECT_EQ(percent, 7);
    MsgBox_ProgressBoxDispose(nullptr);
    MsgBoxProgress *box = MsgBox_ProgressBoxCreate(0);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(MsgBox_ProgressBoxSetTitle(box, nullptr), 0);
    EXPECT_EQ(MsgBox_ProgressBoxGetPercent(box, nullptr), 0);
    MsgBox_ProgressBoxDispose(&box);
    MsgBox_ProgressBoxDispose(&box);
    EXPECT_EQ(box, nullptr);
}

// A button runs its action with itself when clicked; a new action replaces
// the old, an empty one removes it, and the action goes with the button.
TEST(ButtonAction, RunsReplacesAndGoesWithTheButton) {
    auto calls = std::make_shared<std::vector<std::string>>();
    QPushButton *button = new QPushButton("b");
    QAbstractButton *seen = nullptr;
    ButtonAction_Set(button, [calls, &seen](QAbstractButton *b) {
        calls->push_back("first");
        seen = b;
    });
    EXPECT_TRUE((bool)ButtonAction_Get(button));
    button->click();
    EXPECT_EQ(seen, button);
    ButtonAction_Set(button, [calls](QAbstractButton *) { calls->push_back("second"); });
    button->click();
    ButtonAction_Run(button);
    EXPECT_EQ(*calls, (std::vector<std::string>{"first", "second", "second"}));
    ButtonAction_Set(button, ButtonActionFunc());
    button->click();
    EXPECT_EQ(calls->size(), 3u);
    EXPECT_FALSE((bool)ButtonAction_Get(button));

    ButtonAction_Set(button, [calls](QAbstractButton *) {});
    EXPECT_EQ(calls.use_count(), 2);
    delete button;
    EXPECT_EQ(calls.use_count(), 1) << "the action went with its button";
    ButtonAction_Set(nullptr, [](QAbstractButton *) {});
    ButtonAction_Run(nullptr);
    EXPECT_FALSE((bool)ButtonAction_Get(nullptr));
}

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("TAVIX_RESOURCES", SHIPPED_RESOURCES, 1);
    setenv("LANGUAGE", "en", 1);
    LocStr_Reset();
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
