// Fuzz target: a mask file read for an image of a given size, as apply and map read --mask.
//
// Input: the expected width and height (one byte each, 1..256), then the file's bytes.
#include "cli/command_line.h"
#include "cli/run_inputs.h"
#include "tests/fuzz/input_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const int32_t width = int32_t(data[0]) + 1;
    const int32_t height = int32_t(data[1]) + 1;
    core::CommandLine line;
    line.maskFile = zedova::fuzz::inputAsFile(data + 2, size - 2);
    core::PixelBuffer mask;
    const std::string error = core::readMaskFile(line, width, height, "image", mask);
    if (error.empty()) {
        if (!mask)
            std::abort();
        volatile uint8_t sum = 0; // every byte of the mask is there
        for (size_t i = 0; i < size_t(width) * size_t(height); ++i)
            sum = uint8_t(sum + mask[i]);
    } else if (error.rfind(line.maskFile + ": ", 0) != 0) {
        std::abort(); // a mask's error names the file
    }
    return 0;
}
