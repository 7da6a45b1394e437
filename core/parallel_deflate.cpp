// One zlib stream deflated in independent pieces on several threads, joined in order.
#include "core/parallel_deflate.h"

#include <algorithm>
#include <new>
#include <zlib.h>

namespace core {

namespace {

constexpr int WINDOW_BITS = 15; // 32 KB, as zlib's header says with CINFO 7
constexpr int MEMORY_LEVEL = 8; // zlib's default, and libpng's

// A sync flush adds an empty stored block (3 bits, up to 7 of padding, four bytes), which
// deflateBound does not count.
constexpr size_t FLUSH_BYTES = 16;

} // namespace

size_t deflateHistory(const DeflateSettings& settings) {
    if (settings.level == 0) {
        return 0;
    }
    return settings.strategy == Z_RLE ? 1 : size_t(1) << WINDOW_BITS;
}

// A raw deflate stream kept for piece after piece (a reset costs far less than a new stream,
// whose tables are allocated and cleared anew).
struct PieceStream {
    z_stream stream{};
    bool open = false;

    PieceStream() = default;
    PieceStream(const PieceStream&) = delete;
    PieceStream& operator=(const PieceStream&) = delete;
    ~PieceStream() {
        if (open) {
            deflateEnd(&stream);
        }
    }

    Expected<void> deflate(const DeflateInput& input, const DeflateSettings& settings, bool last,
                           DeflatedPiece& piece);
};

Expected<void> PieceStream::deflate(const DeflateInput& input, const DeflateSettings& settings,
                                    bool last, DeflatedPiece& piece) {
    if (const int started = open ? deflateReset(&stream)
                                 : deflateInit2(&stream, settings.level, Z_DEFLATED, -WINDOW_BITS,
                                                MEMORY_LEVEL, settings.strategy);
        started != Z_OK) {
        return makeError(started == Z_MEM_ERROR ? ErrorKind::outOfMemory : ErrorKind::fault,
                         stream.msg ? stream.msg : "zlib cannot start a stream");
    }
    open = true;
    const size_t start = std::min(input.start, input.bytes.size());
    const uint8_t* data = input.bytes.data() + start;
    const size_t size = input.bytes.size() - start;
    int status = Z_OK;
    if (const size_t history = std::min(start, deflateHistory(settings)); history > 0) {
        status = deflateSetDictionary(&stream, data - history, uInt(history));
    }
    piece.inputSize = size;
    piece.adler = uint32_t(adler32_z(1, data, size));
    piece.bytes.resize(deflateBound(&stream, uLong(size)) + FLUSH_BYTES);
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = uInt(size);
    stream.next_out = piece.bytes.data();
    stream.avail_out = uInt(piece.bytes.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    bool stoppedShort = false;
    while (status == Z_OK) {
        status = ::deflate(&stream, flush);
        if (status != Z_OK && status != Z_BUF_ERROR) {
            break; // Z_STREAM_END, the last piece's end; or an error
        }
        if (status == Z_BUF_ERROR) {
            status = Z_OK;
        }
        if (stream.avail_out > 0) {
            // Room left: a sync flush is through (all in, out to the byte; Z_BUF_ERROR when it
            // was through before this call), where the last piece would have ended.
            stoppedShort = last;
            break;
        }
        // Out of room, which the bound says never happens: more, and call again.
        const size_t used = piece.bytes.size();
        piece.bytes.resize(used * 2);
        stream.next_out = piece.bytes.data() + used;
        stream.avail_out = uInt(piece.bytes.size() - used);
        status = Z_OK;
    }
    Expected<void> deflated;
    if (stoppedShort || (status != Z_OK && status != Z_STREAM_END)) {
        deflated = makeError(status == Z_MEM_ERROR ? ErrorKind::outOfMemory : ErrorKind::fault,
                             stream.msg ? stream.msg : "zlib cannot deflate the piece");
    }
    piece.bytes.resize(piece.bytes.size() - stream.avail_out);
    return deflated;
}

Expected<void> deflatePiece(const DeflateInput& input, const DeflateSettings& settings, bool last,
                            DeflatedPiece& piece) {
    PieceStream stream;
    return stream.deflate(input, settings, last, piece);
}

// What a worker keeps from piece to piece: its stream and the room for a piece's input.
struct ParallelDeflate::WorkerState {
    PieceStream stream;
    DeflateInput input;
};

std::array<uint8_t, 2> zlibHeader(const DeflateSettings& settings) {
    const int level = settings.level < 0 ? 6 : settings.level;
    // FLEVEL, as zlib sets it: 0 fastest, 1 fast, 2 default, 3 best.
    const unsigned speed = settings.strategy >= Z_HUFFMAN_ONLY || level < 2 ? 0
                           : level < 6                                      ? 1
                           : level == 6                                     ? 2
                                                                            : 3;
    const unsigned method = 0x78; // deflate, 32 KB window
    unsigned flags = speed << 6;
    flags += 31 - (method * 256 + flags) % 31; // FCHECK: the pair a multiple of 31
    return {uint8_t(method), uint8_t(flags)};
}

std::array<uint8_t, 4> zlibTrailer(uint32_t adler) {
    return {uint8_t(adler >> 24), uint8_t(adler >> 16), uint8_t(adler >> 8), uint8_t(adler)};
}

ParallelDeflate::ParallelDeflate(const DeflateSettings& settings, int threads)
    : settings(settings), states(size_t(std::max(threads, 1))), workers(threads) {}

ParallelDeflate::~ParallelDeflate() {
    try {
        workers.drain();
    } catch (...) { // each job keeps its own failure
    }
}

void ParallelDeflate::add(Producer produce, bool last) {
    auto piece = std::make_shared<Piece>();
    piece->produce = std::move(produce);
    piece->last = last;
    {
        std::lock_guard<std::mutex> guard(lock);
        pieces.push_back(piece);
    }
    workers.run([this, piece](int worker) {
        std::string error;
        DeflatedPiece result;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (!spare.empty()) { // a buffer already written out: its pages are mapped
                result.bytes = std::move(spare.back());
                spare.pop_back();
            }
        }
        try {
            std::unique_ptr<WorkerState>& state = states[size_t(worker)];
            if (!state) {
                state = std::make_unique<WorkerState>();
            }
            state->input.start = 0;
            piece->produce(state->input);
            const Expected<void> deflated =
                state->stream.deflate(state->input, settings, piece->last, result);
            error = deflated ? "" : deflated.error().message;
        } catch (const std::bad_alloc&) {
            error = "out of memory";
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            piece->result = std::move(result);
            piece->error = std::move(error);
            piece->produce = nullptr; // what it held is no longer needed
            piece->done = true;
        }
        finished.notify_all();
    });
}

bool ParallelDeflate::take(std::vector<uint8_t>& out, bool wait) {
    std::unique_lock<std::mutex> guard(lock);
    if (pieces.empty() || !failure.empty()) {
        return false;
    }
    std::shared_ptr<Piece> piece = pieces.front();
    if (wait) {
        finished.wait(guard, [&] { return piece->done; });
    } else if (!piece->done) {
        return false;
    }
    pieces.pop_front();
    guard.unlock();
    if (!piece->error.empty()) {
        failure = piece->error;
        return false;
    }
    DeflatedPiece& result = piece->result;
    out.swap(result.bytes);
    if (!headerWritten) {
        const std::array<uint8_t, 2> header = zlibHeader(settings);
        out.insert(out.begin(), header.begin(), header.end());
        headerWritten = true;
    }
    adler = uint32_t(adler32_combine(adler, result.adler, z_off_t(result.inputSize)));
    if (piece->last) {
        const std::array<uint8_t, 4> trailer = zlibTrailer(adler);
        out.insert(out.end(), trailer.begin(), trailer.end());
    }
    if (result.bytes.capacity() > 0) { // the caller's previous buffer, for a piece to come
        std::lock_guard<std::mutex> guard(lock);
        spare.push_back(std::move(result.bytes));
    }
    return true;
}

size_t ParallelDeflate::waiting() const {
    std::lock_guard<std::mutex> guard(lock);
    return pieces.size();
}

} // namespace core
