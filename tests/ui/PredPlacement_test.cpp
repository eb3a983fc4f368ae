// Tests of the prediction panels' placement arithmetic, on two screens in
// desktop pixels (y downward):
//
//   (0,0)                    (1000,100)
//   +--- 30 reserved -----+
//   | Main                +--------------+
//   | visible from y 30   | Second       |
//   | 1000 x 700          | 800 x 600    |
//   +---------------------+              |
//                         +--------------+ (1800,700)
//
// Average character 8 x 20.
#include <gtest/gtest.h>

#include <string>

#include "ui/logic/PredPlacement.h"

namespace {

// Each entry holds the full frame, then its visible part; the two differ only on screen 0, by the
// 30 pixels at its top. The order matters too, since the first screen wins on the shared edge x =
// 1000.
const PPLScreen kScreens[] = {
    {{0, 0, 1000, 700}, {0, 30, 1000, 670}},
    {{1000, 100, 800, 600}, {1000, 100, 800, 600}},
};
const int kAvgW = 8, kAvgH = 20;

std::string point(int x, int y) { return std::to_string(x) + "," + std::to_string(y); }

// Edges may coincide: a panel at x 800 with width 200 ends at 1000 and still counts as inside
// screen 0, so a panel pushed flush against an edge passes.
bool inside(const PPLRect &outer, int x, int y, int w, int h) {
    return x >= outer.x && y >= outer.y && x + w <= outer.x + outer.w && y + h <= outer.y + outer.h;
}

// Below the line means caretBottom + kAvgH, 300 + 20 = 320. If the panel would then run past the
// frame's bottom, its own bottom goes 2 kAvgH over the caret: 650 - 40 - 120 = 490. A panel 600
// high fits neither way, so it stands one kAvgW beside the caret, at 400 + 8 = 408 or 900 - 8 -
// 200 = 692, with y pulled up to 700 - 600 = 100.
TEST(PredPlacement, CaretNearEveryEdgeAndOnTheSecondScreen) {
    struct {
        const char *name;
        int caretX, caretBottom;
        int w, h;
        const char *expected;
        int screen;  // whose visible frame must hold the panel; -1: need not
    } const cases[] = {
        {"middle: below the line", 400, 300, 200, 120, "400,320", 0},
        {"near the bottom: above, bottom 2 avgH over the caret", 400, 650, 200, 120, "400,490", 0},
        {"near the right edge: pulled left", 950, 300, 200, 120, "800,320", 0},
        {"at the left edge", 0, 300, 200, 120, "0,320", 0},
        {"just below the reserved strip", 400, 35, 200, 120, "400,55", 0},
        {"in the reserved strip", 400, 10, 200, 120, "400,30", 0},
        {"bottom right corner", 990, 690, 200, 120, "800,530", 0},
        {"second screen, near its bottom", 1500, 650, 200, 120, "1500,490", 1},
        {"second screen, right edge", 1790, 200, 200, 120, "1600,220", 1},
        {"second screen, top edge", 1200, 100, 200, 120, "1200,120", 1},
        {"too tall for above and below: right of the caret", 400, 300, 200, 600, "408,100", 0},
        {"too tall, near the right edge: left of the caret", 900, 300, 200, 600, "692,100", 0},
        {"wider than the frame: last resort at its left edge", 400, 300, 1200, 100, "0,320", -1},
    };
    // Only the size changes per case. The position 300,300 shows in no expected result, because a
    // known caret decides the place.
    const PPLRect panel0 = {300, 300, 0, 0};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PPLRect panel = panel0;
        panel.w = c.w;
        panel.h = c.h;
        int x = -1, y = -1;
        ASSERT_TRUE(PPL_TopLeftForCaret(kScreens, 2, 1, c.caretX, c.caretBottom, panel, kAvgW,
                                        kAvgH, &x, &y));
        EXPECT_EQ(point(x, y), c.expected);
        // A panel 1200 wide cannot fit in 1000, so its case carries -1 and skips this check.
        if (c.screen >= 0) EXPECT_TRUE(inside(kScreens[c.screen].visible, x, y, c.w, c.h));
    }
}

// Without a usable caret the panel's own rectangle is moved just far enough to be visible: x -50
// becomes 0, and y 650 becomes 700 - 120 = 580.
TEST(PredPlacement, WithoutACaretThePanelStaysOnScreen) {
    const PPLRect panel = {-50, 650, 200, 120};
    int x, y;
    ASSERT_TRUE(PPL_TopLeftForCaret(kScreens, 2, 0, 400, 300, panel, kAvgW, kAvgH, &x, &y));
    EXPECT_EQ(point(x, y), "0,580") << "no caret known yet";
    ASSERT_TRUE(PPL_TopLeftForCaret(kScreens, 2, 1, -500, -500, panel, kAvgW, kAvgH, &x, &y));
    EXPECT_EQ(point(x, y), "0,580") << "a caret on no screen";
    // Having no screens is a failure, and so is a negative panel size below.
    EXPECT_FALSE(PPL_TopLeftForCaret(kScreens, 0, 1, 400, 300, panel, kAvgW, kAvgH, &x, &y));
    const PPLRect negative = {0, 0, -1, 10};
    EXPECT_FALSE(PPL_TopLeftForCaret(kScreens, 2, 1, 400, 300, negative, kAvgW, kAvgH, &x, &y));
}

// The far limits are the frame's edges minus the 200 x 120 panel: on the first screen x is at most
// 1000 - 200 = 800 and y at most 700 - 120 = 580.
TEST(PredPlacement, AnchorIsPushedInsideTheVisibleFrame) {
    struct {
        int x, y;
        const char *expected;
    } const cases[] = {
        {500, 300, "500,300"},    // inside: stays
        {-100, -100, "0,30"},     // dragged off the top left
        {950, 650, "800,580"},    // off the bottom right
        {1700, 50, "1600,100"},   // on no screen: the nearest, the second
        {1790, 690, "1600,580"},  // second screen's corner
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        int x, y;
        ASSERT_TRUE(PPL_TopLeftForAnchor(kScreens, 2, c.x, c.y, 200, 120, &x, &y));
        EXPECT_EQ(point(x, y), c.expected);
    }
}

// The last argument decides about a point on no screen: 0 gives -1, 1 gives the nearest screen.
// Point 10,10 lies in the reserved strip and still belongs to screen 0, so the full frame counts
// here, not the visible one.
TEST(PredPlacement, ScreenAtAPoint) {
    EXPECT_EQ(PPL_ScreenAt(kScreens, 2, 10, 10, 0), 0);
    EXPECT_EQ(PPL_ScreenAt(kScreens, 2, 1500, 400, 0), 1);
    EXPECT_EQ(PPL_ScreenAt(kScreens, 2, 1000, 400, 0), 0) << "edges included, the first wins";
    EXPECT_EQ(PPL_ScreenAt(kScreens, 2, 1500, 50, 0), -1);
    EXPECT_EQ(PPL_ScreenAt(kScreens, 2, 1500, 50, 1), 1);
    EXPECT_EQ(PPL_ScreenAt(kScreens, 0, 10, 10, 1), -1);
}

// A vertical panel's neighbour has its top at frame.y + rowY, 200 + 24, and stands at 100 + 146 =
// 246 or, on the left, at 800 - 300 = 500. A horizontal panel's neighbour starts at the marker,
// 100 + 117 = 217, or ends there when the right edge is too near: 817 - 300 = 517.
TEST(PredPlacement, AttachedPanelBesideTheHilitedRow) {
    const PPLRect vf = kScreens[0].visible;
    struct {
        const char *name;
        PPLRect frame;
        int horizontal, refX, rowY, aw, ah;
        const char *expected;
        // 0 when no place on screen was found. The point is written even then, so -250 and -380
        // are compared as well.
        int shown;
    } const cases[] = {
        {"vertical: right of the panel, tops lined up",
         {100, 200, 146, 120},
         0,
         0,
         24,
         300,
         60,
         "246,224",
         1},
        {"vertical near the right edge: left of it",
         {800, 200, 146, 120},
         0,
         0,
         24,
         300,
         60,
         "500,224",
         1},
        {"vertical, no room on either side", {50, 200, 900, 120}, 0, 0, 24, 300, 60, "-250,224", 0},
        {"horizontal: below, at the marker", {100, 200, 258, 24}, 1, 117, 0, 300, 60, "217,224", 1},
        {"horizontal near the bottom: above",
         {100, 600, 258, 24},
         1,
         117,
         0,
         300,
         60,
         "217,540",
         1},
        {"horizontal near the right edge: moved left",
         {700, 200, 258, 24},
         1,
         117,
         0,
         300,
         60,
         "517,224",
         1},
        {"horizontal, bottom above the frame's top",
         {100, 20, 258, 24},
         1,
         117,
         0,
         300,
         400,
         "217,-380",
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        int x, y;
        EXPECT_EQ(PPL_AttachedTopLeft(c.frame, c.frame.x, c.frame.y, vf, c.horizontal, c.refX,
                                      c.rowY, c.aw, c.ah, &x, &y),
                  c.shown);
        EXPECT_EQ(point(x, y), c.expected);
    }
}

}  // namespace
