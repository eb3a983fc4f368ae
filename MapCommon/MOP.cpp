// Process, folder and rights utilities over the platform layer.
#include "MapCommon/MOP.h"

#include <errno.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "MapCommon/Dbg.h"
#include "MapCommon/LocStr.h"
#include "platform/PlatFile.h"
#include "platform/PlatFolders.h"
#include "platform/PlatFront.h"
#include "platform/PlatLaunch.h"
#include "platform/PlatProcess.h"

// Size of the current process name's result buffer.
static const int kProcessNameBytes = 64;
// Size of each folder's result buffer; a folder's path may use all but two
// bytes (room for a final "/" and the terminator).
static const int kFolderBytes = 256;
static const size_t kMaxFolderBytes = 254;
// Names up to this many bytes take part in the look-ups.
static const int kLookupNameBytes = 63;
// Longest language folder name, terminator included.
static const size_t kLanguageFolderBytes = 32;
// Room for the front application's name as the desktop gives it; a longer
// name arrives cut and then cannot fit any caller's buffer anyway.
static const int kFrontNameBytes = 256;
// Nested passes of MOP_ResolveAll after the first.
static const int kMaxResolveDepth = 10;
// How long a process may take to end on SIGTERM before it is killed.
static const int kKillGraceMs = 1000;

// Module state: the result buffers and the nesting depth.
static struct {
    char processName[kProcessNameBytes];    // MOP_GetCurrentProcessName
    char home[kFolderBytes];                // MOP_GetUserHomePath
    char documents[kFolderBytes];           // MOP_GetUserDocumentsPath
    char applicationSupport[kFolderBytes];  // MOP_GetApplicationSupportPath
    char resources[kFolderBytes];           // MOP_GetBundleResourcePath
    char localizedResources[kFolderBytes];  // MOP_GetLocalizedBundleResourcePath
    int resolveDepth;                       // nesting of MOP_ResolveAll, 0 between calls
} gMOP;

int MOP_GetProcessId(const MOPProcessNumber *psn) {
    if (psn == nullptr || psn->low == 0 || psn->high != 0) return 0;
    if (psn->low == kMOPCurrentProcessLow) return PlatProcess_GetId();
    return (int)psn->low;
}

// Copies text into buffer when it is shorter than size.
static int copyFitting(const std::string &text, char *buffer, int size) {
    if ((long long)text.size() >= size) return 0;
    memcpy(buffer, text.c_str(), text.size() + 1);
    return 1;
}

static int getName(bool display, char *buffer, int size, const MOPProcessNumber *psn) {
    if (buffer == nullptr || size <= 0 || psn == nullptr) return 0;
    int pid = MOP_GetProcessId(psn);
    std::string name;
    if (pid <= 0) return 0;
    int found =
        display ? PlatProcess_GetDisplayNameOf(pid, &name) : PlatProcess_GetNameOf(pid, &name);
    return found ? copyFitting(name, buffer, size) : 0;
}

int MOP_GetProcessName(char *buffer, int size, const MOPProcessNumber *psn) {
    return getName(false, buffer, size, psn);
}

int MOP_GetProcessDispName(char *buffer, int size, const MOPProcessNumber *psn) {
    return getName(true, buffer, size, psn);
}

int MOP_GetFrontProcessName(char *buffer, int size) {
    if (buffer == nullptr || size <= 0) return 0;
    // The desktop names the application; the process's own name stands in
    // when it gives none.
    char name[kFrontNameBytes];
    int pid = 0;
    if (!PlatFront_GetFrontApplication(&pid, name, sizeof name)) return 0;
    if (name[0] == '\0') {
        if (pid <= 0) return 0;
        MOPProcessNumber front = {0, (unsigned)pid};
        return MOP_GetProcessName(buffer, size, &front);
    }
    return copyFitting(name, buffer, size);
}

const char *MOP_GetCurrentProcessName() {
    MOPProcessNumber self = {0, kMOPCurrentProcessLow};
    if (!MOP_GetProcessName(gMOP.processName, kProcessNameBytes, &self)) return nullptr;
    return gMOP.processName;
}

static int findProcess(bool display, const char *name, MOPProcessNumber *psn) {
    if (psn == nullptr) return 0;
    psn->high = 0;
    psn->low = 0;
    if (name == nullptr) return 0;
    std::vector<int> pids;
    if (PlatProcess_ListOwn(&pids) != 0) return 0;
    for (int pid : pids) {
        MOPProcessNumber candidate = {0, (unsigned)pid};
        char found[kLookupNameBytes];
        if (getName(display, found, sizeof found, &candidate) && strcmp(found, name) == 0) {
            *psn = candidate;
            return 1;
        }
    }
    return 0;
}

int MOP_FindProcessByName(const char *name, MOPProcessNumber *psn) {
    return findProcess(false, name, psn);
}

int MOP_FindProcessByDisplayName(const char *name, MOPProcessNumber *psn) {
    return findProcess(true, name, psn);
}

static int killProcess(bool display, const char *name) {
    MOPProcessNumber psn;
    if (!findProcess(display, name, &psn) || psn.low == 0) return 0;
    return PlatLaunch_Quit(MOP_GetProcessId(&psn), kKillGraceMs) > 0 ? 1 : 0;
}

int MOP_KillProcessByName(const char *name) { return killProcess(false, name); }

int MOP_KillProcessByDisplayName(const char *name) { return killProcess(true, name); }

// Writes the folder with a final "/" into its result buffer; null when it
// is unknown or too long (the buffer is then left as it was).
static const char *folderPath(PlatFolder folder, char *result) {
    char path[kPlatFileMaxPathBytes];
    if (PlatFolders_Get(folder, path, sizeof path) != 0) return nullptr;
    size_t n = strlen(path);
    if (n > kMaxFolderBytes) return nullptr;
    memcpy(result, path, n + 1);
    if (n == 0 || result[n - 1] != '/') {
        result[n] = '/';
        result[n + 1] = '\0';
    }
    return result;
}

const char *MOP_GetUserHomePath() { return folderPath(kPlatFolderHome, gMOP.home); }

const char *MOP_GetUserDocumentsPath() { return folderPath(kPlatFolderDocuments, gMOP.documents); }

const char *MOP_GetApplicationSupportPath() {
    return folderPath(kPlatFolderMachineData, gMOP.applicationSupport);
}

const char *MOP_GetBundleResourcePath() { return folderPath(kPlatFolderResources, gMOP.resources); }

const char *MOP_GetLocalizedBundleResourcePath() {
    std::string folder = std::string(LocStr_GetLanguage()) + ".lproj";
    if (folder.size() + 1 > kLanguageFolderBytes) return gMOP.localizedResources;
    char resources[kFolderBytes];
    if (folderPath(kPlatFolderResources, resources) == nullptr) return gMOP.localizedResources;
    std::string path = resources + folder;
    if (path.size() >= (size_t)kFolderBytes) return gMOP.localizedResources;
    if (path.size() + 1 < (size_t)kFolderBytes - 1) path += "/";
    memcpy(gMOP.localizedResources, path.c_str(), path.size() + 1);
    return gMOP.localizedResources;
}

int MOP_IsAlias(const char *path) {
    // Linux has symbolic links but no alias files.
    (void)path;
    return 0;
}

int MOP_ResolveAlias(const char *path, char *buffer, int size) {
    if (path == nullptr || buffer == nullptr) return 0;
    return copyFitting(path, buffer, size);
}

int MOP_ResolveSymlink(const char *path, char *buffer, int size) {
    if (path == nullptr || buffer == nullptr || path[0] == '\0') return 0;
    // The file must exist: PlatFile_Resolve alone would also give the place
    // of a file still to be made.
    unsigned permissions;
    if (PlatFile_GetMode(path, &permissions) != 0) return 0;
    char resolved[kPlatFileMaxPathBytes];
    if (PlatFile_Resolve(path, resolved, sizeof resolved) != 0) return 0;
    return copyFitting(resolved, buffer, size);
}

int MOP_ResolveTilde(const char *path, char *buffer, int size) {
    if (path == nullptr || buffer == nullptr) return 0;
    if (strcmp(path, "~") == 0) {
        const char *home = MOP_GetUserHomePath();
        return home != nullptr ? copyFitting(home, buffer, size) : 0;
    }
    if (path[0] == '~' && path[1] == '/') {
        const char *home = MOP_GetUserHomePath();
        if (home == nullptr || size > kMOPMaxResolvePathBytes) return 0;
        // The home path ends in "/": the rest follows without its own.
        return copyFitting(std::string(home) + (path + 2), buffer, size);
    }
    return copyFitting(path, buffer, size);
}

int MOP_ResolveAll(const char *path, char *buffer, int size) {
    if (path == nullptr || buffer == nullptr) return 0;
    size_t nBytes = strlen(path);
    if (nBytes >= (size_t)kMOPMaxResolvePathBytes) return 0;
    // buffer may be path itself (the nested passes rely on it).
    char kept[kMOPMaxResolvePathBytes];
    memcpy(kept, path, nBytes + 1);
    if (!MOP_ResolveTilde(kept, buffer, size)) return 0;
    std::string step = buffer;
    int ok = MOP_IsAlias(step.c_str()) ? MOP_ResolveAlias(step.c_str(), buffer, size)
                                       : MOP_ResolveSymlink(step.c_str(), buffer, size);
    if (!ok) return 0;
    if (strcmp(buffer, kept) == 0) return 1;
    if (gMOP.resolveDepth >= kMaxResolveDepth) return 0;
    gMOP.resolveDepth++;
    int rc = MOP_ResolveAll(buffer, buffer, size);
    gMOP.resolveDepth--;
    return rc;
}

int MOP_IsAXAPIAvailable() { return PlatFront_IsAvailable(); }

void *MOP_CopyFocusedUIElement() {
    if (!MOP_IsAXAPIAvailable()) return nullptr;
    return PlatFront_CopyFocusedElement();
}

int MOP_GetModNum(const char *path) {
    if (path == nullptr || path[0] == '\0') return -1;
    unsigned permissions;
    if (PlatFile_GetMode(path, &permissions) != 0) return -1;
    // The three octal digits read as a decimal number.
    int digits = (int)((permissions >> 6) & 7) * 100 + (int)((permissions >> 3) & 7) * 10 +
                 (int)(permissions & 7);
    return digits < 778 ? digits : -1;
}

int MOP_SetModNum(const char *path, int mode) {
    if (path == nullptr || path[0] == '\0' || mode < 0) return 0;
    return PlatFile_SetMode(path, (unsigned)mode) == 0 ? 1 : 0;
}

int MOP_SetModNum_old(const char *path, int digits) {
    if (path == nullptr || path[0] == '\0' || digits < 0 || digits > 777) return 0;
    int owner = digits / 100, group = digits / 10 % 10, others = digits % 10;
    if (owner > 7 || group > 7 || others > 7) return 0;
    unsigned wanted = (unsigned)(owner * 64 + group * 8 + others);
    unsigned permissions;
    if (PlatFile_GetMode(path, &permissions) != 0) return 0;
    if ((permissions & 0777) == wanted) return 1;
    return PlatFile_SetMode(path, (permissions & ~0777u) | wanted) == 0 ? 1 : 0;
}

void *MOP_GetFunctionAddress(const char *symbol) {
    // The linker form puts an underscore before the C name.
    if (symbol == nullptr || symbol[0] != '_' || symbol[1] == '\0') return nullptr;
    return PlatProcess_FindSymbol(symbol + 1);
}

int MOP_Sudo(const char *tool, const char *const *args) {
    (void)args;
    Dbg1("[Failed] MOP_Sudo: running '%s' with administrator rights is not available.\n",
         tool != nullptr ? tool : "(null)");
    return 0;
}

int AXU_GetTextOfFocusedElement(unsigned short *buffer, int nMaxUnits, int *nUnits) {
    (void)buffer;
    (void)nMaxUnits;
    if (nUnits != nullptr) *nUnits = 0;
    return 0;
}
