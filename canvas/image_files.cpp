// Choosing the codec of an image file and writing output files through a temporary name.
#include "canvas/image.h"

#include "canvas/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>

namespace canvas {

namespace {

// Picks the codec for an image file and supplies the pixel memory that the codecs fill. Reading
// goes by the file's first bytes and ignores its name, while writing goes by the extension.
// readImage() passes the path on to the matching reader; writeImage() asks formatCanHold() first
// and then runs a writer on a temporary name. Problems come back as text, with an empty string for
// success, but a failed pixel allocation throws std::bad_alloc.
constexpr size_t MAPPED_FROM = size_t(4) << 20;

} // namespace

// munmap() needs the length of the mapping, so the deleter carries it; zero marks a block that
// came from new[].
void PixelRelease::operator()(uint8_t* pixels) const {
    if (mappedBytes) {
        munmap(pixels, mappedBytes);
    } else {
        delete[] pixels;
    }
}

PixelBuffer allocatePixels(size_t bytes) {
    // The threshold is 4194304 bytes: a 1000 x 1000 RGB image (3000000) comes from new[], a 1200 x
    // 1200 one (4320000) is mapped. Mapped memory starts as zeros and new[] memory does not, so
    // callers must fill every byte themselves.
    if (bytes >= MAPPED_FROM) {
        void* memory =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            throw std::bad_alloc();
        }
        // Only a hint: if the kernel declines it, the mapping works with ordinary pages, so the
        // result is not checked.
        madvise(memory, bytes, MADV_HUGEPAGE);
        return PixelBuffer(static_cast<uint8_t*>(memory), PixelRelease{bytes});
    }
    return PixelBuffer(new uint8_t[bytes], PixelRelease{0});
}

// Alpha counts as one more plane: grey with alpha gives 2, CMYK with alpha gives 5.
int16_t planesFor(ColourKind colour, bool hasAlpha) {
    int16_t colourPlanes = colour == ColourKind::grey ? 1 : colour == ColourKind::rgb ? 3 : 4;
    return int16_t(colourPlanes + (hasAlpha ? 1 : 0));
}

void allocateImage(Image& image, int32_t width, int32_t height, ColourKind colour, bool hasAlpha) {
    image.width = width;
    image.height = height;
    image.colour = colour;
    image.hasAlpha = hasAlpha;
    image.planes = planesFor(colour, hasAlpha);
    // Comes last because the size is asked of the image itself, whose fields must be set by then.
    image.pixels = allocatePixels(image.byteCount());
}

FileFormat formatFromExtension(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a folder: "scans.png/page" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return FileFormat::unknown;
    }
    const char* extension = path.c_str() + dot + 1;
    if (strcasecmp(extension, "png") == 0) {
        return FileFormat::png;
    }
    if (strcasecmp(extension, "jpg") == 0 || strcasecmp(extension, "jpeg") == 0) {
        return FileFormat::jpeg;
    }
    if (strcasecmp(extension, "tif") == 0 || strcasecmp(extension, "tiff") == 0) {
        return FileFormat::tiff;
    }
    return FileFormat::unknown;
}

FileFormat formatFromSignature(const uint8_t* bytes, size_t count) {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // Each test checks `count` first, so a short or empty file falls through to unknown.
    if (count >= 8 && std::memcmp(bytes, png, 8) == 0) {
        return FileFormat::png;
    }
    if (count >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return FileFormat::jpeg;
    }
    // TIFF stores the number 42 in the byte order that its first two letters announce, hence the
    // two mirrored patterns.
    if (count >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I' && bytes[2] == 42 && bytes[3] == 0) ||
                       (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 && bytes[3] == 42))) {
        return FileFormat::tiff;
    }
    return FileFormat::unknown;
}

std::string readImage(const std::string& path, Image& image, std::vector<std::string>& warnings) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return std::strerror(errno);
    }
    uint8_t signature[8] = {};
    size_t count = std::fread(signature, 1, sizeof signature, file);
    std::fclose(file);
    struct stat info {};
    // On Linux a folder can be opened for reading and only the read fails, so it is told apart
    // here and not reported as an unknown format.
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        return "is a folder";
    }
    switch (formatFromSignature(signature, count)) {
    case FileFormat::png:
        return readPng(path, image, warnings);
    case FileFormat::jpeg:
        return readJpeg(path, image, warnings);
    case FileFormat::tiff:
        return readTiff(path, image, warnings);
    case FileFormat::unknown:
        break;
    }
    return "unknown image format (PNG, JPEG and TIFF are read)";
}

std::string formatCanHold(FileFormat format, const Image& image) {
    switch (format) {
    case FileFormat::png:
        return image.colour == ColourKind::cmyk ? "PNG cannot hold CMYK; write a TIFF" : "";
    case FileFormat::jpeg:
        return image.hasAlpha ? "JPEG cannot hold an alpha plane; write a PNG or a TIFF" : "";
    case FileFormat::tiff:
        return "";
    case FileFormat::unknown:
        break;
    }
    return "unknown output format (use .png, .jpg, .jpeg, .tif or .tiff)";
}

std::string writeImage(const std::string& path, const Image& image) {
    FileFormat format = formatFromExtension(path);
    if (std::string problem = formatCanHold(format, image); !problem.empty()) {
        return problem;
    }
    // Unknown formats were turned away above, so the last branch can only mean TIFF. The format
    // comes from the final path, so the temporary name needs no particular extension.
    return writeThroughTemporary(path, [&](const std::string& temporary) {
        return format == FileFormat::png    ? writePng(temporary, image)
               : format == FileFormat::jpeg ? writeJpeg(temporary, image)
                                            : writeTiff(temporary, image);
    });
}

} // namespace canvas
