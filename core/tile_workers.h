// Worker threads that sample the module's tiles while the module maps the next ones.
#pragma once

#include "core/expected.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace core {

// The CPUs this process may run on (its affinity mask, as `taskset` sets it; not the machine's).
int coresAvailable();

// $ZEDOVA_THREADS: its value (0 when it is unset or empty), or a value error saying that it is
// not a number of threads (the hosts refuse it; threadCount goes by the cores).
Expected<int> threadsFromEnvironment();

// The number of threads a run uses in all: `wanted` when above 0, else $ZEDOVA_THREADS when it
// is a whole number from 1 to 1024, else coresAvailable().
int threadCount(int wanted);

// The threads each of `runs` runs at once gets when they share the cores: at least one, and
// together no more than coresAvailable() while that allows one each.
int threadsEach(int runs);

// How a run of `threads` in all shares them out, `beside` of them the host's own, busy while it
// goes on (an encoder writing the finished rows). The caller's thread is the module's; the rest,
// `threads` - 1 - `beside`, divide between threads mapping ahead for the module and threads
// sampling, in proportion to the two jobs' cost (with `heavySampling`, bicubic, sampling costs
// several times as much as at nearest or bilinear). Mapping ahead takes two threads or none, and
// at most four. So that nothing waits for a core, module - 1 + sampling - 1 + beside + 1 <=
// threads whenever threads > beside.
struct ThreadShares {
    int module = 1;   // the caller's thread and those mapping ahead (win16::processorThreads)
    int sampling = 1; // a TileWorkers count: the caller's thread and threads of its own
};
ThreadShares shareThreads(int threads, int beside, bool heavySampling);

// A few threads and a bounded queue of jobs. `threads` counts the caller's own: threads - 1
// start, as jobs wait for them, so a small run starts few; they block the cancel signals
// (cancel_signals.h). While the queue is full the caller runs the oldest job itself instead of
// waiting, and drain() runs what is left on the caller too; with one thread (or none) every job
// runs at once on the caller's thread, as a run always did. Each job gets the number of the
// thread running it (0: the caller, 1 .. threads - 1: the started ones), for state of its own.
// A worker that finds no job sleeps until one is queued for it: watching the queue first spent
// a core and saved no time (bench/README.md). Sleepers are woken only for more waiting jobs than
// the busy workers will take as they finish theirs.
class TileWorkers {
  public:
    using Job = std::function<void(int worker)>;

    explicit TileWorkers(int threads);
    ~TileWorkers(); // drains what is queued, then stops the threads
    TileWorkers(const TileWorkers&) = delete;
    TileWorkers& operator=(const TileWorkers&) = delete;

    int workers() const { return workerCount; }
    // Queues `job`; while the queue is full, runs the oldest job on this thread. Rethrows the
    // first exception a job threw since the last rethrow, instead of queueing.
    void run(Job job);
    // Runs or waits for every job queued so far; rethrows as run() does.
    void drain();

  private:
    void work(int worker);
    // Runs `job` as `worker`, keeping the first exception; with `guard` unlocked meanwhile.
    void runJob(Job& job, int worker, std::unique_lock<std::mutex>& guard);

    int workerCount;
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable jobQueued;  // workers wait here
    std::condition_variable progressed; // run() and drain() wait here: room, or all done
    std::deque<Job> queue;
    size_t busy = 0; // started threads running a job
    size_t idle = 0; // started threads asleep until a job comes
    bool stopping = false;
    bool threadsRefused = false; // the system made no more: the started ones and the caller do
    std::exception_ptr failure;
};

} // namespace core
