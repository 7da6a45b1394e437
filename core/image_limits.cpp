// How large an image a reader may make, checked from the file's header before any pixel buffer.
#include "core/image_limits.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <utility>

namespace core {

namespace {

// A whole number with an optional binary suffix; false when `text` is not one.
bool parseSize(const char* text, uint64_t& value) {
    // strtoull itself would skip leading spaces and take a sign, turning "-1" into a huge number,
    // so the first character must be a digit.
    if (text[0] < '0' || text[0] > '9') {
        return false;
    }
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so an ERANGE left by an
    // earlier call would refuse a good number.
    errno = 0;
    unsigned long long number = std::strtoull(text, &end, 10);
    if (errno == ERANGE) {
        return false; // past 64 bits: strtoull gives its largest value
    }
    int shift = 0;
    switch (*end) {
    case 0:
        break;
    case 'K':
    case 'k':
        shift = 10;
        break;
    case 'M':
    case 'm':
        shift = 20;
        break;
    case 'G':
    case 'g':
        shift = 30;
        break;
    case 'T':
    case 't':
        shift = 40;
        break;
    default:
        return false;
    }
    // `*end` is tested first because `end[1]` lies past the terminator when there is no suffix.
    // "2GB" stops here: one letter at most may follow the digits.
    if (*end && end[1] != 0) {
        return false;
    }
    // The largest number that survives the shift: for T it is 2^24 - 1, so 16777215T passes and
    // 16777216T, which is 2^64, is refused instead of wrapping to 0.
    if (shift && number > (UINT64_MAX >> shift)) {
        return false;
    }
    value = uint64_t(number) << shift;
    return true;
}

// `value` is written only on success, so an unset or empty variable leaves the default the caller
// put there.
Expected<void> fromEnvironment(const char* name, uint64_t& value) {
    const char* text = std::getenv(name);
    if (!text || !text[0]) {
        return {};
    }
    uint64_t parsed = 0;
    if (!parseSize(text, parsed)) {
        return makeError(ErrorKind::value, std::string(name) + ": '" + text +
                                               "' is not a size (a whole number, optionally " +
                                               "with K, M, G or T)");
    }
    // Nothing fits in none: 0 would refuse every image with a word about its size.
    if (parsed == 0) {
        return makeError(ErrorKind::value, std::string(name) + ": '" + text +
                                               "' is not a size from 1 up (a whole " +
                                               "number, optionally with K, M, G or T)");
    }
    value = parsed;
    return {};
}

uint64_t physicalMemory() {
    // sysconf gives -1 for what it cannot tell; the result is then UINT64_MAX, which no byte count
    // exceeds.
    long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : UINT64_MAX;
}

} // namespace

Expected<ImageLimits> processImageLimits() {
    ImageLimits limits;
    limits.pixels = DEFAULT_PIXEL_LIMIT;
    limits.memory = physicalMemory();
    limits.metadata = DEFAULT_METADATA_LIMIT;
    // The pairs point into `limits`, already filled with the defaults, so each variable that is
    // set overwrites its own field. The first bad one in this order ends the call with its error.
    for (auto [name, value] : {std::pair{"ZEDOVA_PIXEL_LIMIT", &limits.pixels},
                               std::pair{"ZEDOVA_MEMORY_LIMIT", &limits.memory},
                               std::pair{"ZEDOVA_METADATA_LIMIT", &limits.metadata}}) {
        if (Expected<void> read = fromEnvironment(name, *value); !read) {
            return read.error();
        }
    }
    return limits;
}

std::string bytesText(uint64_t bytes) {
    const char* units[] = {"bytes", "KB", "MB", "GB", "TB", "PB", "EB"};
    double value = double(bytes);
    int unit = 0;
    // Each step divides by 1024: 1536 becomes "1.5 KB", and the largest uint64_t ends as "16.0
    // EB", at the last unit.
    while (value >= 1024 && unit < 6) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return text;
}

Expected<void> checkImageSize(const ImageLimits& limits, int64_t width, int64_t height, int planes,
                              uint64_t extraBytes) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height);
    // This comes before the casts below, which would turn a negative side into a huge unsigned
    // one.
    if (width <= 0 || height <= 0) {
        return makeError(ErrorKind::damaged, "an image of " + size + " pixels has none");
    }
    // Both sides are below 2^32 in every format read, so the products stay within 64 bits.
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    const uint64_t imageBytes = pixels * uint64_t(planes);
    // Checked ahead of the two limits below, since raising a variable would not help here. The
    // defaults of `side` and `imageBytes` are their types' largest values, so this refuses nothing
    // until a caller lowers them.
    if (width > limits.side || height > limits.side || imageBytes > limits.imageBytes) {
        return makeError(ErrorKind::tooLarge, limits.userText);
    }
    // A size equal to the limit passes: by default 32767 x 32767 is accepted and 32768 x 32767 is
    // not.
    if (pixels > limits.pixels) {
        return makeError(ErrorKind::tooLarge, "too large: " + size + " pixels, over the limit of " +
                                                  std::to_string(limits.pixels) +
                                                  " (ZEDOVA_PIXEL_LIMIT raises it)");
    }
    // `extraBytes` counts towards the memory limit only; the check of `limits.imageBytes` above
    // takes the pixels alone.
    const uint64_t bytes = imageBytes + extraBytes;
    if (bytes < imageBytes || bytes > limits.memory) {
        return makeError(ErrorKind::tooLarge, "too large: " + size + " pixels need " +
                                                  bytesText(bytes) + ", over the memory limit of " +
                                                  bytesText(limits.memory) +
                                                  " (ZEDOVA_MEMORY_LIMIT raises it)");
    }
    return {};
}

// `width` and `height` serve only the message; the sums rest on `imageBytes`, in which the JPEG
// reader includes the decoder's own buffers.
Expected<void> checkMetadataSize(const ImageLimits& limits, int64_t width, int64_t height,
                                 uint64_t imageBytes, uint64_t metadataBytes) {
    if (metadataBytes > limits.metadata) {
        return makeError(ErrorKind::tooLarge,
                         "too large: its text and metadata decode to more than the limit of " +
                             bytesText(limits.metadata) + " (ZEDOVA_METADATA_LIMIT raises it)");
    }
    const uint64_t bytes = imageBytes + metadataBytes;
    // An unsigned sum past 64 bits wraps to less than either term, which the first test catches;
    // the second alone would let such a small result through.
    if (bytes < imageBytes || bytes > limits.memory) {
        return makeError(ErrorKind::tooLarge,
                         "too large: " + std::to_string(width) + " x " + std::to_string(height) +
                             " pixels with their text and metadata need more than the memory "
                             "limit of " +
                             bytesText(limits.memory) + " (ZEDOVA_MEMORY_LIMIT raises it)");
    }
    return {};
}

} // namespace core
