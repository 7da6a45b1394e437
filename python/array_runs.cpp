// The module's runs on pixels the Python extension holds, one at a time in the process.
#include "array_runs.h"

#include "core/image_filter.h"
#include "core/module_loader.h"
#include "core/tile_workers.h"

#include <mutex>
#include <utility>

namespace zedova_python {

namespace {

// The platform's tables and the module's run state are one per process: every run holds this.
std::mutex platformLock;

int16_t colourModeOf(const ArrayImage& image, bool hasAlpha) {
    int16_t colourPlanes = int16_t(image.planes - (hasAlpha ? 1 : 0));
    return colourPlanes == 1   ? canvas::COLOUR_MODE_GREY
           : colourPlanes == 3 ? canvas::COLOUR_MODE_RGB
                               : canvas::COLOUR_MODE_CMYK;
}

// Grey 1-2 planes, RGB 3-4, CMYK 4-5 (the last plane past the colour planes is alpha).
canvas::Expected<canvas::PixelView> viewOf(const ArrayImage& image) {
    if (image.planes < 1 || image.planes > 5 || (image.cmyk && image.planes < 4)) {
        return canvas::makeError(
            canvas::ErrorKind::value,
            std::to_string(image.planes) + " channels are not " +
                (image.cmyk ? "CMYK or CMYK and alpha (4 or 5)"
                            : "grey, grey and alpha, RGB, RGBA or CMYK and alpha (1 to 5)"));
    }
    bool hasAlpha = image.cmyk ? image.planes == 5 : image.planes == 2 || image.planes >= 4;
    canvas::PixelView view;
    view.width = image.width;
    view.height = image.height;
    view.planes = image.planes;
    view.colourMode = colourModeOf(image, hasAlpha);
    view.hasAlpha = hasAlpha;
    view.bytesPerSample = image.bytesPerSample;
    view.pixels = image.pixels;
    view.stride = size_t(image.width) * size_t(image.planes) * size_t(image.bytesPerSample);
    return view;
}

canvas::RunHooks hooksFor(const std::function<bool()>& cancelled) {
    canvas::RunHooks hooks;
    hooks.cancelled = cancelled;
    return hooks;
}

} // namespace

canvas::Expected<void> filterArray(const std::string& modulePath, const canvas::RunRequest& request,
                                   const ArrayImage& source, const ArrayImage& dest,
                                   const std::function<bool()>& cancelled) {
    canvas::Expected<canvas::PixelView> sourceView = viewOf(source);
    if (!sourceView) {
        return sourceView.error();
    }
    canvas::Expected<canvas::PixelView> destView = viewOf(dest);
    if (!destView) {
        return destView.error();
    }
    canvas::Expected<canvas::ValidatedRun> run = canvas::validate(request, *sourceView);
    if (!run) {
        return run.error();
    }
    // Without threads=, $ZEDOVA_THREADS decides, refused as the command line refuses it.
    if (int threads = 0; !request.threads) {
        if (std::string error = canvas::threadsFromEnvironment(threads); !error.empty()) {
            return canvas::makeError(canvas::ErrorKind::value, error);
        }
    }

    std::lock_guard<std::mutex> hold(platformLock);
    canvas::LoadedModule module;
    if (canvas::Expected<void> opened = canvas::openModule(modulePath, module); !opened) {
        return opened.error();
    }
    const canvas::Expected<canvas::ImageRunOutcome> outcome =
        canvas::filterPixels(module, *sourceView, *destView, *run, hooksFor(cancelled));
    if (!outcome) {
        return outcome.error();
    }
    return canvas::moduleResult(module.name, outcome->filter.result);
}

canvas::Expected<std::vector<canvas::MapEntry>> mapArray(const std::string& modulePath,
                                                         const canvas::RunRequest& request,
                                                         int64_t width, int64_t height,
                                                         const std::function<bool()>& cancelled) {
    canvas::Expected<canvas::ValidatedRun> run = canvas::validateMap(request, width, height);
    if (!run) {
        return run.error();
    }
    std::lock_guard<std::mutex> hold(platformLock);
    canvas::LoadedModule module;
    if (canvas::Expected<void> opened = canvas::openModule(modulePath, module); !opened) {
        return opened.error();
    }
    std::vector<canvas::MapEntry> map;
    const canvas::Expected<canvas::ImageRunOutcome> outcome =
        canvas::mapSelection(module, *run, hooksFor(cancelled), map);
    if (!outcome) {
        return outcome.error();
    }
    if (canvas::Expected<void> result = canvas::moduleResult(module.name, outcome->filter.result);
        !result) {
        return result.error();
    }
    return map;
}

canvas::Expected<canvas::ModuleListing> listModule(const std::string& modulePath) {
    std::lock_guard<std::mutex> hold(platformLock);
    canvas::LoadedModule module;
    if (canvas::Expected<void> opened = canvas::openModule(modulePath, module); !opened) {
        return opened.error();
    }
    canvas::ModuleListing listing;
    if (std::string error = canvas::readListing(module, listing); !error.empty()) {
        return canvas::makeError(canvas::ErrorKind::damaged, modulePath + ": " + error);
    }
    return listing;
}

} // namespace zedova_python
