// The file's own encoding kept from input to output of the same format, and chosen by options.
#include "core/image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <jpeglib.h>
#include <tiffio.h>

#include "tests/core/temp_folder.h"
#include "tests/core/test_pictures.h"
#include "tests/core/zedova_child.h"

namespace canvas {
namespace {

Image picture(ColourKind colour, bool alpha) {
    Image image;
    allocateImage(image, 48, 40, colour, alpha);
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            for (int p = 0; p < image.planes; ++p) {
                image.pixels[size_t(y) * image.stride() + size_t(x) * image.planes + p] =
                    uint8_t(3 * x + 2 * y + 50 * p);
            }
        }
    }
    return image;
}

// Reads `path` and writes it to `to` as the command line does: the encoding follows the input
// where the formats agree.
Image passThrough(const std::string& path, const std::string& to) {
    Image image;
    std::vector<std::string> warnings;
    EXPECT_EQ(readImage(path, image, warnings), "") << path;
    image.encoding = encodingFor(formatFromExtension(to), image.encoding);
    EXPECT_EQ(writeImage(to, image), "") << to;
    Image back;
    EXPECT_EQ(readImage(to, back, warnings), "") << to;
    return back;
}

TEST(Encoding, TiffCompressionPredictorAndPlanesAreKept) {
    TempFolder folder;
    struct Case {
        uint16_t compression;
        uint16_t predictor;
        bool separate;
    };
    for (const Case& c : {Case{COMPRESSION_NONE, 1, false}, Case{COMPRESSION_LZW, 2, false},
                          Case{TIFF_DEFLATE, 1, true}, Case{COMPRESSION_PACKBITS, 1, false},
                          Case{COMPRESSION_ZSTD, 2, true}, Case{COMPRESSION_JPEG, 1, false}}) {
        Image image = picture(ColourKind::rgb, c.compression != COMPRESSION_JPEG);
        image.encoding.format = FileFormat::tiff;
        image.encoding.tiffCompression = c.compression;
        image.encoding.tiffPredictor = c.predictor;
        image.encoding.tiffSeparatePlanes = c.separate;
        const std::string input = folder.file("in.tif");
        ASSERT_EQ(writeImage(input, image), "") << c.compression;
        Image back = passThrough(input, folder.file("out.tif"));
        EXPECT_EQ(back.encoding.tiffCompression, c.compression);
        EXPECT_EQ(back.encoding.tiffPredictor, c.predictor) << c.compression;
        EXPECT_EQ(back.encoding.tiffSeparatePlanes, c.separate) << c.compression;
        if (c.compression != COMPRESSION_JPEG) {
            EXPECT_EQ(std::memcmp(back.pixels.get(), image.pixels.get(), image.byteCount()), 0)
                << "compression " << c.compression;
        }
    }
}

TEST(Encoding, JpegQualityIsEstimatedAndSubsamplingKept) {
    TempFolder folder;
    for (int quality : {30, 50, 75, 92, 100}) {
        for (int luma : {1, 2}) {
            Image image = picture(ColourKind::rgb, false);
            image.encoding.format = FileFormat::jpeg;
            image.encoding.jpegQuality = quality;
            image.encoding.jpegLumaWidth = image.encoding.jpegLumaHeight = luma;
            const std::string input = folder.file("in.jpg");
            ASSERT_EQ(writeImage(input, image), "");
            Image back = passThrough(input, folder.file("out.jpg"));
            EXPECT_EQ(back.encoding.jpegQuality, quality);
            EXPECT_EQ(back.encoding.jpegLumaWidth, luma) << quality;
            EXPECT_EQ(back.encoding.jpegLumaHeight, luma) << quality;
        }
    }
}

TEST(Encoding, PngInterlaceIsKeptAndTheLevelChosen) {
    TempFolder folder;
    Image image = picture(ColourKind::rgb, true);
    image.encoding.format = FileFormat::png;
    image.encoding.pngInterlaced = true;
    const std::string input = folder.file("in.png");
    ASSERT_EQ(writeImage(input, image), "");
    Image back = passThrough(input, folder.file("out.png"));
    EXPECT_TRUE(back.encoding.pngInterlaced);
    EXPECT_EQ(std::memcmp(back.pixels.get(), image.pixels.get(), image.byteCount()), 0);

    image.encoding.pngInterlaced = false;
    image.encoding.pngLevel = 0;
    ASSERT_EQ(writeImage(folder.file("stored.png"), image), "");
    image.encoding.pngLevel = 9;
    ASSERT_EQ(writeImage(folder.file("packed.png"), image), "");
    EXPECT_GT(std::filesystem::file_size(folder.file("stored.png")),
              std::filesystem::file_size(folder.file("packed.png")));
}

TEST(Encoding, AcrossFormatsTheOutputsDefaultsHold) {
    Encoding tiff;
    tiff.format = FileFormat::tiff;
    tiff.tiffCompression = COMPRESSION_LZW;
    tiff.jpegQuality = 40;
    const Encoding jpeg = encodingFor(FileFormat::jpeg, tiff);
    EXPECT_EQ(jpeg.format, FileFormat::jpeg);
    EXPECT_EQ(jpeg.jpegQuality, Encoding{}.jpegQuality);
    EXPECT_EQ(encodingFor(FileFormat::tiff, tiff).tiffCompression, COMPRESSION_LZW);
}

// What a TIFF's own tags say of its encoding.
std::string tiffEncoding(uint16_t compression, uint16_t predictor) {
    return "TIFF compression " + std::to_string(compression) + " predictor " +
           std::to_string(predictor);
}

std::string jpegEncoding(int quality) {
    return "JPEG quality " + std::to_string(quality);
}

// The quality whose tables libjpeg itself makes (baseline, as written) are the file's, luma and
// chroma, or 0 when none is.
int jpegQualityOfTables(const std::string& path) {
    jpeg_error_mgr errors;
    jpeg_decompress_struct file;
    file.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&file);
    FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream) {
        jpeg_destroy_decompress(&file);
        return 0;
    }
    jpeg_stdio_src(&file, stream);
    jpeg_read_header(&file, TRUE);
    int found = 0;
    for (int quality = 1; quality <= 100 && !found; ++quality) {
        jpeg_compress_struct made;
        made.err = jpeg_std_error(&errors);
        jpeg_create_compress(&made);
        made.in_color_space = JCS_RGB;
        made.input_components = 3;
        jpeg_set_defaults(&made);
        jpeg_set_quality(&made, quality, TRUE);
        bool same = true;
        for (int t = 0; t < 2; ++t) {
            same = same && file.quant_tbl_ptrs[t] &&
                   std::memcmp(file.quant_tbl_ptrs[t]->quantval, made.quant_tbl_ptrs[t]->quantval,
                               sizeof made.quant_tbl_ptrs[t]->quantval) == 0;
        }
        found = same ? quality : 0;
        jpeg_destroy_compress(&made);
    }
    jpeg_destroy_decompress(&file);
    std::fclose(stream);
    return found;
}

// The first IDAT's zlib stream: "stored" when its first deflate block is, else the level class
// its header's FLEVEL bits name (the top two of the second byte; zlib writes 0 for levels 0 and
// 1 and for every strategy but the default and Z_FILTERED).
std::string pngEncoding(const std::string& path) {
    const std::string bytes = bytesOf(path);
    const auto word = [&bytes](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    // Chunks after the 8-byte signature: length, type, data, CRC.
    for (size_t at = 8; at + 11 < bytes.size(); at += 12 + word(at)) {
        if (bytes.compare(at + 4, 4, "IDAT") == 0) {
            const uint8_t flags = uint8_t(bytes[at + 9]), block = uint8_t(bytes[at + 10]);
            static const char* const levels[] = {"fastest", "fast", "default", "maximum"};
            return (block >> 1 & 3) == 0 ? "PNG zlib stored"
                                         : std::string("PNG zlib ") + levels[flags >> 6];
        }
    }
    return "PNG without IDAT";
}

// What the output file says of how it is encoded, read with each format's own library or bytes.
std::string encodingSaid(const std::string& path) {
    switch (formatFromExtension(path)) {
    case FileFormat::tiff: {
        TIFF* tiff = TIFFOpen(path.c_str(), "r");
        if (!tiff) {
            return "TIFF unreadable";
        }
        uint16_t compression = 0, predictor = PREDICTOR_NONE;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
        // libtiff knows the tag only under the codecs that take one.
        if (compression == COMPRESSION_LZW || compression == TIFF_DEFLATE ||
            compression == COMPRESSION_ZSTD) {
            TIFFGetFieldDefaulted(tiff, TIFFTAG_PREDICTOR, &predictor);
        }
        TIFFClose(tiff);
        return tiffEncoding(compression, predictor);
    }
    case FileFormat::jpeg:
        return jpegEncoding(jpegQualityOfTables(path));
    case FileFormat::png:
        return pngEncoding(path);
    case FileFormat::unknown:
        break;
    }
    return "unknown";
}

// The options through the real command line: each output says what its option (or, without
// one, the input's own encoding or the format's default) chose, and the lossless outputs all
// hold the same pixels.
TEST(Encoding, TheCommandLinesOptionsChooseWhatTheOutputFileSays) {
    TempFolder folder;
    const Image source = testPicture(ColourKind::rgb, false, 160, 120);
    ASSERT_EQ(writeImage(folder.file("in.png"), source), "");
    Image tiff = testPicture(ColourKind::rgb, false, 160, 120);
    tiff.encoding.format = FileFormat::tiff;
    tiff.encoding.tiffCompression = COMPRESSION_LZW;
    tiff.encoding.tiffPredictor = PREDICTOR_HORIZONTAL;
    ASSERT_EQ(writeImage(folder.file("in.tif"), tiff), "");
    Image jpeg = testPicture(ColourKind::rgb, false, 160, 120);
    jpeg.encoding.format = FileFormat::jpeg;
    jpeg.encoding.jpegQuality = 50;
    ASSERT_EQ(writeImage(folder.file("in.jpg"), jpeg), "");

    struct Case {
        const char* input;
        std::vector<std::string> options;
        const char* output;
        std::string says;
        bool toStdout = false; // written to "-" with --format, then kept under `output`
    };
    std::vector<Case> cases = {
        {"in.png", {"--compression", "none"}, "none.tif", tiffEncoding(COMPRESSION_NONE, 1)},
        // A compression chosen anew differences the rows where it can.
        {"in.png",
         {"--compression", "lzw"},
         "lzw.tif",
         tiffEncoding(COMPRESSION_LZW, PREDICTOR_HORIZONTAL)},
        {"in.png",
         {"--compression", "deflate"},
         "deflate.tif",
         tiffEncoding(TIFF_DEFLATE, PREDICTOR_HORIZONTAL)},
        {"in.png",
         {"--compression", "packbits"},
         "packbits.tif",
         tiffEncoding(COMPRESSION_PACKBITS, 1)},
        {"in.png", {}, "plain.tif", tiffEncoding(COMPRESSION_NONE, 1)},
        // A TIFF input's own compression and predictor hold until an option replaces them.
        {"in.tif", {}, "kept.tif", tiffEncoding(COMPRESSION_LZW, PREDICTOR_HORIZONTAL)},
        {"in.tif",
         {"--compression", "deflate"},
         "tif-deflate.tif",
         tiffEncoding(TIFF_DEFLATE, PREDICTOR_HORIZONTAL)},
        {"in.tif",
         {"--compression", "packbits"},
         "tif-packbits.tif",
         tiffEncoding(COMPRESSION_PACKBITS, 1)},
        {"in.tif", {"--compression", "none"}, "tif-none.tif", tiffEncoding(COMPRESSION_NONE, 1)},
        {"in.tif",
         {"--format", "tiff"},
         "stdout-kept.tif",
         tiffEncoding(COMPRESSION_LZW, PREDICTOR_HORIZONTAL),
         true},
        {"in.png", {"--quality", "30"}, "q30.jpg", jpegEncoding(30)},
        {"in.png", {"--quality", "95"}, "q95.jpg", jpegEncoding(95)},
        {"in.png", {"--quality", "100"}, "q100.jpg", jpegEncoding(100)},
        {"in.png", {}, "plain.jpg", jpegEncoding(92)},
        {"in.jpg", {}, "kept.jpg", jpegEncoding(50)},
        {"in.jpg", {"--quality", "80"}, "jpg-q80.jpg", jpegEncoding(80)},
        {"in.jpg", {"--format", "jpeg"}, "stdout-kept.jpg", jpegEncoding(50), true},
        {"in.png", {"--png-level", "0"}, "level0.png", "PNG zlib stored"},
        {"in.png", {"--png-level", "1"}, "level1.png", "PNG zlib fastest"},
        {"in.png", {"--png-level", "4"}, "level4.png", "PNG zlib fast"},
        {"in.png", {"--png-level", "6"}, "level6.png", "PNG zlib default"},
        {"in.png", {"--png-level", "9"}, "level9.png", "PNG zlib maximum"},
        {"in.tif", {"--png-level", "9"}, "tif-level9.png", "PNG zlib maximum"},
        {"in.png", {}, "plain.png", "PNG zlib fastest"}, // run-length matches only
    };
    if (TIFFIsCODECConfigured(COMPRESSION_ZSTD)) {
        cases.push_back({"in.png",
                         {"--compression", "zstd"},
                         "zstd.tif",
                         tiffEncoding(COMPRESSION_ZSTD, PREDICTOR_HORIZONTAL)});
        cases.push_back({"in.tif",
                         {"--compression", "zstd"},
                         "tif-zstd.tif",
                         tiffEncoding(COMPRESSION_ZSTD, PREDICTOR_HORIZONTAL)});
    }
    Image first; // the first lossless output's pixels, which every other one must match
    std::string firstName;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " to " + c.output);
        std::vector<std::string> arguments = {"apply",    c.input,  c.toStdout ? "-" : c.output,
                                              "--quiet",  "--mode", "around",
                                              "--amount", "40"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ChildEnd end = runZedova(folder.path, arguments);
        ASSERT_EQ(end.status, 0);
        EXPECT_TRUE(end.errorLines.empty()) << end.errorLines.front();
        if (c.toStdout) {
            writeBytes(folder.file(c.output), end.output);
        }
        EXPECT_EQ(encodingSaid(folder.file(c.output)), c.says);
        if (formatFromExtension(c.input) == FileFormat::jpeg ||
            formatFromExtension(c.output) == FileFormat::jpeg) {
            continue;
        }
        Image back;
        std::vector<std::string> warnings;
        ASSERT_EQ(readImage(folder.file(c.output), back, warnings), "");
        if (!first.pixels) {
            first = std::move(back);
            firstName = c.output;
            continue;
        }
        ASSERT_EQ(back.byteCount(), first.byteCount());
        EXPECT_EQ(std::memcmp(back.pixels.get(), first.pixels.get(), first.byteCount()), 0)
            << "pixels differ from " << firstName;
    }
    const auto size = [&folder](const char* name) {
        return std::filesystem::file_size(folder.file(name));
    };
    // Stored is larger than any compressed level. Level 9 need not beat level 1 here: under
    // libpng's Z_FILTERED zlib drops short matches from level 4 up, and these stripes are full
    // of them.
    for (const char* compressed : {"level1.png", "level4.png", "level9.png", "plain.png"}) {
        EXPECT_GT(size("level0.png"), size(compressed)) << compressed;
    }
    EXPECT_GT(size("q95.jpg"), size("q30.jpg"));
}

} // namespace
} // namespace canvas
