// Tests of pdfreader/PdfHttpServer.cpp against the real server on the
// loopback interface: what it serves, what it refuses (no or a wrong
// secret, foreign Host, foreign Origin, uploads nobody expects, path
// escapes by "../", percent-encoding and symlinks, folders, oversized
// uploads), that another local user gets nothing, that slow and idle
// connections do not hold up the page's requests, that it never sends
// Access-Control-Allow-Origin, where uploads are stored, and that it binds
// 127.0.0.1 alone and takes another port when its own is taken.
#include "pdfreader/PdfHttpServer.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestPorts.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr uid_t kNobody = 65534;

struct HttpAnswer {
    int status = 0;  // 0: no answer (connection refused or closed)
    std::string headers;
    std::string body;
};

HttpAnswer parseAnswer(const std::string &all) {
    HttpAnswer answer;
    size_t end = all.find("\r\n\r\n");
    if (all.compare(0, 9, "HTTP/1.1 ") != 0 || end == std::string::npos) return answer;
    answer.status = atoi(all.c_str() + 9);
    answer.headers = all.substr(0, end);
    answer.body = all.substr(end + 4);
    return answer;
}

// Sends `request` as it is to address:port and reads the answer until the
// server closes (every request says "Connection: close").
HttpAnswer rawRequest(const char *address, int port, const std::string &request) {
    HttpAnswer answer;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return answer;
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    inet_pton(AF_INET, address, &sa.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        close(fd);
        return answer;
    }
    size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may refuse before the body is all sent
        sent += size_t(n);
    }
    std::string all;
    char buf[8192];
    for (;;) {
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        all.append(buf, size_t(n));
    }
    close(fd);
    return parseAnswer(all);
}

// Sends `request` to 127.0.0.1:port from a child process that has become
// uid (another local user), and answers what came back. The child only
// makes system calls between fork and exit.
HttpAnswer foreignRequest(uid_t uid, int port, const std::string &request) {
    int out[2];
    if (pipe(out) != 0) return HttpAnswer();
    pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(2);
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(uint16_t(port));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) _exit(3);
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buf[4096];
        ssize_t n;
        while ((n = recv(fd, buf, sizeof buf, 0)) > 0)
            if (write(out[1], buf, size_t(n)) != n) _exit(4);
        _exit(0);
    }
    close(out[1]);
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) all.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    if (child > 0) waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other user's child failed";
    return parseAnswer(all);
}

// The first path segment of a target when it is a secret ("/~..."), else "".
std::string secretSegment(const std::string &target) {
    if (target.compare(0, 2, "/~") != 0) return std::string();
    return target.substr(0, target.find('/', 1));
}

// The target without its secret segment.
std::string withoutSecret(const std::string &target) {
    return target.substr(secretSegment(target).size());
}

bool hasHeader(const HttpAnswer &answer, const char *name) {
    std::string lower = answer.headers;
    for (char &c : lower) c = char(tolower(static_cast<unsigned char>(c)));
    return lower.find(std::string("\r\n") + name + ":") != std::string::npos;
}

constexpr size_t kCap = 64 * 1024;

class PdfHttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/pdfhttp-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        viewer = root + "/viewer";
        outside = root + "/outside";
        mkdir(viewer.c_str(), 0700);
        mkdir((viewer + "/lib").c_str(), 0700);
        mkdir(outside.c_str(), 0700);
        TestWriteFile(viewer + "/index.html", "<html>page</html>");
        TestWriteFile(viewer + "/lib/viewer.js", "var x = 1;");
        TestWriteFile(viewer + "/a b%.js", "odd name");
        TestWriteFile(outside + "/secret.txt", "SECRET");
        TestWriteFile(outside + "/doc.pdf", "%PDF-1.4 the document");
        symlink((outside + "/secret.txt").c_str(), (viewer + "/escape.txt").c_str());
        symlink(outside.c_str(), (viewer + "/escapedir").c_str());
        // A folder beside the viewer whose name starts like it.
        mkdir((root + "/viewerX").c_str(), 0700);
        TestWriteFile(root + "/viewerX/near.txt", "NEAR");

        port = TestFreeLoopbackPort();
        PdfHttpServerConfig config;
        config.port = port;
        config.resourceFolder = viewer;
        config.maxUploadBytes = kCap;
        config.allowDocument = [this](const std::string &path) {
            std::lock_guard<std::mutex> lock(mutex);
            return path == document;
        };
        config.uploaded = [this](const std::string &path) {
            std::lock_guard<std::mutex> lock(mutex);
            uploads.push_back(path);
            struct stat st;
            uploadModes.push_back(stat(path.c_str(), &st) == 0 ? int(st.st_mode & 0777) : -1);
            uploadBytes.push_back(TestReadFile(path));
        };
        server.reset(new PdfHttpServer(config));
        std::string error;
        ASSERT_TRUE(server->start(&error)) << error;
        port = server->port();
    }
    void TearDown() override {
        server.reset();
        std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(port); }
    // The request target the page uses for an absolute path (secret included).
    std::string ours(const std::string &path) const {
        return server->urlForPath(path).substr(7 + host().size());
    }
    HttpAnswer get(const std::string &target, const std::string &hostHeader) {
        std::string request = "GET " + target + " HTTP/1.1\r\n";
        if (!hostHeader.empty()) request += "Host: " + hostHeader + "\r\n";
        request += "Connection: close\r\n\r\n";
        return rawRequest("127.0.0.1", port, request);
    }
    // A POST as the page sends it; target empty: the page's upload target.
    std::string postRequest(const std::string &origin, const std::string &body,
                            const std::string &hostHeader = "", const std::string &target = "") {
        std::string request = "POST " + (target.empty() ? ours("/upload") : target) +
                              " HTTP/1.1\r\nHost: " + (hostHeader.empty() ? host() : hostHeader) +
                              "\r\n";
        if (!origin.empty()) request += "Origin: " + origin + "\r\n";
        request +=
            "Content-Type: application/pdf\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n" + body;
        return request;
    }
    HttpAnswer post(const std::string &origin, const std::string &body,
                    const std::string &hostHeader = "", const std::string &target = "") {
        return rawRequest("127.0.0.1", port, postRequest(origin, body, hostHeader, target));
    }
    size_t uploadCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return uploads.size();
    }

    std::string root, viewer, outside;
    int port = 0;
    std::unique_ptr<PdfHttpServer> server;
    std::mutex mutex;
    std::string document;  // the document allowDocument accepts
    std::vector<std::string> uploads;
    std::vector<int> uploadModes;
    std::vector<std::string> uploadBytes;
};

TEST_F(PdfHttpServerTest, ServesOnlyFilesOfTheViewerFolderAndTheDocumentToOurPage) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        document = outside + "/doc.pdf";
    }
    const std::string ourHost = host();
    const std::string local = "localhost:" + std::to_string(port);
    const std::string vEnc = ours(viewer);
    const std::string doc = ours(outside + "/doc.pdf");
    // The secret as the page has it, and near misses of it.
    const std::string secret = secretSegment(vEnc);
    const std::string shown = withoutSecret(doc);  // the path as `ps` shows it
    std::string changed = secret.empty() ? "/~00000000000000000000000000000000" : secret;
    changed.back() = changed.back() == '0' ? '1' : '0';
    std::string capitals = secret;
    for (char &c : capitals) c = char(toupper(static_cast<unsigned char>(c)));
    if (capitals == secret) capitals = "/~ABCDEF";
    struct Case {
        const char *what;
        std::string target;
        std::string hostHeader;
        int status;
        std::string body;
    } cases[] = {
        {"page", vEnc + "/index.html", ourHost, 200, "<html>page</html>"},
        {"library file", vEnc + "/lib/viewer.js", ourHost, 200, "var x = 1;"},
        {"localhost host", vEnc + "/index.html", local, 200, "<html>page</html>"},
        {"odd name, encoded", ours(viewer + "/a b%.js"), ourHost, 200, "odd name"},
        {"the document", doc, ourHost, 200, "%PDF-1.4 the document"},
        {"the document by ../", ours(viewer + "/../outside/doc.pdf"), ourHost, 200,
         "%PDF-1.4 the document"},
        // Another local process knows the port and, from `ps`, the
        // document's path; it does not know the secret.
        {"the document without the secret", shown, ourHost, 403, ""},
        {"the page without the secret", withoutSecret(vEnc) + "/index.html", ourHost, 403, ""},
        {"a secret one digit off", changed + shown, ourHost, 403, ""},
        {"the secret cut short", secret.substr(0, secret.size() - 1) + shown, ourHost, 403, ""},
        {"the secret with a digit more", secret + "0" + shown, ourHost, 403, ""},
        {"the secret in capitals", capitals + shown, ourHost, 403, ""},
        {"the secret after the path", shown + secret, ourHost, 403, ""},
        {"the secret as a query", shown + "?k=" + secret.substr(std::min<size_t>(2, secret.size())),
         ourHost, 403, ""},
        {"the secret alone", secret, ourHost, 403, ""},
        // Hostile hosts: a web page that rebinds its own name to 127.0.0.1.
        {"foreign host", vEnc + "/index.html", "evil.example:" + std::to_string(port), 403, ""},
        {"our address, other port", vEnc + "/index.html", "127.0.0.1:1", 403, ""},
        {"no port", vEnc + "/index.html", "127.0.0.1", 403, ""},
        {"no host", vEnc + "/index.html", "", 403, ""},
        // Path escapes: all get the empty answer.
        {"outside file", ours(outside + "/secret.txt"), ourHost, 200, ""},
        {"../ out of the viewer", ours(viewer + "/../outside/secret.txt"), ourHost, 200, ""},
        {"encoded ../", vEnc + "/%2e%2e/outside/secret.txt", ourHost, 200, ""},
        {"symlink to an outside file", vEnc + "/escape.txt", ourHost, 200, ""},
        {"through a symlinked folder", vEnc + "/escapedir/secret.txt", ourHost, 200, ""},
        {"sibling folder with the same start", ours(root + "/viewerX/near.txt"), ourHost, 200, ""},
        {"the viewer folder itself", vEnc, ourHost, 200, ""},
        {"a folder inside", vEnc + "/lib", ourHost, 200, ""},
        {"missing file", vEnc + "/none.js", ourHost, 200, ""},
        {"system file", ours("/etc/passwd"), ourHost, 200, ""},
        {"encoded NUL", vEnc + "/index.html%00.png", ourHost, 200, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.what) + ": " + c.target);
        HttpAnswer answer = get(c.target, c.hostHeader);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.body, c.body);
        EXPECT_FALSE(hasHeader(answer, "access-control-allow-origin")) << answer.headers;
    }
    // The document stops being served once it is no longer shown.
    {
        std::lock_guard<std::mutex> lock(mutex);
        document.clear();
    }
    EXPECT_EQ(get(doc, ourHost).body, "");
}

TEST_F(PdfHttpServerTest, TakesExpectedUploadsOnlyFromOurOwnPageWithinTheCap) {
    const std::string p = std::to_string(port);
    const std::string small = "%PDF-1.4 saved bytes";
    const std::string target = ours("/upload");
    std::string wrongSecret =
        secretSegment(target).empty() ? "/~0000000000000000000000000000000" : secretSegment(target);
    wrongSecret.back() = wrongSecret.back() == '0' ? '1' : '0';
    struct Case {
        const char *what;
        std::string origin;
        std::string hostHeader;
        std::string target;  // "": the page's own upload target
        bool armed;          // the reader expects an upload
        std::string body;
        int status;
        bool stored;
    } cases[] = {
        {"our page", "http://127.0.0.1:" + p, "", "", true, small, 200, true},
        {"our page by localhost", "http://localhost:" + p, "", "", true, small, 200, true},
        {"at the cap", "http://127.0.0.1:" + p, "", "", true, std::string(kCap, 'x'), 200, true},
        {"nobody expects it", "http://127.0.0.1:" + p, "", "", false, small, 403, false},
        {"without the secret", "http://127.0.0.1:" + p, "", "/upload", true, small, 403, false},
        {"a wrong secret", "http://127.0.0.1:" + p, "", wrongSecret + "/upload", true, small, 403,
         false},
        {"foreign origin", "http://evil.example", "", "", true, small, 403, false},
        {"foreign origin on our port", "http://evil.example:" + p, "", "", true, small, 403, false},
        {"https origin", "https://127.0.0.1:" + p, "", "", true, small, 403, false},
        {"null origin", "null", "", "", true, small, 403, false},
        {"no origin", "", "", "", true, small, 403, false},
        {"foreign host", "http://127.0.0.1:" + p, "evil.example:" + p, "", true, small, 403, false},
        {"over the cap", "http://127.0.0.1:" + p, "", "", true, std::string(kCap + 1, 'x'), 413,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> lock(mutex);
            uploads.clear();
            uploadModes.clear();
            uploadBytes.clear();
        }
        if (c.armed)
            server->armUpload();
        else
            server->disarmUpload();
        HttpAnswer answer = post(c.origin, c.body, c.hostHeader, c.target);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_FALSE(hasHeader(answer, "access-control-allow-origin")) << answer.headers;
        std::lock_guard<std::mutex> lock(mutex);
        ASSERT_EQ(uploads.size(), c.stored ? 1u : 0u);
        if (c.stored) {
            EXPECT_EQ(uploadBytes[0], c.body);
            // In the server's private folder, readable by us alone, and
            // gone once the request is answered.
            EXPECT_EQ(uploads[0].rfind(server->uploadFolder() + "/", 0), 0u) << uploads[0];
            EXPECT_EQ(uploadModes[0], 0600);
            EXPECT_NE(access(uploads[0].c_str(), F_OK), 0);
        }
    }
    struct stat st;
    ASSERT_EQ(stat(server->uploadFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// One save asked for, one upload taken: a POST after it, or after the
// reader stopped expecting one, replaces nothing.
TEST_F(PdfHttpServerTest, AnUploadIsTakenOnceAndOnlyWhileExpected) {
    const std::string origin = "http://" + host();
    server->armUpload();
    EXPECT_TRUE(server->uploadArmed());
    EXPECT_EQ(post(origin, "%PDF-1.4 first").status, 200);
    EXPECT_FALSE(server->uploadArmed());
    EXPECT_EQ(post(origin, "%PDF-1.4 second").status, 403);
    server->armUpload();
    server->disarmUpload();
    EXPECT_EQ(post(origin, "%PDF-1.4 third").status, 403);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(uploadBytes.size(), 1u);
    EXPECT_EQ(uploadBytes[0], "%PDF-1.4 first");
}

// Another local user knows the port and, from `ps`, the document's path,
// and can send any Origin; while a save is expected it tries to read the
// document and to upload one of its own.
TEST_F(PdfHttpServerTest, AnotherLocalUserCanNeitherReadNorReplaceTheDocument) {
    if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    {
        std::lock_guard<std::mutex> lock(mutex);
        document = outside + "/doc.pdf";
    }
    server->armUpload();
    const std::string origin = "http://" + host();
    HttpAnswer read = foreignRequest(kNobody, port,
                                     "GET " + outside + "/doc.pdf HTTP/1.1\r\nHost: " + host() +
                                         "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(read.status, 403);
    EXPECT_EQ(read.body.find("the document"), std::string::npos) << read.body;
    HttpAnswer replace =
        foreignRequest(kNobody, port, postRequest(origin, "%PDF-1.4 planted", "", "/upload"));
    EXPECT_EQ(replace.status, 403);
    EXPECT_EQ(uploadCount(), 0u);
    // The page's own upload is still expected and taken.
    EXPECT_EQ(post(origin, "%PDF-1.4 ours").status, 200);
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_EQ(uploadBytes.size(), 1u);
    EXPECT_EQ(uploadBytes[0], "%PDF-1.4 ours");
}

TEST_F(PdfHttpServerTest, ChunkedUploadOverTheCapIsRefusedUnstored) {
    // No Content-Length to check in advance: the cap holds while reading.
    std::string chunk(16 * 1024, 'y');
    server->armUpload();
    std::string request = "POST " + ours("/upload") + " HTTP/1.1\r\nHost: " + host() +
                          "\r\nOrigin: http://" + host() +
                          "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    char size[16];
    snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    for (size_t sent = 0; sent <= kCap; sent += chunk.size()) request += size + chunk + "\r\n";
    request += "0\r\n\r\n";
    HttpAnswer answer = rawRequest("127.0.0.1", port, request);
    EXPECT_NE(answer.status, 200);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(uploads.empty());
}

TEST_F(PdfHttpServerTest, BindsTheLoopbackAddressAloneAndTakesAnotherPortWhenItsOwnIsTaken) {
    // 127.0.0.2 is loopback too: a server bound to every address answers it.
    HttpAnswer other = rawRequest(
        "127.0.0.2", port, "GET / HTTP/1.1\r\nHost: " + host() + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(other.status, 0);

    // Our port taken by another reader, and a port taken by something that
    // is no reader at all (it never answers).
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof sa;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr *>(&sa), &length), 0);
    const int taken[] = {port, ntohs(sa.sin_port)};
    for (int wanted : taken) {
        SCOPED_TRACE(wanted);
        PdfHttpServerConfig config;
        config.port = wanted;
        config.resourceFolder = viewer;
        PdfHttpServer second(config);
        std::string error;
        ASSERT_TRUE(second.start(&error)) << error;
        EXPECT_TRUE(second.isRunning());
        EXPECT_NE(second.port(), wanted);
        EXPECT_GT(second.port(), 0);
        // Its own page's URL names the port it took, and it serves there.
        const std::string secondHost = "127.0.0.1:" + std::to_string(second.port());
        const std::string url = second.urlForPath(viewer + "/index.html");
        ASSERT_EQ(url.rfind("http://" + secondHost + "/", 0), 0u) << url;
        HttpAnswer answer =
            rawRequest("127.0.0.1", second.port(),
                       "GET " + url.substr(7 + secondHost.size()) +
                           " HTTP/1.1\r\nHost: " + secondHost + "\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, "<html>page</html>");
    }
    close(listener);
    // The first one still serves.
    EXPECT_EQ(get(ours(viewer + "/index.html"), host()).body, "<html>page</html>");
}

// Connections that another process opens to hold the server up: `count`
// of them from a child process (of user uid when root, else ours). With
// `trickle`, each sends one byte of a head that never ends every 0.1 s;
// otherwise they send nothing. The child writes a byte to `ready` once
// every connection is open (and has sent its first byte), and exits 0 once
// the server has closed `mustClose` of them, 1 when that has not happened
// within `giveUpSeconds`.
pid_t startHoldingClients(int port, uid_t uid, int count, bool trickle, int mustClose,
                          int giveUpSeconds, int ready) {
    std::vector<int> fds(static_cast<size_t>(count), -1);  // allocated before the fork
    std::vector<pollfd> polled(static_cast<size_t>(count));
    pid_t child = fork();
    if (child != 0) return child;
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0))
        _exit(2);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int &fd : fds) {
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) _exit(3);
        if (trickle) send(fd, "G", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    if (write(ready, "r", 1) != 1) _exit(4);
    timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int closed = 0;
    for (;;) {
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (closed >= mustClose) _exit(0);
        if (now.tv_sec - start.tv_sec >= giveUpSeconds) _exit(1);
        int n = 0;
        for (int fd : fds)
            if (fd >= 0) polled[size_t(n++)] = {fd, POLLIN | POLLRDHUP, 0};
        poll(polled.data(), nfds_t(n), 100);
        for (int i = 0; i < n; ++i) {
            if (polled[size_t(i)].revents == 0) continue;
            char buf[512];
            ssize_t got = recv(polled[size_t(i)].fd, buf, sizeof buf, MSG_DONTWAIT);
            if (got > 0 && !(polled[size_t(i)].revents & (POLLRDHUP | POLLHUP))) continue;
            for (int &fd : fds)
                if (fd == polled[size_t(i)].fd) {
                    close(fd);
                    fd = -1;
                    ++closed;
                }
        }
        if (trickle)
            for (int &fd : fds)
                if (fd >= 0 && send(fd, "x", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                    errno != EAGAIN) {
                    close(fd);
                    fd = -1;
                    ++closed;
                }
    }
}

// The exit status of a child, waiting for it (it ends by itself).
int exitStatusOf(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Slow senders (a byte every 0.1 s, never finishing their heads), more of
// them than the server has workers and than one user may hold: the page's
// requests are answered at once all the while, and every slow connection
// is closed soon after its head's time is up.
TEST_F(PdfHttpServerTest, SlowSendersDoNotHoldUpThePage) {
    const bool asOther = geteuid() == 0;
    const int count = int(std::max(8u, std::thread::hardware_concurrency())) * 2 + 16;
    PdfHttpServerConfig config;
    config.port = TestFreeLoopbackPort();
    config.resourceFolder = viewer;
    config.headSeconds = 1;
    // Without another user to act as, the slow senders are ours: let them
    // all in, so that only the time limit closes them.
    if (!asOther) config.maxConnectionsPerPeer = count + 8;
    PdfHttpServer slowTarget(config);
    ASSERT_TRUE(slowTarget.start());
    const std::string targetHost = "127.0.0.1:" + std::to_string(slowTarget.port());
    const std::string page =
        slowTarget.urlForPath(viewer + "/index.html").substr(7 + targetHost.size());

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = startHoldingClients(slowTarget.port(), kNobody, count, true, count, 15, ready[1]);
    ASSERT_GT(child, 0);
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1) << "the slow senders are connected";
    close(ready[0]);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        HttpAnswer answer = rawRequest(
            "127.0.0.1", slowTarget.port(),
            "GET " + page + " HTTP/1.1\r\nHost: " + targetHost + "\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, "<html>page</html>");
    }
    EXPECT_EQ(exitStatusOf(child), 0) << "the server closed every slow connection";
}

// Another user may keep only so many connections open that have not sent
// a whole head; those beyond are closed at once (within 5 s, where a read
// time-out would take 10 s), and the page is still served.
TEST_F(PdfHttpServerTest, SilentConnectionsOfAnotherUserAreCapped) {
    if (geteuid() != 0) GTEST_SKIP() << "acting as another user needs root";
    PdfHttpServerConfig config;
    config.port = TestFreeLoopbackPort();
    config.resourceFolder = viewer;
    config.idleSeconds = 600;
    config.maxConnectionsPerPeer = 4;
    PdfHttpServer capped(config);
    ASSERT_TRUE(capped.start());
    const std::string cappedHost = "127.0.0.1:" + std::to_string(capped.port());
    const std::string page =
        capped.urlForPath(viewer + "/index.html").substr(7 + cappedHost.size());

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = startHoldingClients(capped.port(), kNobody, 4 + 12, false, 12, 5, ready[1]);
    ASSERT_GT(child, 0);
    close(ready[1]);
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1) << "the silent connections are open";
    close(ready[0]);
    EXPECT_EQ(exitStatusOf(child), 0) << "the connections over the cap were closed";
    HttpAnswer answer = rawRequest(
        "127.0.0.1", capped.port(),
        "GET " + page + " HTTP/1.1\r\nHost: " + cappedHost + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "<html>page</html>");
}

TEST_F(PdfHttpServerTest, StopRemovesTheUploadFolderAndFreesThePort) {
    std::string folder = server->uploadFolder();
    ASSERT_FALSE(folder.empty());
    server->stop();
    EXPECT_NE(access(folder.c_str(), F_OK), 0);
    EXPECT_EQ(get("/etc/passwd", host()).status, 0);
    server->stop();  // twice is harmless
    EXPECT_TRUE(server->start());
}

}  // namespace
