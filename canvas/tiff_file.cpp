// TIFF files through libtiff: grey, RGB, CMYK, each with or without alpha, and float RGB maps.
#include "canvas/image.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <tiffio.h>

namespace canvas {

namespace {

// The last libtiff message, shared by all functions here: recordError fills it, installHandlers
// clears it and failure reads it.
char lastError[256];

void recordError(const char*, const char* format, va_list arguments) {
    // Long messages are cut to 255 characters plus the terminator, and a later message replaces an
    // earlier one.
    std::vsnprintf(lastError, sizeof lastError, format, arguments);
}

void installHandlers() {
    TIFFSetErrorHandler(recordError);
    // A null handler silences libtiff's warnings.
    TIFFSetWarningHandler(nullptr);
    // Without this, a failure that libtiff does not explain would be reported with the message of
    // an earlier file.
    lastError[0] = 0;
}

std::string failure(const char* what) {
    return lastError[0] ? std::string(what) + ": " + lastError : std::string(what);
}

// 16-bit samples to 8 bits, rounded.
uint8_t narrow(uint16_t value) {
    // Adding half the divisor rounds to nearest: 65535 gives 255, and 32768 gives 8388607 / 65535
    // = 128. The largest product, 65535 * 255, fits 32 bits.
    return uint8_t((uint32_t(value) * 255 + 32767) / 65535);
}

// Files of a shape read directly: 8 or 16 bits, grey, RGB or CMYK, optional alpha.
std::string readPlain(TIFF* tiff, Image& image, std::vector<std::string>& warnings,
                      uint16_t photometric, uint16_t bits, uint16_t samples) {
    uint16_t planar = PLANARCONFIG_CONTIG;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // readTiff lets only RGB, CMYK and the two grey photometrics through, so whatever is left here
    // is grey.
    ColourKind colour = photometric == PHOTOMETRIC_RGB         ? ColourKind::rgb
                        : photometric == PHOTOMETRIC_SEPARATED ? ColourKind::cmyk
                                                               : ColourKind::grey;
    int16_t colourPlanes = planesFor(colour, false);
    // One sample beyond the colour planes is taken as alpha, whatever kind the file declares. RGB
    // may thus have 3 or 4 samples, while 5 are refused.
    if (samples != colourPlanes && samples != colourPlanes + 1) {
        return "unsupported TIFF: " + std::to_string(samples) + " samples per pixel";
    }
    allocateImage(image, int32_t(width), int32_t(height), colour, samples > colourPlanes);
    if (bits == 16) {
        warnings.push_back("16-bit planes are read as 8 bits");
    }
    // Reading straight into the image needs the file's row to be exactly one stride long, or
    // libtiff would write past the row or leave a gap. White-is-zero files are excluded because
    // their samples have to be inverted.
    if (bits == 8 && planar == PLANARCONFIG_CONTIG && photometric != PHOTOMETRIC_MINISWHITE &&
        size_t(TIFFScanlineSize(tiff)) == image.stride()) {
        // Already in this layout: rows go straight into the image.
        for (uint32_t row = 0; row < height; ++row) {
            if (TIFFReadScanline(tiff, image.pixels.get() + size_t(row) * image.stride(), row, 0) <
                0) {
                return failure("damaged TIFF");
            }
        }
        return "";
    }
    std::vector<uint8_t> line(size_t(TIFFScanlineSize(tiff)));
    // Separate planes are read one whole plane per pass, with one sample per pixel in each line;
    // contiguous files need a single pass over lines holding all samples.
    int passes = planar == PLANARCONFIG_SEPARATE ? samples : 1;
    int lineSamples = planar == PLANARCONFIG_SEPARATE ? 1 : samples;
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t row = 0; row < height; ++row) {
            if (TIFFReadScanline(tiff, line.data(), row, uint16_t(pass)) < 0) {
                return failure("damaged TIFF");
            }
            // Starting at the pass number puts a separate plane into its place in the interleaved
            // row: for RGB, pass 2 writes column 5 to byte 5 * 3 + 2 = 17.
            uint8_t* out = image.pixels.get() + size_t(row) * image.stride() + pass;
            size_t count = size_t(width) * size_t(lineSamples);
            for (size_t i = 0, column = 0; i < count; i += size_t(lineSamples), ++column) {
                for (int s = 0; s < lineSamples; ++s) {
                    uint8_t value;
                    if (bits == 16) {
                        uint16_t wide;
                        // The line is a byte buffer, so the sample is copied out instead of read
                        // through a cast pointer. libtiff has already put it in the machine's byte
                        // order.
                        std::memcpy(&wide, line.data() + 2 * (i + size_t(s)), 2);
                        value = narrow(wide);
                    } else {
                        value = line[i + size_t(s)];
                    }
                    // The sum is 0 only for the grey sample, in either plane layout, so an alpha
                    // sample keeps its value.
                    if (photometric == PHOTOMETRIC_MINISWHITE && pass + s == 0) {
                        value = uint8_t(255 - value);
                    }
                    out[column * size_t(samples) + size_t(s)] = value;
                }
            }
        }
    }
    return "";
}

// Anything else libtiff can turn into RGBA (palettes, bilevel, YCbCr, ...).
std::string readThroughRgba(TIFF* tiff, Image& image, uint16_t samples) {
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    std::vector<uint32_t> raster(size_t(width) * height);
    // libtiff's default raster starts with the bottom row; asking for the top left gives the row
    // order that the image uses.
    if (!TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) {
        return failure("unsupported TIFF");
    }
    uint16_t extra = 0;
    uint16_t* kinds = nullptr;
    // A file without this tag leaves the count at 0 and so gets no alpha plane. The array of kinds
    // belongs to libtiff and is not freed here.
    TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra, &kinds);
    bool alpha = extra > 0 && samples > 1;
    // The result is RGB even for bilevel or other grey files that arrive by this route.
    allocateImage(image, int32_t(width), int32_t(height), ColourKind::rgb, alpha);
    uint8_t* out = image.pixels.get();
    for (uint32_t pixel : raster) {
        *out++ = uint8_t(TIFFGetR(pixel));
        *out++ = uint8_t(TIFFGetG(pixel));
        *out++ = uint8_t(TIFFGetB(pixel));
        if (alpha) {
            *out++ = uint8_t(TIFFGetA(pixel));
        }
    }
    return "";
}

} // namespace

// Returns an error text, or an empty string on success. Chooses between direct reading and
// libtiff's RGBA conversion, then adds the colour profile whichever of the two was used.
std::string readTiff(const std::string& path, Image& image, std::vector<std::string>& warnings) {
    installHandlers();
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) {
        return failure("damaged TIFF");
    }
    // These values stand when a tag is missing; photometric in particular is fetched without
    // libtiff's defaults, so such a file counts as black-is-zero.
    uint16_t photometric = PHOTOMETRIC_MINISBLACK, bits = 1, samples = 1, format = 1;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    uint16_t inks = INKSET_CMYK;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inks);
    bool plainPhotometric = photometric == PHOTOMETRIC_MINISBLACK ||
                            photometric == PHOTOMETRIC_MINISWHITE ||
                            photometric == PHOTOMETRIC_RGB ||
                            (photometric == PHOTOMETRIC_SEPARATED && inks == INKSET_CMYK);
    std::string error;
    // This test has to come first: 16-bit floating-point samples would otherwise pass the bit
    // depth test below and be read as integers.
    if (format == SAMPLEFORMAT_IEEEFP) {
        error = "unsupported TIFF: floating-point samples";
    } else if (plainPhotometric && (bits == 8 || bits == 16)) {
        error = readPlain(tiff, image, warnings, photometric, bits, samples);
    } else if (photometric == PHOTOMETRIC_SEPARATED) {
        error = "unsupported TIFF: separated planes that are not CMYK";
    } else {
        error = readThroughRgba(tiff, image, samples);
    }
    uint32_t length = 0;
    void* profile = nullptr;
    // The profile memory belongs to the open TIFF handle, so it must be copied before TIFFClose.
    if (error.empty() && TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &profile) && profile) {
        auto* bytes = static_cast<const uint8_t*>(profile);
        image.iccProfile.assign(bytes, bytes + length);
    }
    TIFFClose(tiff);
    if (!error.empty()) {
        // A read that fails halfway has already allocated and partly filled the image; the caller
        // gets an empty one instead.
        image = Image{};
    }
    return error;
}

// Writes 8-bit interleaved rows uncompressed, strip by strip, and returns an error text or an
// empty string.
std::string writeTiff(const std::string& path, const Image& image) {
    installHandlers();
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) {
        return failure("cannot write TIFF");
    }
    uint16_t photometric = image.colour == ColourKind::grey  ? PHOTOMETRIC_MINISBLACK
                           : image.colour == ColourKind::rgb ? PHOTOMETRIC_RGB
                                                             : PHOTOMETRIC_SEPARATED;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, image.planes);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    if (image.colour == ColourKind::cmyk) {
        TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    }
    if (image.hasAlpha) {
        // Unassociated means that the colour samples are not multiplied by alpha; a reader that
        // assumed otherwise would show wrong edges.
        uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    if (!image.iccProfile.empty()) {
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(image.iccProfile.size()),
                     image.iccProfile.data());
    }
    // Strips of about 1 MB: few directory entries, small buffers.
    uint32_t rowsPerStrip =
        uint32_t(std::max<size_t>(1, (1u << 20) / std::max<size_t>(1, image.stride())));
    // A stride of 3000 bytes gives 1048576 / 3000 = 349 rows. Strides over 1 MB still get one row
    // per strip, and the inner maximum prevents a division by zero.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
    bool done = true;
    for (uint32_t top = 0; done && top < uint32_t(image.height); top += rowsPerStrip) {
        // The last strip may be shorter: 1000 rows at 349 per strip leave 302 for the third.
        uint32_t rows = std::min(rowsPerStrip, uint32_t(image.height) - top);
        // The top row is a multiple of the strip height, so the division gives the exact strip
        // number. The first failed write ends the loop through the flag.
        done = TIFFWriteEncodedStrip(tiff, top / rowsPerStrip,
                                     image.pixels.get() + size_t(top) * image.stride(),
                                     tmsize_t(size_t(rows) * image.stride())) >= 0;
    }
    TIFFClose(tiff);
    return done ? "" : failure("cannot write TIFF");
}

// Expects width * height * 3 floats, interleaved and without row padding, top row first.
std::string writeFloatTiff(const std::string& path, int32_t width, int32_t height,
                           const float* rgb) {
    installHandlers();
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) {
        return failure("cannot write TIFF");
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 32);
    // Without this tag readers would take the 32-bit samples for integers. readTiff refuses files
    // marked this way, so these maps are not read back through it.
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    bool done = true;
    for (int32_t row = 0; done && row < height; ++row) {
        // TIFFWriteScanline takes a non-const buffer, hence the cast. The index is computed in
        // size_t so that large maps do not overflow 32 bits.
        done = TIFFWriteScanline(tiff, const_cast<float*>(rgb + size_t(row) * size_t(width) * 3),
                                 uint32_t(row), 0) >= 0;
    }
    TIFFClose(tiff);
    return done ? "" : failure("cannot write TIFF");
}

} // namespace canvas
