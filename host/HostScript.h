// HostScript: running the handlers of a helper script that drives another
// application, for the navigators that reach a host that way.
//
// A script is loaded from a path (the resources' "Scripts" folder holds
// them), one of its handlers is called by name with string parameters, and
// it answers an array of strings. Every call is bounded in time: a handler
// that does not answer within its time-out fails (and its run is ended).
//
// The runner behind this interface is replaceable (tests use a fake). The
// default runner treats a script as an executable file: a call runs it with
// the handler's name and the parameters as its arguments and reads its
// standard output as UTF-8, one result per line (in a line, "\n" stands
// for a line break and "\\" for a backslash); the call succeeds when the
// program exits with status 0 within the time-out and its output stays
// within kHostScriptMaxOutputBytes.
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

// Milliseconds one handler call may take.
enum { kHostScriptTimeoutMs = 5000 };
// Most output bytes a handler may write.
enum { kHostScriptMaxOutputBytes = 1024 * 1024 };

// What a runner does. load answers an opaque handle (null on failure) that
// unload releases; call answers 1 with *results replaced, or 0.
struct HostScriptRunner {
    void *(*load)(const char *path);
    void (*unload)(void *script);
    int (*call)(void *script, const char *handler, const std::vector<std::string> &params,
                std::vector<std::string> *results, int timeoutMs);
};

// Milliseconds each call may take from now on (<= 0: kHostScriptTimeoutMs).
void HostScript_SetTimeout(int milliseconds);

// Replaces the runner (copied; null: the executable runner). Scripts loaded
// before keep the runner that loaded them.
void HostScript_SetRunner(const HostScriptRunner *runner);

// The resources' "Scripts" folder with a final "/" into *path; 1, or 0 when
// the resources folder cannot be told.
int HostScript_GetResourcePath(std::string *path);

typedef struct HostScript HostScript;  // opaque

// Loads the script at path. A new handle (free with HostScript_Unload), or
// null when the runner cannot load it.
HostScript *HostScript_Load(const char *path);
// Releases the script; null-safe, clears *script.
void HostScript_Unload(HostScript **script);
// Calls handler with params, bounded by the time-out. 1 with
// *results replaced by the handler's answer, or 0 with *results emptied.
int HostScript_Call(HostScript *script, const char *handler, const std::vector<std::string> &params,
                    std::vector<std::string> *results);
