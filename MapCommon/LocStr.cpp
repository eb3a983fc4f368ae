// Localized texts: language choice from the locale variables and string
// tables loaded on first use and kept until reset.
#include "MapCommon/LocStr.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MapCommon/Dbg.h"
#include "platform/PlatFile.h"
#include "platform/PlatFolders.h"
#include "platform/PlatKeyFile.h"

// The language used when no other matches; its tables are the fallback.
static const char kFallbackLanguage[] = "en";
// The suffix of the language folders and of the table files.
static const char kLanguageSuffix[] = ".lproj";
static const char kTableSuffix[] = ".strings";
// Longest table or language name, in bytes.
static const size_t kMaxNameBytes = 64;

// A loaded table; null entries when the file is missing.
typedef std::unique_ptr<PlatKeyFileEntries> Table;

// Module state.
static struct {
    std::mutex mu;                        // guards the fields below
    bool chosen = false;                  // language and folder are set
    std::string language;                 // the chosen language
    std::string resources;                // the resources folder, "" when unknown
    std::map<std::string, Table> tables;  // "<language>/<table>" -> table
} gLoc;

// A table or language name: letters, digits, ".", "_", "-", not leading ".".
static bool validName(const char *name) {
    if (name == nullptr || name[0] == '\0' || name[0] == '.') return false;
    size_t n = strlen(name);
    if (n > kMaxNameBytes) return false;
    for (size_t i = 0; i < n; i++) {
        char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '.' || c == '_' || c == '-')) {
            return false;
        }
    }
    return true;
}

static bool isFolder(const std::string &path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The candidates of one locale value, best first: "de_AT.UTF-8@euro" gives
// "de_AT" and "de"; "C" and "POSIX" give English.
static void addCandidates(const std::string &value, std::vector<std::string> *out) {
    std::string name = value.substr(0, value.find_first_of(".@"));
    if (name.empty()) return;
    if (name == "C" || name == "POSIX") {
        out->push_back(kFallbackLanguage);
        return;
    }
    out->push_back(name);
    size_t underscore = name.find('_');
    if (underscore != std::string::npos && underscore > 0) {
        out->push_back(name.substr(0, underscore));
    }
}

// Sets gLoc.language and gLoc.resources; call with gLoc.mu held.
static void chooseLanguage() {
    if (gLoc.chosen) return;
    gLoc.chosen = true;
    char folder[kPlatFileMaxPathBytes];
    gLoc.resources =
        PlatFolders_Get(kPlatFolderResources, folder, sizeof folder) == 0 ? folder : "";
    std::vector<std::string> candidates;
    const char *list = getenv("LANGUAGE");
    if (list != nullptr) {
        std::string entries = list;
        size_t start = 0;
        while (start <= entries.size()) {
            size_t colon = entries.find(':', start);
            if (colon == std::string::npos) colon = entries.size();
            addCandidates(entries.substr(start, colon - start), &candidates);
            start = colon + 1;
        }
    }
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = getenv(variable);
        if (value != nullptr) addCandidates(value, &candidates);
    }
    gLoc.language = kFallbackLanguage;
    for (const std::string &candidate : candidates) {
        if (!validName(candidate.c_str())) continue;
        if (candidate == kFallbackLanguage ||
            isFolder(gLoc.resources + "/" + candidate + kLanguageSuffix)) {
            gLoc.language = candidate;
            break;
        }
    }
}

// The table of language, loaded on first use (null when it has no file);
// call with gLoc.mu held.
static const PlatKeyFileEntries *tableOf(const std::string &language, const char *table) {
    std::string id = language + "/" + table;
    auto it = gLoc.tables.find(id);
    if (it != gLoc.tables.end()) return it->second.get();
    Table loaded;
    if (!gLoc.resources.empty()) {
        std::string path =
            gLoc.resources + "/" + language + kLanguageSuffix + "/" + table + kTableSuffix;
        loaded.reset(new PlatKeyFileEntries);
        int nDamaged = 0;
        if (PlatKeyFile_Read(path.c_str(), loaded.get(), &nDamaged) != 0) {
            loaded.reset();
        } else if (nDamaged > 0) {
            Dbg1("[Failed] LocStr_Get: %d damaged lines skipped in '%s'.\n", nDamaged,
                 path.c_str());
        }
    }
    const PlatKeyFileEntries *result = loaded.get();
    gLoc.tables[id] = std::move(loaded);
    return result;
}

const char *LocStr_Get(const char *table, const char *key, const char *defaultText) {
    if (key == nullptr) return nullptr;
    const char *fallback = defaultText != nullptr ? defaultText : key;
    if (!validName(table)) return fallback;
    std::lock_guard<std::mutex> lk(gLoc.mu);
    chooseLanguage();
    for (const std::string &language : {gLoc.language, std::string(kFallbackLanguage)}) {
        const PlatKeyFileEntries *entries = tableOf(language, table);
        if (entries == nullptr) continue;
        auto it = entries->find(key);
        // Map nodes stay where they are until reset, so the text may be
        // handed out.
        if (it != entries->end()) return it->second.c_str();
    }
    return fallback;
}

int LocStr_HasTable(const char *table) {
    if (!validName(table)) return 0;
    std::lock_guard<std::mutex> lk(gLoc.mu);
    chooseLanguage();
    return tableOf(gLoc.language, table) != nullptr || tableOf(kFallbackLanguage, table) != nullptr;
}

const char *LocStr_GetLanguage() {
    std::lock_guard<std::mutex> lk(gLoc.mu);
    chooseLanguage();
    return gLoc.language.c_str();
}

void LocStr_Reset() {
    std::lock_guard<std::mutex> lk(gLoc.mu);
    gLoc.tables.clear();
    gLoc.chosen = false;
    gLoc.language.clear();
    gLoc.resources.clear();
}
