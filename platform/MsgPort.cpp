// Named local message ports over Unix-domain SOCK_SEQPACKET sockets. See
// MsgPort.h for the contract and MsgPortFrame.h for the wire layout.
//
// Design
// - Folder: one per user, mode 0700 (MsgPort_Folder). A port named N is the
//   socket "<folder>/N"; its owner also holds an exclusive flock on
//   "<folder>/.N.lock" for as long as the port lives. The kernel drops the
//   lock when the owner dies, however it dies, so a lock that can be taken
//   means any socket file left behind is stale and may be replaced. Port
//   names never start with '.', so lock files never clash with them.
// - Owner side: the listening socket and every accepted connection are
//   sources on the owner's run loop in the port's mode. A connection from
//   another uid (SO_PEERCRED) is closed at once. Records are read without
//   blocking and assembled per connection (at most kMsgPortMaxBytes); a
//   connection that sends a malformed record or announces an oversized
//   message is closed, and the port goes on serving the others. Replies are
//   queued per connection and written as the socket takes them; while a
//   connection has unwritten replies, no further requests are read from it,
//   so a peer that does not read cannot make the owner buffer without end.
// - Peers cannot block or starve the owner: unfinished requests of all
//   connections together hold at most kMaxUnfinishedBytesTotal (the
//   connection that goes past it is closed); a sweep timer on the loop
//   clock drops connections stalled half-way (a request half-sent or a
//   reply untaken) and closes idle ones politely (a closing record, then no
//   more requests taken); and a newcomer is always accepted, closing the
//   quietest connection when the port holds kMaxConnections.
// - Folder: the per-user folder must be one no other user can take first;
//   see MsgPort_Folder for the order in which it is chosen.
// - Asking side: connect on open (null when nobody listens), check the
//   listener's uid, write records without blocking and wait with poll up to
//   the send time-out. A reply is awaited by running the calling thread's run
//   loop in the reply mode; meanwhile a common-mode source on the connection
//   collects replies, so the thread's own ports in that mode keep serving
//   (two programs that ask each other at once do not deadlock). Requests
//   carry sequence numbers; a late reply to a request that timed out is
//   dropped, and a reply to an outer waiting request that arrives during a
//   nested one is kept for it.
// - A remote port whose owner closed it for idling (the closing record)
//   connects again on its next use, to the same owner only (same pid, same
//   socket file) and only with no request in flight.
// - A remote port serves one thread at a time (a recursive mutex: nested
//   sends on the waiting thread go through, other threads wait their turn).
#include "platform/MsgPort.h"

#include "platform/MsgPortFrame.h"
#include "platform/RunLoop.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Most connections one local port keeps open. A newcomer beyond it is still
// served: the connection quiet for longest is closed to make room, so that
// connections held open by others can never lock a client out.
static const size_t kMaxConnections = 512;

// Most bytes the unfinished request of one connection may hold (its frame
// assembler's limit), and all unfinished requests of all local ports of
// this process together. The connection whose record goes past either is
// closed, so that peers that start large requests and never finish them
// cannot pin the owner's memory.
static const size_t kMaxUnfinishedBytesPerConn = kMsgPortMaxBytes;
static const size_t kMaxUnfinishedBytesTotal = 4 * (size_t)kMsgPortMaxBytes;

// Most connections accepted in one dispatch of the listening socket.
static const int kMaxAcceptsPerDispatch = 16;

// Most records read from one connection in one dispatch, so that one busy
// peer cannot starve the loop's other sources.
static const int kMaxRecordsPerDispatch = 64;

// How long OpenRemote retries while the owner's backlog is full, in seconds.
static const double kConnectRetrySeconds = 1.0;

struct Conn;

struct MsgLocalPort {
    std::string name;                       // port name
    std::string mode;                       // run-loop mode; empty = default
    std::string socketPath;                 // "<folder>/<name>"
    std::string lockPath;                   // "<folder>/.<name>.lock"
    int listenFd = -1;                      // listening socket
    int lockFd = -1;                        // holds the name's flock
    RunLoop *loop = nullptr;                // the owner's loop
    RunLoopSource *listenSource = nullptr;  // accept source
    MsgPortCallback callback = nullptr;     // the owner's callback
    void *userData = nullptr;               // its argument
    std::vector<Conn *> conns;              // open connections
    RunLoopTimer *sweepTimer = nullptr;     // closes idle and stalled connections
    int refs = 1;                           // owner + dispatches in progress
    bool dead = false;                      // disposed
};

struct Conn {
    MsgLocalPort *port = nullptr;                // the port it belongs to
    int fd = -1;                                 // accepted socket
    int pid = 0;                                 // peer's process id
    RunLoopSource *source = nullptr;             // its run-loop source
    MsgFrameAssembler *assembler = nullptr;      // request being assembled
    std::deque<std::vector<unsigned char>> out;  // reply records not yet written
    bool writing = false;                        // source waits for writable
    bool closing = false;                        // idle: no more requests taken
    double lastActivity = 0;                     // loop clock of the last record in or out
    size_t heldBytes = 0;                        // unfinished request bytes counted for it
    int refs = 1;                                // port's list + dispatches
    bool dead = false;                           // closed
};

struct Reply {
    void *data;     // malloc'd payload or null
    size_t nBytes;  // its size
};

struct MsgRemotePort {
    std::recursive_mutex mu;                     // one thread at a time
    std::atomic<int> refs{1};                    // owner + sends in progress
    int fd = -1;                                 // connected socket
    std::string socketPath;                      // where the owner listens
    int ownerPid = 0;                            // the owner's process id
    dev_t socketDev = 0;                         // the owner's socket file, so that a
    ino_t socketIno = 0;                         //   new owner of the name is told apart
    bool broken = false;                         // the connection is unusable
    bool ownerClosing = false;                   // the owner said it closes us for idling
    double connectRetry = kConnectRetrySeconds;  // how long a reconnect may wait
    bool closed = false;                         // MsgPort_CloseRemote was called
    uint32_t nextSeq = 1;                        // next request's sequence number
    MsgFrameAssembler *assembler = nullptr;      // reply being assembled
    std::set<uint32_t> waiting;                  // sequence numbers awaiting replies
    std::map<uint32_t, Reply> stash;             // replies not yet picked up
    RunLoopSource *readerSource = nullptr;       // collects replies while waiting
    std::vector<unsigned char> inRecord;         // record buffers, kept so that a send
    std::vector<unsigned char> outRecord;        //   costs no allocation
    int readers = 0;                             // waits using readerSource
};

// A non-null pointer for empty payloads handed to callbacks.
static const unsigned char kEmptyPayload[1] = {0};

// Unfinished request bytes held by all connections of all local ports.
static std::atomic<size_t> g_unfinishedBytes{0};

// ---- helpers ---------------------------------------------------------------

static double monotonicNow() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

static int millisUntil(double deadline) {
    double ms = std::ceil((deadline - monotonicNow()) * 1000.0);
    if (ms <= 0) return 0;
    if (ms > 1e9) return 1000000000;
    return (int)ms;
}

static bool validName(const char *name) {
    if (name == nullptr || name[0] == '\0' || name[0] == '.') return false;
    size_t n = 0;
    for (const char *p = name; *p; p++, n++) {
        if (n >= kMsgPortMaxNameBytes) return false;
        unsigned char c = (unsigned char)*p;
        if (c < 0x21 || c > 0x7E || c == '/') return false;
    }
    return true;
}

// "<folder>/<name>" and "<folder>/.<name>.lock"; false when the folder is
// unsafe or the socket path does not fit a socket address.
static bool portPaths(const char *name, std::string *socketPath, std::string *lockPath) {
    char folder[4096];
    if (!MsgPort_Folder(folder, sizeof folder)) return false;
    *socketPath = std::string(folder) + "/" + name;
    if (lockPath != nullptr) *lockPath = std::string(folder) + "/." + name + ".lock";
    return socketPath->size() < sizeof(((struct sockaddr_un *)nullptr)->sun_path);
}

static socklen_t socketAddress(const std::string &path, struct sockaddr_un *addr) {
    memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return (socklen_t)(offsetof(struct sockaddr_un, sun_path) + path.size() + 1);
}

// Connects a new nonblocking socket to `path`, retrying for up to
// retrySeconds while the listener's backlog is full. Returns the socket or
// -1 (errno kept).
static int connectTo(const std::string &path, double retrySeconds) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    struct sockaddr_un addr;
    socklen_t addrBytes = socketAddress(path, &addr);
    double deadline = monotonicNow() + retrySeconds;
    for (;;) {
        if (connect(fd, (struct sockaddr *)&addr, addrBytes) == 0) return fd;
        if (errno == EINTR) continue;
        if (errno == EAGAIN && monotonicNow() < deadline) {
            struct timespec pause = {0, 2 * 1000 * 1000};
            nanosleep(&pause, nullptr);
            continue;
        }
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
}

static bool peerIsOurUser(int fd, int *pid) {
    struct ucred cred;
    socklen_t credBytes = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &credBytes) != 0) return false;
    if (pid != nullptr) *pid = cred.pid;
    return cred.uid == geteuid();
}

// Takes the flock that makes us the owner of a name. Returns the lock's
// descriptor, or -1 when a live owner holds it or the file cannot be made.
static int takeNameLock(const std::string &lockPath) {
    for (int attempt = 0; attempt < 8; attempt++) {
        int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) return -1;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            return -1;
        }
        // A disposing owner unlinks the lock file while holding it; a lock
        // taken on that unlinked file is worthless, so check that the path
        // still names what we locked.
        struct stat held, named;
        if (fstat(fd, &held) == 0 && lstat(lockPath.c_str(), &named) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino) {
            return fd;
        }
        close(fd);
    }
    return -1;
}

// Appends the records of one message to `out`.
static void queueMessage(std::deque<std::vector<unsigned char>> *out, const MsgFrameHeader &msg,
                         const void *data, size_t nBytes) {
    size_t count = MsgFrame_RecordCount(nBytes);
    for (size_t i = 0; i < count; i++) {
        std::vector<unsigned char> record(kMsgFrameMaxRecordBytes);
        size_t n = MsgFrame_BuildRecord(&msg, data, nBytes, i, record.data(), record.size());
        record.resize(n);
        out->push_back(std::move(record));
    }
}

// ---- folder ------------------------------------------------------------------

// A parent we may make our folder in: a directory (links followed) owned by
// us that neither group nor others may write into, so that nobody else can
// take a name in it before us.
static bool safeParent(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 022) == 0;
}

// Makes `path` (mode 0700) when missing and checks that it is our own
// private directory. lstat: a symbolic link planted there must not redirect
// us. When it is refused and why is not null, *why says what is wrong.
static bool privateFolder(const std::string &path, std::string *why = nullptr) {
    std::string reason;
    struct stat st;
    char text[128];
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        reason = std::string("it cannot be made (") + strerror(errno) + ")";
    } else if (lstat(path.c_str(), &st) != 0) {
        reason = std::string("it cannot be read (") + strerror(errno) + ")";
    } else if (S_ISLNK(st.st_mode)) {
        reason = "it is a symbolic link";
    } else if (!S_ISDIR(st.st_mode)) {
        reason = "it is not a folder";
    } else if (st.st_uid != geteuid()) {
        snprintf(text, sizeof text, "it belongs to another user (uid %lu)",
                 (unsigned long)st.st_uid);
        reason = text;
    } else if ((st.st_mode & 077) != 0) {
        snprintf(text, sizeof text, "it is open to group or others (mode %04o, not 0700)",
                 (unsigned)(st.st_mode & 07777));
        reason = text;
    }
    if (why != nullptr) *why = reason;
    return reason.empty();
}

// Says once per folder and reason that the port folder had to be refused,
// so that a user whose ports cannot be made learns why (another user may
// have taken the name in a shared temp folder first).
static void reportRefusedFolder(const std::string &path, const std::string &why) {
    static std::mutex lock;
    static std::set<std::string> said;
    std::lock_guard<std::mutex> hold(lock);
    if (!said.insert(path + '\n' + why).second) return;
    fprintf(stderr,
            "[Failed] MsgPort: the port folder %s is refused: %s; no ports can be made until it "
            "is removed or another folder is set (XDG_RUNTIME_DIR or a private home folder)\n",
            path.c_str(), why.c_str());
}

// privateFolder, saying why when the folder is refused.
static bool privateFolderOrSay(const std::string &path) {
    std::string why;
    if (privateFolder(path, &why)) return true;
    reportRefusedFolder(path, why);
    return false;
}

// The user's home folder: $HOME when absolute, else the account's.
static std::string homeFolder() {
    const char *home = getenv("HOME");
    if (home != nullptr && home[0] == '/') return home;
    struct passwd pw, *found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        pw.pw_dir != nullptr && pw.pw_dir[0] == '/') {
        return pw.pw_dir;
    }
    return "";
}

static std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Picks the folder. Every process of the user must arrive at the same one
// from the same environment, so the choice depends only on the environment
// and on folders that only the user can change.
static std::string choosePortFolder() {
    const char *over = getenv("TAVIX_PORT_DIR");
    if (over != nullptr && over[0] != '\0') {
        std::string path = withoutTrailingSlashes(over);
        return privateFolderOrSay(path) ? path : "";
    }
    // The runtime folder is the user's own (mode 0700) when the session made
    // it; one that is not is unusable and skipped.
    const char *runtime = getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        std::string parent = withoutTrailingSlashes(runtime);
        struct stat st;
        if (stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
            (st.st_mode & 077) == 0) {
            std::string path = parent + "/tavix";
            if (privateFolder(path)) return path;
        }
    }
    // Without one, a fixed folder under the home folder: nobody else may
    // write there, so nobody can take the name first (a shared temp folder
    // would let any user make our folder before us and so disable our ports).
    std::string home = homeFolder();
    if (!home.empty()) {
        home = withoutTrailingSlashes(home);
        std::string cache = (home == "/" ? "" : home) + "/.cache";
        if (safeParent(home) && (mkdir(cache.c_str(), 0700) == 0 || errno == EEXIST) &&
            safeParent(cache)) {
            std::string path = cache + "/tavix-ports";
            if (privateFolder(path)) return path;
        }
    }
    // Last resort, for accounts without a usable home: the temp folder.
    const char *tmp = getenv("TMPDIR");
    if (tmp == nullptr || tmp[0] != '/') tmp = P_tmpdir;
    std::string path =
        withoutTrailingSlashes(tmp) + "/tavix-" + std::to_string((unsigned long)geteuid());
    return privateFolderOrSay(path) ? path : "";
}

static int portFolder(char *out, size_t nBytes) {
    if (out == nullptr || nBytes == 0) return 0;
    std::string path = choosePortFolder();
    if (path.empty() || path.size() + 1 > nBytes) return 0;
    memcpy(out, path.c_str(), path.size() + 1);
    return 1;
}

int MsgPort_Folder(char *out, size_t nBytes) {
    try {
        return portFolder(out, nBytes);
    } catch (...) {
        return 0;  // out of memory: no exception leaves the port layer
    }
}

// ---- owner side --------------------------------------------------------------

static const char *portMode(const MsgLocalPort *port) {
    return port->mode.empty() ? nullptr : port->mode.c_str();
}

static void unrefPort(MsgLocalPort *port) {
    if (--port->refs == 0) delete port;
}

// Brings the process-wide count of unfinished request bytes up to date with
// what the connection's assembler now holds.
static void noteHeld(Conn *conn) {
    size_t held = MsgFrame_HeldBytes(conn->assembler);
    if (held >= conn->heldBytes) {
        g_unfinishedBytes += held - conn->heldBytes;
    } else {
        g_unfinishedBytes -= conn->heldBytes - held;
    }
    conn->heldBytes = held;
}

static void unrefConn(Conn *conn) {
    if (--conn->refs == 0) {
        MsgFrame_DisposeAssembler(&conn->assembler);
        delete conn;
    }
}

static void closeConn(Conn *conn) {
    if (conn->dead) return;
    conn->dead = true;
    RunLoop_DisposeSource(&conn->source);
    close(conn->fd);
    conn->fd = -1;
    conn->out.clear();
    MsgFrame_Reset(conn->assembler);
    noteHeld(conn);
    std::vector<Conn *> &list = conn->port->conns;
    list.erase(std::remove(list.begin(), list.end(), conn), list.end());
    unrefConn(conn);  // the port's list reference
}

// Whether the connection is in the middle of something: a request partly
// received or a reply partly written.
static bool connBusy(const Conn *conn) { return conn->heldBytes > 0 || !conn->out.empty(); }

// When the connection times out, on the loop clock.
static double connDeadline(const Conn *conn) {
    bool stalled = connBusy(conn) || conn->closing;
    return conn->lastActivity +
           (stalled ? kMsgPortStalledTimeoutSeconds : kMsgPortIdleTimeoutSeconds);
}

// Makes the sweep timer fire no later than the connection's deadline
// (activity only moves deadlines later, so an early sweep just re-arms).
static void armSweep(Conn *conn) {
    MsgLocalPort *port = conn->port;
    if (conn->dead || port->sweepTimer == nullptr) return;
    double deadline = connDeadline(conn);
    if (deadline < RunLoop_TimerNextFire(port->sweepTimer)) {
        RunLoop_SetTimerNextFire(port->sweepTimer, std::max(deadline - RunLoop_Now(), 0.0));
    }
}

static void flushOut(Conn *conn);

// Closes an idle connection politely: tells the peer (a closing record, so
// that it knows it may connect again) and stops taking requests, so that
// its next send fails at once; what had arrived before is still read and
// served, and the read path closes the connection at its end.
static void closeIdle(Conn *conn) {
    conn->closing = true;
    conn->lastActivity = RunLoop_Now();
    MsgFrameHeader msg = {};
    msg.kind = kMsgFrameClosing;
    queueMessage(&conn->out, msg, nullptr, 0);
    shutdown(conn->fd, SHUT_RD);
    flushOut(conn);
}

static void onSweep(RunLoopTimer *, void *userData) {
    MsgLocalPort *port = (MsgLocalPort *)userData;
    port->refs++;
    double now = RunLoop_Now();
    std::vector<Conn *> conns = port->conns;
    for (Conn *conn : conns) conn->refs++;
    for (Conn *conn : conns) {
        if (!conn->dead && !port->dead && now >= connDeadline(conn)) {
            if (connBusy(conn) || conn->closing) {
                closeConn(conn);
            } else {
                closeIdle(conn);
            }
        }
    }
    double next = kRunLoopForever;
    for (Conn *conn : port->conns) next = std::min(next, connDeadline(conn));
    if (!port->dead) {
        RunLoop_SetTimerNextFire(port->sweepTimer, next >= kRunLoopForever
                                                       ? kRunLoopForever
                                                       : std::max(next - now, 0.0));
    }
    for (Conn *conn : conns) unrefConn(conn);
    unrefPort(port);
}

// Closes the connection that has been quiet for longest, preferring one
// with nothing in progress. Returns false when there is none.
static bool evictOldest(MsgLocalPort *port) {
    Conn *oldest = nullptr;
    for (Conn *conn : port->conns) {
        if (oldest == nullptr || (connBusy(oldest) && !connBusy(conn)) ||
            (connBusy(oldest) == connBusy(conn) && conn->lastActivity < oldest->lastActivity)) {
            oldest = conn;
        }
    }
    if (oldest == nullptr) return false;
    closeConn(oldest);
    return true;
}

static void watchWritable(Conn *conn, bool writable) {
    if (conn->writing == writable) return;
    conn->writing = writable;
    // While replies wait, read nothing more from this peer.
    RunLoop_SetFdEvents(conn->source, writable ? kRunLoopWritable : kRunLoopReadable);
}

// Writes queued reply records until the socket is full. Closes the
// connection on a write error.
static void flushOut(Conn *conn) {
    while (!conn->out.empty()) {
        const std::vector<unsigned char> &record = conn->out.front();
        ssize_t w = send(conn->fd, record.data(), record.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            closeConn(conn);
            return;
        }
        conn->out.pop_front();
        conn->lastActivity = RunLoop_Now();
    }
    watchWritable(conn, !conn->out.empty());
}

static void serveRequest(Conn *conn, const MsgFrameHeader &h, void *data, size_t nBytes) {
    MsgLocalPort *port = conn->port;
    void *reply = nullptr;
    size_t replyBytes = 0;
    try {
        port->callback(port, h.msgId, data != nullptr ? data : kEmptyPayload, nBytes, conn->pid,
                       &reply, &replyBytes, port->userData);
    } catch (...) {
        fprintf(stderr, "[Failed] MsgPort: the callback of port %s threw\n", port->name.c_str());
    }
    free(data);

    if (port->dead || conn->dead || !(h.flags & kMsgFrameWantsReply)) {
        free(reply);
        return;
    }
    if (reply == nullptr) replyBytes = 0;
    if (replyBytes > kMsgPortMaxBytes) {
        // Cannot be sent; closing tells the peer at once instead of letting
        // it wait for its time-out.
        fprintf(stderr, "[Failed] MsgPort: reply of %zu bytes on port %s is too big\n", replyBytes,
                port->name.c_str());
        free(reply);
        closeConn(conn);
        return;
    }
    MsgFrameHeader msg = {};
    msg.kind = kMsgFrameReply;
    msg.msgId = h.msgId;
    msg.seq = h.seq;
    queueMessage(&conn->out, msg, reply, replyBytes);
    free(reply);
    flushOut(conn);
}

// Reads records until one message is complete (and serves it), the socket
// is drained, or the per-dispatch budget is spent.
static void readRequests(Conn *conn) {
    std::vector<unsigned char> record(kMsgFrameMaxRecordBytes);
    for (int n = 0; n < kMaxRecordsPerDispatch && !conn->dead; n++) {
        // MSG_TRUNC: learn the real length of an oversized record.
        ssize_t got = recv(conn->fd, record.data(), record.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            closeConn(conn);
            return;
        }
        if (got == 0 || (size_t)got > record.size()) {
            closeConn(conn);  // end of stream, or a record longer than any frame
            return;
        }
        conn->lastActivity = RunLoop_Now();
        int rc = MsgFrame_Feed(conn->assembler, record.data(), (size_t)got);
        noteHeld(conn);
        if (rc < 0) {
            closeConn(conn);  // malformed or oversized: this peer is cut off
            return;
        }
        if (rc == kMsgFrameIncomplete && g_unfinishedBytes.load() > kMaxUnfinishedBytesTotal) {
            fprintf(stderr,
                    "[Failed] MsgPort: unfinished requests hold too much memory; port %s drops "
                    "the connection of pid %d\n",
                    conn->port->name.c_str(), conn->pid);
            closeConn(conn);
            return;
        }
        if (rc == kMsgFrameComplete) {
            MsgFrameHeader h;
            void *data = nullptr;
            size_t nBytes = 0;
            MsgFrame_Take(conn->assembler, &h, &data, &nBytes);
            noteHeld(conn);
            if (h.kind != kMsgFrameRequest) {
                free(data);
                closeConn(conn);
                return;
            }
            serveRequest(conn, h, data, nBytes);
            return;  // one message per dispatch; the loop comes back for more
        }
    }
}

static void onConnEvent(RunLoopSource *, int, unsigned events, void *userData) {
    Conn *conn = (Conn *)userData;
    MsgLocalPort *port = conn->port;
    conn->refs++;
    port->refs++;
    if (!conn->dead && (events & kRunLoopWritable)) flushOut(conn);
    if (!conn->dead && !conn->writing && (events & kRunLoopReadable)) {
        readRequests(conn);
    } else if (!conn->dead && (events & (kRunLoopHangUp | kRunLoopError)) &&
               !(events & kRunLoopReadable)) {
        closeConn(conn);
    }
    armSweep(conn);
    unrefConn(conn);
    unrefPort(port);
}

static void onAccept(RunLoopSource *, int, unsigned, void *userData) {
    MsgLocalPort *port = (MsgLocalPort *)userData;
    port->refs++;
    for (int i = 0; i < kMaxAcceptsPerDispatch && !port->dead; i++) {
        if (port->conns.size() >= kMaxConnections) evictOldest(port);
        int fd = accept4(port->listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR) continue;
            // Out of descriptors: make room at the expense of the quietest
            // connection rather than leave newcomers waiting.
            if ((errno == EMFILE || errno == ENFILE) && evictOldest(port)) continue;
            break;
        }
        int pid = 0;
        if (!peerIsOurUser(fd, &pid)) {
            close(fd);
            continue;
        }
        Conn *conn = new Conn;
        conn->port = port;
        conn->fd = fd;
        conn->pid = pid;
        conn->lastActivity = RunLoop_Now();
        conn->assembler = MsgFrame_CreateAssembler(kMaxUnfinishedBytesPerConn);
        if (conn->assembler != nullptr) {
            conn->source =
                RunLoop_AddFd(port->loop, portMode(port), fd, kRunLoopReadable, onConnEvent, conn);
        }
        if (conn->source == nullptr) {
            MsgFrame_DisposeAssembler(&conn->assembler);
            close(fd);
            delete conn;
            continue;
        }
        port->conns.push_back(conn);
        armSweep(conn);
    }
    unrefPort(port);
}

static MsgLocalPort *createLocal(const char *name, MsgPortCallback callback, void *userData,
                                 RunLoop *loop, const char *mode) {
    if (!validName(name) || callback == nullptr || (mode != nullptr && mode[0] == '\0'))
        return nullptr;
    if (loop == nullptr) loop = RunLoop_Current();
    if (loop == nullptr) return nullptr;

    MsgLocalPort *port = new MsgLocalPort;
    port->name = name;
    port->mode = mode != nullptr ? mode : "";
    port->loop = loop;
    port->callback = callback;
    port->userData = userData;

    struct sockaddr_un addr;
    socklen_t addrBytes;
    bool ok = portPaths(name, &port->socketPath, &port->lockPath);
    if (ok) {
        port->lockFd = takeNameLock(port->lockPath);
        ok = port->lockFd >= 0;
    }
    if (ok) {
        // We hold the lock, so a socket file here is stale - unless some
        // process still answers on it; then leave it alone.
        int probe = connectTo(port->socketPath, kConnectRetrySeconds);
        if (probe >= 0) {
            close(probe);
            ok = false;
        } else if (errno == EAGAIN) {
            ok = false;  // alive, with a full backlog
        }
    }
    if (ok) {
        unlink(port->socketPath.c_str());
        port->listenFd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        addrBytes = socketAddress(port->socketPath, &addr);
        ok = port->listenFd >= 0 && bind(port->listenFd, (struct sockaddr *)&addr, addrBytes) == 0;
    }
    if (ok) {
        chmod(port->socketPath.c_str(), 0600);
        ok = listen(port->listenFd, SOMAXCONN) == 0;
        if (!ok) unlink(port->socketPath.c_str());
    }
    if (ok) {
        port->sweepTimer =
            RunLoop_AddTimer(loop, portMode(port), kRunLoopForever, 0, onSweep, port);
        port->listenSource =
            RunLoop_AddFd(loop, portMode(port), port->listenFd, kRunLoopReadable, onAccept, port);
        ok = port->listenSource != nullptr && port->sweepTimer != nullptr;
        if (!ok) unlink(port->socketPath.c_str());
    }
    if (!ok) {
        RunLoop_DisposeSource(&port->listenSource);
        RunLoop_DisposeTimer(&port->sweepTimer);
        if (port->listenFd >= 0) close(port->listenFd);
        if (port->lockFd >= 0) close(port->lockFd);  // the lock file stays; harmless
        delete port;
        return nullptr;
    }
    return port;
}

MsgLocalPort *MsgPort_CreateLocal(const char *name, MsgPortCallback callback, void *userData,
                                  RunLoop *loop, const char *mode) {
    try {
        return createLocal(name, callback, userData, loop, mode);
    } catch (...) {
        return nullptr;
    }
}

int MsgPort_HasPendingInput(MsgLocalPort *port) {
    if (port == nullptr || port->dead) return 0;
    std::vector<pollfd> fds;
    if (port->listenFd >= 0) fds.push_back({port->listenFd, POLLIN, 0});
    for (Conn *conn : port->conns)
        if (!conn->dead && conn->fd >= 0) fds.push_back({conn->fd, POLLIN, 0});
    if (fds.empty() || poll(fds.data(), fds.size(), 0) <= 0) return 0;
    for (const pollfd &fd : fds)
        if (fd.revents & POLLIN) return 1;
    return 0;
}

void MsgPort_DisposeLocal(MsgLocalPort **port) {
    if (port == nullptr || *port == nullptr) return;
    MsgLocalPort *p = *port;
    *port = nullptr;
    if (p->dead) return;
    p->dead = true;
    RunLoop_DisposeSource(&p->listenSource);
    RunLoop_DisposeTimer(&p->sweepTimer);
    // Remove the name while still holding the lock, so that no new owner's
    // socket can be unlinked by mistake.
    unlink(p->socketPath.c_str());
    close(p->listenFd);
    p->listenFd = -1;
    while (!p->conns.empty()) closeConn(p->conns.back());
    unlink(p->lockPath.c_str());
    close(p->lockFd);
    p->lockFd = -1;
    unrefPort(p);
}

int MsgPort_RemoveStale(const char *prefix) {
    if (prefix == nullptr || prefix[0] == '\0' || prefix[0] == '.') return -1;
    char folder[4096];
    if (!MsgPort_Folder(folder, sizeof folder)) return -1;
    DIR *dir = opendir(folder);
    if (dir == nullptr) return -1;
    // The port names: from the sockets, and from lock files left alone.
    std::set<std::string> names;
    size_t prefixBytes = strlen(prefix);
    while (struct dirent *entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name.size() > 6 && name[0] == '.' && name.compare(name.size() - 5, 5, ".lock") == 0)
            name = name.substr(1, name.size() - 6);
        if (name.compare(0, prefixBytes, prefix) == 0 && validName(name.c_str()))
            names.insert(name);
    }
    closedir(dir);
    int removed = 0;
    for (const std::string &name : names) {
        std::string socketPath, lockPath;
        if (!portPaths(name.c_str(), &socketPath, &lockPath)) continue;
        // A live owner holds the lock; a name whose lock we take is ours to
        // clear, unless some process still answers on its socket.
        int lockFd = takeNameLock(lockPath);
        if (lockFd < 0) continue;
        int probe = connectTo(socketPath, 0);
        if (probe >= 0 || errno == EAGAIN) {
            if (probe >= 0) close(probe);
            close(lockFd);
            continue;
        }
        struct stat info;
        if (lstat(socketPath.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) &&
            unlink(socketPath.c_str()) == 0)
            removed++;
        // Unlinked while held, as a disposing owner does.
        unlink(lockPath.c_str());
        close(lockFd);
    }
    return removed;
}

// ---- asking side -------------------------------------------------------------

static void markBroken(MsgRemotePort *port) {
    if (!port->broken) {
        port->broken = true;
        shutdown(port->fd, SHUT_RDWR);
    }
}

// Connects again after the owner closed our connection for being idle:
// only when it said so (a closing record), only to the same owner - the same
// process behind the same socket file - and only with nothing in flight.
// Caller holds port->mu.
static bool reconnect(MsgRemotePort *port) {
    if (!port->ownerClosing || port->closed || port->broken || !port->waiting.empty()) return false;
    int fd = connectTo(port->socketPath, port->connectRetry);
    if (fd < 0) return false;
    int pid = 0;
    struct stat st;
    if (!peerIsOurUser(fd, &pid) || pid != port->ownerPid ||
        stat(port->socketPath.c_str(), &st) != 0 || st.st_dev != port->socketDev ||
        st.st_ino != port->socketIno) {
        close(fd);
        return false;
    }
    close(port->fd);
    port->fd = fd;
    port->ownerClosing = false;
    MsgFrame_Reset(port->assembler);
    return true;
}

// The owner closed the connection (or stopped taking requests on it):
// reconnect when it closed us for idling, otherwise (or when that fails)
// the port is broken for good.
static void ownerHungUp(MsgRemotePort *port) {
    if (!reconnect(port)) markBroken(port);
}

static void unrefRemote(MsgRemotePort *port) {
    if (--port->refs == 0) {
        close(port->fd);
        MsgFrame_DisposeAssembler(&port->assembler);
        for (auto &entry : port->stash) free(entry.second.data);
        delete port;
    }
}

// Reads what the owner has sent: replies for waiting requests are kept,
// late ones dropped. A closed or misbehaving connection marks the port
// broken. Caller holds port->mu.
static void drainReplies(MsgRemotePort *port) {
    if (port->broken) return;
    std::vector<unsigned char> &record = port->inRecord;
    record.resize(kMsgFrameMaxRecordBytes);
    for (int n = 0; n < 4096; n++) {
        ssize_t got = recv(port->fd, record.data(), record.size(), MSG_DONTWAIT | MSG_TRUNC);
        if (got < 0) {
            if (errno == EINTR) continue;
            if (errno == ECONNRESET) {
                ownerHungUp(port);
            } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
                markBroken(port);
            }
            return;
        }
        if (got == 0) {
            ownerHungUp(port);
            return;
        }
        if ((size_t)got > record.size()) {
            markBroken(port);
            return;
        }
        int rc = MsgFrame_Feed(port->assembler, record.data(), (size_t)got);
        if (rc < 0) {
            markBroken(port);
            return;
        }
        if (rc == kMsgFrameComplete) {
            MsgFrameHeader h;
            Reply reply = {nullptr, 0};
            MsgFrame_Take(port->assembler, &h, &reply.data, &reply.nBytes);
            if (h.kind == kMsgFrameClosing) {
                free(reply.data);
                port->ownerClosing = true;
                continue;
            }
            if (h.kind != kMsgFrameReply) {
                free(reply.data);
                markBroken(port);
                return;
            }
            if (port->waiting.count(h.seq) != 0 && port->stash.count(h.seq) == 0) {
                port->stash[h.seq] = reply;
            } else {
                free(reply.data);  // the reply to a request that gave up
            }
        }
    }
}

static void onReplyReadable(RunLoopSource *, int, unsigned, void *userData) {
    MsgRemotePort *port = (MsgRemotePort *)userData;
    std::lock_guard<std::recursive_mutex> lk(port->mu);
    drainReplies(port);
    if (port->broken && port->readerSource != nullptr) {
        // Hung up: stop watching so the loop does not keep reporting it.
        RunLoop_SetFdEvents(port->readerSource, 0);
    }
}

static MsgRemotePort *openRemote(const char *name, double retrySeconds) {
    if (!validName(name)) return nullptr;
    std::string socketPath;
    if (!portPaths(name, &socketPath, nullptr)) return nullptr;
    int fd = connectTo(socketPath, std::isnan(retrySeconds) ? 0 : std::max(retrySeconds, 0.0));
    if (fd < 0) return nullptr;  // ENOENT, ECONNREFUSED: nobody owns the name
    int pid = 0;
    struct stat st;
    if (!peerIsOurUser(fd, &pid) || stat(socketPath.c_str(), &st) != 0) {
        close(fd);
        return nullptr;
    }
    MsgRemotePort *port = new MsgRemotePort;
    port->fd = fd;
    port->socketPath = socketPath;
    port->ownerPid = pid;
    port->socketDev = st.st_dev;
    port->socketIno = st.st_ino;
    port->assembler = MsgFrame_CreateAssembler(kMsgPortMaxBytes);
    if (port->assembler == nullptr) {
        close(fd);
        delete port;
        return nullptr;
    }
    return port;
}

MsgRemotePort *MsgPort_OpenRemote(const char *name) {
    return MsgPort_OpenRemoteWithin(name, kConnectRetrySeconds);
}

MsgRemotePort *MsgPort_OpenRemoteWithin(const char *name, double seconds) {
    try {
        return openRemote(name, seconds);
    } catch (...) {
        return nullptr;
    }
}

void MsgPort_CloseRemote(MsgRemotePort **port) {
    if (port == nullptr || *port == nullptr) return;
    MsgRemotePort *p = *port;
    *port = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lk(p->mu);
        p->closed = true;
        markBroken(p);
    }
    unrefRemote(p);
}

int MsgPort_OwnerPid(MsgRemotePort *port) {
    if (port == nullptr) return 0;
    std::lock_guard<std::recursive_mutex> lk(port->mu);
    return port->ownerPid;
}

int MsgPort_IsValid(MsgRemotePort *port) {
    if (port == nullptr) return 0;
    std::lock_guard<std::recursive_mutex> lk(port->mu);
    if (port->closed || port->broken) return 0;
    struct pollfd pfd = {port->fd, POLLIN | POLLRDHUP, 0};
    if (poll(&pfd, 1, 0) > 0) {
        int fd = port->fd;
        if (pfd.revents & POLLIN) drainReplies(port);
        if (!port->broken && port->fd == fd &&
            (pfd.revents & (POLLHUP | POLLRDHUP | POLLERR | POLLNVAL))) {
            ownerHungUp(port);
        }
    }
    return port->broken ? 0 : 1;
}

// Writes the records of one request, waiting up to the send time-out while
// the socket is full. Caller holds port->mu.
static int writeRequest(MsgRemotePort *port, const MsgFrameHeader &msg, const void *data,
                        size_t nBytes, double sendTimeout) {
    double deadline = monotonicNow() + (std::isnan(sendTimeout) ? 0 : std::max(sendTimeout, 0.0));
    std::vector<unsigned char> &record = port->outRecord;
    record.resize(kMsgFrameMaxRecordBytes);
    size_t count = MsgFrame_RecordCount(nBytes);
    bool reconnected = false;  // at most once per request
    for (size_t i = 0; i < count; i++) {
        size_t n = MsgFrame_BuildRecord(&msg, data, nBytes, i, record.data(), record.size());
        for (;;) {
            if (send(port->fd, record.data(), n, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0) break;
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                int ms = millisUntil(deadline);
                if (ms == 0) {
                    // Half a message would poison the connection.
                    if (i > 0) markBroken(port);
                    return kMsgPortSendTimeout;
                }
                // Read meanwhile: an owner with unread replies for us stops
                // reading our requests.
                struct pollfd pfd = {port->fd, POLLOUT | POLLIN, 0};
                poll(&pfd, 1, ms);
                if (pfd.revents & POLLIN) drainReplies(port);
                if (port->broken) return kMsgPortInvalid;
                continue;
            }
            int failed = errno;
            bool hungUp = failed == EPIPE || failed == ECONNRESET || failed == ENOTCONN;
            if (hungUp && i == 0 && !reconnected) {
                // Nothing of this request went out; when the owner only
                // closed an idle connection, send it on a new one. Read
                // first: its closing record tells.
                int fd = port->fd;
                drainReplies(port);
                if (!port->broken && port->fd == fd) ownerHungUp(port);
                reconnected = true;
                if (!port->broken) continue;
                return kMsgPortInvalid;
            }
            markBroken(port);
            return hungUp ? kMsgPortInvalid : kMsgPortTransportError;
        }
    }
    return kMsgPortSuccess;
}

// Waits for the reply to `seq`, running the calling thread's loop in
// replyMode. Caller holds port->mu.
static int awaitReply(MsgRemotePort *port, uint32_t seq, double receiveTimeout,
                      const char *replyMode, Reply *reply) {
    RunLoop *loop = RunLoop_Current();
    if (loop == nullptr) return kMsgPortTransportError;
    if (port->readers == 0) {
        // Common mode: replies must be collected whatever mode we wait in,
        // including the mode of an outer wait on the same port.
        port->readerSource = RunLoop_AddFd(loop, kRunLoopCommonMode, port->fd, kRunLoopReadable,
                                           onReplyReadable, port);
        if (port->readerSource == nullptr) return kMsgPortTransportError;
    }
    port->readers++;

    double deadline =
        monotonicNow() + (std::isnan(receiveTimeout) ? 0 : std::max(receiveTimeout, 0.0));
    bool stopSeen = false;
    int rc;
    drainReplies(port);
    for (;;) {
        auto it = port->stash.find(seq);
        if (it != port->stash.end()) {
            *reply = it->second;
            port->stash.erase(it);
            rc = kMsgPortSuccess;
            break;
        }
        if (port->broken || port->closed) {
            rc = kMsgPortInvalid;
            break;
        }
        double left = deadline - monotonicNow();
        if (left <= 0) {
            rc = kMsgPortReceiveTimeout;
            break;
        }
        RunLoopResult r = RunLoop_RunInMode(loop, replyMode, left, true);
        if (r == kRunLoopStopped) stopSeen = true;
        if (r == kRunLoopRefused || r == kRunLoopFinished) {
            rc = kMsgPortTransportError;
            break;
        }
    }

    if (--port->readers == 0) RunLoop_DisposeSource(&port->readerSource);
    // A stop meant for the run around us must not be swallowed by our wait.
    if (stopSeen) RunLoop_Stop(loop);
    return rc;
}

static int sendRequest(MsgRemotePort *port, int32_t msgId, const void *data, size_t nBytes,
                       double sendTimeout, double receiveTimeout, const char *replyMode,
                       void **replyData, size_t *replyBytes) {
    if (replyData != nullptr) *replyData = nullptr;
    if (replyBytes != nullptr) *replyBytes = 0;
    if (port == nullptr) return kMsgPortInvalid;
    if (nBytes > kMsgPortMaxBytes || (data == nullptr && nBytes > 0)) return kMsgPortTransportError;
    if (replyMode != nullptr && replyMode[0] == '\0') return kMsgPortTransportError;

    port->refs++;
    int rc;
    {
        std::lock_guard<std::recursive_mutex> lk(port->mu);
        // Connecting again to an owner that closed us for idling is part of
        // writing the request: it waits no longer than the send time-out.
        double keepRetry = port->connectRetry;
        port->connectRetry = std::isnan(sendTimeout)
                                 ? 0
                                 : std::min(std::max(sendTimeout, 0.0), kConnectRetrySeconds);
        drainReplies(port);
        if (port->closed || port->broken) {
            rc = kMsgPortInvalid;
        } else {
            MsgFrameHeader msg = {};
            msg.kind = kMsgFrameRequest;
            msg.flags = replyMode != nullptr ? kMsgFrameWantsReply : 0;
            msg.msgId = msgId;
            msg.seq = port->nextSeq++;
            rc = writeRequest(port, msg, data, nBytes, sendTimeout);
            // Awaited from now on (no reply can come before the request is
            // out, and until then a closed idle connection may be replaced).
            if (rc == kMsgPortSuccess && replyMode != nullptr) port->waiting.insert(msg.seq);
            if (rc == kMsgPortSuccess && replyMode != nullptr) {
                Reply reply = {nullptr, 0};
                rc = awaitReply(port, msg.seq, receiveTimeout, replyMode, &reply);
                if (rc == kMsgPortSuccess) {
                    if (replyData != nullptr) {
                        *replyData = reply.data;
                    } else {
                        free(reply.data);
                    }
                    if (replyBytes != nullptr) *replyBytes = reply.nBytes;
                }
            }
            port->waiting.erase(msg.seq);
        }
        port->connectRetry = keepRetry;
    }
    unrefRemote(port);
    return rc;
}

int MsgPort_Send(MsgRemotePort *port, int32_t msgId, const void *data, size_t nBytes,
                 double sendTimeout, double receiveTimeout, const char *replyMode, void **replyData,
                 size_t *replyBytes) {
    try {
        return sendRequest(port, msgId, data, nBytes, sendTimeout, receiveTimeout, replyMode,
                           replyData, replyBytes);
    } catch (...) {
        return kMsgPortTransportError;  // out of memory: no exception leaves the port layer
    }
}
