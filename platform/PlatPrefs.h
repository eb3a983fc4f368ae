// Preferences: small named values of a program ("domain"), kept per user,
// plus values an administrator sets for every user of the machine.
//
// A domain's values live in one key file (PlatKeyFile.h) per domain:
//   user:    <config folder>/tavix/<domain>.conf     (read and written)
//   machine: <machine config folder>/tavix/<domain>.conf   (only read)
// with the folders of PlatFolders.h (so TAVIX_ROOT isolates tests). A
// domain name is 1 to 100 letters, digits, ".", "_" or "-", not beginning
// with "."; anything else is refused with EINVAL.
//
// Values are UTF-8 texts. Integers and booleans are stored as text and read
// the "C" way: an integer is optional spaces, an optional sign and decimal
// digits, nothing after them, within the range of int; a boolean is "true",
// "yes" or "1" and "false", "no" or "0" (letters in any case). A value that
// does not read as the asked type counts as missing.
//
// Every read reads the file afresh, so a value written by another process
// is seen at once. Every write replaces the whole file safely: under the
// file's save lock (PlatFile_Lock) the current file is read, changed, written
// to a new side file, synced and renamed over the old one, so a reader in
// any process sees either the old or the new file, never a mix, and a write
// that fails leaves the old file as it was. Writes by several processes run
// one after the other; none loses another's keys.
//
// Functions are safe on any thread (each call stands alone).
#pragma once

#include <string>

// The user's value of key in domain into *value. Returns 1 when it exists,
// 0 when it is missing (or the file cannot be read, or a name is invalid).
int PlatPrefs_GetString(const char *domain, const char *key, std::string *value);

// The user's value of key as an int; 1 when it exists and reads as one.
int PlatPrefs_GetInt(const char *domain, const char *key, int *value);

// The user's value of key as a boolean (0 or 1); 1 when it exists and
// reads as one.
int PlatPrefs_GetBool(const char *domain, const char *key, int *value);

// The machine-wide value of key in domain (the administrator's file, the
// same for every user). Returns 1 when it exists, else 0.
int PlatPrefs_GetMachineString(const char *domain, const char *key, std::string *value);

// Sets the user's value of key (null removes the key) and writes the
// domain's file at once, creating it (mode 0600) and its folder (mode 0700)
// when missing. Returns 0, or -1 with errno set; on failure the file is as
// it was.
int PlatPrefs_SetString(const char *domain, const char *key, const char *value);

// Sets the user's value of key to the decimal text of value.
int PlatPrefs_SetInt(const char *domain, const char *key, int value);

// Sets the user's value of key to "true" or "false".
int PlatPrefs_SetBool(const char *domain, const char *key, int value);

// The path of the user's file of domain into *path. Returns 0, or -1 with
// errno set (an invalid domain, no config folder).
int PlatPrefs_GetPath(const char *domain, std::string *path);
