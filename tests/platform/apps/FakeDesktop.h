// Test support: a desktop of the test's own for the desktop-entry and MIME
// lookups, and recorder programs that report how they were started.
//
// Under one folder: XDG data folders whose "applications" hold the test's
// desktop entries (with their index of types, "mimeinfo.cache") and whose
// "mime/globs2" is the whole MIME database, XDG
// config folders with the defaults ("mimeapps.list"), and a session bus
// address nobody listens on (so that no bus is used or started). GIO reads
// these folders once per process: build the desktop before anything asks.
//
// A recorder is a small script that writes one line to a named pipe: its
// name, then each argument as " [arg]". The test waits on the pipe.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/TestChild.h"

class FakeDesktop {
public:
    FakeDesktop() = default;
    ~FakeDesktop() {
        if (m_fifoFd >= 0) close(m_fifoFd);
        if (m_holdFd >= 0) close(m_holdFd);
    }
    FakeDesktop(const FakeDesktop &) = delete;
    FakeDesktop &operator=(const FakeDesktop &) = delete;

    // Makes the folders under root (an existing, absolute folder) and points
    // the environment at them. False when a step failed.
    bool build(const std::string &root) {
        m_root = root;
        const char *folders[] = {"/data",   "/data/applications", "/data/mime", "/sysdata",
                                 "/config", "/sysconfig",         "/bin"};
        for (const char *f : folders) {
            if (mkdir((root + f).c_str(), 0700) != 0) return false;
        }
        if (mkfifo(fifo().c_str(), 0600) != 0) return false;
        // Opened now without waiting for a writer; poll reports each line.
        m_fifoFd = open(fifo().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fifoFd < 0) return false;
        // A writer of our own keeps the pipe from reporting a hang-up
        // between two recorders.
        m_holdFd = open(fifo().c_str(), O_WRONLY | O_CLOEXEC);
        if (m_holdFd < 0) return false;
        setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root + "/sysdata").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root + "/sysconfig").c_str(), 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + root + "/no-bus").c_str(), 1);
        // Only local files: no virtual-file-system helpers.
        setenv("GIO_USE_VFS", "local", 1);
        return true;
    }

    const std::string &root() const { return m_root; }
    std::string fifo() const { return m_root + "/report"; }

    // A recorder program named name in the desktop's bin folder; its path.
    std::string addRecorder(const std::string &name) {
        std::string path = m_root + "/bin/" + name;
        std::string script =
            "#!/bin/sh\n"
            "{ printf '%s' \"$(basename \"$0\")\"; for a in \"$@\"; do printf ' [%s]' \"$a\"; "
            "done; printf '\\n'; } > '" +
            fifo() + "'\n";
        if (!TestWriteFile(path, script) || chmod(path.c_str(), 0700) != 0) return "";
        return path;
    }

    // Writes the desktop entry id ("x.desktop") with the given lines after
    // its group header.
    bool addEntry(const std::string &id, const std::string &lines) {
        return TestWriteFile(m_root + "/data/applications/" + id,
                             "[Desktop Entry]\nType=Application\n" + lines);
    }

    // Writes the MIME glob list ("weight:type:glob" lines).
    bool setGlobs(const std::string &lines) {
        return TestWriteFile(m_root + "/data/mime/globs2", lines);
    }

    // Writes the applications' index of types ("type=id.desktop;" lines),
    // which the desktop's tools keep beside the entries.
    bool setTypeIndex(const std::string &lines) {
        return TestWriteFile(m_root + "/data/applications/mimeinfo.cache",
                             "[MIME Cache]\n" + lines);
    }

    // Writes the default applications ("type=id.desktop" lines).
    bool setDefaults(const std::string &lines) {
        return TestWriteFile(m_root + "/config/mimeapps.list", "[Default Applications]\n" + lines);
    }

    // The next report line, or "<none>" after 10 s.
    std::string report() {
        double deadline = TestNow() + 10;
        while (m_pending.find('\n') == std::string::npos) {
            struct pollfd p = {m_fifoFd, POLLIN, 0};
            int left = (int)((deadline - TestNow()) * 1000);
            if (left <= 0 || poll(&p, 1, left) <= 0) return "<none>";
            char chunk[512];
            ssize_t n = read(m_fifoFd, chunk, sizeof chunk);
            if (n > 0) m_pending.append(chunk, n);
        }
        size_t end = m_pending.find('\n');
        std::string line = m_pending.substr(0, end);
        m_pending.erase(0, end + 1);
        return line;
    }

private:
    std::string m_root;     // the folder everything lives in
    int m_fifoFd = -1;      // the report pipe, read side
    int m_holdFd = -1;      // the report pipe, our own write side
    std::string m_pending;  // bytes read past the last line handed out
};
