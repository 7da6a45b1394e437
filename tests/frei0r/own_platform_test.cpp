// The filter's own platform: made and installed with the module at the first frame, the module
// loaded on it (not on the process's), kept while an instance lives and gone after the last,
// the process's own installed again.
#include "frei0r_library.h"

#include "win16/platform.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace frei0r_test {
namespace {

constexpr int WIDTH = 32, HEIGHT = 24;

// A frame of one grey with a lighter band, opaque: the ripples move the band.
std::string bandedFrame() {
    std::string frame(size_t(WIDTH) * HEIGHT * 4, char(0x40));
    for (int y = 0; y < HEIGHT; ++y) {
        for (int x = WIDTH / 3; x < WIDTH / 2; ++x) {
            for (int c = 0; c < 3; ++c) {
                frame[(size_t(y) * WIDTH + size_t(x)) * 4 + size_t(c)] = char(0xC0);
            }
        }
    }
    for (size_t i = 3; i < frame.size(); i += 4) {
        frame[i] = char(0xFF);
    }
    return frame;
}

std::string filtered(const Frei0rLibrary& plugin, f0r_instance_t instance, const std::string& in) {
    std::string out(in.size(), '\0');
    plugin.update(instance, 0, reinterpret_cast<const uint32_t*>(in.data()),
                  reinterpret_cast<uint32_t*>(out.data()));
    return out;
}

TEST(Frei0rPlatform, IsTheFiltersOwnFromTheFirstFrameToTheLastInstance) {
    Frei0rLibrary plugin;
    ASSERT_EQ(plugin.error, "");
    win16::Platform& processOwn = win16::platform();
    const std::string in = bandedFrame();

    f0r_instance_t first = plugin.construct(WIDTH, HEIGHT);
    f0r_instance_t second = plugin.construct(WIDTH, HEIGHT);
    const std::string out = filtered(plugin, first, in);
    EXPECT_NE(out, in) << "the frame went through unfiltered";
    win16::Platform* const filters = &win16::platform();
    EXPECT_NE(filters, &processOwn);
    // The module is loaded on the filter's platform: the process's own has nothing to keep,
    // and no other platform may take the filter's place while the module is loaded there.
    EXPECT_EQ(processOwn.reset(), "");
    win16::Platform other;
    EXPECT_NE(win16::installPlatform(&other), "");
    EXPECT_EQ(&win16::platform(), filters);

    plugin.destruct(first);
    EXPECT_EQ(&win16::platform(), filters) << "gone while an instance remained";
    EXPECT_EQ(filtered(plugin, second, in), out);
    plugin.destruct(second);
    EXPECT_EQ(&win16::platform(), &processOwn);
    // And the filter's next first frame makes a platform again, with the same result.
    f0r_instance_t again = plugin.construct(WIDTH, HEIGHT);
    EXPECT_EQ(filtered(plugin, again, in), out);
    EXPECT_NE(&win16::platform(), &processOwn);
    plugin.destruct(again);
    EXPECT_EQ(&win16::platform(), &processOwn);
}

} // namespace
} // namespace frei0r_test
