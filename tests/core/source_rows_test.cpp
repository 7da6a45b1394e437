// A source whose rows arrive while the run samples it: the gate itself, and whole runs fed late,
// failing part way and cancelled, against runs on the whole source.
#include "core/host_sampler.h"
#include "core/image_filter.h"
#include "core/module_loader.h"
#include "core/run_request.h"
#include "core/source_rows.h"

#include "test_pictures.h"
#include "tests/support/failure_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

namespace core {
namespace {

// A waiter for rows the decoder has not given yet is still waiting after fewer arrive, and
// returns once they have (and the few more of a wake); asking for more than the image clamps to
// it; the failure and the abandon end every wait not already met, with the failure's own kind
// and words.
TEST(SourceRows, WaitsUntilTheRowsItNeedsHaveArrived) {
    SourceRows rows(100);
    std::atomic<bool> done{false};
    Expected<void> result = makeError(ErrorKind::fault, "not run");
    std::thread waiter([&] {
        result = rows.waitFor(40);
        done = true;
    });
    rows.arrived(10);
    rows.arrived(39);
    rows.arrived(20); // fewer than before: kept at 39
    EXPECT_FALSE(done.load());
    EXPECT_EQ(rows.count(), 39);
    rows.arrived(39 + SourceRows::WAKE_ROWS);
    waiter.join();
    EXPECT_TRUE(result.ok());

    std::thread beyond([&] { result = rows.waitFor(1000); });
    rows.complete();
    beyond.join();
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(rows.count(), 100);
}

TEST(SourceRows, AFailureOrAnAbandonEndsTheWaitsNotMet) {
    struct Case {
        const char* name;
        bool abandon;
        ErrorKind kind;
    };
    for (const Case& c : {Case{"failure", false, ErrorKind::damaged},
                          Case{"abandon", true, ErrorKind::cancelled}}) {
        SCOPED_TRACE(c.name);
        SourceRows rows(50);
        rows.arrived(20);
        std::vector<Expected<void>> results(3, makeError(ErrorKind::fault, "not run"));
        std::vector<std::thread> waiters;
        for (int k = 0; k < 3; ++k) {
            waiters.emplace_back([&, k] { results[size_t(k)] = rows.waitFor(25 + 10 * k); });
        }
        if (c.abandon) {
            rows.abandon();
        } else {
            rows.fail(makeError(ErrorKind::damaged, "damaged PNG: bad adler"));
        }
        for (std::thread& waiter : waiters) {
            waiter.join();
        }
        for (const Expected<void>& result : results) {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().kind, c.kind);
        }
        if (!c.abandon) {
            EXPECT_EQ(results[0].error().message, "damaged PNG: bad adler");
        }
        EXPECT_TRUE(rows.waitFor(20).ok()); // rows that came before stay readable
    }
}

// A stop asked while waiting ends the wait as cancelled, though no row ever comes.
TEST(SourceRows, AStopEndsAWaitThatNoRowEnds) {
    SourceRows rows(10);
    std::atomic<int> asked{0};
    const std::function<bool()> stop = [&asked] { return ++asked >= 2; };
    Expected<void> result = rows.waitFor(5, &stop);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, ErrorKind::cancelled);
    EXPECT_GE(asked.load(), 2);
}

// A decoder held back (rows ahead of those given back) goes on for a waiter, for rows given
// back, and for good once the run lets it go; a thread that only follows the rows does not free
// it.
TEST(SourceRows, AHeldDecoderGoesOnForAWaiterAGiveBackAndTheEnd) {
    constexpr int32_t HEIGHT = 400;
    SourceRows rows(HEIGHT);
    std::atomic<int32_t> givenBack{0};
    rows.setGiveBack([&givenBack](int32_t upTo) { givenBack = upTo; });
    rows.holdAhead(10);
    std::thread decoder([&rows] {
        for (int32_t row = 1; row <= HEIGHT; ++row) {
            rows.arrived(row);
            rows.awaitRoom();
        }
    });
    std::thread follower([&rows] { EXPECT_TRUE(rows.follow(HEIGHT).ok()); });
    EXPECT_TRUE(rows.waitFor(100).ok()); // would never return if the waiter did not free it
    rows.release(150);                   // given back as they arrive
    EXPECT_TRUE(rows.waitFor(160).ok());
    EXPECT_EQ(givenBack.load(), 150);
    rows.letGo();
    decoder.join();
    follower.join();
    EXPECT_EQ(rows.count(), HEIGHT);
}

// Runs of the module over a source that a feeder thread copies in a few rows at a time,
// beginning with rows of a pattern the picture never has: a tile that sampled a row before it
// arrived would differ from the run over the whole source.
class ArrivingSource : public ::testing::Test {
  protected:
    static constexpr int32_t WIDTH = 181, HEIGHT = 263;
    void SetUp() override {
        ASSERT_EQ(testing_support::failureText(openModule(ZEDOVA_BUILD_DIR "/ZIZODAD7.so", module)),
                  "");
        picture = testPicture(ColourKind::rgb, false, WIDTH, HEIGHT);
    }

    PixelView viewOver(uint8_t* pixels) const {
        PixelView view = viewOf(picture);
        view.pixels = pixels;
        return view;
    }
    Expected<ValidatedRun> request(int16_t mode, int32_t option, int threads) const {
        RunRequest request;
        request.mode = mode;
        request.amount = 60;
        request.ridges = 6;
        request.interpolation = option;
        request.threads = threads;
        return validate(request, viewOf(picture));
    }
    std::vector<uint8_t> wholeRun(const ValidatedRun& run) {
        std::vector<uint8_t> out(picture.byteCount());
        Expected<ImageRunOutcome> outcome =
            filterPixels(module, viewOf(picture), viewOver(out.data()), run);
        EXPECT_TRUE(outcome.ok()) << describe(outcome.error());
        return out;
    }

    // Copies rows [0, upTo) in steps of `step`, telling `rows` of each; then `last`.
    static std::thread feeder(const Image& from, std::vector<uint8_t>& into, SourceRows& rows,
                              int32_t upTo, int32_t step, std::function<void()> last) {
        return std::thread([&from, &into, &rows, upTo, step, last] {
            const size_t stride = from.stride();
            for (int32_t row = 0; row < upTo; row += step) {
                const int32_t end = std::min(upTo, row + step);
                std::memcpy(into.data() + size_t(row) * stride,
                            from.pixels.get() + size_t(row) * stride, size_t(end - row) * stride);
                rows.arrived(end);
                std::this_thread::yield();
            }
            last();
        });
    }

    LoadedModule module;
    Image picture;
};

TEST_F(ArrivingSource, RowsArrivingLateGiveTheWholeSourcesBytes) {
    for (int16_t mode : {0, 1, 2}) {
        for (int32_t option : {OPTION_NEAREST, OPTION_BILINEAR, OPTION_BICUBIC}) {
            for (int threads : {1, 2, 6}) {
                SCOPED_TRACE(::testing::Message() << "mode " << mode << ", option " << option
                                                  << ", threads " << threads);
                Expected<ValidatedRun> run = request(mode, option, threads);
                ASSERT_TRUE(run.ok()) << describe(run.error());
                const std::vector<uint8_t> expected = wholeRun(*run);
                std::vector<uint8_t> source(picture.byteCount(), 0xA5);
                std::vector<uint8_t> out(picture.byteCount());
                SourceRows rows(HEIGHT);
                std::thread feed = feeder(picture, source, rows, HEIGHT, 3, [] {});
                RunHooks hooks;
                hooks.sourceRows = &rows;
                Expected<ImageRunOutcome> outcome = filterPixels(module, viewOver(source.data()),
                                                                 viewOver(out.data()), *run, hooks);
                feed.join();
                ASSERT_TRUE(outcome.ok()) << describe(outcome.error());
                EXPECT_EQ(outcome->filter.result, RESULT_OK);
                EXPECT_TRUE(out == expected);
            }
        }
    }
}

// The same with a mask of weights over the whole picture (a host's soft selection): the masked
// maps are sampled as the rows come too.
TEST_F(ArrivingSource, RowsArrivingLateUnderAMaskGiveTheWholeSourcesBytes) {
    std::vector<uint8_t> mask(size_t(WIDTH) * size_t(HEIGHT));
    for (size_t k = 0; k < mask.size(); ++k) {
        const int32_t x = int32_t(k % WIDTH), y = int32_t(k / WIDTH);
        mask[k] = uint8_t(std::min(255, std::abs(x - WIDTH / 2) + std::abs(y - HEIGHT / 2)));
    }
    for (int16_t mode : {0, 1, 2}) {
        for (int threads : {1, 4}) {
            SCOPED_TRACE(::testing::Message() << "mode " << mode << ", threads " << threads);
            RunRequest asked;
            asked.mode = mode;
            asked.amount = -75;
            asked.ridges = 5;
            asked.interpolation = OPTION_BILINEAR;
            asked.threads = threads;
            asked.maskSource = MaskSource::pixels;
            asked.maskPixels = mask.data();
            asked.maskWidth = WIDTH;
            asked.maskHeight = HEIGHT;
            Expected<ValidatedRun> run = validate(asked, viewOf(picture));
            ASSERT_TRUE(run.ok()) << describe(run.error());
            const std::vector<uint8_t> expected = wholeRun(*run);
            std::vector<uint8_t> source(picture.byteCount(), 0x5A);
            std::vector<uint8_t> out(picture.byteCount());
            SourceRows rows(HEIGHT);
            std::thread feed = feeder(picture, source, rows, HEIGHT, 5, [] {});
            RunHooks hooks;
            hooks.sourceRows = &rows;
            Expected<ImageRunOutcome> outcome =
                filterPixels(module, viewOver(source.data()), viewOver(out.data()), *run, hooks);
            feed.join();
            ASSERT_TRUE(outcome.ok()) << describe(outcome.error());
            EXPECT_EQ(outcome->filter.result, RESULT_OK);
            EXPECT_TRUE(out == expected);
            EXPECT_TRUE(expected !=
                        std::vector<uint8_t>(picture.pixels.get(),
                                             picture.pixels.get() + picture.byteCount()))
                << "the filter changed nothing";
        }
    }
}

// Rows given back read as zero: a run over a source that gives rows back as the walk leaves
// them (here overwritten with a pattern at once, as the system would zero them) gives the whole
// source's bytes. On one thread, where no tile is in flight as the next comes, every mode gives
// rows back.
TEST_F(ArrivingSource, RowsGivenBackAreReadNoMore) {
    struct Case {
        int16_t mode;
        int16_t amount;
        int threads;
        std::optional<bool> givesBack; // none: as the threads' timing has it
    };
    for (const Case& c : {Case{2, 100, 1, true}, Case{2, -45, 4, {}}, Case{1, 100, 1, true},
                          Case{1, -80, 5, {}}, Case{0, 20, 3, {}}, Case{0, 20, 1, true}}) {
        SCOPED_TRACE(::testing::Message()
                     << "mode " << c.mode << ", amount " << c.amount << ", threads " << c.threads);
        RunRequest asked;
        asked.mode = c.mode;
        asked.amount = c.amount;
        asked.ridges = 3;
        asked.threads = c.threads;
        Expected<ValidatedRun> run = validate(asked, viewOf(picture));
        ASSERT_TRUE(run.ok()) << describe(run.error());
        const std::vector<uint8_t> expected = wholeRun(*run);
        std::vector<uint8_t> source(picture.byteCount(), 0x3C);
        std::vector<uint8_t> out(picture.byteCount());
        SourceRows rows(HEIGHT);
        const size_t stride = picture.stride();
        std::atomic<int32_t> givenBack{0};
        rows.setGiveBack([&](int32_t upTo) {
            std::memset(source.data(), 0x77, size_t(upTo) * stride);
            givenBack = upTo;
        });
        std::thread feed = feeder(picture, source, rows, HEIGHT, 4, [] {});
        RunHooks hooks;
        hooks.sourceRows = &rows;
        Expected<ImageRunOutcome> outcome =
            filterPixels(module, viewOver(source.data()), viewOver(out.data()), *run, hooks);
        feed.join();
        ASSERT_TRUE(outcome.ok()) << describe(outcome.error());
        EXPECT_TRUE(out == expected);
        if (c.givesBack) {
            EXPECT_EQ(givenBack.load() > 0, *c.givesBack) << givenBack.load();
        }
        EXPECT_EQ(rows.released(), givenBack.load());
    }
}

// The reach bounds how far above its own row any pixel's source lies, over whole maps of each
// mode on selections wide, tall and square, amounts of either sign, few and many ridges, with
// and without a mask.
TEST_F(ArrivingSource, TheReachBoundsEveryMap) {
    struct Shape {
        int32_t width, height;
    };
    std::vector<uint8_t> mask;
    for (int16_t mode : {MODE_POND, MODE_OUT, MODE_AROUND}) {
        for (const Shape shape : {Shape{400, 90}, Shape{90, 400}, Shape{257, 255}}) {
            for (int16_t amount : {-100, -33, 7, 64, 100}) {
                for (int16_t ridges : {1, 6, 20}) {
                    for (bool masked : {false, true}) {
                        RunRequest asked;
                        asked.mode = mode;
                        asked.amount = amount;
                        asked.ridges = ridges;
                        if (masked) {
                            mask.resize(size_t(shape.width) * size_t(shape.height));
                            for (size_t k = 0; k < mask.size(); ++k) {
                                mask[k] = uint8_t(k * 37 % 256);
                            }
                            asked.maskSource = MaskSource::pixels;
                            asked.maskPixels = mask.data();
                            asked.maskWidth = shape.width;
                            asked.maskHeight = shape.height;
                        }
                        Expected<ValidatedRun> run = validateMap(asked, shape.width, shape.height);
                        ASSERT_TRUE(run.ok()) << describe(run.error());
                        std::vector<MapEntry> map;
                        Expected<ImageRunOutcome> outcome = mapSelection(module, *run, {}, map);
                        ASSERT_TRUE(outcome.ok()) << describe(outcome.error());
                        ParameterRecord record{amount, ridges, mode};
                        const int32_t reach = sourceReach(record, shape.width, shape.height);
                        int32_t furthest = 0;
                        for (size_t k = 0; k < map.size(); ++k) {
                            const int32_t row = int32_t(k / size_t(shape.width));
                            furthest = std::max(furthest, row - (map[k].y >> 16));
                        }
                        EXPECT_LE(furthest, reach) << "mode " << mode << ", " << shape.width
                                                   << " x " << shape.height << ", amount " << amount
                                                   << ", ridges " << ridges << ", mask " << masked;
                    }
                }
            }
        }
    }
    EXPECT_LT(sourceReach(ParameterRecord{50, 5, int16_t(3)}, 100, 100), 0); // no such mode
}

// A source that fails part way fails the run with its own error, and one whose wait is
// cancelled, with no more rows to come, ends as cancelled; on one thread and on several.
TEST_F(ArrivingSource, ASourceFailingOrACancelEndsTheRun) {
    for (int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        Expected<ValidatedRun> run = request(0, OPTION_BILINEAR, threads);
        ASSERT_TRUE(run.ok()) << describe(run.error());
        std::vector<uint8_t> source(picture.byteCount(), 0);
        std::vector<uint8_t> out(picture.byteCount());
        {
            SourceRows rows(HEIGHT);
            std::thread feed = feeder(picture, source, rows, HEIGHT / 2, 5, [&rows] {
                rows.fail(makeError(ErrorKind::damaged, "damaged JPEG: premature end"));
            });
            RunHooks hooks;
            hooks.sourceRows = &rows;
            Expected<ImageRunOutcome> outcome =
                filterPixels(module, viewOver(source.data()), viewOver(out.data()), *run, hooks);
            feed.join();
            ASSERT_FALSE(outcome.ok());
            EXPECT_EQ(outcome.error().kind, ErrorKind::damaged);
            EXPECT_EQ(outcome.error().message, "damaged JPEG: premature end");
        }
        {
            SourceRows rows(HEIGHT);
            rows.arrived(HEIGHT / 3); // and no more, ever
            std::atomic<int> asked{0};
            RunHooks hooks;
            hooks.sourceRows = &rows;
            hooks.cancelled = [&asked] { return ++asked > 3; };
            Expected<ImageRunOutcome> outcome =
                filterPixels(module, viewOver(source.data()), viewOver(out.data()), *run, hooks);
            // The module may see the cancel first and say so, or a tile's wait may.
            if (outcome.ok()) {
                EXPECT_EQ(outcome->filter.result, RESULT_CANCELLED);
            } else {
                EXPECT_EQ(outcome.error().kind, ErrorKind::cancelled);
            }
        }
    }
}

// Where more than the tiles read the source (a selection, whose outside is copied), the run
// waits for the whole source first and gives the whole source's bytes.
TEST_F(ArrivingSource, ASelectionWaitsForTheWholeSource) {
    RunRequest asked;
    asked.mode = 1;
    asked.amount = 40;
    asked.threads = 3;
    asked.rect = std::array<int64_t, 4>{20, 30, 200, 150};
    Expected<ValidatedRun> run = validate(asked, viewOf(picture));
    ASSERT_TRUE(run.ok()) << describe(run.error());
    const std::vector<uint8_t> expected = wholeRun(*run);
    std::vector<uint8_t> source(picture.byteCount(), 0x5A);
    std::vector<uint8_t> out(picture.byteCount());
    SourceRows rows(HEIGHT);
    std::thread feed = feeder(picture, source, rows, HEIGHT, 7, [] {});
    RunHooks hooks;
    hooks.sourceRows = &rows;
    Expected<ImageRunOutcome> outcome =
        filterPixels(module, viewOver(source.data()), viewOver(out.data()), *run, hooks);
    feed.join();
    ASSERT_TRUE(outcome.ok()) << describe(outcome.error());
    EXPECT_TRUE(out == expected);
}

// The alpha plane as the mask is made when the run is validated, of the pixels there are then:
// a source still arriving cannot have it, and the run says so rather than use a mask of rows
// not yet read.
TEST_F(ArrivingSource, AnArrivingSourcesAlphaIsNoMask) {
    const Image rgba = testPicture(ColourKind::rgb, true, WIDTH, HEIGHT);
    RunRequest asked;
    asked.maskSource = MaskSource::alpha;
    const PixelView view = viewOf(rgba);
    Expected<ValidatedRun> run = validate(asked, view);
    ASSERT_TRUE(run.ok()) << describe(run.error());
    std::vector<uint8_t> out(rgba.byteCount());
    PixelView dest = view;
    dest.pixels = out.data();
    SourceRows rows(HEIGHT);
    rows.complete();
    RunHooks hooks;
    hooks.sourceRows = &rows;
    Expected<ImageRunOutcome> outcome = filterPixels(module, view, dest, *run, hooks);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error().kind, ErrorKind::usage);
}

} // namespace
} // namespace core
