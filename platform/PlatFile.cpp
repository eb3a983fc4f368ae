// Files over the C library's buffered streams, with a fault hook for tests.
#include "platform/PlatFile.h"

#include <errno.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

struct PlatFile {
    FILE *stream;      // the open C-library stream
    char *buffer;      // the I/O buffer given with PlatFile_SetBuffer, or null
    bool failed;       // a read or write failed (also an injected one)
    bool writeFailed;  // a write failed (also an injected one)
};

// Pending faults: for each operation the number of calls still to pass
// before one fails (0 = none pending) and the error it fails with.
static struct {
    std::atomic<int> countdown[kPlatFileOpCount];
    std::atomic<int> error[kPlatFileOpCount];
} s_faults;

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

PlatFile *PlatFile_Open(const char *path, const char *mode) {
    if (path == nullptr || mode == nullptr) {
        errno = EINVAL;
        return nullptr;
    }
    if (injected(kPlatFileOpOpen)) return nullptr;
    PlatFile *file = static_cast<PlatFile *>(calloc(1, sizeof(PlatFile)));
    if (file == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    file->stream = fopen(path, mode);
    if (file->stream == nullptr) {
        int err = errno;
        free(file);
        errno = err;
        return nullptr;
    }
    return file;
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
    size_t nRead = fread(data, 1, nBytes, file->stream);
    if (nRead < nBytes && ferror(file->stream)) file->failed = true;
    return nRead;
}

size_t PlatFile_Write(PlatFile *file, const void *data, size_t nBytes) {
    if (file == nullptr) {
        errno = EBADF;
        return 0;
    }
    if (injected(kPlatFileOpWrite)) {
        file->failed = true;
        file->writeFailed = true;
        return 0;
    }
    size_t nWritten = fwrite(data, 1, nBytes, file->stream);
    if (nWritten < nBytes) {
        file->failed = true;
        file->writeFailed = true;
    }
    return nWritten;
}

int PlatFile_Seek(PlatFile *file, long long offset, int whence) {
    if (file == nullptr) {
        errno = EBADF;
        return -1;
    }
    if (injected(kPlatFileOpSeek)) return -1;
    return fseeko(file->stream, static_cast<off_t>(offset), whence) == 0 ? 0 : -1;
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
    return fflush(file->stream) == 0 ? 0 : -1;
}

int PlatFile_Error(PlatFile *file) {
    return file != nullptr && (file->failed || ferror(file->stream)) ? 1 : 0;
}

int PlatFile_WriteError(PlatFile *file) { return file != nullptr && file->writeFailed ? 1 : 0; }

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
    free(f->buffer);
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
    return rename(from, to) == 0 ? 0 : -1;
}

int PlatFile_Remove(const char *path) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (injected(kPlatFileOpRemove)) return -1;
    return remove(path) == 0 ? 0 : -1;
}
