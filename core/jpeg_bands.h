// Baseline JPEG in bands of rows on several threads: the writer's bands joined into one stream at
// restart markers, and a file with restart markers decoded a band per thread.
#pragma once

#include "core/image.h"

#include <cstddef>
#include <cstdint>
#include <vector>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>

namespace core {

// A band the writer encodes with a compressor of its own is this many MCU rows, with a restart
// marker after every MCU row: libjpeg numbers a band's own markers RST0 .. RST6, which are the
// numbers the joined stream needs there (the numbers go 0 .. 7 over and over), and every band but
// the last is followed by RST7.
constexpr int32_t JPEG_BAND_MCU_ROWS = 8;

// Where a stream's parts lie: the frame's height field (in SOF0 or SOF1, two bytes big-endian),
// the first byte of the scan's entropy-coded data (after the SOS segment), and its end (the EOI
// marker: the stream's last two bytes, else found by findRestartMarkers).
struct JpegStreamParts {
    size_t heightAt = 0;
    size_t dataAt = 0;
    size_t dataEnd = 0;
};

// The parts of a sequential Huffman stream up to its first scan's data; false for anything else
// (progressive, arithmetic, lossless, a header it cannot walk). `dataEnd` is the stream's size
// unless it ends in EOI.
bool findStreamParts(const uint8_t* bytes, size_t size, JpegStreamParts& parts);

// The restart markers in the one scan of a stream of `size` bytes: each marker's offset (of its
// 0xFF), in the order the stream holds them, and the scan's end (`parts.dataEnd`, its EOI; bytes
// after it are not read, as libjpeg reads none). False when the scan holds any other marker, a
// marker out of the sequence RST0 .. RST7, or no EOI: such a file is read in one piece, whose
// decoder judges it.
bool findRestartMarkers(const uint8_t* bytes, size_t size, JpegStreamParts& parts,
                        std::vector<size_t>& markers);

// A stream of restart intervals [first, end) of `bytes` on their own, `height` rows high: the
// header with the frame's height changed, the intervals' data with their markers numbered again
// from RST0, then EOI.
std::vector<uint8_t> restartBandStream(const uint8_t* bytes, const JpegStreamParts& parts,
                                       const std::vector<size_t>& markers, size_t first, size_t end,
                                       uint16_t height);

// The whole image through one compressor, as an image of one band is written (no restart
// markers): what the bands joined must decode the same as.
Expected<void> writeJpegInOnePiece(const std::string& path, const Image& image);

// Decodes the file `bytes`, whose header `header` has read (its output colour space set), into
// `image` on up to `threads` threads, a run of restart intervals each, where its restart
// intervals are whole MCU rows of one interleaved sequential Huffman scan. False (`image`
// untouched or partly written) when the file does not lend itself to it or a band failed: the
// caller then reads it in one piece, which gives its own error for a damaged file.
bool decodeRestartBands(const std::vector<uint8_t>& bytes, const jpeg_decompress_struct& header,
                        Image& image, int threads);

// decodeRestartBands() of the open file `file` on `limits.threads`, when the file has restart
// markers, the image is large enough for the threads to pay, and the file's bytes fit the memory
// limit beside the image.
bool readRestartBands(FILE* file, const jpeg_decompress_struct& header, Image& image,
                      const ImageLimits& limits);

} // namespace core
