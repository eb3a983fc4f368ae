// Test support: makes malloc, calloc and realloc fail while a TestNoMemory object
// lives, so that tests can check what code does when memory runs out. The
// test program's malloc, calloc and realloc are replaced for that (linking this file
// pulls the replacement in). Under AddressSanitizer, which owns the
// allocator, nothing fails: tests skip with TEST_SKIP_WITHOUT_NO_MEMORY().
#pragma once

#include <gtest/gtest.h>

// True when allocations can be made to fail in this build.
bool TestCanFailAllocations();

// Makes every malloc, calloc and realloc of this process fail while it lives.
class TestNoMemory {
public:
    TestNoMemory();
    ~TestNoMemory();
    TestNoMemory(const TestNoMemory &) = delete;
    TestNoMemory &operator=(const TestNoMemory &) = delete;
};

#define TEST_SKIP_WITHOUT_NO_MEMORY()                                               \
    do {                                                                            \
        if (!TestCanFailAllocations()) GTEST_SKIP() << "the allocator is not ours"; \
    } while (0)
