// GDI: device contexts, bitmaps, brushes and pens, lines, rectangles, pixels and blits.
#pragma once

#include "win16/gdi/types.h"
#include "win16/kernel/handles.h"

#include <cstdint>

namespace win16 {

// Coordinates are logical pixels held as 16-bit words, as on the real platform: a wider int
// argument wraps to 16 bits. Calls on a bad context do nothing and report failure.

using HPEN = HGDIOBJ;

// GetStockObject indices. Stock objects are never deleted (DeleteObject ignores them).
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5; // draws nothing
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;

// Raster operations of BitBlt and PatBlt (S source, D destination, P the DC's brush).
constexpr uint32_t SRCCOPY = 0x00CC0020;    // S
constexpr uint32_t SRCPAINT = 0x00EE0086;   // S | D
constexpr uint32_t SRCAND = 0x008800C6;     // S & D
constexpr uint32_t SRCINVERT = 0x00660046;  // S ^ D
constexpr uint32_t NOTSRCCOPY = 0x00330008; // ~S
constexpr uint32_t PATCOPY = 0x00F00021;    // P
constexpr uint32_t PATINVERT = 0x005A0049;  // P ^ D
constexpr uint32_t DSTINVERT = 0x00550009;  // ~D
constexpr uint32_t BLACKNESS = 0x00000042;  // 0
constexpr uint32_t WHITENESS = 0x00FF0062;  // 1

constexpr int PS_SOLID = 0;
constexpr int PS_NULL = 5;

// Memory contexts. A new memory context holds a 1 x 1 monochrome bitmap, as on the real
// platform, until a bitmap of the caller's is selected in; `like` may be null (the screen).
HDC CreateCompatibleDC(HDC like);
bool DeleteDC(HDC context); // memory contexts only; a window's goes back with ReleaseDC

// A colour bitmap for window and screen contexts; for a memory context one of the format of
// the bitmap selected in it (monochrome for a new one). 0 x 0 gives a 1 x 1 monochrome bitmap;
// a negative or huge size the null handle. New bitmaps are black.
HBITMAP CreateCompatibleBitmap(HDC like, int width, int height);

HGDIOBJ GetStockObject(int index);
HBRUSH CreateSolidBrush(COLORREF colour);
HPEN CreatePen(int style, int width, COLORREF colour); // PS_SOLID or PS_NULL; lines are 1 pixel

// Colours of text and of its background (also used by blits between monochrome and colour).
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2; // the default: a text cell is filled with the background colour
COLORREF SetTextColor(HDC context, COLORREF colour); // returns the previous one; black at first
COLORREF SetBkColor(HDC context, COLORREF colour);   // white at first
int SetBkMode(HDC context, int mode);                // returns the previous one, or 0
COLORREF GetTextColor(HDC context);
COLORREF GetBkColor(HDC context);

// Selects a brush, pen or bitmap (memory contexts only; a bitmap is in one context at most).
// Returns the previous object of that kind, or the null handle on failure.
HGDIOBJ SelectObject(HDC context, HGDIOBJ object);
// False for a bad handle, an object still selected in a context (it stays alive) or a memory
// context's own first bitmap (it goes with DeleteDC).
bool DeleteObject(HGDIOBJ object);

// Lines with the selected pen. LineTo draws from the current position up to but not including
// the end point, which becomes the current position. Stepping is Bresenham's along the longer
// axis, from the start point; a half-way tie keeps the start's row (or column).
bool MoveToEx(HDC context, int x, int y, POINT* previous);
bool LineTo(HDC context, int x, int y);

// Rectangles include left and top, exclude right and bottom.
int FillRect(HDC context, const RECT* rect, HBRUSH brush);             // not the selected brush
int FrameRect(HDC context, const RECT* rect, HBRUSH brush);            // 1-pixel border inside rect
void InvertRect(HDC context, const RECT* rect);                        // every colour bit flipped
bool Rectangle(HDC context, int left, int top, int right, int bottom); // pen border, brush inside

COLORREF GetPixel(HDC context, int x, int y); // CLR_INVALID outside the visible area
COLORREF SetPixel(HDC context, int x, int y, COLORREF colour);

// Copies width x height from `source` at (sourceX, sourceY) to `dest` at (x, y), clipped to
// both. Between monochrome and colour: a source pixel of the source's background colour
// becomes white, others black; monochrome black becomes the destination's text colour and
// white its background colour. False for a raster operation not listed above.
bool BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY,
            uint32_t rop);
bool PatBlt(HDC dest, int x, int y, int width, int height, uint32_t rop);

} // namespace win16
