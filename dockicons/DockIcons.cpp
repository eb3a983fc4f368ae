// The Dock-icon tool's work: the user list, the Desktop links, the Dock
// entries and the fix-up list.
#include "dockicons/DockIcons.h"

#include <errno.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dockicons/DockList.h"
#include "platform/PlatAccounts.h"
#include "platform/PlatFolders.h"
#include "platform/PlatKeyFile.h"
#include "platform/PlatSafeFile.h"

// The account that is never given an icon, and the folder of the homes
// folder that is no account.
static const char kGuest[] = "Guest";
static const char kShared[] = "Shared";

// The user's Dock entries and the fix-up list (see the header).
static const char kUserPrefsFolder[] = ".config/tavix";
static const char kDockFile[] = "dock.conf";
static const char kDockArray[] = "persistent-apps";
static const char kDockPathKey[] = "tile-data/file-data/_CFURLString";
static const char kDockTypeKey[] = "tile-data/file-data/_CFURLStringType";
static const char kFixupFile[] = "dockfixup.conf";
static const char kFixupArray[] = "add-app";
static const char kFixupPathKey[] = "path";
static const char kFixupAfterKey[] = "after";

// The user's folder settings and the key of the Desktop folder in them.
static const char kUserDirsFolder[] = ".config";
static const char kUserDirsFile[] = "user-dirs.dirs";
static const char kDesktopKey[] = "XDG_DESKTOP_DIR";

enum {
    kUserDirsMaxBytes = 64 * 1024,  // larger "user-dirs.dirs" files are not read
    kUserFileMode = 0600,           // a Dock file made new (it always exists here)
    kMachineFileMode = 0644,        // the fix-up list: every account reads it
    kMachineFolderMode = 0755,      // its folder, when made
};

static std::string trimSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// A refused step is a link in the way: ELOOP from O_NOFOLLOW, ENOTDIR when
// a folder component is a link (or no folder), EINVAL for "..".
static DockIconsResult resultOfError(int err) {
    if (err == ELOOP || err == ENOTDIR || err == EINVAL || err == EEXIST || err == EISDIR) {
        return kDockIconsRefused;
    }
    return kDockIconsFailed;
}

std::string DockIcons_Summary(const DockIconsChoice &choice, const DockIconsReport &report) {
    int written[2] = {0, 0}, unchanged[2] = {0, 0};  // [0] Dock, [1] link
    for (const DockIconsUserReport &user : report.users) {
        const DockIconsResult steps[2] = {user.dock, user.link};
        for (int i = 0; i < 2; ++i) {
            written[i] += steps[i] == kDockIconsWritten;
            unchanged[i] += steps[i] == kDockIconsUnchanged;
        }
    }
    auto users = [](int n, bool french) {
        const std::string count = std::to_string(n);
        if (french) return count + (n == 1 ? " utilisateur" : " utilisateurs");
        return count + (n == 1 ? " user" : " users");
    };
    std::string english, french;
    if (written[0] > 0) {
        english += "The icon was added to the Dock of " + users(written[0], false) + ".\n";
        french += "L'icône a été ajoutée au Dock de " + users(written[0], true) + ".\n";
    }
    if (written[1] > 0) {
        english += "A link was placed on the Desktop of " + users(written[1], false) + ".\n";
        french += "Un lien a été placé sur le Bureau de " + users(written[1], true) + ".\n";
    }
    if (written[0] + written[1] == 0) {
        if (!choice.dockIcon && !choice.desktopLink) {
            english +=
                "Nothing was added: neither the Dock icon nor the Desktop link was chosen.\n";
            french +=
                "Rien n'a été ajouté : ni l'icône du Dock ni le lien du Bureau n'a été "
                "choisi.\n";
        } else if (unchanged[0] + unchanged[1] > 0) {
            english += "Nothing was added: the icon is already there.\n";
            french += "Rien n'a été ajouté : l'icône est déjà là.\n";
        } else if (report.users.empty()) {
            english += "Nothing was added: no user account was found.\n";
            french += "Rien n'a été ajouté : aucun compte d'utilisateur n'a été trouvé.\n";
        } else if (report.nFailed == 0) {
            english +=
                "Nothing was added: the users have no Dock settings or Desktop folder "
                "yet.\n";
            french +=
                "Rien n'a été ajouté : les utilisateurs n'ont pas encore de réglages de "
                "Dock ni de dossier Bureau.\n";
        }
    }
    if (report.nFailed > 0) {
        const std::string n = std::to_string(report.nFailed);
        english += n + (report.nFailed == 1 ? " step" : " steps") +
                   " could not be done (a file could not be written, or a link was in the way).\n";
        french += n +
                  (report.nFailed == 1 ? " étape n'a pas pu être faite"
                                       : " étapes n'ont pas pu être faites") +
                  " (un fichier n'a pas pu être écrit, ou un lien était en travers).\n";
    }
    return english + french;
}

std::string DockIcons_LinkName(const std::string &target) {
    std::string path = trimSlashes(target);
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // The extension starts at the last dot that is not the first character
    // (".profile" has none).
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    if (name.empty() || name == "." || name == ".." || name == "/") return "";
    return name;
}

// The user list (see the header of the tool's work).
static std::vector<std::string> userList(const DockIconsSetup &setup,
                                         const DockIconsChoice &choice) {
    const DockIconsAccounts &accounts = setup.accounts;
    std::vector<std::string> names;
    PlatAccount account;
    if (!choice.allUsers) {
        if (!setup.currentUser.empty()) {
            names.push_back(setup.currentUser);
        } else if (accounts.lookupUid(setup.realUid, &account, accounts.context)) {
            // Without USER, the account of the process.
            names.push_back(account.name);
        }
        return names;
    }
    const std::string root = trimSlashes(setup.homesRoot) + "/";
    std::vector<PlatAccount> all;
    if (accounts.list(&all, accounts.context) != 0) {
        if (accounts.lookupUid(setup.realUid, &account, accounts.context)) {
            names.push_back(account.name);
        }
    } else {
        for (const PlatAccount &a : all) {
            // A home below the homes folder, not that folder itself.
            if (a.home.size() <= root.size() || a.home.compare(0, root.size(), root) != 0) {
                continue;
            }
            if (a.name == kGuest || !accounts.lookup(a.name.c_str(), &account, accounts.context)) {
                continue;
            }
            names.push_back(a.name);
        }
    }
    if (names.empty()) {
        std::vector<std::string> folders;
        if (PlatSafe_ListFolders(setup.homesRoot.c_str(), &folders) == 0) {
            for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
                if (*it != kShared && accounts.lookup(it->c_str(), &account, accounts.context)) {
                    names.push_back(*it);
                }
            }
        }
    }
    return names;
}

// The Desktop link of one user, with the user's rights; homeFd is the
// user's home folder.
static DockIconsResult placeDesktopLink(int homeFd, const PlatAccount &account,
                                        const std::string &target) {
    const std::string name = DockIcons_LinkName(target);
    if (name.empty()) return kDockIconsFailed;
    const std::string home = trimSlashes(account.home);
    std::string desktop = home + "/Desktop";
    int configFd = PlatSafe_OpenFolder(homeFd, kUserDirsFolder, 0);
    std::string text;
    if (configFd >= 0 &&
        PlatSafe_ReadFile(configFd, kUserDirsFile, kUserDirsMaxBytes, &text) == 0) {
        std::string named = PlatFolders_UserDirFromText(text, kDesktopKey, home);
        if (!named.empty()) desktop = trimSlashes(named);
    }
    PlatSafe_Close(&configFd);
    // A Desktop inside the home folder is walked from it; one elsewhere
    // from the root, link-free all the way.
    int desktopFd;
    if (desktop.compare(0, home.size() + 1, home + "/") == 0) {
        desktopFd = PlatSafe_OpenFolder(homeFd, desktop.c_str() + home.size() + 1, 0);
    } else {
        desktopFd = PlatSafe_OpenFolder(-1, desktop.c_str(), 0);
    }
    if (desktopFd < 0) return errno == ENOENT ? kDockIconsSkipped : resultOfError(errno);
    int rc = PlatSafe_PlaceLink(desktopFd, name.c_str(), target.c_str());
    int err = errno;
    PlatSafe_Close(&desktopFd);
    if (rc == 1) return kDockIconsUnchanged;
    return rc == 0 ? kDockIconsWritten : resultOfError(err);
}

// The Dock entry of one user, with the user's rights.
static DockIconsResult addDockEntry(int homeFd, const std::string &target) {
    int folderFd = PlatSafe_OpenFolder(homeFd, kUserPrefsFolder, 0);
    if (folderFd < 0) return errno == ENOENT ? kDockIconsSkipped : resultOfError(errno);
    DockIconsResult result = kDockIconsSkipped;
    std::string text;
    PlatKeyFileEntries entries;
    int count = -1;
    if (PlatSafe_ReadFile(folderFd, kDockFile, kPlatKeyFileMaxBytes, &text) != 0) {
        // Missing or too large: no Dock entries to add to.
        if (errno != ENOENT && errno != EFBIG) result = resultOfError(errno);
    } else if (PlatKeyFile_Parse(text.data(), text.size(), &entries) == 0 &&
               (count = DockList_Count(entries, kDockArray)) >= 0) {
        // A file with damaged lines is left alone: rewriting would drop them.
        result = kDockIconsUnchanged;
        for (int i = 0; i < count; i++) {
            std::string path;
            if (DockList_Get(entries, kDockArray, i, kDockPathKey, &path) &&
                DockList_ContainsNoCase(path, target)) {
                count = -1;
                break;
            }
        }
        if (count >= 0) {
            PlatKeyFileEntries element;
            element[kDockPathKey] = target;
            element[kDockTypeKey] = "0";
            DockList_Append(&entries, kDockArray, element);
            if (PlatSafe_ReplaceFile(folderFd, kDockFile, PlatKeyFile_Format(entries),
                                     kUserFileMode) == 0) {
                result = kDockIconsWritten;
            } else {
                result = resultOfError(errno);
            }
        }
    }
    PlatSafe_Close(&folderFd);
    return result;
}

// One user: the Desktop link and the Dock entry, with the user's rights.
// Returns false when the process's own rights could not be taken back.
static bool processUser(const DockIconsSetup &setup, const DockIconsChoice &choice,
                        const std::string &target, const PlatAccount &account,
                        DockIconsUserReport *r) {
    const DockIconsAccounts &accounts = setup.accounts;
    const DockIconsResult notReached = kDockIconsSkipped;
    bool ownAccount = account.uid == setup.effectiveUid && setup.effectiveUid != 0;
    if (!ownAccount && setup.effectiveUid != 0) {
        // Without root's right to take the user's rights, another user's
        // folders are not touched.
        if (choice.desktopLink) r->link = notReached;
        if (choice.dockIcon) r->dock = notReached;
        return true;
    }
    PlatIdentity saved;
    if (!ownAccount && accounts.become(account, &saved, accounts.context) != 0) {
        if (choice.desktopLink) r->link = notReached;
        if (choice.dockIcon) r->dock = notReached;
        return true;
    }
    int homeFd = PlatSafe_OpenTrustedFolder(account.home.c_str());
    if (homeFd < 0) {
        if (choice.desktopLink) r->link = notReached;
        if (choice.dockIcon) r->dock = notReached;
    } else {
        if (choice.desktopLink) r->link = placeDesktopLink(homeFd, account, target);
        if (choice.dockIcon) r->dock = addDockEntry(homeFd, target);
    }
    PlatSafe_Close(&homeFd);
    return ownAccount || accounts.restore(&saved, accounts.context) == 0;
}

// The fix-up list, with the process's own rights.
static DockIconsResult updateFixupList(const DockIconsSetup &setup, const DockIconsChoice &choice,
                                       const std::string &target) {
    // The settings folder is the machine's; its "tavix" folder is walked
    // link-free and made when missing.
    const std::string folder = trimSlashes(setup.machineFolder);
    size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return kDockIconsFailed;
    std::string parent = slash == 0 ? "/" : folder.substr(0, slash);
    int parentFd = PlatSafe_OpenTrustedFolder(parent.c_str());
    if (parentFd < 0) return kDockIconsFailed;
    int fd = PlatSafe_OpenFolder(parentFd, folder.c_str() + slash + 1, kMachineFolderMode);
    int err = errno;
    PlatSafe_Close(&parentFd);
    if (fd < 0) return resultOfError(err);

    DockIconsResult result = kDockIconsUnchanged;
    PlatKeyFileEntries entries;
    std::string text;
    int count = 0;
    int readRc = PlatSafe_ReadFile(fd, kFixupFile, kPlatKeyFileMaxBytes, &text);
    int readErr = errno;
    if (readRc == 0 && PlatKeyFile_Parse(text.data(), text.size(), &entries) == 0) {
        count = DockList_Count(entries, kFixupArray);
        // A list file without the array is not the tool's to change.
        if (count < 0) result = kDockIconsSkipped;
    } else if (readRc != 0 && readErr == ELOOP) {
        result = kDockIconsRefused;
    } else {
        // Missing, or not readable as a list: a new one replaces it when an
        // entry is added.
        entries.clear();
    }
    if (result == kDockIconsUnchanged) {
        int found = -1;
        for (int i = count - 1; i >= 0 && found < 0; i--) {
            std::string path;
            if (DockList_Get(entries, kFixupArray, i, kFixupPathKey, &path) &&
                DockList_ContainsNoCase(path, target)) {
                found = i;
            }
        }
        bool wanted = choice.allUsers && choice.dockIcon;
        bool changed = false;
        if (wanted && found < 0) {
            PlatKeyFileEntries element;
            element[kFixupAfterKey] = "end";
            element[kFixupPathKey] = target;
            DockList_Append(&entries, kFixupArray, element);
            changed = true;
        } else if (!wanted && found >= 0) {
            changed = DockList_RemoveAt(&entries, kFixupArray, found) == 1;
        }
        if (changed) {
            if (PlatSafe_ReplaceFile(fd, kFixupFile, PlatKeyFile_Format(entries),
                                     kMachineFileMode) == 0) {
                result = kDockIconsWritten;
            } else {
                result = resultOfError(errno);
            }
        }
    }
    PlatSafe_Close(&fd);
    return result;
}

static bool isFailure(DockIconsResult result) {
    return result == kDockIconsRefused || result == kDockIconsFailed;
}

int DockIcons_Apply(const DockIconsSetup &setup, const DockIconsChoice &choice,
                    const std::string &target, DockIconsReport *report) {
    DockIconsReport local;
    DockIconsReport &r = report != nullptr ? *report : local;
    r = DockIconsReport();
    if (target.empty()) return 0;
    const DockIconsAccounts &accounts = setup.accounts;
    r.listed = userList(setup, choice);
    for (const std::string &name : r.listed) {
        PlatAccount account;
        if (name == kGuest || !accounts.lookup(name.c_str(), &account, accounts.context)) {
            continue;
        }
        DockIconsUserReport user;
        user.name = name;
        bool restored = processUser(setup, choice, target, account, &user);
        r.users.push_back(user);
        if (isFailure(user.link)) r.nFailed++;
        if (isFailure(user.dock)) r.nFailed++;
        if (!restored) {
            // Everything after this would run with the user's rights.
            r.nFailed++;
            return -1;
        }
    }
    r.fixup = updateFixupList(setup, choice, target);
    if (isFailure(r.fixup)) r.nFailed++;
    return r.nFailed == 0 ? 0 : -1;
}

// The machine's accounts.
static int machineLookup(const char *name, PlatAccount *account, void *) {
    return PlatAccounts_Lookup(name, account);
}
static int machineLookupUid(uid_t uid, PlatAccount *account, void *) {
    return PlatAccounts_LookupUid(uid, account);
}
static int machineList(std::vector<PlatAccount> *accounts, void *) {
    return PlatAccounts_List(accounts);
}
static int machineBecome(const PlatAccount &account, PlatIdentity *saved, void *) {
    return PlatAccounts_Become(account, saved);
}
static int machineRestore(PlatIdentity *saved, void *) { return PlatAccounts_Restore(saved); }

// Under the test root: the one account of the process, at the root's home.
static PlatAccount s_rootAccount;
static int rootLookup(const char *name, PlatAccount *account, void *) {
    if (name == nullptr || s_rootAccount.name != name) return 0;
    *account = s_rootAccount;
    return 1;
}
static int rootLookupUid(uid_t uid, PlatAccount *account, void *) {
    if (uid != s_rootAccount.uid) return 0;
    *account = s_rootAccount;
    return 1;
}
static int rootList(std::vector<PlatAccount> *accounts, void *) {
    accounts->assign(1, s_rootAccount);
    return 0;
}

void DockIcons_MachineSetup(DockIconsSetup *setup) {
    if (setup == nullptr) return;
    *setup = DockIconsSetup();
    setup->realUid = getuid();
    setup->effectiveUid = geteuid();
    setup->effectiveGid = getegid();
    const char *user = getenv("USER");
    setup->currentUser = user != nullptr ? user : "";
    char path[4096];
    if (PlatFolders_Get(kPlatFolderMachineConfig, path, sizeof path) == 0) {
        setup->machineFolder = std::string(path) + "/tavix";
    }
    const char *testRoot = getenv("TAVIX_ROOT");
    if (testRoot != nullptr && testRoot[0] == '/') {
        s_rootAccount = PlatAccount();
        if (!setup->currentUser.empty()) {
            s_rootAccount.name = setup->currentUser;
        } else if (PlatAccounts_LookupUid(setup->realUid, &s_rootAccount) == 0) {
            s_rootAccount.name = "user";
        }
        s_rootAccount.uid = setup->effectiveUid;
        s_rootAccount.gid = setup->effectiveGid;
        if (PlatFolders_Get(kPlatFolderHome, path, sizeof path) == 0) s_rootAccount.home = path;
        setup->realUid = setup->effectiveUid;
        setup->homesRoot = testRoot;
        setup->accounts = {rootLookup,    rootLookupUid,  rootList,
                           machineBecome, machineRestore, nullptr};
        return;
    }
    setup->homesRoot = "/home";
    setup->accounts = {machineLookup, machineLookupUid, machineList,
                       machineBecome, machineRestore,   nullptr};
}
