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
