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
//
// The owning commands write "ready\n" to standard output once the port
// exists. The port folder comes from the environment, as in the tests.
#include "platform/MsgPort.h"
#include "platform/RunLoop.h"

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
