// Baseline JPEG in bands: the writer's bands joined into one stream decode as the image written in
// one piece does, and a file with restart markers decodes in bands as it does in one piece.
#include "core/jpeg_bands.h"

#include "core/band_writer.h"
#include "tests/core/temp_folder.h"
#include "tests/core/test_pictures.h"
#include "tests/support/failure_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace core {
namespace {

// The range is read through raw stream buffer iterators, which skip no whitespace and so keep the
// bytes exact. A file that can't be opened gives an empty vector, not an error.
std::vector<uint8_t> contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
// closed before the caller hands its path to the reader.
void save(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// `manager` has to stay the first member: libjpeg keeps a pointer to it in `info.err`, and
// failed() casts that pointer back to the whole Failure to reach `jump`.
struct Failure {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// libjpeg requires that error_exit does not return. The jump lands in the setjmp() of whichever
// function is driving libjpeg, which then returns false.
void failed(j_common_ptr info) {
    longjmp(reinterpret_cast<Failure*>(info->err)->jump, 1);
}

// A negative level is a warning about corrupt data that libjpeg carries on from; counting it lets
// a test tell a flawless decode from a patched-up one. Trace messages, level 0 and up, are
// dropped, and nothing is printed.
void quiet(j_common_ptr info, int level) {
    if (level < 0) {
        ++info->err->num_warnings;
    }
}

// libjpeg's own decoding of a whole stream in one piece, as it comes out (CMYK as stored).
struct Decoded {
    bool ok = false;
    long warnings = 0;
    // In MCUs, from the stream's DRI segment; 0 when the stream defines no restart interval.
    unsigned restartInterval = 0;
    int components = 0;
    std::vector<uint8_t> pixels;
};

// Kept apart from decode() so that everything needed after an error, `info`, `failure` and `out`,
// lives in the caller's frame. The longjmp() then skips no destructor here, and decode() can still
// read the warnings and release the decoder.
bool decodeInto(jpeg_decompress_struct& info, Failure& failure, const std::vector<uint8_t>& bytes,
                Decoded& out) {
    if (setjmp(failure.jump)) {
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    out.restartInterval = info.restart_interval;
    jpeg_start_decompress(&info);
    out.components = info.output_components;
    const size_t stride = size_t(info.output_width) * size_t(info.output_components);
    // Sized only after jpeg_start_decompress(), which settles the output dimensions the stride and
    // height are taken from.
    out.pixels.resize(stride * info.output_height);
    // jpeg_read_scanlines() advances output_scanline itself, so the row pointer is worked out
    // afresh from it on each turn.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.pixels.data() + stride * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    // Reads on to the end of the image, so trouble after the last row still counts among the
    // warnings or fails the decode.
    jpeg_finish_decompress(&info);
    return true;
}

Decoded decode(const std::vector<uint8_t>& bytes) {
    Decoded out;
    jpeg_decompress_struct info{};
    Failure failure{};
    // jpeg_std_error() fills in every handler, so the two replacements have to be set after it.
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = failed;
    failure.manager.emit_message = quiet;
    out.ok = decodeInto(info, failure, bytes, out);
    out.warnings = failure.manager.num_warnings;
    // Runs after success and failure alike, because decodeInto() leaves the decoder's memory to
    // its caller.
    jpeg_destroy_decompress(&info);
    return out;
}

// A picture with detail in every 8 x 8 block, so that a wrong block or a shifted band shows.
Image busyPicture(ColourKind colour, int32_t width, int32_t height, int16_t bytesPerSample = 1) {
    Image image;
    allocateImage(image, width, height, colour, false, bytesPerSample);
    // A fixed seed, so the same arguments give the same picture on each run and two encodings of
    // it can be compared.
    uint32_t state = 12345;
    const size_t samples = size_t(width) * size_t(height) * size_t(image.planes);
    for (size_t k = 0; k < samples; ++k) {
        state = state * 1103515245 + 12345;
        // `k` counts interleaved samples with no gap between rows: with 3 planes, width 100 and k
        // = 1531, the pixel is 510, so x = 10, y = 5 and the plane is 1.
        const size_t pixel = k / size_t(image.planes);
        const int32_t x = int32_t(pixel % size_t(width)), y = int32_t(pixel / size_t(width));
        // A ramp of 0 to 199 plus noise of 0 to 31 from the generator's top five bits: 230 at
        // most, so it fits a byte without wrapping. For x = 10, y = 5, plane 1 the ramp is 30 + 10
        // + 50 = 90, and the sample lies between 90 and 121.
        const uint32_t value =
            uint32_t(x * 3 + y * 2 + int32_t(k % size_t(image.planes)) * 50) % 200 + (state >> 27);
        if (bytesPerSample == 2) {
            // Multiplying by 257 spreads 8 bits over 16, and the added byte makes the low half
            // vary on its own. The largest value, 230 * 257 + 255 = 59365, still fits 16 bits.
            const uint16_t wide = uint16_t(value * 257 + (state >> 24 & 0xFF));
            std::memcpy(image.pixels.get() + 2 * k, &wide, 2);
        } else {
            image.pixels[k] = uint8_t(value);
        }
    }
    return image;
}

// Each picture is written whole, in bands on four threads and in bands on one. The heights pick
// out the edges: 517 rows at 4:2:0 make four bands of 128 and a last one of 5 rows, 129 leave a
// single row for the second band, 512 fill four bands exactly, and 128 fit in one.
TEST(JpegBands, JoinedBandsDecodeAsTheImageInOnePiece) {
    struct Case {
        const char* name;
        ColourKind colour;
        int32_t width, height;
        // Luma sampling factors against chroma's 1 x 1: 2, 2 is 4:2:0; 2, 1 is 4:2:2; 1, 2 is
        // 4:4:0. The vertical one decides how many pixel rows an MCU row covers, 8 or 16, and with
        // it the height of a band.
        int lumaWidth, lumaHeight;
        int16_t bytesPerSample;
        int quality;
        bool bands; // more than one band, so restart markers
    };
    // Bands are 8 MCU rows: 128 rows at 4:2:0, 64 at 4:4:4 and for grey and CMYK.
    const std::vector<Case> cases = {
        {"4:2:0", ColourKind::rgb, 333, 517, 2, 2, 1, 90, true},
        {"4:2:0, one MCU row past a band", ColourKind::rgb, 250, 129, 2, 2, 1, 75, true},
        {"4:2:0, bands exactly", ColourKind::rgb, 96, 512, 2, 2, 1, 92, true},
        {"4:2:2", ColourKind::rgb, 201, 170, 2, 1, 1, 85, true},
        {"4:4:4", ColourKind::rgb, 250, 301, 1, 1, 1, 95, true},
        {"4:4:0", ColourKind::rgb, 77, 333, 1, 2, 1, 60, true},
        {"grey", ColourKind::grey, 97, 203, 2, 2, 1, 80, true},
        {"CMYK", ColourKind::cmyk, 130, 150, 2, 2, 1, 90, true},
        {"16-bit RGB", ColourKind::rgb, 120, 300, 2, 2, 2, 90, true},
        {"one band", ColourKind::rgb, 50, 128, 2, 2, 1, 90, false},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        Image image = busyPicture(c.colour, c.width, c.height, c.bytesPerSample);
        image.encoding.format = FileFormat::jpeg;
        image.encoding.jpegQuality = c.quality;
        image.encoding.jpegLumaWidth = c.lumaWidth;
        image.encoding.jpegLumaHeight = c.lumaHeight;
        ASSERT_EQ(
            testing_support::failureText(writeJpegInOnePiece(folder.file("whole.jpg"), image)), "")
            << c.name;
        ASSERT_EQ(testing_support::failureText(writeImage(folder.file("bands.jpg"), image, 4)), "")
            << c.name;
        ASSERT_EQ(testing_support::failureText(writeImage(folder.file("one-thread.jpg"), image, 1)),
                  "")
            << c.name;

        const std::vector<uint8_t> bands = contents(folder.file("bands.jpg"));
        const std::vector<uint8_t> whole = contents(folder.file("whole.jpg"));
        // The threads change nothing in the file.
        EXPECT_EQ(bands, contents(folder.file("one-thread.jpg"))) << c.name;
        const Decoded fromBands = decode(bands);
        const Decoded fromWhole = decode(whole);
        ASSERT_TRUE(fromBands.ok && fromWhole.ok) << c.name;
        // libjpeg meets a misplaced restart marker with a warning and resynchronises, so a bad
        // join could pass as merely `ok`; the count must be zero as well.
        EXPECT_EQ(fromBands.warnings, 0) << c.name;
        EXPECT_EQ(fromBands.restartInterval > 0, c.bands) << c.name;
        EXPECT_EQ(fromWhole.restartInterval, 0u) << c.name;
        // No bytesPerSample in the product: the decoded stream has one byte a sample, also when
        // the picture written had 16 bits.
        EXPECT_EQ(fromBands.pixels.size(),
                  size_t(c.width) * size_t(c.height) * size_t(image.planes))
            << c.name;
        EXPECT_TRUE(fromBands.pixels == fromWhole.pixels) << c.name;
        // With several bands the restart markers make the files differ, so just the pixels can be
        // compared. A single band needs no markers and has to match byte for byte.
        if (!c.bands) {
            EXPECT_EQ(bands, whole) << c.name;
        }
    }
}

TEST(JpegBands, AnImageTallerThanAFrameHoldsIsRefusedAsInOnePiece) {
    // Bands each of a height libjpeg takes must not make a frame whose height field wraps.
    TempFolder folder;
    // One row more than libjpeg accepts; a width of one grey pixel keeps so tall a picture small.
    Image tall = busyPicture(ColourKind::grey, 1, JPEG_MAX_DIMENSION + 1);
    const std::string inOnePiece =
        testing_support::failureText(writeJpegInOnePiece(folder.file("whole.jpg"), tall));
    // Without this check, two writes that both succeeded would agree on "" and pass the comparison
    // below.
    EXPECT_NE(inOnePiece, "");
    EXPECT_EQ(testing_support::failureText(writeImage(folder.file("bands.jpg"), tall, 4)),
              inOnePiece);
    EXPECT_FALSE(std::filesystem::exists(folder.file("bands.jpg")));
}

TEST(JpegBands, TheRunsRowsAreEncodedAsTheyAreFinished) {
    // Through the band writer, on several threads, rows finished a few at a time: the file a
    // whole write makes; and a run that fails halfway writes nothing.
    TempFolder folder;
    Image picture = busyPicture(ColourKind::rgb, 300, 1000);
    picture.encoding.format = FileFormat::jpeg;
    ASSERT_EQ(testing_support::failureText(writeImage(folder.file("whole.jpg"), picture, 1)), "");
    // The order matters: the successful run comes first, so whole.jpg and run.jpg are the two
    // files the failing run expects to find in the folder.
    for (bool fails : {false, true}) {
        Image image;
        allocateImage(image, picture.width, picture.height, picture.colour, false);
        image.encoding = picture.encoding;
        const std::string path = folder.file(fails ? "failed.jpg" : "run.jpg");
        {
            // The inner scope destroys the writer before the folder is looked at. In the failing
            // run finish() is not called, so by then the destructor has had its turn. `image` is
            // declared outside and outlives the writer.
            BandWriter writer;
            // Started while the image has no picture in it yet: the pixels arrive below, and the
            // writer is told just how many rows are ready.
            ASSERT_EQ(testing_support::failureText(writer.start(path, FileFormat::jpeg, image, 6)),
                      "");
            for (int32_t done = 0; done < image.height;) {
                // 37 is no multiple of 8 or 16, so most steps end inside an MCU row. Of 1000 rows,
                // 27 steps cover 999 and the last step brings a single row.
                const int32_t next = std::min(image.height, done + 37);
                // The copy has to come before finish(next), which declares the rows up to `next`
                // ready for encoding by other threads.
                std::copy_n(picture.pixels.get() + size_t(done) * picture.stride(),
                            size_t(next - done) * picture.stride(),
                            image.pixels.get() + size_t(done) * image.stride());
                // Reached when `next` is 518, the fourteenth step: 481 rows have been announced by
                // then, and the 37 just copied are not.
                if (fails && next > image.height / 2) {
                    writer.rows().fail();
                    break;
                }
                writer.rows().finish(next);
                done = next;
            }
            if (!fails) {
                ASSERT_EQ(testing_support::failureText(writer.finish()), "");
            }
        }
        if (fails) {
            // No temporary file left either: the folder holds the two files written before.
            EXPECT_FALSE(std::filesystem::exists(path));
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path),
                                    std::filesystem::directory_iterator()),
                      2);
        } else {
            EXPECT_EQ(contents(path), contents(folder.file("whole.jpg")));
        }
    }
}

// A stream libjpeg makes of `image` with a restart interval of `interval` MCUs, or of `rows` MCU
// rows (restart_in_rows) when `interval` is 0.
bool compressInto(jpeg_compress_struct& info, Failure& failure, const Image& image, int lumaWidth,
                  int lumaHeight, unsigned interval, int rows, unsigned char** bytes,
                  unsigned long* size) {
    // An error in any call below comes back here. The output pointer and size belong to
    // compress(), so this function has nothing of its own to release.
    if (setjmp(failure.jump)) {
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, bytes, size);
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = image.planes;
    info.in_color_space = image.colour == ColourKind::grey   ? JCS_GRAYSCALE
                          : image.colour == ColourKind::cmyk ? JCS_CMYK
                                                             : JCS_RGB;
    // Needs in_color_space set beforehand, and resets the sampling factors, so the factors asked
    // for are put in afterwards. Grey and CMYK keep libjpeg's default of 1 x 1 for each component.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 88, TRUE);
    if (image.colour == ColourKind::rgb) {
        info.comp_info[0].h_samp_factor = lumaWidth;
        info.comp_info[0].v_samp_factor = lumaHeight;
    }
    info.restart_interval = interval;
    // A positive restart_in_rows overrides restart_interval when compression starts, so it must be
    // 0 for an interval given in MCUs. Otherwise libjpeg multiplies it by the MCUs in a row: 301
    // pixels at 4:2:0 are 19 MCUs, so 3 rows give an interval of 57.
    info.restart_in_rows = interval ? 0 : rows;
    jpeg_start_compress(&info, TRUE);
    for (int32_t y = 0; y < image.height; ++y) {
        // The rows go in as 8-bit samples, so `image` must have one byte a sample, busyPicture()'s
        // default.
        JSAMPROW row = image.pixels.get() + size_t(y) * image.stride();
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

std::vector<uint8_t> compress(const Image& image, int lumaWidth, int lumaHeight, unsigned interval,
                              int rows) {
    // A null buffer of size 0 makes jpeg_mem_dest() allocate the output itself.
    // jpeg_destroy_compress() does not free that buffer, hence the std::free() after the copy.
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_compress_struct info{};
    Failure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = failed;
    const bool done =
        compressInto(info, failure, image, lumaWidth, lumaHeight, interval, rows, &bytes, &size);
    jpeg_destroy_compress(&info);
    std::vector<uint8_t> stream;
    // jpeg_finish_compress() is what settles the final address and size, so they are used after
    // success alone. An empty vector tells the caller that compression failed.
    if (done) {
        stream.assign(bytes, bytes + size);
    }
    std::free(bytes);
    return stream;
}

// decodeRestartBands() of `bytes` into an image of its size: whether it took the file, and the
// pixels.
bool headerInto(jpeg_decompress_struct& info, Failure& failure, const std::vector<uint8_t>& bytes) {
    if (setjmp(failure.jump)) {
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    return true;
}

// False covers two outcomes, a header that can't be read and a file decodeRestartBands() doesn't
// take. In the second, `image` has already been allocated.
bool decodeInBands(const std::vector<uint8_t>& bytes, ColourKind colour, int threads,
                   Image& image) {
    jpeg_decompress_struct info{};
    Failure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = failed;
    bool taken = false;
    if (headerInto(info, failure, bytes)) {
        // Set after the header is read, since jpeg_read_header() puts its own default here, and
        // before any decoding, which depends on it.
        info.out_color_space = colour == ColourKind::grey   ? JCS_GRAYSCALE
                               : colour == ColourKind::cmyk ? JCS_CMYK
                                                            : JCS_RGB;
        allocateImage(image, int32_t(info.image_width), int32_t(info.image_height), colour, false);
        taken = decodeRestartBands(bytes, info, image, threads);
    }
    jpeg_destroy_decompress(&info);
    return taken;
}

TEST(JpegBands, RestartIntervalsDecodeInBandsAsInOnePiece) {
    struct Case {
        const char* name;
        ColourKind colour;
        int32_t width, height;
        int lumaWidth, lumaHeight;
        unsigned interval; // MCUs, or 0 for `rows` MCU rows
        int rows;
        // 301 pixels at 4:2:0 are 19 MCUs a row, so intervals of 7 begin at MCUs 7 and 14 of the
        // first row and 2 of the second, not at row starts. The 201 rows at 4:4:4 are 26 MCU rows,
        // so an interval of 30 covers the whole picture and leaves nowhere to split.
        bool inBands; // whether the intervals let the file be decoded in bands
    };
    const std::vector<Case> cases = {
        // 4:2:0 upsamples chroma from the rows above and below: bands overlap.
        {"4:2:0, an interval a row", ColourKind::rgb, 301, 517, 2, 2, 0, 1, true},
        {"4:2:0, intervals of 3 rows", ColourKind::rgb, 301, 517, 2, 2, 0, 3, true},
        {"4:4:0, an interval a row", ColourKind::rgb, 150, 401, 1, 2, 0, 1, true},
        {"4:2:2, intervals of 2 rows", ColourKind::rgb, 222, 333, 2, 1, 0, 2, true},
        {"4:4:4, an interval a row", ColourKind::rgb, 250, 201, 1, 1, 0, 1, true},
        {"grey, intervals of 2 rows", ColourKind::grey, 199, 250, 1, 1, 0, 2, true},
        {"CMYK, an interval a row", ColourKind::cmyk, 120, 180, 1, 1, 0, 1, true},
        // Intervals that begin within an MCU row, and intervals too long for two bands.
        {"4:2:0, intervals of 7 MCUs", ColourKind::rgb, 301, 517, 2, 2, 7, 0, false},
        {"4:4:4, one interval", ColourKind::rgb, 250, 201, 1, 1, 0, 30, false},
    };
    for (const Case& c : cases) {
        const Image picture = busyPicture(c.colour, c.width, c.height);
        const std::vector<uint8_t> bytes =
            compress(picture, c.lumaWidth, c.lumaHeight, c.interval, c.rows);
        ASSERT_FALSE(bytes.empty()) << c.name;
        const Decoded whole = decode(bytes);
        ASSERT_TRUE(whole.ok) << c.name;
        // The one-piece decode is the yardstick for the bands, so it must not itself be the result
        // of a recovery.
        ASSERT_EQ(whole.warnings, 0) << c.name;
        for (int threads : {2, 3, 8}) {
            // A new image for each thread count, so pixels left by an earlier decode can't satisfy
            // the comparison.
            Image image;
            ASSERT_EQ(decodeInBands(bytes, c.colour, threads, image), c.inBands)
                << c.name << ", " << threads << " threads";
            if (c.inBands) {
                // Both ends are given, so a difference in length fails too.
                EXPECT_TRUE(std::equal(whole.pixels.begin(), whole.pixels.end(), image.pixels.get(),
                                       image.pixels.get() + image.byteCount()))
                    << c.name << ", " << threads << " threads";
            }
        }
    }
}

TEST(JpegBands, TheReaderTakesItsOwnOutputInBands) {
    // The writer's own bands (an interval an MCU row) read on several threads as on one, through
    // the reader, large enough for it to take the bands; CMYK is stored inverted.
    TempFolder folder;
    ImageLimits limits = processImageLimits().value();
    for (ColourKind colour : {ColourKind::rgb, ColourKind::grey, ColourKind::cmyk}) {
        // The grey picture is three times as tall to make up for its single plane: 1501 x 3001 is
        // about 4.5 million samples, as is 1501 x 1001 x 3.
        Image picture = busyPicture(colour, 1501, colour == ColourKind::grey ? 3001 : 1001);
        picture.encoding.format = FileFormat::jpeg;
        const std::string path = folder.file("in.jpg");
        ASSERT_EQ(testing_support::failureText(writeImage(path, picture, 4)), "");
        Image one, bands;
        std::vector<std::string> warnings;
        limits.threads = 1;
        ASSERT_EQ(testing_support::failureText(readImage(path, one, warnings, limits)), "");
        limits.threads = 5;
        ASSERT_EQ(testing_support::failureText(readImage(path, bands, warnings, limits)), "");
        // Has to stop the test on a mismatch: the comparison that follows is given no end for
        // `bands` and would read beyond a smaller image.
        ASSERT_EQ(bands.byteCount(), one.byteCount());
        EXPECT_TRUE(
            std::equal(one.pixels.get(), one.pixels.get() + one.byteCount(), bands.pixels.get()));
        // And the bands were taken: the header read into a decoder takes them.
        Image direct;
        EXPECT_TRUE(decodeInBands(contents(path), colour, 5, direct));
        EXPECT_TRUE(warnings.empty());
    }
}

TEST(JpegBands, DamagedRestartFilesAreRefusedAsInOnePiece) {
    // Damage the band decoder meets (a band fails) or the marker scan meets (the file is read in
    // one piece): either way the reader gives the error one piece gives, and no image.
    TempFolder folder;
    ImageLimits limits = processImageLimits().value();
    const Image picture = busyPicture(ColourKind::rgb, 1500, 1000);
    const std::vector<uint8_t> good = compress(picture, 2, 2, 0, 1);
    JpegStreamParts parts;
    ASSERT_TRUE(findStreamParts(good.data(), good.size(), parts));
    std::vector<size_t> markers;
    ASSERT_TRUE(findRestartMarkers(good.data(), good.size(), parts, markers));
    // 1000 rows are 63 MCU rows of 16, the last one partial. Markers stand between intervals and
    // not after the last, which makes 62.
    ASSERT_EQ(markers.size(), size_t((1000 + 15) / 16 - 1));
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        // Whether the scan still finds as many markers as in the undamaged file. If so, the damage
        // is left for the decoding of a band to meet; if not, the scan has already met it.
        bool markersFound;
    };
    // The position of the marker's 0xFF; its code is the next byte. This is markers[31], so its
    // number is 31 % 8 = 7 and its code 0xD7. Adding 3 modulo 8 makes that 0xD2, as 0xD0 is itself
    // a multiple of 8.
    const size_t middle = markers[markers.size() / 2];
    const std::vector<Case> cases = {
        // The interval then ends before its last MCUs: libjpeg meets the marker too early.
        {"bytes cut out of a middle band's interval",
         [&](std::vector<uint8_t>& b) {
             // Well past the two marker bytes, inside the entropy-coded data. The 300 bytes cut
             // must end before the next marker, or the count of markers would change and
             // `markersFound` would not hold.
             size_t from = middle + 100;
             while (b[from - 1] == 0xFF) {
                 ++from; // not between a stuffed 0xFF and its 0x00
             }
             b.erase(b.begin() + long(from), b.begin() + long(from) + 300);
         },
         true},
        {"a restart marker out of sequence",
         [&](std::vector<uint8_t>& b) { b[middle + 1] = uint8_t(0xD0 + (b[middle + 1] + 3) % 8); },
         false},
        {"cut short in a middle band", [&](std::vector<uint8_t>& b) { b.resize(middle + 500); },
         false},
        {"an interval's data dropped",
         [&](std::vector<uint8_t>& b) {
             // Takes out the data after the middle marker together with the marker that follows
             // it. One marker is gone and the numbering jumps from 0xD7 to 0xD1.
             b.erase(b.begin() + long(middle) + 2,
                     b.begin() + long(markers[markers.size() / 2 + 1]) + 2);
         },
         false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        JpegStreamParts damagedParts;
        std::vector<size_t> found;
        // Found anew because the cuts change the stream's length. The damage lies behind the
        // headers, so this step still has to succeed.
        ASSERT_TRUE(findStreamParts(bytes.data(), bytes.size(), damagedParts)) << c.name;
        EXPECT_EQ(findRestartMarkers(bytes.data(), bytes.size(), damagedParts, found) &&
                      found.size() == markers.size(),
                  c.markersFound)
            << c.name;
        Image direct;
        // Calls the band decoder directly, since the reader's error text alone would not show that
        // the bands were turned down.
        EXPECT_FALSE(decodeInBands(bytes, ColourKind::rgb, 4, direct)) << c.name;
        const std::string path = folder.file("damaged.jpg");
        save(path, bytes);
        std::vector<std::string> warnings;
        limits.threads = 1;
        Image one;
        const std::string inOnePiece =
            testing_support::failureText(readImage(path, one, warnings, limits));
        limits.threads = 4;
        Image bands;
        EXPECT_EQ(testing_support::failureText(readImage(path, bands, warnings, limits)),
                  inOnePiece)
            << c.name;
        // Pins down the reference as well: if both reads had succeeded, their texts would be equal
        // and the check above would pass.
        EXPECT_NE(inOnePiece.find("damaged JPEG"), std::string::npos)
            << c.name << ": " << inOnePiece;
        EXPECT_FALSE(bands.pixels) << c.name;
    }
}

TEST(JpegBands, AnyDamagedByteReadsInBandsAsInOnePiece) {
    // Bytes of the scan changed at random (seeded): read on several threads, each file gives what
    // it gives read on one, the same pixels or the same error.
    TempFolder folder;
    ImageLimits limits = processImageLimits().value();
    const Image picture = busyPicture(ColourKind::rgb, 1500, 1000);
    const std::vector<uint8_t> good = compress(picture, 2, 2, 0, 1);
    JpegStreamParts parts;
    ASSERT_TRUE(findStreamParts(good.data(), good.size(), parts));
    uint32_t state = 2027;
    const auto next = [&state] {
        state = state * 1664525 + 1013904223;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped.
        return state >> 8;
    };
    const std::string path = folder.file("changed.jpg");
    for (int round = 0; round < 40; ++round) {
        std::vector<uint8_t> bytes = good;
        // One, two or three changed bytes, in turn from round to round.
        for (int k = 0; k < 1 + round % 3; ++k) {
            // From the first byte of scan data to the third from the end: the headers and the two
            // bytes of the closing EOI marker stay whole. Restart markers lie in this range and
            // can be hit.
            const size_t at = parts.dataAt + next() % (bytes.size() - 2 - parts.dataAt);
            // In every fourth round the byte becomes 0xFF, which begins a marker in entropy-coded
            // data, so that false markers turn up more often than chance would bring them.
            bytes[at] = round % 4 == 0 ? 0xFF : uint8_t(next());
        }
        save(path, bytes);
        std::vector<std::string> warnings;
        Image one, bands;
        limits.threads = 1;
        const std::string inOnePiece =
            testing_support::failureText(readImage(path, one, warnings, limits));
        limits.threads = 4;
        EXPECT_EQ(testing_support::failureText(readImage(path, bands, warnings, limits)),
                  inOnePiece)
            << "round " << round;
        // Some changes still decode and others are refused; the two reads must agree on which
        // before the pixels are looked at.
        ASSERT_EQ(bool(one.pixels), bool(bands.pixels)) << "round " << round;
        if (one.pixels) {
            // Given no end for `bands`: the sizes agree because the frame header is left
            // untouched.
            EXPECT_TRUE(std::equal(one.pixels.get(), one.pixels.get() + one.byteCount(),
                                   bands.pixels.get()))
                << "round " << round;
        }
    }
}

} // namespace
} // namespace core
