// Safe replacement of a file: the one place where a file of the suite is
// written beside its target and moved over it. The container's create mode
// and its copies (CFSFile::OpenCopyA) and the file copy (CFS_CopyFileA) all
// go through here.
//
// The sequence itself is the platform's one way of replacing a file
// (PlatSafe_BeginSave, platform/PlatSafeFile.h): a symbolic link at the
// target's name is replaced by the new file, never followed; saves of one
// file by several processes run one after the other under its lock (the
// last one to finish wins); the side file is synced before it is renamed
// over the name, and the folder after; a failure leaves the old file as it
// was. This layer adds the copy of a source into the side file.
//
// Paths are UTF-8. Every function sets errno on failure.
#pragma once

struct PlatFile;
typedef struct CFSSave CFSSave;  // one save in progress, opaque

// Begins a save of the file at path. With copyFrom (which
// may be path itself) the side file receives a full copy of that file and
// its cursor stands at the end; the copy fails when the source cannot be
// read or changes length meanwhile. *pFile receives the side file, open for
// reading and writing and owned by the caller until CFSSave_Commit or
// CFSSave_Abandon takes it. Returns the save, or null with errno set and
// nothing left behind (no side file, no lock).
CFSSave *CFSSave_Begin(const char *path, const char *copyFrom, PlatFile **pFile);

// The side file's path, owned by the save.
const char *CFSSave_SidePath(const CFSSave *save);

// The path replaced (the folder resolved, not the name), owned by the save.
const char *CFSSave_TargetPath(const CFSSave *save);

// Finishes the save with the side file *pFile, which it
// closes (*pFile is cleared). Frees the save and clears *save, also on
// failure. Returns 0, or -1 with errno set: the side file is then deleted
// and the target is as it was. Null save: -1 (EINVAL).
int CFSSave_Commit(CFSSave **save, PlatFile **pFile);

// Drops the save: closes *pFile (cleared), deletes the side file and
// releases the lock; the target is left as it was. Null-safe, clears *save;
// keeps errno.
void CFSSave_Abandon(CFSSave **save, PlatFile **pFile);
