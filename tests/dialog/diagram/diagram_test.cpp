// The profile diagram: its tables, the undistorted figures, golden images of distorted ones,
// and every figure inside the square for the dialog's whole range of values.
#include "tests/support/golden.h"

#include "dialog/profile_diagram.h"
#include "fixmath/fixmath.h"
#include "protocol/filter_state.h"
#include "win16/gdi/device_target.h"
#include "win16/gdi/gdi.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace zedova {
namespace {

constexpr uint32_t BLACK = 0x000000;
constexpr uint32_t WHITE = 0xFFFFFF;

// On a mismatch the images are written as dialog-NAME.png and a four-times enlargement.
const testing::GoldenList GOLDEN{ZEDOVA_SOURCE_DIR "/tests/dialog/golden/digests.txt", "dialog-",
                                 4};

// A surface with a window context on it: the diagram drawn where the test can read it.
struct Canvas {
    win16::Surface surface;
    win16::HDC dc{};
    Canvas(int width, int height, uint32_t fill)
        : surface(width, height, fill),
          dc(win16::openWindowDC(win16::HWND{0x42}, {&surface, 0, 0, {0, 0, width, height}})) {}
    ~Canvas() { win16::closeWindowDC(dc); }
};

void setParameters(int16_t amount, int16_t ridges, int16_t mode) {
    filterState.amount = amount;
    filterState.ridges = ridges;
    filterState.mode = mode;
}

// The diagram as the dialog gets it: drawn into a 129 x 129 memory bitmap, then copied.
win16::Surface drawnDiagram(int16_t amount, int16_t ridges, int16_t mode) {
    setParameters(amount, ridges, mode);
    Canvas window(DIAGRAM_SIZE, DIAGRAM_SIZE, 0x808080);
    const win16::HDC memory = win16::CreateCompatibleDC(window.dc);
    const win16::HBITMAP bitmap =
        win16::CreateCompatibleBitmap(window.dc, DIAGRAM_SIZE, DIAGRAM_SIZE);
    const win16::HGDIOBJ previous = win16::SelectObject(memory, bitmap);
    paintDiagram(memory);
    win16::BitBlt(window.dc, 0, 0, DIAGRAM_SIZE, DIAGRAM_SIZE, memory, 0, 0, win16::SRCCOPY);
    win16::SelectObject(memory, previous);
    win16::DeleteObject(bitmap);
    win16::DeleteDC(memory);
    return window.surface;
}

// Inside the frame (rows and columns 1 to 127) the pixels where `isLine` holds are black and
// all others white; the frame itself is black.
void expectFigure(const win16::Surface& s, bool (*isLine)(int x, int y), const char* what) {
    int wrong = 0;
    for (int y = 0; y < DIAGRAM_SIZE; ++y) {
        for (int x = 0; x < DIAGRAM_SIZE; ++x) {
            const bool frame = x == 0 || y == 0 || x == 128 || y == 128;
            const uint32_t expected = frame || isLine(x, y) ? BLACK : WHITE;
            if (s.at(x, y) != expected && ++wrong <= 5)
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is " << std::hex
                              << s.at(x, y);
        }
    }
    EXPECT_EQ(wrong, 0) << what;
}

TEST(ProfileDiagram, AmountZeroDrawsTheUndistortedFigures) {
    // Mode 0: four spokes from distance 1 to 63 on each side; the centre pixel stays white.
    expectFigure(
        drawnDiagram(0, 5, 0), [](int x, int y) { return (x == 64) != (y == 64); }, "spokes");
    // Modes 1 and 2: 15 lines each way at a spacing of 8 pixels, at every sampling step.
    auto grid = [](int x, int y) { return x % 8 == 0 || y % 8 == 0; };
    for (int16_t ridges : {1, 7, 11, 20}) {
        expectFigure(drawnDiagram(0, ridges, 1), grid, "stretched grid");
        expectFigure(drawnDiagram(0, ridges, 2), grid, "shifted grid");
    }
}

TEST(ProfileDiagram, UnknownModeLeavesTheFramedSquare) {
    expectFigure(
        drawnDiagram(40, 5, 3), [](int, int) { return false; }, "mode 3");
}

TEST(ProfileDiagram, GoldenImages) {
    struct Case {
        const char* name;
        int16_t amount, ridges, mode;
    };
    const Case cases[] = {
        {"around-0", 0, 5, 0},   {"out-0", 0, 5, 1},           {"pond-0", 0, 5, 2},
        {"around-50", 50, 3, 0}, {"around-m100", -100, 20, 0}, {"out-m30", -30, 7, 1},
        {"out-100", 100, 11, 1}, {"pond-10", 10, 5, 2},        {"pond-m60", -60, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zedova::testing::expectGolden(GOLDEN, std::string("diagram-") + c.name,
                                      drawnDiagram(c.amount, c.ridges, c.mode));
    }
}

TEST(ProfileDiagram, EveryPointStaysInsideTheSquare) {
    // Coordinates are bytes, so a canvas of 256 x 256 shows every point wherever it lands.
    // The figures of all amounts of one mode and ridge count pile up on it; only the square
    // is cleared by each drawing, so anything outside it stays.
    for (int16_t mode = 0; mode <= 2; ++mode) {
        for (int16_t ridges = 1; ridges <= 20; ++ridges) {
            Canvas canvas(256, 256, WHITE);
            for (int16_t amount = -100; amount <= 100; ++amount) {
                setParameters(amount, ridges, mode);
                paintDiagram(canvas.dc);
            }
            int outside = 0;
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x)
                    if ((x > 128 || y > 128) && canvas.surface.at(x, y) != WHITE)
                        ++outside;
            EXPECT_EQ(outside, 0) << "mode " << mode << ", ridges " << ridges;
        }
    }
}

TEST(ProfileDiagram, TablesOfOneModeLeaveTheOthers) {
    auto fillAll = [] {
        std::fill(std::begin(filterState.diagramProfile), std::end(filterState.diagramProfile),
                  0x5A5A5A5A);
        std::fill(std::begin(filterState.diagramSine), std::end(filterState.diagramSine),
                  0x5A5A5A5A);
        std::fill(std::begin(filterState.diagramCosine), std::end(filterState.diagramCosine),
                  0x5A5A5A5A);
    };
    auto untouched = [](const int32_t* table, int entries) {
        return std::all_of(table, table + entries, [](int32_t v) { return v == 0x5A5A5A5A; });
    };

    fillAll();
    setParameters(30, 5, 0);
    buildDiagramTables();
    EXPECT_TRUE(untouched(filterState.diagramProfile, 120));
    EXPECT_FALSE(untouched(filterState.diagramSine, 101));
    EXPECT_TRUE(untouched(filterState.diagramSine + 101, 29)) << "entries beyond 100";
    for (int i = 64; i <= 100; ++i) { // no turn from distance 64 on
        EXPECT_EQ(filterState.diagramSine[i], 0) << i;
        EXPECT_EQ(filterState.diagramCosine[i], 0x40000000) << i;
    }

    for (int16_t mode : {1, 2}) {
        fillAll();
        setParameters(30, 5, mode);
        buildDiagramTables();
        EXPECT_TRUE(untouched(filterState.diagramSine, 130));
        EXPECT_TRUE(untouched(filterState.diagramCosine, 130));
        EXPECT_TRUE(untouched(filterState.diagramProfile + 101, 19));
        for (int i = 64; i <= 100; ++i) // factor 1.0, shift 0: not moved
            EXPECT_EQ(filterState.diagramProfile[i], mode == 1 ? 0x10000 : 0) << i;
    }

    fillAll();
    setParameters(30, 5, 3);
    buildDiagramTables();
    EXPECT_TRUE(untouched(filterState.diagramProfile, 120) &&
                untouched(filterState.diagramSine, 130) &&
                untouched(filterState.diagramCosine, 130));
}

TEST(ProfileDiagram, TableValuesAtHalfTheRadius) {
    // Ridges 1 at distance 32: t = 1/2, the ridge phase is pi, so the profile p is -2.
    setParameters(100, 1, 2);
    buildDiagramTables();
    // Shift -(p x 100/8 x t) negated: -2 x 12.5 x 0.5 = -12.5, rounded down.
    EXPECT_EQ(filterState.diagramProfile[32], -13);
    EXPECT_EQ(filterState.diagramProfile[0], 0); // the centre: t = 1, phase 2 pi, p = 0

    setParameters(100, 1, 1);
    buildDiagramTables();
    // Factor 1 - f/i with f = -12.5 at i = 32: 44.5 / 32 = 1.390625.
    EXPECT_NEAR(filterState.diagramProfile[32], 0x16400, 2);
    EXPECT_EQ(filterState.diagramProfile[0], FIXDIV(0, 0)); // the zero divisor's result

    // Amount 57 turns by -(t x p) radians: 1 radian at distance 32.
    setParameters(57, 1, 0);
    buildDiagramTables();
    EXPECT_EQ(filterState.diagramSine[32], FRACSIN(0x10000));
    EXPECT_EQ(filterState.diagramCosine[32], FRACCOS(0x10000));
}

} // namespace
} // namespace zedova
