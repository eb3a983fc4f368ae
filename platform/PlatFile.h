// Files: a thin layer over the C library's buffered files, through which the
// file layers of the suite read and write, so that tests can make any single
// operation fail with a chosen system error (a full disk on the third write,
// a failed close, a failed rename) and check that nothing is lost.
//
// Every function sets errno on failure, as the C library does, so callers
// map the system error to their own codes.
#pragma once

#include <cstddef>

typedef struct PlatFile PlatFile;  // an open file, opaque

// The operations a test can make fail.
enum PlatFileOp {
    kPlatFileOpOpen = 0,
    kPlatFileOpRead,
    kPlatFileOpWrite,
    kPlatFileOpSeek,
    kPlatFileOpFlush,
    kPlatFileOpClose,
    kPlatFileOpRename,
    kPlatFileOpRemove,
    kPlatFileOpCount
};

// Opens path with a C-library mode ("rb", "r+b", "w+b", "wb", "ab", ...).
// Returns the file, or null with errno set. Close it with PlatFile_Close.
PlatFile *PlatFile_Open(const char *path, const char *mode);

// Gives the file a fully buffered I/O buffer of nBytes (owned by the file).
// Call before the first read or write. Returns 0, or -1 with errno set.
int PlatFile_SetBuffer(PlatFile *file, size_t nBytes);

// Reads up to nBytes at the cursor; returns the bytes read. Fewer than asked
// means the end of the file, or an error with errno set (then
// PlatFile_Error is nonzero).
size_t PlatFile_Read(PlatFile *file, void *data, size_t nBytes);

// Writes nBytes at the cursor; returns the bytes written (fewer on error,
// with errno set).
size_t PlatFile_Write(PlatFile *file, const void *data, size_t nBytes);

// Moves the cursor (whence as for fseek: SEEK_SET, SEEK_CUR, SEEK_END).
// Returns 0, or -1 with errno set.
int PlatFile_Seek(PlatFile *file, long long offset, int whence);

// The cursor's offset from the start, or -1 with errno set.
long long PlatFile_Tell(PlatFile *file);

// Writes buffered data to the system. Returns 0, or -1 with errno set.
int PlatFile_Flush(PlatFile *file);

// Nonzero when a read or write of this file has failed.
int PlatFile_Error(PlatFile *file);
// Nonzero when a write of this file has failed (a failed read leaves what
// was written intact).
int PlatFile_WriteError(PlatFile *file);

// Flushes and closes the file and frees it (also when closing fails);
// null-safe, clears *file. Returns 0, or -1 with errno set when any buffered
// data could not be written or the close failed.
int PlatFile_Close(PlatFile **file);

// Moves a file, replacing one at `to`. Returns 0, or -1 with errno set.
int PlatFile_Rename(const char *from, const char *to);

// Deletes a file. Returns 0, or -1 with errno set.
int PlatFile_Remove(const char *path);

// Test hook: the nth call of op from now (1 = the next one) fails with the
// system error err instead of running. One fault per operation is pending at
// a time; a new one replaces it.
void PlatFile_InjectFault(PlatFileOp op, int nthCall, int err);

// Test hook: drops every pending fault.
void PlatFile_ClearFaults();
