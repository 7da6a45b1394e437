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

#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace core {
namespace {

// Files whose rows a reader gives one by one, with all their metadata before them, stream (a
// large TIFF of uncompressed strips too); others (a palette's LZW strips, tiles), and anything that
// is not a regular file, are read whole.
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
    struct Case {
        const char* file;
        bool streams;
    };
    for (const Case& c :
         {Case{"plain.png", true}, Case{"plain.jpg", true}, Case{"plain.tif", false},
          Case{"large.tif", true}, Case{"lzw.tif", false}, Case{"tiled.tif", false},
          Case{"interlaced.png", false}, Case{"late-text.png", false}, Case{"pipe.png", false},
          Case{"missing.png", false}}) {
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

} // namespace
} // namespace core
