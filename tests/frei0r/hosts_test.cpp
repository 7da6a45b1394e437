// The filter in the hosts themselves: ffmpeg's frei0r filter, melt (MLT) and GStreamer's frei0r
// elements, on a clip made here with ffmpeg's testsrc2, frame by frame against `zedova apply` on
// each frame as an RGBA PNG. All find the filter through FREI0R_PATH.
#include "reference_frames.h"

#include <gtest/gtest.h>

#include <cmath>

namespace frei0r_test {
namespace {

constexpr int WIDTH = 160, HEIGHT = 120, FRAMES = 64;

// What ffmpeg and melt run with: the build's filter (unless `more` names another FREI0R_PATH),
// and for a sanitized filter the sanitizers' runtimes.
std::vector<std::string> hostEnvironment(const std::vector<std::string>& more = {}) {
    std::vector<std::string> environment = {std::string("FREI0R_PATH=") + ZEDOVA_FREI0R_DIR};
    if (ZEDOVA_SANITIZED) {
        environment.insert(environment.end(), {std::string("LD_PRELOAD=") + ZEDOVA_HOST_PRELOAD,
                                               "ASAN_OPTIONS=detect_leaks=0"});
    }
    environment.insert(environment.end(), more.begin(), more.end());
    return environment;
}

// The clip, once for every test here: 64 frames at 25 fps of testsrc2 with an alpha plane that
// varies across each row, in lossless FFV1 (Matroska gives MLT its length), and its frames as
// both hosts decode them.
class Frei0rHosts : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        clipFolder = new ScratchFolder;
        clip = (clipFolder->path / "clip.mkv").string();
        const ProgramEnd made =
            runProgram({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
                        "testsrc2=s=160x120:r=25:d=2.56,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':"
                        "b='b(X,Y)':a='128+127*sin(X/9)'",
                        "-c:v", "ffv1", clip});
        ASSERT_EQ(made.status, 0) << made.errors;
        const std::string raw = (clipFolder->path / "clip.rgba").string();
        const ProgramEnd decoded = runProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", clip,
                                               "-f", "rawvideo", "-pix_fmt", "rgba", raw});
        ASSERT_EQ(decoded.status, 0) << decoded.errors;
        frames = splitFrames(bytesOf(raw), WIDTH, HEIGHT);
        ASSERT_EQ(frames.size(), size_t(FRAMES));
        rawClip = raw;
    }
    static void TearDownTestSuite() {
        delete clipFolder;
        clipFolder = nullptr;
    }
    void SetUp() override {
        if (ZEDOVA_SANITIZED && std::string(ZEDOVA_HOST_PRELOAD).empty()) {
            GTEST_SKIP() << "no sanitizer runtimes known to preload into the hosts";
        }
        ASSERT_EQ(frames.size(), size_t(FRAMES));
    }

    // ffmpeg with the filter graph `graph`, rawvideo RGBA out, and `environment`.
    std::vector<Frame> ffmpegFrames(const std::string& graph,
                                    const std::vector<std::string>& environment,
                                    std::string& errors) {
        const std::string out = (scratch.path / "ffmpeg.rgba").string();
        const ProgramEnd end = runProgram({"ffmpeg", "-nostdin", "-y", "-v", "error", "-i", clip,
                                           "-vf", graph, "-f", "rawvideo", "-pix_fmt", "rgba", out},
                                          hostEnvironment(environment));
        errors = end.errors;
        EXPECT_EQ(end.status, 0) << end.errors;
        return splitFrames(bytesOf(out), WIDTH, HEIGHT);
    }

    // gst-launch-1.0 with `pipeline` (its elements and their properties, one an argument) ending
    // in a filesink to the file this returns. The registry is the scratch folder's: the scan
    // of FREI0R_PATH is then this run's, whatever the user's cache holds.
    std::string gstreamerRun(std::vector<std::string> pipeline,
                             const std::vector<std::string>& environment, std::string& errors) {
        const std::string out =
            (scratch.path / ("gst" + std::to_string(runs++) + ".rgba")).string();
        pipeline.insert(pipeline.begin(), {"gst-launch-1.0", "-q"});
        pipeline.insert(pipeline.end(), {"!", "filesink", "location=" + out});
        std::vector<std::string> more = {"GST_REGISTRY=" +
                                         (scratch.path / "registry.bin").string()};
        more.insert(more.end(), environment.begin(), environment.end());
        const ProgramEnd end = runProgram(pipeline, hostEnvironment(more));
        errors = end.errors;
        EXPECT_EQ(end.status, 0) << end.errors;
        return out;
    }

    // The clip's frames as raw RGBA through GStreamer, into `filter` (an element and its
    // properties), out as raw RGBA.
    std::vector<Frame> gstreamerFrames(const std::vector<std::string>& filter,
                                       const std::vector<std::string>& environment,
                                       std::string& errors) {
        std::vector<std::string> pipeline = {"filesrc",
                                             "location=" + rawClip,
                                             "!",
                                             "rawvideoparse",
                                             "format=rgba",
                                             "width=" + std::to_string(WIDTH),
                                             "height=" + std::to_string(HEIGHT),
                                             "framerate=25/1",
                                             "!"};
        pipeline.insert(pipeline.end(), filter.begin(), filter.end());
        return splitFrames(bytesOf(gstreamerRun(pipeline, environment, errors)), WIDTH, HEIGHT);
    }

    void expectFrames(const std::vector<Frame>& made, const std::vector<ApplyValues>& values) {
        ASSERT_EQ(made.size(), size_t(FRAMES));
        const std::vector<Frame> expected = appliedFrames(
            scratch.path / ("apply" + std::to_string(runs++)), frames, WIDTH, HEIGHT, values);
        for (size_t f = 0; f < expected.size(); ++f) {
            // Amount 0 moves nothing: the frame comes back as it was.
            if (values[f].amount == 0) {
                EXPECT_TRUE(made[f] == frames[f]) << "frame " << f << " changed at Amount 0";
            } else {
                EXPECT_NE(made[f], frames[f]) << "frame " << f << " was not filtered";
            }
            EXPECT_TRUE(made[f] == expected[f]) << "frame " << f << " differs from zedova apply";
        }
    }

    static inline ScratchFolder* clipFolder = nullptr;
    static inline std::string clip, rawClip;
    static inline std::vector<Frame> frames;
    ScratchFolder scratch;
    int runs = 0;
};

// The parameters in ffmpeg's order, as the README gives them: amount|ridges|mode|interpolation.
std::string ffmpegParameters(const ApplyValues& v) {
    char text[96];
    std::snprintf(text, sizeof text, "%.4f|%.4f|%s|%s", (v.amount + 100) / 200.0,
                  (v.ridges - 1) / 19.0, v.mode.c_str(), v.interpolation.c_str());
    return text;
}

TEST_F(Frei0rHosts, FfmpegGivesApplysBytesInEachMode) {
    const ApplyValues cases[] = {
        {35, 6, "around", "bilinear"}, {-70, 4, "out", "bicubic"}, {10, 5, "pond", "nearest"}};
    for (const ApplyValues& values : cases) {
        SCOPED_TRACE(values.mode);
        std::string errors;
        const std::vector<Frame> made =
            ffmpegFrames("frei0r=zedova:" + ffmpegParameters(values), {}, errors);
        expectFrames(made, std::vector<ApplyValues>(FRAMES, values));
    }
}

TEST_F(Frei0rHosts, FfmpegsSendcmdChangesTheValuesFromTheNextFrame) {
    // New values at 1.26 s: frames 0..31 (up to 1.24 s) keep the first, 32.. have the second.
    const ApplyValues first{60, 8, "around", "bilinear"}, second{-25, 15, "out", "bilinear"};
    std::string errors;
    const std::vector<Frame> made =
        ffmpegFrames("sendcmd=c='1.26 frei0r@ripple filter_params " + ffmpegParameters(second) +
                         "',frei0r@ripple=zedova:" + ffmpegParameters(first),
                     {}, errors);
    std::vector<ApplyValues> values(FRAMES, first);
    std::fill(values.begin() + 32, values.end(), second);
    expectFrames(made, values);
}

TEST_F(Frei0rHosts, FfmpegPassesAFrameTheLimitsRefuseThroughWithOneMessage) {
    std::string errors;
    const std::vector<Frame> made =
        ffmpegFrames("frei0r=zedova", {"ZEDOVA_PIXEL_LIMIT=10000"}, errors);
    ASSERT_EQ(made.size(), size_t(FRAMES));
    for (size_t f = 0; f < made.size(); ++f) {
        EXPECT_TRUE(made[f] == frames[f]) << "frame " << f << " was changed";
    }
    EXPECT_EQ(errors, "zedova (frei0r): a frame of 160 x 120 pixels: too large: 160 x 120 "
                      "pixels, over the limit of 10000 (ZEDOVA_PIXEL_LIMIT raises it); frames "
                      "pass through unchanged\n");
}

// The element's properties, named by GStreamer from the parameters' names.
std::vector<std::string> gstreamerFilter(const ApplyValues& v) {
    return {"frei0r-filter-zedova", "amount=" + std::to_string((v.amount + 100) / 200.0),
            "ridges=" + std::to_string((v.ridges - 1) / 19.0), "mode=" + v.mode,
            "interpolation=" + v.interpolation};
}

TEST_F(Frei0rHosts, GstreamerGivesApplysBytesInEachMode) {
    const ApplyValues cases[] = {
        {-35, 3, "around", "nearest"}, {80, 12, "out", "bilinear"}, {10, 5, "pond", "bicubic"}};
    for (const ApplyValues& values : cases) {
        SCOPED_TRACE(values.mode);
        std::string errors;
        expectFrames(gstreamerFrames(gstreamerFilter(values), {}, errors),
                     std::vector<ApplyValues>(FRAMES, values));
        EXPECT_EQ(errors, "");
    }
    // No property set: the parameters' defaults, which are `zedova apply`'s.
    std::string errors;
    expectFrames(gstreamerFrames({"frei0r-filter-zedova"}, {}, errors),
                 std::vector<ApplyValues>(FRAMES, ApplyValues{}));
}

TEST_F(Frei0rHosts, GstreamersTestSourceThroughTheFilterAsTheReadmeRunsIt) {
    // videotestsrc's frames are the same each run: once as they come, once through the filter.
    const std::vector<std::string> source = {
        "videotestsrc", "num-buffers=8", "pattern=smpte", "!",
        "video/x-raw,format=RGBA,width=" + std::to_string(WIDTH) +
            ",height=" + std::to_string(HEIGHT) + ",framerate=25/1"};
    std::string errors;
    const std::vector<Frame> plain =
        splitFrames(bytesOf(gstreamerRun(source, {}, errors)), WIDTH, HEIGHT);
    ASSERT_EQ(plain.size(), 8u);
    const ApplyValues values{45, 7, "around", "bilinear"};
    std::vector<std::string> pipeline = source;
    pipeline.push_back("!");
    for (const std::string& part : gstreamerFilter(values)) {
        pipeline.push_back(part);
    }
    const std::vector<Frame> made =
        splitFrames(bytesOf(gstreamerRun(pipeline, {}, errors)), WIDTH, HEIGHT);
    const std::vector<Frame> expected = appliedFrames(scratch.path / "apply-testsrc", plain, WIDTH,
                                                      HEIGHT, std::vector<ApplyValues>(8, values));
    ASSERT_EQ(made.size(), expected.size());
    for (size_t f = 0; f < made.size(); ++f) {
        EXPECT_NE(made[f], plain[f]) << "frame " << f << " was not filtered";
        EXPECT_TRUE(made[f] == expected[f]) << "frame " << f << " differs from zedova apply";
    }
}

TEST_F(Frei0rHosts, GstreamerPassesAFrameTheLimitsRefuseThroughWithOneMessage) {
    std::string errors;
    const std::vector<Frame> made =
        gstreamerFrames({"frei0r-filter-zedova"}, {"ZEDOVA_PIXEL_LIMIT=10000"}, errors);
    ASSERT_EQ(made.size(), size_t(FRAMES));
    for (size_t f = 0; f < made.size(); ++f) {
        EXPECT_TRUE(made[f] == frames[f]) << "frame " << f << " was changed";
    }
    EXPECT_EQ(errors, "zedova (frei0r): a frame of 160 x 120 pixels: too large: 160 x 120 "
                      "pixels, over the limit of 10000 (ZEDOVA_PIXEL_LIMIT raises it); frames "
                      "pass through unchanged\n");
}

// An application that sets the properties while the pipeline plays: GStreamer then hands the
// strings over as their characters, not as frei0r's pointer to them, which the filter takes
// too. Every property changes as frame 32 reaches the element, and that frame has them.
TEST_F(Frei0rHosts, GstreamerTakesPropertiesSetWhilePlaying) {
#ifndef ZEDOVA_GST_SET_WHILE_PLAYING
    GTEST_SKIP() << "built without GStreamer's headers (libgstreamer1.0-dev)";
#else
    const ApplyValues first{35, 6, "around", "bilinear"}, second{-60, 9, "out", "bicubic"};
    std::vector<std::string> command = {ZEDOVA_GST_SET_WHILE_PLAYING, rawClip,
                                        std::to_string(WIDTH), std::to_string(HEIGHT), "32"};
    const std::string out = (scratch.path / "playing.rgba").string();
    command.push_back(out);
    for (const ApplyValues* values : {&first, &second}) {
        const std::vector<std::string> properties = gstreamerFilter(*values);
        command.insert(command.end(), properties.begin() + 1, properties.end());
        if (values == &first) {
            command.push_back("--");
        }
    }
    const ProgramEnd end = runProgram(
        command, hostEnvironment({"GST_REGISTRY=" + (scratch.path / "registry.bin").string()}));
    ASSERT_EQ(end.status, 0) << end.errors;
    EXPECT_EQ(end.errors, "");
    std::vector<ApplyValues> values(FRAMES, first);
    std::fill(values.begin() + 32, values.end(), second);
    expectFrames(splitFrames(bytesOf(out), WIDTH, HEIGHT), values);
#endif
}

TEST_F(Frei0rHosts, InstalledForAUserOrUnderAPrefixTheFilterFindsItsModule) {
    // ~/.frei0r-1/lib/, where ffmpeg looks after FREI0R_PATH (here a folder without it), and
    // lib/frei0r-1/ of an installed tree: each finds the module and the platform through its
    // own RPATH and path, not the build folder's.
    const std::filesystem::path home = scratch.path / "home", tree = scratch.path / "tree";
    const std::filesystem::path nothing = scratch.path / "nothing";
    std::filesystem::create_directories(nothing);
    const ProgramEnd user =
        runProgram({ZEDOVA_SOURCE_DIR "/scripts/install-frei0r-plugin", ZEDOVA_BUILD_DIR},
                   {"HOME=" + home.string()});
    ASSERT_EQ(user.status, 0) << user.errors;
    // The filter's component beside the program's, whose lib/zedova/ it uses.
    for (const char* component : {"program", "frei0r"}) {
        const ProgramEnd installed = runProgram({"cmake", "--install", ZEDOVA_BUILD_DIR, "--prefix",
                                                 tree.string(), "--component", component});
        ASSERT_EQ(installed.status, 0) << component << ": " << installed.errors;
    }

    const ApplyValues values{-55, 9, "around", "bicubic"};
    const std::vector<std::vector<std::string>> environments = {
        {"HOME=" + home.string(), "FREI0R_PATH=" + nothing.string()},
        {"FREI0R_PATH=" + (tree / "lib" / "frei0r-1").string()},
    };
    for (const std::vector<std::string>& environment : environments) {
        SCOPED_TRACE(environment.back());
        std::string errors;
        expectFrames(ffmpegFrames("frei0r=zedova:" + ffmpegParameters(values), environment, errors),
                     std::vector<ApplyValues>(FRAMES, values));
        EXPECT_EQ(errors, "");
    }
}

TEST_F(Frei0rHosts, MeltWithAKeyframedAmountGivesEachFrameItsWholeAmountOnOneThreadOrFour) {
    // MLT interpolates "=" keyframes linearly: at frame f between keyframes (a, x) and (b, y)
    // the double is x + (y - x) (f - a) / (b - a); the filter's Amount is round(d x 200 - 100).
    // From 0.3 to 0.7 over 48 frames the Amount climbs 5/3 a frame, then falls 8/3 a frame:
    // never half-way between two whole values, so no rounding of the interpolation can tip it.
    struct Key {
        int frame;
        double value;
    };
    const Key keys[] = {{0, 0.3}, {48, 0.7}, {63, 0.5}};
    std::vector<ApplyValues> values(FRAMES, ApplyValues{0, 7, "out", "bilinear"});
    for (int f = 0; f < FRAMES; ++f) {
        const Key& a = keys[f < 48 ? 0 : 1];
        const Key& b = keys[f < 48 ? 1 : 2];
        const double d = a.value + (b.value - a.value) * (f - a.frame) / (b.frame - a.frame);
        const double amount = d * 200 - 100;
        ASSERT_GT(std::abs(amount - std::floor(amount) - 0.5), 0.1) << "frame " << f;
        values[size_t(f)].amount = int(std::lround(amount));
    }
    ASSERT_EQ(values[0].amount, -40);
    ASSERT_EQ(values[48].amount, 40);
    ASSERT_EQ(values[63].amount, 0);

    const std::string profile = (scratch.path / "profile").string();
    {
        std::FILE* file = std::fopen(profile.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("description=160x120 25 fps\nframe_rate_num=25\nframe_rate_den=1\n"
                   "width=160\nheight=120\nprogressive=1\nsample_aspect_num=1\n"
                   "sample_aspect_den=1\ndisplay_aspect_num=4\ndisplay_aspect_den=3\n"
                   "colorspace=709\n",
                   file);
        std::fclose(file);
    }
    // MLT renders on one thread, then on four (an instance each, updated at once); negative:
    // no frame dropped.
    for (const char* threads : {"-1", "-4"}) {
        SCOPED_TRACE(std::string("real_time=") + threads);
        const std::string out = (scratch.path / "melt.rgba").string();
        const ProgramEnd end =
            runProgram({"melt", "-quiet", "-profile", profile, clip, "-filter", "frei0r.zedova",
                        "amount=0=0.3;48=0.7;63=0.5", "ridges=" + std::to_string(6 / 19.0),
                        "mode=out", "-consumer", "avformat:" + out, "f=rawvideo", "vcodec=rawvideo",
                        "pix_fmt=rgba", "an=1", std::string("real_time=") + threads},
                       hostEnvironment());
        ASSERT_EQ(end.status, 0) << end.errors;
        expectFrames(splitFrames(bytesOf(out), WIDTH, HEIGHT), values);
    }
}

} // namespace
} // namespace frei0r_test
