// PdfHttpServer: the reader's loopback HTTP server over cpp-httplib.
// See PdfHttpServer.h for the rules every request passes.
#include "pdfreader/PdfHttpServer.h"

#include <httplib.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

struct PdfHttpServer::Impl {
    PdfHttpServerConfig config;
    std::string canonicalResources;  // realpath of config.resourceFolder
    std::string uploadFolder;        // private folder (0700) for uploads
    httplib::Server server;
    std::thread thread;
    std::atomic<bool> running{false};
};

namespace {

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

// Only SO_REUSEADDR: the library's default also sets SO_REUSEPORT, which
// would let another process bind the same port beside us and take half of
// our connections.
void socketOptions(int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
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

}  // namespace

PdfHttpServer::PdfHttpServer(PdfHttpServerConfig config) : m_impl(new Impl) {
    m_impl->config = std::move(config);
}

PdfHttpServer::~PdfHttpServer() { stop(); }

int PdfHttpServer::port() const { return m_impl->config.port; }

bool PdfHttpServer::isRunning() const { return m_impl->running.load(); }

std::string PdfHttpServer::uploadFolder() const { return m_impl->uploadFolder; }

std::string PdfHttpServer::urlForPath(const std::string &absolutePath) const {
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "http://127.0.0.1:" + std::to_string(m_impl->config.port);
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
    if (!makePrivateFolder(&impl->uploadFolder))
        return fail(std::string("cannot make the upload folder: ") + strerror(errno));

    const int port = impl->config.port;
    httplib::Server &server = impl->server;
    server.set_socket_options(socketOptions);
    server.set_payload_max_length(impl->config.maxUploadBytes);
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
    server.set_keep_alive_max_count(100);

    // Runs before any body is read: a foreign Host or a foreign Origin on a
    // POST is refused without storing anything.
    server.set_pre_routing_handler([port](const httplib::Request &req, httplib::Response &res) {
        if (!isOurHost(req.get_header_value("Host"), port)) {
            res.status = 403;
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method == "POST" && !isOurOrigin(req.get_header_value("Origin"), port)) {
            res.status = 403;
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    server.Get(".*", [impl](const httplib::Request &req, httplib::Response &res) {
        res.status = 200;  // refused paths get an empty 200, as the page expects
        // A decoded "%00" would cut the path short at the system call and
        // name another file than the one checked.
        if (req.path.find('\0') != std::string::npos) return;
        std::string canonical = canonicalOf(req.path);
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

    if (!server.bind_to_port("127.0.0.1", port)) {
        removeFolderFiles(impl->uploadFolder);
        impl->uploadFolder.clear();
        return fail("cannot bind 127.0.0.1:" + std::to_string(port) + ": " + strerror(errno));
    }
    impl->running = true;
    impl->thread = std::thread([impl] { impl->server.listen_after_bind(); });
    // stop() only reaches a server that is listening: wait for it, so that a
    // stop right after the start cannot miss it and leave the thread behind.
    for (int i = 0; i < 5000 && !impl->server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void PdfHttpServer::stop() {
    Impl *impl = m_impl.get();
    if (!impl->running.exchange(false)) return;
    impl->server.stop();
    if (impl->thread.joinable()) impl->thread.join();
    removeFolderFiles(impl->uploadFolder);
    impl->uploadFolder.clear();
}
