// Processes: the current process's name and id, the user's login name, the
// running processes of this user with their names, and symbols of the
// loaded libraries.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Writes the process name (NUL-terminated, cut to fit) into out and returns
// 1; 0 when out is null or nBytes is 0. The name is the one set with
// PlatProcess_SetName, else the file name of the program that runs.
int PlatProcess_GetName(char *out, size_t nBytes);

// Sets the name this process reports (at most 255 bytes are kept, cut at a
// UTF-8 character boundary). A program such as the trace window sets its own
// name at start. Null or "" goes back to the program's file name. The
// kernel's process name is left as it is.
void PlatProcess_SetName(const char *name);

// The process id (never fails).
int PlatProcess_GetId();

// The login name of the user the process runs as (the real user id's entry
// of the user database), into *name. 1, or 0 when the user has no entry or
// an empty name (*name is then left as it was) or name is null.
int PlatProcess_GetLoginName(std::string *name);

// The ids of the running processes of this user (the effective user),
// ascending; processes that have ended but are not yet collected (zombies)
// are left out. Returns 0, or -1 with errno set when the process list
// cannot be read.
int PlatProcess_ListOwn(std::vector<int> *pids);

// The name of process pid into *name: for this process PlatProcess_GetName,
// for another one the kernel's name of it (at most 15 bytes, as the program
// set it). Returns 1, or 0 when there is no such process.
int PlatProcess_GetNameOf(int pid, std::string *name);

// The display name of process pid: the file name of the program as it was
// started (the last part of its first argument), else, when it has no
// arguments (a kernel thread), its name. Returns 1, or 0 when there is no
// such process.
int PlatProcess_GetDisplayNameOf(int pid, std::string *name);

// The address of the function or variable named symbol (its C name) in the
// first loaded library that has it, in load order, the program first (its
// symbols count only when it exports them); null when none has it.
void *PlatProcess_FindSymbol(const char *symbol);
