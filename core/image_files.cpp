// Choosing the codec of an image file and writing output files through a temporary name.
#include "core/image.h"

#include "core/atomic_file.h"
#include "core/source_rows.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core {

namespace {

// Buffers of 4 MiB (4,194,304 bytes) and more are mapped, smaller ones come from new[]. Only
// mapped ones can hand pages back early in releaseRows.
constexpr size_t MAPPED_FROM = size_t(4) << 20;

std::string lowerCase(std::string text) {
    for (char& c : text) {
        // The cast matters: std::tolower is undefined for negative values, which a plain char
        // gives for bytes above 127 where char is signed.
        c = char(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

} // namespace

// Fills in the resolution from the Exif metadata, so the metadata must already be in the image. A
// resolution that has a physical unit is left alone. Exif unit 2 (inch) or 3 (centimetre) replaces
// a unitless one, while unit 1 is taken only when no resolution is known at all.
void takeExifResolution(Image& image) {
    double x = 0, y = 0;
    uint16_t unit = 0;
    if (image.resolution.unit != Resolution::Unit::none ||
        !exifResolution(image.metadata, x, y, unit) || unit < 1 || unit > 3) {
        return;
    }
    const Resolution::Unit kind = unit == 2   ? Resolution::Unit::inch
                                  : unit == 3 ? Resolution::Unit::centimetre
                                              : Resolution::Unit::none;
    if (kind != Resolution::Unit::none || !image.resolution.known()) {
        image.resolution = {x, y, kind};
    }
}

// The deleter of a PixelBuffer, which must undo whichever way the memory was obtained: lent memory
// stays with its owner, a nonzero mappedBytes is the exact length given to mmap, and zero means
// new[].
void PixelRelease::operator()(uint8_t* pixels) const {
    if (lent) {
        return;
    }
    if (mappedBytes) {
        munmap(pixels, mappedBytes);
    } else {
        delete[] pixels;
    }
}

// Both branches throw std::bad_alloc on failure. The contents must be taken as undefined: a fresh
// mapping reads as zeros, but the new[] branch leaves its bytes uninitialised.
PixelBuffer allocatePixels(size_t bytes) {
    if (bytes >= MAPPED_FROM) {
        void* memory =
            mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED) {
            throw std::bad_alloc();
        }
        // Only a hint, so its result is ignored; if the kernel declines, the mapping works with
        // ordinary pages.
        madvise(memory, bytes, MADV_HUGEPAGE);
        return PixelBuffer(static_cast<uint8_t*>(memory), PixelRelease{bytes});
    }
    return PixelBuffer(new uint8_t[bytes], PixelRelease{0});
}

// Reports the first `rows` rows as written, then returns their memory to the system while the
// image still exists. `released` is the caller's running byte offset from the start of the pixels,
// carried from call to call. Released pages read as zeros afterwards, so those rows must not be
// needed again.
void releaseRows(const Image& image, int32_t rows, size_t& released, const FinishedRows* finished) {
    if (finished) {
        finished->written(rows);
    }
    if (image.pixels.get_deleter().mappedBytes == 0 || rows <= 0) {
        return;
    }
    // Blocks on the huge pages' boundaries, so that none is split.
    constexpr uintptr_t BLOCK = uintptr_t(2) << 20;
    const uintptr_t base = reinterpret_cast<uintptr_t>(image.pixels.get());
    const uintptr_t from = base + released;
    // Rounded down to a 2 MiB boundary, so the unfinished tail stays. With an aligned base and a
    // stride of 3000, 1000 rows make 3,000,000 bytes and 2,097,152 are released; at 1300 rows the
    // boundary is the same and nothing more happens.
    const uintptr_t end = (base + size_t(rows) * image.stride()) & ~(BLOCK - 1);
    if (end > from) {
        madvise(reinterpret_cast<void*>(from), end - from, MADV_DONTNEED);
        released = end - base;
    }
}

// Grey counts 1, RGB 3 and anything else 4, plus one for alpha: grey with alpha gives 2, CMYK with
// alpha 5.
int16_t planesFor(ColourKind colour, bool hasAlpha) {
    int16_t colourPlanes = colour == ColourKind::grey ? 1 : colour == ColourKind::rgb ? 3 : 4;
    return int16_t(colourPlanes + (hasAlpha ? 1 : 0));
}

// The geometry is set before memory is sought, because lentPixels and byteCount are given nothing
// but the image to go by. Lent memory is preferred, and its deleter is marked so that it is never
// freed here. May throw std::bad_alloc; makeImage is the form that returns an error.
void allocateImage(Image& image, int32_t width, int32_t height, ColourKind colour, bool hasAlpha,
                   int16_t bytesPerSample) {
    image.bytesPerSample = bytesPerSample;
    image.width = width;
    image.height = height;
    image.colour = colour;
    image.hasAlpha = hasAlpha;
    image.planes = planesFor(colour, hasAlpha);
    if (uint8_t* memory = lentPixels(image)) {
        image.pixels = PixelBuffer(memory, PixelRelease{0, true});
        return;
    }
    image.pixels = allocatePixels(image.byteCount());
}

Expected<void> makeImage(Image& image, int32_t width, int32_t height, ColourKind colour,
                         bool hasAlpha, int16_t bytesPerSample) {
    try {
        allocateImage(image, width, height, colour, hasAlpha, bytesPerSample);
    } catch (const std::bad_alloc&) {
        // Resets everything, metadata included, so that no image is left claiming dimensions
        // without pixels behind them.
        image = Image{};
        return makeError(ErrorKind::outOfMemory, "out of memory for " + std::to_string(width) +
                                                     " x " + std::to_string(height) + " pixels");
    }
    return {};
}

// Sorts a decoder's message into an error kind by its wording, ignoring case. The two limit tests
// come before the plain "memory" test, since a limit message may mention memory too and would then
// lose the hint about which variable to raise. Whatever matches nothing counts as a damaged file.
Error readFailure(const char* format, const std::string& message) {
    // The libraries' words for it: "Out of memory", "Insufficient memory", "Failed to allocate
    // memory"; libtiff's "... beyond the ... byte limit defined in open options" (the memory
    // limit passed on) and libpng's "... exceeds user limit" (the pixel limit passed on).
    const std::string lower = lowerCase(message);
    if (lower.find("user limit") != std::string::npos) { // libpng's, from the pixel limit
        return makeError(ErrorKind::tooLarge,
                         "too large: " + message + " (ZEDOVA_PIXEL_LIMIT raises it)");
    }
    if (lower.find("byte limit") != std::string::npos) {
        return makeError(ErrorKind::tooLarge,
                         "too large: " + message + " (ZEDOVA_MEMORY_LIMIT raises it)");
    }
    if (lower.find("memory") != std::string::npos) {
        return makeError(ErrorKind::outOfMemory, "out of memory: " + message);
    }
    return makeError(ErrorKind::damaged, std::string("damaged ") + format + ": " + message);
}

FileFormat formatFromExtension(const std::string& path) {
    size_t dot = path.find_last_of('.');
    size_t slash = path.find_last_of('/');
    // A dot before the last slash belongs to a directory: "out.d/photo" has no extension. "photo."
    // passes this test but has an empty one, which ends as unknown too.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return FileFormat::unknown;
    }
    const char* extension = path.c_str() + dot + 1;
    if (strcasecmp(extension, "png") == 0) {
        return FileFormat::png;
    }
    if (strcasecmp(extension, "jpg") == 0 || strcasecmp(extension, "jpeg") == 0) {
        return FileFormat::jpeg;
    }
    if (strcasecmp(extension, "tif") == 0 || strcasecmp(extension, "tiff") == 0) {
        return FileFormat::tiff;
    }
    return FileFormat::unknown;
}

// `count` is how many bytes are really there. Each test checks it before looking at the bytes, so
// a file shorter than a signature is simply not that format.
FileFormat formatFromSignature(const uint8_t* bytes, size_t count) {
    static const uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (count >= 8 && std::memcmp(bytes, png, 8) == 0) {
        return FileFormat::png;
    }
    if (count >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
        return FileFormat::jpeg;
    }
    // The byte order, then 42 in it (43 for BigTIFF, whose offsets are of 64 bits).
    if (count >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I' && (bytes[2] == 42 || bytes[2] == 43) &&
                        bytes[3] == 0) ||
                       (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 &&
                        (bytes[3] == 42 || bytes[3] == 43)))) {
        return FileFormat::tiff;
    }
    return FileFormat::unknown;
}

Expected<void> readImage(const std::string& path, Image& image,
                         std::vector<std::string>& warnings) {
    // The limits are obtained before the file is touched, so a failure here is returned without
    // opening it.
    Expected<ImageLimits> limits = processImageLimits();
    if (!limits) {
        return limits.error();
    }
    return readImage(path, image, warnings, *limits);
}

// Picks the decoder by the file's first bytes, whatever its extension says. The descriptor opened
// here serves only for the checks and the signature; the decoders are given the path.
Expected<void> readImage(const std::string& path, Image& image, std::vector<std::string>& warnings,
                         const ImageLimits& limits) {
    // Non-blocking, so that a FIFO is refused at once instead of waiting for a writer.
    int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        return ioError(errno);
    }
    struct stat info {};
    uint8_t signature[8] = {};
    ssize_t count = -1;
    bool known = fstat(descriptor, &info) == 0;
    if (known && S_ISREG(info.st_mode)) {
        count = read(descriptor, signature, sizeof signature);
    }
    // Saved before close, which may overwrite errno. The value means something only if fstat or
    // read failed, which the next test establishes.
    int failure = errno;
    close(descriptor);
    if (!known || (S_ISREG(info.st_mode) && count < 0)) {
        return ioError(failure);
    }
    if (!S_ISREG(info.st_mode)) {
        // Only a directory has an errno of its own here; other kinds, such as a FIFO or a device,
        // are passed with 0 and described by the text.
        return ioError(S_ISDIR(info.st_mode) ? EISDIR : 0, notRegularText(unsigned(info.st_mode)));
    }
    if (count == 0) {
        return makeError(ErrorKind::damaged, "the file is empty");
    }
    Expected<void> read;
    // `count` is positive by now, so the conversion to size_t cannot wrap.
    switch (formatFromSignature(signature, size_t(count))) {
    case FileFormat::png:
        read = readPng(path, image, warnings, limits);
        break;
    case FileFormat::jpeg:
        read = readJpeg(path, image, warnings, limits);
        break;
    case FileFormat::tiff:
        read = readTiff(path, image, warnings, limits);
        break;
    case FileFormat::unknown:
        return makeError(ErrorKind::damaged, "unknown image format (PNG, JPEG and TIFF are read)");
    }
    // Metadata is read only once the pixels are decoded, and its failure becomes a warning instead
    // of losing the image. The Exif resolution comes last, as it needs both the metadata and the
    // resolution the decoder may have set.
    if (read) {
        if (Expected<void> notes = readMetadata(path, image.metadata, warnings); !notes) {
            warnings.push_back(notes.error().message + "; it is not carried over");
        }
        takeExifResolution(image);
    }
    return read;
}

// Keeps all the input's settings when the format stays the same. Otherwise it starts from defaults
// and carries over just the packed bit depth, and not for JPEG or an input with a palette: a 1-bit
// grey TIFF written as PNG stays at 1 bit.
Encoding encodingFor(FileFormat format, const Encoding& input) {
    if (input.format == format) {
        return input;
    }
    Encoding defaults;
    defaults.format = format;
    if (format != FileFormat::jpeg && input.pngPalette.empty()) {
        defaults.packedBits = input.packedBits;
    }
    return defaults;
}

// Tells whether packing loses nothing: every sample must be a level the smaller depth can express.
// For 2 bits the step is 85, so 0, 85, 170 and 255 pass, while a single 100 (remainder 15) refuses
// the whole image.
bool fitsPackedGrey(const Image& image, const Encoding& encoding) {
    const int bits = encoding.packedBits;
    // Tested before the step is computed, since 0 bits would make its divisor zero.
    if ((bits != 1 && bits != 2 && bits != 4) || image.colour != ColourKind::grey ||
        image.hasAlpha || image.bytesPerSample != 1) {
        return false;
    }
    const unsigned step = 255u / ((1u << bits) - 1); // 255, 85 or 17
    const uint8_t* samples = image.pixels.get();
    for (size_t i = 0, count = image.byteCount(); i < count; ++i) {
        if (samples[i] % step != 0) {
            return false;
        }
    }
    return true;
}

// Packs 8-bit grey samples with the first in the highest bits. `out` needs room for the bits
// rounded up to whole bytes. Samples should be exact levels, as fitsPackedGrey checks; the
// division rounds others down. At 2 bits, 0, 85, 255 become levels 0, 1, 3 and the byte 0x1C;
// inverted they become 3, 2, 0 and 0xE0.
void packGreyRow(const uint8_t* samples, size_t count, int bits, bool inverted, uint8_t* out) {
    const unsigned step = 255u / ((1u << bits) - 1);
    const size_t bytes = (count * size_t(bits) + 7) / 8;
    // The loop only ORs bits in, so old contents would show through; this also leaves the unused
    // bits of the last byte zero.
    std::memset(out, 0, bytes);
    for (size_t i = 0; i < count; ++i) {
        const unsigned level = (inverted ? 255u - samples[i] : samples[i]) / step;
        const size_t bit = i * size_t(bits);
        // With 1, 2 or 4 bits a sample never straddles two bytes, so one shift places it: the
        // second 2-bit sample starts at bit 2 and is shifted by 4.
        out[bit / 8] |= uint8_t(level << (8 - bits - bit % 8));
    }
}

Expected<void> formatCanHold(FileFormat format, const Image& image) {
    switch (format) {
    case FileFormat::png:
        if (image.colour == ColourKind::cmyk) {
            return makeError(ErrorKind::value, "PNG cannot hold CMYK; write a TIFF");
        }
        return {};
    case FileFormat::jpeg:
        if (image.hasAlpha) {
            return makeError(ErrorKind::value,
                             "JPEG cannot hold an alpha plane; write a PNG or a TIFF");
        }
        return {};
    case FileFormat::tiff:
        return {};
    case FileFormat::unknown:
        break;
    }
    return makeError(ErrorKind::value,
                     "unknown output format (use .png, .jpg, .jpeg, .tif or .tiff)");
}

// Sorts a writer's message into an error kind; RUN_ENDED is matched exactly and first, as a fault
// of the run and not of the file.
Error writeFailure(const std::string& message, int errnum) {
    if (message == RUN_ENDED) {
        return makeError(ErrorKind::fault, message);
    }
    // errno may be left over from something else, so it is believed only if the message ends with
    // its text. Such an error stays an io error with its number, even when that text speaks of
    // memory.
    const bool fromErrno = errnum != 0 && message.ends_with(std::strerror(errnum));
    // As for a reader: the libraries' and zlib's words for memory running out.
    if (!fromErrno && lowerCase(message).find("memory") != std::string::npos) {
        return makeError(ErrorKind::outOfMemory, message);
    }
    return Error{ErrorKind::io, message, fromErrno ? errnum : 0, ""};
}

// Writes straight to `path` in the format given, without looking at the extension. `rows` may be
// null, as writeImage passes it. The check up front also refuses an unknown format, so the last
// branch below is reached for TIFF alone.
Expected<void> encodePixels(const std::string& path, FileFormat format, const Image& image,
                            const FinishedRows* rows, int threads) {
    if (Expected<void> holds = formatCanHold(format, image); !holds) {
        return holds;
    }
    return format == FileFormat::png    ? writePng(path, image, rows, threads)
           : format == FileFormat::jpeg ? writeJpeg(path, image, rows, threads)
                                        : writeTiff(path, image, rows);
}

Expected<void> writeImage(const std::string& path, const Image& image, int threads) {
    // Taken from the final path, as the encoder is handed the temporary name instead.
    const FileFormat format = formatFromExtension(path);
    // encodePixels checks this again, but asking here refuses the image before
    // writeThroughTemporary is entered.
    if (Expected<void> holds = formatCanHold(format, image); !holds) {
        return holds;
    }
    return writeThroughTemporary(path, [&](const std::string& temporary) {
        return encodePixels(temporary, format, image, nullptr, threads);
    });
}

} // namespace core
