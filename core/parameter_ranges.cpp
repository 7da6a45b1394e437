// The checks of the run's values against their ranges and names.
#include "core/parameter_ranges.h"

#include <cerrno>
#include <cstdlib>

namespace core {

// Checks numbers and names against the ranges and tables the caller passes in. A number must lie
// within inclusive bounds, whether it arrives as an integer or as text; a name must match a table
// entry exactly. A refusal is a value error carrying the field, worded by the two text functions
// here. Nothing is kept between calls.
std::string wholeNumberText(int64_t low, int64_t high, std::string_view got) {
    return "must be a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
           ", got " + std::string(got);
}

std::string oneOfText(const std::string& names, std::string_view got) {
    return "must be one of " + names + ", got '" + std::string(got) + "'";
}

Expected<int64_t> checkedNumber(const IntegerRange& range, int64_t value) {
    // The fallback plays no part: 0 fails against THREADS_RANGE (1 to 1024) although it is that
    // range's fallback.
    if (value < range.low || value > range.high) {
        return makeError(ErrorKind::value,
                         wholeNumberText(range.low, range.high, std::to_string(value)),
                         range.field);
    }
    return value;
}

Expected<int64_t> parsedNumber(const IntegerRange& range, std::string_view text) {
    const std::string copy(text);
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // refuse a good number.
    errno = 0;
    const long long value = copy.empty() ? 0 : std::strtoll(copy.c_str(), &end, 10);
    // Empty text is tested first because `end` is still null then. For "2.5" `end` stops at the
    // point, so the text is refused.
    if (copy.empty() || errno != 0 || *end != 0 || value < range.low || value > range.high) {
        return makeError(ErrorKind::value, wholeNumberText(range.low, range.high, copy),
                         range.field);
    }
    return int64_t(value);
}

Expected<int32_t> namedValue(std::span<const NamedValue> names, const char* field,
                             std::string_view name) {
    for (const NamedValue& entry : names) {
        if (name == entry.name) {
            return entry.value;
        }
    }
    return makeError(ErrorKind::value, oneOfText(namesText(names), name), field);
}

const char* nameOf(std::span<const NamedValue> names, int32_t value) {
    for (const NamedValue& entry : names) {
        if (entry.value == value) {
            return entry.name;
        }
    }
    return "";
}

std::string namesText(std::span<const NamedValue> names) {
    std::string text;
    for (const NamedValue& entry : names) {
        text += (text.empty() ? "" : ", ") + std::string(entry.name);
    }
    return text;
}

} // namespace core
