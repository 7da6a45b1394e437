// Pictures, command runs and pixel comparisons for the GEGL tests.
#include "gegl_fixtures.h"

#include "../live/live_driver.h"
#include "tests/support/failure_text.h"

#include <filesystem>

#include <unistd.h>

namespace gegl_testing {

namespace fs = std::filesystem;

namespace {

// Makes test pictures from a seeded pattern, runs `gegl` and `zedova apply` on them through a
// shell, and compares the decoded results sample by sample. Both programs are given as lists of
// words that one runner quotes, limits in time and runs, leaving standard error in a file named
// after the output. Picture and comparison helpers answer with text, where "" means success, so a
// test can compare with "" and have the reason printed when it fails.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) {
        // A single quote cannot stand inside single quotes, so it closes the string, adds an
        // escaped quote and opens the string again: it's becomes 'it'\''s'.
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

// The words are quoted one by one, but the redirections are added outside the quotes because the
// shell has to act on them. The time limit ends a run that hangs, so it cannot block the tests.
CommandRun runCommand(const std::vector<std::string>& words, const std::string& errorFile) {
    std::string command = "timeout 240";
    for (const std::string& word : words) {
        command += " " + quoted(word);
    }
    CommandRun run;
    live_testing::run(command + " >/dev/null 2>" + quoted(errorFile), &run.status);
    run.errors = live_testing::readFile(errorFile);
    return run;
}

// The warnings are dropped. The path goes before the error because comparePixels reads two files
// and its caller must see which one failed.
std::string readPicture(const std::string& path, core::Image& image) {
    std::vector<std::string> warnings;
    const std::string error = testing_support::failureText(core::readImage(path, image, warnings));
    return error.empty() ? "" : path + ": " + error;
}

// Unsigned arithmetic wraps on overflow, so the same value gives the same hash on every run and a
// seed always makes the same picture.
uint32_t hashOf(uint32_t value) {
    value ^= value >> 16;
    value *= 0x7feb352dU;
    value ^= value >> 15;
    value *= 0x846ca68bU;
    return value ^ (value >> 16);
}

} // namespace

std::string scratchFolder(const std::string& name) {
    // One a process: two suites run at once over one build must not share scratch files.
    const fs::path folder =
        fs::path(ZEDOVA_BUILD_DIR "/tests/gegl") / (name + "-" + std::to_string(getpid()));
    // Removal takes an error code and so does not throw; creation takes none, so a folder that
    // cannot be made ends the test with an exception.
    std::error_code error;
    fs::remove_all(folder, error);
    fs::create_directories(folder);
    return folder.string();
}

std::string pluginPath() {
    return ZEDOVA_BUILD_DIR "/gegl:" GEGL_SYSTEM_PLUGINS;
}

void fillPattern(core::Image& image, uint32_t seed) {
    // The largest sample value; the ramps scale to it, and top + 1 is the modulus that wraps the
    // noisy value.
    const int32_t top = image.bytesPerSample == 2 ? 65535 : 255;
    for (int32_t y = 0; y < image.height; ++y) {
        for (int32_t x = 0; x < image.width; ++x) {
            for (int16_t plane = 0; plane < image.planes; ++plane) {
                // Gradients in different directions per plane, with noise in the low bits.
                const int64_t ramp =
                    plane % 3 == 0   ? int64_t(x) * top / image.width
                    : plane % 3 == 1 ? int64_t(y) * top / image.height
                                     : int64_t(x + 2 * y) * top / (image.width + 2 * image.height);
                const uint32_t noise = hashOf(seed ^ uint32_t(x * 7919 + y * 104729 + plane));
                // The noise adds -32 to 31. Adding top + 1 before the remainder keeps the sum from
                // going negative, and values past either end wrap: at 8 bits a ramp of 10 with -32
                // gives 234, and 250 with 31 gives 25.
                const int64_t value = (ramp + int64_t(noise % 64) - 32 + top + 1) % (top + 1);
                // Counts samples, not bytes, with the planes of a pixel side by side and no
                // padding between rows; the 16-bit branch doubles it to get the byte offset.
                const size_t at =
                    (size_t(y) * size_t(image.width) + size_t(x)) * size_t(image.planes) +
                    size_t(plane);
                if (image.bytesPerSample == 2) {
                    const uint16_t wide = uint16_t(value);
                    // Copying the two bytes stores the sample in the machine's byte order without
                    // asking for an aligned address.
                    __builtin_memcpy(image.pixels.get() + at * 2, &wide, 2);
                } else {
                    image.pixels[at] = uint8_t(value);
                }
            }
        }
    }
}

std::string makePicture(const std::string& path, core::ColourKind colour, bool alpha,
                        int16_t bytesPerSample, int32_t width, int32_t height, uint32_t seed) {
    core::Image image;
    core::allocateImage(image, width, height, colour, alpha, bytesPerSample);
    image.encoding.format = core::formatFromExtension(path);
    fillPattern(image, seed);
    return testing_support::failureText(core::writeImage(path, image));
}

CommandRun runGegl(const std::string& in, const std::string& out,
                   const std::vector<std::string>& properties,
                   const std::vector<std::string>& environment) {
    std::vector<std::string> words = {"env"};
    // An environment from the caller replaces this default altogether, so it must bring its own
    // GEGL_PATH if the run needs one. Each entry becomes one quoted word, which is why "-u" and
    // the name it removes are two entries.
    if (environment.empty()) {
        words.push_back("GEGL_PATH=" + pluginPath());
    }
    words.insert(words.end(), environment.begin(), environment.end());
    words.insert(words.end(), {"gegl", "-i", in, "-o", out, "--", "zedova:ripple"});
    words.insert(words.end(), properties.begin(), properties.end());
    return runCommand(words, out + ".gegl-errors");
}

CommandRun runApply(const std::string& in, const std::string& out,
                    const std::vector<std::string>& arguments) {
    // The parameters file is named after the output, so runs with different outputs do not share
    // stored values.
    std::vector<std::string> words = {
        ZEDOVA_BUILD_DIR "/zedova", "apply", in, out, "--quiet", "--params", out + ".parameters"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return runCommand(words, out + ".apply-errors");
}

// The text reaches the shell as it stands, so operators such as && work and the caller does any
// quoting.
CommandRun runShell(const std::string& command) {
    CommandRun run;
    run.errors = live_testing::run("timeout 240 " + command + " 2>&1", &run.status);
    return run;
}

std::string compareImages(const core::Image& a, const core::Image& b) {
    // Sizes are compared first because the loop below indexes both images with the counts of `a`.
    if (a.width != b.width || a.height != b.height || a.planes != b.planes) {
        return "the geometry differs: " + std::to_string(a.width) + " x " +
               std::to_string(a.height) + " x " + std::to_string(a.planes) + " planes, against " +
               std::to_string(b.width) + " x " + std::to_string(b.height) + " x " +
               std::to_string(b.planes);
    }
    if (b.bytesPerSample < a.bytesPerSample) {
        return "16-bit samples expected, 8-bit ones found";
    }
    const size_t samples = size_t(a.width) * size_t(a.height) * size_t(a.planes);
    // Multiplying by 257 repeats the byte in both halves of the wide sample: 18 (0x12) becomes
    // 4626 (0x1212), and 255 becomes 65535.
    const uint32_t widen = b.bytesPerSample == a.bytesPerSample ? 1 : 257;
    size_t differing = 0, first = 0;
    uint32_t expectedFirst = 0, foundFirst = 0;
    for (size_t i = 0; i < samples; ++i) {
        const uint32_t expected = (a.bytesPerSample == 2 ? a.readWide(i * 2) : a.pixels[i]) * widen;
        const uint32_t found = b.bytesPerSample == 2 ? b.readWide(i * 2) : b.pixels[i];
        // The count goes up only for samples that differ, and only the first of them finds it at 0
        // and is kept for the message.
        if (expected != found && differing++ == 0) {
            first = i;
            expectedFirst = expected;
            foundFirst = found;
        }
    }
    if (differing == 0) {
        return "";
    }
    // Turns the sample index back into a place: in a picture 10 wide with 3 planes, sample 47 is
    // pixel 15, so x 5, y 1, plane 2.
    const size_t pixel = first / size_t(a.planes);
    return std::to_string(differing) + " of " + std::to_string(samples) +
           " samples differ, the first at x " + std::to_string(pixel % size_t(a.width)) + ", y " +
           std::to_string(pixel / size_t(a.width)) + ", plane " +
           std::to_string(first % size_t(a.planes)) + ": " + std::to_string(expectedFirst) +
           " expected, " + std::to_string(foundFirst) + " found";
}

std::string comparePixels(const std::string& expected, const std::string& actual) {
    core::Image a, b;
    if (std::string error = readPicture(expected, a); !error.empty()) {
        return error;
    }
    if (std::string error = readPicture(actual, b); !error.empty()) {
        return error;
    }
    return compareImages(a, b);
}

} // namespace gegl_testing
