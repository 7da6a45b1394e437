// Threads kept between frames: every piece of every round once, side by side, failures passed on.
#include "core/frame_workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace core {
namespace {

// Rounds of different sizes one after another (some after the threads have gone to sleep, some
// at once): each piece runs once, on a worker number of the object's.
TEST(FrameWorkers, EveryPieceOfEveryRoundRunsOnce) {
    const size_t counts[] = {0, 1, 3, 7, 255, 1000, 2, (size_t(1) << 20) + 5};
    for (int threads : {1, 2, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        FrameWorkers workers(threads);
        EXPECT_EQ(workers.threads(), threads);
        for (size_t count : counts) {
            std::vector<std::atomic<int>> runs(count);
            std::atomic<bool> badWorker{false};
            workers.forEach(count, [&](size_t piece, int worker) {
                runs[piece].fetch_add(1, std::memory_order_relaxed);
                if (worker < 0 || worker >= threads) {
                    badWorker = true;
                }
            });
            size_t wrong = 0;
            for (const std::atomic<int>& n : runs) {
                wrong += n.load() != 1;
            }
            EXPECT_EQ(wrong, 0u) << count << " pieces";
            EXPECT_FALSE(badWorker.load());
        }
    }
}

// Two pieces that each wait for the other to start can only finish side by side: a started
// thread takes one while the caller holds the other.
TEST(FrameWorkers, PiecesRunSideBySide) {
    FrameWorkers workers(2);
    for (int round = 0; round < 20; ++round) {
        std::mutex lock;
        std::condition_variable changed;
        int begun = 0;
        bool bothSeen[2] = {false, false};
        workers.forEach(2, [&](size_t piece, int) {
            std::unique_lock<std::mutex> guard(lock);
            ++begun;
            changed.notify_all();
            // Bounded generously: a failure shows as a piece that did not see the other.
            bothSeen[piece] =
                changed.wait_for(guard, std::chrono::seconds(60), [&] { return begun == 2; });
        });
        ASSERT_TRUE(bothSeen[0] && bothSeen[1]) << "round " << round;
    }
}

// A piece that throws: the others still run, forEach rethrows it, and the next round is whole.
TEST(FrameWorkers, AFailureIsRethrownAfterTheRound) {
    FrameWorkers workers(4);
    std::atomic<int> ran{0};
    EXPECT_THROW(workers.forEach(100,
                                 [&](size_t piece, int) {
                                     ran.fetch_add(1);
                                     if (piece == 37) {
                                         throw std::runtime_error("piece 37");
                                     }
                                 }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 100);
    ran = 0;
    workers.forEach(100, [&](size_t, int) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 100);
}

} // namespace
} // namespace core
