// Files decoded beside a run: which are, and what the stream gives of them against the whole
// read of the same file.
#include "core/image.h"
#include "core/source_stream.h"

#include "hostile_files.h"
#include "temp_folder.h"
#include "test_pictures.h"
#include "tests/support/failure_text.h"
#include "zedova_child.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <tiffio.h>
#include <vector>

namespace core {
namespace {

// The test picture written as a TIFF of `compression` (libtiff's value), with a predictor, in
// tiles of `tile` pixels a side (0: strips), or its planes apart.
struct TiffKind {
    const char* name;
    ColourKind colour;
    bool alpha;
    uint16_t compression;
    uint16_t predictor;
    uint32_t tile;
    bool separate = false;
};

std::string writeTiff(const std::string& path, const TiffKind& kind, int32_t width,
                      int32_t height) {
    Image picture = testPicture(kind.colour, kind.alpha, width, height);
    picture.encoding.format = FileFormat::tiff;
    picture.encoding.tiffCompression = kind.compression;
    picture.encoding.tiffPredictor = kind.predictor;
    picture.encoding.tiffTileWidth = kind.tile;
    picture.encoding.tiffTileHeight = kind.tile;
    picture.encoding.tiffSeparatePlanes = kind.separate;
    return testing_support::failureText(writeImage(path, picture));
}

// The first row of each strip or row of tiles of the TIFF at `path`, and its height last.
std::vector<int32_t> chunkTops(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    uint32_t height = 0, rows = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (!TIFFGetField(tiff, TIFFTAG_TILELENGTH, &rows)) {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
    }
    TIFFClose(tiff);
    std::vector<int32_t> tops;
    for (uint32_t top = 0; top < height; top += std::max<uint32_t>(rows, 1)) {
        tops.push_back(int32_t(top));
    }
    tops.push_back(int32_t(height));
    return tops;
}

// Files whose rows a reader gives one by one, with all their metadata before them, stream (a
// large TIFF of uncompressed strips too, compressed strips and tiles from a few MB); others (a
// palette's LZW strips, small tiles, planes apart), and anything that is not a regular file, are
// read whole.
TEST(SourceStream, StreamsFilesThatComeInRowsWithTheirHeaderFirst) {
    TempFolder folder;
    ASSERT_EQ(writeTestPicture(folder.file("plain.png"), ColourKind::rgb, false, 30, 20), "");
    ASSERT_EQ(writeTestPicture(folder.file("plain.jpg"), ColourKind::rgb, false, 30, 20), "");
    ASSERT_EQ(writeTestPicture(folder.file("plain.tif"), ColourKind::rgb, false, 30, 20), "");
    ASSERT_EQ(writeInterlacedPng(folder.file("interlaced.png"), 30, 20), "");
    // A TIFF's strips are read on all threads rather than streamed below 128 MB of pixels:
    // the header's size is what counts.
    writeBytes(folder.file("large.tif"),
               withTiffSize(bytesOf(folder.file("plain.tif")), 8000, 6000));
    ASSERT_EQ(writePaletteTiff(folder.file("lzw.tif"), 30, 20), "");
    ASSERT_EQ(writeTiledTiff(folder.file("tiled.tif"), 32, 32), "");
    // A text after the image data: what the header tells is not all the file tells.
    const std::string png = bytesOf(folder.file("plain.png"));
    const std::string text = pngChunk("tEXt", std::string("Comment\0late", 12));
    writeBytes(folder.file("late-text.png"),
               png.substr(0, png.size() - 12) + text + png.substr(png.size() - 12));
    ASSERT_EQ(mkfifo(folder.file("pipe.png").c_str(), 0600), 0);
    // Compressed strips and tiles are decoded on as many threads streamed as read whole, or on
    // one either way: they stream from a few MB of pixels, planes apart never.
    const TiffKind deflate{"", ColourKind::rgb, false, COMPRESSION_ADOBE_DEFLATE, 1, 0};
    TiffKind tiles = deflate, planes = deflate, none = deflate;
    tiles.tile = 64;
    tiles.compression = COMPRESSION_NONE;
    planes.separate = true;
    none.compression = COMPRESSION_NONE;
    ASSERT_EQ(writeTiff(folder.file("deflate.tif"), deflate, 1024, 768), "");
    ASSERT_EQ(writeTiff(folder.file("small-deflate.tif"), deflate, 256, 256), "");
    ASSERT_EQ(writeTiff(folder.file("large-tiles.tif"), tiles, 1024, 768), "");
    ASSERT_EQ(writeTiff(folder.file("planes-apart.tif"), planes, 1024, 768), "");
    ASSERT_EQ(writeTiff(folder.file("mid-strips.tif"), none, 1024, 768), "");
    struct Case {
        const char* file;
        bool streams;
    };
    for (const Case& c :
         {Case{"plain.png", true}, Case{"plain.jpg", true}, Case{"plain.tif", false},
          Case{"large.tif", true}, Case{"lzw.tif", false}, Case{"tiled.tif", false},
          Case{"interlaced.png", false}, Case{"late-text.png", false}, Case{"pipe.png", false},
          Case{"missing.png", false}, Case{"deflate.tif", true}, Case{"small-deflate.tif", false},
          Case{"large-tiles.tif", true}, Case{"planes-apart.tif", false},
          Case{"mid-strips.tif", false}}) {
        EXPECT_EQ(decodesInRows(folder.file(c.file)), c.streams) << c.file;
    }
}

// The stream's header, description and whole image are the whole read's, in each format and
// kind of picture.
TEST(SourceStream, GivesWhatTheWholeReadGives) {
    struct Case {
        const char* file;
        ColourKind colour;
        bool alpha;
    };
    for (const Case& c :
         {Case{"rgb.png", ColourKind::rgb, false}, Case{"greya.png", ColourKind::grey, true},
          Case{"rgb.jpg", ColourKind::rgb, false}, Case{"grey.jpg", ColourKind::grey, false},
          Case{"cmyk.jpg", ColourKind::cmyk, false}, Case{"rgb.tif", ColourKind::rgb, false},
          Case{"greya.tif", ColourKind::grey, true}}) {
        SCOPED_TRACE(c.file);
        TempFolder folder;
        const std::string path = folder.file(c.file);
        ASSERT_EQ(writeTestPicture(path, c.colour, c.alpha, 203, 150), "");
        Image whole;
        std::vector<std::string> warnings;
        ASSERT_EQ(testing_support::failureText(readImage(path, whole, warnings)), "");

        const Expected<ImageLimits> process = processImageLimits();
        ASSERT_EQ(testing_support::failureText(process), "");
        ImageLimits limits = *process;
        Expected<std::unique_ptr<StreamedImage>> opened = StreamedImage::open(path, limits);
        ASSERT_TRUE(opened.ok()) << describe(opened.error());
        StreamedImage& stream = **opened;
        const Image header = stream.header();
        EXPECT_EQ(header.width, whole.width);
        EXPECT_EQ(header.height, whole.height);
        EXPECT_EQ(header.planes, whole.planes);
        EXPECT_EQ(header.colour, whole.colour);
        EXPECT_EQ(header.hasAlpha, whole.hasAlpha);
        Expected<Image> described = stream.described();
        ASSERT_TRUE(described.ok()) << describe(described.error());
        std::vector<std::string> streamed;
        Expected<Image> read = stream.finish(streamed);
        ASSERT_TRUE(read.ok()) << describe(read.error());
        EXPECT_TRUE(stream.describedAsRead());
        EXPECT_TRUE(stream.rows().waitFor(whole.height).ok());
        for (const Image* image : {&*described, &*read}) {
            EXPECT_EQ(image->iccProfile, whole.iccProfile);
            EXPECT_EQ(image->resolution.x, whole.resolution.x);
            EXPECT_EQ(image->resolution.unit, whole.resolution.unit);
            EXPECT_EQ(image->encoding.format, whole.encoding.format);
            EXPECT_EQ(image->encoding.jpegQuality, whole.encoding.jpegQuality);
            EXPECT_EQ(image->encoding.pngInterlaced, whole.encoding.pngInterlaced);
            EXPECT_EQ(image->metadata.texts.size(), whole.metadata.texts.size());
        }
        ASSERT_EQ(read->byteCount(), whole.byteCount());
        EXPECT_EQ(std::memcmp(read->pixels.get(), whole.pixels.get(), whole.byteCount()), 0);
        EXPECT_EQ(read->encoding.tiffCompression, whole.encoding.tiffCompression);
        EXPECT_EQ(streamed, warnings);
    }
}

// A read that fails after its header fails the rows with the reader's error, and the rows that
// came stay in place; one that fails before it fails the opening.
TEST(SourceStream, AReadFailingLateFailsTheRowsAndOneFailingEarlyTheOpening) {
    TempFolder folder;
    const std::string good = folder.file("good.png");
    ASSERT_EQ(writeTestPicture(good, ColourKind::rgb, false, 300, 400), "");
    const std::string bytes = bytesOf(good);
    writeBytes(folder.file("late.png"), flipped(bytes, bytes.size() - 12 - 4 - 20, 1));
    writeBytes(folder.file("early.png"), truncated(bytes, 40));
    const Expected<ImageLimits> process = processImageLimits();
    ASSERT_EQ(testing_support::failureText(process), "");
    ImageLimits limits = *process;

    Expected<std::unique_ptr<StreamedImage>> late =
        StreamedImage::open(folder.file("late.png"), limits);
    ASSERT_TRUE(late.ok()) << describe(late.error());
    Expected<void> rows = (*late)->rows().waitFor(400);
    ASSERT_FALSE(rows.ok());
    EXPECT_EQ(rows.error().kind, ErrorKind::damaged);
    EXPECT_TRUE((*late)->rows().waitFor(1).ok());
    std::vector<std::string> warnings;
    Expected<Image> read = (*late)->finish(warnings);
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message, rows.error().message);
    EXPECT_EQ(read.error().message.rfind("damaged PNG: ", 0), 0u) << read.error().message;

    Expected<std::unique_ptr<StreamedImage>> early =
        StreamedImage::open(folder.file("early.png"), limits);
    ASSERT_FALSE(early.ok());
    EXPECT_EQ(early.error().kind, ErrorKind::damaged);
}

// A compressed or tiled TIFF streamed on one decoding thread or several gives the bytes of the
// whole read, and every row it says has arrived already holds them.
TEST(SourceStream, CompressedAndTiledTiffsArriveWithTheBytesOfTheWholeRead) {
    const TiffKind kinds[] = {
        {"deflate", ColourKind::rgb, false, COMPRESSION_ADOBE_DEFLATE, 1, 0},
        {"lzw with a predictor", ColourKind::rgb, false, COMPRESSION_LZW, PREDICTOR_HORIZONTAL, 0},
        {"packbits, grey", ColourKind::grey, false, COMPRESSION_PACKBITS, 1, 0},
        {"deflate, grey with alpha", ColourKind::grey, true, COMPRESSION_ADOBE_DEFLATE, 1, 0},
        {"deflate, rgb with alpha", ColourKind::rgb, true, COMPRESSION_ADOBE_DEFLATE, 1, 0},
        {"tiles, deflate", ColourKind::rgb, false, COMPRESSION_ADOBE_DEFLATE, 1, 128},
        {"tiles, uncompressed", ColourKind::grey, false, COMPRESSION_NONE, 1, 64},
    };
    for (const TiffKind& kind : kinds) {
        for (const int threads : {1, 4}) {
            SCOPED_TRACE(std::string(kind.name) + ", threads " + std::to_string(threads));
            TempFolder folder;
            const std::string path = folder.file("in.tif");
            // Of several strips of about 1 MB, and over the size that the reader decodes on
            // several threads.
            ASSERT_EQ(writeTiff(path, kind, 1500, 1700), "");
            Image whole;
            std::vector<std::string> warnings;
            ASSERT_EQ(testing_support::failureText(readImage(path, whole, warnings)), "");

            const Expected<ImageLimits> process = processImageLimits();
            ASSERT_EQ(testing_support::failureText(process), "");
            ImageLimits limits = *process;
            limits.threads = threads;
            Expected<std::unique_ptr<StreamedImage>> opened = StreamedImage::open(path, limits);
            ASSERT_TRUE(opened.ok()) << describe(opened.error());
            StreamedImage& stream = **opened;
            const Image header = stream.header();
            ASSERT_EQ(header.byteCount(), whole.byteCount());
            const size_t stride = whole.stride();
            // Rows are final once they have arrived: each piece is compared as it comes.
            for (int32_t checked = 0; checked < whole.height;) {
                ASSERT_TRUE(stream.rows().waitFor(checked + 1).ok());
                const int32_t arrived = stream.rows().count();
                EXPECT_EQ(std::memcmp(header.pixels.get() + size_t(checked) * stride,
                                      whole.pixels.get() + size_t(checked) * stride,
                                      size_t(arrived - checked) * stride),
                          0)
                    << "rows " << checked << " to " << arrived;
                checked = arrived;
            }
            std::vector<std::string> streamed;
            Expected<Image> read = stream.finish(streamed);
            ASSERT_TRUE(read.ok()) << describe(read.error());
            EXPECT_EQ(read->encoding.tiffCompression, kind.compression);
            EXPECT_EQ(read->encoding.tiffTileWidth, kind.tile);
            EXPECT_EQ(std::memcmp(read->pixels.get(), whole.pixels.get(), whole.byteCount()), 0);
            EXPECT_EQ(streamed, warnings);
        }
    }
}

// A TIFF whose strip or tile row midway is damaged fails the rows with the reader's error once
// every row above it has arrived, and no row of it or below does, on one decoding thread or
// several.
TEST(SourceStream, ADamagedTiffStripMidwayFailsTheRowsBelowIt) {
    const TiffKind kinds[] = {
        {"deflate strips", ColourKind::rgb, false, COMPRESSION_ADOBE_DEFLATE, 1, 0},
        {"lzw strips", ColourKind::grey, false, COMPRESSION_LZW, 1, 0},
        {"deflate tiles", ColourKind::rgb, false, COMPRESSION_ADOBE_DEFLATE, 1, 256},
    };
    for (const TiffKind& kind : kinds) {
        for (const int threads : {1, 3}) {
            SCOPED_TRACE(std::string(kind.name) + ", threads " + std::to_string(threads));
            TempFolder folder;
            const std::string good = folder.file("good.tif");
            ASSERT_EQ(writeTiff(good, kind, 1500, 2600), "");
            const std::vector<int32_t> tops = chunkTops(good);
            ASSERT_GE(tops.size(), 5u);
            // The first strip, or first tile, of the row of chunks past the middle.
            const size_t damaged = tops.size() / 2;
            const uint32_t tilesAcross = kind.tile ? (1500 + kind.tile - 1) / kind.tile : 1;
            const std::string bytes = bytesOf(good);
            const std::string path = folder.file("bad.tif");
            writeBytes(
                path,
                flipped(bytes, tiffChunkData(bytes, uint32_t(damaged) * tilesAcross) + 2, 16));
            const Expected<ImageLimits> process = processImageLimits();
            ASSERT_EQ(testing_support::failureText(process), "");
            ImageLimits limits = *process;
            limits.threads = threads;
            Expected<std::unique_ptr<StreamedImage>> opened = StreamedImage::open(path, limits);
            ASSERT_TRUE(opened.ok()) << describe(opened.error());
            StreamedImage& stream = **opened;
            Expected<void> rows = stream.rows().waitFor(stream.rows().rows());
            ASSERT_FALSE(rows.ok());
            EXPECT_EQ(rows.error().kind, ErrorKind::damaged);
            EXPECT_EQ(stream.rows().count(), tops[damaged]);
            std::vector<std::string> warnings;
            Expected<Image> read = stream.finish(warnings);
            ASSERT_FALSE(read.ok());
            EXPECT_EQ(read.error().message, rows.error().message);
            EXPECT_EQ(read.error().message.rfind("damaged TIFF", 0), 0u) << read.error().message;
        }
    }
}

} // namespace
} // namespace core
