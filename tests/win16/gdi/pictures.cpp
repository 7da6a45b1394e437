// Test helpers: tiny canvases, text pictures of pixels and golden-image digests.
#include "pictures.h"

#include "win16/display/png_writer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace win16::test {

TinyCanvas::TinyCanvas(int width, int height, uint32_t fill) : surface(width, height, fill) {
    dc = openWindowDC(HWND{0x42}, DeviceTarget{&surface, 0, 0, {0, 0, width, height}});
}

TinyCanvas::~TinyCanvas() {
    closeWindowDC(dc);
}

namespace {

char symbol(uint32_t pixel) {
    return pixel == 0x000000 ? '#' : pixel == 0xFFFFFF ? '.' : 'o';
}

// FNV-1a over the size and the pixels, low byte first: independent of the PNG encoder.
uint64_t digest(const Surface& surface) {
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
    return hash;
}

Surface enlarged(const Surface& surface, int factor) {
    Surface big(surface.width * factor, surface.height * factor);
    for (int y = 0; y < big.height; ++y) {
        for (int x = 0; x < big.width; ++x) {
            big.at(x, y) = surface.at(x / factor, y / factor);
        }
    }
    return big;
}

} // namespace

std::string picture(const Surface& surface) {
    std::string text;
    for (int y = 0; y < surface.height; ++y) {
        for (int x = 0; x < surface.width; ++x) {
            text += symbol(surface.at(x, y));
        }
        text += '\n';
    }
    return text;
}

std::string picture(HDC context, int width, int height) {
    std::string text;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF colour = GetPixel(context, x, y);
            text += colour == CLR_INVALID ? ' ' : symbol(pixelFromColour(colour));
        }
        text += '\n';
    }
    return text;
}

void expectGolden(const std::string& name, const Surface& surface) {
    char actual[17];
    std::snprintf(actual, sizeof actual, "%016llx", (unsigned long long)digest(surface));
    std::ifstream list(ZEDOVA_SOURCE_DIR "/tests/win16/gdi/golden.txt");
    std::string line;
    std::string expected;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string listedName;
        std::string listedDigest;
        if (fields >> listedName >> listedDigest && listedName == name) {
            expected = listedDigest;
        }
    }
    if (expected != actual || std::getenv("ZEDOVA_UPDATE_GOLDEN") != nullptr) {
        const std::filesystem::path folder = ZEDOVA_BUILD_DIR "/tests/golden";
        std::filesystem::create_directories(folder);
        EXPECT_EQ(writePng((folder / (name + ".png")).string(), surface), "");
        EXPECT_EQ(writePng((folder / (name + "-x8.png")).string(), enlarged(surface, 8)), "");
    }
    EXPECT_EQ(expected, actual) << "golden image " << name << " differs; written to "
                                << ZEDOVA_BUILD_DIR "/tests/golden/" << name
                                << ".png; if it is right, list it as: " << name << " " << actual;
}

} // namespace win16::test
