// plug-in-zedova called from Script-Fu in GIMP's batch mode gives the pixels of `zedova apply`
// with the same values: over whole images, under rectangular and elliptical selections, on an
// offset RGBA layer, with the last values; bad arguments are a calling error.
#include "gimp_session.h"

#include "tests/support/bad_requests.h"

#include "../e2e/test_images.h"

#include "core/image.h"
#include "core/image_filter.h"
#include "core/module_loader.h"
#include "tests/support/failure_text.h"

#include <babl/babl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using namespace gimp_testing;

// Looked for in GIMP's output once per batch command. The exit status cannot replace this count:
// BadArguments expects status 0 from a run in which most commands fail.
constexpr const char* SUCCEEDED = "batch command executed successfully";
// Indexed by the mode number that filterCall passes to the plug-in, so the order must follow the
// plug-in's numbering. The same holds for the interpolation names below.
const char* const MODE_NAMES[] = {"around", "out", "pond"};
const char* const INTERPOLATION_NAMES[] = {"nearest", "bilinear", "bicubic"};

// Turns the numbers given to filterCall into the options of `zedova apply`, so both sides of a
// comparison come from one set of values. Mode and interpolation must lie in 0..2 because they
// index the name tables; out-of-range values go to filterCall alone.
std::vector<std::string> applyValues(int mode, int amount, int ridges, int interpolation) {
    return {
        "--mode",   MODE_NAMES[mode],       "--amount",        std::to_string(amount),
        "--ridges", std::to_string(ridges), "--interpolation", INTERPOLATION_NAMES[interpolation]};
}

// The search resumes one character after each match, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The bounding box of a mask's nonzero pixels: top, left, bottom, right (one past).
struct Box {
    int top = 0, left = 0, bottom = 0, right = 0;
};
Box nonzeroBox(const core::Image& mask) {
    Box box{1 << 30, 1 << 30, -1, -1};
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            if (mask.pixels[size_t(y) * size_t(mask.width) + size_t(x)] != 0) {
                box = {std::min(box.top, y), std::min(box.left, x), std::max(box.bottom, y + 1),
                       std::max(box.right, x + 1)};
            }
        }
    }
    return box.bottom < 0 ? Box{} : box;
}

// The alpha plane of an image file as a grey mask file; "" or what failed.
std::string alphaAsMask(const std::string& from, const std::string& to, core::Image& mask) {
    core::Image image;
    std::vector<std::string> warnings;
    if (std::string error = testing_support::failureText(core::readImage(from, image, warnings));
        !error.empty()) {
        return from + ": " + error;
    }
    if (!image.hasAlpha) {
        return from + " has no alpha";
    }
    core::allocateImage(mask, image.width, image.height, core::ColourKind::grey, false);
    for (size_t i = 0; i < size_t(image.width) * size_t(image.height); ++i) {
        mask.pixels[i] = image.pixels[i * size_t(image.planes) + size_t(image.planes) - 1];
    }
    return testing_support::failureText(core::writeImage(to, mask));
}

// The sides go in the order that --rect takes, top, left, bottom, right, and not as x, y, width,
// height as in Script-Fu's selection calls.
std::string rectText(const Box& box) {
    return std::to_string(box.top) + "," + std::to_string(box.left) + "," +
           std::to_string(box.bottom) + "," + std::to_string(box.right);
}

// A grey mask of `width` x `height`: 255 inside the box, 0 outside.
std::string writeBoxMask(const std::string& path, int width, int height, const Box& box) {
    core::Image mask;
    core::allocateImage(mask, width, height, core::ColourKind::grey, false);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool inside = y >= box.top && y < box.bottom && x >= box.left && x < box.right;
            mask.pixels[size_t(y) * size_t(width) + size_t(x)] = inside ? 255 : 0;
        }
    }
    return testing_support::failureText(core::writeImage(path, mask));
}

struct FilterCase {
    const char* name;
    const char* kind; // of e2e::makeTestImage
    int mode, amount, ridges, interpolation;
    int width = 97, height = 61;
};

const FilterCase FILTER_CASES[] = {
    {"AroundNearestRgb", "rgb", 0, 45, 6, 0},
    {"AroundBilinearGrey", "grey", 0, -70, 3, 1},
    {"OutNearestGreyAlpha", "greya", 1, 80, 9, 0},
    {"OutBilinearRgb", "rgb", 1, -35, 4, 1},
    {"PondNearestRgba", "rgba", 2, 60, 12, 0},
    {"PondBilinearRgb", "rgb", 2, 25, 5, 1},
    {"PondBicubicGrey", "grey", 2, 90, 2, 2},
    // Eleven rows of GIMP's tiles, read a band at a time while the run samples them: each mode
    // with a reach of many bands.
    {"AroundBicubicRgbTall", "rgb", 0, 100, 7, 2, 130, 700},
    {"OutBilinearGreyTall", "grey", 1, -100, 3, 1, 70, 690},
    {"PondNearestRgbTall", "rgb", 2, -100, 9, 0, 190, 650},
};

// Carries no state of its own; each test makes its own session.
class WholeImage : public ::testing::TestWithParam<FilterCase> {};

TEST_P(WholeImage, EqualsApply) {
    const FilterCase& c = GetParam();
    Session session;
    ASSERT_EQ(makeSession(std::string("whole-") + c.name, session), "");
    const std::string in = session.path("in.png");
    ASSERT_EQ(e2e::makeTestImage(in, c.kind, c.width, c.height), "");
    const BatchRun gimp = runBatch(
        session,
        {openImage(in),
         onImage(filterCall("RUN-NONINTERACTIVE", c.mode, c.amount, c.ridges, c.interpolation)),
         onImage(savePng("drawable", session.path("gimp.png")))});
    ASSERT_EQ(gimp.status, 0) << gimp.output;
    ASSERT_EQ(occurrences(gimp.output, SUCCEEDED), 3u) << gimp.output;
    ASSERT_EQ(zedovaApply(session, in, session.path("apply.png"),
                          applyValues(c.mode, c.amount, c.ridges, c.interpolation)),
              "");
    EXPECT_EQ(comparePixels(session.path("apply.png"), session.path("gimp.png")), "");
    EXPECT_NE(comparePixels(in, session.path("gimp.png")), "") << "the filter changed nothing";
}

// The case's name replaces the index, giving names such as
// Modes/WholeImage.EqualsApply/AroundNearestRgb.
INSTANTIATE_TEST_SUITE_P(Modes, WholeImage, ::testing::ValuesIn(FILTER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A selection: GIMP's selection saved as the mask, its bounds as the rectangle of `apply`.
struct SelectionCase {
    const char* name;
    int width, height;  // of the image
    // Runs as a batch command of its own, between opening the image and filtering it.
    const char* select; // Script-Fu on `image`
    // Compared with the weights that GIMP really produced, so an ellipse selected without
    // antialiasing fails the test instead of passing as a hard-edged case.
    bool softEdge;      // weights between 0 and 255 at the edge
};

const SelectionCase SELECTION_CASES[] = {
    {"Rectangle", 97, 61, "(gimp-image-select-rectangle image CHANNEL-OP-REPLACE 13 9 50 30)",
     false},
    // Antialiased: the mask's edge has weights between 0 and 255.
    {"Ellipse", 97, 61,
     "(gimp-context-set-antialias TRUE) "
     "(gimp-image-select-ellipse image CHANNEL-OP-REPLACE 10 6 71 45)",
     true},
    // Over parts of five rows and two columns of GIMP's 64 x 64 tiles, none at a tile's edge:
    // the result goes back a band of tile rows at a time.
    {"AcrossTiles", 150, 333,
     "(gimp-image-select-rectangle image CHANNEL-OP-REPLACE 21 37 101 250)", false},
};

class Selection : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(Selection, InsideEqualsApplyWithTheMaskOutsideIsUnchanged) {
    const SelectionCase& c = GetParam();
    Session session;
    ASSERT_EQ(makeSession(std::string("selection-") + c.name, session), "");
    const std::string in = session.path("in.png");
    ASSERT_EQ(e2e::makeTestImage(in, "rgb", c.width, c.height), "");
    // The selection's weights leave GIMP as it holds them in the alpha of a white layer
    // masked by the selection (a channel exported as grey would be gamma-encoded).
    const std::string selectionLayer = session.path("selection.png");
    const BatchRun gimp = runBatch(
        session,
        {openImage(in), onImage(c.select), onImage(filterCall("RUN-NONINTERACTIVE", 1, 65, 4, 1)),
         onImage(savePng("drawable", session.path("gimp.png"))),
         onImage("(let ((layer (car (gimp-layer-new image " + std::to_string(c.width) + " " +
                 std::to_string(c.height) +
                 " RGBA-IMAGE \"selection\" 100 LAYER-MODE-NORMAL)))) "
                 "(gimp-image-insert-layer image layer 0 -1) "
                 "(gimp-drawable-fill layer FILL-WHITE) "
                 "(gimp-layer-add-mask layer (car (gimp-layer-create-mask layer "
                 "ADD-MASK-SELECTION))) (gimp-layer-remove-mask layer MASK-APPLY) " +
                 savePng("layer", selectionLayer) + ")")});
    ASSERT_EQ(gimp.status, 0) << gimp.output;
    ASSERT_EQ(occurrences(gimp.output, SUCCEEDED), 5u) << gimp.output;

    const std::string mask = session.path("mask.png");
    core::Image weights;
    ASSERT_EQ(alphaAsMask(selectionLayer, mask, weights), "");
    const Box box = nonzeroBox(weights);
    ASSERT_LT(box.top, box.bottom) << "no selection in " << mask;
    size_t partial = 0;
    for (size_t i = 0; i < size_t(weights.width) * size_t(weights.height); ++i) {
        partial += weights.pixels[i] != 0 && weights.pixels[i] != 255;
    }
    EXPECT_EQ(partial > 0, c.softEdge) << partial << " weights between 0 and 255";
    ASSERT_EQ(zedovaApply(session, in, session.path("apply.png"),
                          {"--mode", "out", "--amount", "65", "--ridges", "4", "--rect",
                           rectText(box), "--mask", mask}),
              "");
    EXPECT_EQ(comparePixels(session.path("apply.png"), session.path("gimp.png")), "");
    EXPECT_EQ(
        compareOutside(in, session.path("gimp.png"), box.top, box.left, box.bottom, box.right), "");
    EXPECT_NE(comparePixels(in, session.path("gimp.png")), "") << "the filter changed nothing";
}

INSTANTIATE_TEST_SUITE_P(Kinds, Selection, ::testing::ValuesIn(SELECTION_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// An ICC v2 RGB display profile with Adobe RGB (1998)'s primaries (adapted to D50) and a plain
// gamma of 563/256: a colour space wider than sRGB. Big-endian throughout; tags 4-byte aligned.
std::vector<uint8_t> wideGamutProfile() {
    std::vector<uint8_t> icc(128, 0);
    auto put32 = [&icc](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            icc[at + size_t(i)] = uint8_t(value >> (24 - 8 * i));
        }
    };
    auto text = [](const char* four) {
        return uint32_t(uint8_t(four[0])) << 24 | uint32_t(uint8_t(four[1])) << 16 |
               uint32_t(uint8_t(four[2])) << 8 | uint32_t(uint8_t(four[3]));
    };
    auto fixed = [](double value) { return uint32_t(int32_t(value * 65536.0 + 0.5)); };
    put32(8, 0x02100000); // version 2.1
    put32(12, text("mntr"));
    put32(16, text("RGB "));
    put32(20, text("XYZ "));
    put32(36, text("acsp"));
    put32(68, fixed(0.9642)); // the PCS illuminant, D50
    put32(72, fixed(1.0));
    put32(76, fixed(0.8249));
    struct Tag {
        const char* signature;
        std::vector<uint8_t> data;
    };
    auto xyz = [&](double x, double y, double z) {
        std::vector<uint8_t> data(20, 0);
        const uint32_t words[] = {text("XYZ "), 0, fixed(x), fixed(y), fixed(z)};
        for (size_t i = 0; i < 5; ++i) {
            for (int b = 0; b < 4; ++b) {
                data[i * 4 + size_t(b)] = uint8_t(words[i] >> (24 - 8 * b));
            }
        }
        return data;
    };
    // 'curv', reserved, one entry: the gamma as u8Fixed8 (2.19921875 = 0x0233).
    const std::vector<uint8_t> gamma = {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 1, 0x02, 0x33};
    // textDescriptionType: the ASCII name with its NUL, then empty Unicode and ScriptCode parts.
    const std::string name = "wide gamut";
    std::vector<uint8_t> description = {'d', 'e', 's', 'c', 0, 0,
                                        0,   0,   0,   0,   0, uint8_t(name.size() + 1)};
    description.insert(description.end(), name.begin(), name.end());
    description.resize(description.size() + 1 + 8 + 3 + 67, 0);
    const std::vector<uint8_t> copyright = {'t', 'e', 'x', 't', 0, 0, 0, 0, 'n', 'o', 'n', 'e', 0};
    const Tag tags[] = {
        {"desc", description},
        {"cprt", copyright},
        {"wtpt", xyz(0.9642, 1.0, 0.8249)},
        {"rXYZ", xyz(0.6097, 0.3111, 0.0195)},
        {"gXYZ", xyz(0.2053, 0.6257, 0.0609)},
        {"bXYZ", xyz(0.1492, 0.0632, 0.7446)},
        {"rTRC", gamma},
        {"gTRC", gamma},
        {"bTRC", gamma},
    };
    const size_t count = std::size(tags);
    icc.resize(128 + 4 + count * 12, 0);
    put32(128, uint32_t(count));
    for (size_t i = 0; i < count; ++i) {
        icc.resize((icc.size() + 3) / 4 * 4, 0);
        put32(132 + i * 12, text(tags[i].signature));
        put32(132 + i * 12 + 4, uint32_t(icc.size()));
        put32(132 + i * 12 + 8, uint32_t(tags[i].data.size()));
        icc.insert(icc.end(), tags[i].data.begin(), tags[i].data.end());
    }
    icc.resize((icc.size() + 3) / 4 * 4, 0);
    put32(0, uint32_t(icc.size()));
    return icc;
}

// An image whose colour profile is not sRGB: the module filters the layer's own bytes, as
// `zedova apply` filters a file's; converted to sRGB and back on the way, every pixel would move
// by rounding and the colours sRGB cannot hold would be clipped, filtered or not.
TEST(ColourProfile, TheLayersOwnBytesAreFiltered) {
    struct ProfileCase {
        const char* name;
        const char* kind;   // of e2e::makeTestImage
        const char* select; // Script-Fu on `image`, or ""
    };
    const ProfileCase cases[] = {
        {"rgb", "rgb", ""},
        {"rgba", "rgba", ""},
        {"rgb-selection", "rgb",
         "(gimp-image-select-rectangle image CHANNEL-OP-REPLACE 9 7 60 40)"},
    };
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.name);
        Session session;
        ASSERT_EQ(makeSession(std::string("profile-") + c.name, session), "");
        const std::string in = session.path("in.png");
        ASSERT_EQ(e2e::makeTestImage(in, c.kind, 83, 57), "");
        const std::vector<uint8_t> icc = wideGamutProfile();
        const std::string profile = session.path("wide.icc");
        FILE* file = std::fopen(profile.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(icc.data(), 1, icc.size(), file), icc.size());
        std::fclose(file);
        // A band of pure green, which the wide space holds and sRGB does not; then the profile
        // is assigned, not converted to: the layer keeps its bytes, saved as apply's input.
        const std::string before = session.path("before.png");
        const BatchRun gimp = runBatch(
            session, {openImage(in),
                      onImage("(gimp-image-select-rectangle image CHANNEL-OP-REPLACE 0 20 83 12) "
                              "(gimp-context-set-foreground '(0 255 0)) "
                              "(gimp-drawable-edit-fill drawable FILL-FOREGROUND) "
                              "(gimp-selection-none image) " +
                              savePng("drawable", before)),
                      onImage("(gimp-image-set-color-profile-from-file image " +
                              literal("file://" + profile) + ") " + c.select),
                      onImage("(gimp-message (string-append \"profile bytes \" (number->string "
                              "(car (gimp-image-get-color-profile image)))))"),
                      onImage(filterCall("RUN-NONINTERACTIVE", 2, 55, 5, 1)),
                      onImage(savePng("drawable", session.path("gimp.png")))});
        ASSERT_EQ(gimp.status, 0) << gimp.output;
        ASSERT_EQ(occurrences(gimp.output, SUCCEEDED), 6u) << gimp.output;
        ASSERT_NE(gimp.output.find("profile bytes " + std::to_string(icc.size())),
                  std::string::npos)
            << gimp.output;
        std::vector<std::string> values = applyValues(2, 55, 5, 1);
        if (c.select[0] != 0) {
            // GIMP hands the module the selection as a mask, as the selection tests above.
            const Box box{7, 9, 47, 69};
            const std::string mask = session.path("mask.png");
            ASSERT_EQ(writeBoxMask(mask, 83, 57, box), "");
            values.insert(values.end(), {"--rect", rectText(box), "--mask", mask});
        }
        ASSERT_EQ(zedovaApply(session, before, session.path("apply.png"), values), "");
        EXPECT_EQ(comparePixels(session.path("apply.png"), session.path("gimp.png")), "");
        EXPECT_NE(comparePixels(before, session.path("gimp.png")), "")
            << "the filter changed nothing";
    }
}

// The selection is given in image coordinates while the filter works on the layer's pixels, so the
// plug-in has to subtract the layer's offset and clip to its edges.
TEST(OffsetLayer, TheSelectionMeetsTheLayerWhereItLies) {
    Session session;
    ASSERT_EQ(makeSession("offset-layer", session), "");
    const std::string background = session.path("background.png");
    const std::string layer = session.path("layer.png");
    ASSERT_EQ(e2e::makeTestImage(background, "rgb", 120, 90), "");
    ASSERT_EQ(e2e::makeTestImage(layer, "rgba", 80, 60), "");
    // The layer at (25, 13) of the image; the selection from (10, 5), 60 x 50, covers its
    // columns 0..44 and rows 0..41.
    const BatchRun gimp = runBatch(
        session, {openImage(background),
                  onImage("(let ((layer (car (gimp-file-load-layer RUN-NONINTERACTIVE image " +
                          literal(layer) +
                          ")))) (gimp-image-insert-layer image layer 0 -1) "
                          "(gimp-layer-set-offsets layer 25 13))"),
                  onImage("(gimp-image-select-rectangle image CHANNEL-OP-REPLACE 10 5 60 50)"),
                  onImage(filterCall("RUN-NONINTERACTIVE", 0, -60, 7, 1)),
                  onImage(savePng("drawable", session.path("gimp.png")))});
    ASSERT_EQ(gimp.status, 0) << gimp.output;
    ASSERT_EQ(occurrences(gimp.output, SUCCEEDED), 5u) << gimp.output;

    // Right is 10 + 60 - 25 = 45 and bottom is 5 + 50 - 13 = 42. Left would be 10 - 25 = -15 and
    // top 5 - 13 = -8, so both are clipped to 0.
    const Box inLayer{0, 0, 42, 45};
    const std::string mask = session.path("mask.png");
    // The mask has the size of the layer, 80 x 60, not of the 120 x 90 background, because apply
    // is run on the layer's own file.
    ASSERT_EQ(writeBoxMask(mask, 80, 60, inLayer), "");
    ASSERT_EQ(zedovaApply(session, layer, session.path("apply.png"),
                          {"--mode", "around", "--amount", "-60", "--ridges", "7", "--rect",
                           rectText(inLayer), "--mask", mask}),
              "");
    EXPECT_EQ(comparePixels(session.path("apply.png"), session.path("gimp.png")), "");
    // Rows from 42 and columns from 45 of the layer lie beyond the selection and must keep their
    // input values.
    EXPECT_EQ(compareOutside(layer, session.path("gimp.png"), inLayer.top, inLayer.left,
                             inLayer.bottom, inLayer.right),
              "");
}

TEST(Installed, CmakeInstallGivesAPlugInThatFindsItsModule) {
    Session session;
    // The one test that asks for this kind of installation; the others take makeSession's default.
    // The filter run that follows shows that the plug-in can load its module from there.
    ASSERT_EQ(makeSession("installed", session, Installation::cmakeInstall), "");
    const std::string in = session.path("in.png");
    ASSERT_EQ(e2e::makeTestImage(in, "rgb", 64, 48), "");
    const BatchRun gimp =
        runBatch(session, {openImage(in), onImage(filterCall("RUN-NONINTERACTIVE", 2, 30, 3, 1)),
                           onImage(savePng("drawable", session.path("gimp.png")))});
    ASSERT_EQ(gimp.status, 0) << gimp.output;
    ASSERT_EQ(occurrences(gimp.output, SUCCEEDED), 3u) << gimp.output;
    ASSERT_EQ(zedovaApply(session, in, session.path("apply.png"), applyValues(2, 30, 3, 1)), "");
    EXPECT_EQ(comparePixels(session.path("apply.png"), session.path("gimp.png")), "");
}

// Installing into a profile GIMP has not made yet: GIMP makes it (its whole first-run set-up),
// then the plug-in goes into its plug-ins, by the script and by `cmake --install` to a prefix in
// the home folder alike. GIMP then starts without complaints and filters.
enum class Installer { script, cmakeHomePrefix };

class FreshProfile : public ::testing::TestWithParam<Installer> {};

TEST_P(FreshProfile, IsMadeByGimpAndGetsThePlugIn) {
    Session session;
    session.folder = fs::path(ZEDOVA_BUILD_DIR "/tests/gimp") /
                     (GetParam() == Installer::script ? "fresh-script" : "fresh-cmake");
    const fs::path home = session.folder / "home";
    session.profile = home / ".config/GIMP/2.10";
    fs::remove_all(session.folder);
    fs::create_directories(home);
    // HOME stands for the user's; nothing names the profile, so each installer finds it as
    // GIMP does.
    const std::string environment =
        "env -u GIMP2_DIRECTORY -u XDG_CONFIG_HOME HOME='" + home.string() + "' ";
    int status = 0;
    std::string output;
    if (GetParam() == Installer::script) {
        output = live_testing::run(environment + ZEDOVA_SOURCE_DIR
                                       "/scripts/install-gimp-plugin " ZEDOVA_BUILD_DIR " 2>&1",
                                   &status);
        EXPECT_TRUE(fs::is_regular_file(session.profile / "plug-ins/zedova-gimp/zedova-gimp"));
    } else {
        const fs::path prefix = home / ".local";
        output = live_testing::run(environment + "cmake --install " ZEDOVA_BUILD_DIR " --prefix '" +
                                       prefix.string() + "' 2>&1",
                                   &status);
        const fs::path link = session.profile / "plug-ins/zedova-gimp";
        EXPECT_TRUE(fs::is_symlink(link)) << output;
        EXPECT_EQ(fs::read_symlink(link), prefix / "lib/gimp/2.0/plug-ins/zedova-gimp");
    }
    ASSERT_EQ(status, 0) << output;
    // What GIMP's first-run set-up makes, and a profile made by hand lacks.
    for (const char* entry : {"pluginrc", "tags.xml", "gradients", "brushes", "templaterc"}) {
        EXPECT_TRUE(fs::exists(session.profile / entry)) << entry << " missing\n" << output;
    }

    const std::string in = session.path("in.png");
    ASSERT_EQ(e2e::makeTestImage(in, "rgb", 64, 48), "");
    const BatchRun gimp =
        runBatch(session, {openImage(in), onImage(filterCall("RUN-NONINTERACTIVE", 2, 30, 3, 1)),
                           onImage(savePng("drawable", session.path("gimp.png")))});
    ASSERT_EQ(gimp.status, 0) << gimp.output;
    ASSERT_EQ(occurrences(gimp.output, SUCCEEDED), 3u) << gimp.output;
    EXPECT_EQ(gimp.output.find("Failed to parse tag cache"), std::string::npos) << gimp.output;
    EXPECT_EQ(gimp.output.find("does not exist"), std::string::npos) << gimp.output;
    ASSERT_EQ(zedovaApply(session, in, session.path("apply.png"), applyValues(2, 30, 3, 1)), "");
    EXPECT_EQ(comparePixels(session.path("apply.png"), session.path("gimp.png")), "");
}

INSTANTIATE_TEST_SUITE_P(Installers, FreshProfile,
                         ::testing::Values(Installer::script, Installer::cmakeHomePrefix),
                         [](const ::testing::TestParamInfo<Installer>& info) {
                             return info.param == Installer::script ? "Script" : "CmakeHomePrefix";
                         });

// The requests every host refuses (tests/support/bad_requests.tsv) that a call can make: each
// ends with its kind's status and the plug-in's message naming the argument, the image
// untouched.
TEST(BadArguments, AreRefusedWithTheirKindsStatusAndLeaveTheImage) {
    struct Call {
        std::string expected; // Script-Fu's words for the status, then the plug-in's message
        int mode, amount, ridges, interpolation;
        std::string image; // the image's size, "WxH"; "" for the common one
    };
    std::vector<Call> calls;
    for (const testing_support::BadRequest& row : testing_support::badRequestsFor("gimp")) {
        // GIMP_PDB_CALLING_ERROR for a bad value, GIMP_PDB_EXECUTION_ERROR for the rest.
        const bool calling = row.kind == "value" || row.kind == "usage";
        const std::string about = row.field == "(image)" ? "" : row.field + " ";
        Call call{std::string(calling ? "failed on invalid input arguments: "
                                      : "Procedure execution of plug-in-zedova failed: ") +
                      "plug-in-zedova: " + about + row.message,
                  2,
                  10,
                  5,
                  1,
                  ""};
        // A mode or interpolation by name is the argument's number for it.
        const std::pair<const char*, int*> arguments[] = {{"mode", &call.mode},
                                                          {"amount", &call.amount},
                                                          {"ridges", &call.ridges},
                                                          {"interpolation", &call.interpolation}};
        for (const auto& [name, value] : row.values) {
            bool known = name == "image";
            if (known) {
                call.image = value;
            }
            for (const auto& [argument, into] : arguments) {
                if (name == argument) {
                    *into = std::stoi(value);
                    known = true;
                }
            }
            ASSERT_TRUE(known) << row.name << ": no argument " << name;
        }
        calls.push_back(call);
    }
    ASSERT_FALSE(calls.empty());
    Session session;
    ASSERT_EQ(makeSession("bad-arguments", session), "");
    const std::string in = session.path("in.png");
    ASSERT_EQ(e2e::makeTestImage(in, "rgb", 50, 40), "");
    // The calls on images of their own first, each image closed after its call: the commands
    // work on GIMP's first image.
    std::vector<std::string> commands;
    for (const Call& call : calls) {
        if (call.image.empty()) {
            continue;
        }
        int width = 0, height = 0;
        ASSERT_EQ(std::sscanf(call.image.c_str(), "%dx%d", &width, &height), 2) << call.image;
        const std::string own = session.path("in-" + call.image + ".png");
        ASSERT_EQ(e2e::makeTestImage(own, "rgb", width, height), "");
        commands.push_back(openImage(own));
        commands.push_back(onImage(filterCall("RUN-NONINTERACTIVE", call.mode, call.amount,
                                              call.ridges, call.interpolation)));
        commands.push_back("(gimp-image-delete (vector-ref (cadr (gimp-image-list)) 0))");
    }
    const size_t ownImages = commands.size() / 3;
    commands.push_back(openImage(in));
    for (const Call& call : calls) {
        if (call.image.empty()) {
            commands.push_back(onImage(filterCall("RUN-NONINTERACTIVE", call.mode, call.amount,
                                                  call.ridges, call.interpolation)));
        }
    }
    commands.push_back(onImage(savePng("drawable", session.path("gimp.png"))));
    // Good values on a drawable of a kind the plug-in does not filter.
    commands.push_back(onImage("(gimp-image-convert-indexed image CONVERT-DITHER-NONE "
                               "CONVERT-PALETTE-GENERATE 16 FALSE FALSE \"\") " +
                               filterCall("RUN-NONINTERACTIVE", 1, 10, 5, 1)));
    const BatchRun gimp = runBatch(session, commands);
    ASSERT_EQ(gimp.status, 0) << gimp.output;
    // Each image opened and deleted, the common image opened and saved.
    EXPECT_EQ(occurrences(gimp.output, SUCCEEDED), 2 * ownImages + 2) << gimp.output;
    for (const Call& call : calls) {
        EXPECT_NE(gimp.output.find(call.expected), std::string::npos) << call.expected << "\n"
                                                                      << gimp.output;
    }
    EXPECT_EQ(comparePixels(in, session.path("gimp.png")), "");
    EXPECT_NE(gimp.output.find("failed on invalid input arguments: plug-in-zedova: filters RGB "
                               "and grey layers and channels, not indexed ones"),
              std::string::npos)
        << gimp.output;
}

// A 16-bit PNG read as it is: 16-bit samples in native order; empty when it cannot be read.
struct DeepImage {
    int width = 0, height = 0, planes = 0;
    // Interleaved, row after row from the top, with width * planes samples to a row.
    std::vector<uint16_t> samples;
};
// libpng's errors long-jump back into this frame, which holds no C++ object of its own.
bool decodeDeepPng(FILE* file, DeepImage* image) {
    // With no error handlers given, libpng uses its own, which jump to the point set by setjmp
    // below.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // Returns nonzero when libpng jumps back after an error. It has to be set before the reading
    // calls, which would otherwise have no valid place to return to.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    // PNG stores 16-bit samples with the high byte first; the swap makes them native uint16_t
    // values on a little-endian machine. The decoded rows belong to libpng's structures, so they
    // must be copied out before those are destroyed.
    png_read_png(png, info, PNG_TRANSFORM_SWAP_ENDIAN, nullptr);
    // A file of another depth is decoded but reported as false, so an 8-bit export cannot pass for
    // a deep one.
    const bool deep = png_get_bit_depth(png, info) == 16;
    if (deep) {
        image->width = int(png_get_image_width(png, info));
        image->height = int(png_get_image_height(png, info));
        image->planes = png_get_channels(png, info);
        png_bytepp rows = png_get_rows(png, info);
        const size_t rowSamples = size_t(image->width) * size_t(image->planes);
        // The vector belongs to the caller's DeepImage, which keeps it out of the frame that a
        // long jump would abandon.
        image->samples.resize(rowSamples * size_t(image->height));
        for (int y = 0; y < image->height; ++y) {
            std::memcpy(&image->samples[size_t(y) * rowSamples], rows[y], rowSamples * 2);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return deep;
}

// Opens and closes the file around decodeDeepPng, so the file is closed after a failed decode too.
DeepImage readDeepPng(const std::string& path) {
    DeepImage image;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        if (!decodeDeepPng(file, &image)) {
            // Drops whatever was filled in before the failure, so a caller sees zero planes and no
            // samples.
            image = DeepImage{};
        }
        std::fclose(file);
    }
    return image;
}

// A 16-bit image is filtered at its depth: GIMP's result is the host core's run on the same
// 16-bit samples. A curve first gives the samples values that 8 bits cannot hold.
TEST(SixteenBits, TheLayerIsFilteredAtItsDepth) {
    Session session;
    ASSERT_EQ(makeSession("sixteen-bits", session), "");
    const std::string in = session.path("in.png");
    ASSERT_EQ(e2e::makeTestImage(in, "rgba", 97, 61), "");
    const BatchRun gimp =
        runBatch(session, {openImage(in),
                           onImage("(gimp-image-convert-precision image PRECISION-U16-GAMMA)"),
                           onImage("(gimp-drawable-curves-spline drawable HISTOGRAM-VALUE 6 "
                                   "#(0.0 0.1 0.5 0.45 1.0 0.93))"),
                           onImage(savePng("drawable", session.path("source.png"))),
                           onImage(filterCall("RUN-NONINTERACTIVE", 0, 50, 6, 1)),
                           onImage(savePng("drawable", session.path("gimp.png")))});
    ASSERT_EQ(gimp.status, 0) << gimp.output;
    ASSERT_EQ(occurrences(gimp.output, SUCCEEDED), 6u) << gimp.output;

    DeepImage source = readDeepPng(session.path("source.png"));
    const DeepImage result = readDeepPng(session.path("gimp.png"));
    ASSERT_EQ(source.planes, 4) << "no 16-bit RGBA source";
    ASSERT_EQ(result.samples.size(), source.samples.size());
    size_t deep = 0;
    for (uint16_t sample : source.samples) {
        deep += sample % 257 != 0;
    }
    ASSERT_GT(deep, source.samples.size() / 2) << "the samples would fit in 8 bits";

    std::vector<uint16_t> dest(source.samples.size());
    core::PixelView view;
    view.width = source.width;
    view.height = source.height;
    view.planes = int16_t(source.planes);
    view.hasAlpha = true;
    view.bytesPerSample = 2;
    view.stride = size_t(source.width) * size_t(source.planes) * 2;
    view.pixels = reinterpret_cast<uint8_t*>(source.samples.data());
    core::PixelView out = view;
    out.pixels = reinterpret_cast<uint8_t*>(dest.data());
    core::LoadedModule module;
    ASSERT_EQ(
        testing_support::failureText(core::openModule(ZEDOVA_BUILD_DIR "/ZIZODAD7.so", module)),
        "");
    core::RunRequest request;
    request.stored = core::ParameterRecord{50, 6, 0};
    request.interpolation = core::OPTION_BILINEAR;
    const core::Expected<core::ValidatedRun> run = core::validate(request, view);
    ASSERT_TRUE(run.ok()) << core::describe(run.error());
    const core::Expected<core::ImageRunOutcome> outcome =
        core::filterPixels(module, view, out, *run);
    ASSERT_TRUE(outcome.ok()) << core::describe(outcome.error());
    ASSERT_EQ(outcome->filter.result, core::RESULT_OK);
    size_t differing = 0;
    for (size_t i = 0; i < dest.size(); ++i) {
        differing += dest[i] != result.samples[i];
    }
    EXPECT_EQ(differing, 0u) << "of " << dest.size() << " samples";
}

// The bytes of RGB float pixels as Script-Fu writes them ("0 0 192 63 ...").
std::string floatBytes(const std::vector<float>& samples) {
    std::string text;
    for (float sample : samples) {
        uint8_t bytes[4];
        std::memcpy(bytes, &sample, 4);
        for (uint8_t byte : bytes) {
            text += std::to_string(byte) + " ";
        }
    }
    return text;
}

// The samples of an uncompressed RGB float TIFF as GIMP writes it (its layer's own values),
// row after row; empty when it is not one.
std::vector<float> readFloatTiff(const std::string& path, uint32_t* width) {
    std::vector<float> samples;
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) {
        return samples;
    }
    uint32_t height = 0;
    uint16_t planes = 0, bits = 0, format = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &planes);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    if (planes == 3 && bits == 32 && format == SAMPLEFORMAT_IEEEFP) {
        samples.resize(size_t(*width) * height * 3);
        for (uint32_t row = 0; row < height; ++row) {
            TIFFReadScanline(tiff, samples.data() + size_t(row) * *width * 3, row, 0);
        }
    }
    TIFFClose(tiff);
    return samples;
}

// A float layer runs through the module's 16-bit samples, but the pixels the filter leaves as
// they were (inside the selection's bounds, outside its ellipse) keep their values exactly:
// beyond 0..1 and finer than 16 bits. That values beyond 0..1 were clipped where it moved
// pixels is said.
TEST(FloatLayer, KeepsTheValuesTheFilterLeavesAndSaysWhatItClipped) {
    struct Kept {
        int x, y;
        std::vector<float> rgb;
    };
    const Kept kept[] = {
        {9, 9, {1.5f, -0.25f, 2.0f}},               // beyond 0..1
        {54, 9, {0.123456789f, 0.5000001f, 1e-6f}}, // finer than 16 bits
    };
    Session session;
    ASSERT_EQ(makeSession("float-layer", session), "");
    const std::string in = session.path("in.png");
    ASSERT_EQ(e2e::makeTestImage(in, "rgb", 64, 48), "");
    // The pixels set in the command that converts the image: in GIMP 2.10's batch mode the
    // next command's active drawable may still be the layer of the old precision.
    std::string convert = "(gimp-image-convert-precision image PRECISION-FLOAT-LINEAR) "
                          "(set! drawable (car (gimp-image-get-active-drawable image)))";
    for (const Kept& pixel : kept) {
        convert += " (gimp-drawable-set-pixel drawable " + std::to_string(pixel.x) + " " +
                   std::to_string(pixel.y) + " 12 #(" + floatBytes(pixel.rgb) + "))";
    }
    const auto saveTiff = [&session](const std::string& name) {
        const std::string path = literal(session.path(name));
        return onImage("(file-tiff-save RUN-NONINTERACTIVE image drawable " + path + " " + path +
                       " 0)");
    };
    const std::vector<std::string> commands = {
        openImage(in),
        onImage(convert),
        saveTiff("before.tif"),
        onImage("(gimp-image-select-ellipse image CHANNEL-OP-REPLACE 8 8 48 32)"),
        onImage(filterCall("RUN-NONINTERACTIVE", 2, 30, 3, 1)),
        saveTiff("after.tif")};
    const BatchRun gimp = runBatch(session, commands);
    ASSERT_EQ(gimp.status, 0) << gimp.output;
    ASSERT_EQ(occurrences(gimp.output, SUCCEEDED), commands.size()) << gimp.output;

    uint32_t width = 0;
    const std::vector<float> before = readFloatTiff(session.path("before.tif"), &width);
    const std::vector<float> after = readFloatTiff(session.path("after.tif"), &width);
    ASSERT_EQ(before.size(), size_t(64 * 48 * 3)) << "no float TIFF of the layer";
    ASSERT_EQ(after.size(), before.size());
    for (const Kept& pixel : kept) {
        const float* shown = before.data() + (size_t(pixel.y) * width + size_t(pixel.x)) * 3;
        ASSERT_EQ(std::memcmp(shown, pixel.rgb.data(), 12), 0) << "the pixel was not set";
        const float* left = after.data() + (size_t(pixel.y) * width + size_t(pixel.x)) * 3;
        EXPECT_EQ(std::memcmp(left, pixel.rgb.data(), 12), 0)
            << "at " << pixel.x << ", " << pixel.y << ": " << left[0] << " " << left[1] << " "
            << left[2];
    }
    // The filter did move pixels, and it says what became of values beyond 0..1 there.
    EXPECT_NE(std::memcmp(before.data(), after.data(), before.size() * sizeof(float)), 0);
    EXPECT_NE(gimp.output.find("which are clipped to 0..1 in the pixels the filter moved"),
              std::string::npos)
        << gimp.output;
}

// A linear float layer crosses in its own bytes and is converted on the plug-in's side, in bands
// of tile rows on several threads: the result is the core's 16-bit run of the layer's pixels in
// the run's encoding, converted back, with the layer's own values where the run left a pixel as
// it was. Wide enough for a band to be converted in pieces on more than one thread, and a last
// band of two rows. Conversions made in another process may round a last bit apart, so values
// are held to within a 16-bit step; a band out of place is far off.
TEST(FloatLayer, MovedPixelsAreTheSixteenBitRunOfTheLayer) {
    const int width = 2100, height = 130;
    Session session;
    ASSERT_EQ(makeSession("float-run", session), "");
    const std::string in = session.path("in.png");
    ASSERT_EQ(e2e::makeTestImage(in, "rgb", width, height), "");
    const auto saveTiff = [&session](const std::string& name) {
        const std::string path = literal(session.path(name));
        return onImage("(file-tiff-save RUN-NONINTERACTIVE image drawable " + path + " " + path +
                       " 0)");
    };
    const std::vector<std::string> commands = {
        openImage(in), onImage("(gimp-image-convert-precision image PRECISION-FLOAT-LINEAR)"),
        saveTiff("before.tif"), onImage(filterCall("RUN-NONINTERACTIVE", 2, 55, 5, 1)),
        saveTiff("after.tif")};
    const BatchRun gimp = runBatch(session, commands);
    ASSERT_EQ(gimp.status, 0) << gimp.output;
    ASSERT_EQ(occurrences(gimp.output, SUCCEEDED), commands.size()) << gimp.output;
    uint32_t shownWidth = 0;
    const std::vector<float> before = readFloatTiff(session.path("before.tif"), &shownWidth);
    const std::vector<float> after = readFloatTiff(session.path("after.tif"), &shownWidth);
    const size_t count = size_t(width) * size_t(height);
    ASSERT_EQ(before.size(), count * 3) << "no float TIFF of the layer";
    ASSERT_EQ(after.size(), before.size());

    setenv("BABL_INHIBIT_CACHE", "1", 1); // as the plug-in runs babl
    babl_init();
    core::Image source, dest;
    core::allocateImage(source, width, height, core::ColourKind::rgb, false, 2);
    babl_process(babl_fish(babl_format("RGB float"), babl_format("R'G'B' u16")), before.data(),
                 source.pixels.get(), long(count));
    core::LoadedModule module;
    ASSERT_EQ(
        testing_support::failureText(core::openModule(ZEDOVA_BUILD_DIR "/ZIZODAD7.so", module)),
        "");
    core::RunRequest request;
    request.stored = {55, 5, core::MODE_POND};
    request.interpolation = core::OPTION_BILINEAR;
    const core::Expected<core::ValidatedRun> run = core::validate(request, core::viewOf(source));
    ASSERT_TRUE(run) << core::describe(run.error());
    core::allocateImage(dest, width, height, core::ColourKind::rgb, false, 2);
    const core::Expected<core::ImageRunOutcome> outcome =
        core::filterPixels(module, core::viewOf(source), core::viewOf(dest), *run);
    ASSERT_TRUE(outcome) << core::describe(outcome.error());
    std::vector<float> expected(count * 3);
    babl_process(babl_fish(babl_format("R'G'B' u16"), babl_format("RGB float")), dest.pixels.get(),
                 expected.data(), long(count));
    size_t moved = 0, off = 0;
    for (size_t pixel = 0; pixel < count; ++pixel) {
        if (std::memcmp(source.pixels.get() + pixel * 6, dest.pixels.get() + pixel * 6, 6) == 0) {
            std::memcpy(&expected[pixel * 3], &before[pixel * 3], 12);
        } else {
            ++moved;
        }
        for (size_t i = pixel * 3; i < pixel * 3 + 3; ++i) {
            if (!(std::abs(after[i] - expected[i]) <= 1e-4f)) {
                if (off++ == 0) {
                    ADD_FAILURE() << "at pixel " << pixel % size_t(width) << ", "
                                  << pixel / size_t(width) << ": " << after[i] << " found, "
                                  << expected[i] << " expected";
                }
            }
        }
    }
    EXPECT_EQ(off, 0u) << "samples off";
    EXPECT_GT(moved, count / 2) << "the filter moved too few pixels to tell";
}

TEST(Interactive, WithoutADisplaySaysWhyAndLeavesTheImage) {
    Session session;
    ASSERT_EQ(makeSession("no-display", session), "");
    const std::string in = session.path("in.png");
    ASSERT_EQ(e2e::makeTestImage(in, "grey", 40, 30), "");
    // The empty DISPLAY and WAYLAND_DISPLAY leave the plug-in without a screen even when the tests
    // run on a desktop.
    const BatchRun gimp =
        runBatch(session,
                 {openImage(in), onImage(filterCall("RUN-INTERACTIVE", 0, 0, 1, 1)),
                  onImage(savePng("drawable", session.path("gimp.png")))},
                 240, {"DISPLAY=", "WAYLAND_DISPLAY="});
    ASSERT_EQ(gimp.status, 0) << gimp.output;
    // Opening and saving succeed; the filter call between them must not.
    EXPECT_EQ(occurrences(gimp.output, SUCCEEDED), 2u) << gimp.output;
    EXPECT_NE(gimp.output.find("plug-in-zedova: the parameters dialog needs a display"),
              std::string::npos)
        << gimp.output;
    EXPECT_EQ(comparePixels(in, session.path("gimp.png")), "");
}

TEST(LastValues, RepeatGivesTheFirstRunsResult) {
    Session session;
    ASSERT_EQ(makeSession("last-values", session), "");
    const std::string in = session.path("in.png");
    ASSERT_EQ(e2e::makeTestImage(in, "rgb", 73, 52), "");
    // The repeat's own arguments differ, and are not the values it uses.
    const BatchRun gimp =
        runBatch(session, {openImage(in), onImage(filterCall("RUN-NONINTERACTIVE", 1, -55, 8, 0)),
                           onImage(savePng("drawable", session.path("first.png"))),
                           "(gimp-image-delete (vector-ref (cadr (gimp-image-list)) 0))",
                           openImage(in), onImage(filterCall("RUN-WITH-LAST-VALS", 2, 99, 1, 2)),
                           onImage(savePng("drawable", session.path("repeat.png")))});
    ASSERT_EQ(gimp.status, 0) << gimp.output;
    ASSERT_EQ(occurrences(gimp.output, SUCCEEDED), 7u) << gimp.output;
    // Ties the first run to apply with the first run's values; the last comparison then ties the
    // repeat to the first run. Had the repeat used its own arguments, mode 2 and amount 99, that
    // comparison would fail.
    ASSERT_EQ(zedovaApply(session, in, session.path("apply.png"), applyValues(1, -55, 8, 0)), "");
    EXPECT_EQ(comparePixels(session.path("apply.png"), session.path("first.png")), "");
    EXPECT_EQ(comparePixels(session.path("first.png"), session.path("repeat.png")), "");
}

} // namespace
