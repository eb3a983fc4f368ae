// Tests of the button cells: lock rules, the dark variants and the button
// widget's choice of image.
#include "ui/widgets/ButtonCell.h"

#include <gtest/gtest.h>

#include <QPalette>
#include <string>

namespace {

TEST(ButtonCell, LockAndEnableSequences) {
    // Steps: L lock, U unlock, E enable, D disable. Expected state after all.
    struct {
        const char *steps;
        bool enabled, locked;
    } const cases[] = {
        {"", true, false},    {"L", false, true},  {"LU", true, false},
        {"LE", true, false},   // enabling again unlocks
        {"LD", false, false},  // disabling for another reason ends the lock too
        {"D", false, false},  {"DL", false, true}, {"DLE", true, false},
        {"LL", false, true},  {"DU", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.steps);
        ButtonCellState state;
        for (const char *p = c.steps; *p != 0; ++p) {
            if (*p == 'L') ButtonCell_SetLocked(&state, true);
            if (*p == 'U') ButtonCell_SetLocked(&state, false);
            if (*p == 'E') ButtonCell_SetEnabled(&state, true);
            if (*p == 'D') ButtonCell_SetEnabled(&state, false);
        }
        EXPECT_EQ(state.enabled, c.enabled);
        EXPECT_EQ(state.locked, c.locked);
        // A locked cell is never enabled.
        EXPECT_FALSE(state.locked && state.enabled);
        EXPECT_EQ(ButtonCell_ShowsLockedImage(state, true), c.locked);
        EXPECT_FALSE(ButtonCell_ShowsLockedImage(state, false));
    }
}

TEST(ButtonCell, DarkImageBrightensColoursAndKeepsAlpha) {
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 255));
    image.setPixel(1, 0, qRgba(100, 200, 250, 255));
    image.setPixel(2, 0, qRgba(10, 20, 30, 128));
    image.setPixel(3, 0, qRgba(0, 0, 0, 0));
    const QImage dark = ButtonCell_MakeDarkImage(image);
    ASSERT_EQ(dark.size(), image.size());
    struct {
        int x;
        QRgb expected;
    } const cases[] = {
        {0, qRgba(77, 77, 77, 255)},
        {1, qRgba(177, 255, 255, 255)},  // clamped at the top
        {2, qRgba(87, 97, 107, 128)},    // the colour shifts, not the coverage
        {3, qRgba(77, 77, 77, 0)},       // transparent stays transparent
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.x);
        const QRgb p = dark.convertToFormat(QImage::Format_ARGB32).pixel(c.x, 0);
        EXPECT_EQ(qAlpha(p), qAlpha(c.expected));
        if (qAlpha(c.expected) != 0) {
            EXPECT_EQ(qRed(p), qRed(c.expected));
            EXPECT_EQ(qGreen(p), qGreen(c.expected));
            EXPECT_EQ(qBlue(p), qBlue(c.expected));
        }
    }
    EXPECT_TRUE(ButtonCell_MakeDarkImage(QImage()).isNull());
}

TEST(ButtonCell, OnColour) { EXPECT_EQ(ButtonCell_OnColor(), QColor(178, 216, 254, 255)); }

QImage solid(QColor colour) {
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

QPalette paletteWithWindow(QColor colour) {
    QPalette palette;
    palette.setColor(QPalette::Window, colour);
    return palette;
}

// The button shows its padlock while locked, the nib image otherwise, and
// the dark variants on a dark palette; switching back restores the image.
TEST(ButtonCell, ButtonChoosesImageForStateAndAppearance) {
    TVXButton button;
    button.setCellImage(solid(Qt::blue));
    button.setLockedImage(solid(Qt::red));
    button.setPalette(paletteWithWindow(Qt::white));
    button.switchImageForAppearance();
    EXPECT_FALSE(button.showsDarkImage());
    EXPECT_FALSE(button.showsLockedImage());

    button.setLocked(true);
    EXPECT_FALSE(button.isEnabled());
    EXPECT_TRUE(button.showsLockedImage());

    button.setPalette(paletteWithWindow(QColor(30, 30, 30)));
    button.switchImageForAppearance();
    EXPECT_TRUE(button.showsDarkImage());
    EXPECT_TRUE(button.showsLockedImage());

    button.setCellEnabled(true);
    EXPECT_TRUE(button.isEnabled());
    EXPECT_FALSE(button.isLocked());
    EXPECT_FALSE(button.showsLockedImage());
    EXPECT_TRUE(button.showsDarkImage());
    // The icon is the dark variant of the blue image.
    const QImage shown = button.icon().pixmap(8, 8).toImage();
    EXPECT_EQ(QColor(shown.pixel(4, 4)), QColor(77, 77, 255));

    button.setPalette(paletteWithWindow(Qt::white));
    button.switchImageForAppearance();
    EXPECT_FALSE(button.showsDarkImage());
    EXPECT_EQ(QColor(button.icon().pixmap(8, 8).toImage().pixel(4, 4)), QColor(Qt::blue));

    // Without a locked image a locked button keeps its own image.
    TVXButton plain;
    plain.setCellImage(solid(Qt::green));
    plain.setLocked(true);
    EXPECT_FALSE(plain.isEnabled());
    EXPECT_FALSE(plain.showsLockedImage());
}

// A checked button is drawn on the "on" colour.
TEST(ButtonCell, CheckedButtonDrawsOnColour) {
    TVXButton button;
    button.setCellImage(solid(Qt::transparent));
    button.resize(40, 40);
    button.setChecked(true);
    const QImage on = button.grab().toImage();
    EXPECT_EQ(QColor(on.pixel(2, 20)), ButtonCell_OnColor());
    button.setChecked(false);
    const QImage off = button.grab().toImage();
    EXPECT_NE(QColor(off.pixel(2, 20)), ButtonCell_OnColor());
}

}  // namespace
