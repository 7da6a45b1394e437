// Output written while the run finishes its rows: the same file as a write of the whole image,
// the memory of the rows written given back where one pass writes them, and nothing left behind
// when the run fails.
#include "core/band_writer.h"

#include "tests/core/temp_folder.h"
#include "tests/core/test_pictures.h"
#include "tests/support/failure_text.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <sys/mman.h>
#include <unistd.h>

namespace core {
namespace {

namespace fs = std::filesystem;

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An image of `picture`'s geometry and encoding whose pixels are not yet written.
Image blankLike(const Image& picture) {
    Image image;
    allocateImage(image, picture.width, picture.height, picture.colour, picture.hasAlpha,
                  picture.bytesPerSample);
    std::fill_n(image.pixels.get(), image.byteCount(), uint8_t(0xA5));
    image.encoding = picture.encoding;
    return image;
}

// The share of the image's pages that are in memory.
double residentShare(const Image& image) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t base = reinterpret_cast<uintptr_t>(image.pixels.get());
    const uintptr_t start = base & ~(page - 1);
    const size_t length = base + image.byteCount() - start;
    std::vector<unsigned char> resident((length + page - 1) / page);
    EXPECT_EQ(mincore(reinterpret_cast<void*>(start), length, resident.data()), 0);
    return double(std::count_if(resident.begin(), resident.end(),
                                [](unsigned char flags) { return flags & 1; })) /
           double(resident.size());
}

TEST(BandWriter, WritesTheFileAWholeWriteDoes) {
    struct Case {
        const char* name;
        bool alpha;
        std::function<void(Encoding&)> encode;
        bool onePass; // each row read once, then given back
    };
    const std::vector<Case> cases = {
        {"a.png", true, [](Encoding&) {}, true},
        {"interlaced.png", false, [](Encoding& e) { e.pngInterlaced = true; }, false},
        {"a.jpg", false, [](Encoding& e) { e.jpegQuality = 80; }, true},
        {"a.tif", true, [](Encoding&) {}, true},
        {"planes.tif", true,
         [](Encoding& e) {
             e.tiffSeparatePlanes = true;
             e.tiffCompression = 5; // LZW
         },
         true}, // the later planes are taken out beside the first's strips
        // Uncompressed, the later planes are placed in the file beside the first's strips.
        {"planes-raw.tif", true, [](Encoding& e) { e.tiffSeparatePlanes = true; }, true},
        {"planes-raw-big.tif", false,
         [](Encoding& e) {
             e.tiffSeparatePlanes = true;
             e.tiffBig = true;
         },
         true},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        // Strips of 1 MB: several; and large enough (above 4 MB) for a buffer of its own.
        Image picture = testPicture(ColourKind::rgb, c.alpha, 601, 3000);
        c.encode(picture.encoding);
        ASSERT_EQ(testing_support::failureText(
                      writeImage(folder.file("whole-" + std::string(c.name)), picture)),
                  "");

        Image image = blankLike(picture);
        BandWriter writer;
        const std::string path = folder.file(c.name);
        ASSERT_EQ(
            testing_support::failureText(writer.start(path, formatFromExtension(path), image)), "")
            << c.name;
        for (int32_t done = 0; done < image.height;) {
            const int32_t next = std::min(image.height, done + 97);
            std::copy_n(picture.pixels.get() + size_t(done) * picture.stride(),
                        size_t(next - done) * picture.stride(),
                        image.pixels.get() + size_t(done) * image.stride());
            writer.rows().finish(next);
            done = next;
        }
        ASSERT_EQ(testing_support::failureText(writer.finish()), "") << c.name;
        EXPECT_EQ(contents(path), contents(folder.file("whole-" + std::string(c.name)))) << c.name;
        // Rows read again by a later pass stay; the others' memory went back as they were written.
        if (c.onePass) {
            EXPECT_LT(residentShare(image), 0.5) << c.name;
        } else {
            EXPECT_GT(residentShare(image), 0.99) << c.name;
        }
    }
}

TEST(BandWriter, AFailedRunLeavesThePreviousFileAndNoOther) {
    for (bool finishCalled : {false, true}) {
        TempFolder folder;
        const std::string path = folder.file("out.png");
        std::ofstream(path) << "previous";
        Image picture = testPicture(ColourKind::grey, false, 40, 50);
        {
            BandWriter writer;
            ASSERT_EQ(testing_support::failureText(writer.start(path, FileFormat::png, picture)),
                      "");
            writer.rows().finish(20);
            if (finishCalled) {
                EXPECT_EQ(testing_support::failureText(writer.finish()),
                          "the run left rows of the image unfinished");
            }
        } // the run failed: the writer goes without its finish()
        EXPECT_EQ(contents(path), "previous");
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
    }
}

TEST(BandWriter, RefusesATargetBeforeTheRun) {
    TempFolder folder;
    fs::create_directory(folder.path / "out.tif");
    Image picture = testPicture(ColourKind::rgb, false, 4, 4);
    BandWriter writer;
    const Expected<void> started = writer.start(folder.file("out.tif"), FileFormat::tiff, picture);
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().kind, ErrorKind::io);
    EXPECT_EQ(started.error().errnum, EISDIR);
    EXPECT_EQ(started.error().message, "is a folder; nothing written");
}

} // namespace
} // namespace core
