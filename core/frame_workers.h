// Threads kept from frame to frame that share out each frame's pieces of work at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace core {

// `threads` in all, the caller's among them: threads - 1 start at once and stay until the object
// goes. forEach wakes them all together (one wake-up call, rather than a chain of them that
// each woken thread passes on), and every thread takes the next piece from a shared count until
// none is left. A thread that runs out waits a short while for the next forEach before it
// sleeps, so that the phases of one frame follow each other without a wake-up; between frames
// it sleeps; the caller, out of pieces, watches for the others' last ones a while too. The
// started threads block the cancel signals (cancel_signals.h).
class FrameWorkers {
  public:
    // (piece, worker): worker 0 is the caller, 1 .. threads - 1 the started ones.
    using Piece = std::function<void(size_t piece, int worker)>;

    explicit FrameWorkers(int threads);
    ~FrameWorkers();
    FrameWorkers(const FrameWorkers&) = delete;
    FrameWorkers& operator=(const FrameWorkers&) = delete;

    int threads() const { return threadCount; }
    // Runs piece(i, worker) for each i in [0, count) and returns when all have run; rethrows
    // the first exception a piece threw (the others still run). Called from one thread at a time.
    void forEach(size_t count, const Piece& piece);

  private:
    void work(int worker);
    void take(int worker, uint64_t round); // pieces of `round` until none is left

    int threadCount;
    std::vector<std::thread> started;
    std::mutex lock;
    std::condition_variable wake; // the started threads sleep here between rounds
    std::condition_variable done; // the caller waits here for the last piece
    // The round (forEach call), its piece count and the next piece to take, in one word so that
    // a thread still in a round that has ended takes nothing of the next:
    // bits 40-63 the round, 20-39 the count, 0-19 the next piece.
    std::atomic<uint64_t> state{0};
    std::atomic<size_t> left{0}; // pieces of the round not yet run
    std::atomic<bool> stopping{false};
    const Piece* current = nullptr; // of the round going on
    std::exception_ptr failure;     // under lock
};

} // namespace core
