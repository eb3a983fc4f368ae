// Files in folders that someone else may control: every step below a
// trusted folder is taken relative to an open folder descriptor and never
// through a symbolic link, so that a link planted in a user's folders cannot
// send a write (or a read) somewhere else.
//
// A folder is walked one component at a time with openat(O_NOFOLLOW |
// O_DIRECTORY); a component that is a symbolic link fails with ELOOP or
// ENOTDIR, ".." fails with EINVAL. Files are read with O_NOFOLLOW and must
// be regular files. A file is replaced by writing a side file
// "<name>.XXXXXX.tmp" created exclusively (O_CREAT | O_EXCL | O_NOFOLLOW)
// in the same folder, syncing it and renaming it over the name, so a
// reader sees the old file or the new one, and a failed write leaves the
// old file and no side file. A symbolic link is placed the same way.
//
// Descriptors are plain file descriptors (close-on-exec) owned by the
// caller; PlatSafe_Close closes one. Paths and names are UTF-8 bytes.
// Functions are safe on any thread; failures return -1 with errno set.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Opens the folder at path, following symbolic links: for folders the
// caller trusts (a home folder named by the account database, the
// machine's settings folder). Returns the descriptor, or -1.
int PlatSafe_OpenTrustedFolder(const char *path);

// Opens the folder at relPath below the open folder dirFd without following
// any symbolic link on the way. An absolute relPath is walked from "/" (so
// no component of it may be a link) and dirFd is then unused; "." and
// empty components are skipped, ".." is refused (EINVAL). When createMode
// is not 0, missing folders are made with that mode (masked by the
// process's file-creation mask). Returns the descriptor, or -1.
int PlatSafe_OpenFolder(int dirFd, const char *relPath, unsigned createMode);

// Reads the regular file name (one component) in the folder dirFd into
// *bytes, not through a symbolic link (ELOOP), refusing anything that is
// not a regular file (EINVAL) and files above maxBytes (EFBIG). A missing
// file gives ENOENT. Returns 0, or -1.
int PlatSafe_ReadFile(int dirFd, const char *name, size_t maxBytes, std::string *bytes);

// Replaces (or creates) the regular file name in the folder dirFd with
// bytes, through a side file renamed into place. An existing file keeps its
// permission bits; a new one gets newMode exactly (not masked). A symbolic
// link at name is refused (ELOOP) and anything else that is not a regular
// file too (EISDIR for a folder, EINVAL otherwise); nothing is changed
// then. Returns 0, or -1 (the old file and no side file are left).
int PlatSafe_ReplaceFile(int dirFd, const char *name, const std::string &bytes, unsigned newMode);

// ---------------------------------------------------------------------------
// Replacing a file by its path
//
// The one way the suite replaces a user's file (its saves, exports and
// documents). A save runs in this order:
//   1. the folder's path is resolved through symbolic links; the name in it
//      is not: a symbolic link at the name is replaced by the new file,
//      never followed, so a link planted in a shared folder cannot send a
//      save to a file of its choice;
//   2. the name's advisory lock is taken (PlatFile_Lock: a bounded wait for
//      another process's save; a link at "<name>.lock" fails the save);
//   3. side files that a killed save of the same name left behind are
//      deleted (safe under the lock);
//   4. a new side file "<name>.XXXXXX.tmp" is created exclusively beside the
//      name, never through a link, with the permission bits of the regular
//      file at the name, or 0600 for a new file (also one that replaces a
//      link: a link's target says nothing about who may read the new file);
//   -- the caller writes the side file --
//   5. commit: the side file is synced (any byte lost on the way, by a full
//      disk, a quota or a size limit, fails the save), closed and renamed
//      over the name, then the folder is synced; a failure before the
//      rename deletes the side file and leaves the old file as it was;
//   6. the lock is released.
// A failed folder sync comes after the rename, when the complete new file is
// in place: the save still succeeds. The file-layer fault
// hook (PlatFile_InjectFault) reaches every step.

typedef struct PlatFile PlatFile;
typedef struct PlatSafeSave PlatSafeSave;  // one save in progress, opaque

// Begins a save of the file at path (steps 1 to 4). *pFile receives the
// empty side file, open for reading and writing and owned by the caller
// until PlatSafe_CommitSave or PlatSafe_AbandonSave takes it. Returns the
// save, or null with errno set and nothing left behind: ELOOP for a link
// at the lock's name, ETIMEDOUT for a lock held too long, EISDIR for a
// folder at the name, EINVAL for another thing that is no regular file.
PlatSafeSave *PlatSafe_BeginSave(const char *path, PlatFile **pFile);

// The path that is replaced (the resolved folder and the name), and the
// side file's path; both owned by the save.
const char *PlatSafe_SaveTarget(const PlatSafeSave *save);
const char *PlatSafe_SaveSide(const PlatSafeSave *save);

// Finishes the save (steps 5 and 6) with the side file *pFile, which it
// closes (*pFile cleared). Frees the save and clears *save, also on
// failure. Returns 0, or -1 with errno set: the side file is then deleted
// and the old file is as it was. Null save: -1 (EINVAL).
int PlatSafe_CommitSave(PlatSafeSave **save, PlatFile **pFile);

// Drops the save: closes *pFile (cleared), deletes the side file and
// releases the lock; the old file is left as it was. Null-safe, clears
// *save; keeps errno.
void PlatSafe_AbandonSave(PlatSafeSave **save, PlatFile **pFile);

// Replaces the file at path with nBytes of data through a whole save.
// Returns 0, or -1 with errno set (the old file is then as it was).
int PlatSafe_SaveFile(const char *path, const void *data, size_t nBytes);

// A short English sentence for the errno of a failed save, for messages
// and traces ("another program holds the file's lock", ...).
const char *PlatSafe_SaveErrorText(int err);

// Places a symbolic link name in the folder dirFd that points to target.
// A symbolic link already there is replaced (atomically, by a side link
// renamed over it) unless it already points to target; anything else at
// name is left alone and refused (EEXIST). Returns 0 when the link was
// placed, 1 when it was already there, or -1.
int PlatSafe_PlaceLink(int dirFd, const char *name, const char *target);

// The names of the folders in the folder at path (entries that are folders
// themselves, not links to folders), sorted by byte value, into *names.
// Returns 0, or -1.
int PlatSafe_ListFolders(const char *path, std::vector<std::string> *names);

// Closes *fd when it is open and sets it to -1; null-safe.
void PlatSafe_Close(int *fd);
