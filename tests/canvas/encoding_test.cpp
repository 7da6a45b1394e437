// The file's own encoding kept from input to output of the same format, and chosen by options.
#include "canvas/image.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <tiffio.h>

#include "tests/canvas/temp_folder.h"

namespace canvas {
namespace {

// Writes small pictures with a chosen TIFF, JPEG or PNG encoding, passes them through a second
// read and write, and checks that the encoding read back at the end is the one first chosen. This
// function makes the picture, and passThrough does the second round, where encodingFor decides
// what the output takes over from the input. Pixels are compared as well for the lossless TIFF
// cases and the interlaced PNG. The last test calls encodingFor alone, without files.
Image picture(ColourKind colour, bool alpha) {
    Image image;
    allocateImage(image, 48, 40, colour, alpha);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            for (int p = 0; p < image.planes; ++p) {
                // The planes of a pixel lie side by side, and rows start a stride apart. The cast
                // wraps large sums: x 47, y 39, plane 2 gives 141 + 78 + 100 = 319, stored as 63.
                image.pixels[size_t(y) * image.stride() + size_t(x) * image.planes + p] =
                    uint8_t(3 * x + 2 * y + 50 * p);
            }
        }
    }
    return image;
}

// Reads `path` and writes it to `to` as the command line does: the encoding follows the input
// where the formats agree.
Image passThrough(const std::string& path, const std::string& to) {
    Image image;
    std::vector<std::string> warnings;
    // ASSERT cannot be used in a function that returns a value, so failures are recorded with
    // EXPECT and the function carries on.
    EXPECT_EQ(readImage(path, image, warnings), "") << path;
    // This has to come between the read, which fills in the input's encoding, and the write, which
    // uses the one in the image.
    image.encoding = encodingFor(formatFromExtension(to), image.encoding);
    EXPECT_EQ(writeImage(to, image), "") << to;
    Image back;
    EXPECT_EQ(readImage(to, back, warnings), "") << to;
    return back;
}

constexpr uint16_t DEFLATE = 8; // TIFF's Deflate code

TEST(Encoding, TiffCompressionPredictorAndPlanesAreKept) {
    TempFolder folder;
    struct Case {
        uint16_t compression;
        uint16_t predictor;
        bool separate;
    };
    // Predictor 2 is TIFF's horizontal differencing and 1 means none. It goes with LZW and ZSTD
    // here, while the uncompressed, PackBits and JPEG cases keep 1.
    for (const Case& c : {Case{COMPRESSION_NONE, 1, false}, Case{COMPRESSION_LZW, 2, false},
                          Case{DEFLATE, 1, true}, Case{COMPRESSION_PACKBITS, 1, false},
                          Case{COMPRESSION_ZSTD, 2, true}, Case{COMPRESSION_JPEG, 1, false}}) {
        // The JPEG case gets a picture without alpha; the others carry it.
        Image image = picture(ColourKind::rgb, c.compression != COMPRESSION_JPEG);
        image.encoding.format = FileFormat::tiff;
        image.encoding.tiffCompression = c.compression;
        image.encoding.tiffPredictor = c.predictor;
        image.encoding.tiffSeparatePlanes = c.separate;
        const std::string input = folder.file("in.tif");
        ASSERT_EQ(writeImage(input, image), "") << c.compression;
        Image back = passThrough(input, folder.file("out.tif"));
        EXPECT_EQ(back.encoding.tiffCompression, c.compression);
        EXPECT_EQ(back.encoding.tiffPredictor, c.predictor) << c.compression;
        EXPECT_EQ(back.encoding.tiffSeparatePlanes, c.separate) << c.compression;
        // JPEG is lossy, so its decoded bytes may differ from the picture and only its encoding is
        // checked.
        if (c.compression != COMPRESSION_JPEG) {
            EXPECT_EQ(std::memcmp(back.pixels.get(), image.pixels.get(), image.byteCount()), 0)
                << "compression " << c.compression;
        }
    }
}

TEST(Encoding, JpegQualityIsEstimatedAndSubsamplingKept) {
    TempFolder folder;
    for (int quality : {30, 50, 75, 92, 100}) {
        // 1 keeps the colour planes at full size, and 2 halves them in both directions.
        for (int luma : {1, 2}) {
            Image image = picture(ColourKind::rgb, false);
            image.encoding.format = FileFormat::jpeg;
            image.encoding.jpegQuality = quality;
            image.encoding.jpegLumaWidth = image.encoding.jpegLumaHeight = luma;
            const std::string input = folder.file("in.jpg");
            ASSERT_EQ(writeImage(input, image), "");
            Image back = passThrough(input, folder.file("out.jpg"));
            // A JPEG file holds quantisation tables and not the quality number, so the value
            // compared here was worked back from the tables, after two writes. It must still come
            // out exact.
            EXPECT_EQ(back.encoding.jpegQuality, quality);
            EXPECT_EQ(back.encoding.jpegLumaWidth, luma) << quality;
            EXPECT_EQ(back.encoding.jpegLumaHeight, luma) << quality;
        }
    }
}

TEST(Encoding, PngInterlaceIsKeptAndTheLevelChosen) {
    TempFolder folder;
    Image image = picture(ColourKind::rgb, true);
    image.encoding.format = FileFormat::png;
    image.encoding.pngInterlaced = true;
    const std::string input = folder.file("in.png");
    ASSERT_EQ(writeImage(input, image), "");
    Image back = passThrough(input, folder.file("out.png"));
    EXPECT_TRUE(back.encoding.pngInterlaced);
    EXPECT_EQ(std::memcmp(back.pixels.get(), image.pixels.get(), image.byteCount()), 0);

    // Both files are written without interlacing, so the level is the one setting that differs.
    // Level 0 stores the data uncompressed and 9 packs hardest, which is why only the sizes are
    // compared.
    image.encoding.pngInterlaced = false;
    image.encoding.pngLevel = 0;
    ASSERT_EQ(writeImage(folder.file("stored.png"), image), "");
    image.encoding.pngLevel = 9;
    ASSERT_EQ(writeImage(folder.file("packed.png"), image), "");
    EXPECT_GT(std::filesystem::file_size(folder.file("stored.png")),
              std::filesystem::file_size(folder.file("packed.png")));
}

TEST(Encoding, AcrossFormatsTheOutputsDefaultsHold) {
    Encoding tiff;
    tiff.format = FileFormat::tiff;
    tiff.tiffCompression = COMPRESSION_LZW;
    // A quality set on a TIFF encoding must not leak into a JPEG output. The check can tell the
    // two apart only while the default quality is not 40.
    tiff.jpegQuality = 40;
    const Encoding jpeg = encodingFor(FileFormat::jpeg, tiff);
    EXPECT_EQ(jpeg.format, FileFormat::jpeg);
    EXPECT_EQ(jpeg.jpegQuality, Encoding{}.jpegQuality);
    EXPECT_EQ(encodingFor(FileFormat::tiff, tiff).tiffCompression, COMPRESSION_LZW);
}

} // namespace
} // namespace canvas
