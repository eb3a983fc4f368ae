// The current process: its name and id.
//
// The name is the one the program set, else the file name of the running
// executable (from /proc/self/exe, else argv[0]). The kernel's own process
// name is not used: it is cut to 15 bytes.
#include "platform/PlatProcess.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

// Longest name kept, in bytes.
static const size_t kMaxNameBytes = 255;

// Module state.
static struct {
    std::mutex mu;     // guards name
    std::string name;  // the name set with PlatProcess_SetName; empty = none
} gProcess;

// The length of `text` cut to at most maxBytes without splitting a UTF-8
// sequence.
static size_t cutUtf8(const char *text, size_t nBytes, size_t maxBytes) {
    if (nBytes <= maxBytes) return nBytes;
    size_t n = maxBytes;
    // Step back over continuation bytes to the start of the cut sequence.
    while (n > 0 && ((unsigned char)text[n] & 0xC0) == 0x80) n--;
    return n;
}

static std::string programFileName() {
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n > 0) {
        path[n] = '\0';
        std::string full(path);
        // A program whose file was replaced while it runs reads as
        // "<path> (deleted)".
        const std::string deleted = " (deleted)";
        if (full.size() > deleted.size() &&
            full.compare(full.size() - deleted.size(), deleted.size(), deleted) == 0) {
            full.erase(full.size() - deleted.size());
        }
        size_t slash = full.rfind('/');
        std::string base = slash == std::string::npos ? full : full.substr(slash + 1);
        if (!base.empty()) return base;
    }
    return program_invocation_short_name != nullptr ? program_invocation_short_name : "";
}

int PlatProcess_GetName(char *out, size_t nBytes) {
    if (out == nullptr || nBytes == 0) return 0;
    std::string name;
    {
        std::lock_guard<std::mutex> lk(gProcess.mu);
        name = gProcess.name;
    }
    if (name.empty()) name = programFileName();
    size_t n = cutUtf8(name.c_str(), name.size(), std::min(nBytes - 1, kMaxNameBytes));
    memcpy(out, name.c_str(), n);
    out[n] = '\0';
    return 1;
}

void PlatProcess_SetName(const char *name) {
    std::lock_guard<std::mutex> lk(gProcess.mu);
    if (name == nullptr) {
        gProcess.name.clear();
        return;
    }
    size_t n = cutUtf8(name, strlen(name), kMaxNameBytes);
    gProcess.name.assign(name, n);
}

int PlatProcess_GetId() { return (int)getpid(); }
