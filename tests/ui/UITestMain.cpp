// The main of the user-interface tests that need Qt: Qt's offscreen
// platform with one screen of 1280 x 800 (TAVIX_TEST_SCREEN=WIDTHxHEIGHT
// gives another size, so that placement can be tried on a small and on a
// large screen), every standard folder under a
// private temporary root (TAVIX_ROOT) so that preferences written by a test
// stay there, the repository's string tables as the resources, and one
// QApplication for the whole program.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <QApplication>
#include <string>

#include "tests/support/TestChild.h"

int main(int argc, char **argv) {
    testing::InitGoogleTest(&argc, argv);
    TestTempFolder folder;
    const std::string config = folder.file("screens.json");
    int width = 1280, height = 800;
    if (const char *size = getenv("TAVIX_TEST_SCREEN")) {
        if (sscanf(size, "%dx%d", &width, &height) != 2 || width < 1 || height < 1) {
            fprintf(stderr, "TAVIX_TEST_SCREEN must read WIDTHxHEIGHT, not %s\n", size);
            return 1;
        }
    }
    if (!TestWriteFile(config, R"({"screens": [{"name": "Main", "x": 0, "y": 0, "width": )" +
                                   std::to_string(width) + R"(, "height": )" +
                                   std::to_string(height) +
                                   R"(, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")) {
        fprintf(stderr, "cannot write %s\n", config.c_str());
        return 1;
    }
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).c_str(), 1);
    setenv("TAVIX_ROOT", folder.path().c_str(), 1);
    setenv("TAVIX_RESOURCES", TAVIX_TEST_RESOURCES, 1);
    // English tables whatever the machine's language.
    setenv("LANGUAGE", "en", 1);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
