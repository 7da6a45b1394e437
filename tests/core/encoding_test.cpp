// The file's own encoding kept from input to output of the same format, and chosen by options.
#include "core/image.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <jpeglib.h>
#include <tiffio.h>
#include <tuple>

#include "tests/core/hostile_files.h"
#include "tests/core/temp_folder.h"
#include "tests/core/test_pictures.h"
#include "tests/core/zedova_child.h"
#include "tests/support/failure_text.h"

namespace core {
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
    EXPECT_EQ(testing_support::failureText(readImage(path, image, warnings)), "") << path;
    image.encoding = encodingFor(formatFromExtension(to), image.encoding);
    EXPECT_EQ(testing_support::failureText(writeImage(to, image)), "") << to;
    Image back;
    EXPECT_EQ(testing_support::failureText(readImage(to, back, warnings)), "") << to;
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
        ASSERT_EQ(testing_support::failureText(writeImage(input, image)), "") << c.compression;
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
            ASSERT_EQ(testing_support::failureText(writeImage(input, image)), "");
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
    ASSERT_EQ(testing_support::failureText(writeImage(input, image)), "");
    Image back = passThrough(input, folder.file("out.png"));
    EXPECT_TRUE(back.encoding.pngInterlaced);
    EXPECT_EQ(std::memcmp(back.pixels.get(), image.pixels.get(), image.byteCount()), 0);

    image.encoding.pngInterlaced = false;
    image.encoding.pngLevel = 0;
    ASSERT_EQ(testing_support::failureText(writeImage(folder.file("stored.png"), image)), "");
    image.encoding.pngLevel = 9;
    ASSERT_EQ(testing_support::failureText(writeImage(folder.file("packed.png"), image)), "");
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
    ASSERT_EQ(testing_support::failureText(writeImage(folder.file("in.png"), source)), "");
    Image tiff = testPicture(ColourKind::rgb, false, 160, 120);
    tiff.encoding.format = FileFormat::tiff;
    tiff.encoding.tiffCompression = COMPRESSION_LZW;
    tiff.encoding.tiffPredictor = PREDICTOR_HORIZONTAL;
    ASSERT_EQ(testing_support::failureText(writeImage(folder.file("in.tif"), tiff)), "");
    Image jpeg = testPicture(ColourKind::rgb, false, 160, 120);
    jpeg.encoding.format = FileFormat::jpeg;
    jpeg.encoding.jpegQuality = 50;
    ASSERT_EQ(testing_support::failureText(writeImage(folder.file("in.jpg"), jpeg)), "");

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
        ASSERT_EQ(testing_support::failureText(readImage(folder.file(c.output), back, warnings)),
                  "");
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

// The decoded pixels of `path`, or nothing when it cannot be read.
Image decoded(const std::string& path) {
    Image image;
    std::vector<std::string> warnings;
    EXPECT_EQ(testing_support::failureText(readImage(path, image, warnings)), "") << path;
    return image;
}

bool samePixels(const Image& a, const Image& b) {
    return a.pixels && b.pixels && a.width == b.width && a.height == b.height &&
           a.planes == b.planes && a.bytesPerSample == b.bytesPerSample &&
           std::memcmp(a.pixels.get(), b.pixels.get(), a.byteCount()) == 0;
}

// `zedova apply IN OUT --quiet OPTIONS...` in `folder`, which must succeed.
void apply(const TempFolder& folder, const std::string& in, const std::string& out,
           const std::vector<std::string>& options) {
    std::vector<std::string> arguments = {"apply", in, out, "--quiet"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    const ChildEnd end = runZedova(folder.path, arguments);
    ASSERT_EQ(end.status, 0) << in << " to " << out;
    EXPECT_TRUE(end.errorLines.empty()) << end.errorLines.front();
}

const std::vector<std::string> UNMOVED = {"--amount", "0"};
const std::vector<std::string> NEAREST = {"--mode",   "around", "--amount",        "40",
                                          "--ridges", "3",      "--interpolation", "nearest"};
const std::vector<std::string> BLENDED = {"--mode", "around", "--amount", "40", "--ridges", "3"};

// What a TIFF's tags say of its layout.
struct TiffLayout {
    uint16_t bits = 0, samples = 0, photometric = 0, compression = 0;
    uint32_t rowsPerStrip = 0, tileWidth = 0, tileHeight = 0, height = 0;
};

TiffLayout tiffLayout(const std::string& path) {
    TiffLayout layout;
    // "c": as stored, without libtiff splitting one uncompressed strip into pieces for reading.
    TIFF* tiff = TIFFOpen(path.c_str(), "rc");
    EXPECT_NE(tiff, nullptr) << path;
    if (!tiff) {
        return layout;
    }
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &layout.compression);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height);
    TIFFGetField(tiff, TIFFTAG_ROWSPERSTRIP, &layout.rowsPerStrip);
    TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &layout.tileWidth);
    TIFFGetField(tiff, TIFFTAG_TILELENGTH, &layout.tileHeight);
    TIFFClose(tiff);
    return layout;
}

// 8-bit grey whose samples are levels of `bits` bits: bars, blocks and a ramp of the levels.
Image greyLevels(int bits, int32_t width, int32_t height) {
    Image image;
    allocateImage(image, width, height, ColourKind::grey, false);
    const unsigned levels = 1u << bits, step = 255u / (levels - 1);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            image.pixels[size_t(y) * image.stride() + size_t(x)] =
                uint8_t(((unsigned(x) / 3 + unsigned(y) / 5 * 7) % levels) * step);
        }
    }
    return image;
}

// Bilevel and 2- or 4-bit grey read as grey; the output goes back at the input's depth, with its
// compression and its sense of white, where every sample is still one of its levels (no move, or
// nearest sampling), and as 8-bit grey where sampling blended them (the fax codings, which hold
// bilevel pixels alone, give way to Deflate). A PNG of few bits does the same, and a TIFF's depth
// goes into a PNG.
TEST(Encoding, GreyOfFewBitsStaysGreyAtItsDepthWhereItFits) {
    TempFolder folder;
    ASSERT_EQ(writeBilevelTiff(folder.file("fax.tif"), 97, 61), ""); // libtiff's own, group 4
    struct Made {
        const char* name;
        int bits;
        uint16_t compression;
        bool minIsWhite;
    };
    for (const Made& m : {Made{"g3.tif", 1, COMPRESSION_CCITTFAX3, false},
                          Made{"plain1.tif", 1, COMPRESSION_NONE, false},
                          Made{"lzw2.tif", 2, COMPRESSION_LZW, false},
                          Made{"white4.tif", 4, TIFF_DEFLATE, true}, Made{"one.png", 1, 0, false},
                          Made{"two.png", 2, 0, false}, Made{"four.png", 4, 0, false}}) {
        Image image = greyLevels(m.bits, 97, 61);
        image.encoding.format = formatFromExtension(m.name);
        image.encoding.packedBits = int16_t(m.bits);
        image.encoding.tiffCompression = m.compression;
        image.encoding.tiffMinIsWhite = m.minIsWhite;
        ASSERT_EQ(testing_support::failureText(writeImage(folder.file(m.name), image)), "")
            << m.name;
        EXPECT_TRUE(samePixels(decoded(folder.file(m.name)), image)) << m.name;
    }
    for (const char* name : {"fax.tif", "g3.tif", "plain1.tif", "lzw2.tif", "white4.tif", "one.png",
                             "two.png", "four.png"}) {
        SCOPED_TRACE(name);
        const std::string in = folder.file(name);
        const Image source = decoded(in);
        EXPECT_EQ(source.colour, ColourKind::grey);
        EXPECT_EQ(source.bytesPerSample, 1);
        const int bits = source.encoding.packedBits;
        ASSERT_GT(bits, 0);
        const bool tiff = formatFromExtension(name) == FileFormat::tiff;
        for (const auto& [suffix, options, kept] :
             {std::tuple{"-unmoved", UNMOVED, true}, std::tuple{"-nearest", NEAREST, true},
              std::tuple{"-blended", BLENDED, false}}) {
            SCOPED_TRACE(suffix);
            const std::string out =
                folder.file(std::string(name) + suffix + (tiff ? ".tif" : ".png"));
            apply(folder, in, out, options);
            const Image result = decoded(out);
            EXPECT_EQ(result.colour, ColourKind::grey);
            EXPECT_EQ(result.encoding.packedBits, kept ? bits : 0);
            if (options == UNMOVED) {
                EXPECT_TRUE(samePixels(result, source));
            }
            if (tiff) {
                const TiffLayout input = tiffLayout(in), output = tiffLayout(out);
                EXPECT_EQ(output.samples, 1);
                EXPECT_EQ(output.bits, kept ? input.bits : 8);
                const bool fax = input.compression == COMPRESSION_CCITTFAX3 ||
                                 input.compression == COMPRESSION_CCITTFAX4;
                EXPECT_EQ(output.compression, kept || !fax ? input.compression : TIFF_DEFLATE);
                EXPECT_EQ(output.photometric, kept ? input.photometric : PHOTOMETRIC_MINISBLACK);
            }
        }
    }
    // Across formats: a bilevel TIFF's depth goes into a PNG.
    apply(folder, folder.file("fax.tif"), folder.file("fax.png"), UNMOVED);
    const std::string png = bytesOf(folder.file("fax.png"));
    ASSERT_GT(png.size(), 26u);
    EXPECT_EQ(int(png[24]), 1) << "IHDR bit depth";
    EXPECT_EQ(int(png[25]), 0) << "IHDR colour type (grey)";
    EXPECT_TRUE(samePixels(decoded(folder.file("fax.png")), decoded(folder.file("fax.tif"))));
}

// The chunks of a PNG of type `type`, their data by type.
std::string pngChunk(const std::string& bytes, const char* type) {
    const auto word = [&bytes](size_t at) {
        return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
               uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
    };
    for (size_t at = 8; at + 11 < bytes.size(); at += 12 + word(at)) {
        if (bytes.compare(at + 4, 4, type) == 0) {
            return bytes.substr(at + 8, word(at));
        }
    }
    return "";
}

// A palette PNG stays indexed, with its own palette, transparency and depth, where every output
// pixel is one of its entries (no move, nearest sampling); sampling that blends entries gives
// colours the palette lacks, and the output is RGB (RGBA with transparency) instead.
TEST(Encoding, PalettePngsStayIndexedWhereEveryPixelIsAnEntry) {
    TempFolder folder;
    struct Case {
        const char* name;
        size_t entries;
        int bits;
        size_t transparent; // entries with an alpha of their own
        bool interlaced;
    };
    for (const Case& c : {Case{"four.png", 4, 2, 0, false}, Case{"sixteen.png", 16, 4, 5, true},
                          Case{"many.png", 200, 8, 0, false}}) {
        SCOPED_TRACE(c.name);
        Image image;
        allocateImage(image, 53, 41, ColourKind::rgb, c.transparent > 0);
        image.encoding.format = FileFormat::png;
        image.encoding.packedBits = int16_t(c.bits < 8 ? c.bits : 0);
        image.encoding.pngInterlaced = c.interlaced;
        for (size_t i = 0; i < c.entries; ++i) {
            image.encoding.pngPalette.insert(
                image.encoding.pngPalette.end(),
                {uint8_t(i * 97 % 256), uint8_t(255 - i * 31 % 256), uint8_t(i * 13 % 256)});
        }
        for (size_t i = 0; i < c.transparent; ++i) {
            image.encoding.pngPaletteAlpha.push_back(uint8_t(i * 50));
        }
        for (int32_t y = 0; y < image.height; ++y) {
            for (int32_t x = 0; x < image.width; ++x) {
                const size_t entry = size_t(x / 2 + y * 3) % c.entries;
                uint8_t* pixel =
                    &image.pixels[size_t(y) * image.stride() + size_t(x) * image.planes];
                std::memcpy(pixel, &image.encoding.pngPalette[3 * entry], 3);
                if (image.hasAlpha) {
                    pixel[3] = entry < c.transparent ? image.encoding.pngPaletteAlpha[entry] : 255;
                }
            }
        }
        const std::string in = folder.file(c.name);
        ASSERT_EQ(testing_support::failureText(writeImage(in, image)), "");
        const std::string written = bytesOf(in);
        ASSERT_EQ(int(written[25]), 3) << "the input is indexed";
        ASSERT_EQ(int(written[24]), c.bits);
        const Image source = decoded(in);
        ASSERT_TRUE(samePixels(source, image)) << "libpng's decoding of the input";
        EXPECT_EQ(source.encoding.pngPalette, image.encoding.pngPalette);
        for (const auto& [suffix, options, kept] :
             {std::tuple{"-unmoved.png", UNMOVED, true}, std::tuple{"-nearest.png", NEAREST, true},
              std::tuple{"-blended.png", BLENDED, false}}) {
            SCOPED_TRACE(suffix);
            const std::string out = folder.file(std::string(c.name) + suffix);
            apply(folder, in, out, options);
            const std::string bytes = bytesOf(out);
            ASSERT_GT(bytes.size(), 26u);
            EXPECT_EQ(int(bytes[25]), kept ? 3 : image.hasAlpha ? 6 : 2) << "colour type";
            EXPECT_EQ(int(bytes[24]), kept ? c.bits : 8) << "bit depth";
            EXPECT_EQ(int(bytes[28]), c.interlaced ? 1 : 0) << "interlace";
            if (kept) {
                EXPECT_EQ(pngChunk(bytes, "PLTE"), pngChunk(written, "PLTE"));
                EXPECT_EQ(pngChunk(bytes, "tRNS"), pngChunk(written, "tRNS"));
            }
            if (options == UNMOVED) {
                EXPECT_TRUE(samePixels(decoded(out), source));
            }
        }
    }
}

// A tiled TIFF comes out tiled with its tiles' size (planes apart or together, compressed or
// not) and the pixels a striped copy of it gives; strips never hold more rows than the image.
TEST(Encoding, TiledTiffsStayTiledAndStripsFitTheImage) {
    TempFolder folder;
    ASSERT_EQ(writeTiledTiff(folder.file("tiles16.tif"), 40, 30), ""); // libtiff's own
    Image picture = testPicture(ColourKind::rgb, true, 75, 50);
    picture.encoding.format = FileFormat::tiff;
    ASSERT_EQ(testing_support::failureText(writeImage(folder.file("striped.tif"), picture)), "");
    picture.encoding.tiffTileWidth = 32;
    picture.encoding.tiffTileHeight = 48;
    picture.encoding.tiffSeparatePlanes = true;
    picture.encoding.tiffCompression = COMPRESSION_LZW;
    picture.encoding.tiffPredictor = PREDICTOR_HORIZONTAL;
    ASSERT_EQ(testing_support::failureText(writeImage(folder.file("apart.tif"), picture)), "");
    EXPECT_TRUE(samePixels(decoded(folder.file("apart.tif")), picture));
    Image copy = testPicture(ColourKind::rgb, false, 40, 30);
    copy.encoding.format = FileFormat::tiff;
    ASSERT_EQ(testing_support::failureText(writeImage(folder.file("tiles16-striped.tif"), copy)),
              "");

    struct Case {
        const char* in;
        const char* reference; // the same pixels in strips
        uint32_t tileWidth, tileHeight;
    };
    for (const Case& c : {Case{"tiles16.tif", "tiles16-striped.tif", 16, 16},
                          Case{"apart.tif", "striped.tif", 32, 48}}) {
        SCOPED_TRACE(c.in);
        const std::string out = folder.file(std::string("out-") + c.in);
        const std::string reference = folder.file(std::string("out-") + c.reference);
        apply(folder, folder.file(c.in), out, BLENDED);
        apply(folder, folder.file(c.reference), reference, BLENDED);
        const TiffLayout layout = tiffLayout(out), input = tiffLayout(folder.file(c.in));
        EXPECT_EQ(layout.tileWidth, c.tileWidth);
        EXPECT_EQ(layout.tileHeight, c.tileHeight);
        EXPECT_EQ(layout.compression, input.compression);
        EXPECT_TRUE(samePixels(decoded(out), decoded(reference)));
        EXPECT_EQ(decoded(out).encoding.tiffSeparatePlanes,
                  decoded(folder.file(c.in)).encoding.tiffSeparatePlanes);
        // The striped reference: one strip of the image's rows.
        EXPECT_EQ(tiffLayout(reference).tileWidth, 0u);
        EXPECT_EQ(tiffLayout(reference).rowsPerStrip, tiffLayout(reference).height);
    }
    // JPEG strips are whole blocks of 16 rows, unless one strip holds the image.
    for (const int32_t height : {8, 30, 1000}) {
        Image image = testPicture(ColourKind::rgb, false, 1100, height);
        image.encoding.format = FileFormat::tiff;
        image.encoding.tiffCompression = COMPRESSION_JPEG;
        const std::string path = folder.file("jpeg" + std::to_string(height) + ".tif");
        ASSERT_EQ(testing_support::failureText(writeImage(path, image)), "");
        const TiffLayout layout = tiffLayout(path);
        EXPECT_LE(layout.rowsPerStrip, uint32_t(height));
        EXPECT_TRUE(layout.rowsPerStrip == uint32_t(height) || layout.rowsPerStrip % 16 == 0)
            << layout.rowsPerStrip << " rows a strip of " << height;
        EXPECT_EQ(decoded(path).height, height);
    }
}

// Whether a JPEG's frame is progressive (SOF2) rather than baseline or extended (SOF0, SOF1).
bool progressiveFrame(const std::string& path) {
    const std::string bytes = bytesOf(path);
    for (size_t at = 2; at + 3 < bytes.size();) {
        const uint8_t marker = uint8_t(bytes[at + 1]);
        if (marker == 0xC2) {
            return true;
        }
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xDA) {
            return false;
        }
        at += 2 + (size_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]));
    }
    return false;
}

TEST(Encoding, ProgressiveJpegsStayProgressive) {
    TempFolder folder;
    ASSERT_EQ(writeProgressiveJpeg(folder.file("scans.jpg"), 64, 48), ""); // libjpeg's own
    ASSERT_EQ(writeTestPicture(folder.file("baseline.jpg"), ColourKind::rgb, false, 64, 48), "");
    ASSERT_TRUE(progressiveFrame(folder.file("scans.jpg")));
    ASSERT_FALSE(progressiveFrame(folder.file("baseline.jpg")));
    apply(folder, "scans.jpg", "scans-out.jpg", BLENDED);
    apply(folder, "baseline.jpg", "baseline-out.jpg", BLENDED);
    EXPECT_TRUE(progressiveFrame(folder.file("scans-out.jpg")));
    EXPECT_FALSE(progressiveFrame(folder.file("baseline-out.jpg")));
    EXPECT_EQ(decoded(folder.file("scans-out.jpg")).width, 64);
}

} // namespace
} // namespace core
