// TIFF files through libtiff: grey, RGB, CMYK, each with or without alpha, 8 or 16 bits, with
// their compression, predictor and planes; and float RGB maps.
#include "core/image.h"

#include "core/atomic_file.h"
#include "core/tile_workers.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <tiffio.h>
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif
#include <unistd.h>

namespace canvas {

namespace {

// libtiff's messages for one file. While the pixels are read a warning counts as damage
// (a strip cut short, a fax line that ends early); in the header it is dropped.
struct TiffMessages {
    std::string path; // dropped where libtiff starts a message with it
    std::string error;
    bool readingPixels = false;
};

void keepFirst(TiffMessages& messages, const char* format, va_list arguments) {
    if (messages.error.empty()) {
        char text[256];
        std::vsnprintf(text, sizeof text, format, arguments);
        messages.error = text;
        if (const std::string prefix = messages.path + ": ";
            !messages.path.empty() && messages.error.rfind(prefix, 0) == 0) {
            messages.error.erase(0, prefix.size());
        }
    }
}

int onError(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    keepFirst(*static_cast<TiffMessages*>(user), format, arguments);
    return 1; // handled: not passed on to the process-wide handler
}

int onWarning(TIFF*, void* user, const char*, const char* format, va_list arguments) {
    auto& messages = *static_cast<TiffMessages*>(user);
    if (messages.readingPixels) {
        keepFirst(messages, format, arguments);
    }
    return 1;
}

// `largestAllocation`: libtiff's own bound on any one buffer it makes; 0 = none.
// A file written through libtiff where bytes may be placed ahead, with pwrite, where libtiff is
// to write them later: libtiff's write of the same buffer's bytes to that place only moves on.
// Its end is where libtiff's writes end (bytes placed beyond are cut off at the close).
struct PlacedFile {
    int descriptor = -1;
    uint64_t at = 0, end = 0; // libtiff's place in the file, and the end of what it wrote
    std::map<uint64_t, std::pair<const void*, size_t>> placed; // offset: the bytes' buffer
};

bool writeAt(int descriptor, const void* data, size_t bytes, uint64_t offset) {
    for (size_t done = 0; done < bytes;) {
        const ssize_t wrote = pwrite(descriptor, static_cast<const uint8_t*>(data) + done,
                                     bytes - done, off_t(offset + done));
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += size_t(wrote);
    }
    return true;
}

tmsize_t placedRead(thandle_t handle, void* data, tmsize_t bytes) {
    PlacedFile& file = *static_cast<PlacedFile*>(handle);
    const ssize_t got = pread(file.descriptor, data, size_t(bytes), off_t(file.at));
    file.at += got > 0 ? uint64_t(got) : 0;
    return tmsize_t(got);
}

tmsize_t placedWrite(thandle_t handle, void* data, tmsize_t bytes) {
    PlacedFile& file = *static_cast<PlacedFile*>(handle);
    const auto ahead = file.placed.find(file.at);
    if (ahead != file.placed.end() && ahead->second.first == data &&
        ahead->second.second == size_t(bytes)) {
        file.placed.erase(ahead); // already there
    } else if (!writeAt(file.descriptor, data, size_t(bytes), file.at)) {
        return -1;
    }
    file.at += uint64_t(bytes);
    file.end = std::max(file.end, file.at);
    return bytes;
}

toff_t placedSeek(thandle_t handle, toff_t offset, int whence) {
    PlacedFile& file = *static_cast<PlacedFile*>(handle);
    file.at = whence == SEEK_SET   ? offset
              : whence == SEEK_CUR ? file.at + offset
                                   : file.end + offset;
    return file.at;
}

int placedClose(thandle_t handle) {
    PlacedFile& file = *static_cast<PlacedFile*>(handle);
    const bool cut = ftruncate(file.descriptor, off_t(file.end)) == 0;
    return close(file.descriptor) == 0 && cut ? 0 : -1;
}

toff_t placedSize(thandle_t handle) {
    return static_cast<PlacedFile*>(handle)->end;
}

int placedMap(thandle_t, void**, toff_t*) {
    return 0;
}
void placedUnmap(thandle_t, void*, toff_t) {}

// A file opened for writing with `placed` is written through it.
TIFF* openTiff(const std::string& path, const char* mode, TiffMessages& messages,
               uint64_t largestAllocation, PlacedFile* placed = nullptr) {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) {
        messages.error = "out of memory";
        return nullptr;
    }
    TIFFOpenOptionsSetMaxSingleMemAlloc(
        options, tmsize_t(std::min<uint64_t>(largestAllocation, uint64_t(INT64_MAX))));
    TIFFOpenOptionsSetErrorHandlerExtR(options, onError, &messages);
    TIFFOpenOptionsSetWarningHandlerExtR(options, onWarning, &messages);
    TIFF* tiff = nullptr;
    if (mode[0] == 'r') {
        tiff = TIFFOpenExt(path.c_str(), mode, options);
    } else if (const int descriptor = openTemporaryForWriting(path); descriptor < 0) {
        messages.error = std::strerror(errno);
    } else {
        // libtiff closes the descriptor with the file, but not when the open fails.
        if (placed) {
            placed->descriptor = descriptor;
            tiff =
                TIFFClientOpenExt(path.c_str(), mode, placed, placedRead, placedWrite, placedSeek,
                                  placedClose, placedSize, placedMap, placedUnmap, options);
            if (tiff) {
                TIFFSetFileno(tiff, descriptor);
            }
        } else {
            tiff = TIFFFdOpenExt(descriptor, path.c_str(), mode, options);
        }
        if (!tiff) {
            close(descriptor);
        }
    }
    TIFFOpenOptionsFree(options);
    return tiff;
}

std::string failure(const char* what, const TiffMessages& messages) {
    return messages.error.empty() ? std::string(what) : std::string(what) + ": " + messages.error;
}

// What stopped a read: damage, or libtiff's allocation limit or memory running out.
std::string readFailure(const TiffMessages& messages) {
    return messages.error.empty() ? "damaged TIFF" : canvas::readFailure("TIFF", messages.error);
}

// What the first directory says about the image.
struct TiffShape {
    uint32_t width = 0, height = 0;
    uint16_t photometric = PHOTOMETRIC_MINISBLACK, bits = 1, samples = 1, format = 1;
    uint16_t planar = PLANARCONFIG_CONTIG;
    bool tiled = false;
    uint32_t chunkWidth = 0, chunkRows = 0; // a tile's, or a strip's (the width, rows a strip)
    bool jpegToRgb = false;                 // JPEG-compressed YCbCr that libjpeg makes RGB
};

// libjpeg turns a JPEG-compressed file's YCbCr into RGB itself when asked (as libtiff's RGBA
// reader asks it), so such a file is read as plain RGB, a row at a time: libtiff's RGBA reader
// decodes a strip from its start again for each piece of rows it reads (a 6000 x 4000 file of
// one strip took 0.39 s, of strips of 16 rows 0.08 s).
void askForRgb(TIFF* tiff, const TiffShape& shape) {
    if (shape.jpegToRgb) {
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
}

TiffShape shapeOf(TIFF* tiff) {
    TiffShape shape;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &shape.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &shape.height);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &shape.photometric);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &shape.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &shape.samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &shape.format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &shape.planar);
    shape.tiled = TIFFIsTiled(tiff) != 0;
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    shape.jpegToRgb = shape.photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG &&
                      shape.planar == PLANARCONFIG_CONTIG && shape.bits == 8 && shape.samples == 3;
    if (shape.tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &shape.chunkWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &shape.chunkRows);
    } else {
        uint32_t rows = shape.height;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &rows);
        shape.chunkWidth = shape.width;
        shape.chunkRows =
            std::min(std::max<uint32_t>(rows, 1), std::max<uint32_t>(shape.height, 1));
    }
    return shape;
}

// Pages, not counting reduced-resolution copies of a page; leaves the first directory current.
int pageCount(TIFF* tiff) {
    int pages = 0;
    do {
        uint32_t kind = 0;
        TIFFGetField(tiff, TIFFTAG_SUBFILETYPE, &kind);
        pages += (kind & FILETYPE_REDUCEDIMAGE) ? 0 : 1;
    } while (TIFFReadDirectory(tiff));
    TIFFSetDirectory(tiff, 0);
    return std::max(pages, 1);
}

// Where a strip lies: its plane (planes apart, each plane's strips follow the last plane's),
// its first row and its rows, of which a plane's last strip holds only those left.
struct StripPlace {
    int plane;
    uint32_t top, rows;
};

StripPlace placeOf(const TiffShape& shape, uint32_t strip) {
    const uint32_t perPlane =
        std::max<uint32_t>((shape.height + shape.chunkRows - 1) / shape.chunkRows, 1);
    const int plane = shape.planar == PLANARCONFIG_SEPARATE ? int(strip / perPlane) : 0;
    const uint32_t top = (strip % perPlane) * shape.chunkRows;
    return {plane, top, std::min(shape.chunkRows, shape.height - std::min(top, shape.height))};
}

// The bytes an uncompressed strip or tile holds: a tile is always whole.
uint64_t uncompressedChunkBytes(TIFF* tiff, const TiffShape& shape, uint32_t chunk) {
    return shape.tiled ? uint64_t(TIFFTileSize64(tiff))
                       : uint64_t(TIFFVStripSize64(tiff, placeOf(shape, chunk).rows));
}

// The coding of a JPEG stream from its frame header (SOF0 to SOF15 but DHT 0xC4, JPG 0xC8 and
// DAC 0xCC): false when the bytes hold none before the first scan.
struct JpegFrame {
    bool arithmetic = false;
    int firstWidth = 1, firstHeight = 1; // the first plane's sampling factors
    int widest = 1, tallest = 1;         // the largest factors of any plane
};

bool readJpegFrame(const uint8_t* bytes, size_t count, JpegFrame& frame) {
    if (count < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) {
        return false;
    }
    for (size_t at = 2; at + 4 <= count && bytes[at] == 0xFF;) {
        const uint8_t marker = bytes[at + 1];
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (marker == 0xDA || marker == 0xD9) {
            return false;
        }
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            // Length (2), precision (1), height and width (2 each), planes (1), then 3 bytes a
            // plane: its id, its factors (horizontal in the high nibble), its table.
            const size_t planes = at + 9 < count ? bytes[at + 9] : 0;
            if (planes == 0 || at + 10 + 3 * planes > count) {
                return false;
            }
            frame.arithmetic = marker >= 0xC9;
            for (size_t p = 0; p < planes; ++p) {
                const uint8_t factors = bytes[at + 11 + 3 * p];
                const int across = std::max(factors >> 4, 1), down = std::max(factors & 15, 1);
                if (p == 0) {
                    frame.firstWidth = across;
                    frame.firstHeight = down;
                }
                frame.widest = std::max(frame.widest, across);
                frame.tallest = std::max(frame.tallest, down);
            }
            return true;
        }
        at += 2 + length;
    }
    return false;
}

// The blocks of 8 x 8 of the first plane of a JPEG stream of `width` x `height` pixels.
uint64_t firstPlaneBlocks(const JpegFrame& frame, uint64_t width, uint64_t height) {
    const auto blocks = [](uint64_t pixels, int factor, int largest) {
        const uint64_t samples =
            (pixels * uint64_t(factor) + uint64_t(largest) - 1) / uint64_t(largest);
        return (samples + 7) / 8;
    };
    return blocks(width, frame.firstWidth, frame.widest) *
           blocks(height, frame.firstHeight, frame.tallest);
}

// A JPEG-compressed file's strips or tiles against what their bytes can hold, from the coding
// of the first one (checkJpegStreamHolds): a few hundred bytes of arithmetic coding can claim
// gigabytes (a 346-byte file took 1.5 GB and 29 s).
std::string checkJpegChunks(TIFF* tiff, const TiffShape& shape, uint64_t claimed) {
    uint8_t head[65536];
    const tmsize_t got = shape.tiled ? TIFFReadRawTile(tiff, 0, head, sizeof head)
                                     : TIFFReadRawStrip(tiff, 0, head, sizeof head);
    JpegFrame frame;
    if (got <= 0 || !readJpegFrame(head, size_t(got), frame)) {
        return ""; // libjpeg will say what is wrong
    }
    uint64_t blocks = 0;
    for (uint32_t chunk = 0, count = TIFFNumberOfStrips(tiff); chunk < count; ++chunk) {
        blocks += firstPlaneBlocks(frame, shape.chunkWidth,
                                   shape.tiled ? shape.chunkRows : placeOf(shape, chunk).rows);
    }
    uint32_t tablesBytes = 0;
    void* tables = nullptr;
    TIFFGetField(tiff, TIFFTAG_JPEGTABLES, &tablesBytes, &tables);
    return checkJpegStreamHolds(frame.arithmetic, blocks, claimed + tablesBytes, shape.width,
                                shape.height, "TIFF");
}

// A tile may reach beyond the image (writers use 256 x 256 tiles for any image), but a tile's
// buffer larger than the image itself and than a tile of 1024 x 1024 pixels is a lying
// directory (a 142-byte file of 4 x 3 pixels made the reader reserve 3.2 GB for one tile).
std::string checkTileSize(TIFF* tiff, const TiffShape& shape) {
    const uint64_t pixelBytes = (uint64_t(shape.bits) * shape.samples + 7) / 8;
    const uint64_t largest =
        std::max(uint64_t(shape.width) * shape.height, uint64_t(1) << 20) * pixelBytes;
    if (!shape.tiled || uint64_t(TIFFTileSize64(tiff)) <= largest) {
        return "";
    }
    return "damaged TIFF: its tiles of " + std::to_string(shape.chunkWidth) + " x " +
           std::to_string(shape.chunkRows) + " pixels are far larger than its image of " +
           std::to_string(shape.width) + " x " + std::to_string(shape.height) +
           " (its directory is wrong)";
}

// The strips or tiles the directory points at must lie in the file, and uncompressed ones must
// hold their pixels: a lying directory is refused before any buffer is made for it.
std::string checkChunks(TIFF* tiff, const TiffShape& shape, const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return std::strerror(errno);
    }
    uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    const uint64_t fileSize = uint64_t(status.st_size);
    const uint32_t count = TIFFNumberOfStrips(tiff);
    uint64_t claimed = 0;
    for (uint32_t chunk = 0; chunk < count; ++chunk) {
        int failed = 0;
        const uint64_t offset = TIFFGetStrileOffsetWithErr(tiff, chunk, &failed);
        const uint64_t bytes = TIFFGetStrileByteCountWithErr(tiff, chunk, &failed);
        claimed += bytes;
        if (failed || offset > fileSize || bytes > fileSize - offset || claimed > fileSize) {
            return "damaged TIFF: its strips or tiles lie beyond the end of the file (it is cut "
                   "short or its directory is wrong)";
        }
        if (compression == COMPRESSION_NONE && bytes < uncompressedChunkBytes(tiff, shape, chunk)) {
            return "damaged TIFF: its strips or tiles hold fewer bytes than their pixels (it is "
                   "cut short or its directory is wrong)";
        }
    }
    return compression == COMPRESSION_JPEG ? checkJpegChunks(tiff, shape, claimed) : "";
}

// Plane `plane` of `columns` pixels of `planes` samples, into a row of that plane alone.
template <typename Sample>
void gatherPlane(const uint8_t* in, uint8_t* out, size_t columns, int planes, int plane) {
    const uint8_t* from = in + size_t(plane) * sizeof(Sample);
    const size_t step = size_t(planes) * sizeof(Sample);
    for (size_t k = 0; k < columns; ++k) {
        Sample value;
        std::memcpy(&value, from + k * step, sizeof(Sample));
        std::memcpy(out + k * sizeof(Sample), &value, sizeof(Sample));
    }
}

#if defined(__x86_64__)
// The first of every 16 pixels of 3 or 4 8-bit samples taken apart with byte shuffles, 16 pixels
// a step; returns how many pixels it did (the rest are the caller's).
[[gnu::target("ssse3")]] size_t deinterleaveBytes(const uint8_t* in, uint8_t* const* out,
                                                  size_t columns, int planes) {
    // Sample p of pixel k lies in vector (planes k + p) / 16 of a step, at byte (planes k + p) %
    // 16; a shuffle mask a plane and vector, 0x80 where the byte comes from another vector.
    alignas(16) uint8_t masks[4][4][16];
    for (int p = 0; p < planes; ++p) {
        for (int v = 0; v < planes; ++v) {
            for (int k = 0; k < 16; ++k) {
                const int at = planes * k + p;
                masks[p][v][k] = uint8_t(at / 16 == v ? at % 16 : 0x80);
            }
        }
    }
    size_t k = 0;
    for (; k + 16 <= columns; k += 16) {
        __m128i vectors[4];
        for (int v = 0; v < planes; ++v) {
            vectors[v] = _mm_loadu_si128(
                reinterpret_cast<const __m128i*>(in + k * size_t(planes) + size_t(v) * 16));
        }
        for (int p = 0; p < planes; ++p) {
            __m128i plane = _mm_setzero_si128();
            for (int v = 0; v < planes; ++v) {
                plane = _mm_or_si128(
                    plane,
                    _mm_shuffle_epi8(
                        vectors[v], _mm_load_si128(reinterpret_cast<const __m128i*>(masks[p][v]))));
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out[p] + k), plane);
        }
    }
    return k;
}
#endif

// Every plane of `columns` pixels of `planes` samples, each into a row of its own, in one pass.
template <typename Sample>
void deinterleaveRow(const uint8_t* in, uint8_t* const* out, size_t columns, int planes) {
    const auto sample = [in](size_t at) {
        Sample value;
        std::memcpy(&value, in + at * sizeof(Sample), sizeof(Sample));
        return value;
    };
    const auto put = [](uint8_t* row, size_t k, Sample value) {
        std::memcpy(row + k * sizeof(Sample), &value, sizeof(Sample));
    };
    size_t done = 0;
#if defined(__x86_64__)
    static const bool shuffles = __builtin_cpu_supports("ssse3");
    if (sizeof(Sample) == 1 && (planes == 3 || planes == 4) && shuffles) {
        done = deinterleaveBytes(in, out, columns, planes);
    }
#endif
    if (planes == 3) {
        for (size_t k = done; k < columns; ++k) {
            put(out[0], k, sample(3 * k));
            put(out[1], k, sample(3 * k + 1));
            put(out[2], k, sample(3 * k + 2));
        }
    } else if (planes == 4) {
        for (size_t k = done; k < columns; ++k) {
            put(out[0], k, sample(4 * k));
            put(out[1], k, sample(4 * k + 1));
            put(out[2], k, sample(4 * k + 2));
            put(out[3], k, sample(4 * k + 3));
        }
    } else {
        for (size_t k = 0; k < columns; ++k) {
            for (int p = 0; p < planes; ++p) {
                put(out[p], k, sample(k * size_t(planes) + size_t(p)));
            }
        }
    }
}

// Samples of `columns` pixels, `samples` interleaved in `in`, to planes `first` .. of pixels of
// `planes` samples in `out`, each inverted when `invert` has its bit (MINISWHITE's first plane).
template <typename Sample>
void scatterSamples(const uint8_t* in, uint8_t* out, uint32_t columns, int samples, int planes,
                    unsigned invert) {
    const Sample flip = Sample(~Sample(0));
    for (int s = 0; s < samples; ++s) {
        const Sample mask = (invert >> s) & 1 ? flip : Sample(0);
        const uint8_t* from = in + size_t(s) * sizeof(Sample);
        uint8_t* to = out + size_t(s) * sizeof(Sample);
        for (uint32_t column = 0; column < columns; ++column) {
            Sample value;
            std::memcpy(&value, from + size_t(column) * size_t(samples) * sizeof(Sample),
                        sizeof(Sample));
            value = Sample(value ^ mask); // 255 - v is v ^ 255 (0xFFFF for 16 bits)
            std::memcpy(to + size_t(column) * size_t(planes) * sizeof(Sample), &value,
                        sizeof(Sample));
        }
    }
}

// One row of a chunk into the image: `samples` interleaved samples a pixel (1 for a plane of a
// planar file, whose plane is `firstPlane`), 8 or 16 bits (native-endian from libtiff) as they
// are, the first plane inverted for MINISWHITE.
void putRow(const TiffShape& shape, const uint8_t* in, uint8_t* out, uint32_t columns, int samples,
            int firstPlane, int planes) {
    const size_t sampleBytes = shape.bits / 8;
    const bool inverted = shape.photometric == PHOTOMETRIC_MINISWHITE && firstPlane == 0;
    if (samples == planes && !inverted) {
        std::memcpy(out, in, size_t(columns) * size_t(planes) * sampleBytes); // whole pixels
        return;
    }
    if (sampleBytes == 2) {
        scatterSamples<uint16_t>(in, out, columns, samples, planes, inverted ? 1 : 0);
    } else {
        scatterSamples<uint8_t>(in, out, columns, samples, planes, inverted ? 1 : 0);
    }
}

// One row of each of the `planes` planes of a planar file into the row of interleaved pixels
// `out`, written in order; the first plane inverted for MINISWHITE.
template <typename Sample>
void interleaveRow(const uint8_t* const* in, uint8_t* out, uint32_t columns, int planes,
                   bool inverted) {
    const Sample flip = inverted ? Sample(~Sample(0)) : Sample(0);
    const auto sample = [](const uint8_t* row, uint32_t column) {
        Sample value;
        std::memcpy(&value, row + size_t(column) * sizeof(Sample), sizeof(Sample));
        return value;
    };
    const auto put = [&](uint32_t column, int plane, Sample value) {
        std::memcpy(out + (size_t(column) * size_t(planes) + size_t(plane)) * sizeof(Sample),
                    &value, sizeof(Sample));
    };
    switch (planes) {
    case 3:
        for (uint32_t c = 0; c < columns; ++c) {
            put(c, 0, Sample(sample(in[0], c) ^ flip));
            put(c, 1, sample(in[1], c));
            put(c, 2, sample(in[2], c));
        }
        return;
    case 4:
        for (uint32_t c = 0; c < columns; ++c) {
            put(c, 0, Sample(sample(in[0], c) ^ flip));
            put(c, 1, sample(in[1], c));
            put(c, 2, sample(in[2], c));
            put(c, 3, sample(in[3], c));
        }
        return;
    default:
        for (uint32_t c = 0; c < columns; ++c) {
            put(c, 0, Sample(sample(in[0], c) ^ flip));
            for (int p = 1; p < planes; ++p) {
                put(c, p, sample(in[p], c));
            }
        }
    }
}

// Files of a shape read directly: 8 or 16 bits, grey, RGB or CMYK, optional alpha; strips row
// by row, tiles one at a time, stopping at the first error.
std::string readPlain(TIFF* tiff, const TiffShape& shape, Image& image, TiffMessages& messages) {
    const int passes = shape.planar == PLANARCONFIG_SEPARATE ? shape.samples : 1;
    const int samples = shape.planar == PLANARCONFIG_SEPARATE ? 1 : shape.samples;
    const size_t bufferBytes =
        size_t(shape.tiled ? TIFFTileSize64(tiff) : TIFFScanlineSize64(tiff));
    const size_t rowBytes =
        shape.tiled ? size_t(TIFFTileRowSize64(tiff)) : size_t(TIFFScanlineSize64(tiff));
    if (bufferBytes == 0 || rowBytes == 0) {
        return readFailure(messages);
    }
    // Uninitialised: each read fills what is used.
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(bufferBytes);
    for (int pass = 0; pass < passes; ++pass) {
        for (uint32_t top = 0; top < shape.height; top += shape.chunkRows) {
            for (uint32_t left = 0; left < shape.width; left += shape.chunkWidth) {
                const uint32_t rows = std::min(shape.chunkRows, shape.height - top);
                const uint32_t columns = std::min(shape.chunkWidth, shape.width - left);
                if (shape.tiled &&
                    TIFFReadTile(tiff, buffer.get(), left, top, 0, uint16_t(pass)) < 0) {
                    return readFailure(messages);
                }
                for (uint32_t row = 0; row < rows; ++row) {
                    const uint8_t* in = buffer.get() + (shape.tiled ? row * rowBytes : 0);
                    if (!shape.tiled &&
                        TIFFReadScanline(tiff, buffer.get(), top + row, uint16_t(pass)) < 0) {
                        return readFailure(messages);
                    }
                    if (!messages.error.empty()) {
                        return readFailure(messages);
                    }
                    uint8_t* out = image.pixels.get() + size_t(top + row) * image.stride() +
                                   (size_t(left) * size_t(image.planes) + size_t(pass)) *
                                       size_t(image.bytesPerSample);
                    putRow(shape, in, out, columns, samples, pass, image.planes);
                }
            }
        }
    }
    return "";
}

// Grey of 1, 2 or 4 bits a sample, first pixel in the highest bits: each row into 8-bit levels
// spread over 0..255, inverted for MINISWHITE, strips row by row, tiles one at a time.
std::string readPackedGrey(TIFF* tiff, const TiffShape& shape, Image& image,
                           TiffMessages& messages) {
    const size_t bufferBytes =
        size_t(shape.tiled ? TIFFTileSize64(tiff) : TIFFScanlineSize64(tiff));
    const size_t rowBytes =
        shape.tiled ? size_t(TIFFTileRowSize64(tiff)) : size_t(TIFFScanlineSize64(tiff));
    if (bufferBytes == 0 || rowBytes == 0) {
        return readFailure(messages);
    }
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(bufferBytes);
    const unsigned bits = shape.bits, mask = (1u << bits) - 1, step = 255u / mask;
    const bool inverted = shape.photometric == PHOTOMETRIC_MINISWHITE;
    for (uint32_t top = 0; top < shape.height; top += shape.chunkRows) {
        for (uint32_t left = 0; left < shape.width; left += shape.chunkWidth) {
            const uint32_t rows = std::min(shape.chunkRows, shape.height - top);
            const uint32_t columns = std::min(shape.chunkWidth, shape.width - left);
            if (shape.tiled && TIFFReadTile(tiff, buffer.get(), left, top, 0, 0) < 0) {
                return readFailure(messages);
            }
            for (uint32_t row = 0; row < rows; ++row) {
                const uint8_t* in = buffer.get() + (shape.tiled ? row * rowBytes : 0);
                if (!shape.tiled && TIFFReadScanline(tiff, buffer.get(), top + row, 0) < 0) {
                    return readFailure(messages);
                }
                if (!messages.error.empty()) {
                    return readFailure(messages);
                }
                uint8_t* out = image.pixels.get() + size_t(top + row) * image.stride() + left;
                for (uint32_t column = 0; column < columns; ++column) {
                    const size_t bit = size_t(column) * bits;
                    const unsigned level = unsigned(in[bit / 8] >> (8 - bits - bit % 8)) & mask;
                    out[column] = uint8_t(inverted ? 255 - level * step : level * step);
                }
            }
        }
    }
    return "";
}

// Strips of at most this size are read on several threads; a file of fewer or larger strips
// (one strip holding the whole image, say) is read on one.
constexpr uint64_t PARALLEL_STRIP_BYTES = uint64_t(4) << 20;
constexpr uint64_t PARALLEL_IMAGE_BYTES = uint64_t(2) << 20; // smaller images: not worth it

// Strips `first` to `end` - 1 of a plain striped file, through a handle of this thread's own
// (a libtiff handle is for one thread); whole pixels are decoded straight into the image.
std::string readStrips(const std::string& path, const TiffShape& shape, Image& image,
                       uint32_t first, uint32_t end, uint64_t largestAllocation) {
    TiffMessages messages;
    messages.path = path;
    TIFF* tiff = openTiff(path, "r", messages, largestAllocation);
    if (!tiff) {
        return readFailure(messages);
    }
    askForRgb(tiff, shape);
    messages.readingPixels = true;
    const bool separate = shape.planar == PLANARCONFIG_SEPARATE;
    const int samples = separate ? 1 : shape.samples;
    const bool direct = samples == image.planes && shape.photometric != PHOTOMETRIC_MINISWHITE;
    const size_t rowBytes = size_t(TIFFScanlineSize64(tiff));
    std::unique_ptr<uint8_t[]> buffer;
    if (!direct) {
        buffer = std::make_unique_for_overwrite<uint8_t[]>(size_t(TIFFStripSize64(tiff)));
    }
    std::string error;
    for (uint32_t strip = first; strip < end && error.empty(); ++strip) {
        const auto [plane, top, rows] = placeOf(shape, strip);
        uint8_t* out = image.pixels.get() + size_t(top) * image.stride();
        const tmsize_t wanted = tmsize_t(size_t(rows) * rowBytes);
        if (TIFFReadEncodedStrip(tiff, strip, direct ? out : buffer.get(), wanted) != wanted ||
            !messages.error.empty()) {
            error = readFailure(messages);
            break;
        }
        for (uint32_t row = 0; !direct && row < rows; ++row) {
            putRow(shape, buffer.get() + size_t(row) * rowBytes,
                   out + size_t(row) * image.stride() +
                       size_t(plane) * size_t(image.bytesPerSample),
                   shape.width, samples, plane, image.planes);
        }
    }
    TIFFClose(tiff);
    return error;
}

// A plain striped file on `threads` threads, a run of strips each, when it has enough strips of
// a small enough size; false when it is to be read on this thread alone.
bool readStripsInParallel(TIFF* tiff, const std::string& path, const TiffShape& shape, Image& image,
                          const ImageLimits& limits, std::string& error) {
    const uint32_t strips = TIFFNumberOfStrips(tiff);
    const uint64_t stripBytes = uint64_t(TIFFStripSize64(tiff));
    const int threads = int(std::min<uint32_t>(uint32_t(std::max(limits.threads, 1)), strips / 2));
    if (shape.tiled || threads < 2 || stripBytes == 0 || stripBytes > PARALLEL_STRIP_BYTES ||
        image.byteCount() < PARALLEL_IMAGE_BYTES ||
        image.byteCount() + uint64_t(threads) * stripBytes > limits.memory) {
        return false;
    }
    std::vector<std::string> errors(static_cast<size_t>(threads));
    {
        TileWorkers workers(threads);
        for (int k = 0; k < threads; ++k) {
            const uint32_t first = uint32_t(uint64_t(strips) * uint64_t(k) / uint64_t(threads));
            const uint32_t end = uint32_t(uint64_t(strips) * uint64_t(k + 1) / uint64_t(threads));
            workers.run([&, k, first, end](int) {
                errors[size_t(k)] = readStrips(path, shape, image, first, end, limits.memory);
            });
        }
        workers.drain();
    }
    // The error of the first strips that failed, as one thread reading in order would meet it.
    const auto failed = std::find_if(errors.begin(), errors.end(),
                                     [](const std::string& one) { return !one.empty(); });
    error = failed == errors.end() ? "" : *failed;
    return true;
}

// Rows of an uncompressed planar file a piece: each plane's rows of a piece are read, then
// interleaved into the image while they are in the cache.
constexpr uint32_t PLANAR_PIECE_ROWS = 16;

// Where the rows of an uncompressed striped file lie in it, to read them without libtiff: a
// strip holds its rows one after the other, each TIFFScanlineSize bytes.
struct PlanarRows {
    std::vector<uint64_t> stripOffsets;
    uint32_t stripsPerPlane = 1;
    size_t rowBytes = 0;
    bool swapped = false;      // 16-bit samples of the other byte order
    bool reversedBits = false; // FillOrder 2: libtiff reverses each byte's bits
};

uint64_t offsetOf(const PlanarRows& place, const TiffShape& shape, int plane, uint32_t row) {
    const uint32_t strip = uint32_t(plane) * place.stripsPerPlane + row / shape.chunkRows;
    return place.stripOffsets[strip] + uint64_t(row % shape.chunkRows) * place.rowBytes;
}

// Rows `first` to `end` - 1 of every plane of an uncompressed planar file, read with pread (the
// descriptor is shared; each thread its own buffer) and interleaved into the image. The bytes
// are turned as libtiff turns them (bits reversed for FillOrder 2, samples swapped).
std::string readPlanarRows(int descriptor, const PlanarRows& place, const TiffShape& shape,
                           Image& image, uint32_t first, uint32_t end) {
    const int planes = image.planes;
    const size_t pieceBytes = size_t(PLANAR_PIECE_ROWS) * place.rowBytes;
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(pieceBytes * size_t(planes));
    for (uint32_t top = first; top < end; top += PLANAR_PIECE_ROWS) {
        const uint32_t rows = std::min(PLANAR_PIECE_ROWS, end - top);
        for (int plane = 0; plane < planes; ++plane) {
            uint8_t* into = buffer.get() + size_t(plane) * pieceBytes;
            // Rows of one strip lie together: one read each run of them.
            for (uint32_t row = 0; row < rows;) {
                uint32_t run = 1;
                const uint64_t at = offsetOf(place, shape, plane, top + row);
                while (row + run < rows && (top + row + run) % shape.chunkRows != 0) {
                    ++run;
                }
                const size_t bytes = size_t(run) * place.rowBytes;
                for (size_t done = 0; done < bytes;) {
                    const ssize_t got =
                        pread(descriptor, into + size_t(row) * place.rowBytes + done, bytes - done,
                              off_t(at + done));
                    if (got <= 0) {
                        if (got < 0 && errno == EINTR) {
                            continue;
                        }
                        return got < 0 ? canvas::readFailure("TIFF", std::strerror(errno))
                                       : "damaged TIFF";
                    }
                    done += size_t(got);
                }
                row += run;
            }
            const size_t pieceUsed = size_t(rows) * place.rowBytes;
            if (place.reversedBits) {
                TIFFReverseBits(into, tmsize_t(pieceUsed));
            }
            if (place.swapped && shape.bits == 16) {
                TIFFSwabArrayOfShort(reinterpret_cast<uint16_t*>(into), tmsize_t(pieceUsed / 2));
            }
        }
        const bool inverted = shape.photometric == PHOTOMETRIC_MINISWHITE;
        for (uint32_t row = 0; row < rows; ++row) {
            const uint8_t* in[5];
            for (int plane = 0; plane < planes; ++plane) {
                in[plane] =
                    buffer.get() + size_t(plane) * pieceBytes + size_t(row) * place.rowBytes;
            }
            uint8_t* out = image.pixels.get() + size_t(top + row) * image.stride();
            if (shape.bits == 16) {
                interleaveRow<uint16_t>(in, out, shape.width, planes, inverted);
            } else {
                interleaveRow<uint8_t>(in, out, shape.width, planes, inverted);
            }
        }
    }
    return "";
}

// An uncompressed planar striped file of 8 or 16 bits, a band of rows a thread, every plane of
// a row read beside the others, so each row of the image is written once, in order (through
// libtiff a plane at a time took 3.6 times an interleaved file's whole run at 24 MP); false
// when it is not such a file.
bool readPlanarInParallel(TIFF* tiff, const std::string& path, const TiffShape& shape, Image& image,
                          const ImageLimits& limits, std::string& error) {
    uint16_t compression = COMPRESSION_NONE, fillOrder = FILLORDER_MSB2LSB;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_FILLORDER, &fillOrder);
    if (shape.tiled || shape.planar != PLANARCONFIG_SEPARATE || compression != COMPRESSION_NONE ||
        image.planes < 2 || image.planes > 5 || shape.samples != uint16_t(image.planes)) {
        return false;
    }
    PlanarRows place;
    place.rowBytes = size_t(TIFFScanlineSize64(tiff));
    place.stripsPerPlane =
        std::max<uint32_t>((shape.height + shape.chunkRows - 1) / shape.chunkRows, 1);
    place.swapped = TIFFIsByteSwapped(tiff) != 0;
    place.reversedBits = fillOrder == FILLORDER_LSB2MSB;
    const uint32_t strips = TIFFNumberOfStrips(tiff);
    if (place.rowBytes != size_t(shape.width) * size_t(shape.bits / 8) ||
        strips < place.stripsPerPlane * uint32_t(image.planes)) {
        return false;
    }
    place.stripOffsets.resize(strips);
    for (uint32_t strip = 0; strip < strips; ++strip) {
        place.stripOffsets[strip] = TIFFGetStrileOffset(tiff, strip); // checked by checkChunks
    }
    const uint64_t pieceBytes =
        uint64_t(PLANAR_PIECE_ROWS) * place.rowBytes * uint64_t(image.planes);
    const uint32_t bands = (shape.height + PLANAR_PIECE_ROWS - 1) / PLANAR_PIECE_ROWS;
    int threads = int(std::min<uint32_t>(uint32_t(std::max(limits.threads, 1)), bands));
    if (image.byteCount() < PARALLEL_IMAGE_BYTES) {
        threads = 1;
    }
    while (threads > 1 && image.byteCount() + uint64_t(threads) * pieceBytes > limits.memory) {
        --threads;
    }
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        error = canvas::readFailure("TIFF", std::strerror(errno));
        return true;
    }
    std::vector<std::string> errors(static_cast<size_t>(threads));
    {
        TileWorkers workers(threads);
        for (int k = 0; k < threads; ++k) {
            // Bands of whole pieces, so the rows of a piece stay with one thread.
            const uint32_t first =
                uint32_t(uint64_t(bands) * uint64_t(k) / uint64_t(threads)) * PLANAR_PIECE_ROWS;
            const uint32_t end = std::min<uint32_t>(
                uint32_t(uint64_t(bands) * uint64_t(k + 1) / uint64_t(threads)) * PLANAR_PIECE_ROWS,
                shape.height);
            workers.run([&, k, first, end](int) {
                errors[size_t(k)] = readPlanarRows(descriptor, place, shape, image, first, end);
            });
        }
        workers.drain();
    }
    close(descriptor);
    const auto failed = std::find_if(errors.begin(), errors.end(),
                                     [](const std::string& one) { return !one.empty(); });
    error = failed == errors.end() ? "" : *failed;
    return true;
}

// Rows of RGBA a piece: a strip's or tile row's worth, but at most about 16 MB, since a strip
// may be the whole image (bilevel pages are often one strip that a few KB can hold).
uint32_t rgbaPieceRows(const TiffShape& shape) {
    constexpr uint64_t PIECE_BYTES = uint64_t(16) << 20;
    const uint64_t rows = PIECE_BYTES / std::max<uint64_t>(1, uint64_t(shape.width) * 4);
    return uint32_t(std::clamp<uint64_t>(rows, 1, shape.chunkRows));
}

// Anything else libtiff can turn into RGBA (palettes, bilevel, YCbCr, ...): a piece of rows at a
// time, stopping at the first error.
std::string readThroughRgba(TIFF* tiff, const TiffShape& shape, Image& image,
                            TiffMessages& messages) {
    char problem[1024] = "";
    TIFFRGBAImage reader{};
    if (!TIFFRGBAImageOK(tiff, problem) || !TIFFRGBAImageBegin(&reader, tiff, 1, problem)) {
        return std::string("unsupported TIFF: ") + problem;
    }
    // The rows as stored, as every other kind is read: the orientation tag goes to the output
    // unchanged, so turning the pixels as well would turn the picture twice.
    reader.req_orientation = reader.orientation;
    // Uninitialised, so that memory is spent only on the rows a read fills.
    const uint32_t pieceRows = rgbaPieceRows(shape);
    auto raster = std::make_unique_for_overwrite<uint32_t[]>(size_t(shape.width) * pieceRows);
    std::string error;
    for (uint32_t top = 0; top < shape.height && error.empty(); top += pieceRows) {
        const uint32_t rows = std::min(pieceRows, shape.height - top);
        reader.row_offset = int(top);
        reader.col_offset = 0;
        if (!TIFFRGBAImageGet(&reader, raster.get(), shape.width, rows) ||
            !messages.error.empty()) {
            error = readFailure(messages);
            break;
        }
        uint8_t* out = image.pixels.get() + size_t(top) * image.stride();
        for (size_t i = 0; i < size_t(rows) * shape.width; ++i) {
            const uint32_t pixel = raster[i];
            *out++ = uint8_t(TIFFGetR(pixel));
            *out++ = uint8_t(TIFFGetG(pixel));
            *out++ = uint8_t(TIFFGetB(pixel));
            if (image.hasAlpha) {
                *out++ = uint8_t(TIFFGetA(pixel));
            }
        }
    }
    TIFFRGBAImageEnd(&reader);
    return error;
}

// Unsigned samples are read as they are, signed ones of 8 or 16 bits offset into the unsigned
// range (and back when written); the rest is refused, floats included (the filter's samples are
// integers).
std::string sampleFormatProblem(const TiffShape& shape, bool plain) {
    const std::string bits = std::to_string(shape.bits);
    switch (shape.format) {
    case SAMPLEFORMAT_UINT:
        return "";
    case SAMPLEFORMAT_INT:
        return plain ? ""
                     : "unsupported TIFF: signed samples of " + bits +
                           " bits (signed samples of 8 and 16 bits are read)";
    case SAMPLEFORMAT_IEEEFP:
        return "unsupported TIFF: " + bits +
               "-bit floating-point samples (integer samples of 8 and 16 bits are read)";
    case SAMPLEFORMAT_VOID:
        return "unsupported TIFF: samples of no stated format (SampleFormat 4, void)";
    case SAMPLEFORMAT_COMPLEXINT:
    case SAMPLEFORMAT_COMPLEXIEEEFP:
        return "unsupported TIFF: complex samples";
    default:
        return "unsupported TIFF: SampleFormat " + std::to_string(shape.format);
    }
}

// The first extra sample's kind: EXTRASAMPLE_UNSPECIFIED when there is none.
uint16_t alphaKind(TIFF* tiff) {
    uint16_t extra = 0;
    uint16_t* kinds = nullptr;
    return TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra, &kinds) && extra > 0 && kinds
               ? kinds[0]
               : uint16_t(EXTRASAMPLE_UNSPECIFIED);
}

// Signed to offset and back: the top bit of each of `count` samples of `bytes` (1 or 2,
// native-endian) inverted.
void flipSignBits(uint8_t* samples, size_t count, int bytes) {
    for (size_t i = 0; i < count; ++i) {
        if (bytes == 1) {
            samples[i] ^= 0x80;
        } else {
            uint16_t value;
            std::memcpy(&value, samples + 2 * i, 2);
            value ^= 0x8000;
            std::memcpy(samples + 2 * i, &value, 2);
        }
    }
}

// Premultiplied colour to straight, to the nearest: each colour sample times the largest
// value, over alpha; none where alpha is 0. A colour above its alpha (not premultiplied at all)
// saturates. premultiply() gives each sample back exactly: the error here is at most half a
// step, and alpha over the largest value shrinks it below half of one there.
template <typename Sample>
void unpremultiply(Sample* pixels, size_t count, int planes) {
    constexpr uint64_t LARGEST = Sample(~Sample(0));
    for (size_t i = 0; i < count; ++i) {
        Sample* pixel = pixels + i * size_t(planes);
        const uint64_t alpha = pixel[planes - 1];
        for (int p = 0; p < planes - 1; ++p) {
            pixel[p] =
                alpha == 0
                    ? 0
                    : Sample(std::min<uint64_t>(LARGEST, (pixel[p] * LARGEST + alpha / 2) / alpha));
        }
    }
}

// Straight colour to premultiplied, to the nearest.
template <typename Sample>
void premultiply(Sample* pixels, size_t count, int planes) {
    constexpr uint64_t LARGEST = Sample(~Sample(0));
    for (size_t i = 0; i < count; ++i) {
        Sample* pixel = pixels + i * size_t(planes);
        const uint64_t alpha = pixel[planes - 1];
        for (int p = 0; p < planes - 1; ++p) {
            pixel[p] = Sample((pixel[p] * alpha + LARGEST / 2) / LARGEST);
        }
    }
}

// What the image holds against what the file stores: signs flipped, alpha straightened (`in`)
// or the other way.
void convertSamples(uint8_t* pixels, size_t count, const Image& image, bool in) {
    const Encoding& encoding = image.encoding;
    const size_t samples = count * size_t(image.planes);
    if (encoding.tiffSignedSamples) {
        flipSignBits(pixels, samples, image.bytesPerSample);
    }
    if (!encoding.tiffAssociatedAlpha || !image.hasAlpha) {
        return;
    }
    if (image.bytesPerSample == 2) {
        auto* wide = reinterpret_cast<uint16_t*>(pixels);
        in ? unpremultiply(wide, count, image.planes) : premultiply(wide, count, image.planes);
    } else {
        in ? unpremultiply(pixels, count, image.planes) : premultiply(pixels, count, image.planes);
    }
}

std::string readFirstPage(TIFF* tiff, const std::string& path, Image& image,
                          const ImageLimits& limits, TiffMessages& messages) {
    if (int pages = pageCount(tiff); pages > 1) {
        return "unsupported TIFF: " + std::to_string(pages) +
               " pages; one page a file is read (split it first)";
    }
    if (!messages.error.empty()) {
        return readFailure(messages);
    }
    const TiffShape shape = shapeOf(tiff);
    askForRgb(tiff, shape);
    uint16_t inks = INKSET_CMYK;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &inks);
    const uint16_t photometric = shape.photometric;
    const bool plainPhotometric = photometric == PHOTOMETRIC_MINISBLACK ||
                                  photometric == PHOTOMETRIC_MINISWHITE ||
                                  photometric == PHOTOMETRIC_RGB || shape.jpegToRgb ||
                                  (photometric == PHOTOMETRIC_SEPARATED && inks == INKSET_CMYK);
    const bool plain = plainPhotometric && (shape.bits == 8 || shape.bits == 16);
    // Bilevel and 2- or 4-bit grey: read as grey, not through RGBA.
    const bool packedGrey =
        (photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE) &&
        shape.samples == 1 && (shape.bits == 1 || shape.bits == 2 || shape.bits == 4);
    if (std::string error = sampleFormatProblem(shape, plain); !error.empty()) {
        return error;
    }
    if (!plain && photometric == PHOTOMETRIC_SEPARATED) {
        return "unsupported TIFF: separated planes that are not CMYK";
    }
    if (std::string error = checkTileSize(tiff, shape); !error.empty()) {
        return error;
    }
    ColourKind colour = ColourKind::rgb;
    bool alpha = false;
    uint64_t buffers = uint64_t(shape.tiled ? TIFFTileSize64(tiff) : TIFFScanlineSize64(tiff));
    if (packedGrey) {
        colour = ColourKind::grey;
    } else if (plain) {
        colour = photometric == PHOTOMETRIC_RGB || shape.jpegToRgb ? ColourKind::rgb
                 : photometric == PHOTOMETRIC_SEPARATED            ? ColourKind::cmyk
                                                                   : ColourKind::grey;
        const int16_t colourPlanes = planesFor(colour, false);
        if (shape.samples != colourPlanes && shape.samples != colourPlanes + 1) {
            return "unsupported TIFF: " + std::to_string(shape.samples) + " samples per pixel";
        }
        alpha = shape.samples > colourPlanes;
    } else {
        uint16_t extra = 0;
        uint16_t* kinds = nullptr;
        TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra, &kinds);
        alpha = extra > 0 && shape.samples > 1;
        // The RGBA rows of one piece, and libtiff's buffer for a strip or tile of the file.
        buffers = uint64_t(shape.width) * rgbaPieceRows(shape) * 4 +
                  uint64_t(shape.tiled ? TIFFTileSize64(tiff) : TIFFStripSize64(tiff));
    }
    if (shape.format == SAMPLEFORMAT_INT && alpha && alphaKind(tiff) == EXTRASAMPLE_ASSOCALPHA) {
        return "unsupported TIFF: signed samples with premultiplied alpha";
    }
    const int16_t sampleBytes = plain && shape.bits == 16 ? 2 : 1;
    if (std::string error = checkImageSize(limits, shape.width, shape.height,
                                           planesFor(colour, alpha) * sampleBytes, buffers);
        !error.empty()) {
        return error;
    }
    if (std::string error = checkChunks(tiff, shape, path); !error.empty()) {
        return error;
    }
    // The tags of metadata libtiff has read (no more than the file holds), counted against the
    // same budget as a PNG's text.
    uint64_t metadataBytes = 0;
    for (const uint32_t tag : {uint32_t(TIFFTAG_ICCPROFILE), uint32_t(TIFFTAG_XMLPACKET),
                               uint32_t(TIFFTAG_PHOTOSHOP), uint32_t(TIFFTAG_RICHTIFFIPTC)}) {
        uint32_t length = 0;
        void* data = nullptr;
        if (TIFFGetField(tiff, tag, &length, &data)) {
            metadataBytes += uint64_t(length) * (tag == TIFFTAG_RICHTIFFIPTC ? 4 : 1);
        }
    }
    if (std::string error =
            checkMetadataSize(limits, shape.width, shape.height,
                              uint64_t(shape.width) * shape.height *
                                      uint64_t(planesFor(colour, alpha) * sampleBytes) +
                                  buffers,
                              metadataBytes);
        !error.empty()) {
        return error;
    }
    if (std::string error = makeImage(image, int32_t(shape.width), int32_t(shape.height), colour,
                                      alpha, sampleBytes);
        !error.empty()) {
        return error;
    }
    messages.readingPixels = true;
    std::string error;
    try {
        if (!plain || (!readPlanarInParallel(tiff, path, shape, image, limits, error) &&
                       !readStripsInParallel(tiff, path, shape, image, limits, error))) {
            error = packedGrey ? readPackedGrey(tiff, shape, image, messages)
                    : plain    ? readPlain(tiff, shape, image, messages)
                               : readThroughRgba(tiff, shape, image, messages);
        }
    } catch (const std::bad_alloc&) {
        return "out of memory for the buffers of " + std::to_string(shape.width) + " x " +
               std::to_string(shape.height) + " pixels";
    }
    // libtiff's RGBA passes premultiplied samples through as they are (it premultiplies only
    // straight RGB of 8 and 16 bits, read here without it).
    image.encoding.tiffSignedSamples = shape.format == SAMPLEFORMAT_INT;
    image.encoding.tiffAssociatedAlpha = alpha && alphaKind(tiff) == EXTRASAMPLE_ASSOCALPHA;
    if (error.empty()) {
        convertSamples(image.pixels.get(), size_t(image.width) * size_t(image.height), image, true);
    }
    return error;
}

// The compression an output keeps of its input's: the common lossless ones and JPEG; others
// (the bilevel codings among them) cannot hold what is written and give none.
uint16_t writableCompression(uint16_t compression) {
    switch (compression) {
    case COMPRESSION_LZW:
    case TIFF_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_JPEG:
    case COMPRESSION_ZSTD:
        return compression;
    case COMPRESSION_DEFLATE: // 32946, Deflate's old code
        return TIFF_DEFLATE;
    case COMPRESSION_OJPEG:
        return COMPRESSION_JPEG;
    default:
        return COMPRESSION_NONE;
    }
}

// The fax codings, which hold bilevel pixels alone.
bool isFaxCoding(uint16_t compression) {
    return compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
}

bool takesPredictor(uint16_t compression) {
    return compression == COMPRESSION_LZW || compression == TIFF_DEFLATE ||
           compression == COMPRESSION_ZSTD;
}

} // namespace

std::string readTiff(const std::string& path, Image& image, std::vector<std::string>&,
                     const ImageLimits& limits) {
    TiffMessages messages;
    messages.path = path;
    TIFF* tiff = openTiff(path, "r", messages, limits.memory);
    if (!tiff) {
        return readFailure(messages);
    }
    std::string error = readFirstPage(tiff, path, image, limits, messages);
    if (error.empty()) {
        Encoding& encoding = image.encoding;
        encoding.format = FileFormat::tiff;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &encoding.tiffCompression);
        // Only the codecs with a predictor know the tag.
        uint16_t predictor = PREDICTOR_NONE;
        if (takesPredictor(writableCompression(encoding.tiffCompression)) &&
            TIFFGetField(tiff, TIFFTAG_PREDICTOR, &predictor)) {
            encoding.tiffPredictor = predictor;
        }
        const TiffShape shape = shapeOf(tiff);
        encoding.tiffSeparatePlanes = shape.planar == PLANARCONFIG_SEPARATE;
        if (shape.tiled) {
            encoding.tiffTileWidth = shape.chunkWidth;
            encoding.tiffTileHeight = shape.chunkRows;
        }
        if (image.colour == ColourKind::grey && shape.bits < 8) {
            encoding.packedBits = int16_t(shape.bits);
            encoding.tiffMinIsWhite = shape.photometric == PHOTOMETRIC_MINISWHITE;
        }
        encoding.tiffBig = TIFFIsBigTIFF(tiff) != 0;
    }
    float xResolution = 0, yResolution = 0;
    uint16_t unit = RESUNIT_INCH;
    if (error.empty() && TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xResolution) &&
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yResolution)) {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        image.resolution = {xResolution, yResolution,
                            unit == RESUNIT_INCH         ? Resolution::Unit::inch
                            : unit == RESUNIT_CENTIMETER ? Resolution::Unit::centimetre
                                                         : Resolution::Unit::none};
    }
    uint32_t length = 0;
    void* profile = nullptr;
    if (error.empty() && TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &profile) && profile) {
        auto* bytes = static_cast<const uint8_t*>(profile);
        image.iccProfile.assign(bytes, bytes + length);
    }
    TIFFClose(tiff);
    if (!error.empty()) {
        image = Image{};
    }
    return error;
}

namespace {

// The largest file `image` makes with `compression`: LZW's codes of up to 12 bits can spend
// 1.5 bytes on a byte, PackBits a byte on 128, deflate and zstd a few in a thousand; JPEG
// makes less than its input. Besides: the directory, the profile and the metadata.
uint64_t largestTiffBytes(const Image& image, uint16_t compression) {
    const uint64_t pixels = image.byteCount();
    const uint64_t coded = compression == COMPRESSION_LZW        ? pixels / 2 * 3
                           : compression == COMPRESSION_PACKBITS ? pixels / 128 * 129
                           : compression == COMPRESSION_NONE     ? pixels
                                                                 : pixels / 64 * 65;
    return coded + image.iccProfile.size() + (uint64_t(64) << 20);
}

// A tag's values as numbers, from the bytes of its TIFF type (native byte order).
std::vector<double> numbersOf(const ExifTag& tag) {
    std::vector<double> numbers(tag.count);
    const uint8_t* at = tag.value.data();
    for (uint32_t k = 0; k < tag.count; ++k) {
        auto next = [&at]<typename T>(T) {
            T value;
            std::memcpy(&value, at, sizeof value);
            at += sizeof value;
            return value;
        };
        switch (tag.type) {
        case TIFF_BYTE:
        case TIFF_UNDEFINED:
            numbers[k] = next(uint8_t());
            break;
        case TIFF_SBYTE:
            numbers[k] = next(int8_t());
            break;
        case TIFF_SHORT:
            numbers[k] = next(uint16_t());
            break;
        case TIFF_SSHORT:
            numbers[k] = next(int16_t());
            break;
        case TIFF_LONG:
        case TIFF_IFD:
            numbers[k] = next(uint32_t());
            break;
        case TIFF_SLONG:
            numbers[k] = next(int32_t());
            break;
        case TIFF_RATIONAL: {
            const uint32_t numerator = next(uint32_t()), denominator = next(uint32_t());
            numbers[k] = denominator ? double(numerator) / denominator : 0;
            break;
        }
        case TIFF_SRATIONAL: {
            const int32_t numerator = next(int32_t()), denominator = next(int32_t());
            numbers[k] = denominator ? double(numerator) / denominator : 0;
            break;
        }
        case TIFF_FLOAT:
            numbers[k] = next(float());
            break;
        case TIFF_DOUBLE:
            numbers[k] = next(double());
            break;
        default:
            return {};
        }
    }
    return numbers;
}

bool isReal(TIFFDataType type) {
    return type == TIFF_RATIONAL || type == TIFF_SRATIONAL || type == TIFF_FLOAT ||
           type == TIFF_DOUBLE;
}

// `numbers` as the array of `size`-byte elements libtiff keeps for a field of `type`; false
// when one does not fit that type (a SHORT field given 70000, a BYTE field given -1).
bool packedAs(TIFFDataType type, int size, const std::vector<double>& numbers,
              std::vector<uint8_t>& bytes) {
    if (numbers.empty()) {
        return false;
    }
    const bool signedType =
        type == TIFF_SBYTE || type == TIFF_SSHORT || type == TIFF_SLONG || type == TIFF_SLONG8;
    const double bits = 8.0 * size;
    // libtiff refuses to write a RATIONAL below 0 (the whole directory with it).
    const double lowest = type == TIFF_RATIONAL ? 0
                          : isReal(type)        ? -HUGE_VAL
                          : signedType          ? -std::exp2(bits - 1)
                                                : 0;
    const double highest = isReal(type) ? HUGE_VAL
                           : signedType ? std::exp2(bits - 1) - 1
                                        : std::exp2(bits) - 1;
    bytes.resize(numbers.size() * size_t(size));
    uint8_t* at = bytes.data();
    for (const double number : numbers) {
        if (!(number >= lowest && number <= highest) ||
            (isReal(type) && size == 4 && std::fabs(number) > FLT_MAX)) {
            return false;
        }
        auto put = [&at](auto value) {
            std::memcpy(at, &value, sizeof value);
            at += sizeof value;
        };
        if (isReal(type)) {
            size == 4 ? put(float(number)) : put(number);
        } else if (signedType) {
            size == 1   ? put(int8_t(number))
            : size == 2 ? put(int16_t(number))
            : size == 4 ? put(int32_t(number))
                        : put(int64_t(number));
        } else {
            size == 1   ? put(uint8_t(number))
            : size == 2 ? put(uint16_t(number))
            : size == 4 ? put(uint32_t(number))
                        : put(uint64_t(number));
        }
    }
    return true;
}

// Counted bytes (an XMP packet, IIM records) into a field that libtiff takes with a count.
bool setCounted(TIFF* tiff, uint32_t tag, const std::string& bytes) {
    const TIFFField* field = TIFFFindField(tiff, tag, TIFF_ANY);
    if (!field || bytes.empty()) {
        return false;
    }
    // A field of longs (IPTC in older libtiff) counts in whole ones, zero-padded.
    const size_t unit = size_t(std::max(TIFFFieldSetGetSize(field), 1));
    std::vector<uint8_t> padded(bytes.begin(), bytes.end());
    padded.resize((padded.size() + unit - 1) / unit * unit);
    const uint32_t count = uint32_t(padded.size() / unit);
    return TIFFFieldWriteCount(field) == TIFF_VARIABLE2
               ? TIFFSetField(tiff, tag, count, padded.data()) == 1
               : count <= 0xFFFF && TIFFSetField(tiff, tag, int(count), padded.data()) == 1;
}

// Tags libtiff does not know are written as they came: their own type, any count.
const TIFFField* fieldFor(TIFF* tiff, const ExifTag& tag) {
    if (const TIFFField* known = TIFFFindField(tiff, tag.tag, TIFF_ANY)) {
        return known;
    }
    static char name[] = "carried";
    TIFFFieldInfo info{
        tag.tag, TIFF_VARIABLE2, TIFF_VARIABLE2, TIFFDataType(tag.type), FIELD_CUSTOM, 1, 1, name};
    if (TIFFMergeFieldInfo(tiff, &info, 1) != 0) {
        return nullptr;
    }
    return TIFFFindField(tiff, tag.tag, TIFF_ANY);
}

// One EXIF tag into the current directory, in the form libtiff's field for it takes: counted
// or fixed arrays, or one value (numbers converted to the field's own type). A tag libtiff
// cannot take in that form is left out.
bool setExifTag(TIFF* tiff, const ExifTag& tag) {
    const TIFFField* field = fieldFor(tiff, tag);
    if (!field) {
        return false;
    }
    const TIFFDataType type = TIFFFieldDataType(field);
    const int size = TIFFFieldSetGetSize(field);
    const int writeCount = TIFFFieldWriteCount(field);
    const bool counted = TIFFFieldPassCount(field) != 0;
    std::vector<uint8_t> bytes;
    uint32_t count = tag.count;
    if (type == TIFF_ASCII ||
        ((type == TIFF_UNDEFINED || type == TIFF_BYTE) &&
         (tag.type == TIFF_UNDEFINED || tag.type == TIFF_BYTE || tag.type == TIFF_ASCII))) {
        bytes = tag.value;
        if (type == TIFF_ASCII && (tag.type != TIFF_ASCII || bytes.empty() || bytes.back() != 0)) {
            bytes.push_back(0);
        }
        count = uint32_t(bytes.size());
    } else if (tag.type == TIFF_ASCII || size <= 0) {
        return false; // text for a number, or a kind of field libtiff sets in a way of its own
    } else if (!packedAs(type, size, numbersOf(tag), bytes)) {
        return false; // values the field's type cannot hold
    }
    if (counted) {
        if (writeCount == TIFF_VARIABLE2) {
            return TIFFSetField(tiff, tag.tag, count, bytes.data()) == 1;
        }
        return count <= 0xFFFF && TIFFSetField(tiff, tag.tag, int(count), bytes.data()) == 1;
    }
    if (type == TIFF_ASCII) {
        return TIFFSetField(tiff, tag.tag, reinterpret_cast<const char*>(bytes.data())) == 1;
    }
    if (writeCount == 1 && count >= 1) {
        uint64_t raw = 0;
        std::memcpy(&raw, bytes.data(), size_t(size));
        if (isReal(type)) {
            return TIFFSetField(tiff, tag.tag, numbersOf(tag)[0]) == 1;
        }
        if (size <= 2) {
            // Promoted through the call as an int, as libtiff reads it back.
            return TIFFSetField(tiff, tag.tag, size == 1 ? int(bytes[0]) : int(uint16_t(raw))) == 1;
        }
        return size == 4 ? TIFFSetField(tiff, tag.tag, uint32_t(raw)) == 1
                         : TIFFSetField(tiff, tag.tag, raw) == 1;
    }
    if (writeCount > 1 && count == uint32_t(writeCount)) {
        return TIFFSetField(tiff, tag.tag, bytes.data()) == 1; // a fixed number of values
    }
    return false;
}

// libtiff keeps a rational as a floating-point number and writes its own nearest fraction
// (1/250 as 8589935/2147483648). Once a directory is in the file, the fractions as they came
// go back where libtiff wrote the tag with the same type and count: a classic TIFF's entry is
// 12 bytes (tag, type, count, then the value's offset, a rational's 8 bytes a value being more
// than the 4 an entry holds), in the machine's byte order as libtiff writes new files.
bool restoreFractions(TIFF* tiff, uint64_t offset, const std::vector<ExifTag>& tags,
                      ExifTag::Directory directory) {
    if (offset == 0 || TIFFIsBigTIFF(tiff) || TIFFIsByteSwapped(tiff)) {
        return true;
    }
    const int descriptor = TIFFFileno(tiff);
    uint16_t entries = 0;
    if (pread(descriptor, &entries, 2, off_t(offset)) != 2) {
        return false;
    }
    std::vector<uint8_t> table(size_t(entries) * 12);
    if (pread(descriptor, table.data(), table.size(), off_t(offset + 2)) != ssize_t(table.size())) {
        return false;
    }
    for (size_t k = 0; k < entries; ++k) {
        uint16_t tag, type;
        uint32_t count, at;
        std::memcpy(&tag, &table[k * 12], 2);
        std::memcpy(&type, &table[k * 12 + 2], 2);
        std::memcpy(&count, &table[k * 12 + 4], 4);
        std::memcpy(&at, &table[k * 12 + 8], 4);
        if (type != TIFF_RATIONAL && type != TIFF_SRATIONAL) {
            continue;
        }
        const auto given = std::find_if(tags.begin(), tags.end(), [&](const ExifTag& t) {
            return t.directory == directory && t.tag == tag && t.type == type && t.count == count;
        });
        if (given != tags.end() && pwrite(descriptor, given->value.data(), given->value.size(),
                                          off_t(at)) != ssize_t(given->value.size())) {
            return false;
        }
    }
    return true;
}

// The offset of the first directory, from a classic TIFF's header (0 for another).
uint64_t firstDirectory(TIFF* tiff) {
    uint32_t offset = 0;
    if (TIFFIsBigTIFF(tiff) || TIFFIsByteSwapped(tiff) ||
        pread(TIFFFileno(tiff), &offset, 4, 4) != 4) {
        return 0;
    }
    return offset;
}

// Points the entry of `tag` in the directory at `offset` at `count` values at `at`: the maker
// note, written apart from libtiff. In the machine's byte order, a classic TIFF's directory
// counts its entries in 16 bits, each 12 bytes: tag, type, 32-bit count, 32-bit offset; a
// BigTIFF's in 64 bits, each 20 bytes, count and offset of 64 bits.
bool pointEntry(TIFF* tiff, uint64_t offset, uint16_t tag, uint64_t count, uint64_t at) {
    const int descriptor = TIFFFileno(tiff);
    const bool big = TIFFIsBigTIFF(tiff) != 0;
    uint64_t entries = 0;
    uint16_t classicEntries = 0;
    if (big ? pread(descriptor, &entries, 8, off_t(offset)) != 8
            : pread(descriptor, &classicEntries, 2, off_t(offset)) != 2) {
        return false;
    }
    if (!big) {
        entries = classicEntries;
    }
    const uint64_t first = offset + (big ? 8 : 2), size = big ? 20 : 12;
    for (uint64_t k = 0; k < entries; ++k) {
        const off_t entry = off_t(first + size * k);
        uint16_t number = 0;
        if (pread(descriptor, &number, 2, entry) != 2) {
            return false;
        }
        if (number == tag) {
            if (big) {
                const uint64_t value[2] = {count, at};
                return pwrite(descriptor, value, 16, entry + 4) == 16;
            }
            const uint32_t value[2] = {uint32_t(count), uint32_t(at)};
            return pwrite(descriptor, value, 8, entry + 4) == 8;
        }
    }
    return false;
}

// The interoperability, Exif and GPS directories of `tags` (the Exif one with `note` and the
// pointer to the interoperability one), written before the image's own, the last two each at
// its offset (0: none). libtiff writes a custom directory on its own, apart from the chain of
// images; the image's directory then points at them. The interoperability tags are none
// libtiff knows: on the Exif directory's fields they are written as they came.
bool writeExifDirectories(TIFF* tiff, std::vector<ExifTag> tags, const MakerNote& note,
                          uint64_t& exifOffset, uint64_t& gpsOffset) {
    exifOffset = gpsOffset = 0;
    // A maker note past the 4 bytes of an entry goes where Exiv2 put it in its EXIF block,
    // ahead of everything libtiff writes after the header: offsets within it that count from
    // the TIFF header hold there too. The entry first gets 4 bytes of its own, then points at
    // the note (a BigTIFF's entry holds 8 bytes, its header is 16).
    const bool big = TIFFIsBigTIFF(tiff) != 0;
    const bool placed = note.bytes.size() > (big ? 8u : 4u) && note.offset >= (big ? 16u : 8u) &&
                        !TIFFIsByteSwapped(tiff);
    if (placed && pwrite(TIFFFileno(tiff), note.bytes.data(), note.bytes.size(),
                         off_t(note.offset)) != ssize_t(note.bytes.size())) {
        return false;
    }
    if (!note.bytes.empty()) {
        ExifTag tag{ExifTag::Directory::exif, EXIFTAG_MAKERNOTE, TIFF_UNDEFINED, 4, {}};
        tag.value.assign(note.bytes.begin(), note.bytes.end());
        tag.value.resize(placed ? (big ? 8 : 4) : note.bytes.size());
        tag.count = uint32_t(tag.value.size());
        tags.push_back(std::move(tag));
    }
    bool switched = false; // from the image's directory to a custom one
    for (const ExifTag::Directory directory : {ExifTag::Directory::interoperability,
                                               ExifTag::Directory::exif, ExifTag::Directory::gps}) {
        if (std::none_of(tags.begin(), tags.end(),
                         [&](const ExifTag& tag) { return tag.directory == directory; })) {
            continue;
        }
        const bool gps = directory == ExifTag::Directory::gps;
        if ((gps ? TIFFCreateGPSDirectory(tiff) : TIFFCreateEXIFDirectory(tiff)) != 0) {
            return false;
        }
        switched = true;
        bool any = false, noted = false;
        for (const ExifTag& tag : tags) {
            if (tag.directory == directory) {
                const bool set = setExifTag(tiff, tag);
                any = set || any;
                noted = noted || (set && tag.tag == EXIFTAG_MAKERNOTE);
            }
        }
        // libtiff cannot write a directory of no entries.
        uint64_t written = 0;
        if (any && (!TIFFWriteCustomDirectory(tiff, &written) ||
                    !restoreFractions(tiff, written, tags, directory) ||
                    (placed && noted &&
                     !pointEntry(tiff, written, EXIFTAG_MAKERNOTE, uint32_t(note.bytes.size()),
                                 note.offset)))) {
            return false;
        }
        TIFFFreeDirectory(tiff);
        if (directory == ExifTag::Directory::interoperability && written) {
            // The Exif directory's pointer to it: a LONG, as EXIF has it.
            ExifTag pointer{ExifTag::Directory::exif, TIFFTAG_INTEROPERABILITYIFD, TIFF_LONG, 1,
                            std::vector<uint8_t>(4)};
            const uint32_t at = uint32_t(written);
            std::memcpy(pointer.value.data(), &at, 4);
            tags.push_back(std::move(pointer));
        }
        if (directory == ExifTag::Directory::exif) {
            exifOffset = written;
        } else if (gps) {
            gpsOffset = written;
        }
    }
    if (switched) {
        TIFFCreateDirectory(tiff); // the image's directory, from libtiff's defaults
    }
    return true;
}

// The metadata into the image's directory: its EXIF tags, the pointers to the directories
// written before it, the chromaticities, the XMP packet and the IPTC records.
void setMetadataTags(TIFF* tiff, const Metadata& metadata, const std::vector<ExifTag>& tags,
                     uint64_t exifOffset, uint64_t gpsOffset) {
    if (exifOffset) {
        TIFFSetField(tiff, TIFFTAG_EXIFIFD, exifOffset);
    }
    if (gpsOffset) {
        TIFFSetField(tiff, TIFFTAG_GPSIFD, gpsOffset);
    }
    if (metadata.colour.hasChromaticities) {
        float white[2], primaries[6];
        std::copy(metadata.colour.chromaticities, metadata.colour.chromaticities + 2, white);
        std::copy(metadata.colour.chromaticities + 2, metadata.colour.chromaticities + 8,
                  primaries);
        TIFFSetField(tiff, TIFFTAG_WHITEPOINT, white);
        TIFFSetField(tiff, TIFFTAG_PRIMARYCHROMATICITIES, primaries);
    }
    // After the chromaticities: where the EXIF has its own, their fractions are kept.
    for (const ExifTag& tag : tags) {
        if (tag.directory == ExifTag::Directory::image) {
            setExifTag(tiff, tag);
        }
    }
    if (!metadata.xmp.empty()) {
        setCounted(tiff, TIFFTAG_XMLPACKET, metadata.xmp);
    }
    if (const std::string iptc = iptcRecords(metadata); !iptc.empty()) {
        setCounted(tiff, TIFFTAG_RICHTIFFIPTC, iptc);
    }
}

} // namespace

namespace {

// libtiff's close of the file says nothing of its failure; a copy of the descriptor closed
// first reports what a close can (a network file system's write-back, a quota met only then).
// `tags`: the EXIF tags whose fractions go back into the image's directory once it is written.
bool flushedAndClosable(TIFF* tiff, const std::vector<ExifTag>& tags = {}) {
    if (TIFFFlush(tiff) != 1 ||
        !restoreFractions(tiff, firstDirectory(tiff), tags, ExifTag::Directory::image)) {
        return false;
    }
    const int copy = dup(TIFFFileno(tiff));
    return copy >= 0 && close(copy) == 0;
}

} // namespace

std::string writeTiff(const std::string& path, const Image& image, const FinishedRows* finished) {
    // Classic TIFF's offsets are of 32 bits: a larger file is a BigTIFF, and so is one from a
    // BigTIFF.
    const bool big = image.encoding.tiffBig ||
                     largestTiffBytes(image, writableCompression(image.encoding.tiffCompression)) >=
                         (uint64_t(1) << 32);
    TiffMessages messages;
    // Planes apart, uncompressed, in strips, beside a run: the later planes are placed in the
    // file as the first plane's strips go (their places follow from the first strip's).
    PlacedFile placedFile;
    const bool placeAhead =
        finished && image.encoding.tiffSeparatePlanes && image.planes > 1 && image.planes <= 5 &&
        writableCompression(image.encoding.tiffCompression) == COMPRESSION_NONE &&
        !(image.encoding.tiffTileWidth > 0 && image.encoding.tiffTileHeight > 0);
    TIFF* tiff = openTiff(path, big ? "w8" : "w", messages, 0, placeAhead ? &placedFile : nullptr);
    if (!tiff) {
        return failure("cannot write TIFF", messages);
    }
    const std::vector<ExifTag> tags = exifTags(image.metadata);
    uint64_t exifOffset = 0, gpsOffset = 0;
    if (!writeExifDirectories(tiff, tags, makerNote(image.metadata, TIFFIsBigEndian(tiff) != 0),
                              exifOffset, gpsOffset)) {
        TIFFClose(tiff);
        return failure("cannot write TIFF", messages);
    }
    const Encoding& encoding = image.encoding;
    // Grey read from 1, 2 or 4 bits goes back at that depth when every sample still is one of
    // its levels, which is known only once every row is.
    bool packed = false;
    if (encoding.packedBits > 0 && image.colour == ColourKind::grey && !image.hasAlpha &&
        image.bytesPerSample == 1) {
        if (awaitRows(finished, image.height, image.height) < 0) {
            TIFFClose(tiff);
            return RUN_ENDED;
        }
        packed = fitsPackedGrey(image, encoding);
    }
    const int bits = packed ? encoding.packedBits : 8 * image.bytesPerSample;
    uint16_t photometric = image.colour == ColourKind::grey  ? PHOTOMETRIC_MINISBLACK
                           : image.colour == ColourKind::rgb ? PHOTOMETRIC_RGB
                                                             : PHOTOMETRIC_SEPARATED;
    const bool inverted = packed && encoding.tiffMinIsWhite;
    if (inverted) {
        photometric = PHOTOMETRIC_MINISWHITE;
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(image.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(image.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(bits));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, image.planes);
    const bool separate = encoding.tiffSeparatePlanes && image.planes > 1;
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG,
                 separate ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    uint16_t compression = writableCompression(encoding.tiffCompression);
    uint16_t predictor = encoding.tiffPredictor;
    if (compression == COMPRESSION_JPEG &&
        (image.bytesPerSample == 2 || packed || encoding.tiffSignedSamples)) {
        // JPEG holds 8 unsigned bits: keep the 16, or the signs, losslessly.
        compression = TIFF_DEFLATE;
    }
    if (isFaxCoding(encoding.tiffCompression)) {
        if (packed && bits == 1) {
            compression = encoding.tiffCompression; // bilevel still: its own coding
        } else {
            // The fax codings hold bilevel pixels only: grey between goes losslessly.
            compression = TIFF_DEFLATE;
            predictor = PREDICTOR_HORIZONTAL;
        }
    }
    if (!TIFFSetField(tiff, TIFFTAG_COMPRESSION, compression)) {
        TIFFClose(tiff);
        return failure("cannot write TIFF with this compression", messages);
    }
    if (compression == COMPRESSION_JPEG) {
        TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, std::clamp(encoding.jpegQuality, 1, 100));
    } else if (takesPredictor(compression) && predictor == PREDICTOR_HORIZONTAL && !packed) {
        // Differencing works on whole bytes of samples, not on packed ones.
        TIFFSetField(tiff, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
    }
    if (image.colour == ColourKind::cmyk) {
        TIFFSetField(tiff, TIFFTAG_INKSET, INKSET_CMYK);
    }
    const bool associated = image.hasAlpha && image.encoding.tiffAssociatedAlpha;
    if (image.hasAlpha) {
        uint16_t kind = associated ? EXTRASAMPLE_ASSOCALPHA : EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &kind);
    }
    if (image.encoding.tiffSignedSamples) {
        TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_INT);
    }
    // Signed samples and premultiplied alpha are the file's, not the image's: converted a row at
    // a time.
    const bool converted = associated || image.encoding.tiffSignedSamples;
    std::vector<uint8_t> convertedRow;
    if (!image.iccProfile.empty()) {
        TIFFSetField(tiff, TIFFTAG_ICCPROFILE, uint32_t(image.iccProfile.size()),
                     image.iccProfile.data());
    }
    setMetadataTags(tiff, image.metadata, tags, exifOffset, gpsOffset);
    messages.error.clear(); // a tag left out is no failure of the write
    if (const Resolution& r = image.resolution; r.known()) {
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, float(r.x));
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, float(r.y));
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT,
                     uint16_t(r.unit == Resolution::Unit::inch         ? RESUNIT_INCH
                              : r.unit == Resolution::Unit::centimetre ? RESUNIT_CENTIMETER
                                                                       : RESUNIT_NONE));
    }
    // One plane's samples when the planes are apart, else the whole pixel's.
    const size_t samples = separate ? 1 : size_t(image.planes);
    const size_t sampleBytes = size_t(image.bytesPerSample);
    // The bytes of `columns` pixels of a row as the file holds them.
    const auto fileRowBytes = [&](uint32_t columns) {
        return (size_t(columns) * samples * size_t(bits) + 7) / 8;
    };
    // Row `y` from column `left` on, `columns` pixels of plane `p` (all planes unless they are
    // apart), as the file holds them.
    const auto fileRow = [&](uint32_t y, uint32_t left, uint32_t columns, int16_t p, uint8_t* out) {
        const uint8_t* from = image.pixels.get() + size_t(y) * image.stride() +
                              size_t(left) * size_t(image.planes) * sampleBytes;
        if (converted) {
            convertedRow.assign(from, from + size_t(columns) * size_t(image.planes) * sampleBytes);
            convertSamples(convertedRow.data(), columns, image, false);
            from = convertedRow.data();
        }
        if (packed) {
            packGreyRow(from, columns, bits, inverted, out);
        } else if (separate && sampleBytes == 2) {
            gatherPlane<uint16_t>(from, out, columns, image.planes, p);
        } else if (separate) {
            gatherPlane<uint8_t>(from, out, columns, image.planes, p);
        } else {
            std::memcpy(out, from, size_t(columns) * size_t(image.planes) * sampleBytes);
        }
    };
    // Row `y`'s planes apart in one pass: the first into `first`, the later ones into `later`
    // and on, `planeBytes` apart.
    const auto planeRows = [&](uint32_t y, uint8_t* first, uint8_t* later, size_t planeBytes) {
        const uint8_t* from = image.pixels.get() + size_t(y) * image.stride();
        if (converted) {
            convertedRow.assign(from,
                                from + size_t(image.width) * size_t(image.planes) * sampleBytes);
            convertSamples(convertedRow.data(), size_t(image.width), image, false);
            from = convertedRow.data();
        }
        uint8_t* rows[5] = {first};
        for (int16_t p = 1; p < image.planes && p < 5; ++p) {
            rows[p] = later + size_t(p - 1) * planeBytes;
        }
        if (sampleBytes == 2) {
            deinterleaveRow<uint16_t>(from, rows, size_t(image.width), image.planes);
        } else {
            deinterleaveRow<uint8_t>(from, rows, size_t(image.width), image.planes);
        }
    };
    std::vector<uint8_t> chunk; // a strip or tile as the file holds it, when not the image's own
    size_t released = 0;
    bool done = true;
    const uint32_t width = uint32_t(image.width), height = uint32_t(image.height);
    if (encoding.tiffTileWidth > 0 && encoding.tiffTileHeight > 0) {
        // Tiles as the input had them: 16 x 16 pixels or more, multiples of 16.
        const uint32_t tileWidth = std::max<uint32_t>(16, (encoding.tiffTileWidth + 15) / 16 * 16);
        const uint32_t tileHeight =
            std::max<uint32_t>(16, (encoding.tiffTileHeight + 15) / 16 * 16);
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tileWidth);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, tileHeight);
        const size_t tileRowBytes = fileRowBytes(tileWidth);
        for (uint32_t top = 0; done && top < height; top += tileHeight) {
            const uint32_t rows = std::min(tileHeight, height - top);
            if (awaitRows(finished, int32_t(top + rows), image.height) < 0) {
                TIFFClose(tiff);
                return RUN_ENDED;
            }
            for (int16_t p = 0; done && p < (separate ? image.planes : 1); ++p) {
                for (uint32_t left = 0; done && left < width; left += tileWidth) {
                    // Beyond the image's edge a tile is zeros.
                    chunk.assign(tileRowBytes * tileHeight, 0);
                    const uint32_t columns = std::min(tileWidth, width - left);
                    for (uint32_t row = 0; row < rows; ++row) {
                        fileRow(top + row, left, columns, p, chunk.data() + row * tileRowBytes);
                    }
                    done =
                        TIFFWriteEncodedTile(tiff, TIFFComputeTile(tiff, left, top, 0, uint16_t(p)),
                                             chunk.data(), tmsize_t(chunk.size())) >= 0;
                }
            }
            if (finished && !separate) {
                releaseRows(image, int32_t(top + rows), released);
            }
        }
    } else {
        // Strips of about 1 MB, but no more rows than the image has: few directory entries,
        // small buffers; JPEG wants whole blocks of 16 rows (or a single strip).
        const size_t rowBytes = fileRowBytes(width);
        uint32_t rowsPerStrip =
            uint32_t(std::max<size_t>(1, (1u << 20) / std::max<size_t>(1, rowBytes)));
        if (compression == COMPRESSION_JPEG) {
            rowsPerStrip = std::max<uint32_t>(16, rowsPerStrip / 16 * 16);
        }
        rowsPerStrip = std::min(rowsPerStrip, std::max<uint32_t>(height, 1));
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
        const uint32_t stripsPerPlane = (height + rowsPerStrip - 1) / rowsPerStrip;
        // Planes apart, written beside a run: the later planes' rows are taken out as the first
        // plane's strips go, while the run still samples (the writer waits for rows then
        // anyway), and the rows go back as they are taken, so what is left after the run is
        // writing them. A finished image, or one without room for them, is taken a plane at a
        // time.
        const size_t planeBytes = rowBytes * height;
        std::unique_ptr<uint8_t[]> laterPlanes;
        if (finished && separate && !packed && image.planes <= 5) {
            laterPlanes.reset(new (std::nothrow) uint8_t[planeBytes * size_t(image.planes - 1)]);
        }
        for (int16_t p = 0; done && p < (separate ? image.planes : 1); ++p) {
            for (uint32_t top = 0; done && top < height; top += rowsPerStrip) {
                const uint32_t rows = std::min(rowsPerStrip, height - top);
                const uint32_t strip = uint32_t(p) * stripsPerPlane + top / rowsPerStrip;
                const tmsize_t bytes = tmsize_t(size_t(rows) * rowBytes);
                if (p > 0 && laterPlanes) {
                    uint8_t* data =
                        laterPlanes.get() + size_t(p - 1) * planeBytes + size_t(top) * rowBytes;
                    done = (compression == COMPRESSION_NONE
                                ? TIFFWriteRawStrip(tiff, strip, data, bytes)
                                : TIFFWriteEncodedStrip(tiff, strip, data, bytes)) >= 0;
                    continue;
                }
                // Later planes come after the first's strips, from rows finished by then.
                if (awaitRows(finished, int32_t(top + rows), image.height) < 0) {
                    TIFFClose(tiff);
                    return RUN_ENDED;
                }
                const uint8_t* first = image.pixels.get() + size_t(top) * image.stride();
                if (separate && laterPlanes) {
                    chunk.resize(size_t(bytes));
                    for (uint32_t row = 0; row < rows; ++row) {
                        planeRows(top + row, chunk.data() + row * rowBytes,
                                  laterPlanes.get() + size_t(top + row) * rowBytes, planeBytes);
                    }
                    done = (compression == COMPRESSION_NONE
                                ? TIFFWriteRawStrip(tiff, strip, chunk.data(), bytes)
                                : TIFFWriteEncodedStrip(tiff, strip, chunk.data(), bytes)) >= 0;
                    // Raw strips follow one another from the first: plane q's strip of these
                    // rows lies q planes' bytes after the first plane's strip of them.
                    const uint64_t first = TIFFGetStrileOffset(tiff, 0);
                    for (int16_t q = 1;
                         done && placedFile.descriptor >= 0 && compression == COMPRESSION_NONE &&
                         first > 0 && q < image.planes;
                         ++q) {
                        const uint8_t* data =
                            laterPlanes.get() + size_t(q - 1) * planeBytes + size_t(top) * rowBytes;
                        const uint64_t at =
                            first + uint64_t(q) * planeBytes + uint64_t(top) * rowBytes;
                        if (writeAt(placedFile.descriptor, data, size_t(bytes), at)) {
                            placedFile.placed[at] = {data, size_t(bytes)};
                        }
                    }
                } else if (separate || packed || converted) {
                    chunk.resize(size_t(bytes));
                    for (uint32_t row = 0; row < rows; ++row) {
                        fileRow(top + row, 0, width, p, chunk.data() + row * rowBytes);
                    }
                    // Uncompressed, the strip's bytes are the chunk's as they stand.
                    done = (compression == COMPRESSION_NONE
                                ? TIFFWriteRawStrip(tiff, strip, chunk.data(), bytes)
                                : TIFFWriteEncodedStrip(tiff, strip, chunk.data(), bytes)) >= 0;
                } else {
                    // Uncompressed rows are the strip's bytes as they stand: written from the
                    // image, not first copied into libtiff's buffer.
                    auto* data = const_cast<uint8_t*>(first);
                    done = (compression == COMPRESSION_NONE
                                ? TIFFWriteRawStrip(tiff, strip, data, bytes)
                                : TIFFWriteEncodedStrip(tiff, strip, data, bytes)) >= 0;
                }
                // libtiff has encoded the strip (its predictor works on a copy): as the run
                // finishes rows, this is their last reader.
                if (finished && (!separate || laterPlanes)) {
                    releaseRows(image, int32_t(top + rows), released);
                }
            }
        }
    }
    // The directory is written here; a full disk may show only now.
    done = done && flushedAndClosable(tiff, tags);
    TIFFClose(tiff);
    return done ? "" : failure("cannot write TIFF", messages);
}

std::string writeFloatTiff(const std::string& path, int32_t width, int32_t height,
                           const float* rgb) {
    TiffMessages messages;
    TIFF* tiff = openTiff(path, "w", messages, 0);
    if (!tiff) {
        return failure("cannot write TIFF", messages);
    }
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 32);
    TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    bool done = true;
    for (int32_t row = 0; done && row < height; ++row) {
        done = TIFFWriteScanline(tiff, const_cast<float*>(rgb + size_t(row) * size_t(width) * 3),
                                 uint32_t(row), 0) >= 0;
    }
    done = done && flushedAndClosable(tiff);
    TIFFClose(tiff);
    return done ? "" : failure("cannot write TIFF", messages);
}

} // namespace canvas
