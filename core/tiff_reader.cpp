// TIFF files read through libtiff: grey, RGB, CMYK, each with or without alpha, 8 or 16 bits, with
// their compression, predictor and planes, strips decoded on several threads where they are large.
#include "core/image.h"

#include "core/atomic_file.h"
#include "core/source_rows.h"
#include "core/tiff_common.h"
#include "core/tile_workers.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <tiffio.h>
#if defined(__x86_64__)
#include <tmmintrin.h>
#endif
#include <unistd.h>

namespace core {

using namespace tiff_io;

namespace {

// What stopped a read: damage, or libtiff's allocation limit or memory running out.
Error readFailure(const TiffMessages& messages) {
    return messages.error.empty() ? makeError(ErrorKind::damaged, "damaged TIFF")
                                  : core::readFailure("TIFF", messages.error);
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
Expected<void> checkJpegChunks(TIFF* tiff, const TiffShape& shape, uint64_t claimed) {
    uint8_t head[65536];
    const tmsize_t got = shape.tiled ? TIFFReadRawTile(tiff, 0, head, sizeof head)
                                     : TIFFReadRawStrip(tiff, 0, head, sizeof head);
    JpegFrame frame;
    if (got <= 0 || !readJpegFrame(head, size_t(got), frame)) {
        return {}; // libjpeg will say what is wrong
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
Expected<void> checkTileSize(TIFF* tiff, const TiffShape& shape) {
    const uint64_t pixelBytes = (uint64_t(shape.bits) * shape.samples + 7) / 8;
    const uint64_t largest =
        std::max(uint64_t(shape.width) * shape.height, uint64_t(1) << 20) * pixelBytes;
    if (!shape.tiled || uint64_t(TIFFTileSize64(tiff)) <= largest) {
        return {};
    }
    return makeError(ErrorKind::damaged,
                     "damaged TIFF: its tiles of " + std::to_string(shape.chunkWidth) + " x " +
                         std::to_string(shape.chunkRows) + " pixels are far larger than its " +
                         "image of " + std::to_string(shape.width) + " x " +
                         std::to_string(shape.height) + " (its directory is wrong)");
}

// The strips or tiles the directory points at must lie in the file, and uncompressed ones must
// hold their pixels: a lying directory is refused before any buffer is made for it.
Expected<void> checkChunks(TIFF* tiff, const TiffShape& shape, const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) {
        return ioError(errno);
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
            return makeError(ErrorKind::damaged,
                             "damaged TIFF: its strips or tiles lie beyond the end of the file "
                             "(it is cut short or its directory is wrong)");
        }
        if (compression == COMPRESSION_NONE && bytes < uncompressedChunkBytes(tiff, shape, chunk)) {
            return makeError(ErrorKind::damaged,
                             "damaged TIFF: its strips or tiles hold fewer bytes than their "
                             "pixels (it is cut short or its directory is wrong)");
        }
    }
    return compression == COMPRESSION_JPEG ? checkJpegChunks(tiff, shape, claimed)
                                           : Expected<void>();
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

// What one strip row or one tile takes in memory as libtiff reads it, and one of its rows.
struct ChunkBuffer {
    size_t bytes = 0;
    size_t rowBytes = 0;
};

ChunkBuffer chunkBufferOf(TIFF* tiff, const TiffShape& shape) {
    if (shape.tiled) {
        return {size_t(TIFFTileSize64(tiff)), size_t(TIFFTileRowSize64(tiff))};
    }
    const size_t scanline = size_t(TIFFScanlineSize64(tiff));
    return {scanline, scanline};
}

// Files of a shape read directly: 8 or 16 bits, grey, RGB or CMYK, optional alpha; strips row
// by row, tiles one at a time, stopping at the first error.
Expected<void> readPlain(TIFF* tiff, const TiffShape& shape, Image& image, TiffMessages& messages) {
    const int passes = shape.planar == PLANARCONFIG_SEPARATE ? shape.samples : 1;
    const int samples = shape.planar == PLANARCONFIG_SEPARATE ? 1 : shape.samples;
    const ChunkBuffer chunk = chunkBufferOf(tiff, shape);
    if (chunk.bytes == 0 || chunk.rowBytes == 0) {
        return readFailure(messages);
    }
    // Uninitialised: each read fills what is used.
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(chunk.bytes);
    // Rows of whole pixels are final as they are read (a row of tiles once its last tile is),
    // unless their samples are converted once all are in.
    const bool rowsFinal =
        passes == 1 && !image.encoding.tiffSignedSamples && !image.encoding.tiffAssociatedAlpha;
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
                    const uint8_t* in = buffer.get() + (shape.tiled ? row * chunk.rowBytes : 0);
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
                    if (rowsFinal && !shape.tiled) {
                        noteRowsRead(int32_t(top + row + 1));
                    }
                }
            }
            if (rowsFinal && shape.tiled) {
                noteRowsRead(int32_t(std::min(shape.height, top + shape.chunkRows)));
            }
        }
    }
    return {};
}

// Grey of 1, 2 or 4 bits a sample, first pixel in the highest bits: each row into 8-bit levels
// spread over 0..255, inverted for MINISWHITE, strips row by row, tiles one at a time.
Expected<void> readPackedGrey(TIFF* tiff, const TiffShape& shape, Image& image,
                              TiffMessages& messages) {
    const ChunkBuffer chunk = chunkBufferOf(tiff, shape);
    if (chunk.bytes == 0 || chunk.rowBytes == 0) {
        return readFailure(messages);
    }
    auto buffer = std::make_unique_for_overwrite<uint8_t[]>(chunk.bytes);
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
                const uint8_t* in = buffer.get() + (shape.tiled ? row * chunk.rowBytes : 0);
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
    return {};
}

// Strips of at most this size are read on several threads; a file of fewer or larger strips
// (one strip holding the whole image, say) is read on one.
constexpr uint64_t PARALLEL_STRIP_BYTES = uint64_t(4) << 20;
constexpr uint64_t PARALLEL_IMAGE_BYTES = uint64_t(2) << 20; // smaller images: not worth it

// Strips of a plain striped file decoded through a handle of the thread's own (a libtiff handle
// is for one thread); whole pixels are decoded straight into the image.
class StripDecoder {
  public:
    // `listened`: for a run that samples the rows as they come, whichever thread decodes them.
    StripDecoder(const std::string& path, const TiffShape& shape, Image& image,
                 uint64_t largestAllocation, bool listened)
        : shape(shape), image(image) {
        messages.path = path;
        // Read rather than mapped where a run samples the rows as they come (readTiff): every
        // decoder's mapping of the file would stay in the process's memory besides.
        tiff = openTiff(path, listened ? "rm" : "r", messages, largestAllocation);
        if (!tiff) {
            return;
        }
        askForRgb(tiff, shape);
        messages.readingPixels = true;
        separate = shape.planar == PLANARCONFIG_SEPARATE;
        samples = separate ? 1 : shape.samples;
        direct = samples == image.planes && shape.photometric != PHOTOMETRIC_MINISWHITE;
        rowBytes = size_t(TIFFScanlineSize64(tiff));
        if (!direct) {
            buffer = std::make_unique_for_overwrite<uint8_t[]>(size_t(TIFFStripSize64(tiff)));
        }
    }
    ~StripDecoder() {
        if (tiff) {
            TIFFClose(tiff);
        }
    }
    StripDecoder(const StripDecoder&) = delete;
    StripDecoder& operator=(const StripDecoder&) = delete;

    // Whole pixels, final as they are read unless converted once all are in.
    bool rowsFinal() const {
        return !separate && !image.encoding.tiffSignedSamples &&
               !image.encoding.tiffAssociatedAlpha;
    }
    // The reader's error for `strip`, if any.
    Expected<void> decode(uint32_t strip) {
        if (!tiff) {
            return readFailure(messages);
        }
        const auto [plane, top, rows] = placeOf(shape, strip);
        uint8_t* out = image.pixels.get() + size_t(top) * image.stride();
        const tmsize_t wanted = tmsize_t(size_t(rows) * rowBytes);
        if (TIFFReadEncodedStrip(tiff, strip, direct ? out : buffer.get(), wanted) != wanted ||
            !messages.error.empty()) {
            return readFailure(messages);
        }
        for (uint32_t row = 0; !direct && row < rows; ++row) {
            putRow(shape, buffer.get() + size_t(row) * rowBytes,
                   out + size_t(row) * image.stride() +
                       size_t(plane) * size_t(image.bytesPerSample),
                   shape.width, samples, plane, image.planes);
        }
        return {};
    }

  private:
    const TiffShape& shape;
    Image& image;
    TiffMessages messages;
    TIFF* tiff = nullptr;
    bool separate = false, direct = false;
    int samples = 1;
    size_t rowBytes = 0;
    std::unique_ptr<uint8_t[]> buffer;
};

// Strips `first` to `end` - 1 of a plain striped file, in order on this thread (rows told on
// the thread that reads for a listener).
Expected<void> readStrips(const std::string& path, const TiffShape& shape, Image& image,
                          uint32_t first, uint32_t end, uint64_t largestAllocation) {
    StripDecoder decoder(path, shape, image, largestAllocation, readListened());
    for (uint32_t strip = first; strip < end; ++strip) {
        if (Expected<void> read = decoder.decode(strip); !read) {
            return read;
        }
        if (decoder.rowsFinal()) {
            noteRowsRead(int32_t(placeOf(shape, strip).top + placeOf(shape, strip).rows));
        }
    }
    return {};
}

// Decoded strips not yet told as rows, at most: the decoders go no further ahead of the rows a
// listener has taken, so that a run holding the decode back holds back every decoder.
constexpr uint64_t IN_ORDER_AHEAD_BYTES = uint64_t(16) << 20;
// Decoders beside a run at most: besides its own threads, each costs a stack and an allocation
// arena of address space; four inflate a 96 MP file's strips about as fast as the run samples
// them.
constexpr int IN_ORDER_DECODERS = 4;

// The strips of a plain striped file of whole pixels on `threads` decoders for a listener, each
// taking the next strip not taken, while this thread tells the rows in order as the strips above
// them are in. The error is that of the first strip in order that failed, the rows above it told.
Expected<void> readStripsInOrder(const std::string& path, const TiffShape& shape, Image& image,
                                 uint32_t strips, int threads, uint64_t largestAllocation) {
    const uint64_t stripBytes = uint64_t(shape.chunkRows) * image.stride();
    const uint32_t ahead = uint32_t(std::max<uint64_t>(
        uint64_t(threads) * 2, IN_ORDER_AHEAD_BYTES / std::max<uint64_t>(stripBytes, 1)));
    std::mutex lock;
    std::condition_variable changed;
    std::vector<char> done(strips, 0);
    uint32_t next = 0, told = 0;
    uint32_t failedAt = strips; // the first strip known to have failed
    Expected<void> failure;
    const auto decodeStrips = [&] {
        std::optional<StripDecoder> decoder;
        try {
            decoder.emplace(path, shape, image, largestAllocation, true);
        } catch (const std::bad_alloc&) {
            decoder.reset(); // fails the strip it takes
        }
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [&] { return next >= failedAt || next < told + ahead; });
            if (next >= failedAt) {
                return; // all strips taken, or a failure above the next one
            }
            const uint32_t strip = next++;
            guard.unlock();
            Expected<void> error =
                makeError(ErrorKind::outOfMemory, "out of memory for a strip of " +
                                                      std::to_string(shape.width) + " x " +
                                                      std::to_string(shape.chunkRows) + " pixels");
            try {
                if (decoder) {
                    error = decoder->decode(strip);
                }
            } catch (const std::bad_alloc&) {
            }
            guard.lock();
            if (error) {
                done[strip] = 1;
            } else if (strip < failedAt) {
                failedAt = strip;
                failure = std::move(error);
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> decoders;
    decoders.reserve(size_t(threads));
    try {
        for (int k = 0; k < threads; ++k) {
            decoders.emplace_back(decodeStrips);
        }
    } catch (const std::system_error&) {
        // The system makes no more threads (an address space limit, say): those made decode.
    }
    if (decoders.empty()) {
        return readStrips(path, shape, image, 0, strips, largestAllocation);
    }
    Expected<void> error;
    {
        std::unique_lock<std::mutex> guard(lock);
        while (told < strips) {
            changed.wait(guard, [&] { return told == failedAt || done[told]; });
            if (told == failedAt) {
                error = failure;
                break;
            }
            while (told < strips && done[told]) {
                ++told;
            }
            const uint32_t rows = placeOf(shape, told - 1).top + placeOf(shape, told - 1).rows;
            changed.notify_all();
            guard.unlock();
            noteRowsRead(int32_t(rows)); // may wait while the run is far behind
            guard.lock();
        }
        failedAt = std::min(failedAt, told); // the decoders stop taking strips
        changed.notify_all();
    }
    for (std::thread& decoder : decoders) {
        decoder.join();
    }
    return error;
}

// A plain striped file on `threads` threads, a run of strips each, when it has enough strips of
// a small enough size; false when it is to be read on this thread alone.
bool readStripsInParallel(TIFF* tiff, const std::string& path, const TiffShape& shape, Image& image,
                          const ImageLimits& limits, Expected<void>& error) {
    const uint32_t strips = TIFFNumberOfStrips(tiff);
    const uint64_t stripBytes = uint64_t(TIFFStripSize64(tiff));
    const int threads = int(std::min<uint32_t>(uint32_t(std::max(limits.threads, 1)), strips / 2));
    const bool contiguous = !shape.tiled && shape.planar != PLANARCONFIG_SEPARATE;
    if (readListened() && contiguous && stripBytes > 0 && stripBytes <= PARALLEL_STRIP_BYTES &&
        image.byteCount() >= PARALLEL_IMAGE_BYTES) {
        // A run samples the rows as they come: the strips told in order, decoded on this
        // thread or, where it may use more and they are compressed, on as many as it may.
        // Uncompressed strips are copies that one thread makes ahead of the run; more decoders
        // only hold more rows ahead (96 MP, mode around: 265 MB against 247 MB, no faster).
        uint16_t compression = COMPRESSION_NONE;
        TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
        const bool final = !image.encoding.tiffSignedSamples &&
                           !image.encoding.tiffAssociatedAlpha && compression != COMPRESSION_NONE;
        error = threads < 2 || !final
                    ? readStrips(path, shape, image, 0, strips, limits.memory)
                    : readStripsInOrder(path, shape, image, strips,
                                        std::min(threads, IN_ORDER_DECODERS), limits.memory);
        return true;
    }
    if (shape.tiled || threads < 2 || stripBytes == 0 || stripBytes > PARALLEL_STRIP_BYTES ||
        image.byteCount() < PARALLEL_IMAGE_BYTES ||
        image.byteCount() + uint64_t(threads) * stripBytes > limits.memory) {
        return false;
    }
    std::vector<Expected<void>> errors(static_cast<size_t>(threads));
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
    const auto failed =
        std::find_if(errors.begin(), errors.end(), [](const Expected<void>& one) { return !one; });
    error = failed == errors.end() ? Expected<void>() : *failed;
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
Expected<void> readPlanarRows(int descriptor, const PlanarRows& place, const TiffShape& shape,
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
                        return got < 0 ? core::readFailure("TIFF", std::strerror(errno))
                                       : makeError(ErrorKind::damaged, "damaged TIFF");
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
    return {};
}

// An uncompressed planar striped file of 8 or 16 bits, a band of rows a thread, every plane of
// a row read beside the others, so each row of the image is written once, in order (through
// libtiff a plane at a time took 3.6 times an interleaved file's whole run at 24 MP); false
// when it is not such a file.
bool readPlanarInParallel(TIFF* tiff, const std::string& path, const TiffShape& shape, Image& image,
                          const ImageLimits& limits, Expected<void>& error) {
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
        error = core::readFailure("TIFF", std::strerror(errno));
        return true;
    }
    std::vector<Expected<void>> errors(static_cast<size_t>(threads));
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
    const auto failed =
        std::find_if(errors.begin(), errors.end(), [](const Expected<void>& one) { return !one; });
    error = failed == errors.end() ? Expected<void>() : *failed;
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
Expected<void> readThroughRgba(TIFF* tiff, const TiffShape& shape, Image& image,
                               TiffMessages& messages) {
    char problem[1024] = "";
    TIFFRGBAImage reader{};
    if (!TIFFRGBAImageOK(tiff, problem) || !TIFFRGBAImageBegin(&reader, tiff, 1, problem)) {
        return makeError(ErrorKind::damaged, std::string("unsupported TIFF: ") + problem);
    }
    // The rows as stored, as every other kind is read: the orientation tag goes to the output
    // unchanged, so turning the pixels as well would turn the picture twice.
    reader.req_orientation = reader.orientation;
    // Uninitialised, so that memory is spent only on the rows a read fills.
    const uint32_t pieceRows = rgbaPieceRows(shape);
    auto raster = std::make_unique_for_overwrite<uint32_t[]>(size_t(shape.width) * pieceRows);
    Expected<void> read;
    for (uint32_t top = 0; top < shape.height && read; top += pieceRows) {
        const uint32_t rows = std::min(pieceRows, shape.height - top);
        reader.row_offset = int(top);
        reader.col_offset = 0;
        if (!TIFFRGBAImageGet(&reader, raster.get(), shape.width, rows) ||
            !messages.error.empty()) {
            read = readFailure(messages);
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
    return read;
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
// What the first page's tags tell besides its pixels, before they are read: its encoding,
// resolution and profile.
void describePage(TIFF* tiff, Image& image) {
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
    float xResolution = 0, yResolution = 0;
    uint16_t unit = RESUNIT_INCH;
    if (TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &xResolution) &&
        TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &yResolution)) {
        TIFFGetFieldDefaulted(tiff, TIFFTAG_RESOLUTIONUNIT, &unit);
        image.resolution = {xResolution, yResolution,
                            unit == RESUNIT_INCH         ? Resolution::Unit::inch
                            : unit == RESUNIT_CENTIMETER ? Resolution::Unit::centimetre
                                                         : Resolution::Unit::none};
    }
    uint32_t length = 0;
    void* profile = nullptr;
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &length, &profile) && profile) {
        auto* bytes = static_cast<const uint8_t*>(profile);
        image.iccProfile.assign(bytes, bytes + length);
    }
}

Expected<void> readFirstPage(TIFF* tiff, const std::string& path, Image& image,
                             const ImageLimits& limits, TiffMessages& messages) {
    if (int pages = pageCount(tiff); pages > 1) {
        return makeError(ErrorKind::damaged, "unsupported TIFF: " + std::to_string(pages) +
                                                 " pages; one page a file is read (split it "
                                                 "first)");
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
    if (std::string problem = sampleFormatProblem(shape, plain); !problem.empty()) {
        return makeError(ErrorKind::damaged, problem);
    }
    if (!plain && photometric == PHOTOMETRIC_SEPARATED) {
        return makeError(ErrorKind::damaged,
                         "unsupported TIFF: separated planes that are not CMYK");
    }
    if (Expected<void> fits = checkTileSize(tiff, shape); !fits) {
        return fits;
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
            return makeError(ErrorKind::damaged,
                             "unsupported TIFF: " + std::to_string(shape.samples) +
                                 " samples per pixel");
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
        return makeError(ErrorKind::damaged,
                         "unsupported TIFF: signed samples with premultiplied alpha");
    }
    const int16_t sampleBytes = plain && shape.bits == 16 ? 2 : 1;
    if (Expected<void> fits = checkImageSize(limits, shape.width, shape.height,
                                             planesFor(colour, alpha) * sampleBytes, buffers);
        !fits) {
        return fits;
    }
    if (Expected<void> fits = checkChunks(tiff, shape, path); !fits) {
        return fits;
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
    if (Expected<void> fits =
            checkMetadataSize(limits, shape.width, shape.height,
                              uint64_t(shape.width) * shape.height *
                                      uint64_t(planesFor(colour, alpha) * sampleBytes) +
                                  buffers,
                              metadataBytes);
        !fits) {
        return fits;
    }
    if (Expected<void> made = makeImage(image, int32_t(shape.width), int32_t(shape.height), colour,
                                        alpha, sampleBytes);
        !made) {
        return made;
    }
    // libtiff's RGBA passes premultiplied samples through as they are (it premultiplies only
    // straight RGB of 8 and 16 bits, read here without it).
    image.encoding.tiffSignedSamples = shape.format == SAMPLEFORMAT_INT;
    image.encoding.tiffAssociatedAlpha = alpha && alphaKind(tiff) == EXTRASAMPLE_ASSOCALPHA;
    describePage(tiff, image);
    noteDescribed(image);
    messages.readingPixels = true;
    Expected<void> error;
    try {
        if (!plain || (!readPlanarInParallel(tiff, path, shape, image, limits, error) &&
                       !readStripsInParallel(tiff, path, shape, image, limits, error))) {
            error = packedGrey ? readPackedGrey(tiff, shape, image, messages)
                    : plain    ? readPlain(tiff, shape, image, messages)
                               : readThroughRgba(tiff, shape, image, messages);
        }
    } catch (const std::bad_alloc&) {
        return makeError(ErrorKind::outOfMemory, "out of memory for the buffers of " +
                                                     std::to_string(shape.width) + " x " +
                                                     std::to_string(shape.height) + " pixels");
    }
    if (error) {
        convertSamples(image.pixels.get(), size_t(image.width) * size_t(image.height), image, true);
    }
    return error;
}

} // namespace

Expected<void> readTiff(const std::string& path, Image& image, std::vector<std::string>&,
                        const ImageLimits& limits) {
    TiffMessages messages;
    messages.path = path;
    // Read rather than mapped where a run samples the rows as they come: the pages of a mapped
    // file would stay in the process's memory while the run gives the rows it read back.
    errno = 0;
    TIFF* tiff = openTiff(path, readListened() ? "rm" : "r", messages, limits.memory);
    if (!tiff) {
        // A file that cannot be opened: libtiff's message is the system's text for it.
        if (const int why = errno; why != 0 && messages.error == std::strerror(why)) {
            return ioError(why);
        }
        return readFailure(messages);
    }
    Expected<void> read = readFirstPage(tiff, path, image, limits, messages);
    TIFFClose(tiff);
    if (!read) {
        image = Image{};
    }
    return read;
}

} // namespace core
