// Fuzz target: arbitrary bytes as another user's "user-dirs.dirs" file, read
// for one of its folders the way a program running as root reads it.
// - The answer is empty, or an absolute path that is not the home folder
//   itself.
// - It comes from the key's own line alone: the quoted value with a leading
//   "$HOME" replaced by the home folder; a line for another key, or any
//   other line, never changes it.
// The first byte picks the key and the home folder; the rest is the file.
// Nothing may crash, leak or read out of bounds; broken invariants abort.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "platform/PlatFolders.h"
#include "platform/PlatKeyFile.h"

static std::string trimSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const char *const kKeys[] = {"XDG_DESKTOP_DIR", "XDG_DOCUMENTS_DIR", "XDG_DOWNLOAD_DIR",
                                        "XDG_MUSIC_DIR"};
    static const char *const kHomes[] = {"/home/user", "/home/user/", "/", "", "relative"};
    if (size == 0 || size > (64u << 10)) return 0;
    const char *key = kKeys[data[0] % 4];
    const std::string home = kHomes[(data[0] >> 2) % 5];
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);

    const std::string path = PlatFolders_UserDirFromText(text, key, home);
    if (!path.empty()) {
        FuzzCheck(path[0] == '/');
        FuzzCheck(trimSlashes(path) != trimSlashes(home));
    }

    // The same answer from the key's value alone.
    PlatKeyFileEntries entries;
    PlatKeyFile_Parse(text.data(), text.size(), &entries);
    auto it = entries.find(key);
    if (it == entries.end()) {
        FuzzCheck(path.empty());
        return 0;
    }
    const std::string line =
        std::string(key) + " = " + PlatKeyFile_Format({{"v", it->second}}).substr(4);
    FuzzCheck(PlatFolders_UserDirFromText(line, key, home) == path);
    // Lines for other keys and damaged lines around it change nothing.
    const std::string noisy =
        "XDG_OTHER_DIR=\"/etc\"\nno equals sign\n" + line + "\n# XDG_DESKTOP_DIR=\"/root\"\n";
    FuzzCheck(PlatFolders_UserDirFromText(noisy, key, home) == path);

    const std::string &value = it->second;
    if (!path.empty()) {
        // The quoted text, or the home folder and what follows "$HOME".
        FuzzCheck(value.size() >= 2 && value.front() == '"' && value.back() == '"');
        const std::string inner = value.substr(1, value.size() - 2);
        if (inner.compare(0, 5, "$HOME") == 0 && (inner.size() == 5 || inner[5] == '/'))
            FuzzCheck(path == home + inner.substr(5));
        else
            FuzzCheck(path == inner);
    }
    return 0;
}
