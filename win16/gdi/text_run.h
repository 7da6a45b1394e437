// Inside GDI: measuring and drawing one run of characters on one line.
#pragma once

#include "win16/gdi/gdi_state.h"

#include <string_view>

namespace win16::gdi {

int runWidth(std::string_view text); // [pixels]
int lineHeight();

// Draws `text` with its cell's top-left corner at surface pixel (x, y), inside `clip` (surface
// pixels, cut further to the canvas). Opaque contexts fill the cell with the background colour.
void drawRun(const Canvas& canvas, const DeviceContext& context, int x, int y,
             std::string_view text, PixelRect clip);

} // namespace win16::gdi
