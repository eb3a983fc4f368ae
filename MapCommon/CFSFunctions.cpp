// File functions: existence, deletion, moving, folder creation, signature
// probes, copying and file age. See CFSFunctions.h.
//
// Design note on copying. The vocabulary backups are made by copying, so a
// copy must never leave a damaged file where a good one was. The bytes go to
// a side file beside the target (CFSSave.h: exclusive, under the target's
// lock, with the target's mode, synced); only after every write, the flush,
// the sync and the close have succeeded and the whole source has been read
// is the side file renamed over the target. Any failure removes the side
// file, so the old target stays as it was. Because the target is replaced
// and not truncated, a copy onto another name of the source itself can no
// longer destroy the source; it is refused all the same.
#include "MapCommon/CFSFunctions.h"

#include <errno.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "MapCommon/CFSSave.h"
#include "MapCommon/Dbg.h"
#include "MapCommon/UCS2.h"
#include "platform/PlatFile.h"

static const unsigned int kFolderModeBit = 0x4000;  // S_IFDIR in the file mode

// Converts a UTF-16 path to UTF-8 into out (room for kCFSMaxPathBytes + 1
// bytes). Refuses a null path, a UTF-8 form longer than kCFSMaxPathBytes and,
// when bLimitUnits is set, a path of kCFSMaxPathUnits units or more.
// Returns 1 when out holds the path, else 0.
static int pathToUtf8(const unsigned short *wszPath, char *out, bool bLimitUnits) {
    if (wszPath == nullptr) return 0;
    if (bLimitUnits) {
        unsigned int nUnits = 0;
        while (wszPath[nUnits] != 0) {
            if (++nUnits >= kCFSMaxPathUnits) return 0;
        }
    }
    int nBytes = UCS2_UTF16ToUTF8(wszPath, nullptr);
    if (nBytes < 0 || nBytes > kCFSMaxPathBytes) return 0;
    UCS2_UTF16ToUTF8(wszPath, out);
    return 1;
}

// Text of a path for a trace line; a null path prints as empty.
static const char *tracePath(const char *path) { return path != nullptr ? path : ""; }

// ---------------------------------------------------------------------------
// Existence, deletion, moving, folders

int CFS_FileExistsA(const char *path, int *isFolder) {
    if (path == nullptr || access(path, F_OK) != 0) return 0;
    if (isFolder != nullptr) {
        struct stat st;
        *isFolder = (stat(path, &st) == 0 && (st.st_mode & kFolderModeBit) != 0) ? 1 : 0;
    }
    return 1;
}

int CFS_FileExistsW(const unsigned short *path, int *isFolder) {
    char szPath[kCFSMaxPathBytes + 1];
    if (!pathToUtf8(path, szPath, true)) return 0;
    return CFS_FileExistsA(szPath, isFolder);
}

int CFS_FileExists(const char *path, int *isFolder) { return CFS_FileExistsA(path, isFolder); }

int CFS_DeleteFileA(const char *path) {
    if (path == nullptr) return 0;
    return PlatFile_Remove(path) == 0 ? 1 : 0;
}

int CFS_DeleteFileW(const unsigned short *path) {
    char szPath[kCFSMaxPathBytes + 1];
    if (!pathToUtf8(path, szPath, true)) return 0;
    return CFS_DeleteFileA(szPath);
}

int CFS_DeleteFile(const char *path) { return CFS_DeleteFileA(path); }

int CFS_RenameFileA(const char *from, const char *to) {
    if (from == nullptr || to == nullptr) return 0;
    return PlatFile_Rename(from, to) == 0 ? 1 : 0;
}

int CFS_RenameFileW(const unsigned short *from, const unsigned short *to) {
    char szFrom[kCFSMaxPathBytes + 1];
    char szTo[kCFSMaxPathBytes + 1];
    if (!pathToUtf8(from, szFrom, true) || !pathToUtf8(to, szTo, true)) return 0;
    return CFS_RenameFileA(szFrom, szTo);
}

int CFS_RenameFile(const char *from, const char *to) { return CFS_RenameFileA(from, to); }

int CFS_createDirectoryA(const char *path) {
    if (path == nullptr) return 1;
    return mkdir(path, 0777) == 0 ? 0 : 1;
}

int CFS_createDirectoryW(const unsigned short *path) {
    char szPath[kCFSMaxPathBytes + 1];
    if (!pathToUtf8(path, szPath, false)) return 1;
    return CFS_createDirectoryA(szPath);
}

int CFS_createDirectory(const char *path) { return CFS_createDirectoryA(path); }

// ---------------------------------------------------------------------------
// Signature and version probes

// Reads the head of the file at path: the signature's bytes and, when
// bWithVersion is set, the four version bytes after them. Returns 1 when the
// signature matches (and the version equals `version`), else 0.
static int probeHead(const char *path, const char *signature, bool bWithVersion, int version) {
    if (path == nullptr || signature == nullptr) return 0;
    size_t nSignBytes = strlen(signature);
    if (nSignBytes == 0 || nSignBytes > kCFSMaxSignatureBytes) return 0;

    PlatFile *file = PlatFile_Open(path, "rb");
    if (file == nullptr) return 0;
    unsigned char head[kCFSMaxSignatureBytes + 4];
    size_t nWanted = nSignBytes + (bWithVersion ? 4 : 0);
    int rc = 0;
    if (PlatFile_Read(file, head, nWanted) == nWanted && memcmp(head, signature, nSignBytes) == 0) {
        rc = 1;
        if (bWithVersion) {
            const unsigned char *v = head + nSignBytes;
            unsigned int stored = (unsigned int)v[0] | ((unsigned int)v[1] << 8) |
                                  ((unsigned int)v[2] << 16) | ((unsigned int)v[3] << 24);
            rc = stored == (unsigned int)version ? 1 : 0;
        }
    }
    PlatFile_Close(&file);
    return rc;
}

int CFS_IsFileSignatureOKA(const char *path, const char *signature) {
    return probeHead(path, signature, false, 0);
}

int CFS_IsFileSignatureOKW(const unsigned short *path, const char *signature) {
    char szPath[kCFSMaxPathBytes + 1];
    if (!pathToUtf8(path, szPath, false)) return 0;
    return CFS_IsFileSignatureOKA(szPath, signature);
}

int CFS_IsFileSignatureOK(const char *path, const char *signature) {
    return CFS_IsFileSignatureOKA(path, signature);
}

int CFS_IsFileSigAndVerOKA(const char *path, const char *signature, int version) {
    return probeHead(path, signature, true, version);
}

int CFS_IsFileSigAndVerOKW(const unsigned short *path, const char *signature, int version) {
    char szPath[kCFSMaxPathBytes + 1];
    if (!pathToUtf8(path, szPath, false)) return 0;
    return CFS_IsFileSigAndVerOKA(szPath, signature, version);
}

int CFS_IsFileSigAndVerOK(const char *path, const char *signature, int version) {
    return CFS_IsFileSigAndVerOKA(path, signature, version);
}

// ---------------------------------------------------------------------------
// Copying

// True when both paths exist and name the same file (same device and inode).
static bool sameFile(const char *path1, const char *path2) {
    struct stat st1, st2;
    if (stat(path1, &st1) != 0 || stat(path2, &st2) != 0) return false;
    return st1.st_dev == st2.st_dev && st1.st_ino == st2.st_ino;
}

int CFS_CopyFileA(const char *from, const char *to) {
    int rc = 0;
    if (from != nullptr && to != nullptr && from[0] != 0 && to[0] != 0 && strcmp(from, to) != 0 &&
        !sameFile(from, to)) {
        PlatFile *dest = nullptr;
        CFSSave *save = CFSSave_Begin(to, from, &dest);
        if (save != nullptr) {
            if (PlatFile_Flush(dest) == 0)
                rc = CFSSave_Commit(&save, &dest) == 0 ? 1 : 0;
            else
                CFSSave_Abandon(&save, &dest);
        }
    }
    if (rc == 1) {
        Dbg1("CFS_CopyFileA: file copied from '%s' to '%s'\n", from, to);
    } else {
        Dbg1("[Failed] CFS_CopyFileA: can not copy file from '%s' to '%s'\n", tracePath(from),
             tracePath(to));
    }
    return rc;
}

int CFS_CopyFileW(const unsigned short *from, const unsigned short *to) {
    char szFrom[kCFSMaxPathBytes + 1];
    char szTo[kCFSMaxPathBytes + 1];
    if (!pathToUtf8(from, szFrom, false) || !pathToUtf8(to, szTo, false)) return 0;
    return CFS_CopyFileA(szFrom, szTo);
}

int CFS_CopyFile(const char *from, const char *to) { return CFS_CopyFileA(from, to); }

// ---------------------------------------------------------------------------
// File age

int CFS_SecondsFromNowA(const char *path, int *seconds) {
    struct stat st;
    if (path == nullptr || seconds == nullptr || stat(path, &st) != 0) return 0;
    *seconds = (int)(time(nullptr) - st.st_mtime);
    return 1;
}

int CFS_SecondsFromNowW(const unsigned short *path, int *seconds) {
    char szPath[kCFSMaxPathBytes + 1];
    if (!pathToUtf8(path, szPath, false)) return 0;
    return CFS_SecondsFromNowA(szPath, seconds);
}

int CFS_SecondsFromNow(const char *path, int *seconds) {
    return CFS_SecondsFromNowA(path, seconds);
}

int CFS_SecondsBetweenA(const char *path1, const char *path2, int *seconds) {
    struct stat st1, st2;
    if (path1 == nullptr || path2 == nullptr || seconds == nullptr) return 0;
    if (stat(path1, &st1) != 0 || stat(path2, &st2) != 0) return 0;
    *seconds = (int)(st1.st_mtime - st2.st_mtime);
    return 1;
}

int CFS_SecondsBetweenW(const unsigned short *path1, const unsigned short *path2, int *seconds) {
    char szPath1[kCFSMaxPathBytes + 1];
    char szPath2[kCFSMaxPathBytes + 1];
    if (!pathToUtf8(path1, szPath1, false) || !pathToUtf8(path2, szPath2, false)) return 0;
    return CFS_SecondsBetweenA(szPath1, szPath2, seconds);
}

int CFS_SecondsBetween(const char *path1, const char *path2, int *seconds) {
    return CFS_SecondsBetweenA(path1, path2, seconds);
}
