// Safe replacement of a file: the one place where a file of the suite is
// written beside its target and moved over it. The container's create mode
// and its copies (CFSFile::OpenCopyA) and the file copy (CFS_CopyFileA) all
// go through here.
//
// Design. A save runs in this order:
//   1. the target's path is resolved through symbolic links, so that a
//      linked target keeps being a link and the file it points to is the
//      one replaced (the side file goes into the real file's folder);
//   2. the target's advisory lock is taken (PlatFile_Lock): saves of one
//      file by several processes or threads run one after the other, and
//      the last one to finish wins;
//   3. side files that a killed save of the same target left behind are
//      deleted (safe under the lock: no other save of it is running);
//   4. a new side file "<name>.XXXXXX.tmp" is created exclusively beside
//      the target, never through a planted link, with the target's
//      permission bits (0600 for a new file); with a source, that file's
//      bytes are copied into it;
//   -- the caller writes the side file --
//   5. commit: the side file is synced to disk, closed and renamed over
//      the target, then the folder is synced; a failure before the rename
//      deletes the side file and leaves the target as it was;
//   6. the lock is released (its lock file is deleted).
// A failed folder sync comes after the rename, when the complete new file
// is already in place: it is traced and the save still succeeds.
//
// Paths are UTF-8. Every function sets errno on failure.
#pragma once

struct PlatFile;
typedef struct CFSSave CFSSave;  // one save in progress, opaque

// Begins a save of the file at path (steps 1 to 4). With copyFrom (which
// may be path itself) the side file receives a full copy of that file and
// its cursor stands at the end; the copy fails when the source cannot be
// read or changes length meanwhile. *pFile receives the side file, open for
// reading and writing and owned by the caller until CFSSave_Commit or
// CFSSave_Abandon takes it. Returns the save, or null with errno set and
// nothing left behind (no side file, no lock).
CFSSave *CFSSave_Begin(const char *path, const char *copyFrom, PlatFile **pFile);

// The side file's path, owned by the save.
const char *CFSSave_SidePath(const CFSSave *save);

// The resolved target's path, owned by the save.
const char *CFSSave_TargetPath(const CFSSave *save);

// Finishes the save (steps 5 and 6) with the side file *pFile, which it
// closes (*pFile is cleared). Frees the save and clears *save, also on
// failure. Returns 0, or -1 with errno set: the side file is then deleted
// and the target is as it was. Null save: -1 (EINVAL).
int CFSSave_Commit(CFSSave **save, PlatFile **pFile);

// Drops the save: closes *pFile (cleared), deletes the side file and
// releases the lock; the target is left as it was. Null-safe, clears *save;
// keeps errno.
void CFSSave_Abandon(CFSSave **save, PlatFile **pFile);
