// Tests of the Qt prediction panels on the headless X11 desktop: the list
// opens at the caret of another application's text without taking its
// focus, so that typing goes on reaching that application.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "tests/desktop/DeskAccess.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskKeys.h"
#include "tests/desktop/DeskWait.h"
#include "tests/support/TestText.h"
#include "ui/logic/PredWordList.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/PredWordView.h"

// After Qt: Xlib defines macros (Bool, Status, None) that Qt's headers use.
#include <X11/Xlib.h>

namespace {

bool waitFor(const std::function<bool()> &condition) {
    return DeskWaitUntil([&]() {
        QCoreApplication::processEvents();
        return condition();
    });
}

class PredWordViewDesktop : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
        const PredViewOps panels = PWV_GetQtOps();
        PWL_SetViewOps(&panels);
        ASSERT_TRUE(PWL_Init(TestWide(u"DejaVu Sans"), 16, 0, 0));
    }
    void TearDown() override { PWL_Deinit(); }
};

TEST_F(PredWordViewDesktop, ListAtTheCaretLeavesTheFocusWithTheEditor) {
    DeskHost editor;
    DeskHostOptions options;
    options.x = 200;
    options.y = 150;
    ASSERT_TRUE(editor.start(GTK_EDITOR_PATH, options)) << editor.error();
    ASSERT_TRUE(editor.focus());
    const unsigned long editorWindow = editor.window();
    ASSERT_TRUE(DeskTypeText("ab"));
    ASSERT_TRUE(DeskWaitForText(editor.pid(), "ab", 2, nullptr));

    ASSERT_TRUE(PWL_SetTitled(0));
    PWL_BeginAddingWords();
    ASSERT_TRUE(PWL_AddGroupOfWords(TestWide(u"about\tabove\tabroad\tabsent\table\t"), 9));
    ASSERT_TRUE(PWL_SetGroupOfAttTxts(TestWide(u"Tell me about it.\t"), 9));
    ASSERT_TRUE(PWL_EndAddingWords());
    ASSERT_TRUE(PWL_SetVisible(1));
    ASSERT_TRUE(PWL_MoveToCaret(260, 190, 18));
    ASSERT_TRUE(PWL_HiliteAt(0, 0));
    ASSERT_TRUE(PWL_ShowAttTxt());

    // The panel lands one line below the caret, as the X server sees it.
    QWidget *panel = PWV_GetPredPanel();
    const int lineH = QFontMetrics(panel->font()).height();
    DeskFrame frame;
    EXPECT_TRUE(waitFor([&]() {
        return DeskWindowFrame(panel->winId(), &frame) && frame.x == 260 && frame.y == 190 + lineH;
    })) << "panel at "
        << frame.x << "," << frame.y;
    QWidget *expl = PWV_GetExplPanel();
    DeskFrame explFrame;
    EXPECT_TRUE(waitFor([&]() {
        return DeskWindowFrame(expl->winId(), &explFrame) && explFrame.x == 260 + frame.w;
    })) << "example at "
        << explFrame.x << "," << explFrame.y;

    // The editor keeps the focus, and typing still reaches it.
    EXPECT_EQ(DeskFocusedWindow(), editorWindow);
    ASSERT_TRUE(DeskTypeText("c"));
    EXPECT_TRUE(DeskWaitForText(editor.pid(), "abc", 3, nullptr));
    EXPECT_EQ(DeskFocusedWindow(), editorWindow);
    EXPECT_TRUE(PWL_IsVisible());
}

// On X11 the server confirms a move after the call that made it: the
// panel's own moves are still no user moves, while a move made from outside
// (as a drag through a window manager would be) is reported.
TEST_F(PredWordViewDesktop, OnlyMovesFromOutsideAreReportedAsTheUsers) {
    static int userMoves;
    userMoves = 0;
    UILinkCalls calls{};
    calls.predWndMovedByUser = [] { return ++userMoves; };
    UIL_Install(&calls);
    PWL_BeginAddingWords();
    ASSERT_TRUE(PWL_AddGroupOfWords(TestWide(u"one\ttwo\tthree"), 9));
    ASSERT_TRUE(PWL_EndAddingWords());
    ASSERT_TRUE(PWL_SetVisible(1));
    QWidget *panel = PWV_GetPredPanel();
    DeskFrame frame;
    for (int x : {300, 500}) {
        ASSERT_TRUE(PWL_MoveTo(x, 220));
        EXPECT_TRUE(waitFor([&]() {
            return DeskWindowFrame(panel->winId(), &frame) && frame.x == x && frame.y == 220;
        })) << "panel at "
            << frame.x << "," << frame.y;
    }
    // The server reports moves in order: once the outside move's report
    // has arrived, the notices of the panel's own moves have too.
    XMoveWindow(DeskXDisplay(), panel->winId(), 640, 330);
    XFlush(DeskXDisplay());
    EXPECT_TRUE(waitFor([&]() { return userMoves > 0; }));
    EXPECT_EQ(userMoves, 1) << "the panel's own moves are not the user's";
    int x = 0, y = 0;
    ASSERT_TRUE(PWL_GetRect(&x, &y, nullptr, nullptr));
    EXPECT_EQ(x, 640);
    EXPECT_EQ(y, 330);
    UIL_Install(nullptr);
}

}  // namespace

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    // Listing the tests runs outside the desktop, where Qt could not start.
    std::unique_ptr<QApplication> app;
    // This process is no host application: keeping it off the
    // accessibility bus keeps the bus's traffic to the editor alone.
    qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
    if (DeskHasDisplay()) app.reset(new QApplication(argc, argv));
    return RUN_ALL_TESTS();
}
