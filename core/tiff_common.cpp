// What the TIFF reader and writer share: libtiff's messages, the opening of a file, the
// conversions of samples and the codings an output keeps.
#include "core/tiff_common.h"

#include "core/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace core::tiff_io {

namespace {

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

} // namespace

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

namespace {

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
    } else if ((static_cast<const uint8_t*>(data) >= file.stand.first &&
                static_cast<const uint8_t*>(data) < file.stand.second) ||
               !writeAt(file.descriptor, data, size_t(bytes), file.at)) {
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

} // namespace

// A file opened for writing with `placed` is written through it.
TIFF* openTiff(const std::string& path, const char* mode, TiffMessages& messages,
               uint64_t largestAllocation, PlacedFile* placed) {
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

namespace {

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

} // namespace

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

bool takesPredictor(uint16_t compression) {
    return compression == COMPRESSION_LZW || compression == TIFF_DEFLATE ||
           compression == COMPRESSION_ZSTD;
}

} // namespace core::tiff_io
