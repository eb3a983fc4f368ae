// The input-method link's common services: ports, process ids, the shared
// segment and its robust lock, byte order and localized texts.
#include "host/imlink/IMCS.h"

#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <climits>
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
    uint64_t tag;           // the segment's mark, as its record names it
};

static_assert((int)kIMSegmentLockOffset >= (int)kIMTableBytes, "lock block overlaps the table");
static_assert(kIMSegmentLockOffset % 8 == 0, "lock block must be aligned");
static_assert(kIMSegmentLockOffset + sizeof(IMCSLock) <= kIMSegmentBytes, "segment too small");

static const uint32_t kLockSignature = 0x5476784C;  // 'TvxL'
static const uint32_t kLockVersion = 1;
// Name of the file in the port folder that serialises creating segments
// and repairing their locks.
static const char kSegmentLockFile[] = ".imlink-segment.lock";
// Name of the file in the port folder that records the user's segment: its
// id and mark as "<id> <mark in hexadecimal>\n".
static const char kSegmentRecordFile[] = ".imlink-segment";

// The user's port folder: private to the user, so that nobody else can
// make or change a file in it.
static bool portFolder(std::string *folder) {
    char path[512];
    if (!MsgPort_Folder(path, sizeof path)) return false;
    *folder = path;
    return true;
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

static void dropCreationLock(int fd) {
    flock(fd, LOCK_UN);
    close(fd);
}

static IMCSLock *lockOf(unsigned char *table) { return (IMCSLock *)(table + kIMSegmentLockOffset); }

// Makes a fresh process-shared robust mutex in place.
static bool makeMutex(pthread_mutex_t *mutex) {
    pthread_mutexattr_t attr;
    if (pthread_mutexattr_init(&attr) != 0) return false;
    bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
              pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
              pthread_mutex_init(mutex, &attr) == 0;
    pthread_mutexattr_destroy(&attr);
    return ok;
}

// Makes the lock of a segment that has none yet (new, or left half made),
// clearing the whole segment first and marking it with tag.
static bool prepareSegment(unsigned char *table, uint64_t tag) {
    IMCSLock *lock = lockOf(table);
    if (__atomic_load_n(&lock->signature, __ATOMIC_ACQUIRE) == kLockSignature &&
        lock->version == kLockVersion)
        return true;
    memset(table, 0, kIMSegmentBytes);
    if (!makeMutex(&lock->mutex)) return false;
    lock->tag = tag;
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

// Reads the record of the user's segment. False when there is none or it
// is not a plain file of ours holding an id and a mark.
static bool readRecord(const std::string &folder, int *id, uint64_t *tag) {
    std::string path = folder + "/" + kSegmentRecordFile;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st;
    char text[64] = "";
    ssize_t n = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
        n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return false;
    text[n] = '\0';
    int value = -1;
    unsigned long long mark = 0;
    if (sscanf(text, "%d %llx", &value, &mark) != 2 || value < 0) return false;
    *id = value;
    *tag = (uint64_t)mark;
    return true;
}

// Writes the record (the creation lock is held, and the folder is ours).
static bool writeRecord(const std::string &folder, int id, uint64_t tag) {
    std::string path = folder + "/" + kSegmentRecordFile;
    unlink(path.c_str());
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    char text[64];
    int n = snprintf(text, sizeof text, "%d %llx\n", id, (unsigned long long)tag);
    bool ok = write(fd, text, (size_t)n) == (ssize_t)n;
    if (close(fd) != 0) ok = false;
    if (!ok) unlink(path.c_str());
    return ok;
}

enum SegmentState { kSegmentGone, kSegmentOurs, kSegmentOpened };

// What the id of a record names now: the user's own private segment of our
// size (kSegmentOurs, attached into *table when table is not null and its
// mark is tag), one of ours that was opened to others (kSegmentOpened), or
// anything else: nothing, another user's, another size, or another segment
// of ours (kSegmentGone; ids are used again once a segment is removed).
static SegmentState recordedSegment(int id, uint64_t tag, unsigned char **table) {
    struct shmid_ds info;
    if (shmctl(id, IPC_STAT, &info) != 0) return kSegmentGone;
    uid_t uid = geteuid();
    if (info.shm_perm.uid != uid || info.shm_perm.cuid != uid ||
        info.shm_perm.__key != IPC_PRIVATE || info.shm_segsz != (size_t)kIMSegmentBytes)
        return kSegmentGone;
    if ((info.shm_perm.mode & 0777) != 0600) return kSegmentOpened;
    void *address = shmat(id, nullptr, 0);
    if (address == (void *)-1) return kSegmentGone;
    unsigned char *bytes = (unsigned char *)address;
    if (lockOf(bytes)->tag != tag) {
        shmdt(address);
        return kSegmentGone;
    }
    if (table != nullptr) {
        // One made before segments were marked at their making.
        shmctl(id, IPC_RMID, nullptr);
        *table = bytes;
    } else {
        shmdt(address);
    }
    return kSegmentOurs;
}

// A mark for a new segment; never 0.
static uint64_t newTag() {
    uint64_t tag = 0;
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (read(fd, &tag, sizeof tag) != (ssize_t)sizeof tag) tag = 0;
        close(fd);
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    tag ^= ((uint64_t)getpid() << 32) ^ (uint64_t)now.tv_nsec ^ (uint64_t)now.tv_sec;
    return tag == 0 ? 1 : tag;
}

// Makes a new private segment (no key: nobody can make it before us or
// find it but through our record), prepares it and records it.
static unsigned char *createSegment(const std::string &folder, int *idOut) {
    int id = shmget(IPC_PRIVATE, kIMSegmentBytes, IPC_CREAT | IPC_EXCL | 0600);
    if (id < 0) return nullptr;
    void *address = shmat(id, nullptr, 0);
    if (address == (void *)-1) {
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    unsigned char *table = (unsigned char *)address;
    uint64_t tag = newTag();
    memset(table, 0, kIMSegmentBytes);
    if (!prepareSegment(table, tag) || !writeRecord(folder, id, tag)) {
        shmdt(address);
        shmctl(id, IPC_RMID, nullptr);
        return nullptr;
    }
    // Marked for removal at once: the system frees it when its last user
    // detaches, also one that crashed, so that segments never pile up to
    // the system's limit. The record still names it while anyone is
    // attached (the system lets others attach to a marked segment).
    shmctl(id, IPC_RMID, nullptr);
    *idOut = id;
    return table;
}

unsigned char *IMCS_ObtainSharedMemory(int *shmId, IMCSLock **lock) {
    if (shmId != nullptr) *shmId = -1;
    if (lock != nullptr) *lock = nullptr;
    std::string folder;
    if (!portFolder(&folder)) return nullptr;
    int creationLock = takeCreationLock(folder);
    if (creationLock < 0) return nullptr;

    unsigned char *table = nullptr;
    int id = -1;
    uint64_t tag = 0;
    SegmentState state = kSegmentGone;
    if (readRecord(folder, &id, &tag)) state = recordedSegment(id, tag, &table);
    if (state == kSegmentOurs && !prepareSegment(table, tag)) {
        shmdt(table);
        table = nullptr;
    } else if (state == kSegmentGone) {
        table = createSegment(folder, &id);
    }
    dropCreationLock(creationLock);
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

// Whether a busy mutex is unusable: marked as not recoverable (its holder
// died and it was released unrepaired; the C library may leave it looking
// held then), or marked as held by a thread that no longer exists (a holder
// that died where its death could not be noted, as in another process
// namespace). A holder of another user counts as alive.
static bool unusable(pthread_mutex_t *mutex) {
    if (mutex->__data.__owner == INT_MAX - 1) return true;  // the library's "not recoverable"
    // A robust mutex's lock word holds its holder's thread id.
    int word = __atomic_load_n(&mutex->__data.__lock, __ATOMIC_ACQUIRE);
    pid_t holder = (pid_t)(word & 0x3FFFFFFF);
    if (holder == 0) return false;
    return kill(holder, 0) != 0 && errno == ESRCH;
}

// Makes the mutex anew and takes it when it is still damaged once the
// creation lock is held, so that two repairers never both take it.
static bool repairAndTake(IMCSLock *lock) {
    std::string folder;
    if (!portFolder(&folder)) return false;
    int creationLock = takeCreationLock(folder);
    if (creationLock < 0) return false;
    bool taken = false;
    int rc = pthread_mutex_trylock(&lock->mutex);
    if (rc == 0) {
        taken = true;
    } else if (rc == EOWNERDEAD) {
        pthread_mutex_consistent(&lock->mutex);
        taken = true;
    } else if (rc != EBUSY || unusable(&lock->mutex)) {
        taken = makeMutex(&lock->mutex) && pthread_mutex_trylock(&lock->mutex) == 0;
    }
    dropCreationLock(creationLock);
    return taken;
}

// One try on the mutex; a dead holder's mutex is repaired and taken, and
// so is one that was left unusable (not recoverable, overwritten, or held
// by a thread that is gone).
static bool tryLock(IMCSLock *lock) {
    int rc = pthread_mutex_trylock(&lock->mutex);
    if (rc == 0) return true;
    if (rc == EOWNERDEAD) {
        // The holder died inside its update; the table's fields are single
        // bytes and counts bounded by their readers, so it stays usable.
        pthread_mutex_consistent(&lock->mutex);
        return true;
    }
    if (rc == EBUSY && !unusable(&lock->mutex)) return false;
    return repairAndTake(lock);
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
    std::string folder;
    if (!portFolder(&folder)) return 0;
    int creationLock = takeCreationLock(folder);
    if (creationLock < 0) return 0;
    int id = -1;
    uint64_t tag = 0;
    int ok = 1;
    if (readRecord(folder, &id, &tag)) {
        SegmentState state = recordedSegment(id, tag, nullptr);
        if (state == kSegmentOpened) {
            ok = 0;  // not ours to remove any longer
        } else {
            if (state == kSegmentOurs && shmctl(id, IPC_RMID, nullptr) != 0) ok = 0;
            if (ok) unlink((folder + "/" + kSegmentRecordFile).c_str());
        }
    }
    dropCreationLock(creationLock);
    return ok;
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
