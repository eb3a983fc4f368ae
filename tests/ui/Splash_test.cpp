// Tests of the splash panel.
#include "ui/Splash.h"

#include <gtest/gtest.h>

#include <QImage>
#include <string>

#include "tests/support/TestChild.h"
#include "tests/support/TestEnv.h"

namespace {

TEST(Splash, NeedsLogoAndShowsHidesReleases) {
    TestEnvironment env({"TAVIX_RESOURCES"});
    TestTempFolder resources;
    TestEnvironment::set("TAVIX_RESOURCES", resources.path().c_str());
    // No logo: no panel.
    EXPECT_EQ(Splash_Show(), 0);
    EXPECT_EQ(Splash_IsShowing(), 0);
    Splash_Hide(1);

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
