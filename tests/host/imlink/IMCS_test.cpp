// The link's common services: the per-user segment and its robust lock,
// ports with the envelope and the peer check, process id strings.
#include "host/imlink/IMCS.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/RunLoop.h"
#include "tests/support/TestChild.h"

namespace {

// Each test has a port folder of its own, and so a segment of its own,
// which it removes at the end.
class IMCSTest : public ::testing::Test {
protected:
    void TearDown() override {
        for (unsigned char *view : m_views) IMCS_ReleaseSharedMemory(view);
        EXPECT_EQ(IMCS_RemoveSharedMemory(), 1);
    }
    unsigned char *obtain(int *id, IMCSLock **lock) {
        unsigned char *view = IMCS_ObtainSharedMemory(id, lock);
        if (view != nullptr) m_views.push_back(view);
        return view;
    }

    TestPortFolder m_folder;
    std::vector<unsigned char *> m_views;
};

// A forked child that runs first, tells the parent, waits for a byte on its
// pipe, runs then and leaves with _exit(0).
class Child {
public:
    explicit Child(
        const std::function<void()> &first, const std::function<void()> &then = [] {}) {
        if (pipe(m_toChild) != 0 || pipe(m_toParent) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            first();
            char byte = 'r';
            if (write(m_toParent[1], &byte, 1) != 1) _exit(2);
            if (read(m_toChild[0], &byte, 1) != 1) _exit(0);
            then();
            _exit(0);
        }
    }
    ~Child() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        for (int fd : {m_toChild[0], m_toChild[1], m_toParent[0], m_toParent[1]})
            if (fd >= 0) close(fd);
    }
    // Waits until the child ran its first step.
    bool waitReady() {
        char byte;
        return m_pid > 0 && read(m_toParent[0], &byte, 1) == 1;
    }
    // Lets the child run its second step; waitReady then waits for it.
    void proceed() {
        char byte = 'g';
        if (write(m_toChild[1], &byte, 1) != 1) ADD_FAILURE();
    }
    // Waits for the child's exit; its status.
    int waitExit() {
        int status = 0;
        if (waitpid(m_pid, &status, 0) != m_pid) return -1;
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    pid_t m_pid = -1;
    int m_toChild[2] = {-1, -1};
    int m_toParent[2] = {-1, -1};
};

}  // namespace

TEST_F(IMCSTest, SegmentIsTheUsersOwnWithModeOwnerOnly) {
    int id = -1;
    IMCSLock *lock = nullptr;
    unsigned char *view = obtain(&id, &lock);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(lock, nullptr);
    struct shmid_ds info;
    ASSERT_EQ(shmctl(id, IPC_STAT, &info), 0);
    EXPECT_EQ(info.shm_perm.mode & 0777, 0600u);
    EXPECT_EQ(info.shm_perm.uid, geteuid());
    EXPECT_EQ(info.shm_segsz, (size_t)kIMSegmentBytes);
    // A fresh segment is zero and counts its one user.
    unsigned char *table = IMCS_TableOfView(view);
    EXPECT_EQ(table[kIMTableAttachCountOffset], 1);
    for (int i = 1; i < kIMTableBytes; i++) ASSERT_EQ(table[i], 0) << i;
}

TEST_F(IMCSTest, SecondAttachSharesTheSegmentAndCounts) {
    int id1 = -1, id2 = -2;
    unsigned char *view1 = obtain(&id1, nullptr);
    ASSERT_NE(view1, nullptr);
    view1[kIMTableHotKeyCountOffset - 1] = 3;  // the view is one byte in
    unsigned char *view2 = IMCS_ObtainSharedMemory(&id2, nullptr);
    ASSERT_NE(view2, nullptr);
    EXPECT_EQ(id1, id2);
    EXPECT_EQ(IMCS_TableOfView(view2)[kIMTableHotKeyCountOffset], 3);
    EXPECT_EQ(IMCS_TableOfView(view2)[kIMTableAttachCountOffset], 2);
    IMCS_ReleaseSharedMemory(view2);
    EXPECT_EQ(IMCS_TableOfView(view1)[kIMTableAttachCountOffset], 1);
}

// A segment lasts while a process is attached, and the system frees it
// once the last one detached or died without detaching: segments of ended
// runs never pile up to the system's limit. The next user makes a new one.
TEST_F(IMCSTest, TheSegmentGoesWithItsLastUserAlsoOneThatDied) {
    int shared = -1;
    unsigned char *view = nullptr;
    struct shmid_ds info;
    {
        // The child attaches first and is killed attached.
        Child holder([] {
            if (IMCS_ObtainSharedMemory(nullptr, nullptr) == nullptr) _exit(3);
        });
        ASSERT_TRUE(holder.waitReady());
        view = IMCS_ObtainSharedMemory(&shared, nullptr);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(shmctl(shared, IPC_STAT, &info), 0);
        EXPECT_EQ(info.shm_nattch, 2u);
    }
    ASSERT_EQ(shmctl(shared, IPC_STAT, &info), 0);
    EXPECT_EQ(info.shm_nattch, 1u);
    IMCS_ReleaseSharedMemory(view);
    EXPECT_NE(shmctl(shared, IPC_STAT, &info), 0);
    // The next user gets a working segment again.
    int next = -1;
    ASSERT_NE(obtain(&next, nullptr), nullptr);
    EXPECT_EQ(shmctl(next, IPC_STAT, &info), 0);
}

TEST_F(IMCSTest, AttachCountStopsAt255AndAt0) {
    unsigned char *view = obtain(nullptr, nullptr);
    ASSERT_NE(view, nullptr);
    unsigned char *table = IMCS_TableOfView(view);
    table[kIMTableAttachCountOffset] = 255;
    unsigned char *more = IMCS_ObtainSharedMemory(nullptr, nullptr);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(table[kIMTableAttachCountOffset], 255);
    table[kIMTableAttachCountOffset] = 0;
    IMCS_ReleaseSharedMemory(more);
    EXPECT_EQ(table[kIMTableAttachCountOffset], 0);
}

TEST_F(IMCSTest, AnotherPortFolderHasAnotherSegment) {
    int id1 = -1, id2 = -1;
    ASSERT_NE(obtain(&id1, nullptr), nullptr);
    {
        TestPortFolder other;
        unsigned char *view = IMCS_ObtainSharedMemory(&id2, nullptr);
        ASSERT_NE(view, nullptr);
        IMCS_ReleaseSharedMemory(view);
        EXPECT_EQ(IMCS_RemoveSharedMemory(), 1);
    }
    // The other folder's end unset the variable: point it at ours again, so
    // that the end of the test removes our segment.
    setenv("TAVIX_PORT_DIR", m_folder.path().c_str(), 1);
    EXPECT_NE(id1, id2);
}

TEST_F(IMCSTest, SegmentOpenToOthersIsRefused) {
    int id = -1;
    // Held while it is looked at: the system frees it after its last user.
    unsigned char *view = obtain(&id, nullptr);
    ASSERT_NE(view, nullptr);
    // As if someone had made the segment under our key readable by all.
    struct shmid_ds info;
    ASSERT_EQ(shmctl(id, IPC_STAT, &info), 0);
    info.shm_perm.mode = 0666;
    ASSERT_EQ(shmctl(id, IPC_SET, &info), 0);
    IMCSLock *lock = (IMCSLock *)1;
    int outId = 5;
    EXPECT_EQ(IMCS_ObtainSharedMemory(&outId, &lock), nullptr);
    EXPECT_EQ(outId, -1);
    EXPECT_EQ(lock, nullptr);
    EXPECT_EQ(IMCS_RemoveSharedMemory(), 0);  // not ours to remove either
    EXPECT_EQ(shmctl(id, IPC_RMID, nullptr), 0);
}

TEST_F(IMCSTest, LockOfADeadHolderIsRecovered) {
    IMCSLock *lock = nullptr;
    unsigned char *view = obtain(nullptr, &lock);
    ASSERT_NE(view, nullptr);
    Child child([lock] {
        if (!IMCS_LockSemRegardless(lock)) _exit(3);
        _exit(0);  // dies holding the lock
    });
    EXPECT_EQ(child.waitExit(), 0);
    EXPECT_EQ(IMCS_LockSemRegardless(lock), 1);
    IMCS_UnlockSem(lock);
    // Repaired for good: taken and released again as usual.
    EXPECT_EQ(IMCS_LockSemRegardless(lock), 1);
    IMCS_UnlockSem(lock);
}

TEST_F(IMCSTest, LiveHolderKeepsTheLockAfterTheBoundedTries) {
    IMCSLock *lock = nullptr;
    unsigned char *view = obtain(nullptr, &lock);
    ASSERT_NE(view, nullptr);
    Child child(
        [lock] {
            if (!IMCS_LockSemRegardless(lock)) _exit(3);
        },
        [lock] { IMCS_UnlockSem(lock); });
    ASSERT_TRUE(child.waitReady());

    double start = RunLoop_Now();
    EXPECT_EQ(IMCS_LockSemRegardless(lock), 0);
    double waited = RunLoop_Now() - start;
    EXPECT_GE(waited, 0.09);  // ten tries, 10 ms apart
    EXPECT_LT(waited, 2.0);
    // Still excluded after the failed tries: nothing was broken open.
    EXPECT_EQ(IMCS_Sem_TimeWait(lock, 0), 0);
    EXPECT_EQ(IMCS_ClearSharedMemoryRegardless(view, lock), 0);

    child.proceed();  // the holder lets go and ends
    EXPECT_EQ(child.waitExit(), 0);
    EXPECT_EQ(IMCS_LockSemRegardless(lock), 1);
    IMCS_UnlockSem(lock);
}

// The segment's mutex, at its documented place in the lock block.
pthread_mutex_t *mutexOf(unsigned char *view) {
    return (pthread_mutex_t *)(IMCS_TableOfView(view) + kIMSegmentLockOffset + 8);
}

// A lock left unusable by a process of the same user is repaired by the
// next taker, not refused to every later process, and the table is kept.
TEST_F(IMCSTest, DamagedLockIsRepaired) {
    IMCSLock *lock = nullptr;
    unsigned char *view = obtain(nullptr, &lock);
    ASSERT_NE(view, nullptr);
    pthread_mutex_t *mutex = mutexOf(view);
    struct Case {
        const char *what;
        std::function<void()> damage;
    } const cases[] = {
        {"released unrepaired after its holder died",
         [&] {
             Child child([lock] {
                 if (!IMCS_LockSemRegardless(lock)) _exit(3);
                 _exit(0);  // dies holding the lock
             });
             ASSERT_EQ(child.waitExit(), 0);
             ASSERT_EQ(pthread_mutex_trylock(mutex), EOWNERDEAD);
             ASSERT_EQ(pthread_mutex_unlock(mutex), 0);  // without marking it consistent
             ASSERT_EQ(pthread_mutex_trylock(mutex), ENOTRECOVERABLE);
         }},
        {"marked as held by a process that is gone",
         [&] {
             pid_t gone = fork();
             if (gone == 0) _exit(0);
             ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
             __atomic_store_n((int *)mutex, (int)gone, __ATOMIC_SEQ_CST);
             ASSERT_EQ(pthread_mutex_trylock(mutex), EBUSY);
         }},
        {"overwritten", [&] { memset((void *)mutex, 0xFF, sizeof *mutex); }},
    };
    unsigned char *table = IMCS_TableOfView(view);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        table[kIMTableHotKeyCountOffset] = 5;
        c.damage();
        if (IMCS_LockSemRegardless(lock) != 1) {
            ADD_FAILURE() << "the damaged lock is not repaired";
            continue;
        }
        IMCS_UnlockSem(lock);
        EXPECT_EQ(table[kIMTableHotKeyCountOffset], 5);
        // Another process takes it too, and the lock still excludes.
        Child other(
            [lock] {
                if (!IMCS_LockSemRegardless(lock)) _exit(3);
            },
            [lock] { IMCS_UnlockSem(lock); });
        ASSERT_TRUE(other.waitReady());
        EXPECT_EQ(IMCS_Sem_TimeWait(lock, 0), 0);
        other.proceed();
        EXPECT_EQ(other.waitExit(), 0);
        EXPECT_EQ(IMCS_ClearSharedMemoryRegardless(view, lock), 1);
    }
}

// Another user who makes a segment under the key that the user's id and
// port folder give (anyone can work it out) cannot keep the link from
// getting its table.
TEST_F(IMCSTest, SegmentMadeFirstByAnotherUserDoesNotStopTheLink) {
    if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    const uid_t nobody = 65534;
    uint32_t hash = 2166136261u;  // FNV-1a of "Tavx", the uid and the folder
    auto mix = [&hash](const void *bytes, size_t n) {
        for (size_t i = 0; i < n; i++) {
            hash ^= ((const unsigned char *)bytes)[i];
            hash *= 16777619u;
        }
    };
    uid_t uid = geteuid();
    mix("Tavx", 4);
    mix(&uid, sizeof uid);
    mix(m_folder.path().c_str(), m_folder.path().size());
    const key_t key = (key_t)hash;

    for (int mode : {0600, 0666}) {
        SCOPED_TRACE(mode == 0600 ? "mode 0600" : "mode 0666");
        Child squatter([key, mode] {
            if (setgid(nobody) != 0 || setuid(nobody) != 0) _exit(2);
            _exit(shmget(key, kIMSegmentBytes, IPC_CREAT | IPC_EXCL | mode) < 0 ? 3 : 0);
        });
        ASSERT_EQ(squatter.waitExit(), 0);
        int taken = shmget(key, 0, 0);
        ASSERT_GE(taken, 0);

        int id = -1;
        IMCSLock *lock = nullptr;
        unsigned char *view = obtain(&id, &lock);
        EXPECT_NE(view, nullptr);
        EXPECT_NE(id, taken);
        if (view != nullptr) {
            struct shmid_ds info;
            ASSERT_EQ(shmctl(id, IPC_STAT, &info), 0);
            EXPECT_EQ(info.shm_perm.uid, geteuid());
            EXPECT_EQ(info.shm_perm.mode & 0777, 0600u);
            // A second process of the user finds the same table.
            unsigned char *again = IMCS_ObtainSharedMemory(nullptr, nullptr);
            ASSERT_NE(again, nullptr);
            EXPECT_EQ(IMCS_TableOfView(again)[kIMTableAttachCountOffset], 2);
            IMCS_ReleaseSharedMemory(again);
            EXPECT_EQ(IMCS_LockSemRegardless(lock), 1);
            IMCS_UnlockSem(lock);
        }
        EXPECT_EQ(shmctl(taken, IPC_RMID, nullptr), 0);
        for (unsigned char *v : m_views) IMCS_ReleaseSharedMemory(v);
        m_views.clear();
        EXPECT_EQ(IMCS_RemoveSharedMemory(), 1);
    }
}

TEST_F(IMCSTest, ClearResetsFlagsAndCountsOnly) {
    IMCSLock *lock = nullptr;
    unsigned char *view = obtain(nullptr, &lock);
    ASSERT_NE(view, nullptr);
    unsigned char *table = IMCS_TableOfView(view);
    for (int offset : {1, 2, 5, 2049, 2062, 9, 2050, 2060}) table[offset] = 7;
    ASSERT_EQ(IMCS_ClearSharedMemoryRegardless(view, lock), 1);
    for (int offset : {1, 2, 5, 2049, 2062}) EXPECT_EQ(table[offset], 0) << offset;
    for (int offset : {9, 2050, 2060}) EXPECT_EQ(table[offset], 7) << offset;
    EXPECT_EQ(IMCS_ClearSharedMemoryRegardless(nullptr, lock), 0);
}

TEST(IMCS, ClientPeerMustNameItsOwnPid) {
    struct {
        const char *name;
        int pid;
        int expected;
    } cases[] = {
        {"com.tavix.IMClient1a2b", 0x1a2b, 1},   {"com.tavix.IMClient002a", 0x2a, 1},
        {"com.tavix.IMClient12abc", 0x12abc, 1}, {"com.tavix.IMClient1a2c", 0x1a2b, 0},
        {"com.tavix.IMClient1A2B", 0x1a2b, 0},   {"com.tavix.IMClient2a", 0x2a, 0},
        {"com.tavix.IMClient1a2b ", 0x1a2b, 0},  {"com.tavix.IMServer", 0x1a2b, 0},
        {"com.tavix.IMClient0000", 0, 0},        {nullptr, 0x1a2b, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IMCS_IsClientPeer(c.name, c.pid), c.expected) << (c.name ? c.name : "null");
}

TEST(IMCS, ProcessIdStrings) {
    char text[16];
    ASSERT_EQ(IMCS_GetCurrentProcessIDStr(text, sizeof text), 1);
    int pid = 0;
    ASSERT_EQ(IMCS_GetPIDForPIDStr(text, &pid), 1);
    EXPECT_EQ(pid, (int)getpid());
    EXPECT_GE(strlen(text), 4u);
    EXPECT_EQ(IMCS_GetCurrentProcessIDStr(text, 4), 0);
    EXPECT_EQ(IMCS_GetCurrentProcessIDStr(nullptr, 16), 0);
    for (const char *bad : {"", "12", "12g4", "123456789", "-123", "0000"})
        EXPECT_EQ(IMCS_GetPIDForPIDStr(bad, &pid), 0) << bad;
}

TEST(IMCS, ByteOrderHelpers) {
    unsigned char bytes[3] = {1, 2, 3};
    IMCS_ReverseByteOrder(bytes, 3);
    EXPECT_EQ(bytes[0], 3);
    EXPECT_EQ(bytes[2], 1);
    unsigned short text[2] = {0x1234, 0xABCD}, out[2];
    EXPECT_EQ(IMCS_ReverseUniCharTextByteOrder(text, 2, nullptr), text);
    EXPECT_EQ(text[0], 0x1234);
    EXPECT_EQ(IMCS_ReverseUniCharTextByteOrder(text, 2, out), out);
    EXPECT_EQ(out[0], 0x3412);
    EXPECT_EQ(out[1], 0xCDAB);
    EXPECT_EQ(IMCS_UInt32N2L(0x01020304u), 0x01020304u);
}

TEST_F(IMCSTest, PostCarriesEnvelopeAndTheSendersPid) {
    struct Seen {
        int count = 0;
        int32_t msgId = 0;
        std::vector<unsigned char> data;
        int peerPid = 0;
    } seen;
    IMCSLocalPort *port = IMCS_InstallLocalPortForName(
        kIMServerPortName,
        [](int32_t msgId, const void *data, size_t nBytes, int peerPid, void **, size_t *,
           void *userData) {
            Seen *s = (Seen *)userData;
            s->count++;
            s->msgId = msgId;
            s->data.assign((const unsigned char *)data, (const unsigned char *)data + nBytes);
            s->peerPid = peerPid;
        },
        &seen);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(IMCS_IsLocalPortValid(port), 1);
    EXPECT_EQ(IMCS_PortExists(kIMServerPortName), 1);
    // A second owner of the name is refused.
    EXPECT_EQ(IMCS_InstallLocalPortForName(
                  kIMServerPortName,
                  [](int32_t, const void *, size_t, int, void **, size_t *, void *) {}, nullptr),
              nullptr);

    char name[64];
    ASSERT_EQ(IMFmt_ClientPortName(getpid(), name, sizeof name), 1);
    std::vector<unsigned char> envelope;
    unsigned char record[kIMKeyRecordBytes];
    IMFmt_WriteKeyRecord({4, 0, 'h', kIMKeyDown}, record);
    ASSERT_EQ(IMFmt_BuildEnvelope(name, record, sizeof record, &envelope), 1);
    ASSERT_EQ(IMCS_Post(kIMServerPortName, kIMMsgKeystroke, envelope.data(), envelope.size(),
                        kIMSendTimeout),
              1);
    double deadline = RunLoop_Now() + 10;
    while (seen.count == 0 && RunLoop_Now() < deadline)
        RunLoop_RunInMode(nullptr, nullptr, 0.1, true);
    ASSERT_EQ(seen.count, 1);
    EXPECT_EQ(seen.msgId, kIMMsgKeystroke);
    const char *sender = nullptr;
    const void *payload = nullptr;
    size_t nBytes = 0;
    ASSERT_EQ(IMFmt_ParseEnvelope(seen.data.data(), seen.data.size(), &sender, &payload, &nBytes),
              1);
    EXPECT_EQ(IMCS_IsClientPeer(sender, seen.peerPid), 1);
    IMKeyRecord back = {};
    ASSERT_EQ(IMFmt_ReadKeyRecord(payload, nBytes, &back), 1);
    EXPECT_EQ(back.character, 'h');

    IMCS_DisposeLocalPort(&port);
    EXPECT_EQ(port, nullptr);
    EXPECT_EQ(IMCS_PortExists(kIMServerPortName), 0);
    EXPECT_EQ(IMCS_Post(kIMServerPortName, kIMMsgKeystroke, nullptr, 0, kIMSendTimeout), 0);
}

TEST_F(IMCSTest, AskWaitsForTheOwnersAnswer) {
    static const char kPeer[] = "com.tavix.IMClientpeer";
    // The child serves the port from a thread of its own, so that its loop
    // shares nothing with the loop it inherited from this process.
    Child child([] {
        std::atomic<int> state{0};
        std::thread server([&state] {
            IMCSLocalPort *port = IMCS_InstallLocalPortForName(
                kPeer,
                [](int32_t msgId, const void *, size_t, int, void **reply, size_t *replyBytes,
                   void *) {
                    int32_t length = msgId == kIMMsgGetDocLength ? 42 : kIMUnknown;
                    *reply = malloc(4);
                    memcpy(*reply, &length, 4);
                    *replyBytes = 4;
                },
                nullptr);
            state = port != nullptr ? 1 : 2;
            RunLoop_RunInMode(nullptr, nullptr, 30, false);
        });
        server.detach();
        while (state == 0) sched_yield();
        if (state != 1) _exit(3);
    });
    ASSERT_TRUE(child.waitReady());
    void *reply = nullptr;
    size_t nBytes = 0;
    ASSERT_EQ(IMCS_Ask(kPeer, kIMMsgGetDocLength, nullptr, 0, &reply, &nBytes), 1);
    ASSERT_EQ(nBytes, 4u);
    int32_t length = 0;
    memcpy(&length, reply, 4);
    free(reply);
    EXPECT_EQ(length, 42);
    EXPECT_EQ(IMCS_Ask("com.tavix.nobody", kIMMsgGetDocLength, nullptr, 0, &reply, &nBytes), 0);
    EXPECT_EQ(reply, nullptr);
    EXPECT_EQ(nBytes, 0u);
}
