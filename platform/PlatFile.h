// Files: a thin layer over the C library's buffered files, through which the
// file layers of the suite read and write, so that tests can make any single
// operation fail with a chosen system error (a full disk on the third write,
// a failed close, a failed rename) and check that nothing is lost.
//
// Every function sets errno on failure, as the C library does, so callers
// map the system error to their own codes.
//
// A write error is never lost: the C library drops buffered bytes that it
// could not write (a full disk, ENOSPC; a quota, EDQUOT; the size limit,
// EFBIG) while a later flush of the emptied buffer succeeds, so the first
// such failure, in a write or in the flush of a seek, read, flush or sync,
// is kept with its system error (PlatFile_WriteError), and PlatFile_Sync
// and PlatFile_Close fail with it from then on.
//
// Files this layer creates are private to the user: a new file gets mode
// 0600 (less the process's file-creation mask); an existing file keeps its
// mode when it is rewritten.
//
// Beside the streams, the few system services that replacing a file safely
// needs: a side file created exclusively beside its target, syncing a file
// and a folder to disk, an advisory lock per target, a file's permission
// bits and the real path behind symbolic links. The sequence that uses them
// lives in one place above this layer.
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
    kPlatFileOpCreateSide,  // PlatFile_CreateSide (which also counts as an open)
    kPlatFileOpSync,        // PlatFile_Sync
    kPlatFileOpSyncFolder,  // PlatFile_SyncFolder
    kPlatFileOpLock,        // PlatFile_Lock
    kPlatFileOpMode,        // PlatFile_GetMode
    kPlatFileOpResolve,     // PlatFile_Resolve
    kPlatFileOpSetMode,     // PlatFile_SetMode
    kPlatFileOpCount
};

// Opens path with a C-library mode ("rb", "r+b", "w+b", "wb", "ab", ...); a
// file that a "w" or "a" mode creates gets mode 0600. A mode that writes
// ("w", "a" or "+") never goes through a symbolic link at the file's own
// name (ELOOP), so that a link planted in a shared folder cannot send the
// write to a file of its choice, and opens only a regular file (EINVAL).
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

// Writes buffered data to the system. Returns 0, or -1 with errno set (a
// failure is kept: see PlatFile_WriteError).
int PlatFile_Flush(PlatFile *file);

// Nonzero when a read or write of this file has failed.
int PlatFile_Error(PlatFile *file);
// Nonzero when a write of this file has failed, or the flush of written
// bytes inside another call (a failed read leaves what was written intact).
int PlatFile_WriteError(PlatFile *file);

// Flushes and closes the file and frees it (also when closing fails);
// null-safe, clears *file. Returns 0, or -1 with errno set when any data
// written to the file could not be written (now or earlier) or the close
// failed.
int PlatFile_Close(PlatFile **file);

// Moves a file, replacing one at `to`. Returns 0, or -1 with errno set.
int PlatFile_Rename(const char *from, const char *to);

// Deletes a file. Returns 0, or -1 with errno set.
int PlatFile_Remove(const char *path);

// What a path names, following symbolic links: a link counts as what it
// points to, a dangling link (or a path that cannot be looked at) as
// nothing.
enum PlatFileKind {
    kPlatFileNone = 0,
    kPlatFileRegular,  // a regular file
    kPlatFileFolder,
    kPlatFileOther,  // a device, pipe or socket
};

// The kind of what path names; kPlatFileNone for a null or empty path.
PlatFileKind PlatFile_Kind(const char *path);

// ---------------------------------------------------------------------------
// Replacing files

// Longest path these functions build or return, terminator included.
enum { kPlatFileMaxPathBytes = 4096 };

// Creates a new, empty side file for the file at targetPath, in the same
// folder, named "<target's name>.XXXXXX.tmp" (six random letters and
// digits), exclusively and without following a symbolic link at that name
// (O_CREAT | O_EXCL | O_NOFOLLOW), with exactly the permission bits
// `permissions` (not masked). Its path goes to sidePath (nSideBytes
// bytes). Returns the file open for reading and writing ("w+b"), or null
// with errno set (nothing is left behind). Counts as an open and as
// kPlatFileOpCreateSide for the fault hook.
PlatFile *PlatFile_CreateSide(const char *targetPath, unsigned permissions, char *sidePath,
                              size_t nSideBytes);

// 1 when name (a file name without folder) is the name of a side file of
// the target named targetName, as PlatFile_CreateSide makes them.
int PlatFile_IsSideName(const char *targetName, const char *name);

// Deletes every side file of targetPath left in its folder (by a save that
// was killed). Call only while holding the target's lock. Returns the
// number deleted, or -1 with errno set when the folder cannot be read.
int PlatFile_RemoveSides(const char *targetPath);

// Writes buffered data to the system and waits until the file's data is on
// the disk (fsync). Returns 0, or -1 with errno set (also when bytes of the
// file were lost earlier).
int PlatFile_Sync(PlatFile *file);

// Waits until the folder's entries (a rename into it) are on the disk.
// Returns 0, or -1 with errno set.
int PlatFile_SyncFolder(const char *folderPath);

typedef struct PlatFileLock PlatFileLock;  // a held save lock, opaque

// How long PlatFile_Lock waits for a lock that another process holds. A
// save lasts well under a second; a lock held longer is stuck, or held on
// purpose by someone who can write to the folder.
enum { kPlatFileLockWaitMs = 5000 };

// Takes the advisory save lock of the file at path, waiting while another
// process or thread holds it, at most kPlatFileLockWaitMs (then ETIMEDOUT).
// The lock is an flock on "<path>.lock" (made mode 0600), which
// PlatFile_Unlock deletes again; one left by a killed process holds no lock
// and is reused. A symbolic link at the lock's name is never followed
// (ELOOP), anything else there that is not a regular file is refused
// (EEXIST). A thread that already holds the lock of path gets EDEADLK
// instead of waiting for itself. Returns the lock (release it with
// PlatFile_Unlock), or null with errno set.
PlatFileLock *PlatFile_Lock(const char *path);

// As PlatFile_Lock, waiting at most waitMs milliseconds (0: one try).
PlatFileLock *PlatFile_LockWithin(const char *path, int waitMs);

// Deletes the lock file and releases the lock; null-safe, clears *lock.
void PlatFile_Unlock(PlatFileLock **lock);

// The permission bits (mode & 07777) of the file at path, following
// symbolic links, into *permissions. Returns 0, or -1 with errno set
// (ENOENT for a missing file).
int PlatFile_GetMode(const char *path, unsigned *permissions);

// The permission bits (mode & 07777) of the regular file at path itself,
// never following a symbolic link at its name, into *permissions. Returns
// 0, or -1 with errno set: ENOENT for nothing there, ELOOP for a symbolic
// link, EISDIR for a folder, EINVAL for anything else that is no regular
// file. Counts as kPlatFileOpMode for the fault hook.
int PlatFile_GetEntryMode(const char *path, unsigned *permissions);

// Sets the permission bits (permissions & 07777) of the file at path,
// following symbolic links. Returns 0, or -1 with errno set.
int PlatFile_SetMode(const char *path, unsigned permissions);

// The path of the file itself, with every symbolic link and "." or ".."
// resolved, into out (nOutBytes bytes). For a file that does not exist yet
// the real path of the place where it would appear: a dangling link is
// followed to where it points. Returns 0, or -1 with errno set (ERANGE when
// out is too small, ELOOP for a loop of links).
int PlatFile_Resolve(const char *path, char *out, size_t nOutBytes);

// ---------------------------------------------------------------------------
// Test hooks

// Test hook: the nth call of op from now (1 = the next one) fails with the
// system error err instead of running. One fault per operation is pending at
// a time; a new one replaces it.
void PlatFile_InjectFault(PlatFileOp op, int nthCall, int err);

// Test hook: drops every pending fault.
void PlatFile_ClearFaults();

// Test hook: called after each successful side-file creation (the side
// path), sync (the file's path), folder sync (the folder), rename (the
// target) and lock (the locked path), from the calling thread.
typedef void (*PlatFileObserver)(PlatFileOp op, const char *path, void *context);

// Installs the observer (null: none); context is passed back to it.
void PlatFile_SetObserver(PlatFileObserver observer, void *context);
