// Golden-image digests of the dialog tests, with the actual image written on a mismatch.
#include "golden_images.h"

#include "win16/display/png_writer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace zedova::testing {

// Turns a surface into a 64-bit FNV-1a digest and checks it against a text list of names and
// digests. The width and height go in first, then the pixels, each as four bytes, lowest first, so
// a 2 x 3 and a 3 x 2 image of one colour differ. expectGolden looks the name up and writes the
// picture and its enlargement on a mismatch or when the environment variable is set. The list
// itself is only read.
uint64_t surfaceDigest(const win16::Surface& surface) {
    uint64_t hash = 0xcbf29ce484222325;
    auto feed = [&hash](uint32_t word) {
        for (int shift = 0; shift < 32; shift += 8)
            hash = (hash ^ (word >> shift & 0xFF)) * 0x100000001b3;
    };
    feed(uint32_t(surface.width));
    feed(uint32_t(surface.height));
    for (uint32_t pixel : surface.pixels)
        feed(pixel);
    return hash;
}

namespace {

win16::Surface enlarged(const win16::Surface& surface, int factor) {
    win16::Surface big(surface.width * factor, surface.height * factor);
    for (int y = 0; y < big.height; ++y)
        for (int x = 0; x < big.width; ++x)
            big.at(x, y) = surface.at(x / factor, y / factor);
    return big;
}

} // namespace

void expectGolden(const std::string& name, const win16::Surface& surface) {
    char actual[17];
    // Sixteen lowercase hex digits with leading zeros, plus the terminator, fill the 17
    // characters. The comparison is between texts, so the list needs the same form.
    std::snprintf(actual, sizeof actual, "%016llx", (unsigned long long)surfaceDigest(surface));
    std::ifstream list(ZEDOVA_SOURCE_DIR "/tests/dialog/golden/golden.txt");
    std::string line;
    std::string expected;
    // Runs to the end of the list, so the last line with the name wins. An unlisted name leaves
    // `expected` empty, which counts as a mismatch.
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string listedName;
        std::string listedDigest;
        if (fields >> listedName >> listedDigest && listedName == name)
            expected = listedDigest;
    }
    const std::filesystem::path folder = ZEDOVA_BUILD_DIR "/tests/golden";
    if (expected != actual || std::getenv("ZEDOVA_UPDATE_GOLDEN") != nullptr) {
        std::filesystem::create_directories(folder);
        const std::string base = (folder / ("dialog-" + name)).string();
        EXPECT_EQ(win16::writePng(base + ".png", surface), "");
        EXPECT_EQ(win16::writePng(base + "-x4.png", enlarged(surface, 4)), "");
    }
    EXPECT_EQ(expected, actual) << "golden image " << name << " differs; written to "
                                << (folder / ("dialog-" + name)).string()
                                << ".png; if it is right, list it as: " << name << " " << actual;
}

} // namespace zedova::testing
