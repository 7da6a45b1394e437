// An image in memory and reading/writing it as PNG, JPEG or TIFF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace canvas {

enum class ColourKind { grey, rgb, cmyk };

// Pixel memory: large buffers are mapped on their own with huge pages allowed, since a
// distortion reads all over the source and small pages would miss the TLB at every step.
struct PixelRelease {
    size_t mappedBytes = 0; // 0: from new[]
    void operator()(uint8_t* pixels) const;
};
using PixelBuffer = std::unique_ptr<uint8_t[], PixelRelease>;
PixelBuffer allocatePixels(size_t bytes); // uninitialised

// 8 bits a plane, planes interleaved, rows `stride()` bytes apart, no padding.
// An alpha plane, when present, is the last one and is never premultiplied.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    int16_t planes = 0;
    ColourKind colour = ColourKind::grey;
    bool hasAlpha = false;
    PixelBuffer pixels;
    std::vector<uint8_t> iccProfile; // empty when the file has none

    size_t stride() const { return size_t(width) * size_t(planes); }
    size_t byteCount() const { return stride() * size_t(height); }
};

// Colour planes (1, 3 or 4) and the alpha plane together.
int16_t planesFor(ColourKind colour, bool hasAlpha);
// Sets the geometry and allocates uninitialised pixels.
void allocateImage(Image& image, int32_t width, int32_t height, ColourKind colour, bool hasAlpha);

enum class FileFormat { unknown, png, jpeg, tiff };

FileFormat formatFromExtension(const std::string& path);
FileFormat formatFromSignature(const uint8_t* bytes, size_t count);

// Each returns "" on success or a message without the file name. Warnings (such as 16-bit
// planes read as 8 bits) are appended to `warnings`.
std::string readImage(const std::string& path, Image& image, std::vector<std::string>& warnings);
// "" when a file of `format` can hold `image`, else why not.
std::string formatCanHold(FileFormat format, const Image& image);
// Writes through a temporary file in the same folder, renamed over `path` only when complete.
std::string writeImage(const std::string& path, const Image& image);

// The codecs, one file each; they read a whole file and write to `path` as given.
std::string readPng(const std::string& path, Image& image, std::vector<std::string>& warnings);
std::string writePng(const std::string& path, const Image& image);
std::string readJpeg(const std::string& path, Image& image, std::vector<std::string>& warnings);
std::string writeJpeg(const std::string& path, const Image& image);
std::string readTiff(const std::string& path, Image& image, std::vector<std::string>& warnings);
std::string writeTiff(const std::string& path, const Image& image);
// A 32-bit float RGB TIFF from `width` x `height` x 3 samples.
std::string writeFloatTiff(const std::string& path, int32_t width, int32_t height,
                           const float* rgb);

} // namespace canvas
