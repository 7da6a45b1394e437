// PNG files read through libpng: grey, grey + alpha, RGB and RGBA, 8 or 16 bits, with the ICC
// profile and the resolution.
#include "core/image.h"

#include "core/atomic_file.h"
#include "core/parallel_deflate.h"
#include "core/png_common.h"
#include "core/png_filters.h"
#include "core/source_rows.h"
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

// Warnings are dropped, but for the one that says a side is over the limit set by
// png_set_user_limits: the error after it says only that the header is invalid.
void noteLimitWarning(png_structp png, png_const_charp text) {
    if (std::strstr(text, "exceeds user limit")) {
        static_cast<PngErrors*>(png_get_error_ptr(png))->overLimit = true;
    }
}

// libpng's own reader says only "Read Error"; this one says whether the file ended.
void readBytes(png_structp png, png_bytep bytes, png_size_t count) {
    FILE* file = static_cast<FILE*>(png_get_io_ptr(png));
    if (std::fread(bytes, 1, count, file) != count) {
        png_error(png,
                  std::feof(file) ? "the file ends early (it is cut short)" : std::strerror(errno));
    }
}

// Deflate turns one byte into at most 1032; a file shorter than that bound allows is not whole.
constexpr uint64_t DEFLATE_LARGEST_RATIO = 1033;
constexpr uint64_t DEFLATE_SLACK = 1024; // [bytes] headers and small images
// The largest chunk libpng may allocate apart from the rows (an ICC profile, a text).
constexpr png_alloc_size_t LARGEST_CHUNK = png_alloc_size_t(32) << 20;

// The chunks libpng is told to drop unread: suggested palettes always (nothing uses them, and
// libpng keeps every one), the text chunks when a file has more than are read.
constexpr png_byte SUGGESTED_PALETTES[] = "sPLT";
constexpr png_byte TEXT_CHUNKS[] = "tEXt\0zTXt\0iTXt";

// The header of a PNG file as it stands (IHDR, the first chunk), before libpng reads it.
struct PngHeader {
    uint32_t width = 0, height = 0;
    int depth = 0, colourType = 0;
    bool interlaced = false;
};

// What a file's text and metadata chunks hold, found by walking its chunks before libpng reads
// any: their decoded size and the number of text chunks, and whether it has transparency.
struct ChunkSurvey {
    uint64_t metadataBytes = 0; // text, ICC profile, EXIF, decoded
    int textChunks = 0;
    bool transparency = false;
};

uint32_t bigEndian(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

// The file read at any offset through a window of 64 KB, so that a walk over many small chunks
// costs a read call every 64 KB rather than one a chunk.
class FileWindow {
  public:
    explicit FileWindow(int descriptor) : descriptor_(descriptor) {}
    // False when the file holds fewer than `count` bytes from `at`.
    bool read(uint64_t at, void* bytes, size_t count) {
        auto* out = static_cast<uint8_t*>(bytes);
        while (count > 0) {
            if (at < start_ || at >= start_ + held_) {
                const ssize_t got = pread(descriptor_, window_, sizeof window_, off_t(at));
                if (got <= 0) {
                    return false;
                }
                start_ = at;
                held_ = size_t(got);
            }
            const size_t piece = std::min<size_t>(count, size_t(start_ + held_ - at));
            std::memcpy(out, window_ + (at - start_), piece);
            out += piece;
            at += piece;
            count -= piece;
        }
        return true;
    }

  private:
    int descriptor_;
    uint64_t start_ = 0;
    size_t held_ = 0;
    uint8_t window_[65536];
};

// The bytes that `count` bytes of zlib data from `at` inflate to, reading at most until `budget`
// is passed (so that the walk costs no more than the budget allows); what is not zlib data ends
// the count where it fails (libpng refuses it later).
uint64_t inflatedSize(FileWindow& file, uint64_t at, uint64_t count, uint64_t budget) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return 0;
    }
    uint8_t in[16384], out[65536];
    uint64_t total = 0;
    int status = Z_OK;
    while (count > 0 && status == Z_OK && total <= budget) {
        const size_t piece = size_t(std::min<uint64_t>(count, sizeof in));
        if (!file.read(at, in, piece)) {
            break;
        }
        at += piece;
        count -= piece;
        stream.next_in = in;
        stream.avail_in = uInt(piece);
        do {
            stream.next_out = out;
            stream.avail_out = sizeof out;
            status = inflate(&stream, Z_NO_FLUSH);
            total += sizeof out - stream.avail_out;
        } while (status == Z_OK && stream.avail_out == 0 && total <= budget);
    }
    inflateEnd(&stream);
    return total;
}

// A chunk's decoded size for the budget: the keyword's and other fields' bytes as they are, the
// compressed part inflated. The chunk's first `headBytes` are at hand to find where that starts.
uint64_t decodedChunkSize(FileWindow& file, uint64_t data, uint32_t length, const uint8_t* head,
                          size_t headBytes, const char* type, uint64_t budget) {
    // zTXt: keyword, 0, method, data. iCCP: name, 0, method, data. iTXt: keyword, 0, compressed
    // flag, method, language, 0, translated keyword, 0, text (compressed when the flag is 1).
    const bool iTXt = std::memcmp(type, "iTXt", 4) == 0;
    const uint8_t* end = head + headBytes;
    const uint8_t* field = std::find(head, end, 0);
    if (field == end) {
        return length; // no keyword: libpng refuses it
    }
    size_t start = size_t(field - head) + 2; // past the 0 and the method
    if (iTXt) {
        if (size_t(field - head) + 3 > headBytes || field[1] == 0) {
            return length; // uncompressed (or too short to say)
        }
        const uint8_t* language = std::find(field + 3, end, 0);
        const uint8_t* translated = language == end ? end : std::find(language + 1, end, 0);
        if (translated == end) {
            return length;
        }
        start = size_t(translated - head) + 1;
    }
    if (start > length) {
        return length;
    }
    return start + inflatedSize(file, data + start, length - start, budget);
}

// The signature (8 bytes), then IHDR's length (4), type (4), 13 bytes of data and checksum (4).
constexpr uint64_t FIRST_CHUNK_END = 8 + 8 + 13 + 4;

// The header when it is one to judge; else false (libpng will say what is wrong with it).
bool readPngHeader(FileWindow& file, PngHeader& header) {
    uint8_t bytes[FIRST_CHUNK_END];
    if (!file.read(0, bytes, sizeof bytes) || bigEndian(bytes + 8) != 13 ||
        std::memcmp(bytes + 12, "IHDR", 4) != 0) {
        return false;
    }
    header = {bigEndian(bytes + 16), bigEndian(bytes + 20), bytes[24], bytes[25], bytes[28] != 0};
    const int depth = header.depth;
    return header.width > 0 && header.height > 0 && header.width <= PNG_UINT_31_MAX &&
           header.height <= PNG_UINT_31_MAX &&
           (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16);
}

// Walks the chunks after the header up to IEND, counting text and metadata until their
// decoded bytes pass `budget`. What it cannot make sense of ends the walk quietly: libpng meets
// it again and says what is wrong.
ChunkSurvey surveyChunks(FileWindow& file, uint64_t budget) {
    ChunkSurvey survey;
    for (uint64_t at = FIRST_CHUNK_END; survey.metadataBytes <= budget;) {
        uint8_t head[8 + 256]; // a chunk's length and type, then its first bytes
        if (!file.read(at, head, 8)) {
            break;
        }
        const uint32_t length = bigEndian(head);
        const char* type = reinterpret_cast<const char*>(head + 4);
        if (length > PNG_UINT_31_MAX || std::memcmp(type, "IEND", 4) == 0) {
            break;
        }
        const uint64_t data = at + 8;
        const bool text = std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 ||
                          std::memcmp(type, "iTXt", 4) == 0;
        if (std::memcmp(type, "tRNS", 4) == 0) {
            survey.transparency = true;
        } else if (std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "eXIf", 4) == 0) {
            survey.metadataBytes += length;
        } else if (text || std::memcmp(type, "iCCP", 4) == 0) {
            const size_t headBytes = std::min<size_t>(length, sizeof head - 8);
            if (!file.read(data, head + 8, headBytes)) {
                break;
            }
            survey.metadataBytes +=
                decodedChunkSize(file, data, length, head + 8, headBytes, type,
                                 budget - std::min(budget, survey.metadataBytes));
        }
        survey.textChunks += text ? 1 : 0;
        at = data + length + 4;
    }
    return survey;
}

// The planes of 8 or 16 bits that the transforms of readHeader() make of a file's pixels.
int outputPlanes(int colourType, bool transparency) {
    const bool colour = (colourType & PNG_COLOR_MASK_COLOR) != 0;
    const bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || transparency;
    return (colour ? 3 : 1) + (alpha ? 1 : 0);
}

// What libpng makes besides the image once the rows start: a row and the previous row at the
// output's depth (and some slack), and for an interlaced image a pointer a row.
uint64_t rowBufferBytes(uint32_t width, uint32_t height, int bytesPerPixel, bool interlaced) {
    return 2 * (uint64_t(width) * uint64_t(bytesPerPixel) + 64) +
           (interlaced ? uint64_t(height) * sizeof(png_bytep) : 0);
}

// The file against the limits before libpng reads it: the header's size first, before any
// chunk is decoded, then the text and metadata chunks; a header that is not one to judge passes
// (libpng will judge it). `textChunks`: how many the file has.
Expected<void> checkChunks(const ImageLimits& limits, int descriptor, int& textChunks,
                           std::vector<std::string>& warnings) {
    textChunks = 0;
    auto file = std::make_unique<FileWindow>(descriptor);
    PngHeader header;
    if (!readPngHeader(*file, header)) {
        return {};
    }
    const uint32_t width = header.width, height = header.height;
    const int colourType = header.colourType;
    const bool interlaced = header.interlaced;
    const int sampleBytes = header.depth == 16 ? 2 : 1;
    const auto check = [&](bool transparency) {
        const int pixelBytes = outputPlanes(colourType, transparency) * sampleBytes;
        return checkImageSize(limits, width, height, pixelBytes,
                              rowBufferBytes(width, height, pixelBytes, interlaced));
    };
    if (Expected<void> fits = check(false); !fits) {
        return fits; // too large whatever the chunks hold
    }
    // The walk stops counting where the text would pass either limit.
    const uint64_t leastBytes =
        uint64_t(width) * height * uint64_t(outputPlanes(colourType, false) * sampleBytes);
    const ChunkSurvey survey = surveyChunks(
        *file, std::min(limits.metadata, limits.memory - std::min(limits.memory, leastBytes)));
    if (Expected<void> fits = check(survey.transparency); !fits) {
        return fits;
    }
    const int pixelBytes = outputPlanes(colourType, survey.transparency) * sampleBytes;
    const uint64_t imageBytes = uint64_t(width) * height * uint64_t(pixelBytes) +
                                rowBufferBytes(width, height, pixelBytes, interlaced);
    if (Expected<void> fits =
            checkMetadataSize(limits, width, height, imageBytes, survey.metadataBytes);
        !fits) {
        return fits;
    }
    textChunks = survey.textChunks;
    if (textChunks > LARGEST_TEXT_CHUNK_COUNT) {
        warnings.push_back("its " + std::to_string(textChunks) + " text chunks are more than the " +
                           std::to_string(LARGEST_TEXT_CHUNK_COUNT) + " read: none is read");
    }
    return {};
}

// A palette file's entries and a low-depth grey file's bits, for the writer to go back to.
void recordPacking(png_structp png, png_infop info, Encoding& encoding) {
    const int bits = png_get_bit_depth(png, info);
    const int type = png_get_color_type(png, info);
    png_colorp palette = nullptr;
    int entries = 0;
    if (type == PNG_COLOR_TYPE_PALETTE && png_get_PLTE(png, info, &palette, &entries) != 0) {
        for (int i = 0; i < entries; ++i) {
            encoding.pngPalette.insert(encoding.pngPalette.end(),
                                       {palette[i].red, palette[i].green, palette[i].blue});
        }
        png_bytep alpha = nullptr;
        int alphas = 0;
        if (png_get_tRNS(png, info, &alpha, &alphas, nullptr) != 0 && alpha) {
            encoding.pngPaletteAlpha.assign(alpha, alpha + std::min(alphas, entries));
        }
        encoding.packedBits = int16_t(bits < 8 ? bits : 0);
    } else if (type == PNG_COLOR_TYPE_GRAY && bits < 8 &&
               png_get_valid(png, info, PNG_INFO_tRNS) == 0) {
        encoding.packedBits = int16_t(bits);
    }
}

// The header, with the reading made strict (no benign errors, no bad checksums) and the
// transforms to 8- or 16-bit planes set. Apart from C++ objects with destructors, since an error
// longjmps; so are startRows() and readRows().
bool readHeader(png_structp png, png_infop info, FILE* file, png_uint_32 largestSide, bool skipText,
                png_size_t& fileRowBytes, bool& wide, Encoding& encoding) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_set_read_fn(png, file, readBytes);
    png_set_option(png, PNG_SKIP_sRGB_CHECK_PROFILE, PNG_OPTION_ON);
    png_set_benign_errors(png, 0);
    png_set_crc_action(png, PNG_CRC_DEFAULT, PNG_CRC_ERROR_QUIT);
    png_set_user_limits(png, largestSide, largestSide);
    png_set_chunk_malloc_max(png, LARGEST_CHUNK);
    // The survey has counted the text chunks: libpng's own count (1000 by default, then an
    // error) is not to stop a file that has at most as many as are read.
    png_set_chunk_cache_max(png, png_uint_32(LARGEST_TEXT_CHUNK_COUNT + 2));
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, SUGGESTED_PALETTES, 1);
    if (skipText) {
        png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, TEXT_CHUNKS, 3);
    }
    png_read_info(png, info);
    recordPacking(png, info, encoding); // before the transforms change what the header says
    fileRowBytes = png_get_rowbytes(png, info);
    wide = png_get_bit_depth(png, info) == 16;
    png_set_expand(png); // palettes to RGB, low-depth grey to 8 bits, tRNS to alpha
    if (wide && std::endian::native == std::endian::little) {
        png_set_swap(png); // the file's 16-bit samples are big-endian
    }
    png_set_interlace_handling(png);
    return true;
}

// libpng makes its row buffers here, so only once the header has been checked.
bool startRows(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    png_read_update_info(png, info);
    return true;
}

// Row by row, so that a file cut short stops at its first missing row; an interlaced image
// needs all its rows at once.
bool readRows(png_structp png, png_infop info, Image& image, bool interlaced, png_bytep* rows) {
    if (setjmp(png_jmpbuf(png))) {
        return false;
    }
    if (interlaced) {
        png_read_image(png, rows);
    } else {
        for (int32_t row = 0; row < image.height; ++row) {
            png_read_row(png, image.pixels.get() + size_t(row) * image.stride(), nullptr);
            noteRowsRead(row + 1);
        }
    }
    png_read_end(png, info); // texts after the image data are kept too
    return true;
}

// Pixels per metre as written from whole dots per inch (the usual case) give those back;
// anything else is per centimetre.
Resolution resolutionFromMetres(png_uint_32 x, png_uint_32 y) {
    const double dpiX = std::round(x * 0.0254), dpiY = std::round(y * 0.0254);
    if (png_uint_32(dpiX / 0.0254 + 0.5) == x && png_uint_32(dpiY / 0.0254 + 0.5) == y) {
        return {dpiX, dpiY, Resolution::Unit::inch};
    }
    return {x / 100.0, y / 100.0, Resolution::Unit::centimetre};
}

// Keywords of the text chunks that hold EXIF, XMP or IPTC, which Exiv2 reads and the writer
// makes again from what it read.
bool carriesMetadata(const char* keyword) {
    return std::strcmp(keyword, "XML:com.adobe.xmp") == 0 ||
           std::strncmp(keyword, "Raw profile type ", 17) == 0;
}

// The bits of a grey sample in the file, before the reader widened it to 8: the fewest that
// make rows of the file's length.
int fileGreyBits(uint32_t width, png_size_t fileRowBytes) {
    for (const int bits : {1, 2, 4}) {
        if ((uint64_t(width) * uint64_t(bits) + 7) / 8 == fileRowBytes) {
            return bits;
        }
    }
    return 8;
}

// The colour chunks, the background and the texts read so far (once the whole file is read,
// texts after the image data included).
void readNotes(png_structp png, png_infop info, png_size_t fileRowBytes, Image& image) {
    Metadata& notes = image.metadata;
    notes.texts.clear(); // read again once the chunks after the image data are in
    if (double gamma = 0; png_get_gAMA(png, info, &gamma) != 0 && gamma > 0) {
        notes.colour.gamma = gamma;
    }
    double* c = notes.colour.chromaticities;
    if (png_get_cHRM(png, info, &c[0], &c[1], &c[2], &c[3], &c[4], &c[5], &c[6], &c[7]) != 0) {
        notes.colour.hasChromaticities = true;
    }
    if (int intent = 0; png_get_sRGB(png, info, &intent) != 0) {
        notes.colour.srgbIntent = intent;
    }
    if (png_color_16p background = nullptr; png_get_bKGD(png, info, &background) != 0) {
        Background& b = notes.background;
        b = {true, background->gray, background->red, background->green, background->blue};
        if (image.colour == ColourKind::grey && image.bytesPerSample == 1) {
            const int bits = fileGreyBits(uint32_t(image.width), fileRowBytes);
            b.grey =
                uint16_t(std::min<uint32_t>(b.grey, (1u << bits) - 1) * 255 / ((1u << bits) - 1));
        }
    }
    png_textp texts = nullptr;
    const int count = png_get_text(png, info, &texts, nullptr);
    for (int k = 0; k < count; ++k) {
        const png_text& text = texts[k];
        if (!text.key || carriesMetadata(text.key)) {
            continue;
        }
        TextChunk chunk;
        chunk.kind = text.compression == PNG_TEXT_COMPRESSION_zTXt ? TextChunk::Kind::compressed
                     : text.compression == PNG_ITXT_COMPRESSION_NONE
                         ? TextChunk::Kind::international
                     : text.compression == PNG_ITXT_COMPRESSION_zTXt
                         ? TextChunk::Kind::internationalCompressed
                         : TextChunk::Kind::plain;
        chunk.keyword = text.key;
        const bool international = text.compression >= PNG_ITXT_COMPRESSION_NONE;
        chunk.text.assign(text.text ? text.text : "",
                          international ? text.itxt_length : text.text_length);
        if (international) {
            chunk.language = text.lang ? text.lang : "";
            chunk.translated = text.lang_key ? text.lang_key : "";
        }
        notes.texts.push_back(std::move(chunk));
    }
}

// What the header promises against the limits and what the file can hold, before libpng makes
// its row buffers.
Expected<void> checkHeader(png_structp png, png_infop info, FILE* file, png_size_t fileRowBytes,
                           const ImageLimits& limits) {
    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const int bytesPerPixel =
        outputPlanes(png_get_color_type(png, info), png_get_valid(png, info, PNG_INFO_tRNS)) *
        (png_get_bit_depth(png, info) == 16 ? 2 : 1);
    if (Expected<void> fits =
            checkImageSize(limits, width, height, bytesPerPixel,
                           rowBufferBytes(width, height, bytesPerPixel, interlaced));
        !fits) {
        return fits;
    }
    struct stat status {};
    if (fstat(fileno(file), &status) == 0 &&
        uint64_t(fileRowBytes) * height / DEFLATE_LARGEST_RATIO >
            uint64_t(status.st_size) + DEFLATE_SLACK) {
        return makeError(ErrorKind::damaged,
                         "damaged PNG: " + std::to_string(status.st_size) + " bytes cannot hold " +
                             std::to_string(width) + " x " + std::to_string(height) +
                             " pixels (the file is cut short or its header is wrong)");
    }
    return {};
}

// What the chunks before the image data tell: profile, resolution, colour notes, texts so far.
void describeBeforeRows(png_structp png, png_infop info, png_size_t fileRowBytes, bool interlaced,
                        Image& image) {
    png_charp name;
    int compression;
    png_bytep profile;
    png_uint_32 length;
    if (png_get_iCCP(png, info, &name, &compression, &profile, &length) != 0) {
        image.iccProfile.assign(profile, profile + length);
    }
    png_uint_32 xPerMetre = 0, yPerMetre = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    if (png_get_pHYs(png, info, &xPerMetre, &yPerMetre, &unit) != 0) {
        image.resolution = unit == PNG_RESOLUTION_METER
                               ? resolutionFromMetres(xPerMetre, yPerMetre)
                               : Resolution{double(xPerMetre), double(yPerMetre)};
    }
    readNotes(png, info, fileRowBytes, image);
    image.encoding.format = FileFormat::png;
    image.encoding.pngInterlaced = interlaced;
}

} // namespace

Expected<void> readPng(const std::string& path, Image& image, std::vector<std::string>& warnings,
                       const ImageLimits& limits) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return ioError(errno);
    }
    int textChunks = 0;
    if (Expected<void> fits = checkChunks(limits, fileno(file), textChunks, warnings); !fits) {
        std::fclose(file);
        return fits;
    }
    PngErrors errors;
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, recordError, noteLimitWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng's own bound on a side, behind the check above: the user's side, or the pixel
    // limit's (a side of an image of one row).
    const png_uint_32 largestSide = png_uint_32(
        std::min<uint64_t>({uint64_t(limits.side), limits.pixels, uint64_t(PNG_UINT_31_MAX)}));
    png_size_t fileRowBytes = 0;
    bool wide = false;
    bool done =
        info && readHeader(png, info, file, largestSide, textChunks > LARGEST_TEXT_CHUNK_COUNT,
                           fileRowBytes, wide, image.encoding);
    Expected<void> read;
    if (!done && errors.overLimit) {
        read = makeError(ErrorKind::tooLarge, "too large: a side over the limit of " +
                                                  std::to_string(largestSide) +
                                                  " pixels (ZEDOVA_PIXEL_LIMIT raises it)");
    } else if (!done) {
        read = info ? readFailure("PNG", errors.message)
                    : makeError(ErrorKind::outOfMemory, "out of memory");
    }
    const bool interlaced = done && png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (read) {
        read = checkHeader(png, info, file, fileRowBytes, limits);
    }
    if (read && !startRows(png, info)) {
        read = readFailure("PNG", errors.message);
    }
    if (read) {
        const int channels = png_get_channels(png, info);
        read = makeImage(image, int32_t(png_get_image_width(png, info)),
                         int32_t(png_get_image_height(png, info)),
                         channels <= 2 ? ColourKind::grey : ColourKind::rgb,
                         channels == 2 || channels == 4, wide ? 2 : 1);
    }
    if (read) {
        // The chunks before the image data, for a listener that starts on the image before its
        // rows are read; the texts after it come in at the end.
        describeBeforeRows(png, info, fileRowBytes, interlaced, image);
        noteDescribed(image);
    }
    std::vector<png_bytep> rows;
    if (read && interlaced) {
        rows.resize(size_t(image.height));
        for (int32_t row = 0; row < image.height; ++row) {
            rows[size_t(row)] = image.pixels.get() + size_t(row) * image.stride();
        }
    }
    if (read && !readRows(png, info, image, interlaced, rows.data())) {
        read = readFailure("PNG", errors.message);
    }
    if (read) {
        readNotes(png, info, fileRowBytes, image);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    if (!read) {
        image = Image{};
    }
    return read;
}

} // namespace core
