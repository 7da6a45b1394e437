// The live preview: its geometry, the strips and pieces of its resample requests, the display
// request, the input test that abandons a render, and renders that cannot get their memory.
#include "dialog/live_preview.h"
#include "engine/point_mapping.h"
#include "fixmath/fixmath.h"
#include "protocol/coordinate_mapping.h"
#include "protocol/data_segment.h"
#include "protocol/filter_state.h"
#include "protocol/memory_blocks.h"
#include "protocol/ripple_tables.h"
#include "tests/protocol/test_host.h"
#include "win16/kernel/memory.h"
#include "win16/user/constants.h"
#include "win16/user/input.h"
#include "win16/user/messages.h"
#include "win16/user/window.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace zedova {
namespace {

using testing::TestHost;

// A resample request kept where its far pointers are aligned (the record is packed to 2).
struct alignas(4) Request : ResampleRequest {};

// Each case gives the selection's width and height, then the frame's; the expected values are
// scale, rows and columns. Rows and columns are rounded down: at scale 8, 500 / 8 gives 62 rows
// and 1000 / 8 gives 125 columns.
TEST(PreviewGeometry, ScaleRowsAndColumns) {
    struct Case {
        int16_t sw, sh, fw, fh;
        PreviewGeometry expected;
    };
    const Case cases[] = {
        // Ratios 7 and 3: 1000 / 7 = 142 is wider than 135, so the scale becomes 8.
        {1000, 500, 135, 146, {8, 62, 125}},
        {50, 40, 135, 146, {1, 40, 50}},     // smaller than the frame: pixel for pixel
        {135, 146, 135, 146, {1, 146, 135}}, // exactly the frame
        {136, 10, 135, 146, {2, 5, 68}},     // one pixel too wide: ratio 1, corrected to 2
        {1000, 5, 135, 146, {8, 0, 125}},    // lower than the scale: no rows
        {100, 100, 0, 146, {1, 0, 0}},       // a frame without area
    };
    for (const Case& c : cases) {
        const PreviewGeometry g = previewGeometry(c.sw, c.sh, c.fw, c.fh);
        EXPECT_EQ(g.scale, c.expected.scale) << c.sw << " x " << c.sh;
        EXPECT_EQ(g.rows, c.expected.rows) << c.sw << " x " << c.sh;
        EXPECT_EQ(g.columns, c.expected.columns) << c.sw << " x " << c.sh;
    }
    // A strip is the number of whole preview rows whose points fit in one tile: 128 x 64 = 8192
    // points, and 8192 / 125 gives 65. The result 0 means that not even one row fits, and the
    // render then has to split rows.
    EXPECT_EQ(previewRowsPerStrip(128, 64, 125), 65);
    EXPECT_EQ(previewRowsPerStrip(128, 2, 300), 0); // two rows high, wider than 256
    EXPECT_EQ(previewRowsPerStrip(128, 1, 129), 0);
}

// A run as Start leaves it while the dialog is wanted, a window with a preview frame (control
// 102) and the test host answering the services.
class Preview : public ::testing::Test {
  protected:
    // The frame's place inside the dialog. Display positions are expected relative to it, so
    // swapped axes or a forgotten offset would show.
    static constexpr int16_t FRAME_X = 20, FRAME_Y = 30;

    void SetUp() override { ASSERT_TRUE(mapDataSegment()); }
    // filterState outlives the fixture, so the buffer is freed and its pointer cleared here. The
    // queue is drained after the window is gone, so that no message reaches the next test, and the
    // segment is unmapped last.
    void TearDown() override {
        freeBlock(filterState.coordinateBuffer);
        filterState.coordinateBuffer = {};
        if (dialog != win16::HWND{})
            win16::DestroyWindow(dialog);
        drainQueue();
        unmapDataSegment();
    }

    static void drainQueue() {
        win16::MSG message;
        // No window and the range 0 to 0 mean no filter, so every kind of message is taken out.
        while (win16::PeekMessage(&message, {}, 0, 0, win16::PM_REMOVE))
            ;
    }

    // Sets the host's image, then the filter state and coordinate buffer, then the window with its
    // frame. The test host must have delivered its fields before the state is filled in, and
    // paintPreviewFrame comes last because it needs the sizes as well as the frame.
    void start(int16_t width, int16_t height, int16_t planes, int16_t frameWidth = 135,
               int16_t frameHeight = 146, int16_t mode = 2) {
        // In the order top, left, bottom, right. The selection starts away from the origin, while
        // the requests' bounds are expected to start at 0, relative to the selection.
        const Rect16 selection{10, 20, int16_t(10 + height), int16_t(20 + width)};
        host.setImage(selection, planes);
        host.set(hostField::sourceRect, selection);
        host.set(hostField::colourMode, int16_t(3));
        host.deliver();
        FilterState& s = filterState;
        s.hostRecord = host.record;
        s.selectionWidth = width;
        s.selectionHeight = height;
        // A tile is at most 128 x 64 and never larger than the selection: 20 x 140 gives 20 x 64.
        // The coordinate buffer below takes 8 bytes per point of it, so this size decides how the
        // preview is cut into strips.
        s.tileWidth = std::min<int32_t>(width, 128);
        s.tileHeight = std::min<int32_t>(height, 64);
        s.centreX = int16_t(width / 2);
        s.centreY = int16_t(height / 2);
        s.profileExtent = 4 * std::max(width, height);
        s.profileRadius = LONGHYPOT(s.profileExtent, s.profileExtent);
        s.widthToHeight = FIXRATIO(width, height);
        s.heightToWidth = FIXRATIO(height, width);
        s.previewPlanes = planes;
        s.resampleOption = 1;
        s.amount = 40;
        s.ridges = 5;
        s.mode = mode;
        s.resultCode = RESULT_OK;
        s.coordinateBuffer = allocBlock(s.tileWidth * s.tileHeight * 8);
        ASSERT_FALSE(s.coordinateBuffer.isNull());

        // Large enough for the widest frame used here: 20 + 400 columns and 30 + 146 rows fit into
        // 500 x 300.
        dialog = win16::CreateWindow("Static", "", win16::WS_POPUP | win16::WS_VISIBLE, 40, 40, 500,
                                     300, {}, 0, {}, nullptr);
        win16::CreateWindow("Static", "", win16::WS_CHILD, FRAME_X, FRAME_Y, frameWidth,
                            frameHeight, dialog, ID_PREVIEW_FRAME, {}, nullptr);
        // Leaves the preview's scale, rows, columns and pixel map in filterState, which tests read
        // right after start().
        paintPreviewFrame(dialog);
    }

    std::vector<Request> resamples() const {
        std::vector<Request> all;
        for (const testing::ServiceCall& call : host.serviceCalls) {
            if (call.resample) {
                all.emplace_back();
                // Only the base part is assigned, because the recorded request is a plain
                // ResampleRequest. The copy lies in the aligned Request.
                static_cast<ResampleRequest&>(all.back()) = *call.resample;
            }
        }
        return all;
    }
    std::vector<DisplayRequest> displays() const {
        std::vector<DisplayRequest> all;
        for (const testing::ServiceCall& call : host.serviceCalls)
            if (call.display)
                all.push_back(*call.display);
        return all;
    }

    // Looks only at the pointers. Tests compare liveBlockCount() as well, since a cleared pointer
    // does not show that its block was given back.
    bool tablesFreed() const {
        return filterState.rippleTable.isNull() && filterState.cosineTable.isNull() &&
               filterState.angleIndexTable.isNull();
    }

    TestHost host;
    // Stays null when a test never calls start(), which TearDown allows for.
    win16::HWND dialog{};
};

TEST_F(Preview, OneStripOfTheThousandByFiveHundredExample) {
    start(1000, 500, 3);
    EXPECT_EQ(filterState.previewScale, 8);
    EXPECT_EQ(filterState.previewColumns, 125);
    EXPECT_EQ(filterState.previewRows, 62);
    // The planes are interleaved: 125 columns x 3 planes make 375 bytes a row, and the next pixel
    // of the same plane is 3 bytes on.
    EXPECT_EQ(filterState.previewPixelMap.rowStride, 375);
    EXPECT_EQ(filterState.previewPixelMap.columnStep, 3);
    EXPECT_EQ(filterState.previewPixelMap.colourMode, 3);
    EXPECT_EQ(filterState.previewPixelMap.one, 1);
    EXPECT_EQ(filterState.previewBounds, (PixelArea{0, 0, 62, 125}));

    // Every request reads the map the host is handed: check its grid against the engine.
    int checkedMaps = 0;
    // The map has to be checked inside the callback, because the ripple tables exist only while
    // renderPreview runs. The first request is enough, since the three planes share one map.
    host.onResample = [&](const ResampleRequest& request) {
        if (checkedMaps++ > 0)
            return;
        const engine::RippleTables tables = resolveRippleTables(filterState.mode);
        const auto* map = reinterpret_cast<const engine::CoordinateEntry*>(
            win16::resolveFar(request.map, uint32_t(request.rows * request.columns) * 8));
        // First, middle and last row and column. Preview point (r, c) stands for selection pixel
        // (r x 8, c x 8), so the last one is (488, 992), still inside 500 x 1000. The map itself
        // is packed at 125 entries a row.
        for (int r : {0, 31, 61}) {
            for (int c : {0, 62, 124}) {
                engine::CoordinateEntry expected;
                engine::mapPoints(mappingGeometry(), tables, r * 8, c * 8, 1, 1, nullptr,
                                  &expected);
                EXPECT_EQ(map[r * 125 + c].y, expected.y) << r << ", " << c;
                EXPECT_EQ(map[r * 125 + c].x, expected.x) << r << ", " << c;
            }
        }
    };
    // Counted after start(), so the coordinate buffer is in both counts and only blocks left
    // behind by the render would differ.
    const uint32_t blocksBefore = win16::liveBlockCount();
    renderPreview(dialog);

    const std::vector<Request> requests = resamples();
    // 62 x 125 = 7750 points fit into the tile's 8192, so there is a single strip with one request
    // for each plane.
    ASSERT_EQ(requests.size(), 3u);
    for (int16_t p = 0; p < 3; ++p) {
        const ResampleRequest& r = requests[size_t(p)];
        EXPECT_EQ(r.map, filterState.coordinateBuffer);
        // Planes differ only in where they start, one byte apart in both source and destination.
        EXPECT_EQ(r.source, win16::advanceFar(host.source, p));
        EXPECT_EQ(r.dest.offset(), requests[0].dest.offset() + p);
        EXPECT_EQ(r.rows, 62);
        EXPECT_EQ(r.columns, 125);
        // Source steps belong to the full image, 1000 x 3 bytes a row. The scale is in the map's
        // coordinates and not in the strides.
        EXPECT_EQ(r.sourceRowStride, 3000);
        EXPECT_EQ(r.sourceColumnStep, 3);
        EXPECT_EQ(r.destRowStride, 375);
        EXPECT_EQ(r.destColumnStep, 3);
        // The bounds are those of the whole selection in source pixels, not those of the reduced
        // preview.
        EXPECT_EQ(r.boundsTop, 0);
        EXPECT_EQ(r.boundsBottom, 500);
        EXPECT_EQ(r.boundsLeft, 0);
        EXPECT_EQ(r.boundsRight, 1000);
        EXPECT_EQ(r.option, 1);
    }
    const std::vector<DisplayRequest> shown = displays();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].area, (PixelArea{0, 0, 62, 125}));
    EXPECT_EQ(shown[0].destX, FRAME_X + 5);  // (135 - 125) / 2
    EXPECT_EQ(shown[0].destY, FRAME_Y + 42); // (146 - 62) / 2
    // Only selectors are compared and nothing is read through them, because the preview buffer has
    // been given back by now.
    EXPECT_EQ(filterState.previewPixelMap.pixels.selector(), requests[0].dest.selector());
    EXPECT_NE(shown[0].deviceContext, 0);
    EXPECT_TRUE(tablesFreed());
    EXPECT_EQ(win16::liveBlockCount(), blocksBefore);
    EXPECT_EQ(filterState.resultCode, RESULT_OK);
}

TEST_F(Preview, StripsOfWholeRows) {
    // 20 x 140 at scale 1: a tile of 20 x 64 holds 64 rows, so strips of 64, 64 and 12.
    start(20, 140, 1);
    renderPreview(dialog);
    const std::vector<Request> requests = resamples();
    ASSERT_EQ(requests.size(), 3u);
    const int16_t rows[] = {64, 64, 12};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(requests[i].rows, rows[i]);
        EXPECT_EQ(requests[i].columns, 20);
        // With one plane a row takes 20 bytes, so the strips start at 0, 1280 and 2560 in the
        // preview buffer. An offset counted in tiles or points of another width would miss these.
        EXPECT_EQ(requests[i].dest.offset() - requests[0].dest.offset(), int(i) * 64 * 20);
    }
    // The strips are shown together by one display request, not one each.
    EXPECT_EQ(displays().size(), 1u);
}

TEST_F(Preview, RowsWiderThanTheBufferGoInPieces) {
    // Two rows 300 wide in a frame 400 wide: the 128 x 2 tile holds 256 points, less than a
    // row, so each row goes in pieces of 256 and 44 columns.
    start(300, 2, 3, 400, 146);
    // The checks below hold only when the preview is at full width and a row does not fit the
    // tile, so both are made sure of first.
    ASSERT_EQ(filterState.previewColumns, 300);
    ASSERT_EQ(previewRowsPerStrip(filterState.tileWidth, filterState.tileHeight, 300), 0);
    std::vector<engine::CoordinateEntry> seen;
    host.onResample = [&](const ResampleRequest& request) {
        const auto* map = reinterpret_cast<const engine::CoordinateEntry*>(
            win16::resolveFar(request.map, uint32_t(request.columns) * 8));
        // The three planes of a piece use the same map, so taking plane 0 alone collects each
        // point once. Appending works because the pieces come row by row, from left to right.
        if (request.source == host.source) // plane 0 of each piece
            seen.insert(seen.end(), map, map + request.columns);
    };
    renderPreview(dialog);
    const std::vector<Request> requests = resamples();
    ASSERT_EQ(requests.size(), 12u); // 2 rows x 2 pieces x 3 planes
    const int16_t columns[] = {256, 44};
    // Each point takes 3 bytes, so the second piece starts at 768. The second row starts at 300 x
    // 3 = 900 and its second piece at 1668.
    const int offsets[] = {0, 256 * 3, 900, 900 + 256 * 3}; // into the preview buffer
    for (size_t i = 0; i < 4; ++i) {
        // Requests come in threes, one for each plane, so i * 3 is the first plane of piece i.
        const ResampleRequest& r = requests[i * 3];
        EXPECT_EQ(r.rows, 1);
        EXPECT_EQ(r.columns, columns[i % 2]);
        EXPECT_EQ(r.dest.offset() - requests[0].dest.offset(), offsets[i]);
        EXPECT_EQ(r.destRowStride, 900);
    }
    // The pieces together are the two rows' maps.
    ASSERT_EQ(seen.size(), 600u);
    // The render has freed its own tables, so they are built again for the reference map. They
    // must be freed below, because TearDown does not do it.
    buildRippleTables();
    std::vector<engine::CoordinateEntry> whole(600);
    for (int r = 0; r < 2; ++r)
        engine::mapPoints(mappingGeometry(), resolveRippleTables(filterState.mode), r, 0, 1, 300,
                          nullptr, &whole[size_t(r) * 300]);
    freeRippleTables();
    for (size_t i = 0; i < 600; ++i) {
        EXPECT_EQ(seen[i].y, whole[i].y) << i;
        EXPECT_EQ(seen[i].x, whole[i].x) << i;
    }
    EXPECT_EQ(displays().size(), 1u);
}

// Each case puts its input in the queue during the first of three strips. A render that goes on
// makes all three requests and one display; an abandoned one stops after the first and shows
// nothing, yet still gives back its memory.
TEST_F(Preview, WaitingInputAbandonsTheRenderAtTheNextRow) {
    struct Case {
        const char* name;
        void (*input)();
        bool abandons;
    };
    const Case cases[] = {
        {"key down", [] { win16::deliverKey('A', true); }, true},
        {"mouse button", [] { win16::deliverButton(true); }, true},
        {"key up alone", [] { win16::deliverKey('A', false); }, false},
        {"key up with a mouse button",
         [] {
             win16::deliverKey('B', false);
             win16::deliverButton(true);
         },
         false},
    };
    start(20, 140, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The calls are counted from zero for each case; the callback below depends on it to find
        // the first strip.
        host.serviceCalls.clear();
        host.onResample = [&](const ResampleRequest&) {
            // The host has recorded the request before it calls back, so a count of one means the
            // first strip. Without this check the input would be delivered again at every strip.
            if (resamples().size() == 1)
                c.input();
        };
        const uint32_t blocksBefore = win16::liveBlockCount();
        renderPreview(dialog);
        EXPECT_EQ(resamples().size(), c.abandons ? 1u : 3u);
        EXPECT_EQ(displays().size(), c.abandons ? 0u : 1u);
        EXPECT_TRUE(tablesFreed());
        EXPECT_EQ(win16::liveBlockCount(), blocksBefore);
        // Testing for input must not take it out of the queue: what abandoned the render is still
        // there for the dialog to handle.
        EXPECT_EQ(inputPending(), c.abandons);
        // Clears the queue, then lets go of button and key so that none counts as held in the next
        // case. The releases are input too, hence the second drain.
        drainQueue();
        win16::deliverButton(false);
        win16::deliverKey('A', false);
        drainQueue();
    }
}

TEST_F(Preview, RenderWithoutItsMemoryDrawsNothingAndKeepsTheResult) {
    // Mode 0 takes three table blocks, then the preview buffer: fail each in turn.
    start(100, 80, 3, 135, 146, 0);
    // At n = 3, for example, two tables have been allocated when the third fails, and both must be
    // given back. n = 4 fails the preview buffer with all tables built.
    for (uint32_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        host.serviceCalls.clear();
        filterState.resultCode = RESULT_OK;
        const uint32_t blocksBefore = win16::liveBlockCount();
        win16::failNthAllocation(n);
        renderPreview(dialog);
        // 0 turns the forced failure off, so that a count not used up cannot hit a later
        // allocation.
        win16::failNthAllocation(0);
        EXPECT_TRUE(host.serviceCalls.empty());
        // Lack of memory for a preview must not end up as the result of the whole run.
        EXPECT_EQ(filterState.resultCode, RESULT_OK);
        EXPECT_TRUE(tablesFreed());
        EXPECT_EQ(win16::liveBlockCount(), blocksBefore);
    }
    // Also shows that the four failures left nothing behind that keeps a later render from
    // working.
    renderPreview(dialog); // and with all its memory it draws
    EXPECT_EQ(displays().size(), 1u);
}

TEST_F(Preview, MaskWeightsAreTakenAtTheSampledPixels) {
    // 300 / 135 gives 2, but 150 columns are still too wide, so the scale becomes 3 with 100
    // columns and 66 rows. These 6600 points fit one tile, so one request carries the whole map.
    start(300, 200, 1); // scale 3 in the 135 x 146 frame
    ASSERT_EQ(filterState.previewScale, 3);
    host.set(hostField::maskAvailable, uint8_t(1));
    // The mask covers exactly the selection, so its rows are 300 bytes apart and pixel (0, 0) is
    // the same in both.
    host.set(hostField::maskRect, host.selection);
    host.deliver();
    auto* mask = reinterpret_cast<uint8_t*>(win16::resolveFar(host.mask, 300 * 200));
    // The values wrap at 256 and change from pixel to pixel: index 300 gives 700, stored as 188. A
    // weight taken from the wrong pixel would therefore usually move the point elsewhere.
    for (int i = 0; i < 300 * 200; ++i)
        mask[i] = uint8_t(i * 7 / 3);
    std::vector<engine::CoordinateEntry> map;
    int differing = 0;
    // The callback refers to locals of this test, so no render may run once they are gone.
    host.onResample = [&](const ResampleRequest& request) {
        const auto* entries = reinterpret_cast<const engine::CoordinateEntry*>(
            win16::resolveFar(request.map, uint32_t(request.rows * request.columns) * 8));
        map.assign(entries, entries + request.rows * request.columns);
        const engine::RippleTables tables = resolveRippleTables(filterState.mode);
        for (int r : {0, 33, 65}) {
            for (int c : {0, 50, 99}) {
                engine::CoordinateEntry expected;
                // The mask pointer is moved to the sampled row only; the column is passed as its
                // own argument. Preview point (33, 50) takes the weight at row 99, column 150.
                engine::mapPoints(mappingGeometry(), tables, r * 3, c * 3, 1, 1, mask + r * 3 * 300,
                                  &expected);
                EXPECT_EQ(map[size_t(r * 100 + c)].y, expected.y) << r << ", " << c;
                EXPECT_EQ(map[size_t(r * 100 + c)].x, expected.x) << r << ", " << c;
                engine::CoordinateEntry unmasked;
                engine::mapPoints(mappingGeometry(), tables, r * 3, c * 3, 1, 1, nullptr,
                                  &unmasked);
                // Counts the points that the mask really moves. If it were 0, the comparisons
                // above would also hold for a render that ignores the mask.
                differing += unmasked.x != expected.x || unmasked.y != expected.y;
            }
        }
    };
    renderPreview(dialog);
    // Shows that the callback ran and that the last map it saw was the whole preview.
    EXPECT_EQ(map.size(), 66u * 100u);
    EXPECT_GT(differing, 0) << "the mask should change some of the points";
}

TEST_F(Preview, NoRowsNoRender) {
    // The width asks for scale 8, and 5 / 8 rounds down to no rows. The render must then make no
    // request at all, neither resample nor display.
    start(1000, 5, 1);
    EXPECT_EQ(filterState.previewRows, 0);
    renderPreview(dialog);
    EXPECT_TRUE(host.serviceCalls.empty());
}

} // namespace
} // namespace zedova
