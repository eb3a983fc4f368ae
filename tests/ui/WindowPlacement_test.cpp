// The placement of the program's panels: a frame is moved the least that
// puts it inside the screen's visible area, and cut to it when larger.
#include "ui/widgets/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

struct FitCase {
    const char *name;
    QRect frame, area, fitted;
};

const FitCase kFitCases[] = {
    {"inside stays", {100, 100, 300, 200}, {0, 0, 1280, 800}, {100, 100, 300, 200}},
    {"below the bottom moves up", {250, 747, 372, 530}, {0, 0, 1280, 800}, {250, 270, 372, 530}},
    {"past the right moves left", {1100, 10, 372, 530}, {0, 0, 1280, 800}, {908, 10, 372, 530}},
    {"above and left move in", {-40, -5, 100, 100}, {0, 0, 1280, 800}, {0, 0, 100, 100}},
    {"area with a panel at the top", {10, 0, 100, 100}, {0, 30, 1280, 770}, {10, 30, 100, 100}},
    {"area on a second screen",
     {3000, 900, 400, 400},
     {1280, 0, 1920, 1080},
     {2800, 680, 400, 400}},
    {"taller than the area is cut", {0, 100, 300, 900}, {0, 0, 1280, 800}, {0, 0, 300, 800}},
    {"no area leaves it", {-40, 900, 100, 100}, {}, {-40, 900, 100, 100}},
};

TEST(WindowPlacement, FitIntoArea) {
    for (const FitCase &c : kFitCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.fitted, WP_FitIntoArea(c.frame, c.area));
    }
}

// A window asked for below the bottom right corner of the screen is placed
// wholly inside its visible area.
TEST(WindowPlacement, PlacedWindowLiesInsideTheVisibleArea) {
    QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(nullptr, screen);
    const QRect area = screen->availableGeometry();
    QWidget window;
    window.resize(300, 200);
    window.show();
    WP_PlaceWindow(&window, QPoint(area.right() - 50, area.bottom() - 20));
    EXPECT_TRUE(area.contains(window.frameGeometry()))
        << window.frameGeometry().x() << "," << window.frameGeometry().y() << " in " << area.width()
        << "x" << area.height();
    EXPECT_EQ(QSize(300, 200), window.size());

    // Larger than the screen: made smaller to fit.
    window.resize(area.width() + 200, 200);
    WP_PlaceWindow(&window, area.topLeft());
    EXPECT_TRUE(area.contains(window.frameGeometry()));
}

}  // namespace
