// Platform agent services: paths, the legacy folder move, toolbar wrappers
// and position, the link pause and the tick.
#include "controller/agent/PFAGTServices.h"

#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "MapCommon/Dbg.h"
#include "MapCommon/MOP.h"
#include "MapCommon/UCS2.h"
#include "MapCommon/UCS2Path.h"
#include "platform/PlatFolders.h"
#include "platform/PlatPrefs.h"
#include "platform/RunLoop.h"
#include "platform/desktop/PlatKeys.h"
#include "store/TVXDictManFile.h"

namespace {

// Longest path, in units, of the vocabulary folder asked for internally.
const int kFolderUnits = 256;
// The lock file's buffer.
const int kKxrPathBytes = 128;
// Longest vocabulary name shown in the toolbar's title.
const int kTitleNameUnits = 67;

struct {
    PFAGTToolbarLink toolbar;     // the user interface's toolbar functions
    bool hasToolbar;              // toolbar is installed
    PFAGTListenLink listen;       // the input-method link's switches
    bool hasListen;               // listen is installed
    char kxrPath[kKxrPathBytes];  // the last lock-file path handed out
    PlatKeys *keys;               // the keyboard state's connection, made on first use
} s_state;

// ---- text helpers --------------------------------------------------------

std::string toUtf8(const unsigned short *text) {
    if (text == nullptr) return std::string();
    std::string out(UCS2_StrLen(text) * 4 + 1, '\0');
    const int nBytes = UCS2_UTF16ToUTF8(text, &out[0]);
    out.resize(nBytes > 0 ? (size_t)nBytes : 0);
    return out;
}

std::u16string toUtf16(const std::string &text) {
    std::vector<unsigned short> units(text.size() + 1);
    const int nUnits = UCS2_UTF8ToUTF16(text.c_str(), units.data());
    return std::u16string(units.begin(), units.begin() + std::max(nUnits, 0));
}

// Copies text with its terminator into buffer when it fits in capacity
// units. 1, or 0.
int copyOut(const std::u16string &text, unsigned short *buffer, int capacity) {
    if ((long)text.size() + 1 > capacity) return 0;
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = 0;
    return 1;
}

// The UTF-8 path widened unit by unit (each byte one unit), as the home and
// documents paths of the 8-bit folder functions are given; 0 when its byte
// length is not below capacity.
int widenOut(const char *path, unsigned short *buffer, int capacity) {
    if (path == nullptr) return 0;
    const size_t nBytes = strlen(path);
    if ((long)nBytes >= capacity) return 0;
    for (size_t i = 0; i <= nBytes; ++i) buffer[i] = (unsigned char)path[i];
    return 1;
}

// ---- file helpers --------------------------------------------------------

bool exists(const std::string &path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool isFolder(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string joinPath(const std::string &folder, const std::string &name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// The entries of folder (without "." and ".."), sorted so that merges run
// in a repeatable order. False when the folder cannot be read.
bool listFolder(const std::string &folder, std::vector<std::string> *names) {
    DIR *dir = opendir(folder.c_str());
    if (dir == nullptr) return false;
    while (struct dirent *entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names->push_back(name);
    }
    closedir(dir);
    std::sort(names->begin(), names->end());
    return true;
}

// Splits name at its extension's dot: "a.b.vxv" -> "a.b", "vxv"; a name
// without a dot (or starting with its only dot) has no extension.
void splitExtension(const std::string &name, std::string *base, std::string *extension) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        *base = name;
        extension->clear();
    } else {
        *base = name.substr(0, dot);
        *extension = name.substr(dot + 1);
    }
}

bool sameIgnoringCase(const std::string &a, const char *b) { return strcasecmp(a.c_str(), b) == 0; }

// Moves one entry, logging the result as a file move. True on success.
bool moveFile(const std::string &from, const std::string &to) {
    if (rename(from.c_str(), to.c_str()) == 0) {
        Dbg1("PFAGT_MoveVocabFolder: File '%s' has been moved to '%s'.\n", from.c_str(),
             to.c_str());
        return true;
    }
    Dbg1("[Failed] PFAGT_MoveVocabFolder: Could not move file from '%s' to '%s'.\n", from.c_str(),
         to.c_str());
    return false;
}

// Removes folder and everything left in it. True on success.
bool removeTree(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) {
        std::vector<std::string> names;
        if (!listFolder(path, &names)) return false;
        for (const std::string &name : names) {
            if (!removeTree(joinPath(path, name))) return false;
        }
        return rmdir(path.c_str()) == 0;
    }
    return unlink(path.c_str()) == 0;
}

const char *const kVocabSetExtensions[] = {"vxv", "vxb", "bgt", "bga"};

// The move of a whole folder to a destination that does not exist; the
// most-recently-used record follows it.
void moveWholeFolder(const std::string &source, const std::string &destination) {
    if (rename(source.c_str(), destination.c_str()) != 0) {
        Dbg1("[Failed] PFAGT_MoveVocabFolder: Could not move folder '%s' to '%s'.\n",
             source.c_str(), destination.c_str());
        return;
    }
    Dbg1("PFAGT_MoveVocabFolder: Folder '%s' has been moved to '%s'.\n", source.c_str(),
         destination.c_str());
    if (!isFolder(destination)) return;

    // The current record's location, to be put back after the rewrite.
    std::u16string previousRecord;
    if (const unsigned short *record = TVXDictMan_GetMruPathName()) {
        previousRecord.assign(record, record + UCS2_StrLen(record));
    }
    const std::u16string destination16 = toUtf16(destination);
    if (TVXDictMan_SetMruPath((const unsigned short *)destination16.c_str())) {
        const unsigned short *recent = TVXDictMan_GetRecentlyOpenedVocabPathName();
        if (recent != nullptr && recent[0] != 0) {
            std::vector<unsigned short> before(recent, recent + UCS2_StrLen(recent) + 1);
            const unsigned short *name = UCS2_FindLastPathComponent(before.data());
            std::vector<unsigned short> after(destination16.begin(), destination16.end());
            after.resize(destination16.size() + UCS2_StrLen(name) + 3, 0);
            UCS2_AppendPathComponent(after.data(), name);
            if (TVXDictMan_WriteRecentlyOpenedVocabPathName(after.data())) {
                Dbg1(
                    "PFAGT_MoveVocabFolder:  Most recently opened vocabularypath name has been "
                    "changed from '%lS' to '%lS'.\n",
                    before.data(), after.data());
            }
        }
    }
    if (!previousRecord.empty()) {
        std::vector<unsigned short> folder(previousRecord.begin(), previousRecord.end());
        folder.push_back(0);
        UCS2_RemoveLastPathComponent(folder.data());
        TVXDictMan_SetMruPath(folder.data());
    }
}

// The first pass of a merge: every vocabulary set of the source under a
// base name free for all four of its files. False after a failed move.
bool mergeVocabularySets(const std::string &source, const std::string &destination) {
    std::vector<std::string> names;
    if (!listFolder(source, &names)) return true;
    for (const std::string &name : names) {
        std::string base, extension;
        splitExtension(name, &base, &extension);
        if (!sameIgnoringCase(extension, "vxv")) continue;
        std::string target = base;
        for (int counter = 1;; ++counter) {
            bool taken = false;
            for (const char *ext : kVocabSetExtensions)
                taken = taken || exists(joinPath(destination, target + "." + ext));
            if (!taken) break;
            target = base + "_" + std::to_string(counter);
        }
        // The vocabulary keeps the extension as it is written; its siblings
        // are looked for with the lower-case ones.
        const std::string sources[] = {name, base + ".vxb", base + ".bgt", base + ".bga"};
        for (int i = 0; i < 4; ++i) {
            const std::string from = joinPath(source, sources[i]);
            if (!exists(from)) continue;
            const std::string to =
                joinPath(destination, target + "." + (i == 0 ? extension : kVocabSetExtensions[i]));
            if (!moveFile(from, to)) return false;
        }
    }
    return true;
}

// The second pass: every other entry not beginning with "." under a free
// name. False after a failed move.
bool mergeOtherEntries(const std::string &source, const std::string &destination) {
    std::vector<std::string> names;
    if (!listFolder(source, &names)) return true;
    for (const std::string &name : names) {
        if (name[0] == '.') continue;
        std::string target = name;
        if (exists(joinPath(destination, target))) {
            std::string base, extension;
            splitExtension(name, &base, &extension);
            for (int counter = 1; exists(joinPath(destination, target)); ++counter) {
                target = base + "_" + std::to_string(counter) +
                         (extension.empty() ? "" : "." + extension);
            }
        }
        if (!moveFile(joinPath(source, name), joinPath(destination, target))) return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Folders and paths

int PFAGT_GetVocabularyFolderPath(unsigned short *buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) return 0;
    std::string redirect;
    if (!PlatPrefs_GetMachineString(kPFAGTPrefsDomain, "Vocab_Path", &redirect)) {
        Dbg1("PFAGT_GetVocabularyFolderPath: Tavix vocabulary is not redirected by plist.\n");
    } else {
        Dbg1(
            "PFAGT_GetVocabularyFolderPath: administrator specified path string found in "
            "plist.\n");
        Dbg1("PFAGT_GetVocabularyFolderPath: Tavix vocabulary will be redirected to: %s\n",
             redirect.c_str());
        char resolved[kMOPMaxResolvePathBytes];
        if (MOP_ResolveAll(redirect.c_str(), resolved, (int)sizeof resolved)) {
            Dbg1("PFAGT_GetVocabularyFolderPath: redirected vocabulary path resolved.\n");
            const size_t nBytes = strlen(resolved);
            if (nBytes < 1 || (long)nBytes >= capacity) {
                Dbg1(
                    "[Failed] PFAGT_GetVocabularyFolderPath: administrator specified path is too "
                    "long.\n");
                return 0;
            }
            // Standardising ends the path with a separator, one unit more
            // than the resolved path: a result that no longer fits is too
            // long as well, never cut.
            const std::u16string path = toUtf16(resolved);
            std::vector<unsigned short> standard(path.begin(), path.end());
            standard.resize(path.size() + 2, 0);
            UCS2_StandardizePath(standard.data());
            const std::u16string result(standard.data(),
                                        standard.data() + UCS2_StrLen(standard.data()));
            if (!result.empty()) {
                if (copyOut(result, buffer, capacity)) return 1;
                Dbg1(
                    "[Failed] PFAGT_GetVocabularyFolderPath: administrator specified path is too "
                    "long.\n");
                return 0;
            }
        } else if (exists(redirect)) {
            Dbg1("PFAGT_GetVocabularyFolderPath: redirected vocabulary path exists.\n");
            const std::u16string path = toUtf16(redirect);
            if (path.empty() || (long)path.size() >= capacity) {
                Dbg1(
                    "[Failed] PFAGT_GetVocabularyFolderPath: administrator specified path is too "
                    "long.\n");
                return 0;
            }
            return copyOut(path, buffer, capacity);
        } else {
            Dbg1(
                "[Failed] PFAGT_GetVocabularyFolderPath: unable to access the administrator "
                "specified path, this is typically caused by a non-existing path.\n");
            return 0;
        }
    }

    if (!PFAGT_GetUserDocPath(buffer, capacity)) {
        Dbg1("[Failed] PFAGT_GetVocabularyFolderPath: failed to get user's Documents folder.\n");
        return 0;
    }
    static const unsigned short kTavix[] = {'T', 'a', 'v', 'i', 'x', 0};
    const unsigned int nUnits = UCS2_StrLen(buffer);
    if (nUnits == 0 || (long)nUnits + 5 >= capacity) return 0;
    UCS2_StrCpy(buffer + nUnits, kTavix);
    return 1;
}

int PFAGT_GetUserDocPath(unsigned short *buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) return 0;
    char documents[4096];
    if (PlatFolders_Get(kPlatFolderDocuments, documents, sizeof documents) != 0) return 0;
    std::u16string path = toUtf16(documents);
    if (path.empty()) return 0;
    if (path.back() != u'/') path += u'/';
    return copyOut(path, buffer, capacity);
}

int PFAGT_GetUserHomePath(unsigned short *buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) return 0;
    return widenOut(MOP_GetUserHomePath(), buffer, capacity);
}

int PFAGT_GetResourcePath(unsigned short *buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) return 0;
    const char *resources = MOP_GetBundleResourcePath();
    if (resources == nullptr || (long)strlen(resources) >= capacity) return 0;
    return copyOut(toUtf16(resources), buffer, capacity);
}

int PFAGT_GetDictionaryPath(unsigned short *buffer, int capacity) {
    if (buffer == nullptr || capacity <= 0) return 0;
    const char *support = MOP_GetApplicationSupportPath();
    const char *process = MOP_GetCurrentProcessName();
    if (support == nullptr || process == nullptr) return 0;
    return copyOut(toUtf16(std::string(support) + process + "/Dictionaries/"), buffer, capacity);
}

const char *PFAGT_GetKxrFilePathName() {
    unsigned short folder[kFolderUnits];
    if (!PFAGT_GetVocabularyFolderPath(folder, kFolderUnits - 1)) return nullptr;
    std::string path = toUtf8(folder);
    if (path.empty() || path.back() != '/') path += '/';
    path += ".kxr";
    if (path.size() + 1 > sizeof s_state.kxrPath) return nullptr;
    memcpy(s_state.kxrPath, path.c_str(), path.size() + 1);
    return s_state.kxrPath;
}

void PFAGT_MoveVocabFolder(const unsigned short *source, const unsigned short *destination) {
    if (source == nullptr || destination == nullptr) return;
    const std::string from = toUtf8(source), to = toUtf8(destination);
    if (from.empty() || to.empty()) return;
    if (!exists(to)) {
        moveWholeFolder(from, to);
        return;
    }
    if (!isFolder(to) || !isFolder(from)) return;
    if (!mergeVocabularySets(from, to) || !mergeOtherEntries(from, to)) return;
    if (removeTree(from)) {
        Dbg1("PFAGT_MoveVocabFolder: Folder '%s' has been removed.\n", from.c_str());
    } else {
        Dbg1("[Failed] PFAGT_MoveVocabFolder: Could not remove folder '%s'.\n", from.c_str());
    }
}

// ---------------------------------------------------------------------------
// Toolbar

void PFAGT_SetToolbarLink(const PFAGTToolbarLink *link) {
    s_state.hasToolbar = link != nullptr;
    s_state.toolbar = link != nullptr ? *link : PFAGTToolbarLink();
}

namespace {

unsigned char callToolbar(int (*fn)()) {
    if (!s_state.hasToolbar || fn == nullptr) return 0;
    return fn() ? 1 : 0;
}

unsigned char setTitleName(const unsigned short *name) {
    if (!s_state.hasToolbar || s_state.toolbar.setVocabNameInTitle == nullptr) return 0;
    return s_state.toolbar.setVocabNameInTitle(name) ? 1 : 0;
}

}  // namespace

unsigned char PFAGT_IsToolbarValid() { return callToolbar(s_state.toolbar.isValid); }
unsigned char PFAGT_ToolbarShow() { return callToolbar(s_state.toolbar.show); }
unsigned char PFAGT_ToolbarHide() { return callToolbar(s_state.toolbar.hide); }
unsigned char PFAGT_IsToolbarVisible() { return callToolbar(s_state.toolbar.isVisible); }
unsigned char PFAGT_IsToolbarMiniaturized() { return callToolbar(s_state.toolbar.isMiniaturized); }
unsigned char PFAGT_UpdateToolbarTopicList() {
    return callToolbar(s_state.toolbar.updateTopicListSelection);
}
unsigned char PFAGT_ImplementCurrentHotkeys() {
    return callToolbar(s_state.toolbar.registerAllHotKeys);
}
void PFAGT_PushToFrontMost() { callToolbar(s_state.toolbar.pushToFront); }

unsigned char PFAGT_UpdateToolbarVocabNameInTitle() {
    unsigned short name[kTitleNameUnits + 1];
    name[0] = 0;
    const unsigned short *path = TVXDictMan_GetCurrentVocabPathName();
    if (path != nullptr && path[0] != 0) {
        std::vector<unsigned short> last(UCS2_FindLastPathComponent(path),
                                         path + UCS2_StrLen(path));
        last.push_back(0);
        UCS2_RemoveFileExtension(last.data());
        UCS2_wcscpylen(name, kTitleNameUnits + 1, last.data());
    }
    return setTitleName(name);
}

unsigned char PFAGT_ClearToolbarVocabNameInTitle() {
    static const unsigned short kEmpty[] = {0};
    return setTitleName(kEmpty);
}

unsigned char PFAGT_RecordToolbarPos() {
    if (!s_state.hasToolbar || s_state.toolbar.getPosition == nullptr) return 0;
    double x = 0, y = 0;
    if (!s_state.toolbar.getPosition(&x, &y)) return 0;
    // Truncated towards zero as a cast does; points far outside any screen
    // are not stored.
    if (!std::isfinite(x) || !std::isfinite(y) || std::fabs(x) > 1e9 || std::fabs(y) > 1e9)
        return 0;
    return PlatPrefs_SetInt(kPFAGTPrefsDomain, "Toolbar_X", (int)x) == 0 &&
                   PlatPrefs_SetInt(kPFAGTPrefsDomain, "Toolbar_Y", (int)y) == 0
               ? 1
               : 0;
}

int PFAGT_GetRecordedToolbarPos(int *x, int *y) {
    if (x == nullptr || y == nullptr) return 0;
    int readX = 0, readY = 0;
    if (!PlatPrefs_GetInt(kPFAGTPrefsDomain, "Toolbar_X", &readX) ||
        !PlatPrefs_GetInt(kPFAGTPrefsDomain, "Toolbar_Y", &readY)) {
        return 0;
    }
    *x = readX;
    *y = readY;
    return 1;
}

// ---------------------------------------------------------------------------
// Input-method link pause

void PFAGT_SetListenLink(const PFAGTListenLink *link) {
    s_state.hasListen = link != nullptr;
    s_state.listen = link != nullptr ? *link : PFAGTListenLink();
}

const PFAGTListenLink *PFAGT_GetListenLink() {
    return s_state.hasListen ? &s_state.listen : nullptr;
}

namespace {

unsigned char setListening(int allowed) {
    const PFAGTListenLink &link = s_state.listen;
    if (!s_state.hasListen || link.isServerInitialized == nullptr ||
        link.isFocusListenerInitialized == nullptr || !link.isServerInitialized() ||
        !link.isFocusListenerInitialized()) {
        return 0;
    }
    // Both switches are set even when the first fails.
    const int toIM = link.setServerToIMAllowed != nullptr && link.setServerToIMAllowed(allowed);
    const int toServer = link.setIMToServerAllowed != nullptr && link.setIMToServerAllowed(allowed);
    return toIM && toServer ? 1 : 0;
}

}  // namespace

unsigned char PFAGT_StopListeningForEvents() { return setListening(0); }
unsigned char PFAGT_ResumeListeningForEvents() { return setListening(1); }

// ---------------------------------------------------------------------------
// Keys

int PFAGT_IsAnyNonModifierKeyPressed() {
    // One connection for the program's life: the text sender asks before
    // every text it types.
    if (s_state.keys == nullptr) s_state.keys = PlatKeys_Create();
    return s_state.keys != nullptr && PlatKeys_IsNonModifierKeyHeld(s_state.keys) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Time

unsigned int PFAGT_GetTickCount() {
    const double now = RunLoop_Now();
    if (!(now > 0)) return 0;
    // Whole sixtieths, then milliseconds in 64 bits, wrapped to 32.
    const unsigned long long ticks = (unsigned long long)(now * 60.0);
    return (unsigned int)(ticks * 1000ull / 60ull);
}

void PFAGT_NoneBlockWait(int ms) {
    if (ms <= 0) return;
    RunLoop_RunInMode(nullptr, kRunLoopDefaultMode, ms / 1000.0, false);
}
