// Image files made at test time in the shapes the readers meet and the damage done to them.
#include "tests/core/hostile_files.h"

#include "tests/core/test_pictures.h"

#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <png.h>
#include <stdexcept>
#include <tiffio.h>
#include <vector>
#include <zlib.h>

namespace core {

namespace {

// Goes from the highest address down, so the byte at `at` ends up lowest: bytes 2A 01 with a count
// of 2 give 0x012A. A field reaching past the end throws std::out_of_range from at() instead of
// reading stray memory.
uint32_t readLittle(const std::string& bytes, size_t at, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) {
        value = value << 8 | uint8_t(bytes.at(at + size_t(i)));
    }
    return value;
}

// Overwrites in place and never grows the string, so the caller makes room first; at() throws if
// it has not. Bits above `count` bytes are dropped: 0x10002 written with a count of 2 leaves 00
// 02.
void writeBig(std::string& bytes, size_t at, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        bytes.at(at + size_t(i)) = char(uint8_t(value >> (8 * (count - 1 - i))));
    }
}

void writeLittle(std::string& bytes, size_t at, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) {
        bytes.at(at + size_t(i)) = char(uint8_t(value >> (8 * i)));
    }
}

// The first directory's entry for `tag` in a little-endian TIFF.
size_t tiffEntry(const std::string& bytes, uint16_t tag) {
    if (bytes.compare(0, 2, "II") != 0) {
        throw std::runtime_error("the test TIFFs are little-endian");
    }
    // Offset 4 of the header holds the directory's position. The directory is a 2-byte entry count
    // followed by 12-byte entries, so entry 2 starts 26 bytes in. Within an entry the type is at
    // +2, the value count at +4 and the value or its offset at +8, which the callers below rely
    // on.
    const size_t directory = readLittle(bytes, 4, 4);
    const uint32_t count = readLittle(bytes, directory, 2);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = directory + 2 + 12 * size_t(i);
        if (readLittle(bytes, entry, 2) == tag) {
            return entry;
        }
    }
    // tiffChunkData also uses this throw as its answer to whether a tag is present.
    throw std::runtime_error("no TIFF tag " + std::to_string(tag));
}

// Returns null when the file cannot be opened. Otherwise the caller holds the open handle, adds
// its strip or tile layout before the first pixel is written, and hands it to finishTiff to be
// closed.
TIFF* startTiff(const std::string& path, uint32_t width, uint32_t height, uint16_t bits,
                uint16_t samples, uint16_t photometric, uint16_t compression) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    }
    return tiff;
}

// Closes the handle whether or not the writing succeeded, so callers do not touch `tiff`
// afterwards. The flush comes first because TIFFClose returns nothing and a late write error would
// go unseen. As in the other writers, an empty string means success.
std::string finishTiff(TIFF* tiff, bool written) {
    written = written && TIFFFlush(tiff) == 1;
    TIFFClose(tiff);
    return written ? "" : "cannot write the test TIFF";
}

} // namespace

std::string writeInterlacedPng(const std::string& path, uint32_t width, uint32_t height) {
    const Image image = testPicture(ColourKind::rgb, false, int32_t(width), int32_t(height));
    FILE* file = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports a fatal error by jumping back here, where setjmp then returns non-zero and
    // the function gives its error text. The null checks stand before it because png_jmpbuf needs
    // a valid `png`.
    if (!file || !png || !info || setjmp(png_jmpbuf(png))) {
        return "cannot write the test PNG";
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Adam7 goes over the picture in seven passes, so libpng is given pointers to every row at
    // once and png_write_image makes the passes itself. The pointers lead into `image`, which has
    // to outlive that call.
    std::vector<png_bytep> rows(height);
    for (uint32_t row = 0; row < height; ++row) {
        rows[row] = const_cast<png_bytep>(image.pixels.get() + row * image.stride());
    }
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0 ? "" : "cannot write the test PNG";
}

std::string writeProgressiveJpeg(const std::string& path, uint32_t width, uint32_t height) {
    const Image image = testPicture(ColourKind::rgb, false, int32_t(width), int32_t(height));
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return "cannot write the test JPEG";
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handler goes in before jpeg_create_compress, which may already report through it.
    // The standard handler ends the process on a fatal error, so no return codes are looked at
    // below.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space and clear any scan script, so this call stands after
    // the colour space is set and before the progression is chosen.
    jpeg_set_defaults(&info);
    jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // libjpeg advances next_scanline with each row it takes, so the loop needs no counter of its
    // own.
    while (info.next_scanline < height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(image.pixels.get() + info.next_scanline * image.stride());
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0 ? "" : "cannot write the test JPEG";
}

// Differs from writeProgressiveJpeg in choosing the entropy coder and the scan script itself. A
// coding that none of the tests below match keeps the libjpeg defaults.
std::string writeCodedJpeg(const std::string& path, uint32_t width, uint32_t height,
                           JpegCoding coding) {
    const Image image = testPicture(ColourKind::rgb, false, int32_t(width), int32_t(height));
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return "cannot write the test JPEG";
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Components, their indexes, Ss, Se, Ah, Al.
    static const jpeg_scan_info PROGRESSIVE[] = {{3, {0, 1, 2}, 0, 0, 0, 0},
                                                 {1, {0}, 1, 63, 0, 0},
                                                 {1, {1}, 1, 63, 0, 0},
                                                 {1, {2}, 1, 63, 0, 0}};
    // Each scan carries one component's full range of coefficients, 0 to 63, at full precision.
    // That keeps the file sequential while its planes arrive one after another instead of
    // interleaved.
    static const jpeg_scan_info PLANES[] = {
        {1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
    // Set after jpeg_set_defaults, which would otherwise overwrite it; the same holds for the scan
    // scripts.
    info.arith_code = coding == JpegCoding::arithmetic;
    if (coding == JpegCoding::progressive) {
        // libjpeg makes the file progressive because the first scan stops at coefficient 0. That
        // scan holds the DC values of the three components together; coefficients 1 to 63 then
        // need a scan per component, since a progressive AC scan may hold just one. num_scans has
        // to match the length of the table.
        info.scan_info = PROGRESSIVE;
        info.num_scans = 4;
    } else if (coding == JpegCoding::planeScans) {
        info.scan_info = PLANES;
        info.num_scans = 3;
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(image.pixels.get() + info.next_scanline * image.stride());
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0 ? "" : "cannot write the test JPEG";
}

std::string writeBilevelTiff(const std::string& path, uint32_t width, uint32_t height) {
    TIFF* tiff =
        startTiff(path, width, height, 1, 1, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4);
    if (!tiff) {
        return "cannot write the test TIFF";
    }
    // One strip holds the whole picture, so the fax data is a single run from top to bottom.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    // Eight pixels to a byte, rounded up: a width of 10 takes 2 bytes.
    std::vector<uint8_t> line((width + 7) / 8);
    bool written = true;
    for (uint32_t row = 0; row < height && written; ++row) {
        for (size_t i = 0; i < line.size(); ++i) {
            // The pattern repeats every three bytes and moves one byte to the left every two rows:
            // 0xF0 falls on bytes 0, 3, 6 in rows 0 and 1, and on bytes 2, 5, 8 in rows 2 and 3.
            line[i] = uint8_t((row / 2 + i) % 3 == 0 ? 0xF0 : 0x0C); // blocks and bars
        }
        written = TIFFWriteScanline(tiff, line.data(), row, 0) >= 0;
    }
    return finishTiff(tiff, written);
}

std::string writePaletteTiff(const std::string& path, uint32_t width, uint32_t height) {
    TIFF* tiff = startTiff(path, width, height, 8, 1, PHOTOMETRIC_PALETTE, COMPRESSION_LZW);
    if (!tiff) {
        return "cannot write the test TIFF";
    }
    std::vector<uint16_t> red(256), green(256), blue(256);
    for (int i = 0; i < 256; ++i) {
        // TIFF colour maps are 16-bit, and 257 stretches 0..255 exactly onto 0..65535. Red rises,
        // green falls and blue jumps about (index 37 gives 259 % 256 = 3, stored as 771), so a
        // mixed-up channel or index shows in the colours.
        red[size_t(i)] = uint16_t(i * 257);
        green[size_t(i)] = uint16_t((255 - i) * 257);
        blue[size_t(i)] = uint16_t((i * 7 % 256) * 257);
    }
    TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    // Short strips give the file several of them: 20 rows make strips of 8, 8 and 4.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 8);
    std::vector<uint8_t> line(width);
    bool written = true;
    for (uint32_t row = 0; row < height && written; ++row) {
        for (uint32_t x = 0; x < width; ++x) {
            line[x] = uint8_t(x * 5 + row * 11);
        }
        written = TIFFWriteScanline(tiff, line.data(), row, 0) >= 0;
    }
    return finishTiff(tiff, written);
}

std::string writeTiledTiff(const std::string& path, uint32_t width, uint32_t height) {
    const Image image = testPicture(ColourKind::rgb, false, int32_t(width), int32_t(height));
    TIFF* tiff = startTiff(path, width, height, 8, 3, PHOTOMETRIC_RGB, COMPRESSION_NONE);
    if (!tiff) {
        return "cannot write the test TIFF";
    }
    // TIFF wants tile sides in multiples of 16, so this is the smallest allowed.
    constexpr uint32_t SIDE = 16;
    TIFFSetField(tiff, TIFFTAG_TILEWIDTH, SIDE);
    TIFFSetField(tiff, TIFFTAG_TILELENGTH, SIDE);
    std::vector<uint8_t> tile(SIDE * SIDE * 3);
    bool written = true;
    for (uint32_t top = 0; top < height && written; top += SIDE) {
        for (uint32_t left = 0; left < width && written; left += SIDE) {
            for (uint32_t y = 0; y < SIDE; ++y) {
                for (uint32_t x = 0; x < SIDE * 3; ++x) {
                    // Tiles are written whole even where they overhang the picture, and the
                    // overhang is filled with zeros. Here x counts bytes, not pixels: at width 20
                    // the tile at left 16 has 48 + x < 60, so its first 12 bytes, four pixels,
                    // come from the image.
                    const bool inside = top + y < height && left * 3 + x < width * 3;
                    tile[y * SIDE * 3 + x] =
                        inside ? image.pixels[(top + y) * image.stride() + left * 3 + x] : 0;
                }
            }
            written = TIFFWriteTile(tiff, tile.data(), left, top, 0, 0) >= 0;
        }
    }
    return finishTiff(tiff, written);
}

std::string writeMultiPageTiff(const std::string& path, uint32_t width, uint32_t height,
                               int pages) {
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) {
        return "cannot write the test TIFF";
    }
    std::vector<uint8_t> line(width, 128);
    bool written = true;
    for (int page = 0; page < pages && written; ++page) {
        // TIFFWriteDirectory closes a page and starts an empty directory, so the tags are set
        // again for each page; this is why startTiff, which sets them once, is not used here.
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, page, pages);
        for (uint32_t row = 0; row < height && written; ++row) {
            written = TIFFWriteScanline(tiff, line.data(), row, 0) >= 0;
        }
        written = written && TIFFWriteDirectory(tiff) == 1;
    }
    TIFFClose(tiff);
    return written ? "" : "cannot write the test TIFF";
}

std::string truncated(const std::string& bytes, size_t keep) {
    return bytes.substr(0, keep);
}

// Inverting the bits changes every byte it touches, whatever its value, which writing a constant
// would not ensure. The length stays the same, so offsets found earlier still hold. A range past
// the end is cut short.
std::string flipped(const std::string& bytes, size_t at, size_t count) {
    std::string damaged = bytes;
    for (size_t i = at; i < at + count && i < damaged.size(); ++i) {
        damaged[i] = char(~uint8_t(damaged[i]));
    }
    return damaged;
}

// Changes the size the header claims and leaves the pixel data as it was. The checksum is made
// anew, so a reader that verifies it still gets as far as the false size.
std::string withPngSize(const std::string& bytes, uint32_t width, uint32_t height) {
    // Signature (8), IHDR length (4) and type (4), then width and height; the checksum
    // covers the type and the 13 data bytes.
    std::string changed = bytes;
    writeBig(changed, 16, width, 4);
    writeBig(changed, 20, height, 4);
    const uint32_t crc =
        uint32_t(crc32(0, reinterpret_cast<const Bytef*>(changed.data() + 12), 17));
    writeBig(changed, 29, crc, 4);
    return changed;
}

std::string withJpegSize(const std::string& bytes, uint16_t width, uint16_t height) {
    // Starts after the two bytes of SOI. The bound keeps the last byte written below, at + 8,
    // inside the file.
    for (size_t at = 2; at + 9 < bytes.size(); ++at) {
        const uint8_t marker = uint8_t(bytes[at + 1]);
        // 0xC4, 0xC8 and 0xCC lie in the same range but are not frame headers: they are Huffman
        // tables, a reserved code and arithmetic conditioning.
        if (uint8_t(bytes[at]) == 0xFF && marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
            marker != 0xC8 && marker != 0xCC) { // a frame header, of any coding
            // Marker (2), length (2), precision (1), then height and width, big-endian.
            std::string changed = bytes;
            writeBig(changed, at + 5, height, 2);
            writeBig(changed, at + 7, width, 2);
            return changed;
        }
    }
    throw std::runtime_error("no frame header");
}

std::string withTiffSize(const std::string& bytes, uint32_t width, uint32_t height) {
    std::string changed = bytes;
    for (auto [tag, value] : {std::pair<uint16_t, uint32_t>{256, width}, {257, height}}) {
        const size_t entry = tiffEntry(changed, tag);
        // The entry is rewritten as one 32-bit value held in the entry itself, so a size above
        // 65535 fits even if the file stored a SHORT. Strips or tiles stay as they were and no
        // longer match the claimed size.
        writeLittle(changed, entry + 2, 4, 2); // LONG
        writeLittle(changed, entry + 4, 1, 4);
        writeLittle(changed, entry + 8, value, 4);
    }
    return changed;
}

// The length field counts the data alone, while the checksum covers type and data, hence its start
// at byte 4. An empty chunk is 12 bytes long. `type` has to be four characters, which is not
// checked.
std::string pngChunk(const std::string& type, const std::string& data) {
    std::string chunk(4, '\0');
    writeBig(chunk, 0, uint32_t(data.size()), 4);
    chunk += type + data;
    const uint32_t crc = uint32_t(
        crc32(0, reinterpret_cast<const Bytef*>(chunk.data() + 4), uInt(chunk.size() - 4)));
    chunk += std::string(4, '\0');
    writeBig(chunk, chunk.size() - 4, crc, 4);
    return chunk;
}

// `chunks` goes in unchanged ahead of the first IDAT and has to be made of whole chunks, such as
// pngChunk results joined together.
std::string withPngChunks(const std::string& bytes, const std::string& chunks) {
    const size_t idat = pngPixelData(bytes) - 8; // the chunk's length comes first
    return bytes.substr(0, idat) + chunks + bytes.substr(idat);
}

// Gives a zlib stream, the form that PNG image data and TIFF Deflate strips take.
std::string deflated(const std::string& bytes) {
    // `size` goes in as the room available, an upper bound for this input, and comes back as the
    // length used, to which the string is then cut.
    uLongf size = compressBound(uLong(bytes.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()), 9) != Z_OK) {
        throw std::runtime_error("cannot deflate");
    }
    out.resize(size);
    return out;
}

namespace {

// Where a JPEG's segments start (each at its 0xFF), up to EOI; a scan's segment reaches to the
// next marker past its entropy-coded data.
std::vector<size_t> jpegSegments(const std::string& bytes) {
    std::vector<size_t> starts;
    // Stops at the first position that does not hold 0xFF, or when too little is left for a marker
    // and its length.
    for (size_t at = 2; at + 4 <= bytes.size() && uint8_t(bytes[at]) == 0xFF;) {
        const uint8_t marker = uint8_t(bytes[at + 1]);
        if (marker == 0xD9) {
            break;
        }
        // EOI is not recorded, so a caller has to work out the end of the last segment itself.
        starts.push_back(at);
        // The length counts its own two bytes but not the marker's: a segment of length 67 takes
        // 69 bytes.
        at += 2 + (uint8_t(bytes[at + 2]) << 8 | uint8_t(bytes[at + 3]));
        if (marker == 0xDA) {
            // Entropy-coded data: 0xFF is followed by 0 (a stuffed byte) or a restart marker.
            while (at + 1 < bytes.size() &&
                   !(uint8_t(bytes[at]) == 0xFF && uint8_t(bytes[at + 1]) != 0 &&
                     (uint8_t(bytes[at + 1]) < 0xD0 || uint8_t(bytes[at + 1]) > 0xD7))) {
                ++at;
            }
        }
    }
    return starts;
}

} // namespace

// `scan` counts from 0 and `times` is the number of extra copies, so 2 leaves the scan in the file
// three times. Tables standing before the scan are segments of their own and are not repeated.
std::string withScanRepeated(const std::string& bytes, int scan, int times) {
    const std::vector<size_t> starts = jpegSegments(bytes);
    int seen = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        // `seen` goes up just for scan segments, because the marker test comes first and
        // short-circuits.
        if (uint8_t(bytes[starts[i] + 1]) == 0xDA && seen++ == scan) {
            // The last segment ends where the two bytes of EOI begin.
            const size_t end = i + 1 < starts.size() ? starts[i + 1] : bytes.size() - 2;
            std::string repeated = bytes.substr(0, end);
            for (int k = 0; k < times; ++k) {
                repeated += bytes.substr(starts[i], end - starts[i]);
            }
            return repeated + bytes.substr(end);
        }
    }
    throw std::runtime_error("no scan " + std::to_string(scan));
}

std::string withJpegFrame(const std::string& bytes, uint8_t marker, uint8_t precision) {
    // Walking the segments keeps bytes inside tables or metadata from being taken for a frame
    // header. The tables and scans are left alone, so the frame can announce a coding that its
    // data was not written in.
    for (size_t at : jpegSegments(bytes)) {
        const uint8_t kind = uint8_t(bytes[at + 1]);
        if (kind >= 0xC0 && kind <= 0xCF && kind != 0xC4 && kind != 0xC8 && kind != 0xCC) {
            std::string changed = bytes;
            changed[at + 1] = char(marker);
            changed[at + 4] = char(precision); // after the marker and the length
            return changed;
        }
    }
    throw std::runtime_error("no frame header");
}

std::string withJpegSegment(const std::string& bytes, uint8_t marker, const std::string& data) {
    // Built from a list of characters because a string literal would end at the first zero. The
    // two zeros hold the place of the length.
    std::string segment = {char(0xFF), char(marker), 0, 0};
    // The length includes its own two bytes and has 16 bits, so `data` can be at most 65533 bytes
    // before the field wraps.
    writeBig(segment, 2, uint32_t(data.size() + 2), 2);
    return bytes.substr(0, 2) + segment + data + bytes.substr(2);
}

// The tag has to be in the file already. An entry that held an array is cut to a single value:
// after this, StripOffsets of several strips names one strip, and tiffChunkData refuses any index
// but 0.
std::string withTiffValue(const std::string& bytes, uint16_t tag, uint32_t value) {
    std::string changed = bytes;
    const size_t entry = tiffEntry(changed, tag);
    writeLittle(changed, entry + 2, 4, 2); // LONG
    writeLittle(changed, entry + 4, 1, 4);
    writeLittle(changed, entry + 8, value, 4);
    return changed;
}

std::string writeRawStripTiff(const std::string& path, uint32_t width, uint32_t height,
                              uint16_t samples, uint16_t photometric, uint16_t compression,
                              const std::string& strip) {
    TIFF* tiff = startTiff(path, width, height, 8, samples, photometric, compression);
    if (!tiff) {
        return "cannot write the test TIFF";
    }
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    // The raw call stores the bytes without encoding them, so `strip` has to come already in the
    // form that `compression` names, or damaged as the test wants it. Strip 0 is the whole
    // picture, as the rows per strip equal the height.
    return finishTiff(tiff, TIFFWriteRawStrip(tiff, 0, const_cast<char*>(strip.data()),
                                              tmsize_t(strip.size())) >= 0);
}

size_t pngPixelData(const std::string& bytes) {
    size_t at = bytes.find("IDAT");
    if (at == std::string::npos) {
        throw std::runtime_error("no IDAT");
    }
    return at + 4;
}

size_t jpegPixelData(const std::string& bytes) {
    for (size_t at = 2; at + 4 < bytes.size(); ++at) {
        if (uint8_t(bytes[at]) == 0xFF && uint8_t(bytes[at + 1]) == 0xDA) {
            // Steps over the scan header to the first entropy-coded byte: with three components
            // its length is 12, so the data starts at + 14.
            return at + 2 + (uint8_t(bytes[at + 2]) << 8 | uint8_t(bytes[at + 3]));
        }
    }
    throw std::runtime_error("no scan");
}

size_t tiffPixelData(const std::string& bytes) {
    return tiffChunkData(bytes, 0);
}

size_t tiffChunkData(const std::string& bytes, uint32_t chunk) {
    // The bytes 44 01 are tag 324 in little-endian order. They may also turn up by chance in pixel
    // data, so finding them is not enough and tiffEntry then looks for a real entry.
    const bool tiled = bytes.find(std::string("\x44\x01", 2)) != std::string::npos && [&] {
        try {
            tiffEntry(bytes, 324);
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
    }();
    const size_t entry = tiffEntry(bytes, tiled ? 324 : 273); // TileOffsets or StripOffsets
    const uint32_t count = readLittle(bytes, entry + 4, 4);
    const uint32_t type = readLittle(bytes, entry + 2, 2);
    const size_t size = type == 3 ? 2 : 4;
    // Values that fit in four bytes sit in the entry itself, otherwise it holds their position:
    // one LONG or two SHORTs are inline, three SHORTs take 6 bytes and are stored elsewhere.
    const size_t first = count * size <= 4 ? entry + 8 : readLittle(bytes, entry + 8, 4);
    if (chunk >= count) {
        throw std::runtime_error("no such strip or tile");
    }
    return readLittle(bytes, first + size_t(chunk) * size, int(size));
}

} // namespace core
