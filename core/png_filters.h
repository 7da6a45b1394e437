// PNG's row filters (None, Sub, Up, Average, Paeth) and the adaptive choice among them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace core {

// Filters one row of `bytes` bytes as the file holds it (16-bit samples most significant byte
// first), `pixelBytes` bytes a pixel (1 when under 8 bits), against the row above (`above`,
// nullptr for the first row: zeros). `out` gets the filter's type byte and then the `bytes`
// filtered bytes; the filter is the one whose filtered bytes, taken as signed, have the least
// sum of absolute values, the first of those that tie in PNG's order of types (libpng's choice
// when all five are allowed).
void filterRow(const uint8_t* row, const uint8_t* above, size_t bytes, size_t pixelBytes,
               uint8_t* out);

} // namespace core
