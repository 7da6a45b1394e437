// Rows of a run's destination told final only once every byte of them is: the selection's
// pixels as their tiles are sampled, the pixels outside it copied from the source by then.
#include "core/row_tracker.h"

#include "tests/core/test_pictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace core {
namespace {

TEST(RowTracker, RowsAreToldFinalOnceEveryPixelOfThemIs) {
    struct Case {
        const char* name;
        Rect16 selection; // top, left, bottom, right
    };
    const Case cases[] = {
        {"whole", {0, 0, 90, 70}},      {"inside", {10, 20, 60, 50}},
        {"full rows", {30, 0, 45, 70}}, {"left columns", {0, 0, 90, 33}},
        {"no rows", {40, 10, 40, 60}},
    };
    constexpr int32_t TILE = 16;
    for (const Case& c : cases) {
        const Image picture = testPicture(ColourKind::rgb, false, 70, 90);
        Image image;
        allocateImage(image, picture.width, picture.height, picture.colour, false);
        std::fill_n(image.pixels.get(), image.byteCount(), uint8_t(0xA5));
        const PixelView source = viewOf(picture), dest = viewOf(image);
        const size_t pixel = size_t(picture.planes);
        // What every final row holds: the source's pixels, and inside the selection what the
        // tiles sampled, here each pixel's own value plus one.
        Image expected;
        allocateImage(expected, picture.width, picture.height, picture.colour, false);
        std::memcpy(expected.pixels.get(), picture.pixels.get(), picture.byteCount());
        for (int32_t y = c.selection.top; y < c.selection.bottom; ++y) {
            for (size_t k = size_t(c.selection.left) * pixel; k < size_t(c.selection.right) * pixel;
                 ++k) {
                expected.pixels[size_t(y) * expected.stride() + k] += 1;
            }
        }
        const auto finalRowsMatch = [&](int32_t rows) {
            return std::equal(image.pixels.get(),
                              image.pixels.get() + size_t(rows) * image.stride(),
                              expected.pixels.get());
        };

        FinishedRows rows;
        RowTracker tracker(source, dest, c.selection, false, &rows);
        EXPECT_TRUE(finalRowsMatch(rows.waitFor(0))) << c.name << " at the start";
        // Tiles from the bottom right, so that rows come final only with the last of theirs.
        for (int32_t top = c.selection.bottom - TILE; top > c.selection.top - TILE; top -= TILE) {
            const int32_t y0 = std::max<int32_t>(top, c.selection.top);
            for (int32_t x0 = c.selection.right - TILE; x0 > c.selection.left - TILE; x0 -= TILE) {
                const int32_t x = std::max<int32_t>(x0, c.selection.left);
                const int32_t columns = std::min<int32_t>(x0 + TILE, c.selection.right) - x;
                const int32_t tileRows = std::min<int32_t>(top + TILE, c.selection.bottom) - y0;
                for (int32_t y = y0; y < y0 + tileRows; ++y) {
                    const size_t at = size_t(y) * image.stride() + size_t(x) * pixel;
                    std::memcpy(image.pixels.get() + at, expected.pixels.get() + at,
                                size_t(columns) * pixel);
                }
                tracker.sampled(y0, tileRows, x, columns);
                EXPECT_TRUE(finalRowsMatch(rows.waitFor(0)))
                    << c.name << " tile " << y0 << ", " << x;
            }
        }
        EXPECT_EQ(rows.waitFor(0), image.height) << c.name;
        EXPECT_TRUE(finalRowsMatch(image.height)) << c.name;
    }
}

} // namespace
} // namespace core
