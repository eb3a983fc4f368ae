// Processes: the current process's name and id, the process list from
// /proc and symbol look-up through the dynamic linker.
//
// The name is the one the program set, else the file name of the running
// executable (from /proc/self/exe, else argv[0]). The kernel's own process
// name is not used: it is cut to 15 bytes.
#include "platform/PlatProcess.h"

#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

int PlatProcess_GetLoginName(std::string *name) {
    if (name == nullptr) return 0;
    // getpwuid_r: the plain call's static entry is shared by every thread.
    struct passwd entry;
    struct passwd *found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr ||
        found->pw_name == nullptr || found->pw_name[0] == 0) {
        return 0;
    }
    *name = found->pw_name;
    return 1;
}

// Reads up to maxBytes of the /proc file of pid into *text. False when the
// process (or the file) is gone.
static bool readProcFile(int pid, const char *file, size_t maxBytes, std::string *text) {
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/%s", pid, file);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    text->assign(maxBytes, '\0');
    size_t have = 0;
    while (have < maxBytes) {
        ssize_t n = read(fd, &(*text)[have], maxBytes - have);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += (size_t)n;
    }
    close(fd);
    text->resize(have);
    return true;
}

// True when /proc/<pid>/stat says the process has ended (zombie or dead).
static bool hasEnded(int pid) {
    std::string stat;
    if (!readProcFile(pid, "stat", 512, &stat)) return true;
    // "pid (name) S ...": the name may hold ")" itself, so take the last.
    size_t paren = stat.rfind(')');
    if (paren == std::string::npos || paren + 2 >= stat.size()) return false;
    char state = stat[paren + 2];
    return state == 'Z' || state == 'X';
}

int PlatProcess_ListOwn(std::vector<int> *pids) {
    pids->clear();
    DIR *proc = opendir("/proc");
    if (proc == nullptr) return -1;
    uid_t me = geteuid();
    while (struct dirent *entry = readdir(proc)) {
        char *end = nullptr;
        long pid = strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || pid <= 0) continue;
        struct stat info;
        // The /proc entry of a process belongs to its effective user.
        if (fstatat(dirfd(proc), entry->d_name, &info, 0) != 0 || info.st_uid != me) continue;
        if (hasEnded((int)pid)) continue;
        pids->push_back((int)pid);
    }
    closedir(proc);
    std::sort(pids->begin(), pids->end());
    return 0;
}

int PlatProcess_GetNameOf(int pid, std::string *name) {
    if (pid <= 0) return 0;
    if (pid == (int)getpid()) {
        char own[kMaxNameBytes + 1];
        PlatProcess_GetName(own, sizeof own);
        *name = own;
        return 1;
    }
    std::string comm;
    if (!readProcFile(pid, "comm", 64, &comm)) return 0;
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    *name = comm;
    return 1;
}

int PlatProcess_GetDisplayNameOf(int pid, std::string *name) {
    if (pid <= 0) return 0;
    std::string cmdline;
    if (!readProcFile(pid, "cmdline", 4096, &cmdline)) return 0;
    std::string program = cmdline.substr(0, cmdline.find('\0'));
    size_t slash = program.rfind('/');
    if (slash != std::string::npos) program.erase(0, slash + 1);
    if (program.empty()) return PlatProcess_GetNameOf(pid, name);
    *name = program;
    return 1;
}

void *PlatProcess_FindSymbol(const char *symbol) {
    if (symbol == nullptr || symbol[0] == '\0') return nullptr;
    // RTLD_DEFAULT searches the global scope in load order: the program,
    // then its libraries as they were loaded.
    return dlsym(RTLD_DEFAULT, symbol);
}
