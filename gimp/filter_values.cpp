// Checking the run's values, and keeping the last ones with GIMP.
#include "gimp/filter_values.h"

#include <libgimp/gimp.h>

#include <iterator>

namespace zedova_gimp {

namespace {

// Carries a run's values between three shapes: the FilterValues of GIMP's arguments and session
// data, the core's RunRequest and the module's ParameterRecord. requestOf turns the interpolation
// index into the core's option value, and inRange builds on it before testing the other three
// numbers. loadLastValues puts what GIMP kept through inRange before the caller sees it. The
// argument texts read the same ranges and names as the checks, so the two stay in step.
std::string rangeText(const core::IntegerRange& range) {
    return std::to_string(range.low) + ".." + std::to_string(range.high);
}

// "{ around (0), out (1), pond (2) }" with each name's argument value.
template <typename ValueOf>
std::string choicesText(std::span<const core::NamedValue> names, ValueOf valueOf) {
    std::string text = "{ ";
    for (const core::NamedValue& entry : names) {
        // The opening "{ " is two characters long, so a size above 2 means an entry is already
        // there and needs a comma.
        text += std::string(text.size() > 2 ? ", " : "") + entry.name + " (" +
                std::to_string(valueOf(entry)) + ")";
    }
    return text + " }";
}

} // namespace

bool inRange(const FilterValues& values) {
    return requestOf(values).ok() && core::checkedNumber(core::MODE_RANGE, values.mode).ok() &&
           core::checkedNumber(core::AMOUNT_RANGE, values.amount).ok() &&
           core::checkedNumber(core::RIDGES_RANGE, values.ridges).ok();
}

int32_t interpolationArgument(int32_t option) {
    for (size_t i = 0; i < std::size(core::INTERPOLATION_NAMES); ++i) {
        if (core::INTERPOLATION_NAMES[i].value == option) {
            return int32_t(i);
        }
    }
    // No index matches -1, so requestOf refuses it like any other bad argument.
    return -1;
}

core::Expected<core::RunRequest> requestOf(const FilterValues& values) {
    constexpr int32_t last = int32_t(std::size(core::INTERPOLATION_NAMES)) - 1;
    // Guards the array subscript below: with three names last is 2, so -1 and 3 both give the
    // error.
    if (values.interpolation < 0 || values.interpolation > last) {
        return core::makeError(core::ErrorKind::value,
                               core::wholeNumberText(0, last, std::to_string(values.interpolation)),
                               "interpolation");
    }
    core::RunRequest request;
    request.mode = values.mode;
    request.amount = values.amount;
    request.ridges = values.ridges;
    request.interpolation = core::INTERPOLATION_NAMES[values.interpolation].value;
    return request;
}

std::string modeArgumentText() {
    return "Ripple mode " +
           choicesText(core::MODE_NAMES, [](const core::NamedValue& e) { return e.value; });
}

std::string amountArgumentText() {
    return "Strength and sign of the effect (" + rangeText(core::AMOUNT_RANGE) + ")";
}

std::string ridgesArgumentText() {
    return "Ripples between the centre and the edge (" + rangeText(core::RIDGES_RANGE) + ")";
}

std::string interpolationArgumentText() {
    return "Sampling " +
           choicesText(core::INTERPOLATION_NAMES,
                       [](const core::NamedValue& e) { return interpolationArgument(e.value); }) +
           "; optional, " + core::nameOf(core::INTERPOLATION_NAMES, core::DEFAULT_INTERPOLATION) +
           " when left off";
}

core::ParameterRecord parameterRecordOf(const FilterValues& values) {
    // The casts keep only 16 bits (70000 would become 4464), so the values must have passed
    // inRange first.
    return {int16_t(values.amount), int16_t(values.ridges), int16_t(values.mode)};
}

FilterValues withRecord(FilterValues values, const core::ParameterRecord& record) {
    values.amount = record.amount;
    values.ridges = record.ridges;
    values.mode = record.mode;
    return values;
}

bool loadLastValues(FilterValues& values) {
    // gimp_get_data copies the whole kept record into the buffer, so a longer one would overrun
    // kept.
    if (gimp_get_data_size(FILTER_PROCEDURE) != sizeof(FilterValues)) {
        return false;
    }
    // Read into a local so that a refused record leaves the caller's values, such as the defaults
    // in runFilter, untouched.
    FilterValues kept;
    if (!gimp_get_data(FILTER_PROCEDURE, &kept) || !inRange(kept)) {
        return false;
    }
    values = kept;
    return true;
}

void saveLastValues(const FilterValues& values) {
    gimp_set_data(FILTER_PROCEDURE, &values, sizeof values);
}

} // namespace zedova_gimp
