// Memory-debug interface: allocation functions that take the source file and
// line of the call, and a report of leaked blocks. The allocations forward
// to the C library without tracking anything, and the report always says
// that no leaked block was found. The file and line are accepted for
// callers written against a tracking build and are otherwise unused.
//
// No state; every function may run on any thread.
#pragma once

#include <cstddef>

// malloc(nBytes); the caller frees the block with MDBG_free or free. Null
// when memory runs out.
void *MDBG_malloc(size_t nBytes, const char *szFile, int nLine);

// calloc(nCount, nBytes): nCount zeroed elements of nBytes each. Null when
// memory runs out or the size overflows.
void *MDBG_calloc(size_t nCount, size_t nBytes, const char *szFile, int nLine);

// realloc(block, nBytes). Null when memory runs out (block is then still
// valid and still the caller's).
void *MDBG_realloc(void *block, size_t nBytes, const char *szFile, int nLine);

// Frees a block of the functions above; null does nothing.
void MDBG_free(void *block);

// Writes the leak report, three lines, each first to standard output (puts)
// and then on trace channel 1: "Start of leaked memory blocks >>>>>>>>",
// "\tNo leak block found." and ">>>>>>>>>> End of leaked memory blocks".
void MDBG_Dump();
