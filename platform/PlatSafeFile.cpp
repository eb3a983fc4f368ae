// Files below folder descriptors, never through a symbolic link.
#include "platform/PlatSafeFile.h"

#include "platform/PlatFile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

// Attempts at a free side name before giving up.
enum { kSideNameAttempts = 16 };

// A new side name for name: "<name>.XXXXXX.tmp", six random letters or
// digits (the same form PlatFile.h uses for its side files).
static std::string sideName(const char *name) {
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != (ssize_t)sizeof random) {
        // Without the random source, the clock and the process still give
        // names that O_EXCL checks.
        unsigned long long seed = (unsigned long long)getpid() * 2654435761u ^
                                  (unsigned long long)time(nullptr) ^ (uintptr_t)&random;
        for (unsigned char &r : random) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            r = (unsigned char)(seed >> 56);
        }
    }
    std::string side = name;
    side += '.';
    for (unsigned char r : random) side += kLetters[r % (sizeof kLetters - 1)];
    side += ".tmp";
    return side;
}

// Writes all of bytes to fd. 0, or -1 with errno set.
static int writeAll(int fd, const std::string &bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += (size_t)n;
    }
    return 0;
}

int PlatSafe_OpenTrustedFolder(const char *path) {
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return -1;
    }
    return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int PlatSafe_OpenFolder(int dirFd, const char *relPath, unsigned createMode) {
    if (relPath == nullptr) {
        errno = EINVAL;
        return -1;
    }
    const char *p = relPath;
    int current;
    if (*p == '/') {
        current = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } else {
        current = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    }
    if (current < 0) return -1;
    while (*p != '\0') {
        while (*p == '/') p++;
        const char *end = p;
        while (*end != '\0' && *end != '/') end++;
        std::string component(p, (size_t)(end - p));
        p = end;
        if (component.empty() || component == ".") continue;
        if (component == "..") {
            close(current);
            errno = EINVAL;
            return -1;
        }
        const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = openat(current, component.c_str(), flags);
        if (next < 0 && errno == ENOENT && createMode != 0) {
            // Another process may make it meanwhile; the open decides.
            if (mkdirat(current, component.c_str(), createMode) != 0 && errno != EEXIST) {
                int err = errno;
                close(current);
                errno = err;
                return -1;
            }
            next = openat(current, component.c_str(), flags);
        }
        int err = errno;
        close(current);
        if (next < 0) {
            errno = err;
            return -1;
        }
        current = next;
    }
    return current;
}

int PlatSafe_ReadFile(int dirFd, const char *name, size_t maxBytes, std::string *bytes) {
    if (name == nullptr || bytes == nullptr || strchr(name, '/') != nullptr) {
        errno = EINVAL;
        return -1;
    }
    // O_NONBLOCK: a planted pipe must not hold the reader; regular files
    // ignore the flag.
    int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    int rc = -1;
    int err = 0;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        err = errno;
    } else if (!S_ISREG(st.st_mode)) {
        err = EINVAL;
    } else if ((unsigned long long)st.st_size > maxBytes) {
        err = EFBIG;
    } else {
        std::string content;
        char block[8192];
        for (;;) {
            ssize_t n = read(fd, block, sizeof block);
            if (n < 0) {
                if (errno == EINTR) continue;
                err = errno;
                break;
            }
            if (n == 0) {
                rc = 0;
                break;
            }
            // The file may grow while it is read.
            if (content.size() + (size_t)n > maxBytes) {
                err = EFBIG;
                break;
            }
            content.append(block, (size_t)n);
        }
        if (rc == 0) bytes->swap(content);
    }
    close(fd);
    if (rc != 0) errno = err;
    return rc;
}

int PlatSafe_ReplaceFile(int dirFd, const char *name, const std::string &bytes, unsigned newMode) {
    if (name == nullptr || name[0] == '\0' || strchr(name, '/') != nullptr) {
        errno = EINVAL;
        return -1;
    }
    unsigned mode = newMode & 07777;
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) {
            errno = ELOOP;
            return -1;
        }
        if (!S_ISREG(st.st_mode)) {
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return -1;
        }
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return -1;
    }
    std::string side;
    int fd = -1;
    for (int attempt = 0; attempt < kSideNameAttempts && fd < 0; attempt++) {
        side = sideName(name);
        fd =
            openat(dirFd, side.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) return -1;
    }
    if (fd < 0) return -1;
    int err = 0;
    if (writeAll(fd, bytes) != 0 || fchmod(fd, mode) != 0 || fsync(fd) != 0) err = errno;
    if (close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && renameat(dirFd, side.c_str(), dirFd, name) != 0) err = errno;
    if (err != 0) {
        unlinkat(dirFd, side.c_str(), 0);
        errno = err;
        return -1;
    }
    // The rename itself reaches the disk with the folder.
    fsync(dirFd);
    return 0;
}

// ---------------------------------------------------------------------------
// Replacing a file by its path

static const unsigned kNewSaveMode = 0600;  // a new file holds the user's text

struct PlatSafeSave {
    char target[kPlatFileMaxPathBytes];  // the resolved folder and the name
    char side[kPlatFileMaxPathBytes];    // the side file
    char folder[kPlatFileMaxPathBytes];  // the resolved folder, synced after the rename
    PlatFileLock *lock;                  // the name's save lock
};

// Splits path into its folder ("." when it has none) and its name, and
// puts the folder's real path and the name into save. 0, or -1 with errno
// set (EISDIR when path names no file: it ends in '/', ".", "..").
static int resolveTarget(PlatSafeSave *save, const char *path) {
    const char *slash = strrchr(path, '/');
    const char *name = slash != nullptr ? slash + 1 : path;
    if (name[0] == '\0' || strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
        errno = EISDIR;
        return -1;
    }
    std::string folder = slash == nullptr ? std::string(".")
                         : slash == path  ? std::string("/")
                                          : std::string(path, (size_t)(slash - path));
    if (PlatFile_Resolve(folder.c_str(), save->folder, sizeof save->folder) != 0) return -1;
    const bool bRoot = strcmp(save->folder, "/") == 0;
    int n =
        snprintf(save->target, sizeof save->target, "%s%s%s", save->folder, bRoot ? "" : "/", name);
    if (n < 0 || (size_t)n >= sizeof save->target) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return 0;
}

// Releases the lock and frees the save, keeping errno.
static void freeSave(PlatSafeSave *save) {
    int err = errno;
    PlatFile_Unlock(&save->lock);
    free(save);
    errno = err;
}

PlatSafeSave *PlatSafe_BeginSave(const char *path, PlatFile **pFile) {
    if (pFile != nullptr) *pFile = nullptr;
    if (path == nullptr || path[0] == '\0' || pFile == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    PlatSafeSave *save = static_cast<PlatSafeSave *>(calloc(1, sizeof(PlatSafeSave)));
    if (save == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    PlatFile *file = nullptr;
    unsigned permissions = kNewSaveMode;
    int ok = resolveTarget(save, path) == 0;
    if (ok) {
        save->lock = PlatFile_Lock(save->target);
        ok = save->lock != nullptr;
    }
    if (ok) PlatFile_RemoveSides(save->target);
    if (ok && PlatFile_GetEntryMode(save->target, &permissions) != 0) {
        // Nothing there yet, or a link that the new file replaces: a file
        // private to the user.
        ok = errno == ENOENT || errno == ELOOP;
        permissions = kNewSaveMode;
    }
    if (ok) {
        file = PlatFile_CreateSide(save->target, permissions, save->side, sizeof save->side);
        ok = file != nullptr;
    }
    if (!ok) {
        if (errno == 0) errno = EIO;
        freeSave(save);
        return nullptr;
    }
    *pFile = file;
    return save;
}

const char *PlatSafe_SaveTarget(const PlatSafeSave *save) {
    return save != nullptr ? save->target : nullptr;
}

const char *PlatSafe_SaveSide(const PlatSafeSave *save) {
    return save != nullptr ? save->side : nullptr;
}

int PlatSafe_CommitSave(PlatSafeSave **save, PlatFile **pFile) {
    if (save == nullptr || *save == nullptr) {
        if (pFile != nullptr) PlatFile_Close(pFile);
        errno = EINVAL;
        return -1;
    }
    PlatSafeSave *s = *save;
    *save = nullptr;
    PlatFile *file = pFile != nullptr ? *pFile : nullptr;
    if (pFile != nullptr) *pFile = nullptr;

    // A side file that lost any byte never replaces the old file. The data
    // must be on the disk before the name points at it, or a crash could
    // leave the name empty.
    int ok = file != nullptr && PlatFile_Sync(file) == 0 && !PlatFile_WriteError(file);
    int err = ok ? 0 : (file != nullptr ? errno : EBADF);
    if (!ok && err == 0) err = EIO;
    if (PlatFile_Close(&file) != 0 && ok) {
        ok = 0;
        err = errno;
    }
    // rename replaces whatever is at the name, a link included, and never
    // writes through it.
    if (ok && PlatFile_Rename(s->side, s->target) != 0) {
        ok = 0;
        err = errno;
    }
    if (!ok) {
        PlatFile_Remove(s->side);
        errno = err;
        freeSave(s);
        return -1;
    }
    PlatFile_SyncFolder(s->folder);
    errno = 0;
    freeSave(s);
    return 0;
}

void PlatSafe_AbandonSave(PlatSafeSave **save, PlatFile **pFile) {
    int err = errno;
    if (pFile != nullptr) PlatFile_Close(pFile);
    if (save != nullptr && *save != nullptr) {
        PlatSafeSave *s = *save;
        *save = nullptr;
        PlatFile_Remove(s->side);
        freeSave(s);
    }
    errno = err;
}

int PlatSafe_SaveFile(const char *path, const void *data, size_t nBytes) {
    if (data == nullptr && nBytes > 0) {
        errno = EINVAL;
        return -1;
    }
    PlatFile *file = nullptr;
    PlatSafeSave *save = PlatSafe_BeginSave(path, &file);
    if (save == nullptr) return -1;
    if (nBytes > 0 && PlatFile_Write(file, data, nBytes) != nBytes) {
        PlatSafe_AbandonSave(&save, &file);
        return -1;
    }
    return PlatSafe_CommitSave(&save, &file);
}

const char *PlatSafe_SaveErrorText(int err) {
    switch (err) {
        case ELOOP:
            return "a symbolic link stands at the name of the file's lock";
        case ETIMEDOUT:
            return "another program has held the file's lock for too long";
        case EISDIR:
            return "a folder stands at the file's name";
        case EINVAL:
            return "something that is not a file stands at the file's name";
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return "the disk is full or the file is too large";
        case EACCES:
        case EPERM:
        case EROFS:
            return "the folder cannot be written to";
        case ENOENT:
        case ENOTDIR:
            return "the folder does not exist";
        default:
            return "the file could not be written";
    }
}

int PlatSafe_PlaceLink(int dirFd, const char *name, const char *target) {
    if (name == nullptr || name[0] == '\0' || strchr(name, '/') != nullptr || target == nullptr) {
        errno = EINVAL;
        return -1;
    }
    struct stat st;
    if (fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT) return -1;
        // Nothing there: the link is made in place (symlinkat never follows
        // a link at its own name; a name taken meanwhile fails with EEXIST).
        return symlinkat(target, dirFd, name);
    }
    if (!S_ISLNK(st.st_mode)) {
        errno = EEXIST;
        return -1;
    }
    // A link that already points to target stays as it is.
    const size_t nTargetBytes = strlen(target);
    std::vector<char> current(nTargetBytes + 2);
    ssize_t n = readlinkat(dirFd, name, current.data(), current.size());
    if (n >= 0 && (size_t)n == nTargetBytes && memcmp(current.data(), target, nTargetBytes) == 0) {
        return 1;
    }
    std::string side;
    int rc = -1;
    for (int attempt = 0; attempt < kSideNameAttempts && rc != 0; attempt++) {
        side = sideName(name);
        rc = symlinkat(target, dirFd, side.c_str());
        if (rc != 0 && errno != EEXIST) return -1;
    }
    if (rc != 0) return -1;
    if (renameat(dirFd, side.c_str(), dirFd, name) != 0) {
        int err = errno;
        unlinkat(dirFd, side.c_str(), 0);
        errno = err;
        return -1;
    }
    return 0;
}

int PlatSafe_ListFolders(const char *path, std::vector<std::string> *names) {
    if (path == nullptr || names == nullptr) {
        errno = EINVAL;
        return -1;
    }
    names->clear();
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    DIR *folder = fdopendir(fd);
    if (folder == nullptr) {
        int err = errno;
        close(fd);
        errno = err;
        return -1;
    }
    for (;;) {
        errno = 0;
        struct dirent *entry = readdir(folder);
        if (entry == nullptr) break;
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        struct stat st;
        if (fstatat(dirfd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR(st.st_mode)) {
            names->push_back(entry->d_name);
        }
    }
    int err = errno;
    closedir(folder);
    if (err != 0) {
        errno = err;
        return -1;
    }
    std::sort(names->begin(), names->end());
    return 0;
}

void PlatSafe_Close(int *fd) {
    if (fd == nullptr || *fd < 0) return;
    close(*fd);
    *fd = -1;
}
