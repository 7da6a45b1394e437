// Block transfers: BitBlt and PatBlt with the common raster operations, and native pixels.
#include "win16/gdi/gdi.h"
#include "win16/gdi/gdi_state.h"

namespace win16 {

using namespace gdi;

namespace {

bool usesSource(uint32_t rop) {
    return rop == SRCCOPY || rop == SRCPAINT || rop == SRCAND || rop == SRCINVERT ||
           rop == NOTSRCCOPY;
}

bool usesPattern(uint32_t rop) {
    return rop == PATCOPY || rop == PATINVERT;
}

// Both blits refuse any other operation before drawing, which is why combine can treat its default
// case as WHITENESS.
bool known(uint32_t rop) {
    return usesSource(rop) || usesPattern(rop) || rop == DSTINVERT || rop == BLACKNESS ||
           rop == WHITENESS;
}

uint32_t combine(uint32_t rop, uint32_t source, uint32_t dest, uint32_t pattern) {
    switch (rop) {
    case SRCCOPY:
        return source;
    case SRCPAINT:
        return source | dest;
    case SRCAND:
        return source & dest;
    case SRCINVERT:
        return source ^ dest;
    case NOTSRCCOPY:
        // The mask keeps the unused top byte zero: ~0x00123456 is 0xFFEDCBA9, stored as
        // 0x00EDCBA9.
        return ~source & 0x00FFFFFF;
    case PATCOPY:
        return pattern;
    case PATINVERT:
        return pattern ^ dest;
    case DSTINVERT:
        return ~dest & 0x00FFFFFF;
    case BLACKNESS:
        return 0x00000000;
    default: // WHITENESS
        return 0x00FFFFFF;
    }
}

// The surface rectangle a logical rectangle of a canvas covers.
PixelRect place(const Canvas& canvas, int x, int y, int width, int height) {
    // Only the origin is added here; callers must still intersect the result with the canvas's
    // clip.
    return {x + canvas.originX, y + canvas.originY, x + canvas.originX + width,
            y + canvas.originY + height};
}

// Shared by both blits: `sourceAt` gives the source pixel, already in the destination's
// format, for a destination surface position.
template <class SourceAt>
void transfer(const Canvas& dest, PixelRect area, uint32_t rop, uint32_t pattern,
              SourceAt sourceAt) {
    // No clipping happens in this loop, so `area` must already lie within the destination and, for
    // a source operation, within what `sourceAt` can read.
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            // The reference supplies the old destination value to combine before the assignment
            // replaces it.
            uint32_t& pixel = dest.surface->at(x, y);
            pixel = dest.store(combine(rop, sourceAt(x, y), pixel, pattern));
        }
    }
}

} // namespace

bool BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            uint32_t rop) {
    const DeviceContext* destRecord = findContext(dest);
    const std::optional<Canvas> to = canvasOf(dest);
    if (!to || !known(rop)) {
        return false;
    }
    // These operations never look at `source`, so it need not be a valid context for them.
    if (!usesSource(rop)) {
        return PatBlt(dest, x, y, width, height, rop);
    }
    const DeviceContext* sourceRecord = findContext(source);
    const std::optional<Canvas> from = canvasOf(source);
    if (!from) {
        return false;
    }
    // Coordinates are cut to 16 bits as signed values: 65535 becomes -1, and a width of 40000
    // becomes -25536, which draws nothing and still succeeds.
    x = int16_t(x), y = int16_t(y), sourceX = int16_t(sourceX), sourceY = int16_t(sourceY);
    width = int16_t(width), height = int16_t(height);
    if (width <= 0 || height <= 0) {
        return true;
    }

    // Clip to the destination's visible area and to the part of the source that exists.
    PixelRect area = intersect(place(*to, x, y, width, height), to->clip);
    // The shift turns a destination surface position into a source surface position. With x 10,
    // destination origin 100, sourceX 5 and source origin 0 it is 5 - 110 = -105, so column 110
    // reads source column 5.
    const int shiftX = (sourceX + from->originX) - (x + to->originX);
    const int shiftY = (sourceY + from->originY) - (y + to->originY);
    // The source's clip moved into destination positions, so that one intersection bounds both
    // reads and writes. With a shift of -105, source columns 0 to 50 become 105 to 155.
    const PixelRect sourceVisible = {from->clip.left - shiftX, from->clip.top - shiftY,
                                     from->clip.right - shiftX, from->clip.bottom - shiftY};
    area = intersect(area, sourceVisible);
    if (isEmpty(area)) {
        return true;
    }

    // Read the source before writing when both are one surface (a scroll within a window).
    Surface copied;
    const Surface* pixels = from->surface;
    int readShiftX = shiftX;
    int readShiftY = shiftY;
    if (from->surface == to->surface) {
        // Without the copy, scrolling down by one row would write row 0 over row 1 before row 1
        // was read for row 2, smearing the first row downwards. Only the clipped area is copied,
        // so the read shifts are rebased to make its top left corner position (0, 0) of the copy.
        copied = Surface(area.right - area.left, area.bottom - area.top);
        for (int row = area.top; row < area.bottom; ++row) {
            for (int column = area.left; column < area.right; ++column) {
                copied.at(column - area.left, row - area.top) =
                    from->surface->at(column + shiftX, row + shiftY);
            }
        }
        pixels = &copied;
        readShiftX = -area.left;
        readShiftY = -area.top;
    }

    const uint32_t sourceBack = pixelFromColour(sourceRecord->backColour);
    const uint32_t destText = pixelFromColour(destRecord->textColour);
    const uint32_t destBack = pixelFromColour(destRecord->backColour);
    const bool toColour = from->monochrome && !to->monochrome;
    const bool toMonochrome = !from->monochrome && to->monochrome;
    const GdiObject* brush = findObject(destRecord->brush);
    transfer(*to, area, rop, brush->pixel, [&](int column, int row) {
        const uint32_t pixel = pixels->at(column + readShiftX, row + readShiftY);
        // Monochrome to colour: zero pixels take the destination's text colour, all others its
        // background colour.
        if (toColour) {
            return pixel == 0 ? destText : destBack;
        }
        // Colour to monochrome: pixels equal to the source's background colour become white, all
        // others black.
        if (toMonochrome) {
            return pixel == sourceBack ? 0x00FFFFFFu : 0x00000000u;
        }
        return pixel;
    });
    notifyDrawn(*to);
    return true;
}

bool PatBlt(HDC dest, int x, int y, int width, int height, uint32_t rop) {
    const DeviceContext* record = findContext(dest);
    const std::optional<Canvas> to = canvasOf(dest);
    // Source operations are refused because there is no source here. BitBlt passes on only the
    // others, so the two functions cannot call each other in a loop.
    if (!to || !known(rop) || usesSource(rop)) {
        return false;
    }
    x = int16_t(x), y = int16_t(y), width = int16_t(width), height = int16_t(height);
    const GdiObject* brush = findObject(record->brush);
    // A hollow brush paints nothing, which counts as success. DSTINVERT, BLACKNESS and WHITENESS
    // do not use the brush and go ahead even when it is hollow.
    if (width <= 0 || height <= 0 || (usesPattern(rop) && brush->hollow)) {
        return true;
    }
    const PixelRect area = intersect(place(*to, x, y, width, height), to->clip);
    // The constant source value fills the parameter only; combine does not use it for the
    // operations admitted above.
    transfer(*to, area, rop, brush->pixel, [](int, int) { return 0u; });
    notifyDrawn(*to);
    return true;
}

bool drawSurface(HDC context, int x, int y, const Surface& source) {
    const std::optional<Canvas> to = canvasOf(context);
    if (!to) {
        return false;
    }
    // The area lies inside the placed rectangle, so subtracting `left` and `top` below keeps every
    // read within `source`. Unlike the other two calls, x and y are not cut to 16 bits.
    const PixelRect area = intersect(place(*to, x, y, source.width, source.height), to->clip);
    const int left = x + to->originX;
    const int top = y + to->originY;
    transfer(*to, area, SRCCOPY, 0,
             [&](int column, int row) { return source.at(column - left, row - top); });
    notifyDrawn(*to);
    return true;
}

} // namespace win16
