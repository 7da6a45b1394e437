// PNG files through libpng: grey, grey + alpha, RGB and RGBA, 8 bits, with the ICC profile.
#include "canvas/image.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <png.h>

namespace canvas {

namespace {

// Converts between PNG files and 8-bit planes. readPng() and writePng() own the file and libpng's
// structures, while decode() and encode() make the calls that can fail. recordError() saves
// libpng's message in the PngErrors registered with the structure and jumps back into decode() or
// encode(), which return false; the outer function then frees everything and builds the error text
// from that message.
struct PngErrors {
    char message[200] = "";
};

// Must not return, since libpng cannot go on after an error. The text is cut to 199 characters to
// fit the buffer.
void recordError(png_structp png, png_const_charp text) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", text);
    png_longjmp(png, 1);
}

// Without this handler libpng would print its warnings to stderr.
void ignoreWarning(png_structp, png_const_charp) {}

// The decoding itself, apart from C++ objects with destructors, since an error longjmps.
bool decode(png_structp png, png_infop info, FILE* file, Image& image, bool& wide,
            png_bytep*& rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    // Turns errors that libpng rates as harmless into warnings, so they do not stop the read.
    png_set_benign_errors(png, 1);
    png_read_info(png, info);
    int depth = png_get_bit_depth(png, info);
    // Noted before the transformations below, because afterwards the depth reads as 8.
    wide = depth == 16;
    png_set_expand(png); // palettes to RGB, low-depth grey to 8 bits, tRNS to alpha
    png_set_scale_16(png);
    // Needed for interlaced files, whose rows are filled in over several passes; it must come
    // before the info update.
    png_set_interlace_handling(png);
    // Applies the requested transformations to `info`, so the channel count below is that of the
    // decoded rows: a palette file with transparency reports 4, not 1.
    png_read_update_info(png, info);
    int channels = png_get_channels(png, info);
    ColourKind colour = channels <= 2 ? ColourKind::grey : ColourKind::rgb;
    bool alpha = channels == 2 || channels == 4;
    allocateImage(image, int32_t(png_get_image_width(png, info)),
                  int32_t(png_get_image_height(png, info)), colour, alpha);
    // Allocated through libpng and passed out by reference, because an error's jump would skip a
    // vector's destructor. The caller frees it.
    rows = static_cast<png_bytep*>(png_malloc(png, sizeof(png_bytep) * size_t(image.height)));
    for (int32_t row = 0; row < image.height; ++row) {
        rows[row] = image.pixels.get() + size_t(row) * image.stride();
    }
    png_read_image(png, rows);
    png_charp name;
    int compression;
    png_bytep profile;
    png_uint_32 length;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) != 0) {
        // The profile's bytes belong to `info`, so they are copied before it is destroyed.
        image.iccProfile.assign(profile, profile + length);
    }
    // Reads on to the end of the file, so damage after the pixels still counts as an error.
    png_read_end(png, nullptr);
    return true;
}

bool encode(png_structp png, png_infop info, FILE* file, const Image& image) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    // The profile is carried as it came: libpng's judgement of known sRGB profiles and its
    // other soft checks must not stop the write.
    png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    png_set_benign_errors(png, 1);
    int type = image.colour == ColourKind::grey
                   ? (image.hasAlpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                   : (image.hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, type,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!image.iccProfile.empty()) {
        // Has to precede png_write_info(), which writes the chunks that come before the pixels.
        // The name is just a label that the format requires.
        png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, image.iccProfile.data(),
                     png_uint_32(image.iccProfile.size()));
    }
    png_write_info(png, info);
    for (int32_t row = 0; row < image.height; ++row) {
        png_write_row(png, image.pixels.get() + size_t(row) * image.stride());
    }
    png_write_end(png, info);
    return true;
}

} // namespace

std::string readPng(const std::string& path, Image& image, std::vector<std::string>& warnings) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return std::strerror(errno);
    }
    PngErrors errors;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, recordError, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool wide = false;
    png_bytep* rows = nullptr; // freed here, also after an error inside decode()
    // If either structure could not be made, `info` is null and decoding is skipped.
    bool done = info && decode(png, info, file, image, wide, rows);
    if (png) {
        // Freed while `png` still exists, as it was allocated through it; null rows are accepted.
        png_free(png, rows);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    if (!done) {
        // Drops planes that may be only partly filled.
        image = Image{};
        return std::string("damaged PNG: ") + errors.message;
    }
    if (wide) {
        warnings.push_back("16-bit planes are read as 8 bits");
    }
    return "";
}

std::string writePng(const std::string& path, const Image& image) {
    if (image.colour == ColourKind::cmyk) {
        return "PNG cannot hold CMYK; write a TIFF";
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return std::strerror(errno);
    }
    PngErrors errors;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, recordError, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool done = info && encode(png, info, file, image);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the last buffered bytes, so its result counts as part of the write.
    bool closed = std::fclose(file) == 0;
    if (!done) {
        return std::string("cannot write PNG: ") + errors.message;
    }
    return closed ? "" : std::strerror(errno);
}

} // namespace canvas
