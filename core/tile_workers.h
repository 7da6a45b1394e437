// Worker threads that sample the module's tiles while the module maps the next ones.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace canvas {

// The number of threads a run uses: `wanted` when above 0, else $ZEDOVA_THREADS when it is a
// whole number from 1 to 1024, else the cores this process may run on.
int threadCount(int wanted);

// $ZEDOVA_THREADS: "" with `threads` its value (0 when it is unset or empty), or why it is not a
// number of threads (the command line refuses it; threadCount goes by the cores).
std::string threadsFromEnvironment(int& threads);

// How a run of `threads` shares them out, with `beside` other threads of the host's busy while it
// goes on (an encoder writing the finished rows): the module's share (its caller's thread
// included; win16::processorThreads) and the sampling workers (a TileWorkers count). With
// `heavySampling` (bicubic) the sampling sets the run's pace, and takes every thread.
struct ThreadShares {
    int module = 1;
    int sampling = 1;
};
ThreadShares shareThreads(int threads, int beside, bool heavySampling);

// A few threads and a bounded queue of jobs. With one thread (or none) a job runs at once on
// the caller's thread, as a run always did. Threads start as jobs wait for one, up to the number
// asked for, so a small run starts few; they block the cancel signals (cancel_signals.h). Each job
// gets the number of the worker running it (0 .. threads - 1), for state of its own.
class TileWorkers {
  public:
    using Job = std::function<void(int worker)>;

    explicit TileWorkers(int threads);
    ~TileWorkers(); // drains what is queued, then stops the threads
    TileWorkers(const TileWorkers&) = delete;
    TileWorkers& operator=(const TileWorkers&) = delete;

    int workers() const { return workerCount; }
    // Queues `job`; waits while the queue is full. Rethrows what a job threw before.
    void run(Job job);
    // Waits until every job queued so far is done; rethrows the first exception a job threw.
    void drain();

  private:
    void work(int worker);

    int workerCount;
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable jobQueued;  // workers wait here
    std::condition_variable progressed; // run() and drain() wait here: room, or all done
    std::deque<Job> queue;
    size_t busy = 0;
    size_t idle = 0;               // started threads asleep until a job comes
    size_t watching = 0;           // threads watching `queued` for a while before they sleep
    std::atomic<size_t> queued{0}; // queue.size(), read without the lock
    bool stopping = false;
    std::exception_ptr failure;
};

} // namespace canvas
