// PNG files through libpng: grey, grey + alpha, RGB and RGBA, 8 or 16 bits, with the ICC profile
// and the resolution.
#include "core/image.h"

#include "core/atomic_file.h"
#include "core/parallel_deflate.h"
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

namespace canvas {

namespace {

struct PngErrors {
    char message[200] = "";
    bool overLimit = false; // libpng's warning before "Invalid IHDR data": a side over the limit
};

void recordError(png_structp png, png_const_charp text) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", text);
    png_longjmp(png, 1);
}

void ignoreWarning(png_structp, png_const_charp) {}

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
// chunk is decoded, then the text and metadata chunks. "" also when the header is not one to
// judge (libpng will). `textChunks`: how many the file has.
std::string checkChunks(const ImageLimits& limits, int descriptor, int& textChunks,
                        std::vector<std::string>& warnings) {
    textChunks = 0;
    auto file = std::make_unique<FileWindow>(descriptor);
    PngHeader header;
    if (!readPngHeader(*file, header)) {
        return "";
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
    if (std::string error = check(false); !error.empty()) {
        return error; // too large whatever the chunks hold
    }
    // The walk stops counting where the text would pass either limit.
    const uint64_t leastBytes =
        uint64_t(width) * height * uint64_t(outputPlanes(colourType, false) * sampleBytes);
    const ChunkSurvey survey = surveyChunks(
        *file, std::min(limits.metadata, limits.memory - std::min(limits.memory, leastBytes)));
    if (std::string error = check(survey.transparency); !error.empty()) {
        return error;
    }
    const int pixelBytes = outputPlanes(colourType, survey.transparency) * sampleBytes;
    const uint64_t imageBytes = uint64_t(width) * height * uint64_t(pixelBytes) +
                                rowBufferBytes(width, height, pixelBytes, interlaced);
    if (std::string error =
            checkMetadataSize(limits, width, height, imageBytes, survey.metadataBytes);
        !error.empty()) {
        return error;
    }
    textChunks = survey.textChunks;
    if (textChunks > LARGEST_TEXT_CHUNK_COUNT) {
        warnings.push_back("its " + std::to_string(textChunks) + " text chunks are more than the " +
                           std::to_string(LARGEST_TEXT_CHUNK_COUNT) + " read: none is read");
    }
    return "";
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

// The colour chunks, the background and the texts, once the whole file is read (texts after
// the image data included).
void readNotes(png_structp png, png_infop info, png_size_t fileRowBytes, Image& image) {
    Metadata& notes = image.metadata;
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
std::string checkHeader(png_structp png, png_infop info, FILE* file, png_size_t fileRowBytes,
                        const ImageLimits& limits) {
    const uint32_t width = png_get_image_width(png, info);
    const uint32_t height = png_get_image_height(png, info);
    const bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    const int bytesPerPixel =
        outputPlanes(png_get_color_type(png, info), png_get_valid(png, info, PNG_INFO_tRNS)) *
        (png_get_bit_depth(png, info) == 16 ? 2 : 1);
    if (std::string error =
            checkImageSize(limits, width, height, bytesPerPixel,
                           rowBufferBytes(width, height, bytesPerPixel, interlaced));
        !error.empty()) {
        return error;
    }
    struct stat status {};
    if (fstat(fileno(file), &status) == 0 &&
        uint64_t(fileRowBytes) * height / DEFLATE_LARGEST_RATIO >
            uint64_t(status.st_size) + DEFLATE_SLACK) {
        return "damaged PNG: " + std::to_string(status.st_size) + " bytes cannot hold " +
               std::to_string(width) + " x " + std::to_string(height) +
               " pixels (the file is cut short or its header is wrong)";
    }
    return "";
}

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
        if (rows && onePass && !needed.empty()) {
            // The written rows the pieces still to come do not read are done with.
            releaseRows(image, needed.front(), released);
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
        releaseRows(image, image.height, released);
    }
    return writeChunk(png, "IEND", nullptr, 0) ? ""
                                               : std::string("cannot write PNG: ") + errors.message;
}

} // namespace

std::string readPng(const std::string& path, Image& image, std::vector<std::string>& warnings,
                    const ImageLimits& limits) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return std::strerror(errno);
    }
    int textChunks = 0;
    if (std::string error = checkChunks(limits, fileno(file), textChunks, warnings);
        !error.empty()) {
        std::fclose(file);
        return error;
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
    std::string error = !info  ? std::string("out of memory")
                        : done ? ""
                               : readFailure("PNG", errors.message);
    if (!done && errors.overLimit) {
        error = "too large: a side over the limit of " + std::to_string(largestSide) +
                " pixels (ZEDOVA_PIXEL_LIMIT raises it)";
    }
    const bool interlaced = done && png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (error.empty()) {
        error = checkHeader(png, info, file, fileRowBytes, limits);
    }
    if (error.empty() && !startRows(png, info)) {
        error = readFailure("PNG", errors.message);
    }
    if (error.empty()) {
        const int channels = png_get_channels(png, info);
        error = makeImage(image, int32_t(png_get_image_width(png, info)),
                          int32_t(png_get_image_height(png, info)),
                          channels <= 2 ? ColourKind::grey : ColourKind::rgb,
                          channels == 2 || channels == 4, wide ? 2 : 1);
    }
    std::vector<png_bytep> rows;
    if (error.empty() && interlaced) {
        rows.resize(size_t(image.height));
        for (int32_t row = 0; row < image.height; ++row) {
            rows[size_t(row)] = image.pixels.get() + size_t(row) * image.stride();
        }
    }
    if (error.empty() && !readRows(png, info, image, interlaced, rows.data())) {
        error = readFailure("PNG", errors.message);
    }
    png_charp name;
    int compression;
    png_bytep profile;
    png_uint_32 length;
    if (error.empty() && png_get_iCCP(png, info, &name, &compression, &profile, &length) != 0) {
        image.iccProfile.assign(profile, profile + length);
    }
    png_uint_32 xPerMetre = 0, yPerMetre = 0;
    int unit = PNG_RESOLUTION_UNKNOWN;
    if (error.empty() && png_get_pHYs(png, info, &xPerMetre, &yPerMetre, &unit) != 0) {
        image.resolution = unit == PNG_RESOLUTION_METER
                               ? resolutionFromMetres(xPerMetre, yPerMetre)
                               : Resolution{double(xPerMetre), double(yPerMetre)};
    }
    if (error.empty()) {
        readNotes(png, info, fileRowBytes, image);
    }
    image.encoding.format = FileFormat::png;
    image.encoding.pngInterlaced = interlaced;
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    if (!error.empty()) {
        image = Image{};
        return error;
    }
    return "";
}

std::string writePng(const std::string& path, const Image& image, const FinishedRows* rows,
                     int threads) {
    if (image.colour == ColourKind::cmyk) {
        return "PNG cannot hold CMYK; write a TIFF";
    }
    FILE* file = openTemporaryStream(path);
    if (!file) {
        return std::strerror(errno);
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
    png_destroy_write_struct(&png, &info);
    const bool closed = std::fclose(file) == 0;
    if (!error.empty()) {
        return error;
    }
    return closed ? "" : std::strerror(errno);
}

} // namespace canvas
