// Tests of the toolbar window on Qt's offscreen platform: the agent's
// toolbar link, the TVXUI_ wrappers, the buttons' calls, placement, layout,
// lock mode, the application delegate and a drawn image.
#include "ui/widgets/ToolbarController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "controller/agent/PFAGTServices.h"
#include "controller/lockmode/KXR.h"
#include "ui/logic/HotKeyRegistration.h"
#include "ui/logic/UILink.h"
#include "ui/widgets/ButtonCell.h"
#include "ui/widgets/ExamMode.h"
#include "ui/widgets/Localizable.h"
#include "ui/widgets/TVXUI.h"

namespace {

// What the fake controller saw.
struct Calls {
    std::vector<std::string> log;  // "words 1", "launch", ...
    int agentInit = 1;
    int companionRunning = 0;
    int alerts = 0;
};
Calls g;

void note(const std::string &entry) { g.log.push_back(entry); }

class ToolbarTest : public testing::Test {
protected:
    void SetUp() override {
        g = Calls();
        UILinkCalls calls = {};
        calls.onWordsButtonPressed = [](int on) {
            note("words " + std::to_string(on));
            return 1;
        };
        calls.onTTSButtonPressed = [](int on) {
            note("speech " + std::to_string(on));
            return 1;
        };
        calls.onReadButtonPressed = [](int on) {
            note("read " + std::to_string(on));
            return 1;
        };
        calls.agentInit = []() {
            note("agent init");
            return g.agentInit;
        };
        calls.agentDeinit = []() { note("agent deinit"); };
        calls.testerInit = []() {
            note("tester");
            return 1;
        };
        calls.companionIsRunning = []() { return g.companionRunning; };
        calls.companionLaunch = []() {
            note("launch");
            return 1;
        };
        calls.companionShow = []() {
            note("show");
            return 1;
        };
        calls.companionHide = []() {
            note("hide");
            return 1;
        };
        calls.companionClear = []() {
            note("clear");
            return 1;
        };
        calls.companionQuit = []() {
            note("quit");
            return 1;
        };
        UIL_Install(&calls);
        ToolbarHooks hooks = {};
        hooks.alert = [](const QString &, const QStringList &) {
            ++g.alerts;
            return 0;
        };
        ToolbarController_SetHooks(&hooks);
        toolbar = std::make_unique<ToolbarController>();
    }
    void TearDown() override {
        toolbar.reset();
        KXR_SetLocked(0);
        KXR_BeginEditing();
        KXR_ClearAll();
        KXR_EndEditing();
        ToolbarController_SetHooks(nullptr);
        UIL_Install(nullptr);
    }
    static bool waitUntil(const std::function<bool()> &done) {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 5000) return false;
            QApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        return true;
    }
    std::unique_ptr<ToolbarController> toolbar;
};

TEST_F(ToolbarTest, AgentLinkLivesWithToolbar) {
    EXPECT_EQ(ToolbarController::current(), toolbar.get());
    EXPECT_EQ(PFAGT_IsToolbarValid(), 1);
    EXPECT_EQ(PFAGT_ToolbarShow(), 1);
    EXPECT_EQ(PFAGT_IsToolbarVisible(), 1);
    // No vocabulary: an empty name, the plain title.
    EXPECT_EQ(PFAGT_UpdateToolbarVocabNameInTitle(), 1);
    EXPECT_EQ(toolbar->windowTitle(), QStringLiteral("Tavix"));
    const unsigned short klass[] = {'C', 'l', 'a', 's', 's', 0};
    toolbar->setVocabNameInTitle(klass);
    EXPECT_EQ(toolbar->windowTitle(), QStringLiteral("Class - Tavix"));
    EXPECT_EQ(PFAGT_ClearToolbarVocabNameInTitle(), 1);
    EXPECT_EQ(toolbar->windowTitle(), QStringLiteral("Tavix"));
    EXPECT_EQ(PFAGT_ToolbarHide(), 1);
    EXPECT_EQ(PFAGT_IsToolbarVisible(), 0);

    // A second toolbar does not take over.
    {
        ToolbarController second;
        EXPECT_EQ(ToolbarController::current(), toolbar.get());
    }
    EXPECT_EQ(PFAGT_IsToolbarValid(), 1);
    toolbar.reset();
    EXPECT_EQ(ToolbarController::current(), nullptr);
    EXPECT_EQ(PFAGT_IsToolbarValid(), 0);
    EXPECT_EQ(PFAGT_ToolbarShow(), 0);
    EXPECT_EQ(TVXUI_CheckToolbarButton(1, 1), 0);
    EXPECT_EQ(TVXUI_SetButtonLabelVisible(1), 0);
    EXPECT_EQ(TVXUI_SetPasswordMode(1), 0);
}

// The command hot keys' registration labels the toolbar's own buttons,
// each with its command's text; the options button has no command. Once
// the toolbar is gone, nothing is labelled through it.
TEST_F(ToolbarTest, HotKeyRegistrationLabelsTheButtons) {
    for (int b = 0; b < kTBLButtonCount; ++b) toolbar->setButtonToolTip(b, "-");
    HKC_UnregisterAllHotKeys(1);
    const struct {
        int button;
        const char *key;
    } cases[] = {{kTBLOptions, nullptr},          {kTBLWords, "HotKeyLabel0"},
                 {kTBLSpeech, "HotKeyLabel1"},    {kTBLRead, "HotKeyLabel2"},
                 {kTBLDictation, "HotKeyLabel4"}, {kTBLCompanion, "HotKeyLabel7"},
                 {kTBLMyTopics, "HotKeyLabel3"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        EXPECT_EQ(toolbar->button(c.button)->toolTip().toStdString(),
                  c.key != nullptr ? Loc_Text(c.key).toStdString() : "-");
    }
    toolbar.reset();
    HKC_UnregisterAllHotKeys(1);
}

// The wrapper numbering reaches the right buttons; 4 and indexes outside
// the map are refused.
TEST_F(ToolbarTest, WrappersUseTheirNumbering) {
    struct {
        int wrapper, button;
    } const cases[] = {
        {1, kTBLWords}, {2, kTBLSpeech}, {5, kTBLRead}, {6, kTBLMyTopics}, {7, kTBLCompanion}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wrapper);
        EXPECT_EQ(TVXUI_CheckToolbarButton(c.wrapper, 1), 1);
        for (int b = 0; b < kTBLButtonCount; ++b)
            EXPECT_EQ(toolbar->getButtonState(b), b == c.button) << b;
        EXPECT_EQ(TVXUI_IsButtonChecked(c.wrapper), 1);
        EXPECT_EQ(TVXUI_CheckToolbarButton(c.wrapper, 0), 1);
        EXPECT_EQ(TVXUI_IsButtonChecked(c.wrapper), 0);
        EXPECT_EQ(TVXUI_EnableToolbarButton(c.wrapper, 0), 1);
        EXPECT_FALSE(toolbar->isButtonEnabled(c.button));
        EXPECT_EQ(TVXUI_IsButtonEnabled(c.wrapper), 0);
        // A disabled button keeps its state.
        EXPECT_EQ(TVXUI_CheckToolbarButton(c.wrapper, 1), 0);
        EXPECT_FALSE(toolbar->getButtonState(c.button));
        EXPECT_EQ(TVXUI_EnableToolbarButton(c.wrapper, 1), 1);
        EXPECT_EQ(TVXUI_IsButtonEnabled(c.wrapper), 1);
    }
    for (int refused : {0, 4, 8, -3}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(TVXUI_CheckToolbarButton(refused, 1), 0);
        EXPECT_EQ(TVXUI_EnableToolbarButton(refused, 0), 0);
        EXPECT_EQ(TVXUI_IsButtonEnabled(refused), 0);
        EXPECT_EQ(TVXUI_IsButtonChecked(refused), 0);
    }
    // The seven shown buttons; the separate companion button follows
    // whether the companion is installed (not here).
    for (int b = 0; b < kTBLCompanionSeparate; ++b) EXPECT_TRUE(toolbar->isButtonEnabled(b)) << b;
    EXPECT_FALSE(toolbar->isButtonEnabled(kTBLCompanionSeparate));
    EXPECT_EQ(TVXUI_SetUseAbbvex(), 1);
}

// Index 3 also presses the dictation button: it shows on for a moment,
// then the first-time reminder is shown once.
TEST_F(ToolbarTest, DictationIndexClicksDictationButton) {
    EXPECT_EQ(TVXUI_CheckToolbarButton(3, 1), 1);
    EXPECT_TRUE(toolbar->getButtonState(kTBLDictation));
    ASSERT_TRUE(waitUntil([&]() { return !toolbar->getButtonState(kTBLDictation); }));
    EXPECT_EQ(g.alerts, 1);
    toolbar->runDictation();
    ASSERT_TRUE(waitUntil([&]() { return !toolbar->getButtonState(kTBLDictation); }));
    EXPECT_EQ(g.alerts, 1);
}

// Buttons pressed by the user reach the controller.
TEST_F(ToolbarTest, ButtonsCallTheController) {
    toolbar->button(kTBLWords)->click();
    toolbar->button(kTBLWords)->click();
    toolbar->button(kTBLSpeech)->click();
    toolbar->button(kTBLRead)->click();
    const std::vector<std::string> expected = {"words 1", "words 0", "speech 1", "read 1"};
    EXPECT_EQ(g.log, expected);
}

TEST_F(ToolbarTest, CompanionAndMyTopicsExcludeEachOther) {
    // Not running: turning it on launches it.
    toolbar->button(kTBLCompanion)->click();
    EXPECT_EQ(g.log, std::vector<std::string>{"launch"});
    // My Topics on turns the companion button off and hides a running one.
    g.companionRunning = 1;
    g.log.clear();
    EXPECT_EQ(TVXUI_PopUpTopicList(), 1);
    EXPECT_TRUE(toolbar->getButtonState(kTBLMyTopics));
    EXPECT_FALSE(toolbar->getButtonState(kTBLCompanion));
    EXPECT_EQ(g.log, (std::vector<std::string>{"clear", "hide"}));
    // The companion on again: My Topics off, the running companion shown.
    g.log.clear();
    EXPECT_EQ(TVXUI_ToggleVarnel(), 1);
    EXPECT_TRUE(toolbar->getButtonState(kTBLCompanion));
    EXPECT_FALSE(toolbar->getButtonState(kTBLMyTopics));
    EXPECT_EQ(g.log, std::vector<std::string>{"show"});
    g.log.clear();
    EXPECT_EQ(TVXUI_ToggleVarnel(), 1);
    EXPECT_EQ(g.log, (std::vector<std::string>{"clear", "hide"}));
    // After a vocabulary load both are off.
    toolbar->button(kTBLCompanion)->click();
    toolbar->closeTopicPanels();
    EXPECT_FALSE(toolbar->getButtonState(kTBLCompanion));
    EXPECT_FALSE(toolbar->getButtonState(kTBLMyTopics));
}

TEST_F(ToolbarTest, PasswordModeLocksThreeButtons) {
    EXPECT_EQ(TVXUI_SetPasswordMode(1), 1);
    for (int b = 0; b < kTBLCompanionSeparate; ++b) {
        SCOPED_TRACE(b);
        const bool lockedOne = b == kTBLWords || b == kTBLSpeech || b == kTBLRead;
        EXPECT_EQ(toolbar->button(b)->isLocked(), lockedOne);
        EXPECT_EQ(toolbar->isButtonEnabled(b), !lockedOne);
        EXPECT_EQ(toolbar->button(b)->showsLockedImage(), lockedOne);
    }
    // A locked button cannot be switched by the controller.
    EXPECT_EQ(TVXUI_CheckToolbarButton(1, 1), 0);
    EXPECT_EQ(TVXUI_SetPasswordMode(0), 1);
    for (int b = 0; b < kTBLCompanionSeparate; ++b) EXPECT_TRUE(toolbar->isButtonEnabled(b)) << b;
    EXPECT_FALSE(toolbar->button(kTBLWords)->isLocked());
    EXPECT_EQ(TVXUI_CheckToolbarButton(1, 1), 1);
}

// Moves keep the whole window inside the 1280 x 800 screen; the recorded
// position is the window's top-left.
TEST_F(ToolbarTest, MovesAreClampedAndRecorded) {
    toolbar->showToolbar();
    const PlatScreenRect frame = toolbar->getFrame();
    ASSERT_GT(frame.w, 100);
    ASSERT_GT(frame.h, 20);
    struct {
        int x, top, outX, outTop;
    } const cases[] = {
        {100, 120, 100, 120},
        {-50, -50, 0, 0},
        {1270, 790, 1280 - frame.w, 800 - frame.h},  // partly below and right
        {600, 100000, 600, 800 - frame.h},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.top));
        toolbar->moveTo(c.x, c.top);
        int x = -1, top = -1;
        ASSERT_TRUE(toolbar->getPosition(&x, &top));
        EXPECT_EQ(x, c.outX);
        EXPECT_EQ(top, c.outTop);
        EXPECT_EQ(toolbar->lastKnownFrame().x, c.outX);
        EXPECT_EQ(PFAGT_RecordToolbarPos(), 1);
        int recordedX = -1, recordedY = -1;
        ASSERT_EQ(PFAGT_GetRecordedToolbarPos(&recordedX, &recordedY), 1);
        EXPECT_EQ(recordedX, c.outX);
        EXPECT_EQ(recordedY, c.outTop);
    }
}

// Left outside every screen (as after a screen was removed or its
// resolution dropped), the toolbar comes back inside the main screen; one
// that is inside stays where it is.
TEST_F(ToolbarTest, KeptOnScreenWhenTheScreensChange) {
    toolbar->showToolbar();
    toolbar->moveTo(200, 150);
    toolbar->keepOnScreen();
    int x = -1, top = -1;
    ASSERT_TRUE(toolbar->getPosition(&x, &top));
    EXPECT_EQ(x, 200);
    EXPECT_EQ(top, 150);
    toolbar->move(3000, 2000);  // where a removed screen was
    toolbar->keepOnScreen();
    ASSERT_TRUE(toolbar->getPosition(&x, &top));
    const PlatScreenRect frame = toolbar->getFrame();
    EXPECT_EQ(x, 1280 - frame.w);
    EXPECT_EQ(top, 800 - frame.h);
}

TEST_F(ToolbarTest, LabelsAndCompactLayout) {
    EXPECT_FALSE(toolbar->isCompact());
    EXPECT_EQ(toolbar->button(kTBLWords)->height(), 44);
    const int labelledWidth = toolbar->width();
    EXPECT_EQ(TVXUI_SetButtonLabelVisible(0), 1);
    EXPECT_TRUE(toolbar->isCompact());
    for (int b = 0; b < kTBLCompanionSeparate; ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(toolbar->button(b)->height(), 32);
        EXPECT_EQ(toolbar->button(b)->width(), toolbar->button(0)->width());
    }
    EXPECT_LT(toolbar->width(), labelledWidth);
    EXPECT_EQ(TVXUI_SetButtonLabelVisible(1), 1);
    EXPECT_EQ(toolbar->button(kTBLWords)->height(), 44);
}

// Every shown button carries the desktop theme's icon of its standard name
// (not a letter in a box), and is named and explained also in the compact
// toolbar, where the labels are hidden.
TEST_F(ToolbarTest, ButtonsShowThemeIconsAndAreNamed) {
    const struct {
        int button;
        const char *iconName;
    } cases[] = {
        {kTBLOptions, "open-menu"},
        {kTBLWords, "accessories-dictionary"},
        {kTBLSpeech, "audio-volume-high"},
        {kTBLRead, "media-playback-start"},
        {kTBLDictation, "audio-input-microphone"},
        {kTBLCompanion, "system-search"},
        {kTBLMyTopics, "user-bookmarks"},
    };
    const QString theme =
        QStandardPaths::locate(QStandardPaths::GenericDataLocation, "icons/Adwaita/index.theme");
    if (theme.isEmpty() || !QImageReader::supportedImageFormats().contains("svg"))
        GTEST_SKIP() << "the Adwaita icon theme or Qt's SVG plugins are not installed";
    // The theme the offscreen platform does not name, read from where it
    // is installed.
    if (QIcon::themeName().isEmpty()) {
        QIcon::setThemeSearchPaths(QIcon::themeSearchPaths()
                                   << QFileInfo(theme).absoluteDir().absolutePath() + "/..");
        QIcon::setThemeName("Adwaita");
    }
    const QSize size = toolbar->button(kTBLWords)->iconSize();
    for (const bool compact : {false, true}) {
        ASSERT_EQ(TVXUI_SetButtonLabelVisible(compact ? 0 : 1), 1);
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.iconName) + (compact ? " compact" : " labelled"));
            const QIcon themed =
                QIcon::fromTheme(QString::fromLatin1(c.iconName) + QLatin1String("-symbolic"));
            ASSERT_FALSE(themed.isNull());
            TVXButton *b = toolbar->button(c.button);
            const QImage shown = b->icon().pixmap(size).toImage().convertToFormat(
                QImage::Format_ARGB32_Premultiplied);
            const QImage expected =
                themed.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
            EXPECT_EQ(shown, expected);
            EXPECT_FALSE(b->accessibleName().isEmpty());
            EXPECT_EQ(b->accessibleName(), b->text());
            EXPECT_FALSE(b->toolTip().isEmpty());
        }
    }
}

// In lock mode without leave to hide it, the stripe sits on top and the
// window grows by its height; the options button follows feature 14 and
// the topic controls feature 2.
// A lock set with the exam dialog's OK shows on the toolbar at once.
TEST_F(ToolbarTest, ExamDialogLockShowsAtOnce) {
    const int key = 0x7D000000 | (int)(getpid() & 0xFFFFFF);
    ExamMode_MarkerRemove(key);
    ExamMode_SetMarkerKeyForTests(key);
    QTimer::singleShot(0, [] {
        QWidget *modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        modal->findChild<QLineEdit *>("hours")->setText("1");
        modal->findChild<QCheckBox *>("usageExamples")->setChecked(false);
        modal->findChild<QCheckBox *>("singleWords")->setChecked(false);
        modal->findChild<QPushButton *>("ok")->click();
    });
    ExamMode::show();
    EXPECT_TRUE(toolbar->hasLockStripe());
    EXPECT_FALSE(toolbar->isButtonEnabled(kTBLOptions));
    ExamMode_MarkerRemove(key);
    ExamMode_SetMarkerKeyForTests(0);
    KXR_SetLocked(0);
    toolbar->checkForLockMode();
}

TEST_F(ToolbarTest, LockModeStripeAndButtons) {
    const int height = toolbar->height();
    KXR_BeginEditing();
    KXR_SetAllowed(kKXRHideIndicator, 0);
    KXR_SetAllowed(kKXROptionsMenu, 0);
    KXR_SetAllowed(kKXRTopicWords, 0);
    KXR_EndEditing();
    KXR_SetLocked(1);
    g.log.clear();
    toolbar->checkForLockMode();
    EXPECT_TRUE(toolbar->hasLockStripe());
    EXPECT_EQ(toolbar->height(), height + toolbar->lockStripeHeight());
    EXPECT_FALSE(toolbar->isButtonEnabled(kTBLOptions));
    EXPECT_FALSE(toolbar->isButtonEnabled(kTBLCompanionSeparate));
    EXPECT_EQ(g.log, (std::vector<std::string>{"clear", "hide", "quit"}));

    KXR_SetLocked(0);
    toolbar->checkForLockMode();
    EXPECT_FALSE(toolbar->hasLockStripe());
    EXPECT_EQ(toolbar->height(), height);
    EXPECT_TRUE(toolbar->isButtonEnabled(kTBLOptions));
}

TEST_F(ToolbarTest, LaunchStartsAgentOrExits) {
    EXPECT_EQ(ToolbarController_ApplicationDidFinishLaunching(), 1);
    EXPECT_EQ(g.log, (std::vector<std::string>{"agent init", "tester", "launch"}));
    g.log.clear();
    g.agentInit = 0;
    EXPECT_EQ(ToolbarController_ApplicationDidFinishLaunching(), 0);
    EXPECT_EQ(g.log, std::vector<std::string>{"agent init"});
}

// Without a vocabulary there is nothing to save: the agent stops and the
// companion is told to quit.
TEST_F(ToolbarTest, QuitWithoutChangesStopsAgent) {
    EXPECT_EQ(ToolbarController_ShouldTerminate(), 1);
    EXPECT_EQ(g.log, (std::vector<std::string>{"agent deinit", "quit"}));
    EXPECT_EQ(g.alerts, 0);
}

TEST_F(ToolbarTest, OpenFileKeepsPathsThatFit) {
    std::vector<unsigned short> path(255, 'a');
    path.push_back(0);
    EXPECT_EQ(ToolbarController_OpenFile(path.data()), 1);
    EXPECT_EQ(std::u16string((const char16_t *)ToolbarController_GetOpenVocabPath()).size(), 255u);
    std::vector<unsigned short> longer(256, 'b');
    longer.push_back(0);
    EXPECT_EQ(ToolbarController_OpenFile(longer.data()), 0);
    // The kept path is not replaced by a cut one.
    EXPECT_EQ(ToolbarController_GetOpenVocabPath()[0], 'a');
    EXPECT_EQ(ToolbarController_OpenFile(nullptr), 0);
}

// The shown toolbar draws its buttons: many colours, and the "on" colour
// where a button is on. The image goes to the test's build folder.
TEST_F(ToolbarTest, DrawsWhenShown) {
    toolbar->showToolbar();
    toolbar->moveTo(50, 100);
    TVXUI_CheckToolbarButton(1, 1);
    QApplication::processEvents();
    const QImage image = toolbar->grab().toImage();
    ASSERT_FALSE(image.isNull());
    std::set<QRgb> colours;
    int onPixels = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            colours.insert(image.pixel(x, y));
            if (QColor(image.pixel(x, y)) == ButtonCell_OnColor()) ++onPixels;
        }
    EXPECT_GT(colours.size(), 10u);
    EXPECT_GT(onPixels, 100);
    if (const char *tmp = getenv("TAVIX_TEST_TMP"))
        image.save(QString::fromUtf8(tmp) + QStringLiteral("/toolbar.png"));
}

}  // namespace
