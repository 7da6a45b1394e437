// The values of one plug-in-zedova run: the arguments checked, and the last values kept in
// GIMP's keeping for "Repeat" and "Re-show".
#pragma once

#include "core/host_records.h"

#include <cstdint>
#include <string>

namespace zedova_gimp {

constexpr const char* FILTER_PROCEDURE = "plug-in-zedova";
constexpr const char* ABOUT_PROCEDURE = "plug-in-zedova-about";

// The interpolation argument: 0 nearest, 1 bilinear, 2 bicubic.
constexpr int32_t INTERPOLATION_NEAREST = 0;
constexpr int32_t INTERPOLATION_BILINEAR = 1;
constexpr int32_t INTERPOLATION_BICUBIC = 2;

// Kept with gimp_set_data under FILTER_PROCEDURE: a plain record of four int32, so a record
// of another size (an older plug-in's) is not taken for this one.
struct FilterValues {
    int32_t mode = 2; // 0 around, 1 out, 2 pond: the module's defaults
    int32_t amount = 10;
    int32_t ridges = 5;
    int32_t interpolation = INTERPOLATION_BILINEAR;
};
static_assert(sizeof(FilterValues) == 16);

// "" when every value lies in its range, else which one does not and why.
std::string checkValues(const FilterValues& values);

// The module's parameter record and its option service's answer for the values.
canvas::ParameterRecord parameterRecordOf(const FilterValues& values);
int32_t optionOf(const FilterValues& values);
// The values with the record's three parameters (the interpolation kept).
FilterValues withRecord(FilterValues values, const canvas::ParameterRecord& record);

// The last values kept in this GIMP session; false when there are none (or they are damaged).
bool loadLastValues(FilterValues& values);
void saveLastValues(const FilterValues& values);

} // namespace zedova_gimp
