// The work of the Dock-icon tool: places a program's icon in the Dock of
// the chosen users, optionally a link to it on their Desktops, and records
// it in the machine's fix-up list, which gives accounts set up later the
// icon too.
//
// Design. The users come from an account table (DockIconsAccounts) and a
// folder of home folders, both given by the caller: the program gives the
// machine's user database and "/home", tests give fake users under a
// folder of their own. Per user, everything is done with that user's
// rights (the table's become/restore) and without following a symbolic
// link below the home folder, so a link the user planted cannot turn a
// write by the privileged installer against another file. A process that
// cannot take other users' rights (not running as root) handles only the
// accounts whose ids are its own.
//
// Files (key files, platform/PlatKeyFile.h, arrays as dockicons/DockList.h):
//   <home>/.config/tavix/dock.conf  the user's Dock entries: array
//       "persistent-apps"; an added element is
//         tile-data/file-data/_CFURLString     = the target path
//         tile-data/file-data/_CFURLStringType = 0
//       A user without the file or without the array is skipped (the Dock
//       makes them; this tool only adds to them).
//   <machine folder>/dockfixup.conf  the fix-up list: array "add-app"; an
//       added element is {after = end, path = the target path}. Other
//       entries of the file are kept.
//   <Desktop>/<target's name without extension>  a symbolic link to the
//       target; <Desktop> is XDG_DESKTOP_DIR of the user's
//       <home>/.config/user-dirs.dirs, else <home>/Desktop.
// Another user's XDG_CONFIG_HOME is not known to the tool, so every user's
// settings are read from <home>/.config. Files are replaced by a side file
// renamed into place (platform/PlatSafeFile.h); a file written again keeps
// its mode. The user list:
//   - all users off: USER (else the account of the real user id);
//   - all users on: the accounts of the database whose home lies below the
//     homes folder (not that folder itself), except "Guest"; when the
//     database cannot be read, the account of the real user id; when that
//     leaves none, the folders of the homes folder, last name first, that
//     the database knows, except "Shared".
// "Guest" and names the database does not know are never processed.
// Failures. A step that meets a symbolic link where it would write or read
// (or, for the Desktop link, a file of the user's at the link's name) is
// refused; a failed write is a failure; both are counted, the other users
// and the fix-up list are still done. Users without Dock entries, Desktop
// folder or home folder are skipped without counting.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/PlatAccounts.h"

// The three choices of the option window (silent mode: no link, Dock icon,
// all users).
struct DockIconsChoice {
    bool desktopLink = false;  // a link on the Desktop
    bool dockIcon = false;     // an icon in the Dock
    bool allUsers = false;     // every user (else the current one)
};

// The accounts and rights the work uses. Each function gets context back.
struct DockIconsAccounts {
    // The account of name; 1 when known, else 0.
    int (*lookup)(const char *name, PlatAccount *account, void *context);
    // The account of user id uid; 1 when known, else 0.
    int (*lookupUid)(uid_t uid, PlatAccount *account, void *context);
    // Every account, in the database's order; 0, or -1 when the database
    // cannot be read.
    int (*list)(std::vector<PlatAccount> *accounts, void *context);
    // Acts with the account's rights (PlatAccounts_Become); 0 or -1.
    int (*become)(const PlatAccount &account, PlatIdentity *saved, void *context);
    // Takes the saved rights back (PlatAccounts_Restore); 0 or -1.
    int (*restore)(PlatIdentity *saved, void *context);
    void *context;
};

// Where and as whom the work runs.
struct DockIconsSetup {
    std::string homesRoot;      // the folder of the home folders ("/home")
    std::string machineFolder;  // the folder of the fix-up list (made when missing)
    std::string currentUser;    // the user handled when all users is off (USER)
    uid_t realUid = 0;          // the process's real user id
    uid_t effectiveUid = 0;     // its effective user id (0: may take others' rights)
    gid_t effectiveGid = 0;     // its effective group id
    DockIconsAccounts accounts = {};
};

// What happened to one step.
enum DockIconsResult {
    kDockIconsNotAsked = 0,  // not chosen, or the user was not reached
    kDockIconsWritten,       // link placed, entry added, list changed
    kDockIconsUnchanged,     // already there (or, for the list, nothing to change)
    kDockIconsSkipped,       // left out as described: no Dock file or array, no
                             // Desktop folder, no fix-up array, another user's
                             // rights not available
    kDockIconsRefused,       // a symbolic link (or, for the Desktop link,
                             // something that is not a link) in the way
    kDockIconsFailed,        // reading or writing failed
};

struct DockIconsUserReport {
    std::string name;                           // the account
    DockIconsResult link = kDockIconsNotAsked;  // the Desktop link
    DockIconsResult dock = kDockIconsNotAsked;  // the Dock entry
};

struct DockIconsReport {
    std::vector<std::string> listed;             // the user list, in order
    std::vector<DockIconsUserReport> users;      // the users processed, in order
    DockIconsResult fixup = kDockIconsNotAsked;  // the fix-up list
    int nFailed = 0;  // steps refused or failed; the program's status is 1 then
};

// The machine's setup: the user database, "/home", the machine settings
// folder's "tavix" folder (platform/PlatFolders.h), USER and the process's
// ids. Under the test root (TAVIX_ROOT) the only account is the current
// user's, at the test root's home folder, and the homes folder is the root.
void DockIcons_MachineSetup(DockIconsSetup *setup);

// Does the work for the target path (nothing at all for an empty one):
// the user list, then per user the link and the Dock entry, then the
// fix-up list, as the file header says. *report (when given) receives what
// happened. Returns 0 when no step was refused or failed, else -1. When the
// process's own rights cannot be taken back after a user, it stops there
// (-1).
int DockIcons_Apply(const DockIconsSetup &setup, const DockIconsChoice &choice,
                    const std::string &target, DockIconsReport *report);

// What the work did, for the person who chose it: English lines, then the
// same in French, each ending in "\n". Says how many users got the Dock
// icon and the Desktop link, or why nothing was added (nothing chosen,
// already there, no user reached, nothing to add to), and how many steps
// failed.
std::string DockIcons_Summary(const DockIconsChoice &choice, const DockIconsReport &report);

// The name of the Desktop link of target: its last path component without
// its extension ("/opt/Foo.app/" gives "Foo"); "" when there is none.
std::string DockIcons_LinkName(const std::string &target);
