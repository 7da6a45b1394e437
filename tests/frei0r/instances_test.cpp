// Instances driven as MLT and GStreamer drive them: several at once from several threads, their
// values changed between frames, and frames the module cannot take passed through.
#include "frei0r_library.h"
#include "reference_frames.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <thread>

namespace frei0r_test {
namespace {

// A frame whose every byte differs from its neighbours', alpha included.
Frame patternFrame(int width, int height, int seed) {
    Frame frame(size_t(width) * size_t(height) * 4, 0);
    for (size_t i = 0; i < frame.size(); ++i) {
        frame[i] = char((i * 7 + (i / 4) * 13 + size_t(seed) * 29) % 251);
    }
    for (size_t i = 3; i < frame.size(); i += 8) {
        frame[i] = char(255); // half the pixels opaque
    }
    return frame;
}

// One instance's life in a test: its size, and the values of each of its frames.
struct Track {
    int width, height;
    std::vector<ApplyValues> values;
    std::vector<Frame> in = {}, out = {};
};

void setValues(const Frei0rLibrary& plugin, f0r_instance_t instance, const ApplyValues& v) {
    plugin.setDouble(instance, AMOUNT, (v.amount + 100) / 200.0);
    plugin.setDouble(instance, RIDGES, (v.ridges - 1) / 19.0);
    plugin.setString(instance, MODE, v.mode.c_str());
    plugin.setString(instance, INTERPOLATION, v.interpolation.c_str());
}

class Frei0rInstances : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(plugin.error, ""); }
    Frei0rLibrary plugin;
    ScratchFolder scratch;
};

TEST_F(Frei0rInstances, SeveralAtOnceFromThreadsEachGiveApplysBytesForTheirOwnValues) {
    // Four instances of different sizes, each on a thread of its own, all updating at once;
    // every value changes between frames, and each frame must have the values set before it.
    std::vector<Track> tracks = {
        {96,
         64,
         {{40, 7, "out", "bicubic"}, {-60, 3, "out", "bicubic"}, {-60, 3, "pond", "nearest"}}},
        {64,
         96,
         {{10, 5, "pond", "bilinear"},
          {100, 20, "around", "bilinear"},
          {0, 1, "around", "bilinear"}}},
        {80,
         80,
         {{-100, 12, "around", "nearest"},
          {-100, 12, "around", "bicubic"},
          {25, 12, "out", "nearest"}}},
        {50,
         30,
         {{70, 2, "pond", "bicubic"}, {-35, 19, "pond", "bicubic"}, {-35, 19, "out", "bilinear"}}},
    };
    for (size_t t = 0; t < tracks.size(); ++t) {
        for (size_t f = 0; f < tracks[t].values.size(); ++f) {
            tracks[t].in.push_back(
                patternFrame(tracks[t].width, tracks[t].height, int(t * 10 + f)));
        }
    }
    std::vector<f0r_instance_t> instances;
    for (const Track& track : tracks) {
        instances.push_back(plugin.construct(unsigned(track.width), unsigned(track.height)));
        ASSERT_NE(instances.back(), nullptr);
    }
    std::barrier together(std::ptrdiff_t(tracks.size()));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < tracks.size(); ++t) {
        threads.emplace_back([&, t] {
            Track& track = tracks[t];
            for (size_t f = 0; f < track.values.size(); ++f) {
                setValues(plugin, instances[t], track.values[f]);
                together.arrive_and_wait(); // every instance updates at the same moment
                Frame out(track.in[f].size(), 0);
                plugin.update(instances[t], double(f) / 25,
                              reinterpret_cast<const uint32_t*>(track.in[f].data()),
                              reinterpret_cast<uint32_t*>(out.data()));
                track.out.push_back(std::move(out));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (f0r_instance_t instance : instances) {
        plugin.destruct(instance);
    }
    for (size_t t = 0; t < tracks.size(); ++t) {
        const Track& track = tracks[t];
        const std::vector<Frame> expected = appliedFrames(
            scratch.path / std::to_string(t), track.in, track.width, track.height, track.values);
        for (size_t f = 0; f < expected.size(); ++f) {
            // Amount 0 moves nothing: the frame comes back as it was.
            if (track.values[f].amount == 0) {
                EXPECT_TRUE(track.out[f] == track.in[f]) << "instance " << t << " frame " << f;
            } else {
                EXPECT_NE(track.out[f], track.in[f]) << "instance " << t << " frame " << f;
            }
            EXPECT_TRUE(track.out[f] == expected[f]) << "instance " << t << " frame " << f;
        }
    }
}

TEST_F(Frei0rInstances, AFrameFilteredInPlaceGivesTheSameBytes) {
    const int width = 72, height = 40;
    f0r_instance_t instance = plugin.construct(width, height);
    ASSERT_NE(instance, nullptr);
    setValues(plugin, instance, {-45, 9, "out", "bilinear"});
    const Frame in = patternFrame(width, height, 3);
    Frame apart(in.size(), 0), inPlace = in;
    plugin.update(instance, 0, reinterpret_cast<const uint32_t*>(in.data()),
                  reinterpret_cast<uint32_t*>(apart.data()));
    plugin.update(instance, 0, reinterpret_cast<const uint32_t*>(inPlace.data()),
                  reinterpret_cast<uint32_t*>(inPlace.data()));
    plugin.destruct(instance);
    EXPECT_NE(apart, in);
    EXPECT_TRUE(inPlace == apart);
}

// Sets an environment variable for the life of the object (the tests run on one thread here).
struct ScopedVariable {
    std::string name;
    ScopedVariable(const char* name, const char* value) : name(name) { setenv(name, value, 1); }
    ~ScopedVariable() { unsetenv(name.c_str()); }
};

TEST_F(Frei0rInstances, FramesTheModuleCannotTakePassThroughWithOneMessage) {
    struct Case {
        const char* name;
        unsigned width, height;
        const char* variable; // set while the instance is made and runs; null: none
        const char* value;
        const char* said; // in the one message
    };
    const Case cases[] = {
        {"wider than 32767", 32768, 8, nullptr, nullptr,
         "32768 x 8 pixels: too large (at most 32767"},
        {"taller than 32767", 8, 32768, nullptr, nullptr,
         "8 x 32768 pixels: too large (at most 32767"},
        {"over the pixel limit", 40, 30, "ZEDOVA_PIXEL_LIMIT", "1000", "over the limit of 1000"},
        {"over the memory limit", 40, 30, "ZEDOVA_MEMORY_LIMIT", "2K", "over the memory limit"},
        {"an unreadable limit", 40, 30, "ZEDOVA_PIXEL_LIMIT", "lots", "'lots' is not a size"},
        {"no module", 40, 30, "ZEDOVA_MODULE", "/nonexistent/ZIZODAD7.so",
         "/nonexistent/ZIZODAD7.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<ScopedVariable> variable;
        if (c.variable) {
            variable.emplace(c.variable, c.value);
        }
        StderrCapture errors;
        f0r_instance_t instance = plugin.construct(c.width, c.height);
        ASSERT_NE(instance, nullptr);
        for (int frame = 0; frame < 3; ++frame) {
            const Frame in = patternFrame(int(c.width), int(c.height), frame);
            Frame out(in.size(), 0);
            plugin.update(instance, frame / 25.0, reinterpret_cast<const uint32_t*>(in.data()),
                          reinterpret_cast<uint32_t*>(out.data()));
            EXPECT_TRUE(out == in) << "frame " << frame;
        }
        plugin.destruct(instance);
        const std::string text = errors.text();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_EQ(text.rfind("zedova (frei0r): ", 0), 0u) << text;
        EXPECT_NE(text.find(c.said), std::string::npos) << text;
    }
}

// A host may exit with an instance alive and the module loaded (a script that never calls
// f0r_destruct): the process ends normally, not in the module's unloading.
TEST(Frei0rExit, AHostExitingWithAnInstanceAliveEndsNormally) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Frei0rLibrary plugin;
            if (!plugin.error.empty()) {
                std::exit(2);
            }
            const Frame in = patternFrame(32, 24, 1);
            Frame out(in.size(), 0);
            f0r_instance_t instance = plugin.construct(32, 24);
            plugin.update(instance, 0, reinterpret_cast<const uint32_t*>(in.data()),
                          reinterpret_cast<uint32_t*>(out.data()));
            std::exit(out != in ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace frei0r_test
