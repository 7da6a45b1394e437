// Small generated test images for the scenarios, and digests of decoded pixels.
#include "test_images.h"

#include "tests/support/failure_text.h"
#include "tests/support/fnv_digest.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace e2e {

using core::ColourKind;
using core::Image;

namespace {

// A profile header that image libraries accept, then a recognisable filler.
std::vector<uint8_t> smallProfile() {
    std::vector<uint8_t> profile(200, 0);
    // The size field is big-endian in bytes 0 to 3, so 200 fits in the last byte alone. It has to
    // agree with the vector's length.
    profile[3] = 200;
    profile[8] = 2;
    profile[9] = 0x10;
    std::memcpy(&profile[12], "mntr", 4);
    std::memcpy(&profile[16], "RGB ", 4);
    std::memcpy(&profile[20], "XYZ ", 4);
    std::memcpy(&profile[36], "acsp", 4);
    const uint8_t illuminant[12] = {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
    std::memcpy(&profile[68], illuminant, 12);
    // Filling starts at 132 because bytes 128 to 131 hold the tag count. They stay zero, so the
    // filler is not taken for a tag table.
    for (size_t i = 132; i < profile.size(); ++i) {
        profile[i] = uint8_t(i);
    }
    return profile;
}

} // namespace

// An unknown kind returns its message before anything is allocated or written. Otherwise the
// result is the failure text of the write, empty on success.
std::string makeTestImage(const std::string& path, const std::string& kind, int32_t width,
                          int32_t height) {
    ColourKind colour = ColourKind::rgb;
    bool alpha = false;
    if (kind == "grey" || kind == "greya" || kind == "mask" || kind == "fade") {
        colour = ColourKind::grey;
    } else if (kind == "cmyk" || kind == "cmyka") {
        colour = ColourKind::cmyk;
    } else if (kind != "rgb" && kind != "rgba" && kind != "icc-rgb") {
        return "unknown test image kind '" + kind + "'";
    }
    alpha = kind == "rgba" || kind == "greya" || kind == "cmyka";
    Image image;
    core::allocateImage(image, width, height, colour, alpha);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            // Planes are interleaved within a pixel. The casts to size_t make the offset products
            // wider than 32 bits on 64-bit builds.
            uint8_t* pixel =
                image.pixels.get() + size_t(y) * image.stride() + size_t(x) * size_t(image.planes);
            if (kind == "mask") {
                // Dividing by width - 1 lets the last column reach 255: width 5 gives 0, 63, 127,
                // 191, 255. The max keeps a width of 1 from dividing by zero.
                pixel[0] = uint8_t(255 * x / std::max(1, width - 1));
                continue;
            }
            // Opaque in the middle, fading towards the left and right edges: the alpha plane
            // of the kinds with one, as a grey image.
            const uint8_t fade = uint8_t(255 - 200 * std::abs(2 * x - width) / std::max(1, width));
            // At width 100 the fade is 55 at x = 0, 255 at x = 50 and 59 at x = 99, so it never
            // reaches zero.
            if (kind == "fade") {
                pixel[0] = fade;
                continue;
            }
            // Plane 0: vertical stripes 4 pixels wide plus a horizontal bar in the top third;
            // then gradients along x, along y, and a diagonal.
            bool stripe = (x / 4) % 2 == 0;
            // At height 60 this covers rows 11 to 19; at height 6 no row qualifies.
            bool bar = y > height / 6 && y < height / 3;
            uint8_t values[5] = {uint8_t(bar      ? 230
                                         : stripe ? 200
                                                  : 40),
                                 uint8_t(255 * x / std::max(1, width - 1)),
                                 uint8_t(255 * y / std::max(1, height - 1)),
                                 uint8_t(127 * (x + y) / std::max(1, width + height - 2)), 0};
            int colourPlanes = core::planesFor(colour, false);
            for (int p = 0; p < colourPlanes; ++p) {
                pixel[p] = values[p];
            }
            if (alpha) {
                // Alpha follows the last colour plane, so it is index 3 for rgba and 1 for greya.
                pixel[colourPlanes] = fade;
            }
        }
    }
    if (kind == "icc-rgb") {
        image.iccProfile = smallProfile();
    }
    return testing_support::failureText(core::writeImage(path, image));
}

// Each call overwrites `error`, and warnings from the reader are dropped.
std::string pixelDigest(const std::string& path, std::string& error) {
    Image image;
    std::vector<std::string> warnings;
    error = testing_support::failureText(core::readImage(path, image, warnings));
    if (!error.empty()) {
        return "";
    }
    zedova::testing::FnvDigest digest;
    // The geometry goes in first, so that equal bytes arranged as 2x8 and 4x4 are told apart.
    for (int32_t value : {image.width, image.height, int32_t(image.planes)})
        digest.word(uint32_t(value));
    for (size_t i = 0; i < image.byteCount(); ++i)
        digest.byte(image.pixels[i]);
    // The embedded profile counts too, so losing it changes the digest even when the pixels match.
    for (uint8_t byte : image.iccProfile)
        digest.byte(byte);
    return digest.hex();
}

} // namespace e2e
