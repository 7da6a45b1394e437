// The bands between GEGL buffers and the core's memory: a result written by threads following a
// run as it finishes its rows, and the rest at its end, lands whole and in place; a run that fails
// leaves the writer reporting it, without waiting for rows that never come.
#include "gegl/buffer_bands.h"

#include <gegl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Pixels that differ from row to row and column to column, so a band in the wrong place shows.
std::vector<uint8_t> patterned(int32_t width, int32_t height, int bytesPerPixel) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(bytesPerPixel));
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = uint8_t((i * 7 + i / 97) & 0xff);
    }
    return pixels;
}

std::vector<uint8_t> contents(GeglBuffer* buffer, const GeglRectangle& area, const Babl* format) {
    std::vector<uint8_t> bytes(size_t(area.width) * size_t(area.height) *
                               size_t(babl_format_get_bytes_per_pixel(format)));
    gegl_buffer_get(buffer, &area, 1.0, format, bytes.data(), GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
    return bytes;
}

struct WriteCase {
    const char* name;
    GeglRectangle whole; // the output's extent; its origin need not be 0, 0
    int followers;
    int finishThreads;
    int32_t step; // rows the run finishes at a time
};

TEST(GeglBandWriter, WritesEveryRowInPlace) {
    const WriteCase cases[] = {
        {"one follower, rows one tile row and a part", {0, 0, 200, 130}, 1, 1, 37},
        {"two followers, four at the end", {0, 0, 200, 130}, 2, 4, 37},
        {"three followers, rows one at a time", {0, 0, 90, 200}, 3, 2, 1},
        {"two followers, all rows at once", {0, 0, 90, 200}, 2, 1, 200},
        {"more followers than bands", {0, 0, 50, 64}, 3, 8, 10},
        {"an origin off the tiles", {13, 70, 150, 100}, 2, 3, 64},
        {"one row", {0, 0, 300, 1}, 2, 4, 1},
    };
    const Babl* format = babl_format("R'G'B' u16");
    const int bytesPerPixel = babl_format_get_bytes_per_pixel(format);
    for (const WriteCase& item : cases) {
        SCOPED_TRACE(item.name);
        const GeglRectangle& whole = item.whole;
        const std::vector<uint8_t> expected = patterned(whole.width, whole.height, bytesPerPixel);
        const size_t stride = size_t(whole.width) * size_t(bytesPerPixel);
        // The run's result, filled a step of rows at a time before it says they are finished: a
        // band written before its rows are final would hold zeros.
        std::vector<uint8_t> result(expected.size(), 0);
        GeglBuffer* buffer = gegl_buffer_new(&whole, format);
        core::FinishedRows rows;
        zedova_gegl::BandWriter writer(buffer, whole, format, result.data(), stride);
        writer.start(rows, item.followers);
        std::thread run([&] {
            for (int32_t done = 0; done < whole.height;) {
                const int32_t next = std::min(whole.height, done + item.step);
                std::copy(expected.begin() + ptrdiff_t(size_t(done) * stride),
                          expected.begin() + ptrdiff_t(size_t(next) * stride),
                          result.begin() + ptrdiff_t(size_t(done) * stride));
                rows.finish(next);
                done = next;
            }
        });
        run.join();
        EXPECT_TRUE(writer.finish(item.finishThreads));
        EXPECT_EQ(contents(buffer, whole, format), expected);
        g_object_unref(buffer);
    }
}

TEST(GeglBandWriter, AFailedRunIsReportedAndNotWaitedFor) {
    const int32_t finishedBefore[] = {0, 64, 100};
    const Babl* format = babl_format("R'G'B'A u8");
    const GeglRectangle whole = {0, 0, 80, 300};
    const std::vector<uint8_t> pixels = patterned(whole.width, whole.height, 4);
    for (const int32_t finished : finishedBefore) {
        for (const int followers : {1, 3}) {
            SCOPED_TRACE(testing::Message() << finished << " rows, " << followers << " followers");
            GeglBuffer* buffer = gegl_buffer_new(&whole, format);
            core::FinishedRows rows;
            zedova_gegl::BandWriter writer(buffer, whole, format, pixels.data(),
                                           size_t(whole.width) * 4);
            writer.start(rows, followers);
            rows.finish(finished);
            rows.fail();
            EXPECT_FALSE(writer.finish(4));
            g_object_unref(buffer);
        }
    }
}

} // namespace
