// Process, folder and rights utilities that every program of the suite
// uses: names of running processes and finding or quitting one by name,
// the standard folders as UTF-8 paths ending in "/", resolving "~" and
// symbolic links, a file's permission bits as three digits, looking a
// function up by its symbol name, and the accessibility and rights queries.
//
// Processes are named by a process number of two unsigned 32-bit halves:
// high 0 and low the process id; both 0 is no process, a low half of 0 is
// treated as no process, and { 0, 2 } is the current process. Only
// processes of this user are found.
//
// Result buffers: the current process name (64 bytes) and each standard
// folder (256 bytes) live in this module, are overwritten by the next call
// of the same function and stay valid until then. They and the nesting
// depth of MOP_ResolveAll are process-wide and unguarded: call each
// function from one thread at a time (the programs call them on the main
// thread).
//
// Functions return 1 for success and 0 for failure unless stated; a buffer
// argument is an 8-bit buffer with its size in bytes. Nothing here writes a
// trace line except MOP_Sudo.
#pragma once

// A process number: high half, low half (the process id).
struct MOPProcessNumber {
    unsigned int high;
    unsigned int low;
};

// The current process, whatever its id.
enum { kMOPCurrentProcessLow = 2 };

// Longest path MOP_ResolveAll takes, terminator included.
enum { kMOPMaxResolvePathBytes = 512 };

// The process id a process number stands for, or 0 for no process.
int MOP_GetProcessId(const MOPProcessNumber *psn);

// The name of the process into buffer (with its terminator): this process's
// own name (PlatProcess_GetName), another's kernel name (at most 15 bytes).
// Fails on a null argument, a size below 1, no such process, or a name
// whose length is not below size.
int MOP_GetProcessName(char *buffer, int size, const MOPProcessNumber *psn);

// The display name of the process, UTF-8: the file name of the program as
// it was started. Fails as MOP_GetProcessName.
int MOP_GetProcessDispName(char *buffer, int size, const MOPProcessNumber *psn);

// The name of the front application (UTF-8, with its terminator) as the
// desktop names it, else its process name (MOP_GetProcessName). The answer
// comes from the desktop layer's provider (platform/PlatFront.h); without
// one, or with no front application, it fails. Also fails on a null buffer,
// a size below 1 or a name whose length is not below size; buffer is left
// as it was on failure.
int MOP_GetFrontProcessName(char *buffer, int size);

// The current process's name in the 64-byte result buffer, or null when it
// does not fit.
const char *MOP_GetCurrentProcessName();

// The first running process of this user, by ascending id, whose name
// (MOP_GetProcessName) equals name byte for byte. Names of 63 bytes or more
// never match. *psn is cleared first and set on success.
int MOP_FindProcessByName(const char *name, MOPProcessNumber *psn);

// The same over display names.
int MOP_FindProcessByDisplayName(const char *name, MOPProcessNumber *psn);

// Finds the process as above and quits it: SIGTERM, then SIGKILL when it
// has not ended within a second. 1 when it was found and has ended.
int MOP_KillProcessByName(const char *name);
int MOP_KillProcessByDisplayName(const char *name);

// The standard folders with a final "/" in their 256-byte result buffers,
// or null when the folder is unknown or its path passes 254 bytes:
// the user's home, the user's documents, the data folder shared by all
// users of the machine, the program's resources, and the resources
// followed by the chosen language's folder ("<language>.lproj/", see
// LocStr.h; "en.lproj/" without localizations). The localized path is left
// unchanged (empty until its first success) on failure.
const char *MOP_GetUserHomePath();
const char *MOP_GetUserDocumentsPath();
const char *MOP_GetApplicationSupportPath();
const char *MOP_GetBundleResourcePath();
const char *MOP_GetLocalizedBundleResourcePath();

// Linux has no alias files: always 0.
int MOP_IsAlias(const char *path);

// Without aliases, copies path into buffer when it is shorter than size.
int MOP_ResolveAlias(const char *path, char *buffer, int size);

// The path with every symbolic link, "." and ".." resolved (no final "/").
// Fails for a path that names nothing (also a dangling link) or a result
// that does not fit.
int MOP_ResolveSymlink(const char *path, char *buffer, int size);

// The path with a leading "~" replaced by the home folder: "~" alone gives
// the home folder with its final "/" (when shorter than size); "~/rest"
// the home folder and rest with one "/" between (size at most 512, result
// shorter than size); any other path ("~user/x", "x~") is copied when
// shorter than size.
int MOP_ResolveTilde(const char *path, char *buffer, int size);

// The path with "~", aliases and symbolic links resolved until it no longer
// changes, at most ten nested passes after the first. Fails for a null
// argument, a path of kMOPMaxResolvePathBytes or more, or a path that
// names nothing. buffer may be the path itself.
int MOP_ResolveAll(const char *path, char *buffer, int size);

// 1 when this process can use the desktop's accessibility: the desktop
// layer's provider is installed and reaches the accessibility bus; else 0.
int MOP_IsAXAPIAvailable();

// The focused accessibility element of the front application (that
// application's own element when nothing in it has the focus), or null when
// accessibility is not available or there is none. Owned by the caller,
// who releases it with PlatFront_ReleaseElement (platform/PlatFront.h); in
// the desktop layer it is a PlatAccessElement.
void *MOP_CopyFocusedUIElement();

// The permission bits as three decimal digits (owner, group, others: mode
// 0755 gives 755), or -1 for a null or empty path or a missing file.
int MOP_GetModNum(const char *path);

// Sets the permission bits to mode (a number: 0666 is 438).
int MOP_SetModNum(const char *path, int mode);

// Sets the permission bits from three digits as MOP_GetModNum gives them
// (0 to 777; a digit of 8 or 9 is refused). The bits above the low nine
// are kept; when the low nine already equal the digits nothing is written.
int MOP_SetModNum_old(const char *path, int digits);

// The address of a function or variable by its symbol name in the linker
// form, with a leading underscore ("_getenv" finds getenv), in the first
// loaded image that has it; null when none has it or the name has no
// leading underscore.
void *MOP_GetFunctionAddress(const char *symbol);

// Would run the tool with administrator rights. Nothing in the suite runs
// with raised rights on Linux: traces a "[Failed] " line and returns 0.
// args is a null-terminated list (may be null).
int MOP_Sudo(const char *tool, const char *const *args);

// The text of the focused element: does nothing, sets *nUnits (when given)
// to 0 and returns 0.
int AXU_GetTextOfFocusedElement(unsigned short *buffer, int nMaxUnits, int *nUnits);
