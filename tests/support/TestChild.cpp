/*
 * Gives tests scratch files and folders, and child processes with waits on them. A TestChild goes
 * from start or adopt, through line traffic on two pipes, to waitExit or kill; m_pid and both
 * descriptors are -1 when there is nothing to act on, and the methods test for that first. Output
 * read past a newline stays in m_buffered, which readLine and readAll use up before touching the
 * pipe. readLine can turn the run loop while it waits and waitExit does so, letting a test serve
 * its child from the same thread.
 */
#include "tests/support/TestChild.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/RunLoop.h"

extern char **environ;

double TestNow() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec * 1e-9;
}

void TestRemoveTree(const std::string &path) {
    struct stat st;
    // lstat does not follow links, so a link to a folder is itself unlinked and the folder it
    // points at keeps its contents.
    if (lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        // A test may have taken away the owner's permissions; without them the folder could be
        // neither listed nor emptied.
        chmod(path.c_str(), 0700);
        if (DIR *d = opendir(path.c_str())) {
            while (struct dirent *e = readdir(d)) {
                std::string name = e->d_name;
                if (name != "." && name != "..") TestRemoveTree(path + "/" + name);
            }
            closedir(d);
        }
        rmdir(path.c_str());
    } else {
        unlink(path.c_str());
    }
}

bool TestWriteFile(const std::string &path, const std::string &bytes) {
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose flushes what stdio still holds, so a full disk may show only here. It comes before ok
    // so that the file is closed after a short write too.
    return fclose(f) == 0 && ok;
}

std::string TestReadFile(const std::string &path) {
    FILE *f = fopen(path.c_str(), "rb");
    if (f == nullptr) return "<missing>";
    std::string bytes;
    char chunk[4096];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) bytes.append(chunk, n);
    fclose(f);
    return bytes;
}

std::set<std::string> TestFilesIn(const std::string &folder) {
    std::set<std::string> names;
    if (DIR *dir = opendir(folder.c_str())) {
        while (struct dirent *entry = readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

std::set<std::string> TestSaveFilesIn(const std::string &folder) {
    std::set<std::string> names;
    auto endsWith = [](const std::string &name, const std::string &end) {
        return name.size() > end.size() &&
               name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    for (const std::string &name : TestFilesIn(folder))
        if (endsWith(name, ".tmp") || endsWith(name, ".lock")) names.insert(name);
    return names;
}

int TestFileMode(const std::string &path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return -1;
    return (int)(st.st_mode & 07777);
}

bool TestIsSideName(const std::string &targetName, const std::string &name) {
    const size_t n = targetName.size();
    // The 11 are the dot, six characters and ".tmp". For "a.dct" (n = 5), "a.dct.Ab12Cd.tmp" has
    // 16: the dot at 5, the six at 6 to 11, ".tmp" from 12.
    if (name.size() != n + 11 || name.compare(0, n, targetName) != 0 || name[n] != '.')
        return false;
    for (size_t i = n + 1; i < n + 7; ++i)
        if (!isalnum((unsigned char)name[i])) return false;
    return name.compare(n + 7, 4, ".tmp") == 0;
}

TestUmask::TestUmask(unsigned mask) : m_previous((unsigned)umask((mode_t)mask)) {}

// The mask belongs to the whole process, so nested objects must go away in reverse order, as
// scopes make them.
TestUmask::~TestUmask() { umask((mode_t)m_previous); }

TestTempFolder::TestTempFolder() {
    const char *tmp = getenv("TMPDIR");
    std::string base = (tmp != nullptr && tmp[0] == '/') ? tmp : P_tmpdir;
    std::string pattern = base + "/tvxtest-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) != nullptr) m_path = buffer.data();
}

TestTempFolder::~TestTempFolder() {
    if (!m_path.empty()) TestRemoveTree(m_path);
}

TestPortFolder::TestPortFolder() {
    if (!path().empty()) setenv("TAVIX_PORT_DIR", path().c_str(), 1);
}

// Runs before the base destructor removes the folder, so the variable does not outlive what it
// names.
TestPortFolder::~TestPortFolder() { unsetenv("TAVIX_PORT_DIR"); }

TestChild::~TestChild() {
    kill();
    if (m_in >= 0) close(m_in);
    if (m_out >= 0) close(m_out);
}

bool TestChild::start(const std::string &program, const std::vector<std::string> &args) {
    int in[2], out[2];
    // Close-on-exec keeps this process's pipe ends out of the child, which would otherwise hold
    // its own input open and never see its end. The dup2 copies at 0 and 1 do not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> all = {program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    // These pointers lead into the strings of all, which must stay unchanged until posix_spawn
    // returns.
    for (std::string &a : all) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With out[1] still open here, reads from m_out would never reach end of output after the
    // child exits.
    close(in[0]);
    close(out[1]);
    m_in = in[1];
    m_out = out[0];
    if (rc != 0) m_pid = -1;
    return rc == 0;
}

bool TestChild::writeLine(const std::string &line) {
    std::string text = line + "\n";
    return m_in >= 0 && write(m_in, text.data(), text.size()) == (ssize_t)text.size();
}

bool TestChild::readLine(std::string *line, double seconds, bool pumpLoop) {
    double deadline = TestNow() + seconds;
    for (;;) {
        // One read may bring several lines: "a\nb\nc" returns "a" now and "b" on the next call
        // without a read, while "c" waits for its newline.
        size_t end = m_buffered.find('\n');
        if (end != std::string::npos) {
            *line = m_buffered.substr(0, end);
            m_buffered.erase(0, end + 1);
            return true;
        }
        if (m_out < 0) return false;
        const double left = deadline - TestNow();
        if (pumpLoop && left > 0) RunLoop_RunInMode(nullptr, nullptr, 0.005, false);
        // Output already there is read even when no time is left, so that
        // a zero wait takes what the child has printed.
        struct pollfd pfd = {m_out, POLLIN, 0};
        // When pumping, the 5 ms loop run above is the wait and poll only looks. Otherwise it
        // sleeps at most 20 ms: 0.0125 s left gives 12.
        int waitMs = pumpLoop || left <= 0 ? 0 : (left < 0.020 ? (int)(left * 1000) : 20);
        if (poll(&pfd, 1, waitMs) <= 0) {
            if (TestNow() >= deadline) return false;
            continue;
        }
        char buffer[4096];
        ssize_t n = read(m_out, buffer, sizeof buffer);
        // An unfinished last line stays in m_buffered, where readAll finds it.
        if (n <= 0) return false;
        m_buffered.append(buffer, (size_t)n);
    }
}

std::string TestChild::readAll() {
    std::string text = m_buffered;
    m_buffered.clear();
    char buffer[4096];
    ssize_t n;
    while (m_out >= 0 && (n = read(m_out, buffer, sizeof buffer)) > 0)
        text.append(buffer, (size_t)n);
    return text;
}

std::vector<int> TestPollUntilChildrenExit(const std::vector<pid_t> &children,
                                           const std::function<void()> &poll) {
    std::vector<int> codes(children.size(), -1);
    std::vector<bool> exited(children.size(), false);
    size_t nRunning = children.size();
    while (nRunning > 0) {
        poll();
        for (size_t i = 0; i < children.size(); ++i) {
            int status = 0;
            // A reaped pid may be reused by the system, so exited keeps it from being waited for
            // again.
            if (!exited[i] && waitpid(children[i], &status, WNOHANG) == children[i]) {
                codes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                exited[i] = true;
                --nRunning;
            }
        }
    }
    return codes;
}

// Also -1 when no child is held. After a timeout m_pid is kept, so the child can be waited for
// again or killed.
int TestChild::waitExit(double seconds) {
    if (m_pid <= 0) return -1;
    double deadline = TestNow() + seconds;
    while (TestNow() < deadline) {
        int status;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        RunLoop_RunInMode(nullptr, nullptr, 0.01, false);
    }
    return -1;
}

void TestChild::kill() {
    // To ::kill, -1 means every process it may signal and 0 the caller's own group, so neither may
    // get through.
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

pid_t TestForkForeignSender(uid_t uid, const std::string &socketPath,
                            const std::vector<unsigned char> &record, int waitMs) {
    pid_t child = fork();
    if (child != 0) return child;
    // Groups go first, since setgroups and setgid need the privilege that setuid gives up. _exit
    // skips the exit handlers and stdio buffers copied from the test process.
    if (setgroups(0, nullptr) != 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(2);
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
    if (fd < 0 || connect(fd, (struct sockaddr *)&addr, sizeof addr) != 0) _exit(3);
    // MSG_NOSIGNAL keeps SIGPIPE from killing the child, and so replacing its status, when the
    // owner has already hung up.
    send(fd, record.data(), record.size(), MSG_NOSIGNAL);
    struct pollfd pfd = {fd, POLLIN, 0};
    // A hangup wakes poll as well as an answer does; recv then tells them apart, with 0 or an
    // error counting as dropped.
    if (poll(&pfd, 1, waitMs) <= 0) _exit(4);
    char buffer[64];
    _exit(recv(fd, buffer, sizeof buffer, 0) > 0 ? 1 : 0);
}
