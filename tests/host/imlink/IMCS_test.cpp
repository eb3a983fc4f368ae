// The link's common services: the per-user segment and its robust lock,
// ports with the envelope and the peer check, process id strings.
#include "host/imlink/IMCS.h"

#include <gtest/gtest.h>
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
    unsigned char *view = IMCS_ObtainSharedMemory(&id, nullptr);
    ASSERT_NE(view, nullptr);
    IMCS_ReleaseSharedMemory(view);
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
