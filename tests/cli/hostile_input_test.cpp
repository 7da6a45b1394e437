// Hostile and damaged input through the command line: lying sizes, cuts and flipped bytes in
// every format and shape, masks included. Each is refused with one line and exit 1, costs little
// memory, and leaves the input, the previous output and the folder as they were.
#include "tests/core/hostile_files.h"
#include "tests/core/temp_folder.h"
#include "tests/core/test_pictures.h"
#include "tests/core/zedova_child.h"
#include "tests/support/failure_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <tiffio.h>

namespace core {
namespace {

namespace fs = std::filesystem;

// The bytes of a file `write` makes in a scratch folder.
std::string made(const std::function<std::string(const std::string&)>& write, const char* name) {
    // The file exists just long enough to be read back: its bytes are returned by value before the
    // scratch folder goes out of scope. The extension in name matters, because the writer picks
    // the format from it. tallPng and tallJpeg, for instance, make the same call and differ in
    // nothing else.
    TempFolder scratch;
    const std::string path = scratch.file(name);
    if (std::string error = write(path); !error.empty()) {
        // An ASSERT cannot be used in a function that returns a value. GoogleTest reports the
        // exception as a failure of the running test, so a picture that could not be made is not
        // mistaken for a hostile file that was refused.
        throw std::runtime_error(error);
    }
    return bytesOf(path);
}

// The starting point of many PNG cases, which damage a copy of these bytes. Cases such as "cut in
// half" call it twice, once for the bytes and once for their size, so it must give the same bytes
// at each call. The same holds for the other builders below.
std::string png() {
    return made(
        [](const std::string& path) {
            return writeTestPicture(path, ColourKind::rgb, false, 40, 30);
        },
        "in.png");
}
// Of many tiles, whose first rows a run samples before the decoder reaches the last.
std::string tallPng() {
    return made(
        [](const std::string& path) {
            return writeTestPicture(path, ColourKind::rgb, false, 640, 960);
        },
        "in.png");
}
// The case that uses it keeps nine tenths of the file, so most rows decode before the end is
// missed and the damage shows up late in the run.
std::string tallJpeg() {
    return made(
        [](const std::string& path) {
            return writeTestPicture(path, ColourKind::rgb, false, 640, 960);
        },
        "in.jpg");
}
// A grey picture for the mask cases, where the header is then made to claim a size beyond that of
// the image being masked.
std::string greyPng() {
    return made(
        [](const std::string& path) {
            return writeTestPicture(path, ColourKind::grey, false, 40, 30);
        },
        "in.png");
}
// An interlaced PNG stores the picture in seven passes. The first half of such a file holds
// scattered pixels from the whole height instead of the upper rows, so a cut is met in a different
// part of the decoding than in a plain PNG.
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
// Cutting this file loses later scans, which refine the whole picture, where a cut baseline JPEG
// loses its lower rows. The decoder also has to hold the coefficients of the full image between
// scans, which is why a claim of 8000 x 8000 can run into the memory limit.
std::string progressiveJpeg() {
    return made([](const std::string& path) { return writeProgressiveJpeg(path, 64, 48); },
                "in.jpg");
}
// Lets a case choose how the picture is coded: in progressive scans, in one scan a plane, or
// arithmetically. The lambda may capture coding by reference because made runs it before
// returning.
std::string codedJpeg(JpegCoding coding) {
    return made([&](const std::string& path) { return writeCodedJpeg(path, 64, 48, coding); },
                "in.jpg");
}
std::string tiff() {
    return made(
        [](const std::string& path) {
            return writeTestPicture(path, ColourKind::rgb, false, 40, 30);
        },
        "in.tif");
}
// Compressed strips of a few MB, streamed, whose first rows a run samples before the decoders
// reach the last.
std::string tallDeflateTiff() {
    return made(
        [](const std::string& path) {
            // Built as an Image instead of through writeTestPicture, because the compression has
            // to be set on it. At 3 bytes a pixel, 1024 x 1400 comes to 4,300,800 bytes before
            // compression, enough for several strips; the case that uses it damages the one with
            // index 4.
            Image picture = testPicture(ColourKind::rgb, false, 1024, 1400);
            picture.encoding.format = FileFormat::tiff;
            picture.encoding.tiffCompression = COMPRESSION_ADOBE_DEFLATE;
            // writeImage reports failure in its own type; failureText turns that into the string
            // made expects, where empty means success.
            return testing_support::failureText(writeImage(path, picture));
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

// `count` text chunks of `type` (zTXt or iTXt, compressed), each 31 MB of text inflated.
std::string manyTexts(const std::string& type, int count) {
    // Deflated once and shared by later calls, since compressing 31 MB for each case would be
    // slow. Forty such chunks inflate to 1240 MB. Against the 64 MB metadata limit the third
    // already goes over (93 MB), and against a memory limit of 50 MB the second does (62 MB).
    static const std::string text = deflated(std::string(31 << 20, 'a'));
    // What stands before the compressed text. For zTXt: the keyword, a zero that ends it and the
    // compression method, 7 + 1 + 1 = 9 bytes. For iTXt: keyword and zero, a flag of 1 for
    // compressed, the method, the language "en" with its zero, and an empty translated keyword
    // with its zero, 14 bytes. The lengths are spelled out because a string built from the literal
    // alone would stop at the first zero.
    const std::string head =
        type == "zTXt" ? std::string("Comment\0\0", 9) : std::string("Comment\0\1\0en\0\0", 14);
    std::string chunks;
    for (int i = 0; i < count; ++i) {
        chunks += pngChunk(type, head + text);
    }
    return chunks;
}

// The test picture with a (meaningless) ICC profile of 70000 bytes, in the format `name` says.
std::string withProfile(const char* name) {
    return made(
        [](const std::string& path) {
            Image image = testPicture(ColourKind::rgb, false, 40, 30);
            // The size is chosen against the limit of 64K in the cases: 70000 bytes are more than
            // 65536, so the profile alone goes over. In a JPEG it also exceeds what one marker
            // segment can carry, so the reader has to gather it from several.
            image.iccProfile.assign(70000, 'p');
            return testing_support::failureText(writeImage(path, image));
        },
        name);
}

// One row of the table below, filled in by position. The last two members have defaults and can be
// left out, but a case that sets the last must write an empty environment before it. The contents
// are a function and not a string, so each file is built when its case runs, and a failure to
// build it is reported under that case's name.
struct HostileCase {
    const char* name;
    std::string file;                   // the hostile file's name in the folder
    std::function<std::string()> bytes; // its contents
    std::vector<std::string> arguments; // {file} is replaced by its name
    std::string message;                // after "zedova: "; a trailing '*' matches any rest
    std::vector<std::string> environment = {};
    // Run under an address-space limit (below): false for a file whose image is within the
    // limits and needs more, its damage found only as it is decoded.
    bool boundedAddressSpace = true;
};

// The shared end of the errors for a side over 32767, whatever the format. As a plain char pointer
// it cannot be added to a literal, hence the std::string in front of it in the cases.
const char* const SIDES = "the image is too large (at most 32767 pixels a side and 2 GB)";
// The output named here already exists when the test runs, so a refused run has something it could
// wrongly replace.
const std::vector<std::string> APPLY = {"apply", "{file}", "out.png", "--quiet"};
// Here in.png is an ordinary picture and the hostile file comes in as its mask, so the refusal
// must come from reading the mask.
const std::vector<std::string> APPLY_MASK = {"apply",  "in.png", "out.png",
                                             "--mask", "{file}", "--quiet"};

// Most cases change one claim or a few bytes of a valid file and leave the rest, so one check is
// met at a time. The numbers pick the check: 1000000 a side breaks the limit on sides, 20000 x
// 20000 keeps it and is caught by comparing the claim with the bytes there are. 1073676289 is
// 32767 times 32767, a pixel count that is allowed, in a row that is not. Where a case sets limits
// in the environment, they are chosen so that the one it names is reached first.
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
         APPLY, std::string("bad.png: ") + SIDES},
        // As many pixels as the pixel limit, in one row: refused before libpng makes (and
        // clears) row buffers of gigabytes.
        {"PNG claiming 1073676289 x 1", "bad.png", [] { return withPngSize(png(), 1073676289, 1); },
         APPLY, std::string("bad.png: ") + SIDES},
        {"PNG claiming 1073676289 x 1 with a large memory limit",
         "bad.png",
         [] { return withPngSize(png(), 1073676289, 1); },
         APPLY,
         std::string("bad.png: ") + SIDES,
         {"ZEDOVA_MEMORY_LIMIT=100G"}},
        // Text that inflates a thousandfold: each chunk alone is within libpng's bound on a
        // chunk, together they are gigabytes.
        {"PNG with 40 zTXt chunks of 31 MB", "bad.png",
         [] { return withPngChunks(png(), manyTexts("zTXt", 40)); }, APPLY,
         "bad.png: too large: its text and metadata decode to more than the limit of 64.0 MB "
         "(ZEDOVA_METADATA_LIMIT raises it)"},
        {"PNG with 40 compressed iTXt chunks of 31 MB", "bad.png",
         [] { return withPngChunks(png(), manyTexts("iTXt", 40)); }, APPLY,
         "bad.png: too large: its text and metadata decode to more than the limit of 64.0 MB "
         "(ZEDOVA_METADATA_LIMIT raises it)"},
        {"PNG with zTXt chunks over a lower metadata limit",
         "bad.png",
         [] { return withPngChunks(png(), manyTexts("zTXt", 1)); },
         APPLY,
         "bad.png: too large: its text and metadata decode to more than the limit of 16.0 MB "
         "(ZEDOVA_METADATA_LIMIT raises it)",
         {"ZEDOVA_METADATA_LIMIT=16M"}},
        {"PNG with zTXt chunks over the memory limit",
         "bad.png",
         [] { return withPngChunks(png(), manyTexts("zTXt", 40)); },
         APPLY,
         "bad.png: too large: 40 x 30 pixels with their text and metadata need more than the "
         "memory limit of 50.0 MB (ZEDOVA_MEMORY_LIMIT raises it)",
         {"ZEDOVA_MEMORY_LIMIT=50M", "ZEDOVA_METADATA_LIMIT=1G"}},
        {"PNG with an ICC profile of 31 MB over a lower metadata limit",
         "bad.png",
         [] {
             // The profile travels in a chunk of its own kind, but it counts toward the same
             // metadata limit as text: 31 MB inflated against 16. The 5 bytes in front are the
             // name icc, its closing zero and the compression method.
             return withPngChunks(png(),
                                  pngChunk("iCCP", std::string("icc\0\0", 5) +
                                                       deflated(std::string(31 << 20, 'a'))));
         },
         APPLY,
         "bad.png: too large: its text and metadata decode to more than the limit of 16.0 MB "
         "(ZEDOVA_METADATA_LIMIT raises it)",
         {"ZEDOVA_METADATA_LIMIT=16M"}},
        {"PNG cut after its header", "bad.png", [] { return truncated(png(), 40); }, APPLY,
         "bad.png: damaged PNG: *"},
        {"PNG cut in half", "bad.png", [] { return truncated(png(), png().size() / 2); }, APPLY,
         "bad.png: damaged PNG: *"},
        {"PNG without its end", "bad.png", [] { return truncated(png(), png().size() - 12); },
         APPLY, "bad.png: damaged PNG: *"},
        {"PNG with a flipped pixel byte", "bad.png",
         [] { return flipped(png(), pngPixelData(png()) + 20, 1); }, APPLY,
         "bad.png: damaged PNG: IDAT: *"},
        // Damage found late, once the run has sampled rows of the file
        {"PNG with a flipped byte near its end", "bad.png",
         [] { return flipped(tallPng(), tallPng().size() - 12 - 4 - 20, 1); }, APPLY,
         "bad.png: damaged PNG: IDAT: *"},
        {"JPEG cut near its end", "bad.jpg",
         [] { return truncated(tallJpeg(), tallJpeg().size() * 9 / 10); }, APPLY,
         "bad.jpg: damaged JPEG: Premature end of JPEG file"},
        {"deflate TIFF with flipped bytes in its last strip", "bad.tif",
         [] { return flipped(tallDeflateTiff(), tiffChunkData(tallDeflateTiff(), 4) + 2, 16); },
         APPLY, "bad.tif: damaged TIFF*"},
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
        {"JPEG with a profile over a lower metadata limit",
         "bad.jpg",
         [] { return withProfile("in.jpg"); },
         APPLY,
         "bad.jpg: too large: its text and metadata decode to more than the limit of 64.0 KB "
         "(ZEDOVA_METADATA_LIMIT raises it)",
         {"ZEDOVA_METADATA_LIMIT=64K"}},
        // Each repeat of a first scan that codes every bit costs a pass over the image; libjpeg
        // takes any number of them.
        {"progressive JPEG repeating a scan", "bad.jpg",
         [] { return withScanRepeated(codedJpeg(JpegCoding::progressive), 1, 20); }, APPLY,
         "bad.jpg: damaged JPEG: scan 3 codes again what an earlier scan coded (a repeated scan)"},
        {"progressive JPEG repeating its first scan", "bad.jpg",
         [] { return withScanRepeated(codedJpeg(JpegCoding::progressive), 0, 1); }, APPLY,
         "bad.jpg: damaged JPEG: scan 2 codes again what an earlier scan coded (a repeated scan)"},
        {"JPEG of a scan a plane repeating one", "bad.jpg",
         [] { return withScanRepeated(codedJpeg(JpegCoding::planeScans), 2, 3); }, APPLY,
         "bad.jpg: damaged JPEG: scan 4 codes again what an earlier scan coded (a repeated scan)"},
        {"arithmetic-coded JPEG claiming 16000 x 16000", "bad.jpg",
         [] { return withJpegSize(codedJpeg(JpegCoding::arithmetic), 16000, 16000); }, APPLY,
         "bad.jpg: unsupported JPEG: * bytes of arithmetic coding claim 16000 x 16000 pixels, more "
         "than 4096 blocks of 8 x 8 a byte"},
        {"JPEG of 12 bits a sample", "bad.jpg", [] { return withJpegFrame(jpeg(), 0xC1, 12); },
         APPLY, "bad.jpg: unsupported JPEG: 12-bit samples (JPEG of 8 bits a sample is read)"},
        {"lossless JPEG", "bad.jpg", [] { return withJpegFrame(jpeg(), 0xC3, 8); }, APPLY,
         "bad.jpg: unsupported JPEG: lossless coding (lossy JPEG is read)"},
        {"hierarchical JPEG", "bad.jpg", [] { return withJpegFrame(jpeg(), 0xC5, 8); }, APPLY,
         "bad.jpg: unsupported JPEG: hierarchical coding"},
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
        {"TIFF with a profile over a lower metadata limit",
         "bad.tif",
         [] { return withProfile("in.tif"); },
         APPLY,
         "bad.tif: too large: its text and metadata decode to more than the limit of 64.0 KB "
         "(ZEDOVA_METADATA_LIMIT raises it)",
         {"ZEDOVA_METADATA_LIMIT=64K"}},
        // A tile's buffer is bounded by the image it tiles before the memory limit is asked.
        {"tiled TIFF whose tiles claim 805306380 rows", "bad.tif",
         [] { return withTiffValue(tiledTiff(), 323, 805306380); }, APPLY,
         "bad.tif: damaged TIFF: its tiles of 16 x 805306380 pixels are far larger than its image "
         "of 40 x 30 (its directory is wrong)"},
        {"tiled TIFF whose tiles claim 67108864 rows", "bad.tif",
         [] { return withTiffValue(tiledTiff(), 323, 67108864); }, APPLY,
         "bad.tif: damaged TIFF: its tiles of 16 x 67108864 pixels are far larger than its image "
         "of 40 x 30 (its directory is wrong)"},
        {"arithmetic-coded JPEG TIFF claiming 16000 x 16000", "bad.tif",
         [] {
             // The stream's own header and the TIFF around it claim the same size, so the refusal
             // cannot come from a mismatch between them. 16000 x 16000 pixels are 4,000,000 blocks
             // of 8 x 8, and at 4096 blocks a byte that would take at least 977 bytes.
             const std::string stream =
                 withJpegSize(codedJpeg(JpegCoding::arithmetic), 16000, 16000);
             return made(
                 [&](const std::string& path) {
                     return writeRawStripTiff(path, 16000, 16000, 3, PHOTOMETRIC_YCBCR,
                                              COMPRESSION_JPEG, stream);
                 },
                 "in.tif");
         },
         APPLY,
         "bad.tif: unsupported TIFF: * bytes of arithmetic coding claim 16000 x 16000 pixels, more "
         "than 4096 blocks of 8 x 8 a byte"},
        {"JPEG TIFF claiming 16000 x 16000", "bad.tif",
         [] {
             // The same wrapping with the ordinary JPEG. Huffman coding spends at least a bit on a
             // block, so 4,000,000 blocks cannot fit in a file made for 64 x 48 pixels, and the
             // error calls it damaged. Arithmetic coding has no such floor, so the case above is
             // called unsupported instead.
             const std::string stream = withJpegSize(jpeg(), 16000, 16000);
             return made(
                 [&](const std::string& path) {
                     return writeRawStripTiff(path, 16000, 16000, 3, PHOTOMETRIC_YCBCR,
                                              COMPRESSION_JPEG, stream);
                 },
                 "in.tif");
         },
         APPLY,
         "bad.tif: damaged TIFF: * bytes cannot hold 16000 x 16000 pixels (the file is cut short "
         "or its header is wrong)"},
        {"TIFF cut in half", "bad.tif", [] { return truncated(tiff(), tiff().size() / 2); }, APPLY,
         "bad.tif: damaged TIFF*"},
        {"TIFF cut inside its header", "bad.tif", [] { return truncated(tiff(), 6); }, APPLY,
         "bad.tif: damaged TIFF*"},
        {"bilevel TIFF claiming 65535 x 65535", "bad.tif",
         [] { return withTiffSize(bilevelTiff(), 65535, 65535); }, APPLY,
         std::string("bad.tif: ") + SIDES},
        {"bilevel TIFF claiming 20000 x 20000",
         "bad.tif",
         [] { return withTiffSize(bilevelTiff(), 20000, 20000); },
         APPLY,
         "bad.tif: damaged TIFF*",
         {},
         false},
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
             // Nothing is cut or flipped in this file. It is refused for having more than one
             // page, and the error has to say so instead of speaking of damage.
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
        {"mask PNG claiming 1073676289 x 1", "mask.png",
         [] { return withPngSize(greyPng(), 1073676289, 1); }, APPLY_MASK,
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

// Compares an error line with a pattern in which the first star stands for any text, even none; a
// later star would be taken literally. The star covers the parts that vary, such as a decoder's
// own wording or a byte count.
bool matches(const std::string& line, const std::string& pattern) {
    const size_t star = pattern.find('*');
    if (star == std::string::npos) {
        return line == pattern;
    }
    const std::string before = pattern.substr(0, star), after = pattern.substr(star + 1);
    // The length test must come first. It keeps the two ends from sharing characters, so that
    // "ab*b" does not match "ab", and it keeps the subtraction below from wrapping around when the
    // line is shorter than the part after the star. When the star is last, that part is empty and
    // any ending matches.
    return line.size() >= before.size() + after.size() && line.compare(0, star, before) == 0 &&
           line.compare(line.size() - after.size(), after.size(), after) == 0;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool ADDRESS_SANITIZER = true; // it reserves more address space than any limit here
#elif defined(__has_feature)
// Clang tells of the sanitizer this way, GCC through the macro tested first. The question is asked
// inside a branch of its own because a preprocessor that does not know __has_feature could not
// parse it.
constexpr bool ADDRESS_SANITIZER = __has_feature(address_sanitizer);
#else
constexpr bool ADDRESS_SANITIZER = false;
#endif

// Far more than a refused run holds (the program and the module), far less than any buffer
// that a lying header would make.
constexpr long MOST_MEMORY_KB = 400 * 1024;
// And an address space in which it is refused the same way: a buffer reserved but never
// touched (a tile of gigabytes) is not resident, but is not reserved under this limit.
constexpr long MOST_ADDRESS_SPACE = long(1) << 30;

// For each case, sets up a folder with a valid picture, an earlier output and the hostile file,
// records its state, runs the program as a child process, and then checks the exit status, the
// single error line, the memory used and that the folder is unchanged. Running it as a child lets
// the limits apply to that process alone and lets a crash show as a wrong status.
TEST(HostileInput, IsRefusedWithOneLineAndNothingChanged) {
    for (const HostileCase& test : hostileCases()) {
        SCOPED_TRACE(test.name);
        TempFolder folder;
        ASSERT_EQ(writeTestPicture(folder.file("in.png"), ColourKind::rgb, false, 40, 30), "");
        // Deliberately unlike what a run would write: grey and 8 x 8 where the input is colour and
        // 40 x 30. An output replaced by mistake therefore cannot have the same bytes.
        ASSERT_EQ(writeTestPicture(folder.file("out.png"), ColourKind::grey, false, 8, 8), "");
        writeBytes(folder.path / test.file, test.bytes());
        // Recorded after the hostile file is written and before the run. A list taken earlier
        // would lack that file and make the comparison at the end fail.
        const std::vector<std::string> names = namesIn(folder.path);
        const std::string hostile = bytesOf(folder.path / test.file);
        const std::string previous = bytesOf(folder.path / "out.png");

        std::vector<std::string> arguments = test.arguments;
        for (std::string& argument : arguments) {
            // Replaces an argument that is exactly {file}; the placeholder inside a longer word
            // would stay as it is.
            argument = argument == "{file}" ? test.file : argument;
        }
        ChildOptions options;
        options.environment = test.environment;
        // The limit is left off in two situations: under the address sanitizer, and for the
        // bilevel TIFF claiming 20000 x 20000, which the program starts to decode before it finds
        // the damage. The check on resident memory further down still applies to both.
        options.addressSpaceLimit =
            ADDRESS_SANITIZER || !test.boundedAddressSpace ? -1 : MOST_ADDRESS_SPACE;
        ChildEnd end = runZedova(folder.path, arguments, options);

        // Status 1 means the file was refused. A usage error would give 2, as the last test in
        // this file shows, and would mean that the case's own command line is wrong.
        EXPECT_EQ(end.status, 1);
        // An ASSERT, because the next line reads the first element. It ends the whole test, so the
        // cases after a failing one are not run.
        ASSERT_EQ(end.errorLines.size(), 1u);
        EXPECT_TRUE(matches(end.errorLines[0], "zedova: " + test.message))
            << end.errorLines[0] << "\n wanted " << test.message;
        EXPECT_LT(end.largestMemory, MOST_MEMORY_KB);
        // Catches temporary files left behind as well as new outputs. For the map case this is the
        // check that matters, since its out.raw does not exist beforehand and must not appear.
        EXPECT_EQ(namesIn(folder.path), names);
        EXPECT_EQ(bytesOf(folder.path / test.file), hostile);
        EXPECT_EQ(bytesOf(folder.path / "out.png"), previous);
    }
}

// Within the limits but beyond the memory the process may have: an error, not an abort.
TEST(HostileInput, AllocationFailureInAReaderIsAnError) {
    if (ADDRESS_SANITIZER) {
        GTEST_SKIP() << "the address sanitizer needs more address space than the limit";
    }
    TempFolder folder;
    // Compressed, so the size of its one strip says nothing of the pixels it claims; read as
    // grey, 900 MB.
    writeBytes(folder.path / "big.tif", withTiffSize(bilevelTiff(), 30000, 30000));
    ChildOptions options;
    // The limit lies below what the picture needs: 768 MB are 805,306,368 bytes, while 30000 x
    // 30000 pixels at one byte each take 900,000,000. The size is within the 32767 a side and
    // under the pixel limit, so no earlier check refuses it and the allocation itself has to fail.
    options.addressSpaceLimit = long(768) << 20;
    ChildEnd end = runZedova(folder.path, {"apply", "big.tif", "out.png"}, options);
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(end.errorLines,
              std::vector<std::string>{"zedova: big.tif: out of memory for 30000 x 30000 pixels"});
    // No out.png may appear. The folder starts without one here, so even an empty file left by the
    // failed run would show up in the list.
    EXPECT_EQ(namesIn(folder.path), std::vector<std::string>{"big.tif"});
}

// libpng's own count of text chunks stops a file at its 1000th with an error; ours reads up to
// 1000 and a file of more has none read, with a warning, and is filtered all the same.
TEST(HostileInput, ManyTextChunksAreReadOrLeftWithAWarning) {
    // Counts on both sides of the two bounds: 999 and 1000 lie around the count at which libpng
    // would stop, 1000 and 1001 around the program's own. An empty list means the run must print
    // nothing at all.
    const struct {
        int chunks;
        std::vector<std::string> errorLines;
    } cases[] = {
        {999, {}},
        {1000, {}},
        {1001,
         {"zedova: warning: in.png: its 1001 text chunks are more than the 1000 read: none "
          "is read"}},
        {20000,
         {"zedova: warning: in.png: its 20000 text chunks are more than the 1000 read: "
          "none is read"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(std::to_string(test.chunks) + " text chunks");
        std::string texts;
        for (int i = 0; i < test.chunks; ++i) {
            // The two kinds alternate so that the count has to cover them together: of 1001 chunks
            // 501 are zTXt and 500 are tEXt, neither kind over 1000 by itself. The text is the
            // chunk's number, so no two are alike. The explicit lengths keep the zero bytes after
            // the keyword.
            texts += pngChunk(i % 2 ? "tEXt" : "zTXt",
                              i % 2 ? std::string("Comment\0", 8) + std::to_string(i)
                                    : std::string("Comment\0\0", 9) + deflated(std::to_string(i)));
        }
        TempFolder folder;
        writeBytes(folder.path / "in.png", withPngChunks(png(), texts));
        ChildEnd end = runZedova(folder.path, {"apply", "in.png", "out.png", "--quiet"});
        // Too many texts is no reason to refuse the picture: the run succeeds and writes its
        // output. The warning is expected although --quiet is given, so that option must not
        // silence it.
        EXPECT_EQ(end.status, 0);
        EXPECT_EQ(end.errorLines, test.errorLines);
        EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"in.png", "out.png"}));
    }
}

TEST(HostileInput, FoldersAndFifosAsInputAreRefusedAtOnce) {
    TempFolder folder;
    fs::create_directory(folder.path / "folder.png");
    mkfifo(folder.file("pipe.png").c_str(), 0644); // no writer: reading must not wait
    // The first element spells out its type because the type of the list is deduced from it; the
    // second is then converted to match.
    for (auto [name, message] : {std::pair<const char*, const char*>{"folder.png", "is a folder"},
                                 {"pipe.png", "is a FIFO, not a regular file"}}) {
        // Opening a FIFO for reading blocks until something opens it for writing, so the kind of
        // file has to be found out before it is opened. If that order were lost, this run would
        // hang instead of failing.
        ChildEnd end = runZedova(folder.path, {"apply", name, "out.png"});
        EXPECT_EQ(end.status, 1);
        EXPECT_EQ(end.errorLines,
                  std::vector<std::string>{std::string("zedova: ") + name + ": " + message});
    }
    // The output is absent, and the folder and the FIFO are still there under their names.
    EXPECT_EQ(namesIn(folder.path), (std::vector<std::string>{"folder.png", "pipe.png"}));
}

TEST(HostileInput, LimitsThatAreNotSizesAreUsageErrors) {
    TempFolder folder;
    ASSERT_EQ(writeTestPicture(folder.file("in.png"), ColourKind::rgb, false, 4, 4), "");
    ChildOptions options;
    options.environment = {"ZEDOVA_MEMORY_LIMIT=lots"};
    ChildEnd end = runZedova(folder.path, {"apply", "in.png", "out.png"}, options);
    // The status is 2, not the 1 of a refused file: the picture is an ordinary one and the fault
    // lies in how the program was called. A limit that cannot be read must stop the run, since
    // carrying on with the default would hide from the user that the setting had no effect.
    EXPECT_EQ(end.status, 2);
    EXPECT_EQ(end.errorLines, std::vector<std::string>{"zedova: ZEDOVA_MEMORY_LIMIT: 'lots' is "
                                                       "not a size (a whole number, optionally "
                                                       "with K, M, G or T)"});
}

} // namespace
} // namespace core
