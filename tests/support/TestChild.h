// Test support: separate processes and isolated port folders for tests that
// cross a real process boundary.
#pragma once

#include <sys/types.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

// Monotonic seconds.
double TestNow();

// Removes a file or a folder with everything in it; missing paths are fine.
void TestRemoveTree(const std::string &path);

// Writes bytes to a new file at path (replacing one there); false on failure.
bool TestWriteFile(const std::string &path, const std::string &bytes);

// The bytes of the file at path, or "<missing>" when it cannot be read.
std::string TestReadFile(const std::string &path);

// The names in a folder ("." and ".." left out); empty when it cannot be
// read.
std::set<std::string> TestFilesIn(const std::string &folder);

// The names in a folder that a save has there only while it runs: side
// files ("<name>.XXXXXX.tmp") and lock files ("<name>.lock"). Empty once
// every save has finished or failed.
std::set<std::string> TestSaveFilesIn(const std::string &folder);

// The permission bits of the file at path (not following a link at it),
// or -1 when there is none.
int TestFileMode(const std::string &path);

// True when name is the name of a side file of a save of the file named
// targetName: "<targetName>.XXXXXX.tmp", six letters or digits.
bool TestIsSideName(const std::string &targetName, const std::string &name);

// Sets the process's file-creation mask while the object lives.
class TestUmask {
public:
    explicit TestUmask(unsigned mask);
    ~TestUmask();
    TestUmask(const TestUmask &) = delete;
    TestUmask &operator=(const TestUmask &) = delete;

private:
    unsigned m_previous;
};

// A fresh, empty folder under the temp folder for one test; it goes away
// with everything in it when the object does.
class TestTempFolder {
public:
    TestTempFolder();
    ~TestTempFolder();
    TestTempFolder(const TestTempFolder &) = delete;
    TestTempFolder &operator=(const TestTempFolder &) = delete;

    // The folder, empty when it could not be made.
    const std::string &path() const { return m_path; }
    // A path inside the folder.
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// A fresh port folder for one test: TAVIX_PORT_DIR points at it while the
// object lives.
class TestPortFolder : public TestTempFolder {
public:
    TestPortFolder();
    ~TestPortFolder();
};

// Calls poll over and over, with no pause (it looks at what the children
// change meanwhile), until every child in children has exited, reaping each
// after each call. Returns their exit statuses in the same order, as
// TestChild::waitExit gives them (128 + signal when killed).
std::vector<int> TestPollUntilChildrenExit(const std::vector<pid_t> &children,
                                           const std::function<void()> &poll);

// Forks a child that becomes uid (groups dropped, group and user id set),
// connects to the port socket at socketPath, sends record and waits up to
// waitMs for the owner's answer. The child's exit status: 0 when the owner
// dropped the connection unanswered, 1 when it answered, 2 when the child
// could not become uid, 3 when it could not connect, 4 when nothing ended
// within waitMs. Returns the child's pid, or -1 when fork failed.
pid_t TestForkForeignSender(uid_t uid, const std::string &socketPath,
                            const std::vector<unsigned char> &record, int waitMs);

// A child program with pipes to its standard input and output. The child is
// killed and reaped when the object goes away.
class TestChild {
public:
    TestChild() = default;
    ~TestChild();
    TestChild(const TestChild &) = delete;
    TestChild &operator=(const TestChild &) = delete;

    // Starts program with args (argv[0] is the program). Returns false when
    // it cannot be started.
    bool start(const std::string &program, const std::vector<std::string> &args);

    // Writes one line (a newline is added) to the child's standard input.
    bool writeLine(const std::string &line);

    // Reads one line (without its newline) of the child's standard output,
    // running this thread's run loop meanwhile when pumpLoop is set. Returns
    // false at end of output or when `seconds` pass.
    bool readLine(std::string *line, double seconds, bool pumpLoop);

    // Reads what is left of the child's output, until it closes it.
    std::string readAll();

    // Runs this thread's loop until the child exits; returns its exit status
    // (128 + signal when killed), or -1 when it still runs after `seconds`.
    int waitExit(double seconds);

    // Takes charge of a child started some other way (without pipes).
    void adopt(pid_t pid) { m_pid = pid; }

    // Kills and reaps the child at once.
    void kill();

    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;        // the child, -1 once reaped
    int m_in = -1;           // write end of its standard input
    int m_out = -1;          // read end of its standard output
    std::string m_buffered;  // output read past the last line returned
};
