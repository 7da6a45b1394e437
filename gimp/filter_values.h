// The values of one plug-in-zedova run: the arguments checked, and the last values kept in
// GIMP's keeping for "Repeat" and "Re-show".
#pragma once

#include "core/expected.h"
#include "core/host_records.h"
#include "core/parameter_ranges.h"
#include "core/run_request.h"

#include <cstdint>
#include <string>

namespace zedova_gimp {

constexpr const char* FILTER_PROCEDURE = "plug-in-zedova";
constexpr const char* ABOUT_PROCEDURE = "plug-in-zedova-about";

// The interpolation argument: the index of its name in core::INTERPOLATION_NAMES (0 nearest,
// 1 bilinear, 2 bicubic); the mode argument is the module's own number (0 around ... 2 pond).
int32_t interpolationArgument(int32_t option);

// Kept with gimp_set_data under FILTER_PROCEDURE: a plain record of four int32, so a record
// of another size (an older plug-in's) is not taken for this one.
struct FilterValues {
    int32_t mode = int32_t(core::MODE_RANGE.fallback); // the module's defaults
    int32_t amount = int32_t(core::AMOUNT_RANGE.fallback);
    int32_t ridges = int32_t(core::RIDGES_RANGE.fallback);
    int32_t interpolation = interpolationArgument(core::DEFAULT_INTERPOLATION);
};
static_assert(sizeof(FilterValues) == 16);

// The run's request for the values: mode, amount and ridges for the core to check, the
// interpolation argument translated (a value error on "interpolation" when it is none of
// them). The selection and the mask are the caller's.
core::Expected<core::RunRequest> requestOf(const FilterValues& values);

// True when every value lies in its range (kept values from an older plug-in may not).
bool inRange(const FilterValues& values);

// The procedure's argument descriptions, their ranges and names from the core's:
// "Strength and sign of the effect (-100..100)".
std::string modeArgumentText();
std::string amountArgumentText();
std::string ridgesArgumentText();
std::string interpolationArgumentText();

// The module's parameter record for the values.
core::ParameterRecord parameterRecordOf(const FilterValues& values);
// The values with the record's three parameters (the interpolation kept).
FilterValues withRecord(FilterValues values, const core::ParameterRecord& record);

// The last values kept in this GIMP session; false when there are none (or they are damaged).
bool loadLastValues(FilterValues& values);
void saveLastValues(const FilterValues& values);

} // namespace zedova_gimp
