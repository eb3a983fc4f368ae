// Fuzz target: arbitrary bytes as the update service's reply, served by a
// small loopback server to the update check, which reads it as it reads a
// real one.
// - A check fails with "no response" for a status outside 200 to 299 and
//   with "bad reply" for any type but text/xml; a reply it takes begins
//   with the XML declaration (after an optional byte-order mark).
// - Whatever the reply, every package ends with a result of -1, 0, 2 or 3,
//   a message type of 0, 1 or 2 and a message of at most 511 bytes of whole
//   UTF-8 characters; a failed check leaves the packages as they were.
// Input: one byte of variants (status, content type, length framing), then
// the body. Nothing may crash, leak or read out of bounds; broken
// invariants abort.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "controller/update/UPDC.h"
#include "fuzz/FuzzSupport.h"

namespace {

std::mutex gMutex;
std::string gResponse;  // the whole HTTP response to serve next

// Serves gResponse to every connection: reads the request's head (bounded
// in time), writes the response and closes.
void serve(int listener) {
    for (;;) {
        int fd = accept(listener, nullptr, nullptr);
        if (fd < 0) continue;
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 5000) <= 0) break;
            ssize_t n = read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            head.append(buffer, (size_t)n);
        }
        std::string response;
        {
            std::lock_guard<std::mutex> lock(gMutex);
            response = gResponse;
        }
        size_t at = 0;
        while (at < response.size()) {
            ssize_t n = send(fd, response.data() + at, response.size() - at, MSG_NOSIGNAL);
            if (n <= 0) break;
            at += (size_t)n;
        }
        shutdown(fd, SHUT_WR);
        // Wait for the client to close, so that it reads everything.
        pollfd p = {fd, POLLIN, 0};
        while (poll(&p, 1, 2000) > 0 && read(fd, buffer, sizeof buffer) > 0) {
        }
        close(fd);
    }
}

// Starts the server once and points the check at it through the
// preference of a scratch settings folder.
void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    FuzzCheck(listener >= 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    FuzzCheck(bind(listener, (sockaddr *)&address, sizeof address) == 0 &&
              listen(listener, 8) == 0);
    socklen_t length = sizeof address;
    FuzzCheck(getsockname(listener, (sockaddr *)&address, &length) == 0);
    std::thread(serve, listener).detach();

    const std::string root = FuzzScratchFolder();
    mkdir((root + "/config").c_str(), 0700);
    mkdir((root + "/config/tavix").c_str(), 0700);
    setenv("TAVIX_ROOT", root.c_str(), 1);
    FuzzWriteFile(
        root + "/config/tavix/Tavix.conf",
        "UpdateServer = http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "\n");
    UPDC_SetTimeout(5);
}

bool wholeUtf8(const char *text) {
    const unsigned char *p = (const unsigned char *)text;
    while (*p != 0) {
        int n = *p < 0x80 ? 1 : (*p >> 5) == 6 ? 2 : (*p >> 4) == 14 ? 3 : (*p >> 3) == 30 ? 4 : 0;
        if (n == 0) return false;
        for (int i = 1; i < n; ++i)
            if ((p[i] & 0xC0) != 0x80) return false;
        p += n;
    }
    return true;
}

const char *const kPackages[] = {"TVX", "Vocab", "en_US"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    setUp();
    static const int kStatus[] = {200, 299, 404, 302};
    static const char *const kTypes[] = {"text/xml", "TEXT/XML", "text/html",
                                         "text/xml; charset=utf-8"};
    const int status = kStatus[data[0] & 3];
    const char *type = kTypes[(data[0] >> 2) & 3];
    const bool sized = (data[0] & 0x10) == 0;
    const std::string body(reinterpret_cast<const char *>(data + 1), size - 1);
    std::string response = "HTTP/1.1 " + std::to_string(status) + " Fuzz\r\nContent-Type: " + type +
                           "\r\nConnection: close\r\n";
    if (status == 302) response += "Location: http://127.0.0.1:1/\r\n";
    if (sized) response += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    response += "\r\n" + body;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        gResponse = response;
    }

    UPDCData *record = UPDC_CreateNewData();
    FuzzCheck(record != nullptr);
    for (const char *id : kPackages) FuzzCheck(UPDC_AddPackage(record, id, "6.0", "en", nullptr));
    const bool ok = UPDC_CheckUpdate(record);
    const int error = UPDC_GetErrorCode(record);
    if (ok) {
        FuzzCheck(error == kUPDCErrorNone);
        FuzzCheck(status / 100 == 2 && strcmp(type, "text/html") != 0);
        const size_t start = body.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        FuzzCheck(body.compare(start, 5, "<?xml") == 0);
    } else if (status / 100 != 2) {
        FuzzCheck(error == kUPDCErrorNoResponse);
    } else {
        FuzzCheck(error == kUPDCErrorNoResponse || error == kUPDCErrorBadReply);
    }
    for (const char *id : kPackages) {
        int result = UPDC_GetPackageResultCode(record, id);
        int messageType = -1;
        const char *message = UPDC_GetPackageMessage(record, id, &messageType);
        FuzzCheck(message != nullptr);
        FuzzCheck(result == -1 || result == 0 || result == 2 || result == 3);
        FuzzCheck(messageType >= 0 && messageType <= 2);
        FuzzCheck(strlen(message) <= 511 && wholeUtf8(message));
        if (!ok) FuzzCheck(result == 0 && messageType == 0 && message[0] == 0);
    }
    free(record);
    return 0;
}
