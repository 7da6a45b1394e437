// The `gegl` command-line tool running zedova:ripple on files: the pixels `zedova apply` gives
// for the same file and values, and GEGL's own checks of the property values.
#include "gegl_fixtures.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

using gegl_testing::comparePixels;
using gegl_testing::makePicture;
using gegl_testing::runApply;
using gegl_testing::runGegl;

struct ModeValues {
    const char* mode;
    const char* amount;
    const char* ridges;
};

// Each mode with values of its own, a negative amount among them.
constexpr ModeValues MODES[] = {
    {"around", "40", "8"},
    {"out", "-25", "3"},
    {"pond", "70", "12"},
};

struct Picture {
    const char* extension;
    int16_t bytesPerSample;
    bool alpha;
};

constexpr Picture PICTURES[] = {
    {"png", 1, true},
    {"png", 2, false},
    {"tif", 1, false},
    {"tif", 2, true},
};

std::string pictureName(const Picture& picture) {
    return std::string(picture.extension) + (picture.bytesPerSample == 2 ? "16" : "8") +
           (picture.alpha ? "_alpha" : "");
}

void PrintTo(const Picture& picture, std::ostream* out) {
    *out << pictureName(picture);
}

void PrintTo(const ModeValues& values, std::ostream* out) {
    *out << values.mode << " amount " << values.amount << " ridges " << values.ridges;
}

class GeglCommand : public ::testing::TestWithParam<std::tuple<Picture, ModeValues, const char*>> {
};

TEST_P(GeglCommand, GivesTheBytesOfApply) {
    const auto& [picture, values, interpolation] = GetParam();
    const std::string name = pictureName(picture) + "_" + values.mode + "_" + interpolation;
    const std::string folder = gegl_testing::scratchFolder(name);
    const std::string in = folder + "/in." + picture.extension;
    // Odd, unequal sides: the ripple's centre falls between pixels and the axes differ.
    ASSERT_EQ(
        makePicture(in, core::ColourKind::rgb, picture.alpha, picture.bytesPerSample, 67, 45, 27),
        "");
    const std::string expected = folder + "/apply." + picture.extension;
    const std::string actual = folder + "/gegl." + picture.extension;

    const auto apply = runApply(in, expected,
                                {"--mode", values.mode, "--amount", values.amount, "--ridges",
                                 values.ridges, "--interpolation", interpolation});
    ASSERT_EQ(apply.status, 0) << apply.errors;
    const auto gegl = runGegl(
        in, actual,
        {std::string("mode=") + values.mode, std::string("amount=") + values.amount,
         std::string("ridges=") + values.ridges, std::string("interpolation=") + interpolation});
    ASSERT_EQ(gegl.status, 0) << gegl.errors;
    EXPECT_EQ(gegl.errors.find("zedova:ripple:"), std::string::npos) << gegl.errors;
    EXPECT_EQ(comparePixels(expected, actual), "");
    // And the filter did something: the input is not what came out.
    EXPECT_NE(comparePixels(in, actual), "");
}

INSTANTIATE_TEST_SUITE_P(FilesModesInterpolations, GeglCommand,
                         ::testing::Combine(::testing::ValuesIn(PICTURES),
                                            ::testing::ValuesIn(MODES),
                                            ::testing::Values("nearest", "bilinear")),
                         [](const auto& info) {
                             return pictureName(std::get<0>(info.param)) + "_" +
                                    std::get<1>(info.param).mode + "_" + std::get<2>(info.param);
                         });

// What the defaults, grey pictures and bicubic sampling give, against apply's.
struct OtherCase {
    const char* name;
    core::ColourKind colour;
    bool alpha;
    std::vector<std::string> properties; // of the operation
    std::vector<std::string> arguments;  // of apply, for the same run
};

TEST(GeglCommandCases, GiveTheBytesOfApply) {
    const OtherCase cases[] = {
        {"defaults", core::ColourKind::rgb, false, {}, {}},
        {"grey",
         core::ColourKind::grey,
         false,
         {"mode=out", "amount=55"},
         {"--mode", "out", "--amount", "55"}},
        {"grey_alpha",
         core::ColourKind::grey,
         true,
         {"mode=around", "ridges=20"},
         {"--mode", "around", "--ridges", "20"}},
        {"bicubic",
         core::ColourKind::rgb,
         true,
         {"interpolation=bicubic", "amount=-100"},
         {"--interpolation", "bicubic", "--amount", "-100"}},
    };
    for (const OtherCase& other : cases) {
        SCOPED_TRACE(other.name);
        const std::string folder = gegl_testing::scratchFolder(std::string("case_") + other.name);
        const std::string in = folder + "/in.png";
        ASSERT_EQ(makePicture(in, other.colour, other.alpha, 1, 52, 61, 5), "");
        const auto apply = runApply(in, folder + "/apply.png", other.arguments);
        ASSERT_EQ(apply.status, 0) << apply.errors;
        const auto gegl = runGegl(in, folder + "/gegl.png", other.properties);
        ASSERT_EQ(gegl.status, 0) << gegl.errors;
        EXPECT_EQ(comparePixels(folder + "/apply.png", folder + "/gegl.png"), "");
    }
}

// GEGL sets property values through GObject, whose range check refuses an integer outside the
// range with a warning; an unknown nick is refused by `gegl`'s own parser, which lists the
// accepted ones. Neither clamps: the property keeps the value it had (here the ridges=7 given
// before it), the run goes on with it, and `gegl` still ends with 0. A value that is no number
// at all is read as 0 by `gegl` (amount=abc is amount=0), without a word.
TEST(GeglCommandCases, RefusesValuesOutsideTheRanges) {
    struct Refused {
        const char* property;
        const char* warning;              // "": none
        std::vector<std::string> applied; // apply's arguments for the run that follows
    };
    const Refused refused[] = {
        {"amount=500", "out of range for property 'amount'", {"--ridges", "7"}},
        {"amount=-101", "out of range for property 'amount'", {"--ridges", "7"}},
        {"ridges=0", "out of range for property 'ridges'", {"--ridges", "7"}},
        {"ridges=21", "out of range for property 'ridges'", {"--ridges", "7"}},
        {"mode=sideways", "accepted values: around out pond", {"--ridges", "7"}},
        {"interpolation=cubic", "accepted values: nearest bilinear bicubic", {"--ridges", "7"}},
        {"amount=abc", "", {"--ridges", "7", "--amount", "0"}},
    };
    const std::string folder = gegl_testing::scratchFolder("refused");
    const std::string in = folder + "/in.png";
    ASSERT_EQ(makePicture(in, core::ColourKind::rgb, false, 1, 40, 30, 9), "");
    for (const Refused& value : refused) {
        SCOPED_TRACE(value.property);
        const std::string expected = folder + "/apply.png", actual = folder + "/gegl.png";
        const auto apply = runApply(in, expected, value.applied);
        ASSERT_EQ(apply.status, 0) << apply.errors;
        const auto gegl = runGegl(in, actual, {"ridges=7", value.property});
        EXPECT_EQ(gegl.status, 0) << gegl.errors;
        if (value.warning[0] != 0) {
            EXPECT_NE(gegl.errors.find(value.warning), std::string::npos) << gegl.errors;
        }
        EXPECT_EQ(comparePixels(expected, actual), "");
    }
}

// Installed as a user installs it (scripts/install-gegl-op into $XDG_DATA_HOME) and as
// `cmake --install` installs it under a prefix with the program (its links to the program's
// module and platform libraries, as the packages install them), not the build's links: GEGL
// finds it on its own path or GEGL_PATH, it finds the module and the platform libraries, and the
// run is apply's.
TEST(GeglCommandCases, RunsAsInstalled) {
    const std::string folder = gegl_testing::scratchFolder("installed");
    const std::string in = folder + "/in.tif";
    ASSERT_EQ(makePicture(in, core::ColourKind::rgb, true, 2, 48, 37, 13), "");
    const auto apply = runApply(in, folder + "/apply.tif", {"--mode", "out", "--amount", "33"});
    ASSERT_EQ(apply.status, 0) << apply.errors;

    const std::string data = folder + "/data";
    const auto script =
        gegl_testing::runShell("env XDG_DATA_HOME=" + data + " " +
                               ZEDOVA_SOURCE_DIR "/scripts/install-gegl-op " + ZEDOVA_BUILD_DIR);
    ASSERT_EQ(script.status, 0) << script.errors;
    const std::string prefix = folder + "/prefix";
    const auto install = gegl_testing::runShell(
        "cmake --install " ZEDOVA_BUILD_DIR " --component program --prefix " + prefix +
        " && cmake --install " ZEDOVA_BUILD_DIR " --component gegl --prefix " + prefix);
    ASSERT_EQ(install.status, 0) << install.errors;
    EXPECT_NE(install.errors.find("only through GEGL_PATH"), std::string::npos) << install.errors;

    struct Installed {
        const char* name;
        std::vector<std::string> environment;
    };
    const Installed installs[] = {
        {"script", {"-u", "GEGL_PATH", "XDG_DATA_HOME=" + data}},
        {"cmake",
         {"XDG_DATA_HOME=" + folder + "/none",
          "GEGL_PATH=" + prefix + "/" ZEDOVA_GEGL_PLUGIN_DIR ":" GEGL_SYSTEM_PLUGINS}},
    };
    for (const Installed& installed : installs) {
        SCOPED_TRACE(installed.name);
        const std::string out = folder + "/gegl_" + installed.name + ".tif";
        const auto gegl = runGegl(in, out, {"mode=out", "amount=33"}, installed.environment);
        ASSERT_EQ(gegl.status, 0) << gegl.errors;
        EXPECT_EQ(gegl.errors.find("zedova:ripple"), std::string::npos) << gegl.errors;
        EXPECT_EQ(comparePixels(folder + "/apply.tif", out), "");
    }
}

} // namespace
