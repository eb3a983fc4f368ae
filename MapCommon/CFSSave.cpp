// Safe replacement of a file through a side file. See CFSSave.h for the
// order of the steps and why.
#include "MapCommon/CFSSave.h"

#include <errno.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MapCommon/Dbg.h"
#include "platform/PlatFile.h"
#include "platform/PlatSafeFile.h"

static const size_t kCopyChunkBytes = 3072;  // bytes moved per read and write

struct CFSSave {
    PlatSafeSave *save;  // the replacement of the target
    PlatFile *source;    // the file copied, kept open until the end, or null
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

// Frees the save's own parts, keeping errno.
static void freeSave(CFSSave *save) {
    int err = errno;
    PlatFile_Close(&save->source);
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
    save->save = PlatSafe_BeginSave(path, &file);
    if (save->save == nullptr) {
        Dbg1("[Failed] CFSSave_Begin: can not save '%s': %s.\n", path,
             PlatSafe_SaveErrorText(errno));
        freeSave(save);
        return nullptr;
    }
    int ok = copyFrom == nullptr || openSource(save, copyFrom, &nSourceBytes);
    if (ok && save->source != nullptr) ok = copyBytes(save->source, nSourceBytes, file);
    if (!ok) {
        if (errno == 0) errno = EIO;
        PlatSafe_AbandonSave(&save->save, &file);
        freeSave(save);
        return nullptr;
    }
    *pFile = file;
    return save;
}

const char *CFSSave_SidePath(const CFSSave *save) {
    return save != nullptr ? PlatSafe_SaveSide(save->save) : nullptr;
}

const char *CFSSave_TargetPath(const CFSSave *save) {
    return save != nullptr ? PlatSafe_SaveTarget(save->save) : nullptr;
}

int CFSSave_Commit(CFSSave **save, PlatFile **pFile) {
    if (save == nullptr || *save == nullptr) {
        if (pFile != nullptr) PlatFile_Close(pFile);
        errno = EINVAL;
        return -1;
    }
    CFSSave *s = *save;
    *save = nullptr;
    std::string target = PlatSafe_SaveTarget(s->save);
    int rc = PlatSafe_CommitSave(&s->save, pFile);
    if (rc != 0)
        Dbg1("[Failed] CFSSave_Commit: can not replace '%s' (errno %d).\n", target.c_str(), errno);
    freeSave(s);
    return rc;
}

void CFSSave_Abandon(CFSSave **save, PlatFile **pFile) {
    int err = errno;
    if (save != nullptr && *save != nullptr) {
        CFSSave *s = *save;
        *save = nullptr;
        PlatSafe_AbandonSave(&s->save, pFile);
        freeSave(s);
    } else if (pFile != nullptr) {
        PlatFile_Close(pFile);
    }
    errno = err;
}
