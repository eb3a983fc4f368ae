// File functions beside the container file: existence, deletion, moving,
// folder creation, signature and version probes that do not open a
// container, copying, and file age. The vocabulary manager builds its
// backups from them (copy, age, probe), the start-up repair of a damaged
// vocabulary relies on the 1 for success of the delete and the move.
//
// Each function comes in three forms:
//   ...A  takes UTF-8 paths;
//   ...W  takes UTF-16 paths, converts each to UTF-8 and refuses (with the
//         function's failure result) a null path and a path whose UTF-8 form
//         is longer than kCFSMaxPathBytes bytes; CFS_FileExistsW,
//         CFS_DeleteFileW and CFS_RenameFileW also refuse paths of
//         kCFSMaxPathUnits UTF-16 units or more;
//   plain forwards to the A form.
// Nothing here keeps state; the functions run on the main thread.
//
// Probed file head (the head of every container file; little-endian):
//   offset  size  content
//   0       S     signature text, no terminator (1 <= S <= 31)
//   S       4     version, uint32
#pragma once

enum {
    // Longest UTF-8 path of the W forms, terminator excluded.
    kCFSMaxPathBytes = 255,
    // W paths of this many units or more are refused by exists, delete and rename.
    kCFSMaxPathUnits = 256,
    // Longest signature the probes accept.
    kCFSMaxSignatureBytes = 31,
};

// 1 when path exists (the system's access test), else 0 (also for a null
// path). When isFolder is given and the path exists, *isFolder becomes 1 for
// a folder and 0 otherwise; it is left alone when the path does not exist.
int CFS_FileExistsA(const char *path, int *isFolder);
int CFS_FileExistsW(const unsigned short *path, int *isFolder);
int CFS_FileExists(const char *path, int *isFolder);

// Deletes the file. 1 when it was deleted, 0 otherwise.
int CFS_DeleteFileA(const char *path);
int CFS_DeleteFileW(const unsigned short *path);
int CFS_DeleteFile(const char *path);

// Moves the file with the system's rename (replacing a file at `to`).
// 1 when it was moved, 0 otherwise.
int CFS_RenameFileA(const char *from, const char *to);
int CFS_RenameFileW(const unsigned short *from, const unsigned short *to);
int CFS_RenameFile(const char *from, const char *to);

// Creates the folder with permissions 0777 (before the process's
// file-creation mask). Note the inverted result: 0 when it was created,
// 1 when it was not (it exists already, its parent is missing, a null path).
int CFS_createDirectoryA(const char *path);
int CFS_createDirectoryW(const unsigned short *path);
int CFS_createDirectory(const char *path);

// 1 when the file's first bytes equal signature (its bytes without the
// terminator, 1 to kCFSMaxSignatureBytes of them), else 0 (also when the
// file is shorter, cannot be read, or the signature is null, empty or too
// long).
int CFS_IsFileSignatureOKA(const char *path, const char *signature);
int CFS_IsFileSignatureOKW(const unsigned short *path, const char *signature);
int CFS_IsFileSignatureOK(const char *path, const char *signature);

// 1 when the file starts with signature followed by a little-endian 32-bit
// version equal to `version`, else 0 (as CFS_IsFileSignatureOKA; a file
// shorter than the signature plus four bytes gives 0).
int CFS_IsFileSigAndVerOKA(const char *path, const char *signature, int version);
int CFS_IsFileSigAndVerOKW(const unsigned short *path, const char *signature, int version);
int CFS_IsFileSigAndVerOK(const char *path, const char *signature, int version);

// Copies the file `from` to `to`. 1 when `to` holds a full copy, else 0.
// The copy is written to a side file beside `to` through CFSSave.h (under
// the lock of `to`, created exclusively, with the mode of the `to` it
// replaces or 0600 for a new one; a `to` that is a symbolic link is
// replaced by the copy, never written through), every write, the flush, the sync
// and the close are checked, and only a complete copy is renamed over `to`:
// a failed copy leaves the previous `to` as it was and no side file behind. Fails when either path
// is null or empty, when the two paths are equal as byte strings or name the same file, and when
// the source changes length while it is copied. Traces "CFS_CopyFileA: file copied from '%s' to
// '%s'" or the "[Failed] " line on channel 1.
int CFS_CopyFileA(const char *from, const char *to);
int CFS_CopyFileW(const unsigned short *from, const unsigned short *to);
int CFS_CopyFile(const char *from, const char *to);

// Seconds from the file's last modification to now, truncated to an int,
// into *seconds. 1, or 0 (and *seconds untouched) when the file cannot be
// examined or seconds is null.
int CFS_SecondsFromNowA(const char *path, int *seconds);
int CFS_SecondsFromNowW(const unsigned short *path, int *seconds);
int CFS_SecondsFromNow(const char *path, int *seconds);

// Modification time of path1 minus that of path2, in seconds (truncated to
// an int), into *seconds: positive when path1 is the newer. 1, or 0 (and
// *seconds untouched) when either file cannot be examined or seconds is null.
int CFS_SecondsBetweenA(const char *path1, const char *path2, int *seconds);
int CFS_SecondsBetweenW(const unsigned short *path1, const unsigned short *path2, int *seconds);
int CFS_SecondsBetween(const char *path1, const char *path2, int *seconds);
