// Tests of PlatScreens on Qt's offscreen platform, set up with two screens
// side by side whose tops do not line up, the second at scale factor 2:
//
//   (0,0)
//   +------------------+ (1000,100)
//   | Left             +--------------+
//   | 1000 x 700       | Right        |
//   |                  | 800 x 600    |
//   +------------------+ desktop px,  |
//                      | scale 2      |
//                      +--------------+ (1800,700)
//
// Qt sees the right screen as 400 x 300 from (1000,100); the module reports
// it in desktop pixels.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <string>
#include <thread>

#include "platform/qt/PlatScreens.h"
#include "tests/support/TestChild.h"

namespace {

std::string describe(const PlatScreenRect &r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
           std::to_string(r.h);
}

TEST(PlatScreens, FramesVisibleFramesAndScalesInDesktopPixels) {
    ASSERT_EQ(PlatScreens_GetCount(), 2);
    struct {
        PlatScreenRect frame;
        double scale;
    } const expected[] = {
        {{0, 0, 1000, 700}, 1.0},
        {{1000, 100, 800, 600}, 2.0},
    };
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(i);
        PlatScreenInfo info{};
        ASSERT_TRUE(PlatScreens_GetInfo(i, &info));
        EXPECT_EQ(describe(info.frame), describe(expected[i].frame));
        // Nothing reserves space on the offscreen platform.
        EXPECT_EQ(describe(info.visible), describe(expected[i].frame));
        EXPECT_EQ(info.scale, expected[i].scale);
    }
    PlatScreenInfo info{};
    EXPECT_FALSE(PlatScreens_GetInfo(2, &info));
    EXPECT_FALSE(PlatScreens_GetInfo(-1, &info));
    EXPECT_FALSE(PlatScreens_GetInfo(0, nullptr));
    EXPECT_EQ(PlatScreens_GetMainIndex(), 0);
}

// Which screen holds a point, and which is nearest to one that none holds.
TEST(PlatScreens, ScreenAtAndNearestToAPoint) {
    struct {
        int x, y;
        int at;       // PlatScreens_IndexAt
        int nearest;  // PlatScreens_IndexNearest
    } const cases[] = {
        {0, 0, 0, 0},        {999, 699, 0, 0},
        {1000, 300, 1, 1},    // the right screen's first column, on the left one's far edge
        {1799, 699, 1, 1},    // the right screen's last pixel
        {1800, 700, 1, 1},    // its far corner, edges included
        {1000, 700, 0, 0},    // both far corners meet: the first screen
        {1000, 50, 0, 0},     // the left one's far edge, above the right screen
        {1500, 20, -1, 1},    // above the right screen: 80 from it, 500 from the left one
        {1010, 0, -1, 0},     // 10 from the left screen, 100 from the right one
        {-50, 300, -1, 0},    // left of everything
        {1500, 5000, -1, 1},  // far below the right screen
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(PlatScreens_IndexAt(c.x, c.y), c.at);
        EXPECT_EQ(PlatScreens_IndexNearest(c.x, c.y), c.nearest);
    }
}

// Desktop points and Qt's coordinates convert through the screen they lie
// on: unchanged on the left screen, halved from its top left on the right
// one.
TEST(PlatScreens, PointsConvertBetweenDesktopAndQt) {
    struct {
        int x, y;      // desktop
        int qx, qy;    // Qt
        bool inverse;  // converts back to the same desktop point
    } const cases[] = {
        {10, 20, 10, 20, true},       {999, 699, 999, 699, true},    {1000, 100, 1000, 100, true},
        {1400, 300, 1200, 200, true}, {1401, 301, 1200, 200, false},  // toward the top left
        {1798, 698, 1399, 399, true}, {2000, 300, 1500, 200, true},  // right of everything: through
                                                                     // the nearest screen
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        int qx = -1, qy = -1;
        ASSERT_TRUE(PlatScreens_ToQtPoint(c.x, c.y, &qx, &qy));
        EXPECT_EQ(qx, c.qx);
        EXPECT_EQ(qy, c.qy);
        int x = -1, y = -1;
        ASSERT_TRUE(PlatScreens_FromQtPoint(qx, qy, &x, &y));
        if (c.inverse) {
            EXPECT_EQ(x, c.x);
            EXPECT_EQ(y, c.y);
        }
    }
    int value = 0;
    EXPECT_FALSE(PlatScreens_ToQtPoint(0, 0, nullptr, &value));
    EXPECT_FALSE(PlatScreens_FromQtPoint(0, 0, &value, nullptr));
}

// Qt's screens belong to the application's thread; another thread sees none
// rather than touching them.
TEST(PlatScreens, OtherThreadsSeeNoScreens) {
    int count = -1, mainIndex = 0, at = 0, converted = 1;
    PlatScreenInfo info{};
    int infoResult = 1;
    std::thread other([&]() {
        count = PlatScreens_GetCount();
        mainIndex = PlatScreens_GetMainIndex();
        at = PlatScreens_IndexNearest(10, 10);
        infoResult = PlatScreens_GetInfo(0, &info);
        int qx, qy;
        converted = PlatScreens_ToQtPoint(10, 10, &qx, &qy);
    });
    other.join();
    EXPECT_EQ(count, 0);
    EXPECT_EQ(mainIndex, -1);
    EXPECT_EQ(at, -1);
    EXPECT_EQ(infoResult, 0);
    EXPECT_EQ(converted, 0);
}

}  // namespace

// The offscreen platform with the two screens above; Qt reads both settings
// when the application is made.
int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    TestTempFolder folder;
    const std::string config = folder.file("screens.json");
    if (!TestWriteFile(config,
                       R"({"screens": [)"
                       R"({"name": "Left", "x": 0, "y": 0, "width": 1000, "height": 700,)"
                       R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1},)"
                       R"({"name": "Right", "x": 1000, "y": 100, "width": 800, "height": 600,)"
                       R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")) {
        fprintf(stderr, "cannot write %s\n", config.c_str());
        return 1;
    }
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
    setenv("QT_SCREEN_SCALE_FACTORS", "Left=1;Right=2", 1);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
