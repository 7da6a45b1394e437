// What the JPEG reader and writer share: libjpeg's error, kept for the message that reports it,
// and the inversion of CMYK stored inverted.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
// jpeglib.h needs size_t and FILE declared first.
#include <cstdio>
#include <jpeglib.h>

namespace core::jpeg_io {

struct JpegErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool warningsKept = false; // a warning is noted in `warning` instead of ending the read
    char warning[JMSG_LENGTH_MAX];
};

// libjpeg's error exit: the message kept in the JpegErrors that `info->err` is, then the jump
// to its `jump`.
void recordError(j_common_ptr info);

// Each of `count` bytes as 255 less it.
void invert(uint8_t* bytes, size_t count);

} // namespace core::jpeg_io
