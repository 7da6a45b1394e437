// Filter runs through the module: the tile walk, the maps handed to the host, progress,
// cancelling, running out of memory, missing services, and the guarded edge cases.
#include "engine/point_mapping.h"
#include "engine/ripple_profile.h"
#include "fixmath/fixmath.h"
#include "tests/protocol/test_host.h"
#include "win16/kernel/memory.h"
#include "win16/user/message_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace zedova::testing {
namespace {

using engine::CoordinateEntry;
using win16::FarPtr;

// An all-zero destRect is how the module says that no tile is left, so the walks below compare
// against this.
constexpr Rect16 ZEROS{};

// A ResampleRequest's fields, aligned.
struct Request {
    // resamples() fills these by position, so a field added or moved here has to move in its
    // braces too.
    FarPtr map, source, dest;
    int16_t rows, columns;
    int32_t sourceRowStride, sourceColumnStep, destRowStride, destColumnStep;
    int16_t boundsTop, boundsBottom, boundsLeft, boundsRight, option;
};

// A host with an image over `selection`, after a Prepare that made the parameter block, and
// with `parameters` stored.
struct FilterRun {
    // The resample callback set up in the constructor captures `this`, so a FilterRun has to stay
    // where it was constructed: a copy's host would still write into the first object's map.
    TestHost host;
    std::vector<Rect16> tiles; // destRect of every tile Continue
    // One entry per pixel of the selection, row by row, `width` entries to a row. The callback
    // fills it tile by tile during Continue.
    std::vector<CoordinateEntry> map;
    int32_t width, height;

    FilterRun(Rect16 selection, int16_t planes, ParameterRecord parameters, bool masked = false)
        : width(selection.right - selection.left), height(selection.bottom - selection.top) {
        host.setImage(selection, planes);
        if (masked) {
            host.set(hostField::maskAvailable, uint8_t(1));
            // Neighbouring pixels and rows get different values, so a mask read at the wrong place
            // changes the map. With a width of 300, pixel 1 gives 29, and pixel 300, the first of
            // row 1, gives 8700 + 7 = 8707, which is 3 in a byte.
            uint8_t* mask = maskBytes();
            for (int32_t i = 0; i < width * height; ++i)
                mask[i] = uint8_t(i * 29 + i / width * 7);
        }
        // EXPECT and not ASSERT, because ASSERT returns from the function and a constructor cannot
        // hold it. Prepare also has to come before setParameters: it makes the block that the
        // parameters are stored in.
        EXPECT_EQ(host.call(SELECTOR_PREPARE), RESULT_OK);
        host.setParameters(parameters);
        map.resize(size_t(width) * height);
        // Keeps the first plane's map of every tile at the tile's place in the selection.
        host.onResample = [this](const ResampleRequest& request) {
            // Requests for the later planes start one or more bytes after sourcePixels and are
            // passed over; the first plane's map is enough for the comparison with the engine.
            if (request.source != host.get(hostField::sourcePixels))
                return;
            const Rect16 tile = host.get(hostField::destRect);
            const auto* entries = reinterpret_cast<const CoordinateEntry*>(win16::resolveFar(
                request.map, uint32_t(request.rows * request.columns) * sizeof(CoordinateEntry)));
            // The tile's place is taken relative to the selection, not the image. For selection
            // {10, 20, 110, 320} and tile {74, 148, 110, 276}, the first entry goes to (74 - 10) *
            // 300 + 148 - 20 = 19328.
            for (int32_t r = 0; r < request.rows; ++r)
                for (int32_t c = 0; c < request.columns; ++c)
                    map[size_t(tile.top - host.selection.top + r) * width + tile.left -
                        host.selection.left + c] = entries[r * request.columns + c];
        };
    }

    uint8_t* maskBytes() {
        return reinterpret_cast<uint8_t*>(win16::resolveFar(host.mask, uint32_t(width * height)));
    }

    // Start, then Continue until the rectangles are zeros; the first nonzero result ends it.
    int16_t walk() {
        int16_t result = host.call(SELECTOR_START);
        while (result == RESULT_OK && host.get(hostField::destRect) != ZEROS) {
            host.deliver();
            // Noted before the call, because Continue moves destRect on to the next tile. A tile
            // whose Continue fails is therefore in the list too.
            tiles.push_back(host.get(hostField::destRect));
            result = host.call(SELECTOR_CONTINUE);
            // Stops a walk whose rectangles do not become zeros; callers expecting RESULT_OK then
            // fail instead of hanging. The longest walk here, 32767 rows in bands of 64, takes 512
            // tiles.
            if (tiles.size() > 100000)
                return -1;
        }
        return result;
    }

    // The resample requests, copied out of their packed record field by field.
    std::vector<Request> resamples() const {
        std::vector<Request> out;
        for (const ServiceCall& call : host.serviceCalls) {
            if (!call.resample)
                continue;
            const ResampleRequest& r = *call.resample;
            out.push_back({r.map, r.source, r.dest, r.rows, r.columns, r.sourceRowStride,
                           r.sourceColumnStep, r.destRowStride, r.destColumnStep, r.boundsTop,
                           r.boundsBottom, r.boundsLeft, r.boundsRight, r.option});
        }
        return out;
    }
};

// The map the engine gives for a whole selection with the tables of extent E and radius R.
std::vector<CoordinateEntry> engineMap(int32_t width, int32_t height, ParameterRecord p,
                                       int32_t extent, int32_t radius, const uint8_t* mask) {
    const engine::RippleProfile profile{p.amount, p.ridges, extent, radius};
    std::vector<int32_t> ripple, cosine;
    std::vector<int16_t> angleIndex;
    // This mode needs three tables: ripple and cosine have a fixed number of entries, and
    // angleIndex has one per profile entry to lead into them. The other modes use a single ripple
    // table with one entry per profile entry, and leave the other two empty.
    if (p.mode == engine::MODE_AROUND) {
        ripple.resize(engine::ROTATION_ENTRIES);
        cosine.resize(engine::ROTATION_ENTRIES);
        angleIndex.resize(engine::profileEntries(profile));
        engine::fillAngleIndexTable(profile, angleIndex);
        engine::fillRotationTables(engine::angleStep(engine::twistScale(p.amount)), ripple, cosine);
    } else {
        // A mode that is neither AROUND nor OUT gets the displacement table, so this helper is for
        // the three known modes. The test of unknown modes compares with the identity map instead.
        ripple.resize(engine::profileEntries(profile));
        if (p.mode == engine::MODE_OUT)
            engine::fillScaleTable(profile, ripple);
        else
            engine::fillDisplacementTable(profile, ripple);
    }
    const engine::RippleTables tables{p.mode, ripple, cosine, angleIndex};
    // The centre is half of each side rounded down, and the two ratios are width to height and its
    // inverse. FIXRATIO gets 16-bit sides, so neither may exceed 32767.
    const engine::MappingGeometry geometry{width,
                                           height,
                                           width >> 1,
                                           height >> 1,
                                           FIXRATIO(int16_t(width), int16_t(height)),
                                           FIXRATIO(int16_t(height), int16_t(width))};
    std::vector<CoordinateEntry> out(size_t(width) * height);
    // Each row gets its own slice of the mask, r * width bytes in. A null mask is passed on as
    // null, without the offset.
    for (int32_t r = 0; r < height; ++r)
        engine::mapPoints(geometry, tables, r, 0, 1, width, mask ? mask + r * width : nullptr,
                          &out[size_t(r) * width]);
    return out;
}

// Sizes of the live global blocks, by handle: the module's new blocks are the difference.
std::multiset<uint32_t> liveBlockSizes() {
    // Keyed by handle, so that a block reached through several selectors is counted once.
    std::map<uint16_t, uint32_t> blocks;
    // The counter is wider than a selector: a uint16_t would wrap from 0xFFFF to 0 and the loop
    // would not end.
    for (uint32_t selector = 1; selector <= 0xFFFF; ++selector) {
        const win16::HGLOBAL block = win16::GlobalHandle(uint16_t(selector));
        if (block != win16::HGLOBAL{})
            blocks[win16::handleValue(block)] = win16::GlobalSize(block);
    }
    std::multiset<uint32_t> sizes;
    for (const auto& [handle, size] : blocks)
        sizes.insert(size);
    return sizes;
}

std::multiset<uint32_t> newBlocks(const std::multiset<uint32_t>& before,
                                  const std::multiset<uint32_t>& after) {
    // Repeated sizes count separately: {52} before and {52, 16392, 16392} after gives {16392,
    // 16392}. Blocks are told apart by size alone, so one freed and another of the same size
    // allocated in between cancel out.
    std::multiset<uint32_t> added;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::inserter(added, added.end()));
    return added;
}

// Exact, with no tolerance: a pixel is 65536 units, and the module and the engine must agree down
// to the last unit of the fraction.
bool sameEntry(const CoordinateEntry& a, const CoordinateEntry& b) {
    return a.y == b.y && a.x == b.x;
}

TEST(FilterRuns, TileWalkOf300By100) {
    const Rect16 selection{10, 20, 110, 320}; // 300 x 100, away from the image origin
    FilterRun run(selection, 3, {10, 5, 2});
    EXPECT_EQ(run.host.get(hostField::memoryRequest), 74376);
    // The module passes on the host's answer less one: 2 here becomes option 1 in each request
    // below.
    run.host.optionAnswer = 2;
    ASSERT_EQ(run.walk(), RESULT_OK);

    // Tiles are at most 64 rows by 128 columns, so 300 columns split into 128 + 128 + 44 and 100
    // rows into 64 + 36. Rectangles read top, left, bottom, right.
    const std::vector<Rect16> expected = {
        {10, 20, 74, 148},  {10, 148, 74, 276},  {10, 276, 74, 320},
        {74, 20, 110, 148}, {74, 148, 110, 276}, {74, 276, 110, 320},
    };
    EXPECT_EQ(run.tiles, expected);
    EXPECT_EQ(run.host.get(hostField::sourceRect), ZEROS);
    EXPECT_EQ(run.host.get(hostField::destRect), ZEROS);
    EXPECT_EQ(run.host.get(hostField::sourceLastPlane), 2);
    EXPECT_EQ(run.host.get(hostField::destLastPlane), 2);

    // One request per plane and tile, each naming its plane's first byte.
    const auto requests = run.resamples();
    ASSERT_EQ(requests.size(), 18u);
    // Planes are the inner loop: requests 0 to 2 belong to the first tile, 3 to 5 to the second,
    // and so on.
    for (size_t i = 0; i < requests.size(); ++i) {
        const Request& r = requests[i];
        const Rect16& tile = expected[i / 3];
        EXPECT_EQ(r.rows, tile.bottom - tile.top);
        EXPECT_EQ(r.columns, tile.right - tile.left);
        // Planes are interleaved, so a pixel is 3 bytes and a row 300 * 3 = 900.
        EXPECT_EQ(r.sourceRowStride, 900);
        EXPECT_EQ(r.sourceColumnStep, 3);
        EXPECT_EQ(r.destRowStride, 900);
        EXPECT_EQ(r.destColumnStep, 3);
        // The bounds are the selection's own, counted from its corner: 0 to 100 and 0 to 300,
        // although the selection starts at (10, 20) in the image.
        EXPECT_EQ(r.boundsTop, 0);
        EXPECT_EQ(r.boundsBottom, 100);
        EXPECT_EQ(r.boundsLeft, 0);
        EXPECT_EQ(r.boundsRight, 300);
        EXPECT_EQ(r.option, 1);
        const int32_t plane = int32_t(i % 3);
        // The source pointer does not move with the tile, since the map's coordinates count from
        // the selection's corner. The destination pointer below does move.
        EXPECT_EQ(r.source, win16::advanceFar(run.host.source, plane)) << i;
        // For tile {74, 148, 110, 276} this is 64 * 900 + 128 * 3 = 57984.
        const int32_t tileOffset =
            (tile.top - selection.top) * 900 + (tile.left - selection.left) * 3;
        EXPECT_EQ(r.dest, win16::advanceFar(run.host.dest, tileOffset + plane)) << i;
        // A full tile's map fills its 64 KB block exactly.
        EXPECT_EQ(win16::GlobalSize(win16::GlobalHandle(r.map.selector())), 65536u);
    }

    // One report per tile row, counting the row's pixels, up to the total.
    ASSERT_EQ(run.host.progressCalls.size(), 300u);
    int32_t done = 0;
    // The first band gives 3 * 64 = 192 reports and the second 3 * 36 = 108, together 300. Report
    // 191 thus falls in tile 2, 192 in tile 3 and 228 in tile 4, and each adds its tile's width to
    // the running count.
    for (size_t i = 0; i < 300; ++i) {
        done += run.tiles[i / 64 < 3 ? i / 64 : 3 + (i - 192) / 36].right -
                run.tiles[i / 64 < 3 ? i / 64 : 3 + (i - 192) / 36].left;
        EXPECT_EQ(run.host.progressCalls[i], std::make_pair(done, 30000)) << i;
    }
    EXPECT_EQ(run.host.progressCalls.back(), std::make_pair(30000, 30000));
    EXPECT_EQ(run.host.call(SELECTOR_FINISH), RESULT_OK);
}

// The module's maps are the engine's for the selection's own profile (E 1200, R 1697), and its
// table blocks hold R + 2 entries.
TEST(FilterRuns, MapsFollowTheSelectionsProfile) {
    for (int16_t mode : {engine::MODE_AROUND, engine::MODE_OUT, engine::MODE_POND}) {
        for (bool masked : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " masked " << masked);
            const ParameterRecord parameters{-40, 3, mode};
            FilterRun run({0, 0, 100, 300}, 1, parameters, masked);
            const auto before = liveBlockSizes();
            ASSERT_EQ(run.host.call(SELECTOR_START), RESULT_OK);
            const auto added = newBlocks(before, liveBlockSizes());
            // E is 4 times the longer side, 1200, and R is E times the square root of 2, cut to
            // 1697. The 1699 entries take 3398 bytes as int16_t angle indexes or 6796 as int32_t
            // values; 65536 is the coordinate buffer. The parameter block is older than `before`
            // and does not appear.
            const std::multiset<uint32_t> expected =
                mode == engine::MODE_AROUND ? std::multiset<uint32_t>{16392, 16392, 3398, 65536}
                                            : std::multiset<uint32_t>{6796, 65536};
            EXPECT_EQ(added, expected);
            if (masked) {
                // The mask is asked for once, for the whole selection, while destRect goes tile by
                // tile.
                EXPECT_EQ(run.host.get(hostField::maskRect), (Rect16{0, 0, 100, 300}));
                EXPECT_EQ(run.host.get(hostField::autoMaskFlag), 0);
            }
            // walk() would call Start a second time, so its loop is repeated here without that
            // call.
            int16_t result = RESULT_OK;
            while (result == RESULT_OK && run.host.get(hostField::destRect) != ZEROS) {
                run.host.deliver();
                result = run.host.call(SELECTOR_CONTINUE);
            }
            ASSERT_EQ(result, RESULT_OK);
            if (masked) {
                EXPECT_EQ(run.host.get(hostField::maskRect), ZEROS);
            }
            const auto expectedMap =
                engineMap(300, 100, parameters, 1200, 1697, masked ? run.maskBytes() : nullptr);
            // Counts the pixels whose source row differs from their own. Without it, a module and
            // an engine that both left the image unchanged would pass the comparison.
            int moved = 0;
            for (int32_t i = 0; i < 30000; ++i) {
                ASSERT_TRUE(sameEntry(run.map[i], expectedMap[i])) << "pixel " << i;
                moved += run.map[i].y != i / 300 * 65536;
            }
            EXPECT_GT(moved, 1000);
            EXPECT_EQ(run.host.call(SELECTOR_FINISH), RESULT_OK);
        }
    }
}

TEST(FilterRuns, CancelAtTheFirstRowOfATile) {
    FilterRun run({0, 0, 100, 300}, 3, {10, 5, 0});
    // One answer is used per row. The 64 zeros cover the first tile's 64 rows, and after them
    // cancelAnswer takes over, at the second tile's first row.
    run.host.cancelAnswers.assign(64, 0); // every row of the first tile goes on
    run.host.cancelAnswer = 1;
    ASSERT_EQ(run.host.call(SELECTOR_START), RESULT_OK);
    run.host.deliver();
    ASSERT_EQ(run.host.call(SELECTOR_CONTINUE), RESULT_OK);
    const size_t reports = run.host.progressCalls.size();
    run.host.deliver();
    EXPECT_EQ(run.host.call(SELECTOR_CONTINUE), RESULT_CANCELLED);
    // One more report and no further: the cancel takes effect at the row where it is answered,
    // before the tile's map is handed to the host.
    EXPECT_EQ(run.host.progressCalls.size(), reports + 1);
    // The rectangles stay at the cancelled tile; zeros would mean that the walk had finished.
    EXPECT_EQ(run.host.get(hostField::destRect), (Rect16{0, 128, 64, 256}));
    EXPECT_EQ(run.resamples().size(), 3u); // the first tile's only
    EXPECT_EQ(run.host.call(SELECTOR_FINISH), RESULT_OK);
}

TEST(FilterRuns, CancelAnswerCountsOnlyItsLowByte) {
    FilterRun run({0, 0, 40, 40}, 1, {10, 5, 1});
    // The low byte is 0 and the high byte is not, so a test of the whole value would cancel the
    // run.
    run.host.cancelAnswer = 0x0100;
    EXPECT_EQ(run.walk(), RESULT_OK);
    EXPECT_EQ(run.tiles.size(), 1u);
    EXPECT_EQ(run.host.call(SELECTOR_FINISH), RESULT_OK);
}

// Every allocation of a run in turn fails: the call gives -108 and nothing is left allocated.
TEST(FilterRuns, OutOfMemoryAtEachAllocation) {
    for (int16_t mode : {engine::MODE_AROUND, engine::MODE_OUT, engine::MODE_POND}) {
        int failures = 0;
        // n counts from the parameter block in Prepare. With MODE_AROUND, 1 is that block, 2 to 4
        // are the tables and 5 is the coordinate buffer; at n = 6 Start succeeds and the loop
        // ends.
        for (uint32_t n = 1;; ++n) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << " allocation " << n);
            TestHost host;
            host.setImage({0, 0, 100, 300}, 3);
            // Taken after setImage, so the host's own blocks are part of the baseline and cannot
            // be hit by the failure set next.
            const uint32_t baseline = win16::liveBlockCount();
            win16::failNthAllocation(n);
            const int16_t prepared = host.call(SELECTOR_PREPARE); // makes the parameter block
            if (prepared == RESULT_NO_MEMORY) {
                ++failures;
                EXPECT_EQ(host.storedResult(), RESULT_NO_MEMORY);
                EXPECT_EQ(win16::liveBlockCount(), baseline);
                continue;
            }
            ASSERT_EQ(prepared, RESULT_OK);
            host.setParameters({10, 5, mode});
            const int16_t started = host.call(SELECTOR_START);
            // In the last round the failure has not been used up, and it would otherwise hit a
            // later allocation, such as those of the next mode's host.
            win16::failNthAllocation(0);
            if (started == RESULT_OK) {
                EXPECT_EQ(host.call(SELECTOR_FINISH), RESULT_OK);
                EXPECT_EQ(win16::liveBlockCount(), baseline + 1);
                break;
            }
            ++failures;
            EXPECT_EQ(started, RESULT_NO_MEMORY);
            // Besides the host's parameter block, a failed table build still leaves the
            // coordinate buffer, allocated after it, for Finish (or the next Start) to free.
            const uint32_t lastAllocation = mode == engine::MODE_AROUND ? 5 : 3;
            // With MODE_AROUND, n = 3 fails a table and leaves the parameter block and the
            // coordinate buffer, baseline + 2. n = 5 fails the buffer itself and leaves the
            // parameter block alone, baseline + 1, so the finished tables must have been freed.
            EXPECT_EQ(win16::liveBlockCount(), baseline + (n == lastAllocation ? 1 : 2));
            EXPECT_EQ(host.call(SELECTOR_FINISH), RESULT_OK);
            EXPECT_EQ(win16::liveBlockCount(), baseline + 1);
        }
        // The parameter block, the tables, the coordinate buffer.
        EXPECT_EQ(failures, mode == engine::MODE_AROUND ? 5 : 3) << "mode " << mode;
    }
}

TEST(FilterRuns, HostLackingAServiceIsToldAndNothingHappens) {
    for (int32_t missing : {SERVICE_RESAMPLE, SERVICE_DISPLAY}) {
        SCOPED_TRACE(missing);
        // Run with a mask, so that a Start which went ahead would write maskRect as well.
        FilterRun run({0, 0, 100, 300}, 3, {10, 5, 0}, true);
        run.host.queryAnswers[missing] = 0;
        // Not zeros, so that a Start which cleared the rectangles would be noticed as well.
        const Rect16 sentinel{1, 2, 3, 4};
        run.host.set(hostField::sourceRect, sentinel);
        run.host.set(hostField::destRect, sentinel);
        run.host.set(hostField::maskRect, sentinel);
        // Boxes are recorded across tests; clearing them makes entry 0 the one this Start shows.
        win16::clearRecordedMessageBoxes();
        const uint32_t blocks = win16::liveBlockCount();
        EXPECT_EQ(run.host.call(SELECTOR_START), RESULT_CANCELLED);
        ASSERT_EQ(win16::recordedMessageBoxes().size(), 1u);
        const auto& box = win16::recordedMessageBoxes()[0];
        EXPECT_EQ(box.text, "Sorry, this filter requires\rCanvasora 2.5 specific features.");
        EXPECT_EQ(box.caption, "Zedova");
        EXPECT_EQ(box.style, 0x10);
        EXPECT_EQ(win16::handleValue(box.owner), TestHost::mainWindow);
        EXPECT_EQ(win16::liveBlockCount(), blocks);
        EXPECT_EQ(run.host.get(hostField::sourceRect), sentinel);
        EXPECT_EQ(run.host.get(hostField::destRect), sentinel);
        EXPECT_EQ(run.host.get(hostField::maskRect), sentinel);
        for (const ServiceCall& call : run.host.serviceCalls)
            EXPECT_EQ(call.service, SERVICE_QUERY);
    }
}

TEST(FilterRuns, ServiceAnswersAsTheHostGivesThem) {
    FilterRun run({0, 0, 70, 130}, 2, {10, 5, 2});
    // The answer counts as a whole 32-bit value: a look at its low half alone would report the
    // service as missing.
    run.host.queryAnswers[SERVICE_RESAMPLE] = 0x00010000; // only the high half set
    run.host.optionAnswer = 0;
    ASSERT_EQ(run.walk(), RESULT_OK);
    const auto requests = run.resamples();
    // 70 rows split into 64 + 6 and 130 columns into 128 + 2, which makes 4 tiles for each of the
    // 2 planes.
    EXPECT_EQ(requests.size(), 2u * 4);
    for (const Request& r : requests)
        EXPECT_EQ(r.option, -1);
    EXPECT_EQ(run.host.call(SELECTOR_FINISH), RESULT_OK);
}

// A run that never reached Finish: the next Prepare frees its tables and the next Start its
// coordinate buffer.
TEST(FilterRuns, UnfinishedRunLeavesNothingBehind) {
    FilterRun run({0, 0, 100, 300}, 1, {10, 5, 0});
    // Taken after Prepare, so the parameter block is already counted. The 4 blocks that Start adds
    // are the three tables of this mode and the coordinate buffer.
    const uint32_t baseline = win16::liveBlockCount();
    ASSERT_EQ(run.host.call(SELECTOR_START), RESULT_OK);
    EXPECT_EQ(win16::liveBlockCount(), baseline + 4);
    ASSERT_EQ(run.host.call(SELECTOR_PREPARE), RESULT_OK);
    EXPECT_EQ(win16::liveBlockCount(), baseline + 1);
    ASSERT_EQ(run.walk(), RESULT_OK);
    // Still 4 and not 5: Start replaces the coordinate buffer left over from the first run instead
    // of adding another.
    EXPECT_EQ(win16::liveBlockCount(), baseline + 4);
    ASSERT_EQ(run.host.call(SELECTOR_FINISH), RESULT_OK);
    EXPECT_EQ(win16::liveBlockCount(), baseline);
}

// A damaged record's mode filters nothing: no table, and every pixel comes from itself.
TEST(FilterRuns, UnknownModeLeavesEveryPixel) {
    for (int16_t mode : {int16_t(3), int16_t(-1), int16_t(0x7FFF)}) {
        FilterRun run({0, 0, 70, 150}, 1, {50, 5, mode}, true);
        const auto before = liveBlockSizes();
        ASSERT_EQ(run.walk(), RESULT_OK);
        // The coordinate buffer alone, 128 * 64 entries of 8 bytes. It is still there after the
        // walk because Finish has not been called yet.
        EXPECT_EQ(newBlocks(before, liveBlockSizes()), (std::multiset<uint32_t>{128 * 64 * 8}));
        for (int32_t i = 0; i < 70 * 150; ++i)
            ASSERT_TRUE(sameEntry(run.map[i], {i / 150 * 65536, i % 150 * 65536}))
                << mode << " " << i;
        EXPECT_EQ(run.host.call(SELECTOR_FINISH), RESULT_OK);
    }
}

// No rows or no columns: Start asks for nothing and allocates nothing.
TEST(FilterRuns, EmptySelectionIsNothingToDo) {
    // In order: no rows, right edge before the left, bottom edge above the top, and neither rows
    // nor columns. Reversed edges count as empty too.
    for (Rect16 empty : {Rect16{10, 10, 10, 50}, Rect16{10, 50, 20, 10}, Rect16{20, 10, 10, 50},
                         Rect16{5, 5, 5, 5}}) {
        SCOPED_TRACE(::testing::Message() << empty.top << "," << empty.left << "," << empty.bottom
                                          << "," << empty.right);
        TestHost host;
        host.setImage({0, 0, 8, 8}, 1);
        host.set(hostField::maskAvailable, uint8_t(1));
        // Set after setImage, so the image itself is a valid 8 x 8 one and just the selection is
        // empty.
        host.set(hostField::selectionRect, empty);
        ASSERT_EQ(host.call(SELECTOR_PREPARE), RESULT_OK);
        // Not zeros beforehand, so the check after Start shows that Start wrote them.
        host.set(hostField::destRect, Rect16{1, 2, 3, 4});
        const uint32_t blocks = win16::liveBlockCount();
        EXPECT_EQ(host.call(SELECTOR_START), RESULT_OK);
        EXPECT_EQ(host.get(hostField::sourceRect), ZEROS);
        EXPECT_EQ(host.get(hostField::destRect), ZEROS);
        EXPECT_EQ(host.get(hostField::maskRect), ZEROS);
        EXPECT_EQ(win16::liveBlockCount(), blocks);
        EXPECT_EQ(host.call(SELECTOR_FINISH), RESULT_OK);
        EXPECT_EQ(win16::liveBlockCount(), blocks);
    }
}

// A side of 10000 pixels: the profile extent (40000) and radius (56568) no longer fit 16 bits;
// the tables are sized and shaped for them and the maps are the engine's.
TEST(FilterRuns, SelectionsBeyondSixteenBitProfiles) {
    for (int16_t mode : {engine::MODE_OUT, engine::MODE_POND, engine::MODE_AROUND}) {
        SCOPED_TRACE(mode);
        const ParameterRecord parameters{100, 20, mode};
        FilterRun run({0, 0, 6, 10000}, 1, parameters);
        const auto before = liveBlockSizes();
        ASSERT_EQ(run.host.call(SELECTOR_START), RESULT_OK);
        const auto added = newBlocks(before, liveBlockSizes());
        // 56570 is R + 2, for 113140 bytes of int16_t indexes or 226280 of int32_t values. Both
        // are beyond 64 KB, so the table spans more than one segment.
        EXPECT_EQ(added.count(mode == engine::MODE_AROUND ? 56570u * 2 : 56570u * 4), 1u);
        int16_t result = RESULT_OK;
        while (result == RESULT_OK && run.host.get(hostField::destRect) != ZEROS) {
            run.host.deliver();
            result = run.host.call(SELECTOR_CONTINUE);
        }
        ASSERT_EQ(result, RESULT_OK);
        const auto expected = engineMap(10000, 6, parameters, 40000, 56568, nullptr);
        for (int32_t i = 0; i < 60000; ++i)
            ASSERT_TRUE(sameEntry(run.map[i], expected[i])) << i;
        EXPECT_EQ(run.host.call(SELECTOR_FINISH), RESULT_OK);
    }
}

// The tiles that cover `selection`, left to right, band by band, cut at its edges.
std::vector<Rect16> tilesOver(Rect16 selection) {
    const int32_t width = selection.right - selection.left;
    const int32_t height = selection.bottom - selection.top;
    const int32_t tileWidth = std::min(width, 128), tileHeight = std::min(height, 64);
    std::vector<Rect16> tiles;
    // The counters are 32-bit because a step may pass the 16-bit range: a band starting at 32704
    // ends at 32768 until it is cut to the selection's edge, and the cast comes after the cut.
    for (int32_t top = selection.top; top < selection.bottom; top += tileHeight)
        for (int32_t left = selection.left; left < selection.right; left += tileWidth)
            tiles.push_back({int16_t(top), int16_t(left),
                             int16_t(std::min<int32_t>(top + tileHeight, selection.bottom)),
                             int16_t(std::min<int32_t>(left + tileWidth, selection.right))});
    return tiles;
}

// Far edges in the last tile of the 16-bit range: a full tile's step past 32767 must still end
// at the edge. Each walk covers the selection once, in order, and its map is the engine's.
TEST(FilterRuns, SelectionsReachingTheSixteenBitLimit) {
    struct Case {
        const char* name;
        Rect16 selection;
    };
    // The limits follow from the tile size. 32641 columns are 255 * 128 + 1, so the last tile
    // starts at 32640 and a full step reaches 32768, one past the range; with 32640 columns it
    // ends at 32640. Likewise 32705 rows are 511 * 64 + 1, and the last band's full step reaches
    // 32768.
    const Case cases[] = {
        {"widest row", {0, 0, 1, 32767}},
        {"first width that wrapped", {0, 0, 1, 32641}},
        {"tallest column", {0, 0, 32767, 1}},
        {"first height that wrapped", {0, 0, 32705, 1}},
        {"right edge at the limit", {10, 32000, 20, 32767}},
        {"bottom edge at the limit", {32700, 5, 32767, 300}},
        {"corner at the limit", {32500, 32500, 32767, 32767}},
        {"one column short of the wrap", {0, 0, 1, 32640}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParameterRecord parameters{60, 7, engine::MODE_POND};
        FilterRun run(c.selection, 1, parameters);
        ASSERT_EQ(run.walk(), RESULT_OK);
        EXPECT_EQ(run.tiles, tilesOver(c.selection));
        EXPECT_EQ(run.host.get(hostField::destRect), ZEROS);
        ASSERT_FALSE(run.host.progressCalls.empty());
        EXPECT_EQ(run.host.progressCalls.back(),
                  std::make_pair(run.width * run.height, run.width * run.height));

        // The profile's extent and radius, worked out as for the fixed sizes above: 300 gives 1200
        // and 1697. The square is taken in double because a side of 32767 gives an extent of
        // 131068, whose square does not fit 32 bits.
        const int32_t extent = 4 * std::max(run.width, run.height);
        const auto radius = int32_t(std::sqrt(2.0 * double(extent) * double(extent)));
        const auto expected = engineMap(run.width, run.height, parameters, extent, radius, nullptr);
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_TRUE(sameEntry(run.map[i], expected[i])) << i;
        EXPECT_EQ(run.host.call(SELECTOR_FINISH), RESULT_OK);
    }
}

} // namespace
} // namespace zedova::testing
