// The frame's pieces shared out over threads woken together.
#include "core/frame_workers.h"

#include "core/cancel_signals.h"

#include <algorithm>
#include <chrono>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace core {

namespace {

constexpr int ROUND_SHIFT = 40;
constexpr int COUNT_SHIFT = 20;
constexpr uint64_t FIELD = (uint64_t(1) << COUNT_SHIFT) - 1;   // of the count and the next piece
constexpr size_t MOST_PIECES = size_t(FIELD);                  // a round; more take more rounds
constexpr uint64_t ROUNDS = uint64_t(1) << (64 - ROUND_SHIFT); // then they wrap

// How long a thread out of pieces watches for the next round before it sleeps: long enough for
// the caller to start a frame's next phase, well short of the gap between frames.
constexpr auto WATCH = std::chrono::microseconds(30);
// How long the caller, out of pieces, watches for the others' last ones before it sleeps.
constexpr auto CALLER_WATCH = std::chrono::microseconds(200);

inline void pause() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

uint64_t roundOf(uint64_t state) {
    return state >> ROUND_SHIFT;
}

} // namespace

FrameWorkers::FrameWorkers(int threads) : threadCount(std::max(1, threads)) {
    started.reserve(size_t(threadCount - 1));
    for (int worker = 1; worker < threadCount; ++worker) {
        started.emplace_back([this, worker] { work(worker); });
    }
}

FrameWorkers::~FrameWorkers() {
    {
        std::lock_guard<std::mutex> guard(lock);
        stopping.store(true, std::memory_order_release);
    }
    wake.notify_all();
    for (std::thread& thread : started) {
        thread.join();
    }
}

void FrameWorkers::forEach(size_t count, const Piece& piece) {
    for (size_t first = 0; first < count; first += MOST_PIECES) {
        const size_t pieces = std::min(MOST_PIECES, count - first);
        const Piece part = [&piece, first](size_t index, int worker) {
            piece(first + index, worker);
        };
        const Piece& run = first == 0 && pieces == count ? piece : part;
        uint64_t round = 0;
        {
            std::lock_guard<std::mutex> guard(lock);
            current = &run;
            failure = nullptr;
            left.store(pieces, std::memory_order_relaxed);
            round = (roundOf(state.load(std::memory_order_relaxed)) + 1) % ROUNDS;
            round = round == 0 ? 1 : round; // 0 is the round before the first
            state.store(round << ROUND_SHIFT | uint64_t(pieces) << COUNT_SHIFT,
                        std::memory_order_release);
        }
        wake.notify_all();
        take(0, round);
        // The last pieces are a piece's time from their end: watched for a while, the round's
        // end is seen without a wake-up.
        const auto watched = std::chrono::steady_clock::now();
        while (left.load(std::memory_order_acquire) != 0 &&
               std::chrono::steady_clock::now() - watched < CALLER_WATCH) {
            for (int k = 0; k < 32; ++k) {
                pause();
            }
        }
        std::unique_lock<std::mutex> guard(lock);
        done.wait(guard, [this] { return left.load(std::memory_order_acquire) == 0; });
        current = nullptr;
        if (failure) {
            std::exception_ptr thrown = failure;
            failure = nullptr;
            std::rethrow_exception(thrown);
        }
    }
}

void FrameWorkers::take(int worker, uint64_t round) {
    uint64_t seen = state.load(std::memory_order_acquire);
    for (;;) {
        const uint64_t index = seen & FIELD, count = seen >> COUNT_SHIFT & FIELD;
        if (roundOf(seen) != round || index >= count) {
            return;
        }
        if (!state.compare_exchange_weak(seen, seen + 1, std::memory_order_acq_rel,
                                         std::memory_order_acquire)) {
            continue;
        }
        // The round goes on until this piece is counted, so `current` is still its own.
        try {
            (*current)(size_t(index), worker);
        } catch (...) {
            std::lock_guard<std::mutex> guard(lock);
            if (!failure) {
                failure = std::current_exception();
            }
        }
        if (left.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            { std::lock_guard<std::mutex> guard(lock); }
            done.notify_one();
        }
        seen = state.load(std::memory_order_acquire);
    }
}

void FrameWorkers::work(int worker) {
    // The cancel signals are left to the thread that handles the run's files.
    HeldCancelSignals held;
    uint64_t seenRound = 0;
    for (;;) {
        const auto watched = std::chrono::steady_clock::now();
        uint64_t round = roundOf(state.load(std::memory_order_acquire));
        while (round == seenRound && !stopping.load(std::memory_order_acquire) &&
               std::chrono::steady_clock::now() - watched < WATCH) {
            for (int k = 0; k < 32; ++k) {
                pause();
            }
            round = roundOf(state.load(std::memory_order_acquire));
        }
        if (round == seenRound) {
            std::unique_lock<std::mutex> guard(lock);
            wake.wait(guard, [&] {
                round = roundOf(state.load(std::memory_order_acquire));
                return round != seenRound || stopping.load(std::memory_order_acquire);
            });
        }
        if (round == seenRound) {
            return; // stopping
        }
        seenRound = round;
        take(worker, round);
    }
}

} // namespace core
