// Output written while the run finishes its rows: the same file as a write of the whole image,
// and nothing left behind when the run fails.
#include "canvas/band_writer.h"

#include "tests/canvas/temp_folder.h"
#include "tests/canvas/test_pictures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace canvas {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line-ending bytes as they are on disk. A file that cannot be opened reads as
// an empty string.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An image of `picture`'s geometry and encoding whose pixels are not yet written.
Image blankLike(const Image& picture) {
    Image image;
    allocateImage(image, picture.width, picture.height, picture.colour, picture.hasAlpha,
                  picture.bytesPerSample);
    // If the writer took a row before it was reported finished, these filler bytes would reach the
    // file in place of the picture's and the comparison would show it.
    std::fill_n(image.pixels.get(), image.byteCount(), uint8_t(0xA5));
    image.encoding = picture.encoding;
    return image;
}

TEST(BandWriter, WritesTheFileAWholeWriteDoes) {
    struct Case {
        const char* name;
        bool alpha;
        std::function<void(Encoding&)> encode;
    };
    const std::vector<Case> cases = {
        {"a.png", true, [](Encoding&) {}},
        {"interlaced.png", false, [](Encoding& e) { e.pngInterlaced = true; }},
        {"a.jpg", false, [](Encoding& e) { e.jpegQuality = 80; }},
        {"a.tif", true, [](Encoding&) {}},
        {"planes.tif", true,
         [](Encoding& e) {
             e.tiffSeparatePlanes = true;
             e.tiffCompression = 5; // LZW
         }},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        Image picture = testPicture(ColourKind::rgb, c.alpha, 61, 3000); // strips of 1 MB: several
        // Set before both writes: writeImage uses this encoding directly, and blankLike copies it
        // into the image given to the writer.
        c.encode(picture.encoding);
        ASSERT_EQ(writeImage(folder.file("whole-" + std::string(c.name)), picture), "");

        Image image = blankLike(picture);
        BandWriter writer;
        const std::string path = folder.file(c.name);
        ASSERT_EQ(writer.start(path, formatFromExtension(path), image), "") << c.name;
        // Rows arrive in uneven steps: 3000 rows in blocks of 97 make 30 full blocks, up to row
        // 2910, and a last one of 90.
        for (int32_t done = 0; done < image.height;) {
            const int32_t next = std::min(image.height, done + 97);
            std::copy_n(picture.pixels.get() + size_t(done) * picture.stride(),
                        size_t(next - done) * picture.stride(),
                        image.pixels.get() + size_t(done) * image.stride());
            // The argument is the total of rows done from the top (97, 194, up to 3000), not the
            // size of the block. The copy comes first because a row reported here may be read at
            // once.
            writer.rows().finish(next);
            done = next;
        }
        ASSERT_EQ(writer.finish(), "") << c.name;
        EXPECT_EQ(contents(path), contents(folder.file("whole-" + std::string(c.name)))) << c.name;
    }
}

TEST(BandWriter, AFailedRunLeavesThePreviousFileAndNoOther) {
    for (bool finishCalled : {false, true}) {
        TempFolder folder;
        const std::string path = folder.file("out.png");
        // The temporary stream closes at the end of this statement, so the old text is on disk
        // before the writer starts.
        std::ofstream(path) << "previous";
        Image picture = testPicture(ColourKind::grey, false, 40, 50);
        {
            // The inner block destroys the writer before the folder is checked, so its cleanup is
            // part of what is tested.
            BandWriter writer;
            ASSERT_EQ(writer.start(path, FileFormat::png, picture), "");
            // Only 20 of the 50 rows are reported, so finish() has to return an error instead of
            // replacing the file.
            writer.rows().finish(20);
            if (finishCalled) {
                EXPECT_EQ(writer.finish(), "the run left rows of the image unfinished");
            }
        } // the run failed: the writer goes without its finish()
        EXPECT_EQ(contents(path), "previous");
        // One entry means that out.png alone remains, with no partial output beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
    }
}

TEST(BandWriter, RefusesATargetBeforeTheRun) {
    TempFolder folder;
    // A folder already holds the target's name, so start() itself must return the error, before
    // any row is reported.
    fs::create_directory(folder.path / "out.tif");
    Image picture = testPicture(ColourKind::rgb, false, 4, 4);
    BandWriter writer;
    EXPECT_EQ(writer.start(folder.file("out.tif"), FileFormat::tiff, picture),
              "is a folder; nothing written");
}

} // namespace
} // namespace canvas
