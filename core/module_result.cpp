// What the module's result means for a run, and the text that says so.
#include "core/image_filter.h"

#include <string>

namespace core {

// Turns the number a module run ends with into success or an Error, and into the text for it.
// moduleResult takes its messages from resultText, so a code given its own case in one switch
// needs one in the other. A code without a case counts as a fault, with its number in the text.
Expected<void> moduleResult(const std::string& moduleName, int16_t result) {
    switch (result) {
    case RESULT_OK:
        return {};
    case RESULT_CANCELLED:
        return makeError(ErrorKind::cancelled, resultText(moduleName, result));
    case RESULT_NO_MEMORY:
        return makeError(ErrorKind::outOfMemory, resultText(moduleName, result));
    default:
        return makeError(ErrorKind::fault, resultText(moduleName, result));
    }
}

std::string resultText(const std::string& moduleName, int16_t result) {
    switch (result) {
    case RESULT_OK:
        return "";
    case RESULT_CANCELLED:
        return moduleName + " cancelled the run";
    case RESULT_NO_MEMORY:
        return moduleName + " ran out of memory";
    default:
        return moduleName + " ended with result " + std::to_string(result);
    }
}

} // namespace core
