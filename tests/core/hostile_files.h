// Image files made at test time in the shapes the readers meet (interlaced, progressive,
// bilevel, palette, tiled, multi-page) and the damage done to them: lying sizes, cuts, flips.
#pragma once

#include <cstdint>
#include <string>

namespace core {

// Each writes `path` and returns "" or the error.
std::string writeInterlacedPng(const std::string& path, uint32_t width, uint32_t height);
std::string writeProgressiveJpeg(const std::string& path, uint32_t width, uint32_t height);
// JPEG codings of the test picture (test_pictures.h), RGB at quality 75 (libjpeg's default):
// `baseline` Huffman, interleaved; `arithmetic`; `progressive` with each coefficient's first scan
// coding all its bits (DC of all planes, then the AC of each plane); `planeScans`, sequential,
// a scan a plane. All hold the same coefficients, so decode to the same pixels.
enum class JpegCoding { baseline, arithmetic, progressive, planeScans };
std::string writeCodedJpeg(const std::string& path, uint32_t width, uint32_t height,
                           JpegCoding coding);
// One bit a pixel, CCITT group 4, 0 = white; one strip.
std::string writeBilevelTiff(const std::string& path, uint32_t width, uint32_t height);
// Eight bits a pixel through a colour map, LZW, strips of 8 rows.
std::string writePaletteTiff(const std::string& path, uint32_t width, uint32_t height);
// RGB, tiles of 16 x 16, the test picture's pixels (test_pictures.h).
std::string writeTiledTiff(const std::string& path, uint32_t width, uint32_t height);
std::string writeMultiPageTiff(const std::string& path, uint32_t width, uint32_t height, int pages);

// The first `keep` bytes.
std::string truncated(const std::string& bytes, size_t keep);
// `count` bytes from `at` inverted.
std::string flipped(const std::string& bytes, size_t at, size_t count);
// The header's size replaced (a PNG's IHDR with its checksum made right again; a JPEG's frame
// header; a TIFF's first directory, as 32-bit values).
std::string withPngSize(const std::string& bytes, uint32_t width, uint32_t height);
std::string withJpegSize(const std::string& bytes, uint16_t width, uint16_t height);
std::string withTiffSize(const std::string& bytes, uint32_t width, uint32_t height);
// A tag of a TIFF's first directory given one LONG value.
std::string withTiffValue(const std::string& bytes, uint16_t tag, uint32_t value);
// A TIFF of one strip holding `strip` as it stands, of `width` x `height` pixels of 8-bit
// samples with `samples`, `photometric` and `compression` (libtiff's values).
std::string writeRawStripTiff(const std::string& path, uint32_t width, uint32_t height,
                              uint16_t samples, uint16_t photometric, uint16_t compression,
                              const std::string& strip);
// A PNG chunk: its length, `type`, `data` and checksum.
std::string pngChunk(const std::string& type, const std::string& data);
// `chunks` (pngChunk's) put in before the first IDAT.
std::string withPngChunks(const std::string& bytes, const std::string& chunks);
// `bytes` as a zlib stream.
std::string deflated(const std::string& bytes);
// JPEG surgery: scan `scan` (from 0) repeated `times` more times right after itself; the frame
// header's marker (0xC0 + n) and sample precision replaced; a marker segment put in after SOI.
std::string withScanRepeated(const std::string& bytes, int scan, int times);
std::string withJpegFrame(const std::string& bytes, uint8_t marker, uint8_t precision);
std::string withJpegSegment(const std::string& bytes, uint8_t marker, const std::string& data);
// Where the pixel data starts: the first IDAT's data, the first scan's data, the first strip.
size_t pngPixelData(const std::string& bytes);
size_t jpegPixelData(const std::string& bytes);
size_t tiffPixelData(const std::string& bytes);
// Where strip or tile `chunk` (from 0) of a little-endian TIFF starts.
size_t tiffChunkData(const std::string& bytes, uint32_t chunk);

} // namespace core
