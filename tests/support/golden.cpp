// Golden-image digests and lists, with the actual image written on a mismatch.
#include "golden.h"

#include "fnv_digest.h"

#include "win16/display/png_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <png.h>
#include <sstream>
#include <vector>

namespace zedova::testing {

namespace {

// Holds a test's surface against a checked-in digest and a reviewed picture, and writes images to
// look at when they disagree. expectGolden leads: it digests the surface, looks up the listed
// digest, then reads the reviewed PNG and digests that as well, so surface, list and picture must
// all agree. The helpers here build the enlarged copy and the red-on-grey difference. Output goes
// to the build folder alone; a new picture is accepted by copying it and editing the list by hand.
win16::Surface enlarged(const win16::Surface& surface, int factor) {
    win16::Surface big(surface.width * factor, surface.height * factor);
    for (int y = 0; y < big.height; ++y) {
        for (int x = 0; x < big.width; ++x) {
            // Integer division repeats each pixel: at factor 4, columns 0 to 3 read source column
            // 0 and columns 4 to 7 read column 1.
            big.at(x, y) = surface.at(x / factor, y / factor);
        }
    }
    return big;
}

// Red where the pixels differ (or only one image has a pixel), the reviewed picture faded to a
// light grey where they agree, so that the change stands out.
win16::Surface differences(const win16::Surface& reviewed, const win16::Surface& actual) {
    // The larger extent of the two each way, so that a change of size shows up as red margins.
    const int width = std::max(reviewed.width, actual.width);
    const int height = std::max(reviewed.height, actual.height);
    win16::Surface diff(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inReviewed = x < reviewed.width && y < reviewed.height;
            const bool inActual = x < actual.width && y < actual.height;
            // The bounds come first, so that at() is reached just for pixels both images have.
            if (!inReviewed || !inActual || reviewed.at(x, y) != actual.at(x, y)) {
                diff.at(x, y) = 0xFF0000;
                continue;
            }
            const uint32_t pixel = reviewed.at(x, y);
            const uint32_t grey = ((pixel >> 16 & 0xFF) + (pixel >> 8 & 0xFF) + (pixel & 0xFF)) / 3;
            // A quarter of the grey on top of 0xC0 stays within one byte: black becomes 0xC0 and
            // white 0xC0 + 63 = 0xFF, so the shifts below cannot overlap.
            const uint32_t faded = 0xC0 + grey / 4;
            diff.at(x, y) = faded << 16 | faded << 8 | faded;
        }
    }
    return diff;
}

} // namespace

std::string reviewedPicture(const GoldenList& list, const std::string& name) {
    return (std::filesystem::path(list.path).parent_path() / (name + ".png")).string();
}

std::string pixelDigest(const win16::Surface& surface) {
    FnvDigest digest;
    // The size goes in first, so that a 2 x 3 and a 3 x 2 surface with the same run of pixels get
    // different digests.
    digest.word(uint32_t(surface.width));
    digest.word(uint32_t(surface.height));
    for (uint32_t pixel : surface.pixels)
        digest.word(pixel);
    return digest.hex();
}

std::map<std::string, std::string> readDigestList(const std::string& path) {
    std::ifstream file(path);
    std::map<std::string, std::string> digests;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string name;
        std::string digest;
        // Blank lines and lines with a single word fail the extraction and are skipped. When it
        // succeeds the name has at least one character, so name[0] exists. A name listed twice
        // keeps its last digest.
        if (fields >> name >> digest && name[0] != '#') {
            digests[name] = digest;
        }
    }
    return digests;
}

win16::Surface readPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        return {};
    }
    // Must be set between the two read calls: PNG_IMAGE_SIZE depends on the format, and the second
    // call converts to it.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        return {};
    }
    win16::Surface surface(int(image.width), int(image.height));
    for (size_t i = 0; i < surface.pixels.size(); ++i) {
        // The rows are packed without padding (a row stride of 0), so pixel i starts at byte 3 *
        // i; the bytes 12 34 56 become 0x123456.
        surface.pixels[i] =
            uint32_t(bytes[3 * i]) << 16 | uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    }
    return surface;
}

void expectGolden(const GoldenList& list, const std::string& name, const win16::Surface& surface) {
    const std::string actual = pixelDigest(surface);
    // An unlisted name, or a list that cannot be opened, gives an empty string, which no 16-digit
    // digest equals, so it counts as a mismatch.
    const std::string expected = readDigestList(list.path)[name];
    const std::string reviewedPath = reviewedPicture(list, name);
    const win16::Surface reviewed = readPng(reviewedPath);
    // A failure here does not end the function, so a new test without a picture still gets its
    // images written and its list line printed.
    EXPECT_FALSE(reviewed.pixels.empty()) << "no reviewed picture at " << reviewedPath;
    if (!reviewed.pixels.empty()) {
        EXPECT_EQ(pixelDigest(reviewed), expected)
            << "the reviewed picture " << reviewedPath << " is not the one listed for " << name;
    }

    const std::filesystem::path folder = ZEDOVA_BUILD_DIR "/tests/golden";
    const std::string base = (folder / (list.imagePrefix + name)).string();
    // Setting the variable writes the images even on a match; it changes neither the list nor the
    // outcome.
    if (expected != actual || std::getenv("ZEDOVA_UPDATE_GOLDEN") != nullptr) {
        std::filesystem::create_directories(folder);
        EXPECT_EQ(win16::writePng(base + ".png", surface), "");
        const std::string suffix = "-x" + std::to_string(list.enlargement) + ".png";
        EXPECT_EQ(win16::writePng(base + suffix, enlarged(surface, list.enlargement)), "");
        if (!reviewed.pixels.empty()) {
            EXPECT_EQ(win16::writePng(base + "-diff" + suffix,
                                      enlarged(differences(reviewed, surface), list.enlargement)),
                      "");
        }
    }
    // Compared last, so that the images the message names have already been attempted.
    EXPECT_EQ(expected, actual) << "golden image " << name << " differs; written to " << base
                                << ".png beside its difference from " << reviewedPath << " ("
                                << base << "-diff-x" << list.enlargement
                                << ".png); if it is right, copy it over the reviewed picture "
                                   "and list it as: "
                                << name << " " << actual;
}

} // namespace zedova::testing
