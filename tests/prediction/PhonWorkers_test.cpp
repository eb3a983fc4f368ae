// The phonetic search's threads: every part of a job runs once, whatever
// the number of parts against the threads, job after job.
#include "prediction/PhonWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

TEST(PhonWorkers, EveryPartRunsOnceJobAfterJob) {
    PhonWorkers workers(3);
    EXPECT_EQ(3, workers.Threads());
    const std::thread::id caller = std::this_thread::get_id();
    // Fewer parts than threads, as many, more, none.
    const int parts[] = {1, 2, 4, 7, 0, 4, 3};
    for (int round = 0; round < 50; ++round) {
        for (int n : parts) {
            std::vector<std::atomic<int>> runs(8);
            std::atomic<int> zeroOnCaller{0};
            workers.Run(n, [&](int i) {
                runs[(size_t)i].fetch_add(1);
                if (i == 0 && std::this_thread::get_id() == caller) zeroOnCaller = 1;
            });
            for (int i = 0; i < 8; ++i) {
                ASSERT_EQ(i < n ? 1 : 0, runs[(size_t)i].load()) << n << " parts, part " << i;
            }
            EXPECT_EQ(n > 0 ? 1 : 0, zeroOnCaller.load()) << n;
        }
    }
}

// Run returns only when the threads' parts are done: what they wrote is
// there to read.
TEST(PhonWorkers, RunWaitsForTheThreadsParts) {
    PhonWorkers workers(3);
    for (int round = 0; round < 200; ++round) {
        int out[4] = {0, 0, 0, 0};
        workers.Run(4, [&](int i) {
            if (i != 0) std::this_thread::yield();
            out[i] = round + i;
        });
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(round + i, out[i]);
        }
    }
}

// Without threads the caller runs every part.
TEST(PhonWorkers, NoThreadsLeavesEveryPartToTheCaller) {
    PhonWorkers workers(0);
    EXPECT_EQ(0, workers.Threads());
    const std::thread::id caller = std::this_thread::get_id();
    int ran = 0;
    workers.Run(3, [&](int) {
        EXPECT_EQ(caller, std::this_thread::get_id());
        ++ran;
    });
    EXPECT_EQ(3, ran);
}
