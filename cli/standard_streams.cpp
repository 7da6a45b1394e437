// Images through stdin and stdout, by way of temporary files the cancel signals know about.
#include "cli/standard_streams.h"

#include "core/atomic_file.h"
#include "core/cancel_signals.h"
#include "core/image_limits.h"
#include "core/test_stops.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace core {

namespace {

constexpr const char* STDIN_PREFIX = "zedova-stdin-";
constexpr const char* STDOUT_PREFIX = "zedova-stdout-";

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && folder[0] == '/' ? folder : "/tmp";
}

// Read from stdin before anything is spooled: the signature, and a header that comes early.
constexpr size_t HEAD_BYTES = size_t(1) << 16;
// Beyond what a header's pixels can take: text and metadata chunks or segments, markers,
// framing [bytes].
constexpr uint64_t BESIDE_PIXELS = uint64_t(64) << 20;

// Up to `size` bytes from `from`, fewer only at its end; the count, or -1 with errno set.
ssize_t readUpTo(int from, uint8_t* bytes, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t part = read(from, bytes + got, size - got);
        if (part < 0 && errno == EINTR) {
            continue;
        }
        if (part < 0) {
            return -1;
        }
        if (part == 0) {
            break;
        }
        got += size_t(part);
    }
    return ssize_t(got);
}

std::string writeAll(int to, const uint8_t* bytes, size_t size) {
    for (size_t sent = 0; sent < size;) {
        const ssize_t wrote = write(to, bytes + sent, size - sent);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote < 0) {
            return std::strerror(errno);
        }
        sent += size_t(wrote);
    }
    return "";
}

// Everything from `from` onto `to`: "" or the reason.
std::string copyAll(int from, int to) {
    uint8_t buffer[1 << 16];
    for (;;) {
        const ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::strerror(errno);
        }
        if (got == 0) {
            return "";
        }
        if (std::string error = writeAll(to, buffer, size_t(got)); !error.empty()) {
            return error;
        }
    }
}

uint32_t bigEndian32(const uint8_t* bytes) {
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

uint16_t bigEndian16(const uint8_t* bytes) {
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

// The size of the largest file of `format` whose header is in `head`, and what it is, for the
// message; 0 when the header is not there (then the limits' own bound holds). A TIFF's header
// only says where its directory is: until the copy holds that, the bound is provisional.
struct SpoolBound {
    uint64_t bytes = 0;
    std::string what;
    uint64_t directoryAt = 0; // TIFF: the first directory's offset, while it is still to come
    bool littleEndian = true;
};

std::string pixelsText(uint64_t width, uint64_t height, const char* format) {
    return "a " + std::to_string(width) + " x " + std::to_string(height) + " " + format;
}

// PNG: the IHDR chunk right after the signature gives the filtered rows' size, which the
// compressed data exceeds only by its framing (deflate's stored blocks add 5 bytes in 65535).
SpoolBound pngBound(const uint8_t* head, size_t size) {
    if (size < 8 + 8 + 13 || bigEndian32(head + 8) != 13 || std::memcmp(head + 12, "IHDR", 4)) {
        return {};
    }
    const uint64_t width = bigEndian32(head + 16), height = bigEndian32(head + 20);
    const unsigned depth = head[24], colour = head[25];
    const unsigned samples = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    // Both sides are below 2^31, so a row of 4 16-bit samples stays within 64 bits.
    const uint64_t row = (width * samples * std::min(depth, 16u) + 7) / 8 + 1;
    const uint64_t rows = height * 2; // an interlaced image's seven passes add a filter byte each
    return {row * rows + row * rows / 2 + BESIDE_PIXELS, pixelsText(width, height, "PNG")};
}

// JPEG: the frame header (SOFn) after the markers that precede it gives the samples; no coding
// takes more than 16 bytes a sample (a baseline block's worst, its byte stuffing, a progressive
// image's scans within their bound).
SpoolBound jpegBound(const uint8_t* head, size_t size) {
    for (size_t at = 2; at + 4 <= size;) {
        if (head[at] != 0xFF) {
            return {};
        }
        const uint8_t marker = head[at + 1];
        if (marker == 0xFF) {
            ++at; // fill
            continue;
        }
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && at + 10 <= size) {
            const uint64_t height = bigEndian16(head + at + 5), width = bigEndian16(head + at + 7);
            const uint64_t components = head[at + 9];
            if (height == 0) {
                return {}; // the height comes later (DNL)
            }
            return {width * height * components * 16 + BESIDE_PIXELS,
                    pixelsText(width, height, "JPEG")};
        }
        at += 2 + bigEndian16(head + at + 2);
    }
    return {};
}

// Without a header to go by: twice the memory a read may use, since an image the run can hold
// is coded in less than that.
SpoolBound limitsBound() {
    Expected<ImageLimits> limits = processImageLimits();
    if (!limits || limits->memory > (UINT64_MAX - BESIDE_PIXELS) / 2) {
        return {UINT64_MAX, "an image"};
    }
    return {limits->memory * 2 + BESIDE_PIXELS, "an image within the memory limit"};
}

// A classic TIFF directory's most entries (a 16-bit count) of 12 bytes, its count and the next
// directory's offset [bytes].
constexpr uint64_t MOST_DIRECTORY_BYTES = 2 + 12 * uint64_t(0xFFFF) + 4;

// TIFF: the header's offset of the first directory (bytes 4-7). The pixels may come before it
// (as libtiff writes them) or after it: until it is read, the file may reach it and its largest
// size; BigTIFF (8-byte offsets) keeps the limits' bound.
SpoolBound tiffBound(const uint8_t* head, size_t size) {
    if (size < 8 || head[2] + head[3] != 42) {
        return {};
    }
    SpoolBound bound = limitsBound();
    bound.littleEndian = head[0] == 'I';
    const uint32_t at = bound.littleEndian ? uint32_t(head[4] | head[5] << 8 | head[6] << 16) |
                                                 uint32_t(head[7]) << 24
                                           : bigEndian32(head + 4);
    bound.directoryAt = std::max<uint64_t>(at, 8);
    bound.bytes = std::min(bound.bytes, bound.directoryAt + MOST_DIRECTORY_BYTES);
    bound.what = "a TIFF whose first directory is at " + std::to_string(bound.directoryAt);
    return bound;
}

// a * b, or UINT64_MAX past 64 bits.
uint64_t timesOrMost(uint64_t a, uint64_t b) {
    return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b;
}

// The bound from the first directory once `copied` bytes of the copy `file` hold it: its pixels
// (width x length x samples at their bits, rounded up to bytes) twice over, wherever they lie
// around it, and the rest besides; `bound` as it is while the directory is still to come.
SpoolBound tiffPageBound(int file, uint64_t copied, const SpoolBound& bound) {
    const uint64_t at = bound.directoryAt;
    uint8_t count[2];
    if (copied < at + 2 || pread(file, count, 2, off_t(at)) != 2) {
        return bound;
    }
    auto value16 = [&bound](const uint8_t* bytes) {
        return bound.littleEndian ? uint16_t(bytes[0] | bytes[1] << 8) : bigEndian16(bytes);
    };
    auto value32 = [&bound](const uint8_t* bytes) {
        return bound.littleEndian
                   ? uint32_t(bytes[0] | bytes[1] << 8 | bytes[2] << 16) | uint32_t(bytes[3]) << 24
                   : bigEndian32(bytes);
    };
    const size_t entries = value16(count);
    const uint64_t end = at + 2 + 12 * uint64_t(entries) + 4;
    std::vector<uint8_t> directory(12 * entries);
    if (copied < end || pread(file, directory.data(), directory.size(), off_t(at + 2)) !=
                            ssize_t(directory.size())) {
        return bound;
    }
    uint64_t width = 0, length = 0, samples = 1, bits = 64;
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t* entry = directory.data() + 12 * i;
        const uint16_t tag = value16(entry), type = value16(entry + 2);
        const uint32_t values = value32(entry + 4);
        // A SHORT or LONG held in the entry itself; the first of several SHORTs likewise.
        const uint64_t held = type == 3 ? value16(entry + 8) : type == 4 ? value32(entry + 8) : 0;
        if ((type != 3 && type != 4) || (type == 4 && values != 1) || values > 2) {
            continue; // not a value read here: the widest case below holds
        }
        switch (tag) {
        case 256:
            width = held;
            break;
        case 257:
            length = held;
            break;
        case 258:
            bits = std::min<uint64_t>(std::max<uint64_t>(held, 1), 64);
            break;
        case 277:
            samples = std::max<uint64_t>(held, 1);
            break;
        }
    }
    const SpoolBound limits = limitsBound();
    if (width == 0 || length == 0) {
        // No size: nothing to read, so no pixels to wait for.
        return {std::min(limits.bytes, end + BESIDE_PIXELS), "a TIFF of no size"};
    }
    const uint64_t pixels =
        timesOrMost(timesOrMost(timesOrMost(width, length), samples), (bits + 7) / 8);
    const uint64_t most = timesOrMost(pixels, 2);
    SpoolBound page{most > UINT64_MAX - end - BESIDE_PIXELS ? UINT64_MAX
                                                            : end + most + BESIDE_PIXELS,
                    pixelsText(width, length, "TIFF")};
    // The limits' bound still holds where it is the smaller.
    return page.bytes < limits.bytes ? page : limits;
}

SpoolBound spoolBound(FileFormat format, const uint8_t* head, size_t size) {
    SpoolBound bound = format == FileFormat::png    ? pngBound(head, size)
                       : format == FileFormat::jpeg ? jpegBound(head, size)
                       : format == FileFormat::tiff ? tiffBound(head, size)
                                                    : SpoolBound{};
    return bound.bytes > 0 ? bound : limitsBound();
}

// The rest of stdin onto the copy `to`, which holds `copied` bytes, while it stays within
// `bound` (refined as a TIFF's directory arrives): "" or the reason; `cut` when more came.
std::string copyBounded(int to, uint64_t copied, SpoolBound& bound, bool& cut) {
    uint8_t buffer[1 << 16];
    for (;;) {
        if (bound.directoryAt != 0) {
            bound = tiffPageBound(to, copied, bound);
        }
        if (copied > bound.bytes) {
            cut = true; // more before a TIFF's directory than its pixels can take
            return "";
        }
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::strerror(errno);
        }
        if (got == 0) {
            return "";
        }
        if (uint64_t(got) > bound.bytes - copied) {
            cut = true;
            return "";
        }
        copied += uint64_t(got);
        if (std::string error = writeAll(to, buffer, size_t(got)); !error.empty()) {
            return error;
        }
    }
}

std::string tooMuchText(const SpoolBound& bound) {
    return "more bytes came than " + bound.what + " can hold (" + bytesText(bound.bytes) +
           "); nothing read";
}

} // namespace

StdinCopy::~StdinCopy() {
    if (!path_.empty()) {
        HeldCancelSignals held;
        unlink(path_.c_str());
        forgetTemporary();
    }
}

namespace {
bool closedAtStart[3] = {};
} // namespace

void noteClosedStandardStream(int number) {
    if (number >= 0 && number < 3) {
        closedAtStart[number] = true;
    }
}

bool standardStreamWasClosed(int number) {
    return number >= 0 && number < 3 && closedAtStart[number];
}

std::string StdinCopy::take() {
    if (standardStreamWasClosed(STDIN_FILENO)) {
        return "stdin is closed; pipe an image in, or name a file";
    }
    if (isatty(STDIN_FILENO)) {
        return "stdin is a terminal; pipe an image in, or name a file";
    }
    // Nothing is spooled before the first bytes show an image and how large it can be.
    std::vector<uint8_t> head(HEAD_BYTES);
    const ssize_t count = readUpTo(STDIN_FILENO, head.data(), head.size());
    if (count < 0) {
        return std::strerror(errno);
    }
    if (count == 0) {
        return "the file is empty";
    }
    const FileFormat format = formatFromSignature(head.data(), size_t(count));
    if (format == FileFormat::unknown) {
        return "unknown image format (PNG, JPEG and TIFF are read)";
    }
    SpoolBound bound = spoolBound(format, head.data(), size_t(count));
    if (uint64_t(count) > bound.bytes) {
        return tooMuchText(bound);
    }

    const std::string folder = temporaryFolder() + "/";
    removeStaleTemporaries(folder, STDIN_PREFIX);
    std::string path = temporaryTemplate(folder, STDIN_PREFIX);
    int descriptor;
    {
        HeldCancelSignals held; // made and registered as one step
        descriptor = mkstemp(path.data());
        if (descriptor < 0) {
            return temporaryFolder() + ": " + std::strerror(errno);
        }
        registerTemporary(path.c_str());
        path_ = path;
    }
    std::string error = writeAll(descriptor, head.data(), size_t(count));
    stopForTest("spooling");
    bool cut = false;
    if (error.empty() && size_t(count) == head.size()) {
        error = copyBounded(descriptor, uint64_t(count), bound, cut);
    }
    if (close(descriptor) != 0 && error.empty()) {
        error = std::strerror(errno);
    }
    return cut ? tooMuchText(bound) : error;
}

std::string writeImageToStdout(const Image& image, FileFormat format) {
    if (isatty(STDOUT_FILENO)) {
        return "stdout is a terminal; redirect it, or name a file";
    }
    const char* extension = format == FileFormat::png    ? ".png"
                            : format == FileFormat::jpeg ? ".jpg"
                                                         : ".tif";
    const std::string folder = temporaryFolder() + "/";
    removeStaleTemporaries(folder, STDOUT_PREFIX, {".png", ".jpg", ".tif"});
    std::string path = temporaryTemplate(folder, STDOUT_PREFIX, extension);
    int descriptor;
    {
        // The file lives from its making to its removal with the signals waiting, so none is
        // left; a cancel during the encoding ends the run as the hold ends.
        HeldCancelSignals held;
        descriptor = mkstemps(path.data(), int(std::strlen(extension)));
        if (descriptor < 0) {
            return temporaryFolder() + ": " + std::strerror(errno);
        }
        close(descriptor);
        const Expected<void> written = writeImage(path, image);
        std::string error = written ? "" : written.error().message;
        descriptor = error.empty() ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (error.empty() && descriptor < 0) {
            error = std::strerror(errno);
        }
        unlink(path.c_str());
        if (!error.empty()) {
            return error;
        }
    }
    std::string error = copyAll(descriptor, STDOUT_FILENO);
    close(descriptor);
    return error;
}

FileFormat formatNamed(const std::string& name) {
    return name == "png"    ? FileFormat::png
           : name == "jpeg" ? FileFormat::jpeg
           : name == "tiff" ? FileFormat::tiff
                            : FileFormat::unknown;
}

} // namespace core
