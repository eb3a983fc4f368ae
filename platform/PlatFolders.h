// The standard folders: where the user's files, settings and data live,
// where the machine's shared data and settings live, and where the
// program's resources are.
//
// Each folder comes from the usual Linux places (the XDG base and user
// folders). One root overrides them all so that tests are isolated: when
// the environment variable TAVIX_ROOT names a folder, every folder is a
// fixed subfolder of it (the table below), whatever else is set.
//
//   folder            TAVIX_ROOT set        otherwise
//   home              <root>/home           $HOME, else the account's home
//   documents         <root>/home/Documents XDG_DOCUMENTS_DIR from
//                                           <config>/user-dirs.dirs, else
//                                           <home>/Documents
//   config            <root>/config         $XDG_CONFIG_HOME, else
//                                           <home>/.config
//   data              <root>/data           $XDG_DATA_HOME, else
//                                           <home>/.local/share
//   machine data      <root>/shared         <prefix>/share
//   machine config    <root>/etc            /etc
//   resources         <root>/resources      <prefix>/share/tavix
//   programs          <program's folder>    <program's folder>
// TAVIX_RESOURCES, when set, names the resources folder and wins over both
// columns. Environment values that are not absolute paths are ignored, as
// the XDG rules say.
//
// <prefix> is the folder above the running program's own folder: the
// programs are installed in <prefix>/bin, their shared files in
// <prefix>/share (the suite's data under "Tavix/", its resources in
// "tavix/"), so an installed suite finds its files wherever it was
// installed, without any variable. The machine data folder is not taken
// from XDG_DATA_DIRS: a desktop session sets that list for its own
// programs, and its first folder is seldom the one the suite was installed
// in. The programs folder is where the suite's other programs are looked
// for (they are installed side by side).
//
// Paths are UTF-8, without a final "/" (except the root folder "/"); the
// folders are not created.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum PlatFolder {
    kPlatFolderHome = 0,
    kPlatFolderDocuments,
    kPlatFolderConfig,
    kPlatFolderData,
    kPlatFolderMachineData,
    kPlatFolderMachineConfig,
    kPlatFolderResources,
    kPlatFolderPrograms,
};

// Writes the folder's path (NUL-terminated) into out (nOutBytes bytes).
// Returns 0, or -1 with errno set: ERANGE when out is too small, ENOENT when
// the folder cannot be determined (no home), EINVAL for an unknown folder or
// a null buffer.
int PlatFolders_Get(PlatFolder folder, char *out, size_t nOutBytes);

// Writes the process's current working folder (UTF-8, NUL-terminated) into
// out (nOutBytes bytes). Returns 0, or -1 with errno set: ERANGE when out is
// too small, EINVAL for a null buffer, or the system's error.
int PlatFolders_Current(char *out, size_t nOutBytes);

// Makes the folder at path with every missing folder above it (permissions
// mode less the umask: 0777 for shared folders, 0700 for private ones). Returns 0 when the folder
// is there afterwards (also when it was already), or -1 with errno set: ENOTDIR when something on
// the way is no folder, EINVAL for a null or empty path, or the system's error. A symbolic link to
// a folder counts as a folder.
int PlatFolders_Make(const char *path, unsigned mode = 0777);

// The names of the regular files in folder (a symbolic link to one counts,
// a dangling link does not), without hidden names (a leading "."), sorted
// by their bytes, into *names. Returns 0, or -1 with errno set when the
// folder cannot be read (nothing is put into *names then).
int PlatFolders_ListFiles(const char *folder, std::vector<std::string> *names);

// The path of the file name inside the resources folder, or "" when that
// folder cannot be determined or name is null.
std::string PlatFolders_ResourceFile(const char *name);

// The folder that the text of a "user-dirs.dirs" file names under key (such
// as "XDG_DESKTOP_DIR"). Its lines read KEY="$HOME/Folder" or
// KEY="/absolute/path"; a leading "$HOME" is replaced by home. Returns the
// path, or "" when the line is missing or malformed, the path is not
// absolute, or it names home itself (which the file uses for "no such
// folder"). The file may belong to any user: nothing else is read.
std::string PlatFolders_UserDirFromText(const std::string &text, const char *key,
                                        const std::string &home);
