// TIFF shapes the reader converts in pieces (tiles, palette and bilevel strips, every
// orientation) give the pixels libtiff's whole-image conversion gives, in the file's row order.
#include "canvas/image.h"

#include "tests/canvas/hostile_files.h"
#include "tests/canvas/temp_folder.h"
#include "tests/canvas/test_pictures.h"

#include <gtest/gtest.h>

#include <tiffio.h>

namespace canvas {
namespace {

// libtiff's RGBA of the whole image, first stored row first, as RGB bytes.
std::vector<uint8_t> wholeImageRgb(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    uint32_t width = 0, height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    // One packed 32-bit value per pixel, as libtiff's RGBA interface delivers them.
    std::vector<uint32_t> raster(size_t(width) * height);
    EXPECT_TRUE(
        TIFFReadRGBAImageOriented(tiff, width, height, raster.data(), ORIENTATION_TOPLEFT, 1));
    // Asked for top-left rows, libtiff turns the others; this is the stored order only for
    // files that say top-left.
    uint16_t orientation = ORIENTATION_TOPLEFT;
    // The defaulted getter also answers top-left for a file without the tag.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    EXPECT_EQ(orientation, ORIENTATION_TOPLEFT) << path;
    TIFFClose(tiff);
    std::vector<uint8_t> rgb;
    // The TIFFGet macros pick the channels out of the packed value, so the host's byte order does
    // not matter; alpha is dropped.
    for (uint32_t pixel : raster) {
        rgb.insert(rgb.end(),
                   {uint8_t(TIFFGetR(pixel)), uint8_t(TIFFGetG(pixel)), uint8_t(TIFFGetB(pixel))});
    }
    return rgb;
}

// Copies the samples out, so that images compare by content and not by pointer.
std::vector<uint8_t> pixelsOf(const Image& image) {
    return {image.pixels.get(), image.pixels.get() + image.byteCount()};
}

// Changes the tag of an existing file and leaves its pixel data alone. Call it after
// wholeImageRgb, which expects a top-left file.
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
            // A width of 37 is no multiple of 8, so a bilevel row takes five bytes and leaves the
            // last three bits unused; a reader that ran on into them would shift or add pixels.
            ASSERT_EQ(write(path, 37, 29), "");
            // Taken while the file still says top-left. Once the tag changes, libtiff would turn
            // the rows and this would no longer be the stored order.
            const std::vector<uint8_t> stored = wholeImageRgb(path);
            setOrientation(path, orientation);
            Image image;
            std::vector<std::string> warnings;
            ASSERT_EQ(readImage(path, image, warnings), "");
            // Palette and bilevel files both have to come out as RGB, which also makes the byte
            // comparison below meaningful.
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

} // namespace
} // namespace canvas
