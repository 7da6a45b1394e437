// The filter's four frei0r parameters: their names and types, the host's values as set, and the
// whole values of a run they stand for.
#pragma once

#include "core/host_records.h"

#include <cstdint>
#include <string>

namespace zedova_frei0r {

// The parameters in the order a host numbers them (ffmpeg gives them in this order).
enum Parameter : int { PARAM_AMOUNT, PARAM_RIDGES, PARAM_MODE, PARAM_INTERPOLATION, PARAM_COUNT };

struct ParameterInfo {
    const char* name;
    int type; // F0R_PARAM_DOUBLE or F0R_PARAM_STRING
    const char* explanation;
};
const ParameterInfo& parameterInfo(int index);

// What the host set, as it set it: the doubles clamped to 0..1, the strings as names the filter
// knows. The defaults are the module's own (Amount 10, 5 ridges, Pond) and bilinear sampling.
struct HostValues {
    double amount = 0.55;                   // (10 + 100) / 200
    double ridges = 4.0 / 19.0;             // (5 - 1) / 19
    std::string mode = "pond";              // around, out, pond
    std::string interpolation = "bilinear"; // nearest, bilinear, bicubic
};

// A double as frei0r gives it, clamped to 0..1; a NaN leaves `value` as it was.
void setDouble(double& value, double given);

// Amount = round(double x 200 - 100), halves away from 0: 0 -> -100, 0.5 -> 0, 1 -> 100.
int16_t amountOf(double value);
// Ridges = 1 + round(double x 19): 0 -> 1, 1 -> 20.
int16_t ridgesOf(double value);
// MODE_AROUND, _OUT or _POND for "around", "out" or "pond"; -1 for any other text.
int16_t modeNamed(const std::string& name);
// OPTION_NEAREST, _BILINEAR or _BICUBIC; 0 for any other text.
int32_t optionNamed(const std::string& name);

// The record and the option service's answer the values stand for.
core::ParameterRecord recordOf(const HostValues& values);
int32_t optionOf(const HostValues& values);

} // namespace zedova_frei0r
