// Preferences: per-domain key files, read afresh and replaced atomically.
#include "platform/PlatPrefs.h"

#include <errno.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/PlatFile.h"
#include "platform/PlatFolders.h"
#include "platform/PlatKeyFile.h"

// Longest domain name, in bytes.
static const size_t kMaxDomainBytes = 100;
// Longest key, in bytes.
static const size_t kMaxKeyBytes = 1024;
// The subfolder of the config folders that holds the files.
static const char kSubfolder[] = "/tavix";

static bool validDomain(const char *domain) {
    if (domain == nullptr || domain[0] == '\0' || domain[0] == '.') return false;
    size_t n = strlen(domain);
    if (n > kMaxDomainBytes) return false;
    for (size_t i = 0; i < n; i++) {
        char c = domain[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '.' || c == '_' || c == '-';
        if (!ok) return false;
    }
    return true;
}

static bool validKey(const char *key) {
    return key != nullptr && key[0] != '\0' && strlen(key) <= kMaxKeyBytes;
}

// The file of domain under the given folder; -1 with errno on failure.
static int domainPath(PlatFolder folder, const char *domain, std::string *path) {
    if (!validDomain(domain)) {
        errno = EINVAL;
        return -1;
    }
    char base[kPlatFileMaxPathBytes];
    if (PlatFolders_Get(folder, base, sizeof base) != 0) return -1;
    *path = std::string(base) + kSubfolder + "/" + domain + ".conf";
    return 0;
}

int PlatPrefs_GetPath(const char *domain, std::string *path) {
    return domainPath(kPlatFolderConfig, domain, path);
}

static int readValue(PlatFolder folder, const char *domain, const char *key, std::string *value) {
    std::string path;
    if (value == nullptr || !validKey(key) || domainPath(folder, domain, &path) != 0) return 0;
    PlatKeyFileEntries entries;
    if (PlatKeyFile_Read(path.c_str(), &entries, nullptr) != 0) return 0;
    auto it = entries.find(key);
    if (it == entries.end()) return 0;
    *value = it->second;
    return 1;
}

int PlatPrefs_GetString(const char *domain, const char *key, std::string *value) {
    return readValue(kPlatFolderConfig, domain, key, value);
}

int PlatPrefs_GetMachineString(const char *domain, const char *key, std::string *value) {
    return readValue(kPlatFolderMachineConfig, domain, key, value);
}

int PlatPrefs_GetInt(const char *domain, const char *key, int *value) {
    std::string text;
    if (value == nullptr || !PlatPrefs_GetString(domain, key, &text)) return 0;
    // strtol reads digits the same in every locale; the programs stay in
    // the "C" locale anyway.
    const char *begin = text.c_str();
    char *end = nullptr;
    errno = 0;
    long n = strtol(begin, &end, 10);
    if (end == begin || *end != '\0' || errno == ERANGE || n < INT_MIN || n > INT_MAX) return 0;
    *value = (int)n;
    return 1;
}

// text equals word, ASCII letters in any case.
static bool equalsFolded(const std::string &text, const char *word) {
    size_t n = strlen(word);
    if (text.size() != n) return false;
    for (size_t i = 0; i < n; i++) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

int PlatPrefs_GetBool(const char *domain, const char *key, int *value) {
    std::string text;
    if (value == nullptr || !PlatPrefs_GetString(domain, key, &text)) return 0;
    if (equalsFolded(text, "true") || equalsFolded(text, "yes") || text == "1") {
        *value = 1;
        return 1;
    }
    if (equalsFolded(text, "false") || equalsFolded(text, "no") || text == "0") {
        *value = 0;
        return 1;
    }
    return 0;
}

// Writes text to a new side file of target and renames it over target.
// Call with the target's lock held. Returns 0, or -1 with errno set and no
// side file left behind.
static int replaceFile(const std::string &target, const std::string &text) {
    unsigned permissions = 0600;
    if (PlatFile_GetMode(target.c_str(), &permissions) != 0) {
        if (errno != ENOENT) return -1;
        permissions = 0600;
    }
    char sidePath[kPlatFileMaxPathBytes];
    PlatFile *side = PlatFile_CreateSide(target.c_str(), permissions, sidePath, sizeof sidePath);
    if (side == nullptr) return -1;
    int rc = 0;
    if (PlatFile_Write(side, text.data(), text.size()) != text.size() || PlatFile_Sync(side) != 0) {
        rc = -1;
    }
    int savedErrno = errno;
    if (PlatFile_Close(&side) != 0 && rc == 0) {
        rc = -1;
        savedErrno = errno;
    }
    if (rc == 0 && PlatFile_Rename(sidePath, target.c_str()) != 0) {
        rc = -1;
        savedErrno = errno;
    }
    if (rc != 0) {
        PlatFile_Remove(sidePath);
        errno = savedErrno;
        return -1;
    }
    // The complete new file is in place; a failed folder sync only means it
    // may not survive a power cut, which the next write repairs.
    std::string folder = target.substr(0, target.rfind('/'));
    PlatFile_SyncFolder(folder.empty() ? "/" : folder.c_str());
    return 0;
}

int PlatPrefs_SetString(const char *domain, const char *key, const char *value) {
    std::string path;
    if (!validKey(key)) {
        errno = EINVAL;
        return -1;
    }
    if (PlatPrefs_GetPath(domain, &path) != 0) return -1;
    if (PlatFolders_Make(path.substr(0, path.rfind('/')).c_str(), 0700) != 0) return -1;
    // A linked preference file stays a link: the file it points to is the
    // one replaced.
    char target[kPlatFileMaxPathBytes];
    if (PlatFile_Resolve(path.c_str(), target, sizeof target) != 0) return -1;
    PlatFileLock *lock = PlatFile_Lock(target);
    if (lock == nullptr) return -1;
    int rc = 0;
    int savedErrno = 0;
    PlatKeyFileEntries entries;
    if (PlatKeyFile_Read(target, &entries, nullptr) != 0 && errno != ENOENT) {
        // An unreadable file is kept rather than replaced by one that lost
        // its other keys.
        rc = -1;
        savedErrno = errno;
    }
    if (rc == 0) {
        bool changed;
        if (value == nullptr) {
            changed = entries.erase(key) > 0;
        } else {
            auto it = entries.find(key);
            changed = it == entries.end() || it->second != value;
            entries[key] = value;
        }
        // Side files of a killed write are only deleted under the lock.
        PlatFile_RemoveSides(target);
        if (changed && replaceFile(target, PlatKeyFile_Format(entries)) != 0) {
            rc = -1;
            savedErrno = errno;
        }
    }
    PlatFile_Unlock(&lock);
    if (rc != 0) errno = savedErrno;
    return rc;
}

int PlatPrefs_SetInt(const char *domain, const char *key, int value) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    return PlatPrefs_SetString(domain, key, text);
}

int PlatPrefs_SetBool(const char *domain, const char *key, int value) {
    return PlatPrefs_SetString(domain, key, value ? "true" : "false");
}
