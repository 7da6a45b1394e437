// Fuzz target: a kept-parameters file of any content; only an in-range record may load.
#include "core/parameter_store.h"
#include "tests/fuzz/input_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const core::StoredParameters stored =
        core::loadParameters(zedova::fuzz::inputAsFile(data, size));
    switch (stored.state) {
    case core::StoredState::loaded:
        if (size != 6 || !core::parametersInRange(stored.record))
            std::abort();
        break;
    case core::StoredState::unreadable:
    case core::StoredState::damaged:
        if (stored.problem.empty())
            std::abort(); // a damaged file is reported with its reason
        break;
    case core::StoredState::missing:
        std::abort(); // the file is there
    }
    return 0;
}
