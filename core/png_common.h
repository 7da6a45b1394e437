// What the PNG reader and writer share: libpng's error, kept for the message that reports it.
#pragma once

#include <png.h>

namespace core::png_io {

struct PngErrors {
    char message[200] = "";
    bool overLimit = false; // libpng's warning before "Invalid IHDR data": a side over the limit
};

// libpng's error handler: the text kept in the PngErrors of the error pointer, then the jump
// back to the caller's setjmp.
void recordError(png_structp png, png_const_charp text);

} // namespace core::png_io
