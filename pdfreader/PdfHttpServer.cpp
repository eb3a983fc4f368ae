// PdfHttpServer: the reader's loopback HTTP server. cpp-httplib parses and
// answers the requests; the connections are ours: one thread accepts them
// and gathers every request's head while waiting on all connections at
// once, and only a whole head goes to a worker. See PdfHttpServer.h for the
// rules every request passes.
#include "pdfreader/PdfHttpServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Requests are parsed and answered by the library; this only opens its
// request processing to connections we accepted and vetted ourselves.
class RequestHandler : public httplib::Server {
public:
    bool serve(httplib::Stream &stream) {
        bool closed = false;
        return process_request(stream, true, closed, nullptr);
    }
};

// A connection whose head has come in whole.
struct ReadyConnection {
    int fd = -1;
    std::string received;  // the head, and any body bytes that came with it
    std::string ip;
    int port = 0;
};

}  // namespace

struct PdfHttpServer::Impl {
    PdfHttpServerConfig config;
    std::string canonicalResources;           // realpath of config.resourceFolder
    std::string uploadFolder;                 // private folder (0700) for uploads
    std::string prefix;                       // "/~<secret>": every request path starts with it
    int boundPort = 0;                        // the port in use while started
    std::unique_ptr<RequestHandler> handler;  // made anew by each start
    int listenFd = -1;
    int stopFd = -1;  // eventfd: readable once stopping
    std::thread acceptor;
    std::vector<std::thread> workers;
    std::mutex readyMutex;
    std::condition_variable readyChanged;
    std::deque<ReadyConnection> ready;
    std::atomic<bool> running{false};
    std::atomic<bool> stopping{false};
    std::atomic<bool> uploadArmed{false};

    void acceptLoop();
    void workerLoop();
};

namespace {

constexpr int kWorkers = 8;
constexpr size_t kMaxHeadBytes = 16 * 1024;  // the library takes 8 KiB per line
constexpr int kIoTimeoutMs = 10000;          // one read or write of a vetted request

double monotonicSeconds() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// The secret's bytes in constant time: a wrong guess tells nothing about
// how much of it was right.
bool sameSecret(const char *a, const std::string &b) {
    unsigned char difference = 0;
    for (size_t i = 0; i < b.size(); ++i) difference |= (unsigned char)(a[i] ^ b[i]);
    return difference == 0;
}

bool makeSecretPrefix(std::string *prefix) {
    unsigned char bytes[16];  // 128 bits
    size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += size_t(n);
    }
    static const char kHex[] = "0123456789abcdef";
    *prefix = "/~";
    for (unsigned char b : bytes) {
        *prefix += kHex[b >> 4];
        *prefix += kHex[b & 15];
    }
    return true;
}

// The local user owning the other end of a loopback connection, asked of
// the kernel's socket table; (uid_t)-1 when it cannot be told.
uid_t peerUid(const sockaddr_in &peer, const sockaddr_in &local) {
    int nl = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (nl < 0) return uid_t(-1);
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST;
    ask.request.sdiag_family = AF_INET;
    ask.request.sdiag_protocol = IPPROTO_TCP;
    ask.request.idiag_states = ~0u;
    // The peer's own socket: its source is the peer, its destination us.
    ask.request.id.idiag_sport = peer.sin_port;
    ask.request.id.idiag_dport = local.sin_port;
    ask.request.id.idiag_src[0] = peer.sin_addr.s_addr;
    ask.request.id.idiag_dst[0] = local.sin_addr.s_addr;
    ask.request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    ask.request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    uid_t uid = uid_t(-1);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    timeval tv{1, 0};
    setsockopt(nl, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    if (sendto(nl, &ask, sizeof ask, 0, reinterpret_cast<sockaddr *>(&kernel), sizeof kernel) ==
        ssize_t(sizeof ask)) {
        alignas(nlmsghdr) char buf[8192];
        ssize_t n = recv(nl, buf, sizeof buf, 0);
        for (auto *h = reinterpret_cast<nlmsghdr *>(buf); n > 0 && NLMSG_OK(h, size_t(n));
             h = NLMSG_NEXT(h, n)) {
            if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY) break;
            if (h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) break;
            uid = static_cast<const inet_diag_msg *>(NLMSG_DATA(h))->idiag_uid;
            break;
        }
    }
    close(nl);
    return uid;
}

bool headIsComplete(const std::string &received) {
    return received.find("\r\n\r\n") != std::string::npos ||
           received.find("\n\n") != std::string::npos;
}

// A vetted connection as the library reads and writes it: what the head
// gathering received comes first, then the socket. Every wait also ends
// when the server stops.
class ConnectionStream : public httplib::Stream {
public:
    ConnectionStream(ReadyConnection &connection, int stopFd, int localPort)
        : m_c(connection), m_stopFd(stopFd), m_localPort(localPort) {}

    bool is_readable() const override { return m_used < m_c.received.size() || waitFor(POLLIN); }
    bool is_writable() const override { return waitFor(POLLOUT); }

    ssize_t read(char *ptr, size_t size) override {
        if (m_used < m_c.received.size()) {
            size_t n = std::min(size, m_c.received.size() - m_used);
            memcpy(ptr, m_c.received.data() + m_used, n);
            m_used += n;
            return ssize_t(n);
        }
        for (;;) {
            if (!waitFor(POLLIN)) return -1;
            ssize_t n = recv(m_c.fd, ptr, size, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return n;
        }
    }
    ssize_t write(const char *ptr, size_t size) override {
        for (;;) {
            if (!waitFor(POLLOUT)) return -1;
            ssize_t n = send(m_c.fd, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return n;
        }
    }
    void get_remote_ip_and_port(std::string &ip, int &port) const override {
        ip = m_c.ip;
        port = m_c.port;
    }
    void get_local_ip_and_port(std::string &ip, int &port) const override {
        ip = "127.0.0.1";
        port = m_localPort;
    }
    socket_t socket() const override { return m_c.fd; }

private:
    bool waitFor(short events) const {
        pollfd fds[2] = {{m_c.fd, events, 0}, {m_stopFd, POLLIN, 0}};
        for (;;) {
            int n = poll(fds, 2, kIoTimeoutMs);
            if (n < 0 && errno == EINTR) continue;
            return n > 0 && fds[1].revents == 0 && fds[0].revents != 0;
        }
    }

    ReadyConnection &m_c;
    int m_stopFd;
    int m_localPort;
    size_t m_used = 0;
};

// Canonical form of `path` (every symlink, "." and ".." resolved), or "".
std::string canonicalOf(const std::string &path) {
    if (path.empty()) return std::string();
    char *resolved = realpath(path.c_str(), nullptr);
    if (!resolved) return std::string();
    std::string result(resolved);
    free(resolved);
    return result;
}

bool isInsideFolder(const std::string &canonicalPath, const std::string &canonicalFolder) {
    if (canonicalFolder.empty() || canonicalPath.size() <= canonicalFolder.size()) return false;
    if (canonicalPath.compare(0, canonicalFolder.size(), canonicalFolder) != 0) return false;
    // "/res" must not admit "/resources/x"; the root folder ends in '/'.
    return canonicalFolder.back() == '/' || canonicalPath[canonicalFolder.size()] == '/';
}

const char *contentTypeFor(const std::string &path) {
    static const struct {
        const char *ext;
        const char *type;
    } kTypes[] = {
        {".html", "text/html; charset=utf-8"},
        {".htm", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".pdf", "application/pdf"},
        {".png", "image/png"},
        {".svg", "image/svg+xml"},
        {".gif", "image/gif"},
        {".jpg", "image/jpeg"},
        {".wasm", "application/wasm"},
        {".bcmap", "application/octet-stream"},
        {".pfb", "application/octet-stream"},
        {".ttf", "font/ttf"},
        {".map", "application/json"},
        {".ftl", "text/plain; charset=utf-8"},
        {".properties", "text/plain; charset=utf-8"},
    };
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string ext = path.substr(dot);
        for (char &c : ext)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        for (const auto &t : kTypes)
            if (ext == t.ext) return t.type;
    }
    return "application/octet-stream";
}

// Reads a whole regular file by its canonical path. The descriptor is
// checked, not the name, so a file swapped after the path check is refused
// unless it is still a regular file reached without a symlink.
bool readRegularFile(const std::string &canonicalPath, std::string *bytes) {
    int fd = open(canonicalPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    bool ok = false;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bytes->clear();
        bytes->reserve(size_t(st.st_size));
        char buf[65536];
        ok = true;
        for (;;) {
            ssize_t n = read(fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ok = false;
                break;
            }
            if (n == 0) break;
            bytes->append(buf, size_t(n));
        }
    }
    close(fd);
    return ok;
}

// "127.0.0.1:8087" or "localhost:8087" (letter case of the name free).
bool isOurHost(const std::string &host, int port) {
    std::string lower = host;
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    std::string suffix = ":" + std::to_string(port);
    return lower == "127.0.0.1" + suffix || lower == "localhost" + suffix;
}

bool isOurOrigin(const std::string &origin, int port) {
    const std::string scheme = "http://";
    if (origin.compare(0, scheme.size(), scheme) != 0) return false;
    return isOurHost(origin.substr(scheme.size()), port);
}

bool makePrivateFolder(std::string *folder) {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tavix-pdf-XXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data()))  // made with mode 0700
        return false;
    *folder = buf.data();
    return true;
}

void removeFolderFiles(const std::string &folder) {
    if (folder.empty()) return;
    // Uploads are removed after each request; anything left is from a
    // request cut short. The folder is ours alone (0700), so its entries
    // are plain files we made.
    if (DIR *dir = opendir(folder.c_str())) {
        while (struct dirent *entry = readdir(dir)) {
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
                unlink((folder + "/" + entry->d_name).c_str());
        }
        closedir(dir);
    }
    rmdir(folder.c_str());
}

// Binds a listening socket to 127.0.0.1:port (0: any free port); -1 when
// it cannot be had. Only SO_REUSEADDR: SO_REUSEPORT would let another
// process bind the same port beside us and take half of our connections.
int listenOnLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 || listen(fd, SOMAXCONN) != 0) {
        int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

}  // namespace

void PdfHttpServer::Impl::acceptLoop() {
    struct Pending {
        ReadyConnection c;
        uid_t uid;
        double opened;
        double firstByte;  // 0 until the first byte came
    };
    std::vector<Pending> pending;
    sockaddr_in local{};
    socklen_t localLength = sizeof local;
    getsockname(listenFd, reinterpret_cast<sockaddr *>(&local), &localLength);
    auto deadlineOf = [this](const Pending &p) {
        return p.firstByte > 0 ? p.firstByte + config.headSeconds : p.opened + config.idleSeconds;
    };
    std::vector<pollfd> fds;
    while (!stopping.load()) {
        double now = monotonicSeconds();
        int timeoutMs = -1;
        fds.assign({{stopFd, POLLIN, 0}, {listenFd, POLLIN, 0}});
        for (const Pending &p : pending) {
            fds.push_back({p.c.fd, POLLIN, 0});
            double left = std::max(0.0, deadlineOf(p) - now);
            int ms = int(std::min(left * 1000.0 + 1, double(INT_MAX)));
            timeoutMs = timeoutMs < 0 ? ms : std::min(timeoutMs, ms);
        }
        int n = poll(fds.data(), nfds_t(fds.size()), timeoutMs);
        if (n < 0 && errno != EINTR) break;
        if (stopping.load()) break;
        now = monotonicSeconds();

        // Heads coming in; a connection that closes, fails or grows past a
        // head's size without ending it is dropped.
        std::vector<Pending> still;
        std::vector<ReadyConnection> whole;
        for (size_t i = 0; i < pending.size(); ++i) {
            Pending &p = pending[i];
            bool keep = true;
            if (n > 0 && fds[i + 2].revents != 0) {
                char buf[4096];
                ssize_t got = recv(p.c.fd, buf, sizeof buf, MSG_DONTWAIT);
                if (got > 0) {
                    if (p.firstByte == 0) p.firstByte = now;
                    p.c.received.append(buf, size_t(got));
                    if (headIsComplete(p.c.received)) {
                        whole.push_back(std::move(p.c));
                        continue;
                    }
                    keep = p.c.received.size() <= kMaxHeadBytes;
                } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                    keep = false;
                }
            }
            // Out of time: a head too slow, or a connection that never spoke.
            if (keep && now >= deadlineOf(p)) keep = false;
            if (keep)
                still.push_back(std::move(p));
            else
                close(p.c.fd);
        }
        pending = std::move(still);
        if (!whole.empty()) {
            std::lock_guard<std::mutex> lock(readyMutex);
            for (ReadyConnection &c : whole) ready.push_back(std::move(c));
            readyChanged.notify_all();
        }

        // New connections, counted against their user's share.
        if (n > 0 && (fds[1].revents & POLLIN)) {
            for (;;) {
                sockaddr_in peer{};
                socklen_t length = sizeof peer;
                int fd = accept4(listenFd, reinterpret_cast<sockaddr *>(&peer), &length,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0) break;
                uid_t uid = peerUid(peer, local);
                int held = 0;
                for (const Pending &p : pending)
                    if (p.uid == uid) ++held;
                if (held >= config.maxConnectionsPerPeer) {
                    close(fd);
                    continue;
                }
                Pending p;
                p.c.fd = fd;
                char ip[INET_ADDRSTRLEN] = "";
                inet_ntop(AF_INET, &peer.sin_addr, ip, sizeof ip);
                p.c.ip = ip;
                p.c.port = ntohs(peer.sin_port);
                p.uid = uid;
                p.opened = now;
                p.firstByte = 0;
                pending.push_back(std::move(p));
            }
        }
    }
    for (Pending &p : pending) close(p.c.fd);
}

void PdfHttpServer::Impl::workerLoop() {
    for (;;) {
        ReadyConnection c;
        {
            std::unique_lock<std::mutex> lock(readyMutex);
            readyChanged.wait(lock, [this] { return stopping.load() || !ready.empty(); });
            if (stopping.load()) return;
            c = std::move(ready.front());
            ready.pop_front();
        }
        ConnectionStream stream(c, stopFd, boundPort);
        handler->serve(stream);
        close(c.fd);
    }
}

PdfHttpServer::PdfHttpServer(PdfHttpServerConfig config) : m_impl(new Impl) {
    m_impl->config = std::move(config);
}

PdfHttpServer::~PdfHttpServer() { stop(); }

int PdfHttpServer::port() const {
    return m_impl->boundPort ? m_impl->boundPort : m_impl->config.port;
}

bool PdfHttpServer::isRunning() const { return m_impl->running.load(); }

std::string PdfHttpServer::uploadFolder() const { return m_impl->uploadFolder; }

void PdfHttpServer::armUpload() { m_impl->uploadArmed = true; }

void PdfHttpServer::disarmUpload() { m_impl->uploadArmed = false; }

bool PdfHttpServer::uploadArmed() const { return m_impl->uploadArmed.load(); }

std::string PdfHttpServer::urlForPath(const std::string &absolutePath) const {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "http://127.0.0.1:" + std::to_string(port()) + m_impl->prefix;
    for (unsigned char c : absolutePath) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            url += char(c);
        } else {
            url += '%';
            url += kHex[c >> 4];
            url += kHex[c & 15];
        }
    }
    return url;
}

bool PdfHttpServer::start(std::string *error) {
    Impl *impl = m_impl.get();
    if (impl->running.load()) return true;
    auto fail = [&](const std::string &text) {
        if (error) *error = text;
        return false;
    };
    impl->canonicalResources = canonicalOf(impl->config.resourceFolder);
    if (!makeSecretPrefix(&impl->prefix))
        return fail(std::string("cannot make the secret: ") + strerror(errno));
    // The wanted port, or, when someone holds it, any free one: the page
    // comes from us, so nothing else needs to know the number.
    const int wanted = impl->config.port;
    impl->listenFd = listenOnLoopback(wanted);
    if (impl->listenFd < 0 && wanted != 0 && errno == EADDRINUSE)
        impl->listenFd = listenOnLoopback(0);
    if (impl->listenFd < 0)
        return fail("cannot bind 127.0.0.1:" + std::to_string(wanted) + ": " + strerror(errno));
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    getsockname(impl->listenFd, reinterpret_cast<sockaddr *>(&sa), &length);
    impl->boundPort = ntohs(sa.sin_port);
    if (!makePrivateFolder(&impl->uploadFolder)) {
        std::string text = std::string("cannot make the upload folder: ") + strerror(errno);
        close(impl->listenFd);
        impl->listenFd = -1;
        impl->boundPort = 0;
        return fail(text);
    }
    impl->stopFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

    const int port = impl->boundPort;
    impl->handler.reset(new RequestHandler);
    RequestHandler &server = *impl->handler;
    server.set_payload_max_length(impl->config.maxUploadBytes);

    // Runs before any body is read: a request without the secret, with a
    // foreign Host, or a POST with a foreign Origin or that nobody expects
    // is refused without storing anything.
    server.set_pre_routing_handler(
        [impl, port](const httplib::Request &req, httplib::Response &res) {
            const std::string &prefix = impl->prefix;
            bool secret = req.path.size() > prefix.size() && req.path[prefix.size()] == '/' &&
                          sameSecret(req.path.data(), prefix);
            if (!secret || !isOurHost(req.get_header_value("Host"), port)) {
                res.status = 403;
                return httplib::Server::HandlerResponse::Handled;
            }
            if (req.method == "POST" && (!isOurOrigin(req.get_header_value("Origin"), port) ||
                                         !impl->uploadArmed.exchange(false))) {
                res.status = 403;
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });

    server.Get(".*", [impl](const httplib::Request &req, httplib::Response &res) {
        res.status = 200;  // refused paths get an empty 200, as the page expects
        const std::string path = req.path.substr(impl->prefix.size());
        // A decoded "%00" would cut the path short at the system call and
        // name another file than the one checked.
        if (path.find('\0') != std::string::npos) return;
        std::string canonical = canonicalOf(path);
        if (canonical.empty()) return;
        bool allowed = isInsideFolder(canonical, impl->canonicalResources);
        if (!allowed && impl->config.allowDocument) allowed = impl->config.allowDocument(canonical);
        std::string bytes;
        if (!allowed || !readRegularFile(canonical, &bytes)) return;
        res.set_content(std::move(bytes), contentTypeFor(canonical));
    });

    server.Post(".*", [impl](const httplib::Request &req, httplib::Response &res,
                             const httplib::ContentReader &reader) {
        std::string path = impl->uploadFolder + "/upload-XXXXXX";
        std::vector<char> name(path.begin(), path.end());
        name.push_back('\0');
        int fd = mkostemp(name.data(), O_CLOEXEC);  // mode 0600
        size_t nBytes = 0;
        bool ok = fd >= 0;
        bool tooLarge = false;
        // A declared length over the cap is refused before anything is read.
        if (req.has_header("Content-Length") &&
            strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) >
                impl->config.maxUploadBytes) {
            if (fd >= 0) {
                close(fd);
                unlink(name.data());
            }
            res.status = 413;
            return;
        }
        bool complete = reader([&](const char *data, size_t length) {
            nBytes += length;
            if (nBytes > impl->config.maxUploadBytes) {
                tooLarge = true;
                return false;
            }
            while (ok && length > 0) {
                ssize_t n = write(fd, data, length);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    ok = false;
                    break;
                }
                data += n;
                length -= size_t(n);
            }
            return ok;
        });
        if (fd >= 0 && close(fd) != 0) ok = false;
        if (!complete && !tooLarge) {
            // The body was cut short (or the library refused it): nothing
            // of it is handed on.
            if (fd >= 0) unlink(name.data());
            res.status = 400;
            return;
        }
        if (tooLarge) {
            if (fd >= 0) unlink(name.data());
            res.status = 413;
            return;
        }
        if (impl->config.uploaded)
            impl->config.uploaded(ok ? std::string(name.data()) : std::string());
        if (fd >= 0) unlink(name.data());  // gone already when the callback moved it
        res.status = 200;
        res.set_content("", "text/html");
    });

    impl->stopping = false;
    impl->running = true;
    for (int i = 0; i < kWorkers; ++i) impl->workers.emplace_back([impl] { impl->workerLoop(); });
    impl->acceptor = std::thread([impl] { impl->acceptLoop(); });
    return true;
}

void PdfHttpServer::stop() {
    Impl *impl = m_impl.get();
    if (!impl->running.exchange(false)) return;
    {
        std::lock_guard<std::mutex> lock(impl->readyMutex);
        impl->stopping = true;
        impl->readyChanged.notify_all();
    }
    uint64_t one = 1;
    if (write(impl->stopFd, &one, sizeof one) < 0) {
        // An eventfd write fails only on overflow; the flag is set anyway.
    }
    if (impl->acceptor.joinable()) impl->acceptor.join();
    for (std::thread &t : impl->workers)
        if (t.joinable()) t.join();
    impl->workers.clear();
    for (ReadyConnection &c : impl->ready) close(c.fd);
    impl->ready.clear();
    close(impl->listenFd);
    impl->listenFd = -1;
    close(impl->stopFd);
    impl->stopFd = -1;
    impl->boundPort = 0;
    impl->uploadArmed = false;
    impl->handler.reset();
    removeFolderFiles(impl->uploadFolder);
    impl->uploadFolder.clear();
}
