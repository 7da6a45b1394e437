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

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

using namespace gimp_testing;

constexpr const char* SUCCEEDED = "batch command executed successfully";
const char* const MODE_NAMES[] = {"around", "out", "pond"};
const char* const INTERPOLATION_NAMES[] = {"nearest", "bilinear", "bicubic"};

std::vector<std::string> applyValues(int mode, int amount, int ridges, int interpolation) {
    return {
        "--mode",   MODE_NAMES[mode],       "--amount",        std::to_string(amount),
        "--ridges", std::to_string(ridges), "--interpolation", INTERPOLATION_NAMES[interpolation]};
}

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
};

const FilterCase FILTER_CASES[] = {
    {"AroundNearestRgb", "rgb", 0, 45, 6, 0},      {"AroundBilinearGrey", "grey", 0, -70, 3, 1},
    {"OutNearestGreyAlpha", "greya", 1, 80, 9, 0}, {"OutBilinearRgb", "rgb", 1, -35, 4, 1},
    {"PondNearestRgba", "rgba", 2, 60, 12, 0},     {"PondBilinearRgb", "rgb", 2, 25, 5, 1},
    {"PondBicubicGrey", "grey", 2, 90, 2, 2},
};

class WholeImage : public ::testing::TestWithParam<FilterCase> {};

TEST_P(WholeImage, EqualsApply) {
    const FilterCase& c = GetParam();
    Session session;
    ASSERT_EQ(makeSession(std::string("whole-") + c.name, session), "");
    const std::string in = session.path("in.png");
    ASSERT_EQ(e2e::makeTestImage(in, c.kind, 97, 61), "");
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

INSTANTIATE_TEST_SUITE_P(Modes, WholeImage, ::testing::ValuesIn(FILTER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A selection: GIMP's selection saved as the mask, its bounds as the rectangle of `apply`.
struct SelectionCase {
    const char* name;
    int width, height;  // of the image
    const char* select; // Script-Fu on `image`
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

    const Box inLayer{0, 0, 42, 45};
    const std::string mask = session.path("mask.png");
    ASSERT_EQ(writeBoxMask(mask, 80, 60, inLayer), "");
    ASSERT_EQ(zedovaApply(session, layer, session.path("apply.png"),
                          {"--mode", "around", "--amount", "-60", "--ridges", "7", "--rect",
                           rectText(inLayer), "--mask", mask}),
              "");
    EXPECT_EQ(comparePixels(session.path("apply.png"), session.path("gimp.png")), "");
    EXPECT_EQ(compareOutside(layer, session.path("gimp.png"), inLayer.top, inLayer.left,
                             inLayer.bottom, inLayer.right),
              "");
}

TEST(Installed, CmakeInstallGivesAPlugInThatFindsItsModule) {
    Session session;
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
    std::vector<uint16_t> samples;
};
// libpng's errors long-jump back into this frame, which holds no C++ object of its own.
bool decodeDeepPng(FILE* file, DeepImage* image) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_png(png, info, PNG_TRANSFORM_SWAP_ENDIAN, nullptr);
    const bool deep = png_get_bit_depth(png, info) == 16;
    if (deep) {
        image->width = int(png_get_image_width(png, info));
        image->height = int(png_get_image_height(png, info));
        image->planes = png_get_channels(png, info);
        png_bytepp rows = png_get_rows(png, info);
        const size_t rowSamples = size_t(image->width) * size_t(image->planes);
        image->samples.resize(rowSamples * size_t(image->height));
        for (int y = 0; y < image->height; ++y) {
            std::memcpy(&image->samples[size_t(y) * rowSamples], rows[y], rowSamples * 2);
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return deep;
}

DeepImage readDeepPng(const std::string& path) {
    DeepImage image;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        if (!decodeDeepPng(file, &image)) {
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

TEST(Interactive, WithoutADisplaySaysWhyAndLeavesTheImage) {
    Session session;
    ASSERT_EQ(makeSession("no-display", session), "");
    const std::string in = session.path("in.png");
    ASSERT_EQ(e2e::makeTestImage(in, "grey", 40, 30), "");
    const BatchRun gimp =
        runBatch(session,
                 {openImage(in), onImage(filterCall("RUN-INTERACTIVE", 0, 0, 1, 1)),
                  onImage(savePng("drawable", session.path("gimp.png")))},
                 240, {"DISPLAY=", "WAYLAND_DISPLAY="});
    ASSERT_EQ(gimp.status, 0) << gimp.output;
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
    ASSERT_EQ(zedovaApply(session, in, session.path("apply.png"), applyValues(1, -55, 8, 0)), "");
    EXPECT_EQ(comparePixels(session.path("apply.png"), session.path("first.png")), "");
    EXPECT_EQ(comparePixels(session.path("first.png"), session.path("repeat.png")), "");
}

} // namespace
