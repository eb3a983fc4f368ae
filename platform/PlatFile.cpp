// Files over the C library's buffered streams, with a fault hook for tests,
// and the system services of a safe file replacement (side files, syncs,
// locks, modes, real paths).
#include "platform/PlatFile.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Mode of every file this layer creates.
static const mode_t kNewFileMode = 0600;
// Added to a target's path for its side files; the X's become random.
static const char kSideTemplate[] = ".XXXXXX.tmp";
static const int kSideSuffixBytes = 4;  // ".tmp" after the random part
static const int kSideRandomBytes = 6;
// Added to a target's path for its lock file.
static const char kLockSuffix[] = ".lock";

struct PlatFile {
    FILE *stream;      // the open C-library stream
    char *path;        // the path it was opened with (for the observer), owned
    char *buffer;      // the I/O buffer given with PlatFile_SetBuffer, or null
    bool failed;       // a read or write failed (also an injected one)
    bool writeFailed;  // a write failed (also an injected one): bytes were lost
    bool pending;      // bytes were handed to the stream since it last reached the system
    int writeErr;      // the system error of the first lost write, or 0
};

// Records that bytes written to the file were lost, with the system error.
// The C library drops a buffer it could not write (a full disk, a size
// limit) and later flushes then succeed, so the first failure is kept for
// PlatFile_Sync and PlatFile_Close to report.
static void noteLostWrite(PlatFile *file, int err) {
    file->failed = true;
    file->writeFailed = true;
    if (file->writeErr == 0) file->writeErr = err != 0 ? err : EIO;
}

// After a real stream call: a stream error while written bytes were still
// buffered means the call flushed them and the flush failed.
static void checkStream(PlatFile *file, int err) {
    if (file->pending && ferror(file->stream)) noteLostWrite(file, err);
}

// Pending faults: for each operation the number of calls still to pass
// before one fails (0 = none pending) and the error it fails with.
static struct {
    std::atomic<int> countdown[kPlatFileOpCount];
    std::atomic<int> error[kPlatFileOpCount];
} s_faults;

// The test observer and its context.
static struct {
    std::atomic<PlatFileObserver> observer;
    std::atomic<void *> context;
} s_observer;

static void notify(PlatFileOp op, const char *path) {
    PlatFileObserver observer = s_observer.observer.load();
    if (observer != nullptr) observer(op, path != nullptr ? path : "", s_observer.context.load());
}

void PlatFile_SetObserver(PlatFileObserver observer, void *context) {
    s_observer.context.store(context);
    s_observer.observer.store(observer);
}

// True when this call of op is the one a test asked to fail; errno is then set.
static bool injected(PlatFileOp op) {
    int n = s_faults.countdown[op].load(std::memory_order_relaxed);
    while (n > 0) {
        if (s_faults.countdown[op].compare_exchange_weak(n, n - 1)) {
            if (n == 1) {
                errno = s_faults.error[op].load(std::memory_order_relaxed);
                return true;
            }
            return false;
        }
    }
    return false;
}

void PlatFile_InjectFault(PlatFileOp op, int nthCall, int err) {
    if (op < 0 || op >= kPlatFileOpCount) return;
    s_faults.error[op].store(err, std::memory_order_relaxed);
    s_faults.countdown[op].store(nthCall > 0 ? nthCall : 0, std::memory_order_relaxed);
}

void PlatFile_ClearFaults() {
    for (int op = 0; op < kPlatFileOpCount; ++op) s_faults.countdown[op].store(0);
}

// The open(2) flags of a C-library mode, or -1 for a mode it does not know.
static int openFlags(const char *mode) {
    int flags = 0;
    switch (mode[0]) {
        case 'r':
            flags = 0;
            break;
        case 'w':
            flags = O_CREAT | O_TRUNC;
            break;
        case 'a':
            flags = O_CREAT | O_APPEND;
            break;
        default:
            return -1;
    }
    bool bUpdate = strchr(mode + 1, '+') != nullptr;
    if (bUpdate)
        flags |= O_RDWR;
    else
        flags |= mode[0] == 'r' ? O_RDONLY : O_WRONLY;
    if (strchr(mode + 1, 'x') != nullptr) flags |= O_EXCL;
    return flags | O_CLOEXEC;
}

// Wraps an open descriptor in a new PlatFile (stream mode `mode`). Returns
// it, or null with errno set; the descriptor is closed on failure.
static PlatFile *wrapDescriptor(int fd, const char *path, const char *mode) {
    PlatFile *file = static_cast<PlatFile *>(calloc(1, sizeof(PlatFile)));
    char *pathCopy = strdup(path);
    FILE *stream = file != nullptr && pathCopy != nullptr ? fdopen(fd, mode) : nullptr;
    if (stream == nullptr) {
        int err = file == nullptr || pathCopy == nullptr ? ENOMEM : errno;
        close(fd);
        free(pathCopy);
        free(file);
        errno = err;
        return nullptr;
    }
    file->stream = stream;
    file->path = pathCopy;
    return file;
}

PlatFile *PlatFile_Open(const char *path, const char *mode) {
    if (path == nullptr || mode == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    if (injected(kPlatFileOpOpen)) return nullptr;
    int flags = openFlags(mode);
    if (flags < 0) {
        errno = EINVAL;
        return nullptr;
    }
    // A writing mode never follows a link at the name: the write would land
    // in whatever file the link's owner chose. O_NONBLOCK keeps a planted
    // pipe from holding the open until it is refused below.
    const bool bWrites = (flags & O_ACCMODE) != O_RDONLY;
    if (bWrites) flags |= O_NOFOLLOW | O_NONBLOCK;
    int fd;
    do {
        fd = open(path, flags, kNewFileMode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    if (bWrites) {
        struct stat st;
        int err = fstat(fd, &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
        if (err == 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) err = errno;
        if (err != 0) {
            close(fd);
            errno = err;
            return nullptr;
        }
    }
    // The stream mode without 'x', which fdopen does not take.
    char streamMode[8];
    size_t n = 0;
    for (const char *c = mode; *c != 0 && n + 1 < sizeof streamMode; ++c)
        if (*c != 'x') streamMode[n++] = *c;
    streamMode[n] = 0;
    return wrapDescriptor(fd, path, streamMode);
}

int PlatFile_SetBuffer(PlatFile *file, size_t nBytes) {
    if (file == nullptr || file->buffer != nullptr || nBytes == 0) {
        errno = EINVAL;
        return -1;
    }
    file->buffer = static_cast<char *>(malloc(nBytes));
    if (file->buffer == nullptr) {
        errno = ENOMEM;
        return -1;
    }
    if (setvbuf(file->stream, file->buffer, _IOFBF, nBytes) != 0) {
        free(file->buffer);
        file->buffer = nullptr;
        return -1;
    }
    return 0;
}

size_t PlatFile_Read(PlatFile *file, void *data, size_t nBytes) {
    if (file == nullptr) {
        errno = EBADF;
        return 0;
    }
    if (injected(kPlatFileOpRead)) {
        file->failed = true;
        return 0;
    }
    errno = 0;
    size_t nRead = fread(data, 1, nBytes, file->stream);
    if (nRead < nBytes && ferror(file->stream)) {
        file->failed = true;
        // Reading after a write first flushes what was written.
        checkStream(file, errno);
    }
    if (!ferror(file->stream)) file->pending = false;
    return nRead;
}

size_t PlatFile_Write(PlatFile *file, const void *data, size_t nBytes) {
    if (file == nullptr) {
        errno = EBADF;
        return 0;
    }
    if (injected(kPlatFileOpWrite)) {
        noteLostWrite(file, errno);
        return 0;
    }
    if (nBytes == 0) return 0;
    file->pending = true;
    bool bHadError = ferror(file->stream) != 0;
    errno = 0;
    size_t nWritten = fwrite(data, 1, nBytes, file->stream);
    int err = errno;
    // A full buffer is flushed inside the write, which may fail for bytes of
    // earlier writes although this one's all went into the buffer.
    if (nWritten < nBytes || (!bHadError && ferror(file->stream))) {
        noteLostWrite(file, err);
        errno = file->writeErr;
    }
    return nWritten;
}

int PlatFile_Seek(PlatFile *file, long long offset, int whence) {
    if (file == nullptr) {
        errno = EBADF;
        return -1;
    }
    if (injected(kPlatFileOpSeek)) return -1;
    // A seek first flushes what was written.
    if (fseeko(file->stream, static_cast<off_t>(offset), whence) != 0) {
        int err = errno;
        checkStream(file, err);
        errno = err;
        return -1;
    }
    file->pending = false;
    return 0;
}

long long PlatFile_Tell(PlatFile *file) {
    if (file == nullptr) {
        errno = EBADF;
        return -1;
    }
    return static_cast<long long>(ftello(file->stream));
}

int PlatFile_Flush(PlatFile *file) {
    if (file == nullptr) {
        errno = EBADF;
        return -1;
    }
    if (injected(kPlatFileOpFlush)) return -1;
    if (fflush(file->stream) != 0) {
        noteLostWrite(file, errno);
        errno = file->writeErr;
        return -1;
    }
    file->pending = false;
    return 0;
}

int PlatFile_Error(PlatFile *file) {
    return file != nullptr && (file->failed || ferror(file->stream)) ? 1 : 0;
}

int PlatFile_WriteError(PlatFile *file) {
    if (file == nullptr) return 0;
    checkStream(file, EIO);
    return file->writeFailed ? 1 : 0;
}

int PlatFile_Close(PlatFile **file) {
    if (file == nullptr || *file == nullptr) return 0;
    PlatFile *f = *file;
    *file = nullptr;
    int rc = 0;
    int err = 0;
    if (injected(kPlatFileOpClose)) {
        rc = -1;
        err = errno;
    }
    if (fclose(f->stream) != 0 && rc == 0) {
        rc = -1;
        err = errno;
    }
    // Bytes lost by an earlier write or flush: the file is not whole.
    if (f->writeFailed && rc == 0) {
        rc = -1;
        err = f->writeErr != 0 ? f->writeErr : EIO;
    }
    free(f->buffer);
    free(f->path);
    free(f);
    if (rc != 0) errno = err;
    return rc;
}

int PlatFile_Rename(const char *from, const char *to) {
    if (from == nullptr || to == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (injected(kPlatFileOpRename)) return -1;
    if (rename(from, to) != 0) return -1;
    notify(kPlatFileOpRename, to);
    return 0;
}

int PlatFile_Remove(const char *path) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (injected(kPlatFileOpRemove)) return -1;
    return remove(path) == 0 ? 0 : -1;
}

// ---------------------------------------------------------------------------
// Replacing files

// The offset of the name in path (after the last '/').
static size_t nameOffset(const char *path) {
    const char *slash = strrchr(path, '/');
    return slash != nullptr ? (size_t)(slash - path) + 1 : 0;
}

PlatFile *PlatFile_CreateSide(const char *targetPath, unsigned permissions, char *sidePath,
                              size_t nSideBytes) {
    if (targetPath == nullptr || targetPath[0] == 0 || sidePath == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    if (injected(kPlatFileOpOpen) || injected(kPlatFileOpCreateSide)) return nullptr;
    size_t nTargetBytes = strlen(targetPath);
    if (nTargetBytes + sizeof kSideTemplate > nSideBytes) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    memcpy(sidePath, targetPath, nTargetBytes);
    memcpy(sidePath + nTargetBytes, kSideTemplate, sizeof kSideTemplate);
    // O_EXCL never follows a link at the name; O_NOFOLLOW says so twice.
    int fd = mkostemps(sidePath, kSideSuffixBytes, O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return nullptr;
    if (fchmod(fd, (mode_t)(permissions & 07777)) != 0) {
        int err = errno;
        close(fd);
        unlink(sidePath);
        errno = err;
        return nullptr;
    }
    PlatFile *file = wrapDescriptor(fd, sidePath, "w+b");
    if (file == nullptr) {
        int err = errno;
        unlink(sidePath);
        errno = err;
        return nullptr;
    }
    notify(kPlatFileOpCreateSide, sidePath);
    return file;
}

int PlatFile_IsSideName(const char *targetName, const char *name) {
    if (targetName == nullptr || name == nullptr) return 0;
    size_t nTarget = strlen(targetName);
    if (nTarget == 0 || strlen(name) != nTarget + sizeof kSideTemplate - 1) return 0;
    if (memcmp(name, targetName, nTarget) != 0 || name[nTarget] != '.') return 0;
    const char *random = name + nTarget + 1;
    for (int i = 0; i < kSideRandomBytes; ++i) {
        char c = random[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return 0;
    }
    return strcmp(random + kSideRandomBytes, ".tmp") == 0;
}

int PlatFile_RemoveSides(const char *targetPath) {
    if (targetPath == nullptr || targetPath[0] == 0) {
        errno = EINVAL;
        return -1;
    }
    size_t nFolderBytes = nameOffset(targetPath);
    const char *targetName = targetPath + nFolderBytes;
    char folder[kPlatFileMaxPathBytes];
    if (nFolderBytes >= sizeof folder) {
        errno = ENAMETOOLONG;
        return -1;
    }
    if (nFolderBytes == 0) {
        strcpy(folder, ".");
    } else {
        memcpy(folder, targetPath, nFolderBytes);
        folder[nFolderBytes] = 0;
    }
    DIR *dir = opendir(folder);
    if (dir == nullptr) return -1;
    int nRemoved = 0;
    int dirFd = dirfd(dir);
    for (struct dirent *entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
        // unlinkat removes a planted link itself, never what it points to.
        if (PlatFile_IsSideName(targetName, entry->d_name) &&
            unlinkat(dirFd, entry->d_name, 0) == 0)
            ++nRemoved;
    }
    closedir(dir);
    return nRemoved;
}

int PlatFile_Sync(PlatFile *file) {
    if (file == nullptr) {
        errno = EBADF;
        return -1;
    }
    if (injected(kPlatFileOpSync)) return -1;
    if (fflush(file->stream) != 0) {
        noteLostWrite(file, errno);
        errno = file->writeErr;
        return -1;
    }
    file->pending = false;
    // A file that lost bytes must not be taken for a whole one.
    if (file->writeFailed) {
        errno = file->writeErr != 0 ? file->writeErr : EIO;
        return -1;
    }
    int rc;
    do {
        rc = fsync(fileno(file->stream));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return -1;
    notify(kPlatFileOpSync, file->path);
    return 0;
}

int PlatFile_SyncFolder(const char *folderPath) {
    if (folderPath == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (injected(kPlatFileOpSyncFolder)) return -1;
    int fd = open(folderPath[0] != 0 ? folderPath : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int rc;
    do {
        rc = fsync(fd);
    } while (rc != 0 && errno == EINTR);
    int err = errno;
    close(fd);
    if (rc != 0) {
        errno = err;
        return -1;
    }
    notify(kPlatFileOpSyncFolder, folderPath);
    return 0;
}

struct PlatFileLock {
    int fd;              // the open lock file, flocked
    dev_t device;        // its identity, to tell it from a newer lock file
    ino_t inode;         //
    char *path;          // the lock file's path, owned
    PlatFileLock *next;  // the next lock this thread holds
};

// The locks the current thread holds, so that it never waits for itself.
static thread_local PlatFileLock *t_heldLocks = nullptr;

// Milliseconds of the monotonic clock.
static long long nowMs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Takes the flock of fd, trying again until deadlineMs (monotonic). 0, or
// -1 with errno set (ETIMEDOUT when the lock stayed held).
static int lockUntil(int fd, long long deadlineMs) {
    int pauseMs = 1;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return -1;
        long long leftMs = deadlineMs - nowMs();
        if (leftMs <= 0) {
            errno = ETIMEDOUT;
            return -1;
        }
        // The holder gives no notice when it lets go: look again soon at
        // first, then less often.
        struct timespec pause = {0, (long)(pauseMs < leftMs ? pauseMs : leftMs) * 1000000L};
        nanosleep(&pause, nullptr);
        if (pauseMs < 50) pauseMs *= 2;
    }
}

PlatFileLock *PlatFile_Lock(const char *path) {
    return PlatFile_LockWithin(path, kPlatFileLockWaitMs);
}

PlatFileLock *PlatFile_LockWithin(const char *path, int waitMs) {
    const long long deadlineMs = nowMs() + (waitMs > 0 ? waitMs : 0);
    if (path == nullptr || path[0] == 0) {
        errno = EINVAL;
        return nullptr;
    }
    if (injected(kPlatFileOpLock)) return nullptr;
    size_t nPathBytes = strlen(path);
    char *lockPath = static_cast<char *>(malloc(nPathBytes + sizeof kLockSuffix));
    PlatFileLock *lock = static_cast<PlatFileLock *>(calloc(1, sizeof(PlatFileLock)));
    if (lockPath == nullptr || lock == nullptr) {
        free(lockPath);
        free(lock);
        errno = ENOMEM;
        return nullptr;
    }
    memcpy(lockPath, path, nPathBytes);
    memcpy(lockPath + nPathBytes, kLockSuffix, sizeof kLockSuffix);

    int err = 0;
    int fd = -1;
    for (;;) {
        // Read-only is enough for flock; a link planted at the name is
        // refused, and a planted pipe does not hold the open (O_NONBLOCK).
        fd = open(lockPath, O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kNewFileMode);
        if (fd < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        struct stat held;
        if (fstat(fd, &held) != 0) {
            err = errno;
            break;
        }
        if (!S_ISREG(held.st_mode)) {
            err = EEXIST;
            break;
        }
        bool bMine = false;
        for (PlatFileLock *l = t_heldLocks; l != nullptr; l = l->next)
            bMine = bMine || (l->device == held.st_dev && l->inode == held.st_ino);
        if (bMine) {
            err = EDEADLK;
            break;
        }
        if (lockUntil(fd, deadlineMs) != 0) {
            err = errno;
            break;
        }
        // The holder before us deletes the lock file as it lets go; a lock
        // on a deleted file excludes nobody, so start again on the new one.
        struct stat now;
        if (lstat(lockPath, &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino) {
            lock->device = held.st_dev;
            lock->inode = held.st_ino;
            break;
        }
        close(fd);
        fd = -1;
    }
    if (err != 0) {
        if (fd >= 0) close(fd);
        free(lockPath);
        free(lock);
        errno = err;
        return nullptr;
    }
    lock->fd = fd;
    lock->path = lockPath;
    lock->next = t_heldLocks;
    t_heldLocks = lock;
    notify(kPlatFileOpLock, path);
    return lock;
}

void PlatFile_Unlock(PlatFileLock **lock) {
    if (lock == nullptr || *lock == nullptr) return;
    PlatFileLock *l = *lock;
    *lock = nullptr;
    int err = errno;
    for (PlatFileLock **p = &t_heldLocks; *p != nullptr; p = &(*p)->next) {
        if (*p == l) {
            *p = l->next;
            break;
        }
    }
    // Deleted while still held, so that no one locks the old file after us.
    unlink(l->path);
    close(l->fd);
    free(l->path);
    free(l);
    errno = err;
}

PlatFileKind PlatFile_Kind(const char *path) {
    struct stat st;
    if (path == nullptr || path[0] == '\0' || stat(path, &st) != 0) return kPlatFileNone;
    if (S_ISREG(st.st_mode)) return kPlatFileRegular;
    if (S_ISDIR(st.st_mode)) return kPlatFileFolder;
    return kPlatFileOther;
}

int PlatFile_GetMode(const char *path, unsigned *permissions) {
    if (path == nullptr || permissions == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (injected(kPlatFileOpMode)) return -1;
    struct stat st;
    if (stat(path, &st) != 0) return -1;
    *permissions = (unsigned)(st.st_mode & 07777);
    return 0;
}

int PlatFile_GetEntryMode(const char *path, unsigned *permissions) {
    if (path == nullptr || permissions == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (injected(kPlatFileOpMode)) return -1;
    struct stat st;
    if (lstat(path, &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
    }
    *permissions = (unsigned)(st.st_mode & 07777);
    return 0;
}

int PlatFile_SetMode(const char *path, unsigned permissions) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (injected(kPlatFileOpSetMode)) return -1;
    return chmod(path, (mode_t)(permissions & 07777));
}

// Links followed at most while resolving a path that names nothing yet.
static const int kMaxLinkHops = 40;

// realpath of a path whose last part may be missing: the real folder and
// the name. 0, or -1 with errno set (ENOENT when the folder is missing).
static int resolveMissing(const char *path, char *out, size_t nOutBytes) {
    size_t nFolderBytes = nameOffset(path);
    const char *name = path + nFolderBytes;
    char folder[kPlatFileMaxPathBytes];
    if (nFolderBytes >= sizeof folder) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(folder, path, nFolderBytes);
    folder[nFolderBytes] = 0;
    char *real = realpath(nFolderBytes > 0 ? folder : ".", nullptr);
    if (real == nullptr) return -1;
    int n = snprintf(out, nOutBytes, "%s%s%s", real, strcmp(real, "/") == 0 ? "" : "/", name);
    free(real);
    if (n < 0 || (size_t)n >= nOutBytes) {
        errno = ERANGE;
        return -1;
    }
    return 0;
}

int PlatFile_Resolve(const char *path, char *out, size_t nOutBytes) {
    if (path == nullptr || path[0] == 0 || out == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (injected(kPlatFileOpResolve)) return -1;
    char current[kPlatFileMaxPathBytes];
    if (strlen(path) >= sizeof current) {
        errno = ENAMETOOLONG;
        return -1;
    }
    strcpy(current, path);
    for (int nHops = 0; nHops <= kMaxLinkHops; ++nHops) {
        char *real = realpath(current, nullptr);
        if (real != nullptr) {
            size_t nBytes = strlen(real);
            int rc = 0;
            if (nBytes + 1 > nOutBytes) {
                rc = -1;
            } else {
                memcpy(out, real, nBytes + 1);
            }
            free(real);
            if (rc != 0) errno = ERANGE;
            return rc;
        }
        if (errno != ENOENT) return -1;
        // Nothing there: a new file, or a link to one that is not made yet,
        // which is followed so that the file appears where it points.
        struct stat st;
        if (lstat(current, &st) != 0 || !S_ISLNK(st.st_mode)) {
            if (resolveMissing(current, out, nOutBytes) == 0) return 0;
            if (errno != ENOENT) return -1;
            // A missing folder: the path as it is, which will fail to open.
            if (strlen(current) + 1 > nOutBytes) {
                errno = ERANGE;
                return -1;
            }
            strcpy(out, current);
            return 0;
        }
        char link[kPlatFileMaxPathBytes];
        ssize_t nLinkBytes = readlink(current, link, sizeof link - 1);
        if (nLinkBytes < 0) return -1;
        link[nLinkBytes] = 0;
        if (link[0] == '/') {
            strcpy(current, link);
        } else {
            size_t nFolderBytes = nameOffset(current);
            if (nFolderBytes + (size_t)nLinkBytes + 1 > sizeof current) {
                errno = ENAMETOOLONG;
                return -1;
            }
            memcpy(current + nFolderBytes, link, (size_t)nLinkBytes + 1);
        }
    }
    errno = ELOOP;
    return -1;
}
