// PNG image data filtered and deflated in pieces on several threads: libpng reads every layout
// back exactly, the file is the same on any number of threads and within a percent of libpng's
// own at the same settings, and the row filter is the one libpng's adaptive choice takes.
#include "core/png_filters.h"

#include "core/image.h"
#include "tests/core/temp_folder.h"
#include "tests/support/failure_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <png.h>
#include <random>
#include <zlib.h>

namespace core {
namespace {

// A file that cannot be opened gives an empty string, and two of those compare equal. The tests
// therefore assert that the writes succeeded before they compare contents.
std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A photograph's kind of pixels: smooth light, edges and a little noise, in every plane.
Image photo(ColourKind colour, bool alpha, int16_t bytesPerSample, int32_t width, int32_t height,
            uint32_t seed = 1) {
    Image image;
    allocateImage(image, width, height, colour, alpha, bytesPerSample);
    std::mt19937 random(seed);
    // Light and noise are worked out on a scale of 0 to 1 and multiplied by this, so both depths
    // show the same picture.
    const int top = bytesPerSample == 2 ? 65535 : 255;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            for (int p = 0; p < image.planes; ++p) {
                // The waves span 0.2 to 0.8. The whole-number divisions make tiles of 60 by 45
                // pixels that add or take 0.1, so neighbouring tiles differ by a sharp 0.2 and the
                // light stays within 0.1 to 0.9.
                const double light = 0.5 + 0.3 * std::sin(x / 37.0 + p) * std::cos(y / 53.0) +
                                     ((x / 60 + y / 45) % 2 ? 0.1 : -0.1);
                // The cast to int comes before the subtraction, because the generator's result is
                // unsigned and would wrap below zero. The noise is -3 to 3 steps of an 8-bit
                // sample; at 16 bits one step is 65535 / 255 = 257.
                const double noise = double(int(random() % 7) - 3) / 255;
                const int value = std::clamp(int(std::lround((light + noise) * top)), 0, top);
                // A byte offset, with the planes of a pixel side by side. In 16-bit RGB, plane 1
                // of pixel 2 lies (2 * 3 + 1) * 2 = 14 bytes into its row.
                const size_t at =
                    size_t(y) * image.stride() +
                    (size_t(x) * size_t(image.planes) + size_t(p)) * size_t(bytesPerSample);
                if (bytesPerSample == 2) {
                    const uint16_t wide = uint16_t(value);
                    std::memcpy(&image.pixels[at], &wide, 2);
                } else {
                    image.pixels[at] = uint8_t(value);
                }
            }
        }
    }
    return image;
}

// libpng requires that an error handler does not return. The jump lands at the setjmp of the
// function that called libpng, which then cleans up and returns false. A warning fails the test as
// well but lets the work go on.
struct PngErrorJump {
    static void error(png_structp png, png_const_charp text) {
        ADD_FAILURE() << "libpng: " << text;
        png_longjmp(png, 1);
    }
    static void warning(png_structp, png_const_charp text) { ADD_FAILURE() << "libpng: " << text; }
};

// The pixels of a PNG as libpng alone reads them, in the image's layout (native 16-bit
// samples); strict: any warning or bad checksum (its Adler-32 included) is a failure.
bool readWithLibpng(const std::string& path, const Image& like, std::vector<uint8_t>& pixels) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return false;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump::error,
                                             PngErrorJump::warning);
    png_infop info = png_create_info_struct(png);
    // Sized before any row is read, since libpng writes straight into this memory at the image's
    // stride.
    pixels.assign(like.byteCount(), 0);
    // Set only after the last libpng call that can jump. A local changed between setjmp and
    // longjmp has no certain value afterwards, whereas this one still holds the false it had
    // before.
    bool done = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        // The two arguments are for critical and ancillary chunks, so a bad CRC in either kind
        // ends the read.
        png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
        png_read_info(png, info);
        // These are EXPECT because ASSERT returns without a value and does not compile in a
        // function that returns bool.
        EXPECT_EQ(png_get_image_width(png, info), png_uint_32(like.width));
        EXPECT_EQ(png_get_image_height(png, info), png_uint_32(like.height));
        EXPECT_EQ(png_get_channels(png, info), like.planes);
        EXPECT_EQ(png_get_bit_depth(png, info), 8 * like.bytesPerSample);
        EXPECT_EQ(png_get_interlace_type(png, info) == PNG_INTERLACE_ADAM7,
                  like.encoding.pngInterlaced);
        if (like.bytesPerSample == 2) {
            // PNG stores 16-bit samples high byte first. The swap gives them low byte first, as
            // the image holds them on a little-endian machine.
            png_set_swap(png);
        }
        // Seven passes for Adam7, otherwise one. A pass fills in only its own pixels of a
        // full-width row, so every pass must be given the same row memory as the one before.
        const int passes = png_set_interlace_handling(png); // each pass over every row
        for (int pass = 0; pass < passes; ++pass) {
            for (int32_t row = 0; row < like.height; ++row) {
                png_read_row(png, pixels.data() + size_t(row) * like.stride(), nullptr);
            }
        }
        // The last row is not the end of the file. This reads on through the closing chunk, so
        // faults after the pixels are found too.
        png_read_end(png, nullptr);
        done = true;
    }
    // Both a finished read and a jump out of an error come here, so the structures and the file
    // are released either way.
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return done;
}

// The same image as libpng writes it by itself on one thread, with the writer's settings: its
// own adaptive filters, the level chosen, else Z_RLE.
bool writeWithLibpng(const std::string& path, const Image& image) {
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump::error,
                                              PngErrorJump::warning);
    png_infop info = png_create_info_struct(png);
    bool done = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        const int type = image.colour == ColourKind::grey
                             ? (image.hasAlpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                             : (image.hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
        png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height),
                     8 * image.bytesPerSample, type,
                     image.encoding.pngInterlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Level 0 is a level like the others, data stored without compression, so only a negative
        // value means that none was chosen.
        if (image.encoding.pngLevel >= 0) {
            png_set_compression_level(png, image.encoding.pngLevel);
        } else {
            png_set_compression_strategy(png, Z_RLE);
        }
        png_write_info(png, info);
        // Set after the header is written, where libpng expects the transformations of the rows to
        // be asked for.
        if (image.bytesPerSample == 2) {
            png_set_swap(png);
        }
        // In Adam7 all rows are handed over seven times, and libpng picks the pixels that belong
        // to the current pass.
        const int passes = png_set_interlace_handling(png);
        for (int pass = 0; pass < passes; ++pass) {
            for (int32_t row = 0; row < image.height; ++row) {
                png_write_row(png, image.pixels.get() + size_t(row) * image.stride());
            }
        }
        png_write_end(png, nullptr);
        done = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return done;
}

// Eight layouts, five sizes, five levels and both ways of interlacing make 400 files, each written
// over the last one. Four threads write and libpng alone reads, so an error shared by the
// project's own writer and reader cannot hide.
TEST(PngPieces, LibpngReadsEveryLayoutBackExactly) {
    struct Case {
        const char* name;
        ColourKind colour;
        bool alpha;
        int16_t bytesPerSample;
    };
    const Case cases[] = {
        {"grey", ColourKind::grey, false, 1},      {"grey16", ColourKind::grey, false, 2},
        {"grey+alpha", ColourKind::grey, true, 1}, {"grey+alpha16", ColourKind::grey, true, 2},
        {"rgb", ColourKind::rgb, false, 1},        {"rgb16", ColourKind::rgb, false, 2},
        {"rgba", ColourKind::rgb, true, 1},        {"rgba16", ColourKind::rgb, true, 2},
    };
    struct Size {
        int32_t width, height;
    };
    // One pixel; fewer bytes a row than a pixel's history needs; one row; many pieces.
    const Size sizes[] = {{1, 1}, {3, 5}, {900, 1}, {1, 700}, {457, 613}};
    TempFolder folder;
    for (const Case& c : cases) {
        for (const Size& size : sizes) {
            for (int level : {-1, 0, 1, 6, 9}) {
                for (bool interlaced : {false, true}) {
                    Image image =
                        photo(c.colour, c.alpha, c.bytesPerSample, size.width, size.height, 3);
                    image.encoding.pngLevel = level;
                    image.encoding.pngInterlaced = interlaced;
                    const std::string name = std::string(c.name) + " " +
                                             std::to_string(size.width) + "x" +
                                             std::to_string(size.height) + " level " +
                                             std::to_string(level) + (interlaced ? ", Adam7" : "");
                    const std::string path = folder.file("out.png");
                    ASSERT_EQ(testing_support::failureText(writeImage(path, image, 4)), "") << name;
                    std::vector<uint8_t> back;
                    ASSERT_TRUE(readWithLibpng(path, image, back)) << name;
                    // `back` was sized to the image's byte count, so this compares the whole pixel
                    // buffer and not just a part of it.
                    EXPECT_TRUE(std::equal(back.begin(), back.end(), image.pixels.get())) << name;
                }
            }
        }
    }
}

// The file from one thread is the yardstick, made once a level. Equal bytes mean that neither
// where the data is cut nor the order of the pieces may depend on the number of threads.
TEST(PngPieces, TheFileIsTheSameOnAnyNumberOfThreads) {
    TempFolder folder;
    for (int level : {-1, 6}) {
        Image image = photo(ColourKind::rgb, true, 1, 640, 480);
        image.encoding.pngLevel = level;
        ASSERT_EQ(testing_support::failureText(writeImage(folder.file("one.png"), image, 1)), "");
        for (int threads : {2, 5, 16}) {
            ASSERT_EQ(
                testing_support::failureText(writeImage(folder.file("more.png"), image, threads)),
                "");
            EXPECT_EQ(contents(folder.file("more.png")), contents(folder.file("one.png")))
                << "level " << level << ", " << threads << " threads";
        }
    }
}

// Within a percent of libpng's own file at the same settings: the same filters chosen, and the
// pieces' joins cost little.
TEST(PngPieces, TheFileIsAsSmallAsLibpngsOwn) {
    TempFolder folder;
    for (const int16_t bytesPerSample : {int16_t(1), int16_t(2)}) {
        for (int level : {-1, 1, 6, 9}) {
            for (bool interlaced : {false, true}) {
                // At 8 bits the rows hold 1500 * 3 * 1000 = 4,500,000 bytes and at 16 bits twice
                // that, so the small fixed costs of a file weigh little in the ratio below.
                Image image = photo(ColourKind::rgb, false, bytesPerSample, 1500, 1000, 9);
                image.encoding.pngLevel = level;
                image.encoding.pngInterlaced = interlaced;
                ASSERT_EQ(
                    testing_support::failureText(writeImage(folder.file("pieces.png"), image, 6)),
                    "");
                ASSERT_TRUE(writeWithLibpng(folder.file("libpng.png"), image));
                const auto pieces = double(std::filesystem::file_size(folder.file("pieces.png")));
                const auto own = double(std::filesystem::file_size(folder.file("libpng.png")));
                // The difference counts in both directions. 1,008,000 bytes against 1,000,000 is
                // 0.008 and passes; 985,000 is 0.015 and fails, since a much smaller file also
                // means that the settings are not the same.
                EXPECT_LT(std::abs(pieces / own - 1), 0.01)
                    << bytesPerSample * 8 << " bits, level " << level
                    << (interlaced ? ", Adam7" : "") << ": " << pieces << " bytes against libpng's "
                    << own;
            }
        }
    }
}

// The image data of a PNG file, inflated by zlib (which checks the Adler-32): "" when the
// stream is not whole.
std::string imageData(const std::string& path) {
    const std::string file = contents(path);
    std::string stream;
    // Starts after the 8-byte signature. A chunk is a 4-byte length, a 4-byte type, the data and a
    // 4-byte CRC, hence at least 12 bytes. IHDR has 13 bytes of data, so the chunk after it begins
    // at 8 + 12 + 13 = 33.
    for (size_t at = 8; at + 12 <= file.size();) {
        // Each char goes through uint8_t first: where char is signed, a byte above 127 would
        // otherwise spread its sign into the higher bytes of the length.
        const uint32_t length = uint32_t(uint8_t(file[at])) << 24 |
                                uint32_t(uint8_t(file[at + 1])) << 16 |
                                uint32_t(uint8_t(file[at + 2])) << 8 | uint8_t(file[at + 3]);
        // The IDAT chunks together hold one zlib stream, which may be cut anywhere, so they are
        // joined before anything is inflated.
        if (file.compare(at + 4, 4, "IDAT") == 0) {
            stream += file.substr(at + 8, length);
        }
        at += 12 + size_t(length);
    }
    // Room for 64 MiB, while the largest data tested here is 1201 rows of 2999 + 1 bytes, about
    // 3.6 MB. If it were too small, uncompress would fail and the result would be empty.
    std::string data(size_t(64) << 20, '\0');
    // Goes in as the room there is and comes back as the length inflated, to which the string is
    // then cut.
    uLongf size = uLongf(data.size());
    if (uncompress(reinterpret_cast<Bytef*>(data.data()), &size,
                   reinterpret_cast<const Bytef*>(stream.data()), uLong(stream.size())) != Z_OK) {
        return "";
    }
    data.resize(size);
    return data;
}

// Palette indices or grey levels (one a byte, `bits` in the file) as libpng writes them by
// itself: unfiltered, the level chosen under zlib's default strategy, else Z_RLE.
bool writePackedWithLibpng(const std::string& path, int32_t width, int32_t height, int type,
                           bool interlaced, int bits, const std::vector<png_color>& entries,
                           const std::vector<uint8_t>& levels, int level) {
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngErrorJump::error,
                                              PngErrorJump::warning);
    png_infop info = png_create_info_struct(png);
    bool done = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), bits, type,
                     interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // Grey images pass no entries, and PNG does not allow a palette chunk in a grey file.
        if (!entries.empty()) {
            png_set_PLTE(png, info, entries.data(), int(entries.size()));
        }
        if (level >= 0) {
            png_set_compression_level(png, level);
        } else {
            png_set_compression_strategy(png, Z_RLE);
        }
        png_write_info(png, info);
        png_set_packing(png); // a level a byte in, `bits` in the file
        const int passes = png_set_interlace_handling(png);
        for (int pass = 0; pass < passes; ++pass) {
            for (int32_t row = 0; row < height; ++row) {
                // `levels` holds the pixels, while `level` is zlib's. A pixel takes one byte here
                // whatever `bits` is, so a row is `width` bytes long.
                png_write_row(png, levels.data() + size_t(row) * size_t(width));
            }
        }
        png_write_end(png, nullptr);
        done = true;
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return done;
}

// Palette indices and grey of fewer bits go unfiltered, as libpng leaves them, in pieces too,
// interlaced or not.
TEST(PngPieces, PackedRowsGoUnfilteredAndReadBack) {
    struct Case {
        const char* name;
        ColourKind colour;
        int entries;  // of a palette; 0: packed grey
        int16_t bits; // of an index or a grey sample
        int fileType;
        bool interlaced;
    };
    // A `bits` of 0 is a palette with a whole byte for each index; the checks on the file below
    // read it as 8.
    const Case cases[] = {
        {"2-bit palette", ColourKind::rgb, 4, 2, PNG_COLOR_TYPE_PALETTE, false},
        {"8-bit palette", ColourKind::rgb, 5, 0, PNG_COLOR_TYPE_PALETTE, false},
        {"1-bit grey", ColourKind::grey, 0, 1, PNG_COLOR_TYPE_GRAY, false},
        {"4-bit grey", ColourKind::grey, 0, 4, PNG_COLOR_TYPE_GRAY, false},
        {"2-bit palette, Adam7", ColourKind::rgb, 4, 2, PNG_COLOR_TYPE_PALETTE, true},
        {"1-bit grey, Adam7", ColourKind::grey, 0, 1, PNG_COLOR_TYPE_GRAY, true},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        for (int level : {-1, 6}) {
            SCOPED_TRACE(std::string(c.name) + ", level " + std::to_string(level));
            Image image;
            // 2999 is no multiple of 8, so packed rows end in a byte that is only partly used:
            // 1-bit rows need 374.875 bytes and take 375.
            allocateImage(image, 2999, 1201, c.colour, false);
            std::mt19937 random(8);
            // The palette's size has to come first: the 8-bit palette has `bits` 0, and 1 << 0
            // would leave a single level.
            const int levels = c.entries > 0 ? c.entries : 1 << c.bits;
            std::vector<uint8_t> indices(size_t(image.width) * size_t(image.height));
            for (int32_t y = 0; y < image.height; ++y) {
                for (int32_t x = 0; x < image.width; ++x) {
                    // Blocks of 40 by 30 pixels that step through the levels, with about one pixel
                    // in 16 moved on by one. At x 85, y 31 with four levels, k is 2 + 1 = 3, or 0
                    // when moved on.
                    const int k = (x / 40 + y / 30 + int(random() % 16 == 0)) % levels;
                    indices[size_t(y) * size_t(image.width) + size_t(x)] = uint8_t(k);
                    for (int p = 0; p < image.planes; ++p) {
                        // Palette pixels get 50k, 50k + 17 and 50k + 34, at most 234 for the fifth
                        // entry, so nothing wraps. Grey spreads k evenly over 0 to 255: steps of
                        // 17 for 4 bits, and 0 or 255 for 1 bit.
                        image.pixels[size_t(y) * image.stride() + size_t(x * image.planes + p)] =
                            uint8_t(c.entries > 0 ? 50 * k + 17 * p : k * 255 / (levels - 1));
                    }
                }
            }
            for (int k = 0; k < c.entries; ++k) {
                // The same sums as for the pixels above, so entry k is exactly the colour that
                // index k was painted with. Changing one formula alone would leave pixels that the
                // palette does not hold.
                image.encoding.pngPalette.insert(
                    image.encoding.pngPalette.end(),
                    {uint8_t(50 * k), uint8_t(50 * k + 17), uint8_t(50 * k + 34)});
            }
            image.encoding.packedBits = c.bits;
            image.encoding.pngLevel = level;
            image.encoding.pngInterlaced = c.interlaced;
            ASSERT_EQ(testing_support::failureText(writeImage(folder.file("one.png"), image, 1)),
                      "");
            ASSERT_EQ(testing_support::failureText(writeImage(folder.file("more.png"), image, 6)),
                      "");
            EXPECT_EQ(contents(folder.file("more.png")), contents(folder.file("one.png")));

            Image back;
            std::vector<std::string> warnings;
            ASSERT_EQ(
                testing_support::failureText(readImage(folder.file("more.png"), back, warnings)),
                "");
            // Reading gives colours or full-range grey back, not indices, so the comparison is
            // with the image's pixels.
            EXPECT_TRUE(std::equal(image.pixels.get(), image.pixels.get() + image.byteCount(),
                                   back.pixels.get()));
            // IHDR comes first: 8 bytes of signature, 4 of length and 4 of type put its data at
            // 16. Width and height take 8 bytes, which leaves the bit depth at 24 and the colour
            // type at 25.
            const std::string file = contents(folder.file("more.png"));
            EXPECT_EQ(int(uint8_t(file[25])), c.fileType) << "IHDR's colour type";
            const int bits = c.bits > 0 ? c.bits : 8;
            EXPECT_EQ(int(uint8_t(file[24])), bits) << "IHDR's bit depth";
            const std::string data = imageData(folder.file("more.png"));
            // Each pass's rows (the whole image's, not interlaced), a filter byte first.
            struct Pass {
                // The first column and row of a pass and the steps between its pixels.
                int32_t x0, y0, dx, dy;
            };
            const std::vector<Pass> passes =
                c.interlaced
                    ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                    : std::vector<Pass>{{0, 0, 1, 1}};
            size_t at = 0;
            for (const Pass& pass : passes) {
                // Rounds up, to count a last step that is not full. For the second pass (x0 4, dx
                // 8) of a 2999-wide image it is (2999 - 4 + 7) / 8 = 375, the columns 4, 12 and so
                // on to 2996.
                const int32_t width = (image.width - pass.x0 + pass.dx - 1) / pass.dx;
                const int32_t height = (image.height - pass.y0 + pass.dy - 1) / pass.dy;
                // A pass without columns has no rows in the stream, not even their filter bytes,
                // so it must not move `at`.
                for (int32_t row = 0; row < height && width > 0; ++row) {
                    // Also stops the test when the stream did not inflate: the data is then empty
                    // and must not be indexed.
                    ASSERT_LT(at, data.size());
                    ASSERT_EQ(data[at], 0) << "row " << row << "'s filter";
                    // Bits rounded up to whole bytes, then one for the filter type. A row of 375
                    // pixels at 2 bits is 750 bits, 94 bytes, so the next row starts 95 further
                    // on.
                    at += (size_t(width) * size_t(bits) + 7) / 8 + 1;
                }
            }
            // Ending exactly at the end of the data shows that no row is missing and none is left
            // over.
            EXPECT_EQ(at, data.size());
            // Within a percent of libpng's own file of the same rows.
            const std::vector<uint8_t>& rgb = image.encoding.pngPalette;
            std::vector<png_color> entries(rgb.size() / 3);
            for (size_t i = 0; i < entries.size(); ++i) {
                entries[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
            }
            ASSERT_TRUE(writePackedWithLibpng(folder.file("libpng.png"), image.width, image.height,
                                              c.fileType, c.interlaced, bits, entries, indices,
                                              level));
            const auto pieces = double(std::filesystem::file_size(folder.file("more.png")));
            const auto own = double(std::filesystem::file_size(folder.file("libpng.png")));
            EXPECT_LT(std::abs(pieces / own - 1), 0.01)
                << pieces << " bytes against libpng's " << own;
        }
    }
}

// PNG's prediction of byte `i` of `row` by filter `type`, from the bytes to its left and above.
int predicted(int type, const uint8_t* row, const uint8_t* above, size_t i, size_t pixelBytes) {
    // Neighbours outside the image count as 0: those left of the first pixel, and the whole row
    // above when `above` is null. `row` must hold plain bytes, not filtered ones, up to the one
    // before `i`'s pixel.
    const int a = i >= pixelBytes ? row[i - pixelBytes] : 0;
    const int b = above ? above[i] : 0;
    const int c = above && i >= pixelBytes ? above[i - pixelBytes] : 0;
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    // Takes the neighbour nearest to a + b - c, with ties going to the left, then to the one
    // above. For a 10, b 20, c 12 the estimate is 18, the distances are 8, 2 and 6, and the result
    // is 20.
    const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    // In the order of PNG's filter types 0 to 4: None, Sub, Up, Average, Paeth. The average is
    // taken in int, so 200 and 100 give 150 instead of wrapping first.
    const int predictions[] = {0, a, b, (a + b) / 2, paeth};
    return predictions[type];
}

// The filtered row (type byte first) back to the row, as a reader undoes it.
std::vector<uint8_t> unfiltered(const uint8_t* filtered, const uint8_t* above, size_t bytes,
                                size_t pixelBytes) {
    // Must be filled from left to right, because each prediction reads bytes of this row already
    // restored. The sum wraps modulo 256, which undoes the wrap of the subtraction.
    std::vector<uint8_t> row(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        row[i] =
            uint8_t(filtered[1 + i] + predicted(filtered[0], row.data(), above, i, pixelBytes));
    }
    return row;
}

// Adds up the bytes as distances from zero, taken as signed: 3 counts 3, 254 stands for -2 and
// counts 2, and 128 counts 128. A filter that predicts well leaves small differences on either
// side of zero and so a low sum.
size_t weight(const uint8_t* bytes, size_t count) {
    size_t sum = 0;
    for (size_t i = 0; i < count; ++i) {
        sum += bytes[i] < 128 ? bytes[i] : 256 - bytes[i];
    }
    return sum;
}

// Every filter's weight is at least the chosen one's, and those before it in PNG's order more;
// the row comes back as a reader undoes the filter.
TEST(PngPieces, TheRowFilterIsTheLightestAndTheFirstOfEqualOnes) {
    struct Case {
        const char* name;
        std::vector<uint8_t> row, above; // above empty: the first row
        size_t pixelBytes;
        int expected; // the type, or -1: only the rule is checked
    };
    std::mt19937 random(4);
    // Captures the generator by reference, so each call continues one sequence. A copy would give
    // the same bytes again, and the seed fixes all cases.
    auto noise = [&random](size_t count) {
        std::vector<uint8_t> bytes(count);
        for (uint8_t& b : bytes) {
            b = uint8_t(random());
        }
        return bytes;
    };
    std::vector<uint8_t> ramp(60), flat(60, 77);
    // Runs 0, 3, 6 up to 177, so Sub leaves a 0 and then only 3s. With no row above, Paeth
    // predicts the same bytes as Sub, and the lower type has to win the tie.
    for (size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = uint8_t(i * 3);
    }
    std::vector<Case> cases = {
        {"zeros, first row", std::vector<uint8_t>(30, 0), {}, 3, 0},
        {"a ramp, first row: Sub", ramp, {}, 1, 1},
        {"the row above again: Up", noise(90), {}, 3, 2},
        {"a flat row under noise: Sub", flat, noise(60), 3, 1},
        {"a row shorter than a pixel", {200, 3}, {1, 2}, 4, -1},
    };
    // Makes the row above the same as the row, which leaves Up nothing but zeros. It goes by
    // position, so a case put in before the third would need this index moved too.
    cases[2].above = cases[2].row;
    // The bytes a pixel takes in the eight layouts written above, from 8-bit grey with 1 to 16-bit
    // RGB with alpha with 8.
    for (size_t pixelBytes : {1, 2, 3, 4, 6, 8}) {
        for (int k = 0; k < 20; ++k) {
            const size_t bytes = pixelBytes * (1 + random() % 40);
            std::vector<uint8_t> row = noise(bytes), above = noise(bytes);
            for (size_t i = 0; i < bytes; ++i) { // some smoothness, as pictures have
                // The row above climbs by about one a byte with up to 15 of noise, and the row
                // lies 0 to 4 over it. `above` is changed first because the row is built from its
                // new value.
                above[i] = uint8_t(above[i] / 16 + i);
                row[i] = uint8_t(above[i] + row[i] % 5);
            }
            // Every fifth case, k of 0, 5, 10 and 15, has no row above, so first rows are tried at
            // each pixel size too.
            cases.push_back(
                {"random", row, k % 5 ? above : std::vector<uint8_t>{}, pixelBytes, -1});
        }
    }
    for (const Case& c : cases) {
        const size_t bytes = c.row.size();
        // An empty vector becomes a null pointer, which is how a first row is passed both to
        // filterRow and to the test's own prediction.
        const uint8_t* above = c.above.empty() ? nullptr : c.above.data();
        std::vector<uint8_t> out(bytes + 1);
        filterRow(c.row.data(), above, bytes, c.pixelBytes, out.data());
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bytes) + " bytes of " +
                     std::to_string(c.pixelBytes));
        // Checked before the type is used, since `predicted` indexes an array of five with it.
        ASSERT_LE(out[0], 4);
        EXPECT_EQ(unfiltered(out.data(), above, bytes, c.pixelBytes), c.row);
        if (c.expected >= 0) {
            EXPECT_EQ(out[0], c.expected);
        }
        // Leaves out the type byte, so the filter's number adds nothing to its weight.
        const size_t chosen = weight(out.data() + 1, bytes);
        for (uint8_t type = 0; type <= 4; ++type) {
            std::vector<uint8_t> filtered(bytes + 1);
            filtered[0] = type;
            for (size_t i = 0; i < bytes; ++i) {
                // Predicts from the plain row, not from the bytes filtered so far; a reader has
                // the plain bytes back by the time it needs them.
                filtered[i + 1] =
                    uint8_t(c.row[i] - predicted(type, c.row.data(), above, i, c.pixelBytes));
            }
            const size_t w = weight(filtered.data() + 1, bytes);
            // On equal weights the lower type is taken, so one before the choice must be strictly
            // heavier. If Sub and Paeth both weigh 177 and Sub is chosen, Paeth may be equal, but
            // None has to weigh at least 178. The chosen type itself passes as equal.
            if (type < out[0]) {
                EXPECT_GT(w, chosen) << "type " << int(type) << " before " << int(out[0]);
            } else {
                EXPECT_GE(w, chosen) << "type " << int(type) << " against " << int(out[0]);
            }
        }
    }
}

} // namespace
} // namespace core
