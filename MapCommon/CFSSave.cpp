// Safe replacement of a file through a side file. See CFSSave.h for the
// order of the steps and why.
#include "MapCommon/CFSSave.h"

#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MapCommon/Dbg.h"
#include "platform/PlatFile.h"

static const size_t kCopyChunkBytes = 3072;  // bytes moved per read and write
static const unsigned kNewFileMode = 0600;   // a new file holds the user's text

struct CFSSave {
    char target[kPlatFileMaxPathBytes];  // the resolved target
    char side[kPlatFileMaxPathBytes];    // the side file
    char folder[kPlatFileMaxPathBytes];  // the target's folder, synced after the rename
    PlatFileLock *lock;                  // the target's save lock
    PlatFile *source;                    // the file copied, kept open until the end, or null
};

// Copies every byte of source into dest. 1 when exactly nSourceBytes (the
// source's length at the start) were read without error and every write
// succeeded, else 0 (errno set; EIO when the length changed).
static int copyBytes(PlatFile *source, long long nSourceBytes, PlatFile *dest) {
    unsigned char chunk[kCopyChunkBytes];
    long long nCopied = 0;
    for (;;) {
        size_t nRead = PlatFile_Read(source, chunk, sizeof chunk);
        if (nRead > 0) {
            if (PlatFile_Write(dest, chunk, nRead) != nRead) return 0;
            nCopied += (long long)nRead;
        }
        if (nRead < sizeof chunk) break;  // end of the file, or an error
    }
    if (PlatFile_Error(source)) return 0;
    if (nCopied != nSourceBytes) {
        errno = EIO;
        return 0;
    }
    return 1;
}

// Opens the file to copy and measures it. 1, or 0 with errno set.
static int openSource(CFSSave *save, const char *copyFrom, long long *pnBytes) {
    save->source = PlatFile_Open(copyFrom, "rb");
    if (save->source == nullptr) return 0;
    if (PlatFile_Seek(save->source, 0, SEEK_END) != 0) return 0;
    *pnBytes = PlatFile_Tell(save->source);
    return *pnBytes >= 0 && PlatFile_Seek(save->source, 0, SEEK_SET) == 0;
}

// Releases what the save holds besides the side file, keeping errno.
static void freeSave(CFSSave *save) {
    int err = errno;
    PlatFile_Close(&save->source);
    PlatFile_Unlock(&save->lock);
    free(save);
    errno = err;
}

CFSSave *CFSSave_Begin(const char *path, const char *copyFrom, PlatFile **pFile) {
    if (pFile != nullptr) *pFile = nullptr;
    if (path == nullptr || path[0] == 0 || pFile == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    CFSSave *save = static_cast<CFSSave *>(calloc(1, sizeof(CFSSave)));
    if (save == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    PlatFile *file = nullptr;
    long long nSourceBytes = 0;
    unsigned permissions = kNewFileMode;
    int ok = PlatFile_Resolve(path, save->target, sizeof save->target) == 0;
    if (ok) {
        const char *slash = strrchr(save->target, '/');
        if (slash == nullptr)
            strcpy(save->folder, ".");
        else if (slash == save->target)
            strcpy(save->folder, "/");
        else
            snprintf(save->folder, sizeof save->folder, "%.*s", (int)(slash - save->target),
                     save->target);
        save->lock = PlatFile_Lock(save->target);
        ok = save->lock != nullptr;
    }
    if (ok && PlatFile_RemoveSides(save->target) > 0)
        Dbg1("CFSSave_Begin: side files of an unfinished save of '%s' deleted.\n", save->target);
    if (ok && copyFrom != nullptr) ok = openSource(save, copyFrom, &nSourceBytes);
    if (ok && PlatFile_GetMode(save->target, &permissions) != 0) {
        // Nothing there yet: a new file, private to the user.
        ok = errno == ENOENT;
        permissions = kNewFileMode;
    }
    if (ok) {
        file = PlatFile_CreateSide(save->target, permissions, save->side, sizeof save->side);
        ok = file != nullptr;
    }
    if (ok && save->source != nullptr) ok = copyBytes(save->source, nSourceBytes, file);
    if (!ok) {
        int err = errno;
        if (file != nullptr) {
            PlatFile_Close(&file);
            PlatFile_Remove(save->side);
        }
        freeSave(save);
        errno = err != 0 ? err : EIO;
        return nullptr;
    }
    *pFile = file;
    return save;
}

const char *CFSSave_SidePath(const CFSSave *save) { return save != nullptr ? save->side : nullptr; }

const char *CFSSave_TargetPath(const CFSSave *save) {
    return save != nullptr ? save->target : nullptr;
}

int CFSSave_Commit(CFSSave **save, PlatFile **pFile) {
    if (save == nullptr || *save == nullptr) {
        if (pFile != nullptr) PlatFile_Close(pFile);
        errno = EINVAL;
        return -1;
    }
    CFSSave *s = *save;
    *save = nullptr;
    PlatFile *file = pFile != nullptr ? *pFile : nullptr;
    if (pFile != nullptr) *pFile = nullptr;

    // A side file that lost any byte (a full disk, a quota, the size limit)
    // never replaces the target. The data must be on the disk before the
    // name points at it, or a crash could leave the target empty.
    int ok = file != nullptr && PlatFile_Sync(file) == 0 && !PlatFile_WriteError(file);
    int err = ok ? 0 : (file != nullptr ? errno : EBADF);
    if (!ok && err == 0) err = EIO;
    if (PlatFile_Close(&file) != 0 && ok) {
        ok = 0;
        err = errno;
    }
    if (ok && PlatFile_Rename(s->side, s->target) != 0) {
        ok = 0;
        err = errno;
    }
    if (!ok) {
        PlatFile_Remove(s->side);
        Dbg1("[Failed] CFSSave_Commit: can not replace '%s'.\n", s->target);
        freeSave(s);
        errno = err;
        return -1;
    }
    if (PlatFile_SyncFolder(s->folder) != 0)
        Dbg1("[Failed] CFSSave_Commit: folder of '%s' not synced (errno %d).\n", s->target, errno);
    freeSave(s);
    return 0;
}

void CFSSave_Abandon(CFSSave **save, PlatFile **pFile) {
    int err = errno;
    if (pFile != nullptr) PlatFile_Close(pFile);
    if (save != nullptr && *save != nullptr) {
        CFSSave *s = *save;
        *save = nullptr;
        PlatFile_Remove(s->side);
        freeSave(s);
    }
    errno = err;
}
