// Tests of platform/PlatProcess.cpp: the default name is the program's file
// name (longer than the kernel's 15-byte process name), a set name wins and
// is cut safely.
#include "platform/PlatProcess.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace {

std::string nameOf(size_t nBytes) {
    std::string out(nBytes, '#');
    if (!PlatProcess_GetName(&out[0], nBytes)) return "<failed>";
    return out.c_str();
}

TEST(PlatProcess, DefaultNameIsTheProgramFileName) {
    PlatProcess_SetName(nullptr);
    EXPECT_EQ(nameOf(256), "PlatProcess_test");
    EXPECT_EQ(PlatProcess_GetId(), (int)getpid());
}

TEST(PlatProcess, SetNameWinsAndIsCutSafely) {
    const std::string e = "\xC3\xA9";  // two-byte UTF-8
    struct Case {
        const char *what;
        std::string set;
        size_t outBytes;
        std::string expect;
    } cases[] = {
        {"set name", "ZETTREL", 256, "ZETTREL"},
        {"cut to the buffer", "ZETTREL", 4, "ZET"},
        {"kept up to 255 bytes", std::string(300, 'a'), 512, std::string(255, 'a')},
        {"buffer cut never splits a character", "ab" + e, 4, "ab"},
        {"stored cut never splits a character", std::string(254, 'a') + e, 512,
         std::string(254, 'a')},
        {"empty goes back to the file name", "", 256, "PlatProcess_test"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PlatProcess_SetName(c.set.c_str());
        EXPECT_EQ(nameOf(c.outBytes), c.expect);
    }
    PlatProcess_SetName(nullptr);
    EXPECT_EQ(nameOf(256), "PlatProcess_test");
    char one[1] = {'x'};
    EXPECT_EQ(PlatProcess_GetName(one, 1), 1);
    EXPECT_EQ(one[0], '\0');
    EXPECT_EQ(PlatProcess_GetName(nullptr, 10), 0);
    EXPECT_EQ(PlatProcess_GetName(one, 0), 0);
}

}  // namespace
