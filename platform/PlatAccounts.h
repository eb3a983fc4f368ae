// Accounts: the machine's user database and the rights the process acts
// with.
//
// A program that works in other users' folders (an installer's helper run
// as root) acts in them with that user's rights: PlatAccounts_Become takes
// the user's supplementary groups, group and user id as the effective ones,
// so every file it makes belongs to the user and every permission check is
// the user's; PlatAccounts_Restore takes the process's own back. Only a
// process whose effective user id is 0 can take another user's rights.
//
// The identity is process-wide: use these on the main thread while no
// other thread touches files. Names and paths are UTF-8.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// One account of the user database.
struct PlatAccount {
    std::string name;  // login name
    uid_t uid = 0;     // user id
    gid_t gid = 0;     // primary group id
    std::string home;  // home folder, as the database gives it
};

// The account named name into *account. 1 when the database knows it, else
// 0 (also for a null or empty name).
int PlatAccounts_Lookup(const char *name, PlatAccount *account);

// The account of user id uid into *account; 1, or 0 when unknown.
int PlatAccounts_LookupUid(uid_t uid, PlatAccount *account);

// Every account of the user database, in its order, into *accounts.
// Returns 0, or -1 with errno set when the database cannot be read
// (*accounts then holds what was read).
int PlatAccounts_List(std::vector<PlatAccount> *accounts);

// The process's rights, saved by PlatAccounts_Become for
// PlatAccounts_Restore.
struct PlatIdentity {
    uid_t euid = 0;             // effective user id
    gid_t egid = 0;             // effective group id
    std::vector<gid_t> groups;  // supplementary groups
    bool switched = false;      // the rights were changed
};

// Acts with account's rights: its groups (the database's supplementary
// groups of the name and the primary group), then its group id, then its
// user id as the effective ones. When they already are the process's, only
// *saved is filled (switched false). Returns 0, or -1 with errno set (EPERM
// when the process may not take them); on failure the process's rights are
// as before.
int PlatAccounts_Become(const PlatAccount &account, PlatIdentity *saved);

// Takes back the rights saved by PlatAccounts_Become (nothing when it did
// not switch). Returns 0, or -1 with errno set.
int PlatAccounts_Restore(PlatIdentity *saved);
