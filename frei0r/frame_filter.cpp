// One instance of the filter and its run of the module over each frame.
#include "frei0r/frame_filter.h"

#include "frei0r/shared_module.h"

#include "core/image_filter.h"
#include "core/image_limits.h"
#include "core/kept_map_run.h"
#include "core/parameter_ranges.h"
#include "core/run_request.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <span>

namespace zedova_frei0r {

namespace {

std::string sizeText(int64_t width, int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// "" when the module takes frames of this size under the process's limits, else why not.
std::string refusalFor(uint32_t width, uint32_t height) {
    core::Expected<core::ImageLimits> process = core::processImageLimits();
    if (!process) {
        return process.error().message;
    }
    core::ImageLimits limits = *process;
    limits.side = core::MODULE_LARGEST_SIDE;
    limits.imageBytes = core::PLATFORM_LARGEST_BUFFER;
    limits.userText = "too large (at most 32767 pixels a side and 2 GB)";
    core::Expected<void> fits = core::checkImageSize(limits, width, height, 4);
    return fits ? "" : fits.error().message;
}

// True when the bytes at `bytes` are `name` and its ending zero, read a byte at a time and none
// past the first that differs.
bool spells(const void* bytes, const char* name) {
    const auto* at = static_cast<const unsigned char*>(bytes);
    for (size_t k = 0;; ++k) {
        if (at[k] != static_cast<unsigned char>(name[k])) {
            return false;
        }
        if (name[k] == '\0') {
            return true;
        }
    }
}

// GStreamer hands a string property set while its element holds an instance (as it plays) as
// the characters themselves, where frei0r passes a pointer to them. A value whose bytes spell one
// of the parameter's names is that name; reading it so never runs past frei0r's pointer either:
// its two high bytes are zero (a user-space address on x86-64 and AArch64), no name has a zero
// before its end, so the comparison stops within the pointer's eight bytes. A pointer whose
// low bytes happen to spell a name (four for "out") would be taken for it; an unknown name handed
// over as characters cannot be told from a pointer. nullptr: no name is spelt.
const char* namePointedAt(std::span<const core::NamedValue> names, const void* value) {
    for (const core::NamedValue& name : names) {
        if (spells(value, name.name)) {
            return name.name;
        }
    }
    return nullptr;
}

} // namespace

FrameFilter::FrameFilter(uint32_t width, uint32_t height)
    : bytes(size_t(width) * size_t(height) * 4), refusal(refusalFor(width, height)) {
    if (refusal.empty()) {
        this->width = int32_t(width);
        this->height = int32_t(height);
    } else {
        refusal = "a frame of " + sizeText(width, height) + " pixels: " + refusal;
    }
    instanceMade();
}

FrameFilter::~FrameFilter() {
    instanceGone();
}

void FrameFilter::setValue(int index, const void* value) {
    if (!value) {
        return; // no value to take
    }
    switch (index) {
    case PARAM_AMOUNT:
        setDouble(values.amount, *static_cast<const double*>(value));
        return;
    case PARAM_RIDGES:
        setDouble(values.ridges, *static_cast<const double*>(value));
        return;
    case PARAM_MODE:
    case PARAM_INTERPOLATION: {
        const bool mode = index == PARAM_MODE;
        const char* text = namePointedAt(mode ? std::span<const core::NamedValue>(core::MODE_NAMES)
                                              : core::INTERPOLATION_NAMES,
                                         value);
        if (!text) {
            text = *static_cast<const char* const*>(value);
        }
        const std::string given = text ? text : "";
        if (mode ? modeNamed(given) >= 0 : optionNamed(given) != 0) {
            (mode ? values.mode : values.interpolation) = given;
            return;
        }
        reportOnce(mode ? modeReported : interpolationReported,
                   "the " + std::string(parameterInfo(index).name) + " '" + given + "' is not " +
                       parameterInfo(index).explanation + "; " +
                       (mode ? values.mode : values.interpolation) + " is kept");
        return;
    }
    default:
        return;
    }
}

void FrameFilter::getValue(int index, void* value) const {
    switch (index) {
    case PARAM_AMOUNT:
        *static_cast<double*>(value) = values.amount;
        return;
    case PARAM_RIDGES:
        *static_cast<double*>(value) = values.ridges;
        return;
    case PARAM_MODE:
        *static_cast<const char**>(value) = values.mode.c_str();
        return;
    case PARAM_INTERPOLATION:
        *static_cast<const char**>(value) = values.interpolation.c_str();
        return;
    default:
        return;
    }
}

void FrameFilter::update(const uint32_t* in, uint32_t* out) {
    if (!refusal.empty()) {
        reportOnce(frameReported, refusal + "; frames pass through unchanged");
        passThrough(in, out);
        return;
    }
    const uint8_t* source = reinterpret_cast<const uint8_t*>(in);
    if (in == out) {
        inPlaceCopy.assign(source, source + bytes);
        source = inPlaceCopy.data();
    }
    core::PixelView sourceView;
    sourceView.width = width;
    sourceView.height = height;
    sourceView.planes = 4;
    sourceView.colourMode = core::COLOUR_MODE_RGB;
    sourceView.hasAlpha = true;
    sourceView.bytesPerSample = 1;
    // A run reads its source and never writes it.
    sourceView.pixels = const_cast<uint8_t*>(source);
    sourceView.stride = size_t(width) * 4;
    core::PixelView destView = sourceView;
    destView.pixels = reinterpret_cast<uint8_t*>(out);

    // As `zedova apply` runs it: no kept record (the module's defaults), the values over it.
    core::RunRequest request;
    const core::ParameterRecord record = recordOf(values);
    request.mode = record.mode;
    request.amount = record.amount;
    request.ridges = record.ridges;
    request.interpolation = optionOf(values);
    const core::Expected<core::ValidatedRun> run = core::validate(request, sourceView);

    std::string problem = run ? "" : core::describe(run.error());
    if (run) {
        // While the values and the size stay, the frame is sampled through the map the last
        // run kept, without the module and so without the lock: instances' kept frames go on
        // side by side. The module, once loaded, stays while this instance lives.
        std::optional<core::Expected<core::ImageRunOutcome>> outcome;
        if (moduleUsed) {
            outcome = keptRun.filterKept(*moduleUsed, sourceView, destView, *run);
        }
        if (!outcome) {
            const auto hold = holdPlatform();
            const core::LoadedModule* module = nullptr;
            problem = sharedModule(module);
            if (problem.empty()) {
                moduleUsed = module;
                outcome = keptRun.filter(*module, sourceView, destView, *run);
            }
        }
        if (outcome) {
            problem = !*outcome ? core::describe(outcome->error())
                                : core::resultText(moduleUsed->name, (*outcome)->filter.result);
        }
    }
    if (!problem.empty()) {
        reportOnce(frameReported, problem + "; the frame passes through unchanged");
        passThrough(reinterpret_cast<const uint32_t*>(source), out);
    }
}

void FrameFilter::passThrough(const uint32_t* in, uint32_t* out) const {
    if (in != out && bytes > 0) {
        std::memmove(out, in, bytes);
    }
}

void FrameFilter::reportOnce(bool& reported, const std::string& message) {
    if (!reported) {
        reported = true;
        std::fprintf(stderr, "zedova (frei0r): %s\n", message.c_str());
    }
}

} // namespace zedova_frei0r
