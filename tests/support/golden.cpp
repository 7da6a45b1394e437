// Golden-image digests and lists, with the actual image written on a mismatch.
#include "golden.h"

#include "win16/display/png_writer.h"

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

win16::Surface enlarged(const win16::Surface& surface, int factor) {
    win16::Surface big(surface.width * factor, surface.height * factor);
    for (int y = 0; y < big.height; ++y) {
        for (int x = 0; x < big.width; ++x) {
            big.at(x, y) = surface.at(x / factor, y / factor);
        }
    }
    return big;
}

} // namespace

std::string pixelDigest(const win16::Surface& surface) {
    uint64_t hash = 0xcbf29ce484222325;
    auto feed = [&hash](uint32_t word) {
        for (int shift = 0; shift < 32; shift += 8) {
            hash = (hash ^ (word >> shift & 0xFF)) * 0x100000001b3;
        }
    };
    feed(uint32_t(surface.width));
    feed(uint32_t(surface.height));
    for (uint32_t pixel : surface.pixels) {
        feed(pixel);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::map<std::string, std::string> readDigestList(const std::string& path) {
    std::ifstream file(path);
    std::map<std::string, std::string> digests;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string name;
        std::string digest;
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
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> bytes(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr)) {
        return {};
    }
    win16::Surface surface(int(image.width), int(image.height));
    for (size_t i = 0; i < surface.pixels.size(); ++i) {
        surface.pixels[i] =
            uint32_t(bytes[3 * i]) << 16 | uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    }
    return surface;
}

void expectGolden(const GoldenList& list, const std::string& name, const win16::Surface& surface) {
    const std::string actual = pixelDigest(surface);
    const std::string expected = readDigestList(list.path)[name];
    const std::filesystem::path folder = ZEDOVA_BUILD_DIR "/tests/golden";
    const std::string base = (folder / (list.imagePrefix + name)).string();
    if (expected != actual || std::getenv("ZEDOVA_UPDATE_GOLDEN") != nullptr) {
        std::filesystem::create_directories(folder);
        EXPECT_EQ(win16::writePng(base + ".png", surface), "");
        const std::string suffix = "-x" + std::to_string(list.enlargement) + ".png";
        EXPECT_EQ(win16::writePng(base + suffix, enlarged(surface, list.enlargement)), "");
    }
    EXPECT_EQ(expected, actual) << "golden image " << name << " differs; written to " << base
                                << ".png; if it is right, list it as: " << name << " " << actual;
}

} // namespace zedova::testing
