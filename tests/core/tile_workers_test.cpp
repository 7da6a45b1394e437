// The tile workers' queue: every job runs once, on a thread numbered within the count asked for,
// the caller's thread among them, drained or left for the destructor (no job may be left queued
// with every worker asleep); a job's exception comes back to the caller.
#include "core/tile_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace core {
namespace {

TEST(TileWorkers, EveryJobRunsOnceOnANumberedThread) {
    for (auto [threads, drained] :
         {std::pair{1, true}, {2, true}, {3, true}, {8, true}, {2, false}, {8, false}}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, drained " << drained);
        constexpr int JOBS = 2000;
        std::vector<std::atomic<int>> runs(JOBS);
        std::mutex lock;
        std::set<int> numbers;
        std::set<std::thread::id> ids;
        const std::thread::id caller = std::this_thread::get_id();
        bool callerIsZero = true;
        {
            TileWorkers workers(threads);
            EXPECT_EQ(workers.workers(), threads);
            for (int k = 0; k < JOBS; ++k) {
                workers.run([&, k](int worker) {
                    // Some work, so that the queue fills and the caller takes its part.
                    volatile double sum = 0;
                    for (int i = 0; i < 2000; ++i) {
                        sum = sum + i * 0.5;
                    }
                    ++runs[size_t(k)];
                    std::lock_guard<std::mutex> guard(lock);
                    numbers.insert(worker);
                    ids.insert(std::this_thread::get_id());
                    if ((std::this_thread::get_id() == caller) != (worker == 0)) {
                        callerIsZero = false;
                    }
                });
            }
            if (drained) {
                workers.drain();
            }
        }
        for (int k = 0; k < JOBS; ++k) {
            EXPECT_EQ(runs[size_t(k)], 1) << "job " << k;
        }
        EXPECT_TRUE(callerIsZero);
        EXPECT_LE(ids.size(), size_t(threads));
        EXPECT_GE(*numbers.begin(), 0);
        EXPECT_LT(*numbers.rbegin(), threads);
    }
}

TEST(TileWorkers, AJobsExceptionReachesTheCallerOnce) {
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        TileWorkers workers(threads);
        std::atomic<int> done{0};
        bool thrown = false;
        try {
            for (int k = 0; k < 200; ++k) {
                workers.run([&, k](int) {
                    if (k == 50) {
                        throw std::runtime_error("tile 50");
                    }
                    ++done;
                });
            }
            workers.drain();
        } catch (const std::runtime_error& error) {
            thrown = std::string(error.what()) == "tile 50";
        }
        EXPECT_TRUE(thrown);
        // Once rethrown it is gone: the workers take jobs again.
        workers.drain();
        workers.run([&](int) { ++done; });
        EXPECT_NO_THROW(workers.drain());
        EXPECT_GE(done.load(), 51);
    }
}

} // namespace
} // namespace core
