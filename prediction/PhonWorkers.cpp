// Design. Each thread waits for the job number to change, runs its part
// (thread k runs part k + 1) when the job has one, and counts itself done;
// the caller runs part 0 and the parts of threads that do not exist, then
// waits until the count reaches zero. The job's function stays the
// caller's: the threads only call it while Run waits.
#include "prediction/PhonWorkers.h"

#include <system_error>

#include "MapCommon/Dbg.h"

PhonWorkers::PhonWorkers(int helpers) {
    for (int i = 0; i < helpers; ++i) {
        try {
            m_threads.emplace_back([this, i] { loop(i); });
        } catch (const std::system_error &) {
            Dbg1("PhonWorkers >> cannot start a thread; its parts run on the caller\n");
            break;
        }
    }
}

PhonWorkers::~PhonWorkers() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
    }
    m_start.notify_all();
    for (std::thread &t : m_threads) t.join();
}

void PhonWorkers::Run(int parts, const std::function<void(int)> &part) {
    const int threads = (int)m_threads.size();
    int posted = parts - 1 < threads ? parts - 1 : threads;
    if (posted < 0) posted = 0;
    if (posted > 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_part = &part;
        m_nParts = parts;
        m_nPending = posted;
        ++m_nJob;
    }
    if (posted > 0) m_start.notify_all();
    if (parts > 0) part(0);
    for (int i = posted + 1; i < parts; ++i) part(i);
    if (posted > 0) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_nPending == 0; });
        m_part = nullptr;
    }
}

void PhonWorkers::loop(int index) {
    unsigned long long seen = 0;
    for (;;) {
        const std::function<void(int)> *part = nullptr;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_start.wait(lock, [&] { return m_bStop || m_nJob != seen; });
            if (m_bStop) return;
            seen = m_nJob;
            // A job with fewer parts than threads leaves this one idle.
            if (index + 1 >= m_nParts) continue;
            part = m_part;
        }
        (*part)(index + 1);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_nPending;
        }
        m_done.notify_one();
    }
}
