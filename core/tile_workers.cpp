// Worker threads that sample the module's tiles while the module maps the next ones.
#include "core/tile_workers.h"

#include "core/cancel_signals.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sched.h>

namespace canvas {

namespace {

// Jobs waiting per worker before run() waits: enough to keep the workers busy, few enough
// that the copied maps stay small.
constexpr size_t QUEUED_PER_WORKER = 4;

// How long a worker that finds no job watches the queue before it sleeps. The module queues a
// tile every few tens of microseconds; waking a sleeping thread costs the queueing thread
// several microseconds of system call (more under a hypervisor), which on the module's thread,
// the run's critical path, cost more than the sampling saved.
constexpr auto WATCH_BEFORE_SLEEP = std::chrono::microseconds(100);
// Two watchers take the jobs that come between the busy workers' own; more would crowd the
// queue's lock when a job comes, and the module's thread with them.
constexpr size_t MOST_WATCHING = 2;

// As --threads takes.
constexpr int MOST_THREADS = 1024;

void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

} // namespace

std::string threadsFromEnvironment(int& threads) {
    threads = 0;
    const char* text = std::getenv("ZEDOVA_THREADS");
    if (!text || !text[0]) {
        return "";
    }
    // Digits only: strtol would take blanks, a sign and a number cut short by what follows.
    int value = 0;
    bool digits = true;
    for (const char* c = text; *c && digits; ++c) {
        digits = *c >= '0' && *c <= '9';
        value = digits && value <= MOST_THREADS ? value * 10 + (*c - '0') : value;
    }
    if (!digits || value < 1 || value > MOST_THREADS) {
        return std::string("ZEDOVA_THREADS: '") + text + "' is not a whole number from 1 to " +
               std::to_string(MOST_THREADS);
    }
    threads = value;
    return "";
}

int threadCount(int wanted) {
    if (wanted > 0) {
        return wanted;
    }
    if (int threads = 0; threadsFromEnvironment(threads).empty() && threads > 0) {
        return threads;
    }
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0) {
        return std::max(1, CPU_COUNT(&cores));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

ThreadShares shareThreads(int threads, int beside, bool heavySampling) {
    if (threads <= 1) {
        return {}; // everything on the caller's thread
    }
    // About a third of the threads may map ahead for the module, two to four: the module maps
    // with two to four, and none rather than one (its thread would wait for one alone a tile at
    // a time).
    const int mapping = threads >= 3 ? std::clamp(threads / 3 + 1, 2, 4) : 0;
    // The sampling takes every thread, unless the module's thread sets the pace: at nearest or
    // bilinear a tile takes a worker about eight times as long as it takes the module's thread,
    // so eight keep up. Then the module's thread and the encoder, which the run waits for, keep
    // a core each, and so do the threads mapping ahead: threads beyond the cores took turns on
    // them (24 MP on 15 cores: 0.105 s with 9 sampling, 0.12 s with 15; bicubic 0.25 s with 15,
    // 0.35 s with 9; on 4 to 11 cores every thread sampling did best).
    constexpr int KEEPING_UP = 8;
    const int apart = threads - 1 - beside - mapping;
    return {1 + mapping, !heavySampling && apart >= KEEPING_UP ? apart : threads};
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
    queued.store(queue.size(), std::memory_order_release);
    // A busy or watching worker takes the next job without a wake-up, which costs the waking
    // thread 15-20 us here (far more than queueing). This thread, the module's, wakes one only
    // when no worker is busy or watching; otherwise a worker that takes a job and sees more
    // waiting wakes the next, so the wake-ups are paid off the module's thread.
    const bool wake = idle > 0 && watching == 0 && busy == 0;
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
    bool watched = false; // since the last job
    std::chrono::steady_clock::time_point until;
    for (;;) {
        if (queue.empty() && !stopping && watching < MOST_WATCHING) {
            if (!watched) {
                watched = true;
                until = std::chrono::steady_clock::now() + WATCH_BEFORE_SLEEP;
            }
            ++watching;
            guard.unlock();
            bool late = false;
            for (int spins = 1; queued.load(std::memory_order_acquire) == 0; ++spins) {
                pause();
                if (spins % 64 == 0 && std::chrono::steady_clock::now() > until) {
                    late = true;
                    break;
                }
            }
            guard.lock();
            --watching;
            if (!late && queue.empty() && !stopping) {
                continue; // another thread took the job first: watch on
            }
        }
        watched = false;
        ++idle;
        jobQueued.wait(guard, [this] { return stopping || !queue.empty(); });
        --idle;
        if (queue.empty()) {
            return; // stopping
        }
        Job job = std::move(queue.front());
        queue.pop_front();
        queued.store(queue.size(), std::memory_order_relaxed);
        ++busy;
        const bool more = !queue.empty() && idle > 0 && watching == 0;
        guard.unlock();
        progressed.notify_one(); // room in the queue
        if (more) {
            jobQueued.notify_one(); // the next sleeper, for the jobs still waiting
        }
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
