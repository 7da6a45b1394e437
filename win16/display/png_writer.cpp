// Writing surfaces as PNG files with libpng, through a temporary file renamed into place.
#include "win16/display/png_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <png.h>
#include <vector>

namespace win16 {

namespace {

// libpng reports errors through a longjmp; this keeps its message for the caller.
struct PngErrors {
    std::string message;
};

// The message is copied before the jump because png_longjmp does not return: control resumes at
// the setjmp in encode, which still holds the PngErrors that png_get_error_ptr hands back here.
void onError(png_structp png, png_const_charp message) {
    static_cast<PngErrors*>(png_get_error_ptr(png))->message = message;
    png_longjmp(png, 1);
}

// Warnings are dropped on purpose: with no handler, libpng would print them to stderr.
void onWarning(png_structp, png_const_charp) {}

// Kept free of C++ objects with destructors: a longjmp out of libpng skips them.
bool encode(std::FILE* file, const std::vector<png_bytep>& rows, int width, PngErrors& errors) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, onError, onWarning);
    if (png == nullptr) {
        errors.message = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 on the first pass. When a later libpng call fails, onError jumps back here
    // with 1, so this one branch frees both structs for every failure. `png` and `info` are set
    // before setjmp and not changed until they are destroyed, so their values still hold after the
    // jump.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        // A failed allocation of `info` can arrive here without onError having run, so the message
        // may still be empty.
        if (errors.message.empty()) {
            errors.message = "out of memory";
        }
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(rows.size()), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, const_cast<png_bytepp>(rows.data()));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

std::string writePng(const std::string& path, const Surface& surface) {
    return writePng(path, surface, {0, 0, surface.width, surface.height});
}

std::string writePng(const std::string& path, const Surface& surface, PixelRect area) {
    area.left = std::max(area.left, 0);
    area.top = std::max(area.top, 0);
    area.right = std::min(area.right, surface.width);
    area.bottom = std::min(area.bottom, surface.height);
    // Tested after the cut, so an area wholly outside the surface ends here too. Past this point
    // both sides are at least 1 and every row pointer below has a byte to point at.
    if (area.right <= area.left || area.bottom <= area.top) {
        return "nothing to write: the area is empty";
    }
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    std::vector<png_byte> bytes(size_t(width) * size_t(height) * 3);
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Rows point into `bytes`, which must therefore keep its size and outlive encode.
        png_bytep row = &bytes[size_t(y) * size_t(width) * 3];
        rows[size_t(y)] = row;
        for (int x = 0; x < width; ++x) {
            const uint32_t pixel = surface.at(area.left + x, area.top + y); // 0x00RRGGBB
            // The casts keep the low 8 bits: 0x00123456 is stored as 0x12, 0x34, 0x56.
            row[3 * x] = png_byte(pixel >> 16);
            row[3 * x + 1] = png_byte(pixel >> 8);
            row[3 * x + 2] = png_byte(pixel);
        }
    }

    const std::string temporary = path + ".part";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (file == nullptr) {
        return "cannot write " + path + ": " + std::strerror(errno);
    }
    PngErrors errors;
    const bool encoded = encode(file, rows, width, errors);
    // The file is closed even after a failed encode, and the result counts: buffered bytes may
    // reach the disk only now, so a full disk can first show here.
    const bool closed = std::fclose(file) == 0;
    if (!encoded || !closed) {
        std::remove(temporary.c_str());
        return "cannot write " + path + ": " + (encoded ? std::strerror(errno) : errors.message);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved first, since std::remove may overwrite errno.
        const std::string reason = std::strerror(errno);
        std::remove(temporary.c_str());
        return "cannot write " + path + ": " + reason;
    }
    return {};
}

} // namespace win16
