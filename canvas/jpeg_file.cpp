// JPEG files through libjpeg-turbo: grey, RGB and CMYK, with the ICC profile.
#include "canvas/image.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

namespace canvas {

namespace {

// Converts between JPEG files and the planes of an Image. readJpeg() and writeJpeg() own the file,
// the codec state and the buffers, while decode() and encode() make the libjpeg calls that can
// fail. A failure inside libjpeg runs recordError(), which stores the message and jumps back to
// the setjmp() in decode() or encode(); they return false and the outer function cleans up. The
// jump skips destructors, so whatever needs freeing belongs in the outer functions.
constexpr int JPEG_QUALITY = 92;

struct JpegErrors {
    // Has to stay the first member: recordError() gets a pointer to the manager and casts it to
    // the whole struct.
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg does not expect error_exit to return, and its default ends the process; the jump keeps
// the program running. The text is formatted first, while `info` still describes the error.
void recordError(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    errors->manager.format_message(info, errors->message);
    longjmp(errors->jump, 1);
}

// Replaces libjpeg's output to stderr. Damage that libjpeg only warns about therefore does not
// stop a read.
void silence(j_common_ptr, int) {}

// Adobe's CMYK JPEGs hold inverted values (255 = no ink); planes here hold ink.
void invert(uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = uint8_t(255 - bytes[i]);
    }
}

bool decode(jpeg_decompress_struct& info, JpegErrors& errors, FILE* file, Image& image,
            uint8_t*& profile, unsigned& profileLength) {
    // Set before the first libjpeg call, so that an error in any of them has a place to land.
    if (setjmp(errors.jump)) {
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    // ICC profiles travel in APP2 markers, which libjpeg drops unless told to keep them before the
    // header is read.
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    ColourKind colour = ColourKind::rgb;
    if (info.jpeg_color_space == JCS_GRAYSCALE) {
        info.out_color_space = JCS_GRAYSCALE;
        colour = ColourKind::grey;
    } else if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
        // libjpeg turns YCCK into CMYK but not into RGB, so both kinds are read as four ink
        // planes.
        info.out_color_space = JCS_CMYK;
        colour = ColourKind::cmyk;
    } else {
        info.out_color_space = JCS_RGB;
    }
    jpeg_read_icc_profile(&info, &profile, &profileLength);
    // Only files with the Adobe marker are taken as inverted; CMYK without it is kept as stored.
    bool inverted = colour == ColourKind::cmyk && info.saw_Adobe_marker;
    jpeg_start_decompress(&info);
    allocateImage(image, int32_t(info.output_width), int32_t(info.output_height), colour, false);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.pixels.get() + size_t(info.output_scanline) * image.stride();
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    if (inverted) {
        invert(image.pixels.get(), image.byteCount());
    }
    return true;
}

bool encode(jpeg_compress_struct& info, JpegErrors& errors, FILE* file, const Image& image,
            uint8_t* inverted) {
    if (setjmp(errors.jump)) {
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = image.planes;
    info.in_color_space = image.colour == ColourKind::grey   ? JCS_GRAYSCALE
                          : image.colour == ColourKind::cmyk ? JCS_CMYK
                                                             : JCS_RGB;
    // Derives the file's colour space from in_color_space, so that is set above; it also resets
    // the quality, so the quality is set below.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, JPEG_QUALITY, TRUE);
    jpeg_start_compress(&info, TRUE);
    if (!image.iccProfile.empty()) {
        // The profile's markers must come after the start of compression and before the first row.
        jpeg_write_icc_profile(&info, image.iccProfile.data(), unsigned(image.iccProfile.size()));
    }
    while (info.next_scanline < info.image_height) {
        const uint8_t* source = image.pixels.get() + size_t(info.next_scanline) * image.stride();
        JSAMPROW row = const_cast<JSAMPROW>(source);
        if (inverted) {
            // The image is const, so each row is inverted in a copy: 0 (no ink) is written as 255.
            std::memcpy(inverted, source, image.stride());
            invert(inverted, image.stride());
            row = inverted;
        }
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

} // namespace

std::string readJpeg(const std::string& path, Image& image, std::vector<std::string>&) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return std::strerror(errno);
    }
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    // Fills in every handler, so our two replacements must follow it.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = recordError;
    errors.manager.emit_message = silence;
    uint8_t* profile = nullptr;
    unsigned profileLength = 0;
    bool done = decode(info, errors, file, image, profile, profileLength);
    // Also right after an early failure, since `info` starts zeroed and libjpeg skips a state that
    // holds no memory manager.
    jpeg_destroy_decompress(&info);
    std::fclose(file);
    if (profile) {
        if (done) {
            image.iccProfile.assign(profile, profile + profileLength);
        }
        // libjpeg allocates the profile with malloc(), so it is released with free(), also when a
        // later step failed.
        std::free(profile);
    }
    if (!done) {
        image = Image{};
        return std::string("damaged JPEG: ") + errors.message;
    }
    return "";
}

std::string writeJpeg(const std::string& path, const Image& image) {
    if (image.hasAlpha) {
        return "JPEG cannot hold an alpha plane; write a PNG or a TIFF";
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return std::strerror(errno);
    }
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = recordError;
    errors.manager.emit_message = silence;
    std::unique_ptr<uint8_t[]> inverted;
    if (image.colour == ColourKind::cmyk) {
        inverted = std::make_unique_for_overwrite<uint8_t[]>(image.stride());
    }
    bool done = encode(info, errors, file, image, inverted.get());
    jpeg_destroy_compress(&info);
    // Buffered bytes may reach the disk only now, so a full disk can first show up here.
    bool closed = std::fclose(file) == 0;
    if (!done) {
        return std::string("cannot write JPEG: ") + errors.message;
    }
    return closed ? "" : std::strerror(errno);
}

} // namespace canvas
