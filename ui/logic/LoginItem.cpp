// The autostart entry of "open at login".
#include "ui/logic/LoginItem.h"

#include <errno.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <cstring>

#include "MapCommon/Dbg.h"
#include "platform/PlatFile.h"
#include "platform/PlatFolders.h"

namespace {

// Turns "open at login" on and off through a desktop entry in the autostart folder under the
// user's config folder. Adding writes the program's path into the Exec line in escaped form, and
// the query reads the file back, undoes the escapes and compares the path with the program asked
// about. The writer and the reader must therefore stay exact inverses. No state is held in memory:
// the file alone decides the answer, and removing it turns the autostart off.
const char *const kEntryName = "tavix.desktop";
const char *const kGroup = "[Desktop Entry]";
// Longest entry file read back; ours is far smaller.
const size_t kMaxEntryBytes = 64 * 1024;

// False when there is no config folder; the callers then report failure, or "not enabled", without
// touching a file.
bool autostartFolder(std::string *folder) {
    char config[kPlatFileMaxPathBytes];
    if (PlatFolders_Get(kPlatFolderConfig, config, sizeof config) != 0) return false;
    *folder = std::string(config) + "/autostart";
    return true;
}

// mkdir -p for the autostart folder (its parent is the config folder).
bool makeFolder(const std::string &folder) {
    // Starts at 1 so that the leading slash of an absolute path never yields an empty prefix.
    // "/home/u/.config" is made as "/home", "/home/u" and "/home/u/.config", and a folder that
    // exists already counts as made.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

std::string lower(std::string text) {
    // Changes ASCII letters only; the bytes of other UTF-8 characters stay as they are.
    for (char &c : text) c = (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
    return text;
}

// Undoes the file's escapes of a string value (\s \n \t \r \\).
std::string unescapeValue(const std::string &value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept. Before any other
        // character the backslash is dropped, which is how a doubled one becomes single.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char c = value[++i];
        out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

// The values of the entry's main group; false when the file cannot be read.
bool readEntry(const std::string &path, std::string *exec, std::string *hidden,
               std::string *enabled) {
    PlatFile *file = PlatFile_Open(path.c_str(), "rb");
    if (file == nullptr) return false;
    std::string text(kMaxEntryBytes, '\0');
    // Cut to the bytes actually read, so the padding zeros are not parsed. Anything beyond the
    // limit is ignored.
    text.resize(PlatFile_Read(file, &text[0], kMaxEntryBytes));
    // Asked before the close, which ends the use of the handle.
    const bool failed = PlatFile_Error(file) != 0;
    PlatFile_Close(&file);
    if (failed) return false;
    bool inGroup = false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Any other group header switches the flag off again, so an Exec line in a later group
            // cannot replace the main one.
            inGroup = line == kGroup;
            continue;
        }
        if (!inGroup) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        size_t from = eq + 1;
        while (from < line.size() && line[from] == ' ') ++from;
        const std::string value = unescapeValue(line.substr(from));
        // A key that is absent leaves its output untouched, and a repeated key overrides the
        // earlier value.
        if (key == "Exec") *exec = value;
        if (key == "Hidden") *hidden = value;
        if (key == "X-GNOME-Autostart-enabled") *enabled = value;
    }
    return true;
}

}  // namespace

bool LoginItem_EntryPath(std::string *path) {
    std::string folder;
    if (!autostartFolder(&folder)) return false;
    *path = folder + "/" + kEntryName;
    return true;
}

// Escapes in two layers: first the quoting of the Exec argument, then the file's own doubling of
// backslashes. The path /a$b becomes "/a\$b" with its quotes, and is stored as "/a\\$b".
std::string LoginItem_ExecValue(const std::string &program) {
    static const char kReserved[] = " \t\n\"'\\><~|&;$*?#()`";
    bool quote = false;
    for (char c : program)
        if (c != 0 && strchr(kReserved, c) != nullptr) quote = true;
    std::string arg;
    for (char c : program) {
        if (c == '%') {
            // A single percent sign would start a field code in an Exec line.
            arg += "%%";
        } else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
            arg += '\\';
            arg += c;
        } else {
            arg += c;
        }
    }
    if (quote) arg = "\"" + arg + "\"";
    // The file's own escaping of backslashes in string values.
    std::string value;
    for (char c : arg) value += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return value;
}

// Expects a value whose file escapes readEntry has already undone, so only the argument quoting is
// left. Arguments after the program are dropped: "/a\$b" -x gives /a$b.
std::string LoginItem_ProgramOfExec(const std::string &exec) {
    std::string program;
    size_t i = 0;
    if (!exec.empty() && exec[0] == '"') {
        for (i = 1; i < exec.size(); ++i) {
            const char c = exec[i];
            if (c == '"') break;
            if (c == '\\' && i + 1 < exec.size()) {
                program += exec[++i];
                continue;
            }
            program += c;
        }
        if (i >= exec.size()) return std::string();  // no closing quote
    } else {
        for (; i < exec.size() && exec[i] != ' '; ++i) program += exec[i];
    }
    std::string out;
    for (size_t k = 0; k < program.size(); ++k) {
        out += program[k];
        // Skips the second sign of a pair, so "%%" gives one "%" and "%%%%" gives two.
        if (program[k] == '%' && k + 1 < program.size() && program[k + 1] == '%') ++k;
    }
    return out;
}

std::string LoginItem_CurrentProgram() {
    return QCoreApplication::applicationFilePath().toStdString();
}

int LoginItem_IsEnabled(const std::string &program) {
    std::string path, exec, hidden, enabled;
    if (!LoginItem_EntryPath(&path) || !readEntry(path, &exec, &hidden, &enabled)) return 0;
    // Missing keys are empty strings here and do not disable the entry; only an explicit true or
    // false does.
    if (lower(hidden) == "true" || lower(enabled) == "false") return 0;
    const std::string listed = LoginItem_ProgramOfExec(exec);
    // An entry that starts some other program counts as not enabled. The empty check keeps an
    // unreadable Exec value from matching an empty program.
    return !listed.empty() && lower(listed) == lower(program) ? 1 : 0;
}

int LoginItem_Add(const std::string &program) {
    std::string folder, path;
    if (program.empty() || !autostartFolder(&folder) || !makeFolder(folder)) return -1;
    path = folder + "/" + kEntryName;
    const std::string text = std::string(kGroup) + "\nType=Application\nName=Tavix\nExec=" +
                             LoginItem_ExecValue(program) + "\nX-GNOME-Autostart-enabled=true\n";
    char side[kPlatFileMaxPathBytes];
    // The text goes into a side file first, so a failed write leaves an existing entry whole.
    PlatFile *file = PlatFile_CreateSide(path.c_str(), 0644, side, sizeof side);
    if (file == nullptr) return -1;
    int rc = PlatFile_Write(file, text.data(), text.size()) == text.size() ? 0 : -1;
    // The data is synced before the rename, so that the final name does not come to stand for a
    // file whose contents never reached the disk.
    if (rc == 0 && PlatFile_Sync(file) != 0) rc = -1;
    // Closes after a failed write too, to free the handle, and a failing close also blocks the
    // rename.
    if (PlatFile_Close(&file) != 0) rc = -1;
    if (rc == 0 && PlatFile_Rename(side, path.c_str()) != 0) rc = -1;
    if (rc != 0) {
        PlatFile_Remove(side);
        Dbg1("LoginItem_Add > [Failed] The autostart entry could not be written.\n");
        return -1;
    }
    // Makes the rename itself durable. Its result is not checked, since the entry is already in
    // place.
    PlatFile_SyncFolder(folder.c_str());
    return 0;
}

int LoginItem_Remove() {
    std::string path;
    if (!LoginItem_EntryPath(&path)) return -1;
    // An entry that does not exist is the wanted outcome, so removing twice succeeds both times.
    if (PlatFile_Remove(path.c_str()) != 0 && errno != ENOENT) {
        Dbg1("LoginItem_Remove > [Failed] The autostart entry could not be removed.\n");
        return -1;
    }
    return 0;
}
