// Tests of platform/MsgPort.cpp with real separate processes: the peer
// program (MsgPortPeer) owns or asks ports on the other side. Each test has
// its own port folder (TAVIX_PORT_DIR) and kills and reaps its children.
#include "platform/MsgPort.h"
#include "platform/MsgPortFrame.h"
#include "platform/RunLoop.h"
#include "tests/support/TestChild.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const uid_t kNobody = 65534;

// What the test's own port saw.
struct Seen {
    bool echo = false;  // answer with the payload itself instead of "re:" + payload
    int calls = 0;
    int32_t msgId = 0;
    std::string data;
    int peerPid = 0;
};

// Records the request and answers "re:" + payload.
void recordAndAnswer(MsgLocalPort *, int32_t msgId, const void *data, size_t nBytes, int peerPid,
                     void **replyData, size_t *replyBytes, void *userData) {
    Seen *seen = (Seen *)userData;
    seen->calls++;
    seen->msgId = msgId;
    seen->data.assign((const char *)data, nBytes);
    seen->peerPid = peerPid;
    std::string reply = seen->echo ? seen->data : "re:" + seen->data;
    *replyData = malloc(reply.size());
    memcpy(*replyData, reply.data(), reply.size());
    *replyBytes = reply.size();
}

// Disposes its own port from inside the callback.
void disposeSelf(MsgLocalPort *, int32_t, const void *, size_t, int, void **replyData,
                 size_t *replyBytes, void *userData) {
    MsgPort_DisposeLocal((MsgLocalPort **)userData);
    *replyData = malloc(4);
    memcpy(*replyData, "late", 4);
    *replyBytes = 4;
}

std::vector<unsigned char> record(const MsgFrameHeader &msg, const std::string &payload,
                                  size_t index) {
    std::vector<unsigned char> out(kMsgFrameMaxRecordBytes);
    out.resize(
        MsgFrame_BuildRecord(&msg, payload.data(), payload.size(), index, out.data(), out.size()));
    return out;
}

MsgFrameHeader request(bool wantsReply) {
    MsgFrameHeader msg = {};
    msg.kind = kMsgFrameRequest;
    msg.flags = wantsReply ? kMsgFrameWantsReply : 0;
    msg.msgId = 9;
    msg.seq = 1;
    return msg;
}

// Saves environment variables and puts them back when it goes away.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(std::vector<std::string> names) {
        for (const std::string &name : names) {
            const char *value = getenv(name.c_str());
            saved.push_back({name, value != nullptr, value != nullptr ? value : ""});
        }
    }
    ~ScopedEnvironment() {
        for (const Saved &s : saved) {
            if (s.set) {
                setenv(s.name.c_str(), s.value.c_str(), 1);
            } else {
                unsetenv(s.name.c_str());
            }
        }
    }

private:
    struct Saved {
        std::string name;
        bool set;
        std::string value;
    };
    std::vector<Saved> saved;
};

int connectRaw(const std::string &path) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    if (connect(fd, (struct sockaddr *)&addr, sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

class MsgPort : public ::testing::Test {
protected:
    TestPortFolder folder;  // this test's port folder
    const std::string &dir = folder.path();
    std::vector<std::unique_ptr<TestChild>> peers;  // children, killed and reaped at the end

    void SetUp() override { ASSERT_FALSE(dir.empty()); }

    std::string path(const std::string &name) const { return dir + "/" + name; }

    // Starts the peer program; its standard output comes back through a pipe.
    size_t start(const std::vector<std::string> &args) {
        peers.push_back(std::make_unique<TestChild>());
        EXPECT_TRUE(peers.back()->start(MSGPORT_PEER_PATH, args));
        return peers.size() - 1;
    }

    // Waits for the peer's "ready" line.
    bool waitReady(size_t i) {
        std::string line;
        return peers[i]->readLine(&line, 5, false) && line == "ready";
    }

    // Runs this thread's loop until the peer exits; returns its exit status,
    // or -1 when it is still running after `seconds`.
    int runUntilExit(size_t i, double seconds = 5) { return peers[i]->waitExit(seconds); }

    void killPeer(size_t i) { peers[i]->kill(); }

    std::string output(size_t i) { return peers[i]->readAll(); }

    // Runs the loop until the owner has closed the raw connection `fd`.
    bool ownerClosed(int fd) {
        double deadline = TestNow() + 2;
        while (TestNow() < deadline) {
            RunLoop_RunInMode(nullptr, nullptr, 0.01, false);
            struct pollfd pfd = {fd, POLLIN | POLLRDHUP, 0};
            if (poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLRDHUP | POLLERR)))
                return true;
        }
        return false;
    }
};

TEST_F(MsgPort, NamesAreChecked) {
    struct Case {
        std::string name;
        bool ok;
    } cases[] = {
        {"com.tavix.IMServer", true},
        {"com.tavix.IMClient00ff", true},
        {"Synth_Local_Port", true},
        {std::string(kMsgPortMaxNameBytes, 'a'), true},
        {std::string(kMsgPortMaxNameBytes + 1, 'a'), false},
        {"", false},
        {".hidden", false},
        {"a/b", false},
        {"with space", false},
        {"tab\there", false},
        {"caf\xC3\xA9", false},
        {"del\x7F", false},
    };
    Seen seen;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MsgLocalPort *port =
            MsgPort_CreateLocal(c.name.c_str(), recordAndAnswer, &seen, nullptr, nullptr);
        EXPECT_EQ(port != nullptr, c.ok);
        if (port != nullptr) {
            struct stat st;
            ASSERT_EQ(lstat(path(c.name).c_str(), &st), 0);
            EXPECT_TRUE(S_ISSOCK(st.st_mode));
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            MsgPort_DisposeLocal(&port);
            EXPECT_EQ(port, nullptr);
            EXPECT_NE(access(path(c.name).c_str(), F_OK), 0) << "dispose removes the socket";
        }
    }
    EXPECT_EQ(MsgPort_CreateLocal(nullptr, recordAndAnswer, &seen, nullptr, nullptr), nullptr);
    EXPECT_EQ(MsgPort_OpenRemote("a/b"), nullptr);
}

TEST_F(MsgPort, FolderIsPrivate) {
    ScopedEnvironment keep({"TAVIX_PORT_DIR", "XDG_RUNTIME_DIR", "TMPDIR", "HOME"});
    bool root = geteuid() == 0;
    std::string uid = std::to_string((unsigned long)geteuid());
    std::string temp = "tavix-" + uid;  // the last resort's name in the temp folder

    struct Case {
        const char *what;
        const char *setUp;                   // what to make at `where` first
        std::vector<std::string> variables;  // NAME=value; "." = the test folder, else under it
        std::string expect;                  // the folder expected, relative; "" = refused
        std::string said;                    // what a refusal says on stderr, after the folder
        std::string where = "d";             // where setUp makes its thing, relative
    } cases[] = {
        {"made on first use", "", {"TAVIX_PORT_DIR=new"}, "new", ""},
        {"group may read",
         "dir 0750",
         {"TAVIX_PORT_DIR=d"},
         "",
         "is open to group or others (mode 0750, not 0700)"},
        {"others may search",
         "dir 0701",
         {"TAVIX_PORT_DIR=d"},
         "",
         "is open to group or others (mode 0701, not 0700)"},
        {"a symbolic link", "link", {"TAVIX_PORT_DIR=d"}, "", "is a symbolic link"},
        {"a plain file", "file", {"TAVIX_PORT_DIR=d"}, "", "is not a folder"},
        {"owned by another user",
         "nobody",
         {"TAVIX_PORT_DIR=d"},
         "",
         "belongs to another user (uid 65534)"},
        {"runtime folder", "", {"XDG_RUNTIME_DIR=.", "HOME=missing"}, "tavix", ""},
        {"home without a runtime folder", "", {"HOME=.", "TMPDIR=."}, ".cache/tavix-ports", ""},
        {"runtime folder open to others is passed over",
         "dir 0755",
         {"XDG_RUNTIME_DIR=d", "HOME=."},
         ".cache/tavix-ports",
         ""},
        {"runtime folder of another user is passed over",
         "nobody",
         {"XDG_RUNTIME_DIR=d", "HOME=."},
         ".cache/tavix-ports",
         ""},
        {"home open to others is passed over",
         "dir 0777",
         {"HOME=d", "TMPDIR=."},
         "tavix-" + uid,
         ""},
        {"no home at all", "", {"HOME=missing", "TMPDIR=."}, "tavix-" + uid, ""},
        {"temp folder taken by another user",
         "nobody",
         {"HOME=missing", "TMPDIR=."},
         "",
         "belongs to another user (uid 65534)",
         temp},
        {"temp folder open to others",
         "dir 0777",
         {"HOME=missing", "TMPDIR=."},
         "",
         "is open to group or others (mode 0777, not 0700)",
         temp},
        {"temp folder is a link",
         "link",
         {"HOME=missing", "TMPDIR=."},
         "",
         "is a symbolic link",
         temp},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::string setUp = c.setUp;
        if (setUp == "nobody" && !root) continue;  // only root can hand a folder to another user
        std::string d = dir + "/" + c.where;
        TestRemoveTree(dir + "/d");
        TestRemoveTree(dir + "/" + temp);
        TestRemoveTree(dir + "/.cache");
        if (setUp.rfind("dir ", 0) == 0) {
            ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
            ASSERT_EQ(chmod(d.c_str(), (mode_t)strtol(setUp.c_str() + 4, nullptr, 8)), 0);
        } else if (setUp == "link") {
            mkdir((dir + "/real").c_str(), 0700);
            ASSERT_EQ(symlink((dir + "/real").c_str(), d.c_str()), 0);
        } else if (setUp == "file") {
            close(open(d.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
        } else if (setUp == "nobody") {
            ASSERT_EQ(mkdir(d.c_str(), 0700), 0);
            ASSERT_EQ(chown(d.c_str(), kNobody, kNobody), 0);
        }

        // HOME always points into the test folder, so that no case can fall
        // through to the real home folder.
        for (const char *name : {"TAVIX_PORT_DIR", "XDG_RUNTIME_DIR", "TMPDIR"}) unsetenv(name);
        setenv("HOME", (dir + "/missing").c_str(), 1);
        for (const std::string &var : c.variables) {
            size_t eq = var.find('=');
            std::string value = var.substr(eq + 1) == "." ? dir : dir + "/" + var.substr(eq + 1);
            setenv(var.substr(0, eq).c_str(), value.c_str(), 1);
        }

        char folder[512] = "";
        testing::internal::CaptureStderr();
        int ok = MsgPort_Folder(folder, sizeof folder);
        Seen seen;
        MsgLocalPort *port =
            MsgPort_CreateLocal("com.tavix.test", recordAndAnswer, &seen, nullptr, nullptr);
        std::string said = testing::internal::GetCapturedStderr();
        if (c.expect.empty()) {
            EXPECT_EQ(ok, 0);
            EXPECT_EQ(port, nullptr);
            // Said once, however often the folder is asked for.
            std::string line = "port folder " + d + " is refused: it " + c.said;
            EXPECT_NE(said.find(line), std::string::npos) << said;
            EXPECT_EQ(said.find(line), said.rfind(line)) << said;
        } else {
            EXPECT_EQ(ok, 1);
            EXPECT_EQ(std::string(folder), dir + "/" + c.expect);
            struct stat st;
            ASSERT_EQ(lstat(folder, &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0700u);
            EXPECT_NE(port, nullptr);
            EXPECT_EQ(said.find("refused"), std::string::npos) << said;
            char small[4];
            EXPECT_EQ(MsgPort_Folder(small, sizeof small), 0)
                << "a path that does not fit is refused";
        }
        MsgPort_DisposeLocal(&port);
    }
}

// Without a runtime folder, another user who makes our folder's name in the
// shared temp folder first must not disable our ports.
TEST_F(MsgPort, FolderTakenFirstByAnotherUserDoesNotDisablePorts) {
    if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    ScopedEnvironment keep({"TAVIX_PORT_DIR", "XDG_RUNTIME_DIR", "TMPDIR", "HOME"});
    std::string shared = dir + "/shared", home = dir + "/home";
    ASSERT_EQ(mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);  // like the system's temp folder
    ASSERT_EQ(mkdir(home.c_str(), 0700), 0);
    ASSERT_EQ(chmod(dir.c_str(), 0711), 0);  // let the other user reach the shared folder
    std::string taken = shared + "/tavix-" + std::to_string((unsigned long)geteuid());

    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        _exit(mkdir(taken.c_str(), 0700) == 0 ? 0 : 3);
    }
    peers.push_back(std::make_unique<TestChild>());
    peers.back()->adopt(child);
    ASSERT_EQ(runUntilExit(peers.size() - 1), 0);
    struct stat st;
    ASSERT_EQ(lstat(taken.c_str(), &st), 0);
    ASSERT_EQ(st.st_uid, kNobody);

    unsetenv("TAVIX_PORT_DIR");
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", shared.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    Seen seen;
    MsgLocalPort *port =
        MsgPort_CreateLocal("com.tavix.test", recordAndAnswer, &seen, nullptr, nullptr);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(access((home + "/.cache/tavix-ports/com.tavix.test").c_str(), F_OK), 0);

    // Another process of ours with the same environment finds the port.
    size_t peer = start({"send", "com.tavix.test", "4", "found"});
    EXPECT_EQ(runUntilExit(peer), 0);
    EXPECT_EQ(output(peer), "re:found");
    MsgPort_DisposeLocal(&port);
    ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
}

TEST_F(MsgPort, AnotherProcessAsksAndGetsTheReply) {
    Seen seen;
    MsgLocalPort *port =
        MsgPort_CreateLocal("com.tavix.test", recordAndAnswer, &seen, nullptr, nullptr);
    ASSERT_NE(port, nullptr);

    size_t peer = start({"send", "com.tavix.test", "42", "hello"});
    pid_t peerPid = peers[peer]->pid();
    EXPECT_EQ(runUntilExit(peer), 0);
    EXPECT_EQ(output(peer), "re:hello");
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.msgId, 42);
    EXPECT_EQ(seen.data, "hello");
    EXPECT_EQ(seen.peerPid, peerPid);

    // A payload of several records, both ways.
    seen.echo = true;
    size_t big = start({"send-pattern", "com.tavix.test", "100000"});
    EXPECT_EQ(runUntilExit(big), 0);
    EXPECT_EQ(seen.data.size(), 100000u);
    EXPECT_EQ((unsigned char)seen.data[77777], (unsigned char)((77777 * 131 + 7) & 0xFF));
    MsgPort_DisposeLocal(&port);
}

// Input that the owner's loop has not read yet shows as pending: a
// connection waiting to be accepted, then a message on it; once the loop
// has served them, nothing is.
TEST_F(MsgPort, UnreadInputIsPending) {
    Seen seen;
    MsgLocalPort *port =
        MsgPort_CreateLocal("com.tavix.test", recordAndAnswer, &seen, nullptr, nullptr);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(MsgPort_HasPendingInput(port), 0);
    EXPECT_EQ(MsgPort_HasPendingInput(nullptr), 0);
    int fd = connectRaw(path("com.tavix.test"));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(MsgPort_HasPendingInput(port), 1);
    // Accepted, the open connection has nothing to read.
    for (int i = 0; i < 50 && MsgPort_HasPendingInput(port); i++)
        RunLoop_RunInMode(nullptr, nullptr, 0.01, false);
    EXPECT_EQ(MsgPort_HasPendingInput(port), 0);
    ASSERT_EQ(send(fd, "x", 1, MSG_NOSIGNAL), 1);
    EXPECT_EQ(MsgPort_HasPendingInput(port), 1);
    close(fd);
    MsgPort_DisposeLocal(&port);
}

TEST_F(MsgPort, WeAskAnotherProcessAndGetTheReply) {
    size_t peer = start({"serve", "com.tavix.peer"});
    ASSERT_TRUE(waitReady(peer));
    MsgRemotePort *remote = MsgPort_OpenRemote("com.tavix.peer");
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(MsgPort_IsValid(remote), 1);

    // Payload sizes around the record boundaries, up to the limit.
    const size_t chunk = kMsgFrameMaxChunkBytes;
    for (size_t nBytes : {(size_t)0, (size_t)1, chunk - 1, chunk, chunk + 1, 3 * chunk + 5,
                          (size_t)kMsgPortMaxBytes}) {
        SCOPED_TRACE(nBytes);
        std::vector<unsigned char> data(nBytes);
        for (size_t i = 0; i < nBytes; i++) data[i] = (unsigned char)(i * 7 + nBytes);
        void *reply = (void *)1;
        size_t replyBytes = 99;
        ASSERT_EQ(MsgPort_Send(remote, 1, data.data(), nBytes, 10.0, 15.0, kRunLoopDefaultMode,
                               &reply, &replyBytes),
                  kMsgPortSuccess);
        ASSERT_EQ(replyBytes, nBytes);
        if (nBytes == 0) {
            EXPECT_EQ(reply, nullptr);
        } else {
            EXPECT_EQ(memcmp(reply, data.data(), nBytes), 0);
        }
        free(reply);
    }

    // Too big to send: refused before anything is written.
    static const char byte = 0;
    EXPECT_EQ(MsgPort_Send(remote, 1, &byte, (size_t)kMsgPortMaxBytes + 1, 1.0, 1.0, nullptr,
                           nullptr, nullptr),
              kMsgPortTransportError);
    EXPECT_EQ(MsgPort_IsValid(remote), 1);

    // A one-way message: no reply is asked for or awaited.
    EXPECT_EQ(MsgPort_Send(remote, 1, "x", 1, 1.0, 1.0, nullptr, nullptr, nullptr),
              kMsgPortSuccess);
    void *reply = nullptr;
    size_t replyBytes = 0;
    EXPECT_EQ(MsgPort_Send(remote, 1, "y", 1, 1.0, 2.0, kRunLoopDefaultMode, &reply, &replyBytes),
              kMsgPortSuccess);
    EXPECT_EQ(std::string((const char *)reply, replyBytes), "y");
    free(reply);
    MsgPort_CloseRemote(&remote);
    EXPECT_EQ(remote, nullptr);
    MsgPort_CloseRemote(&remote);  // null-safe
}

TEST_F(MsgPort, NobodyListeningMeansNotRunning) {
    EXPECT_EQ(MsgPort_OpenRemote("com.tavix.nobody"), nullptr);

    size_t peer = start({"serve", "com.tavix.peer"});
    ASSERT_TRUE(waitReady(peer));
    MsgRemotePort *remote = MsgPort_OpenRemote("com.tavix.peer");
    ASSERT_NE(remote, nullptr);
    // Id 3 makes the peer quit; it asks for no reply.
    EXPECT_EQ(MsgPort_Send(remote, 3, nullptr, 0, 1.0, 1.0, nullptr, nullptr, nullptr),
              kMsgPortSuccess);
    EXPECT_EQ(runUntilExit(peer), 0);

    EXPECT_EQ(MsgPort_IsValid(remote), 0);
    EXPECT_EQ(MsgPort_Send(remote, 1, "x", 1, 1.0, 1.0, kRunLoopDefaultMode, nullptr, nullptr),
              kMsgPortInvalid);
    EXPECT_EQ(MsgPort_OpenRemote("com.tavix.peer"), nullptr);
    MsgPort_CloseRemote(&remote);
    EXPECT_EQ(MsgPort_Send(nullptr, 1, "x", 1, 1.0, 1.0, nullptr, nullptr, nullptr),
              kMsgPortInvalid);
    EXPECT_EQ(MsgPort_IsValid(nullptr), 0);
}

TEST_F(MsgPort, SlowOwnerGivesReceiveTimeoutAndLateReplyIsDropped) {
    size_t peer = start({"serve", "com.tavix.peer"});
    ASSERT_TRUE(waitReady(peer));
    MsgRemotePort *remote = MsgPort_OpenRemote("com.tavix.peer");
    ASSERT_NE(remote, nullptr);

    // Id 2: the peer answers after 300 ms.
    void *reply = nullptr;
    size_t replyBytes = 0;
    double t0 = TestNow();
    EXPECT_EQ(
        MsgPort_Send(remote, 2, "first", 5, 1.0, 0.05, kRunLoopDefaultMode, &reply, &replyBytes),
        kMsgPortReceiveTimeout);
    EXPECT_LT(TestNow() - t0, 0.25) << "the wait outlived its time-out";
    EXPECT_EQ(reply, nullptr);

    // The late answer to "first" arrives while we wait for "second", which
    // is slow too, so that the two answers come apart.
    EXPECT_EQ(
        MsgPort_Send(remote, 2, "second", 6, 1.0, 3.0, kRunLoopDefaultMode, &reply, &replyBytes),
        kMsgPortSuccess);
    EXPECT_EQ(std::string((const char *)reply, replyBytes), "second");
    free(reply);
    MsgPort_CloseRemote(&remote);
}

TEST_F(MsgPort, OwnerThatDoesNotReadGivesSendTimeout) {
    size_t peer = start({"idle", "com.tavix.peer"});
    ASSERT_TRUE(waitReady(peer));
    MsgRemotePort *remote = MsgPort_OpenRemote("com.tavix.peer");
    ASSERT_NE(remote, nullptr);

    std::vector<unsigned char> data(4 * 1024 * 1024, 0x5A);
    double t0 = TestNow();
    EXPECT_EQ(
        MsgPort_Send(remote, 1, data.data(), data.size(), 0.1, 1.0, nullptr, nullptr, nullptr),
        kMsgPortSendTimeout);
    double elapsed = TestNow() - t0;
    EXPECT_GE(elapsed, 0.09);
    EXPECT_LT(elapsed, 1.0);
    // Half a message went out: the link cannot be used any more.
    EXPECT_EQ(MsgPort_Send(remote, 1, "x", 1, 0.1, 0.1, nullptr, nullptr, nullptr),
              kMsgPortInvalid);
    EXPECT_EQ(MsgPort_IsValid(remote), 0);
    MsgPort_CloseRemote(&remote);
}

TEST_F(MsgPort, BadFramesAreDroppedAndThePortKeepsServing) {
    Seen seen;
    MsgLocalPort *port =
        MsgPort_CreateLocal("com.tavix.test", recordAndAnswer, &seen, nullptr, nullptr);
    ASSERT_NE(port, nullptr);
    // A well-behaved connection made before the bad ones must survive them.
    MsgRemotePort *good = MsgPort_OpenRemote("com.tavix.test");
    ASSERT_NE(good, nullptr);

    const MsgFrameHeader ask = request(true);
    const std::string two(kMsgFrameMaxChunkBytes + 10, 'p');
    auto patched = [&](size_t at, unsigned char value) {
        std::vector<unsigned char> r = record(ask, "hello", 0);
        r[at] = value;
        return r;
    };
    auto withTotal = [&](uint32_t total, size_t chunkBytes) {
        std::vector<unsigned char> r = record(ask, "hello", 0);
        r.resize(kMsgFrameHeaderBytes + chunkBytes, 'q');
        memcpy(&r[16], &total, 4);
        return r;
    };
    MsgFrameHeader reply = ask;
    reply.kind = kMsgFrameReply;
    reply.flags = 0;
    std::vector<unsigned char> tooLong = record(ask, "hello", 0);
    tooLong.resize(kMsgFrameMaxRecordBytes + 100, 'z');

    struct Case {
        const char *what;
        std::vector<std::vector<unsigned char>> records;
    } cases[] = {
        {"empty record", {{}}},
        {"short header", {std::vector<unsigned char>(10, 0)}},
        {"wrong magic", {patched(0, 'X')}},
        {"unknown version", {patched(4, 9)}},
        {"unknown kind", {patched(5, 7)}},
        {"unknown flag", {patched(6, 0x80)}},
        {"reply sent to an owner", {record(reply, "hello", 0)}},
        {"chunk shorter than announced", {withTotal(100, 50)}},
        {"oversized message", {withTotal((uint32_t)kMsgPortMaxBytes + 1, kMsgFrameMaxChunkBytes)}},
        {"record longer than any frame", {tooLong}},
        {"new message before the last ended", {record(ask, two, 0), record(ask, "hello", 0)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int fd = connectRaw(path("com.tavix.test"));
        ASSERT_GE(fd, 0);
        for (const std::vector<unsigned char> &r : c.records) {
            send(fd, r.data(), r.size(), MSG_NOSIGNAL);
        }
        EXPECT_TRUE(ownerClosed(fd));
        close(fd);
        EXPECT_EQ(seen.calls, 0);
    }

    // The good connection (served by this thread's own loop while it waits)
    // and a new process both still get answers.
    void *answer = nullptr;
    size_t answerBytes = 0;
    ASSERT_EQ(
        MsgPort_Send(good, 5, "still", 5, 1.0, 2.0, kRunLoopDefaultMode, &answer, &answerBytes),
        kMsgPortSuccess);
    EXPECT_EQ(std::string((const char *)answer, answerBytes), "re:still");
    free(answer);
    MsgPort_CloseRemote(&good);

    size_t peer = start({"send", "com.tavix.test", "6", "after"});
    EXPECT_EQ(runUntilExit(peer), 0);
    EXPECT_EQ(output(peer), "re:after");
    EXPECT_EQ(seen.calls, 2);
    MsgPort_DisposeLocal(&port);
}

TEST_F(MsgPort, PeerOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    Seen seen;
    MsgLocalPort *port =
        MsgPort_CreateLocal("com.tavix.test", recordAndAnswer, &seen, nullptr, nullptr);
    ASSERT_NE(port, nullptr);

    // Open the way for the other user, so that only the uid check stands.
    ASSERT_EQ(chmod(dir.c_str(), 0711), 0);
    ASSERT_EQ(chmod(path("com.tavix.test").c_str(), 0666), 0);
    std::vector<unsigned char> ask = record(request(true), "let me in", 0);
    std::string socketPath = path("com.tavix.test");

    pid_t child = TestForkForeignSender(kNobody, socketPath, ask, 3000);
    ASSERT_GE(child, 0);
    peers.push_back(std::make_unique<TestChild>());
    peers.back()->adopt(child);
    EXPECT_EQ(runUntilExit(peers.size() - 1), 0);
    EXPECT_EQ(seen.calls, 0);
    ASSERT_EQ(chmod(dir.c_str(), 0700), 0);
    MsgPort_DisposeLocal(&port);

    // The other way round: a listener of another user in our folder is not
    // taken for the owner. The socket is bound by us, listened on by nobody.
    int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path("com.tavix.fake").c_str());
    ASSERT_EQ(bind(listener, (struct sockaddr *)&addr, sizeof addr), 0);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
        if (listen(listener, 4) != 0) _exit(3);
        ssize_t w = write(ready[1], "r", 1);
        (void)w;
        for (;;) pause();
    }
    peers.push_back(std::make_unique<TestChild>());
    peers.back()->adopt(child);
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(listener);
    EXPECT_EQ(MsgPort_OpenRemote("com.tavix.fake"), nullptr);
}

TEST_F(MsgPort, StaleSocketIsReplaced) {
    Seen seen;
    // A live owner keeps its name.
    size_t owner = start({"idle", "com.tavix.stale"});
    ASSERT_TRUE(waitReady(owner));
    EXPECT_EQ(MsgPort_CreateLocal("com.tavix.stale", recordAndAnswer, &seen, nullptr, nullptr),
              nullptr);

    // Dead owners leave their socket files behind: one killed, and one file
    // with no lock at all (bound, never listened on).
    killPeer(owner);
    int orphan = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path("com.tavix.orphan").c_str());
    ASSERT_EQ(bind(orphan, (struct sockaddr *)&addr, sizeof addr), 0);
    close(orphan);

    for (const char *name : {"com.tavix.stale", "com.tavix.orphan"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(access(path(name).c_str(), F_OK), 0) << "the stale socket file is there";
        EXPECT_EQ(MsgPort_OpenRemote(name), nullptr);
        MsgLocalPort *port = MsgPort_CreateLocal(name, recordAndAnswer, &seen, nullptr, nullptr);
        ASSERT_NE(port, nullptr);
        size_t peer = start({"send", name, "1", "fresh"});
        EXPECT_EQ(runUntilExit(peer), 0);
        EXPECT_EQ(output(peer), "re:fresh");
        MsgPort_DisposeLocal(&port);
    }
}

TEST_F(MsgPort, StalePortsOfAPrefixAreRemovedAndLiveOnesKept) {
    Seen seen;
    // Owners named after themselves: one killed, one alive in another
    // process, one alive in this process, and one of another prefix killed.
    size_t killed = start({"idle", "com.tavix.IMClient0001"});
    size_t alive = start({"idle", "com.tavix.IMClient0002"});
    size_t other = start({"idle", "com.tavix.Other0003"});
    for (size_t i : {killed, alive, other}) ASSERT_TRUE(waitReady(i));
    MsgLocalPort *own =
        MsgPort_CreateLocal("com.tavix.IMClient0004", recordAndAnswer, &seen, nullptr, nullptr);
    ASSERT_NE(own, nullptr);
    killPeer(killed);
    killPeer(other);
    // And a lock file with no socket, as an owner killed while starting
    // leaves it.
    ASSERT_TRUE(TestWriteFile(path(".com.tavix.IMClient0005.lock"), ""));

    EXPECT_EQ(MsgPort_RemoveStale("com.tavix.IMClient"), 1);
    EXPECT_EQ(TestFilesIn(dir),
              (std::set<std::string>{"com.tavix.IMClient0002", ".com.tavix.IMClient0002.lock",
                                     "com.tavix.IMClient0004", ".com.tavix.IMClient0004.lock",
                                     "com.tavix.Other0003", ".com.tavix.Other0003.lock"}));
    // The live ones still answer.
    for (const char *name : {"com.tavix.IMClient0002", "com.tavix.IMClient0004"}) {
        MsgRemotePort *remote = MsgPort_OpenRemote(name);
        EXPECT_NE(remote, nullptr) << name;
        MsgPort_CloseRemote(&remote);
    }
    // Nothing more to remove; bad prefixes are refused.
    EXPECT_EQ(MsgPort_RemoveStale("com.tavix.IMClient"), 0);
    EXPECT_EQ(MsgPort_RemoveStale(""), -1);
    EXPECT_EQ(MsgPort_RemoveStale(".com"), -1);
    MsgPort_DisposeLocal(&own);
}

TEST_F(MsgPort, ReplyWaitServesOwnPortsInTheReplyMode) {
    // Port A is served in the input-method mode only. We ask peer B, which
    // asks A back before answering: B's answer can only come if A is served
    // while we wait.
    const char *imMode = "com.tavix.IM";
    Seen seen;
    MsgLocalPort *portA =
        MsgPort_CreateLocal("com.tavix.A", recordAndAnswer, &seen, nullptr, imMode);
    ASSERT_NE(portA, nullptr);
    int defaultFires = 0;
    RunLoopTimer *timer = RunLoop_AddTimer(
        nullptr, nullptr, 0, 0, [](RunLoopTimer *, void *n) { ++*(int *)n; }, &defaultFires);

    size_t peer = start({"ask-back", "com.tavix.B", "com.tavix.A"});
    ASSERT_TRUE(waitReady(peer));
    MsgRemotePort *remoteB = MsgPort_OpenRemote("com.tavix.B");
    ASSERT_NE(remoteB, nullptr);

    void *reply = nullptr;
    size_t replyBytes = 0;
    ASSERT_EQ(MsgPort_Send(remoteB, 7, "ping", 4, 1.0, 3.0, imMode, &reply, &replyBytes),
              kMsgPortSuccess);
    EXPECT_EQ(std::string((const char *)reply, replyBytes), "via:re:ping");
    free(reply);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.peerPid, peers[peer]->pid());
    EXPECT_EQ(defaultFires, 0) << "the reply wait ran default-mode work";

    // Waiting in a mode in which A is not served cannot get the answer.
    EXPECT_EQ(MsgPort_Send(remoteB, 8, "pong", 4, 1.0, 0.3, "com.tavix.other", &reply, &replyBytes),
              kMsgPortReceiveTimeout);
    EXPECT_EQ(seen.calls, 1);

    RunLoop_RunInMode(nullptr, nullptr, 0, false);
    EXPECT_EQ(defaultFires, 1);
    RunLoop_DisposeTimer(&timer);
    MsgPort_CloseRemote(&remoteB);
    killPeer(peer);
    MsgPort_DisposeLocal(&portA);
}

TEST_F(MsgPort, OwnerMayDisposeItsPortInsideTheCallback) {
    MsgLocalPort *port = nullptr;
    port = MsgPort_CreateLocal("com.tavix.test", disposeSelf, &port, nullptr, nullptr);
    ASSERT_NE(port, nullptr);
    size_t peer = start({"send", "com.tavix.test", "1", "bye"});
    // The reply is dropped with the port, so the peer learns the port is gone.
    EXPECT_EQ(runUntilExit(peer), 10 - kMsgPortInvalid);
    EXPECT_EQ(port, nullptr);
    EXPECT_NE(access(path("com.tavix.test").c_str(), F_OK), 0);
    EXPECT_EQ(MsgPort_OpenRemote("com.tavix.test"), nullptr);
}

// The loop clock the owner's time-outs follow, moved by hand.
double g_fakeNow = 1000.0;
double fakeClock() { return g_fakeNow; }

// Installs the fake clock for one test and restores the system's after.
struct FakeClock {
    FakeClock() { RunLoop_SetClock(fakeClock); }
    ~FakeClock() { RunLoop_SetClock(nullptr); }
    void advance(double seconds) { g_fakeNow += seconds; }
};

// Peak and current resident memory of this process, in bytes; the peak is
// reset by resetPeakMemory.
size_t memoryFigure(const char *field) {
    std::string status = TestReadFile("/proc/self/status");
    size_t at = status.find(field);
    if (at == std::string::npos) return 0;
    return (size_t)strtoull(status.c_str() + at + strlen(field), nullptr, 10) * 1024;
}

bool resetPeakMemory() { return TestWriteFile("/proc/self/clear_refs", "5"); }

// Connections that others hold open, never sending, must not lock a new
// client out; after the idle time-out the owner closes them.
TEST_F(MsgPort, IdleConnectionsDoNotLockOutNewClients) {
    FakeClock clock;
    Seen seen;
    MsgLocalPort *port =
        MsgPort_CreateLocal("com.tavix.test", recordAndAnswer, &seen, nullptr, nullptr);
    ASSERT_NE(port, nullptr);

    size_t holder = start({"hold", "com.tavix.test", "200"});
    std::string line;
    ASSERT_TRUE(peers[holder]->readLine(&line, 10, true));
    ASSERT_EQ(line, "ready");
    // Serve until the owner has taken every held connection.
    for (int i = 0; i < 50; i++) RunLoop_RunInMode(nullptr, nullptr, 0, false);

    size_t newcomer = start({"send", "com.tavix.test", "1", "newcomer"});
    EXPECT_EQ(runUntilExit(newcomer), 0);
    EXPECT_EQ(output(newcomer), "re:newcomer");

    // Not yet idle for long enough: nothing is closed.
    clock.advance(kMsgPortIdleTimeoutSeconds / 2);
    EXPECT_EQ(runUntilExit(holder, 0.3), -1);
    clock.advance(kMsgPortIdleTimeoutSeconds / 2 + 1);
    ASSERT_EQ(runUntilExit(holder), 0) << "the idle connections were not closed";
    EXPECT_EQ(output(holder), "closed\n");
    MsgPort_DisposeLocal(&port);
}

// A remote port kept open across the owner's idle time-out goes on working:
// it connects to the same owner again. A new owner of the name is another
// party, though: a remote port of the old one stays invalid.
TEST_F(MsgPort, RemotePortOutlivesTheIdleTimeoutButNotItsOwner) {
    FakeClock clock;
    Seen seen;
    MsgLocalPort *port =
        MsgPort_CreateLocal("com.tavix.test", recordAndAnswer, &seen, nullptr, nullptr);
    ASSERT_NE(port, nullptr);
    size_t peer = start({"send-twice", "com.tavix.test"});
    std::string line;
    ASSERT_TRUE(peers[peer]->readLine(&line, 5, true));
    EXPECT_EQ(line, "re:one");

    clock.advance(kMsgPortIdleTimeoutSeconds + 1);
    for (int i = 0; i < 5; i++) RunLoop_RunInMode(nullptr, nullptr, 0, false);
    ASSERT_TRUE(peers[peer]->writeLine("go"));
    ASSERT_TRUE(peers[peer]->readLine(&line, 5, true));
    EXPECT_EQ(line, "valid 1");
    ASSERT_TRUE(peers[peer]->readLine(&line, 5, true));
    EXPECT_EQ(line, "re:two");
    EXPECT_EQ(runUntilExit(peer), 0);
    EXPECT_EQ(seen.calls, 2);

    MsgRemotePort *remote = MsgPort_OpenRemote("com.tavix.test");
    ASSERT_NE(remote, nullptr);
    MsgPort_DisposeLocal(&port);
    port = MsgPort_CreateLocal("com.tavix.test", recordAndAnswer, &seen, nullptr, nullptr);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(MsgPort_IsValid(remote), 0);
    EXPECT_EQ(MsgPort_Send(remote, 1, "x", 1, 1.0, 1.0, nullptr, nullptr, nullptr),
              kMsgPortInvalid);
    MsgPort_CloseRemote(&remote);
    MsgPort_DisposeLocal(&port);
}

// A peer that starts many large requests and never finishes them is cut
// off: the owner's memory stays bounded, other clients are served, and the
// connections it kept are dropped after the stalled time-out.
TEST_F(MsgPort, UnfinishedRequestsCannotPinTheOwnersMemory) {
    FakeClock clock;
    Seen seen;
    seen.echo = true;
    MsgLocalPort *port =
        MsgPort_CreateLocal("com.tavix.test", recordAndAnswer, &seen, nullptr, nullptr);
    ASSERT_NE(port, nullptr);
    const int kCount = 64;
    size_t before = memoryFigure("VmRSS:");
    bool peakKnown = resetPeakMemory();

    size_t flooder = start({"unfinished", "com.tavix.test", std::to_string(kCount)});
    std::string line;
    ASSERT_TRUE(peers[flooder]->readLine(&line, 20, true));
    ASSERT_EQ(line.rfind("cut ", 0), 0u) << line;
    int cut = atoi(line.c_str() + 4);
    EXPECT_GE(cut, kCount - 8) << "the owner kept too many unfinished requests";
#if !defined(__SANITIZE_ADDRESS__)
    // The address sanitizer keeps freed blocks resident, so the figure only
    // means something without it.
    if (peakKnown) {
        size_t peak = memoryFigure("VmHWM:");
        RecordProperty("peakGrowthBytes", std::to_string(peak - std::min(peak, before)));
        EXPECT_LT(peak - std::min(peak, before), (size_t)kCount * kMsgPortMaxBytes / 4)
            << "peak " << peak << ", before " << before;
    }
#else
    (void)before;
    (void)peakKnown;
#endif

    size_t other = start({"send", "com.tavix.test", "2", "small"});
    EXPECT_EQ(runUntilExit(other), 0);
    EXPECT_EQ(output(other), "small");

    clock.advance(kMsgPortStalledTimeoutSeconds + 1);
    ASSERT_EQ(runUntilExit(flooder), 0) << "the stalled connections were not dropped";
    EXPECT_EQ(output(flooder), "closed\n");

    // With the stalled requests gone, a large request goes through again.
    size_t big = start({"send-pattern", "com.tavix.test", std::to_string(4 * 1024 * 1024)});
    EXPECT_EQ(runUntilExit(big), 0);
    MsgPort_DisposeLocal(&port);
}

}  // namespace
