// Image files: round trips of every shape through each format, ICC profiles, 16-bit input.
#include "core/image.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <png.h>
#include <tiffio.h>

#include "tests/core/hostile_files.h"
#include "tests/core/temp_folder.h"
#include "tests/core/zedova_child.h"
#include "tests/support/failure_text.h"

namespace core {
namespace {

namespace fs = std::filesystem;

// A smooth asymmetric pattern (JPEG keeps it close), different in every plane.
Image pattern(ColourKind colour, bool alpha, int32_t width = 19, int32_t height = 11) {
    // The value at x, y in plane p is 10 + 4x + 6y + 25p. At the default 19 x 11 the largest, with
    // five planes, is 10 + 72 + 60 + 100 = 242, so nothing wraps and JPEG meets no sharp edge. At
    // 64 x 64 it passes 255 and wraps modulo 256.
    Image image;
    allocateImage(image, width, height, colour, alpha);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            for (int p = 0; p < image.planes; ++p) {
                image.pixels[size_t(y) * image.stride() + size_t(x) * image.planes + p] =
                    uint8_t(10 + 4 * x + 6 * y + 25 * p);
            }
        }
    }
    return image;
}

// Compares bytes, not samples, and takes its bound from a alone, so b must hold at least as many
// bytes.
int largestDifference(const Image& a, const Image& b) {
    int largest = 0;
    for (size_t i = 0; i < a.byteCount(); ++i) {
        largest = std::max(largest, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
    }
    return largest;
}

// A profile header libpng accepts (size, colour space, 'acsp', no tags), then filler bytes
// that the codecs must carry unread. Larger than one JPEG marker, so it spans two.
std::vector<uint8_t> iccProfile(ColourKind colour) {
    std::vector<uint8_t> profile(70000);
    // The filler starts after the 128-byte header and the 4-byte tag count; starting earlier would
    // give the profile a count of tags it does not have. Since 31 is odd, the values run through
    // all 256 bytes before they repeat, so a piece shifted by a few bytes shows in the comparison.
    for (size_t i = 132; i < profile.size(); ++i) {
        profile[i] = uint8_t(i * 31 + 5);
    }
    auto put = [&](size_t at, const char* text) { std::memcpy(&profile[at], text, 4); };
    uint32_t size = uint32_t(profile.size());
    // ICC numbers are big-endian: 70000 is 0x00011170, stored as 00 01 11 70. The field must equal
    // the profile's real length, or libpng refuses the profile.
    for (int b = 0; b < 4; ++b) {
        profile[size_t(b)] = uint8_t(size >> (24 - 8 * b));
    }
    profile[8] = 2; // version 2.1
    profile[9] = 0x10;
    put(12, "mntr");
    // The field is four characters, padded with a space where needed, and put copies exactly four
    // without a terminator. It has to agree with the image, since libpng refuses an RGB profile in
    // a grey PNG and a grey one in an RGB PNG.
    put(16, colour == ColourKind::grey ? "GRAY" : colour == ColourKind::rgb ? "RGB " : "CMYK");
    put(20, "XYZ ");
    put(36, "acsp");
    // Illuminant D50 [s15.16]: 0.9642, 1.0, 0.8249.
    const uint8_t illuminant[12] = {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
    // Each coordinate is a big-endian 32-bit number over 65536: 0x0000F6D6 is 63190, and 63190 /
    // 65536 is 0.9642.
    std::memcpy(&profile[68], illuminant, 12);
    return profile; // tag count at 128 stays 0
}

struct RoundTrip {
    const char* name;
    const char* extension;
    ColourKind colour;
    bool alpha;
    int tolerance; // 0 for lossless formats
};

TEST(Codecs, EveryShapeSurvivesARoundTripWithItsIccProfile) {
    const RoundTrip cases[] = {
        {"png grey", "png", ColourKind::grey, false, 0},
        {"png grey+alpha", "png", ColourKind::grey, true, 0},
        {"png rgb", "png", ColourKind::rgb, false, 0},
        {"png rgba", "png", ColourKind::rgb, true, 0},
        {"tiff grey", "tif", ColourKind::grey, false, 0},
        {"tiff rgb", "tiff", ColourKind::rgb, false, 0},
        {"tiff rgba", "tif", ColourKind::rgb, true, 0},
        {"tiff cmyk", "tif", ColourKind::cmyk, false, 0},
        {"tiff cmyk+alpha", "tif", ColourKind::cmyk, true, 0},
        {"jpeg grey", "jpg", ColourKind::grey, false, 8},
        {"jpeg rgb", "jpeg", ColourKind::rgb, false, 12},
        {"jpeg cmyk", "jpg", ColourKind::cmyk, false, 12},
    };
    TempFolder folder;
    // Cases that share an extension write to the same path, so later ones also replace an existing
    // file. The image, profile and warnings are made anew for each.
    for (const RoundTrip& c : cases) {
        std::vector<uint8_t> profile = iccProfile(c.colour);
        Image original = pattern(c.colour, c.alpha);
        original.iccProfile = profile;
        std::string path = folder.file(std::string("image.") + c.extension);
        ASSERT_EQ(testing_support::failureText(writeImage(path, original)), "") << c.name;
        Image back;
        std::vector<std::string> warnings;
        ASSERT_EQ(testing_support::failureText(readImage(path, back, warnings)), "") << c.name;
        EXPECT_TRUE(warnings.empty()) << c.name;
        // These must stop the test rather than just record a failure, because largestDifference
        // indexes both buffers by the original's size.
        ASSERT_EQ(back.width, original.width) << c.name;
        ASSERT_EQ(back.height, original.height) << c.name;
        ASSERT_EQ(back.planes, original.planes) << c.name;
        EXPECT_EQ(back.colour, original.colour) << c.name;
        EXPECT_EQ(back.hasAlpha, original.hasAlpha) << c.name;
        EXPECT_LE(largestDifference(original, back), c.tolerance) << c.name;
        EXPECT_EQ(back.iccProfile, profile) << c.name;
    }
    // Only the finished files remain: no temporary names left behind.
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.path)) {
        ++files;
    }
    // Twelve cases share five names: four png, four tif, one tiff, two jpg and one jpeg.
    EXPECT_EQ(files, 5u); // image.png, image.tif, image.tiff, image.jpg, image.jpeg
}

// A format that cannot hold the image is a value error; a place that cannot be written is an
// io error with its errno. Nothing is written either way.
TEST(Codecs, WritesThatCannotBeMadeFailWithTheirKindAndWriteNothing) {
    TempFolder folder;
    fs::create_directory(folder.path / "folder.png");
    struct Case {
        const char* name;
        Image image;
        ErrorKind kind;
        int errnum;
        const char* message;
    };
    const Case cases[] = {
        {"a.png", pattern(ColourKind::cmyk, false), ErrorKind::value, 0,
         "PNG cannot hold CMYK; write a TIFF"},
        {"a.jpg", pattern(ColourKind::rgb, true), ErrorKind::value, 0,
         "JPEG cannot hold an alpha plane; write a PNG or a TIFF"},
        {"a.bmp", pattern(ColourKind::rgb, false), ErrorKind::value, 0,
         "unknown output format (use .png, .jpg, .jpeg, .tif or .tiff)"},
        {"folder.png", pattern(ColourKind::rgb, false), ErrorKind::io, EISDIR,
         "is a folder; nothing written"},
        {"absent/a.png", pattern(ColourKind::rgb, false), ErrorKind::io, ENOENT,
         "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Expected<void> written = writeImage(folder.file(c.name), c.image);
        ASSERT_FALSE(written);
        EXPECT_EQ(kindName(written.error().kind), std::string(kindName(c.kind)));
        EXPECT_EQ(written.error().errnum, c.errnum);
        EXPECT_EQ(written.error().message, c.message);
    }
    // An iterator's first entry is in no set order, so this says something only together with the
    // count of 1 below.
    EXPECT_EQ(fs::directory_iterator(folder.path)->path().filename(), "folder.png");
    // A look inside the folder also catches a temporary file put there.
    EXPECT_TRUE(fs::is_empty(folder.path / "folder.png"));
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);
}

// Goes straight to libpng and not through writeImage, so the reader is tested on a file that
// writeImage had no part in. The three null pointers leave libpng its default error handling.
void writeSixteenBitPng(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, 2, 1, 16, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Big-endian samples: 0xFFFF, 0x8080, 0x0000, then 0x0101, 0x7F7F, 0xFEFE.
    uint8_t row[12] = {0xFF, 0xFF, 0x80, 0x80, 0, 0, 0x01, 0x01, 0x7F, 0x7F, 0xFE, 0xFE};
    // One row of 2 pixels x 3 samples x 2 bytes is 12 bytes. PNG stores the high byte first and
    // libpng passes 16-bit rows on as they are unless told to swap, hence bytes here and not
    // uint16_t values.
    png_write_row(png, row);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void writeSixteenBitTiff(const std::string& path) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    uint16_t row[6] = {0xFFFF, 0x8080, 0, 0x0101, 0x7F7F, 0xFEFE};
    // libtiff takes samples in the machine's own byte order, so the row is plain uint16_t here,
    // unlike the PNG's. The last two arguments are the row number and the plane, which does not
    // matter with planes stored together.
    TIFFWriteScanline(tiff, row, 0, 0);
    TIFFClose(tiff);
}

TEST(Codecs, SixteenBitsAreReadAndWrittenWhole) {
    TempFolder folder;
    writeSixteenBitPng(folder.file("wide.png"));
    writeSixteenBitTiff(folder.file("wide.tif"));
    const std::vector<uint16_t> wanted = {0xFFFF, 0x8080, 0, 0x0101, 0x7F7F, 0xFEFE};
    auto samples = [](const Image& image) {
        // Pixels are held as bytes, so two make a sample: 12 bytes become 6 values. memcpy reads
        // them in the machine's order without casting the byte pointer to a wider type.
        std::vector<uint16_t> values(image.byteCount() / 2);
        std::memcpy(values.data(), image.pixels.get(), image.byteCount());
        return values;
    };
    // All four pairs are tried, so each reader feeds each writer. The source is read again for
    // each copy, and the second source overwrites the copies of the first.
    for (const char* name : {"wide.png", "wide.tif"}) {
        for (const char* copy : {"copy.png", "copy.tif"}) {
            Image image;
            std::vector<std::string> warnings;
            ASSERT_EQ(testing_support::failureText(readImage(folder.file(name), image, warnings)),
                      "")
                << name;
            EXPECT_TRUE(warnings.empty()) << name;
            ASSERT_EQ(image.planes, 3) << name;
            ASSERT_EQ(image.bytesPerSample, 2) << name;
            EXPECT_EQ(samples(image), wanted) << name;
            ASSERT_EQ(testing_support::failureText(writeImage(folder.file(copy), image)), "");
            Image back;
            ASSERT_EQ(testing_support::failureText(readImage(folder.file(copy), back, warnings)),
                      "")
                << copy;
            ASSERT_EQ(back.bytesPerSample, 2) << copy;
            EXPECT_EQ(samples(back), wanted) << name << " to " << copy;
        }
    }
    // JPEG holds 8 bits: the samples are rounded.
    Image image;
    std::vector<std::string> warnings;
    ASSERT_EQ(testing_support::failureText(readImage(folder.file("wide.png"), image, warnings)),
              "");
    // Unlike an alpha plane, extra depth is no reason for JPEG to refuse: the write succeeds and
    // loses precision.
    ASSERT_EQ(testing_support::failureText(writeImage(folder.file("narrow.jpg"), image)), "");
    Image back;
    ASSERT_EQ(testing_support::failureText(readImage(folder.file("narrow.jpg"), back, warnings)),
              "");
    EXPECT_EQ(back.bytesPerSample, 1);
}

// Each file that cannot be read fails with its kind: what the system refused (errno kept), what
// is not an image or is damaged, what is over a limit.
TEST(Codecs, UnreadableFilesFailWithTheirKind) {
    TempFolder folder;
    const auto put = [&](const std::string& name, const std::string& bytes) {
        FILE* file = std::fopen(folder.file(name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    };
    // The name says PNG, yet the expected error is an unknown format: the content decides when
    // reading, while the extension decides when writing.
    put("notes.png", "plain text, not an image");
    put("empty.png", "");
    fs::create_directory(folder.path / "folder.png");
    const Image good = pattern(ColourKind::rgb, false, 64, 64);
    for (const char* name : {"cut.png", "cut.jpg", "cut.tif", "whole.png"}) {
        ASSERT_EQ(testing_support::failureText(writeImage(folder.file(name), good)), "");
    }
    // Cut short after their headers.
    fs::resize_file(folder.file("cut.png"), 60);
    fs::resize_file(folder.file("cut.jpg"), fs::file_size(folder.file("cut.jpg")) / 2);
    fs::resize_file(folder.file("cut.tif"), fs::file_size(folder.file("cut.tif")) / 2);

    ImageLimits small;
    // Ample for a 64 x 64 RGB picture of 12288 bytes, so whole.png, with 4096 pixels, runs into
    // the pixel limit and not this one. The cast keeps the shift in 64 bits.
    small.memory = uint64_t(1) << 30;
    small.pixels = 100;
    ImageLimits roomy = small;
    roomy.pixels = DEFAULT_PIXEL_LIMIT;
    struct Case {
        const char* name;
        // A reference, so small and roomy must outlive the cases; both are locals declared before
        // them.
        const ImageLimits& limits;
        ErrorKind kind;
        int errnum;
        const char* message; // its start
    };
    const Case cases[] = {
        {"absent.png", roomy, ErrorKind::io, ENOENT, "No such file or directory"},
        {"folder.png", roomy, ErrorKind::io, EISDIR, "is a folder"},
        {"notes.png", roomy, ErrorKind::damaged, 0, "unknown image format"},
        {"empty.png", roomy, ErrorKind::damaged, 0, "the file is empty"},
        {"cut.png", roomy, ErrorKind::damaged, 0, "damaged PNG"},
        {"cut.jpg", roomy, ErrorKind::damaged, 0, "damaged JPEG"},
        {"cut.tif", roomy, ErrorKind::damaged, 0, "damaged TIFF"},
        {"whole.png", small, ErrorKind::tooLarge, 0,
         "too large: 64 x 64 pixels, over the limit of 100 (ZEDOVA_PIXEL_LIMIT raises it)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image;
        std::vector<std::string> warnings;
        const Expected<void> read = readImage(folder.file(c.name), image, warnings, c.limits);
        ASSERT_FALSE(read);
        EXPECT_EQ(kindName(read.error().kind), std::string(kindName(c.kind)));
        EXPECT_EQ(read.error().errnum, c.errnum);
        // Only the start is compared, since a codec's library may add its own words after it; the
        // full text is printed on a mismatch.
        EXPECT_TRUE(read.error().message.starts_with(c.message)) << read.error().message;
        // A failed read must leave no pixels behind, even when the file's header could still be
        // read.
        EXPECT_EQ(image.pixels, nullptr);
    }
}

// Each reader, called on its own, says a missing file is missing, not damaged.
TEST(Codecs, EachReaderFindsAMissingFileMissing) {
    TempFolder folder;
    ImageLimits limits;
    limits.memory = uint64_t(1) << 30;
    using Reader = Expected<void> (*)(const std::string&, Image&, std::vector<std::string>&,
                                      const ImageLimits&);
    for (const auto& [name, read] :
         {std::pair<const char*, Reader>{"PNG", readPng}, {"JPEG", readJpeg}, {"TIFF", readTiff}}) {
        SCOPED_TRACE(name);
        Image image;
        std::vector<std::string> warnings;
        // Calling the reader directly skips the format detection of readImage, so each one must
        // report the failed open itself.
        const Expected<void> got = read(folder.file("absent"), image, warnings, limits);
        ASSERT_FALSE(got);
        EXPECT_EQ(kindName(got.error().kind), std::string("io"));
        EXPECT_EQ(got.error().errnum, ENOENT);
        EXPECT_EQ(got.error().message, std::strerror(ENOENT));
    }
}

// What a writer's message says it was: the run's end, the system's refusal, memory.
TEST(Codecs, WriteFailuresTakeTheirKindFromTheMessage) {
    const std::string full = std::strerror(ENOSPC);
    struct Case {
        std::string message;
        int errnum; // errno as the writer stopped
        ErrorKind kind;
        // The error number the result must carry. The cases keep errno only where the message
        // quotes its text; ENOSPC beside the message about scans, or EINTR beside one about
        // memory, is a leftover and becomes 0.
        int kept;
    };
    const Case cases[] = {
        {RUN_ENDED, 0, ErrorKind::fault, 0},
        {full, ENOSPC, ErrorKind::io, ENOSPC},
        {"cannot write TIFF: " + full, ENOSPC, ErrorKind::io, ENOSPC},
        {"cannot write JPEG: a band's stream is not one scan ending in EOI", ENOSPC, ErrorKind::io,
         0},
        {"cannot write PNG: out of memory", 0, ErrorKind::outOfMemory, 0},
        {"cannot write PNG: Insufficient memory", EINTR, ErrorKind::outOfMemory, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const Error error = writeFailure(c.message, c.errnum);
        EXPECT_EQ(kindName(error.kind), std::string(kindName(c.kind)));
        EXPECT_EQ(error.errnum, c.kept);
        EXPECT_EQ(error.message, c.message);
    }
}

std::vector<uint8_t> pixelsOf(const Image& image) {
    // The braces take the two pointers as a range, not as two elements, since a pointer does not
    // convert to uint8_t. Comparing the vectors compares length and bytes, but not width, height
    // or planes.
    return {image.pixels.get(), image.pixels.get() + image.byteCount()};
}

// Arithmetic coding, a progression whose first scans code every bit, and a scan a plane are
// read (and bounded: hostile_input_test.cpp) without changing a pixel.
TEST(Codecs, JpegCodingsOfOnePictureDecodeAlike) {
    TempFolder folder;
    // Neither side is a multiple of 8 (61 = 7 x 8 + 5, 37 = 4 x 8 + 5), so the codings also have
    // cut blocks at the right and bottom edges.
    ASSERT_EQ(writeCodedJpeg(folder.file("baseline.jpg"), 61, 37, JpegCoding::baseline), "");
    Image baseline;
    std::vector<std::string> warnings;
    ASSERT_EQ(
        testing_support::failureText(readImage(folder.file("baseline.jpg"), baseline, warnings)),
        "");
    for (auto [name, coding] : {std::pair{"arithmetic", JpegCoding::arithmetic},
                                {"progressive", JpegCoding::progressive},
                                {"a scan a plane", JpegCoding::planeScans}}) {
        SCOPED_TRACE(name);
        const std::string path = folder.file("coded.jpg");
        ASSERT_EQ(writeCodedJpeg(path, 61, 37, coding), "");
        Image image;
        ASSERT_EQ(testing_support::failureText(readImage(path, image, warnings)), "");
        // Exact equality holds although JPEG is lossy: the loss lies in the quantised
        // coefficients, and these codings differ only in how the same coefficients are packed and
        // ordered.
        EXPECT_EQ(pixelsOf(image), pixelsOf(baseline));
    }
    EXPECT_EQ(warnings, std::vector<std::string>{});
}

// An ICC profile's markers that do not fit together cost the profile, not the picture.
TEST(Codecs, AStrayIccMarkerDropsTheProfileWithAWarning) {
    // APP2: "ICC_PROFILE", 0, the marker's number (from 1), the markers in all, profile bytes.
    const std::string icc("ICC_PROFILE\0", 12);
    const std::string dropped =
        "its ICC profile is damaged (Corrupt JPEG data: bad ICC marker); it is dropped";
    const struct {
        const char* name;
        // Held as a std::string since it may contain zero bytes. That is why the case numbered 0
        // passes a length of 2 for its two bytes: without it the text would end before its first.
        std::string segment;
        std::vector<std::string> warnings;
    } cases[] = {
        {"the second of three alone", icc + "\x02\x03" + std::string(100, 'p'), {dropped}},
        {"one numbered 0", icc + std::string("\x00\x01", 2) + std::string(100, 'p'), {dropped}},
        {"one numbered beyond their count", icc + "\x04\x02" + std::string(100, 'p'), {dropped}},
        {"another kind of APP2", std::string("FPXR\0\0", 6) + std::string(100, 'f'), {}},
    };
    TempFolder folder;
    ASSERT_EQ(writeCodedJpeg(folder.file("plain.jpg"), 32, 24, JpegCoding::baseline), "");
    Image plain;
    std::vector<std::string> warnings;
    ASSERT_EQ(testing_support::failureText(readImage(folder.file("plain.jpg"), plain, warnings)),
              "");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string path = folder.file("stray.jpg");
        // Each case starts again from plain.jpg, so segments never pile up. 0xE2 is the second
        // byte of the APP2 marker, FF E2.
        writeBytes(path, withJpegSegment(bytesOf(folder.file("plain.jpg")), 0xE2, test.segment));
        Image image;
        warnings.clear();
        ASSERT_EQ(testing_support::failureText(readImage(path, image, warnings)), "");
        EXPECT_EQ(warnings, test.warnings);
        EXPECT_TRUE(image.iccProfile.empty());
        EXPECT_EQ(pixelsOf(image), pixelsOf(plain));
    }
}

TEST(Codecs, OutputFormatFollowsTheExtension) {
    EXPECT_EQ(formatFromExtension("out.PNG"), FileFormat::png);
    EXPECT_EQ(formatFromExtension("a/b.c/out.Jpeg"), FileFormat::jpeg);
    EXPECT_EQ(formatFromExtension("out.tif"), FileFormat::tiff);
    // The dot belongs to the folder, so the file has no extension; a search for the last dot in
    // the whole path would find "png/out".
    EXPECT_EQ(formatFromExtension("a.png/out"), FileFormat::unknown);
    EXPECT_EQ(formatFromExtension("out.gif"), FileFormat::unknown);
}

} // namespace
} // namespace core
