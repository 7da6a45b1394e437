// libpng's error handler, shared by the PNG reader and writer.
#include "core/png_common.h"

#include <cstdio>

namespace core::png_io {

void recordError(png_structp png, png_const_charp text) {
    auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
    std::snprintf(errors->message, sizeof errors->message, "%s", text);
    png_longjmp(png, 1);
}

} // namespace core::png_io
