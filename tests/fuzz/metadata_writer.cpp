// Fuzz target: any file through readImage and, when it reads, written again as PNG, JPEG and
// TIFF with whatever metadata it carried, then read back. Every write of an image the format
// can hold succeeds (but for a block too large for a JPEG segment, which is refused by name),
// its metadata reads again, and it gives back the image's geometry, and its pixels where the
// encoding is lossless.
#include "core/image.h"
#include "tests/fuzz/decoded_image.h"
#include "tests/fuzz/input_file.h"
#include "tests/support/failure_text.h"

#include <sys/mman.h>
#include <tiff.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A memory file of its own for the outputs, rewritten by each write.
std::string outputFile() {
    static const int descriptor = memfd_create("zedova-fuzz-output", MFD_CLOEXEC);
    if (descriptor < 0) {
        std::perror("memfd_create");
        std::abort();
    }
    return "/proc/self/fd/" + std::to_string(descriptor);
}

[[noreturn]] void broken(const char* promise, const std::string& detail) {
    std::fprintf(stderr, "metadata_writer: %s: %s\n", promise, detail.c_str());
    std::abort();
}

// Images above this size are only read: writing each three times would slow the search.
constexpr size_t LARGEST_WRITTEN = size_t(1) << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using core::FileFormat;
    core::Image image;
    std::vector<std::string> warnings;
    const std::string error = testing_support::failureText(core::readImage(
        zedova::fuzz::inputAsFile(data, size), image, warnings, zedova::fuzz::fuzzLimits()));
    zedova::fuzz::checkDecoded(error, image);
    if (!error.empty() || image.byteCount() > LARGEST_WRITTEN) {
        return 0;
    }
    const std::string path = outputFile();
    const core::Encoding read = image.encoding;
    for (const FileFormat format : {FileFormat::png, FileFormat::jpeg, FileFormat::tiff}) {
        if (!testing_support::failureText(core::formatCanHold(format, image)).empty()) {
            continue;
        }
        image.encoding = core::encodingFor(format, read);
        const std::string written =
            testing_support::failureText(core::encodePixels(path, format, image));
        if (!written.empty()) {
            if (format == FileFormat::jpeg &&
                written.find("a JPEG segment holds") != std::string::npos) {
                continue;
            }
            broken("a write failed", written);
        }
        core::Image back;
        std::vector<std::string> notes;
        const std::string reread = testing_support::failureText(
            core::readImage(path, back, notes, zedova::fuzz::fuzzLimits()));
        if (!reread.empty()) {
            broken("a written file does not read", reread);
        }
        for (const std::string& note : notes) {
            if (note.find("metadata cannot be read") != std::string::npos ||
                note.find("XMP packet is damaged") != std::string::npos) {
                broken("written metadata does not read", note);
            }
        }
        // JPEG holds 8 bits a sample.
        const int16_t bytesPerSample = format == FileFormat::jpeg ? 1 : image.bytesPerSample;
        if (back.width != image.width || back.height != image.height ||
            back.planes != image.planes || back.bytesPerSample != bytesPerSample) {
            broken("a written file changed shape", std::to_string(int(format)));
        }
        const bool lossless =
            format == FileFormat::png ||
            (format == FileFormat::tiff && image.encoding.tiffCompression != COMPRESSION_JPEG);
        if (lossless &&
            std::memcmp(back.pixels.get(), image.pixels.get(), image.byteCount()) != 0) {
            broken("a lossless write changed pixels", std::to_string(int(format)));
        }
        if (back.metadata.xmp.empty() != image.metadata.xmp.empty()) {
            broken("the XMP packet was lost", std::to_string(int(format)));
        }
    }
    return 0;
}
