// The standard folders, from the test root, the XDG variables and the
// account.
#include "platform/PlatFolders.h"

#include <dirent.h>
#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/PlatFile.h"
#include "platform/PlatKeyFile.h"

// An environment variable's value when it is an absolute path, else "".
static std::string absoluteEnv(const char *name) {
    const char *value = getenv(name);
    // An unset, empty or relative value gives the same "", so callers only test empty() before
    // falling back to the next source.
    if (value == nullptr || value[0] != '/') return "";
    return value;
}

// path without final slashes ("/" stays "/").
static std::string trimSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// A usable HOME wins; the account's entry is read only when HOME is unset, empty or relative.
// Final slashes go here, so "/home/ann/" becomes "/home/ann" and callers can append "/.config"
// directly.
static std::string homeFolder() {
    std::string home = absoluteEnv("HOME");
    if (!home.empty()) return trimSlashes(home);
    struct passwd entry;
    struct passwd *found = nullptr;
    // The strings of entry, pw_dir among them, lie in this buffer, so the path must be copied into
    // a std::string before the function returns.
    char buffer[4096];
    // getpwuid_r also returns 0 when the account has no entry and then leaves found null, so both
    // have to be tested.
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return trimSlashes(found->pw_dir);
    }
    return "";
}

// Used for the config folder itself and for finding "user-dirs.dirs", so both follow the same
// rule. An unknown home gives "" instead of "/.config" at the root of the disk.
static std::string configFolder(const std::string &home) {
    std::string config = absoluteEnv("XDG_CONFIG_HOME");
    if (!config.empty()) return config;
    return home.empty() ? "" : home + "/.config";
}

// The folder under key in the parsed entries of a "user-dirs.dirs" file
// (see PlatFolders_UserDirFromText); "" when missing or malformed.
static std::string userDirValue(const PlatKeyFileEntries &entries, const char *key,
                                const std::string &home) {
    auto it = entries.find(key);
    if (it == entries.end()) return "";
    const std::string &value = it->second;
    // The size test comes first because a lone quote is both front and back, and size() - 2 would
    // then wrap around.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') return "";
    std::string path = value.substr(1, value.size() - 2);
    // "$HOME" counts only as a whole first component: with home "/home/ann", "$HOME/Docs" becomes
    // "/home/ann/Docs", while "$HOMES/Docs" stays as it is and is refused below for not starting
    // with "/".
    if (path.compare(0, 5, "$HOME") == 0 && (path.size() == 5 || path[5] == '/')) {
        path = home + path.substr(5);
    }
    // A value of the home folder itself means "no such folder".
    if (path.empty() || path[0] != '/' || trimSlashes(path) == trimSlashes(home)) return "";
    return path;
}

// The documents folder named in the user's "user-dirs.dirs" file; "" when
// the file or the line is missing or malformed.
static std::string userDirsDocuments(const std::string &home) {
    std::string config = configFolder(home);
    if (config.empty()) return "";
    PlatKeyFileEntries entries;
    if (PlatKeyFile_Read((config + "/user-dirs.dirs").c_str(), &entries, nullptr) != 0) return "";
    return userDirValue(entries, "XDG_DOCUMENTS_DIR", home);
}

std::string PlatFolders_UserDirFromText(const std::string &text, const char *key,
                                        const std::string &home) {
    if (key == nullptr) return "";
    PlatKeyFileEntries entries;
    PlatKeyFile_Parse(text.data(), text.size(), &entries);
    return userDirValue(entries, key, home);
}

static std::string programFolder() {
    char path[4096];
    // readlink writes no terminator, so one byte is held back for the one stored at path[n].
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "";
    path[n] = '\0';
    char *slash = strrchr(path, '/');
    if (slash == nullptr) return "";
    *slash = '\0';
    return path;
}

// The folder above the program's folder ("bin"), so the paths made from it
// hold no "..": <prefix> of the header's table.
static std::string installPrefix() {
    // Cuts the last component: "/opt/suite/bin" gives "/opt/suite". An unknown program folder is
    // "", holds no slash and so gives "" too.
    std::string program = programFolder();
    size_t slash = program.rfind('/');
    if (slash == std::string::npos) return "";
    return program.substr(0, slash);
}

// The order of the tests is the order of precedence: the program's folder depends on no variable,
// TAVIX_RESOURCES beats TAVIX_ROOT, and the root beats all the rest. The result may still end in
// slashes, which PlatFolders_Get trims; "" means the folder cannot be determined.
static std::string folderPath(PlatFolder folder) {
    if (folder == kPlatFolderPrograms) return programFolder();
    if (folder == kPlatFolderResources) {
        std::string resources = absoluteEnv("TAVIX_RESOURCES");
        if (!resources.empty()) return resources;
    }
    std::string root = absoluteEnv("TAVIX_ROOT");
    if (!root.empty()) {
        root = trimSlashes(root);
        // With the root cleared, the names below are appended as "/home", not "//home".
        if (root == "/") root.clear();
        switch (folder) {
            case kPlatFolderHome:
                return root + "/home";
            case kPlatFolderDocuments:
                return root + "/home/Documents";
            case kPlatFolderConfig:
                return root + "/config";
            case kPlatFolderData:
                return root + "/data";
            case kPlatFolderMachineData:
                return root + "/shared";
            case kPlatFolderMachineConfig:
                return root + "/etc";
            case kPlatFolderResources:
                return root + "/resources";
            case kPlatFolderPrograms:
                break;
        }
        // Returning here keeps a set root from ever falling through to the user's real folders.
        return "";
    }
    std::string home = homeFolder();
    switch (folder) {
        case kPlatFolderHome:
            return home;
        case kPlatFolderDocuments: {
            std::string documents = userDirsDocuments(home);
            if (!documents.empty()) return documents;
            return home.empty() ? "" : home + "/Documents";
        }
        case kPlatFolderConfig:
            return configFolder(home);
        case kPlatFolderData: {
            std::string data = absoluteEnv("XDG_DATA_HOME");
            if (!data.empty()) return data;
            return home.empty() ? "" : home + "/.local/share";
        }
        case kPlatFolderMachineData: {
            std::string prefix = installPrefix();
            return prefix.empty() ? "" : prefix + "/share";
        }
        case kPlatFolderMachineConfig:
            return "/etc";
        case kPlatFolderResources: {
            std::string prefix = installPrefix();
            return prefix.empty() ? "" : prefix + "/share/tavix";
        }
        case kPlatFolderPrograms:
            return programFolder();
    }
    return "";
}

int PlatFolders_Get(PlatFolder folder, char *out, size_t nOutBytes) {
    // The cast turns a negative value into a huge one, so a single comparison covers both ends. It
    // relies on kPlatFolderPrograms staying the last enumerator.
    if (out == nullptr || (unsigned)folder > (unsigned)kPlatFolderPrograms) {
        errno = EINVAL;
        return -1;
    }
    std::string path = trimSlashes(folderPath(folder));
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // An equal size fails as well, because the terminator needs a byte: a path of 9 characters
    // needs nOutBytes of 10.
    if (path.size() >= nOutBytes) {
        errno = ERANGE;
        return -1;
    }
    memcpy(out, path.c_str(), path.size() + 1);
    return 0;
}

// Only builds the path; whether the file exists is left to the caller.
std::string PlatFolders_ResourceFile(const char *name) {
    char folder[4096];
    if (name == nullptr || PlatFolders_Get(kPlatFolderResources, folder, sizeof folder) != 0)
        return std::string();
    return std::string(folder) + "/" + name;
}

int PlatFolders_Current(char *out, size_t nOutBytes) {
    // A null buffer must not reach getcwd, which in glibc would allocate one itself and report
    // success.
    if (out == nullptr || nOutBytes == 0) {
        errno = EINVAL;
        return -1;
    }
    return getcwd(out, nOutBytes) != nullptr ? 0 : -1;
}

static bool isFolder(const std::string &path) {
    return PlatFile_Kind(path.c_str()) == kPlatFileFolder;
}

int PlatFolders_Make(const char *path, unsigned mode) {
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return -1;
    }
    const std::string full(path);
    if (isFolder(full)) return 0;
    // Each prefix that ends before a "/" (and the whole path) in turn; one
    // made meanwhile by someone else counts as made.
    size_t end = 0;
    for (;;) {
        // Searching from end + 1 steps over the leading "/": "/a/b" yields "/a", then "/a/b". On
        // the last round find returns npos, substr takes the whole path, and the loop returns
        // before npos + 1 could wrap to 0.
        end = full.find('/', end + 1);
        const std::string part = full.substr(0, end);
        // A part ending in "/" comes from a doubled or final slash, as "/a/" does in "/a//b", and
        // names a folder already handled. Folders made before a later failure stay in place.
        if (!part.empty() && part.back() != '/' && !isFolder(part)) {
            if (mkdir(part.c_str(), (mode_t)mode) != 0 && !(errno == EEXIST && isFolder(part))) {
                if (errno == EEXIST) errno = ENOTDIR;
                return -1;
            }
        }
        if (end == std::string::npos) return 0;
    }
}

int PlatFolders_ListFiles(const char *folder, std::vector<std::string> *names) {
    if (folder == nullptr || folder[0] == '\0' || names == nullptr) {
        errno = EINVAL;
        return -1;
    }
    DIR *dir = opendir(folder);
    if (dir == nullptr) return -1;
    const std::string prefix = std::string(folder) + "/";
    std::vector<std::string> found;
    // readdir returns null both at the end and on an error; only errno tells them apart, so it
    // must be 0 before each call.
    errno = 0;
    while (const struct dirent *entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        struct stat st;
        // stat follows links, so a link to a regular file is listed; an entry that cannot be
        // looked at is skipped without failing the listing.
        if (stat((prefix + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
            found.push_back(entry->d_name);
        // A failed stat leaves errno set, which would otherwise pass for a read error when the
        // listing ends.
        errno = 0;
    }
    // Saved before closedir, which may change errno.
    const int readError = errno;
    closedir(dir);
    if (readError != 0) {
        errno = readError;
        return -1;
    }
    // The order is by byte, so "B" sorts before "a". The names are gathered in found and handed
    // over only after a complete read, so a failure leaves *names as it was.
    std::sort(found.begin(), found.end());
    *names = std::move(found);
    return 0;
}
