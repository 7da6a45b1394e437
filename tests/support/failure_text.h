// A result of the core as a test compares it: "" when it succeeded, else the error's sentence,
// so that a failed check shows why.
#pragma once

#include "core/expected.h"

#include <string>

namespace testing_support {

template <typename T>
std::string failureText(const core::Expected<T>& result) {
    return result ? std::string() : core::describe(result.error());
}

} // namespace testing_support
