// A zlib stream deflated in pieces on several threads: zlib inflates it back to the input with
// its own Adler-32 check, at every level and strategy and for pieces of any size, the same bytes
// on one thread or several, and a piece that fails fails the stream.
#include "core/parallel_deflate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <random>
#include <zlib.h>

namespace core {
namespace {

// Bytes that deflate as images do: runs, repeats from near and far back, and noise.
std::vector<uint8_t> mixedBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        const size_t length = 1 + random() % 300;
        switch (random() % 4) {
        case 0: // a run
            bytes.insert(bytes.end(), length, uint8_t(random()));
            break;
        case 1: // a repeat, up to 40 KB back (beyond the window too)
            if (!bytes.empty()) {
                const size_t from =
                    bytes.size() - 1 - random() % std::min<size_t>(bytes.size(), 40000);
                for (size_t i = 0; i < length; ++i) {
                    bytes.push_back(bytes[from + i]);
                }
            }
            break;
        case 2: // small differences, as filtered rows have
            for (size_t i = 0; i < length; ++i) {
                bytes.push_back(uint8_t(int(random() % 9) - 4));
            }
            break;
        default:
            for (size_t i = 0; i < length; ++i) {
                bytes.push_back(uint8_t(random()));
            }
        }
    }
    bytes.resize(size);
    return bytes;
}

// The whole stream, the input cut into pieces of `pieceSize` bytes (the last one shorter).
std::vector<uint8_t> deflateInPieces(const std::vector<uint8_t>& input, size_t pieceSize,
                                     const DeflateSettings& settings, int threads) {
    ParallelDeflate deflater(settings, threads);
    std::vector<uint8_t> stream, piece;
    size_t first = 0;
    do {
        const size_t end = std::min(input.size(), first + pieceSize);
        deflater.add(
            [&input, first, end](DeflateInput& in) {
                // Only the history the piece may use, as a producer that makes it anew gives it.
                const size_t from = first - std::min<size_t>(first, 40000);
                in.bytes.assign(input.begin() + long(from), input.begin() + long(end));
                in.start = first - from;
            },
            end == input.size());
        while (deflater.take(piece, false)) {
            stream.insert(stream.end(), piece.begin(), piece.end());
        }
        first = end;
    } while (first < input.size());
    while (deflater.take(piece, true)) {
        stream.insert(stream.end(), piece.begin(), piece.end());
    }
    EXPECT_EQ(deflater.error(), "");
    EXPECT_EQ(deflater.waiting(), 0u);
    return stream;
}

// zlib's inflate of a whole zlib stream (which checks the header and the Adler-32), or an
// empty result and a failure.
std::vector<uint8_t> inflateStream(const std::vector<uint8_t>& stream, size_t expected) {
    std::vector<uint8_t> out(expected + 1);
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int status = inflate(&z, Z_FINISH);
    EXPECT_EQ(status, Z_STREAM_END) << (z.msg ? z.msg : "");
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the stream's end";
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return out;
}

struct Strategy {
    const char* name;
    int strategy;
    std::vector<int> levels;
};

const std::vector<Strategy> STRATEGIES = {
    {"default", Z_DEFAULT_STRATEGY, {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
    {"filtered", Z_FILTERED, {1, 4, 6, 9}},
    {"rle", Z_RLE, {-1, 1, 9}},
    {"huffman", Z_HUFFMAN_ONLY, {6}},
};

TEST(ParallelDeflate, InflatesToTheInputAtEveryLevelAndPieceSize) {
    const std::vector<uint8_t> input = mixedBytes(300000, 11);
    const std::vector<uint8_t> shortInput(input.begin(), input.begin() + 2000);
    for (const Strategy& s : STRATEGIES) {
        for (int level : s.levels) {
            const DeflateSettings settings{level, s.strategy};
            for (size_t pieceSize : {size_t(1) << 20, size_t(65536), size_t(32768), size_t(9999),
                                     size_t(1000), size_t(1)}) {
                // Pieces of a byte: a short input, or 300,000 streams' worth of set-ups.
                const std::vector<uint8_t>& data = pieceSize == 1 ? shortInput : input;
                SCOPED_TRACE(std::string(s.name) + " level " + std::to_string(level) +
                             ", pieces of " + std::to_string(pieceSize));
                const std::vector<uint8_t> stream = deflateInPieces(data, pieceSize, settings, 4);
                ASSERT_GE(stream.size(), 6u);
                const std::array<uint8_t, 4> trailer =
                    zlibTrailer(uint32_t(adler32_z(1, data.data(), data.size())));
                EXPECT_TRUE(std::equal(trailer.begin(), trailer.end(), stream.end() - 4));
                EXPECT_EQ(inflateStream(stream, data.size()), data);
            }
        }
    }
}

TEST(ParallelDeflate, TheBytesDoNotDependOnTheThreads) {
    const std::vector<uint8_t> input = mixedBytes(200000, 5);
    for (const DeflateSettings settings :
         {DeflateSettings{6, Z_FILTERED}, DeflateSettings{-1, Z_RLE}, DeflateSettings{0, 0}}) {
        const std::vector<uint8_t> one = deflateInPieces(input, 7000, settings, 1);
        for (int threads : {2, 7}) {
            EXPECT_EQ(deflateInPieces(input, 7000, settings, threads), one)
                << "level " << settings.level << ", " << threads << " threads";
        }
    }
}

// With the history before each piece as its dictionary, pieces lose little against one stream.
TEST(ParallelDeflate, PiecesStayCloseToOneStream) {
    const std::vector<uint8_t> input = mixedBytes(1 << 20, 3);
    for (const DeflateSettings settings :
         {DeflateSettings{6, Z_FILTERED}, DeflateSettings{-1, Z_RLE}, DeflateSettings{9, 0}}) {
        uLongf whole = compressBound(uLong(input.size()));
        std::vector<uint8_t> single(whole);
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, settings.level, Z_DEFLATED, 15, 8, settings.strategy), Z_OK);
        z.next_in = const_cast<Bytef*>(input.data());
        z.avail_in = uInt(input.size());
        z.next_out = single.data();
        z.avail_out = uInt(single.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        const size_t singleSize = single.size() - z.avail_out;
        deflateEnd(&z);
        const size_t pieces = deflateInPieces(input, size_t(256) << 10, settings, 3).size();
        EXPECT_LT(double(pieces), double(singleSize) * 1.01) << "level " << settings.level;
    }
}

TEST(ParallelDeflate, TheHeaderIsZlibsOwn) {
    for (const Strategy& s : STRATEGIES) {
        for (int level : s.levels) {
            z_stream z{};
            ASSERT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, s.strategy), Z_OK);
            uint8_t out[64];
            z.next_out = out;
            z.avail_out = sizeof out;
            ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
            deflateEnd(&z);
            const std::array<uint8_t, 2> header = zlibHeader({level, s.strategy});
            EXPECT_EQ(header[0], out[0]) << s.name << " " << level;
            EXPECT_EQ(header[1], out[1]) << s.name << " " << level;
        }
    }
}

TEST(ParallelDeflate, AnEmptyStreamIsWhole) {
    const std::vector<uint8_t> stream = deflateInPieces({}, 100, {6, Z_FILTERED}, 2);
    EXPECT_EQ(inflateStream(stream, 0), std::vector<uint8_t>{});
}

// A piece whose input cannot be made fails the stream where it comes, never skipped over.
TEST(ParallelDeflate, APieceThatFailsEndsTheStream) {
    for (int threads : {1, 3}) {
        ParallelDeflate deflater({6, Z_FILTERED}, threads);
        auto fill = [](DeflateInput& in) { in.bytes.assign(5000, 7); };
        deflater.add(fill, false);
        deflater.add([](DeflateInput&) { throw std::bad_alloc(); }, false);
        deflater.add(fill, true);
        std::vector<uint8_t> piece;
        EXPECT_TRUE(deflater.take(piece, true)) << threads;
        EXPECT_FALSE(deflater.take(piece, true)) << threads;
        EXPECT_EQ(deflater.error(), "out of memory") << threads;
        EXPECT_FALSE(deflater.take(piece, true)) << "nothing after a failed piece";
    }
}

// One piece alone: a stream zlib can start is deflated, one it refuses is a fault (a level
// zlib does not know), never a piece of nothing passed off as done.
TEST(ParallelDeflate, APieceZlibRefusesIsAFault) {
    DeflateInput input;
    input.bytes.assign(3000, 9);
    struct Case {
        DeflateSettings settings;
        bool done;
    };
    for (const Case& c : {Case{{6, Z_DEFAULT_STRATEGY}, true},
                          Case{{42, Z_DEFAULT_STRATEGY}, false}, Case{{6, 99}, false}}) {
        SCOPED_TRACE(c.settings.level * 100 + c.settings.strategy);
        DeflatedPiece piece;
        const Expected<void> deflated = deflatePiece(input, c.settings, true, piece);
        ASSERT_EQ(deflated.ok(), c.done);
        if (c.done) {
            EXPECT_EQ(piece.inputSize, input.bytes.size());
            // Raw deflate, ended by its final block: it inflates to the input alone.
            z_stream z{};
            ASSERT_EQ(inflateInit2(&z, -15), Z_OK);
            std::vector<uint8_t> back(input.bytes.size() + 1);
            z.next_in = piece.bytes.data();
            z.avail_in = uInt(piece.bytes.size());
            z.next_out = back.data();
            z.avail_out = uInt(back.size());
            EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
            back.resize(back.size() - z.avail_out);
            inflateEnd(&z);
            EXPECT_EQ(back, input.bytes);
        } else {
            EXPECT_EQ(deflated.error().kind, ErrorKind::fault);
            EXPECT_FALSE(deflated.error().message.empty());
        }
    }
}

} // namespace
} // namespace core
