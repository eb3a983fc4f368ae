// Tests of the memory-debug interface (MapCommon/MDBG.cpp): the forwarding
// allocations and the leak report.
#include "MapCommon/MDBG.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Checks that blocks from the MDBG functions can be filled, resized and freed like ordinary heap
// memory, and that the dump prints one fixed report.
TEST(MDBG, AllocationsForwardToTheCLibrary) {
    char *p = static_cast<char *>(MDBG_malloc(8, __FILE__, __LINE__));
    ASSERT_NE(nullptr, p);
    // Seven letters and the terminator fill the eight bytes exactly.
    memcpy(p, "abcdefg", 8);
    p = static_cast<char *>(MDBG_realloc(p, 4096, __FILE__, __LINE__));
    ASSERT_NE(nullptr, p);
    EXPECT_STREQ("abcdefg", p);
    MDBG_free(p);

    int *zeroed = static_cast<int *>(MDBG_calloc(16, sizeof(int), nullptr, 0));
    ASSERT_NE(nullptr, zeroed);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(0, zeroed[i]);
    MDBG_free(zeroed);
    MDBG_free(nullptr);
}

TEST(MDBG, DumpAlwaysReportsNoLeak) {
    // Still allocated during the dump, which nevertheless reports no leak.
    void *leaked = MDBG_malloc(32, __FILE__, __LINE__);
    testing::internal::CaptureStdout();
    MDBG_Dump();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(
        "Start of leaked memory blocks >>>>>>>>\n"
        "\tNo leak block found.\n"
        ">>>>>>>>>> End of leaked memory blocks\n",
        out);
    MDBG_free(leaked);
}
