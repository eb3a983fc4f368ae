// Helper scripts: the replaceable runner and the executable runner.
#include "host/HostScript.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/PlatFolders.h"
#include "platform/PlatLaunch.h"

// ---- the executable runner -------------------------------------------------

static void *execLoad(const char *path) {
    if (path == nullptr || access(path, X_OK) != 0) return nullptr;
    // The handle is only a heap copy of the path. Nothing runs at load, so each call starts a new
    // process and no script state carries over between calls.
    return new (std::nothrow) std::string(path);
}

// The cast must name the type execLoad allocated, since the runner interface passes handles as
// void pointers.
static void execUnload(void *script) { delete (std::string *)script; }

// Monotonic seconds (the system's clock, whatever clock the run loop uses).
static double now() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A result line with its escapes undone: "\n" is a line break, "\\" a
// backslash; any other backslash stays as it is.
static std::string unescape(const std::string &line) {
    std::string out;
    for (size_t i = 0; i < line.size(); i++) {
        if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == 'n' || line[i + 1] == '\\')) {
            out += line[i + 1] == 'n' ? '\n' : '\\';
            // Steps over the second character so it is not examined again: backslash, backslash, n
            // becomes a backslash and an n, not a line break.
            i++;
        } else {
            out += line[i];
        }
    }
    return out;
}

// Splits output into lines (a last line without a newline counts too).
static void splitLines(const std::string &output, std::vector<std::string> *lines) {
    size_t begin = 0;
    while (begin < output.size()) {
        size_t end = output.find('\n', begin);
        if (end == std::string::npos) end = output.size();
        // Splitting comes before unescaping, so an escaped line break stays inside its result.
        // "a\n\nb" with real newlines gives "a", "" and "b"; empty output gives no results.
        lines->push_back(unescape(output.substr(begin, end - begin)));
        begin = end + 1;
    }
}

static int execCall(void *script, const char *handler, const std::vector<std::string> &params,
                    std::vector<std::string> *results, int timeoutMs) {
    const std::string &path = *(std::string *)script;
    // The array borrows the characters of path, handler and params, so these must stay unchanged
    // until the program has been started.
    std::vector<const char *> argv = {path.c_str(), handler};
    for (const std::string &param : params) argv.push_back(param.c_str());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return 0;
    int pid = 0;
    int started = PlatLaunch_Start(path.c_str(), argv.data(), 0, pipeFds[1], &pid) == 0;
    // The parent must drop its write end, or read would never report end of output after the
    // program exits.
    close(pipeFds[1]);
    if (!started) {
        close(pipeFds[0]);
        return 0;
    }
    // One deadline covers both reading and exit: with 5000 ms, output that ends after 4200 ms
    // leaves about 800 ms for the wait below.
    double deadline = now() + timeoutMs / 1000.0;
    std::string output;
    bool ok = true;
    for (;;) {
        // Recomputed on every pass, so interrupted calls and output arriving in small pieces
        // cannot extend the limit.
        int left = (int)((deadline - now()) * 1000);
        if (left <= 0) {
            ok = false;
            break;
        }
        struct pollfd watch = {pipeFds[0], POLLIN, 0};
        int n = poll(&watch, 1, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        char buffer[4096];
        ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // end of output
        // Tested before appending, so output never grows past the limit; exactly the limit is
        // still accepted.
        if (output.size() + (size_t)got > (size_t)kHostScriptMaxOutputBytes) {
            ok = false;
            break;
        }
        output.append(buffer, (size_t)got);
    }
    // Closed before waiting, so a program that is still writing gets a broken pipe instead of
    // blocking on a full one.
    close(pipeFds[0]);
    int status = -1;
    int left = (int)((deadline - now()) * 1000);
    // If reading failed, the short circuit skips this wait and goes straight to ending the
    // program.
    if (!ok || PlatLaunch_Wait(pid, left > 0 ? left : 0, &status) != 1) {
        PlatLaunch_Quit(pid, 500);
        PlatLaunch_Wait(pid, 1000, nullptr);
        return 0;
    }
    if (status != 0) return 0;
    // This appends, relying on HostScript_Call having emptied results first.
    splitLines(output, results);
    return 1;
}

static const HostScriptRunner kExecRunner = {execLoad, execUnload, execCall};

// ---- interface ---------------------------------------------------------------

static struct {
    HostScriptRunner runner;  // the runner new scripts use
    int timeoutMs;            // bound of one call
} gScript = {kExecRunner, kHostScriptTimeoutMs};

struct HostScript {
    // Held by value, so a handle goes back to the functions that made it even after
    // HostScript_SetRunner.
    HostScriptRunner runner;  // the runner that loaded it
    void *handle;             // the runner's handle
};

void HostScript_SetRunner(const HostScriptRunner *runner) {
    gScript.runner = runner != nullptr ? *runner : kExecRunner;
}

void HostScript_SetTimeout(int milliseconds) {
    gScript.timeoutMs = milliseconds > 0 ? milliseconds : kHostScriptTimeoutMs;
}

int HostScript_GetResourcePath(std::string *path) {
    char folder[1024];
    if (path == nullptr || PlatFolders_Get(kPlatFolderResources, folder, sizeof folder) != 0)
        return 0;
    *path = std::string(folder) + "/Scripts/";
    return 1;
}

HostScript *HostScript_Load(const char *path) {
    if (path == nullptr || gScript.runner.load == nullptr) return nullptr;
    void *handle = gScript.runner.load(path);
    if (handle == nullptr) return nullptr;
    HostScript *script = new (std::nothrow) HostScript{gScript.runner, handle};
    // Without a HostScript to own it, the handle would leak.
    if (script == nullptr && gScript.runner.unload != nullptr) gScript.runner.unload(handle);
    return script;
}

void HostScript_Unload(HostScript **script) {
    if (script == nullptr || *script == nullptr) return;
    if ((*script)->runner.unload != nullptr) (*script)->runner.unload((*script)->handle);
    delete *script;
    *script = nullptr;
}

int HostScript_Call(HostScript *script, const char *handler, const std::vector<std::string> &params,
                    std::vector<std::string> *results) {
    if (results == nullptr) return 0;
    // Emptied before the other checks, so a null script also leaves no old results. params must
    // therefore not be the same vector as results.
    results->clear();
    if (script == nullptr || handler == nullptr || script->runner.call == nullptr) return 0;
    // The time-out is read at each call, so a new value also applies to scripts already loaded.
    if (!script->runner.call(script->handle, handler, params, results, gScript.timeoutMs)) {
        // Drops anything a runner stored before it failed.
        results->clear();
        return 0;
    }
    return 1;
}
