// TIFF shapes the reader converts in pieces (tiles, palette and bilevel strips, every
// orientation) give the pixels libtiff's whole-image conversion gives, in the file's row order
// (bilevel as grey);
// strips read on several threads give the bytes of one.
#include "core/image.h"

#include "tests/core/hostile_files.h"
#include "tests/core/temp_folder.h"
#include "tests/core/test_pictures.h"
#include "tests/support/failure_text.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace core {
namespace {

// libtiff's RGBA of the whole image, first stored row first, as RGB bytes.
std::vector<uint8_t> wholeImageRgb(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    std::vector<uint32_t> raster(size_t(width) * height);
    // The last argument stops at the first decoding error, so a damaged file fails the expectation
    // instead of leaving a partly filled raster as the reference.
    EXPECT_TRUE(
        TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 1));
    // Asked for top-left rows, libtiff turns the others; this is the stored order only for
    // files that say top-left.
    uint16_t orientation = ORIENTATION_TOPLEFT;
    // The defaulted getter answers top-left when the file has no orientation tag, so files without
    // one pass the check too.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    EXPECT_EQ(orientation, ORIENTATION_TOPLEFT) << path;
    TIFFClose(tiff);
    std::vector<uint8_t> rgb;
    for (uint32_t pixel : raster) {
        // The raster packs a pixel into one 32-bit value; the macros take the colours out whatever
        // the host's byte order, and the alpha is dropped to match the three planes of an RGB
        // image.
        rgb.insert(rgb.end(),
                   {uint8_t(TIFFGetR(pixel)), uint8_t(TIFFGetG(pixel)), uint8_t(TIFFGetB(pixel))});
    }
    return rgb;
}

// Copies the pixel buffer as bytes in memory order. Samples of 16 bits come out in the host's
// order, and neither size nor plane count is included, so tests that care compare those
// separately.
std::vector<uint8_t> pixelsOf(const Image& image) {
    return {image.pixels.get(), image.pixels.get() + image.byteCount()};
}

void setOrientation(const std::string& path, uint16_t orientation) {
    // "r+" edits the file in place: the directory is written anew with the changed tag while the
    // stored strips stay as they are. That lets a reference taken before this call still describe
    // the pixels after it.
    TIFF* tiff = TIFFOpen(path.c_str(), "r+");
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    TIFFRewriteDirectory(tiff);
    TIFFClose(tiff);
}

// The orientation tag is the viewer's to apply (the output keeps it): the pixels read are the
// stored rows whatever it says.
TEST(TiffShapes, PiecewiseConversionMatchesTheWholeImagesInEveryOrientation) {
    // The name serves both as the failure trace and as the switch that picks the expected colour
    // kind below.
    const std::pair<const char*, std::string (*)(const std::string&, uint32_t, uint32_t)> shapes[] =
        {{"palette", writePaletteTiff}, {"bilevel", writeBilevelTiff}};
    for (const auto& [name, write] : shapes) {
        // The eight orientations are the consecutive values 1 (top-left) to 8 (left-bottom), so
        // counting covers them all.
        for (uint16_t orientation = ORIENTATION_TOPLEFT; orientation <= ORIENTATION_LEFTBOT;
             ++orientation) {
            SCOPED_TRACE(std::string(name) + " orientation " + std::to_string(orientation));
            TempFolder folder;
            const std::string path = folder.file("in.tif");
            // 37 is no multiple of 8, so a row of one-bit pixels ends inside a byte (4 whole bytes
            // and 5 bits), and an unpacking that runs on past the row's end would show.
            ASSERT_EQ(write(path, 37, 29), "");
            // The reference has to be taken before the tag changes: wholeImageRgb expects a
            // top-left file, and for another orientation libtiff would turn the rows.
            const std::vector<uint8_t> stored = wholeImageRgb(path);
            setOrientation(path, orientation);
            Image image;
            std::vector<std::string> warnings;
            ASSERT_EQ(testing_support::failureText(readImage(path, image, warnings)), "");
            if (std::string(name) == "bilevel") {
                // Bilevel stays grey: each sample is the grey of libtiff's conversion.
                EXPECT_EQ(image.colour, ColourKind::grey);
                std::vector<uint8_t> grey;
                // Grey has three equal bytes in the RGB reference, so the red one of each pixel is
                // enough: 37 x 29 pixels make 3219 reference bytes and 1073 grey samples.
                for (size_t i = 0; i < stored.size(); i += 3) {
                    grey.push_back(stored[i]);
                }
                EXPECT_EQ(pixelsOf(image), grey);
            } else {
                EXPECT_EQ(image.colour, ColourKind::rgb);
                EXPECT_EQ(pixelsOf(image), stored);
            }
        }
    }
}

TEST(TiffShapes, TiledFilesAreReadTileByTile) {
    TempFolder folder;
    const std::string path = folder.file("tiled.tif");
    ASSERT_EQ(writeTiledTiff(path, 40, 30), ""); // edge tiles only partly inside
    Image image;
    std::vector<std::string> warnings;
    ASSERT_EQ(testing_support::failureText(readImage(path, image, warnings)), "");
    // The expected pixels are made afresh rather than read through libtiff, so this holds only
    // while writeTiledTiff stores the pattern of testPicture.
    EXPECT_EQ(pixelsOf(image), pixelsOf(testPicture(ColourKind::rgb, false, 40, 30)));
}

// A striped file of one shape, its samples made from their own position.
struct StripShape {
    const char* name;
    const char* mode; // "wb" writes big-endian samples
    // `samples` counts the alpha as well as the colours, and `bits` has to be a multiple of 8
    // because writeStripped sizes its row in whole bytes.
    uint16_t photometric, samples, bits, planar, compression, rowsPerStrip;
};

// Returns "" or the error, so that a caller's ASSERT_EQ against "" prints what went wrong. The
// pattern depends only on position, and the same shape and size therefore give the same samples.
std::string writeStripped(const std::string& path, const StripShape& shape, uint32_t width,
                          uint32_t height) {
    TIFF* tiff = TIFFOpen(path.c_str(), shape.mode);
    if (!tiff) {
        return "cannot write " + path;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, shape.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, shape.samples);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, shape.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, shape.planar);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, shape.compression);
    // libtiff takes this tag from its variable arguments as 32 bits, hence the cast from the
    // 16-bit field.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(shape.rowsPerStrip));
    if (shape.photometric == PHOTOMETRIC_SEPARATED) {
        TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    }
    // Samples beyond this count are extra and must be declared as such: CMYK with 5 samples has
    // one over its 4 colours. One extra kind is written, so a shape may have at most one extra
    // sample.
    const uint16_t colourSamples = shape.photometric == PHOTOMETRIC_RGB         ? 3
                                   : shape.photometric == PHOTOMETRIC_SEPARATED ? 4
                                                                                : 1;
    if (shape.samples > colourSamples) {
        // Unassociated alpha leaves the colours as stored. With associated alpha the reader would
        // straighten them, and they would no longer equal the raw samples the planar test expects.
        uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    // With planes apart libtiff takes one plane's row at a time, so the image is passed over once
    // a plane. At 1500 pixels, 16-bit RGBA in planes needs 4 passes of 3000-byte rows; interleaved
    // 16-bit CMYK needs one pass of 12000-byte rows.
    const int passes = shape.planar == PLANARCONFIG_SEPARATE ? shape.samples : 1;
    const int perRow = shape.planar == PLANARCONFIG_SEPARATE ? 1 : shape.samples;
    std::vector<uint8_t> row(size_t(width) * size_t(perRow) * (shape.bits / 8));
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y) {
            for (size_t k = 0; k < row.size(); ++k) {
                // Column, row and plane all enter the value, so a misplaced strip or swapped plane
                // changes bytes: k = 40, y = 8, pass = 1 gives 485, which is 229 in a byte, then
                // 229 ^ 1 ^ 2 = 230. Without the y >> 2 term rows 256 apart would be equal, and a
                // strip put four strips of 64 rows away would go unnoticed.
                row[k] = uint8_t((k * 7 + y * 13 + size_t(pass) * 101) ^ (k >> 5) ^ (y >> 2));
            }
            // The last argument is the plane and matters only when planes are apart. The row is
            // filled again before each call, which is needed for big-endian files: libtiff may
            // swap the samples in the buffer it is handed.
            if (TIFFWriteScanline(tiff, row.data(), y, uint16_t(pass)) < 0) {
                TIFFClose(tiff);
                return "cannot write a row of " + path;
            }
        }
    }
    TIFFClose(tiff);
    return "";
}

std::string readWith(const std::string& path, int threads, Image& image) {
    // Only the thread count differs from the process's own limits, so two reads of one file differ
    // in nothing else. Warnings are dropped; callers see the error text alone.
    ImageLimits limits = processImageLimits().value();
    limits.threads = threads;
    std::vector<std::string> warnings;
    return testing_support::failureText(readImage(path, image, warnings, limits));
}

// Whole pixels straight into the image, and the conversions (inverted grey, planes apart), with
// a last strip shorter than the others and samples of both byte orders.
TEST(TiffShapes, StripsReadOnSeveralThreadsGiveTheBytesOfOne) {
    // None of the strip heights divides the 1403 rows: 7 leaves a last strip of 3 rows, 16 one of
    // 11, 32 one of 27 in each plane and 64 one of 59. A new shape should keep such a remainder.
    const StripShape shapes[] = {
        {"white-is-zero grey", "w", PHOTOMETRIC_MINISWHITE, 1, 8, PLANARCONFIG_CONTIG,
         COMPRESSION_NONE, 7},
        {"RGB, LZW", "w", PHOTOMETRIC_RGB, 3, 8, PLANARCONFIG_CONTIG, COMPRESSION_LZW, 16},
        {"RGBA of 16 bits, planes apart, deflate", "w", PHOTOMETRIC_RGB, 4, 16,
         PLANARCONFIG_SEPARATE, TIFF_DEFLATE, 32},
        {"CMYK of 16 bits, big-endian", "wb", PHOTOMETRIC_SEPARATED, 4, 16, PLANARCONFIG_CONTIG,
         COMPRESSION_NONE, 64},
    };
    for (const StripShape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        TempFolder folder;
        const std::string path = folder.file("in.tif");
        ASSERT_EQ(writeStripped(path, shape, 1500, 1403), "");
        Image one, several;
        ASSERT_EQ(readWith(path, 1, one), "");
        ASSERT_EQ(readWith(path, 5, several), "");
        // The layout is compared as well as the bytes, since pixelsOf says nothing of how they
        // divide into samples and planes.
        EXPECT_EQ(several.planes, one.planes);
        EXPECT_EQ(several.bytesPerSample, one.bytesPerSample);
        // The one-thread read is the reference, so this catches what depends on threading. A
        // mistake common to both reads has to be caught by the tests that compare with libtiff.
        EXPECT_EQ(pixelsOf(several), pixelsOf(one));
    }
}

// The pixels of a planar striped file as libtiff itself reads them, a plane at a time, then
// interleaved (native sample order, MINISWHITE's grey inverted as the reader inverts it).
std::vector<uint8_t> planarThroughLibtiff(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    uint32_t width = 0, height = 0;
    uint16_t samples = 1, bits = 8, photometric = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    const size_t sampleBytes = bits / 8;
    std::vector<uint8_t> pixels(size_t(width) * height * samples * sampleBytes);
    // For planes apart the scanline size is that of one plane's row, 3000 bytes for 1500 samples
    // of 16 bits, which is why the copy below steps through `row` by one sample a pixel.
    std::vector<uint8_t> row(size_t(TIFFScanlineSize64(tiff)));
    for (uint16_t plane = 0; plane < samples; ++plane) {
        for (uint32_t y = 0; y < height; ++y) {
            EXPECT_GE(TIFFReadScanline(tiff, row.data(), y, plane), 0);
            for (size_t x = 0; x < width; ++x) {
                // Interleaves by position: at 1500 pixels a row, 16-bit RGBA, the sample x = 2, y
                // = 1, plane 3 goes to ((1500 + 2) * 4 + 3) * 2 = byte 12022.
                uint8_t* to = &pixels[((size_t(y) * width + x) * samples + plane) * sampleBytes];
                for (size_t b = 0; b < sampleBytes; ++b) {
                    // Only plane 0 holds the grey; an alpha in plane 1 must stay as stored.
                    // Inverting byte by byte would also suit 16 bits, as 65535 - v complements
                    // both bytes.
                    const bool inverted = photometric == PHOTOMETRIC_MINISWHITE && plane == 0;
                    to[b] = uint8_t(inverted ? 255 - row[x * sampleBytes + b]
                                             : row[x * sampleBytes + b]);
                }
            }
        }
    }
    TIFFClose(tiff);
    return pixels;
}

// Uncompressed planes apart are read by rows of every plane at once, beside libtiff: strips of
// a row, of a few rows with a short last one, one strip a plane; both byte orders; bits stored
// in reverse order (FillOrder 2), on one thread and on several.
TEST(TiffShapes, UncompressedPlanesApartReadAsLibtiffReadsThem) {
    // The fill order stands beside the shape because writeStripped does not set it; a case that
    // asks for the reversed order has its file rewritten below.
    struct Case {
        StripShape shape;
        uint16_t fillOrder;
    };
    // Over 1403 rows the strip heights give 1403 strips a plane, 201 with a last one of 3 rows, a
    // single strip, 15 with a last one of 3 rows, and 88 with a last one of 11.
    const Case cases[] = {
        {{"RGB, a row a strip", "w", PHOTOMETRIC_RGB, 3, 8, PLANARCONFIG_SEPARATE, COMPRESSION_NONE,
          1},
         FILLORDER_MSB2LSB},
        {{"RGBA of 16 bits, big-endian", "wb", PHOTOMETRIC_RGB, 4, 16, PLANARCONFIG_SEPARATE,
          COMPRESSION_NONE, 7},
         FILLORDER_MSB2LSB},
        {{"white-is-zero grey and alpha, a strip a plane", "w", PHOTOMETRIC_MINISWHITE, 2, 8,
          PLANARCONFIG_SEPARATE, COMPRESSION_NONE, 1403},
         FILLORDER_MSB2LSB},
        {{"CMYK and alpha of 16 bits", "w", PHOTOMETRIC_SEPARATED, 5, 16, PLANARCONFIG_SEPARATE,
          COMPRESSION_NONE, 100},
         FILLORDER_MSB2LSB},
        {{"RGB, bits in reverse order", "w", PHOTOMETRIC_RGB, 3, 8, PLANARCONFIG_SEPARATE,
          COMPRESSION_NONE, 16},
         FILLORDER_LSB2MSB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape.name);
        TempFolder folder;
        const std::string path = folder.file("in.tif");
        ASSERT_EQ(writeStripped(path, c.shape, 1500, 1403), "");
        if (c.fillOrder != FILLORDER_MSB2LSB) {
            // Rewritten with the bits of every byte reversed on the way out.
            const std::string other = folder.file("reversed.tif");
            TIFF* in = TIFFOpen(path.c_str(), "r");
            TIFF* out = TIFFOpen(other.c_str(), "w");
            // The tags are copied in two groups because libtiff writes each value through the
            // pointer in the tag's own width: 32 bits here, 16 bits in the next loop.
            for (uint32_t tag : {TIFFTAG_IMAGEWIDTH, TIFFTAG_IMAGELENGTH, TIFFTAG_ROWSPERSTRIP}) {
                uint32_t value = 0;
                TIFFGetField(in, tag, &value);
                TIFFSetField(out, tag, value);
            }
            for (uint32_t tag : {TIFFTAG_BITSPERSAMPLE, TIFFTAG_SAMPLESPERPIXEL,
                                 TIFFTAG_PHOTOMETRIC, TIFFTAG_PLANARCONFIG, TIFFTAG_COMPRESSION}) {
                uint16_t value = 0;
                TIFFGetField(in, tag, &value);
                TIFFSetField(out, tag, value);
            }
            // Must be set before the first strip is written. From then on libtiff turns the bits
            // as it stores them, so that a sample 00000001 lies in the file as 10000000, and turns
            // them back on reading.
            TIFFSetField(out, TIFFTAG_FILLORDER, c.fillOrder);
            // Room for a full strip of one plane, 16 x 1500 = 24000 bytes.
            std::vector<uint8_t> strip(size_t(TIFFStripSize64(in)));
            // With planes apart the strips are numbered through all the planes, 3 x 88 = 264 here,
            // so one loop copies the whole picture.
            for (uint32_t k = 0; k < TIFFNumberOfStrips(in); ++k) {
                // -1 asks for the whole strip, and the count returned is what gets written: 24000
                // bytes for a full strip but 16500 for the 11 rows that end each plane.
                const tmsize_t got = TIFFReadEncodedStrip(in, k, strip.data(), -1);
                ASSERT_GT(got, 0);
                ASSERT_GE(TIFFWriteEncodedStrip(out, k, strip.data(), got), 0);
            }
            TIFFClose(in);
            // Closing writes the directory, so it has to come before the rename puts the new file
            // in place of the old.
            TIFFClose(out);
            std::rename(other.c_str(), path.c_str());
        }
        // Taken after any rewriting, so libtiff and the reader are given the same file, reversed
        // bits included.
        const std::vector<uint8_t> expected = planarThroughLibtiff(path);
        for (int threads : {1, 5}) {
            Image image;
            ASSERT_EQ(readWith(path, threads, image), "") << threads << " threads";
            // Alpha counts as a plane: CMYK with alpha has to come back with 5.
            EXPECT_EQ(image.planes, c.shape.samples);
            EXPECT_TRUE(pixelsOf(image) == expected) << threads << " threads";
        }
    }
}

TEST(TiffShapes, ADamagedStripFailsTheReadOnSeveralThreads) {
    TempFolder folder;
    const std::string path = folder.file("in.tif");
    const StripShape shape{"RGB, deflate", "w", PHOTOMETRIC_RGB, 3, 8, PLANARCONFIG_CONTIG,
                           TIFF_DEFLATE,   16};
    ASSERT_EQ(writeStripped(path, shape, 1500, 1403), "");
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    // 1403 rows in strips of 16 make 88 strips, so number 60 (rows 960 to 975) lies well inside
    // the file. Half its stored length further on is the middle of its deflate data, leaving the
    // directory and the other strips whole.
    const uint64_t offset = TIFFGetStrileOffset(tiff, 60) + TIFFGetStrileByteCount(tiff, 60) / 2;
    TIFFClose(tiff);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The bytes were read into memory first, as opening for output empties the file. The temporary
    // stream closes at the end of the statement, so the damaged file is complete before it is
    // read.
    std::ofstream(path, std::ios::binary) << flipped(bytes, size_t(offset), 4);
    for (int threads : {1, 5}) {
        Image image;
        const std::string error = readWith(path, threads, image);
        // rfind from position 0 gives 0 only when the text begins with "damaged TIFF"; the rest of
        // the message is left open and printed on failure.
        EXPECT_EQ(error.rfind("damaged TIFF", 0), 0u) << threads << " threads: " << error;
        // A failed read must not hand back the strips that did decode.
        EXPECT_EQ(image.pixels, nullptr);
    }
}

} // namespace
} // namespace core

namespace core {
namespace {

// A striped TIFF of `samples` a pixel of `bits`, `sampleFormat` (libtiff's SAMPLEFORMAT_*) and
// an extra sample of `extraKind` when `samples` is beyond the colour's, holding `data` (the
// rows' native samples) as they stand.
struct SampleFile {
    uint16_t photometric, samples, bits, sampleFormat, extraKind, compression;
};

// `data` must hold height rows of width * samples * bits / 8 bytes without padding. `mode` goes to
// TIFFOpen as it is: "w" writes a classic file, "w8" a BigTIFF one.
std::string writeSamples(const std::string& path, const SampleFile& shape, uint32_t width,
                         uint32_t height, const std::vector<uint8_t>& data,
                         const char* mode = "w") {
    TIFF* tiff = TIFFOpen(path.c_str(), mode);
    if (!tiff) {
        return "cannot write " + path;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, shape.bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, shape.samples);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, shape.sampleFormat);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, shape.photometric);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, shape.compression);
    // Short strips make even the small pictures span several: 16 rows become five strips of 3 and
    // one of a single row.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 3);
    // Colour is taken as 3 samples for RGB and 1 for anything else, so a CMYK shape would need its
    // own count here.
    if (shape.samples > (shape.photometric == PHOTOMETRIC_RGB ? 3 : 1)) {
        uint16_t kind = shape.extraKind;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    // Multiplied out before the division: 16 RGB pixels of 16 bits give 16 * 3 * 16 / 8 = 96
    // bytes.
    const size_t rowBytes = size_t(width) * shape.samples * shape.bits / 8;
    bool written = true;
    for (uint32_t y = 0; y < height && written; ++y) {
        written =
            TIFFWriteScanline(tiff, const_cast<uint8_t*>(data.data() + y * rowBytes), y, 0) >= 0;
    }
    TIFFClose(tiff);
    return written ? "" : "cannot write the rows of " + path;
}

// The rows' samples of a TIFF as libtiff decodes them, with its sample format and extra kind.
struct FileSamples {
    std::vector<uint8_t> data;
    // An extraKind of 0 stands both for a file without extra samples and for one whose extra
    // sample is of unspecified kind.
    uint16_t sampleFormat = 0, extraKind = 0;
    bool big = false;
};

// A file that does not open records a failure and gives empty samples, so the caller's comparisons
// fail too instead of libtiff being called on null.
FileSamples samplesOf(const std::string& path) {
    FileSamples read;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (!tiff) {
        ADD_FAILURE() << "cannot open " << path;
        return read;
    }
    uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &read.sampleFormat);
    uint16_t extra = 0;
    uint16_t* kinds = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra, &kinds) && extra > 0) {
        // `kinds` points into memory libtiff owns, so the value is copied out while the file is
        // open. Only the first extra sample's kind is kept.
        read.extraKind = kinds[0];
    }
    read.big = TIFFIsBigTIFF(tiff) != 0;
    std::vector<uint8_t> row(size_t(TIFFScanlineSize64(tiff)));
    for (uint32_t y = 0; y < height; ++y) {
        // Plane 0 is all that is asked for, which is the full pixel only in interleaved files;
        // with planes apart the others would be missing.
        EXPECT_GE(TIFFReadScanline(tiff, row.data(), y, 0), 0);
        read.data.insert(read.data.end(), row.begin(), row.end());
    }
    TIFFClose(tiff);
    return read;
}

// The copy keeps the host's byte order, which is the order libtiff takes samples in for writing
// and returns them in from reading.
std::vector<uint8_t> asBytes(const std::vector<uint16_t>& samples) {
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Signed samples are held offset by half their range, in the order of their values (-128 as
// 0), so that the filter's sampling weighs them rightly; a TIFF written from them is signed
// again, its bytes as they were.
TEST(TiffShapes, SignedSamplesAreHeldInOrderAndWrittenBackSigned) {
    // 256 pixels hold each 8-bit value once, in rising order.
    std::vector<uint8_t> narrow(16 * 16);
    for (size_t i = 0; i < narrow.size(); ++i) {
        narrow[i] = uint8_t(int8_t(int(i) - 128)); // -128 .. 127
    }
    std::vector<uint16_t> wide(16 * 16 * 3);
    for (size_t i = 0; i < wide.size(); ++i) {
        // The 768 samples climb in steps of 85 from -32768 to 767 * 85 - 32768 = 32427, nearly the
        // whole range without overflowing.
        wide[i] = uint16_t(int16_t(int(i) * 85 - 32768));
    }
    const struct {
        const char* name;
        SampleFile shape;
        std::vector<uint8_t> data;
    } cases[] = {
        {"grey of 8 bits",
         {PHOTOMETRIC_MINISBLACK, 1, 8, SAMPLEFORMAT_INT, 0, COMPRESSION_NONE},
         narrow},
        {"grey of 8 bits, LZW",
         {PHOTOMETRIC_MINISBLACK, 1, 8, SAMPLEFORMAT_INT, 0, COMPRESSION_LZW},
         narrow},
        {"grey of 8 bits, JPEG (written as deflate)",
         {PHOTOMETRIC_MINISBLACK, 1, 8, SAMPLEFORMAT_INT, 0, COMPRESSION_ADOBE_DEFLATE},
         narrow},
        {"RGB of 16 bits",
         {PHOTOMETRIC_RGB, 3, 16, SAMPLEFORMAT_INT, 0, COMPRESSION_NONE},
         asBytes(wide)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TempFolder folder;
        ASSERT_EQ(writeSamples(folder.file("in.tif"), test.shape, 16, 16, test.data), "");
        Image image;
        std::vector<std::string> warnings;
        ASSERT_EQ(testing_support::failureText(readImage(folder.file("in.tif"), image, warnings)),
                  "");
        const size_t samples = size_t(image.width) * image.height * image.planes;
        for (size_t i = 0; i < samples; ++i) {
            if (test.shape.bits == 8) {
                // The stored byte is read as signed before the offset is added: 0x80 is -128 and
                // must be held as 0, 0x7F is 127 and must be held as 255.
                ASSERT_EQ(int(image.pixels[i]), int(int8_t(test.data[i])) + 128) << i;
            } else {
                // readWide takes a byte offset, hence 2 * i. With the samples made above, the held
                // value comes to i * 85: sample 385 is stored as -43 and held as 32725.
                ASSERT_EQ(int(image.readWide(2 * i)), int(int16_t(wide[i])) + 32768) << i;
            }
        }
        // The writer gets only a path and the image, so the signed format checked below has to
        // have travelled in the image.
        ASSERT_EQ(testing_support::failureText(writeImage(folder.file("out.tif"), image)), "");
        const FileSamples out = samplesOf(folder.file("out.tif"));
        EXPECT_EQ(out.sampleFormat, SAMPLEFORMAT_INT);
        EXPECT_EQ(out.data, test.data);
    }
}

// Premultiplied alpha is held straight for the filter and written premultiplied again, its tag
// kept: every colour at or below its alpha comes back exactly.
TEST(TiffShapes, AssociatedAlphaIsStraightenedAndPremultipliedBack) {
    // The pairs number 256 * 257 / 2 = 32896, which is 128.5 rows of 256 pixels; the resize below
    // adds 128 transparent black pixels to fill row 129.
    std::vector<uint8_t> narrow; // grey and alpha, every pair with grey <= alpha
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int grey = 0; grey <= alpha; ++grey) {
            narrow.insert(narrow.end(), {uint8_t(grey), uint8_t(alpha)});
        }
    }
    narrow.resize(2 * 256 * 129, 0); // whole rows of 256 pixels
    std::vector<uint16_t> wide;      // RGBA, a spread of alphas and colours below them
    // Nine alphas of 64 pixels each make the 64 x 9 picture of the second case, so a change to
    // either count needs that size changed too.
    for (uint32_t alpha : {0u, 1u, 2u, 255u, 256u, 4097u, 32768u, 65534u, 65535u}) {
        for (uint32_t k = 0; k < 64; ++k) {
            // Runs from 0 to alpha itself as k goes from 0 to 63. The other two colours also stay
            // at or below alpha, which the exact round trip needs: alpha 4097 with k = 31 gives
            // 2015, 3090 and 1365.
            const uint32_t colour = alpha * k / 63;
            wide.insert(wide.end(), {uint16_t(colour), uint16_t(alpha - colour / 2),
                                     uint16_t(alpha / 3), uint16_t(alpha)});
        }
    }
    const struct {
        const char* name;
        SampleFile shape;
        uint32_t width, height;
        std::vector<uint8_t> data;
    } cases[] = {
        {"grey and alpha of 8 bits",
         {PHOTOMETRIC_MINISBLACK, 2, 8, SAMPLEFORMAT_UINT, EXTRASAMPLE_ASSOCALPHA,
          COMPRESSION_NONE},
         256,
         129,
         narrow},
        {"RGBA of 16 bits, deflate",
         {PHOTOMETRIC_RGB, 4, 16, SAMPLEFORMAT_UINT, EXTRASAMPLE_ASSOCALPHA,
          COMPRESSION_ADOBE_DEFLATE},
         64,
         9,
         asBytes(wide)},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TempFolder folder;
        ASSERT_EQ(
            writeSamples(folder.file("in.tif"), test.shape, test.width, test.height, test.data),
            "");
        Image image;
        std::vector<std::string> warnings;
        ASSERT_EQ(testing_support::failureText(readImage(folder.file("in.tif"), image, warnings)),
                  "");
        // The checks below take the last plane as the alpha, which makes sense only if the reader
        // recognised it.
        ASSERT_TRUE(image.hasAlpha);
        // Straight: colour over alpha, of the largest value.
        const double largest = test.shape.bits == 8 ? 255 : 65535;
        const size_t pixels = size_t(image.width) * image.height;
        for (size_t i = 0; i < pixels; ++i) {
            // Reads one plane of pixel i from either buffer, as the file's samples and the image's
            // are laid out alike. The memcpy avoids reading a 16-bit value through a byte pointer.
            const auto sample = [&](const uint8_t* bytes, int plane) {
                const size_t at = i * size_t(image.planes) + size_t(plane);
                if (test.shape.bits == 8) {
                    return double(bytes[at]);
                }
                uint16_t value;
                std::memcpy(&value, bytes + 2 * at, 2);
                return double(value);
            };
            const double alpha = sample(test.data.data(), image.planes - 1);
            const double stored = sample(test.data.data(), 0);
            // A grey of 50 under alpha 200 becomes 50 * 255 / 200 = 63.75, held as 64. Alpha 0 is
            // kept apart because the division has no answer there; its colour is expected as 0.
            const double expected = alpha == 0 ? 0 : std::round(stored * largest / alpha);
            // Only the first colour is checked in its straight form; the others are covered by the
            // comparison of the written file.
            ASSERT_EQ(sample(image.pixels.get(), 0), expected) << "pixel " << i;
        }
        ASSERT_EQ(testing_support::failureText(writeImage(folder.file("out.tif"), image)), "");
        const FileSamples out = samplesOf(folder.file("out.tif"));
        EXPECT_EQ(out.extraKind, EXTRASAMPLE_ASSOCALPHA);
        // Exact equality is possible because straightening errs by at most half a step, which
        // multiplying by alpha over the largest value cannot enlarge: 64 * 200 / 255 = 50.2 rounds
        // back to 50.
        EXPECT_EQ(out.data, test.data);
    }
}

// What the filter cannot hold is refused with one line, not read as something else.
TEST(TiffShapes, SampleFormatsThatAreNotReadAreRefused) {
    const struct {
        const char* name;
        SampleFile shape;
        const char* message;
    } cases[] = {
        {"void",
         {PHOTOMETRIC_MINISBLACK, 1, 8, SAMPLEFORMAT_VOID, 0, COMPRESSION_NONE},
         "unsupported TIFF: samples of no stated format (SampleFormat 4, void)"},
        {"complex integers",
         {PHOTOMETRIC_MINISBLACK, 1, 32, SAMPLEFORMAT_COMPLEXINT, 0, COMPRESSION_NONE},
         "unsupported TIFF: complex samples"},
        {"complex floats",
         {PHOTOMETRIC_MINISBLACK, 1, 64, SAMPLEFORMAT_COMPLEXIEEEFP, 0, COMPRESSION_NONE},
         "unsupported TIFF: complex samples"},
        {"floats of 32 bits",
         {PHOTOMETRIC_RGB, 3, 32, SAMPLEFORMAT_IEEEFP, 0, COMPRESSION_NONE},
         "unsupported TIFF: 32-bit floating-point samples (integer samples of 8 and 16 bits are "
         "read)"},
        {"floats of 16 bits",
         {PHOTOMETRIC_MINISBLACK, 1, 16, SAMPLEFORMAT_IEEEFP, 0, COMPRESSION_NONE},
         "unsupported TIFF: 16-bit floating-point samples (integer samples of 8 and 16 bits are "
         "read)"},
        {"signed of 32 bits",
         {PHOTOMETRIC_MINISBLACK, 1, 32, SAMPLEFORMAT_INT, 0, COMPRESSION_NONE},
         "unsupported TIFF: signed samples of 32 bits (signed samples of 8 and 16 bits are read)"},
        {"signed with premultiplied alpha",
         {PHOTOMETRIC_MINISBLACK, 2, 8, SAMPLEFORMAT_INT, EXTRASAMPLE_ASSOCALPHA, COMPRESSION_NONE},
         "unsupported TIFF: signed samples with premultiplied alpha"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        TempFolder folder;
        // The cases differ in their tags, not their contents: all bytes are 7. The bit count is
        // divided last, giving 16 bytes for one 8-bit sample a pixel and 128 for one of 64 bits.
        const std::vector<uint8_t> data(size_t(4) * 4 * test.shape.samples * test.shape.bits / 8,
                                        7);
        ASSERT_EQ(writeSamples(folder.file("in.tif"), test.shape, 4, 4, data), "");
        Image image;
        std::vector<std::string> warnings;
        // The whole message is compared, so a change to the reader's wording has to be made in the
        // table as well.
        EXPECT_EQ(testing_support::failureText(readImage(folder.file("in.tif"), image, warnings)),
                  test.message);
        EXPECT_EQ(image.pixels, nullptr);
    }
}

// JPEG-compressed YCbCr, whose RGB libjpeg makes, in one strip, in strips (on one thread and
// on several) and in tiles: the pixels of libtiff's whole-image conversion.
TEST(TiffShapes, JpegYcbcrGivesThePixelsOfTheWholeImagesConversion) {
    // Neither side is a multiple of 16 or 32, so the last strip of 16 rows has 13, and the tiles
    // at the right and bottom edges are only partly covered: 6 columns and 29 rows.
    const Image picture = testPicture(ColourKind::rgb, false, 1030, 701);
    for (const uint32_t rows : {0u, 16u, 32u}) { // 0: tiles of 32 x 32
        SCOPED_TRACE(rows ? std::to_string(rows) + " rows a strip" : std::string("tiles"));
        TempFolder folder;
        const std::string path = folder.file("ycc.tif");
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tiff, nullptr);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(picture.width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(picture.height));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        // This setting belongs to libtiff's JPEG codec, so it can be made only after the
        // compression has been chosen.
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB); // RGB given, YCbCr stored
        bool written = true;
        if (rows) {
            // 16 gives 44 strips; the other nonzero value gives one strip of all 701 rows. With
            // libtiff's default chroma subsampling a JPEG strip shorter than the image must be a
            // multiple of 16 rows high.
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rows == 16 ? rows : uint32_t(picture.height));
            for (int32_t y = 0; y < picture.height && written; ++y) {
                written =
                    TIFFWriteScanline(
                        tiff, const_cast<uint8_t*>(picture.pixels.get() + y * picture.stride()),
                        uint32_t(y), 0) >= 0;
            }
        } else {
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, 32);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, 32);
            std::vector<uint8_t> tile(32 * 32 * 3, 0);
            for (int32_t top = 0; top < picture.height && written; top += 32) {
                for (int32_t left = 0; left < picture.width && written; left += 32) {
                    for (int32_t y = 0; y < 32; ++y) {
                        for (int32_t x = 0; x < 32 * 3; ++x) {
                            // Columns are counted in bytes, three a pixel: in the last tile column
                            // left is 1024, so x is inside while 3072 + x < 3090, which is 18
                            // bytes or 6 pixels.
                            const bool inside =
                                top + y < picture.height && left * 3 + x < picture.width * 3;
                            // The zero outside the picture is needed because the buffer is used
                            // again for each tile and still holds the one before.
                            tile[size_t(y * 32 * 3 + x)] =
                                inside ? picture.pixels[size_t(top + y) * picture.stride() +
                                                        size_t(left * 3 + x)]
                                       : 0;
                        }
                    }
                    written =
                        TIFFWriteTile(tiff, tile.data(), uint32_t(left), uint32_t(top), 0, 0) >= 0;
                }
            }
        }
        // Closed before the result is asserted, so the handle is released even when a write
        // failed, and the directory is on disk before the file is read.
        TIFFClose(tiff);
        ASSERT_TRUE(written);
        // JPEG loses detail, so the picture that was written cannot be the reference; libtiff's
        // own decoding of the same file is.
        const std::vector<uint8_t> whole = wholeImageRgb(path);
        for (int threads : {1, 5}) {
            Image image;
            ASSERT_EQ(readWith(path, threads, image), "");
            EXPECT_EQ(image.colour, ColourKind::rgb);
            EXPECT_EQ(pixelsOf(image), whole) << threads << " threads";
        }
    }
}

// BigTIFF (its offsets of 64 bits) is read as TIFF is, and an output from it is BigTIFF too.
TEST(TiffShapes, BigTiffIsReadAndWrittenBack) {
    std::vector<uint8_t> data(size_t(9) * 7 * 3);
    for (size_t i = 0; i < data.size(); ++i) {
        // 11 is odd, so the 189 bytes are all different even though they wrap: i = 24 gives 264,
        // stored as 8.
        data[i] = uint8_t(i * 11);
    }
    const SampleFile shape{PHOTOMETRIC_RGB, 3, 8, SAMPLEFORMAT_UINT, 0, COMPRESSION_LZW};
    TempFolder folder;
    ASSERT_EQ(writeSamples(folder.file("big.tif"), shape, 9, 7, data, "w8"), "");
    // The same samples in a classic file serve as the control: they show that the written form
    // follows the input and is not always BigTIFF.
    ASSERT_EQ(writeSamples(folder.file("classic.tif"), shape, 9, 7, data), "");
    Image big, classic;
    std::vector<std::string> warnings;
    ASSERT_EQ(testing_support::failureText(readImage(folder.file("big.tif"), big, warnings)), "");
    ASSERT_EQ(
        testing_support::failureText(readImage(folder.file("classic.tif"), classic, warnings)), "");
    EXPECT_EQ(pixelsOf(big), pixelsOf(classic));
    // Checked against the source bytes too, as two files misread in the same way would still equal
    // each other.
    EXPECT_EQ(pixelsOf(big), data);
    ASSERT_EQ(testing_support::failureText(writeImage(folder.file("out.tif"), big)), "");
    ASSERT_EQ(testing_support::failureText(writeImage(folder.file("classic-out.tif"), classic)),
              "");
    EXPECT_TRUE(samplesOf(folder.file("out.tif")).big);
    EXPECT_FALSE(samplesOf(folder.file("classic-out.tif")).big);
    EXPECT_EQ(samplesOf(folder.file("out.tif")).data, data);
}

} // namespace
} // namespace core
