// Fuzz target: arbitrary bytes as a key file, read the ways the suite reads
// key files: parsed alone, as a preference domain's user and machine file,
// as a string table, and as the Dock-entry and fix-up arrays.
// - A parse may skip damaged lines but never more than the text has lines;
//   no entry has an empty key. Formatting the entries and parsing the text
//   again gives the same entries and no damaged line.
// - The preference readers answer exactly what the parse holds for a key
//   (user and machine file alike); setting a key keeps every other entry.
// - A string table answers the parsed text of a key, else the default.
// - The array readers stay within their count; appending an element adds
//   one, removing it gives the count back, and both survive a round trip
//   through the text.
// The first byte picks a key to look at and the array's name; the rest is
// the file. Nothing may crash, leak or read out of bounds; broken
// invariants abort.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "MapCommon/LocStr.h"
#include "dockicons/DockList.h"
#include "fuzz/FuzzSupport.h"
#include "platform/PlatKeyFile.h"
#include "platform/PlatPrefs.h"

static const char kDomain[] = "Fuzz";

// The scratch root every folder of the suite is found under, made once.
static std::string setUpRoot() {
    static std::string root;
    if (!root.empty()) return root;
    root = FuzzScratchFolder();
    for (const char *sub :
         {"/config", "/config/tavix", "/etc", "/etc/tavix", "/resources", "/resources/en.lproj"}) {
        mkdir((root + sub).c_str(), 0700);
    }
    setenv("TAVIX_ROOT", root.c_str(), 1);
    unsetenv("TAVIX_RESOURCES");
    unsetenv("LANGUAGE");
    setenv("LC_ALL", "C", 1);
    return root;
}

static size_t lineCount(const std::string &text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n + (!text.empty() && text.back() != '\n');
}

// The keys to look at: a few of the parsed ones, and one the file lacks.
static std::vector<std::string> probeKeys(const PlatKeyFileEntries &entries, uint8_t choice) {
    std::vector<std::string> keys;
    size_t i = 0;
    for (const auto &entry : entries) {
        if (i++ % (1 + choice % 4) == 0) keys.push_back(entry.first);
        if (keys.size() >= 6) break;
    }
    keys.push_back("fuzz.absent");
    return keys;
}

static void checkRoundTrip(const PlatKeyFileEntries &entries) {
    const std::string text = PlatKeyFile_Format(entries);
    PlatKeyFileEntries back;
    FuzzCheck(PlatKeyFile_Parse(text.data(), text.size(), &back) == 0);
    FuzzCheck(back == entries);
    FuzzCheck(PlatKeyFile_Format(back) == text);
}

static void checkPrefs(const std::string &root, const std::string &file,
                       const PlatKeyFileEntries &entries, const std::vector<std::string> &keys) {
    FuzzWriteFile(root + "/config/tavix/" + kDomain + ".conf", file);
    FuzzWriteFile(root + "/etc/tavix/" + kDomain + ".conf", file);
    for (const std::string &key : keys) {
        auto it = entries.find(key);
        // Keys longer than the store takes are never looked up.
        const bool usable =
            !key.empty() && key.size() <= 1024 && key.find('\0') == std::string::npos;
        std::string user, machine;
        int hasUser = PlatPrefs_GetString(kDomain, key.c_str(), &user);
        int hasMachine = PlatPrefs_GetMachineString(kDomain, key.c_str(), &machine);
        if (!usable) continue;
        FuzzCheck(hasUser == (it != entries.end()) && hasMachine == hasUser);
        if (hasUser) FuzzCheck(user == it->second && machine == it->second);
        int number = 0, flag = 0;
        if (PlatPrefs_GetInt(kDomain, key.c_str(), &number)) FuzzCheck(hasUser);
        if (PlatPrefs_GetBool(kDomain, key.c_str(), &flag))
            FuzzCheck(hasUser && (flag == 0 || flag == 1));
    }
    // A write keeps what the file held (its damaged lines aside).
    if (PlatPrefs_SetString(kDomain, "fuzz.written", "value") != 0) return;
    PlatKeyFileEntries expected = entries;
    expected["fuzz.written"] = "value";
    PlatKeyFileEntries after;
    int nDamaged = -1;
    FuzzCheck(PlatKeyFile_Read((root + "/config/tavix/" + kDomain + ".conf").c_str(), &after,
                               &nDamaged) == 0);
    FuzzCheck(nDamaged == 0 && after == expected);
}

static void checkStrings(const std::string &root, const std::string &file,
                         const PlatKeyFileEntries &entries, const std::vector<std::string> &keys) {
    FuzzWriteFile(root + "/resources/en.lproj/Fuzz.strings", file);
    LocStr_Reset();
    for (const std::string &key : keys) {
        if (key.find('\0') != std::string::npos) continue;
        auto it = entries.find(key);
        const char *text = LocStr_Get("Fuzz", key.c_str(), "(default)");
        FuzzCheck(text != nullptr);
        FuzzCheck(std::string(text) == (it != entries.end() ? it->second : "(default)"));
    }
    LocStr_Reset();
}

static void checkArray(const PlatKeyFileEntries &entries, const std::string &array) {
    PlatKeyFileEntries list = entries;
    int count = DockList_Count(list, array);
    FuzzCheck(count >= -1 && count <= kDockListMaxCount);
    for (int i = 0; i < count && i < 50; ++i) {
        std::string path;
        if (DockList_Get(list, array, i, "tile-data/file-data/_CFURLString", &path))
            DockList_ContainsNoCase(path, "/opt/Fuzz.app");
    }

    PlatKeyFileEntries element;
    element["tile-data/file-data/_CFURLString"] = "/opt/Fuzz.app";
    element["tile-data/file-data/_CFURLStringType"] = "0";
    int index = DockList_Append(&list, array, element);
    const int grown = count < 0 ? 1 : count + 1;
    FuzzCheck(index == grown - 1 && DockList_Count(list, array) == grown);
    std::string value;
    FuzzCheck(DockList_Get(list, array, index, "tile-data/file-data/_CFURLString", &value) &&
              value == "/opt/Fuzz.app");
    checkRoundTrip(list);
    FuzzCheck(DockList_RemoveAt(&list, array, index) == 1);
    FuzzCheck(DockList_Count(list, array) == grown - 1);
    FuzzCheck(DockList_RemoveAt(&list, array, grown) == 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size == 0 || size > (64u << 10)) return 0;
    const uint8_t choice = data[0];
    const std::string file(reinterpret_cast<const char *>(data + 1), size - 1);
    const std::string root = setUpRoot();

    PlatKeyFileEntries entries;
    int nDamaged = PlatKeyFile_Parse(file.data(), file.size(), &entries);
    FuzzCheck(nDamaged >= 0 && (size_t)nDamaged <= lineCount(file));
    FuzzCheck(entries.size() + nDamaged <= lineCount(file));
    for (const auto &entry : entries) FuzzCheck(!entry.first.empty());
    checkRoundTrip(entries);

    const std::vector<std::string> keys = probeKeys(entries, choice);
    checkPrefs(root, file, entries, keys);
    checkStrings(root, file, entries, keys);
    checkArray(entries, (choice & 0x80) ? "persistent-apps" : "fixups");
    return 0;
}
