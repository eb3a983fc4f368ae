// Font families named by the settings mapped to families this machine has.
// The settings carry names chosen on other systems ("Calibri", "Arial");
// the font database (fontconfig) names the installed family that draws in
// their place, which is what the windows show and trace.
//
// Main thread only, with a QGuiApplication.
#pragma once

#include <QString>

// The installed family that draws family: the family itself, in its
// installed spelling, when it is installed; otherwise the one fontconfig
// substitutes for it (a metrically compatible family where its rules know
// one and it is installed, else the closest sans-serif family). An empty
// name gives an empty text.
QString InstalledFont_Family(const QString &family);
