// Writes a PNG again through libpng alone on one thread, with the PNG writer's settings: the size
// and time the writer's image data deflated in pieces is measured against.
#include "core/image.h"

#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <png.h>
#include <zlib.h>

namespace {

void fail(png_structp png, png_const_charp text) {
    std::fprintf(stderr, "libpng: %s\n", text);
    png_longjmp(png, 1);
}

// libpng's own adaptive row filters, zlib at `level` (under libpng's Z_FILTERED), or Z_RLE when
// `level` is below 0.
bool write(FILE* file, const core::Image& image, int level) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, fail, nullptr);
    png_infop info = png_create_info_struct(png);
    bool done = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        const bool grey = image.colour == core::ColourKind::grey;
        const int type = grey ? (image.hasAlpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                              : (image.hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
        png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height),
                     8 * image.bytesPerSample, type, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (level >= 0) {
            png_set_compression_level(png, level);
        } else {
            png_set_compression_strategy(png, Z_RLE);
        }
        png_write_info(png, info);
        if (image.bytesPerSample == 2) {
            png_set_swap(png); // the image's samples are native (little-endian) uint16
        }
        for (int32_t row = 0; row < image.height; ++row) {
            png_write_row(png, image.pixels.get() + size_t(row) * image.stride());
        }
        png_write_end(png, nullptr);
        done = true;
    }
    png_destroy_write_struct(&png, &info);
    return done;
}

} // namespace

// Usage: libpng_write IN OUT [LEVEL]; prints the write's seconds and the file's bytes.
int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s IN OUT [LEVEL]\n", argv[0]);
        return 2;
    }
    core::Image image;
    std::vector<std::string> warnings;
    core::Expected<core::ImageLimits> process = core::processImageLimits();
    if (!process) {
        std::fprintf(stderr, "%s\n", process.error().message.c_str());
        return 2;
    }
    core::ImageLimits limits = *process;
    if (core::Expected<void> read = core::readImage(argv[1], image, warnings, limits); !read) {
        const std::string error = read.error().message;
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (image.colour == core::ColourKind::cmyk) {
        std::fprintf(stderr, "%s: CMYK\n", argv[1]);
        return 1;
    }
    FILE* file = std::fopen(argv[2], "wb");
    if (!file) {
        std::perror(argv[2]);
        return 1;
    }
    const auto started = std::chrono::steady_clock::now();
    const bool done = write(file, image, argc == 4 ? std::atoi(argv[3]) : -1);
    const long bytes = std::ftell(file);
    if (std::fclose(file) != 0 || !done) {
        return 1;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
    std::printf("%.3f s %ld bytes\n", seconds.count(), bytes);
    return 0;
}
