// Tests of the splash panel.
#include "ui/widgets/Splash.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QStringList>
#include <QWidget>
#include <string>

#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"

namespace {

// The splash panel on screen, or null.
QWidget *shownPanel() {
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowFlags() & Qt::SplashScreen) == Qt::SplashScreen) return w;
    return nullptr;
}

// The shipped resources hold no logo image: the panel still shows, with the
// program's name and a loading line drawn in it rather than a blank white
// panel.
TEST(Splash, WithoutLogoDrawsTheNameAndLoading) {
    ASSERT_EQ(Splash_Show(), 1);
    EXPECT_EQ(Splash_IsShowing(), 1);
    QWidget *panel = shownPanel();
    ASSERT_NE(panel, nullptr);
    QStringList texts;
    for (QLabel *label : panel->findChildren<QLabel *>())
        if (label->isVisible()) texts << label->text();
    EXPECT_TRUE(texts.contains(QString("Tavix"))) << texts.join("|").toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Loading\u2026")))
        << texts.join("|").toStdString();

    // Drawn: dark pixels where the logo would be and on the loading line.
    const QImage image = panel->grab().toImage();
    auto darkRows = [&](int top, int bottom) {
        int rows = 0;
        for (int y = top; y < bottom; ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (qGray(image.pixel(x, y)) < 128) {
                    ++rows;
                    break;
                }
            }
        }
        return rows;
    };
    ASSERT_EQ(image.height(), 415);
    EXPECT_GE(darkRows(115, 215), 20);  // the name, 64 pixels high
    EXPECT_GE(darkRows(235, 265), 5);   // "Loading…"
    Splash_Hide(1);
    EXPECT_EQ(Splash_IsShowing(), 0);
    EXPECT_EQ(shownPanel(), nullptr);
}

TEST(Splash, ShowsHidesReleases) {
    TestEnvironment env({"TAVIX_RESOURCES"});
    TestTempFolder resources;
    TestEnvironment::set("TAVIX_RESOURCES", resources.path().c_str());
    QImage logo(120, 80, QImage::Format_ARGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(QString::fromStdString(resources.file("logo.png"))));
    EXPECT_EQ(Splash_Show(), 1);
    EXPECT_EQ(Splash_IsShowing(), 1);
    Splash_Hide(0);
    EXPECT_EQ(Splash_IsShowing(), 0);
    // Shown again, the kept panel needs no logo.
    ASSERT_EQ(std::remove(resources.file("logo.png").c_str()), 0);
    EXPECT_EQ(Splash_Show(), 1);
    EXPECT_EQ(Splash_IsShowing(), 1);
    Splash_Hide(1);
    EXPECT_EQ(Splash_IsShowing(), 0);
    Splash_Hide(1);  // harmless without a panel
}

}  // namespace
