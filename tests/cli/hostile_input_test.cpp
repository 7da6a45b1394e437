// Hostile and damaged input through the command line: lying sizes, cuts and flipped bytes in
// every format and shape, masks included. Each is refused with one line and exit 1, costs little
// memory, and leaves the input, the previous output and the folder as they were.
#include "tests/core/hostile_files.h"
#include "tests/core/temp_folder.h"
#include "tests/core/test_pictures.h"
#include "tests/core/zedova_child.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

namespace canvas {
namespace {

namespace fs = std::filesystem;

// The bytes of a file `write` makes in a scratch folder.
std::string made(const std::function<std::string(const std::string&)>& write, const char* name) {
    TempFolder scratch;
    const std::string path = scratch.file(name);
    if (std::string error = write(path); !error.empty()) {
        throw std::runtime_error(error);
    }
    return bytesOf(path);
}

std::string png() {
    return made(
        [](const std::string& path) {
            return writeTestPicture(path, ColourKind::rgb, false, 40, 30);
        },
        "in.png");
}
std::string greyPng() {
    return made(
        [](const std::string& path) {
            return writeTestPicture(path, ColourKind::grey, false, 40, 30);
        },
        "in.png");
}
std::string interlacedPng() {
    return made([](const std::string& path) { return writeInterlacedPng(path, 40, 30); }, "in.png");
}
std::string jpeg() {
    return made(
        [](const std::string& path) {
            return writeTestPicture(path, ColourKind::rgb, false, 64, 48);
        },
        "in.jpg");
}
std::string progressiveJpeg() {
    return made([](const std::string& path) { return writeProgressiveJpeg(path, 64, 48); },
                "in.jpg");
}
std::string tiff() {
    return made(
        [](const std::string& path) {
            return writeTestPicture(path, ColourKind::rgb, false, 40, 30);
        },
        "in.tif");
}
std::string bilevelTiff() {
    return made([](const std::string& path) { return writeBilevelTiff(path, 64, 48); }, "in.tif");
}
std::string paletteTiff() {
    return made([](const std::string& path) { return writePaletteTiff(path, 64, 48); }, "in.tif");
}
std::string tiledTiff() {
    return made([](const std::string& path) { return writeTiledTiff(path, 40, 30); }, "in.tif");
}

struct HostileCase {
    const char* name;
    std::string file;                   // the hostile file's name in the folder
    std::function<std::string()> bytes; // its contents
    std::vector<std::string> arguments; // {file} is replaced by its name
    std::string message;                // after "zedova: "; a trailing '*' matches any rest
    std::vector<std::string> environment = {};
};

const char* const SIDES = "the image is too large (at most 32767 pixels a side and 2 GB)";
const std::vector<std::string> APPLY = {"apply", "{file}", "out.png", "--quiet"};
const std::vector<std::string> APPLY_MASK = {"apply",  "in.png", "out.png",
                                             "--mask", "{file}", "--quiet"};

std::vector<HostileCase> hostileCases() {
    return {
        // PNG
        {"PNG claiming 1000000 x 1000000", "bad.png",
         [] { return withPngSize(png(), 1000000, 1000000); }, APPLY,
         std::string("bad.png: ") + SIDES},
        {"PNG claiming more pixels than the limit",
         "bad.png",
         [] { return withPngSize(png(), 2000, 1000); },
         APPLY,
         "bad.png: too large: 2000 x 1000 pixels, over the limit of 1000000 (ZEDOVA_PIXEL_LIMIT "
         "raises it)",
         {"ZEDOVA_PIXEL_LIMIT=1000000"}},
        {"PNG claiming 20000 x 20000", "bad.png", [] { return withPngSize(png(), 20000, 20000); },
         APPLY,
         "bad.png: damaged PNG: * bytes cannot hold 20000 x 20000 pixels (the file is cut "
         "short or its header is wrong)"},
        {"PNG claiming 2147483647 x 1", "bad.png", [] { return withPngSize(png(), 2147483647, 1); },
         APPLY,
         "bad.png: too large: a side over the limit of 1073676289 pixels (ZEDOVA_PIXEL_LIMIT "
         "raises it)"},
        {"PNG cut after its header", "bad.png", [] { return truncated(png(), 40); }, APPLY,
         "bad.png: damaged PNG: *"},
        {"PNG cut in half", "bad.png", [] { return truncated(png(), png().size() / 2); }, APPLY,
         "bad.png: damaged PNG: *"},
        {"PNG without its end", "bad.png", [] { return truncated(png(), png().size() - 12); },
         APPLY, "bad.png: damaged PNG: *"},
        {"PNG with a flipped pixel byte", "bad.png",
         [] { return flipped(png(), pngPixelData(png()) + 20, 1); }, APPLY,
         "bad.png: damaged PNG: IDAT: *"},
        {"interlaced PNG cut in half", "bad.png",
         [] { return truncated(interlacedPng(), interlacedPng().size() / 2); }, APPLY,
         "bad.png: damaged PNG: *"},
        // JPEG
        {"JPEG claiming 40000 x 40000", "bad.jpg",
         [] { return withJpegSize(jpeg(), 40000, 40000); }, APPLY,
         std::string("bad.jpg: ") + SIDES},
        {"JPEG claiming more pixels than the limit",
         "bad.jpg",
         [] { return withJpegSize(jpeg(), 20000, 10000); },
         APPLY,
         "bad.jpg: too large: 20000 x 10000 pixels, over the limit of 100000000 "
         "(ZEDOVA_PIXEL_LIMIT raises it)",
         {"ZEDOVA_PIXEL_LIMIT=100000000"}},
        {"JPEG claiming 20000 x 20000", "bad.jpg",
         [] { return withJpegSize(jpeg(), 20000, 20000); }, APPLY, "bad.jpg: damaged JPEG: *"},
        {"JPEG cut in half", "bad.jpg", [] { return truncated(jpeg(), jpeg().size() / 2); }, APPLY,
         "bad.jpg: damaged JPEG: Premature end of JPEG file"},
        {"JPEG with flipped scan bytes", "bad.jpg",
         [] { return flipped(jpeg(), jpegPixelData(jpeg()) + 40, 8); }, APPLY,
         "bad.jpg: damaged JPEG: *"},
        {"progressive JPEG cut in half", "bad.jpg",
         [] { return truncated(progressiveJpeg(), progressiveJpeg().size() / 2); }, APPLY,
         "bad.jpg: damaged JPEG: Premature end of JPEG file"},
        {"progressive JPEG over the memory limit",
         "bad.jpg",
         [] { return withJpegSize(progressiveJpeg(), 8000, 8000); },
         APPLY,
         "bad.jpg: too large: 8000 x 8000 pixels need *, over the memory limit of 64.0 MB "
         "(ZEDOVA_MEMORY_LIMIT raises it)",
         {"ZEDOVA_MEMORY_LIMIT=64M"}},
        // TIFF
        {"TIFF claiming 100000 x 100000", "bad.tif",
         [] { return withTiffSize(tiff(), 100000, 100000); }, APPLY,
         std::string("bad.tif: ") + SIDES},
        {"TIFF claiming 4294967295 x 1", "bad.tif",
         [] { return withTiffSize(tiff(), 4294967295u, 1); }, APPLY,
         std::string("bad.tif: ") + SIDES},
        {"TIFF claiming 20000 x 20000", "bad.tif",
         [] { return withTiffSize(tiff(), 20000, 20000); }, APPLY,
         "bad.tif: damaged TIFF: its strips or tiles hold fewer bytes than their pixels*"},
        {"TIFF cut in half", "bad.tif", [] { return truncated(tiff(), tiff().size() / 2); }, APPLY,
         "bad.tif: damaged TIFF*"},
        {"TIFF cut inside its header", "bad.tif", [] { return truncated(tiff(), 6); }, APPLY,
         "bad.tif: damaged TIFF*"},
        {"bilevel TIFF claiming 65535 x 65535", "bad.tif",
         [] { return withTiffSize(bilevelTiff(), 65535, 65535); }, APPLY,
         std::string("bad.tif: ") + SIDES},
        {"bilevel TIFF claiming 20000 x 20000", "bad.tif",
         [] { return withTiffSize(bilevelTiff(), 20000, 20000); }, APPLY, "bad.tif: damaged TIFF*"},
        {"bilevel TIFF with a flipped data byte", "bad.tif",
         // Fax data has no checksum: most flips break a code or a line length, as this one
         // does, though a few decode as other valid lines.
         [] { return flipped(bilevelTiff(), tiffPixelData(bilevelTiff()) + 10, 1); }, APPLY,
         "bad.tif: damaged TIFF*"},
        {"palette TIFF with a flipped data byte", "bad.tif",
         [] { return flipped(paletteTiff(), tiffPixelData(paletteTiff()) + 3, 1); }, APPLY,
         "bad.tif: damaged TIFF*"},
        {"palette TIFF cut in half", "bad.tif",
         [] { return truncated(paletteTiff(), paletteTiff().size() / 2); }, APPLY,
         "bad.tif: damaged TIFF*"},
        {"tiled TIFF cut in half", "bad.tif",
         [] { return truncated(tiledTiff(), tiledTiff().size() / 2); }, APPLY,
         "bad.tif: damaged TIFF*"},
        {"TIFF of three pages", "bad.tif",
         [] {
             return made([](const std::string& path) { return writeMultiPageTiff(path, 8, 8, 3); },
                         "in.tif");
         },
         APPLY, "bad.tif: unsupported TIFF: 3 pages; one page a file is read (split it first)"},
        // The codecs' own limits, passed on from ours
        {"PNG wider than the pixel limit",
         "bad.png",
         [] { return withPngSize(png(), 2000, 10); },
         APPLY,
         "bad.png: too large: * (ZEDOVA_PIXEL_LIMIT raises it)",
         {"ZEDOVA_PIXEL_LIMIT=1000"}},
        {"TIFF over libtiff's allocation limit",
         "bad.tif",
         [] { return tiff(); },
         APPLY,
         "bad.tif: too large: * (ZEDOVA_MEMORY_LIMIT raises it)",
         {"ZEDOVA_MEMORY_LIMIT=100"}},
        // Masks, of apply and of map
        {"mask PNG claiming 1000000 x 1000000", "mask.png",
         [] { return withPngSize(greyPng(), 1000000, 1000000); }, APPLY_MASK,
         "mask.png: the mask is larger than the image (40 x 30)"},
        {"mask TIFF cut in half", "mask.tif", [] { return truncated(tiff(), tiff().size() / 2); },
         APPLY_MASK, "mask.tif: damaged TIFF*"},
        {"map mask TIFF claiming 100000 x 100000",
         "mask.tif",
         [] { return withTiffSize(tiff(), 100000, 100000); },
         {"map", "--width", "40", "--height", "30", "--mask", "{file}", "-o", "out.raw"},
         "mask.tif: the mask is larger than the map (40 x 30)"},
        // Not images at all
        {"an empty file", "bad.png", [] { return std::string(); }, APPLY,
         "bad.png: the file is empty"},
    };
}

bool matches(const std::string& line, const std::string& pattern) {
    const size_t star = pattern.find('*');
    if (star == std::string::npos) {
        return line == pattern;
    }
    const std::string before = pattern.substr(0, star), after = pattern.substr(star + 1);
    return line.size() >= before.size() + after.size() && line.compare(0, star, before) == 0 &&
           line.compare(line.size() - after.size(), after.size(), after) == 0;
}

// Far more than a refused run holds (the program and the module), far less than any buffer
// that a lying header would make.
constexpr long MOST_MEMORY_KB = 400 * 1024;

TEST(HostileInput, IsRefusedWithOneLineAndNothingChanged) {
    for (const HostileCase& test : hostileCases()) {
        SCOPED_TRACE(test.name);
        TempFolder folder;
        ASSERT_EQ(writeTestPicture(folder.file("in.png"), ColourKind::rgb, false, 40, 30), "");
        ASSERT_EQ(writeTestPicture(folder.file("out.png"), ColourKind::grey, false, 8, 8), "");
        writeBytes(folder.path / test.file, test.bytes());
        const std::vector<std::string> names = namesIn(folder.path);
        const std::string hostile = bytesOf(folder.path / test.file);
        const std::string previous = bytesOf(folder.path / "out.png");

        std::vector<std::string> arguments = test.arguments;
        for (std::string& argument : arguments) {
            argument = argument == "{file}" ? test.file : argument;
        }
        ChildOptions options;
        options.environment = test.environment;
        ChildEnd end = runZedova(folder.path, arguments, options);

        EXPECT_EQ(end.status, 1);
        ASSERT_EQ(end.errorLines.size(), 1u);
        EXPECT_TRUE(matches(end.errorLines[0], "zedova: " + test.message))
            << end.errorLines[0] << "\n wanted " << test.message;
        EXPECT_LT(end.largestMemory, MOST_MEMORY_KB);
        EXPECT_EQ(namesIn(folder.path), names);
        EXPECT_EQ(bytesOf(folder.path / test.file), hostile);
        EXPECT_EQ(bytesOf(folder.path / "out.png"), previous);
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true; // it reserves more address space than any limit here
#elif defined(__has_feature)
constexpr bool ADDRESS_SANITIZER = __has_feature(address_sanitizer);
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

// Within the limits but beyond the memory the process may have: an error, not an abort.
TEST(HostileInput, AllocationFailureInAReaderIsAnError) {
    if (ADDRESS_SANITIZER) {
        GTEST_SKIP() << "the address sanitizer needs more address space than the limit";
    }
    TempFolder folder;
    // Compressed, so the size of its one strip says nothing of the pixels it claims.
    writeBytes(folder.path / "big.tif", withTiffSize(bilevelTiff(), 20000, 20000));
    ChildOptions options;
    options.addressSpaceLimit = long(768) << 20;
    ChildEnd end = runZedova(folder.path, {"apply", "big.tif", "out.png"}, options);
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.errorLines,
              std::vector<std::string>{"zedova: big.tif: out of memory for 20000 x 20000 pixels"});
    EXPECT_EQ(namesIn(folder.path), std::vector<std::string>{"big.tif"});
}

TEST(HostileInput, FoldersAndFifosAsInputAreRefusedAtOnce) {
    TempFolder folder;
    fs::create_directory(folder.path / "folder.png");
    mkfifo(folder.file("pipe.png").c_str(), 0644); // no writer: reading must not wait
    for (auto [name, message] : {std::pair<const char*, const char*>{"folder.png", "is a folder"},
                                 {"pipe.png", "is a FIFO, not a regular file"}}) {
        ChildEnd end = runZedova(folder.path, {"apply", name, "out.png"});
        EXPECT_EQ(end.status, 1);
        EXPECT_EQ(end.errorLines,
                  std::vector<std::string>{std::string("zedova: ") + name + ": " + message});
    }
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"folder.png", "pipe.png"}));
}

TEST(HostileInput, LimitsThatAreNotSizesAreUsageErrors) {
    TempFolder folder;
    ASSERT_EQ(writeTestPicture(folder.file("in.png"), ColourKind::rgb, false, 4, 4), "");
    ChildOptions options;
    options.environment = {"ZEDOVA_MEMORY_LIMIT=lots"};
    ChildEnd end = runZedova(folder.path, {"apply", "in.png", "out.png"}, options);
    EXPECT_EQ(end.status, 2);
    EXPECT_EQ(end.errorLines, std::vector<std::string>{"zedova: ZEDOVA_MEMORY_LIMIT: 'lots' is "
                                                       "not a size (a whole number, optionally "
                                                       "with K, M, G or T)"});
}

} // namespace
} // namespace canvas
