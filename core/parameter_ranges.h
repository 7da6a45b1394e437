// The run's values, their ranges, names and defaults: the one list every host reads (the
// command line's options and help, the GIMP procedure's arguments, the Python signature).
#pragma once

#include "core/expected.h"
#include "core/host_records.h"
#include "core/image_limits.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace core {

// A whole number from `low` to `high`; `fallback` when a run is not given one.
struct IntegerRange {
    const char* field;
    int64_t low;
    int64_t high;
    int64_t fallback;
};

// The module's own defaults (what a run without a kept record gets): Amount 10, Ridges 5, Pond.
constexpr IntegerRange AMOUNT_RANGE{"amount", -100, 100, 10};
constexpr IntegerRange RIDGES_RANGE{"ridges", 1, 20, 5};
constexpr IntegerRange MODE_RANGE{"mode", MODE_AROUND, MODE_POND, MODE_POND};
// Threads that read and sample; 0 (the fallback) is $ZEDOVA_THREADS, else every core.
constexpr IntegerRange THREADS_RANGE{"threads", 1, 1024, 0};
// A map's selection, as the module's 16-bit rectangles take it.
constexpr IntegerRange MAP_WIDTH_RANGE{"width", 1, MODULE_LARGEST_SIDE, 0};
constexpr IntegerRange MAP_HEIGHT_RANGE{"height", 1, MODULE_LARGEST_SIDE, 0};
// Each side of a selection rectangle.
constexpr IntegerRange RECT_SIDE_RANGE{"rect", 0, MODULE_LARGEST_SIDE, 0};

struct NamedValue {
    const char* name;
    int32_t value;
};

constexpr NamedValue MODE_NAMES[] = {
    {"around", MODE_AROUND}, {"out", MODE_OUT}, {"pond", MODE_POND}};
constexpr NamedValue INTERPOLATION_NAMES[] = {
    {"nearest", OPTION_NEAREST}, {"bilinear", OPTION_BILINEAR}, {"bicubic", OPTION_BICUBIC}};
constexpr int32_t DEFAULT_INTERPOLATION = OPTION_BILINEAR;

// `value` when it lies in `range`, else a value error on `range.field`:
// "must be a whole number from -100 to 100, got 200".
Expected<int64_t> checkedNumber(const IntegerRange& range, int64_t value);
// The same for a value given as text ("200", "2.5", "7x").
Expected<int64_t> parsedNumber(const IntegerRange& range, std::string_view text);

// The value of `name` among `names`, else a value error on `field`:
// "must be one of around, out, pond, got 'swirl'".
Expected<int32_t> namedValue(std::span<const NamedValue> names, const char* field,
                             std::string_view name);
// The name of `value` among `names`; "" when it has none.
const char* nameOf(std::span<const NamedValue> names, int32_t value);
// "around, out, pond".
std::string namesText(std::span<const NamedValue> names);

// The messages of the two checks above, for a host checking values of its own the same way.
std::string wholeNumberText(int64_t low, int64_t high, std::string_view got);
std::string oneOfText(const std::string& names, std::string_view got);

} // namespace core
