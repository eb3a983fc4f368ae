// The input-method link's common services: ports, process ids, the shared
// segment and its robust lock, byte order and localized texts.
#include "host/imlink/IMCS.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "MapCommon/LocStr.h"
#include "platform/MsgPort.h"
#include "platform/PlatFront.h"

// ---- ports ---------------------------------------------------------------

struct IMCSLocalPort {
    MsgLocalPort *port;         // the serving port, owned
    IMCSPortCallback callback;  // the owner's callback
    void *userData;             // handed to the callback
};

static void portTrampoline(MsgLocalPort *, int32_t msgId, const void *data, size_t nBytes,
                           int peerPid, void **replyData, size_t *replyBytes, void *userData) {
    IMCSLocalPort *handle = (IMCSLocalPort *)userData;
    handle->callback(msgId, data, nBytes, peerPid, replyData, replyBytes, handle->userData);
}

IMCSLocalPort *IMCS_InstallLocalPortForName(const char *name, IMCSPortCallback callback,
                                            void *userData) {
    if (name == nullptr || callback == nullptr) return nullptr;
    IMCSLocalPort *handle = (IMCSLocalPort *)calloc(1, sizeof(IMCSLocalPort));
    if (handle == nullptr) return nullptr;
    handle->callback = callback;
    handle->userData = userData;
    handle->port = MsgPort_CreateLocal(name, portTrampoline, handle, nullptr, nullptr);
    if (handle->port == nullptr) {
        free(handle);
        return nullptr;
    }
    return handle;
}

void IMCS_DisposeLocalPort(IMCSLocalPort **port) {
    if (port == nullptr || *port == nullptr) return;
    MsgPort_DisposeLocal(&(*port)->port);
    free(*port);
    *port = nullptr;
}

int IMCS_HasPendingInput(IMCSLocalPort *port) {
    return port != nullptr && MsgPort_HasPendingInput(port->port);
}

int IMCS_IsLocalPortValid(IMCSLocalPort *port) { return port != nullptr && port->port != nullptr; }

int IMCS_PortExists(const char *name) {
    if (name == nullptr) return 0;
    MsgRemotePort *remote = MsgPort_OpenRemoteWithin(name, 0);
    int exists = remote != nullptr || errno == EAGAIN;
    MsgPort_CloseRemote(&remote);
    return exists;
}

int IMCS_Post(const char *name, int32_t msgId, const void *data, size_t nBytes,
              double sendTimeout) {
    if (name == nullptr) return 0;
    MsgRemotePort *remote = MsgPort_OpenRemoteWithin(name, sendTimeout);
    if (remote == nullptr) return 0;
    int rc = MsgPort_Send(remote, msgId, data, nBytes, sendTimeout, 0, nullptr, nullptr, nullptr);
    MsgPort_CloseRemote(&remote);
    return rc == kMsgPortSuccess;
}

int IMCS_Ask(const char *name, int32_t msgId, const void *data, size_t nBytes, void **replyData,
             size_t *replyBytes) {
    if (replyData != nullptr) *replyData = nullptr;
    if (replyBytes != nullptr) *replyBytes = 0;
    if (name == nullptr) return 0;
    MsgRemotePort *remote = MsgPort_OpenRemoteWithin(name, kIMSendTimeout);
    if (remote == nullptr) return 0;
    int rc = MsgPort_Send(remote, msgId, data, nBytes, kIMSendTimeout, kIMReceiveTimeout,
                          kIMReplyMode, replyData, replyBytes);
    MsgPort_CloseRemote(&remote);
    return rc == kMsgPortSuccess;
}

int IMCS_IsClientPeer(const char *senderName, int peerPid) {
    char expected[kIMMaxPortNameBytes + 1];
    if (senderName == nullptr || !IMFmt_ClientPortName(peerPid, expected, sizeof expected))
        return 0;
    return strcmp(senderName, expected) == 0;
}

int IMCS_IsPortOwner(const char *name, int peerPid) {
    if (name == nullptr || peerPid <= 0) return 0;
    MsgRemotePort *remote = MsgPort_OpenRemoteWithin(name, 0);
    int owner = MsgPort_OwnerPid(remote);
    MsgPort_CloseRemote(&remote);
    return owner > 0 && owner == peerPid;
}

// ---- process ids ---------------------------------------------------------

static int formatPid(int pid, char *buffer, size_t nBytes) {
    if (buffer == nullptr || nBytes < 5) return 0;
    buffer[0] = 0;
    if (pid <= 0) return 0;
    int n = snprintf(buffer, nBytes, "%04x", (unsigned)pid);
    if (n < 0 || (size_t)n >= nBytes) {
        buffer[0] = 0;
        return 0;
    }
    return 1;
}

int IMCS_GetCurrentProcessIDStr(char *buffer, size_t nBytes) {
    return formatPid((int)getpid(), buffer, nBytes);
}

int IMCS_GetFrontProcessIDStr(char *buffer, size_t nBytes) {
    int pid = 0;
    if (buffer == nullptr || nBytes < 5) return 0;
    if (!PlatFront_GetFrontApplication(&pid, nullptr, 0)) {
        buffer[0] = 0;
        return 0;
    }
    return formatPid(pid, buffer, nBytes);
}

int IMCS_GetPIDForPIDStr(const char *text, int *pid) {
    if (text == nullptr || pid == nullptr) return 0;
    size_t n = strlen(text);
    if (n < 4 || n > 8) return 0;
    unsigned long value = 0;
    for (size_t i = 0; i < n; i++) {
        char c = text[i];
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
        if (digit < 0) return 0;
        value = value * 16 + (unsigned long)digit;
    }
    if (value == 0 || value > 0x7FFFFFFF) return 0;
    *pid = (int)value;
    return 1;
}

// ---- shared segment and lock ----------------------------------------------

// The lock block after the table.
struct IMCSLock {
    uint32_t signature;     // kLockSignature once the mutex is made
    uint32_t version;       // kLockVersion
    pthread_mutex_t mutex;  // process-shared, robust
};

static_assert((int)kIMSegmentLockOffset >= (int)kIMTableBytes, "lock block overlaps the table");
static_assert(kIMSegmentLockOffset % 8 == 0, "lock block must be aligned");
static_assert(kIMSegmentLockOffset + sizeof(IMCSLock) <= kIMSegmentBytes, "segment too small");

static const uint32_t kLockSignature = 0x5476784C;  // 'TvxL'
static const uint32_t kLockVersion = 1;
// Name of the file in the port folder that serialises creating segments.
static const char kSegmentLockFile[] = ".imlink-segment.lock";

// The key of the user's segment: a hash of the user id and the port folder.
static bool segmentKey(key_t *key, std::string *folderOut) {
    char folder[512];
    if (!MsgPort_Folder(folder, sizeof folder)) return false;
    uint32_t hash = 2166136261u;  // FNV-1a
    auto mix = [&hash](const void *bytes, size_t n) {
        for (size_t i = 0; i < n; i++) {
            hash ^= ((const unsigned char *)bytes)[i];
            hash *= 16777619u;
        }
    };
    uid_t uid = geteuid();
    mix("Tavx", 4);
    mix(&uid, sizeof uid);
    mix(folder, strlen(folder));
    key_t result = (key_t)hash;
    if (result == IPC_PRIVATE || result == (key_t)-1) result = (key_t)0x54617678;
    *key = result;
    if (folderOut != nullptr) *folderOut = folder;
    return true;
}

// Whether the segment id is the user's own, of mode 0600 and our size.
static bool segmentIsOurs(int id) {
    struct shmid_ds info;
    if (shmctl(id, IPC_STAT, &info) != 0) return false;
    uid_t uid = geteuid();
    return info.shm_perm.uid == uid && info.shm_perm.cuid == uid &&
           (info.shm_perm.mode & 0777) == 0600 && info.shm_segsz == (size_t)kIMSegmentBytes;
}

// Takes the creation lock file, trying for about a second. Returns its
// descriptor or -1.
static int takeCreationLock(const std::string &folder) {
    std::string path = folder + "/" + kSegmentLockFile;
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    for (int attempt = 0; attempt < 200; attempt++) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        struct timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    close(fd);
    return -1;
}

static IMCSLock *lockOf(unsigned char *table) { return (IMCSLock *)(table + kIMSegmentLockOffset); }

// Makes the lock of a segment that has none yet (new, or left half made),
// clearing the whole segment first.
static bool prepareSegment(unsigned char *table) {
    IMCSLock *lock = lockOf(table);
    if (__atomic_load_n(&lock->signature, __ATOMIC_ACQUIRE) == kLockSignature &&
        lock->version == kLockVersion)
        return true;
    memset(table, 0, kIMSegmentBytes);
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return false;
    bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutex_init(&lock->mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    if (!ok) return false;
    lock->version = kLockVersion;
    __atomic_store_n(&lock->signature, kLockSignature, __ATOMIC_RELEASE);
    return true;
}

// Moves the attach count by delta within 0..255, without the lock (the
// count is only informative; the atomic step keeps it exact).
static void moveAttachCount(unsigned char *table, int delta) {
    unsigned char *count = table + kIMTableAttachCountOffset;
    unsigned char old = __atomic_load_n(count, __ATOMIC_RELAXED);
    for (;;) {
        int next = (int)old + delta;
        if (next < 0 || next > 255) return;
        if (__atomic_compare_exchange_n(count, &old, (unsigned char)next, false, __ATOMIC_ACQ_REL,
                                        __ATOMIC_RELAXED))
            return;
    }
}

unsigned char *IMCS_ObtainSharedMemory(int *shmId, IMCSLock **lock) {
    if (shmId != nullptr) *shmId = -1;
    if (lock != nullptr) *lock = nullptr;
    key_t key;
    std::string folder;
    if (!segmentKey(&key, &folder)) return nullptr;
    int creationLock = takeCreationLock(folder);
    if (creationLock < 0) return nullptr;

    unsigned char *table = nullptr;
    int id = shmget(key, kIMSegmentBytes, 0600);
    if (id < 0 && errno == ENOENT) id = shmget(key, kIMSegmentBytes, IPC_CREAT | IPC_EXCL | 0600);
    if (id >= 0 && segmentIsOurs(id)) {
        void *address = shmat(id, nullptr, 0);
        if (address != (void *)-1) {
            table = (unsigned char *)address;
            if (!prepareSegment(table)) {
                shmdt(address);
                table = nullptr;
            }
        }
    }
    flock(creationLock, LOCK_UN);
    close(creationLock);
    if (table == nullptr) return nullptr;

    moveAttachCount(table, +1);
    if (shmId != nullptr) *shmId = id;
    if (lock != nullptr) *lock = lockOf(table);
    return table + 1;
}

unsigned char *IMCS_TableOfView(unsigned char *view) {
    return view == nullptr ? nullptr : view - 1;
}

void IMCS_ReleaseSharedMemory(unsigned char *view) {
    if (view == nullptr) return;
    unsigned char *table = view - 1;
    moveAttachCount(table, -1);
    shmdt(table);
}

int IMCS_ClearSharedMemoryRegardless(unsigned char *view, IMCSLock *lock) {
    if (view == nullptr || lock == nullptr) return 0;
    if (!IMCS_LockSemRegardless(lock)) return 0;
    unsigned char *table = view - 1;
    IMTable_SetByte(table, kIMTableIMToServerBlockedOffset, 0);
    IMTable_SetByte(table, kIMTableServerToIMBlockedOffset, 0);
    IMTable_SetByte(table, kIMTableHotKeyCountOffset, 0);
    IMTable_SetByte(table, kIMTableNumKeyCountOffset, 0);
    IMTable_SetByte(table, kIMTableBlockAllOffset, 0);
    IMCS_UnlockSem(lock);
    return 1;
}

// One try on the mutex; a dead holder's mutex is repaired and taken.
static bool tryLock(IMCSLock *lock) {
    int rc = pthread_mutex_trylock(&lock->mutex);
    if (rc == 0) return true;
    if (rc == EOWNERDEAD) {
        // The holder died inside its update; the table's fields are single
        // bytes and counts bounded by their readers, so it stays usable.
        pthread_mutex_consistent(&lock->mutex);
        return true;
    }
    return false;
}

int IMCS_Sem_TimeWait(IMCSLock *lock, int milliseconds) {
    if (lock == nullptr) return 0;
    if (tryLock(lock)) return 1;
    if (milliseconds > 0) {
        struct timespec pause = {milliseconds / 1000, (long)(milliseconds % 1000) * 1000000L};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
    return tryLock(lock) ? 1 : 0;
}

int IMCS_LockSemRegardless(IMCSLock *lock) {
    if (lock == nullptr) return 0;
    for (int attempt = 0; attempt < 10; attempt++)
        if (IMCS_Sem_TimeWait(lock, 10)) return 1;
    return 0;
}

void IMCS_UnlockSem(IMCSLock *lock) {
    if (lock != nullptr) pthread_mutex_unlock(&lock->mutex);
}

int IMCS_RemoveSharedMemory() {
    key_t key;
    if (!segmentKey(&key, nullptr)) return 0;
    int id = shmget(key, 0, 0);
    if (id < 0) return errno == ENOENT ? 1 : 0;
    if (!segmentIsOurs(id)) return 0;
    return shmctl(id, IPC_RMID, nullptr) == 0;
}

// ---- byte order ----------------------------------------------------------

uint32_t IMCS_UInt32N2L(uint32_t value) { return value; }
uint32_t IMCS_UInt32L2N(uint32_t value) { return value; }
int32_t IMCS_SInt32N2L(int32_t value) { return value; }
int32_t IMCS_SInt32L2N(int32_t value) { return value; }
uint16_t IMCS_WCharN2L(uint16_t value) { return value; }
uint16_t IMCS_WCharL2N(uint16_t value) { return value; }

void IMCS_ReverseByteOrder(void *bytes, size_t count) {
    if (bytes == nullptr || count < 2) return;
    unsigned char *p = (unsigned char *)bytes;
    for (size_t i = 0, j = count - 1; i < j; i++, j--) {
        unsigned char t = p[i];
        p[i] = p[j];
        p[j] = t;
    }
}

unsigned short *IMCS_ReverseUniCharTextByteOrder(unsigned short *source, size_t nUnits,
                                                 unsigned short *destination) {
    if (destination == nullptr) return source;
    if (source == nullptr) return destination;
    if (destination != source) memmove(destination, source, nUnits * sizeof(unsigned short));
    for (size_t i = 0; i < nUnits; i++)
        destination[i] = (unsigned short)((destination[i] >> 8) | (destination[i] << 8));
    return destination;
}

// ---- localized texts -----------------------------------------------------

const char *IMCS_GetLocalizedString(const char *key, int fromMainTable) {
    const char *table = fromMainTable ? "Localizable" : "IMLocalizable";
    if (key == nullptr || !LocStr_HasTable(table)) return nullptr;
    return LocStr_Get(table, key, nullptr);
}
