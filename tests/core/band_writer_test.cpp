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
#include <atomic>
#include <fstream>
#include <iterator>
#include <sys/mman.h>
#include <thread>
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

// The bytes from the image's start whose memory went back (each page not in memory; every page
// was written before the run).
size_t releasedBytes(const Image& image) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t base = reinterpret_cast<uintptr_t>(image.pixels.get());
    const uintptr_t start = base & ~(page - 1);
    const size_t length = base + image.byteCount() - start;
    std::vector<unsigned char> resident((length + page - 1) / page);
    EXPECT_EQ(mincore(reinterpret_cast<void*>(start), length, resident.data()), 0);
    const auto first = std::find_if(resident.begin(), resident.end(),
                                    [](unsigned char flags) { return flags & 1; });
    const uintptr_t end = start + size_t(first - resident.begin()) * page;
    return end > base ? std::min<size_t>(end - base, image.byteCount()) : 0;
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
    // In turns (a run of one thread), each finish() returns once the writer has taken what it
    // can: the rows written by then are given back during the run, not after it.
    std::vector<std::pair<Case, bool>> runs;
    for (const Case& c : cases) {
        for (bool inTurns : {false, true}) {
            runs.emplace_back(c, inTurns);
        }
    }
    for (const auto& [c, inTurns] : runs) {
        TempFolder folder;
        // Strips of 1 MB: several; and large enough (above 4 MB) for a buffer of its own, with
        // several of the 2 MB blocks memory goes back in.
        Image picture = testPicture(ColourKind::rgb, c.alpha, 601, 6000);
        c.encode(picture.encoding);
        ASSERT_EQ(testing_support::failureText(
                      writeImage(folder.file("whole-" + std::string(c.name)), picture)),
                  "");

        Image image = blankLike(picture);
        BandWriter writer;
        if (inTurns) {
            writer.rows().takeTurns();
        }
        const std::string path = folder.file(c.name);
        ASSERT_EQ(
            testing_support::failureText(writer.start(path, formatFromExtension(path), image)), "")
            << c.name;
        bool looked = false;
        for (int32_t done = 0; done < image.height;) {
            const int32_t next = std::min(image.height, done + 97);
            std::copy_n(picture.pixels.get() + size_t(done) * picture.stride(),
                        size_t(next - done) * picture.stride(),
                        image.pixels.get() + size_t(done) * image.stride());
            writer.rows().finish(next);
            done = next;
            if (inTurns && c.onePass && !looked && done >= image.height * 3 / 4) {
                looked = true;
                // At most the last quarter, a strip of 1 MB the writer waits to fill and the
                // 2 MB blocks memory goes back in; all of it when nothing went back.
                EXPECT_LT(residentShare(image), 0.8) << c.name << " in turns, 3/4 finished";
            }
            if (inTurns && !c.onePass) {
                EXPECT_EQ(releasedBytes(image), 0u) << c.name; // read again by later passes
            }
        }
        ASSERT_EQ(testing_support::failureText(writer.finish()), "") << c.name;
        // Rows whose memory went back read as zeros: the same file says none was read again.
        EXPECT_EQ(contents(path), contents(folder.file("whole-" + std::string(c.name)))) << c.name;
        // Rows read again by a later pass stay; the others' memory went back as they were written.
        if (c.onePass) {
            EXPECT_LT(residentShare(image), 0.5) << c.name;
        } else {
            EXPECT_GT(residentShare(image), 0.99) << c.name;
        }
    }
}

// In turns, finish() returns once the writer waits for rows not yet final, or once it has
// ended; without, at once. A failed run or an ended writer never leaves the other waiting.
TEST(FinishedRows, InTurnsTheRunWaitsForTheWriterToTakeItsRows) {
    struct Case {
        const char* name;
        int32_t writerStops; // the writer ends once it has these rows (or on a failure)
        int32_t runFails;    // the run fails before finishing these rows (0: never)
    };
    const Case cases[] = {
        {"to the end", 100, 0},
        {"writer ends early", 40, 0},
        {"run fails", 100, 55},
    };
    constexpr int32_t UNIT = 10; // rows the writer takes at a time
    for (const Case& c : cases) {
        FinishedRows rows;
        rows.takeTurns();
        std::atomic<int32_t> taken{0};
        std::thread writer([&] {
            for (int32_t wanted = UNIT; wanted <= c.writerStops; wanted += UNIT) {
                if (rows.waitFor(wanted) < 0) {
                    break;
                }
                taken = wanted;
            }
            rows.writerEnded();
        });
        // Finished in steps of 7 (some give the writer a whole unit, some do not), then all.
        for (int32_t done = 7; done <= 100; done = done == 98 ? 100 : done + 7) {
            if (c.runFails && done >= c.runFails) {
                rows.fail();
                break;
            }
            rows.finish(done);
            EXPECT_EQ(taken.load(), std::min(done / UNIT * UNIT, c.writerStops / UNIT * UNIT))
                << c.name << " at " << done;
        }
        writer.join();
    }
}

// Limited ahead, a run beyond the limit waits for a working writer to write, never for one
// that waits for rows itself (else the two would wait on each other).
TEST(FinishedRows, ARunTooFarAheadWaitsForAWritingWriter) {
    FinishedRows rows;
    rows.limitAhead(10);
    std::atomic<bool> wrote{false};
    std::thread writer([&] {
        ASSERT_GE(rows.waitFor(5), 5);
        wrote = true;
        rows.written(5);
        EXPECT_GE(rows.waitFor(40), 40); // waits with the run 35 ahead of it
        rows.written(40);
    });
    rows.finish(5);  // within the limit
    rows.finish(12); // 12 ahead of none written: not before the writer wrote 5
    EXPECT_TRUE(wrote.load());
    rows.finish(40); // 35 ahead, but the writer waits for these
    writer.join();
}

// Also once the writer has written rows and given their memory back (a large image, written
// beside the run or in turns with it).
TEST(BandWriter, AFailedRunLeavesThePreviousFileAndNoOther) {
    struct Case {
        const char* name;
        int32_t height;
        bool inTurns;
        bool finishCalled;
    };
    const Case cases[] = {
        {"small.png", 50, false, false},   {"small.png", 50, false, true},
        {"large.png", 6000, false, false}, {"large.jpg", 6000, true, false},
        {"large.tif", 6000, true, true},
    };
    for (const Case& c : cases) {
        TempFolder folder;
        const std::string path = folder.file(c.name);
        std::ofstream(path) << "previous";
        Image picture = testPicture(ColourKind::rgb, false, 601, c.height);
        picture.encoding = encodingFor(formatFromExtension(path), picture.encoding);
        Image image = blankLike(picture);
        std::copy_n(picture.pixels.get(), picture.byteCount(), image.pixels.get());
        {
            BandWriter writer;
            if (c.inTurns) {
                writer.rows().takeTurns();
            }
            ASSERT_EQ(
                testing_support::failureText(writer.start(path, formatFromExtension(path), image)),
                "")
                << c.name;
            writer.rows().finish(c.height * 2 / 5);
            if (c.height > 1000 && c.inTurns) {
                EXPECT_GT(releasedBytes(image), 0u) << c.name;
            }
            if (c.finishCalled) {
                EXPECT_EQ(testing_support::failureText(writer.finish()),
                          "the run left rows of the image unfinished")
                    << c.name;
            }
        } // the run failed: the writer goes without its finish()
        EXPECT_EQ(contents(path), "previous") << c.name;
        EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1)
            << c.name;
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
