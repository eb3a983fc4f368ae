// Fuzz target: arbitrary bytes as what a local process sends to the PDF
// reader's loopback server, over a real connection.
// Before sending, these marks in the input are replaced, so that inputs can
// name what exists in this run: "@P" the server's port, "@R" the path of a
// file in the resource folder, "@D" the shown document, "@S" a private
// file outside both (beside the resource folder, its name beginning with
// the folder's), "@L" a link in the resource folder to that file.
// - Whatever arrives, the server answers with an HTTP status line or not
//   at all, and never sends a byte of the private file (reached through
//   "..", escapes, the link or otherwise).
// - An upload is handed on only from a request naming our own origin, as a
//   private regular file inside the server's upload folder.
// - After every input the server still serves its own page's file.
// Nothing may crash, leak or read out of bounds; broken invariants abort.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "pdfreader/PdfHttpServer.h"

namespace {

const char kResourceMark[] = "resource-file-contents";
const char kDocumentMark[] = "%PDF-1.4 document-contents";
const char kSecretMark[] = "private-file-contents-7f3a";

struct Setup {
    PdfHttpServer *server = nullptr;
    std::string resource, document, secret, link;
    std::mutex mutex;
    std::vector<std::string> uploads;  // paths handed to the callback
};

Setup &setup() {
    static Setup *s = nullptr;
    if (s != nullptr) return *s;
    s = new Setup;
    const std::string root = FuzzScratchFolder();
    const std::string resources = root + "/viewer";
    mkdir(resources.c_str(), 0700);
    s->resource = resources + "/viewer.js";
    s->document = root + "/shown document.pdf";
    // Beside the resource folder, with a name that begins like it.
    s->secret = resources + "-private.txt";
    s->link = resources + "/outside.txt";
    FuzzWriteFile(s->resource, kResourceMark);
    FuzzWriteFile(s->document, kDocumentMark);
    FuzzWriteFile(s->secret, kSecretMark);
    FuzzCheck(symlink(s->secret.c_str(), s->link.c_str()) == 0);
    setenv("TMPDIR", root.c_str(), 1);

    // A free loopback port, taken by the server at once.
    int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    FuzzCheck(bind(probe, (sockaddr *)&address, sizeof address) == 0 &&
              getsockname(probe, (sockaddr *)&address, &length) == 0);
    close(probe);

    PdfHttpServerConfig config;
    config.port = ntohs(address.sin_port);
    config.resourceFolder = resources;
    config.maxUploadBytes = 64 << 10;
    char canonicalDocument[4096];
    FuzzCheck(realpath(s->document.c_str(), canonicalDocument) != nullptr);
    const std::string allowed = canonicalDocument;
    config.allowDocument = [allowed](const std::string &path) { return path == allowed; };
    Setup *state = s;
    config.uploaded = [state](const std::string &path) {
        struct stat st;
        if (!path.empty()) {
            FuzzCheck(lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode));
            FuzzCheck((st.st_mode & 07777) == 0600);
        }
        std::lock_guard<std::mutex> lock(state->mutex);
        state->uploads.push_back(path);
    };
    s->server = new PdfHttpServer(config);
    FuzzCheck(s->server->start());
    return *s;
}

std::string replaceAll(std::string text, const std::string &from, const std::string &to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The path part of a URL the server makes.
std::string pathOf(const std::string &url) {
    const size_t slash = url.find('/', strlen("http://"));
    return slash == std::string::npos ? "/" : url.substr(slash);
}

// Sends request on a new connection and reads the answer: until the server
// closes, or 30 ms pass without a byte once the answer has begun. When
// nothing comes within firstMs (the server waits for the rest of a
// request), the sending side is closed and the server's last word is read.
std::string exchange(int port, const std::string &request, int firstMs) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    FuzzCheck(fd >= 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons((uint16_t)port);
    FuzzCheck(connect(fd, (sockaddr *)&address, sizeof address) == 0);
    size_t at = 0;
    while (at < request.size()) {
        ssize_t n = send(fd, request.data() + at, request.size() - at, MSG_NOSIGNAL);
        if (n <= 0) break;
        at += (size_t)n;
    }
    std::string answer;
    char buffer[8192];
    bool halfClosed = false;
    for (;;) {
        pollfd p = {fd, POLLIN, 0};
        const int wait = !answer.empty() ? 30 : halfClosed ? 2000 : firstMs;
        if (poll(&p, 1, wait) <= 0) {
            if (!answer.empty() || halfClosed) break;
            shutdown(fd, SHUT_WR);
            halfClosed = true;
            continue;
        }
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, (size_t)n);
    }
    close(fd);
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (64u << 10)) return 0;
    Setup &s = setup();
    const int port = s.server->port();
    const std::string portText = std::to_string(port);
    std::string request(reinterpret_cast<const char *>(data), size);
    request = replaceAll(request, "@P", portText);
    request = replaceAll(request, "@R", pathOf(s.server->urlForPath(s.resource)));
    request = replaceAll(request, "@D", pathOf(s.server->urlForPath(s.document)));
    request = replaceAll(request, "@S", s.secret);
    request = replaceAll(request, "@L", pathOf(s.server->urlForPath(s.link)));
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.uploads.clear();
    }

    const std::string answer = exchange(port, request, 100);
    if (!answer.empty()) FuzzCheck(answer.compare(0, 7, "HTTP/1.") == 0);
    FuzzCheck(answer.find(kSecretMark) == std::string::npos);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        std::string lower = request;
        for (char &c : lower) c = (char)tolower((unsigned char)c);
        for (const std::string &path : s.uploads) {
            FuzzCheck(lower.find("origin:") != std::string::npos);
            FuzzCheck(lower.find("http://127.0.0.1:" + portText) != std::string::npos ||
                      lower.find("http://localhost:" + portText) != std::string::npos);
            if (!path.empty())
                FuzzCheck(path.compare(0, s.server->uploadFolder().size() + 1,
                                       s.server->uploadFolder() + "/") == 0);
        }
    }

    // The page's own request is still served.
    const std::string page =
        exchange(port,
                 "GET " + pathOf(s.server->urlForPath(s.resource)) +
                     " HTTP/1.1\r\nHost: 127.0.0.1:" + portText + "\r\nConnection: close\r\n\r\n",
                 5000);
    FuzzCheck(page.find(kResourceMark) != std::string::npos);
    return 0;
}
