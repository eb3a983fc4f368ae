// Launching programs and asking processes to quit, over the platform's
// process layer.
#include "MapCommon/LchSv.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "platform/PlatFront.h"
#include "platform/PlatLaunch.h"
#include "platform/apps/PlatApps.h"

// The output is cleared first, so each early return leaves "". The callers here take "" as
// failure, which means an empty path fails for them too.
void LchSv_GetAbsoluteUserPath(const char *path, char *out) {
    if (out == nullptr) return;
    out[0] = '\0';
    if (path == nullptr) return;
    std::string expanded = path;
    if (path[0] == '~') {
        const char *home = MOP_GetUserHomePath();
        if (home == nullptr) return;
        std::string base = home;
        // The rest of the path brings its own "/".
        if (base.size() > 1) base.pop_back();
        // With a home of "/home/u/", "~/x" becomes "/home/u" + "/x". The last character was
        // dropped without looking at it, so the home path has to end in "/". A home of just "/" is
        // kept whole and gives "//x", which Linux resolves like "/x".
        expanded = base + (path + 1);
    }
    // The terminator needs a byte as well, so 254 bytes is the longest result; a longer one fails
    // instead of being cut.
    if (expanded.size() >= (size_t)kLchSvPathBytes) return;
    memcpy(out, expanded.c_str(), expanded.size() + 1);
}

// Starts program detached, without arguments; searchPath looks a bare name
// up in PATH.
static int launch(const char *program, int searchPath) {
    int pid = 0;
    // The platform call reports success as 0, which is turned into this module's 1.
    return PlatLaunch_StartDetached(program, nullptr, searchPath, &pid) == 0 ? 1 : 0;
}

int LchSv_LaunchWithFullPathName(const char *path) {
    char expanded[kLchSvPathBytes];
    LchSv_GetAbsoluteUserPath(path, expanded);
    if (expanded[0] == '\0') return 0;
    return launch(expanded, 0);
}

static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int LchSv_LaunchWithURLRef(const char *fileUrl) {
    if (fileUrl == nullptr || strncmp(fileUrl, "file://", 7) != 0) return 0;
    const char *rest = fileUrl + 7;
    // Ten characters are matched but nine skipped, so the "/" stays as the start of the absolute
    // path.
    if (strncmp(rest, "localhost/", 10) == 0) rest += 9;
    if (rest[0] != '/') return 0;
    std::string path;
    for (const char *p = rest; *p != '\0'; p++) {
        if (*p != '%') {
            path.push_back(*p);
            continue;
        }
        int high = hexValue(p[1]);
        // The second digit is read only after a valid first one, so a "%" at the very end never
        // leads past the terminator.
        int low = high < 0 ? -1 : hexValue(p[2]);
        // A NUL would cut the path short.
        if (low < 0 || (high == 0 && low == 0)) return 0;
        // "%41" gives 4 * 16 + 1 = 65, the letter "A". The two digits are skipped here and the "%"
        // by the loop's own step.
        path.push_back((char)(high * 16 + low));
        p += 2;
    }
    if (path.size() >= (size_t)kLchSvPathBytes) return 0;
    return launch(path.c_str(), 0);
}

int LchSv_LaunchWithBundleIdentifier(const char *identifier, const char *name) {
    return PlatApps_LaunchById(identifier, name);
}

int LchSv_LaunchWithDocExtension(const char *extension) {
    return PlatApps_LaunchForExtension(extension);
}

int LchSv_LaunchWithDocPathName(const char *path) {
    char expanded[kLchSvPathBytes];
    LchSv_GetAbsoluteUserPath(path, expanded);
    if (expanded[0] == '\0') return 0;
    return PlatApps_LaunchForFile(expanded);
}

int LchSv_LaunchWithApplicationName(const char *name) {
    if (name == nullptr || name[0] == '\0' || strchr(name, '/') != nullptr ||
        strlen(name) > (size_t)kLchSvMaxApplicationNameBytes) {
        return 0;
    }
    return launch(name, 1);
}

int LchSv_OpenDocByFinder(const char *path) {
    char expanded[kLchSvPathBytes];
    LchSv_GetAbsoluteUserPath(path, expanded);
    struct stat info;
    // stat follows symbolic links, so a link to a folder is refused too.
    if (expanded[0] == '\0' || stat(expanded, &info) != 0 || S_ISDIR(info.st_mode)) return 0;
    return PlatApps_OpenFile(expanded);
}

int LchSv_CloseProcessMainWindow(const MOPProcessNumber *psn) {
    if (!MOP_IsAXAPIAvailable()) return 0;
    int pid = MOP_GetProcessId(psn);
    if (pid <= 0) return 0;
    return PlatFront_CloseMainWindow(pid);
}

int LchSv_QuitProcessViaAppleEvent(const MOPProcessNumber *psn) {
    int pid = MOP_GetProcessId(psn);
    // In POSIX signalling, 0 and negative numbers address process groups, so only a positive id
    // may go on.
    if (pid <= 0) return 0;
    return PlatLaunch_RequestQuit(pid) == 0 ? 1 : 0;
}
