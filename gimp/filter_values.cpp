// Checking the run's values, and keeping the last ones with GIMP.
#include "gimp/filter_values.h"

#include <libgimp/gimp.h>

namespace zedova_gimp {

namespace {

// Holds a run's values to fixed bounds and converts them between the plug-in's, the module's and
// GIMP's forms. One table drives the check, so script arguments and values loaded from GIMP obey
// the same limits. loadLastValues passes on a record only after that check, and the conversions to
// the module's 16-bit record rely on it having been made.
struct Range {
    const char* name;
    int32_t FilterValues::*field;
    int32_t low;
    int32_t high;
};

constexpr Range RANGES[] = {
    {"mode", &FilterValues::mode, 0, 2},
    {"amount", &FilterValues::amount, -100, 100},
    {"ridges", &FilterValues::ridges, 1, 20},
    {"interpolation", &FilterValues::interpolation, INTERPOLATION_NEAREST, INTERPOLATION_BICUBIC},
};

} // namespace

std::string checkValues(const FilterValues& values) {
    for (const Range& range : RANGES) {
        // Both bounds are allowed, and the first failure in table order is the one reported:
        // amount 101 gives "amount 101 lies outside -100..100".
        const int32_t value = values.*range.field;
        if (value < range.low || value > range.high) {
            return std::string(range.name) + " " + std::to_string(value) + " lies outside " +
                   std::to_string(range.low) + ".." + std::to_string(range.high);
        }
    }
    return "";
}

canvas::ParameterRecord parameterRecordOf(const FilterValues& values) {
    return {int16_t(values.amount), int16_t(values.ridges), int16_t(values.mode)};
}

int32_t optionOf(const FilterValues& values) {
    switch (values.interpolation) {
    case INTERPOLATION_NEAREST:
        return canvas::OPTION_NEAREST;
    case INTERPOLATION_BICUBIC:
        return canvas::OPTION_BICUBIC;
    default:
        return canvas::OPTION_BILINEAR;
    }
}

FilterValues withRecord(FilterValues values, const canvas::ParameterRecord& record) {
    values.amount = record.amount;
    values.ridges = record.ridges;
    values.mode = record.mode;
    return values;
}

bool loadLastValues(FilterValues& values) {
    // gimp_get_data copies as many bytes as were stored, so the size must match before `kept` may
    // receive them.
    if (gimp_get_data_size(FILTER_PROCEDURE) != sizeof(FilterValues)) {
        return false;
    }
    // Loaded into a local first, so on failure the caller's values stay as they were.
    FilterValues kept;
    if (!gimp_get_data(FILTER_PROCEDURE, &kept) || !checkValues(kept).empty()) {
        return false;
    }
    values = kept;
    return true;
}

void saveLastValues(const FilterValues& values) {
    gimp_set_data(FILTER_PROCEDURE, &values, sizeof values);
}

} // namespace zedova_gimp
