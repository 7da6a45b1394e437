// Inputs decoded beside the run: a compressed or tiled TIFF, whose rows arrive as its strips or
// rows of tiles are decoded, gives the pixels of the same picture read whole first.
#include "core/image.h"

#include "tests/core/temp_folder.h"
#include "tests/core/test_pictures.h"
#include "tests/core/zedova_child.h"
#include "tests/support/failure_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tiffio.h>
#include <vector>

namespace core {
namespace {

std::string writeTiff(const std::string& path, uint16_t compression, uint32_t tile) {
    // Several strips of about 1 MB, or rows of tiles, and a few MB: large enough to stream.
    Image picture = testPicture(ColourKind::rgb, false, 1200, 1100);
    picture.encoding.format = FileFormat::tiff;
    picture.encoding.tiffCompression = compression;
    picture.encoding.tiffTileWidth = tile;
    picture.encoding.tiffTileHeight = tile;
    return testing_support::failureText(writeImage(path, picture));
}

TEST(StreamedInput, ACompressedOrTiledTiffGivesTheOutputOfTheWholeRead) {
    struct Kind {
        const char* file;
        uint16_t compression;
        uint32_t tile;
    };
    TempFolder folder;
    // Uncompressed strips of this size are read whole before the run.
    ASSERT_EQ(writeTiff(folder.file("whole.tif"), COMPRESSION_NONE, 0), "");
    const Kind kinds[] = {{"deflate.tif", COMPRESSION_ADOBE_DEFLATE, 0},
                          {"lzw.tif", COMPRESSION_LZW, 0},
                          {"tiles.tif", COMPRESSION_ADOBE_DEFLATE, 128}};
    for (const Kind& kind : kinds) {
        ASSERT_EQ(writeTiff(folder.file(kind.file), kind.compression, kind.tile), "");
    }
    const auto run = [&](const std::string& input, const std::string& output,
                         const std::string& mode, const std::string& threads) {
        const ChildEnd end =
            runZedova(folder.path, {"apply", input, output, "--mode", mode, "--amount", "-70",
                                    "--compression", "none", "--threads", threads, "--quiet"});
        EXPECT_EQ(end.status, 0) << (end.errorLines.empty() ? "" : end.errorLines[0]);
        Image image;
        std::vector<std::string> warnings;
        EXPECT_EQ(testing_support::failureText(readImage(folder.file(output), image, warnings)),
                  "");
        return image;
    };
    for (const char* mode : {"pond", "out", "around"}) {
        for (const char* threads : {"1", "2", "6"}) {
            const Image expected = run("whole.tif", "expected.tif", mode, threads);
            ASSERT_TRUE(expected.pixels);
            for (const Kind& kind : kinds) {
                SCOPED_TRACE(std::string(kind.file) + ", " + mode + ", threads " + threads);
                const Image streamed = run(kind.file, "streamed.tif", mode, threads);
                ASSERT_EQ(streamed.byteCount(), expected.byteCount());
                EXPECT_EQ(
                    std::memcmp(streamed.pixels.get(), expected.pixels.get(), expected.byteCount()),
                    0);
            }
        }
    }
}

} // namespace
} // namespace core
