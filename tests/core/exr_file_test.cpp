// OpenEXR output read back through the library: every float kept exactly, channels in place.
#include "core/exr_file.h"

#include "temp_folder.h"
#include "tests/support/failure_text.h"

#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>

#include <gtest/gtest.h>

#include <vector>

namespace core {
namespace {

TEST(ExrFile, FloatsComeBackExactly) {
    TempFolder folder;
    const int32_t width = 5, height = 3;
    std::vector<float> rgb(size_t(width * height * 3));
    // The 45 samples run from -1 at i = 0 to about 5.29 at i = 44, all different, so a swapped
    // channel or pixel shows up.
    for (size_t i = 0; i < rgb.size(); ++i) {
        rgb[i] = float(i) / 7.0f - 1.0f; // not representable as half: a half file would differ
    }
    const std::string path = folder.file("map.exr");
    ASSERT_EQ(testing_support::failureText(writeFloatExr(path, width, height, rgb.data())), "");

    Imf::InputFile file(path.c_str());
    // Both corners of the data window are inclusive, hence the + 1: columns 0 to 4 make a width of
    // 5.
    const Imath::Box2i window = file.header().dataWindow();
    ASSERT_EQ(window.max.x - window.min.x + 1, width);
    ASSERT_EQ(window.max.y - window.min.y + 1, height);
    // The fill value lies outside the range of the samples, so any float the read leaves untouched
    // fails the final comparison.
    std::vector<float> back(rgb.size(), -99.0f);
    Imf::FrameBuffer frame;
    const char* names[3] = {"R", "G", "B"};
    for (int channel = 0; channel < 3; ++channel) {
        const Imf::Channel* stored = file.header().channels().findChannel(names[channel]);
        ASSERT_NE(stored, nullptr) << names[channel];
        EXPECT_EQ(stored->type, Imf::FLOAT) << names[channel];
        // Each slice starts at its own channel and steps 12 bytes per pixel and 60 per row, which
        // interleaves the channels again. G of pixel (2, 1) lands at byte 4 + 24 + 60 = 88, float
        // 22, the same as (1 * 5 + 2) * 3 + 1 in rgb.
        frame.insert(names[channel],
                     Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(back.data() + channel),
                                3 * sizeof(float), 3 * sizeof(float) * width));
    }
    // The frame buffer must be set before readPixels, which fills it for an inclusive range of
    // rows.
    file.setFrameBuffer(frame);
    file.readPixels(window.min.y, window.max.y);
    EXPECT_EQ(back, rgb);
}

TEST(ExrFile, AnUnwritablePathIsAnError) {
    TempFolder folder;
    const float rgb[3] = {0, 0, 0};
    EXPECT_NE(testing_support::failureText(
                  writeFloatExr(folder.file("no-such-folder/map.exr"), 1, 1, rgb)),
              "");
}

} // namespace
} // namespace core
