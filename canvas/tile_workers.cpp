// Worker threads that sample the module's tiles while the module maps the next ones.
#include "canvas/tile_workers.h"

#include "canvas/cancel_signals.h"

#include <cstdlib>
#include <sched.h>

namespace canvas {

namespace {

// Jobs waiting per worker before run() waits: enough to keep the workers busy, few enough
// that the copied maps stay small.
constexpr size_t QUEUED_PER_WORKER = 4;

} // namespace

int threadCount(int wanted) {
    if (wanted > 0) {
        return wanted;
    }
    if (const char* text = std::getenv("ZEDOVA_THREADS"); text && text[0]) {
        char* end = nullptr;
        long value = std::strtol(text, &end, 10);
        if (*end == 0 && value > 0 && value <= 1024) {
            return int(value);
        }
    }
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
        return std::max(1, CPU_COUNT(&cores));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

TileWorkers::TileWorkers(int threadsWanted) : workerCount(std::max(1, threadsWanted)) {}

TileWorkers::~TileWorkers() {
    {
        std::unique_lock<std::mutex> guard(lock);
        progressed.wait(guard, [this] { return queue.empty() && busy == 0; });
        stopping = true;
    }
    jobQueued.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void TileWorkers::run(Job job) {
    if (workerCount == 1) {
        job(0);
        return;
    }
    std::unique_lock<std::mutex> guard(lock);
    if (idle == 0 && threads.size() < size_t(workerCount)) {
        const int worker = int(threads.size());
        // The cancel signals are left to the thread that handles the run's files.
        HeldCancelSignals held;
        threads.emplace_back([this, worker] { work(worker); });
    }
    progressed.wait(guard, [this] {
        return queue.size() < QUEUED_PER_WORKER * size_t(workerCount) || failure;
    });
    if (failure) {
        std::rethrow_exception(failure);
    }
    queue.push_back(std::move(job));
    // A busy worker takes the next job as it finishes its own, without a wake-up (which costs
    // this thread more than queueing): a sleeping one is woken only when jobs begin to wait.
    const bool wake = idle > 0 && (busy == 0 || queue.size() > 1);
    guard.unlock();
    if (wake) {
        jobQueued.notify_one();
    }
}

void TileWorkers::drain() {
    if (threads.empty()) {
        return;
    }
    std::unique_lock<std::mutex> guard(lock);
    if (!queue.empty() && idle > 0) {
        jobQueued.notify_all(); // the last jobs on every thread there is
    }
    progressed.wait(guard, [this] { return queue.empty() && busy == 0; });
    if (failure) {
        std::exception_ptr first = failure;
        failure = nullptr;
        std::rethrow_exception(first);
    }
}

void TileWorkers::work(int worker) {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
        ++idle;
        jobQueued.wait(guard, [this] { return stopping || !queue.empty(); });
        --idle;
        if (queue.empty()) {
            return; // stopping
        }
        Job job = std::move(queue.front());
        queue.pop_front();
        ++busy;
        guard.unlock();
        progressed.notify_one(); // room in the queue
        try {
            job(worker);
        } catch (...) {
            guard.lock();
            if (!failure) {
                failure = std::current_exception();
            }
            guard.unlock();
        }
        guard.lock();
        --busy;
        if (queue.empty() && busy == 0) {
            progressed.notify_all();
        }
    }
}

} // namespace canvas
