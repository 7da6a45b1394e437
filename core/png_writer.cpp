// PNG files written through libpng: grey, grey + alpha, RGB and RGBA, 8 or 16 bits, with the
// ICC profile and the resolution, compressed in pieces on several threads.
#include "core/image.h"

#include "core/atomic_file.h"
#include "core/parallel_deflate.h"
#include "core/png_common.h"
#include "core/png_filters.h"
#include "core/tile_workers.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>
#include <zlib.h>

namespace core {

using namespace png_io;

namespace {

void ignoreWarning(png_structp, png_const_charp) {}
// Exiv2's form for binary metadata in a PNG text chunk (the "Raw profile type" chunks of
// other tools): a newline, the kind, a newline, the length in bytes in eight columns, a
// newline, then the bytes in hex, 72 digits a line.
std::string rawProfile(const char* kind, const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    char length[24];
    std::snprintf(length, sizeof length, "%8zu", bytes.size());
    std::string text = std::string("\n") + kind + "\n" + length;
    text.reserve(text.size() + bytes.size() * 2 + bytes.size() / 36 + 2);
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i % 36 == 0) {
            text += '\n';
        }
        text += digits[uint8_t(bytes[i]) >> 4];
        text += digits[uint8_t(bytes[i]) & 15];
    }
    return text + "\n";
}

// The metadata's chunks, all before the image data: EXIF as eXIf, XMP as the iTXt chunk its
// readers look for (uncompressed, so that they find it without inflating), IPTC as a raw
// profile. Made before the write, since encode() must hold nothing with a destructor.
struct PngMetadata {
    std::string exif;
    std::vector<std::string> texts; // what `chunks` point at
    std::vector<png_text> chunks;
    png_color_16 background{};
};

// A keyword as PNG allows it and libpng writes it: 1 to 79 printable Latin-1 characters, no
// space at either end nor two together. libpng reads others, and refuses or rewrites them when
// it writes: such a text is left out rather than fail the write or change its name.
bool writableKeyword(const std::string& keyword) {
    if (keyword.empty() || keyword.size() > 79 || keyword.front() == ' ' || keyword.back() == ' ' ||
        keyword.find("  ") != std::string::npos) {
        return false;
    }
    return std::all_of(keyword.begin(), keyword.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 32 && u <= 126) || u >= 161;
    });
}

png_text textChunk(const TextChunk& text) {
    png_text chunk{};
    chunk.compression = text.kind == TextChunk::Kind::compressed      ? PNG_TEXT_COMPRESSION_zTXt
                        : text.kind == TextChunk::Kind::international ? PNG_ITXT_COMPRESSION_NONE
                        : text.kind == TextChunk::Kind::internationalCompressed
                            ? PNG_ITXT_COMPRESSION_zTXt
                            : PNG_TEXT_COMPRESSION_NONE;
    chunk.key = const_cast<char*>(text.keyword.c_str());
    chunk.text = const_cast<char*>(text.text.c_str());
    if (chunk.compression >= PNG_ITXT_COMPRESSION_NONE) {
        chunk.itxt_length = text.text.size();
        chunk.lang = const_cast<char*>(text.language.c_str());
        chunk.lang_key = const_cast<char*>(text.translated.c_str());
    } else {
        chunk.text_length = text.text.size();
    }
    return chunk;
}

void prepareMetadata(const Metadata& metadata, PngMetadata& prepared) {
    static char xmpKeyword[] = "XML:com.adobe.xmp", iptcKeyword[] = "Raw profile type iptc";
    static char noLanguage[] = "";
    prepared.exif = exifBlock(metadata);
    if (prepared.exif.size() > PNG_UINT_31_MAX) {
        prepared.exif.clear();
    }
    bool commentKept = false;
    for (const TextChunk& text : metadata.texts) {
        if (writableKeyword(text.keyword)) {
            prepared.chunks.push_back(textChunk(text));
            commentKept = commentKept || text.keyword == "Comment";
        }
    }
    static char commentKeyword[] = "Comment";
    if (!metadata.comment.empty() && !commentKept) {
        // A JPEG's comment as the text chunk of the keyword PNG registers for one.
        png_text chunk{};
        chunk.compression = PNG_TEXT_COMPRESSION_NONE;
        chunk.key = commentKeyword;
        chunk.text = const_cast<char*>(metadata.comment.c_str());
        chunk.text_length = metadata.comment.size();
        prepared.chunks.push_back(chunk);
    }
    const Background& b = metadata.background;
    prepared.background = {0, b.red, b.green, b.blue, b.grey};
    prepared.texts.reserve(2); // no reallocation: the chunks point into them
    if (!metadata.xmp.empty()) {
        prepared.texts.push_back(metadata.xmp);
        png_text chunk{};
        chunk.compression = PNG_ITXT_COMPRESSION_NONE;
        chunk.key = xmpKeyword;
        chunk.text = prepared.texts.back().data();
        chunk.itxt_length = prepared.texts.back().size();
        chunk.lang = noLanguage;
        chunk.lang_key = noLanguage;
        prepared.chunks.push_back(chunk);
    }
    if (std::string iptc = iptcResources(metadata); !iptc.empty()) {
        prepared.texts.push_back(rawProfile("iptc", iptc));
        png_text chunk{};
        chunk.compression = PNG_TEXT_COMPRESSION_zTXt;
        chunk.key = iptcKeyword;
        chunk.text = prepared.texts.back().data();
        chunk.text_length = prepared.texts.back().size();
        prepared.chunks.push_back(chunk);
    }
}

// How the rows go into the file: as they are, as grey of fewer bits, or as palette indices.
struct PngLayout {
    bool indexed = false;
    int bits = 8;                                  // of a grey sample or an index
    std::unordered_map<uint32_t, uint8_t> indices; // a pixel's RGBA (opaque without alpha)
};

uint32_t rgbaKey(const uint8_t* pixel, size_t planes) {
    return uint32_t(pixel[0]) << 24 | uint32_t(pixel[1]) << 16 | uint32_t(pixel[2]) << 8 |
           (planes == 4 ? pixel[3] : 255u);
}

// Indexed again when the input was and every pixel is one of its palette's entries; grey of its
// input's depth when every sample is one of that depth's levels. Needs every row.
PngLayout chooseLayout(const Image& image) {
    PngLayout layout;
    const Encoding& encoding = image.encoding;
    const size_t entries = encoding.pngPalette.size() / 3;
    if (entries > 0 && entries <= 256 && image.colour == ColourKind::rgb &&
        image.bytesPerSample == 1) {
        for (size_t i = entries; i-- > 0;) { // the first of equal entries wins
            const uint8_t alpha =
                i < encoding.pngPaletteAlpha.size() ? encoding.pngPaletteAlpha[i] : 255;
            const uint8_t* rgb = &encoding.pngPalette[3 * i];
            const uint8_t entry[4] = {rgb[0], rgb[1], rgb[2], alpha};
            layout.indices[rgbaKey(entry, 4)] = uint8_t(i);
        }
        const size_t planes = size_t(image.planes), count = size_t(image.width) * image.height;
        bool fits = true;
        for (size_t k = 0; fits && k < count; ++k) {
            fits = layout.indices.count(rgbaKey(image.pixels.get() + k * planes, planes)) != 0;
        }
        if (fits) {
            layout.indexed = true;
            layout.bits = encoding.packedBits > 0 ? encoding.packedBits : 8;
            while ((size_t(1) << layout.bits) < entries) {
                layout.bits *= 2;
            }
            return layout;
        }
        layout.indices.clear();
    }
    if (fitsPackedGrey(image, encoding)) {
        layout.bits = encoding.packedBits;
    }
    return layout;
}

// One row of pixels as palette indices of `layout.bits` bits, first pixel in the highest bits.
void packIndices(const PngLayout& layout, const uint8_t* pixels, size_t count, size_t planes,
                 uint8_t* out) {
    std::memset(out, 0, (count * size_t(layout.bits) + 7) / 8);
    for (size_t i = 0; i < count; ++i) {
        const unsigned index = layout.indices.at(rgbaKey(pixels + i * planes, planes));
        const size_t bit = i * size_t(layout.bits);
        out[bit / 8] |= uint8_t(index << (8 - layout.bits - bit % 8));
    }
}

// The signature and the chunks before the image data (which writePieces() writes), all of the
// metadata among them.
bool encode(png_structp png, png_infop info, FILE* file, const Image& image, PngMetadata& metadata,
            const PngLayout& layout) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_init_io(png, file);
    // The profile is carried as it came: libpng's judgement of known sRGB profiles and its
    // other soft checks must not stop the write.
    png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    png_set_benign_errors(png, 1);
    int type = image.colour == ColourKind::grey
                   ? (image.hasAlpha ? PNG_COLOR_TYPE_GRAY_ALPHA : PNG_COLOR_TYPE_GRAY)
                   : (image.hasAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB);
    const bool interlaced = image.encoding.pngInterlaced;
    const bool wide = image.bytesPerSample == 2;
    int depth = wide ? 16 : 8;
    if (layout.indexed) {
        type = PNG_COLOR_TYPE_PALETTE;
        depth = layout.bits;
    } else if (layout.bits < 8) {
        depth = layout.bits;
    }
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), depth, type,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (layout.indexed) {
        const std::vector<uint8_t>& rgb = image.encoding.pngPalette;
        std::vector<png_color> palette(rgb.size() / 3);
        for (size_t i = 0; i < palette.size(); ++i) {
            palette[i] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
        }
        png_set_PLTE(png, info, palette.data(), int(palette.size()));
        const std::vector<uint8_t>& alpha = image.encoding.pngPaletteAlpha;
        if (!alpha.empty()) {
            png_set_tRNS(png, info, alpha.data(), int(alpha.size()), nullptr);
        }
    }
    if (!image.iccProfile.empty()) {
        png_set_iCCP(png, info, "ICC profile", PNG_COMPRESSION_TYPE_BASE, image.iccProfile.data(),
                     png_uint_32(image.iccProfile.size()));
    }
    if (const Resolution& r = image.resolution; r.known()) {
        // pHYs holds pixels per metre, or an aspect ratio without a unit, each 1 to 2^31 - 1:
        // beyond that it is left out rather than wrapped.
        const double perMetre = r.unit == Resolution::Unit::inch         ? 100 / 2.54
                                : r.unit == Resolution::Unit::centimetre ? 100
                                                                         : 1;
        const double x = std::round(r.x * perMetre), y = std::round(r.y * perMetre);
        if (x >= 1 && y >= 1 && x <= PNG_UINT_31_MAX && y <= PNG_UINT_31_MAX) {
            png_set_pHYs(png, info, png_uint_32(x), png_uint_32(y),
                         r.unit == Resolution::Unit::none ? PNG_RESOLUTION_UNKNOWN
                                                          : PNG_RESOLUTION_METER);
        }
    }
    if (const Colorimetry& colour = image.metadata.colour; colour.srgbIntent >= 0) {
        png_set_sRGB(png, info, colour.srgbIntent);
    }
    if (const Colorimetry& colour = image.metadata.colour; colour.gamma > 0) {
        png_set_gAMA(png, info, colour.gamma);
    }
    if (const Colorimetry& colour = image.metadata.colour; colour.hasChromaticities) {
        const double* c = colour.chromaticities;
        png_set_cHRM(png, info, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]);
    }
    if (image.metadata.background.known) {
        png_set_bKGD(png, info, &metadata.background);
    }
    if (!metadata.exif.empty()) {
        png_set_eXIf_1(png, info, png_uint_32(metadata.exif.size()),
                       reinterpret_cast<png_bytep>(metadata.exif.data()));
    }
    if (!metadata.chunks.empty()) {
        png_set_text(png, info, metadata.chunks.data(), int(metadata.chunks.size()));
    }
    png_write_info(png, info);
    return true;
}

// One chunk through libpng; false after its error (recorded).
bool writeChunk(png_structp png, const char* name, const uint8_t* data, size_t size) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_write_chunk(png, reinterpret_cast<png_const_bytep>(name), data, size);
    return true;
}

// The image data is deflated in pieces of whole rows, at least this many filtered bytes each
// (all the rows when fewer): each piece's sync flush costs a few bytes and ends a block. With
// pieces this size a 24 MP RGB photograph makes 267 of them and its file is 0.1% under libpng's
// own (its 8 KB chunks cost more), at Z_RLE and at levels 1 to 9.
constexpr size_t PIECE_BYTES = size_t(256) << 10;

// zlib's settings as libpng would use them: the level chosen, under Z_FILTERED where the rows
// are filtered (libpng's strategy then) and zlib's default strategy where they are not. No level
// chosen: after the adaptive row filters, matches of runs alone (Z_RLE, under which zlib ignores
// the level); on photographs that is within about 2% of zlib's default size (smaller on noisy
// ones) in a fifth to a half of its time.
DeflateSettings pieceSettings(const Encoding& encoding, bool filtered) {
    if (encoding.pngLevel >= 0) {
        return {encoding.pngLevel, filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY};
    }
    return {-1, Z_RLE};
}

// Whether the rows are written as they are (8 or 16 bits a sample), and filtered; packed rows
// (palette indices, grey of fewer bits) go unfiltered, as libpng leaves them by default.
bool wholeSamples(const PngLayout& layout) {
    return !layout.indexed && layout.bits == 8;
}

// The pixels of one of Adam7's passes (or of the whole image, not interlaced): every `dx`-th
// pixel from `x0` of every `dy`-th row from `y0`; `width` x `height` of them (0 x 0: none).
struct PngPass {
    int32_t x0 = 0, y0 = 0, dx = 1, dy = 1;
    int32_t width = 0, height = 0;
};

std::vector<PngPass> passesOf(const Image& image) {
    if (!image.encoding.pngInterlaced) {
        return {{0, 0, 1, 1, image.width, image.height}};
    }
    static const int32_t adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::vector<PngPass> passes;
    for (const auto& p : adam7) {
        PngPass pass{p[0], p[1], p[2], p[3], 0, 0};
        if (image.width > pass.x0 && image.height > pass.y0) { // else the pass is empty
            pass.width = (image.width - pass.x0 + pass.dx - 1) / pass.dx;
            pass.height = (image.height - pass.y0 + pass.dy - 1) / pass.dy;
            passes.push_back(pass);
        }
    }
    return passes;
}

// The bytes of a row of `pass` in the file, filter type apart.
size_t fileRowBytes(const Image& image, const PngLayout& layout, const PngPass& pass) {
    return wholeSamples(layout)
               ? size_t(pass.width) * size_t(image.planes) * size_t(image.bytesPerSample)
               : (size_t(pass.width) * size_t(layout.bits) + 7) / 8;
}

// Row `row` of `pass` as the image holds it: in place when the pass takes every pixel, else
// gathered into `room` (a pass row's pixels).
const uint8_t* passPixels(const Image& image, const PngPass& pass, int32_t row, uint8_t* room) {
    const uint8_t* pixels = image.pixels.get() + size_t(pass.y0 + row * pass.dy) * image.stride();
    if (pass.dx == 1) {
        return pixels;
    }
    const size_t pixelBytes = size_t(image.planes) * size_t(image.bytesPerSample);
    for (int32_t k = 0; k < pass.width; ++k) {
        std::memcpy(room + size_t(k) * pixelBytes,
                    pixels + size_t(pass.x0 + k * pass.dx) * pixelBytes, pixelBytes);
    }
    return room;
}

// `bytes` of pixels in the file's order: 16-bit samples swapped to most significant byte first
// into `room`, 8-bit ones where they are.
const uint8_t* fileOrder(const uint8_t* pixels, size_t bytes, bool wide, uint8_t* room) {
    if (!wide || std::endian::native == std::endian::big) {
        return pixels;
    }
    for (size_t i = 0; i + 1 < bytes; i += 2) {
        room[i] = pixels[i + 1];
        room[i + 1] = pixels[i];
    }
    return room;
}

// The filtered rows [first, end) of `pass` for a piece, after those of the rows before it that
// its matches may reach into (`historyRows`); packed rows with filter type 0 (none).
void filterPiece(const Image& image, const PngLayout& layout, const PngPass& pass, int32_t first,
                 int32_t end, int32_t historyRows, DeflateInput& input) {
    const size_t bytes = fileRowBytes(image, layout, pass), filtered = bytes + 1;
    const size_t pixelBytes = size_t(image.planes) * size_t(image.bytesPerSample);
    const size_t pixelRow = size_t(pass.width) * pixelBytes;
    const int32_t from = std::max(0, first - historyRows);
    input.bytes.resize(size_t(end - from) * filtered);
    input.start = size_t(first - from) * filtered;
    std::vector<uint8_t> gathered(pass.dx == 1 ? 0 : 2 * pixelRow);
    uint8_t* gather[2] = {gathered.data(), gathered.data() + (gathered.empty() ? 0 : pixelRow)};
    if (!wholeSamples(layout)) {
        for (int32_t row = from; row < end; ++row) {
            const uint8_t* pixels = passPixels(image, pass, row, gather[0]);
            uint8_t* out = input.bytes.data() + size_t(row - from) * filtered;
            out[0] = 0;
            if (layout.indexed) { // the layout's map is only read: any thread may
                packIndices(layout, pixels, size_t(pass.width), size_t(image.planes), out + 1);
            } else {
                packGreyRow(pixels, size_t(pass.width), layout.bits, false, out + 1);
            }
        }
        return;
    }
    const bool wide = image.bytesPerSample == 2;
    std::vector<uint8_t> rooms(wide ? 2 * bytes : 0);
    uint8_t* room[2] = {rooms.data(), rooms.data() + (rooms.empty() ? 0 : bytes)};
    // Row k's pixels in the file's order, in the rooms of k's parity.
    auto fileRow = [&](int32_t k) {
        return fileOrder(passPixels(image, pass, k, gather[k % 2]), bytes, wide, room[k % 2]);
    };
    const uint8_t* above = from > 0 ? fileRow(from - 1) : nullptr;
    for (int32_t row = from; row < end; ++row) {
        const uint8_t* pixels = fileRow(row);
        filterRow(pixels, above, bytes, pixelBytes,
                  input.bytes.data() + size_t(row - from) * filtered);
        above = pixels;
    }
}

// The image data as IDAT chunks, deflated in pieces on `threads` threads as the run finishes the
// rows (pass after pass, interlaced); "" or why not (RUN_ENDED when the run failed first).
std::string writePieces(png_structp png, const Image& image, const PngLayout& layout,
                        const FinishedRows* rows, int threads, const PngErrors& errors) {
    const DeflateSettings settings = pieceSettings(image.encoding, wholeSamples(layout));
    const std::vector<PngPass> passes = passesOf(image);
    // An interlaced image's rows are read again by later passes: none is released.
    const bool onePass = !image.encoding.pngInterlaced;
    // Pieces deflated and not yet written, at most: the rest wait for the file.
    const size_t mostWaiting = size_t(8) * size_t(std::max(threads, 1)) + 8;

    ParallelDeflate deflater(settings, threads);
    std::deque<int32_t> needed; // the first image row each piece not yet written reads
    int32_t upcoming = 0;       // the first image row the next piece to be added reads
    std::vector<uint8_t> out;
    size_t released = 0;
    std::string failure;
    // Writes the next piece once it is done (waiting for it when `wait`): 1 when written, 0 when
    // there is none yet, -1 on an error.
    auto writeNext = [&](bool wait) {
        if (!deflater.take(out, wait)) {
            if (deflater.error().empty()) {
                return 0;
            }
            failure = "cannot write PNG: " + deflater.error();
            return -1;
        }
        needed.pop_front();
        if (!writeChunk(png, "IDAT", out.data(), out.size())) {
            failure = std::string("cannot write PNG: ") + errors.message;
            return -1;
        }
        if (rows && onePass) {
            // The written rows the pieces still to come do not read are done with: those
            // queued, or, when none is (deflated as they come, on one thread), the next.
            releaseRows(image, needed.empty() ? upcoming : needed.front(), released, rows);
        }
        return 1;
    };
    int32_t ready = 0;
    for (size_t p = 0; p < passes.size(); ++p) {
        const PngPass& pass = passes[p];
        const size_t filtered = fileRowBytes(image, layout, pass) + 1;
        const auto rowsPerPiece = int32_t(
            std::clamp<size_t>((PIECE_BYTES + filtered - 1) / filtered, 1, size_t(pass.height)));
        // The rows of history a piece filters again before its own (of its pass alone).
        const auto historyRows = int32_t(std::min<size_t>(
            (deflateHistory(settings) + filtered - 1) / filtered, size_t(pass.height)));
        for (int32_t first = 0; first < pass.height; first += rowsPerPiece) {
            const int32_t end = std::min(pass.height, first + rowsPerPiece);
            const int32_t lastRow = pass.y0 + (end - 1) * pass.dy; // of the image
            if (lastRow >= ready && (ready = awaitRows(rows, lastRow + 1, image.height)) < 0) {
                return RUN_ENDED;
            }
            // The piece reads its history's rows and the row above them.
            needed.push_back(pass.y0 + std::max(0, first - historyRows - 1) * pass.dy);
            deflater.add(
                [&image, &layout, &pass, first, end, historyRows](DeflateInput& input) {
                    filterPiece(image, layout, pass, first, end, historyRows, input);
                },
                p + 1 == passes.size() && end == pass.height);
            upcoming = pass.y0 + std::max(0, end - historyRows - 1) * pass.dy;
            for (int written = 1; written > 0;) {
                if ((written = writeNext(deflater.waiting() > mostWaiting)) < 0) {
                    return failure;
                }
            }
        }
    }
    while (deflater.waiting() > 0) {
        if (writeNext(true) < 0) {
            return failure;
        }
    }
    if (rows && onePass) {
        releaseRows(image, image.height, released, rows);
    }
    return writeChunk(png, "IEND", nullptr, 0) ? ""
                                               : std::string("cannot write PNG: ") + errors.message;
}

} // namespace
Expected<void> writePng(const std::string& path, const Image& image, const FinishedRows* rows,
                        int threads) {
    if (Expected<void> holds = formatCanHold(FileFormat::png, image); !holds) {
        return holds;
    }
    FILE* file = openTemporaryStream(path);
    if (!file) {
        return ioError(errno);
    }
    PngMetadata metadata;
    prepareMetadata(image.metadata, metadata);
    PngErrors errors;
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, recordError, ignoreWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // A palette or fewer bits fit only if every pixel does: those wait for the whole image.
    PngLayout layout;
    const bool mayPack = !image.encoding.pngPalette.empty() || image.encoding.packedBits > 0;
    if (mayPack && awaitRows(rows, image.height, image.height) >= 0) {
        layout = chooseLayout(image);
    }
    bool done = info && encode(png, info, file, image, metadata, layout);
    std::string error = done ? "" : std::string("cannot write PNG: ") + errors.message;
    if (done) {
        error =
            writePieces(png, image, layout, rows, threads > 0 ? threads : threadCount(0), errors);
    }
    const int errnum = errno;
    png_destroy_write_struct(&png, &info);
    const bool closed = std::fclose(file) == 0;
    if (!error.empty()) {
        return writeFailure(error, errnum);
    }
    if (!closed) {
        return ioError(errno);
    }
    return {};
}

} // namespace core
