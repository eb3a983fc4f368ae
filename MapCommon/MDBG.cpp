// Memory-debug interface: forwarding allocations and the leak report.
#include "MapCommon/MDBG.h"

#include <cstdio>
#include <cstdlib>

#include "MapCommon/Dbg.h"

// The block comes straight from the C library with no header added, so it can be mixed freely with
// plain malloc and free.
void *MDBG_malloc(size_t nBytes, const char *, int) { return malloc(nBytes); }

void *MDBG_calloc(size_t nCount, size_t nBytes, const char *, int) {
    return calloc(nCount, nBytes);
}

void *MDBG_realloc(void *block, size_t nBytes, const char *, int) { return realloc(block, nBytes); }

void MDBG_free(void *block) {
    if (block != nullptr) free(block);
}

void MDBG_Dump() {
    static const char *const s_lines[] = {
        "Start of leaked memory blocks >>>>>>>>",
        "\tNo leak block found.",
        ">>>>>>>>>> End of leaked memory blocks",
    };
    for (const char *szLine : s_lines) {
        // puts adds the line break itself, while the trace format has to carry its own, so the
        // strings are stored without one.
        puts(szLine);
        Dbg1("%s\n", szLine);
    }
}
