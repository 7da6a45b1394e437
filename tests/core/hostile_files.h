// Image files made at test time in the shapes the readers meet (interlaced, progressive,
// bilevel, palette, tiled, multi-page) and the damage done to them: lying sizes, cuts, flips.
#pragma once

#include <cstdint>
#include <string>

namespace canvas {

// Each writes `path` and returns "" or the error.
std::string writeInterlacedPng(const std::string& path, uint32_t width, uint32_t height);
std::string writeProgressiveJpeg(const std::string& path, uint32_t width, uint32_t height);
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
// Where the pixel data starts: the first IDAT's data, the first scan's data, the first strip.
size_t pngPixelData(const std::string& bytes);
size_t jpegPixelData(const std::string& bytes);
size_t tiffPixelData(const std::string& bytes);

} // namespace canvas
