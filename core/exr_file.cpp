// OpenEXR files through the OpenEXR library: 32-bit float RGB, written in one piece.
#include "core/exr_file.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>

#include <exception>
#include <new>

namespace core {

// The library reports failure by throwing, so all its calls sit in one try block and its
// exceptions become Errors. An io error made here has errnum 0, as only the library's text is
// passed on.
Expected<void> writeFloatExr(const std::string& path, int32_t width, int32_t height,
                             const float* rgb) {
    try {
        Imf::Header header(width, height);
        header.compression() = Imf::ZIP_COMPRESSION;
        Imf::FrameBuffer frame;
        // The library reads through the slices' pointers only while writing.
        char* base = const_cast<char*>(reinterpret_cast<const char*>(rgb));
        // The samples are interleaved, so the three slices share the same strides and differ only
        // in their start: bytes 0, 4 and 8. With a width of 100, a pixel is 12 bytes and a row
        // 1200.
        const size_t pixel = 3 * sizeof(float);
        const char* names[3] = {"R", "G", "B"};
        for (int channel = 0; channel < 3; ++channel) {
            header.channels().insert(names[channel], Imf::Channel(Imf::FLOAT));
            frame.insert(names[channel],
                         Imf::Slice(Imf::FLOAT, base + size_t(channel) * sizeof(float), pixel,
                                    pixel * size_t(width)));
        }
        Imf::OutputFile file(path.c_str(), header);
        // The frame buffer must be set before writePixels(), which takes all rows from it in one
        // call.
        file.setFrameBuffer(frame);
        file.writePixels(height);
    } catch (const std::bad_alloc&) {
        // bad_alloc is caught first because it is itself a std::exception; below, it would be
        // reported as an io error.
        return makeError(ErrorKind::outOfMemory, "out of memory");
    } catch (const std::exception& failure) {
        return makeError(ErrorKind::io, failure.what());
    }
    return {};
}

} // namespace core
