// Inside GDI: the dialog font's glyphs and metrics, read once.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace win16::gdi {

// One character's bitmap: `width` x `height` pixels of 0 or 1, row-major; its top-left pixel
// lies `left` right of the pen and `top` rows above the baseline.
struct Glyph {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int advance = 0; // pixels the pen moves on
    std::vector<uint8_t> bits;
};

struct DialogFont {
    std::string error; // empty when loaded
    int ascent = 9;
    int descent = 2;
    int pixelSize = 11;
    int averageWidth = 6;
    int maxWidth = 6;
    std::array<Glyph, 256> glyphs; // by ISO 8859-1 byte
};

// Loaded on first use from WIN16_DIALOG_FONT or the fixed path. When that fails every glyph
// is blank and 6 pixels wide, and `error` says why.
const DialogFont& dialogFont();

} // namespace win16::gdi
