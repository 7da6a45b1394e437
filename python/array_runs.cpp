// The module's runs on pixels the Python extension holds, one at a time in the process.
#include "array_runs.h"

#include "cli/command_line.h"
#include "cli/run_inputs.h"
#include "core/image_limits.h"
#include "core/module_loader.h"
#include "core/tile_workers.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <utility>

namespace zedova_python {

namespace {

// The platform's tables and the module's run state are one per process: every run holds this.
std::mutex platformLock;

RunError valueError(std::string message) {
    return {Failure::value, std::move(message)};
}

RunError runtimeError(std::string message) {
    return {Failure::runtime, std::move(message)};
}

std::string sizeText(int64_t width, int64_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// The command line's parse of `arguments`, so a value is refused as `zedova` refuses it.
RunError parseValues(const std::vector<std::string>& arguments, canvas::CommandLine& line) {
    if (std::string error = canvas::parseCommandLine(arguments, line); !error.empty()) {
        return valueError(error);
    }
    return {};
}

void addShared(const FilterValues& values, std::vector<std::string>& arguments) {
    arguments.insert(arguments.end(),
                     {"--mode", values.mode, "--amount", values.amount, "--ridges", values.ridges});
}

int16_t colourModeOf(const ArrayImage& image, bool hasAlpha) {
    int16_t colourPlanes = int16_t(image.planes - (hasAlpha ? 1 : 0));
    return colourPlanes == 1   ? canvas::COLOUR_MODE_GREY
           : colourPlanes == 3 ? canvas::COLOUR_MODE_RGB
                               : canvas::COLOUR_MODE_CMYK;
}

// Grey 1-2 planes, RGB 3-4, CMYK 4-5 (the last plane past the colour planes is alpha).
RunError viewOf(const ArrayImage& image, canvas::PixelView& view) {
    if (image.planes < 1 || image.planes > 5 || (image.cmyk && image.planes < 4)) {
        return valueError(std::to_string(image.planes) + " channels are not " +
                          (image.cmyk ? "CMYK or CMYK and alpha (4 or 5)"
                                      : "grey, grey and alpha, RGB, RGBA or CMYK and alpha "
                                        "(1 to 5)"));
    }
    bool hasAlpha = image.cmyk ? image.planes == 5 : image.planes == 2 || image.planes >= 4;
    view.width = image.width;
    view.height = image.height;
    view.planes = image.planes;
    view.colourMode = colourModeOf(image, hasAlpha);
    view.hasAlpha = hasAlpha;
    view.bytesPerSample = image.bytesPerSample;
    view.pixels = image.pixels;
    view.stride = size_t(image.width) * size_t(image.planes) * size_t(image.bytesPerSample);
    return {};
}

// The rectangle the command line's --rect gave, checked against the image as it checks it.
RunError selectionFor(const canvas::CommandLine& line, const ArrayImage& image,
                      canvas::Rect16& selection) {
    if (!line.rect) {
        selection = {0, 0, int16_t(image.height), int16_t(image.width)};
        return {};
    }
    const canvas::Rect16& rect = *line.rect;
    std::string text = std::to_string(rect.top) + "," + std::to_string(rect.left) + "," +
                       std::to_string(rect.bottom) + "," + std::to_string(rect.right);
    if (rect.bottom <= rect.top || rect.right <= rect.left) {
        return valueError("--rect " + text + " is empty");
    }
    if (rect.bottom > image.height || rect.right > image.width) {
        return valueError("--rect " + text + " lies outside the " +
                          sizeText(image.width, image.height) + " image");
    }
    selection = rect;
    return {};
}

RunError maskFits(const ArrayMask& mask, int32_t width, int32_t height, const std::string& target) {
    if (mask.bytes) {
        return checkMaskShape(mask.height, mask.width, height, width, target);
    }
    return {};
}

// The high byte of each alpha sample, as the command line's --mask alpha takes it.
std::unique_ptr<uint8_t[]> alphaMask(const canvas::PixelView& view) {
    const size_t count = size_t(view.width) * size_t(view.height);
    auto mask = std::make_unique_for_overwrite<uint8_t[]>(count);
    const size_t sample = size_t(view.bytesPerSample), step = size_t(view.planes) * sample;
    const uint8_t* alpha = view.pixels + size_t(view.planes - 1) * sample;
    for (size_t i = 0; i < count; ++i) {
        if (sample == 2) {
            uint16_t wide; // native order, as numpy holds it
            std::memcpy(&wide, alpha + i * step, 2);
            mask[i] = uint8_t(wide >> 8);
        } else {
            mask[i] = alpha[i * step];
        }
    }
    return mask;
}

} // namespace

RunError checkImageShape(int64_t height, int64_t width, int64_t planes, int bytesPerSample) {
    if (width < 1 || height < 1) {
        return valueError("the image is " + sizeText(width, height) + ": it has no pixels");
    }
    // Each factor is below 2^31 once the sides are bounded; numpy's shapes are below 2^63.
    if (width > canvas::MODULE_LARGEST_SIDE || height > canvas::MODULE_LARGEST_SIDE ||
        planes > INT16_MAX ||
        uint64_t(width) * uint64_t(height) * uint64_t(planes) * uint64_t(bytesPerSample) >
            canvas::PLATFORM_LARGEST_BUFFER) {
        return valueError("the image is too large (at most 32767 pixels a side and 2 GB)");
    }
    return {};
}

RunError checkMaskShape(int64_t height, int64_t width, int64_t targetHeight, int64_t targetWidth,
                        const std::string& target) {
    if (width != targetWidth || height != targetHeight) {
        return valueError("mask: the mask is " + sizeText(width, height) + ", the " + target + " " +
                          sizeText(targetWidth, targetHeight));
    }
    return {};
}

RunError filterArray(const std::string& modulePath, const FilterValues& values,
                     const ArrayImage& source, const ArrayImage& dest, const ArrayMask& mask) {
    std::vector<std::string> arguments = {"apply", "array", "array"};
    addShared(values, arguments);
    arguments.insert(arguments.end(), {"--interpolation", values.interpolation});
    if (values.rect) {
        arguments.insert(arguments.end(), {"--rect", *values.rect});
    }
    if (values.threads) {
        arguments.insert(arguments.end(), {"--threads", *values.threads});
    }
    canvas::CommandLine line;
    if (RunError error = parseValues(arguments, line)) {
        return error;
    }
    // Without threads=, $ZEDOVA_THREADS decides, refused as the command line refuses it.
    if (int threads = 0; !values.threads) {
        if (std::string error = canvas::threadsFromEnvironment(threads); !error.empty()) {
            return valueError(error);
        }
    }
    canvas::PixelView sourceView, destView;
    if (RunError error = viewOf(source, sourceView)) {
        return error;
    }
    if (RunError error = viewOf(dest, destView)) {
        return error;
    }
    if (RunError error =
            checkImageShape(source.height, source.width, source.planes, source.bytesPerSample)) {
        return error;
    }
    canvas::Rect16 selection;
    if (RunError error = selectionFor(line, source, selection)) {
        return error;
    }
    if (RunError error = maskFits(mask, source.width, source.height, "image")) {
        return error;
    }
    if (mask.alpha && !sourceView.hasAlpha) {
        return valueError("--mask alpha: the image has no alpha plane");
    }

    std::lock_guard<std::mutex> hold(platformLock);
    std::unique_ptr<uint8_t[]> fromAlpha;
    canvas::ImageRun run;
    run.selection = selection;
    run.mask = mask.bytes;
    if (mask.alpha) {
        fromAlpha = alphaMask(sourceView);
        run.mask = fromAlpha.get();
        run.alphaIsMask = true;
    }
    run.adjust = [&line](canvas::ParameterRecord& record) {
        canvas::overrideParameters(line, record);
    };
    run.option = line.option;
    run.threads = line.threads;

    canvas::LoadedModule module;
    if (std::string error = canvas::loadModule(modulePath, module); !error.empty()) {
        return runtimeError(error);
    }
    const canvas::ImageRunOutcome outcome = canvas::filterPixels(module, sourceView, destView, run);
    if (!outcome.error.empty()) {
        return runtimeError(outcome.error);
    }
    if (outcome.filter.result != canvas::RESULT_OK) {
        return runtimeError(canvas::resultText(module.name, outcome.filter.result));
    }
    return {};
}

RunError mapArray(const std::string& modulePath, const std::string& width,
                  const std::string& height, const FilterValues& values, const ArrayMask& mask,
                  int32_t& mapWidth, int32_t& mapHeight, std::vector<canvas::MapEntry>& map) {
    std::vector<std::string> arguments = {"map", "--width", width, "--height", height};
    addShared(values, arguments);
    arguments.insert(arguments.end(), {"-o", "array"});
    canvas::CommandLine line;
    if (RunError error = parseValues(arguments, line)) {
        return error;
    }
    if (RunError error = maskFits(mask, line.width, line.height, "map")) {
        return error;
    }
    mapWidth = line.width;
    mapHeight = line.height;

    std::lock_guard<std::mutex> hold(platformLock);
    canvas::ImageRun run;
    run.mask = mask.bytes;
    run.adjust = [&line](canvas::ParameterRecord& record) {
        canvas::overrideParameters(line, record);
    };
    canvas::LoadedModule module;
    if (std::string error = canvas::loadModule(modulePath, module); !error.empty()) {
        return runtimeError(error);
    }
    const canvas::ImageRunOutcome outcome =
        canvas::mapSelection(module, line.width, line.height, run, map);
    if (!outcome.error.empty()) {
        return runtimeError(outcome.error);
    }
    if (outcome.filter.result != canvas::RESULT_OK) {
        return runtimeError(canvas::resultText(module.name, outcome.filter.result));
    }
    return {};
}

RunError listModule(const std::string& modulePath, canvas::ModuleListing& listing) {
    std::lock_guard<std::mutex> hold(platformLock);
    canvas::LoadedModule module;
    if (std::string error = canvas::loadModule(modulePath, module); !error.empty()) {
        return runtimeError(error);
    }
    if (std::string error = canvas::readListing(module, listing); !error.empty()) {
        return runtimeError(modulePath + ": " + error);
    }
    return {};
}

} // namespace zedova_python
