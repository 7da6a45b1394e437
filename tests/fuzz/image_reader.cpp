// Fuzz target: any bytes through readImage, which picks the codec by the file's signature; then
// again under a budget for text and metadata of 1 KB, which may refuse the file (naming its
// limit) but never changes what is read.
#include "core/image.h"
#include "tests/fuzz/decoded_image.h"
#include "tests/fuzz/input_file.h"
#include "tests/support/failure_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = zedova::fuzz::inputAsFile(data, size);
    core::Image image;
    std::vector<std::string> warnings;
    const std::string error = testing_support::failureText(
        core::readImage(path, image, warnings, zedova::fuzz::fuzzLimits()));
    zedova::fuzz::checkDecoded(error, image);

    core::ImageLimits tight = zedova::fuzz::fuzzLimits();
    tight.metadata = 1024;
    core::Image budgeted;
    std::vector<std::string> budgetedWarnings;
    const std::string budgetedError =
        testing_support::failureText(core::readImage(path, budgeted, budgetedWarnings, tight));
    zedova::fuzz::checkDecoded(budgetedError, budgeted);
    if (budgetedError.empty()) {
        // Within the lower budget, so within the higher: the same pixels.
        if (!error.empty() || budgeted.width != image.width || budgeted.height != image.height ||
            budgeted.planes != image.planes || budgeted.bytesPerSample != image.bytesPerSample ||
            std::memcmp(budgeted.pixels.get(), image.pixels.get(), image.byteCount()) != 0)
            std::abort();
    } else if (error.empty() && budgetedError.find("ZEDOVA_METADATA_LIMIT") == std::string::npos &&
               budgetedError.find("ZEDOVA_MEMORY_LIMIT") == std::string::npos) {
        std::abort(); // refused for another reason than the budget it was given
    }
    return 0;
}
