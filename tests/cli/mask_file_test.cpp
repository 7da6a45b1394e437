// The mask of --mask FILE: the first plane's high bytes of a grey image, whatever its depth and
// planes, the 8-bit grey file's pixels taken as they were read.
#include "cli/run_inputs.h"
#include "core/image.h"

#include "tests/core/temp_folder.h"
#include "tests/support/failure_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace core {
namespace {

TEST(MaskFile, IsTheFirstPlanesHighBytesAtEveryDepth) {
    struct Case {
        const char* file;
        bool alpha;
        int16_t bytesPerSample;
    };
    const Case cases[] = {
        {"grey.tif", false, 1},
        {"grey16.tif", false, 2},
        {"grey-alpha.tif", true, 1},
        {"grey-alpha16.png", true, 2},
    };
    constexpr int32_t width = 37, height = 23;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempFolder folder;
        Image picture;
        ASSERT_EQ(testing_support::failureText(makeImage(picture, width, height, ColourKind::grey,
                                                         c.alpha, c.bytesPerSample)),
                  "");
        std::vector<uint8_t> expected(size_t(width) * height);
        for (size_t i = 0; i < expected.size(); ++i) {
            // Every plane its own values, high and low bytes apart.
            for (int16_t p = 0; p < picture.planes; ++p) {
                const uint16_t value = uint16_t((i * 2654435761u) >> (7 + 3 * p));
                uint8_t* at = picture.pixels.get() +
                              (i * size_t(picture.planes) + size_t(p)) * size_t(c.bytesPerSample);
                if (c.bytesPerSample == 2) {
                    std::memcpy(at, &value, 2);
                } else {
                    *at = uint8_t(value);
                }
                if (p == 0) {
                    expected[i] = c.bytesPerSample == 2 ? uint8_t(value >> 8) : uint8_t(value);
                }
            }
        }
        const std::string path = folder.file(c.file);
        ASSERT_EQ(testing_support::failureText(writeImage(path, picture)), "");
        CommandLine line;
        line.maskFile = path;
        PixelBuffer mask;
        ASSERT_EQ(readMaskFile(line, width, height, "image", mask), "");
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(std::vector<uint8_t>(mask.get(), mask.get() + expected.size()), expected);
    }
}

} // namespace
} // namespace core
