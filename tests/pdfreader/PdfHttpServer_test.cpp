// Tests of pdfreader/PdfHttpServer.cpp against the real server on the
// loopback interface: what it serves, what it refuses (foreign Host,
// foreign Origin, path escapes by "../", percent-encoding and symlinks,
// folders, oversized uploads), that it never sends
// Access-Control-Allow-Origin, where uploads are stored, and that it binds
// 127.0.0.1 alone and reports a port it cannot have.
#include "pdfreader/PdfHttpServer.h"
#include "tests/support/TestChild.h"
#include "tests/support/TestPorts.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

struct HttpAnswer {
    int status = 0;  // 0: no answer (connection refused or closed)
    std::string headers;
    std::string body;
};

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
    size_t end = all.find("\r\n\r\n");
    if (all.compare(0, 9, "HTTP/1.1 ") != 0 || end == std::string::npos) return answer;
    answer.status = atoi(all.c_str() + 9);
    answer.headers = all.substr(0, end);
    answer.body = all.substr(end + 4);
    return answer;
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
    }
    void TearDown() override {
        server.reset();
        std::string cmd = "rm -rf '" + root + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

    std::string host() const { return "127.0.0.1:" + std::to_string(port); }
    HttpAnswer get(const std::string &target, const std::string &hostHeader) {
        std::string request = "GET " + target + " HTTP/1.1\r\n";
        if (!hostHeader.empty()) request += "Host: " + hostHeader + "\r\n";
        request += "Connection: close\r\n\r\n";
        return rawRequest("127.0.0.1", port, request);
    }
    HttpAnswer post(const std::string &origin, const std::string &body,
                    const std::string &hostHeader = "") {
        std::string request =
            "POST /upload HTTP/1.1\r\nHost: " + (hostHeader.empty() ? host() : hostHeader) + "\r\n";
        if (!origin.empty()) request += "Origin: " + origin + "\r\n";
        request +=
            "Content-Type: application/pdf\r\nContent-Length: " + std::to_string(body.size()) +
            "\r\nConnection: close\r\n\r\n" + body;
        return rawRequest("127.0.0.1", port, request);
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

TEST_F(PdfHttpServerTest, ServesOnlyFilesOfTheViewerFolderAndTheDocument) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        document = outside + "/doc.pdf";
    }
    const std::string ours = host();
    const std::string local = "localhost:" + std::to_string(port);
    const std::string vEnc = server->urlForPath(viewer).substr(ours.size() + 7);
    struct Case {
        const char *what;
        std::string target;
        std::string hostHeader;
        int status;
        std::string body;
    } cases[] = {
        {"page", vEnc + "/index.html", ours, 200, "<html>page</html>"},
        {"library file", vEnc + "/lib/viewer.js", ours, 200, "var x = 1;"},
        {"localhost host", vEnc + "/index.html", local, 200, "<html>page</html>"},
        {"odd name, encoded", server->urlForPath(viewer + "/a b%.js").substr(ours.size() + 7), ours,
         200, "odd name"},
        {"the document", outside + "/doc.pdf", ours, 200, "%PDF-1.4 the document"},
        {"the document by ../", viewer + "/../outside/doc.pdf", ours, 200, "%PDF-1.4 the document"},
        // Hostile hosts: a web page that rebinds its own name to 127.0.0.1.
        {"foreign host", vEnc + "/index.html", "evil.example:" + std::to_string(port), 403, ""},
        {"our address, other port", vEnc + "/index.html", "127.0.0.1:1", 403, ""},
        {"no port", vEnc + "/index.html", "127.0.0.1", 403, ""},
        {"no host", vEnc + "/index.html", "", 403, ""},
        // Path escapes: all get the empty answer.
        {"outside file", outside + "/secret.txt", ours, 200, ""},
        {"../ out of the viewer", viewer + "/../outside/secret.txt", ours, 200, ""},
        {"encoded ../", vEnc + "/%2e%2e/outside/secret.txt", ours, 200, ""},
        {"symlink to an outside file", vEnc + "/escape.txt", ours, 200, ""},
        {"through a symlinked folder", vEnc + "/escapedir/secret.txt", ours, 200, ""},
        {"sibling folder with the same start", root + "/viewerX/near.txt", ours, 200, ""},
        {"the viewer folder itself", vEnc, ours, 200, ""},
        {"a folder inside", vEnc + "/lib", ours, 200, ""},
        {"missing file", vEnc + "/none.js", ours, 200, ""},
        {"system file", "/etc/passwd", ours, 200, ""},
        {"encoded NUL", vEnc + "/index.html%00.png", ours, 200, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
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
    EXPECT_EQ(get(outside + "/doc.pdf", ours).body, "");
}

TEST_F(PdfHttpServerTest, TakesUploadsOnlyFromOurOwnPageWithinTheCap) {
    const std::string p = std::to_string(port);
    const std::string small = "%PDF-1.4 saved bytes";
    struct Case {
        const char *what;
        std::string origin;
        std::string hostHeader;
        std::string body;
        int status;
        bool stored;
    } cases[] = {
        {"our page", "http://127.0.0.1:" + p, "", small, 200, true},
        {"our page by localhost", "http://localhost:" + p, "", small, 200, true},
        {"at the cap", "http://127.0.0.1:" + p, "", std::string(kCap, 'x'), 200, true},
        {"foreign origin", "http://evil.example", "", small, 403, false},
        {"foreign origin on our port", "http://evil.example:" + p, "", small, 403, false},
        {"https origin", "https://127.0.0.1:" + p, "", small, 403, false},
        {"null origin", "null", "", small, 403, false},
        {"no origin", "", "", small, 403, false},
        {"foreign host", "http://127.0.0.1:" + p, "evil.example:" + p, small, 403, false},
        {"over the cap", "http://127.0.0.1:" + p, "", std::string(kCap + 1, 'x'), 413, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard<std::mutex> lock(mutex);
            uploads.clear();
            uploadModes.clear();
            uploadBytes.clear();
        }
        HttpAnswer answer = post(c.origin, c.body, c.hostHeader);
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

TEST_F(PdfHttpServerTest, ChunkedUploadOverTheCapIsRefusedUnstored) {
    // No Content-Length to check in advance: the cap holds while reading.
    std::string chunk(16 * 1024, 'y');
    std::string request = "POST /upload HTTP/1.1\r\nHost: " + host() + "\r\nOrigin: http://" +
                          host() + "\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
    char size[16];
    snprintf(size, sizeof size, "%zx\r\n", chunk.size());
    for (size_t sent = 0; sent <= kCap; sent += chunk.size()) request += size + chunk + "\r\n";
    request += "0\r\n\r\n";
    HttpAnswer answer = rawRequest("127.0.0.1", port, request);
    EXPECT_NE(answer.status, 200);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_TRUE(uploads.empty());
}

TEST_F(PdfHttpServerTest, BindsTheLoopbackAddressAloneAndReportsATakenPort) {
    // 127.0.0.2 is loopback too: a server bound to every address answers it.
    HttpAnswer other = rawRequest(
        "127.0.0.2", port, "GET / HTTP/1.1\r\nHost: " + host() + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(other.status, 0);

    PdfHttpServerConfig config;
    config.port = port;
    config.resourceFolder = viewer;
    PdfHttpServer second(config);
    std::string error;
    EXPECT_FALSE(second.start(&error));
    EXPECT_NE(error.find(std::to_string(port)), std::string::npos) << error;
    EXPECT_FALSE(second.isRunning());
    EXPECT_EQ(second.uploadFolder(), "");
    // The first one still serves.
    EXPECT_EQ(
        get(server->urlForPath(viewer + "/index.html").substr(host().size() + 7), host()).body,
        "<html>page</html>");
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
