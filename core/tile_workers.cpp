// Worker threads that sample the module's tiles while the module maps the next ones.
#include "core/tile_workers.h"

#include "core/cancel_signals.h"

#include <algorithm>
#include <cstdlib>
#include <sched.h>
#include <system_error>

namespace core {

namespace {

// Jobs waiting per worker before run() runs one itself: enough to keep the workers busy, few
// enough that the copied maps stay small.
constexpr size_t QUEUED_PER_WORKER = 4;

// What sampling a tile costs against mapping it, on one thread: about twice at nearest or
// bilinear, about thirteen times bicubic (bench/README.md has the measurement). Only the ratio
// matters, and it is a property of the two jobs, not of the machine.
constexpr int LIGHT_SAMPLING_COST = 2;
constexpr int HEAVY_SAMPLING_COST = 13;
// The module maps ahead on two to four threads of its own, or none (protocol/mapping_ahead.cpp).
constexpr int FEWEST_MAPPING = 2;
constexpr int MOST_MAPPING = 4;

// As --threads takes.
constexpr int MOST_THREADS = 1024;

} // namespace

int coresAvailable() {
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
        return std::max(1, CPU_COUNT(&cores));
    }
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

Expected<int> threadsFromEnvironment() {
    const char* text = std::getenv("ZEDOVA_THREADS");
    if (!text || !text[0]) {
        return 0;
    }
    // Digits only: strtol would take blanks, a sign and a number cut short by what follows.
    int value = 0;
    bool digits = true;
    for (const char* c = text; *c && digits; ++c) {
        digits = *c >= '0' && *c <= '9';
        value = digits && value <= MOST_THREADS ? value * 10 + (*c - '0') : value;
    }
    if (!digits || value < 1 || value > MOST_THREADS) {
        return makeError(ErrorKind::value, std::string("ZEDOVA_THREADS: '") + text +
                                               "' is not a whole number from 1 to " +
                                               std::to_string(MOST_THREADS));
    }
    return value;
}

int threadCount(int wanted) {
    if (wanted > 0) {
        return wanted;
    }
    if (const Expected<int> threads = threadsFromEnvironment(); threads && *threads > 0) {
        return *threads;
    }
    return coresAvailable();
}

int threadsEach(int runs) {
    return std::max(1, coresAvailable() / std::max(1, runs));
}

ThreadShares shareThreads(int threads, int beside, bool heavySampling) {
    ThreadShares shares;
    const int apart = threads - 1 - std::max(0, beside); // beside the caller's and the host's
    if (apart <= 0) {
        return shares; // everything on the caller's thread
    }
    // The tiles pass two stages: mapped (on the caller's thread, or ahead on threads of the
    // module's own) and sampled (on the caller's thread when the queue is full, and the
    // workers'). The split is the one whose slower stage takes the least time a tile; on a tie
    // the sampling keeps the thread, since the caller samples only when it can.
    const double cost = heavySampling ? HEAVY_SAMPLING_COST : LIGHT_SAMPLING_COST;
    int best = 0;
    double bestPace = 0;
    for (int mapping = 0; mapping <= std::min(apart, MOST_MAPPING); ++mapping) {
        if (mapping > 0 && mapping < FEWEST_MAPPING) {
            continue;
        }
        const double mapPace = mapping == 0 ? 1.0 : 1.0 / mapping;
        const double pace = std::max(mapPace, cost / double(1 + apart - mapping));
        if (mapping == 0 || pace < bestPace) {
            best = mapping;
            bestPace = pace;
        }
    }
    shares.module = 1 + best;
    shares.sampling = 1 + apart - best;
    return shares;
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

void TileWorkers::runJob(Job& job, int worker, std::unique_lock<std::mutex>& guard) {
    guard.unlock();
    try {
        job(worker);
    } catch (...) {
        guard.lock();
        if (!failure) {
            failure = std::current_exception();
        }
        return;
    }
    guard.lock();
}

void TileWorkers::run(Job job) {
    if (workerCount == 1) {
        job(0);
        return;
    }
    std::unique_lock<std::mutex> guard(lock);
    if (idle == 0 && !threadsRefused && threads.size() + 1 < size_t(workerCount)) {
        const int worker = int(threads.size()) + 1;
        // The cancel signals are left to the thread that handles the run's files.
        HeldCancelSignals held;
        try {
            threads.emplace_back([this, worker] { work(worker); });
        } catch (const std::system_error&) {
            // Out of threads or address space: the jobs still run, on the threads there are
            // (this one takes them when the queue is full, and at the drain).
            threadsRefused = true;
        }
    }
    // A full queue: the workers are all busy, so this thread takes the oldest job rather than
    // wait for room (a sleeper, should there be one, is woken for the rest first).
    while (queue.size() >= QUEUED_PER_WORKER * size_t(workerCount) && !failure) {
        if (idle > 0) {
            jobQueued.notify_one();
        }
        Job oldest = std::move(queue.front());
        queue.pop_front();
        runJob(oldest, 0, guard);
    }
    if (failure) {
        std::exception_ptr first = failure;
        failure = nullptr;
        std::rethrow_exception(first);
    }
    queue.push_back(std::move(job));
    // A busy worker takes the next job without a wake-up, which costs the waking thread a system
    // call (far more than queueing). This thread, the module's, wakes one only when no worker is
    // busy; otherwise a worker that takes a job and sees more waiting wakes the next, so the
    // wake-ups are paid off the module's thread.
    const bool wake = idle > 0 && busy == 0;
    guard.unlock();
    if (wake) {
        jobQueued.notify_one();
    }
}

void TileWorkers::drain() {
    if (workerCount == 1) {
        return;
    }
    std::unique_lock<std::mutex> guard(lock);
    if (!queue.empty() && idle > 0) {
        jobQueued.notify_all(); // the last jobs on every thread there is
    }
    // This thread takes its part of what is left.
    while (!queue.empty()) {
        Job oldest = std::move(queue.front());
        queue.pop_front();
        runJob(oldest, 0, guard);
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
        // The busy workers take the waiting jobs as they finish theirs, without a wake-up; a
        // sleeper is woken only for more than one waiting job per busy worker. Waking one for
        // each job the moment it waits costs a system call a tile on both sides, which small
        // images run one after another (video frames) paid on every tile; where the jobs come
        // faster than the busy workers take them, the queue grows and the sleepers wake as before.
        if (queue.size() > busy && idle > 0) {
            jobQueued.notify_one();
        }
        runJob(job, worker, guard);
        --busy;
        if (queue.empty() && busy == 0) {
            progressed.notify_all();
        }
    }
}

} // namespace core
