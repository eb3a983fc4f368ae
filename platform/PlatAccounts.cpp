// Accounts from the C library's user database; rights by the effective ids.
#include "platform/PlatAccounts.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <vector>

// Buffer for one database entry's texts; grown while the library asks.
enum { kEntryBytes = 4096, kEntryBytesMax = 1 << 20 };
// Most supplementary groups taken from the database for one account.
enum { kMaxGroups = 65536 };

static void fill(const struct passwd &entry, PlatAccount *account) {
    account->name = entry.pw_name != nullptr ? entry.pw_name : "";
    account->uid = entry.pw_uid;
    account->gid = entry.pw_gid;
    account->home = entry.pw_dir != nullptr ? entry.pw_dir : "";
}

// Runs one of the reentrant password-database queries, growing its buffer
// while the entry does not fit; fills account when the entry is found.
template <typename Query>
static int lookupWith(Query query, PlatAccount *account) {
    std::vector<char> buffer(kEntryBytes);
    for (;;) {
        struct passwd entry;
        struct passwd *found = nullptr;
        int rc = query(&entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < kEntryBytesMax) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr) return 0;
        fill(entry, account);
        return 1;
    }
}

int PlatAccounts_Lookup(const char *name, PlatAccount *account) {
    if (name == nullptr || name[0] == '\0' || account == nullptr) return 0;
    return lookupWith(
        [name](struct passwd *entry, char *buf, size_t size, struct passwd **found) {
            return getpwnam_r(name, entry, buf, size, found);
        },
        account);
}

int PlatAccounts_LookupUid(uid_t uid, PlatAccount *account) {
    if (account == nullptr) return 0;
    return lookupWith(
        [uid](struct passwd *entry, char *buf, size_t size, struct passwd **found) {
            return getpwuid_r(uid, entry, buf, size, found);
        },
        account);
}

int PlatAccounts_List(std::vector<PlatAccount> *accounts) {
    if (accounts == nullptr) {
        errno = EINVAL;
        return -1;
    }
    accounts->clear();
    // getpwent is the database's only walk; the caller is on the main
    // thread (see the header), so its shared cursor is ours.
    errno = 0;
    setpwent();
    int rc = 0;
    for (;;) {
        errno = 0;
        struct passwd *entry = getpwent();
        if (entry == nullptr) {
            // The end of the walk leaves errno 0 or ENOENT.
            if (errno != 0 && errno != ENOENT) rc = -1;
            break;
        }
        PlatAccount account;
        fill(*entry, &account);
        accounts->push_back(account);
    }
    int err = errno;
    endpwent();
    if (rc != 0) errno = err;
    return rc;
}

static std::vector<gid_t> currentGroups() {
    int n = getgroups(0, nullptr);
    std::vector<gid_t> groups(n > 0 ? (size_t)n : 0);
    if (n > 0) {
        n = getgroups(n, groups.data());
        groups.resize(n > 0 ? (size_t)n : 0);
    }
    return groups;
}

// The supplementary groups of the account: the database's groups of its
// name, with its primary group.
static std::vector<gid_t> accountGroups(const PlatAccount &account) {
    int n = 32;
    std::vector<gid_t> groups((size_t)n);
    while (getgrouplist(account.name.c_str(), account.gid, groups.data(), &n) < 0 &&
           n < kMaxGroups) {
        groups.resize((size_t)n);
    }
    groups.resize(n > 0 && n <= (int)groups.size() ? (size_t)n : 0);
    if (groups.empty()) groups.push_back(account.gid);
    return groups;
}

int PlatAccounts_Become(const PlatAccount &account, PlatIdentity *saved) {
    if (saved == nullptr) {
        errno = EINVAL;
        return -1;
    }
    saved->euid = geteuid();
    saved->egid = getegid();
    saved->groups = currentGroups();
    saved->switched = false;
    if (account.uid == saved->euid && account.gid == saved->egid) return 0;
    std::vector<gid_t> groups = accountGroups(account);
    // Groups first and the user id last: once the user id is no longer 0,
    // the groups cannot be changed any more.
    if (setgroups(groups.size(), groups.data()) != 0) return -1;
    if (setegid(account.gid) != 0) {
        int err = errno;
        setgroups(saved->groups.size(), saved->groups.data());
        errno = err;
        return -1;
    }
    if (seteuid(account.uid) != 0) {
        int err = errno;
        setegid(saved->egid);
        setgroups(saved->groups.size(), saved->groups.data());
        errno = err;
        return -1;
    }
    saved->switched = true;
    return 0;
}

int PlatAccounts_Restore(PlatIdentity *saved) {
    if (saved == nullptr || !saved->switched) return 0;
    // The user id first: it gives back the right to set the rest.
    if (seteuid(saved->euid) != 0) return -1;
    int rc = 0;
    int err = 0;
    if (setegid(saved->egid) != 0) {
        rc = -1;
        err = errno;
    }
    if (setgroups(saved->groups.size(), saved->groups.data()) != 0 && rc == 0) {
        rc = -1;
        err = errno;
    }
    saved->switched = false;
    if (rc != 0) errno = err;
    return rc;
}
