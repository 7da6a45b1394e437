// Fuzz target: any bytes as a PNG file through readPng.
#include "core/image.h"
#include "tests/fuzz/decoded_image.h"
#include "tests/fuzz/input_file.h"
#include "tests/support/failure_text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Gives the input a path, decodes it with core::readPng under fuzzLimits(), and calls checkDecoded
// with the error text and the image whether or not the file could be read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    core::Image image;
    std::vector<std::string> warnings;
    const std::string error = testing_support::failureText(core::readPng(
        zedova::fuzz::inputAsFile(data, size), image, warnings, zedova::fuzz::fuzzLimits()));
    zedova::fuzz::checkDecoded(error, image);
    return 0;
}
