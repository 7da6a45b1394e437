// libjpeg's error exit and the inversion of CMYK bytes, shared by the JPEG reader and writer.
#include "core/jpeg_common.h"

namespace core::jpeg_io {

void recordError(j_common_ptr info) {
    auto* errors = reinterpret_cast<JpegErrors*>(info->err);
    errors->manager.format_message(info, errors->message);
    longjmp(errors->jump, 1);
}

void invert(uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        bytes[i] = uint8_t(255 - bytes[i]);
    }
}

} // namespace core::jpeg_io
