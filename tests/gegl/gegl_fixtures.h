// Pictures the GEGL tests make for themselves, runs of `gegl` and `zedova apply` on them, and
// comparisons of decoded pixels.
#pragma once

#include "core/image.h"

#include <string>
#include <vector>

namespace gegl_testing {

// A folder of its own under build/tests/gegl/, made afresh.
std::string scratchFolder(const std::string& name);

// GEGL's plug-in path with the build's operation first, then GEGL's own operations.
std::string pluginPath();

// An asymmetric pattern of gradients and hashed noise that uses every bit of each sample.
void fillPattern(core::Image& image, uint32_t seed);
// A `width` x `height` picture of `colour` (alpha as asked) at 1 or 2 bytes a sample, written
// as the file `path` (its extension gives the format). "" or the error.
std::string makePicture(const std::string& path, core::ColourKind colour, bool alpha,
                        int16_t bytesPerSample, int32_t width, int32_t height, uint32_t seed);

struct CommandRun {
    int status = -1;
    std::string errors; // its stderr
};
// `gegl -i in -o out -- zedova:ripple PROPERTIES...`, by default with the build's operation
// (GEGL_PATH=pluginPath()); `environment` holds `env` arguments ("NAME=VALUE", "-u NAME").
CommandRun runGegl(const std::string& in, const std::string& out,
                   const std::vector<std::string>& properties,
                   const std::vector<std::string>& environment = {});
// Runs a shell command; its status and its stdout and stderr together.
CommandRun runShell(const std::string& command);
// `zedova apply in out ARGUMENTS... --quiet` with parameters kept in a file of the folder.
CommandRun runApply(const std::string& in, const std::string& out,
                    const std::vector<std::string>& arguments);

// "" when the two files hold the same pixels, else how they differ. A 16-bit `actual` matches
// an 8-bit `expected` only where each sample is exactly the 8-bit one times 257 (what an 8-bit
// buffer written as 16-bit samples holds).
std::string comparePixels(const std::string& expected, const std::string& actual);
// The same for two images in memory.
std::string compareImages(const core::Image& expected, const core::Image& actual);

} // namespace gegl_testing
