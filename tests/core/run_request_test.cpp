// The one check of a run's request: what it accepts becomes the run (selection, mask, values
// over the kept record), what it refuses is a typed error, and a run takes only the geometry
// it was checked for.
#include "core/image_filter.h"
#include "core/run_request.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace core {
namespace {

// A view of `width` x `height` with no pixels: validate() reads none but an alpha mask's.
PixelView geometry(int32_t width, int32_t height, int16_t planes, int16_t bytesPerSample = 1,
                   bool alpha = false) {
    PixelView view;
    view.width = width;
    view.height = height;
    view.planes = planes;
    view.hasAlpha = alpha;
    view.bytesPerSample = bytesPerSample;
    // Rows are packed here: 3 pixels of 2 planes at 2 bytes each give a stride of 12. A test that
    // wants padding raises the stride afterwards.
    view.stride = size_t(width) * size_t(planes) * size_t(bytesPerSample);
    return view;
}

TEST(RunRequest, WhatIsAcceptedBecomesTheRun) {
    RunRequest plain;
    Expected<ValidatedRun> whole = validate(plain, geometry(50, 40, 3));
    ASSERT_TRUE(whole.ok()) << describe(whole.error());
    // Sides run top, left, bottom, right, so an image 50 wide and 40 high gives bottom 40 before
    // right 50. With no rectangle asked for, the selection is the whole image.
    EXPECT_EQ(whole->selection(), (Rect16{0, 0, 40, 50}));
    EXPECT_EQ(whole->mask(), nullptr);
    EXPECT_FALSE(whole->alphaIsMask());
    EXPECT_EQ(whole->option(), DEFAULT_INTERPOLATION);
    EXPECT_EQ(whole->threads(), 0);
    // With neither amount, ridges nor mode requested, adjust() has nothing to lay over the record
    // and must leave all three values alone.
    ParameterRecord untouched{33, 7, MODE_OUT};
    whole->adjust(untouched);
    EXPECT_EQ(untouched, (ParameterRecord{33, 7, MODE_OUT}));

    RunRequest given;
    // Bottom 40 and right 50 equal the image's height and width and are still accepted: these two
    // sides are exclusive bounds.
    given.rect = std::array<int64_t, 4>{1, 2, 40, 50};
    // Amount and mode differ from those requested below, so the final comparison shows which
    // source won: 33 becomes -100, MODE_OUT becomes MODE_AROUND, and 7 stays because no ridges are
    // requested.
    given.stored = ParameterRecord{33, 7, MODE_OUT};
    given.amount = -100;
    given.mode = MODE_AROUND;
    given.interpolation = OPTION_BICUBIC;
    given.threads = 3;
    Expected<ValidatedRun> run = validate(given, geometry(50, 40, 3));
    ASSERT_TRUE(run.ok()) << describe(run.error());
    EXPECT_EQ(run->selection(), (Rect16{1, 2, 40, 50}));
    EXPECT_EQ(run->option(), OPTION_BICUBIC);
    EXPECT_EQ(run->threads(), 3);
    ASSERT_TRUE(run->stored());
    ParameterRecord record = *run->stored();
    run->adjust(record); // ridges stays the record's
    EXPECT_EQ(record, (ParameterRecord{-100, 7, MODE_AROUND}));
}

// The alpha plane's high bytes, 16-bit samples in native order, rows with padding.
TEST(RunRequest, AnAlphaMaskIsTheAlphaPlanesHighBytes) {
    PixelView view = geometry(3, 2, 2, 2, true);
    // Each row holds 12 bytes of samples and 4 of padding, 16 in all. Code that took rows as
    // packed would read the second row from the wrong place.
    view.stride = 3 * 2 * 2 + 4;
    std::vector<uint8_t> bytes(view.stride * 2);
    // Indexed by row, column and plane, with alpha second. 0x00FF must give 0x00, which tells
    // taking the high byte from scaling to 8 bits, where 255 / 257 would round to 1.
    const uint16_t samples[2][3][2] = {{{1, 0x1234}, {2, 0xFF00}, {3, 0x00FF}},
                                       {{4, 0x8001}, {5, 0x0000}, {6, 0xFFFF}}};
    for (int row = 0; row < 2; ++row) {
        std::memcpy(bytes.data() + size_t(row) * view.stride, samples[row], sizeof samples[row]);
    }
    // Must be set before validate(), which builds the mask from these bytes.
    view.pixels = bytes.data();
    RunRequest request;
    request.maskSource = MaskSource::alpha;
    Expected<ValidatedRun> run = validate(request, view);
    ASSERT_TRUE(run.ok()) << describe(run.error());
    EXPECT_TRUE(run->alphaIsMask());
    ASSERT_NE(run->mask(), nullptr);
    // The mask is one byte per pixel with no row padding, so six bytes in a row cover the 3 x 2
    // image.
    EXPECT_EQ(std::vector<uint8_t>(run->mask(), run->mask() + 6),
              (std::vector<uint8_t>{0x12, 0xFF, 0x00, 0x80, 0x00, 0xFF}));
}

// Refusals that need an image of their own; the shared list of bad requests has the rest.
TEST(RunRequest, RefusalsOfTheImageAndTheMaskAreTyped) {
    const uint8_t maskBytes[4] = {};
    struct Case {
        const char* name;
        PixelView image;
        RunRequest request;
        ErrorKind kind;
        const char* sentence;
    };
    RunRequest wrongMask;
    wrongMask.maskSource = MaskSource::pixels;
    wrongMask.maskPixels = maskBytes;
    wrongMask.maskWidth = 2;
    wrongMask.maskHeight = 2;
    RunRequest badOption;
    badOption.interpolation = 7;
    RunRequest badRecord;
    // The amount of 10 is in range, so only the ridges, one below their minimum, can cause the
    // refusal.
    badRecord.stored = ParameterRecord{10, 0, MODE_POND};
    // The size cases reach the limits separately: 32768 is one past the longest side, while 32767
    // x 32767 x 3 keeps both sides legal but needs 3,221,028,867 bytes.
    const Case cases[] = {
        {"no pixels",
         geometry(0, 4, 3),
         {},
         ErrorKind::value,
         "the image is 0 x 4: it has no pixels"},
        {"too wide",
         geometry(32768, 1, 1),
         {},
         ErrorKind::tooLarge,
         "the image is too large (at most 32767 pixels a side and 2 GB)"},
        {"over 2 GB",
         geometry(32767, 32767, 3),
         {},
         ErrorKind::tooLarge,
         "the image is too large (at most 32767 pixels a side and 2 GB)"},
        {"mask of another size", geometry(3, 2, 1), wrongMask, ErrorKind::value,
         "mask is 2 x 2, the image 3 x 2"},
        {"unknown sampling", geometry(3, 2, 1), badOption, ErrorKind::value,
         "interpolation must be one of nearest, bilinear, bicubic (1 to 3), got 7"},
        {"kept record out of range", geometry(3, 2, 1), badRecord, ErrorKind::value,
         "the kept record's ridges must be a whole number from 1 to 20, got 0"},
    };
    for (const Case& c : cases) {
        Expected<ValidatedRun> run = validate(c.request, c.image);
        // Stops at the first case wrongly accepted, since the checks below read an error that only
        // a refused result has.
        ASSERT_FALSE(run.ok()) << c.name;
        EXPECT_EQ(run.error().kind, c.kind) << c.name;
        EXPECT_EQ(describe(run.error()), c.sentence) << c.name;
    }
}

TEST(RunRequest, AMapsSizeAndMask) {
    const uint8_t maskBytes[6] = {};
    RunRequest masked;
    masked.maskSource = MaskSource::pixels;
    masked.maskPixels = maskBytes;
    masked.maskWidth = 3;
    masked.maskHeight = 2;
    Expected<ValidatedRun> run = validateMap(masked, 3, 2);
    ASSERT_TRUE(run.ok()) << describe(run.error());
    EXPECT_EQ(run->selection(), (Rect16{0, 0, 2, 3}));
    // Compares addresses, not contents: the run points at the caller's mask instead of copying it,
    // so that buffer must outlive the run.
    EXPECT_EQ(run->mask(), maskBytes);

    RunRequest alpha;
    alpha.maskSource = MaskSource::alpha;
    // The sizes sit just outside 1 to 32767. The 3 x 2 mask has as many pixels as the 2 x 3 map,
    // so the sides must be compared, not the count. A map has no pixels to take alpha from.
    const std::pair<Expected<ValidatedRun>, const char*> refused[] = {
        {validateMap({}, 0, 5), "width must be a whole number from 1 to 32767, got 0"},
        {validateMap({}, 5, 32768), "height must be a whole number from 1 to 32767, got 32768"},
        {validateMap(masked, 2, 3), "mask is 3 x 2, the map 2 x 3"},
        {validateMap(alpha, 3, 2), "mask alpha needs an image with an alpha plane"},
    };
    for (const auto& [result, sentence] : refused) {
        ASSERT_FALSE(result.ok()) << sentence;
        EXPECT_EQ(result.error().kind, ErrorKind::value);
        EXPECT_EQ(describe(result.error()), sentence);
    }
}

TEST(RunRequest, ARectangleAsText) {
    // Parsing judges the form alone: -1 and 40000 pass, although the refusal names 0 to 32767, so
    // a parsed rectangle is not yet known to be in range.
    const std::pair<const char*, std::array<int64_t, 4>> accepted[] = {
        {"0,0,5,5", {0, 0, 5, 5}}, {"-1,2,3,40000", {-1, 2, 3, 40000}}};
    for (const auto& [text, sides] : accepted) {
        Expected<std::array<int64_t, 4>> rect = parsedRect(text);
        ASSERT_TRUE(rect.ok()) << text;
        EXPECT_EQ(*rect, sides) << text;
    }
    // Covers empty text, too few and too many numbers, an empty field in the middle or at the
    // front, trailing characters and letters.
    for (const char* text : {"", "1,2,3", "1,2,3,4,5", "1,,3,4", "1,2,3,4x", "a,b,c,d", ",1,2,3"}) {
        Expected<std::array<int64_t, 4>> rect = parsedRect(text);
        ASSERT_FALSE(rect.ok()) << text;
        EXPECT_EQ(describe(rect.error()),
                  std::string("rect must be four whole numbers top,left,bottom,right from 0 to "
                              "32767, got ") +
                      text);
    }
}

// A run checked for one geometry refuses views of another, and leaves them untouched.
TEST(RunRequest, ARunTakesOnlyTheGeometryItWasCheckedFor) {
    LoadedModule module;
    ASSERT_TRUE(openModule(ZEDOVA_BUILD_DIR "/ZIZODAD7.so", module).ok());
    std::vector<uint8_t> source(20 * 10 * 3, 7), dest(20 * 10 * 3, 0);
    PixelView checked = geometry(20, 10, 3);
    Expected<ValidatedRun> run = validate({}, checked);
    ASSERT_TRUE(run.ok());
    // The first has the same 600 bytes as the checked view with its sides swapped, so a comparison
    // of sizes in bytes would miss it. The others change just the planes or the sample width.
    const PixelView others[] = {geometry(10, 20, 3), geometry(20, 10, 4), geometry(20, 10, 3, 2)};
    for (PixelView other : others) {
        std::vector<uint8_t> bytes(other.byteCount(), 7);
        other.pixels = bytes.data();
        // The destination keeps the checked geometry, so the refusal can come only from the source
        // view.
        PixelView out = checked;
        out.pixels = dest.data();
        Expected<ImageRunOutcome> outcome = filterPixels(module, other, out, *run);
        ASSERT_FALSE(outcome.ok());
        EXPECT_EQ(outcome.error().kind, ErrorKind::fault);
        // The sources are filled with 7, so pixels copied before the refusal would show among
        // these zeros.
        EXPECT_EQ(dest, std::vector<uint8_t>(dest.size(), 0));
    }
    // The same run then works on a matching view: the refusals above have not used it up.
    checked.pixels = source.data();
    PixelView out = checked;
    out.pixels = dest.data();
    Expected<ImageRunOutcome> outcome = filterPixels(module, checked, out, *run);
    ASSERT_TRUE(outcome.ok()) << describe(outcome.error());
    // A successful outcome says the call went through; the module's own verdict is a separate code
    // and needs its own check.
    EXPECT_EQ(outcome->filter.result, RESULT_OK);
}

} // namespace
} // namespace core
