// Test support: counts the requests that processes make on the desktop's
// accessibility bus. A monitor connection on that bus sees every method
// call; each is counted by its sender's connection, and the connections
// are told apart by process afterwards, so one program's requests (every
// read of another application's user interface is one) can be counted
// without changing the program.
#pragma once

#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

class TestChild;

struct _GDBusConnection;

// Starts program as child so that it answers every accessibility request
// over the bus, where the monitor sees it. GTK's bridge offers each reader a
// private connection of its own, a socket under the runtime folder, and a
// request sent that way passes no bus; the program is started with a
// runtime folder that cannot be made, which turns that off. (Its work per
// request is the same.) False when it cannot be started.
bool DeskStartOnBus(TestChild &child, const std::string &program,
                    const std::vector<std::string> &args);

class DeskBusCalls {
public:
    DeskBusCalls() = default;
    ~DeskBusCalls();
    DeskBusCalls(const DeskBusCalls &) = delete;
    DeskBusCalls &operator=(const DeskBusCalls &) = delete;

    // Connects to the accessibility bus twice, once as a monitor of method
    // calls. False, with the reason in error(), when there is no such bus
    // or it refuses a monitor.
    bool start();

    // Forgets the counts so far.
    void reset();

    // The method calls counted since the last reset whose sender belongs to
    // process pid, in all and by member ("GetState", ...).
    long callsBy(pid_t pid, std::map<std::string, long> *byMember = nullptr);

    const std::string &error() const { return m_error; }

    // Called by the monitor's filter (public for the C callback).
    void count(const char *sender, const char *member);

private:
    pid_t pidOf(const std::string &sender);

    _GDBusConnection *m_monitor = nullptr;
    _GDBusConnection *m_asker = nullptr;  // for the senders' pids
    unsigned m_filter = 0;
    std::mutex m_mu;  // the counts; the monitor's thread adds to them
    std::map<std::string, std::map<std::string, long>> m_counts;  // sender -> member -> n
    std::map<std::string, pid_t> m_pids;                          // sender -> pid, 0 unknown
    std::string m_error;
};
