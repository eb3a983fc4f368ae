// A few threads that run the parts of one job at once: the phonetic
// search's stripes. The caller runs part 0 itself and waits for the rest.
// A thread that cannot be started leaves its part to the caller, so a job
// is always done whole. Used by one thread at a time.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class PhonWorkers {
public:
    // Starts up to helpers threads (fewer when the system refuses some).
    explicit PhonWorkers(int helpers);
    // Stops the threads and waits for them.
    ~PhonWorkers();
    PhonWorkers(const PhonWorkers &) = delete;
    PhonWorkers &operator=(const PhonWorkers &) = delete;

    // Runs part(i) for i = 0 .. parts - 1 and returns when all have run:
    // part 0 and those without a thread on the caller, the others on the
    // threads. part must not throw.
    void Run(int parts, const std::function<void(int)> &part);
    // The threads started.
    int Threads() const { return (int)m_threads.size(); }

private:
    void loop(int index);

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_start;                   // a job was posted, or stop
    std::condition_variable m_done;                    // a thread finished its part
    const std::function<void(int)> *m_part = nullptr;  // the job's parts, while it runs
    int m_nParts = 0;                                  // the job's parts
    unsigned long long m_nJob = 0;                     // the number of the last job posted
    int m_nPending = 0;                                // threads still running their part
    bool m_bStop = false;
};
