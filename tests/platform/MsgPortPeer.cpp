// Peer process for the message-port tests: a second program that owns or
// asks a port, so that the tests cross a real process boundary.
//
//   MsgPortPeer send <port> <msgId> <payload> [receiveTimeout]
//       asks <port> and writes the reply to standard output. Exit status:
//       0 success, 3 nobody owns the port, 10 + (-status) for a failed send.
//   MsgPortPeer send-pattern <port> <nBytes>
//       asks <port> with nBytes of a fixed pattern and checks that the reply
//       is the same bytes (exit 0) or not (exit 4).
//   MsgPortPeer serve <port>
//       owns <port> in the default mode and answers: id 2 after 300 ms,
//       id 3 by quitting, any other id at once; the reply is the payload.
//   MsgPortPeer ask-back <port> <otherPort>
//       owns <port>; for each request asks <otherPort> with the same id and
//       payload and answers "via:" followed by that reply.
//   MsgPortPeer idle <port>
//       owns <port> but never runs its loop (nothing is read or answered).
//   MsgPortPeer send-twice <port>
//       asks <port> with "one" and writes the reply and a newline; after a
//       line on standard input writes "valid <0|1>" (MsgPort_IsValid), a
//       newline, then asks "two" on the same remote port and writes the
//       reply. Exit status as for send.
//   MsgPortPeer hold <port> <count>
//       opens <count> connections that never send, writes "ready\n", then
//       "closed\n" once the owner has closed every one, and exits 0.
//   MsgPortPeer unfinished <port> <count>
//       on each of <count> connections in turn sends every record of a
//       request of kMsgPortMaxBytes but the last. Writes "cut <n>\n" once
//       the owner has read or refused everything (n: connections the owner
//       closed), then "closed\n" once it has closed all, and exits 0.
//
// The owning commands write "ready\n" to standard output once the port
// exists. The port folder comes from the environment, as in the tests.
#include "platform/MsgPort.h"
#include "platform/MsgPortFrame.h"
#include "platform/RunLoop.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static void announceReady() {
    fputs("ready\n", stdout);
    fflush(stdout);
}

static unsigned char patternByte(size_t i) { return (unsigned char)((i * 131 + 7) & 0xFF); }

static void echoCallback(MsgLocalPort *, int32_t msgId, const void *data, size_t nBytes, int,
                         void **replyData, size_t *replyBytes, void *) {
    if (msgId == 3) {
        RunLoop_Stop(RunLoop_Current());
        return;
    }
    if (msgId == 2) usleep(300 * 1000);
    if (nBytes > 0) {
        *replyData = malloc(nBytes);
        memcpy(*replyData, data, nBytes);
        *replyBytes = nBytes;
    }
}

static void askBackCallback(MsgLocalPort *, int32_t msgId, const void *data, size_t nBytes, int,
                            void **replyData, size_t *replyBytes, void *userData) {
    const char *other = (const char *)userData;
    std::string answer = "via:";
    MsgRemotePort *remote = MsgPort_OpenRemote(other);
    void *reply = nullptr;
    size_t replyLength = 0;
    int rc = MsgPort_Send(remote, msgId, data, nBytes, 1.0, 2.0, kRunLoopDefaultMode, &reply,
                          &replyLength);
    if (rc == kMsgPortSuccess) {
        answer.append((const char *)reply, replyLength);
    } else {
        answer += "failed " + std::to_string(rc);
    }
    free(reply);
    MsgPort_CloseRemote(&remote);
    *replyData = malloc(answer.size());
    memcpy(*replyData, answer.data(), answer.size());
    *replyBytes = answer.size();
}

static int serve(const char *name, MsgPortCallback callback, void *userData, bool runLoop) {
    MsgLocalPort *port = MsgPort_CreateLocal(name, callback, userData, nullptr, nullptr);
    if (port == nullptr) return 5;
    announceReady();
    if (runLoop) {
        RunLoop_Run();
    } else {
        for (;;) pause();
    }
    MsgPort_DisposeLocal(&port);
    return 0;
}

static double now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

// A blocking raw connection to the port, or -1.
static int connectRaw(const char *name) {
    char folder[256];
    if (!MsgPort_Folder(folder, sizeof folder)) return -1;
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    std::string path = std::string(folder) + "/" + name;
    if (path.size() >= sizeof addr.sun_path) return -1;
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (connect(fd, (struct sockaddr *)&addr, sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    struct timeval limit = {5, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    return fd;
}

// Whether the owner has closed the connection.
static bool closedByOwner(int fd) {
    struct pollfd pfd = {fd, POLLRDHUP, 0};
    return poll(&pfd, 1, 0) > 0 && (pfd.revents & (POLLHUP | POLLRDHUP | POLLERR));
}

// Waits (up to `seconds`) until the owner has closed every connection.
static bool waitAllClosed(const std::vector<int> &fds, double seconds) {
    double deadline = now() + seconds;
    for (;;) {
        size_t open = 0;
        for (int fd : fds) open += closedByOwner(fd) ? 0 : 1;
        if (open == 0) return true;
        if (now() > deadline) return false;
        std::vector<struct pollfd> pfds;
        for (int fd : fds) pfds.push_back({fd, POLLRDHUP, 0});
        poll(pfds.data(), pfds.size(), 50);
    }
}

static int hold(const char *name, int count) {
    std::vector<int> fds;
    for (int i = 0; i < count; i++) {
        int fd = connectRaw(name);
        if (fd < 0) return 3;
        fds.push_back(fd);
    }
    announceReady();
    if (!waitAllClosed(fds, 60)) return 4;
    fputs("closed\n", stdout);
    fflush(stdout);
    return 0;
}

static int unfinished(const char *name, int count) {
    std::vector<unsigned char> payload(kMsgPortMaxBytes, 0x33);
    std::vector<unsigned char> record(kMsgFrameMaxRecordBytes);
    MsgFrameHeader msg = {};
    msg.kind = kMsgFrameRequest;
    msg.msgId = 1;
    msg.seq = 1;
    size_t records = MsgFrame_RecordCount(payload.size());
    std::vector<int> fds;
    for (int i = 0; i < count; i++) {
        int fd = connectRaw(name);
        if (fd < 0) return 3;
        fds.push_back(fd);
        for (size_t r = 0; r + 1 < records; r++) {
            size_t n = MsgFrame_BuildRecord(&msg, payload.data(), payload.size(), r, record.data(),
                                            record.size());
            if (send(fd, record.data(), n, MSG_NOSIGNAL) < 0) break;  // cut off
        }
    }
    // Until the owner has read what it kept and closed what it refused.
    double deadline = now() + 10;
    int cut = 0;
    for (;;) {
        cut = 0;
        bool settled = true;
        for (int fd : fds) {
            int unread = 0;
            if (closedByOwner(fd)) {
                cut++;
            } else if (ioctl(fd, SIOCOUTQ, &unread) != 0 || unread > 0) {
                settled = false;
            }
        }
        if (settled || now() > deadline) break;
        usleep(10 * 1000);
    }
    printf("cut %d\n", cut);
    fflush(stdout);
    if (!waitAllClosed(fds, 60)) return 4;
    fputs("closed\n", stdout);
    fflush(stdout);
    return 0;
}

int main(int argc, char **argv) {
    if (argc < 3) return 2;
    std::string command = argv[1];
    const char *name = argv[2];

    if (command == "send" && argc >= 5) {
        MsgRemotePort *remote = MsgPort_OpenRemote(name);
        if (remote == nullptr) return 3;
        double receiveTimeout = argc >= 6 ? atof(argv[5]) : 2.0;
        void *reply = nullptr;
        size_t replyBytes = 0;
        int rc = MsgPort_Send(remote, atoi(argv[3]), argv[4], strlen(argv[4]), 1.0, receiveTimeout,
                              kRunLoopDefaultMode, &reply, &replyBytes);
        if (rc == kMsgPortSuccess) fwrite(reply, 1, replyBytes, stdout);
        free(reply);
        MsgPort_CloseRemote(&remote);
        return rc == kMsgPortSuccess ? 0 : 10 - rc;
    }
    if (command == "send-twice") {
        MsgRemotePort *remote = MsgPort_OpenRemote(name);
        if (remote == nullptr) return 3;
        int rc = kMsgPortSuccess;
        for (const char *payload : {"one", "two"}) {
            if (strcmp(payload, "two") == 0) {
                char line[64];
                if (fgets(line, sizeof line, stdin) == nullptr) return 5;
                printf("valid %d\n", MsgPort_IsValid(remote));
            }
            void *reply = nullptr;
            size_t replyBytes = 0;
            rc = MsgPort_Send(remote, 1, payload, strlen(payload), 1.0, 2.0, kRunLoopDefaultMode,
                              &reply, &replyBytes);
            if (rc == kMsgPortSuccess) fwrite(reply, 1, replyBytes, stdout);
            fputs("\n", stdout);
            fflush(stdout);
            free(reply);
            if (rc != kMsgPortSuccess) break;
        }
        MsgPort_CloseRemote(&remote);
        return rc == kMsgPortSuccess ? 0 : 10 - rc;
    }
    if (command == "hold" && argc >= 4) return hold(name, atoi(argv[3]));
    if (command == "unfinished" && argc >= 4) return unfinished(name, atoi(argv[3]));
    if (command == "send-pattern" && argc >= 4) {
        MsgRemotePort *remote = MsgPort_OpenRemote(name);
        if (remote == nullptr) return 3;
        size_t nBytes = strtoul(argv[3], nullptr, 10);
        std::vector<unsigned char> data(nBytes);
        for (size_t i = 0; i < nBytes; i++) data[i] = patternByte(i);
        void *reply = nullptr;
        size_t replyBytes = 0;
        int rc = MsgPort_Send(remote, 1, data.data(), nBytes, 2.0, 4.0, kRunLoopDefaultMode, &reply,
                              &replyBytes);
        MsgPort_CloseRemote(&remote);
        if (rc != kMsgPortSuccess) return 10 - rc;
        bool same =
            replyBytes == nBytes && (nBytes == 0 || memcmp(reply, data.data(), nBytes) == 0);
        free(reply);
        return same ? 0 : 4;
    }
    if (command == "serve") return serve(name, echoCallback, nullptr, true);
    if (command == "ask-back" && argc >= 4) return serve(name, askBackCallback, argv[3], true);
    if (command == "idle") return serve(name, echoCallback, nullptr, false);
    return 2;
}
