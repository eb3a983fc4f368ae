// Tests of the main menu: validation, lock mode, the NoUpdate preference and
// the dispatch of commands.
#include "ui/widgets/MainMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QScreen>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "controller/lockmode/KXR.h"
#include "platform/PlatFolders.h"
#include "tests/support/TestChild.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/ButtonCell.h"
#include "ui/widgets/ToolbarController.h"

namespace {

// Checks the main menu from its plain rules up to live widgets. The enabling functions run first
// on a context struct alone, and the NoUpdate preference is read from a file rewritten for each
// case. The fixture tests then drive menus whose state comes from KXR and from the calls given to
// UIL_Install, and whose commands are recorded in g_commands. All of these are shared by the whole
// process, so the fixture sets and resets them around each test. After a change of lock mode,
// checkForLockMode has to run before the menus show it.
TEST(MainMenu, CommandAndMenuValidation) {
    struct {
        const char *name;
        // The three numbers are, in order, whether a PDF reader is installed, the NoUpdate
        // preference with -1 for not set, and whether the options menu is allowed.
        MMContext context;
        int openPdf, checkForUpdates, myWords, fileMenu, optionsMenu, appMenu, helpMenu;
    } const cases[] = {
        {"everything allowed", {1, 0, 1}, 1, 1, 1, 1, 1, 1, 1},
        {"no PDF reader", {0, 0, 1}, 0, 1, 1, 1, 1, 1, 1},
        {"NoUpdate true", {1, 1, 1}, 1, 0, 1, 1, 1, 1, 1},
        {"NoUpdate not set", {1, -1, 1}, 1, 1, 1, 1, 1, 1, 1},
        {"options locked", {1, 0, 0}, 1, 1, 1, 0, 0, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The locked case disables the File and Options menus but leaves Open PDF enabled,
        // although it belongs to File: the lock acts on menus, not on their commands.
        EXPECT_EQ(MM_IsCommandEnabled(kMMOpenPDF, c.context), c.openPdf);
        EXPECT_EQ(MM_IsCommandEnabled(kMMCheckForUpdates, c.context), c.checkForUpdates);
        EXPECT_EQ(MM_IsCommandEnabled(kMMMyWords, c.context), c.myWords);
        EXPECT_EQ(MM_IsMenuEnabled(kMMMenuFile, c.context), c.fileMenu);
        EXPECT_EQ(MM_IsMenuEnabled(kMMMenuOptions, c.context), c.optionsMenu);
        EXPECT_EQ(MM_IsMenuEnabled(kMMMenuApp, c.context), c.appMenu);
        EXPECT_EQ(MM_IsMenuEnabled(kMMMenuHelp, c.context), c.helpMenu);
    }
    const MMContext any = {1, 0, 1};
    // Valid indexes run from 0 to the count minus one. Values just outside count as disabled, and
    // a command past the end belongs to menu -1.
    EXPECT_EQ(MM_IsCommandEnabled(-1, any), 0);
    EXPECT_EQ(MM_IsCommandEnabled(kMMCommandCount, any), 0);
    EXPECT_EQ(MM_IsMenuEnabled(kMMMenuCount, any), 0);
    EXPECT_EQ(MM_MenuOfCommand(kMMOpenPDF), kMMMenuFile);
    EXPECT_EQ(MM_MenuOfCommand(kMMAbbvex), kMMMenuOptions);
    EXPECT_EQ(MM_MenuOfCommand(kMMCommandCount), -1);
}

// The machine-wide file an administrator writes.
std::string machinePrefsFile() {
    char folder[1024];
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns a string.
    EXPECT_EQ(PlatFolders_Get(kPlatFolderMachineConfig, folder, sizeof folder), 0);
    const std::string dir = std::string(folder) + "/tavix";
    QDir().mkpath(QString::fromStdString(dir));
    return dir + "/Tavix.conf";
}

// The result has three states. True in either case and 1 give 1, false and no give 0, and a
// missing file, a missing key or any other value here gives -1, so that a mistyped value is not
// taken for a decision.
TEST(MainMenu, NoUpdatePreference) {
    const std::string file = machinePrefsFile();
    struct {
        const char *content;  // null: no file
        int value;
    } const cases[] = {
        {nullptr, -1},
        {"NoUpdate = true\n", 1},
        {"NoUpdate = TRUE\n", 1},
        {"NoUpdate = 1\n", 1},
        {"NoUpdate = false\n", 0},
        {"NoUpdate = no\n", 0},
        {"NoUpdate = maybe\n", -1},
        {"NoUpdate = 2\n", -1},
        {"Other = true\n", -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.content != nullptr ? c.content : "(none)");
        // Removed before every case, so that the null case really finds no file. The result is
        // ignored because the file may not be there.
        std::remove(file.c_str());
        if (c.content != nullptr) {
            ASSERT_TRUE(TestWriteFile(file, c.content));
        }
        EXPECT_EQ(MM_ReadNoUpdate(), c.value);
    }
    std::remove(file.c_str());
}

// Globals rather than fixture members, because the lambdas that use them capture nothing.
int g_pdfInstalled = 0;
std::vector<int> g_commands;

class MainMenuTest : public testing::Test {
protected:
    void SetUp() override {
        g_pdfInstalled = 0;
        g_commands.clear();
        UILinkCalls calls = {};
        calls.pdfViewerIsInstalled = []() { return g_pdfInstalled; };
        UIL_Install(&calls);
        MainMenu_SetCommandHook([](int command) { g_commands.push_back(command); });
    }
    // Unlocks and clears the allowed flags, with ClearAll inside an editing pair like the other
    // changes to them. A menu made in a test body is already destroyed by now, and this also runs
    // when an ASSERT ended the test early.
    void TearDown() override {
        KXR_SetLocked(0);
        KXR_BeginEditing();
        KXR_ClearAll();
        KXR_EndEditing();
        MainMenu_SetCommandHook(nullptr);
        UIL_Install(nullptr);
    }
};

// The menus validate each time they open and follow the lock mode.
TEST_F(MainMenuTest, ItemsFollowReaderAndLockMode) {
    MainMenuController menu;
    EXPECT_EQ(MainMenuController::currentInstance(), &menu);
    EXPECT_FALSE(menu.action(kMMOpenPDF)->isEnabled());
    g_pdfInstalled = 1;
    // Emitted by hand in place of opening the menu. The validation asks for the reader again, so
    // the item follows the flag changed after construction.
    emit menu.menu(kMMMenuFile)->aboutToShow();
    EXPECT_TRUE(menu.action(kMMOpenPDF)->isEnabled());
    EXPECT_TRUE(menu.menu(kMMMenuFile)->menuAction()->isEnabled());

    KXR_BeginEditing();
    KXR_SetAllowed(kKXROptionsMenu, 0);
    KXR_EndEditing();
    KXR_SetLocked(1);
    // Applies the lock without any menu being opened. Only the options menu was disallowed, yet
    // File is disabled with it.
    menu.checkForLockMode();
    EXPECT_FALSE(menu.menu(kMMMenuFile)->menuAction()->isEnabled());
    EXPECT_FALSE(menu.menu(kMMMenuOptions)->menuAction()->isEnabled());
    EXPECT_TRUE(menu.menu(kMMMenuApp)->menuAction()->isEnabled());
    EXPECT_TRUE(menu.menu(kMMMenuHelp)->menuAction()->isEnabled());

    // The options flag is still 0 here, so the menus come back because of the unlocking alone: the
    // flags count only while locked.
    KXR_SetLocked(0);
    menu.checkForLockMode();
    EXPECT_TRUE(menu.menu(kMMMenuFile)->menuAction()->isEnabled());
    EXPECT_TRUE(menu.menu(kMMMenuOptions)->menuAction()->isEnabled());
}

// Items of later windows go to the hook; every item has a localised title.
TEST_F(MainMenuTest, LaterCommandsReachHook) {
    MainMenuController menu;
    // trigger() does nothing on a disabled action, so each of these must also be enabled to reach
    // the hook. The comparison below checks the order too.
    for (int c : {kMMAbout, kMMPreferences, kMMNewUser, kMMOpenUser, kMMSaveUser, kMMMyWords,
                  kMMHotKeys, kMMEULA, kMMHelp, kMMCheckForUpdates, kMMLockMode})
        menu.action(c)->trigger();
    const std::vector<int> expected = {kMMAbout,    kMMPreferences,     kMMNewUser, kMMOpenUser,
                                       kMMSaveUser, kMMMyWords,         kMMHotKeys, kMMEULA,
                                       kMMHelp,     kMMCheckForUpdates, kMMLockMode};
    EXPECT_EQ(g_commands, expected);
    for (int c = 0; c < kMMCommandCount; ++c) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(menu.action(c)->text().isEmpty());
        // A key missing from the table comes back as its own text, so a title starting with
        // "Menu_" would be an untranslated key.
        EXPECT_FALSE(menu.action(c)->text().startsWith(QStringLiteral("Menu_")));
    }
    // Without a hook nothing happens.
    MainMenu_SetCommandHook(nullptr);
    menu.action(kMMAbout)->trigger();
    EXPECT_EQ(g_commands.size(), expected.size());
}

// The menu makes the toolbar near the main screen's top-left and owns it.
TEST_F(MainMenuTest, MakesToolbar) {
    // Held by pointer so that the menu can be destroyed in mid-test, to show that the toolbar goes
    // with it and current() no longer returns it.
    auto menu = std::make_unique<MainMenuController>();
    ToolbarController *toolbar = menu->createToolbar();
    ASSERT_NE(toolbar, nullptr);
    // A second call must return the existing toolbar, not make another.
    EXPECT_EQ(menu->createToolbar(), toolbar);
    EXPECT_EQ(ToolbarController::current(), toolbar);
    EXPECT_FALSE(toolbar->isCompact());
    int x = 0, top = 0;
    ASSERT_TRUE(toolbar->getPosition(&x, &top));
    EXPECT_EQ(x, 50);
    EXPECT_EQ(top, 100);
    menu.reset();
    EXPECT_EQ(ToolbarController::current(), nullptr);
}

// A context-menu request on the toolbar (a right click on it or on one of
// its buttons) opens the main menu there; the toolbar's lock-mode check
// reaches the menu's.
TEST_F(MainMenuTest, ToolbarContextMenuIsTheMainMenu) {
    MainMenuController menu;
    ToolbarController *toolbar = menu.createToolbar();
    toolbar->showToolbar();
    QWidget *target = toolbar->button(kTBLSpeech);
    ASSERT_NE(target, nullptr);
    const QPoint local(2, 2);
    QContextMenuEvent request(QContextMenuEvent::Mouse, local, target->mapToGlobal(local));
    // sendEvent returns only once the request has been handled, so the menu is up without running
    // the event loop. The handler must not wait for a choice, or the test would hang here.
    QApplication::sendEvent(target, &request);
    EXPECT_TRUE(menu.rootMenu()->isVisible());
    // The whole frame has to fit the usable screen area, not just the corner where the menu opens.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(
        menu.rootMenu()->frameGeometry()));
    menu.rootMenu()->hide();

    KXR_BeginEditing();
    KXR_SetAllowed(kKXROptionsMenu, 0);
    KXR_EndEditing();
    KXR_SetLocked(1);
    toolbar->checkForLockMode();
    EXPECT_FALSE(menu.menu(kMMMenuFile)->menuAction()->isEnabled());
    EXPECT_FALSE(menu.menu(kMMMenuOptions)->menuAction()->isEnabled());
    KXR_SetLocked(0);
    toolbar->checkForLockMode();
    EXPECT_TRUE(menu.menu(kMMMenuFile)->menuAction()->isEnabled());
}

// A count rather than a flag, so that a repeated call would show as well.
int g_deinits = 0;

// Quit asks to terminate only after the menu has had time to close.
TEST_F(MainMenuTest, QuitIsDelayed) {
    g_deinits = 0;
    UILinkCalls calls = {};
    calls.agentDeinit = []() { ++g_deinits; };
    // Replaces the calls made in SetUp, so that quitting only raises the counter. TearDown
    // uninstalls them.
    UIL_Install(&calls);
    MainMenu_Perform(kMMQuit);
    // One pass over the pending events must not be enough to quit.
    QApplication::processEvents();
    EXPECT_EQ(g_deinits, 0);
    QElapsedTimer timer;
    timer.start();
    // The limit of 5000 ms turns a quit that never comes into a failed check instead of an endless
    // loop.
    while (g_deinits == 0 && timer.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(g_deinits, 1);
    // The timer started after the command was given, so it reads slightly less than the real
    // delay; the delay has to stay clearly above 150 ms.
    EXPECT_GE(timer.elapsed(), 150);
}

}  // namespace
