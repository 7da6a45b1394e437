// An image file decoded on a thread of its own while a run samples the rows that have arrived.
#include "core/source_stream.h"

#include "core/cancel_signals.h"
#include "core/metadata.h"
#include "core/tiff_common.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace core {

namespace {

// The kernel makes a fresh page (zeroes it) on the thread that first writes it: here, a window
// ahead of the rows that have arrived, on a thread of its own, so that the decoder finds the
// pages of its next rows made; no further ahead, so that a source given back behind the walk
// is never resident whole. Stops once the read has ended, or where the system cannot do it.
void prefault(const SourceRows& rows, uint8_t* base, size_t bytes, size_t stride) {
    // 4 MB: at 96 MP in mode around, 16 MB held 12 MB more at the peak for the same time.
    constexpr size_t AHEAD = size_t(4) << 20;
    constexpr size_t PAGE = 4096;
    size_t made = 0;
    while (made < bytes) {
        const int32_t arrived = rows.count();
        if (arrived >= rows.rows()) {
            return;
        }
        size_t target = std::min(bytes, size_t(arrived) * stride + AHEAD);
        target = target == bytes ? bytes : target & ~(PAGE - 1);
        if (target > made) {
            if (madvise(base + made, target - made, MADV_POPULATE_WRITE) != 0) {
                return;
            }
            made = target;
            continue;
        }
        // Half the window on, make the next half.
        const size_t behind = made > AHEAD / 2 ? made - AHEAD / 2 : 0;
        const int32_t next = int32_t(std::min<size_t>(behind / stride + 1, size_t(rows.rows())));
        if (!rows.follow(next)) {
            return;
        }
    }
}

} // namespace

// The reader's first pixel memory is lent from here, so that it outlives a reader that drops
// its image on an error while a run still reads the rows that came before.
class StreamedImage::Listener : public ReadListener {
  public:
    explicit Listener(StreamedImage& owner) : owner(owner) {}

    uint8_t* lendPixels(const Image& image) override {
        std::lock_guard<std::mutex> guard(owner.lock);
        if (owner.headed) {
            return nullptr; // a second image of the read (a scratch one) is its own
        }
        pixels = allocatePixels(image.byteCount());
        geometry.width = image.width;
        geometry.height = image.height;
        geometry.planes = image.planes;
        geometry.colour = image.colour;
        geometry.hasAlpha = image.hasAlpha;
        geometry.bytesPerSample = image.bytesPerSample;
        owner.arrived = std::make_unique<SourceRows>(image.height);
        if (const size_t mapped = pixels.get_deleter().mappedBytes) {
            // Whole 2 MB blocks, on the huge pages' boundaries, so that none is split.
            const size_t stride = image.stride();
            const uintptr_t base = reinterpret_cast<uintptr_t>(pixels.get());
            owner.arrived->setGiveBack([base, mapped, stride, from = base](int32_t rows) mutable {
                constexpr uintptr_t BLOCK = uintptr_t(2) << 20;
                const uintptr_t end =
                    (base + std::min(size_t(rows) * stride, mapped)) & ~(BLOCK - 1);
                if (end > from) {
                    madvise(reinterpret_cast<void*>(from), end - from, MADV_DONTNEED);
                    from = end;
                }
            });
        }
        if (const size_t mapped = pixels.get_deleter().mappedBytes) {
            try {
                owner.prefaulter = std::thread(
                    [&rows = *owner.arrived, base = pixels.get(), mapped, stride = image.stride()] {
                        prefault(rows, base, mapped, stride);
                    });
            } catch (const std::system_error&) {
                // No thread to spare (an address space limit): the decoder makes its own pages.
            }
        }
        owner.headed = true;
        owner.changed.notify_all();
        return pixels.get();
    }
    void described(const Image& image) override { owner.describeEarly(image); }
    void rowsRead(int32_t rows) override {
        if (owner.arrived) {
            owner.arrived->arrived(rows);
            owner.arrived->awaitRoom();
        }
    }

    PixelBuffer pixels; // owned here, lent to the reader's image
    Image geometry;     // pixels aside
  private:
    StreamedImage& owner;
};

namespace {

// All of `image` but its pixels.
Image describe(const Image& image) {
    Image described;
    described.width = image.width;
    described.height = image.height;
    described.planes = image.planes;
    described.colour = image.colour;
    described.hasAlpha = image.hasAlpha;
    described.bytesPerSample = image.bytesPerSample;
    described.iccProfile = image.iccProfile;
    described.resolution = image.resolution;
    described.metadata = image.metadata;
    described.encoding = image.encoding;
    return described;
}

uint32_t bigEndian(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
           uint32_t(bytes[3]);
}

// Whether a PNG's chunks after its first image data are image data and the end alone, so that
// what its header tells is all it tells; false for anything that cannot be walked.
bool nothingAfterImageData(FILE* file) {
    constexpr long FIRST_CHUNK_AT = 8 + 8 + 13 + 4; // signature, IHDR
    bool imageData = false;
    for (long at = FIRST_CHUNK_AT;;) {
        uint8_t head[8];
        if (std::fseek(file, at, SEEK_SET) != 0 || std::fread(head, 1, sizeof head, file) != 8) {
            return false;
        }
        const bool data = std::memcmp(head + 4, "IDAT", 4) == 0;
        if (std::memcmp(head + 4, "IEND", 4) == 0) {
            return imageData;
        }
        if (imageData && !data) {
            return false;
        }
        imageData = imageData || data;
        at += 12 + long(bigEndian(head));
    }
}

// Whether a TIFF's first page is one the reader gives in rows as it decodes them: strips or tiles
// of interleaved 8-bit grey or RGB (unsigned, any alpha straight), compressed or not.
// Uncompressed strips are read whole on all the run's threads at the speed of memory, which a
// run under STREAMED_TIFF_BYTES gains more from than from overlapping the read with it
// (bench/README.md has the figures); compressed strips are decoded on as many threads either
// way, and tiles on one, so those stream from STREAMED_DECODED_TIFF_BYTES.
constexpr uint64_t STREAMED_TIFF_BYTES = uint64_t(128) << 20;
constexpr uint64_t STREAMED_DECODED_TIFF_BYTES = uint64_t(2) << 20;

bool readsTiffRows(const std::string& path) {
    tiff_io::TiffMessages messages;
    messages.path = path;
    TIFF* tiff = tiff_io::openTiff(path, "r", messages, uint64_t(64) << 20);
    if (!tiff) {
        return false;
    }
    uint16_t compression = 0, planar = 0, bits = 0, format = 0, photometric = 0, extra = 0;
    uint16_t samples = 0;
    uint32_t width = 0, height = 0;
    uint16_t* kinds = nullptr;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    const bool photometricKnown = TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
    const bool associated = TIFFGetField(tiff, TIFFTAG_EXTRASAMPLES, &extra, &kinds) && extra > 0 &&
                            kinds && kinds[0] == EXTRASAMPLE_ASSOCALPHA;
    const bool decoded = TIFFIsTiled(tiff) || compression != COMPRESSION_NONE;
    const bool rows = planar == PLANARCONFIG_CONTIG && bits == 8 && format == SAMPLEFORMAT_UINT &&
                      photometricKnown &&
                      (photometric == PHOTOMETRIC_RGB || photometric == PHOTOMETRIC_MINISBLACK) &&
                      !associated && messages.error.empty() &&
                      uint64_t(width) * height * samples >=
                          (decoded ? STREAMED_DECODED_TIFF_BYTES : STREAMED_TIFF_BYTES);
    TIFFClose(tiff);
    return rows;
}

// Whether the file at `path` begins as a TIFF does.
bool isTiff(const std::string& path) {
    uint8_t head[8] = {};
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        return false;
    }
    const size_t count = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    return formatFromSignature(head, count) == FileFormat::tiff;
}

} // namespace

bool decodesInRows(const std::string& path) {
    // A PNG's interlace method is the last byte of its header chunk, the first chunk.
    constexpr size_t PNG_INTERLACE_AT = 28;
    uint8_t head[PNG_INTERLACE_AT + 1] = {};
    // Non-blocking, and regular files alone: a FIFO is the whole reader's to refuse at once.
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (descriptor < 0) {
        return false;
    }
    FILE* file =
        fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) ? fdopen(descriptor, "rb") : nullptr;
    if (!file) {
        close(descriptor);
        return false;
    }
    const size_t count = std::fread(head, 1, sizeof head, file);
    bool rows = false;
    switch (formatFromSignature(head, count)) {
    case FileFormat::png:
        rows = count == sizeof head && head[PNG_INTERLACE_AT] == 0 && nothingAfterImageData(file);
        break;
    case FileFormat::jpeg:
        rows = true;
        break;
    case FileFormat::tiff:
        rows = readsTiffRows(path);
        break;
    default:
        break;
    }
    std::fclose(file);
    return rows;
}

Expected<std::unique_ptr<StreamedImage>> StreamedImage::open(const std::string& path,
                                                             const ImageLimits& limits) {
    std::unique_ptr<StreamedImage> image(new StreamedImage);
    image->path = path;
    image->listener = std::make_unique<Listener>(*image);
    // In row order: a JPEG's restart intervals on one thread, not a band per thread, which would
    // give the rows all at once at the end, on threads the run is using; a TIFF's strips on as
    // many as the run may use, told in order.
    ImageLimits oneThread = limits;
    oneThread.threads = isTiff(path) ? limits.threads : 1;
    // The cancel signals stay with the threads that make and rename files, as for the workers;
    // the page maker, started by the decoder, holds them too.
    const HeldCancelSignals held;
    image->decoder =
        std::thread([raw = image.get(), path, oneThread] { raw->decode(path, oneThread); });
    std::unique_lock<std::mutex> guard(image->lock);
    image->changed.wait(guard, [&] { return image->headed; });
    if (image->ended && !image->error && !image->arrived) {
        Error error = image->error.error();
        guard.unlock();
        return error; // the destructor joins the decoder
    }
    return image;
}

StreamedImage::~StreamedImage() {
    if (arrived) {
        arrived->letGo(); // no run holds the decoder back any longer
    }
    if (decoder.joinable()) {
        decoder.join();
    }
    if (prefaulter.joinable()) {
        prefaulter.join(); // ends with the read
    }
}

void StreamedImage::decode(std::string path, ImageLimits limits) {
    Image image;
    std::vector<std::string> said;
    Expected<void> failed;
    try {
        const ListenedRead listened(*listener);
        failed = readImage(path, image, said, limits);
    } catch (const std::bad_alloc&) {
        // On a thread of its own: told as the read's failure.
        failed = makeError(ErrorKind::outOfMemory, "out of memory");
        image = Image{};
    } catch (const std::exception& problem) {
        failed = makeError(ErrorKind::fault, std::string("the read failed: ") + problem.what());
        image = Image{};
    }
    if (failed && describedEarly) {
        sameDescription =
            early.metadata.texts == image.metadata.texts && early.iccProfile == image.iccProfile &&
            early.metadata.xmp == image.metadata.xmp && early.resolution == image.resolution;
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        read = std::move(image);
        error = failed;
        warnings = std::move(said);
        ended = true;
        headed = true;
    }
    changed.notify_all();
    if (arrived) {
        if (failed) {
            arrived->complete();
        } else {
            arrived->fail(failed.error());
        }
    }
}

Image StreamedImage::header() const {
    Image image;
    const Image& geometry = listener->geometry;
    image.width = geometry.width;
    image.height = geometry.height;
    image.planes = geometry.planes;
    image.colour = geometry.colour;
    image.hasAlpha = geometry.hasAlpha;
    image.bytesPerSample = geometry.bytesPerSample;
    image.pixels = PixelBuffer(listener->pixels.get(), PixelRelease{0, true});
    return image;
}

Expected<Image> StreamedImage::described() {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return describedEarly || ended; });
    if (describedEarly) {
        return describe(early); // no longer changed
    }
    if (!error) {
        return error.error();
    }
    return describe(read);
}

// The codec's header, and the metadata the read takes once the pixels are in.
void StreamedImage::describeEarly(const Image& image) {
    Image described = describe(image);
    std::vector<std::string> ignored; // the whole read says them again
    (void)readMetadata(path, described.metadata, ignored);
    takeExifResolution(described);
    {
        std::lock_guard<std::mutex> guard(lock);
        early = std::move(described);
        describedEarly = true;
    }
    changed.notify_all();
}

Expected<Image> StreamedImage::finish(std::vector<std::string>& said) {
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [&] { return ended; });
    said.insert(said.end(), warnings.begin(), warnings.end());
    warnings.clear();
    if (!error) {
        return error.error();
    }
    Image image = std::move(read);
    read = Image{};
    return image;
}

} // namespace core
