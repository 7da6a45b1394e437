// One zlib stream deflated in independent pieces on several threads, joined in order.
#pragma once

#include "core/tile_workers.h"

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace core {

// zlib's level (0 to 9, or -1 for its default, 6) and strategy (Z_DEFAULT_STRATEGY, Z_FILTERED,
// Z_RLE ...) for the whole stream.
struct DeflateSettings {
    int level = -1;
    int strategy = 0;
};

// How many bytes before a piece its matches may reach back into: zlib's 32 KB window, 1 under
// Z_RLE (which only repeats the byte before), none for stored blocks (level 0).
size_t deflateHistory(const DeflateSettings& settings);

// A piece's input: bytes [0, start) came before it in the stream (only the last
// deflateHistory() of them are used, as zlib's preset dictionary), bytes [start, end) are the
// piece.
struct DeflateInput {
    std::vector<uint8_t> bytes;
    size_t start = 0;
};

// A piece as raw deflate, ended on a byte boundary: by a sync flush (an empty stored block), or
// for the stream's last piece by its final block.
struct DeflatedPiece {
    std::vector<uint8_t> bytes;
    uint32_t adler = 1; // of the piece's input alone
    size_t inputSize = 0;
};

// Deflates one piece; zlib's complaint is a fault, or out of memory when zlib had none.
Expected<void> deflatePiece(const DeflateInput& input, const DeflateSettings& settings, bool last,
                            DeflatedPiece& piece);

// The stream's two header bytes (32 KB window, no dictionary, the level's flag as zlib sets it)
// and its four trailer bytes (the Adler-32 of all the input, most significant byte first).
std::array<uint8_t, 2> zlibHeader(const DeflateSettings& settings);
std::array<uint8_t, 4> zlibTrailer(uint32_t adler);

// Pieces are queued in stream order, each with a producer that makes its input on a worker
// thread; the deflated pieces come back in the same order, the first with the stream's header in
// front, the last with its trailer after it, the Adler-32s of all the pieces combined. Since a
// piece depends only on its own input (and the history before it), the stream's bytes are the
// same for any number of threads.
class ParallelDeflate {
  public:
    using Producer = std::function<void(DeflateInput& input)>;

    ParallelDeflate(const DeflateSettings& settings, int threads);
    ~ParallelDeflate(); // waits for the pieces still being made
    ParallelDeflate(const ParallelDeflate&) = delete;
    ParallelDeflate& operator=(const ParallelDeflate&) = delete;

    // Queues the next piece (`last`: the stream's last); waits while the workers' queue is full.
    void add(Producer produce, bool last);
    // The next piece's stream bytes into `out`, once deflated (waiting for it when `wait`):
    // false when none is queued, it is not done yet, or it failed (then error() says why).
    // What `out` held before is kept for a later piece's bytes.
    bool take(std::vector<uint8_t>& out, bool wait);
    // Pieces queued and not yet taken.
    size_t waiting() const;
    const std::string& error() const { return failure; }

  private:
    struct Piece {
        Producer produce;
        bool last = false;
        bool done = false;
        std::string error;
        DeflatedPiece result;
    };

    struct WorkerState;

    DeflateSettings settings;
    std::vector<std::unique_ptr<WorkerState>> states; // one a worker, each used by it alone
    mutable std::mutex lock;
    std::condition_variable finished;
    std::deque<std::shared_ptr<Piece>> pieces; // queued, not yet taken, in stream order
    std::vector<std::vector<uint8_t>> spare;   // buffers written out, for pieces to come
    bool headerWritten = false;
    uint32_t adler = 1; // of the pieces taken so far
    std::string failure;
    TileWorkers workers; // last: destroyed first, so no job outlives the rest
};

} // namespace core
