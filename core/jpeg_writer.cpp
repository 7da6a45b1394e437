// JPEG files written through libjpeg-turbo: grey, RGB and CMYK, with the ICC profile and the
// resolution, large images encoded in bands on several threads.
#include "core/image.h"

#include "core/atomic_file.h"
#include "core/jpeg_bands.h"
#include "core/jpeg_common.h"
#include "core/tile_workers.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>
#include <sys/stat.h>

namespace core {

using namespace jpeg_io;

namespace {

void silence(j_common_ptr, int) {}

// A marker segment holds at most 65533 bytes after its marker and length.
constexpr size_t LARGEST_SEGMENT = 65533;

// The metadata's marker segments, each with its identifying prefix: EXIF and XMP in APP1,
// IPTC in APP13 (as Photoshop's resources), and the comment in COM; made before the write, since
// encode() must hold nothing with a destructor.
struct JpegSegment {
    int marker;
    const char* kind;
    std::string bytes;
};

std::string metadataSegments(const Metadata& metadata, std::vector<JpegSegment>& segments) {
    using namespace std::string_literals;
    if (std::string exif = exifBlock(metadata); !exif.empty()) {
        segments.push_back({JPEG_APP0 + 1, "EXIF", "Exif\0\0"s + exif});
    }
    if (!metadata.xmp.empty()) {
        segments.push_back(
            {JPEG_APP0 + 1, "XMP", "http://ns.adobe.com/xap/1.0/\0"s + metadata.xmp});
    }
    if (std::string iptc = iptcResources(metadata); !iptc.empty()) {
        segments.push_back({JPEG_APP0 + 13, "IPTC", "Photoshop 3.0\0"s + iptc});
    }
    // The comment: a JPEG's own, or a PNG's text of the keyword registered for one.
    std::string comment = metadata.comment;
    for (const TextChunk& text : metadata.texts) {
        if (comment.empty() && text.keyword == "Comment") {
            comment = text.text;
        }
    }
    if (!comment.empty()) {
        segments.push_back({JPEG_COM, "comment", comment});
    }
    for (const JpegSegment& segment : segments) {
        if (segment.bytes.size() > LARGEST_SEGMENT) {
            return std::string("cannot write JPEG: its ") + segment.kind + " is " +
                   std::to_string(segment.bytes.size()) + " bytes, more than the " +
                   std::to_string(LARGEST_SEGMENT) + " a JPEG segment holds";
        }
    }
    return "";
}

// The compressor's settings for `image`, the same for the whole image and for each band of it.
void setUp(jpeg_compress_struct& info, const Image& image) {
    info.image_width = JDIMENSION(image.width);
    info.image_height = JDIMENSION(image.height);
    info.input_components = image.planes;
    info.in_color_space = image.colour == ColourKind::grey   ? JCS_GRAYSCALE
                          : image.colour == ColourKind::cmyk ? JCS_CMYK
                                                             : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(image.encoding.jpegQuality, 1, 100), TRUE);
    if (image.colour == ColourKind::rgb) {
        // The chroma planes keep one sample per pixel; the luma plane's factors subsample them.
        info.comp_info[0].h_samp_factor = std::clamp(image.encoding.jpegLumaWidth, 1, 4);
        info.comp_info[0].v_samp_factor = std::clamp(image.encoding.jpegLumaHeight, 1, 4);
    }
    if (image.encoding.jpegProgressive) {
        jpeg_simple_progression(&info); // the scans libjpeg makes by default for progressive
    }
    if (const Resolution& r = image.resolution; r.known() && r.x < 65536 && r.y < 65536) {
        info.density_unit = r.unit == Resolution::Unit::inch         ? 1
                            : r.unit == Resolution::Unit::centimetre ? 2
                                                                     : 0;
        info.X_density = UINT16(r.x + 0.5);
        info.Y_density = UINT16(r.y + 0.5);
    }
}

// The rows of an MCU of what setUp() makes: 8 x 8 blocks of the luma plane's vertical factor
// (grey and CMYK: one).
int32_t mcuRowsOf(const Image& image) {
    return DCTSIZE *
           (image.colour == ColourKind::rgb ? std::clamp(image.encoding.jpegLumaHeight, 1, 4) : 1);
}

void writeSegments(jpeg_compress_struct& info, const Image& image,
                   const std::vector<JpegSegment>& segments) {
    for (const JpegSegment& segment : segments) {
        jpeg_write_marker(&info, segment.marker,
                          reinterpret_cast<const JOCTET*>(segment.bytes.data()),
                          unsigned(segment.bytes.size()));
    }
    if (!image.iccProfile.empty()) {
        jpeg_write_icc_profile(&info, image.iccProfile.data(), unsigned(image.iccProfile.size()));
    }
}

// Row `y` as libjpeg takes it: 16-bit samples narrowed and CMYK inverted into `narrowed` and
// `inverted`, a row's room each where the image needs them.
JSAMPROW rowToWrite(const Image& image, int32_t y, uint8_t* inverted, uint8_t* narrowed) {
    const size_t samples = size_t(image.width) * size_t(image.planes);
    const uint8_t* source = image.pixels.get() + size_t(y) * image.stride();
    JSAMPROW row = const_cast<JSAMPROW>(source);
    if (narrowed) {
        // JPEG holds 8 bits a sample: 16-bit ones are rounded to the nearest.
        for (size_t k = 0; k < samples; ++k) {
            uint16_t value;
            std::memcpy(&value, source + 2 * k, 2);
            narrowed[k] = uint8_t((uint32_t(value) * 255 + 32767) / 65535);
        }
        row = narrowed;
    }
    if (inverted) {
        std::memcpy(inverted, row, samples);
        invert(inverted, samples);
        row = inverted;
    }
    return row;
}

// The whole image through one compressor: progressive files, and images of one band.
bool encode(jpeg_compress_struct& info, JpegErrors& errors, FILE* file, const Image& image,
            const FinishedRows* rows, uint8_t* inverted, uint8_t* narrowed,
            const std::vector<JpegSegment>& segments) {
    if (setjmp(errors.jump)) {
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    setUp(info, image);
    jpeg_start_compress(&info, TRUE);
    writeSegments(info, image, segments);
    int32_t ready = 0;
    size_t released = 0;
    while (info.next_scanline < info.image_height) {
        const int32_t next = int32_t(info.next_scanline);
        if (next >= ready && (ready = awaitRows(rows, next + 1, image.height)) < 0) {
            return false;
        }
        JSAMPROW row = rowToWrite(image, next, inverted, narrowed);
        jpeg_write_scanlines(&info, &row, 1);
        // libjpeg has converted the row into buffers of its own: as the run finishes rows, this
        // is their last reader.
        if (rows) {
            releaseRows(image, int32_t(info.next_scanline), released, rows);
        }
    }
    jpeg_finish_compress(&info);
    return true;
}

// A band's stream in memory, grown by realloc (libjpeg's own memory destination frees what it
// has handed out when it grows, so that an error halfway leaves nothing safe to free).
struct BandStream {
    jpeg_destination_mgr manager; // first, so that libjpeg's pointer to it is one to this
    uint8_t* bytes = nullptr;
    size_t capacity = 0;
    size_t size = 0;
};

void startBandStream(j_compress_ptr info) {
    auto* stream = reinterpret_cast<BandStream*>(info->dest);
    stream->manager.next_output_byte = stream->bytes;
    stream->manager.free_in_buffer = stream->capacity;
}

boolean growBandStream(j_compress_ptr info) {
    auto* stream = reinterpret_cast<BandStream*>(info->dest);
    const size_t capacity = stream->capacity * 2;
    auto* bytes = static_cast<uint8_t*>(std::realloc(stream->bytes, capacity));
    if (!bytes) {
        ERREXIT1(info, JERR_OUT_OF_MEMORY, 0);
    }
    stream->manager.next_output_byte = bytes + stream->capacity;
    stream->manager.free_in_buffer = capacity - stream->capacity;
    stream->bytes = bytes;
    stream->capacity = capacity;
    return TRUE;
}

void endBandStream(j_compress_ptr info) {
    auto* stream = reinterpret_cast<BandStream*>(info->dest);
    stream->size = stream->capacity - stream->manager.free_in_buffer;
}

// Rows [first, first + count) as a stream of their own, a restart interval an MCU row; the first
// band carries the metadata. A row's room each in `inverted` and `narrowed` as for rowToWrite.
bool encodeBand(jpeg_compress_struct& info, JpegErrors& errors, BandStream& stream,
                const Image& image, int32_t first, int32_t count, uint8_t* inverted,
                uint8_t* narrowed, const std::vector<JpegSegment>* segments) {
    if (setjmp(errors.jump)) {
        return false;
    }
    jpeg_create_compress(&info);
    stream.manager.init_destination = startBandStream;
    stream.manager.empty_output_buffer = growBandStream;
    stream.manager.term_destination = endBandStream;
    info.dest = &stream.manager;
    setUp(info, image);
    info.image_height = JDIMENSION(count);
    info.restart_in_rows = 1;
    jpeg_start_compress(&info, TRUE);
    if (segments) {
        writeSegments(info, image, *segments);
    }
    for (int32_t y = first; y < first + count; ++y) {
        JSAMPROW row = rowToWrite(image, y, inverted, narrowed);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

// What a band's job leaves: its stream (malloc'ed), or why it failed.
struct EncodedBand {
    BandStream stream;
    bool done = false;
    bool failed = false;
    std::string message;
};

void encodeBandOf(EncodedBand& band, const Image& image, int32_t first, int32_t count,
                  const std::vector<JpegSegment>* segments) {
    const size_t samples = size_t(image.width) * size_t(image.planes);
    std::unique_ptr<uint8_t[]> inverted, narrowed;
    if (image.colour == ColourKind::cmyk) {
        inverted = std::make_unique_for_overwrite<uint8_t[]>(samples);
    }
    if (image.bytesPerSample == 2) {
        narrowed = std::make_unique_for_overwrite<uint8_t[]>(samples);
    }
    // A start that fits most bands: a tenth of a byte a sample and the headers.
    band.stream.capacity = samples * size_t(count) / 10 + 65536;
    band.stream.bytes = static_cast<uint8_t*>(std::malloc(band.stream.capacity));
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = recordError;
    errors.manager.emit_message = silence;
    band.failed = !band.stream.bytes || !encodeBand(info, errors, band.stream, image, first, count,
                                                    inverted.get(), narrowed.get(), segments);
    if (band.failed) {
        band.message = band.stream.bytes ? errors.message : "out of memory";
    }
    jpeg_destroy_compress(&info);
}

// The bands' streams joined into the one stream of the whole image: the first band's header
// with the whole image's height, then each band's entropy-coded data, RST7 between bands (see
// JPEG_BAND_MCU_ROWS), and EOI.
std::string writeBand(FILE* file, const EncodedBand& band, bool first, int32_t height) {
    JpegStreamParts parts;
    if (!findStreamParts(band.stream.bytes, band.stream.size, parts) ||
        parts.dataEnd != band.stream.size - 2) {
        return "cannot write JPEG: a band's stream is not one scan ending in EOI";
    }
    bool written;
    if (first) {
        band.stream.bytes[parts.heightAt] = uint8_t(height >> 8);
        band.stream.bytes[parts.heightAt + 1] = uint8_t(height);
        written = std::fwrite(band.stream.bytes, 1, parts.dataEnd, file) == parts.dataEnd;
    } else {
        static constexpr uint8_t RESTART[2] = {0xFF, 0xD0 + 7};
        const size_t data = parts.dataEnd - parts.dataAt;
        written = std::fwrite(RESTART, 1, 2, file) == 2 &&
                  std::fwrite(band.stream.bytes + parts.dataAt, 1, data, file) == data;
    }
    return written ? "" : std::string("cannot write JPEG: ") + std::strerror(errno);
}

// A baseline image of several bands, each encoded on one of `threads` threads as soon as the
// run has finished its rows, and written in order as the bands before it are done.
std::string encodeInBands(FILE* file, const Image& image, const FinishedRows* rows, int threads,
                          const std::vector<JpegSegment>& segments) {
    const int32_t bandRows = mcuRowsOf(image) * JPEG_BAND_MCU_ROWS;
    const int32_t bands = (image.height + bandRows - 1) / bandRows;
    std::vector<EncodedBand> encoded(static_cast<size_t>(bands));
    std::mutex lock;
    std::condition_variable finished;
    std::string error;
    int32_t written = 0;
    size_t released = 0;
    // The bands done from `written` on, in order; with `wait`, all of them.
    const auto writeDone = [&](bool wait) {
        while (written < bands && error.empty()) {
            EncodedBand& band = encoded[size_t(written)];
            {
                std::unique_lock<std::mutex> held(lock);
                if (!band.done && !wait) {
                    return;
                }
                finished.wait(held, [&] { return band.done; });
            }
            error = band.failed ? "cannot write JPEG: " + band.message
                                : writeBand(file, band, written == 0, image.height);
            std::free(band.stream.bytes);
            band.stream.bytes = nullptr;
            ++written;
            if (rows) {
                releaseRows(image, std::min(image.height, written * bandRows), released, rows);
            }
        }
    };
    {
        TileWorkers workers(std::max(threads, 1));
        int32_t ready = 0;
        for (int32_t k = 0; k < bands && error.empty(); ++k) {
            const int32_t first = k * bandRows;
            const int32_t count = std::min(bandRows, image.height - first);
            if (first + count > ready &&
                (ready = awaitRows(rows, first + count, image.height)) < 0) {
                error = RUN_ENDED;
                break;
            }
            workers.run([&, k, first, count](int) {
                EncodedBand& band = encoded[size_t(k)];
                try {
                    encodeBandOf(band, image, first, count, k == 0 ? &segments : nullptr);
                } catch (const std::bad_alloc&) {
                    band.failed = true; // its row buffers
                    band.message = "out of memory";
                }
                std::lock_guard<std::mutex> held(lock);
                band.done = true;
                finished.notify_all();
            });
            writeDone(false);
        }
        workers.drain();
    }
    if (error.empty()) {
        writeDone(true);
    }
    for (EncodedBand& band : encoded) {
        std::free(band.stream.bytes);
    }
    static constexpr uint8_t END[2] = {0xFF, 0xD9};
    if (error.empty() && std::fwrite(END, 1, 2, file) != 2) {
        error = std::string("cannot write JPEG: ") + std::strerror(errno);
    }
    return error;
}

// Whether `image` is written in bands: a baseline image of more than one band, of a height the
// frame holds (one compressor refuses the others with libjpeg's own message, as before).
bool inBands(const Image& image) {
    return !image.encoding.jpegProgressive &&
           image.height > mcuRowsOf(image) * JPEG_BAND_MCU_ROWS &&
           image.height <= JPEG_MAX_DIMENSION;
}

std::string writeJpegFile(const std::string& path, const Image& image, const FinishedRows* rows,
                          int threads, bool banded) {
    if (image.hasAlpha) {
        return "JPEG cannot hold an alpha plane; write a PNG or a TIFF";
    }
    std::vector<JpegSegment> segments;
    if (std::string error = metadataSegments(image.metadata, segments); !error.empty()) {
        return error;
    }
    FILE* file = openTemporaryStream(path);
    if (!file) {
        return std::strerror(errno);
    }
    if (banded) {
        std::string error = encodeInBands(file, image, rows, threads, segments);
        const bool closed = std::fclose(file) == 0;
        return !error.empty() ? error : closed ? "" : std::strerror(errno);
    }
    jpeg_compress_struct info{};
    JpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = recordError;
    errors.manager.emit_message = silence;
    const size_t samples = size_t(image.width) * size_t(image.planes);
    std::unique_ptr<uint8_t[]> inverted, narrowed;
    if (image.colour == ColourKind::cmyk) {
        inverted = std::make_unique_for_overwrite<uint8_t[]>(samples);
    }
    if (image.bytesPerSample == 2) {
        narrowed = std::make_unique_for_overwrite<uint8_t[]>(samples);
    }
    bool done = encode(info, errors, file, image, rows, inverted.get(), narrowed.get(), segments);
    jpeg_destroy_compress(&info);
    bool closed = std::fclose(file) == 0;
    if (!done) {
        return runEnded(rows) ? RUN_ENDED : std::string("cannot write JPEG: ") + errors.message;
    }
    return closed ? "" : std::strerror(errno);
}

} // namespace

Expected<void> writeJpeg(const std::string& path, const Image& image, const FinishedRows* rows,
                         int threads) {
    if (Expected<void> holds = formatCanHold(FileFormat::jpeg, image); !holds) {
        return holds;
    }
    errno = 0;
    const std::string error = writeJpegFile(path, image, rows, threads, inBands(image));
    if (!error.empty()) {
        return writeFailure(error, errno);
    }
    return {};
}

Expected<void> writeJpegInOnePiece(const std::string& path, const Image& image) {
    return writeThroughTemporary(path, [&](const std::string& temporary) -> Expected<void> {
        errno = 0;
        const std::string error = writeJpegFile(temporary, image, nullptr, 1, false);
        if (!error.empty()) {
            return writeFailure(error, errno);
        }
        return {};
    });
}

} // namespace core
