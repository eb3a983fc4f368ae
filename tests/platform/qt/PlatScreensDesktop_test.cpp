// Tests of PlatScreens on the headless X11 desktop: the Xvfb screen and its
// visible frame, without and with a work area named on the root window, and
// a Qt window placed through the conversion landing where the X server
// says, at scale factor 1 and (in a child run of this program) at 2.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QWindow>
#include <memory>
#include <string>

#include "platform/qt/PlatScreens.h"
#include "tests/desktop/DeskHost.h"
#include "tests/desktop/DeskWait.h"

namespace {

// The screen of the desktop session.
constexpr int kScreenW = 1280;
constexpr int kScreenH = 800;

std::string describe(const PlatScreenRect &r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
           std::to_string(r.h);
}

bool waitFor(const std::function<bool()> &condition, double seconds = kDeskDeadlineSeconds) {
    return DeskWaitUntil(
        [&]() {
            QCoreApplication::processEvents();
            return condition();
        },
        seconds);
}

// The part of the screen a window manager's panels would leave free:
// 30 pixels at the top and the bottom.
constexpr PlatScreenRect kWorkArea = {0, 30, kScreenW, kScreenH - 60};

// Reserves everything outside kWorkArea as a window manager does, through
// the root window's _NET_WORKAREA (set with xprop).
bool reserveAroundWorkArea() {
    QProcess xprop;
    const QString area = QString("%1, %2, %3, %4")
                             .arg(kWorkArea.x)
                             .arg(kWorkArea.y)
                             .arg(kWorkArea.w)
                             .arg(kWorkArea.h);
    xprop.start("xprop", {"-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", area});
    return xprop.waitForFinished(int(kDeskDeadlineSeconds * 1000)) &&
           xprop.exitStatus() == QProcess::NormalExit && xprop.exitCode() == 0;
}

// The screen in desktop pixels, whatever Qt's scale factor, with `visible`
// as its visible frame.
void expectTheXvfbScreen(double scale, const PlatScreenRect &visible) {
    ASSERT_EQ(PlatScreens_GetCount(), 1);
    PlatScreenInfo info{};
    ASSERT_TRUE(PlatScreens_GetInfo(0, &info));
    EXPECT_EQ(describe(info.frame), describe({0, 0, kScreenW, kScreenH}));
    EXPECT_EQ(describe(info.visible), describe(visible));
    EXPECT_EQ(info.scale, scale);
    EXPECT_EQ(PlatScreens_GetMainIndex(), 0);
    EXPECT_EQ(PlatScreens_IndexAt(kScreenW - 1, kScreenH - 1), 0);
    EXPECT_EQ(PlatScreens_IndexAt(kScreenW + 1, 0), -1);
    EXPECT_EQ(PlatScreens_IndexNearest(kScreenW + 500, -500), 0);
}

// A window moved to the Qt point for (x, y) appears there on the X server,
// and its Qt position converts back to it.
void expectWindowLandsAt(int x, int y) {
    int qx = 0, qy = 0;
    ASSERT_TRUE(PlatScreens_ToQtPoint(x, y, &qx, &qy));
    QWindow window;
    window.setFlags(Qt::Tool | Qt::FramelessWindowHint);
    window.setGeometry(qx, qy, 120, 60);
    window.show();
    DeskFrame frame;
    EXPECT_TRUE(waitFor([&]() {
        return DeskWindowFrame(window.winId(), &frame) && frame.x == x && frame.y == y;
    })) << "window at "
        << frame.x << "," << frame.y << ", wanted " << x << "," << y;
    int backX = -1, backY = -1;
    ASSERT_TRUE(PlatScreens_FromQtPoint(window.x(), window.y(), &backX, &backY));
    EXPECT_EQ(backX, x);
    EXPECT_EQ(backY, y);
}

class PlatScreensDesktop : public testing::Test {
protected:
    void SetUp() override {
        if (!DeskHasDisplay()) GTEST_SKIP() << "no X display; ctest runs this in a desktop session";
    }
};

// Without a window manager nothing is reserved: the visible frame is the
// frame. Once the root window names a work area, the visible frame follows
// it.
TEST_F(PlatScreensDesktop, XvfbScreenAndWindowPlacement) {
    expectTheXvfbScreen(1.0, {0, 0, kScreenW, kScreenH});
    expectWindowLandsAt(321, 123);

    ASSERT_TRUE(reserveAroundWorkArea());
    PlatScreenInfo info{};
    EXPECT_TRUE(waitFor([&]() {
        return PlatScreens_GetInfo(0, &info) && describe(info.visible) == describe(kWorkArea);
    })) << describe(info.visible);
    expectTheXvfbScreen(1.0, kWorkArea);
}

// With Qt scaling by 2 the screen and its work area still read in desktop
// pixels and a window still lands at the desktop point. Qt takes its scale
// factor when the application starts, so this test runs itself again in a
// child with the factor set and checks there.
TEST_F(PlatScreensDesktop, ScaledQtStillPlacesInDesktopPixels) {
    if (qgetenv("QT_SCALE_FACTOR") == "2") {
        expectTheXvfbScreen(2.0, kWorkArea);
        expectWindowLandsAt(300, 200);
        return;
    }
    ASSERT_TRUE(reserveAroundWorkArea());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_SCALE_FACTOR", "2");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=PlatScreensDesktop.ScaledQtStillPlacesInDesktopPixels"});
    ASSERT_TRUE(
        waitFor([&]() { return child.state() == QProcess::NotRunning; }, 3 * kDeskDeadlineSeconds));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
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
