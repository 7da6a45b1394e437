// Frames sampled through a kept map against the module's own run of each frame.
#include "core/kept_map_run.h"

#include "core/image_filter.h"
#include "core/run_request.h"

#include "tests/support/failure_text.h"
#include "win16/platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace core {
namespace {

// The alpha plane: absent, random, all opaque, or opaque but for one pixel of the last row.
enum class Alpha { none, varied, opaque, nearlyOpaque };

// Owns its samples, interleaved pixel by pixel with no row padding. Copying a Frame copies the
// bytes, so a copy serves as a destination of the same shape with a buffer of its own.
struct Frame {
    int32_t width, height;
    int16_t planes, bytesPerSample;
    bool alpha;
    std::vector<uint8_t> bytes;

    // The view borrows `bytes`: it holds only while this Frame lives and the vector is not
    // resized.
    PixelView view() {
        PixelView v;
        v.width = width;
        v.height = height;
        v.planes = planes;
        // `planes` counts the alpha plane, the colour mode does not: 4 planes with alpha leave 3
        // colours, so RGB; 2 with alpha leave 1, so grey.
        const int16_t colours = int16_t(planes - (alpha ? 1 : 0));
        v.colourMode = colours == 1 ? COLOUR_MODE_GREY : COLOUR_MODE_RGB;
        v.hasAlpha = alpha;
        v.bytesPerSample = bytesPerSample;
        v.pixels = bytes.data();
        v.stride = size_t(width) * size_t(planes) * size_t(bytesPerSample);
        return v;
    }
};

// Random samples; the alpha plane random too, all opaque, or absent.
Frame makeFrame(int32_t width, int32_t height, int16_t colours, int16_t bytesPerSample, Alpha alpha,
                uint32_t seed) {
    const int16_t planes = int16_t(colours + (alpha == Alpha::none ? 0 : 1));
    Frame frame{width, height, planes, bytesPerSample, alpha != Alpha::none, {}};
    frame.bytes.resize(size_t(width) * size_t(height) * size_t(planes) * size_t(bytesPerSample));
    // A fixed seed gives the same bytes on every run, so a failure can be repeated; tests pass
    // different seeds to get frames with different pixels.
    std::mt19937 random(seed);
    for (uint8_t& byte : frame.bytes) {
        byte = uint8_t(random());
    }
    if (alpha == Alpha::opaque || alpha == Alpha::nearlyOpaque) {
        const size_t pixel = size_t(planes) * size_t(bytesPerSample);
        // Alpha is the last sample of each pixel. With 4 planes of 2 bytes it starts at byte 6 and
        // comes again every 8 bytes.
        for (size_t at = size_t(planes - 1) * size_t(bytesPerSample); at < frame.bytes.size();
             at += pixel) {
            std::memset(&frame.bytes[at], 0xFF, size_t(bytesPerSample));
        }
        if (alpha == Alpha::nearlyOpaque) {
            // Lowers the last byte of one alpha sample. At width 150 with 4-byte pixels this is
            // 301 bytes before the end, the alpha of column 74 in the last row, so a scan for
            // opacity that stops early would miss it.
            frame.bytes[frame.bytes.size() - pixel * size_t(width / 2) - 1] = 0xFE;
        }
    }
    return frame;
}

// The settings of one run, with defaults that a test changes one by one. `maskPixels` is borrowed,
// so the mask must outlive the runs that use it.
struct Values {
    int16_t mode = MODE_POND;
    int16_t amount = 40;
    int16_t ridges = 6;
    int32_t option = OPTION_BILINEAR;
    std::optional<std::array<int64_t, 4>> rect;
    MaskSource mask = MaskSource::none;
    const uint8_t* maskPixels = nullptr;
    std::optional<ParameterRecord> stored;
    int threads = 1;
};

// Turns the settings into the checked run that the filter calls take. The mask is declared to be
// as large as the frame, so `maskPixels` needs one byte for each pixel of this very frame.
ValidatedRun validated(Frame& frame, const Values& values) {
    RunRequest request;
    request.mode = values.mode;
    request.amount = values.amount;
    request.ridges = values.ridges;
    request.interpolation = values.option;
    request.rect = values.rect;
    request.maskSource = values.mask;
    request.maskPixels = values.maskPixels;
    request.maskWidth = frame.width;
    request.maskHeight = frame.height;
    request.stored = values.stored;
    request.threads = values.threads;
    Expected<ValidatedRun> run = validate(request, frame.view());
    if (!run) {
        ADD_FAILURE() << describe(run.error());
        // ADD_FAILURE only records the failure and goes on; there is no run to return here, so the
        // whole test process ends.
        std::abort();
    }
    return *run;
}

// GoogleTest builds a new fixture for each test, so each test opens the module anew. The helpers
// return output bytes, which the tests compare between the module's run and the kept map's.
class KeptMap : public ::testing::Test {
  protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works with a
        // module that did not open.
        ASSERT_EQ(testing_support::failureText(openModule(ZEDOVA_BUILD_DIR "/ZIZODAD7.so", module)),
                  "");
    }

    // The module's own run of `frame`, on one thread.
    std::vector<uint8_t> moduleRun(Frame& frame, Values values) {
        // `values` is a copy, so forcing one thread here leaves the caller's thread count for the
        // kept run.
        values.threads = 1;
        Frame dest = frame;
        // The copy still holds the input pixels, which could hide a pixel never written. The fill
        // differs from keptRun's 0xA5, so a byte that both runs leave unwritten shows up as a
        // difference too.
        std::fill(dest.bytes.begin(), dest.bytes.end(), 0x5A);
        const ValidatedRun run = validated(frame, values);
        Expected<ImageRunOutcome> outcome = filterPixels(module, frame.view(), dest.view(), run);
        EXPECT_TRUE(outcome.ok()) << describe(outcome.error());
        // The -1 keeps a failed outcome from being dereferenced; the test then reports a wrong
        // result and goes on.
        EXPECT_EQ(outcome ? outcome->filter.result : -1, RESULT_OK);
        return dest.bytes;
    }

    // keeper.filter (or, with `keptOnly`, filterKept, which must find the map kept).
    std::vector<uint8_t> keptRun(KeptMapRun& keeper, Frame& frame, const Values& values,
                                 bool keptOnly, const RunHooks& hooks = {}) {
        Frame dest = frame;
        std::fill(dest.bytes.begin(), dest.bytes.end(), 0xA5);
        const ValidatedRun run = validated(frame, values);
        // Two levels: an empty optional means that no kept map fits this run, while the Expected
        // inside tells whether the run itself worked.
        std::optional<Expected<ImageRunOutcome>> outcome;
        if (keptOnly) {
            outcome = keeper.filterKept(module, frame.view(), dest.view(), run, hooks);
            EXPECT_TRUE(outcome.has_value()) << "the map was not kept";
        } else {
            outcome = keeper.filter(module, frame.view(), dest.view(), run, hooks);
        }
        // With no kept map there is no outcome to look at, and the returned bytes are still the
        // 0xA5 fill.
        if (outcome) {
            EXPECT_TRUE(outcome->ok()) << describe(outcome->error());
            EXPECT_EQ(*outcome ? (*outcome)->filter.result : -1, RESULT_OK);
        }
        return dest.bytes;
    }

    // Finds out by really sampling the frame into a scratch copy. The answer is only whether
    // filterKept took the frame on, not what its run returned.
    bool kept(KeptMapRun& keeper, Frame& frame, const Values& values) {
        Frame dest = frame;
        return keeper.filterKept(module, frame.view(), dest.view(), validated(frame, values))
            .has_value();
    }

    LoadedModule module;
};

// One kind of picture to test. Rows that leave out the last fields get no rect and no mask.
struct Shape {
    const char* name;
    int16_t colours, bytesPerSample;
    Alpha alpha[3]; // of the three frames in turn
    bool rect = false;
    MaskSource mask = MaskSource::none;
};

// Three frames of different pixels (and alpha) through one kept map: each frame's bytes are
// the module's own run of it, in each mode and interpolation, on several threads.
TEST_F(KeptMap, EachFrameIsTheModulesRunOfIt) {
    constexpr int32_t WIDTH = 150, HEIGHT = 90; // tiles of 128 x 64 and the rest
    // The "alpha as mask" row has the same opaque alpha in all three frames because the map
    // depends on it there; random alpha would differ by seed and lose the map. The other rows may
    // change alpha from frame to frame.
    const Shape shapes[] = {
        {"rgba", 3, 1, {Alpha::varied, Alpha::opaque, Alpha::varied}},
        {"rgba nearly opaque", 3, 1, {Alpha::opaque, Alpha::nearlyOpaque, Alpha::opaque}},
        {"rgb", 3, 1, {Alpha::none, Alpha::none, Alpha::none}},
        {"grey", 1, 1, {Alpha::none, Alpha::none, Alpha::none}},
        {"rgba16", 3, 2, {Alpha::opaque, Alpha::varied, Alpha::varied}},
        {"rgba in a rect", 3, 1, {Alpha::varied, Alpha::varied, Alpha::opaque}, true},
        {"alpha as mask",
         3,
         1,
         {Alpha::opaque, Alpha::opaque, Alpha::opaque},
         false,
         MaskSource::alpha},
        {"grey mask",
         3,
         1,
         {Alpha::varied, Alpha::opaque, Alpha::varied},
         false,
         MaskSource::pixels},
    };
    std::vector<uint8_t> mask(size_t(WIDTH) * HEIGHT);
    std::mt19937 random(5);
    for (uint8_t& m : mask) {
        m = uint8_t(random());
    }
    for (const Shape& shape : shapes) {
        for (int16_t mode : {MODE_AROUND, MODE_OUT, MODE_POND}) {
            for (int32_t option : {OPTION_NEAREST, OPTION_BILINEAR, OPTION_BICUBIC}) {
                SCOPED_TRACE(std::string(shape.name) + ", mode " + std::to_string(mode) +
                             ", option " + std::to_string(option));
                Values values;
                values.mode = mode;
                values.option = option;
                values.threads = 4;
                values.mask = shape.mask;
                values.maskPixels = shape.mask == MaskSource::pixels ? mask.data() : nullptr;
                if (shape.rect) {
                    // Rows come first in a rect: 149 would not fit the height of 90. The selection
                    // touches no edge of the picture.
                    values.rect = std::array<int64_t, 4>{7, 20, 81, 149};
                }
                // A new keeper for each combination, so no map is carried over from the one
                // before: 8 shapes, 3 modes and 3 interpolations make 72 maps.
                KeptMapRun keeper;
                for (int k = 0; k < 3; ++k) {
                    Frame frame = makeFrame(WIDTH, HEIGHT, shape.colours, shape.bytesPerSample,
                                            shape.alpha[k], uint32_t(100 + k));
                    // Frame 0 goes through filter and leaves its map; frames 1 and 2 must find it
                    // kept. Each frame has its own seed, so output sampled from an earlier frame
                    // would not match.
                    EXPECT_EQ(keptRun(keeper, frame, values, k > 0), moduleRun(frame, values))
                        << "frame " << k;
                }
            }
        }
    }
}

// Whatever the map depends on changes: the next frame runs the module again (the old map is
// not used), gives the module's bytes, and its map is kept for the frame after.
TEST_F(KeptMap, AChangeRunsTheModuleAgain) {
    constexpr int32_t WIDTH = 97, HEIGHT = 70;
    std::vector<uint8_t> maskA(size_t(WIDTH) * HEIGHT, 200), maskB = maskA;
    // One byte differs, at row 40 and column 50 (97 * 40 + 50 = 3930), so comparing only the
    // pointer's contents at the start, or a part of the mask, would not notice it.
    maskB[size_t(WIDTH) * 40 + 50] = 17;
    struct Change {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture anything; that is why the change
        // of mask bytes is made by name in the loop.
        void (*apply)(Values&, int32_t& width);
    };
    const Change changes[] = {
        {"amount", [](Values& v, int32_t&) { v.amount = 41; }},
        {"ridges", [](Values& v, int32_t&) { v.ridges = 7; }},
        {"mode", [](Values& v, int32_t&) { v.mode = MODE_OUT; }},
        {"interpolation", [](Values& v, int32_t&) { v.option = OPTION_BICUBIC; }},
        {"rect",
         [](Values& v, int32_t&) {
             // The bound of 69 stops one short of the height of 70, while 97 is the full width, so
             // the selection is only slightly smaller than the picture.
             v.rect = std::array<int64_t, 4>{0, 0, 69, 97};
         }},
        {"size", [](Values&, int32_t& width) { width = WIDTH - 1; }},
        {"mask bytes", [](Values&, int32_t&) {}}, // maskB below
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        Values before;
        before.mask = MaskSource::pixels;
        before.maskPixels = maskA.data();
        // Starts as a copy, so that the change under test is the only difference between the two
        // runs.
        Values after = before;
        int32_t width = WIDTH;
        change.apply(after, width);
        if (std::string(change.name) == "mask bytes") {
            after.maskPixels = maskB.data();
        }
        // A mask must match its frame's width, so the changed size needs one of its own. It has
        // maskA's value of 200 throughout, which leaves the size as the only change.
        std::vector<uint8_t> widerMask(size_t(width) * HEIGHT, 200);
        if (width != WIDTH) {
            after.maskPixels = widerMask.data();
        }
        KeptMapRun keeper;
        Frame first = makeFrame(WIDTH, HEIGHT, 3, 1, Alpha::varied, 1);
        keptRun(keeper, first, before, false);
        Frame second = makeFrame(width, HEIGHT, 3, 1, Alpha::varied, 2);
        // This has to come before the filter call below, which keeps a map for `after` and would
        // make the check fail.
        EXPECT_FALSE(kept(keeper, second, after));
        EXPECT_EQ(keptRun(keeper, second, after, false), moduleRun(second, after));
        Frame third = makeFrame(width, HEIGHT, 3, 1, Alpha::varied, 3);
        EXPECT_EQ(keptRun(keeper, third, after, true), moduleRun(third, after));
    }
}

// The alpha plane as the mask: the map depends on it, so only a frame with the same alpha is
// sampled through the kept map.
TEST_F(KeptMap, AlphaAsTheMaskIsKeptOnlyWhileTheAlphaStays) {
    Values values;
    values.mask = MaskSource::alpha;
    KeptMapRun keeper;
    Frame first = makeFrame(80, 60, 3, 1, Alpha::varied, 1);
    keptRun(keeper, first, values, false);
    Frame sameAlpha = makeFrame(80, 60, 3, 1, Alpha::varied, 2);
    // With 4 planes of 1 byte, alpha lies at bytes 3, 7, 11 and so on. Only these are copied; the
    // colours stay those of seed 2.
    for (size_t at = 3; at < first.bytes.size(); at += 4) {
        sameAlpha.bytes[at] = first.bytes[at];
    }
    EXPECT_EQ(keptRun(keeper, sameAlpha, values, true), moduleRun(sameAlpha, values));
    Frame otherAlpha = makeFrame(80, 60, 3, 1, Alpha::varied, 3);
    EXPECT_FALSE(kept(keeper, otherAlpha, values));
}

// A kept frame runs no module: it goes on while another run holds the platform, which refuses
// the module's own run meanwhile.
TEST_F(KeptMap, KeptFramesNeedNoPlatform) {
    Values values;
    values.threads = 3;
    KeptMapRun keeper;
    Frame first = makeFrame(130, 70, 3, 1, Alpha::varied, 1);
    keptRun(keeper, first, values, false);
    Frame second = makeFrame(130, 70, 3, 1, Alpha::varied, 2);
    // Worked out before the platform is claimed, since the module's own run is refused after that.
    const std::vector<uint8_t> expected = moduleRun(second, values);

    // Holds the platform until the end of the test, so it must outlive both runs below.
    const win16::PlatformRun claim;
    ASSERT_TRUE(claim.held());
    Frame dest = second;
    // Shows that the claim really blocks the module; without this the kept run below would prove
    // nothing.
    EXPECT_FALSE(filterPixels(module, second.view(), dest.view(), validated(second, values)).ok());
    EXPECT_EQ(keptRun(keeper, second, values, true), expected);
}

// A kept frame whose hooks hear of its progress goes in rounds of tiles: the same bytes, and
// the progress rises to the whole selection.
TEST_F(KeptMap, FramesToldOfTheirProgressGiveTheSameBytes) {
    for (Alpha alpha : {Alpha::varied, Alpha::opaque, Alpha::nearlyOpaque}) {
        SCOPED_TRACE("alpha " + std::to_string(int(alpha)));
        Values values;
        values.threads = 3;
        KeptMapRun keeper;
        Frame first = makeFrame(300, 200, 3, 1, alpha, 1);
        // The map is made without hooks, so the progress gathered below is that of the kept frame
        // alone.
        keptRun(keeper, first, values, false);
        std::vector<std::pair<int32_t, int32_t>> progress;
        RunHooks hooks;
        // Adds to a plain vector without a lock, so the test counts on the hook being called by
        // one thread at a time.
        hooks.progress = [&progress](int32_t done, int32_t total) {
            progress.emplace_back(done, total);
        };
        Frame second = makeFrame(300, 200, 3, 1, alpha, 2);
        EXPECT_EQ(keptRun(keeper, second, values, true, hooks), moduleRun(second, values));
        // Stops the test before back() is called on an empty vector.
        ASSERT_FALSE(progress.empty());
        // Progress is counted in pixels: the last report must be 60000 of 60000.
        EXPECT_EQ(progress.back(), std::make_pair(300 * 200, 300 * 200));
    }
}

// A kept frame cancelled part way says so; the map stays kept and the next frame is whole.
TEST_F(KeptMap, ACancelledFrameLeavesTheMapKept) {
    Values values;
    values.threads = 2;
    KeptMapRun keeper;
    Frame first = makeFrame(300, 200, 3, 1, Alpha::varied, 1); // 3 x 4 tiles
    keptRun(keeper, first, values, false);
    Frame second = makeFrame(300, 200, 3, 1, Alpha::varied, 2);
    Frame dest = second;
    int asked = 0;
    RunHooks hooks;
    // Answers no twice and yes from the third time on, so the frame is stopped after some of its
    // tiles but before the last.
    hooks.cancelled = [&asked] { return ++asked > 2; };
    std::vector<std::pair<int32_t, int32_t>> progress;
    hooks.progress = [&progress](int32_t done, int32_t total) {
        progress.emplace_back(done, total);
    };
    // Called directly because keptRun expects RESULT_OK, and this run is meant to end otherwise.
    std::optional<Expected<ImageRunOutcome>> outcome =
        keeper.filterKept(module, second.view(), dest.view(), validated(second, values), hooks);
    // Being cancelled is no error: the outcome is ok and its filter result says that the run was
    // cut short.
    ASSERT_TRUE(outcome && outcome->ok());
    EXPECT_EQ((*outcome)->filter.result, RESULT_CANCELLED);
    ASSERT_EQ(progress.size(), 2u);
    EXPECT_LT(progress.back().first, progress.back().second);
    EXPECT_EQ(progress.back().second, 300 * 200);
    // The same frame again without hooks, into a new destination, so nothing of the cancelled run
    // can be left in the bytes compared.
    EXPECT_EQ(keptRun(keeper, second, values, true), moduleRun(second, values));
}

} // namespace
} // namespace core
