#include "tests/support/TestNoMemory.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)

bool TestCanFailAllocations() { return false; }
TestNoMemory::TestNoMemory() {}
TestNoMemory::~TestNoMemory() {}

#else

extern "C" void *__libc_malloc(size_t nBytes);
extern "C" void *__libc_realloc(void *p, size_t nBytes);
extern "C" void *__libc_calloc(size_t nItems, size_t nBytes);

static bool s_failAllocations = false;  // set while a TestNoMemory object lives

extern "C" void *malloc(size_t nBytes) {
    return s_failAllocations ? nullptr : __libc_malloc(nBytes);
}

extern "C" void *realloc(void *p, size_t nBytes) {
    return s_failAllocations ? nullptr : __libc_realloc(p, nBytes);
}

// The compiler may turn malloc followed by a zeroing memset into calloc, so
// calloc must fail too.
extern "C" void *calloc(size_t nItems, size_t nBytes) {
    return s_failAllocations ? nullptr : __libc_calloc(nItems, nBytes);
}

bool TestCanFailAllocations() { return true; }
TestNoMemory::TestNoMemory() { s_failAllocations = true; }
TestNoMemory::~TestNoMemory() { s_failAllocations = false; }

#endif
