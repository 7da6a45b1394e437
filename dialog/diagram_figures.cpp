// The diagram's three figures: four bent spokes, a radially stretched grid, a shifted grid.
#include "dialog/profile_diagram.h"

#include "engine/ripple_profile.h"
#include "fixmath/fixmath.h"
#include "protocol/filter_state.h"
#include "win16/gdi/gdi.h"

namespace zedova {

namespace {

using win16::HDC;

constexpr int CENTRE = 64;
constexpr int FAR_EDGE = 128; // last row and column of the square

// Bitmap coordinates, computed modulo 256 on purpose.
struct PointList {
    uint8_t x[256];
    uint8_t y[256];
};

void segment(HDC dc, int x0, int y0, int x1, int y1) {
    win16::MoveToEx(dc, x0, y0, nullptr);
    win16::LineTo(dc, x1, y1);
}

// The high 16 bits of a Fixed as a signed integer.
int floorOf(int32_t fixed) {
    return fixed >> 16;
}

int32_t wholeFixed(int32_t n) {
    return int32_t(uint32_t(n) << 16);
}

// The mirror image of a coordinate in the square, modulo 256 like the lists.
int mirror(int v) {
    return uint8_t(FAR_EDGE - v);
}

int samplingStep(int16_t ridges) {
    return ridges > 10 ? 1 : ridges > 6 ? 2 : 4;
}

// Mode 0: the point (0, r) below the centre turned by the angle of distance i, for r = 1..64,
// then the same spoke turned by a quarter turn three times.
void drawSpokes(HDC dc) {
    const FilterState& s = filterState;
    PointList points;
    for (int i = 0; i < 64; ++i) {
        const int32_t r = wholeFixed(i + 1);
        const int ix = floorOf(int32_t(0u - uint32_t(FRACMUL(r, s.diagramSine[i]))));
        const int iy = floorOf(FRACMUL(r, s.diagramCosine[i]));
        points.x[i] = uint8_t(CENTRE + ix);
        points.y[i] = uint8_t(CENTRE + iy);
        points.x[64 + i] = uint8_t(CENTRE - iy);
        points.y[64 + i] = uint8_t(CENTRE + ix);
        points.x[128 + i] = uint8_t(CENTRE - ix);
        points.y[128 + i] = uint8_t(CENTRE - iy);
        points.x[192 + i] = uint8_t(CENTRE + iy);
        points.y[192 + i] = uint8_t(CENTRE - ix);
    }
    for (int i = 0; i < 63; ++i) {
        for (int spoke = 0; spoke < 256; spoke += 64) {
            const int a = spoke + i;
            segment(dc, points.x[a], points.y[a], points.x[a + 1], points.y[a + 1]);
        }
    }
}

// Mode 1: the quarter line x = 64 - k (y from 64 down to 128) moved along its radii, drawn
// with its seven mirror images.
void drawStretchedGrid(HDC dc) {
    const FilterState& s = filterState;
    const int step = samplingStep(s.ridges);
    segment(dc, CENTRE, 0, CENTRE, FAR_EDGE);
    segment(dc, 0, CENTRE, FAR_EDGE, CENTRE);
    PointList points;
    for (int k = 8; k <= 56; k += 8) {
        for (int j = 0; j <= 64; j += step) {
            const int32_t factor = s.diagramProfile[SHORTHYPOT(int16_t(-k), int16_t(j))];
            points.x[j] = uint8_t(CENTRE + floorOf(FIXMUL(wholeFixed(-k), factor)));
            points.y[j] = uint8_t(CENTRE + floorOf(FIXMUL(wholeFixed(j), factor)));
        }
        for (int j = 0; j + step <= 64; j += step) {
            const int x = points.x[j], y = points.y[j];
            const int x1 = points.x[j + step], y1 = points.y[j + step];
            segment(dc, x, y, x1, y1);
            segment(dc, x, mirror(y), x1, mirror(y1));
            segment(dc, mirror(x), y, mirror(x1), y1);
            segment(dc, mirror(x), mirror(y), mirror(x1), mirror(y1));
            segment(dc, y, x, y1, x1);
            segment(dc, y, mirror(x), y1, mirror(x1));
            segment(dc, mirror(y), x, mirror(y1), x1);
            segment(dc, mirror(y), mirror(x), mirror(y1), mirror(x1));
        }
    }
}

// Mode 2: the vertical lines x = 64 + c shifted by d pixels right and down, and transposed.
void drawShiftedGrid(HDC dc) {
    const FilterState& s = filterState;
    const int step = samplingStep(s.ridges);
    PointList points;
    for (int c = 56; c >= -56; c -= 8) {
        for (int j = 0; j <= FAR_EDGE; j += step) {
            const int32_t d = s.diagramProfile[SHORTHYPOT(int16_t(c), int16_t(j - CENTRE))];
            points.x[j] = uint8_t(CENTRE + c + d);
            points.y[j] = uint8_t(j + d);
        }
        for (int j = 0; j + step <= FAR_EDGE; j += step) {
            const int x = points.x[j], y = points.y[j];
            const int x1 = points.x[j + step], y1 = points.y[j + step];
            segment(dc, x, y, x1, y1);
            segment(dc, y, x, y1, x1);
        }
    }
}

} // namespace

void paintDiagram(HDC context) {
    const win16::RECT square{0, 0, DIAGRAM_SIZE, DIAGRAM_SIZE};
    win16::FillRect(context, &square, win16::GetStockObject(win16::WHITE_BRUSH));
    win16::FrameRect(context, &square, win16::GetStockObject(win16::BLACK_BRUSH));
    buildDiagramTables();
    switch (filterState.mode) {
    case engine::MODE_AROUND:
        drawSpokes(context);
        break;
    case engine::MODE_OUT:
        drawStretchedGrid(context);
        break;
    case engine::MODE_POND:
        drawShiftedGrid(context);
        break;
    default: // the framed empty square
        break;
    }
}

} // namespace zedova
