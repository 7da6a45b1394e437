// The filter's four frei0r parameters and the whole values they stand for.
#include "frei0r/parameters.h"

#include <frei0r.h>

#include <algorithm>
#include <cmath>

namespace zedova_frei0r {

namespace {

// FrameFilter::setValue puts the explanation of a string parameter after "is not" in its message,
// so those two must stay bare lists of names.
constexpr ParameterInfo PARAMETERS[PARAM_COUNT] = {
    {"amount", F0R_PARAM_DOUBLE,
     "Amount -100..100: round(value x 200 - 100), so 0 is -100, 0.5 is 0 and 1 is 100"},
    {"ridges", F0R_PARAM_DOUBLE, "Ridges 1..20: 1 + round(value x 19)"},
    {"mode", F0R_PARAM_STRING, "around, out or pond"},
    {"interpolation", F0R_PARAM_STRING, "nearest, bilinear or bicubic"},
};

struct Named {
    const char* name;
    int32_t value;
};

constexpr Named MODES[] = {
    {"around", core::MODE_AROUND}, {"out", core::MODE_OUT}, {"pond", core::MODE_POND}};
constexpr Named OPTIONS[] = {{"nearest", core::OPTION_NEAREST},
                             {"bilinear", core::OPTION_BILINEAR},
                             {"bicubic", core::OPTION_BICUBIC}};

// The match is exact and case-sensitive; otherwise must be a value no entry holds, or callers
// cannot tell a miss.
template <size_t N>
int32_t lookUp(const Named (&table)[N], const std::string& name, int32_t otherwise) {
    for (const Named& entry : table) {
        if (name == entry.name) {
            return entry.value;
        }
    }
    return otherwise;
}

} // namespace

const ParameterInfo& parameterInfo(int index) {
    // An index outside the table yields its first or last entry instead of reading past it.
    return PARAMETERS[std::clamp(index, 0, PARAM_COUNT - 1)];
}

void setDouble(double& value, double given) {
    // std::clamp would let a NaN through to std::lround, so a NaN leaves the old value.
    if (!std::isnan(given)) {
        value = std::clamp(given, 0.0, 1.0);
    }
}

int16_t amountOf(double value) {
    // For example, 0.25 gives 50 - 100 = -50.
    return int16_t(std::lround(std::clamp(value, 0.0, 1.0) * 200.0 - 100.0));
}

int16_t ridgesOf(double value) {
    // Halves round away from zero: 0.5 gives 9.5, rounded to 10, so 11 ridges.
    return int16_t(1 + std::lround(std::clamp(value, 0.0, 1.0) * 19.0));
}

int16_t modeNamed(const std::string& name) {
    return int16_t(lookUp(MODES, name, -1));
}

int32_t optionNamed(const std::string& name) {
    // Zero means unknown here, where modeNamed uses -1.
    return lookUp(OPTIONS, name, 0);
}

core::ParameterRecord recordOf(const HostValues& values) {
    const int16_t mode = modeNamed(values.mode);
    // An unknown name becomes pond, so -1 never enters the record.
    return {amountOf(values.amount), ridgesOf(values.ridges), mode < 0 ? core::MODE_POND : mode};
}

int32_t optionOf(const HostValues& values) {
    const int32_t option = optionNamed(values.interpolation);
    return option == 0 ? core::OPTION_BILINEAR : option;
}

} // namespace zedova_frei0r
