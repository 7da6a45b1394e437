// Fuzz target: a kept-parameters file of any content; only an in-range record may load.
#include "core/parameter_store.h"
#include "tests/fuzz/input_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const core::Expected<std::optional<core::ParameterRecord>> stored =
        core::loadParameters(zedova::fuzz::inputAsFile(data, size));
    if (!stored) {
        if (stored.error().message.empty())
            std::abort(); // a damaged file is reported with its reason
    } else if (!stored->has_value()) {
        std::abort(); // the file is there
    } else if (size != 6 || !core::parametersInRange(**stored)) {
        std::abort();
    }
    return 0;
}
