// TIFF shapes the reader converts in pieces (tiles, palette and bilevel strips, every
// orientation) give the pixels libtiff's whole-image conversion gives, in the file's row order;
// strips read on several threads give the bytes of one.
#include "core/image.h"

#include "tests/core/hostile_files.h"
#include "tests/core/temp_folder.h"
#include "tests/core/test_pictures.h"

#include <gtest/gtest.h>

#include <tiffio.h>

#include <fstream>
#include <iterator>

namespace canvas {
namespace {

// libtiff's RGBA of the whole image, first stored row first, as RGB bytes.
std::vector<uint8_t> wholeImageRgb(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    std::vector<uint32_t> raster(size_t(width) * height);
    EXPECT_TRUE(
        TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 1));
    // Asked for top-left rows, libtiff turns the others; this is the stored order only for
    // files that say top-left.
    uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    EXPECT_EQ(orientation, ORIENTATION_TOPLEFT) << path;
    TIFFClose(tiff);
    std::vector<uint8_t> rgb;
    for (uint32_t pixel : raster) {
        rgb.insert(rgb.end(),
                   {uint8_t(TIFFGetR(pixel)), uint8_t(TIFFGetG(pixel)), uint8_t(TIFFGetB(pixel))});
    }
    return rgb;
}

std::vector<uint8_t> pixelsOf(const Image& image) {
    return {image.pixels.get(), image.pixels.get() + image.byteCount()};
}

void setOrientation(const std::string& path, uint16_t orientation) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r+");
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, orientation);
    TIFFRewriteDirectory(tiff);
    TIFFClose(tiff);
}

// The orientation tag is the viewer's to apply (the output keeps it): the pixels read are the
// stored rows whatever it says.
TEST(TiffShapes, PiecewiseConversionMatchesTheWholeImagesInEveryOrientation) {
    const std::pair<const char*, std::string (*)(const std::string&, uint32_t, uint32_t)> shapes[] =
        {{"palette", writePaletteTiff}, {"bilevel", writeBilevelTiff}};
    for (const auto& [name, write] : shapes) {
        for (uint16_t orientation = ORIENTATION_TOPLEFT; orientation <= ORIENTATION_LEFTBOT;
             ++orientation) {
            SCOPED_TRACE(std::string(name) + " orientation " + std::to_string(orientation));
            TempFolder folder;
            const std::string path = folder.file("in.tif");
            ASSERT_EQ(write(path, 37, 29), "");
            const std::vector<uint8_t> stored = wholeImageRgb(path);
            setOrientation(path, orientation);
            Image image;
            std::vector<std::string> warnings;
            ASSERT_EQ(readImage(path, image, warnings), "");
            EXPECT_EQ(image.colour, ColourKind::rgb);
            EXPECT_EQ(pixelsOf(image), stored);
        }
    }
}

TEST(TiffShapes, TiledFilesAreReadTileByTile) {
    TempFolder folder;
    const std::string path = folder.file("tiled.tif");
    ASSERT_EQ(writeTiledTiff(path, 40, 30), ""); // edge tiles only partly inside
    Image image;
    std::vector<std::string> warnings;
    ASSERT_EQ(readImage(path, image, warnings), "");
    EXPECT_EQ(pixelsOf(image), pixelsOf(testPicture(ColourKind::rgb, false, 40, 30)));
}

// A striped file of one shape, its samples made from their own position.
struct StripShape {
    const char* name;
    const char* mode; // "wb" writes big-endian samples
    uint16_t photometric, samples, bits, planar, compression, rowsPerStrip;
};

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
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, uint32_t(shape.rowsPerStrip));
    if (shape.photometric == PHOTOMETRIC_SEPARATED) {
        TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    }
    const uint16_t colourSamples = shape.photometric == PHOTOMETRIC_RGB         ? 3
                                   : shape.photometric == PHOTOMETRIC_SEPARATED ? 4
                                                                                : 1;
    if (shape.samples > colourSamples) {
        uint16_t kind = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    const int passes = shape.planar == PLANARCONFIG_SEPARATE ? shape.samples : 1;
    const int perRow = shape.planar == PLANARCONFIG_SEPARATE ? 1 : shape.samples;
    std::vector<uint8_t> row(size_t(width) * size_t(perRow) * (shape.bits / 8));
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t y = 0; y < height; ++y) {
            for (size_t k = 0; k < row.size(); ++k) {
                row[k] = uint8_t((k * 7 + y * 13 + size_t(pass) * 101) ^ (k >> 5) ^ (y >> 2));
            }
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
    ImageLimits limits;
    EXPECT_EQ(processImageLimits(limits), "");
    limits.threads = threads;
    std::vector<std::string> warnings;
    return readImage(path, image, warnings, limits);
}

// Whole pixels straight into the image, and the conversions (inverted grey, planes apart), with
// a last strip shorter than the others and samples of both byte orders.
TEST(TiffShapes, StripsReadOnSeveralThreadsGiveTheBytesOfOne) {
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
        EXPECT_EQ(several.planes, one.planes);
        EXPECT_EQ(several.bytesPerSample, one.bytesPerSample);
        EXPECT_EQ(pixelsOf(several), pixelsOf(one));
    }
}

TEST(TiffShapes, ADamagedStripFailsTheReadOnSeveralThreads) {
    TempFolder folder;
    const std::string path = folder.file("in.tif");
    const StripShape shape{"RGB, deflate", "w", PHOTOMETRIC_RGB, 3, 8, PLANARCONFIG_CONTIG,
                           TIFF_DEFLATE,   16};
    ASSERT_EQ(writeStripped(path, shape, 1500, 1403), "");
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    const uint64_t offset = TIFFGetStrileOffset(tiff, 60) + TIFFGetStrileByteCount(tiff, 60) / 2;
    TIFFClose(tiff);
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::ofstream(path, std::ios::binary) << flipped(bytes, size_t(offset), 4);
    for (int threads : {1, 5}) {
        Image image;
        const std::string error = readWith(path, threads, image);
        EXPECT_EQ(error.rfind("damaged TIFF", 0), 0u) << threads << " threads: " << error;
        EXPECT_EQ(image.pixels, nullptr);
    }
}

} // namespace
} // namespace canvas
