// Small pictures made at test time for the command-line tests of the host.
#include "tests/core/test_pictures.h"
#include "tests/support/failure_text.h"

namespace core {

Image testPicture(ColourKind colour, bool alpha, int32_t width, int32_t height) {
    Image image;
    allocateImage(image, width, height, colour, alpha);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            for (int p = 0; p < image.planes; ++p) {
                // Columns alternate in bands of three between 40 and 200, a row adds 3 and a plane
                // adds 29: x = 4, y = 2, p = 1 gives 200 + 6 + 29 = 235. Sums past 255 wrap in the
                // cast, so the rows repeat after 256.
                image.pixels[size_t(y) * image.stride() + size_t(x) * size_t(image.planes) +
                             size_t(p)] = uint8_t((x / 3 % 2 ? 200 : 40) + 3 * y + 29 * p);
            }
        }
    }
    return image;
}

std::string writeTestPicture(const std::string& path, ColourKind colour, bool alpha, int32_t width,
                             int32_t height) {
    return testing_support::failureText(
        writeImage(path, testPicture(colour, alpha, width, height)));
}

} // namespace core
